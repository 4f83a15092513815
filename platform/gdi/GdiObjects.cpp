/*
 * Keeps a process-wide registry of live GDI objects and implements the calls that make, select,
 * query and delete them. The creating calls build a record in a unique_ptr and hand it to
 * GdiRegister, which makes the record's address its handle; later calls look that handle up before
 * touching the record. Selecting an object raises its selectCount and letting go lowers it, and
 * DeleteObject reads that count to choose between freeing now and marking the record doomed. Stock
 * objects are made on first request, cached for the life of the process and passed over by
 * deletion and leak counting.
 */
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gdi/Clip.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/HandleSet.h"
#include "platform/gdi/Palettes.h"

namespace {

// Every call that takes an object handle looks it up here, so held blits
// run first.
GdiHandleSET<HGDIOBJ__>& Registry() {
  // Built on first use, so an object may be registered at any point of start-up.
  static GdiHandleSET<HGDIOBJ__> live;
  GdiFlushHeldBlits();
  return live;
}

// A registered object as its record, or null when it is of another kind.
template <typename T>
T* As(HGDIOBJ obj) {
  // The kind is read from the record itself, so obj must already be known to be live.
  return obj->ObjectKind() == T::kKind ? static_cast<T*>(obj) : nullptr;
}

// Membership is tested on the pointer value first; only a registered handle is then dereferenced
// by As.
template <typename T>
T* Lookup(HGDIOBJ obj) {
  if (!Registry().Has(obj)) return nullptr;
  return As<T>(obj);
}

// GdiSelectable is a second base of each record, so the cast has to pass through the concrete type
// to get the pointer adjusted. Regions have no such base and give null, which callers take as
// "never counted, never stock".
GdiSelectable* SelectableOf(HGDIOBJ obj) {
  switch (obj->ObjectKind()) {
    case GdiBitmap::kKind: return static_cast<GdiBitmap*>(obj);
    case GdiBrush::kKind: return static_cast<GdiBrush*>(obj);
    case GdiPen::kKind: return static_cast<GdiPen*>(obj);
    case GdiPalette::kKind: return static_cast<GdiPalette*>(obj);
    case GdiFont::kKind: return static_cast<GdiFont*>(obj);
    default: return nullptr;
  }
}

bool IsStock(HGDIOBJ obj) {
  GdiSelectable* s = SelectableOf(obj);
  return s && s->stock;
}

// Builds the object for one stock index, or null for an index that has none. The stock flag is set
// before registering, so the object is never live without it.
HGDIOBJ MakeStock(int index) {
  switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
    case DC_BRUSH: {
      // Indexed by the stock number itself: WHITE_BRUSH to BLACK_BRUSH are 0 to 4, so DKGRAY_BRUSH
      // (3) gives 0x404040. NULL_BRUSH and DC_BRUSH lie outside the table and must be handled
      // before it is read.
      static const COLORREF kGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
      auto b = std::make_unique<GdiBrush>();
      if (index == NULL_BRUSH) b->style = BS_NULL;
      else if (index == DC_BRUSH) b->colour = 0xFFFFFF;
      else b->colour = kGreys[index];
      b->stock = true;
      return GdiRegister(std::move(b));
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
    case DC_PEN: {
      auto p = std::make_unique<GdiPen>();
      p->colour = index == WHITE_PEN ? 0xFFFFFF : 0;
      if (index == NULL_PEN) p->style = PS_NULL;
      p->stock = true;
      return GdiRegister(std::move(p));
    }
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT: {
      auto f = std::make_unique<GdiFont>();
      bool fixed = index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT ||
                   index == SYSTEM_FIXED_FONT;
      // In a logical font a negative height asks for a character height and a positive one for a
      // cell height, so -11 and 16 are not on the same scale.
      f->desc.lfHeight = index == DEFAULT_GUI_FONT ? -11 : 16;
      f->desc.lfWeight = index == SYSTEM_FONT || index == DEVICE_DEFAULT_FONT ? 700 : 400;
      f->desc.lfPitchAndFamily = fixed ? 0x31 : 0x22;  // FIXED_PITCH|FF_MODERN, VARIABLE|FF_SWISS
      std::strcpy(f->desc.lfFaceName, fixed ? "Courier" : (index == DEFAULT_GUI_FONT
                                                             ? "MS Sans Serif" : "System"));
      f->stock = true;
      return GdiRegister(std::move(f));
    }
    case DEFAULT_PALETTE: {
      auto p = std::make_unique<GdiPalette>();
      p->entries = GdiDefaultPaletteEntries();
      p->stock = true;
      return GdiRegister(std::move(p));
    }
    default:
      return nullptr;
  }
}

// Puts obj in a DC's slot and returns what was there. The new object is held before the old one is
// let go, so selecting the object already in the slot takes its count from 1 to 2 and back to 1,
// never through 0.
template <typename T>
T* Swap(T*& slot, T* obj) {
  T* old = slot;
  GdiHold(obj);
  slot = obj;
  GdiLetGo(old);
  return old;
}

}  // namespace

