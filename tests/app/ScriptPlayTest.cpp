// Scripts inside a playing title, written by the test writer and played by
// the program headless: what a waiting script does reaches the frames at
// its time, conditions that fail or hold big arrays play for minutes in
// flat memory with one report, and a script that never ends does not keep
// the program from ending.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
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
  // Saves the title and plays it with the input script.
  qztest::ProgramRUN Play(const std::string& input, std::vector<std::string> options, int timeoutSeconds = 120) {
    EXPECT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    std::ofstream(folder / "input.txt") << input;
    std::vector<std::string> args{(fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(), "--headless", "--events",
                                  (folder / "input.txt").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((folder / "t.qzr").string());
    // Freed memory is given back at once, so that what a run holds is what
    // it has not freed.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    return qztest::RunProgramWatched(folder, args, timeoutSeconds,
                                     {"ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=1"});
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
  static int Inked(const GdiSurface& f, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Pixel(f, x, y) != kPageWhite;
    return n;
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

}  // namespace
