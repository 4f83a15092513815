// A page on which nothing moves lets the player sleep until something
// happens; whatever the page still waits for (its hold time, a timed
// program, an object's own hold time, a flash) comes at its time, and input
// long after the page came to rest starts what it starts. Titles written by
// the test writer, played by the program headless; frames probed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PageEntry.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/EncodedColours.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace resting_page {
namespace {

// Colours with equal red and blue read the same whatever the channel order.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Frames come every 100 ms from about 500 ms into the run (when the window
// first shows): frame k is taken near 600 + 100 k ms.
constexpr int kRunMs = 6000;

LinkSCRIPT* LinkTo(const char* name) {
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = name;
  return link;
}

struct RESTING {
  const char* what;
  // Builds page "A" (a magenta box "box" at (20, 20)-(60, 60) is there
  // already) and, when it needs one, page "B" (a green box at (200, 200)).
  std::function<void(VelmoraDoc&, PageNODE* a, ObjectNODE* box)> build;
  std::string events;
  // What the probes of every frame must show: called with the frame's time
  // (ms from the start of the run, near) and the colours at (40, 40), at
  // (140, 40) and at (230, 230); answers a failure text or "".
  std::function<std::string(int ms, std::uint32_t box, std::uint32_t right, std::uint32_t b)> frame;
  // How many frames at least `frame` counted as showing the case's middle
  // state (a flash that changed, a transition half-way).
  int leastSeen = 0;
};

class RestingPagePLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = fs::temp_directory_path() / ("qz-resting-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // Plays the title with the input; the frames in order (empty on failure).
  std::vector<GdiSurface> Play(VelmoraDoc& doc, const std::string& name, const std::string& events) {
    std::vector<GdiSurface> frames;
    const fs::path title = folder / (name + ".qzr");
    EXPECT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, title.string()));
    std::ofstream(folder / (name + ".txt")) << events;
    const fs::path out = folder / name;
    const int exit = qztest::RunProgramIn(
        folder, {(fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(), "--headless", "--until",
                 std::to_string(kRunMs), "--every", "100", "--out", out.string(), "--events",
                 (folder / (name + ".txt")).string(), title.string()});
    EXPECT_EQ(exit, 0);
    if (exit != 0) return frames;
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(out)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      GdiSurface image;
      if (!ReadPngFile(p.string(), image)) {
        ADD_FAILURE() << "cannot read " << p;
        return {};
      }
      frames.push_back(std::move(image));
    }
    return frames;
  }

  fs::path folder;
};

std::uint32_t At(const GdiSurface& f, int x, int y) {
  return x < f.width && y < f.height ? f.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
}

