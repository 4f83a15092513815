// Pictures on the page as a user meets them: titles written by the test
// writer with picture-filled shapes, natural-size pictures in larger boxes,
// damaged pictures and tiny files that claim huge pictures, played by the
// program headless; the last frame is probed and the player's memory measured.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "media/import/RasterImport.h"
#include "player/PageEntry.h"
#include "media/import/ImportFilter.h"
#include "media/import/VectorImport.h"
#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace pictureplay {

// Colours with equal red and blue read the same whatever the channel order.
constexpr std::uint32_t kMagenta = 0xFF00FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;
// Two colours of the placeholder picture: its sky and its hill.
constexpr std::uint32_t kSky = 0xA0D0F0, kHill = 0x208040;

// The boxes a camera-sized picture is shown in: stretched over one, and at
// its natural size in another, which shows its top left part.
constexpr RECT kStretchedBox{340, 10, 620, 220}, kNaturalBox{10, 10, 330, 470};

std::uint32_t Swapped(std::uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

struct CameraCASE;

class PicturePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = fs::temp_directory_path() / ("qz-pictures-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "pics");
    qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
    doc.m_pTitleScript->ImageDir = "pics";
    page = qztest::AddTopPage(doc, "Pictures");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  std::string Pic(const std::string& name) const { return (folder / "pics" / name).string(); }

  template <class OBJECT>
  OBJECT* Add(int classCode, OBJECT* object) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "object";
    node->m_nClassCode = static_cast<WORD>(classCode);
    node->SetObject(object);
    return object;
  }
  ShapeIMAGE* Picture(const std::string& file, RECT box, int dispAttr = 0) {
    auto* p = Add(CLS_SHAPEIMAGE, new ShapeIMAGE(box.left, box.top, box.right, box.bottom));
    p->FileName = file.c_str();
    p->DispAttr = dispAttr;
    return p;
  }
  // The shape filled with tile.bmp in cells of 20 x 16 from its box's
  // top left, without an outline.
  template <class SHAPE>
  SHAPE* PictureFilled(int classCode, SHAPE* shape) {
    shape->PenLineType = 0;
    shape->Fill->Type = FILL_PICTURE;
    shape->Fill->Name = "tile.bmp";
    shape->Fill->ImageType = kBmpKind;
    shape->Fill->Cell->W = 20;
    shape->Fill->Cell->H = 16;
    return Add(classCode, shape);
  }

  // Writes the title, plays it headless for `until` ms with a frame every
  // `every` ms and keeps the last frame and the player's peak resident
  // memory in kB.
  void Play(int until = 1500, int every = 500) {
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    std::vector<std::string> args = {player.string(), "--headless", "--until", std::to_string(until), "--every",
                                     std::to_string(every), "--out", (folder / "frames").string(),
                                     (folder / "t.qzr").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player failed";
    peakKb = usage.ru_maxrss;
    fs::path last;
    for (const auto& e : fs::directory_iterator(folder / "frames"))
      if (last.empty() || e.path().filename() > last.filename()) last = e.path();
    ASSERT_FALSE(last.empty()) << "no frame written";
    ASSERT_TRUE(ReadPngFile(last.string(), frame));
  }
  std::uint32_t Probe(int x, int y) const {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xDEADBEEF;
    return frame.Row(y)[x] & 0xFFFFFF;
  }
  // The colour at (x, y), whichever order the frame keeps its channels in.
  bool Is(int x, int y, std::uint32_t colour) const {
    const std::uint32_t c = Probe(x, y);
    return c == colour || c == Swapped(colour);
  }

  // Pictures of 60 by 40 made by the converter, each from the common
  // arguments and its own, in a row of boxes 100 pixels apart from (20, 40).
  void ConvertedPictures(const std::vector<std::string>& common,
                         const std::vector<std::pair<std::string, std::vector<std::string>>>& variants) {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      std::vector<std::string> args = common;
      args.insert(args.end(), variants[i].second.begin(), variants[i].second.end());
      args.push_back(Pic(variants[i].first));
      ASSERT_TRUE(qztest::Convert(args)) << variants[i].first;
      const LONG x = 20 + 100 * static_cast<LONG>(i);
      Picture(variants[i].first, RECT{x, 40, x + 60, 80});
    }
  }

  // Holds the page's first object with an inverting flash.
  void HoldFirstWithInvertingFlash() {
    auto* node = static_cast<ObjectNODE*>(page->GetFirstChild());
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    node->GetObjectScript()->HoldScript->Mode = 1;
    node->GetObjectScript()->HoldScript->FlashMode = 1;
  }
  // Reads every frame written, tells those with the flash on (green at
  // (x, y)) from those with it off, hands each to check and expects both
  // kinds several times.
  template <class CHECK>
  void ExpectFlashing(int x, int y, CHECK check) {
    int flashed = 0, plain = 0;
    for (const auto& e : fs::directory_iterator(folder / "frames")) {
      ASSERT_TRUE(ReadPngFile(e.path().string(), frame));
      const bool on = Is(x, y, kGreen);
      (on ? flashed : plain) += 1;
      check(e.path().filename().string(), on);
    }
    EXPECT_GT(flashed, 2);
    EXPECT_GT(plain, 2);
  }

  // Compares the frame in the stretched and the natural box with
  // ImageMagick's decode of the file resized to the one and cut to the
  // other, point by point (points beside an edge of the drawing are passed
  // over; either order of the frame's channels is taken).
  void CompareWithDecode(const std::string& file) {
    const RECT stretched = kStretchedBox, natural = kNaturalBox;
    const std::string sized = Pic("reference-sized.rgb"), cut = Pic("reference-cut.rgb");
    auto size = [](const RECT& r) { return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top); };
    ASSERT_TRUE(qztest::Convert({file, "-depth", "8", "(", "+clone", "-resize", size(stretched) + "!", "-write",
                                 "rgb:" + sized, "+delete", ")", "-crop", size(natural) + "+0+0", "rgb:" + cut}));
    const struct {
      const char* name;
      RECT box;
      std::string reference;
    } views[] = {{"stretched", stretched, sized}, {"natural size", natural, cut}};
    for (const auto& v : views) {
      SCOPED_TRACE(v.name);
      const int w = v.box.right - v.box.left, h = v.box.bottom - v.box.top;
      const std::vector<BYTE> reference = qztest::ReadHostFile(v.reference);
      ASSERT_EQ(reference.size(), static_cast<std::size_t>(w) * h * 3);
      const auto at = [&](int x, int y, int c) { return static_cast<int>(reference[(static_cast<std::size_t>(y) * w + x) * 3 + c]); };
      int compared = 0, differing = 0;
      for (int y = 4; y < h - 4; y += 7)
        for (int x = 4; x < w - 4; x += 7) {
          bool flat = true;
          for (const auto& [dx, dy] : {std::pair{-3, 0}, {3, 0}, {0, -3}, {0, 3}})
            for (int c = 0; c < 3; ++c) flat = flat && std::abs(at(x + dx, y + dy, c) - at(x, y, c)) <= 12;
          if (!flat) continue;
          const std::uint32_t shown = Probe(v.box.left + x, v.box.top + y);
          int worst = 0, worstSwapped = 0;
          for (int c = 0; c < 3; ++c) {
            const int channel = static_cast<int>(shown >> (16 - 8 * c) & 0xFF);
            const int swapped = static_cast<int>(shown >> (8 * c) & 0xFF);
            worst = std::max(worst, std::abs(channel - at(x, y, c)));
            worstSwapped = std::max(worstSwapped, std::abs(swapped - at(x, y, c)));
          }
          ++compared;
          if (std::min(worst, worstSwapped) > 24 && ++differing <= 5)
            ADD_FAILURE() << "at " << x << "," << y << " shown " << std::hex << shown << ", the decode " << std::dec
                          << at(x, y, 0) << " " << at(x, y, 1) << " " << at(x, y, 2);
        }
      EXPECT_GT(compared, 500);
      EXPECT_EQ(differing, 0);
    }
  }

  void ShowCameraSized(const std::vector<CameraCASE>& cases);

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
  GdiSurface frame;
  long peakKb = 0;
};

// An HP-GL square outline.
constexpr char kSquare[] = "IN;SP1;PW0.5;PA0,0;PD1000,0,1000,1000,0,1000,0,0;";

// The tile of a picture fill: magenta on its left ten columns, green on its
// right ten, 16 rows.
void WriteTile(const std::string& path) {
  ASSERT_TRUE(qztest::Convert({"-size", "10x16", "xc:magenta", "-size", "10x16", "xc:lime", "+append", "-type",
                               "TrueColor", path}));
}

