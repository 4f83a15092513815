// The Windows metafile player (see the header).
#include "media/metafile/WmfFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "media/metafile/MetaBits.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"

namespace {

constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kHeaderBytes = 18;

// Calls fn(function, params, words) for every record after the header up to
// the metafile's size and the end of the bytes; a record of fewer than three
// words (a size of 0 included), one running past the end, or the end record
// stops the walk.
template <typename Fn>
void ForEachRecord(const std::uint8_t* view, std::size_t viewSize, Fn&& fn) {
  if (!view || viewSize < kHeaderBytes) return;
  const std::uint64_t declared = static_cast<std::uint64_t>(ReadU32(view + 6)) * 2;
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(declared, viewSize));
  std::size_t pos = kHeaderBytes;
  while (pos + 6 <= end) {
    const std::uint64_t words = ReadU32(view + pos);
    const unsigned function = ReadU16(view + pos + 4);
    if (words < 3 || words * 2 > end - pos || function == 0) break;
    fn(function, view + pos + 6, static_cast<std::size_t>(words - 3));
    pos += static_cast<std::size_t>(words * 2);
  }
}

struct ScreenMetrics {
  int dpiX = 96, dpiY = 96, width = 800, height = 600;
};

ScreenMetrics QueryScreen() {
  ScreenMetrics m;
  if (HDC screen = GetDC(nullptr)) {
    m.dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    m.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    m.width = GetDeviceCaps(screen, HORZRES);
    m.height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
  }
  return m;
}

