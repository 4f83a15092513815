/*
 * Treats a list of drawing objects as one object: drawing, moving, turning, scaling and styling
 * are passed on to the members, while style queries are answered by the topmost one. The group
 * stores no box; GetRect works it out from the members' handles whenever it is needed. Two kinds
 * of turn exist side by side: Angle and LeanAng record a turn already made in the members' own
 * coordinates, whereas the Transform fields leave the members alone and act through a matrix while
 * drawing and hit testing. Members may be groups themselves, so the recursive operations count
 * their depth.
 */
#include "shapes/ShapeGroup.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/afx/Exception.h"
#include "platform/lexica/Resources.h"
#include "shapes/OutlinePaint.h"
#include "title/PageTree.h"
#include "title/ActionScripts.h"

namespace {

using i64 = std::int64_t;

// Keeps the low 32 bits by way of unsigned, so a sum too large for a coordinate wraps instead of
// overflowing a signed type: 2147483648 becomes -2147483648.
std::int32_t Wrap(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

constexpr int kHandleCursorId = 107;

// Smallest stored member record: class code, empty name, three offsets and
// flags words, and the two object bodies' user-property words.
constexpr DWORD kMinMemberRecord = 2 + 4 + 16 + 8;

// Depth of group operations under way, so that groups built in memory
// (copies, editing) cannot recurse without end either.
int g_groupDepth = 0;

// Held on the stack for the length of one group operation. The counter is a plain int shared by
// all groups, so group work has to stay on one thread.
class GROUP_DEPTH {
 public:
  // The test reads the depth before this level is added. The count goes up even when the test
  // fails, because the destructor lowers it in either case; callers must check ok() and stop.
  GROUP_DEPTH() : ok_(g_groupDepth < kMaxGroupNesting) { ++g_groupDepth; }
  ~GROUP_DEPTH() { --g_groupDepth; }
  GROUP_DEPTH(const GROUP_DEPTH&) = delete;
  GROUP_DEPTH& operator=(const GROUP_DEPTH&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Nesting of group bodies in one archive.
class ARCHIVE_DEPTH {
 public:
  explicit ARCHIVE_DEPTH(TitleARCHIVE& ar) : ar_(ar) {
    if (++ar_.m_nDepth > kMaxObjectNesting) {
      // A constructor that throws gets no destructor call, so the level just added has to be taken
      // off here.
      --ar_.m_nDepth;
      ThrowTitleLoadError();
    }
  }
  ~ARCHIVE_DEPTH() { --ar_.m_nDepth; }
  ARCHIVE_DEPTH(const ARCHIVE_DEPTH&) = delete;
  ARCHIVE_DEPTH& operator=(const ARCHIVE_DEPTH&) = delete;

 private:
  TitleARCHIVE& ar_;
};

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Adds in 64 bits so that two large coordinates cannot overflow. The halving truncates toward
// zero: -3 and 0 give -1.
POINT Centre(const RECT& r) {
  return {Wrap((i64{r.left} + r.right) / 2), Wrap((i64{r.top} + r.bottom) / 2)};
}

}  // namespace

const PropertyRow ShapeGROUP::PropertyTable[] = {QZ_END_ROWS};

ShapeGROUP::ShapeGROUP() = default;

// Takes over the list, which the destructor deletes; the caller must not free it or give it to a
// second group.
ShapeGROUP::ShapeGROUP(ObjectLIST* list) : Children(list) {}

ShapeGROUP::~ShapeGROUP() { delete Children; }

ScriptBASE* ShapeGROUP::Create() { return new (std::nothrow) ShapeGROUP; }

// Visits the members from the bottom to the top of the drawing order and passes over nodes without
// an object. The next link is read after work returns, so work must not remove the node it is
// given.
template <class F>
void ShapeGROUP::ForEachMember(F work) const {
  if (!Children) return;
  for (ListNODE* n = Children->GetHead(); n; n = n->m_pNext) {
    auto* node = static_cast<ObjectNODE*>(n);
    if (DrawOBJ* object = node->GetDrawObject()) work(object, node);
  }
}

// Draw goes from head to tail, so the last node that holds an object is the one painted over the
// others.
DrawOBJ* ShapeGROUP::Topmost() const {
  if (!Children) return nullptr;
  for (ListNODE* n = Children->GetTail(); n; n = n->m_pPrev)
    if (DrawOBJ* object = static_cast<ObjectNODE*>(n)->GetDrawObject()) return object;
  return nullptr;
}

void ShapeGROUP::Assign(const ScriptBASE* source) {
  // Assigning a group to itself would delete the list that is about to be copied.
  if (!source || source == this) return;
  DrawOBJ::Assign(source);
  const auto* other = dynamic_cast<const ShapeGROUP*>(source);
  if (!other) return;
  GROUP_DEPTH depth;
  // Leaves before the old list is deleted, so a copy nested too deeply keeps the members it had.
  if (!depth.ok()) return;
  delete Children;
  Children = nullptr;
  if (!other->Children) return;
  Children = new ObjectLIST;
  Children->CopyFrom(*other->Children);
}

void ShapeGROUP::Serialize(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ARCHIVE_DEPTH depth(ar);
    // The stored form is a flag for the presence of a list, then the member count, then the member
    // records. The loading branch below must read them in the same order.
    ar.WriteDword(Children ? 1 : 0);
    if (!Children) return;
    ar.WriteDword(static_cast<DWORD>(Children->GetCount()));
    for (ListNODE* n = Children->GetHead(); n; n = n->m_pNext)
      static_cast<ObjectNODE*>(n)->SerializeWithObject(nullptr, ar);
    return;
  }
  // Archives from before the member list hold the plain object body here, so the list reader must
  // not run on them.
  if (ar.m_nVersion < kFirstGroupListVersion) {
    DrawOBJ::Serialize(ar);
    return;
  }
  ARCHIVE_DEPTH depth(ar);
  delete Children;
  Children = nullptr;
  if (!ar.ReadDword()) return;
  Children = new ObjectLIST;
  const DWORD count = ar.ReadDword();
  // The count comes from the archive, so it is checked against the smallest record, 2 + 4 + 16 + 8
  // = 30, before the first node is made.
  ar.CheckCount(count, kMinMemberRecord);
  for (DWORD i = 0; i < count; ++i) {
    auto* node = static_cast<ObjectNODE*>(Children->CreateNode());
    if (!node) AfxThrowMemoryException();
    // The node joins the list before its record is read, so an exception during reading leaves it
    // reachable through Children instead of lost.
    Children->Append(node);
    node->SerializeWithObject(nullptr, ar);
  }
}

// ---- style --------------------------------------------------------------------

int ShapeGROUP::TopmostOr(int (DrawOBJ::*get)(), int fallback) const {
  // With no member to ask, the caller's fallback, a value from the default style, is the answer.
  // Getters report one member's value, while the setters below change every member, so reading a
  // mixed group does not show all its styles.
  DrawOBJ* top = Topmost();
  return top ? (top->*get)() : fallback;
}

int ShapeGROUP::GetPenColor() { return TopmostOr(&DrawOBJ::GetPenColor, DefaultDrawSTYLE.PenColor); }

int ShapeGROUP::GetPenLineType() { return TopmostOr(&DrawOBJ::GetPenLineType, DefaultDrawSTYLE.PenLineType); }

int ShapeGROUP::GetBrushColor1() { return TopmostOr(&DrawOBJ::GetBrushColor1, DefaultDrawSTYLE.BrushColor1); }

int ShapeGROUP::GetBrushColor2() { return TopmostOr(&DrawOBJ::GetBrushColor2, DefaultDrawSTYLE.BrushColor2); }

int ShapeGROUP::GetBrushPattern() { return TopmostOr(&DrawOBJ::GetBrushPattern, DefaultDrawSTYLE.BrushPattern); }

int ShapeGROUP::GetEnd() { return TopmostOr(&DrawOBJ::GetEnd, DefaultDrawSTYLE.End); }

int ShapeGROUP::GetPenWidth() {
  GROUP_DEPTH depth;
  DrawOBJ* top = depth.ok() ? Topmost() : nullptr;
  if (top) return top->GetPenWidth();
  // The default line type is used directly as an index, so it must lie within the width table.
  const int width = PenWidthTABLE[DefaultDrawSTYLE.PenLineType];
  return std::max(width, GetMinPenWidth());
}

FillSTRUCT* ShapeGROUP::GetFill() {
  GROUP_DEPTH depth;
  DrawOBJ* top = depth.ok() ? Topmost() : nullptr;
  return top ? top->GetFill() : DefaultFILL();
}

int ShapeGROUP::GetWidestLineType() {
  GROUP_DEPTH depth;
  if (!depth.ok()) return 0;
  int widest = 0;
  ForEachMember([&](DrawOBJ* o, ObjectNODE*) { widest = std::max(widest, o->GetWidestLineType()); });
  return widest;
}

void ShapeGROUP::SetOnMembers(void (DrawOBJ::*set)(int), int value) {
  ForEachMember([&](DrawOBJ* o, ObjectNODE* n) {
    (o->*set)(value);
    // Marks the node along with the change to its object; other code here that alters a member's
    // geometry or images does the same.
    n->m_nFlags |= LF_CHANGED;
  });
}

void ShapeGROUP::SetPenColor(int colour) { SetOnMembers(&DrawOBJ::SetPenColor, colour); }

void ShapeGROUP::SetPenLineType(int lineType) { SetOnMembers(&DrawOBJ::SetPenLineType, lineType); }

void ShapeGROUP::SetEnd(int end) { SetOnMembers(&DrawOBJ::SetEnd, end); }

void ShapeGROUP::SetBrushColor1(int colour) { SetOnMembers(&DrawOBJ::SetBrushColor1, colour); }

void ShapeGROUP::SetBrushColor2(int colour) { SetOnMembers(&DrawOBJ::SetBrushColor2, colour); }

void ShapeGROUP::SetBrushPattern(int pattern) { SetOnMembers(&DrawOBJ::SetBrushPattern, pattern); }

// A group keeps no fill of its own; the caller still owns the one given.
void ShapeGROUP::SetFill(FillSTRUCT*) {}

void ShapeGROUP::ReloadImages(VelmoraDoc* document) {
  ForEachMember([&](DrawOBJ* o, ObjectNODE* n) {
    o->ReloadImages(document);
    n->m_nFlags |= LF_CHANGED;
  });
}

// ---- geometry -------------------------------------------------------------------

RECT ShapeGROUP::GetRect() {
  if (!Children) return {0, 0, 0, 0};
  GROUP_DEPTH depth;
  std::vector<POINT> points;
  if (depth.ok()) {
    // Gathers the handle points of all members into one array. Handle numbers start at 1, and the
    // count must come from the same mode, 0, as the points, since it sizes the space they are
    // written to.
    ForEachMember([&](DrawOBJ* o, ObjectNODE*) {
      const int count = o->GetHandleCount(0);
      if (count <= 0) return;
      const std::size_t at = points.size();
      points.resize(at + static_cast<std::size_t>(count));
      o->GetHandles(1, count, points.data() + at, 0);
    });
  }
  // The members already contain the group's turn, so their points are turned back to find an
  // upright box. The pivot is the origin because the centre is not yet known; the box is then
  // shifted by the distance its centre moves when turned forward again. With a half turn, points
  // spanning 100 to 200 become -200 to -100, the centre -150 returns to 150, and the shift of 300
  // restores 100 to 200.
  UnrotatePoints(0, 0, Angle, LeanAng, points.data(), static_cast<int>(points.size()));
  RECT r = PointsBoundingRect(points.data(), static_cast<int>(points.size()));
  const POINT c = Centre(r);
  POINT turned = c;
  RotatePoints(0, 0, Angle, LeanAng, &turned, 1);
  const i64 dx = i64{turned.x} - c.x;
  const i64 dy = i64{turned.y} - c.y;
  return {Wrap(r.left + dx), Wrap(r.top + dy), Wrap(r.right + dx), Wrap(r.bottom + dy)};
}

POINT ShapeGROUP::GetCenter() { return Centre(GetRect()); }

RECT ShapeGROUP::GetBoundRect() {
  RECT u{0, 0, 0, 0};
  if (!Children) return u;
  GROUP_DEPTH depth;
  if (!depth.ok()) return u;
  ForEachMember([&](DrawOBJ* o, ObjectNODE*) {
    const RECT b = o->GetBoundRect();
    // An empty box must not join the union, or its coordinates would stretch the result; the first
    // box that is not empty replaces the starting zeros.
    if (IsEmpty(b)) return;
    if (IsEmpty(u)) {
      u = b;
      return;
    }
    u = {std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
         std::max(u.bottom, b.bottom)};
  });
  if (!IsEmpty(u) && (TransformAngle != 0.0 || TransformLean != 0.0)) {
    POINT c[4];
    GetRectCorners(u.left, u.top, u.right, u.bottom, TransformAngle, TransformLean, nullptr, c,
                   nullptr);
    u = PointsBoundingRect(c, 4);
  }
  return u;
}

// Returns 0 and leaves out untouched when the transform would change nothing, so callers may use
// the matrix only after a result of 1.
int BuildGroupTransform(ShapeGROUP* group, WorldXFORM& out) {
  if (!group) return 0;
  const double a = group->TransformAngle;
  const double lean = group->TransformLean;
  if (a == 0.0 && lean == 0.0 && group->TransformScaleX == 1.0 && group->TransformScaleY == 1.0)
    return 0;
  SetIdentityMatrix(out);
  if (lean != 0.0) out.m21 = static_cast<float>(std::tan(lean));
  if (a != 0.0) {
    WorldXFORM turn;
    // With y growing downward a positive angle turns counter-clockwise: at a quarter turn the
    // point (1, 0) goes to (0, -1), which is up.
    turn.m11 = static_cast<float>(std::cos(-a));
    turn.m12 = static_cast<float>(std::sin(-a));
    turn.m21 = static_cast<float>(-std::sin(-a));
    turn.m22 = static_cast<float>(std::cos(-a));
    AppendMatrix(out, turn);
  }
  // Points are multiplied as rows, so scaling the first row by X and the second by Y stretches the
  // members along their own axes before the lean and turn apply.
  out.m11 = static_cast<float>(out.m11 * group->TransformScaleX);
  out.m12 = static_cast<float>(out.m12 * group->TransformScaleX);
  out.m21 = static_cast<float>(out.m21 * group->TransformScaleY);
  out.m22 = static_cast<float>(out.m22 * group->TransformScaleY);
  const POINT c = group->GetCenter();
  const double cx = c.x;
  const double cy = c.y;
  // Chooses the translation that keeps the group's centre in place. For centre x 100 and a
  // horizontal scale of 2 alone, dx is 100 - 200 = -100, and 100 maps to 2 * 100 - 100 = 100.
  out.dx = static_cast<float>(cx - cx * out.m11 - cy * out.m21);
  out.dy = static_cast<float>(cy - cx * out.m12 - cy * out.m22);
  return 1;
}

void ShapeGROUP::Draw(DeviceCONTEXT* device, int maskPass, int extra) {
  if (!device || !Children) return;
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  WorldXFORM transform;
  WorldXFORM saved;
  const bool transformed = BuildGroupTransform(this, transform) != 0;
  if (transformed) device->SaveAndModifyTransform(transform, 2, &saved);
  ForEachMember([&](DrawOBJ* o, ObjectNODE*) { o->Draw(device, maskPass, extra); });
  // Puts the device's transform back so that objects drawn after this group are not affected;
  // saved is filled only when a transform was set.
  if (transformed) device->SetWorldTransform(saved);
}

bool ShapeGROUP::TouchesRect(const RECT& rect) {
  if (!Children) return false;
  GROUP_DEPTH depth;
  if (!depth.ok()) return false;
  POINT q = Centre(rect);
  WorldXFORM m;
  if (BuildGroupTransform(this, m)) {
    // The members are drawn through the transform: the member point shown
    // under the query is the query mapped back through it.
    const double det = double{m.m11} * m.m22 - double{m.m12} * m.m21;
    // A scale of 0 flattens the group and the matrix has no inverse, so nothing can be hit.
    // Otherwise the inverse is applied: with m11 2 and dx -100, a query at 140 maps to 240 / 2 =
    // 120.
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double x = q.x - double{m.dx};
    const double y = q.y - double{m.dy};
    const double ux = (x * m.m22 - y * m.m21) / det;
    const double uy = (y * m.m11 - x * m.m12) / det;
    // The clamp comes before rounding because a nearly flat matrix can send the point far outside
    // the 32-bit range.
    q = {Wrap(std::llround(std::clamp(ux, -2147483648.0, 2147483647.0))),
         Wrap(std::llround(std::clamp(uy, -2147483648.0, 2147483647.0)))};
  }
  const POINT centre = GetCenter();
  // The loop below turns the query back by each member's own angles before asking it, nested
  // groups included. A group undoes that for itself here, since its members' coordinates already
  // hold its turn.
  RotatePoints(centre.x, centre.y, Angle, LeanAng, &q, 1);
  const i64 hw = (i64{rect.right} - rect.left) / 2;
  const i64 hh = (i64{rect.bottom} - rect.top) / 2;
  for (ListNODE* n = Children->GetTail(); n; n = n->m_pPrev) {
    DrawOBJ* o = static_cast<ObjectNODE*>(n)->GetDrawObject();
    if (!o) continue;
    POINT p = q;
    const POINT oc = o->GetCenter();
    UnrotatePoints(oc.x, oc.y, o->Angle, o->LeanAng, &p, 1);
    // Only the centre of the query is turned; the rectangle is rebuilt upright around it with the
    // same half sizes.
    const RECT around{Wrap(p.x - hw), Wrap(p.y - hh), Wrap(p.x + hw), Wrap(p.y + hh)};
    if (o->TouchesRect(around)) return true;
  }
  return false;
}

bool ShapeGROUP::InsideRect(const RECT& rect) {
  if (!Children) return false;
  GROUP_DEPTH depth;
  if (!depth.ok()) return false;
  if (Children->GetCount() <= 0) return false;
  bool all = true;
  ForEachMember([&](DrawOBJ* o, ObjectNODE*) {
    // One member outside settles the answer; the walk still visits the rest, but nothing sets all
    // back to true.
    if (!o->InsideRect(rect)) all = false;
  });
  return all;
}

void ShapeGROUP::Offset(std::int32_t dx, std::int32_t dy) {
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  ForEachMember([&](DrawOBJ* o, ObjectNODE* n) {
    o->Offset(dx, dy);
    o->UpdateLayout();
    n->m_nFlags |= LF_CHANGED;
  });
}

// Turns the members alone and leaves Angle and LeanAng as they are, so DragHandle and SetGeometry
// can take the turn out and put it back. It adds no depth level; its callers hold one.
void ShapeGROUP::TurnMembers(std::int32_t cx, std::int32_t cy, double angle, double lean,
                             int inverse) {
  ForEachMember([&](DrawOBJ* o, ObjectNODE* n) {
    o->Rotate(cx, cy, angle, lean, inverse);
    o->UpdateLayout();
    n->m_nFlags |= LF_CHANGED;
  });
}

void ShapeGROUP::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean,
                        int inverse) {
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  TurnMembers(cx, cy, angle, lean, inverse);
  // Turning back undoes the turn in the group's own angles as well, so that
  // its handles and hit tests follow the members.
  const double sign = inverse ? -1.0 : 1.0;
  Angle = NormalizeRadians(Angle + sign * angle);
  LeanAng = NormalizeRadians(LeanAng + sign * lean);
}

// Changes only the transform used while drawing; no member moves and no node is marked. The angles
// add up without being brought back into one turn.
void ShapeGROUP::RotateAboutCenter(double angle, double lean) {
  TransformAngle += angle;
  TransformLean += lean;
}

// The scale is given as new size over old, nx / dx across and ny / dy down, with (ox, oy) as the
// fixed point; dx and dy are divisors here, not distances.
void ShapeGROUP::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                            std::int32_t ny, std::int32_t dy) {
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  ForEachMember([&](DrawOBJ* o, ObjectNODE* n) {
    if (auto* inner = dynamic_cast<ShapeGROUP*>(o)) {
      inner->ScaleAbout(ox, oy, nx, dx, ny, dy);
      return;
    }
    o->ScaleAbout(ox, oy, nx, dx, ny, dy);
    n->m_nFlags |= LF_CHANGED;
  });
}

