// The SDL backend, a module of its own.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <thread>

#include "platform/backend/Backend.h"
#include "platform/backend/VirtualKeys.h"
#include "platform/backend/sdl/SdlBackend.h"

namespace {

// The longest a wait for events lasts before the caller looks again.
constexpr std::int32_t kLongestWaitMs = 100;

unsigned VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<unsigned>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<unsigned>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<unsigned>(VK_F1 + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<unsigned>(VK_NUMPAD1 + (k - SDLK_KP_1));
  switch (k) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}

int ButtonOf(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

SDL_SystemCursor SystemCursorOf(int shape) {
  switch (shape) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// The X display a window of the x11 video driver talks to, or null; whether
// input from it waits (after sending what is buffered and reading the
// connection); whether input already read waits (no system call); the serial
// of the next request (no system call); its connection's descriptor.
// (Defined at the end: Xlib's names are macros.)
void* XDisplayOf(SDL_Window* w);
// The X window of a window of the x11 video driver (0 for others); the
// window that has the display's keyboard (0 none).
unsigned long XWindowOf(SDL_Window* w);
unsigned long XKeyboardFocus(void* display);
bool XInputWaiting(void* display);
bool XInputQueued(void* display);
unsigned long XNextSerial(void* display);
int XConnectionOf(void* display);
// The Shift, Control and Alt the X server held when an X key event was made
// (its state field, as BackendEvent modifier bits), or -1 when the message
// is not a key event of X.
int XKeyEventModifiers(const SDL_SysWMmsg* msg);
// Writes the window's name to WM_NAME for readers that know no UTF-8 name:
// Latin-1 text as STRING, other text as COMPOUND_TEXT (SDL writes the bytes
// of UTF-8 there, typed STRING, which such readers show garbled); SDL's own
// _NET_WM_NAME keeps the UTF-8 name. Nothing for a window not on X.
void SetWindowNameForOlderReaders(SDL_Window* w, const std::string& utf8);
// Ends the program as a lost display does (status 1, a word why), or as
// memory running out does when the display's library gave up its
// connection for lack of memory.
[[noreturn]] void EndForLostDisplay(void* display);

// Watches the display's connection from a thread of its own, reading
// nothing from it: when the server goes away the program ends at once, also
// while its own thread is held elsewhere (a picture decoding, a PostScript
// picture's interpreter, a library call of a script), where it would not
// look at the display until that is over.
class DisplayWATCH {
 public:
  DisplayWATCH() = default;
  DisplayWATCH(const DisplayWATCH&) = delete;
  DisplayWATCH& operator=(const DisplayWATCH&) = delete;
  ~DisplayWATCH() { Stop(); }

  void Start(void* display, int connection) {
    if (thread_.joinable() || connection < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([display, connection, stop = stop_[0]] {
      // No events asked for: a hang-up or an error of the connection ends
      // the poll, and the stop pipe.
      pollfd fds[2] = {{connection, 0, 0}, {stop, POLLIN, 0}};
      for (;;) {
        if (poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLHUP | POLLERR)) EndForLostDisplay(display);
        if (fds[0].revents & POLLNVAL) return;
      }
    });
  }

  // Called before the connection closes.
  void Stop() {
    if (!thread_.joinable()) return;
    const char byte = 1;
    ssize_t written = write(stop_[1], &byte, 1);
    (void)written;
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
  }

 private:
  std::thread thread_;
  int stop_[2] = {-1, -1};
};

// The sound library's own messages (a line for each device it looks for on a
// machine without a sound card) are not the player's to show: one line of
// its own says sound is off. SDL loads the library by name, so the quiet
// handler set here is the one SDL's copy has.
void IgnoreSoundLibraryMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using HANDLER = void (*)(const char*, int, const char*, int, const char*, ...);
  using SETTER = int (*)(HANDLER);
  if (auto set = reinterpret_cast<SETTER>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&IgnoreSoundLibraryMessage);
}

void SayNoSound() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "qzplayer: no sound device (%s); sound is off\n", SDL_GetError());
}

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(SdlTextCONVERT toTitle) : toTitle_(toTitle) {}
  ~SdlBackend() override {
    SDL_SetEventFilter(nullptr, nullptr);
    watch_.Stop();
    StopAudio();
    if (cursor_) SDL_FreeCursor(cursor_);
    for (auto& [id, w] : windows_) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  const char* Name() const override { return "sdl"; }
  bool IsHeadless() const override { return false; }
  std::uint32_t Now() override { return SDL_GetTicks() + 1; }

  SIZE ScreenSize() override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) return SIZE{mode.w, mode.h};
    return SIZE{800, 600};
  }

  std::uint32_t CreateNativeWindow(const NativeWindowSpec& spec) override {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!spec.decorated) flags |= SDL_WINDOW_BORDERLESS;
    if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (spec.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* w = SDL_CreateWindow(spec.title.c_str(), spec.x, spec.y, spec.width > 0 ? spec.width : 1,
                                     spec.height > 0 ? spec.height : 1, flags);
    if (!w) {
      std::fprintf(stderr, "qzplayer: SDL window: %s\n", SDL_GetError());
      return 0;
    }
    SetWindowNameForOlderReaders(w, spec.title);
    std::uint32_t id = SDL_GetWindowID(w);
    windows_[id] = w;
    if (!display_) {
      display_ = XDisplayOf(w);
      if (display_) watch_.Start(display_, XConnectionOf(display_));
    }
    return id;
  }

  void DestroyNativeWindow(std::uint32_t id) override {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // Input the display already sent to the window is read first: SDL drops
    // what it reads for a window it no longer knows (keys typed on a window
    // just before another took the keyboard from it).
    SDL_PumpEvents();
    SDL_DestroyWindow(it->second);
    windows_.erase(it);
  }

  void SetNativeWindowRect(std::uint32_t id, int x, int y, int width, int height) override {
    if (SDL_Window* w = Find(id)) {
      SDL_SetWindowPosition(w, x, y);
      SDL_SetWindowSize(w, width > 0 ? width : 1, height > 0 ? height : 1);
    }
  }

  void ShowNativeWindow(std::uint32_t id, bool show) override {
    if (SDL_Window* w = Find(id)) show ? SDL_ShowWindow(w) : SDL_HideWindow(w);
  }

  void RaiseNativeWindow(std::uint32_t id) override {
    if (SDL_Window* w = Find(id)) SDL_RaiseWindow(w);
  }

  void FocusNativeWindow(std::uint32_t id) override {
    if (SDL_Window* w = Find(id)) SDL_SetWindowInputFocus(w);
  }

  void SetNativeWindowTitle(std::uint32_t id, const std::string& utf8) override {
    if (SDL_Window* w = Find(id)) {
      SDL_SetWindowTitle(w, utf8.c_str());
      SetWindowNameForOlderReaders(w, utf8);
    }
  }

  void Present(std::uint32_t id, const GdiSurface& image) override {
    SDL_Window* w = Find(id);
    if (!w || image.width <= 0 || image.height <= 0) return;
    SDL_Surface* target = SDL_GetWindowSurface(w);
    if (!target) return;
    int width = image.width < target->w ? image.width : target->w;
    int height = image.height < target->h ? image.height : target->h;
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, image.pixels.data(), image.width * 4,
                      target->format->format, target->pixels, target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(w);
  }

  void SetPointerImage(const CursorImage* image) override {
    if (!image) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Cursor* made = nullptr;
    if (image->argb && image->width > 0 && image->height > 0) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image->argb), image->width,
                                                          image->height, 32, image->width * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
      if (s) {
        made = SDL_CreateColorCursor(s, image->hotX, image->hotY);
        SDL_FreeSurface(s);
      }
    }
    if (!made) made = SDL_CreateSystemCursor(SystemCursorOf(image->systemShape));
    if (!made) return;
    SDL_SetCursor(made);
    if (cursor_) SDL_FreeCursor(cursor_);
    cursor_ = made;
  }

  void WarpPointer(std::uint32_t id, int x, int y) override {
    if (SDL_Window* w = Find(id)) SDL_WarpMouseInWindow(w, x, y);
  }

  bool StartAudio(const AudioFormat& format, AudioPull pull, void* user) override {
    if (!pull) return false;
    if (device_) {
      SDL_LockAudioDevice(device_);
      pull_ = pull;
      user_ = user;
      SDL_UnlockAudioDevice(device_);
      return true;
    }
    if (!audioInit_) {
      QuietSoundLibrary();
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SayNoSound();
        return false;
      }
      audioInit_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = format.rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    want.callback = &SdlBackend::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    pull_ = pull;
    user_ = user;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      SayNoSound();
      pull_ = nullptr;
      user_ = nullptr;
      QuitAudio();
      return false;
    }
    audioFormat_.rate = have.freq;
    audioFormat_.channels = have.channels;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // Closing the device also ends the sound subsystem, whose threads (the
  // device's own, a watch for devices coming and going) would otherwise wake
  // the program many times a second while nothing sounds.
  void StopAudio() override {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    pull_ = nullptr;
    user_ = nullptr;
    QuitAudio();
  }

  void QuitAudio() {
    if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
  }

  AudioFormat AudioOutFormat() const override { return audioFormat_; }
  void Pause(std::uint32_t ms) override { SDL_Delay(ms); }
  void EmptyPoll() override { SDL_Delay(1); }
  void LockAudio() override {
    if (device_) SDL_LockAudioDevice(device_);
  }
  void UnlockAudio() override {
    if (device_) SDL_UnlockAudioDevice(device_);
  }

  bool PollEvent(BackendEvent& out) override {
    if (!pending_.empty()) {
      out = pending_.front();
      pending_.erase(pending_.begin());
      return true;
    }
    // The display is read at most once a millisecond, and at once after a
    // wait the display ended: a program looks for messages many times for
    // each thing it does (thirty look-ups a tick), and each read of the
    // display is a system call, while nothing can arrive between two looks
    // of the same millisecond that the next one would miss. A wait that ran
    // to its deadline with the display silent counts as a read at its end.
    const Uint32 now = SDL_GetTicks();
    if (mustRead_ || now != readAt_) {
      SDL_PumpEvents();
      readAt_ = now;
      mustRead_ = false;
      ++reads_;
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      if (Translate(e)) {
        out = pending_.front();
        pending_.erase(pending_.begin());
        return true;
      }
    }
    return false;
  }

  bool Wait(std::uint32_t deadline, bool infinite) override {
    if (!pending_.empty()) return true;
    // Without a descriptor that a stop signal wakes, a wait lasts a tenth of
    // a second at most, so that the caller looks at a stop request (a
    // signal, which brings no event) soon after it came.
    int timeout = wakeFd_ >= 0 && display_ ? -1 : kLongestWaitMs;
    if (!infinite) {
      std::int32_t left = static_cast<std::int32_t>(deadline - Now());
      if (left <= 0) return true;
      timeout = timeout < 0 ? left : std::min<std::int32_t>(left, kLongestWaitMs);
    }
    if (display_) {
      // One blocking call: until the display has something to say, a stop
      // signal comes, or the deadline. (SDL's own wait reads the display in
      // a loop, some thirty times a wait.) Events read already, here or by
      // a request that waited for its reply, end the wait at once. Requests
      // made since the last wait are sent first, and the connection read
      // once with them (replies bring the events that came before them);
      // when none were made, nothing can lie read but unseen, and the wait
      // reads nothing.
      if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 || XInputQueued(display_)) {
        mustRead_ = true;
        return true;
      }
      if (XNextSerial(display_) != sentAt_) {
        ++reads_;
        const bool waiting = XInputWaiting(display_);
        sentAt_ = XNextSerial(display_);
        if (waiting) {
          mustRead_ = true;
          return true;
        }
      }
      pollfd fds[2] = {{XConnectionOf(display_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      if (poll(fds, wakeFd_ >= 0 ? 2 : 1, timeout) == 0) {
        // The display said nothing until the deadline.
        readAt_ = SDL_GetTicks();
        mustRead_ = false;
      } else {
        mustRead_ = true;
      }
      return true;
    }
    SDL_WaitEventTimeout(nullptr, timeout);
    mustRead_ = true;
    return true;
  }

  void WatchWakeFd(int fd) override { wakeFd_ = fd; }

  std::uint64_t InputReads() const override { return reads_; }

 private:
  SDL_Window* Find(std::uint32_t id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
  }

  bool Translate(const SDL_Event& e) {
    BackendEvent b;
    using K = BackendEvent::Kind;
    switch (e.type) {
      case SDL_MOUSEMOTION:
        b.kind = K::MouseMove;
        b.window = e.motion.windowID;
        b.x = e.motion.x;
        b.y = e.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        b.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
        b.window = e.button.windowID;
        b.x = e.button.x;
        b.y = e.button.y;
        b.button = ButtonOf(e.button.button);
        if (b.button == 0) return false;
        break;
      case SDL_MOUSEWHEEL: {
        b.kind = K::MouseWheel;
        b.window = e.wheel.windowID;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        b.x = x;
        b.y = y;
        b.wheel = e.wheel.y;
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        b.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
        b.window = e.key.windowID;
        b.vk = VirtualKeyOf(e.key.keysym.sym);
        if (b.vk == 0) return false;
        b.mods = ((e.key.keysym.mod & KMOD_SHIFT) ? BackendEvent::kShift : 0u) |
                 ((e.key.keysym.mod & KMOD_CTRL) ? BackendEvent::kControl : 0u) |
                 ((e.key.keysym.mod & KMOD_ALT) ? BackendEvent::kAlt : 0u);
        break;
      case SDL_TEXTINPUT: {
        // ASCII characters come from TranslateMessage; text beyond ASCII is
        // handed on in the title encoding, a byte a message.
        std::string text(e.text.text);
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c < 0x80;
        if (ascii) return false;
        for (unsigned char c : toTitle_(text)) {
          BackendEvent ch;
          ch.kind = K::Char;
          ch.window = e.text.windowID;
          ch.ch = c;
          pending_.push_back(ch);
        }
        return !pending_.empty();
      }
      case SDL_QUIT:
        // The desktop's quit and SIGINT/SIGTERM (SDL turns them into this
        // event) close the program as its close box does.
        b.kind = K::CloseRequest;
        break;
      case SDL_WINDOWEVENT:
        b.window = e.window.windowID;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          b.kind = K::Close;
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          b.kind = K::Expose;
        } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
          b.kind = K::Moved;
          b.x = e.window.data1;
          b.y = e.window.data2;
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          b.kind = K::Resized;
          b.x = e.window.data1;
          b.y = e.window.data2;
        } else {
          return false;
        }
        break;
      default:
        return false;
    }
    pending_.push_back(b);
    return true;
  }

  // Sees each event as SDL makes it, before it joins the queue. Under X an
  // event of the X server's own comes ahead of each one SDL makes of it
  // (every pointer move has one): it is used here and goes no further. A
  // key made from the X key event just before it takes that event's Shift,
  // Control and Alt, the modifiers the server held when the key went: SDL's
  // own follow only the keys this window saw go down, and learn of one held
  // before the window had the keyboard only when it reads the focus change,
  // by asking for the keys held then (an Alt+F4 typed as the window showed
  // is over by then). Keys SDL makes up itself (at a focus change) have no
  // X event of their own and keep SDL's modifiers. SDL's threads (sound
  // devices coming and going) bring events of neither kind.
  static int TakeEvent(void* self, SDL_Event* e) {
    auto* b = static_cast<SdlBackend*>(self);
    // A release SDL makes up as a window loses the keyboard (no X event
    // of its own) while the display gave the keyboard to another window of
    // the player is none: the key is still held there, and its release will
    // come from it (a key held across the hand-over from the start-up
    // picture would be let go twice).
    if (e->type == SDL_KEYUP && b->xKeyMods_ < 0 && b->KeyboardWentToAnother(b->Find(e->key.windowID))) return 0;
    if (e->type == SDL_SYSWMEVENT) {
      b->xKeyMods_ = XKeyEventModifiers(e->syswm.msg);
      return 0;
    }
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
      const int fromX = b->xKeyMods_;
      b->xKeyMods_ = -1;
      if (fromX >= 0) {
        const unsigned mods = static_cast<unsigned>(fromX);
        Uint16 mod = static_cast<Uint16>(e->key.keysym.mod & ~(KMOD_SHIFT | KMOD_CTRL | KMOD_ALT));
        if (mods & BackendEvent::kShift) mod |= KMOD_LSHIFT;
        if (mods & BackendEvent::kControl) mod |= KMOD_LCTRL;
        if (mods & BackendEvent::kAlt) mod |= KMOD_LALT;
        e->key.keysym.mod = mod;
      }
    }
    return 1;
  }

 public:
  // Under X: each X event comes to TakeEvent ahead of what SDL makes of it.
  void TakeXEvents() {
    SDL_SetEventFilter(&SdlBackend::TakeEvent, this);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

 private:
  static void AudioCallback(void* self, Uint8* stream, int bytes) {
    auto* b = static_cast<SdlBackend*>(self);
    int channels = b->audioFormat_.channels > 0 ? b->audioFormat_.channels : 2;
    int frames = bytes / static_cast<int>(sizeof(float)) / channels;
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    if (b->pull_) b->pull_(b->user_, reinterpret_cast<float*>(stream), frames);
  }

  SdlTextCONVERT toTitle_;
  bool audioInit_ = false;
  SDL_AudioDeviceID device_ = 0;
  AudioPull pull_ = nullptr;
  void* user_ = nullptr;
  AudioFormat audioFormat_;
  std::map<std::uint32_t, SDL_Window*> windows_;
  std::vector<BackendEvent> pending_;
  SDL_Cursor* cursor_ = nullptr;
  // When the display was last read for input, how often, and whether a wait
  // since asks for a fresh read.
  void* display_ = nullptr;  // the X display, under the x11 video driver
  DisplayWATCH watch_;
  Uint32 readAt_ = 0;
  bool mustRead_ = true;
  int wakeFd_ = -1;  // readable when a stop signal came
  unsigned long sentAt_ = 0;  // the next request's serial when a wait last sent and read
  std::uint64_t reads_ = 0;
  // The modifiers of the X key event SDL handed on last, while the key it
  // makes of it is still to come; -1 otherwise.
  int xKeyMods_ = -1;

  // Whether the display's keyboard is on another window of the player than w.
  bool KeyboardWentToAnother(SDL_Window* w) {
    const unsigned long focus = display_ && w ? XKeyboardFocus(display_) : 0;
    if (!focus) return false;
    for (const auto& [id, other] : windows_)
      if (other != w && XWindowOf(other) == focus) return true;
    return false;
  }
};

}  // namespace

