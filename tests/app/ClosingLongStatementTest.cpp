// Closing the player while its page's program is inside one long statement:
// a built-in or an operation over a text of 50 MB, called hundreds of times
// in one expression, so that the statement alone would run for minutes. The
// statement opens a file as its first act and another as its last, so that
// a test sees from outside that it began and that it never ended. The close
// (SIGTERM headless, Alt+F4 in a real window) abandons the statement: the
// program stops without a report and the player ends with status 0, and the
// statement's last file is never made.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/XvfbServer.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace closinglong {

// Built-ins and operations that move a text's bytes, over s: 50 MB of
// spaces (t a copy of it, u its first 30 MB); a folder's listing, of files
// empty files in the folder m names; and a wait, for the tone of a second
// that w names, played to its end.
struct LONGWORK {
  const char* name;
  const char* term;
  int files = 0;
  bool tone = false;
};
const LONGWORK kWork[] = {
    {"InStrWithoutCase", "InStr(1, s, \"x\", 1)"},
    {"StrComp", "StrComp(s, t, 0)"},
    {"Space", "Len(Space(50000000))"},
    {"Repeat", "Len(Repeat(50000000, \"a\"))"},
    {"UCase", "Len(UCase(s))"},
    {"Concatenation", "Len(u + u)"},
    {"Mid", "Len(Mid(s, 2, 49999999))"},
    {"DirFirst", "Len(DirFirst(m))", 20000},
    {"PlaySimpleSound", "PlaySimpleSound(w)", 0, true},
};
constexpr int kTerms = 200;
// Looks for the statement's first file, 50 ms apart: minutes on a crowded
// machine.
constexpr int kLookTries = 2400;

std::string Player() { return (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(); }

// The title: a 200 x 150 page whose program starts at 0.1 s with the long
// statement; began.txt and ended.txt in folder are its first and last acts.
void WriteTitle(const fs::path& folder, const LONGWORK& work) {
  std::string program =
      "DIM s AS STRING\nDIM t AS STRING\nDIM u AS STRING\nDIM m AS STRING\nDIM w AS STRING\ns = Space(50000000)\n"
      "t = s\nu = Left(s, 30000000)\nm = \"" +
      (folder / "many" / "*").string() + "\"\nw = \"" + (folder / "tone.wav").string() + "\"\nn = FileOpen(\"" +
      (folder / "began.txt").string() + "\", OM_OUTPUT, OA_WRITE, 0)";
  for (int i = 0; i < kTerms; ++i) program += std::string(" + ") + work.term;
  program += " + FileOpen(\"" + (folder / "ended.txt").string() + "\", OM_OUTPUT, OA_WRITE, 0)\n";
  if (work.tone) {
    ASSERT_TRUE(mediafix::WriteWave((folder / "tone.wav").string(), 8000, 8000));
  }
  if (work.files > 0) {
    fs::create_directories(folder / "many");
    for (int i = 0; i < work.files; ++i) std::ofstream(folder / "many" / ("f" + std::to_string(i) + ".txt"));
  }
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "box", RECT{20, 20, 120, 120}, 0x00FF00);
  qztest::AddTimedProgram(page, 1, program.c_str());
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
}

// Waits for the statement to begin; false when the player ended first or it
// never began.
bool StatementBegan(const fs::path& folder, const qztest::StartedPROGRAM& p, int& status) {
  for (int tries = 0; tries < kLookTries; ++tries) {
    if (fs::exists(folder / "began.txt")) return true;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) return false;
    usleep(50000);
  }
  return false;
}

void ExpectEndedInsideTheStatement(const fs::path& folder, int status, const std::string& err) {
  ASSERT_NE(status, -1) << "still running after the close; " << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  EXPECT_FALSE(fs::exists(folder / "ended.txt")) << "the statement ran to its end before the player closed";
  EXPECT_EQ(err.find("still busy"), std::string::npos) << err;
  // No report of the abandoned statement: headless, a box says what it was
  // answered.
  EXPECT_EQ(err.find("answered"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

class ClosingLongSTATEMENT : public ::testing::TestWithParam<LONGWORK> {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("closinglong");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_P(ClosingLongSTATEMENT, SigtermEndsTheHeadlessPlayerInsideTheStatement) {
  WriteTitle(folder, GetParam());
  qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {Player(), "--headless", "--until", "600000", "t.qzr"});
  ASSERT_GT(p.pid, 0);
  int status = 0;
  const bool began = StatementBegan(folder, p, status);
  if (!began) qztest::WaitProgramEnd(p, 0);
  ASSERT_TRUE(began) << "the statement never began; " << qztest::ReadWholeFile(p.errFile);
  kill(p.pid, SIGTERM);
  status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  ExpectEndedInsideTheStatement(folder, status, qztest::ReadWholeFile(p.errFile));
}

INSTANTIATE_TEST_SUITE_P(Work, ClosingLongSTATEMENT, ::testing::ValuesIn(kWork),
                         [](const ::testing::TestParamInfo<LONGWORK>& info) { return std::string(info.param.name); });

// Plays the title of the work in a window on the server and presses Alt+F4
// once the statement has begun, until the player ends.
void AltF4InsideTheStatement(const qztest::XvfbSERVER& x, qztest::XKEYBOARD& desk, const LONGWORK& work) {
  const fs::path folder = qztest::MakeTempFolder("closinglongwindow");
  ASSERT_FALSE(folder.empty());
  WriteTitle(folder, work);
  qztest::StartedPROGRAM p =
      qztest::StartProgramIn(folder, {Player(), "t.qzr"},
                             {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                              "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
  ASSERT_GT(p.pid, 0);
  int status = 0;
  const bool began = StatementBegan(folder, p, status);
  unsigned long window = 0;
  for (int tries = 0; began && !window && tries < kLookTries; ++tries) {
    window = desk.ShownWindowOf(p.pid);
    if (!window) usleep(50000);
  }
  if (!began || !window) qztest::WaitProgramEnd(p, 0);
  ASSERT_TRUE(began) << "the statement never began; " << qztest::ReadWholeFile(p.errFile);
  ASSERT_NE(window, 0u) << "no window showed; " << qztest::ReadWholeFile(p.errFile);
  // Keys go to the window under the pointer.
  int left = 0, top = 0, width = 0, height = 0;
  if (desk.Place(window, left, top, width, height)) desk.MovePointer(left + width / 2, top + height / 2);
  bool ended = false;
  for (int tenths = 0; !ended && tenths < qztest::kProgramEndTenths; ++tenths) {
    if (tenths % 5 == 0 && desk.Focus() == window) desk.Chord({"Alt_L", "F4"});
    usleep(100000);
    ended = waitpid(p.pid, &status, WNOHANG) == p.pid;
  }
  if (!ended) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &status, 0);
    status = -1;
  }
  ExpectEndedInsideTheStatement(folder, status, qztest::ReadWholeFile(p.errFile));
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

// In a real window (Xvfb started by the test, no window manager), Alt+F4
// pressed on the window while the statement runs (one over long texts, one
// that waits for sounds); pressed again every half second while the player
// runs, as a user would.
TEST(ClosingLongSTATEMENTS, AltF4EndsThePlayerInsideTheStatementInAWindow) {
  RegisterShapeClasses();
  qztest::XvfbSERVER x{1024, 768};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  for (const LONGWORK& work : {kWork[0], kWork[std::size(kWork) - 1]}) {
    SCOPED_TRACE(work.name);
    AltF4InsideTheStatement(x, desk, work);
  }
}

}  // namespace closinglong
