// Titles with responses, written by the test writer and played by the
// program headless with an input script: a click follows a link, a key
// comes back, a drag moves an object; a CD-audio sound plays its track from
// a disc image and its end follows a link. Frames are checked by pixel probes.
// Input is given in the pixels of the frames written: a point read off a
// frame hits what the frame shows there, wherever the play window stands on
// the screen, with a caption, a menu bar or a black backdrop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PlayRecords.h"
#include "shapes/DrawOBJ.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace {

// Colours with equal red and blue read the same whatever the channel order.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kGrey = 0x808080;
constexpr std::uint32_t kMenuFace = 0xD4D0C8;

ObjectNODE* AddBox(PageNODE* page, const char* name, RECT box, int colour) {
  return qztest::AddFilledBox(page, name, box, colour);
}

PageNODE* AddPage(VelmoraDoc& doc, const char* name) { return qztest::AddTopPage(doc, name); }

LinkSCRIPT* LinkTo(const char* name) {
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = name;
  return link;
}

// A fresh folder for one test's title and frames.
fs::path NewFolder(const char* tag) {
  const fs::path folder = fs::temp_directory_path() / (std::string(tag) + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A window of w x h without a caption, on white.
void PlainWindow(VelmoraDoc& doc, int w, int h) { qztest::SetPlainWindow(doc, w, h, 0xFFFFFF); }

// Frames come every 100 ms once the play window shows, about 500 ms into the
// run: frame k is taken near 600 + 100 k ms.
fs::path Frame(const fs::path& folder, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", k);
  return folder / "frames" / name;
}

std::uint32_t Probe(const fs::path& frame, int x, int y) {
  GdiSurface image;
  if (!ReadPngFile(frame.string(), image) || x >= image.width || y >= image.height) return 0xDEADBEEF;
  return image.Row(y)[x] & 0xFFFFFF;
}

// Plays the title t.qzr of the folder headless for `untilMs` with the input
// script `events`, its frames written to folder/out; the exit status.
int PlayWithEvents(const fs::path& folder, const std::string& out, const std::string& events, int untilMs) {
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  std::ofstream(folder / (out + ".txt")) << events;
  return qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", std::to_string(untilMs), "--out",
                                       (folder / out).string(), "--events", (folder / (out + ".txt")).string(),
                                       (folder / "t.qzr").string()});
}

// The last frame written to a folder.
GdiSurface LastFrame(const fs::path& frames) {
  std::vector<fs::path> all;
  for (const auto& e : fs::directory_iterator(frames)) all.push_back(e.path());
  std::sort(all.begin(), all.end());
  GdiSurface image;
  if (all.empty() || !ReadPngFile(all.back().string(), image)) ADD_FAILURE() << "no frame in " << frames;
  return image;
}

// A 400 x 300 title on white: page A with a magenta box at (20, 20)-(80, 80)
// whose click links to page B, which shows a green one in its place; page A.
PageNODE* ClickToB(VelmoraDoc& doc, PageNODE*& b) {
  PlainWindow(doc, 400, 300);
  PageNODE* a = AddPage(doc, "A");
  ObjectNODE* go = AddBox(a, "go", RECT{20, 20, 80, 80}, kMagenta);
  go->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  go->GetObjectScript()->LBDown->LinkScript.reset(LinkTo("B"));
  b = AddPage(doc, "B");
  AddBox(b, "there", RECT{20, 20, 80, 80}, kGreen);
  return a;
}