// Last: Xlib's names (Expose, None, ...) are macros.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/backend/XDisplayLoss.h"

namespace {

void* XDisplayOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

unsigned long XWindowOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

unsigned long XKeyboardFocus(void* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(static_cast<Display*>(display), &focus, &revert);
  return focus == PointerRoot ? 0 : focus;
}

void SetWindowNameForOlderReaders(SDL_Window* w, const std::string& utf8) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  char* text = const_cast<char*>(utf8.c_str());
  XTextProperty name{};
  // Text each character of which Latin-1 holds becomes STRING, any other
  // COMPOUND_TEXT; a character neither holds comes out as Xlib's default
  // character.
  if (Xutf8TextListToTextProperty(info.info.x11.display, &text, 1, XStdICCTextStyle, &name) < 0) return;
  XSetTextProperty(info.info.x11.display, info.info.x11.window, &name, XA_WM_NAME);
  if (name.value) XFree(name.value);
}

int XKeyEventModifiers(const SDL_SysWMmsg* msg) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return -1;
  const XEvent& x = msg->msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return -1;
  // Mod1 is the Alt keys' modifier on X keyboards.
  return static_cast<int>(((x.xkey.state & ShiftMask) ? BackendEvent::kShift : 0u) |
                          ((x.xkey.state & ControlMask) ? BackendEvent::kControl : 0u) |
                          ((x.xkey.state & Mod1Mask) ? BackendEvent::kAlt : 0u));
}