// ---- editor side --------------------------------------------------------------

int ShapeGROUP::GetHandleCount(int) { return Children && Children->GetCount() > 0 ? 8 : 0; }

void ShapeGROUP::GetHandles(int first, int count, POINT* out, int) {
  if (!out) return;
  POINT all[8];
  GetBoxHandles(GetRect(), Angle, LeanAng, all);
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    // Slots whose number is outside 1 to 8 are left as they were: first 7 with count 3 fills
    // out[0] and out[1] and does not touch out[2].
    if (number >= 1 && number <= 8) out[i] = all[number - 1];
  }
}

HCURSOR ShapeGROUP::GetHandleCursor(int) {
  return LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kHandleCursorId));
}

int ShapeGROUP::HitTest(std::int32_t x, std::int32_t y, int mode) {
  return Children ? HandleAt(x, y, mode) : 0;
}

void ShapeGROUP::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int) {
  if (!Children) return;
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  const bool turned = Angle != 0.0 || LeanAng != 0.0;
  const POINT c = GetCenter();
  // Resizing works on the upright group: the turn is taken out of the members and the angles are
  // cleared, because GetRect would otherwise still turn the points back.
  if (turned) TurnMembers(c.x, c.y, Angle, LeanAng, 1);
  const double angle = Angle;
  const double lean = LeanAng;
  Angle = LeanAng = 0.0;
  const RECT r = GetRect();
  // Handles 1 to 4 are the corners, left before right and top before bottom; 5, 6, 7 and 8 are the
  // top, right, bottom and left sides.
  const bool left = handle == 1 || handle == 3 || handle == 8;
  const bool right = handle == 2 || handle == 4 || handle == 6;
  const bool top = handle == 1 || handle == 2 || handle == 5;
  const bool bottom = handle == 3 || handle == 4 || handle == 7;
  const i64 oldW = i64{r.right} - r.left;
  const i64 oldH = i64{r.bottom} - r.top;
  i64 newW = oldW, newH = oldH;
  std::int32_t ox = r.left, oy = r.top;
  if (left) {
    newW = oldW - dx;
    // The side opposite the handle stays fixed. Dragging handle 8 by -40 on a box from 100 to 180
    // gives a new width of 120 and scales by 120 / 80 about 180.
    ox = r.right;
  } else if (right) {
    newW = oldW + dx;
  }
  if (top) {
    newH = oldH - dy;
    oy = r.bottom;
  } else if (bottom) {
    newH = oldH + dy;
  }
  ScaleAbout(ox, oy, Wrap(newW), Wrap(oldW), Wrap(newH), Wrap(oldH));
  Angle = angle;
  LeanAng = lean;
  // The pivot is the centre from before the resize, though the box's centre may have moved. Using
  // the same point for both turns brings the fixed side back to where it was.
  if (turned) TurnMembers(c.x, c.y, Angle, LeanAng, 0);
}

