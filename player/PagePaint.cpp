#include "player/PagePaint.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "media/MediaServices.h"
#include "media/import/RasterImport.h"
#include "platform/user/User.h"
#include "player/PageEntry.h"
#include "player/PictureCache.h"
#include "text/layout/TextFrame.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "render/BitmapDC.h"
#include "render/ClipPath.h"
#include "render/DeviceContext.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/Geometry.h"
#include "shapes/LineShapes.h"
#include "shapes/MediaObjects.h"
#include "shapes/OutlinePaint.h"
#include "title/PathRoutines.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

std::int64_t TransitionStep(std::int64_t elapsed, std::int64_t duration, int hide) {
  return hide ? duration - elapsed : elapsed;
}

namespace {

struct PieceTARGET {
  HDC target = nullptr;
  HDC image = nullptr;
  HDC mask = nullptr;
  HBRUSH tint = nullptr;
  int originX = 0;
  int originY = 0;
};
PieceTARGET g_piece;

// The cells a cell transition hands over, gathered into one region (for a
// picture drawn from its file, which keeps no bitmap to copy them from).
HRGN g_cells = nullptr;

void GatherTransitionCell(int x, int y, int w, int h) {
  if (!g_cells || w <= 0 || h <= 0) return;
  HRGN cell = CreateRectRgn(x, y, static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + w, INT_MAX)),
                            static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + h, INT_MAX)));
  if (!cell) return;
  CombineRgn(g_cells, g_cells, cell, RGN_OR);
  DeleteObject(cell);
}

}  // namespace

void SetBlitCallbackTarget(HDC target, HDC image, HDC mask, HBRUSH tint, int originX, int originY) {
  g_piece = PieceTARGET{target, image, mask, tint, originX, originY};
}

void DrawTransitionPiece(int x, int y, int w, int h) {
  const PieceTARGET& p = g_piece;
  if (!p.target || !p.image) return;
  int sx = x - p.originX, sy = y - p.originY;
  HGDIOBJ oldBrush = p.tint ? SelectObject(p.target, p.tint) : nullptr;
  if (p.mask) {
    DWORD invert = p.tint ? kRopTintInvert : SRCINVERT;
    BlitClipped(p.target, x, y, w, h, p.image, sx, sy, w, h, 0, invert);
    BlitClipped(p.target, x, y, w, h, p.mask, sx, sy, w, h, 0, p.tint ? kRopTintAnd : SRCAND);
    BlitClipped(p.target, x, y, w, h, p.image, sx, sy, w, h, 0, invert);
  } else {
    BlitClipped(p.target, x, y, w, h, p.image, sx, sy, w, h, 0, p.tint ? kRopTintCopy : SRCCOPY);
  }
  if (oldBrush) SelectObject(p.target, oldBrush);
}

HBRUSH FadeBrushOfPhase(int fade, int phase) {
  if (!fade || phase < 0 || phase >= 7) return nullptr;
  return ThePlayerHost().fadeBrushes[phase];
}

void DrawTwinkleStar(HDC dc, const RECT& q, COLORREF colour, int step) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  int cx = (q.left + q.right) / 2, cy = (q.top + q.bottom) / 2;
  int dx = step * (q.right - q.left) / 20, dy = step * (q.bottom - q.top) / 20;
  auto line = [dc](int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  };
  line(q.left + dx, cy, q.right - dx, cy);
  line(cx, q.top + dy, cx, q.bottom - dy);
  line(cx - dx, cy - dy, cx + dx, cy + dy);
  line(cx - dx, cy + dy, cx + dx, cy - dy);
  SelectObject(dc, old);
  DeleteObject(pen);
}

namespace {

constexpr int kNatural = static_cast<int>(0x80000000u);

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Where the whole box b lies when its part `source` (relative to b's top
// left) is drawn onto `piece`, scaled as the one to the other.
RECT PlacedWhole(const RECT& piece, const RECT& source, const RECT& b) {
  const std::int64_t w = Width(piece), h = Height(piece), sw = Width(source), sh = Height(source);
  const auto clamp = [](std::int64_t v) {
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT_MIN / 2, INT_MAX / 2));
  };
  const std::int64_t left = piece.left - std::int64_t{source.left} * w / sw;
  const std::int64_t top = piece.top - std::int64_t{source.top} * h / sh;
  return RECT{clamp(left), clamp(top), clamp(left + std::int64_t{Width(b)} * w / sw),
              clamp(top + std::int64_t{Height(b)} * h / sh)};
}

// Where a node's image goes: the object's bounding pixel box, for a picture
// of natural size cut to its cached image from the top left (never grown
// past the box). The cached bitmap has a spare row and column beyond the
// picture that must never show. A picture larger than the screen, whose
// bitmap holds only its top left part, is cut to its own size: a move may
// bring any part of it into view.
RECT NodeImageBox(DrawOBJ* object) {
  RECT b = DrawObjectBoundRect(object);
  // No class derives from ShapeIMAGE: its type alone says what a cast would,
  // without the cast's walk of the class tree for every other object.
  if (typeid(*object) != typeid(ShapeIMAGE)) return b;
  if (auto* picture = static_cast<ShapeIMAGE*>(object); picture->Image && !picture->DispAttr) {
    const ImageBuffNODE* image = picture->Image;
    const bool whole = image->m_bNaturalCut && picture->IsDrawnFromFile();
    b.right = static_cast<LONG>(std::min<std::int64_t>(b.right, std::int64_t{b.left} + (whole ? image->m_nNaturalWidth : image->m_nWidth)));
    b.bottom = static_cast<LONG>(std::min<std::int64_t>(b.bottom, std::int64_t{b.top} + (whole ? image->m_nNaturalHeight : image->m_nHeight)));
  }
  return b;
}

// Selects a region as the clip of a DC for the life of the scope.
class ClipSCOPE {
 public:
  ClipSCOPE(HDC dc, HRGN region, const RECT& bounds) : dc_(dc) {
    HRGN within = CreateRectRgnIndirect(&bounds);
    if (region) CombineRgn(within, within, region, RGN_AND);
    SelectClipRgn(dc_, within);
    DeleteObject(within);
  }
  ~ClipSCOPE() { SelectClipRgn(dc_, nullptr); }
  ClipSCOPE(const ClipSCOPE&) = delete;
  ClipSCOPE& operator=(const ClipSCOPE&) = delete;

 private:
  HDC dc_;
};

