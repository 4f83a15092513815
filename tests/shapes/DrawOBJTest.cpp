/*
 * Checks drawing objects, mainly ShapeRECT, through their public calls: style, properties,
 * storage, drawing, turning, dragging, scaling and hit tests. A box is stored in eighths of a
 * pixel and may be reversed, while the pixel constructor, the script properties and the bounding
 * rectangle work in whole pixels. A turn is kept as Angle and LeanAng beside an upright box, so
 * the turning tests compare the corners that TurnedCorners derives from both. Drawing is checked
 * on a recording device, which lists fills and strokes, or on a surface whose pixels can be read
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/DeviceContext.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeClasses.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "tests/support/TitleObjects.h"
#include "title/TitleArchive.h"
#include "title/VelmoraDoc.h"

namespace {

constexpr double kPi = std::numbers::pi;

class DrawObjects : public ShapeClassesTest {};

void ExpectRect(const RECT& r, std::int32_t l, std::int32_t t, std::int32_t rr, std::int32_t b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

// Reads four bytes, lowest first. The top byte is widened to DWORD before the shift, because a
// value of 0x80 or more would not fit a signed int. The caller must make sure that at + 3 lies
// inside the vector.
DWORD Dword(const std::vector<BYTE>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

// The document's selection rectangle over real shapes: the union of their
// bounding rectangles (the pen and a pixel around the box), not of the boxes.
TEST_F(DrawObjects, TheSelectionRectUnitesTheShapesBoundingRectangles) {
  VelmoraDoc doc;
  PageNODE* page = qztest::AddTopPage(doc, "P");
  auto add = [&](RECT box) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
    node->SetObject(new ShapeRECT(box.left, box.top, box.right, box.bottom));
    return node;
  };
  ObjectNODE* one = add(RECT{5, 20, 60, 100});
  ObjectNODE* two = add(RECT{30, 5, 90, 70});
  doc.SelectNode(one);
  doc.SelectNode(two);
  RECT r{};
  // In pixels the first box grows to (4, 19, 61, 101) and the second to (29, 4, 91, 71), which
  // unite to (4, 4, 91, 101).
  doc.GetSelectionRect(&r);
  ExpectRect(r, 4, 4, 91, 101);
  // Moved away from the origin the other way round.
  one->GetDrawObject()->Offset(-800, -400);
  doc.GetSelectionRect(&r);
  ExpectRect(r, -96, -31, 91, 71);
}

TEST_F(DrawObjects, NewObjectsCarryTheDefaultStyle) {
  std::unique_ptr<ScriptBASE> made(CreateTitleObject(CLS_SHAPERECT));
  ASSERT_TRUE(made);
  DrawOBJ* shape = made->AsDrawObject();
  ASSERT_NE(shape, nullptr);
  auto* rect = dynamic_cast<ShapeRECT*>(shape);
  ASSERT_NE(rect, nullptr);
  ExpectRect(rect->GetRect(), 0, 0, 0, 0);
  EXPECT_EQ(rect->PenColor, 0);
  EXPECT_EQ(rect->PenLineType, 1);
  EXPECT_EQ(rect->BrushColor1, 0x00FFFF00);
  EXPECT_EQ(rect->BrushColor2, 0);
  ASSERT_TRUE(rect->Fill);
  EXPECT_EQ(rect->Fill->Type, FILL_SOLID);
  EXPECT_EQ(rect->Fill->WriteMode, 3);

  // The constructor takes pixels and multiplies by eight, while GetRect returns the stored
  // eighths.
  ShapeRECT pixels(1, 2, 3, 4);
  ExpectRect(pixels.GetRect(), 8, 16, 24, 32);

  // The base class has no box of its own. It reports an empty rectangle at -100 as its bounds, and
  // a query around the origin does not touch it.
  DrawOBJ base;
  EXPECT_FALSE(base.Fill);
  ExpectRect(base.GetRect(), 0, 0, 0, 0);
  ExpectRect(base.GetBoundRect(), -100, -100, -100, -100);
  EXPECT_EQ(base.GetCenter().x, 0);
  EXPECT_FALSE(base.TouchesRect(RECT{-10, -10, 10, 10}));
}

TEST_F(DrawObjects, ShadesMoveEachByteByFortyWithinRange) {
  struct CASE {
    DWORD colour, light, dark;
  } cases[] = {
      {0x00000000, 0x02282828, 0x02000000},
      {0x00FFFFFF, 0x02FFFFFF, 0x02D7D7D7},
      {0x00D62928, 0x02FE5150, 0x02AE0100},  // 214 + 40 and 41 - 40 stay inside
      {0x00D7FF27, 0x02FFFF4F, 0x02AFD700},  // 215 + 40 clamps, 39 - 40 clamps
      {0x7F102030, 0x02384858, 0x02000008},  // the high byte is not kept
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(LightenColor(c.colour), c.light) << std::hex << c.colour;
    EXPECT_EQ(DarkenColor(c.colour), c.dark) << std::hex << c.colour;
  }
  // Shading before or after the device conversion gives the same colour.
  EXPECT_EQ(LightenColor(DrawColour(0x00204080, 0)),
            DrawColour(static_cast<int>(LightenColor(0x00204080)), 0));
}

TEST_F(DrawObjects, PropertiesComeInTableOrderWithTheirTextIds) {
  ShapeRECT rect;
  struct ROW {
    const char* name;
    int textId;
  };
  std::vector<ROW> seen;
  // The callback captures nothing, so the vector travels through the user pointer and is cast back
  // inside. Its type must match what is passed as the last argument.
  rect.EnumProperties(
      [](ScriptBASE*, int, const PropertyRow* row, void* user) {
        static_cast<std::vector<ROW>*>(user)->push_back({row->Name, row->TextId});
      },
      &seen);
  const ROW expected[] = {{"PenColor", 20481}, {"PenLineType", 0}, {"BrushColor1", 20483},
                          {"BrushColor2", 20484}, {"BrushPattern", 0}, {"Fill", 0},
                          {"Angle", 0}, {"LeanAng", 0}, {"_Left", 20512}, {"_Top", 20513},
                          {"_Right", 20514}, {"_Bottom", 20515}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_STREQ(seen[i].name, expected[i].name);
    EXPECT_EQ(seen[i].textId, expected[i].textId) << expected[i].name;
  }
  // Names are found whatever their case. The box rows belong to ShapeRECT, which is why the same
  // kind of lookup on DrawOBJ finds no _Left, and why they follow the style rows in the list
  // above.
  EXPECT_NE(ShapeRECT::LookupProperty("penlinetype"), nullptr);
  EXPECT_NE(ShapeRECT::LookupProperty("_bottom"), nullptr);
  EXPECT_EQ(DrawOBJ::LookupProperty("_Left"), nullptr);

  int value = 0;
  ASSERT_EQ(rect.SetInt("_Right", 640), 1);
  ASSERT_EQ(rect.GetInt("_Right", value), 1);
  EXPECT_EQ(value, 640);
  EXPECT_EQ(rect._Right, 5120);  // scripts see pixels
}

TEST_F(DrawObjects, PenWidthFollowsTheTableAndTheMinimum) {
  struct CASE {
    // Line types 0 to 5 give widths 0, 1, 2, 3, 4 and 6, and types outside are clamped to the
    // nearest end. The minimum then raises thinner pens, but a width of 0 stays 0, so type -4 with
    // minimum 3 still gives 0.
    int type;
    int minimum;
    int width;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}, {5, 1, 6},
               {1, 3, 3}, {2, 3, 3}, {5, 3, 6}, {0, 3, 0}, {-4, 3, 0}, {99, 1, 6}};
  for (const CASE& c : cases) {
    ShapeRECT rect;
    rect.PenLineType = c.type;
    // The minimum is set without naming a shape, so it acts on shapes already made as well as new
    // ones. Each case sets it before reading the width.
    SetMinPenWidth(c.minimum);
    EXPECT_EQ(rect.GetPenWidth(), c.width) << "type " << c.type << " minimum " << c.minimum;
  }
}

TEST_F(DrawObjects, BoundRectangleIsInflatedByTheLineType) {
  // The box is first rounded outward to pixels, then grown on each side. The growth in these cases
  // equals half the clamped line type, rounded down, plus one: type 2 gives 2 and type 5 gives 3.
  // For -17 to 17 eighths the pixels are -3 to 3, and type 1 makes them -4 to 4.
  struct CASE {
    RECT box;
    int type;
    RECT bound;
  } cases[] = {
      {{0, 0, 80, 40}, 1, {-1, -1, 11, 6}},
      {{0, 0, 80, 40}, 5, {-3, -3, 13, 8}},
      {{0, 0, 80, 40}, 0, {-1, -1, 11, 6}},
      {{80, 40, 0, 0}, 2, {-2, -2, 12, 7}},     // stored reversed
      {{-17, -9, 17, 9}, 1, {-4, -3, 4, 3}},    // a box off the pixel grid rounds outward
      {{0, 0, 80, 40}, 77, {-3, -3, 13, 8}},    // line type beyond the table
  };
  for (const CASE& c : cases) {
    ShapeRECT rect;
    SetBox(rect, c.box.left, c.box.top, c.box.right, c.box.bottom);
    rect.PenLineType = c.type;
    const RECT b = rect.GetBoundRect();
    EXPECT_EQ(b.left, c.bound.left) << c.type;
    EXPECT_EQ(b.top, c.bound.top) << c.type;
    EXPECT_EQ(b.right, c.bound.right) << c.type;
    EXPECT_EQ(b.bottom, c.bound.bottom) << c.type;
  }

  // A quarter turn swaps the extents of the inflated box about its centre,
  // with a pixel to spare on each side.
  ShapeRECT turned;
  SetBox(turned, 0, 0, 800, 400);
  turned.Angle = kPi / 2;
  // The box is 100 by 50 pixels and grows to 102 by 52 for the pen. The turn swaps these to 52 by
  // 102, and the spare pixel on each side gives 54 by 104.
  const RECT b = turned.GetBoundRect();
  EXPECT_NEAR(b.right - b.left, 54, 1);
  EXPECT_NEAR(b.bottom - b.top, 104, 1);
  EXPECT_NEAR((b.left + b.right) / 2, 50, 1);
  EXPECT_NEAR((b.top + b.bottom) / 2, 25, 1);
}

TEST_F(DrawObjects, HandlesArePickedWithinThreePixels) {
  ShapeRECT rect;
  SetBox(rect, 0, 0, 800, 400);
  POINT h[8];
  // Handles count from 1: the corners in the order top left, top right, bottom left, bottom right,
  // then the middles of the top, right, bottom and left sides. The array is filled from index 0,
  // so handle n of a full set is at h[n - 1].
  rect.GetHandles(1, 8, h, 0);
  const POINT expected[8] = {{0, 0},   {800, 0},   {0, 400},   {800, 400},
                             {400, 0}, {800, 200}, {400, 400}, {0, 200}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(h[i].x, expected[i].x) << i;
    EXPECT_EQ(h[i].y, expected[i].y) << i;
  }
  // Three pixels are 24 eighths, and the range is half open: -24 still hits and +24 misses. So x =
  // 776 and 823 pick the handle at 800 while 824 does not. A result of 0 means no handle, even for
  // a point inside the box.
  struct CASE {
    std::int32_t x, y;
    int handle;
  } cases[] = {{823, 0, 2}, {824, 0, 0}, {776, -24, 2}, {777, 23, 2}, {800, 24, 0},
               {400, 400, 7}, {-24, 200, 8}, {-25, 200, 0}, {400, 200, 0}};
  for (const CASE& c : cases) {
    EXPECT_EQ(rect.HandleAt(c.x, c.y, 0), c.handle) << c.x << "," << c.y;
    EXPECT_EQ(rect.HitTest(c.x, c.y, 0), c.handle) << c.x << "," << c.y;
  }

  // Handles that overlap: the last one wins.
  ShapeRECT tiny;
  SetBox(tiny, 0, 0, 8, 8);
  EXPECT_EQ(tiny.HandleAt(4, 4, 0), 8);

  // Turned handles follow the box.
  rect.Angle = kPi;
  // This asks for handle 2 alone, which lands in h[0]. Half a turn about the centre (400, 200)
  // takes (800, 0) to (0, 400).
  rect.GetHandles(2, 1, h, 0);
  EXPECT_NEAR(h[0].x, 0, 1);
  EXPECT_NEAR(h[0].y, 400, 1);
}

TEST_F(DrawObjects, ArchiveKeepsEveryRowAndScalesOldPixelUnits) {
  ShapeRECT rect;
  SetBox(rect, 10, -20, 300, 400);
  rect.PenColor = 0x123456;
  rect.PenLineType = 3;
  rect.BrushColor1 = 0x00ABCDEF;
  rect.BrushColor2 = 7;
  rect.BrushPattern = 9;
  rect.Fill->Type = FILL_LINEAR;
  rect.Angle = 0.5;
  rect.LeanAng = 0.25;

  const std::vector<BYTE> bytes = Store(rect, kTitleVersion);
  // The tail: both angles, the box, then the empty user-property word.
  ASSERT_GE(bytes.size(), 36u);
  // Two angles of 8 bytes, four sides of 4 and the closing word of 4 make 36 bytes. The left side
  // is therefore at offset 16, the bottom at 28 and the closing word at 32.
  const std::size_t tail = bytes.size() - 36;
  double angle = 0;
  // The tail can start at any byte offset, so the double is copied out rather than read in place.
  std::memcpy(&angle, bytes.data() + tail, 8);
  EXPECT_EQ(angle, 0.5);
  EXPECT_EQ(Dword(bytes, tail + 16), 10u);
  EXPECT_EQ(Dword(bytes, tail + 20), static_cast<DWORD>(-20));
  EXPECT_EQ(Dword(bytes, tail + 28), 400u);
  EXPECT_EQ(Dword(bytes, tail + 32), 0u);

  ShapeRECT back;
  LoadInto(back, bytes, kTitleVersion);
  EXPECT_TRUE(PropertiesEqual(&rect, &back));

  // Angles are held from version 0x10020 on. One step below, the box, line type and fill still
  // come back, and the angles stay at 0.
  struct CASE {
    DWORD version;
    bool angles;
  } gates[] = {{0x10020, true}, {0x1001F, false}, {0x10008, false}};
  for (const CASE& c : gates) {
    ShapeRECT loaded;
    LoadInto(loaded, Store(rect, c.version), c.version);
    ExpectRect(loaded.GetRect(), 10, -20, 300, 400);
    EXPECT_EQ(loaded.PenLineType, 3);
    ASSERT_TRUE(loaded.Fill);
    EXPECT_EQ(loaded.Fill->Type, FILL_LINEAR);
    EXPECT_EQ(loaded.Angle, c.angles ? 0.5 : 0.0) << std::hex << c.version;
    EXPECT_EQ(loaded.LeanAng, c.angles ? 0.25 : 0.0) << std::hex << c.version;
  }

  // Files of 0x10003 and before held pixels; they hold no rows, so only the
  // scaling shows.
  struct OLD {
    DWORD version;
    std::int32_t factor;
  } old[] = {{0x10003, 8}, {0x10004, 1}, {0x10001, 8}};
  for (const OLD& o : old) {
    ShapeRECT r(0, 0, 0, 0);
    SetBox(r, 1, 2, 3, 4);
    LoadInto(r, {}, o.version);
    ExpectRect(r.GetRect(), o.factor, 2 * o.factor, 3 * o.factor, 4 * o.factor);
  }
}

TEST_F(DrawObjects, DrawStrokesClosedAndFillsEvenOddInPaletteColours) {
  ShapeRECT rect;
  SetBox(rect, 0, 0, 80, 40);
  rect.PenColor = 0x000000FF;
  rect.BrushColor1 = 0x00FF00;
  rect.BrushColor2 = 0x123456;

  // In the normal pass the pen's low byte moves to the third byte and 2 is put on top, so
  // 0x000000FF becomes 0x02FF0000. The mask pass turns the pen black and leaves the geometry
  // alone.
  struct CASE {
    int mask;
    DWORD pen;
  } cases[] = {{0, 0x02FF0000u}, {1, 0u}};
  for (const CASE& c : cases) {
    ShapeRecordingDC dc;
    rect.Draw(&dc, c.mask, 0);
    ASSERT_EQ(dc.fills.size(), 1u);
    EXPECT_EQ(dc.fills[0].winding, kFillEvenOdd);
    EXPECT_EQ(dc.fills[0].windowExt, 8);
    ASSERT_EQ(dc.fills[0].points.size(), 4u);
    EXPECT_EQ(dc.fills[0].points[2].x, 80);
    EXPECT_EQ(dc.fills[0].points[2].y, 40);
    ASSERT_EQ(dc.strokes.size(), 1u);
    const ShapeRecordingDC::CALL& s = dc.strokes[0];
    // The outline has four points, so the closed flag is what supplies the fourth side.
    EXPECT_EQ(s.closed, 1);
    EXPECT_EQ(s.op, kRopCopy);
    // A pen of one pixel is 8 units wide while the window extent is 8. The extents must be back at
    // 1 when Draw returns, or later drawing on the same device would be scaled.
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.windowExt, 8);
    EXPECT_EQ(s.colour, c.pen);
    EXPECT_EQ(s.kinds, (std::vector<std::uint8_t>{6, 2, 2, 2}));
    EXPECT_EQ(dc.windowExtX, 1);
    EXPECT_EQ(dc.windowExtY, 1);
  }

  // A box without width or height is stroked only.
  SetBox(rect, 0, 0, 0, 40);
  ShapeRecordingDC flat;
  rect.Draw(&flat, 0, 0);
  EXPECT_TRUE(flat.fills.empty());
  EXPECT_EQ(flat.strokes.size(), 1u);
}

TEST_F(DrawObjects, PixelsShowPenAndBrushColours) {
  ShapeSurfaceDC s(100, 80);
  ShapeRECT rect(10, 10, 60, 40);
  rect.PenColor = 0x000000FF;   // red in the stored word's low byte
  rect.BrushColor1 = 0x00FF0000;  // blue
  rect.PenLineType = 3;
  rect.Draw(s.dc.get(), 0, 0);
  // The centre of the box is (35, 25). The edge samples lie on the box lines themselves, which the
  // pen of three pixels straddles.
  EXPECT_EQ(s.Px(35, 25), 0x0000FFu);  // fill
  EXPECT_EQ(s.Px(10, 25), 0xFF0000u);  // left edge
  EXPECT_EQ(s.Px(35, 40), 0xFF0000u);  // bottom edge
  EXPECT_EQ(s.Px(5, 5), 0xFFFFFFu);
  EXPECT_EQ(s.Px(80, 60), 0xFFFFFFu);

  // The mask pass paints everything black.
  ShapeSurfaceDC m(100, 80);
  rect.Draw(m.dc.get(), 1, 0);
  EXPECT_EQ(m.Px(35, 25), 0u);
  EXPECT_EQ(m.Px(10, 25), 0u);
  EXPECT_EQ(m.Px(5, 5), 0xFFFFFFu);
}

TEST_F(DrawObjects, TurningAboutAPointMovesTheBoxAndAddsTheAngle) {
  ShapeRECT rect;
  SetBox(rect, 100, 0, 300, 100);  // centre (200, 50)
  // A positive angle turns counter-clockwise on a screen with y running down: a quarter turn about
  // the origin takes (x, y) to (y, -x), so the centre (200, 50) goes to (50, -200). A last
  // argument of 1 turns the other way. The box keeps its width, and the turn goes into Angle.
  rect.Rotate(0, 0, kPi / 2, 0.0, 0);
  const POINT c = rect.GetCenter();
  EXPECT_NEAR(c.x, 50, 1);
  EXPECT_NEAR(c.y, -200, 1);
  EXPECT_NEAR(rect.GetRect().right - rect.GetRect().left, 200, 1);
  EXPECT_NEAR(rect.Angle, kPi / 2, 1e-12);
  EXPECT_EQ(rect.LeanAng, 0.0);

  rect.Rotate(0, 0, kPi / 2, 0.0, 1);
  EXPECT_NEAR(rect.GetCenter().x, 200, 1);
  EXPECT_NEAR(rect.GetCenter().y, 50, 1);
  EXPECT_NEAR(rect.Angle, 0.0, 1e-12);

  // Turning the other way lands in [0, 2pi).
  rect.Rotate(200, 50, -0.5, 0.0, 0);
  EXPECT_NEAR(rect.Angle, 2 * kPi - 0.5, 1e-12);

  // The base behaviour moves the centre only.
  struct MOVED : DrawOBJ {
    POINT at{100, 0};
    POINT GetCenter() override { return at; }
    void Offset(std::int32_t dx, std::int32_t dy) override {
      at.x += dx;
      at.y += dy;
    }
  } moved;
  moved.Rotate(0, 0, kPi, 0.0, 0);
  EXPECT_NEAR(moved.at.x, -100, 1);
  EXPECT_NEAR(moved.at.y, 0, 1);
  EXPECT_EQ(moved.Angle, 0.0);
}

// Pictures, sounds, animations, videos, buttons, frames and Flash objects
// never draw turned: a turn (leaned or not) moves their box without
// reshaping it, leaves their angles at 0, and draws no turning ghost.
TEST_F(DrawObjects, MediaObjectsOnlyMoveTheirCentreWhenTurned) {
  for (const int code : {322, 323, 324, 325, 326, 327, 328}) {
    SCOPED_TRACE(code);
    std::unique_ptr<ScriptBASE> made(CreateTitleObject(code));
    ASSERT_NE(made, nullptr);
    auto* box = dynamic_cast<ShapeRECT*>(made->AsDrawObject());
    ASSERT_NE(box, nullptr);
    SetBox(*box, 100, -40, 300, 60);  // centre (200, 10)
    for (const double lean : {0.0, 0.3}) {
      box->Rotate(-60, 30, kPi / 2, lean, 0);
      const RECT r = box->GetRect();
      EXPECT_EQ(r.right - r.left, 200);
      EXPECT_EQ(r.bottom - r.top, 100);
      EXPECT_EQ(box->Angle, 0.0);
      EXPECT_EQ(box->LeanAng, 0.0);
      POINT expected{200, 10};
      // The expected centre comes from the same point routine with the lean included, so the box
      // must follow the lean although it records no angle.
      RotatePoints(-60, 30, kPi / 2, lean, &expected, 1);
      EXPECT_EQ(box->GetCenter().x, expected.x);
      EXPECT_EQ(box->GetCenter().y, expected.y);
      // Besides testing the reverse turn, this brings the box back for the next lean value.
      box->Rotate(-60, 30, kPi / 2, lean, 1);
      EXPECT_NEAR(box->GetCenter().x, 200, 1);
      EXPECT_NEAR(box->GetCenter().y, 10, 1);
    }
    ShapeRecordingDC recorder;
    box->DrawRotateGhost(&recorder, 0, 0, 0.7);
    EXPECT_TRUE(recorder.strokes.empty());
  }
}

TEST_F(DrawObjects, LeaningTurnsRefitTheBoxToTheTurnedCorners) {
  struct CASE {
    double angle, lean;
    double turn, turnLean;
    std::int32_t cx, cy;
  } cases[] = {
      {0.0, 0.0, 0.3, 0.2, 0, 0},      {0.7, 0.0, -0.4, 0.35, 400, -100},
      {1.2, 0.3, 2.0, -0.25, 160, 80}, {5.5, -0.4, 0.1, 0.1, -300, 600},
      {0.0, 0.5, kPi, 0.2, 160, 80},
  };
  for (const CASE& c : cases) {
    ShapeRECT rect;
    SetBox(rect, 0, 0, 320, 160);
    rect.Angle = c.angle;
    rect.LeanAng = c.lean;
    POINT want[4];
    // The expected corners must be taken before Rotate changes the box. They are then turned as
    // plain points and compared with what the refitted box, angle and lean give. Refitting rounds
    // to whole units, hence the tolerance of 3 units, less than half a pixel.
    rect.TurnedCorners(want, nullptr);
    RotatePoints(c.cx, c.cy, c.turn, c.turnLean, want, 4);
    rect.Rotate(c.cx, c.cy, c.turn, c.turnLean, 0);
    POINT got[4];
    rect.TurnedCorners(got, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 3) << "corner " << i << " angle " << c.angle;
      EXPECT_NEAR(got[i].y, want[i].y, 3) << "corner " << i << " angle " << c.angle;
    }
    EXPECT_GE(rect.Angle, 0.0);
    EXPECT_LT(rect.Angle, 2 * kPi);
    EXPECT_GE(rect.LeanAng, 0.0);
    EXPECT_LT(rect.LeanAng, 2 * kPi);
  }
}

TEST_F(DrawObjects, DraggingHandlesMovesTheirEdges) {
  // Corner handles move two sides and middle handles one, so handle 5 ignores dx and handle 6
  // ignores dy. In the ninth case the right side lands on the left one at 0, and the width becomes
  // 8 units, one pixel, rather than zero.
  struct CASE {
    int handle;
    std::int32_t dx, dy;
    RECT box;
  } cases[] = {
      {1, 10, 20, {10, 20, 80, 40}}, {2, 10, 20, {0, 20, 90, 40}}, {3, 10, 20, {10, 0, 80, 60}},
      {4, 10, 20, {0, 0, 90, 60}},   {5, 10, 20, {0, 20, 80, 40}}, {6, 10, 20, {0, 0, 90, 40}},
      {7, 10, 20, {0, 0, 80, 60}},   {8, 10, 20, {10, 0, 80, 40}},
      {6, -80, 0, {0, 0, 8, 40}},    // collapsed width grows by a pixel
      {5, 0, 40, {0, 40, 80, 48}},   // collapsed height likewise
  };
  for (const CASE& c : cases) {
    ShapeRECT rect;
    SetBox(rect, 0, 0, 80, 40);
    rect.DragHandle(c.handle, c.dx, c.dy, 0);
    const RECT r = rect.GetRect();
    EXPECT_EQ(r.left, c.box.left) << c.handle;
    EXPECT_EQ(r.top, c.box.top) << c.handle;
    EXPECT_EQ(r.right, c.box.right) << c.handle;
    EXPECT_EQ(r.bottom, c.box.bottom) << c.handle;
  }

  // A turned box keeps its opposite corner where it was on screen.
  ShapeRECT turned;
  SetBox(turned, 0, 0, 800, 400);
  turned.Angle = kPi / 2;
  POINT before[4];
  turned.TurnedCorners(before, nullptr);
  // The box turns about its centre, and resizing moves that centre. The box therefore has to be
  // shifted as well, or the corner opposite handle 4 would slide away under the user's hand.
  turned.DragHandle(4, 160, 80, 0);
  POINT after[4];
  turned.TurnedCorners(after, nullptr);
  EXPECT_NEAR(after[0].x, before[0].x, 2);
  EXPECT_NEAR(after[0].y, before[0].y, 2);
}

TEST_F(DrawObjects, ScalingMapsTheBoxAboutTheOrigin) {
  // Each side maps as o + (v - o) * n / d. In the second case the left side gives 80 + (0 - 80) /
  // 2 = 40 and the top gives 40 + (0 - 40) / 2 = 20, while the sides on the origin stay put.
  struct CASE {
    std::int32_t ox, oy, nx, dx, ny, dy;
    RECT box;
  } cases[] = {
      {0, 0, 2, 1, 3, 1, {0, 0, 160, 120}},
      {80, 40, 1, 2, 1, 2, {40, 20, 80, 40}},
      {0, 0, 5, 0, 1, 2, {0, 0, 80, 20}},  // a zero denominator leaves the axis
  };
  for (const CASE& c : cases) {
    ShapeRECT rect;
    SetBox(rect, 0, 0, 80, 40);
    rect.ScaleAbout(c.ox, c.oy, c.nx, c.dx, c.ny, c.dy);
    const RECT r = rect.GetRect();
    EXPECT_EQ(r.left, c.box.left);
    EXPECT_EQ(r.top, c.box.top);
    EXPECT_EQ(r.right, c.box.right);
    EXPECT_EQ(r.bottom, c.box.bottom);
  }

  // Turned: the corners are mapped and the angle re-fitted into (-2pi, 0].
  ShapeRECT turned;
  SetBox(turned, 0, 0, 800, 400);
  turned.Angle = 0.5;
  POINT want[4];
  turned.TurnedCorners(want, nullptr);
  MapPoints(0, 0, 2, 1, 2, 1, want, 4);
  turned.ScaleAbout(0, 0, 2, 1, 2, 1);
  POINT got[4];
  turned.TurnedCorners(got, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 3);
    EXPECT_NEAR(got[i].y, want[i].y, 3);
  }
  // Equal scaling keeps the direction, but the refitted angle is stored one full turn lower, as
  // -5.783 for 0.5. Rotate stores its result in [0, 2pi), so angles from the two calls can be
  // compared just after reducing them to one range.
  EXPECT_NEAR(turned.Angle, 0.5 - 2 * kPi, 2e-3);
}

TEST_F(DrawObjects, TouchingAndInsideUseTheNormalisedBox) {
  ShapeRECT rect;
  SetBox(rect, 80, 40, 0, 0);  // stored reversed
  // Queries that share just a corner with the box do not touch it, while a query equal to the box
  // counts as holding it.
  struct CASE {
    RECT query;
    bool touches;
    bool inside;
  } cases[] = {
      {{10, 10, 18, 18}, true, false},  {{76, 36, 84, 44}, true, false},
      {{80, 40, 88, 48}, false, false}, {{-8, -8, 0, 0}, false, false},
      {{88, 48, -8, -8}, true, true},   {{0, 0, 80, 40}, true, true},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(rect.TouchesRect(c.query), c.touches) << c.query.left << "," << c.query.top;
    // TouchesRect accepts a reversed query, as the fifth case shows. InsideRect gets sorted sides
    // here.
    const RECT n{std::min(c.query.left, c.query.right), std::min(c.query.top, c.query.bottom),
                 std::max(c.query.left, c.query.right), std::max(c.query.top, c.query.bottom)};
    EXPECT_EQ(rect.InsideRect(n), c.inside) << c.query.left << "," << c.query.top;
  }
  // Turned, the bounding box of the corners must fit.
  rect.Angle = kPi / 4;
  // Turned by an eighth about (40, 20), the corners reach (40 + 20) * 0.707 = 42.4 units each way.
  // They span -2.4 to 82.4 across, so the upright box no longer holds them.
  EXPECT_FALSE(rect.InsideRect(RECT{0, 0, 80, 40}));
  EXPECT_TRUE(rect.InsideRect(RECT{-100, -100, 200, 200}));

  // Far from the origin (beyond 4000 pixels) the turned corners still count.
  ShapeRECT far;
  SetBox(far, 40000, 40000, 40800, 40400);
  far.Angle = 0.3;
  EXPECT_TRUE(far.InsideRect(RECT{39000, 39000, 42000, 42000}));
  // The turned corners start near x = 39959, left of the query's 40200, although the box centre at
  // 40400 is well inside.
  EXPECT_FALSE(far.InsideRect(RECT{40200, 39000, 42000, 42000}));
}

TEST_F(DrawObjects, StyleSettersDropTheCachedBitmaps) {
  // The named style setters free both bitmaps. Setting the pattern, or a colour through its
  // property name, leaves them, so a caller on those routes cannot count on a fresh image.
  struct CASE {
    const char* what;
    void (*change)(ShapeRECT&);
    bool drops;
  } cases[] = {
      {"pen colour", [](ShapeRECT& r) { r.SetPenColor(1); }, true},
      {"line type", [](ShapeRECT& r) { r.SetPenLineType(2); }, true},
      {"brush 1", [](ShapeRECT& r) { r.SetBrushColor1(3); }, true},
      {"brush 2", [](ShapeRECT& r) { r.SetBrushColor2(4); }, true},
      {"fill", [](ShapeRECT& r) { r.SetFill(new FillSTRUCT); }, true},
      {"pattern", [](ShapeRECT& r) { r.SetBrushPattern(5); }, false},
      {"property", [](ShapeRECT& r) { r.SetInt("PenColor", 6); }, false},
  };
  for (const CASE& c : cases) {
    ShapeRECT rect;
    rect.MaskBitmap = CreateBitmap(4, 4, 1, 1, nullptr);
    rect.ImageBitmap = CreateBitmap(4, 4, 1, 1, nullptr);
    c.change(rect);
    EXPECT_EQ(rect.MaskBitmap == nullptr, c.drops) << c.what;
    EXPECT_EQ(rect.ImageBitmap == nullptr, c.drops) << c.what;
  }
}

TEST_F(DrawObjects, GeometryRecordPlacesTheTurnedCorner) {
  ShapeRECT rect;
  GeometryRECORD in;
  in.X = 30;
  in.Y = 40;
  in.Width = 100;
  in.Height = 50;
  in.Angle = 0.4;
  // The record goes in and comes back out, so the two conversions must undo each other. Size and
  // angle must match exactly, while the position may be off by one from rounding at the turned
  // corner.
  rect.SetGeometry(in);
  GeometryRECORD out;
  rect.GetGeometry(out);
  EXPECT_NEAR(out.X, 30, 1);
  EXPECT_NEAR(out.Y, 40, 1);
  EXPECT_EQ(out.Width, 100);
  EXPECT_EQ(out.Height, 50);
  EXPECT_EQ(out.Angle, 0.4);
  EXPECT_EQ(out.LeanAng, 0.0);
}

TEST_F(DrawObjects, GhostsStrokeWithTheMinimumPenInFixedColours) {
  ShapeRECT rect;
  SetBox(rect, 0, 0, 80, 40);
  // The line type is 1, so the minimum of 2 decides the width: two pixels, or 16 units.
  SetMinPenWidth(2);
  ShapeRecordingDC dc;
  rect.DrawMoveGhost(&dc, 8, 16, 1, kRopXor);
  rect.DrawResizeGhost(&dc, 4, 8, 8, 0);
  rect.DrawRotateGhost(&dc, 0, 0, 0.0);
  ASSERT_EQ(dc.strokes.size(), 3u);
  EXPECT_EQ(dc.strokes[0].colour, 0x808080u);
  EXPECT_EQ(dc.strokes[0].op, kRopXor);
  EXPECT_EQ(dc.strokes[0].width, 16);
  EXPECT_EQ(dc.strokes[0].points[0].x, 8);
  EXPECT_EQ(dc.strokes[0].points[0].y, 16);
  EXPECT_EQ(dc.strokes[1].points[2].x, 88);
  EXPECT_EQ(dc.strokes[1].points[2].y, 48);
  // The move ghost used the raster operation it was given, while the resize ghost uses kRopXnor.
  // Ghosts work on copies of the outline, so the box itself must come out unchanged at the end.
  EXPECT_EQ(dc.strokes[1].op, kRopXnor);
  EXPECT_EQ(dc.strokes[2].colour, 0x808080u);
  ExpectRect(rect.GetRect(), 0, 0, 80, 40);
}

TEST_F(DrawObjects, HandlesAreDrawnAsInvertedSquares) {
  // The reach of a square is twice the minimum pen width: with 1 it covers 8 to 12 around the
  // handle at 10, and with 2 it starts at 6. (30, 10) is the middle of the top side, and (30, 20)
  // is the centre, which has no handle.
  struct CASE {
    int mode;
    int minimum;
    int x, y;
    bool black;
  } cases[] = {
      {0, 1, 10, 10, true}, {0, 1, 8, 8, true},   {0, 1, 12, 12, true}, {0, 1, 7, 10, false},
      {0, 1, 30, 10, true}, {0, 1, 30, 20, false}, {0, 2, 6, 6, true},  {0, 2, 5, 5, false},
  };
  for (const CASE& c : cases) {
    ShapeSurfaceDC s(80, 60);
    ShapeRECT rect(10, 10, 50, 30);
    SetMinPenWidth(c.minimum);
    rect.DrawHandles(s.dc.get(), 0, c.mode);
    EXPECT_EQ(s.Px(c.x, c.y) == 0u, c.black) << c.x << "," << c.y << " minimum " << c.minimum;
  }
}

TEST_F(DrawObjects, OutOfRangeLineTypesDrawLikeTheNearestKind) {
  struct CASE {
    // Types above 5 draw with the width of type 5, six pixels or 48 units, and negative ones with
    // width 0. Clamping is done while drawing, so the stored type must remain as it was set.
    int type;
    int width;
  } cases[] = {{-3, 0}, {6, 48}, {1000, 48}};
  for (const CASE& c : cases) {
    ShapeRECT rect(0, 0, 10, 10);
    rect.PenLineType = c.type;
    ShapeRecordingDC dc;
    rect.Draw(&dc, 0, 0);
    ASSERT_EQ(dc.strokes.size(), 1u);
    EXPECT_EQ(dc.strokes[0].width, c.width) << c.type;
    EXPECT_EQ(rect.PenLineType, c.type);
  }
}

}  // namespace
