/*
 * Gives objects named properties through tables of rows, each with a name, a type and a place
 * inside the object that PropertyPlace finds. The typed setters and getters look a row up, check
 * its type and then use that place. Assign and PropertiesEqual walk the same rows through
 * EnumProperties with a callback and recurse into owned objects. Arrays and nested objects belong
 * to their holder, so setters store copies, while the array and object getters lend the stored
 * pointer. User properties are a separate list of UserPROP values, which Assign copies and
 * PropertiesEqual leaves out.
 */
#include "title/ScriptBASE.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <typeinfo>

#include "title/ResText.h"
#include "title/TitleArchive.h"

namespace {

// A leading underscore marks a value whose integer form is stored in eighths: SetInt with 5 stores
// 40. Callers test the row's own name, because the name they were given may be the localised one,
// which has no underscore to go by.
bool IsCoordinateName(const char* name) { return name && name[0] == '_'; }

CDWordArray* CopyIntArray(const CDWordArray* a) {
  if (!a) return nullptr;
  auto* copy = new CDWordArray;
  copy->Copy(*a);
  return copy;
}

CStringArray* CopyStringArray(const CStringArray* a) {
  if (!a) return nullptr;
  auto* copy = new CStringArray;
  copy->Copy(*a);
  return copy;
}

// Makes a deep copy by creating an object of classCode and assigning the source to it. The answer
// is null for a null source or when the factory makes nothing. If Assign refuses the source, the
// new object keeps its initial values.
ScriptBASE* CloneObject(const ScriptBASE* source, int classCode) {
  if (!source) return nullptr;
  ScriptBASE* copy = CreateTitleObject(classCode);
  if (copy) copy->Assign(source);
  return copy;
}

// Looks the name up and accepts either of two types; callers that want a single type pass it
// twice. Null covers both an unknown name and a wrong type, so the setters and getters answer 0
// for either.
const PropertyRow* RowOfType(const ScriptBASE* object, const char* name, int typeA, int typeB) {
  const PropertyRow* row = object->FindProperty(name);
  if (!row || (row->Type != typeA && row->Type != typeB)) return nullptr;
  return row;
}

}  // namespace

// ---- lookup -------------------------------------------------------------

const PropertyRow* FindPropertyRow(const PropertyRow* table, const char* name) {
  if (!table || !name) return nullptr;
  // A first byte with the high bit set cannot begin an ASCII name, so such a name is compared
  // exactly with the localised texts. Other names are matched against the row names without regard
  // to case.
  bool localised = (static_cast<BYTE>(name[0]) & 0x80) != 0;
  for (const PropertyRow* row = table; row->Name; ++row) {
    if (localised) {
      // LoadResText reuses its buffers, so a name that itself came from LoadResText may be
      // overwritten while a long table is searched; pass a copy in that case.
      if (row->TextId != 0 && std::strcmp(LoadResText(static_cast<UINT>(row->TextId)), name) == 0)
        return row;
    } else if (strcasecmp(row->Name, name) == 0) {
      return row;
    }
  }
  return nullptr;
}

void EnumPropertyRows(ScriptBASE* object, const PropertyRow* table, PropertyCALLBACK callback,
                      void* userData) {
  if (!table || !callback) return;
  for (int i = 0; table[i].Name; ++i) callback(object, i, &table[i], userData);
}

// Class codes of owned objects have no text here and give "unknown", which is why the dump prints
// them as numbers.
const char* PropertyTypeName(int type) {
  switch (type) {
    case PT_INT: return "int";
    case PT_FLOAT: return "float";
    case PT_STRING: return "string";
    case PT_FILENAME: return "file name";
    case PT_INTARRAY: return "int array";
    case PT_STRARRAY: return "string array";
    case PT_SCRIPTARRAY: return "script array";
    case PT_SUBOBJECT: return "sub object";
    default: return "unknown";
  }
}

// ---- ScriptSWITCH and ScriptARRAY ----------------------------------------

ScriptSWITCH::ScriptSWITCH(WORD classCode) { SetClass(classCode); }

ScriptSWITCH::~ScriptSWITCH() { Clear(); }

void ScriptSWITCH::Clear() {
  delete Object;
  Object = nullptr;
}

// The old object is deleted before the new one is made. The constructor comes through here too, so
// Object must already be null by then. Code 0 leaves the switch empty, and ClassCode is kept even
// when the factory returns null.
void ScriptSWITCH::SetClass(WORD classCode) {
  Clear();
  ClassCode = classCode;
  if (classCode) Object = CreateTitleObject(classCode);
}

