// The player in a real X window (Xvfb started by the test, no window
// manager): what the screen shows of a title, read back from the X server's
// own pixels. Skipped where Xvfb or ImageMagick's `import` is missing.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PlayRecords.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "shapes/MediaObjects.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/AnimWriters.h"
#include "tests/support/RestingSleeps.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/XvfbServer.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace realwindow {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kMenuFace = 0xD4D0C8;
// Looks at the screen (50 ms apart, and each a program run) before a test
// gives up waiting for a window or a box: minutes on a crowded machine.
constexpr int kLookTries = 2400;
// Rounds of a close that races with the window's showing: one that failed
// one time in ten would pass all of them by luck less than one time in
// twenty (0.9^29 < 0.05).
constexpr int kCloseRounds = 29;

std::uint32_t At(const GdiSurface& s, int x, int y) { return s.Row(y)[x] & 0xFFFFFF; }

// The smallest rectangle holding every pixel of the colour; empty when none.
RECT Extent(const GdiSurface& s, std::uint32_t colour) {
  RECT r{s.width, s.height, 0, 0};
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (At(s, x, y) != colour) continue;
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
  }
  return r.left < r.right ? r : RECT{0, 0, 0, 0};
}

// A box's edge, give or take the pixel its outline may add.
bool Near(LONG have, LONG want) { return have >= want - 1 && have <= want + 1; }

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// The player's program and the environment that sends it to the display.
std::string Player() { return (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(); }

std::vector<std::string> DisplayEnv(const std::string& display) {
  // SDL's X11 start-up leaves blocks of outside libraries behind: the leak
  // checker has nothing of ours to say about them.
  return {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
}

bool HaveImport(const fs::path& folder) {
  std::string out, err;
  return qztest::RunProgramCapture(folder, {"/usr/bin/import", "-version"}, out, err) == 0;
}

// The whole screen as the X server holds it.
bool Screenshot(const fs::path& folder, const std::string& display, GdiSurface& out) {
  const fs::path file = folder / "screen.png";
  fs::remove(file);
  std::string err, text;
  if (qztest::RunProgramCapture(folder,
                                {"/usr/bin/import", "-display", display, "-window", "root", "-depth", "8",
                                 ("png24:" + file.string())},
                                text, err) != 0)
    return false;
  return ReadPngFile(file.string(), out);
}

class RealWindowPLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("realwindow");
    ASSERT_FALSE(folder.empty());
    if (!HaveImport(folder)) GTEST_SKIP() << "no ImageMagick import here";
  }
  void TearDown() override {
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }

  qztest::XvfbSERVER x{1024, 768};
  fs::path folder;
};

struct LOOK {
  const char* name;
  int caption;
  bool menu;
  int place;  // the title's place on the screen (0 centred, 1 top left, 8 bottom right)
};

// Where the player's window stands on the screen, as the X server says
// (width, height, x, y); false while it has none.
bool PlayerWindowPlace(const fs::path& folder, const std::string& display, RECT& out) {
  std::string text, err;
  if (qztest::RunProgramCapture(folder, {"/usr/bin/xwininfo", "-display", display, "-root", "-tree"}, text, err) != 0)
    return false;
  const std::size_t line = text.find("(\"qzplayer\"");
  if (line == std::string::npos) return false;
  int w = 0, h = 0, x = 0, y = 0;
  if (std::sscanf(text.c_str() + text.find(')', line) + 1, " %dx%d+%d+%d", &w, &h, &x, &y) != 4) return false;
  out = RECT{x, y, x + w, y + h};
  return true;
}

// Starts the player on the title in the X display and waits until its
// window stands on the screen; pid is -1 when it never did (the player
// ended, or said it could not reach the display).
qztest::StartedPROGRAM StartPlayerOnDisplay(const fs::path& folder, const std::string& file,
                                            const std::string& display) {
  qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {Player(), file}, DisplayEnv(display));
  if (p.pid <= 0) return p;
  RECT place{};
  for (int tries = 0; tries < kLookTries; ++tries) {
    if (PlayerWindowPlace(folder, display, place)) return p;
    if (waitpid(p.pid, nullptr, WNOHANG) == p.pid) {
      p.pid = -1;
      return p;
    }
    usleep(50000);
  }
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  p.pid = -1;
  return p;
}

// Waits for the player to end after what the test did (`after`), and
// expects its exit status and a line of what it said.
void ExpectEnd(const qztest::StartedPROGRAM& p, const std::string& after, int exitStatus, const std::string& said) {
  const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  const std::string err = qztest::ReadWholeFile(p.errFile);
  ASSERT_NE(status, -1) << "still running after " << after << "; " << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitStatus) << "status " << status << "; " << err;
  EXPECT_NE(err.find(said), std::string::npos) << err;
}

// Rows of the screen's window area that differ from the frame.
int RowsApart(const GdiSurface& screen, const RECT& place, const GdiSurface& frame) {
  if (place.right - place.left != frame.width || place.bottom - place.top != frame.height) return frame.height + 1;
  if (place.left < 0 || place.top < 0 || place.right > screen.width || place.bottom > screen.height) return -1;
  int rows = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (At(screen, place.left + x, place.top + y) != At(frame, x, y)) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

// A 400 x 300 title on white: a green box at the client's top-left corner and
// a magenta one at its bottom-right, with or without a caption and a menu bar,
// at three places on the screen. The first picture the window shows must be
// the picture the headless player makes of it (the client area with the bar
// above it): not shifted, nothing missing, nothing black.
TEST_F(RealWindowPLAY, TheFirstPictureIsTheTitlesPicture) {
  const LOOK looks[] = {
      {"captioned, with a menu bar", 1, true, 0},   {"captioned", 1, false, 0},
      {"captioned, top left", 1, false, 1},         {"captioned, menu bar, bottom right", 1, true, 8},
      {"plain, with a menu bar", 0, true, 1},       {"plain", 0, false, 0},
  };
  int index = 0;
  for (const LOOK& look : looks) {
    SCOPED_TRACE(look.name);
    const std::string file = "t" + std::to_string(index++) + ".qzr";
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 400, 300, kWhite);
    WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
    ws->HasCaption = look.caption;
    ws->PosInScreen = look.place;
    ws->CaptionStr = "First picture";
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
    qztest::AddFilledBox(page, "far", RECT{360, 220, 400, 300}, 0xFF00FF);
    if (look.menu) qztest::AddOneMenu(doc, "Go", "Nowhere");
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / file).string()));

    // The picture the title makes, as the headless player writes it.
    const fs::path frames = folder / ("frames-" + file);
    ASSERT_EQ(qztest::RunProgramIn(folder, {Player(), "--headless", "--until", "1000", "--out", frames.string(), file}),
              0);
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(frames)) written.push_back(e.path());
    ASSERT_FALSE(written.empty());
    GdiSurface frame;
    ASSERT_TRUE(ReadPngFile(std::max_element(written.begin(), written.end())->string(), frame));
    // Its client area: the white page, the green box at its top-left, the
    // magenta one at its right edge; with a menu, the bar above it.
    const RECT client = Extent(frame, kWhite);
    ASSERT_EQ(client.right - client.left, 400);
    ASSERT_EQ(client.bottom, frame.height);
    EXPECT_EQ(Extent(frame, kGreen).top, client.top);
    EXPECT_EQ(Extent(frame, kMagenta).right, 400);
    if (look.menu) {
      ASSERT_GE(client.top, 10);
      EXPECT_EQ(At(frame, 300, client.top - 10), kMenuFace);
    } else {
      EXPECT_EQ(client.top, 0);
    }

    qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, file, x.Display());
    ASSERT_GT(p.pid, 0) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
    // The screen is read until the window shows the frame, or long after
    // it showed something else: a still page is not drawn again by itself.
    GdiSurface screen;
    RECT place{};
    int apart = -1;
    for (int tries = 0; tries < 300 && apart != 0; ++tries) {
      if (PlayerWindowPlace(folder, x.Display(), place)) {
        ASSERT_TRUE(Screenshot(folder, x.Display(), screen));
        apart = RowsApart(screen, place, frame);
        // Shown, but not the frame: a few more looks in case it was caught
        // mid-way.
        if (apart != 0 && Extent(screen, kGreen).right > 0) tries = std::max(tries, 290);
      }
      if (apart != 0) usleep(50000);
    }
    kill(p.pid, SIGTERM);
    const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    const std::string err = qztest::ReadWholeFile(p.errFile);
    EXPECT_EQ(apart, 0) << "window " << Text(place) << ": rows unlike the frame; green on the screen "
                        << Text(Extent(screen, kGreen)) << ", in the frame " << Text(Extent(frame, kGreen)) << "; "
                        << err;
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  }
}

