// The FLC and GIF device families: slot tables, playback steps, drawing and
// the slots' own windows. The families share their window, timer, mapping and
// repaint code; what differs (decoding and timing) is in each family's part.
#include "media/anim/AnimDevices.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "media/MediaDevice.h"
#include "media/anim/FlcDecoder.h"
#include "media/anim/GifDecoder.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Palettes.h"
#include "platform/kernel/Module.h"
#include "platform/lexica/Resources.h"
#include "platform/mci/Mci.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Metrics.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

namespace {

constexpr UINT kStepMs = 60;
constexpr DWORD kEmptySlot = 257;
constexpr DWORD kBadSeekFlag = 261;
constexpr DWORD kNotOpened = 275;
constexpr DWORD kNoSlot = 276;
constexpr DWORD kOutOfRange = 282;
constexpr DWORD kDecodeFailed = 296;
constexpr DWORD kNoWindow = 346;

// A play that starts again within this long after the one before ran out
// (its end notice answered by playing it again) keeps the time of that end:
// a loop then lasts the sum of its frames' delays, however late the step
// found the end and the receiver answered it.
constexpr DWORD kLoopCarryMs = 250;

// What both families keep of a slot.
struct AnimDEVICE {
  int ownWindow = 0;
  HWND parent = nullptr;
  HWND notify = nullptr;
  HWND draw = nullptr;
  HWND created = nullptr;
  DWORD style = 0;
  RECT dest{};
  // The play ran out at endedAt (clock time) and its end was told. Every
  // order that changes the play (play, seek, pause, resume, stop) clears
  // it: an end notice still queued from before the order is then stale.
  bool ended = false;
  DWORD endedAt = 0;
};

// Notes when the play's last frame ran out: due milliseconds before now.
void NoteEnd(AnimDEVICE& d, long due) {
  if (d.ended) return;
  d.ended = true;
  d.endedAt = timeGetTime() - static_cast<DWORD>(due);
}

// The time the first frame of a new play counts from: the end of the play
// before when the new one follows it at once, else now.
void StartOnTime(AnimDEVICE& d, DWORD& frameTime) {
  if (d.ended && timeGetTime() - d.endedAt <= kLoopCarryMs) frameTime = d.endedAt;
  d.ended = false;
}

struct FlcDEVICE : AnimDEVICE {
  flcFILE* file = nullptr;
  int first = 0;
  int last = 0;
  HPALETTE paletteOut = nullptr;
  HPALETTE createdPalette = nullptr;
};

struct GifDEVICE : AnimDEVICE {
  std::unique_ptr<GifFILE> gif;
  int playing = 0;
};

struct AnimFAMILY {
  UINT handleBase;
  const char* className;
  WNDPROC windowProc;
  TIMERPROC timerProc;
  int open = 0;
  UINT_PTR timer = 0;
  bool stepping = false;
  int turn = 0;
  bool classRegistered = false;
  RECT frameRect{};  // lParam of the frame-changed message: sent, never posted
};

LRESULT CALLBACK FlcWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK GifWindowProc(HWND, UINT, WPARAM, LPARAM);
void CALLBACK FlcTimerProc(HWND, UINT, UINT_PTR, DWORD);
void CALLBACK GifTimerProc(HWND, UINT, UINT_PTR, DWORD);

AnimFAMILY g_flc{kFirstFlcHandle, "FLC_WINDOW", FlcWindowProc, FlcTimerProc};
AnimFAMILY g_gif{kFirstGifHandle, "GIF_WINDOW", GifWindowProc, GifTimerProc};
FlcDEVICE* g_flcSlots[kAnimSlots] = {};
GifDEVICE* g_gifSlots[kAnimSlots] = {};

FlcDEVICE* FlcSlot(int slot) { return slot >= 0 && slot < kAnimSlots ? g_flcSlots[slot] : nullptr; }
GifDEVICE* GifSlot(int slot) { return slot >= 0 && slot < kAnimSlots ? g_gifSlots[slot] : nullptr; }

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void Join(RECT& into, const RECT& r) {
  if (IsEmpty(r)) return;
  if (IsEmpty(into)) {
    into = r;
    return;
  }
  into = RECT{std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
              std::max(into.bottom, r.bottom)};
}

// A frame rectangle on the destination, grown by 2 pixels to the right and
// the bottom.
RECT MapToDestination(const RECT& r, int width, int height, const RECT& d) {
  if (width <= 0 || height <= 0) return RECT{d.left, d.top, d.left + 2, d.top + 2};
  std::int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  LONG left = static_cast<LONG>(d.left + dw * r.left / width);
  LONG top = static_cast<LONG>(d.top + dh * r.top / height);
  LONG w = static_cast<LONG>(dw * (r.right - r.left) / width);
  LONG h = static_cast<LONG>(dh * (r.bottom - r.top) / height);
  return RECT{left, top, left + w + 2, top + h + 2};
}

bool CreateOwnWindow(AnimFAMILY& family, AnimDEVICE& dev, int slot, int width, int height) {
  if (!family.classRegistered) {
    WNDCLASSA wc{};
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = family.windowProc;
    wc.cbWndExtra = 8;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = family.className;
    family.classRegistered = RegisterClassA(&wc) != 0;
  }
  HWND w = CreateWindowExA(WS_EX_TRANSPARENT, family.className, "???", dev.style & 0x7FFFFFFFu, 0, 0, width, height,
                           dev.parent, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!w) return false;
  SetWindowLongA(w, 0, slot);
  dev.created = w;
  dev.draw = w;
  return true;
}

void DestroyOwnWindow(AnimDEVICE& dev) {
  if (dev.created && IsWindow(dev.created)) DestroyWindow(dev.created);
  if (dev.draw == dev.created) dev.draw = nullptr;
  dev.created = nullptr;
}

// Repaints the draw window: the mapped frame rectangle, or its whole client
// area when none is given.
template <typename UPDATE>
void RepaintDrawWindow(const AnimDEVICE& dev, const RECT* frameRect, int width, int height, UPDATE update) {
  if (!dev.draw || !IsWindow(dev.draw)) return;
  RECT area;
  if (frameRect)
    area = MapToDestination(*frameRect, width, height, dev.dest);
  else
    GetClientRect(dev.draw, &area);
  HDC dc = GetDC(dev.draw);
  if (!dc) return;
  update(dc, &area);
  ReleaseDC(dev.draw, dc);
}

void SendFrameChanged(AnimFAMILY& family, const AnimDEVICE& dev, int slot, const RECT& r, int width, int height) {
  if (!dev.notify) return;
  family.frameRect = MapToDestination(r, width, height, dev.dest);
  SendMessageA(dev.notify, MediaFrameMessage, family.handleBase + static_cast<UINT>(slot),
               reinterpret_cast<LPARAM>(&family.frameRect));
}

// A frame shown outside the steps (a seek, a stop): the draw window has been
// repainted; an animation without one is drawn by the owner of its notify
// window, which is told that the whole frame changed.
void SendWholeFrame(AnimFAMILY& family, const AnimDEVICE& dev, int slot, int width, int height) {
  if (!dev.draw) SendFrameChanged(family, dev, slot, RECT{0, 0, width, height}, width, height);
}

void PostNotice(const AnimFAMILY& family, const AnimDEVICE& dev, int slot, WPARAM code) {
  if (dev.notify) PostMessageA(dev.notify, MM_MCINOTIFY, code, static_cast<LPARAM>(family.handleBase + slot));
}

void StartTimer(AnimFAMILY& family) {
  if (!family.timer) family.timer = SetTimer(nullptr, 0, kStepMs, family.timerProc);
}

void StopTimer(AnimFAMILY& family) {
  if (family.timer) KillTimer(nullptr, family.timer);
  family.timer = 0;
}

void SlotClosed(AnimFAMILY& family) {
  if (--family.open <= 0) {
    family.open = 0;
    StopTimer(family);
  }
}

// True when a step of the family has nothing to do: one is under way, the
// timer is not the family's, or no slot is open. Steps come on every tick of
// the player, so an empty family answers without looking through its slots.
bool NothingToStep(AnimFAMILY& fam, UINT_PTR id) {
  if (fam.stepping || id != fam.timer) return true;
  if (fam.open > 0) return false;
  fam.turn = 0;
  return true;
}

int FindFreeSlot(void* const* slots) {
  for (int i = 0; i < kAnimSlots; ++i)
    if (!slots[i]) return i;
  return -1;
}

// Draws a bottom-up 8-bit frame (and its mask) into a device context: the
// destination part inside the clip 1:1 when the destination has the frame's
// size, else the whole frame stretched. A mask draws in three passes so that
// white leaves the background and black shows the frame.
template <typename BLIT>
void DrawFrame(HDC dc, const RECT& dest, const RECT* clip, int width, int height, BLIT blit) {
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, 0xFFFFFF);
  SetTextColor(dc, 0);
  SetStretchBltMode(dc, COLORONCOLOR);
  if (dest.right - dest.left == width && dest.bottom - dest.top == height) {
    RECT area = dest;
    if (clip) {
      area.left = std::max(area.left, clip->left);
      area.top = std::max(area.top, clip->top);
      area.right = std::min(area.right, clip->right);
      area.bottom = std::min(area.bottom, clip->bottom);
    }
    if (IsEmpty(area)) return;
    int w = area.right - area.left, h = area.bottom - area.top;
    int sx = area.left - dest.left, sy = area.top - dest.top;
    // Source rows of a bottom-up image count from its bottom row.
    blit(area.left, area.top, w, h, sx, height - sy - h, w, h);
  } else {
    blit(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, width, height);
  }
}

