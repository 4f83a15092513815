/*
 * Checks a gallery title by playing it twice at once and comparing the results. CheckTitle has the
 * title written into a temporary folder, starts both runs on the same events file and waits for
 * them before judging anything. The runs are held against each other first, then the first run's
 * frames and audio hash against the approved copies, which are only read here. Whatever differs is
 * copied to the build's output folder and gathered into one failure message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/PngFile.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleWriter.h"

namespace fs = std::filesystem;

namespace gallery {

namespace {

const fs::path kApproved = fs::path(QZ_SOURCE_DIR) / "tests" / "gallery" / "approved";
const fs::path kOutput = fs::path(QZ_BINARY_DIR) / "gallery";

// Pads to five digits without an extension, so 7 gives "frame-00007" and callers add ".png",
// ".new.png" and the like.
std::string FrameName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d", number);
  return name;
}

// A file that can't be opened gives an empty string, which is how missing audio or a missing
// approved hash shows up in CheckTitle.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// 64-bit FNV-1a of the bytes, as sixteen hex digits.
std::string Hash(const std::string& bytes) {
  unsigned long long h = 14695981039346656037ull;
  // Taking the bytes as unsigned keeps values from 0x80 up from being sign-extended into the upper
  // bits of h. The multiplication is meant to wrap at 64 bits.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", h);
  return text;
}

bool SamePixels(const GdiSurface& a, const GdiSurface& b) {
  // The sizes must be compared too: 2 by 3 and 3 by 2 hold equally many pixels.
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The approved frame faded to grey with every pixel that changed in red;
// where the sizes differ, the new frame faded with its whole edge in red.
GdiSurface ChangedPixels(const GdiSurface& approved, const GdiSurface& fresh) {
  const bool sameSize = approved.width == fresh.width && approved.height == fresh.height;
  GdiSurface out;
  out.width = fresh.width;
  out.height = fresh.height;
  out.pixels.resize(fresh.pixels.size());
  for (int y = 0; y < fresh.height; ++y)
    for (int x = 0; x < fresh.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * fresh.width + x;
      // With different sizes an index into the new frame need not exist in the approved one, so
      // only the new frame is read then.
      const std::uint32_t c = sameSize ? approved.pixels[at] : fresh.pixels[at];
      // Halving the average and adding 128 keeps the greys between 128 and 255, so red stands out:
      // 0x204060 averages 64 and becomes 160, black becomes 128.
      const std::uint32_t grey = (((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3 / 2 + 128;
      const bool changed = sameSize ? approved.pixels[at] != fresh.pixels[at]
                                    : x == 0 || y == 0 || x == fresh.width - 1 || y == fresh.height - 1;
      out.pixels[at] = changed ? 0xFF0000 : (grey << 16) | (grey << 8) | grey;
    }
  return out;
}

struct RUN {
  // Stays nonzero until the program's exit code replaces it, so a run without a result can't pass
  // as a success.
  int exit = -1;
  std::string err;
  fs::path frames, audio;
};

}  // namespace

bool WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The ASSERT macros return from here at once, leaving the temporary folder in place, while EXPECT
// notes the failure and lets the remaining comparisons go on.
void CheckTitle(const TITLE& title) {
  const fs::path folder = qztest::MakeTempFolder((std::string("gallery-") + title.name).c_str());
  const fs::path path = title.write(folder);
  ASSERT_FALSE(path.empty()) << "the title could not be written";
  const fs::path events = folder / "events.txt";
  {
    // The inner block closes the stream, so the events are on disk before either player opens the
    // file.
    std::ofstream out(events);
    out << title.events;
  }
  const fs::path bin = fs::path(QZ_BINARY_DIR) / "bin";
  // Two runs at once: the virtual clock makes them agree byte for byte.
  RUN runs[2];
  auto play = [&](RUN& run, int n) {
    // Each run in a folder of its own, where its output is caught.
    const fs::path where = folder / ("run-" + std::to_string(n));
    fs::create_directories(where);
    run.frames = folder / ("frames-" + std::to_string(n));
    run.audio = folder / ("audio-" + std::to_string(n) + ".wav");
    std::string out;
    run.exit = qztest::RunProgramCapture(
        where,
        {(bin / "qzplayer").string(), "--headless", "--until", std::to_string(title.untilMs), "--every",
         std::to_string(title.everyMs), "--out", run.frames.string(), "--events", events.string(), "--audio",
         run.audio.string(), path.string()},
        out, run.err);
  };
  // std::ref is needed because std::thread copies its arguments, and the results would land in the
  // copy. Each run writes only to its own RUN and its own numbered paths, and neither is read
  // until after the join.
  std::thread second(play, std::ref(runs[1]), 1);
  play(runs[0], 0);
  second.join();
  for (const RUN& run : runs) {
    ASSERT_EQ(run.exit, 0) << run.err;
    // The run's closing count of frames is all it may say.
    const bool countOnly = run.err.rfind("qzplayer: ", 0) == 0 && run.err.find(" frames written to ") != std::string::npos &&
                           run.err.find('\n') == run.err.size() - 1;
    if (!title.spokeWaiting) {
      EXPECT_TRUE(countOnly) << "the player spoke during an ordinary title:\n" << run.err;
    }
  }

  const fs::path approved = kApproved / title.name;
  const fs::path output = kOutput / title.name;
  // Clears what an earlier check left, so every file found here afterwards belongs to this one.
  fs::remove_all(output);
  fs::create_directories(output);
  std::vector<std::string> differences;
  for (const FRAME& frame : title.frames) {
    const std::string name = FrameName(frame.number);
    GdiSurface fresh, again, kept;
    ASSERT_TRUE(ReadPngFile((runs[0].frames / (name + ".png")).string(), fresh)) << name << ": no such frame";
    ASSERT_TRUE(ReadPngFile((runs[1].frames / (name + ".png")).string(), again)) << name;
    EXPECT_TRUE(SamePixels(fresh, again)) << name << " (" << frame.shows << ") differs between two runs";
    const fs::path newFile = output / (name + ".new.png");
    if (frame.waiting) {
      // Written for the person who approves it once the fault is mended.
      fs::copy_file(runs[0].frames / (name + ".png"), output / (name + ".waiting.png"),
                    fs::copy_options::overwrite_existing);
      continue;
    }
    // A missing approved copy counts as a difference, so a newly added frame fails until it has
    // been approved.
    const bool have = ReadPngFile((approved / (name + ".png")).string(), kept);
    if (have && SamePixels(kept, fresh)) continue;
    fs::copy_file(runs[0].frames / (name + ".png"), newFile, fs::copy_options::overwrite_existing);
    std::string what = newFile.string();
    if (have) {
      const fs::path diffFile = output / (name + ".changed.png");
      WritePngFile(diffFile.string(), ChangedPixels(kept, fresh));
      what += " (changed pixels: " + diffFile.string() + ")";
    } else {
      what += " (no approved copy)";
    }
    differences.push_back(std::string(frame.shows) + ": " + what);
  }

  const std::string sound = Slurp(runs[0].audio);
  EXPECT_FALSE(sound.empty()) << "no audio written";
  EXPECT_EQ(sound, Slurp(runs[1].audio)) << "the audio differs between two runs";
  const std::string hash = Hash(sound);
  // The approved file must hold the sixteen digits and one line break, the same form in which the
  // new hash is written below.
  if (!title.audioWaiting && Slurp(approved / "audio.fnv") != hash + "\n") {
    fs::copy_file(runs[0].audio, output / "audio.new.wav", fs::copy_options::overwrite_existing);
    differences.push_back("what is heard: " + (output / "audio.new.wav").string());
  }
  std::ofstream(output / (title.audioWaiting ? "audio.waiting.fnv" : "audio.new.fnv")) << hash << "\n";

  std::string list;
  for (const std::string& d : differences) list += "\n  " + d;
  EXPECT_TRUE(differences.empty()) << "frames or sound of \"" << title.name
                                   << "\" differ from the approved copies; look at them, then `make "
                                      "gallery-approve` takes the new ones:"
                                   << list;
  // Kept after a failure so both runs can be examined; the pictures copied to the output folder
  // don't depend on it.
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace gallery
