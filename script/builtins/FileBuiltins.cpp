// File and folder built-ins: 20 file slots with plain reads and writes at a
// position, text fields and lines, binary records, folder listing and the
// file dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/PathMap.h"
#include "platform/mfc/FileDialog.h"
#include "script/ScriptNumber.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"
#include "script/builtins/BuiltinHandlers.h"
#include "script/builtins/RunState.h"
#include "script/builtins/ScriptFiles.h"
#include "script/builtins/TextLines.h"

namespace {

// File number k lives at index k - 1. The owner field tells apart the files of different play
// windows that share this table.
ScriptFILE g_files[kScriptFileSlots];
// The whole process has one search, so a new DirFirst ends the listing that was running before.
HANDLE g_search = INVALID_HANDLE_VALUE;

// Text fields and lines are looked for in the next 4095 bytes.
constexpr std::uint32_t kTextWindow = 4095;
// A STRING of the binary layout holds fewer bytes than this.
constexpr std::uint32_t kMaxBinaryString = 32000;

// Assigning a fresh ScriptFILE sets the handle back to INVALID_HANDLE_VALUE, which is what marks
// the slot as free. Calling this on a slot that is already free does no harm, and ResetScriptFiles
// relies on that.
void CloseSlot(ScriptFILE& f) {
  if (f.file != INVALID_HANDLE_VALUE) CloseHandle(f.file);
  f = ScriptFILE{};
}

void EndSearch() {
  if (g_search != INVALID_HANDLE_VALUE) FindClose(g_search);
  g_search = INVALID_HANDLE_VALUE;
}

// The slot of a file number for the running script's play window, or null
// with status 0x4501.
ScriptFILE* SlotFor(std::int32_t number, int* status) {
  // The owner must match the current window, so a script cannot use a number that another window's
  // script opened. Without a current window no number is valid.
  PlayFRAME* window = TheScriptRunState().window;
  if (number >= 1 && number <= kScriptFileSlots) {
    ScriptFILE& f = g_files[number - 1];
    if (f.file != INVALID_HANDLE_VALUE && window && f.owner == window) return &f;
  }
  *status = BST_NO_FILE;
  return nullptr;
}

bool IsRecordMode(const ScriptFILE& f) { return f.mode == 4 || f.mode == 5; }
bool IsInputMode(const ScriptFILE& f) { return f.mode == 2; }
bool IsPrintMode(const ScriptFILE& f) { return f.mode == 1 || f.mode == 3; }
// A binary or random file may have been opened for reading only, so FilePut asks for the writable
// flag as well as the mode.
bool IsPutMode(const ScriptFILE& f) { return IsRecordMode(f) && f.writable; }

// The slot of the file number in argument 0 when its mode allows the
// operation; otherwise null with status 0x4501 or 0x4502.
ScriptFILE* UsableSlot(void** args, int* status, bool (*allowed)(const ScriptFILE&)) {
  // When SlotFor answers null it has already set the status, so only a mode mismatch is reported
  // here.
  ScriptFILE* f = SlotFor(ArgInt(args, 0), status);
  if (f && !allowed(*f)) {
    *status = BST_WRONG_MODE;
    return nullptr;
  }
  return f;
}

// n bytes at the position, all inside the file.
bool ReadAt(ScriptFILE& f, void* out, std::uint32_t n) {
  // The sum is made in 64 bits so that a large n cannot wrap round and pass the test. A read that
  // would cross the end takes nothing and leaves the position alone.
  if (static_cast<std::uint64_t>(f.position) + n > f.size) return false;
  // An empty read succeeds even at the end of the file, as for a STRING of length 0 stored last.
  if (n == 0) return true;
  // The position is within size here, and size stays at or below 0x7FFFFFFF, so the cast cannot
  // turn negative and no valid offset equals INVALID_SET_FILE_POINTER.
  if (SetFilePointer(f.file, static_cast<LONG>(f.position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    return false;
  DWORD got = 0;
  ScriptCountBytes(n);
  if (!ReadFile(f.file, out, n, &got, nullptr) || got != n) return false;
  // The position moves only after all n bytes have arrived; a short read counts as a failure.
  f.position += n;
  return true;
}

// Writes n bytes at the position; the file grows when they reach past its
// end.
bool WriteAt(ScriptFILE& f, const void* data, std::uint32_t n) {
  if (!f.writable) return false;
  // Keeps the end of the file within a positive LONG, which the seeks here and in ReadAt depend
  // on.
  if (static_cast<std::uint64_t>(f.position) + n > 0x7FFFFFFFu) return false;
  if (n == 0) return true;
  if (SetFilePointer(f.file, static_cast<LONG>(f.position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    return false;
  DWORD put = 0;
  ScriptCountBytes(n);
  if (!WriteFile(f.file, data, n, &put, nullptr) || put != n) return false;
  f.position += n;
  // The size is tracked here instead of being asked from the system again, so that ReadAt and
  // FileSeek see the grown file at once.
  if (f.position > f.size) f.size = f.position;
  return true;
}

// The next bytes from the position: the text window, where fields and
// lines are looked for, and up to two bytes behind it, so that a line end
// or separator that begins at the window's last byte or right after it is
// passed whole (a CR at the window's end and its LF behind it).
struct TextWINDOW {
  std::string bytes;  // the window and what follows it
  std::size_t size = 0;  // bytes of the window

  std::string Window() const { return bytes.substr(0, size); }
  // Offsets past the end answer a zero byte, so PassLineEnd may look at i + 1 even when a CR is
  // the last byte of the file.
  char At(std::size_t i) const { return i < bytes.size() ? bytes[i] : '\0'; }
  // Passes a CR, a CR LF or an LF at i; answers the offset behind it.
  std::size_t PassLineEnd(std::size_t i) const {
    if (At(i) == '\r') return At(i + 1) == '\n' ? i + 2 : i + 1;
    return At(i) == '\n' ? i + 1 : i;
  }
};

// Looks ahead without consuming anything. The position must not lie past the size, or the unsigned
// subtraction below would wrap; both callers return first when they are at the end.
TextWINDOW Peek(ScriptFILE& f) {
  TextWINDOW w;
  std::uint32_t n = f.size - f.position;
  w.size = n < kTextWindow ? n : kTextWindow;
  // With 5000 bytes left, size is 4095 and bytes holds 4097. With 4096 left, bytes holds all 4096
  // and only one of them lies behind the window.
  if (n > kTextWindow + 2) n = kTextWindow + 2;
  w.bytes.assign(n, '\0');
  std::uint32_t at = f.position;
  if (!ReadAt(f, w.bytes.data(), n)) {
    w.bytes.clear();
    w.size = 0;
  }
  // ReadAt has moved the position, so it is put back; the caller then advances by just what it
  // used up.
  f.position = at;
  return w;
}

// ---- binary layout

struct ByteWRITER {
  // The whole value is gathered in memory first, so FilePut can still refuse it or pad it before
  // the file is touched.
  std::vector<std::uint8_t> bytes;
  bool tooLong = false;
  void Put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void Put32(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    Put(b, 4);
  }
};

// Declared ahead because PutVar and PutValue call each other: a user type holds variables, and
// each of those holds values.
void PutValue(ByteWRITER& w, const VALUE& v, int type, std::int32_t fixLen);

// Array elements follow one another with no count in front, so the file must be read back into a
// variable of the same shape.
void PutVar(ByteWRITER& w, const VarVALUE& var) {
  if (!var.elems) return;
  std::int64_t n = var.Count();
  for (std::int64_t k = 0; k < n; ++k) PutValue(w, var.elems[k], var.type, var.fixLen);
}

void PutValue(ByteWRITER& w, const VALUE& v, int type, std::int32_t fixLen) {
  switch (type) {
    case TYPE_BYTE: w.Put(&v.i, 1); return;  // little-endian: the low bytes come first
    case TYPE_SHORT: w.Put(&v.i, 2); return;
    case TYPE_INTEGER: w.Put(&v.i, 4); return;
    case TYPE_SINGLE: {
      float f = static_cast<float>(v.d);
      w.Put(&f, 4);
      return;
    }
    case TYPE_DOUBLE: w.Put(&v.d, 8); return;
    case TYPE_STRING: {
      // A STRING is a four-byte length, low byte first, and then its bytes without a terminator:
      // "abc" becomes 3 0 0 0 followed by the three letters. A null text is written as length 0.
      std::size_t len = v.s ? std::strlen(v.s) : 0;
      if (len >= kMaxBinaryString) {
        // The writer holds an incomplete layout from here on, so its bytes must not be used once
        // this flag is set.
        w.tooLong = true;
        return;
      }
      w.Put32(static_cast<std::uint32_t>(len));
      w.Put(v.s, len);
      return;
    }
    case TYPE_FIXSTR: {
      // A fixed string takes exactly its declared number of bytes, with no length in front. A
      // shorter text is filled up with zeros, so "ab" in a field of 5 is two letters and three
      // zero bytes. While no text block exists yet, the length comes from the declaration.
      std::int32_t cap = v.f ? v.f->n : fixLen;
      if (cap < 0) cap = 0;
      std::vector<char> block(static_cast<std::size_t>(cap), '\0');
      if (v.f) {
        std::size_t len = std::strlen(v.f->text);
        std::memcpy(block.data(), v.f->text, len < block.size() ? len : block.size());
      }
      w.Put(block.data(), block.size());
      return;
    }
    default:
      // Members are written in order with no padding between them, each by its own type; nested
      // user types recurse through PutVar.
      if (IsUserType(static_cast<unsigned>(type)) && v.m)
        for (const VarVALUE& m : v.m->members) PutVar(w, m);
      return;
  }
}

bool GetValue(ScriptFILE& f, VALUE& v, int type, std::int32_t fixLen);

// Mirrors PutVar: a variable without elements takes no bytes from the file and counts as read.
bool GetVar(ScriptFILE& f, VarVALUE& var) {
  if (!var.elems) return true;
  std::int64_t n = var.Count();
  for (std::int64_t k = 0; k < n; ++k)
    if (!GetValue(f, var.elems[k], var.type, var.fixLen)) return false;
  return true;
}

// Reads back what PutValue wrote, so the two must be changed together: the same widths, the same
// order and the same length limit.
bool GetValue(ScriptFILE& f, VALUE& v, int type, std::int32_t fixLen) {
  switch (type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER: {
      std::uint32_t n = type == TYPE_BYTE ? 1 : type == TYPE_SHORT ? 2 : 4;
      std::uint8_t b[4] = {};
      if (!ReadAt(f, b, n)) return false;
      std::uint32_t read = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
      // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined. For
      // two bytes the mask is 0xFFFF.
      std::uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u;
      // Only the low bytes are replaced and the upper ones keep their old content. Reading 0xABCD
      // as a SHORT over 0x12345678 gives 0x1234ABCD.
      v.i = static_cast<std::int32_t>((static_cast<std::uint32_t>(v.i) & ~mask) | read);
      return true;
    }
    case TYPE_SINGLE: {
      float x = 0;
      if (!ReadAt(f, &x, 4)) return false;
      v.d = x;
      return true;
    }
    case TYPE_DOUBLE: return ReadAt(f, &v.d, 8);
    case TYPE_STRING: {
      std::uint8_t b[4] = {};
      if (!ReadAt(f, b, 4)) return false;
      std::uint32_t len = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
      // The length comes from the file, so it is checked against the writer's limit before any
      // memory is reserved for it.
      if (len >= kMaxBinaryString) return false;
      std::string text(len, '\0');
      if (!ReadAt(f, text.data(), len)) return false;
      // The new text is made before the old one is freed, and the value is left as it was when the
      // read fails.
      char* copy = ScriptStrDupN(text.data(), len);
      std::free(v.s);
      v.s = copy;
      return true;
    }
    case TYPE_FIXSTR: {
      std::int32_t cap = v.f ? v.f->n : fixLen;
      if (cap < 0) cap = 0;
      std::string block(static_cast<std::size_t>(cap), '\0');
      if (!ReadAt(f, block.data(), static_cast<std::uint32_t>(cap))) return false;
      if (!v.f) v.f = NewFixStr(cap, nullptr);
      std::memcpy(v.f->text, block.data(), static_cast<std::size_t>(cap));
      // The block may be filled to its last byte, so the terminator is set explicitly behind it.
      v.f->text[cap] = 0;
      return true;
    }
    default:
      if (IsUserType(static_cast<unsigned>(type)) && v.m) {
        for (VarVALUE& m : v.m->members)
          if (!GetVar(f, m)) return false;
        return true;
      }
      return false;
  }
}

// Rounds n up to whole records: 130 bytes with a record length of 128 give 256, while 128 stay 128
// and 0 stays 0. A record length below 1 is taken as 1, which avoids a division by zero.
std::uint32_t RoundUp(std::uint32_t n, std::int32_t record) {
  std::uint32_t r = static_cast<std::uint32_t>(record < 1 ? 1 : record);
  return (n + r - 1) / r * r;
}

// ---- text fields

bool IsFieldEnd(char c) { return c == 0 || c == 0x1A || c == ',' || c == ' ' || c == '\r' || c == '\n'; }

// A number at the start of s as Val reads it: bytes used (0 when there is
// no number) and its value.
std::size_t ScanNumber(const char* s, double& value) {
  std::size_t at = 0;
  while (s[at] == ' ' || s[at] == '\t') ++at;
  bool neg = false;
  if (s[at] == '+' || s[at] == '-') {
    neg = s[at] == '-';
    ++at;
  }
  std::size_t used = ScriptScanDecimal(s + at, value);
  // A lone point is not a number, and neither is a sign with nothing usable behind it. The answer
  // 0 then also drops the blanks and the sign, so the caller does not move.
  if (used == 0 || (used == 1 && s[at] == '.')) {
    value = 0;
    return 0;
  }
  if (neg) value = -value;
  // The count includes leading blanks and the sign, so the caller can add it to its offset
  // directly.
  return at + used;
}

std::string FolderOf(const std::string& path) {
  std::size_t cut = qz::LastPathSeparator(path);
  if (cut == std::string::npos) return std::string();
  // The separator belongs to a drive's root: "C:\a.txt" gives "C:\", while "C:\x\a.txt" gives
  // "C:\x".
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, cut);
}

// A folder for GetDir: a final backslash is dropped from paths longer than
// three characters ("C:\" keeps it), not the second byte of a character.
std::string FolderText(std::string path) {
  if (path.size() > 3 && qz::LastPathSeparator(path) == path.size() - 1) path.pop_back();
  return path;
}

}  // namespace

// Answers free slots too; whether one is in use shows in its file handle.
const ScriptFILE* ScriptFileSlot(int number) {
  return number >= 1 && number <= kScriptFileSlots ? &g_files[number - 1] : nullptr;
}

void CloseScriptFiles(PlayFRAME* window, int flag) {
  for (ScriptFILE& f : g_files)
    if (f.file != INVALID_HANDLE_VALUE && f.owner == window) CloseSlot(f);
  // The search has no owner, so the caller decides with the flag whether it ends along with the
  // window's files.
  if (flag == 1) EndSearch();
}

void ResetScriptFiles() {
  for (ScriptFILE& f : g_files) CloseSlot(f);
  EndSearch();
}

QZ_BUILTIN(FileOpen) {
  (void)runner;
  const char* path = ArgText(args, 0);
  std::int32_t mode = ArgInt(args, 1), access = ArgInt(args, 2), record = ArgInt(args, 3);
  PlayFRAME* window = TheScriptRunState().window;
  ScriptFILE* slot = nullptr;
  // The lowest free slot is taken, so a number is used again after its file has been closed.
  for (ScriptFILE& f : g_files)
    if (f.file == INVALID_HANDLE_VALUE) {
      slot = &f;
      break;
    }
  if (!window || !slot) {
    *status = BST_CANNOT_OPEN;
    return NewIntValue(0);
  }
  bool records = mode == 4 || mode == 5;
  // The access argument counts only for binary and random files. Append and output always write,
  // and input never does.
  bool writable = records ? access == 2 || access == 3 : mode == 1 || mode == 3;
  // An output file starts empty; other writable files keep their bytes.
  DWORD disposition = !writable ? OPEN_EXISTING : mode == 3 ? CREATE_ALWAYS : OPEN_ALWAYS;
  HANDLE h = CreateFileA(path, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *status = BST_CANNOT_OPEN;
    return NewIntValue(0);
  }
  DWORD size = GetFileSize(h, nullptr);
  if (size == INVALID_FILE_SIZE || size > 0x7FFFFFFFu) size = 0;
  slot->file = h;
  slot->owner = window;
  slot->access = access;
  slot->mode = mode;
  // Kept at 1 or more because FileLoc divides by it. In every mode but random it is 1, so FileSeek
  // and FileLoc count single bytes in a binary file.
  slot->recordLength = mode == 5 ? (record < 1 ? 1 : record) : 1;
  slot->size = size;
  // Append starts behind the existing bytes, every other mode at the beginning.
  slot->position = mode == 1 ? size : 0;
  slot->writable = writable ? 1 : 0;
  // File numbers start at 1, which leaves 0 free to mean that the open failed.
  return NewIntValue(static_cast<std::int32_t>(slot - g_files) + 1);
}

QZ_BUILTIN(FileClose) {
  (void)runner;
  // The result is 0 either way; a bad number shows only in the status that SlotFor sets.
  if (ScriptFILE* f = SlotFor(ArgInt(args, 0), status)) CloseSlot(*f);
  return NewIntValue(0);
}

QZ_BUILTIN(FileReset) {
  (void)runner;
  (void)args;
  (void)status;
  // Flag 0 leaves a running directory search open.
  if (PlayFRAME* window = TheScriptRunState().window) CloseScriptFiles(window, 0);
  return NewIntValue(0);
}

// Reads one field into the variable: skips blanks and line ends, takes a number or text according
// to the variable's type, then passes one separator. From "12, 7" and a CR LF, the first call
// takes 12 and the comma, and the second skips the blank, takes 7 and passes the line end.
QZ_BUILTIN(FileInput) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsInputMode);
  if (!f) return NewIntValue(0);
  VarVALUE* var = ArgVar(args, 1);
  // The end of the file is not an error: the script gets 0 and the status stays untouched.
  if (f->position >= f->size || !var || !var->elems) return NewIntValue(0);
  const TextWINDOW window = Peek(*f);
  // Fields are scanned in the window alone, whose terminating zero stops ScanNumber. The separator
  // behind the field is looked up in the longer buffer.
  const std::string buf = window.Window();
  const char* s = buf.c_str();
  std::size_t n = buf.size(), at = 0;
  while (at < n && (s[at] == ' ' || s[at] == '\r' || s[at] == '\n')) ++at;
  bool quoted = false;
  int t = var->type;
  if (IsNumType(static_cast<unsigned>(t))) {
    double x = 0;
    // Where no number stands, the variable gets 0 and the offset stays put.
    at += ScanNumber(s + at, x);
    if (IsIntType(static_cast<unsigned>(t)))
      StoreIntInVar(var, TruncClamp(x));
    else
      var->elems[0].d = x;
  } else if (IsTextType(static_cast<unsigned>(t))) {
    // Quotes count only if the closing one lies within the window; otherwise the opening quote is
    // read as an ordinary character of an unquoted field. A quote at s[at] means at < n, so the
    // length given to memchr cannot wrap.
    const char* close = s[at] == '"' ? static_cast<const char*>(std::memchr(s + at + 1, '"', n - at - 1)) : nullptr;
    if (close) {
      std::size_t from = at + 1;
      StoreTextInVar(var, s + from, static_cast<std::size_t>(close - s) - from);
      at = static_cast<std::size_t>(close - s) + 1;
      quoted = true;
    } else {
      std::size_t from = at;
      while (at < n && !IsFieldEnd(s[at])) ++at;
      StoreTextInVar(var, s + from, at - from);
    }
  } else {
    return NewIntValue(0);
  }
  if (!quoted) {
    // One kind of separator is passed: a run of blanks, a single comma or a single line end.
    if (window.At(at) == ' ') {
      while (window.At(at) == ' ') ++at;
    } else if (window.At(at) == ',') {
      ++at;
    } else {
      at = window.PassLineEnd(at);
    }
  }
  f->position += static_cast<std::uint32_t>(at);
  return NewIntValue(1);
}

QZ_BUILTIN(FileLineInput) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsInputMode);
  if (!f) return NewIntValue(0);
  VarVALUE* var = ArgVar(args, 1);
  if (f->position >= f->size || !var || !IsTextType(var->type)) return NewIntValue(0);
  const TextWINDOW window = Peek(*f);
  // The search stops at the window's end, so a line of more than 4095 bytes comes back in parts
  // over several calls.
  std::size_t len = ScriptLineLength(window.bytes.data(), window.size);
  StoreTextInVar(var, window.bytes.data(), len);
  // An empty line stores an empty text and still moves past its line end, so repeated calls always
  // get on.
  f->position += static_cast<std::uint32_t>(window.PassLineEnd(len));
  return NewIntValue(1);
}

QZ_BUILTIN(FilePrint) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsPrintMode);
  if (!f) return NewIntValue(0);
  const VarVALUE* var = ArgVar(args, 1);
  std::string text;
  if (!var || !var->elems) return NewIntValue(0);
  // Only the first element of an array is printed.
  const VALUE& e = var->elems[0];
  if (IsIntType(var->type))
    text = std::to_string(e.i);
  else if (IsDoubleType(var->type))
    text = ScriptFormatNumber(e.d);
  else if (var->type == TYPE_STRING)
    text = e.s ? e.s : "";
  else if (var->type == TYPE_FIXSTR)
    text = FixText(e.f);
  else
    return NewIntValue(0);
  // Code 1 ends the line and 2 adds a tab; with other codes the next print follows on directly.
  switch (ArgInt(args, 2)) {
    case 1: text += "\r\n"; break;
    case 2: text += '\t'; break;
    default: break;
  }
  if (!WriteAt(*f, text.data(), static_cast<std::uint32_t>(text.size()))) {
    // A failed write gives up the file, so later calls with this number get status 0x4501. FilePut
    // leaves its file open in the same case.
    CloseSlot(*f);
    return NewIntValue(0);
  }
  return NewIntValue(1);
}

