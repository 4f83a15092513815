// The one-pass compiler: script text -> CodeBUFFER, then one linking pass
// over the produced stream.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/CodeBuffer.h"

class SystemCONTEXT;
class GlobalCONTEXT;

enum { PGT_PROGRAM = 0, PGT_GLOBAL_DEF = 1, PGT_CONDITION = 2 };

// Saves the member-access context at every "(".
struct TokenSTACK {
  std::vector<std::int32_t> items;
  void Push(std::int32_t v) { items.push_back(v); }
  bool Pop(std::int32_t& v) {
    if (items.empty()) return false;
    v = items.back();
    items.pop_back();
    return true;
  }
};

class ScriptSCANNER {
 public:
  ScriptSCANNER();
  ~ScriptSCANNER();

  // 0x4000 and a new buffer in out, or the first error status (out null) and
  // the line where compiling stopped in CurrentLine().
  int DoScan(const char* text, SystemCONTEXT* host, int kind, GlobalCONTEXT* context,
             CodeBUFFER*& out);
  int CurrentLine() const { return m_line; }

  // Where a declaration goes.
  enum Dest { kBuffer, kGlobal, kLocals };

  int LookupLabTable(std::int32_t label) const;
  void AddLabel(std::int32_t label, std::int32_t value, std::int32_t isData);
  int LookupNameUsed(const char* name);
  int ScanDIM(Dest dest);
  int ScanTYPE(Dest dest);
  int ScanDeclare(Dest dest);
  int ScanFuncBegin(Dest dest);
  int ScanFuncEnd();
  int ScanFunction(bool isDeclare, ExFuncDECLARE*& decl);
  int ScanTreat();
  int ScanDATA();
  int ScanNumber(double& value, bool& isInt);
  int ScanString(std::string& text);
  int LookupStruct(const char* name) const;
  int LookupComponent(const char* name, int type) const;
  const MemberDEFINE* GetItemNode(int index, int type) const;
  const StructDEFINE* GetTypeDef(int type) const;
  void AddParamDef(const char* name, std::uint8_t byRef, std::uint16_t type, std::int32_t fixLen);
  int LookupParam(const char* name) const;
  void FreeParamDef();
  bool LookupReturn(const char* name) const;

 private:
  struct LabelENTRY {
    std::int32_t label, value, isData;
  };
  struct ParamDEF {
    std::string name;
    std::uint8_t byRef;
    std::uint16_t type;
    std::int32_t fixLen;
  };

  int Scan();
  int Link();
  int ScanWord();
  int ScanKeyword(int kw);
  int ResolveName(const std::string& name);
  int ScanLabel();
  int ParseAsType(bool allowAny, std::uint16_t& type, std::int32_t& fixLen);
  int ParseDims(bool allowDynamic, std::int32_t& dims, std::vector<std::int32_t>& sizes);
  void Emit(std::uint16_t token);
  void EmitIndex(std::uint16_t kind, std::int32_t value);
  void EmitLine();
  void SkipBlanks();
  bool AtLineEnd();
  void SkipToLineEnd();
  bool ConsumeNewLine();
  std::string ReadName();
  std::string PeekKeywordRun(std::size_t* len) const;
  int PeekKeyword(std::size_t* len) const;
  bool ReadSuffix(std::uint16_t& type);

  const char* p = nullptr;
  int m_kind = 0;
  SystemCONTEXT* m_host = nullptr;
  GlobalCONTEXT* m_context = nullptr;
  CodeBUFFER* m_target = nullptr;
  int m_line = 0;
  std::vector<LabelENTRY> m_labels;
  std::unordered_map<std::int32_t, int> m_labelAt;  // label -> its first entry
  ExFuncDECLARE* m_openFunc = nullptr;
  std::vector<ParamDEF> m_params;
  ScriptNameINDEX m_paramIndex;
  TokenSTACK m_stack;
  int m_memberType = -1;  // member-access context: a user TYPE code, or -1
  bool m_stmtStart = true;
  std::int32_t m_lineRecPos = 0;
  std::int32_t m_lastRecPos = -1;
};

// Keyword code of a word (case-insensitive), or -1.
int ScriptKeyword(const char* word, std::size_t len);
// Lead byte of a double-byte character in the title encoding (the process code page).
bool ScriptIsLeadByte(unsigned char c);
