// The end of a program whose X display went away (the server ended, the
// connection broke). Xlib's own answer is exit(), which runs the exit-time
// teardown of whatever holds the display: that waits on the dead connection
// and spins for ever. The program ends at once instead, with status 1 and a
// word why. For the modules that talk to an X display (the SDL backend and
// the GTK dialogs): the handler is one for the process, so each installs it
// after its library has opened the display (and set its own). The SDL
// backend also watches its connection from a thread, which ends the program
// the same way while the main thread is held elsewhere. A connection that
// Xlib gives up because it or the library under it could not have memory
// for what the server sent (input, replies, the queue of events) is no lost
// display: the program then ends as memory running out does, with that
// message.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/backend/MemoryRanOut.h"

namespace qzx11 {

// The connection under a display and its error, looked up while memory is
// there (the libraries are Xlib's own).
inline void* (*g_connectionOf)(Display*) = nullptr;
inline int (*g_connectionError)(void*) = nullptr;
constexpr int kConnectionClosedForMemory = 3;

// lackOfMemory: errno said so when the connection was given up. Xlib gives
// it up itself, its connection still sound, where an event cannot be queued
// for lack of memory (errno then says so); a connection that failed has its
// own error, which holds whatever errno was left.
inline bool ClosedForLackOfMemory(Display* display, bool lackOfMemory) {
  if (!display || !g_connectionOf || !g_connectionError) return false;
  void* connection = g_connectionOf(display);
  if (!connection) return false;
  const int error = g_connectionError(connection);
  return error == kConnectionClosedForMemory || (error == 0 && lackOfMemory);
}

// Also called by the thread that watches the connection: whichever finds
// the loss first says it and ends the program; the other waits for the end.
inline int OnDisplayLost(Display* display) {
  const bool lackOfMemory = errno == ENOMEM;
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    for (;;) pause();
  if (ClosedForLackOfMemory(display, lackOfMemory)) qzmemory::EndAsMemoryRanOut();
  static const char kLost[] = "qzplayer: the connection to the display was lost; ending\n";
  ssize_t written = write(2, kLost, sizeof kLost - 1);
  (void)written;
  _exit(1);
}

inline void EndWhenTheDisplayIsLost() {
  if (!g_connectionOf) {
    if (void* bridge = dlopen("libX11-xcb.so.1", RTLD_NOW | RTLD_LOCAL))
      g_connectionOf = reinterpret_cast<void* (*)(Display*)>(dlsym(bridge, "XGetXCBConnection"));
    if (void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL))
      g_connectionError = reinterpret_cast<int (*)(void*)>(dlsym(xcb, "xcb_connection_has_error"));
  }
  XSetIOErrorHandler(&OnDisplayLost);
}

}  // namespace qzx11
