#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/DeviceContext.h"
#include "render/Mapping.h"
#include "render/PolygonFill.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"
#include "tests/render/RenderTestSupport.h"

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    ResetScanState();
  }
};

TEST_F(DeviceTest, ClipBoxAndMappingScale) {
  SpanRecorderDC dc(100, 50);
  dc.originX = 10;
  dc.originY = 20;
  RECT r;
  dc.GetClipBox(&r, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 49);
  dc.GetClipBox(&r, 1);
  EXPECT_EQ(r.left, -10);
  EXPECT_EQ(r.top, -20);
  EXPECT_EQ(r.right, 100 - 11);
  EXPECT_EQ(r.bottom, 50 - 21);
  EXPECT_EQ(MappingScale(&dc), 1);
  dc.mappingActive = 1;
  dc.windowExtX = dc.windowExtY = 8;
  EXPECT_EQ(MappingScale(&dc), 8);
}

TEST_F(DeviceTest, ResetTextMatrixFollowsResolution) {
  SpanRecorderDC dc(10, 10);
  dc.dpiX = 96;
  dc.dpiY = 120;
  ResetDrawState(&dc);
  EXPECT_EQ(dc.text.matrix[0], 0x10000);
  EXPECT_EQ(dc.text.matrix[3], 0x14000);
  EXPECT_EQ(dc.text.flags, 6);
  EXPECT_EQ(dc.effectKind, 1u);
}

TEST_F(DeviceTest, MappingToDevice) {
  SpanRecorderDC dc(10, 10);
  dc.originX = 10;
  dc.originY = 20;
  POINT p{3, 4};
  dc.LPtoDPFixed(&p, 1);
  EXPECT_EQ(p.x, 3328);
  EXPECT_EQ(p.y, 6144);
  dc.mappingActive = 1;
  dc.windowExtX = dc.windowExtY = 8;
  dc.viewportOrgX = 5;
  POINT q{16, 12};
  dc.LPtoDP(&q, 1);
  EXPECT_EQ(q.x, 2 + 5 + 10);
  EXPECT_EQ(q.y, 2 + 20);  // 1.5 rounds up
  POINT back{17, 22};
  dc.DPtoLP(&back, 1);
  EXPECT_EQ(back.x, (12 * 8 + 0) / 1 + 0);  // 17 - 5 = 12 viewport pixels, the half step is at most 0
  EXPECT_EQ(ScaleLengthX(&dc, 20), 3);
}

TEST_F(DeviceTest, WorldTransformClassification) {
  SpanRecorderDC dc(10, 10);
  dc.SetWorldTransform(WorldXFORM{});
  EXPECT_EQ(dc.transformState, 0);
  EXPECT_EQ(dc.transformRotates, 0);
  dc.SetWorldTransform(WorldXFORM{0, 1, -1, 0, 0, 0});
  EXPECT_EQ(dc.transformState, 1);
  EXPECT_EQ(dc.transformRotates, 0);
  float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  dc.SetWorldTransform(WorldXFORM{c, s, -s, c, 0, 0});
  EXPECT_EQ(dc.transformRotates, 1);
  dc.SetWorldTransform(WorldXFORM{-1, 0, 0, 1, 0, 0});
  EXPECT_EQ(dc.transformState, -1);
  // Modes 2 and 3 differ for a translation and a scale; mode 1 changes nothing.
  WorldXFORM move{1, 0, 0, 1, 10, 0}, scale{2, 0, 0, 2, 0, 0}, out;
  dc.SetWorldTransform(move);
  dc.ModifyWorldTransform(scale, 1);
  dc.GetWorldTransform(&out);
  EXPECT_EQ(out.dx, 10);
  dc.ModifyWorldTransform(scale, 2);  // scale first, then move
  dc.GetWorldTransform(&out);
  EXPECT_EQ(out.dx, 10);
  EXPECT_EQ(out.m11, 2);
  dc.SetWorldTransform(move);
  dc.ModifyWorldTransform(scale, 3);  // move first, then scale
  dc.GetWorldTransform(&out);
  EXPECT_EQ(out.dx, 20);
  WorldXFORM saved;
  dc.SaveAndModifyTransform(scale, 2, &saved);
  EXPECT_EQ(saved.dx, 20);
}

void Bend(POINT* p, std::int32_t n, void*) {
  for (std::int32_t i = 0; i < n; ++i) p[i].y += static_cast<LONG>(std::lround(40.0 * std::sin(p[i].x / 40.0 * 3.14159265)));
}