TEST(InteractionPlay, ClickKeyAndDragDriveTheTitle) {
  RegisterShapeClasses();
  const fs::path folder = NewFolder("qz-interaction-");
  VelmoraDoc doc;
  PageNODE* b = nullptr;
  PageNODE* a = ClickToB(doc, b);
  ObjectNODE* moved = AddBox(a, "moved", RECT{120, 20, 180, 80}, kGrey);
  moved->GetObjectScript()->DragDrop.reset(new DragAndDROP);
  auto* back = new KeyboardSCRIPT;
  back->Key = 0x1B;
  back->UseKeyDown = 1;
  back->LinkScript.reset(LinkTo("A"));
  b->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  b->GetPageScript()->KeyActions->Add(back);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));

  // Start-up takes the first 500 ms of the run.
  std::ofstream(folder / "input.txt") << "t=900 click 50 50\n"
                                         "t=1300 key VK_ESCAPE\n"
                                         "t=1700 drag 150 50 250 150\n";
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  ASSERT_EQ(qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "2500", "--every", "100", "--out",
                 (folder / "frames").string(), "--events", (folder / "input.txt").string(),
                 (folder / "t.qzr").string()}),
            0);
  auto frame = [&](int k) { return Frame(folder, k); };
  EXPECT_EQ(Probe(frame(1), 50, 50), kMagenta) << "page A";
  EXPECT_EQ(Probe(frame(6), 50, 50), kGreen) << "the click linked to B";
  EXPECT_EQ(Probe(frame(10), 50, 50), kMagenta) << "Esc came back";
  EXPECT_EQ(Probe(frame(10), 150, 50), kGrey);
  EXPECT_EQ(Probe(frame(17), 250, 150), kGrey) << "dragged by (100, 100)";
  EXPECT_EQ(Probe(frame(17), 150, 50), 0xFFFFFFu);
  if (!HasFailure()) fs::remove_all(folder);
}

