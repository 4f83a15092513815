// Closing the player while something plays or runs, as a user meets it: the
// player in a real X window (Xvfb started by the test, no window manager),
// the pointer moving over its page, and the close asked for the way a user
// asks it (the window's close button, Alt+F4, a link that ends the title, the
// title menu's command, SIGTERM, the display going away). Whatever plays
// (a wave, MIDI or MPEG sound, CD audio from a disc image, a video or an FLC animation in a window of its
// own, a GIF in the page), runs (a page transition, an endless program) or
// is open (the title menu, a script error's box), the player ends with the
// status of that way and nothing of it runs after its window began to close
// (the sanitizers report any use of what the close freed).
//
// Closing races with what starts when the window shows (sounds, media
// windows, a transition, a program): each such page is closed kRounds
// times, at moments spread over its first 0.6 s and by each way in turn, so
// that a close that failed one time in ten would pass every round by luck
// less than one time in twenty (0.9^29 < 0.05).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/Links.h"
#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/AnimWriters.h"
#include "tests/support/MpegAudioWriter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/XvfbServer.h"

namespace fs = std::filesystem;

namespace closingplay {

constexpr int kRounds = 29;
// The window is 400 x 300 at the screen's top-left corner; its menu bar
// takes the top rows, the box that ends the title stands at its bottom right.
constexpr int kWidth = 400, kHeight = 300;
constexpr RECT kExitBox{300, 200, 380, 280};
constexpr int kBarHeight = 19;

enum class WAY { CloseButton, AltF4, ExitLink, MenuCommand, Signal, DisplayGone };

const char* Name(WAY w) {
  switch (w) {
    case WAY::CloseButton: return "the close button";
    case WAY::AltF4: return "Alt+F4";
    case WAY::ExitLink: return "the exit link";
    case WAY::MenuCommand: return "the menu's exit command";
    case WAY::Signal: return "SIGTERM";
    case WAY::DisplayGone: return "the display going";
  }
  return "";
}

enum class BUSY { Wave, Midi, Mpeg, CdAudio, Video, Flc, Gif, Transition, Menu, Script, Box };

struct KIND {
  const char* name;
  BUSY busy;
  std::vector<WAY> ways;
  bool starting = true;  // something starts as the window shows: closes race with it
};

const std::vector<WAY> kEveryWay = {WAY::CloseButton, WAY::AltF4,  WAY::ExitLink,
                                    WAY::MenuCommand, WAY::Signal, WAY::DisplayGone};

// A click on the page while the menu is open closes the menu only; a busy
// program takes no clicks and no menu; a script error's box holds the
// title's window (disabled under it) until it is answered.
const KIND kKinds[] = {
    {"Wave", BUSY::Wave, kEveryWay},
    {"Midi", BUSY::Midi, kEveryWay},
    {"Mpeg", BUSY::Mpeg, kEveryWay},
    {"CdAudio", BUSY::CdAudio, kEveryWay},
    {"Video", BUSY::Video, kEveryWay},
    {"Flc", BUSY::Flc, kEveryWay},
    {"Gif", BUSY::Gif, kEveryWay},
    {"Transition", BUSY::Transition, kEveryWay},
    {"BusyScript", BUSY::Script, {WAY::CloseButton, WAY::AltF4, WAY::Signal, WAY::DisplayGone}},
    {"OpenMenu", BUSY::Menu, {WAY::CloseButton, WAY::AltF4, WAY::MenuCommand, WAY::Signal, WAY::DisplayGone}, false},
    {"ScriptErrorBox", BUSY::Box, {WAY::Signal, WAY::DisplayGone}, false},
};

LinkSCRIPT* ExitLink() {
  auto* link = new LinkSCRIPT;
  link->Type = LK_EXIT;
  return link;
}

void AddLooping(PageNODE* page, const char* name, int classCode, const char* file, int overlay) {
  auto* anim = new ObjectANIMATE(file);
  anim->_Left = 8 * 20;
  anim->_Top = 8 * 40;
  anim->_Right = 8 * 148;
  anim->_Bottom = 8 * 136;
  anim->CanOverlay = overlay;
  anim->NeedSound = 1;
  anim->Times = 0;
  ObjectNODE* node = qztest::AddObject(page, name, classCode, anim);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
}

// Writes the title of the kind into folder as t.qzr; false (with why) when
// its media cannot be made here.
bool WriteTitle(const fs::path& folder, BUSY busy, std::string& why) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, kWidth, kHeight, 0xFFFFFF);
  doc.m_pTitleScript->SoundDir = "sound";
  doc.m_pTitleScript->AnimDir = "anim";
  doc.m_pTitleScript->VideoDir = "video";
  MenuITEM* exit = qztest::AddOneMenu(doc, "Title", "Exit");
  exit->Feedback.reset(new FeedbackSCRIPT);
  exit->Feedback->LinkScript.reset(ExitLink());
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
  ObjectNODE* box = qztest::AddFilledBox(page, "exit", kExitBox, 0xFF00FF);
  box->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  box->GetObjectScript()->LBDown->LinkScript.reset(ExitLink());
  for (const char* sub : {"sound", "anim", "video"}) fs::create_directories(folder / sub);
  auto addSound = [&](const char* file) {
    auto* sound = new ObjectSOUND(file);
    sound->ControlType = 1;  // plays without end
    ObjectNODE* node = qztest::AddObject(page, "sound", CLS_SOUND_OBJECT, sound);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return sound;
  };
  switch (busy) {
    case BUSY::Wave:
      if (!mediafix::WriteWave((folder / "sound" / "tone.wav").string(), 8000, 2400)) return false;
      addSound("tone.wav");
      break;
    case BUSY::Midi:
      mediafix::WriteBytes((folder / "sound" / "tune.mid").string(), mediafix::TuneMidi());
      addSound("tune.mid");
      break;
    case BUSY::Mpeg: {
      mediafix::MpegTONE tone;
      tone.ms = 400;
      if (!mediafix::WriteMpegTone((folder / "sound" / "tone.mp3").string(), tone, &why)) return false;
      addSound("tone.mp3");
      break;
    }
    case BUSY::CdAudio: {
      // Both tracks of the disc image the player is told of (QZ_CDROM).
      mediafix::WriteCdImage(folder.string(), "disc", {150, 150}, {3000, 6000});
      ObjectSOUND* sound = addSound("");
      sound->SoundType = 1;
      sound->StartTrack = 1;
      sound->EndTrack = 2;
      break;
    }
    case BUSY::Video:
      fs::copy_file(fs::path(QZ_BINARY_DIR) / "testmedia" / "colours_mpeg1.mpg", folder / "video" / "clip.mpg",
                    fs::copy_options::overwrite_existing);
      AddLooping(page, "video", CLS_OBJECTVIDEO, "clip.mpg", 0);
      break;
    case BUSY::Flc: {
      const int w = 32, h = 32;
      const qztest::Bytes blue(static_cast<std::size_t>(w) * h, 1), red(static_cast<std::size_t>(w) * h, 2);
      const std::vector<qztest::RGB> colours = {{0, 0, 0}, {20, 60, 220}, {200, 30, 30}};
      std::vector<qztest::FlicFRAME> frames = {{{qztest::ColourChunk(0, colours), qztest::CopyChunk(blue)}},
                                               {{qztest::CopyChunk(red)}},
                                               {{qztest::CopyChunk(blue)}}};
      if (!qztest::WriteFileBytes((folder / "anim" / "a.flc").string(), qztest::FlicFile(0xAF12, w, h, 40, frames, 2)))
        return false;
      AddLooping(page, "flc", CLS_OBJECTANIMATE, "a.flc", 0);
      break;
    }
    case BUSY::Gif: {
      qztest::GifSPEC spec;
      spec.width = spec.height = 32;
      spec.globalColours = {{255, 255, 255}, {0, 160, 0}, {200, 30, 30}, {0, 0, 0}};
      spec.application = true;
      for (std::uint8_t colour : {1, 2}) {
        qztest::GifIMAGE im;
        im.width = im.height = 32;
        im.pixels = qztest::Bytes(32 * 32, colour);
        im.hasControl = true;
        im.delay = 4;
        spec.images.push_back(im);
      }
      if (!qztest::WriteFileBytes((folder / "anim" / "g.gif").string(), qztest::GifFile(spec))) return false;
      AddLooping(page, "gif", CLS_OBJECTANIMATE, "g.gif", 1);
      break;
    }
    case BUSY::Transition:
      // The first page comes in through a transition of two seconds.
      page->GetPageScript()->EnterOption = 0;
      page->GetPageScript()->EnterScript->Mode = 5;
      page->GetPageScript()->EnterScript->During = 20;
      break;
    case BUSY::Menu:
      break;
    case BUSY::Script:
      // A long statement over and over, from 0.1 s on, with a tune playing.
      mediafix::WriteBytes((folder / "sound" / "tune.mid").string(), mediafix::TuneMidi());
      addSound("tune.mid");
      qztest::AddTimedProgram(page, 1, "DIM t AS STRING\nDO\n t = Space(3000000)\n x = x + 1\nLOOP\n");
      break;
    case BUSY::Box:
      qztest::AddTimedProgram(page, 1, "x = 0\ny = 1 / x\n");
      break;
  }
  return qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string());
}

class ClosingWhilePLAYING : public ::testing::TestWithParam<KIND> {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("closingplay");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }
  fs::path folder;
};

// The pointer's place at a step of its circle over the page.
POINT Circle(int step) {
  const double a = step * 0.15;
  return POINT{static_cast<LONG>(200 + 120 * std::cos(a)), static_cast<LONG>(150 + 90 * std::sin(a))};
}

TEST_P(ClosingWhilePLAYING, EveryWayOfClosingEndsThePlayerCleanly) {
  const KIND& kind = GetParam();
  std::string why;
  ASSERT_TRUE(WriteTitle(folder, kind.busy, why)) << why;
  const std::string player = (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string();
  std::unique_ptr<qztest::XvfbSERVER> x;
  // A page where nothing starts is closed twice each way.
  const int rounds = kind.starting ? kRounds : 2 * static_cast<int>(kind.ways.size());
  for (int round = 0; round < rounds; ++round) {
    const WAY way = kind.ways[static_cast<std::size_t>(round) % kind.ways.size()];
    // The close comes this long after the window shows.
    const int delayMs = (round * 97) % 600;
    SCOPED_TRACE(std::string(Name(way)) + ", round " + std::to_string(round) + ", " + std::to_string(delayMs) +
                 " ms after the window showed");
    if (!x || x->Display().empty()) x = std::make_unique<qztest::XvfbSERVER>(1024, 768);
    if (x->Display().empty()) GTEST_SKIP() << "no Xvfb here";
    auto desk = std::make_unique<qztest::XKEYBOARD>(x->Display());
    if (!desk->Ready()) GTEST_SKIP() << "no X test extension library here";
    desk->MovePointer(200, 150);
    std::vector<std::string> env = {"DISPLAY=" + x->Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    if (kind.busy == BUSY::CdAudio) env.push_back("QZ_CDROM=" + (folder / "disc.cue").string());
    qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {player, "t.qzr"}, env);
    ASSERT_GT(p.pid, 0);
    int status = 0;
    bool ended = false;
    unsigned long window = 0;
    for (int tries = 0; tries < 12000 && !window && !ended; ++tries) {
      window = desk->ShownWindowOf(p.pid);
      ended = waitpid(p.pid, &status, WNOHANG) == p.pid;
      if (!window) usleep(10000);
    }
    ASSERT_FALSE(ended) << "the player ended before its window showed; " << qztest::ReadWholeFile(p.errFile);
    ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
    int step = 0;
    auto moveFor = [&](int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < until) {
        const POINT at = Circle(step++);
        desk->MovePointer(at.x, at.y);
        usleep(3000);
      }
    };
    // A click is taken where the pointer stands when the player reads it:
    // the pointer holds still a moment after it. A click in the 50 ms after
    // a sound starts is dropped: the user clicks again after a while.
    auto clickAt = [&](int x, int y) {
      desk->Click(x, y);
      usleep(300000);
    };
    // The title menu drops down from its label on the bar; its first row is
    // the exit command.
    auto openMenu = [&] { clickAt(12, kBarHeight / 2); };
    if (kind.busy == BUSY::Menu) openMenu();
    moveFor(delayMs);
    auto chooseExit = [&] { clickAt(30, kBarHeight + 10); };
    auto clickExit = [&] { clickAt((kExitBox.left + kExitBox.right) / 2, kHeight - 20); };
    switch (way) {
      case WAY::CloseButton: desk->PressCloseButton(window); break;
      case WAY::AltF4:
        // Keys go to the window that has the keyboard focus: the user
        // presses them once the player's window has it (a few seconds at
        // most; the pointer keeps moving meanwhile).
        for (int looks = 0; looks < 300 && desk->Focus() != window; ++looks) moveFor(10);
        desk->Chord({"Alt_L", "F4"});
        break;
      case WAY::ExitLink: clickExit(); break;
      case WAY::MenuCommand:
        if (kind.busy != BUSY::Menu) openMenu();
        chooseExit();
        break;
      case WAY::Signal: kill(p.pid, SIGTERM); break;
      case WAY::DisplayGone:
        desk.reset();
        x->Kill();
        x.reset();
        break;
    }
    // The pointer goes on moving while the player closes. A click or a key
    // the player did not take (one that came as the window showed, or while
    // a sound started) is made again, as a user would.
    for (int tenths = 0; !ended && tenths < qztest::kProgramEndTenths; ++tenths) {
      if (desk) moveFor(100);
      else usleep(100000);
      ended = waitpid(p.pid, &status, WNOHANG) == p.pid;
      if (ended || tenths % 5 != 4) continue;
      if (way == WAY::ExitLink) clickExit();
      if (way == WAY::AltF4 && desk && desk->Focus() == window) desk->Chord({"Alt_L", "F4"});
      if (way == WAY::MenuCommand) {
        openMenu();
        chooseExit();
      }
    }
    if (!ended) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
    }
    const std::string err = qztest::ReadWholeFile(p.errFile);
    ASSERT_TRUE(ended) << "still running after " << Name(way) << "; " << err;
    const int want = way == WAY::DisplayGone ? 1 : 0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == want) << "status " << status << "; " << err;
    ASSERT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    ASSERT_EQ(err.find("runtime error"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ClosingWhilePLAYING, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KIND>& info) { return std::string(info.param.name); });

}  // namespace closingplay
