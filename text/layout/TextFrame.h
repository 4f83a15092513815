// ShapeTxtFRAME, the drawing object that shows rich text (class code 320),
// and HotTXT, a response bound to a run of hot text (class code 130).
#pragma once

#include "shapes/DrawOBJ.h"
#include "text/formats/TextContainers.h"
#include "title/ActionScripts.h"

struct TypesetCONTEXT;
class TarvinDocINFO;

enum : int {
  CLS_SHAPETXTFRAME = 320,
};

// FrameFlag bits.
enum : int {
  FF_TEXTINFO = 0x100,   // the holder is a FrameTxtINFO
  FF_RAWBLOCK = 0x200,   // the holder's raw-block pointer owns a block
  FF_VERTICAL = 0x10000, // lines run right to left, the bar along the bottom
};

struct FrameINFO {
  int FrameFlag = 3;
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  FrameTxtINFO* Holder = nullptr;
};

class HotTXT : public PropertyCLASS<HotTXT, ScriptBASE> {
 public:
  HotTXT() = default;
  ~HotTXT() override;
  static const PropertyRow PropertyTable[];

  int ID = -1;
  int ParaID = -1;
  int TxtFrom = -1;
  int TxtTo = -1;
  int Reserved = 0;
  ObjectPTR<FeedbackSCRIPT> Feedback;
};

class ShapeTxtFRAME : public PropertyCLASS<ShapeTxtFRAME, ShapeRECT> {
 public:
  ShapeTxtFRAME();
  ShapeTxtFRAME(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapeTxtFRAME() override;
  static const PropertyRow PropertyTable[];

  void Assign(const ScriptBASE* source) override;
  // A property changed by name (a script's SetProp: the box, the margins,
  // the flags, the scroll position) lays the text out again.
  int SetInt(const char* name, int value) override;
  int SetFloat(const char* name, double value) override;
  using ScriptBASE::Serialize;
  void Serialize(TitleARCHIVE& ar) override;
  void* GetTextFrameInfo() override { return &Frame; }
  int GetHandleCount(int mode) override;
  HCURSOR GetHandleCursor(int handle) override;
  int HandleAt(std::int32_t x, std::int32_t y, int mode) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx, std::int32_t ny,
                  std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void Offset(std::int32_t dx, std::int32_t dy) override;
  void UpdateLayout() override;
  void SetGeometry(const GeometryRECORD& record) override;
  void Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy, double extraAngle) override;
  void DrawHandles(DeviceCONTEXT* device, int solidHandle, int mode) override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;
  virtual POINT GetHandlePoint(int handle);

  // Text access.
  FrameTxtINFO* GetTextInfo(DWORD stringId);
  FrameTxtINFO* TextInfo() const { return (Frame.FrameFlag & FF_TEXTINFO) ? Frame.Holder : nullptr; }
  void DetachText();
  void FreeHolder();
  bool GetTextRect(RECT* out);
  bool IsVertical() const { return (Frame.FrameFlag & FF_VERTICAL) != 0; }

  // Layout and scrolling.
  int DropLayout();
  bool HasScrollBar();
  void GetScrollBarRects(RECT* bar, RECT* up, RECT* down, RECT* thumb, RECT* pageUp, RECT* pageDown);
  int LineFromScrollPos(int x, int y);
  int LineAtY(int y);
  int PageUpLine();
  int PageDownLine();
  int ScrollLines(int delta, int reset);
  void PruneHotTexts();
  // The bar with its arrows (pressed while Attr has 0x2 or 0x4) and thumb;
  // in the mask pass a black bar.
  void DrawScrollBar(DeviceCONTEXT* device, int maskPass);

  int Attr = 0;
  int Block = -1;
  FrameINFO Frame;
  int StartLine = 0;
  int TotalLines = 0;
  int ScrollBar = 0;
  ScriptARRAY* HotTxtArray = nullptr;
};

// The frames' pictures from the user-interface resources, handed over by
// the application once it has made them: the scroll bar's strip of 18 x 18
// cells (up and down arrow, the right and left arrows of vertical text, the
// thumb; the normal row at y 0, the pressed row at y 18), the pattern brush
// of the bar's ground, and the pattern brush of the hatched border that
// marks a selected frame while it is edited. Without them, or on a device
// without a Windows context, the bar is drawn in flat colours and the
// border is left out. The caller keeps ownership.
void SetTextFramePictures(HBITMAP barCells, HBRUSH barGround, HBRUSH hatch);

ScriptBASE* CreateShapeTxtFRAME();
ScriptBASE* CreateHotTXT();
// Registers the text classes with the object factory and the page tree.
void RegisterTextClasses();

// 1 when the frame has text and hot-text records and a paragraph of its text
// holds a hot-text mark.
int FrameHasHotText(ShapeTxtFRAME* frame);

// The layout context of one drawing pass.
void InitTypesetContext(TypesetCONTEXT* context, DeviceCONTEXT* device, int block);
extern DWORD g_TextOptionWord;

// Hit test: a frame-relative point to a text position ({section from 0,
// paragraph, unit}); 0 when found exactly, 1 at the end of a line ending at
// a forced break, 2 at the end of another line, 3 nothing (horizontal frames).
int TextPosFromPoint(LayoutPOS* out, ShapeTxtFRAME* frame, FrameTxtINFO* holder, int x, int y,
                     TarvinDocINFO* info, int flags);
int GetHitHotTextId();
// A unit inside the text of a group that lines split names the group as a
// whole in the paragraph: its opening element, before the format switches
// that lead up to it. Other units stay.
int PlaceOfSplitGroup(ParaGRAPH* paragraph, int unit);

// Appends the plain text of a range (line breaks as CR LF, text groups by
// their text) and a final 0 unit; 0 when memory runs out.
int ExtractPlainText(WCHAR** buffer, int* length, const WCHAR* start, const WCHAR* end);
