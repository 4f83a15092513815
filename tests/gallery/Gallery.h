// The gallery of ordinary titles: each is written the way an author makes
// one, played headless by the program with its input, and a few chosen
// frames and what was heard are held against the approved copies kept in
// tests/gallery/approved/<title>/.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gallery {

// A frame of a run by its number (frame-NNNNN.png of a run written every
// `every` ms), with what it shows; `waiting` names the fault that still
// keeps it from being approved (the frame is written, not compared).
struct FRAME {
  int number;
  const char* shows;
  const char* waiting = nullptr;
};

struct TITLE {
  const char* name;
  // Writes the title (and its media) into the folder; answers the file to
  // play, or empty when something could not be written.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> write;
  const char* events;  // the events file's text
  int untilMs;
  int everyMs;
  std::vector<FRAME> frames;
  // What was heard is compared too, unless this names a fault in the way.
  const char* audioWaiting = nullptr;
  // The player says nothing but its count of frames, unless this names a
  // fault that makes it speak.
  const char* spokeWaiting = nullptr;
};

// Plays the title twice and checks both runs agree, then holds the chosen
// frames and the audio against the approved copies. Differences and frames
// waiting for a mend are written to build/.../gallery/<title>/ (new frame,
// and a picture of the changed pixels); the test fails naming them.
void CheckTitle(const TITLE& title);

// Colours as authors name them (0xRRGGBB), as drawing objects store them.
inline int Stored(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

bool WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

}  // namespace gallery
