// PostScript pictures drawn by the platform's PostScript interpreter
// (Ghostscript). The interpreter runs in a helper program of its own
// (qzpostscript, platform/codecs/gs/PostScriptHelper.cpp), started for each
// picture: the player never loads it. It runs in its safe mode and is handed
// the program itself, never a file name: it opens no file but its own
// resources and those of a temporary folder of the run's own (removed after
// it), and starts no program; a page size set by the program is ignored. The
// helper's processor time, real time and address space are bounded.
// Nothing above the platform layer sees the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codecs/Codecs.h"

// Answers of RenderPostScriptMemory besides 0.
enum : int {
  kPostScriptFailed = -1,    // the program failed, showed no page or ran out of memory
  kPostScriptTooLarge = -2,  // the picture would be larger than maxPixels
  kPostScriptNoMemory = -3,
  kPostScriptMissing = -4,   // the interpreter's helper program cannot be started
  kPostScriptStopped = -5,   // the run was stopped at one of its time limits
};

// The time a run may take, and what it took.
struct PostScriptTIME {
  double cpuSeconds = 10;   // processor time of the interpreter
  double realSeconds = 10;  // time from its start to its end (a headless
                            // run's clock is virtual: it counts none)
  double cpuUsed = 0;       // answers: what the run took of each
  double realUsed = 0;
};

// The picture an encapsulated PostScript program draws over its bounding
// box (left, bottom, right, top in points), on white, as width x height
// pixels: out gets kCodecBgr rows, top row first. With a window (left, top,
// width, height in those pixels, from the top left) only that part of the
// picture is drawn, at the same resolution, and out holds it alone. The run
// is stopped when it takes more of either time than time allows.
int RenderPostScriptMemory(const std::uint8_t* program, std::size_t size, const double box[4], int width,
                           int height, CodecIMAGE& out, std::uint64_t maxPixels, PostScriptTIME& time,
                           const int* window = nullptr);
