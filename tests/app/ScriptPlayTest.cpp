// Scripts inside a playing title, written by the test writer and played by
// the program headless: what a waiting script does reaches the frames at
// its time, conditions that fail or hold big arrays play for minutes in
// flat memory with one report, and a script that never ends does not keep
// the program from ending. Hostile scripts do not take the program down:
// window rectangles of any numbers, memory running out in texts and DIMs,
// actions made in loops, conditions that never end; their reports name the
// object or page and the PUBLIC function.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/LineShapes.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "text/layout/TextFrame.h"
#include "title/ActionScripts.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kBoxRed = 0x00FF00;  // (green) equal red and blue read the same either way
constexpr std::uint32_t kBoxMagenta = 0xFF00FF;
constexpr std::uint32_t kPageWhite = 0xFFFFFF;

class ScriptPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = fs::temp_directory_path() /
             ("qz-scriptplay-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    qztest::SetPlainWindow(doc, 400, 300, kPageWhite);
    page = qztest::AddTopPage(doc, "A");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  ObjectNODE* AddBox(const char* name, RECT box, int colour) { return qztest::AddFilledBox(page, name, box, colour); }
  void OnClick(ObjectNODE* node, const char* program) {
    node->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
    node->GetObjectScript()->LBDown->ProgramText = program;
  }
  // Saves the title and the input script: the player's command line.
  std::vector<std::string> PlayerArgs(const std::string& input, const std::vector<std::string>& options) {
    return PlayerArgs(input, options, fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer");
  }
  // The same for the player built without the sanitizers (the one of the
  // build when it has none), whose address space a limit (RLIMIT_AS) bounds.
  std::vector<std::string> PlainPlayerArgs(const std::string& input, const std::vector<std::string>& options) {
    return PlayerArgs(input, options, fs::path(QZ_PLAIN_BINARY_DIR) / "bin" / "qzplayer");
  }
  std::vector<std::string> PlayerArgs(const std::string& input, const std::vector<std::string>& options,
                                      const fs::path& player) {
    EXPECT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    std::ofstream(folder / "input.txt") << input;
    std::vector<std::string> args{player.string(), "--headless", "--events", (folder / "input.txt").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((folder / "t.qzr").string());
    return args;
  }
  // Saves the title and plays it with the input script.
  qztest::ProgramRUN Play(const std::string& input, std::vector<std::string> options, int timeoutSeconds = 120) {
    // Freed memory is given back at once, so that what a run holds is what
    // it has not freed; a run that grows past 3 GB is stopped there.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    return qztest::RunProgramWatched(
        folder, PlayerArgs(input, options), timeoutSeconds,
        {"ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=1:hard_rss_limit_mb=3072"});
  }
  // The same with memory that runs out early in the player, as it would on
  // a machine that has little: under the address sanitizer (which reserves
  // a vast address space of its own) its allocator refuses any one block
  // above 48 MB, elsewhere the child's address space is limited to 1 GB
  // (less than a text of two thousand million bytes needs).
  qztest::ProgramRUN PlayShortOfMemory(const std::string& input, std::vector<std::string> options) {
    return RunShortOfMemory(folder, PlayerArgs(input, options));
  }
  static qztest::ProgramRUN RunShortOfMemory(const fs::path& where, const std::vector<std::string>& args) {
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
#ifdef __SANITIZE_ADDRESS__
    return qztest::RunProgramWatched(
        where, args, 300,
        {"ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "allocator_may_return_null=1:max_allocation_size_mb=48"});
#else
    return qztest::RunProgramWatched(where, args, 300, {}, rlim_t{1} << 30);
#endif
  }
  // Adds a timed response to the page: its program runs once, tenths of a
  // second after the page was entered.
  void AtTime(int tenths, const char* program) { qztest::AddTimedProgram(page, tenths, program); }
  // The page's only key response: the program, run when the key goes down.
  void OnKeyDown(int vk, const std::string& program) {
    auto* key = new KeyboardSCRIPT;
    key->Key = vk;
    key->UseKeyDown = 1;
    key->ProgramText = program.c_str();
    page->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    page->GetPageScript()->KeyActions->Add(key);
  }
  // Plays the title for three seconds; it must end well without a message
  // box. Answers what its programs wrote into out.txt beside it.
  std::string PlayAndReadOut() {
    qztest::ProgramRUN run = Play("", {"--until", "3000"});
    EXPECT_EQ(run.exit, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
    std::ifstream in(folder / "out.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  }
  // The run ended well with this many message boxes, each text found in what
  // they asked, and the last frame shows "Flag" moved from (20, 200) 100
  // pixels to the right: the play went on.
  void ExpectReportsAndFlagMoved(const qztest::ProgramRUN& run, std::size_t boxes,
                                 const std::vector<std::string>& texts) {
    ASSERT_EQ(run.exit, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(Count(run.err, "qzplayer: message box"), boxes) << run.err.substr(0, 3000);
    for (const std::string& t : texts)
      EXPECT_NE(run.err.find(t), std::string::npos) << t << "\n" << run.err.substr(0, 3000);
    std::vector<GdiSurface> frames = Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Pixel(frames.back(), 140, 220), kBoxRed) << "the play went on";
  }
  // Plays the title without input, then with a click at (40, 40): the
  // click's run ends well without a report, moves "Flag", and holds at most
  // 64 MB more than the quiet run at its most.
  void ExpectTheClickPlaysInBoundedMemory() {
    AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
    qztest::ProgramRUN quiet = Play("", {"--until", "3000"});
    ASSERT_EQ(quiet.exit, 0) << quiet.err.substr(0, 2000);
    qztest::ProgramRUN run = Play("t=500 click 40 40\n", {"--until", "3000", "--out", (folder / "frames").string()});
    ExpectReportsAndFlagMoved(run, 0, {});
    RecordProperty("maxRssKbQuiet", static_cast<int>(quiet.maxRssKb));
    RecordProperty("maxRssKbClicked", static_cast<int>(run.maxRssKb));
    EXPECT_LT(run.maxRssKb - quiet.maxRssKb, 64 * 1024) << quiet.maxRssKb << " KB without the click";
  }
  // The frames written, in order.
  std::vector<GdiSurface> Frames() {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(folder / "frames")) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::vector<GdiSurface> frames(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(ReadPngFile(names[i].string(), frames[i]));
    return frames;
  }
  static std::uint32_t Pixel(const GdiSurface& f, int x, int y) { return f.Row(y)[x] & 0xFFFFFF; }
  // A program's line that adds its letter to the title folder's out.txt,
  // and what the runs added, in order.
  static std::string Journal(const char* letter) {
    return std::string("f = FileOpen(GetDir(3) + \"\\out.txt\", OM_APPEND, OA_WRITE, 0)\nq = FilePrint(f, \"") +
           letter + "\", PRN_CLOSETO)\nq = FileClose(f)\n";
  }
  std::string Journaled() const {
    std::ifstream in(folder / "out.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static int Inked(const GdiSurface& f, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Pixel(f, x, y) != kPageWhite;
    return n;
  }

  // A push button "Bell" at (40,40)-(160,80) whose program, run on the
  // given mouse event, journals S, plays a tone of a second and a half to
  // its end and journals E.
  void AddBell(ObjectPTR<FeedbackSCRIPT> ObjectSCRIPT::*event) {
    ASSERT_TRUE(mediafix::WriteWave((folder / "tone.wav").string(), 8000, 12000));
    auto* shape = new ShapeBUTTON(40, 40, 160, 80);
    shape->ButtonType = BT_PUSH;
    shape->Caption = "Bell";
    ObjectNODE* bell = qztest::AddObject(page, "Bell", CLS_SHAPEBUTTON, shape);
    ObjectPTR<FeedbackSCRIPT>& response = bell->GetObjectScript()->*event;
    response.reset(new FeedbackSCRIPT);
    response->ProgramText = (Journal("S") + "r = PlaySimpleSound(GetDir(3) + \"\\tone.wav\")\n" + Journal("E")).c_str();
  }
  // Whether two frames show the bell button alike.
  static bool SameBell(const GdiSurface& a, const GdiSurface& b) {
    const RECT button{38, 38, 162, 82};
    for (LONG y = button.top; y < button.bottom; ++y)
      for (LONG x = button.left; x < button.right; ++x)
        if (Pixel(a, x, y) != Pixel(b, x, y)) return false;
    return true;
  }
  // The button as it rests is the last frame's; the frames that show it
  // otherwise are the tone's second and a half, one run of frames, each the
  // same.
  static void ExpectTheBellDownForItsTone(const std::vector<GdiSurface>& frames) {
    std::vector<std::size_t> down;
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (!SameBell(frames[i], frames.back())) down.push_back(i);
    ASSERT_GE(down.size(), 14u) << "the button was not shown down during the tone";
    EXPECT_LE(down.size(), 16u);
    EXPECT_EQ(down.back() - down.front() + 1, down.size()) << "the button came up during the tone";
    for (std::size_t i : down) EXPECT_TRUE(SameBell(frames[i], frames[down.front()])) << "frame " << i;
  }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
};

// A box moved four times with a delay of half a second between the moves
// shows each place in the frames, one after the other; a line printed
// before a delay shows before the line printed after it.
TEST_F(ScriptPlayTest, AWaitingScriptShowsEachStepAtItsTime) {
  OnClick(AddBox("box", RECT{20, 120, 60, 160}, kBoxRed),
          "FOR i = 1 TO 4\n x = OffsetObject(1, \"box\", 60, 0)\n x = Delay(0.5)\nNEXT\n");
  OnClick(AddBox("printer", RECT{300, 200, 340, 240}, kBoxMagenta), "PRINT \"AAAA\"\nx = Delay(1)\nPRINT \"BBBB\"\n");
  qztest::ProgramRUN run = Play("t=900 click 40 140\nt=4000 click 320 220\n",
                                {"--until", "6000", "--every", "100", "--out", (folder / "frames").string()});
  ASSERT_EQ(run.exit, 0) << run.err;
  std::vector<GdiSurface> frames = Frames();
  ASSERT_GT(frames.size(), 40u);
  // Where the box is in each frame: 0 at the start, k after the k-th move.
  auto place = [&](const GdiSurface& f) {
    for (int k = 0; k <= 4; ++k)
      if (Pixel(f, 40 + 60 * k, 140) == kBoxRed) return k;
    return -1;
  };
  std::vector<int> seen;
  for (const GdiSurface& f : frames) {
    int k = place(f);
    if (k >= 0 && (seen.empty() || seen.back() != k)) seen.push_back(k);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  // Each place stays for about half a second: four to six frames 100 ms apart.
  for (int k = 1; k <= 3; ++k) {
    int n = 0;
    for (const GdiSurface& f : frames) n += place(f) == k;
    EXPECT_GE(n, 4) << k;
    EXPECT_LE(n, 6) << k;
  }
  int firstOnly = 0, both = 0;
  for (const GdiSurface& f : frames) {
    const bool a = Inked(f, RECT{0, 0, 60, 14}) > 0, b = Inked(f, RECT{0, 16, 60, 30}) > 0;
    firstOnly += a && !b;
    both += a && b;
  }
  EXPECT_GE(firstOnly, 8) << "the first line shows during the delay";
  EXPECT_GT(both, 0);
}

// Two conditions evaluated on every tick for ten minutes of play: one fails,
// one holds an array of 80 KB. The failure is reported once; the memory the
// program holds does not grow with the time played.
TEST_F(ScriptPlayTest, ConditionsPlayForMinutesInFlatMemoryWithOneReport) {
  AddBox("Btn", RECT{20, 20, 60, 60}, kBoxRed)->GetObjectScript()->InterActCondition = "1 / Flag > 0";
  AddBox("Heavy", RECT{100, 20, 140, 60}, kBoxMagenta)->GetObjectScript()->InterActCondition =
      "1 > 0\nDIM big(10000) AS DOUBLE";
  qztest::ProgramRUN shortRun = Play("", {"--until", "20000"});
  ASSERT_EQ(shortRun.exit, 0) << shortRun.err;
  qztest::ProgramRUN longRun = Play("", {"--until", "600000"}, 600);
  ASSERT_EQ(longRun.exit, 0) << longRun.err.substr(0, 2000);
  // The headless message box logs its question on standard error (the
  // player's texts are those of lexica_zh): the object's name in one pair of
  // quotes, the line, and the error's own text.
  std::size_t reports = 0;
  for (std::size_t at = 0; (at = longRun.err.find("qzplayer: message box", at)) != std::string::npos; ++at) ++reports;
  EXPECT_EQ(reports, 1u) << longRun.err.substr(0, 2000);
  EXPECT_NE(longRun.err.find("\xe5\xaf\xb9\xe8\xb1\xa1\"Btn\","), std::string::npos) << longRun.err.substr(0, 2000);
  EXPECT_NE(longRun.err.find("\xe9\x99\xa4\xe6\x95\xb0\xe4\xb8\xba\xe9\x9b\xb6"), std::string::npos)
      << longRun.err.substr(0, 2000);
  RecordProperty("maxRssKbAfter20s", static_cast<int>(shortRun.maxRssKb));
  RecordProperty("maxRssKbAfter10min", static_cast<int>(longRun.maxRssKb));
  EXPECT_LT(longRun.maxRssKb - shortRun.maxRssKb, 64 * 1024)
      << shortRun.maxRssKb << " KB after 20 s, " << longRun.maxRssKb << " KB after 10 min";
}

// A response that loops without end, and one that waits for a move that
// never ends: the program still ends when the run is over, and the script
// after the move goes on.
TEST_F(ScriptPlayTest, AScriptWithoutEndDoesNotKeepTheProgramFromEnding) {
  OnClick(AddBox("spin", RECT{20, 20, 60, 60}, kBoxRed), "n = 0\nDO\n n = n + 1\nLOOP\n");
  OnClick(AddBox("mover", RECT{100, 20, 140, 60}, kBoxMagenta),
          "TYPE Pt\n x AS INTEGER\n y AS INTEGER\n flag AS INTEGER\nEND TYPE\nDIM p(1) AS Pt\n"
          "p(1).x = 300\np(1).y = 200\nx = MoveObject(1, \"mover\", 0, 1, 0, p)\n"
          "x = OffsetObject(1, \"flag\", 100, 0)\n");
  AddBox("flag", RECT{20, 200, 60, 240}, kBoxRed);
  qztest::ProgramRUN run = Play("t=900 click 120 40\nt=1500 click 40 40\n",
                                {"--until", "3000", "--every", "100", "--out", (folder / "frames").string()}, 120);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err.find("did not end"), std::string::npos) << run.err;
  std::vector<GdiSurface> frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Pixel(frames.back(), 140, 220), kBoxRed) << "the offset after the move ran";
  EXPECT_EQ(Pixel(frames.back(), 40, 220), kPageWhite);
}

// A timed program gives the window hostile rectangles: far off the screen
// and larger than it, larger than any surface, of the extreme numbers, and
// inverted. The window stays no larger than the screen (800 x 600 headless,
// no frame around this window), the program's memory stays bounded and
// nothing is reported; the last rectangle asked for is the window's again.
TEST_F(ScriptPlayTest, HostileWindowRectanglesKeepTheWindowWithinTheScreen) {
  AddBox("Box", RECT{20, 20, 60, 60}, kBoxRed);
  AtTime(5, "r = SetWindowPos(-50000, -50000, -100, -100)\n");
  AtTime(10, "r = SetWindowPos(0, 0, 100000, 100000)\n");
  AtTime(15, "r = SetWindowPos(-2147483647, -2147483647, 2147483647, 2147483647)\n");
  AtTime(20, "r = SetWindowPos(300, 300, 100, 100)\n");
  AtTime(25, "r = SetWindowPos(30, 40, 430, 340)\nr = OffsetObject(1, \"Box\", 100, 0)\n");
  qztest::ProgramRUN run = Play("", {"--until", "3500", "--every", "100", "--out", (folder / "frames").string()});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
  RecordProperty("maxRssKb", static_cast<int>(run.maxRssKb));
  EXPECT_LT(run.maxRssKb, 600 * 1024);
  std::vector<GdiSurface> frames = Frames();
  ASSERT_GE(frames.size(), 30u);
  int screenSized = 0;
  for (const GdiSurface& f : frames) {
    EXPECT_LE(f.width, 800);
    EXPECT_LE(f.height, 600);
    screenSized += f.width == 800 && f.height == 600;
  }
  EXPECT_GE(screenSized, 5) << "the large rectangles make the window as large as the screen";
  const GdiSurface& last = frames.back();
  ASSERT_EQ(last.width, 400);
  ASSERT_EQ(last.height, 300);
  EXPECT_EQ(Pixel(last, 140, 40), kBoxRed);
  EXPECT_EQ(Pixel(last, 40, 40), kPageWhite);
}

// A run's peak memory is the player's own, however much this process holds
// or once held: after this process has touched 1.5 GB (more than any run
// here may take), the same run of the player measures as before, well below
// it. (Read from the player's parent, the peak counted this process's own.)
TEST_F(ScriptPlayTest, ARunsPeakMemoryIsThePlayersOwn) {
  AddBox("Box", RECT{20, 20, 60, 60}, kBoxRed);
  const qztest::ProgramRUN before = Play("", {"--until", "500"});
  ASSERT_EQ(before.exit, 0) << before.err.substr(0, 2000);
  std::vector<char> held(std::size_t{1536} << 20);
  for (std::size_t i = 0; i < held.size(); i += 4096) held[i] = 1;
  const qztest::ProgramRUN after = Play("", {"--until", "500"});
  ASSERT_EQ(after.exit, 0) << after.err.substr(0, 2000);
  EXPECT_GT(before.maxRssKb, 0);
  EXPECT_LT(after.maxRssKb, 1024 * 1024) << "this process holds " << held.size() / 1024 << " KB";
  EXPECT_LT(after.maxRssKb, before.maxRssKb + 64 * 1024) << before.maxRssKb << " KB before";
}

// Texts made until memory runs out, and a DIM larger than the memory: each
// response fails with the out-of-memory message naming its object and line,
// once however often it runs (each is clicked twice), and the play goes on
// (a later click moves a box).
TEST_F(ScriptPlayTest, MemoryRunningOutInAScriptIsReportedAndThePlayGoesOn) {
  OnClick(AddBox("Texts", RECT{20, 20, 60, 60}, kBoxMagenta),
          "DIM keep(100) AS STRING\nDIM s AS STRING\ns = Space(30000000)\nFOR i = 1 TO 100\n keep(i) = s + s\nNEXT\n");
  OnClick(AddBox("Dim", RECT{100, 20, 140, 60}, kBoxMagenta),
          "x = 1\n\nDIM big AS STRING * 500000000, big2 AS STRING * 500000000\nx = 2\n");
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  OnClick(AddBox("Mover", RECT{180, 20, 220, 60}, kBoxMagenta), "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  qztest::ProgramRUN run = PlayShortOfMemory(
      "t=500 click 40 40\nt=700 click 40 40\nt=1000 click 120 40\nt=1200 click 120 40\nt=1500 click 200 40\n",
      {"--until", "2500", "--out", (folder / "frames").string()});
  // The player's texts are those of lexica_zh: the context, then the line,
  // then the out-of-memory message (twice).
  const std::string program = ",\xe5\x93\x8d\xe5\xba\x94\xe7\xa8\x8b\xe5\xba\x8f\xef\xbc\x8c\xe7\xac\xac ";
  const std::string noMemory = "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3";
  ExpectReportsAndFlagMoved(run, 2, {"\"Texts\"" + program + "5 \xe8\xa1\x8c", "\"Dim\"" + program + "3 \xe8\xa1\x8c"});
  EXPECT_EQ(Count(run.err, noMemory), 2u) << run.err.substr(0, 3000);
}

// qzbasic reports memory running out in texts and in a DIM with the status,
// its line and its message, and ends with 1.
TEST_F(ScriptPlayTest, QzbasicReportsMemoryRunningOut) {
  const struct {
    const char* script;
    const char* report;
  } kCases[] = {
      {"DIM keep(100) AS STRING\nDIM s AS STRING\ns = Space(30000000)\nFOR i = 1 TO 100\n keep(i) = s + s\nNEXT\n",
       "run 0x4052 line 5: There is not enough memory for the script.\n"},
      {"PRINT 1\nDIM big AS STRING * 500000000, big2 AS STRING * 500000000\nPRINT 2\n",
       "run 0x4052 line 2: There is not enough memory for the script.\n"},
  };
  for (const auto& c : kCases) {
    std::ofstream(folder / "t.bas") << c.script;
    qztest::ProgramRUN run =
        RunShortOfMemory(folder, {(fs::path(QZ_BINARY_DIR) / "bin" / "qzbasic").string(), (folder / "t.bas").string()});
    EXPECT_EQ(run.exit, 1) << c.script << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find(c.report), std::string::npos) << c.script << run.err.substr(0, 2000);
  }
}

// A response collects a million actions in a loop, then moves a box and
// waits for it: the actions collected stop at a bound, the program's memory
// stays near that of a play without the click, and the box moves.
TEST_F(ScriptPlayTest, ActionsCollectedInALoopDoNotPileUp) {
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  OnClick(AddBox("Collect", RECT{20, 20, 60, 60}, kBoxMagenta),
          "FOR i = 1 TO 1000000\n r = OffsetObject(0, \"Box\", 0, 0)\nNEXT\nr = OffsetObject(1, \"Flag\", 100, 0)\n");
  ExpectTheClickPlaysInBoundedMemory();
}

// A response starts a hundred thousand waited moves that never end (speed
// 0), then moves a box and waits for it: the moves running stop at a bound,
// the memory stays near that of a play without the click, and the box moves.
TEST_F(ScriptPlayTest, WaitedActionsWithoutEndDoNotPileUp) {
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  OnClick(AddBox("Start", RECT{20, 20, 60, 60}, kBoxMagenta),
          "TYPE Pt\n x AS INTEGER\n y AS INTEGER\n flag AS INTEGER\nEND TYPE\nDIM p(1) AS Pt\n"
          "p(1).x = 300\np(1).y = 200\nFOR i = 1 TO 100000\n r = MoveObject(1, \"Box\", 0, 1, 0, p)\nNEXT\n"
          "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  ExpectTheClickPlaysInBoundedMemory();
}

// An object's condition calls a PUBLIC function that loops without end: the
// condition is stopped, reported once as running too long (naming the
// object and the PUBLIC function) and counts as false; the page's timed
// program still runs.
TEST_F(ScriptPlayTest, AConditionThatNeverEndsIsStoppedAndReportedOnce) {
  doc.m_strScriptText = "PUBLIC FUNCTION Spin(n)\n DO\n  n = n + 1\n LOOP\nEND FUNCTION\n";
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta)->GetObjectScript()->InterActCondition = "Spin(1) > 0";
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(20, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  qztest::ProgramRUN run = Play("", {"--until", "4000", "--out", (folder / "frames").string()});
  // Object "Box", condition, public function, line ...: the condition ran too long.
  ExpectReportsAndFlagMoved(
      run, 1,
      {"\"Box\",\xe6\x9d\xa1\xe4\xbb\xb6,\xe5\x85\xac\xe5\x85\xb1\xe5\x87\xbd\xe6\x95\xb0\xef\xbc\x8c\xe7\xac\xac ",
       "\xe6\x9d\xa1\xe4\xbb\xb6\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
}

// A PUBLIC function fails when a response of an object, then a timed
// response of the page, calls it: each report names the calling object or
// page, its response program, the PUBLIC function and the line in the title
// script.
TEST_F(ScriptPlayTest, AFailingPublicFunctionIsReportedWithItsCaller) {
  doc.m_strScriptText = "PUBLIC FUNCTION Bad(n)\n Bad = 1 / n\nEND FUNCTION\n";
  OnClick(AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta), "x = 1\ny = Bad(0)\n");
  AtTime(10, "x = 1\n\ny = Bad(0)\n");
  qztest::ProgramRUN run = Play("t=500 click 40 40\n", {"--until", "2000"});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(Count(run.err, "qzplayer: message box"), 2u) << run.err.substr(0, 2000);
  // Object "Btn", response program, public function, line 2: and Page "A", ...
  const std::string called = ",\xe5\x93\x8d\xe5\xba\x94\xe7\xa8\x8b\xe5\xba\x8f,\xe5\x85\xac\xe5\x85\xb1\xe5\x87\xbd\xe6\x95\xb0"
                             "\xef\xbc\x8c\xe7\xac\xac 2 \xe8\xa1\x8c";
  EXPECT_NE(run.err.find("\xe5\xaf\xb9\xe8\xb1\xa1\"Btn\"" + called), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("\xe9\xa1\xb5\"A\"" + called), std::string::npos) << run.err.substr(0, 2000);
}

// An object's condition calls a PUBLIC function whose every round makes a
// megabyte of text: the condition is stopped after the work of a fraction
// of a second (about a thousand rounds, not the millions of rounds of plain
// statements), reported once, and the page's timed program runs and sees
// how many rounds it took.
TEST_F(ScriptPlayTest, AConditionThatMovesMegabytesIsStoppedByItsWork) {
  doc.m_strScriptText =
      "PUBLIC Rounds AS INTEGER\nPUBLIC FUNCTION Spin(n)\n DIM t AS STRING\n DO\n  t = Space(1000000)\n  Rounds = Rounds + 1\n LOOP\n"
      "END FUNCTION\n";
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta)->GetObjectScript()->InterActCondition = "Spin(1) > 0";
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(20, "IF Rounds > 100 AND Rounds < 5000 THEN r = OffsetObject(1, \"Flag\", 100, 0)\n");
  // Moving gigabytes under the address sanitizer takes the better part of
  // a minute of processor time: the bound only tells a run that ends from
  // one that hangs, on a machine shared with others.
  qztest::ProgramRUN run = Play("", {"--until", "4000", "--out", (folder / "frames").string()}, 900);
  RecordProperty("cpuSeconds", std::to_string(run.cpuSeconds));
  ExpectReportsAndFlagMoved(run, 1, {"\xe6\x9d\xa1\xe4\xbb\xb6\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
}

// A condition whose one comparison would take minutes: a LIKE of a long
// pattern with "*" against two megabytes of text, which reads the text again
// from each place the "*" may stand for. The comparison's steps are work as
// well, and the break check comes between them: the condition is stopped,
// reported once, and the page's timed program runs. The comparison stands in
// a PUBLIC function the condition calls, and in the condition itself.
TEST_F(ScriptPlayTest, AConditionInOneLongComparisonIsStoppedByItsWork) {
  const struct {
    const char* title;
    const char* condition;
  } kCases[] = {
      {"PUBLIC FUNCTION Match(n)\n DIM big AS STRING, p AS STRING\n big = Space(2000000)\n p = \"*\" + Space(3000) + \"x\"\n"
       " IF big LIKE p THEN Match = 1\nEND FUNCTION\n",
       "Match(1) > 0"},
      {"PUBLIC Big AS STRING\nPUBLIC P AS STRING\nBig = Space(2000000)\nP = \"*\" + Space(3000) + \"x\"\n", "Big LIKE P"},
  };
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  ObjectNODE* box = AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  AtTime(20, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  for (const auto& c : kCases) {
    doc.m_strScriptText = c.title;
    box->GetObjectScript()->InterActCondition = c.condition;
    qztest::ProgramRUN run = Play("", {"--until", "4000", "--out", (folder / "frames").string()}, 60);
    ExpectReportsAndFlagMoved(run, 1, {"\xe6\x9d\xa1\xe4\xbb\xb6\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
    fs::remove_all(folder / "frames");
  }
}

// An object's condition compares two texts of 30 MB: a comparison within
// the condition's bound, evaluated on every tick without a report. It asks
// whether to stop once a megabyte as it goes, not at each few kilobytes it
// compares, so the title plays on: the page's program timed at 2 s moves
// "Flag".
TEST_F(ScriptPlayTest, AConditionComparingLongTextsLetsTheTitlePlayOn) {
  doc.m_strScriptText = "PUBLIC S AS STRING, T AS STRING\nS = Space(30000000)\nT = S\n";
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta)->GetObjectScript()->InterActCondition = "(S = T) = 1";
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(20, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  qztest::ProgramRUN run = Play("", {"--until", "3000", "--out", (folder / "frames").string()}, 600);
  ExpectReportsAndFlagMoved(run, 0, {});
}

// An object's condition calls a PUBLIC function that calls, in a loop, a
// built-in whose time is not in the bytes it moves: a folder listing of 300
// entries, a file opened, read and closed, a file of a line written anew
// (its old data is written out to the disk when it is closed), the size and
// attributes of a file, a program started (a file dialog asks nobody in a
// condition: it answers at once). Their work counts: the condition is stopped after some hundreds
// or thousands of rounds (plain statements would take some hundred
// thousands; a file written anew takes some milliseconds a round), reported
// once, and the page's program timed at 2 s runs and sees how many.
TEST_F(ScriptPlayTest, AConditionCallingSlowBuiltInsInALoopIsStoppedByTheirWork) {
  fs::create_directories(folder / "many");
  for (int i = 0; i < 300; ++i) std::ofstream(folder / "many" / ("f" + std::to_string(i) + ".txt")) << "line " << i;
  const struct {
    const char* body;
    const char* rounds;  // the most rounds in about a second
  } kCases[] = {
      {"  t = DirFirst(GetDir(3) + \"\\many\\*.txt\")\n", "100000"},
      {"  f = FileOpen(GetDir(3) + \"\\many\\f7.txt\", OM_INPUT, OA_READ, 0)\n  r = FileLineInput(f, t)\n"
       "  r = FileClose(f)\n",
       "100000"},
      {"  f = FileOpen(GetDir(3) + \"\\many\\f9.txt\", OM_OUTPUT, OA_WRITE, 0)\n"
       "  r = FilePrint(f, \"line\", PRN_NEWLINE)\n  r = FileClose(f)\n",
       "2000"},
      {"  r = FileSize(GetDir(3) + \"\\many\\f7.txt\") + FileAttr(GetDir(3) + \"\\many\\f8.txt\")\n", "100000"},
      {"  r = ExecuteProgram(\"/bin/true\", 1)\n", "100000"},
  };
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  ObjectNODE* box = AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  box->GetObjectScript()->InterActCondition = "Spin(1) > 0";
  AtTime(20, "");
  for (const auto& c : kCases) {
    const std::string title = std::string("PUBLIC Rounds AS INTEGER\nPUBLIC FUNCTION Spin(n)\n DIM t AS STRING\n DO\n") +
                              c.body + "  Rounds = Rounds + 1\n LOOP\nEND FUNCTION\n";
    doc.m_strScriptText = title.c_str();
    const std::string timed =
        std::string("IF Rounds > 0 AND Rounds < ") + c.rounds + " THEN r = OffsetObject(1, \"Flag\", 100, 0)\n";
    static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(0))->ProgramText = timed.c_str();
    qztest::ProgramRUN run = Play("", {"--until", "4000", "--out", (folder / "frames").string()}, 300);
    SCOPED_TRACE(c.body);
    RecordProperty("cpuSeconds", std::to_string(run.cpuSeconds));
    ExpectReportsAndFlagMoved(run, 1, {"\xe6\x9d\xa1\xe4\xbb\xb6\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
    fs::remove_all(folder / "frames");
  }
}

// An object's condition calls a PUBLIC function that changes objects of the
// page in a loop: nodes inserted in the middle of a polyline or at its start,
// a node set and painted at once, characters of a text frame replaced, a
// formula put in, a property of the frame set, text searched. A change is
// work by what it moves (the nodes walked, the text laid out again, the
// pixels of images rebuilt and of areas painted, the outlines a repaint
// draws under them): the condition is stopped after some thousands of
// rounds (plain statements would take a million), reported once, and the
// page's program timed at 2 s runs and sees how many. A call handed a long
// array costs no more than its own work.
TEST_F(ScriptPlayTest, AConditionChangingObjectsInALoopIsStoppedByTheirWork) {
  const struct {
    const char* body;
    const char* rounds;  // the most rounds in about a second
  } kCases[] = {
      {"  r = InsertPolyNode(\"Line\", PolyNodeCount(\"Line\") / 4 + 1, Rounds Mod 300, 50, 0, 0)\n", "20000"},
      {"  r = InsertPolyNode(\"Line\", 1, Rounds Mod 300, 50, 0, 0)\n", "20000"},
      {"  r = SetPolyNode(\"Line\", 2, Rounds Mod 300, 80, 0, 1)\n", "50000"},
      {"  r = ChangeText(\"Note\", 1, 1, 2, \"ab\" + Str(Rounds Mod 10), 0)\n", "50000"},
      {"  r = ChangeTextByFormu(\"Note\", 1, 1, 1, \"x+1\", 0)\n", "50000"},
      {"  r = SetProp(\"Note\", \"_Left\", 100 + Rounds Mod 2, 0)\n", "50000"},
      {"  p = 1\n  s = 1\n  r = SearchText(\"Note\", p, s, \"zz\")\n", "400000"},
      // A long polyline moved, recoloured, measured, its last node set.
      {"  r = SetCenterPos(\"Long\", 200 + Rounds Mod 2, 150, 0)\n", "20000"},
      {"  r = SetProp(\"Long\", \"PenColor\", Rounds Mod 2, 0)\n", "20000"},
      {"  r = GetCenterPos(\"Long\", p, s)\n", "20000"},
      {"  r = SetPolyNode(\"Long\", 40000, 100 + Rounds Mod 2, 80, 0, 0)\n", "20000"},
      // A property the long polyline has not: its bounds are walked for the
      // area before the setter answers.
      {"  r = SetProp(\"Long\", \"NoSuchProp\", 1 + Rounds Mod 2, 0)\n", "20000"},
      // The frame painted at once over a polygon of 40,000 nodes, which the
      // repaint draws again.
      {"  r = ChangeText(\"Note\", 1, 1, 2, \"ab\" + Str(Rounds Mod 10), 1)\n", "20000"},
      // A path of 20,000 points handed to a move (a condition's move has no
      // response to run in and is made of nothing): the call costs what a
      // statement does, its argument is not walked after it.
      {"  r = MoveObject(0, \"Box\", 50, 1, 0, path)\n", "4000000"},
  };
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  auto* line = new ShapePolyLINE;
  for (POINT q : {POINT{300, 40}, POINT{380, 60}}) {
    line->Path->Add(static_cast<DWORD>(q.x * 8));
    line->Path->Add(static_cast<DWORD>(q.y * 8));
    line->CurveFlag->Add(0);
  }
  qztest::AddObject(page, "Line", CLS_POLYLINE_OBJECT, line);
  auto* longLine = new ShapePolyLINE;
  for (int i = 0; i < 40000; ++i) {
    longLine->Path->Add(static_cast<DWORD>((150 + i % 100) * 8));
    longLine->Path->Add(static_cast<DWORD>((120 + (i / 100) % 60) * 8));
    longLine->CurveFlag->Add(0);
  }
  qztest::AddObject(page, "Long", CLS_POLYLINE_OBJECT, longLine);
  auto* polygon = new ShapePOLYGON;
  for (int i = 0; i < 40000; ++i) {
    polygon->Path->Add(static_cast<DWORD>((150 + i % 100) * 8));
    polygon->Path->Add(static_cast<DWORD>((120 + (i / 100) % 60) * 8));
    polygon->CurveFlag->Add(0);
  }
  polygon->BrushColor1 = 0x0000FF;
  polygon->PenLineType = 0;
  if (polygon->Fill) polygon->Fill->Type = FILL_SOLID;
  qztest::AddObject(page, "Gon", CLS_SHAPEPOLYGON, polygon);
  auto* frame = new ShapeTxtFRAME(100, 100, 280, 180);
  frame->GetTextInfo(0)->m_pText = qztest::MakeFrameText({std::u16string(600, u'a')});
  frame->TextInfo()->m_pText->m_pOwner = frame;
  qztest::AddObject(page, "Note", CLS_SHAPETXTFRAME, frame);
  ObjectNODE* box = AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  box->GetObjectScript()->InterActCondition = "Spin(1) > 0";
  AtTime(20, "");
  for (const auto& c : kCases) {
    const std::string title = std::string("PUBLIC Rounds AS INTEGER\n"
                                          "TYPE Pt\n x AS INTEGER\n y AS INTEGER\n flag AS INTEGER\nEND TYPE\n"
                                          "PUBLIC FUNCTION Spin(n)\n DIM p AS INTEGER, s AS INTEGER\n"
                                          " DIM path(20000) AS Pt\n DO\n") +
                              c.body + "  Rounds = Rounds + 1\n LOOP\nEND FUNCTION\n";
    doc.m_strScriptText = title.c_str();
    const std::string timed =
        std::string("IF Rounds > 0 AND Rounds < ") + c.rounds + " THEN r = OffsetObject(1, \"Flag\", 100, 0)\n";
    static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(0))->ProgramText = timed.c_str();
    SCOPED_TRACE(c.body);
    // Text drawing's fonts are not freed at exit.
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    qztest::ProgramRUN run = qztest::RunProgramWatched(
        folder, PlayerArgs("", {"--until", "4000", "--out", (folder / "frames").string()}), 300,
        {"ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "detect_leaks=0"});
    RecordProperty("cpuSeconds", std::to_string(run.cpuSeconds));
    ExpectReportsAndFlagMoved(run, 1, {"\xe6\x9d\xa1\xe4\xbb\xb6\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
    fs::remove_all(folder / "frames");
  }
}

// A program edits the nodes of a green polygon, painting each change at
// once, half a second apart: a node appended (the triangle becomes a
// rectangle), the whole moved, a corner node deleted, a corner moved in,
// a node inserted between two. Each step shows whole: what the polygon no
// longer covers is page again and what it newly covers is green, also when
// an edit follows a move of the polygon (its bounds are those of where it
// is, not where the last edit left it).
TEST_F(ScriptPlayTest, NodeEditsPaintThePolygonWhereItIs) {
  auto* polygon = new ShapePOLYGON;
  for (POINT q : {POINT{40, 40}, POINT{200, 40}, POINT{200, 120}}) {
    polygon->Path->Add(static_cast<DWORD>(q.x * 8));
    polygon->Path->Add(static_cast<DWORD>(q.y * 8));
    polygon->CurveFlag->Add(0);
  }
  polygon->BrushColor1 = kBoxRed;
  polygon->PenLineType = 0;
  if (polygon->Fill) polygon->Fill->Type = FILL_SOLID;
  qztest::AddObject(page, "P", CLS_SHAPEPOLYGON, polygon);
  AtTime(5,
         "r = InsertPolyNode(\"P\", 4, 40, 120, 0, 1)\nr = Delay(0.6)\n"
         "r = OffsetObject(1, \"P\", 150, 140)\nr = Delay(0.6)\n"
         "r = DeletePolyNode(\"P\", 2, 1)\nr = Delay(0.6)\n"
         "r = SetPolyNode(\"P\", 2, 260, 200, 0, 1)\nr = Delay(0.6)\n"
         "r = InsertPolyNode(\"P\", 3, 380, 280, 0, 1)\n");
  qztest::ProgramRUN run = Play("", {"--until", "4000", "--every", "100", "--out", (folder / "frames").string()});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
  // Which of five places are green, one digit each.
  const POINT kProbes[] = {{60, 100}, {330, 200}, {320, 255}, {340, 268}, {200, 240}};
  std::vector<std::string> seen;
  for (const GdiSurface& f : Frames()) {
    std::string green;
    for (POINT q : kProbes) green += Pixel(f, q.x, q.y) == kBoxRed ? '1' : '0';
    if (seen.empty() || seen.back() != green) seen.push_back(green);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "00000",  // the triangle
                      "10000",  // a node appended: a rectangle
                      "01101",  // moved right and down
                      "00101",  // its top right corner deleted
                      "00001",  // its bottom right corner moved in
                      "00111",  // a node inserted between the last two
                  }));
}

// A condition that waits (a Delay of a million seconds, a waited move, a
// step of concurrent actions, a program waited for, a sound of thirty
// seconds played to its end) does not wait: it is evaluated at once, again
// on every tick, without a report, and the title plays on: the page's
// program timed at 2 s moves "Flag", and a click on "Btn" moves it again.
TEST_F(ScriptPlayTest, AConditionDoesNotWait) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "long.wav").string(), 8000, 8000 * 30));
  const char* kConditions[] = {
      "Delay(1000000) = 1",
      "Wait(1) > 0",
      "Stepping(1) > 0",
      "ExecuteProgram(\"/bin/sleep 2\", 1) > 0",
      "PlaySimpleSound(GetDir(3) + \"\\long.wav\") > 0",
  };
  doc.m_strScriptText =
      "PUBLIC FUNCTION Wait(n)\n r = OffsetObject(1, \"Box\", 0, 400)\n Wait = 0\nEND FUNCTION\n"
      "PUBLIC FUNCTION Stepping(n)\n DO\n  r = ConcurrenceStep()\n LOOP\nEND FUNCTION\n";
  ObjectNODE* box = AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  OnClick(AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta), "r = OffsetObject(0, \"Flag\", 100, 0)\n");
  AtTime(20, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  for (const char* condition : kConditions) {
    SCOPED_TRACE(condition);
    box->GetObjectScript()->InterActCondition = condition;
    qztest::ProgramRUN run = Play("t=3000 click 40 40\n", {"--until", "4000", "--out", (folder / "frames").string()}, 120);
    ASSERT_EQ(run.exit, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(Count(run.err, "qzplayer: message box"), condition[0] == 'S' ? 1u : 0u) << run.err.substr(0, 3000);
    std::vector<GdiSurface> frames = Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Pixel(frames.back(), 240, 220), kBoxRed) << "the timed program and the click both ran";
    fs::remove_all(folder / "frames");
  }
}

// A program that loops without end (on a folder listing, a file read, a
// program waited for, a question asked, plain statements), timed at 0.5 s
// or run by a click then: past its bound it is stopped as soon as the title
// waits for it, reported once, and the title plays on: the page's program
// timed at 2 s moves "Flag" on time, and a click on "Btn" at 3 s moves
// "Box" then. One that only waits (on Delay, a waited action, a step of
// concurrent actions, a sound played to its end) does no work: it is never
// stopped nor reported,
// and the title waits for it as its author wrote it: the timed program and
// the click wait for its end. Each loop body is a case of its own, so that
// the cases spread over the suite's shards.
const char* const kWaitingBodies[] = {
    " r = Delay(0.1)\n",
    " r = OffsetObject(1, \"Box\", 0, 0)\n",
    " r = ConcurrenceStep()\n",
    " r = PlaySimpleSound(GetDir(3) + \"\\short.wav\")\n",
};
const char* const kHoldingBodies[] = {
    " t = DirFirst(GetDir(3) + \"\\many\\*.txt\")\n DO WHILE t <> \"\"\n  t = DirNext()\n LOOP\n",
    " f = FileOpen(GetDir(3) + \"\\many\\f7.txt\", OM_INPUT, OA_READ, 0)\n r = FileLineInput(f, t)\n"
    " r = FileClose(f)\n",
    " r = ExecuteProgram(\"/bin/true\", 1)\n",
    " t = GetFileName(0, \"\", \"\", 1, \"Texts|*.txt||\")\n INPUT \"Name\", t\n",
    " n = n + 1\n",
};

class HoldingProgramTest : public ScriptPlayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HoldingProgramTest, IsStoppedOnceTheTitleWaitsForIt) {
  fs::create_directories(folder / "many");
  for (int i = 0; i < 300; ++i) std::ofstream(folder / "many" / ("f" + std::to_string(i) + ".txt")) << "line " << i;
  ASSERT_TRUE(mediafix::WriteWave((folder / "short.wav").string(), 8000, 800));
  const char* body = GetParam();
  const bool waits = std::find(std::begin(kWaitingBodies), std::end(kWaitingBodies), body) != std::end(kWaitingBodies);
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  OnClick(AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta), "r = OffsetObject(0, \"Box\", 0, 100)\n");
  ObjectNODE* spin = AddBox("Spin", RECT{100, 20, 140, 60}, kBoxMagenta);
  AtTime(20, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  AtTime(5, "");
  auto* looping = static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(1));
  // Plays the title: the frames, a tenth of a second apart, in which "Flag"
  // and "Box" have first moved (-1: never).
  struct MOVED {
    int flag = -1, box = -1;
  };
  auto play = [&](const std::string& input, std::size_t reports, const std::vector<std::string>& texts,
                  bool flagMoves) {
    qztest::ProgramRUN run =
        Play(input + "t=3000 click 40 40\n", {"--until", "4000", "--every", "100", "--out", (folder / "frames").string()},
             300);
    RecordProperty("cpuSeconds", std::to_string(run.cpuSeconds));
    if (flagMoves) {
      ExpectReportsAndFlagMoved(run, reports, texts);
    } else {
      EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(Count(run.err, "qzplayer: message box"), reports) << run.err.substr(0, 3000);
    }
    MOVED m;
    std::vector<GdiSurface> frames = Frames();
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
      if (m.flag < 0 && Pixel(frames[i], 140, 220) == kBoxRed) m.flag = i;
      if (m.box < 0 && Pixel(frames[i], 320, 220) == kBoxMagenta) m.box = i;
    }
    fs::remove_all(folder / "frames");
    return m;
  };
  // Without the loop: when the timed program and the click move them.
  const MOVED quiet = play("", 0, {}, true);
  ASSERT_GE(quiet.flag, 0);
  ASSERT_GE(quiet.box, 0);
  {
    const std::string program = std::string("DIM t AS STRING\nDO\n") + body + "LOOP\n";
    for (const bool clicked : {false, true}) {
      SCOPED_TRACE(std::string(clicked ? "clicked: " : "timed: ") + body);
      looping->ProgramText = clicked ? "" : program.c_str();
      OnClick(spin, clicked ? program.c_str() : "");
      // Object "Spin" or page "A", response program: the program held the
      // title too long.
      const std::string input = clicked ? "t=500 click 120 40\n" : "";
      if (waits) {
        const MOVED m = play(input, 0, {}, false);
        EXPECT_EQ(m.flag, -1) << "the program timed at 2 s ran while the program waited";
        EXPECT_EQ(m.box, -1) << "the click at 3 s was answered while the program waited";
        continue;
      }
      const MOVED m = play(input, 1,
                           {clicked ? "\xe5\xaf\xb9\xe8\xb1\xa1\"Spin\"" : "\xe9\xa1\xb5\"A\"",
                            "\xe7\xa8\x8b\xe5\xba\x8f\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"},
                           true);
      EXPECT_NEAR(m.flag, quiet.flag, 2) << "the program timed at 2 s ran late (frames)";
      EXPECT_NEAR(m.box, quiet.box, 2) << "the click at 3 s was answered late (frames)";
    }
  }
  looping->ProgramText = "";
  OnClick(spin, "");
}

INSTANTIATE_TEST_SUITE_P(LoopBodies, HoldingProgramTest, ::testing::ValuesIn(kHoldingBodies));
INSTANTIATE_TEST_SUITE_P(WaitingLoopBodies, HoldingProgramTest, ::testing::ValuesIn(kWaitingBodies));

// A program timed at 0.5 s hands a move along a path of 20,000 points to
// the player over and over: collected, or run without end and not waited
// for. Each call takes the whole path from the script's variable, which is
// work by its points: once the title waits for it (the program timed at
// 2 s comes due) the program is stopped, reported once, and the title plays
// on to the end of the run, a frame every half second as without the
// program. The moves a stopped program collected are dropped with it (they
// were a thousand moves of 20,000 points, started at once when it ended):
// "Box" stays where it is.
TEST_F(ScriptPlayTest, AProgramHandingOnALongMovePathInALoopIsStoppedByItsWork) {
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  AtTime(20, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  AtTime(5, "");
  const std::vector<std::string> options = {"--until", "4000", "--every", "500", "--out", (folder / "frames").string()};
  ASSERT_EQ(Play("", options).exit, 0);
  const std::size_t frameCount = Frames().size();
  fs::remove_all(folder / "frames");
  const struct {
    const char* move;
    bool collected;
  } kCases[] = {{"r = MoveObject(0, \"Box\", 50, 1, 0, p)\n", true},
                {"r = MoveObject(1, \"Box\", 50, 0, 0, p)\n", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.move);
    const std::string program = std::string(
                                    "TYPE Pt\n x AS INTEGER\n y AS INTEGER\n flag AS INTEGER\nEND TYPE\n"
                                    "DIM p(20000) AS Pt\nFOR i = 1 TO 20000\n p(i).x = 300 + i Mod 50\n"
                                    " p(i).y = 100 + i Mod 40\nNEXT\nDO\n") +
                                c.move + "LOOP\n";
    static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(1))->ProgramText = program.c_str();
    qztest::ProgramRUN run = Play("", options, 300);
    RecordProperty("cpuSeconds", std::to_string(run.cpuSeconds));
    ExpectReportsAndFlagMoved(run, 1,
                              {"\xe9\xa1\xb5\"A\"", "\xe7\xa8\x8b\xe5\xba\x8f\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
    const std::vector<GdiSurface> frames = Frames();
    EXPECT_EQ(frames.size(), frameCount) << "the run plays to its end";
    if (c.collected && !frames.empty()) {
      EXPECT_EQ(Pixel(frames.back(), 303, 103), kBoxMagenta) << "Box stays";
    }
    fs::remove_all(folder / "frames");
  }
}

// A clicked program that stores megabytes of text into variables over and
// over (a TYPE value assigned whole, a READ of three long DATA texts) is
// stopped inside such a statement once the title waits for it. The
// variables it stored into keep a whole value: the page's program timed
// just after the click finds them as the last whole round left them, and
// the run ends well. The timed program is due at once, so the program is
// stopped as soon as it has done its bound of work (a gigabyte moved): the
// virtual clock moves a millisecond a break check, so a program due later
// would have it move gigabytes more before the stop.
TEST_F(ScriptPlayTest, AProgramStoppedInsideAnAssignmentLeavesItsVariablesWhole) {
  const std::string text(1500000, ' ');
  const struct {
    std::string program;
    const char* whole;
  } kCases[] = {
      {"Q.s = Space(3000000)\nQ.n = 7\nDO\n P = Q\nLOOP\n", "Len(P.s) = 3000000 AND P.n = 7"},
      {"DO\n RESTORE\n READ A, B, C\nLOOP\nDATA \"" + text + "a\", \"" + text + "b\", \"" + text + "c\"\n",
       "Len(C) = 1500001 AND Right(C, 1) = \"c\""},
  };
  doc.m_strScriptText =
      "TYPE R\n s AS STRING\n n AS INTEGER\nEND TYPE\nPUBLIC P AS R\nPUBLIC Q AS R\n"
      "PUBLIC A AS STRING, B AS STRING, C AS STRING\n";
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  ObjectNODE* btn = AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta);
  AtTime(6, "");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.whole);
    OnClick(btn, c.program.c_str());
    const std::string timed = std::string("IF ") + c.whole + " THEN r = OffsetObject(1, \"Flag\", 100, 0)\n";
    static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(0))->ProgramText = timed.c_str();
    qztest::ProgramRUN run = Play("t=500 click 40 40\n", {"--until", "3000", "--out", (folder / "frames").string()});
    // Object "Btn", response program: the program held the title too long.
    ExpectReportsAndFlagMoved(run, 1,
                              {"\xe5\xaf\xb9\xe8\xb1\xa1\"Btn\"",
                               "\xe7\xa8\x8b\xe5\xba\x8f\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe9\x95\xbf"});
    fs::remove_all(folder / "frames");
  }
}

// A program that takes longer than its bound while nothing waits for it (an
// animation of three seconds stepped by Delay, started by a click) runs to
// its end without a report; so does one the user keeps waiting for by
// pressing keys it reads (a loop until Escape).
TEST_F(ScriptPlayTest, AProgramThatTakesItsTimeWhileNothingWaitsRunsToItsEnd) {
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  OnClick(AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta),
          "FOR i = 1 TO 30\n r = OffsetObject(1, \"Flag\", 10, 0)\n r = Delay(0.1)\nNEXT\n"
          "DO\n r = Delay(0.05)\nLOOP UNTIL IsKeyDown(27)\nr = OffsetObject(0, \"Flag\", -200, 0)\n");
  qztest::ProgramRUN run = Play("t=500 click 40 40\nt=5500 keydown VK_ESCAPE\nt=5700 keyup VK_ESCAPE\n",
                                {"--until", "7000", "--every", "100", "--out", (folder / "frames").string()});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
  std::vector<GdiSurface> frames = Frames();
  ASSERT_GE(frames.size(), 50u);
  // Thirty steps of 10 pixels: the flag stood 300 pixels on until the key.
  int atEnd = 0;
  for (const GdiSurface& f : frames) atEnd += Pixel(f, 340, 220) == kBoxRed && Pixel(f, 310, 220) != kBoxRed;
  EXPECT_GE(atEnd, 3) << "the animation ran to its end";
  EXPECT_EQ(Pixel(frames.back(), 140, 220), kBoxRed) << "the loop ended on the key";
}

// An animation timed at 0.5 s (thirty waited steps of 4 pixels a tenth of a
// second apart) and a slide show started by a click then (a box set to
// three places 1.5 s apart) take their time while, early, midway or late in
// them, the user presses the right arrow, clicks the empty page and clicks
// "Btn", and the page's program timed then comes due. No report: the
// program ends in the frame where it ends without input, and the key's
// response, the click's and the timed program act only then.
TEST_F(ScriptPlayTest, AnAnimationOrASlideShowPlaysToItsEndWhateverComesMeanwhile) {
  AddBox("Box", RECT{20, 100, 60, 140}, kBoxRed);
  AddBox("Slide", RECT{20, 150, 60, 190}, kBoxMagenta);
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AddBox("Mark", RECT{200, 200, 240, 240}, kBoxRed);
  AddBox("KeyMark", RECT{200, 20, 240, 60}, kBoxRed);
  OnClick(AddBox("Btn", RECT{340, 20, 380, 60}, kBoxMagenta), "r = OffsetObject(0, \"Mark\", 60, 0)\n");
  ObjectNODE* go = AddBox("Go", RECT{340, 250, 380, 290}, kBoxMagenta);
  OnKeyDown(0x27, "r = OffsetObject(0, \"KeyMark\", 60, 0)\n");  // the right arrow
  TimeACTION* animation = qztest::AddTimedProgram(page, 5, "");
  TimeACTION* due = qztest::AddTimedProgram(page, 0, "r = OffsetObject(0, \"Flag\", 100, 0)\n");
  const struct {
    const char* name;
    const char* timed;  // the page's program at 0.5 s
    const char* click;  // the program of "Go", clicked at 0.5 s
    std::function<bool(const GdiSurface&)> ended;
  } kPrograms[] = {
      {"animation", "FOR i = 1 TO 30\n r = OffsetObject(1, \"Box\", 4, 0)\n r = Delay(0.1)\nNEXT\n", "",
       [](const GdiSurface& f) { return Pixel(f, 141, 120) == kBoxRed && Pixel(f, 178, 120) == kBoxRed; }},
      {"slide show", "",
       "r = SetCenterPos(\"Slide\", 150, 170, 1)\nr = Delay(1.5)\nr = SetCenterPos(\"Slide\", 250, 170, 1)\n"
       "r = Delay(1.5)\nr = SetCenterPos(\"Slide\", 350, 170, 1)\n",
       [](const GdiSurface& f) { return Pixel(f, 350, 170) == kBoxMagenta; }},
  };
  // The first frame (a tenth of a second apart) that shows each.
  struct SEEN {
    int ended = -1, flag = -1, mark = -1, keyMark = -1;
  };
  for (const auto& program : kPrograms) {
    animation->ProgramText = program.timed;
    OnClick(go, program.click);
    auto play = [&](int moment) {
      SCOPED_TRACE(std::string(program.name) + " input at " + std::to_string(moment));
      due->StartTime = moment < 0 ? 600 : moment / 100;
      const std::string input =
          moment < 0 ? "" : "t=" + std::to_string(moment) + " key VK_RIGHT\nt=" + std::to_string(moment + 100) +
                                " click 100 270\nt=" + std::to_string(moment + 200) + " click 360 40\n";
      qztest::ProgramRUN run = Play("t=500 click 360 270\n" + input,
                                    {"--until", "5500", "--every", "100", "--out", (folder / "frames").string()});
      EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
      SEEN s;
      const std::vector<GdiSurface> frames = Frames();
      for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const GdiSurface& f = frames[i];
        if (s.ended < 0 && program.ended(f)) s.ended = i;
        // Each answer moves its box away from where it stood.
        if (s.flag < 0 && Pixel(f, 22, 220) != kBoxRed) s.flag = i;
        if (s.mark < 0 && Pixel(f, 202, 220) != kBoxRed) s.mark = i;
        if (s.keyMark < 0 && Pixel(f, 202, 40) != kBoxRed) s.keyMark = i;
      }
      fs::remove_all(folder / "frames");
      return s;
    };
    const SEEN quiet = play(-1);
    ASSERT_GT(quiet.ended, 25) << program.name;
    EXPECT_EQ(quiet.mark, -1);
    EXPECT_EQ(quiet.keyMark, -1);
    for (const int moment : {1300, 2200, 3100}) {
      SCOPED_TRACE(std::string(program.name) + " input at " + std::to_string(moment));
      const SEEN s = play(moment);
      EXPECT_NEAR(s.ended, quiet.ended, 2) << "the program ended elsewhere than without input";
      for (const int answer : {s.flag, s.mark, s.keyMark}) {
        EXPECT_GE(answer, s.ended) << "answered before the program ended: " << s.flag << " " << s.mark << " "
                                   << s.keyMark;
        EXPECT_LE(answer, s.ended + 3) << "answered late or never: " << s.flag << " " << s.mark << " " << s.keyMark;
      }
    }
  }
}

// One waiting call of many seconds (a Delay, a waited flash, a sound played
// to its end) is no work however long it lasts: a program timed at 0.5 s
// that waits 13 s in one call, while another program comes due at 1 s, is
// not stopped as one that held the title; it goes on to move "Done" after
// its wait, and the due program moves "Flag" after that. (The player's look
// round after each step of the wait used to count as work, and added up to
// a stop after about 11 s.)
TEST_F(ScriptPlayTest, OneWaitingCallIsNoWorkHoweverLongItLasts) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "long.wav").string(), 8000, 13 * 8000));
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AddBox("Done", RECT{200, 200, 240, 240}, kBoxRed);
  AddBox("Box", RECT{300, 20, 340, 60}, kBoxMagenta);
  TimeACTION* waiting = qztest::AddTimedProgram(page, 5, "");
  AtTime(10, "r = OffsetObject(0, \"Flag\", 100, 0)\n");
  for (const char* wait : {"r = Delay(13)\n", "r = FlashObject(1, \"Box\", 0, 13, 3, 255)\n",
                           "r = PlaySimpleSound(GetDir(3) + \"\\long.wav\")\n"}) {
    SCOPED_TRACE(wait);
    const std::string program = std::string(wait) + "r = OffsetObject(0, \"Done\", 100, 0)\n";
    waiting->ProgramText = program.c_str();
    qztest::ProgramRUN run = Play("", {"--until", "16000", "--every", "1000", "--out", (folder / "frames").string()});
    EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
    const std::vector<GdiSurface> frames = Frames();
    ASSERT_GE(frames.size(), 16u);
    // Nothing answered while the program waited; both moved once it ended.
    EXPECT_NE(Pixel(frames[12], 140, 220), kBoxRed) << "the due program ran during the wait";
    EXPECT_EQ(Pixel(frames.back(), 320, 220), kBoxRed) << "the program did not go on after its wait";
    EXPECT_EQ(Pixel(frames.back(), 140, 220), kBoxRed) << "the due program did not run after it";
    fs::remove_all(folder / "frames");
  }
  waiting->ProgramText = "";
}

