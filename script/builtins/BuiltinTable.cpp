/*
 * Holds the built-in functions and constants of the script language as two static tables, with the
 * lookups, the call dispatch and the value helpers that handlers use. A name is turned into an id
 * by a linear search, and a call turns that id back into a row and goes through the handler stored
 * there. The handler column is the shared state that changes at run time: a player can replace
 * entries, while a snapshot of the initial handlers allows them to be put back and still tells
 * which rows depend on a player. Results are heap records that pass to the caller.
 */
#include "script/builtins/BuiltinTable.h"

#include <cstdlib>
#include <cstring>

#include "script/ScriptNumber.h"
#include "script/builtins/BuiltinHandlers.h"

namespace {

// Parameter lists, named by their types: I INTEGER, D DOUBLE, S STRING,
// A ANY; a trailing r marks a by-reference parameter.
std::uint16_t pD[] = {TYPE_DOUBLE};
std::uint16_t pI[] = {TYPE_INTEGER};
std::uint16_t pS[] = {TYPE_STRING};
std::uint16_t pA[] = {TYPE_ANY};
// Entries stand in argument order, and rows with the same signature share one list, so changing a
// list changes every row that names it. A new signature needs a list of its own.
std::uint16_t pISSI[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING, TYPE_INTEGER};
std::uint16_t pSSI[] = {TYPE_STRING, TYPE_STRING, TYPE_INTEGER};
std::uint16_t pSI[] = {TYPE_STRING, TYPE_INTEGER};
std::uint16_t pIS[] = {TYPE_INTEGER, TYPE_STRING};
std::uint16_t pSII[] = {TYPE_STRING, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pIII[] = {TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pSISI[] = {TYPE_STRING, TYPE_INTEGER, TYPE_STRING, TYPE_INTEGER};
// An ANY argument reaches its handler as a VarVALUE, a typed one as a VALUE, so swapping TYPE_ANY
// for another type here also changes which accessor the handler must use (ArgVar instead of
// ArgInt, ArgDouble or ArgText).
std::uint16_t pIAII[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pIAIDII[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_DOUBLE, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pIAI[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER};
std::uint16_t pIA[] = {TYPE_INTEGER, TYPE_ANY};
std::uint16_t pIAIIIA[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_ANY};
std::uint16_t pISS[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING};
std::uint16_t pASAI[] = {TYPE_ANY, TYPE_STRING, TYPE_ANY, TYPE_INTEGER};
std::uint16_t pASA[] = {TYPE_ANY, TYPE_STRING, TYPE_ANY};
std::uint16_t pAAA[] = {TYPE_ANY, TYPE_ANY, TYPE_ANY};
std::uint16_t pAIII[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pAIIISI[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_STRING, TYPE_INTEGER};
std::uint16_t pAIIS[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_STRING};
std::uint16_t pAI[] = {TYPE_ANY, TYPE_INTEGER};
std::uint16_t pAIAAA[] = {TYPE_ANY, TYPE_INTEGER, TYPE_ANY, TYPE_ANY, TYPE_ANY};
std::uint16_t pAIIIII[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pSIII[] = {TYPE_STRING, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pIAI_[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER};
std::uint16_t pII[] = {TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pISSIS[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING, TYPE_INTEGER, TYPE_STRING};
std::uint16_t pAS[] = {TYPE_ANY, TYPE_STRING};
std::uint16_t pAD[] = {TYPE_ANY, TYPE_DOUBLE};
std::uint16_t pAAAA[] = {TYPE_ANY, TYPE_ANY, TYPE_ANY, TYPE_ANY};
std::uint16_t pIIII[] = {TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
std::uint16_t pAA[] = {TYPE_ANY, TYPE_ANY};

// By-reference marks.
std::uint8_t r000001[] = {0, 0, 0, 0, 0, 1};
// Each digit in the name is the mark of one parameter, left to right. GetProp pairs r001 with
// pASA, so its third parameter, the second ANY, is by reference. A row without such parameters has
// nullptr in place of a list.
std::uint8_t r001[] = {0, 0, 1};
std::uint8_t r011[] = {0, 1, 1};
std::uint8_t r0110[] = {0, 1, 1, 0};
std::uint8_t r00111[] = {0, 0, 1, 1, 1};
std::uint8_t r01[] = {0, 1};
std::uint8_t r1111[] = {1, 1, 1, 1};
std::uint8_t r11[] = {1, 1};

// Short names for the result column of the rows below; the parameter lists spell their types out.
constexpr std::uint16_t B = TYPE_BYTE, I = TYPE_INTEGER, D = TYPE_DOUBLE, S = TYPE_STRING;

// The name is used twice: as the text scripts look up and, with Bi in front, as the handler.
// ROW(Cos, ...) yields "Cos" and &BiCos, so a row without a declared handler does not compile.
#define ROW(name, result, count, byref, types, group) \
  SystemFUNC { {#name, result, 0, count, byref, types, nullptr}, &Bi##name, group, 0 }
// Keeps the real name and signature but points at the shared placeholder, so a script using the
// function can be compiled and checked before a player has installed the handler.
#define PLAYER_ROW(name, result, count, byref, types, group) \
  SystemFUNC { {#name, result, 0, count, byref, types, nullptr}, &BiNeedsPlayer, group, 0 }

}  // namespace

// The position of a row is its id: Abs is 0x10000, Atn 0x10001, and InStr, the fourteenth row,
// 0x1000D. Inserting or moving a row renumbers those after it, which breaks any code that keeps
// ids or row numbers. kBuiltinCount has to change with the number of rows: too many do not
// compile, while too few leave zeroed rows with a null name and handler at the end.
SystemFUNC SystemFunc[kBuiltinCount] = {
    ROW(Abs, D, 1, nullptr, pD, BG_MATH),
    ROW(Atn, D, 1, nullptr, pD, BG_MATH),
    ROW(Cos, D, 1, nullptr, pD, BG_MATH),
    ROW(Exp, D, 1, nullptr, pD, BG_MATH),
    ROW(Fix, I, 1, nullptr, pD, BG_MATH),
    ROW(Int, I, 1, nullptr, pD, BG_MATH),
    ROW(Log, D, 1, nullptr, pD, BG_MATH),
    ROW(Sgn, B, 1, nullptr, pD, BG_MATH),
    ROW(Sin, D, 1, nullptr, pD, BG_MATH),
    ROW(Sqr, D, 1, nullptr, pD, BG_MATH),
    ROW(Tan, D, 1, nullptr, pD, BG_MATH),
    ROW(Randomize, D, 1, nullptr, pD, BG_MATH),
    ROW(Rnd, D, 1, nullptr, pD, BG_MATH),
    ROW(InStr, I, 4, nullptr, pISSI, BG_STRINGS),
    ROW(Str, S, 1, nullptr, pD, BG_STRINGS),
    ROW(StrComp, B, 3, nullptr, pSSI, BG_STRINGS),
    ROW(StrConv, S, 2, nullptr, pSI, BG_STRINGS),
    ROW(Chr, S, 1, nullptr, pI, BG_STRINGS),
    ROW(LCase, S, 1, nullptr, pS, BG_STRINGS),
    ROW(UCase, S, 1, nullptr, pS, BG_STRINGS),
    ROW(LTrim, S, 1, nullptr, pS, BG_STRINGS),
    ROW(RTrim, S, 1, nullptr, pS, BG_STRINGS),
    ROW(Trim, S, 1, nullptr, pS, BG_STRINGS),
    ROW(Repeat, S, 2, nullptr, pIS, BG_STRINGS),
    ROW(Space, S, 1, nullptr, pI, BG_STRINGS),
    ROW(Asc, I, 1, nullptr, pS, BG_STRINGS),
    ROW(Left, S, 2, nullptr, pSI, BG_STRINGS),
    ROW(Right, S, 2, nullptr, pSI, BG_STRINGS),
    ROW(Mid, S, 3, nullptr, pSII, BG_STRINGS),
    ROW(Len, I, 1, nullptr, pS, BG_STRINGS),
    ROW(Val, D, 1, nullptr, pS, BG_STRINGS),
    ROW(LineCount, I, 1, nullptr, pS, BG_STRINGS),
    ROW(GetLine, S, 2, nullptr, pSI, BG_STRINGS),
    ROW(GetYear, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetMonth, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetDay, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetHour, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetMinute, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetSecond, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetMilliSecond, I, 0, nullptr, nullptr, BG_TIME),
    ROW(GetPlaySecond, D, 0, nullptr, nullptr, BG_TIME),
    ROW(WeekDay, I, 3, nullptr, pIII, BG_TIME),
    PLAYER_ROW(GotoNextPage, I, 1, nullptr, pI, BG_PAGES),
    PLAYER_ROW(GotoPrevPage, I, 1, nullptr, pI, BG_PAGES),
    PLAYER_ROW(GotoNamedPage, I, 2, nullptr, pSI, BG_PAGES),
    PLAYER_ROW(PopupNamedPage, I, 2, nullptr, pSI, BG_PAGES),
    PLAYER_ROW(EraseNamedPage, I, 1, nullptr, pS, BG_PAGES),
    PLAYER_ROW(ReturnFromPage, I, 0, nullptr, nullptr, BG_PAGES),
    PLAYER_ROW(NextSubPage, I, 1, nullptr, pI, BG_PAGES),
    PLAYER_ROW(PrevSubPage, I, 1, nullptr, pI, BG_PAGES),
    PLAYER_ROW(SelectSubPage, I, 2, nullptr, pSI, BG_PAGES),
    PLAYER_ROW(ExitPlaying, I, 0, nullptr, nullptr, BG_PAGES),
    PLAYER_ROW(PlayOtherTitle, I, 4, nullptr, pSISI, BG_PAGES),
    PLAYER_ROW(ExecuteProgram, I, 2, nullptr, pSI, BG_PAGES),
    PLAYER_ROW(InternetWWW, I, 1, nullptr, pS, BG_PAGES),
    PLAYER_ROW(GetCurPageName, S, 1, nullptr, pI, BG_PAGES),
    PLAYER_ROW(GetLastSubPageName, S, 1, nullptr, pI, BG_PAGES),
    PLAYER_ROW(OffsetObject, I, 4, nullptr, pIAII, BG_EFFECTS),
    PLAYER_ROW(FlashObject, I, 6, nullptr, pIAIDII, BG_EFFECTS),
    PLAYER_ROW(AppearObject, I, 3, nullptr, pIAI, BG_EFFECTS),
    PLAYER_ROW(EraseObject, I, 2, nullptr, pIA, BG_EFFECTS),
    PLAYER_ROW(MoveObject, I, 6, r000001, pIAIIIA, BG_EFFECTS),
    PLAYER_ROW(Delay, I, 1, nullptr, pD, BG_EFFECTS),
    PLAYER_ROW(SendCommand, I, 3, nullptr, pISS, BG_EFFECTS),
    PLAYER_ROW(BeginConcurrence, I, 0, nullptr, nullptr, BG_EFFECTS),
    PLAYER_ROW(ConcurrenceStep, I, 0, nullptr, nullptr, BG_EFFECTS),
    PLAYER_ROW(IsConcurrenceEnd, I, 1, nullptr, pI, BG_EFFECTS),
    ROW(RGB, I, 3, nullptr, pIII, BG_OBJECTS),
    PLAYER_ROW(ObjectNo, I, 1, nullptr, pS, BG_OBJECTS),
    PLAYER_ROW(SetProp, I, 4, nullptr, pASAI, BG_OBJECTS),
    PLAYER_ROW(GetProp, I, 3, r001, pASA, BG_OBJECTS),
    PLAYER_ROW(GetCenterPos, I, 3, r011, pAAA, BG_OBJECTS),
    PLAYER_ROW(SetCenterPos, I, 4, nullptr, pAIII, BG_OBJECTS),
    PLAYER_ROW(ChangeText, I, 6, nullptr, pAIIISI, BG_OBJECTS),
    PLAYER_ROW(ChangeTextByFormu, I, 6, nullptr, pAIIISI, BG_OBJECTS),
    PLAYER_ROW(SearchText, I, 4, r0110, pAIIS, BG_OBJECTS),
    PLAYER_ROW(GetParaText, S, 2, nullptr, pAI, BG_OBJECTS),
    PLAYER_ROW(UpdateChange, I, 0, nullptr, nullptr, BG_OBJECTS),
    PLAYER_ROW(PolyNodeCount, I, 1, nullptr, pA, BG_OBJECTS),
    PLAYER_ROW(GetPolyNode, I, 5, r00111, pAIAAA, BG_OBJECTS),
    PLAYER_ROW(SetPolyNode, I, 6, nullptr, pAIIIII, BG_OBJECTS),
    PLAYER_ROW(DeletePolyNode, I, 3, nullptr, pAIII, BG_OBJECTS),
    PLAYER_ROW(InsertPolyNode, I, 6, nullptr, pAIIIII, BG_OBJECTS),
    ROW(FileOpen, I, 4, nullptr, pSIII, BG_FILES),
    ROW(FileClose, I, 1, nullptr, pI, BG_FILES),
    ROW(FileInput, I, 2, r01, pIA, BG_FILES),
    ROW(FilePrint, I, 3, nullptr, pIAI_, BG_FILES),
    ROW(FileLineInput, I, 2, r01, pIA, BG_FILES),
    ROW(FileGet, I, 2, r01, pIA, BG_FILES),
    ROW(FilePut, I, 2, nullptr, pIA, BG_FILES),
    ROW(FileReset, I, 0, nullptr, nullptr, BG_FILES),
    ROW(FileSeek, I, 2, nullptr, pII, BG_FILES),
    ROW(FileLoc, I, 1, nullptr, pI, BG_FILES),
    ROW(FileSize, I, 1, nullptr, pS, BG_FILES),
    ROW(DirFirst, S, 1, nullptr, pS, BG_FILES),
    ROW(DirNext, S, 0, nullptr, nullptr, BG_FILES),
    ROW(GetDir, S, 1, nullptr, pI, BG_FILES),
    ROW(ChDir, I, 1, nullptr, pS, BG_FILES),
    ROW(FileAttr, I, 1, nullptr, pS, BG_FILES),
    ROW(GetFileName, S, 5, nullptr, pISSIS, BG_FILES),
    PLAYER_ROW(ChangeMediaFile, I, 2, nullptr, pAS, BG_MEDIA),
    PLAYER_ROW(StartPlayMedia, I, 1, nullptr, pA, BG_MEDIA),
    PLAYER_ROW(EndPlayMedia, I, 1, nullptr, pA, BG_MEDIA),
    PLAYER_ROW(GetMediaLength, D, 1, nullptr, pA, BG_MEDIA),
    PLAYER_ROW(GetMediaPos, D, 1, nullptr, pA, BG_MEDIA),
    PLAYER_ROW(SeekMedia, I, 2, nullptr, pAD, BG_MEDIA),
    PLAYER_ROW(PauseMedia, I, 1, nullptr, pA, BG_MEDIA),
    PLAYER_ROW(ContinueMedia, I, 1, nullptr, pA, BG_MEDIA),
    PLAYER_ROW(PlaySimpleSound, I, 1, nullptr, pS, BG_MEDIA),
    PLAYER_ROW(GetCaption, S, 0, nullptr, nullptr, BG_WINDOW),
    PLAYER_ROW(SetCaption, I, 1, nullptr, pS, BG_WINDOW),
    PLAYER_ROW(GetWindowPos, I, 4, r1111, pAAAA, BG_WINDOW),
    PLAYER_ROW(SetWindowPos, I, 4, nullptr, pIIII, BG_WINDOW),
    PLAYER_ROW(GetCursorPos, I, 2, r11, pAA, BG_WINDOW),
    PLAYER_ROW(SetCursorPos, I, 2, nullptr, pII, BG_WINDOW),
    PLAYER_ROW(GetPlaySize, I, 2, r11, pAA, BG_WINDOW),
    PLAYER_ROW(GetWindowHandle, I, 0, nullptr, nullptr, BG_WINDOW),
    PLAYER_ROW(GetLastKey, I, 0, nullptr, nullptr, BG_WINDOW),
    PLAYER_ROW(IsKeyDown, I, 1, nullptr, pI, BG_WINDOW),
    ROW(GetInputState, I, 0, nullptr, nullptr, BG_WINDOW),
};
const std::uint32_t SystemFuncCount = kBuiltinCount;

namespace {
// The handlers the table was built with, so that an installed one can be
// taken back.
struct OwnHANDLERS {
  BuiltinHANDLER h[kBuiltinCount];
  // Copies whatever the table holds at that moment, so it has to run before the first handler is
  // replaced.
  OwnHANDLERS() {
    for (int r = 0; r < kBuiltinCount; ++r) h[r] = SystemFunc[r].handler;
  }
};
// The snapshot is made on the first call and kept for the rest of the program. Code that writes a
// handler must come through here first, as SetBuiltinHandler does; otherwise the replacement would
// be recorded as the row's own.
OwnHANDLERS& OwnHandlers() {
  static OwnHANDLERS own;
  return own;
}
}  // namespace

// The type decides which field is read, so the double and text fields are only fillers here.
#define INT_CONST(name, value) SystemCONST{name, TYPE_INTEGER, value, 0.0, nullptr}

// The entry with the null name must stay last, since the search has no other end. Colours keep red
// in the lowest byte: COLOR_RED is 0x0000FF, and COLOR_YELLOW, red plus green, is 0x00FFFF. The
// FA_ values are the Windows file attribute bits and can be combined.
const SystemCONST SystemConst[] = {
    SystemCONST{"PI", TYPE_DOUBLE, 0, 3.141592653589793, nullptr},
    INT_CONST("TRUE", 1),
    INT_CONST("FALSE", 0),
    INT_CONST("OM_APPEND", 1),
    INT_CONST("OM_BINARY", 4),
    INT_CONST("OM_INPUT", 2),
    INT_CONST("OM_OUTPUT", 3),
    INT_CONST("OM_RANDOM", 5),
    INT_CONST("OA_READ", 1),
    INT_CONST("OA_WRITE", 2),
    INT_CONST("OA_READWRITE", 3),
    INT_CONST("PRN_CLOSETO", 0),
    INT_CONST("PRN_NEWLINE", 1),
    INT_CONST("PRN_TABPOS", 2),
    INT_CONST("GD_CURDIR", 0),
    INT_CONST("GD_WINDIR", 1),
    INT_CONST("GD_SYSDIR", 2),
    INT_CONST("GD_TITLEDIR", 3),
    INT_CONST("GD_EXEDIR", 4),
    INT_CONST("FA_READONLY", 1),
    INT_CONST("FA_HIDDEN", 2),
    INT_CONST("FA_SYSTEM", 4),
    INT_CONST("FA_DIRECTORY", 0x10),
    INT_CONST("FA_ARCHIVE", 0x20),
    INT_CONST("FA_NORMAL", 0x80),
    INT_CONST("COLOR_RED", 0x0000FF),
    INT_CONST("COLOR_GREEN", 0x00FF00),
    INT_CONST("COLOR_BLUE", 0xFF0000),
    INT_CONST("COLOR_BLACK", 0x000000),
    INT_CONST("COLOR_WHITE", 0xFFFFFF),
    INT_CONST("COLOR_YELLOW", 0x00FFFF),
    INT_CONST("COLOR_MAGENTA", 0xFF00FF),
    INT_CONST("COLOR_CYAN", 0xFFFF00),
    INT_CONST("COLOR_GRAY", 0x808080),
    INT_CONST("COLOR_DKRED", 0x000080),
    INT_CONST("COLOR_DKGREEN", 0x008000),
    INT_CONST("COLOR_DKYELLOW", 0x008080),
    INT_CONST("COLOR_DKBLUE", 0x800000),
    INT_CONST("COLOR_DKMAGENTA", 0x800080),
    INT_CONST("COLOR_CREAM", 0xF0FBFF),
    INT_CONST("COLOR_LTGRAY", 0xA0A0A0),
    SystemCONST{nullptr, 0, 0, 0.0, nullptr},
};

// Compares row by row and stops at the first match, so of two rows with equal names the later one
// could not be reached by name. A null name counts as not found.
int FindBuiltinRow(const char* name) {
  if (!name) return -1;
  for (int r = 0; r < kBuiltinCount; ++r)
    if (ScriptNameEqual(SystemFunc[r].name, name)) return r;
  return -1;
}

const SystemCONST* FindBuiltinConst(const char* name) {
  if (!name) return nullptr;
  for (const SystemCONST* c = SystemConst; c->name; ++c)
    if (ScriptNameEqual(c->name, name)) return c;
  return nullptr;
}

// The last valid id is 0x10077, for row 119. The pointer leads into the live table, not to a copy,
// so a handler installed later is seen through it.
SystemFUNC* BuiltinRowOfId(int id) {
  if (id < kBuiltinBase || id >= kBuiltinBase + kBuiltinCount) return nullptr;
  return &SystemFunc[id - kBuiltinBase];
}

// A row number outside the table is ignored without notice.
void SetBuiltinHandler(int row, BuiltinHANDLER handler) {
  if (row < 0 || row >= kBuiltinCount) return;
  // Fetched before the write below, even when a handler is given: the first call takes the
  // snapshot, which must still see the untouched table.
  BuiltinHANDLER own = OwnHandlers().h[row];
  SystemFunc[row].handler = handler ? handler : own;
}

VALUE* NewIntValue(std::int32_t n) {
  auto* v = new VALUE{};
  v->i = n;
  return v;
}

// Packs two integers into one value, a in the low 32 bits and b in the high ones.
VALUE* NewPairValue(std::int32_t a, std::int32_t b) {
  auto* v = new VALUE{};
  // Going through the unsigned type keeps a negative a from spreading its sign over b. For a = -1
  // and b = 2 the result is 0x00000002FFFFFFFF; widened directly, -1 would set all 64 bits and b
  // would be lost.
  std::uint64_t lo = static_cast<std::uint32_t>(a), hi = static_cast<std::uint32_t>(b);
  v->raw = lo | (hi << 32);
  return v;
}

// A null text becomes an empty one. The copy made here is handed straight on, so the caller keeps
// its own text.
VALUE* NewStringValue(const char* text) { return NewOwnedStringValue(ScriptStrDup(text ? text : "")); }

// Takes over the text from the moment of the call, even if it fails, so the caller must not free
// it afterwards. The block must be one that std::free accepts.
VALUE* NewOwnedStringValue(char* text) {
  VALUE* v = nullptr;
  try {
    v = new VALUE{};
  } catch (...) {
    // Without this the text would leak when the record cannot be allocated, as no one else owns it
    // any more.
    std::free(text);
    throw;
  }
  v->s = text;
  return v;
}

VALUE* NewDoubleValue(double d) {
  auto* v = new VALUE{};
  v->d = d;
  return v;
}

// Writes only element 0, even for an array, and returns 1 when the text was stored. A missing
// variable, missing elements or a type that is not text give 0 and change nothing.
int StoreTextInVar(VarVALUE* var, const char* text, std::size_t n) {
  if (!var || !var->elems) return 0;
  VALUE& e = var->elems[0];
  if (var->type == TYPE_STRING) {
    // The copy comes before the free because the text may point into the old value; freeing first
    // would then copy from released memory.
    char* copy = ScriptStrDupN(text, n);
    std::free(e.s);
    e.s = copy;
    return 1;
  }
  if (var->type == TYPE_FIXSTR) {
    if (!e.f) return 0;
    // A negative length counts as 0, since the cast alone would turn it into a huge capacity.
    std::size_t cap = e.f->n < 0 ? 0 : static_cast<std::size_t>(e.f->n);
    std::size_t k = n < cap ? n : cap;
    std::memcpy(e.f->text, text, k);
    // The terminator follows the copied bytes, so the buffer needs one byte beyond its length. Six
    // bytes "ABCDEF" into a STRING*4 give k = 4, "ABCD" and a zero at index 4. With a shorter text
    // the bytes after the terminator keep their old contents.
    e.f->text[k] = 0;
    return 1;
  }
  return 0;
}

// A missing variable and an unsupported type also give 0, so a caller cannot tell them from a
// stored zero.
double VarNumber(const VarVALUE* var) {
  if (!var || !var->elems) return 0;
  const VALUE& e = var->elems[0];
  if (IsIntType(var->type)) return e.i;
  if (IsDoubleType(var->type)) return e.d;
  if (var->type == TYPE_STRING) return ScriptParseNumber(e.s ? e.s : "");
  if (var->type == TYPE_FIXSTR) return ScriptParseNumber(FixText(e.f));
  return 0;
}

// Returns 1 after storing into element 0. BYTE and SHORT use the same 32-bit field as INTEGER and
// the number is not narrowed, so 300 stored in a BYTE variable stays 300 there. DOUBLE and SINGLE
// both take it as a double, which holds every 32-bit integer exactly.
int StoreIntInVar(VarVALUE* var, std::int32_t n) {
  if (!var || !var->elems) return 0;
  VALUE& e = var->elems[0];
  switch (var->type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER: e.i = n; return 1;
    case TYPE_DOUBLE:
    case TYPE_SINGLE: e.d = n; return 1;
    default: break;
  }
  return 0;
}

// The row is not consulted: a zero-filled record reads as 0, 0.0 or a null text pointer, so it
// fits whatever result type the row has.
VALUE* BuiltinZeroResult(const SystemFUNC&) { return new VALUE{}; }

// Leaves the status as it was, so the call itself reports no error. Its address doubles as the
// mark by which BuiltinNeedsPlayer recognises a row, so such rows must share this one function.
VALUE* BiNeedsPlayer(ScriptRUNNER*, void**, int*) { return new VALUE{}; }

// Looks at the initial handler rather than the current one, so the answer stays true after a
// player has installed its own.
bool BuiltinNeedsPlayer(int row) {
  return row >= 0 && row < kBuiltinCount && OwnHandlers().h[row] == &BiNeedsPlayer;
}

// With playerRows 0 a player row looks like an unknown name, even if its handler has been
// installed. "Cos" gives 0x10002 either way, while "Delay" gives 0x1003E with player rows and -1
// without.
int BuiltinLookupId(const char* name, int playerRows) {
  int row = FindBuiltinRow(name);
  if (row < 0 || (!playerRows && BuiltinNeedsPlayer(row))) return -1;
  return kBuiltinBase + row;
}

// Only the field that matches the type is written, so the reader must check the type first. The
// type is narrowed to 8 bits, which the type codes used in the constant table have to fit.
void BuiltinGetConstant(const char* name, CONSTVALUE* rec) {
  const SystemCONST* c = FindBuiltinConst(name);
  if (!c || !rec) return;
  rec->type = static_cast<std::uint8_t>(c->type);
  if (IsIntType(c->type))
    rec->v.i = c->i;
  else if (IsDoubleType(c->type))
    rec->v.d = c->d;
  else if (c->type == TYPE_STRING)
    rec->v.s = ScriptStrDup(c->s ? c->s : "");
}

// Reads the handler at call time, so a replacement takes effect with the next call, even for ids
// looked up earlier. For an unknown id the status is not touched; the null result is the only
// sign.
VALUE* BuiltinCall(ScriptRUNNER* runner, int id, void** args, int* status) {
  SystemFUNC* row = BuiltinRowOfId(id);
  return row ? row->handler(runner, args, status) : nullptr;
}
