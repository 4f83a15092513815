/*
 * Compiles the text of a BASIC-like script into a CodeBUFFER in two passes. DoScan resets the
 * shared state and runs Scan, which moves the cursor p once over the text, emits token records and
 * enters declarations, constants and labels in tables as it meets them. Link then walks the
 * finished records and fills in the jump targets that could not be known earlier, such as a GOTO
 * to a later line. Names are resolved during the first pass, so a declaration has to stand before
 * the uses that depend on it. The first error ends the compile.
 */
#include "script/ScriptScanner.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/afx/CodePage.h"
#include "script/GlobalContext.h"
#include "script/ScriptNumber.h"
#include "script/ScriptValueOps.h"
#include "script/SystemContext.h"

namespace {

struct KeywordROW {
  const char* name;
  int code;
};

// The names are in upper case because ScriptKeyword folds only the script's letters. The entry
// with code -1 ends the search without being compared, so a new keyword has to go above it.
const KeywordROW kKeywords[] = {
    {"IF", 15},      {"THEN", 16},     {"ELSEIF", 17},   {"ELSE", 18},       {"ENDIF", 19},
    {"FOR", 20},     {"TO", 21},       {"STEP", 22},     {"NEXT", 23},       {"GOTO", 24},
    {"GOSUB", 25},   {"RETURN", 26},   {"END", 27},      {"INPUT", 28},      {"PRINT", 29},
    {"DIM", 30},     {"AS", 31},       {"TYPE", 32},     {"AND", 82},        {"OR", 83},
    {"XOR", 55},     {"NOT", 84},      {"MOD", 54},      {"EXIT", 33},       {"DO", 34},
    {"WHILE", 35},   {"UNTIL", 36},    {"LOOP", 37},     {"FUNCTION", 38},   {"SUB", 39},
    {"BYVAL", 40},   {"BYREF", 41},    {"BREAKPOINT", 42}, {"LIB", 43},      {"DECLARE", 44},
    {"PUBLIC", 45},  {"READ", 46},     {"DATA", 47},     {"RESTORE", 48},    {"REM", 49},
    {"TREAT", 51},   {"REDIM", 52},    {"PRESERVE", 53}, {"LIKE", 56},       {"END_OF_RES", -1},
};

// Success is not zero, so a result has to be compared with kOk and cannot be tested as a boolean.
constexpr int kOk = 0x4000;
constexpr std::size_t kMaxName = 64;

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// The terminating zero counts as a line end, so loops that stop here cannot run past a last line
// that has no newline.
bool IsLineEndChar(unsigned char c) { return c == 0 || c == '\r' || c == '\n'; }

}  // namespace

// Which bytes begin a two-byte character depends on the active code page, so the same bytes can be
// part of a name on one system and not on another.
bool ScriptIsLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

static bool IsLetter(unsigned char c) { return IsAsciiLetter(c) || ScriptIsLeadByte(c); }

