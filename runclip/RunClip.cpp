// The exports of runclip: the two slot tables, the probe and the filter
// library's registration, and thin wrappers over the graph records.
#include "runclip/RunClip.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/kernel/Module.h"
#include "runclip/FilterGraphRecords.h"

namespace {

// Plays video and sound files for callers that hold nothing but a number, keeping one heap record
// per open medium in two fixed tables. An open builds a record and stores it in its slot only once
// the file has been rendered; the id is the table's base plus the slot index. Later calls turn the
// id back into the record and act on it or on the interfaces it holds. A close stops and releases
// the graph, deletes the record and empties the slot. The tables are shared without a lock, so
// opens and closes must not overlap.
AnimGRAPH* g_videos[kClipSlots] = {};
SoundGRAPH* g_sounds[kClipSlots] = {};

// Ids out of range or of an empty slot find no record (an id that came
// from somewhere else, such as a message, is never used as an index
// unchecked).
AnimGRAPH* FindAnimGraph(UINT id) {
  // With 8 slots the valid video ids are 0xA000 to 0xA007: 0xA003 is slot 3, while 0xA008 and
  // every sound id are refused here, before any subtraction.
  if (id < kClipFirstVideoId || id >= kClipFirstVideoId + kClipSlots) return nullptr;
  return g_videos[id - kClipFirstVideoId];
}

SoundGRAPH* FindSoundGraph(UINT id) {
  if (id < kClipFirstSoundId || id >= kClipFirstSoundId + kClipSlots) return nullptr;
  return g_sounds[id - kClipFirstSoundId];
}

// Taking the table by reference keeps its length in the type, so only an array of exactly
// kClipSlots entries fits. The lowest empty slot wins, so the id of a closed medium is soon given
// out again: close 0xA000 and the next video opened gets 0xA000.
template <class RECORD>
int FreeSlot(RECORD* const (&table)[kClipSlots]) {
  for (int i = 0; i < kClipSlots; ++i)
    if (!table[i]) return i;
  return -1;
}

// Keeps the low 32 bits of a message's lParam, so whatever a wider LPARAM carries above them
// cannot spoil the range check.
UINT IdOf(LPARAM lParam) { return static_cast<UINT>(static_cast<DWORD>(lParam)); }

// Seconds to tenths, truncated; the small bias keeps a double just below
// a whole tenth (2.3 held as 2.2999...) from losing it. Times beyond what
// the answer holds (years) answer its largest; none, or below 0, answer 0.
int Tenths(double seconds) {
  // For 1.29 s this is 12.9 and the cast below gives 12. The bias is a ten-millionth of a tenth,
  // too small to lift a real fraction to the next tenth.
  const double tenths = seconds * 10.0 + 1e-7;
  // Written as a negated comparison so that a NaN, for which every comparison is false, also
  // answers 0.
  if (!(tenths > 0)) return 0;
  // The limit is tested before the cast because converting a double that does not fit an int is
  // undefined.
  return tenths >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(tenths);
}

// Of the three play flags, wait is acted on in AMTestSound alone; start and stop say whether the
// matching argument counts at all.
constexpr DWORD kFlagWait = 2;
constexpr DWORD kFlagStart = 4;
constexpr DWORD kFlagStop = 8;
constexpr DWORD kWindowStateFlag = 0x40000;
constexpr DWORD kCaptionFlag = 0x80000;
// These two work the other way round from the flags above: a set bit suppresses the step.
constexpr UINT kNoSize = 0x1;  // SWP_NOSIZE
constexpr UINT kNoMove = 0x2;  // SWP_NOMOVE

// The library's entry point runs between OleInitialize and OleUninitialize because registration
// code may use COM. Success needs all three steps: the library loads, the entry exists and its
// HRESULT is not negative. The module is freed before COM is shut down.
int RegisterFilterLibrary(const char* path, const char* entry) {
  if (FAILED(OleInitialize(nullptr))) return -1;
  bool ok = false;
  if (HMODULE module = LoadLibraryA(path)) {
    if (FARPROC fn = GetProcAddress(module, entry)) ok = reinterpret_cast<HRESULT (*)()>(fn)() >= 0;
    FreeLibrary(module);
  }
  OleUninitialize();
  return ok ? 0 : -1;
}

// Draws a frame at (x, y) in w x h from the whole frame.
void DrawFrame(HDC dc, int x, int y, int w, int h, const BITMAPINFO* header, const void* bits) {
  // A top-down bitmap carries a negative biHeight, so the source height is its absolute value:
  // -240 still means 240 rows.
  StretchDIBits(dc, x, y, w, h, 0, 0, header->bmiHeader.biWidth, std::abs(header->bmiHeader.biHeight), bits, header,
                DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

// ---- probing and registration

int IsAMovieInstalled() {
  if (FAILED(OleInitialize(nullptr))) return 0;
  void* graph = nullptr;
  int answer = 0;
  // The answer grows with what can be created: 0 without a filter graph, 1 with the graph alone, 2
  // when the multimedia stream object can be created too.
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &graph))) {
    void* stream = nullptr;
    answer = SUCCEEDED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IAMMultiMediaStream, &stream))
                 ? 2
                 : 1;
    // Both objects must be released before OleUninitialize, since an in-process library may be
    // unloaded there.
    if (stream) static_cast<IUnknown*>(stream)->Release();
    static_cast<IUnknown*>(graph)->Release();
  }
  OleUninitialize();
  return answer;
}

