// Two titles that hand over to each other in the same play window, played
// by the program: one stands in a window of its own, the other on a black
// screen. After each switch the window looks as it does when that title is
// started directly: the black screen comes with the one title and goes with
// it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FrameFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"

namespace fs = std::filesystem;

namespace titleswitchplay {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlack = 0x000000;
// Stored colour words hold red in the low byte.
constexpr int kStoredMagenta = 0xFF00FF;
constexpr int kStoredGreen = 0x00FF00;

const fs::path kBin = fs::path(QZ_BINARY_DIR) / "bin";

std::uint32_t At(const GdiSurface& image, int x, int y) {
  return x < image.width && y < image.height ? image.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
}

// A 640 x 480 title centred on the 800 x 600 screen, its box at (20, 20) to
// (80, 80) of the page; a second after its page was entered it hands the
// window over to the other title.
void WriteTitle(const fs::path& path, bool blackScreen, int boxColour, const char* other) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
  ws->PosInScreen = 0;
  ws->BlackScreen = blackScreen ? 1 : 0;
  PageNODE* page = qztest::AddTopPage(doc, "Home");
  qztest::AddFilledBox(page, "box", RECT{20, 20, 80, 80}, boxColour);
  qztest::AddTimedProgram(page, 10, (std::string("PlayOtherTitle(\"") + other + "\", 0, \"\", 0)\n").c_str());
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, path.string()));
}

// What a frame shows: the black-screen title on its backdrop (the whole
// screen, black around the window), the windowed title (its client area
// only), or something else.
enum class LOOK { BLACK_SCREEN, WINDOW, OTHER };

LOOK LookOf(const GdiSurface& f) {
  if (f.width == 800 && f.height == 600 && At(f, 5, 5) == kBlack && At(f, 795, 595) == kBlack &&
      At(f, 80 + 50, 60 + 50) == kGreen)
    return LOOK::BLACK_SCREEN;
  if (f.width == 640 && f.height == 480 && At(f, 50, 50) == kMagenta) return LOOK::WINDOW;
  return LOOK::OTHER;
}

const char* Name(LOOK look) {
  return look == LOOK::BLACK_SCREEN ? "black screen" : look == LOOK::WINDOW ? "window" : "other";
}

TEST(TitleSwitchPlay, ABlackScreenComesAndGoesWithItsTitle) {
  RegisterShapeClasses();
  const fs::path folder = fs::temp_directory_path() / ("qz-switchblack-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  WriteTitle(folder / "black.qzr", true, kStoredGreen, "window.qzr");
  WriteTitle(folder / "window.qzr", false, kStoredMagenta, "black.qzr");
  // Either title first: each switch goes one way, the next the other.
  for (const char* first : {"black.qzr", "window.qzr"}) {
    SCOPED_TRACE(first);
    const fs::path frames = folder / (std::string("frames-") + first);
    std::string out, err;
    ASSERT_EQ(qztest::RunProgramCapture(folder,
                                        {(kBin / "qzplayer").string(), "--headless", "--until", "6000", "--every",
                                         "100", "--out", frames.string(), (folder / first).string()},
                                        out, err),
              0)
        << err;
    std::vector<GdiSurface> images;
    ASSERT_TRUE(qztest::ReadFrameFiles(frames, images));
    ASSERT_GE(images.size(), 40u);
    int turns = 0, other = 0;
    LOOK last = LOOK::OTHER;
    for (std::size_t i = 0; i < images.size(); ++i) {
      const LOOK look = LookOf(images[i]);
      if (look == LOOK::OTHER) {
        // A frame between the two titles may show the window wiped white;
        // a title in the wrong window may not.
        ++other;
        EXPECT_NE(At(images[i], 50, 50), kGreen) << "frame " << i << ": the black-screen title without backdrop";
        EXPECT_NE(At(images[i], 80 + 50, 60 + 50), kMagenta)
            << "frame " << i << ": the windowed title on a black screen";
        continue;
      }
      if (last == LOOK::OTHER) {
        EXPECT_EQ(look, std::string(first) == "black.qzr" ? LOOK::BLACK_SCREEN : LOOK::WINDOW) << "frame " << i;
      } else if (look != last) {
        ++turns;
      }
      last = look;
    }
    EXPECT_GE(turns, 4) << "last seen: " << Name(last);
    EXPECT_LE(other, 5);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace titleswitchplay
