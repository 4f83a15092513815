/*
 * Tests that a ShapeGROUP acts as one drawing object over the members in its Children list, nested
 * groups included. AddRect and AddGroup build the list by hand; the tests change the group, then
 * read the result from the members, from drawn pixels or from a reloaded copy. Two ways of turning
 * are kept apart: Rotate reaches the members, while RotateAboutCenter sets the Transform fields,
 * which take effect when the group is drawn, measured or hit. Shapes are built in pixels, but
 * GetRect and TouchesRect work in eighths of a pixel, so pixel 10 reads back as 80; GetBoundRect
 * answers in pixels.
 */
#include "shapes/FillRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeClasses.h"
#include "shapes/ShapeGroup.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "title/PageTree.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Adds nothing to the base fixture; the derived name gives these tests a suite of their own.
class ShapeGroups : public ShapeClassesTest {};

// Appends a node holding a rectangle of the pixel box; answers the node.
ObjectNODE* AddRect(ShapeGROUP& group, std::int32_t l, std::int32_t t, std::int32_t r,
                    std::int32_t b, int pen = 0) {
  // The list is made on the first add, so a group that gets no member keeps a null Children, which
  // GetRect answers differently from an empty list.
  if (!group.Children) group.Children = new ObjectLIST;
  auto* node = static_cast<ObjectNODE*>(group.Children->AddNew());
  node->m_nClassCode = CLS_SHAPERECT;
  auto* rect = new ShapeRECT(l, t, r, b);
  rect->PenColor = pen;
  node->m_pObject = rect;
  node->m_pObjectScript = new ObjectSCRIPT;
  return node;
}

// The node keeps the pointer itself, not a copy, so inner may be filled before or after the call.
// The nesting test links each new group first and adds the rectangle to the last one at the end.
ObjectNODE* AddGroup(ShapeGROUP& group, ShapeGROUP* inner) {
  if (!group.Children) group.Children = new ObjectLIST;
  auto* node = static_cast<ObjectNODE*>(group.Children->AddNew());
  node->m_nClassCode = CLS_SHAPEGROUP;
  node->m_pObject = inner;
  node->m_pObjectScript = new ObjectSCRIPT;
  return node;
}

// The cast is not checked at run time, so pass only a node known to hold a ShapeRECT. Where a
// loaded member should be a group, the archive test uses dynamic_cast instead.
ShapeRECT* RectOf(ObjectNODE* node) { return static_cast<ShapeRECT*>(node->m_pObject); }

TEST_F(ShapeGroups, EmptyGroupsAnswerTheDefaultStyle) {
  std::unique_ptr<ScriptBASE> made(CreateTitleObject(CLS_SHAPEGROUP));
  ASSERT_TRUE(made);
  auto* group = dynamic_cast<ShapeGROUP*>(made.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Children, nullptr);
  EXPECT_EQ(group->GetPenColor(), 0);
  EXPECT_EQ(group->GetPenLineType(), 1);
  EXPECT_EQ(group->GetPenWidth(), 1);
  EXPECT_EQ(group->GetEnd(), 0);
  EXPECT_EQ(group->GetBrushColor1(), 0x00FFFF00);
  EXPECT_EQ(group->GetBrushColor2(), 0);
  EXPECT_EQ(group->GetBrushPattern(), 0);
  // Compares pointers: with no member to ask, the group hands out the very object that
  // DefaultFILL() answers.
  EXPECT_EQ(group->GetFill(), DefaultFILL());
  EXPECT_EQ(group->GetWidestLineType(), 0);
  EXPECT_EQ(group->GetHandleCount(0), 0);
  EXPECT_EQ(group->HitTest(0, 0, 0), 0);
  const RECT r = group->GetRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  const RECT b = group->GetBoundRect();
  EXPECT_TRUE(b.left >= b.right || b.top >= b.bottom);
  EXPECT_FALSE(group->TouchesRect(RECT{-4, -4, 4, 4}));
  // A group without members is not inside, although its rectangle of zeros would lie within this
  // one.
  EXPECT_FALSE(group->InsideRect(RECT{-100, -100, 100, 100}));
  ShapeSurfaceDC s(20, 20);
  group->Draw(s.dc.get(), 0, 0);
  EXPECT_EQ(s.Px(0, 0), 0xFFFFFFu);

  // A list without members: the start value of the bounding walk.
  group->Children = new ObjectLIST;
  // The result is inside out, with left 32000 and right -32000, so it must not be read as a
  // position or a size. The null list above gives zeros instead.
  const RECT e = group->GetRect();
  EXPECT_EQ(e.left, 32000);
  EXPECT_EQ(e.top, 32000);
  EXPECT_EQ(e.right, -32000);
  EXPECT_EQ(e.bottom, -32000);
  // Comparing edges alone would say yes here, since 32000 is not below -100 and -32000 is not
  // above 100. The empty list therefore needs an answer of its own.
  EXPECT_FALSE(group->InsideRect(RECT{-100, -100, 100, 100}));
}

