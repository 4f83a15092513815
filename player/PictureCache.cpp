#include "player/PictureCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>

#include "media/MediaServices.h"
#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/user/Metrics.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "shapes/MediaObjects.h"
#include "title/PathRoutines.h"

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

// A part of a picture drawn from its file, kept as it showed on a bitmap:
// the file, its document, the rectangle it was drawn over and whether at
// its natural size, the part of the bitmap (device pixels) the copy holds.
// A null copy: the picture does not cover the part (it is drawn from its
// file each time).
struct ShownPART {
  std::string file;
  VelmoraDoc* document = nullptr;
  RECT rect{};
  bool natural = false;
  RECT shown{};
  HBITMAP copy = nullptr;
  int answer = 0;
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

std::int64_t PartPixels(const RECT& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }

void DropShownPart(std::list<ShownPART>::iterator at) {
  if (at->copy) DeleteObject(at->copy);
  ShownParts().erase(at);
}

// The picture drawn from its file over rect (moved by -shown's top left)
// into a new bitmap of shown's size filled with fill; null when no bitmap
// could be made.
HBITMAP DrawPartOn(HDC memory, const ShownPART& part, DWORD fill, void** bits, int* answer) {
  const int w = part.shown.right - part.shown.left, h = part.shown.bottom - part.shown.top;
  HBITMAP bitmap = CreateScreenDIB(nullptr, w, h, bits, nullptr);
  if (!bitmap) return nullptr;
  HGDIOBJ old = SelectObject(memory, bitmap);
  PatBlt(memory, 0, 0, w, h, fill);
  {
    WinDC device(memory, 1);
    device.SetClipRect(RECT{0, 0, w, h});
    RECT moved = part.rect;
    OffsetRect(&moved, -part.shown.left, -part.shown.top);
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

}  // namespace

int DrawShownPicture(WinDC* target, const RECT& rect, VelmoraDoc* document, const char* fileName, bool natural) {
  HDC dc = target ? target->Dc() : nullptr;
  BITMAP surface{};
  HGDIOBJ selected = dc ? GetCurrentObject(dc, OBJ_BITMAP) : nullptr;
  RECT shown{}, all{};
  const bool onBitmap = selected && GetObjectA(selected, sizeof surface, &surface) && fileName &&
                        SetRect(&all, 0, 0, surface.bmWidth, std::abs(surface.bmHeight)) &&
                        IntersectRect(&shown, &rect, &all);
  if (!onBitmap || PartPixels(shown) > kShownPicturePixels) return DrawImageFile(target, &rect, document, fileName, natural);
  auto same = [&](const ShownPART& p) {
    return p.document == document && p.natural == natural && EqualRect(&p.rect, &rect) && EqualRect(&p.shown, &shown) &&
           p.file == fileName;
  };
  auto at = std::find_if(ShownParts().begin(), ShownParts().end(), same);
  if (at == ShownParts().end()) {
    ShownPART part;
    part.file = fileName;
    part.document = document;
    part.rect = rect;
    part.natural = natural;
    part.shown = shown;
    // Room is made first: the parts kept never hold more than the bound.
    std::int64_t held = PartPixels(shown);
    for (const ShownPART& p : ShownParts()) held += p.copy ? PartPixels(p.shown) : 0;
    while ((held > kShownPicturePixels || ShownParts().size() >= kShownPartCount) && !ShownParts().empty()) {
      auto last = std::prev(ShownParts().end());
      held -= last->copy ? PartPixels(last->shown) : 0;
      DropShownPart(last);
    }
    MakeShownPart(dc, part);
    ShownParts().push_front(std::move(part));
    at = ShownParts().begin();
  } else if (at != ShownParts().begin()) {
    ShownParts().splice(ShownParts().begin(), ShownParts(), at);
  }
  if (!at->copy) return DrawImageFile(target, &rect, document, fileName, natural);
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return DrawImageFile(target, &rect, document, fileName, natural);
  HGDIOBJ old = SelectObject(memory, at->copy);
  BitBlt(dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return at->answer;
}

std::int64_t ShownPicturePixels() {
  std::int64_t held = 0;
  for (const ShownPART& p : ShownParts()) held += p.copy ? PartPixels(p.shown) : 0;
  return held;
}

int ShownPictureMakes() { return g_shownMakes; }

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

int ImageBuffNODE::RenderPlaceholder() {
  HBITMAP image = CreateScreenDIB(nullptr, kPlaceholderWidth + 1, kPlaceholderHeight + 1, nullptr, nullptr);
  if (!image) return 0;
  TakeBitmaps(image, nullptr);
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
  PictureINFO info;
  // A picture the import layer cannot describe is the placeholder.
  if (GetPictureFileInfo(&info, m_strFile, m_nKind, nullptr) != 0) return RenderPlaceholder();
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
  if (!image) return RenderPlaceholder();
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
  if (DrawCachedPicture(memory, box, whole, natural, m_nKind, m_strFile) != 0) {
    SelectObject(memory, oldImage);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(image);
    return RenderPlaceholder();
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
  // A part that cannot be drawn is not the placeholder: nothing shows.
  if (!part->Render() || part->m_nKind != cached.m_nKind) return nullptr;
  *at = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
  return part;
}

ImageBuffNODE* ImageBuffLIST::FindImage(const char* path, int width, int height, LONG colorKey) const {
  for (ImageBuffNODE* n = GetHeadNode(); n; n = Next(n)) {
    if (!SameName(n->m_strFile, path)) continue;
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
