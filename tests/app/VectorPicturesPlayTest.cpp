// Vector pictures, a Flash object and PostScript pictures on a page of a
// title written by the test writer and played by the program headless; the
// last frame is probed. Natural-size drawings must come out at their drawn
// size on the screen, thin plotter pens must show, and objects whose
// content cannot be played must show their placeholder.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPage = 0xE0F0E0;  // equal red and blue: reads the same in either order

class VectorPicturesPLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    // Runs of the program start from the current folder, which an earlier
    // test of this process may have left gone.
    fs::current_path(fs::temp_directory_path());
    folder = fs::temp_directory_path() / ("qz-vector-play-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "pics");
    fs::create_directories(folder / "flash");
    qztest::SetPlainWindow(doc, 640, 480, kPage);
    doc.m_pTitleScript->ImageDir = "pics";
    doc.m_pTitleScript->FlashDir = "flash";
    page = qztest::AddTopPage(doc, "P");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  void WritePicture(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / "pics" / name, std::ios::binary) << bytes;
  }
  ObjectNODE* Add(ScriptBASE* object, WORD classCode, const char* name) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    node->m_nClassCode = classCode;
    node->SetObject(object);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return node;
  }
  // A picture object over the pixel box; natural size unless stretched.
  void Picture(const char* file, RECT box, bool stretched = false) {
    auto* p = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
    p->FileName = file;
    p->DispAttr = stretched ? 1 : 0;
    Add(p, static_cast<WORD>(CLS_SHAPEIMAGE), file);
  }

  // Plays the title headless, reads its last frame and answers what the run
  // took (its exit -1 when it failed or wrote no frame).
  qztest::ProgramRUN PlayWatched(const std::vector<std::string>& env = {}) {
    qztest::ProgramRUN run;
    if (!qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string())) return run;
    fs::remove_all(folder / "frames");
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    run = qztest::RunProgramWatched(folder, {player.string(), "--headless", "--until", "1500", "--out",
                                             (folder / "frames").string(), (folder / "t.qzr").string()},
                                    300, env);
    fs::path last;
    if (fs::exists(folder / "frames"))
      for (const auto& entry : fs::directory_iterator(folder / "frames"))
        if (entry.path() > last) last = entry.path();
    if (last.empty() || !ReadPngFile(last.string(), frame)) run.exit = -1;
    return run;
  }
  // A box (500, 20)-(560, 80) on the page that leads to a new page "B"
  // when clicked; answers B.
  PageNODE* PageLinkedFromBox() {
    ObjectNODE* go = qztest::AddFilledBox(page, "go", RECT{500, 20, 560, 80}, 0xFF00FF);
    go->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
    auto* there = new LinkSCRIPT;
    there->Type = 2;
    there->PageName = "B";
    go->GetObjectScript()->LBDown->LinkScript.reset(there);
    return qztest::AddTopPage(doc, "B");
  }
  // Whether the box's top left corner shows the placeholder picture.
  bool ShowsPlaceholder(const RECT& box) const {
    return Count(RECT{box.left, box.top, box.left + 30, box.top + 31}, [](std::uint32_t p) { return p != kPage; }) >
               50 &&
           CountDark(RECT{box.left + 40, box.top + 40, box.left + 97, box.top + 97}) == 0;
  }

  // Plays the title headless and reads its last frame; false when the
  // program failed or wrote no frame.
  bool Play() {
    if (!qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string())) return false;
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    const int rc = qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "1500", "--out",
                                                 (folder / "frames").string(), (folder / "t.qzr").string()});
    EXPECT_EQ(rc, 0);
    return rc == 0 && ReadLastFrame();
  }
  // The same, watched: the run is stopped after the given seconds of real
  // time, and what it used is answered.
  qztest::ProgramRUN PlayWatched(int seconds) {
    fs::remove_all(folder / "frames");
    if (!qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string())) return {};
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    qztest::ProgramRUN run = qztest::RunProgramWatched(
        folder, {player.string(), "--headless", "--until", "1500", "--out", (folder / "frames").string(),
                 (folder / "t.qzr").string()},
        seconds);
    if (run.exit == 0 && !ReadLastFrame()) run.exit = -2;
    return run;
  }
  bool ReadLastFrame() {
    fs::path last;
    if (fs::exists(folder / "frames"))
      for (const auto& entry : fs::directory_iterator(folder / "frames"))
        if (entry.path() > last) last = entry.path();
    return !last.empty() && ReadPngFile(last.string(), frame);
  }
  std::uint32_t Pixel(int x, int y) const {
    return x >= 0 && y >= 0 && x < frame.width && y < frame.height ? frame.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
  }
  // Pixels within a rectangle (inclusive) that pass the test.
  int Count(const RECT& r, const std::function<bool(std::uint32_t)>& test) const {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) n += test(Pixel(x, y)) ? 1 : 0;
    return n;
  }
  int CountColour(const RECT& r, std::uint32_t colour) const {
    return Count(r, [colour](std::uint32_t p) { return p == colour; });
  }
  static bool Dark(std::uint32_t p) {
    return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
  }
  int CountDark(const RECT& r) const { return Count(r, Dark); }
  // The dark run through a screen point along a row or a column.
  int DarkRun(int x, int y, bool alongRow) const {
    int n = 0;
    for (int d = 0; Dark(alongRow ? Pixel(x + d, y) : Pixel(x, y + d)); ++d) ++n;
    for (int d = -1; Dark(alongRow ? Pixel(x + d, y) : Pixel(x, y + d)); --d) ++n;
    return n;
  }

  // A DXF drawing in millimetres of the given entities.
  static std::string DxfInMillimetres(const std::string& entities) {
    return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
           "0\nENDSEC\n0\nEOF\n";
  }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
  GdiSurface frame;
};

// A DXF frame 50 mm by 25 mm and an HP-GL/2 frame of 2 by 1 inches, both at
// natural size in boxes far larger than they are: on the 96 dots-per-inch
// screen the DXF frame spans 189 by 94 pixels and the plot 192 by 96, each
// from the box's top left corner.
TEST_F(VectorPicturesPLAY, NaturalSizeDrawingsShowAtTheirDrawnSize) {
  WritePicture("frame.dxf", DxfInMillimetres("0\nLWPOLYLINE\n8\n0\n70\n1\n10\n0\n20\n0\n10\n50\n20\n0\n10\n50\n"
                                             "20\n25\n10\n0\n20\n25\n"));
  WritePicture("frame.plt", "IN;SP1;PU0,0;PD2032,0,2032,1016,0,1016,0,0;PU;");
  Picture("frame.dxf", RECT{20, 20, 420, 220});
  Picture("frame.plt", RECT{20, 250, 420, 470});
  ASSERT_TRUE(Play());

  // The DXF frame: its right side on column 20 + 189, its bottom on row 20 + 94.
  EXPECT_GT(CountDark(RECT{206, 60, 212, 60}), 0) << "right side of the drawing";
  EXPECT_EQ(CountDark(RECT{216, 30, 415, 215}), 0) << "nothing beyond it";
  EXPECT_GT(CountDark(RECT{100, 111, 100, 117}), 0) << "bottom side of the drawing";
  EXPECT_EQ(CountDark(RECT{25, 121, 415, 215}), 0) << "nothing below it";
  EXPECT_GT(CountDark(RECT{18, 60, 23, 60}), 0) << "left side";
  EXPECT_EQ(Pixel(100, 60), kPage) << "the page shows inside the frame";

  // The plot: right side on column 20 + 192, top on row 250 (y points up).
  EXPECT_GT(CountDark(RECT{209, 300, 215, 300}), 0) << "right side of the plot";
  EXPECT_EQ(CountDark(RECT{219, 255, 415, 465}), 0) << "nothing beyond it";
  EXPECT_GT(CountDark(RECT{100, 343, 100, 349}), 0) << "bottom side of the plot";
  EXPECT_EQ(CountDark(RECT{25, 352, 415, 465}), 0) << "nothing below it";
  EXPECT_EQ(Pixel(100, 300), kPage);
}

// A DXF drawing in the given $INSUNITS code: a frame w by h drawing units
// with its lower left corner at (x, y), and further entities.
std::string DxfFrame(int units, double x, double y, double w, double h, const std::string& more = "") {
  const auto n = [](double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + std::to_string(units) +
         "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n70\n1\n10\n" + n(x) + "\n20\n" + n(y) +
         "\n10\n" + n(x + w) + "\n20\n" + n(y) + "\n10\n" + n(x + w) + "\n20\n" + n(y + h) + "\n10\n" + n(x) +
         "\n20\n" + n(y + h) + "\n" + more + "0\nENDSEC\n0\nEOF\n";
}
// A vertical line at x from y1 to y2.
std::string DxfUpright(double x, double y1, double y2) {
  char b[160];
  std::snprintf(b, sizeof b, "0\nLINE\n8\n0\n10\n%.17g\n20\n%.17g\n11\n%.17g\n21\n%.17g\n", x, y1, x, y2);
  return b;
}

// A number of pixels at 96 dots per inch as a length in inches.
std::string Px(double pixels) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", pixels / 96);
  return b;
}
// A DXF drawing in inches of a frame w by h pixels (at 96 dots per inch)
// from the origin, with further entities.
std::string DxfPixelFrame(int w, int h, const std::string& more) { return DxfFrame(1, 0, 0, w / 96.0, h / 96.0, more); }
// The same with sections (tables, blocks) put before its entities.
std::string DxfPixelFrame(int w, int h, const std::string& sections, const std::string& more) {
  const std::string frame = DxfPixelFrame(w, h, more);
  const std::size_t at = frame.find("0\nSECTION\n2\nENTITIES");
  return frame.substr(0, at) + sections + frame.substr(at);
}

// Closed polylines of two vertices are closed whatever their bulges: a
// round pad (two vertices, bulge 1 on both) as a light-weight polyline is a
// whole circle, an old-style polyline with one bulge a D with its arc, and
// a hatch bounded by a two-vertex polyline a filled disc. At natural size
// in a 320 by 120 pixel frame, with y up.
TEST_F(VectorPicturesPLAY, ClosedPolylinesOfTwoVerticesAreClosed) {
  const std::string pad = "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n1\n10\n" + Px(20) + "\n20\n" + Px(60) + "\n42\n1\n10\n" +
                          Px(100) + "\n20\n" + Px(60) + "\n42\n1\n";
  const std::string d = "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n10\n0\n20\n0\n0\nVERTEX\n8\n0\n10\n" + Px(130) + "\n20\n" +
                        Px(20) + "\n0\nVERTEX\n8\n0\n10\n" + Px(130) + "\n20\n" + Px(100) + "\n42\n-1\n0\nSEQEND\n";
  const std::string disc = "0\nHATCH\n8\n0\n70\n1\n91\n1\n92\n2\n72\n1\n73\n1\n93\n2\n10\n" + Px(220) + "\n20\n" +
                           Px(60) + "\n42\n1\n10\n" + Px(300) + "\n20\n" + Px(60) + "\n42\n1\n97\n0\n75\n0\n76\n1\n98\n0\n";
  WritePicture("closed.dxf", DxfPixelFrame(320, 120, pad + d + disc));
  Picture("closed.dxf", RECT{20, 20, 420, 220});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 120 - y) for drawing pixels (x, y).
  const auto at = [](int x, int y) { return POINT{20 + x, 140 - y}; };
  const auto darkNear = [&](POINT p) { return CountDark(RECT{p.x - 2, p.y - 2, p.x + 2, p.y + 2}) > 0; };
  // The pad: top, bottom, left and right of the circle around (60, 60).
  for (const POINT p : {at(60, 100), at(60, 20), at(20, 60), at(100, 60)}) EXPECT_TRUE(darkNear(p)) << p.x << "," << p.y;
  EXPECT_FALSE(darkNear(at(60, 60))) << "the pad is an outline";
  // The D: its straight side and its arc out to the right.
  EXPECT_TRUE(darkNear(at(130, 60))) << "the D's straight side";
  EXPECT_TRUE(darkNear(at(170, 60))) << "the D's arc";
  EXPECT_TRUE(darkNear(at(158, 88))) << "the D's arc above";
  // The disc: filled in both halves.
  for (const POINT p : {at(260, 85), at(260, 35), at(235, 60), at(285, 60)}) EXPECT_TRUE(Dark(Pixel(p.x, p.y))) << p.x << "," << p.y;
}

// A metafile twice as wide as high (2000 by 1000 units) with a capital I of
// an installed face on a baseline three quarters of the way down, its cap
// height about half the frame, drawn in the background mode given (the
// cell's background red): 1 transparent, 2 opaque.
std::string MetafileCapitalI(int backgroundMode) {
  qztest::MetaBytes font;
  for (const int v : {-727, 0, 0, 0, 400}) qztest::Put16(font, static_cast<unsigned>(v) & 0xFFFF);
  for (const std::uint8_t b : {0, 0, 0, 0, 0, 0, 0, 0}) font.push_back(b);
  for (const char c : std::string("Arial")) font.push_back(static_cast<std::uint8_t>(c));
  font.push_back(0);
  qztest::WmfWriter wmf;
  wmf.WindowOrg(0, 0).WindowExt(2000, 1000).Raw(0x02FB, font).Select(0);
  wmf.Record(0x0102, {backgroundMode}).Record(0x0201, {0x00FF, 0}).Record(0x0209, {0, 0}).Record(0x012E, {24});
  wmf.Raw(0x0521, {1, 0, 'I', 0, 0xEE, 0x02, 0, 0});  // "I" at (0, 750)
  const qztest::MetaBytes bytes = wmf.Placeable(0, 0, 2000, 1000, 1440);
  return std::string(bytes.begin(), bytes.end());
}