TEST_F(ShapeGroups, StyleComesFromTheTopmostMemberAndGoesToAll) {
  ShapeGROUP group;
  ObjectNODE* first = AddRect(group, 0, 0, 10, 10, 1);
  ObjectNODE* second = AddRect(group, 20, 0, 30, 10, 2);
  RectOf(first)->PenLineType = 4;
  RectOf(second)->PenLineType = 2;
  first->m_nFlags = second->m_nFlags = 0;
  // The second rectangle was added last and lies on top, so colour 2 and line type 2 come from it.
  // GetWidestLineType looks at both members and finds the 4 of the lower one.
  EXPECT_EQ(group.GetPenColor(), 2);
  EXPECT_EQ(group.GetPenLineType(), 2);
  EXPECT_EQ(group.GetWidestLineType(), 4);
  EXPECT_EQ(group.GetFill(), RectOf(second)->Fill.get());

  // Each row pairs a group setter with the field it must write in both rectangles.
  struct CASE {
    const char* what;
    std::function<void(ShapeGROUP&)> set;
    std::function<int(ShapeRECT*)> get;
    int value;
  } cases[] = {
      {"pen colour", [](ShapeGROUP& g) { g.SetPenColor(5); }, [](ShapeRECT* r) { return r->PenColor; }, 5},
      {"line type", [](ShapeGROUP& g) { g.SetPenLineType(3); }, [](ShapeRECT* r) { return r->PenLineType; }, 3},
      {"brush 1", [](ShapeGROUP& g) { g.SetBrushColor1(7); }, [](ShapeRECT* r) { return r->BrushColor1; }, 7},
      {"brush 2", [](ShapeGROUP& g) { g.SetBrushColor2(8); }, [](ShapeRECT* r) { return r->BrushColor2; }, 8},
  };
  for (const CASE& c : cases) {
    // Cleared before each setter, so that a mark left by the previous row cannot pass for one made
    // by this row.
    first->m_nFlags = second->m_nFlags = 0;
    c.set(group);
    EXPECT_EQ(c.get(RectOf(first)), c.value) << c.what;
    EXPECT_EQ(c.get(RectOf(second)), c.value) << c.what;
    EXPECT_TRUE(first->m_nFlags & LF_CHANGED) << c.what;
    EXPECT_TRUE(second->m_nFlags & LF_CHANGED) << c.what;
  }

  // Members without a drawing object are skipped.
  auto* plain = static_cast<ObjectNODE*>(group.Children->AddNew());
  plain->m_nClassCode = 100;
  plain->m_pObject = new ScriptBASE;
  plain->m_nFlags = 0;
  // The plain node was appended last and is now topmost, yet the answer is the 5 set by the first
  // row, read from the rectangle below it.
  EXPECT_EQ(group.GetPenColor(), 5);
  group.SetPenColor(9);
  EXPECT_EQ(plain->m_nFlags & LF_CHANGED, 0u);
}