ScriptARRAY::~ScriptARRAY() { DeleteAll(); }

// The array holds bare pointers, so the elements are deleted first and the then dangling pointers
// removed after.
void ScriptARRAY::DeleteAll() {
  for (int i = 0; i < static_cast<int>(GetSize()); ++i) delete GetObjectAt(i);
  RemoveAll();
}

// Appends clones to whatever the array already holds, so a caller wanting an exact copy starts
// with an empty one, as CopyProperty does. Null elements, and those the factory cannot make, are
// left out, so later elements move down.
void ScriptARRAY::CopyFrom(const ScriptARRAY& other) {
  ElementCode = other.ElementCode;
  for (int i = 0; i < static_cast<int>(other.GetSize()); ++i) {
    ScriptBASE* copy = CloneObject(other.GetObjectAt(i), other.ElementCode);
    if (copy) Add(copy);
  }
}

// ---- ScriptBASE ---------------------------------------------------------

ScriptBASE::~ScriptBASE() { DeleteUserProperties(); }

// The base class has no rows, so by-name access answers 0 and enumeration does nothing until a
// derived class overrides these methods.
const PropertyRow* ScriptBASE::GetPropertyTable() const { return nullptr; }
const PropertyRow* ScriptBASE::FindProperty(const char*) const { return nullptr; }
void ScriptBASE::EnumProperties(PropertyCALLBACK, void*) {}

int ScriptBASE::Upgrade(DWORD, ScriptBASE*& replacement, int& classCode) {
  replacement = nullptr;
  classCode = -1;
  return 0;
}

// Answers 0 when no int or float property has this name, 2 when the value was already stored and 1
// when it changed. The other scalar and string setters use the same codes.
int ScriptBASE::SetInt(const char* name, int value) {
  const PropertyRow* row = RowOfType(this, name, PT_INT, PT_FLOAT);
  if (!row) return 0;
  // Multiplying as unsigned makes a large value wrap, where signed overflow would be undefined.
  if (IsCoordinateName(row->Name)) value = static_cast<int>(static_cast<unsigned>(value) * 8u);
  if (row->Type == PT_INT) {
    int& stored = *static_cast<int*>(PropertyPlace(row));
    if (stored == value) return 2;
    stored = value;
    return 1;
  }
  double& stored = *static_cast<double*>(PropertyPlace(row));
  if (stored == static_cast<double>(value)) return 2;
  stored = value;
  return 1;
}

int ScriptBASE::GetInt(const char* name, int& value) {
  const PropertyRow* row = RowOfType(this, name, PT_INT, PT_FLOAT);
  if (!row) return 0;
  int v;
  if (row->Type == PT_INT) {
    v = *static_cast<int*>(PropertyPlace(row));
  } else {
    double d = *static_cast<double*>(PropertyPlace(row));
    // Values beyond the integer range saturate instead of overflowing.
    v = d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? (-2147483647 - 1) : static_cast<int>(d);
  }
  // Integer division drops the fraction toward zero: a stored 43 reads as 5 and -43 as -5.
  // GetFloat returns 5.375 for the same 43.
  if (IsCoordinateName(row->Name)) v /= 8;
  value = v;
  return 1;
}

int ScriptBASE::SetFloat(const char* name, double value) {
  const PropertyRow* row = RowOfType(this, name, PT_INT, PT_FLOAT);
  if (!row) return 0;
  if (row->Type == PT_FLOAT) {
    double& stored = *static_cast<double*>(PropertyPlace(row));
    if (stored == value) return 2;
    stored = value;
    return 1;
  }
  if (IsCoordinateName(row->Name)) value *= 8;
  int& stored = *static_cast<int*>(PropertyPlace(row));
  if (static_cast<double>(stored) == value) return 2;
  // The range is tested before the cast because casting an out-of-range double is undefined. NaN
  // fails both comparisons and becomes 0. For a coordinate, 5.3 arrives here as 42.4 and is stored
  // as 42, which GetFloat reads back as 5.25.
  stored = value >= 2147483647.0 ? 2147483647
           : value <= -2147483648.0 ? (-2147483647 - 1)
           : value != value          ? 0
                                     : static_cast<int>(value);
  return 1;
}

int ScriptBASE::GetFloat(const char* name, double& value) {
  const PropertyRow* row = RowOfType(this, name, PT_INT, PT_FLOAT);
  if (!row) return 0;
  if (row->Type == PT_FLOAT) {
    value = *static_cast<double*>(PropertyPlace(row));
  } else {
    value = *static_cast<int*>(PropertyPlace(row));
    if (IsCoordinateName(row->Name)) value *= 0.125;
  }
  return 1;
}

