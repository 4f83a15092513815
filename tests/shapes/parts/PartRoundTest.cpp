// The round and arc members and the extruded pie at the values where their
// figures change character.
#include <gtest/gtest.h>

#include <numbers>

#include "shapes/OutlinePaint.h"
#include "shapes/parts/RoundParts.h"
#include "tests/shapes/parts/PartTestSupport.h"

namespace {

constexpr double kPi = std::numbers::pi;

class PartRound : public PartsTest {};

std::unique_ptr<DrawOBJ> Built(int n, const RECT& box, const std::vector<std::int32_t>& params) {
  auto part = MakePart(n);
  SetBox(*static_cast<ShapeRECT*>(part.get()), box.left, box.top, box.right, box.bottom);
  for (std::size_t i = 0; i < params.size(); ++i) Shape(*part)->Param[i] = params[i];
  return part;
}

int Figures(const PartOUTLINE& o, int n) {
  int figures = 0;
  for (int i = 0; i < n; ++i) figures += o.kinds[i] == kPointStart;
  return figures;
}

TEST_F(PartRound, SunStoresItsClampedInnerRadiusWhenDrawn) {
  // W = 900: with 5 rays _RoundW 0 becomes W / 15, and a radius beyond
  // W (N - 1) / 2 / N comes back to it.
  for (const auto& [stored, kept] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {0, 900 / 15}, {5000, 900 * 4 / 2 / 5}, {100, 100}}) {
    auto sun = Built(1, {90, 90, 990, 690}, {5, stored});
    ShapeRecordingDC dc;
    sun->Draw(&dc, 0, 0);
    EXPECT_EQ(Shape(*sun)->Param[1], kept) << stored;
  }
  // A box of negative width mirrors the range.
  auto mirrored = Built(1, {990, 90, 90, 690}, {5, 0});
  ShapeRecordingDC dc;
  mirrored->Draw(&dc, 0, 0);
  EXPECT_EQ(Shape(*mirrored)->Param[1], -900 / 15);
}

TEST_F(PartRound, BlockArcAndProhibitionSignAtTheirLimits) {
  // Block arc with _RoundW 0: only the segment from the box's top down to
  // the inner ellipse's top, there and back.
  auto arc = Built(3, {80, 80, 880, 880}, {0, 200});
  PartOUTLINE o;
  const int n = OwnOutline(*arc, o);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o.points[i].x, o.points[0].x);
  EXPECT_EQ(o.points[0].y, 80);
  EXPECT_EQ(o.points[1].y, 480 - 200);
  // The handle's range: straight above the centre e reaches the full half
  // height.
  arc->DragHandle(9, 0, -5000, 0);
  EXPECT_EQ(Shape(*arc)->Param[1], 400);
  // Prohibition sign: at W / 6 a plain ellipse, above it the two holes.
  auto plain = Built(4, {80, 80, 1280, 1280}, {200});
  EXPECT_EQ(Figures(o, OwnOutline(*plain, o)), 1);
  auto barred = Built(4, {80, 80, 1280, 1280}, {400});
  EXPECT_EQ(Figures(o, OwnOutline(*barred, o)), 3);
  EXPECT_GT(DrawPART_4::HalfAngle(600, 1200), 89.9);  // at W / 2: half ellipses
}

TEST_F(PartRound, RingWithoutHoleAndCrescentWithoutBite) {
  auto ring = Built(0, {80, 80, 880, 480}, {0, 0});
  PartOUTLINE o;
  EXPECT_EQ(Figures(o, OwnOutline(*ring, o)), 2);
  // The crescent with no bite: the left half ellipse closed by an inner arc
  // that runs close to the right edge.
  auto moon = Built(2, {80, 80, 480, 880}, {0});
  const int n = OwnOutline(*moon, o);
  ASSERT_GT(n, 4);
  EXPECT_EQ(Figures(o, n), 1);
  for (int i = 0; i < n; ++i) {
    EXPECT_LE(o.points[i].x, 480 + 8) << i;
    EXPECT_GE(o.points[i].x, 80) << i;
  }
  // A bite beyond what the box allows has no figure and no hit.
  auto over = Built(2, {80, 80, 480, 880}, {2000});
  EXPECT_EQ(OwnOutline(*over, o), 0);
  EXPECT_FALSE(over->TouchesRect(RECT{200, 476, 208, 484}));
}

