// Input that comes in the first moments of a window of the player, in a
// real window (Xvfb started by the test, no window manager, so the window is
// given the keyboard as it shows): the player takes it as it takes input
// that comes later. An Alt held before the window had the keyboard makes
// Alt+F4 typed once it has it close the window, on the title's window and
// on the start-up picture.
//
// Each race runs kRounds times: an input lost one time in ten would pass
// every round by luck less than one time in twenty (0.9^29 < 0.05).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "player/KeysMenu.h"
#include "player/Links.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/XvfbServer.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace earlyinput {

constexpr int kRounds = 29;
// The title's window: 400 x 300 at the screen's top-left corner, without a
// caption, a box on its page.
constexpr int kWidth = 400, kHeight = 300;
// A press on this box ends the title.
constexpr RECT kExitBox{40, 40, 360, 260};

class EarlyINPUT : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("earlyinput");
    ASSERT_FALSE(folder.empty());
    // The program itself (linked, so that it finds its folder there, with a
    // start-up table of the test's own) and what the build puts beside it.
    const fs::path bin = fs::path(QZ_BINARY_DIR) / "bin";
    for (const auto& entry : fs::directory_iterator(bin)) {
      const std::string name = entry.path().filename().string();
      if (name == "qzinit.tbl") continue;
      if (name == "qzplayer")
        fs::create_hard_link(entry.path(), folder / name);
      else
        fs::create_symlink(entry.path(), folder / name);
    }
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
    ObjectNODE* box = qztest::AddFilledBox(qztest::AddTopPage(doc, "Page"), "box", kExitBox, 0xFF00FF);
    auto* exit = new LinkSCRIPT;
    exit->Type = LK_EXIT;
    box->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
    box->GetObjectScript()->LBDown->LinkScript.reset(exit);
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    ASSERT_NO_FATAL_FAILURE(WritePictureFiles());
  }
  void TearDown() override {
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }

  // The start-up picture (blue) and its sound (three seconds of a tone).
  void WritePictureFiles() {
    ASSERT_TRUE(qztest::Convert({"-size", "120x80", "xc:blue", "-type", "TrueColor", (folder / "logo.bmp").string()}));
    ASSERT_TRUE(mediafix::WriteWave((folder / "logo.wav").string(), 8000, 24000));
  }

  // Key responses of the page: a key (with its modifier bits) and the
  // program it runs.
  static void AddKeyResponses(PageNODE* page, std::initializer_list<std::pair<DWORD, std::string>> keys) {
    page->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    for (const auto& [code, program] : keys) {
      auto* key = new KeyboardSCRIPT;
      key->Key = static_cast<int>(code);
      key->UseKeyDown = 1;
      key->ProgramText = program.c_str();
      page->GetPageScript()->KeyActions->Add(key);
    }
  }

  // Plays the title (behind a start-up picture of two seconds, or the
  // tenths of a second given, when asked), with the pointer at the middle
  // of the screen's top-left 400 x 300.
  qztest::StartedPROGRAM Start(qztest::XKEYBOARD& desk, const std::string& display, bool picture,
                               int pauseTenths = 20) {
    if (picture) {
      std::ofstream(folder / "qzinit.tbl") << "[COMMON]\nSetupTitleFile=t\nNeedSetupImage=TRUE\n"
                                              "SetupImageFile=logo.bmp\nSetupSoundFile=logo.wav\nSetupPauseTime=" + std::to_string(pauseTenths) + "\n";
    } else {
      fs::remove(folder / "qzinit.tbl");
    }
    desk.MovePointer(kWidth / 2, kHeight / 2);
    std::vector<std::string> args = {(folder / "qzplayer").string()};
    if (!picture) args.push_back("t.qzr");
    return qztest::StartProgramIn(folder, args,
                                  {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                   "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
  }

  // The first window of the player that shows (looked for every
  // millisecond), or 0 when it ended first or none showed in two minutes.
  static unsigned long ShownWindow(qztest::XKEYBOARD& desk, const qztest::StartedPROGRAM& p) {
    for (int tries = 0; tries < 120000; ++tries) {
      if (unsigned long window = desk.ShownWindowOf(p.pid)) return window;
      if (tries % 100 == 0 && waitpid(p.pid, nullptr, WNOHANG) == p.pid) return 0;
      usleep(1000);
    }
    return 0;
  }

  // Waits for the player's end; a player still running is ended. Its status
  // must be 0 and its output free of sanitizer reports.
  static void ExpectEndedCleanly(const qztest::StartedPROGRAM& p, const char* after) {
    const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    const std::string err = qztest::ReadWholeFile(p.errFile);
    ASSERT_NE(status, -1) << "still running after " << after << "; " << err;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
    ASSERT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }

  fs::path folder;
};

// Alt goes down before the window shows (the keyboard is not the player's
// yet), F4 is typed as soon as the window has the keyboard, and both are let
// go at once: often before the player has read that its window has the
// keyboard. On the start-up picture and on the title's window alike the
// window closes and the player ends.
TEST_F(EarlyINPUT, AnAltHeldBeforeTheWindowHadTheKeyboardMakesAltF4Close) {
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  for (const bool picture : {false, true}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(picture ? "the start-up picture" : "the title's window") + ", round " +
                   std::to_string(round));
      qztest::StartedPROGRAM p = Start(desk, x.Display(), picture);
      ASSERT_GT(p.pid, 0);
      desk.Hold("Alt_L", true);
      const unsigned long window = ShownWindow(desk, p);
      if (!window) desk.Hold("Alt_L", false);
      ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
      for (int looks = 0; looks < 100000 && desk.Focus() != window; ++looks) usleep(100);
      desk.Press("F4");
      desk.Hold("Alt_L", false);
      ASSERT_NO_FATAL_FAILURE(ExpectEndedCleanly(p, "Alt+F4"));
    }
  }
}

