// Routing of the animation operations to the built-in device families, the
// streaming-media library or the media control interface's video devices.
#include "media/AnimMedia.h"

#include <algorithm>
#include <vector>

#include "media/anim/AnimDevices.h"
#include "platform/mci/Mci.h"
#include "platform/user/Window.h"
#include "runclip/RunClip.h"

namespace {

// The family that serves a medium. It is worked out anew from the kind at each call and not stored
// with the handle, so for kinds other than 0 and 1 the answer of IsClipPlayerReady has to stay the
// same from the opening of a medium to its closing. A change in between would hand a library id to
// the media control interface, or the other way round.
enum class ROUTE { Flc, Gif, Clip, Mci, None };

// The order of the tests is the rule: kinds 0 and 1 stay with the built-in devices even when the
// streaming library is ready, and the library then takes every other kind. Kind 3 goes to Clip
// with the library ready and to Mci without it; kind 7 goes to Clip or None.
ROUTE RouteOf(int kind) {
  if (kind == 0) return ROUTE::Flc;
  if (kind == 1) return ROUTE::Gif;
  if (IsClipPlayerReady()) return ROUTE::Clip;
  if (kind >= 2 && kind <= 4) return ROUTE::Mci;
  return ROUTE::None;
}

// Turns a built-in handle back into its device slot by taking off the family's base: FLC handle
// 0x8002 and GIF handle 0x9002 both give slot 2. Every route but Flc is taken as Gif, so callers
// settle the route first.
int SlotOf(UINT handle, ROUTE route) {
  return static_cast<int>(handle) - static_cast<int>(route == ROUTE::Flc ? kFirstFlcHandle : kFirstGifHandle);
}

// Counts the open animations of all families. It rises at the end of OpenAnim, once nothing can
// fail any more, and falls in CloseAnim when the close has succeeded.
int g_openAnims = 0;

// The media opened through the streaming-media library or the media control
// interface, with their kinds, while they are open.
struct OpenMEDIUM {
  // Unique only together with the kind, which is why CloseAnim compares both.
  UINT handle;
  int kind;
};
// Holds no FLC or GIF: AnimDevicesPlaying answers for those, and this list is what AnimPlayersBusy
// asks one by one.
std::vector<OpenMEDIUM>& OpenMedia() {
  static std::vector<OpenMEDIUM> media;
  return media;
}

// A built-in device's nonzero answer is raised.
void Check(DWORD answer) {
  if (answer != 0) throw MciEXPECTION(answer);
}

// A streaming-library entry that is not there answers -276; every negative
// answer is raised as its negation.
template <typename FN, typename... ARGS>
int Clip(FN fn, ARGS... args) {
  // A null entry takes the same path as a failing call, so it is raised as error 276. Zero and
  // positive answers are passed back to the caller.
  int answer = fn ? fn(args...) : -276;
  if (answer < 0) throw MciEXPECTION(static_cast<DWORD>(-answer));
  return answer;
}

// Reads one status item of a media-control device. MCI_WAIT keeps the call from returning before
// dwReturn is filled in.
DWORD StatusOf(UINT device, DWORD item) {
  MCI_STATUS_PARMS p{};
  p.dwItem = item;
  SendMciCommand(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &p);
  return static_cast<DWORD>(p.dwReturn);
}

// The window that a built-in or media-control animation draws into.
HWND WindowOfAnim(UINT handle, int kind) { return GetAnimWindow(handle, kind); }

// The same test as RouteOf giving Clip. The window operations below ask it first, because the
// library moves, shows and owns its windows through its own entries, while for the other families
// the window is fetched and handled with plain window calls.
bool WindowGoesToClip(int kind) { return kind != 0 && kind != 1 && IsClipPlayerReady(); }

}  // namespace