TEST_F(DeviceTest, BendingFilterTurnsLinesIntoCurves) {
  SpanRecorderDC dc(10, 10);
  dc.mappingActive = 1;
  ASSERT_EQ(dc.PushPointFilter(Bend, nullptr), 1);
  POINT pts[2] = {{0, 0}, {40, 0}};
  std::uint8_t kinds[2] = {kPtStart, kPtLine};
  POINT* p = pts;
  std::uint8_t* k = kinds;
  std::int32_t n = ApplyPointFilters(dc.pointFilter, &p, &k, 2, 0, 1);
  ASSERT_EQ(n, 4);
  EXPECT_NE(p, pts);
  EXPECT_EQ(k[1], kPtCubic);
  // The curve's controls lift it above the straight line.
  EXPECT_GT(std::abs(p[1].y), 20);
  std::free(p);
  dc.PopPointFilter();
  EXPECT_EQ(dc.pointFilter, nullptr);
}

void KeepPoints(POINT*, std::int32_t, void*) {}

// A negative width is the thinnest line whether or not a point filter is
// pushed (the filter sends the line through the stroke): every negative
// width paints the same thin row as -1.
TEST_F(DeviceTest, NegativeWidthsDrawThinThroughAPointFilter) {
  for (const bool filtered : {false, true}) {
    SpanRecorderDC dc(40, 20);
    dc.mappingActive = 1;
    if (filtered) {
      ASSERT_EQ(dc.PushPointFilter(KeepPoints, nullptr), 1);
    }
    const std::int32_t solid[1] = {0};
    for (const std::int32_t width : {-1, -3, -96}) {
      SCOPED_TRACE(testing::Message() << "filtered " << filtered << ", width " << width);
      dc.Clear();
      dc.DrawWideLine(2, 10, 30, 10, width, solid, 0x1100, kRopCopy, 0);
      EXPECT_GE(dc.Painted(), 25) << "the line shows";
      int rows = 0;
      for (int y = 0; y < 20; ++y) rows += dc.At(15, y) != 0;
      EXPECT_EQ(rows, 1) << "one pixel thin";
    }
    if (filtered) dc.PopPointFilter();
  }
}

// The expanded path's size for every mix of pieces: a lone quadratic point is
// a line (3 points), a run of r quadratic points 2r - 1, a cubic 9, and the
// closing edge of each figure of a closed path a line.
TEST_F(DeviceTest, ExpandedPathsFitTheirCount) {
  struct Case {
    std::vector<std::uint8_t> kinds;
    int closed;
    std::int32_t expanded;
  };
  const Case cases[] = {
      {{6, 10, 2, 2}, 0, 10},
      {{6, 10, 2, 2}, 1, 13},
      {{6, 8}, 0, 4},
      {{6, 10, 8, 8}, 0, 6},
      {{6, 2, 8}, 0, 7},
      {{6, 4, 4, 4}, 0, 10},
      {{6, 10, 8, 2}, 1, 10},
      {{6, 2, 6, 10}, 1, 14},
      {{6, 10, 6, 10, 8, 10}, 0, 11},
  };
  SpanRecorderDC dc(10, 10);
  dc.mappingActive = 1;
  ASSERT_EQ(dc.PushPointFilter(KeepPoints, nullptr), 1);
  for (const Case& c : cases) {
    auto count = static_cast<std::int32_t>(c.kinds.size());
    std::vector<POINT> pts;
    for (std::int32_t i = 0; i < count; ++i) pts.push_back(POINT{i * 80 + 8, (i % 2) * 96 + 16});
    std::vector<std::uint8_t> kinds = c.kinds;
    EXPECT_GE(CountFilterPoints(kinds.data(), count, c.closed), c.expanded);
    POINT* p = pts.data();
    std::uint8_t* k = kinds.data();
    std::int32_t n = ApplyPointFilters(dc.pointFilter, &p, &k, count, c.closed, 1);
    EXPECT_EQ(n, c.expanded) << "case of " << count << " points, closed " << c.closed;
    ASSERT_NE(p, pts.data());
    // The path still ends where it ended, unless the closing edge brought it back.
    if (!c.closed) {
      EXPECT_EQ(p[n - 1].x, pts[count - 1].x);
    }
    std::free(p);
  }
  dc.PopPointFilter();
}