int AMRegMyFilter(const char* path) { return RegisterFilterLibrary(path ? path : kFilterLibraryName, "DllRegisterServer"); }

int AMUnregMyFilter(const char* path) {
  return RegisterFilterLibrary(path ? path : kFilterLibraryName, "DllUnregisterServer");
}

// ---- video

int AMOpenAnim(LPCSTR path, int noAudio, int audioOnly, HWND owner, const RECT* rect, DWORD style, int ownRenderer,
               UINT* id) {
  // 0xFFFF lies outside both id ranges, so a caller that uses it after a failed open is told there
  // is no such medium.
  if (id) *id = 0xFFFF;
  const int slot = FreeSlot(g_videos);
  if (slot < 0) return kClipNoSlot;
  // The id is written before the file is tried. After a failed open it names a slot that is still
  // empty, so the return value, not the id, tells whether a medium exists.
  if (id) *id = kClipFirstVideoId + static_cast<UINT>(slot);
  auto* record = new AnimGRAPH;
  if (!record->CreateAnimGraph(path, style)) {
    delete record;
    return kClipFailure;
  }
  if (FAILED(record->OpenAnimGraph(owner, noAudio, audioOnly, rect, ownRenderer))) {
    // Deleting the record is not relied on to let go of the interfaces, so a graph that was
    // created but could not be opened is released first.
    record->ReleaseAnimGraph();
    delete record;
    return kClipNotRendered;
  }
  g_videos[slot] = record;
  return 0;
}

int RunClipAnim(UINT id, int start, int stop, int rate, DWORD flags, HWND notify, UINT message) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  // The window is set before the graph runs, so even a very short clip cannot finish before there
  // is somewhere to report it. The id travels along and comes back as the message's lParam.
  if (FAILED(g->SetAnimNotifyWindow(notify, message, static_cast<LONG_PTR>(id)))) return kClipFailure;
  // A position whose flag is missing is passed as -1, whatever the argument holds.
  if (!g->SetAnimPositions((flags & kFlagStart) ? start : -1, (flags & kFlagStop) ? stop : -1)) return kClipFailure;
  // Percent become a factor: 150 gives 1.5, and 0 counts as 100 and gives 1.0. The result is not
  // tested, so a refused rate does not keep the clip from running.
  g->SetAnimRate((rate ? rate : 100) / 100.0);
  return g->RunAnimGraph() ? 0 : kClipFailure;
}

