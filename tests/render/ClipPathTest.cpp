#include "render/ClipPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/Arcs.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"

namespace {

constexpr int W = 160, H = 60;
constexpr std::uint32_t kBack = 0x101010, kInk = 0xA0B0C0;

// A window device over the whole surface, cleared to the background.
std::unique_ptr<WinDC> MakeDevice(GdiSurface& surface, HDC hdc, int w, int h) {
  std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
  auto dc = std::make_unique<WinDC>(hdc, 1);
  dc->width = w;
  dc->height = h;
  dc->mappingActive = 0;
  dc->SetClipRect(RECT{0, 0, w - 1, h - 1});
  return dc;
}

class ClipPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    surface.Resize(W, H);
    hdc = GdiCreateSurfaceDC(&surface);
  }
  void TearDown() override {
    GdiDeleteSurfaceDC(hdc);
    ResetWinDCShared();
  }
  std::unique_ptr<WinDC> Make() { return MakeDevice(surface, hdc, W, H); }
  std::vector<bool> Inked() const {
    std::vector<bool> v(surface.pixels.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = (surface.pixels[i] & 0xFFFFFF) == kInk;
    return v;
  }
  GdiSurface surface;
  HDC hdc = nullptr;
};

struct Ellipse {
  POINT p[16];
  std::uint8_t k[16];
  int n;
  Ellipse(int x1, int y1, int x2, int y2) { n = MakeRoundRectPath(p, k, x1, y1, x2, y2, -1); }
};

// A comb from (0, base): teeth rising to top, `width` wide every `period`
// pixels from x0, their gaps coming down to bottom.
std::vector<POINT> Comb(int teeth, int x0, int period, int width, int top, int bottom, int base) {
  std::vector<POINT> comb;
  comb.push_back({0, base});
  for (int t = 0; t < teeth; ++t) {
    int x = x0 + t * period;
    comb.push_back({x, top});
    comb.push_back({x + width, top});
    comb.push_back({x + width, bottom});
    comb.push_back({x + period, bottom});
  }
  comb.push_back({x0 + teeth * period, base});
  return comb;
}

TEST_F(ClipPathTest, TwoCirclesClipToTheirIntersection) {
  Ellipse a(10, 5, 60, 55), b(40, 5, 90, 55);
  auto dc = Make();
  dc->FillPolygon(a.p, a.k, a.n, kRopCopy, kInk, 0);
  std::vector<bool> fa = Inked();
  dc = Make();
  dc->FillPolygon(b.p, b.k, b.n, kRopCopy, kInk, 0);
  std::vector<bool> fb = Inked();

  dc = Make();
  ASSERT_EQ(dc->PushClipPath(a.p, a.k, a.n, 0, nullptr), 1);
  ASSERT_EQ(dc->PushClipPath(b.p, b.k, b.n, 0, nullptr), 1);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, W - 1, H - 1, kRopCopy, kInk);
  std::vector<bool> both = Inked();
  int n = 0;
  for (std::size_t i = 0; i < both.size(); ++i) {
    ASSERT_EQ(both[i], fa[i] && fb[i]) << "pixel " << i % W << "," << i / W;
    n += both[i];
  }
  EXPECT_GT(n, 300);
  // Popping the second returns to the first alone.
  dc->PopClipPath();
  std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, W - 1, H - 1, kRopCopy, kInk);
  EXPECT_EQ(Inked(), fa);
  dc->PopClipPath();
  dc->PopClipPath();  // depth 0: nothing
  EXPECT_EQ(dc->clipCount, 0);
}