TEST_F(PicturePlay, PictureFillsTileEveryWholeFigure) {
  WriteTile(Pic("tile.bmp"));
  const RECT r{20, 20, 300, 200};  // 280 x 180, as large as the issue's figure
  PictureFilled(CLS_SHAPERECT, new ShapeRECT(r.left, r.top, r.right, r.bottom));
  const RECT e{330, 20, 610, 200};
  PictureFilled(CLS_SHAPEELLIPSE, new ShapeELLIPSE(e.left, e.top, e.right, e.bottom));
  const RECT t{120, 260, 400, 440};
  ShapeRECT* turned = PictureFilled(CLS_SHAPERECT, new ShapeRECT(t.left, t.top, t.right, t.bottom));
  turned->RotateAboutCenter(0.3, 0);
  // A vector picture fill: an HP-GL square outline in cells of 40 x 40.
  ASSERT_TRUE(qztest::WriteHostFile(Pic("square.plt"), std::vector<BYTE>(kSquare, kSquare + sizeof kSquare - 1)));
  const RECT v{430, 250, 630, 450};
  ShapeRECT* vector = PictureFilled(CLS_SHAPERECT, new ShapeRECT(v.left, v.top, v.right, v.bottom));
  vector->Fill->Name = "square.plt";
  vector->Fill->ImageType = kHpglFilterKind;
  vector->Fill->Cell->W = 40;
  vector->Fill->Cell->H = 40;
  Play();

  // The rectangle: every cell of the grid holds the tile in its phase.
  int wrong = 0;
  for (int y = r.top + 3; y < r.bottom - 3; y += 8)
    for (int x = r.left + 2; x < r.right - 2; x += 5) {
      const int cx = (x - r.left) % 20;
      if (cx == 9 || cx == 10 || cx == 19 || cx == 0) continue;  // the seams
      if (!Is(x, y, cx < 10 ? kMagenta : kGreen)) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "rectangle cells not showing the tile, e.g. (290, 190) is " << std::hex << Probe(290, 190);
  // The ellipse and the turned rectangle: their insides are tile colours
  // all over, from the centre out to near their edges.
  auto tiled = [&](int x, int y) { return Is(x, y, kMagenta) || Is(x, y, kGreen); };
  const double ecx = (e.left + e.right) / 2.0, ecy = (e.top + e.bottom) / 2.0, ea = 140, eb = 90;
  wrong = 0;
  for (int step = 0; step < 72; ++step) {
    const double angle = step * M_PI / 36;
    for (double f : {0.0, 0.3, 0.6, 0.9}) {
      const int x = static_cast<int>(std::lround(ecx + f * (ea - 4) * std::cos(angle)));
      const int y = static_cast<int>(std::lround(ecy + f * (eb - 4) * std::sin(angle)));
      if (!tiled(x, y)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "ellipse points not tiled, its centre is " << std::hex << Probe(470, 110);
  EXPECT_TRUE(Is(e.left + 63, static_cast<int>(ecy), kMagenta) && Is(e.left + 73, static_cast<int>(ecy), kGreen))
      << "the ellipse's tiles start at its box";
  const double tcx = (t.left + t.right) / 2.0, tcy = (t.top + t.bottom) / 2.0;
  wrong = 0;
  for (int u = -130; u <= 130; u += 10)
    for (int v = -80; v <= 80; v += 10) {
      // A point of the rectangle turned by 0.3 radians counter-clockwise on screen.
      const double c = std::cos(0.3), s = std::sin(0.3);
      const int x = static_cast<int>(std::lround(tcx + u * c + v * s));
      const int y = static_cast<int>(std::lround(tcy - u * s + v * c));
      if (!tiled(x, y)) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "turned rectangle points not tiled, its centre is " << std::hex << Probe(260, 350);
  // Every cell of the vector fill, to the figure's far corner, has its
  // square's sides and a white middle.
  auto darkNear = [&](int x, int y) {
    for (int dx = -2; dx <= 2; ++dx)
      if (!Is(x + dx, y, kWhite)) return true;
    return false;
  };
  wrong = 0;
  for (int row = 0; row < 5; ++row)
    for (int col = 1; col < 5; ++col) {
      const int x = v.left + 40 * col, y = v.top + 40 * row + 20;
      if (!darkNear(x, y) || !Is(x + 20, y, kWhite)) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "vector fill cells missing or not drawn to scale";
}

// An EPS picture fill that shows its preview tiles its figure with it: the
// tile as a TIFF preview and as a metafile preview, each EPS's PostScript
// drawing something else (black) that must not show.
TEST_F(PicturePlay, EpsPictureFillsTileTheirPreview) {
  WriteTile(Pic("tile.tif"));
  const std::vector<BYTE> tiff = qztest::ReadHostFile(Pic("tile.tif"));
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 15 12\n%%EndComments\n"
                         "0 0 15 12 rectfill\nshowpage\n%%EOF\n";
  qztest::WmfWriter wmf;
  wmf.WindowOrg(0, 0).WindowExt(20, 16).Pen(5, 0, 0).Select(0).SolidBrush(0xFF00FF).Select(1).Rect(0, 0, 11, 17);
  wmf.SolidBrush(0x00FF00).Select(2).Rect(10, 0, 21, 17);
  const qztest::MetaBytes wmfBytes = wmf.Placeable(0, 0, 20, 16, 96);
  const struct {
    const char* file;
    std::string eps;
  } cases[] = {
      {"tiff.eps", qztest::BinaryEps(ps, "", std::string(tiff.begin(), tiff.end()))},
      {"wmf.eps", qztest::BinaryEps(ps, std::string(wmfBytes.begin(), wmfBytes.end()), "")},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(qztest::WriteHostFile(Pic(cases[i].file), std::vector<BYTE>(cases[i].eps.begin(), cases[i].eps.end())));
    const LONG left = 20 + 300 * static_cast<LONG>(i);
    ShapeRECT* r = PictureFilled(CLS_SHAPERECT, new ShapeRECT(left, 40, left + 200, 200));
    r->Fill->Name = cases[i].file;
    r->Fill->ImageType = kEpsFilterKind;
  }
  Play();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int left = 20 + 300 * static_cast<int>(i);
    int wrong = 0;
    for (int y = 43; y < 197; y += 8)
      for (int x = left + 2; x < left + 198; x += 5) {
        const int cx = (x - left) % 20;
        if (cx == 9 || cx == 10 || cx == 19 || cx == 0) continue;  // the seams
        if (!Is(x, y, cx < 10 ? kMagenta : kGreen)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << cases[i].file << ": cells not showing the tile, e.g. the middle is " << std::hex
                        << Probe(left + 105, 120);
  }
}

// A picture fill whose file is missing or cannot be read leaves its figure
// unpainted: what lies under the figure shows, not a black figure.
TEST_F(PicturePlay, FillsWithoutTheirPictureLeaveTheFigureUnpainted) {
  auto* under = Add(CLS_SHAPERECT, new ShapeRECT(20, 20, 620, 120));
  under->PenLineType = 0;
  under->Fill->Type = FILL_SOLID;
  under->BrushColor1 = 0x00FF00;  // green, stored red in the low byte
  ASSERT_TRUE(qztest::WriteHostFile(Pic("notabmp.bmp"), std::vector<BYTE>{'B', 'M', 1, 2, 3}));
  struct CASE {
    const char* name;
    int kind;
  };
  const CASE cases[] = {{"missing.bmp", kBmpKind}, {"notabmp.bmp", kBmpKind}, {"missing.plt", kHpglFilterKind}};
  for (int i = 0; i < 3; ++i) {
    const LONG x = 40 + 200 * i;
    // Half over the green bar, half over the white page; an ellipse below.
    ShapeRECT* r = PictureFilled(CLS_SHAPERECT, new ShapeRECT(x, 70, x + 160, 170));
    r->Fill->Name = cases[i].name;
    r->Fill->ImageType = cases[i].kind;
    ShapeELLIPSE* e = PictureFilled(CLS_SHAPEELLIPSE, new ShapeELLIPSE(x, 220, x + 160, 320));
    e->Fill->Name = cases[i].name;
    e->Fill->ImageType = cases[i].kind;
  }
  Play();
  for (int i = 0; i < 3; ++i) {
    const int x = 40 + 200 * i;
    int wrong = 0;
    for (int dx = 10; dx < 160; dx += 15) {
      wrong += Is(x + dx, 95, kGreen) ? 0 : 1;
      wrong += Is(x + dx, 150, kWhite) ? 0 : 1;
      wrong += Is(x + dx, 270, kWhite) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << cases[i].name << ": over the bar " << std::hex << Probe(x + 80, 95) << ", over the page "
                        << Probe(x + 80, 150) << ", the ellipse " << Probe(x + 80, 270);
  }
}

// Fills that paint nothing leave their figures unpainted in a played title,
// the page and what lies under them showing through: a Type out of the
// table (below 0, above 8), a pattern fill whose pattern is not one of the
// 45. A picture fill shows its picture whatever the size of its tiles:
// tiles of 13,000 pixels and more, too wide for the row the picture is
// drawn through, show as those of 12,000 do, and so do tiles of 2^28 pixels
// and more, whose size in the outline's eighths of a pixel is beyond 32 bits.
TEST_F(PicturePlay, FillsThatPaintNothingLeaveTheFigureUnpainted) {
  WriteTile(Pic("tile.bmp"));
  auto* under = Add(CLS_SHAPERECT, new ShapeRECT(0, 20, 800, 120));
  under->PenLineType = 0;
  under->Fill->Type = FILL_SOLID;
  under->BrushColor1 = 0x00FF00;  // green, stored red in the low byte
  struct CASE {
    int type, pattern, tile;
    bool paints;
  };
  const CASE cases[] = {{9, 0, 0, false},           {-1, 0, 0, false},          {1000, 0, 0, false},
                        {FILL_PATTERN, 45, 0, false}, {FILL_PATTERN, -1, 0, false}, {FILL_PICTURE, 0, 12000, true},
                        {FILL_PICTURE, 0, 13000, true}, {FILL_PICTURE, 0, 40000, true},
                        {FILL_PICTURE, 0, (1 << 28) - 1, true}, {FILL_PICTURE, 0, 1 << 28, true},
                        {FILL_PICTURE, 0, 1 << 30, true}, {FILL_PICTURE, 0, INT32_MAX, true}};
  qztest::SetPlainWindow(doc, 800, 480, 0xFFFFFF);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const LONG x = 10 + 65 * static_cast<LONG>(i);
    for (const bool round : {false, true}) {
      // Half over the green bar, half over the white page; an ellipse below.
      ShapeRECT* r = round ? static_cast<ShapeRECT*>(PictureFilled(CLS_SHAPEELLIPSE, new ShapeELLIPSE(x, 220, x + 60, 320)))
                           : PictureFilled(CLS_SHAPERECT, new ShapeRECT(x, 70, x + 60, 170));
      r->Fill->Type = cases[i].type;
      r->Fill->PatternNo = cases[i].pattern;
      r->BrushColor1 = 0x000000;
      r->BrushColor2 = 0x000000;
      r->Fill->Cell->W = r->Fill->Cell->H = cases[i].tile;
    }
  }
  Play();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int x = 10 + 65 * static_cast<int>(i);
    int wrong = 0;
    for (int dx = 6; dx < 60; dx += 8) {
      // A tile that large shows its magenta left half.
      if (cases[i].paints) {
        wrong += Is(x + dx, 95, kMagenta) ? 0 : 1;
        wrong += Is(x + dx, 150, kMagenta) ? 0 : 1;
        wrong += Is(x + dx, 270, kMagenta) ? 0 : 1;
      } else {
        wrong += Is(x + dx, 95, kGreen) ? 0 : 1;
        wrong += Is(x + dx, 150, kWhite) ? 0 : 1;
        wrong += Is(x + dx, 270, kWhite) ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0) << "Type " << cases[i].type << " pattern " << cases[i].pattern << " tile " << cases[i].tile
                        << ": over the bar " << std::hex << Probe(x + 30, 95) << ", over the page " << Probe(x + 30, 150)
                        << ", the ellipse " << Probe(x + 30, 270);
  }
}

TEST_F(PicturePlay, NaturalSizePicturesHaveNoDarkEdge) {
  ASSERT_TRUE(qztest::Convert({"-size", "40x30", "xc:magenta", "-type", "TrueColor", Pic("nat.bmp")}));
  qztest::EmfWriter emf(0, 0, 40, 30);
  emf.SolidBrush(1, kMagenta).Pen(2, 0, 1, kMagenta).Select(1).Select(2).Rect(0, 0, 40, 30);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("nat.emf"), emf.Bytes()));
  qztest::WmfWriter wmf;
  wmf.WindowOrg(0, 0).WindowExt(40, 30).SolidBrush(kMagenta).Select(0).Pen(0, 1, kMagenta).Select(1).Rect(0, 0, 40, 30);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("nat.wmf"), wmf.Placeable(0, 0, 40, 30, 96)));
  const char* files[] = {"nat.bmp", "nat.emf", "nat.wmf"};
  for (int i = 0; i < 3; ++i) Picture(files[i], RECT{30 + 150 * i, 50, 130 + 150 * i, 130});
  Play();
  for (int i = 0; i < 3; ++i) {
    const int x = 30 + 150 * i, y = 50;
    EXPECT_TRUE(Is(x + 20, y + 15, kMagenta)) << files[i];
    EXPECT_TRUE(Is(x + 39, y + 29, kMagenta)) << files[i] << " at its bottom right";
    for (int k : {2, 15, 29}) {
      EXPECT_TRUE(Is(x + 40, y + k, kWhite)) << files[i] << ": right of the picture, row " << k << " is "
                                             << std::hex << Probe(x + 40, y + k);
      EXPECT_TRUE(Is(x + k, y + 30, kWhite)) << files[i] << ": below the picture, column " << k << " is "
                                             << std::hex << Probe(x + k, y + 30);
    }
  }
}


// CMYK TIFF pictures as ImageMagick writes them show their colour, not the
// placeholder: 16-bit inks with an alpha (unpacked, LZW, Deflate, in planes),
// 16-bit inks alone and 8-bit inks with an alpha, each an orange box.
TEST_F(PicturePlay, CmykTiffPicturesShowTheirColour) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> variants = {
      {"ka16.tif", {"-alpha", "set"}},
      {"ka16lzw.tif", {"-alpha", "set", "-compress", "lzw"}},
      {"ka16zip.tif", {"-alpha", "set", "-compress", "zip"}},
      {"ka16planes.tif", {"-alpha", "set", "-interlace", "plane"}},
      {"k16.tif", {}},
      {"ka8.tif", {"-alpha", "set", "-depth", "8"}},
  };
  ConvertedPictures({"-size", "60x40", "xc:#FF8000", "-colorspace", "cmyk", "-depth", "16"}, variants);
  Play();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const int x = 20 + 100 * static_cast<int>(i);
    for (const POINT p : {POINT{x + 5, 45}, POINT{x + 30, 60}, POINT{x + 54, 74}})
      EXPECT_TRUE(Is(p.x, p.y, 0xFF8000)) << variants[i].first << " at " << p.x << "," << p.y << ": " << std::hex
                                          << Probe(p.x, p.y);
  }
}

// 16-bit CMYK TIFF pictures stored in tiles show as those stored in strips:
// orange with a blue band on the right and a green one along the bottom,
// tiles of 16 by 16 over a picture of 60 by 40, so the last column and row
// of tiles are cut short. With and without an alpha, each beside the same
// picture in strips.
TEST_F(PicturePlay, TiledCmykTiffPicturesShowAsStriped) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> variants = {
      {"ka16tiles.tif", {"-alpha", "set", "-define", "tiff:tile-geometry=16x16"}},
      {"k16tiles.tif", {"-define", "tiff:tile-geometry=16x16"}},
      {"ka16lzwtiles.tif", {"-alpha", "set", "-compress", "lzw", "-define", "tiff:tile-geometry=16x16"}},
      {"ka16.tif", {"-alpha", "set"}},
      {"k16.tif", {}},
  };
  ConvertedPictures({"-size", "60x40", "xc:#FF8000", "-fill", "#0000FF", "-draw", "rectangle 50,0 59,39", "-fill",
                     "#00FF00", "-draw", "rectangle 0,34 59,39", "-colorspace", "cmyk", "-depth", "16", "-compress",
                     "none"},
                    variants);
  Play();
  const struct {
    int dx, dy;
    std::uint32_t colour;
  } probes[] = {{5, 5, 0xFF8000},  {30, 20, 0xFF8000}, {47, 30, 0xFF8000}, {52, 5, 0x0000FF},
                {58, 30, 0x0000FF}, {5, 35, 0x00FF00}, {40, 39, 0x00FF00}, {59, 39, 0x00FF00}};
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const int x = 20 + 100 * static_cast<int>(i);
    for (const auto& p : probes)
      EXPECT_TRUE(Is(x + p.dx, 40 + p.dy, p.colour))
          << variants[i].first << " at " << p.dx << "," << p.dy << ": " << std::hex << Probe(x + p.dx, 40 + p.dy);
  }
}

// Every kind of picture, each a solid area over the whole of its picture,
// stretched into boxes of odd and of even sizes, covers exactly its box:
// every pixel of the box painted, none beside it.
TEST_F(PicturePlay, EveryPictureKindStretchedCoversExactlyItsBox) {
  const auto convert = [&](const std::string& name) {
    return [this, name] { EXPECT_TRUE(qztest::Convert({"-size", "40x30", "xc:magenta", "-type", "TrueColor", Pic(name)})); };
  };
  const auto write = [&](const std::string& name, const std::string& bytes) {
    return [this, name, bytes] { EXPECT_TRUE(qztest::WriteHostFile(Pic(name), std::vector<BYTE>(bytes.begin(), bytes.end()))); };
  };
  // A GEM image of one plane, every bit set (black).
  std::string gem;
  for (unsigned v : {1u, 8u, 1u, 2u, 85u, 85u, 40u, 30u}) gem += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  for (int y = 0; y < 30; ++y) gem += std::string{'\x80', '\x05'} + std::string(5, '\xFF');
  qztest::EmfWriter emf(0, 0, 40, 30);
  emf.SolidBrush(1, kMagenta).Pen(2, 0, 1, kMagenta).Select(1).Select(2).Rect(0, 0, 40, 30);
  qztest::WmfWriter wmf;
  wmf.WindowOrg(0, 0).WindowExt(40, 30).SolidBrush(kMagenta).Select(0).Pen(0, 1, kMagenta).Select(1).Rect(0, 0, 40, 30);
  const auto wmfBytes = wmf.Placeable(0, 0, 40, 30, 96);
  const std::string kEps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n%%EndComments\n"
                           "1 0 1 setrgbcolor 0 0 72 72 rectfill\nshowpage\n%%EOF\n";
  const auto emfBytes = emf.Bytes();
  const struct {
    const char* file;
    std::function<void()> make;
  } kinds[] = {
      {"k.bmp", convert("k.bmp")},
      {"k.gif", convert("k.gif")},
      {"k.pcx", convert("k.pcx")},
      {"k.tga", convert("k.tga")},
      {"k.tif", convert("k.tif")},
      {"k.jpg", convert("k.jpg")},
      {"k.img", write("k.img", gem)},
      {"k.wmf", write("k.wmf", std::string(wmfBytes.begin(), wmfBytes.end()))},
      {"k.emf", write("k.emf", std::string(emfBytes.begin(), emfBytes.end()))},
      {"k.dxf", write("k.dxf", "0\nSECTION\n2\nENTITIES\n0\nSOLID\n8\n0\n62\n6\n10\n3\n20\n-2\n11\n43\n21\n-2\n12\n3\n"
                               "22\n28\n13\n43\n23\n28\n0\nENDSEC\n0\nEOF\n")},
      {"k.plt", write("k.plt", "IN;SP1;PA0,0;RA4000,3000;")},
      {"k.eps", write("k.eps", kEps)},
      // A box of 9 points: a point spans many pixels.
      {"s.eps", write("s.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 9 9\n%%EndComments\n"
                               "1 0 1 setrgbcolor 0 0 9 9 rectfill\nshowpage\n%%EOF\n")},
      // With a metafile preview, and with a TIFF preview (the TIFF above).
      {"w.eps", write("w.eps", qztest::BinaryEps(kEps, std::string(wmfBytes.begin(), wmfBytes.end()), ""))},
      {"t.eps", [this, kEps] {
         const std::vector<BYTE> tiff = qztest::ReadHostFile(Pic("k.tif"));
         const std::string eps = qztest::BinaryEps(kEps, "", std::string(tiff.begin(), tiff.end()));
         EXPECT_TRUE(qztest::WriteHostFile(Pic("t.eps"), std::vector<BYTE>(eps.begin(), eps.end())));
       }},
  };
  // Widths and heights both odd, both even, and one of each.
  const POINT sizes[] = {{53, 37}, {60, 40}, {100, 100}, {71, 44}};
  std::vector<std::pair<std::string, RECT>> boxes;
  for (const auto& k : kinds) {
    k.make();
    for (const POINT& size : sizes) boxes.push_back({k.file, RECT{0, 0, size.x, size.y}});
  }
  // Four rows of six boxes a play, every kind in each of the sizes.
  for (std::size_t first = 0; first < boxes.size(); first += 24) {
    page->DeleteChildren();
    for (std::size_t i = first; i < std::min(boxes.size(), first + 24); ++i) {
      RECT& b = boxes[i].second;
      const LONG j = static_cast<LONG>(i - first), left = 8 + 105 * (j % 6), top = 7 + 115 * (j / 6);
      b = RECT{left, top, left + b.right, top + b.bottom};
      Picture(boxes[i].first, b, 1);
    }
    fs::remove_all(folder / "frames");
    Play();
    for (std::size_t i = first; i < std::min(boxes.size(), first + 24); ++i) {
      const RECT b = boxes[i].second;
      const std::string name = boxes[i].first + " in " + std::to_string(b.right - b.left) + "x" +
                               std::to_string(b.bottom - b.top);
      int bare = 0, beyond = 0;
      for (LONG y = b.top - 2; y < b.bottom + 2; ++y)
        for (LONG x = b.left - 2; x < b.right + 2; ++x) {
          const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
          const bool white = Is(x, y, kWhite);
          if (inside && white && ++bare <= 3) ADD_FAILURE() << name << ": " << x - b.left << "," << y - b.top << " unpainted";
          if (!inside && !white && ++beyond <= 3)
            ADD_FAILURE() << name << ": " << x - b.left << "," << y - b.top << " painted beyond the box";
        }
      EXPECT_EQ(bare, 0) << name;
      EXPECT_EQ(beyond, 0) << name;
    }
  }
}


