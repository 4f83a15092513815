// The built-in table: rows, ids, signatures and constants.
#include <gtest/gtest.h>

#include <string>

#include "script/builtins/BuiltinTable.h"
#include "tests/script/BuiltinTestHost.h"

namespace {

// One letter per type (B BYTE, I INTEGER, D DOUBLE, S STRING, A ANY), a
// trailing & for by reference: "result:params".
std::string Signature(const SystemFUNC& row) {
  // Turns a type code into its letter. A code without a letter becomes '?', which no expected
  // signature contains, so such a row fails the comparison instead of passing unnoticed.
  auto letter = [](int t) {
    switch (t) {
      case TYPE_ANY: return 'A';
      case TYPE_BYTE: return 'B';
      case TYPE_INTEGER: return 'I';
      case TYPE_DOUBLE: return 'D';
      case TYPE_STRING: return 'S';
      default: return '?';
    }
  };
  // Starts with one character for the result type. A row without parameters stops after the colon,
  // so an INTEGER function that takes nothing reads "I:".
  std::string s(1, letter(row.ResultType));
  s += ':';
  for (std::uint32_t i = 0; i < row.ParamCount; ++i) {
    s += letter(row.ParamType[i]);
    // ByRef can be null for a row, so the pointer is tested before it is indexed. FileInput, with
    // a plain INTEGER and a by-reference ANY, gives "I:IA&".
    if (row.ByRef && row.ByRef[i]) s += '&';
  }
  return s;
}

// The position in this list is the row number, and the id is 0x10000 plus that number. Inserting
// or moving an entry therefore shifts the ids after it, the group ranges further down and the
// fixed row numbers 67, 83 and 117 used by later tests. New rows also mean raising the 120 here
// and in the loop below.
const char* const kRows[120][2] = {
    {"Abs", "D:D"}, {"Atn", "D:D"}, {"Cos", "D:D"}, {"Exp", "D:D"}, {"Fix", "I:D"}, {"Int", "I:D"},
    {"Log", "D:D"}, {"Sgn", "B:D"}, {"Sin", "D:D"}, {"Sqr", "D:D"}, {"Tan", "D:D"}, {"Randomize", "D:D"},
    {"Rnd", "D:D"}, {"InStr", "I:ISSI"}, {"Str", "S:D"}, {"StrComp", "B:SSI"}, {"StrConv", "S:SI"},
    {"Chr", "S:I"}, {"LCase", "S:S"}, {"UCase", "S:S"}, {"LTrim", "S:S"}, {"RTrim", "S:S"}, {"Trim", "S:S"},
    {"Repeat", "S:IS"}, {"Space", "S:I"}, {"Asc", "I:S"}, {"Left", "S:SI"}, {"Right", "S:SI"},
    {"Mid", "S:SII"}, {"Len", "I:S"}, {"Val", "D:S"}, {"LineCount", "I:S"}, {"GetLine", "S:SI"},
    {"GetYear", "I:"}, {"GetMonth", "I:"}, {"GetDay", "I:"}, {"GetHour", "I:"}, {"GetMinute", "I:"},
    {"GetSecond", "I:"}, {"GetMilliSecond", "I:"}, {"GetPlaySecond", "D:"}, {"WeekDay", "I:III"},
    {"GotoNextPage", "I:I"}, {"GotoPrevPage", "I:I"}, {"GotoNamedPage", "I:SI"}, {"PopupNamedPage", "I:SI"},
    {"EraseNamedPage", "I:S"}, {"ReturnFromPage", "I:"}, {"NextSubPage", "I:I"}, {"PrevSubPage", "I:I"},
    {"SelectSubPage", "I:SI"}, {"ExitPlaying", "I:"}, {"PlayOtherTitle", "I:SISI"},
    {"ExecuteProgram", "I:SI"}, {"InternetWWW", "I:S"}, {"GetCurPageName", "S:I"},
    {"GetLastSubPageName", "S:I"}, {"OffsetObject", "I:IAII"}, {"FlashObject", "I:IAIDII"},
    {"AppearObject", "I:IAI"}, {"EraseObject", "I:IA"}, {"MoveObject", "I:IAIIIA&"}, {"Delay", "I:D"},
    {"SendCommand", "I:ISS"}, {"BeginConcurrence", "I:"}, {"ConcurrenceStep", "I:"},
    {"IsConcurrenceEnd", "I:I"}, {"RGB", "I:III"}, {"ObjectNo", "I:S"}, {"SetProp", "I:ASAI"},
    {"GetProp", "I:ASA&"}, {"GetCenterPos", "I:AA&A&"}, {"SetCenterPos", "I:AIII"},
    {"ChangeText", "I:AIIISI"}, {"ChangeTextByFormu", "I:AIIISI"}, {"SearchText", "I:AI&I&S"},
    {"GetParaText", "S:AI"}, {"UpdateChange", "I:"}, {"PolyNodeCount", "I:A"},
    {"GetPolyNode", "I:AIA&A&A&"}, {"SetPolyNode", "I:AIIIII"}, {"DeletePolyNode", "I:AII"},
    {"InsertPolyNode", "I:AIIIII"}, {"FileOpen", "I:SIII"}, {"FileClose", "I:I"}, {"FileInput", "I:IA&"},
    {"FilePrint", "I:IAI"}, {"FileLineInput", "I:IA&"}, {"FileGet", "I:IA&"}, {"FilePut", "I:IA"},
    {"FileReset", "I:"}, {"FileSeek", "I:II"}, {"FileLoc", "I:I"}, {"FileSize", "I:S"}, {"DirFirst", "S:S"},
    {"DirNext", "S:"}, {"GetDir", "S:I"}, {"ChDir", "I:S"}, {"FileAttr", "I:S"}, {"GetFileName", "S:ISSIS"},
    {"ChangeMediaFile", "I:AS"}, {"StartPlayMedia", "I:A"}, {"EndPlayMedia", "I:A"},
    {"GetMediaLength", "D:A"}, {"GetMediaPos", "D:A"}, {"SeekMedia", "I:AD"}, {"PauseMedia", "I:A"},
    {"ContinueMedia", "I:A"}, {"PlaySimpleSound", "I:S"}, {"GetCaption", "S:"}, {"SetCaption", "I:S"},
    {"GetWindowPos", "I:A&A&A&A&"}, {"SetWindowPos", "I:IIII"}, {"GetCursorPos", "I:A&A&"},
    {"SetCursorPos", "I:II"}, {"GetPlaySize", "I:A&A&"}, {"GetWindowHandle", "I:"}, {"GetLastKey", "I:"},
    {"IsKeyDown", "I:I"}, {"GetInputState", "I:"}};

TEST(BuiltinTable, RowsIdsAndSignaturesInOrder) {
  // Has to be an ASSERT: with a shorter table the loop would read past its end.
  ASSERT_EQ(SystemFuncCount, 120u);
  for (int r = 0; r < 120; ++r) {
    SCOPED_TRACE(r);
    const SystemFUNC& row = SystemFunc[r];
    // Compares the exact spelling, capitals included, which the lookup by name further down would
    // not notice.
    EXPECT_STREQ(row.name, kRows[r][0]);
    EXPECT_EQ(Signature(row), kRows[r][1]);
    EXPECT_EQ(row.ResultLen, 0u);
    EXPECT_EQ(row.ParamLen, nullptr);
    EXPECT_EQ(row.reserved, 0u);
    // Name to id and id to row must agree. Row 119, the last, has id 0x10077, and the second check
    // compares addresses, so the row returned must be the table's own entry and not a copy.
    EXPECT_EQ(BuiltinLookupId(kRows[r][0]), 0x10000 + r);
    EXPECT_EQ(BuiltinRowOfId(0x10000 + r), &row);
  }
  // 0x10078 is 0x10000 + 120, the first id after the table, and 0xFFFF is the last one before it.
  // Both ends must give null.
  EXPECT_EQ(BuiltinRowOfId(0x10078), nullptr);
  EXPECT_EQ(BuiltinRowOfId(0xFFFF), nullptr);
}

TEST(BuiltinTable, GroupsCoverTheirRowRanges) {
  // First and last are both inclusive, and the ranges join without a gap from 0 to 119, so each
  // row is checked once. The first range holds 13 rows, Abs (0) to Rnd (12).
  const struct {
    int first, last;
    std::uint32_t group;
  } kGroups[] = {{0, 12, BG_MATH},   {13, 32, BG_STRINGS}, {33, 41, BG_TIME},  {42, 56, BG_PAGES}, {57, 66, BG_EFFECTS},
                 {67, 82, BG_OBJECTS}, {83, 99, BG_FILES},   {100, 108, BG_MEDIA}, {109, 119, BG_WINDOW}};
  for (const auto& g : kGroups)
    for (int r = g.first; r <= g.last; ++r) EXPECT_EQ(SystemFunc[r].group, g.group) << SystemFunc[r].name;
}

TEST(BuiltinTable, NamesAreFoundWithoutRegardToCase) {
  for (const char* name : {"abs", "ABS", "Abs"}) EXPECT_EQ(BuiltinLookupId(name), 0x10000);
  // The whole name has to match: "Absolute" merely begins with a known name and gives -1, as does
  // a null name.
  EXPECT_EQ(BuiltinLookupId("Absolute"), -1);
  EXPECT_EQ(BuiltinLookupId(nullptr), -1);
  // The console leaves out the rows that need a play window.
  EXPECT_EQ(BuiltinLookupId("GotoNamedPage", 0), -1);
  // Leaving rows out must not renumber the others. FileOpen keeps row 83 although the page rows
  // before it are hidden.
  EXPECT_EQ(BuiltinLookupId("FileOpen", 0), 0x10000 + 83);
  EXPECT_EQ(BuiltinLookupId("RGB", 0), 0x10000 + 67);
}

TEST(BuiltinTable, FortyOneConstantsEndedByANullRow) {
  // Counts up to the row whose name is null. That row is the only end mark this loop has, and it
  // is not part of the 41.
  int n = 0;
  while (SystemConst[n].name) ++n;
  EXPECT_EQ(n, 41);
  // A sample, not the full list. The colours hold red in the lowest byte and blue in the third, so
  // red is 0x0000FF and blue is 0xFF0000.
  const struct {
    const char* name;
    int value;
  } kSome[] = {{"true", 1},          {"OM_RANDOM", 5},         {"OA_READWRITE", 3}, {"PRN_TABPOS", 2},
               {"GD_EXEDIR", 4},     {"FA_DIRECTORY", 0x10},   {"FA_NORMAL", 0x80}, {"COLOR_RED", 0x0000FF},
               {"COLOR_BLUE", 0xFF0000}, {"COLOR_CREAM", 0xF0FBFF}, {"color_ltgray", 0xA0A0A0}};
  for (const auto& c : kSome) {
    CONSTVALUE rec;
    // A name that is not found leaves the record alone, so the type gets a known value first.
    rec.type = 0;
    BuiltinGetConstant(c.name, &rec);
    EXPECT_EQ(rec.type, TYPE_INTEGER) << c.name;
    EXPECT_EQ(rec.v.i, c.value) << c.name;
  }
  CONSTVALUE pi;
  BuiltinGetConstant("pi", &pi);
  EXPECT_EQ(pi.type, TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(pi.v.d, 3.141592653589793);
  CONSTVALUE untouched;
  // 77 is just a marker. It must survive, because a caller can tell a miss only by the record
  // staying unchanged.
  untouched.type = 77;
  BuiltinGetConstant("NOT_A_CONSTANT", &untouched);
  EXPECT_EQ(untouched.type, 77);
}

TEST(BuiltinTable, ConstantsCompileIntoScripts) {
  // Semicolons print the values with nothing between them, so the output is 3, then 65280
  // (0x00FF00), then PI with 17 significant digits.
  BuiltinRUN r = RunBuiltins("PRINT OM_OUTPUT; COLOR_GREEN; Str(PI)\n");
  ASSERT_EQ(r.compile, 0x4000);
  EXPECT_EQ(r.output, "365280" "3.1415926535897931\n");
}

TEST(BuiltinTable, InstalledHandlersReplaceAndRestoreTheirRows) {
  // Static, so that the lambda can count without capturing anything. A lambda with captures would
  // not convert to a plain function pointer.
  static int calls = 0;
  BuiltinHANDLER mine = [](ScriptRUNNER*, void**, int*) -> VALUE* {
    ++calls;
    return NewIntValue(7);
  };
  int row = 117;  // GetLastKey
  // The replacement outlasts the reset at the start of RunBuiltins; otherwise the script would not
  // print 7.
  SetBuiltinHandler(row, mine);
  BuiltinRUN r = RunBuiltins("PRINT GetLastKey()\n");
  EXPECT_EQ(r.output, "7\n");
  // Null brings back the row's own handler. Without this call the replacement would stay in place
  // for tests that run later in the same process.
  SetBuiltinHandler(row, nullptr);
  r = RunBuiltins("PRINT GetLastKey()\n");
  EXPECT_EQ(r.output, "0\n");
  // Still 1 after two runs, so the second went through the restored handler.
  EXPECT_EQ(calls, 1);
}

}  // namespace