TEST_F(DeviceTest, ReversePointsKeepsSegmentKinds) {
  POINT p[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  std::uint8_t k[5] = {6, 2, 4, 4, 4};
  ReversePoints(p, k, 5);
  EXPECT_EQ(p[0].x, 4);
  EXPECT_EQ(p[4].x, 0);
  const std::uint8_t want[5] = {6, 4, 4, 4, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(k[i], want[i]) << i;
  POINT p6[6] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  std::uint8_t q[6] = {6, 10, 8, 8, 10, 8};
  ReversePoints(p6, q, 6);
  FixReversedTypes(q, 6);
  const std::uint8_t wantQ[6] = {6, 10, 8, 10, 8, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q[i], wantQ[i]) << i;
  POINT one{7, 7};
  std::uint8_t ok = 6;
  ReversePoints(&one, &ok, 1);
  EXPECT_EQ(one.x, 7);
}

// A mask device takes the record and its bits; deleting it frees both (the
// leak check of the run sees a lost block), a clone of it owns neither.
TEST_F(DeviceTest, MaskDeviceOwnsItsRecordAndBits) {
  SpanRecorderDC dc(20, 20);
  auto* record = static_cast<MonoBITMAP*>(std::malloc(sizeof(MonoBITMAP)));
  ASSERT_NE(record, nullptr);
  *record = MonoBITMAP{};
  record->width = 21;
  record->height = 7;
  record->bits = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(record->Stride()) * 7, 1));
  DeviceCONTEXT* mask = NewMaskDC(&dc, record);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->width, 24);
  EXPECT_EQ(mask->height, 7);
  EXPECT_EQ(mask->handle, record);
  std::unique_ptr<DeviceCONTEXT> clone(CloneDeviceContext(mask));
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(clone->ownsMaskBits);
  EXPECT_EQ(clone->flags & kDevFlagOwnsBitmap, 0);
  clone.reset();
  delete mask;
}

// A memory-device bitmap maker: with no out it answers the bytes needed, else
// it writes a record that starts with two words the device must clear.
struct BitmapREQUEST {
  int made = 0, planesFlag = -1;
  std::uint32_t fill = 0;
};
BitmapREQUEST g_bitmapRequest;

std::int32_t MakeTestBitmap(void* out, std::int32_t w, std::int32_t h, int planesFlag, std::uint32_t fill) {
  if (out == nullptr) return 16 + w * h;
  ++g_bitmapRequest.made;
  g_bitmapRequest.planesFlag = planesFlag;
  g_bitmapRequest.fill = fill;
  auto* words = static_cast<std::uint32_t*>(out);
  words[0] = 0xAAAAAAAA;
  words[1] = 0xBBBBBBBB;
  words[2] = static_cast<std::uint32_t>(w);
  words[3] = static_cast<std::uint32_t>(h);
  return 0;
}

TEST_F(DeviceTest, MemoryDeviceOwnsANewBitmap) {
  SpanRecorderDC dc(20, 20);
  g_bitmapRequest = BitmapREQUEST{};
  dc.CreateBitmap = MakeTestBitmap;
  DeviceCONTEXT* mem = NewMemoryDC(&dc, 7, 5);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(g_bitmapRequest.made, 1);
  EXPECT_EQ(g_bitmapRequest.planesFlag, 1);
  EXPECT_EQ(g_bitmapRequest.fill, 0xffffffu);
  EXPECT_EQ(mem->width, 7);
  EXPECT_EQ(mem->height, 5);
  EXPECT_NE(mem->flags & kDevFlagOwnsBitmap, 0);
  ASSERT_NE(mem->handle, nullptr);
  const auto* words = static_cast<const std::uint32_t*>(mem->handle);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 7u);
  EXPECT_EQ(words[3], 5u);
  delete mem;  // frees the bitmap (the leak check of the run would see it lost)
  // A template that cannot make bitmaps gives no device.
  dc.CreateBitmap = nullptr;
  EXPECT_EQ(NewMemoryDC(&dc, 7, 5), nullptr);
}