// A float's bits as a record value.
std::int32_t FloatBits(float v) {
  std::int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// EXTCREATEFONTINDIRECTW: the face at height h (logical units) into the entry.
void EmfFont(qztest::EmfWriter& w, int entry, int height, const char* face) {
  qztest::MetaBytes body;
  // The entry; height, width, escapement, orientation, weight; the eight byte fields.
  for (std::int32_t v : {entry, -height, 0, 0, 0, 400, 0, 0}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  for (int i = 0; i < 32; ++i) qztest::Put16(body, i < static_cast<int>(std::strlen(face)) ? face[i] : 0);
  w.Raw(82, body);
}

// CREATEFONTINDIRECT of the face at height h (logical units), no width.
void WmfFont(qztest::WmfWriter& w, int height, const char* face) {
  qztest::MetaBytes font;
  for (int v : {-height, 0, 0, 0, 400}) qztest::Put16(font, static_cast<unsigned>(v) & 0xFFFF);
  for (int k = 0; k < 8; ++k) font.push_back(0);
  char name[32] = {};
  std::strncpy(name, face, sizeof name - 1);
  font.insert(font.end(), name, name + sizeof name);
  w.Raw(0x02FB, font);
}

// The ink of text in a frame: its rows, and its runs of inked columns from
// the left (first column, column after the last).
struct TEXTINK {
  int height = 0;
  std::vector<std::pair<int, int>> runs;
};
template <class INKED>
TEXTINK TextInk(const RECT& area, INKED inked) {
  TEXTINK ink;
  int top = area.bottom, bottom = area.top;
  std::vector<bool> columns(static_cast<std::size_t>(area.right - area.left), false);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (inked(x, y)) {
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
        columns[static_cast<std::size_t>(x - area.left)] = true;
      }
  ink.height = std::max(0, bottom - top);
  for (std::size_t x = 0; x < columns.size(); ++x)
    if (columns[x] && (x == 0 || !columns[x - 1])) ink.runs.push_back({static_cast<int>(x), static_cast<int>(x)});
    else if (!columns[x] && x > 0 && columns[x - 1]) ink.runs.back().second = static_cast<int>(x);
  if (!columns.empty() && columns.back()) ink.runs.back().second = static_cast<int>(columns.size());
  return ink;
}

// EXTTEXTOUTW of the text at (x, y).
void EmfText(qztest::EmfWriter& w, int x, int y, const std::string& text) {
  qztest::MetaBytes body;
  for (std::int32_t v : {0, 0, 0, 0, 1, 0, 0}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  for (std::int32_t v : {x, y, n, 76, 0, 0, 0, 0, 0, 0}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  for (char c : text) qztest::Put16(body, static_cast<unsigned char>(c));
  while (body.size() % 4) body.push_back(0);
  w.Raw(84, body);
}

// Enhanced metafiles whose own world transform (set, and modified in each
// of its ways, kept by a save and given back by the restore), own units
// (each mapping mode of fixed units, y counting up) and own window and
// viewport (set, and scaled by their records) act on their own
// coordinates, before the picture is fitted to its box: each picture of
// bounds 100 x 100 is stretched over a box of 96 x 96, and its red figure
// covers the part of the box that the records' formulas give (the part of
// the picture, in its own units, scaled by 0.96), white elsewhere. Text
// drawn under a quarter turn runs down the box. In the isotropic mode a
// unit is made as large on both axes, by shrinking the viewport extent of
// the axis whose unit would be the larger; a mode of fixed units keeps its
// extents; and a RESTOREDC gives back the window, the viewport and the
// mode its SAVEDC kept.
TEST_F(PicturePlay, EnhancedMetafileTransformsAndUnitsActOnItsOwnCoordinates) {
  constexpr std::uint32_t kRed = 0xFF0000;
  const auto scale = [](float a, float d, float x, float y) { return std::vector<float>{a, 0, 0, d, x, y}; };
  const std::vector<float> identity = scale(1, 1, 0, 0);
  struct CASE {
    const char* name;
    // Records before the red rectangle: SETWORLDTRANSFORM (type 35) or
    // MODIFYWORLDTRANSFORM (36, the mode last), SAVEDC (33), RESTOREDC (34),
    // SETMAPMODE (17), and the window and viewport records.
    std::vector<std::pair<int, std::vector<float>>> records;
    RECT rect;      // the rectangle drawn, in the picture's units
    RECT covered;   // what it covers of the picture (bounds units)
  };
  const CASE cases[] = {
      {"set: half, moved to the middle", {{35, scale(0.5f, 0.5f, 50, 50)}}, {0, 0, 100, 100}, {50, 50, 100, 100}},
      {"modify, left", {{35, scale(1, 1, 50, 0)}, {36, {0.5f, 0, 0, 0.5f, 0, 0, 2}}}, {0, 0, 100, 100}, {50, 0, 100, 50}},
      {"modify, right", {{35, scale(1, 1, 50, 0)}, {36, {0.5f, 0, 0, 0.5f, 0, 0, 3}}}, {0, 0, 100, 100}, {25, 0, 75, 50}},
      {"modify, identity", {{35, scale(0.5f, 0.5f, 0, 0)}, {36, {0, 0, 0, 0, 0, 0, 1}}}, {0, 0, 100, 100}, {0, 0, 100, 100}},
      {"modify, set", {{36, {0.5f, 0, 0, 0.5f, 0, 50, 4}}}, {0, 0, 100, 100}, {0, 50, 50, 100}},
      {"saved and restored", {{35, scale(0.5f, 0.5f, 0, 0)}, {33, {}}, {35, scale(1, 1, 50, 50)}, {34, {-1}}},
       {0, 0, 100, 100}, {0, 0, 50, 50}},
      {"a quarter turn", {{35, {0, 1, -1, 0, 100, 0}}}, {0, 0, 100, 25}, {75, 0, 100, 100}},
      // Half an inch (48 pixels of the 96 a inch reference device) in each unit.
      {"tenths of a millimetre", {{17, {2}}}, {0, 0, 127, -127}, {0, 0, 48, 48}},
      {"hundredths of a millimetre", {{17, {3}}}, {0, 0, 1270, -1270}, {0, 0, 48, 48}},
      {"hundredths of an inch", {{17, {4}}}, {0, 0, 50, -50}, {0, 0, 48, 48}},
      {"thousandths of an inch", {{17, {5}}}, {0, 0, 500, -500}, {0, 0, 48, 48}},
      {"twips, moved", {{17, {6}}, {35, scale(1, 1, 720, -720)}}, {0, 0, 720, -720}, {48, 48, 96, 96}},
      // Isotropic: scales 100/200 and 100/100, y shrunk to 50/100.
      {"isotropic, y shrunk", {{17, {7}}, {9, {200, 100}}, {11, {100, 100}}}, {0, 0, 200, 100}, {0, 0, 100, 50}},
      // Scales 100/100 and 100/-400: x shrunk to 25/100, y counting up from 100.
      {"isotropic, x shrunk, y up", {{17, {7}}, {9, {100, -400}}, {11, {100, 100}}, {12, {0, 100}}},
       {0, 0, 200, 400}, {0, 0, 50, 100}},
      // The window set after the viewport: scales 100/50 and 100/200, x shrunk to 25/50.
      {"isotropic, window last", {{17, {7}}, {11, {100, 100}}, {9, {50, 200}}}, {0, 0, 100, 200}, {0, 0, 50, 100}},
      // A scale of a half saved, then a quarter given back by the restore.
      {"window and viewport restored", {{9, {200, 200}}, {11, {100, 100}}, {33, {}}, {9, {400, 400}}, {34, {-1}}},
       {0, 0, 200, 120}, {0, 0, 100, 60}},
      // Two saves given back at once: the picture's first mapping again.
      {"restored two levels", {{33, {}}, {33, {}}, {9, {200, 200}}, {11, {100, 100}}, {12, {10, 10}}, {34, {-2}}},
       {0, 0, 60, 120}, {0, 0, 60, 100}},
      // The isotropic mode given back over the anisotropic one.
      {"isotropic mode restored", {{17, {7}}, {33, {}}, {17, {8}}, {34, {-1}}, {9, {200, 100}}, {11, {100, 100}}},
       {0, 0, 200, 100}, {0, 0, 100, 50}},
      {"tenths of a millimetre restored", {{33, {}}, {17, {2}}, {34, {-1}}}, {0, 0, 60, 120}, {0, 0, 60, 100}},
      // Scaling records (31 the viewport, 32 the window: x numerator and
      // denominator, then y's). Before the picture has a viewport of its
      // own, its window is the bounds (or the last window extent) and its
      // viewport the box.
      {"window scaled", {{32, {2, 1, 3, 2}}}, {0, 0, 100, 100}, {0, 0, 50, 67}},
      {"viewport scaled", {{31, {3, 4, 1, 2}}}, {0, 0, 100, 100}, {0, 0, 75, 50}},
      {"window extent scaled", {{9, {200, 50}}, {32, {1, 2, 2, 1}}}, {0, 0, 100, 100}, {0, 0, 100, 100}},
      // A viewport of its own: scales 100/200 and 100/100, the window's x halved, y doubled.
      {"anisotropic, window scaled", {{17, {8}}, {9, {200, 100}}, {11, {100, 100}}, {32, {1, 2, 2, 1}}},
       {0, 0, 200, 160}, {0, 0, 100, 80}},
      {"anisotropic, viewport scaled", {{17, {8}}, {9, {400, 400}}, {11, {100, 100}}, {31, {2, 1, 3, 2}}},
       {0, 0, 160, 200}, {0, 0, 80, 75}},
      // Scales 100/200 and 50/200 (y shrunk when the viewport was set), x shrunk to 25/200.
      {"isotropic, window scaled", {{17, {7}}, {9, {200, 100}}, {11, {100, 100}}, {32, {1, 1, 2, 1}}},
       {0, 0, 200, 400}, {0, 0, 50, 100}},
      {"text mode, viewport scaled", {{17, {1}}, {31, {1, 2, 1, 2}}}, {0, 0, 100, 100}, {0, 0, 50, 50}},
      {"twips keep their extents", {{17, {6}}, {32, {2, 1, 2, 1}}, {31, {1, 2, 1, 2}}}, {0, 0, 720, -720}, {0, 0, 48, 48}},
      {"hundredths of an inch keep theirs", {{17, {4}}, {31, {1, 2, 1, 2}}}, {0, 0, 50, -50}, {0, 0, 48, 48}},
      {"a denominator of 0", {{31, {1, 0, 1, 2}}, {32, {2, 1, 2, 0}}}, {0, 0, 100, 100}, {0, 0, 100, 100}},
      {"scaled in a save, given back", {{33, {}}, {31, {1, 2, 1, 2}}, {32, {2, 1, 2, 1}}, {34, {-1}}},
       {0, 0, 100, 100}, {0, 0, 100, 100}},
      // A scale of a half saved; the window given back and then scaled to
      // scales 100/100 and 100/400.
      {"own window given back, then scaled",
       {{9, {200, 200}}, {11, {100, 100}}, {33, {}}, {32, {2, 1, 2, 1}}, {34, {-1}}, {32, {1, 2, 2, 1}}},
       {0, 0, 80, 320}, {0, 0, 80, 80}},
  };
  constexpr int kBox = 96;
  // Twenty boxes a play; the turned text after the figures.
  constexpr std::size_t kPerPlay = 20, kText = std::size(cases);
  const auto boxAt = [](std::size_t n) {
    const int i = static_cast<int>(n % kPerPlay);
    return RECT{20 + 120 * (i % 5), 10 + 115 * (i / 5), 20 + 120 * (i % 5) + kBox, 10 + 115 * (i / 5) + kBox};
  };
  for (std::size_t first = 0; first <= kText; first += kPerPlay) {
    const std::size_t last = std::min(kText + 1, first + kPerPlay);
    page->DeleteChildren();
    for (std::size_t i = first; i < last; ++i) {
      qztest::EmfWriter w(0, 0, 100, 100);
      if (i == kText) {
        // Text drawn under a quarter turn (x' = 100 - y, y' = x), its font
        // made before the turn: 20 units high from (10, 40), it lies in the
        // columns 40 to 60 and runs down from row 10.
        EmfFont(w, 1, 20, "DejaVu Sans");
        w.Select(1);
        w.WorldTransform({0, 1, -1, 0, 100, 0});
        EmfText(w, 10, 40, "HHHH");
      } else {
        const CASE& c = cases[i];
        w.Device(960, 960, 254, 254);
        w.SolidBrush(1, kRed).Select(1).Select(0x80000000u | 8);  // the stock null pen
        for (const auto& [type, v] : c.records) {
          qztest::MetaBytes body;
          if (type == 35 || type == 36) {
            for (std::size_t k = 0; k < 6; ++k) qztest::Put32(body, static_cast<std::uint32_t>(FloatBits(v[k])));
            if (type == 36) qztest::Put32(body, static_cast<std::uint32_t>(static_cast<std::int32_t>(v[6])));
          } else {
            for (float x : v) qztest::Put32(body, static_cast<std::uint32_t>(static_cast<std::int32_t>(x)));
          }
          w.Raw(static_cast<std::uint32_t>(type), body);
        }
        w.Rect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
      }
      const std::string file = "t" + std::to_string(i) + ".emf";
      ASSERT_TRUE(qztest::WriteHostFile(Pic(file), w.Bytes()));
      Picture(file, boxAt(i), 1);
    }
    fs::remove_all(folder / "frames");
    Play();
    for (std::size_t k = first; k < std::min(kText, last); ++k) {
      const CASE& c = cases[k];
      const RECT box = boxAt(k);
      const double f = kBox / 100.0;
      int wrong = 0;
      for (int y = box.top + 1; y < box.bottom - 1; y += 2)
        for (int x = box.left + 1; x < box.right - 1; x += 2) {
          const double px = (x + 0.5 - box.left) / f, py = (y + 0.5 - box.top) / f;
          // Points within two pixels of the figure's edge are passed over.
          const double margin = 2 / f;
          const bool inside = px > c.covered.left + margin && px < c.covered.right - margin &&
                              py > c.covered.top + margin && py < c.covered.bottom - margin;
          const bool outside = px < c.covered.left - margin || px > c.covered.right + margin ||
                               py < c.covered.top - margin || py > c.covered.bottom + margin;
          if ((inside && !Is(x, y, kRed)) || (outside && !Is(x, y, kWhite))) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << c.name << ": at the middle " << std::hex
                          << Probe((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
  }
  const RECT box = boxAt(kText);
  RECT ink{box.right, box.bottom, box.left, box.top};
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (!Is(x, y, kWhite)) ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
                                        std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
  ASSERT_LT(ink.left, ink.right) << "the turned text shows";
  EXPECT_GE(ink.left, box.left + 38 * kBox / 100) << "turned text in the columns 40 to 60";
  EXPECT_LE(ink.right, box.left + 62 * kBox / 100);
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << "running down";
  EXPECT_GE(ink.top, box.top + 8 * kBox / 100);
}

// Windows metafiles in each mode of fixed units (y counting up): the
// units act on the picture's own coordinates before its frame (the
// placeable header's box, an inch a side in those units) is stretched over
// a box of 120 x 120. Each red square covers the quarter of the box that the
// records' formulas give, white elsewhere. A window origin moved after a
// SAVEDC is given back by its RESTOREDC.
TEST_F(PicturePlay, WindowsMetafileUnitsActBeforeTheBox) {
  constexpr std::uint32_t kRed = 0xFF0000;
  const struct {
    const char* name;
    int mode, inch;  // the mode, and its units an inch
    bool lowerRight;  // the square from half an inch, else from the origin
    bool movedAndRestored = false;  // the window origin moved away between a save and its restore
  } cases[] = {
      {"tenths of a millimetre", 2, 254, false}, {"hundredths of a millimetre", 3, 2540, false},
      {"hundredths of an inch", 4, 100, false},  {"thousandths of an inch", 5, 1000, false},
      {"twips", 6, 1440, false},                 {"twips, from half an inch", 6, 1440, true},
      {"twips, window origin given back", 6, 1440, false, true},
  };
  constexpr int kBox = 120;
  const auto boxAt = [](int i) { return RECT{20 + 150 * (i % 4), 20 + 150 * (i / 4), 20 + 150 * (i % 4) + kBox, 20 + 150 * (i / 4) + kBox}; };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    qztest::WmfWriter w;
    w.Record(0x0103, {c.mode});
    if (c.movedAndRestored) w.Record(0x001E, {}).WindowOrg(c.inch * 3, c.inch * 3).Record(0x0127, {-1});
    w.SolidBrush(kRed).Select(0).Pen(5, 0, 0).Select(1);  // a null pen
    const int half = c.inch / 2, from = c.lowerRight ? half : 0;
    w.Rect(from, -from, from + half, -from - half);
    const std::string file = "u" + std::to_string(i) + ".wmf";
    ASSERT_TRUE(qztest::WriteHostFile(Pic(file), w.Placeable(0, 0, c.inch, c.inch, static_cast<unsigned>(c.inch))));
    Picture(file, boxAt(static_cast<int>(i)), 1);
  }
  Play();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const RECT box = boxAt(static_cast<int>(i));
    const int from = c.lowerRight ? kBox / 2 : 0;
    int wrong = 0;
    for (int y = box.top + 1; y < box.bottom - 1; y += 2)
      for (int x = box.left + 1; x < box.right - 1; x += 2) {
        const int dx = x - box.left - from, dy = y - box.top - from;
        const bool inside = dx > 2 && dx < kBox / 2 - 2 && dy > 2 && dy < kBox / 2 - 2;
        const bool outside = dx < -2 || dx > kBox / 2 + 2 || dy < -2 || dy > kBox / 2 + 2;
        if ((inside && !Is(x, y, kRed)) || (outside && !Is(x, y, kWhite))) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.name << ": at the square's middle " << std::hex
                        << Probe(box.left + from + kBox / 4, box.top + from + kBox / 4);
  }
}

// Windows metafiles with a window and a viewport of their own, in every
// mode, set and scaled by their records: the window (its origin away from
// 0) goes onto the viewport in the
// picture's own device units, the screen's pixels, before the picture's
// frame (the placeable header's box, 100 x 100 pixels) is stretched over a
// box of 120 x 120. Extents of either sign turn an axis over, either way
// round; the isotropic mode shrinks the viewport extent of the axis whose
// unit would be the larger; the text mode gives back the extents the
// picture started with (its window onto its frame) and keeps the origins;
// a mode of fixed units keeps its extents but takes a viewport origin; the
// origins move by the offset records; a RESTOREDC gives back what its
// SAVEDC kept. Each red rectangle covers the part of the box that the
// records' formulas give, white elsewhere.
TEST_F(PicturePlay, WindowsMetafileWindowAndViewportActBeforeTheBox) {
  constexpr std::uint32_t kRed = 0xFF0000;
  enum { MODE = 0x0103, WORG = 0x020B, WEXT = 0x020C, VORG = 0x020D, VEXT = 0x020E, WOFF = 0x020F, VOFF = 0x0211,
         SAVE = 0x001E, RESTORE = 0x0127, SCALEW = 0x0410, SCALEV = 0x0412 };
  const struct {
    const char* name;
    // Records before the red rectangle, each with its x and y (or its one
    // value; a scaling record its x numerator and denominator, then y's),
    // in that order.
    std::vector<std::pair<int, std::vector<int>>> records;
    RECT rect;     // the rectangle drawn, in the picture's units
    RECT covered;  // where it lands in the frame, in the picture's device units
  } cases[] = {
      {"anisotropic, the window alone", {{MODE, {8}}, {WORG, {200, 300}}, {WEXT, {400, 200}}},
       {200, 300, 400, 400}, {0, 0, 50, 50}},
      {"anisotropic, a viewport of its own", {{MODE, {8}}, {WEXT, {200, 200}}, {VORG, {20, 30}}, {VEXT, {50, 40}}},
       {0, 0, 200, 200}, {20, 30, 70, 70}},
      {"x turned over by the viewport",
       {{MODE, {8}}, {WORG, {50, 0}}, {WEXT, {100, 100}}, {VORG, {90, 10}}, {VEXT, {-80, 80}}},
       {50, 0, 100, 50}, {50, 10, 90, 50}},
      {"y turned over by the viewport", {{MODE, {8}}, {WEXT, {100, 100}}, {VORG, {10, 90}}, {VEXT, {80, -80}}},
       {0, 0, 50, 100}, {10, 10, 50, 90}},
      {"both turned over by the window", {{MODE, {8}}, {WEXT, {-100, -100}}, {VORG, {100, 100}}, {VEXT, {100, 100}}},
       {0, 0, 30, 60}, {70, 40, 100, 100}},
      // Scales 100/200 and 100/100: y shrunk to 50.
      {"isotropic, y shrunk", {{MODE, {7}}, {WEXT, {200, 100}}, {VEXT, {100, 100}}}, {0, 0, 200, 100}, {0, 0, 100, 50}},
      // Scales 100/100 and 100/-400: x shrunk to 25, y counting up from 100.
      {"isotropic, x shrunk, y up", {{MODE, {7}}, {WEXT, {100, -400}}, {VEXT, {100, 100}}, {VORG, {20, 100}}},
       {0, 0, 200, 400}, {20, 0, 70, 100}},
      // The viewport of 50 a 200 units goes; the window of 100 units fills
      // the frame from the viewport origin kept.
      {"text mode after a viewport",
       {{MODE, {8}}, {WORG, {50, 50}}, {VORG, {10, 10}}, {WEXT, {200, 200}}, {VEXT, {50, 50}}, {MODE, {1}},
        {WEXT, {100, 100}}},
       {50, 50, 100, 100}, {10, 10, 60, 60}},
      {"origins moved by offsets",
       {{MODE, {8}}, {WEXT, {100, 100}}, {VEXT, {100, 100}}, {WOFF, {-20, 0}}, {VOFF, {0, 30}}},
       {0, 0, 40, 40}, {20, 30, 60, 70}},
      {"viewport given back by a restore",
       {{MODE, {8}}, {WEXT, {100, 100}}, {VEXT, {100, 100}}, {SAVE, {}}, {VORG, {50, 50}}, {VEXT, {-10, 10}},
        {RESTORE, {-1}}},
       {0, 0, 40, 40}, {0, 0, 40, 40}},
      // Half an inch of twips is 48 pixels, from the viewport origin.
      {"twips from a viewport origin", {{MODE, {6}}, {VORG, {50, 20}}}, {0, 0, 720, -720}, {50, 20, 98, 68}},
      {"anisotropic, window scaled", {{MODE, {8}}, {WEXT, {200, 200}}, {SCALEW, {2, 1, 1, 2}}},
       {0, 0, 200, 50}, {0, 0, 50, 50}},
      {"anisotropic, viewport scaled", {{MODE, {8}}, {WEXT, {100, 100}}, {VEXT, {100, 100}}, {SCALEV, {1, 2, 3, 4}}},
       {0, 0, 100, 100}, {0, 0, 50, 75}},
      // The frame's viewport halved, y turned over, from (10, 100).
      {"text mode, viewport scaled", {{WEXT, {100, 100}}, {VORG, {10, 100}}, {SCALEV, {1, 2, -1, 2}}},
       {0, 0, 100, 100}, {10, 50, 60, 100}},
      // Scales 100/200 and 100/100: y shrunk to 50.
      {"isotropic, window scaled", {{MODE, {7}}, {WEXT, {100, 100}}, {VEXT, {100, 100}}, {SCALEW, {2, 1, 1, 1}}},
       {0, 0, 200, 100}, {0, 0, 100, 50}},
      {"twips keep their extents", {{MODE, {6}}, {SCALEW, {2, 1, 2, 1}}, {SCALEV, {1, 2, 1, 2}}},
       {0, 0, 720, -720}, {0, 0, 48, 48}},
      {"scaled in a save, given back, scaled",
       {{MODE, {8}}, {WEXT, {100, 100}}, {VEXT, {100, 100}}, {SAVE, {}}, {SCALEV, {1, 2, 1, 2}}, {RESTORE, {-1}},
        {SCALEW, {1, 2, 1, 2}}},
       {0, 0, 40, 40}, {0, 0, 80, 80}},
      {"a denominator of 0", {{MODE, {8}}, {WEXT, {100, 100}}, {SCALEW, {1, 0, 1, 2}}, {SCALEV, {2, 1, 2, 0}}},
       {0, 0, 40, 40}, {0, 0, 40, 40}},
  };
  constexpr int kBox = 120;
  constexpr double kScale = kBox / 100.0;
  // Twelve boxes a play.
  constexpr std::size_t kPerPlay = 12;
  const auto boxAt = [](std::size_t n) {
    const int i = static_cast<int>(n % kPerPlay);
    return RECT{10 + 155 * (i % 4), 10 + 155 * (i / 4), 10 + 155 * (i % 4) + kBox, 10 + 155 * (i / 4) + kBox};
  };
  for (std::size_t first = 0; first < std::size(cases); first += kPerPlay) {
    const std::size_t last = std::min(std::size(cases), first + kPerPlay);
    page->DeleteChildren();
    for (std::size_t i = first; i < last; ++i) {
      const auto& c = cases[i];
      qztest::WmfWriter w;
      for (const auto& [fn, v] : c.records) {
        const unsigned number = static_cast<unsigned>(fn);
        // Stored last first.
        if (v.size() == 4) w.Record(number, {v[3], v[2], v[1], v[0]});
        else if (v.size() == 2) w.Record(number, {v[1], v[0]});
        else if (v.size() == 1) w.Record(number, {v[0]});
        else w.Record(number, {});
      }
      w.SolidBrush(kRed).Select(0).Pen(5, 0, 0).Select(1);  // a null pen
      w.Rect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
      const std::string file = "v" + std::to_string(i) + ".wmf";
      // 100 units of 96 an inch: 100 pixels of the screen.
      ASSERT_TRUE(qztest::WriteHostFile(Pic(file), w.Placeable(0, 0, 100, 100, 96)));
      Picture(file, boxAt(i), 1);
    }
    fs::remove_all(folder / "frames");
    Play();
    for (std::size_t i = first; i < last; ++i) {
      const auto& c = cases[i];
      const RECT box = boxAt(i);
      const double l = box.left + c.covered.left * kScale, t = box.top + c.covered.top * kScale;
      const double r = box.left + c.covered.right * kScale, b = box.top + c.covered.bottom * kScale;
      int wrong = 0;
      for (int y = box.top + 1; y < box.bottom - 1; y += 2)
        for (int x = box.left + 1; x < box.right - 1; x += 2) {
          const double px = x + 0.5, py = y + 0.5;
          const bool inside = px > l + 2 && px < r - 2 && py > t + 2 && py < b - 2;
          const bool outside = px < l - 2 || px > r + 2 || py < t - 2 || py > b + 2;
          if ((inside && !Is(x, y, kRed)) || (outside && !Is(x, y, kWhite))) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << c.name << ": at the figure's middle " << std::hex
                          << Probe(static_cast<int>((l + r) / 2), static_cast<int>((t + b) / 2));
    }
  }
}

// Pens, fonts and character spacing are sized by the picture's own
// mapping where they draw, the scaling records included, made before the
// scale as after it: in Windows and enhanced metafiles of 150 x 150 units
// shown at that size, a line 16 units thick and two characters 50 units
// high (set 60 units apart by their advances, or spaced by 30 units) come
// out at the scale the records give: a half, two thirds, and the whole
// size where a RESTOREDC gives back a scale made after its SAVEDC.
TEST_F(PicturePlay, MetafileScalesSizePensAndText) {
  constexpr std::uint32_t kRed = 0xFF0000;
  enum SCALE { NONE, VIEWPORT_HALF, WINDOW_THREE_HALVES, SAVED_AND_RESTORED };
  const struct {
    const char* name;
    bool enhanced;
    SCALE scale;
    double f;  // the scale the records give
  } cases[] = {
      {"Windows", false, NONE, 1},
      {"Windows, viewport halved", false, VIEWPORT_HALF, 0.5},
      {"Windows, window 3/2", false, WINDOW_THREE_HALVES, 2.0 / 3},
      {"Windows, scaled and restored", false, SAVED_AND_RESTORED, 1},
      {"enhanced", true, NONE, 1},
      {"enhanced, viewport halved", true, VIEWPORT_HALF, 0.5},
      {"enhanced, window 3/2", true, WINDOW_THREE_HALVES, 2.0 / 3},
      {"enhanced, scaled and restored", true, SAVED_AND_RESTORED, 1},
  };
  constexpr int kSide = 150;
  const auto boxAt = [](std::size_t i) {
    const LONG left = 10 + 155 * static_cast<LONG>(i % 4), top = 10 + 160 * static_cast<LONG>(i / 4);
    return RECT{left, top, left + kSide, top + kSide};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Scaling records as (x numerator, x denominator, y numerator, y denominator).
    std::vector<std::pair<bool, std::vector<int>>> scales;  // viewport?, ratio
    if (c.scale == VIEWPORT_HALF || c.scale == SAVED_AND_RESTORED) scales.push_back({true, {1, 2, 1, 2}});
    if (c.scale == WINDOW_THREE_HALVES) scales.push_back({false, {3, 2, 3, 2}});
    const bool saved = c.scale == SAVED_AND_RESTORED;
    std::vector<BYTE> bytes;
    if (c.enhanced) {
      qztest::EmfWriter w(0, 0, kSide, kSide);
      w.Pen(1, 0, 16, 0x0000FF).Select(1);  // solid
      EmfFont(w, 2, 50, "DejaVu Sans");
      w.Select(2).Record(18, {1}).Record(24, {0x00FF00});  // transparent, green text
      if (saved) w.Record(33, {});
      for (const auto& [viewport, v] : scales) w.Record(viewport ? 31 : 32, {v[0], v[1], v[2], v[3]});
      if (saved) w.Record(34, {-1});
      w.Record(27, {10, 20}).Record(54, {140, 20});  // MOVETOEX, LINETO
      // POLYTEXTOUTW of "II" at (10, 60), advances of 60.
      qztest::MetaBytes text;
      for (std::int32_t v : {0, 0, kSide, kSide, 1}) qztest::Put32(text, static_cast<std::uint32_t>(v));
      qztest::Put32(text, 0x3F800000u);  // scales 1.0
      qztest::Put32(text, 0x3F800000u);
      qztest::Put32(text, 1);
      for (std::int32_t v : {10, 60, 2, 80, 0, 0, 0, 0, 0, 84}) qztest::Put32(text, static_cast<std::uint32_t>(v));
      for (int ch : {'I', 'I'}) qztest::Put16(text, static_cast<unsigned>(ch));
      for (std::uint32_t dx : {60u, 60u}) qztest::Put32(text, dx);
      w.Raw(97, text);
      const qztest::MetaBytes b = w.Bytes();
      bytes.assign(b.begin(), b.end());
    } else {
      qztest::WmfWriter w;
      w.WindowOrg(0, 0).WindowExt(kSide, kSide).Pen(0, 16, 0x0000FF).Select(0);  // solid
      WmfFont(w, 50, "DejaVu Sans");
      w.Select(1);
      // Transparent, green text, SETTEXTCHAREXTRA of 30.
      w.Record(0x0102, {1}).Record(0x0209, {0xFF00, 0}).Record(0x0108, {30});
      if (saved) w.Record(0x001E, {});
      for (const auto& [viewport, v] : scales) w.Record(viewport ? 0x0412 : 0x0410, {v[3], v[2], v[1], v[0]});
      if (saved) w.Record(0x0127, {-1});
      w.Record(0x0214, {20, 10}).Record(0x0213, {20, 140});  // MOVETO, LINETO
      w.Record(0x0521, {2, 'I' | 'I' << 8, 60, 10});           // TEXTOUT "II" at (10, 60)
      const qztest::MetaBytes b = w.Placeable(0, 0, kSide, kSide, 96);
      bytes.assign(b.begin(), b.end());
    }
    const std::string file = "s" + std::to_string(i) + (c.enhanced ? ".emf" : ".wmf");
    ASSERT_TRUE(qztest::WriteHostFile(Pic(file), bytes));
    Picture(file, boxAt(i), 1);
  }
  Play();
  struct MEASURED {
    int thickness = 0;      // the line's red rows at its middle
    int height = 0;         // the text's ink rows
    int apart = 0;          // from the first character's ink to the second's
  };
  std::vector<MEASURED> measured;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RECT box = boxAt(i);
    const double f = cases[i].f;
    MEASURED m;
    for (int y = box.top; y < box.bottom; ++y) m.thickness += Is(box.left + static_cast<int>(75 * f), y, kRed);
    const RECT below{box.left, box.top + static_cast<int>(40 * f), box.right, box.bottom};  // below the line
    const TEXTINK ink = TextInk(below, [&](int x, int y) { return !Is(x, y, kWhite) && !Is(x, y, kRed); });
    m.height = ink.height;
    m.apart = ink.runs.size() >= 2 ? ink.runs[1].first - ink.runs[0].first : 0;
    measured.push_back(m);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Each against its kind's picture without scaling records.
    const MEASURED& whole = measured[c.enhanced ? 4 : 0];
    const MEASURED& m = measured[i];
    ASSERT_GT(whole.height, 30) << c.name << ": the text shows";
    ASSERT_GT(whole.apart, 30) << c.name << ": the two characters show apart";
    EXPECT_NEAR(m.thickness, 16 * c.f, 1.01) << c.name << ": the pen's width";
    EXPECT_NEAR(m.height, whole.height * c.f, 2.01) << c.name << ": the text's height";
    EXPECT_NEAR(m.apart, whole.apart * c.f, 2.01) << c.name << ": the characters' spacing";
  }
  EXPECT_NEAR(measured[4].apart, 60, 1) << "the advances as recorded at the picture's own size";
}

// Text in a font made without a width is stretched with the picture, over
// its box or by its own window: its characters are as high as the mapping
// down makes the font's height, and as wide, and as far apart (their
// advances, and the justification a Windows metafile sets, lengths along
// the line), as the mapping across makes their width. Pictures of 100 x 100
// units hold "H H" in a font 30 units high; the Windows ones share 20 units
// of justification out to the one space.
TEST_F(PicturePlay, MetafileTextKeepsItsShapeWhereThePictureIsStretched) {
  const struct {
    const char* name;
    bool enhanced;
    int boxWidth, boxHeight;
    int windowWidth;  // the Windows metafile's window (its height 100)
    double x, y;      // a unit across and down, in pixels
  } cases[] = {
      {"Windows", false, 100, 100, 100, 1, 1},
      {"Windows, box twice as wide", false, 200, 100, 100, 2, 1},
      {"Windows, box twice as high", false, 100, 200, 100, 1, 2},
      {"Windows, window twice as wide", false, 100, 100, 200, 0.5, 1},
      {"enhanced", true, 100, 100, 0, 1, 1},
      {"enhanced, box twice as wide", true, 200, 100, 0, 2, 1},
      {"enhanced, box twice as high", true, 100, 200, 0, 1, 2},
  };
  qztest::SetPlainWindow(doc, 900, 480, 0xFFFFFF);
  const auto boxAt = [&](std::size_t i) {
    const LONG left = 10 + 215 * static_cast<LONG>(i % 4), top = 10 + 215 * static_cast<LONG>(i / 4);
    return RECT{left, top, left + cases[i].boxWidth, top + cases[i].boxHeight};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::vector<BYTE> bytes;
    if (c.enhanced) {
      qztest::EmfWriter w(0, 0, 100, 100);
      EmfFont(w, 1, 30, "DejaVu Sans");
      w.Select(1).Record(18, {1});  // transparent
      EmfText(w, 5, 20, "H H");
      const qztest::MetaBytes b = w.Bytes();
      bytes.assign(b.begin(), b.end());
    } else {
      qztest::WmfWriter w;
      w.WindowOrg(0, 0).WindowExt(c.windowWidth, 100);
      WmfFont(w, 30, "DejaVu Sans");
      w.Select(0);
      // Transparent; SETTEXTJUSTIFICATION of 20 over one break; TEXTOUT "H H" at (5, 20).
      w.Record(0x0102, {1}).Record(0x020A, {1, 20}).Record(0x0521, {3, 'H' | ' ' << 8, 'H', 20, 5});
      const qztest::MetaBytes b = w.Placeable(0, 0, 100, 100, 96);
      bytes.assign(b.begin(), b.end());
    }
    const std::string file = "h" + std::to_string(i) + (c.enhanced ? ".emf" : ".wmf");
    ASSERT_TRUE(qztest::WriteHostFile(Pic(file), bytes));
    Picture(file, boxAt(i), 1);
  }
  Play();
  struct MEASURED {
    int height = 0;  // the text's ink rows
    int wide = 0;    // the first character's ink columns
    int apart = 0;   // from the first character's ink to the second's
  };
  std::vector<MEASURED> measured;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TEXTINK ink = TextInk(boxAt(i), [&](int x, int y) { return !Is(x, y, kWhite); });
    MEASURED m;
    m.height = ink.height;
    if (ink.runs.size() >= 2)
      m.wide = ink.runs[0].second - ink.runs[0].first, m.apart = ink.runs[1].first - ink.runs[0].first;
    measured.push_back(m);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const MEASURED& plain = measured[c.enhanced ? 4 : 0];
    const MEASURED& m = measured[i];
    ASSERT_GT(plain.height, 15) << c.name << ": the text shows";
    ASSERT_GT(plain.wide, 10) << c.name << ": the characters show apart";
    EXPECT_NEAR(m.height, plain.height * c.y, 2.01) << c.name << ": the characters' height";
    EXPECT_NEAR(m.wide, plain.wide * c.x, 2.01) << c.name << ": the characters' width";
    EXPECT_NEAR(m.apart, plain.apart * c.x, 2.01) << c.name << ": the characters' places";
  }
}

// A pen and a font the picture deletes while they are selected go on
// drawing until others are selected, at the size the picture's mapping
// gives them, as they did before the deletion: Windows and enhanced
// metafiles of 100 x 100 units shown at twice their size draw a line with
// a pen 5 units wide and "HH" in a font 20 units high, with the pen and
// font deleted first or not.
TEST_F(PicturePlay, MetafilePensAndFontsDeletedWhileSelectedDrawAtTheirSize) {
  constexpr std::uint32_t kRed = 0xFF0000;
  const struct {
    const char* name;
    bool enhanced, deleted;
  } cases[] = {
      {"Windows", false, false},
      {"Windows, deleted while selected", false, true},
      {"enhanced", true, false},
      {"enhanced, deleted while selected", true, true},
  };
  const auto boxAt = [](std::size_t i) {
    const LONG left = 10 + 210 * static_cast<LONG>(i % 3), top = 10 + 220 * static_cast<LONG>(i / 3);
    return RECT{left, top, left + 200, top + 200};
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::vector<BYTE> bytes;
    if (c.enhanced) {
      qztest::EmfWriter w(0, 0, 100, 100);
      w.Pen(1, 0, 5, 0x0000FF).Select(1);
      EmfFont(w, 2, 20, "DejaVu Sans");
      w.Select(2).Record(18, {1});  // transparent
      if (c.deleted) w.Record(40, {1}).Record(40, {2});
      w.Record(27, {5, 20}).Record(54, {95, 20});  // MOVETOEX, LINETO
      EmfText(w, 5, 50, "HH");
      const qztest::MetaBytes b = w.Bytes();
      bytes.assign(b.begin(), b.end());
    } else {
      qztest::WmfWriter w;
      w.WindowOrg(0, 0).WindowExt(100, 100).Pen(0, 5, 0x0000FF).Select(0);
      WmfFont(w, 20, "DejaVu Sans");
      w.Select(1).Record(0x0102, {1});  // transparent
      if (c.deleted) w.Record(0x01F0, {0}).Record(0x01F0, {1});
      w.Record(0x0214, {20, 5}).Record(0x0213, {20, 95});  // MOVETO, LINETO
      w.Record(0x0521, {2, 'H' | 'H' << 8, 50, 5});        // TEXTOUT "HH" at (5, 50)
      const qztest::MetaBytes b = w.Placeable(0, 0, 100, 100, 96);
      bytes.assign(b.begin(), b.end());
    }
    const std::string file = "d" + std::to_string(i) + (c.enhanced ? ".emf" : ".wmf");
    ASSERT_TRUE(qztest::WriteHostFile(Pic(file), bytes));
    Picture(file, boxAt(i), 1);
  }
  Play();
  std::vector<int> heights;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RECT box = boxAt(i);
    const RECT below{box.left, box.top + 70, box.right, box.bottom};  // below the line
    heights.push_back(TextInk(below, [&](int x, int y) { return !Is(x, y, kWhite) && !Is(x, y, kRed); }).height);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const RECT box = boxAt(i);
    int thickness = 0;
    for (int y = box.top; y < box.top + 70; ++y) thickness += Is(box.left + 100, y, kRed);
    EXPECT_NEAR(thickness, 10, 1) << c.name << ": the pen's width";
    ASSERT_GT(heights[i & ~std::size_t{1}], 25) << c.name << ": the text shows at twice its size";
    EXPECT_NEAR(heights[i], heights[i & ~std::size_t{1}], 1) << c.name << ": the text's height";
  }
}

}  // namespace pictureplay

namespace pictureplay {

// A file cut to the given share of its bytes.
void Cut(const std::string& path, double share) {
  std::vector<BYTE> bytes = qztest::ReadHostFile(path);
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
  ASSERT_TRUE(qztest::WriteHostFile(path, bytes));
}

void Put16BE(std::vector<BYTE>& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v >> 8));
  b.push_back(static_cast<BYTE>(v));
}

// A GEM image of one plane: the 16-byte header, then `lines` lines of
// literal runs (or `dataBytes` bytes of whatever, when given).
std::vector<BYTE> GemImage(int width, int height, int lines) {
  std::vector<BYTE> b;
  for (unsigned v : {1u, 8u, 1u, 2u, 85u, 85u, static_cast<unsigned>(width), static_cast<unsigned>(height)})
    Put16BE(b, v);
  const int lineBytes = (width + 7) / 8;
  for (int y = 0; y < lines; ++y) {
    b.push_back(0x80);
    b.push_back(static_cast<BYTE>(lineBytes));
    for (int x = 0; x < lineBytes; ++x) b.push_back(static_cast<BYTE>(x * 37 + y * 11));
  }
  return b;
}

// A preview of a 40 x 30 picture in 24-bit rows, all green.
std::vector<BYTE> Preview() {
  std::vector<BYTE> b(256, 0);
  const DWORD words[] = {0x32423D3E, 256, 40, 30, 3, 120, 0, 3, 0, 40, 30, 96, 96};
  for (std::size_t i = 0; i < std::size(words); ++i) qztest::PutDword(b, 4 * i, words[i]);
  for (int i = 0; i < 40 * 30; ++i) b.insert(b.end(), {0x00, 0xFF, 0x00});
  return b;
}

// The offset of the first strip of a little-endian TIFF (its first
// directory's tag 273, of short or long values), or 0.
std::size_t FirstStripAt(const std::vector<BYTE>& b) {
  auto u16 = [&](std::size_t at) { return at + 2 <= b.size() ? unsigned{b[at]} | unsigned{b[at + 1]} << 8 : 0u; };
  auto u32 = [&](std::size_t at) { return at + 4 <= b.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  if (b.size() < 8 || b[0] != 'I') return 0;
  const std::size_t directory = u32(4);
  for (unsigned i = 0, n = u16(directory); i < n; ++i) {
    const std::size_t e = directory + 2 + 12 * i;
    if (u16(e) != 273) continue;
    const bool shorts = u16(e + 2) == 3;
    const std::size_t at = u32(e + 4) * (shorts ? 2 : 4) <= 4 ? e + 8 : u32(e + 8);
    return shorts ? u16(at) : u32(at);
  }
  return 0;
}

// Four bytes in the middle of the first strip's data set to 0xFF: the file
// is whole, its compressed data are not.
void SpoilFirstStrip(const std::string& path) {
  std::vector<BYTE> bytes = qztest::ReadHostFile(path);
  const std::size_t strip = FirstStripAt(bytes);
  ASSERT_GT(strip, 0u) << path;
  const std::size_t at = strip + (bytes.size() - strip) / 3;
  ASSERT_LT(at + 4, bytes.size());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), 0xFF);
  ASSERT_TRUE(qztest::WriteHostFile(path, bytes));
}

TEST_F(PicturePlay, DamagedPicturesShowThePlaceholder) {
  const std::string source = Pic("source.png");
  ASSERT_TRUE(qztest::Convert({"-seed", "7", "-size", "64x48", "plasma:red-blue", source}));
  struct CASE {
    const char* file;
    std::vector<std::string> convert;  // options of convert from the source, when made by it
  };
  const CASE made[] = {
      {"cut.pcx", {}},
      {"cut.gif", {}},
      {"cut.tga", {"-compress", "RLE"}},
      {"cut.jpg", {"-interlace", "Plane"}},
      {"base.jpg", {"-interlace", "None"}},
      {"cut.bmp", {"-type", "TrueColor"}},
      {"cut.tif", {"-compress", "None"}},
  };
  std::vector<std::string> damaged;
  for (const CASE& c : made) {
    std::vector<std::string> args = {source};
    args.insert(args.end(), c.convert.begin(), c.convert.end());
    args.push_back(Pic(c.file));
    ASSERT_TRUE(qztest::Convert(args)) << c.file;
    Cut(Pic(c.file), 0.6);
    damaged.push_back(c.file);
  }
  std::vector<BYTE> gem = GemImage(64, 48, 48);
  gem.resize(gem.size() / 2);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("cut.img"), gem));
  damaged.push_back("cut.img");
  // Whole files damaged inside: compressed strips that fail to decode, and
  // a bitmap whose info header claims 255 bytes (its palette would be read
  // from the middle of its rows).
  for (const char* compression : {"LZW", "Zip"}) {
    const std::string file = std::string("spoilt-") + compression + ".tif";
    ASSERT_TRUE(qztest::Convert({source, "-depth", "8", "-compress", compression, Pic(file)}));
    SpoilFirstStrip(Pic(file));
    damaged.push_back(file);
  }
  ASSERT_TRUE(qztest::Convert({source, "-colors", "200", "-type", "Palette", "BMP3:" + Pic("header.bmp")}));
  std::vector<BYTE> bmp = qztest::ReadHostFile(Pic("header.bmp"));
  ASSERT_GT(bmp.size(), 54u);
  qztest::PutDword(bmp, 14, 255);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("header.bmp"), bmp));
  damaged.push_back("header.bmp");
  // A picture whose newer preview is damaged shows the picture itself.
  struct PREVIEW {
    const char* file;
    std::size_t at;
    std::vector<DWORD> words;  // put from `at`
    std::size_t keep;          // bytes kept, 0 for all
  };
  const PREVIEW previews[] = {
      {"rows0.bmp", 20, {0}, 0},
      {"huge.bmp", 8, {100000, 100000}, 0},
      {"short.bmp", 0, {}, 14},
  };
  for (const PREVIEW& p : previews) {
    ASSERT_TRUE(qztest::Convert({"-size", "40x30", "xc:magenta", "-type", "TrueColor", Pic(p.file)}));
    std::vector<BYTE> prv = Preview();
    for (std::size_t i = 0; i < p.words.size(); ++i) qztest::PutDword(prv, p.at + 4 * i, p.words[i]);
    if (p.keep) prv.resize(p.keep);
    std::string name = Pic(p.file);
    name.replace(name.size() - 3, 3, "_bp");
    ASSERT_TRUE(qztest::WriteHostFile(name, prv));
  }
  auto place = [](std::size_t i) { return POINT{10 + 75 * static_cast<LONG>(i % 8), 10 + 75 * static_cast<LONG>(i / 8)}; };
  for (std::size_t i = 0; i < damaged.size(); ++i)
    Picture(damaged[i], RECT{place(i).x, place(i).y, place(i).x + 60, place(i).y + 60});
  const std::size_t first = 16;
  for (std::size_t i = 0; i < std::size(previews); ++i) {
    const POINT p = place(first + i);
    Picture(previews[i].file, RECT{p.x, p.y, p.x + 60, p.y + 60});
  }
  // The spoilt LZW picture stretched over a box of its own is the
  // placeholder stretched, not a black box; and an uncompressed picture
  // stored in tiles is no damage at all.
  const POINT stretched = place(first + std::size(previews));
  Picture("spoilt-LZW.tif", RECT{stretched.x, stretched.y, stretched.x + 60, stretched.y + 60}, 1);
  ASSERT_TRUE(qztest::Convert({"-size", "40x30", "xc:magenta", "-compress", "None", "-define",
                               "tiff:tile-geometry=16x16", Pic("tiles.tif")}));
  const POINT tiles = place(first + std::size(previews) + 1);
  Picture("tiles.tif", RECT{tiles.x, tiles.y, tiles.x + 60, tiles.y + 60});
  Play();
  int dark = 0;
  for (int y = stretched.y + 2; y < stretched.y + 58; y += 4)
    for (int x = stretched.x + 2; x < stretched.x + 58; x += 4) dark += Is(x, y, 0) ? 1 : 0;
  EXPECT_EQ(dark, 0) << "the stretched spoilt picture shows black";
  EXPECT_TRUE(Is(stretched.x + 4, stretched.y + 4, kSky)) << std::hex << Probe(stretched.x + 4, stretched.y + 4);
  EXPECT_TRUE(Is(tiles.x + 5, tiles.y + 5, kMagenta) && Is(tiles.x + 39, tiles.y + 29, kMagenta))
      << "the tiled picture: " << std::hex << Probe(tiles.x + 5, tiles.y + 5);
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const POINT p = place(i);
    EXPECT_TRUE(Is(p.x + 5, p.y + 5, kSky) && Is(p.x + 25, p.y + 28, kHill))
        << damaged[i] << " is not the placeholder: " << std::hex << Probe(p.x + 5, p.y + 5) << " "
        << Probe(p.x + 25, p.y + 28);
  }
  for (std::size_t i = 0; i < std::size(previews); ++i) {
    const POINT p = place(first + i);
    EXPECT_TRUE(Is(p.x + 5, p.y + 5, kMagenta) && Is(p.x + 39, p.y + 29, kMagenta))
        << previews[i].file << " does not show the picture behind its damaged preview: " << std::hex
        << Probe(p.x + 5, p.y + 5);
  }
}