// A capital I, in drawing text (DXF TEXT, HP-GL/2 LB) and in a metafile's
// text record in a transparent and an opaque background mode, stretched so
// that it stands from 100 to 30,000 pixels high: its stem shows where the
// small one puts it, as high as the small one's for its size, and nothing
// around it is painted white (no box over the page); in opaque mode the
// character's cell shows its background colour beside the stem. Each
// drawing is a frame twice as wide as high with the text's baseline a
// quarter of the way up and its cap height half the frame.
TEST_F(VectorPicturesPLAY, DrawingTextOfAnySizeDrawsItsGlyph) {
  const struct {
    const char* file;
    std::string bytes;
    bool opaque;
  } kinds[] = {
      {"i.dxf", DxfFrame(0, 0, 0, 2, 1, "0\nTEXT\n8\n0\n10\n0\n20\n0.25\n40\n0.5\n1\nI\n"), false},
      {"i.plt", "IN;SP1;PA0,0;PD8000,0,8000,4000,0,4000,0,0;PU0,1000;SI2.5,5;LBI\x03;", false},
      {"i.wmf", MetafileCapitalI(1), false},
      {"o.wmf", MetafileCapitalI(2), true},
  };
  constexpr std::uint32_t kRed = 0xFF0000;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.file);
    WritePicture(kind.file, kind.bytes);
    // Small (the cap height 100 pixels, the frame from 100,100 to 500,300):
    // where the stem stands across from the text's start and up and down
    // from the middle row, in cap heights.
    page->DeleteChildren();
    Picture(kind.file, RECT{100, 100, 500, 300}, true);
    ASSERT_TRUE(Play());
    int first = -1, last = -1;
    for (int x = 104; x < 496; ++x)  // inside the frame's sides
      if (Dark(Pixel(x, 200))) last = x, first = first < 0 ? x : first;
    ASSERT_GE(first, 0) << "the small I shows";
    int top = -1, bottom = -1;
    for (int y = 104; y < 296; ++y)
      if (Dark(Pixel((first + last) / 2, y))) bottom = y, top = top < 0 ? y : top;
    const double across = ((first + last) / 2.0 + 0.5 - 100) / 100, up = (top - 200) / 100.0, down = (bottom + 1 - 200) / 100.0;
    // The middle of the cell's part left of the stem, from the stem's middle.
    int cell = first;
    while (cell > 100 && Pixel(cell - 1, 200) == kRed) --cell;
    ASSERT_EQ(kind.opaque, cell < first) << "the cell's background shows in opaque mode only";
    const double beside = ((cell + first) / 2.0 - (first + last) / 2.0) / 100;
    for (const double cap : {400.0, 1000.0, 3000.0, 8000.0, 30000.0}) {
      SCOPED_TRACE("cap height " + std::to_string(cap));
      page->DeleteChildren();
      const auto left = static_cast<LONG>(std::lround(320 - across * cap)), high = static_cast<LONG>(std::lround(240 - cap));
      Picture(kind.file, RECT{left, high, left + static_cast<LONG>(4 * cap), high + static_cast<LONG>(2 * cap)}, true);
      ASSERT_TRUE(Play());
      EXPECT_TRUE(Dark(Pixel(320, 240))) << "the stem, " << std::hex << Pixel(320, 240);
      EXPECT_EQ(CountColour(RECT{0, 0, 639, 479}, 0xFFFFFF), 0) << "white about the glyph";
      const auto cellX = static_cast<int>(std::lround(320 + beside * cap));
      if (kind.opaque && cellX >= 0) {
        EXPECT_EQ(Pixel(cellX, 240), kRed) << "the cell beside the stem at " << cellX;
      }
      // The stem's ends where they show, within a pixel and a half for each
      // of the small one's.
      const int slack = static_cast<int>(std::ceil(cap / 100 * 1.5));
      for (const auto& [end, outward] : {std::pair{240 + up * cap, -1}, {240 + down * cap, 1}}) {
        const int y = static_cast<int>(std::lround(end));
        if (y - slack < 0 || y + slack > 479) continue;
        EXPECT_TRUE(Dark(Pixel(320, y - outward * slack))) << "inside the stem's end at " << y;
        EXPECT_FALSE(Dark(Pixel(320, y + outward * slack))) << "beyond the stem's end at " << y;
      }
    }
  }
}

// DXF as CAD programs write it, at natural size in inches (coordinates in
// pixels at 96 dots per inch, y up, in a 600 by 400 frame): polyline widths
// (constant, start and end, of the entity and of each vertex) drawn as
// bands, a donut a ring, corners mitred; colours by layer, by block and as
// true colours; layers off or frozen left out; a text style's width
// factor; a leader's path.
TEST_F(VectorPicturesPLAY, DxfAsCadProgramsWriteItDrawsWidthsColoursAndStyles) {
  const auto n = [](double px) { return Px(px); };
  const auto solid = [&](const std::string& more, double x) {
    return "0\nSOLID\n" + more + "10\n" + n(x) + "\n20\n" + n(30) + "\n11\n" + n(x + 30) + "\n21\n" + n(30) + "\n12\n" + n(x) +
           "\n22\n" + n(60) + "\n13\n" + n(x + 30) + "\n23\n" + n(60) + "\n";
  };
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n4\n"
      "0\nLAYER\n2\nRED\n70\n0\n62\n1\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nOFF\n70\n0\n62\n-3\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nFROZEN\n70\n1\n62\n5\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nTC\n70\n0\n62\n3\n420\n33023\n6\nCONTINUOUS\n0\nENDTAB\n"
      "0\nTABLE\n2\nSTYLE\n70\n1\n0\nSTYLE\n2\nWIDE\n70\n0\n40\n0\n41\n2\n50\n0\n3\narial.ttf\n0\nENDTAB\n0\nENDSEC\n";
  const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n" +
                             solid("8\n0\n62\n0\n", 0) + "0\nENDBLK\n0\nENDSEC\n";
  const auto insert = [&](const std::string& more, double x) {
    return "0\nINSERT\n" + more + "2\nB\n10\n" + n(x) + "\n20\n0\n";
  };
  std::string e;
  // A band 10 wide, square at its ends.
  e += "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n43\n" + n(10) + "\n10\n" + n(20) + "\n20\n" + n(350) + "\n10\n" + n(200) +
       "\n20\n" + n(350) + "\n";
  // A band from nothing to 20 wide.
  e += "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n" + n(20) + "\n20\n" + n(300) + "\n40\n0\n41\n" + n(20) + "\n10\n" +
       n(200) + "\n20\n" + n(300) + "\n";
  // An old-style polyline 8 wide by its default widths, turning a corner.
  e += "0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n40\n" + n(8) + "\n41\n" + n(8) + "\n10\n0\n20\n0\n";
  for (const auto& [x, y] : {std::pair{250, 350}, {400, 350}, {400, 250}})
    e += "0\nVERTEX\n8\n0\n10\n" + n(x) + "\n20\n" + n(y) + "\n";
  e += "0\nSEQEND\n";
  // A donut: a ring 10 wide round (510, 300), radius 40.
  e += "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n1\n43\n" + n(10) + "\n10\n" + n(470) + "\n20\n" + n(300) + "\n42\n1\n10\n" +
       n(550) + "\n20\n" + n(300) + "\n42\n1\n";
  // Colours.
  e += solid("8\nRED\n", 20) + solid("8\nOFF\n", 60) + solid("8\nFROZEN\n", 100) + solid("8\nTC\n", 140) +
       solid("8\nRED\n420\n1193046\n", 180) + "0\nTRACE\n8\n0\n62\n3\n" + solid("", 220).substr(8) +
       insert("8\nRED\n62\n5\n", 260) + insert("8\nTC\n", 300) + insert("8\n0\n", 340);
  // Text in the wide style and in the standard one.
  e += "0\nTEXT\n8\n0\n7\nWIDE\n10\n" + n(250) + "\n20\n" + n(150) + "\n40\n" + n(30) + "\n1\nIIII\n";
  e += "0\nTEXT\n8\n0\n10\n" + n(250) + "\n20\n" + n(100) + "\n40\n" + n(30) + "\n1\nIIII\n";
  // A leader.
  e += "0\nLEADER\n8\n0\n71\n0\n72\n0\n76\n3\n10\n" + n(20) + "\n20\n" + n(150) + "\n10\n" + n(200) + "\n20\n" + n(150) +
       "\n10\n" + n(200) + "\n20\n" + n(100) + "\n";
  WritePicture("cad.dxf", DxfPixelFrame(600, 400, tables + blocks, e));
  Picture("cad.dxf", RECT{20, 20, 630, 430});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 400 - y) for drawing pixels (x, y).
  const auto dark = [&](double x, double y) { return Dark(Pixel(20 + static_cast<int>(x), 420 - static_cast<int>(y))); };
  const auto colour = [&](double x, double y) { return Pixel(20 + static_cast<int>(x), 420 - static_cast<int>(y)); };
  // The constant band: 10 wide, square ends.
  for (const double x : {25.0, 110.0, 195.0}) {
    EXPECT_TRUE(dark(x, 346) && dark(x, 354)) << "the band at " << x;
    EXPECT_FALSE(dark(x, 342) || dark(x, 358)) << "beside the band at " << x;
  }
  EXPECT_FALSE(dark(15, 350) || dark(205, 350)) << "square ends";
  // The narrowing band: 10 wide halfway, nearly 20 at its end.
  EXPECT_TRUE(dark(110, 296) && dark(110, 304));
  EXPECT_FALSE(dark(110, 292) || dark(110, 308));
  EXPECT_TRUE(dark(195, 292) && dark(195, 308));
  // The corner: 8 wide along both sides, mitred outside.
  EXPECT_TRUE(dark(320, 347) && dark(320, 353) && dark(397, 300) && dark(403, 300));
  EXPECT_FALSE(dark(320, 356) || dark(406, 300));
  EXPECT_TRUE(dark(403, 353)) << "the mitre";
  // The donut: a ring all round.
  constexpr double kPi = 3.14159265358979323846;
  for (int k = 0; k < 8; ++k) {
    const double a = k * kPi / 4, cx = 510 + 0.5, cy = 300 - 0.5;
    EXPECT_TRUE(dark(cx + 38 * std::cos(a), cy + 38 * std::sin(a)) && dark(cx + 42 * std::cos(a), cy + 42 * std::sin(a)))
        << "the ring at " << k * 45 << " degrees";
    EXPECT_FALSE(dark(cx + 31 * std::cos(a), cy + 31 * std::sin(a)) || dark(cx + 49 * std::cos(a), cy + 49 * std::sin(a)))
        << "beside the ring at " << k * 45 << " degrees";
  }
  // Colours: by layer; layers off and frozen; the layer's true colour; the
  // entity's true colour; an index; a block's entity by block (the insert's
  // colour, the insert's layer's true colour, the layer 0's black).
  const std::uint32_t want[] = {0xFF0000, kPage, kPage, 0x0080FF, 0x123456, 0x00FF00, 0x0000FF, 0x0080FF, 0x000000};
  for (std::size_t i = 0; i < std::size(want); ++i)
    EXPECT_EQ(colour(35 + 40 * static_cast<double>(i), 45), want[i]) << "colour square " << i << std::hex;
  // The wide style's text twice as wide as the standard text.
  const auto inkWidth = [&](double y) {
    int first = -1, last = -1;
    for (int x = 240; x < 600; ++x)
      if (dark(x, y)) last = x, first = first < 0 ? x : first;
    return last - first;
  };
  const int wide = inkWidth(165), standard = inkWidth(115);
  EXPECT_GT(standard, 20);
  EXPECT_NEAR(wide, 2 * standard, standard / 5) << "the wide style's width factor";
  // The leader's path.
  EXPECT_TRUE(dark(110, 150) || dark(110, 151));
  EXPECT_TRUE(dark(200, 125) || dark(201, 125));
}

// A text style's width factor and slant on single-line and multi-line
// text alike: "IIII" 30 pixels high in the standard style, a style twice as
// wide and one leaning 30 degrees, each as TEXT and as MTEXT (its top left
// corner given, so its baseline lies 30 pixels lower), at natural size in
// a 600 by 400 frame, y up. Each wide text is twice as wide as the standard
// text of its kind; each stem of a leaning text leans tan 30 degrees along
// its height, and the two lines of the leaning MTEXT start at the same x.
TEST_F(VectorPicturesPLAY, DxfTextStylesWidenAndSlantSingleAndMultiLineText) {
  const auto n = [](double px) { return Px(px); };
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n2\n"
      "0\nSTYLE\n2\nWIDE\n70\n0\n40\n0\n41\n2\n50\n0\n3\narial.ttf\n"
      "0\nSTYLE\n2\nLEAN\n70\n0\n40\n0\n41\n1\n50\n30\n3\narial.ttf\n0\nENDTAB\n0\nENDSEC\n";
  const auto text = [&](const std::string& style, double x, double baseline, const std::string& s) {
    return "0\nTEXT\n8\n0\n" + (style.empty() ? "" : "7\n" + style + "\n") + "10\n" + n(x) + "\n20\n" + n(baseline) +
           "\n40\n" + n(30) + "\n1\n" + s + "\n";
  };
  const auto mtext = [&](const std::string& style, double x, double baseline, const std::string& s) {
    return "0\nMTEXT\n8\n0\n" + (style.empty() ? "" : "7\n" + style + "\n") + "10\n" + n(x) + "\n20\n" +
           n(baseline + 30) + "\n40\n" + n(30) + "\n71\n1\n1\n" + s + "\n";
  };
  std::string e;
  e += text("", 20, 340, "IIII") + text("WIDE", 20, 280, "IIII") + text("LEAN", 20, 150, "I");
  e += mtext("", 320, 340, "IIII") + mtext("WIDE", 320, 280, "IIII") + mtext("LEAN", 320, 150, "I\\PI");
  WritePicture("styles.dxf", DxfPixelFrame(600, 400, tables, e));
  Picture("styles.dxf", RECT{20, 20, 630, 430});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 400 - y) for drawing pixels (x, y).
  const auto dark = [&](int x, int y) { return Dark(Pixel(20 + x, 420 - y)); };
  // The ink's first and last column in the drawing's row y, from x on
  // (inside the drawing's frame line).
  const auto ink = [&](int from, int y) {
    int first = -1, last = -1;
    for (int x = from; x < from + 280; ++x)
      if (dark(x, y)) last = x, first = first < 0 ? x : first;
    return std::pair{first, last};
  };
  for (const int column : {10, 300}) {
    SCOPED_TRACE(column > 10 ? "MTEXT" : "TEXT");
    const auto [s0, s1] = ink(column, 355);
    const auto [w0, w1] = ink(column, 295);
    ASSERT_GT(s1 - s0, 20) << "the standard text shows";
    EXPECT_NEAR(w1 - w0, 2 * (s1 - s0), (s1 - s0) / 5.0) << "the wide style's width factor";
    // The leaning stem: its left edge 6 and 24 pixels above the baseline.
    const int low = ink(column, 156).first, high = ink(column, 174).first;
    ASSERT_GE(low, 0);
    ASSERT_GE(high, 0);
    EXPECT_NEAR(high - low, 18 * std::tan(30 * 3.14159265358979 / 180), 3) << "the leaning style's slant";
    if (column > 10) {
      // The second line, 50 pixels lower, starts where the first does.
      const int secondLow = ink(column, 106).first;
      EXPECT_NEAR(secondLow, low, 2) << "the second line's start";
    }
  }
}