ClipVideoSERVICES DefaultClipVideoServices() {
  // Starts with every entry null, so one that is not assigned below is answered by Clip with error
  // 276 and not called.
  ClipVideoSERVICES s{};
  s.openAnim = &AMOpenAnim;
  s.runClipAnim = &RunClipAnim;
  s.pauseAnim = &AMPauseAnim;
  s.resumeAnim = &AMResumeAnim;
  s.closeAnim = &AMCloseAnim;
  s.setDestWindow = &AMSetAnimDestWindow;
  s.getDestWindow = &AMGetAnimDestWindow;
  s.setWindowOwner = &AMSetAnimWindowOwner;
  s.getWindowRect = &AMGetAnimWindowRect;
  s.setWindowPos = &AMSetAnimWindowPos;
  s.setMouseEnable = &AMSetAnimMouseEnable;
  s.setWindowVisible = &AMSetAnimWindowVisible;
  s.getLength = &AMGetAnimLength;
  s.getCurPos = &AMGetAnimCurPos;
  s.getPlaying = &AMGetAnimPlaying;
  s.seekAnim = &AMSeekAnim;
  s.captureFrame = &AMCaptureAnimFrame;
  s.getRect = &AMGetAnimRect;
  s.setRect = &AMSetAnimRect;
  s.getSize = &AMGetAnimWH;
  s.getPalette = &AMGetAnimPalHandle;
  s.setPalette = &AMSetAnimPalHandle;
  s.update = &AMAnimUpdate;
  s.getDibs = &AMGetAnimDIBs;
  s.setWriteBack = &AMSetAnimWriteBackPtr;
  return s;
}

// Hands out the one table by reference: what is assigned through it serves all later calls, which
// is how ResetMediaLayer puts the library's own entries back.
ClipVideoSERVICES& TheClipVideoServices() {
  static ClipVideoSERVICES services = DefaultClipVideoServices();
  return services;
}

// Opens a medium and gives the handle that the other operations take along with the same kind.
// Some arguments matter to some families only: noAudio, audioOnly and dest reach just the
// streaming library, and colorKey just the built-in devices. A failed open is raised before the
// medium is counted or listed.
UINT OpenAnim(const char* path, int kind, int noAudio, int audioOnly, HWND parent, const RECT* dest, DWORD style,
              LONG colorKey, int ownWindow) {
  UINT handle = kNoMedium;
  switch (RouteOf(kind)) {
    case ROUTE::Flc:
    case ROUTE::Gif: {
      int slot = -1;
      DWORD flags = ownWindow ? 0x102 : 0x2;
      DWORD answer = kind == 0 ? mciFlcOpen(path, flags, style, parent, colorKey, &slot)
                               : mciGifOpen(path, flags, style, parent, colorKey, &slot);
      Check(answer);
      // The handle carries its family in its base: slot 2 of the GIF devices becomes 0x9002, which
      // SlotOf later undoes. The slot is used only after Check, so the starting -1 does not reach
      // a handle.
      handle = (kind == 0 ? kFirstFlcHandle : kFirstGifHandle) + static_cast<UINT>(slot);
      break;
    }
    case ROUTE::Clip: {
      UINT id = kNoMedium;
      // The library's flag means the reverse of ownWindow, so an animation with a window of its
      // own passes 0 here.
      Clip(TheClipVideoServices().openAnim, path, noAudio, audioOnly, parent, dest, style, ownWindow ? 0 : 1, &id);
      handle = id;
      break;
    }
    case ROUTE::Mci: {
      MCI_DGV_OPEN_PARMSA p{};
      // Kinds 3 and 4 share the MPEG video device.
      p.lpstrDeviceType = kind == 2 ? "avivideo" : "mpegvideo";
      p.lpstrElementName = path;
      p.hWndParent = parent;
      p.dwStyle = style;
      DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT;
      // The driver reads the parent and style fields only when their flags are set, so a missing
      // parent or a zero style leaves the driver's defaults in force.
      if (parent) flags |= MCI_DGV_OPEN_PARENT;
      if (style) flags |= MCI_DGV_OPEN_WS;
      // An open is addressed to device 0, since there is no device yet; the new id comes back in
      // the parameter block.
      SendMciCommand(0, MCI_OPEN, flags, &p);
      handle = p.wDeviceID;
      MCI_SET_PARMS set{};
      // Puts the device in frames, the unit in which plays, seeks, lengths and positions are given
      // here. The command is tried with TestMciCommand first, so a driver that does not know
      // frames keeps its own format and the open goes on.
      set.dwTimeFormat = MCI_FORMAT_FRAMES;
      if (TestMciCommand(handle, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &set) == 0)
        SendMciCommand(handle, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &set);
      // The zeroed block cues the video at position 0, so that its beginning is made ready before
      // the first play. A driver that turns down the test is left uncued.
      MCI_DGV_CUE_PARMS cue{};
      if (TestMciCommand(handle, MCI_CUE, MCI_TO | MCI_WAIT, &cue) == 0)
        SendMciCommand(handle, MCI_CUE, MCI_TO | MCI_WAIT, &cue);
      break;
    }
    case ROUTE::None:
      throw MciEXPECTION(MCIERR_EXTENSION_NOT_FOUND);
  }
  ++g_openAnims;
  // FLC and GIF animations are only counted; the list is for media that have to be asked singly
  // whether they play.
  if (const ROUTE r = RouteOf(kind); r == ROUTE::Clip || r == ROUTE::Mci) OpenMedia().push_back({handle, kind});
  return handle;
}