TEST_F(DeviceTest, VerticalRunTakesTheOrigin) {
  SpanRecorderDC dc(20, 20);
  dc.originX = 3;
  dc.originY = 5;
  FillVerticalRun(&dc, 4, 2, 6, kRopCopy, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(dc.At(x, y), x == 7 && y >= 7 && y <= 11 ? 1 : 0) << x << "," << y;
}

TEST_F(DeviceTest, CloneUsesBaseOperationsAndHooksDoNothing) {
  SpanRecorderDC dc(20, 20);
  dc.mappingActive = 1;
  dc.colourSlots[2] = 0x20ffffff;
  std::unique_ptr<DeviceCONTEXT> clone(CloneDeviceContext(&dc));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->HLine, dc.HLine);
  EXPECT_EQ(clone->mappingActive, 0);
  EXPECT_EQ(clone->colourSlots[2], 0x20ffffffu);
  EXPECT_EQ(clone->ReservedOpA(1, 2), 0);
  EXPECT_EQ(clone->ReservedOpD(), 0);
  const double six[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(dc.ReservedOpB(six, 0, 0), 0);
  EXPECT_EQ(dc.ReservedOpC(0), 0);
  dc.DeviceGradientFill(nullptr, nullptr);
  dc.DeviceWideSegment(0, 0, 10, 10, 3, kRopCopy, 0);
  dc.DrawWideLine(0, 0, 10, 10, 0, nullptr, 0, kRopCopy, 0);
  dc.DrawChar(0, 0, 0x20);
  dc.DrawChar(0, 0, 0x3000);
  EXPECT_EQ(dc.Painted(), 0);
}

TEST_F(DeviceTest, FillRectExclusiveAndMirroredTransform) {
  SpanRecorderDC dc(40, 40);
  dc.FillRect(5, 5, 5, 15, kRopCopy, 0, 1);
  EXPECT_EQ(dc.Painted(), 0);
  dc.FillRect(5, 5, 5, 15, kRopCopy, 0, 0);
  EXPECT_EQ(dc.Painted(), 11);
  dc.Clear();
  dc.FillRect(5, 5, 10, 8, kRopCopy, 0, 1);
  EXPECT_EQ(dc.Painted(), 15);
  // A rectangle under x -> 30 - x fills the mirror image of the same rectangle.
  dc.Clear();
  dc.mappingActive = 1;
  dc.SetWorldTransform(WorldXFORM{-1, 0, 0, 1, 30, 0});
  dc.FillRect(4, 6, 12, 14, kRopCopy, 0, 0);
  SpanRecorderDC ref(40, 40);
  ref.FillRect(30 - 12, 6, 30 - 4, 14, kRopCopy, 0, 0);
  EXPECT_EQ(dc.hits, ref.hits);
}

TEST_F(DeviceTest, ConvexAndQuadFills) {
  SpanRecorderDC dc(40, 40);
  // Counter-clockwise on screen from the top: down the left side first.
  POINT ccw[3] = {{20 * 256, 2 * 256}, {4 * 256, 30 * 256}, {36 * 256, 30 * 256}};
  FillConvex(&dc, ccw, 3, kRopCopy, 0);
  EXPECT_GT(dc.Painted(), 300);
  EXPECT_EQ(dc.At(20, 20), 1);
  dc.Clear();
  POINT cw[3] = {{20 * 256, 2 * 256}, {36 * 256, 30 * 256}, {4 * 256, 30 * 256}};
  FillConvex(&dc, cw, 3, kRopCopy, 0);
  EXPECT_EQ(dc.Painted(), 0);
  // A flat quad: one span from P1's column to P3's without the exclusive flag.
  dc.Clear();
  POINT flat[4] = {{10 * 256, 5 * 256}, {3 * 256, 5 * 256}, {12 * 256, 5 * 256}, {20 * 256, 5 * 256}};
  FillQuad(&dc, flat, 0, kRopCopy, 0);
  EXPECT_EQ(dc.Painted(), 18);
  EXPECT_EQ(dc.At(3, 5), 1);
  EXPECT_EQ(dc.At(20, 5), 1);
  dc.Clear();
  FillQuad(&dc, flat, 1, kRopCopy, 0);
  EXPECT_EQ(dc.Painted(), 0);
  // A turned square filled as a quad covers what the general fill covers, away from edges.
  dc.Clear();
  POINT quad[7] = {{30 * 256, 20 * 256}, {20 * 256, 5 * 256}, {5 * 256, 15 * 256}, {15 * 256, 32 * 256}};
  POINT* q = OrderQuad(quad);
  EXPECT_EQ(q->y, 5 * 256);
  EXPECT_EQ(q[1].x, 5 * 256);  // the left neighbour follows the top point
  FillQuad(&dc, q, 0, kRopCopy, 0);
  SpanRecorderDC ref(40, 40);
  POINT poly[4] = {{30, 20}, {20, 5}, {5, 15}, {15, 32}};
  ref.FillPolygon(poly, nullptr, 4, kRopCopy, 0, 0);
  EXPECT_EQ(dc.At(18, 18), 1);
  EXPECT_EQ(ref.At(18, 18), 1);
  int diff = 0;
  for (size_t i = 0; i < dc.hits.size(); ++i) diff += (dc.hits[i] != 0) != (ref.hits[i] != 0);
  EXPECT_LT(diff, 40);
  for (int v : dc.hits) EXPECT_LE(v, 1);
}

TEST_F(DeviceTest, FillPolygonMapsAndKeepsCallerPoints) {
  SpanRecorderDC dc(60, 60);
  dc.mappingActive = 1;
  dc.windowExtX = dc.windowExtY = 8;  // callers in 1/8 pixel
  POINT pts[4] = {{80, 80}, {320, 80}, {320, 240}, {80, 240}};
  dc.FillPolygon(pts, nullptr, 4, kRopCopy, 0, 1);
  EXPECT_EQ(pts[1].x, 320);
  EXPECT_EQ(dc.At(25, 20), 1);
  EXPECT_EQ(dc.At(41, 20), 0);
  EXPECT_EQ(dc.Painted(), 31 * 21);
  // The same through FillPolygonAt with a FixedXFORM moving it by (8, 0) logical.
  dc.Clear();
  FixedXFORM xf;
  xf.dstX = 8;
  dc.FillPolygonAt(pts, nullptr, 4, &xf, kRopCopy, 0, 1);
  EXPECT_EQ(dc.At(10, 20), 0);
  EXPECT_EQ(dc.At(11, 20), 1);
  // A polygon wholly left of the surface is still converted; the pixel layer discards it.
  dc.Clear();
  POINT left[3] = {{-400, 80}, {-80, 80}, {-80, 240}};
  dc.FillPolygon(left, nullptr, 3, kRopCopy, 0, 0);
  EXPECT_EQ(dc.Painted(), 0);
  EXPECT_GT(dc.outside, 0);
}

TEST_F(DeviceTest, ExtremeCoordinatesAndExtentsStaySafe) {
  SpanRecorderDC dc(40, 40);
  dc.mappingActive = 1;
  dc.viewportExtX = dc.viewportExtY = INT32_MAX;
  dc.windowExtX = dc.windowExtY = 1;
  dc.viewportOrgX = INT32_MIN;
  POINT pts[3] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, 0}, {3, INT32_MAX}};
  dc.LPtoDPFixed(pts, 3);
  EXPECT_EQ(pts[0].x, INT32_MAX);
  EXPECT_EQ(pts[1].x, INT32_MIN);
  EXPECT_EQ(pts[2].y, INT32_MAX);
  POINT q[2] = {{INT32_MAX, INT32_MIN}, {0, 0}};
  dc.LPtoDP(q, 2);
  dc.DPtoLP(q, 2);
  EXPECT_EQ(ScaleLengthX(&dc, INT32_MAX), INT32_MAX);
  // Paths far outside the surface, with curves, through the whole fill.
  dc.mappingActive = 0;
  dc.viewportOrgX = 0;
  POINT far[5] = {{-300000, 10}, {300000, 20}, {0, 800000}, {-7, -9}, {1 << 18, 5}};
  std::uint8_t kinds[5] = {kPtStart, kPtCubic, kPtCubic, kPtCubic, kPtQuad};
  dc.FillPolygon(far, kinds, 5, kRopCopy, 0, 1);
  dc.FillPolygon(far, nullptr, 3, kRopCopy, 0, 0);
  EXPECT_GT(dc.Painted(), 0);
}