// Lineweights (370, hundredths of a millimetre) drawn as bands at the
// drawing's scale, as polyline widths are: 2.11 mm is 8 pixels at natural
// size (96 a inch; drawing units inches, y up, a 600 by 400 frame). Lines
// of the entity's own weight, by layer, by block (a block inserted twice
// as large keeps the weight, a width on paper), 0 and the default as
// hairlines, a circle a ring, and a light-weight polyline without widths
// as wide as its weight while one with a width keeps its width.
TEST_F(VectorPicturesPLAY, DxfLineweightsAreDrawnAsBandsAtTheDrawingsScale) {
  const auto n = [](double px) { return Px(px); };
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
      "0\nLAYER\n2\nHEAVY\n70\n0\n62\n7\n6\nCONTINUOUS\n370\n211\n0\nENDTAB\n0\nENDSEC\n";
  const auto line = [&](const std::string& more, double x0, double x1, double y) {
    return "0\nLINE\n" + more + "10\n" + n(x0) + "\n20\n" + n(y) + "\n11\n" + n(x1) + "\n21\n" + n(y) + "\n";
  };
  const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n" +
                             line("8\n0\n370\n-2\n", 0, 50, 0) + "0\nENDBLK\n0\nENDSEC\n";
  std::string e;
  e += line("8\n0\n370\n211\n", 20, 200, 360);        // its own weight
  e += line("8\nHEAVY\n", 20, 200, 320);                // by layer
  e += line("8\nHEAVY\n370\n0\n", 20, 200, 280);      // 0: a hairline
  e += line("8\n0\n370\n-3\n", 20, 200, 240);         // the default: a hairline
  e += "0\nINSERT\n8\n0\n370\n211\n2\nB\n10\n" + n(20) + "\n20\n" + n(200) + "\n41\n2\n42\n2\n";  // by block
  e += "0\nCIRCLE\n8\n0\n370\n211\n10\n" + n(450) + "\n20\n" + n(300) + "\n40\n" + n(60) + "\n";
  e += "0\nLWPOLYLINE\n8\n0\n370\n211\n90\n2\n70\n0\n10\n" + n(20) + "\n20\n" + n(140) + "\n10\n" + n(200) +
       "\n20\n" + n(140) + "\n";
  e += "0\nLWPOLYLINE\n8\n0\n370\n211\n90\n2\n70\n0\n43\n" + n(20) + "\n10\n" + n(20) + "\n20\n" + n(90) +
       "\n10\n" + n(200) + "\n20\n" + n(90) + "\n";
  WritePicture("weights.dxf", DxfPixelFrame(600, 400, tables + blocks, e));
  Picture("weights.dxf", RECT{20, 20, 630, 430});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 400 - y) for drawing pixels (x, y).
  const auto dark = [&](double x, double y) { return Dark(Pixel(20 + static_cast<int>(x), 420 - static_cast<int>(y))); };
  // A band 8 wide about y from x0 to x1: dark 3 pixels either side, not 6.
  const auto band = [&](double x0, double x1, double y, double half, const char* what) {
    for (const double x : {x0 + 10, (x0 + x1) / 2, x1 - 10}) {
      EXPECT_TRUE(dark(x, y - half + 1) && dark(x, y + half - 1)) << what << " at " << x;
      EXPECT_FALSE(dark(x, y - half - 2) || dark(x, y + half + 2)) << what << ": beside it at " << x;
    }
  };
  const auto hairline = [&](double y, const char* what) {
    EXPECT_TRUE(dark(110, y) || dark(110, y + 1) || dark(110, y - 1)) << what;
    EXPECT_FALSE(dark(110, y - 3) || dark(110, y + 3)) << what << " is a hairline";
  };
  band(20, 200, 360, 4, "its own weight");
  band(20, 200, 320, 4, "by layer");
  hairline(280, "weight 0");
  hairline(240, "the default weight");
  band(20, 120, 200, 4, "by block, inserted twice as large");
  band(20, 200, 140, 4, "a polyline without widths");
  band(20, 200, 90, 10, "a polyline with a width");
  constexpr double kPi = 3.14159265358979323846;
  for (int k = 0; k < 8; ++k) {
    const double a = k * kPi / 4, cx = 450 + 0.5, cy = 300 - 0.5;
    EXPECT_TRUE(dark(cx + 58 * std::cos(a), cy + 58 * std::sin(a)) && dark(cx + 62 * std::cos(a), cy + 62 * std::sin(a)))
        << "the ring at " << k * 45 << " degrees";
    EXPECT_FALSE(dark(cx + 53 * std::cos(a), cy + 53 * std::sin(a)) || dark(cx + 67 * std::cos(a), cy + 67 * std::sin(a)))
        << "beside the ring at " << k * 45 << " degrees";
  }
}

// A band of a DXF drawing: a polyline width (43, drawing pixels) or a
// lineweight (370, hundredths of a millimetre, at 96 dots per inch).
struct DxfBAND {
  bool weight;   // a lineweight, else a polyline width
  double value;  // pixels, or hundredths of a millimetre
  double Width() const { return weight ? value / 100 / 25.4 * 96 : value; }
};
// The band as an entity from (x0, y0) to (x1, y1), drawing pixels.
std::string DxfBandEntity(const DxfBAND& b, double x0, double y0, double x1, double y1) {
  if (b.weight)
    return "0\nLINE\n8\n0\n370\n" + std::to_string(static_cast<int>(b.value)) + "\n10\n" + Px(x0) + "\n20\n" +
           Px(y0) + "\n11\n" + Px(x1) + "\n21\n" + Px(y1) + "\n";
  return "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n43\n" + Px(b.value) + "\n10\n" + Px(x0) + "\n20\n" + Px(y0) +
         "\n10\n" + Px(x1) + "\n20\n" + Px(y1) + "\n";
}

// Bands are as wide as their records say: polyline widths (43, drawing
// units) and lineweights (370, hundredths of a millimetre, at 96 dots per
// inch), across, down and at 45 degrees, at natural size in a 600 by 400
// frame in inches, y up. The ink across a band is its width to within a
// pixel (along a row, the diagonal's width times the square root of 2).
TEST_F(VectorPicturesPLAY, DxfBandsAreAsWideAsTheirRecords) {
  const DxfBAND bands[] = {{false, 4}, {false, 7}, {false, 10}, {false, 15.5},
                           {true, 100}, {true, 211}, {true, 300}, {true, 500}};
  const auto entity = DxfBandEntity;
  std::string e;
  for (std::size_t i = 0; i < std::size(bands); ++i) {
    const double across = 30 + 25 * static_cast<double>(i), down = 320 + 35 * static_cast<double>(i);
    e += entity(bands[i], 20, across, 280, across);
    e += entity(bands[i], down, 250, down, 390);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const double x0 = 20 + 60 * static_cast<double>(k);
    e += entity(bands[2 * k + 1], x0, 250, x0 + 100, 350);
  }
  WritePicture("bands.dxf", DxfPixelFrame(600, 400, e));
  Picture("bands.dxf", RECT{20, 20, 630, 430});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 400 - y) for drawing pixels (x, y). The dark run
  // through a screen point along a row or a column.
  const auto run = [&](int x, int y, bool alongRow) { return DarkRun(x, y, alongRow); };
  for (std::size_t i = 0; i < std::size(bands); ++i) {
    const DxfBAND& b = bands[i];
    SCOPED_TRACE((b.weight ? "lineweight " : "width ") + std::to_string(b.value));
    const int across = 420 - static_cast<int>(30 + 25 * i), down = 20 + static_cast<int>(320 + 35 * i);
    for (const int x : {80, 150, 250}) EXPECT_NEAR(run(20 + x, across, false), b.Width(), 0.99) << "across at " << x;
    for (const int y : {280, 320, 360}) EXPECT_NEAR(run(down, 420 - y, true), b.Width(), 0.99) << "down at " << y;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const DxfBAND& b = bands[2 * k + 1];
    SCOPED_TRACE("diagonal, " + std::string(b.weight ? "lineweight " : "width ") + std::to_string(b.value));
    for (const int t : {25, 50, 75})
      EXPECT_NEAR(run(20 + 20 + 60 * static_cast<int>(k) + t, 420 - (250 + t), true), b.Width() * std::sqrt(2.0), 0.99)
          << "at " << t;
  }
}

// Bands keep their width at every size a drawing is shown at: a drawing
// of 200 by 200 pixels (smaller on screen than the ones above, many filter
// units to the pixel) at its natural size and stretched into boxes half as
// wide, three quarters, 1.3 times across and 1.5 times across. Polyline
// widths and lineweights across and down are their widths at the box's
// scale on each axis, to within a pixel (a pixel more before).
TEST_F(VectorPicturesPLAY, DxfBandsKeepTheirWidthAtAnySize) {
  const DxfBAND bands[] = {{false, 4}, {false, 7}, {false, 10}, {true, 100}, {true, 211}, {true, 300}};
  const auto entity = DxfBandEntity;
  // Bands across at y = 190 - 25 i from x 10 to 100, down at x = 110 + 15 i
  // from y 10 to 100 (y up).
  std::string e;
  for (std::size_t i = 0; i < std::size(bands); ++i) {
    e += entity(bands[i], 10, 190 - 25.0 * i, 100, 190 - 25.0 * i);
    e += entity(bands[i], 110 + 15.0 * i, 10, 110 + 15.0 * i, 100);
  }
  WritePicture("small.dxf", DxfPixelFrame(200, 200, e));
  struct SHOWN {
    RECT box;
    bool stretched;
  };
  const SHOWN shown[] = {{{10, 10, 215, 215}, false},  {{230, 10, 330, 110}, true}, {{350, 10, 500, 160}, true},
                         {{10, 230, 270, 430}, true}, {{290, 230, 590, 430}, true}};
  for (const SHOWN& s : shown) Picture("small.dxf", s.box, s.stretched);
  ASSERT_TRUE(Play());
  const auto run = [&](int x, int y, bool alongRow) { return DarkRun(x, y, alongRow); };
  for (const SHOWN& s : shown) {
    // The drawing's 200 pixels over the box (its natural size 201 pixels:
    // the box's last pixel is where its edge lands).
    const double sx = s.stretched ? (s.box.right - s.box.left - 1) / 200.0 : 1;
    const double sy = s.stretched ? (s.box.bottom - s.box.top - 1) / 200.0 : 1;
    for (std::size_t i = 0; i < std::size(bands); ++i) {
      SCOPED_TRACE(std::to_string(s.box.left) + "," + std::to_string(s.box.top) + ": " +
                   (bands[i].weight ? "lineweight " : "width ") + std::to_string(bands[i].value));
      const int across = static_cast<int>(std::lround(s.box.top + (10 + 25.0 * i) * sy));
      const int down = static_cast<int>(std::lround(s.box.left + (110 + 15.0 * i) * sx));
      for (const double t : {30.0, 55.0, 80.0})
        EXPECT_NEAR(run(static_cast<int>(s.box.left + t * sx), across, false), bands[i].Width() * sy, 0.99)
            << "across at " << t;
      for (const double t : {120.0, 145.0, 170.0})
        EXPECT_NEAR(run(down, static_cast<int>(s.box.top + t * sy), true), bands[i].Width() * sx, 0.99)
            << "down at " << t;
    }
  }
}

// Wide polylines that repeat a vertex, as closed ones repeating their
// first vertex last are often written: the repeat is a segment of no
// length, and the bands on either side of it meet in a mitre all the same.
// Squares 100 pixels wide with bands 10 wide, closed, starting at each
// corner in turn and going either way round (light-weight polylines and an
// old-style one), and an open corner whose vertex is given twice; at
// natural size in a 600 by 400 frame, y up.
TEST_F(VectorPicturesPLAY, DxfWidePolylineRepeatingAVertexIsMitredThere) {
  const auto n = [](double px) { return Px(px); };
  std::string e;
  std::vector<std::pair<double, double>> corners;  // outer corners of the bands
  for (int k = 0; k < 5; ++k) {
    const double x0 = 30 + 110 * (k % 4), y0 = k < 4 ? 250 : 50, x1 = x0 + 90, y1 = y0 + 90;
    std::vector<std::pair<double, double>> square{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::rotate(square.begin(), square.begin() + k % 4, square.end());
    if (k % 2) std::reverse(square.begin(), square.end());
    square.push_back(square.front());
    for (const auto& [x, y] : square)
      corners.emplace_back(x + (x == x0 ? -4 : 4), y + (y == y0 ? -4 : 4));
    if (k < 4) {
      e += "0\nLWPOLYLINE\n8\n0\n90\n5\n70\n1\n43\n" + n(10) + "\n";
      for (const auto& [x, y] : square) e += "10\n" + n(x) + "\n20\n" + n(y) + "\n";
    } else {
      e += "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n40\n" + n(10) + "\n41\n" + n(10) + "\n10\n0\n20\n0\n";
      for (const auto& [x, y] : square) e += "0\nVERTEX\n8\n0\n10\n" + n(x) + "\n20\n" + n(y) + "\n";
      e += "0\nSEQEND\n";
    }
  }
  // Up, then left from a vertex given twice.
  e += "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n0\n43\n" + n(10) + "\n";
  for (const auto& [x, y] : {std::pair{330, 50}, {330, 150}, {330, 150}, {230, 150}})
    e += "10\n" + n(x) + "\n20\n" + n(y) + "\n";
  corners.emplace_back(334, 154);
  WritePicture("repeat.dxf", DxfPixelFrame(600, 400, e));
  Picture("repeat.dxf", RECT{20, 20, 630, 430});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 400 - y) for drawing pixels (x, y).
  for (const auto& [x, y] : corners)
    EXPECT_TRUE(Dark(Pixel(20 + static_cast<int>(x), 420 - static_cast<int>(y)))) << "the mitre at " << x << "," << y;
  // The mitre ends at the corner: nothing beyond the first square's.
  EXPECT_EQ(CountDark(RECT{20 + 127, 420 - 243, 20 + 131, 420 - 240}), 0);
}

