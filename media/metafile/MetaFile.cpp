// The metafile players' common base (see the header).
#include "media/metafile/MetaFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/afx/CodePage.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/FileApi.h"

namespace {

LONG Clamp32(std::int64_t v) {
  if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(v);
}

LONG Scale(std::int64_t v, LONG num, LONG den) {
  if (den == 0) return 0;
  return Clamp32(v * num / den);
}

bool Whole(double v) { return std::fabs(v) < 4e9 && v == std::floor(v); }

// The mapping fields of one axis: the scale k, where whole numbers allow
// as their exact fraction, else in 2^-20 steps or coarser; the value that
// lands on the target's edge (first, the logical value there), as a whole
// number, and where it lands.
void FitAxis(double kNum, double kDen, double first, LONG targetStart, LONG* src, LONG* num, LONG* den, LONG* dest) {
  const double k = kNum / kDen;
  *src = static_cast<LONG>(std::llround(std::clamp(first, -2147483648.0, 2147483647.0)));
  bool exact = false;
  if (Whole(kNum) && Whole(kDen)) {
    std::int64_t n = std::llround(kNum), d = std::llround(kDen);
    const std::int64_t g = std::gcd(n, d);
    n /= g, d /= g;
    if (d < 0) n = -n, d = -d;
    exact = std::llabs(n) <= 2147483647 && d <= 2147483647;
    if (exact) *num = static_cast<LONG>(n), *den = static_cast<LONG>(d);
  }
  if (!exact) {
    LONG d = 1 << 20;
    while (d > 1 && std::fabs(k) * d > 1073741824.0) d >>= 1;
    *den = d;
    *num = static_cast<LONG>(std::clamp<double>(std::llround(k * d), -2147483647.0, 2147483647.0));
  }
  *dest = static_cast<LONG>(
      std::clamp<double>(std::llround(targetStart + (*src - first) * k), -2147483648.0, 2147483647.0));
}

}  // namespace

void OwnMAPPING::MakeIsotropic() {
  if (windowExt[0] == 0 || windowExt[1] == 0 || viewportExt[0] == 0 || viewportExt[1] == 0) return;
  const double sx = std::fabs(viewportExt[0] / windowExt[0]), sy = std::fabs(viewportExt[1] / windowExt[1]);
  const int axis = sx > sy ? 0 : 1;
  const double shrunk = std::round(viewportExt[axis] * std::min(sx, sy) / std::max(sx, sy));
  viewportExt[axis] = shrunk != 0 ? shrunk : (viewportExt[axis] > 0 ? 1 : -1);
}

void OwnMAPPING::SetFixedUnits(int unitsPerInch, const double pixelsPerInch[2]) {
  for (int axis = 0; axis < 2; ++axis) {
    windowExt[axis] = unitsPerInch;
    viewportExt[axis] = axis == 0 ? pixelsPerInch[0] : -pixelsPerInch[1];
  }
}

bool OwnMAPPING::ScaleExtent(double extent[2], const LONG ratio[4]) {
  double next[2];
  for (int axis = 0; axis < 2; ++axis) {
    const LONG num = ratio[2 * axis], den = ratio[2 * axis + 1];
    if (den == 0) return false;
    next[axis] = Whole(extent[axis]) ? static_cast<double>(std::llround(extent[axis]) * num / den)
                                     : std::trunc(extent[axis] * num / den);
    if (next[axis] == 0 || std::fabs(next[axis]) > 2147483647.0) return false;
  }
  extent[0] = next[0], extent[1] = next[1];
  return true;
}

int FixedUnitsPerInch(int mode) {
  static constexpr int kUnits[] = {0, 0, 254, 2540, 100, 1000, 1440};
  return mode >= MM_LOMETRIC && mode <= MM_TWIPS ? kUnits[mode] : 0;
}