// An animation whose steps each do some work (a count of 300,000 between
// two waits, a fraction of what a program may do while the title waits for
// it) runs its thirty steps to the end though a key comes at 3 s: the work
// of its earlier steps, done while nothing waited, is no reason to stop it
// (before, the steps' work added up over the whole run and the key stopped
// it with the "ran too long" box at its 25th step). A program that works
// that long without a wait is still stopped (the holding-program tests).
TEST_F(ScriptPlayTest, AnAnimationWhoseStepsWorkIsNotStoppedByAKeyLateInIt) {
  AddBox("Box", RECT{20, 250, 40, 270}, kBoxRed);
  qztest::AddTimedProgram(page, 5,
                          "FOR i = 1 TO 30\n r = OffsetObject(1, \"Box\", 4, 0)\n n = 0\n"
                          " FOR j = 1 TO 300000\n  n = n + 1\n NEXT\n r = Delay(0.1)\nNEXT\n");
  qztest::ProgramRUN run =
      Play("t=3000 key A\n", {"--until", "20000", "--every", "1000", "--out", (folder / "frames").string()});
  EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
  const std::vector<GdiSurface> frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Pixel(frames.back(), 150, 260), kBoxRed) << "the animation did not end";
}

// Mouse input made while a program waits (an animation timed at 0.5 s,
// thirty steps a tenth of a second apart) is answered when the program
// ends, each press, release and double click at the point where it was
// made, wherever the pointer went after it: a click on the empty page then
// one on "Btn" moves Mark once (twice before), a click on "Btn" then one on
// the page moves it too, and a release on "UpBtn", a right press on "RBtn"
// and a double click on "DblBtn" move their marks though the pointer moved
// away from them (all four were lost). Without the program the same input
// is answered as it comes, as before.
TEST_F(ScriptPlayTest, MouseInputThatWaitsForAProgramIsAnsweredWhereItWasMade) {
  struct BUTTON {
    const char* name;
    RECT box;
    ObjectPTR<FeedbackSCRIPT> ObjectSCRIPT::*slot;
    const char* mark;  // moved 60 pixels right by the response
    int markTop;
  } const kButtons[] = {
      {"Btn", RECT{20, 20, 60, 60}, &ObjectSCRIPT::LBDown, "Mark", 20},
      {"UpBtn", RECT{20, 80, 60, 120}, &ObjectSCRIPT::LBUp, "UpMark", 60},
      {"RBtn", RECT{80, 20, 120, 60}, &ObjectSCRIPT::RBDown, "RMark", 100},
      {"DblBtn", RECT{20, 140, 60, 180}, &ObjectSCRIPT::LBDbClk, "DblMark", 140},
  };
  for (const BUTTON& b : kButtons) {
    AddBox(b.mark, RECT{200, b.markTop, 220, b.markTop + 20}, kBoxRed);
    FeedbackSCRIPT* response = new FeedbackSCRIPT;
    response->ProgramText = (std::string("r = OffsetObject(0, \"") + b.mark + "\", 60, 0)\n").c_str();
    (AddBox(b.name, b.box, kBoxMagenta)->GetObjectScript()->*b.slot).reset(response);
  }
  AddBox("Box", RECT{20, 250, 40, 270}, kBoxRed);
  TimeACTION* animation = qztest::AddTimedProgram(page, 5, "");
  const struct {
    const char* input;  // made at 1.3 s and 1.4 s, while the program waits
    const char* moved;  // the one mark moved
  } kCases[] = {
      {"t=1300 click 300 200\nt=1400 click 40 40\n", "Mark"},
      {"t=1300 click 40 40\nt=1400 click 300 200\n", "Mark"},
      {"t=1300 click 40 100\nt=1400 move 300 200\n", "UpMark"},
      {"t=1300 rclick 100 40\nt=1400 move 300 200\n", "RMark"},
      {"t=1300 dblclick 40 160\nt=1400 move 300 200\n", "DblMark"},
  };
  for (const bool waiting : {true, false}) {
    animation->ProgramText = waiting ? "FOR i = 1 TO 30\n r = OffsetObject(1, \"Box\", 4, 0)\n r = Delay(0.1)\nNEXT\n" : "";
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(waiting ? "while the program waits: " : "without the program: ") + c.input);
      qztest::ProgramRUN run = Play(c.input, {"--until", "6000", "--every", "500", "--out", (folder / "frames").string()});
      EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
      const std::vector<GdiSurface> frames = Frames();
      ASSERT_FALSE(frames.empty());
      const GdiSurface& last = frames.back();
      if (waiting) {
        EXPECT_EQ(Pixel(last, 150, 260), kBoxRed) << "the animation did not end";
      }
      for (const BUTTON& b : kButtons) {
        const int y = b.markTop + 10;
        const bool moved = std::string(b.mark) == c.moved;
        EXPECT_EQ(Pixel(last, 210, y) == kBoxRed, !moved) << b.mark << " where it stood";
        EXPECT_EQ(Pixel(last, 270, y) == kBoxRed, moved) << b.mark << " 60 pixels on";
        EXPECT_NE(Pixel(last, 330, y), kBoxRed) << b.mark << " moved twice";
      }
      fs::remove_all(folder / "frames");
    }
  }
}