// A DXF drawing with more header variables ("9\n$NAME\n40\nvalue\n"...).
std::string WithHeader(const std::string& dxf, const std::string& variables) {
  const std::string header = "0\nSECTION\n2\nHEADER\n";
  const std::size_t at = dxf.find(header) + header.size();
  return dxf.substr(0, at) + variables + dxf.substr(at);
}

// Line types as CAD programs write them, at natural size in inches (y up,
// a 600 by 400 frame), with the header's line type scale 2: a pattern of
// dashes 20 and gaps 10 pixels long (lines of whole patterns start and end
// with half a dash) on lines of its own line type, of
// their layer's and of the block that holds them, with a text element in
// the gap, at half the scale by the entity's own; dots 10 apart; a pattern
// shorter than a pixel solid; polylines that start the pattern again at
// each vertex and ones that run it on round them (flag 128); wide lines
// broken into wide dashes and dots; and circles, arcs, ellipses, bulged
// polylines and splines dashed along their length. A second drawing, a
// million units wide with a pattern ten units long, draws its line solid.
TEST_F(VectorPicturesPLAY, DxfLineTypesDashLinesAndCurves) {
  const auto n = [](double px) { return Px(px); };
  // Elements in pixels at the header's scale 2: positive dashes, negative
  // gaps, 0 dots; a kind 2 element carries text.
  const auto ltype = [&](const char* name, const std::vector<std::pair<double, int>>& elements) {
    double total = 0;
    for (const auto& [length, kind] : elements) total += std::fabs(length) / 2;
    std::string s = "0\nLTYPE\n2\n" + std::string(name) + "\n70\n0\n3\n\n72\n65\n73\n" +
                    std::to_string(elements.size()) + "\n40\n" + n(total) + "\n";
    for (const auto& [length, kind] : elements) {
      s += "49\n" + n(length / 2) + "\n74\n" + std::to_string(kind) + "\n";
      if (kind == 2) s += "75\n0\n340\n11\n46\n0.1\n50\n0\n44\n0\n45\n0\n9\nGAS\n";
    }
    return s;
  };
  const std::string tables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n5\n" + ltype("DASHED", {{20, 0}, {-10, 0}}) +
                             ltype("TEXTED", {{20, 0}, {-10, 2}}) + ltype("DOTTED", {{0, 0}, {-10, 0}}) +
                             ltype("FINE", {{0.2, 0}, {-0.2, 0}}) + "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n72\n65\n73\n0\n40\n0\n" +
                             "0\nENDTAB\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nDASHL\n70\n0\n62\n7\n6\nDASHED\n" +
                             "0\nENDTAB\n0\nENDSEC\n";
  const auto line = [&](const std::string& more, double x0, double x1, double y) {
    return "0\nLINE\n" + more + "10\n" + n(x0) + "\n20\n" + n(y) + "\n11\n" + n(x1) + "\n21\n" + n(y) + "\n";
  };
  const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nBB\n70\n0\n10\n0\n20\n0\n" +
                             line("8\n0\n6\nBYBLOCK\n", 0, 180, 0) + "0\nENDBLK\n0\nENDSEC\n";
  // Polylines along y with vertices 0, 25 and 80 pixels from x = 20.
  const auto lw = [&](int flags, double y) {
    std::string s = "0\nLWPOLYLINE\n8\n0\n6\nDASHED\n90\n3\n70\n" + std::to_string(flags) + "\n";
    for (const double x : {20.0, 45.0, 100.0}) s += "10\n" + n(x) + "\n20\n" + n(y) + "\n";
    return s;
  };
  const auto old = [&](int flags, double y) {
    std::string s = "0\nPOLYLINE\n8\n0\n6\nDASHED\n66\n1\n70\n" + std::to_string(flags) + "\n10\n0\n20\n0\n";
    for (const double x : {20.0, 45.0, 100.0}) s += "0\nVERTEX\n8\n0\n10\n" + n(x) + "\n20\n" + n(y) + "\n";
    return s + "0\nSEQEND\n";
  };
  // Straight rows from x = 20: what shows along each, by the distance s
  // from its start.
  enum ROW { kDashes, kHalfDashes, kDots, kSolid, kRestarting, kRunningOn, kWideDashes, kWideDots };
  const struct {
    const char* what;
    double y;
    std::string entity;
    ROW row;
  } rows[] = {
      {"its own line type", 380, line("8\n0\n6\nDASHED\n", 20, 200, 380), kDashes},
      {"a text element is a gap", 360, line("8\n0\n6\nTEXTED\n", 20, 200, 360), kDashes},
      {"dots", 340, line("8\n0\n6\nDOTTED\n", 20, 200, 340), kDots},
      {"by layer", 320, line("8\nDASHL\n", 20, 200, 320), kDashes},
      {"by block", 300, "0\nINSERT\n8\n0\n6\nDASHED\n2\nBB\n10\n" + n(20) + "\n20\n" + n(300) + "\n", kDashes},
      {"its own scale", 280, line("8\n0\n6\nDASHED\n48\n0.5\n", 20, 200, 280), kHalfDashes},
      {"a pattern shorter than a pixel", 260, line("8\n0\n6\nFINE\n", 20, 200, 260), kSolid},
      {"continuous line type", 240, line("8\n0\n6\nCONTINUOUS\n", 20, 200, 240), kSolid},
      {"a polyline restarting at its vertices", 220, lw(0, 220), kRestarting},
      {"a polyline running on (128)", 200, lw(128, 200), kRunningOn},
      {"an old-style polyline restarting", 180, old(0, 180), kRestarting},
      {"an old-style polyline running on", 160, old(128, 160), kRunningOn},
      {"a line with a lineweight", 130, line("8\n0\n6\nDASHED\n370\n211\n", 20, 200, 130), kWideDashes},
      {"a polyline with a width", 100,
       "0\nLWPOLYLINE\n8\n0\n6\nDASHED\n90\n2\n70\n0\n43\n" + n(8) + "\n10\n" + n(20) + "\n20\n" + n(100) + "\n10\n" +
           n(200) + "\n20\n" + n(100) + "\n",
       kWideDashes},
      {"dots of a line with a lineweight", 70, line("8\n0\n6\nDOTTED\n48\n2\n370\n211\n", 20, 200, 70), kWideDots},
  };
  // Curves right of x = 300: points along each, counter-clockwise.
  constexpr double kPi = 3.14159265358979323846;
  const struct {
    const char* what;
    std::string entity;
    std::function<std::pair<double, double>(double)> at;  // for t from 0 to 1
  } curves[] = {
      {"a circle", "0\nCIRCLE\n8\n0\n6\nDASHED\n10\n" + n(360) + "\n20\n" + n(330) + "\n40\n" + n(40) + "\n",
       [](double t) { return std::pair{360 + 40 * std::cos(2 * kPi * t), 330 + 40 * std::sin(2 * kPi * t)}; }},
      {"an arc", "0\nARC\n8\n0\n6\nDASHED\n10\n" + n(480) + "\n20\n" + n(330) + "\n40\n" + n(40) + "\n50\n0\n51\n180\n",
       [](double t) { return std::pair{480 + 40 * std::cos(kPi * t), 330 + 40 * std::sin(kPi * t)}; }},
      {"an ellipse",
       "0\nELLIPSE\n8\n0\n6\nDASHED\n10\n" + n(360) + "\n20\n" + n(200) + "\n11\n" + n(60) + "\n21\n0\n40\n0.5\n41\n0\n42\n" +
           std::to_string(2 * kPi) + "\n",
       [](double t) { return std::pair{360 + 60 * std::cos(2 * kPi * t), 200 + 30 * std::sin(2 * kPi * t)}; }},
      {"a bulged polyline",
       "0\nLWPOLYLINE\n8\n0\n6\nDASHED\n90\n2\n70\n1\n10\n" + n(520) + "\n20\n" + n(200) + "\n42\n1\n10\n" + n(440) +
           "\n20\n" + n(200) + "\n42\n1\n",
       [](double t) { return std::pair{480 + 40 * std::cos(2 * kPi * t), 200 + 40 * std::sin(2 * kPi * t)}; }},
      {"a spline",
       "0\nSPLINE\n8\n0\n6\nDASHED\n70\n8\n71\n2\n72\n6\n73\n3\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n10\n" + n(320) +
           "\n20\n" + n(40) + "\n10\n" + n(400) + "\n20\n" + n(120) + "\n10\n" + n(480) + "\n20\n" + n(40) + "\n",
       [](double t) {
         return std::pair{(1 - t) * (1 - t) * 320 + 2 * t * (1 - t) * 400 + t * t * 480,
                          (1 - t) * (1 - t) * 40 + 2 * t * (1 - t) * 120 + t * t * 40};
       }},
  };
  std::string e;
  for (const auto& r : rows) e += r.entity;
  for (const auto& c : curves) e += c.entity;
  WritePicture("types.dxf", WithHeader(DxfPixelFrame(600, 400, tables + blocks, e), "9\n$LTSCALE\n40\n2\n"));
  Picture("types.dxf", RECT{20, 20, 630, 430});
  // A line a million units long in a pattern of ten, in a box below.
  WritePicture("long.dxf", "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n1\n0\nLTYPE\n2\nD\n70\n0\n72\n65\n73\n2\n40\n10\n"
                           "49\n5\n74\n0\n49\n-5\n74\n0\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                           "0\nLINE\n8\n0\n6\nD\n10\n0\n20\n0\n11\n1000000\n21\n0\n"
                           "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n0\n21\n40000\n0\nENDSEC\n0\nEOF\n");
  Picture("long.dxf", RECT{20, 436, 620, 476}, true);
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 400 - y) for drawing pixels (x, y).
  const auto dark = [&](double x, double y) { return Dark(Pixel(20 + static_cast<int>(x), 420 - static_cast<int>(y))); };
  const auto darkNear = [&](double x, double y) {
    return CountDark(RECT{20 + static_cast<LONG>(x) - 1, 420 - static_cast<LONG>(y) - 1, 20 + static_cast<LONG>(x) + 1,
                          420 - static_cast<LONG>(y) + 1}) > 0;
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto shows = [&](double s, bool want) { EXPECT_EQ(dark(20 + s, r.y), want) << "at " << s; };
    switch (r.row) {
      // Lines of whole patterns: half a dash at each end.
      case kDashes:
        for (int k = 0; k < 5; ++k) shows(30 + 30 * k, true), shows(15 + 30 * k, false);
        break;
      case kHalfDashes:
        for (int k = 0; k < 8; ++k) shows(15 + 15 * k, true), shows(7.5 + 15 * k, false);
        break;
      case kDots:
        for (int k = 1; k < 10; ++k) {
          EXPECT_TRUE(darkNear(20 + 10 * k, r.y)) << "a dot at " << 10 * k;
          shows(10 * k + 5, false);
        }
        break;
      case kSolid:
        for (int s = 5; s < 175; s += 5) shows(s, true);
        break;
      case kRestarting:
      case kRunningOn: {
        const bool again = r.row == kRestarting;
        // Restarting, the first segment (shorter than the pattern) is solid
        // and the second starts with a dash; running on, the pattern fitted
        // to all 80 pixels has its first gap from 20 to 30.
        shows(10, true);
        shows(22, again);
        shows(28, again);
        shows(40, true);
        shows(70, true);
        break;
      }
      case kWideDashes:
        for (int k = 0; k < 5; ++k) {
          for (const double across : {-3.0, 3.0}) {
            EXPECT_TRUE(dark(50 + 30 * k, r.y + across)) << "a wide dash at " << 30 + 30 * k;
            EXPECT_FALSE(dark(35 + 30 * k, r.y + across)) << "a gap at " << 15 + 30 * k;
          }
          shows(15 + 30 * k, false);
        }
        break;
      case kWideDots:
        for (int k = 1; k < 8; ++k) {
          for (const double across : {-3.0, 3.0}) EXPECT_TRUE(dark(20 + 20 * k, r.y + across)) << "a square at " << 20 * k;
          shows(20 * k + 10, false);
        }
        break;
    }
  }
  for (const auto& c : curves) {
    int inked = 0;
    constexpr int kSamples = 360;
    for (int i = 0; i < kSamples; ++i) {
      const auto [x, y] = c.at((i + 0.5) / kSamples);
      inked += darkNear(x, y);
    }
    // Two thirds dashes, a pixel longer at each end where seen from near.
    EXPECT_GT(inked, kSamples / 2) << c.what;
    EXPECT_LT(inked, kSamples * 85 / 100) << c.what;
  }
  // The long line: solid across its box.
  for (int x = 30; x < 610; x += 7) EXPECT_TRUE(Dark(Pixel(x, 476)) || Dark(Pixel(x, 475))) << "the long line at " << x;
}