// Every kind of thing a page can wait for while nothing on it moves, each
// alone on an otherwise still page, and input that comes long after the
// page came to rest: each happens at its own time.
TEST_F(RestingPagePLAY, WhatAStillPageWaitsForComesAtItsTime) {
  int seen = 0;  // frames a case counted as showing its middle state
  std::uint32_t last = 0;
  const RESTING cases[] = {
      {"the page's hold time ends in its auto-link",
       [](VelmoraDoc&, PageNODE* a, ObjectNODE*) {
         PageSCRIPT* s = a->GetPageScript();
         s->AfterEnter = 1;
         s->HoldTime = 30;
         s->AutoLink.reset(LinkTo("B"));
       },
       "",
       [](int ms, std::uint32_t box, std::uint32_t, std::uint32_t b) -> std::string {
         if (ms < 3200 && box != kMagenta) return "page A left before its hold time ended";
         if (ms > 4200 && b != kGreen) return "page B did not come after the hold time";
         return "";
       }},
      {"a timed program of the page",
       [](VelmoraDoc&, PageNODE* a, ObjectNODE*) {
         qztest::AddTimedProgram(a, 30, "r = OffsetObject(1, \"box\", 100, 0)\n");
       },
       "",
       [](int ms, std::uint32_t box, std::uint32_t right, std::uint32_t) -> std::string {
         if (ms < 3200 && box != kMagenta) return "the box moved before its time";
         if (ms > 4200 && (right != kMagenta || box != kWhite)) return "the timed program did not move the box";
         return "";
       }},
      {"a timed program that comes again every two seconds",
       [](VelmoraDoc&, PageNODE* a, ObjectNODE*) {
         qztest::AddTimedProgram(a, 10, "r = OffsetObject(1, \"box\", 100, 0)\n")->Period = 20;
       },
       "",
       [](int ms, std::uint32_t box, std::uint32_t right, std::uint32_t) -> std::string {
         if (ms < 1000 && box != kMagenta) return "the box moved before its time";
         if (ms > 2000 && ms < 3000 && (right != kMagenta || box != kWhite)) return "the first time did not move the box";
         if (ms > 4000 && ms < 5000 && right != kWhite) return "the second time did not move the box on";
         return "";
       }},
      {"an object that leaves after its own hold time",
       [](VelmoraDoc&, PageNODE*, ObjectNODE* box) {
         HoldSCRIPT* hold = box->GetObjectScript()->HoldScript.get();
         hold->LimitTime = 1;
         hold->HoldTime = 30;
       },
       "",
       [](int ms, std::uint32_t box, std::uint32_t, std::uint32_t) -> std::string {
         if (ms < 3200 && box != kMagenta) return "the box left before its hold time ended";
         if (ms > 4200 && box != kWhite) return "the box stayed after its hold time";
         return "";
       }},
      {"an object that flashes while it holds",
       [](VelmoraDoc&, PageNODE*, ObjectNODE* box) {
         HoldSCRIPT* hold = box->GetObjectScript()->HoldScript.get();
         hold->Mode = 1;
         hold->FlashMode = 0;
       },
       "",
       [&seen, &last](int ms, std::uint32_t box, std::uint32_t, std::uint32_t) -> std::string {
         if (ms < 2000) return "";
         if (box != kWhite && box != kMagenta) return "the flashing box shows neither state";
         // It goes off and on every 300 ms, and stays so between.
         if (last != 0 && box != last) ++seen;
         last = box;
         return "";
       },
       8},
      {"a click long after the page came to rest, linking with a transition",
       [](VelmoraDoc&, PageNODE*, ObjectNODE* box) {
         box->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
         box->GetObjectScript()->LBDown->LinkScript.reset(LinkTo("B"));
       },
       "t=3000 click 40 40\n",
       [&seen](int ms, std::uint32_t box, std::uint32_t, std::uint32_t b) -> std::string {
         if (ms < 2900 && box != kMagenta) return "page A left before the click";
         // Mid-way through the wipe one probe shows B and the other A.
         if ((box != kMagenta) != (b == kGreen)) ++seen;
         if (ms > 4800 && b != kGreen) return "page B did not come after the click";
         return "";
       },
       1},
      {"a key long after the page came to rest, running a program that moves the box",
       [](VelmoraDoc&, PageNODE* a, ObjectNODE*) {
         PageSCRIPT* s = a->GetPageScript();
         if (!s->KeyActions) s->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
         auto* key = new KeyboardSCRIPT;
         key->Key = 'M';
         key->UseKeyDown = 1;
         key->ProgramText = "r = OffsetObject(1, \"box\", 100, 0)\n";
         s->KeyActions->Add(key);
       },
       "t=3000 key M\n",
       [](int ms, std::uint32_t box, std::uint32_t right, std::uint32_t) -> std::string {
         if (ms < 2900 && box != kMagenta) return "the box moved before the key";
         if (ms > 3500 && (right != kMagenta || box != kWhite)) return "the key's program did not move the box";
         return "";
       }},
  };
  int k = 0;
  for (const RESTING& c : cases) {
    SCOPED_TRACE(c.what);
    seen = 0;
    last = 0;
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 400, 300, static_cast<int>(kWhite));
    PageNODE* a = qztest::AddTopPage(doc, "A");
    ObjectNODE* box = qztest::AddFilledBox(a, "box", RECT{20, 20, 60, 60}, static_cast<int>(kMagenta));
    PageNODE* b = qztest::AddTopPage(doc, "B");
    qztest::AddFilledBox(b, "green", RECT{200, 200, 260, 260}, static_cast<int>(kGreen));
    // Page B comes in by a wipe of a second.
    PageSCRIPT* entering = b->GetPageScript();
    entering->EnterOption = EO_WHOLE_PAGE;
    entering->EnterScript->Mode = 2;
    entering->EnterScript->During = 10;
    c.build(doc, a, box);
    const std::vector<GdiSurface> frames = Play(doc, "case" + std::to_string(k++), c.events);
    ASSERT_GE(frames.size(), static_cast<std::size_t>((kRunMs - 1000) / 100));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const int ms = 600 + 100 * static_cast<int>(i);
      const std::string fault = c.frame(ms, At(frames[i], 40, 40), At(frames[i], 140, 40), At(frames[i], 230, 230));
      if (!fault.empty()) {
        ADD_FAILURE() << fault << " (frame " << i << ", near " << ms << " ms)";
        break;
      }
    }
    EXPECT_GE(seen, c.leastSeen) << "frames in the middle state";
  }
}