// Starts a play from one frame to another and, where the flags ask for it, has the notify window
// told of the end. A kind that no family serves is passed over without an error.
void PlayAnim(UINT handle, int kind, int from, int to, int speed, DWORD flags, HWND notify) {
  ROUTE r = RouteOf(kind);
  switch (r) {
    case ROUTE::Flc:
      // The speed is set before the play, so that the play begins at it; a refused speed is raised
      // and nothing starts.
      Check(mciFlcScaleSpeed(SlotOf(handle, r), speed));
      Check(mciFlcPlay(SlotOf(handle, r), from, to, flags, notify));
      break;
    case ROUTE::Gif:
      Check(mciGifScaleSpeed(SlotOf(handle, r), speed));
      Check(mciGifPlay(SlotOf(handle, r), from, to, flags, notify));
      break;
    case ROUTE::Clip:
      // The library reports to the notify window with MediaEventMessage, where the media control
      // interface uses its own notify message.
      Clip(TheClipVideoServices().runClipAnim, handle, from, to, speed, flags, notify, MediaEventMessage);
      break;
    case ROUTE::Mci: {
      if (speed != 0) {
        MCI_DGV_SET_PARMS set{};
        // The interface counts speed in thousandths of normal, so 100 percent becomes 1000 and 50
        // becomes 500. Speed 0 skips the command and leaves the device at the speed it has.
        set.dwSpeed = static_cast<DWORD>(speed) * 10;
        SendMciCommand(handle, MCI_SET, MCI_DGV_SET_SPEED | MCI_WAIT, &set);
      }
      MCI_PLAY_PARMS play{};
      // The driver looks at these fields only as the flags tell it: the window with MCI_NOTIFY,
      // the start with MCI_FROM and the end with MCI_TO.
      play.dwCallback = reinterpret_cast<DWORD_PTR>(notify);
      play.dwFrom = static_cast<DWORD>(from);
      play.dwTo = static_cast<DWORD>(to);
      SendMciCommand(handle, MCI_PLAY, flags, &play);
      break;
    }
    case ROUTE::None:
      break;
  }
}

// The route is one value, so at most one of the branches runs; with None nothing happens and
// nothing is raised. Many operations below have this shape.
void PauseAnim(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcPause(SlotOf(handle, r)));
  if (r == ROUTE::Gif) Check(mciGifPause(SlotOf(handle, r)));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().pauseAnim, handle);
  if (r == ROUTE::Mci) {
    MCI_GENERIC_PARMS p{};
    SendMciCommand(handle, MCI_PAUSE, MCI_WAIT, &p);
  }
}

void ResumeAnim(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcResume(SlotOf(handle, r)));
  if (r == ROUTE::Gif) Check(mciGifResume(SlotOf(handle, r)));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().resumeAnim, handle);
  if (r == ROUTE::Mci) {
    MCI_GENERIC_PARMS p{};
    SendMciCommand(handle, MCI_RESUME, MCI_WAIT, &p);
  }
}

// Unlike the other operations it compares the devices' answers itself instead of passing them to
// Check or Clip, so that a refusal becomes FALSE. A missing library entry and a kind without a
// family give FALSE too.
BOOL CloseAnim(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  BOOL closed = FALSE;
  if (r == ROUTE::Flc) closed = mciFlcClose(SlotOf(handle, r)) == 0;
  if (r == ROUTE::Gif) closed = mciGifClose(SlotOf(handle, r)) == 0;
  if (r == ROUTE::Clip) {
    auto fn = TheClipVideoServices().closeAnim;
    closed = fn && fn(handle) >= 0;
  }
  if (r == ROUTE::Mci) {
    CloseMciDevice(handle);
    // CloseMciDevice swallows the errors of both its commands, so a media-control video counts as
    // closed in any case.
    closed = TRUE;
  }
  // A refused close leaves the medium open, and counted.
  if (closed && g_openAnims > 0) --g_openAnims;
  if (closed) {
    auto& media = OpenMedia();
    // For an FLC or GIF this finds nothing, as those were not listed.
    media.erase(std::remove_if(media.begin(), media.end(),
                               [&](const OpenMEDIUM& m) { return m.handle == handle && m.kind == kind; }),
                media.end());
  }
  return closed;
}