int AMPauseAnim(UINT id) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  return g->PauseAnimGraph() ? 0 : kClipFailure;
}

int AMResumeAnim(UINT id) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  return g->RunAnimGraph() ? 0 : kClipFailure;
}

int AMCloseAnim(UINT id) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  // The order matters: the graph stops first, then its messages are turned off, and only then is
  // the window taken down and the interfaces released.
  g->StopAnimGraph();
  g->SetAnimNotifyWindow(nullptr, 0, 0);
  if (g->videoWindow) {
    g->videoWindow->put_Visible(OAFALSE);
    // The owner has to be cleared while the interface is still held; otherwise the video window
    // stays a child of the caller's window and goes on sending it messages.
    g->videoWindow->put_Owner(0);
  }
  g->ReleaseAnimGraph();
  delete g;
  g_videos[id - kClipFirstVideoId] = nullptr;
  return 0;
}

int AMSeekAnim(UINT id, int frame, DWORD) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (g->state == kGraphNone || !g->mediaSeeking) return kClipFailure;
  LONGLONG at = frame;
  // Only the current position moves; the stop position set by an earlier play stays. A success is
  // returned as the service gave it, so it may be above 0.
  HRESULT hr = g->mediaSeeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  return FAILED(hr) ? kClipFailure : hr;
}

namespace {
// Shared body of the length and position queries: the getter picks the service call, while the id
// check, the clamp and the optional output are handled once. The output is left untouched on
// failure.
template <class GETTER>
int SeekingValue(UINT id, int* out, GETTER get) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->mediaSeeking) return kClipFailure;
  LONGLONG value = 0;
  HRESULT hr = get(g->mediaSeeking, &value);
  if (FAILED(hr)) return kClipFailure;
  // Frame numbers beyond what the answer holds answer its largest.
  if (out) *out = static_cast<int>(std::clamp<LONGLONG>(value, 0, INT_MAX));
  return hr;
}
}  // namespace

int AMGetAnimLength(UINT id, int* frames) {
  return SeekingValue(id, frames, [](IMediaSeeking* s, LONGLONG* v) { return s->GetDuration(v); });
}

int AMGetAnimCurPos(UINT id, int* frame) {
  return SeekingValue(id, frame, [](IMediaSeeking* s, LONGLONG* v) { return s->GetCurrentPosition(v); });
}

int AMGetAnimPlaying(UINT id, int* playing) {
  // Cleared before the id is looked up, so an unknown id also reads as not playing.
  if (playing) *playing = 0;
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (g->state != kGraphRunning || !g->mediaControl || !g->mediaSeeking) return 0;
  // Asking the state brings the graph up to the clock first: a play whose
  // time is over completes (and tells its end) before it is answered.
  OAFilterState now = State_Stopped;
  if (FAILED(g->mediaControl->GetState(0, &now)) || now != State_Running) return 0;
  LONGLONG at = 0, stop = 0;
  if (FAILED(g->mediaSeeking->GetCurrentPosition(&at)) || FAILED(g->mediaSeeking->GetStopPosition(&stop))) return 0;
  // The stop position itself counts as finished: with a stop of 250, frame 249 answers 1 and frame
  // 250 answers 0.
  if (playing) *playing = at < stop ? 1 : 0;
  return 0;
}