// An ellipse clip painted again and again, as a page repaints it (its mask
// band then converted from the bands the converter keeps), under a clip box
// cut short, a fill starting at a row inside it, a second path cut over it
// and the ellipse moved: every frame paints what it paints with each band
// traced afresh.
TEST_F(ClipPathTest, RepaintedEllipseClipsPaintAsTracedAfresh) {
  struct FRAME {
    RECT clip;
    int fillTop;
    bool second;
    int shift;
  };
  const RECT all{0, 0, W - 1, H - 1};
  const FRAME frames[] = {{all, 0, false, 0},           {all, 0, false, 0},  {{0, 0, W - 1, 30}, 0, false, 0},
                          {all, 17, false, 0},          {all, 0, true, 0},   {all, 0, false, 1},
                          {{5, 3, 100, 50}, 9, true, 0}, {all, 0, false, 0}, {{5, 3, 100, 50}, 9, true, 0}};
  auto paint = [&](const FRAME& f) {
    auto dc = Make();
    dc->SetClipRect(f.clip);
    Ellipse a(10 + f.shift, 5, 61 + f.shift, 54), b(40, 2, 90, 57);
    EXPECT_EQ(dc->PushClipPath(a.p, a.k, a.n, 1, nullptr), 1);
    if (f.second) {
      EXPECT_EQ(dc->PushClipPath(b.p, b.k, b.n, 0, nullptr), 1);
    }
    dc->DeviceINFO::FillRect(dc.get(), 0, f.fillTop, W - 1, H - 1, kRopCopy, kInk);
    if (f.second) dc->PopClipPath();
    dc->PopClipPath();
    return Inked();
  };
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < std::size(frames); ++i) {
      const std::vector<bool> kept = paint(frames[i]);
      SetScanShortcuts(false);
      const std::vector<bool> traced = paint(frames[i]);
      SetScanShortcuts(true);
      ASSERT_EQ(kept, traced) << "frame " << i << ", round " << round;
      EXPECT_GT(std::count(kept.begin(), kept.end(), true), 300) << "frame " << i;
    }
}

TEST_F(ClipPathTest, RandomPathsClipToTheIntersectionOfTheirFills) {
  // Tangled random polygons give rows of many spans, so the mask rows grow
  // their stride and end their bands early; two or three are pushed.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int paths = 2 + round % 2;
    std::vector<std::vector<POINT>> polys(static_cast<std::size_t>(paths));
    std::vector<int> windings(static_cast<std::size_t>(paths));
    std::vector<std::vector<bool>> fills;
    for (int i = 0; i < paths; ++i) {
      const int n = 5 + static_cast<int>(rng() % 70);
      for (int k = 0; k < n; ++k)
        polys[i].push_back(POINT{static_cast<LONG>(rng() % (W + 20)) - 10, static_cast<LONG>(rng() % (H + 10)) - 5});
      windings[i] = static_cast<int>(rng() % 2);
      auto dc = Make();
      dc->FillPolygon(polys[i].data(), nullptr, n, kRopCopy, kInk, windings[i]);
      fills.push_back(Inked());
    }
    auto dc = Make();
    for (int i = 0; i < paths; ++i)
      ASSERT_EQ(dc->PushClipPath(polys[i].data(), nullptr, static_cast<int>(polys[i].size()), windings[i], nullptr), 1);
    dc->DeviceINFO::FillRect(dc.get(), 0, 0, W - 1, H - 1, kRopCopy, kInk);
    std::vector<bool> clipped = Inked();
    for (std::size_t px = 0; px < clipped.size(); ++px) {
      bool all = true;
      for (const auto& f : fills) all = all && f[px];
      ASSERT_EQ(clipped[px], all) << "pixel " << px % W << "," << px / W;
    }
    for (int i = 0; i < paths; ++i) dc->PopClipPath();
  }
}

TEST_F(ClipPathTest, RowsWithManySpansKeepEverySpan) {
  // A comb of 38 teeth: 38 spans on its upper rows, more than a row holds at first.
  std::vector<POINT> comb = Comb(38, 0, 4, 2, 10, 40, 50);
  auto dc = Make();
  ASSERT_EQ(dc->PushClipPath(comb.data(), nullptr, static_cast<int>(comb.size()), 0, nullptr), 1);
  POINT all[4] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}};
  ASSERT_EQ(dc->PushClipPath(all, nullptr, 4, 0, nullptr), 1);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, W - 1, H - 1, kRopCopy, kInk);
  std::vector<bool> ink = Inked();
  // Every tooth shows on row 30, with a gap between teeth.
  int teeth = 0;
  for (int x = 1; x < 152; ++x) teeth += ink[30 * W + x] && !ink[30 * W + x - 1];
  EXPECT_GE(teeth, 37);
  EXPECT_TRUE(ink[45 * W + 100]);
  EXPECT_FALSE(ink[5 * W + 50]);
  dc->PopClipPath();
  dc->PopClipPath();
}

