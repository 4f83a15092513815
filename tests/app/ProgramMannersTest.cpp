// The program as a user meets it: its exit status when a title cannot be
// played, the index file of a title pair, a title that is no file, a title
// deep in the file system with its pictures, and the help and version texts
// of qzplayer and qzbasic. Titles come from the test writer; the programs run
// as processes.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace manners {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kRed = 0xFF0000;

const fs::path kBin = fs::path(QZ_BINARY_DIR) / "bin";

class ProgramTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = fs::temp_directory_path() /
             ("qz-program-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // A 640 x 480 title at the top-left of the screen whose one page shows a
  // magenta box and, when asked, a picture from its picture folder.
  void TitleBesideOutputFolders();
  void WriteTitle(VelmoraDoc& doc, const char* picture = nullptr) {
    qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
    doc.m_pTitleScript->ImageDir = "pics";
    PageNODE* page = qztest::AddTopPage(doc, "A");
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "box";
    node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
    auto* rect = new ShapeRECT(100, 100, 160, 160);
    rect->BrushColor1 = kMagenta;
    rect->PenLineType = 0;
    if (rect->Fill) rect->Fill->Type = FILL_SOLID;
    node->SetObject(rect);
    if (picture) {
      auto* image = new ShapeIMAGE(10, 10, 50, 50);
      image->FileName = picture;
      auto* pictureNode = static_cast<ObjectNODE*>(page->AddNewChild());
      pictureNode->m_strName = "picture";
      pictureNode->m_nClassCode = static_cast<WORD>(CLS_SHAPEIMAGE);
      pictureNode->SetObject(image);
      if (!pictureNode->GetObjectScript()) pictureNode->SetObjectScript(new ObjectSCRIPT);
    }
  }

  // Plays a title for a second of virtual time into frames/; the exit
  // status, with standard error in err.
  int Play(const std::string& title, std::string& err, const fs::path& from = {}) {
    std::string out;
    fs::remove_all(folder / "frames");
    return qztest::RunProgramCapture(from.empty() ? folder : from,
                                     {(kBin / "qzplayer").string(), "--headless", "--until", "1000", "--out",
                                      (folder / "frames").string(), title},
                                     out, err);
  }

  GdiSurface LastFrame() {
    std::vector<fs::path> frames;
    if (fs::exists(folder / "frames"))
      for (const auto& e : fs::directory_iterator(folder / "frames")) frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    GdiSurface image;
    if (frames.empty() || !ReadPngFile(frames.back().string(), image)) ADD_FAILURE() << "no frame";
    return image;
  }

  static std::uint32_t At(const GdiSurface& image, int x, int y) {
    return x < image.width && y < image.height ? image.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
  }

  fs::path folder;
};

// A 24-bit BMP of one colour.
void WriteBmp(const fs::path& path, int w, int h, std::uint32_t rgb) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::vector<unsigned char> b(54 + static_cast<std::size_t>(row * h), 0);
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(54 + static_cast<std::size_t>(y * row + x * 3), rgb, 3);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST_F(ProgramTEST, ATitleThatCannotBeOpenedEndsWithAFailureStatus) {
  std::string err;
  EXPECT_EQ(Play((folder / "missing.qzr").string(), err), 1);
  EXPECT_NE(err.find("missing.qzr"), std::string::npos) << err;
  // A runtime file holds its index: the message names the title file, not
  // an index file it has none of; a pair without its index file names that.
  // (The program's texts are Chinese: "title file", "index file".)
  EXPECT_NE(err.find("标题文件"), std::string::npos) << err;
  EXPECT_EQ(err.find("索引文件"), std::string::npos) << err;
  EXPECT_EQ(Play((folder / "missing.qzl").string(), err), 1);
  EXPECT_NE(err.find("索引文件"), std::string::npos) << err;
  EXPECT_NE(err.find("missing.qzl"), std::string::npos) << err;
  std::ofstream(folder / "damaged.qzr") << "not a title";
  EXPECT_EQ(Play((folder / "damaged.qzr").string(), err), 1);
  EXPECT_NE(err.find("damaged.qzr"), std::string::npos) << err;
  // A path longer than the file system takes is named as such.
  std::string tooLong = folder.string();
  while (tooLong.size() < 5000) tooLong += "/" + std::string(200, 'x');
  EXPECT_EQ(Play(tooLong + "/t.qzr", err), 1);
  EXPECT_NE(err.find("too long"), std::string::npos) << err;
  // A title that plays ends with 0.
  VelmoraDoc doc;
  WriteTitle(doc);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  EXPECT_EQ(Play((folder / "t.qzr").string(), err), 0) << err;
}

