/*
 * Holds the text helpers and the tables a compiled script is made of. Texts are malloc-family
 * blocks; appends record a text's length and capacity in a small shared table, which must be told
 * whenever an address passes to another text. Name lookups go through ScriptNameINDEX, whose case
 * folding has to agree with ScriptNameEqual, and the indexes they return stay valid because the
 * lists are only appended to. CodeBUFFER writes records with their links at -1; SetValue fills a
 * link in once its target position is known, and FindCode walks the stream record by record.
 */
#include "script/CodeBuffer.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

const char* const kBasicTypeNames[8] = {"ANY",    "BYTE",   "SHORT",  "INTEGER",
                                        "DOUBLE", "SINGLE", "STRING", "STRING*"};

// A null s gives an empty text of its own. The result is a new block that the caller releases with
// std::free.
char* ScriptStrDup(const char* s) {
  if (!s) s = "";
  return ScriptStrDupN(s, std::strlen(s));
}

std::uint64_t g_scriptWork = 0;

namespace {

// Texts that grew by appending, by address: their length and the size of
// their block, so that the next append neither measures nor copies them.
// One entry per address hash; a text whose entry another took is measured
// again. An entry is dropped when its address is handed out again for
// another text, and all when outside code may have written into texts; the
// NUL at the length is checked as well.
struct TextROOM {
  // cap includes the byte for the NUL, so a text fits while len + 1 is at most cap.
  const char* text = nullptr;
  std::size_t len = 0, cap = 0;
};
constexpr std::size_t kTextRooms = 256;
TextROOM g_textRooms[kTextRooms];

// Mixes two ranges of address bits and drops the lowest four. Address 0x12340 gives 0x1234 ^ 0x12
// = 0x1226, which modulo 256 is entry 0x26.
TextROOM& TextRoomAt(const void* text) {
  auto a = reinterpret_cast<std::uintptr_t>(text);
  return g_textRooms[(a >> 4 ^ a >> 12) % kTextRooms];
}

// Returns the entry only if it is this text's and a NUL still stands at the recorded length. An
// entry failing the second test is dropped, so the caller falls back to measuring.
TextROOM* TextRoomOf(const char* text) {
  TextROOM& r = TextRoomAt(text);
  if (r.text != text) return nullptr;
  if (r.text[r.len] == 0) return &r;
  r.text = nullptr;
  return nullptr;
}

}  // namespace

// Null forgets every entry. Any other address clears its entry only if that entry is still its
// own, so a text sharing the hash keeps what is known of it.
void ScriptTextForget(const void* text) {
  if (!text) {
    for (TextROOM& r : g_textRooms) r.text = nullptr;
    return;
  }
  TextROOM& r = TextRoomAt(text);
  if (r.text == text) r.text = nullptr;
}

std::size_t ScriptTextLength(const char* text) {
  if (const TextROOM* r = TextRoomOf(text)) return r->len;
  return ScriptMeasureText(text);
}

// len must be the present length of *text, and *text must be a malloc-family block because it may
// go to realloc. The caller's pointer is updated when the block is replaced, so other copies of
// the old pointer must not be used afterwards.
void ScriptTextAppend(char** text, std::size_t len, const char* add, std::size_t n) {
  char* t = *text;
  // The bytes added are moved once; a grown block may move the old ones too.
  ScriptCountBytes(n);
  TextROOM* room = TextRoomOf(t);
  // A text met for the first time (or again after others took its entry)
  // has the room its block has.
  std::size_t cap = room && room->len == len ? room->cap : malloc_usable_size(t);
  if (cap < len + 1) cap = len + 1;
  const std::size_t need = len + n + 1;
  if (need > cap) {
    // Half as much again each time: appends cost their own bytes on average.
    const auto at = reinterpret_cast<std::uintptr_t>(add), from = reinterpret_cast<std::uintptr_t>(t);
    // The text may be appended to itself. Its source then moves with the block, so the offset is
    // taken from the addresses before realloc and applied to the new block after it.
    const bool inside = at >= from && at < from + cap;
    // With len 100 and n 20, need is 121 and grown is 181, which leaves 60 bytes for later
    // appends.
    std::size_t grown = need + need / 2;
    ScriptCountBytes(len);
    char* g = static_cast<char*>(std::realloc(t, grown));
    // If the generous size cannot be had, just the needed bytes are tried. A failed realloc leaves
    // the old block alone, so *text is still valid when bad_alloc is thrown.
    if (!g) g = static_cast<char*>(std::realloc(t, grown = need));
    if (!g) throw std::bad_alloc();
    if (inside) add = g + (at - from);
    // Both addresses are forgotten: the old one no longer holds this text, and the new one may
    // still have an entry from an earlier text.
    ScriptTextForget(t);
    ScriptTextForget(g);
    room = nullptr;
    t = *text = g;
    cap = grown;
  }
  try {
    ScriptInPieces(n, true, [&](std::size_t at, std::size_t k) { std::memmove(t + len + at, add + at, k); });
  } catch (...) {
    // Abandoned on the way: the text is left as it was.
    t[len] = 0;
    throw;
  }
  t[len + n] = 0;
  if (!room) room = &TextRoomAt(t);
  *room = {t, len + n, cap};
}

