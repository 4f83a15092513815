// CObject, the root of the class library's object hierarchy, with the run-time
// class records that let code ask what an object is and make objects by class.
#pragma once

#include "platform/win32/Types.h"

class CObject;
class CArchive;

// One record per class that declares itself dynamic: its name, size, base and,
// for classes made by the framework's factories, a creator.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class, or null when the class has no creator.
  CObject* CreateObject() const;
  // True when this class is the given class or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

class CObject {
 public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}
  virtual void Dump() const {}

  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Declares the class record and the virtual query; the matching IMPLEMENT_
// macro goes into one source file.
#define DECLARE_DYNAMIC(class_name)                          \
 public:                                                     \
  static const CRuntimeClass class##class_name;              \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define QZ_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, creator)                \
  const CRuntimeClass class_name::class##class_name = {#class_name,                           \
                                                       static_cast<int>(sizeof(class_name)),  \
                                                       schema, creator,                       \
                                                       RUNTIME_CLASS(base_class_name)};       \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  QZ_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                     \
  CObject* class_name::CreateObject() { return new class_name; }             \
  QZ_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)