// A program run every tenth of a second that takes a second (a waited step
// and a wait) shares the title with programs timed at 1.4 s and 1.2 s that
// come due while it runs, whether it comes first in the page's table or
// last: they run as soon as it ends, in the order they came due, before it
// runs again; it then runs on, back to back while nothing else is due.
TEST_F(ScriptPlayTest, DueProgramsTakeTurnsInTheOrderTheyCameDue) {
  AddBox("Per", RECT{20, 100, 60, 140}, kBoxRed);
  const std::string every = Journal("P") + "r = OffsetObject(1, \"Per\", 4, 0)\nr = Delay(1)\n";
  const std::string a = Journal("A"), b = Journal("B");
  for (const bool everyFirst : {true, false}) {
    SCOPED_TRACE(everyFirst ? "the periodic program first" : "the periodic program last");
    page->GetPageScript()->TimeActions.reset();
    if (everyFirst) qztest::AddTimedProgram(page, 0, every.c_str())->Period = 1;
    AtTime(14, a.c_str());
    AtTime(12, b.c_str());
    if (!everyFirst) qztest::AddTimedProgram(page, 0, every.c_str())->Period = 1;
    fs::remove(folder / "out.txt");
    qztest::ProgramRUN run = Play("", {"--until", "4500"});
    ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_EQ(Journaled().substr(0, 6), "PPBAPP") << Journaled();
  }
}