void SetAnimWindow(UINT handle, int kind, HWND window, int show, const char* caption, DWORD flags) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcWindow(SlotOf(handle, r), window, show, caption));
  if (r == ROUTE::Gif) Check(mciGifWindow(SlotOf(handle, r), window, show, caption));
  // Only the low 16 bits of the show command go to the library and to the media control interface;
  // the built-in devices get it whole. The flags, in turn, reach only these two.
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().setDestWindow, handle, window, show & 0xFFFF, caption, flags);
  if (r == ROUTE::Mci) {
    MCI_DGV_WINDOW_PARMSA p{};
    p.hWnd = window;
    p.nCmdShow = static_cast<UINT>(show & 0xFFFF);
    // The driver gets an empty text in place of a null one.
    p.lpstrText = caption ? caption : "";
    SendMciCommand(handle, MCI_WINDOW, flags | MCI_WAIT, &p);
  }
}

// Null for a kind that no family serves. The window operations below test for null and then do
// nothing.
HWND GetAnimWindow(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  HWND window = nullptr;
  if (r == ROUTE::Flc) Check(mciFlcGetHwnd(SlotOf(handle, r), &window));
  if (r == ROUTE::Gif) Check(mciGifGetHwnd(SlotOf(handle, r), &window));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().getDestWindow, handle, &window);
  if (r == ROUTE::Mci) window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(StatusOf(handle, MCI_DGV_STATUS_HWND)));
  return window;
}

void SetAnimParent(UINT handle, int kind, HWND parent) {
  if (WindowGoesToClip(kind)) {
    Clip(TheClipVideoServices().setWindowOwner, handle, parent);
    return;
  }
  if (HWND w = WindowOfAnim(handle, kind)) SetParent(w, parent);
}

void GetAnimWindowRect(UINT handle, int kind, RECT* rect) {
  if (WindowGoesToClip(kind)) {
    Clip(TheClipVideoServices().getWindowRect, handle, rect);
    return;
  }
  HWND w = WindowOfAnim(handle, kind);
  // Without a window the rectangle is emptied, so the caller does not go on with old values. With
  // one, the rectangle is in screen coordinates.
  if (w)
    GetWindowRect(w, rect);
  else if (rect)
    *rect = RECT{};
}

// The rectangle is given by its edges, while SetWindowPos takes a size: edges 10, 20, 110, 70
// place the window at 10, 20 with 100 by 50. The rectangle is read on this path whatever the flags
// say, so it must not be null.
void SetAnimWindowPos(UINT handle, int kind, HWND insertAfter, const RECT* rect, UINT flags) {
  if (WindowGoesToClip(kind)) {
    Clip(TheClipVideoServices().setWindowPos, handle, insertAfter, rect, flags);
    return;
  }
  if (HWND w = WindowOfAnim(handle, kind))
    SetWindowPos(w, insertAfter, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, flags);
}

void EnableAnimWindow(UINT handle, int kind, BOOL enable) {
  if (WindowGoesToClip(kind)) {
    Clip(TheClipVideoServices().setMouseEnable, handle, enable);
    return;
  }
  if (HWND w = WindowOfAnim(handle, kind)) EnableWindow(w, enable);
}