void CMetaFile::FitOwnMapping(const OwnMAPPING& own, const double frame[4], const RECT& target) {
  const LONG targetStart[2] = {target.left, target.top};
  const double targetSize[2] = {static_cast<double>(target.right) - target.left,
                                static_cast<double>(target.bottom) - target.top};
  LONG* src[2] = {&m_nSrcX, &m_nSrcY};
  LONG* num[2] = {&m_nNumX, &m_nNumY};
  LONG* den[2] = {&m_nDenX, &m_nDenY};
  LONG* dest[2] = {&m_nDestX, &m_nDestY};
  for (int axis = 0; axis < 2; ++axis) {
    // The frame's first edge is the one nearer the target's first: a
    // mapping that turns the picture over shows it turned over.
    const double frameStart = std::min(frame[axis], frame[axis + 2]);
    const double frameSize = std::fabs(frame[axis + 2] - frame[axis]);
    if (frameSize == 0 || own.windowExt[axis] == 0 || own.viewportExt[axis] == 0) {
      *src[axis] = 0, *num[axis] = 0, *den[axis] = 1, *dest[axis] = targetStart[axis];
      continue;
    }
    // k = viewport / window x target / frame; the logical value that lands
    // on the frame's first edge.
    const double first =
        own.windowOrg[axis] + (frameStart - own.viewportOrg[axis]) * own.windowExt[axis] / own.viewportExt[axis];
    FitAxis(own.viewportExt[axis] * targetSize[axis], own.windowExt[axis] * frameSize, first, targetStart[axis],
            src[axis], num[axis], den[axis], dest[axis]);
  }
}

void CMetaFile::GetBounds(RECT*) {}
BOOL CMetaFile::Load(const char*) { return FALSE; }
void CMetaFile::Play(HDC, const RECT*, BOOL) {}
BOOL CMetaFile::MapFile(const char*) { return FALSE; }
void CMetaFile::UnmapFile() {}

void CMetaFile::MapX(LONG* values, int count) const {
  if (m_bMappedByDc) return;
  for (int i = 0; i < count; ++i)
    values[i] = Clamp32(static_cast<std::int64_t>(Scale(static_cast<std::int64_t>(values[i]) - m_nSrcX,
                                                          m_nNumX, m_nDenX)) + m_nDestX);
}

void CMetaFile::MapY(LONG* values, int count) const {
  if (m_bMappedByDc) return;
  for (int i = 0; i < count; ++i)
    values[i] = Clamp32(static_cast<std::int64_t>(Scale(static_cast<std::int64_t>(values[i]) - m_nSrcY,
                                                          m_nNumY, m_nDenY)) + m_nDestY);
}

void CMetaFile::ScaleWidth(LONG* values, int count) const {
  if (m_bMappedByDc) return;
  for (int i = 0; i < count; ++i) values[i] = Scale(values[i], m_nNumX, m_nDenX);
}

void CMetaFile::ScaleHeight(LONG* values, int count) const {
  if (m_bMappedByDc) return;
  for (int i = 0; i < count; ++i) values[i] = Scale(values[i], m_nNumY, m_nDenY);
}

void CMetaFile::MapPoints(POINT* points, int count) const {
  for (int i = 0; i < count; ++i) {
    MapX(&points[i].x, 1);
    MapY(&points[i].y, 1);
  }
}

void CMetaFile::MapRects(RECT* rects, int count) const {
  for (int i = 0; i < count; ++i) {
    MapX(&rects[i].left, 1);
    MapX(&rects[i].right, 1);
    MapY(&rects[i].top, 1);
    MapY(&rects[i].bottom, 1);
  }
}

void CMetaFile::SetMapping(const RECT& target, const RECT& bounds) {
  m_nDestX = target.left;
  m_nDestY = target.top;
  m_nNumX = Clamp32(static_cast<std::int64_t>(target.right) - target.left);
  m_nNumY = Clamp32(static_cast<std::int64_t>(target.bottom) - target.top);
  m_nSrcX = bounds.left;
  m_nSrcY = bounds.top;
  m_nDenX = Clamp32(static_cast<std::int64_t>(bounds.right) - bounds.left);
  m_nDenY = Clamp32(static_cast<std::int64_t>(bounds.bottom) - bounds.top);
}

bool CMetaFile::LengthScale(double* x, double* y) const {
  if (m_bMappedByDc || m_nDenX == 0 || m_nDenY == 0 || m_nNumX == 0 || m_nNumY == 0) return false;
  *x = std::fabs(static_cast<double>(m_nNumX) / m_nDenX);
  *y = std::fabs(static_cast<double>(m_nNumY) / m_nDenY);
  if (m_bFlat[0] && !m_bFlat[1]) *x = *y;
  else if (m_bFlat[1] && !m_bFlat[0]) *y = *x;
  return true;
}

