// The file and folder built-ins on real files in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/afx/CodePage.h"
#include "script/builtins/RunState.h"
#include "script/builtins/ScriptFiles.h"
#include "tests/script/BuiltinTestHost.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder as the current one and a host whose window owns the files that
// scripts open. The run state is shared by the whole process, so it is reset on both sides of a
// test.
class FileBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptBuiltins();
    TheScriptRunState().window = host_.Window();
    old_ = fs::current_path();
    // The process id keeps test processes running at the same time apart. The scripts work one
    // level down, in a folder whose mixed case lets the GetDir tests check that case is kept.
    dir_ = fs::temp_directory_path() / ("qz-script-files-" + std::to_string(getpid())) / "WorkDir";
    // Clears what an aborted run with the same process id may have left behind.
    fs::remove_all(dir_.parent_path());
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    ResetScriptBuiltins();
    // The old folder comes back before the removal, so the process never stands in a deleted
    // folder and the next test can read its current path.
    fs::current_path(old_);
    fs::remove_all(dir_.parent_path());
  }
  // Reads without translating line ends, so CR LF can be compared. A missing file gives an empty
  // text, the same as an empty file.
  static std::string Bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void Write(const char* name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  // Files stay open from one call to the next on the same host, which the tests about windows rely
  // on.
  BuiltinRUN Run(const std::string& program) { return RunBuiltinsOn(host_, program); }

  BuiltinTestHOST host_;
  fs::path old_, dir_;
};

TEST_F(FileBuiltins, TwentySlotsAndTheLowestFreeOneIsReused) {
  std::string program;
  // Each number overwrites f, so the PRINT that follows shows the last one, 20.
  for (int i = 1; i <= 20; ++i) program += "f = FileOpen(\"f" + std::to_string(i) + ".txt\", OM_OUTPUT, OA_WRITE, 0)\n";
  program += "PRINT f\nr = FileClose(7)\nPRINT FileOpen(\"again.txt\", OM_APPEND, OA_WRITE, 0)\n";
  // All twenty slots are taken again, so this open fails. The word before it is not printed
  // either: a PRINT whose later field fails puts out nothing. The slot is looked for before the
  // file is made, so no empty file remains.
  program += "PRINT \"never\"; FileOpen(\"one-too-many.txt\", OM_OUTPUT, OA_WRITE, 0)\n";
  BuiltinRUN r = Run(program);
  EXPECT_EQ(r.run, 0x4500);
  EXPECT_EQ(r.output, "20\n7\n");
  EXPECT_FALSE(fs::exists("one-too-many.txt"));
}

TEST_F(FileBuiltins, OpenFailuresAndBadNumbersStopTheScript) {
  const struct {
    const char* program;
    // Three groups: 0x4500 for a file that cannot be opened, 0x4501 for a number that is out of
    // range or not open, and 0x4502 for an operation that the file's mode or access does not
    // allow.
    int status;
  } kCases[] = {
      {"f = FileOpen(\"missing.txt\", OM_INPUT, OA_READ, 0)", 0x4500},
      {"f = FileOpen(\"missing.dat\", OM_BINARY, OA_READ, 0)", 0x4500},
      {"f = FileOpen(\"no-such-folder\\x.txt\", OM_OUTPUT, OA_WRITE, 0)", 0x4500},
      {"r = FileClose(0)", 0x4501},
      {"r = FileClose(21)", 0x4501},
      {"r = FileClose(1)", 0x4501},
      {"r = FileLoc(3)", 0x4501},
      {"f = FileOpen(\"o.txt\", OM_OUTPUT, OA_WRITE, 0)\nDIM s AS STRING\nr = FileInput(f, s)", 0x4502},
      {"f = FileOpen(\"o.txt\", OM_OUTPUT, OA_WRITE, 0)\nr = FileLoc(f)", 0x4502},
      {"f = FileOpen(\"o.txt\", OM_OUTPUT, OA_WRITE, 0)\nr = FilePut(f, 1)", 0x4502},
      {"f = FileOpen(\"b.dat\", OM_BINARY, OA_READWRITE, 0)\nr = FilePrint(f, 1, 0)", 0x4502},
      {"f = FileOpen(\"b.dat\", OM_BINARY, OA_READ, 0)\nr = FilePut(f, 1)", 0x4502},
      {"f = FileOpen(\"b.dat\", OM_BINARY, OA_READWRITE, 0)\nDIM s AS STRING\nr = FileLineInput(f, s)", 0x4502},
  };
  // Opening for reading does not create a file, so the row that opens b.dat with OA_READ needs it
  // to be there.
  Write("b.dat", "");
  for (const auto& c : kCases) {
    BuiltinRUN r = Run(c.program);
    EXPECT_EQ(r.run, c.status) << c.program;
    // A stopped script leaves its file open; closing it here keeps the rows independent of each
    // other.
    CloseScriptFiles(host_.Window(), 1);
  }
  EXPECT_TRUE(fs::exists("o.txt"));
  // The refused reads and writes left no byte in the file that the rows did create.
  EXPECT_EQ(fs::file_size("o.txt"), 0u);
}

