// The operations of the PostScript interpreter's module (only
// codecs/gs/GhostscriptModule.cpp includes the interpreter's headers).
#pragma once

#include <cstddef>

struct PostScriptFUNCS {
  // Runs the program (read as the interpreter's standard input) in the
  // interpreter's safe mode, in a child process, on a fixed page of width x
  // height pixels at xDpi x yDpi dots per inch, white where nothing is
  // painted, and writes the first page shown as width x height x 3 bytes
  // (red, green, blue), top row first. 0, or -1 when the program failed,
  // showed no page or ran for more than 10 seconds.
  int (*render)(const char* program, std::size_t size, int width, int height, double xDpi, double yDpi,
                unsigned char* rgb);
};
// The module's file, looked for next to the program; its entry
// QzGhostscript answers the operations above.
constexpr const char* kPostScriptModule = "libqz_gs.so";