void ShowAnimWindow(UINT handle, int kind, BOOL show) {
  if (WindowGoesToClip(kind)) {
    Clip(TheClipVideoServices().setWindowVisible, handle, show);
    return;
  }
  if (HWND w = WindowOfAnim(handle, kind)) ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

// A library window is hidden outright. The others are moved far off the screen and keep their
// visible state, so ShowAnimWindow alone does not bring them back: they need a new position.
void HideAnimWindow(UINT handle, int kind) {
  if (WindowGoesToClip(kind)) {
    ShowAnimWindow(handle, kind, FALSE);
    return;
  }
  RECT away{-10000, -10000, -10000, -10000};
  // SWP_NOSIZE keeps the window's size although the rectangle is empty, and SWP_NOZORDER makes the
  // null insertAfter count for nothing.
  SetAnimWindowPos(handle, kind, nullptr, &away, SWP_NOZORDER | SWP_NOSIZE);
}

// The length in frames, 0 for a kind without a family. For a media-control video it is in frames
// only if the device took that format in OpenAnim; otherwise it is in the driver's own unit, and
// the same goes for GetAnimPos.
int GetAnimLength(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  DWORD n = 0;
  int frames = 0;
  switch (r) {
    case ROUTE::Flc: Check(mciFlcStatus(SlotOf(handle, r), kAnimStatusLength, &n)); return static_cast<int>(n);
    case ROUTE::Gif: Check(mciGifStatus(SlotOf(handle, r), kAnimStatusLength, &n)); return static_cast<int>(n);
    case ROUTE::Clip: Clip(TheClipVideoServices().getLength, handle, &frames); return frames;
    case ROUTE::Mci: {
      MCI_STATUS_PARMS p{};
      p.dwItem = MCI_STATUS_LENGTH;
      SendMciCommand(handle, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &p);
      return static_cast<int>(p.dwReturn);
    }
    case ROUTE::None: return 0;
  }
  return 0;
}

int GetAnimPos(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  DWORD n = 0;
  int frame = 0;
  switch (r) {
    case ROUTE::Flc: Check(mciFlcStatus(SlotOf(handle, r), kAnimStatusPosition, &n)); return static_cast<int>(n);
    case ROUTE::Gif: Check(mciGifStatus(SlotOf(handle, r), kAnimStatusPosition, &n)); return static_cast<int>(n);
    case ROUTE::Clip: Clip(TheClipVideoServices().getCurPos, handle, &frame); return frame;
    case ROUTE::Mci: return static_cast<int>(StatusOf(handle, MCI_STATUS_POSITION));
    case ROUTE::None: return -1;
  }
  return -1;
}

void SeekAnim(UINT handle, int kind, int frame, DWORD flags) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc || r == ROUTE::Gif) {
    // The built-in players stop at a seek; an animation that was playing
    // plays on from the frame reached (a GIF from its first image), as a
    // video or a sound does, and a paused one stays paused there. One whose
    // pass has just run out, its end not yet answered, counts as playing (a
    // GIF stops at its end): the seek replaces that end.
    const int slot = SlotOf(handle, r);
    const bool flc = r == ROUTE::Flc;
    DWORD mode = 0;
    // The mode has to be read before the seek, because afterwards the player would answer that it
    // is stopped.
    Check(flc ? mciFlcStatus(slot, kAnimStatusMode, &mode) : mciGifStatus(slot, kAnimStatusMode, &mode));
    const bool playing = mode == kAnimModePlaying || AnimPlayEnded(handle, kind);
    Check(flc ? mciFlcSeek(slot, frame, flags) : mciGifSeek(slot, frame, flags));
    if (playing) Check(flc ? mciFlcResume(slot) : mciGifResume(slot));
  }
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().seekAnim, handle, frame, flags);
  // The caller's flags are cut down by SeekMciDevice, and the seek has finished when it returns.
  if (r == ROUTE::Mci) SeekMciDevice(handle, static_cast<DWORD>(frame), flags);
}

bool AnimPlayEnded(UINT handle, int kind) {
  const ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) return FlcPlayEnded(SlotOf(handle, r));
  if (r == ROUTE::Gif) return GifPlayEnded(SlotOf(handle, r));
  return true;
}

// Brings the medium to the frame and draws it into the given device context. For the built-in
// players this is a bare seek: unlike SeekAnim it does not resume an animation that was playing.
void ShowAnimFrame(UINT handle, int kind, int frame, HDC dc) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) {
    Check(mciFlcSeek(SlotOf(handle, r), frame, kAnimSeekTo));
    Check(mciFlcUpdate(SlotOf(handle, r), dc, nullptr));
  }
  if (r == ROUTE::Gif) {
    Check(mciGifSeek(SlotOf(handle, r), frame, kAnimSeekTo));
    Check(mciGifUpdate(SlotOf(handle, r), dc, nullptr));
  }
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().captureFrame, handle, frame, dc);
  if (r == ROUTE::Mci) {
    MCI_DGV_CUE_PARMS cue{};
    cue.dwTo = static_cast<DWORD>(frame);
    // The cue waits, so the update after it draws the requested frame and not the one shown
    // before.
    SendMciCommand(handle, MCI_CUE, MCI_TO | MCI_WAIT, &cue);
    MCI_DGV_UPDATE_PARMS up{};
    up.hDC = dc;
    SendMciCommand(handle, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_WAIT, &up);
  }
}