// ---- FLC ----

int FlcWidth(const FlcDEVICE& d) { return d.file->Width(); }
int FlcHeight(const FlcDEVICE& d) { return d.file->Height(); }

void FlcRepaint(int slot, const FlcDEVICE& d, const RECT* frameRect) {
  RepaintDrawWindow(d, frameRect, FlcWidth(d), FlcHeight(d),
                    [slot](HDC dc, const RECT* r) { mciFlcUpdate(slot, dc, r); });
}

void CopyPaletteToColours(flcFILE* f) {
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = f->palette.palPalEntry[i];
    f->colourTable[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
  }
}

void FlcStep(UINT_PTR id) {
  AnimFAMILY& fam = g_flc;
  if (NothingToStep(fam, id)) return;
  fam.stepping = true;
  int found = -1;
  for (int k = 0; k < kAnimSlots; ++k) {
    int s = (fam.turn + k) % kAnimSlots;
    FlcDEVICE* d = g_flcSlots[s];
    if (!d) continue;
    if (d->file->playing) {
      found = s;
      break;
    }
    d->file->lastFrameTime = timeGetTime();  // a paused animation must not rush on resuming
  }
  if (found < 0) {
    // Nothing plays: the family's timer waits for the next play or resume
    // (which start it again) instead of waking the program for nothing.
    StopTimer(fam);
    fam.turn = 0;
    fam.stepping = false;
    return;
  }
  FlcDEVICE& d = *g_flcSlots[found];
  flcFILE* f = d.file;
  RECT changed{0, 0, 0, 0};
  if (f->currentFrame <= d.first) changed = RECT{0, 0, FlcWidth(d), FlcHeight(d)};
  long due;
  while ((due = flcFrameTimeOut(f)) > 0) {
    if (f->currentFrame >= d.last) {  // the last frame of the play is shown
      NoteEnd(d, due);
      if (d.notify)
        PostNotice(fam, d, found, 1);  // repeated each step until the receiver acts
      else
        f->playing = 0;
      break;
    }
    RECT r;
    int result = flcNextFrame(f, due, &r);
    if (result != 0) {
      // Without a notify window nobody is told, but the loop still ends: a
      // frame that failed leaves the next one due, and the step would spin.
      if (result == -4) NoteEnd(d, due);
      PostNotice(fam, d, found, result == -4 ? 1 : 8);
      break;
    }
    Join(changed, r);
  }
  if (!IsEmpty(changed)) {
    if (d.draw)
      FlcRepaint(found, d, &changed);
    else
      SendFrameChanged(fam, d, found, changed, FlcWidth(d), FlcHeight(d));
  }
  // The next step looks first after the slot served, so that playing slots
  // take turns whatever lies between them.
  fam.turn = (found + 1) % kAnimSlots;
  fam.stepping = false;
}