TEST_F(FileBuiltins, AFileOfAnotherWindowCannotBeUsed) {
  ASSERT_EQ(Run("PRINT FileOpen(\"mine.txt\", OM_OUTPUT, OA_WRITE, 0)\n").output, "1\n");
  // Only the address counts: it stands for a second window different from the host's own.
  char other = 0;
  TheScriptRunState().window = reinterpret_cast<PlayFRAME*>(&other);
  EXPECT_EQ(Run("r = FilePrint(1, \"x\", 0)\n").run, 0x4501);
  // Its own files are closed by FileReset; the other window's stay open.
  EXPECT_EQ(Run("r = FileReset()\n").run, 0x4000);
  TheScriptRunState().window = host_.Window();
  // The first window can still write to number 1. FileReset then closes that file, so the
  // FileClose behind it stops with 0x4501.
  EXPECT_EQ(Run("PRINT FilePrint(1, \"x\", 0)\nr = FileReset()\nr = FileClose(1)\n").run, 0x4501);
  // A refused FilePrint would have given the same status, so the byte in the file is what shows
  // that the write went through.
  EXPECT_EQ(Bytes("mine.txt"), "x");
}

TEST_F(FileBuiltins, PrintedFieldsAndSeparators) {
  // The third argument chooses what follows the field: CR LF, one tab or nothing. The two fields
  // 2.5 and "xyz" therefore touch in the file.
  Run("f = FileOpen(\"p.txt\", OM_OUTPUT, OA_WRITE, 0)\n"
      "r = FilePrint(f, 12, PRN_NEWLINE)\nr = FilePrint(f, \"ab\", PRN_TABPOS)\n"
      "r = FilePrint(f, 2.5, PRN_CLOSETO)\nDIM fx AS STRING * 3\nfx = \"xyz\"\nr = FilePrint(f, fx, PRN_NEWLINE)\n"
      "r = FileClose(f)\n");
  EXPECT_EQ(Bytes("p.txt"), "12\r\nab\t2.5xyz\r\n");
  // Appending continues at the end.
  Run("f = FileOpen(\"p.txt\", OM_APPEND, OA_WRITE, 0)\nr = FilePrint(f, -3, PRN_CLOSETO)\nr = FileClose(f)\n");
  EXPECT_EQ(Bytes("p.txt"), "12\r\nab\t2.5xyz\r\n-3");
}

TEST_F(FileBuiltins, OutputModeStartsTheFileAfresh) {
  // The old content is longer than the new text; without truncation, 90 of the old characters
  // would remain behind it.
  Write("old.txt", std::string(100, '#'));
  Run("f = FileOpen(\"old.txt\", OM_OUTPUT, OA_WRITE, 0)\nr = FilePrint(f, \"0123456789\", 0)\nr = FileClose(f)\n");
  EXPECT_EQ(Bytes("old.txt"), "0123456789");
}

TEST_F(FileBuiltins, InputFieldsNumbersAndQuotedTexts) {
  Write("in.txt", "12,3.5 \"x y\", last\r\n  -7 abc");
  // The comma after the closing quote is not part of the quoted field, so the next read gives an
  // empty text and still returns 1. Then "last" is cut to the two characters of fx. The line end
  // and the blanks before -7 are skipped, and the read at the end of the file returns 0.
  BuiltinRUN r = Run(
      "DIM n AS INTEGER\nDIM d AS DOUBLE\nDIM s AS STRING\nDIM fx AS STRING * 2\n"
      "f = FileOpen(\"in.txt\", OM_INPUT, OA_READ, 0)\n"
      "a = FileInput(f, n)\nb = FileInput(f, d)\nc = FileInput(f, s)\nPRINT a; b; c; \" \"; n; \" \"; Str(d); \"[\"; s; \"]\"\n"
      "a = FileInput(f, s)\nPRINT a; \"[\"; s; \"]\"\n"
      "a = FileInput(f, fx)\nPRINT a; \"[\"; fx; \"]\"\n"
      "a = FileInput(f, n)\nb = FileInput(f, s)\nPRINT a; b; \" \"; n; \"[\"; s; \"]\"\n"
      "PRINT FileInput(f, s)\n");
  EXPECT_EQ(r.run, 0x4000);
  EXPECT_EQ(r.output, "111 12 3.5[x y]\n1[]\n1[la]\n11 -7[abc]\n0\n");
}