// A title whose page plays a short tone and a short animation once and then
// shows only still shapes and the animation's last picture, while it waits
// ten minutes for its hold time, a timed program and an object's hold time:
// once the tone and the animation are over the player sleeps until
// something happens or a wait ends (no timer waking it 50 times a second,
// none stepping animations that no longer play, no sound device kept
// running), and a stop signal still ends it at once with status 0.
TEST_F(RealWindowPLAY, AStillPageLetsThePlayerSleep) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 400, 300, kWhite);
  doc.m_pTitleScript->WindowsStyle->HasCaption = 1;
  doc.m_pTitleScript->AnimDir = "anim";
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  ObjectNODE* corner = qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
  HoldSCRIPT* hold = corner->GetObjectScript()->HoldScript.get();
  hold->LimitTime = 1;
  hold->HoldTime = 6000;
  qztest::AddTimedProgram(page, 6000, "r = OffsetObject(1, \"corner\", 100, 0)\n");
  PageSCRIPT* settings = page->GetPageScript();
  settings->AfterEnter = 1;
  settings->HoldTime = 6000;
  settings->AutoLink.reset(new LinkSCRIPT);
  settings->AutoLink->Type = 2;
  settings->AutoLink->PageName = "Page";
  // Three pictures a tenth of a second each, drawn into the page once.
  qztest::GifSPEC gif;
  gif.width = gif.height = 20;
  gif.globalColours = {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {0, 0, 0}};
  for (std::uint8_t i = 0; i < 3; ++i) {
    qztest::GifIMAGE image;
    image.width = image.height = 20;
    image.pixels.assign(400, i);
    image.hasControl = true;
    image.delay = 10;
    gif.images.push_back(image);
  }
  fs::create_directories(folder / "anim");
  ASSERT_TRUE(qztest::WriteFileBytes((folder / "anim" / "once.gif").string(), qztest::GifFile(gif)));
  auto* anim = new ObjectANIMATE("once.gif");
  anim->_Left = anim->_Top = 8 * 100;
  anim->_Right = anim->_Bottom = 8 * 120;
  anim->CanOverlay = 1;
  anim->Times = 1;
  ObjectNODE* once = qztest::AddObject(page, "once", CLS_OBJECTANIMATE, anim);
  if (!once->GetObjectScript()) once->SetObjectScript(new ObjectSCRIPT);
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "tone";
  node->m_nClassCode = static_cast<WORD>(CLS_SOUND_OBJECT);
  auto* sound = new ObjectSOUND;
  sound->SoundFile = "tone.wav";
  node->SetObject(sound);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "still.qzr").string()));
  ASSERT_TRUE(mediafix::WriteWave((folder / "tone.wav").string(), 22050, 11025));
  qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "still.qzr", x.Display());
  ASSERT_GT(p.pid, 0);
  // Some three seconds in which the program slept at most three times come
  // once the tone and the sound device's after-run are over (a 20 ms timer
  // alone would make 150).
  std::vector<std::string> threads;
  const long fewest = qztest::FewestSleepsInThreeSeconds(p.pid, threads);
  EXPECT_LE(fewest, qztest::kSleepsAtRest) << "times the resting player woke in three seconds";
  for (const std::string& t : threads) EXPECT_EQ(t.find("SDLAudio"), std::string::npos) << "a sound thread runs on";
  kill(p.pid, SIGTERM);
  const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  const std::string err = qztest::ReadWholeFile(p.errFile);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  EXPECT_NE(err.find("stopped by a signal"), std::string::npos) << err;
}

// The X server goes away under a player showing a still page: the player
// ends on its own with status 1 and says why.
TEST_F(RealWindowPLAY, LosingTheDisplayEndsThePlayer) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, kWhite);
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "still.qzr").string()));
  qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "still.qzr", x.Display());
  ASSERT_GT(p.pid, 0) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
  // Under way: its window shows the page.
  GdiSurface screen;
  bool shown = false;
  for (int tries = 0; tries < kLookTries && !shown; ++tries) {
    RECT place{};
    shown = PlayerWindowPlace(folder, x.Display(), place) && Screenshot(folder, x.Display(), screen) &&
            Extent(screen, kGreen).right > 0;
    if (!shown) usleep(50000);
  }
  ASSERT_TRUE(shown) << qztest::ReadWholeFile(p.errFile);
  x.Kill();
  ExpectEnd(p, "the display went", 1, "the connection to the display was lost");
}

// The X server goes away while the player's own thread is held elsewhere
// (here in a library function a script calls, which would hold it for ten
// minutes; a large picture decoding or a PostScript picture's interpreter
// hold it too): the player ends all the same, with status 1, saying why.
TEST_F(RealWindowPLAY, LosingTheDisplayEndsThePlayerWhileItsThreadIsHeld) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, kWhite);
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
  const fs::path held = folder / "held.txt";
  const std::string program = "DECLARE FUNCTION sleep LIB \"libc.so.6\" (BYVAL s AS INTEGER)\nf = FileOpen(\"" +
                              held.string() + "\", OM_OUTPUT, OA_WRITE, 0)\nr = FileClose(f)\nr = sleep(600)\n";
  qztest::AddTimedProgram(page, 1, program.c_str());
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "held.qzr").string()));
  qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "held.qzr", x.Display());
  ASSERT_GT(p.pid, 0) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
  // Held: the program has made its file and sleeps in the call.
  for (int tries = 0; tries < kLookTries && !fs::exists(held); ++tries) usleep(50000);
  ASSERT_TRUE(fs::exists(held)) << qztest::ReadWholeFile(p.errFile);
  x.Kill();
  ExpectEnd(p, "the display went", 1, "the connection to the display was lost");
}

// The windows of the screen that show something (larger than 50 x 50 and on
// the screen), as the X server lists them.
// With ids, their X window ids in the same order.
std::vector<RECT> ShownWindows(const fs::path& folder, const std::string& display,
                               std::vector<unsigned long>* ids = nullptr) {
  std::vector<RECT> out;
  std::string text, err;
  if (qztest::RunProgramCapture(folder, {"/usr/bin/xwininfo", "-display", display, "-root", "-tree"}, text, err) != 0)
    return out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t close = line.rfind(")");
    if (line.find("0x") == std::string::npos || close == std::string::npos) continue;
    int w = 0, h = 0, x = 0, y = 0;
    if (std::sscanf(line.c_str() + close + 1, " %dx%d+%d+%d", &w, &h, &x, &y) != 4) continue;
    if (w > 50 && h > 50 && x >= 0 && y >= 0) {
      out.push_back(RECT{x, y, x + w, y + h});
      if (ids) ids->push_back(std::strtoul(line.c_str() + line.find("0x"), nullptr, 16));
    }
  }
  return out;
}

// A script error opens its box over the title's window (here at the bottom
// right of the screen), not at the screen's corner; SIGTERM while it is open
// ends the program on its own, with status 0.
// A 400 x 300 title at a place on the screen whose first page divides by
// zero 300 ms after it shows; that page.
PageNODE* TitleWithScriptError(VelmoraDoc& doc, int place) {
  qztest::SetPlainWindow(doc, 400, 300, kWhite);
  doc.m_pTitleScript->WindowsStyle->PosInScreen = place;
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
  qztest::AddTimedProgram(page, 3, "x = 0\ny = 1 / x\n");
  return page;
}