void CMetaFile::MapAdvances(LONG x, INT* advances, int count, LONG escapement) const {
  if (m_bMappedByDc || !advances) return;
  if (escapement % 1800 != 0 && m_nDenX != 0 && m_nDenY != 0) {
    // Along a turned baseline an advance is the vector (cos, -sin) times
    // it; mapped, that vector's length is the advance on the device, and
    // it runs backwards where the mapping turns the baseline round.
    const double angle = (escapement % 3600) * std::acos(-1.0) / 1800;
    const double kx = static_cast<double>(m_nNumX) / m_nDenX, ky = static_cast<double>(m_nNumY) / m_nDenY;
    const double c = std::cos(angle), s = std::sin(angle);
    const double along = std::hypot(kx * c, ky * s);
    const double k = kx * c * c + ky * s * s < 0 ? -along : along;
    std::int64_t sum = 0;
    std::int64_t from = 0;
    for (int i = 0; i < count; ++i) {
      sum += advances[i];
      const std::int64_t to = std::llround(std::clamp(static_cast<double>(sum) * k, -1e15, 1e15));
      advances[i] = static_cast<INT>(std::clamp<std::int64_t>(to - from, -(1LL << 28), 1LL << 28));
      from = to;
    }
    return;
  }
  std::int64_t at = x;
  LONG from = MapX(x);
  for (int i = 0; i < count; ++i) {
    at += advances[i];
    const LONG to = MapX(Clamp32(at));
    advances[i] = static_cast<INT>(std::clamp<std::int64_t>(std::int64_t{to} - from, -(1LL << 28), 1LL << 28));
    from = to;
  }
}

bool CMetaFile::MapWholeFile(const char* path) {
  if (!path) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  HANDLE mapping = nullptr;
  if (size != INVALID_FILE_SIZE && high == 0 && size > 0)
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping) {
    m_pView = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    m_nViewSize = m_pView ? size : 0;
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return m_pView != nullptr;
}

void CMetaFile::UnmapWholeFile() {
  if (m_pView) UnmapViewOfFile(m_pView);
  m_pView = nullptr;
  m_nViewSize = 0;
}

namespace {

// A logical length at a scale: whole units, never 0 from a length that
// was not, within a million.
LONG ScaledLength(LONG v, double by) {
  const double r = std::round(std::clamp(std::fabs(static_cast<double>(v)) * by, 1.0, 1e6));
  return static_cast<LONG>(v < 0 ? -r : r);
}

// The average character width the face of a font has at the font's
// height, as the DC realises it; 0 when it cannot be measured.
LONG FaceAverageWidth(const LOGFONTA& font) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HFONT made = CreateFontIndirectA(&font);
  TEXTMETRICA tm{};
  LONG width = 0;
  if (made) {
    const HGDIOBJ old = SelectObject(dc, made);
    if (GetTextMetricsA(dc, &tm)) width = tm.tmAveCharWidth;
    SelectObject(dc, old);
    DeleteObject(made);
  }
  DeleteDC(dc);
  return width;
}

}  // namespace

LOGFONTA SizedFont(const LOGFONTA& logical, double x, double y) {
  LOGFONTA sized = logical;
  // A character's height runs across its baseline and its width along it:
  // each takes the scale of its direction (x and y across the page).
  double along = x, across = y;
  if (logical.lfEscapement % 1800 != 0) {
    const double a = logical.lfEscapement * std::acos(-1.0) / 1800;
    along = std::hypot(x * std::cos(a), y * std::sin(a));
    across = std::hypot(x * std::sin(a), y * std::cos(a));
  }
  if (logical.lfHeight != 0) sized.lfHeight = ScaledLength(logical.lfHeight, across);
  if (logical.lfWidth != 0) {
    sized.lfWidth = ScaledLength(logical.lfWidth, along);
  } else if (logical.lfHeight != 0 && across > 0 && std::fabs(along - across) > 1e-3 * across) {
    // Without a width the face keeps its own shape: at the sized height
    // (a cell or a character height, as its sign says) it is as wide as
    // the face draws it, and that width takes the ratio of the scales, so
    // that in a box of another shape than the picture the glyphs take both.
    // Scaled alike, the width stays 0 and the face is drawn as designed.
    if (const LONG own = FaceAverageWidth(sized); own > 0) sized.lfWidth = ScaledLength(own, along / across);
  }
  // A turned baseline (and each character's turn) runs where the scales
  // take it: stretched across, it leans nearer the horizontal.
  const auto turned = [x, y](LONG tenths) {
    if (tenths % 900 == 0 || x <= 0 || y <= 0) return tenths;
    const double a = tenths * std::acos(-1.0) / 1800;
    const long t = std::lround(std::atan2(y * std::sin(a), x * std::cos(a)) * 1800 / std::acos(-1.0));
    return static_cast<LONG>((t % 3600 + 3600) % 3600);
  };
  sized.lfEscapement = turned(logical.lfEscapement);
  sized.lfOrientation = turned(logical.lfOrientation);
  return sized;
}

