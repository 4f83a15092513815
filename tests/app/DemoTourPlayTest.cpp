// The bundled demo title as `make demo` plays it without a display: headless,
// a frame every half second. The tour shows what it names: the heading bars
// carry their text, the text page's typeset text shows (its paragraphs' last
// lines set flush, not spread), the sounds page is heard (the chime, then the
// MIDI tune), and the script page's program runs by itself and moves its boxes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/FrameFiles.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

namespace demotour {

constexpr std::uint32_t kBar = 0x3060A0;      // the heading bars' fill
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kWindow = 0x404040;  // the title's window colour
constexpr std::uint32_t kLeftBox = 0xC04040;  // the script page's box "Left"

// The title's menu bar takes the first rows of a frame; the page starts
// below it.
constexpr int kMenuRows = 19;

// The colour at page point (x, y).
std::uint32_t At(const GdiSurface& f, int x, int y) {
  y += kMenuRows;
  return x < f.width && y < f.height ? f.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
}

// The pixels of page rectangle r that keep takes.
int Count(const GdiSurface& f, RECT r, bool (*keep)(std::uint32_t)) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += keep(At(f, x, y));
  return n;
}

bool IsWhite(std::uint32_t c) { return c == kWhite; }
bool IsDark(std::uint32_t c) { return (c & 0xFF) < 0x80 && (c >> 8 & 0xFF) < 0x80 && (c >> 16 & 0xFF) < 0x80; }

// A heading bar at box: filled with the bar colour at its corner, white
// letters inside.
bool HeadingWithText(const GdiSurface& f, RECT box) {
  return At(f, box.left + 4, box.top + 4) == kBar && At(f, box.right - 4, box.bottom - 4) == kBar &&
         Count(f, box, IsWhite) > 150;
}

// The text page: its white frame from (40, 40) on the window colour, dark
// typeset letters inside it.
bool TextPage(const GdiSurface& f) {
  return At(f, 32, 35) == kWindow && At(f, 620, 240) == kWindow && At(f, 45, 45) == kWhite &&
         Count(f, RECT{48, 46, 575, 390}, IsDark) > 2000;
}

// The text page's paragraphs are set flush left: the last lines of the first
// paragraph ("long lines wrap inside the frame.") and of the link paragraph
// ("Click here to go back to the first page.") end well before the frame's
// right edge instead of being spread across it.
bool LastLinesSpread(const GdiSurface& f) {
  return Count(f, RECT{440, 173, 578, 190}, IsDark) > 0 || Count(f, RECT{440, 287, 578, 304}, IsDark) > 0;
}

// The loudest sample of seconds [from, to) of a wave file of 32-bit float
// stereo samples at 44.1 kHz.
float Peak(const std::vector<char>& wave, double from, double to) {
  std::size_t at = 12, size = 0;
  while (at + 8 <= wave.size()) {
    std::uint32_t n = 0;
    std::memcpy(&n, wave.data() + at + 4, 4);
    if (std::memcmp(wave.data() + at, "data", 4) == 0) {
      size = std::min<std::size_t>(n, wave.size() - at - 8);
      at += 8;
      break;
    }
    at += 8 + n + (n & 1);
  }
  float peak = 0;
  const std::size_t first = static_cast<std::size_t>(from * 44100) * 2, last = static_cast<std::size_t>(to * 44100) * 2;
  for (std::size_t i = first; i < last && (i + 1) * 4 <= size; ++i) {
    float v = 0;
    std::memcpy(&v, wave.data() + at + i * 4, 4);
    peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

TEST(DemoTour, ShowsItsHeadingsTextSoundAndScript) {
  const fs::path title = fs::path(QZ_BINARY_DIR) / "demo" / "demo.qzr";
  ASSERT_TRUE(fs::exists(title));
  const fs::path folder = fs::temp_directory_path() / ("qz-demotour-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The tour reaches the script page a little after a minute and a half.
  std::string out, err;
  ASSERT_EQ(qztest::RunProgramCapture(folder,
                                      {(fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(), "--headless",
                                       "--until", "100000", "--every", "500", "--out", (folder / "frames").string(),
                                       "--audio", (folder / "heard.wav").string(), title.string()},
                                      out, err),
            0)
      << err;
  std::vector<GdiSurface> frames;
  ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
  ASSERT_GE(frames.size(), 150u);
  int welcome = 0, bands = 0, text = 0, spread = 0, scripted = 0;
  for (const GdiSurface& f : frames) {
    welcome += HeadingWithText(f, RECT{40, 30, 600, 110});
    bands += HeadingWithText(f, RECT{40, 40, 600, 140});
    text += TextPage(f);
    spread += TextPage(f) && LastLinesSpread(f);
    // "Left" moved 60 pixels to the right by the page's program.
    scripted += At(f, 250, 180) == kLeftBox && At(f, 120, 180) != kLeftBox;
  }
  EXPECT_GT(welcome, 0) << "the first page's heading has its text";
  EXPECT_GT(bands, 0) << "the transition pages' headings have their text";
  EXPECT_GT(text, 0) << "the text page's typeset text shows";
  EXPECT_EQ(spread, 0) << "the last lines of the text page's paragraphs end flush left";
  EXPECT_GT(scripted, 0) << "the script page's program ran";

  // The sounds page: the chime, and once it has died away the tune.
  std::ifstream in(folder / "heard.wav", std::ios::binary);
  const std::vector<char> wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  double chime = -1;
  for (int s = 0; s < 100 && chime < 0; ++s)
    if (Peak(wave, s, s + 1) > 0.1f) chime = s;
  ASSERT_GE(chime, 0) << "nothing heard";
  EXPECT_GT(Peak(wave, chime + 3, chime + 4), 0.01f) << "the tune after the chime";
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace demotour