// Input from the first moment of the run: a click due before the title's
// window shows (start-up takes about half a second) is held until it shows
// and then follows its link, as one due later does; a run that ends before
// the window shows still ends with its first picture.
TEST(InteractionPlay, InputFromTheFirstMomentReachesTheTitle) {
  RegisterShapeClasses();
  const fs::path folder = NewFolder("qz-firstmoment-");
  VelmoraDoc doc;
  PageNODE* b = nullptr;
  ClickToB(doc, b);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  for (int t : {0, 1, 100, 450, 549, 900}) {
    SCOPED_TRACE("click at " + std::to_string(t));
    const std::string out = "at" + std::to_string(t);
    ASSERT_EQ(PlayWithEvents(folder, out, "t=" + std::to_string(t) + " click 50 50\n", 1500), 0);
    EXPECT_EQ(LastFrame(folder / out).Row(50)[50] & 0xFFFFFF, kGreen) << "the click linked to B";
  }
  // Runs shorter than start-up: the first picture is written, in frames
  // taken at each repaint and in frames taken by time.
  // (Without --every, frames are taken at each repaint.)
  for (const std::string every : {"", "40"}) {
    for (int until : {0, 100, 400}) {
      SCOPED_TRACE("every " + every + ", until " + std::to_string(until));
      const fs::path frames = folder / ("short" + std::to_string(until) + "-" + every);
      std::vector<std::string> args = {(fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(), "--headless",
                                       "--until", std::to_string(until), "--out", frames.string()};
      if (!every.empty()) args.insert(args.end(), {"--every", every});
      args.push_back((folder / "t.qzr").string());
      std::string outText, err;
      ASSERT_EQ(qztest::RunProgramCapture(folder, args, outText, err), 0) << err;
      ASSERT_TRUE(fs::exists(frames / "frame-00000.png")) << err;
      EXPECT_EQ(Probe(frames / "frame-00000.png", 390, 290), 0xFFFFFFu) << "the page's ground";
    }
  }
  if (!HasFailure()) fs::remove_all(folder);
}

// Input from the first moment of the run whose programs act on the page's
// objects: a key (pressed and let go, or only pressed) and a click, each
// running a program that moves a grey box, due before the title's window
// shows, with it, and after it, in runs of 1.5 s and in runs that end before
// the window shows. The box stands where the program moved it (a key that
// came with the first picture ran its program, but the box stayed where it
// was).
TEST(InteractionPlay, EarlyInputsProgramsMoveThePagesObjects) {
  RegisterShapeClasses();
  const fs::path folder = NewFolder("qz-earlyprograms-");
  VelmoraDoc doc;
  PlainWindow(doc, 400, 300);
  PageNODE* a = AddPage(doc, "A");
  AddBox(a, "flag", RECT{120, 20, 180, 80}, kGrey);
  ObjectNODE* push = AddBox(a, "push", RECT{300, 200, 340, 240}, kMagenta);
  push->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  push->GetObjectScript()->LBDown->ProgramText = "r = OffsetObject(1, \"flag\", 100, 0)\n";
  a->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  auto* key = new KeyboardSCRIPT;
  key->Key = 'M';
  key->UseKeyDown = 1;
  key->ProgramText = "r = OffsetObject(1, \"flag\", 0, 100)\n";
  a->GetPageScript()->KeyActions->Add(key);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  struct EARLY_INPUT {
    const char* event;
    POINT moved;  // a point of the box where the program put it
  };
  const EARLY_INPUT inputs[] = {{"key M", {150, 150}}, {"keydown M", {150, 150}}, {"click 320 220", {250, 50}}};
  for (const EARLY_INPUT& input : inputs) {
    struct TIMES {
      int at, until;
    };
    for (const TIMES& times : {TIMES{0, 1500}, TIMES{1, 1500}, TIMES{100, 1500}, TIMES{499, 1500}, TIMES{500, 1500},
                               TIMES{501, 1500}, TIMES{549, 1500}, TIMES{900, 1500}, TIMES{0, 100}, TIMES{50, 0}}) {
      const std::string what =
          std::string(input.event) + " at " + std::to_string(times.at) + ", until " + std::to_string(times.until);
      SCOPED_TRACE(what);
      const std::string out =
          "in" + std::to_string(&input - inputs) + "-" + std::to_string(times.at) + "-" + std::to_string(times.until);
      ASSERT_EQ(PlayWithEvents(folder, out, "t=" + std::to_string(times.at) + " " + input.event + "\n", times.until),
                0);
      const GdiSurface last = LastFrame(folder / out);
      ASSERT_GT(last.height, 160);
      EXPECT_EQ(last.Row(input.moved.y)[input.moved.x] & 0xFFFFFF, kGrey) << "the program moved the box";
      EXPECT_EQ(last.Row(50)[150] & 0xFFFFFF, 0xFFFFFFu) << "the box left its place";
    }
  }
  if (!HasFailure()) fs::remove_all(folder);
}

// An input script as editors write it: after a byte-order mark, with CR LF
// line ends, tabs between the words, no line end after the last line, typed
// characters named by their codes (a blank, '#', a tab); each plays, and its
// click follows the link. A character that is none, or that the title
// encoding has no room for, is refused as bad usage, naming its line.
TEST(InteractionPlay, InputScriptsInTheFormsEditorsWriteThem) {
  RegisterShapeClasses();
  const fs::path folder = NewFolder("qz-scriptforms-");
  VelmoraDoc doc;
  PageNODE* b = nullptr;
  ClickToB(doc, b);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  struct CASE {
    const char* name;
    const char* events;
    int status;
    const char* says;
  } cases[] = {
      {"mark", "\xEF\xBB\xBFt=900 click 50 50\n", 0, ""},
      {"mark-comment", "\xEF\xBB\xBF# clicks\r\nt=900 click 50 50\r\n", 0, ""},
      {"crlf", "t=800 char a\r\nt=900 click 50 50\r\n", 0, ""},
      {"tabs-last", "t=800\tchar\tU+0009\nt=900\tclick\t50\t50", 0, ""},
      {"codes", "t=800 char U+0020\nt=810 char U+0023 # a hash\nt=820 char u+4e2d\nt=830 char \xE4\xB8\xAD\n"
                "t=900 click 50 50\n", 0, ""},
      {"surrogate", "t=800 char a\nt=810 char U+D800\nt=900 click 50 50\n", 2, "line 2: U+D800 is no character"},
      {"no-room", "t=800 char U+1F600\nt=900 click 50 50\n", 2,
       "line 1: the title encoding has no character for U+1F600"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path events = folder / (std::string(c.name) + ".txt");
    std::ofstream(events, std::ios::binary) << c.events;
    const fs::path frames = folder / c.name;
    std::string out, err;
    ASSERT_EQ(qztest::RunProgramCapture(folder,
                                        {(fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(), "--until", "1500",
                                         "--out", frames.string(), "--events", events.string(), "t.qzr"},
                                        out, err),
              c.status)
        << err;
    if (c.status == 0) {
      EXPECT_EQ(LastFrame(frames).Row(50)[50] & 0xFFFFFF, kGreen) << "the click linked to B";
    } else {
      EXPECT_NE(err.find(events.string() + ": " + c.says), std::string::npos) << err;
    }
  }
  if (!HasFailure()) fs::remove_all(folder);
}

// The box of the pixels of one colour in a frame; empty when there are none.
RECT FindColour(const GdiSurface& image, std::uint32_t colour) {
  RECT r{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if ((image.Row(y)[x] & 0xFFFFFF) != colour) continue;
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
  }
  return r.left < r.right ? r : RECT{0, 0, 0, 0};
}

struct WINDOW_CASE {
  const char* name;
  int hasCaption;
  int borderStyle;
  int blackScreen;
  bool menu;
  POINT client;  // where the client area stands in the frames
};

class FramePointsTEST : public ::testing::TestWithParam<WINDOW_CASE> {};

// A centred 640 x 480 title on the 800 x 600 virtual screen. Page A shows a
// magenta box that links to page B, which shows a green one in its place;
// with a menu, the menu's one command links to B as well.
TEST_P(FramePointsTEST, AClickReadOffAFrameHitsWhatItShows) {
  const WINDOW_CASE& c = GetParam();
  RegisterShapeClasses();
  const fs::path folder = fs::temp_directory_path() / ("qz-framepoints-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(folder);
  fs::create_directories(folder);

  VelmoraDoc doc;
  WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
  ws->SizeOption = 1;
  ws->PosInScreen = 0;
  ws->HasCaption = c.hasCaption;
  ws->BorderStyle = c.borderStyle;
  ws->BlackScreen = c.blackScreen;
  ws->InitCX = 640;
  ws->InitCY = 480;
  ws->DefBackColor = 0xFFFFFF;
  ws->CaptionStr = "Frame points";
  PageNODE* a = AddPage(doc, "A");
  ObjectNODE* go = AddBox(a, "go", RECT{20, 20, 80, 80}, kMagenta);
  go->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  go->GetObjectScript()->LBDown->LinkScript.reset(LinkTo("B"));
  PageNODE* b = AddPage(doc, "B");
  AddBox(b, "there", RECT{20, 20, 80, 80}, kGreen);
  if (c.menu) {
    MenuITEM* command = qztest::AddOneMenu(doc, "Go", "Page B");
    command->Feedback.reset(new FeedbackSCRIPT);
    command->Feedback->LinkScript.reset(LinkTo("B"));
  }
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));

  auto play = [&](const std::string& out, const std::string& events) {
    return PlayWithEvents(folder, out, events, 1500);
  };
  auto lastFrame = [&](const std::string& out) { return LastFrame(folder / out); };

  // What a user sees first: the box where the client area puts it.
  ASSERT_EQ(play("still", ""), 0);
  GdiSurface still = lastFrame("still");
  RECT box = FindColour(still, kMagenta);
  EXPECT_EQ(box.left, c.client.x + 20) << c.name;
  EXPECT_EQ(box.top, c.client.y + 20) << c.name;
  EXPECT_NEAR(box.right - box.left, 60, 1);
  EXPECT_NEAR(box.bottom - box.top, 60, 1);
  if (c.menu) {
    // The bar lies right above the client area, right of its one label.
    ASSERT_GE(c.client.y, 19);
    EXPECT_EQ(still.Row(c.client.y - 10)[c.client.x + 300] & 0xFFFFFF, kMenuFace) << c.name;
  }

  // A click at the box's middle, as read off the frame, follows its link.
  const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  ASSERT_EQ(play("clicked", "t=900 click " + std::to_string(x) + " " + std::to_string(y) + "\n"), 0);
  GdiSurface clicked = lastFrame("clicked");
  ASSERT_GT(clicked.width, x);
  EXPECT_EQ(clicked.Row(y)[x] & 0xFFFFFF, kGreen) << c.name << ": the click missed the box";

  if (c.menu) {
    // The bar's label opens its menu; the first row of the drop-down runs
    // the command.
    const int barY = c.client.y - 10;
    const std::string events = "t=900 click " + std::to_string(c.client.x + 12) + " " + std::to_string(barY) +
                               "\nt=1000 click " + std::to_string(c.client.x + 30) + " " +
                               std::to_string(c.client.y + 10) + "\n";
    ASSERT_EQ(play("menu", events), 0);
    GdiSurface chosen = lastFrame("menu");
    EXPECT_EQ(FindColour(chosen, kGreen).left, c.client.x + 20) << c.name << ": the menu command did not run";
  }
  if (!HasFailure()) fs::remove_all(folder);
}

// Window sizes: a caption adds 19 rows and a dialog frame of 3 on each side
// (646 x 505, centred at 77, 47), a sizing border 4; a menu set after the
// window is placed takes 19 rows of the client area. The frames of a window
// on its own are its client area (with the bar above); with a black backdrop
// they are the whole screen.
INSTANTIATE_TEST_SUITE_P(
    Windows, FramePointsTEST,
    ::testing::Values(WINDOW_CASE{"captioned", 1, 0, 0, false, POINT{0, 0}},
                      WINDOW_CASE{"sizing", 1, 1, 0, false, POINT{0, 0}},
                      WINDOW_CASE{"menu", 1, 0, 0, true, POINT{0, 19}},
                      WINDOW_CASE{"black", 0, 0, 1, false, POINT{80, 60}},
                      WINDOW_CASE{"blackmenu", 0, 0, 1, true, POINT{80, 79}},
                      WINDOW_CASE{"blackcaption", 1, 0, 1, true, POINT{80, 88}}),
    [](const ::testing::TestParamInfo<WINDOW_CASE>& info) { return std::string(info.param.name); });

// A title whose menu "Go" holds "Page B" and the submenu "More" with "Page C":
// the submenu opens by a click on its row, by the pointer resting on it and
// by the keys, and its command runs; the same click twice keeps it open.
TEST(InteractionPlay, ASubmenuOpensByClickHoverAndKeys) {
  RegisterShapeClasses();
  const fs::path folder = NewFolder("qz-submenu-");
  VelmoraDoc doc;
  PlainWindow(doc, 400, 300);
  AddBox(AddPage(doc, "A"), "a", RECT{200, 200, 260, 260}, kMagenta);
  AddBox(AddPage(doc, "B"), "b", RECT{200, 200, 260, 260}, kGreen);
  AddBox(AddPage(doc, "C"), "c", RECT{200, 200, 260, 260}, kGrey);
  auto* menus = new ScriptARRAY(CLS_MENUITEM);
  auto item = [&](int level, const char* text, const char* page) {
    auto* m = new MenuITEM;
    m->Level = level;
    m->String = text;
    if (page) {
      m->Feedback.reset(new FeedbackSCRIPT);
      m->Feedback->LinkScript.reset(LinkTo(page));
    }
    menus->Add(m);
  };
  item(0, "Go", nullptr);
  item(1, "Page B", "B");
  item(1, "More", nullptr);
  item(2, "Page C", "C");
  doc.m_pTitleScript->Menus.reset(menus);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));

  auto play = [&](const std::string& out, const std::string& events) {
    return PlayWithEvents(folder, out, events, 1600);
  };
  auto lastFrame = [&](const std::string& out) { return LastFrame(folder / out); };
  auto at = [](int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y) + "\n"; };

  // The frames hold the bar (19 rows) above the client area. The drop-down
  // opens under "Go": its rows of 18 pixels start two below the bar, and its
  // width is read off a frame (the face colour runs up to its right edge).
  const int bar = 19, rowB = bar + 2 + 9, rowMore = bar + 2 + 18 + 9;
  ASSERT_EQ(play("open", "t=900 click 10 10\n"), 0);
  GdiSurface open = lastFrame("open");
  ASSERT_EQ(open.Row(bar + 3)[2] & 0xFFFFFF, kMenuFace) << "the drop-down did not open";
  int width = 2;
  while (width < open.width && (open.Row(bar + 3)[width] & 0xFFFFFF) == kMenuFace) ++width;
  ++width;  // its shadow edge
  ASSERT_LT(width, 200);
  // The submenu stands right of the drop-down, its first row level with "More".
  const int subX = width + 20, subRow = rowMore;

  struct CASE {
    const char* what;
    std::string events;
    std::uint32_t shown;
  };
  const CASE cases[] = {
      {"a click on the submenu row, then its command",
       "t=900 click" + at(10, 10) + "t=1000 click" + at(20, rowMore) + "t=1100 click" + at(subX, subRow), kGrey},
      {"the same row clicked twice", "t=900 click" + at(10, 10) + "t=1000 click" + at(20, rowMore) +
                                         "t=1050 click" + at(20, rowMore) + "t=1100 click" + at(subX, subRow),
       kGrey},
      {"the pointer resting on the submenu row", "t=900 click" + at(10, 10) + "t=1000 move" + at(20, rowMore) +
                                                     "t=1100 click" + at(subX, subRow),
       kGrey},
      {"the keys: Down twice, Right, Enter",
       "t=900 click" + at(10, 10) + "t=1000 key DOWN\nt=1020 key DOWN\nt=1040 key RIGHT\nt=1060 key RETURN\n", kGrey},
      {"a command of the drop-down", "t=900 click" + at(10, 10) + "t=1000 click" + at(20, rowB), kGreen},
      {"a click beside the open submenu closes the menu",
       "t=900 click" + at(10, 10) + "t=1000 move" + at(20, rowMore) + "t=1100 click" + at(300, 250) +
           "t=1200 click" + at(subX, subRow),
       kMagenta},
  };
  int k = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = "case" + std::to_string(k++);
    ASSERT_EQ(play(out, c.events), 0);
    GdiSurface frame = lastFrame(out);
    ASSERT_GT(frame.height, bar + 230);
    EXPECT_EQ(frame.Row(bar + 230)[230] & 0xFFFFFF, c.shown);
  }
  if (!HasFailure()) fs::remove_all(folder);
}