// The index file of a pair names the pair: the title plays as from its
// content file. Without the content file the player says so and fails.
TEST_F(ProgramTEST, TheIndexFileOfAPairOpensThePair) {
  VelmoraDoc doc;
  WriteTitle(doc);
  ASSERT_TRUE(qztest::TitleWRITER().SaveContentTitle(doc, (folder / "t.qzl").string()));
  std::string err;
  ASSERT_EQ(Play((folder / "t.idx").string(), err), 0) << err;
  EXPECT_EQ(At(LastFrame(), 130, 130), kMagenta) << "the page of the pair";
  fs::remove(folder / "t.qzl");
  EXPECT_EQ(Play((folder / "t.idx").string(), err), 1);
  EXPECT_NE(err.find("t.qzl"), std::string::npos) << "the message names the content file: " << err;
}

// A pipe given as the title is refused at once (opening it for reading
// would wait for a writer for ever).
TEST_F(ProgramTEST, APipeIsNoTitle) {
  ASSERT_EQ(mkfifo((folder / "pipe.qzr").c_str(), 0600), 0);
  std::string err;
  EXPECT_EQ(Play((folder / "pipe.qzr").string(), err), 1);
  EXPECT_NE(err.find("pipe.qzr"), std::string::npos) << err;
  EXPECT_EQ(Play("/dev/zero", err), 1);
}

// A title in a folder whose path is over 300 characters plays with its
// pictures, named by an absolute and by a relative path, as a pair and as a
// runtime file.
// A drive given by a relative folder counts from the folder the program was
// started in: a title whose pictures are on drive D finds them, whichever
// way the folder is written, and whichever the case of the drive letter in
// the variable's name (the capital one wins when both are set).
TEST_F(ProgramTEST, ADriveGivenByARelativeFolderCountsFromTheStartFolder) {
  fs::create_directories(folder / "media" / "pics");
  fs::create_directories(folder / "sub");
  WriteBmp(folder / "media" / "pics" / "red.bmp", 40, 40, kRed);
  VelmoraDoc doc;
  WriteTitle(doc, "D:\\pics\\red.bmp");
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  struct CASE {
    std::string drive;
    fs::path from;
    const char* variable = "QZ_DRIVE_D";
    const char* other = nullptr;  // set to a folder without the picture
  } cases[] = {{"media", folder},
               {"./media/", folder},
               {"media/../media", folder},
               {"../media", folder / "sub"},
               {(folder / "media").string(), folder / "sub"},
               {"media", folder, "QZ_DRIVE_d"},
               {"../media", folder / "sub", "QZ_DRIVE_d"},
               {"media", folder, "QZ_DRIVE_D", "QZ_DRIVE_d"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.drive + " from " + c.from.string() +
                 (c.other ? std::string(", ") + c.other + "=sub" : std::string()));
    setenv(c.variable, c.drive.c_str(), 1);
    if (c.other) setenv(c.other, "sub", 1);
    std::string err;
    const int status = Play((folder / "t.qzr").string(), err, c.from);
    unsetenv(c.variable);
    if (c.other) unsetenv(c.other);
    ASSERT_EQ(status, 0) << err;
    GdiSurface frame = LastFrame();
    EXPECT_EQ(At(frame, 130, 130), kMagenta);
    EXPECT_EQ(At(frame, 30, 30), kRed) << "the picture was not found";
  }
}