QZ_BUILTIN(FileGet) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsRecordMode);
  if (!f) return NewIntValue(0);
  VarVALUE* var = ArgVar(args, 1);
  if (!var || !var->elems) return NewIntValue(0);
  std::uint32_t start = f->position;
  if (!GetValue(*f, var->elems[0], var->type, var->fixLen)) return NewIntValue(0);
  if (f->mode == 5) {
    // A random file moves on by whole records: with a record length of 16, a value of 10 bytes
    // read from position 0 leaves the position at 16, and one of 20 bytes leaves it at 32.
    std::uint32_t end = start + RoundUp(f->position - start, f->recordLength);
    f->position = end;
  }
  return NewIntValue(1);
}

QZ_BUILTIN(FilePut) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsPutMode);
  if (!f) return NewIntValue(0);
  const VarVALUE* var = ArgVar(args, 1);
  if (!var || !var->elems) return NewIntValue(0);
  ByteWRITER w;
  PutValue(w, var->elems[0], var->type, var->fixLen);
  // A text too long for the layout's length word is not written at all.
  if (w.tooLong) return NewIntValue(0);
  // Zeros fill the last record, so the next put starts on a record boundary, matching the step
  // that FileGet makes.
  if (f->mode == 5) w.bytes.resize(RoundUp(static_cast<std::uint32_t>(w.bytes.size()), f->recordLength), 0);
  if (!WriteAt(*f, w.bytes.data(), static_cast<std::uint32_t>(w.bytes.size()))) return NewIntValue(0);
  return NewIntValue(1);
}

