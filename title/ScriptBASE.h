// The property object model: every object stored in a title derives from
// ScriptBASE. Each class describes its built-in properties in a static table
// of PropertyRow (name, display-name text id, type, where the value lives,
// oldest file version holding it); generic code reads, writes, copies,
// stores and loads any property by name through that table.
#pragma once

#include "platform/afx/Collections.h"
#include "platform/afx/Object.h"
#include "platform/afx/String.h"

class DrawOBJ;
class ObjectLIST;
class ScriptBASE;
class TitleARCHIVE;
class UserPROP;

// Property types. 100 and above: an owned object of that class code.
enum : int {
  PT_UNKNOWN = 0,
  PT_INT = 1,          // int
  PT_FLOAT = 2,        // double
  PT_STRING = 3,       // CString
  PT_FILENAME = 4,     // CString naming a file
  PT_INTARRAY = 5,     // owned CDWordArray* or null
  PT_STRARRAY = 6,     // owned CStringArray* or null
  PT_SCRIPTARRAY = 7,  // owned ScriptARRAY* or null
  PT_SUBOBJECT = 8,    // embedded ScriptSWITCH
  PT_OBJECT = 100,     // first class code of owned objects
};

// Where a row's value lives in an object of the row's class.
using PropertyPLACE = void* (*)(ScriptBASE* object);

struct PropertyRow {
  const char* Name;
  int TextId;      // display name in the resource library, 0 when none
  int Type;
  PropertyPLACE Place;
  DWORD MinVersion;  // major << 16 | minor; 0 for all versions
};

using PropertyCALLBACK = void (*)(ScriptBASE* object, int rowIndex, const PropertyRow* row,
                                  void* userData);

template <class C, auto Member>
void* PropertyField(ScriptBASE* object) {
  return &(static_cast<C*>(object)->*Member);
}

// Owned values of properties: the property model works on the raw pointer
// `p` (the row's place); the owner deletes the value with itself.
template <class T>
struct OwnedPTR {
  OwnedPTR() = default;
  ~OwnedPTR() { delete p; }
  OwnedPTR(const OwnedPTR&) = delete;
  OwnedPTR& operator=(const OwnedPTR&) = delete;
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
  void reset(T* value = nullptr) {
    if (value != p) delete p;
    p = value;
  }
  T* p = nullptr;
};

template <class C, auto Member>
void* OwnedField(ScriptBASE* object) {
  return &((static_cast<C*>(object)->*Member).p);
}