// One click as soon as the title's window showed, before or after the
// player read that it showed and before or after its page's first tick: the
// press lands on the exit box and ends the title.
TEST_F(EarlyINPUT, AClickAsTheTitlesWindowShowsIsTaken) {
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  for (int round = 0; round < kRounds; ++round) {
    // The click comes 0 to 100 ms after the window showed.
    const int delayMs = round * 100 / (kRounds - 1);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(delayMs) + " ms after the window showed");
    qztest::StartedPROGRAM p = Start(desk, x.Display(), false);
    ASSERT_GT(p.pid, 0);
    const unsigned long window = ShownWindow(desk, p);
    ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    // One click only: the player must take it whenever it reads it.
    desk.Click((kExitBox.left + kExitBox.right) / 2 + round, (kExitBox.top + kExitBox.bottom) / 2);
    ExpectEndedCleanly(p, "a click on the exit box");
  }
}



// Each kind of input a user gives in the first moments of the title's window,
// 0 to 150 ms after it shows, is answered as the same input given later; the
// close button and Alt+F4 on the start-up picture as soon as it shows end the
// player as on the title's window. The title has a menu bar (its command
// notes menu.txt) and a button whose press and release note down.txt and
// up.txt; Shift+A and Ctrl+N note shift.txt and ctrl.txt, A and N without
// them plain.txt. The button's press starts a tone as well.
TEST_F(EarlyINPUT, EveryKindOfInputInTheFirstMomentsIsAnswered) {
  constexpr int kBar = 19;
  constexpr RECT kButton{40, 40, 160, 120};
  {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
    MenuITEM* command = qztest::AddOneMenu(doc, "Title", "Note");
    command->Feedback.reset(new FeedbackSCRIPT);
    command->Feedback->ProgramText = qztest::NoteLine("menu.txt").c_str();
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    ObjectSCRIPT* script = qztest::AddFilledBox(page, "button", kButton, 0x3050C0)->GetObjectScript();
    script->LBDown.reset(new FeedbackSCRIPT);
    script->LBDown->ProgramText = qztest::NoteLine("down.txt").c_str();
    // The press also starts a tone: the player waits a moment after a sound
    // starts, with the release already come or still to come.
    doc.m_pTitleScript->SoundDir = "sound";
    fs::create_directories(folder / "sound");
    ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / "tone.wav").string(), 22050, 13230));
    script->LBDown->EffectScript.reset(new EffectSCRIPT);
    script->LBDown->EffectScript->NeedSound = 1;
    script->LBDown->EffectScript->Sound.reset(new SoundSCRIPT("tone.wav"));
    script->LBUp.reset(new FeedbackSCRIPT);
    script->LBUp->ProgramText = qztest::NoteLine("up.txt").c_str();
    AddKeyResponses(page, {{'A' | kHotKeyShift, qztest::NoteLine("shift.txt")},
                           {'N' | kHotKeyCtrl, qztest::NoteLine("ctrl.txt")},
                           {'A', qztest::NoteLine("plain.txt")},
                           {'N', qztest::NoteLine("plain.txt")}});
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  }
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  const int buttonX = (kButton.left + kButton.right) / 2, buttonY = kBar + (kButton.top + kButton.bottom) / 2;
  enum class Ends { ByTheTest, ByTheInput };
  const struct {
    const char* name;
    bool picture;
    std::function<void(unsigned long window)> give;
    std::vector<std::pair<const char*, int>> lines;  // what the title noted, once it answered
    Ends ends;
    const char* key = nullptr;  // the key (an X key name) that must reach the window
  } cases[] = {
      {"a click on the button", false, [&](unsigned long) { desk.Click(buttonX, buttonY); },
       {{"down.txt", 1}, {"up.txt", 1}}, Ends::ByTheTest},
      {"a tap on the button", false, [&](unsigned long) { desk.ClickHeld(buttonX, buttonY, 30); },
       {{"down.txt", 1}, {"up.txt", 1}}, Ends::ByTheTest},
      {"the menu's command",
       false,
       [&](unsigned long) {
         desk.Click(12, kBar / 2);
         usleep(150000);
         desk.Click(30, kBar + 10);
       },
       {{"menu.txt", 1}},
       Ends::ByTheTest},
      {"Shift+A", false, [&](unsigned long) { desk.Chord({"Shift_L", "a"}); }, {{"shift.txt", 1}, {"plain.txt", 0}},
       Ends::ByTheTest, "a"},
      {"Ctrl+N", false, [&](unsigned long) { desk.Chord({"Control_L", "n"}); }, {{"ctrl.txt", 1}, {"plain.txt", 0}},
       Ends::ByTheTest, "n"},
      {"Alt+F4", false, [&](unsigned long) { desk.Chord({"Alt_L", "F4"}); }, {}, Ends::ByTheInput, "F4"},
      {"the close button", false, [&](unsigned long window) { desk.PressCloseButton(window); }, {}, Ends::ByTheInput},
      {"Alt+F4 on the start-up picture", true, [&](unsigned long) { desk.Chord({"Alt_L", "F4"}); }, {},
       Ends::ByTheInput, "F4"},
      {"the start-up picture's close button", true, [&](unsigned long window) { desk.PressCloseButton(window); }, {},
       Ends::ByTheInput},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      // On the title's window the input comes 0 to 150 ms after it showed
      // (keys: after it had the keyboard); on the picture at once or up to
      // 30 ms after.
      const int delayMs = round * (c.picture ? 30 : 150) / (kRounds - 1);
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round) + ", " + std::to_string(delayMs) +
                   " ms after the window showed" + (c.key ? " and had the keyboard" : ""));
      for (const char* file : {"down.txt", "up.txt", "menu.txt", "shift.txt", "ctrl.txt", "plain.txt"})
        fs::remove(folder / file);
      qztest::StartedPROGRAM p = Start(desk, x.Display(), c.picture);
      ASSERT_GT(p.pid, 0);
      const unsigned long window = ShownWindow(desk, p);
      ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
      // No desktop here gives a window the keyboard: the player gives it to
      // its window a moment after the window shows, and until then the
      // keyboard is no window's (the one of the round before went). A key
      // typed then reaches no window of the player, so keys are typed once
      // the X server says the window has the keyboard, and the server's
      // word that the key reached the window is checked.
      if (c.key) {
        for (int looks = 0; looks < 100000 && desk.Focus() != window; ++looks) usleep(100);
        ASSERT_EQ(desk.Focus(), window) << "the window never had the keyboard";
        desk.WatchKeys(window);
      }
      usleep(static_cast<useconds_t>(delayMs) * 1000);
      c.give(window);
      if (c.key) {
        ASSERT_EQ(desk.KeysReached(window, c.key), 1) << "the key did not reach the window";
      }
      if (c.ends == Ends::ByTheTest) {
        for (const auto& [file, n] : c.lines) {
          if (n == 0) continue;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (qztest::LinesOf(folder / file) < n && std::chrono::steady_clock::now() < until &&
                 waitpid(p.pid, nullptr, WNOHANG) == 0)
            usleep(10000);
        }
        // A moment for a note that must not come.
        for (const auto& line : c.lines)
          if (line.second == 0) usleep(300000);
        kill(p.pid, SIGTERM);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectEndedCleanly(p, c.name));
      for (const auto& [file, n] : c.lines) EXPECT_EQ(qztest::LinesOf(folder / file), n) << file;
      if (HasFailure()) return;
    }
  }
}