QZ_BUILTIN(FileSeek) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsRecordMode);
  if (!f) return NewIntValue(0);
  // Records are counted from 1: record 3 with a length of 16 starts at byte 32. The product is
  // made in 64 bits because it can exceed 32.
  std::int64_t at = (static_cast<std::int64_t>(ArgInt(args, 1)) - 1) * f->recordLength;
  // The position right at the end is allowed, so that FilePut can add a record there.
  if (at < 0 || at > f->size) return NewIntValue(0);
  f->position = static_cast<std::uint32_t>(at);
  return NewIntValue(1);
}

QZ_BUILTIN(FileLoc) {
  (void)runner;
  ScriptFILE* f = UsableSlot(args, status, &IsRecordMode);
  if (!f) return NewIntValue(0);
  // Counts the whole records before the position, so after a seek to record 3 the answer is 2.
  return NewIntValue(static_cast<std::int32_t>(f->position / static_cast<std::uint32_t>(f->recordLength)));
}

QZ_BUILTIN(FileSize) {
  (void)runner;
  (void)status;
  WIN32_FIND_DATAA data{};
  // The size comes from the directory entry, so the file is not opened. A missing file and an
  // empty one both give 0.
  HANDLE h = FindFirstFileA(ArgText(args, 0), &data);
  if (h == INVALID_HANDLE_VALUE) return NewIntValue(0);
  FindClose(h);
  return NewIntValue(static_cast<std::int32_t>(data.nFileSizeLow));
}

