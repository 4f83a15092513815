#include "player/PictureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>

#include "media/MediaServices.h"
#include "media/import/NativeReader.h"
#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/user/Metrics.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "shapes/MediaObjects.h"
#include "title/PathRoutines.h"
#include "title/VelmoraDoc.h"

namespace {

RECT g_blitClip{};
bool g_hasBlitClip = false;
HDC g_lentImageDc = nullptr;
HDC g_lentMaskDc = nullptr;

bool SameName(const CString& name, const char* path) { return path && name.CompareNoCase(path) == 0; }

// The picture drawn into the bitmap selected into dc, clipped to box. The
// picture covers `whole`, which the bitmap may hold only in part (box).
int DrawCachedPicture(HDC dc, const RECT& box, const RECT& whole, bool natural, int kind, const char* path) {
  WinDC device(dc, 1);
  device.SetClipRect(box);
  return DrawPictureOver(&device, whole, natural, kind, path);
}

}  // namespace

int DrawPictureOver(DeviceCONTEXT* device, const RECT& whole, bool natural, int kind, const char* path) {
  RECT target = whole;
  if (IsVectorPictureKind(kind)) {
    target.right = std::max(whole.left, whole.right - 1);
    target.bottom = std::max(whole.top, whole.bottom - 1);
  }
  if (natural) return DrawPictureFitted(device, &target, kind, path);
  return DrawPictureFile(device, &target, kind, path, nullptr);
}

namespace {

// A vector picture has no background of its own. Drawn once more on black,
// its pixels are those the two passes agree on; where the white pass (in
// the image DC) and the black pass differ, the picture left the page
// showing. The picture covers `whole`, of which the bitmap holds box. The
// answer is a mask as CreateMaskBitmap makes one.
HBITMAP VectorPictureMask(HDC screen, HDC imageDc, const RECT& box, const RECT& whole, bool natural, int kind,
                          const char* path) {
  const int width = box.right + 1, height = box.bottom + 1;
  HBITMAP dark = CreateScreenDIB(nullptr, width, height, nullptr, nullptr);
  if (!dark) return nullptr;
  HDC darkDc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(darkDc, dark);
  PatBlt(darkDc, 0, 0, width, height, BLACKNESS);
  DrawCachedPicture(darkDc, box, whole, natural, kind, path);
  // White xor black is white where nothing was drawn, black where both
  // passes drew the same colour.
  BitBlt(darkDc, 0, 0, width, height, imageDc, 0, 0, SRCINVERT);
  SelectObject(darkDc, old);
  HBITMAP mask = CreateMaskBitmap(screen, darkDc, dark, 0xFFFFFF);
  DeleteDC(darkDc);
  DeleteObject(dark);
  return mask;
}

}  // namespace

