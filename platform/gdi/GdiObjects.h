// GDI object records and the calls that create, select, query and delete
// them generically. Every handle given out is registered; calls check a handle
// against the registry before they use it, so a stale or foreign handle makes a
// call fail instead of touching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/LineAllocator.h"
#include "platform/gdi/RegionData.h"
#include "platform/gdi/Surface.h"

// Selection bookkeeping shared by the objects a DC can hold. An object
// deleted while selected is "doomed": its handle dies at once, the record when
// the last DC lets go of it.
struct GdiSelectable {
  virtual ~GdiSelectable() = default;
  int selectCount = 0;
  bool stock = false;
  bool doomed = false;
};

// A bitmap: a device-dependent bitmap (monochrome, or the 32-bit screen format,
// or another depth made by CreateBitmap) or a DIB section. Rows are kept in
// the layout the kind exposes: DDB rows are WORD-aligned top-down (the layout
// of CreateBitmap/GetBitmapBits), DIB section rows DWORD-aligned in the
// direction the header asked for.
// A number no bitmap's write stamp has had (process-wide, increasing).
std::uint64_t GdiNextWriteStamp();

struct GdiBitmap : HBITMAP__, GdiSelectable {
  static constexpr DWORD kKind = OBJ_BITMAP;
  DWORD ObjectKind() const override { return kKind; }
  int width = 0;
  int height = 0;
  int bpp = 1;
  int stride = 0;         // bytes a row
  bool topDown = true;
  bool isDib = false;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};  // 16 and 32 bpp: red, green, blue masks
  std::vector<RGBQUAD> colours;  // 1, 4, 8 bpp
  std::vector<std::uint8_t, GdiLineAllocator<std::uint8_t>> store;
  BITMAPINFOHEADER dibHeader{};  // DIB sections: the header as created
  GdiSurface* shownOn = nullptr;  // the window surface tied to it (GdiShowBitmapOnSurface)
  // Renewed when the bitmap is made and whenever it may have been drawn
  // into (GdiBitmapWriteStamp).
  std::uint64_t writeStamp = GdiNextWriteStamp();

  ~GdiBitmap() override {
    if (shownOn) shownOn->Untie();
  }

  std::uint8_t* Bits() { return store.data(); }
  // Row y counted from the top of the picture.
  std::uint8_t* Row(int y) {
    return store.data() + static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride;
  }
};

// A brush. Pattern brushes keep their own copy of the pattern bitmap.
struct GdiBrush : HBRUSH__, GdiSelectable {
  static constexpr DWORD kKind = OBJ_BRUSH;
  DWORD ObjectKind() const override { return kKind; }
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
  std::unique_ptr<GdiBitmap> pattern;  // BS_PATTERN, BS_DIBPATTERN*
  UINT usage = DIB_RGB_COLORS;         // DIB patterns: colour table kind
  std::vector<WORD> paletteIndices;    // DIB_PAL_COLORS colour table
};

struct GdiPen : HPEN__, GdiSelectable {
  static constexpr DWORD kKind = OBJ_PEN;
  DWORD ObjectKind() const override { return kKind; }
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
  // Cosmetic pens (stock pens, CreatePen of width 0, PS_COSMETIC) stay one
  // pixel wide under any mapping; the others are `width` logical units.
  bool cosmetic = true;
  UINT endCap = PS_ENDCAP_ROUND;  // ExtCreatePen's geometric pens choose
  UINT join = PS_JOIN_ROUND;
  std::vector<DWORD> userStyle;  // PS_USERSTYLE: dash and gap lengths in turn
  // A geometric pen made with a hatched or pattern brush paints with it;
  // null: the pen paints its colour.
  std::unique_ptr<GdiBrush> brush;
};

struct GdiRegion : HRGN__ {
  static constexpr DWORD kKind = OBJ_REGION;
  DWORD ObjectKind() const override { return kKind; }
  RegionData data;
};

struct GdiPalette : HPALETTE__, GdiSelectable {
  static constexpr DWORD kKind = OBJ_PAL;
  DWORD ObjectKind() const override { return kKind; }
  std::vector<PALETTEENTRY> entries;
};

// A logical font. The text layer reads the description when it draws.
struct GdiFont : HFONT__, GdiSelectable {
  static constexpr DWORD kKind = OBJ_FONT;
  DWORD ObjectKind() const override { return kKind; }
  LOGFONTA desc{};
};

HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
DWORD GetObjectType(HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// A stamp of the bitmap's pixels, renewed whenever anything may have
// drawn into it (through a DC it is selected into, SetDIBits,
// SetBitmapBits): equal stamps, untouched pixels. 0 for no bitmap. Pixels
// written through a DIB section's own pointer do not renew it.
std::uint64_t GdiBitmapWriteStamp(HBITMAP bitmap);
// Resets a brush's pattern origin; brushes here are realised per draw.
BOOL UnrealizeObject(HGDIOBJ obj);
BOOL GdiFlush();

HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// packed: a BITMAPINFO header, its colour table and the pattern bits.
HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);
// Geometric and cosmetic pens: the style's low bits, the width and the
// brush's colour are kept (pattern brushes draw in their colour field).
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles);
HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);

// Counts a DC's hold on an object, and lets go of it (freeing a doomed one).
template <typename T>
void GdiHold(T* obj) {
  if (obj) ++obj->selectCount;
}
template <typename T>
void GdiLetGo(T* obj) {
  if (obj && --obj->selectCount <= 0 && obj->doomed) delete obj;
}

// Registry look-ups: the record behind a handle, or nullptr when the handle is
// not a live object of that kind.
GdiBitmap* GdiAsBitmap(HGDIOBJ obj);
GdiBrush* GdiAsBrush(HGDIOBJ obj);
GdiPen* GdiAsPen(HGDIOBJ obj);
GdiRegion* GdiAsRegion(HGDIOBJ obj);
GdiPalette* GdiAsPalette(HGDIOBJ obj);
GdiFont* GdiAsFont(HGDIOBJ obj);
// Registers a new object and hands back its handle.
template <typename T>
T* GdiRegister(std::unique_ptr<T> obj);
void GdiRegisterObject(HGDIOBJ obj);
// The shared 1x1 monochrome bitmap that every new memory DC holds.
HBITMAP GdiStockBitmap();
// Frees every live non-stock object, selected or not (DCs must be gone).
void GdiFreeAllObjects();
// Number of live non-stock objects (for leak checks in tests).
std::size_t GdiLiveObjectCount();

template <typename T>
T* GdiRegister(std::unique_ptr<T> obj) {
  GdiRegisterObject(obj.get());  // the record is freed when this runs out of memory
  return obj.release();
}

// Runs the body of a call that makes objects or needs working memory. When
// memory runs out the call fails as the call it stands in for does when the
// system has no resources left: it answers `failure` (NULL, 0, FALSE, ERROR),
// with what it had made freed, and its caller goes on.
template <typename R, typename F>
R GdiUnlessOutOfMemory(R failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

// The default colour of a system colour index (COLOR_*); 0 for unknown.
COLORREF GdiSystemColor(int index);
