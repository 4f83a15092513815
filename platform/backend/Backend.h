// The backend under the window layer: native top-level windows that show a
// window's surface, the clock, the pointer shape and raw input. Two exist:
// the headless backend (memory only, virtual clock, injected input, PNG
// frames) and the SDL backend (a real window per top-level window).
//
// The window layer (platform/user) is the only client. It owns every HWND and
// its surface; the backend only knows native windows by a small id and
// reports input against them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/Surface.h"
#include "platform/win32/Types.h"

// One unit of raw input or a native-window notice, as the backend saw it.
struct BackendEvent {
  enum class Kind {
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    KeyDown,
    KeyUp,
    Char,      // one byte of typed text in the title encoding (ch)
    Close,     // the user asked to close a native window
    Expose,    // a native window needs to be shown again
    Moved,     // the user moved a native window: x, y its new top-left on the screen
    Resized,   // the user resized a native window: x, y its new width and height
    Quit,      // the run is over: the window layer posts WM_QUIT
    CloseRequest,  // the desktop or a signal asks the program to end: the window
                   // layer sends WM_CLOSE to the program's main window
  };
  Kind kind = Kind::MouseMove;
  // Native window the coordinates are relative to (the image it shows:
  // the client area, below a menu bar when the window has one); 0 means x
  // and y are screen coordinates; kTopWindow names the topmost native
  // window at the time the event is delivered (scripted headless input,
  // given in the pixels of the frames written).
  static constexpr std::uint32_t kTopWindow = 0xFFFFFFFFu;
  std::uint32_t window = 0;
  int x = 0;
  int y = 0;
  int button = 0;   // 1 left, 2 right, 3 middle
  int wheel = 0;    // wheel steps, positive away from the user
  unsigned vk = 0;  // Windows virtual-key code for key events
  unsigned ch = 0;  // character byte for Char
  // Modifier keys held when a key event was made, as its source saw them;
  // kModsUnknown where the source does not say (scripted input).
  static constexpr unsigned kShift = 1, kControl = 2, kAlt = 4, kModsUnknown = 0x100;
  unsigned mods = kModsUnknown;
};

// What a native window should look like when made.
struct NativeWindowSpec {
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  bool decorated = false;  // a caption and frame from the system
  bool resizable = false;
  bool topmost = false;
  bool takesInput = true;  // not disabled: a start-up picture takes no input
  std::string title;       // UTF-8
};

// Pointer image: 32-bit ARGB rows, top first, with its hot spot.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  const std::uint32_t* argb = nullptr;
  int systemShape = 0;  // non-zero: one of the backend's own shapes (IDC_ number)
};