TEST_F(ShapeGroups, RectangleBoundsAndHitsCoverTheMembers) {
  ShapeGROUP group;
  AddRect(group, 0, 0, 10, 10);
  AddRect(group, 40, 20, 50, 30);
  // The union spans 50 by 30 pixels, which is 400 by 240 in eighths.
  const RECT r = group.GetRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_EQ(group.GetCenter().x, 200);
  EXPECT_EQ(group.GetHandleCount(0), 8);
  // (400, 240) is the bottom-right corner of the union and answers handle 4, the same number the
  // geometry test drags.
  EXPECT_EQ(group.HitTest(400, 240, 0), 4);

  // In pixels, with one pixel added on each side of the box from (0, 0) to (50, 30) to leave room
  // for the outline.
  const RECT b = group.GetBoundRect();
  EXPECT_EQ(b.left, -1);
  EXPECT_EQ(b.top, -1);
  EXPECT_EQ(b.right, 51);
  EXPECT_EQ(b.bottom, 31);

  // Each point is widened to a box of 8 by 8 units, one pixel in size. (40, 40) lies in the first
  // member and (360, 200) in the second. (200, 120) is the centre of the union but lies in
  // neither, so being within the group's rectangle is not enough for a hit.
  struct CASE {
    std::int32_t x, y;
    bool hit;
  } cases[] = {{40, 40, true}, {360, 200, true}, {200, 120, false}, {500, 40, false}};
  for (const CASE& c : cases)
    EXPECT_EQ(group.TouchesRect(RECT{c.x - 4, c.y - 4, c.x + 4, c.y + 4}), c.hit)
        << c.x << "," << c.y;

  EXPECT_TRUE(group.InsideRect(RECT{-8, -8, 408, 248}));
  // The right edge at 200 takes in the first member but not the second, which starts at 320.
  EXPECT_FALSE(group.InsideRect(RECT{-8, -8, 200, 248}));

  // The group transform turns the union of the member bounds.
  group.RotateAboutCenter(kPi / 2, 0.0);
  const RECT t = group.GetBoundRect();
  // The bounds were 52 wide and 32 high, and a quarter turn swaps the two. One pixel of tolerance
  // allows for rounding.
  EXPECT_NEAR(t.right - t.left, 32, 1);
  EXPECT_NEAR(t.bottom - t.top, 52, 1);
}

TEST_F(ShapeGroups, TheGroupTransformTurnsTheDrawingNotTheMembers) {
  ShapeGROUP group;
  ObjectNODE* node = AddRect(group, 20, 45, 80, 55);  // a flat bar about (50, 50)
  RectOf(node)->BrushColor1 = 0x00FF00;
  RectOf(node)->PenColor = 0x00FF00;

  // The bar covers x 20 to 80 and y 45 to 55, so (25, 50) is painted and (50, 25) is not. After
  // the quarter turn below, the two pixels change places.
  ShapeSurfaceDC flat(100, 100);
  group.Draw(flat.dc.get(), 0, 0);
  EXPECT_EQ(flat.Px(25, 50), 0x00FF00u);
  EXPECT_EQ(flat.Px(50, 25), 0xFFFFFFu);

  // Repeated turns add up, 0.3 and 0.3 to 0.6. The field is then set outright, so the drawing is
  // checked at a quarter turn.
  group.RotateAboutCenter(0.3, 0.0);
  group.RotateAboutCenter(0.3, 0.0);
  EXPECT_DOUBLE_EQ(group.TransformAngle, 0.6);
  group.TransformAngle = kPi / 2;
  // The member still reports pixels 20 to 80 as 160 to 640: the group transform is not written
  // into it.
  const RECT box = RectOf(node)->GetRect();
  EXPECT_EQ(box.left, 160);
  EXPECT_EQ(box.right, 640);

  ShapeSurfaceDC turned(100, 100);
  group.Draw(turned.dc.get(), 0, 0);
  EXPECT_EQ(turned.Px(50, 25), 0x00FF00u);
  EXPECT_EQ(turned.Px(25, 50), 0xFFFFFFu);
  WorldXFORM after;
  // Draw has to leave the device with its identity transform, or whatever is drawn next on it
  // would be turned too.
  turned.dc->GetWorldTransform(&after);
  EXPECT_EQ(after.m11, 1.0f);
  EXPECT_EQ(after.m21, 0.0f);
}