void GdiRegisterObject(HGDIOBJ obj) { Registry().Insert(obj); }

// The handles are gathered first because erasing while walking All() would change the set under
// the loop. Stock objects must survive, since GetStockObject and GdiStockBitmap keep their
// pointers in statics and would go on handing them out.
void GdiFreeAllObjects() {
  std::vector<HGDIOBJ> doomed;
  for (const HGDIOBJ__* o : Registry().All()) {
    if (!IsStock(const_cast<HGDIOBJ>(o))) doomed.push_back(const_cast<HGDIOBJ>(o));
  }
  for (HGDIOBJ o : doomed) {
    Registry().Erase(o);
    delete o;
  }
}

// Doomed objects are not counted: DeleteObject has already taken them out of the registry.
std::size_t GdiLiveObjectCount() {
  std::size_t n = 0;
  for (const HGDIOBJ__* o : Registry().All()) {
    if (!IsStock(const_cast<HGDIOBJ>(o))) ++n;
  }
  return n;
}

GdiBitmap* GdiAsBitmap(HGDIOBJ obj) { return Lookup<GdiBitmap>(obj); }
GdiBrush* GdiAsBrush(HGDIOBJ obj) { return Lookup<GdiBrush>(obj); }
GdiPen* GdiAsPen(HGDIOBJ obj) { return Lookup<GdiPen>(obj); }
GdiRegion* GdiAsRegion(HGDIOBJ obj) { return Lookup<GdiRegion>(obj); }
GdiPalette* GdiAsPalette(HGDIOBJ obj) { return Lookup<GdiPalette>(obj); }
GdiFont* GdiAsFont(HGDIOBJ obj) { return Lookup<GdiFont>(obj); }

// Every caller shares the one object per index. DC_PEN is the highest index; a number within range
// that has no object stays null in the table and is tried again on the next call.
HGDIOBJ GetStockObject(int index) {
  static HGDIOBJ stock[DC_PEN + 1] = {};
  if (index < 0 || index > DC_PEN) return nullptr;
  if (!stock[index]) stock[index] = MakeStock(index);
  return stock[index];
}

// The stock flag lets many memory DCs hold this bitmap at once and makes DeleteObject leave it
// alone.
HBITMAP GdiStockBitmap() {
  static HBITMAP stock = [] {
    auto bm = GdiMakeBitmap(1, 1, 1, false);
    bm->stock = true;
    std::memset(bm->Bits(), 0xFF, bm->store.size());  // the default bitmap is white
    return static_cast<HBITMAP>(GdiRegister(std::move(bm)));
  }();
  return stock;
}

