// Keys pressed on an X display as a user would press them (the XTest
// extension), and the window that has the keyboard focus. The X libraries
// are opened at run time: without them Ready() is false and a test skips.
#pragma once

#include <dlfcn.h>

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
    if (open_ && close_ && sync_ && focus_ && keysym_ && keycode_ && fake_) display_ = open_(display.c_str());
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

  // The window that has the keyboard focus (0 none, 1 the window under the
  // pointer).
  unsigned long Focus() {
    unsigned long window = 0;
    int revert = 0;
    focus_(display_, &window, &revert);
    return window;
  }

 private:
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using SyncFn = int (*)(void*, int);
  using FocusFn = int (*)(void*, unsigned long*, int*);
  using KeysymFn = unsigned long (*)(const char*);
  using KeycodeFn = unsigned char (*)(void*, unsigned long);
  using FakeFn = int (*)(void*, unsigned, int, unsigned long);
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
};

}  // namespace qztest