void CALLBACK FlcTimerProc(HWND, UINT, UINT_PTR id, DWORD) { FlcStep(id); }

template <typename UPDATE>
LRESULT AnimWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UPDATE update) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      update(static_cast<int>(GetWindowLongA(hwnd, 0)), dc, &ps.rcPaint);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK FlcWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AnimWindowProc(hwnd, msg, wParam, lParam, [](int slot, HDC dc, const RECT* r) { mciFlcUpdate(slot, dc, r); });
}

// ---- GIF ----

int GifWidth(const GifDEVICE& d) { return d.gif->ScreenWidth(); }
int GifHeight(const GifDEVICE& d) { return d.gif->ScreenHeight(); }

void GifRepaint(int slot, const GifDEVICE& d, const RECT* frameRect) {
  RepaintDrawWindow(d, frameRect, GifWidth(d), GifHeight(d),
                    [slot](HDC dc, const RECT* r) { mciGifUpdate(slot, dc, r); });
}

void GifStep(UINT_PTR id) {
  AnimFAMILY& fam = g_gif;
  if (NothingToStep(fam, id)) return;
  fam.stepping = true;
  int found = -1;
  for (int k = 0; k < kAnimSlots; ++k) {
    int s = (fam.turn + k) % kAnimSlots;
    GifDEVICE* d = g_gifSlots[s];
    if (!d) continue;
    if (d->playing) {
      found = s;
      break;
    }
    d->gif->lastFrameTime = timeGetTime();
  }
  if (found < 0) {
    StopTimer(fam);
    fam.turn = 0;
    fam.stepping = false;
    return;
  }
  GifDEVICE& d = *g_gifSlots[found];
  RECT changed{0, 0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    long due = d.gif->FrameTimeOut();
    if (due <= 0) break;
    if (d.gif->end) {  // the end is told once: playing stops with it
      NoteEnd(d, due);
      PostNotice(fam, d, found, 1);
      d.playing = 0;
      break;
    }
    RECT r;
    int result = d.gif->NextImage(due, &r);
    if (result == kGifEndOfData) continue;
    if (result != kGifOk) {
      PostNotice(fam, d, found, 8);
      break;
    }
    Join(changed, r);
  }
  if (!IsEmpty(changed)) {
    if (d.draw)
      GifRepaint(found, d, &changed);
    else
      SendFrameChanged(fam, d, found, changed, GifWidth(d), GifHeight(d));
  }
  fam.turn = (found + 1) % kAnimSlots;
  fam.stepping = false;
}

