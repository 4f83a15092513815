/*
 * Keeps the set of live kernel objects behind one mutex: a handle is the object's own address,
 * valid from its registration until CloseHandle takes it out and deletes it.
 */
#include "platform/kernel/Handles.h"

#include <mutex>
#include <unordered_set>

#include "platform/kernel/Errors.h"

namespace {
std::mutex g_handleMutex;
std::unordered_set<KernelObject*>& Table() {
  static std::unordered_set<KernelObject*> table;
  return table;
}
}  // namespace

namespace qz {
HANDLE RegisterKernelObject(KernelObject* object) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  Table().insert(object);
  return object;
}

KernelObject* LookupKernelObject(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto* obj = static_cast<KernelObject*>(h);
  return Table().count(obj) ? obj : nullptr;
}
}  // namespace qz

BOOL CloseHandle(HANDLE hObject) {
  KernelObject* obj = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto* candidate = static_cast<KernelObject*>(hObject);
    // erase answers how many entries went, so only one of two racing closes gets the object. The
    // delete waits until the lock is released, so a destructor may use the table.
    if (hObject && hObject != INVALID_HANDLE_VALUE && Table().erase(candidate)) obj = candidate;
  }
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete obj;
  return TRUE;
}