// The word need not be zero-terminated. Lengths are compared first, so "END" does not match the
// start of "ENDIF".
int ScriptKeyword(const char* word, std::size_t len) {
  for (const auto& k : kKeywords) {
    if (k.code < 0) break;
    std::size_t n = std::strlen(k.name);
    if (n != len) continue;
    bool eq = true;
    for (std::size_t i = 0; i < n && eq; ++i) {
      unsigned char c = static_cast<unsigned char>(word[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      eq = c == static_cast<unsigned char>(k.name[i]);
    }
    if (eq) return k.code;
  }
  return -1;
}

static bool IsKeywordName(const std::string& s) { return ScriptKeyword(s.data(), s.size()) >= 0; }

ScriptSCANNER::ScriptSCANNER() = default;
ScriptSCANNER::~ScriptSCANNER() = default;

// ---- small lexical helpers ----

void ScriptSCANNER::SkipBlanks() {
  while (*p == ' ' || *p == '\t') ++p;
}

void ScriptSCANNER::SkipToLineEnd() {
  while (!IsLineEndChar(static_cast<unsigned char>(*p))) ++p;
}

// After blanks: the end of the line, the end of the text or a comment.
bool ScriptSCANNER::AtLineEnd() {
  // Moving p is a lasting effect that callers use: when the result is false they test *p for a
  // comma at once, without skipping blanks again. After a comment p stands on the newline itself,
  // so Scan still sees it and closes the statement.
  SkipBlanks();
  if (*p == '\'') SkipToLineEnd();
  return IsLineEndChar(static_cast<unsigned char>(*p));
}

// CR LF is taken as one line end, which keeps m_line right; a lone CR or a lone LF counts as one
// too.
bool ScriptSCANNER::ConsumeNewLine() {
  if (*p == '\r') {
    ++p;
    if (*p == '\n') ++p;
    return true;
  }
  if (*p == '\n') {
    ++p;
    return true;
  }
  return false;
}

// Letters and "_" only (the keyword test); the byte length in *len.
std::string ScriptSCANNER::PeekKeywordRun(std::size_t* len) const {
  const char* q = p;
  while (*q == ' ' || *q == '\t') ++q;
  const char* start = q;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (IsAsciiLetter(c) || c == '_') {
      ++q;
    } else if (ScriptIsLeadByte(c)) {
      ++q;
      // The second byte is taken whatever it is, except a line end, so a character cut off at the
      // end of the text cannot carry the cursor over the terminator.
      if (!IsLineEndChar(static_cast<unsigned char>(*q))) ++q;
    } else {
      break;
    }
  }
  // The length includes the leading blanks, so p += len lands just behind the word. With p at "
  // TO10" the run is "TO" and the length 4, because a digit ends the run.
  if (len) *len = static_cast<std::size_t>(q - p);
  return std::string(start, q);
}

int ScriptSCANNER::PeekKeyword(std::size_t* len) const {
  std::string run = PeekKeywordRun(len);
  // The length may be set even when there is no keyword, so callers move p only after they have
  // matched the code they want.
  if (run.empty()) return -1;
  return ScriptKeyword(run.data(), run.size());
}

// A name: a letter or "_", then letters, "_" and digits; 64 bytes are kept.
std::string ScriptSCANNER::ReadName() {
  SkipBlanks();
  std::string s;
  unsigned char c = static_cast<unsigned char>(*p);
  if (!IsLetter(c) && c != '_') return s;
  for (;;) {
    c = static_cast<unsigned char>(*p);
    if (IsAsciiLetter(c) || c == '_' || IsDigit(c)) {
      // Bytes beyond the limit are still consumed, otherwise the rest of a long name would be read
      // as a new word. Two names that agree in their first 64 bytes are therefore the same name.
      if (s.size() < kMaxName) s.push_back(static_cast<char>(c));
      ++p;
    } else if (ScriptIsLeadByte(c)) {
      bool pair = !IsLineEndChar(static_cast<unsigned char>(p[1]));
      // A two-byte character is kept or dropped whole, so the limit never leaves half a character
      // in the name.
      if (s.size() + (pair ? 2 : 1) <= kMaxName) {
        s.push_back(static_cast<char>(c));
        if (pair) s.push_back(p[1]);
      }
      p += pair ? 2 : 1;
    } else {
      break;
    }
  }
  return s;
}

// The type is written only when a suffix is found, so callers set their default first. The suffix
// must follow the name directly, as no blanks are skipped here.
bool ScriptSCANNER::ReadSuffix(std::uint16_t& type) {
  switch (*p) {
    case '$': type = TYPE_STRING; break;
    case '%': type = TYPE_INTEGER; break;
    case '#': type = TYPE_DOUBLE; break;
    default: return false;
  }
  ++p;
  return true;
}

void ScriptSCANNER::Emit(std::uint16_t token) {
  // Taken before the record is added, so it is the start of the newest record. ResolveName uses it
  // to see a preceding dot, and Scan to see whether the last statement was closed.
  m_lastRecPos = m_target->Size();
  m_target->AddCommCode(token);
  m_stmtStart = token == TK_EOS;
}

void ScriptSCANNER::EmitIndex(std::uint16_t kind, std::int32_t value) {
  m_lastRecPos = m_target->Size();
  m_target->AddIndexCode(kind, value);
  m_stmtStart = false;
}

void ScriptSCANNER::EmitLine() {
  m_lineRecPos = m_target->Size();
  EmitIndex(TK_LINE, m_line);
  // EmitIndex has just cleared the flag; without this line a number or a DIM at the start of the
  // line would not be seen as the start of a statement.
  m_stmtStart = true;
}

// ---- tables ----

int ScriptSCANNER::LookupLabTable(std::int32_t label) const {
  auto it = m_labelAt.find(label);
  return it == m_labelAt.end() ? -1 : it->second;
}

// The value is an index into the data list for a DATA label and a record position otherwise;
// isData tells Link which. Duplicates must be refused beforehand, as ScanLabel does, because
// emplace would keep the old entry.
void ScriptSCANNER::AddLabel(std::int32_t label, std::int32_t value, std::int32_t isData) {
  m_labelAt.emplace(label, static_cast<int>(m_labels.size()));
  m_labels.push_back({label, value, isData});
}

void ScriptSCANNER::AddParamDef(const char* name, std::uint8_t byRef, std::uint16_t type,
                                std::int32_t fixLen) {
  m_params.push_back({name, byRef, type, fixLen});
}

int ScriptSCANNER::LookupParam(const char* name) const {
  // Parameters are visible only while a body is open, although m_params is already filled during
  // the parsing of the header.
  if (!m_openFunc) return -1;
  return m_paramIndex.Find(name, m_params.size(), [&](std::size_t i) { return m_params[i].name.c_str(); });
}

void ScriptSCANNER::FreeParamDef() {
  m_params.clear();
  m_paramIndex.Clear();
}

bool ScriptSCANNER::LookupReturn(const char* name) const {
  return m_openFunc && ScriptNameEqual(m_openFunc->name, name);
}

// Types of the buffer are tried before those of the context. Built-in type names are found this
// way too, since ParseAsType compares the result with TYPE_STRING and TYPE_ANY.
int ScriptSCANNER::LookupStruct(const char* name) const {
  int t = m_target->LookupStruct(name);
  if (t >= 0) return t;
  return m_context ? m_context->LookupStruct(name) : -1;
}

// Bit 0x8000 in a type number marks a type that belongs to the context; without it the number
// refers to the buffer's own types. GetItemNode and GetTypeDef choose by the same bit, and a
// marked type finds nothing when there is no context.
int ScriptSCANNER::LookupComponent(const char* name, int type) const {
  if (type & 0x8000) return m_context ? m_context->LookupComponent(name, type) : -1;
  return m_target->LookupComponent(name, type);
}

const MemberDEFINE* ScriptSCANNER::GetItemNode(int index, int type) const {
  if (type & 0x8000) return m_context ? m_context->GetItemNode(index, type) : nullptr;
  return m_target->GetItemNode(index, type);
}

const StructDEFINE* ScriptSCANNER::GetTypeDef(int type) const {
  if (type & 0x8000) return m_context ? m_context->GetTypeDef(type) : nullptr;
  if (type < STRUCTBEGIN || type - STRUCTBEGIN >= static_cast<int>(m_target->types.size()))
    return nullptr;
  return &m_target->types[static_cast<std::size_t>(type - STRUCTBEGIN)];
}

// Returns kOk when the name is free. Otherwise the code tells what holds it: 0x4007 a keyword,
// 0x4045 a public function, 0x4010 something of the host, 0x4011 a public variable, 0x4034 a
// parameter, and 0x4008 the rest. The order of the tests decides the code when several apply.
int ScriptSCANNER::LookupNameUsed(const char* name) {
  if (ScriptKeyword(name, std::strlen(name)) >= 0) return 0x4007;
  if (m_context && m_context->LookupFunction(name) >= 0) return 0x4045;
  if (m_host && (m_host->LookupFunction(name) >= 0 || m_host->IsConstant(name))) return 0x4010;
  if (m_context && m_context->LookupVaribal(name) >= 0) return 0x4011;
  if (LookupParam(name) >= 0) return 0x4034;
  if (m_target->LookupVarDefine(name) >= 0) return 0x4008;
  if (m_openFunc && m_openFunc->LookupLocal(name) >= 0) return 0x4008;
  if (LookupReturn(name)) return 0x4008;
  if (m_target->LookupFunction(name) >= 0) return 0x4008;
  if (LookupStruct(name) >= 0) return 0x4008;
  return kOk;
}

// ---- numbers and texts ----

int ScriptSCANNER::ScanNumber(double& value, bool& isInt) {
  std::size_t n = ScriptScanDecimal(p, value);
  p += n;
  if (std::isinf(value)) return 0x4057;
  // Callers start on a digit, so only the upper bound needs a test. 2147483647 is an integer,
  // while 2147483648 is whole but stays a double because it would not fit in 32 bits.
  isInt = value == std::floor(value) && value <= 2147483647.0;
  return kOk;
}

int ScriptSCANNER::ScanString(std::string& text) {
  // There is no escape: the next quote ends the text. If the line ends first, p has not moved.
  const char* q = p + 1;
  while (*q != '"') {
    if (IsLineEndChar(static_cast<unsigned char>(*q))) return 0x4005;
    ++q;
  }
  text.assign(p + 1, q);
  p = q + 1;
  return kOk;
}

// ---- declarations ----

int ScriptSCANNER::ParseAsType(bool allowAny, std::uint16_t& type, std::int32_t& fixLen) {
  std::string word = ReadName();
  if (word.empty()) return 0x4027;
  int t = LookupStruct(word.c_str());
  if (t < 0) return 0x4009;
  // ANY is accepted only where the caller allows it, which is for parameters and results, not for
  // variables, members or TREAT.
  if (t == TYPE_ANY && !allowAny) return 0x4058;
  fixLen = 0;
  if (t == TYPE_STRING) {
    SkipBlanks();
    if (*p == '*') {
      ++p;
      SkipBlanks();
      std::int64_t n = 0;
      bool any = false;
      while (IsDigit(static_cast<unsigned char>(*p))) {
        any = true;
        // Adding digits stops once n is past 0x7FFFFFFF, so n stays below about 2.2e10 however
        // many digits follow, and the range test below still sees that it is too large.
        if (n <= 0x7FFFFFFF) n = n * 10 + (*p - '0');
        ++p;
      }
      if (!any || n <= 0 || n > 0x7FFFFFFF) return 0x4028;
      t = TYPE_FIXSTR;
      fixLen = static_cast<std::int32_t>(n);
      // A text that could never be made (a parameter or result as well as a
      // variable) is refused here, as an array too large is.
      if (ScriptValueWeight(t, fixLen, m_target, m_context) > kScriptMaxElements) return 0x400E;
    }
  }
  type = static_cast<std::uint16_t>(t);
  return kOk;
}

int ScriptSCANNER::ParseDims(bool allowDynamic, std::int32_t& dims, std::vector<std::int32_t>& sizes) {
  // Three forms come out of here: 0 for no parentheses, -1 for an empty pair "()", and otherwise
  // the number of sizes. "(3, 4)" gives 2 with sizes 3 and 4.
  dims = 0;
  sizes.clear();
  SkipBlanks();
  if (*p != '(') return kOk;
  ++p;
  SkipBlanks();
  if (*p == ')') {
    if (!allowDynamic) return 0x4004;
    ++p;
    dims = -1;
    return kOk;
  }
  for (;;) {
    SkipBlanks();
    std::int64_t n = 0;
    bool any = false;
    while (IsDigit(static_cast<unsigned char>(*p))) {
      any = true;
      if (n <= 0x7FFFFFFF) n = n * 10 + (*p - '0');
      ++p;
    }
    if (!any || n == 0 || n > 0x7FFFFFFF) return 0x4004;
    // The test stands before the push, so 20 dimensions pass and the 21st is refused.
    if (sizes.size() == 20) return 0x404A;
    sizes.push_back(static_cast<std::int32_t>(n));
    SkipBlanks();
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == ')') {
      ++p;
      break;
    }
    return 0x4004;
  }
  dims = static_cast<std::int32_t>(sizes.size());
  return kOk;
}

