/*
 * Measures and draws the system's own short texts through two replaceable function pointers, which
 * start at the stock-font versions and return to them on null. The public calls drop null or empty
 * text first, so an installed painter or measurer is given a positive length.
 */
#include "platform/user/UiText.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/TextOut.h"

namespace {

// The system's own texts use the stock interface font.
HFONT UiFont() { return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int FontWidth(LPCSTR text, int length) {
  // One 1 by 1 surface serves all measuring: the text calls need a DC to hold the font, and
  // nothing is drawn.
  static GdiSurface scratch;
  if (scratch.width == 0) scratch.Resize(1, 1);
  HDC dc = GdiCreateSurfaceDC(&scratch);
  // The estimate when the font cannot be asked: 5 bytes count as 35 pixels.
  if (!dc) return 7 * length;
  HGDIOBJ old = SelectObject(dc, UiFont());
  SIZE size{0, 0};
  BOOL ok = GetTextExtentPoint32A(dc, text, length, &size);
  SelectObject(dc, old);
  GdiDeleteSurfaceDC(dc);
  return ok ? size.cx : 7 * length;
}

void FontDraw(HDC dc, const RECT& box, LPCSTR text, int length, BOOL highlighted, BOOL grayed) {
  HGDIOBJ old = SelectObject(dc, UiFont());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour =
      SetTextColor(dc, grayed ? RGB(0x80, 0x80, 0x80) : highlighted ? RGB(0xFF, 0xFF, 0xFF) : RGB(0, 0, 0));
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text, length, &size);
  // A text 14 high in a box from 10 to 30 starts at 10 + (20 - 14) / 2 = 13.
  int y = box.top + ((box.bottom - box.top) - size.cy) / 2;
  ExtTextOutA(dc, box.left, y, ETO_CLIPPED, &box, text, static_cast<UINT>(length), nullptr);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, old);
}

UiTextPainter g_painter = FontDraw;
UiTextMeasurer g_measurer = FontWidth;

}  // namespace

void UserSetUiText(UiTextPainter painter, UiTextMeasurer measurer) {
  g_painter = painter ? painter : FontDraw;
  g_measurer = measurer ? measurer : FontWidth;
}

int UiTextWidth(LPCSTR text, int length) {
  if (!text || length <= 0) return 0;
  return g_measurer(text, length);
}

void UiTextDraw(HDC dc, const RECT& box, LPCSTR text, int length, BOOL highlighted, BOOL grayed) {
  if (dc && text && length > 0) g_painter(dc, box, text, length, highlighted, grayed);
}