// Under a quarter turn of the group transform the right-hand member shows
// above the centre: the pointer finds each member where its pixels are.
TEST_F(ShapeGroups, TransformedGroupsAreHitWhereTheyAreDrawn) {
  ShapeGROUP group;
  AddRect(group, 10, 45, 20, 55, 0x0000FF);
  AddRect(group, 60, 45, 90, 55, 0x0000FF);
  // The centre comes from the union, x 10 to 90, so it is pixel 50 or 400 units. The cases below
  // are worked out about this point and mean nothing if it differs.
  ASSERT_EQ(group.GetCenter().x, 400);
  ASSERT_EQ(group.GetCenter().y, 400);
  group.RotateAboutCenter(kPi / 2, 0.0);

  ShapeSurfaceDC s(100, 100);
  group.Draw(s.dc.get(), 0, 0);
  // A pixel at x = 50 + d shows at y = 50 - d after the turn. The right member moves to y 10 to 40
  // and the left one to y 80 to 90. (50, 65) falls in the gap between them, and (75, 50) is where
  // the right member lay before.
  struct CASE {
    int x, y;
    bool drawn;
  } cases[] = {{50, 25, true}, {50, 15, true}, {50, 85, true},
               {50, 65, false}, {25, 50, false}, {75, 50, false}};
  for (const CASE& c : cases) {
    EXPECT_EQ(s.Px(c.x, c.y) != 0xFFFFFFu, c.drawn) << c.x << "," << c.y;
    // The box covers the same pixel whose colour was just read: (50, 25) becomes 400 to 408 by 200
    // to 208.
    EXPECT_EQ(group.TouchesRect(RECT{c.x * 8, c.y * 8, c.x * 8 + 8, c.y * 8 + 8}), c.drawn)
        << c.x << "," << c.y;
  }
}

// Whatever the members' pens and the transform, the drawn pixels lie inside
// the group's bound rectangle (its mask and image never cut the drawing).
TEST_F(ShapeGroups, TransformedDrawingStaysInsideTheBoundRectangle) {
  // The angles fall in all four quarters of the circle, with a quarter turn among them, and the
  // leans take both signs.
  const double angles[] = {0.3, kPi / 2, 2.0, 3.9, 5.8};
  const double leans[] = {0.0, 0.35, -0.5};
  for (double angle : angles) {
    for (double lean : leans) {
      ShapeGROUP group;
      ObjectNODE* thin = AddRect(group, 50, 60, 70, 80, 0x0000FF);
      ObjectNODE* wide = AddRect(group, 90, 70, 110, 75, 0x0000FF);
      // The members get different line types, so a bound taken from one member's pen alone could
      // fall short of the other's outline.
      RectOf(thin)->PenLineType = 0;
      RectOf(wide)->PenLineType = 5;
      RectOf(wide)->_Right += 5;
      group.RotateAboutCenter(angle, lean);
      ShapeSurfaceDC s(200, 200);
      group.Draw(s.dc.get(), 0, 0);
      const RECT b = group.GetBoundRect();
      // Without this flag a blank surface would pass, since no pixel would ever reach the bounds
      // check.
      bool drawn = false;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
          if (s.Px(x, y) == 0xFFFFFFu) continue;
          drawn = true;
          ASSERT_TRUE(x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)
              << x << "," << y << " angle " << angle << " lean " << lean;
        }
      }
      EXPECT_TRUE(drawn) << angle << " " << lean;
    }
  }
}

// The player turns its query back about the group's centre by the group's
// angles before it asks; the group and each member turn it on from there.
TEST_F(ShapeGroups, TurnedGroupsAreHitWhereTheyAreDrawn) {
  ShapeGROUP group;
  AddRect(group, 20, 45, 80, 55);  // a flat bar about (50, 50)
  // Unlike RotateAboutCenter, Rotate stores the turn in the Angle of the group and of its member
  // and leaves the Transform fields alone.
  group.Rotate(400, 400, kPi / 2, 0.0, 0);
  struct CASE {
    std::int32_t x, y;
    bool hit;
  } cases[] = {{400, 200, true}, {400, 600, true}, {200, 400, false}, {600, 400, false}};
  const POINT centre = group.GetCenter();
  for (const CASE& c : cases) {
    POINT q{c.x, c.y};
    // The cases are places on the screen. (400, 200) lies 200 units above the centre and comes
    // back 200 units to one side of it, level with the bar as it was before the turn.
    UnrotatePoints(centre.x, centre.y, group.Angle, group.LeanAng, &q, 1);
    EXPECT_EQ(group.TouchesRect(RECT{q.x - 4, q.y - 4, q.x + 4, q.y + 4}), c.hit)
        << c.x << "," << c.y;
  }
}

