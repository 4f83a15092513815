#include "player/PagePaint.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "media/MediaServices.h"
#include "platform/user/User.h"
#include "player/PageEntry.h"
#include "player/PictureCache.h"
#include "text/layout/TextFrame.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/Geometry.h"
#include "shapes/MediaObjects.h"
#include "shapes/OutlinePaint.h"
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

// Where a node's image goes: the object's bounding pixel box, for a picture
// of natural size cut to its cached image from the top left (never grown
// past the box). The cached bitmap has a spare row and column beyond the
// picture that must never show.
RECT NodeImageBox(DrawOBJ* object) {
  RECT b = DrawObjectBoundRect(object);
  if (auto* picture = dynamic_cast<ShapeIMAGE*>(object); picture && picture->Image && !picture->DispAttr) {
    b.right = std::min<LONG>(b.right, b.left + picture->Image->m_nWidth);
    b.bottom = std::min<LONG>(b.bottom, b.top + picture->Image->m_nHeight);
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

// True when the one-bit mask has its 0 bits (where the object is drawn)
// everywhere in the columns and rows of part.
bool MaskDrawnThroughout(HBITMAP mask, const RECT& part) {
  BITMAP bm{};
  if (!BitmapHolds(mask, part, bm) || bm.bmBitsPixel != 1 || bm.bmPlanes != 1) return false;
  // The rows down to the last one asked about, and no further.
  const std::size_t stride = static_cast<std::size_t>(bm.bmWidthBytes);
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(part.bottom));
  if (GetBitmapBits(mask, static_cast<LONG>(bits.size()), bits.data()) != static_cast<LONG>(bits.size())) return false;
  const LONG first = part.left >> 3, last = (part.right - 1) >> 3;
  const auto head = static_cast<std::uint8_t>(0xFFu >> (part.left & 7));
  const auto tail = static_cast<std::uint8_t>(0xFF00u >> (((part.right - 1) & 7) + 1));
  for (LONG y = part.top; y < part.bottom; ++y) {
    const std::uint8_t* row = bits.data() + stride * static_cast<std::size_t>(y);
    if (first == last) {
      if (row[first] & head & tail) return false;
      continue;
    }
    std::uint8_t any = static_cast<std::uint8_t>((row[first] & head) | (row[last] & tail));
    for (LONG k = first + 1; k < last; ++k) any |= row[k];
    if (any) return false;
  }
  return true;
}

// True when the node draws its cached image, unmasked wherever it falls in
// area, over the whole of area.
bool NodeCoversArea(PlayNODE* node, const RECT& area) {
  DrawOBJ* object = node->GetDrawObject();
  const DWORD flags = node->m_nFlags;
  if (!object || !(flags & PN_SHOWN) || (flags & (PN_FLASH_HIDDEN | PN_NOTHING_TO_DRAW | PN_DRAW_STRAIGHT)) ||
      node->m_nState != PS_HOLDING)
    return false;
  // Media and pictures come from their own caches; a button may show one
  // of its state images.
  switch (node->GetClassCode()) {
    case CLS_SOUND_OBJECT:
    case CLS_FLASH_OBJECT:
    case CLS_VIDEO_OBJECT:
    case CLS_ANIMATION_OBJECT:
    case CLS_PICTURE_OBJECT:
    case CLS_BUTTON_OBJECT:
      return false;
    default:
      break;
  }
  const RECT b = NodeImageBox(object);
  RECT part{};
  if (!IntersectRect(&part, &b, &area) || !EqualRect(&part, &area)) return false;
  OffsetRect(&part, -b.left, -b.top);
  BITMAP bm{};
  HBITMAP image = ObjectImageBitmap(object), mask = ObjectMaskBitmap(object);
  return image && BitmapHolds(image, part, bm) && (!mask || MaskDrawnThroughout(mask, part));
}

}  // namespace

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
  SetDrawingDocument(m_pDoc);
  DWORD t = m_nPaintTime ? m_nPaintTime : GetPlayTime();
  RECT client{};
  GetClientRect(&client);
  RECT c{};
  IntersectRect(&c, &r, &client);

  HDC compDc = CreateCompatibleDC(windowDc);
  HDC imageDc = CreateCompatibleDC(windowDc);
  HDC maskDc = CreateCompatibleDC(windowDc);
  HDC pictureDc = CreateCompatibleDC(windowDc);
  {
    SelectSCOPE screen(compDc, m_hScreenImage);
    WinDC comp(compDc, 1);
    comp.SetClipRect(c);
    WinDC image(imageDc, 1);
    WinDC mask(maskDc, 1);
    SetBlitClipRect(&c);
    SetImageBuffDCs(imageDc, maskDc);
    EnterPAGE* entering = m_pEntering;
    bool wholePage = entering && entering->m_nOption == EO_WHOLE_PAGE;
    bool drawLayers = !(wholePage && entering->m_hPicture && entering->m_hSavedScreen);
    // The page's colour is left out where an object's image, drawn whole,
    // covers the area anyway.
    bool covered = false;
    for (PlayNODE* node = drawLayers && m_pShown ? m_pShown->GetHeadNode() : nullptr; node && !covered;
         node = PlayLIST::Next(node))
      covered = NodeCoversArea(node, c);
    if (m_hBackBrush && !covered) {
      ClipSCOPE clip(compDc, nullptr, c);
      FillRect(compDc, &c, m_hBackBrush);
    }
    if (m_hFrozenScreen) {
      SelectSCOPE frozen(pictureDc, m_hFrozenScreen);
      ClipSCOPE clip(compDc, nullptr, c);
      BitBlt(compDc, r.left, r.top, Width(r), Height(r), pictureDc, r.left, r.top, SRCCOPY);
    }
    if (drawLayers) {
      int saved = entering && entering->m_hSavedScreen && entering->m_nOption > 0;
      DrawLayers(&comp, &image, &mask, c, t, saved);
    }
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
        BitBlt(compDc, r.left, r.top, Width(r), Height(r), pictureDc, r.left, r.top, SRCCOPY);
      }
      DrawPageTransition(&comp, pictureDc, &image, t, entering, 0);
    }
    GdiFlush();
    SetStretchBltMode(windowDc, COLORONCOLOR);
    BitBlt(windowDc, c.left, c.top, Width(c), Height(c), compDc, c.left, c.top, SRCCOPY);
    SetBlitClipRect(nullptr);
    SetImageBuffDCs(nullptr, nullptr);
    SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
  }
  DeleteDC(pictureDc);
  DeleteDC(maskDc);
  DeleteDC(imageDc);
  DeleteDC(compDc);
  SetDrawingDocument(nullptr);
}