LONG ToLong(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The picture's own mapping as its records set it up: its window and
// viewport (the window the screen's size, the viewport the frame's, until
// the records set them), its mode, and whether it set a viewport extent of
// its own (which the isotropic mode then shrinks).
struct WmfMAPPING {
  OwnMAPPING own;
  int mode = MM_TEXT;
  bool ownViewportExt = false;
  // The text justification the records set, a length the mapping sizes
  // where text is drawn; kept and given back with the mapping.
  MetaJUSTIFICATION justification;
};

struct CWmfFile::Walk {
  HDC dc;
  MetaDcState* state;
  RECT target;
  BOOL black;
  int screenW, screenH;
  MetaObjectTable table;
  // The picture's frame in its device units (the screen's pixels): the
  // placeable header's box, or the screen. It is stretched over the target.
  double frame[4];
  WmfMAPPING mapping;
  // What the picture's SAVEDC keeps of its mapping, at each of its saves
  // standing.
  std::vector<WmfMAPPING> saved;
};

CWmfFile::~CWmfFile() {
  CWmfFile::UnmapFile();
  if (m_hMetaFile) DeleteMetaFile(m_hMetaFile);
}

BOOL CWmfFile::MapFile(const char* path) {
  CWmfFile::UnmapFile();
  if (m_hMetaFile) {
    DeleteMetaFile(m_hMetaFile);
    m_hMetaFile = nullptr;
  }
  return MapWholeFile(path) ? TRUE : FALSE;
}

void CWmfFile::UnmapFile() {
  if (m_bLocal) {
    m_local.clear();
    m_local.shrink_to_fit();
    m_pView = nullptr;
    m_nViewSize = 0;
  } else {
    UnmapWholeFile();
  }
}

BOOL CWmfFile::LoadBits(const char* path) {
  if (!m_pView || m_nViewSize < 4 || ReadU32(m_pView) != kPlaceableKey) {
    m_bLocal = false;
    m_hMetaFile = GetMetaFileA(path);
    return m_hMetaFile ? TRUE : FALSE;
  }
  m_bLocal = true;
  if (m_nViewSize < kPlaceableBytes + kHeaderBytes) {
    UnmapWholeFile();
    return FALSE;
  }
  std::memcpy(m_placeable, m_pView, kPlaceableBytes);
  const std::uint8_t* bits = m_pView + kPlaceableBytes;
  const std::uint64_t declared = static_cast<std::uint64_t>(ReadU32(bits + 6)) * 2;
  const std::size_t size =
      static_cast<std::size_t>(std::min<std::uint64_t>(declared, m_nViewSize - kPlaceableBytes));
  m_hMetaFile = SetMetaFileBitsEx(static_cast<UINT>(size), bits);
  UnmapWholeFile();
  if (!m_hMetaFile) return FALSE;
  const UINT need = GetMetaFileBitsEx(m_hMetaFile, 0, nullptr);
  m_local.assign(need, 0);
  if (need == 0 || GetMetaFileBitsEx(m_hMetaFile, need, m_local.data()) != need) {
    DeleteMetaFile(m_hMetaFile);
    m_hMetaFile = nullptr;
    m_local.clear();
    return FALSE;
  }
  m_pView = m_local.data();
  m_nViewSize = m_local.size();
  return TRUE;
}

BOOL CWmfFile::Load(const char* path) {
  if (!MapFile(path) || !LoadBits(path) || m_nViewSize < kHeaderBytes) return FALSE;
  std::memcpy(m_header, m_pView, kHeaderBytes);
  return TRUE;
}

void CWmfFile::GetBounds(RECT* bounds) {
  if (!bounds) return;
  *bounds = RECT{0, 0, 0, 0};
  const ScreenMetrics s = QueryScreen();
  if (m_bLocal) {
    const std::int64_t inch = ReadU16(m_placeable + 14);
    if (inch == 0) return;
    *bounds = RECT{ToLong(s.dpiX * std::int64_t{ReadS16(m_placeable + 6)} / inch),
                   ToLong(s.dpiY * std::int64_t{ReadS16(m_placeable + 8)} / inch),
                   ToLong(s.dpiX * std::int64_t{ReadS16(m_placeable + 10)} / inch),
                   ToLong(s.dpiY * std::int64_t{ReadS16(m_placeable + 12)} / inch)};
    return;
  }
  std::int64_t orgX = 0, orgY = 0, extX = 0, extY = 0;
  ForEachRecord(m_pView, m_nViewSize, [&](unsigned fn, const std::uint8_t* p, std::size_t words) {
    if (words < 2) return;
    if (fn == 0x020B) {
      orgY = ReadS16(p);
      orgX = ReadS16(p + 2);
    } else if (fn == 0x020C) {
      extY = ReadS16(p);
      extX = ReadS16(p + 2);
    }
  });
  const std::int64_t width = s.dpiX * std::llabs(extX - orgX);
  const std::int64_t height = s.dpiY * std::llabs(extY - orgY);
  std::int64_t u = 576;
  if (s.width < width / u || s.height < height / u) {
    u = 1000;
    if (s.width < width / u || s.height < height / u) u = 1440;
  }
  *bounds = RECT{0, 0, ToLong(width / u), ToLong(height / u)};
}

void CWmfFile::Play(HDC dc, const RECT* target, BOOL black) {
  if (!dc || !target || !m_pView || m_nViewSize < kHeaderBytes) return;
  if (target->right == target->left || target->bottom == target->top) return;
  Walk walk{dc, nullptr, *target, black, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES),
            MetaObjectTable(ReadU16(m_pView + 10), dc), {}, {}, {}};
  RECT frame{0, 0, walk.screenW, walk.screenH};
  if (m_bLocal) GetBounds(&frame);
  walk.frame[0] = frame.left, walk.frame[1] = frame.top, walk.frame[2] = frame.right, walk.frame[3] = frame.bottom;
  ResetWindowExt(walk);
  ResetViewportExt(walk);
  ResetViewportOrg(walk);
  if (m_bLocal) walk.mapping.own.windowOrg[0] = ReadS16(m_placeable + 6), walk.mapping.own.windowOrg[1] = ReadS16(m_placeable + 8);
  // The DC is put back before the table's objects are deleted.
  MetaDcState saved(dc);
  walk.state = &saved;
  MetaStartPass(dc, black);
  FitOwnMapping(walk.mapping.own, walk.frame, walk.target);
  ForEachRecord(m_pView, m_nViewSize, [&](unsigned fn, const std::uint8_t* p, std::size_t words) {
    PlayRecord(walk, fn, p, words);
  });
}

void CWmfFile::ResetWindowExt(Walk& w) {
  // A placeable picture's records are in its header's units over its
  // bounding box; a plain one's in the screen's pixels.
  if (m_bLocal) {
    w.mapping.own.windowExt[0] = ReadS16(m_placeable + 10) - ReadS16(m_placeable + 6);
    w.mapping.own.windowExt[1] = ReadS16(m_placeable + 12) - ReadS16(m_placeable + 8);
  } else {
    w.mapping.own.windowExt[0] = w.screenW, w.mapping.own.windowExt[1] = w.screenH;
  }
}