TEST_F(ShapeGroups, MasksOfMembersWithPictureFillsKeepTheirCells) {
  ShapeGROUP group;
  ShapeRECT* tiled = RectOf(AddRect(group, 0, 0, 30, 20));
  tiled->Fill->Type = FILL_PICTURE;
  tiled->Fill->Cell->W = 5;
  tiled->Fill->Cell->H = 7;
  ShapeRECT* shaded = RectOf(AddRect(group, 40, 0, 70, 20));
  shaded->Fill->Type = FILL_RADIAL;
  // Rendering repeats because a fill or cell that was changed for the mask and not put back would
  // show in a later round or in the checks after the loop.
  for (int i = 0; i < 3; ++i) {
    HBITMAP mask = nullptr, image = nullptr;
    ASSERT_EQ(group.RenderMaskBitmaps(&mask, &image, 0), 1);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, mask);
    // The mask begins one pixel left of and above the members, like the bound rectangle. Pixel
    // (55, 10), the middle of the second member, is therefore (56, 11) here, and (35, 10) in the
    // gap is (36, 11). Black means covered.
    EXPECT_EQ(GetPixel(memory, 56, 11) & 0xFFFFFF, 0u);         // gradient member, solid
    EXPECT_EQ(GetPixel(memory, 36, 11) & 0xFFFFFF, 0xFFFFFFu);  // between the members
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first. Both bitmaps belong to the caller and are freed in each round.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(mask);
    DeleteObject(image);
  }
  EXPECT_EQ(tiled->Fill->Type, FILL_PICTURE);
  EXPECT_EQ(tiled->Fill->Cell->W, 5);
  EXPECT_EQ(tiled->Fill->Cell->H, 7);
  EXPECT_EQ(shaded->Fill->Type, FILL_RADIAL);
  EXPECT_EQ(RectOf(static_cast<ObjectNODE*>(group.Children->GetHead()))->GetRect().left, 0);
}

TEST_F(ShapeGroups, MovesTurnsAndScalesReachEveryMember) {
  ShapeGROUP group;
  ObjectNODE* a = AddRect(group, 0, 0, 10, 10);
  ShapeGROUP* inner = new ShapeGROUP;
  ObjectNODE* b = AddRect(*inner, 20, 0, 30, 10);
  AddGroup(group, inner);

  group.Offset(80, 16);
  EXPECT_EQ(RectOf(a)->GetRect().left, 80);
  // This rectangle sits in the inner group, so 160 + 80 = 240 shows that the move passes down
  // through nested groups.
  EXPECT_EQ(RectOf(b)->GetRect().left, 240);
  EXPECT_EQ(RectOf(b)->GetRect().top, 16);
  EXPECT_TRUE(b->m_nFlags & LF_CHANGED);

  // The factors are fractions, 2/1 across and 1/1 down, about (80, 16). The right edge of a lies
  // 80 from that point and goes to 160 from it; the left edge of b goes from 160 to 320.
  group.ScaleAbout(80, 16, 2, 1, 1, 1);
  EXPECT_EQ(RectOf(a)->GetRect().right, 80 + 160);
  EXPECT_EQ(RectOf(b)->GetRect().left, 80 + 320);

  group.Rotate(0, 0, 0.5, 0.0, 0);
  EXPECT_NEAR(RectOf(a)->Angle, 0.5, 1e-12);
  EXPECT_NEAR(RectOf(b)->Angle, 0.5, 1e-12);
  EXPECT_NEAR(group.Angle, 0.5, 1e-12);
  EXPECT_NEAR(inner->Angle, 0.5, 1e-12);
  // A last argument of 1 takes the same turn back. The position is compared within one unit
  // because turning rounds coordinates.
  group.Rotate(0, 0, 0.5, 0.0, 1);
  EXPECT_NEAR(group.Angle, 0.0, 1e-12);
  EXPECT_NEAR(RectOf(a)->GetRect().left, 80, 1);
  EXPECT_EQ(group.TransformAngle, 0.0);
}

