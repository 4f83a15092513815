// How the members paint (recorded fills and strokes, and pixels of a
// headless surface) and what they hit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "shapes/OutlinePaint.h"
#include "shapes/parts/BracketParts.h"
#include "tests/shapes/parts/PartTestSupport.h"

namespace {

constexpr double kPi = std::numbers::pi;

class PartDrawing : public PartsTest {};

std::unique_ptr<DrawOBJ> Built(int n, const RECT& box, const std::vector<std::int32_t>& params) {
  auto part = MakePart(n);
  SetBox(*static_cast<ShapeRECT*>(part.get()), box.left, box.top, box.right, box.bottom);
  for (std::size_t i = 0; i < params.size(); ++i) Shape(*part)->Param[i] = params[i];
  return part;
}

// The passes of one member: the fill calls (points, winding) and the
// strokes (points, closed).
struct PASSES {
  int n;
  std::vector<std::pair<int, int>> fills;    // (point count, winding)
  std::vector<std::pair<int, int>> strokes;  // (point count, closed)
};

TEST_F(PartDrawing, FillRulesAndStrokePasses) {
  std::vector<PASSES> cases = {
      {10, {{12, 0}}, {{12, 1}}},
      {12, {{12, 0}}, {{12, 1}}},
      {150, {{4, 0}}, {{4, 1}}},
      {151, {{6, 0}}, {{6, 0}}},
      {55, {{7, 0}}, {{7, 1}}},
      {61, {{15, 0}}, {{15, 1}}},
      // The banner: one non-zero fill joining both figures, stroked open.
      {103, {{14, 1}}, {{14, 0}}},
  };
  for (const PASSES& c : cases) {
    auto part = DraggedPart(c.n, 20, 30, 120, 60);
    ShapeRecordingDC dc;
    part->Draw(&dc, 0, 0);
    ASSERT_EQ(dc.fills.size(), c.fills.size()) << c.n;
    for (std::size_t i = 0; i < c.fills.size(); ++i) {
      EXPECT_EQ(static_cast<int>(dc.fills[i].points.size()), c.fills[i].first) << c.n;
      EXPECT_EQ(dc.fills[i].winding != 0, c.fills[i].second != 0) << c.n;
    }
    ASSERT_EQ(dc.strokes.size(), c.strokes.size()) << c.n;
    for (std::size_t i = 0; i < c.strokes.size(); ++i) {
      EXPECT_EQ(static_cast<int>(dc.strokes[i].points.size()), c.strokes[i].first) << c.n;
      EXPECT_EQ(dc.strokes[i].closed, c.strokes[i].second) << c.n;
      EXPECT_EQ(dc.strokes[i].op, kRopCopy);
    }
  }
}

TEST_F(PartDrawing, MembersWithSeveralPasses) {
  // The face fills head and eyes together and strokes the mouth open.
  auto face = DraggedPart(16, 20, 30, 120, 120);
  ShapeRecordingDC f;
  face->Draw(&f, 0, 0);
  ASSERT_EQ(f.fills.size(), 1u);
  ASSERT_EQ(f.strokes.size(), 2u);
  EXPECT_EQ(f.strokes[0].closed, 1);
  EXPECT_EQ(f.strokes[1].closed, 0);
  EXPECT_EQ(f.fills[0].points.size(), f.strokes[0].points.size());

  // The curved arrows fill back and front apart, then stroke both at once.
  for (const int n : {66, 67}) {
    auto arrow = DraggedPart(n, 20, 30, 120, 90);
    PartOUTLINE o;
    const int total = OwnOutline(*arrow, o);
    ShapeRecordingDC dc;
    arrow->Draw(&dc, 0, 0);
    ASSERT_EQ(dc.fills.size(), 2u) << n;
    EXPECT_EQ(static_cast<int>(dc.fills[0].points.size()), o.part[0]) << n;
    EXPECT_EQ(static_cast<int>(dc.fills[1].points.size()), o.part[1]) << n;
    EXPECT_EQ(o.part[0] + o.part[1], total);
    ASSERT_EQ(dc.strokes.size(), 1u);
    EXPECT_EQ(static_cast<int>(dc.strokes[0].points.size()), total);
    EXPECT_EQ(dc.strokes[0].closed, 1);
  }

  // The cloud: its rim filled even-odd, all 66 points stroked open, then each
  // bubble filled with the winding rule and stroked open.
  auto cloud = DraggedPart(159, 200, 200, 100, 60);
  Shape(*cloud)->Param[0] = -900;
  Shape(*cloud)->Param[1] = 700;
  ShapeRecordingDC c;
  cloud->Draw(&c, 0, 0);
  ASSERT_EQ(c.fills.size(), 4u);
  EXPECT_EQ(c.fills[0].points.size(), 33u);
  EXPECT_EQ(c.fills[0].winding, 0);
  ASSERT_EQ(c.strokes.size(), 4u);
  EXPECT_EQ(c.strokes[0].points.size(), 66u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_NE(c.fills[i].winding, 0);
    EXPECT_EQ(c.strokes[i].closed, 0);
  }
  int begin = 1;
  cloud->GetInt("Begin", begin);
  EXPECT_EQ(begin, 0);  // the first draw clears it

  // A box of no width: the ring and crescent only stroke, the cross still
  // fills, the cloud draws nothing at all.
  for (const auto& [n, fills] : std::vector<std::pair<int, std::size_t>>{{0, 0}, {2, 0}, {10, 1}, {159, 0}}) {
    auto flat = Built(n, {80, 80, 80, 400}, {0, 0, 0});
    ShapeRecordingDC dc;
    flat->Draw(&dc, 0, 0);
    EXPECT_EQ(dc.fills.size(), fills) << n;
    EXPECT_EQ(dc.strokes.empty(), n == 159) << n;
  }
}

TEST_F(PartDrawing, BracketsStrokeOpenAndPaintTheirArrowheadsAsEndSays) {
  for (const int end : {0, 1, 2, 3}) {
    auto bracket = DraggedPart(6, 20, 30, 40, 120);
    bracket->SetEnd(end);
    EXPECT_EQ(bracket->GetEnd(), end);
    ShapeRecordingDC dc;
    bracket->Draw(&dc, 0, 0);
    ASSERT_EQ(dc.strokes.size(), 1u);
    EXPECT_EQ(dc.strokes[0].closed, 0);
    const std::size_t heads = end == 0 ? 0 : (end == 3 ? 2 : 1);
    ASSERT_EQ(dc.fills.size(), heads) << end;
    if (end == 2) {
      // At the first point, the bottom right end.
      const POINT first = dc.strokes[0].points.front();
      EXPECT_EQ(first.x, (20 + 40) * 8);
      EXPECT_EQ(first.y, (30 + 120) * 8);
      EXPECT_EQ(dc.fills[0].points[0].x, first.x);
      EXPECT_EQ(dc.fills[0].points[0].y, first.y);
    }
  }
  // The bounds hold both arrowheads whatever End says.
  auto brace = DraggedPart(8, 20, 30, 40, 120);
  const RECT b = brace->GetBoundRect();
  EXPECT_LE(b.left, 20 - 75);
  EXPECT_GE(b.right, 60 + 75);
}

TEST_F(PartDrawing, ShadedFacesOnASurface) {
  // The extruded pie with a grey brush: its side faces darker by 40, the top
  // in the brush colour. Stored colours keep red in the low byte.
  auto pie = MakePart(13);
  auto* p = dynamic_cast<DrawPART_13*>(pie.get());
  SetBox(*p, 400, 400, 1200, 800);
  p->_RoundH = 320;
  p->BrushColor1 = 0x808080;
  p->PenLineType = 0;
  ShapeSurfaceDC s(200, 200, 0xFFFFFF);
  pie->Draw(s.dc.get(), 0, 0);
  // Top face above the centre (100, 75), the start face's dark side below
  // and to the right of it.
  EXPECT_EQ(s.Px(100, 62), 0x808080u);
  EXPECT_EQ(s.Px(106, 100), 0x585858u);
  // Outside the slice.
  EXPECT_EQ(s.Px(60, 60), 0xFFFFFFu);

  // The curved wall from 200 to 300 degrees shows only its outer face.
  auto wall = MakePart(15);
  auto* w = dynamic_cast<DrawPART_13*>(wall.get());
  SetBox(*w, 400, 400, 1200, 800);
  w->_RoundH = 320;
  w->StartAng = 200 * kPi / 180;
  w->EndAng = 300 * kPi / 180;
  w->BrushColor1 = 0x808080;
  w->PenLineType = 0;
  PartOUTLINE o;
  OwnOutline(*wall, o);
  EXPECT_EQ(o.part[0] + o.part[1] + o.part[2], 0);
  EXPECT_GT(o.part[3], 0);
  // From 10 to 170 degrees: one dark inner face and no outer one.
  w->StartAng = 10 * kPi / 180;
  w->EndAng = 170 * kPi / 180;
  OwnOutline(*wall, o);
  EXPECT_GT(o.part[0], 0);
  EXPECT_EQ(o.part[1] + o.part[2] + o.part[3] + o.part[4] + o.part[5], 0);
  ShapeSurfaceDC t(200, 200, 0xFFFFFF);
  wall->Draw(t.dc.get(), 0, 0);
  EXPECT_EQ(t.Px(100, 80), 0x585858u);
}

TEST_F(PartDrawing, HolesAndOpenEyesShowThePageBehind) {
  ShapeSurfaceDC s(300, 200, 0x00FF00);
  auto ring = Built(0, {80, 80, 880, 880}, {160, 160});
  ring->BrushColor1 = 0x0000FF;  // red
  ring->PenLineType = 0;
  ring->Draw(s.dc.get(), 0, 0);
  EXPECT_EQ(s.Px(60, 60), 0x00FF00u);   // the hole
  EXPECT_EQ(s.Px(20, 60), 0xFF0000u);   // the band
  auto face = Built(16, {1600, 80, 2400, 880}, {40});
  face->BrushColor1 = 0x0000FF;
  face->PenLineType = 0;
  face->Draw(s.dc.get(), 0, 0);
  // Left eye (left + 3/10 to 4/10 of the box), and the cheek beside it.
  EXPECT_EQ(s.Px(200 + 35, 10 + 35), 0x00FF00u);
  EXPECT_EQ(s.Px(200 + 20, 10 + 50), 0xFF0000u);
}

struct HIT {
  const char* what;
  int n;
  RECT box;
  std::vector<std::int32_t> params;
  POINT at;  // top-left of the 8-unit query square
  bool hits;
};

TEST_F(PartDrawing, HitTests) {
  const RECT square{80, 80, 880, 880};
  const std::vector<HIT> cases = {
      {"ring band", 0, square, {200, 200}, {180, 476}, true},
      {"ring hole", 0, square, {200, 200}, {476, 476}, false},
      {"ring corner", 0, square, {200, 200}, {90, 90}, false},
      {"hourglass above the centre", 150, square, {}, {476, 440}, true},
      {"hourglass below the centre", 150, square, {}, {476, 512}, true},
      {"hourglass beside the centre", 150, square, {}, {120, 476}, false},
      {"segment, 3/4, two pixels below the centre", 17, square, {600}, {476, 496}, true},
      {"segment, 1/4, the centre", 17, square, {200}, {476, 476}, false},
      {"segment, 1/4, near the top", 17, square, {200}, {476, 120}, true},
      {"prohibition bar", 4, square, {266}, {476, 476}, true},
      {"prohibition hole", 4, square, {266}, {560, 390}, false},
      {"heart lobe", 5, square, {}, {280, 280}, true},
      {"heart dip", 5, square, {}, {476, 90}, false},
      {"crescent's back", 2, {80, 80, 480, 880}, {200}, {96, 476}, true},
      {"crescent's bite", 2, {80, 80, 480, 880}, {200}, {460, 476}, false},
      {"stripe", 61, {0, 0, 960, 480}, {-160, 80}, {92, 236}, true},
      {"gap between the stripes", 61, {0, 0, 960, 480}, {-160, 80}, {40, 236}, false},
      {"gap before the shaft", 61, {0, 0, 960, 480}, {-160, 80}, {140, 236}, false},
      {"rounded-off corner", 157, {0, 0, 1600, 800}, {0, 0, 0}, {8, 8}, false},
      {"callout body", 157, {0, 0, 1600, 800}, {0, 0, 0}, {800, 400}, true},
      {"bubble at the tip", 159, {0, 0, 1000, 600}, {-900, 700, 0}, {-404, 996}, true},
      {"no bubbles with the tip inside", 159, {0, 0, 1000, 600}, {0, 0, 0}, {-404, 996}, false},
      {"quarter-turn head", 57, {0, 0, 960, 960}, {165, 340}, {936, 266}, true},
      {"quarter-turn hollow", 57, {0, 0, 960, 960}, {165, 340}, {556, 536}, false},
      {"curved band", 66, {0, 0, 960, 480}, {192, 320, 48}, {4, 196}, true},
      {"curved arrow's middle", 66, {0, 0, 960, 480}, {192, 320, 48}, {476, 236}, false},
      {"wall's back rim", 15, {0, 0, 800, 400}, {}, {396, 4}, true},
      {"wall's front", 15, {0, 0, 800, 400}, {}, {396, 388}, false},
      {"banner", 103, {0, 0, 960, 480}, {160, 48}, {476, 236}, true},
      {"beside the leaning banner", 103, {0, 0, 960, 480}, {160, 48}, {936, 96}, false},
      {"beside the upright banner", 103, {0, 0, 960, 480}, {0, 48}, {936, 96}, true},
      {"cylinder's side", 154, {0, 0, 1200, 400}, {}, {596, 196}, true},
      {"diamond's corner", 151, {0, 0, 800, 400}, {}, {8, 8}, false},
      {"upright cylinder's side", 155, {0, 0, 400, 1200}, {}, {196, 596}, true},
      {"upright cylinder beside its top", 155, {0, 0, 400, 1200}, {}, {4, 4}, false},
      {"bracket's straight edge", 6, {0, 0, 160, 800}, {100, 0}, {-4, 396}, true},
      {"bracket's corner arc", 6, {0, 0, 160, 800}, {100, 0}, {43, 25}, true},
      {"inside the bracket", 6, {0, 0, 160, 800}, {100, 0}, {80, 396}, false},
      {"right bracket's edge", 7, {0, 0, 160, 800}, {100, 0}, {156, 396}, true},
      {"brace's tip arcs", 9, {0, 0, 160, 800}, {60, 0, 0}, {99, 378}, true},
      {"beside the brace", 9, {0, 0, 160, 800}, {60, 0, 0}, {20, 396}, false},
      {"scroll's body", 101, {0, 0, 1600, 800}, {160}, {796, 396}, true},
      {"scroll's top left, outside the roll", 101, {0, 0, 1600, 800}, {160}, {8, 8}, false},
      {"lying scroll's body", 102, {0, 0, 1600, 800}, {160}, {796, 396}, true},
      {"curved arrow on its side, band", 67, {0, 0, 480, 960}, {192, 320, 48}, {196, 4}, true},
      {"curved arrow on its side, middle", 67, {0, 0, 480, 960}, {192, 320, 48}, {236, 476}, false},
  };
  for (const HIT& c : cases) {
    auto part = Built(c.n, c.box, c.params);
    if (auto* pie = dynamic_cast<DrawPART_13*>(part.get())) pie->_RoundH = 100;
    EXPECT_EQ(part->TouchesRect(RECT{c.at.x, c.at.y, c.at.x + 8, c.at.y + 8}), c.hits) << c.what;
  }
}

TEST_F(PartDrawing, AdjustHandlesAndTheirLimits) {
  // The cross: on a box taller than wide its handle runs down the left edge
  // and stops at half the shorter side.
  auto cross = Built(10, {0, 0, 80, 160}, {0});
  POINT h;
  cross->GetHandles(9, 1, &h, 0);
  EXPECT_EQ(h.x, 0);
  EXPECT_EQ(h.y, 0);
  std::int32_t dx = 0, dy = 100;
  cross->ConstrainHandle(9, dx, dy);
  EXPECT_EQ(dy, 40);
  // Braces: a corner of a quarter of the height leaves the tip no room.
  auto brace = Built(8, {0, 0, 80, 400}, {100, 0, 0});
  brace->DragHandle(10, 0, -50, 0);
  EXPECT_EQ(Shape(*brace)->Param[1], 0);
  // The scroll's roll stays within a quarter of the shorter side.
  auto wide = Built(101, {0, 0, 8000, 4000}, {0});
  wide->DragHandle(9, 5000, 0, 0);
  EXPECT_EQ(Shape(*wide)->Param[0], 1000);
  auto narrow = Built(101, {0, 0, 2000, 4000}, {0});
  narrow->DragHandle(9, 5000, 0, 0);
  EXPECT_EQ(Shape(*narrow)->Param[0], 500);
  // The arrow callout's head base never crosses into the text box.
  auto callout = Built(62, {0, 0, 600, 300}, {-100, 40, 400, 50});
  callout->DragHandle(9, -2000, 0, 0);
  EXPECT_EQ(Shape(*callout)->Param[0], 300 - 400);
  // Curved arrows limit only the proposed move: a drag goes where it is told.
  auto curved = Built(66, {0, 0, 960, 480}, {192, 320, 48});
  dx = 0, dy = 1000;
  curved->ConstrainHandle(9, dx, dy);
  EXPECT_EQ(dy, 48);  // _Ascend down to 0
  curved->DragHandle(9, 0, 1000, 0);
  EXPECT_EQ(Shape(*curved)->Param[2], 48 - 1000);
  // A callout's tip follows its handle without a limit.
  auto cloud = Built(159, {0, 0, 800, 400}, {10, 20, 0});
  cloud->DragHandle(9, 5000, -7000, 0);
  EXPECT_EQ(Shape(*cloud)->Param[0], 5010);
  EXPECT_EQ(Shape(*cloud)->Param[1], -6980);
}

TEST_F(PartDrawing, NewCalloutsPlaceTheirTipBelowLeftUntilFirstDrawn) {
  const POINT at{10, 20};
  std::unique_ptr<DrawOBJ> callout(CreateDrawPart(PartCode(156), &at)->AsDrawObject());
  callout->DragHandle(4, 320, 160, 0);
  EXPECT_EQ(Shape(*callout)->Param[0], -320 * 13 / 32);
  EXPECT_EQ(Shape(*callout)->Param[1], 160 * 7 / 10);
  ShapeRecordingDC dc;
  callout->Draw(&dc, 0, 0);
  // Drawn once, a resize keeps the tip where it is on the page.
  const POINT before = {(80 + 400) / 2 + Shape(*callout)->Param[0], (160 + 320) / 2 + Shape(*callout)->Param[1]};
  callout->DragHandle(4, 80, 40, 0);
  const RECT r = callout->GetRect();
  EXPECT_EQ((r.left + r.right) / 2 + Shape(*callout)->Param[0], before.x);
  EXPECT_EQ((r.top + r.bottom) / 2 + Shape(*callout)->Param[1], before.y);
}

}  // namespace