// Two programs run every tenth of a second, each taking half a second (a
// wait), and a program timed at 1.2 s: the two take turns, neither starving
// the other, and the one timed at 1.2 s runs after the turn that was due
// before it came due, before either periodic program runs again.
TEST_F(ScriptPlayTest, TwoPeriodicProgramsLongerThanTheirPeriodTakeTurns) {
  const std::string p = Journal("P") + "r = Delay(0.5)\n", q = Journal("Q") + "r = Delay(0.5)\n";
  const std::string a = Journal("A");
  qztest::AddTimedProgram(page, 0, p.c_str())->Period = 1;
  qztest::AddTimedProgram(page, 0, q.c_str())->Period = 1;
  AtTime(12, a.c_str());
  qztest::ProgramRUN run = Play("", {"--until", "3300"});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_EQ(Journaled().substr(0, 7), "PQPQAPQ") << Journaled();
}

// A program timed at 0.5 s journals S, waits three seconds and journals E;
// programs timed at 1.0, 1.5 and 2.0 s (A, B, C) come due meanwhile, and
// clicks on "Btn" (k) and the space key (y) are made before, between and
// after them. When the program ends, what waited is answered in the order
// it came: the input by when it was made, the programs by when they came
// due. A program that does not wait leaves the same input answered as it
// comes; a program run every second from 0.2 s (P) is taken with the rest
// at the start of the period it missed.
TEST_F(ScriptPlayTest, InputAndDueProgramsThatWaitedAreAnsweredInTheOrderTheyCame) {
  OnClick(AddBox("Btn", RECT{100, 20, 140, 60}, kBoxMagenta), Journal("k").c_str());
  OnKeyDown(0x20, Journal("y"));
  // Input times are the run's: the page's play starts half a second in.
  const struct {
    bool waits;
    bool periodic;
    const char* input;
    const char* order;
  } kCases[] = {
      {true, false, "t=1300 click 120 40\n", "SEkABC"},
      {true, false, "t=2800 click 120 40\n", "SEABCk"},
      {true, false, "t=1300 key SPACE\nt=2200 click 120 40\nt=2800 key SPACE\n", "SEyABkCy"},
      {true, false, "t=1700 click 120 40\nt=1800 key SPACE\nt=2300 click 120 40\n", "SEAkyBkC"},
      {true, false, "t=4500 click 120 40\n", "SEABCk"},
      {true, true, "t=2200 click 120 40\n", "PSEAPBkC"},
      {false, false, "t=1700 click 120 40\nt=2800 key SPACE\n", "SEAkBCy"},
      {false, false, "t=1300 key SPACE\nt=2200 click 120 40\n", "SEyABkC"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.waits ? "waiting" : "not waiting") + (c.periodic ? ", periodic: " : ": ") + c.input);
    page->GetPageScript()->TimeActions.reset();
    AtTime(5, (Journal("S") + (c.waits ? "r = Delay(3)\n" : "") + Journal("E")).c_str());
    AtTime(10, Journal("A").c_str());
    AtTime(15, Journal("B").c_str());
    AtTime(20, Journal("C").c_str());
    if (c.periodic) qztest::AddTimedProgram(page, 2, Journal("P").c_str())->Period = 10;
    fs::remove(folder / "out.txt");
    qztest::ProgramRUN run = Play(c.input, {"--until", c.periodic ? "4600" : "5000"});
    ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
    const std::string seen = Journaled();
    EXPECT_EQ(c.periodic ? seen.substr(0, 8) : seen, c.order) << seen;
  }
}