// A line type is fitted to each line so that it starts and ends with a
// dash: whole patterns between the ends, the first and last dashes half
// the first dash or more, lengthened alike by what whole patterns leave
// over; a line shorter than one pattern is solid, and an arc ends in
// dashes too. A pattern of a dash 40, a gap 10, a dot and a gap 20 pixels
// (at natural size in inches, y up, a 600 by 300 frame) tells the way
// each line runs: its dots come 10 pixels after a dash and 20 before the
// next, along lines drawn either way, mirrored and turned in blocks.
TEST_F(VectorPicturesPLAY, DxfDashedLinesStartAndEndWithADash) {
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n5\n5\n70\n1\n0\nLTYPE\n5\n14\n2\nDOTTY\n70\n0\n3\n\n72\n65\n73\n4\n"
      "40\n" + Px(70) + "\n49\n" + Px(40) + "\n49\n" + Px(-10) + "\n49\n0\n49\n" + Px(-20) + "\n0\nENDTAB\n0\nENDSEC\n";
  const auto line = [](const std::string& more, double x0, double y0, double x1, double y1) {
    return "0\nLINE\n8\n0\n" + more + "10\n" + Px(x0) + "\n20\n" + Px(y0) + "\n11\n" + Px(x1) + "\n21\n" + Px(y1) + "\n";
  };
  // A block of a line 300 pixels long from its base point, in the line
  // type of the insert.
  const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nL300\n70\n0\n10\n0\n20\n0\n" +
                             line("6\nBYBLOCK\n", 0, 0, 300, 0) + "0\nENDBLK\n0\nENDSEC\n";
  const auto insert = [](double x, double y, const std::string& more) {
    return "0\nINSERT\n8\n0\n6\nDOTTY\n2\nL300\n10\n" + Px(x) + "\n20\n" + Px(y) + "\n" + more;
  };
  const struct {
    const char* what;
    std::string entity;
    double x0, y;  // where it starts
    int way;       // +1 to the right, -1 to the left
    double length;
    double scale = 1;  // of the pattern
  } cases[] = {
      {"to the right", line("6\nDOTTY\n", 20, 270, 320, 270), 20, 270, 1, 300},
      {"to the left", line("6\nDOTTY\n", 320, 240, 20, 240), 320, 240, -1, 300},
      {"mirrored in a block", insert(320, 210, "41\n-1\n"), 320, 210, -1, 300},
      {"turned in a block", insert(340, 180, "50\n180\n"), 340, 180, -1, 300},
      {"its ends lengthened", line("6\nDOTTY\n", 20, 150, 290, 150), 20, 150, 1, 270},
      {"scaled in a block", insert(20, 120, "41\n0.9\n42\n0.9\n"), 20, 120, 1, 270, 0.9},
      {"shorter than its pattern", line("6\nDOTTY\n", 400, 270, 450, 270), 400, 270, 1, 50},
  };
  std::string e;
  for (const auto& c : cases) e += c.entity;
  // An arc of 180 degrees, 60 pixels round from (510, 60) to (390, 60).
  e += "0\nARC\n8\n0\n6\nDOTTY\n10\n" + Px(450) + "\n20\n" + Px(60) + "\n40\n" + Px(60) + "\n50\n0\n51\n180\n";
  WritePicture("fitted.dxf", DxfPixelFrame(600, 300, tables + blocks, e));
  Picture("fitted.dxf", RECT{20, 20, 630, 330});
  ASSERT_TRUE(Play());
  // Screen (20 + x, 20 + 300 - y) for drawing pixels (x, y).
  const auto near = [&](double x, double y, int r) {
    const LONG sx = 20 + static_cast<LONG>(std::lround(x)), sy = 320 - static_cast<LONG>(std::lround(y));
    return CountDark(RECT{sx - r, sy - r, sx + r, sy + r});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The dashes and dots from the formula, by the distance from the start.
    std::vector<std::pair<double, double>> dashes;
    std::vector<double> dots;
    const double u = c.scale, n = std::floor(c.length / (70 * u));
    if (n == 0) {
      dashes.push_back({0, c.length});
    } else {
      const double end = (40 * u + c.length - n * 70 * u) / 2;
      dashes.push_back({0, end});
      double at = end;
      for (int k = 0; k < n; ++k) {
        dots.push_back(at + 10 * u);
        at += 30 * u;
        if (k + 1 < n) dashes.push_back({at, at + 40 * u}), at += 40 * u;
      }
      dashes.push_back({c.length - end, c.length});
    }
    // Every pixel along the line 2 pixels or more from the ends of dashes
    // and from dots: ink on the dashes, the page between.
    for (double s = 0.5; s < c.length; s += 1) {
      bool dash = false, unsure = false;
      for (const auto& [from, to] : dashes) {
        dash |= s > from && s < to;
        unsure |= std::fabs(s - from) < 2 || std::fabs(s - to) < 2;
      }
      for (const double d : dots) unsure |= std::fabs(s - d) < 2;
      if (!unsure) {
        EXPECT_EQ(near(c.x0 + c.way * s, c.y, 0) > 0, dash) << "at " << s;
      }
    }
    for (const double d : dots) EXPECT_GT(near(c.x0 + c.way * d, c.y, 1), 0) << "a dot at " << d;
  }
  // The arc: dashes at both ends, a gap between.
  EXPECT_GT(near(509, 61, 1), 0) << "the arc's start";
  EXPECT_GT(near(391, 61, 1), 0) << "the arc's end";
  EXPECT_GT(near(450, 120, 1), 0) << "a dash at the arc's middle";
}

// Points in the header's point style ($PDMODE) and size ($PDSIZE): a dot,
// nothing, a plus, a cross, a tick up, a circle, a square and all three
// round each other, as large as 5 percent of the drawing's height (size
// 0), so many drawing units (above 0) or that percentage of the drawing's
// height (below 0). Each drawing is a frame 150 by 200 pixels (at natural
// size, in inches, y up) with a point in its middle.
TEST_F(VectorPicturesPLAY, DxfPointsShowTheirPointStyle) {
  const struct {
    int mode;
    std::string size;
    // Offsets from the point in drawing pixels (y up) that show ink and
    // that show the page.
    std::vector<std::pair<int, int>> ink, none;
  } cases[] = {
      {0, "0", {{0, 0}}, {{3, 0}, {0, 3}, {-3, -3}}},
      {1, "-20", {}, {{0, 0}, {1, 0}, {0, 1}, {20, 0}, {0, 20}}},
      {2, "0", {{4, 0}, {-4, 0}, {0, 4}, {0, -4}}, {{8, 0}, {0, -8}, {3, 3}, {-3, -3}}},
      {3, Px(30), {{7, 7}, {-7, -7}, {7, -7}, {-7, 7}}, {{9, 0}, {0, 9}, {13, 13}, {0, 14}}},
      {4, "-20", {{0, 3}, {0, 15}}, {{0, -6}, {0, 24}, {5, 5}, {-5, 0}}},
      {34, "-20", {{20, 0}, {0, -20}, {14, 14}, {-14, -14}, {10, 0}, {0, 10}}, {{25, 0}, {7, 7}, {0, -25}, {18, 18}}},
      {65, Px(30), {{15, 5}, {-15, -5}, {5, 15}, {-5, -15}, {15, 15}}, {{0, 0}, {18, 0}, {0, -18}, {10, 10}}},
      {99, "-20", {{10, 10}, {-10, -10}, {0, 20}, {20, 20}, {-20, -20}, {0, 0}}, {{25, 0}, {5, 0}, {0, -25}, {16, 5}}},
  };
  const auto box = [](std::size_t i) {
    const LONG left = 8 + 158 * static_cast<LONG>(i % 4), top = 20 + 230 * static_cast<LONG>(i / 4);
    return RECT{left, top, left + 155, top + 205};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = "p" + std::to_string(i) + ".dxf";
    const std::string point = "0\nPOINT\n8\n0\n10\n" + Px(75) + "\n20\n" + Px(100) + "\n";
    WritePicture(file, WithHeader(DxfPixelFrame(150, 200, point), "9\n$PDMODE\n70\n" + std::to_string(cases[i].mode) +
                                                                      "\n9\n$PDSIZE\n40\n" + cases[i].size + "\n"));
    Picture(file.c_str(), box(i));
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("mode " + std::to_string(cases[i].mode) + ", size " + cases[i].size);
    // Screen (left + x, top + 200 - y) for drawing pixels (x, y).
    const RECT b = box(i);
    const auto near = [&](std::pair<int, int> d) {
      const LONG x = b.left + 75 + d.first, y = b.top + 100 - d.second;
      return CountDark(RECT{x - 1, y - 1, x + 1, y + 1});
    };
    for (const auto& d : cases[i].ink) EXPECT_GT(near(d), 0) << "ink at " << d.first << "," << d.second;
    for (const auto& d : cases[i].none) EXPECT_EQ(near(d), 0) << "page at " << d.first << "," << d.second;
  }
}

// Leaders' arrowheads (71): filled, their tip on the first vertex and
// pointing back along the first segment, as long as the dimension style's
// arrowhead size times its scale where the leader's style gives them, else
// the header's ($DIMASZ, $DIMSCALE), else 0.18 inches (2.5 millimetres in a
// metric drawing) and a third as wide; none where 71 is 0 or the style
// names the empty arrowhead block. Drawings at natural size (y up): 600 by
// 300 pixels with the header's size 0.25 inches and scale 2 (48 pixels)
// and a style BIG of 0.3125 and 2 (60 pixels); 300 by 100 pixels in inches
// and in millimetres without either.
TEST_F(VectorPicturesPLAY, DxfLeadersHaveArrowheads) {
  const auto leader = [](const std::string& more, const std::function<std::string(double)>& n, double x0, double y0,
                         double x1, double y1) {
    return "0\nLEADER\n8\n0\n" + more + "72\n0\n76\n2\n10\n" + n(x0) + "\n20\n" + n(y0) + "\n10\n" + n(x1) + "\n20\n" +
           n(y1) + "\n";
  };
  const auto px = [](double v) { return Px(v); };
  const auto mm = [](double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v / 96 * 25.4);
    return std::string(b);
  };
  // BARE names the empty block for its leaders' arrowhead, by its handle.
  const std::string styles =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nDIMSTYLE\n70\n2\n0\nDIMSTYLE\n2\nBIG\n70\n0\n40\n2\n41\n0.3125\n"
      "0\nDIMSTYLE\n105\n2A\n2\nBARE\n70\n0\n40\n2\n41\n0.3125\n341\n1F\n0\nENDTAB\n"
      "0\nTABLE\n2\nBLOCK_RECORD\n5\n1\n70\n2\n0\nBLOCK_RECORD\n5\n1E\n2\n*Model_Space\n"
      "0\nBLOCK_RECORD\n5\n1F\n2\n_None\n0\nENDTAB\n0\nENDSEC\n";
  std::string e = leader("71\n1\n", px, 100, 250, 300, 250) + leader("71\n1\n", px, 500, 180, 300, 180) +
                  leader("71\n1\n", px, 450, 30, 450, 130) + leader("3\nBIG\n71\n1\n", px, 100, 100, 300, 100) +
                  leader("71\n0\n", px, 100, 30, 300, 30) + leader("3\nBARE\n", px, 100, 215, 300, 215);
  WritePicture("arrows.dxf", WithHeader(DxfPixelFrame(600, 300, styles, e), "9\n$DIMASZ\n40\n0.25\n9\n$DIMSCALE\n40\n2\n"));
  Picture("arrows.dxf", RECT{20, 20, 630, 330});
  WritePicture("inches.dxf", DxfPixelFrame(300, 100, leader("", px, 20, 50, 250, 50)));
  Picture("inches.dxf", RECT{20, 360, 330, 470});
  const double w = 300 / 96.0 * 25.4, h = 100 / 96.0 * 25.4;
  WritePicture("metric.dxf", WithHeader(DxfFrame(4, 0, 0, w, h, leader("71\n1\n", mm, 20, 50, 250, 50)),
                                        "9\n$MEASUREMENT\n70\n1\n"));
  Picture("metric.dxf", RECT{330, 360, 640, 470});
  ASSERT_TRUE(Play());
  const struct {
    const char* what;
    POINT origin;  // the screen point of the drawing's (0, 0)
    double height;  // of the drawing, in pixels
    double x, y;    // the tip in drawing pixels
    int dx, dy;     // the way to the leader's second vertex
    double length;  // of the arrowhead (0: none)
  } cases[] = {
      {"pointing left", {20, 20}, 300, 100, 250, 1, 0, 48},
      {"pointing right", {20, 20}, 300, 500, 180, -1, 0, 48},
      {"pointing down", {20, 20}, 300, 450, 30, 0, 1, 48},
      {"in its style's size", {20, 20}, 300, 100, 100, 1, 0, 60},
      {"without an arrowhead", {20, 20}, 300, 100, 30, 1, 0, 0},
      {"its style's arrowhead block empty", {20, 20}, 300, 100, 215, 1, 0, 0},
      {"the default size", {20, 360}, 100, 20, 50, 1, 0, 0.18 * 96},
      {"the default metric size", {330, 360}, 100, 20, 50, 1, 0, 2.5 / 25.4 * 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The ink across the leader at a distance from the tip along it.
    const auto across = [&](double along) {
      int inked = 0;
      for (int k = -12; k <= 12; ++k) {
        const double x = c.x + c.dx * along + (c.dx == 0 ? k : 0), y = c.y + c.dy * along + (c.dy == 0 ? k : 0);
        inked += Dark(Pixel(c.origin.x + static_cast<int>(std::floor(x)), c.origin.y + static_cast<int>(c.height - std::floor(y))));
      }
      return inked;
    };
    // A third as wide as it is far from the tip, and the pixels its edges
    // touch.
    if (c.length > 0) {
      EXPECT_NEAR(across(0.8 * c.length), 1.5 + 0.8 * c.length / 3, 1.5 + c.length / 48) << "near its base";
      EXPECT_NEAR(across(0.4 * c.length), 1.5 + 0.4 * c.length / 3, 1.5 + c.length / 48) << "halfway to its base";
    }
    EXPECT_EQ(across(c.length + 4), 1) << "beyond its base the leader alone";
    EXPECT_EQ(across(-4), 0) << "nothing behind its tip";
  }
}