// The mapping's quotients, taken in 64 bits where the product fits, equal
// the 128-bit ones everywhere: products on both sides of 2^63, -2^63 itself
// divided by -1, negative extents and origins at the ends of the range.
TEST_F(DeviceTest, MappingQuotientsEqualTheWideOnes) {
  using i128 = __int128;
  auto clamp32 = [](i128 v) { return static_cast<std::int32_t>(std::clamp<i128>(v, INT32_MIN, INT32_MAX)); };
  auto div = [](i128 n, i128 d) -> i128 {
    if (d == 0) return 0;
    const i128 limit = static_cast<i128>(1) << 62;
    return std::clamp<i128>(n / d, -limit, limit);
  };
  const std::int32_t coords[] = {0, 1, -1, 7, -12345, INT32_MAX, INT32_MIN};
  const std::int32_t windowExts[] = {1, 8, -3, -1, 7, INT32_MAX, INT32_MIN};
  const std::int32_t viewportExts[] = {1, -1, 3, 1 << 24, INT32_MAX, INT32_MIN};
  const std::int32_t origins[] = {0, -5, INT32_MIN};
  SpanRecorderDC dc(10, 10);
  dc.mappingActive = 1;
  for (std::int32_t wExt : windowExts)
    for (std::int32_t vExt : viewportExts)
      for (std::int32_t org : origins)
        for (std::int32_t x : coords) {
          dc.windowExtX = wExt;
          dc.viewportExtX = vExt;
          dc.windowOrgX = org;
          dc.viewportOrgX = org == 0 ? 0 : 3;
          SCOPED_TRACE(::testing::Message() << "x " << x << ", extents " << wExt << " / " << vExt << ", origin " << org);
          POINT fixed{x, 0}, pixel{x, 0}, back{x, 0};
          dc.LPtoDPFixed(&fixed, 1);
          dc.LPtoDP(&pixel, 1);
          dc.DPtoLP(&back, 1);
          const i128 product = (static_cast<i128>(x) - org) * vExt * 256;
          EXPECT_EQ(fixed.x, clamp32(div(product, wExt) + static_cast<i128>(dc.viewportOrgX) * 256));
          EXPECT_EQ(pixel.x, clamp32(((div(product, wExt) + 128) >> 8) + dc.viewportOrgX));
          i128 h = wExt / 2;
          if (static_cast<i128>(vExt) - 1 < h) h = static_cast<i128>(vExt) - 1;
          i128 n = (static_cast<i128>(x) - dc.viewportOrgX) * wExt;
          n += x >= dc.viewportOrgX ? h : -h;
          EXPECT_EQ(back.x, clamp32(div(n, vExt) + org));
        }
  // -2^63 exactly, divided by -1.
  dc.windowExtX = -1;
  dc.viewportExtX = 1 << 24;
  dc.windowOrgX = 0;
  dc.viewportOrgX = 0;
  POINT p{INT32_MIN, 0};
  dc.LPtoDPFixed(&p, 1);
  EXPECT_EQ(p.x, INT32_MAX);
}