// Every built-in that waits takes its time as Delay does: a program
// started at 0.5 s (timed, or by a click on "Go") journals S, waits about
// three seconds in a wait of each kind and journals E, while programs timed
// at 1.0, 1.5 and 2.0 s (A, B, C) come due and clicks on "Btn" (k) and the
// space key (y) come between them. The wait is no work: no "ran too long"
// report, the program ends. What waited is then answered in the order it
// came, the input by when it was made, the programs by when they came due.
TEST_F(ScriptPlayTest, WhatComesDuringAnyWaitIsAnsweredInTheOrderItCame) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "tone.wav").string(), 8000, 3 * 8000));
  AddBox("Box", RECT{20, 250, 40, 270}, kBoxRed);
  OnClick(AddBox("Btn", RECT{100, 20, 140, 60}, kBoxMagenta), Journal("k").c_str());
  ObjectNODE* go = AddBox("Go", RECT{300, 20, 340, 60}, kBoxMagenta);
  OnKeyDown(0x20, Journal("y"));
  const struct {
    const char* name;
    const char* wait;
  } kWaits[] = {
      {"Delay", "r = Delay(3)\n"},
      {"sound played to its end", "r = PlaySimpleSound(GetDir(3) + \"\\tone.wav\")\n"},
      {"waited flash", "r = FlashObject(1, \"Box\", 0, 0.5, 6, RGB(0, 0, 255))\n"},
      {"steps of concurrent actions",
       "r = OffsetObject(0, \"Box\", 4, 0)\nh = BeginConcurrence()\nt = GetPlaySecond()\n"
       "DO\n r = ConcurrenceStep()\nLOOP UNTIL GetPlaySecond() >= t + 3\n"},
  };
  // Input times are the run's: the page's play starts half a second in.
  const struct {
    const char* input;
    const char* order;
  } kInputs[] = {
      {"", "SEABC"},
      {"t=1300 key SPACE\nt=2200 click 120 40\nt=2800 key SPACE\n", "SEyABkCy"},
      {"t=1700 click 120 40\nt=1800 key SPACE\nt=2300 click 120 40\n", "SEAkyBkC"},
  };
  for (const bool clicked : {false, true}) {
    for (const auto& w : kWaits) {
      const std::string program = Journal("S") + w.wait + Journal("E");
      page->GetPageScript()->TimeActions.reset();
      AtTime(5, clicked ? "" : program.c_str());
      AtTime(10, Journal("A").c_str());
      AtTime(15, Journal("B").c_str());
      AtTime(20, Journal("C").c_str());
      OnClick(go, clicked ? program.c_str() : "");
      for (const auto& c : kInputs) {
        SCOPED_TRACE(std::string(w.name) + (clicked ? ", clicked: " : ", timed: ") + c.input);
        fs::remove(folder / "out.txt");
        qztest::ProgramRUN run = Play(std::string(clicked ? "t=1000 click 320 40\n" : "") + c.input, {"--until", "5000"});
        ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
        EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
        EXPECT_EQ(Journaled(), c.order);
      }
    }
  }
}

