// ShapeGROUP (class code 301): a drawing object that owns a list of page-tree
// object nodes and acts on them as one. Its style getters answer for the
// topmost member, its setters, moves, turns and scaling apply to every
// member, its rectangle is the union of the members', and it draws the
// members in list order (head first) through an optional group transform:
// a turn, lean and scale about the group's centre that the device applies
// as a world transform. Only members whose node holds a drawing object
// count; every operation skips the others.
#pragma once

#include "render/DeviceContext.h"
#include "shapes/DrawOBJ.h"

class ObjectLIST;
class ObjectNODE;

// Groups stored inside groups deeper than this are refused as damaged, and
// drawing, measuring and hit-testing stop descending there.
constexpr int kMaxGroupNesting = 64;

// Version from which a group's body is its member list instead of its
// properties.
constexpr DWORD kFirstGroupListVersion = 0x10030;

class ShapeGROUP : public PropertyCLASS<ShapeGROUP, DrawOBJ> {
 public:
  ShapeGROUP();
  // Takes over list.
  explicit ShapeGROUP(ObjectLIST* list);
  ~ShapeGROUP() override;

  static const PropertyRow PropertyTable[];
  static ScriptBASE* Create();

  void Assign(const ScriptBASE* source) override;
  using DrawOBJ::Serialize;
  void Serialize(TitleARCHIVE& ar) override;
  ObjectLIST* GetMemberList() override { return Children; }
  // Stores the pointer only: the page tree deletes a list before it clears it.
  void SetMemberList(ObjectLIST* list) override { Children = list; }

  using DrawOBJ::GetCenter;
  POINT GetCenter() override;
  int GetPenColor() override;
  int GetPenLineType() override;
  int GetBrushColor1() override;
  int GetBrushColor2() override;
  int GetBrushPattern() override;
  int GetWidestLineType() override;
  int GetEnd() override;
  int GetPenWidth() override;
  FillSTRUCT* GetFill() override;
  void SetPenColor(int colour) override;
  void SetPenLineType(int lineType) override;
  void SetEnd(int end) override;
  void SetBrushColor1(int colour) override;
  void SetBrushColor2(int colour) override;
  void SetBrushPattern(int pattern) override;
  void SetFill(FillSTRUCT* fill) override;
  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  HCURSOR GetHandleCursor(int handle) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                  std::int32_t ny, std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void Offset(std::int32_t dx, std::int32_t dy) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void GetGeometry(GeometryRECORD& record) override;
  void Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) override;
  void ReloadImages(VelmoraDoc* document) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
  int HitTest(std::int32_t x, std::int32_t y, int mode) override;
  bool TouchesRect(const RECT& rect) override;
  bool InsideRect(const RECT& rect) override;
  RECT GetRect() override;
  RECT GetBoundRect() override;
  // Adds to the group transform; the members are not touched.
  void RotateAboutCenter(double angle, double lean) override;

  ObjectLIST* Children = nullptr;  // owned; null for a group that never got members
  double TransformAngle = 0.0;
  double TransformLean = 0.0;
  double TransformScaleX = 1.0;
  double TransformScaleY = 1.0;

 private:
  // The last member (from the tail) that holds a drawing object, or null.
  DrawOBJ* Topmost() const;
  // Calls work(object, node) for every member with a drawing object, head
  // to tail.
  template <class F>
  void ForEachMember(F work) const;
  // (Topmost()->*get)(), or `fallback` when no member holds a drawing object.
  int TopmostOr(int (DrawOBJ::*get)(), int fallback) const;
  // Calls (object->*set)(value) on every member and marks its node changed.
  void SetOnMembers(void (DrawOBJ::*set)(int), int value);
  // Turns every member about (cx, cy) and marks its node changed.
  void TurnMembers(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse);
};

// The group transform (turn, lean and scale about the group's centre) as a
// world matrix; answers 0 when the transform is the identity.
int BuildGroupTransform(ShapeGROUP* group, WorldXFORM& out);
