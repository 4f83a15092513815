// Keys pressed on an X display as a user would press them (the XTest
// extension), the pointer moved and clicked, a window's close button (the
// desktop's close request), a window resized as a desktop resizes it, a
// window of another program covering part of the screen, the
// window that has the keyboard focus, the keys that reached a window, and
// the top-level window a program shows, and where it stands; a point of
// the screen read. The X libraries are opened at run time:
// without them Ready() is false and a test skips.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace qztest {

class XKEYBOARD {
 public:
  explicit XKEYBOARD(const std::string& display) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) return;
    open_ = reinterpret_cast<OpenFn>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<CloseFn>(dlsym(x11_, "XCloseDisplay"));
    sync_ = reinterpret_cast<SyncFn>(dlsym(x11_, "XSync"));
    focus_ = reinterpret_cast<FocusFn>(dlsym(x11_, "XGetInputFocus"));
    keysym_ = reinterpret_cast<KeysymFn>(dlsym(x11_, "XStringToKeysym"));
    keycode_ = reinterpret_cast<KeycodeFn>(dlsym(x11_, "XKeysymToKeycode"));
    fake_ = reinterpret_cast<FakeFn>(dlsym(xtst_, "XTestFakeKeyEvent"));
    motion_ = reinterpret_cast<MotionFn>(dlsym(xtst_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<FakeFn>(dlsym(xtst_, "XTestFakeButtonEvent"));
    atom_ = reinterpret_cast<AtomFn>(dlsym(x11_, "XInternAtom"));
    send_ = reinterpret_cast<SendFn>(dlsym(x11_, "XSendEvent"));
    tree_ = reinterpret_cast<TreeFn>(dlsym(x11_, "XQueryTree"));
    property_ = reinterpret_cast<PropertyFn>(dlsym(x11_, "XGetWindowProperty"));
    attributes_ = reinterpret_cast<AttributesFn>(dlsym(x11_, "XGetWindowAttributes"));
    free_ = reinterpret_cast<FreeFn>(dlsym(x11_, "XFree"));
    handler_ = reinterpret_cast<HandlerFn>(dlsym(x11_, "XSetErrorHandler"));
    resize_ = reinterpret_cast<ResizeFn>(dlsym(x11_, "XResizeWindow"));
    select_ = reinterpret_cast<SelectFn>(dlsym(x11_, "XSelectInput"));
    check_ = reinterpret_cast<CheckFn>(dlsym(x11_, "XCheckWindowEvent"));
    if (select_ && check_ && open_ && close_ && sync_ && focus_ && keysym_ && keycode_ && fake_ && motion_ && button_ && atom_ && send_ &&
        tree_ && property_ && attributes_ && free_ && handler_ && resize_) {
      display_ = open_(display.c_str());
      // A window that went between two requests is no failure of the test.
      if (display_) handler_(+[](Display*, XErrorEvent*) { return 0; });
    }
  }
  ~XKEYBOARD() {
    if (display_) close_(display_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  XKEYBOARD(const XKEYBOARD&) = delete;
  XKEYBOARD& operator=(const XKEYBOARD&) = delete;

  bool Ready() const { return display_ != nullptr; }

  // Presses and lets go of the key of an X key name ("Escape", "Right").
  void Press(const char* name) {
    const unsigned char code = keycode_(display_, keysym_(name));
    fake_(display_, code, 1, 0);
    fake_(display_, code, 0, 0);
    sync_(display_, 0);
  }

  // Presses the key of an X key name (down true) or lets it go.
  void Hold(const char* name, bool down) {
    fake_(display_, keycode_(display_, keysym_(name)), down ? 1 : 0, 0);
    sync_(display_, 0);
  }

  // Holds the keys down in their order and lets them go in the reverse
  // order ({"Alt_L", "F4"}).
  void Chord(std::initializer_list<const char*> names) {
    for (const char* name : names) fake_(display_, keycode_(display_, keysym_(name)), 1, 0);
    for (auto k = names.end(); k != names.begin();) fake_(display_, keycode_(display_, keysym_(*--k)), 0, 0);
    sync_(display_, 0);
  }

  // Moves the pointer to a point of the screen.
  void MovePointer(int x, int y) {
    motion_(display_, -1, x, y, 0);
    sync_(display_, 0);
  }

  // Presses and lets go of the left button at a point of the screen.
  void Click(int x, int y) {
    motion_(display_, -1, x, y, 0);
    button_(display_, 1, 1, 0);
    button_(display_, 1, 0, 0);
    sync_(display_, 0);
  }

  // Presses the left button at a point of the screen and lets it go holdMs
  // later, as a quick tap does.
  void ClickHeld(int x, int y, int holdMs) {
    motion_(display_, -1, x, y, 0);
    button_(display_, 1, 1, 0);
    sync_(display_, 0);
    usleep(static_cast<useconds_t>(holdMs) * 1000);
    button_(display_, 1, 0, 0);
    sync_(display_, 0);
  }

  // Presses (down true) or lets go of the left button at a point of the
  // screen.
  void Button(int x, int y, bool down) {
    motion_(display_, -1, x, y, 0);
    button_(display_, 1, down ? 1 : 0, 0);
    sync_(display_, 0);
  }

  // The colour (0xRRGGBB) the screen shows at a point; false when it
  // cannot be read.
  bool ScreenPixel(int x, int y, unsigned long& rgb) {
    using GetImageFn = XImage* (*)(void*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    auto get = reinterpret_cast<GetImageFn>(dlsym(x11_, "XGetImage"));
    if (!get) return false;
    XImage* image = get(display_, DefaultRootWindow(static_cast<Display*>(display_)), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    rgb = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return true;
  }

  // Asks the window to close, as a desktop's close button does
  // (WM_DELETE_WINDOW of the window's protocols).
  void PressCloseButton(unsigned long window) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom_(display_, "WM_PROTOCOLS", 0);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom_(display_, "WM_DELETE_WINDOW", 0));
    e.xclient.data.l[1] = CurrentTime;
    send_(display_, window, 0, NoEventMask, &e);
    sync_(display_, 0);
  }

  // A window of one colour over a rectangle of the screen, as another
  // program's window stands over what it covers; Uncover takes it away
  // (what it covered is exposed). 0 when it cannot be made.
  unsigned long Cover(int x, int y, int width, int height, unsigned long rgb) {
    using CreateFn = Window (*)(void*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long);
    using MapFn = int (*)(void*, Window);
    auto create = reinterpret_cast<CreateFn>(dlsym(x11_, "XCreateSimpleWindow"));
    auto map = reinterpret_cast<MapFn>(dlsym(x11_, "XMapRaised"));
    if (!create || !map) return 0;
    const Window w = create(display_, DefaultRootWindow(static_cast<Display*>(display_)), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, rgb);
    if (w) map(display_, w);
    sync_(display_, 0);
    return w;
  }
  void Uncover(unsigned long cover) {
    using DestroyFn = int (*)(void*, Window);
    if (auto destroy = reinterpret_cast<DestroyFn>(dlsym(x11_, "XDestroyWindow"))) destroy(display_, cover);
    sync_(display_, 0);
  }

  // Gives a top-level window a new size, as a desktop does when its edge
  // is dragged.
  void Resize(unsigned long window, int width, int height) {
    resize_(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    sync_(display_, 0);
  }

  // Where a top-level window stands on the screen (no desktop frames it
  // here); false when it cannot be asked.
  bool Place(unsigned long window, int& x, int& y, int& width, int& height) {
    XWindowAttributes seen{};
    if (!attributes_(display_, window, &seen)) return false;
    x = seen.x;
    y = seen.y;
    width = seen.width;
    height = seen.height;
    return true;
  }

  // The shown top-level window of the process (its _NET_WM_PID), or 0.
  unsigned long ShownWindowOf(long pid) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const Window rootOfScreen = DefaultRootWindow(static_cast<Display*>(display_));
    if (!tree_(display_, rootOfScreen, &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    const Atom pidAtom = atom_(display_, "_NET_WM_PID", 1);
    for (unsigned i = 0; i < count && !found && pidAtom; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (property_(display_, children[i], pidAtom, 0, 1, 0, AnyPropertyType, &type, &format, &items, &after,
                    &data) == Success &&
          data) {
        const bool his = format == 32 && items == 1 && *reinterpret_cast<long*>(data) == pid;
        free_(data);
        XWindowAttributes seen{};
        if (his && attributes_(display_, children[i], &seen) && seen.map_state == IsViewable) found = children[i];
      }
    }
    if (children) free_(children);
    return found;
  }

  // A property of a window as it is stored, bytes as they stand, and its
  // type's name; false when the window has none.
  bool Property(unsigned long window, const char* name, std::string& bytes, std::string& type) {
    Atom got = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = atom_(display_, name, 1);
    if (!atom || property_(display_, window, atom, 0, 4096, 0, AnyPropertyType, &got, &format, &items, &after,
                           &data) != Success || !data || format != 8) {
      if (data) free_(data);
      return false;
    }
    bytes.assign(reinterpret_cast<const char*>(data), items);
    free_(data);
    using NameFn = char* (*)(void*, Atom);
    auto atomName = reinterpret_cast<NameFn>(dlsym(x11_, "XGetAtomName"));
    char* text = atomName ? atomName(display_, got) : nullptr;
    type = text ? text : "";
    if (text) free_(text);
    return true;
  }

  // A text property as a reader that converts it by its type reads it,
  // in UTF-8; false when the window has none or it cannot be read.
  bool PropertyText(unsigned long window, const char* name, std::string& utf8) {
    using GetFn = int (*)(void*, Window, XTextProperty*, Atom);
    using ListFn = int (*)(void*, const XTextProperty*, char***, int*);
    using FreeListFn = void (*)(char**);
    auto get = reinterpret_cast<GetFn>(dlsym(x11_, "XGetTextProperty"));
    auto list = reinterpret_cast<ListFn>(dlsym(x11_, "Xutf8TextPropertyToTextList"));
    auto freeList = reinterpret_cast<FreeListFn>(dlsym(x11_, "XFreeStringList"));
    const Atom atom = atom_(display_, name, 1);
    XTextProperty text{};
    if (!get || !list || !freeList || !atom || !get(display_, window, &text, atom)) return false;
    char** parts = nullptr;
    int count = 0;
    const int status = list(display_, &text, &parts, &count);
    if (text.value) free_(text.value);
    if (status != Success || count < 1) return false;
    utf8 = parts[0];
    freeList(parts);
    return true;
  }

  // The window that has the keyboard focus (0 none, 1 the window under the
  // pointer).
  unsigned long Focus() {
    unsigned long window = 0;
    int revert = 0;
    focus_(display_, &window, &revert);
    return window;
  }

  // The screen's root window (where the keyboard goes back to from a
  // window that gives it back to its parent).
  unsigned long Root() { return DefaultRootWindow(static_cast<Display*>(display_)); }

  // The X server tells this connection too of each key pressed in the
  // window from now on, as it tells the window's own program: the server's
  // word on which keys reached the window.
  void WatchKeys(unsigned long window) {
    select_(display_, window, KeyPressMask);
    sync_(display_, 0);
  }

  // The presses of the key (an X key name) that reached the watched window
  // since the last look.
  int KeysReached(unsigned long window, const char* name) {
    sync_(display_, 0);
    const unsigned code = keycode_(display_, keysym_(name));
    int n = 0;
    XEvent e{};
    while (check_(display_, window, KeyPressMask, &e))
      if (e.type == KeyPress && e.xkey.keycode == code) ++n;
    return n;
  }

 private:
  using SelectFn = int (*)(void*, Window, long);
  using CheckFn = int (*)(void*, Window, long, XEvent*);
  SelectFn select_ = nullptr;
  CheckFn check_ = nullptr;
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using SyncFn = int (*)(void*, int);
  using FocusFn = int (*)(void*, unsigned long*, int*);
  using KeysymFn = unsigned long (*)(const char*);
  using KeycodeFn = unsigned char (*)(void*, unsigned long);
  using FakeFn = int (*)(void*, unsigned, int, unsigned long);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using AtomFn = Atom (*)(void*, const char*, int);
  using SendFn = int (*)(void*, Window, int, long, XEvent*);
  using TreeFn = int (*)(void*, Window, Window*, Window*, Window**, unsigned*);
  using PropertyFn = int (*)(void*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*,
                             unsigned char**);
  using AttributesFn = int (*)(void*, Window, XWindowAttributes*);
  using FreeFn = int (*)(void*);
  using HandlerFn = void* (*)(int (*)(Display*, XErrorEvent*));
  using ResizeFn = int (*)(void*, Window, unsigned, unsigned);
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  SyncFn sync_ = nullptr;
  FocusFn focus_ = nullptr;
  KeysymFn keysym_ = nullptr;
  KeycodeFn keycode_ = nullptr;
  FakeFn fake_ = nullptr;
  MotionFn motion_ = nullptr;
  FakeFn button_ = nullptr;
  AtomFn atom_ = nullptr;
  SendFn send_ = nullptr;
  TreeFn tree_ = nullptr;
  PropertyFn property_ = nullptr;
  AttributesFn attributes_ = nullptr;
  FreeFn free_ = nullptr;
  HandlerFn handler_ = nullptr;
  ResizeFn resize_ = nullptr;
};

}  // namespace qztest