TEST_F(FileBuiltins, LinesEndAtTheFirstCarriageReturnOrLineFeed) {
  Write("lines.txt", "one\ntwo\r\nthree\rfour");
  BuiltinRUN r = Run(
      "DIM s AS STRING\nf = FileOpen(\"lines.txt\", OM_INPUT, OA_READ, 0)\n"
      "DO WHILE FileLineInput(f, s)\nPRINT \"[\"; s; \"]\"\nLOOP\n"
      "DIM n AS INTEGER\nPRINT FileLineInput(f, n)\n");
  // CR LF counts as one line end, and the last line is returned although nothing ends it.
  EXPECT_EQ(r.output, "[one]\n[two]\n[three]\n[four]\n0\n");
  Write("long.txt", std::string(5000, 'a'));
  r = Run("DIM s AS STRING\nf = FileOpen(\"long.txt\", OM_INPUT, OA_READ, 0)\n"
          "a = FileLineInput(f, s)\nPRINT a; Len(s)\na = FileLineInput(f, s)\nPRINT a; Len(s)\nPRINT FileLineInput(f, s)\n");
  // One read takes at most 4095 bytes and the next continues where it stopped: 4095, then 905. The
  // leading 1 of each printed line is the result of the call.
  EXPECT_EQ(r.output, "14095\n1905\n0\n");
}

// Lines and fields that fill the 4095 bytes looked at up to their last
// byte, or up to the byte before their line end: the line end or separator
// that follows is passed whole, so no empty line or field comes of it.
TEST_F(FileBuiltins, LineEndsAndSeparatorsAtTheEndOfTheBytesLookedAtArePassed) {
  // For the a's, CR is byte 4095 and LF lies just beyond; for the c's, both lie beyond. A line end
  // passed only in part would show up as an extra "0" entry in the output.
  const std::string lines = std::string(4094, 'a') + "\r\n" + "b\r\n" + std::string(4095, 'c') + "\r\n" + "d\r\n" +
                            std::string(4095, 'e') + "\n" + "f\n" + std::string(4095, 'g') + "\r" + "h";
  Write("edges.txt", lines);
  BuiltinRUN r = Run(
      "DIM s AS STRING\nf = FileOpen(\"edges.txt\", OM_INPUT, OA_READ, 0)\n"
      "DO WHILE FileLineInput(f, s)\nPRINT Len(s); Left(s, 1); \" \";\nLOOP\n");
  EXPECT_EQ(r.run, 0x4000);
  EXPECT_EQ(r.output, "4094a 1b 4095c 1d 4095e 1f 4095g 1h ");
  // The r's put the comma and CR within the 4095 bytes and LF outside. Comma, CR and LF together
  // must count as one separator, or an empty field would appear before s.
  Write("fields.txt", std::string(4095, 'p') + ",q," + std::string(4093, 'r') + ",\r\ns " + std::string(4095, 't') + "\r\nu");
  r = Run(
      "DIM s AS STRING\nf = FileOpen(\"fields.txt\", OM_INPUT, OA_READ, 0)\n"
      "DO WHILE FileInput(f, s)\nPRINT Len(s); Left(s, 1); \" \";\nLOOP\n");
  EXPECT_EQ(r.run, 0x4000);
  EXPECT_EQ(r.output, "4095p 1q 4093r 1s 4095t 1u ");
}