void CALLBACK GifTimerProc(HWND, UINT, UINT_PTR id, DWORD) { GifStep(id); }

LRESULT CALLBACK GifWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AnimWindowProc(hwnd, msg, wParam, lParam, [](int slot, HDC dc, const RECT* r) { mciGifUpdate(slot, dc, r); });
}

// ---- shared operations of a slot ----

DWORD WindowOf(AnimDEVICE* d, HWND window, int show, const char* caption) {
  if (!window || !IsWindow(window)) return kNoWindow;
  d->draw = window;
  ShowWindow(window, static_cast<int>(static_cast<std::uint16_t>(show)));
  SetWindowTextA(window, caption ? caption : "");
  if (IsWindowVisible(window)) InvalidateRect(window, nullptr, FALSE);
  return 0;
}

DWORD WhereOf(const AnimDEVICE* d, RECT* rect, DWORD flags, int width, int height) {
  if (flags & kAnimWhereSource)
    *rect = RECT{0, 0, width, height};
  else if (flags & kAnimWhereDestination)
    *rect = d->dest;
  return 0;
}

}  // namespace

// ---- FLC exports ----

DWORD mciFlcOpen(const char* path, DWORD flags, DWORD style, HWND parent, LONG transparent, int* slot) {
  int s = FindFreeSlot(reinterpret_cast<void* const*>(g_flcSlots));
  if (s < 0) return kNoSlot;
  flcFILE* f = flcOpen(path, 300000, transparent != -1, static_cast<unsigned long>(transparent));
  if (!f) return kNotOpened;
  auto* d = new FlcDEVICE();
  d->file = f;
  d->style = style;
  d->parent = parent;
  d->dest = RECT{0, 0, f->Width(), f->Height()};
  if (flags & kAnimOpenOwnWindow) {
    d->ownWindow = 1;
    CreateOwnWindow(g_flc, *d, s, f->Width(), f->Height());  // a failure is met again by the play
  }
  g_flcSlots[s] = d;
  ++g_flc.open;
  if (slot) *slot = s;
  return 0;
}

