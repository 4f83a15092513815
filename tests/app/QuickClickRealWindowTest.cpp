// A quick click on a button that starts a sound, in a real X window (Xvfb
// started by the test, no window manager), as a touchpad's tap makes it:
// the press and the release 30 ms apart, both within the moment the player
// waits after a sound starts. The button's release response runs for every
// click, and the title menu answers the click on its bar that follows (the
// view holds the mouse for no press it took). Rounds of both, one after the
// other in one run, so that a click lost one time in ten would pass them
// all by luck less than one time in twenty (0.9^29 < 0.05).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "player/PlayRecords.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/WindowPlayer.h"
#include "tests/support/XvfbServer.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace quickclick {

constexpr int kRounds = 29;
// The window is 400 x 300 at the screen's top-left corner, its menu bar
// above the page; the button stands in the page.
constexpr int kWidth = 400, kHeight = 300;
constexpr int kBarHeight = 19;
constexpr RECT kButton{40, 40, 160, 120};



// The button's press plays a tone of 600 ms (an action's sound) and its
// release notes a line in ups.txt; the menu's command notes one in
// menu.txt.
bool WriteTitle(const fs::path& folder) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
  doc.m_pTitleScript->SoundDir = "sound";
  fs::create_directories(folder / "sound");
  if (!mediafix::WriteWave((folder / "sound" / "tone.wav").string(), 22050, 13230)) return false;
  MenuITEM* command = qztest::AddOneMenu(doc, "Title", "Note");
  command->Feedback.reset(new FeedbackSCRIPT);
  command->Feedback->ProgramText = qztest::NoteLine("menu.txt").c_str();
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  ObjectNODE* button = qztest::AddFilledBox(page, "button", kButton, 0x3050C0);
  ObjectSCRIPT* script = button->GetObjectScript();
  script->LBDown.reset(new FeedbackSCRIPT);
  script->LBDown->EffectScript.reset(new EffectSCRIPT);
  script->LBDown->EffectScript->NeedSound = 1;
  script->LBDown->EffectScript->Sound.reset(new SoundSCRIPT("tone.wav"));
  script->LBUp.reset(new FeedbackSCRIPT);
  script->LBUp->ProgramText = qztest::NoteLine("ups.txt").c_str();
  return qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string());
}

// Waits (up to a minute: a loaded machine) for the file to hold n lines.
bool WaitLines(const fs::path& file, int n, pid_t player) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (qztest::LinesOf(file) >= n) return true;
    if (waitpid(player, nullptr, WNOHANG) == player) return false;
    usleep(10000);
  }
  return false;
}

class QuickCLICK : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("quickclick");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    if (player > 0) {
      kill(player, SIGKILL);
      waitpid(player, nullptr, 0);
    }
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }
  fs::path folder;
  pid_t player = -1;
};

TEST_F(QuickCLICK, TheReleaseRunsEveryTimeAndTheMenuBarAnswersAfterIt) {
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
  // Input that comes as the window shows is not what this test is about:
  // the page is given a moment to settle first.
  usleep(1000000);
  const int buttonX = (kButton.left + kButton.right) / 2, buttonY = kBarHeight + (kButton.top + kButton.bottom) / 2;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    desk.ClickHeld(buttonX, buttonY, 30);
    ASSERT_TRUE(WaitLines(folder / "ups.txt", round, p.pid)) << "the release's response did not run";
    // The title menu drops down from its label; its first row is the
    // command. The pointer rests a moment after each click, as a hand does.
    desk.Click(12, kBarHeight / 2);
    usleep(150000);
    desk.Click(30, kBarHeight + 10);
    ASSERT_TRUE(WaitLines(folder / "menu.txt", round, p.pid)) << "the menu did not answer";
    EXPECT_EQ(qztest::LinesOf(folder / "ups.txt"), round) << "one release response a click";
  }
  kill(p.pid, SIGTERM);
  const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  player = -1;
  const std::string err = qztest::ReadWholeFile(p.errFile);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

}  // namespace quickclick
