// Kernel object handles. A HANDLE of this layer points at a KernelObject that
// the handle table knows; CloseHandle frees it. Other parts of the platform
// layer may derive their own objects (events, mappings) and register them.
#pragma once

#include "platform/win32/Types.h"

struct KernelObject {
  virtual ~KernelObject() = default;
};

namespace qz {
// Enters the object into the handle table and answers its handle.
HANDLE RegisterKernelObject(KernelObject* object);
// The object of a handle, or null when the handle is not in the table.
KernelObject* LookupKernelObject(HANDLE h);
template <class T>
T* LookupKernelObjectAs(HANDLE h) {
  return dynamic_cast<T*>(LookupKernelObject(h));
}
}  // namespace qz

BOOL CloseHandle(HANDLE hObject);