#define QZ_ROW(Class, Field, type, from) \
  { #Field, 0, type, &PropertyField<Class, &Class::Field>, from }
// Rows of owned pointers (arrays, script arrays, objects).
#define QZ_OWNED_ROW(Class, Field, type, from) \
  { #Field, 0, type, &OwnedField<Class, &Class::Field>, from }
#define QZ_NAMED_OWNED_ROW(name, Class, Field, type, from) \
  { name, 0, type, &OwnedField<Class, &Class::Field>, from }
#define QZ_END_ROWS \
  { nullptr, 0, 0, nullptr, 0 }

// The row of that name in one table: names beginning with a byte of 0x80 or
// above match the resource text of a row's display-name id exactly, other
// names match row names ignoring ASCII case. Null when none.
const PropertyRow* FindPropertyRow(const PropertyRow* table, const char* name);
void EnumPropertyRows(ScriptBASE* object, const PropertyRow* table, PropertyCALLBACK callback,
                      void* userData);
const char* PropertyTypeName(int type);

// Class code and owned object of a sub-object property.
class ScriptSWITCH {
 public:
  ScriptSWITCH() = default;
  explicit ScriptSWITCH(WORD classCode);
  ~ScriptSWITCH();
  ScriptSWITCH(const ScriptSWITCH&) = delete;
  ScriptSWITCH& operator=(const ScriptSWITCH&) = delete;

  // Replaces the object by a new default one of that class (null for 0 or
  // an unknown code).
  void SetClass(WORD classCode);
  void Clear();

  WORD ClassCode = 0;
  ScriptBASE* Object = nullptr;
};

// An owned array of title objects of one class code.
class ScriptARRAY : public CObArray {
 public:
  ScriptARRAY() = default;
  explicit ScriptARRAY(WORD elementCode) : ElementCode(elementCode) {}
  ~ScriptARRAY() override;

  ScriptBASE* GetObjectAt(int i) const;
  // Appends a clone of each of other's elements and takes its class code.
  void CopyFrom(const ScriptARRAY& other);
  void DeleteAll();

  WORD ElementCode = 0;
};

class ScriptBASE : public CObject {
 public:
  ScriptBASE() = default;
  ~ScriptBASE() override;
  ScriptBASE(const ScriptBASE&) = delete;
  ScriptBASE& operator=(const ScriptBASE&) = delete;

  // Makes this object equal to source, which must be of the same class.
  virtual void Assign(const ScriptBASE* source);
  // Setters answer 0 (no such property or another type), 1 (stored) or 2
  // (equal to the stored value, nothing stored); getters 1 found, 0 not.
  virtual int SetInt(const char* name, int value);
  virtual int GetInt(const char* name, int& value);
  virtual int SetFloat(const char* name, double value);
  virtual int GetFloat(const char* name, double& value);
  virtual int SetObject(const char* name, const ScriptBASE* object, int classCode);
  virtual int GetObject(const char* name, ScriptBASE*& object, int classCode);
  virtual int SetIntArray(const char* name, const CDWordArray* array);
  virtual int GetIntArray(const char* name, CDWordArray*& array);
  virtual int SetString(const char* name, const char* text);
  virtual int GetString(const char* name, CString& text);
  virtual int SetStringArray(const char* name, const CStringArray* array);
  virtual int GetStringArray(const char* name, CStringArray*& array);
  virtual const PropertyRow* GetPropertyTable() const;
  virtual const PropertyRow* FindProperty(const char* name) const;
  virtual void EnumProperties(PropertyCALLBACK callback, void* userData);
  using CObject::Serialize;
  virtual void Serialize(TitleARCHIVE& ar);
  // No class replaces itself when loaded: answers 0, code -1.
  virtual int Upgrade(DWORD version, ScriptBASE*& replacement, int& classCode);

  // True when source holds the rows of this object's class: it is of that
  // class or of one derived from it.
  virtual bool CanAssignFrom(const ScriptBASE* source) const { return source != nullptr; }
  // The object as a drawing object (codes 301 to 1319), else null.
  virtual DrawOBJ* AsDrawObject() { return nullptr; }
  // A drawing object's rectangle: its pixel rectangle (pixels set) or its
  // bounding rectangle; other objects leave the rectangle as it is.
  virtual void GetDrawRect(RECT* rect, int pixels) { (void)rect, (void)pixels; }
  // Group objects keep their member nodes in a list they own.
  virtual ObjectLIST* GetMemberList() { return nullptr; }
  virtual void SetMemberList(ObjectLIST* list) { (void)list; }

  // User properties, added at run time by scripts.
  UserPROP* FindUserProperty(const char* name) const;
  UserPROP* AddUserProperty(const char* name, int type);
  void RemoveUserProperty(const char* name);
  int GetUserPropertyCount() const;
  void DeleteUserProperties();

  // Address of a row's value in this object.
  void* PropertyPlace(const PropertyRow* row) { return row->Place(this); }

  // Owned array of UserPROP*, null when there are none.
  CObArray* m_pUserProps = nullptr;
};

// An owned title object of a property of type 100 and above, read typed.
template <class T>
struct ObjectPTR {
  ObjectPTR() = default;
  ~ObjectPTR() { delete p; }
  ObjectPTR(const ObjectPTR&) = delete;
  ObjectPTR& operator=(const ObjectPTR&) = delete;
  T* get() const { return static_cast<T*>(p); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return p != nullptr; }
  void reset(ScriptBASE* value = nullptr) {
    if (value != p) delete p;
    p = value;
  }
  ScriptBASE* p = nullptr;
};

inline ScriptBASE* ScriptARRAY::GetObjectAt(int i) const { return static_cast<ScriptBASE*>(GetAt(i)); }

// The per-class part of every title class: its table, lookup and
// enumeration, the parent chain's rows first. Self declares
// `static const PropertyRow PropertyTable[];`.
template <class Self, class Parent>
class PropertyCLASS : public Parent {
 public:
  using Parent::Parent;
  const PropertyRow* GetPropertyTable() const override { return Self::PropertyTable; }
  bool CanAssignFrom(const ScriptBASE* source) const override { return dynamic_cast<const Self*>(source) != nullptr; }
  const PropertyRow* FindProperty(const char* name) const override {
    if (const PropertyRow* row = Parent::FindProperty(name)) return row;
    return FindPropertyRow(Self::PropertyTable, name);
  }
  void EnumProperties(PropertyCALLBACK callback, void* userData) override {
    if (!callback) return;
    Parent::EnumProperties(callback, userData);
    EnumPropertyRows(this, Self::PropertyTable, callback, userData);
  }
};

// A property added to one object at run time.
class UserPROP : public CObject {
 public:
  UserPROP(const char* name, int type);
  ~UserPROP() override;
  UserPROP(const UserPROP&) = delete;
  UserPROP& operator=(const UserPROP&) = delete;

  UserPROP* Copy() const;
  void SetInt(int value);
  int GetInt() const;
  void SetFloat(double value);
  double GetFloat() const;
  void SetString(const char* text);
  CString GetString() const;
  void SetIntArray(const CDWordArray* array);
  void SetStringArray(const CStringArray* array);
  void SetObject(const ScriptBASE* object);
  void Serialize(TitleARCHIVE& ar);
  using CObject::Serialize;
  void FreeValue();

  CString Name;
  WORD Type = 0;
  int IntValue = 0;
  double FloatValue = 0;
  CDWordArray* IntArray = nullptr;
  CStringArray* StrArray = nullptr;
  ScriptBASE* Object = nullptr;
  CString StrValue;
};

// Makes title objects by class code; null for codes nobody registered.
ScriptBASE* CreateTitleObject(int classCode);
using TitleClassFACTORY = ScriptBASE* (*)(int classCode);
// Later subsystems register the makers of their codes (fills 127-129, text
// objects 130/320/321, drawing objects 301-328, shape parts 420-620).
void RegisterTitleClasses(int firstCode, int lastCode, TitleClassFACTORY factory);
void ResetTitleClassRegistry();
// Codes 301 to 1319 are drawing objects.
inline bool IsDrawObjectCode(int classCode) { return classCode >= 301 && classCode <= 1319; }

// Deep copy of a property value from source to target (same class).
void CopyProperty(ScriptBASE* target, int rowIndex, const PropertyRow* row, void* source);
// Equality of every built-in property (owned objects compared deeply).
bool PropertiesEqual(ScriptBASE* a, ScriptBASE* b);