int AMCaptureAnimFrame(UINT id, int frame, HDC dc) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  HRESULT hr = S_OK;
  // A negative frame skips the seek and captures whatever the graph currently shows.
  if (frame >= 0) {
    if (!g->mediaSeeking) return kClipFailure;
    LONGLONG at = frame;
    // The key-frame flag trades accuracy for speed: the picture drawn may be that of a nearby key
    // frame instead of the exact frame asked for.
    hr = g->mediaSeeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                       AM_SEEKING_NoPositioning);
    if (FAILED(hr)) return kClipFailure;
  }
  BITMAPINFO* header = nullptr;
  void* bits = nullptr;
  // Owns the copied image of the second branch. It is declared out here because header and bits
  // point into it until the drawing below is done.
  std::unique_ptr<LONG[]> image;
  if (g->rendererAccess) {
    // Success is judged by the header, not by hr: each round cues the frame again until one is
    // delivered or the tries run out.
    for (int i = 0; i < kFrameFetchTries && !header; ++i) {
      g->CueAnimFrame();
      hr = g->rendererAccess->GetFrame(&header, &bits);
    }
  } else {
    if (!g->basicVideo) return kClipFailure;
    for (int i = 0; i < kFrameFetchTries && !header; ++i) {
      g->CueAnimFrame();
      LONG size = 0;
      // Called without a buffer, the service only reports the size it needs. A failure or a size
      // too small for a header means no picture yet, so the next round cues again.
      hr = g->basicVideo->GetCurrentImage(&size, nullptr);
      if (FAILED(hr) || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) continue;
      // Allocated as LONGs so that the header is aligned, with the size rounded up: 1078 bytes
      // take 270 LONGs, or 1080 bytes.
      image.reset(new LONG[(static_cast<std::size_t>(size) + 3) / 4]);
      hr = g->basicVideo->GetCurrentImage(&size, image.get());
      if (FAILED(hr)) return kClipFailure;
      header = reinterpret_cast<BITMAPINFO*>(image.get());
      // The pixels follow the header and its colour table: a 40-byte header with 256 entries puts
      // them at 40 + 256 * 4 = 1064.
      bits = reinterpret_cast<BYTE*>(image.get()) + DibBitsOffset(&header->bmiHeader);
    }
  }
  if (!header) return kClipFailure;
  if (bits) {
    LONG w = 0, h = 0;
    // If the video cannot tell its size, the frame is drawn at its own size, unscaled.
    if (g->GetVideoSize(&w, &h) != S_OK) {
      w = header->bmiHeader.biWidth;
      h = std::abs(header->bmiHeader.biHeight);
    }
    DrawFrame(dc, 0, 0, w, h, header, bits);
  }
  return hr;
}

int AMAnimUpdate(UINT id, HDC dc, const RECT* rect) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->rendererAccess) return kClipFailure;
  RECT place{};
  // The caller's rectangle wins; without one the frame goes where the video window stands.
  if (rect) place = *rect;
  else if (g->GetVideoWindowRect(&place) != S_OK) return kClipFailure;
  BITMAPINFO* header = nullptr;
  void* bits = nullptr;
  HRESULT hr = g->rendererAccess->GetFrame(&header, &bits);
  if (FAILED(hr)) return kClipFailure;
  // No frame yet is not a failure: nothing is drawn and the renderer's success code is returned.
  if (header && bits) {
    // Makes a shrinking stretch drop surplus rows and columns; the default mode combines them with
    // AND, which darkens colour pictures.
    SetStretchBltMode(dc, COLORONCOLOR);
    DrawFrame(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, header, bits);
  }
  return hr;
}

int AMGetAnimDIBs(UINT id, const BITMAPINFO** header, const void** bits, const BITMAPINFO** maskHeader,
                  const void** maskBits) {
  // There is never a mask, so both mask outputs are null whatever the id. The frame pointers below
  // are passed on from GetFrame without a copy.
  if (maskHeader) *maskHeader = nullptr;
  if (maskBits) *maskBits = nullptr;
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->rendererAccess) return kClipFailure;
  BITMAPINFO* h = nullptr;
  void* b = nullptr;
  HRESULT hr = g->rendererAccess->GetFrame(&h, &b);
  if (FAILED(hr)) return kClipFailure;
  if (header) *header = h;
  if (bits) *bits = b;
  return hr;
}

int AMSetAnimWriteBackPtr(UINT id, DWORD* word) {
  AnimGRAPH* g = FindAnimGraph(id);
  // An unknown id or a medium without its own renderer is passed over silently, and the answer is
  // still 0.
  if (g && g->rendererAccess) g->rendererAccess->SetWriteBack(word);
  return 0;
}