TEST_F(RealWindowPLAY, TheScriptErrorBoxStandsOverTheTitleAndASignalClosesIt) {
  VelmoraDoc doc;
  TitleWithScriptError(doc, 8);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "err.qzr").string()));
  qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "err.qzr", x.Display());
  ASSERT_GT(p.pid, 0) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
  const RECT title{1024 - 400, 768 - 300, 1024, 768};
  // The box may be mapped before it is moved: the screen is read until it
  // stands over the title, or long after it opened elsewhere.
  auto over = [&](const RECT& r) {
    return std::abs((r.left + r.right) / 2 - (title.left + title.right) / 2) <= 2 &&
           std::abs((r.top + r.bottom) / 2 - (title.top + title.bottom) / 2) <= 2;
  };
  RECT box{};
  int looksSinceOpen = 0;
  for (int tries = 0; tries < kLookTries && !(box.right != 0 && over(box)) && looksSinceOpen < 200; ++tries) {
    for (const RECT& r : ShownWindows(folder, x.Display())) {
      if (r.left != title.left || r.top != title.top) box = r;
    }
    if (box.right != 0) ++looksSinceOpen;
    if (box.right == 0 || !over(box)) usleep(50000);
  }
  ASSERT_NE(box.right, 0) << "no box opened; " << qztest::ReadWholeFile(p.errFile);
  EXPECT_NEAR((box.left + box.right) / 2, (title.left + title.right) / 2, 2) << Text(box);
  EXPECT_NEAR((box.top + box.bottom) / 2, (title.top + title.bottom) / 2, 2) << Text(box);
  kill(p.pid, SIGTERM);
  ExpectEnd(p, "the signal", 0, "stopped by a signal");
}

// A 400 x 300 title whose title-wide script fills a PUBLIC array with
// texts until memory runs out (reported), its page a green corner and the
// page's program timed at half a second, if one is given.
bool SaveTitleThatFillsMemory(const fs::path& file, const char* timedProgram = nullptr) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 400, 300, kWhite);
  doc.m_strScriptText =
      "PUBLIC s(3000000) AS STRING\nDIM i AS INTEGER\nFOR i = 1 TO 3000000\n s(i) = Space(1000)\nNEXT\n";
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
  if (timedProgram) qztest::AddTimedProgram(page, 5, timedProgram);
  return qztest::TitleWRITER().SaveRuntimeTitle(doc, file.string());
}

// A title whose title-wide script fills a PUBLIC array until memory runs
// out, played in a window by the player built without the sanitizers under
// an address-space limit of 800 MB: the report shows in a box or, when no
// box can be had, is said on standard error; no module fails to load for
// lack of memory (the dialogs' was loaded before the title took it), and a
// stop signal then ends the program with status 0, never by a signal.
TEST_F(RealWindowPLAY, AReportOnceTheTitleHoldsTheMemoryShowsOrIsSaid) {
  ASSERT_TRUE(SaveTitleThatFillsMemory(folder / "full.qzr"));
  const std::string player = (fs::path(QZ_PLAIN_BINARY_DIR) / "bin" / "qzplayer").string();
  qztest::StartedPROGRAM p = qztest::StartProgramIn(
      folder, {"/usr/bin/prlimit", "--as=" + std::to_string(800u << 20), "--", player, "full.qzr"},
      DisplayEnv(x.Display()));
  ASSERT_GT(p.pid, 0);
  const std::string noMemory = "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3";
  bool boxed = false, said = false, ended = false;
  int status = -1;
  for (int tries = 0; tries < kLookTries && !boxed && !said && !ended; ++tries) {
    boxed = ShownWindows(folder, x.Display()).size() >= 2;
    said = qztest::ReadWholeFile(p.errFile).find(noMemory) != std::string::npos;
    ended = waitpid(p.pid, &status, WNOHANG) == p.pid;
    if (!ended) usleep(50000);
  }
  if (!ended) {
    kill(p.pid, SIGTERM);
    status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  }
  const std::string err = qztest::ReadWholeFile(p.errFile);
  EXPECT_TRUE(boxed || said) << err;
  EXPECT_EQ(err.find("cannot be loaded"), std::string::npos) << err;
  ASSERT_NE(status, -1) << err;
  // Ended by the signal, or by memory that ran out with its message.
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
                                    (WEXITSTATUS(status) == 1 && err.find("memory ran out") != std::string::npos)))
      << "status " << status << "; " << err;
}

// Titles whose title-wide script fills a PUBLIC array until memory runs
// out (reported), played side by side by the player built without the
// sanitizers under address-space limits of 300, 500 and 800 MB; then, while
// the titles hold the memory, keys are pressed in each window, the pointer
// moved and clicked and the window resized.
// The window system's libraries still have the room they take for input,
// replies and a resized window's picture: every player plays on through it
// and ends with 0 on a stop signal (before, each ended within a few keys,
// by a segmentation fault, as a lost display, or said memory ran out).
TEST_F(RealWindowPLAY, InputWhileTheTitleHoldsTheMemoryIsTaken) {
  qztest::XKEYBOARD keys(x.Display());
  if (!keys.Ready()) GTEST_SKIP() << "no X test extension library here";
  const std::string player = (fs::path(QZ_PLAIN_BINARY_DIR) / "bin" / "qzplayer").string();
  const std::string noMemory = "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3";
  // The corner of the screen each window takes, so that none covers another.
  // Titles with a menu bar show their first picture, bar and all, though
  // the title-wide script took the memory before it.
  const struct {
    int place;
    unsigned limitMb;
    bool menu;
  } kRuns[] = {{1, 300, false}, {3, 500, true}, {8, 800, false}, {6, 700, true}};
  std::vector<qztest::StartedPROGRAM> players;
  for (const auto& run : kRuns) {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 400, 300, kWhite);
    doc.m_pTitleScript->WindowsStyle->PosInScreen = run.place;
    if (run.menu) qztest::AddOneMenu(doc, "Go", "Nowhere");
    doc.m_strScriptText =
        "PUBLIC s(3000000) AS STRING\nDIM i AS INTEGER\nFOR i = 1 TO 3000000\n s(i) = Space(1000)\nNEXT\n";
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
    const std::string file = "full" + std::to_string(run.place) + ".qzr";
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / file).string()));
    players.push_back(qztest::StartProgramIn(
        folder, {"/usr/bin/prlimit", "--as=" + std::to_string(run.limitMb << 20), "--", player, file},
        DisplayEnv(x.Display()), (file + ".err").c_str()));
    ASSERT_GT(players.back().pid, 0);
  }
  auto ended = [](qztest::StartedPROGRAM& p, int& status) {
    if (p.pid > 0 && waitpid(p.pid, &status, WNOHANG) == p.pid) p.pid = -status - 1;
    if (p.pid >= 0) return false;
    status = -p.pid - 1;
    return true;
  };
  auto ending = [](const qztest::StartedPROGRAM& p, int status) {
    return "status " + std::to_string(status) + "; " + qztest::ReadWholeFile(p.errFile).substr(0, 2000);
  };
  // Each title has reported that memory ran out, its window showing: the
  // report shows in a box (answered No by a click on its right-hand
  // button, or OK when it is the only one) or, when no box could be had,
  // is said on standard error.
  std::vector<unsigned long> windows(players.size(), 0);
  std::vector<unsigned long> answered;
  auto answerBoxes = [&] {
    std::vector<unsigned long> ids;
    const std::vector<RECT> shown = ShownWindows(folder, x.Display(), &ids);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const RECT& r = shown[k];
      if (r.right - r.left == 400 && r.bottom - r.top == 300) continue;
      keys.Click((r.left + r.right) / 2 + 30, r.bottom - 24);
      if (std::find(answered.begin(), answered.end(), ids[k]) == answered.end()) answered.push_back(ids[k]);
    }
  };
  auto isTitle = [&](unsigned long w) {
    int left = 0, top = 0, width = 0, height = 0;
    return w && keys.Place(w, left, top, width, height) && width == 400 && height == 300;
  };
  std::size_t said = 0;
  for (int tries = 0; tries < kLookTries; ++tries) {
    answerBoxes();
    said = 0;
    bool all = true;
    for (std::size_t i = 0; i < players.size(); ++i) {
      int status = 0;
      said += qztest::ReadWholeFile(players[i].errFile).find(noMemory) != std::string::npos;
      if (!isTitle(windows[i])) windows[i] = keys.ShownWindowOf(players[i].pid);
      all = all && (isTitle(windows[i]) || ended(players[i], status));
    }
    if (all && said + answered.size() >= players.size() && ShownWindows(folder, x.Display()).size() == players.size())
      break;
    usleep(50000);
  }
  EXPECT_GE(said + answered.size(), players.size()) << "reports said " << said << ", boxes " << answered.size();
  for (std::size_t i = 0; i < players.size(); ++i) {
    int status = 0;
    EXPECT_TRUE(isTitle(windows[i])) << "title " << i << ": " << ending(players[i], status);
  }
  // Input to each window in turn: keys, the pointer, clicks, a resize now
  // and then.
  const char* kKeys[] = {"Right", "Left", "a", "Return", "space", "Tab", "Down", "Up", "F10", "Escape"};
  for (int round = 0; round < 30; ++round) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      int left = 0, top = 0, width = 0, height = 0, status = 0;
      if (ended(players[i], status) || !windows[i] || !keys.Place(windows[i], left, top, width, height)) continue;
      const int cx = left + 20 + (round * 37) % 300, cy = top + 30 + (round * 23) % 200;
      keys.MovePointer(cx, cy);
      for (const char* key : kKeys) keys.Press(key);
      keys.Click(cx + 5, cy + 3);
      keys.MovePointer(cx + 40, cy + 20);
      if (round % 5 == 4) keys.Resize(windows[i], 300 + (round * 53) % 200, 200 + (round * 31) % 150);
    }
    usleep(50000);
  }
  for (std::size_t i = 0; i < players.size(); ++i) {
    int status = 0;
    EXPECT_FALSE(ended(players[i], status)) << "title " << i << " ended under the input: " << ending(players[i], status);
    if (players[i].pid > 0) {
      kill(players[i].pid, SIGTERM);
      status = qztest::WaitProgramEnd(players[i], qztest::kProgramEndTenths);
      EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "title " << i << ": " << ending(players[i], status);
    }
  }
}