namespace {

// True for the face whose bytes are the Symbol encoding's, whatever the case
// of its name.
bool SymbolEncodedFace(const char* face) {
  static constexpr char kName[] = "symbol";
  for (std::size_t i = 0; i < sizeof kName; ++i) {
    const char c = face[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kName[i]) return false;
  }
  return true;
}

}  // namespace

UINT MetaCharsetCodePage(const LOGFONTA* font) {
  if (!font) return GetACP();
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, font->lfFaceName, LF_FACESIZE);
  // A face whose bytes are the Symbol encoding's, by its name or as
  // installed, shows its symbols whatever charset the font asked for.
  if (SymbolEncodedFace(face) || GdiSymbolEncodedFamily(face)) return CP_SYMBOL_FACE;
  switch (font->lfCharSet) {
    case ANSI_CHARSET: return CP_LATIN1;
    case EASTEUROPE_CHARSET: return CP_EASTEUROPE;
    case RUSSIAN_CHARSET: return CP_CYRILLIC;
    case GREEK_CHARSET: return CP_GREEK;
    case TURKISH_CHARSET: return CP_TURKISH;
    case HEBREW_CHARSET: return CP_HEBREW;
    case ARABIC_CHARSET: return CP_ARABIC;
    case BALTIC_CHARSET: return CP_BALTIC;
    case VIETNAMESE_CHARSET: return CP_VIETNAMESE;
    case THAI_CHARSET: return CP_THAI;
    case MAC_CHARSET: return CP_MAC_ROMAN;
    case SYMBOL_CHARSET: return GdiInstalledFamilyFor(face).empty() ? kCpUnshownSymbols : CP_SYMBOL;
    // The OEM page of the process's: the double-byte page is its own.
    case OEM_CHARSET: return GetACP() == CP_GBK ? CP_GBK : CP_OEM_US;
    // Each double-byte charset in its own page; the simplified Chinese one
    // and the default charset in the title's.
    case SHIFTJIS_CHARSET: return CP_SHIFTJIS;
    case HANGEUL_CHARSET: return CP_HANGEUL;
    case JOHAB_CHARSET: return CP_JOHAB;
    case CHINESEBIG5_CHARSET: return CP_BIG5;
    case DEFAULT_CHARSET:
    case GB2312_CHARSET: return GetACP();
    default: return CP_LATIN1;
  }
}

UINT MetaTextCodePage(HDC dc, const MetaObjectTable& table) {
  const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  // The stock fonts of the ANSI charset read Western text.
  for (const int stock : {ANSI_VAR_FONT, ANSI_FIXED_FONT, DEFAULT_GUI_FONT})
    if (font == GetStockObject(stock)) return CP_LATIN1;
  LOGFONTA lf{};
  if (!table.Made(font) || GetObjectA(font, sizeof(lf), &lf) == 0) return GetACP();
  return MetaCharsetCodePage(&lf);
}

LONG MetaTextEscapement(HDC dc) {
  LOGFONTA lf{};
  return GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf) != 0 ? lf.lfEscapement : 0;
}

std::vector<WCHAR> MetaUnshownSymbols(const WCHAR* units, std::size_t count) {
  std::vector<WCHAR> out(units, units + count);
  // A symbol font's space is at 0x20, or at 0xF020 where its codes are
  // given in the private-use area.
  for (WCHAR& u : out) u = u == 0xF020 ? 0x20 : (u <= 0x20 ? u : 0xFFFD);
  return out;
}