int AMGetAnimWH(UINT id, int* width, int* height) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  LONG w = 0, h = 0;
  if (g->GetVideoSize(&w, &h) != S_OK) return kClipFailure;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int AMGetAnimRect(UINT id, RECT* rect) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  RECT r{};
  if (g->GetVideoWindowRect(&r) != S_OK) return kClipFailure;
  if (rect) *rect = r;
  return 0;
}

int AMGetAnimWindowRect(UINT id, RECT* rect) { return AMGetAnimRect(id, rect); }

int AMGetAnimDestWindow(UINT id, HWND* window) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->rendererAccess) return kClipFailure;
  HWND w = nullptr;
  HRESULT hr = g->rendererAccess->GetWindow(&w);
  if (window) *window = w;
  return hr;
}

int AMSetAnimDestWindow(UINT id, HWND, int show, LPCSTR caption, DWORD flags) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->videoWindow) return 0;
  HRESULT hr = S_OK;
  if (flags & kWindowStateFlag) {
    // Only the low 16 bits of show are used as the window state.
    hr = g->videoWindow->put_WindowState(static_cast<LONG>(show & 0xFFFF));
    if (FAILED(hr)) return kClipFailure;
  }
  if (flags & kCaptionFlag) {
    // Holds 300 characters and a terminator; longer captions are cut. The array starts zeroed, so
    // the text is terminated at any length and a null caption becomes an empty one.
    WCHAR text[301] = {};
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (int i = 0; caption && caption[i] && i < 300; ++i) text[i] = static_cast<unsigned char>(caption[i]);
    hr = g->videoWindow->put_Caption(text);
    if (FAILED(hr)) return kClipFailure;
  }
  return hr;
}

int AMSetAnimWindowOwner(UINT id, HWND owner) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (g->videoWindow) g->videoWindow->put_Owner(reinterpret_cast<OAHWND>(owner));
  return 0;
}

int AMSetAnimWindowPos(UINT id, HWND, const RECT* rect, UINT flags) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->videoWindow || !rect) return 0;
  IVideoWindow* w = g->videoWindow;
  // Left and top are set one after the other, so a failure at the second leaves the first already
  // changed.
  if (!(flags & kNoMove) && (FAILED(w->put_Left(rect->left)) || FAILED(w->put_Top(rect->top)))) return kClipFailure;
  if (!(flags & kNoSize) &&
      (FAILED(w->put_Width(rect->right - rect->left)) || FAILED(w->put_Height(rect->bottom - rect->top))))
    return kClipFailure;
  return 0;
}

int AMSetAnimMouseEnable(UINT id, BOOL enable) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->videoWindow) return 0;
  // With no drain the video window keeps its mouse and keyboard messages. Disabling sends them to
  // the owner window instead, so an owner must have been set for it to have an effect.
  if (enable) return g->videoWindow->put_MessageDrain(0);
  OAHWND owner = 0;
  g->videoWindow->get_Owner(&owner);
  return g->videoWindow->put_MessageDrain(owner);
}

int AMSetAnimWindowVisible(UINT id, BOOL visible) {
  AnimGRAPH* g = FindAnimGraph(id);
  if (!g) return kClipNoSlot;
  if (!g->videoWindow) return 0;
  // The service expects automation booleans, where true is -1, so a BOOL of 1 must not be passed
  // through as it is.
  return g->videoWindow->put_Visible(visible ? OATRUE : OAFALSE);
}

int AMSetAnimRect(UINT, const RECT*) { return 0; }
int AMSetAnimPalHandle(UINT, HPALETTE) { return 0; }

int AMGetAnimPalHandle(UINT, HPALETTE* palette) {
  if (palette) *palette = nullptr;
  return 0;
}