void CWmfFile::ResetViewportExt(Walk& w) {
  w.mapping.own.viewportExt[0] = w.frame[2] - w.frame[0], w.mapping.own.viewportExt[1] = w.frame[3] - w.frame[1];
  w.mapping.ownViewportExt = false;
}

void CWmfFile::ResetViewportOrg(Walk& w) {
  w.mapping.own.viewportOrg[0] = w.frame[0], w.mapping.own.viewportOrg[1] = w.frame[1];
}

void CWmfFile::SetOwnMapMode(Walk& w, int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  WmfMAPPING& m = w.mapping;
  m.mode = mode;
  if (mode == MM_TEXT) {
    // The extents the picture started with.
    ResetWindowExt(w);
    ResetViewportExt(w);
  } else if (const int units = FixedUnitsPerInch(mode)) {
    // Units of the screen's resolution, y counting up from the window
    // origin; the records' extents are not taken while the mode lasts.
    const ScreenMetrics s = QueryScreen();
    const double perInch[2] = {static_cast<double>(s.dpiX), static_cast<double>(s.dpiY)};
    m.own.SetFixedUnits(units, perInch);
    m.ownViewportExt = true;
  }
  // The isotropic and anisotropic modes keep the extents until the records set them.
}

void CWmfFile::SetOwnExtent(Walk& w, bool viewport, LONG x, LONG y) {
  WmfMAPPING& m = w.mapping;
  // A mode of fixed units keeps its own extents.
  if (FixedUnitsPerInch(m.mode)) return;
  // (1, 1) gives back the extent the picture started with.
  if (x == 1 && y == 1) {
    if (viewport) ResetViewportExt(w);
    else ResetWindowExt(w);
  } else {
    double* extent = viewport ? m.own.viewportExt : m.own.windowExt;
    extent[0] = x, extent[1] = y;
    if (viewport) m.ownViewportExt = true;
  }
  if (m.mode == MM_ISOTROPIC && m.ownViewportExt) m.own.MakeIsotropic();
}

void CWmfFile::ScaleOwnExtent(Walk& w, bool viewport, const LONG ratio[4]) {
  WmfMAPPING& m = w.mapping;
  if (FixedUnitsPerInch(m.mode) || !OwnMAPPING::ScaleExtent(viewport ? m.own.viewportExt : m.own.windowExt, ratio))
    return;
  if (viewport) m.ownViewportExt = true;
  if (m.mode == MM_ISOTROPIC && m.ownViewportExt) m.own.MakeIsotropic();
}