// ---- tiny files that claim huge pictures

std::vector<BYTE> Le16(unsigned v) { return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)}; }
std::vector<BYTE> Le32(DWORD v) {
  return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
}
void Append(std::vector<BYTE>& b, const std::vector<BYTE>& more) { b.insert(b.end(), more.begin(), more.end()); }

constexpr unsigned kClaim = 6000;  // each file claims 6000 x 6000 pixels

std::vector<BYTE> HugeTga() {
  std::vector<BYTE> b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Append(b, Le16(kClaim));
  Append(b, Le16(kClaim));
  b.insert(b.end(), {24, 0x20});
  for (int i = 0; i < 150; ++i) b.insert(b.end(), {0xFF, 0x20, 0x40, 0x60});  // 128-pixel runs
  return b;
}

std::vector<BYTE> HugeGif() {
  std::vector<BYTE> b = {'G', 'I', 'F', '8', '9', 'a'};
  Append(b, Le16(kClaim));
  Append(b, Le16(kClaim));
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0});
  Append(b, Le16(kClaim));
  Append(b, Le16(kClaim));
  b.insert(b.end(), {0, 2});
  for (int block = 0; block < 2; ++block) {
    b.push_back(255);
    for (int i = 0; i < 255; ++i) b.push_back(static_cast<BYTE>(i * 7));
  }
  b.insert(b.end(), {0, 0x3B});
  return b;
}