namespace {

// A part of a picture drawn from its file, kept by the size the picture is
// drawn at rather than by the place it had: the file, its document (none
// for a see-through part), whether at its natural size, the size drawn at,
// and the part of the drawn picture (relative to its top left corner) that
// the copy holds. A painting that needs what lies within the part copies it
// from there wherever the picture stands, so that a picture that moves or
// slides is drawn from its file again only when it shows what the part
// lacks. A null copy: the picture does not cover the part (it is drawn from
// its file each time it shows no more than the part). A see-through part
// (a natural-size picture with a colour key) is kept as the node that its
// file made, image and mask.
struct ShownPART {
  std::string file;
  // Where the file was found (the key: a title that closes leaves its
  // parts, and another title may name other files by the same names).
  std::string path;
  VelmoraDoc* document = nullptr;
  bool natural = false;
  bool seeThrough = false;
  int kind = -1;
  LONG colorKey = -1;
  SIZE size{};
  RECT part{};
  HBITMAP copy = nullptr;
  std::unique_ptr<ImageBuffNODE> node;
  int answer = 0;
  // Not made yet: the picture was last painted at another size (it is
  // being squeezed, say); it is made when painted at this size again.
  bool waiting = false;
};

// The parts kept, the most recently painted first; their bitmaps go with
// the list at exit, as the picture cache's do.
struct ShownPARTS : std::list<ShownPART> {
  ShownPARTS() = default;
  ShownPARTS(const ShownPARTS&) = delete;
  ShownPARTS& operator=(const ShownPARTS&) = delete;
  ~ShownPARTS() {
    for (ShownPART& p : *this)
      if (p.copy) DeleteObject(p.copy);
  }
};

ShownPARTS& ShownParts() {
  static ShownPARTS parts;
  return parts;
}
// Parts remembered at most, kept or not.
constexpr std::size_t kShownPartCount = 16;
int g_shownMakes = 0;
bool g_keepShown = true;

std::int64_t PartPixels(const RECT& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }
std::int64_t HeldPixels(const ShownPART& p) { return p.copy || p.node ? PartPixels(p.part) : 0; }

bool Holds(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

void DropShownPart(std::list<ShownPART>::iterator at) {
  if (at->copy) DeleteObject(at->copy);
  ShownParts().erase(at);
}

// Room for a part of that many pixels: the least recently painted parts go
// until the parts kept, the new one with them, hold at most the bound.
void MakeRoom(std::int64_t pixels) {
  std::int64_t held = pixels;
  for (const ShownPART& p : ShownParts()) held += HeldPixels(p);
  while ((held > kShownPicturePixels || ShownParts().size() >= kShownPartCount) && !ShownParts().empty()) {
    auto last = std::prev(ShownParts().end());
    held -= HeldPixels(*last);
    DropShownPart(last);
  }
}

// The part of a picture drawn at `size` to keep when `needed` (relative to
// its top left corner) is to show: all of it when it fits the bound. A
// larger picture keeps the part needed, and when it moved since a part of
// it was last kept (`last`; null when none) a part grown along each axis it
// moved on, reaching ahead of the move, as far as half the bound allows:
// the later steps of the move or the slide find what they show there.
RECT PartToKeep(SIZE size, const RECT& needed, const RECT* last) {
  if (std::int64_t{size.cx} * size.cy <= kShownPicturePixels) return RECT{0, 0, size.cx, size.cy};
  if (!last) return needed;
  constexpr std::int64_t kRoom = kShownPicturePixels / 2;
  const std::int64_t dx = std::int64_t{needed.left} + needed.right - last->left - last->right;
  const std::int64_t dy = std::int64_t{needed.top} + needed.bottom - last->top - last->bottom;
  std::int64_t w = needed.right - needed.left, h = needed.bottom - needed.top;
  if (w * h >= kRoom || (dx == 0 && dy == 0)) return needed;
  if (dx != 0 && dy != 0) {
    const double s = std::sqrt(static_cast<double>(kRoom) / static_cast<double>(w * h));
    w = std::min<std::int64_t>(size.cx, static_cast<std::int64_t>(static_cast<double>(w) * s));
    h = std::min<std::int64_t>(size.cy, kRoom / w);
    w = std::min<std::int64_t>(size.cx, kRoom / h);
  } else if (dx != 0) {
    w = std::min<std::int64_t>(size.cx, kRoom / h);
  } else {
    h = std::min<std::int64_t>(size.cy, kRoom / w);
  }
  // Along an axis of the move the part starts at the needed part's edge
  // that leads, across it it is the needed part; either way within the
  // picture.
  const auto place = [](LONG from, LONG to, std::int64_t length, std::int64_t move, LONG limit, LONG* a, LONG* b) {
    std::int64_t start = move > 0 ? from : move < 0 ? to - length : from - (length - (to - from)) / 2;
    start = std::clamp<std::int64_t>(start, 0, limit - length);
    *a = static_cast<LONG>(start);
    *b = static_cast<LONG>(start + length);
  };
  RECT keep{};
  place(needed.left, needed.right, w, dx, size.cx, &keep.left, &keep.right);
  place(needed.top, needed.bottom, h, dy, size.cy, &keep.top, &keep.bottom);
  return Holds(keep, needed) ? keep : needed;
}

// The picture drawn from its file over its size, its top left corner moved
// to -part's top left, into a new bitmap of part's size filled with fill;
// null when no bitmap could be made.
HBITMAP DrawPartOn(HDC memory, const ShownPART& part, DWORD fill, void** bits, int* answer) {
  const int w = part.part.right - part.part.left, h = part.part.bottom - part.part.top;
  HBITMAP bitmap = CreateScreenDIB(nullptr, w, h, bits, nullptr);
  if (!bitmap) return nullptr;
  HGDIOBJ old = SelectObject(memory, bitmap);
  PatBlt(memory, 0, 0, w, h, fill);
  {
    WinDC device(memory, 1);
    device.SetClipRect(RECT{0, 0, w, h});
    RECT moved{-part.part.left, -part.part.top, part.size.cx - part.part.left, part.size.cy - part.part.top};
    *answer = DrawImageFile(&device, &moved, part.document, part.file.c_str(), part.natural);
  }
  SelectObject(memory, old);
  return bitmap;
}

// Makes the copy of a new part: drawn on white and on black, kept when the
// two are the same (the picture covers every pixel of the part).
void MakeShownPart(HDC screen, ShownPART& part) {
  ++g_shownMakes;
  HDC memory = CreateCompatibleDC(screen);
  if (!memory) return;
  void* white = nullptr;
  void* black = nullptr;
  int answer = 0;
  HBITMAP light = DrawPartOn(memory, part, WHITENESS, &white, &answer);
  HBITMAP dark = light ? DrawPartOn(memory, part, BLACKNESS, &black, &part.answer) : nullptr;
  BITMAP bm{};
  if (dark && white && black && GetObjectA(light, sizeof bm, &bm) &&
      std::memcmp(white, black, static_cast<std::size_t>(bm.bmWidthBytes) * static_cast<std::size_t>(std::abs(bm.bmHeight))) == 0) {
    part.copy = light;
    light = nullptr;
  }
  if (light) DeleteObject(light);
  if (dark) DeleteObject(dark);
  DeleteDC(memory);
}

// The see-through part kept of a natural-size picture (the picture cache's
// node `cached`) that holds `needed` (relative to the picture's top left),
// made from the file when none does; null when it cannot be kept (larger
// than the bound, or not drawn).
const ShownPART* KeptSeeThroughPart(const ImageBuffNODE& cached, const RECT& needed) {
  if (!g_keepShown || PartPixels(needed) > kShownPicturePixels) return nullptr;
  const SIZE size{cached.m_nNaturalWidth, cached.m_nNaturalHeight};
  auto same = [&](const ShownPART& p) {
    return p.seeThrough && p.kind == cached.m_nKind && p.colorKey == cached.m_nColorKey && p.size.cx == size.cx &&
           p.size.cy == size.cy && cached.m_strFile.CompareNoCase(p.file.c_str()) == 0;
  };
  ShownPARTS& parts = ShownParts();
  auto at = std::find_if(parts.begin(), parts.end(), [&](const ShownPART& p) { return same(p) && Holds(p.part, needed); });
  if (at != parts.end()) {
    if (at != parts.begin()) parts.splice(parts.begin(), parts, at);
    return parts.front().node ? &parts.front() : nullptr;
  }
  auto last = std::find_if(parts.begin(), parts.end(), same);
  ShownPART part;
  part.file = static_cast<const char*>(cached.m_strFile);
  part.seeThrough = true;
  part.kind = cached.m_nKind;
  part.colorKey = cached.m_nColorKey;
  part.size = size;
  part.part = PartToKeep(size, needed, last == parts.end() ? nullptr : &last->part);
  if (part.part.right - part.part.left > 0x7FFF || part.part.bottom - part.part.top > 0x7FFF) part.part = needed;
  MakeRoom(PartPixels(part.part));
  ++g_shownMakes;
  auto node = std::make_unique<ImageBuffNODE>();
  node->m_strFile = cached.m_strFile;
  node->m_nKind = cached.m_nKind;
  node->m_nColorKey = cached.m_nColorKey;
  node->m_nWidth = part.part.right - part.part.left;
  node->m_nHeight = part.part.bottom - part.part.top;
  node->m_bPart = true;
  node->m_ptPart = POINT{part.part.left, part.part.top};
  if (!node->Render() || node->m_nKind != cached.m_nKind) return nullptr;
  part.node = std::move(node);
  parts.push_front(std::move(part));
  return &parts.front();
}

// Fills `into` (a part's node with no bitmaps) with the pixels and mask
// that the node `kept`, made of the part `keptPart` of the same picture,
// holds of `needed` (both relative to the picture's top left); false when a
// bitmap could not be made.
bool CopyOfPart(const ImageBuffNODE& kept, const RECT& needed, const RECT& keptPart, ImageBuffNODE& into) {
  const int w = needed.right - needed.left, h = needed.bottom - needed.top;
  const int fromX = needed.left - keptPart.left, fromY = needed.top - keptPart.top;
  HBITMAP image = kept.m_hImage ? CreateScreenDIB(nullptr, w + 1, h + 1, nullptr, nullptr) : nullptr;
  HBITMAP mask = kept.m_hMask ? CreateBitmap(w + 1, h + 1, 1, 1, nullptr) : nullptr;
  if (!image || (kept.m_hMask && !mask)) {
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
    return false;
  }
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  const auto copy = [&](HBITMAP source, HBITMAP bitmap) {
    HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, bitmap);
    BitBlt(to, 0, 0, w + 1, h + 1, from, fromX, fromY, SRCCOPY);
    SelectObject(to, oldTo);
    SelectObject(from, oldFrom);
  };
  copy(kept.m_hImage, image);
  if (mask) copy(kept.m_hMask, mask);
  DeleteDC(to);
  DeleteDC(from);
  ReleaseDC(nullptr, screen);
  into.m_hImage = image;
  into.m_hMask = mask;
  into.m_nKind = kept.m_nKind;
  into.m_nNaturalWidth = kept.m_nNaturalWidth;
  into.m_nNaturalHeight = kept.m_nNaturalHeight;
  into.m_nLoadTime = kept.m_nLoadTime;
  return true;
}

}  // namespace

