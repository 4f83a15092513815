/*
 * Keeps the clip region selected into a DC and answers questions about what it leaves visible. The
 * selected clip is held in device coordinates in the DC's state, with a flag telling whether there
 * is one. Callers' rectangles and points go through the DC's mapping first, while regions are
 * combined as they stand. Each change to that state is followed by GdiDcClipChanged before
 * GdiDcClip is read for the result.
 */
#include "platform/gdi/Clip.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"

namespace {

// The current clip of a DC, or the whole drawing target when it has none.
RegionData CurrentClip(HDC__* dc) {
  if (dc->state.hasClip) return dc->state.clip;
  // Without a valid target this gives an empty rectangle, so combining still has a region to start
  // from.
  PixelView t = GdiDcPixels(dc);
  return RegionData::FromRect(0, 0, t.Valid() ? t.width : 0, t.Valid() ? t.height : 0);
}

int SetClip(HDC__* dc, RegionData&& clip) {
  dc->state.hasClip = true;
  dc->state.clip = std::move(clip);
  GdiDcClipChanged(dc);
  return GdiDcClip(dc).Kind();
}

// A copy of a region as the clip: the clip it already is stays as it is,
// and another is copied over the old one's storage.
int SetClip(HDC__* dc, const RegionData& clip) {
  // The flag is tested as well as the region: a DC with no clip holds an empty region after a
  // reset, and selecting an empty region must still turn clipping on.
  if (!dc->state.hasClip || !(dc->state.clip == clip)) {
    dc->state.hasClip = true;
    dc->state.clip = clip;
    GdiDcClipChanged(dc);
  }
  return GdiDcClip(dc).Kind();
}

RegionData DeviceRect(HDC__* dc, int left, int top, int right, int bottom) {
  POINT a = GdiToDevice(dc, left, top);
  POINT b = GdiToDevice(dc, right, bottom);
  return RegionData::FromRect(a.x, a.y, b.x, b.y);
}

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  return GdiUnlessOutOfMemory<int>(ERROR, [&]() -> int {
    HDC__* dc = GdiAsDC(hdc);
    if (!dc) return ERROR;
    if (!rgn) {
      // A null region means "no clip" and so makes sense only as a copy; the combining modes need
      // a real operand.
      if (mode != RGN_COPY) return ERROR;
      dc->state.hasClip = false;
      dc->state.clip = RegionData();
      GdiDcClipChanged(dc);
      return GdiDcClip(dc).Kind();
    }
    GdiRegion* r = GdiAsRegion(rgn);
    if (!r) return ERROR;
    switch (mode) {
      case RGN_COPY: return SetClip(dc, r->data);
      case RGN_AND: return SetClip(dc, RegionData::Combine(CurrentClip(dc), r->data, RegionData::Op::And));
      case RGN_OR: return SetClip(dc, RegionData::Combine(CurrentClip(dc), r->data, RegionData::Op::Or));
      case RGN_XOR: return SetClip(dc, RegionData::Combine(CurrentClip(dc), r->data, RegionData::Op::Xor));
      case RGN_DIFF: return SetClip(dc, RegionData::Combine(CurrentClip(dc), r->data, RegionData::Op::Diff));
      default: return ERROR;
    }
  });
}

int SelectClipRgn(HDC dc, HRGN rgn) { return ExtSelectClipRgn(dc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return GdiUnlessOutOfMemory<int>(ERROR, [&]() -> int {
    HDC__* dc = GdiAsDC(hdc);
    if (!dc) return ERROR;
    // With no clip on a 100 x 80 target and an unmapped DC, (10, 10, 200, 50) leaves (10, 10, 100,
    // 50).
    return SetClip(dc, RegionData::Combine(CurrentClip(dc), DeviceRect(dc, left, top, right, bottom),
                                           RegionData::Op::And));
  });
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return GdiUnlessOutOfMemory<int>(ERROR, [&]() -> int {
    HDC__* dc = GdiAsDC(hdc);
    if (!dc) return ERROR;
    return SetClip(dc, RegionData::Combine(CurrentClip(dc), DeviceRect(dc, left, top, right, bottom),
                                           RegionData::Op::Diff));
  });
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return ERROR;
  // With no clip selected there is nothing to move, and the whole target stays drawable.
  if (dc->state.hasClip) {
    dc->state.clip.Offset(dx, dy);
    GdiDcClipChanged(dc);
  }
  return GdiDcClip(dc).Kind();
}

int GetClipBox(HDC hdc, LPRECT box) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !box) return ERROR;
  const RegionData& clip = GdiDcClip(dc);
  RECT r = clip.Box();
  POINT d = GdiToDevice(dc, 0, 0);
  *box = RECT{r.left - d.x, r.top - d.y, r.right - d.x, r.bottom - d.y};
  return clip.Kind();
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  HDC__* dc = GdiAsDC(hdc);
  GdiRegion* r = GdiAsRegion(rgn);
  if (!dc || !r) return -1;
  // Returns 0 with the caller's region untouched; a selected clip that is empty still returns 1.
  if (!dc->state.hasClip) return 0;
  r->data = dc->state.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  POINT p = GdiToDevice(dc, x, y);
  return GdiDcClip(dc).Contains(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !rect) return FALSE;
  POINT a = GdiToDevice(dc, rect->left, rect->top);
  POINT b = GdiToDevice(dc, rect->right, rect->bottom);
  // A mapping can swap the corners, so the edges are put in order before the test.
  RECT d{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return GdiDcClip(dc).Intersects(d) ? TRUE : FALSE;
}