// Answers the object that was selected before, which the caller normally selects back when done.
// Null means failure, and the DC's slots are then unchanged.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !Registry().Has(obj)) return nullptr;
  GdiDcState& s = dc->state;
  switch (obj->ObjectKind()) {
    case GdiBrush::kKind: return Swap(s.brush, static_cast<GdiBrush*>(obj));
    case GdiPen::kKind: return Swap(s.pen, static_cast<GdiPen*>(obj));
    case GdiFont::kKind: return Swap(s.font, static_cast<GdiFont*>(obj));
    case GdiPalette::kKind: return Swap(s.palette, static_cast<GdiPalette*>(obj));
    case GdiRegion::kKind: {
      int kind = SelectClipRgn(hdc, static_cast<GdiRegion*>(obj));
      // For a region the answer is the region kind from SelectClipRgn carried in a handle, not a
      // previous object, so it must not be selected back or dereferenced.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(kind));
    }
    case GdiBitmap::kKind: {
      auto* bm = static_cast<GdiBitmap*>(obj);
      if (!dc->memory) return nullptr;
      // Must come before the count test: the bitmap's own hold by this DC makes its count 1, and
      // selecting it again would otherwise be refused.
      if (bm == s.bitmap) return bm;
      // A bitmap can be held by one memory DC at a time; the shared default
      // bitmap is the exception.
      if (bm->selectCount > 0 && !bm->stock) return nullptr;
      GdiBitmap* old = Swap(s.bitmap, bm);
      GdiDcClipChanged(dc);
      return old;
    }
    default: return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!Registry().Has(obj)) return FALSE;
  // Deleting a stock object reports success and does nothing, so callers may delete whatever
  // handle they were given.
  if (IsStock(obj)) return TRUE;
  GdiSelectable* sel = SelectableOf(obj);
  if (sel && sel->selectCount > 0) {
    // A selected bitmap stays; other objects go when their DCs let go.
    if (As<GdiBitmap>(obj)) return FALSE;
    // The handle dies now but the record stays, because DCs still point at it. A brush selected
    // into two DCs has count 2; GdiLetGo takes it to 1, then to 0, and deletes it there.
    sel->doomed = true;
    Registry().Erase(obj);
    return TRUE;
  }
  Registry().Erase(obj);
  delete obj;
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  if (!Registry().Has(obj)) return 0;
  return obj->ObjectKind();
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_PEN: return dc->state.pen;
    case OBJ_FONT: return dc->state.font;
    case OBJ_PAL: return dc->state.palette;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: return nullptr;
  }
}

BOOL UnrealizeObject(HGDIOBJ obj) { return Registry().Has(obj) ? TRUE : FALSE; }
BOOL GdiFlush() {
  GdiFlushHeldBlits();
  return TRUE;
}

// Fills out with the description record that fits the object's kind. Without a buffer it answers
// the full record size; with one it copies at most size bytes and answers how many, so a short
// buffer gets a truncated record rather than an error.
int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  if (!Registry().Has(obj) || size < 0) return 0;
  auto give = [&](const void* rec, int recSize) {
    if (!out) return recSize;
    int n = std::min(size, recSize);
    std::memcpy(out, rec, static_cast<std::size_t>(n));
    return n;
  };
  if (auto* bm = As<GdiBitmap>(obj)) {
    DIBSECTION ds{};
    ds.dsBm.bmType = 0;
    ds.dsBm.bmWidth = bm->width;
    ds.dsBm.bmHeight = bm->height;
    // DIB rows are padded to 4 bytes and DDB rows to 2: three pixels at 24 bpp take 9 bytes, which
    // makes 12 for a DIB section and 10 for a DDB.
    ds.dsBm.bmWidthBytes = bm->isDib ? static_cast<LONG>(DibStride(bm->width, bm->bpp))
                                     : bm->stride;
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(bm->bpp);
    ds.dsBm.bmBits = bm->isDib ? bm->Bits() : nullptr;
    // A DIB section gives the long record only when the buffer can hold all of it, or when just
    // the size is asked for. A caller passing sizeof(BITMAP) gets the plain BITMAP, with the bits
    // pointer filled in.
    if (bm->isDib && (size >= static_cast<int>(sizeof(DIBSECTION)) || !out)) {
      ds.dsBmih = bm->dibHeader;
      for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = bm->masks[i];
      return give(&ds, sizeof(DIBSECTION));
    }
    return give(&ds.dsBm, sizeof(BITMAP));
  }
  if (auto* b = As<GdiBrush>(obj)) {
    LOGBRUSH lb{b->style, b->colour, static_cast<std::uintptr_t>(b->hatch)};
    return give(&lb, sizeof(lb));
  }
  if (auto* p = As<GdiPen>(obj)) {
    LOGPEN lp{p->style, POINT{p->width, 0}, p->colour};
    return give(&lp, sizeof(lp));
  }
  if (auto* f = As<GdiFont>(obj)) return give(&f->desc, sizeof(LOGFONTA));
  if (auto* pal = As<GdiPalette>(obj)) {
    // For a palette the answer is only the entry count, as one WORD; the colours are not part of
    // it.
    WORD n = static_cast<WORD>(pal->entries.size());
    return give(&n, sizeof(n));
  }
  return 0;
}