std::vector<WCHAR> MetaCodePageText(const std::uint8_t* text, std::size_t count, UINT codePage) {
  if (count == 0 || count > 0x7FFFFFFF) return {};
  if (codePage == kCpUnshownSymbols) {
    const std::vector<WCHAR> bytes(text, text + count);
    return MetaUnshownSymbols(bytes.data(), count);
  }
  const auto* bytes = reinterpret_cast<const char*>(text);
  const int n = static_cast<int>(count);
  std::vector<WCHAR> out(static_cast<std::size_t>(std::max(MultiByteToWideChar(codePage, 0, bytes, n, nullptr, 0), 0)));
  if (!out.empty()) out.resize(static_cast<std::size_t>(
                        MultiByteToWideChar(codePage, 0, bytes, n, out.data(), static_cast<int>(out.size()))));
  return out;
}

BOOL MetaTextExtent(HDC dc, UINT codePage, const std::uint8_t* text, std::size_t count, SIZE* extent) {
  if (codePage == GetACP())
    return GetTextExtentPoint32A(dc, reinterpret_cast<const char*>(text), static_cast<int>(count), extent);
  const std::vector<WCHAR> units = MetaCodePageText(text, count, codePage);
  return GetTextExtentPoint32W(dc, units.data(), static_cast<int>(units.size()), extent);
}

namespace {

// True when a byte starts a two-byte character in a double-byte code page
// other than the process's.
bool DoubleByteLead(UINT codePage, std::uint8_t b) {
  switch (codePage) {
    case CP_SHIFTJIS: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case CP_HANGEUL:
    case CP_BIG5: return b >= 0x81 && b <= 0xFE;
    case CP_JOHAB: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default: return false;
  }
}

}  // namespace

std::vector<INT> MetaCodePageAdvances(const std::uint8_t* text, std::size_t count, UINT codePage,
                                      const INT* advances, std::size_t characters) {
  std::vector<INT> out;
  if (!advances) return out;
  out.reserve(characters);
  for (std::size_t i = 0; i < count; ++i) {
    INT step = advances[i];
    if (DoubleByteLead(codePage, text[i]) && i + 1 < count) step += advances[++i];
    out.push_back(step);
  }
  // Bytes that start no character of the page each stand for one.
  if (out.size() != characters) out.assign(advances, advances + std::min(count, characters));
  return out;
}

void MetaTextOut(HDC dc, const MetaObjectTable& table, int x, int y, UINT options, const RECT* clip,
                 const std::uint8_t* text, std::size_t count, const INT* advances) {
  const UINT codePage = MetaTextCodePage(dc, table);
  if (codePage == GetACP()) {
    ExtTextOutA(dc, x, y, options, clip, reinterpret_cast<const char*>(text), static_cast<UINT>(count), advances);
    return;
  }
  const std::vector<WCHAR> units = MetaCodePageText(text, count, codePage);
  const std::vector<INT> steps = MetaCodePageAdvances(text, count, codePage, advances, units.size());
  ExtTextOutW(dc, x, y, options, clip, units.data(), static_cast<UINT>(units.size()),
              steps.empty() ? nullptr : steps.data());
}

LONG SizedPenWidth(LONG width, double x, double y) { return ScaledLength(width, std::sqrt(x * y)); }

MetaMAKER PenMaker(const LOGPEN& logical) {
  if (logical.lopnWidth.x <= 0) return {};
  return [logical](double x, double y) -> HGDIOBJ {
    LOGPEN sized = logical;
    sized.lopnWidth.x = SizedPenWidth(logical.lopnWidth.x, x, y);
    return CreatePenIndirect(&sized);
  };
}

MetaMAKER FontMaker(const LOGFONTA& logical) {
  return [logical](double x, double y) -> HGDIOBJ {
    const LOGFONTA sized = SizedFont(logical, x, y);
    return CreateFontIndirectA(&sized);
  };
}

MetaSizedDrawing::MetaSizedDrawing(const CMetaFile& player, HDC dc, MetaObjectTable& table,
                                   const MetaJUSTIFICATION* justification)
    : m_dc(dc) {
  double x = 1, y = 1;
  if (!player.LengthScale(&x, &y)) return;
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), font = GetCurrentObject(dc, OBJ_FONT);
  if (HGDIOBJ sized = table.Sized(pen, x, y)) m_pen = SelectObject(dc, sized);
  if (HGDIOBJ sized = table.Sized(font, x, y)) m_font = SelectObject(dc, sized);
  // Spacing is a length along the baseline.
  m_extra = GetTextCharacterExtra(dc);
  if (m_extra != 0 && x != 1) {
    m_spaced = true;
    SetTextCharacterExtra(dc, ScaledLength(m_extra, x));
  }
  if (justification && justification->extra != 0 && justification->count > 0 && x != 1) {
    m_justified = justification;
    SetTextJustification(dc, ScaledLength(justification->extra, x), justification->count);
  }
}

