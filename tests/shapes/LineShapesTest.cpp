/*
 * Checks the line, polyline and polygon shapes: making them by class code, drawing, hit tests,
 * bounds, vertex edits, turning, editor handles and archive loading. Drawing goes to a recording
 * device, whose strokes and fills are compared point by point, or to a memory surface read back by
 * pixel. Shapes count eight units to the pixel with y growing downward, and a positive angle turns
 * them counter-clockwise on screen about their middle. A path is a flat list of x and y values
 * with a parallel list of curve marks. The helpers write both lists directly without telling the
 * shape, which matters wherever bounds are kept between calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "shapes/FillRecords.h"
#include "shapes/LineShapes.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeClasses.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "title/TitleArchive.h"

namespace {

constexpr double kPi = std::numbers::pi;

class LineShapes : public ShapeClassesTest {};

std::vector<POINT> Pts(std::initializer_list<POINT> p) { return std::vector<POINT>(p); }

void ExpectPoints(const std::vector<POINT>& got, const std::vector<POINT>& want, const std::string& what) {
  // A failed ASSERT leaves only this helper, so the calling test goes on; it is needed here
  // because the loop indexes both lists by the length of the first.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
    EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
  }
}

// Negative coordinates go through DWORD and come back as signed values when the shape reads them.
// The number of marks is not tied to the number of points: some tests pass fewer on purpose to see
// the shape repair them.
void SetPath(ShapePolyLINE& p, std::initializer_list<POINT> points, std::initializer_list<int> flags) {
  p.Path->RemoveAll();
  p.CurveFlag->RemoveAll();
  for (const POINT& v : points) {
    p.Path->Add(static_cast<DWORD>(v.x));
    p.Path->Add(static_cast<DWORD>(v.y));
  }
  for (int f : flags) p.CurveFlag->Add(static_cast<DWORD>(f));
}

// A pentagram: its centre is covered twice, so only the winding rule fills it.
void SetStar(ShapePolyLINE& p) {
  p.Path->RemoveAll();
  p.CurveFlag->RemoveAll();
  for (int k = 0; k < 5; ++k) {
    // Each step is 144 degrees, so the outline skips a vertex every time and crosses itself. The
    // first vertex is the top one at (800, 160), which is pixel (100, 20).
    const double a = kPi / 2 + k * 4 * kPi / 5;
    p.Path->Add(static_cast<DWORD>(static_cast<std::int32_t>(800 + 640 * std::cos(a))));
    p.Path->Add(static_cast<DWORD>(static_cast<std::int32_t>(800 - 640 * std::sin(a))));
    p.CurveFlag->Add(0);
  }
}

std::vector<std::string> RowNames(ScriptBASE& object) {
  std::vector<std::string> names;
  // The callback captures nothing, so the list travels through the user pointer. Names arrive in
  // the order the rows are enumerated, which is what lets the caller compare order as well as
  // content.
  object.EnumProperties(
      [](ScriptBASE*, int, const PropertyRow* row, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(row->Name);
      },
      &names);
  return names;
}

TEST_F(LineShapes, FactoryMakesEachClassWithItsRowsAndDefaults) {
  const std::vector<std::string> base = {"PenColor",     "PenLineType", "BrushColor1", "BrushColor2",
                                         "BrushPattern", "Fill",        "Angle",       "LeanAng"};
  struct Case {
    int code;
    std::vector<std::string> own;
    bool hasFill;
  };
  const Case cases[] = {
      {CLS_SHAPELINE, {"_X1", "_Y1", "_X2", "_Y2", "End"}, false},
      {CLS_SHAPEPOLYLINE, {"Path", "End", "CurveFlag"}, false},
      {CLS_SHAPEPOLYGON, {"Path", "End", "CurveFlag", "IsWinding"}, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScriptBASE> object(CreateTitleObject(c.code));
    ASSERT_NE(object, nullptr) << c.code;
    DrawOBJ* shape = object->AsDrawObject();
    ASSERT_NE(shape, nullptr) << c.code;
    std::vector<std::string> want = base;
    // Inherited rows must come first, followed by the class's own.
    want.insert(want.end(), c.own.begin(), c.own.end());
    EXPECT_EQ(RowNames(*object), want) << c.code;
    EXPECT_EQ(shape->GetFill() != nullptr, c.hasFill) << c.code;
    if (c.hasFill) {
      EXPECT_EQ(shape->GetFill()->Type, FILL_SOLID);
    }
    EXPECT_EQ(shape->GetEnd(), 0) << c.code;
    EXPECT_EQ(shape->PenLineType, 1) << c.code;
  }
  const PropertyRow* poly = ShapePolyLINE::PropertyTable;
  EXPECT_EQ(poly[0].MinVersion, 0u);
  // Row 2 is CurveFlag, which belongs to archives from 0x10005 on; IsWinding follows at 0x10020.
  // ArchiveVersionGates relies on the same limits.
  EXPECT_EQ(poly[2].MinVersion, 0x10005u);
  EXPECT_EQ(ShapePOLYGON::PropertyTable[0].MinVersion, 0x10020u);
  EXPECT_EQ(ShapeLINE::PropertyTable[0].TextId, 20560);
  // The static lookups see the parents' rows, then their own.
  EXPECT_NE(ShapePOLYGON::LookupProperty("IsWinding"), nullptr);
  EXPECT_NE(ShapePOLYGON::LookupProperty("CurveFlag"), nullptr);
  EXPECT_NE(ShapePOLYGON::LookupProperty("BrushColor1"), nullptr);
  EXPECT_EQ(ShapePolyLINE::LookupProperty("IsWinding"), nullptr);
}

TEST_F(LineShapes, LineStrokesOpenAndFillsItsArrowheads) {
  struct Case {
    int end;
    std::vector<std::vector<POINT>> heads;
  };
  // A head begins and ends on the line's end point, here (80, 0). Its tip lies 48 units beyond and
  // its two barbs 40 units back. The head at the start is not an exact mirror image: its tip
  // reaches 47 units, not 48.
  const std::vector<POINT> atEnd = Pts({{80, 0}, {40, 32}, {128, 0}, {40, -31}, {80, 0}});
  const std::vector<POINT> atStart = Pts({{0, 0}, {40, -31}, {-47, 0}, {40, 32}, {0, 0}});
  // 1 asks for the head at the end, 2 for the one at the start and 3 for both, with the end drawn
  // first. 4 draws neither.
  const Case cases[] = {{0, {}}, {1, {atEnd}}, {2, {atStart}}, {3, {atEnd, atStart}}, {4, {}}};
  for (const Case& c : cases) {
    ShapeLINE line;
    line._X2 = 80;
    line.End = c.end;
    line.PenColor = 0x123456;
    ShapeRecordingDC dc;
    line.Draw(&dc, 0, 0);
    ASSERT_EQ(dc.strokes.size(), 1u);
    ExpectPoints(dc.strokes[0].points, Pts({{0, 0}, {80, 0}}), "segment");
    EXPECT_EQ(dc.strokes[0].kinds, (std::vector<std::uint8_t>{6, 2}));
    EXPECT_EQ(dc.strokes[0].closed, 0);
    // PenLineType 1 is one pixel, which is 8 units while the device is set to the shape's scale.
    EXPECT_EQ(dc.strokes[0].width, 8);
    EXPECT_EQ(dc.strokes[0].windowExt, 8);
    EXPECT_EQ(dc.strokes[0].op, kRopCopy);
    EXPECT_EQ(dc.strokes[0].colour, DrawColour(0x123456, 0));
    ASSERT_EQ(dc.fills.size(), c.heads.size()) << "End " << c.end;
    for (std::size_t i = 0; i < c.heads.size(); ++i) {
      ExpectPoints(dc.fills[i].points, c.heads[i], "End " + std::to_string(c.end));
      EXPECT_EQ(dc.fills[i].winding, 0);
      EXPECT_EQ(dc.fills[i].kinds, (std::vector<std::uint8_t>{6, 2, 2, 2, 2}));
    }
    // Back to the device's own scale after each call.
    EXPECT_EQ(dc.windowExtX, 1);
  }
}

TEST_F(LineShapes, LineMaskPassAndTurn) {
  ShapeLINE line;
  line._X2 = 80;
  line.PenColor = 0xFFFFFF;
  line.Angle = kPi / 2;
  ShapeRecordingDC dc;
  // A second argument of 1 selects the mask pass, in which even a white pen strokes with 0.
  line.Draw(&dc, 1, 0);
  ASSERT_EQ(dc.strokes.size(), 1u);
  EXPECT_EQ(dc.strokes[0].colour, 0u);
  // A quarter turn counter-clockwise on screen about the midpoint (40, 0).
  ExpectPoints(dc.strokes[0].points, Pts({{40, 40}, {40, -40}}), "turned");
}

TEST_F(LineShapes, PolylineOutlineAndArrowheads) {
  ShapePolyLINE poly;
  // The marked middle vertex is not on the outline: it pulls a curve that runs from the vertex
  // before it to the one after it. That is why both end points appear twice in the expected
  // outline.
  SetPath(poly, {{0, 0}, {800, 0}, {800, 800}}, {0, 1, 0});
  poly.End = 3;
  ShapeRecordingDC dc;
  poly.Draw(&dc, 0, 0);
  ASSERT_EQ(dc.strokes.size(), 1u);
  ExpectPoints(dc.strokes[0].points, Pts({{0, 0}, {0, 0}, {800, 0}, {800, 800}, {800, 800}}),
               "outline");
  EXPECT_EQ(dc.strokes[0].kinds, (std::vector<std::uint8_t>{6, 2, 8, 8, 2}));
  EXPECT_EQ(dc.strokes[0].closed, 0);
  ASSERT_EQ(dc.fills.size(), 2u);
  POINT want[kArrowPoints];
  // The head points along the last edge of the path, (800, 800) - (800, 0) = (0, 800), although
  // that corner is rounded. The start head likewise uses (0, 0) - (800, 0).
  ArrowHeadPoints(800, 800, 0, 800, 1, want, 8);
  ExpectPoints(dc.fills[0].points, std::vector<POINT>(want, want + 5), "end head");
  ArrowHeadPoints(0, 0, -800, 0, 1, want, 8);
  ExpectPoints(dc.fills[1].points, std::vector<POINT>(want, want + 5), "start head");

  // Turned and leaned, both arrowheads sit on the turned ends of the outline.
  poly.Angle = 0.7;
  poly.LeanAng = 0.2;
  ShapeRecordingDC turned;
  poly.Draw(&turned, 0, 0);
  ASSERT_EQ(turned.fills.size(), 2u);
  const std::vector<POINT>& outline = turned.strokes[0].points;
  // The first point of a head is the end it sits on, so comparing that one point is enough to show
  // that head and outline turned together.
  EXPECT_EQ(turned.fills[0].points[0].x, outline.back().x);
  EXPECT_EQ(turned.fills[0].points[0].y, outline.back().y);
  EXPECT_EQ(turned.fills[1].points[0].x, outline.front().x);
  EXPECT_EQ(turned.fills[1].points[0].y, outline.front().y);
}

TEST_F(LineShapes, PolylineWithRepeatedLastVertex) {
  ShapePolyLINE poly;
  // The last edge has no length, so there is no direction for the head: all five of its points
  // fall on the end. The outline drops the repeated vertex.
  SetPath(poly, {{0, 0}, {80, 0}, {80, 0}}, {0, 0, 0});
  poly.End = 1;
  ShapeRecordingDC dc;
  poly.Draw(&dc, 0, 0);
  ASSERT_EQ(dc.strokes.size(), 1u);
  ExpectPoints(dc.strokes[0].points, Pts({{0, 0}, {80, 0}}), "outline");
  ASSERT_EQ(dc.fills.size(), 1u);
  ExpectPoints(dc.fills[0].points, Pts({{80, 0}, {80, 0}, {80, 0}, {80, 0}, {80, 0}}), "collapsed");

  // Fewer than two vertices draw nothing.
  SetPath(poly, {{5, 5}}, {0});
  ShapeRecordingDC none;
  poly.Draw(&none, 0, 0);
  EXPECT_TRUE(none.strokes.empty());
  EXPECT_TRUE(none.fills.empty());
}

TEST_F(LineShapes, PolygonFillRuleAndClosedStroke) {
  for (int winding : {0, 1}) {
    ShapePOLYGON poly;
    SetStar(poly);
    poly.IsWinding = winding;
    // End is set to show that a closed figure ignores it; the single fill expected below is the
    // brush.
    poly.End = 3;
    poly.BrushColor1 = 0x00FF00;
    ShapeRecordingDC dc;
    poly.Draw(&dc, 0, 0);
    ASSERT_EQ(dc.fills.size(), 1u) << "no arrowheads on a polygon";
    EXPECT_EQ(dc.fills[0].winding, winding);
    EXPECT_EQ(dc.fills[0].points.size(), 5u);
    ASSERT_EQ(dc.strokes.size(), 1u);
    EXPECT_EQ(dc.strokes[0].closed, 1);
  }
}

TEST_F(LineShapes, StarCentreFilledOnlyByTheWindingRule) {
  for (int winding : {0, 1}) {
    // The star's centre at 800 units is pixel 800 / 8 = 100.
    ShapeSurfaceDC s(200, 200, 0xFFFFFF);
    ShapePOLYGON poly;
    SetStar(poly);
    poly.IsWinding = winding;
    poly.PenLineType = 0;
    poly.BrushColor1 = 0x000000;
    poly.Draw(s.dc.get(), 0, 0);
    EXPECT_EQ(s.Px(100, 100), winding ? 0x000000u : 0xFFFFFFu) << "centre, winding " << winding;
    // Inside the top point of the star under both rules; outside it under both.
    EXPECT_EQ(s.Px(100, 40), 0x000000u) << winding;
    EXPECT_EQ(s.Px(40, 40), 0xFFFFFFu) << winding;
  }
}

TEST_F(LineShapes, HitTests) {
  ShapeLINE line;
  line._X2 = 800;
  ShapePolyLINE curve;
  // The curve starts at (0, 0), is pulled by (800, 0) and ends at (800, 800). Its middle is a
  // quarter of each end plus half of the pulling vertex, (600, 200), which is the centre of the
  // rectangle used below; the corner itself is never reached.
  SetPath(curve, {{0, 0}, {800, 0}, {800, 800}}, {0, 1, 0});
  ShapePOLYGON star, alternate, wedge;
  SetStar(star);
  star.IsWinding = 1;
  SetStar(alternate);
  // Filled where y < x; its closing edge runs along the diagonal. The pen
  // widens the hit of the drawn path only, not of the closing edge.
  SetPath(wedge, {{0, 0}, {800, 0}, {800, 800}}, {0, 0, 0});
  // Five pixels are 40 units, so the pen reaches 20 to either side. The rectangle 8 units right of
  // the drawn edge is hit. The one about 11 units from the closing edge, on the unfilled side, is
  // not.
  wedge.PenLineType = 5;
  // A closed figure rounds its first vertex, which the open path keeps sharp.
  ShapePOLYGON rounded;
  // The curve runs from (0, 800) to (800, 0), pulled by (0, 0), and passes (200, 200). The
  // rectangle from 150 to 206 crosses it while its centre (178, 178) lies in the cut-off part, so
  // testing the centre alone would miss the hit.
  SetPath(rounded, {{0, 0}, {800, 0}, {800, 800}, {0, 800}}, {1, 0, 0, 0});
  struct Case {
    const char* what;
    DrawOBJ* shape;
    RECT rect;
    bool want;
  };
  const Case cases[] = {
      {"line, on it", &line, {400, -4, 408, 4}, true},
      {"line, beside it", &line, {400, 20, 408, 28}, false},
      {"curve, through its middle", &curve, {596, 196, 604, 204}, true},
      {"curve, at the rounded-off corner", &curve, {796, -4, 804, 4}, false},
      {"curve, on its first edge", &curve, {100, -4, 108, 4}, true},
      {"winding star, centre", &star, {796, 796, 804, 804}, true},
      {"alternate star, centre", &alternate, {796, 796, 804, 804}, false},
      {"alternate star, top point", &alternate, {796, 300, 804, 308}, true},
      {"star, outside", &star, {300, 300, 308, 308}, false},
      {"wedge, across the closing edge", &wedge, {396, 396, 404, 404}, true},
      {"wedge, beside the closing edge within the pen", &wedge, {380, 404, 388, 412}, false},
      {"wedge, beside a drawn edge within the pen", &wedge, {808, 396, 816, 404}, true},
      {"rounded corner, cut off", &rounded, {40, 40, 48, 48}, false},
      {"rounded corner, across its curve, centre outside", &rounded, {150, 150, 206, 206}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shape->TouchesRect(c.rect), c.want) << c.what;

  // A wide pen reaches further.
  line.PenLineType = 5;
  // The nearest side of the rectangle is 16 units away: out of reach for the one-pixel pen with
  // its 4 units, within the 20 of this one.
  EXPECT_TRUE(line.TouchesRect(RECT{400, 16, 408, 24}));

  // The right and bottom edges are exclusive: an end at x = 800 needs a right edge of 801.
  EXPECT_TRUE(line.InsideRect(RECT{0, 0, 801, 1}));
  EXPECT_FALSE(line.InsideRect(RECT{0, 0, 800, 1}));
  // Every vertex of a path without any lies inside.
  ShapePolyLINE empty;
  EXPECT_TRUE(empty.InsideRect(RECT{0, 0, 8, 8}));
}

TEST_F(LineShapes, RectanglesAndBounds) {
  ShapeLINE line;
  // End stays 0, yet the bounds make room for both heads. Their units, -47 to 128 across and -31
  // to 32 down, divide by 8 and truncate to the pixel box given below.
  line._X2 = 80;
  // Both arrowheads at pen width 1, in pixels: (-5, -3) to (16, 4), inflated
  // by 1 / 2 + 2.
  const RECT b = line.GetBoundRect();
  EXPECT_EQ(b.left, -7);
  EXPECT_EQ(b.top, -5);
  EXPECT_EQ(b.right, 18);
  EXPECT_EQ(b.bottom, 6);
  const RECT r = line.GetRect();
  EXPECT_EQ(r.bottom - r.top, 1) << "a flat line is one unit high";
  EXPECT_EQ(r.right, 80);

  ShapePolyLINE empty;
  const RECT e = empty.GetRect();
  // Without vertices the rectangle comes back inverted, with left greater than right, so it must
  // not be used as a box.
  EXPECT_EQ(e.left, 32767);
  EXPECT_EQ(e.right, -32767);
  ShapePolyLINE poly;
  SetPath(poly, {{80, 160}, {-80, 8}}, {0, 0});
  const RECT pr = poly.GetRect();
  EXPECT_EQ(pr.left, -80);
  EXPECT_EQ(pr.top, 8);
  EXPECT_EQ(pr.right, 80);
  EXPECT_EQ(pr.bottom, 160);
  // The centre is the middle of the rectangle: (80 - 80) / 2 and (160 + 8) / 2.
  EXPECT_EQ(poly.GetCenter().x, 0);
  EXPECT_EQ(poly.GetCenter().y, 84);
  // The pixel box (-11, 0, 11, 21) united with both arrowheads at pen width 6
  // in pixels, (-20, -9, 21, 31), then widened by 1 / 2 + 10.
  const RECT pb = poly.GetBoundRect();
  EXPECT_EQ(pb.left, -30);
  EXPECT_EQ(pb.top, -19);
  EXPECT_EQ(pb.right, 31);
  EXPECT_EQ(pb.bottom, 41);
}

// The bounds a fresh shape walks its path for.
struct WALKED {
  RECT rect, bound;
};
// The copy has never been edited, so nothing kept can leak into its answer. LeanAng is not copied,
// so a case that leans the shape could not be compared this way.
WALKED Walked(const ShapePolyLINE& p) {
  ShapePolyLINE fresh;
  fresh.Path->Copy(*p.Path.get());
  fresh.CurveFlag->Copy(*p.CurveFlag.get());
  fresh.Angle = p.Angle;
  fresh.PenLineType = p.PenLineType;
  return {fresh.GetRect(), fresh.GetBoundRect()};
}

void ExpectRect(const RECT& got, const RECT& want, const std::string& what) {
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.top, want.top) << what;
  EXPECT_EQ(got.right, want.right) << what;
  EXPECT_EQ(got.bottom, want.bottom) << what;
}

// Vertex edits keep the bounds of the points as they go (no walk of the
// path after the first), and the bounds and the box drawn over are always
// those a walk finds: vertices appended, inserted in the middle or past the
// end (through vertices at (0, 0)), removed and moved from inside the
// bounds and from each of their edges, on paths away from the origin and
// at negative places, turned or not. Every other change the class makes to
// the points after an edit is seen.
TEST_F(LineShapes, VertexEditsKeepTheBoundsAWalkFinds) {
  enum KIND { kInsert, kRemove, kSet };
  struct EDIT {
    KIND kind;
    int i;
    POINT p;
  };
  // The zigzag has three vertices at y = 0 and three at y = 2000. Taking one away must leave the
  // edge in place as long as another vertex still holds it, which a check for "was on the edge"
  // alone would not tell.
  const struct {
    const char* what;
    std::initializer_list<POINT> start;
    double angle;
    std::vector<EDIT> edits;
  } kCases[] = {
      {"appends going out on every side", {{4000, 3000}, {4100, 3050}}, 0.0,
       {{kInsert, 2, {4200, 2900}}, {kInsert, 3, {3900, 3100}}, {kInsert, 4, {3950, 3200}}, {kInsert, 5, {4300, 3000}}}},
      {"appends inside", {{-800, -800}, {800, 800}}, 0.0,
       {{kInsert, 2, {0, 0}}, {kInsert, 3, {-400, 100}}, {kInsert, 4, {790, -790}}}},
      {"inserts at the start and in the middle", {{800, 800}, {1600, 1200}, {2400, 800}}, 0.5,
       {{kInsert, 0, {400, 1600}}, {kInsert, 2, {1200, 200}}, {kInsert, 1, {2000, 1000}}}},
      {"an insert past the end adds (0, 0)", {{800, 800}, {1600, 1200}}, 0.0, {{kInsert, 4, {2400, 2400}}}},
      {"removes from inside, then of each edge", {{1000, 1000}, {3000, 1200}, {2000, 2000}, {1800, 3000}, {500, 1900}}, 0.0,
       {{kRemove, 2, {}}, {kRemove, 1, {}}, {kRemove, 0, {}}, {kRemove, 1, {}}, {kRemove, 0, {}}}},
      {"moves from inside, then of each edge, in and out", {{-3000, -1000}, {-1000, -3000}, {-2000, -2000}, {-200, -400}}, 1.0,
       {{kSet, 2, {-2100, -1900}}, {kSet, 2, {-5000, -1900}}, {kSet, 2, {-2000, -2000}}, {kSet, 1, {-1500, -1500}},
        {kSet, 3, {-100, -4000}}, {kSet, 0, {-2500, -1200}}}},
      {"removes and moves vertices that share an edge",
       {{0, 0}, {400, 2000}, {800, 0}, {1200, 2000}, {1600, 0}, {2000, 2000}}, 0.0,
       {{kRemove, 2, {}}, {kSet, 3, {1500, 1000}}, {kRemove, 0, {}}, {kSet, 2, {1600, 2000}}, {kRemove, 1, {}},
        {kInsert, 1, {2000, 2000}}, {kRemove, 3, {}}, {kRemove, 2, {}}}},
      {"removed down to nothing, then built again", {{1000, 1000}, {2000, 1000}}, 0.0,
       {{kRemove, 0, {}}, {kRemove, 0, {}}, {kInsert, 0, {-600, 700}}, {kInsert, 1, {-300, 900}}}},
  };
  for (const auto& c : kCases) {
    ShapePolyLINE poly;
    // The path starts without marks, so the edits also have to bring the mark list up to one mark
    // per vertex.
    SetPath(poly, c.start, {});
    poly.Angle = c.angle;
    for (std::size_t k = 0; k < c.edits.size(); ++k) {
      const EDIT& e = c.edits[k];
      const std::string what = std::string(c.what) + ", edit " + std::to_string(k);
      const int before = poly.VertexCount();
      // Read before the edit, because the edit itself leaves the bounds kept and so changes the
      // expected cost.
      const bool kept = poly.BoundsKept();
      int walked = 0;
      if (e.kind == kInsert) walked = poly.InsertVertex(e.i, e.p, k % 2 == 0);
      if (e.kind == kRemove) walked = poly.RemoveVertex(e.i);
      if (e.kind == kSet) walked = poly.SetVertex(e.i, e.p, true);
      if (e.kind == kInsert) {
        EXPECT_EQ(poly.GetArrayPoint(e.i).x, e.p.x) << what;
        EXPECT_EQ(poly.GetArrayPoint(e.i).y, e.p.y) << what;
        EXPECT_EQ(poly.VertexCount(), std::max(before, e.i) + 1) << what;
        // Only the vertices behind the new one move, and the first edit
        // walks the path once.
        EXPECT_EQ(walked, (kept ? 0 : before) + std::max(0, e.i - before) + poly.VertexCount() - e.i) << what;
      }
      EXPECT_EQ(poly.CurveFlag->GetSize(), poly.VertexCount()) << what;
      EXPECT_TRUE(poly.BoundsKept()) << what;
      // Comparing after every edit, not just at the end, catches bounds that go wrong and are
      // later put right by chance.
      const WALKED want = Walked(poly);
      ExpectRect(poly.GetRect(), want.rect, what);
      ExpectRect(poly.GetBoundRect(), want.bound, what);
    }
  }
  // Changes the class makes after an edit: the bounds follow them.
  const struct {
    const char* what;
    void (*change)(ShapePolyLINE&);
  } kChanges[] = {
      {"offset", [](ShapePolyLINE& p) { p.Offset(800, -400); }},
      {"turned", [](ShapePolyLINE& p) { p.Rotate(0, 0, kPi / 3, 0.0, 0); }},
      {"scaled", [](ShapePolyLINE& p) { p.ScaleAbout(0, 0, 3, 1, 1, 2); }},
      {"a handle dragged", [](ShapePolyLINE& p) { p.DragHandle(1, 1600, 1600, 0); }},
      {"a vertex set by geometry",
       [](ShapePolyLINE& p) {
         // The record is filled from the shape first, so the fields not set here keep their
         // present values.
         GeometryRECORD g;
         p.GetGeometry(g);
         g.Vertex = 2;
         g.X = 900;
         g.Y = 900;
         p.SetGeometry(g);
       }},
      {"a point set", [](ShapePolyLINE& p) { p.SetArrayPoint(0, -5000, 7000); }},
      {"old units scaled", [](ShapePolyLINE& p) { p.ScaleOldUnits(); }},
      {"in place from outside, said",
       [](ShapePolyLINE& p) {
         (*p.Path.get())[3] = static_cast<DWORD>(-9000);
         // Entry 3 is the y of the second vertex. Overwriting it leaves the array and its length
         // as they were, so the shape has to be told. The replaced and the grown path below must
         // be noticed without this call.
         p.PathChanged();
       }},
      {"replaced", [](ShapePolyLINE& p) { p.Path.reset(new CDWordArray(*p.Path.get())); p.Path->SetAt(0, 77777); }},
      {"grown from outside", [](ShapePolyLINE& p) { p.Path->Add(20000); p.Path->Add(20000); }},
  };
  for (const auto& c : kChanges) {
    ShapePolyLINE poly;
    SetPath(poly, {{800, 800}, {1600, 400}, {2400, 1600}}, {0, 0, 0});
    // One edit comes first so that there are kept bounds to go stale; without it GetRect would
    // walk the path anyway and the case would prove nothing.
    poly.InsertVertex(3, POINT{1200, 2000}, false);
    ASSERT_TRUE(poly.BoundsKept()) << c.what;
    c.change(poly);
    const WALKED want = Walked(poly);
    ExpectRect(poly.GetRect(), want.rect, c.what);
    ExpectRect(poly.GetBoundRect(), want.bound, c.what);
  }
}

TEST_F(LineShapes, MovingAndTurning) {
  ShapeLINE line;
  line._X1 = 80;
  line._X2 = 240;  // midpoint (160, 0)
  // Turning about (0, 0) carries the midpoint along a circle from (160, 0) to (0, -160), which is
  // straight up on screen, and adds the quarter turn to the shape's own angle.
  line.Rotate(0, 0, kPi / 2, 0.0, 0);
  EXPECT_EQ(line.GetCenter().x, 0);
  EXPECT_EQ(line.GetCenter().y, -160);
  EXPECT_NEAR(line.Angle, kPi / 2, 1e-12);
  // A last argument of 1 turns the other way, so the line returns to where it started.
  line.Rotate(0, 0, kPi / 2, 0.0, 1);
  EXPECT_EQ(line.GetCenter().x, 160);
  EXPECT_EQ(line.GetCenter().y, 0);
  EXPECT_NEAR(line.Angle, 0.0, 1e-12);

  ShapePolyLINE poly;
  SetPath(poly, {{0, 0}, {160, 0}}, {0, 0});
  poly.Offset(8, -8);
  EXPECT_EQ(poly.GetArrayPoint(1).x, 168);
  EXPECT_EQ(poly.GetArrayPoint(1).y, -8);
  poly.Rotate(0, 0, -kPi / 2, 0.0, 0);
  // Angles are brought into one full turn: minus a quarter becomes three quarters. The centre,
  // (88, -8) after the offset, moves clockwise to (8, 88).
  EXPECT_NEAR(poly.Angle, 3 * kPi / 2, 1e-12);
  EXPECT_EQ(poly.GetCenter().x, 8);
  EXPECT_EQ(poly.GetCenter().y, 88);
}

TEST_F(LineShapes, PolygonWindingCountsEdgesLikeTheCrossingTest) {
  const POINT square[] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}};
  // Two squares traced the same way round cover their overlap twice.
  const POINT twice[] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}, {0, 0},
                         {40, 40}, {120, 40}, {120, 120}, {40, 120}, {40, 40}};
  // A triangle spanning most of the coordinate range: the slanted edge's
  // differences are 4e9 each, so their product needs more than 64 bits.
  const POINT huge[] = {{-2000000000, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}};
  // Points on the right and top edges count as inside and those on the left and bottom do not, so
  // a point on the border shared by two adjoining squares belongs to exactly one of them. In the
  // doubled path the link from (0, 0) to (40, 40) is walked once each way and cancels out.
  struct Case {
    const char* what;
    const POINT* points;
    int count;
    std::int32_t x, y;
    int winding;
  };
  const Case cases[] = {
      {"inside", square, 4, 40, 40, 1},
      {"on the left edge", square, 4, 0, 40, 0},
      {"on the right edge", square, 4, 80, 40, 1},
      {"on the top edge", square, 4, 40, 0, 1},
      {"on the bottom edge", square, 4, 40, 80, 0},
      {"outside", square, 4, 100, 40, 0},
      {"overlap", twice, 10, 60, 60, 2},
      {"one square only", twice, 10, 100, 100, 1},
      {"inside a huge triangle", huge, 3, -1000000000, 1000000000, 1},
      {"beside a huge triangle's slant", huge, 3, 1500000000, 1000000000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PolygonWinding(c.points, c.count, c.x, c.y), c.winding) << c.what;
    // The crossing test sees only odd or even, so the overlap with winding 2 counts as outside.
    // Both functions must treat edge points alike, or the two fill rules would disagree along
    // borders.
    EXPECT_EQ(PointInPolygon(c.points, c.count, c.x, c.y), c.winding % 2 != 0) << c.what;
  }
}

TEST_F(LineShapes, EditorHandles) {
  ShapeLINE line;
  line._X2 = 160;
  line.Angle = kPi / 2;  // shows from (80, 80) to (80, -80)
  POINT h[2];
  line.GetHandles(1, 2, h, 0);
  EXPECT_EQ(h[0].x, 80);
  EXPECT_EQ(h[0].y, 80);
  EXPECT_EQ(h[1].y, -80);
  // Handles are numbered from 1, and a point 23 units from one still hits it.
  EXPECT_EQ(line.HitTest(80, -80 + 23, 0), 2);
  // Dragging the second end re-centres the line so that it shows where the
  // handle was dropped, still turned.
  line.DragHandle(2, 0, -80, 0);
  line.GetHandles(1, 2, h, 0);
  EXPECT_EQ(h[0].x, 80);
  EXPECT_EQ(h[0].y, 80);
  EXPECT_EQ(h[1].x, 80);
  EXPECT_EQ(h[1].y, -160);
  EXPECT_NEAR(line.Angle, kPi / 2, 1e-12);

  ShapePolyLINE poly;
  SetPath(poly, {{0, 0}, {160, 0}, {160, 160}}, {0, 0, 0});
  poly.Angle = kPi;
  // The argument chooses the handle set: 1 gives one handle per vertex, 0 the eight of the
  // surrounding box.
  EXPECT_EQ(poly.GetHandleCount(1), 3);
  EXPECT_EQ(poly.GetHandleCount(0), 8);
  POINT v[3];
  poly.GetHandles(1, 3, v, 1);
  EXPECT_EQ(v[0].x, 160);
  EXPECT_EQ(v[0].y, 160);
  // Moving a vertex keeps what shows and bakes the half turn into the path.
  poly.DragHandle(3, 8, 0, 1);
  EXPECT_EQ(poly.Angle, 0.0);
  EXPECT_EQ(poly.GetArrayPoint(0).x, 160);
  EXPECT_EQ(poly.GetArrayPoint(0).y, 160);
  EXPECT_EQ(poly.GetArrayPoint(2).x, 8);
  EXPECT_EQ(poly.GetArrayPoint(2).y, 0);
  // A box handle scales the vertices about the opposite side.
  poly.DragHandle(6, 152, 0, 0);  // right edge from 160 to 312
  EXPECT_EQ(poly.GetArrayPoint(0).x, 312);
  EXPECT_EQ(poly.GetArrayPoint(2).x, 15);  // 312 * 8 / 160, truncated
  EXPECT_EQ(poly.GetArrayPoint(1).x, 0);
  EXPECT_EQ(poly.GetArrayPoint(1).y, 160);
}

// Reads an archive of the given version into an existing object.
TEST_F(LineShapes, ArchiveVersionGates) {
  ShapePOLYGON poly;
  SetPath(poly, {{10, 20}, {30, 40}, {50, 60}}, {1, 0, 1});
  poly.IsWinding = 1;
  poly.End = 2;
  poly.Angle = 0.5;
  struct Case {
    DWORD version;
    int winding;
    double angle;
  };
  // 0x1001F is the last version before the fill rule and angles, so it pins the limit from below,
  // as 0x10020 does from above. Objects read from older versions keep the defaults, 0 for both.
  const Case cases[] = {
      {0x10008, 0, 0.0},  // the first files with property rows: marks, no fill rule
      {0x1001F, 0, 0.0},
      {0x10020, 1, 0.5},  // fill rule and angles stored
      {kTitleVersion, 1, 0.5},
  };
  for (const Case& c : cases) {
    // Storing and loading use the same version, so rows newer than it take part in neither step.
    std::unique_ptr<ScriptBASE> loaded = Load(Store(poly, c.version), CLS_SHAPEPOLYGON, c.version);
    auto* p = dynamic_cast<ShapePOLYGON*>(loaded.get());
    ASSERT_NE(p, nullptr) << std::hex << c.version;
    ASSERT_EQ(p->VertexCount(), 3);
    EXPECT_EQ(p->GetArrayPoint(2).x, 50);
    EXPECT_EQ(p->End, 2);
    ASSERT_EQ(p->CurveFlag->GetSize(), 3) << std::hex << c.version;
    const std::vector<DWORD> flags = {1, 0, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*p->CurveFlag.get())[i], flags[i]) << i;
    EXPECT_EQ(p->IsWinding, c.winding) << std::hex << c.version;
    EXPECT_EQ(p->Angle, c.angle);
  }
  std::unique_ptr<ScriptBASE> same = Load(Store(poly, kTitleVersion), CLS_SHAPEPOLYGON, kTitleVersion);
  EXPECT_TRUE(PropertiesEqual(same.get(), &poly));

  // Marks that do not match the path, stored or left from before, are
  // replaced by one cleared mark per vertex.
  ShapePolyLINE odd;
  // Three vertices with one mark: the mark is 1, so a repair that kept it and only filled up the
  // rest would show.
  SetPath(odd, {{1, 2}, {3, 4}, {5, 6}}, {1});
  std::unique_ptr<ScriptBASE> fixed = Load(Store(odd, kTitleVersion), CLS_SHAPEPOLYLINE, kTitleVersion);
  auto* f = dynamic_cast<ShapePolyLINE*>(fixed.get());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->CurveFlag->GetSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*f->CurveFlag.get())[i], 0u);
  // The empty archive holds no rows, so the mismatched marks still in the object are what gets
  // repaired; 0x10004 is just below the version that introduced them.
  LoadInto(odd, {}, 0x10004);
  ASSERT_EQ(odd.CurveFlag->GetSize(), 3);
  EXPECT_EQ((*odd.CurveFlag.get())[0], 0u);

  // Titles up to 0x10003 stored pixels; they hold no rows, so only the
  // scaling shows.
  for (DWORD version : {0x10003u, 0x10004u}) {
    // One pixel is eight units, so up to 0x10003 a stored -6 becomes -48. From 0x10004 on the
    // values are already in units, and scaling them again would enlarge the shape eightfold.
    const int k = version == 0x10003 ? 8 : 1;
    ShapeLINE line;
    line._X1 = 1;
    line._Y2 = -4;
    LoadInto(line, {}, version);
    EXPECT_EQ(line._X1, 1 * k);
    EXPECT_EQ(line._Y2, -4 * k);
    ShapePolyLINE path;
    SetPath(path, {{1, 2}, {3, -6}}, {0, 0});
    LoadInto(path, {}, version);
    EXPECT_EQ(path.GetArrayPoint(1).y, -6 * k);
  }
}

}  // namespace