TEST(InteractionPlay, ACdSoundPlaysItsTrackFromADiscImageThenItsEndLinks) {
  RegisterShapeClasses();
  const fs::path folder = NewFolder("qz-cdaudio-");
  // Track 2 lasts one second.
  const std::string cue = mediafix::WriteCdImage(folder.string(), "disc", {30, 75, 30}, {1000, 2000, 3000});
  VelmoraDoc doc;
  PlainWindow(doc, 200, 150);
  PageNODE* a = AddPage(doc, "A");
  AddBox(a, "box", RECT{20, 20, 80, 80}, kMagenta);
  auto* node = static_cast<ObjectNODE*>(a->AddNewChild());
  node->m_strName = "disc";
  node->m_nClassCode = static_cast<WORD>(CLS_SOUND_OBJECT);
  auto* sound = new ObjectSOUND;
  sound->SoundType = 1;
  sound->StartTrack = 2;
  sound->EndTrack = 2;
  node->SetObject(sound);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  // A sound's end response is kept where a button keeps its click.
  node->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  node->GetObjectScript()->LBDown->LinkScript.reset(LinkTo("B"));
  AddBox(AddPage(doc, "B"), "there", RECT{20, 20, 80, 80}, kGreen);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));

  setenv("QZ_CDROM", cue.c_str(), 1);
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const int exit = qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "2600", "--every", "100",
                                                 "--out", (folder / "frames").string(), (folder / "t.qzr").string()});
  unsetenv("QZ_CDROM");
  ASSERT_EQ(exit, 0);
  // The page and its sound start near 500 ms, so the track ends near 1500 ms.
  auto frame = [&](int k) { return Frame(folder, k); };
  EXPECT_EQ(Probe(frame(2), 50, 50), kMagenta) << "the track plays";
  EXPECT_EQ(Probe(frame(7), 50, 50), kMagenta) << "the track still plays";
  EXPECT_EQ(Probe(frame(16), 50, 50), kGreen) << "the track's end linked to B";
  if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