// len must not exceed the present length. A known text keeps its capacity, so a later append can
// reuse the space that was cut off.
void ScriptTextCut(char* text, std::size_t len) {
  text[len] = 0;
  if (TextROOM* r = TextRoomOf(text))
    r->len = len;
  else
    ScriptTextForget(text);
}

void* ScriptTextAlloc(std::size_t bytes, bool zeroed) {
  // malloc may answer a request for zero bytes with null, which would be taken for a lack of
  // memory below.
  if (!bytes) bytes = 1;
  // A new text is filled (or cleared) once made.
  ScriptCountBytes(bytes);
  void* block = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  // What was known of an earlier text at this address is no longer true.
  ScriptTextForget(block);
  return block;
}

// Works in blocks of 4096 so that the work is counted as it goes. For an a of 5000 characters the
// first block compares 4096 bytes and the second 905, its NUL included. b is not read past its
// end, since a shorter b already differs at its NUL.
int ScriptCompareTexts(const char* a, const char* b) {
  constexpr std::size_t kBlock = 4096;
  for (;;) {
    // A block of a without its end compares as strcmp would; one with its
    // end compares through the end.
    std::size_t n = strnlen(a, kBlock);
    int c = std::strncmp(a, b, n < kBlock ? n + 1 : kBlock);
    ScriptWorkPiece(n);
    if (c != 0 || n < kBlock) return c;
    a += kBlock;
    b += kBlock;
  }
}

// s needs n readable bytes but no NUL. The copy may be left by an exception, and the block is then
// freed here because the caller has not received it yet.
char* ScriptStrDupN(const char* s, std::size_t n) {
  char* r = static_cast<char*>(ScriptTextAlloc(n + 1));
  try {
    ScriptInPieces(n, true, [&](std::size_t at, std::size_t k) { std::memcpy(r + at, s + at, k); });
  } catch (...) {
    std::free(r);
    throw;
  }
  r[n] = 0;
  return r;
}

// The block is zeroed first, so a short text is padded with NULs and a long one is cut. With n 5,
// "AB" is followed by four zero bytes and "ABCDEFG" becomes "ABCDE" and its NUL. A negative n
// counts as 0.
FixSTR* NewFixStr(std::int32_t n, const char* text) {
  if (n < 0) n = 0;
  const std::size_t bytes = offsetof(FixSTR, text) + static_cast<std::size_t>(n) + 1;
  auto* f = static_cast<FixSTR*>(ScriptTextAlloc(bytes, true));
  f->n = n;
  if (text) {
    std::size_t len = strnlen(text, static_cast<std::size_t>(n));
    std::memcpy(f->text, text, len);
  }
  return f;
}

// Folds only a to z, exactly as ScriptNameEqual does; if the two differed, an indexed lookup and a
// direct comparison would disagree. A null name becomes the empty key.
std::string ScriptNameINDEX::Key(const char* name) {
  std::string k = name ? name : "";
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return k;
}

int ScriptMemberIndex(const StructDEFINE& def, const char* name) {
  return def.memberIndex.Find(name, def.members.size(), [&](std::size_t i) { return def.members[i].name.c_str(); });
}

bool ScriptNameEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
    // The bytes are equal here, so a zero in one means that both names end together.
    if (!ca) return true;
  }
}

// ---- ExFuncDECLARE ----

ExFuncDECLARE::ExFuncDECLARE() : FuncDECLARE{nullptr, 0, 0, 0, nullptr, nullptr, nullptr} {}

// The name and LibName are released with free, the arrays with delete[]; whoever sets these fields
// must allocate them to match.
ExFuncDECLARE::~ExFuncDECLARE() {
  std::free(const_cast<char*>(name));
  delete[] ByRef;
  delete[] ParamType;
  delete[] ParamLen;
  std::free(LibName);
}

