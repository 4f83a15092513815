// Metafiles of other producers and renderers (test-only tools): Windows
// metafiles written here, drawn by our player and by libwmf's wmf2gd and
// compared region by region (away from the edges of shapes, where the two
// rasterizers may differ by a pixel, both must show the same colour), and
// an enhanced metafile made by pstoedit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/media/metafile/MetaWriters.h"

namespace {

using qztest::MetaBytes;
using qztest::WmfWriter;

constexpr int kW = 192, kH = 96;

// The nearest of the colours the pictures use, as an index.
int ColourClass(int r, int g, int b) {
  static const int kColours[][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 160, 0}};
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 5; ++i) {
    const int d = (r - kColours[i][0]) * (r - kColours[i][0]) + (g - kColours[i][1]) * (g - kColours[i][1]) +
                  (b - kColours[i][2]) * (b - kColours[i][2]);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

class OtherProducers : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(std::make_unique<HeadlessBackend>());
    GdiResetForTests();
    folder = qztest::MakeTempFolder("libwmf");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    GdiResetForTests();
    ResetBackend();
  }

  // Colour classes of our player's drawing of the file at kW x kH.
  std::vector<int> Ours(const std::string& path) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(kW, kH, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    const RECT all{0, 0, kW, kH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CWmfFile player;
    EXPECT_TRUE(player.Load(path.c_str()));
    player.Play(dc, &all, FALSE);
    std::vector<int> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        out.push_back(ColourClass(GetRValue(c), GetGValue(c), GetBValue(c)));
      }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return out;
  }

  // The same from wmf2gd's PNG, scaled to kW x kH.
  std::vector<int> Theirs(const std::string& path) {
    const std::string png = folder + "/theirs.png";
    if (!qztest::RunProgram({"wmf2gd", "-t", "png", "--maxwidth=" + std::to_string(kW),
                             "--maxheight=" + std::to_string(kH), "--maxsize", "-o", png, path}))
      return {};
    const std::string scaled = folder + "/scaled.png";
    if (!qztest::Convert({png, "-filter", "point", "-resize", std::to_string(kW) + "x" + std::to_string(kH) + "!",
                          scaled}))
      return {};
    const std::vector<std::uint8_t> rgb = qztest::MagickRgb(scaled, folder + "/rgb");
    if (rgb.size() != static_cast<std::size_t>(kW) * kH * 3) return {};
    std::vector<int> out;
    for (std::size_t i = 0; i < rgb.size(); i += 3) out.push_back(ColourClass(rgb[i], rgb[i + 1], rgb[i + 2]));
    return out;
  }

  // Share of the pixels whose 5 x 5 neighbourhood is of one class in both
  // drawings on which the drawings agree.
  static double Agreement(const std::vector<int>& a, const std::vector<int>& b, int* compared) {
    int same = 0, n = 0;
    for (int y = 2; y < kH - 2; ++y)
      for (int x = 2; x < kW - 2; ++x) {
        bool flat = true;
        for (int dy = -2; dy <= 2 && flat; ++dy)
          for (int dx = -2; dx <= 2 && flat; ++dx) {
            const std::size_t i = static_cast<std::size_t>(y + dy) * kW + (x + dx), c = static_cast<std::size_t>(y) * kW + x;
            flat = a[i] == a[c] && b[i] == b[c];
          }
        if (!flat) continue;
        ++n;
        same += a[static_cast<std::size_t>(y) * kW + x] == b[static_cast<std::size_t>(y) * kW + x];
      }
    *compared = n;
    return n ? static_cast<double>(same) / n : 0;
  }

  std::string Save(const std::string& name, const MetaBytes& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string folder;
};

MetaBytes Points(std::initializer_list<int> values) {
  MetaBytes b;
  for (int v : values) qztest::Put16(b, static_cast<unsigned>(v) & 0xFFFF);
  return b;
}