// A memory DC with a bitmap selected for the life of the scope.
class SelectSCOPE {
 public:
  SelectSCOPE(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
  ~SelectSCOPE() {
    if (old_) SelectObject(dc_, old_);
  }
  SelectSCOPE(const SelectSCOPE&) = delete;
  SelectSCOPE& operator=(const SelectSCOPE&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// True when a bitmap holds the columns and rows of part.
bool BitmapHolds(HBITMAP bitmap, const RECT& part, BITMAP& bm) {
  return GetObjectA(bitmap, sizeof bm, &bm) && part.left >= 0 && part.top >= 0 && part.right <= bm.bmWidth &&
         part.bottom <= bm.bmHeight && part.left < part.right && part.top < part.bottom;
}

// Eight bytes of a mask row from the byte on, the leftmost pixel in the
// top bit. The row must be followed by eight readable bytes.
std::uint64_t MaskWord(const std::uint8_t* row, LONG byte) {
  std::uint64_t w;
  std::memcpy(&w, row + byte, sizeof w);
  return __builtin_bswap64(w);
}

// The first column of a mask row from x on, before to, whose bit is set
// (set) or clear; to when there is none.
LONG NextBit(const std::uint8_t* row, LONG x, LONG to, bool set) {
  while (x < to) {
    std::uint64_t w = MaskWord(row, x >> 3);
    if (!set) w = ~w;
    w <<= (x & 7);
    if (w) return std::min<LONG>(to, x + __builtin_clzll(w));
    x = (x & ~7) + 64;
  }
  return to;
}

// True when every bit of the columns [left, right) of a mask row is set
// (set) or clear.
bool RowAll(const std::uint8_t* row, LONG left, LONG right, bool set) {
  return NextBit(row, left, right, !set) == right;
}

// True when two mask rows have the same bits in the columns [left, right).
bool SameBits(const std::uint8_t* a, const std::uint8_t* b, LONG left, LONG right) {
  const LONG first = left >> 3, last = (right - 1) >> 3;
  const auto head = static_cast<std::uint8_t>(0xFFu >> (left & 7));
  const auto tail = static_cast<std::uint8_t>(0xFF00u >> (((right - 1) & 7) + 1));
  if (first == last) return !((a[first] ^ b[first]) & head & tail);
  return !((a[first] ^ b[first]) & head) && !((a[last] ^ b[last]) & tail) &&
         std::memcmp(a + first + 1, b + first + 1, static_cast<std::size_t>(last - first - 1)) == 0;
}

// The run of drawn (0) bits of a mask row through column x, cut to the
// columns [from, to) it is given; empty at x when x is not drawn. The row
// must be followed by eight readable bytes.
void DrawnRunThrough(const std::uint8_t* row, LONG x, LONG& from, LONG& to) {
  if (row[x >> 3] & (0x80u >> (x & 7))) {
    from = to = x;
    return;
  }
  to = NextBit(row, x + 1, to, true);
  // The last set bit left of x.
  for (LONG k = x; k > from;) {
    const LONG start = std::max<LONG>(0, ((k - 1) >> 3) - 7);
    const std::uint64_t w = MaskWord(row, start) >> (start * 8 + 64 - k);
    if (w) {
      from = std::max<LONG>(from, k - __builtin_ctzll(w));
      break;
    }
    k = start * 8;
  }
}

// What a one-bit mask has drawn (0 bits) throughout within part (in the
// mask's pixels): the cover, and whether the mask draws there on exactly
// that rectangle and nowhere else.
struct MaskCOVER {
  RECT cover{};
  bool exact = false;
};

// The rows of a one-bit mask from the top down to a row, read at once,
// with eight spare bytes after them for the word reads.
class MaskROWS {
 public:
  // Reads the rows above part's bottom; false (and nothing read) unless the
  // mask is one bit a pixel and holds part.
  bool Read(HBITMAP mask, const RECT& part) {
    BITMAP bm{};
    if (!BitmapHolds(mask, part, bm) || bm.bmBitsPixel != 1 || bm.bmPlanes != 1) return false;
    stride_ = static_cast<std::size_t>(bm.bmWidthBytes);
    const std::size_t size = stride_ * static_cast<std::size_t>(part.bottom);
    bits_ = std::make_unique_for_overwrite<std::uint8_t[]>(size + 8);
    std::memset(bits_.get() + size, 0, 8);
    rows_ = part.bottom;
    if (GetBitmapBits(mask, static_cast<LONG>(size), bits_.get()) == static_cast<LONG>(size)) return true;
    rows_ = 0;
    return false;
  }
  // True when the rows of part were read.
  bool Hold(const RECT& part) const { return part.bottom <= rows_; }
  const std::uint8_t* Row(LONG y) const { return bits_.get() + stride_ * static_cast<std::size_t>(y); }

 private:
  std::unique_ptr<std::uint8_t[]> bits_;
  std::size_t stride_ = 0;
  LONG rows_ = 0;
};

// The cover of part: the rectangle the mask is drawn on when it draws on
// exactly one (all of part when drawn everywhere); otherwise, when inner is
// set, a rectangle of drawn bits grown from part's middle row, a row at a
// time up or down, whichever keeps it wider (an ellipse's mask gives a
// rectangle close to the largest inside the ellipse), else none. The rows
// of part must have been read, within the mask's columns.
MaskCOVER MaskCover(const MaskROWS& bits, const RECT& part, bool inner) {
  if (!bits.Hold(part)) return {};
  auto row = [&](LONG y) { return bits.Row(y); };
  // Rows clear of drawn bits, rows drawn on [left, right) only, rows clear
  // again.
  auto clear = [&](LONG y) { return RowAll(row(y), part.left, part.right, true); };
  LONG y = part.top;
  while (y < part.bottom && clear(y)) ++y;
  if (y < part.bottom) {
    const LONG left = NextBit(row(y), part.left, part.right, false);
    const LONG right = NextBit(row(y), left, part.right, true);
    const LONG top = y;
    // The first drawn row drawn on [left, right) only, and the rows the
    // same as it.
    if (RowAll(row(y), right, part.right, true)) {
      do ++y;
      while (y < part.bottom && SameBits(row(y), row(top), part.left, part.right));
    }
    const LONG bottom = y;
    while (y < part.bottom && clear(y)) ++y;
    if (y == part.bottom) return MaskCOVER{RECT{left, top, right, bottom}, true};
  }
  if (!inner) return {};
  const LONG cx = (part.left + part.right) / 2, cy = (part.top + part.bottom) / 2;
  LONG from = part.left, to = part.right;
  DrawnRunThrough(row(cy), cx, from, to);
  if (from == to) return {};
  RECT grown{from, cy, to, cy + 1}, best = grown;
  std::int64_t bestArea = to - from;
  // The runs of the rows just above and below, within what has grown.
  auto runOf = [&](LONG k, LONG& f, LONG& t) {
    f = grown.left;
    t = grown.right;
    DrawnRunThrough(row(k), cx, f, t);
    return t - f;
  };
  for (;;) {
    LONG upFrom = 0, upTo = 0, downFrom = 0, downTo = 0;
    const LONG up = grown.top > part.top ? runOf(grown.top - 1, upFrom, upTo) : 0;
    const LONG down = grown.bottom < part.bottom ? runOf(grown.bottom, downFrom, downTo) : 0;
    const LONG width = std::max(up, down);
    // Neither way can give more than the best so far.
    if (static_cast<std::int64_t>(width) * Height(part) <= bestArea) break;
    if (up >= down) {
      grown = RECT{upFrom, grown.top - 1, upTo, grown.bottom};
    } else {
      grown = RECT{downFrom, grown.top, downTo, grown.bottom + 1};
    }
    const std::int64_t area = static_cast<std::int64_t>(Width(grown)) * Height(grown);
    if (area > bestArea) {
      bestArea = area;
      best = grown;
    }
  }
  return MaskCOVER{best, false};
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Media and pictures come from their own caches; a button may show one of
// its state images.
bool DrawnFromOwnCache(int code) {
  switch (code) {
    case CLS_SOUND_OBJECT:
    case CLS_FLASH_OBJECT:
    case CLS_VIDEO_OBJECT:
    case CLS_ANIMATION_OBJECT:
    case CLS_PICTURE_OBJECT:
    case CLS_BUTTON_OBJECT:
      return true;
    default:
      return false;
  }
}

// True when composing the node takes only blits of its cached image (and
// its twinkle marks), which leave the clip and colours of the DC as they
// are.
bool NodeKeepsDcState(PlayNODE* node) {
  return node->m_nState == PS_HOLDING && !(node->m_nFlags & PN_DRAW_STRAIGHT) &&
         !DrawnFromOwnCache(node->GetClassCode());
}

// The part of area (client pixels) the node's cached image, at its image
// box b, covers with its own pixels whatever lies under it, from MaskCover
// (all of its box within area when it has no mask); none unless the node is
// sure to be composed whole from its cached image.
//
// The mask is read once for its bitmaps: drawn on exactly one rectangle of
// the box, it is drawn on exactly that rectangle's part within any part of
// the box, which is all MaskCover would find there. A mask drawn otherwise
// is read again only for a part or question other than the last.
MaskCOVER NodeCover(PlayNODE* node, DrawOBJ* object, const RECT& b, const RECT& area, bool inner) {
  const DWORD flags = node->m_nFlags;
  if (!object || !(flags & PN_SHOWN) || (flags & (PN_FLASH_HIDDEN | PN_NOTHING_TO_DRAW | PN_DRAW_STRAIGHT)) ||
      node->m_nState != PS_HOLDING || DrawnFromOwnCache(node->GetClassCode()))
    return {};
  RECT part{};
  if (!IntersectRect(&part, &b, &area)) return {};
  const POINT corner = ObjectBitmapCorner(object, b);
  OffsetRect(&part, -corner.x, -corner.y);
  HBITMAP image = ObjectImageBitmap(object), mask = ObjectMaskBitmap(object);
  if (!image) return {};
  CoverMEMO& memo = node->m_Cover;
  MaskROWS bits;
  if (memo.serial != object->BitmapSerial || memo.image != image || memo.mask != mask) {
    memo = CoverMEMO{object->BitmapSerial, image, mask};
    BITMAP bm{};
    if (GetObjectA(image, sizeof bm, &bm)) memo.held = RECT{0, 0, bm.bmWidth, bm.bmHeight};
    if (mask && GetObjectA(mask, sizeof bm, &bm)) {
      const RECT box{0, 0, bm.bmWidth, bm.bmHeight};
      IntersectRect(&memo.held, &memo.held, &box);
    }
    MaskCOVER whole{memo.held, true};
    if (mask) whole = bits.Read(mask, memo.held) ? MaskCover(bits, memo.held, false) : MaskCOVER{};
    if (whole.exact) memo.drawn = whole.cover;
  }
  // Both bitmaps hold the part (BitmapHolds).
  if (!Contains(memo.held, part)) return {};
  MaskCOVER c;
  if (!IsRectEmpty(&memo.drawn)) {
    c.exact = IntersectRect(&c.cover, &memo.drawn, &part) != 0;
  } else {
    if (!EqualRect(&memo.part, &part) || memo.inner != inner) {
      // The rows read for the whole box serve any part of it.
      if (!bits.Hold(part)) bits.Read(mask, part);
      const MaskCOVER found = MaskCover(bits, part, inner);
      memo.part = part;
      memo.inner = inner;
      memo.cover = found.cover;
      memo.exact = found.exact;
    }
    c = MaskCOVER{memo.cover, memo.exact};
  }
  if (IsRectEmpty(&c.cover)) return {};
  OffsetRect(&c.cover, corner.x, corner.y);
  return c;
}

// A cover is cut out of the clip of the nodes under it only when it is at
// least this wide and high. Cutting splits every row it crosses into one
// more run, and each run of a masked copy costs the raster layer about as
// much as four hundred or so pixels (a row's set-up, the source row, the
// word loop's entry), besides the passes made again for each new band: a
// narrower cover costs more than the pixels it saves.
constexpr LONG kLeastCutWidth = 512;
constexpr LONG kLeastCutHeight = 32;

int g_occlusion = 1;

bool WideEnoughToCut(const RECT& r) { return Width(r) >= kLeastCutWidth && Height(r) >= kLeastCutHeight; }

// Whether the node, drawn straight, is an upright rectangle with a solid
// fill copied into the page: drawn again over its own pixels, or under any
// clip, it draws the very same pixels.
// Whether the node is shown, holding still and drawn as it is (no flash,
// twinkle or inversion): what it draws depends on its object alone.
bool ShownAsItIs(PlayNODE* node, DrawOBJ* object) {
  const DWORD flags = node->m_nFlags;
  return g_occlusion && object && (flags & PN_SHOWN) &&
         !(flags & (PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE | PN_NOTHING_TO_DRAW)) &&
         node->m_nState == PS_HOLDING;
}

bool PlainSolidRect(PlayNODE* node, DrawOBJ* object) {
  if (!ShownAsItIs(node, object) || !(node->m_nFlags & PN_DRAW_STRAIGHT) ||
      node->GetClassCode() != CLS_SHAPERECT || typeid(*object) != typeid(ShapeRECT))
    return false;
  const auto* shape = static_cast<const ShapeRECT*>(object);
  const FillSTRUCT* fill = shape->Fill.get();
  return fill && fill->Type == FILL_SOLID && FillPaints(fill) && (fill->WriteMode & 7) == kRopCopy &&
         shape->Angle == 0.0 && shape->LeanAng == 0.0;
}

// Whether the node is an opaque picture from the picture cache, shown as
// it is: drawn again, or under any clip, it copies the very same pixels of
// its cached image.
bool PlainPicture(PlayNODE* node, DrawOBJ* object) {
  if (!ShownAsItIs(node, object) || node->GetClassCode() != CLS_PICTURE_OBJECT ||
      typeid(*object) != typeid(ShapeIMAGE))
    return false;
  auto* picture = static_cast<ShapeIMAGE*>(object);
  const ImageBuffNODE* image = picture->Image;
  return image && image->m_hImage && !picture->Transparent && !picture->IsDrawnFromFile() &&
         !PictureHasOwnMask(image->m_nKind);
}

// What a bottom node drawn again in pieces (a plain solid rectangle or a
// plain picture) shows over the page's colour, as far as its pixels depend
// on it. Neither has cached bitmaps of its own whose serial would say that
// it changed: this says it instead.
struct BottomLOOK {
  RECT box{};  // in eighths of a pixel
  DWORD fill = 0, pen = 0;  // device colours
  int penType = 0;
  HBITMAP picture = nullptr;  // a picture's cached image and palette, as written last
  std::uint64_t pictureStamp = 0;
  HPALETTE palette = nullptr;
  int natural = 0;
  bool back = false;  // a page colour is painted under it
  COLORREF backColour = 0;
  bool operator==(const BottomLOOK& o) const {
    return EqualRect(&box, &o.box) && fill == o.fill && pen == o.pen && penType == o.penType &&
           picture == o.picture && pictureStamp == o.pictureStamp && palette == o.palette && natural == o.natural &&
           back == o.back && backColour == o.backColour;
  }
};

BottomLOOK LookOf(PlayNODE* node, DrawOBJ* object, HBRUSH back) {
  BottomLOOK look;
  auto* shape = static_cast<ShapeRECT*>(object);
  look.box = shape->GetRect();
  if (node->GetClassCode() == CLS_PICTURE_OBJECT) {
    auto* picture = static_cast<ShapeIMAGE*>(object);
    look.picture = picture->Image->m_hImage;
    look.pictureStamp = GdiBitmapWriteStamp(look.picture);
    look.palette = picture->Image->m_hPalette;
    look.natural = picture->DispAttr == 0;
  } else {
    look.fill = DrawColour(shape->BrushColor1, 0);
    look.pen = DrawColour(shape->PenColor, 0);
    look.penType = shape->PenLineType;
  }
  look.back = back != nullptr;
  LOGBRUSH lb{};
  if (back && GetObjectA(back, sizeof lb, &lb)) look.backColour = lb.lbColor;
  return look;
}

// The part of area (client pixels) a node drawn straight surely paints over
// with one opaque colour, whatever lies under it: the inside of a plain
// solid rectangle, a pixel in from the whole pixels its box holds (its
// edges' pixels may be left to its pen, which may have gaps). None for any
// other node or state.
RECT StraightCover(PlayNODE* node, DrawOBJ* object, const RECT& area) {
  if (!PlainSolidRect(node, object)) return {};
  const auto* shape = static_cast<const ShapeRECT*>(object);
  // The box in eighths of a pixel; the whole pixels inside it, less one.
  const RECT n = shape->NormalizedBox();
  const auto inside = [](std::int64_t from, std::int64_t to, LONG* first, LONG* last) {
    const std::int64_t a = (from >= 0 ? (from + 7) / 8 : -(-from / 8)) + 1;
    const std::int64_t b = (to >= 0 ? to / 8 : -((-to + 7) / 8)) - 1;
    *first = static_cast<LONG>(std::clamp<std::int64_t>(a, INT_MIN, INT_MAX));
    *last = static_cast<LONG>(std::clamp<std::int64_t>(b, INT_MIN, INT_MAX));
  };
  RECT cover{};
  inside(n.left, n.right, &cover.left, &cover.right);
  inside(n.top, n.bottom, &cover.top, &cover.bottom);
  RECT within{};
  if (cover.left >= cover.right || cover.top >= cover.bottom || !IntersectRect(&within, &cover, &area)) return {};
  return within;
}

// Flags DrawNode and DrawNodeImage take from DrawLayers.
enum : int {
  kColoursSet = 1,  // the DC's colours are already those images need
};

}  // namespace

void SetPaintOcclusion(int on) { g_occlusion = on; }

// The shown nodes one paint composes, in drawing order, and what each of
// them covers of the repainted area.
struct PaintPLAN {
  struct ITEM {
    PlayNODE* node = nullptr;
    DrawOBJ* object = nullptr;
    RECT update{};  // its update rectangle
    RECT area{};   // where it may draw (its update rectangle within the area)
    RECT part{};   // its image box within the area
    RECT cover{};  // what its own image covers opaquely (NodeCover)
    bool exact = false;  // and its mask is drawn there only
    RECT box{};    // where its image goes (NodeImageBox)
    int stage = 0;  // 1 from the layer of a page entering over its saved screen on
    bool keepsDcState = false;
  };
  std::vector<ITEM> items;
  // The index of the item the saved screen of an entering page is drawn
  // before (the item count: after all of them); none without one.
  std::size_t savedAt = SIZE_MAX;
  bool coversArea = false;  // some item's image covers the whole area
  // Where the first item, drawn straight, surely paints the area over with
  // its own colour (StraightCover), within the area.
  RECT straightCover{};
};

namespace {

// Whether the item, at the bottom of a paint, is kept by the screen image
// with the page's colour under it and drawn again where the screen image is
// dirty (a plain solid rectangle or a plain picture), rather than as an
// object's cached image copied over the area.
bool RedrawnBottom(const PaintPLAN::ITEM& item) {
  return PlainSolidRect(item.node, item.object) || PlainPicture(item.node, item.object);
}

}  // namespace

// The clip regions of the nodes of the last paint that had parts cut out:
// a page repainted as it was takes them again instead of building them.
// The region is a function of the area and the cuts alone, so an entry is
// taken only when both are equal.
class PaintCACHE {
 public:
  ~PaintCACHE() {
    for (ENTRY& e : entries_) DeleteObject(e.region);
  }
  void BeginPaint() {
    for (ENTRY& e : entries_) e.used = false;
  }
  // Drops the entries the paint did not take.
  void EndPaint() {
    auto unused = std::partition(entries_.begin(), entries_.end(), [](const ENTRY& e) { return e.used; });
    for (auto it = unused; it != entries_.end(); ++it) DeleteObject(it->region);
    entries_.erase(unused, entries_.end());
  }
  // The area less the cuts, kept for the node.
  HRGN Region(PlayNODE* node, const RECT& area, const std::vector<RECT>& cuts) {
    auto same = [&](const ENTRY& e) {
      return e.node == node && EqualRect(&e.area, &area) && e.cuts.size() == cuts.size() &&
             std::equal(cuts.begin(), cuts.end(), e.cuts.begin(), [](const RECT& a, const RECT& b) {
               return EqualRect(&a, &b) != 0;
             });
    };
    auto it = std::find_if(entries_.begin(), entries_.end(), same);
    if (it == entries_.end()) {
      // The cuts are joined first (pairwise, in one call) and taken out of
      // the area at once.
      std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + cuts.size() * sizeof(RECT));
      auto* rects = reinterpret_cast<RGNDATA*>(data.data());
      rects->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(cuts.size()), 0, {}};
      std::memcpy(data.data() + sizeof(RGNDATAHEADER), cuts.data(), cuts.size() * sizeof(RECT));
      HRGN holes = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rects);
      HRGN region = CreateRectRgnIndirect(&area);
      CombineRgn(region, region, holes, RGN_DIFF);
      DeleteObject(holes);
      it = entries_.insert(entries_.end(), ENTRY{node, area, cuts, region, false});
    }
    it->used = true;
    return it->region;
  }