void PlayFRAME::DrawLayers(WinDC* target, WinDC* image, WinDC* mask, const RECT& clip, DWORD t, int savedScreen) {
  if (!m_pShown) return;
  HDC compDc = target->Dc();
  bool savedDrawn = !savedScreen;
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
  for (PlayNODE* node = m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node)) {
    if (!savedDrawn && node->m_pLayer == m_pEntering->m_pLayer) drawSaved();
    if (!node->GetDrawObject() || !(node->m_nFlags & PN_SHOWN)) continue;
    RECT update = GetNodeUpdateRect(node);
    RECT common{};
    if (!IntersectRect(&common, &update, &clip)) continue;
    ClipSCOPE scope(compDc, nullptr, clip);
    DrawNode(target, image, mask, node, t);
  }
  drawSaved();
}

void PlayFRAME::DrawNode(WinDC* target, WinDC* image, WinDC* mask, PlayNODE* node, DWORD t) {
  DrawOBJ* object = node->GetDrawObject();
  if (!object) return;
  const RECT b = NodeImageBox(object);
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
          DrawNodeImage(target, image, mask, b.left, b.top, kNatural, kNatural, node, tint, 0, 0, kNatural,
                        kNatural);
        }
        if (region) DeleteObject(region);
      } else if (kind == TRK_PIECES && row.pieces) {
        HBITMAP imageBitmap = ObjectImageBitmap(object);
        HBITMAP maskBitmap = ObjectMaskBitmap(object);
        NodePictureBitmaps(node, &imageBitmap, &maskBitmap);
        if (imageBitmap) {
          SelectSCOPE img(image->Dc(), imageBitmap);
          SelectSCOPE msk(mask->Dc(), maskBitmap);
          SetBlitCallbackTarget(target->Dc(), image->Dc(), maskBitmap ? mask->Dc() : nullptr, tint, b.left, b.top);
          row.pieces(step, total, b, parameter, &DrawTransitionPiece);
          SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
        }
      } else if (kind == TRK_PIECE_LIST && row.pieceList) {
        PieceLIST* list = row.pieceList(step, total, b, parameter);
        for (size_t i = 0; list && i < list->pieces.size(); ++i) {
          ResolvedPIECE p = ResolvePiece(list->pieces[i], b);
          ClipSCOPE clip(target->Dc(), p.region, clipBox);
          DrawNodeImage(target, image, mask, p.x, p.y, p.w, p.h, node, tint, p.sx, p.sy, p.sw, p.sh);
        }
        FreePieceList(list);
      }
      return;
    }
  }
  if (appearing && sinceStart < 0) return;
  DrawNodeImage(target, image, mask, b.left, b.top, kNatural, kNatural, node, nullptr, 0, 0, kNatural, kNatural);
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
                              PlayNODE* node, HBRUSH tint, int sx, int sy, int sw, int sh) {
  if (node->m_nFlags & PN_FLASH_HIDDEN) return;
  HDC dc = target->Dc();
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  DrawOBJ* object = node->GetDrawObject();
  if (!object) return;
  const RECT b = NodeImageBox(object);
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
  switch (code) {
    case CLS_SOUND_OBJECT:
    case CLS_FLASH_OBJECT:
      // Media are drawn by their own parts of the view.
      media = true;
      break;
    case CLS_VIDEO_OBJECT:
      media = true;
      // A video that plays into the page draws its current frame.
      if (auto* video = dynamic_cast<MciNODE*>(node); video && !(node->m_nFlags & PN_NOTHING_TO_DRAW) &&
          node->m_nState == PS_HOLDING && video->m_nMediaHandle != kNoMediaHandle)
        PaintAnimFrame(video, dc, b);
      break;
    case CLS_ANIMATION_OBJECT:
      media = true;
      if (auto* anim = dynamic_cast<ObjectANIMATE*>(object); anim && !(node->m_nFlags & PN_NOTHING_TO_DRAW)) {
        auto* player = dynamic_cast<MciNODE*>(node);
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
        if (static_cast<std::int64_t>(w) * h > kLargePicturePixels && !transparent) {
          RECT place{x, y, x + w, y + h};
          DrawImageFile(target, &place, m_pDoc, picture->FileName);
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
        SelectSCOPE img(image->Dc(), imageBitmap);
        SelectSCOPE msk(mask->Dc(), maskBitmap);
        HGDIOBJ oldBrush = tint ? SelectObject(dc, tint) : nullptr;
        DWORD invert = tint ? kRopTintInvert : SRCINVERT;
        DWORD andMask = tint ? kRopTintAnd : SRCAND;
        if (tint) SetBrushOrgEx(dc, 0, 0, nullptr);
        if (maskBitmap) {
          StretchBlt(dc, x, y, w, h, image->Dc(), sx, sy, sw, sh, invert);
          StretchBlt(dc, x, y, w, h, mask->Dc(), sx, sy, sw, sh, andMask);
          StretchBlt(dc, x, y, w, h, image->Dc(), sx, sy, sw, sh, invert);
        } else {
          // Without a mask the two inverting passes would cancel: the image
          // covers its whole place.
          StretchBlt(dc, x, y, w, h, image->Dc(), sx, sy, sw, sh, tint ? kRopTintCopy : SRCCOPY);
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
    if ((transparent || ownMask) && cached->m_hMask) {
      SelectSCOPE msk(mask->Dc(), cached->m_hMask);
      StretchBlt(dc, x, y, w, h, mask->Dc(), sx, sy, sw, sh, kRopInvertWhereBlack);
    } else {
      PatBlt(dc, x, y, w, h, DSTINVERT);
    }
  }
  if (!media && (node->m_nFlags & PN_FLASH_INVERTED)) {
    if (maskBitmap) {
      SelectSCOPE msk(mask->Dc(), maskBitmap);
      StretchBlt(dc, x, y, w, h, mask->Dc(), sx, sy, sw, sh, kRopInvertWhereBlack);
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
                         HBRUSH tint) {
  const TransitionROW& row = TransitionRowOf(id);
  int kind = static_cast<int>(row.kind & 0xFF);
  if (kind == TRK_NONE || step >= duration) {
    BitBlt(dc, p.left, p.top, Width(p), Height(p), pictureDc, 0, 0, SRCCOPY);
    return;
  }
  if (step < 0) return;
  DWORD rop = tint ? kRopTintCopy : SRCCOPY;
  HGDIOBJ oldBrush = tint ? SelectObject(dc, tint) : nullptr;
  if (tint) SetBrushOrgEx(dc, 0, 0, nullptr);
  RECT clipBox{};
  GetClipBox(dc, &clipBox);
  if (kind == TRK_REGION && row.region) {
    HRGN region = row.region(step, duration, p, parameter);
    {
      ClipSCOPE clip(dc, region, clipBox);
      BitBlt(dc, p.left, p.top, Width(p), Height(p), pictureDc, 0, 0, rop);
    }
    if (region) DeleteObject(region);
  } else if (kind == TRK_PIECES && row.pieces) {
    SetBlitCallbackTarget(dc, pictureDc, nullptr, tint, p.left, p.top);
    row.pieces(step, duration, p, parameter, &DrawTransitionPiece);
    SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
  } else if (kind == TRK_PIECE_LIST && row.pieceList) {
    PieceLIST* list = row.pieceList(step, duration, p, parameter);
    for (size_t i = 0; list && i < list->pieces.size(); ++i) {
      ResolvedPIECE q = ResolvePiece(list->pieces[i], p);
      ClipSCOPE clip(dc, q.region, clipBox);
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

void PlayFRAME::DrawPageTransition(WinDC* target, HDC pictureDc, WinDC*, DWORD t, EnterPAGE* e, int hide) {
  if (!e || !e->m_hPicture) return;
  SelectSCOPE picture(pictureDc, e->m_hPicture);
  std::int64_t elapsed = TransitionStep(static_cast<std::int32_t>(t - e->m_nStart), e->m_nDuration, hide);
  int phase = e->m_nDuration > 0 ? static_cast<int>(elapsed * 8 / e->m_nDuration) : 7;
  HBRUSH tint = elapsed < e->m_nDuration ? FadeBrushOfPhase(e->m_nFade, phase) : nullptr;
  int step = static_cast<int>(std::clamp<std::int64_t>(elapsed, INT_MIN, INT_MAX));
  DrawTransitionFrame(target->Dc(), pictureDc, e->m_rcArea, e->m_nTransition, step, e->m_nDuration,
                      e->m_nParameter, tint);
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
  RenderObjectBitmaps(object, m_pDoc);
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
  const RECT& area = entering->m_rcArea;
  HBITMAP picture = CopyScreenArea(m_hScreenImage, area);
  if (!picture) return nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC to = CreateCompatibleDC(screen);
  HDC imageDc = CreateCompatibleDC(screen);
  HDC maskDc = CreateCompatibleDC(screen);
  {
    SelectSCOPE b(to, picture);
    WinDC target(to, 1);
    target.SetClipRect(RECT{0, 0, Width(area) + 1, Height(area) + 1});
    WinDC image(imageDc, 1);
    WinDC mask(maskDc, 1);
    SetDrawingDocument(m_pDoc);
    for (PlayNODE* node : entering->m_aItems) {
      if (!node || !(node->m_nFlags & PN_SHOWN)) continue;
      int code = node->GetClassCode();
      if (code == CLS_SOUND_OBJECT || code == CLS_VIDEO_OBJECT) continue;
      DrawOBJ* object = node->GetDrawObject();
      if (!object) continue;
      RECT b = DrawObjectBoundRect(object);
      DrawNodeImage(&target, &image, &mask, b.left - area.left, b.top - area.top, kNatural, kNatural, node, nullptr,
                    0, 0, kNatural, kNatural);
    }
    SetDrawingDocument(nullptr);
  }
  DeleteDC(maskDc);
  DeleteDC(imageDc);
  DeleteDC(to);
  ::ReleaseDC(nullptr, screen);
  return picture;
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
  *mask = picture->Transparent ? picture->Image->m_hMask : nullptr;
}

HBITMAP ObjectImageBitmap(DrawOBJ* object) { return object ? object->ImageBitmap : nullptr; }
HBITMAP ObjectMaskBitmap(DrawOBJ* object) { return object ? object->MaskBitmap : nullptr; }

void RenderObjectBitmaps(DrawOBJ* object, VelmoraDoc* doc) {
  if (!object) return;
  SetDrawingDocument(doc);
  SetMinPenWidth(1);
  object->DropCachedBitmaps();
  object->RenderMaskBitmaps(&object->MaskBitmap, &object->ImageBitmap, 1);
  SetDrawingDocument(nullptr);
}

int ObjectTouchesClientPoint(DrawOBJ* object, POINT client) {
  if (!object) return 0;
  POINT p{client.x * 8, client.y * 8};
  POINT centre = object->GetCenter();
  UnrotatePoints(centre.x, centre.y, object->Angle, object->LeanAng, &p, 1);
  return object->TouchesRect(RECT{p.x, p.y, p.x + 8, p.y + 8}) ? 1 : 0;
}