TEST_F(OtherProducers, ShapesMatchLibwmfRegionByRegion) {
  if (std::system("command -v wmf2gd > /dev/null 2>&1") != 0) GTEST_SKIP() << "wmf2gd is not installed";
  struct Picture {
    const char* name;
    MetaBytes bytes;
  };
  const std::vector<Picture> pictures = {
      {"shapes.wmf", WmfWriter(8)
                         .WindowOrg(0, 0)
                         .WindowExt(2880, 1440)
                         .Pen(5, 0, 0)
                         .Select(0)
                         .SolidBrush(0xFFFFFF)
                         .Select(1)
                         .Rect(0, 0, 2880, 1440)  // the whole picture, so that libwmf's box is the bounds
                         .SolidBrush(0x0000FF)
                         .Select(2)
                         .Rect(150, 150, 1300, 1300)
                         .SolidBrush(0xFF0000)
                         .Select(3)
                         // (libwmf's raster output leaves ellipses unfilled: polygons here)
                         .Raw(0x0538, Points({2, 4, 4, 1500, 150, 2750, 150, 2750, 700, 1500, 700, 1600, 900, 2700,
                                              900, 2150, 1350, 2150, 1350}))  // POLYPOLYGON
                         .SolidBrush(0x00A000)
                         .Select(4)
                         .Raw(0x0324, Points({3, 400, 1200, 1000, 1200, 700, 400}))  // POLYGON
                         .Placeable(0, 0, 2880, 1440, 1440)},
      {"origin.wmf", WmfWriter(8)
                         .WindowOrg(500, 200)
                         .WindowExt(5760, 2880)
                         .Pen(5, 0, 0)
                         .Select(0)
                         .SolidBrush(0xFFFFFF)
                         .Select(1)
                         .Rect(500, 200, 6260, 3080)
                         .SolidBrush(0x000000)
                         .Select(2)
                         .Rect(3000, 500, 5500, 2200)
                         .SolidBrush(0xFF0000)
                         .Select(3)
                         .Record(0x061C, {600, 600, 2600, 2500, 300, 800})  // ROUNDRECT
                         .Placeable(500, 200, 6260, 3080, 2880)},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string path = Save(p.name, p.bytes);
    const std::vector<int> ours = Ours(path), theirs = Theirs(path);
    ASSERT_EQ(theirs.size(), ours.size());
    int compared = 0;
    const double agreement = Agreement(ours, theirs, &compared);
    EXPECT_GT(compared, kW * kH / 2);
    EXPECT_GT(agreement, 0.97);
    // The drawings are not blank: several colours show.
    std::vector<int> seen(5, 0);
    for (int c : ours) seen[static_cast<std::size_t>(c)] = 1;
    EXPECT_GE(seen[0] + seen[1] + seen[2] + seen[3] + seen[4], 3);
  }
}

// An enhanced metafile made by pstoedit from PostScript written here: a red
// square, a blue disc and a black line across. The picture sets its own
// window and viewport extents (1440 to 96) and writes its bounds in its own
// units (20 a point): its size is its frame, 180 by 80 points, in pixels of
// the screen, and the frame is fitted to the target with its own mapping
// inside, in either order of the two records.
TEST_F(OtherProducers, EnhancedMetafileFromPstoeditPlays) {
  if (std::system("command -v pstoedit > /dev/null 2>&1") != 0) GTEST_SKIP() << "pstoedit is not installed";
  const std::string ps = folder + "/shapes.ps", emf = folder + "/shapes.emf";
  std::ofstream(ps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
                       "1 0 0 setrgbcolor 10 10 moveto 90 10 lineto 90 90 lineto 10 90 lineto closepath fill\n"
                       "0 0 1 setrgbcolor 150 50 40 0 360 arc closepath fill\n"
                       "0 setgray 4 setlinewidth 10 50 moveto 190 50 lineto stroke\nshowpage\n";
  ASSERT_TRUE(qztest::RunProgram({"pstoedit", "-q", "-f", "emf", ps, emf}));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(360, 170, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  const RECT all{0, 0, 360, 170};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  CEmfFile player;
  ASSERT_TRUE(player.Load(emf.c_str()));
  RECT bounds;
  player.GetBounds(&bounds);
  // 180 by 80 points of drawing, in pixels of 1/96 inch.
  EXPECT_NEAR(bounds.right - bounds.left, 240, 3);
  EXPECT_NEAR(bounds.bottom - bounds.top, 107, 3);
  // The frame (10..190 x 10..90 points) onto 300 x 150 pixels: 5/3 pixel a
  // point across, 15/8 down.
  const RECT box{40, 10, 340, 160};
  player.Play(dc, &box, FALSE);
  auto at = [&](double px, double py) {
    return GetPixel(dc, 40 + static_cast<int>((px - 10) * 300 / 180), 10 + static_cast<int>((90 - py) * 150 / 80)) &
           0xFFFFFF;
  };
  EXPECT_EQ(at(30, 30), RGB(255, 0, 0));     // the square, lower left
  EXPECT_EQ(at(80, 80), RGB(255, 0, 0));     // and upper right
  EXPECT_EQ(at(150, 80), RGB(0, 0, 255));    // the disc, top
  EXPECT_EQ(at(180, 58), RGB(0, 0, 255));    // and right, above the line
  EXPECT_EQ(at(120, 50), RGB(0, 0, 0));      // the line
  EXPECT_EQ(at(120, 80), RGB(255, 255, 255));
  EXPECT_EQ(at(100, 20), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 20, 80) & 0xFFFFFF, RGB(255, 255, 255)) << "nothing left of the target";
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace
