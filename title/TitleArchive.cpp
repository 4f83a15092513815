/*
 * Turns title objects into bytes and back through a TitleSTREAM. ScriptBASE::Serialize enumerates
 * an object's property rows and hands them to SerializeProperty, which picks the archive primitive
 * for the row's type; owned objects lead back into Serialize, so one call moves a whole tree.
 * Direction, version and nesting depth live in the archive and are shared by that recursion.
 * Damaged input leaves through ThrowTitleLoadError, while the raw block functions bypass the
 * archive and throw plain int codes.
 */
#include "title/TitleArchive.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/FileApi.h"

namespace {

// Guards the nesting of object bodies while loading.
class NestingGUARD {
 public:
  // A destructor does not run for an object whose constructor throws, so the depth is taken back
  // by hand before the error leaves. The 64th nested body still passes and the 65th is refused.
  explicit NestingGUARD(TitleARCHIVE& ar) : m_ar(ar) {
    if (++m_ar.m_nDepth > kMaxObjectNesting) {
      --m_ar.m_nDepth;
      ThrowTitleLoadError();
    }
  }
  ~NestingGUARD() { --m_ar.m_nDepth; }
  NestingGUARD(const NestingGUARD&) = delete;
  NestingGUARD& operator=(const NestingGUARD&) = delete;

 private:
  TitleARCHIVE& m_ar;
};

// Smallest stored size of one object body: the user-property presence word
// from the first version with property data, nothing before.
DWORD MinBodySize(DWORD version) { return version >= kFirstPropertyVersion ? 4 : 0; }

// Process-wide callbacks behind INVALID_HANDLE_VALUE. While none is registered, a raw transfer of
// one or more bytes through that handle moves nothing and throws.
void* g_rawUser = nullptr;
RawIoPROC g_rawReader = nullptr;
RawIoPROC g_rawWriter = nullptr;

}  // namespace

void ThrowTitleLoadError(int code) { throw TitleLoadERROR(code); }

// ---- streams ---------------------------------------------------------------

UINT MemoryTitleSTREAM::Read(void* buffer, UINT count) {
  // Seek does not limit the position, so it may lie past the end. Answering 0 here also keeps the
  // subtraction below from wrapping.
  if (m_pos >= m_data.size()) return 0;
  std::size_t n = std::min<std::size_t>(count, m_data.size() - m_pos);
  std::memcpy(buffer, m_data.data() + m_pos, n);
  m_pos += static_cast<DWORD>(n);
  return static_cast<UINT>(n);
}

void MemoryTitleSTREAM::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  std::size_t end = std::size_t{m_pos} + count;
  if (end > 0xFFFFFFFFu) ThrowTitleLoadError(kShortWriteError);
  // Writing past the end grows the block, and a gap left by an earlier Seek is filled with zeros.
  // A write inside the block overwrites in place and keeps the length.
  if (m_data.size() < end) m_data.resize(end);
  std::memcpy(m_data.data() + m_pos, buffer, count);
  m_pos = static_cast<DWORD>(end);
}

// ---- archive ---------------------------------------------------------------

void TitleARCHIVE::Init(TitleSTREAM* file, int storing, DWORD version) {
  // The stream is only borrowed and must outlive the archive.
  m_pFile = file;
  m_bStoring = storing;
  m_nVersion = version;
  m_nDepth = 0;
}

DWORD TitleARCHIVE::BytesLeft() {
  DWORD length = m_pFile->GetLength();
  DWORD pos = m_pFile->GetPosition();
  // A position past the end counts as nothing left rather than wrapping to a huge number.
  return pos < length ? length - pos : 0;
}

void TitleARCHIVE::CheckCount(DWORD count, DWORD itemSize) {
  DWORD left = BytesLeft();
  if (itemSize == 0) {
    // Items that take no bytes: nothing in a file can need more of them
    // than it has bytes.
    if (count > left) ThrowTitleLoadError();
    return;
  }
  // Dividing avoids the overflow that count * itemSize could have: with 10 bytes left and 4-byte
  // items, 10 / 4 allows 2 items and refuses 3.
  if (count > left / itemSize) ThrowTitleLoadError();
}

