// Script values: the 8-byte VALUE whose meaning depends on a type code kept
// beside it, the fixed-length text block, TYPE values and variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Type codes used everywhere in the engine.
enum : std::uint16_t {
  TYPE_ANY = 0,
  TYPE_BYTE = 1,
  TYPE_SHORT = 2,
  TYPE_INTEGER = 3,
  TYPE_DOUBLE = 4,
  TYPE_SINGLE = 5,
  TYPE_STRING = 6,
  TYPE_FIXSTR = 7,  // STRING*n
  STRUCTBEGIN = 8,  // first TYPE of a code buffer
  GLOBALSTRUCT = 0x8000  // first TYPE of the global context
};

inline bool IsUserType(unsigned t) { return (t & 0x8000u) != 0 || t >= STRUCTBEGIN; }
inline bool IsIntType(unsigned t) { return t >= TYPE_BYTE && t <= TYPE_INTEGER; }
inline bool IsDoubleType(unsigned t) { return t == TYPE_DOUBLE || t == TYPE_SINGLE; }
inline bool IsNumType(unsigned t) { return t >= TYPE_BYTE && t <= TYPE_SINGLE; }
inline bool IsTextType(unsigned t) { return t == TYPE_STRING || t == TYPE_FIXSTR; }

// Fixed-length text: n bytes of text and one NUL; the text ends at the first
// NUL within the n bytes.
struct FixSTR {
  std::int32_t n;
  char text[1];
};

struct VarVALUE;

// A TYPE value: one variable per member, in declaration order.
struct StructVALUE {
  std::vector<VarVALUE> members;
};

union VALUE {
  std::int32_t i;   // BYTE, SHORT, INTEGER (never narrowed)
  double d;         // DOUBLE, SINGLE
  char* s;          // STRING: owned, never null in a live value
  FixSTR* f;        // STRING*n
  StructVALUE* m;   // TYPE
  VarVALUE* v;      // ANY: the slot holds a whole variable
  std::uint64_t raw;
};
static_assert(sizeof(VALUE) == 8);

// A variable, also each member of a TYPE value.
struct VarVALUE {
  std::uint16_t type = TYPE_INTEGER;
  std::int32_t dims = 0;             // 0 scalar, -1 dynamic not yet REDIMmed, else 1-20
  std::int32_t* sizes = nullptr;     // shared with the definition unless ownSizes
  VALUE* elems = nullptr;            // Count() values; not owned when view
  std::int32_t fixLen = 0;           // n of STRING*n elements
  bool ownSizes = false;
  bool view = false;

  std::int64_t Count() const {
    if (dims == 0) return 1;
    if (dims < 0 || !sizes) return 0;
    // Saturates far above anything that can be allocated.
    constexpr std::int64_t kHuge = std::int64_t{1} << 40;
    std::int64_t n = 1;
    for (int k = 0; k < dims; ++k) {
      std::int64_t s = sizes[k] < 0 ? 0 : sizes[k];
      if (s != 0 && n > kHuge / s) return kHuge;
      n *= s;
    }
    return n;
  }
};

// Text helpers for values: texts are malloc'd so that hosts and built-ins
// can hand them over with the C library's allocator. A block that cannot be
// had throws std::bad_alloc, as new does: the run that asked for it ends
// with its out-of-memory status.
void* ScriptTextAlloc(std::size_t bytes, bool zeroed = false);

// Work done by the running scripts since the host's last break check, in
// statements: ScriptRUNNER::CheckBreak counts one for each statement and
// loop round, and texts and arrays made, copied, compared or scanned add one
// for every kScriptBytesPerStep bytes they move (about the time of a plain
// statement), so that statements moving megabytes bring the check as soon as
// thousands of plain statements do.
extern std::uint64_t g_scriptWork;
constexpr std::size_t kScriptBytesPerStep = 256;
inline void ScriptCountBytes(std::size_t bytes) { g_scriptWork += bytes / kScriptBytesPerStep; }
// Work the host measured otherwise (the time a built-in took), in statements.
inline void ScriptCountWork(std::uint64_t statements) { g_scriptWork += statements; }