QZ_BUILTIN(DirFirst) {
  (void)runner;
  (void)status;
  EndSearch();
  WIN32_FIND_DATAA data{};
  // A failed search leaves INVALID_HANDLE_VALUE here, and DirNext then answers an empty text.
  g_search = FindFirstFileA(ArgText(args, 0), &data);
  return NewStringValue(g_search == INVALID_HANDLE_VALUE ? "" : data.cFileName);
}

QZ_BUILTIN(DirNext) {
  (void)runner;
  (void)args;
  (void)status;
  WIN32_FIND_DATAA data{};
  // The handle stays open after the last name; the next DirFirst, a close with flag 1 or a reset
  // ends it.
  if (g_search == INVALID_HANDLE_VALUE || !FindNextFileA(g_search, &data)) return NewStringValue("");
  return NewStringValue(data.cFileName);
}

QZ_BUILTIN(GetDir) {
  (void)runner;
  (void)status;
  std::string path;
  switch (ArgInt(args, 0)) {
    case 0: {
      // The first call asks for the size needed, terminator included; the second answers the
      // length without it. Hence n must be below size, and anything else leaves the path empty.
      DWORD size = GetCurrentDirectoryA(0, nullptr);
      std::string buf(size, '\0');
      DWORD n = size ? GetCurrentDirectoryA(size, buf.data()) : 0;
      if (n > 0 && n < size) path = buf.substr(0, n);
      break;
    }
    case 3: {
      PlayFRAME* window = TheScriptRunState().window;
      const ScriptPlayerHOOKS& hooks = ScriptPlayerHooks();
      // The title file's folder in its Windows form, as the other kinds.
      if (window && hooks.titlePath) {
        std::string title = hooks.titlePath(window);
        if (!title.empty()) path = FolderOf(qz::PathMapToWindows(qz::PathMapToHost(title.c_str())));
      }
      break;
    }
    case 4: {
      std::string program = qz::ModuleFileName(nullptr);
      if (!program.empty()) path = FolderOf(program);
      break;
    }
    default: break;  // there are no Windows and system folders here
  }
  return NewStringValue(FolderText(path).c_str());
}

