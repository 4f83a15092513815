// Drawings past the sizes a page usually holds, on a page of a title written
// by the test writer and played by the program headless; the last frame is
// checked against what is worked out here, independently of the player:
// polygons whose rows are crossed tens of thousands of times (every pixel
// away from the outline inked as an even-odd count of its crossings says),
// objects taller than any object bitmap (their visible part drawn), and a
// pie and a wide line whose far points lie millions of pixels away (their
// edges on the exact lines).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media/import/RasterImport.h"
#include "platform/backend/PngFile.h"
#include "shapes/FillRecords.h"
#include "shapes/LineShapes.h"
#include "shapes/MediaObjects.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "text/formats/TextContainers.h"
#include "text/layout/TextFrame.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 480;
constexpr std::uint32_t kPage = 0xE0F0E0;  // equal red and blue: reads the same in either order

struct PT {
  double x, y;  // pixels
};

class LargeDrawingsPLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    RegisterTextClasses();
    fs::current_path(fs::temp_directory_path());
    folder = fs::temp_directory_path() / ("qz-large-play-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directories(folder / "pics");
    qztest::SetPlainWindow(doc, kW, kH, kPage);
    doc.m_pTitleScript->ImageDir = "pics";
    page = qztest::AddTopPage(doc, "P");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // A script run at the given tenth of a second of the page.
  void AtTime(int tenths, const std::string& program) { qztest::AddTimedProgram(page, tenths, program.c_str()); }
  std::string Pic(const std::string& name) const { return (folder / "pics" / name).string(); }

  ObjectNODE* Add(ScriptBASE* object, WORD classCode, const char* name) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    node->m_nClassCode = classCode;
    node->SetObject(object);
    return node;
  }
  // A black polygon without outline through the points (pixels, kept to
  // eighths), filled by the even-odd rule: solid, or through a ramp from
  // black to black (painted through the outline as a clip path).
  void Polygon(const std::vector<PT>& points, int fillType = FILL_SOLID) {
    auto* p = new ShapePOLYGON;
    p->Path->RemoveAll();
    p->CurveFlag->RemoveAll();
    for (const PT& q : points) {
      p->Path->Add(static_cast<DWORD>(static_cast<std::int32_t>(std::lround(q.x * 8))));
      p->Path->Add(static_cast<DWORD>(static_cast<std::int32_t>(std::lround(q.y * 8))));
      p->CurveFlag->Add(0);
    }
    p->IsWinding = 0;
    p->PenLineType = 0;
    p->BrushColor1 = 0x000000;
    p->BrushColor2 = 0x000000;
    p->Fill->Type = fillType;
    Add(p, static_cast<WORD>(CLS_SHAPEPOLYGON), "polygon");
  }

  // Plays the title for two seconds and reads its last frame; false when the
  // program failed or wrote no frame. Text drawing's fonts are not freed at
  // exit: the leak check is left out for titles with text.
  bool Play(bool text = false) {
    if (!qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string())) return false;
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    std::vector<std::string> env;
    if (text) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string saved = asan ? asan : "";
      env.push_back("ASAN_OPTIONS=" + saved + (saved.empty() ? "" : ":") + "detect_leaks=0");
    }
    run = qztest::RunProgramWatched(folder,
                                    {player.string(), "--headless", "--until", "2000", "--out",
                                     (folder / "frames").string(), (folder / "t.qzr").string()},
                                    600, env);
    EXPECT_EQ(run.exit, 0) << run.err;
    fs::path last;
    if (fs::exists(folder / "frames"))
      for (const auto& entry : fs::directory_iterator(folder / "frames"))
        if (entry.path() > last) last = entry.path();
    return run.exit == 0 && !last.empty() && ReadPngFile(last.string(), frame);
  }
  std::uint32_t Pixel(int x, int y) const { return frame.Row(y)[x] & 0xFFFFFF; }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
  GdiSurface frame;
  qztest::ProgramRUN run;
};

struct EDGE {
  PT a, b;
};

// The edges of a closed polygon that reach left of column `right`: only
// their crossings lie left of a pixel there, so only they decide its count.
std::vector<EDGE> EdgesLeftOf(const std::vector<PT>& poly, double right) {
  std::vector<EDGE> edges;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const PT& a = poly[i];
    const PT& b = poly[(i + 1) % poly.size()];
    if (std::min(a.x, b.x) < right) edges.push_back({a, b});
  }
  return edges;
}