// Alt+F4 while a program started by a click on "Go" at 0.5 s waits (a
// Delay, a sound played to its end), after a program timed at 1.0 s came
// due (A) and a click on "Btn" was queued (k): the player ends at once and
// well, and nothing that waited starts (no A, no k). Without the close they run
// after the wait, in the order they came.
TEST_F(ScriptPlayTest, AClosingPlayerStartsNothingThatWaited) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "tone.wav").string(), 8000, 3 * 8000));
  OnClick(AddBox("Btn", RECT{100, 20, 140, 60}, kBoxMagenta), Journal("k").c_str());
  AtTime(10, Journal("A").c_str());
  ObjectNODE* go = AddBox("Go", RECT{300, 20, 340, 60}, kBoxMagenta);
  const char* const kWaits[] = {"r = Delay(3)\n", "r = PlaySimpleSound(GetDir(3) + \"\\tone.wav\")\n"};
  const struct {
    const char* close;
    const char* order;
  } kCloses[] = {{"", "SEAk"}, {"t=1800 key alt+F4\n", "S"}};
  for (const char* wait : kWaits) {
    OnClick(go, (Journal("S") + wait + Journal("E")).c_str());
    for (const auto& c : kCloses) {
      SCOPED_TRACE(std::string(wait) + c.close);
      fs::remove(folder / "out.txt");
      qztest::ProgramRUN run = Play(std::string("t=1000 click 320 40\nt=1700 click 120 40\n") + c.close, {"--until", "6000"});
      ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
      EXPECT_EQ(Journaled(), c.order);
    }
  }
}

// A push button whose program (run as it is let go, at 1.0 s) journals S,
// plays a tone of a second and a half to its end and journals E. The
// release shows before the program runs, so no frame shows the button down.
// While the tone sounds the whole player waits: a key (y) or a click on "Btn" (k) made meanwhile and the program timed
// at 1.5 s (A) are answered after the program, in the order they came, and
// the program is not stopped as one that held the title. Alt+F4 during the
// tone ends the player there, well and without a box, and starts nothing
// that waited.
TEST_F(ScriptPlayTest, AButtonsToneOnTheReleaseHoldsThePlayerWithTheButtonUp) {
  AddBell(&ObjectSCRIPT::LBUp);
  OnClick(AddBox("Btn", RECT{280, 40, 320, 80}, kBoxMagenta), Journal("k").c_str());
  OnKeyDown(0x20, Journal("y"));
  AtTime(10, Journal("A").c_str());
  // Input times are the run's: the page's play starts half a second in.
  const struct {
    const char* input;
    const char* order;
    bool closes;
  } kCases[] = {
      {"", "SEA", false},
      {"t=1300 key SPACE\nt=1800 click 300 60\nt=2200 key SPACE\n", "SEyAky", false},
      {"t=1700 click 300 60\nt=1800 key alt+F4\n", "S", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    fs::remove(folder / "out.txt");
    fs::remove_all(folder / "frames");
    qztest::ProgramRUN run = Play(std::string("t=1000 click 100 60\n") + c.input,
                                  {"--until", "6000", "--every", "100", "--out", (folder / "frames").string()});
    ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_EQ(Journaled(), c.order);
    const std::vector<GdiSurface> frames = Frames();
    if (c.closes) {
      EXPECT_LT(frames.size(), 20u) << "the run went on after the key";
      continue;
    }
    ASSERT_GE(frames.size(), 40u);
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_TRUE(SameBell(frames[i], frames.back())) << "frame " << i << " shows the button down";
  }
}

// The same tone played by a program that runs as the button is pressed
// (down at 1.0 s, up at 1.25 s, during the tone): the press shows before the
// program waits, so the frames of the tone show the button down, each the
// same, and it comes up when the tone has ended.
TEST_F(ScriptPlayTest, AButtonsToneOnThePressShowsTheButtonDown) {
  AddBell(&ObjectSCRIPT::LBDown);
  qztest::ProgramRUN run = Play("t=1000 down 100 60\nt=1250 up 100 60\n",
                                {"--until", "4000", "--every", "100", "--out", (folder / "frames").string()});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(Journaled(), "SE");
  const std::vector<GdiSurface> frames = Frames();
  ASSERT_GE(frames.size(), 30u);
  ExpectTheBellDownForItsTone(frames);
}

// A program that reads the key or button the user holds (a click that
// moves "Flag" while the right arrow or the left button is held, two and a
// half seconds, past its bound) answers that press: it runs on to the
// release without a report, and the flag went the whole way.
TEST_F(ScriptPlayTest, AProgramReadingTheHeldKeyIsNotHeldUpByIt) {
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  ObjectNODE* btn = AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta);
  const struct {
    int vk;
    const char* down;
    const char* up;
  } kHolds[] = {{39, "t=700 keydown VK_RIGHT\n", "t=3200 keyup VK_RIGHT\n"},
                {1, "t=700 down 300 300\n", "t=3200 up 300 300\n"}};
  for (const auto& hold : kHolds) {
    SCOPED_TRACE(hold.down);
    const std::string key = std::to_string(hold.vk);
    const std::string program = "DO\n r = Delay(0.05)\nLOOP UNTIL IsKeyDown(" + key + ")\nDO WHILE IsKeyDown(" + key +
                                ")\n r = OffsetObject(1, \"Flag\", 4, 0)\n r = Delay(0.05)\nLOOP\n";
    OnClick(btn, program.c_str());
    qztest::ProgramRUN run = Play(std::string("t=500 click 40 40\n") + hold.down + hold.up,
                                  {"--until", "4000", "--out", (folder / "frames").string()});
    ASSERT_EQ(run.exit, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(Count(run.err, "qzplayer: message box"), 0u) << run.err.substr(0, 3000);
    std::vector<GdiSurface> frames = Frames();
    ASSERT_FALSE(frames.empty());
    // Four pixels a round of the loop for two and a half seconds (a program
    // stopped at its bound moves it about fifty).
    int left = 0;
    while (left < 640 && Pixel(frames.back(), left, 220) != kBoxRed) ++left;
    EXPECT_GE(left, 20 + 100) << "the flag stopped short";
    fs::remove_all(folder / "frames");
  }
}

// The title-wide script does not compile (a PUBLIC of an unknown type, a
// keyword as a function's name, an error inside a PUBLIC FUNCTION): that is
// reported once, at its line, and the rest of the title plays: a condition
// and programs calling built-ins (Abs, ObjectNo, SetCenterPos) run without a
// report, and move "Flag" and "Box".
TEST_F(ScriptPlayTest, ATitleScriptThatDoesNotCompileBreaksNothingElse) {
  const struct {
    const char* title;
    const char* line;
  } kCases[] = {
      {"PUBLIC a AS INTEGER\nPUBLIC x AS FOO\nPUBLIC b AS INTEGER\n", "2"},
      {"PUBLIC a AS INTEGER\n\nPUBLIC FUNCTION Step(n)\n Step = n\nEND FUNCTION\n", "3"},
      {"PUBLIC FUNCTION F(n)\n x = n\n DIM k AS FOO\n F = n\nEND FUNCTION\nPUBLIC b AS INTEGER\n", "3"},
  };
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  ObjectNODE* box = AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  box->GetObjectScript()->InterActCondition = "Abs(-1) = 1";
  OnClick(box, "r = SetCenterPos(ObjectNo(\"Box\"), 320, 260, 1)\n");
  AtTime(10, "r = OffsetObject(1, \"Flag\", Abs(-100), 0)\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    doc.m_strScriptText = c.title;
    qztest::ProgramRUN run = Play("t=1500 click 320 120\n", {"--until", "3000", "--out", (folder / "frames").string()});
    // Title script (compiling), line N.
    ExpectReportsAndFlagMoved(
        run, 1,
        {"\xe6\xa0\x87\xe9\xa2\x98\xe8\x84\x9a\xe6\x9c\xac\xef\xbc\x88\xe7\xbc\x96\xe8\xaf\x91\xef\xbc\x89",
         std::string("\xef\xbc\x8c\xe7\xac\xac ") + c.line + " \xe8\xa1\x8c"});
    std::vector<GdiSurface> frames = Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Pixel(frames.back(), 320, 260), kBoxMagenta) << "the click's program moved the box";
    EXPECT_EQ(Pixel(frames.back(), 320, 120), kPageWhite) << "the click's program moved the box";
    fs::remove_all(folder / "frames");
  }
}

// The title-wide script stops at a line that is no statement of the
// language (CONST is no keyword: "CONST K = " is two names and "=" with
// nothing after, and "x = " lacks its value): that is reported once, at its
// line, as the script's run; what the script declared (its PUBLIC variables
// and functions) and what it did before that line stay, and the rest of the
// title plays: a condition and programs calling them and the built-ins run
// without a report, and move "Flag" and "Box".
TEST_F(ScriptPlayTest, ATitleScriptThatStopsAtABadLineBreaksNothingElse) {
  const char* kBadLines[] = {"CONST K = ", "CONST K = 5", "x = "};
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  ObjectNODE* box = AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta);
  box->GetObjectScript()->InterActCondition = "Twice(Abs(-1)) = 2";
  OnClick(box, "r = SetCenterPos(ObjectNo(\"Box\"), 320, 260, 1)\n");
  AtTime(10, "r = OffsetObject(1, \"Flag\", Twice(Amount) / 2, 0)\n");
  for (const char* bad : kBadLines) {
    SCOPED_TRACE(bad);
    const std::string title = std::string("PUBLIC Amount AS INTEGER\nAmount = 100\n") + bad +
                              "\nPUBLIC FUNCTION Twice(n)\n Twice = 2 * n\nEND FUNCTION\n";
    doc.m_strScriptText = title.c_str();
    qztest::ProgramRUN run = Play("t=1500 click 320 120\n", {"--until", "3000", "--out", (folder / "frames").string()});
    // Title script (running), line 3.
    ExpectReportsAndFlagMoved(
        run, 1,
        {"\xe6\xa0\x87\xe9\xa2\x98\xe8\x84\x9a\xe6\x9c\xac\xef\xbc\x88\xe8\xbf\x90\xe8\xa1\x8c\xef\xbc\x89",
         "\xef\xbc\x8c\xe7\xac\xac 3 \xe8\xa1\x8c"});
    std::vector<GdiSurface> frames = Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Pixel(frames.back(), 320, 260), kBoxMagenta) << "the click's program moved the box";
    fs::remove_all(folder / "frames");
  }
}

// One value of a TYPE nested four deep (10^8 values) is refused where it is
// declared, in a program and in the title-wide script: the report names the
// line of the DIM or PUBLIC, and the play goes on.
TEST_F(ScriptPlayTest, AValueOfATypeTooBigToHoldIsReportedAtItsDeclaration) {
  const std::string types =
      "TYPE T1\n v(100) AS INTEGER\nEND TYPE\nTYPE T2\n w(100) AS T1\nEND TYPE\nTYPE T3\n x(100) AS T2\nEND TYPE\n"
      "TYPE T4\n y(100) AS T3\nEND TYPE\n";
  const struct {
    std::string title;
    std::string program;
    const char* line;
  } kCases[] = {
      {types, "x = 1\nDIM z AS T4\nz.y(1).x(1).w(1).v(1) = 5\n", "2"},
      {types + "PUBLIC a AS INTEGER\nPUBLIC z AS T4\n", "x = 1\n", "14"},
  };
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(10, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  AtTime(5, "");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    doc.m_strScriptText = c.title.c_str();
    static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(1))->ProgramText = c.program.c_str();
    qztest::ProgramRUN run = Play("", {"--until", "2000", "--out", (folder / "frames").string()});
    ExpectReportsAndFlagMoved(run, 1, {std::string("\xef\xbc\x8c\xe7\xac\xac ") + c.line + " \xe8\xa1\x8c"});
    // Not the report of a use before REDIM.
    EXPECT_EQ(run.err.find("REDIM"), std::string::npos) << run.err.substr(0, 2000);
    fs::remove_all(folder / "frames");
  }
}