int ScriptSCANNER::ScanDIM(Dest dest) {
  for (;;) {
    std::string name = ReadName();
    if (name.empty()) return 0x4004;
    std::uint16_t type = TYPE_DOUBLE;
    // The suffix only sets a starting type; an AS clause further on replaces it.
    ReadSuffix(type);
    // Each name is entered before the next one is read, so "DIM A, A" fails at the second A with
    // 0x4008.
    int st = LookupNameUsed(name.c_str());
    if (st != kOk) return st;
    std::int32_t dims = 0;
    std::vector<std::int32_t> sizes;
    st = ParseDims(true, dims, sizes);
    if (st != kOk) return st;
    std::int32_t fixLen = 0;
    if (!AtLineEnd() && *p != ',') {
      std::size_t len = 0;
      if (PeekKeyword(&len) != TK_AS) return 0x401C;
      p += len;
      st = ParseAsType(false, type, fixLen);
      if (st != kOk) return st;
    }
    // An array, or a value of a TYPE, that could never be made is refused
    // here, where it is declared, as REDIM refuses one.
    std::int64_t count = 1;
    for (std::int32_t n : sizes) {
      count *= n;
      // Tested after each factor, not at the end: three sizes of 2147483647 would already overflow
      // 64 bits, and up to 20 are possible.
      if (count > kScriptMaxElements) return 0x400E;
    }
    if (count * ScriptValueWeight(type, fixLen, m_target, m_context) > kScriptMaxElements) return 0x400E;
    const std::int32_t* sz = sizes.empty() ? nullptr : sizes.data();
    // Each declaration keeps its line: a variable that does not fit in
    // memory when it is made is reported there.
    if (dest == kGlobal)
      m_context->GetVar(m_context->AddVarDefine(name.c_str(), type, dims, sz, fixLen))->line = m_line;
    else if (dest == kLocals)
      m_openFunc->Locals[static_cast<std::size_t>(m_openFunc->AddLocal(name.c_str(), type, dims, sz, fixLen))].line =
          m_line;
    else
      m_target->vars[static_cast<std::size_t>(m_target->AddVarDefine(name.c_str(), type, dims, sz, fixLen))].line =
          m_line;
    if (AtLineEnd()) return kOk;
    if (*p != ',') return 0x4004;
    ++p;
  }
}

