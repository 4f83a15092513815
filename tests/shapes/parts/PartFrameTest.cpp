/*
 * Checks what the numbered parts have in common: which codes make an object, the rows and handles
 * it exposes, its defaults, its stored form, its bounds, and how resizing, scaling and handle
 * drags change its parameters. The tests get parts from MakePart, or from DraggedPart, which takes
 * a position and size in pixels, and read their adjustable values through Shape(...)->Param.
 * Stored coordinates and parameters are in units of an eighth of a pixel, while GetBoundRect
 * answers in pixels. The Members table drives the row and handle checks; a list of classes matched
 * by position to kPartNumbers drives the constructor checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "shapes/OutlinePaint.h"
#include "shapes/parts/ArrowCallouts.h"
#include "shapes/parts/BlockArrows.h"
#include "shapes/parts/BracketParts.h"
#include "shapes/parts/CalloutParts.h"
#include "shapes/parts/CrossParts.h"
#include "shapes/parts/CurvedArrows.h"
#include "shapes/parts/FaceParts.h"
#include "shapes/parts/FlowchartParts.h"
#include "shapes/parts/RoundParts.h"
#include "shapes/parts/StarParts.h"
#include "shapes/parts/PartFrame.h"
#include "tests/shapes/parts/PartTestSupport.h"

namespace {

class PartFrame : public PartsTest {};

// The callback captures nothing, so the result vector travels through the user pointer. Names
// arrive in enumeration order, which the callers' vector comparison therefore checks as well.
std::vector<std::string> RowNames(ScriptBASE& object) {
  std::vector<std::string> names;
  object.EnumProperties(
      [](ScriptBASE*, int, const PropertyRow* row, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(row->Name);
      },
      &names);
  return names;
}

// The rows each member adds after the DrawOBJ and box rows, and its handle
// count.
struct MEMBER {
  // The member's number, not its object code; MakePart takes this number, while CreateTitleObject
  // takes the code.
  int n;
  std::vector<std::string> rows;
  // Not simply eight plus the number of rows: one adjust handle can move two parameters, so member
  // 0 has two rows but nine handles.
  int handles;
};
const std::vector<MEMBER>& Members() {
  // Built once, on the first call, so the returned reference stays valid for the rest of the run.
  static const std::vector<MEMBER> members = {
      {0, {"_RoundW", "_RoundH"}, 9},
      {1, {"PointCounts", "_RoundW"}, 9},
      {2, {"_RoundW"}, 9},
      {3, {"_RoundW", "_RoundH"}, 9},
      {4, {"_RoundW"}, 9},
      {5, {}, 8},
      {6, {"_RoundH", "End"}, 9},
      {7, {"_RoundH", "End"}, 9},
      {8, {"_RoundH", "_RoundH1", "End"}, 10},
      {9, {"_RoundH", "_RoundH1", "End"}, 10},
      {10, {"_Round"}, 9},
      {11, {"_Round"}, 9},
      {12, {"_Round"}, 9},
      {13, {"StartAng", "EndAng", "_RoundH"}, 11},
      {14, {"_Round"}, 9},
      {15, {"StartAng", "EndAng", "_RoundH"}, 11},
      {16, {"_RoundH"}, 9},
      {17, {"_RoundH"}, 9},
      {50, {"_RoundW", "_RoundH"}, 9},
      {51, {"_RoundW", "_RoundH"}, 9},
      {52, {"_RoundW", "_RoundH"}, 9},
      {53, {"_RoundW", "_RoundH"}, 9},
      {54, {"_RoundW", "_RoundH"}, 9},
      {55, {"_RoundW", "_RoundH"}, 9},
      {56, {"_RoundW", "_RoundH", "_RoundW1"}, 10},
      {57, {"_RoundW", "_RoundH"}, 9},
      {58, {"_RoundW"}, 9},
      {59, {"_RoundW"}, 9},
      {60, {"_RoundW", "_RoundH"}, 9},
      {61, {"_RoundW", "_RoundH"}, 9},
      {62, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {63, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {64, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {65, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {66, {"_ArrowH", "_ArrowW", "_Ascend"}, 11},
      {67, {"_ArrowH", "_ArrowW", "_Ascend"}, 11},
      {68, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {69, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {70, {"_RoundW", "_RoundH", "_RoundW1", "_RoundH1"}, 11},
      {71, {"_RoundW", "_RoundH", "_RoundW1"}, 10},
      {72, {"_RoundW", "_RoundH", "_RoundW1"}, 10},
      {100, {"PointCounts", "_RoundW", "_RoundH"}, 9},
      {101, {"_RoundW"}, 9},
      {102, {"_RoundH"}, 9},
      {103, {"_RoundW", "_RoundH"}, 10},
      {150, {}, 8},
      {151, {}, 8},
      {152, {}, 8},
      {153, {}, 8},
      {154, {}, 8},
      {155, {}, 8},
      {156, {"_DX", "_DY", "Begin"}, 9},
      {157, {"_DX", "_DY", "Begin"}, 9},
      {158, {"_DX", "_DY", "Begin"}, 9},
      {159, {"_DX", "_DY", "Begin"}, 9},
  };
  return members;
}

TEST_F(PartFrame, FactoryMakesExactlyTheMembers) {
  int made = 0;
  for (int code = 400; code <= 640; ++code) {
    std::unique_ptr<ScriptBASE> object(CreateTitleObject(code));
    const bool member = IsPartCode(code);
    // Inside the factory's own range an object must exist exactly where IsPartCode says so.
    // Outside it nothing is asserted about other codes, since CreateTitleObject may make other
    // classes there.
    if (code >= kFirstPartCode && code <= kPartFactoryLastCode) {
      EXPECT_EQ(object != nullptr, member) << code;
    }
    if (member) {
      ++made;
      ASSERT_NE(object->AsDrawObject(), nullptr) << code;
    }
  }
  // The table's runs add up to the same total: 0 to 17 give 18, 50 to 72 give 23, 100 to 103 give
  // 4 and 150 to 159 give 10.
  EXPECT_EQ(made, 55);

  const POINT at{3, 4};
  EXPECT_EQ(CreateDrawPart(438, &at), nullptr);
  EXPECT_EQ(CreateDrawPart(419, nullptr), nullptr);
  std::unique_ptr<ScriptBASE> cloud(CreateDrawPart(579, &at));
  if (cloud) {
    // A new part starts as an empty box at the given pixel, so both corners coincide: 3 * 8 = 24
    // across and 4 * 8 = 32 down.
    const RECT r = cloud->AsDrawObject()->GetRect();
    EXPECT_EQ(r.left, 24);
    EXPECT_EQ(r.top, 32);
    EXPECT_EQ(r.right, 24);
    EXPECT_EQ(r.bottom, 32);
  }
}

TEST_F(PartFrame, RowsHandleCountsAndDefaults) {
  const std::vector<std::string> base = {"PenColor", "PenLineType", "BrushColor1", "BrushColor2",
                                         "BrushPattern", "Fill", "Angle", "LeanAng",
                                         "_Left", "_Top", "_Right", "_Bottom"};
  // Keeps the table in step with the factory count, so a member added to one without the other is
  // noticed.
  ASSERT_EQ(Members().size(), 55u);
  for (const MEMBER& m : Members()) {
    std::unique_ptr<DrawOBJ> part = MakePart(m.n);
    ASSERT_NE(part, nullptr) << m.n;
    std::vector<std::string> expected = base;
    expected.insert(expected.end(), m.rows.begin(), m.rows.end());
    EXPECT_EQ(RowNames(*part), expected) << m.n;
    EXPECT_EQ(part->GetHandleCount(0), m.handles) << m.n;
    for (const std::string& row : m.rows) EXPECT_NE(part->FindProperty(row.c_str()), nullptr);
  }
  int v = 0;
  auto sun = MakePart(1);
  ASSERT_TRUE(sun->GetInt("PointCounts", v));
  EXPECT_EQ(v, 5);
  EXPECT_EQ(sun->FindProperty("PointCounts")->TextId, 20528);
  auto pie = MakePart(13);
  ASSERT_TRUE(pie->GetInt("_RoundH", v));
  // The division is a whole-number one: 100 units read as 12 pixels and the remaining 4 units are
  // dropped.
  EXPECT_EQ(v, 100 / 8);  // scripts see pixels
  auto callout = MakePart(157);
  ASSERT_TRUE(callout->GetInt("Begin", v));
  // Nothing has drawn this callout yet; the drawing tests see a cloud's first Draw set Begin to 0.
  EXPECT_EQ(v, 1);
}

TEST_F(PartFrame, PropertiesRoundTripThroughTheArchive) {
  auto plaque = MakePart(11);
  SetBox(*static_cast<ShapeRECT*>(plaque.get()), 80, 96, 400, 336);
  Shape(*plaque)->Param[0] = 56;
  // A quarter has an exact binary form, so the comparison after loading needs no tolerance.
  plaque->Angle = 0.25;
  const std::vector<BYTE> bytes = Store(*plaque, 0x10044);
  // The reader must be given the same version and class code as were used for storing.
  std::unique_ptr<ScriptBASE> back = Load(bytes, PartCode(11), 0x10044);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(PropertiesEqual(plaque.get(), back.get()));
  EXPECT_EQ(Shape(*back->AsDrawObject())->Param[0], 56);
}

TEST_F(PartFrame, CommonBoundRectangle) {
  // Pixel box (10, 10, 50, 30): pen width 3 grows by 1 + 1 and 1 + 2.
  for (const auto& [lineType, expected] : std::vector<std::pair<int, RECT>>{
           {3, {8, 8, 53, 33}}, {0, {9, 9, 52, 32}}}) {
    auto ring = MakePart(0);
    SetBox(*static_cast<ShapeRECT*>(ring.get()), 80, 80, 400, 240);
    ring->PenLineType = lineType;
    // With pen width 0 only the fixed margin is left, one pixel at the left and top and two at the
    // right and bottom: 10 - 1 = 9 and 50 + 2 = 52.
    const RECT b = ring->GetBoundRect();
    EXPECT_EQ(b.left, expected.left);
    EXPECT_EQ(b.top, expected.top);
    EXPECT_EQ(b.right, expected.right);
    EXPECT_EQ(b.bottom, expected.bottom);
  }
}

TEST_F(PartFrame, ResizingFromZeroWidthTakesTheMembersFraction) {
  // Dragging the bottom-right handle out of an empty box: a sixth of the new
  // width for the ring, half of it for the crescent.
  auto ring = DraggedPart(0, 10, 10, 60, 30);
  // 60 by 30 pixels make 480 by 240 units, so the two parameters become 80 and 40.
  EXPECT_EQ(Shape(*ring)->Param[0], 480 / 6);
  EXPECT_EQ(Shape(*ring)->Param[1], 240 / 6);
  auto moon = DraggedPart(2, 10, 10, 60, 30);
  EXPECT_EQ(Shape(*moon)->Param[0], 480 / 2);
  // A later resize keeps the proportion.
  ring->DragHandle(6, 480, 0, 0);
  // The drag widens the box from 480 to 960, so 80 becomes 160. The height is unchanged, and with
  // it the second parameter.
  EXPECT_EQ(Shape(*ring)->Param[0], 480 / 6 * 960 / 480);
  EXPECT_EQ(Shape(*ring)->Param[1], 240 / 6);
}

TEST_F(PartFrame, ScaleAboutLeavesAZeroDenominatorsAxis) {
  auto ring = DraggedPart(0, 10, 10, 60, 30);
  const std::int32_t w = Shape(*ring)->Param[0], h = Shape(*ring)->Param[1];
  const RECT before = ring->GetRect();
  // After the fixed point come numerator and denominator for x, then for y. 2/0 has to leave the
  // box's x edges and the x parameter alone, while 3/1 takes the y parameter from 40 to 120.
  ring->ScaleAbout(0, 0, 2, 0, 3, 1);
  EXPECT_EQ(ring->GetRect().left, before.left);
  EXPECT_EQ(ring->GetRect().right, before.right);
  EXPECT_EQ(Shape(*ring)->Param[0], w);
  EXPECT_EQ(Shape(*ring)->Param[1], 3 * h);
}

TEST_F(PartFrame, AdjustHandleDragStopsAtTheClampAndDropsTheBitmaps) {
  auto ring = DraggedPart(0, 10, 10, 60, 30);
  // A reference into the ring itself, so later reads show the effect of each drag.
  PartSHAPE& s = *Shape(*ring);
  // Handle 9 sits at the centre less the parameters, turned with the part.
  POINT h9;
  ring->GetHandles(9, 1, &h9, 0);
  // The centre is (320, 200) and the parameters are 80 and 40, which puts the handle at (240,
  // 160).
  EXPECT_EQ(h9.x, (80 + 560) / 2 - s.Param[0]);
  EXPECT_EQ(h9.y, (80 + 320) / 2 - s.Param[1]);
  // Far to the left: _RoundW grows to half the width and no more.
  std::int32_t dx = -2000, dy = 0;
  ring->ConstrainHandle(9, dx, dy);
  // ConstrainHandle cuts the proposed move in place: half the width is 240 and the parameter is
  // already 80, so only 160 of the 2000 units remain.
  EXPECT_EQ(dx, -(240 - 80));
  EXPECT_EQ(dy, 0);
  // The uncut move is passed on purpose, to show that DragHandle applies the limit itself.
  ring->DragHandle(9, -2000, 0, 0);
  EXPECT_EQ(s.Param[0], 240);
  // Up and down: _RoundH stays within half the height either way.
  ring->DragHandle(9, 0, 5000, 0);
  // The handle lies at the centre minus the parameter, so dragging down lowers the value, past
  // zero to minus half of the 240-unit height.
  EXPECT_EQ(s.Param[1], -120);
  ring->DragHandle(9, 0, -5000, 0);
  EXPECT_EQ(s.Param[1], 120);
}

TEST_F(PartFrame, SunGeometryKeepsThePointCountInRange) {
  auto sun = DraggedPart(1, 0, 0, 40, 40);
  GeometryRECORD g;
  // Filling the record from the part first means that only the point count differs when it is
  // handed back.
  sun->GetGeometry(g);
  EXPECT_EQ(g.PointCount, 5);
  for (const auto& [in, kept] : std::vector<std::pair<int, int>>{{2, 3}, {75, 60}, {7, 7}}) {
    // Counts are held to 3 through 60: 2 is raised to 3, 75 is lowered to 60 and 7 passes
    // unchanged.
    g.PointCount = in;
    sun->SetGeometry(g);
    int v = 0;
    sun->GetInt("PointCounts", v);
    EXPECT_EQ(v, kept) << in;
  }
}

}  // namespace

namespace {

TEST_F(PartFrame, CentreThroughAnOutPoint) {
  auto arrow = DraggedPart(55, -20, 7, 33, 50);
  // Starts at a value that is not the centre, so a call that left the point untouched would fail.
  POINT c{1, 1};
  arrow->GetCenter(&c);
  EXPECT_EQ(c.x, arrow->GetCenter().x);
  EXPECT_EQ(c.y, arrow->GetCenter().y);
  // The left edge is -20 * 8 = -160 and the width 33 * 8 = 264, so the right edge is 104 and the
  // centre -28.
  EXPECT_EQ(c.x, (-160 + 104) / 2);
  EXPECT_EQ(c.y, (56 + 456) / 2);
}

}  // namespace

namespace {

// A member made from a box in pixels is the factory's member of its code with
// that box times 8: same class, same defaults, every row stored alike.
template <typename Member>
void ExpectBoxConstructorMatchesFactory(int n) {
  SCOPED_TRACE(n);
  // The arguments are edges, not a size, and the bottom lies above the top. The box must be kept
  // as given, not put in order: 7 and 2 become 56 and 16.
  Member fromBox(-5, 7, 30, 2);
  // Dereferencing gives the object's run-time class, so a class listed against the wrong number is
  // caught here.
  EXPECT_EQ(typeid(fromBox), typeid(*MakePart(n)));
  std::unique_ptr<DrawOBJ> made = MakePart(n);
  ASSERT_NE(made, nullptr);
  SetBox(*static_cast<ShapeRECT*>(made.get()), -40, 56, 240, 16);
  // Comparing the stored bytes covers the defaults of all stored rows without naming them.
  EXPECT_EQ(Store(fromBox, 0x10044), Store(*made, 0x10044));
  ASSERT_NE(fromBox.GetFill(), nullptr);
  EXPECT_EQ(fromBox.GetFill()->Type, FILL_SOLID);
}

// The array length is tied to the number of classes, and the fold expands classes and indices
// together, so a list of a different length does not compile.
template <typename... Members, std::size_t... I>
void ExpectBoxConstructors(const int (&numbers)[sizeof...(Members)], std::index_sequence<I...>) {
  (ExpectBoxConstructorMatchesFactory<Members>(numbers[I]), ...);
}

TEST_F(PartFrame, BoxConstructorsKeepTheFactoryDefaults) {
  // Position alone pairs a class with its number, so this order must follow kPartNumbers; two
  // swapped classes would still compile.
  ExpectBoxConstructors<DrawPART_0, DrawPART_1, DrawPART_2, DrawPART_3, DrawPART_4, DrawPART_5,
                        DrawPART_6, DrawPART_7, DrawPART_8, DrawPART_9, DrawPART_10, DrawPART_11,
                        DrawPART_12, DrawPART_13, DrawPART_14, DrawPART_15, DrawPART_16,
                        DrawPART_17, DrawPART_50, DrawPART_51, DrawPART_52, DrawPART_53,
                        DrawPART_54, DrawPART_55, DrawPART_56, DrawPART_57, DrawPART_58,
                        DrawPART_59, DrawPART_60, DrawPART_61, DrawPART_62, DrawPART_63,
                        DrawPART_64, DrawPART_65, DrawPART_66, DrawPART_67, DrawPART_68,
                        DrawPART_69, DrawPART_70, DrawPART_71, DrawPART_72, DrawPART_100,
                        DrawPART_101, DrawPART_102, DrawPART_103, DrawPART_150, DrawPART_151,
                        DrawPART_152, DrawPART_153, DrawPART_154, DrawPART_155, DrawPART_156,
                        DrawPART_157, DrawPART_158, DrawPART_159>(
      kPartNumbers, std::make_index_sequence<55>());
}

}  // namespace