TEST_F(ClipPathTest, CombAfterARectangleGrowsTheMaskRows) {
  // The rectangle's rows hold one span; cut by the comb they need many more
  // words than the rectangle's rows were given.
  std::vector<POINT> comb = Comb(38, 1, 4, 2, 10, 40, 50);
  auto dc = Make();
  dc->FillPolygon(comb.data(), nullptr, static_cast<int>(comb.size()), kRopCopy, kInk, 0);
  std::vector<bool> alone = Inked();
  for (bool rectFirst : {true, false}) {
    SCOPED_TRACE(rectFirst ? "rectangle first" : "comb first");
    dc = Make();
    POINT all[4] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}};
    if (rectFirst) {
      ASSERT_EQ(dc->PushClipPath(all, nullptr, 4, 0, nullptr), 1);
    }
    ASSERT_EQ(dc->PushClipPath(comb.data(), nullptr, static_cast<int>(comb.size()), 0, nullptr), 1);
    if (!rectFirst) {
      ASSERT_EQ(dc->PushClipPath(all, nullptr, 4, 0, nullptr), 1);
    }
    dc->DeviceINFO::FillRect(dc.get(), 0, 0, W - 1, H - 1, kRopCopy, kInk);
    EXPECT_EQ(Inked(), alone);
    dc->PopClipPath();
    dc->PopClipPath();
  }
}

TEST(ClipPathWide, RowsTooLongForOneBandStillClipEveryRow) {
  // 260 teeth a row: a band of the 32 KB buffer holds only a few such rows,
  // so the mask is rebuilt band after band as the rows are drawn.
  constexpr int WW = 800, HH = 40;
  ResetScratchArena();
  GdiSurface surface;
  surface.Resize(WW, HH);
  HDC hdc = GdiCreateSurfaceDC(&surface);
  std::vector<POINT> comb = Comb(260, 1, 3, 1, 2, 30, 38);
  auto fill = [&](bool clip) {
    auto dc = MakeDevice(surface, hdc, WW, HH);
    if (clip) {
      POINT all[4] = {{0, 0}, {WW - 1, 0}, {WW - 1, HH - 1}, {0, HH - 1}};
      EXPECT_EQ(dc->PushClipPath(all, nullptr, 4, 0, nullptr), 1);
      EXPECT_EQ(dc->PushClipPath(comb.data(), nullptr, static_cast<int>(comb.size()), 0, nullptr), 1);
      dc->DeviceINFO::FillRect(dc.get(), 0, 0, WW - 1, HH - 1, kRopCopy, kInk);
      dc->PopClipPath();
      dc->PopClipPath();
    } else {
      dc->FillPolygon(comb.data(), nullptr, static_cast<int>(comb.size()), kRopCopy, kInk, 0);
    }
    std::vector<std::uint32_t> px(surface.pixels.begin(), surface.pixels.end());
    return px;
  };
  std::vector<std::uint32_t> plain = fill(false);
  std::vector<std::uint32_t> clipped = fill(true);
  EXPECT_EQ(clipped, plain);
  int teeth = 0;
  for (int x = 1; x < WW; ++x) teeth += (plain[20 * WW + x] & 0xFFFFFF) == kInk && (plain[20 * WW + x - 1] & 0xFFFFFF) != kInk;
  EXPECT_GE(teeth, 250);
  GdiDeleteSurfaceDC(hdc);
  ResetWinDCShared();
}