void TitleARCHIVE::Transfer(void* buffer, UINT n) {
  if (n == 0) return;
  if (m_bStoring) {
    m_pFile->Write(buffer, n);
    return;
  }
  if (m_pFile->Read(buffer, n) != n) ThrowTitleLoadError();
}

void TitleARCHIVE::WriteDword(DWORD v) {
  // Shifting the bytes out fixes their order in the file whatever the machine's own: 0x10044 is
  // stored as 44 00 01 00.
  BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
               static_cast<BYTE>(v >> 24)};
  m_pFile->Write(b, 4);
}

void TitleARCHIVE::WriteWord(WORD v) {
  BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
  m_pFile->Write(b, 2);
}

void TitleARCHIVE::WriteDouble(double v) {
  std::uint64_t bits;
  // Copying the bits into an integer avoids aliasing trouble and lets the loop store the lowest
  // byte first.
  std::memcpy(&bits, &v, 8);
  BYTE b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<BYTE>(bits >> (8 * i));
  m_pFile->Write(b, 8);
}

DWORD TitleARCHIVE::ReadDword() {
  BYTE b[4];
  if (m_pFile->Read(b, 4) != 4) ThrowTitleLoadError();
  return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
         static_cast<DWORD>(b[3]) << 24;
}

WORD TitleARCHIVE::ReadWord() {
  BYTE b[2];
  if (m_pFile->Read(b, 2) != 2) ThrowTitleLoadError();
  return static_cast<WORD>(b[0] | b[1] << 8);
}