 private:
  struct ENTRY {
    PlayNODE* node;
    RECT area;
    std::vector<RECT> cuts;
    HRGN region;
    bool used;
  };
  std::vector<ENTRY> entries_;

 public:
  // What the screen image keeps of the page's bottom node between paints:
  // within the node's box, outside the dirty rectangles, the screen image
  // holds the node's cached image as the last paint copied it there, so a
  // paint copies the image again only where the screen image is dirty.
  // Kept only after paints whose bottom node is an opaque image covering
  // the whole area, copied whole (nothing else writes under the nodes over
  // it).
  //
  // Whether the screen image keeps the item's image from an earlier paint.
  // A bottom drawn again in pieces is kept with the page's colour (back)
  // under it.
  bool Keeps(const PaintPLAN::ITEM& item, HBITMAP screen, HBRUSH back) const {
    return bottom_.kept && GdiBitmapWriteStamp(screen) == screenStamp_ && bottom_.node == item.node &&
           bottom_.serial == item.object->BitmapSerial && bottom_.image == ObjectImageBitmap(item.object) &&
           EqualRect(&bottom_.box, &item.box) && bottom_.redrawn == RedrawnBottom(item) &&
           (!bottom_.redrawn || bottom_.look == LookOf(item.node, item.object, back));
  }
  // Calls draw(piece) for the pieces of the area where the screen image is
  // dirty, less the cuts. Pieces may overlap.
  template <typename DRAW>
  void ForEachDirtyPiece(const RECT& area, std::span<const RECT> cuts, DRAW&& draw) const {
    for (std::size_t i = 0; i < bottom_.count; ++i) {
      RECT r{};
      if (IntersectRect(&r, &bottom_.dirty[i], &area)) Subtract(r, cuts, 0, draw);
    }
  }
  // After a paint of the area whose bottom item was copied whole (kept: the
  // screen image kept it before the paint): the screen image is dirty
  // outside the area where it was (or, when nothing was kept of the item,
  // anywhere in its box) and wherever the items over it may have drawn.
  void Keep(const PaintPLAN& plan, const RECT& area, HBITMAP screen, bool kept, HBRUSH back) {
    const PaintPLAN::ITEM& item = plan.items.front();
    BOTTOM next{item.node, item.object->BitmapSerial, ObjectImageBitmap(item.object), item.box, true};
    next.redrawn = RedrawnBottom(item);
    if (next.redrawn) next.look = LookOf(item.node, item.object, back);
    bool full = false;
    auto add = [&](const RECT& r) {
      if (IsRectEmpty(&r)) return;
      for (std::size_t i = 0; i < next.count; ++i)
        if (Contains(next.dirty[i], r)) return;
      if (next.count == kMostDirty)
        full = true;
      else
        next.dirty[next.count++] = r;
    };
    for (std::size_t i = 1; i < plan.items.size(); ++i) {
      add(plan.items[i].area);
      add(plan.items[i].part);
    }
    // What was dirty (all of the box when nothing was kept) outside the
    // area stays dirty.
    const std::span<const RECT> painted(&area, 1);
    if (kept) {
      for (std::size_t i = 0; i < bottom_.count; ++i) Subtract(bottom_.dirty[i], painted, 0, add);
    } else {
      Subtract(item.box, painted, 0, add);
    }
    if (full) {
      Forget();
      return;
    }
    bottom_ = next;
    screenStamp_ = GdiBitmapWriteStamp(screen);
  }
  // What the screen image shows over the kept bottom node: after a paint
  // that composed the area over it, the nodes over it, each as it was
  // drawn. Within that area the screen image needs composing again only
  // where a node differs from what was drawn: one not drawn from its own
  // cached bitmaps (drawn straight, a flash, twinkle marks, a transition, a
  // medium) always may; one drawn from them, again at the same place from
  // the same untouched bitmaps, draws the very same pixels.
  //
  // More pieces than this and the whole area is composed.
  static constexpr std::size_t kMostChanged = 64;
  using CHANGES = std::array<RECT, kMostChanged>;
  // The pieces of the area where what the screen image shows may differ
  // from composing it by the plan (the bottom node kept: Keeps), into
  // changed; their count, or -1 when the area is composed whole.
  int Changes(const PaintPLAN& plan, const RECT& area, CHANGES& changed) const {
    if (!shows_ || piecewise_ || !Contains(shownArea_, area)) return -1;
    std::size_t count = 0;
    bool full = false;
    auto add = [&](const RECT& r) {
      RECT within{};
      if (!IntersectRect(&within, &r, &area)) return;
      for (std::size_t i = 0; i < count; ++i)
        if (Contains(changed[i], within)) return;
      if (count == kMostChanged)
        full = true;
      else
        changed[count++] = within;
    };
    // The plan's nodes against those drawn within the area, in order.
    std::size_t k = 0;
    auto nextDrawn = [&] {
      while (k < shownCount_ && !Overlap(shown_[k].update, area)) ++k;
    };
    for (std::size_t i = 1; i < plan.items.size() && !full; ++i) {
      const PaintPLAN::ITEM& item = plan.items[i];
      nextDrawn();
      if (k < shownCount_ && shown_[k].node == item.node) {
        if (!(Static(item) && shown_[k] == Drawn(item))) {
          add(item.area);
          add(shown_[k].update);
        }
        ++k;
      } else {
        add(item.area);
      }
    }
    for (nextDrawn(); k < shownCount_ && !full; ++k, nextDrawn()) add(shown_[k].update);
    return full ? -1 : static_cast<int>(count);
  }
  // After a paint that composed the area by the plan and kept its bottom
  // node (Keep).
  void Show(const PaintPLAN& plan, const RECT& area) {
    shows_ = false;
    if (plan.items.size() - 1 > kMostShown) return;
    for (std::size_t i = 1; i < plan.items.size(); ++i) shown_[i - 1] = Drawn(plan.items[i]);
    shownCount_ = plan.items.size() - 1;
    shownArea_ = area;
    shows_ = true;
  }
  // While the changed pieces are composed, each as a paint of its own,
  // those paints compose all of their areas.
  void ComposePieces(bool on) { piecewise_ = on; }
  // Nothing is known of the screen image any more.
  void Forget() {
    bottom_ = BOTTOM{};
    shows_ = false;
  }
  // A new title: nothing of the old one's paints is kept.
  void ForgetAll() {
    Forget();
    for (ENTRY& e : entries_) DeleteObject(e.region);
    entries_.clear();
  }