TEST_F(ProgramTEST, ATitleDeepInTheFileSystemPlaysWithItsPictures) {
  fs::path deep = folder;
  for (char c : {'a', 'b', 'c', 'd', 'e', 'f'}) deep /= std::string(55, c);
  ASSERT_GT(deep.string().size(), 330u);
  fs::create_directories(deep / "pics");
  WriteBmp(deep / "pics" / "red.bmp", 40, 40, kRed);
  VelmoraDoc doc;
  WriteTitle(doc, "red.bmp");
  ASSERT_TRUE(qztest::TitleWRITER().SaveContentTitle(doc, (deep / "t.qzl").string()));
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (deep / "t.qzr").string()));
  for (const std::string& title : {(deep / "t.qzl").string(), (deep / "t.qzr").string(), std::string("t.qzr")}) {
    std::string err;
    ASSERT_EQ(Play(title, err, deep), 0) << title << ": " << err;
    GdiSurface frame = LastFrame();
    EXPECT_EQ(At(frame, 130, 130), kMagenta) << title;
    EXPECT_EQ(At(frame, 30, 30), kRed) << title << ": the picture was not found";
  }
}

// One title a run: a second word is refused as bad usage, even where the two
// joined by a blank name a title that exists; a path with a blank comes as
// one word and plays, and so does a name that starts with "-" after "--"
// (before it, such a word is an option). An empty word is no path, before
// "--" or after it, first or last, nor the file or folder of an option.
TEST_F(ProgramTEST, ExtraWordsAreRefused) {
  VelmoraDoc doc;
  WriteTitle(doc);
  for (const char* name : {"a.qzr", "b.qzr", "a.qzr b.qzr", "-x.qzr", "--odd.qzr"})
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / name).string()));
  struct CASE {
    std::vector<std::string> words;
    int status;
    const char* says;  // in standard error, or standard output for status 0
  } cases[] = {
      {{"a.qzr", "b.qzr"}, 2, "\"b.qzr\""},
      {{"a.qzr", "b.qzr", "c.qzr"}, 2, "\"b.qzr\""},
      {{"a.qzr", "--frobnicate"}, 2, "unknown option --frobnicate"},
      // A word that starts with "-" is an option, one dash or two, also
      // where a title of that name exists.
      {{"-x.qzr"}, 2, "unknown option -x.qzr"},
      {{"a.qzr", "-v"}, 2, "unknown option -v"},
      {{"-q", "a.qzr"}, 2, "unknown option -q"},
      {{"a.qzr", "--help"}, 0, "--dialog-answers FILE"},
      // After "--" every word is a title, whatever it starts with.
      {{"--", "-x.qzr"}, 0, ""},
      {{"--", "--odd.qzr"}, 0, ""},
      {{"--", "a.qzr", "--", "b.qzr"}, 2, "\"--\""},
      {{"a.qzr", "--", "b.qzr"}, 2, "\"b.qzr\""},
      // A run that ends before any frame is no run, nor one with its frames
      // no time apart.
      {{"--frames", "0", "a.qzr"}, 2, "--frames needs a count of 1 or more"},
      {{"--every", "0", "a.qzr"}, 2, "--every needs a time of 1 ms or more"},
      // A run ends at a time or after its repaints, never at both, which
      // ever comes first.
      {{"--frames", "3", "a.qzr"}, 2, "--until and --frames do not go together"},
      {{"--frames", "1", "--every", "50", "a.qzr"}, 2, "--until and --frames do not go together"},
      // Numbers past their bound are named as such; words that are no
      // number as no number.
      {{"--until", "99999999999", "a.qzr"}, 2, "--until takes a number up to 2147483647, not 99999999999"},
      {{"--every", "2147483648", "a.qzr"}, 2, "--every takes a number up to 2147483647"},
      {{"--frames", "1000001", "a.qzr"}, 2, "--frames takes a number up to 1000000, not 1000001"},
      {{"--until", "-5", "a.qzr"}, 2, "--until needs a number, not \"-5\""},
      {{"--frames", "12x", "a.qzr"}, 2, "--frames needs a number, not \"12x\""},
      // A number is digits only: no sign, space, exponent or base.
      {{"--every", "+5", "a.qzr"}, 2, "--every needs a number, not \"+5\""},
      {{"--until", " 5", "a.qzr"}, 2, "--until needs a number, not \" 5\""},
      {{"--until", "5 ", "a.qzr"}, 2, "--until needs a number, not \"5 \""},
      {{"--frames", "\t3", "a.qzr"}, 2, "--frames needs a number, not \"\t3\""},
      {{"--until", "1e3", "a.qzr"}, 2, "--until needs a number, not \"1e3\""},
      {{"--every", "0x10", "a.qzr"}, 2, "--every needs a number, not \"0x10\""},
      {{"--until", "-0", "a.qzr"}, 2, "--until needs a number, not \"-0\""},
      {{"--until", "0800", "a.qzr"}, 0, ""},
      // An empty word names no title, wherever it stands, and no file of
      // an option.
      {{"", "a.qzr"}, 2, "an empty word is no title path"},
      {{"a.qzr", ""}, 2, "an empty word is no title path"},
      {{""}, 2, "an empty word is no title path"},
      {{"--", ""}, 2, "an empty word is no title path"},
      {{"--", "", "a.qzr"}, 2, "an empty word is no title path"},
      {{"a.qzr", "--", ""}, 2, "an empty word is no title path"},
      {{"--out", "", "a.qzr"}, 2, "--out needs a folder, not an empty word"},
      {{"--events", "", "a.qzr"}, 2, "--events needs a file, not an empty word"},
      {{"--dialog-answers", "", "a.qzr"}, 2, "--dialog-answers needs a file, not an empty word"},
      {{"--audio", "", "a.qzr"}, 2, "--audio needs a file, not an empty word"},
      {{"a.qzr b.qzr"}, 0, ""},
  };
  for (const CASE& c : cases) {
    std::string what;
    for (const std::string& w : c.words) what += "[" + w + "] ";
    SCOPED_TRACE(what);
    fs::remove_all(folder / "frames");
    std::vector<std::string> args = {(kBin / "qzplayer").string(), "--headless", "--until", "1000", "--out",
                                     (folder / "frames").string()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::string out, err;
    EXPECT_EQ(qztest::RunProgramCapture(folder, args, out, err), c.status) << err;
    EXPECT_NE((c.status ? err : out).find(c.says), std::string::npos) << out << err;
    if (c.status == 2) {
      EXPECT_NE(err.find("usage: qzplayer"), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(folder / "frames")) << "nothing plays";
    }
  }
  EXPECT_EQ(At(LastFrame(), 130, 130), kMagenta) << "the title whose name holds a blank";
  {
    // The count given first and the time after it are refused as well.
    fs::remove_all(folder / "frames");
    std::string out, err;
    EXPECT_EQ(qztest::RunProgramCapture(folder,
                                        {(kBin / "qzplayer").string(), "--frames", "2", "--until", "500", "--out",
                                         (folder / "frames").string(), "a.qzr"},
                                        out, err),
              2);
    EXPECT_NE(err.find("--until and --frames do not go together"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder / "frames"));
  }
}