TEST_F(FileBuiltins, RandomRecordsArePaddedToTheirLength) {
  // With one record in the file, seeking to record 2 works, as that is where the next one would be
  // written, but record 3 is refused. FileLoc gives the number of records before the position, so
  // it stays 1 after the seek to 2 and after the refused one.
  BuiltinRUN r = Run(
      "f = FileOpen(\"r.dat\", OM_RANDOM, OA_READWRITE, 16)\n"
      "DIM n AS INTEGER\nn = 258\nPRINT FilePut(f, n); FileLoc(f)\n"
      "PRINT FileSeek(f, 2); FileLoc(f); FileSeek(f, 3); FileLoc(f)\n"
      "PRINT FileSeek(f, 1)\nDIM m AS INTEGER\nPRINT FileGet(f, m); \" \"; m; \" \"; FileLoc(f)\n"
      "r = FileClose(f)\n");
  EXPECT_EQ(r.run, 0x4000);
  EXPECT_EQ(r.output, "11\n1101\n1\n1 258 1\n");
  // 258 is stored as 02 01 00 00, and twelve zero bytes fill the record up to 16.
  EXPECT_EQ(Bytes("r.dat"), std::string("\x02\x01\0\0", 4) + std::string(12, '\0'));
}

TEST_F(FileBuiltins, BinaryLayoutOfEveryType) {
  // Members follow each other without gaps, 32 bytes in all. Texts carry a four-byte length first,
  // while fixed texts have none and are filled with zeros. The variable w.b holds 512 before the
  // read and prints 2 after it. The second FileGet finds the end of the file and returns 0.
  BuiltinRUN r = Run(
      "TYPE Rec\n  b AS BYTE\n  s AS SHORT\n  i AS INTEGER\n  g AS SINGLE\n  d AS DOUBLE\n  t AS STRING\n"
      "  fx AS STRING * 3\n  pair(2) AS SHORT\nEND TYPE\n"
      "DIM v AS Rec\nv.b = 258\nv.s = -2\nv.i = 305419896\nv.g = 0.1\nv.d = 1.5\nv.t = \"hi\"\nv.fx = \"ab\"\n"
      "v.pair(1) = 1\nv.pair(2) = 2\n"
      "f = FileOpen(\"b.dat\", OM_BINARY, OA_WRITE, 0)\nPRINT FilePut(f, v)\nr = FileClose(f)\n"
      "DIM w AS Rec\nw.b = 512\nf = FileOpen(\"b.dat\", OM_BINARY, OA_READ, 0)\nPRINT FileGet(f, w)\n"
      "PRINT w.b; \" \"; w.s; \" \"; w.i; \" \"; w.t; \"[\"; w.fx; \"]\"; w.pair(2); \" \"; Str(w.d)\n"
      "DIM x AS DOUBLE\nx = w.g\nPRINT Str(x)\nPRINT FileGet(f, w)\n");
  EXPECT_EQ(r.run, 0x4000);
  float g = 0.1f;
  double d = 1.5;
  // The pieces hold zero bytes, so each needs an explicit length; without it the text would end at
  // the first zero.
  std::string expect = std::string("\x02", 1) + std::string("\xFE\xFF", 2) + std::string("\x78\x56\x34\x12", 4) +
                       std::string(reinterpret_cast<const char*>(&g), 4) +
                       std::string(reinterpret_cast<const char*>(&d), 8) + std::string("\x02\0\0\0hi", 6) +
                       std::string("ab\0", 3) + std::string("\x01\0\x02\0", 4);
  EXPECT_EQ(Bytes("b.dat"), expect);
  // BYTE and SHORT replace only their low bytes of what the variable held.
  EXPECT_EQ(r.output, "1\n1\n2 -2 305419896 hi[ab]2 1.5\n" + std::string("0.1000000014901161") + "\n0\n");
}

TEST_F(FileBuiltins, LongTextsAreNeitherWrittenNorRead) {
  // The limit is 31999 characters. The position 32003 is the four-byte length plus that one text,
  // so the refused write added nothing.
  BuiltinRUN r = Run(
      "f = FileOpen(\"t.dat\", OM_BINARY, OA_READWRITE, 0)\nPRINT FilePut(f, Space(32000)); FilePut(f, Space(31999))\n"
      "PRINT FileLoc(f)\nr = FileClose(f)\n");
  EXPECT_EQ(r.output, "01\n32003\n");
  EXPECT_EQ(fs::file_size("t.dat"), 32003u);
  Write("len.dat", std::string("\x40\x9C\0\0abc", 7));  // length word 40000
  r = Run("DIM s AS STRING\nf = FileOpen(\"len.dat\", OM_BINARY, OA_READ, 0)\nPRINT FileGet(f, s); FileLoc(f)\n");
  // The refused read returns 0 but has already passed the length word, which leaves the position
  // at 4.
  EXPECT_EQ(r.output, "04\n");
}