// Reads the whole block, up to END TYPE, in one call. The inner lines never reach Scan, so they
// leave no records, and the line count has to be kept here.
int ScriptSCANNER::ScanTYPE(Dest dest) {
  std::string name = ReadName();
  if (name.empty()) return 0x4004;
  int st = LookupNameUsed(name.c_str());
  if (st != kOk) return st;
  if (*p == '$' || *p == '%' || *p == '#') return 0x4049;
  if (!AtLineEnd()) return 0x4004;
  StructDEFINE def;
  def.name = name;
  std::unordered_set<std::string> memberNames;  // spelt exactly
  for (;;) {
    if (!ConsumeNewLine()) return 0x4004;  // the text ended inside the block
    ++m_line;
    std::string member = ReadName();
    // A blank line or one holding only a comment gives an empty name as well, so such lines are
    // refused inside the block.
    if (member.empty()) return 0x4004;
    if (IsKeywordName(member)) {
      // END is the one keyword allowed at the start of a member line, and TYPE must follow it with
      // nothing but a comment behind.
      if (ScriptKeyword(member.data(), member.size()) != TK_END) return 0x4007;
      std::string next = ReadName();
      if (ScriptKeyword(next.data(), next.size()) != TK_TYPE || !AtLineEnd()) return 0x4004;
      break;
    }
    if (!memberNames.insert(member).second) return 0x4008;
    MemberDEFINE md;
    md.name = member;
    md.type = TYPE_DOUBLE;
    ReadSuffix(md.type);
    st = ParseDims(false, md.dims, md.sizes);
    if (st != kOk) return st;
    if (!AtLineEnd()) {
      std::size_t len = 0;
      if (PeekKeyword(&len) != TK_AS) return 0x4004;
      p += len;
      // The new type is not entered until the block is complete, so a member cannot be declared
      // with the type that contains it; the lookup gives 0x4009.
      st = ParseAsType(false, md.type, md.fixLen);
      if (st != kOk) return st;
      if (!AtLineEnd()) return 0x4004;
    }
    def.members.push_back(std::move(md));
  }
  int ok = dest == kGlobal ? m_context->AddTypeDef(&def) : m_target->AddTypeDef(&def);
  return ok ? kOk : 0x4026;
}

// Parses a header for both DECLARE and a function with a body. For DECLARE the word FUNCTION is
// still to be read; for a body the caller has already passed it. On success the caller owns decl,
// and m_params still holds the parameters, which the body needs for its names.
int ScriptSCANNER::ScanFunction(bool isDeclare, ExFuncDECLARE*& decl) {
  decl = nullptr;
  std::size_t len = 0;
  if (isDeclare) {
    if (PeekKeyword(&len) != TK_FUNCTION) return 0x4031;
    p += len;
  }
  std::string name = ReadName();
  if (name.empty()) return 0x4004;
  if (IsKeywordName(name)) return 0x4007;
  std::string lib;
  if (isDeclare) {
    if (PeekKeyword(&len) != TK_LIB) return 0x4035;
    p += len;
    SkipBlanks();
    if (*p != '"') return 0x4036;
    if (ScanString(lib) != kOk) return 0x4036;
  }
  FreeParamDef();
  SkipBlanks();
  if (*p == '(') {
    ++p;
    SkipBlanks();
    if (*p == ')') {
      ++p;
    } else {
      for (;;) {
        int explicitMode = -1;
        int kw = PeekKeyword(&len);
        if (kw == TK_BYVAL || kw == TK_BYREF) {
          explicitMode = kw == TK_BYREF ? 1 : 0;
          p += len;
        }
        std::string pname = ReadName();
        if (pname.empty()) return 0x4004;
        std::uint16_t type = TYPE_DOUBLE;
        std::int32_t fixLen = 0;
        ReadSuffix(type);
        SkipBlanks();
        if (PeekKeyword(&len) == TK_AS) {
          p += len;
          int st = ParseAsType(true, type, fixLen);
          if (st != kOk) return st;
        }
        // Without BYVAL or BYREF a parameter is passed by value, but for a user type or a
        // fixed-length text the script must say which it wants.
        if (explicitMode < 0 && (IsUserType(type) || type == TYPE_FIXSTR)) return 0x4039;
        AddParamDef(pname.c_str(), static_cast<std::uint8_t>(explicitMode > 0 ? 1 : 0), type, fixLen);
        SkipBlanks();
        if (*p == ',') {
          ++p;
          continue;
        }
        if (*p == ')') {
          ++p;
          break;
        }
        return 0x4004;
      }
    }
  }
  // A result is an integer by default, unlike variables and parameters, which default to double.
  std::uint16_t rtype = TYPE_INTEGER;
  std::int32_t rlen = 0;
  if (PeekKeyword(&len) == TK_AS) {
    p += len;
    int st = ParseAsType(true, rtype, rlen);
    if (st != kOk) return st;
  }
  if (!AtLineEnd()) return 0x4004;
  // Allocated only after the last syntax check, so the error returns above have nothing to
  // release.
  auto* d = new ExFuncDECLARE();
  d->SetName(name.c_str());
  d->ResultType = rtype;
  d->ResultLen = static_cast<std::uint32_t>(rlen);
  d->SetParams(static_cast<std::uint32_t>(m_params.size()));
  for (std::size_t i = 0; i < m_params.size(); ++i) {
    d->ByRef[i] = m_params[i].byRef;
    d->ParamType[i] = m_params[i].type;
    d->ParamLen[i] = static_cast<std::uint32_t>(m_params[i].fixLen);
  }
  if (isDeclare) d->LibName = ScriptStrDup(lib.c_str());
  decl = d;
  return kOk;
}

int ScriptSCANNER::ScanDeclare(Dest dest) {
  ExFuncDECLARE* d = nullptr;
  int st = ScanFunction(true, d);
  // A declaration has no body, so its parameter names are dropped at once, whether or not the
  // header was valid.
  FreeParamDef();
  if (st != kOk) return st;
  ExFuncDECLARE* r = dest == kGlobal ? m_context->AddFuncDecl(d) : m_target->AddFuncDecl(d);
  // Any other pointer means that d was not taken into the table, so it has to be deleted here. A
  // null result is a refusal and gives 0x403D.
  if (r != d) delete d;
  return r ? kOk : 0x403D;
}