// The program's folder as the user nobody can reach it: the build tree may
// stand in a folder only its owner may enter (a clone in root's home), so
// the player, the libraries it loads and its data files are linked (or
// copied) once into a folder of the temporary folder that anybody may read,
// removed when the tests end.
class UserProgramFOLDER {
 public:
  UserProgramFOLDER() : where_(fs::temp_directory_path() / ("qz-user-program-" + std::to_string(getpid()))) {
    fs::remove_all(where_);
    fs::create_directories(where_);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(kBin)) {
      const fs::path to = where_ / fs::relative(e.path(), kBin);
      if (e.is_directory()) {
        fs::create_directories(to);
        continue;
      }
      // Other programs of the build are not needed (and large).
      const std::string name = e.path().filename().string();
      const bool program = (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (program && name != "qzplayer" && name != "qzpostscript" && e.path().extension() != ".so") continue;
      // A file the build made for its owner alone (a clone made under a
      // private umask) is copied and opened to all; others are linked.
      const fs::perms forAll = program ? fs::perms::others_read | fs::perms::others_exec : fs::perms::others_read;
      std::error_code error;
      if ((e.status().permissions() & forAll) != forAll) {
        fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
        fs::permissions(to, forAll | fs::perms::group_read | (program ? fs::perms::group_exec : fs::perms::none),
                        fs::perm_options::add);
        continue;
      }
      fs::create_hard_link(e.path(), to, error);
      if (error) fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    }
    const fs::perms open = fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(where_))
      if (e.is_directory()) fs::permissions(e.path(), open);
    fs::permissions(where_, open);
  }
  ~UserProgramFOLDER() { fs::remove_all(where_); }
  const fs::path& Where() const { return where_; }

 private:
  fs::path where_;
};

