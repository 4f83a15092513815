// A title whose stored page content is damaged, played by the program: the
// page plays with the objects that could be read, and the user is told once
// in the run, however often the title comes back to the page. Titles come
// from the test writer, damaged afterwards; the program runs as a process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"

namespace fs = std::filesystem;

namespace damagedpage {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
// Stored colour words hold red in the low byte.
constexpr int kStoredMagenta = 0xFF00FF;
constexpr int kStoredGreen = 0x00FF00;
constexpr int kStoredBlue = 0xFF0000;

const fs::path kBin = fs::path(QZ_BINARY_DIR) / "bin";

// Where the inline record of the object named `name` starts (its class
// code): the name stands once in the bytes, behind its length.
std::size_t RecordOf(const std::vector<BYTE>& bytes, const std::string& name) {
  const std::string all(bytes.begin(), bytes.end());
  const std::size_t at = all.find(name + '\0');
  EXPECT_NE(at, std::string::npos) << name;
  if (at == std::string::npos || at < 6) return 0;
  EXPECT_EQ(all.find(name + '\0', at + 1), std::string::npos) << name << " stands twice";
  EXPECT_EQ(qztest::GetDword(bytes, at - 4), name.size()) << name;
  return at - 6;
}

// Where the content offset of the page entry of the page named `name`
// stands: behind the name's length, the name and its NUL.
std::size_t ContentOffsetOfPage(const std::vector<BYTE>& bytes, const std::string& name) {
  std::string needle(4, '\0');
  const std::size_t length = name.size();
  for (int i = 0; i < 4; ++i) needle[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
  needle += name;
  needle += '\0';
  const std::size_t at = std::string(bytes.begin(), bytes.end()).find(needle);
  EXPECT_NE(at, std::string::npos) << name;
  return at == std::string::npos ? 0 : at + needle.size();
}

class DamagedPageTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = fs::temp_directory_path() /
             ("qz-damaged-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // Page "Home" shows a magenta box and goes to "Broken" half a second
  // after it was entered; "Broken" shows a green box, then a blue one whose
  // record the test damages, then one more, and goes back to "Home" half a
  // second after it was entered. brokenFirst puts "Broken" first.
  static void BuildTitle(VelmoraDoc& doc, bool brokenFirst, bool brokenLazy) {
    qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
    auto home = [&] {
      PageNODE* page = qztest::AddTopPage(doc, "Home");
      qztest::AddFilledBox(page, "objMagenta", RECT{100, 100, 160, 160}, kStoredMagenta);
      qztest::AddTimedProgram(page, 5, "GotoNamedPage(\"Broken\", 0)\n");
    };
    auto broken = [&] {
      PageNODE* page = qztest::AddTopPage(doc, "Broken");
      qztest::AddFilledBox(page, "objGreen", RECT{300, 100, 400, 200}, kStoredGreen);
      qztest::AddFilledBox(page, "objHurt", RECT{300, 300, 400, 400}, kStoredBlue);
      qztest::AddFilledBox(page, "objAfter", RECT{450, 300, 550, 400}, kStoredBlue);
      qztest::AddTimedProgram(page, 5, "GotoNamedPage(\"Home\", 0)\n");
      // A page kept in the content file until it is shown.
      if (brokenLazy) page->m_nFlags |= LF_LAZY;
    };
    if (brokenFirst) broken();
    home();
    if (!brokenFirst) broken();
  }

  // Plays the title for five seconds of virtual time, a frame every quarter
  // of a second; the exit status, with standard error in err.
  int Play(const fs::path& title, std::string& err) {
    std::string out;
    fs::remove_all(folder / "frames");
    return qztest::RunProgramCapture(folder,
                                     {(kBin / "qzplayer").string(), "--headless", "--until", "5000", "--every",
                                      "250", "--out", (folder / "frames").string(), title.string()},
                                     out, err);
  }

  struct SEEN {
    int visits = 0;      // stretches of frames without the magenta box of "Home"
    int greenFrames = 0;  // frames that show the green box of "Broken"
    int frames = 0;
  };
  SEEN Watch() {
    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(folder / "frames")) frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    SEEN seen;
    bool away = false;
    for (const fs::path& f : frames) {
      GdiSurface image;
      if (!ReadPngFile(f.string(), image)) {
        ADD_FAILURE() << f;
        continue;
      }
      ++seen.frames;
      const bool home = At(image, 130, 130) == kMagenta;
      if (!home && !away) ++seen.visits;
      away = !home;
      seen.greenFrames += At(image, 350, 150) == kGreen;
    }
    return seen;
  }

  static std::uint32_t At(const GdiSurface& image, int x, int y) {
    return x < image.width && y < image.height ? image.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
  }

  // The lines of standard error that name the page.
  static int LinesNaming(const std::string& err, const std::string& name) {
    int n = 0;
    std::size_t start = 0;
    while (start < err.size()) {
      std::size_t end = err.find('\n', start);
      if (end == std::string::npos) end = err.size();
      const std::string line = err.substr(start, end - start);
      if (line.find(name) != std::string::npos) {
        ++n;
        EXPECT_NE(line.find("qzplayer: message box"), std::string::npos) << line;
      }
      start = end + 1;
    }
    return n;
  }

  fs::path folder;
};

// Damaged objects of a page, in a runtime file and in a content file with
// its index, on the title's first page and on a page a script goes to:
// the page shows the objects before the damage and says so once, though
// the title comes back to it again and again.
TEST_F(DamagedPageTEST, ADamagedPageSaysSoOnceAndShowsWhatCouldBeRead) {
  enum Kind { kRuntime, kContent };
  struct Case {
    const char* what;
    Kind kind;
    bool brokenFirst;
    // Damages the bytes of the content (runtime or ".qzl") and index
    // (".idx") files.
    std::function<void(std::vector<BYTE>& content, std::vector<BYTE>& index)> damage;
    bool green;      // the object before the damage shows
    int minVisits;   // how often "Broken" is entered at least
  };
  const auto unknownClass = [](std::vector<BYTE>& content, std::vector<BYTE>&) {
    const std::size_t at = RecordOf(content, "objHurt");
    content[at] = 0xFF;
    content[at + 1] = 0xFF;
  };
  const auto hugeName = [](std::vector<BYTE>& content, std::vector<BYTE>&) {
    qztest::PutDword(content, RecordOf(content, "objHurt") + 2, 0x7FFFFFF0);
  };
  const Case cases[] = {
      {"runtime file, object of an unknown class", kRuntime, false, unknownClass, true, 3},
      {"runtime file, object name longer than the file", kRuntime, false, hugeName, true, 3},
      {"runtime file, first page", kRuntime, true, unknownClass, true, 3},
      {"content file, object of an unknown class", kContent, false, unknownClass, true, 3},
      {"content file, first page", kContent, true, unknownClass, true, 3},
      {"content file cut inside the object",
       kContent,
       false,
       [](std::vector<BYTE>& content, std::vector<BYTE>&) {
         // The damaged page's content ends the file, so the cut leaves the
         // other page whole.
         EXPECT_GT(RecordOf(content, "objHurt"), RecordOf(content, "objMagenta"));
         content.resize(RecordOf(content, "objHurt") + 9);
       },
       true,
       3},
      // Without its settings the page has neither objects nor the timed
      // program that leaves it.
      {"index entry pointing past the end of the content file",
       kContent,
       false,
       [](std::vector<BYTE>&, std::vector<BYTE>& index) {
         qztest::PutDword(index, ContentOffsetOfPage(index, "Broken"), 0x7FFFFF00);
       },
       false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VelmoraDoc doc;
    BuildTitle(doc, c.brokenFirst, true);
    fs::path title;
    if (c.kind == kRuntime) {
      title = folder / "t.qzr";
      std::vector<BYTE> content = qztest::TitleWRITER().WriteRuntime(doc), none;
      c.damage(content, none);
      ASSERT_TRUE(qztest::WriteHostFile(title.string(), content));
    } else {
      title = folder / "t.qzl";
      std::vector<BYTE> content, index;
      qztest::TitleWRITER().WriteContentAndIndex(doc, content, index);
      c.damage(content, index);
      ASSERT_TRUE(qztest::WriteHostFile(title.string(), content));
      ASSERT_TRUE(qztest::WriteHostFile((folder / "t.idx").string(), index));
    }
    std::string err;
    ASSERT_EQ(Play(title, err), 0) << err;
    EXPECT_EQ(LinesNaming(err, "Broken"), 1) << err;
    const SEEN seen = Watch();
    ASSERT_GE(seen.frames, 18);
    EXPECT_GE(seen.visits, c.minVisits);
    if (c.green) {
      EXPECT_GE(seen.greenFrames, seen.visits) << "the object before the damage shows at every visit";
    } else {
      EXPECT_EQ(seen.greenFrames, 0);
    }
  }
}

// Two titles that hand over to each other again and again: the damaged
// first page of one is told once in the run, not at each opening of its
// title.
TEST_F(DamagedPageTEST, ATitlePlayedAgainDoesNotTellAgain) {
  VelmoraDoc a;
  qztest::SetPlainWindow(a, 640, 480, 0xFFFFFF);
  PageNODE* broken = qztest::AddTopPage(a, "Broken");
  qztest::AddFilledBox(broken, "objGreen", RECT{300, 100, 400, 200}, kStoredGreen);
  qztest::AddFilledBox(broken, "objHurt", RECT{300, 300, 400, 400}, kStoredBlue);
  qztest::AddTimedProgram(broken, 5, "PlayOtherTitle(\"b.qzr\", 0, \"\", 0)\n");
  std::vector<BYTE> content = qztest::TitleWRITER().WriteRuntime(a);
  const std::size_t at = RecordOf(content, "objHurt");
  content[at] = 0xFF;
  content[at + 1] = 0xFF;
  ASSERT_TRUE(qztest::WriteHostFile((folder / "a.qzr").string(), content));
  VelmoraDoc b;
  qztest::SetPlainWindow(b, 640, 480, 0xFFFFFF);
  PageNODE* home = qztest::AddTopPage(b, "Home");
  qztest::AddFilledBox(home, "objMagenta", RECT{100, 100, 160, 160}, kStoredMagenta);
  qztest::AddTimedProgram(home, 5, "PlayOtherTitle(\"a.qzr\", 0, \"\", 0)\n");
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(b, (folder / "b.qzr").string()));
  std::string err;
  ASSERT_EQ(Play(folder / "a.qzr", err), 0) << err;
  EXPECT_EQ(LinesNaming(err, "Broken"), 1) << err;
  const SEEN seen = Watch();
  EXPECT_GE(seen.visits, 3) << "title a was opened again and again";
  EXPECT_GE(seen.greenFrames, seen.visits);
}

// The same titles undamaged play without a word.
TEST_F(DamagedPageTEST, AWholeTitleSaysNothing) {
  for (bool runtime : {true, false}) {
    SCOPED_TRACE(runtime ? "runtime file" : "content file");
    VelmoraDoc doc;
    BuildTitle(doc, false, true);
    const fs::path title = folder / (runtime ? "t.qzr" : "t.qzl");
    ASSERT_TRUE(runtime ? qztest::TitleWRITER().SaveRuntimeTitle(doc, title.string())
                        : qztest::TitleWRITER().SaveContentTitle(doc, title.string()));
    std::string err;
    ASSERT_EQ(Play(title, err), 0) << err;
    EXPECT_EQ(err.find("message box"), std::string::npos) << err;
    const SEEN seen = Watch();
    EXPECT_GE(seen.visits, 3);
    EXPECT_GE(seen.greenFrames, seen.visits);
  }
}

// A content file whose first page is read with the title (not kept in the
// file) and is damaged: the title does not open, and the message names it.
TEST_F(DamagedPageTEST, ADamagedPageReadWithTheTitleStopsTheOpen) {
  VelmoraDoc doc;
  BuildTitle(doc, true, false);
  std::vector<BYTE> content, index;
  qztest::TitleWRITER().WriteContentAndIndex(doc, content, index);
  const std::size_t at = RecordOf(content, "objHurt");
  content[at] = 0xFF;
  content[at + 1] = 0xFF;
  ASSERT_TRUE(qztest::WriteHostFile((folder / "t.qzl").string(), content));
  ASSERT_TRUE(qztest::WriteHostFile((folder / "t.idx").string(), index));
  std::string err;
  EXPECT_EQ(Play(folder / "t.qzl", err), 1);
  EXPECT_NE(err.find("t.qzl"), std::string::npos) << err;
}

}  // namespace damagedpage