namespace {

TEST_F(PartDrawing, QuadArrowCalloutHandlesStopAtTheTextBox) {
  // A 160-pixel square: W = w/16, H = 3h/8, W1 = 3w/8, H1 = h/4 (w = h = 1280).
  auto part = DraggedPart(70, 0, 0, 160, 160);
  PartSHAPE& s = *Shape(*part);
  ASSERT_EQ(s.Param[0], 80);
  ASSERT_EQ(s.Param[1], 480);
  ASSERT_EQ(s.Param[2], 480);
  ASSERT_EQ(s.Param[3], 320);
  // Handle 10 upward: the text box's half height stops at the heads' bases.
  part->DragHandle(10, 0, -1000, 0);
  EXPECT_EQ(s.Param[3], 480);
  // Back down: it stops where the vertical heads would outgrow the text box.
  part->DragHandle(10, 0, 1000, 0);
  EXPECT_EQ(s.Param[3], (640 - 480) * 1280 / 1280);
  // Handle 11 leftward: the heads may not grow wider than the text box.
  part->DragHandle(11, -1000, 0, 0);
  EXPECT_EQ(s.Param[2], (640 - s.Param[3]) * 1280 / 1280);
  // Handle 9 keeps the shaft within the head and the base beyond the box.
  std::int32_t dx = -1000, dy = 1000;
  part->ConstrainHandle(9, dx, dy);
  EXPECT_EQ(s.Param[0] - dx, 640 - s.Param[2]);
  EXPECT_EQ(s.Param[1] - dy, s.Param[3]);
}

}  // namespace