// Rounds of a box shown while memory is short: one that failed one time
// in twenty-five would pass all of them by luck less than one time in
// twenty (0.96^75 < 0.05). They run three at a time, each on a display of
// its own.
constexpr int kShortBoxRounds = 75;
constexpr int kShortBoxDisplays = 3;

// Plays rounds 0 to kShortBoxRounds - 1, kShortBoxDisplays at a time: on
// the fixture's display and on a display of its own for each other worker,
// until a round fails. Answers the rounds begun.
int RoundsOnDisplays(const std::string& first,
                     const std::function<void(const std::string&, qztest::XKEYBOARD&, int)>& round) {
  std::atomic<int> next{0};
  auto work = [&](int screen) {
    std::optional<qztest::XvfbSERVER> own;
    std::string display = first;
    if (screen > 0) display = own.emplace(1024, 768).Display();
    if (display.empty()) return;
    qztest::XKEYBOARD keys(display);
    if (!keys.Ready()) return;
    for (int n; (n = next++) < kShortBoxRounds && !::testing::Test::HasFailure();) round(display, keys, n);
  };
  std::vector<std::thread> workers;
  for (int screen = 0; screen < kShortBoxDisplays; ++screen) workers.emplace_back(work, screen);
  for (std::thread& t : workers) t.join();
  return next.load();
}

// A box of the started player: a shown window other than the 400 x 300
// title's and other than the one given, with the keyboard (it may open
// before the title's window shows); 0 when the player ended first (ended,
// with its status) or none came (the player is killed then).
unsigned long FocusedBox(const fs::path& folder, const std::string& display, qztest::XKEYBOARD& keys,
                         const qztest::StartedPROGRAM& p, unsigned long other, int& status, bool& ended) {
  unsigned long box = 0;
  for (int tries = 0; tries < kLookTries && !box && !ended; ++tries) {
    std::vector<unsigned long> ids;
    const std::vector<RECT> shown = ShownWindows(folder, display, &ids);
    const unsigned long focus = keys.Focus();
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (ids[i] == focus && ids[i] != other &&
          (shown[i].right - shown[i].left != 400 || shown[i].bottom - shown[i].top != 300))
        box = ids[i];
    ended = waitpid(p.pid, &status, WNOHANG) == p.pid;
    if (!box && !ended) usleep(50000);
  }
  if (!box && !ended) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &status, 0);
  }
  return box;
}

// The same, a failure of the test naming the box (which) when the player
// ended first or none came.
unsigned long ExpectBox(const fs::path& folder, const std::string& display, qztest::XKEYBOARD& keys,
                        const qztest::StartedPROGRAM& p, unsigned long other, const std::string& which, int& status,
                        bool& ended) {
  const unsigned long box = FocusedBox(folder, display, keys, p, other, status, ended);
  EXPECT_FALSE(ended) << "the player ended before " << which << " showed: status " << status << "; "
                      << qztest::ReadWholeFile(p.errFile);
  EXPECT_TRUE(ended || box) << "no " << which << " with the keyboard; " << qztest::ReadWholeFile(p.errFile);
  return ended ? 0 : box;
}

// The player built without the sanitizers started in folder on the title
// file, its address space limited to limitMb.
qztest::StartedPROGRAM StartShortOfMemory(const fs::path& folder, const std::string& display, unsigned limitMb,
                                          const char* file, const char* errName) {
  const std::string player = (fs::path(QZ_PLAIN_BINARY_DIR) / "bin" / "qzplayer").string();
  return qztest::StartProgramIn(folder, {"/usr/bin/prlimit", "--as=" + std::to_string(limitMb << 20), "--", player, file},
                                DisplayEnv(display), errName);
}