// Opens a body: from here until ScanFuncEnd, m_openFunc makes parameters, locals and the
// function's own name visible to the lookups. On success m_params is kept for the same reason.
int ScriptSCANNER::ScanFuncBegin(Dest dest) {
  ExFuncDECLARE* d = nullptr;
  int st = ScanFunction(false, d);
  if (st != kOk) {
    FreeParamDef();
    return st;
  }
  ExFuncDECLARE* r = dest == kGlobal ? m_context->AddFuncDecl(d) : m_target->AddFuncDecl(d);
  if (r != d) delete d;
  if (!r) return 0x403D;
  Emit(FUNCBEGIN);
  // A function that already has a body position cannot get a second one; an earlier entry without
  // a body can be completed here.
  if (r->BodyPos >= 0) return 0x403E;
  // Measured after FUNCBEGIN was emitted, so the body starts directly behind that record.
  // ScanFuncEnd relies on this to find the record again.
  r->BodyPos = m_target->Size();
  r->BodyCode = m_target;
  m_openFunc = r;
  return kOk;
}

int ScriptSCANNER::ScanFuncEnd() {
  if (!m_openFunc) return 0x403F;
  // The FUNCBEGIN record is 6 bytes long and ends where the body starts.
  std::int32_t begin = m_openFunc->BodyPos - 6;
  assert(m_target->Tok(begin) == FUNCBEGIN && "pFuncBegin->Token==FUNCBEGIN");
  // The records for END and FUNCTION are already out, so the stored position is the first one
  // behind the whole function.
  m_target->SetValue(begin, 0, m_target->Size());
  m_openFunc = nullptr;
  FreeParamDef();
  return kOk;
}

// Gives a parameter declared as ANY a concrete type for the names that follow in the body.
int ScriptSCANNER::ScanTreat() {
  for (;;) {
    std::string name = ReadName();
    if (name.empty()) return 0x4004;
    std::uint16_t type = TYPE_DOUBLE;
    std::int32_t fixLen = 0;
    ReadSuffix(type);
    std::size_t len = 0;
    SkipBlanks();
    if (PeekKeyword(&len) == TK_AS) {
      p += len;
      int st = ParseAsType(false, type, fixLen);
      if (st != kOk) return st;
    }
    int i = LookupParam(name.c_str());
    if (i < 0 || static_cast<std::uint32_t>(i) >= m_openFunc->ParamCount ||
        m_openFunc->ParamType[i] != TYPE_ANY)
      return 0x404F;
    // Only the scanner's own table changes. The declaration keeps ANY, so a later TREAT in the
    // same body can choose another type.
    m_params[static_cast<std::size_t>(i)].type = type;
    m_params[static_cast<std::size_t>(i)].fixLen = fixLen;
    if (AtLineEnd()) return kOk;
    if (*p != ',') return 0x4004;
    ++p;
  }
}

// Adds the items to the buffer's data list and emits no records. Items are unsigned numbers or
// quoted texts; "-1" gives 0x4048 because it does not begin with a digit.
int ScriptSCANNER::ScanDATA() {
  if (AtLineEnd()) return 0x4048;
  for (;;) {
    SkipBlanks();
    VALUE v{};
    if (IsDigit(static_cast<unsigned char>(*p))) {
      double d = 0;
      bool isInt = false;
      int st = ScanNumber(d, isInt);
      if (st != kOk) return st;
      if (isInt) {
        v.i = static_cast<std::int32_t>(d);
        m_target->AddData(TYPE_INTEGER, v);
      } else {
        v.d = d;
        m_target->AddData(TYPE_DOUBLE, v);
      }
    } else if (*p == '"') {
      std::string text;
      int st = ScanString(text);
      if (st != kOk) return st;
      v.s = ScriptStrDup(text.c_str());
      m_target->AddData(TYPE_STRING, v);
    } else {
      return 0x4048;
    }
    if (AtLineEnd()) return kOk;
    if (*p != ',') return 0x4048;
    ++p;
    // A comma at the end of the line is accepted: "DATA 1, 2," adds two items.
    if (AtLineEnd()) return kOk;
  }
}

// ---- the scan ----

int ScriptSCANNER::ScanLabel() {
  // Emits nothing, so the line still counts as being at the start of a statement: in "10 DIM A"
  // the DIM is allowed, and in "10 20 PRINT" both numbers become labels for the same line.
  double d = 0;
  bool isInt = false;
  int st = ScanNumber(d, isInt);
  if (st != kOk) return st;
  if (!isInt) return 0x4004;
  auto label = static_cast<std::int32_t>(d);
  if (LookupLabTable(label) >= 0) return 0x4006;
  std::size_t len = 0;
  // A label before DATA marks the index that the next item will get, which is what RESTORE needs.
  // Any other label marks the line record, so a jump passes the line number again.
  if (PeekKeyword(&len) == TK_DATA)
    AddLabel(label, static_cast<std::int32_t>(m_target->data.size()), 1);
  else
    AddLabel(label, m_lineRecPos, 0);
  return kOk;
}