// A program that adds one line, the text given, to keys.txt of the title's
// folder: the file's lines show which responses ran and in which order.
std::string NoteKey(const char* text) {
  return std::string("f = FileOpen(GetDir(3) + \"\\keys.txt\", OM_APPEND, OA_WRITE, 0)\nq = FilePrint(f, \"") + text +
         "\", PRN_NEWLINE)\nq = FileClose(f)\n";
}

// Keys typed while the start-up picture has the keyboard, at any moment of
// its showing (the title loading behind it or waiting out the picture's
// time), are answered by the title's window once it shows, in the order
// typed: A, Ctrl+M and B, each a key response of the page (M without Ctrl
// has a response of its own, so a Ctrl that came apart from its M shows). The same keys typed on the title's
// window, with and without a start-up picture before it, are answered the
// same way.
TEST_F(EarlyINPUT, KeysTypedOnTheStartUpPictureAreAnsweredByTheTitleInOrder) {
  {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    AddKeyResponses(page, {{'A', NoteKey("a")}, {'M' | kHotKeyCtrl, NoteKey("m")}, {'M', NoteKey("plain m")},
                           {'B', NoteKey("b")}});
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  }
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  enum class On { ThePicture, TheTitleAfterThePicture, TheTitleAlone };
  for (const On on : {On::ThePicture, On::TheTitleAfterThePicture, On::TheTitleAlone}) {
    // On the picture the keys come at moments spread over its first 1.5 s
    // (it shows for 3 s, counted from before the title loads).
    const int rounds = on == On::ThePicture ? kRounds : 3;
    for (int round = 0; round < rounds; ++round) {
      const int delayMs = on == On::ThePicture ? round * 1500 / (kRounds - 1) : 0;
      SCOPED_TRACE(std::string(on == On::ThePicture                ? "on the start-up picture"
                               : on == On::TheTitleAfterThePicture ? "on the title's window after the picture"
                                                                   : "on the title's window alone") +
                   ", round " + std::to_string(round) + ", " + std::to_string(delayMs) + " ms after it showed");
      fs::remove(folder / "keys.txt");
      qztest::StartedPROGRAM p = Start(desk, x.Display(), on != On::TheTitleAlone, 30);
      ASSERT_GT(p.pid, 0);
      unsigned long window = ShownWindow(desk, p);
      ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
      if (on == On::TheTitleAfterThePicture) {
        const unsigned long picture = window;
        for (int looks = 0; looks < 600000 && (window == picture || window == 0); ++looks) {
          usleep(100);
          window = desk.ShownWindowOf(p.pid);
        }
        ASSERT_NE(window, picture) << "the title's window never showed";
      }
      for (int looks = 0; looks < 100000 && desk.Focus() != window; ++looks) usleep(100);
      ASSERT_EQ(desk.Focus(), window) << "the window never had the keyboard";
      usleep(static_cast<useconds_t>(delayMs) * 1000);
      desk.Press("a");
      desk.Chord({"Control_L", "m"});
      desk.Press("b");
      // The keys were typed on the window meant: it still shows and has
      // the keyboard.
      ASSERT_EQ(desk.Focus(), window) << "the window lost the keyboard before the keys were typed";
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (qztest::LinesOf(folder / "keys.txt") < 3 && std::chrono::steady_clock::now() < until &&
             waitpid(p.pid, nullptr, WNOHANG) == 0)
        usleep(10000);
      kill(p.pid, SIGTERM);
      ASSERT_NO_FATAL_FAILURE(ExpectEndedCleanly(p, "the keys"));
      std::string noted;
      for (char c : qztest::ReadWholeFile(folder / "keys.txt"))
        if (c != '\r') noted += c;
      EXPECT_EQ(noted, "a\nm\nb\n");
      if (HasFailure()) return;
    }
  }
}