// A title whose title-wide script fills a PUBLIC array until memory runs
// out, played in a window by the player built without the sanitizers under
// address-space limits from 300 to 700 MB: the report of the shortage
// shows in a box (drawn without GTK, which has no room for its work), the
// box takes the keyboard, and a key answers it: Enter (its default, Yes:
// the player closes), Esc (No: play goes on, and a stop signal then ends
// it), or N. The player always ends with 0 (or 1 saying memory ran out),
// never by a signal, and no report is answered unseen.
TEST_F(RealWindowPLAY, ABoxWhileMemoryIsShortShowsAndTakesItsKey) {
  ASSERT_TRUE(SaveTitleThatFillsMemory(folder / "full.qzr"));
  const char* kAnswers[] = {"Return", "Escape", "n"};
  std::atomic<int> closedByYes{0}, playedOn{0};
  // One round: the player started, its box found and answered by the key,
  // the player ended.
  auto round = [&](const std::string& display, qztest::XKEYBOARD& keys, int n) {
    const unsigned limitMb = 300 + static_cast<unsigned>(n * 53) % 400;
    const char* answer = kAnswers[n % 3];
    const std::string trace = "round " + std::to_string(n) + ", " + std::to_string(limitMb) + " MB, " + answer;
    const std::string errName = "err" + std::to_string(n) + ".txt";
    SCOPED_TRACE(trace);
    qztest::StartedPROGRAM p = StartShortOfMemory(folder, display, limitMb, "full.qzr", errName.c_str());
    ASSERT_GT(p.pid, 0);
    int status = 0;
    bool ended = false;
    const unsigned long box = ExpectBox(folder, display, keys, p, 0, "its box", status, ended);
    if (!box) return;
    keys.Press(answer);
    // Answered: the box goes, and the player closes (Yes) or plays on.
    bool gone = false;
    for (int tries = 0; tries < kLookTries && !gone && !ended; ++tries) {
      std::vector<unsigned long> ids;
      ShownWindows(folder, display, &ids);
      gone = std::find(ids.begin(), ids.end(), box) == ids.end();
      ended = waitpid(p.pid, &status, WNOHANG) == p.pid;
      if (!gone && !ended) usleep(50000);
    }
    EXPECT_TRUE(gone || ended) << trace << ": the key did not answer the box";
    const bool yes = std::string(answer) == "Return";
    if (yes && !ended) {
      status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
      ended = status != -1;
    }
    EXPECT_EQ(ended, yes) << trace << ": " << (yes ? "Yes did not close the player" : "the player closed on No");
    if (!ended) {
      kill(p.pid, SIGTERM);
      status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    }
    const std::string err = qztest::ReadWholeFile(p.errFile);
    EXPECT_EQ(err.find("stopped by a signal") == std::string::npos, yes) << trace << "; " << err;
    ++(yes ? closedByYes : playedOn);
    ASSERT_NE(status, -1) << trace << "; " << err;
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
                                      (WEXITSTATUS(status) == 1 && err.find("memory ran out") != std::string::npos)))
        << trace << ": status " << status << "; " << err;
    EXPECT_EQ(err.find("qzplayer: message box"), std::string::npos) << trace << ": a box was answered unseen; " << err;
  };
  {
    qztest::XKEYBOARD keys(x.Display());
    if (!keys.Ready()) GTEST_SKIP() << "no X test extension library here";
  }
  EXPECT_GE(RoundsOnDisplays(x.Display(), round), kShortBoxRounds) << "rounds played";
  // Enter on the default button closed the player; the others let it play.
  EXPECT_GT(closedByYes.load(), 0);
  EXPECT_GT(playedOn.load(), 0);
}

// The same title with a program timed at half a second that asks for a
// name (INPUT), writes what it got into a file beside the title and ends
// the play, under address-space limits from 300 to 700 MB. The report of
// the shortage is answered No (Esc); then the INPUT box shows and takes the
// keyboard, the name typed into it and Enter (OK) or Esc (Cancel) are
// taken: the program writes the name with OK, nothing with Cancel, and the
// player ends by itself with 0, never by a signal.
TEST_F(RealWindowPLAY, TheInputBoxWhileMemoryIsShortShowsAndTakesWhatIsTyped) {
  ASSERT_TRUE(SaveTitleThatFillsMemory(folder / "ask.qzr",
                                       "DIM t AS STRING\nINPUT \"Name\", t\n"
                                       "f = FileOpen(GetDir(3) + \"\\answer.txt\", OM_OUTPUT, OA_WRITE, 0)\n"
                                       "q = FilePrint(f, Str(GetInputState()) + \"[\" + t + \"]\", PRN_NEWLINE)\n"
                                       "q = FileClose(f)\nr = ExitPlaying()\n"));
  std::atomic<int> confirmed{0}, cancelled{0};
  auto round = [&](const std::string& display, qztest::XKEYBOARD& keys, int n) {
    const unsigned limitMb = 300 + static_cast<unsigned>(n * 53) % 400;
    const bool ok = n % 2 == 0;
    const std::string trace = "round " + std::to_string(n) + ", " + std::to_string(limitMb) + " MB, " +
                              (ok ? "Return" : "Escape");
    const std::string folderName = "ask" + std::to_string(n);
    fs::create_directories(folder / folderName);
    fs::copy_file(folder / "ask.qzr", folder / folderName / "ask.qzr");
    SCOPED_TRACE(trace);
    qztest::StartedPROGRAM p = StartShortOfMemory(folder / folderName, display, limitMb, "ask.qzr", "err.txt");
    ASSERT_GT(p.pid, 0);
    int status = 0;
    bool ended = false;
    const unsigned long report = ExpectBox(folder, display, keys, p, 0, "the report", status, ended);
    if (!report) return;
    keys.Press("Escape");
    if (!ExpectBox(folder, display, keys, p, report, "the INPUT box", status, ended)) return;
    for (const char* key : {"k", "a", "i", "3"}) keys.Press(key);
    keys.Press(ok ? "Return" : "Escape");
    if (!ended) status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    const std::string err = qztest::ReadWholeFile(p.errFile);
    ASSERT_NE(status, -1) << trace << ": the player did not end; " << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace << ": status " << status << "; " << err;
    EXPECT_EQ(qztest::ReadWholeFile(folder / folderName / "answer.txt"), ok ? "1[kai3]\r\n" : "0[]\r\n")
        << trace << "; " << err;
    ++(ok ? confirmed : cancelled);
  };
  {
    qztest::XKEYBOARD keys(x.Display());
    if (!keys.Ready()) GTEST_SKIP() << "no X test extension library here";
  }
  EXPECT_GE(RoundsOnDisplays(x.Display(), round), kShortBoxRounds) << "rounds played";
  EXPECT_GT(confirmed.load(), 0);
  EXPECT_GT(cancelled.load(), 0);
}

// While a script error's box waits for an answer the player sleeps (no
// timer waking it 20 times a second to ask whether it was told to stop), and
// a stop signal still closes the box and ends the program with status 0.
TEST_F(RealWindowPLAY, AnOpenBoxLetsThePlayerSleep) {
  VelmoraDoc doc;
  TitleWithScriptError(doc, 0);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "box.qzr").string()));
  qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "box.qzr", x.Display());
  ASSERT_GT(p.pid, 0) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
  RECT title{};
  ASSERT_TRUE(PlayerWindowPlace(folder, x.Display(), title));
  auto boxes = [&] {
    int n = 0;
    for (const RECT& r : ShownWindows(folder, x.Display())) n += r.left != title.left || r.top != title.top;
    return n;
  };
  for (int tries = 0; tries < kLookTries && boxes() == 0; ++tries) usleep(50000);
  ASSERT_EQ(boxes(), 1) << "no box opened; " << qztest::ReadWholeFile(p.errFile);
  // Some three seconds in which the program slept at most three times (a
  // 50 ms timer alone would make 60).
  std::vector<std::string> threads;
  const long fewest = qztest::FewestSleepsInThreeSeconds(p.pid, threads);
  EXPECT_LE(fewest, qztest::kSleepsAtRest) << "times the player woke in three seconds with the box open";
  kill(p.pid, SIGTERM);
  ExpectEnd(p, "the signal", 0, "stopped by a signal");
}

// An object's condition that would ask the user (a file dialog, an INPUT in
// a PUBLIC function it calls), played in a real window: a condition asks
// nobody and waits for no one. No dialog opens, and the title plays on: the
// page's program timed at 1 s moves the green box 200 pixels to the right.
TEST_F(RealWindowPLAY, AConditionAsksNobody) {
  const char* kConditions[] = {"GetFileName(0, \"\", \"\", 0, \"\") = \"\"", "Ask(1) = 0"};
  for (const char* condition : kConditions) {
    SCOPED_TRACE(condition);
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 400, 300, kWhite);
    doc.m_strScriptText = "PUBLIC FUNCTION Ask(n)\n DIM t AS STRING\n INPUT \"Name\", t\n Ask = 0\nEND FUNCTION\n";
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "asker", RECT{300, 200, 340, 240}, kMagenta)->GetObjectScript()->InterActCondition =
        condition;
    qztest::AddFilledBox(page, "box", RECT{20, 20, 60, 60}, kGreen);
    qztest::AddTimedProgram(page, 10, "r = OffsetObject(1, \"box\", 200, 0)\n");
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "ask.qzr").string()));
    qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "ask.qzr", x.Display());
    ASSERT_GT(p.pid, 0) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
    RECT title{};
    ASSERT_TRUE(PlayerWindowPlace(folder, x.Display(), title));
    // Looked at for some twenty seconds at most.
    RECT box{};
    GdiSurface screen;
    for (int tries = 0; tries < 400 && box.left - title.left != 220; ++tries) {
      if (Screenshot(folder, x.Display(), screen)) box = Extent(screen, kGreen);
      if (box.left - title.left != 220) usleep(50000);
    }
    EXPECT_EQ(box.left - title.left, 220) << Text(box) << " in " << Text(title);
    EXPECT_EQ(ShownWindows(folder, x.Display()).size(), 1u) << "a dialog opened";
    kill(p.pid, SIGTERM);
    ExpectEnd(p, "the signal", 0, "stopped by a signal");
  }
}