// Runs the player with standard error in err; as the user nobody when this
// process is root, so that a folder's permissions hold for it as for a user.
// The exit status, or -1 when it could not run.
int RunAsAUser(const fs::path& folder, std::vector<std::string> args, std::string& err) {
  const bool root = geteuid() == 0;
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  if (root) {
    // The program of the build where the user can reach it; the libraries
    // of its folder are found there before the build tree's own.
    static const UserProgramFOLDER program;
    args[0] = (program.Where() / fs::path(args[0]).lexically_relative(kBin)).string();
    std::erase_if(envText, [](const std::string& e) { return e.rfind("LD_LIBRARY_PATH=", 0) == 0; });
    envText.push_back("LD_LIBRARY_PATH=" + program.Where().string());
    // What the test made under a private umask is opened to the user for
    // reading (its folders for entering); what may be written stays as it is.
    const fs::perms read = fs::perms::others_read, enter = fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder, enter, fs::perm_options::add);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
      fs::permissions(e.path(), e.is_directory() ? enter : read, fs::perm_options::add);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  err.clear();
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A title t.qzr in the folder, beside places to write to: a file where a
// folder could stand ("file"), a folder only its owner may not write to
// ("locked", read-only for all) and one anybody may write to ("open").
void ProgramTEST::TitleBesideOutputFolders() {
  VelmoraDoc doc;
  WriteTitle(doc);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  std::ofstream(folder / "file") << "in the way";
  fs::create_directories(folder / "locked");
  fs::create_directories(folder / "open");
  fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder / "open", fs::perms::all);
}

// A frame that cannot be written fails the run (status 1) with a message
// that says why, also when it is the folder for the frames that cannot be
// made: a file stands in its way or above it, or its parent may not be
// written; a folder that may not be written fails at its first frame.
// The player runs as a user, so that permissions hold also for a suite run
// as root; a folder that may be written takes the frames.
TEST_F(ProgramTEST, AFrameFolderThatCannotBeWrittenFailsTheRun) {
  ASSERT_NO_FATAL_FAILURE(TitleBesideOutputFolders());
  struct CASE {
    const char* out;
    int status;
    const char* says;
  } cases[] = {
      {"file", 1, "cannot make the folder "},
      {"file/sub", 1, "cannot make the folder "},
      {"locked/sub", 1, "cannot make the folder "},
      {"locked", 1, "cannot write "},
      {"open", 0, "1 frame written to "},
      {"open/sub", 0, "1 frame written to "},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.out);
    std::string err;
    EXPECT_EQ(RunAsAUser(folder, {(kBin / "qzplayer").string(), "--frames", "1", "--out", c.out, "t.qzr"}, err),
              c.status)
        << err;
    EXPECT_NE(err.find(std::string(c.says) + (folder / c.out).string()), std::string::npos) << err;
    EXPECT_EQ(fs::exists(folder / c.out / "frame-00000.png"), c.status == 0) << err;
  }
  fs::permissions(folder / "locked", fs::perms::all);
}