MetaSizedDrawing::~MetaSizedDrawing() {
  if (m_pen) SelectObject(m_dc, m_pen);
  if (m_font) SelectObject(m_dc, m_font);
  if (m_spaced) SetTextCharacterExtra(m_dc, m_extra);
  if (m_justified) SetTextJustification(m_dc, m_justified->extra, m_justified->count);
}

void SaveDcObjects(HDC dc, HGDIOBJ objects[5]) {
  static constexpr UINT kTypes[5] = {OBJ_PEN, OBJ_BRUSH, OBJ_PAL, OBJ_FONT, OBJ_BITMAP};
  for (int i = 0; i < 5; ++i) objects[i] = GetCurrentObject(dc, kTypes[i]);
}

void RestoreDcObjects(HDC dc, const HGDIOBJ objects[5]) {
  for (int i = 0; i < 5; ++i) {
    if (!objects[i]) continue;
    if (i == 2)
      SelectPalette(dc, static_cast<HPALETTE>(objects[i]), TRUE);
    else
      SelectObject(dc, objects[i]);
  }
}

MetaDcState::MetaDcState(HDC dc)
    : m_dc(dc),
      m_mapMode(SetMapMode(dc, MM_ANISOTROPIC)),
      m_bkMode(GetBkMode(dc)),
      m_stretchMode(GetStretchBltMode(dc)),
      m_bkColour(GetBkColor(dc)),
      m_textColour(GetTextColor(dc)),
      m_textAlign(GetTextAlign(dc)) {
  GetViewportExtEx(dc, &m_viewportExt);
  GetWindowExtEx(dc, &m_windowExt);
  GetViewportOrgEx(dc, &m_viewportOrg);
  GetWindowOrgEx(dc, &m_windowOrg);
  SaveDcObjects(dc, m_objects);
  m_level = SaveDC(dc);
}

void MetaDcState::PictureSave() {
  if (m_level > 0 && SaveDC(m_dc) > 0) ++m_depth;
}

void MetaDcState::PictureRestore(int level) {
  if (m_level <= 0) return;
  const int top = m_level + m_depth;
  const int target = level < 0 ? top + 1 + level : level;
  if (target <= m_level || target > top) return;
  if (RestoreDC(m_dc, target)) m_depth = target - 1 - m_level;
}

MetaDcState::~MetaDcState() {
  // A path the picture left open would swallow the caller's drawing.
  AbortPath(m_dc);
  if (m_level > 0) RestoreDC(m_dc, m_level);
  SetMapMode(m_dc, m_mapMode);
  SetBkColor(m_dc, m_bkColour);
  SetTextColor(m_dc, m_textColour);
  SetBkMode(m_dc, m_bkMode);
  SetStretchBltMode(m_dc, m_stretchMode);
  SetViewportExtEx(m_dc, m_viewportExt.cx, m_viewportExt.cy, nullptr);
  SetWindowExtEx(m_dc, m_windowExt.cx, m_windowExt.cy, nullptr);
  SetViewportOrgEx(m_dc, m_viewportOrg.x, m_viewportOrg.y, nullptr);
  SetWindowOrgEx(m_dc, m_windowOrg.x, m_windowOrg.y, nullptr);
  RestoreDcObjects(m_dc, m_objects);
  SetTextAlign(m_dc, m_textAlign);
}

BOOL GetMetafileSize(const char* path, int kind, RECT* size) {
  CMetaFile* player = kind == 51 ? static_cast<CMetaFile*>(new CEmfFile) : new CWmfFile;
  if (!player->Load(path)) {
    delete player;
    return FALSE;
  }
  RECT bounds{0, 0, 0, 0};
  player->GetBounds(&bounds);
  delete player;
  if (size)
    *size = RECT{0, 0, Clamp32(std::llabs(static_cast<std::int64_t>(bounds.right) - bounds.left)),
                 Clamp32(std::llabs(static_cast<std::int64_t>(bounds.bottom) - bounds.top))};
  return TRUE;
}
