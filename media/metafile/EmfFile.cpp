// The enhanced metafile player (see the header).
#include "media/metafile/EmfFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/metafile/MetaBits.h"
#include "platform/afx/CodePage.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"

namespace {

constexpr std::uint32_t kStockFlag = 0x80000000u;
constexpr std::uint32_t kLastStockObject = 19;
// Text options: advances given in pairs, across and down.
constexpr UINT kEtoPdy = 0x2000;

// One record's bytes; every read is checked against its size.
struct Rec {
  const std::uint8_t* p;
  std::size_t size;
  bool Has(std::size_t bytes) const { return size >= bytes; }
  std::int32_t I(std::size_t at) const { return ReadS32(p + at); }
  std::uint32_t U(std::size_t at) const { return ReadU32(p + at); }
  // The bytes [offset, offset + count) of the record, or null when outside it.
  const std::uint8_t* Span(std::uint64_t offset, std::uint64_t count) const {
    return offset <= size && count <= size - offset ? p + offset : nullptr;
  }
};

// count points of 32-bit (wide) or 16-bit pairs at offset; false when they
// run past the record.
bool ReadPoints(const Rec& r, std::size_t at, std::uint64_t count, bool wide, std::vector<POINT>* out) {
  const std::uint64_t each = wide ? 8 : 4;
  if (count > (1u << 24) || !r.Span(at, count * each)) return false;
  out->resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < out->size(); ++i) {
    const std::uint8_t* q = r.p + at + i * each;
    (*out)[i] = wide ? POINT{ReadS32(q), ReadS32(q + 4)} : POINT{ReadS16(q), ReadS16(q + 2)};
  }
  return true;
}

// A region from the record's region data (not mapped), null when it does not fit.
HRGN RegionFrom(const Rec& r, std::size_t sizeAt, std::size_t dataAt) {
  if (!r.Has(sizeAt + 4)) return nullptr;
  const std::uint32_t bytes = r.U(sizeAt);
  const std::uint8_t* data = r.Span(dataAt, bytes);
  if (!data || bytes < sizeof(RGNDATAHEADER)) return nullptr;
  std::vector<std::uint8_t> copy(data, data + bytes);
  return ExtCreateRegion(nullptr, bytes, reinterpret_cast<const RGNDATA*>(copy.data()));
}

// A bitmap from the record's header and bits (offsets and sizes at the
// given places); false when either lies outside the record.
bool DibFrom(const Rec& r, std::size_t offBmiAt, std::size_t offBitsAt, unsigned usage, PackedDIB* dib) {
  if (!r.Has(offBitsAt + 8)) return false;
  const std::uint8_t* info = r.Span(r.U(offBmiAt), r.U(offBmiAt + 4));
  const std::uint8_t* bits = r.Span(r.U(offBitsAt), r.U(offBitsAt + 4));
  return info && bits && ReadPackedDIB(info, r.U(offBmiAt + 4), bits, r.U(offBitsAt + 4), usage, dib);
}

// A record's transform (six 32-bit floats).
XFORM TransformAt(const Rec& r, std::size_t at) {
  float v[6];
  std::memcpy(v, r.p + at, sizeof v);
  return XFORM{v[0], v[1], v[2], v[3], v[4], v[5]};
}

constexpr XFORM kIdentity{1, 0, 0, 1, 0, 0};