// The cursor is already behind the keyword. Declarations are handled at once, and words that form
// a pair, such as END IF, are joined here because the main loop looks at one word at a time.
int ScriptSCANNER::ScanKeyword(int kw) {
  std::size_t len = 0;
  switch (kw) {
    case TK_DIM:
      if (!m_stmtStart) return 0x401D;
      return ScanDIM(m_openFunc ? kLocals : kBuffer);
    case TK_TYPE:
      if (!m_stmtStart) return 0x401E;
      return ScanTYPE(m_kind == PGT_GLOBAL_DEF ? kGlobal : kBuffer);
    case TK_DECLARE:
      if (!m_stmtStart) return 0x401E;
      return ScanDeclare(kBuffer);
    case TK_FUNCTION:
      if (m_openFunc) return 0x403C;
      return ScanFuncBegin(kBuffer);
    case TK_PUBLIC: {
      if (m_kind != PGT_GLOBAL_DEF) return 0x4043;
      int next = PeekKeyword(&len);
      if (next == TK_FUNCTION) {
        p += len;
        if (m_openFunc) return 0x403C;
        return ScanFuncBegin(kGlobal);
      }
      if (next == TK_DECLARE) {
        p += len;
        return ScanDeclare(kGlobal);
      }
      if (next == TK_TYPE) {
        p += len;
        return ScanTYPE(kGlobal);
      }
      // PUBLIC followed by none of these words is a list of public variables, written without DIM.
      return ScanDIM(kGlobal);
    }
    case TK_TREAT:
      if (!m_openFunc) return 0x404F;
      return ScanTreat();
    case TK_DATA:
      return ScanDATA();
    case TK_REM:
      SkipToLineEnd();
      return kOk;
    case TK_END:
      if (PeekKeyword(&len) == TK_IF) {
        p += len;
        Emit(TK_ENDIF);
        return kOk;
      }
      // Emitted before the next word is looked at, so END FUNCTION leaves two records and both lie
      // inside the range that ScanFuncEnd closes.
      Emit(TK_END);
      if (PeekKeyword(&len) == TK_FUNCTION) {
        p += len;
        Emit(TK_FUNCTION);
        return ScanFuncEnd();
      }
      return kOk;
    case TK_ELSE:
      if (PeekKeyword(&len) == TK_IF) {
        p += len;
        Emit(TK_ELSEIF);
      } else {
        Emit(TK_ELSE);
      }
      return kOk;
    case TK_EXIT:
      Emit(TK_EXIT);
      // FUNCTION has to be consumed here; left to the main loop it would start a new function and
      // fail with 0x403C. FOR and DO need no such care.
      if (PeekKeyword(&len) == TK_FUNCTION) {
        p += len;
        Emit(TK_FUNCTION);
      }
      return kOk;
    case TK_GOTO:
    case TK_GOSUB:
    case TK_RESTORE:
      Emit(static_cast<std::uint16_t>(kw));
      SkipBlanks();
      // The number is emitted as a label, not as a constant, and Link later replaces it with the
      // target. RESTORE and the others may also stand without a number.
      if (IsDigit(static_cast<unsigned char>(*p))) {
        double d = 0;
        bool isInt = false;
        int st = ScanNumber(d, isInt);
        if (st != kOk) return st;
        if (!isInt) return 0x4004;
        EmitIndex(TK_LABEL, static_cast<std::int32_t>(d));
      }
      return kOk;
    default:
      Emit(static_cast<std::uint16_t>(kw));
      return kOk;
  }
}

// The order of the tests is the order of precedence: host constants, the function's own result,
// functions, a member after a dot, then variables from public down to local. A name found nowhere
// becomes a new variable.
int ScriptSCANNER::ResolveName(const std::string& name) {
  const char* n = name.c_str();
  std::uint16_t dummy = 0;
  if (m_host && m_host->IsConstant(n)) {
    CONSTVALUE rec;
    rec.type = TYPE_INTEGER;
    m_host->GetConstant(n, &rec);
    // A host constant is copied into the constant table at compile time, so the code holds its
    // value and not its name.
    int idx = m_target->AddConst(rec.type, rec.v);
    EmitIndex(TK_CONST, idx);
    return kOk;
  }
  bool callsItself = false;
  if (LookupReturn(n)) {
    // The function's own name stands for its result, except directly before
    // "(": a result is never an array, so that is a call of the function.
    const char* q = p;
    if (*q == '$' || *q == '%' || *q == '#') ++q;
    while (*q == ' ' || *q == '\t') ++q;
    callsItself = *q == '(';
  }
  // In "F = F(N - 1)" within F, the first F becomes TK_RESULT. The second is followed by "(" and
  // goes on to the function lookups, which find it because the header was entered before the body
  // was scanned.
  if (LookupReturn(n) && !callsItself) {
    ReadSuffix(dummy);
    Emit(TK_RESULT);
    m_memberType = IsUserType(m_openFunc->ResultType) ? m_openFunc->ResultType : -1;
    return kOk;
  }
  int i = -1;
  if (m_host && (i = m_host->LookupFunction(n)) >= 0) {
    EmitIndex(TK_BUILTIN, i);
    return kOk;
  }
  if (m_context && (i = m_context->LookupFunction(n)) >= 0) {
    EmitIndex(TK_PUBFUNC, i);
    return kOk;
  }
  if ((i = m_target->LookupFunction(n)) >= 0) {
    EmitIndex(TK_FUNC, i);
    return kOk;
  }
  // m_memberType is the type left of the dot, or -1 when that is not a user type. Each member
  // found replaces it with its own type, so in "A.B.C" the name C is looked up in the type of B.
  if (m_lastRecPos >= 0 && m_target->Tok(m_lastRecPos) == TK_DOT) {
    if (m_memberType < 0) return 0x4017;
    i = LookupComponent(n, m_memberType);
    if (i < 0) return 0x401F;
    EmitIndex(TK_MEMBER, i);
    ReadSuffix(dummy);
    const MemberDEFINE* md = GetItemNode(i, m_memberType);
    m_memberType = md && IsUserType(md->type) ? md->type : -1;
    return kOk;
  }
  int type = -1;
  if (m_context && (i = m_context->LookupVaribal(n)) >= 0) {
    EmitIndex(TK_PUBVAR, i);
    type = m_context->GetVar(i)->type;
  } else if ((i = LookupParam(n)) >= 0) {
    EmitIndex(TK_PARAM, i);
    type = m_params[static_cast<std::size_t>(i)].type;
  } else if ((i = m_target->LookupVarDefine(n)) >= 0) {
    EmitIndex(TK_VAR, i);
    type = m_target->vars[static_cast<std::size_t>(i)].type;
  } else if (m_openFunc && (i = m_openFunc->LookupLocal(n)) >= 0) {
    EmitIndex(TK_LOCAL, i);
    type = m_openFunc->Locals[static_cast<std::size_t>(i)].type;
  } else {
    // First use declares the variable, with its type from the suffix or double. It is local inside
    // a function and belongs to the buffer outside.
    std::uint16_t t = TYPE_DOUBLE;
    ReadSuffix(t);
    if (m_openFunc)
      EmitIndex(TK_LOCAL, m_openFunc->AddLocal(n, t, 0, nullptr, 0));
    else
      EmitIndex(TK_VAR, m_target->AddVarDefine(n, t, 0, nullptr, 0));
    return kOk;
  }
  // A suffix on a known name is consumed but has no effect; the declared type holds.
  ReadSuffix(dummy);
  m_memberType = IsUserType(static_cast<unsigned>(type)) ? type : -1;
  return kOk;
}