int AMGetAnimPopulorColor(UINT, COLORREF* colour) {
  if (colour) *colour = 0;
  return 0;
}

// ---- sound

int AMOpenSound(LPCSTR path, UINT* id) {
  if (id) *id = 0xFFFF;
  const int slot = FreeSlot(g_sounds);
  if (slot < 0) return kClipNoSlot;
  if (id) *id = kClipFirstSoundId + static_cast<UINT>(slot);
  auto* record = new SoundGRAPH;
  if (!record->CreateSoundGraph(path)) {
    delete record;
    return kClipFailure;
  }
  // Stricter than the video open: any result but S_OK, even another success code, counts as not
  // rendered.
  if (record->RenderSoundFile() != S_OK) {
    record->ReleaseSoundGraph();
    delete record;
    return kClipNotRendered;
  }
  g_sounds[slot] = record;
  return 0;
}

namespace {

// Start and stop positions of a play; false at the first failure.
bool SetSoundRange(SoundGRAPH* g, int start, int stop, DWORD flags) {
  // Tenths become seconds: 25 gives 2.5. A position without its flag is left as it was.
  if ((flags & kFlagStart) && !g->SetSoundPosition(start * 0.1)) return false;
  if ((flags & kFlagStop) && !g->SetSoundStopTime(stop * 0.1)) return false;
  return true;
}

// Waits on the caller's thread for the end of the play, no longer than the
// rest of the sound and a margin.
bool WaitSoundEnd(SoundGRAPH* g) {
  IMediaEvent* events = g->mediaEventEx ? static_cast<IMediaEvent*>(g->mediaEventEx) : g->mediaEvent;
  if (!events) return false;
  double length = 0, at = 0, stop = 0;
  g->GetSoundDuration(&length);
  g->GetSoundPosition(&at);
  // A stop position before the end of the sound shortens the wait; 0 counts as none set.
  if (g->mediaPosition && SUCCEEDED(g->mediaPosition->get_StopTime(&stop)) && stop > 0) length = std::min(length, stop);
  // In milliseconds with a 5 s margin: a 12 s sound stopping at 8 s and now at 3 s gives 5000 +
  // 5000 = 10000. A position already past the end leaves just the margin.
  const LONG bound = static_cast<LONG>(std::max(0.0, length - at) * 1000.0) + 5000;
  LONG code = 0;
  return events->WaitForCompletion(bound, &code) == S_OK;
}

}  // namespace

int AMTestSound(HWND notify, LPCSTR path, int start, int stop, DWORD flags, UINT message, UINT* id) {
  UINT opened = 0xFFFF;
  const int answer = AMOpenSound(path, &opened);
  if (id) *id = opened;
  // Every reason an open can fail, including a full table, is reported as the one general failure.
  if (answer < 0) return kClipFailure;
  SoundGRAPH* g = FindSoundGraph(opened);
  bool ok = SetSoundRange(g, start, stop, flags);
  // A waiting call registers no window, because it learns of the end itself through WaitSoundEnd.
  if (ok && !(flags & kFlagWait) && notify)
    ok = SUCCEEDED(g->SetSoundNotifyWindow(notify, message, static_cast<LONG_PTR>(opened)));
  ok = ok && g->RunSoundGraph();
  // A completed wait leaves the sound open; the caller still has to close it by its id.
  if (ok && (flags & kFlagWait)) ok = WaitSoundEnd(g);
  if (!ok) {
    // The caller learns of the failure but gets no medium to close: the
    // slot is freed here.
    AMCloseSound(opened);
    return kClipFailure;
  }
  return 0;
}

int RunClipSound(HWND notify, LPCSTR path, int start, int stop, DWORD flags, UINT message, UINT* id) {
  return AMTestSound(notify, path, start, stop, flags, message, id);
}