bool IsIdentity(const XFORM& x) {
  return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

// a, then b.
XFORM Then(const XFORM& a, const XFORM& b) {
  return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
               a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
               a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

// A transform that keeps every figure a figure: finite, not flat.
bool Usable(const XFORM& x) {
  const double v[6] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return std::fabs(static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21) > 1e-12;
}

// The source of a block-transfer record: its bitmap in a memory DC in the
// advanced graphics mode with the record's source transform and background
// colour, all black for the mask (black). Dc() is null when the record
// holds no usable bitmap.
class BlitSource {
 public:
  BlitSource(HDC dc, const Rec& r, std::size_t offBmiAt, std::size_t offBitsAt, std::size_t usageAt,
             std::size_t xformAt, std::size_t bkColourAt, bool black = false) {
    PackedDIB dib;
    if (!r.Has(std::max(xformAt + 24, bkColourAt + 4)) || !DibFrom(r, offBmiAt, offBitsAt, r.U(usageAt), &dib)) return;
    m_bitmap = CreateDIBitmap(dc, dib.Header(), CBM_INIT, dib.Bits(), dib.Info(), r.U(usageAt));
    if (!m_bitmap) return;
    m_dc = CreateCompatibleDC(dc);
    m_old = SelectObject(m_dc, m_bitmap);
    if (black) MetaBlackenSource(m_dc);
    // The source coordinates go through the record's source transform.
    SetGraphicsMode(m_dc, GM_ADVANCED);
    const XFORM source = TransformAt(r, xformAt);
    SetWorldTransform(m_dc, &source);
    SetBkColor(m_dc, r.U(bkColourAt));
  }
  ~BlitSource() {
    if (!m_dc) return;
    ModifyWorldTransform(m_dc, nullptr, MWT_IDENTITY);
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  BlitSource(const BlitSource&) = delete;
  BlitSource& operator=(const BlitSource&) = delete;
  HDC Dc() const { return m_dc; }

 private:
  HBITMAP m_bitmap = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_old = nullptr;
};

// A monochrome bitmap of the record's mask; null when it has none.
HBITMAP MaskFrom(HDC dc, const Rec& r, std::size_t offBmiAt, std::size_t offBitsAt, std::size_t usageAt) {
  PackedDIB maskDib;
  if (!DibFrom(r, offBmiAt, offBitsAt, r.U(usageAt), &maskDib)) return nullptr;
  const LONG width = maskDib.Header()->biWidth, height = std::abs(maskDib.Header()->biHeight);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  if (!mask) return nullptr;
  HDC maskDc = CreateCompatibleDC(dc);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  SetDIBitsToDevice(maskDc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), maskDib.Bits(), maskDib.Info(), r.U(usageAt));
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  return mask;
}

// 16-bit characters, aligned.
std::vector<WCHAR> WideText(const std::uint8_t* text, std::size_t count) {
  std::vector<WCHAR> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = ReadU16(text + 2 * i);
  return out;
}

// 16-bit text as a font of the code page MetaCharsetCodePage gives shows it.
// The Symbol face's codes are its encoding's bytes, given as they are or in
// the private-use area at 0xF000 up (as its character map lists them): both
// are read through its own encoding, as its 8-bit text is; any other
// character is its own.
std::vector<WCHAR> FontWideText(const std::uint8_t* text, std::size_t count, UINT fontPage) {
  std::vector<WCHAR> units = WideText(text, count);
  if (fontPage == kCpUnshownSymbols) return MetaUnshownSymbols(units.data(), units.size());
  if (fontPage == CP_SYMBOL_FACE) {
    for (WCHAR& u : units) {
      if (!((u >= 0x20 && u <= 0xFF) || (u >= 0xF020 && u <= 0xF0FF))) continue;
      const char byte = static_cast<char>(u & 0xFF);
      WCHAR read = 0;
      if (MultiByteToWideChar(CP_SYMBOL_FACE, 0, &byte, 1, &read, 1) == 1) u = read;
    }
  }
  return units;
}

// EXTCREATEFONTINDIRECTW: the record's bytes up to the end of the face name.
constexpr std::size_t kFontRecordBytes = 12 + 28 + 64;

// The logical font of an EXTCREATEFONTINDIRECTW record of kFontRecordBytes
// at least, its height and width in logical units.
LOGFONTA RecordFont(const Rec& r) {
  LOGFONTA lf{};
  lf.lfEscapement = r.I(20);
  lf.lfOrientation = r.I(24);
  lf.lfWeight = r.I(28);
  std::memcpy(&lf.lfItalic, r.p + 32, 8);
  // The face name: up to 32 16-bit characters, ended by a 0.
  const std::vector<WCHAR> units = WideText(r.p + 40, LF_FACESIZE);
  std::size_t n = 0;
  while (n < units.size() && units[n]) ++n;
  const std::string face = WideToCodePage(units.data(), n);
  for (std::size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  lf.lfHeight = r.I(12);
  lf.lfWidth = r.I(16);
  return lf;
}

}  // namespace

struct CEmfFile::Walk {
  HDC dc;
  MetaDcState* state;
  RECT target;
  RECT bounds;  // the frame, in the reference device's pixels (or the records' units, as its header says)
  BOOL black;
  MetaObjectTable table;
  OwnMAPPING own;
  // Once the picture sets a viewport of its own, its frame is fitted to the
  // target with its own mapping inside.
  bool ownViewport = false;
  // The picture's world transform.
  XFORM world{1, 0, 0, 1, 0, 0};
  // The caller's graphics mode and world transform, under the picture's.
  int callerMode = GM_COMPATIBLE;
  XFORM caller{1, 0, 0, 1, 0, 0};
  int mapMode = 0;  // the picture's SETMAPMODE; 0 none
  // What the picture's SAVEDC keeps of its mapping, at each of its saves
  // standing: its world transform, window and viewport, mode, and the
  // mapping onto the target they gave.
  struct SAVED {
    XFORM world;
    OwnMAPPING own;
    bool ownViewport;
    int mapMode;
    LONG mapping[8];
  };
  std::vector<SAVED> saved;
};

namespace {

// The records that draw with the selected pen or font.
bool DrawsWithPenOrFont(std::uint32_t type) {
  return (type >= 2 && type <= 8) || (type >= 41 && type <= 47) || (type >= 54 && type <= 56) ||
         (type >= 62 && type <= 64) || type == 66 || type == 83 || type == 84 || (type >= 85 && type <= 92) ||
         type == 96 || type == 97;
}

// Whether the header's description names pstoedit's metafile backend as
// the picture's producer. That producer writes its records in twentieths of
// a point under a window of 1440 over a viewport of 96, and its header's
// bounds are the box of those records in the same units, its frame made from
// them as if they were the reference device's pixels.
bool WrittenByPstoedit(const std::uint8_t* view, std::size_t viewSize) {
  if (viewSize < 88) return false;
  const std::uint64_t headerSize = std::min<std::uint64_t>(ReadU32(view + 4), viewSize);
  const std::uint64_t count = ReadU32(view + 60), offset = ReadU32(view + 64);
  if (count == 0 || offset < 88 || offset > headerSize || count > (headerSize - offset) / 2) return false;
  // The producer's name, up to its terminating 0.
  std::string name;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint16_t c = ReadU16(view + offset + 2 * i);
    if (c == 0) break;
    name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return name.find("backend of pstoedit") != std::string::npos;
}

}  // namespace

// The picture's own mapping kept inside its frame fitted to the target:
// a logical value goes through the window and viewport the records set,
// then from the frame onto the target.
void CEmfFile::FitOwnMapping(Walk& w) {
  const RECT& b = w.bounds;
  // The frame is in the reference device's pixels, where the picture's own
  // mapping takes its drawing; a frame written in the records' own units
  // lands where that mapping takes it.
  const double frame[4] = {m_bFrameInRecordUnits ? w.own.Apply(0, b.left) : b.left,
                           m_bFrameInRecordUnits ? w.own.Apply(1, b.top) : b.top,
                           m_bFrameInRecordUnits ? w.own.Apply(0, b.right) : b.right,
                           m_bFrameInRecordUnits ? w.own.Apply(1, b.bottom) : b.bottom};
  CMetaFile::FitOwnMapping(w.own, frame, w.target);
  CentreFlatSides(w.target);
}

void CEmfFile::CentreFlatSides(const RECT& target) {
  // What a flat picture draws lies on its frame's first edge, which the
  // mapping puts on the target's. A frame made from the records' points
  // stands for a drawing whose own box had room round a lone line: the
  // line goes to the middle of the target's side, showing its whole width
  // in any box that has room for it.
  if (!m_bFrameInRecordUnits) return;
  const auto middle = [](LONG dest, LONG from, LONG to) {
    return static_cast<LONG>(std::clamp<std::int64_t>(dest + (static_cast<std::int64_t>(to) - from) / 2,
                                                      INT32_MIN, INT32_MAX));
  };
  if (m_bFlat[0]) m_nDestX = middle(m_nDestX, target.left, target.right);
  if (m_bFlat[1]) m_nDestY = middle(m_nDestY, target.top, target.bottom);
}

void CEmfFile::PlaceWorld(Walk& w, bool force) {
  if (IsIdentity(w.world) || m_nDenX == 0 || m_nDenY == 0) {
    if (!m_bMappedByDc && !force) return;
    m_bMappedByDc = false;
    if (w.callerMode == GM_ADVANCED) {
      SetWorldTransform(w.dc, &w.caller);
    } else {
      ModifyWorldTransform(w.dc, nullptr, MWT_IDENTITY);
      SetGraphicsMode(w.dc, GM_COMPATIBLE);
    }
    return;
  }
  // The mapping onto the target as a transform: each axis scaled by its
  // fraction and moved so that the source origin lands on the destination.
  const double ax = static_cast<double>(m_nNumX) / m_nDenX, ay = static_cast<double>(m_nNumY) / m_nDenY;
  const XFORM mapping{static_cast<float>(ax), 0, 0, static_cast<float>(ay),
                      static_cast<float>(m_nDestX - m_nSrcX * ax), static_cast<float>(m_nDestY - m_nSrcY * ay)};
  XFORM whole = Then(w.world, mapping);
  if (w.callerMode == GM_ADVANCED) whole = Then(whole, w.caller);
  SetGraphicsMode(w.dc, GM_ADVANCED);
  m_bMappedByDc = Usable(whole) && SetWorldTransform(w.dc, &whole);
  if (!m_bMappedByDc) {
    // A picture turned to nothing on the target: it draws as if unturned.
    if (w.callerMode == GM_ADVANCED) SetWorldTransform(w.dc, &w.caller);
    else ModifyWorldTransform(w.dc, nullptr, MWT_IDENTITY), SetGraphicsMode(w.dc, GM_COMPATIBLE);
  }
}

void CEmfFile::ScaleOwnExtent(Walk& w, bool viewport, const LONG ratio[4]) {
  // A mode of fixed units keeps its own extents.
  if (FixedUnitsPerInch(w.mapMode)) return;
  if (w.ownViewport) {
    if (!OwnMAPPING::ScaleExtent(viewport ? w.own.viewportExt : w.own.windowExt, ratio)) return;
    if (w.mapMode == MM_ISOTROPIC) w.own.MakeIsotropic();
    FitOwnMapping(w);
    return;
  }
  // Until the picture has a viewport of its own, the window in effect is
  // the source size of the mapping (the bounds' or the last window extent)
  // and the viewport the target's size.
  LONG* size[2] = {viewport ? &m_nNumX : &m_nDenX, viewport ? &m_nNumY : &m_nDenY};
  double extent[2] = {static_cast<double>(*size[0]), static_cast<double>(*size[1])};
  if (!OwnMAPPING::ScaleExtent(extent, ratio)) return;
  *size[0] = static_cast<LONG>(extent[0]), *size[1] = static_cast<LONG>(extent[1]);
  if (!viewport) w.own.windowExt[0] = extent[0], w.own.windowExt[1] = extent[1];
}

void CEmfFile::SetOwnMapMode(Walk& w, int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  w.mapMode = mode;
  // The extents stay as they are until the records set them.
  if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) return;
  if (mode == MM_TEXT) {
    w.own.windowExt[0] = w.own.windowExt[1] = w.own.viewportExt[0] = w.own.viewportExt[1] = 1;
    if (!w.ownViewport) return;
  } else {
    // The reference device's pixels an inch from its pixels and
    // millimetres in the header (96 when it gives none).
    const LONG pixels[2] = {ReadS32(m_header + 72), ReadS32(m_header + 76)};
    const LONG millimetres[2] = {ReadS32(m_header + 80), ReadS32(m_header + 84)};
    double perInch[2];
    for (int axis = 0; axis < 2; ++axis)
      perInch[axis] = pixels[axis] > 0 && millimetres[axis] > 0
                          ? static_cast<double>(pixels[axis]) * 25.4 / millimetres[axis]
                          : 96;
    w.own.SetFixedUnits(FixedUnitsPerInch(mode), perInch);
  }
  w.ownViewport = true;
  FitOwnMapping(w);
}

CEmfFile::~CEmfFile() {
  CEmfFile::UnmapFile();
  if (m_hEnhMetaFile) DeleteEnhMetaFile(m_hEnhMetaFile);
}

BOOL CEmfFile::MapFile(const char* path) {
  CEmfFile::UnmapFile();
  if (m_hEnhMetaFile) {
    DeleteEnhMetaFile(m_hEnhMetaFile);
    m_hEnhMetaFile = nullptr;
  }
  return MapWholeFile(path) ? TRUE : FALSE;
}

void CEmfFile::UnmapFile() { UnmapWholeFile(); }

BOOL CEmfFile::Load(const char* path) {
  if (!MapFile(path)) return FALSE;
  m_hEnhMetaFile = GetEnhMetaFileA(path);
  if (!m_hEnhMetaFile) return FALSE;
  const UINT size = GetEnhMetaFileHeader(m_hEnhMetaFile, 0, nullptr);
  if (size == 0) return FALSE;
  std::memset(m_header, 0, sizeof m_header);
  GetEnhMetaFileHeader(m_hEnhMetaFile, std::min<UINT>(size, sizeof m_header), m_header);
  m_bFrameInRecordUnits = WrittenByPstoedit(m_pView, m_nViewSize);
  m_penWidthUnits = 1;
  if (m_bFrameInRecordUnits) ReadRecordScale(), ReadTextBox(), ReadWidestPen();
  // A side the header's frame and bounds (and the text the records set)
  // leave without extent: the picture is flat along it.
  const RECT drawn = WithTextBox(HeaderBounds());
  m_bFlat[0] = drawn.right == drawn.left && ReadS32(m_header + 32) == ReadS32(m_header + 24);
  m_bFlat[1] = drawn.bottom == drawn.top && ReadS32(m_header + 36) == ReadS32(m_header + 28);
  return TRUE;
}

void CEmfFile::GetBounds(RECT* bounds) {
  if (!bounds) return;
  // The box the picture is placed in, as it is placed when stretched: a
  // frame in the records' units comes to the reference device's pixels
  // through the window and viewport the records set.
  RECT box = FrameBox();
  if (m_bFrameInRecordUnits) {
    const double scale[2] = {m_recordScale[0], m_recordScale[1]};
    LONG v[4] = {box.left, box.top, box.right, box.bottom};
    for (int k = 0; k < 4; ++k) v[k] = static_cast<LONG>(std::clamp(std::round(v[k] * scale[k % 2]), -1e9, 1e9));
    // The frame's right and bottom are drawn on: the box takes in the
    // pixels there (so a side drawn on one line keeps a pixel).
    box = RECT{v[0], v[1], v[2] + 1, v[3] + 1};
    // Along a side the picture is flat on, its lone line is drawn in the
    // middle: the side is as wide as the widest pen, so the line shows whole.
    for (int axis = 0; axis < 2; ++axis) {
      if (!m_bFlat[axis]) continue;
      const LONG side = static_cast<LONG>(std::clamp(std::round(m_widestPen * scale[0]), 1.0, 1e6));
      (axis == 0 ? box.right : box.bottom) = (axis == 0 ? box.left : box.top) + side;
    }
  }
  *bounds = box;
}

RECT CEmfFile::HeaderBounds() const {
  return RECT{ReadS32(m_header + 8), ReadS32(m_header + 12), ReadS32(m_header + 16), ReadS32(m_header + 20)};
}

RECT CEmfFile::FrameBox() {
  RECT bounds = HeaderBounds();
  // A picture of one horizontal or vertical line (or one line of text) has
  // bounds without height or width: the side gets a unit, so the line shows.
  if (bounds.right == bounds.left) bounds.right = bounds.left + 1;
  if (bounds.bottom == bounds.top) bounds.bottom = bounds.top + 1;
  // The frame (0.01 mm) in the reference device's pixels, from its size in
  // pixels and in millimetres; the bounds where the header gives no frame
  // or no device.
  const double frame[4] = {static_cast<double>(ReadS32(m_header + 24)), static_cast<double>(ReadS32(m_header + 28)),
                           static_cast<double>(ReadS32(m_header + 32)), static_cast<double>(ReadS32(m_header + 36))};
  const double pixels[2] = {static_cast<double>(ReadS32(m_header + 72)), static_cast<double>(ReadS32(m_header + 76))};
  const double millimetres[2] = {static_cast<double>(ReadS32(m_header + 80)),
                                 static_cast<double>(ReadS32(m_header + 84))};
  if (frame[2] == frame[0] || frame[3] == frame[1] || pixels[0] <= 0 || pixels[1] <= 0 || millimetres[0] <= 0 ||
      millimetres[1] <= 0)
    return WithTextBox(bounds);
  LONG box[4];
  for (int k = 0; k < 4; ++k)
    box[k] = static_cast<LONG>(
        std::clamp(std::round(frame[k] * pixels[k % 2] / (millimetres[k % 2] * 100)), -1e9, 1e9));
  // A frame without height or width takes the bounds' side (a unit at least).
  if (box[2] == box[0]) box[0] = bounds.left, box[2] = bounds.right;
  if (box[3] == box[1]) box[1] = bounds.top, box[3] = bounds.bottom;
  return WithTextBox(RECT{box[0], box[1], box[2], box[3]});
}

RECT CEmfFile::WithTextBox(RECT box) const {
  // A frame made from the strings' reference points alone (as its
  // producer writes it, in the records' units) takes in the text they set.
  if (!m_bFrameInRecordUnits || !m_bHasTextBox) return box;
  return RECT{std::min(box.left, m_textBox.left), std::min(box.top, m_textBox.top),
              std::max(box.right, m_textBox.right), std::max(box.bottom, m_textBox.bottom)};
}

void CEmfFile::ReadRecordScale() {
  m_recordScale[0] = m_recordScale[1] = 1;
  LONG window[2] = {0, 0}, viewport[2] = {0, 0};
  const std::size_t headerSize = std::min<std::size_t>(ReadU32(m_header + 4), m_nViewSize);
  for (std::size_t pos = headerSize; m_pView && m_nViewSize - pos >= 8;) {
    const std::uint32_t type = ReadU32(m_pView + pos), size = ReadU32(m_pView + pos + 4);
    if (size < 8 || size > m_nViewSize - pos) break;
    // The first extents set before anything is drawn.
    if (DrawsWithPenOrFont(type)) break;
    LONG* ext = type == 9 ? window : type == 11 ? viewport : nullptr;
    if (ext && size >= 16 && ext[0] == 0) ext[0] = ReadS32(m_pView + pos + 8), ext[1] = ReadS32(m_pView + pos + 12);
    pos += size;
  }
  for (int axis = 0; axis < 2; ++axis)
    if (window[axis] != 0 && viewport[axis] != 0)
      m_recordScale[axis] = std::abs(static_cast<double>(viewport[axis]) / window[axis]);
  // A window of 1440 over a viewport of 96 pixels an inch: 20 units a point.
  m_penWidthUnits = m_recordScale[0] != 1 ? std::round(96.0 / 72 / m_recordScale[0]) : 1;
  if (m_penWidthUnits < 1) m_penWidthUnits = 1;
}

void CEmfFile::ReadWidestPen() {
  m_widestPen = 0;
  const std::size_t headerSize = std::min<std::size_t>(ReadU32(m_header + 4), m_nViewSize);
  for (std::size_t pos = headerSize; m_pView && m_nViewSize - pos >= 8;) {
    const std::uint32_t type = ReadU32(m_pView + pos), size = ReadU32(m_pView + pos + 4);
    if (size < 8 || size > m_nViewSize - pos) break;
    // CREATEPEN's width across, EXTCREATEPEN's width.
    if (type == 38 && size >= 20) m_widestPen = std::max<double>(m_widestPen, PenWidth(ReadS32(m_pView + pos + 16)));
    if (type == 95 && size >= 36 && ReadU32(m_pView + pos + 32) <= 0x7FFFFFFF)
      m_widestPen = std::max<double>(m_widestPen, PenWidth(ReadU32(m_pView + pos + 32)));
    pos += size;
  }
}

LONG CEmfFile::PenWidth(std::int64_t width) const {
  return static_cast<LONG>(std::clamp<double>(static_cast<double>(width) * m_penWidthUnits, -2147483647.0, 2147483647.0));
}

void CEmfFile::ReadTextBox() {
  m_bHasTextBox = false;
  if (!m_pView) return;
  // The directions of the records' axes on the reference device: the signs
  // of their first window and viewport.
  double sign[2] = {1, 1};
  LONG window[2] = {0, 0}, viewport[2] = {0, 0};
  HDC measure = CreateCompatibleDC(nullptr);
  if (!measure) return;
  const HGDIOBJ initialFont = GetCurrentObject(measure, OBJ_FONT);
  struct FONT {
    LOGFONTA lf;
    bool made;
  };
  std::vector<FONT> fonts;
  // The font and alignment in effect, and those kept by the records' saves.
  struct STATE {
    std::optional<LOGFONTA> font;
    UINT align = TA_LEFT | TA_TOP;
  } state;
  std::vector<STATE> saved;
  double box[4] = {0, 0, 0, 0};
  // The face measured last, selected into the measuring DC.
  struct MEASURED {
    std::optional<LOGFONTA> lf;
    HGDIOBJ font;
    TEXTMETRICA tm;
    double scale;
    bool valid;
  } measured{std::nullopt, nullptr, {}, 1, false};
  // One string from its reference point: across its advance (that of its
  // producer, else of the face drawn in place of the named one), up and
  // down by that face's ascent and descent, turned by its escapement.
  const auto addString = [&](LONG x, LONG y, const std::uint8_t* text, std::size_t count, bool wide,
                             const Rec& r, std::uint64_t dxAt, std::uint64_t dxStep) {
    if (count == 0) return;
    // That face is made and measured again only when the font changes.
    const bool same = measured.valid && measured.lf.has_value() == state.font.has_value() &&
                      (!state.font || std::memcmp(&*measured.lf, &*state.font, sizeof(LOGFONTA)) == 0);
    if (!same) {
      SelectObject(measure, initialFont);
      if (measured.font) DeleteObject(measured.font);
      measured = MEASURED{state.font, nullptr, {}, 1, true};
      if (state.font) {
        // Measured at a size the rasterizer keeps its proportions at.
        const double height = std::max<double>(std::abs(static_cast<double>(state.font->lfHeight)), 1);
        measured.scale = std::clamp(height, 200.0, 2000.0) / height;
        const LOGFONTA sized = SizedFont(*state.font, measured.scale, measured.scale);
        measured.font = CreateFontIndirectA(&sized);
      }
      SelectObject(measure, measured.font ? measured.font : initialFont);
      GetTextMetricsA(measure, &measured.tm);
    }
    const double scale = measured.scale;
    const TEXTMETRICA& tm = measured.tm;
    const double escapement = state.font ? state.font->lfEscapement / 10.0 * std::acos(-1.0) / 180 : 0;
    double advance = 0;
    if (dxAt != 0 && r.Span(dxAt, count * dxStep)) {
      for (std::size_t k = 0; k < count; ++k) advance += r.I(static_cast<std::size_t>(dxAt + dxStep * k));
    } else {
      SIZE extent{0, 0};
      // The characters measured as they are drawn: 8-bit text in the code
      // page of the font's charset.
      const UINT fontPage = MetaCharsetCodePage(state.font ? &*state.font : nullptr);
      if (wide) {
        const std::vector<WCHAR> units = FontWideText(text, count, fontPage);
        GetTextExtentPoint32W(measure, units.data(), static_cast<int>(units.size()), &extent);
      } else {
        MetaTextExtent(measure, fontPage, text, count, &extent);
      }
      advance = extent.cx / scale;
    }
    const double ascent = tm.tmAscent / scale, descent = tm.tmDescent / scale;
    double along[2] = {0, advance};
    if ((state.align & TA_CENTER) == TA_CENTER) along[0] = -advance / 2, along[1] = advance / 2;
    else if (state.align & TA_RIGHT) along[0] = -advance, along[1] = 0;
    // Upwards from the reference point.
    double up[2] = {-descent, ascent};
    if ((state.align & TA_BASELINE) == TA_BASELINE) {
    } else if (state.align & TA_BOTTOM) {
      up[0] = 0, up[1] = ascent + descent;
    } else {
      up[0] = -(ascent + descent), up[1] = 0;
    }
    // Along the baseline and upwards on the device (downwards increasing),
    // then in the records' units.
    const double c = std::cos(escapement), sn = std::sin(escapement);
    for (const double a : along)
      for (const double u : up) {
        const double px = x + sign[0] * (a * c - u * sn), py = y + sign[1] * (-a * sn - u * c);
        if (!m_bHasTextBox) box[0] = box[2] = px, box[1] = box[3] = py;
        box[0] = std::min(box[0], px), box[1] = std::min(box[1], py);
        box[2] = std::max(box[2], px), box[3] = std::max(box[3], py);
        m_bHasTextBox = true;
      }
  };
  const std::size_t headerSize = std::min<std::size_t>(ReadU32(m_header + 4), m_nViewSize);
  const std::uint32_t records = ReadU32(m_header + 52);
  std::size_t pos = headerSize;
  for (std::uint32_t i = 1; i < records && m_nViewSize - pos >= 8; ++i) {
    const std::uint32_t type = ReadU32(m_pView + pos), size = ReadU32(m_pView + pos + 4);
    if (size < 8 || size > m_nViewSize - pos) break;
    const Rec r{m_pView + pos, size};
    pos += size;
    switch (type) {
      case 9: case 11: {  // SETWINDOWEXTEX, SETVIEWPORTEXTEX
        LONG* ext = type == 9 ? window : viewport;
        if (!r.Has(16) || ext[0] != 0) break;
        ext[0] = r.I(8), ext[1] = r.I(12);
        for (int axis = 0; axis < 2; ++axis)
          if (window[axis] != 0 && viewport[axis] != 0) sign[axis] = (window[axis] < 0) != (viewport[axis] < 0) ? -1 : 1;
        break;
      }
      case 22: if (r.Has(12)) state.align = r.U(8); break;  // SETTEXTALIGN
      case 33: saved.push_back(state); break;  // SAVEDC
      case 34:  // RESTOREDC: the save it names, counted back from the latest
        if (r.Has(12) && r.I(8) < 0 && static_cast<std::size_t>(-static_cast<std::int64_t>(r.I(8))) <= saved.size()) {
          saved.resize(saved.size() + 1 - static_cast<std::size_t>(-static_cast<std::int64_t>(r.I(8))));
          state = saved.back();
          saved.pop_back();
        }
        break;
      case 82:  // EXTCREATEFONTINDIRECTW
        if (r.Has(kFontRecordBytes) && r.U(8) < (1u << 16)) {
          if (fonts.size() <= r.U(8)) fonts.resize(r.U(8) + 1);
          fonts[r.U(8)] = FONT{RecordFont(r), true};
        }
        break;
      case 37:  // SELECTOBJECT: a font of the picture's, or a stock font
        if (!r.Has(12)) break;
        if (r.U(8) & kStockFlag) {
          const std::uint32_t stock = r.U(8) & ~kStockFlag;
          if (stock >= OEM_FIXED_FONT && stock <= DEFAULT_GUI_FONT && stock != 15) state.font.reset();
        } else if (r.U(8) < fonts.size() && fonts[r.U(8)].made) {
          state.font = fonts[r.U(8)].lf;
        }
        break;
      case 83: case 84: case 96: case 97: {  // EXTTEXTOUTA/W, POLYTEXTOUTA/W
        const bool poly = type >= 96, wide = type == 84 || type == 97;
        if (!r.Has(poly ? 40 : 76)) break;
        const std::uint64_t strings = poly ? r.U(36) : 1;
        const std::size_t first = poly ? 40 : 36;
        if (!r.Span(first, strings * 40)) break;
        for (std::size_t k = 0; k < strings; ++k) {
          const std::size_t at = first + k * 40;
          const std::uint64_t count = r.U(at + 8);
          const std::uint8_t* text = r.Span(r.U(at + 12), count * (wide ? 2 : 1));
          if (!text || count > (1u << 20)) continue;
          const std::uint64_t step = (r.U(at + 16) & kEtoPdy) ? 8 : 4;
          addString(r.I(at), r.I(at + 4), text, static_cast<std::size_t>(count), wide, r, r.U(at + 36), step);
        }
        break;
      }
      default: break;
    }
  }
  SelectObject(measure, initialFont);
  if (measured.font) DeleteObject(measured.font);
  DeleteDC(measure);
  if (!m_bHasTextBox) return;
  m_textBox = RECT{static_cast<LONG>(std::clamp(std::floor(box[0]), -1e9, 1e9)),
                   static_cast<LONG>(std::clamp(std::floor(box[1]), -1e9, 1e9)),
                   static_cast<LONG>(std::clamp(std::ceil(box[2]), -1e9, 1e9)),
                   static_cast<LONG>(std::clamp(std::ceil(box[3]), -1e9, 1e9))};
}

void CEmfFile::Play(HDC dc, const RECT* target, BOOL black) {
  if (!dc || !target || !m_pView) return;
  const RECT bounds = FrameBox();
  // A picture or target without area draws nothing.
  if (bounds.right == bounds.left || bounds.bottom == bounds.top || target->right == target->left ||
      target->bottom == target->top)
    return;
  // A frame in the records' units holds what they draw along its right and
  // bottom: the frame spans the target up to its last pixels, which those
  // lines then cover.
  RECT fit = *target;
  if (m_bFrameInRecordUnits) {
    if (std::abs(static_cast<double>(fit.right) - fit.left) > 1) fit.right -= fit.right > fit.left ? 1 : -1;
    if (std::abs(static_cast<double>(fit.bottom) - fit.top) > 1) fit.bottom -= fit.bottom > fit.top ? 1 : -1;
  }
  Walk walk{dc, nullptr, fit, bounds, black, MetaObjectTable(ReadU16(m_header + 56), dc), OwnMAPPING{}, false,
            kIdentity, GM_COMPATIBLE, kIdentity, 0, {}};

  // The DC is put back before the table's objects are deleted.
  MetaDcState saved(dc);
  walk.state = &saved;
  MetaStartPass(dc, black);
  walk.callerMode = GetGraphicsMode(dc);
  if (walk.callerMode != GM_ADVANCED || !GetWorldTransform(dc, &walk.caller)) walk.caller = kIdentity;
  m_bMappedByDc = false;
  SetMapping(fit, bounds);
  CentreFlatSides(fit);
  const std::uint32_t records = ReadU32(m_header + 52);
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < records && m_nViewSize - pos >= 8; ++i) {
    const std::uint32_t type = ReadU32(m_pView + pos);
    const std::uint32_t size = ReadU32(m_pView + pos + 4);
    if (size < 8 || size > m_nViewSize - pos) break;
    PlayRecord(walk, type, m_pView + pos, size);
    pos += size;
  }
  m_bMappedByDc = false;
}