// Incremented before it is returned, so the first stamp is 1 and 0 stays free to mean "no bitmap".
// The atomic counter keeps stamps distinct across threads.
std::uint64_t GdiNextWriteStamp() {
  static std::atomic<std::uint64_t> stamps{0};
  return ++stamps;
}

std::uint64_t GdiBitmapWriteStamp(HBITMAP bitmap) {
  // The look-up goes through Registry(), so blits still held are run before the stamp is read.
  const GdiBitmap* bm = GdiAsBitmap(bitmap);
  return bm ? bm->writeStamp : 0;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  // The pattern of the creating calls here: the unique_ptr owns the record until it is registered,
  // so running out of memory at either step frees it and answers null.
  return GdiUnlessOutOfMemory<HBRUSH>(nullptr, [&]() -> HBRUSH {
    auto b = std::make_unique<GdiBrush>();
    b->colour = colour;
    return GdiRegister(std::move(b));
  });
}

namespace {

// The brush objects the creating calls register (null when the description
// makes none).
std::unique_ptr<GdiBrush> HatchBrushObject(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_unique<GdiBrush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->colour = colour;
  return b;
}

// Copies the bitmap, pixels included, so the caller may delete or redraw its own afterwards.
std::unique_ptr<GdiBrush> PatternBrushObject(HBITMAP bitmap) {
  GdiBitmap* src = GdiAsBitmap(bitmap);
  if (!src) return nullptr;
  auto b = std::make_unique<GdiBrush>();
  b->style = BS_PATTERN;
  b->pattern = std::make_unique<GdiBitmap>(*src);
  // The copy also takes over the source's bookkeeping. It is selected nowhere and owned by the
  // brush alone, so these start afresh.
  b->pattern->selectCount = 0;
  b->pattern->stock = false;
  b->pattern->doomed = false;
  return b;
}

// Unpacks the header, colour table and bits into a bitmap of the brush's own, so packed need not
// outlive the call. Palette indices are kept beside it for DIB_PAL_COLORS tables. A description
// that cannot be unpacked gives null.
std::unique_ptr<GdiBrush> DibPatternBrushObject(const void* packed, UINT usage) {
  if (!packed) return nullptr;
  const auto* info = static_cast<const BITMAPINFO*>(packed);
  std::vector<WORD> indices;
  auto bm = GdiBitmapFromPackedDib(info, usage, &indices);
  if (!bm) return nullptr;
  auto b = std::make_unique<GdiBrush>();
  b->style = BS_DIBPATTERNPT;
  b->usage = usage;
  b->paletteIndices = std::move(indices);
  b->pattern = std::move(bm);
  return b;
}

// A hatched or pattern brush's object from its description; null for any
// other style.
std::unique_ptr<GdiBrush> DrawnBrushObject(const LOGBRUSH& lb) {
  // lbHatch changes meaning with the style: a hatch number, a bitmap handle or a pointer to a
  // packed DIB. For the DIB styles lbColor is no colour but the colour table usage.
  switch (lb.lbStyle) {
    case BS_HATCHED: return HatchBrushObject(static_cast<int>(lb.lbHatch), lb.lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return PatternBrushObject(reinterpret_cast<HBITMAP>(lb.lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8: return DibPatternBrushObject(reinterpret_cast<const void*>(lb.lbHatch), lb.lbColor);
    default: return nullptr;
  }
}

// Kept apart from building the object, because ExtCreatePen wants a brush that is never
// registered. A null description result passes through as the failed call's answer.
HBRUSH RegisterBrush(std::unique_ptr<GdiBrush> b) { return b ? GdiRegister(std::move(b)) : nullptr; }

}  // namespace

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  return GdiUnlessOutOfMemory<HBRUSH>(nullptr, [&]() -> HBRUSH { return RegisterBrush(HatchBrushObject(hatch, colour)); });
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  return GdiUnlessOutOfMemory<HBRUSH>(nullptr, [&]() -> HBRUSH { return RegisterBrush(PatternBrushObject(bitmap)); });
}

HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT usage) {
  return GdiUnlessOutOfMemory<HBRUSH>(nullptr,
                                      [&]() -> HBRUSH { return RegisterBrush(DibPatternBrushObject(packed, usage)); });
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // Answers the shared stock brush instead of a new one; a caller that deletes it as its own
    // does no harm, since DeleteObject skips stock objects.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    default:
      return GdiUnlessOutOfMemory<HBRUSH>(nullptr, [&]() -> HBRUSH { return RegisterBrush(DrawnBrushObject(*lb)); });
  }
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  return GdiUnlessOutOfMemory<HPEN>(nullptr, [&]() -> HPEN {
    // Only the style field is checked, so field values 9 to 15 are refused; other bits of style
    // are stored as given.
    if ((style & PS_STYLE_MASK) > PS_ALTERNATE) return nullptr;
    auto p = std::make_unique<GdiPen>();
    p->style = static_cast<UINT>(style);
    // Width 0 or less becomes a cosmetic pen one pixel wide, while width 3 stays 3 logical units
    // and scales with the mapping.
    p->width = width < 1 ? 1 : width;
    p->cosmetic = width < 1;
    p->colour = colour;
    return GdiRegister(std::move(p));
  });
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

// Makes a plain pen with CreatePen, then fills in on its record what that call cannot express:
// dashes, caps, joins and a brush.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count, const DWORD* entries) {
  return GdiUnlessOutOfMemory<HPEN>(nullptr, [&]() -> HPEN {
    if (!brush) return nullptr;
    if (brush->lbStyle == BS_NULL) return static_cast<HPEN>(GetStockObject(NULL_PEN));
    // Clamped before the cast, as a large DWORD could turn negative: 0xFFFFFFFF would become -1
    // and be taken by CreatePen for a thin cosmetic pen. It becomes 32767 instead.
    int w = width > 0x7FFF ? 0x7FFF : static_cast<int>(width);
    const bool user = (style & PS_STYLE_MASK) == PS_USERSTYLE;
    // A user style needs 1 to 16 entries, not all of them 0.
    if (user && (!entries || count == 0 || count > 16 || std::all_of(entries, entries + count, [](DWORD d) { return d == 0; })))
      return nullptr;
    // The dashes are copied first, so that nothing can fail once the pen
    // is made.
    std::vector<DWORD> dashes;
    if (user) dashes.assign(entries, entries + count);
    // A user style goes in as PS_SOLID and is replaced below, together with its dash lengths. The
    // look-up on the next line finds nothing if CreatePen refused the style or ran out of memory,
    // and null is then returned.
    HPEN pen = CreatePen(static_cast<int>(user ? PS_SOLID : style & PS_STYLE_MASK), w, brush->lbColor);
    if (GdiPen* p = GdiAsPen(pen)) {
      if (user) {
        p->style = PS_USERSTYLE;
        p->userStyle = std::move(dashes);
      }
      // The type bits overrule what CreatePen derived from the width: a geometric pen of width 0
      // ends as width 1 and scales with the mapping.
      p->cosmetic = (style & PS_TYPE_MASK) != PS_GEOMETRIC;
      if (!p->cosmetic) {
        p->endCap = style & PS_ENDCAP_MASK;
        p->join = style & PS_JOIN_MASK;
        // Null for a solid brush, which leaves the pen painting its colour. Otherwise the pen owns
        // the brush, which has no handle and goes with the pen.
        p->brush = DrawnBrushObject(*brush);
      }
    }
    return pen;
  });
}

HFONT CreateFontIndirectA(const LOGFONTA* desc) {
  return GdiUnlessOutOfMemory<HFONT>(nullptr, [&]() -> HFONT {
    if (!desc) return nullptr;
    auto f = std::make_unique<GdiFont>();
    f->desc = *desc;
    // A caller may have filled all of the name's bytes; the last is forced to 0 so that later
    // readers find a terminated string.
    f->desc.lfFaceName[LF_FACESIZE - 1] = 0;
    return GdiRegister(std::move(f));
  });
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // lf starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
  // terminated. A null face leaves it empty.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

COLORREF GdiSystemColor(int index) {
  // The classic grey scheme.
  static const COLORREF kColours[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
      RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
      RGB(255, 255, 225)};
  // The table holds 25 colours, indexes 0 to 24: 5 gives white and 24 the pale yellow RGB(255,
  // 255, 225). The 0 answered outside that range is also black, so it does not by itself tell an
  // unknown index.
  if (index < 0 || index >= static_cast<int>(sizeof(kColours) / sizeof(kColours[0]))) return 0;
  return kColours[index];
}