// Every unit code of the header, and codes out of the table (read as
// inches): a frame an inch wide and half an inch high in the code's unit,
// far from the file's origin, at natural size shows 96 by 48 pixels on the
// 96 dots-per-inch screen, its sides one pixel thin.
TEST_F(VectorPicturesPLAY, DxfInEveryUnitShowsItsNaturalSizeWithHairlines) {
  constexpr double kMetre = 1 / 0.0254;
  const struct {
    int code;
    double inches;  // one drawing unit
  } units[] = {{0, 1},
               {1, 1},
               {2, 12},
               {3, 63360},
               {4, kMetre / 1000},
               {5, kMetre / 100},
               {6, kMetre},
               {7, kMetre * 1000},
               {8, 1e-6},
               {9, 1e-3},
               {10, 36},
               {11, kMetre * 1e-10},
               {12, kMetre * 1e-9},
               {13, kMetre * 1e-6},
               {14, kMetre / 10},
               {15, kMetre * 10},
               {16, kMetre * 100},
               {17, kMetre * 1e9},
               {18, kMetre * 149597870700.0},
               {19, kMetre * 9460730472580800.0},
               {20, kMetre * 30856775814913673.0},
               {21, 1},
               {-3, 1}};
  const auto box = [](std::size_t i) {
    const LONG left = 160 * static_cast<LONG>(i % 4) + 10, top = 80 * static_cast<LONG>(i / 4) + 10;
    return RECT{left, top, left + 145, top + 65};
  };
  for (std::size_t i = 0; i < std::size(units); ++i) {
    const std::string file = "u" + std::to_string(i) + ".dxf";
    const double inch = 1 / units[i].inches;
    WritePicture(file, DxfFrame(units[i].code, 7.25 * inch, -3.5 * inch, inch, inch / 2));
    Picture(file.c_str(), box(i));
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < std::size(units); ++i) {
    SCOPED_TRACE("$INSUNITS " + std::to_string(units[i].code));
    const RECT b = box(i);
    const LONG mid = b.top + 24;
    EXPECT_GT(CountDark(RECT{b.left - 1, mid, b.left + 1, mid}), 0) << "left side";
    EXPECT_GT(CountDark(RECT{b.left + 95, mid, b.left + 97, mid}), 0) << "right side 96 pixels on";
    EXPECT_EQ(CountDark(RECT{b.left + 100, b.top, b.right, b.bottom}), 0) << "nothing beyond it";
    EXPECT_GT(CountDark(RECT{b.left + 48, b.top + 47, b.left + 48, b.top + 49}), 0) << "bottom side 48 rows down";
    EXPECT_EQ(CountDark(RECT{b.left, b.top + 52, b.right, b.bottom}), 0) << "nothing below it";
    EXPECT_EQ(CountDark(RECT{b.left - 3, mid, b.left + 100, mid}), 2) << "each side a pixel thin";
    EXPECT_EQ(CountDark(RECT{b.left + 48, b.top - 3, b.left + 48, b.top + 52}), 2) << "top and bottom a pixel thin";
  }
}

// Drawings far from the file's origin, or larger than a million units,
// stretched over their boxes: the frame on the box's edges, a line a
// quarter of the way across where it belongs, every line a pixel thin.
TEST_F(VectorPicturesPLAY, DxfFarFromItsOriginShowsWhereItsLinesAre) {
  const struct {
    const char* name;
    int units;
    double x, y, w, h;
  } cases[] = {
      {"survey metres", 6, 500000, 5000000, 100, 50},
      {"extents of 1e7 m", 6, -5e6, -1e6, 1e7, 5e6},
      {"far millimetres", 4, 1.5e9, -2e9, 1e4, 5e3},
      {"far negative feet", 2, -3e7, -4e7, 300, 150},
      {"unitless near 2^31", 0, 2147483000.0, 1.0e9, 600, 300},
      {"small at far inches", 1, 2e6, 2e6, 0.5, 0.25},
  };
  const auto box = [](std::size_t i) {
    const LONG left = 20 + 310 * static_cast<LONG>(i % 2), top = 15 + 155 * static_cast<LONG>(i / 2);
    return RECT{left, top, left + 280, top + 140};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string file = "far" + std::to_string(i) + ".dxf";
    WritePicture(file, DxfFrame(c.units, c.x, c.y, c.w, c.h, DxfUpright(c.x + c.w / 4, c.y, c.y + c.h)));
    Picture(file.c_str(), box(i), true);
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const RECT b = box(i);
    const LONG mid = (b.top + b.bottom) / 2, quarter = b.left + (b.right - b.left) / 4;
    EXPECT_GT(CountDark(RECT{b.left - 2, mid, b.left + 2, mid}), 0) << "left side";
    EXPECT_GT(CountDark(RECT{b.right - 2, mid, b.right + 2, mid}), 0) << "right side";
    EXPECT_GT(CountDark(RECT{quarter - 2, mid, quarter + 2, mid}), 0) << "the line a quarter across";
    EXPECT_EQ(CountDark(RECT{b.left - 5, mid, b.right + 5, mid}), 3) << "three lines, each a pixel thin";
    EXPECT_GT(CountDark(RECT{b.left + 200, b.top - 2, b.left + 200, b.top + 2}), 0) << "top side";
    EXPECT_GT(CountDark(RECT{b.left + 200, b.bottom - 2, b.left + 200, b.bottom + 2}), 0) << "bottom side";
    EXPECT_EQ(CountDark(RECT{b.left + 200, b.top - 5, b.left + 200, b.bottom + 5}), 2) << "thin top and bottom";
  }
}

// PW0 asks for the thinnest line the plotter draws: the frame, drawn after
// it, shows; the file named .hgl is read as HP-GL as well.
TEST_F(VectorPicturesPLAY, ThinnestPlotterPenShowsItsLines) {
  const std::string plot = "IN;SP1;PW0;PU0,0;PD2032,0,2032,1016,0,1016,0,0;PU;";
  WritePicture("thin.plt", plot);
  WritePicture("thin.hgl", plot);
  Picture("thin.plt", RECT{20, 20, 320, 170}, true);
  Picture("thin.hgl", RECT{20, 250, 320, 400}, true);
  ASSERT_TRUE(Play());
  for (const LONG top : {20L, 250L}) {
    SCOPED_TRACE(top);
    EXPECT_GT(CountDark(RECT{17, top + 70, 23, top + 70}), 0) << "left side";
    EXPECT_GT(CountDark(RECT{316, top + 70, 322, top + 70}), 0) << "right side";
    EXPECT_GT(CountDark(RECT{150, top - 3, 150, top + 3}), 0) << "top side";
    EXPECT_GT(CountDark(RECT{150, top + 147, 150, top + 153}), 0) << "bottom side";
    EXPECT_LT(CountDark(RECT{30, top + 70, 300, top + 70}), 3) << "the lines are thin";
  }
}

// No movie player can run here: the Flash control's window shows the
// object's placeholder (a white box, its outline and its labels) where the
// movie would play. (The window covers the object's box: the outline's
// right and bottom sides lie just outside it.)
TEST_F(VectorPicturesPLAY, FlashObjectShowsItsPlaceholder) {
  std::ofstream(folder / "flash" / "intro.swf", std::ios::binary) << "FWS";
  auto* movie = new ObjectFLASH("intro.swf");
  movie->_Left = 8 * 100;
  movie->_Top = 8 * 120;
  movie->_Right = 8 * 400;
  movie->_Bottom = 8 * 320;
  Add(movie, static_cast<WORD>(CLS_OBJECTFLASH), "movie");
  ASSERT_TRUE(Play());
  EXPECT_EQ(Pixel(300, 300), 0xFFFFFFu) << "the placeholder's face";
  EXPECT_EQ(Pixel(50, 50), kPage);
  EXPECT_GT(CountDark(RECT{97, 220, 103, 220}), 0) << "its left side";
  EXPECT_GT(CountDark(RECT{250, 117, 250, 123}), 0) << "its top side";
  EXPECT_GT(CountDark(RECT{105, 125, 395, 190}), 20) << "its labels";
}

// An EPS file without a preview is drawn by the PostScript interpreter: at
// natural size its 2 by 1 inch box shows red on the left, blue on the right.
TEST_F(VectorPicturesPLAY, EpsWithoutPreviewShowsItsDrawing) {
  WritePicture("halves.eps",
               "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 36 18 180 90\n%%EndComments\n"
               "1 0 0 setrgbcolor 36 18 72 72 rectfill\n0 0 1 setrgbcolor 108 18 72 72 rectfill\nshowpage\n%%EOF\n");
  Picture("halves.eps", RECT{20, 20, 420, 220});
  ASSERT_TRUE(Play());
  EXPECT_EQ(Pixel(60, 60), 0xFF0000u) << "the left half";
  EXPECT_EQ(Pixel(170, 100), 0x0000FFu) << "the right half";
  EXPECT_NE(Pixel(205, 60), kPage) << "the box reaches 2 inches";
  EXPECT_EQ(Pixel(230, 60), kPage) << "and no further";
  EXPECT_EQ(Pixel(60, 130), kPage) << "1 inch down";
}

// A picture that tries to delete, write and run things outside itself: the
// interpreter refuses each (the program catches the refusals and goes on),
// and what it draws shows.
TEST_F(VectorPicturesPLAY, HostileEpsTouchesNothingOutsideItself) {
  const fs::path victim = folder / "victim.txt", written = folder / "written.txt", ran = folder / "ran.txt";
  std::ofstream(victim) << "keep me";
  WritePicture("hostile.eps",
               "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
               "{ (" + victim.string() + ") deletefile } stopped pop\n"
               "{ (" + victim.string() + ") (" + written.string() + ") renamefile } stopped pop\n"
               "{ (" + written.string() + ") (w) file dup (owned) writestring closefile } stopped pop\n"
               "{ (%pipe%touch " + ran.string() + ") (w) file closefile } stopped pop\n"
               "{ (/etc/passwd) (r) file 100 string readstring pop pop 1 0 0 setrgbcolor 0 0 72 72 rectfill } stopped pop\n"
               "0 1 0 setrgbcolor 18 18 36 36 rectfill\nshowpage\n");
  Picture("hostile.eps", RECT{20, 20, 220, 220});
  ASSERT_TRUE(Play());
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_FALSE(fs::exists(written));
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(Pixel(68, 68), 0x00FF00u) << "the drawing shows";
  EXPECT_NE(Pixel(24, 24), 0xFF0000u) << "no file outside was read";
}

// A PostScript program that fails shows the placeholder, not a part of its
// drawing or a black box.
TEST_F(VectorPicturesPLAY, EpsTheInterpreterCannotDrawShowsThePlaceholder) {
  WritePicture("broken.eps",
               "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
               "1 0 0 setrgbcolor 0 0 72 72 rectfill\nno_such_operator\nshowpage\n");
  Picture("broken.eps", RECT{20, 20, 220, 220});
  ASSERT_TRUE(Play());
  EXPECT_EQ(CountColour(RECT{20, 20, 117, 117}, 0xFF0000u), 0);
  EXPECT_EQ(CountDark(RECT{60, 60, 117, 117}), 0) << "no black box";
  EXPECT_GT(Count(RECT{20, 20, 50, 51}, [](std::uint32_t p) { return p != kPage; }), 50) << "the placeholder";
}

// A program that never ends is stopped (at the end of the page's time for
// PostScript) and the picture shows the placeholder; the interpreter leaves no folder of its
// own behind. The player's temporary folder is one of the test's own, so
// that other programs converting pictures at the same time do not count.
TEST_F(VectorPicturesPLAY, EpsThatNeverEndsIsStopped) {
  WritePicture("forever.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n{ 1 pop } loop\nshowpage\n");
  Picture("forever.eps", RECT{20, 20, 220, 220});
  const fs::path temporary = folder / "tmp";
  fs::create_directories(temporary);
  const char* before = getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  const bool played = Play();
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_TRUE(played);
  EXPECT_GT(Count(RECT{20, 20, 50, 51}, [](std::uint32_t p) { return p != kPage; }), 50) << "the placeholder";
  for (const auto& entry : fs::directory_iterator(temporary))
    EXPECT_EQ(entry.path().filename().string().rfind("qz-postscript-", 0), std::string::npos) << entry.path();
}

// The interpreter's runs, counted by the folders of their own each makes
// under the temporary folder.
class RunCOUNTER {
 public:
  explicit RunCOUNTER(const fs::path& temporary) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, temporary.c_str(), IN_CREATE);
  }
  ~RunCOUNTER() {
    if (fd_ >= 0) close(fd_);
  }
  RunCOUNTER(const RunCOUNTER&) = delete;
  RunCOUNTER& operator=(const RunCOUNTER&) = delete;
  // The runs begun since the last call; -1 when nothing can be watched.
  int Runs() {
    if (fd_ < 0) return -1;
    int runs = 0;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & IN_ISDIR) && e->len > 0 && std::string(e->name).rfind("qz-postscript-", 0) == 0) ++runs;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return runs;
  }

 private:
  int fd_;
};

// Three pictures whose programs never end and a green bar: the interpreter
// gets one small budget for the page, not ten seconds a picture, and the
// pictures not done in it show the placeholder while the bar shows. The
// processor time of the player and its interpreter runs is set against the
// same page without the pictures.
TEST_F(VectorPicturesPLAY, EndlessEpsFilesShareOneSmallBudget) {
  auto* bar = new ShapeRECT(20, 400, 620, 460);
  bar->PenLineType = 0;
  bar->Fill->Type = FILL_SOLID;
  bar->BrushColor1 = 0x00FF00;
  Add(bar, static_cast<WORD>(CLS_SHAPERECT), "bar");
  const qztest::ProgramRUN plain = PlayWatched();
  ASSERT_EQ(plain.exit, 0);
  const RECT boxes[] = {{20, 20, 220, 220}, {230, 20, 430, 220}, {440, 20, 640, 220}};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "endless" + std::to_string(i) + ".eps";
    // Each differs, so that none is the picture another already stands for.
    WritePicture(name, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n" + std::to_string(i) +
                           " pop { 1 pop } loop\nshowpage\n");
    Picture(name.c_str(), boxes[i]);
  }
  const fs::path temporary = folder / "tmp";
  fs::create_directories(temporary);
  RunCOUNTER counter(temporary);
  const qztest::ProgramRUN run = PlayWatched({"TMPDIR=" + temporary.string()});
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(counter.Runs(), 1) << "the first picture takes the page's time";
  EXPECT_LT(run.cpuSeconds - plain.cpuSeconds, 5.0)
      << "the page took " << run.cpuSeconds << " s of processor time, without the pictures " << plain.cpuSeconds;
  EXPECT_EQ(CountColour(RECT{30, 410, 610, 450}, 0x00FF00u), 581 * 41) << "the bar";
  for (const RECT& box : boxes) EXPECT_TRUE(ShowsPlaceholder(box)) << box.left;
}

