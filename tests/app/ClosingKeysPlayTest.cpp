// Alt+F4 closes the title's window, as the close command of its window menu
// would, whatever the window looks like (a popup without caption, a caption,
// a menu bar, a black backdrop behind it): the run ends there with status 0.
// Other keys near it (F4 alone, Ctrl+F4, Alt+F5, Ctrl+Alt+F4) go to the
// title and the run lasts to its end. Played headless by the program, with
// the input script pressing the keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace closingkeys {

struct LOOK {
  const char* name;
  int caption;
  bool menu;
  int blackScreen;
};

struct KEYS {
  const char* events;
  bool closes;
};

// Frames written in a run of 30 s, one each 100 ms, by what the program
// said; -1 when it did not say.
int FramesWritten(const std::string& err) {
  const std::size_t at = err.find("qzplayer: ");
  int n = -1;
  for (std::size_t p = at; p != std::string::npos; p = err.find("qzplayer: ", p + 1)) {
    if (std::sscanf(err.c_str() + p, "qzplayer: %d frame", &n) == 1) return n;
  }
  return -1;
}

TEST(ClosingKEYS, AltF4ClosesTheTitlesWindowAndOtherKeysDoNot) {
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("closingkeys");
  ASSERT_FALSE(folder.empty());
  const LOOK looks[] = {
      {"plain popup", 0, false, 0},
      {"captioned", 1, false, 0},
      {"captioned, menu bar", 1, true, 0},
      {"plain, black backdrop", 0, false, 1},
      {"captioned, menu bar, black backdrop", 1, true, 1},
  };
  const KEYS keys[] = {
      {"t=1000 key alt+F4\n", true},
      {"t=1000 key alt+shift+F4\n", true},
      // Alt held down by itself first, F4 pressed and let go, then Alt.
      {"t=1000 keydown ALT\nt=1100 key F4\nt=1200 keyup ALT\n", true},
      {"t=1000 key F4\n", false},
      {"t=1000 key ctrl+F4\n", false},
      {"t=1000 key alt+F5\n", false},
      {"t=1000 key ctrl+alt+F4\n", false},
  };
  const std::string player = (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string();
  for (const LOOK& look : looks) {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 320, 240, 0xFFFFFF);
    WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
    ws->HasCaption = look.caption;
    ws->BlackScreen = look.blackScreen;
    ws->PosInScreen = 0;
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "box", RECT{20, 20, 120, 120}, 0x00FF00);
    if (look.menu) qztest::AddOneMenu(doc, "Go", "Nowhere");
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    for (const KEYS& k : keys) {
      SCOPED_TRACE(std::string(look.name) + ": " + k.events);
      std::ofstream(folder / "events.txt") << k.events;
      std::string out, err;
      const int status = qztest::RunProgramCapture(
          folder, {player, "--headless", "--until", "30000", "--every", "100", "--events", "events.txt", "t.qzr"}, out,
          err);
      EXPECT_EQ(status, 0) << err;
      const int frames = FramesWritten(err);
      ASSERT_GE(frames, 1) << err;
      if (k.closes) {
        EXPECT_LT(frames, 30) << "the window stayed open after the key; " << err;
      } else {
        EXPECT_GT(frames, 250) << "the run ended early; " << err;
      }
    }
  }
  fs::remove_all(folder);
}

}  // namespace closingkeys

namespace closingkeys {

// Alt+F4 while the page's program is busy (a long statement over and over,
// an endless sum, a wait in Delay, a wait for a program it started, a wait
// for a sound of fifteen seconds played to its end): the
// program stops there and the run ends with status 0 soon after the key,
// instead of playing on to its end time. The key comes a second into the
// program (before the program starts, at 0.1 s, a key is taken as on any
// still page and proves nothing).
TEST(ClosingKEYS, AltF4EndsABusyProgram) {
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("closingbusy");
  ASSERT_FALSE(folder.empty());
  const char* programs[] = {
      "DIM t AS STRING\nDO\n t = Space(3000000)\nLOOP\n",
      "DO\n x = x + 1\nLOOP\n",
      "DO\n x = Delay(1)\nLOOP\n",
      "ExecuteProgram(\"sleep 20\", 1)\n",
      "DO\n x = PlaySimpleSound(GetDir(3) + \"\\long.wav\")\nLOOP\n",
  };
  const std::string player = (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string();
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 320, 240, 0xFFFFFF);
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "box", RECT{20, 20, 120, 120}, 0x00FF00);
    qztest::AddTimedProgram(page, 1, program);
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    ASSERT_TRUE(mediafix::WriteWave((folder / "long.wav").string(), 8000, 15 * 8000));
    std::ofstream(folder / "events.txt") << "t=1100 key alt+F4\n";
    std::string out, err;
    const int status = qztest::RunProgramCapture(
        folder, {player, "--headless", "--until", "20000", "--every", "100", "--events", "events.txt", "t.qzr"}, out,
        err);
    EXPECT_EQ(status, 0) << err;
    const int frames = FramesWritten(err);
    ASSERT_GE(frames, 0) << err;
    EXPECT_LT(frames, 20) << "the run went on after the key; " << err;
  }
  fs::remove_all(folder);
}

}  // namespace closingkeys