QZ_BUILTIN(ChDir) {
  (void)runner;
  (void)status;
  // This changes the current directory that GetDir answers for kind 0.
  return NewIntValue(SetCurrentDirectoryA(ArgText(args, 0)) ? 1 : 0);
}

QZ_BUILTIN(FileAttr) {
  (void)runner;
  (void)status;
  DWORD a = GetFileAttributesA(ArgText(args, 0));
  // A file that cannot be queried gives 0 instead of the all-ones error value.
  return NewIntValue(a == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<std::int32_t>(a));
}

QZ_BUILTIN(GetFileName) {
  (void)runner;
  (void)status;
  int save = ArgInt(args, 0) != 0;
  const char* ext = ArgText(args, 1);
  const char* name = ArgText(args, 2);
  int multiple = ArgInt(args, 3) != 0;
  const char* filter = ArgText(args, 4);
  DWORD flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_NODEREFERENCELINKS);
  if (multiple) flags |= OFN_ALLOWMULTISELECT;
  // Empty script texts are passed as null, meaning no default extension, name or filter.
  // CFileDialog takes TRUE for an open dialog and FALSE for a save dialog.
  CFileDialog dialog(save ? FALSE : TRUE, *ext ? ext : nullptr, *name ? name : nullptr, flags,
                     *filter ? filter : nullptr, nullptr);
  if (dialog.DoModal() != IDOK) return NewStringValue("");
  // Several files come back as their paths joined by CR.
  std::string paths;
  for (const CString& p : dialog.GetPathNames()) {
    if (!paths.empty()) paths += '\r';
    paths += static_cast<LPCSTR>(p);
  }
  return NewStringValue(paths.c_str());
}