void CEmfFile::PlayRecord(Walk& w, std::uint32_t type, const std::uint8_t* bytes, std::size_t size) {
  const Rec r{bytes, size};
  HDC dc = w.dc;
  auto Colour = [&](std::size_t at) -> COLORREF { return w.black ? 0 : r.U(at); };
  // Entry 0 stands for the picture itself: nothing is created in it,
  // selected from it or deleted from it.
  auto Entry = [&](std::size_t at) -> std::size_t { return r.U(at) == 0 ? SIZE_MAX : r.U(at); };
  auto Stock = [&](std::uint32_t index) -> HGDIOBJ {
    index &= ~kStockFlag;
    if (index > kLastStockObject) return nullptr;
    return w.black ? MetaMaskStockObject(static_cast<int>(index)) : GetStockObject(static_cast<int>(index));
  };
  auto Object = [&](std::uint32_t index) -> HGDIOBJ {
    return (index & kStockFlag) ? Stock(index) : (index == 0 ? nullptr : w.table.Get(index));
  };
  std::optional<MetaSizedDrawing> sized;
  if (DrawsWithPenOrFont(type)) sized.emplace(*this, dc, w.table);

  switch (type) {
    case 2: case 3: case 4: case 5: case 6:
    case 85: case 86: case 87: case 88: case 89: {  // POLYBEZIER ... POLYLINETO, and 16-bit
      if (!r.Has(28)) break;
      std::vector<POINT> pts;
      if (!ReadPoints(r, 28, r.U(24), type < 85, &pts) || pts.empty()) break;
      MapPoints(pts.data(), static_cast<int>(pts.size()));
      const int n = static_cast<int>(pts.size());
      switch (type < 85 ? type : type - 83) {
        case 2: PolyBezier(dc, pts.data(), static_cast<DWORD>(n)); break;
        case 3: Polygon(dc, pts.data(), n); break;
        case 4: Polyline(dc, pts.data(), n); break;
        case 5: PolyBezierTo(dc, pts.data(), static_cast<DWORD>(n)); break;
        default: PolylineTo(dc, pts.data(), static_cast<DWORD>(n)); break;
      }
      break;
    }
    case 7: case 8: case 90: case 91: {  // POLYPOLYLINE, POLYPOLYGON, and 16-bit
      if (!r.Has(32)) break;
      const std::uint64_t polys = r.U(24), total = r.U(28);
      if (polys == 0 || !r.Span(32, polys * 4)) break;
      std::vector<DWORD> counts(static_cast<std::size_t>(polys));
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < counts.size(); ++i) sum += counts[i] = r.U(32 + 4 * i);
      if (sum != total) break;
      std::vector<POINT> pts;
      if (!ReadPoints(r, static_cast<std::size_t>(32 + polys * 4), total, type < 90, &pts)) break;
      MapPoints(pts.data(), static_cast<int>(pts.size()));
      if (type == 7 || type == 90) {
        PolyPolyline(dc, pts.data(), counts.data(), static_cast<DWORD>(polys));
      } else {
        std::vector<INT> ints(counts.begin(), counts.end());
        PolyPolygon(dc, pts.data(), ints.data(), static_cast<int>(polys));
      }
      break;
    }
    case 9:  // SETWINDOWEXTEX
      // A mode of fixed units keeps its own extents.
      if (!r.Has(16) || (w.mapMode >= MM_LOMETRIC && w.mapMode <= MM_TWIPS)) break;
      w.own.windowExt[0] = r.I(8), w.own.windowExt[1] = r.I(12);
      if (w.mapMode == MM_ISOTROPIC) w.own.MakeIsotropic();
      if (w.ownViewport) {
        FitOwnMapping(w);
      } else if (r.I(8) == 1 && r.I(12) == 1) {
        m_nDenX = w.bounds.right - w.bounds.left;
        m_nDenY = w.bounds.bottom - w.bounds.top;
      } else {
        m_nDenX = r.I(8);
        m_nDenY = r.I(12);
      }
      break;
    case 10:  // SETWINDOWORGEX
      if (!r.Has(16)) break;
      w.own.windowOrg[0] = r.I(8), w.own.windowOrg[1] = r.I(12);
      if (w.ownViewport) {
        FitOwnMapping(w);
      } else if (r.I(8) == 0 && r.I(12) == 0) {
        m_nSrcX = w.bounds.left;
        m_nSrcY = w.bounds.top;
      } else {
        m_nSrcX = r.I(8);
        m_nSrcY = r.I(12);
      }
      break;
    case 11:  // SETVIEWPORTEXTEX
      if (!r.Has(16) || (w.mapMode >= MM_LOMETRIC && w.mapMode <= MM_TWIPS)) break;
      // A viewport of the picture's own (other producers set one to say
      // how their units meet the reference device's): from here the whole
      // mapping is the picture's, inside its frame fitted to the target.
      w.own.viewportExt[0] = r.I(8), w.own.viewportExt[1] = r.I(12);
      if (w.mapMode == MM_ISOTROPIC) w.own.MakeIsotropic();
      if (w.ownViewport || r.I(8) != 1 || r.I(12) != 1) {
        w.ownViewport = true;
        FitOwnMapping(w);
      } else if (r.I(8) == 1 && r.I(12) == 1) {
        m_nNumX = w.target.right - w.target.left;
        m_nNumY = w.target.bottom - w.target.top;
      } else {
        m_nNumX = r.I(8);
        m_nNumY = r.I(12);
      }
      break;
    case 12:  // SETVIEWPORTORGEX
      if (!r.Has(16)) break;
      w.own.viewportOrg[0] = r.I(8), w.own.viewportOrg[1] = r.I(12);
      if (w.ownViewport || r.I(8) != 0 || r.I(12) != 0) {
        w.ownViewport = true;
        FitOwnMapping(w);
      } else if (r.I(8) == 0 && r.I(12) == 0) {
        m_nDestX = w.target.left;
        m_nDestY = w.target.top;
      } else {
        m_nDestX = r.I(8);
        m_nDestY = r.I(12);
      }
      break;
    case 13: if (r.Has(16)) SetBrushOrgEx(dc, r.I(8), r.I(12), nullptr); break;
    case 16: if (r.Has(12)) SetMapperFlags(dc, r.U(8)); break;
    case 23:  // SETCOLORADJUSTMENT
      if (r.Has(8 + sizeof(COLORADJUSTMENT))) {
        COLORADJUSTMENT ca;
        std::memcpy(&ca, r.p + 8, sizeof ca);
        SetColorAdjustment(dc, &ca);
      }
      break;
    case 28: SetMetaRgn(dc); break;
    case 31: case 32:  // SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX: x num, x denom, y num, y denom
      if (r.Has(24)) {
        const LONG ratio[4] = {r.I(8), r.I(12), r.I(16), r.I(20)};
        ScaleOwnExtent(w, type == 31, ratio);
      }
      break;
    case 35: case 36: {  // SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM: the picture's own, before its mapping
      if (!r.Has(type == 35 ? 32 : 36)) break;
      const XFORM xf = TransformAt(r, 8);
      XFORM next = w.world;
      switch (type == 35 ? 4 : r.U(32)) {
        case MWT_IDENTITY: next = kIdentity; break;
        case MWT_LEFTMULTIPLY: next = Then(xf, w.world); break;
        case MWT_RIGHTMULTIPLY: next = Then(w.world, xf); break;
        case 4: next = xf; break;  // set
        default: break;
      }
      if (!Usable(next)) break;
      w.world = next;
      PlaceWorld(w);
      break;
    }
    case 41: {  // ANGLEARC: centre, radius, start and sweep angles
      if (!r.Has(28)) break;
      float angles[2];
      std::memcpy(angles, r.p + 20, sizeof angles);
      AngleArc(dc, MapX(r.I(8)), MapY(r.I(12)), r.U(16), angles[0], angles[1]);
      break;
    }
    case 56: case 92: {  // POLYDRAW, POLYDRAW16: points, then one kind byte a point
      if (!r.Has(28)) break;
      std::vector<POINT> pts;
      const std::uint64_t count = r.U(24);
      const std::size_t each = type == 56 ? 8 : 4;
      if (!ReadPoints(r, 28, count, type == 56, &pts) || pts.empty()) break;
      const std::uint8_t* kinds = r.Span(28 + count * each, count);
      if (!kinds) break;
      MapPoints(pts.data(), static_cast<int>(pts.size()));
      PolyDraw(dc, pts.data(), kinds, static_cast<int>(pts.size()));
      break;
    }
    case 57: if (r.Has(12)) SetArcDirection(dc, r.I(8)); break;
    case 58: if (r.Has(12)) SetMiterLimit(dc, static_cast<float>(r.U(8)), nullptr); break;
    case 59: BeginPath(dc); break;
    case 60: EndPath(dc); break;
    case 61: CloseFigure(dc); break;
    case 62: FillPath(dc); break;
    case 63: StrokeAndFillPath(dc); break;
    case 64: StrokePath(dc); break;
    case 65: FlattenPath(dc); break;
    case 66: WidenPath(dc); break;
    case 67: if (r.Has(12)) SelectClipPath(dc, r.I(8)); break;
    case 68: AbortPath(dc); break;
    case 15:
      if (r.Has(20)) SetPixelV(dc, MapX(r.I(8)), MapY(r.I(12)), Colour(16));
      break;
    case 17: if (r.Has(12)) SetOwnMapMode(w, r.I(8)); break;
    case 18: if (r.Has(12)) SetBkMode(dc, r.I(8)); break;
    case 19: if (r.Has(12)) SetPolyFillMode(dc, r.I(8)); break;
    case 20: if (r.Has(12)) SetROP2(dc, w.black ? MetaMaskRop2(r.I(8)) : r.I(8)); break;
    case 21: if (r.Has(12)) SetStretchBltMode(dc, r.I(8)); break;
    case 22: if (r.Has(12)) SetTextAlign(dc, r.U(8)); break;
    case 24: if (r.Has(12)) SetTextColor(dc, Colour(8)); break;
    case 25: if (r.Has(12)) SetBkColor(dc, Colour(8)); break;
    case 26: if (r.Has(16)) OffsetClipRgn(dc, ScaleWidth(r.I(8)), ScaleHeight(r.I(12))); break;
    case 27: if (r.Has(16)) MoveToEx(dc, MapX(r.I(8)), MapY(r.I(12)), nullptr); break;
    case 54: if (r.Has(16)) LineTo(dc, MapX(r.I(8)), MapY(r.I(12))); break;
    case 29: case 30: case 42: case 43: {  // clip rectangles, ELLIPSE, RECTANGLE
      if (!r.Has(24)) break;
      RECT box{r.I(8), r.I(12), r.I(16), r.I(20)};
      MapRects(&box, 1);
      if (type == 29) ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
      else if (type == 30) IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
      else if (type == 42) Ellipse(dc, box.left, box.top, box.right, box.bottom);
      else Rectangle(dc, box.left, box.top, box.right, box.bottom);
      break;
    }
    case 33: {  // SAVEDC: the picture's mapping is kept with it
      const int before = w.state->PictureDepth();
      w.state->PictureSave();
      if (w.state->PictureDepth() > before)
        w.saved.push_back(Walk::SAVED{w.world, w.own, w.ownViewport, w.mapMode,
                                      {m_nSrcX, m_nSrcY, m_nNumX, m_nNumY, m_nDenX, m_nDenY, m_nDestX, m_nDestY}});
      break;
    }
    case 34: {  // RESTOREDC
      if (!r.Has(12)) break;
      w.state->PictureRestore(r.I(8));
      const auto depth = static_cast<std::size_t>(w.state->PictureDepth());
      if (depth < w.saved.size()) {
        const Walk::SAVED& s = w.saved[depth];
        w.world = s.world;
        w.own = s.own;
        w.ownViewport = s.ownViewport;
        w.mapMode = s.mapMode;
        LONG* mapping[8] = {&m_nSrcX, &m_nSrcY, &m_nNumX, &m_nNumY, &m_nDenX, &m_nDenY, &m_nDestX, &m_nDestY};
        for (int k = 0; k < 8; ++k) *mapping[k] = s.mapping[k];
        w.saved.resize(depth);
        PlaceWorld(w, true);
      }
      break;
    }
    case 37:  // SELECTOBJECT
      if (r.Has(12))
        if (HGDIOBJ object = Object(r.U(8))) SelectObject(dc, object);
      break;
    case 38:  // CREATEPEN
      if (r.Has(28)) {
        const LOGPEN pen{r.U(12), POINT{PenWidth(r.I(16)), 0}, Colour(24)};
        w.table.Set(Entry(8), CreatePenIndirect(&pen), PenMaker(pen));
      }
      break;
    case 39: {  // CREATEBRUSHINDIRECT
      if (!r.Has(24)) break;
      const LOGBRUSH lb = ValueBrush(LOGBRUSH{r.U(12), r.U(16), r.U(20)}, w.black);
      w.table.Set(Entry(8), CreateBrushIndirect(&lb));
      break;
    }
    case 40: if (r.Has(12)) w.table.Delete(Entry(8)); break;
    case 44: {  // ROUNDRECT
      if (!r.Has(32)) break;
      RECT box{r.I(8), r.I(12), r.I(16), r.I(20)};
      MapRects(&box, 1);
      RoundRect(dc, box.left, box.top, box.right, box.bottom, ScaleWidth(r.I(24)), ScaleHeight(r.I(28)));
      break;
    }
    case 45: case 46: case 47: case 55: {  // ARC, CHORD, PIE, ARCTO
      if (!r.Has(40)) break;
      RECT box{r.I(8), r.I(12), r.I(16), r.I(20)};
      POINT pts[2] = {{r.I(24), r.I(28)}, {r.I(32), r.I(36)}};
      MapRects(&box, 1);
      MapPoints(pts, 2);
      if (type == 45) Arc(dc, box.left, box.top, box.right, box.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      else if (type == 46) Chord(dc, box.left, box.top, box.right, box.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      else if (type == 55) ArcTo(dc, box.left, box.top, box.right, box.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      else Pie(dc, box.left, box.top, box.right, box.bottom, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      break;
    }
    case 48:  // SELECTPALETTE
      if (r.Has(12) && GetObjectType(Object(r.U(8))) == OBJ_PAL)
        SelectPalette(dc, static_cast<HPALETTE>(Object(r.U(8))), TRUE);
      break;
    case 49: {  // CREATEPALETTE
      if (!r.Has(16)) break;
      const std::size_t count = ReadU16(r.p + 14);
      if (count == 0 || !r.Span(12, 4 + count * 4)) break;
      std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + count * 4);
      std::memcpy(block.data(), r.p + 12, 4 + count * 4);
      w.table.Set(Entry(8), CreatePalette(reinterpret_cast<const LOGPALETTE*>(block.data())));
      break;
    }
    case 50: {  // SETPALETTEENTRIES
      if (!r.Has(20) || GetObjectType(Object(r.U(8))) != OBJ_PAL) break;
      const std::uint64_t count = r.U(16);
      if (!r.Span(20, count * 4)) break;
      std::vector<PALETTEENTRY> entries(static_cast<std::size_t>(count));
      if (count) std::memcpy(entries.data(), r.p + 20, entries.size() * 4);
      SetPaletteEntries(static_cast<HPALETTE>(Object(r.U(8))), r.U(12), static_cast<UINT>(count), entries.data());
      break;
    }
    case 51:  // RESIZEPALETTE
      if (r.Has(16) && GetObjectType(Object(r.U(8))) == OBJ_PAL)
        ResizePalette(static_cast<HPALETTE>(Object(r.U(8))), std::min<std::uint32_t>(r.U(12), 1024));
      break;
    case 52: RealizePalette(dc); break;
    case 53:  // EXTFLOODFILL
      if (r.Has(24)) ExtFloodFill(dc, MapX(r.I(8)), MapY(r.I(12)), Colour(16), r.U(20));
      break;
    case 71: case 72: case 73: case 74: {  // FILLRGN, FRAMERGN, INVERTRGN, PAINTRGN
      const std::size_t dataAt = type == 71 ? 32 : (type == 72 ? 40 : 28);
      if (!r.Has(dataAt)) break;
      HRGN rgn = RegionFrom(r, 24, dataAt);
      if (!rgn) break;
      SelectObject(dc, rgn);
      HBRUSH brush = type <= 72 ? static_cast<HBRUSH>(Object(r.U(28))) : nullptr;
      if (type == 71 && GetObjectType(brush) == OBJ_BRUSH) FillRgn(dc, rgn, brush);
      else if (type == 72 && GetObjectType(brush) == OBJ_BRUSH)
        FrameRgn(dc, rgn, brush, ScaleWidth(r.I(32)), ScaleHeight(r.I(36)));
      else if (type == 73) InvertRgn(dc, rgn);
      else if (type == 74) PaintRgn(dc, rgn);
      DeleteObject(rgn);
      break;
    }
    case 75:  // EXTSELECTCLIPRGN
      if (r.Has(16) && r.U(8) > 0)
        if (HRGN rgn = RegionFrom(r, 8, 16)) {
          ExtSelectClipRgn(dc, rgn, r.I(12));
          DeleteObject(rgn);
        }
      break;
    case 76: case 77: case 78: {  // BITBLT, STRETCHBLT, MASKBLT
      if (!r.Has(type == 78 ? 128 : (type == 77 ? 108 : 100))) break;
      LONG x = MapX(r.I(24)), y = MapY(r.I(28)), dw = ScaleWidth(r.I(32)), dh = ScaleHeight(r.I(36));
      if (type != 77) MetaUprightBox(&x, &y, &dw, &dh);  // only STRETCHBLT mirrors
      // The mask copies the record's bitmap blackened where the operation
      // reads it, so that it covers what the transfer reaches and no more.
      const DWORD rop = w.black ? MetaMaskBlitRop(r.U(40)) : r.U(40);
      if (w.black && rop == 0) {
        MetaMaskPatBlt(dc, x, y, dw, dh, r.U(40));
        break;
      }
      const BlitSource source(dc, r, 84, 92, 80, 52, 76, w.black);
      if (!source.Dc()) {
        // No source: the raster operation works with the brush alone.
        if (w.black) MetaMaskPatBlt(dc, x, y, dw, dh, r.U(40));
        else PatBlt(dc, x, y, dw, dh, r.U(40));
        break;
      }
      if (type == 76 || (type == 78 && w.black)) {
        BitBlt(dc, x, y, dw, dh, source.Dc(), r.I(44), r.I(48), rop);
      } else if (type == 77) {
        StretchBlt(dc, x, y, dw, dh, source.Dc(), r.I(44), r.I(48), r.I(100), r.I(104), rop);
      } else {
        HBITMAP mask = MaskFrom(dc, r, 112, 120, 108);
        MaskBlt(dc, x, y, dw, dh, source.Dc(), r.I(44), r.I(48), mask, r.I(100), r.I(104), r.U(40));
        if (mask) DeleteObject(mask);
      }
      break;
    }
    case 79: {  // PLGBLT
      if (!r.Has(140)) break;
      POINT pts[3] = {{r.I(24), r.I(28)}, {r.I(32), r.I(36)}, {r.I(40), r.I(44)}};
      MapPoints(pts, 3);
      // Source point and size as recorded, unscaled; the mask copies the
      // bitmap blackened through the same mask, covering what the picture's
      // transfer reaches.
      const BlitSource source(dc, r, 96, 104, 92, 64, 88, w.black);
      if (!source.Dc()) break;
      HBITMAP mask = MaskFrom(dc, r, 124, 132, 120);
      PlgBlt(dc, pts, source.Dc(), r.I(48), r.I(52), r.I(56), r.I(60), mask, r.I(112), r.I(116));
      if (mask) DeleteObject(mask);
      break;
    }
    case 80: {  // SETDIBITSTODEVICE
      if (!r.Has(76)) break;
      LONG x = MapX(r.I(24)), y = MapY(r.I(28)), cw = ScaleWidth(r.I(40)), ch = ScaleHeight(r.I(44));
      MetaUprightBox(&x, &y, &cw, &ch);
      PackedDIB dib;
      if (!DibFrom(r, 48, 56, r.U(64), &dib)) break;
      // The mask sends a black bitmap of the same size the same way.
      const PackedDIB shown = w.black ? MetaBlackDib(dib) : std::move(dib);
      SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(cw), static_cast<DWORD>(ch),
                        r.I(32), r.I(36), r.U(68), r.U(72), shown.Bits(), shown.Info(),
                        w.black ? DIB_RGB_COLORS : r.U(64));
      break;
    }
    case 81: {  // STRETCHDIBITS
      if (!r.Has(80)) break;
      const LONG x = MapX(r.I(24)), y = MapY(r.I(28)), cw = ScaleWidth(r.I(72)), ch = ScaleHeight(r.I(76));
      const DWORD rop = w.black ? MetaMaskBlitRop(r.U(68)) : r.U(68);
      if (w.black && rop == 0) {
        MetaMaskPatBlt(dc, x, y, cw, ch, r.U(68));
        break;
      }
      PackedDIB dib;
      if (!DibFrom(r, 48, 56, r.U(64), &dib)) break;
      const PackedDIB shown = w.black ? MetaBlackDib(dib) : std::move(dib);
      StretchDIBits(dc, x, y, cw, ch, r.I(32), r.I(36), r.I(40), r.I(44), shown.Bits(), shown.Info(),
                    w.black ? DIB_RGB_COLORS : r.U(64), rop);
      break;
    }
    case 82: {  // EXTCREATEFONTINDIRECTW
      if (!r.Has(kFontRecordBytes)) break;
      const LOGFONTA lf = RecordFont(r);
      const LOGFONTA logical = SizedFont(lf, 1, 1);
      w.table.Set(Entry(8), CreateFontIndirectA(&logical), FontMaker(lf));
      break;
    }
    case 83: case 84: case 96: case 97: {  // EXTTEXTOUTA/W, POLYTEXTOUTA/W
      const bool poly = type >= 96;
      const bool wide = type == 84 || type == 97;
      if (!r.Has(poly ? 40 : 76)) break;
      const std::uint64_t strings = poly ? r.U(36) : 1;
      const std::size_t first = poly ? 40 : 36;
      if (!r.Span(first, strings * 40)) break;
      if (w.black) SetTextColor(dc, 0);
      // 8-bit text in a code page other than the process's goes out as the
      // 16-bit characters it stands for.
      const UINT fontPage = MetaTextCodePage(dc, w.table);
      const UINT codePage = wide ? GetACP() : fontPage;
      const bool asWide = wide || codePage != GetACP();
      const LONG escapement = MetaTextEscapement(dc);
      // Every string goes out with the advances its producer recorded, the
      // strings of a POLYTEXTOUT record in one call.
      std::vector<POLYTEXTA> narrow;
      std::vector<POLYTEXTW> wideTexts;
      std::vector<std::vector<WCHAR>> units;
      std::vector<std::vector<INT>> advances;
      units.reserve(static_cast<std::size_t>(strings));
      advances.reserve(static_cast<std::size_t>(strings));
      for (std::size_t i = 0; i < strings; ++i) {
        const std::size_t at = first + i * 40;
        const std::uint64_t count = r.U(at + 8);
        const std::uint8_t* text = r.Span(r.U(at + 12), count * (wide ? 2 : 1));
        if (!text) continue;
        RECT clip{r.I(at + 20), r.I(at + 24), r.I(at + 28), r.I(at + 32)};
        MapRects(&clip, 1);
        UINT options = r.U(at + 16);
        // With ETO_PDY the advances come in pairs, across then down; the
        // text is set along its baseline by the ones across.
        const std::uint64_t step = (options & kEtoPdy) ? 8 : 4;
        std::vector<INT> dx;
        if (r.U(at + 36) != 0 && r.Span(r.U(at + 36), count * step)) {
          dx.resize(static_cast<std::size_t>(count));
          for (std::size_t k = 0; k < dx.size(); ++k) dx[k] = r.I(static_cast<std::size_t>(r.U(at + 36) + step * k));
          MapAdvances(r.I(at), dx.data(), static_cast<int>(dx.size()), escapement);
        }
        options &= ~kEtoPdy;
        advances.push_back(std::move(dx));
        const INT* pdx = advances.back().empty() ? nullptr : advances.back().data();
        const int x = MapX(r.I(at)), y = MapY(r.I(at + 4));
        if (asWide) {
          units.push_back(wide ? FontWideText(text, static_cast<std::size_t>(count), fontPage)
                               : MetaCodePageText(text, static_cast<std::size_t>(count), codePage));
          if (!wide && pdx) {
            advances.back() = MetaCodePageAdvances(text, static_cast<std::size_t>(count), codePage, pdx,
                                                   units.back().size());
            pdx = advances.back().data();
          }
          wideTexts.push_back(
              POLYTEXTW{x, y, static_cast<UINT>(units.back().size()), units.back().data(), options, clip, pdx});
        } else {
          narrow.push_back(
              POLYTEXTA{x, y, static_cast<UINT>(count), reinterpret_cast<const char*>(text), options, clip, pdx});
        }
      }
      if (!poly) {
        for (const POLYTEXTA& t : narrow) ExtTextOutA(dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx);
        for (const POLYTEXTW& t : wideTexts) ExtTextOutW(dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx);
      } else if (asWide) {
        PolyTextOutW(dc, wideTexts.data(), static_cast<int>(wideTexts.size()));
      } else {
        PolyTextOutA(dc, narrow.data(), static_cast<int>(narrow.size()));
      }
      break;
    }
    case 93: case 94: {  // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
      if (!r.Has(32)) break;
      if (w.black) {
        w.table.Set(Entry(8), GetStockObject(BLACK_BRUSH));
        break;
      }
      // The packed header and bits are copied into one block of their own and
      // the brush is made from it; the block goes once the brush is made (the
      // platform keeps no global memory blocks, so both records take the
      // packed form).
      PackedDIB dib;
      if (DibFrom(r, 16, 24, r.U(12), &dib)) w.table.Set(Entry(8), CreateDIBPatternBrushPt(dib.bytes.data(), r.U(12)));
      break;
    }
    case 95: {  // EXTCREATEPEN
      if (!r.Has(52)) break;
      const DWORD style = r.U(28),
                  width = r.U(32) <= 0x7FFFFFFF ? static_cast<DWORD>(PenWidth(r.U(32))) : r.U(32);
      LOGBRUSH lb{r.U(36), r.U(40), r.U(44)};
      // The mask draws the same pen, its width, ends and dashes, in black.
      if (w.black) lb = MetaMaskBrush(lb);
      auto dib = std::make_shared<PackedDIB>();
      if (lb.lbStyle == BS_DIBPATTERN || lb.lbStyle == BS_DIBPATTERNPT || lb.lbStyle == BS_PATTERN) {
        if (!DibFrom(r, 12, 20, lb.lbColor, dib.get())) break;
        if (lb.lbStyle != BS_PATTERN) lb.lbStyle = BS_DIBPATTERNPT;
      } else if (lb.lbStyle != BS_HATCHED || lb.lbHatch > HS_DIAGCROSS) {
        lb = LOGBRUSH{lb.lbStyle == BS_NULL ? UINT{BS_NULL} : UINT{BS_SOLID}, lb.lbColor, 0};
      }
      std::vector<DWORD> entries;
      if ((style & 7) != 0 && r.U(48) > 0 && r.U(48) <= 16 && r.Span(52, r.U(48) * 4ull)) {
        entries.resize(r.U(48));
        for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = r.U(52 + 4 * k);
      }
      // The pen at a width, its pattern (if any) made from the record's bitmap.
      auto make = [dc, style, lb, dib, entries](DWORD at) -> HGDIOBJ {
        LOGBRUSH brush = lb;
        HBITMAP pattern = nullptr;
        if (lb.lbStyle == BS_DIBPATTERNPT) {
          brush.lbHatch = reinterpret_cast<std::uintptr_t>(dib->bytes.data());
        } else if (lb.lbStyle == BS_PATTERN) {
          pattern = CreateDIBitmap(dc, dib->Header(), CBM_INIT, dib->Bits(), dib->Info(), lb.lbColor);
          if (!pattern) return nullptr;
          brush.lbHatch = reinterpret_cast<std::uintptr_t>(pattern);
        }
        HGDIOBJ pen = ExtCreatePen(style, at, &brush, static_cast<DWORD>(entries.size()),
                                   entries.empty() ? nullptr : entries.data());
        if (pattern) DeleteObject(pattern);
        return pen;
      };
      MetaMAKER maker;
      if ((style & PS_TYPE_MASK) == PS_GEOMETRIC && width > 0 && width <= 0x7FFFFFFF)
        maker = [make, width](double x, double y) {
          return make(static_cast<DWORD>(SizedPenWidth(static_cast<LONG>(width), x, y)));
        };
      w.table.Set(Entry(8), make(width), std::move(maker));
      break;
    }
    default:
      break;  // header, end of file, comments and the records drawn by nothing here
  }
  // The mapping changed under a world transform of the picture's own: the
  // DC's transform follows it.
  if ((type >= 9 && type <= 12) || type == 17 || type == 31 || type == 32)
    if (m_bMappedByDc || !IsIdentity(w.world)) PlaceWorld(w);
}
