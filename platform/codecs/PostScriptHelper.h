// The PostScript interpreter's helper program: what the player hands it and
// what it answers (only codecs/gs/PostScriptHelper.cpp includes the
// interpreter's headers, and only the helper links the interpreter).
//
// The player starts the helper for one picture with posix_spawn, so that the
// interpreter runs in a new program image that holds none of the player's
// threads or locks, with the arguments
//   folder width height xDpi yDpi cpuSeconds memoryBytes
// The folder is a new empty folder of the run's own (also the helper's
// temporary folder); it holds the program, kPostScriptProgramFile, which the
// helper reads and removes before the interpreter starts. The helper bounds
// its own processor time and address space (setrlimit) to the two limits,
// runs the program as the interpreter's standard input in its safe mode on a
// fixed page of width x height pixels at xDpi x yDpi dots per inch, white
// where nothing is painted, and writes the first page shown into
// kPostScriptPageFile as a binary portable pixmap. When the interpreter has
// started and first asks for the program, the helper writes the processor
// time it has taken so far (its start-up, the same for every picture) into
// kPostScriptStartFile, as whole microseconds in decimal; the player counts
// a picture's time from there. It exits with 0 when the page was written, 1
// when the program failed or showed no page, 2 when its arguments are
// wrong.
#pragma once

// The helper's file, looked for next to the program.
constexpr const char* kPostScriptHelper = "qzpostscript";
constexpr const char* kPostScriptProgramFile = "program.ps";
constexpr const char* kPostScriptPageFile = "page.ppm";
constexpr const char* kPostScriptStartFile = "started";
// Processor time the helper may take to start, above a picture's own bound
// (seconds).
constexpr int kPostScriptStartSeconds = 3;
