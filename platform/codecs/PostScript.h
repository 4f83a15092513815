// PostScript pictures drawn by the platform's PostScript interpreter
// (Ghostscript). The interpreter lives in a module of its own
// (libqz_gs.so, platform/codecs/gs/GhostscriptModule.cpp), loaded the first
// time a picture needs it. It runs in its safe mode and is handed the
// program itself, never a file name: it opens no file but its own resources
// and those of a temporary folder of the run's own (removed after it), and
// starts no program; a page size set by the program is ignored. It runs in
// a child process, stopped after 10 seconds. Nothing above the platform
// layer sees the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codecs/Codecs.h"

// Answers of RenderPostScriptMemory besides 0.
enum : int {
  kPostScriptFailed = -1,    // the program failed, showed no page or ran too long
  kPostScriptTooLarge = -2,  // the picture would be larger than maxPixels
  kPostScriptNoMemory = -3,
  kPostScriptMissing = -4,   // the interpreter's module cannot be loaded
};

// The picture an encapsulated PostScript program draws over its bounding
// box (left, bottom, right, top in points), on white, as width x height
// pixels: out gets kCodecBgr rows, top row first.
int RenderPostScriptMemory(const std::uint8_t* program, std::size_t size, const double box[4], int width,
                           int height, CodecIMAGE& out, std::uint64_t maxPixels);