std::vector<BYTE> HugePcx() {
  std::vector<BYTE> b(128, 0);
  b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8;
  b[8] = (kClaim - 1) & 0xFF, b[9] = (kClaim - 1) >> 8, b[10] = b[8], b[11] = b[9];
  b[65] = 1, b[66] = kClaim & 0xFF, b[67] = kClaim >> 8;
  for (int i = 0; i < 200; ++i) b.insert(b.end(), {0xFF, 0x10});  // runs of 63
  return b;
}

std::vector<BYTE> HugeTiff() {
  std::vector<BYTE> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const struct {
    unsigned tag, type;
    DWORD value;
  } entries[] = {{256, 4, kClaim}, {257, 4, kClaim}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                 {273, 4, 8 + 2 + 9 * 12 + 4}, {277, 3, 1}, {278, 4, kClaim}, {279, 4, 400}};
  Append(b, Le16(static_cast<unsigned>(std::size(entries))));
  for (const auto& e : entries) {
    Append(b, Le16(e.tag));
    Append(b, Le16(e.type));
    Append(b, Le32(1));
    Append(b, e.type == 3 ? std::vector<BYTE>{static_cast<BYTE>(e.value), static_cast<BYTE>(e.value >> 8), 0, 0}
                          : Le32(e.value));
  }
  Append(b, Le32(0));
  b.resize(b.size() + 400, 0x80);
  return b;
}

