#include "text/layout/WrapBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "render/DeviceContext.h"
#include "render/ScanConverter.h"
#include "shapes/DrawOBJ.h"

namespace {

// A frame text area as the text frame builds it: its rectangle shrunk by 2
// and made 30000 deep.
BandSET FrameBands(int x0, int y0, int x1, int ml = 0, int mt = 0, int mr = 0, int mb = 0) {
  BandSET s;
  const RECT r{x0 + 2, y0 + 2, x1 - 2, y0 + 2 + 30000};
  BuildRectBands(&s, r, ml, mt, mr, mb, false);
  return s;
}

// Frame boxes and margins come from titles: far off, or wider than the
// 32-bit range together, they give a band set without overflow (the area is
// held to a quarter of the range), horizontal and turned.
TEST(WrapBands, BoxesAndMarginsFromTitlesStayInRange) {
  struct Case {
    RECT r;
    int ml, mt, mr, mb;
  };
  const Case cases[] = {
      {{-268435456, -268435456, 268435455, -268405456}, 0, 0, 0, 0},
      {{0, 0, 200, 30000}, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {{0, 0, 200, 30000}, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {{-100, -803020064, 100, -803020064 + 30000}, 0, -1918811062, 0, 0},
      {{268435455, 268435455, 268435455, 268435455}, -2147483647, 5, -2147483647, 7},
  };
  for (const Case& c : cases)
    for (const bool vertical : {false, true}) {
      BandSET s;
      BuildRectBands(&s, c.r, c.ml, c.mt, c.mr, c.mb, vertical);
      EXPECT_LE(s.End - s.First, kMaxBands);
      EXPECT_TRUE(s.Empty() || s.y0 <= s.y1) << vertical;
    }
}

TEST(WrapBands, RectangleBandsStartAtTheAreaTop) {
  BandSET s = FrameBands(0, 0, 200);
  ASSERT_FALSE(s.Empty());
  EXPECT_EQ(s.First, 0);
  EXPECT_EQ(s.Band(0)->Top(), 2);
  EXPECT_EQ(s.Band(1)->Top(), 32);
  EXPECT_EQ(s.Band(0)->v[0], 2);
  EXPECT_EQ(s.Band(0)->v[1], 198);
  EXPECT_EQ(s.Band(0)->v[2], INT_MAX);
  EXPECT_EQ(s.Band(0)->v[14], INT_MAX);
  EXPECT_GE(s.End, 930);
  // Margins narrow every interval and move the top.
  BandSET m = FrameBands(0, 0, 200, 10, 40, 20, 0);
  EXPECT_EQ(m.y0, 42);
  EXPECT_EQ(m.Band(m.First)->Top(), 42);
  EXPECT_EQ(m.Band(m.First)->v[0], 12);
  EXPECT_EQ(m.Band(m.First)->v[1], 178);
}

TEST(WrapBands, TheAreaTopStartsTheFirstBandWhereverItFalls) {
  // Each band is cut on its middle line; a top edge below that line still
  // gives its band the whole width, in both halves of a band, with and
  // without a top margin, horizontal and turned.
  for (int top = -40; top < 72; ++top)
    for (int margin : {0, 5, 20})
      for (bool vertical : {false, true}) {
        BandSET s;
        BuildRectBands(&s, RECT{100, top, 400, top + 330}, 7, margin, 9, 0, vertical);
        ASSERT_FALSE(s.Empty()) << top;
        const int y0 = top + margin;
        EXPECT_EQ(s.First, BandOf(y0)) << "top " << top << " margin " << margin << " vertical " << vertical;
        EXPECT_EQ(s.Band(s.First)->Top(), y0) << "top " << top << " margin " << margin;
        if (!vertical) {
          EXPECT_EQ(s.Band(s.First)->v[0], 107) << "top " << top << " margin " << margin;
          EXPECT_EQ(s.Band(s.First)->v[1], 391) << "top " << top << " margin " << margin;
        } else {
          EXPECT_EQ(s.Band(s.First)->v[1] - s.Band(s.First)->v[0], 330 - margin) << "top " << top;
        }
      }
}

TEST(WrapBands, NegativeTopsUseFloorBands) {
  BandSET s = FrameBands(0, -100, 200);
  EXPECT_EQ(s.y0, -98);
  EXPECT_EQ(s.First, -4);  // -98 lies in band -4 (-128 .. -97)
  EXPECT_EQ(s.Band(-4)->Top(), -98);
  EXPECT_EQ(s.Band(-3)->Top(), -96);
  EXPECT_EQ(BandOf(-1), -1);
  EXPECT_EQ(BandOf(-32), -1);
  EXPECT_EQ(BandOf(-33), -2);
  LineSPAN span;
  EnterBand(&s, s.First);
  FindLineSpan(&s, &span, s.CurY, 40, nullptr, 0, 0);
  EXPECT_EQ(span.Top, -98);
  EXPECT_EQ(span.x1 - span.x0, 196);
}

TEST(WrapBands, MarginsWiderThanTheFrameLeaveNothing) {
  BandSET s = FrameBands(0, 0, 19, 10, 0, 10, 0);  // 15 units wide inside
  EXPECT_TRUE(s.Empty());
}

TEST(WrapBands, EachBandTakesTheCrossingsOfItsMiddleLine) {
  // A triangle whose width at y is y (apex at the top) and one standing on
  // its point: band b is cut on the line 32 b + 16, away from its top.
  const BYTE kinds[3] = {6, 2, 2};
  const POINT up[3] = {{400, 0}, {720, 640}, {80, 640}};
  const POINT down[3] = {{80, 0}, {720, 0}, {400, 640}};
  for (const POINT* pts : {up, down}) {
    BandSET s;
    s.x0 = 0;
    s.y0 = 0;
    s.x1 = 800;
    s.y1 = 640;
    BuildBands(&s, pts, kinds, 3, 0, 0, 1);
    ASSERT_FALSE(s.Empty());
    for (int b = std::max(s.First, 1); b < 19; ++b) {
      const int y = 32 * b + 16;
      const int width = pts == up ? y : 640 - y;
      EXPECT_NEAR(s.Band(b)->v[0], 400 - width / 2, 1) << "band " << b;
      EXPECT_NEAR(s.Band(b)->v[1], 400 + width / 2, 1) << "band " << b;
    }
  }
}

TEST(WrapBands, LineCoversTwoBands) {
  BandSET s = FrameBands(0, 0, 300);
  s.Band(0)->v[0] = 10;
  s.Band(1)->v[1] = 250;
  LineSPAN span;
  SpanAcrossBands(&s, &span, BandOf(20), 60);
  EXPECT_EQ(span.x0, 10);
  EXPECT_EQ(span.x1, 250);
  // A band without intervals on the way: no span.
  s.Band(1)->v[0] = INT_MAX;
  SpanAcrossBands(&s, &span, BandOf(20), 60);
  EXPECT_EQ(span.x1, -1);
}

TEST(WrapBands, FindLineSpanStepsPastNarrowBands) {
  BandSET s = FrameBands(0, 0, 300);
  EnterBand(&s, s.First);
  s.Band(0)->v[1] = 50;  // band 0 too narrow for 100
  LineSPAN span;
  FindLineSpan(&s, &span, s.CurY, 20, nullptr, 0, 100);
  EXPECT_EQ(span.Top, 32);
  EXPECT_EQ(span.Bottom, 52);
  EXPECT_EQ(span.x1 - span.x0, 296);
  // Nothing wide enough anywhere above the limit: the first roomy place, empty.
  s.YLimit = 64;
  s.Band(1)->v[1] = 60;
  FindLineSpan(&s, &span, 2, 20, nullptr, 0, 100);
  EXPECT_EQ(span.Top, 2);
  EXPECT_EQ(span.x0, span.x1);
}

TEST(WrapBands, CutBoxSplitsIntervals) {
  BandSET s = FrameBands(0, 0, 400);
  CutBoxFromBands(&s, 100, 40, 150, 100);
  for (int b = 1; b <= 3; ++b) {
    const int* v = s.Band(b)->v;
    EXPECT_EQ(IntervalCount(v), 2) << b;
    EXPECT_EQ(v[1], 100) << b;
    EXPECT_EQ(v[2], 150) << b;
    EXPECT_EQ(v[3], 398) << b;
  }
  EXPECT_EQ(IntervalCount(s.Band(0)->v), 1);
  EXPECT_EQ(IntervalCount(s.Band(4)->v), 1);
  // A box open to the left moves the start.
  CutBoxFromBands(&s, INT_MIN, 200, 60, 230);
  EXPECT_EQ(s.Band(6)->v[0], 60);
}

TEST(WrapBands, CutBoxCutsEveryInterval) {
  // Bands already split by one box: a second box cuts the interval it
  // covers wherever it lies, and one that spans the gap cuts both.
  struct CASE {
    int x0, x1;
    std::vector<int> intervals;
  } cases[] = {
      {250, 300, {2, 100, 150, 250, 300, 398}},
      {50, 60, {2, 50, 60, 100, 150, 398}},
      {80, 200, {2, 80, 200, 398}},
      {INT_MIN, 200, {200, 398}},
      {120, INT_MAX, {2, 100}},
      {0, 400, {398, 398}},
  };
  for (const CASE& c : cases) {
    BandSET s = FrameBands(0, 0, 400);
    CutBoxFromBands(&s, 100, 40, 150, 100);
    CutBoxFromBands(&s, c.x0, 64, c.x1, 80);
    const int* v = s.Band(2)->v;
    std::vector<int> got;
    for (int i = 0; i < 7 && v[2 * i] != INT_MAX; ++i) got.insert(got.end(), {v[2 * i], v[2 * i + 1]});
    EXPECT_EQ(got, c.intervals) << c.x0 << " " << c.x1;
    EXPECT_EQ(v[14], INT_MAX);
    EXPECT_EQ(v[15], 64);
    // Band 1 was not touched by the second box.
    EXPECT_EQ(IntervalCount(s.Band(1)->v), 2);
  }
}

TEST(WrapBands, LinesBesideALineUseTheIntervalAfterIt) {
  BandSET s = FrameBands(0, 0, 400);
  CutBoxFromBands(&s, 100, 40, 150, 100);
  EnterBand(&s, 1);
  LineSPAN span;
  FindLineSpan(&s, &span, 40, 20, nullptr, 0, 0);
  EXPECT_EQ(span.x0, 2);
  EXPECT_EQ(span.x1, 100);
  // Beside it, at the same top: the piece right of the box.
  EXPECT_EQ(RowGoesOnBeside(&s, span.x1, 40, 60, 0, 16), 1);
  EXPECT_EQ(RowGoesOnBeside(&s, span.x1, 40, 60, 240, 16), 0) << "too narrow once indented";
  s.SideX = span.x1;
  FindLineSpan(&s, &span, 40, 20, nullptr, 0, 0);
  EXPECT_EQ(span.Top, 40);
  EXPECT_EQ(span.x0, 150);
  EXPECT_EQ(span.x1, 398);
  // Nothing beside the right piece; a line reaching above the box finds the
  // right piece from the band above too.
  EXPECT_EQ(RowGoesOnBeside(&s, 398, 40, 60, 0, 16), 0);
  s.SideX = 100;
  FindLineSpan(&s, &span, 20, 30, nullptr, 0, 0);
  EXPECT_EQ(span.x0, 150);
  // Advancing below the rows gives up everything of the bands passed.
  EndBandRow(&s);
  EXPECT_EQ(s.SideX, INT_MIN);
  EXPECT_EQ(AdvanceBandsTo(&s, 70, 70), 0);
  EXPECT_EQ(IntervalCount(s.Band(1)->v), 0);
  EXPECT_EQ(IntervalCount(s.Band(2)->v), 2);
}

TEST(WrapBands, VerticalTextTurnsTheArea) {
  BandSET s;
  const RECT r{2, 2, 298, 198};  // a 300 x 200 frame shrunk by 2
  RECT turned = r;
  turned.left = turned.right - 30000;
  BuildRectBands(&s, turned, 0, 0, 0, 0, true);
  ASSERT_FALSE(s.Empty());
  const int* v = s.Band(s.First)->v;
  EXPECT_EQ(v[1] - v[0], 196);
  EXPECT_EQ(s.y1 - s.y0, 30000);
}

TEST(WrapBands, AdvanceConsumesBandsAndReportsAFullGroup) {
  BandSET s = FrameBands(0, 0, 300);
  EnterBand(&s, s.First);
  EXPECT_EQ(AdvanceBandsTo(&s, 40, 50), 0);
  EXPECT_EQ(s.CurY, 50);
  EXPECT_EQ(s.CurBand, 1);
  BandSET small;
  RestrictBands(&small, &s, 0, 100);
  EnterBand(&small, small.First);
  EXPECT_EQ(small.YLimit, 100);
  EXPECT_EQ(AdvanceBandsTo(&small, 90, 100), 1);
}

TEST(WrapBands, RestrictToColumn) {
  BandSET s = FrameBands(0, 0, 1000);
  BandSET c;
  RestrictBandsToColumn(&c, &s, 300, 600, 100, 400);
  EXPECT_EQ(c.y0, 100);
  EXPECT_EQ(c.Band(c.First)->Top(), 100);
  EXPECT_EQ(c.Band(c.First)->v[0], 300);
  EXPECT_EQ(c.Band(c.First)->v[1], 600);
  // The frame set is untouched.
  EXPECT_EQ(s.Band(5)->v[0], 2);
  int list[16];
  for (int& x : list) x = INT_MAX;
  list[0] = 0, list[1] = 10, list[2] = 20, list[3] = 30;
  ClipIntervalsFrom(list, 15);
  EXPECT_EQ(list[0], 20);
  EXPECT_EQ(IntervalCount(list), 1);
  list[0] = 0, list[1] = 10, list[2] = 20, list[3] = 30;
  DropIntervalsBefore(list, 5);
  EXPECT_EQ(list[0], 20);
}

}  // namespace

namespace {

TEST(WrapBands, CurvedOutlinesAreCutFromTheRealCurves) {
  // A disk of radius 320 about (400, 400) from four cubic quarters.
  const int c = 400, r = 320, k = 177;  // 0.5523 * r
  const POINT pts[13] = {{c + r, c},     {c + r, c + k}, {c + k, c + r}, {c, c + r},     {c - k, c + r},
                         {c - r, c + k}, {c - r, c},     {c - r, c - k}, {c - k, c - r}, {c, c - r},
                         {c + k, c - r}, {c + r, c - k}, {c + r, c}};
  BYTE kinds[13] = {6};
  for (int i = 1; i < 13; ++i) kinds[i] = 4;
  BandSET s;
  s.x0 = c - r;
  s.y0 = c - r;
  s.x1 = c + r;
  s.y1 = c + r;
  BuildBands(&s, pts, kinds, 13, 0, 0, 1);
  ASSERT_FALSE(s.Empty());
  // Band b takes the outline's crossings of its middle line 32 b + 16; where
  // the outline bends inside the band's rows, its reach there counts too. So
  // the interval holds the chord of the middle line and stays within the
  // widest chord of the band.
  for (int b = s.First; b < s.End; ++b) {
    const BandRECORD* rec = s.Band(b);
    if (!rec->HasInterval()) continue;
    auto half = [&](double y) {
      const double dy = std::clamp(y - c, -static_cast<double>(r), static_cast<double>(r));
      return std::sqrt(static_cast<double>(r) * r - dy * dy);
    };
    const double middle = half(b * kBandHeight + kBandHeight / 2);
    const double top = b * kBandHeight, bottom = top + kBandHeight;
    const double widest = (top <= c && c <= bottom) ? r : std::max(half(top), half(bottom));
    EXPECT_LE(rec->v[0], c - middle + 1) << "band " << b;
    EXPECT_GE(rec->v[1], c + middle - 1) << "band " << b;
    EXPECT_GE(rec->v[0], c - widest - 3) << "band " << b;
    EXPECT_LE(rec->v[1], c + widest + 3) << "band " << b;
  }
  // The control points as corners would give the whole width near the top.
  const BandRECORD* near = s.Band(s.First + 1);
  EXPECT_GT(near->v[0], c - r + 60);
}

}  // namespace

TEST(WrapBands, ObjectBoxBoundsCoverTheTurnedRectangle) {
  ShapeRECT shape(10, 20, 30, 60);
  const RECT r = shape.GetRect();
  const RECT plain = ObjectBoxBounds(&shape, nullptr);
  EXPECT_EQ(plain.left, r.left);
  EXPECT_EQ(plain.top, r.top);
  EXPECT_EQ(plain.right, r.right);
  EXPECT_EQ(plain.bottom, r.bottom);
  // A quarter turn about the origin, then a move: (x, y) -> (1000 - y, x - 50).
  WorldXFORM quarter{0, 1, -1, 0, 1000, -50};
  const RECT turned = ObjectBoxBounds(&shape, &quarter);
  EXPECT_EQ(turned.left, 1000 - r.bottom);
  EXPECT_EQ(turned.right, 1000 - r.top);
  EXPECT_EQ(turned.top, r.left - 50);
  EXPECT_EQ(turned.bottom, r.right - 50);
  // An eighth of a turn widens the box to the diagonal, rounded outwards.
  const float c = std::sqrt(0.5f);
  WorldXFORM eighth{c, c, -c, c, 0, 0};
  const RECT wide = ObjectBoxBounds(&shape, &eighth);
  const double w = r.right - r.left, h = r.bottom - r.top;
  EXPECT_NEAR(wide.right - wide.left, (w + h) * c, 2.0);
  EXPECT_NEAR(wide.bottom - wide.top, (w + h) * c, 2.0);
  EXPECT_LE(wide.left, std::floor(r.left * c - r.bottom * c));
  EXPECT_EQ(ObjectBoxBounds(nullptr, &eighth).right, 0);
}

TEST(WrapBands, TheLeaveAsIsCallbacksChangeNothing) {
  LineSPAN span;
  span.x0 = 3;
  span.x1 = 9;
  KeepLineSpan(&span);
  EXPECT_EQ(span.x0, 3);
  EXPECT_EQ(span.x1, 9);
  POINT p{4, 5};
  KeepOutlinePoints(&p, 1, nullptr);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(SameCoordinate(-77), -77);
}

TEST(WrapBands, CuttingBandsLeavesTheScanConverterAsItWas) {
  // A fill that set its span buffer before a layout starts goes on in fill
  // mode with that buffer afterwards.
  std::vector<std::uint8_t> buffer(0x10000);
  SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  BandSET s;
  BuildRectBands(&s, RECT{0, 0, 200, 30000}, 0, 0, 0, 0, false);
  ASSERT_FALSE(s.Empty());
  ASSERT_EQ(SpanBufferSize(), buffer.size());
  const POINT square[4] = {{10 * 256, 10 * 256}, {40 * 256, 10 * 256}, {40 * 256, 30 * 256}, {10 * 256, 30 * 256}};
  const std::uint8_t kinds[4] = {6, 2, 2, 2};
  const int end = ScanPolygon(0, 40, square, kinds, 4, 1);
  ASSERT_GT(end, 20);
  const std::int32_t stride = ResolveSpans();
  // Fill mode gives pixel columns; crossing mode would give 24.8 crossings.
  const std::int32_t* row = ScanBandRows() + static_cast<std::size_t>(20 - BandFirstRow()) * stride;
  EXPECT_GE(row[0], 9);
  EXPECT_LE(row[0], 11);
  EXPECT_GE(row[1], 38);
  EXPECT_LE(row[1], 41);
  SetSpanBuffer(nullptr, 0);
}