int DrawShownPicture(WinDC* target, const RECT& rect, VelmoraDoc* document, const char* fileName, bool natural) {
  HDC dc = target ? target->Dc() : nullptr;
  BITMAP surface{};
  HGDIOBJ selected = dc ? GetCurrentObject(dc, OBJ_BITMAP) : nullptr;
  RECT shown{}, all{};
  const bool onSurface = selected && GetObjectA(selected, sizeof surface, &surface) && fileName &&
                         SetRect(&all, 0, 0, surface.bmWidth, std::abs(surface.bmHeight));
  // Where the DC's clip leaves nothing of the bitmap (a sliding picture not
  // yet in the window), nothing drawn can show.
  RECT clip{}, visible{};
  if (g_keepShown && onSurface && (GetClipBox(dc, &clip) == NULLREGION || !IntersectRect(&visible, &clip, &all)))
    return 0;
  const bool onBitmap = onSurface && IntersectRect(&shown, &rect, &all);
  if (!g_keepShown || !onBitmap || PartPixels(shown) > kShownPicturePixels)
    return DrawImageFile(target, &rect, document, fileName, natural);
  const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
  RECT needed = shown;
  OffsetRect(&needed, -rect.left, -rect.top);
  const char* found = document ? document->GetMediaPath(0, fileName) : fileName;
  if (!found) return DrawImageFile(target, &rect, document, fileName, natural);
  const std::string path = found;
  auto sameFile = [&](const ShownPART& p) { return !p.seeThrough && p.natural == natural && p.path == path; };
  auto same = [&](const ShownPART& p) { return sameFile(p) && p.size.cx == size.cx && p.size.cy == size.cy; };
  auto newPart = [&](const RECT& held) {
    ShownPART part;
    part.file = fileName;
    part.path = path;
    part.document = document;
    part.natural = natural;
    part.size = size;
    part.part = held;
    return part;
  };
  ShownPARTS& parts = ShownParts();
  auto at = std::find_if(parts.begin(), parts.end(), [&](const ShownPART& p) { return same(p) && Holds(p.part, needed); });
  if (at != parts.end() && at->waiting) {
    DropShownPart(at);
    at = parts.end();
  } else if (at == parts.end() && std::find_if(parts.begin(), parts.end(), same) == parts.end()) {
    // A picture painted last at another size and now at a size of which
    // nothing is kept changes its size from step to step (a squeezing
    // transition): each size is drawn once from its file, not twice to be
    // kept, unless it is painted at that size again.
    auto latest = std::find_if(parts.begin(), parts.end(), sameFile);
    if (latest != parts.end()) {
      for (auto p = parts.begin(); p != parts.end();) p = sameFile(*p) && p->waiting ? parts.erase(p) : std::next(p);
      ShownPART part = newPart(needed);
      part.waiting = true;
      MakeRoom(0);
      parts.push_front(std::move(part));
      return DrawImageFile(target, &rect, document, fileName, natural);
    }
  }
  if (at == parts.end()) {
    auto last = std::find_if(parts.begin(), parts.end(), same);
    ShownPART part = newPart(PartToKeep(size, needed, last == parts.end() ? nullptr : &last->part));
    // Room is made first: the parts kept never hold more than the bound.
    MakeRoom(PartPixels(part.part));
    MakeShownPart(dc, part);
    if (!part.copy && !EqualRect(&part.part, &needed)) {
      // The picture leaves some of the larger part showing what lies
      // below; it may still cover what shows now. If not, the larger part
      // is remembered as not covered.
      const RECT larger = part.part;
      part.part = needed;
      MakeShownPart(dc, part);
      if (!part.copy) part.part = larger;
    }
    for (auto p = parts.begin(); p != parts.end();) p = same(*p) && p->waiting ? parts.erase(p) : std::next(p);
    parts.push_front(std::move(part));
    at = parts.begin();
  } else if (at != parts.begin()) {
    parts.splice(parts.begin(), parts, at);
  }
  if (!at->copy) return DrawImageFile(target, &rect, document, fileName, natural);
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return DrawImageFile(target, &rect, document, fileName, natural);
  HGDIOBJ old = SelectObject(memory, at->copy);
  BitBlt(dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, memory,
         needed.left - at->part.left, needed.top - at->part.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return at->answer;
}

std::int64_t ShownPicturePixels() {
  std::int64_t held = 0;
  for (const ShownPART& p : ShownParts()) held += HeldPixels(p);
  return held;
}

int ShownPictureMakes() { return g_shownMakes; }

void KeepShownPictures(bool keep) {
  g_keepShown = keep;
  if (!keep)
    while (!ShownParts().empty()) DropShownPart(ShownParts().begin());
}

ImageBuffNODE::ImageBuffNODE() = default;

ImageBuffNODE::~ImageBuffNODE() {
  if (m_hImage) DeleteObject(m_hImage);
  if (m_hMask) DeleteObject(m_hMask);
  if (m_hPalette) DeleteObject(m_hPalette);
}

// The node's bitmaps replaced by new ones (either may be null).
void ImageBuffNODE::TakeBitmaps(HBITMAP image, HBITMAP mask) {
  if (m_hImage) DeleteObject(m_hImage);
  if (m_hMask) DeleteObject(m_hMask);
  if (m_hPalette) DeleteObject(m_hPalette);
  m_hImage = image;
  m_hMask = mask;
  m_hPalette = nullptr;
}

int ImageBuffNODE::RenderPlaceholder(bool passing) {
  HBITMAP image = CreateScreenDIB(nullptr, kPlaceholderWidth + 1, kPlaceholderHeight + 1, nullptr, nullptr);
  if (!image) return 0;
  TakeBitmaps(image, nullptr);
  m_bPassing = passing;
  m_bNaturalCut = false;
  m_nWidth = m_nNaturalWidth = kPlaceholderWidth;
  m_nHeight = m_nNaturalHeight = kPlaceholderHeight;
  m_nKind = -1;
  if (HBITMAP placeholder = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kPlaceholderBitmap))) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ oldImage = SelectObject(memory, image);
    HGDIOBJ oldSource = SelectObject(source, placeholder);
    BitBlt(memory, 0, 0, kPlaceholderWidth, kPlaceholderHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, oldSource);
    SelectObject(memory, oldImage);
    DeleteDC(source);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(placeholder);
  }
  m_nLoadTime = GetTickCount();
  return 1;
}

