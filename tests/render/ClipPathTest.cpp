#include "render/ClipPath.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/Arcs.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"

namespace {

constexpr int W = 160, H = 60;
constexpr std::uint32_t kBack = 0x101010, kInk = 0xA0B0C0;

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
  std::unique_ptr<WinDC> Make() {
    std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
    auto dc = std::make_unique<WinDC>(hdc, 1);
    dc->width = W;
    dc->height = H;
    dc->mappingActive = 0;
    dc->SetClipRect(RECT{0, 0, W - 1, H - 1});
    return dc;
  }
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

TEST_F(ClipPathTest, RowsWithManySpansKeepEverySpan) {
  // A comb of 38 teeth: 38 spans on its upper rows, more than a row holds at first.
  std::vector<POINT> comb;
  comb.push_back({0, 50});
  for (int t = 0; t < 38; ++t) {
    int x = t * 4;
    comb.push_back({x, 10});
    comb.push_back({x + 2, 10});
    comb.push_back({x + 2, 40});
    comb.push_back({x + 4, 40});
  }
  comb.push_back({152, 50});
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

TEST_F(ClipPathTest, PathBesideTheBoxLeavesOnePixel) {
  auto dc = Make();
  POINT far[4] = {{500, 500}, {600, 500}, {600, 600}, {500, 600}};
  ASSERT_EQ(dc->PushClipPath(far, nullptr, 4, 0, nullptr), 1);
  RECT box = LastClipPathBox();
  EXPECT_EQ(box.left, box.right);
  EXPECT_EQ(box.top, box.bottom);
  dc->PopClipPath();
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