double TitleARCHIVE::ReadDouble() {
  BYTE b[8];
  if (m_pFile->Read(b, 8) != 8) ThrowTitleLoadError();
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void TitleARCHIVE::WriteString(const CString& text) {
  auto n = static_cast<DWORD>(text.GetLength());
  WriteDword(n);
  // The stored length leaves out the closing 0 byte, yet that byte is written too: "abc" takes 4 +
  // 3 + 1 = 8 bytes.
  m_pFile->Write(static_cast<LPCSTR>(text), n + 1);
}

void TitleARCHIVE::ReadString(CString& text) {
  DWORD n = ReadDword();
  // The test is >= because n + 1 bytes follow: with 4 bytes left, n may be 3 at most. It comes
  // before the buffer is made, so a damaged length cannot cause a huge allocation, and it keeps n
  // + 1 from wrapping.
  if (n >= BytesLeft()) ThrowTitleLoadError();
  std::vector<char> buffer(std::size_t{n} + 1);
  Transfer(buffer.data(), n + 1);
  // Forces an end even when the stored closing byte is not 0, so the assignment below stops inside
  // the buffer.
  buffer[n] = 0;
  text = buffer.data();  // up to the first 0 byte
}

void TitleARCHIVE::WriteIntArray(const CDWordArray& array) {
  auto count = static_cast<DWORD>(array.GetSize());
  WriteDword(count);
  for (DWORD i = 0; i < count; ++i) WriteDword(array.GetAt(static_cast<int>(i)));
}

void TitleARCHIVE::ReadIntArray(CDWordArray& array) {
  DWORD count = ReadDword();
  // Must come before SetSize, or a damaged count would size the array.
  CheckCount(count, 4);
  array.SetSize(static_cast<int>(count));
  for (DWORD i = 0; i < count; ++i) array.SetAt(static_cast<int>(i), ReadDword());
}

void TitleARCHIVE::WriteStringArray(const CStringArray& array) {
  auto count = static_cast<DWORD>(array.GetSize());
  WriteDword(count);
  for (DWORD i = 0; i < count; ++i) WriteString(array.GetAt(static_cast<int>(i)));
}

void TitleARCHIVE::ReadStringArray(CStringArray& array) {
  DWORD count = ReadDword();
  // The shortest stored string takes 5 bytes: a 4-byte length of 0 and its closing byte.
  CheckCount(count, 5);
  array.SetSize(static_cast<int>(count));
  for (DWORD i = 0; i < count; ++i) {
    CString s;
    ReadString(s);
    array.SetAt(static_cast<int>(i), s);
  }
}

void TitleARCHIVE::WriteObjectArray(const ScriptARRAY& array) {
  // The class code is stored once for the whole array; the element bodies carry none, so the
  // reader makes each object from this one.
  WriteWord(array.ElementCode);
  auto count = static_cast<DWORD>(array.GetSize());
  WriteDword(count);
  for (DWORD i = 0; i < count; ++i) {
    ScriptBASE* object = array.GetObjectAt(static_cast<int>(i));
    // A hole in an array is stored as a default object of the element class
    // so the count and the bodies stay in step.
    if (object) {
      object->Serialize(*this);
    } else {
      ScriptBASE* blank = CreateTitleObject(array.ElementCode);
      if (!blank) ThrowTitleLoadError(kShortWriteError);
      blank->Serialize(*this);
      delete blank;
    }
  }
}

void TitleARCHIVE::ReadObjectArray(ScriptARRAY& array) {
  array.DeleteAll();
  array.ElementCode = ReadWord();
  // The element class must be one the factory knows, even for an empty array.
  ScriptBASE* probe = CreateTitleObject(array.ElementCode);
  if (!probe) ThrowTitleLoadError();
  delete probe;
  DWORD count = ReadDword();
  // Before the first property version the minimum size is 0, and CheckCount then holds the count
  // against the bytes left one for one.
  CheckCount(count, MinBodySize(m_nVersion));
  for (DWORD i = 0; i < count; ++i) array.Add(ReadNewObject(array.ElementCode));
}

void TitleARCHIVE::WriteSubObject(const ScriptSWITCH& sw) {
  // If either the code or the object is missing, a code of 0 is stored and no body follows.
  WriteWord(sw.Object ? sw.ClassCode : 0);
  if (sw.ClassCode && sw.Object) sw.Object->Serialize(*this);
}

void TitleARCHIVE::ReadSubObject(ScriptSWITCH& sw) {
  // The code is read before the old object is dropped, so a short read here leaves sw as it was.
  WORD code = ReadWord();
  sw.Clear();
  sw.ClassCode = code;
  if (code) {
    ScriptBASE* object = nullptr;
    int classCode = code;
    ReadClassObject(*this, object, classCode);
    sw.Object = object;
    // An upgrade may have changed the class, so the code is stored again to match the object.
    sw.ClassCode = static_cast<WORD>(classCode);
  }
}

ScriptBASE* TitleARCHIVE::ReadNewObject(int classCode) {
  ScriptBASE* object = CreateTitleObject(classCode);
  if (!object) ThrowTitleLoadError();
  // The new object has no owner until it is returned, so a body that fails to load must delete it
  // here before the error goes on.
  try {
    object->Serialize(*this);
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

void TitleARCHIVE::ReadClassObject(TitleARCHIVE& ar, ScriptBASE*& object, int& classCode) {
  object = ar.ReadNewObject(classCode);
  ScriptBASE* replacement = nullptr;
  int newCode = -1;
  // Upgrade may supply an object of another class. The one just read is then deleted, and the
  // caller receives the replacement with its new code. Array elements and plain owned objects come
  // straight from ReadNewObject and are not asked.
  if (object->Upgrade(kTitleVersion, replacement, newCode)) {
    delete object;
    object = replacement;
    classCode = newCode;
  }
}

// ---- object bodies -----------------------------------------------------------

void SerializeProperty(ScriptBASE* object, int, const PropertyRow* row, void* archive) {
  auto& ar = *static_cast<TitleARCHIVE*>(archive);
  // This is the address of the field itself. For arrays and owned objects the field is a pointer,
  // hence the double pointers below.
  void* place = object->PropertyPlace(row);
  // A row newer than the archive's version is not in its files, either way
  // (the program writes the current version, which holds every row).
  if (row->MinVersion > ar.m_nVersion) return;
  if (ar.IsStoring()) {
    switch (row->Type) {
      case PT_INT: ar.WriteInt(*static_cast<int*>(place)); break;
      case PT_FLOAT: ar.WriteDouble(*static_cast<double*>(place)); break;
      case PT_STRING:
      case PT_FILENAME: ar.WriteString(*static_cast<CString*>(place)); break;
      case PT_INTARRAY: {
        CDWordArray* a = *static_cast<CDWordArray**>(place);
        // The presence word keeps null apart from empty: null is stored as 0 alone, an empty array
        // as 1 followed by a count of 0.
        ar.WriteDword(a ? 1 : 0);
        if (a) ar.WriteIntArray(*a);
        break;
      }
      case PT_STRARRAY: {
        CStringArray* a = *static_cast<CStringArray**>(place);
        ar.WriteDword(a ? 1 : 0);
        if (a) ar.WriteStringArray(*a);
        break;
      }
      case PT_SCRIPTARRAY: {
        ScriptARRAY* a = *static_cast<ScriptARRAY**>(place);
        ar.WriteDword(a ? 1 : 0);
        if (a) ar.WriteObjectArray(*a);
        break;
      }
      case PT_SUBOBJECT: ar.WriteSubObject(*static_cast<ScriptSWITCH*>(place)); break;
      default:
        // Types from PT_OBJECT upward mean an owned object, and loading uses the type value itself
        // as the class code. Other unlisted types store nothing, and loading skips them in the
        // same way.
        if (row->Type >= PT_OBJECT) {
          ScriptBASE* o = *static_cast<ScriptBASE**>(place);
          ar.WriteDword(o ? 1 : 0);
          if (o) o->Serialize(ar);
        }
        break;
    }
    return;
  }
  switch (row->Type) {
    case PT_INT: *static_cast<int*>(place) = ar.ReadInt(); break;
    case PT_FLOAT: *static_cast<double*>(place) = ar.ReadDouble(); break;
    case PT_STRING:
    case PT_FILENAME: ar.ReadString(*static_cast<CString*>(place)); break;
    case PT_INTARRAY: {
      auto& a = *static_cast<CDWordArray**>(place);
      delete a;
      // Cleared before anything can throw, so a failed read leaves no pointer to the deleted
      // array. The new array is put in the field before it is filled, so it stays reachable if its
      // contents fail to load.
      a = nullptr;
      if (ar.ReadDword()) {
        a = new CDWordArray;
        ar.ReadIntArray(*a);
      }
      break;
    }
    case PT_STRARRAY: {
      auto& a = *static_cast<CStringArray**>(place);
      delete a;
      a = nullptr;
      if (ar.ReadDword()) {
        a = new CStringArray;
        ar.ReadStringArray(*a);
      }
      break;
    }
    case PT_SCRIPTARRAY: {
      auto& a = *static_cast<ScriptARRAY**>(place);
      delete a;
      a = nullptr;
      if (ar.ReadDword()) {
        a = new ScriptARRAY;
        ar.ReadObjectArray(*a);
      }
      break;
    }
    case PT_SUBOBJECT: ar.ReadSubObject(*static_cast<ScriptSWITCH*>(place)); break;
    default:
      if (row->Type >= PT_OBJECT) {
        auto& o = *static_cast<ScriptBASE**>(place);
        // Read before the old object is deleted, so a short read here leaves the field intact.
        DWORD present = ar.ReadDword();
        delete o;
        o = nullptr;
        if (present) o = ar.ReadNewObject(row->Type);
      }
      break;
  }
}

void ScriptBASE::Serialize(TitleARCHIVE& ar) {
  // Such files lack even the closing user-property word, so not a single byte may be read for the
  // body.
  if (ar.m_nVersion < kFirstPropertyVersion) return;
  NestingGUARD guard(ar);
  EnumProperties(&SerializeProperty, &ar);
  if (ar.IsStoring()) {
    // User properties belong to one run of the player and are never stored.
    ar.WriteDword(0);
    return;
  }
  // Records carry no count, so a file that announces user properties cannot
  // be read past them; none are read and the object gets none.
  ar.ReadDword();
  DeleteUserProperties();
}

void UserPROP::Serialize(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteWord(Type);
    switch (Type) {
      case PT_INT: ar.WriteInt(IntValue); break;
      case PT_FLOAT: ar.WriteDouble(FloatValue); break;
      case PT_STRING:
      case PT_FILENAME: ar.WriteString(StrValue); break;
      case PT_INTARRAY:
        ar.WriteDword(IntArray ? 1 : 0);
        if (IntArray) ar.WriteIntArray(*IntArray);
        break;
      case PT_STRARRAY:
        ar.WriteDword(StrArray ? 1 : 0);
        if (StrArray) ar.WriteStringArray(*StrArray);
        break;
      default:
        if (Type >= PT_OBJECT) {
          ar.WriteDword(Object ? 1 : 0);
          if (Object) Object->Serialize(ar);
        }
        break;
    }
    return;
  }
  // The cases below assign new pointers without deleting old ones, so the earlier value has to be
  // released first.
  FreeValue();
  Type = ar.ReadWord();
  switch (Type) {
    case PT_INT: IntValue = ar.ReadInt(); break;
    case PT_FLOAT: FloatValue = ar.ReadDouble(); break;
    case PT_STRING:
    case PT_FILENAME: ar.ReadString(StrValue); break;
    case PT_INTARRAY:
      if (ar.ReadDword()) {
        IntArray = new CDWordArray;
        ar.ReadIntArray(*IntArray);
      }
      break;
    case PT_STRARRAY:
      if (ar.ReadDword()) {
        StrArray = new CStringArray;
        ar.ReadStringArray(*StrArray);
      }
      break;
    default:
      // The presence word is read only for object types, since only those have one in the file.
      if (Type >= PT_OBJECT && ar.ReadDword()) Object = ar.ReadNewObject(Type);
      break;
  }
}

// ---- raw blocks ----------------------------------------------------------------

void SetRawIoCallbacks(void* user, RawIoPROC reader, RawIoPROC writer) {
  g_rawUser = user;
  g_rawReader = reader;
  g_rawWriter = writer;
}

void ReadRawBlock(HANDLE handle, void* buffer, int count) {
  if (count <= 0) return;
  DWORD moved = 0;
  if (handle == INVALID_HANDLE_VALUE) {
    int n = g_rawReader ? g_rawReader(g_rawUser, buffer, count) : 0;
    // A negative answer counts as nothing moved; cast directly, it would become a huge byte count.
    moved = n > 0 ? static_cast<DWORD>(n) : 0;
  } else if (!ReadFile(handle, buffer, static_cast<DWORD>(count), &moved, nullptr)) {
    moved = 0;
  }
  // A short transfer is an error, not a partial success. The code is thrown as a bare int, so a
  // handler for TitleLoadERROR does not catch it.
  if (moved != static_cast<DWORD>(count)) throw kShortReadError;
}

void WriteRawBlock(HANDLE handle, const void* buffer, int count) {
  if (count <= 0) return;
  DWORD moved = 0;
  if (handle == INVALID_HANDLE_VALUE) {
    // One callback type serves both directions, hence the cast; a writer must not change the
    // buffer.
    int n = g_rawWriter ? g_rawWriter(g_rawUser, const_cast<void*>(buffer), count) : 0;
    moved = n > 0 ? static_cast<DWORD>(n) : 0;
  } else if (!WriteFile(handle, buffer, static_cast<DWORD>(count), &moved, nullptr)) {
    moved = 0;
  }
  if (moved != static_cast<DWORD>(count)) throw kShortWriteError;
}

void* ReadNewBlock(HANDLE handle, int count) {
  // Null means an empty block, not a failure: failures throw.
  if (count <= 0) return nullptr;
  // The block comes from malloc, so the caller has to release it with free.
  void* block = std::malloc(static_cast<std::size_t>(count));
  if (!block) throw kShortReadError;
  try {
    ReadRawBlock(handle, block, count);
  } catch (...) {
    std::free(block);
    throw;
  }
  return block;
}