// A picture is run once for each size it shows at: two objects showing it
// at its natural size (each drawn on white and on black for its mask) and a
// third stretching it over a box of another size make two runs, and no
// trial run.
TEST_F(VectorPicturesPLAY, EachEpsIsRunOncePerSize) {
  WritePicture("red.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                          "1 0 0 setrgbcolor 0 0 72 72 rectfill\nshowpage\n");
  Picture("red.eps", RECT{20, 20, 220, 220});
  Picture("red.eps", RECT{240, 20, 440, 220});
  Picture("red.eps", RECT{460, 20, 620, 120}, true);
  const fs::path temporary = folder / "tmp";
  fs::create_directories(temporary);
  RunCOUNTER counter(temporary);
  const qztest::ProgramRUN run = PlayWatched({"TMPDIR=" + temporary.string()});
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Pixel(60, 60), 0xFF0000u);
  EXPECT_EQ(Pixel(280, 60), 0xFF0000u) << "the second object";
  EXPECT_EQ(Pixel(600, 110), 0xFF0000u) << "the stretched one";
  EXPECT_EQ(counter.Runs(), 2);
}

// EPS pictures shown at a few dots per inch or less, which the interpreter
// cannot draw at: an A0 poster (2384 x 3370 points), its left half black,
// stretched over boxes 30 to 120 pixels wide (0.9 to 3.6 dots per inch),
// and a picture a metre and a half wide in a box of 20. Each shows its
// black half and its white half, not the placeholder.
TEST_F(VectorPicturesPLAY, EpsShownAtFewDotsPerInchShowsItsDrawing) {
  const struct {
    const char* file;
    int w, h;  // points
    RECT box;
  } cases[] = {
      {"a0-120.eps", 2384, 3370, {20, 20, 140, 190}},
      {"a0-90.eps", 2384, 3370, {160, 20, 250, 147}},
      {"a0-60.eps", 2384, 3370, {270, 20, 330, 105}},
      {"a0-30.eps", 2384, 3370, {350, 20, 380, 62}},
      {"wide.eps", 4252, 1000, {400, 20, 420, 25}},
  };
  for (const auto& c : cases) {
    const std::string w = std::to_string(c.w), h = std::to_string(c.h);
    WritePicture(c.file, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + w + " " + h + "\n0 0 " +
                             std::to_string(c.w / 2) + " " + h + " rectfill\nshowpage\n");
    Picture(c.file, c.box, true);
  }
  ASSERT_TRUE(Play());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const LONG midY = (c.box.top + c.box.bottom) / 2, width = c.box.right - c.box.left;
    const LONG left = c.box.left + width / 4, right = c.box.right - width / 4;
    EXPECT_TRUE(Dark(Pixel(left, midY))) << "the black half: " << std::hex << Pixel(left, midY);
    EXPECT_EQ(Pixel(right, midY), 0xFFFFFFu) << "the white half";
  }
}

// A page of a dozen small EPS pictures, as a page of clip art has them:
// each shows its own colour. Starting the interpreter takes the same
// processor time for each (more on a busy machine); that is not the
// pictures' work, and the page's budget is not spent on it.
TEST_F(VectorPicturesPLAY, APageOfManySmallEpsPicturesShowsThemAll) {
  constexpr int kCount = 12;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "clip" + std::to_string(i) + ".eps";
    const double red = (i % 3) / 2.0, green = ((i / 3) % 2), blue = (i % 4) / 3.0;
    char colour[64];
    std::snprintf(colour, sizeof colour, "%.3f %.3f %.3f setrgbcolor", red, green, blue);
    WritePicture(name, std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n") + colour +
                           "\n0 0 72 72 rectfill\nshowpage\n");
    const LONG x = 20 + (i % 6) * 100, y = 20 + (i / 6) * 100;
    Picture(name.c_str(), RECT{x, y, x + 72, y + 72});
  }
  ASSERT_TRUE(Play());
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const LONG x = 20 + (i % 6) * 100 + 36, y = 20 + (i / 6) * 100 + 36;
    const unsigned red = static_cast<unsigned>(std::lround((i % 3) / 2.0 * 255)),
                   green = ((i / 3) % 2) ? 255u : 0u, blue = static_cast<unsigned>(std::lround((i % 4) / 3.0 * 255));
    const std::uint32_t want = (red << 16) | (green << 8) | blue, got = Pixel(x, y);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(static_cast<int>((got >> (8 * c)) & 0xFF), static_cast<int>((want >> (8 * c)) & 0xFF), 2)
          << std::hex << "picture " << i << " shows " << got << ", its colour is " << want;
  }
}

// A run stopped for time may have met a busy machine: it is not run again
// while its page shows, but is tried again when the page is entered again.
// A program that fails of itself is not run again at all. Page A holds the
// endless picture (given the page's whole budget) and a box that leads to
// page B, which holds the failing one; Escape on B leads back to A, and the
// box to B again.
TEST_F(VectorPicturesPLAY, EpsStoppedForTimeIsTriedAgainOnTheNextVisit) {
  WritePicture("broken.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\nnosuchoperator\nshowpage\n");
  WritePicture("forever.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n{ 1 pop } loop\nshowpage\n");
  Picture("forever.eps", RECT{240, 20, 440, 220});
  PageNODE* b = PageLinkedFromBox();
  qztest::AddFilledBox(b, "b", RECT{20, 20, 80, 80}, 0x00FF00);
  page = b;
  Picture("broken.eps", RECT{240, 20, 440, 220});
  auto* back = new KeyboardSCRIPT;
  back->Key = 0x1B;
  back->UseKeyDown = 1;
  auto* home = new LinkSCRIPT;
  home->Type = 2;
  home->PageName = "P";
  back->LinkScript.reset(home);
  b->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  b->GetPageScript()->KeyActions->Add(back);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  std::ofstream(folder / "events.txt") << "t=900 click 530 50\nt=1300 key VK_ESCAPE\nt=1700 click 530 50\n";
  const fs::path temporary = folder / "tmp";
  fs::create_directories(temporary);
  RunCOUNTER counter(temporary);
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const qztest::ProgramRUN run = qztest::RunProgramWatched(
      folder, {player.string(), "--headless", "--until", "2000", "--out", (folder / "frames").string(), "--events",
               (folder / "events.txt").string(), (folder / "t.qzr").string()},
      300, {"TMPDIR=" + temporary.string()});
  ASSERT_EQ(run.exit, 0) << run.err;
  ASSERT_TRUE(ReadLastFrame());
  EXPECT_EQ(Pixel(50, 50), 0x00FF00u) << "page B shows at the end";
  EXPECT_EQ(counter.Runs(), 3) << "the endless program on each of its page's two visits, the failing one once";
}

// A picture stopped because its page's time was spent (by an endless one
// before it) shows the placeholder there, but that is not its picture: on
// the next page, which has time for it, the same file at the same size
// shows red. Page A holds the endless picture and red.eps and a box that
// leads to page B, which holds red.eps alone.
TEST_F(VectorPicturesPLAY, EpsStoppedForThePagesTimeShowsOnTheNextPage) {
  WritePicture("forever.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n{ 1 pop } loop\nshowpage\n");
  WritePicture("red.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                          "1 0 0 setrgbcolor 0 0 72 72 rectfill\nshowpage\n");
  Picture("forever.eps", RECT{20, 20, 220, 220});
  Picture("red.eps", RECT{240, 20, 440, 220});
  PageNODE* b = PageLinkedFromBox();
  qztest::AddFilledBox(b, "b", RECT{500, 300, 560, 360}, 0x00FF00);
  page = b;
  Picture("red.eps", RECT{240, 20, 440, 220});
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  std::ofstream(folder / "events.txt") << "t=900 click 530 50\n";
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const qztest::ProgramRUN run = qztest::RunProgramWatched(
      folder, {player.string(), "--headless", "--until", "1600", "--out", (folder / "frames").string(), "--events",
               (folder / "events.txt").string(), (folder / "t.qzr").string()},
      300, {});
  ASSERT_EQ(run.exit, 0) << run.err;
  ASSERT_TRUE(ReadLastFrame());
  ASSERT_EQ(Pixel(530, 330), 0x00FF00u) << "page B shows at the end";
  // red.eps at its natural size (an inch) from its box's top left, not the
  // 31 x 32 placeholder.
  EXPECT_EQ(Pixel(245, 25), 0xFF0000u) << std::hex << Pixel(245, 25);
  EXPECT_EQ(Pixel(320, 100), 0xFF0000u) << std::hex << Pixel(320, 100);
}

// A program that allocates a gigabyte runs out of the interpreter's bounded
// memory and shows the placeholder; neither the player nor its interpreter
// ever holds that much.
TEST_F(VectorPicturesPLAY, EpsMemoryIsBounded) {
  const qztest::ProgramRUN plain = PlayWatched();
  ASSERT_EQ(plain.exit, 0);
  WritePicture("greedy.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                             "[ 1 1 16000 { pop 64000 string } for ] pop\n"
                             "1 0 0 setrgbcolor 0 0 72 72 rectfill\nshowpage\n");
  Picture("greedy.eps", RECT{20, 20, 220, 220});
  const qztest::ProgramRUN run = PlayWatched();
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_LT(run.maxRssKb, plain.maxRssKb + 400 * 1024)
      << "peak " << run.maxRssKb << " kB, without the picture " << plain.maxRssKb << " kB";
  EXPECT_TRUE(ShowsPlaceholder(RECT{20, 20, 220, 220}));
}

// An enhanced metafile made by another producer (pstoedit), which sets its
// own window and viewport: the picture's frame fills the object's box.
TEST_F(VectorPicturesPLAY, OtherProducersMetafileIsFittedToItsBox) {
  if (!fs::exists("/usr/bin/pstoedit")) GTEST_SKIP() << "pstoedit is not installed";
  std::ofstream(folder / "shapes.ps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
                                         "1 0 0 setrgbcolor 10 10 moveto 90 10 lineto 90 90 lineto 10 90 lineto "
                                         "closepath fill\n0 0 1 setrgbcolor 150 50 40 0 360 arc closepath fill\n"
                                         "showpage\n";
  ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf", (folder / "shapes.ps").string(),
                                          (folder / "pics" / "shapes.emf").string()}),
            0);
  Picture("shapes.emf", RECT{20, 20, 320, 170}, true);
  ASSERT_TRUE(Play());
  // The frame, 10..190 by 10..90 points, over the 300 by 150 pixel box.
  const auto at = [&](double x, double y) {
    return Pixel(20 + static_cast<int>((x - 10) * 300 / 180), 20 + static_cast<int>((90 - y) * 150 / 80));
  };
  EXPECT_EQ(at(20, 20), 0xFF0000u) << "the square's lower left";
  EXPECT_EQ(at(80, 80), 0xFF0000u) << "its upper right";
  EXPECT_EQ(at(150, 80), 0x0000FFu) << "the disc's top";
  EXPECT_EQ(at(180, 50), 0x0000FFu) << "its right";
  EXPECT_EQ(at(150, 50), 0x0000FFu) << "its centre";
  EXPECT_EQ(at(120, 85), kPage) << "the page between them";
  EXPECT_EQ(Pixel(330, 95), kPage) << "nothing beyond the box";
}

// Rows of the rectangle holding a run of at least n dark pixels.
int RowsWithDarkRun(const std::function<std::uint32_t(int, int)>& pixel, const RECT& r, int n) {
  int rows = 0;
  for (int y = r.top; y <= r.bottom; ++y) {
    int run = 0, best = 0;
    for (int x = r.left; x <= r.right; ++x) {
      const std::uint32_t p = pixel(x, y);
      run = (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ? run + 1 : 0;
      best = std::max(best, run);
    }
    rows += best >= n ? 1 : 0;
  }
  return rows;
}

// Drawing text (DXF) and plotter labels (HP-GL/2) are set in an installed
// face through the host's text services: the capitals' stems are solid and
// several pixels wide all the way up, where the stick font's strokes are
// hairlines (only its cross bars run wide, for a row or two).
TEST_F(VectorPicturesPLAY, FilterTextIsSetInAnInstalledFace) {
  WritePicture("text.dxf", DxfInMillimetres("0\nTEXT\n8\n0\n10\n5\n20\n5\n40\n20\n1\nHIH\n"));
  WritePicture("label.plt", "IN;SP1;SI1,1.5;PU100,100;LBHIH\x03;");
  Picture("text.dxf", RECT{20, 20, 420, 220});
  Picture("label.plt", RECT{20, 250, 420, 470});
  ASSERT_TRUE(Play());
  const auto pixel = [this](int x, int y) { return Pixel(x, y); };
  // A cap height of 20 mm is 75 pixels, of 1.5 cm 57: most of those rows
  // cross a stem.
  EXPECT_GT(RowsWithDarkRun(pixel, RECT{20, 20, 420, 220}, 5), 40) << "drawing text";
  EXPECT_GT(RowsWithDarkRun(pixel, RECT{20, 250, 420, 470}, 4), 30) << "plotter label";
  EXPECT_GT(CountDark(RECT{20, 20, 420, 220}), 1500);
}

// Where the ink of a dark letter lies inside the smallest box holding it:
// the row with the longest dark run and the column with the most dark
// pixels, each as a fraction of the box (0 top or left, 1 bottom or right).
struct LetterINK {
  RECT box{0, 0, -1, -1};
  double widestRow = -1, fullestColumn = -1;
};
LetterINK LetterInkOf(const std::function<std::uint32_t(int, int)>& pixel, const RECT& r) {
  const auto dark = [&](int x, int y) {
    const std::uint32_t p = pixel(x, y);
    return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
  };
  LetterINK ink;
  bool any = false;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x)
      if (dark(x, y)) {
        if (!any) ink.box = RECT{x, y, x, y};
        any = true;
        ink.box.left = std::min<LONG>(ink.box.left, x);
        ink.box.right = std::max<LONG>(ink.box.right, x);
        ink.box.top = std::min<LONG>(ink.box.top, y);
        ink.box.bottom = std::max<LONG>(ink.box.bottom, y);
      }
  if (!any || ink.box.bottom == ink.box.top || ink.box.right == ink.box.left) return ink;
  int bestRun = 0, bestRow = 0, bestCount = 0, bestColumn = 0;
  for (int y = ink.box.top; y <= ink.box.bottom; ++y) {
    int run = 0;
    for (int x = ink.box.left; x <= ink.box.right; ++x) {
      run = dark(x, y) ? run + 1 : 0;
      if (run > bestRun) bestRun = run, bestRow = y;
    }
  }
  for (int x = ink.box.left; x <= ink.box.right; ++x) {
    int count = 0;
    for (int y = ink.box.top; y <= ink.box.bottom; ++y) count += dark(x, y) ? 1 : 0;
    if (count > bestCount) bestCount = count, bestColumn = x;
  }
  ink.widestRow = static_cast<double>(bestRow - ink.box.top) / (ink.box.bottom - ink.box.top);
  ink.fullestColumn = static_cast<double>(bestColumn - ink.box.left) / (ink.box.right - ink.box.left);
  return ink;
}

