// The end of a program whose X display went away (the server ended, the
// connection broke). Xlib's own answer is exit(), which runs the exit-time
// teardown of whatever holds the display: that waits on the dead connection
// and spins for ever. The program ends at once instead, with status 1 and a
// word why. For the modules that talk to an X display (the SDL backend and
// the GTK dialogs): the handler is one for the process, so each installs it
// after its library has opened the display (and set its own). The SDL
// backend also watches its connection from a thread, which ends the program
// the same way while the main thread is held elsewhere.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

namespace qzx11 {

// Also called by the thread that watches the connection: whichever finds
// the loss first says it and ends the program; the other waits for the end.
inline int OnDisplayLost(Display*) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    for (;;) pause();
  static const char kText[] = "qzplayer: the connection to the display was lost; ending\n";
  ssize_t written = write(2, kText, sizeof kText - 1);
  (void)written;
  _exit(1);
}

inline void EndWhenTheDisplayIsLost() { XSetIOErrorHandler(&OnDisplayLost); }

}  // namespace qzx11