TEST_F(DeviceTest, OnlyOutermostDrawingCallTransforms) {
  SpanRecorderDC dc(60, 60);
  dc.mappingActive = 1;
  dc.SetWorldTransform(WorldXFORM{2, 0, 0, 2, 0, 0});
  POINT sq[4] = {{5, 5}, {10, 5}, {10, 10}, {5, 10}};
  dc.FillPolygon(sq, nullptr, 4, kRopCopy, 0, 0);
  EXPECT_EQ(dc.Painted(), 11 * 11);  // 10..20 after the scale
  dc.Clear();
  ASSERT_EQ(BeginDraw(&dc), 1);
  dc.FillPolygon(sq, nullptr, 4, kRopCopy, 0, 0);  // nested: already transformed by its caller
  EndDraw(&dc);
  EXPECT_EQ(dc.Painted(), 6 * 6);
  EXPECT_EQ(dc.drawDepth, 0);
}

TEST_F(DeviceTest, FillPolygonWithShortArenaUsesFallbackBands) {
  ASSERT_EQ(InitScratchArena(kScratchArenaSize), 1);
  GradFillINFO all;
  all.bytesWanted = 0x1000000;
  void* everything = all.TakeScratch();
  SpanRecorderDC dc(200, 200);
  POINT star[10];
  for (int i = 0; i < 10; ++i) {
    double a = i * 3.14159265 / 5, r = (i & 1) ? 40 : 95;
    star[i] = POINT{static_cast<LONG>(100 + r * std::cos(a)), static_cast<LONG>(100 + r * std::sin(a))};
  }
  dc.FillPolygon(star, nullptr, 10, kRopCopy, 0, 1);
  int withFallback = dc.Painted();
  ReleaseScratch(everything);
  dc.Clear();
  dc.FillPolygon(star, nullptr, 10, kRopCopy, 0, 1);
  EXPECT_EQ(dc.Painted(), withFallback);
  EXPECT_GT(withFallback, 10000);
}

}  // namespace