int ScriptBASE::SetString(const char* name, const char* text) {
  const PropertyRow* row = RowOfType(this, name, PT_STRING, PT_FILENAME);
  if (!row) return 0;
  CString& stored = *static_cast<CString*>(PropertyPlace(row));
  // A null text counts as an empty one, so setting null over an empty string answers 2.
  if (std::strcmp(stored, text ? text : "") == 0) return 2;
  stored = text;
  return 1;
}

int ScriptBASE::GetString(const char* name, CString& text) {
  const PropertyRow* row = RowOfType(this, name, PT_STRING, PT_FILENAME);
  if (!row) return 0;
  text = *static_cast<CString*>(PropertyPlace(row));
  return 1;
}

int ScriptBASE::SetIntArray(const char* name, const CDWordArray* array) {
  const PropertyRow* row = RowOfType(this, name, PT_INTARRAY, PT_INTARRAY);
  if (!row) return 0;
  auto& stored = *static_cast<CDWordArray**>(PropertyPlace(row));
  // Copy first: the caller may hand in the array this object owns.
  CDWordArray* copy = CopyIntArray(array);
  delete stored;
  stored = copy;
  return 1;
}

// Lends the stored pointer, which may be null. The object still owns the array, and the next
// SetIntArray or Assign deletes it, so callers must neither free nor keep it.
int ScriptBASE::GetIntArray(const char* name, CDWordArray*& array) {
  const PropertyRow* row = RowOfType(this, name, PT_INTARRAY, PT_INTARRAY);
  if (!row) return 0;
  array = *static_cast<CDWordArray**>(PropertyPlace(row));
  return 1;
}

int ScriptBASE::SetStringArray(const char* name, const CStringArray* array) {
  const PropertyRow* row = RowOfType(this, name, PT_STRARRAY, PT_STRARRAY);
  if (!row) return 0;
  auto& stored = *static_cast<CStringArray**>(PropertyPlace(row));
  // Copied before the delete, since the argument may be the very array stored here.
  CStringArray* copy = CopyStringArray(array);
  delete stored;
  stored = copy;
  return 1;
}

int ScriptBASE::GetStringArray(const char* name, CStringArray*& array) {
  const PropertyRow* row = RowOfType(this, name, PT_STRARRAY, PT_STRARRAY);
  if (!row) return 0;
  array = *static_cast<CStringArray**>(PropertyPlace(row));
  return 1;
}

int ScriptBASE::SetObject(const char* name, const ScriptBASE* object, int classCode) {
  const PropertyRow* row = FindProperty(name);
  // For an owned object the row's type is its class code, so the code given must match exactly; a
  // derived class's code is refused.
  if (!row || row->Type < PT_OBJECT || row->Type != classCode) return 0;
  auto& stored = *static_cast<ScriptBASE**>(PropertyPlace(row));
  // The source may be the stored object or lie inside it, so it is cloned before the old one is
  // deleted.
  ScriptBASE* copy = CloneObject(object, classCode);
  delete stored;
  stored = copy;
  return 1;
}

int ScriptBASE::GetObject(const char* name, ScriptBASE*& object, int classCode) {
  const PropertyRow* row = FindProperty(name);
  if (!row || row->Type < PT_OBJECT || row->Type != classCode) return 0;
  object = *static_cast<ScriptBASE**>(PropertyPlace(row));
  return 1;
}