void ExFuncDECLARE::SetName(const char* n) {
  std::free(const_cast<char*>(name));
  name = ScriptStrDup(n);
}

// A count of 0 still allocates one element, so the arrays are not null after this call. All
// entries start at zero: BYVAL, type ANY, length 0.
void ExFuncDECLARE::SetParams(std::uint32_t count) {
  delete[] ByRef;
  delete[] ParamType;
  delete[] ParamLen;
  ParamCount = count;
  ByRef = new std::uint8_t[count ? count : 1]();
  ParamType = new std::uint16_t[count ? count : 1]();
  ParamLen = new std::uint32_t[count ? count : 1]();
}

// Repeated names are not refused: each call gets its own index, but LookupLocal finds the first.
// sizes is copied only for a positive dims, so "()" with dims -1 keeps an empty list.
int ExFuncDECLARE::AddLocal(const char* n, std::uint16_t type, std::int32_t dims,
                            const std::int32_t* sizes, std::int32_t fixLen) {
  VarDEFINE d;
  d.name = n;
  d.type = type;
  d.dims = dims;
  d.fixLen = fixLen;
  if (sizes && dims > 0) d.sizes.assign(sizes, sizes + dims);
  Locals.push_back(std::move(d));
  return static_cast<int>(Locals.size()) - 1;
}

int ExFuncDECLARE::LookupLocal(const char* n) const {
  return localIndex.Find(n, Locals.size(), [&](std::size_t i) { return Locals[i].name.c_str(); });
}

// The function's own name is not compared. A null ByRef equals an array of zeros, and the library
// names must both be absent or match without regard to case.
bool ExFuncDECLARE::SameSignature(const ExFuncDECLARE& o) const {
  if (ResultType != o.ResultType || ResultLen != o.ResultLen || ParamCount != o.ParamCount)
    return false;
  for (std::uint32_t i = 0; i < ParamCount; ++i) {
    std::uint8_t a = ByRef ? ByRef[i] : 0, b = o.ByRef ? o.ByRef[i] : 0;
    if (a != b || ParamType[i] != o.ParamType[i] || ParamLen[i] != o.ParamLen[i]) return false;
  }
  if ((LibName == nullptr) != (o.LibName == nullptr)) return false;
  if (LibName && !ScriptNameEqual(LibName, o.LibName)) return false;
  return true;
}

// ---- CodeBUFFER ----

CodeBUFFER::CodeBUFFER() = default;

// Only entries of type STRING own a block; in the others the same VALUE holds something else and
// must not be freed.
CodeBUFFER::~CodeBUFFER() {
  for (auto& c : consts)
    if (c.type == TYPE_STRING) std::free(c.v.s);
  for (auto& c : data)
    if (c.type == TYPE_STRING) std::free(c.v.s);
}

void CodeBUFFER::AddCode(const CODE* rec) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(rec);
  code.insert(code.end(), b, b + rec->Length);
}

// Writes the low byte first whatever the machine's byte order, as Value reads it back: 258 becomes
// 2, 1, 0, 0.
static void PutI32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

// Tokens that jump get room for their links now, because SetValue can overwrite bytes but not
// lengthen a record.
void CodeBUFFER::AddCommCode(std::uint16_t token) {
  CODE c{};
  c.Token = static_cast<std::uint8_t>(token);
  switch (token) {
    case TK_IF:
      c.Length = 11;
      PutI32(c.Data, -1);
      PutI32(c.Data + 4, -1);
      // The flag follows both links, at offset 10 of the record: 2 header bytes, 4 + 4 for the
      // links and 1 for the flag make 11.
      c.Data[8] = 0;
      break;
    case TK_ELSEIF:
    case TK_FOR:
    case TK_DO:
    case FUNCBEGIN:
      c.Length = 6;
      PutI32(c.Data, -1);
      break;
    default:
      c.Length = 2;
      break;
  }
  AddCode(&c);
}

void CodeBUFFER::AddIndexCode(std::uint16_t kind, std::int32_t value) {
  CODE c{};
  c.Length = 6;
  c.Token = static_cast<std::uint8_t>(kind);
  PutI32(c.Data, value);
  AddCode(&c);
}

int CodeBUFFER::LookupVarDefine(const char* n) const {
  return m_varIndex.Find(n, vars.size(), [&](std::size_t i) { return vars[i].name.c_str(); });
}