 private:
  // More dirty rectangles than this and nothing is kept.
  static constexpr std::size_t kMostDirty = 64;
  struct BOTTOM {
    PlayNODE* node = nullptr;
    std::uint64_t serial = 0;  // the object's BitmapSerial
    HBITMAP image = nullptr;
    RECT box{};
    bool kept = false;
    bool redrawn = false;  // drawn again in pieces (RedrawnBottom)
    BottomLOOK look{};     // what it showed, when it is
    std::size_t count = 0;
    std::array<RECT, kMostDirty> dirty{};
  };
  // Calls take(piece) for the pieces of r outside cuts[k...] (up to four
  // for each cut it crosses).
  template <typename TAKE>
  static void Subtract(const RECT& r, std::span<const RECT> cuts, std::size_t k, TAKE& take) {
    while (k < cuts.size() && !Overlap(r, cuts[k])) ++k;
    if (k == cuts.size()) {
      take(r);
      return;
    }
    const RECT& c = cuts[k];
    const LONG top = std::max(r.top, c.top), bottom = std::min(r.bottom, c.bottom);
    const RECT pieces[4] = {{r.left, r.top, r.right, c.top},
                            {r.left, c.bottom, r.right, r.bottom},
                            {r.left, top, c.left, bottom},
                            {c.right, top, r.right, bottom}};
    for (const RECT& p : pieces) {
      RECT within{};
      if (IntersectRect(&within, &p, &r)) Subtract(within, cuts, k + 1, take);
    }
  }
  // More nodes over the bottom one than this and what shows is not kept.
  static constexpr std::size_t kMostShown = 256;
  // A node as a paint drew it: what it is, where, from which bitmaps as
  // they were then.
  struct DRAWN {
    PlayNODE* node = nullptr;
    DrawOBJ* object = nullptr;
    RECT update{};
    RECT box{};
    HBITMAP image = nullptr;
    HBITMAP mask = nullptr;
    std::uint64_t imageStamp = 0;
    std::uint64_t maskStamp = 0;
    std::uint64_t serial = 0;
    DWORD flags = 0;
    bool still = false;  // drawn as a copy of its own bitmaps (Static)
    bool operator==(const DRAWN& o) const {
      return node == o.node && object == o.object && EqualRect(&update, &o.update) && EqualRect(&box, &o.box) &&
             image == o.image && mask == o.mask && imageStamp == o.imageStamp && maskStamp == o.maskStamp &&
             serial == o.serial && flags == o.flags && still == o.still;
    }
  };
  // Whether the node is drawn as a copy of its own cached bitmaps alone.
  static bool Static(const PaintPLAN::ITEM& item) {
    return item.keepsDcState && ObjectImageBitmap(item.object) &&
           !(item.node->m_nFlags & (PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE | PN_NOTHING_TO_DRAW));
  }
  static DRAWN Drawn(const PaintPLAN::ITEM& item) {
    DRAWN d;
    d.node = item.node;
    d.object = item.object;
    d.update = item.update;
    d.box = item.box;
    d.image = ObjectImageBitmap(item.object);
    d.mask = ObjectMaskBitmap(item.object);
    d.imageStamp = GdiBitmapWriteStamp(d.image);
    d.maskStamp = GdiBitmapWriteStamp(d.mask);
    d.serial = item.object->BitmapSerial;
    d.flags = item.node->m_nFlags;
    d.still = Static(item);
    return d;
  }
  bool shows_ = false;
  bool piecewise_ = false;
  std::size_t shownCount_ = 0;
  RECT shownArea_{};
  std::array<DRAWN, kMostShown> shown_{};
  BOTTOM bottom_;
  // The screen image's write stamp after the paint that kept it: anything
  // else drawing into it since leaves nothing known.
  std::uint64_t screenStamp_ = 0;
};

void PaintCacheFREE::operator()(PaintCACHE* cache) const { delete cache; }

std::unique_ptr<PaintCACHE, PaintCacheFREE> NewPaintCache() {
  return std::unique_ptr<PaintCACHE, PaintCacheFREE>(new PaintCACHE);
}

namespace {

// An object too large for whole bitmaps holds only its part around the view
// as it was when they were rendered; moved since so that they lack a part
// of it in sight, it is rendered again around the view.
void KeepBitmapsInSight(PlayFRAME* view, PlayNODE* node, DrawOBJ* object, const RECT& client) {
  if (!object->BitmapsCut || (node->m_nFlags & (PN_DRAW_STRAIGHT | PN_NOTHING_TO_DRAW))) return;
  const RECT b = NodeImageBox(object);
  RECT seen{};
  if (!IntersectRect(&seen, &b, &client)) return;
  BITMAP bm{};
  if (object->ImageBitmap && GetObjectA(object->ImageBitmap, sizeof bm, &bm)) {
    const POINT corner = ObjectBitmapCorner(object, b);
    const RECT held{corner.x, corner.y, corner.x + bm.bmWidth, corner.y + bm.bmHeight};
    if (Contains(held, seen)) return;
  }
  // Rendering ends with no drawing document: the paint's is put back.
  VelmoraDoc* doc = GetDrawingDocument();
  view->LoadNodeImages(node, 0);
  SetDrawingDocument(doc);
}

}  // namespace

namespace {

// Whether the paint's bottom item is a node whose opaque cached image,
// copied whole, covers all of the area, so that the screen image may keep
// it between paints (PaintCACHE::BOTTOM).
// A bottom drawn again in pieces is kept as well, with the page's colour
// under it, where its box (which holds every pixel it paints) holds the
// area.
bool KeepsBottom(const PaintPLAN& plan, const RECT& area) {
  if (!g_occlusion || plan.items.empty() || plan.savedAt != SIZE_MAX) return false;
  const PaintPLAN::ITEM& b = plan.items.front();
  if (b.stage != 0) return false;
  if (RedrawnBottom(b)) return Contains(b.box, area);
  return b.keepsDcState && b.exact && EqualRect(&b.cover, &area) && ObjectImageBitmap(b.object) &&
         !(b.node->m_nFlags & (PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE | PN_NOTHING_TO_DRAW));
}

}  // namespace

namespace {

// A polyline's or polygon's outline, whose nodes each look at its bounds
// (unless a node edit kept them) and its drawing walk; null for other
// objects.
const ShapePolyLINE* OutlineOf(PlayNODE* node, DrawOBJ* object) {
  const int code = node->GetClassCode();
  if (code != CLS_POLYLINE_OBJECT && code != CLS_SHAPEPOLYGON) return nullptr;
  const auto* poly = dynamic_cast<const ShapePolyLINE*>(object);
  return poly && poly->Path ? poly : nullptr;
}

}  // namespace

void PlayFRAME::PlanLayers(const RECT& clip, int savedScreen, PaintPLAN& plan) {
  plan = PaintPLAN{};
  if (!m_pShown) return;
  RECT client{};
  GetClientRect(&client);
  PlayPAGE* enteringLayer = savedScreen ? m_pEntering->m_pLayer : nullptr;
  int stage = 0;
  for (PlayNODE* node = m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node)) {
    if (savedScreen && !stage && node->m_pLayer == enteringLayer) {
      stage = 1;
      plan.savedAt = plan.items.size();
    }
    DrawOBJ* object = node->GetDrawObject();
    if (!object || !(node->m_nFlags & PN_SHOWN)) continue;
    const RECT update = GetNodeUpdateRect(node);
    // An outline's bounds are walked for here, and for its image box, and
    // its nodes once more when it is drawn.
    const ShapePolyLINE* outline = OutlineOf(node, object);
    const std::uint64_t nodes = outline ? static_cast<std::uint64_t>(outline->Path->GetSize() / 2) : 0;
    const std::uint64_t bounds = outline && !outline->BoundsKept() ? nodes : 0;
    m_nOutlineNodesPainted += bounds;
    PaintPLAN::ITEM item;
    if (!IntersectRect(&item.area, &update, &clip)) continue;
    m_nOutlineNodesPainted += bounds + nodes;
    KeepBitmapsInSight(this, node, object, client);
    item.node = node;
    item.object = object;
    item.update = update;
    item.stage = stage;
    item.keepsDcState = NodeKeepsDcState(node);
    item.box = NodeImageBox(object);
    IntersectRect(&item.part, &item.box, &clip);
    plan.items.push_back(item);
  }
  if (savedScreen && !stage) plan.savedAt = plan.items.size();
  // What each image covers. A rectangle inside a mask with holes is looked
  // for only where it could be cut out of an earlier node of the same stage.
  for (std::size_t j = 0; j < plan.items.size(); ++j) {
    PaintPLAN::ITEM& item = plan.items[j];
    bool inner = false;
    if (g_occlusion && WideEnoughToCut(item.part))
      for (std::size_t i = j; i-- > 0 && !inner;)
        inner = plan.items[i].stage == item.stage && Overlap(plan.items[i].area, item.part);
    const MaskCOVER c = NodeCover(item.node, item.object, item.box, clip, inner);
    item.cover = c.cover;
    item.exact = c.exact;
    plan.coversArea = plan.coversArea || EqualRect(&item.cover, &clip);
  }
  if (!plan.items.empty() && plan.items.front().stage == 0)
    plan.straightCover = StraightCover(plan.items.front().node, plan.items.front().object, clip);
}

void PlayFRAME::ForgetPaints() { m_pPaintCache->ForgetAll(); }

void PlayFRAME::OnPaint() {
  PlayerGUARDS& guards = ThePlayerGuards();
  if (guards.paint) return;
  GuardSCOPE guard(guards.paint);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (dc) PaintRect(dc, ps.rcPaint);
  GdiFlush();
  EndPaint(m_hWnd, &ps);
}