// EnumProperties callback that copies one row from the source to the target. Both objects resolve
// the same row, so they must share the layout the table describes; Assign checks this first. For
// owned values the copy is finished before the target's old value is deleted, and a null source
// value leaves the target null.
void CopyProperty(ScriptBASE* target, int, const PropertyRow* row, void* sourceObject) {
  auto* source = static_cast<ScriptBASE*>(sourceObject);
  void* to = target->PropertyPlace(row);
  void* from = source->PropertyPlace(row);
  switch (row->Type) {
    case PT_INT: *static_cast<int*>(to) = *static_cast<int*>(from); break;
    case PT_FLOAT: *static_cast<double*>(to) = *static_cast<double*>(from); break;
    case PT_STRING:
    case PT_FILENAME: *static_cast<CString*>(to) = *static_cast<CString*>(from); break;
    case PT_INTARRAY: {
      auto& t = *static_cast<CDWordArray**>(to);
      CDWordArray* copy = CopyIntArray(*static_cast<CDWordArray**>(from));
      delete t;
      t = copy;
      break;
    }
    case PT_STRARRAY: {
      auto& t = *static_cast<CStringArray**>(to);
      CStringArray* copy = CopyStringArray(*static_cast<CStringArray**>(from));
      delete t;
      t = copy;
      break;
    }
    case PT_SCRIPTARRAY: {
      auto& t = *static_cast<ScriptARRAY**>(to);
      ScriptARRAY* s = *static_cast<ScriptARRAY**>(from);
      ScriptARRAY* copy = nullptr;
      if (s) {
        copy = new ScriptARRAY;
        copy->CopyFrom(*s);
      }
      delete t;
      t = copy;
      break;
    }
    case PT_SUBOBJECT: {
      auto& t = *static_cast<ScriptSWITCH*>(to);
      auto& s = *static_cast<ScriptSWITCH*>(from);
      ScriptBASE* copy = s.ClassCode ? CloneObject(s.Object, s.ClassCode) : nullptr;
      // Clear and direct assignment are used instead of SetClass, which would create a fresh
      // object that the copy would then replace without freeing it.
      t.Clear();
      t.ClassCode = s.ClassCode;
      t.Object = copy;
      break;
    }
    default:
      if (row->Type >= PT_OBJECT) {
        auto& t = *static_cast<ScriptBASE**>(to);
        ScriptBASE* copy = CloneObject(*static_cast<ScriptBASE**>(from), row->Type);
        delete t;
        t = copy;
      }
      break;
  }
}

void ScriptBASE::Assign(const ScriptBASE* source) {
  // The rows name places inside this class: a source that is not of it (or
  // of a class derived from it) has other fields there, so it is refused.
  if (!source || source == this || !CanAssignFrom(source)) return;
  // The cast is needed because the callback takes a plain void pointer; CopyProperty only reads
  // from the source.
  EnumProperties(&CopyProperty, const_cast<ScriptBASE*>(source));
  // User properties are copied deeply so that each object owns its own.
  DeleteUserProperties();
  if (source->m_pUserProps) {
    m_pUserProps = new CObArray;
    for (int i = 0; i < static_cast<int>(source->m_pUserProps->GetSize()); ++i)
      m_pUserProps->Add(static_cast<UserPROP*>(source->m_pUserProps->GetAt(i))->Copy());
  }
}

// ---- equality -------------------------------------------------------------

namespace {

// Carried through EnumProperties, which hands the callback just one object: the second object and
// the result so far.
struct EqualState {
  ScriptBASE* other;
  bool equal;
};

bool IntArraysEqual(const CDWordArray* a, const CDWordArray* b) {
  // Null equals only null, so an absent array differs from an empty one.
  if (!a || !b) return a == b;
  if (a->GetSize() != b->GetSize()) return false;
  for (int i = 0; i < static_cast<int>(a->GetSize()); ++i)
    if (a->GetAt(i) != b->GetAt(i)) return false;
  return true;
}

bool StringArraysEqual(const CStringArray* a, const CStringArray* b) {
  if (!a || !b) return a == b;
  if (a->GetSize() != b->GetSize()) return false;
  for (int i = 0; i < static_cast<int>(a->GetSize()); ++i)
    if (a->GetAt(i) != b->GetAt(i)) return false;
  return true;
}

bool ObjectsEqual(ScriptBASE* a, ScriptBASE* b) {
  if (!a || !b) return a == b;
  return PropertiesEqual(a, b);
}

void CompareProperty(ScriptBASE* object, int, const PropertyRow* row, void* data) {
  auto* state = static_cast<EqualState*>(data);
  // The enumeration cannot be stopped from here, so once a difference is found the remaining rows
  // are skipped one by one.
  if (!state->equal) return;
  void* a = object->PropertyPlace(row);
  void* b = state->other->PropertyPlace(row);
  // Starts as true, so a row type without a case below does not count as a difference.
  bool same = true;
  switch (row->Type) {
    case PT_INT: same = *static_cast<int*>(a) == *static_cast<int*>(b); break;
    case PT_FLOAT: {
      double x = *static_cast<double*>(a), y = *static_cast<double*>(b);
      // The byte comparison makes a NaN equal to an identical NaN, which == would deny; == in turn
      // makes 0.0 equal to -0.0, whose bytes differ.
      same = std::memcmp(&x, &y, sizeof x) == 0 || x == y;
      break;
    }
    case PT_STRING:
    case PT_FILENAME: same = *static_cast<CString*>(a) == *static_cast<CString*>(b); break;
    case PT_INTARRAY: same = IntArraysEqual(*static_cast<CDWordArray**>(a), *static_cast<CDWordArray**>(b)); break;
    case PT_STRARRAY:
      same = StringArraysEqual(*static_cast<CStringArray**>(a), *static_cast<CStringArray**>(b));
      break;
    case PT_SCRIPTARRAY: {
      ScriptARRAY* x = *static_cast<ScriptARRAY**>(a);
      ScriptARRAY* y = *static_cast<ScriptARRAY**>(b);
      if (!x || !y) {
        same = x == y;
      } else {
        // Sizes are compared first, so the loop can index both arrays with one counter; it stops
        // at the first unequal pair.
        same = x->ElementCode == y->ElementCode && x->GetSize() == y->GetSize();
        for (int i = 0; same && i < static_cast<int>(x->GetSize()); ++i)
          same = ObjectsEqual(x->GetObjectAt(i), y->GetObjectAt(i));
      }
      break;
    }
    case PT_SUBOBJECT: {
      auto& x = *static_cast<ScriptSWITCH*>(a);
      auto& y = *static_cast<ScriptSWITCH*>(b);
      same = x.ClassCode == y.ClassCode && ObjectsEqual(x.Object, y.Object);
      break;
    }
    default:
      if (row->Type >= PT_OBJECT)
        same = ObjectsEqual(*static_cast<ScriptBASE**>(a), *static_cast<ScriptBASE**>(b));
      break;
  }
  state->equal = same;
}

}  // namespace