int ImageBuffNODE::Render() {
  // The file's size and its picture through one opening.
  PictureFileSCOPE files;
  PictureINFO info;
  // A picture the import layer cannot describe is the placeholder.
  if (const int r = GetPictureFileInfo(&info, m_strFile, m_nKind, nullptr); r != 0)
    return RenderPlaceholder(IsPassingReadFailure(r));
  int width = m_nWidth, height = m_nHeight;
  bool cut = false;
  if (m_bPart) {
    width = std::min(width, info.width - static_cast<int>(m_ptPart.x));
    height = std::min(height, info.height - static_cast<int>(m_ptPart.y));
  } else if (width <= 0 || height <= 0) {
    width = info.width;
    height = info.height;
    // At its natural size only a picture's top left part, cut to the
    // object's box inside the window, can show: the bitmap holds no more
    // than a screen (a metafile's or a vector drawing's size says nothing of
    // what its few records hold; a photograph may be far larger than any
    // screen).
    const int screenW = std::max(GetSystemMetrics(SM_CXSCREEN), 1);
    const int screenH = std::max(GetSystemMetrics(SM_CYSCREEN), 1);
    cut = width > screenW || height > screenH;
    width = std::min(width, screenW);
    height = std::min(height, screenH);
  }
  // A description may name a size no bitmap can have, or memory may run
  // short for it: such a picture is not made and shows the placeholder.
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return RenderPlaceholder();
  HBITMAP image = CreateScreenDIB(nullptr, width + 1, height + 1, nullptr, nullptr);
  if (!image) return RenderPlaceholder(true);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ oldImage = SelectObject(memory, image);
  const RECT box{0, 0, width, height};
  const bool natural = m_bPart || cut || (width == info.width && height == info.height);
  const RECT whole = m_bPart ? RECT{-m_ptPart.x, -m_ptPart.y, info.width - m_ptPart.x, info.height - m_ptPart.y}
                     : cut   ? RECT{0, 0, info.width, info.height}
                             : box;
  const bool vector = IsVectorPictureKind(m_nKind);
  if (vector) PatBlt(memory, 0, 0, width + 1, height + 1, WHITENESS);
  // A picture described but not drawn (damaged rows, a reader error) is the
  // placeholder too, never the unpainted bitmap.
  if (const int r = DrawCachedPicture(memory, box, whole, natural, m_nKind, m_strFile); r != 0) {
    SelectObject(memory, oldImage);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(image);
    return RenderPlaceholder(IsPassingReadFailure(r));
  }
  HBITMAP mask = nullptr;
  if (m_nKind == kWmfKind || m_nKind == kEmfKind) {
    mask = CreateBitmap(width + 1, height + 1, 1, 1, nullptr);
    if (mask) {
      HDC maskDc = CreateCompatibleDC(screen);
      HGDIOBJ oldMask = SelectObject(maskDc, mask);
      DrawMetafileMask(maskDc, &whole, m_nKind, m_strFile);
      SelectObject(maskDc, oldMask);
      DeleteDC(maskDc);
    }
  } else if (vector) {
    mask = VectorPictureMask(screen, memory, box, whole, natural, m_nKind, m_strFile);
  }
  if (m_nColorKey != -1 && m_nKind != kWmfKind && m_nKind != kEmfKind) {
    HBITMAP keyed = CreateMaskBitmap(screen, memory, image, static_cast<COLORREF>(m_nColorKey));
    if (keyed && mask) {
      // The key colour is transparent as well as what the drawing leaves.
      HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
      HGDIOBJ oldA = SelectObject(a, mask), oldB = SelectObject(b, keyed);
      BitBlt(a, 0, 0, width + 1, height + 1, b, 0, 0, SRCPAINT);
      SelectObject(a, oldA);
      SelectObject(b, oldB);
      DeleteDC(a);
      DeleteDC(b);
      DeleteObject(keyed);
    } else if (keyed) {
      mask = keyed;
    }
  }
  SelectObject(memory, oldImage);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  TakeBitmaps(image, mask);
  m_bPassing = false;
  m_bNaturalCut = cut;
  m_nWidth = width;
  m_nHeight = height;
  m_nLoadTime = GetTickCount();
  m_nNaturalWidth = info.width;
  m_nNaturalHeight = info.height;
  return 1;
}

