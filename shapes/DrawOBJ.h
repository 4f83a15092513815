// DrawOBJ, the base of every title object that can be drawn on a page, and
// ShapeRECT, the box-defined drawing object (a plain rectangle when made by
// itself, the base of every box-based class otherwise).
//
// Coordinates are integers in 1/8 pixel (property names beginning with "_"
// hold such values), angles doubles in radians counter-clockwise on screen,
// rectangles (left, top, right, bottom) with right and bottom exclusive.
// GetPixelRect and GetBoundRect answer pixels; everything else is 1/8 pixel.
// Handles are numbered from 1; a mode of 0 asks for the 8 box handles, a
// non-zero mode for vertex handles (only polylines have them).
//
// The virtual operations below are declared in their table order; derived
// classes override them and never reorder them.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "shapes/FillRecords.h"
#include "shapes/Geometry.h"
#include "title/ScriptBASE.h"

struct DeviceCONTEXT;
class TitleARCHIVE;
class VelmoraDoc;

enum : int {
  CLS_SHAPERECT = 302,
};

// Archive versions the drawing objects look at.
constexpr DWORD kLastPixelUnitsVersion = 0x10003;  // up to this, titles stored pixels
constexpr DWORD kFirstAngleVersion = 0x10020;      // Angle and LeanAng stored from here

// The style of a new drawing object and the answers of an empty group.
struct DrawSTYLE {
  int PenColor;
  int PenLineType;
  int End;
  int BrushColor1;
  int BrushColor2;
  int BrushPattern;
};
extern const DrawSTYLE DefaultDrawSTYLE;

// Pen width in pixels by PenLineType (type 5 is 6 pixels wide).
constexpr int kPenLineTypeCount = 6;
extern const int PenWidthTABLE[kPenLineTypeCount];
// A PenLineType read from a title may lie outside the table: it is drawn as
// the nearest kind that exists.
int ClampPenLineType(int lineType);

// A stored colour word as the device draws it, palette-relative; 0 (black)
// in the mask pass.
DWORD DrawColour(int colour, int maskPass);

// The shades of the 3-D faces: each of the three colour bytes raised by 40
// (at most 255) or lowered by 40 (at least 0), tagged palette-relative. The
// byte order is kept, so a stored word may be shaded before or after it is
// made a device colour.
DWORD LightenColor(DWORD colour);
DWORD DarkenColor(DWORD colour);

// The authoring side's geometry record: the values of the geometry dialog.
// Positions and sizes in pixels; each class fills the values it has.
struct GeometryRECORD {
  std::int32_t X = 0, Y = 0;           // turned top-left corner, or a line's first point
  std::int32_t Width = 0, Height = 0;
  double Angle = 0.0;
  double LeanAng = 0.0;
  std::int32_t X2 = 0, Y2 = 0;         // a line's second point
  std::int32_t PointCount = 0;         // star parts
  std::int32_t Vertex = 0;             // polylines: vertex number from 1, 0 for the box
  std::int32_t Round = 0;              // rounded rectangle: corner size in pixels
  double StartAng = 0.0, EndAng = 0.0; // pie and arc
  std::int32_t IsWinding = 0;          // polygons
};