void PlayFRAME::PaintRect(HDC windowDc, const RECT& r) {
  if (IsRectEmpty(&r) || !m_hScreenImage) return;
  // Each picture file the painting reads is opened once for it.
  PictureFileSCOPE files;
  SetDrawingDocument(m_pDoc);
  DWORD t = m_nPaintTime ? m_nPaintTime : GetPlayTime();
  RECT client{};
  GetClientRect(&client);
  RECT c{};
  IntersectRect(&c, &r, &client);
  // A page entering through a transition shows its picture over the screen
  // as it is composed now, so its whole area is composed with any paint.
  EnterPAGE* entering = m_pEntering;
  bool wholePage = entering && entering->m_nOption == EO_WHOLE_PAGE;
  if (wholePage && entering->m_hPicture) {
    RECT grown{}, onScreen{};
    IntersectRect(&onScreen, &entering->m_rcArea, &client);
    UnionRect(&grown, &c, &onScreen);
    c = grown;
  }

  HDC compDc = CreateCompatibleDC(windowDc);
  HDC imageDc = CreateCompatibleDC(windowDc);
  HDC maskDc = CreateCompatibleDC(windowDc);
  HDC pictureDc = CreateCompatibleDC(windowDc);
  // Without its DCs (memory ran out) the paint is left out: the window
  // shows what it showed, and is painted again at its next change.
  if (compDc && imageDc && maskDc && pictureDc) {
    SetBlitClipRect(&c);
    SetImageBuffDCs(imageDc, maskDc);
    bool drawLayers = !(wholePage && entering->m_hPicture && entering->m_hSavedScreen);
    int saved = entering && entering->m_hSavedScreen && entering->m_nOption > 0;
    PaintPLAN plan;
    if (drawLayers) PlanLayers(c, saved, plan);
    // A paint of the page alone over a bottom node the screen image keeps
    // copies that node only where the screen image no longer holds it; any
    // other paint may leave anything there.
    const bool keepBottom = drawLayers && !saved && !entering && !m_pLeaving && !m_hFrozenScreen && KeepsBottom(plan, c);
    const bool bottomKept = keepBottom && m_pPaintCache->Keeps(plan.items.front(), m_hScreenImage, m_hBackBrush);
    if (!keepBottom) m_pPaintCache->Forget();
    PaintCACHE::CHANGES changed;
    const int changes = bottomKept ? m_pPaintCache->Changes(plan, c, changed) : -1;
    if (changes >= 0) {
      // The screen image shows the area as composed before: it is composed
      // again only where nodes changed, each piece as a paint of its own
      // (which takes the screen image), then shown.
      m_pPaintCache->ComposePieces(true);
      for (int i = 0; i < changes; ++i) PaintRect(windowDc, changed[i]);
      m_pPaintCache->ComposePieces(false);
      // Each piece's paint took what shows as its own; the area shows the
      // plan again (with nothing changed it did all along).
      if (changes > 0) m_pPaintCache->Show(plan, c);
      {
        SelectSCOPE screen(compDc, m_hScreenImage);
        SetStretchBltMode(windowDc, COLORONCOLOR);
        BitBlt(windowDc, c.left, c.top, Width(c), Height(c), compDc, c.left, c.top, SRCCOPY);
      }
      SetBlitClipRect(nullptr);
      SetImageBuffDCs(nullptr, nullptr);
      for (HDC made : {pictureDc, maskDc, imageDc, compDc}) DeleteDC(made);
      SetDrawingDocument(nullptr);
      return;
    }
    SelectSCOPE screen(compDc, m_hScreenImage);
    WinDC comp(compDc, 1);
    comp.SetClipRect(c);
    WinDC image(imageDc, 1);
    WinDC mask(maskDc, 1);
    // The page's colour is left out where an object's image, drawn whole,
    // covers the area anyway.
    // So is it where the first object, drawn straight, paints the area over,
    // and all of it over a kept bottom drawn again in pieces, each of which
    // takes the page's colour under it.
    if (m_hBackBrush && !plan.coversArea && !(bottomKept && RedrawnBottom(plan.items.front()))) {
      ClipSCOPE clip(compDc, nullptr, c);
      const RECT& in = plan.straightCover;
      if (IsRectEmpty(&in)) {
        FillRect(compDc, &c, m_hBackBrush);
      } else {
        const RECT around[4] = {{c.left, c.top, c.right, in.top},
                                {c.left, in.bottom, c.right, c.bottom},
                                {c.left, in.top, in.left, in.bottom},
                                {in.right, in.top, c.right, in.bottom}};
        for (const RECT& strip : around)
          if (!IsRectEmpty(&strip)) FillRect(compDc, &strip, m_hBackBrush);
      }
    }
    if (m_hFrozenScreen) {
      SelectSCOPE frozen(pictureDc, m_hFrozenScreen);
      ClipSCOPE clip(compDc, nullptr, c);
      BitBlt(compDc, c.left, c.top, Width(c), Height(c), pictureDc, c.left, c.top, SRCCOPY);
    }
    if (drawLayers) DrawLayers(&comp, &image, &mask, c, t, plan, bottomKept);
    EnterPAGE* leaving = m_pLeaving;
    if (leaving) {
      bool covered = false;
      if (wholePage && TransitionKindOf(entering->m_nTransition) == TRK_NONE) {
        RECT common{};
        IntersectRect(&common, &entering->m_rcArea, &leaving->m_rcArea);
        covered = EqualRect(&common, &leaving->m_rcArea) != 0;
      }
      bool enteringSaved = entering && entering->m_hSavedScreen;
      if (!covered && leaving->m_nOption == EO_WHOLE_PAGE && leaving->m_hPicture && !enteringSaved) {
        ClipSCOPE clip(compDc, nullptr, c);
        DrawPageTransition(&comp, pictureDc, &image, t, leaving, 1);
      }
    }
    if (wholePage && entering->m_hPicture) {
      ClipSCOPE clip(compDc, nullptr, c);
      if (entering->m_hSavedScreen) {
        SelectSCOPE saved(pictureDc, entering->m_hSavedScreen);
        BitBlt(compDc, c.left, c.top, Width(c), Height(c), pictureDc, c.left, c.top, SRCCOPY);
      }
      // What the transition reveals is the new page over the screen as it
      // is now: a page that has left since the entering began is not in it.
      ComposeEnteringPicture(compDc, entering);
      DrawPageTransition(&comp, pictureDc, &image, t, entering, 0);
    }
    GdiFlush();
    if (keepBottom) {
      m_pPaintCache->Keep(plan, c, m_hScreenImage, bottomKept, m_hBackBrush);
      m_pPaintCache->Show(plan, c);
    }
    SetStretchBltMode(windowDc, COLORONCOLOR);
    BitBlt(windowDc, c.left, c.top, Width(c), Height(c), compDc, c.left, c.top, SRCCOPY);
    SetBlitClipRect(nullptr);
    SetImageBuffDCs(nullptr, nullptr);
    SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
  }
  for (HDC made : {pictureDc, maskDc, imageDc, compDc})
    if (made) DeleteDC(made);
  SetDrawingDocument(nullptr);
}

void PlayFRAME::DrawLayers(WinDC* target, WinDC* image, WinDC* mask, const RECT& clip, DWORD t,
                           const PaintPLAN& plan, bool bottomKept) {
  HDC compDc = target->Dc();
  bool savedDrawn = plan.savedAt == SIZE_MAX;
  auto drawSaved = [&] {
    if (savedDrawn) return;
    savedDrawn = true;
    HDC pictureDc = CreateCompatibleDC(compDc);
    {
      SelectSCOPE saved(pictureDc, m_pEntering->m_hSavedScreen);
      ClipSCOPE scope(compDc, nullptr, clip);
      BitBlt(compDc, clip.left, clip.top, Width(clip), Height(clip), pictureDc, clip.left, clip.top, SRCCOPY);
    }
    DeleteDC(pictureDc);
  };
  const std::vector<PaintPLAN::ITEM>& items = plan.items;
  if (!g_occlusion) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i == plan.savedAt) drawSaved();
      ClipSCOPE scope(compDc, nullptr, clip);
      DrawNode(target, image, mask, items[i].node, items[i].object, items[i].box, t);
    }
    drawSaved();
    return;
  }
  // A node is not composed where a node drawn after it in the same stage
  // covers the pixels with its own opaque image: a node covered whole is
  // left out when that changes nothing but pixels, and wide covers are cut
  // out of its clip.
  std::vector<std::size_t> covering;
  for (std::size_t j = 0; j < items.size(); ++j)
    if (!IsRectEmpty(&items[j].cover)) covering.push_back(j);
  std::vector<RECT> cuts;
  m_pPaintCache->BeginPaint();
  HRGN whole = nullptr;
  // The DC's clip is the area's rectangle (selected once and kept while the
  // nodes drawn leave it alone), and its colours are those images need.
  bool wholeClip = false, colours = false, clipped = false;
  auto next = covering.begin();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == plan.savedAt) {
      drawSaved();
      wholeClip = false;
    }
    const PaintPLAN::ITEM& item = items[i];
    while (next != covering.end() && *next <= i) ++next;
    cuts.clear();
    bool hidden = false;
    for (auto k = next; k != covering.end() && !hidden; ++k) {
      const PaintPLAN::ITEM& over = items[*k];
      if (over.stage != item.stage || !Overlap(over.cover, item.area)) continue;
      hidden = item.keepsDcState && Contains(over.cover, item.area);
      if (!WideEnoughToCut(over.cover)) continue;
      // Cut to whole bytes of the node's mask, so that its runs start on a
      // byte of mask bits.
      RECT c = over.cover;
      c.left = item.box.left + ((c.left - item.box.left + 7) & ~7);
      c.right = item.box.left + ((c.right - item.box.left) & ~7);
      cuts.push_back(c);
    }
    if (hidden) continue;
    if (i == 0 && bottomKept) {
      // The screen image holds the bottom node's image but where it is
      // dirty: those pieces are copied, under the area's clip. They are
      // plain copies, which every cover over them shortens, however
      // narrow.
      cuts.clear();
      for (auto k = next; k != covering.end(); ++k)
        if (items[*k].stage == item.stage && Overlap(items[*k].cover, item.area)) cuts.push_back(items[*k].cover);
      if (!wholeClip) {
        if (!whole) whole = CreateRectRgnIndirect(&clip);
        SelectClipRgn(compDc, whole);
        wholeClip = true;
        clipped = true;
      }
      if (RedrawnBottom(item)) {
        // Drawn again over the page's colour under each piece's clip.
        m_pPaintCache->ForEachDirtyPiece(clip, cuts, [&](const RECT& piece) {
          ClipSCOPE scope(compDc, nullptr, piece);
          if (m_hBackBrush) FillRect(compDc, &piece, m_hBackBrush);
          DrawNode(target, image, mask, item.node, item.object, item.box, t);
        });
        wholeClip = false;
        continue;
      }
      bool drawn = false;
      m_pPaintCache->ForEachDirtyPiece(clip, cuts, [&](const RECT& piece) {
        DrawNode(target, image, mask, item.node, item.object, item.box, t, drawn ? kColoursSet : 0, &piece);
        drawn = true;
      });
      if (drawn) colours = true;
      continue;
    } else if (cuts.empty()) {
      if (!wholeClip) {
        if (!whole) whole = CreateRectRgnIndirect(&clip);
        SelectClipRgn(compDc, whole);
        wholeClip = true;
      }
    } else {
      SelectClipRgn(compDc, m_pPaintCache->Region(item.node, clip, cuts));
      wholeClip = false;
    }
    clipped = true;
    DrawNode(target, image, mask, item.node, item.object, item.box, t, colours ? kColoursSet : 0,
             item.exact ? &item.cover : nullptr);
    if (!item.keepsDcState) {
      wholeClip = false;
      colours = false;
    } else if (!(item.node->m_nFlags & PN_FLASH_HIDDEN)) {
      colours = true;
    }
  }
  if (clipped) SelectClipRgn(compDc, nullptr);
  if (whole) DeleteObject(whole);
  m_pPaintCache->EndPaint();
  drawSaved();
}