// A page whose short video (the test videos' MPEG-1 clip: a second of
// pictures with a tone) has played to its end, or has been paused or
// stopped by the page's program: once the clip and the sound device's
// after-run are over, the player sleeps as on a still page (no tick stepping
// a clip that no longer plays, no sound thread mixing its silence), whether
// the clip is drawn in the page or in a window of its own and whether it
// holds its last picture or goes.
TEST_F(RealWindowPLAY, AVideoThatNoLongerPlaysLetsThePlayerSleep) {
  const struct {
    const char* what;
    int canOverlay;
    int holdEndFrame;
    const char* program;  // run 0.3 s into the page, when not empty
  } cases[] = {
      {"in the page, holding its last picture", 1, 1, ""},
      {"in its own window, holding its last picture", 0, 1, ""},
      {"in the page, going at its end", 1, 0, ""},
      {"in its own window, going at its end", 0, 0, ""},
      {"in the page, paused by the program", 1, 1, "r = PauseMedia(\"video\")\n"},
      {"in its own window, paused by the program", 0, 1, "r = PauseMedia(\"video\")\n"},
      {"in the page, stopped by the program", 1, 1, "r = EndPlayMedia(\"video\")\n"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 400, 300, kWhite);
    doc.m_pTitleScript->WindowsStyle->HasCaption = 1;
    doc.m_pTitleScript->VideoDir = "video";
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "corner", RECT{0, 0, 40, 40}, 0x00FF00);
    if (*c.program) qztest::AddTimedProgram(page, 3, c.program);
    fs::create_directories(folder / "video");
    fs::copy_file(fs::path(QZ_BINARY_DIR) / "testmedia" / "colours_mpeg1.mpg", folder / "video" / "clip.mpg",
                  fs::copy_options::overwrite_existing);
    auto* video = new ObjectANIMATE("clip.mpg");
    video->_Left = 8 * 100;
    video->_Top = 8 * 20;
    video->_Right = 8 * 164;
    video->_Bottom = 8 * 68;
    video->CanOverlay = c.canOverlay;
    video->NeedSound = 1;
    video->Times = 1;
    video->HoldEndFrame = c.holdEndFrame;
    ObjectNODE* node = qztest::AddObject(page, "video", CLS_OBJECTVIDEO, video);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    const std::string file = "video" + std::to_string(k++) + ".qzr";
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / file).string()));
    qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, file, x.Display());
    ASSERT_GT(p.pid, 0);
    // As on the still page: some three seconds in which the program slept at
    // most three times (a 20 ms timer alone would make 150).
    std::vector<std::string> threads;
    const long fewest = qztest::FewestSleepsInThreeSeconds(p.pid, threads);
    EXPECT_LE(fewest, qztest::kSleepsAtRest) << "times the resting player woke in three seconds";
    for (const std::string& t : threads) EXPECT_EQ(t.find("SDLAudio"), std::string::npos) << "a sound thread runs on";
    kill(p.pid, SIGTERM);
    const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    const std::string err = qztest::ReadWholeFile(p.errFile);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  }
}

// Without a title (and without a start-up table beside the program) the Open
// dialog asks for one: on screens smaller and larger than the size GTK gives
// its file chooser, the whole dialog, its buttons with it, stands on the
// screen, in its middle. SIGTERM while it is open ends the program with 0.
TEST_F(RealWindowPLAY, TheOpenDialogStandsWhollyOnTheScreen) {
  if (fs::exists(fs::path(QZ_BINARY_DIR) / "bin" / "qzinit.tbl")) GTEST_SKIP() << "a start-up table names a title";
  for (const SIZE screen : {SIZE{640, 480}, SIZE{800, 600}, SIZE{1280, 1024}}) {
    SCOPED_TRACE(std::to_string(screen.cx) + " x " + std::to_string(screen.cy));
    qztest::XvfbSERVER small{static_cast<int>(screen.cx), static_cast<int>(screen.cy)};
    ASSERT_FALSE(small.Display().empty());
    qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {Player()}, DisplayEnv(small.Display()));
    ASSERT_GT(p.pid, 0);
    // The dialog may be mapped before it is moved and sized: the windows
    // are read until one stands wholly on the screen in its middle, or long
    // after one showed.
    RECT dialog{};
    auto onScreen = [&](const RECT& r) { return r.right <= screen.cx && r.bottom <= screen.cy; };
    auto placed = [&](const RECT& r) {
      return r.right != 0 && onScreen(r) && std::abs(r.left + r.right - screen.cx) <= 2 &&
             std::abs(r.top + r.bottom - screen.cy) <= 2;
    };
    int looksSinceOpen = 0;
    for (int tries = 0; tries < kLookTries && !placed(dialog) && looksSinceOpen < 200; ++tries) {
      for (const RECT& r : ShownWindows(folder, small.Display())) dialog = r;
      if (dialog.right != 0) ++looksSinceOpen;
      if (!placed(dialog)) usleep(50000);
    }
    ASSERT_NE(dialog.right, 0) << "no dialog opened; " << qztest::ReadWholeFile(p.errFile);
    EXPECT_TRUE(onScreen(dialog)) << "the dialog " << Text(dialog) << " runs off the screen";
    EXPECT_NEAR(dialog.left + dialog.right, screen.cx, 2) << Text(dialog);
    EXPECT_NEAR(dialog.top + dialog.bottom, screen.cy, 2) << Text(dialog);
    kill(p.pid, SIGTERM);
    const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    const std::string err = qztest::ReadWholeFile(p.errFile);
    ASSERT_NE(status, -1) << "still running after the signal; " << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  }
}