class DrawOBJ : public PropertyCLASS<DrawOBJ, ScriptBASE> {
 public:
  DrawOBJ();
  ~DrawOBJ() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);

  using ScriptBASE::Serialize;
  void Serialize(TitleARCHIVE& ar) override;
  DrawOBJ* AsDrawObject() override { return this; }
  void GetDrawRect(RECT* rect, int pixels) override { *rect = pixels ? GetPixelRect() : GetBoundRect(); }

  // ---- operations, in table order ----
  virtual POINT GetCenter();
  virtual void ScaleOldUnits();
  virtual int GetPenColor();
  virtual int GetPenLineType();
  virtual int GetBrushColor1();
  virtual int GetBrushColor2();
  virtual int GetBrushPattern();
  virtual int GetWidestLineType();
  virtual int GetEnd();
  virtual int GetPenWidth();
  virtual FillSTRUCT* GetFill();
  virtual void* GetTextFrameInfo();
  virtual void SetPenColor(int colour);
  virtual void SetPenLineType(int lineType);
  virtual void SetEnd(int end);
  virtual void SetBrushColor1(int colour);
  virtual void SetBrushColor2(int colour);
  virtual void SetBrushPattern(int pattern);
  // The object owns fill from then on (when it keeps it).
  virtual void SetFill(FillSTRUCT* fill);
  virtual int GetHandleCount(int mode);
  virtual void GetHandles(int first, int count, POINT* out, int mode);
  virtual HCURSOR GetHandleCursor(int handle);
  virtual int HandleAt(std::int32_t x, std::int32_t y, int mode);
  virtual void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                          std::int32_t ny, std::int32_t dy);
  virtual void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode);
  virtual void ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy);
  virtual void Offset(std::int32_t dx, std::int32_t dy);
  virtual void UpdateLayout();
  virtual void SetGeometry(const GeometryRECORD& record);
  virtual void GetGeometry(GeometryRECORD& record);
  virtual void Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse);
  virtual void ReloadImages(VelmoraDoc* document);
  virtual void Draw(DeviceCONTEXT* device, int maskPass, int extra);
  virtual void DrawMasked(DeviceCONTEXT* device, int extra);
  virtual void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                             int highlight, int op);
  virtual void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                               std::int32_t dy, int mode);
  virtual void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                               double extraAngle);
  virtual void DrawHandles(DeviceCONTEXT* device, int solidHandle, int mode);
  virtual int HitTest(std::int32_t x, std::int32_t y, int mode);
  virtual bool TouchesRect(const RECT& rect);
  virtual bool InsideRect(const RECT& rect);
  virtual RECT GetRect();
  virtual RECT GetPixelRect();
  virtual RECT GetBoundRect();
  virtual void RotateAboutCenter(double angle, double lean);

  // ---- non-virtual helpers ----
  // The centre through an out point, for callers that take it that way.
  void GetCenter(POINT* out) { *out = GetCenter(); }
  // Deletes the cached mask and image bitmaps so that the next masked draw
  // renders them again, and gives the object a new BitmapSerial. Every
  // rendering of the cached bitmaps comes after a drop.
  void DropCachedBitmaps();
  // Renders the object at its bound rectangle into a new one-bit mask (black
  // where drawn, white elsewhere) and a new screen-format image (black where
  // not drawn); both belong to the caller. A rectangle too large for object
  // bitmaps is rendered only in its part around `reach` (pixels, as the
  // bound rectangle: what can be seen), and `origin` gets where the
  // bitmaps' top left pixel lies from the bound rectangle's top left corner
  // ((0, 0) for the whole rectangle). Answers 0 with both null when the
  // rectangle is empty, nothing of a rectangle too large is within reach, or
  // a bitmap could not be made.
  int RenderMaskBitmaps(HBITMAP* mask, HBITMAP* image, int extra, const RECT* reach = nullptr,
                        POINT* origin = nullptr);

  int PenColor;
  int PenLineType;
  int BrushColor1;
  int BrushColor2;
  int BrushPattern;  // kept and stored; nothing draws by it
  ObjectPTR<FillSTRUCT> Fill;
  double Angle = 0.0;
  double LeanAng = 0.0;
  HBITMAP MaskBitmap = nullptr;
  HBITMAP ImageBitmap = nullptr;
  // Where the cached bitmaps' top left pixel lies from the bound
  // rectangle's top left corner, and whether they were cut to what could be
  // seen when they were rendered (then a move may show a part they lack).
  POINT BitmapOrigin{0, 0};
  bool BitmapsCut = false;
  // Names the cached bitmaps as they are now: a number no object had
  // before, new with each drop. What is worked out from their pixels and
  // kept elsewhere is kept with it (a bitmap's handle alone does not say:
  // a new bitmap may get the handle of a deleted one).
  std::uint64_t BitmapSerial;
};

class ShapeRECT : public PropertyCLASS<ShapeRECT, DrawOBJ> {
 public:
  ShapeRECT();
  // A box in pixels.
  ShapeRECT(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapeRECT() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);
  static ScriptBASE* Create();

  using DrawOBJ::GetCenter;
  POINT GetCenter() override;
  void ScaleOldUnits() override;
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
  // Answers 0; nothing calls it.
  virtual int ReservedOp();

  // The box with left <= right and top <= bottom.
  RECT NormalizedBox() const;
  // The four corners turned by (Angle, LeanAng) about the box centre.
  void TurnedCorners(POINT corners[4], PointKIND kinds[4]) const;
  // Re-fits the box and both angles from four turned corners (top-left,
  // top-right, bottom-right, bottom-left); normalize chooses whether Angle is
  // brought into [0, 2pi).
  void FitTurnedCorners(POINT corners[4], bool normalize);
  // The box a handle drag would leave, before any re-centring.
  RECT DraggedBox(int handle, std::int32_t dx, std::int32_t dy) const;

  std::int32_t _Left = 0;
  std::int32_t _Top = 0;
  std::int32_t _Right = 0;
  std::int32_t _Bottom = 0;
};

// A box object that never draws turned: the pictures, buttons, animations,
// sounds, frames and Flash objects. Turning one moves its centre only (the
// DrawOBJ way), its own angles stay as they are, and it has no turning ghost.
class UprightRECT : public ShapeRECT {
 public:
  using ShapeRECT::ShapeRECT;
  void Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
};

// The eight box handles of a box, turned by (angle, lean) about its centre.
void GetBoxHandles(const RECT& box, double angle, double lean, POINT out[8]);

// Makes the drawing objects of this family (group 301, rectangle 302), and
// registers that maker with the title object factory.
ScriptBASE* CreateDrawObject(int classCode);
void RegisterDrawObjectClasses();