// Replays a sound that is already open. Unlike AMTestSound, a failure here leaves the medium open
// and its id valid.
int RunClipSoundID(HWND notify, UINT id, int start, int stop, DWORD flags, UINT message) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  if (!SetSoundRange(g, start, stop, flags)) return kClipFailure;
  if (FAILED(g->SetSoundNotifyWindow(notify, message, static_cast<LONG_PTR>(id)))) return kClipFailure;
  return g->RunSoundGraph() ? 0 : kClipFailure;
}

int AMSeekSound(UINT id, int tenths, DWORD) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  return g->SetSoundPosition(tenths * 0.1) ? 0 : kClipFailure;
}

int AMPauseSound(UINT id) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  return g->PauseSoundGraph() ? 0 : kClipFailure;
}

int AMResumeSound(UINT id) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  return g->RunSoundGraph() ? 0 : kClipFailure;
}

int AMGetSoundIdLength(UINT id, int* tenths) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  double seconds = 0;
  if (FAILED(g->GetSoundDuration(&seconds))) return kClipFailure;
  if (tenths) *tenths = Tenths(seconds);
  return 0;
}

int AMGetSoundCurPos(UINT id, int* tenths) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  double seconds = 0;
  if (FAILED(g->GetSoundPosition(&seconds))) return kClipFailure;
  if (tenths) *tenths = Tenths(seconds);
  return 0;
}

int AMGetSoundLength(LPCSTR path, int* tenths) {
  UINT id = 0xFFFF;
  // The file takes a sound slot while it is measured, so with all 8 sounds open this fails too.
  if (AMOpenSound(path, &id) < 0) return kClipFailure;
  AMGetSoundIdLength(id, tenths);
  AMCloseSound(id);
  return 0;
}

int AMCloseSound(UINT id) {
  SoundGRAPH* g = FindSoundGraph(id);
  if (!g) return kClipNoSlot;
  g->StopSoundGraph();
  g->ReleaseSoundGraph();
  delete g;
  // Emptying the slot is what makes the id invalid; without it FindSoundGraph would hand out the
  // deleted record.
  g_sounds[id - kClipFirstSoundId] = nullptr;
  return 0;
}

// ---- events

namespace {
// Ids below 0xB000 are looked up as videos, the rest as sounds. The found flag tells a missing
// record from one that has no event interface.
IMediaEvent* EventsOf(UINT id, bool& found) {
  found = true;
  if (id < kClipFirstSoundId) {
    if (AnimGRAPH* g = FindAnimGraph(id)) return g->mediaEventEx ? g->mediaEventEx : g->mediaEvent;
  } else if (SoundGRAPH* g = FindSoundGraph(id)) {
    return g->mediaEventEx ? g->mediaEventEx : g->mediaEvent;
  }
  found = false;
  return nullptr;
}
}  // namespace

int AMGetEventByLParam(LPARAM id, LONG* code, LPARAM* param1, LPARAM* param2) {
  bool found = false;
  IMediaEvent* events = EventsOf(IdOf(id), found);
  if (!events || !code || !param1 || !param2) return kClipNoSlot;
  // The time-out of 0 makes this return at once, with a failure when the queue is empty, which is
  // how a draining caller knows to stop.
  return events->GetEvent(code, param1, param2, 0);
}

int AMFreeEventByLParam(LPARAM id, LONG code, LPARAM param1, LPARAM param2) {
  bool found = false;
  IMediaEvent* events = EventsOf(IdOf(id), found);
  if (!events) return kClipNoSlot;
  // Event parameters can own memory, so they must be the very values that came with this code from
  // AMGetEventByLParam.
  return events->FreeEventParams(code, param1, param2);
}

void AMResetClipTables() {
  // One loop serves both tables because they have the same length. Each close empties its slot, so
  // calling this again does nothing.
  for (int i = 0; i < kClipSlots; ++i) {
    if (g_videos[i]) AMCloseAnim(kClipFirstVideoId + static_cast<UINT>(i));
    if (g_sounds[i]) AMCloseSound(kClipFirstSoundId + static_cast<UINT>(i));
  }
}