// The x of every crossing of the edges with the line at y, sorted (an edge
// counts from its upper end down to, not including, its lower end).
std::vector<double> Crossings(const std::vector<EDGE>& edges, double y) {
  std::vector<double> xs;
  for (const EDGE& e : edges) {
    const PT& a = e.a;
    const PT& b = e.b;
    if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

// Compares every pixel of the frame that lies clear of the outline with the
// even-odd count of the polygon: a pixel is clear when its centre has the
// same count on five lines from 1.2 pixels above to 1.2 below and no
// crossing lies within 1.2 pixels of it on any of them. Answers the clear
// pixels; mismatches are reported by row.
int CheckEvenOdd(const GdiSurface& frame, const std::vector<PT>& poly, int firstRow, int lastRow) {
  int clear = 0, wrongRows = 0;
  const std::vector<EDGE> edges = EdgesLeftOf(poly, kW + 2);
  for (int y = firstRow; y <= lastRow; ++y) {
    std::vector<int> parity(kW, 0), sure(kW, 1);
    for (int line = 0; line < 5; ++line) {
      const std::vector<double> xs = Crossings(edges, y + 0.5 + (line - 2) * 0.6);
      std::size_t at = 0;
      for (int x = 0; x < kW; ++x) {
        const double cx = x + 0.5;
        while (at < xs.size() && xs[at] < cx) ++at;
        const int p = static_cast<int>(at & 1);
        if (line == 0) parity[x] = p;
        else if (parity[x] != p) sure[x] = 0;
        if ((at > 0 && cx - xs[at - 1] < 1.2) || (at < xs.size() && xs[at] - cx < 1.2)) sure[x] = 0;
      }
    }
    int wrong = 0, firstWrong = -1;
    for (int x = 0; x < kW; ++x) {
      if (!sure[x]) continue;
      ++clear;
      const std::uint32_t c = frame.Row(y)[x] & 0xFFFFFF;
      const bool ink = c == 0x000000;
      const bool page = c == kPage;
      if (parity[x] ? !ink : !page) {
        if (firstWrong < 0) firstWrong = x;
        ++wrong;
      }
    }
    if (wrong) {
      ++wrongRows;
      if (wrongRows <= 8) ADD_FAILURE() << "row " << y << ": " << wrong << " pixels wrong, the first at column " << firstWrong;
    }
  }
  EXPECT_EQ(wrongRows, 0);
  return clear;
}

// A comb of 10,000 teeth: thirty wide ones on the page, the rest two pixels
// apart to its right, every row from 10 to 470 crossed 20,000 times.
std::vector<PT> Comb() {
  std::vector<PT> comb;
  for (int t = 0; t < 30; ++t) {
    comb.push_back({20.0 + 20 * t, 10});
    comb.push_back({30.0 + 20 * t, 470});
  }
  for (int u = 0; u < 9970; ++u) {
    comb.push_back({700.0 + 2 * u, 10});
    comb.push_back({701.0 + 2 * u, 470});
  }
  comb.push_back({comb.back().x + 1, 476});
  comb.push_back({12, 476});
  return comb;
}

TEST_F(LargeDrawingsPLAY, CombOfTenThousandTeethInksEveryRow) {
  const std::vector<PT> comb = Comb();
  Polygon(comb);
  ASSERT_TRUE(Play());
  EXPECT_GT(CheckEvenOdd(frame, comb, 0, kH - 1), kW * 300);
}

// The same comb filled by a ramp: painted through its outline pushed as the
// clip, in the object's bitmaps (the comb is 20,000 pixels wide).
TEST_F(LargeDrawingsPLAY, CombOfTenThousandTeethClipsEveryRow) {
  const std::vector<PT> comb = Comb();
  Polygon(comb, FILL_LINEAR);
  ASSERT_TRUE(Play());
  EXPECT_GT(CheckEvenOdd(frame, comb, 0, kH - 1), kW * 300);
}

// A polygon of 30,000 points of random heights: forty on the page fifteen
// pixels apart, the rest half a pixel apart to its right (some 10,000
// crossings a row).
TEST_F(LargeDrawingsPLAY, RandomPolygonOfThirtyThousandPointsInksEveryRow) {
  std::mt19937 random(51);
  auto height = [&] { return 10.0 + static_cast<double>(random() % 46000) / 100.0; };
  std::vector<PT> poly;
  for (int i = 0; i < 40; ++i) poly.push_back({20.0 + 15 * i, height()});
  for (int i = 40; i < 30000 - 2; ++i) poly.push_back({650.0 + 0.5 * (i - 40), height()});
  poly.push_back({poly.back().x, 476});
  poly.push_back({10, 476});
  Polygon(poly);
  ASSERT_TRUE(Play());
  EXPECT_GT(CheckEvenOdd(frame, poly, 0, kH - 1), kW * 100);
}

}  // namespace

namespace {

int Grey(std::uint32_t c) { return (c >> 8) & 0xFF; }
bool IsGrey(std::uint32_t c) { return (c & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF); }

// A rectangle of 580 by 10,000 pixels whose fill runs from black at its top
// to white at its bottom, reaching from 5,000 pixels above the page to
// 5,000 below: the page shows its middle, each row at its own level.
TEST_F(LargeDrawingsPLAY, TallGradientShowsItsVisiblePart) {
  const RECT box{30, -5000, 610, 5000};
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->PenLineType = 0;
  rect->BrushColor1 = 0x000000;
  rect->BrushColor2 = 0xFFFFFF;
  rect->Fill->Type = FILL_LINEAR;
  rect->Fill->Angle = 2700000;  // level 0 at the top, rising downwards
  Add(rect, static_cast<WORD>(CLS_SHAPERECT), "ramp");
  ASSERT_TRUE(Play());
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    const double level = 255.0 * (y - box.top) / (box.bottom - box.top);
    for (int x = box.left + 2; x < box.right - 2; x += 7) {
      const std::uint32_t c = Pixel(x, y);
      if (!IsGrey(c) || std::abs(Grey(c) - level) > 2.5) {
        if (++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << c << std::dec << ", level "
                                        << level << " expected";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Pixel(10, 240), kPage);
  EXPECT_EQ(Pixel(630, 240), kPage);
}

// A frame of 400 numbered paragraphs on white; each paragraph after its
// number holds `words` numbered words (none: a short sentence).
ShapeTxtFRAME* LinesFrame(RECT box, int words = 0) {
  auto* frame = new ShapeTxtFRAME(box.left, box.top, box.right, box.bottom);
  frame->BrushColor1 = 0xFFFFFF;
  frame->PenLineType = 0;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
  section->m_nFlags = 0x10;
  section->m_nColumns = 1;
  for (int i = 0; i < 400; ++i) {
    std::string text = "Line " + std::to_string(i) + (words ? ":" : " of a long text: some words and more words");
    for (int k = 0; k < words; ++k) text += " w" + std::to_string(i) + "." + std::to_string(k);
    const std::u16string units(text.begin(), text.end());
    auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
    const std::u16string none;
    p->SetContent(reinterpret_cast<const WCHAR*>(none.data()), 0, reinterpret_cast<const WCHAR*>(units.data()), static_cast<int>(units.size()));
  }
  return frame;
}

bool Dark(std::uint32_t c) { return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80; }

// A text frame 10,000 pixels tall shows its first lines as a frame of the
// page's height with the same text and width shows them.
TEST_F(LargeDrawingsPLAY, TallTextFrameShowsItsVisiblePart) {
  Add(LinesFrame(RECT{20, 10, 310, 470}), static_cast<WORD>(CLS_SHAPETXTFRAME), "short");
  Add(LinesFrame(RECT{330, 10, 620, 10010}), static_cast<WORD>(CLS_SHAPETXTFRAME), "tall");
  ASSERT_TRUE(Play(true));
  int ink = 0, wrong = 0, background = 0;
  for (int y = 12; y < 460; ++y) {
    for (int dx = 0; dx < 290; ++dx) {
      const bool shortInk = Dark(Pixel(20 + dx, y)), tallInk = Dark(Pixel(330 + dx, y));
      ink += shortInk ? 1 : 0;
      wrong += shortInk != tallInk ? 1 : 0;
      background += Pixel(330 + dx, y) == 0xFFFFFF ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 2000) << "the short frame shows its lines";
  EXPECT_EQ(wrong, 0) << "the tall frame shows the same";
  EXPECT_GT(background, 290 * 448 / 2) << "and its own background";
}

// Objects 10,000 pixels long of every kind (a text frame, a ramp, an
// ellipse, a picture fill and a picture) moved by a script 5,000 pixels
// along their length, either way, against the same objects placed where the
// move ends: the moved ones show what the placed ones show, pixel for pixel.
// The moved set lies in the first half of the page, the placed set in the
// second (across their length), so one frame holds both.
struct MoveCASE {
  const char* name;
  bool across;     // lengths run across the page (else down it)
  int start, by;   // where the objects begin along their length, and the move
};

void PrintTo(const MoveCASE& m, std::ostream* out) { *out << m.name; }

class MovedTallObjectsPLAY : public LargeDrawingsPLAY, public ::testing::WithParamInterface<MoveCASE> {};

TEST_P(MovedTallObjectsPLAY, ShowWhatObjectsPlacedAtTheEndShow) {
  const MoveCASE& m = GetParam();
  constexpr int kLength = 10000, kKinds = 5;
  const int half = m.across ? kH / 2 : kW / 2;
  const int pitch = half / kKinds, thick = pitch - 8;
  ASSERT_TRUE(qztest::Convert({"-size", "10x16", "xc:magenta", "-size", "10x16", "xc:lime", "+append", "-type",
                               "TrueColor", Pic("tile.bmp")}));
  ASSERT_TRUE(qztest::Convert({"-size", "8x256", "gradient:red-blue", "-rotate", m.across ? "-90" : "0", "-type", "TrueColor", Pic("ramp.bmp")}));
  std::string moves;
  for (int set = 0; set < 2; ++set) {
    const int along = set == 0 ? m.start : m.start + m.by;
    for (int k = 0; k < kKinds; ++k) {
      const int at = set * half + k * pitch + 4;
      const RECT box = m.across ? RECT{along, at, along + kLength, at + thick} : RECT{at, along, at + thick, along + kLength};
      const std::string name = (set ? "p" : "m") + std::to_string(k);
      switch (k) {
        case 0:
          Add(LinesFrame(box, m.across ? 1500 : 0), static_cast<WORD>(CLS_SHAPETXTFRAME), name.c_str());
          break;
        case 1: {
          auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
          rect->PenLineType = 0;
          rect->BrushColor1 = 0x000000;
          rect->BrushColor2 = 0xFFFFFF;
          rect->Fill->Type = FILL_LINEAR;
          rect->Fill->Angle = m.across ? 0 : 2700000;
          Add(rect, static_cast<WORD>(CLS_SHAPERECT), name.c_str());
          break;
        }
        case 2: {
          auto* ellipse = new ShapeELLIPSE(box.left, box.top, box.right, box.bottom);
          ellipse->PenLineType = 0;
          ellipse->BrushColor1 = 0x804000;
          ellipse->Fill->Type = FILL_SOLID;
          Add(ellipse, static_cast<WORD>(CLS_SHAPEELLIPSE), name.c_str());
          break;
        }
        case 3: {
          auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
          rect->PenLineType = 0;
          rect->Fill->Type = FILL_PICTURE;
          rect->Fill->Name = "tile.bmp";
          rect->Fill->ImageType = kBmpKind;
          rect->Fill->Cell->W = 20;
          rect->Fill->Cell->H = 16;
          Add(rect, static_cast<WORD>(CLS_SHAPERECT), name.c_str());
          break;
        }
        default: {
          auto* picture = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
          picture->FileName = "ramp.bmp";
          Add(picture, static_cast<WORD>(CLS_SHAPEIMAGE), name.c_str());
          break;
        }
      }
      if (set == 0)
        moves += "r = OffsetObject(0, \"" + name + "\", " + std::to_string(m.across ? m.by : 0) + ", " +
                 std::to_string(m.across ? 0 : m.by) + ")\n";
    }
  }
  AtTime(5, moves);
  ASSERT_TRUE(Play(true));
  for (int k = 0; k < kKinds; ++k) {
    int differ = 0, shown = 0;
    for (int along = 0; along < (m.across ? kW : kH); ++along) {
      for (int at = k * pitch; at < (k + 1) * pitch; ++at) {
        const int x = m.across ? along : at, y = m.across ? at : along;
        const std::uint32_t moved = Pixel(x, y);
        const std::uint32_t placed = m.across ? Pixel(x, y + half) : Pixel(x + half, y);
        shown += moved != kPage ? 1 : 0;
        if (moved != placed && ++differ <= 3)
          ADD_FAILURE() << "kind " << k << ": the moved object shows " << std::hex << moved << " at " << std::dec << x
                        << "," << y << " where the placed one shows " << std::hex << placed;
      }
    }
    EXPECT_EQ(differ, 0) << "kind " << k;
    EXPECT_GT(shown, (m.across ? kW : kH) * thick / 3) << "kind " << k << " shows itself";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, MovedTallObjectsPLAY,
                         ::testing::Values(MoveCASE{"Up", false, -200, -5000}, MoveCASE{"Down", false, -9500, 5000},
                                           MoveCASE{"Left", true, -200, -5000}, MoveCASE{"Right", true, -9500, 5000},
                                           MoveCASE{"UpALittle", false, -3000, -700}),
                         [](const ::testing::TestParamInfo<MoveCASE>& info) { return std::string(info.param.name); });

// A picture of four pixels (red, lime / blue, yellow) stretched over a box
// reaching millions of pixels beyond the page on every side, its middle at a
// point of the page: the page shows the four pixels meeting there, as the
// picture's own mapping of box to page says (each page pixel takes the
// picture pixel under its centre).
TEST_F(LargeDrawingsPLAY, PictureStretchedFarBeyondThePageShowsItsOwnPart) {
  ASSERT_TRUE(qztest::Convert({"-size", "1x1", "xc:red", "xc:lime", "+append", "(", "-size", "1x1", "xc:blue",
                               "xc:yellow", "+append", ")", "-append", "-type", "TrueColor", Pic("four.bmp")}));
  struct CASE {
    double reachX, reachY;  // half the box's width and height
    int midX, midY;         // the box's middle on the page
  };
  const CASE cases[] = {{5e6, 5e6, 320, 240},   {1e7, 1e7, 320, 240},   {1e7, 3e6, 100, 400},
                        {4e7, 9e6, 500, 60},    {1.2e8, 1.2e8, 211, 307}, {9e6, 2e7, 600, 20}};
  for (const CASE& c : cases) {
    SCOPED_TRACE("reach " + std::to_string(c.reachX) + " by " + std::to_string(c.reachY) + ", middle " +
                 std::to_string(c.midX) + "," + std::to_string(c.midY));
    doc.~VelmoraDoc();
    new (&doc) VelmoraDoc;
    qztest::SetPlainWindow(doc, kW, kH, kPage);
    doc.m_pTitleScript->ImageDir = "pics";
    page = qztest::AddTopPage(doc, "P");
    const RECT box{static_cast<LONG>(c.midX - c.reachX), static_cast<LONG>(c.midY - c.reachY),
                   static_cast<LONG>(c.midX + c.reachX), static_cast<LONG>(c.midY + c.reachY)};
    auto* picture = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
    picture->FileName = "four.bmp";
    Add(picture, static_cast<WORD>(CLS_SHAPEIMAGE), "far");
    ASSERT_TRUE(Play());
    const std::uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};
    int wrong = 0;
    for (int y = 0; y < kH; y += 3)
      for (int x = 0; x < kW; x += 3) {
        if (std::abs(x - c.midX) <= 2 || std::abs(y - c.midY) <= 2) continue;
        const std::uint32_t want = colours[y < c.midY ? 0 : 1][x < c.midX ? 0 : 1];
        const std::uint32_t got = Pixel(x, y);
        const std::uint32_t swapped = (got & 0xFF) << 16 | (got & 0xFF00) | (got >> 16 & 0xFF);
        if (got != want && swapped != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", " << want << " expected";
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Arcs one pixel wide of radii up to 100,000,000 pixels whose tops pass
// through the page, their centres far below it: across the page an arc
// bends away from its tangent by far less than a pixel (320 squared over
// twice the radius), so it shows as a level line on the tangent's row.
TEST_F(LargeDrawingsPLAY, ThinArcsOfHugeRadiusPassThroughTheirTops) {
  constexpr double kPi = 3.14159265358979323846;
  const int radii[] = {3000000, 12000000, 40000000, 100000000};
  for (int k = 0; k < 4; ++k) {
    const int r = radii[k], cx = 320, top = 60 + 100 * k;
    auto* arc = new ShapeARC(cx - r, top, cx + r, top + 2 * r);
    arc->StartAng = 60 * kPi / 180;
    arc->EndAng = 120 * kPi / 180;
    arc->PenLineType = 1;
    arc->PenColor = 0x000000;
    Add(arc, static_cast<WORD>(CLS_SHAPEARC), "arc");
  }
  ASSERT_TRUE(Play());
  for (int k = 0; k < 4; ++k) {
    const int top = 60 + 100 * k;
    int stray = 0, missing = 0;
    for (int x = 5; x < kW - 5; ++x) {
      bool on = false;
      for (int y = top - 50; y < top + 50; ++y) {
        const bool ink = Pixel(x, y) == 0x000000;
        if (ink && std::abs(y - top) > 1) ++stray;
        on |= ink;
      }
      missing += on ? 0 : 1;
    }
    EXPECT_EQ(stray, 0) << "arc of radius " << radii[k] << ": ink off its top row";
    EXPECT_EQ(missing, 0) << "arc of radius " << radii[k] << ": columns without ink";
  }
}

// The curves of a metafile whose circles have radii of tens of millions of
// pixels, their tops passing through the page and their centres far below
// it: arcs, chords, pies, arcs continuing the figure and arcs by angle, with
// thin pens solid and dotted and a pen three pixels wide, in an enhanced and
// a Windows metafile stretched over the page. Each shows as a level line on
// its top row; chords and pies fill the page below it with their brush.
// Walked point by point along the whole circle, a curve took seconds (the
// pictures here minutes); only what can show is walked.
TEST_F(LargeDrawingsPLAY, MetafileCurvesOfHugeRadiusDrawTheirTopsOnly) {
  constexpr std::uint32_t kFill = 0x808080;
  struct PEN {
    int style, width;
    bool dotted;
  };
  struct PICTURE {
    std::vector<int> tops;  // the page rows of the curves' tops
    std::vector<bool> dotted;
    int fillTop = kH;  // the top of the first chord or pie
    void Curve(int top, bool dots, bool filled) {
      tops.push_back(top);
      dotted.push_back(dots);
      if (filled && fillTop == kH) fillTop = top;
    }
  };
  const PEN pens[] = {{0, 1, false}, {2, 1, true}, {0, 3, false}};
  PICTURE emfPicture, wmfPicture;
  // Enhanced: ARC, CHORD, PIE, ARCTO, ANGLEARC, each with every pen, on a
  // circle of radius 40,000,000 (the walk's chords just short of the length
  // past which a chord is cut), its upper half drawn.
  constexpr int kR = 40000000, kCx = 320;
  qztest::EmfWriter emf(0, 0, 640, 480);
  emf.SolidBrush(1, kFill).Select(1);
  int handle = 2;
  for (int kind : {45, 46, 47, 55, 41})
    for (const PEN& pen : pens) {
      const int top = 16 + 28 * static_cast<int>(emfPicture.tops.size());
      emfPicture.Curve(top, pen.dotted, kind == 46 || kind == 47);
      emf.Pen(handle, pen.style, pen.width, 0x000000).Select(static_cast<std::uint32_t>(handle));
      ++handle;
      const int cy = top + kR;
      // Each curve is drawn four times over. The figure goes on from the
      // east end of the circle, far to the right.
      for (int again = 0; again < 4; ++again) {
        emf.Record(27, {kCx + kR, cy});
        if (kind == 41) {
          const float angles[2] = {0, 180};
          std::int32_t bits[2];
          std::memcpy(bits, angles, sizeof bits);
          emf.Record(41, {kCx, cy, kR, bits[0], bits[1]});
        } else {
          emf.Record(static_cast<std::uint32_t>(kind),
                     {kCx - kR, top, kCx + kR, top + 2 * kR, kCx + kR, cy, kCx - kR, cy});
        }
      }
    }
  ASSERT_TRUE(qztest::WriteHostFile(Pic("far.emf"), emf.Bytes()));
  // Windows: ARC, CHORD, PIE with cosmetic pens, solid and dotted, on a
  // circle of radius 16,000 in a window of 20 x 15 stretched over the page
  // (512,000 pixels). The brush takes slot 0; each pen takes slot 1 and is
  // deleted after its curve.
  qztest::WmfWriter wmf;
  wmf.WindowOrg(0, 0).WindowExt(20, 15).SolidBrush(kFill).Select(0);
  for (unsigned fn : {0x0817u, 0x0830u, 0x081Au})
    for (int style : {0, 2}) {
      const int top = 2 * (1 + static_cast<int>(wmfPicture.tops.size()));
      wmfPicture.Curve(top * 32, style == 2, fn != 0x0817u);
      wmf.Pen(style, 0, 0x000000).Select(1);
      constexpr int kWr = 16000;
      const int cy = top + kWr;
      wmf.Record(fn, {cy, 10 - kWr, cy, 10 + kWr, top + 2 * kWr, 10 + kWr, top, 10 - kWr});
      wmf.Record(0x01F0, {1});
    }
  ASSERT_TRUE(qztest::WriteHostFile(Pic("far.wmf"), wmf.Placeable(0, 0, 20, 15, 1440)));
  for (const char* file : {"far.emf", "far.wmf"}) {
    SCOPED_TRACE(file);
    const PICTURE& picture = std::string(file) == "far.emf" ? emfPicture : wmfPicture;
    doc.~VelmoraDoc();
    new (&doc) VelmoraDoc;
    qztest::SetPlainWindow(doc, kW, kH, kPage);
    doc.m_pTitleScript->ImageDir = "pics";
    page = qztest::AddTopPage(doc, "P");
    auto* shape = new ShapeIMAGE(0, 0, kW, kH);
    shape->FileName = file;
    shape->DispAttr = 1;
    Add(shape, static_cast<WORD>(CLS_SHAPEIMAGE), "far");
    ASSERT_TRUE(Play());
    // Seconds at most; walked whole, these curves took minutes.
    EXPECT_LT(run.cpuSeconds, 120) << "processor time of the run";
    printf("TMP cpu %.2f\n", run.cpuSeconds);
    // Rows within four of a curve's top may hold its ink; every other row
    // shows the page above the first filled curve and the fill below it.
    const auto nearCurve = [&](int y) {
      for (int top : picture.tops)
        if (std::abs(y - top) <= 4) return true;
      return false;
    };
    int stray = 0;
    for (int y = 0; y < kH; ++y) {
      if (nearCurve(y)) continue;
      const std::uint32_t want = y < picture.fillTop ? kPage : kFill;
      for (int x = 20; x < kW - 20; ++x)
        if (Pixel(x, y) != want && ++stray <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << Pixel(x, y) << ", " << want << " expected";
    }
    EXPECT_EQ(stray, 0) << "pixels off the curves' top rows";
    for (std::size_t k = 0; k < picture.tops.size(); ++k) {
      const int top = picture.tops[k];
      int columns = 0;
      for (int x = 20; x < kW - 20; ++x) {
        bool ink = false;
        for (int y = std::max(0, top - 4); y <= std::min(kH - 1, top + 4); ++y) ink |= Pixel(x, y) == 0x000000;
        columns += ink;
      }
      EXPECT_GE(columns, picture.dotted[k] ? (kW - 40) / 3 : kW - 40) << "curve " << k << " on row " << top << ": columns with ink";
    }
  }
}

// The distance of a point from the line through a in direction (dx, dy).
double Distance(PT p, PT a, double dx, double dy) {
  const double len = std::hypot(dx, dy);
  return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

// A pie of radius 100,000,000 pixels centred on the page, from 16 to 60
// degrees: its straight edges leave the centre at those angles, and the arc
// lies far away.
TEST_F(LargeDrawingsPLAY, PieOfHugeRadiusKeepsItsAngles) {
  constexpr double kPi = 3.14159265358979323846;
  const PT c{100, 400};
  const std::int32_t r = 100000000;
  auto* pie = new ShapePIE(static_cast<std::int32_t>(c.x) - r, static_cast<std::int32_t>(c.y) - r,
                           static_cast<std::int32_t>(c.x) + r, static_cast<std::int32_t>(c.y) + r);
  pie->StartAng = 16 * kPi / 180;
  pie->EndAng = 60 * kPi / 180;
  pie->PenLineType = 0;
  pie->BrushColor1 = 0x000000;
  pie->Fill->Type = FILL_SOLID;
  Add(pie, static_cast<WORD>(CLS_SHAPEPIE), "pie");
  ASSERT_TRUE(Play());
  int checked = 0, wrong = 0, nearEdge = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const PT p{x + 0.5, y + 0.5};
      const double a = std::atan2(c.y - p.y, p.x - c.x) * 180 / kPi;
      double d = std::hypot(p.x - c.x, p.y - c.y);
      for (const double edge : {16.0, 60.0}) {
        const double e = edge * kPi / 180;
        // Beyond the centre a ray's distance is the distance to its line.
        if ((p.x - c.x) * std::cos(e) - (p.y - c.y) * std::sin(e) > 0)
          d = std::min(d, Distance(p, c, std::cos(e), -std::sin(e)));
      }
      if (d < 1.5) continue;
      const bool inside = a > 16 && a < 60;
      const bool ink = Pixel(x, y) == 0x000000;
      ++checked;
      if (d < 4) ++nearEdge;
      if (ink != inside && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " outside" : " inside") << " the pie";
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(nearEdge, 1000) << "pixels beside both edges were checked";
  EXPECT_GT(checked, kW * kH / 2);
}

// Pies whose angles lie whole turns apart are the whole ellipse, filled
// black, with no radius drawn in their red outline; a pie whose two angles
// are equal draws nothing.
TEST_F(LargeDrawingsPLAY, PieOfAWholeTurnIsTheWholeEllipse) {
  constexpr double kPi = 3.14159265358979323846;
  struct CASE {
    double start, end;
    bool whole;
  };
  const CASE cases[] = {{0, 2 * kPi, true},           {kPi / 2, 5 * kPi / 2, true}, {-kPi, kPi, true},
                        {2 * kPi, 0, true},           {0, 4 * kPi, true},           {1, 1, false}};
  constexpr int kR = 60;
  std::vector<PT> centres;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PT c{97.0 + 150 * static_cast<double>(i % 4), 101.0 + 180 * static_cast<double>(i / 4)};
    centres.push_back(c);
    auto* pie = new ShapePIE(static_cast<std::int32_t>(c.x) - kR, static_cast<std::int32_t>(c.y) - kR,
                             static_cast<std::int32_t>(c.x) + kR, static_cast<std::int32_t>(c.y) + kR);
    pie->StartAng = cases[i].start;
    pie->EndAng = cases[i].end;
    pie->PenLineType = 1;
    pie->PenColor = 0x0000FF;  // red, kept as 0x00BBGGRR
    pie->BrushColor1 = 0x000000;
    pie->Fill->Type = FILL_SOLID;
    Add(pie, static_cast<WORD>(CLS_SHAPEPIE), "pie");
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PT c = centres[i];
    int wrong = 0, filled = 0;
    for (int y = static_cast<int>(c.y) - kR - 5; y <= static_cast<int>(c.y) + kR + 5; ++y)
      for (int x = static_cast<int>(c.x) - kR - 5; x <= static_cast<int>(c.x) + kR + 5; ++x) {
        const double d = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y);
        if (std::abs(d - kR) < 3) continue;  // the outline
        const std::uint32_t want = cases[i].whole && d < kR ? 0x000000 : kPage;
        filled += Pixel(x, y) == 0x000000;
        if (Pixel(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << "pie " << i << ": pixel " << x << "," << y << " is " << std::hex << Pixel(x, y);
      }
    EXPECT_EQ(wrong, 0) << "pie " << i;
    EXPECT_GE(filled, cases[i].whole ? 3 * (kR - 3) * (kR - 3) : 0) << "pie " << i;
  }
}

// A line six pixels wide whose ends lie 10,000,000 pixels either side of the
// page keeps its slope across it.
TEST_F(LargeDrawingsPLAY, LongWideLineKeepsItsSlope) {
  const PT a{320 - 10000000.0, 240 - 3000000.0}, b{320 + 10000000.0, 240 + 3000000.0};
  auto* line = new ShapeLINE(static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
                             static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y));
  line->PenLineType = 5;  // six pixels
  line->PenColor = 0x000000;
  line->End = kEndNone;
  Add(line, static_cast<WORD>(CLS_SHAPELINE), "line");
  ASSERT_TRUE(Play());
  int wrong = 0, ink = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double d = Distance(PT{x + 0.5, y + 0.5}, PT{320, 240}, b.x - a.x, b.y - a.y);
      if (std::abs(d - 3) < 1.5) continue;
      const bool want = d < 3, got = Pixel(x, y) == 0x000000;
      ink += want ? 1 : 0;
      if (want != got && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " at " << d << " from the line " << (got ? "inked" : "blank");
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(ink, 600);
}

}  // namespace

namespace {

// A photograph larger than the window at its natural size, its box as large
// as the picture, moved by a script so that another part of it shows: the
// page shows that part, as the same picture placed at the end of the move
// from the start does. The picture is four coloured blocks meeting at the
// point that the move brings to a point of the page; a transparent one
// shows the page where its key colour is.
struct NaturalMoveCASE {
  const char* name;
  int width, height;  // the picture
  int byX, byY;       // the move
  int meetX, meetY;   // where the blocks meet in the picture
  int boxW, boxH;     // the object's box
  bool keyed = false;  // transparent, its green block the key colour: the page shows there
};

void PrintTo(const NaturalMoveCASE& m, std::ostream* out) { *out << m.name; }

class MovedNaturalPicturePLAY : public LargeDrawingsPLAY, public ::testing::WithParamInterface<NaturalMoveCASE> {};

TEST_P(MovedNaturalPicturePLAY, ShowsThePartMovedIntoView) {
  const NaturalMoveCASE& m = GetParam();
  const std::string w1 = std::to_string(m.meetX), w2 = std::to_string(m.width - m.meetX);
  const std::string h1 = std::to_string(m.meetY), h2 = std::to_string(m.height - m.meetY);
  ASSERT_TRUE(qztest::Convert({"(", "-size", w1 + "x" + h1, "xc:red", "-size", w2 + "x" + h1, "xc:lime", "+append", ")",
                               "(", "-size", w1 + "x" + h2, "xc:blue", "-size", w2 + "x" + h2, "xc:yellow", "+append",
                               ")", "-append", "-type", "TrueColor", Pic("big.bmp")}));
  auto* picture = new ShapeIMAGE(0, 0, m.boxW, m.boxH);
  picture->FileName = "big.bmp";
  picture->DispAttr = 0;
  picture->Transparent = m.keyed;
  picture->TransColor = 0x00FF00;
  Add(picture, static_cast<WORD>(CLS_SHAPEIMAGE), "big");
  AtTime(5, "r = OffsetObject(0, \"big\", " + std::to_string(m.byX) + ", " + std::to_string(m.byY) + ")\n");
  ASSERT_TRUE(Play());
  const int midX = m.meetX + m.byX, midY = m.meetY + m.byY;
  const std::uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};
  int wrong = 0;
  for (int y = 0; y < kH; y += 3)
    for (int x = 0; x < kW; x += 3) {
      if (std::abs(x - midX) <= 1 || std::abs(y - midY) <= 1) continue;
      if (x - m.byX >= m.boxW || y - m.byY >= m.boxH) continue;
      std::uint32_t want = colours[y < midY ? 0 : 1][x < midX ? 0 : 1];
      if (m.keyed && want == 0x00FF00) want = kPage;
      const std::uint32_t got = Pixel(x, y);
      const std::uint32_t swapped = (got & 0xFF) << 16 | (got & 0xFF00) | (got >> 16 & 0xFF);
      if (got != want && swapped != want && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", " << want << " expected";
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, MovedNaturalPicturePLAY,
    ::testing::Values(NaturalMoveCASE{"UpAndLeft", 3000, 2400, -1500, -1200, 1820, 1440, 3000, 2400},
                      NaturalMoveCASE{"Up", 1000, 4000, 0, -3000, 300, 3250, 1000, 4000},
                      NaturalMoveCASE{"UpSmallBox", 1000, 4000, 0, -3000, 300, 3250, 600, 4000},
                      NaturalMoveCASE{"LeftSmallBox", 5000, 700, -2400, 0, 2700, 200, 3000, 700},
                      NaturalMoveCASE{"OverTheBound", 8001, 6001, -7000, -5500, 7300, 5700, 8001, 6001},
                      NaturalMoveCASE{"KeyedUpAndLeft", 3000, 2400, -1500, -1200, 1820, 1440, 3000, 2400, true},
                      NaturalMoveCASE{"KeyedLeftSmallBox", 5000, 700, -2400, 0, 2700, 200, 3000, 700, true},
                      NaturalMoveCASE{"KeyedUp", 1000, 4000, 0, -3000, 300, 3250, 1000, 4000, true}),
    [](const ::testing::TestParamInfo<NaturalMoveCASE>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Pictures at their natural size in boxes of more pixels than a cached
// bitmap is made for, larger than the picture or cut to a part of it: the
// picture stands at its own size from the box's top left corner, cut to the
// box, never stretched over it.
TEST_F(LargeDrawingsPLAY, NaturalSizePictureInAHugeBoxKeepsItsSize) {
  ASSERT_TRUE(qztest::Convert({"-size", "200x150", "xc:red", "-size", "100x150", "xc:lime", "+append", "-type",
                               "TrueColor", Pic("small.bmp")}));
  struct CASE {
    RECT box;
    RECT shows;  // where the picture's red part shows (exclusive)
  };
  const CASE cases[] = {{{10, 20, 2010, 1520}, {10, 20, 210, 170}},  // larger than the picture
                        {{300, 200, 350, 60000}, {300, 200, 350, 350}},  // as narrow as a part of it
                        {{-100, 300, 30000, 400}, {-100, 300, 100, 400}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE("box " + std::to_string(c.box.left) + "," + std::to_string(c.box.top) + "," +
                 std::to_string(c.box.right) + "," + std::to_string(c.box.bottom));
    doc.~VelmoraDoc();
    new (&doc) VelmoraDoc;
    qztest::SetPlainWindow(doc, kW, kH, kPage);
    doc.m_pTitleScript->ImageDir = "pics";
    page = qztest::AddTopPage(doc, "P");
    auto* picture = new ShapeIMAGE(c.box.left, c.box.top, c.box.right, c.box.bottom);
    picture->FileName = "small.bmp";
    picture->DispAttr = 0;
    Add(picture, static_cast<WORD>(CLS_SHAPEIMAGE), "small");
    ASSERT_TRUE(Play());
    const RECT lime{c.box.left + 200, c.box.top, std::min<LONG>(c.box.right, c.box.left + 300),
                    std::min<LONG>(c.box.bottom, c.box.top + 150)};
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool red = x >= c.shows.left && x < c.shows.right && y >= c.shows.top && y < c.shows.bottom;
        const bool green = x >= lime.left && x < lime.right && y >= lime.top && y < lime.bottom;
        const std::uint32_t want = red ? 0xFF0000 : green ? 0x00FF00 : kPage;
        const std::uint32_t got = Pixel(x, y);
        const std::uint32_t swapped = (got & 0xFF) << 16 | (got & 0xFF00) | (got >> 16 & 0xFF);
        if (got != want && swapped != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", " << want << " expected";
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A DXF drawing at its natural size, 30 by 8 inches (2,880 by 768 pixels
// on the 96 dots-per-inch screen), an upright line 20 inches from its left
// side, moved left 1,800 pixels by a script: the line shows at column 120.
TEST_F(LargeDrawingsPLAY, MovedNaturalSizeDrawingShowsThePartMovedIntoView) {
  std::ofstream(folder / "pics" / "wide.dxf")
      << "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
         "0\nLWPOLYLINE\n8\n0\n70\n1\n10\n0\n20\n0\n10\n30\n20\n0\n10\n30\n20\n8\n10\n0\n20\n8\n"
         "0\nLINE\n8\n0\n10\n20\n20\n0\n11\n20\n21\n8\n0\nENDSEC\n0\nEOF\n";
  auto* picture = new ShapeIMAGE(0, 0, 2881, 769);
  picture->FileName = "wide.dxf";
  picture->DispAttr = 0;
  Add(picture, static_cast<WORD>(CLS_SHAPEIMAGE), "wide");
  AtTime(5, "r = OffsetObject(0, \"wide\", -1800, 0)\n");
  ASSERT_TRUE(Play());
  const auto dark = [&](int x, int y) {
    const std::uint32_t p = Pixel(x, y);
    return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
  };
  for (const int y : {100, 240, 400}) {
    SCOPED_TRACE("row " + std::to_string(y));
    int near = 0, elsewhere = 0;
    for (int x = 0; x < kW; ++x) (std::abs(x - 120) <= 2 ? near : elsewhere) += dark(x, y) ? 1 : 0;
    EXPECT_GT(near, 0) << "the line at column 120";
    EXPECT_EQ(elsewhere, 0) << "nothing else on the row";
  }
  int top = 0;
  for (int x = 200; x < kW; ++x) top += dark(x, 0) || dark(x, 1) ? 1 : 0;
  EXPECT_GT(top, kW - 220) << "the drawing's top side along the first row";
}

}  // namespace