TEST_F(ClipPathTest, MaskRowGivesTheVisiblePixelsInEveryPixelSize) {
  Ellipse a(10, 5, 60, 55);
  auto dc = Make();
  dc->FillPolygon(a.p, a.k, a.n, kRopCopy, kInk, 0);
  std::vector<bool> visible = Inked();
  dc = Make();
  std::vector<std::uint8_t> rowBuffer(300, 0x5A);
  dc->rowMaskBuffer = rowBuffer.data();
  POINT all[4] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}};
  ASSERT_EQ(dc->PushClipPath(all, nullptr, 4, 0, nullptr), 1);
  ASSERT_EQ(dc->PushClipPath(a.p, a.k, a.n, 0, nullptr), 1);
  struct Case {
    int kind, bytesPerPixel, first, last;
  };
  // Byte ranges from the row's start and from inside it, one bit a pixel and
  // one, two and three bytes a pixel.
  const Case cases[] = {{1, 0, 0, 19}, {1, 0, 2, 5}, {1, 0, 3, 3}, {8, 1, 0, 159}, {8, 1, 13, 47},
                        {16, 2, 0, 200}, {16, 2, 25, 101}, {24, 3, 0, 255}, {32, 3, 40, 170}};
  for (const Case& c : cases) {
    for (int row : {0, 4, 5, 6, 20, 30, 54, 55, 59}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " bytes " << c.first << ".." << c.last
                                      << " row " << row);
      std::fill(rowBuffer.begin(), rowBuffer.end(), 0x5A);
      const std::uint8_t* m = MaskRow(0, 0, c.first, c.last, row, c.kind, dc.get());
      ASSERT_EQ(m, rowBuffer.data());
      for (int i = 0; i <= c.last - c.first; ++i) {
        std::uint8_t want = 0;
        if (c.bytesPerPixel == 0) {
          for (int bit = 0; bit < 8; ++bit) {
            int x = 8 * (c.first + i) + bit;
            if (x < W && visible[row * W + x]) want = static_cast<std::uint8_t>(want | (0x80 >> bit));
          }
        } else {
          int x = (c.first + i) / c.bytesPerPixel;
          want = x < W && visible[row * W + x] ? 0xFF : 0;
        }
        ASSERT_EQ(m[i], want) << "byte " << i;
      }
      EXPECT_EQ(rowBuffer[c.last - c.first + 1], 0x5A) << "nothing written past the last byte";
    }
  }
  dc->PopClipPath();
  dc->PopClipPath();
}

TEST(SetMaskBits, SetsTheBitsFromTheMostSignificantOn) {
  struct Case {
    int from, to;
    std::uint8_t want[3];
  };
  const Case cases[] = {{0, 0, {0x80, 0, 0}},      {7, 7, {0x01, 0, 0}},       {3, 5, {0x1C, 0, 0}},
                        {5, 9, {0x07, 0xC0, 0}},   {6, 23, {0x03, 0xFF, 0xFF}}, {8, 15, {0, 0xFF, 0}},
                        {9, 8, {0, 0, 0}}};
  for (const Case& c : cases) {
    std::uint8_t out[3] = {0, 0, 0};
    SetMaskBits(out, c.from, c.to);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.want[i]) << c.from << ".." << c.to << " byte " << i;
  }
  std::uint8_t keep[2] = {0x81, 0x00};
  SetMaskBits(keep, 2, 3);
  EXPECT_EQ(keep[0], 0xB1) << "bits already set stay set";
}

TEST_F(ClipPathTest, LastPopTakesTheBoxFromTheRegionsRectangles) {
  auto dc = Make();
  // A region of two rectangles apart: its box is their hull.
  GREGION* second = NewRectRegion(RECT{100, 40, 120, 50});
  ASSERT_NE(second, nullptr);
  dc->SetClipRect(RECT{0, 0, 20, 10});
  ASSERT_EQ(CombineRegion(&dc->clipRegion, second, kRegionOr), 1);
  DeleteRegion(second);
  POINT sq[4] = {{5, 5}, {15, 5}, {15, 30}, {5, 30}};
  ASSERT_EQ(dc->PushClipPath(sq, nullptr, 4, 0, nullptr), 1);
  EXPECT_EQ(dc->clipRegion->box.left, 5);
  EXPECT_EQ(dc->clipRegion->box.bottom, 30);
  // The rectangles move while the path is pushed; the last pop follows them.
  OffsetRegion(dc->clipRegion, 3, 4);
  dc->PopClipPath();
  const RECT& box = dc->clipRegion->box;
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 4);
  EXPECT_EQ(box.right, 123);
  EXPECT_EQ(box.bottom, 54);
  EXPECT_EQ(dc->clipRegion->rowMask, nullptr);
}

