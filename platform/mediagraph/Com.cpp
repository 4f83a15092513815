// Object creation for the streaming-media service: a table of the classes
// that in-process servers registered, and the built-in filter library
// "filmsieve" whose registration entries add and remove its renderer.
#include <cstring>
#include <vector>

#include "platform/kernel/Module.h"
#include "platform/mediagraph/FilmSieve.h"
#include "platform/mediagraph/MediaGraph.h"

bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

namespace {

struct ClassROW {
  CLSID clsid;
  ClassFACTORY factory;
};

std::vector<ClassROW>& Classes() {
  static std::vector<ClassROW> classes;
  return classes;
}

int g_comInits = 0;

IUnknown* NewFilterGraphObject();
IUnknown* NewOwnRendererObject();

// The filter library's two entries: no arguments, negative on failure.
HRESULT FilterLibraryRegister() {
  CoRegisterClass(CLSID_OwnVideoRenderer, &NewOwnRendererObject);
  return S_OK;
}
HRESULT FilterLibraryUnregister() {
  CoUnregisterClass(CLSID_OwnVideoRenderer);
  return S_OK;
}

}  // namespace

// Defined with the graph.
IUnknown* CreateFilterGraphObject();
IUnknown* CreateOwnRendererObject();

namespace {
IUnknown* NewFilterGraphObject() { return CreateFilterGraphObject(); }
IUnknown* NewOwnRendererObject() { return CreateOwnRendererObject(); }

void InstallServices() {
  CoRegisterClass(CLSID_FilterGraph, &NewFilterGraphObject);
  InstallFilterLibraryModule();
}
}  // namespace

void InstallFilterLibraryModule() {
  qz::RegisterBuiltinModule(
      kFilterLibraryName,
      {{"DllRegisterServer", reinterpret_cast<FARPROC>(static_cast<HRESULT (*)()>(&FilterLibraryRegister))},
       {"DllUnregisterServer", reinterpret_cast<FARPROC>(static_cast<HRESULT (*)()>(&FilterLibraryUnregister))}});
}

void CoRegisterClass(REFCLSID clsid, ClassFACTORY factory) {
  for (ClassROW& row : Classes())
    if (IsEqualGUID(row.clsid, clsid)) {
      row.factory = factory;
      return;
    }
  Classes().push_back({clsid, factory});
}

void CoUnregisterClass(REFCLSID clsid) {
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it)
    if (IsEqualGUID(it->clsid, clsid)) {
      classes.erase(it);
      return;
    }
}

HRESULT CoInitialize(void*) {
  InstallServices();
  return g_comInits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (g_comInits > 0) --g_comInits;
}

HRESULT OleInitialize(void* reserved) { return CoInitialize(reserved); }
void OleUninitialize() { CoUninitialize(); }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The graph class is always there; callers that never initialised
  // still find it.
  CoRegisterClass(CLSID_FilterGraph, &NewFilterGraphObject);
  if (outer) return static_cast<HRESULT>(0x80040110u);  // no aggregation
  if (!(context & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  for (const ClassROW& row : Classes()) {
    if (!IsEqualGUID(row.clsid, clsid)) continue;
    IUnknown* object = row.factory();
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  return REGDB_E_CLASSNOTREG;
}