// A small progressive JPEG with its frame header patched to claim 6000 x 6000.
std::vector<BYTE> HugeProgressiveJpeg(const std::string& scratch) {
  if (!qztest::Convert({"-seed", "3", "-size", "16x16", "plasma:", "-strip", "-interlace", "Plane", scratch}))
    return {};
  std::vector<BYTE> b = qztest::ReadHostFile(scratch);
  for (std::size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC2) {
      b[i + 5] = kClaim >> 8, b[i + 6] = kClaim & 0xFF, b[i + 7] = kClaim >> 8, b[i + 8] = kClaim & 0xFF;
      return b;
    }
  return {};
}

// Pictures in a format the player does not read show the placeholder, as
// damaged ones do: real PNG files (by extension, in capitals, and named
// with no extension or an unknown one), a WebP file, and a PNG file named
// .bmp; beside them a bitmap shows itself.
// An 8000 x 6000 photograph as JPEG (a red-to-blue gradient down the
// picture, a black square at 100-299 and a green quarter at the bottom
// right) shows, stretched over a box and at its natural size, as
// ImageMagick's decode of the file resized to the box, or cut to it, shows.
TEST_F(PicturePlay, CameraSizedJpegShowsStretchedAndAtNaturalSize) {
  ASSERT_TRUE(qztest::Convert({"-size", "8000x6000", "gradient:red-blue", "-fill", "black", "-draw",
                               "rectangle 100,100 299,299", "-fill", "lime", "-draw", "rectangle 4000,3000 7999,5999",
                               "-quality", "92", Pic("camera.jpg")}));
  Picture("camera.jpg", kStretchedBox, 1);
  Picture("camera.jpg", kNaturalBox, 0);
  Play();
  CompareWithDecode(Pic("camera.jpg"));
}

namespace {

// The test photograph: four quarters (red, green, blue, yellow from the top
// left, across then down), a black band down and one across through the
// left and top quarters, a black and a white square near the top left
// corner, and black lines one pixel wide down column 301 and across row 151.
// Colours 0x00RRGGBB.
constexpr std::uint32_t kCameraColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x000000, 0xFFFFFF};
constexpr int kCameraW = 8000, kCameraH = 6000, kCameraLine = 301;

std::uint8_t CameraIndex(int x, int y) {
  if ((x >= 1000 && x < 1200) || (y >= 1200 && y < 1400) || (x >= 100 && x < 200 && y >= 60 && y < 140) ||
      x == kCameraLine || y == kCameraLine - 150)
    return 4;
  if (x >= 200 && x < 260 && y >= 300 && y < 380) return 5;
  return static_cast<std::uint8_t>((x >= kCameraW / 2 ? 1 : 0) + (y >= kCameraH / 2 ? 2 : 0));
}

// Rows of the photograph with the same key are the same.
int CameraRowKey(int y) {
  return (y >= 60 && y < 140) | (y >= 300 && y < 380) << 1 | (y >= 1200 && y < 1400) << 2 | (y >= kCameraH / 2) << 3 |
         (y == kCameraLine - 150) << 4;
}

std::vector<std::uint8_t> CameraRow(int y) {
  std::vector<std::uint8_t> row(kCameraW);
  for (int x = 0; x < kCameraW; ++x) row[x] = CameraIndex(x, y);
  return row;
}