// A video that has played to its end and holds its last picture, drawn in
// the page or in its own window: a click long after (when the player has
// come to rest) plays it again from its start, its pictures changing as
// before, and it holds its last picture again. The clip is the test videos'
// MPEG-1: 25 pictures in a second, picture k filled with colour k % 10 of
// the encoder's table.
TEST_F(RestingPagePLAY, AnEndedVideoRestartedByAClickPlaysAgain) {
  const auto nearest = qztest::NearestEncodedColour;
  for (int canOverlay : {1, 0}) {
    SCOPED_TRACE(canOverlay ? "in the page" : "in its own window");
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 400, 300, static_cast<int>(kWhite));
    doc.m_pTitleScript->VideoDir = "video";
    PageNODE* a = qztest::AddTopPage(doc, "A");
    ObjectNODE* box = qztest::AddFilledBox(a, "box", RECT{20, 20, 60, 60}, static_cast<int>(kMagenta));
    box->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
    box->GetObjectScript()->LBDown->ProgramText = "r = StartPlayMedia(\"video\")";
    fs::create_directories(folder / "video");
    fs::copy_file(fs::path(QZ_BINARY_DIR) / "testmedia" / "colours_mpeg1.mpg", folder / "video" / "clip.mpg",
                  fs::copy_options::overwrite_existing);
    auto* video = new ObjectANIMATE("clip.mpg");
    video->_Left = 8 * 100;
    video->_Top = 8 * 100;
    video->_Right = 8 * 164;
    video->_Bottom = 8 * 148;
    video->CanOverlay = canOverlay;
    video->Times = 1;
    video->HoldEndFrame = 1;
    ObjectNODE* node = qztest::AddObject(a, "video", CLS_OBJECTVIDEO, video);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    const std::vector<GdiSurface> frames =
        Play(doc, canOverlay ? "video-in-page" : "video-in-window", "t=3500 click 40 40\n");
    ASSERT_GE(frames.size(), static_cast<std::size_t>((kRunMs - 1000) / 100));
    // Changes of picture before the click and after it; what shows last
    // before the click and at the end.
    int changes[2] = {0, 0};
    int last[2] = {-1, -1};
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const int ms = 600 + 100 * static_cast<int>(i);
      const int after = ms > 3500 ? 1 : 0;
      const int shown = nearest(At(frames[i], 132, 124));
      if (shown < 0) continue;
      if (last[after] >= 0 && shown != last[after]) ++changes[after];
      last[after] = shown;
    }
    EXPECT_GE(changes[0], 5) << "the video plays when the page comes";
    EXPECT_EQ(last[0], 24 % 10) << "it holds its last picture";
    EXPECT_GE(changes[1], 5) << "the click plays it again";
    EXPECT_EQ(last[1], 24 % 10) << "it holds its last picture again";
  }
}

}  // namespace
}  // namespace resting_page
