/*
 * Exercises rounded rectangles, pies, arcs and ellipses from creation to repaint. Shapes come from
 * the class factory or a constructor in pixels, while SetBox and the fields work in eighths of a
 * pixel. Recorded strokes and fills check the outlines, and surfaces check pixels against bound
 * rectangles, mask bitmaps and repeated frames. Angles are radians, counter-clockwise from the
 * right, with y growing downwards. The mask pass flag and the kept-output switch are shared state,
 * so the tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "shapes/FillRecords.h"
#include "shapes/LineShapes.h"
#include "shapes/OutlinePaint.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeClasses.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "title/TitleArchive.h"

namespace {

constexpr double kPi = std::numbers::pi;

class RoundShapes : public ShapeClassesTest {};

// Walks the table up to the row whose name is null; a null table gives an empty list.
std::vector<std::string> OwnRows(const PropertyRow* table) {
  std::vector<std::string> names;
  for (; table && table->Name; ++table) names.push_back(table->Name);
  return names;
}

TEST_F(RoundShapes, FactoryMakesEachClassWithItsRowsAndDefaults) {
  struct Case {
    int code;
    std::vector<std::string> own;
  };
  // The ellipse shows the four box rows as its table, while the other classes list only what they
  // add to the box.
  const Case cases[] = {
      {CLS_SHAPEROUNDRECT, {"_Round"}},
      {CLS_SHAPEPIE, {"StartAng", "EndAng"}},
      {CLS_SHAPEELLIPSE, {"_Left", "_Top", "_Right", "_Bottom"}},
      {CLS_SHAPEARC, {"StartAng", "EndAng"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScriptBASE> object(CreateTitleObject(c.code));
    ASSERT_NE(object, nullptr) << c.code;
    EXPECT_EQ(OwnRows(object->GetPropertyTable()), c.own) << c.code;
    ASSERT_NE(dynamic_cast<ShapeRECT*>(object.get()), nullptr) << c.code;
    EXPECT_EQ(object->AsDrawObject()->GetFill()->Type, FILL_SOLID) << c.code;
  }
  std::unique_ptr<ScriptBASE> arc(CreateTitleObject(CLS_SHAPEARC));
  auto* a = dynamic_cast<ShapeARC*>(arc.get());
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->StartAng, kPi / 4);
  EXPECT_DOUBLE_EQ(a->EndAng, 3 * kPi / 4);
  double v = 0;
  // GetFloat reports success with 1 and leaves the value in its second argument.
  EXPECT_EQ(a->GetFloat("EndAng", v), 1);
  EXPECT_DOUBLE_EQ(v, 3 * kPi / 4);
  EXPECT_EQ(ShapeRoundRECT::PropertyTable[0].TextId, 20528);
  EXPECT_EQ(ShapePIE::PropertyTable[1].TextId, 20545);
  // The static lookups see the box rows, then their own.
  EXPECT_NE(ShapeRoundRECT::LookupProperty("_Round"), nullptr);
  EXPECT_NE(ShapeRoundRECT::LookupProperty("_Left"), nullptr);
  EXPECT_NE(ShapePIE::LookupProperty("EndAng"), nullptr);
  EXPECT_NE(ShapeARC::LookupProperty("StartAng"), nullptr);
  EXPECT_EQ(ShapeELLIPSE::LookupProperty("_Round"), nullptr);

  // Each class can also be made from a box in pixels, with the same defaults.
  ShapeRoundRECT round(-3, 4, 20, 10);
  ShapePIE pie(-3, 4, 20, 10);
  ShapeARC arcInBox(-3, 4, 20, 10);
  ShapeELLIPSE ellipse(-3, 4, 20, 10);
  for (ShapeRECT* shape : std::initializer_list<ShapeRECT*>{&round, &pie, &arcInBox, &ellipse}) {
    const RECT r = shape->GetRect();
    // Pixels become eighths, for negative values too: -3 * 8 is -24 and 20 * 8 is 160.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{-24, 32, 160, 80}));
    EXPECT_EQ(shape->GetFill()->Type, FILL_SOLID);
  }
  EXPECT_EQ(round._Round, 0);
  // The cast gives both list elements one type; an arc is a pie with the same angle fields.
  for (ShapePIE* p : {&pie, static_cast<ShapePIE*>(&arcInBox)}) {
    EXPECT_DOUBLE_EQ(p->StartAng, kPi / 4);
    EXPECT_DOUBLE_EQ(p->EndAng, 3 * kPi / 4);
  }
}

TEST_F(RoundShapes, DrawingSteps) {
  ShapeRoundRECT square, rounded;
  SetBox(square, 0, 0, 800, 400);
  SetBox(rounded, 0, 0, 800, 400);
  // Far larger than the box, so the corners must be limited to what fits.
  rounded._Round = 5000;
  ShapePIE pie, equal, flat;
  SetBox(pie, 0, 0, 800, 800);
  SetBox(equal, 0, 0, 800, 800);
  equal.EndAng = equal.StartAng;
  SetBox(flat, 0, 400, 800, 400);
  ShapeARC arc;
  SetBox(arc, 0, 0, 800, 800);
  ShapeELLIPSE ellipse, line;
  SetBox(ellipse, 0, 0, 80, 80);
  SetBox(line, 0, 0, 80, 0);
  struct Case {
    const char* what;
    DrawOBJ* shape;
    int fills;  // -1: no fill call
    int winding;
    // Zero means the count is not checked for the stroke: a flat box still gets its one stroke,
    // but the number of points in it is left open.
    std::size_t points;
    int closed;  // -1: no stroke
  };
  const Case cases[] = {
      {"square corners", &square, 1, 1, 4, 1},
      {"clamped corners", &rounded, 1, 1, 26, 1},
      {"pie", &pie, 1, 0, 7, 1},
      {"pie of equal angles", &equal, 0, 0, 0, -1},
      {"pie of a flat box", &flat, 0, 0, 0, 1},
      {"arc", &arc, 0, 0, 6, 0},
      {"ellipse", &ellipse, 1, 1, 24, 1},
      {"ellipse of a flat box", &line, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    c.shape->PenColor = 0x0000FF;
    ShapeRecordingDC dc;
    c.shape->Draw(&dc, 0, 0);
    ASSERT_EQ(static_cast<int>(dc.fills.size()), c.fills) << c.what;
    if (c.fills) {
      EXPECT_EQ(dc.fills[0].winding, c.winding) << c.what;
      EXPECT_EQ(dc.fills[0].points.size(), c.points) << c.what;
    }
    // Equal angles leave no outline, so neither a normal stroke nor the mask drawing below is
    // expected.
    if (c.closed < 0) {
      EXPECT_TRUE(dc.strokes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(dc.strokes.size(), 1u) << c.what;
    EXPECT_EQ(dc.strokes[0].closed, c.closed) << c.what;
    EXPECT_EQ(dc.strokes[0].colour, DrawColour(0x0000FF, 0)) << c.what;
    if (c.points) {
      EXPECT_EQ(dc.strokes[0].points.size(), c.points) << c.what;
    }
    EXPECT_EQ(dc.strokes[0].kinds[0], kPointStart) << c.what;

    // The mask pass must stroke in black whatever the pen colour is, since black marks the painted
    // pixels.
    ShapeRecordingDC mask;
    c.shape->Draw(&mask, 1, 0);
    ASSERT_EQ(mask.strokes.size(), 1u);
    EXPECT_EQ(mask.strokes[0].colour, 0u) << c.what;
  }

  // The pie's outline ends at the box centre so that the closed stroke draws
  // both radii.
  ShapeRecordingDC dc;
  pie.Draw(&dc, 0, 0);
  EXPECT_EQ(dc.strokes[0].points.back().x, 400);
  EXPECT_EQ(dc.strokes[0].points.back().y, 400);
  // 400 * cos 45 degrees is 282.8. The offset is cut to 282 before it is added or subtracted,
  // giving 682 across and 118 down.
  EXPECT_EQ(dc.strokes[0].points.front().x, 682);
  EXPECT_EQ(dc.strokes[0].points.front().y, 118);
}

TEST_F(RoundShapes, TurnedOutlinesTurnAboutTheBoxCentre) {
  ShapeELLIPSE ellipse;
  SetBox(ellipse, 0, 0, 800, 400);
  ShapeRecordingDC plain;
  ellipse.Draw(&plain, 0, 0);
  ellipse.Angle = kPi / 2;
  ShapeRecordingDC turned;
  ellipse.Draw(&turned, 0, 0);
  ASSERT_EQ(plain.strokes.size(), 1u);
  ASSERT_EQ(turned.strokes.size(), 1u);
  std::vector<POINT> want = plain.strokes[0].points;
  // The upright outline turned about the centre of the 800 by 400 box must match point for point,
  // so the shape has to be rounded to whole units before it is turned.
  RotatePoints(400, 200, kPi / 2, 0.0, want.data(), static_cast<int>(want.size()));
  const std::vector<POINT>& got = turned.strokes[0].points;
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
  }
}

TEST_F(RoundShapes, HitTests) {
  ShapeRoundRECT rr, sharp;
  SetBox(rr, 0, 0, 800, 800);
  // _Round is the corner's diameter, so the radius is 200 with its centre at 200, 200. The probe's
  // nearest point 48, 48 lies 215 away and misses; 80, 80 to 88, 88 starts 170 away and hits.
  rr._Round = 400;
  SetBox(sharp, 0, 0, 800, 800);
  ShapePIE pie, wrapped;
  SetBox(pie, 0, 0, 800, 800);
  SetBox(wrapped, 0, 0, 800, 800);
  // The sweep from 300 to 60 degrees passes through 0, so a plain test of start <= angle <= end
  // would reject the right side.
  wrapped.StartAng = 300 * kPi / 180;
  wrapped.EndAng = kPi / 3;
  ShapeARC arc;
  SetBox(arc, 0, 0, 800, 800);
  ShapeELLIPSE ellipse;
  SetBox(ellipse, 0, 0, 800, 800);
  struct Case {
    const char* what;
    DrawOBJ* shape;
    RECT rect;
    bool want;
  };
  // The default pie and arc run from 45 to 135 degrees, the upper quarter. The arc has no area, so
  // only a probe on its curve at the top touches it.
  const Case cases[] = {
      {"round rect, cut-off corner", &rr, {0, 0, 8, 8}, false},
      {"round rect, outside the corner arc", &rr, {40, 40, 48, 48}, false},
      {"round rect, inside the corner arc", &rr, {80, 80, 88, 88}, true},
      {"round rect, middle of the top edge", &rr, {396, 0, 404, 8}, true},
      {"round rect, outside", &rr, {800, 400, 808, 408}, false},
      {"square corners, corner", &sharp, {0, 0, 8, 8}, true},
      {"pie, above the centre", &pie, {396, 100, 404, 108}, true},
      {"pie, below the centre", &pie, {396, 700, 404, 708}, false},
      {"pie, right of the centre", &pie, {700, 396, 708, 404}, false},
      {"pie through 0 degrees, right", &wrapped, {700, 396, 708, 404}, true},
      {"pie through 0 degrees, above", &wrapped, {396, 100, 404, 108}, false},
      {"arc, on the curve", &arc, {396, -4, 404, 4}, true},
      {"arc, at the centre", &arc, {396, 396, 404, 404}, false},
      {"ellipse, centre", &ellipse, {396, 396, 404, 404}, true},
      {"ellipse, box corner", &ellipse, {0, 0, 8, 8}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shape->TouchesRect(c.rect), c.want) << c.what;
}

// A pie whose angles lie whole turns apart is drawn as the whole ellipse,
// and a click anywhere inside it touches it, whichever way round its angles
// go; one whose angles are equal is empty and touched nowhere.
TEST_F(RoundShapes, WholeTurnPiesAreTouchedAllRound) {
  // Equal angles are also a whole number of turns apart, namely zero. Once reduced to one turn
  // they look the same as 0 and 2 * pi, so the full difference has to be looked at first.
  const struct {
    double start, end;
    bool whole;
  } cases[] = {{0, 2 * kPi, true},  {2 * kPi, 0, true}, {kPi, -kPi, true}, {-kPi, kPi, true},
               {0, 4 * kPi, true},  {4 * kPi, 0, true}, {1, 1, false}};
  // Right, above, left, below and lower left of the centre at 400, 400, all well inside the
  // ellipse, so a missing sector shows up.
  const RECT probes[] = {{596, 396, 604, 404}, {396, 100, 404, 108}, {100, 396, 108, 404},
                         {396, 700, 404, 708}, {200, 600, 208, 608}};
  for (const auto& c : cases) {
    ShapePIE pie;
    SetBox(pie, 0, 0, 800, 800);
    pie.StartAng = c.start;
    pie.EndAng = c.end;
    BoxOUTLINE o;
    // The outline is built with the raw angles, to check that drawing and hit testing agree on
    // which pies are empty.
    pie.AppendOutline(o.writer, pie.GetRect(), c.start, c.end);
    EXPECT_EQ(o.Count() > 0, c.whole) << c.start << " to " << c.end << " drawn";
    for (const RECT& r : probes)
      EXPECT_EQ(pie.TouchesRect(r), c.whole) << c.start << " to " << c.end << " at " << r.left << "," << r.top;
  }
}

TEST_F(RoundShapes, BoundRectangles) {
  ShapeRoundRECT rr;
  SetBox(rr, 0, 0, 800, 400);
  ShapePIE pie;
  SetBox(pie, 0, 0, 80, 40);
  ShapeELLIPSE ellipse;
  SetBox(ellipse, 80, 40, 0, 0);
  struct Case {
    const char* what;
    DrawOBJ* shape;
    RECT want;
  };
  // Bounds are in pixels: 800 by 400 eighths are 100 by 50. The left and top gain one pixel; the
  // right and bottom gain two for the rounded rectangle and the ellipse but one for the pie. A
  // reversed box is sorted first.
  const Case cases[] = {
      {"round rect", &rr, {-1, -1, 102, 52}},
      {"pie", &pie, {-1, -1, 11, 6}},
      {"ellipse, box given reversed", &ellipse, {-1, -1, 12, 7}},
  };
  for (const Case& c : cases) {
    const RECT b = c.shape->GetBoundRect();
    EXPECT_EQ(b.left, c.want.left) << c.what;
    EXPECT_EQ(b.top, c.want.top) << c.what;
    EXPECT_EQ(b.right, c.want.right) << c.what;
    EXPECT_EQ(b.bottom, c.want.bottom) << c.what;
  }
  // A corner wider than a tiny box widens the bound.
  SetBox(rr, 0, 0, 8, 8);
  // A diameter of 800 eighths is a radius of 50 pixels, which reaches past the one-pixel box; the
  // usual 2 are added to it.
  rr._Round = 800;
  EXPECT_EQ(rr.GetBoundRect().right, 50 + 2);
}

TEST_F(RoundShapes, PieAngleHandles) {
  ShapePIE pie;
  SetBox(pie, 0, 0, 800, 800);
  // The start handle lies 12 units inside the ellipse and the end handle 28. At 45 degrees 388 *
  // 0.7071 is 274.4, giving 674 and 125; 372 * 0.7071 is 263.04, giving 136 for the end.
  const POINT start = PieAngleHandle(pie, 0);
  const POINT end = PieAngleHandle(pie, 1);
  EXPECT_EQ(start.x, 674);
  EXPECT_EQ(start.y, 125);
  EXPECT_EQ(end.x, 136);
  EXPECT_EQ(end.y, 136);
}

// Found by fuzz_draw_objects: a group from a damaged file holds a pie whose
// angles are NaN and infinite; its angle handles (asked for by the group's
// rectangle) sit where angle 0 puts them, on the box's right at mid-height.
TEST_F(RoundShapes, PieAngleHandlesOfAnglesWithoutAValue) {
  ShapePIE pie;
  SetBox(pie, 100, 40, 900, 840);
  for (double bad : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    pie.StartAng = bad;
    pie.EndAng = bad;
    const POINT start = PieAngleHandle(pie, 0);
    const POINT end = PieAngleHandle(pie, 1);
    // The box centre is 500, 440 with a radius of 400, so the handles stand at 900 - 12 and 900 -
    // 28. The different insets keep them apart even when the angles are equal.
    EXPECT_EQ(start.x, 888) << bad;
    EXPECT_EQ(start.y, 440) << bad;
    EXPECT_EQ(end.x, 872) << bad;
    EXPECT_EQ(end.y, 440) << bad;
    POINT handles[2];
    // The arguments are the first handle number and how many to write, so the array must hold at
    // least that many. Numbers 9 and 10 are the two angles.
    pie.GetHandles(9, 2, handles, 0);
    EXPECT_EQ(handles[0].x, 888) << bad;
    EXPECT_EQ(handles[1].y, 440) << bad;
  }
}

TEST_F(RoundShapes, EditorHandles) {
  ShapeRoundRECT rr;
  SetBox(rr, 0, 0, 800, 400);
  ASSERT_EQ(rr.GetHandleCount(0), 9);
  POINT h;
  // Handle numbers start at 1, so with a count of 9 this is the last one, the corner handle that
  // follows the eight of the box.
  rr.GetHandles(9, 1, &h, 0);
  EXPECT_EQ(h.x, 200);
  EXPECT_EQ(h.y, 0);
  struct Case {
    std::int32_t dy;
    std::int32_t round;
  };
  // The corner grows by twice the drag, at most to the longer side less 2,
  // and drops to 0 below 1.
  const Case drags[] = {{100, 200}, {1000, 798}, {-1000, 0}};
  for (const Case& c : drags) {
    rr._Round = 0;
    rr.DragHandle(9, 0, c.dy, 0);
    EXPECT_EQ(rr._Round, c.round) << c.dy;
  }
  rr._Round = 0;
  std::int32_t dx = 0, dy = 1000;
  // Both parts of the drag are passed by reference and rewritten: the downward 1000 is cut to 400,
  // and the sideways 0 becomes 400 as well.
  rr.ConstrainHandle(9, dx, dy);
  EXPECT_EQ(dx, 400);
  EXPECT_EQ(dy, 400);

  ShapePIE pie;
  SetBox(pie, 0, 0, 800, 800);
  // The start handle (674, 125) dropped straight below the centre.
  pie.DragHandle(9, 400 - 674, 800 - 125, 0);
  EXPECT_NEAR(pie.StartAng, 3 * kPi / 2, 1e-9);
  pie.DragHandle(9, 0, 0, 0);  // now on the ellipse below the centre, not on the centre
  EXPECT_NEAR(pie.StartAng, 3 * kPi / 2, 1e-9);
  const double end = pie.EndAng;
  const POINT e = PieAngleHandle(pie, 1);
  // At the centre there is no direction to take an angle from, so the old one must be kept
  // exactly, hence the equality without a tolerance.
  pie.DragHandle(10, 400 - e.x, 400 - e.y, 0);  // onto the centre: unchanged
  EXPECT_EQ(pie.EndAng, end);
}

TEST_F(RoundShapes, ArchiveRoundTripsAndOldUnits) {
  ShapeRoundRECT rr;
  SetBox(rr, 1, 2, 30, 40);
  rr._Round = 5;
  // Titles up to 0x10003 stored pixels (and hold no rows to read).
  MemoryTitleSTREAM empty;
  TitleARCHIVE ar(&empty, 0, 0x10003);
  // Nothing can be read from the empty stream, so the values set above stay and only the change of
  // units acts on them: 5 * 8 is 40 and 30 * 8 is 240.
  rr.Serialize(ar);
  EXPECT_EQ(rr._Round, 40);
  EXPECT_EQ(rr._Right, 240);

  ShapeARC arc;
  SetBox(arc, 0, 0, 80, 80);
  // These fractions are exact in binary, so storing them loses nothing and the comparison can be
  // strict.
  arc.StartAng = 1.25;
  arc.EndAng = -0.5;
  arc.Angle = 0.25;
  std::unique_ptr<ScriptBASE> back = Load(Store(arc, kTitleVersion), CLS_SHAPEARC, kTitleVersion);
  ASSERT_NE(dynamic_cast<ShapeARC*>(back.get()), nullptr);
  EXPECT_TRUE(PropertiesEqual(back.get(), &arc));
}

// Values read from a damaged title: extreme coordinates, angles that are
// not numbers, out-of-range pen kinds and ends. Every operation the player
// calls survives them (the sanitizers check the arithmetic).
TEST_F(RoundShapes, DamagedValuesAreSurvived) {
  // The smallest int is written as a subtraction because the literal 2147483648 does not fit in an
  // int.
  const std::int32_t big = 2147483647, small = -2147483647 - 1;
  const double nan = std::nan(""), huge = 1e300;
  std::vector<std::unique_ptr<DrawOBJ>> shapes;
  for (const int code : std::initializer_list<int>{CLS_SHAPELINE, CLS_SHAPEPOLYLINE, CLS_SHAPEPOLYGON, CLS_SHAPEROUNDRECT,
                   CLS_SHAPEPIE, CLS_SHAPEELLIPSE, CLS_SHAPEARC}) {
    for (const double angle : {nan, huge, -huge}) {
      std::unique_ptr<ScriptBASE> object(CreateTitleObject(code));
      ASSERT_NE(object, nullptr);
      // The first owner lets go before the second takes over; otherwise both would delete the same
      // object.
      std::unique_ptr<DrawOBJ> shape(object.release()->AsDrawObject());
      shape->Angle = angle;
      shape->LeanAng = angle;
      shape->PenLineType = 99;
      shape->SetEnd(77);
      shape->SetInt("End", 3);
      // One block of property names serves lines and boxes alike. The left and top values lie
      // beyond the right and bottom ones on one axis each, so widths and heights overflow 32 bits
      // if computed carelessly.
      shape->SetInt("_X1", small);
      shape->SetInt("_Y1", big);
      shape->SetInt("_X2", big);
      shape->SetInt("_Y2", small);
      shape->SetInt("_Left", small);
      shape->SetInt("_Top", big);
      shape->SetInt("_Right", big);
      shape->SetInt("_Bottom", small);
      shape->SetInt("_Round", small);
      shape->SetFloat("StartAng", angle);
      shape->SetFloat("EndAng", -angle);
      if (auto* poly = dynamic_cast<ShapePolyLINE*>(shape.get())) {
        // Nine values make four points and a last x without its y, so code that walks the path in
        // pairs meets an odd length.
        for (std::int32_t v : {small, big, big, small, 0, 0, big, big, small})
          poly->Path->Add(static_cast<DWORD>(v));
        for (int k = 0; k < 4; ++k) poly->CurveFlag->Add(1);
      }
      shapes.push_back(std::move(shape));
    }
  }
  for (auto& shape : shapes) {
    ShapeRecordingDC dc;
    shape->Draw(&dc, 0, 0);
    shape->Draw(&dc, 1, 0);
    (void)shape->GetBoundRect();
    (void)shape->GetRect();
    (void)shape->TouchesRect(RECT{0, 0, 8, 8});
    (void)shape->InsideRect(RECT{small, small, big, big});
    // Turning and moving come after the first drawings, so the mask below is rendered from
    // coordinates that were already extreme and have been pushed further.
    shape->Rotate(0, 0, 0.5, 0.1, 0);
    shape->Offset(big, small);
    HBITMAP mask = nullptr, image = nullptr;
    // The call may decline a shape like these. When it succeeds, the caller owns both bitmaps and
    // has to delete them.
    if (shape->RenderMaskBitmaps(&mask, &image, 0)) {
      DeleteObject(mask);
      DeleteObject(image);
    }
  }
}

// Every pixel an object paints, at any turn or lean, lies within its bound
// rectangle (right and bottom inclusive, as the mask bitmaps are sized).
TEST_F(RoundShapes, PaintedPixelsStayInsideTheBoundRectangle) {
  // Functions rather than finished shapes, so that each combination of pen, turn and lean starts
  // from an unchanged object.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<DrawOBJ>()>>> makers;
  makers.emplace_back("line", [] {
    auto s = std::make_unique<ShapeLINE>(150, 180, 260, 230);
    s->End = 3;
    return std::unique_ptr<DrawOBJ>(std::move(s));
  });
  makers.emplace_back("polyline", [] {
    auto s = std::make_unique<ShapePolyLINE>();
    // Path holds x and y in turn, in eighths, while the constructors above take pixels: 1200 is
    // pixel 150. CurveFlag has one entry for each of the four points.
    for (DWORD v : {1200u, 1200u, 1800u, 1300u, 1500u, 1900u, 2000u, 1850u}) s->Path->Add(v);
    for (DWORD f : {0u, 1u, 1u, 0u}) s->CurveFlag->Add(f);
    s->End = 3;
    return std::unique_ptr<DrawOBJ>(std::move(s));
  });
  makers.emplace_back("polygon", [] {
    auto s = std::make_unique<ShapePOLYGON>();
    for (DWORD v : {1200u, 1200u, 1800u, 1300u, 1500u, 1900u, 2000u, 1850u}) s->Path->Add(v);
    for (DWORD f : {1u, 0u, 1u, 0u}) s->CurveFlag->Add(f);
    return std::unique_ptr<DrawOBJ>(std::move(s));
  });
  makers.emplace_back("round rect", [] {
    auto s = std::make_unique<ShapeRoundRECT>(140, 150, 260, 230);
    s->_Round = 320;
    return std::unique_ptr<DrawOBJ>(std::move(s));
  });
  makers.emplace_back("pie", [] {
    auto s = std::make_unique<ShapePIE>(140, 150, 260, 230);
    // The sweep from 5.0 to 2.0 radians passes through 0 and covers a little over half a turn.
    s->StartAng = 5.0;
    s->EndAng = 2.0;
    return std::unique_ptr<DrawOBJ>(std::move(s));
  });
  makers.emplace_back("arc", [] {
    auto s = std::make_unique<ShapeARC>();
    // The same box as the other shapes have, here in eighths: 140 * 8 is 1120 and 230 * 8 is 1840.
    SetBox(*s, 1120, 1200, 2080, 1840);
    s->StartAng = 0.3;
    s->EndAng = 4.0;
    return std::unique_ptr<DrawOBJ>(std::move(s));
  });
  makers.emplace_back("ellipse",
                      [] { return std::unique_ptr<DrawOBJ>(std::make_unique<ShapeELLIPSE>(140, 150, 260, 230)); });

  const std::pair<double, double> turns[] = {{0.0, 0.0}, {0.5, 0.0}, {1.3, 0.0}, {2.9, 0.0}, {0.4, 0.3}, {0.0, 5.9}};
  for (const auto& [name, make] : makers) {
    for (const int lineType : {1, 5}) {
      for (const auto& [angle, lean] : turns) {
        std::unique_ptr<DrawOBJ> shape = make();
        shape->PenLineType = lineType;
        shape->Angle = angle;
        shape->LeanAng = lean;
        const RECT b = shape->GetBoundRect();
        ShapeSurfaceDC s(400, 400, 0xFFFFFF);
        // This switch is global. It is turned off again right after the drawing so that it does
        // not affect the shapes that follow.
        SetMaskPass(1);
        shape->Draw(s.dc.get(), 1, 0);
        SetMaskPass(0);
        int painted = 0, outside = 0;
        for (int y = 0; y < 400; ++y)
          for (int x = 0; x < 400; ++x) {
            // The surface starts white and the mask pass paints black, so whatever is not white
            // was painted.
            if (s.Px(x, y) == 0xFFFFFF) continue;
            ++painted;
            if (x < b.left || x > b.right || y < b.top || y > b.bottom) ++outside;
          }
        EXPECT_GT(painted, 0) << name << " " << angle << " " << lean;
        // The mask the player composes holds the same pixels, moved to the
        // bound rectangle's origin (a turned line may round a few pixels
        // differently there, its midpoint being halved at another place).
        HBITMAP mask = nullptr, image = nullptr;
        ASSERT_EQ(shape->RenderMaskBitmaps(&mask, &image, 0), 1) << name;
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        // One bit per pixel, with rows padded to whole 16-bit words: a width of 17 needs 4 bytes,
        // not 3.
        const int stride = (w + 15) / 16 * 2;
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * h);
        // Comparing the byte count returned also confirms that the bitmap has the size worked out
        // from the bound rectangle.
        ASSERT_EQ(GetBitmapBits(mask, static_cast<LONG>(bits.size()), bits.data()),
                  static_cast<LONG>(bits.size()));
        int masked = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (!(bits[static_cast<std::size_t>(y) * stride + x / 8] & (0x80 >> (x % 8)))) ++masked;
        // A clear bit means painted. The two counts may differ by a twentieth plus one pixel: with
        // 1000 painted, by up to 51.
        EXPECT_NEAR(masked, painted, painted / 20 + 1) << name << " type " << lineType << " angle " << angle;
        DeleteObject(mask);
        DeleteObject(image);
        EXPECT_EQ(outside, 0) << name << " type " << lineType << " angle " << angle << " lean "
                              << lean << " bound " << b.left << "," << b.top << "," << b.right
                              << "," << b.bottom;
      }
    }
  }
}

// A page repaint draws its plain objects straight onto the page frame after
// frame, the window device painting again what it kept of the first frame's
// strokes and fills: each frame equals a frame painted afresh, for the
// rectangle, ellipse, rounded rectangle and pie with every pen, upright and
// turned, moved away from the origin and cut by the device's clip.
TEST_F(RoundShapes, SolidShapesRepaintedFromKeptOutputPaintWhatTheyPaintAfresh) {
  std::vector<std::pair<const char*, std::function<std::unique_ptr<ShapeRECT>()>>> makers;
  makers.emplace_back("rectangle", [] { return std::make_unique<ShapeRECT>(40, 30, 141, 121); });
  makers.emplace_back("ellipse", [] { return std::unique_ptr<ShapeRECT>(std::make_unique<ShapeELLIPSE>(40, 30, 140, 120)); });
  makers.emplace_back("round rect", [] {
    auto s = std::make_unique<ShapeRoundRECT>(40, 30, 140, 120);
    s->_Round = 200;
    return std::unique_ptr<ShapeRECT>(std::move(s));
  });
  makers.emplace_back("pie", [] {
    auto s = std::make_unique<ShapePIE>(40, 30, 140, 120);
    s->StartAng = 5.0;
    s->EndAng = 2.0;
    return std::unique_ptr<ShapeRECT>(std::move(s));
  });
  // The second move is not a whole number of pixels: it adds 3 and 5 eighths, so kept output has
  // to respect the position within a pixel.
  const POINT moves[] = {{0, 0}, {-37 * 8 + 3, 23 * 8 + 5}};
  // The first clip is the whole 200 by 160 surface; the second cuts through the shape before and
  // after the move.
  const RECT clips[] = {{0, 0, 199, 159}, {55, 41, 119, 97}};
  for (const auto& [name, make] : makers)
    for (int lineType = 0; lineType < kPenLineTypeCount; ++lineType)
      for (const double angle : {0.0, 0.4})
        for (const POINT& move : moves)
          for (const RECT& clip : clips) {
            std::unique_ptr<ShapeRECT> shape = make();
            shape->PenLineType = lineType;
            shape->PenColor = 0x102030;
            shape->BrushColor1 = 0x4080C0;
            shape->Angle = angle;
            if (shape->Fill) shape->Fill->Type = FILL_SOLID;
            shape->Offset(move.x, move.y);
            // Draws the same object on a new surface with keeping switched on or off, then leaves
            // it on, so the setting does not leak into later tests.
            auto frame = [&](bool kept) {
              SetWinKeptOutput(kept);
              auto s = std::make_unique<ShapeSurfaceDC>(200, 160, 0xE0E0E0);
              s->dc->SetClipRect(clip);
              shape->Draw(s->dc.get(), 0, 1);
              SetWinKeptOutput(true);
              return s;
            };
            SCOPED_TRACE(::testing::Message() << name << ", pen " << lineType << ", angle " << angle << ", moved "
                                              << move.x << ", clip " << clip.left);
            const auto afresh = frame(false);
            // Drops whatever is kept, so the next frame starts with nothing and has to build it.
            ResetWinDCShared();
            const auto first = frame(true);
            // Read between the two frames, so that the difference counts only what the second one
            // reused.
            const std::uint64_t uses = WinKeptOutputUses();
            const auto again = frame(true);
            // A pen strokes from what was kept; only a rectangle upright
            // fills by its box alone.
            const bool stroked = lineType > 0, filled = !(angle == 0.0 && std::string(name) == "rectangle");
            // One use is expected for the stroke and one for the fill. An ellipse with pen 2 adds
            // two, an upright rectangle with pen 0 adds none.
            EXPECT_EQ(WinKeptOutputUses(), uses + (stroked ? 1 : 0) + (filled ? 1 : 0));
            EXPECT_TRUE(first->surface.pixels == afresh->surface.pixels);
            EXPECT_TRUE(again->surface.pixels == afresh->surface.pixels);
            // Empties the kept output again, so the next combination cannot match something left
            // from this one.
            ResetWinDCShared();
          }
}

}  // namespace