// Letters that do not look the same turned over, in drawing text and
// plotter labels of every file kind: an L has its bar at the bottom and its
// stem on the left, an F its top bar at the top and its stem on the left, a
// 7 its bar at the top. (HIH reads the same either way up.)
TEST_F(VectorPicturesPLAY, FilterTextReadsTheRightWayUp) {
  struct CASE {
    const char* file;
    std::string bytes;
    bool barAtTop;    // the widest row: top (F, 7) or bottom (L)
    bool stemOnLeft;  // the fullest column lies on the left (L, F)
  };
  const auto dxf = [](const char* text, int angleDegrees) {
    return DxfInMillimetres("0\nTEXT\n8\n0\n10\n5\n20\n5\n40\n20\n50\n" + std::to_string(angleDegrees) +
                            "\n1\n" + text + "\n");
  };
  const CASE cases[] = {
      {"l.dxf", dxf("L", 0), false, true},
      {"f.dxf", dxf("F", 0), true, true},
      {"l.plt", "IN;SP1;SI1,1.5;PU100,100;LBL\x03;", false, true},
      {"seven.plt", "IN;SP1;SI1,1.5;PU100,100;LB7\x03;", true, false},
      {"l.hgl", "IN;SP1;SI1,1.5;PU100,100;LBL\x03;", false, true},
      {"f.hgl", "IN;SP1;SI1,1.5;PU100,100;LBF\x03;", true, true},
  };
  const auto box = [](std::size_t i) {
    const LONG left = 10 + 210 * static_cast<LONG>(i % 3), top = 10 + 235 * static_cast<LONG>(i / 3);
    return RECT{left, top, left + 190, top + 215};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    WritePicture(cases[i].file, cases[i].bytes);
    Picture(cases[i].file, box(i));
  }
  ASSERT_TRUE(Play());
  const auto pixel = [this](int x, int y) { return Pixel(x, y); };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CASE& c = cases[i];
    const LetterINK ink = LetterInkOf(pixel, box(i));
    SCOPED_TRACE(c.file);
    ASSERT_GT(ink.box.bottom - ink.box.top, 30) << "a letter of some size shows";
    if (c.barAtTop) {
      EXPECT_LT(ink.widestRow, 0.25) << "the bar at the top";
    } else {
      EXPECT_GT(ink.widestRow, 0.75) << "the bar at the bottom";
    }
    if (c.stemOnLeft) {
      EXPECT_LT(ink.fullestColumn, 0.3) << "the stem on the left";
    }
  }
}

// Drawings of 100 by 50 and 200 by 100 inches and plots of 100000 and
// 400000 plotter units (2.5 and 10 m) across, each a frame with a
// diagonal, at natural size: each shows its top left corner (the frame's
// left and top sides from the box's corner, the diagonal leaving the
// bottom left corner unseen), and making them costs no more memory than
// making drawings of an inch.
TEST_F(VectorPicturesPLAY, LargeDrawingsAtNaturalSizeShowWhatTheScreenHolds) {
  const auto dxf = [](int w, int h) {
    const std::string W = std::to_string(w), H = std::to_string(h);
    return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
           "0\nLWPOLYLINE\n8\n0\n70\n1\n10\n0\n20\n0\n10\n" + W + "\n20\n0\n10\n" + W + "\n20\n" + H +
           "\n10\n0\n20\n" + H + "\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n" + W + "\n21\n" + H +
           "\n0\nENDSEC\n0\nEOF\n";
  };
  const auto plot = [](int w, int h) {
    const std::string W = std::to_string(w), H = std::to_string(h);
    return "IN;SP1;PU0,0;PD" + W + ",0," + W + "," + H + ",0," + H + ",0,0;PD" + W + "," + H + ";PU;";
  };
  const char* const files[] = {"a.dxf", "b.dxf", "a.plt", "b.plt"};
  const auto box = [](std::size_t i) {
    const LONG left = 10 + 320 * static_cast<LONG>(i % 2), top = 10 + 235 * static_cast<LONG>(i / 2);
    return RECT{left, top, left + 300, top + 220};
  };
  for (std::size_t i = 0; i < std::size(files); ++i) Picture(files[i], box(i));

  // The drawings inches and plotter units wide (half as high); the second
  // DXF drawing twice as large, the second plot four times.
  const auto write = [&](int inches, int units) {
    WritePicture("a.dxf", dxf(inches, inches / 2));
    WritePicture("b.dxf", dxf(2 * inches, inches));
    WritePicture("a.plt", plot(units, units / 2));
    WritePicture("b.plt", plot(4 * units, 2 * units));
  };
  // The same title with drawings of about an inch first.
  write(2, 1016);
  const qztest::ProgramRUN small = PlayWatched(120);
  ASSERT_EQ(small.exit, 0);
  write(100, 100000);
  const qztest::ProgramRUN large = PlayWatched(120);
  ASSERT_EQ(large.exit, 0);
  RecordProperty("maxRssKbSmall", static_cast<int>(small.maxRssKb));
  RecordProperty("maxRssKbLarge", static_cast<int>(large.maxRssKb));
  EXPECT_LT(large.maxRssKb - small.maxRssKb, 48 * 1024)
      << small.maxRssKb << " KB with drawings of an inch, " << large.maxRssKb << " KB with the large ones";
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i]);
    const RECT b = box(i);
    EXPECT_GT(CountDark(RECT{b.left - 2, b.top + 100, b.left + 2, b.top + 100}), 0) << "the left side";
    EXPECT_GT(CountDark(RECT{b.left + 150, b.top - 2, b.left + 150, b.top + 2}), 0) << "the top side";
    EXPECT_EQ(CountDark(RECT{b.left + 10, b.top + 10, b.right - 5, b.bottom - 5}), 0)
        << "nothing else: the diagonal leaves from a corner far away";
  }
}

// An EPS drawing 20,000 points square (277 inches: 26,667 pixels on the
// 96 dots-per-inch screen) at natural size shows its top left part drawn at
// the screen's resolution: hairlines down at 75 and 330 points and across
// 60 and 270 points from the top left corner are one pixel wide, at pixels
// 100 and 440 across and 80 and 360 down, over the box's whole span.
TEST_F(VectorPicturesPLAY, HugeEpsAtNaturalSizeShowsItsPartSharp) {
  WritePicture("poster.eps",
               "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20000 20000\n%%EndComments\n"
               "0 setlinewidth 0 setgray\n"
               "75.375 0 moveto 75.375 20000 lineto stroke 330.375 0 moveto 330.375 20000 lineto stroke\n"
               "0 19939.625 moveto 20000 19939.625 lineto stroke 0 19729.625 moveto 20000 19729.625 lineto stroke\n"
               "showpage\n%%EOF\n");
  const RECT box{20, 20, 620, 460};
  Picture("poster.eps", box);
  ASSERT_TRUE(Play());
  const struct {
    const char* name;
    bool down;  // a line down the picture (else across)
    int at;     // its pixel from the box's corner
  } lines[] = {{"down at 75 pt", true, 100}, {"down at 330 pt", true, 440}, {"across at 60 pt", false, 80},
               {"across at 270 pt", false, 360}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.name);
    // Along the line, away from the crossings: the line's own pixel is
    // grey or darker (the interpreter smooths its edges) and the pixels 2
    // beside it on either side are white.
    int checked = 0, wrong = 0;
    for (int t = 10; t < (l.down ? box.bottom - box.top : box.right - box.left) - 10; t += 13) {
      if (std::abs(t - 80) < 4 || std::abs(t - 360) < 4 || std::abs(t - 100) < 4 || std::abs(t - 440) < 4) continue;
      const auto at = [&](int off) {
        return l.down ? Pixel(box.left + l.at + off, box.top + t) : Pixel(box.left + t, box.top + l.at + off);
      };
      ++checked;
      const bool grey = (at(0) >> 16 & 0xFF) <= 0xC0 && (at(0) >> 8 & 0xFF) <= 0xC0 && (at(0) & 0xFF) <= 0xC0;
      if (!grey || at(-2) != 0xFFFFFFu || at(2) != 0xFFFFFFu) {
        if (++wrong <= 3)
          ADD_FAILURE() << "at " << t << ": " << std::hex << at(-2) << " " << at(-1) << " " << at(0) << " " << at(1)
                        << " " << at(2);
      }
    }
    EXPECT_GT(checked, 25);
    EXPECT_EQ(wrong, 0);
  }
  // Nothing else is drawn.
  EXPECT_EQ(CountDark(RECT{box.left + 110, box.top + 90, box.left + 430, box.top + 350}), 0);
}

// A picture stretched over a box wider than any bitmap the cache makes
// shows the placeholder in its corner, rather than nothing.
TEST_F(VectorPicturesPLAY, PictureTooLargeForABitmapShowsThePlaceholder) {
  WritePicture("frame.plt", "IN;SP1;PU0,0;PD1016,0,1016,1016,0,1016,0,0;PU;");
  Picture("frame.plt", RECT{20, 20, 40020, 80}, true);
  ASSERT_TRUE(Play());
  EXPECT_GT(Count(RECT{20, 20, 50, 51}, [](std::uint32_t p) { return p != kPage; }), 50) << "the placeholder";
}

// Small DXF files that ask for a great deal of work: blocks nested twelve
// and twenty-four deep, each inserting the one below four times; one block
// repeated in an array of 4096 by 4096; nested blocks of finely hatched
// squares. Each shows (its drawing, as far as it goes, or the placeholder)
// for about the processor time of a page of small drawings.
TEST_F(VectorPicturesPLAY, NestedAndRepeatedBlocksCostLittle) {
  const std::string line = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
  const std::string hatch =
      "0\nHATCH\n8\n0\n70\n0\n91\n1\n92\n2\n72\n0\n73\n1\n93\n4\n10\n0\n20\n0\n10\n1\n20\n0\n"
      "10\n1\n20\n1\n10\n0\n20\n1\n78\n1\n53\n45\n43\n0\n44\n0\n45\n0\n46\n0.00001\n79\n0\n";
  const std::string grid =
      "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nC\n"
      "10\n0\n20\n0\n0\nCIRCLE\n10\n0\n20\n0\n40\n1\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nINSERT\n2\nC\n10\n0\n20\n0\n70\n4096\n71\n4096\n44\n3\n45\n3\n0\nENDSEC\n0\nEOF\n";
  struct CASE {
    const char* file;
    std::string bytes;
  };
  const CASE cases[] = {
      {"nested12.dxf", qztest::NestedDxfBlocks(12, line)},
      {"nested24.dxf", qztest::NestedDxfBlocks(24, line)},
      {"grid.dxf", grid},
      {"hatched.dxf", qztest::NestedDxfBlocks(6, hatch)},
  };
  const auto box = [](std::size_t i) {
    const LONG left = 10 + 320 * static_cast<LONG>(i % 2), top = 10 + 235 * static_cast<LONG>(i / 2);
    return RECT{left, top, left + 300, top + 220};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_LT(cases[i].bytes.size(), 4096u) << cases[i].file;
    Picture(cases[i].file, box(i), true);
  }
  // The page with small drawings first.
  for (const CASE& c : cases) WritePicture(c.file, DxfInMillimetres(line));
  // The bounds tell work that is held to a budget (a second or two of
  // processor time, more on a machine shared with others) from work that
  // grows with the blocks (four to the twenty-fourth lines: days).
  const qztest::ProgramRUN plain = PlayWatched(900);
  ASSERT_EQ(plain.exit, 0);
  for (const CASE& c : cases) WritePicture(c.file, c.bytes);
  const qztest::ProgramRUN heavy = PlayWatched(900);
  ASSERT_EQ(heavy.exit, 0) << "the run ended within fifteen minutes";
  RecordProperty("cpuMsPlain", static_cast<int>(plain.cpuSeconds * 1000));
  RecordProperty("cpuMsHeavy", static_cast<int>(heavy.cpuSeconds * 1000));
  EXPECT_LT(heavy.cpuSeconds - plain.cpuSeconds, 30.0)
      << plain.cpuSeconds << " s of processor time with small drawings, " << heavy.cpuSeconds << " s with these";
  EXPECT_LT(heavy.maxRssKb - plain.maxRssKb, 64 * 1024);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RECT b = box(i);
    EXPECT_GT(Count(RECT{b.left + 2, b.top + 2, b.right - 2, b.bottom - 2}, [](std::uint32_t p) { return p != kPage; }),
              50)
        << cases[i].file << " shows something";
  }
}

}  // namespace