DWORD mciFlcClose(int slot) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  DestroyOwnWindow(*d);
  if (d->createdPalette) DeleteObject(d->createdPalette);
  flcClose(d->file);
  delete d;
  g_flcSlots[slot] = nullptr;
  SlotClosed(g_flc);
  return 0;
}

DWORD mciFlcWhere(int slot, RECT* rect, DWORD flags) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  return rect ? WhereOf(d, rect, flags, FlcWidth(*d), FlcHeight(*d)) : 0;
}

DWORD mciFlcPut(int slot, const RECT* rect, DWORD flags) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  if ((flags & kAnimWhereDestination) && rect) d->dest = *rect;
  return 0;
}

DWORD mciFlcUpdate(int slot, HDC dc, const RECT* clip) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  flcFILE* f = d->file;
  if (!f->paletteLoaded) return 0;
  if (f->paletteChanged) {
    if (d->paletteOut == d->createdPalette) d->paletteOut = nullptr;
    if (d->createdPalette) DeleteObject(d->createdPalette);
    d->createdPalette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&f->palette));
    CopyPaletteToColours(f);
    f->paletteChanged = 0;
    if (!d->paletteOut) d->paletteOut = d->createdPalette;
  }
  if (clip && IsEmpty(*clip)) return 0;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(f->frameBitmap);
  const auto* maskInfo = reinterpret_cast<const BITMAPINFO*>(f->maskBitmap);
  DrawFrame(dc, d->dest, clip, f->Width(), f->Height(), [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (f->maskBits) {
      StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, f->pixelBits, info, DIB_RGB_COLORS, SRCINVERT);
      StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, f->maskBits, maskInfo, DIB_RGB_COLORS, SRCAND);
      StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, f->pixelBits, info, DIB_RGB_COLORS, SRCINVERT);
    } else {
      StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, f->pixelBits, info, DIB_RGB_COLORS, SRCCOPY);
    }
  });
  return 0;
}

DWORD mciFlcPlay(int slot, int first, int last, DWORD flags, HWND notify) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  flcFILE* f = d->file;
  if (d->ownWindow && !d->draw && !CreateOwnWindow(g_flc, *d, slot, f->Width(), f->Height())) return kNoSlot;
  RECT changed{0, 0, 0, 0};
  if (flcFirstFrame(f, &changed) != 0) return kDecodeFailed;
  const int count = f->FrameCount();
  if (flags & kAnimPlayFrom) {
    if (first > count) return kOutOfRange;
    for (int i = 0; i < first; ++i) {
      RECT r;
      int result = flcNextFrame(f, 0, &r);
      if (result == -4) return 0;
      if (result != 0) return kDecodeFailed;
      Join(changed, r);
    }
  } else {
    first = 0;
  }
  d->first = first;
  if (flags & kAnimPlayTo) {
    if (last > count) return kOutOfRange;
    d->last = last;
  } else {
    d->last = count - 1;
  }
  StartOnTime(*d, f->lastFrameTime);
  f->playing = 1;
  if (!IsEmpty(changed)) FlcRepaint(slot, *d, &changed);
  if (flags & kAnimPlayNotify) {
    d->notify = notify;
    StartTimer(g_flc);
    SendFrameChanged(g_flc, *d, slot, changed, f->Width(), f->Height());
  }
  if (!(flags & kAnimPlayWait)) return 0;
  RECT all{0, 0, 0, 0};
  while (f->currentFrame < d->last) {
    long due = flcFrameTimeOut(f);
    if (due <= 0) {
      Sleep(static_cast<DWORD>(std::max<long>(1, -due)));
      continue;
    }
    RECT r;
    if (flcNextFrame(f, due, &r) != 0) return kEmptySlot;
    Join(all, r);
  }
  if (!IsEmpty(all)) FlcRepaint(slot, *d, &all);
  return 0;
}

DWORD mciFlcStop(int slot) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  d->ended = false;
  d->file->playing = 0;
  if (flcFirstFrame(d->file, nullptr) != 0) return kDecodeFailed;
  FlcRepaint(slot, *d, nullptr);
  SendWholeFrame(g_flc, *d, slot, FlcWidth(*d), FlcHeight(*d));
  return 0;
}