void ShapeGROUP::SetGeometry(const GeometryRECORD& record) {
  if (!Children) return;
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  // The steps depend on their order: take out the old turn, scale to the new size, shift into
  // position, then apply the new turn. Records are in pixels and members in eighths, so a Width of
  // 50 becomes 400.
  const POINT c = GetCenter();
  if (Angle != 0.0 || LeanAng != 0.0) TurnMembers(c.x, c.y, Angle, LeanAng, 1);
  Angle = LeanAng = 0.0;
  const RECT r = GetRect();
  ScaleAbout(r.left, r.top, Wrap(i64{record.Width} * 8), Wrap(i64{r.right} - r.left),
             Wrap(i64{record.Height} * 8), Wrap(i64{r.bottom} - r.top));
  const RECT s = GetRect();
  POINT corners[4];
  GetRectCorners(s.left, s.top, s.right, s.bottom, record.Angle, record.LeanAng, nullptr, corners,
                 nullptr);
  // The record's position is that of a corner of the turned box, so the corner is worked out with
  // the new angles before the members are turned. If it would land at 95 and X is 10, the shift is
  // 80 - 95 = -15.
  Offset(Wrap(i64{record.X} * 8 - corners[0].x), Wrap(i64{record.Y} * 8 - corners[0].y));
  const POINT nc = GetCenter();
  if (record.Angle != 0.0 || record.LeanAng != 0.0)
    TurnMembers(nc.x, nc.y, record.Angle, record.LeanAng, 0);
  Angle = record.Angle;
  LeanAng = record.LeanAng;
}