TEST_F(ClipPathTest, PathBesideTheBoxLeavesOnePixel) {
  auto dc = Make();
  POINT far[4] = {{500, 500}, {600, 500}, {600, 600}, {500, 600}};
  ASSERT_EQ(dc->PushClipPath(far, nullptr, 4, 0, nullptr), 1);
  RECT box = LastClipPathBox();
  EXPECT_EQ(box.left, box.right);
  EXPECT_EQ(box.top, box.bottom);
  dc->PopClipPath();
}

// Two rectangles pushed one after the other that miss each other along one
// axis only: what is left visible is one pixel, never the row or column the
// other axis's overlap would give.
TEST_F(ClipPathTest, RectanglesMissingAlongOneAxisLeaveOnePixel) {
  constexpr int kW = 240, kH = 160;
  struct Case {
    RECT a, b;
  };
  const Case cases[] = {
      {{10, 10, 100, 50}, {20, 80, 200, 120}},   // apart in y, overlapping in x
      {{20, 80, 200, 120}, {10, 10, 100, 50}},   // the same, pushed the other way round
      {{10, 10, 100, 50}, {130, 20, 220, 140}},  // apart in x, overlapping in y
      {{130, 20, 220, 140}, {10, 10, 100, 50}},
  };
  surface.Resize(kW, kH);
  for (const Case& c : cases) {
    auto dc = MakeDevice(surface, hdc, kW, kH);
    for (const RECT& r : {c.a, c.b}) {
      POINT p[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
      ASSERT_EQ(dc->PushClipPath(p, nullptr, 4, 0, nullptr), 1);
    }
    const RECT box = LastClipPathBox();
    EXPECT_EQ(box.left, box.right) << c.b.left << "," << c.b.top;
    EXPECT_EQ(box.top, box.bottom) << c.b.left << "," << c.b.top;
    dc->FillRect(0, 0, kW - 1, kH - 1, kRopCopy, kInk, 0);
    std::vector<bool> inked = Inked();
    EXPECT_LE(std::count(inked.begin(), inked.end(), true), 1) << c.b.left << "," << c.b.top;
    dc->PopClipPath();
    dc->PopClipPath();
  }
}

TEST(IntersectSpanRows, MergesNeighboursAndStopsAtCapacity) {
  const std::int32_t a[] = {0, 10, 20, 30, kSpanEnd};
  const std::int32_t b[] = {5, 15, 16, 25, kSpanEnd};
  std::int32_t out[8];
  // (5..10) and (20..25); (16..15) is empty.
  ASSERT_EQ(IntersectSpanRows(out, a, 5, b, 5, 8), 5);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[2], 20);
  EXPECT_EQ(out[3], 25);
  EXPECT_EQ(out[4], kSpanEnd);
  const std::int32_t c[] = {0, 4, 5, 9, kSpanEnd};
  const std::int32_t all[] = {0, 100, kSpanEnd};
  ASSERT_EQ(IntersectSpanRows(out, c, 5, all, 3, 8), 3);  // touching spans become one
  EXPECT_EQ(out[1], 9);
  // Capacity of one span: the second is dropped, nothing written past it.
  std::int32_t small[3] = {-1, -1, -1};
  EXPECT_EQ(IntersectSpanRows(small, a, 5, all, 3, 2), 2);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[1], 10);
  EXPECT_EQ(small[2], -1);
}

}  // namespace