DWORD mciFlcWindow(int slot, HWND window, int show, const char* caption) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  return WindowOf(d, window, show, caption);
}

DWORD mciFlcGetHwnd(int slot, HWND* window) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  if (window) *window = d->draw;
  return 0;
}

DWORD mciFlcStatus(int slot, DWORD item, DWORD* value) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  if (!value) return 0;
  if (item == kAnimStatusLength)
    *value = static_cast<DWORD>(d->file->FrameCount());
  else if (item == kAnimStatusPosition)
    *value = static_cast<DWORD>(d->file->currentFrame);
  else if (item == kAnimStatusMode)
    *value = d->file->playing ? kAnimModePlaying : kAnimModeStopped;
  return 0;
}

DWORD mciFlcSeek(int slot, int frame, DWORD flags) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  flcFILE* f = d->file;
  const int count = f->FrameCount();
  if (frame < 0 || frame > count) return kOutOfRange;
  if (!(flags & (kAnimSeekToStart | kAnimSeekToEnd | kAnimSeekTo))) return kBadSeekFlag;
  const std::int32_t shown = f->currentFrame;
  const DWORD shownAt = f->lastFrameTime;
  int result;
  if (flags & kAnimSeekToStart)
    result = flcSeekFirstFrame(f);
  else if (flags & kAnimSeekToEnd)
    result = flcSeekToFrame(f, count - 1);
  else
    result = flcSeekToFrame(f, frame);
  if (result != 0) {
    // A seek that failed (the count also names the frame after the last,
    // which the file does not hold) changes nothing: the frame shown before
    // is decoded again, and a playing animation plays on from it on time.
    if (shown >= 0 ? flcSeekToFrame(f, shown) : flcSeekFirstFrame(f)) f->playing = 0;
    f->lastFrameTime = shownAt;
    return kDecodeFailed;
  }
  d->ended = false;
  FlcRepaint(slot, *d, nullptr);
  SendWholeFrame(g_flc, *d, slot, FlcWidth(*d), FlcHeight(*d));
  f->playing = 0;
  return 0;
}

DWORD mciFlcPause(int slot) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  d->ended = false;
  d->file->playing = 0;
  return 0;
}

DWORD mciFlcResume(int slot) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  // The pause does not count as lateness: the next frame is due a frame's
  // time from now.
  if (!d->file->playing) d->file->lastFrameTime = timeGetTime();
  d->ended = false;
  d->file->playing = 1;
  if (d->notify) StartTimer(g_flc);
  return 0;
}

DWORD mciFlcPalette(int slot, HPALETTE* palette) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  if (palette) *palette = d->paletteOut;
  return 0;
}

DWORD mciFlcSetPalette(int slot, HPALETTE palette) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  d->paletteOut = palette;
  return 0;
}

DWORD mciFlcScaleSpeed(int slot, int percent) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  std::int64_t delay = flcFileDelay(d->file);
  if (percent != 0) delay = delay * 100 / percent;
  d->file->frameDelay = static_cast<std::int32_t>(std::clamp<std::int64_t>(delay, INT_MIN, INT_MAX));
  return 0;
}

DWORD mciFlcGetDibs(int slot, BITMAPINFOHEADER** header, void** bits, BITMAPINFOHEADER** maskHeader, void** maskBits) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  flcFILE* f = d->file;
  if (header) {
    CopyPaletteToColours(f);
    *header = f->frameBitmap;
  }
  if (bits) *bits = f->pixelBits;
  if (maskHeader) *maskHeader = f->maskBitmap;
  if (maskBits) *maskBits = f->maskBits;
  return 0;
}

DWORD mciFlcPopulorColor(int slot, COLORREF* colour) {
  FlcDEVICE* d = FlcSlot(slot);
  if (!d) return kEmptySlot;
  if (colour) *colour = static_cast<COLORREF>(flcMostPopulorColor(d->file));
  return 0;
}

void OnFlcIdle() { FlcStep(g_flc.timer); }

bool FlcPlayEnded(int slot) {
  const FlcDEVICE* d = FlcSlot(slot);
  return d && d->ended;
}

// ---- GIF exports ----