namespace {

bool IsDrawingRecord(unsigned fn) {
  switch (fn) {
    case 0x0213: case 0x0324: case 0x0325: case 0x0418: case 0x041B: case 0x0419: case 0x041F:
    case 0x0521: case 0x0538: case 0x0548: case 0x061C: case 0x061D: case 0x0817: case 0x0830:
    case 0x081A: case 0x0922: case 0x0940: case 0x0A32: case 0x0B23: case 0x0B41: case 0x0D33:
    case 0x0F43:
      return true;
    default:
      return false;
  }
}

// A bitmap from a 16-bit bitmap description (10 bytes, then the bits);
// null when the description or its bits do not fit in the bytes given.
HBITMAP Bitmap16(const std::uint8_t* p, std::size_t size, std::size_t bitsAt) {
  if (size < bitsAt || bitsAt < 10) return nullptr;
  BITMAP bm{};
  bm.bmWidth = ReadS16(p + 2);
  bm.bmHeight = ReadS16(p + 4);
  bm.bmWidthBytes = ReadS16(p + 6);
  bm.bmPlanes = p[8];
  bm.bmBitsPixel = p[9];
  const unsigned bpp = bm.bmBitsPixel;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmPlanes != 1 ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
    return nullptr;
  const std::int64_t minRow = ((std::int64_t{bm.bmWidth} * bpp + 15) / 16) * 2;
  if (bm.bmWidthBytes < minRow) return nullptr;
  if (std::int64_t{bm.bmWidthBytes} * bm.bmHeight > static_cast<std::int64_t>(size - bitsAt)) return nullptr;
  bm.bmBits = const_cast<std::uint8_t*>(p + bitsAt);
  return CreateBitmapIndirect(&bm);
}

HBITMAP BitmapFromDIB(const PackedDIB& dib) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(screen, dib.Header(), CBM_INIT, dib.Bits(), dib.Info(), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// Draws a bitmap with BitBlt or StretchBlt from a memory DC.
void BlitBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y, LONG w, LONG h, LONG sx, LONG sy, LONG sw, LONG sh,
                DWORD rop, bool stretch, bool black) {
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (black) MetaBlackenSource(memory);
  if (stretch)
    StretchBlt(dc, x, y, w, h, memory, sx, sy, sw, sh, rop);
  else
    BitBlt(dc, x, y, w, h, memory, sx, sy, rop);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

}  // namespace

void CWmfFile::PlayRecord(Walk& w, unsigned fn, const std::uint8_t* p, std::size_t words) {
  HDC dc = w.dc;
  const std::size_t bytes = words * 2;
  auto S = [&](std::size_t i) -> LONG { return ReadS16(p + 2 * i); };
  auto U = [&](std::size_t i) -> unsigned { return ReadU16(p + 2 * i); };
  auto U32 = [&](std::size_t i) -> std::uint32_t { return ReadU32(p + 2 * i); };
  auto Colour = [&](std::size_t i) -> COLORREF { return w.black ? 0 : U32(i); };
  auto Need = [&](std::size_t n) { return words >= n; };
  // Nothing of a picture mapped to no extent can be placed.
  if (IsDrawingRecord(fn) && (m_nNumX == 0 || m_nNumY == 0 || m_nDenX == 0 || m_nDenY == 0)) return;
  std::optional<MetaSizedDrawing> sized;
  if (IsDrawingRecord(fn)) sized.emplace(*this, dc, w.table, &w.mapping.justification);

  switch (fn) {
    case 0x001E: {  // SAVEDC: the picture's mapping is kept with it
      const int before = w.state->PictureDepth();
      w.state->PictureSave();
      if (w.state->PictureDepth() > before) w.saved.push_back(w.mapping);
      break;
    }
    case 0x0035: RealizePalette(dc); break;
    case 0x0037:    // SETPALENTRIES
    case 0x0436:    // ANIMATEPALETTE
      if (Need(2) && bytes >= 4 + std::size_t{U(1)} * 4) {
        std::vector<PALETTEENTRY> entries(U(1));
        if (!entries.empty()) std::memcpy(entries.data(), p + 4, entries.size() * 4);
        HPALETTE palette = static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
        if (fn == 0x0037) SetPaletteEntries(palette, U(0), static_cast<UINT>(entries.size()), entries.data());
        else AnimatePalette(palette, U(0), static_cast<UINT>(entries.size()), entries.data());
      }
      break;
    case 0x00F7:  // CREATEPALETTE
      if (Need(2) && U(1) > 0 && bytes >= 4 + std::size_t{U(1)} * 4) {
        std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + std::size_t{U(1)} * 4);
        std::memcpy(block.data(), p, 4 + std::size_t{U(1)} * 4);
        w.table.AddGdiHandle(CreatePalette(reinterpret_cast<const LOGPALETTE*>(block.data())));
      }
      break;
    case 0x0102: if (Need(1)) SetBkMode(dc, S(0)); break;
    case 0x0103:  // SETMAPMODE: the picture's own, acting on its coordinates; the DC keeps its mode
      if (Need(1)) SetOwnMapMode(w, S(0));
      break;
    case 0x0104: if (Need(1)) SetROP2(dc, w.black ? MetaMaskRop2(S(0)) : S(0)); break;
    case 0x0106: if (Need(1)) SetPolyFillMode(dc, S(0)); break;
    case 0x0107: if (Need(1)) SetStretchBltMode(dc, S(0)); break;
    case 0x012E: if (Need(1)) SetTextAlign(dc, U(0)); break;
    case 0x0127: {  // RESTOREDC
      if (!Need(1)) break;
      w.state->PictureRestore(S(0));
      const auto depth = static_cast<std::size_t>(w.state->PictureDepth());
      if (depth < w.saved.size()) {
        w.mapping = w.saved[depth];
        w.saved.resize(depth);
      }
      break;
    }
    case 0x0108: if (Need(1)) SetTextCharacterExtra(dc, S(0)); break;
    case 0x020A:  // SETTEXTJUSTIFICATION: count, extra
      if (Need(2) && SetTextJustification(dc, S(1), S(0))) w.mapping.justification = MetaJUSTIFICATION{S(1), S(0)};
      break;
    case 0x0231: if (Need(2)) SetMapperFlags(dc, U32(0)); break;
    case 0x0410:  // SCALEWINDOWEXT: y denominator, y numerator, x denominator, x numerator
    case 0x0412:  // SCALEVIEWPORTEXT
      if (Need(4)) {
        const LONG ratio[4] = {S(3), S(2), S(1), S(0)};
        ScaleOwnExtent(w, fn == 0x0412, ratio);
      }
      break;
    case 0x012A:
    case 0x012B:
      if (Need(1) && GetObjectType(w.table.Get(U(0))) == OBJ_REGION) {
        HRGN rgn = static_cast<HRGN>(w.table.Get(U(0)));
        if (fn == 0x012A) InvertRgn(dc, rgn); else PaintRgn(dc, rgn);
      }
      break;
    case 0x012C:
      if (Need(1) && GetObjectType(w.table.Get(U(0))) == OBJ_REGION)
        SelectClipRgn(dc, static_cast<HRGN>(w.table.Get(U(0))));
      break;
    case 0x012D:
      if (Need(1) && w.table.Get(U(0))) SelectObject(dc, w.table.Get(U(0)));
      break;
    case 0x0139:
      if (Need(1)) ResizePalette(static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL)), U(0));
      break;
    case 0x0142: {  // DIBCREATEPATTERNBRUSH
      if (!Need(2)) break;
      if (w.black) {
        w.table.AddGdiHandle(GetStockObject(BLACK_BRUSH));
        break;
      }
      PackedDIB dib;
      if (!ReadPackedDIB(p + 4, bytes - 4, nullptr, 0, U(1), &dib)) break;
      if (U(0) == BS_DIBPATTERN) {
        w.table.AddGdiHandle(CreateDIBPatternBrushPt(dib.bytes.data(), U(1)));
      } else if (HBITMAP bitmap = BitmapFromDIB(dib)) {
        w.table.AddGdiHandle(CreatePatternBrush(bitmap));
        DeleteObject(bitmap);
      }
      break;
    }
    case 0x01F0: if (Need(1)) w.table.Delete(U(0)); break;
    case 0x01F9:  // CREATEPATTERNBRUSH
      if (w.black) {
        w.table.AddGdiHandle(GetStockObject(BLACK_BRUSH));
      } else if (HBITMAP bitmap = Bitmap16(p, bytes, 32)) {
        w.table.AddGdiHandle(CreatePatternBrush(bitmap));
        DeleteObject(bitmap);
      }
      break;
    case 0x0201: if (Need(2)) SetBkColor(dc, Colour(0)); break;
    case 0x0209: if (Need(2)) SetTextColor(dc, Colour(0)); break;
    // The picture's window and viewport: its own coordinates to its
    // device units, before its frame is stretched over the target.
    case 0x020B:  // SETWINDOWORG
      if (Need(2)) w.mapping.own.windowOrg[0] = S(1), w.mapping.own.windowOrg[1] = S(0);
      break;
    case 0x020C:  // SETWINDOWEXT
    case 0x020E:  // SETVIEWPORTEXT
      if (Need(2)) SetOwnExtent(w, fn == 0x020E, S(1), S(0));
      break;
    case 0x020D:  // SETVIEWPORTORG; (0, 0) gives back the frame's corner
      if (!Need(2)) break;
      if (S(1) == 0 && S(0) == 0) ResetViewportOrg(w);
      else w.mapping.own.viewportOrg[0] = S(1), w.mapping.own.viewportOrg[1] = S(0);
      break;
    case 0x020F:  // OFFSETWINDOWORG
    case 0x0211:  // OFFSETVIEWPORTORG
      if (Need(2)) {
        double* origin = fn == 0x020F ? w.mapping.own.windowOrg : w.mapping.own.viewportOrg;
        origin[0] += S(1), origin[1] += S(0);
      }
      break;
    case 0x0213:
    case 0x0214:
      if (Need(2)) {
        POINT pt{S(1), S(0)};
        MapPoints(&pt, 1);
        if (fn == 0x0213) LineTo(dc, pt.x, pt.y); else MoveToEx(dc, pt.x, pt.y, nullptr);
      }
      break;
    case 0x0220:
      if (Need(2)) OffsetClipRgn(dc, ScaleWidth(S(1)), ScaleHeight(S(0)));
      break;
    case 0x0228:  // FILLREGION: brush first, region second
      if (Need(2) && GetObjectType(w.table.Get(U(1))) == OBJ_REGION && GetObjectType(w.table.Get(U(0))) == OBJ_BRUSH)
        FillRgn(dc, static_cast<HRGN>(w.table.Get(U(1))), static_cast<HBRUSH>(w.table.Get(U(0))));
      break;
    case 0x0234:
      if (Need(2) && GetObjectType(w.table.Get(U(0))) == OBJ_PAL)
        SelectPalette(dc, static_cast<HPALETTE>(w.table.Get(U(0))), U(1) != 0);
      break;
    case 0x02FA:  // CREATEPENINDIRECT
      if (Need(5)) {
        const LOGPEN pen{U(0), POINT{S(1), S(2)}, Colour(3)};
        w.table.AddGdiHandle(CreatePenIndirect(&pen), PenMaker(pen));
      }
      break;
    case 0x02FB: {  // CREATEFONTINDIRECT
      if (!Need(9)) break;
      // In logical units, sized when text is drawn.
      LOGFONTA lf{};
      lf.lfHeight = S(0);
      lf.lfWidth = std::abs(S(1));
      lf.lfEscapement = S(2);
      lf.lfOrientation = S(3);
      lf.lfWeight = S(4);
      std::memcpy(&lf.lfItalic, p + 10, 8);
      const std::size_t face = std::min<std::size_t>(bytes - 18, LF_FACESIZE - 1);
      std::memcpy(lf.lfFaceName, p + 18, face);
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      const LOGFONTA logical = SizedFont(lf, 1, 1);
      w.table.AddGdiHandle(CreateFontIndirectA(&logical), FontMaker(lf));
      break;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT
      if (!Need(4)) break;
      const LOGBRUSH lb = ValueBrush(LOGBRUSH{U(0), U32(1), U(3)}, w.black);
      w.table.AddGdiHandle(CreateBrushIndirect(&lb));
      break;
    }
    case 0x0324:
    case 0x0325: {  // POLYGON, POLYLINE
      if (!Need(1) || words < 1 + std::size_t{U(0)} * 2) break;
      std::vector<POINT> pts(U(0));
      for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = POINT{S(1 + 2 * i), S(2 + 2 * i)};
      MapPoints(pts.data(), static_cast<int>(pts.size()));
      if (fn == 0x0324) Polygon(dc, pts.data(), static_cast<int>(pts.size()));
      else Polyline(dc, pts.data(), static_cast<int>(pts.size()));
      break;
    }
    case 0x0415:
    case 0x0416:
    case 0x0418:
    case 0x041B: {  // EXCLUDECLIPRECT, INTERSECTCLIPRECT, ELLIPSE, RECTANGLE
      if (!Need(4)) break;
      RECT r{S(3), S(2), S(1), S(0)};
      MapRects(&r, 1);
      if (fn == 0x0415) ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
      else if (fn == 0x0416) IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      else if (fn == 0x0418) Ellipse(dc, r.left, r.top, r.right, r.bottom);
      else Rectangle(dc, r.left, r.top, r.right, r.bottom);
      break;
    }
    case 0x0419:  // FLOODFILL
      if (Need(4)) FloodFill(dc, MapX(S(3)), MapY(S(2)), Colour(0));
      break;
    case 0x0548:  // EXTFLOODFILL
      if (Need(5)) ExtFloodFill(dc, MapX(S(4)), MapY(S(3)), Colour(1), U(0));
      break;
    case 0x041F:  // SETPIXEL
      if (Need(4)) {
        POINT pt{S(3), S(2)};
        MapPoints(&pt, 1);
        SetPixelV(dc, pt.x, pt.y, Colour(0));
      }
      break;
    case 0x0429:  // FRAMEREGION
      if (Need(4) && GetObjectType(w.table.Get(U(0))) == OBJ_REGION && GetObjectType(w.table.Get(U(1))) == OBJ_BRUSH)
        FrameRgn(dc, static_cast<HRGN>(w.table.Get(U(0))), static_cast<HBRUSH>(w.table.Get(U(1))), S(3), S(2));
      break;
    case 0x0521: {  // TEXTOUT
      if (!Need(1)) break;
      const std::size_t count = U(0);
      const std::size_t at = 1 + (count + 1) / 2;
      if (words < at + 2) break;
      POINT pt{S(at + 1), S(at)};
      MapPoints(&pt, 1);
      if (w.black) SetTextColor(dc, 0);
      MetaTextOut(dc, w.table, pt.x, pt.y, 0, nullptr, p + 2, count, nullptr);
      break;
    }
    case 0x0538: {  // POLYPOLYGON
      if (!Need(1)) break;
      const std::size_t polys = U(0);
      if (polys == 0 || words < 1 + polys) break;
      std::vector<INT> counts(polys);
      std::size_t total = 0;
      for (std::size_t i = 0; i < polys; ++i) total += counts[i] = static_cast<INT>(U(1 + i));
      if (words < 1 + polys + total * 2) break;
      std::vector<POINT> pts(total);
      for (std::size_t i = 0; i < total; ++i) pts[i] = POINT{S(1 + polys + 2 * i), S(2 + polys + 2 * i)};
      MapPoints(pts.data(), static_cast<int>(total));
      PolyPolygon(dc, pts.data(), counts.data(), static_cast<int>(polys));
      break;
    }
    case 0x061C:  // ROUNDRECT
      if (Need(6)) {
        RECT r{S(5), S(4), S(3), S(2)};
        MapRects(&r, 1);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, ScaleWidth(S(1)), ScaleHeight(S(0)));
      }
      break;
    case 0x061D: {  // PATBLT
      if (!Need(6)) break;
      const LONG x = MapX(S(5)), y = MapY(S(4)), cw = ScaleWidth(S(3)), ch = ScaleHeight(S(2));
      if (w.black) MetaMaskPatBlt(dc, x, y, cw, ch, U32(0));
      else PatBlt(dc, x, y, cw, ch, U32(0));
      break;
    }
    case 0x0817:
    case 0x0830:
    case 0x081A: {  // ARC, CHORD, PIE
      if (!Need(8)) break;
      RECT r{S(7), S(6), S(5), S(4)};
      POINT pts[2] = {{S(3), S(2)}, {S(1), S(0)}};
      MapRects(&r, 1);
      MapPoints(pts, 2);
      if (fn == 0x0817) Arc(dc, r.left, r.top, r.right, r.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      else if (fn == 0x0830) Chord(dc, r.left, r.top, r.right, r.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      else Pie(dc, r.left, r.top, r.right, r.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      break;
    }
    case 0x0922:
    case 0x0940:
    case 0x0B23:
    case 0x0B41: {  // BITBLT, DIBBITBLT, STRETCHBLT, DIBSTRETCHBLT
      const bool stretch = fn == 0x0B23 || fn == 0x0B41;
      const std::size_t fixed = stretch ? 10 : 8;
      if (!Need(fixed)) break;
      // Destination x, y, width, height are the last words before the bitmap.
      LONG x = MapX(S(fixed - 1)), y = MapY(S(fixed - 2));
      LONG dw = ScaleWidth(S(fixed - 3)), dh = ScaleHeight(S(fixed - 4));
      if (!stretch) MetaUprightBox(&x, &y, &dw, &dh);
      const LONG sx = stretch ? S(5) : S(3), sy = stretch ? S(4) : S(2);
      const LONG sw = stretch ? S(3) : 0, sh = stretch ? S(2) : 0;
      // The mask copies the bitmap blackened where the operation reads it,
      // so that it covers what the transfer reaches and no more.
      const DWORD rop = w.black ? MetaMaskBlitRop(U32(0)) : U32(0);
      if (w.black && rop == 0) {
        MetaMaskPatBlt(dc, x, y, dw, dh, U32(0));
        break;
      }
      HBITMAP bitmap = nullptr;
      if (fn == 0x0922 || fn == 0x0B23) {
        bitmap = Bitmap16(p + fixed * 2, bytes - fixed * 2, 10);
      } else {
        PackedDIB dib;
        if (ReadPackedDIB(p + fixed * 2, bytes - fixed * 2, nullptr, 0, DIB_RGB_COLORS, &dib))
          bitmap = BitmapFromDIB(dib);
      }
      BlitBitmap(dc, bitmap, x, y, dw, dh, sx, sy, sw, sh, rop, stretch, w.black);
      break;
    }
    case 0x0A32: {  // EXTTEXTOUT
      if (!Need(4)) break;
      POINT pt{S(1), S(0)};
      const std::size_t count = U(2);
      const UINT options = U(3);
      std::size_t at = 4;
      RECT clip{};
      // A rectangle follows when the options ask for one; with other
      // options only when the record's size leaves room for it (the text,
      // with or without advances, may follow the options at once).
      const std::size_t text = (count + 1) / 2 * 2, rest = bytes >= 8 ? bytes - 8 : 0;
      const bool bare = !(options & (ETO_CLIPPED | ETO_OPAQUE)) &&
                        (rest == text || (rest == text + 2 * count && count != 4));
      const bool hasRect = options != 0 && !bare;
      if (hasRect) {
        if (!Need(8)) break;
        clip = RECT{S(4), S(5), S(6), S(7)};
        MapRects(&clip, 1);
        at = 8;
      }
      if (bytes < at * 2 + count) break;
      // The producer's advances, one 16-bit value a character, follow the
      // text (padded to a whole word) when the record holds them.
      const std::size_t dxAt = at * 2 + (count + 1) / 2 * 2;
      std::vector<INT> dx;
      if (count > 0 && bytes >= dxAt + count * 2) {
        dx.resize(count);
        for (std::size_t k = 0; k < count; ++k) dx[k] = ReadS16(p + dxAt + 2 * k);
        MapAdvances(pt.x, dx.data(), static_cast<int>(count), MetaTextEscapement(dc));
      }
      MapPoints(&pt, 1);
      if (w.black) SetTextColor(dc, 0);
      MetaTextOut(dc, w.table, pt.x, pt.y, options, hasRect ? &clip : nullptr, p + at * 2, count,
                  dx.empty() ? nullptr : dx.data());
      break;
    }
    case 0x0D33: {  // SETDIBTODEV
      if (!Need(9)) break;
      LONG x = MapX(S(8)), y = MapY(S(7)), dw = ScaleWidth(S(6)), dh = ScaleHeight(S(5));
      MetaUprightBox(&x, &y, &dw, &dh);
      PackedDIB dib;
      if (!ReadPackedDIB(p + 18, bytes - 18, nullptr, 0, U(0), &dib)) break;
      // The mask sends a black bitmap of the same size the same way.
      const PackedDIB shown = w.black ? MetaBlackDib(dib) : std::move(dib);
      SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(dw), static_cast<DWORD>(dh),
                        S(4), S(3), U(2), U(1), shown.Bits(), shown.Info(), w.black ? DIB_RGB_COLORS : U(0));
      break;
    }
    case 0x0F43: {  // STRETCHDIB
      if (!Need(11)) break;
      const LONG x = MapX(S(10)), y = MapY(S(9)), dw = ScaleWidth(S(8)), dh = ScaleHeight(S(7));
      const DWORD rop = w.black ? MetaMaskBlitRop(U32(0)) : U32(0);
      if (w.black && rop == 0) {
        MetaMaskPatBlt(dc, x, y, dw, dh, U32(0));
        break;
      }
      PackedDIB dib;
      if (!ReadPackedDIB(p + 22, bytes - 22, nullptr, 0, U(2), &dib)) break;
      const PackedDIB shown = w.black ? MetaBlackDib(dib) : std::move(dib);
      StretchDIBits(dc, x, y, dw, dh, S(6), S(5), S(4), S(3), shown.Bits(), shown.Info(),
                    w.black ? DIB_RGB_COLORS : U(2), rop);
      break;
    }
    default:
      break;
  }
  switch (fn) {
    case 0x0103: case 0x0127: case 0x020B: case 0x020C: case 0x020D: case 0x020E:
    case 0x020F: case 0x0211: case 0x0410: case 0x0412:
      FitOwnMapping(w.mapping.own, w.frame, w.target);
      break;
    default:
      break;
  }
}