TEST_F(ShapeGroups, GeometryRecordScalesAndPlacesTheMembers) {
  ShapeGROUP group;
  ObjectNODE* a = AddRect(group, 0, 0, 10, 10);
  ObjectNODE* b = AddRect(group, 30, 10, 40, 20);
  // The record is in pixels. The members span 40 by 20, so a target of 80 by 40 doubles both
  // directions, and the corner lands at (800, 400) units. The second member began 240 units from
  // the left edge and ends 480 from it.
  GeometryRECORD in;
  in.X = 100;
  in.Y = 50;
  in.Width = 80;
  in.Height = 40;
  group.SetGeometry(in);
  const RECT r = group.GetRect();
  EXPECT_EQ(r.left, 800);
  EXPECT_EQ(r.top, 400);
  EXPECT_EQ(r.right, 800 + 640);
  EXPECT_EQ(r.bottom, 400 + 320);
  EXPECT_EQ(RectOf(a)->GetRect().right, 800 + 160);
  EXPECT_EQ(RectOf(b)->GetRect().left, 800 + 480);
  GeometryRECORD out;
  group.GetGeometry(out);
  EXPECT_EQ(out.X, 100);
  EXPECT_EQ(out.Y, 50);
  EXPECT_EQ(out.Width, 80);
  EXPECT_EQ(out.Height, 40);

  // Dragging the bottom-right handle scales about the top-left corner.
  group.DragHandle(4, 640, 0, 0);
  // The pull of 640 to the right doubles the width from 640 to 1280; the vertical pull of 0 keeps
  // the bottom where it was.
  const RECT d = group.GetRect();
  EXPECT_EQ(d.left, 800);
  EXPECT_EQ(d.right, 800 + 1280);
  EXPECT_EQ(d.bottom, 400 + 320);
}

TEST_F(ShapeGroups, CopiesCloneTheMembers) {
  ShapeGROUP group;
  AddRect(group, 0, 0, 10, 10, 3);
  AddRect(group, 20, 0, 30, 10, 4);
  group.RotateAboutCenter(1.0, 0.5);
  ShapeGROUP copy;
  copy.Assign(&group);
  ASSERT_NE(copy.Children, nullptr);
  ASSERT_EQ(copy.Children->GetCount(), 2);
  auto* n = static_cast<ObjectNODE*>(copy.Children->GetTail());
  // A different pointer means the member was cloned, so changing it in one group does not reach
  // the other.
  EXPECT_NE(n->m_pObject, static_cast<ObjectNODE*>(group.Children->GetTail())->m_pObject);
  EXPECT_EQ(RectOf(n)->PenColor, 4);
  EXPECT_EQ(RectOf(n)->GetRect().left, 160);
  // The source was turned by 1.0 and leaned by 0.5, but the copy starts with a neutral transform.
  EXPECT_EQ(copy.TransformAngle, 0.0);
  EXPECT_EQ(copy.TransformLean, 0.0);
  EXPECT_EQ(copy.TransformScaleX, 1.0);
  EXPECT_EQ(copy.TransformScaleY, 1.0);
}

TEST_F(ShapeGroups, ArchiveHoldsTheMemberListFromItsVersion) {
  ShapeGROUP group;
  AddRect(group, 1, 2, 3, 4, 0x11);
  ShapeGROUP* inner = new ShapeGROUP;
  AddRect(*inner, 5, 6, 7, 8, 0x22);
  AddGroup(group, inner);

  ShapeGROUP back;
  LoadInto(back, Store(group, kTitleVersion), kTitleVersion);
  ASSERT_NE(back.Children, nullptr);
  ASSERT_EQ(back.Children->GetCount(), 2);
  auto* first = static_cast<ObjectNODE*>(back.Children->GetHead());
  EXPECT_EQ(first->m_nClassCode, CLS_SHAPERECT);
  EXPECT_EQ(RectOf(first)->GetRect().right, 24);
  EXPECT_EQ(RectOf(first)->PenColor, 0x11);
  auto* second = static_cast<ObjectNODE*>(back.Children->GetTail());
  auto* loadedInner = dynamic_cast<ShapeGROUP*>(second->m_pObject);
  ASSERT_NE(loadedInner, nullptr);
  ASSERT_NE(loadedInner->Children, nullptr);
  EXPECT_EQ(RectOf(static_cast<ObjectNODE*>(loadedInner->Children->GetHead()))->PenColor, 0x22);
  // The node answers the nested group's own list, the same pointer and not a copy.
  EXPECT_EQ(second->ChildList(), loadedInner->Children);

  // A presence word of 0: no member list.
  ShapeGROUP none;
  ShapeGROUP emptied;
  // A member is added first, so the null Children afterwards shows that loading drops an existing
  // list instead of leaving it in place.
  AddRect(emptied, 0, 0, 1, 1);
  LoadInto(emptied, Store(none, 0x10030), 0x10030);
  EXPECT_EQ(emptied.Children, nullptr);

  // Before 0x10030 a group body is its properties.
  ShapeGROUP old;
  old.PenColor = 0x77;
  MemoryTitleSTREAM propsStream;
  TitleARCHIVE propsAr(&propsStream, 1, 0x1002F);
  // The qualified call writes only the base class part, without the presence word and list that a
  // group adds from 0x10030 on.
  old.DrawOBJ::Serialize(propsAr);
  std::vector<BYTE> props = propsStream.Data();
  ShapeGROUP oldBack;
  LoadInto(oldBack, props, 0x1002F);
  EXPECT_EQ(oldBack.Children, nullptr);
  EXPECT_EQ(oldBack.PenColor, 0x77);

  // A count larger than the file can hold is refused.
  std::vector<BYTE> bad = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
  // The bytes are the presence word 1 and the count 0x0FFFFFFF, low byte first: over 268 million
  // members announced by a stream that ends right there.
  ShapeGROUP refused;
  EXPECT_THROW(LoadInto(refused, bad, kTitleVersion), TitleLoadERROR);
}