DWORD mciGifOpen(const char* path, DWORD flags, DWORD style, HWND parent, LONG transparent, int* slot) {
  int s = FindFreeSlot(reinterpret_cast<void* const*>(g_gifSlots));
  if (s < 0) return kNoSlot;
  auto d = std::make_unique<GifDEVICE>();
  d->gif = std::make_unique<GifFILE>();
  int result = d->gif->Open(path, transparent != -1, static_cast<DWORD>(transparent));
  if (result == kGifOpenFailed) return kNotOpened;
  if (result != kGifOk) return kDecodeFailed;
  d->style = style;
  d->parent = parent;
  d->dest = RECT{0, 0, d->gif->ScreenWidth(), d->gif->ScreenHeight()};
  if (flags & kAnimOpenOwnWindow) {
    d->ownWindow = 1;
    CreateOwnWindow(g_gif, *d, s, d->gif->ScreenWidth(), d->gif->ScreenHeight());
  }
  g_gifSlots[s] = d.release();
  ++g_gif.open;
  if (slot) *slot = s;
  return 0;
}

DWORD mciGifClose(int slot) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  DestroyOwnWindow(*d);
  delete d;
  g_gifSlots[slot] = nullptr;
  SlotClosed(g_gif);
  return 0;
}

DWORD mciGifWhere(int slot, RECT* rect, DWORD flags) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  return rect ? WhereOf(d, rect, flags, GifWidth(*d), GifHeight(*d)) : 0;
}

DWORD mciGifPut(int slot, const RECT* rect, DWORD flags) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  if ((flags & kAnimWhereDestination) && rect) d->dest = *rect;
  return 0;
}

DWORD mciGifUpdate(int slot, HDC dc, const RECT* clip) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  if (clip && IsEmpty(*clip)) return 0;
  GifFILE& g = *d->gif;
  DrawFrame(dc, d->dest, clip, g.ScreenWidth(), g.ScreenHeight(),
            [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
              g.Draw(dc, x, y, w, h, sx, sy, sw, sh, 1);
            });
  return 0;
}

DWORD mciGifPlay(int slot, int, int, DWORD flags, HWND notify) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  GifFILE& g = *d->gif;
  if (d->ownWindow && !d->draw && !CreateOwnWindow(g_gif, *d, slot, g.ScreenWidth(), g.ScreenHeight()))
    return kNoSlot;
  RECT changed{0, 0, 0, 0};
  if (g.Rewind(&changed) != kGifOk) return kDecodeFailed;
  StartOnTime(*d, g.lastFrameTime);
  d->playing = 1;
  if (!IsEmpty(changed)) GifRepaint(slot, *d, &changed);
  if (flags & kAnimPlayNotify) {
    d->notify = notify;
    StartTimer(g_gif);
    SendFrameChanged(g_gif, *d, slot, changed, g.ScreenWidth(), g.ScreenHeight());
  }
  if (!(flags & kAnimPlayWait)) return 0;
  RECT all{0, 0, 0, 0};
  while (!g.end) {
    long due = g.FrameTimeOut();
    if (due <= 0) {
      Sleep(static_cast<DWORD>(std::max<long>(1, -due)));
      continue;
    }
    RECT r;
    int result = g.NextImage(due, &r);
    if (result == kGifEndOfData) break;
    if (result != kGifOk) return kEmptySlot;
    Join(all, r);
  }
  if (!IsEmpty(all)) GifRepaint(slot, *d, &all);
  return 0;
}

DWORD mciGifStop(int slot) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  d->ended = false;
  d->playing = 0;
  if (d->gif->Rewind(nullptr) != kGifOk) return kDecodeFailed;
  GifRepaint(slot, *d, nullptr);
  SendWholeFrame(g_gif, *d, slot, GifWidth(*d), GifHeight(*d));
  return 0;
}

DWORD mciGifWindow(int slot, HWND window, int show, const char* caption) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  return WindowOf(d, window, show, caption);
}

DWORD mciGifGetHwnd(int slot, HWND* window) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  if (window) *window = d->draw;
  return 0;
}

DWORD mciGifStatus(int slot, DWORD item, DWORD* value) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  if (!value) return 0;
  if (item == kAnimStatusLength)
    *value = 1;
  else if (item == kAnimStatusPosition)
    *value = 0;
  else if (item == kAnimStatusMode)
    *value = d->playing ? kAnimModePlaying : kAnimModeStopped;
  return 0;
}