int CodeBUFFER::LookupFunction(const char* n) const {
  return m_funcIndex.Find(n, funcs.size(), [&](std::size_t i) { return funcs[i]->name; });
}

// Basic names are tried first, so a TYPE with such a name would not be found. BYTE gives 1; the
// third TYPE gives STRUCTBEGIN + 2.
int CodeBUFFER::LookupStruct(const char* n) const {
  for (int i = 0; i < 8; ++i)
    if (ScriptNameEqual(kBasicTypeNames[i], n)) return i;
  int i = m_typeIndex.Find(n, types.size(), [&](std::size_t k) { return types[k].name.c_str(); });
  return i < 0 ? -1 : STRUCTBEGIN + i;
}

// Codes with bit 0x8000 set are not this buffer's TYPEs and give -1, as do basic types and numbers
// past the list.
int CodeBUFFER::LookupComponent(const char* n, int type) const {
  if (type < STRUCTBEGIN || (type & 0x8000) || type - STRUCTBEGIN >= static_cast<int>(types.size()))
    return -1;
  return ScriptMemberIndex(types[static_cast<std::size_t>(type - STRUCTBEGIN)], n);
}

const MemberDEFINE* CodeBUFFER::GetItemNode(int index, int type) const {
  if (type < STRUCTBEGIN || (type & 0x8000) || type - STRUCTBEGIN >= static_cast<int>(types.size()))
    return nullptr;
  const auto& m = types[static_cast<std::size_t>(type - STRUCTBEGIN)].members;
  if (index < 0 || index >= static_cast<int>(m.size())) return nullptr;
  return &m[static_cast<std::size_t>(index)];
}

int CodeBUFFER::AddVarDefine(const char* n, std::uint16_t type, std::int32_t dims,
                             const std::int32_t* sizes, std::int32_t fixLen) {
  VarDEFINE d;
  d.name = n;
  d.type = type;
  d.dims = dims;
  d.fixLen = fixLen;
  if (sizes && dims > 0) d.sizes.assign(sizes, sizes + dims);
  vars.push_back(std::move(d));
  return static_cast<int>(vars.size()) - 1;
}

// Takes ownership of decl only when its name is new. Otherwise decl stays the caller's, and the
// result is the earlier declaration, or null if the signatures differ.
ExFuncDECLARE* CodeBUFFER::AddFuncDecl(ExFuncDECLARE* decl) {
  int i = LookupFunction(decl->name);
  if (i < 0) {
    funcs.emplace_back(decl);
    return decl;
  }
  ExFuncDECLARE* old = funcs[static_cast<std::size_t>(i)].get();
  return old->SameSignature(*decl) ? old : nullptr;
}

// A STRING value passes to the table, whose destructor frees it. Equal constants are not merged.
int CodeBUFFER::AddConst(std::uint8_t type, VALUE v) {
  consts.push_back(CONSTVALUE{type, v});
  return static_cast<int>(consts.size()) - 1;
}

int CodeBUFFER::AddData(std::uint8_t type, VALUE v) {
  data.push_back(CONSTVALUE{type, v});
  return static_cast<int>(data.size()) - 1;
}

// On success the contents of *def are moved out; when the table is full it returns 0 and leaves
// *def untouched.
int CodeBUFFER::AddTypeDef(StructDEFINE* def) {
  if (static_cast<int>(types.size()) >= kMaxTypes) return 0;
  types.push_back(std::move(*def));
  return 1;
}

// Slot 0 starts right after the two header bytes: for a record at 20, slot 1 covers bytes 26 to
// 29. A write that would leave the stream is ignored.
void CodeBUFFER::SetValue(std::int32_t pos, int slot, std::int32_t v) {
  std::int64_t at = static_cast<std::int64_t>(pos) + 2 + 4 * slot;
  if (pos < 0 || at + 4 > Size()) return;
  PutI32(code.data() + at, v);
}

std::int32_t CodeBUFFER::FindCode(std::int32_t pos, std::uint8_t token, bool withinStatement) const {
  while (pos >= 0 && pos < Size()) {
    std::uint8_t t = Tok(pos);
    // The match is tested before the stops, so a search for TK_EOS or TK_EOC itself succeeds.
    if (t == token) return pos;
    if (t == TK_EOC || (withinStatement && t == TK_EOS)) return -1;
    // Len gives at least 2 even for a damaged length, so the walk always moves forward.
    pos += Len(pos);
  }
  return -1;
}