// Group bodies nested without end in a file end in a load error, not a
// stack overflow.
TEST_F(ShapeGroups, DeepNestingIsRefused) {
  MemoryTitleSTREAM stream;
  TitleARCHIVE ar(&stream, 1, kTitleVersion);
  const int levels = 200;
  // Each round opens one level: presence word, a count of one, the class code, an empty string and
  // four zero dwords. The body of that member follows at once, so the next round's presence word
  // is already part of it.
  for (int i = 0; i < levels; ++i) {
    ar.WriteDword(1);
    ar.WriteDword(1);
    ar.WriteWord(CLS_SHAPEGROUP);
    ar.WriteString(CString());
    for (int k = 0; k < 4; ++k) ar.WriteDword(0);
  }
  ar.WriteDword(0);
  // A member's settings come after its body, so they can only be written once the innermost group
  // has ended with its presence word of 0, one record per level.
  for (int i = 0; i < levels; ++i) {
    ObjectSCRIPT settings;
    settings.Serialize(ar);
  }
  ShapeGROUP group;
  EXPECT_THROW(LoadInto(group, stream.Data(), kTitleVersion), TitleLoadERROR);

  // Within the limit the same layout loads.
  MemoryTitleSTREAM small;
  TitleARCHIVE sar(&small, 1, kTitleVersion);
  for (int i = 0; i < 3; ++i) {
    sar.WriteDword(1);
    sar.WriteDword(1);
    sar.WriteWord(CLS_SHAPEGROUP);
    sar.WriteString(CString());
    for (int k = 0; k < 4; ++k) sar.WriteDword(0);
  }
  sar.WriteDword(0);
  for (int i = 0; i < 3; ++i) {
    ObjectSCRIPT settings;
    settings.Serialize(sar);
  }
  ShapeGROUP shallow;
  LoadInto(shallow, small.Data(), kTitleVersion);
  ASSERT_NE(shallow.Children, nullptr);

  // Groups nested in memory beyond the limit are drawn and measured only to
  // the limit.
  ShapeGROUP top;
  ShapeGROUP* level = &top;
  // Builds ten levels more than the limit and puts the only rectangle into the deepest group.
  for (int i = 0; i < kMaxGroupNesting + 10; ++i) {
    auto* next = new ShapeGROUP;
    AddGroup(*level, next);
    level = next;
  }
  AddRect(*level, 0, 0, 10, 10);
  ShapeSurfaceDC s(20, 20);
  top.Draw(s.dc.get(), 0, 0);
  (void)top.GetBoundRect();
  (void)top.GetRect();
  // The rectangle covers 0 to 80 units and would contain this box, but it lies below the limit and
  // is not found. The calls before it have no result to check; they only have to return.
  EXPECT_FALSE(top.TouchesRect(RECT{36, 36, 44, 44}));
}

}  // namespace