// A sound output (--audio) that cannot be written fails the run as a frame
// does (status 1, not the status of wrong options) with a message that names
// the file: its folder is missing, a file stands in the folder's way, the
// path is a folder, or its folder may not be written. A file that may be
// written is a wave file of the run's sound. The player runs as a user, so
// that permissions hold also for a suite run as root.
TEST_F(ProgramTEST, ASoundFileThatCannotBeWrittenFailsTheRun) {
  ASSERT_NO_FATAL_FAILURE(TitleBesideOutputFolders());
  fs::create_directories(folder / "folder");
  struct CASE {
    const char* audio;
    int status;
  } cases[] = {
      {"missing/heard.wav", 1}, {"file/heard.wav", 1}, {"folder", 1},
      {"locked/heard.wav", 1},  {"open/heard.wav", 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.audio);
    std::string err;
    EXPECT_EQ(RunAsAUser(folder, {(kBin / "qzplayer").string(), "--until", "500", "--audio", c.audio, "t.qzr"}, err),
              c.status)
        << err;
    const fs::path audio = folder / c.audio;
    if (c.status != 0) {
      EXPECT_NE(err.find("cannot write " + audio.string() + ": "), std::string::npos) << err;
      EXPECT_FALSE(fs::is_regular_file(audio));
      continue;
    }
    // A RIFF wave file with a sound of the run's length after its header.
    std::ifstream in(audio, std::ios::binary);
    std::string head(12, '\0');
    in.read(head.data(), 12);
    EXPECT_EQ(head.substr(0, 4), "RIFF") << err;
    EXPECT_EQ(head.substr(8, 4), "WAVE") << err;
    EXPECT_GT(fs::file_size(audio), 44u + 8u * 44100u / 4u) << "at least a quarter second of stereo float samples";
  }
  fs::permissions(folder / "locked", fs::perms::all);
}

// A sound output whose reader goes away before the sound is written (a pipe
// read by a program that takes the first bytes and ends) fails the run as a
// file that cannot be written does: status 1 with a message naming it, never
// the end of the player by the broken pipe's signal.
TEST_F(ProgramTEST, ASoundOutputWhoseReaderGoesFailsTheRun) {
  ASSERT_NO_FATAL_FAILURE(TitleBesideOutputFolders());
  const fs::path pipePath = folder / "open" / "heard.wav";
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0666), 0);
  chmod(pipePath.c_str(), 0666);
  std::size_t taken = 0;
  std::thread reader([&] {
    const int fd = open(pipePath.c_str(), O_RDONLY);
    if (fd < 0) return;
    char head[64];
    for (ssize_t n; taken < sizeof head && (n = read(fd, head + taken, sizeof head - taken)) > 0;)
      taken += static_cast<std::size_t>(n);
    close(fd);
  });
  std::string err;
  const int status =
      RunAsAUser(folder, {(kBin / "qzplayer").string(), "--until", "2000", "--audio", "open/heard.wav", "t.qzr"}, err);
  reader.join();
  EXPECT_EQ(taken, 64u) << "the reader took the start of the sound";
  EXPECT_EQ(status, 1) << "-1 is an end by a signal; " << err;
  EXPECT_NE(err.find("cannot write " + pipePath.string() + ": "), std::string::npos) << err;
}

// An input file (--events, --dialog-answers) that cannot be read is a wrong
// option (status 2) with a message that names it, nothing played: it is
// missing, or it is a folder (which opens but reads as nothing, and played
// the title as if no input were given). One that may be read plays.
TEST_F(ProgramTEST, AnInputFileThatCannotBeReadIsAWrongOption) {
  VelmoraDoc doc;
  WriteTitle(doc);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  fs::create_directories(folder / "folder");
  std::ofstream(folder / "empty.txt").flush();
  struct CASE {
    const char* option;
    const char* file;
    int status;
  } cases[] = {
      {"--events", "missing.txt", 2},         {"--events", "folder", 2},         {"--events", "empty.txt", 0},
      {"--dialog-answers", "missing.txt", 2}, {"--dialog-answers", "folder", 2}, {"--dialog-answers", "empty.txt", 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.file);
    fs::remove_all(folder / "frames");
    fs::create_directories(folder / "frames");
    fs::permissions(folder / "frames", fs::perms::all);
    std::string err;
    EXPECT_EQ(RunAsAUser(folder, {(kBin / "qzplayer").string(), "--frames", "1", "--out", "frames", c.option, c.file,
                                  "t.qzr"},
                         err),
              c.status)
        << err;
    if (c.status == 0) continue;
    EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
    EXPECT_NE(err.find(c.file), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder / "frames" / "frame-00000.png")) << "nothing plays";
  }
}