int ScriptSCANNER::ScanWord() {
  std::size_t len = 0;
  // Keywords are tested on letters and "_" alone, so "TO10" is TO followed by 10, while "A1" is no
  // keyword and is read again as a whole name. p has not moved until then.
  std::string run = PeekKeywordRun(&len);
  int kw = ScriptKeyword(run.data(), run.size());
  if (kw >= 0) {
    p += len;
    return ScanKeyword(kw);
  }
  std::string name = ReadName();
  return ResolveName(name);
}

int ScriptSCANNER::Scan() {
  m_line = 1;
  EmitLine();
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    int st = kOk;
    if (c == 0) {
      // The last statement is closed only if it is still open. "A=1" gets an EOS before the EOC;
      // "A=1" with a newline already has one, and empty text is just LINE and EOC.
      std::uint8_t last = m_target->Tok(m_lastRecPos);
      if (last != TK_EOS && last != TK_LINE) Emit(TK_EOS);
      Emit(TK_EOC);
      return kOk;
    }
    if (c == '\r' || c == '\n') {
      ConsumeNewLine();
      Emit(TK_EOS);
      ++m_line;
      // No line record is made for the empty rest after a final newline.
      if (*p != 0) EmitLine();
      m_stmtStart = true;
      continue;
    }
    if (c == ' ' || c == '\t') {
      ++p;
      continue;
    }
    if (c == '\'') {
      SkipToLineEnd();
      continue;
    }
    if (c == '"') {
      std::string text;
      st = ScanString(text);
      if (st != kOk) return st;
      VALUE v{};
      v.s = ScriptStrDup(text.c_str());
      EmitIndex(TK_CONST, m_target->AddConst(TYPE_STRING, v));
      continue;
    }
    if (IsDigit(c)) {
      // A condition is a bare expression, so a leading number such as the 1 in "1 = X" is a value
      // there and not a label.
      if (m_stmtStart && m_kind != PGT_CONDITION) {
        st = ScanLabel();
      } else {
        double d = 0;
        bool isInt = false;
        st = ScanNumber(d, isInt);
        if (st == kOk) {
          VALUE v{};
          std::uint8_t t = TYPE_INTEGER;
          if (isInt) {
            v.i = static_cast<std::int32_t>(d);
          } else {
            v.d = d;
            t = TYPE_DOUBLE;
          }
          EmitIndex(TK_CONST, m_target->AddConst(t, v));
        }
      }
      if (st != kOk) return st;
      continue;
    }
    if (IsLetter(c) || c == '_') {
      st = ScanWord();
      if (st != kOk) return st;
      continue;
    }
    ++p;
    switch (c) {
      case '*': Emit(TK_MUL); break;
      case '+': Emit(TK_PLUS); break;
      case '-': Emit(TK_MINUS); break;
      case '/': Emit(TK_DIV); break;
      case '\\': Emit(TK_IDIV); break;
      case '^': Emit(TK_POW); break;
      case ',': Emit(TK_COMMA); break;
      case ';': Emit(TK_SEMI); break;
      case '.': Emit(TK_DOT); break;
      case '=': Emit(TK_EQ); break;
      case '>':
        if (*p == '=') {
          ++p;
          Emit(TK_GE);
        } else {
          Emit(TK_GT);
        }
        break;
      case '<':
        if (*p == '=') {
          ++p;
          Emit(TK_LE);
        } else if (*p == '>') {
          ++p;
          Emit(TK_NE);
        } else {
          Emit(TK_LT);
        }
        break;
      case '(':
        m_stack.Push(m_memberType);
        Emit(TK_LPAREN);
        break;
      case ')': {
        std::int32_t saved = -1;
        if (!m_stack.Pop(saved)) return 0x404C;
        m_memberType = saved;
        Emit(TK_RPAREN);
        break;
      }
      default:
        --p;
        return 0x4003;
    }
  }
}

// ---- linking ----