// Long work inside one statement. A built-in or an operation that moves
// megabytes does it in pieces of about kScriptPieceBytes, each counted as
// it is done (ScriptWorkPiece); once a statement's pieces have moved
// kScriptStatementQuietBytes, the host's break check is asked as a new
// statement would ask it, once every kScriptPieceBytes however small the
// pieces, and a check that says stop (the player is
// closing, a condition or a program ran past its bound) abandons the
// statement: ScriptSTOPPED is thrown, what the statement made is given back
// on the way out, and the run ends as the check ends it between statements
// (SCRIPT_ABORT). Only statements of a run are abandoned: binding variables
// and work outside a run go on to their end.
constexpr std::size_t kScriptPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kScriptStatementQuietBytes = std::size_t{4} << 20;
struct ScriptSTOPPED {};
// Bytes the pieces of the running statement have moved; each statement and
// loop round starts it again.
extern std::size_t g_scriptStatementBytes;
// A piece of n bytes done; counted is true when its work was counted
// already (a text block's filling is counted when the block is made).
void ScriptWorkPiece(std::size_t n, bool counted = false);
// piece(at, n) over [0, total) in pieces of kScriptPieceBytes, in order.
template <class PIECE>
void ScriptInPieces(std::size_t total, bool counted, PIECE&& piece) {
  for (std::size_t at = 0; at < total; at += kScriptPieceBytes) {
    const std::size_t n = total - at < kScriptPieceBytes ? total - at : kScriptPieceBytes;
    piece(at, n);
    ScriptWorkPiece(n, counted);
  }
}
// A run (a program, a condition) or a binding of variables, which may begin
// inside a statement of another run (a built-in's wait steps the player, a
// dialog's loop plays on): the outer statement's counts are kept aside and
// given back when it ends (the inner work is added to the outer's, none is
// lost), and whether pieces may abandon a statement is the inner one's
// meanwhile.
class ScriptWorkSCOPE {
 public:
  explicit ScriptWorkSCOPE(bool running);
  ~ScriptWorkSCOPE();
  ScriptWorkSCOPE(const ScriptWorkSCOPE&) = delete;
  ScriptWorkSCOPE& operator=(const ScriptWorkSCOPE&) = delete;

 private:
  std::uint64_t m_work;
  std::size_t m_bytes;
  bool m_running;
};
// strlen, counted as work.
inline std::size_t ScriptMeasureText(const char* s) {
  std::size_t n = std::strlen(s);
  ScriptCountBytes(n);
  return n;
}
// What one value of an array costs to make, copy or free, in bytes moved:
// its slot, and the block of a text it owns.
constexpr std::size_t kScriptBytesPerElement = 32;
char* ScriptStrDup(const char* s);
// strcmp, with the bytes compared counted as work.
int ScriptCompareTexts(const char* a, const char* b);
char* ScriptStrDupN(const char* s, std::size_t n);
FixSTR* NewFixStr(std::int32_t n, const char* text);  // text may be null
// Growing a text in place, `s = s + x`, in time of the bytes added:
// the length of an owned text (the first NUL ends it), known without reading
// it when it grew by appending;
std::size_t ScriptTextLength(const char* text);
// n bytes appended to the owned text *text of length len, its block grown
// with room to spare when it is full (add may point into the text itself);
// throws std::bad_alloc as ScriptTextAlloc does, the text left as it was;
void ScriptTextAppend(char** text, std::size_t len, const char* add, std::size_t n);
// an owned text cut back to len bytes (after a failed append);
void ScriptTextCut(char* text, std::size_t len);
// and what is known of the text at this address (null: of all texts)
// forgotten, after code other than these wrote into it.
void ScriptTextForget(const void* text);
inline const char* FixText(const FixSTR* f) { return f ? f->text : ""; }