// Where no window manager hands the keyboard around, a box takes it while it
// is open and gives it back to the title when it goes: Esc answers the
// script error box (No: play goes on), then the title's own key (Right, to
// page B) reaches the title; the same Esc cancels the Open dialog of a run
// without a title, which then ends quietly with 0.
TEST_F(RealWindowPLAY, ABoxTakesTheKeysWhileOpenAndGivesThemBack) {
  qztest::XKEYBOARD keys(x.Display());
  if (!keys.Ready()) GTEST_SKIP() << "no X test extension library here";
  VelmoraDoc doc;
  PageNODE* a = TitleWithScriptError(doc, 0);
  auto* right = new KeyboardSCRIPT;
  right->Key = VK_RIGHT;
  right->UseKeyDown = 1;
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = "B";
  right->LinkScript.reset(link);
  a->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  a->GetPageScript()->KeyActions->Add(right);
  PageNODE* b = qztest::AddTopPage(doc, "B");
  qztest::AddFilledBox(b, "far", RECT{300, 200, 400, 300}, 0xFF00FF);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "keys.qzr").string()));
  qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, "keys.qzr", x.Display());
  ASSERT_GT(p.pid, 0);
  RECT title{};
  ASSERT_TRUE(PlayerWindowPlace(folder, x.Display(), title));
  auto boxes = [&] {
    int n = 0;
    for (const RECT& r : ShownWindows(folder, x.Display())) n += r.left != title.left || r.top != title.top;
    return n;
  };
  for (int tries = 0; tries < kLookTries && boxes() == 0; ++tries) usleep(50000);
  ASSERT_EQ(boxes(), 1) << "no box opened; " << qztest::ReadWholeFile(p.errFile);
  // The box takes the keyboard once it shows.
  auto boxHasTheKeys = [&] {
    std::vector<unsigned long> ids;
    const std::vector<RECT> shown = ShownWindows(folder, x.Display(), &ids);
    const unsigned long focus = keys.Focus();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (ids[i] == focus) return shown[i].left != title.left || shown[i].top != title.top;
    }
    return false;
  };
  for (int tries = 0; tries < kLookTries && !boxHasTheKeys(); ++tries) usleep(50000);
  EXPECT_TRUE(boxHasTheKeys()) << "the title's window kept the keyboard";
  keys.Press("Escape");
  for (int tries = 0; tries < kLookTries && boxes() != 0; ++tries) usleep(50000);
  EXPECT_EQ(boxes(), 0) << "Esc did not answer the box";
  keys.Press("Right");
  GdiSurface screen;
  bool linked = false;
  for (int tries = 0; tries < kLookTries && !linked; ++tries) {
    linked = Screenshot(folder, x.Display(), screen) && Extent(screen, kMagenta).right == title.right;
    if (!linked) usleep(50000);
  }
  EXPECT_TRUE(linked) << "the title's key did not reach it after the box";
  kill(p.pid, SIGTERM);
  int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  if (fs::exists(fs::path(QZ_BINARY_DIR) / "bin" / "qzinit.tbl")) return;
  p = qztest::StartProgramIn(folder, {Player()}, DisplayEnv(x.Display()));
  ASSERT_GT(p.pid, 0);
  // Esc is pressed once the dialog has the keyboard.
  auto dialogHasTheKeys = [&] {
    std::vector<unsigned long> ids;
    ShownWindows(folder, x.Display(), &ids);
    const unsigned long focus = keys.Focus();
    return std::find(ids.begin(), ids.end(), focus) != ids.end();
  };
  for (int tries = 0; tries < kLookTries && !dialogHasTheKeys(); ++tries) usleep(50000);
  EXPECT_TRUE(dialogHasTheKeys()) << "the Open dialog did not take the keyboard";
  keys.Press("Escape");
  status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the Open dialog did not end on Esc; status " << status;
}

}  // namespace realwindow

namespace realwindow {

// The title's caption as the desktop reads it: the UTF-8 name for readers
// that know it, and WM_NAME for those that do not, typed by what it holds
// (Latin-1 text as STRING, Chinese as COMPOUND_TEXT), so that both read the
// caption as the title gave it.
TEST_F(RealWindowPLAY, TheCaptionReadsRightAsTheUtf8NameAndAsTheOlderName) {
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X library here";
  std::string zhong150, zhong127;
  for (int i = 0; i < 150; ++i) zhong150 += "\xd6\xd0";
  for (int i = 0; i < 127; ++i) zhong127 += "\xe4\xb8\xad";
  const struct {
    std::string caption;  // in the title's encoding (GBK)
    const char* program;  // run at 0.1 s, or null
    std::string utf8;
    const char* oldType;
  } cases[] = {
      {"Caf\xe9 cr\xe8me", nullptr, "Caf\xc3\xa9 cr\xc3\xa8me", "STRING"},
      {"\xd6\xd0\xce\xc4\xb1\xea\xcc\xe2 1", nullptr, "\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98 1",
       "COMPOUND_TEXT"},
      // A caption read back into the 255 bytes a script's text holds is cut
      // at a whole character, and shown again as it was read.
      {zhong150, "SetCaption(GetCaption())\n", zhong127, "COMPOUND_TEXT"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8.substr(0, 40));
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 200, 150, kWhite);
    doc.m_pTitleScript->WindowsStyle->HasCaption = 1;
    doc.m_pTitleScript->WindowsStyle->CaptionStr = c.caption.c_str();
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    if (c.program) qztest::AddTimedProgram(page, 1, c.program);
    const std::string file = "caption" + std::to_string(k++) + ".qzr";
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / file).string()));
    qztest::StartedPROGRAM p = StartPlayerOnDisplay(folder, file, x.Display());
    ASSERT_GT(p.pid, 0) << qztest::ReadWholeFile(p.errFile);
    unsigned long window = 0;
    for (int tries = 0; tries < kLookTries && !window; ++tries) {
      window = desk.ShownWindowOf(p.pid);
      if (!window) usleep(50000);
    }
    ASSERT_NE(window, 0u);
    std::string bytes, type, text;
    // The name the program sets is read once it stands.
    for (int tries = 0; tries < kLookTries && bytes != c.utf8; ++tries) {
      if (tries) usleep(50000);
      ASSERT_TRUE(desk.Property(window, "_NET_WM_NAME", bytes, type));
    }
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_EQ(bytes, c.utf8);
    ASSERT_TRUE(desk.Property(window, "WM_NAME", bytes, type));
    EXPECT_EQ(type, c.oldType);
    ASSERT_TRUE(desk.PropertyText(window, "WM_NAME", text));
    EXPECT_EQ(text, c.utf8);
    kill(p.pid, SIGTERM);
    ExpectEnd(p, "the signal", 0, "stopped by a signal");
  }
}

}  // namespace realwindow

namespace realwindow {

// The desktop's close request (a window's close button) on the window the
// title shows, whatever it looks like: a popup, a caption, a menu bar, a
// black backdrop over the whole screen behind it. The player ends with
// status 0.
TEST_F(RealWindowPLAY, TheCloseButtonEndsThePlayerInEveryWindowLook) {
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X library here";
  const struct {
    const char* name;
    int caption;
    bool menu;
    int blackScreen;
  } looks[] = {
      {"plain popup", 0, false, 0},
      {"captioned, menu bar", 1, true, 0},
      {"plain, black backdrop", 0, false, 1},
      {"captioned, menu bar, black backdrop", 1, true, 1},
  };
  int k = 0;
  for (const auto& look : looks) {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 320, 240, kWhite);
    WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
    ws->HasCaption = look.caption;
    ws->BlackScreen = look.blackScreen;
    ws->PosInScreen = 0;
    qztest::AddFilledBox(qztest::AddTopPage(doc, "Page"), "box", RECT{20, 20, 120, 120}, kGreen);
    if (look.menu) qztest::AddOneMenu(doc, "Go", "Nowhere");
    const std::string file = "look" + std::to_string(k++) + ".qzr";
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / file).string()));
    // The user may press the button as soon as a window shows. A window
    // that stands alone from the start is closed twice; one that stands on
    // a backdrop races with the backdrop's making, kCloseRounds times.
    const int rounds = look.blackScreen ? kCloseRounds : 2;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(look.name) + ", round " + std::to_string(round));
      qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {Player(), file}, DisplayEnv(x.Display()));
      ASSERT_GT(p.pid, 0);
      unsigned long window = 0;
      for (int tries = 0; tries < 50 * kLookTries && !window; ++tries) {
        window = desk.ShownWindowOf(p.pid);
        if (!window) usleep(1000);
      }
      ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
      desk.PressCloseButton(window);
      ExpectEnd(p, "the close button", 0, "");
      if (HasFailure()) return;
    }
  }
}

}  // namespace realwindow