// A caption of fifty million characters set by a script is cut to what a
// title bar shows: the run holds little more than the text itself, and the
// caption read back is the first 255 bytes, cut at a whole character.
TEST_F(ScriptPlayTest, AHugeCaptionIsCutToWhatAWindowShows) {
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(5, "DIM t AS STRING\nt = Space(50000000)\nr = Len(t)\n");
  qztest::ProgramRUN quiet = Play("", {"--until", "2000"});
  ASSERT_EQ(quiet.exit, 0) << quiet.err.substr(0, 2000);
  // Two hundred and fifty-four spaces, then a character of two bytes that
  // would reach past byte 255.
  static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(0))->ProgramText =
      "DIM t AS STRING\nt = Space(50000000)\nr = SetCaption(t)\nr = SetCaption(Space(254) + \"\xd6\xd0\" + \"abc\")\n"
      "IF Len(GetCaption()) = 254 THEN r = SetCaption(t)\nIF Len(GetCaption()) = 255 THEN r = OffsetObject(1, \"Flag\", 100, 0)\n";
  qztest::ProgramRUN run = Play("", {"--until", "2000", "--out", (folder / "frames").string()});
  ExpectReportsAndFlagMoved(run, 0, {});
  RecordProperty("maxRssKbQuiet", static_cast<int>(quiet.maxRssKb));
  RecordProperty("maxRssKbCaption", static_cast<int>(run.maxRssKb));
  EXPECT_LT(run.maxRssKb - quiet.maxRssKb, 40 * 1024) << quiet.maxRssKb << " KB without the caption";
}

// A condition that runs out of memory is reported once and not run again:
// the PUBLIC function it calls counts its runs, and the page's timed program
// sees one.
TEST_F(ScriptPlayTest, AConditionThatRunsOutOfMemoryRunsOnce) {
  doc.m_strScriptText =
      "PUBLIC Runs AS INTEGER\nPUBLIC FUNCTION Big(n)\n DIM block AS STRING * 500000000, big2 AS STRING * 500000000\n Big = n\nEND FUNCTION\n"
      "PUBLIC FUNCTION Greedy(n)\n Runs = Runs + 1\n Greedy = Big(n)\nEND FUNCTION\n";
  AddBox("Box", RECT{300, 100, 340, 140}, kBoxMagenta)->GetObjectScript()->InterActCondition = "Greedy(1) > 0";
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(20, "IF Runs = 1 THEN r = OffsetObject(1, \"Flag\", 100, 0)\n");
  qztest::ProgramRUN run = PlayShortOfMemory("", {"--until", "4000", "--out", (folder / "frames").string()});
  ExpectReportsAndFlagMoved(run, 1, {"\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3"});
}

// Variables that do not fit in memory where they are declared: a PUBLIC
// variable of the title-wide script, and a DIM inside a PUBLIC function and
// inside a function of a response program. Each report names the line of
// the declaration, and the play goes on.
TEST_F(ScriptPlayTest, VariablesThatDoNotFitAreReportedAtTheirDeclaration) {
  const struct {
    const char* title;
    const char* program;
    const char* line;
  } kCases[] = {
      {"PUBLIC a AS INTEGER\n\nPUBLIC big AS STRING * 500000000, big2 AS STRING * 500000000\n", "x = 0\n", "3"},
      {"PUBLIC a AS INTEGER\nPUBLIC FUNCTION F(n)\n x = n\n\n DIM big AS STRING * 500000000, big2 AS STRING * 500000000\n F = n\nEND FUNCTION\n",
       "y = F(1)\n", "5"},
      {"", "FUNCTION F(n)\n x = n\n DIM big AS STRING * 500000000, big2 AS STRING * 500000000\n F = n\nEND FUNCTION\ny = 1\ny = F(1)\n", "3"},
  };
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  AtTime(10, "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  AtTime(5, "");
  for (const auto& c : kCases) {
    doc.m_strScriptText = c.title;
    static_cast<TimeACTION*>(page->GetPageScript()->TimeActions->GetObjectAt(1))->ProgramText = c.program;
    qztest::ProgramRUN run = PlayShortOfMemory("", {"--until", "2000", "--out", (folder / "frames").string()});
    // ", line N:" and the out-of-memory message.
    ExpectReportsAndFlagMoved(run, 1,
                              {std::string("\xef\xbc\x8c\xe7\xac\xac ") + c.line + " \xe8\xa1\x8c",
                               "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3"});
    fs::remove_all(folder / "frames");
  }
}

// A frame that cannot be written (its name is taken by a folder) ends the
// run as a failure, with the reason and the frames written before it; no
// frame after it is taken for written.
TEST_F(ScriptPlayTest, AFrameThatCannotBeWrittenFailsTheRun) {
  AddBox("Box", RECT{20, 20, 60, 60}, kBoxRed);
  fs::create_directories(folder / "frames" / "frame-00003.png");
  qztest::ProgramRUN run = Play("", {"--until", "2000", "--every", "100", "--out", (folder / "frames").string()});
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write " + (folder / "frames" / "frame-00003.png").string()), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("3 frames written to " + (folder / "frames").string() + " before one could not be written"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(folder / "frames" / "frame-00004.png"));
}

// The player started with any address space from 40 MB to 400 MB, in 1 MB
// steps: it either plays (frames written, status 0) or says that memory ran
// out and ends with 1; never a run that ends well without a frame, nor a
// signal. Run without the address sanitizer, whose own reservations need
// more; four runs at a time.
TEST_F(ScriptPlayTest, StartingWithTooLittleMemoryEndsWithAMessage) {
  AddBox("Box", RECT{20, 20, 60, 60}, kBoxRed);
  const std::vector<std::string> args = PlainPlayerArgs("", {"--until", "300"});
  constexpr rlim_t kFirstMb = 40, kLastMb = 400;
  std::vector<qztest::ProgramRUN> runs(kLastMb - kFirstMb + 1);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < runs.size();) {
      const fs::path where = folder / std::to_string(kFirstMb + i);
      fs::create_directories(where);
      std::vector<std::string> a = args;
      a.insert(a.end() - 1, {"--out", (where / "frames").string()});
      runs[i] = qztest::RunProgramWatched(where, a, 120, {}, (kFirstMb + i) << 20);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  int played = 0, tooShort = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const rlim_t mb = kFirstMb + i;
    const qztest::ProgramRUN& run = runs[i];
    const bool framed = fs::exists(folder / std::to_string(mb) / "frames" / "frame-00000.png");
    if (run.exit == 0) {
      ++played;
      EXPECT_TRUE(framed) << mb << " MB: ended well without a frame\n" << run.err.substr(0, 2000);
    } else {
      ++tooShort;
      EXPECT_EQ(run.exit, 1) << mb << " MB\n" << run.err.substr(0, 2000);
      EXPECT_NE(run.err.find("qzplayer: memory ran out"), std::string::npos) << mb << " MB\n" << run.err.substr(0, 2000);
    }
  }
  EXPECT_GT(tooShort, 0) << "memory ran out at none of the limits";
  EXPECT_GT(played, 0) << "the title played at none of the limits";
}

// A title-wide array filled with texts until memory runs out (reported, the
// play goes on), then timed programs that make texts again while the title
// holds the memory: each failure is reported (at worst by the short text
// made at the start), and the player ends well. Run without the address
// sanitizer, which cannot bound the memory of the whole program.
TEST_F(ScriptPlayTest, ReportsWhileTheTitleHoldsTheMemoryDoNotEndThePlayer) {
  doc.m_strScriptText =
      "PUBLIC s(3000000) AS STRING\nDIM i AS INTEGER\nFOR i = 1 TO 3000000\n s(i) = Space(1000)\nNEXT\n";
  for (int tenths = 5; tenths <= 25; tenths += 2) AtTime(tenths, "DIM t AS STRING\nt = Space(4000000) + Space(4000000)\n");
  qztest::ProgramRUN run = qztest::RunProgramWatched(folder, PlainPlayerArgs("", {"--until", "3000"}), 300, {},
                                                     rlim_t{800} << 20);
  EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
  // The title script's report, then one for each timed program.
  EXPECT_GE(Count(run.err, "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3"), 2u) << run.err.substr(0, 3000);
  EXPECT_TRUE(qz::IsValidUtf8(run.err)) << run.err.substr(0, 3000);
}

// A title-wide array filled with texts until memory runs out, then pages
// entered and painted again and again while the title holds the memory
// (clicks link from page to page, timed programs move a box): drawing that
// cannot get its memory is left out, and the player plays to the end at
// every limit of its address space. Run without the address sanitizer.
TEST_F(ScriptPlayTest, PagesPaintedWhileTheTitleHoldsTheMemoryDoNotEndThePlayer) {
  doc.m_strScriptText =
      "PUBLIC s(3000000) AS STRING\nDIM i AS INTEGER\nFOR i = 1 TO 3000000\n s(i) = Space(1000)\nNEXT\n";
  auto linkTo = [](const char* name) {
    auto* link = new LinkSCRIPT;
    link->Type = 2;
    link->PageName = name;
    return link;
  };
  ObjectNODE* toB = AddBox("ToB", RECT{20, 20, 60, 60}, kBoxMagenta);
  toB->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  toB->GetObjectScript()->LBDown->LinkScript.reset(linkTo("B"));
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  for (int tenths = 5; tenths <= 30; tenths += 3) AtTime(tenths, "r = OffsetObject(0, \"Flag\", 10, 0)\n");
  PageNODE* b = qztest::AddTopPage(doc, "B");
  ObjectNODE* toA = qztest::AddFilledBox(b, "ToA", RECT{20, 20, 60, 60}, kBoxRed);
  toA->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  toA->GetObjectScript()->LBDown->LinkScript.reset(linkTo("A"));
  std::string clicks;
  for (int t = 600; t <= 3400; t += 400) clicks += "t=" + std::to_string(t) + " click 40 40\n";
  for (rlim_t mb = 600; mb <= 1100; mb += 100) {
    qztest::ProgramRUN run =
        qztest::RunProgramWatched(folder, PlainPlayerArgs(clicks, {"--until", "3600"}), 300, {}, mb << 20);
    EXPECT_EQ(run.exit, 0) << mb << " MB\n" << run.err.substr(0, 3000);
    EXPECT_EQ(run.err.find("memory ran out"), std::string::npos) << mb << " MB\n" << run.err.substr(0, 3000);
    // The window showed, and the clicks went in, though its picture was
    // kept while the title held the memory.
    EXPECT_EQ(run.err.find("no window of the title showed"), std::string::npos) << mb << " MB";
  }
}

// Frames written headless while the title holds the memory: a title-wide
// array filled with texts until memory runs out (reported), then a box
// moved by timed programs and by clicks, with keys and pointer moves given
// too, frames every tenth of a second to the end (from when the window
// shows), under address-space limits from 500 MB to 1.2 GB. Every frame is
// written and shows the page whole: its colour and both its boxes (before,
// a window never painted stayed black, a page entered then lacked its
// boxes, a box moved was not painted, and the third frame could not be
// written), and the run ends well.
TEST_F(ScriptPlayTest, FramesGoOnWhileTheTitleHoldsTheMemory) {
  doc.m_strScriptText =
      "PUBLIC s(3000000) AS STRING\nDIM i AS INTEGER\nFOR i = 1 TO 3000000\n s(i) = Space(1000)\nNEXT\n";
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  OnClick(AddBox("Btn", RECT{20, 20, 60, 60}, kBoxMagenta), "r = OffsetObject(0, \"Flag\", 10, 0)\n");
  for (int tenths = 5; tenths <= 25; tenths += 5) AtTime(tenths, "r = OffsetObject(0, \"Flag\", 20, 0)\n");
  const std::string input =
      "t=600 click 40 40\nt=900 key VK_RIGHT\nt=1200 click 40 40\nt=1500 move 100 100\nt=2000 click 40 40\n";
  for (rlim_t mb = 500; mb <= 1200; mb += 100) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    qztest::ProgramRUN run = qztest::RunProgramWatched(
        folder, PlainPlayerArgs(input, {"--until", "3000", "--every", "100", "--out", (folder / "frames").string()}),
        300, {}, mb << 20);
    EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(run.err.find("cannot write"), std::string::npos) << run.err.substr(0, 3000);
    std::vector<GdiSurface> frames = Frames();
    ASSERT_GE(frames.size(), 10u) << run.err.substr(0, 3000);
    EXPECT_NE(run.err.find(std::to_string(frames.size()) + " frames written to"), std::string::npos)
        << run.err.substr(0, 3000);
    // The frames that lack the page's colour, "Btn" or the whole of "Flag"
    // (wherever it was moved to), by their numbers.
    std::string lacking;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const GdiSurface& f = frames[i];
      int flag = 0;
      for (int y = 200; y < 240; ++y)
        for (int x = 0; x < 400; ++x) flag += Pixel(f, x, y) == kBoxRed;
      if (Pixel(f, 200, 150) != kPageWhite || Pixel(f, 40, 40) != kBoxMagenta || flag < 40 * 40)
        lacking += " " + std::to_string(i);
    }
    EXPECT_EQ(lacking, "") << "of " << frames.size() << " frames\n" << run.err.substr(0, 3000);
    fs::remove_all(folder / "frames");
  }
}