std::unique_ptr<ImageBuffNODE> NaturalPicturePart(const ImageBuffNODE& cached, POINT corner, const RECT& shown,
                                                  POINT* at) {
  const std::int64_t left = std::max<std::int64_t>(shown.left, corner.x);
  const std::int64_t top = std::max<std::int64_t>(shown.top, corner.y);
  const std::int64_t right = std::min<std::int64_t>(shown.right, std::int64_t{corner.x} + cached.m_nNaturalWidth);
  const std::int64_t bottom = std::min<std::int64_t>(shown.bottom, std::int64_t{corner.y} + cached.m_nNaturalHeight);
  if (right <= left || bottom <= top || right - left > 0x7FFF || bottom - top > 0x7FFF) return nullptr;
  auto part = std::make_unique<ImageBuffNODE>();
  part->m_strFile = cached.m_strFile;
  part->m_nKind = cached.m_nKind;
  part->m_nColorKey = cached.m_nColorKey;
  part->m_nWidth = static_cast<int>(right - left);
  part->m_nHeight = static_cast<int>(bottom - top);
  part->m_bPart = true;
  part->m_ptPart = POINT{static_cast<LONG>(left - corner.x), static_cast<LONG>(top - corner.y)};
  const RECT needed{part->m_ptPart.x, part->m_ptPart.y, part->m_ptPart.x + part->m_nWidth,
                    part->m_ptPart.y + part->m_nHeight};
  // Copied out of the part kept of the picture when there is one (its
  // pixels are those the file gives there), else drawn from the file.
  if (const ShownPART* kept = KeptSeeThroughPart(cached, needed); kept && CopyOfPart(*kept->node, needed, kept->part, *part)) {
    *at = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
    return part;
  }
  // A part that cannot be drawn is not the placeholder: nothing shows.
  if (!part->Render() || part->m_nKind != cached.m_nKind) return nullptr;
  *at = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
  return part;
}