// Sound out: one stream of interleaved 32-bit float samples that the
// backend pulls from its source. Under SDL the pull runs on the audio
// thread (the source guards its state with LockAudio/UnlockAudio); headless
// it runs on the caller's thread as the virtual clock advances, so a mixer
// behaves the same in tests, and the samples are handed to an observer.
struct AudioFormat {
  int rate = 44100;
  int channels = 2;
};
// Fills frames x channels samples.
using AudioPull = void (*)(void* user, float* samples, int frames);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  virtual bool IsHeadless() const = 0;

  // Milliseconds since an arbitrary start; never 0.
  virtual std::uint32_t Now() = 0;
  virtual SIZE ScreenSize() = 0;
  virtual int ScreenBitsPerPixel() { return 32; }

  // Native windows. Ids are never 0. Presenting hands over the composed
  // client image; the backend copies what it needs before returning.
  virtual std::uint32_t CreateNativeWindow(const NativeWindowSpec& spec) = 0;
  virtual void DestroyNativeWindow(std::uint32_t id) = 0;
  virtual void SetNativeWindowRect(std::uint32_t id, int x, int y, int width, int height) = 0;
  virtual void ShowNativeWindow(std::uint32_t id, bool show) = 0;
  virtual void RaiseNativeWindow(std::uint32_t id) = 0;
  // Gives a shown native window the keyboard (where no window manager
  // hands it around, a window that opens over another does not get it).
  virtual void FocusNativeWindow(std::uint32_t) {}
  virtual void SetNativeWindowTitle(std::uint32_t id, const std::string& utf8) = 0;
  virtual void Present(std::uint32_t id, const GdiSurface& image) = 0;

  virtual void SetPointerImage(const CursorImage* image) = 0;  // null hides the pointer
  // Moves the pointer; x, y relative to the native window's client area.
  virtual void WarpPointer(std::uint32_t id, int x, int y) = 0;

  // Takes the next waiting event; false when none is waiting.
  virtual bool PollEvent(BackendEvent& event) = 0;
  // How many times the backend has read its display for input so far (0
  // where input comes without reading): what an idle program costs the
  // display, for the tests and benchmarks of idleness.
  virtual std::uint64_t InputReads() const { return 0; }
  // Waits until an event may be waiting or the clock reaches deadline
  // (infinite: no deadline). Answers false when nothing can ever arrive
  // (headless with nothing scheduled and no deadline), so callers can end a
  // wait that would never be satisfied.
  virtual bool Wait(std::uint32_t deadline, bool infinite) = 0;
  // A descriptor that ends a wait when it becomes readable (the stop
  // request's); where none is watched, waits wake now and then to look.
  virtual void WatchWakeFd(int) {}
  // Opens the sound device on first use and starts pulling; false when no
  // device can be opened. Another start replaces the source.
  virtual bool StartAudio(const AudioFormat& format, AudioPull pull, void* user) = 0;
  virtual void StopAudio() = 0;
  // The format the device runs at (valid after StartAudio answered true).
  virtual AudioFormat AudioOutFormat() const = 0;
  virtual void LockAudio() {}
  virtual void UnlockAudio() {}

  // Lets time pass without looking at input: headless the virtual clock
  // moves on, under SDL the thread sleeps.
  virtual void Pause(std::uint32_t ms) = 0;

  // A poll of the message queue found nothing. The headless clock moves on
  // by a millisecond so that loops polling for time or input make progress.
  virtual void EmptyPoll() {}

  // The program makes what its windows show from the first call to the
  // second (a page it enters, a paint; they may nest): headless, the room
  // kept back for that is given up meanwhile.
  virtual void ShowingBegins() {}
  virtual void ShowingEnds() {}
};

// What a window shows is made while it lasts (see Backend::ShowingBegins).
class ShowingSCOPE {
 public:
  ShowingSCOPE();
  ~ShowingSCOPE();
  ShowingSCOPE(const ShowingSCOPE&) = delete;
  ShowingSCOPE& operator=(const ShowingSCOPE&) = delete;

 private:
  Backend& backend_;
};

// A thread that waits for a medium to play to its end (a sound played with
// the wait flag) lets the time pass through MediaWaitPause. A program may
// watch such waits with a hook: it lets up to ms pass (or less: the wait
// then comes back to it) and answers false to give the wait up. Without a
// hook the time passes as Pause lets it. SetMediaWaitHook answers the hook
// it replaced.
using MediaWaitHOOK = bool (*)(std::uint32_t ms);
MediaWaitHOOK SetMediaWaitHook(MediaWaitHOOK hook);
// False when the wait is to be given up.
bool MediaWaitPause(std::uint32_t ms);

// The backend in use. Without one set, a headless backend is made on first
// use (tests need nothing else).
Backend& GetBackend();
bool HasBackend();
// Installs a backend; the previous one is destroyed.
void SetBackend(std::unique_ptr<Backend> backend);
// Drops the backend in use (tests).
void ResetBackend();

// True when a display server is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool DisplayAvailable();
// The backend for a run: headless when asked or when no display exists or the
// SDL backend cannot start.
std::unique_ptr<Backend> ChooseBackend(bool forceHeadless);

// Title strings are bytes in the title encoding (GBK); captions, dialog texts
// and file names become UTF-8 only at the edge of the system. Bytes that do
// not convert are taken as Latin-1.
std::string TitleBytesToUtf8(const std::string& bytes);
std::string Utf8ToTitleBytes(const std::string& utf8);