// Both objects must have exactly the same dynamic type, because the rows of one are used to find
// places in the other. Two null pointers are equal. Nested objects come back here through
// ObjectsEqual, so the comparison goes as deep as the ownership does.
bool PropertiesEqual(ScriptBASE* a, ScriptBASE* b) {
  if (a == b) return true;
  if (!a || !b || typeid(*a) != typeid(*b)) return false;
  EqualState state{b, true};
  a->EnumProperties(&CompareProperty, &state);
  return state.equal;
}

// ---- user properties -------------------------------------------------------

UserPROP* ScriptBASE::FindUserProperty(const char* name) const {
  if (!m_pUserProps || !name) return nullptr;
  for (int i = 0; i < static_cast<int>(m_pUserProps->GetSize()); ++i) {
    auto* prop = static_cast<UserPROP*>(m_pUserProps->GetAt(i));
    if (prop->Name.CompareNoCase(name) == 0) return prop;
  }
  return nullptr;
}

UserPROP* ScriptBASE::AddUserProperty(const char* name, int type) {
  // An existing property is returned unchanged with its own type, and the type asked for is
  // ignored; callers that depend on the type must check it.
  if (UserPROP* prop = FindUserProperty(name)) return prop;
  if (!m_pUserProps) m_pUserProps = new CObArray;
  auto* prop = new UserPROP(name, type);
  m_pUserProps->Add(prop);
  return prop;
}

// Removes the first property whose name matches without regard to case; a null name is treated as
// an empty one. When the last property goes, the list goes too, so a null m_pUserProps again means
// that there are none.
void ScriptBASE::RemoveUserProperty(const char* name) {
  if (!m_pUserProps) return;
  for (int i = 0; i < static_cast<int>(m_pUserProps->GetSize()); ++i) {
    auto* prop = static_cast<UserPROP*>(m_pUserProps->GetAt(i));
    if (prop->Name.CompareNoCase(name ? name : "") == 0) {
      m_pUserProps->RemoveAt(i);
      delete prop;
      break;
    }
  }
  if (m_pUserProps->GetSize() == 0) {
    delete m_pUserProps;
    m_pUserProps = nullptr;
  }
}

int ScriptBASE::GetUserPropertyCount() const {
  return m_pUserProps ? static_cast<int>(m_pUserProps->GetSize()) : 0;
}

// CObArray does not delete what its pointers refer to, so each UserPROP is deleted before the
// list. Clearing the pointer lets Assign build a new list afterwards.
void ScriptBASE::DeleteUserProperties() {
  if (!m_pUserProps) return;
  for (int i = 0; i < static_cast<int>(m_pUserProps->GetSize()); ++i)
    delete static_cast<UserPROP*>(m_pUserProps->GetAt(i));
  delete m_pUserProps;
  m_pUserProps = nullptr;
}