ImageBuffNODE* ImageBuffLIST::FindImage(const char* path, int width, int height, LONG colorKey) const {
  for (ImageBuffNODE* n = GetHeadNode(); n; n = Next(n)) {
    // A placeholder for a failure that may not recur is decoded anew.
    if (n->m_bPassing || !SameName(n->m_strFile, path)) continue;
    if (width < 0 || height < 0) {
      if (!n->IsNaturalSize()) continue;
    } else if (n->m_nWidth != width || n->m_nHeight != height || n->m_bNaturalCut) {
      // A metafile cut to the screen is not the picture at that size.
      continue;
    }
    if (colorKey != -1 && n->m_nColorKey != colorKey) continue;
    return n;
  }
  return nullptr;
}

ImageBuffNODE* ImageBuffLIST::FindByName(const char* path) const {
  for (ImageBuffNODE* n = GetHeadNode(); n; n = Next(n))
    if (SameName(n->m_strFile, path)) return n;
  return nullptr;
}

ImageBuffNODE* ImageBuffLIST::DetachByName(const char* path) {
  ImageBuffNODE* node = FindByName(path);
  if (node) Detach(node);
  return node;
}

void ImageBuffLIST::FreeUnused() {
  ImageBuffNODE* n = GetHeadNode();
  while (n) {
    ImageBuffNODE* next = Next(n);
    if (n->m_nUseCount == 0) {
      Detach(n);
      delete n;
    }
    n = next;
  }
}

void ImageBuffLIST::ReloadAll() {
  // Pictures are drawn again (a new palette, say): so are the parts kept of those drawn from their files.
  while (!ShownParts().empty()) DropShownPart(ShownParts().begin());
  for (ImageBuffNODE* n = GetHeadNode(); n; n = Next(n)) n->Render();
}

ImageBuffLIST& ThePictureCache() {
  static ImageBuffLIST cache;
  return cache;
}

ImageBuffLIST& TheFrameCache() {
  static ImageBuffLIST cache;
  return cache;
}

void ResetPictureCaches() {
  ThePictureCache().DeleteAll();
  while (!ShownParts().empty()) DropShownPart(ShownParts().begin());
  g_shownMakes = 0;
  TheFrameCache().DeleteAll();
  SetBlitClipRect(nullptr);
  SetImageBuffDCs(nullptr, nullptr);
}

ImageBuffNODE* LoadImageBuff(const char* path, int width, int height, LONG colorKey) {
  if (!path) return nullptr;
  // A path that names no file (an object without a picture: the media
  // folder alone) makes nothing. A name whose extension is no format the
  // player reads (or that has none) still makes a node: its description
  // fails and it shows the placeholder, as every other picture that cannot
  // be read does.
  const char* name = path + std::strlen(path);
  while (name > path && name[-1] != '\\' && name[-1] != '/' && name[-1] != ':') --name;
  if (!*name) return nullptr;
  const int kind = ImageTypeFromName(GetFileExt(path));
  auto* node = new ImageBuffNODE;
  if (!node) return nullptr;
  node->m_strFile = path;
  node->m_nKind = kind;
  node->m_nWidth = width;
  node->m_nHeight = height;
  node->m_nColorKey = colorKey;
  node->m_nUseCount = 1;
  if (!node->Render()) {
    delete node;
    return nullptr;
  }
  return node;
}

