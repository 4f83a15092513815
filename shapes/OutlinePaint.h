// The thin layer through which every drawing object paints. Objects describe
// everything in 1/8 pixel; these wrappers scale the device's window extents
// by 8 for the duration of one device call, so that the device maps the
// outline to pixels itself. Also here: the process-wide mask-pass flag
// (every fill painted solid while an object's mask is drawn), the minimum
// pen width, the drawing document, and the window and memory devices the
// objects draw into.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/FixedPoint.h"
#include "shapes/Geometry.h"

struct DeviceCONTEXT;
class FillSTRUCT;
class WinDC;
class VelmoraDoc;

// Fill rules of FillOutline.
constexpr int kFillEvenOdd = 0;
constexpr int kFillWinding = 1;

// Largest side and area of an object's mask and image bitmaps; of a bound
// rectangle beyond them (coordinates come from the title) only the part
// around what can be seen is rendered.
constexpr std::int32_t kMaxObjectBitmapSide = 8192;
constexpr std::int64_t kMaxObjectBitmapArea = 16 * 1024 * 1024;
// True when bitmaps of the whole bound rectangle stay within those limits.
bool ObjectBitmapsFit(const RECT& bound);

// Objects work in 1/8 pixel: for the life of a scope the device's window
// extents are multiplied by 8, so that the device's own mapping divides by 8.
class EIGHTHS_SCALE {
 public:
  explicit EIGHTHS_SCALE(DeviceCONTEXT* device);
  ~EIGHTHS_SCALE();
  EIGHTHS_SCALE(const EIGHTHS_SCALE&) = delete;
  EIGHTHS_SCALE& operator=(const EIGHTHS_SCALE&) = delete;

 private:
  DeviceCONTEXT* device_;
  std::int32_t x_;
  std::int32_t y_;
};

// Strokes the outline through DeviceCONTEXT::StrokePolyline with width
// pixels (0 strokes nothing); closed joins each figure's last point to its
// first.
void StrokeOutline(DeviceCONTEXT* device, const POINT* points, const PointKIND* kinds,
                   std::int32_t count, std::int32_t width, std::uint32_t style, int op,
                   DWORD colour, int closed);

// Paints the inside of the outline with fill (nothing for no fill or a Type
// outside 1..8). A picture-tile fill's cell is scaled with the extents, and
// in the mask pass every non-empty fill paints solid; the fill is as it was
// when the call returns, however it returns.
void FillOutline(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                 const RECT* reference, const POINT* points, const PointKIND* kinds,
                 std::int32_t count, int fillRule, const FixedXFORM* xf);

// DeviceCONTEXT::DrawWideLine and DrawArc with the same extent scaling (the
// line's width in pixels).
void DrawOutlineLine(DeviceCONTEXT* device, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                     std::int32_t y2, std::int32_t width, const std::int32_t* dashes,
                     std::uint32_t style, int op, DWORD colour);
void DrawOutlineArc(DeviceCONTEXT* device, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, const FixedXFORM* xf, std::int32_t startAngle,
                    std::int32_t endAngle, std::int32_t penWidth, const std::int32_t* dashes,
                    std::uint32_t style, int penOp, DWORD penColour, int fill, int fillOp,
                    DWORD fillColour);

// Minimum pen width in pixels (1 at start).
void SetMinPenWidth(int pixels);
int GetMinPenWidth();

// The document whose folders resolve picture names while objects draw.
void SetDrawingDocument(VelmoraDoc* document);
VelmoraDoc* GetDrawingDocument();

// Non-zero only while an object's mask is drawn.
int GetMaskPass();
void SetMaskPass(int on);

// The static default fill (solid, copy mode); an empty group answers it.
FillSTRUCT* DefaultFILL();

// A WinDC over the window's device context (the screen's for none), with
// palette set-up; a window's device gets the clip (-0x8000, -0x8000, 0x8000,
// 0x8000). Null when no device context could be had.
WinDC* CreateWindowDC(HWND window);
void ReleaseWindowDC(HWND window, WinDC* device);
// A WinDC over a new memory device context compatible with the device's
// (the screen's for none), with palette set-up and the wide clip.
WinDC* CreateMemoryDC(DeviceCONTEXT* device);
void ReleaseMemoryDC(WinDC* device);

// Test entry: minimum pen width 1, no drawing document, mask pass off.
void ResetOutlinePaintState();