// A type outside 1 to 100 becomes 0, a property for which the number and text setters do nothing
// and the getters answer 0 or an empty string.
UserPROP::UserPROP(const char* name, int type)
    : Name(name), Type(static_cast<WORD>(type < 1 || type > 100 ? 0 : type)) {}

UserPROP::~UserPROP() { FreeValue(); }

// Deletes the three owned pointers, whichever type is in use, and nulls them so that a second call
// does no harm. Type and the plain values stay.
void UserPROP::FreeValue() {
  delete IntArray;
  IntArray = nullptr;
  delete StrArray;
  StrArray = nullptr;
  delete Object;
  Object = nullptr;
}

UserPROP* UserPROP::Copy() const {
  // Made with type 0 and then given the type directly, so the copy takes Type over as it stands
  // without passing the constructor's range check.
  auto* copy = new UserPROP(Name, 0);
  copy->Type = Type;
  copy->IntValue = IntValue;
  copy->FloatValue = FloatValue;
  copy->StrValue = StrValue;
  copy->IntArray = CopyIntArray(IntArray);
  copy->StrArray = CopyStringArray(StrArray);
  copy->Object = Type >= PT_OBJECT ? CloneObject(Object, Type) : nullptr;
  return copy;
}

// Converts the number to the property's own type instead of changing that type: 12 becomes 12.0 in
// a float property and "12" in a text one. Array and object properties ignore the call.
void UserPROP::SetInt(int value) {
  switch (Type) {
    case PT_INT: IntValue = value; break;
    case PT_FLOAT: FloatValue = value; break;
    case PT_STRING:
    case PT_FILENAME: StrValue.Format("%d", value); break;
    default: break;
  }
}

int UserPROP::GetInt() const {
  switch (Type) {
    case PT_INT: return IntValue;
    case PT_FLOAT: return FloatValue >= 2147483647.0 ? 2147483647
                          : FloatValue <= -2147483648.0 ? (-2147483647 - 1)
                          : FloatValue != FloatValue ? 0 : static_cast<int>(FloatValue);
    case PT_STRING:
    // Reads the leading decimal number: "12abc" gives 12, and text without one gives 0.
    case PT_FILENAME: return static_cast<int>(std::strtol(StrValue, nullptr, 10));
    default: return 0;
  }
}

void UserPROP::SetFloat(double value) {
  switch (Type) {
    case PT_INT:
      // The fraction is dropped, so 2.9 gives 2 and -2.9 gives -2. Values out of range saturate
      // and NaN gives 0.
      IntValue = value >= 2147483647.0 ? 2147483647
                 : value <= -2147483648.0 ? (-2147483647 - 1)
                 : value != value ? 0 : static_cast<int>(value);
      break;
    case PT_FLOAT: FloatValue = value; break;
    case PT_STRING:
    // Keeps six decimals, so 0.1234567 is stored as 0.123457 and GetFloat reads back the rounded
    // value.
    case PT_FILENAME: StrValue.Format("%f", value); break;
    default: break;
  }
}

double UserPROP::GetFloat() const {
  switch (Type) {
    case PT_INT: return IntValue;
    case PT_FLOAT: return FloatValue;
    case PT_STRING:
    case PT_FILENAME: return std::strtod(StrValue, nullptr);
    default: return 0;
  }
}

void UserPROP::SetString(const char* text) {
  if (Type == PT_STRING || Type == PT_FILENAME) StrValue = text;
}

// Numbers are not turned into text here; a property that is not a string or file name gives an
// empty string.
CString UserPROP::GetString() const {
  return (Type == PT_STRING || Type == PT_FILENAME) ? StrValue : CString();
}

void UserPROP::SetIntArray(const CDWordArray* array) {
  if (Type != PT_INTARRAY) return;
  // The argument may be this property's own array, so it is copied before the old one is deleted;
  // SetStringArray and SetObject keep the same order.
  CDWordArray* copy = CopyIntArray(array);
  delete IntArray;
  IntArray = copy;
}

void UserPROP::SetStringArray(const CStringArray* array) {
  if (Type != PT_STRARRAY) return;
  CStringArray* copy = CopyStringArray(array);
  delete StrArray;
  StrArray = copy;
}

// Type doubles as the class code for the clone, so the source should be of that class: Assign
// refuses one it cannot take, and the stored object then keeps its initial values. A null source
// clears the property.
void UserPROP::SetObject(const ScriptBASE* object) {
  if (Type < PT_OBJECT) return;
  ScriptBASE* copy = CloneObject(object, Type);
  delete Object;
  Object = copy;
}