TEST_F(FileBuiltins, FoldersNamesSizesAndAttributes) {
  fs::create_directory("MixedCase");
  Write("MixedCase/b.txt", "12345");
  // Created after b.txt, yet expected before it, so the listing has to be sorted.
  Write("MixedCase/a.txt", "1");
  Write("MixedCase/c.dat", "");
  BuiltinRUN r = Run(
      "PRINT ChDir(\"mixedcase\"); ChDir(\"nowhere\")\nPRINT GetDir(GD_CURDIR)\n"
      "PRINT \"[\"; GetDir(GD_WINDIR); GetDir(GD_SYSDIR); GetDir(GD_TITLEDIR); GetDir(9); \"]\"\n"
      "DIM n AS STRING\nn = DirFirst(\"*.txt\")\nDO WHILE Len(n) > 0\nPRINT n\nn = DirNext()\nLOOP\nPRINT \"[\"; DirNext(); \"]\"\n"
      "PRINT FileSize(\"B.TXT\"); \" \"; FileSize(\"*.txt\"); \" \"; FileSize(\"none.txt\")\n"
      "PRINT FileAttr(\"..\\mixedcase\") AND FA_DIRECTORY; \" \"; FileAttr(\"none\")\n");
  // Takes the second printed line, the current folder; its start depends on the machine, so only
  // its two ends are compared.
  std::string cur = r.output.substr(r.output.find('\n') + 1);
  cur = cur.substr(0, cur.find('\n'));
  EXPECT_EQ(r.output.substr(0, 3), "10\n");
  // The 17 characters are "WorkDir\MixedCase": the folder was entered as "mixedcase", but its real
  // case is reported.
  EXPECT_EQ(cur.substr(cur.size() - 17), "WorkDir\\MixedCase");
  EXPECT_EQ(cur.substr(0, 3), "C:\\");
  EXPECT_EQ(r.run, 0x4000);
  // The empty brackets hold four GetDir results in one. FileSize with a pattern gives the size of
  // the first match, a.txt with 1 byte, and a missing file gives 0.
  EXPECT_NE(r.output.find("\n[]\na.txt\nb.txt\n[]\n5 1 0\n16 0\n"), std::string::npos) << r.output;
  std::string exe = Run("PRINT GetDir(GD_EXEDIR)\n").output;
  // If the output is too short or has no line end, the expression yields a backslash itself, so
  // the check fails instead of reading out of range.
  EXPECT_NE(exe.back() == '\n' && exe.size() > 2 ? exe[exe.size() - 2] : '\\', '\\') << exe;
}

// Names whose characters end in the byte of '\' (淺 9C 5C, 禱 B6 5C), alone
// and in a folder: the script writes them, finds their sizes and lists them
// by patterns, and GetDir of such a folder keeps its last character whole.
TEST_F(FileBuiltins, NamesWhoseCharactersEndInABackslashByte) {
  fs::create_directory("\xE7\xA6\xB1");  // 禱 in UTF-8
  const std::string name = "\x9C\\\xCB\xAE.txt";  // 淺水.txt
  // In the folder path, the first backslash byte behind B6 is the second half of the character and
  // the next one is the separator. The printed sizes are 5, 5 and 8, since CR LF adds two bytes to
  // each text.
  BuiltinRUN r = Run("f = FileOpen(\"" + name + "\", OM_OUTPUT, OA_WRITE, 0)\nq = FilePrint(f, \"abc\", PRN_NEWLINE)\n"
                     "q = FileClose(f)\nf = FileOpen(\"\xB6\\\\" + name + "\", OM_OUTPUT, OA_WRITE, 0)\n"
                     "q = FilePrint(f, \"abcdef\", PRN_NEWLINE)\nq = FileClose(f)\n"
                     "PRINT FileSize(\"" + name + "\"); FileSize(\"\x9C\\*\"); FileSize(\"\xB6\\\\" + name + "\")\n"
                     "PRINT DirFirst(\"\x9C\\*.txt\"); \"|\"; DirFirst(\"\xB6\\\\*\xCB\xAE.txt\")\n"
                     "q = ChDir(\"\xB6\\\")\nPRINT Right(GetDir(GD_CURDIR), 10)\n");
  EXPECT_EQ(r.run, 0x4000);
  // Right counts bytes: "WorkDir\" has eight and the folder's single character two, which makes
  // the ten asked for.
  EXPECT_EQ(r.output, "558\n" + name + "|" + name + "\nWorkDir\\\xB6\\\n");
  EXPECT_EQ(Bytes((dir_ / "\xE6\xB7\xBA\xE6\xB0\xB4.txt").c_str()), "abc\r\n");
  EXPECT_EQ(Bytes((dir_ / "\xE7\xA6\xB1/\xE6\xB7\xBA\xE6\xB0\xB4.txt").c_str()), "abcdef\r\n");
}

