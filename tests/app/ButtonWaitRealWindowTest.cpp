// A push button whose program runs as it is pressed and waits (a Delay, a
// sound played to its end, a waited flash), in a real X window (Xvfb
// started by the test, no window manager): the screen shows the button
// down from the moment its program starts until it ends, though the mouse
// button was let go early in the wait, and shows it up once the program
// has ended and the release was taken in. The screen is read as the
// program runs, many times a wait; the three buttons take turns for 30
// rounds in one run, so that a button shown up one wait in ten would pass
// them all by luck less than one time in twenty (0.9^30 < 0.05).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/WindowPlayer.h"
#include "tests/support/XvfbServer.h"
#include "title/ActionScripts.h"

namespace fs = std::filesystem;

namespace buttonwait {

constexpr int kRounds = 30;
// The window is 400 x 300 at the screen's top-left corner, without a menu
// bar: page points are screen points.
constexpr int kWidth = 400, kHeight = 300;
// The highlight along a push button's top edge: white while it is up,
// grey while it is down.
constexpr unsigned long kUpHighlight = 0xFFFFFF, kDownHighlight = 0x808080;

struct BUTTON {
  const char* name;
  RECT box;
  const char* wait;
};
const BUTTON kButtons[] = {
    {"Wait", RECT{20, 40, 120, 80}, "r = Delay(0.6)\n"},
    {"Bell", RECT{150, 40, 250, 80}, "r = PlaySimpleSound(GetDir(3) + \"\\tone.wav\")\n"},
    {"Blink", RECT{280, 40, 380, 80}, "r = FlashObject(1, \"Lamp\", 0, 0.6, 2, 255)\n"},
};

// Each button's program notes a line in started.txt, waits, and notes one
// in ended.txt; the sound is a tone of 0.6 s.
bool WriteTitle(const fs::path& folder) {
  if (!mediafix::WriteWave((folder / "tone.wav").string(), 8000, 4800)) return false;
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "Lamp", RECT{20, 200, 60, 240}, 0x00C000);
  for (const BUTTON& b : kButtons) {
    auto* shape = new ShapeBUTTON(b.box.left, b.box.top, b.box.right, b.box.bottom);
    shape->ButtonType = BT_PUSH;
    shape->Caption = b.name;
    ObjectNODE* node = qztest::AddObject(page, b.name, CLS_SHAPEBUTTON, shape);
    ObjectSCRIPT* script = node->GetObjectScript();
    script->LBDown.reset(new FeedbackSCRIPT);
    script->LBDown->ProgramText = (qztest::NoteLine("started.txt") + b.wait + qztest::NoteLine("ended.txt")).c_str();
  }
  return qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string());
}

class ButtonWaitRealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("buttonwait");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    if (player > 0) {
      kill(player, SIGKILL);
      waitpid(player, nullptr, 0);
    }
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }
  // Waits (up to a minute: a loaded machine) until the file holds n lines;
  // while it waits, reads the screen at the point (when desk is given),
  // counting in *seen the readings made before the file was found short and
  // noting in *other each colour other than `expected`.
  bool WaitLines(const fs::path& file, int n, qztest::XKEYBOARD* desk = nullptr, POINT at = {},
                 unsigned long expected = 0, int* seen = nullptr, unsigned long* other = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      // The screen is read first: a reading taken before the line came is
      // one of the wait's.
      unsigned long rgb = 0;
      const bool read = desk && desk->ScreenPixel(at.x, at.y, rgb);
      if (qztest::LinesOf(file) >= n) return true;
      if (waitpid(player, nullptr, WNOHANG) == player) {
        player = -1;
        return false;
      }
      if (read) {
        ++*seen;
        if (rgb != expected) *other = rgb;
      }
      usleep(desk ? 5000 : 10000);
    }
    return false;
  }
  fs::path folder;
  pid_t player = -1;
};

TEST_F(ButtonWaitRealWindow, TheButtonShowsDownForItsWholeWaitAndUpAfter) {
  ASSERT_TRUE(WriteTitle(folder));
  qztest::XvfbSERVER x(1024, 768);
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  desk.MovePointer(kWidth - 10, kHeight - 10);
  const qztest::StartedPROGRAM p = qztest::StartWindowPlayer(folder, x.Display());
  ASSERT_GT(p.pid, 0);
  player = p.pid;
  ASSERT_NE(qztest::AwaitShownWindow(desk, p), 0u) << qztest::ReadWholeFile(p.errFile);
  for (const BUTTON& b : kButtons) {
    // The page is shown once every button shows up.
    const POINT h{b.box.left + 3, b.box.top + 2};
    unsigned long rgb = 0;
    for (int tries = 0; tries < 6000 && !(desk.ScreenPixel(h.x, h.y, rgb) && rgb == kUpHighlight); ++tries)
      usleep(10000);
    ASSERT_EQ(rgb, kUpHighlight) << b.name << " never showed";
  }
  for (int round = 1; round <= kRounds; ++round) {
    const BUTTON& b = kButtons[(round - 1) % 3];
    SCOPED_TRACE(std::string(b.name) + ", round " + std::to_string(round));
    const POINT h{b.box.left + 3, b.box.top + 2};
    desk.Button((b.box.left + b.box.right) / 2, (b.box.top + b.box.bottom) / 2, true);
    ASSERT_TRUE(WaitLines(folder / "started.txt", round)) << "the program did not start";
    // The button is let go early in the wait, as a click is; its release
    // waits for the program.
    int seen = 0;
    unsigned long other = kDownHighlight;
    unsigned long rgb = 0;
    if (desk.ScreenPixel(h.x, h.y, rgb)) {
      ++seen;
      if (rgb != kDownHighlight) other = rgb;
    }
    desk.Button((b.box.left + b.box.right) / 2, (b.box.top + b.box.bottom) / 2, false);
    ASSERT_TRUE(WaitLines(folder / "ended.txt", round, &desk, h, kDownHighlight, &seen, &other))
        << "the program did not end";
    EXPECT_GE(seen, 2) << "the screen was read too seldom in the wait";
    EXPECT_EQ(other, kDownHighlight) << std::hex << "the button showed 0x" << other << " during its wait";
    for (int tries = 0; tries < 6000 && !(desk.ScreenPixel(h.x, h.y, rgb) && rgb == kUpHighlight); ++tries)
      usleep(10000);
    ASSERT_EQ(rgb, kUpHighlight) << "the button did not come up after its program";
  }
  kill(p.pid, SIGTERM);
  const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  player = -1;
  const std::string err = qztest::ReadWholeFile(p.errFile);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

}  // namespace buttonwait