// Keys typed without a break from the start-up picture's first moments until
// after the title's window has the keyboard: each key the title answers
// notes its letter on release, so a key lost, doubled or moved shows in the
// noted line. The picture goes while keys come (one every 4 ms), so keys
// fall on the picture, between the two windows and on the title's window.
// A held key (its auto-repeat running) goes down on the picture and up on
// the title's window: noted once, between the keys typed before and after.
// 59 rounds each: a key lost one round in twenty would pass them all by luck
// less than one time in twenty (0.95^59 < 0.05).
TEST_F(EarlyINPUT, KeysTypedThroughTheHandOverToTheTitleAreEachAnsweredOnceInOrder) {
  constexpr int kHandOverRounds = 59;
  {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    page->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      auto* key = new KeyboardSCRIPT;
      key->Key = letter - 'a' + 'A';
      key->UseKeyDown = 0;
      const char text[2] = {letter, 0};
      key->ProgramText = NoteKey(text).c_str();
      page->GetPageScript()->KeyActions->Add(key);
    }
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  }
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  for (const bool held : {true, false}) {
    for (int round = 0; round < kHandOverRounds; ++round) {
      SCOPED_TRACE(std::string(held ? "a key held across the hand-over" : "keys typed through the hand-over") +
                   ", round " + std::to_string(round));
      fs::remove(folder / "keys.txt");
      // The picture shows for 0.5 s or a little longer.
      qztest::StartedPROGRAM p = Start(desk, x.Display(), true, 5 + round % 3);
      ASSERT_GT(p.pid, 0);
      const unsigned long picture = ShownWindow(desk, p);
      ASSERT_NE(picture, 0u) << qztest::ReadWholeFile(p.errFile);
      for (int looks = 0; looks < 100000 && desk.Focus() != picture; ++looks) usleep(100);
      ASSERT_EQ(desk.Focus(), picture) << "the picture never had the keyboard";
      std::string typed;
      int pressed = 0;
      auto type = [&](int count) {
        for (int i = 0; i < count; ++i) {
          const char name[2] = {static_cast<char>('a' + pressed++ % 25), 0};
          desk.Press(name);
          typed += name;
          typed += '\n';
          usleep(4000);
        }
      };
      // Another window of the player has the keyboard: the title's.
      auto handedOver = [&] {
        const unsigned long focus = desk.Focus();
        return focus != picture && focus > 1;
      };
      if (held) {
        type(3);
        desk.Hold("z", true);
        for (int looks = 0; looks < 600000 && !handedOver(); ++looks) usleep(100);
        // Long enough for the key to repeat on the title's window as well.
        usleep(800000);
        desk.Hold("z", false);
        typed += "z\n";
        type(3);
      } else {
        // Keys until the title's window has had the keyboard for 40 more.
        int after = 0;
        for (int keys = 0; keys < 2000 && after < 40; ++keys) {
          type(1);
          if (after > 0 || handedOver()) ++after;
        }
      }
      ASSERT_TRUE(handedOver()) << "the title's window never had the keyboard";
      const int want = static_cast<int>(std::count(typed.begin(), typed.end(), '\n'));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (qztest::LinesOf(folder / "keys.txt") < want && std::chrono::steady_clock::now() < until &&
             waitpid(p.pid, nullptr, WNOHANG) == 0)
        usleep(10000);
      // A moment for a note that must not come.
      usleep(300000);
      kill(p.pid, SIGTERM);
      ASSERT_NO_FATAL_FAILURE(ExpectEndedCleanly(p, "the keys"));
      std::string noted;
      for (char c : qztest::ReadWholeFile(folder / "keys.txt"))
        if (c != '\r') noted += c;
      EXPECT_EQ(noted, typed) << want << " keys typed";
      if (HasFailure()) return;
    }
  }
}

