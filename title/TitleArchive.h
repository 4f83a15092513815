// The versioned archive of title objects: little-endian integers, doubles as
// 8 bytes, strings as a u32 length + text + NUL, arrays and owned objects
// behind a u32 presence word, sub-objects tagged with their u16 class code.
// An object's body is its property rows in table order, parent rows first,
// each only when the file's version reaches the row's minimum version.
#pragma once

#include "title/ScriptBASE.h"
#include "title/TitleStream.h"

constexpr DWORD kTitleVersion = 0x10044;
// Files before this version hold no property data in object bodies.
constexpr DWORD kFirstPropertyVersion = 0x10008;

// Error codes raised on short raw transfers (and on archive reads that run
// past the end of the file or are told to read more than it holds).
constexpr int kShortReadError = 0x8010;
constexpr int kShortWriteError = 0x8011;

// Nested object bodies deeper than this are refused as damaged.
constexpr int kMaxObjectNesting = 64;

// The load error of the title readers: a short read, a count or length larger
// than the file, an unknown class code, nesting beyond the limits.
class TitleLoadERROR {
 public:
  explicit TitleLoadERROR(int code) : m_nCode(code) {}
  int m_nCode;
};
[[noreturn]] void ThrowTitleLoadError(int code = kShortReadError);

class TitleARCHIVE {
 public:
  TitleARCHIVE() = default;
  TitleARCHIVE(TitleSTREAM* file, int storing, DWORD version) { Init(file, storing, version); }
  void Init(TitleSTREAM* file, int storing, DWORD version);

  bool IsStoring() const { return m_bStoring != 0; }
  bool IsLoading() const { return m_bStoring == 0; }

  // Moves n raw bytes: written when storing, else read (a short read throws).
  void Transfer(void* buffer, UINT n);

  void WriteDword(DWORD v);
  void WriteWord(WORD v);
  void WriteInt(int v) { WriteDword(static_cast<DWORD>(v)); }
  void WriteDouble(double v);
  DWORD ReadDword();
  WORD ReadWord();
  int ReadInt() { return static_cast<int>(ReadDword()); }
  double ReadDouble();

  void WriteString(const CString& text);
  void ReadString(CString& text);
  void WriteIntArray(const CDWordArray& array);
  void ReadIntArray(CDWordArray& array);
  void WriteStringArray(const CStringArray& array);
  void ReadStringArray(CStringArray& array);
  void WriteObjectArray(const ScriptARRAY& array);
  void ReadObjectArray(ScriptARRAY& array);
  void WriteSubObject(const ScriptSWITCH& sw);
  void ReadSubObject(ScriptSWITCH& sw);
  // Makes an object of the code, reads its body and asks it to upgrade.
  static void ReadClassObject(TitleARCHIVE& ar, ScriptBASE*& object, int& classCode);
  // Reads a body into a new object of the code (an unknown code is a load
  // error).
  ScriptBASE* ReadNewObject(int classCode);

  // Bytes between the read position and the end of the file.
  DWORD BytesLeft();
  // Refuses counts of items of at least itemSize bytes that the rest of the
  // file cannot hold.
  void CheckCount(DWORD count, DWORD itemSize);

  TitleSTREAM* m_pFile = nullptr;
  int m_bStoring = 0;
  DWORD m_nVersion = kTitleVersion;
  int m_nDepth = 0;
};

// Stores or loads one property row (the enumeration callback of Serialize).
void SerializeProperty(ScriptBASE* object, int rowIndex, const PropertyRow* row, void* archive);

// Raw blocks over kernel file handles, or through registered callbacks for
// the handle -1 (INVALID_HANDLE_VALUE). Short transfers raise
// kShortReadError / kShortWriteError (int).
using RawIoPROC = int (*)(void* user, void* buffer, int count);
void SetRawIoCallbacks(void* user, RawIoPROC reader, RawIoPROC writer);
void ReadRawBlock(HANDLE handle, void* buffer, int count);
void WriteRawBlock(HANDLE handle, const void* buffer, int count);
void* ReadNewBlock(HANDLE handle, int count);