DWORD mciGifSeek(int slot, int, DWORD) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  d->ended = false;
  if (d->gif->Rewind(nullptr) != kGifOk) return kDecodeFailed;
  GifRepaint(slot, *d, nullptr);
  SendWholeFrame(g_gif, *d, slot, GifWidth(*d), GifHeight(*d));
  d->playing = 0;
  return 0;
}

DWORD mciGifPause(int slot) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  d->ended = false;
  d->playing = 0;
  return 0;
}

DWORD mciGifResume(int slot) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  if (!d->playing) d->gif->lastFrameTime = timeGetTime();
  d->ended = false;
  d->playing = 1;
  if (d->notify) StartTimer(g_gif);
  return 0;
}

DWORD mciGifPalette(int slot, HPALETTE* palette) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  if (palette) d->gif->GetPalette(palette);
  return 0;
}

DWORD mciGifSetPalette(int slot, HPALETTE) { return GifSlot(slot) ? 0 : kEmptySlot; }

DWORD mciGifScaleSpeed(int slot, int percent) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  d->gif->speed = percent;
  return 0;
}

DWORD mciGifGetDibs(int slot, BITMAPINFOHEADER** header, void** bits, BITMAPINFOHEADER** maskHeader, void** maskBits) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  GifFILE& g = *d->gif;
  if (header) *header = g.frameHeader;
  if (bits) *bits = g.frameBits;
  if (maskHeader) *maskHeader = g.maskHeader;
  if (maskBits) *maskBits = g.maskBits;
  return 0;
}

DWORD mciGifPopulorColor(int slot, COLORREF* colour) {
  GifDEVICE* d = GifSlot(slot);
  if (!d) return kEmptySlot;
  DWORD c = 0;
  d->gif->MostPopularColor(&c);
  if (colour) *colour = c;
  return 0;
}

void OnGifIdle() { GifStep(g_gif.timer); }

bool GifPlayEnded(int slot) {
  const GifDEVICE* d = GifSlot(slot);
  return d && d->ended;
}

bool AnimDevicesPlaying() {
  for (int s = 0; s < kAnimSlots; ++s)
    if ((g_flcSlots[s] && g_flcSlots[s]->file->playing) || (g_gifSlots[s] && g_gifSlots[s]->playing)) return true;
  return false;
}

void BlitFrameBands(HDC dc, int x, int y, const BITMAPINFOHEADER* header, const void* bits, DWORD rop) {
  if (!header || !bits) return;
  const int width = header->biWidth;
  const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  const std::size_t rowBytes = static_cast<std::size_t>(((width * header->biBitCount + 31) >> 5) << 2);
  int colours = header->biBitCount <= 8 ? (header->biClrUsed ? static_cast<int>(header->biClrUsed) : 1 << header->biBitCount) : 0;
  // A private copy of the header and colour table whose height is one band.
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(colours) * sizeof(RGBQUAD));
  std::memcpy(info.data(), header, info.size());
  auto* band = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, width, 5);
  HGDIOBJ old = SelectObject(mem, bmp);
  const auto* src = static_cast<const std::uint8_t*>(bits);
  for (int done = 0; done < height; done += 5) {
    int rows = std::min(5, height - done);
    band->biHeight = rows;
    // Bottom-up rows: the band `done` rows above the bottom is the image's
    // rows height - done - rows .. height - done - 1.
    SetDIBits(mem, bmp, 0, static_cast<UINT>(rows), src + static_cast<std::size_t>(done) * rowBytes,
              reinterpret_cast<const BITMAPINFO*>(band), DIB_RGB_COLORS);
    BitBlt(dc, x, y + height - done - rows, width, rows, mem, 0, 5 - rows, rop);
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

void ResetAnimDevices() {
  for (int s = 0; s < kAnimSlots; ++s) {
    if (g_flcSlots[s]) mciFlcClose(s);
    if (g_gifSlots[s]) mciGifClose(s);
  }
  for (AnimFAMILY* f : {&g_flc, &g_gif}) {
    f->turn = 0;
    f->stepping = false;
    f->open = 0;
    f->timer = 0;
    f->classRegistered = false;  // the window layer may have been reset too
  }
}