void Put32(std::FILE* f, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void Put16(std::FILE* f, std::uint32_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

// LZW codes of a run of pixels, as GIF codes them (least significant bit
// first, a code wider once the table reaches the width's limit) or as TIFF
// does (most significant bit first, one entry earlier; clear at 4094). A
// clear code starts and an end code ends them.
std::vector<std::uint8_t> Lzw(const std::vector<std::uint8_t>& pixels, int minSize, bool tiff) {
  const int clear = 1 << minSize, end = clear + 1, limit = tiff ? 4094 : 4096;
  std::vector<std::int16_t> child(static_cast<std::size_t>(4096) << minSize, -1);
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int have = 0, width = minSize + 1, next = clear + 2;
  auto put = [&](int code) {
    if (tiff) {
      acc = acc << width | static_cast<std::uint32_t>(code);
      have += width;
      while (have >= 8) out.push_back(static_cast<std::uint8_t>(acc >> (have - 8))), have -= 8;
    } else {
      acc |= static_cast<std::uint32_t>(code) << have;
      have += width;
      while (have >= 8) out.push_back(static_cast<std::uint8_t>(acc)), acc >>= 8, have -= 8;
    }
  };
  put(clear);
  int prefix = -1;
  for (std::uint8_t k : pixels) {
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    std::int16_t& c = child[(static_cast<std::size_t>(prefix) << minSize) + k];
    if (c >= 0) {
      prefix = c;
      continue;
    }
    put(prefix);
    c = static_cast<std::int16_t>(next++);
    if (next == limit) {
      put(clear);
      std::fill(child.begin(), child.end(), -1);
      width = minSize + 1;
      next = clear + 2;
    } else if (next > (1 << width) - (tiff ? 1 : 0) && width < 12) {
      ++width;
    }
    prefix = k;
  }
  if (prefix >= 0) put(prefix);
  put(end);
  if (have > 0) out.push_back(static_cast<std::uint8_t>(tiff ? acc << (8 - have) : acc));
  return out;
}

// The photograph as a 24-bit bitmap, bottom row first.
void WriteCameraBmp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  const std::uint32_t rows = kCameraW * 3 * kCameraH;
  std::fwrite("BM", 1, 2, f);
  for (std::uint32_t v : {rows + 54, 0u, 54u, 40u, static_cast<std::uint32_t>(kCameraW), static_cast<std::uint32_t>(kCameraH)})
    Put32(f, v);
  Put16(f, 1);
  Put16(f, 24);
  for (std::uint32_t v : {0u, rows, 2835u, 2835u, 0u, 0u}) Put32(f, v);
  std::vector<std::uint8_t> line(kCameraW * 3);
  for (int y = kCameraH - 1, key = -1; y >= 0; --y) {
    if (std::exchange(key, CameraRowKey(y)) == key) {
      std::fwrite(line.data(), 1, line.size(), f);
      continue;
    }
    const std::vector<std::uint8_t> row = CameraRow(y);
    for (int x = 0; x < kCameraW; ++x) {
      const std::uint32_t c = kCameraColours[row[x]];
      line[3 * x] = static_cast<std::uint8_t>(c), line[3 * x + 1] = static_cast<std::uint8_t>(c >> 8),
      line[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    std::fwrite(line.data(), 1, line.size(), f);
  }
  ASSERT_EQ(std::fclose(f), 0);
}

// The photograph as an RGB TIFF in strips of 8 rows, uncompressed or LZW.
void WriteCameraTiff(const std::string& path, bool lzw) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite("II*\0\0\0\0\0", 1, 8, f);
  std::vector<std::uint32_t> offsets, counts;
  // A strip whose rows have the keys of the one before is the same.
  std::vector<int> keys, lastKeys;
  std::vector<std::uint8_t> strip;
  for (int top = 0; top < kCameraH; top += 8) {
    keys.clear();
    for (int y = top; y < std::min(top + 8, kCameraH); ++y) keys.push_back(CameraRowKey(y));
    if (keys != lastKeys) {
      strip.clear();
      for (int y = top; y < std::min(top + 8, kCameraH); ++y)
        for (std::uint8_t i : CameraRow(y)) {
          const std::uint32_t c = kCameraColours[i];
          strip.push_back(static_cast<std::uint8_t>(c >> 16));
          strip.push_back(static_cast<std::uint8_t>(c >> 8));
          strip.push_back(static_cast<std::uint8_t>(c));
        }
      if (lzw) strip = Lzw(strip, 8, true);
      lastKeys = keys;
    }
    offsets.push_back(static_cast<std::uint32_t>(std::ftell(f)));
    counts.push_back(static_cast<std::uint32_t>(strip.size()));
    std::fwrite(strip.data(), 1, strip.size(), f);
  }
  const auto arrays = static_cast<std::uint32_t>(std::ftell(f));
  for (std::uint32_t v : offsets) Put32(f, v);
  for (std::uint32_t v : counts) Put32(f, v);
  Put16(f, 8), Put16(f, 8), Put16(f, 8);
  const auto ifd = static_cast<std::uint32_t>(std::ftell(f));
  const auto n = static_cast<std::uint32_t>(offsets.size());
  const std::uint32_t entries[][4] = {
      {256, 4, 1, kCameraW}, {257, 4, 1, kCameraH}, {258, 3, 3, arrays + 8 * n}, {259, 3, 1, lzw ? 5u : 1u},
      {262, 3, 1, 2},        {273, 4, n, arrays},   {277, 3, 1, 3},             {278, 4, 1, 8},
      {279, 4, n, arrays + 4 * n}, {284, 3, 1, 1}};
  Put16(f, static_cast<std::uint32_t>(std::size(entries)));
  for (const auto& e : entries) {
    Put16(f, e[0]), Put16(f, e[1]), Put32(f, e[2]);
    if (e[1] == 3 && e[2] == 1) Put16(f, e[3]), Put16(f, 0);
    else Put32(f, e[3]);
  }
  Put32(f, 0);
  std::fseek(f, 4, SEEK_SET);
  Put32(f, ifd);
  ASSERT_EQ(std::fclose(f), 0);
}

// The photograph as a GIF with a global table of 8 colours, its rows in
// order or interlaced.
void WriteCameraGif(const std::string& path, bool interlaced) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(kCameraW) * kCameraH);
  std::vector<int> order;
  if (interlaced) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < kCameraH; y += step) order.push_back(y);
  } else {
    for (int y = 0; y < kCameraH; ++y) order.push_back(y);
  }
  for (int y : order) {
    const std::vector<std::uint8_t> row = CameraRow(y);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  const std::vector<std::uint8_t> codes = Lzw(pixels, 3, false);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite("GIF89a", 1, 6, f);
  Put16(f, kCameraW), Put16(f, kCameraH);
  std::fputc(0x80 | 2, f), std::fputc(0, f), std::fputc(0, f);
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t c = i < 6 ? kCameraColours[i] : 0x808080;
    std::fputc(static_cast<int>(c >> 16), f), std::fputc(static_cast<int>(c >> 8 & 0xFF), f),
        std::fputc(static_cast<int>(c & 0xFF), f);
  }
  std::fputc(0x2C, f);
  Put16(f, 0), Put16(f, 0), Put16(f, kCameraW), Put16(f, kCameraH);
  std::fputc(interlaced ? 0x40 : 0, f);
  std::fputc(3, f);
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
    std::fputc(static_cast<int>(n), f);
    std::fwrite(codes.data() + at, 1, n, f);
  }
  std::fputc(0, f);
  std::fputc(0x3B, f);
  ASSERT_EQ(std::fclose(f), 0);
}

// The photograph's rows, bottom first or top first, each coded once for
// every run of rows with the same key, written through `write`.
template <class CODE>
void WriteCameraRows(std::FILE* f, bool bottomFirst, CODE code) {
  std::vector<std::uint8_t> coded;
  for (int i = 0, key = -1; i < kCameraH; ++i) {
    const int y = bottomFirst ? kCameraH - 1 - i : i;
    if (std::exchange(key, CameraRowKey(y)) != key) coded = code(CameraRow(y));
    std::fwrite(coded.data(), 1, coded.size(), f);
  }
}

// Runs of equal indices in a row: calls run(index, length) for each, no
// longer than `most`.
template <class RUN>
void Runs(const std::vector<std::uint8_t>& row, int most, RUN run) {
  for (std::size_t x = 0; x < row.size();) {
    std::size_t n = 1;
    while (x + n < row.size() && row[x + n] == row[x] && n < static_cast<std::size_t>(most)) ++n;
    run(row[x], static_cast<int>(n));
    x += n;
  }
}

// The photograph as a run-length coded bitmap of 8 or 4 bits: runs of at
// most 255 pixels, each row ended by its own code. In the 8-bit one, the
// red that starts the top rows (index 0, what pixels no code reaches keep)
// is passed over by moves.
void WriteCameraRleBmp(const std::string& path, int bpp) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite("BM", 1, 2, f);
  for (std::uint32_t v : {0u, 0u, 54u + 4 * 8, 40u, static_cast<std::uint32_t>(kCameraW), static_cast<std::uint32_t>(kCameraH)})
    Put32(f, v);
  Put16(f, 1);
  Put16(f, static_cast<std::uint32_t>(bpp));
  for (std::uint32_t v : {bpp == 8 ? 1u : 2u, 0u, 2835u, 2835u, 8u, 0u}) Put32(f, v);
  for (int i = 0; i < 8; ++i) Put32(f, i < 6 ? kCameraColours[i] : 0x808080);
  WriteCameraRows(f, true, [&](const std::vector<std::uint8_t>& row) {
    std::vector<std::uint8_t> out;
    bool leading = bpp == 8;
    Runs(row, 255, [&](std::uint8_t v, int n) {
      if (leading && v == 0) {
        for (int left = n; left > 0; left -= 255) out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(std::min(left, 255)), 0});
        return;
      }
      leading = false;
      out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(bpp == 8 ? v : v << 4 | v)});
    });
    out.insert(out.end(), {0, 0});
    return out;
  });
  std::fputc(0, f), std::fputc(1, f);
  const auto size = static_cast<std::uint32_t>(std::ftell(f));
  std::fseek(f, 2, SEEK_SET);
  Put32(f, size);
  std::fseek(f, 34, SEEK_SET);
  Put32(f, size - 54 - 4 * 8);
  ASSERT_EQ(std::fclose(f), 0);
}

// The photograph as a run-length coded PCX file: 24 bits in three planes,
// or 8 bits with the palette at its end.
void WriteCameraPcx(const std::string& path, bool colour) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::vector<std::uint8_t> header(128, 0);
  header[0] = 0x0A, header[1] = 5, header[2] = 1, header[3] = 8;
  header[8] = (kCameraW - 1) & 0xFF, header[9] = (kCameraW - 1) >> 8;
  header[10] = (kCameraH - 1) & 0xFF, header[11] = (kCameraH - 1) >> 8;
  header[12] = header[14] = 72;
  header[65] = colour ? 3 : 1, header[66] = kCameraW & 0xFF, header[67] = kCameraW >> 8;
  std::fwrite(header.data(), 1, header.size(), f);
  WriteCameraRows(f, false, [&](const std::vector<std::uint8_t>& row) {
    std::vector<std::uint8_t> out;
    for (int plane = 0; plane < (colour ? 3 : 1); ++plane)
      Runs(row, 63, [&](std::uint8_t v, int n) {
        const std::uint8_t b = colour ? static_cast<std::uint8_t>(kCameraColours[v] >> (16 - 8 * plane)) : v;
        if (n == 1 && b < 0xC0) out.push_back(b);
        else out.insert(out.end(), {static_cast<std::uint8_t>(0xC0 | n), b});
      });
    return out;
  });
  if (!colour) {
    std::fputc(0x0C, f);
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = i < 6 ? kCameraColours[i] : 0x808080;
      std::fputc(static_cast<int>(c >> 16), f), std::fputc(static_cast<int>(c >> 8 & 0xFF), f),
          std::fputc(static_cast<int>(c & 0xFF), f);
    }
  }
  ASSERT_EQ(std::fclose(f), 0);
}

// The photograph as a run-length coded TGA file: 24-bit colour bottom row
// first, or colour-mapped top row first with each row stored from its
// right end.
void WriteCameraTga(const std::string& path, bool mapped) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  const std::uint8_t header[18] = {0, static_cast<std::uint8_t>(mapped ? 1 : 0), static_cast<std::uint8_t>(mapped ? 9 : 10),
                                   0, 0, static_cast<std::uint8_t>(mapped ? 8 : 0), 0, static_cast<std::uint8_t>(mapped ? 24 : 0),
                                   0, 0, 0, 0, kCameraW & 0xFF, kCameraW >> 8, kCameraH & 0xFF, kCameraH >> 8,
                                   static_cast<std::uint8_t>(mapped ? 8 : 24), static_cast<std::uint8_t>(mapped ? 0x30 : 0)};
  std::fwrite(header, 1, sizeof header, f);
  if (mapped)
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t c = i < 6 ? kCameraColours[i] : 0x808080;
      std::fputc(static_cast<int>(c & 0xFF), f), std::fputc(static_cast<int>(c >> 8 & 0xFF), f),
          std::fputc(static_cast<int>(c >> 16), f);
    }
  WriteCameraRows(f, !mapped, [&](std::vector<std::uint8_t> row) {
    if (mapped) std::reverse(row.begin(), row.end());
    std::vector<std::uint8_t> out;
    Runs(row, 128, [&](std::uint8_t v, int n) {
      out.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
      const std::uint32_t c = kCameraColours[v];
      if (mapped) out.push_back(v);
      else out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16)});
    });
    return out;
  });
  ASSERT_EQ(std::fclose(f), 0);
}

// The photograph as a GEM image of three planes with its colour table:
// each row's planes in solid runs and literal bytes, and each run of equal
// rows written once with a repeat count (up to 255).
void WriteCameraGem(const std::string& path) {
  std::vector<std::uint8_t> b;
  for (unsigned v : {1u, 11u + 3 * 8, 3u, 1u, 85u, 85u, static_cast<unsigned>(kCameraW), static_cast<unsigned>(kCameraH)})
    Put16BE(b, v);
  b.insert(b.end(), {'X', 'I', 'M', 'G', 0, 0});
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t c = i < 6 ? kCameraColours[i] : 0x808080;
    for (int shift : {16, 8, 0}) Put16BE(b, (c >> shift & 0xFF) == 0xFF ? 1000 : (c >> shift & 0xFF) * 1000 / 255);
  }
  const auto code = [](const std::vector<std::uint8_t>& row) {
    std::vector<std::uint8_t> out;
    for (int plane = 0; plane < 3; ++plane) {
      std::vector<std::uint8_t> bytes(kCameraW / 8, 0);
      for (int x = 0; x < kCameraW; ++x)
        if (row[x] >> plane & 1) bytes[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      for (std::size_t at = 0; at < bytes.size();) {
        std::size_t n = 1;
        while (at + n < bytes.size() && bytes[at + n] == bytes[at] && n < 127) ++n;
        if ((bytes[at] == 0 || bytes[at] == 0xFF) && n > 1) {
          out.push_back(static_cast<std::uint8_t>((bytes[at] ? 0x80 : 0) | n));
        } else {
          n = 1;
          while (at + n < bytes.size() && n < 255 && bytes[at + n] != 0 && bytes[at + n] != 0xFF) ++n;
          out.insert(out.end(), {0x80, static_cast<std::uint8_t>(n)});
          out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        }
        at += n;
      }
    }
    return out;
  };
  for (int y = 0; y < kCameraH;) {
    int n = 1;
    while (y + n < kCameraH && n < 255 && CameraRowKey(y + n) == CameraRowKey(y)) ++n;
    if (n > 1) b.insert(b.end(), {0, 0, 0xFF, static_cast<std::uint8_t>(n)});
    const std::vector<std::uint8_t> line = code(CameraRow(y));
    b.insert(b.end(), line.begin(), line.end());
    y += n;
  }
  ASSERT_TRUE(qztest::WriteHostFile(path, b));
}

// The photograph as a JPEG (colour not subsampled, so that a line one
// pixel wide stays one pixel wide), made from the bitmap.
void WriteCameraJpeg(const std::string& path) {
  const std::string bmp = path + ".bmp";
  WriteCameraBmp(bmp);
  ASSERT_TRUE(qztest::Convert({bmp, "-sampling-factor", "1x1", "-quality", "95", path}));
  fs::remove(bmp);
}

}  // namespace

// A photograph file and how it is checked.
struct CameraCASE {
  const char* file;
  void (*write)(const std::string&);
  int tolerance;  // of each channel
  // A file ImageMagick reads, with the same picture, where it does not
  // read the case's own file (GEM images) or reads its rows in another
  // order (TGA).
  void (*reference)(const std::string&) = nullptr;
};

// Each photograph, stretched over a box and at its natural size, shows as
// ImageMagick's decode of the same file (or the reference) resized to the
// box, or cut to it. At natural size what shows is decoded at full size:
// the lines one pixel wide show black and one pixel wide (near black and
// beside colour within the tolerance).
void PicturePlay::ShowCameraSized(const std::vector<CameraCASE>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    c.write(Pic(c.file));
    page->DeleteChildren();
    Picture(c.file, kStretchedBox, 1);
    Picture(c.file, kNaturalBox, 0);
    fs::remove_all(folder / "frames");
    Play();
    if (c.reference) {
      c.reference(Pic("reference.bmp"));
      CompareWithDecode(Pic("reference.bmp"));
      fs::remove(Pic("reference.bmp"));
    } else {
      CompareWithDecode(Pic(c.file));
    }
    int wrong = 0;
    const auto black = [&](int x, int y) {
      const std::uint32_t v = Probe(x, y);
      return (v >> 16 & 0xFF) <= static_cast<std::uint32_t>(c.tolerance) &&
             (v >> 8 & 0xFF) <= static_cast<std::uint32_t>(c.tolerance) &&
             (v & 0xFF) <= static_cast<std::uint32_t>(c.tolerance);
    };
    for (int t = 10; t < 300; t += 17) {
      if (std::abs(t - (kCameraLine - 150)) < 3) continue;
      const POINT down{kNaturalBox.left + kCameraLine, kNaturalBox.top + t};
      const POINT across{kNaturalBox.left + t, kNaturalBox.top + kCameraLine - 150};
      for (const auto& [p, dx, dy] : {std::tuple{down, 1, 0}, {across, 0, 1}})
        if (!black(p.x, p.y) || black(p.x - dx, p.y - dy) || black(p.x + dx, p.y + dy))
          if (++wrong <= 3)
            ADD_FAILURE() << "the line at " << p.x << "," << p.y << ": " << std::hex << Probe(p.x - dx, p.y - dy) << " "
                          << Probe(p.x, p.y) << " " << Probe(p.x + dx, p.y + dy);
    }
    EXPECT_EQ(wrong, 0);
    fs::remove(Pic(c.file));
  }
}