int ScriptSCANNER::Link() {
  // Walks the records once, in order. Open IF, FOR and DO statements are kept on stacks, and each
  // one is patched when the statement that closes it is reached.
  CodeBUFFER& b = *m_target;
  struct IfENTRY {
    std::int32_t ifPos, lastElseIf, elsePos;
  };
  std::vector<IfENTRY> ifs;
  std::vector<std::int32_t> fors, dos;
  bool pendingElse = false;
  // From here the line number comes from the line records, so a linking error is reported for the
  // line that holds it.
  m_line = 0;
  // The record at pos - 6 must be the line record that begins the line.
  auto startsLine = [&](std::int32_t pos) { return pos >= 6 && b.Tok(pos - 6) == TK_LINE; };
  // The false branches form a chain: IF points to the first ELSEIF, that one to the next, and the
  // last to ELSE or ENDIF. The newest link is always the one to be filled.
  auto setNext = [&](IfENTRY& e, std::int32_t v) {
    if (e.lastElseIf >= 0)
      b.SetValue(e.lastElseIf, 0, v);
    else
      b.SetValue(e.ifPos, 0, v);
  };
  // Single-line IFs nested on one line each look for the ELSE and the end of
  // the same statement: a search answers for every start between where it
  // started and where it stopped, so the line is read once.
  struct SEARCH {
    std::int32_t from = -1, stop = -1, found = -1;
  };
  SEARCH elseSearch, eosSearch;
  auto findInStatement = [&](SEARCH& s, std::int32_t from, std::uint8_t token) {
    // The stored answer does not record which token was sought, so each SEARCH must be used for
    // one token only.
    if (s.from >= 0 && from >= s.from && from <= s.stop) return s.found;
    std::int32_t q = from, found = -1;
    while (q >= 0 && q < b.Size()) {
      std::uint8_t t = b.Tok(q);
      if (t == token) {
        found = q;
        break;
      }
      if (t == TK_EOC || t == TK_EOS) break;
      q += b.Len(q);
    }
    s = {from, q, found};
    return found;
  };
  std::int32_t pos = 0;
  while (pos < b.Size()) {
    std::uint8_t t = b.Tok(pos);
    std::int32_t next = pos + b.Len(pos);
    switch (t) {
      case TK_LINE:
        m_line = b.Value(pos);
        break;
      case TK_GOTO:
      case TK_GOSUB:
      case TK_RESTORE:
        // All labels are known by now, so forward and backward jumps work alike. The label number
        // is overwritten with a record position or, for RESTORE, a data index.
        if (b.Tok(next) == TK_LABEL) {
          int i = LookupLabTable(b.Value(next));
          if (i < 0) return 0x400A;
          const LabelENTRY& e = m_labels[static_cast<std::size_t>(i)];
          if (t != TK_RESTORE && e.isData) return 0x4046;
          if (t == TK_RESTORE && !e.isData) return 0x4047;
          b.SetValue(next, 0, e.value);
          next += b.Len(next);
        }
        break;
      case TK_IF: {
        if (ifs.size() >= 40) return 0x4029;
        ifs.push_back({pos, -1, -1});
        std::int32_t then = b.FindCode(next, TK_THEN, true);
        if (then < 0) return 0x401B;
        std::int32_t after = then + b.Len(then);
        // Anything between THEN and the end of the statement makes this a single-line IF. Byte 10
        // of the record marks it, slot 0 leads just behind the ELSE if there is one, and slot 1
        // just behind the EOS. It needs no ENDIF, so it leaves the stack at once.
        if (b.Tok(after) != TK_EOS) {
          b.Mutable(pos)[10] = 1;
          std::int32_t els = findInStatement(elseSearch, after, TK_ELSE);
          if (els >= 0) {
            pendingElse = true;
            b.SetValue(pos, 0, els + b.Len(els));
          }
          std::int32_t eos = findInStatement(eosSearch, after, TK_EOS);
          if (eos < 0) return 0x4004;
          b.SetValue(pos, 1, eos + b.Len(eos));
          ifs.pop_back();
        }
        // Continues directly behind THEN, not behind the statement, so that IFs and jumps nested
        // on the same line are linked as well.
        next = after;
        break;
      }
      case TK_ELSEIF: {
        if (ifs.empty()) return 0x4018;
        if (!startsLine(pos)) return 0x4004;
        // The target is the line record in front of ELSEIF, so the line number is passed on the
        // way. This is why ELSEIF, ELSE and ENDIF must each be the first record on their line.
        setNext(ifs.back(), pos - 6);
        ifs.back().lastElseIf = pos;
        break;
      }
      case TK_ELSE: {
        // This ELSE was already linked by the single-line IF before it and must not be taken for a
        // branch of an enclosing block.
        if (pendingElse) {
          pendingElse = false;
          break;
        }
        if (ifs.empty() || ifs.back().elsePos >= 0) return 0x4019;
        if (!startsLine(pos)) return 0x4004;
        setNext(ifs.back(), pos - 6);
        ifs.back().elsePos = pos;
        break;
      }
      case TK_ENDIF: {
        if (ifs.empty()) return 0x401A;
        if (!startsLine(pos)) return 0x4004;
        IfENTRY& e = ifs.back();
        // With an ELSE the chain is already complete. Without one, the last false condition leads
        // to the ENDIF line.
        if (e.elsePos < 0) setNext(e, pos - 6);
        b.SetValue(e.ifPos, 1, pos - 6);
        ifs.pop_back();
        break;
      }
      case TK_FOR:
        if (fors.size() >= 20) return 0x402A;
        fors.push_back(pos);
        break;
      case TK_NEXT: {
        if (fors.empty()) return 0x4024;
        std::int32_t eos = b.FindCode(pos, TK_EOS, false);
        // The loop start gets the position of the EOS that closes the NEXT statement, not the
        // position behind it; LOOP does the same for DO.
        b.SetValue(fors.back(), 0, eos);
        fors.pop_back();
        break;
      }
      case TK_DO:
        if (dos.size() >= 20) return 0x402B;
        dos.push_back(pos);
        break;
      case TK_LOOP: {
        if (dos.empty()) return 0x402C;
        std::int32_t eos = b.FindCode(pos, TK_EOS, false);
        b.SetValue(dos.back(), 0, eos);
        dos.pop_back();
        break;
      }
      case TK_EXIT: {
        std::uint8_t n = b.Tok(next);
        if (n != TK_FOR && n != TK_DO && n != TK_FUNCTION) return 0x4060;
        // Skips the word after EXIT; otherwise the FOR in EXIT FOR would be pushed as a new loop.
        next += b.Len(next);
        break;
      }
      case TK_EOC:
        if (!ifs.empty()) return 0x401A;
        return kOk;
      default:
        break;
    }
    pos = next;
  }
  return kOk;
}

// Compiles one text. On success the caller owns the buffer in out; on failure out is null. m_line
// is not cleared at the end, so it still holds the line where an error was found.
int ScriptSCANNER::DoScan(const char* text, SystemCONTEXT* host, int kind, GlobalCONTEXT* context,
                          CodeBUFFER*& out) {
  assert((kind != PGT_GLOBAL_DEF || context != nullptr) && "nType!=PGT_GLOBAL_DEF || pContext!=NULL");
  out = nullptr;
  if (kind == PGT_GLOBAL_DEF && !context) return 0x4043;
  p = text ? text : "";
  m_kind = kind;
  m_host = host;
  m_context = context;
  m_target = nullptr;
  m_line = 0;
  m_labels.clear();
  m_labelAt.clear();
  m_openFunc = nullptr;
  m_params.clear();
  m_stack.items.clear();
  m_memberType = -1;
  m_stmtStart = true;
  m_lineRecPos = 0;
  m_lastRecPos = -1;
  int st = kOk;
  try {
    m_target = new CodeBUFFER();
    st = Scan();
    // The text ended inside a function whose END FUNCTION never came.
    if (st == kOk && m_openFunc) st = 0x4041;
    if (st == kOk) st = Link();
  } catch (const std::bad_alloc&) {
    // The text is too much for the memory left: compiling fails as a run
    // would.
    st = SCRIPT_NO_MEMORY;
  }
  m_labels.clear();
  m_labelAt.clear();
  FreeParamDef();
  m_openFunc = nullptr;
  if (st != kOk) {
    // Functions entered in the context may have BodyCode pointing to this buffer, so the context
    // has to let go of these bodies before the buffer is deleted. After a success such pointers
    // remain, and the buffer must live as long as those functions are used.
    if (m_context && m_target) m_context->DropBodies(m_target);
    delete m_target;
  } else {
    out = m_target;
  }
  m_target = nullptr;
  p = nullptr;
  return st;
}