TEST_F(PartRound, ExtrudedPieFaces) {
  auto make = [](double start, double end, RECT box) {
    auto part = MakePart(13);
    auto* pie = dynamic_cast<DrawPART_13*>(part.get());
    SetBox(*pie, box.left, box.top, box.right, box.bottom);
    pie->StartAng = start;
    pie->EndAng = end;
    return part;
  };
  const RECT box{80, 80, 880, 480};
  PartOUTLINE o;
  PieFACES faces;
  // The defaults open upward: two quadrilateral side faces, no rim.
  auto slice = make(kPi / 4, 3 * kPi / 4, box);
  DrawPART_13::BuildPie(o, faces, box, kPi / 4, 3 * kPi / 4, 100);
  EXPECT_EQ(faces.count[0], 4);
  EXPECT_EQ(faces.count[1], 4);
  EXPECT_EQ(faces.count[2] + faces.count[3], 0);
  EXPECT_EQ(o.points[0].y, o.points[1].y + 100);  // S' is S moved down by D
  EXPECT_EQ(o.points[3].x, 480);
  EXPECT_EQ(o.points[3].y, 280 + 100);             // C'
  ShapeRecordingDC dc;
  slice->Draw(&dc, 0, 0);
  EXPECT_EQ(dc.fills.size(), 3u);  // two dark sides and the top
  // The lower half: one rim part from pi to 2 pi, no side faces.
  o.out.Reset();
  DrawPART_13::BuildPie(o, faces, box, kPi, 2 * kPi, 100);
  EXPECT_EQ(faces.count[0] + faces.count[1], 0);
  EXPECT_GT(faces.count[2], 0);
  EXPECT_EQ(faces.count[3], 0);
  EXPECT_DOUBLE_EQ(faces.rim[0][0], kPi);
  EXPECT_DOUBLE_EQ(faces.rim[0][1], 2 * kPi);
  // Parallel radii in a cut face meet nowhere: no figure and no hit rather
  // than a division by zero.
  o.out.Reset();
  EXPECT_EQ(DrawPART_13::BuildPie(o, faces, box, -kPi / 4, 7 * kPi / 4, 100), 0);
  EXPECT_FALSE(faces.ok);
  auto parallel = make(-kPi / 4, 7 * kPi / 4, box);
  EXPECT_FALSE(parallel->TouchesRect(RECT{476, 200, 484, 208}));
  // A box of zero height leaves no depth after a box change; a turned box's
  // depth takes the sign of its height.
  auto flat = make(kPi / 4, 3 * kPi / 4, RECT{80, 80, 880, 80});
  flat->DragHandle(6, 80, 0, 0);
  EXPECT_EQ(dynamic_cast<DrawPART_13*>(flat.get())->_RoundH, 100);  // the drag widened the empty height
  GeometryRECORD g;
  flat->GetGeometry(g);
  g.Height = 0;
  flat->SetGeometry(g);
  EXPECT_EQ(dynamic_cast<DrawPART_13*>(flat.get())->_RoundH, 0);
  // Handle 11 drags the depth within 0 to 10000.
  slice->DragHandle(11, 0, 50000, 0);
  EXPECT_EQ(dynamic_cast<DrawPART_13*>(slice.get())->_RoundH, 10000);
  slice->DragHandle(11, 0, -50000, 0);
  EXPECT_EQ(dynamic_cast<DrawPART_13*>(slice.get())->_RoundH, 0);
}

TEST_F(PartRound, ExtrudedPieShadesOnAWhiteBrush) {
  // A white brush stays white on the rims and turns 0xD7D7D7 on the sides.
  auto part = MakePart(13);
  auto* pie = dynamic_cast<DrawPART_13*>(part.get());
  SetBox(*pie, 400, 400, 1200, 800);
  pie->_RoundH = 320;
  pie->StartAng = 7 * kPi / 4;
  pie->EndAng = 5 * kPi / 4;
  pie->BrushColor1 = 0xFFFFFF;
  pie->PenLineType = 0;
  ShapeSurfaceDC s(200, 200, 0x000000);
  part->Draw(s.dc.get(), 0, 0);
  // The front rim at 200 degrees is lit, the side faces seen through the
  // missing wedge at the bottom are darkened.
  EXPECT_EQ(s.Px(52, 100), 0xFFFFFFu);
  EXPECT_EQ(s.Px(100, 110), 0xD7D7D7u);
  // Mask pass: every face in colour 0.
  ShapeSurfaceDC m(200, 200, 0xFFFFFF);
  SetMaskPass(1);
  part->Draw(m.dc.get(), 1, 0);
  SetMaskPass(0);
  EXPECT_EQ(m.Px(100, 110), 0u);
  EXPECT_EQ(m.Px(100, 75), 0u);
}

}  // namespace