// The pointer moved onto an object whose cursor was never shown before,
// while the title holds the memory (a title-wide array filled with texts
// until memory runs out, by the title-wide script or by a timed program):
// the object's response to the pointer coming onto it, a link to page "B",
// is taken, under address-space limits from 600 MB to 1.2 GB (before, the
// cursor that could not be made left the move unanswered, and the page
// stayed).
TEST_F(ScriptPlayTest, APointerMovedOntoAnObjectWhileTheTitleHoldsTheMemoryIsAnswered) {
  const char* fill = "FOR i = 1 TO 3000000\n s(i) = Space(1000)\nNEXT\n";
  ObjectNODE* hot = AddBox("Hot", RECT{20, 20, 60, 60}, kBoxMagenta);
  hot->GetObjectScript()->CursorIndex = 1;
  hot->GetObjectScript()->CursorEnter.reset(new FeedbackSCRIPT);
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = "B";
  hot->GetObjectScript()->CursorEnter->LinkScript.reset(link);
  qztest::AddFilledBox(qztest::AddTopPage(doc, "B"), "There", RECT{200, 100, 300, 200}, kBoxRed);
  TimeACTION* timed = qztest::AddTimedProgram(page, 5, "");
  const struct {
    const char* where;
    std::string title;
    std::string program;
  } kCases[] = {
      {"title-wide script", std::string("PUBLIC s(3000000) AS STRING\nDIM i AS INTEGER\n") + fill, "x = 1\n"},
      {"timed program", "PUBLIC s() AS STRING\n", std::string("REDIM s(3000000)\n") + fill},
  };
  for (const auto& c : kCases) {
    doc.m_strScriptText = c.title.c_str();
    timed->ProgramText = c.program.c_str();
    for (rlim_t mb = 600; mb <= 1200; mb += 200) {
      SCOPED_TRACE(std::string(c.where) + ", " + std::to_string(mb) + " MB");
      qztest::ProgramRUN run = qztest::RunProgramWatched(
          folder, PlainPlayerArgs("t=2500 move 40 40\n", {"--until", "4000", "--out", (folder / "frames").string()}),
          300, {}, mb << 20);
      EXPECT_EQ(run.exit, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(run.err.find("left unanswered"), std::string::npos) << run.err.substr(0, 3000);
      std::vector<GdiSurface> frames = Frames();
      ASSERT_FALSE(frames.empty()) << run.err.substr(0, 3000);
      EXPECT_EQ(Pixel(frames.back(), 250, 150), kBoxRed) << "page B shows\n" << run.err.substr(0, 3000);
      EXPECT_EQ(Pixel(frames.back(), 40, 40), kPageWhite) << "page B shows\n" << run.err.substr(0, 3000);
      fs::remove_all(folder / "frames");
    }
  }
}

// A script error whose report box cannot be shown (the box answers 0, as it
// does when memory runs out while it is made): the short text made at the
// start is shown in a box instead, and when that cannot be shown either it
// goes to standard error in UTF-8; the play goes on.
TEST_F(ScriptPlayTest, AReportThatCannotBeShownFallsBackToTheShortText) {
  OnClick(AddBox("Bad", RECT{20, 20, 60, 60}, kBoxMagenta), "x = 1\ny = 1 / 0\n");
  OnClick(AddBox("Mover", RECT{100, 20, 140, 60}, kBoxMagenta), "r = OffsetObject(1, \"Flag\", 100, 0)\n");
  AddBox("Flag", RECT{20, 200, 60, 240}, kBoxRed);
  // Caption and the out-of-memory text of lexica_zh: in the box asked on
  // standard error by the headless player, or as a line of its own.
  const std::string caption = "\xe8\x84\x9a\xe6\x9c\xac\xe9\x94\x99\xe8\xaf\xaf";
  const std::string noMemory = "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3";
  const struct {
    const char* answers;
    std::size_t boxes;
    bool onStandardError;
  } kCases[] = {{"messagebox 0\n", 1, false}, {"messagebox 0\nmessagebox 0\n", 0, true}};
  for (const auto& c : kCases) {
    std::ofstream(folder / "answers.txt") << c.answers;
    qztest::ProgramRUN run = Play("t=500 click 40 40\nt=1000 click 120 40\n",
                                  {"--until", "2000", "--dialog-answers", (folder / "answers.txt").string(), "--out",
                                   (folder / "frames").string()});
    ExpectReportsAndFlagMoved(run, c.boxes, {});
    if (c.boxes) {
      EXPECT_NE(run.err.find("message box \"" + caption + "\": " + noMemory), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find("qzplayer: " + caption + ": " + noMemory) != std::string::npos, c.onStandardError)
        << run.err;
    EXPECT_TRUE(qz::IsValidUtf8(run.err));
    fs::remove_all(folder / "frames");
  }
}

// The scripts a title author writes, in a title played headless: PUBLIC
// functions and a journal kept by the title-wide script, Chinese texts cut
// and searched by bytes, an array grown with REDIM PRESERVE, recursion, and a
// file written by one timed program, read back and extended by a later one
// and by a click, in the title's folder. The file holds what the same steps
// give when worked out here; letters change case and are found in whole
// characters only.
TEST_F(ScriptPlayTest, OrdinaryScriptsWriteTheTextsTheyMake) {
  const std::string zhong = qz::Utf8ToAnsi("中文"), ce = qz::Utf8ToAnsi("测试"), hang = qz::Utf8ToAnsi("行");
  // Traditional characters whose second byte is that of an ASCII letter.
  const std::string shuo = qz::Utf8ToAnsi("說"), yu = qz::Utf8ToAnsi("語");
  doc.m_strScriptText = "PUBLIC Journal AS STRING\nPUBLIC Count AS INTEGER\n"
                         "PUBLIC FUNCTION Stamp(BYVAL s AS STRING) AS STRING\n Count = Count + 1\n"
                         " Stamp = Str(Count) + \":\" + s\nEND FUNCTION\n"
                         "PUBLIC FUNCTION Fact(BYVAL n AS INTEGER) AS DOUBLE\n IF n <= 1 THEN Fact = 1 ELSE Fact = n * Fact(n - 1)\n"
                         "END FUNCTION\n";
  const std::string first =
      "DIM w() AS STRING\nn = 0\nDATA \"" + zhong + "ab\", \"x" + ce + "y\", \"" + zhong + ce + "\"\n"
      "FOR i = 1 TO 3\n n = n + 1\n REDIM PRESERVE w(n)\n READ w(n)\n Journal = Journal + Stamp(w(n)) + \";\"\nNEXT\n"
      "f = FileOpen(GetDir(3) + \"\\out.txt\", OM_OUTPUT, OA_WRITE, 0)\n"
      "q = FilePrint(f, Journal, PRN_NEWLINE)\n"
      "q = FilePrint(f, Mid(w(3), 3, 4) + \"|\" + Left(w(1), 4) + \"|\" + Right(w(2), 3), PRN_NEWLINE)\n"
      "q = FilePrint(f, InStr(0, Journal, \"" + ce + "\", 0), PRN_TABPOS)\n"
      "q = FilePrint(f, Len(Journal), PRN_TABPOS)\n"
      "q = FilePrint(f, Fact(10), PRN_NEWLINE)\n"
      "q = FilePrint(f, UCase(\"" + shuo + "ming abc\") + Str(InStr(0, \"" + yu + "Z\", \"Z\", 0)), PRN_NEWLINE)\n"
      "q = FileClose(f)\n";
  AtTime(5, first.c_str());
  const std::string second =
      "DIM lines() AS STRING\nDIM s AS STRING\nk = 0\nf = FileOpen(GetDir(3) + \"\\out.txt\", OM_INPUT, OA_READ, 0)\n"
      "DO WHILE FileLineInput(f, s)\n k = k + 1\n REDIM PRESERVE lines(k)\n lines(k) = s\nLOOP\nq = FileClose(f)\n"
      "f = FileOpen(GetDir(3) + \"\\out.txt\", OM_APPEND, OA_WRITE, 0)\n"
      "FOR i = k TO 1 STEP -1\n q = FilePrint(f, Str(i) + \"" + hang + "=\" + Str(Len(lines(i))), PRN_NEWLINE)\nNEXT\n"
      "q = FileClose(f)\n";
  AtTime(10, second.c_str());
  OnClick(AddBox("Add", RECT{20, 20, 60, 60}, kBoxMagenta),
          "f = FileOpen(GetDir(3) + \"\\out.txt\", OM_APPEND, OA_WRITE, 0)\n"
          "q = FilePrint(f, Stamp(\"click\") + \" \" + Str(Count), PRN_NEWLINE)\nq = FileClose(f)\n");
  qztest::ProgramRUN run = Play("t=3000 click 40 40\n", {"--until", "4000"});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);

  // The same steps, worked out on the bytes.
  const std::string w1 = zhong + "ab", w2 = "x" + ce + "y", w3 = zhong + ce;
  const std::string journal = "1:" + w1 + ";2:" + w2 + ";3:" + w3 + ";";
  std::vector<std::string> lines = {journal, w3.substr(2, 4) + "|" + w1.substr(0, 4) + "|" + w2.substr(w2.size() - 3),
                                    std::to_string(journal.find(ce) + 1) + "\t" + std::to_string(journal.size()) +
                                        "\t3628800",
                                    shuo + "MING ABC" + std::to_string(yu.size() + 1)};
  std::string expected;
  for (const std::string& l : lines) expected += l + "\r\n";
  for (std::size_t i = lines.size(); i >= 1; --i)
    expected += std::to_string(i) + hang + "=" + std::to_string(lines[i - 1].size()) + "\r\n";
  expected += "4:click 4\r\n";
  std::ifstream in(folder / "out.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(qz::AnsiToUtf8(written), qz::AnsiToUtf8(expected));
}

}  // namespace

namespace {

// A title lists the files beside it by the patterns its author writes: '?'
// is one character, two-byte ones too, and a run of them stands for fewer
// characters before a dot; "*." lists the names without a dot.
TEST_F(ScriptPlayTest, ListingsByWildcardsFindTheNamesTheAuthorMeant) {
  for (const char* name : {"中文.txt", "文.txt", "中.dat", "中文", "notes", "abcd.txt"}) std::ofstream(folder / name) << name;
  AtTime(5,
         "f = FileOpen(GetDir(3) + \"\\list.txt\", OM_OUTPUT, OA_WRITE, 0)\n"
         "DATA \"??.txt\", \"?.*\", \"*.\", \"NOTES.*\"\n"
         "FOR i = 1 TO 4\n READ p$\n n$ = DirFirst(GetDir(3) + \"\\\" + p$)\n"
         " DO WHILE Len(n$) > 0\n  q = FilePrint(f, n$, PRN_TABPOS)\n  n$ = DirNext()\n LOOP\n"
         " q = FilePrint(f, \"|\", PRN_NEWLINE)\nNEXT\nq = FileClose(f)\n");
  qztest::ProgramRUN run = Play("", {"--until", "3000"});
  ASSERT_EQ(run.exit, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.err.find("message box"), std::string::npos) << run.err.substr(0, 2000);
  std::ifstream in(folder / "list.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(qz::AnsiToUtf8(written),
            "中文.txt\t文.txt\t|\r\n.\t..\tt.qzr\t中.dat\t文.txt\t|\r\n.\t..\tnotes\t中文\t|\r\nnotes\t|\r\n");
}

}  // namespace

namespace {

// A title writes lines of every length around the 4095 bytes a read looks
// at and reads them back one by one: each comes back whole, once, with no
// empty line after it (lines longer than that come in pieces); fields that
// end there come back the same, with no empty field after them.
TEST_F(ScriptPlayTest, TextsWrittenComeBackAsTheyWereWritten) {
  AtTime(5,
         "p$ = GetDir(3) + \"\\lines.txt\"\n"
         "f = FileOpen(p$, OM_OUTPUT, OA_WRITE, 0)\n"
         "FOR n = 4092 TO 4097\n q = FilePrint(f, Repeat(n, Chr(64 + n - 4090)), PRN_NEWLINE)\nNEXT\n"
         "q = FilePrint(f, Repeat(4095, \"x\") + \",\" + Repeat(4094, \"y\"), PRN_NEWLINE)\nq = FileClose(f)\n"
         "DIM s AS STRING\nf = FileOpen(p$, OM_INPUT, OA_READ, 0)\n"
         "FOR k = 1 TO 7\n q = FileLineInput(f, s)\n r$ = r$ + Str(Len(s)) + Left(s, 1) + \" \"\nNEXT\n"
         "q = FileClose(f)\nf = FileOpen(p$, OM_INPUT, OA_READ, 0)\n"
         "DO WHILE FileInput(f, s)\n r$ = r$ + Left(s, 1) + \"|\"\nLOOP\nq = FileClose(f)\n"
         "f = FileOpen(GetDir(3) + \"\\out.txt\", OM_OUTPUT, OA_WRITE, 0)\nq = FilePrint(f, r$, PRN_CLOSETO)\n"
         "q = FileClose(f)\n");
  EXPECT_EQ(PlayAndReadOut(), "4092B 4093C 4094D 4095E 4095F 1F 4095G B|C|D|E|F|F|G|G|x|y|");
}

// Numbers read from texts with line ends before them, and powers too small
// or too large for a double, give the title's numbers: 1 divided by a tiny
// power is a huge number, not a division by zero, and an odd power of a
// negative number beyond the doubles is as large as one of a positive one.
TEST_F(ScriptPlayTest, NumbersReadAndPowersOutOfRangeAreTheTitlesNumbers) {
  AtTime(5,
         "t$ = \"score:\" + Chr(13) + Chr(10) + \" 42\"\n"
         "r$ = Str(Val(Mid(t$, 7, 10)) + 1) + \" \" + Str(1 / (0.5 ^ 1100) > 1E300)\n"
         "x = (-10) ^ 401\nr$ = r$ + \" \" + Str(x > 0) + \" \" + Str(x = 10 ^ 400)\n"
         "f = FileOpen(GetDir(3) + \"\\out.txt\", OM_OUTPUT, OA_WRITE, 0)\nq = FilePrint(f, r$, PRN_CLOSETO)\n"
         "q = FileClose(f)\n");
  EXPECT_EQ(PlayAndReadOut(), "43 1 1 1");
}

}  // namespace