void PlayFRAME::DrawNode(WinDC* target, WinDC* image, WinDC* mask, PlayNODE* node, DrawOBJ* object, const RECT& b,
                         DWORD t, int hints, const RECT* copyOnly) {
  if (!object) return;
  if (node->GetClassCode() == CLS_PICTURE_OBJECT) {
    // Pictures come from the picture cache. A large opaque picture has no
    // cached image: it is decoded into the page when drawn.
    auto* picture = dynamic_cast<ShapeIMAGE*>(object);
    if (!picture || (!picture->Image && !picture->IsLargePicture())) return;
  }
  bool appearing = node->m_nState == PS_APPEARING;
  bool disappearing = node->m_nState == PS_DISAPPEARING;
  std::int32_t sinceStart = static_cast<std::int32_t>(t - node->m_nStart);
  if ((appearing || disappearing) && sinceStart >= 0) {
    EnterSCRIPT* script = nullptr;
    if (ObjectSCRIPT* settings = node->GetObjectScript())
      script = appearing ? settings->EnterScript.get() : settings->ExitScript.get();
    int id = script ? script->Mode : 0;
    int parameter = script ? script->BlockRate : 0;
    std::int64_t duration = node->m_nDuration;
    std::int64_t e = TransitionStep(sinceStart, duration, disappearing);
    const TransitionROW& row = TransitionRowOf(id);
    int kind = static_cast<int>(row.kind & 0xFF);
    if (kind != TRK_NONE && e < duration) {
      if (e < 0) e = 0;
      int phase = duration > 0 ? static_cast<int>(e * 8 / duration) : 7;
      HBRUSH tint = FadeBrushOfPhase(script ? script->Fade : 0, phase);
      int step = static_cast<int>(e), total = static_cast<int>(std::min<std::int64_t>(duration, INT_MAX));
      RECT clipBox{};
      GetClipBox(target->Dc(), &clipBox);
      if (kind == TRK_REGION && row.region) {
        HRGN region = row.region(step, total, b, parameter);
        {
          ClipSCOPE clip(target->Dc(), region, clipBox);
          DrawNodeImage(target, image, mask, b.left, b.top, kNatural, kNatural, node, object, b, tint, 0, 0,
                        kNatural, kNatural);
        }
        if (region) DeleteObject(region);
      } else if (kind == TRK_PIECES && row.pieces) {
        HBITMAP imageBitmap = ObjectImageBitmap(object);
        HBITMAP maskBitmap = ObjectMaskBitmap(object);
        NodePictureBitmaps(node, &imageBitmap, &maskBitmap);
        auto* picture = node->GetClassCode() == CLS_PICTURE_OBJECT ? dynamic_cast<ShapeIMAGE*>(object) : nullptr;
        if (picture && picture->IsDrawnFromFile()) {
          // A picture drawn from its file keeps no bitmap of what shows (a
          // large one none at all, one larger than the screen its top left
          // part): it is drawn as a whole through the cells of the step.
          g_cells = CreateRectRgn(0, 0, 0, 0);
          if (g_cells) row.pieces(step, total, b, parameter, &GatherTransitionCell);
          HRGN cells = g_cells;
          g_cells = nullptr;
          if (cells) {
            {
              ClipSCOPE clip(target->Dc(), cells, clipBox);
              DrawNodeImage(target, image, mask, b.left, b.top, kNatural, kNatural, node, object, b, tint, 0, 0,
                            kNatural, kNatural);
            }
            DeleteObject(cells);
          }
        } else if (imageBitmap) {
          SelectSCOPE img(image->Dc(), imageBitmap);
          SelectSCOPE msk(mask->Dc(), maskBitmap);
          const POINT corner = ObjectBitmapCorner(object, b);
          SetBlitCallbackTarget(target->Dc(), image->Dc(), maskBitmap ? mask->Dc() : nullptr, tint, corner.x, corner.y);
          row.pieces(step, total, b, parameter, &DrawTransitionPiece);
          SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
        }
      } else if (kind == TRK_PIECE_LIST && row.pieceList) {
        PieceLIST* list = row.pieceList(step, total, b, parameter);
        for (size_t i = 0; list && i < list->pieces.size(); ++i) {
          ResolvedPIECE p = ResolvePiece(list->pieces[i], b);
          ClipSCOPE clip(target->Dc(), p.region, clipBox);
          DrawNodeImage(target, image, mask, p.x, p.y, p.w, p.h, node, object, b, tint, p.sx, p.sy, p.sw, p.sh);
        }
        FreePieceList(list);
      }
      return;
    }
  }
  if (appearing && sinceStart < 0) return;
  DrawNodeImage(target, image, mask, b.left, b.top, kNatural, kNatural, node, object, b, nullptr, 0, 0, kNatural,
                kNatural, hints, copyOnly);
}

namespace {

// The current frame of an open animation or video into the page; a medium
// that fails to draw leaves its area as it was.
void PaintAnimFrame(MciNODE* node, HDC dc, const RECT& place) {
  try {
    UpdateAnim(node->m_nMediaHandle, node->m_nMediaKind, dc, &place);
  } catch (const MciEXPECTION&) {
  }
}

}  // namespace