// A title that cannot be opened behind the start-up picture (damaged, or
// missing): each report of it shows in a box that takes the keyboard, and
// Enter typed on the picture before it (three times, the last just as the
// picture's time is up) answers no box: each box waits until it is answered
// with a key of its own, Enter the first, Esc the next. The player then ends
// with status 1, not by a signal, having said only why.
// The X server says where each Enter went: one that did not reach the
// picture (the first box took the keyboard between the look at the focus
// and the press) may answer that box as it should, so the round is played
// again; an Enter that reached the picture counts, however late the player
// reads it.
TEST_F(EarlyINPUT, KeysTypedOnThePictureAnswerNoBoxOfATitleThatCannotOpen) {
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  for (const bool damaged : {true, false}) {
    for (int round = 0, replays = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(damaged ? "a damaged title" : "a missing title") + ", round " + std::to_string(round));
      fs::remove(folder / "t.qzr");
      if (damaged) std::ofstream(folder / "t.qzr", std::ios::binary) << std::string(600, '\x5a');
      qztest::StartedPROGRAM p = Start(desk, x.Display(), true, 5);
      ASSERT_GT(p.pid, 0);
      const qztest::ProgramREAPER reaper(p);
      const unsigned long picture = ShownWindow(desk, p);
      ASSERT_NE(picture, 0u) << qztest::ReadWholeFile(p.errFile);
      desk.WatchKeys(picture);
      for (int looks = 0; looks < 100000 && desk.Focus() != picture; ++looks) usleep(100);
      ASSERT_EQ(desk.Focus(), picture) << "the picture never had the keyboard";
      int onPicture = 0;
      bool strayed = false;
      for (int i = 0; i < 3 && !strayed && desk.Focus() == picture; ++i) {
        desk.Press("Return");
        if (desk.KeysReached(picture, "Return") == 1)
          ++onPicture;
        else
          strayed = true;
        usleep(150000);
      }
      // The picture went before an Enter reached it, or one went elsewhere.
      if (strayed || onPicture == 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
        ASSERT_LT(++replays, 20) << "in 20 tries no round had its Enters reach only the picture";
        --round;
        continue;
      }
      // Windows that have the keyboard and are no box: the picture, and
      // the root, where the keyboard goes back to when a box is answered.
      std::vector<unsigned long> boxes, others = {picture, desk.Root()};
      for (const char* answer : {"Return", "Escape"}) {
        // The next box: a window of the player with the keyboard, not the
        // picture and not a box answered before.
        unsigned long box = 0;
        for (int looks = 0; looks < 600000 && !box; ++looks) {
          const unsigned long focus = desk.Focus();
          if (focus > 1 && std::find(others.begin(), others.end(), focus) == others.end() &&
              std::find(boxes.begin(), boxes.end(), focus) == boxes.end())
            box = focus;
          else if (looks % 1000 == 0 && waitpid(p.pid, nullptr, WNOHANG) == p.pid)
            break;
          else
            usleep(100);
        }
        ASSERT_NE(box, 0u) << "box " << boxes.size() + 1 << " never had the keyboard; "
                           << qztest::ReadWholeFile(p.errFile);
        // Nothing typed before it answers it.
        usleep(500000);
        ASSERT_EQ(desk.Focus(), box) << "box " << boxes.size() + 1 << " went unanswered by the user";
        desk.Press(answer);
        // Answered, it goes.
        for (int looks = 0; looks < 600000 && desk.Focus() == box; ++looks) usleep(100);
        ASSERT_NE(desk.Focus(), box) << "the key did not answer box " << boxes.size() + 1;
        boxes.push_back(box);
      }
      const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
      const std::string err = qztest::ReadWholeFile(p.errFile);
      if (status == -1) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
      }
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "; " << err;
      EXPECT_EQ(err, "") << "stderr";
    }
  }
}

}  // namespace earlyinput