ImageBuffNODE* LoadMediaFrameImage(const char* path, int width, int height, int frame, LONG colorKey) {
  if (!path) return nullptr;
  const int kind = GetAnimKind(GetFileExt(path));
  if (kind < 0) return nullptr;
  CWnd* main = AfxGetMainWnd();
  UINT handle = kNoMedium;
  HBITMAP image = nullptr, mask = nullptr;
  ImageBuffNODE* node = nullptr;
  try {
    handle = OpenAnim(path, kind, 1, 0, main ? main->m_hWnd : nullptr, nullptr, WS_CHILD, colorKey, 0);
    int nativeWidth = 0, nativeHeight = 0;
    GetAnimSize(handle, kind, &nativeWidth, &nativeHeight);
    if (width < 1 || height < 1) {
      width = nativeWidth;
      height = nativeHeight;
    }
    if (width > 0 && height > 0 && width <= 0x7FFF && height <= 0x7FFF)
      image = CreateScreenDIB(nullptr, width + 1, height + 1, nullptr, nullptr);
    if (image) {
      HDC screen = GetDC(nullptr);
      HDC memory = CreateCompatibleDC(screen);
      HGDIOBJ old = SelectObject(memory, image);
      PatBlt(memory, 0, 0, width + 1, height + 1, BLACKNESS);
      if (kind != 0 && kind != 1) {
        ShowAnimFrame(handle, kind, std::max(frame, 1), memory);
      } else {
        SeekAnim(handle, kind, frame, kMediaSeekToFrame);
        const BITMAPINFO *colourInfo = nullptr, *maskInfo = nullptr;
        const void *colourBits = nullptr, *maskBits = nullptr;
        if (GetAnimDibs(handle, kind, &colourInfo, &colourBits, &maskInfo, &maskBits) && colourInfo) {
          SetStretchBltMode(memory, COLORONCOLOR);
          StretchDIBits(memory, 0, 0, width, height, 0, 0, colourInfo->bmiHeader.biWidth,
                        std::abs(colourInfo->bmiHeader.biHeight), colourBits, colourInfo, DIB_RGB_COLORS, SRCCOPY);
          if (colorKey != -1 && maskInfo) {
            mask = CreateBitmap(width + 1, height + 1, 1, 1, nullptr);
            if (mask) {
              HDC maskDc = CreateCompatibleDC(screen);
              HGDIOBJ oldMask = SelectObject(maskDc, mask);
              StretchDIBits(maskDc, 0, 0, width, height, 0, 0, maskInfo->bmiHeader.biWidth,
                            std::abs(maskInfo->bmiHeader.biHeight), maskBits, maskInfo, DIB_RGB_COLORS, SRCCOPY);
              SelectObject(maskDc, oldMask);
              DeleteDC(maskDc);
            }
          }
        }
      }
      SelectObject(memory, old);
      DeleteDC(memory);
      ReleaseDC(nullptr, screen);
      node = NewNode<ImageBuffNODE>();
      node->m_nKind = kind;
      node->m_hImage = image;
      node->m_hMask = mask;
      image = mask = nullptr;
      node->m_strFile = path;
      node->m_nLoadTime = GetTickCount();
      node->m_nUseCount = 1;
      node->m_nWidth = width;
      node->m_nHeight = height;
      node->m_nNaturalWidth = nativeWidth;
      node->m_nNaturalHeight = nativeHeight;
      node->m_nColorKey = colorKey;
      node->m_nLastFrame = GetAnimLength(handle, kind) - 1;
      COLORREF main_colour = 0;
      GetAnimPopularColor(handle, kind, &main_colour);
      node->m_nMainColor = main_colour;
    }
  } catch (MciEXPECTION&) {
    delete node;
    node = nullptr;
  }
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
  if (handle != kNoMedium) {
    try {
      CloseAnim(handle, kind);
    } catch (MciEXPECTION&) {
    }
  }
  return node;
}

HBITMAP CreateMaskBitmap(HDC screenDc, HDC memoryDc, HBITMAP bitmap, COLORREF colour) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info) || info.bmWidth < 1 || info.bmHeight < 1) return nullptr;
  const int width = info.bmWidth - 1, height = std::abs(info.bmHeight) - 1;
  HBITMAP mask = CreateBitmap(width + 1, height + 1, 1, 1, nullptr);
  if (!mask) return nullptr;
  HDC maskDc = CreateCompatibleDC(screenDc);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  PatBlt(maskDc, 0, 0, width, height, WHITENESS);
  HGDIOBJ oldSource = SelectObject(memoryDc, bitmap);
  // Colour-to-mono copies make the source's background colour white. The
  // mask DC gets the same colour: the platform layer's copy reads the
  // colour from the destination.
  const COLORREF key = PaletteRelative(colour);
  const COLORREF oldBack = SetBkColor(memoryDc, key);
  SetBkColor(maskDc, key);
  BitBlt(maskDc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
  SetBkColor(memoryDc, oldBack);
  SelectObject(memoryDc, oldSource);
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  return mask;
}