bool XInputWaiting(void* display) { return XPending(static_cast<Display*>(display)) > 0; }

bool XInputQueued(void* display) { return XEventsQueued(static_cast<Display*>(display), QueuedAlready) > 0; }

unsigned long XNextSerial(void* display) { return XNextRequest(static_cast<Display*>(display)); }

int XConnectionOf(void* display) { return ConnectionNumber(static_cast<Display*>(display)); }

// The video drivers that put windows on a screen someone sees.
bool ShowsWindows(const char* driver) {
  if (!driver) return false;
  for (const char* shows : {"x11", "wayland", "kmsdrm"})
    if (SDL_strcasecmp(driver, shows) == 0) return true;
  return false;
}

// How long a display that dropped its first connection is given before
// the second.
constexpr Uint32 kReconnectDelayMs = 100;

void EndForLostDisplay(void* display) {
  qzx11::OnDisplayLost(static_cast<Display*>(display));
  _exit(1);
}

}  // namespace

// The module's entry (platform/backend/SdlModule.cpp loads it).
extern "C" __attribute__((visibility("default"))) Backend* QzCreateSdlBackend(SdlTextCONVERT toTitle) {
  // A window's pixels go to the display as they are (shared-memory images
  // under X). The drawing-device path SDL would take instead keeps the size
  // it first saw until the window's size change comes back as an event: the
  // first picture after a window is given its size lands shifted by the
  // difference, and made at the first present it remakes the native window
  // where SDL last heard it stood.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A press that comes with the window's gaining the pointer (read in the
  // same pump as the focus change) is a press like any other: SDL would drop
  // one read within a few milliseconds of the focus change.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // A DISPLAY named without a Wayland display asks for X itself: SDL then
  // tries no other driver (one that shows nothing, where the X server does
  // not answer). Where a Wayland display is named SDL chooses, and a stale
  // one is found out below. A driver asked for by name is left to SDL.
  const char* named = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!named || !*named) && x && *x && (!wayland || !*wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // A busy X server may drop a connection while it is being set up: a
  // display that was named is tried once more before it counts as none.
  int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (started != 0 && ((x && *x) || (wayland && *wayland))) {
    SDL_Delay(kReconnectDelayMs);
    started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (started != 0) {
    std::fprintf(stderr, "qzplayer: no display (%s); running headless\n", SDL_GetError());
    return nullptr;
  }
  // Where no display answers, SDL falls back to a driver that shows nothing
  // (a window there is seen by no one and never closed): only a driver that
  // shows windows counts as a display, unless one that does not was asked
  // for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!ShowsWindows(driver)) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!driver || !asked || SDL_strcasecmp(asked, driver) != 0) {
      std::fprintf(stderr, "qzplayer: no display (none of DISPLAY or WAYLAND_DISPLAY answers); running headless\n");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
  }
  if (driver && std::strcmp(driver, "x11") == 0) {
    qzx11::EndWhenTheDisplayIsLost();
  }
  SDL_StartTextInput();
  auto* backend = new SdlBackend(toTitle);
  // A key's modifiers are taken from its X event.
  if (driver && std::strcmp(driver, "x11") == 0) backend->TakeXEvents();
  return backend;
}