void GetAnimSourceRect(UINT handle, int kind, RECT* rect) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcWhere(SlotOf(handle, r), rect, kAnimWhereSource));
  if (r == ROUTE::Gif) Check(mciGifWhere(SlotOf(handle, r), rect, kAnimWhereSource));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().getRect, handle, rect);
  if (r == ROUTE::Mci) {
    MCI_DGV_RECT_PARMS p{};
    SendMciCommand(handle, MCI_WHERE, MCI_DGV_WHERE_SOURCE, &p);
    // The interface answers with a width and height in right and bottom, which are turned into
    // edges here.
    MciRectToRect(&p.rc);
    *rect = p.rc;
  }
}

void PutAnimRect(UINT handle, int kind, const RECT* rect) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcPut(SlotOf(handle, r), rect, kAnimWhereDestination));
  if (r == ROUTE::Gif) Check(mciGifPut(SlotOf(handle, r), rect, kAnimWhereDestination));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().setRect, handle, rect);
  if (r == ROUTE::Mci) {
    MCI_DGV_RECT_PARMS p{};
    // Works on a copy, so the conversion to width and height does not reach the caller's
    // rectangle.
    p.rc = *rect;
    RectToMciRect(&p.rc);
    SendMciCommand(handle, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION | MCI_WAIT, &p);
  }
}

// With the library ready, kinds 2 to 4 are asked for their size directly. The rest take it from
// the source rectangle, which stays empty for a kind without a family and so gives 0 by 0. On that
// path either output may be null.
void GetAnimSize(UINT handle, int kind, int* width, int* height) {
  if (kind >= 2 && kind <= 4 && IsClipPlayerReady()) {
    Clip(TheClipVideoServices().getSize, handle, width, height);
    return;
  }
  RECT source{};
  if (RouteOf(kind) != ROUTE::None) GetAnimSourceRect(handle, kind, &source);
  if (width) *width = source.right - source.left;
  if (height) *height = source.bottom - source.top;
}

HPALETTE GetAnimPalette(UINT handle, int kind) {
  ROUTE r = RouteOf(kind);
  HPALETTE palette = nullptr;
  if (r == ROUTE::Flc) Check(mciFlcPalette(SlotOf(handle, r), &palette));
  if (r == ROUTE::Gif) Check(mciGifPalette(SlotOf(handle, r), &palette));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().getPalette, handle, &palette);
  if (r == ROUTE::Mci) {
    MCI_STATUS_PARMS p{};
    p.dwItem = MCI_DGV_STATUS_HPAL;
    // A device that does not know the palette item gives null here and not an error.
    if (TestMciCommand(handle, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &p) != 0) return nullptr;
    SendMciCommand(handle, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &p);
    palette = reinterpret_cast<HPALETTE>(static_cast<std::uintptr_t>(p.dwReturn));
  }
  return palette;
}

void SetAnimPalette(UINT handle, int kind, HPALETTE palette) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcSetPalette(SlotOf(handle, r), palette));
  if (r == ROUTE::Gif) Check(mciGifSetPalette(SlotOf(handle, r), palette));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().setPalette, handle, palette);
  // Media-control videos of kind 4 are passed over. For kinds 2 and 3 both commands are tried
  // first, so a driver without them is left as it is; the realize comes second because it has to
  // act on the palette just set.
  if (r == ROUTE::Mci && (kind == 2 || kind == 3)) {
    MCI_DGV_SETVIDEO_PARMS p{};
    p.dwItem = MCI_DGV_SETVIDEO_PALHANDLE;
    p.dwValue = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(palette));
    const DWORD flags = MCI_DGV_SETVIDEO_ITEM | MCI_WAIT;
    if (TestMciCommand(handle, MCI_SETVIDEO, flags, &p) == 0) SendMciCommand(handle, MCI_SETVIDEO, flags, &p);
    MCI_GENERIC_PARMS g{};
    if (TestMciCommand(handle, MCI_REALIZE, MCI_DGV_REALIZE_BKGD | MCI_WAIT, &g) == 0)
      SendMciCommand(handle, MCI_REALIZE, MCI_DGV_REALIZE_BKGD | MCI_WAIT, &g);
  }
}