void ShapeGROUP::GetGeometry(GeometryRECORD& record) {
  const RECT r = GetRect();
  POINT corners[4];
  GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, nullptr, corners, nullptr);
  // Division drops the fraction of a pixel: a corner at 85 is reported as 10, and SetGeometry
  // would place it at 80.
  record.X = corners[0].x / 8;
  record.Y = corners[0].y / 8;
  record.Width = Wrap((i64{r.right} - r.left) / 8);
  record.Height = Wrap((i64{r.bottom} - r.top) / 8);
  record.Angle = Angle;
  record.LeanAng = LeanAng;
}

void ShapeGROUP::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                               int highlight, int op) {
  GROUP_DEPTH depth;
  if (!depth.ok()) return;
  ForEachMember([&](DrawOBJ* o, ObjectNODE*) { o->DrawMoveGhost(device, dx, dy, highlight, op); });
}

void ShapeGROUP::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                 std::int32_t dy, int mode) {
  const RECT r = GetRect();
  // A temporary rectangle with the group's box and angles draws the ghost, so the members are
  // neither changed nor drawn during the drag.
  ShapeRECT box;
  box._Left = r.left;
  box._Top = r.top;
  box._Right = r.right;
  box._Bottom = r.bottom;
  box.Angle = Angle;
  box.LeanAng = LeanAng;
  box.DrawResizeGhost(device, handle, dx, dy, mode);
}

void ShapeGROUP::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                                 double extraAngle) {
  const RECT r = GetRect();
  ShapeRECT box;
  box._Left = r.left;
  box._Top = r.top;
  box._Right = r.right;
  box._Bottom = r.bottom;
  box.Angle = Angle;
  box.LeanAng = LeanAng;
  box.DrawRotateGhost(device, cx, cy, extraAngle);
}

// ---- factory ----------------------------------------------------------------------

ScriptBASE* CreateDrawObject(int classCode) {
  // Handles just the two codes registered below; a code added to that range needs a case here, or
  // it yields null.
  switch (classCode) {
    case CLS_SHAPEGROUP: return ShapeGROUP::Create();
    case CLS_SHAPERECT: return ShapeRECT::Create();
    default: return nullptr;
  }
}

void RegisterDrawObjectClasses() {
  RegisterTitleClasses(CLS_SHAPEGROUP, CLS_SHAPERECT, &CreateDrawObject);
}