namespace realwindow {

// The MIDI synthesizer's sound font loads for seconds while a title plays:
// here it is a named pipe no one writes, so the load lasts as long as the
// test runs (the player is under way once a thread of it waits in the
// pipe's open). Meanwhile the player goes on as without a tune: it closes
// at once and shows its page again when the page is uncovered.
class SoundFontLOAD : public RealWindowPLAY {
 protected:
  void SetUp() override {
    RealWindowPLAY::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 320, 240, kWhite);
    doc.m_pTitleScript->SoundDir = "sound";
    PageNODE* page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "box", RECT{20, 20, 120, 120}, kGreen);
    auto* sound = new ObjectSOUND("tune.mid");
    sound->ControlType = 1;
    ObjectNODE* node = qztest::AddObject(page, "tune", CLS_SOUND_OBJECT, sound);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    fs::create_directories(folder / "sound");
    mediafix::WriteBytes((folder / "sound" / "tune.mid").string(), mediafix::TuneMidi());
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "tune.qzr").string()));
    ASSERT_EQ(mkfifo((folder / "font.sf2").c_str(), 0600), 0);
  }

  // Whether a thread of the player waits in the open of a pipe.
  bool OpeningThePipe() {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(player.pid) + "/task", error)) {
      std::string where;
      std::ifstream(task.path() / "wchan") >> where;
      if (where == "wait_for_partner") return true;
    }
    return false;
  }

  // Starts the player and waits until it loads the sound font; false when
  // it never did.
  bool StartLoading() {
    std::vector<std::string> env = DisplayEnv(x.Display());
    env.push_back("QZ_SOUNDFONT=" + (folder / "font.sf2").string());
    player = qztest::StartProgramIn(folder, {Player(), "tune.qzr"}, env);
    if (player.pid <= 0) return false;
    for (int tries = 0; tries < kLookTries; ++tries) {
      if (OpeningThePipe()) return true;
      if (waitpid(player.pid, nullptr, WNOHANG) == player.pid) return false;
      usleep(50000);
    }
    return false;
  }

  qztest::StartedPROGRAM player;
};

TEST_F(SoundFontLOAD, ACloseWhileTheFontLoadsEndsThePlayer) {
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X library here";
  ASSERT_TRUE(StartLoading()) << qztest::ReadWholeFile(player.errFile);
  unsigned long window = 0;
  for (int tries = 0; tries < kLookTries && !window; ++tries) {
    window = desk.ShownWindowOf(player.pid);
    if (!window) usleep(50000);
  }
  ASSERT_NE(window, 0u) << qztest::ReadWholeFile(player.errFile);
  desk.PressCloseButton(window);
  ExpectEnd(player, "the close button", 0, "");
}

TEST_F(SoundFontLOAD, APageUncoveredWhileTheFontLoadsIsShownAgain) {
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X library here";
  ASSERT_TRUE(StartLoading()) << qztest::ReadWholeFile(player.errFile);
  // The page as it shows in the window: the green box on white.
  RECT place{};
  GdiSurface screen;
  auto pageShows = [&] {
    if (!PlayerWindowPlace(folder, x.Display(), place) || !Screenshot(folder, x.Display(), screen)) return false;
    const RECT box = Extent(screen, kGreen);
    return Extent(screen, 0x0000FF).right == 0 && Near(box.left, place.left + 20) && Near(box.top, place.top + 20) &&
           Near(box.right, place.left + 120) && Near(box.bottom, place.top + 120) &&
           At(screen, place.left + 200, place.top + 200) == kWhite;
  };
  bool shown = false;
  for (int tries = 0; tries < kLookTries && !(shown = pageShows()); ++tries) usleep(50000);
  ASSERT_TRUE(shown) << "the page never showed; " << qztest::ReadWholeFile(player.errFile);
  // Another window covers the player's and goes: the page shows again.
  const unsigned long cover =
      desk.Cover(place.left, place.top, place.right - place.left, place.bottom - place.top, 0x0000FF);
  ASSERT_NE(cover, 0u);
  ASSERT_TRUE(Screenshot(folder, x.Display(), screen));
  ASSERT_GT(Extent(screen, 0x0000FF).right, 0) << "the cover shows";
  desk.Uncover(cover);
  shown = false;
  for (int tries = 0; tries < kLookTries && !(shown = pageShows()); ++tries) usleep(50000);
  EXPECT_TRUE(shown) << "the uncovered page was not shown again";
  kill(player.pid, SIGTERM);
  ExpectEnd(player, "the signal", 0, "stopped by a signal");
}

}  // namespace realwindow

namespace realwindow {

// A display that drops the first connection made to it, as a busy X
// server may while it sets one up, and passes every later one on to the
// real server: a listening socket of a display number of its own, and a
// thread for each connection that copies bytes both ways.
class DroppingDISPLAY {
 public:
  explicit DroppingDISPLAY(const std::string& real) {
    const std::string target = "/tmp/.X11-unix/X" + real.substr(1);
    for (int n = 900; n < 1000 && listener_ < 0; ++n) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(path) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un at{};
      at.sun_family = AF_UNIX;
      std::snprintf(at.sun_path, sizeof at.sun_path, "%s", path.c_str());
      if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(s, 8) != 0) {
        close(s);
        continue;
      }
      listener_ = s;
      path_ = path;
      display_ = ":" + std::to_string(n);
    }
    if (listener_ < 0) return;
    accepter_ = std::thread([this, target] {
      for (int k = 0;; ++k) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        ++connections_;
        if (k == 0) {
          close(client);
          continue;
        }
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::snprintf(at.sun_path, sizeof at.sun_path, "%s", target.c_str());
        if (connect(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
          close(server);
          close(client);
          continue;
        }
        copiers_.emplace_back([client, server] {
          pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
          char bytes[65536];
          for (bool open = true; open && poll(ends, 2, -1) > 0;) {
            for (int i = 0; i < 2 && open; ++i) {
              if (!ends[i].revents) continue;
              const ssize_t n = read(ends[i].fd, bytes, sizeof bytes);
              open = n > 0 && write(ends[1 - i].fd, bytes, static_cast<std::size_t>(n)) == n;
            }
          }
          close(client);
          close(server);
        });
      }
    });
  }
  ~DroppingDISPLAY() {
    if (listener_ < 0) return;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    unlink(path_.c_str());
    accepter_.join();
    for (std::thread& t : copiers_) t.join();
  }
  DroppingDISPLAY(const DroppingDISPLAY&) = delete;
  DroppingDISPLAY& operator=(const DroppingDISPLAY&) = delete;

  const std::string& Display() const { return display_; }
  int Connections() const { return connections_; }

 private:
  int listener_ = -1;
  std::string path_, display_;
  std::thread accepter_;
  std::vector<std::thread> copiers_;
  std::atomic<int> connections_{0};
};

// The display drops the player's first connection: the player connects
// again and its window shows; it never plays unseen.
TEST_F(RealWindowPLAY, ADisplayThatDropsTheFirstConnectionIsTriedAgain) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, kWhite);
  qztest::AddFilledBox(qztest::AddTopPage(doc, "Page"), "corner", RECT{0, 0, 40, 40}, kGreen);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  qztest::StartedPROGRAM p;
  {
    DroppingDISPLAY dropping(x.Display());
    if (dropping.Display().empty()) GTEST_SKIP() << "no display number free for the test's own display";
    p = qztest::StartProgramIn(folder, {Player(), "t.qzr"}, DisplayEnv(dropping.Display()));
    ASSERT_GT(p.pid, 0);
    // The window stands on the real server.
    RECT place{};
    bool shown = false;
    for (int tries = 0; tries < kLookTries && !shown; ++tries) {
      shown = PlayerWindowPlace(folder, x.Display(), place);
      if (!shown && waitpid(p.pid, nullptr, WNOHANG) == p.pid) break;
      if (!shown) usleep(50000);
    }
    if (!shown) kill(p.pid, SIGKILL);
    ASSERT_TRUE(shown) << "the window never showed; " << qztest::ReadWholeFile(p.errFile);
    EXPECT_GE(dropping.Connections(), 2);
    kill(p.pid, SIGTERM);
    ExpectEnd(p, "SIGTERM", 0, "");
  }
  EXPECT_EQ(qztest::ReadWholeFile(p.errFile).find("no display"), std::string::npos);
}

}  // namespace realwindow