void UpdateAnim(UINT handle, int kind, HDC dc, const RECT* rect) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc) Check(mciFlcUpdate(SlotOf(handle, r), dc, rect));
  if (r == ROUTE::Gif) Check(mciGifUpdate(SlotOf(handle, r), dc, rect));
  if (r == ROUTE::Clip) Clip(TheClipVideoServices().update, handle, dc, rect);
  if (r == ROUTE::Mci) {
    MCI_DGV_UPDATE_PARMS p{};
    p.hDC = dc;
    if (rect) p.rc = *rect;
    SendMciCommand(handle, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &p);
  }
}

bool GetAnimDibs(UINT handle, int kind, const BITMAPINFO** image, const void** imageBits, const BITMAPINFO** mask,
                 const void** maskBits) {
  ROUTE r = RouteOf(kind);
  if (r == ROUTE::Flc || r == ROUTE::Gif) {
    BITMAPINFOHEADER* header = nullptr;
    BITMAPINFOHEADER* maskHeader = nullptr;
    void* bits = nullptr;
    void* mbits = nullptr;
    int slot = SlotOf(handle, r);
    // The results go to local variables first, so the caller may leave out any output it does not
    // need. An FLC is given a null header address when no colour image is asked for, while a GIF
    // is always given one.
    Check(r == ROUTE::Flc ? mciFlcGetDibs(slot, image ? &header : nullptr, &bits, &maskHeader, &mbits)
                          : mciGifGetDibs(slot, &header, &bits, &maskHeader, &mbits));
    if (image) *image = reinterpret_cast<const BITMAPINFO*>(header);
    if (imageBits) *imageBits = bits;
    if (mask) *mask = reinterpret_cast<const BITMAPINFO*>(maskHeader);
    if (maskBits) *maskBits = mbits;
    return true;
  }
  if (r == ROUTE::Clip) {
    Clip(TheClipVideoServices().getDibs, handle, image, imageBits, mask, maskBits);
    return true;
  }
  return false;
}

void GetAnimPopularColor(UINT handle, int kind, COLORREF* colour) {
  ROUTE r = RouteOf(kind);
  // Only the built-in devices can answer; for videos the colour stays 0, which is black.
  COLORREF c = 0;
  if (r == ROUTE::Flc) Check(mciFlcPopulorColor(SlotOf(handle, r), &c));
  if (r == ROUTE::Gif) Check(mciGifPopulorColor(SlotOf(handle, r), &c));
  if (colour) *colour = c;
}

void SetAnimWriteBack(UINT handle, int kind, DWORD* word) {
  if (RouteOf(kind) != ROUTE::Clip) return;
  // The entry is called directly and not through Clip, so neither a missing entry nor a negative
  // answer is raised. The library writes to the word later on, so it has to stay valid for as long
  // as that can happen.
  if (auto fn = TheClipVideoServices().setWriteBack) fn(handle, word);
}

// Steps the built-in families only; no call goes to the library or to a media-control device.
void StepAnimPlayersIdle() {
  OnFlcIdle();
  OnGifIdle();
}

int GetOpenAnimCount() { return g_openAnims; }

bool AnimPlays(UINT handle, int kind) {
  // The whole question is guarded, so that a device that fails counts as not playing.
  // AnimPlayersBusy relies on this: one medium in trouble does not end its walk through the
  // others.
  try {
    switch (RouteOf(kind)) {
      case ROUTE::Flc:
      case ROUTE::Gif: return AnimDevicesPlaying();
      case ROUTE::Clip: {
        int playing = 0;
        Clip(TheClipVideoServices().getPlaying, handle, &playing);
        return playing != 0;
      }
      case ROUTE::Mci: return StatusOf(handle, MCI_STATUS_MODE) == MCI_MODE_PLAY;
      case ROUTE::None: return false;
    }
  } catch (const MciEXPECTION&) {
  }
  return false;
}

bool AnimPlayersBusy() {
  // Asked once for all FLC and GIF animations; the loop then covers the videos and stops at the
  // first that plays.
  if (AnimDevicesPlaying()) return true;
  for (const OpenMEDIUM& m : OpenMedia())
    if (AnimPlays(m.handle, m.kind)) return true;
  return false;
}