// An 8000 x 6000 photograph (48 million pixels, over the readers' bound) as
// a 24-bit bitmap, an uncompressed and an LZW TIFF, a GIF in order and
// interlaced, and a JPEG.
TEST_F(PicturePlay, CameraSizedPicturesShowStretchedAndAtNaturalSize) {
  ShowCameraSized({
      {"camera.bmp", WriteCameraBmp, 0},
      {"camera.tif", [](const std::string& p) { WriteCameraTiff(p, false); }, 0},
      {"lzw.tif", [](const std::string& p) { WriteCameraTiff(p, true); }, 0},
      {"camera.gif", [](const std::string& p) { WriteCameraGif(p, false); }, 0},
      {"interlaced.gif", [](const std::string& p) { WriteCameraGif(p, true); }, 0},
      {"camera.jpg", WriteCameraJpeg, 48},
  });
}

// The same photograph run-length coded: bitmaps of 8 bits (skipping by
// moves) and 4 bits, a 24-bit and a palette PCX, a colour TGA bottom row
// first and a colour-mapped one stored from the top right, and a GEM image
// of three planes with repeated lines.
TEST_F(PicturePlay, RunLengthCodedCameraSizedPicturesShowStretchedAndAtNaturalSize) {
  ShowCameraSized({
      {"rle8.bmp", [](const std::string& p) { WriteCameraRleBmp(p, 8); }, 0},
      {"rle4.bmp", [](const std::string& p) { WriteCameraRleBmp(p, 4); }, 0},
      {"camera.pcx", [](const std::string& p) { WriteCameraPcx(p, true); }, 0},
      {"palette.pcx", [](const std::string& p) { WriteCameraPcx(p, false); }, 0},
      {"camera.tga", [](const std::string& p) { WriteCameraTga(p, false); }, 0, WriteCameraBmp},
      {"mapped.tga", [](const std::string& p) { WriteCameraTga(p, true); }, 0, WriteCameraBmp},
      {"camera.img", WriteCameraGem, 0, WriteCameraBmp},
  });
}

// A metafile of 3000 x 400 pixels (magenta bars 100 wide, 200 apart, on
// nothing) at its natural size in a box moved 1500 pixels left of the
// window, held with an inverting flash: the bars that show (those of its
// right half, beyond the top left part a natural-size picture keeps) turn
// green while the flash is on, and the gaps between them stay the page's
// white; opaque and transparent alike. (Before: the kept top left part's
// mask was used, which lies outside the window, and nothing turned over.)
TEST_F(PicturePlay, InvertingFlashOfAMovedNaturalSizeMetafileTurnsOverWhatShows) {
  qztest::EmfWriter emf(0, 0, 3000, 400);
  emf.SolidBrush(1, kMagenta).Select(1).Pen(2, 5, 0, 0).Select(2);
  for (int k = 0; k < 15; ++k) emf.Rect(k * 200 + 50, 50, k * 200 + 150, 350);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("bars.emf"), emf.Bytes()));
  for (int transparent : {0, 1}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    page->DeleteChildren();
    ShapeIMAGE* bars = Picture("bars.emf", RECT{-1500, 20, 1500, 420});
    bars->Transparent = transparent;
    bars->TransColor = 0x123456;
    HoldFirstWithInvertingFlash();
    fs::remove_all(folder / "frames");
    Play(2400, 100);
    // Bars show at 150-249, 350-449 and 550-649 across, 70-369 down.
    ExpectFlashing(200, 200, [&](const std::string& name, bool on) {
      for (int x : {180, 200, 230, 380, 400, 430, 580, 600})
        for (int y : {80, 200, 350})
          EXPECT_TRUE(Is(x, y, on ? kGreen : kMagenta)) << name << " bar at " << x << "," << y << ": " << std::hex << Probe(x, y);
      for (int x : {100, 300, 500})
        for (int y : {40, 200, 400})
          EXPECT_TRUE(Is(x, y, kWhite)) << name << " gap at " << x << "," << y << ": " << std::hex << Probe(x, y);
    });
  }
}

// A bitmap stretched over a box too large for the picture to be kept
// (2000 x 1500, reaching past the window on every side) and held with an
// inverting flash turns over where it shows: green while the flash is on,
// magenta while off (before: it never turned over).
TEST_F(PicturePlay, InvertingFlashOfAPictureTooLargeToKeepTurnsItOver) {
  ASSERT_TRUE(qztest::Convert({"-size", "40x30", "xc:magenta", "-type", "TrueColor", Pic("large.bmp")}));
  Picture("large.bmp", RECT{-600, -500, 1400, 1000}, 1);
  HoldFirstWithInvertingFlash();
  Play(2400, 100);
  ExpectFlashing(320, 240, [&](const std::string& name, bool on) {
    for (int x : {5, 320, 630})
      for (int y : {5, 240, 470})
        EXPECT_TRUE(Is(x, y, on ? kGreen : kMagenta)) << name << " at " << x << "," << y << ": " << std::hex << Probe(x, y);
  });
}

// The metafile of magenta bars over a green rectangle, stretched over a box
// and entering row by row or column by column (piece transitions): while
// it enters, what is between its bars is the green under it, as it is once
// it has entered (before: black in the rows or columns already shown).
TEST_F(PicturePlay, MetafileEnteringPieceByPieceShowsWhatIsUnderIt) {
  qztest::EmfWriter emf(0, 0, 600, 300);
  emf.SolidBrush(1, kMagenta).Select(1).Pen(2, 5, 0, 0).Select(2);
  for (int k = 0; k < 3; ++k) emf.Rect(k * 200 + 50, 0, k * 200 + 150, 300);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("bars.emf"), emf.Bytes()));
  for (int mode : {29, 30}) {
    SCOPED_TRACE(mode);
    page->DeleteChildren();
    auto* under = Add(CLS_SHAPERECT, new ShapeRECT(0, 0, 640, 480));
    under->PenLineType = 0;
    under->Fill->Type = FILL_SOLID;
    under->BrushColor1 = 0x00FF00;
    Picture("bars.emf", RECT{20, 20, 620, 320}, 1);
    auto* node = static_cast<ObjectNODE*>(page->GetFirstChild()->Next());
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    node->GetObjectScript()->EnterScript->Mode = mode;
    node->GetObjectScript()->EnterScript->During = 20;
    fs::remove_all(folder / "frames");
    Play(3500, 100);
    int entering = 0;
    for (const auto& e : fs::directory_iterator(folder / "frames")) {
      ASSERT_TRUE(ReadPngFile(e.path().string(), frame));
      int bars = 0;
      for (int x : {120, 320, 520})
        for (int y : {40, 170, 300}) bars += Is(x, y, kMagenta);
      entering += bars > 0 && bars < 9;
      for (int x : {40, 220, 420, 610})
        for (int y : {40, 100, 170, 240, 300})
          EXPECT_TRUE(Is(x, y, kGreen)) << e.path().filename() << " between the bars at " << x << "," << y << ": "
                                        << std::hex << Probe(x, y);
    }
    EXPECT_GT(entering, 2);
    for (int x : {120, 320, 520}) EXPECT_TRUE(Is(x, 170, kMagenta)) << "entered, at " << x;
  }
}

// A picture stretched over a box beyond the bound is drawn from its file
// each time it is painted, and keeps no bitmap. Entering column by column
// or sliding in from the left, it shows
// at every step what the same picture kept in the cache shows (made
// transparent through a colour it lacks): the part each step shows, where
// it shows it (before, cell transitions showed nothing of it until they
// ended, and sliding pieces showed the whole picture squeezed).
TEST_F(PicturePlay, PicturesDrawnFromTheirFileEnterAsKeptPicturesDo) {
  // Four quadrants of a picture stretched over 1700 x 1600; the page shows
  // a part of each.
  ASSERT_TRUE(qztest::Convert({"-size", "40x30", "xc:red", "-size", "40x30", "xc:lime", "+append", "(", "-size",
                               "40x30", "xc:blue", "-size", "40x30", "xc:yellow", "+append", ")", "-append", "-type",
                               "TrueColor", "BMP3:" + Pic("quads.bmp")}));
  constexpr std::uint32_t kGrey = 0x808080;
  for (int mode : {30, 65}) {
    SCOPED_TRACE(mode);
    std::vector<GdiSurface> frames[2];
    for (int kept = 0; kept < 2; ++kept) {
      page->DeleteChildren();
      auto* under = Add(CLS_SHAPERECT, new ShapeRECT(0, 0, 640, 480));
      under->PenLineType = 0;
      under->BrushColor1 = static_cast<int>(kGrey);
      ShapeIMAGE* picture = Picture("quads.bmp", RECT{-600, -500, 1100, 1100}, 1);
      picture->Transparent = kept;
      picture->TransColor = 0x123456;
      ASSERT_EQ(picture->IsLargePicture(), !kept);
      auto* node = static_cast<ObjectNODE*>(page->GetFirstChild()->Next());
      if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
      page->GetPageScript()->EnterOption = EO_TOGETHER;
      node->GetObjectScript()->EnterScript->Mode = mode;
      node->GetObjectScript()->EnterScript->During = 20;
      fs::remove_all(folder / "frames");
      Play(2400, 200);
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(folder / "frames")) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        frames[kept].emplace_back();
        ASSERT_TRUE(ReadPngFile(f.string(), frames[kept].back()));
      }
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    int partial = 0;
    for (std::size_t i = 0; i < frames[0].size(); ++i) {
      int differing = 0, grey = 0, points = 0;
      for (int y = 2; y < 480; y += 6)
        for (int x = 2; x < 640; x += 6) {
          const std::uint32_t a = frames[0][i].Row(y)[x] & 0xFFFFFF, b = frames[1][i].Row(y)[x] & 0xFFFFFF;
          ++points;
          grey += b == kGrey;
          differing += a != b;
        }
      partial += grey > points / 10 && grey < points * 9 / 10;
      // Cell and quadrant edges may fall a pixel apart in the two ways of
      // stretching.
      EXPECT_LT(differing, points / 50) << "frame " << i << ": " << differing << " of " << points
                                        << " points differ from the kept picture's";
    }
    EXPECT_GE(partial, 2) << "steps showing a part of the picture";
  }
}

// A panorama bitmap 40,000 pixels wide (24 bits, 1000 rows: a file of
// 120 MB, kept sparse here) is over the side bound, which no reduction
// mends: the header says so before the file's rows are read, so the
// player's memory does not grow by them.
TEST_F(PicturePlay, PictureOverTheSizeBoundIsRefusedByItsHeader) {
  Play();
  const long plainKb = peakKb;
  fs::remove_all(folder / "frames");
  std::vector<BYTE> header(54, 0);
  header[0] = 'B';
  header[1] = 'M';
  const DWORD rows = 40000 * 3 * 1000;
  qztest::PutDword(header, 2, rows + 54);
  qztest::PutDword(header, 10, 54);
  qztest::PutDword(header, 14, 40);
  qztest::PutDword(header, 18, 40000);
  qztest::PutDword(header, 22, 1000);
  qztest::PutDword(header, 26, 1 | 24 << 16);
  qztest::PutDword(header, 34, rows);
  ASSERT_TRUE(qztest::WriteHostFile(Pic("panorama.bmp"), header));
  fs::resize_file(Pic("panorama.bmp"), rows + 54);
  Picture("panorama.bmp", RECT{10, 10, 70, 70});
  Play();
  EXPECT_LT(peakKb - plainKb, 48 * 1024) << "peak " << peakKb << " kB, without the picture " << plainKb << " kB";
  EXPECT_TRUE(Is(15, 15, kSky)) << "the box shows the placeholder: " << std::hex << Probe(15, 15);
}

TEST_F(PicturePlay, PicturesInFormatsNotReadShowThePlaceholder) {
  const char* const files[] = {"photo.png", "PHOTO2.PNG", "photo", "photo.xyz", "photo.webp", "png.bmp"};
  const char* const formats[] = {"PNG:", "PNG:", "PNG:", "PNG:", "WEBP:", "PNG:"};
  for (std::size_t i = 0; i < std::size(files); ++i) {
    ASSERT_TRUE(qztest::Convert({"-size", "64x48", "xc:magenta", std::string(formats[i]) + Pic(files[i])}))
        << files[i];
    const LONG x = 10 + 75 * static_cast<LONG>(i);
    Picture(files[i], RECT{x, 10, x + 60, 70});
  }
  ASSERT_TRUE(qztest::Convert({"-size", "64x48", "xc:magenta", "-type", "TrueColor", Pic("shown.bmp")}));
  Picture("shown.bmp", RECT{10, 100, 70, 160});
  Play();
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const LONG x = 10 + 75 * static_cast<LONG>(i);
    EXPECT_TRUE(Is(x + 5, 15, kSky) && Is(x + 25, 38, kHill))
        << files[i] << " is not the placeholder: " << std::hex << Probe(x + 5, 15) << " " << Probe(x + 25, 38);
  }
  EXPECT_TRUE(Is(15, 105, kMagenta) && Is(60, 140, kMagenta)) << "the bitmap";
}

TEST_F(PicturePlay, TinyFilesClaimingHugePicturesCostNoMemory) {
  // The same title without the pictures gives the player's own peak.
  Play();
  const long plainKb = peakKb;
  fs::remove_all(folder / "frames");

  std::vector<std::pair<std::string, std::vector<BYTE>>> files = {
      {"huge.tga", HugeTga()}, {"huge.gif", HugeGif()}, {"huge.pcx", HugePcx()}, {"huge.tif", HugeTiff()},
      {"huge.jpg", HugeProgressiveJpeg(Pic("small.jpg"))}, {"huge.img", GemImage(kClaim, kClaim, 0)}};
  qztest::EmfWriter emf(0, 0, 7000, 7500);
  emf.SolidBrush(1, kMagenta).Select(1).Rect(10, 10, 60, 60);
  files.push_back({"huge.emf", emf.Bytes()});
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_GE(files[i].second.size(), 16u) << files[i].first;
    ASSERT_LT(files[i].second.size(), 4096u) << files[i].first;
    ASSERT_TRUE(qztest::WriteHostFile(Pic(files[i].first), files[i].second));
    const LONG x = 10 + 75 * static_cast<LONG>(i);
    Picture(files[i].first, RECT{x, 10, x + 60, 70});
  }
  Play();
  // A 6000 x 6000 picture is 108 MB of rows and 144 MB of screen bitmap;
  // the files can back a few thousand pixels at most.
  EXPECT_LT(peakKb - plainKb, 48 * 1024) << "peak " << peakKb << " kB, without the pictures " << plainKb << " kB";
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    const LONG x = 10 + 75 * static_cast<LONG>(i);
    EXPECT_TRUE(Is(x + 5, 15, kSky)) << files[i].first << " is refused as damaged: " << std::hex << Probe(x + 5, 15);
  }
  const LONG emfX = 10 + 75 * static_cast<LONG>(files.size() - 1);
  EXPECT_TRUE(Is(emfX + 20, 30, kMagenta)) << "the metafile still shows its top left";
}

}  // namespace pictureplay