void PlayFRAME::DrawNodeImage(WinDC* target, WinDC* image, WinDC* mask, int x, int y, int w, int h,
                              PlayNODE* node, DrawOBJ* object, const RECT& b, HBRUSH tint, int sx, int sy, int sw,
                              int sh, int hints, const RECT* copyOnly) {
  if (node->m_nFlags & PN_FLASH_HIDDEN) return;
  HDC dc = target->Dc();
  if (!(hints & kColoursSet)) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
  }
  if (!object) return;
  if (w == kNatural) w = Width(b);
  if (h == kNatural) h = Height(b);
  int code = node->GetClassCode();
  bool media = false;
  if (sw == kNatural) sw = Width(b);
  if (sh == kNatural) sh = Height(b);
  HBITMAP maskBitmap = ObjectMaskBitmap(object);
  // Pictures, buttons with pictures and animation frames come from the
  // picture caches.
  ImageBuffNODE* cached = nullptr;
  int transparent = 0;
  // A picture drawn from its file at natural size: only the part that shows
  // is made, with its mask, where the mask is wanted.
  std::unique_ptr<ImageBuffNODE> part;
  POINT partAt{};
  bool fromFile = false;
  switch (code) {
    case CLS_SOUND_OBJECT:
    case CLS_FLASH_OBJECT:
      // Media are drawn by their own parts of the view.
      media = true;
      break;
    case CLS_VIDEO_OBJECT:
      media = true;
      // A video that plays into the page draws its current frame.
      if (auto* video = AsMedia(node); video && !(node->m_nFlags & PN_NOTHING_TO_DRAW) &&
          node->m_nState == PS_HOLDING && video->m_nMediaHandle != kNoMediaHandle)
        PaintAnimFrame(video, dc, b);
      break;
    case CLS_ANIMATION_OBJECT:
      media = true;
      if (auto* anim = dynamic_cast<ObjectANIMATE*>(object); anim && !(node->m_nFlags & PN_NOTHING_TO_DRAW)) {
        auto* player = AsMedia(node);
        const bool open = player && player->m_nMediaHandle != kNoMediaHandle;
        if (node->m_nState != PS_HOLDING || !open) {
          cached = anim->FirstFrame;
          transparent = anim->Transparent;
          DrawImageBuff(target, x, y, w, h, cached, transparent, 1, tint, sx, sy, sw, sh);
        } else {
          PaintAnimFrame(player, dc, RECT{x, y, x + w, y + h});
        }
        if (player) player->m_rcFrame = RECT{0, 0, 0, 0};
      }
      break;
    case CLS_PICTURE_OBJECT:
      media = true;
      if (auto* picture = dynamic_cast<ShapeIMAGE*>(object); picture && !(node->m_nFlags & PN_NOTHING_TO_DRAW)) {
        cached = picture->Image;
        transparent = picture->Transparent;
        fromFile = picture->IsDrawnFromFile();
        const bool inverted = (node->m_nFlags & PN_FLASH_INVERTED) && PictureHasOwnMask(cached ? cached->m_nKind : -1);
        // A transition's piece shows the part (sx, sy, sw, sh) of the box on
        // (x, y, w, h): a picture drawn from its file is placed whole so that
        // the one lands on the other, and cut to the piece. (A picture at
        // natural size is not scaled: its squeezed pieces show it cut.)
        const RECT piece{x, y, x + w, y + h};
        RECT whole = piece;
        const bool natural = picture->DispAttr == 0;
        const bool moved = sx != 0 || sy != 0 || sw != Width(b) || sh != Height(b);
        if (fromFile && moved && sw > 0 && sh > 0 && (!natural || (sw == w && sh == h)))
          whole = PlacedWhole(piece, RECT{sx, sy, sx + sw, sy + sh}, b);
        if (fromFile && cached && (transparent || inverted))
          part = NaturalPicturePart(*cached, POINT{whole.left, whole.top}, WithinClipBox(target, piece), &partAt);
        if (transparent && fromFile && cached) {
          if (part)
            DrawImageBuff(target, partAt.x, partAt.y, part->m_nWidth, part->m_nHeight, part.get(), transparent, 1, tint,
                          0, 0, part->m_nWidth, part->m_nHeight);
        } else if ((static_cast<std::int64_t>(w) * h > kLargePicturePixels && !transparent) || picture->IsDrawnFromFile()) {
          const int saved = EqualRect(&whole, &piece) ? 0 : SaveDC(dc);
          if (saved) IntersectClipRect(dc, piece.left, piece.top, piece.right, piece.bottom);
          DrawShownPicture(target, whole, m_pDoc, picture->FileName, natural);
          if (saved) RestoreDC(dc, saved);
        } else {
          DrawImageBuff(target, x, y, w, h, cached, transparent, 1, tint, sx, sy, sw, sh);
        }
      }
      break;
    case CLS_BUTTON_OBJECT:
      if (auto* button = dynamic_cast<ShapeBUTTON*>(object); button && button->UseImage) {
        if (!(node->m_nFlags & PN_NOTHING_TO_DRAW))
          DrawImageBuff(target, x, y, w, h, button->StateImage(), 0, 0, tint, sx, sy, sw, sh);
        break;
      }
      [[fallthrough]];
    default:
      if (node->m_nFlags & PN_NOTHING_TO_DRAW) break;
      if (!tint && (node->m_nFlags & PN_DRAW_STRAIGHT) && w == Width(b) && h == Height(b) && sx == 0 && sy == 0 &&
          sw == w && sh == h) {
        DrawObjectAt(object, target, x - b.left, y - b.top);
      } else if (HBITMAP imageBitmap = ObjectImageBitmap(object)) {
        // The bitmaps of an object too large for whole ones start inside
        // its box: the source moves with them, and what they lack (out of
        // sight) is left as it is by the blits.
        const POINT corner = ObjectBitmapCorner(object, b);
        const int bx = sx - (corner.x - b.left), by = sy - (corner.y - b.top);
        // Where the mask is drawn on exactly one rectangle of what can
        // show, the masked copy is a copy of that rectangle, which the
        // raster layer does faster.
        if (copyOnly && !tint && w == sw && h == sh) {
          SelectSCOPE img(image->Dc(), imageBitmap);
          BitBlt(dc, copyOnly->left, copyOnly->top, Width(*copyOnly), Height(*copyOnly), image->Dc(),
                 copyOnly->left - x + bx, copyOnly->top - y + by, SRCCOPY);
          break;
        }
        SelectSCOPE img(image->Dc(), imageBitmap);
        SelectSCOPE msk(mask->Dc(), maskBitmap);
        HGDIOBJ oldBrush = tint ? SelectObject(dc, tint) : nullptr;
        DWORD invert = tint ? kRopTintInvert : SRCINVERT;
        DWORD andMask = tint ? kRopTintAnd : SRCAND;
        if (tint) SetBrushOrgEx(dc, 0, 0, nullptr);
        if (maskBitmap) {
          StretchBlt(dc, x, y, w, h, image->Dc(), bx, by, sw, sh, invert);
          StretchBlt(dc, x, y, w, h, mask->Dc(), bx, by, sw, sh, andMask);
          StretchBlt(dc, x, y, w, h, image->Dc(), bx, by, sw, sh, invert);
        } else {
          // Without a mask the two inverting passes would cancel: the image
          // covers its whole place.
          StretchBlt(dc, x, y, w, h, image->Dc(), bx, by, sw, sh, tint ? kRopTintCopy : SRCCOPY);
        }
        if (oldBrush) SelectObject(dc, oldBrush);
      }
      break;
  }
  // An inverting flash turns over what the object covers: only its own
  // pixels when it has a mask, else its whole place. It does not depend on
  // whether anything was drawn.
  if (media && cached && (node->m_nFlags & PN_FLASH_INVERTED)) {
    // A picture or frame inverts only its own pixels when it is drawn
    // through its mask (transparent, or a metafile), else its whole place.
    const bool ownMask = code == CLS_PICTURE_OBJECT && PictureHasOwnMask(cached->m_nKind);
    if (fromFile && (transparent || ownMask)) {
      // The cached bitmaps hold the picture's top left part, not what shows.
      if (part && part->m_hMask) {
        SelectSCOPE msk(mask->Dc(), part->m_hMask);
        BitBlt(dc, partAt.x, partAt.y, part->m_nWidth, part->m_nHeight, mask->Dc(), 0, 0, kRopInvertWhereBlack);
      }
    } else if ((transparent || ownMask) && cached->m_hMask) {
      SelectSCOPE msk(mask->Dc(), cached->m_hMask);
      StretchBlt(dc, x, y, w, h, mask->Dc(), sx, sy, sw, sh, kRopInvertWhereBlack);
    } else {
      PatBlt(dc, x, y, w, h, DSTINVERT);
    }
  }
  // A raster picture too large to be kept (drawn from its file each time)
  // has no bitmaps: it covers its whole place, which turns over.
  if (media && !cached && code == CLS_PICTURE_OBJECT && (node->m_nFlags & PN_FLASH_INVERTED) &&
      !(node->m_nFlags & PN_NOTHING_TO_DRAW))
    if (auto* picture = dynamic_cast<ShapeIMAGE*>(object);
        picture && picture->IsLargePicture() && !PictureHasOwnMask(ImageTypeFromName(GetFileExt(picture->FileName))))
      PatBlt(dc, x, y, w, h, DSTINVERT);
  if (!media && (node->m_nFlags & PN_FLASH_INVERTED)) {
    if (maskBitmap) {
      const POINT corner = ObjectBitmapCorner(object, b);
      SelectSCOPE msk(mask->Dc(), maskBitmap);
      StretchBlt(dc, x, y, w, h, mask->Dc(), sx - (corner.x - b.left), sy - (corner.y - b.top), sw, sh,
                 kRopInvertWhereBlack);
    } else {
      PatBlt(dc, x, y, w, h, DSTINVERT);
    }
  }
  if (node->m_nFlags & PN_TWINKLE) {
    RECT p = DrawObjectPixelRect(object);
    InflateRect(&p, -5, -5);
    COLORREF colour = node->m_nTwinkleColor & 0x00FFFFFF;
    int s = node->m_nTwinkleStep;
    switch (node->m_nTwinkleCorner) {
      case 0: DrawTwinkleStar(dc, RECT{p.right, p.top - 30, p.right + 30, p.top}, colour, s); break;
      case 1: DrawTwinkleStar(dc, RECT{p.left - 30, p.bottom, p.left, p.bottom + 30}, colour, s); break;
      case 2:
        DrawTwinkleStar(dc, RECT{p.left - 30, p.top - 30, p.left, p.top}, colour, s);
        DrawTwinkleStar(dc, RECT{p.right, p.bottom, p.right + 30, p.bottom + 30}, colour, 10 - s);
        break;
      default: break;
    }
  }
}

void DrawTransitionFrame(HDC dc, HDC pictureDc, const RECT& p, int id, int step, int duration, int parameter,
                         HBRUSH tint, HRGN within) {
  const TransitionROW& row = TransitionRowOf(id);
  int kind = static_cast<int>(row.kind & 0xFF);
  RECT clipBox{};
  GetClipBox(dc, &clipBox);
  if (kind == TRK_NONE || step >= duration) {
    if (within) {
      ClipSCOPE clip(dc, within, clipBox);
      BitBlt(dc, p.left, p.top, Width(p), Height(p), pictureDc, 0, 0, SRCCOPY);
    } else {
      BitBlt(dc, p.left, p.top, Width(p), Height(p), pictureDc, 0, 0, SRCCOPY);
    }
    return;
  }
  if (step < 0) return;
  DWORD rop = tint ? kRopTintCopy : SRCCOPY;
  HGDIOBJ oldBrush = tint ? SelectObject(dc, tint) : nullptr;
  if (tint) SetBrushOrgEx(dc, 0, 0, nullptr);
  // A region of the transition's own, limited to the given one.
  auto limited = [within](HRGN own) -> HRGN {
    if (!within) return own;
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(out, within, own ? own : within, RGN_AND);
    return out;
  };
  if (kind == TRK_REGION && row.region) {
    HRGN region = row.region(step, duration, p, parameter);
    HRGN clipRegion = limited(region);
    {
      ClipSCOPE clip(dc, clipRegion, clipBox);
      BitBlt(dc, p.left, p.top, Width(p), Height(p), pictureDc, 0, 0, rop);
    }
    if (clipRegion && clipRegion != region) DeleteObject(clipRegion);
    if (region) DeleteObject(region);
  } else if (kind == TRK_PIECES && row.pieces) {
    ClipSCOPE clip(dc, within, clipBox);
    SetBlitCallbackTarget(dc, pictureDc, nullptr, tint, p.left, p.top);
    row.pieces(step, duration, p, parameter, &DrawTransitionPiece);
    SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
  } else if (kind == TRK_PIECE_LIST && row.pieceList) {
    PieceLIST* list = row.pieceList(step, duration, p, parameter);
    for (size_t i = 0; list && i < list->pieces.size(); ++i) {
      ResolvedPIECE q = ResolvePiece(list->pieces[i], p);
      HRGN clipRegion = limited(q.region);
      ClipSCOPE clip(dc, clipRegion, clipBox);
      if (clipRegion && clipRegion != q.region) DeleteObject(clipRegion);
      if (q.w == q.sw && q.h == q.sh) {
        BitBlt(dc, q.x, q.y, q.w, q.h, pictureDc, q.sx, q.sy, rop);
      } else {
        StretchBlt(dc, q.x, q.y, q.w, q.h, pictureDc, q.sx, q.sy, q.sw, q.sh, rop);
      }
    }
    FreePieceList(list);
  }
  if (oldBrush) SelectObject(dc, oldBrush);
}

namespace {

// The pieces a callback transition hands out, gathered into one region.
HRGN g_gathered = nullptr;
void GatherPiece(int x, int y, int w, int h) {
  HRGN piece = CreateRectRgn(x, y, x + w, y + h);
  CombineRgn(g_gathered, g_gathered, piece, RGN_OR);
  DeleteObject(piece);
}

}  // namespace

HRGN TransitionAreaRegion(const RECT& p, int id, int step, int duration, int parameter) {
  const TransitionROW& row = TransitionRowOf(id);
  const int kind = static_cast<int>(row.kind & 0xFF);
  if (kind == TRK_NONE || step >= duration) return nullptr;
  if (kind == TRK_REGION) return row.region ? row.region(step, duration, p, parameter) : CreateRectRgn(0, 0, 0, 0);
  HRGN area = CreateRectRgn(0, 0, 0, 0);
  if (step < 0) return area;
  if (kind == TRK_PIECES && row.pieces) {
    g_gathered = area;
    row.pieces(step, duration, p, parameter, &GatherPiece);
    g_gathered = nullptr;
  } else if (kind == TRK_PIECE_LIST && row.pieceList) {
    PieceLIST* list = row.pieceList(step, duration, p, parameter);
    for (size_t i = 0; list && i < list->pieces.size(); ++i) {
      ResolvedPIECE q = ResolvePiece(list->pieces[i], p);
      HRGN piece = CreateRectRgn(std::min(q.x, q.x + q.w), std::min(q.y, q.y + q.h), std::max(q.x, q.x + q.w),
                                 std::max(q.y, q.y + q.h));
      if (q.region) CombineRgn(piece, piece, q.region, RGN_AND);
      CombineRgn(area, area, piece, RGN_OR);
      DeleteObject(piece);
    }
    FreePieceList(list);
  }
  return area;
}