// The title named on the command line counts as open however the path was
// written (relative or absolute, with '/', "." and "..", as a Windows path,
// in other letter case): its second page links to the title itself, once by
// its own name and once by that name in capitals, and the link does nothing
// (a title is never opened a second time), so the second page stays.
TEST_F(ProgramTEST, TheTitleOnTheCommandLineCountsAsOpenHoweverItsPathIsWritten) {
  fs::create_directories(folder / "Sub Dir");
  for (const char* link : {"self.qzr", "SELF.QZR"}) {
    VelmoraDoc doc;
    WriteTitle(doc);
    PageNODE* first = doc.GetFirstPage();
    ASSERT_NE(first, nullptr);
    qztest::AddTimedProgram(first, 5, "GotoNextPage(0)\n");
    PageNODE* second = qztest::AddTopPage(doc, "B");
    qztest::AddFilledBox(second, "grey", RECT{300, 100, 400, 200}, 0x808080);
    qztest::AddTimedProgram(second, 5, (std::string("PlayOtherTitle(\"") + link + "\", 0, \"\", 0)\n").c_str());
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "Sub Dir" / "self.qzr").string()));
    const std::string windows = "C:" + folder.string();
    std::string windowsPath;
    for (char c : windows + "/Sub Dir/self.qzr") windowsPath += c == '/' ? '\\' : c;
    std::string upper = windowsPath;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& path : {std::string("Sub Dir/self.qzr"), std::string("./Sub Dir/../Sub Dir/self.qzr"),
                                    (folder / "Sub Dir" / "self.qzr").string(), std::string("Sub Dir\\self.qzr"),
                                    windowsPath, upper, windows + "/Sub Dir/self.qzr"}) {
      SCOPED_TRACE(std::string(link) + " from " + path);
      fs::remove_all(folder / "frames");
      std::string out, err;
      ASSERT_EQ(qztest::RunProgramCapture(folder,
                                          {(kBin / "qzplayer").string(), "--headless", "--until", "4000", "--every",
                                           "250", "--out", (folder / "frames").string(), "--", path},
                                          out, err),
                0)
          << err;
      // Once the second page shows, it stays.
      std::vector<fs::path> frames;
      for (const auto& e : fs::directory_iterator(folder / "frames")) frames.push_back(e.path());
      std::sort(frames.begin(), frames.end());
      ASSERT_GE(frames.size(), 12u);
      bool shown = false;
      int left = 0;
      for (const fs::path& f : frames) {
        GdiSurface image;
        ASSERT_TRUE(ReadPngFile(f.string(), image));
        const bool grey = At(image, 350, 150) == 0x808080;
        if (shown && !grey) ++left;
        shown = shown || grey;
      }
      EXPECT_TRUE(shown) << "the second page never showed";
      EXPECT_EQ(left, 0) << "the title was opened again from its start";
    }
  }
}

TEST_F(ProgramTEST, HelpAndVersion) {
  struct CASE {
    const char* program;
    const char* option;
    const char* says;
  } cases[] = {
      {"qzplayer", "--help", "--dialog-answers FILE"},
      {"qzplayer", "--version", "qzplayer "},
      {"qzbasic", "--help", "usage: qzbasic"},
      {"qzbasic", "--version", "qzbasic "},
  };
  for (const CASE& c : cases) {
    std::string out, err;
    EXPECT_EQ(qztest::RunProgramCapture(folder, {(kBin / c.program).string(), c.option}, out, err), 0)
        << c.program << " " << c.option;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.program << " " << c.option << ": " << out;
    EXPECT_EQ(err, "") << c.program << " " << c.option;
  }
  std::string out, err;
  EXPECT_EQ(qztest::RunProgramCapture(folder, {(kBin / "qzbasic").string(), "--frobnicate"}, out, err), 2);
  EXPECT_NE(err.find("unknown option --frobnicate"), std::string::npos) << err;
}

}  // namespace manners