// Folder listings by the patterns a title writes: '?' stands for one whole
// character of two bytes too, and runs of it for fewer characters before a
// dot; "*." lists the names without a dot, "name.*" finds "name" too.
TEST_F(FileBuiltins, ListingsByWildcardsCountCharactersAndDots) {
  for (const char* name : {"中文.txt", "文.txt", "中.dat", "中文", "readme", "a.b.c", "abcd.txt"})
    Write(name, std::string(std::strlen(name), 'x'));
  const struct {
    const char* pattern;
    const char* names;  // listed in order, "|" after each
  } cases[] = {
      {"??.txt", "中文.txt|文.txt|"},
      {"???.txt", "中文.txt|文.txt|"},
      {"?.*", ".|..|a.b.c|中.dat|文.txt|"},
      {"*.", ".|..|readme|中文|"},
      {"中*", "中.dat|中文|中文.txt|"},
      {"*文.TXT", "中文.txt|文.txt|"},
      {"readme.*", "readme|"},
      {"a?b*", ""},
  };
  for (const auto& c : cases) {
    // The source is UTF-8 while scripts work on ANSI bytes, so the pattern is converted on the way
    // in and the listing on the way out.
    BuiltinRUN r = Run("n$ = DirFirst(\"" + qz::Utf8ToAnsi(c.pattern) +
                       "\")\nDO WHILE Len(n$) > 0\nPRINT n$; \"|\";\nn$ = DirNext()\nLOOP\n");
    EXPECT_EQ(r.run, 0x4000) << c.pattern;
    EXPECT_EQ(qz::AnsiToUtf8(r.output), c.names) << c.pattern;
  }
  BuiltinRUN r = Run("PRINT FileSize(\"?.txt\"); FileSize(\"" + qz::Utf8ToAnsi("??") + "\")\n");
  EXPECT_EQ(r.output, "76\n");  // 文.txt and 中文
}

}  // namespace

#include "platform/dialogs/DialogResponder.h"

namespace {

TEST_F(FileBuiltins, FileNamesFromTheFileDialog) {
  // The replies and the log are shared by the whole process, so they are cleared before and after
  // the test.
  DialogResponderReset();
  std::string error;
  // The replies are used up in order, one for each GetFileName call; the last one has no path and
  // gives the script an empty text.
  ASSERT_TRUE(DialogResponderParse("save C:\\out\\report\n"
                                   "open C:\\in\\a.txt|C:\\in\\b.txt\n"
                                   "open C:\\in\\one.txt\n"
                                   "open\n",
                                   error))
      << error;
  BuiltinRUN r = Run(
      "PRINT GetFileName(1, \"txt\", \"report\", 0, \"Texts|*.txt|All|*.*||\")\n"
      "DIM s AS STRING\ns = GetFileName(0, \"\", \"\", 1, \"Texts|*.txt||\")\n"
      "PRINT LineCount(s); \" \"; GetLine(s, 1); \" \"; GetLine(s, 2)\n"
      "PRINT GetFileName(0, \"\", \"\", 1, \"\")\n"
      "PRINT \"[\"; GetFileName(0, \"\", \"\", 0, \"\"); \"]\"\n");
  // The saved name had no extension and received ".txt" from the second argument. Several chosen
  // files come back as one text with a name on each line.
  EXPECT_EQ(r.output, "C:\\out\\report.txt\n2 C:\\in\\a.txt C:\\in\\b.txt\nC:\\in\\one.txt\n[]\n");
  const auto& log = DialogResponderLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].kind, DialogKind::SaveFile);
  // The dialog gets the filter without the two bars that end it in the script.
  EXPECT_EQ(log[0].text, "Texts|*.txt|All|*.*");
  EXPECT_EQ(log[1].kind, DialogKind::OpenFile);
  DialogResponderReset();
}

}  // namespace