HBITMAP CreateMaskFromBitmap(HBITMAP bitmap, COLORREF colour) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP mask = CreateMaskBitmap(screen, memory, bitmap, colour);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return mask;
}

RECT* SetBlitClipRect(const RECT* rect) {
  static RECT previous;
  RECT* answer = nullptr;
  if (g_hasBlitClip) {
    previous = g_blitClip;
    answer = &previous;
  }
  g_hasBlitClip = rect != nullptr;
  if (rect) g_blitClip = *rect;
  return answer;
}

const RECT* GetBlitClipRect() { return g_hasBlitClip ? &g_blitClip : nullptr; }

void BlitClipped(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, int stretch,
                 DWORD rop) {
  SetStretchBltMode(target, COLORONCOLOR);
  if ((w != sw || h != sh) && stretch) {
    StretchBlt(target, x, y, w, h, source, sx, sy, sw, sh, rop);
    return;
  }
  long long left = x, top = y;
  long long right = left + std::min(w, sw), bottom = top + std::min(h, sh);
  if (g_hasBlitClip) {
    const long long cutLeft = std::max<long long>(left, g_blitClip.left);
    const long long cutTop = std::max<long long>(top, g_blitClip.top);
    sx += static_cast<int>(cutLeft - left);
    sy += static_cast<int>(cutTop - top);
    left = cutLeft;
    top = cutTop;
    right = std::min<long long>(right, g_blitClip.right);
    bottom = std::min<long long>(bottom, g_blitClip.bottom);
  }
  if (right <= left || bottom <= top) return;
  BitBlt(target, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
         static_cast<int>(bottom - top), source, sx, sy, rop);
}

void SetImageBuffDCs(HDC imageDc, HDC maskDc) {
  g_lentImageDc = imageDc;
  g_lentMaskDc = maskDc;
}

void DrawImageBuff(WinDC* target, int x, int y, int w, int h, ImageBuffNODE* node, int transparent, int stretch,
                   HBRUSH tint, int sx, int sy, int sw, int sh) {
  if (!target || !node || !node->m_hImage) return;
  HDC dc = target->Dc();
  HGDIOBJ oldBrush = nullptr;
  if (tint) {
    UnrealizeObject(tint);
    oldBrush = SelectObject(dc, tint);
  }
  HDC imageDc = g_lentImageDc ? g_lentImageDc : CreateCompatibleDC(dc);
  HGDIOBJ oldImage = SelectObject(imageDc, node->m_hImage);
  if (sw == kNodeSize) sw = node->m_nWidth;
  if (sh == kNodeSize) sh = node->m_nHeight;
  HPALETTE oldTargetPalette = nullptr, oldImagePalette = nullptr;
  if (node->m_hPalette) {
    oldTargetPalette = SelectPalette(dc, node->m_hPalette, TRUE);
    RealizePalette(dc);
    oldImagePalette = SelectPalette(imageDc, node->m_hPalette, TRUE);
    RealizePalette(imageDc);
  }
  // Three passes need a mask; a metafile or vector picture whose mask
  // could not be made is drawn opaque.
  if ((transparent || PictureHasOwnMask(node->m_nKind)) && node->m_hMask) {
    HDC maskDc = g_lentMaskDc ? g_lentMaskDc : CreateCompatibleDC(dc);
    HGDIOBJ oldMask = SelectObject(maskDc, node->m_hMask);
    BlitClipped(dc, x, y, w, h, imageDc, sx, sy, sw, sh, stretch, tint ? kTintInvertRop : SRCINVERT);
    BlitClipped(dc, x, y, w, h, maskDc, sx, sy, sw, sh, stretch, tint ? kTintAndRop : SRCAND);
    BlitClipped(dc, x, y, w, h, imageDc, sx, sy, sw, sh, stretch, tint ? kTintInvertRop : SRCINVERT);
    SelectObject(maskDc, oldMask);
    if (maskDc != g_lentMaskDc) DeleteDC(maskDc);
  } else {
    BlitClipped(dc, x, y, w, h, imageDc, sx, sy, sw, sh, stretch, tint ? kTintCopyRop : SRCCOPY);
  }
  if (node->m_hPalette) {
    SelectPalette(imageDc, oldImagePalette, TRUE);
    SelectPalette(dc, oldTargetPalette, TRUE);
  }
  SelectObject(imageDc, oldImage);
  if (imageDc != g_lentImageDc) DeleteDC(imageDc);
  if (tint) SelectObject(dc, oldBrush);
}