void PlayFRAME::DrawPageTransition(WinDC* target, HDC pictureDc, WinDC*, DWORD t, EnterPAGE* e, int hide) {
  if (!e || !e->m_hPicture) return;
  SelectSCOPE picture(pictureDc, e->m_hPicture);
  std::int64_t elapsed = TransitionStep(static_cast<std::int32_t>(t - e->m_nStart), e->m_nDuration, hide);
  int phase = e->m_nDuration > 0 ? static_cast<int>(elapsed * 8 / e->m_nDuration) : 7;
  HBRUSH tint = elapsed < e->m_nDuration ? FadeBrushOfPhase(e->m_nFade, phase) : nullptr;
  int step = static_cast<int>(std::clamp<std::int64_t>(elapsed, INT_MIN, INT_MAX));
  // A hiding page shows its picture only where it has shown it at every
  // step so far: a part once uncovered stays uncovered, whatever the shape
  // of the transition played backwards does on the way.
  // The step's area joined to those before it (by mode); false when the
  // transition draws the whole rectangle.
  auto gather = [&](int mode) {
    HRGN now = TransitionAreaRegion(e->m_rcArea, e->m_nTransition, step, e->m_nDuration, e->m_nParameter);
    if (!now) return false;
    if (e->m_hStillShown) {
      CombineRgn(e->m_hStillShown, e->m_hStillShown, now, mode);
      DeleteObject(now);
    } else {
      e->m_hStillShown = now;
    }
    return true;
  };
  if (hide) gather(RGN_AND);
  // An entering page drawn through regions or pieces in place keeps its
  // picture wherever it has shown it at a step so far: a part once covered
  // stays covered, also where the areas of two steps are not nested. (Piece
  // lists move their pieces, so their earlier places are no part of the
  // picture.)
  const int kind = static_cast<int>(TransitionRowOf(e->m_nTransition).kind & 0xFF);
  if (!hide && (kind == TRK_REGION || kind == TRK_PIECES) && step >= 0 && step < e->m_nDuration) {
    if (gather(RGN_OR)) {
      HDC dc = target->Dc();
      RECT clipBox{};
      GetClipBox(dc, &clipBox);
      HGDIOBJ oldBrush = tint ? SelectObject(dc, tint) : nullptr;
      if (tint) SetBrushOrgEx(dc, 0, 0, nullptr);
      {
        ClipSCOPE clip(dc, e->m_hStillShown, clipBox);
        BitBlt(dc, e->m_rcArea.left, e->m_rcArea.top, Width(e->m_rcArea), Height(e->m_rcArea), pictureDc, 0, 0,
               tint ? kRopTintCopy : SRCCOPY);
      }
      if (oldBrush) SelectObject(dc, oldBrush);
      return;
    }
  }
  DrawTransitionFrame(target->Dc(), pictureDc, e->m_rcArea, e->m_nTransition, step, e->m_nDuration,
                      e->m_nParameter, tint, hide ? e->m_hStillShown : nullptr);
}

void PlayFRAME::LoadNodeImages(PlayNODE* node, int onlyIfMissing) {
  DrawOBJ* object = node ? node->GetDrawObject() : nullptr;
  if (!object || !ObjectHasImage(node->GetClassCode(), node->GetObject())) return;
  int code = node->GetClassCode();
  // Pictures load through the picture cache; entries nobody holds any more
  // go before a picture is loaded again.
  if (code == CLS_PICTURE_OBJECT) {
    auto* picture = dynamic_cast<ShapeIMAGE*>(object);
    if (!picture || (onlyIfMissing && picture->Image)) return;
    picture->ReleaseImage(m_pDoc);
    ThePictureCache().FreeUnused();
    picture->LoadImage(m_pDoc);
    return;
  }
  // A button's up and down pictures come from there too; the button is
  // still rendered like any other object below.
  if (auto* button = dynamic_cast<ShapeBUTTON*>(object);
      code == CLS_BUTTON_OBJECT && button && button->UseImage && (!onlyIfMissing || !button->UpImage)) {
    button->ReleaseImages(m_pDoc);
    ThePictureCache().FreeUnused();
    button->LoadImages(m_pDoc);
  }
  if (onlyIfMissing && ObjectMaskBitmap(object)) return;
  if (code == CLS_GROUP_OBJECT) LoadGroupImages(object, m_pDoc);
  // Imported files named by the object are looked for in the title's image
  // folder too while it renders.
  if (m_pDoc) SetImportSearchDir(m_pDoc->GetMediaPath(0, "*.*"));
  RECT client{};
  GetClientRect(&client);
  RenderObjectBitmaps(object, m_pDoc, &client);
  if (code == CLS_SHAPETXTFRAME && TextFrameHasHotText(node)) node->m_nFlags |= PN_HOT_TEXT;
  SetImportSearchDir(nullptr);
}

int TextFrameHasHotText(PlayNODE* node) {
  auto* frame = node ? dynamic_cast<ShapeTxtFRAME*>(node->GetDrawObject()) : nullptr;
  return frame ? FrameHasHotText(frame) : 0;
}

HBITMAP PlayFRAME::SnapshotScreen() {
  if (!m_hScreenImage) return nullptr;
  RECT client{};
  GetClientRect(&client);
  return CopyScreenArea(m_hScreenImage, client);
}

HBITMAP CopyScreenArea(HBITMAP screenImage, const RECT& area) {
  HDC screen = ::GetDC(nullptr);
  void* bits = nullptr;
  alignas(8) BYTE info[1064];
  HBITMAP picture = CreateScreenDIB(screen, Width(area) + 1, Height(area) + 1, &bits, info);
  if (picture) {
    HDC to = CreateCompatibleDC(screen);
    HDC from = CreateCompatibleDC(screen);
    {
      SelectSCOPE b(to, picture);
      PatBlt(to, 0, 0, Width(area) + 1, Height(area) + 1, WHITENESS);
      if (screenImage) {
        SelectSCOPE a(from, screenImage);
        BitBlt(to, 0, 0, Width(area), Height(area), from, area.left, area.top, SRCCOPY);
      }
    }
    DeleteDC(from);
    DeleteDC(to);
  }
  ::ReleaseDC(nullptr, screen);
  return picture;
}

HBITMAP PlayFRAME::MakeEnteringPicture(EnterPAGE* entering) {
  HBITMAP picture = CopyScreenArea(m_hScreenImage, entering->m_rcArea);
  if (!picture) return nullptr;
  entering->m_hPicture = picture;
  HDC screen = ::GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  {
    SelectSCOPE s(from, m_hScreenImage);
    ComposeEnteringPicture(from, entering);
  }
  DeleteDC(from);
  ::ReleaseDC(nullptr, screen);
  return picture;
}

void PlayFRAME::ComposeEnteringPicture(HDC from, EnterPAGE* entering) {
  if (!entering || !entering->m_hPicture) return;
  const RECT& area = entering->m_rcArea;
  // Blits into the picture are clipped by the picture alone, whatever the
  // paint that asks for it clips to.
  const RECT* clip = GetBlitClipRect();
  const RECT held = clip ? *clip : RECT{};
  SetBlitClipRect(nullptr);
  HDC to = CreateCompatibleDC(from);
  HDC imageDc = CreateCompatibleDC(from);
  HDC maskDc = CreateCompatibleDC(from);
  {
    SelectSCOPE b(to, entering->m_hPicture);
    BitBlt(to, 0, 0, Width(area), Height(area), from, area.left, area.top, SRCCOPY);
    WinDC target(to, 1);
    target.SetClipRect(RECT{0, 0, Width(area) + 1, Height(area) + 1});
    WinDC image(imageDc, 1);
    WinDC mask(maskDc, 1);
    VelmoraDoc* document = GetDrawingDocument();
    SetDrawingDocument(m_pDoc);
    RECT client{};
    GetClientRect(&client);
    for (PlayNODE* node : entering->m_aItems) {
      if (!node || !(node->m_nFlags & PN_SHOWN)) continue;
      int code = node->GetClassCode();
      if (code == CLS_SOUND_OBJECT || code == CLS_VIDEO_OBJECT) continue;
      DrawOBJ* object = node->GetDrawObject();
      if (!object) continue;
      KeepBitmapsInSight(this, node, object, client);
      RECT b = DrawObjectBoundRect(object);
      DrawNodeImage(&target, &image, &mask, b.left - area.left, b.top - area.top, kNatural, kNatural, node, object,
                    NodeImageBox(object), nullptr, 0, 0, kNatural, kNatural);
    }
    SetDrawingDocument(document);
  }
  DeleteDC(maskDc);
  DeleteDC(imageDc);
  DeleteDC(to);
  SetBlitClipRect(clip ? &held : nullptr);
}

// ---- The drawing-object calls of painting, page entry and the pointer test.

void DrawObjectAt(DrawOBJ* object, WinDC* target, int dx, int dy) {
  if (!object) return;
  std::int32_t ox = dx * 8, oy = dy * 8;
  if (ox || oy) object->Offset(ox, oy);
  SetMinPenWidth(1);
  object->Draw(target, 0, 1);
  if (ox || oy) object->Offset(-ox, -oy);
}

void NodePictureBitmaps(PlayNODE* node, HBITMAP* image, HBITMAP* mask) {
  if (!node || node->GetClassCode() != CLS_PICTURE_OBJECT) return;
  auto* picture = dynamic_cast<ShapeIMAGE*>(node->GetDrawObject());
  if (!picture || !picture->Image) return;
  *image = picture->Image->m_hImage;
  // A metafile or vector picture is drawn through its own mask, as when it
  // is drawn whole.
  *mask = picture->Transparent || PictureHasOwnMask(picture->Image->m_nKind) ? picture->Image->m_hMask : nullptr;
}

HBITMAP ObjectImageBitmap(DrawOBJ* object) { return object ? object->ImageBitmap : nullptr; }
HBITMAP ObjectMaskBitmap(DrawOBJ* object) { return object ? object->MaskBitmap : nullptr; }

void RenderObjectBitmaps(DrawOBJ* object, VelmoraDoc* doc, const RECT* reach) {
  if (!object) return;
  SetDrawingDocument(doc);
  SetMinPenWidth(1);
  object->DropCachedBitmaps();
  object->RenderMaskBitmaps(&object->MaskBitmap, &object->ImageBitmap, 1, reach, &object->BitmapOrigin);
  object->BitmapsCut = reach != nullptr && !ObjectBitmapsFit(object->GetBoundRect());
  SetDrawingDocument(nullptr);
}

POINT ObjectBitmapCorner(DrawOBJ* object, const RECT& b) {
  if (!object) return POINT{b.left, b.top};
  return POINT{b.left + object->BitmapOrigin.x, b.top + object->BitmapOrigin.y};
}

int ObjectTouchesClientPoint(DrawOBJ* object, POINT client) {
  if (!object) return 0;
  POINT p{client.x * 8, client.y * 8};
  POINT centre = object->GetCenter();
  UnrotatePoints(centre.x, centre.y, object->Angle, object->LeanAng, &p, 1);
  return object->TouchesRect(RECT{p.x, p.y, p.x + 8, p.y + 8}) ? 1 : 0;
}
