/*
 * Loads shared libraries by name and calls their functions through libffi, with signatures
 * described at run time as trees of ForeignTYPE. A library handle comes from the open function, an
 * entry address from the lookup, and the call then turns the descriptions into libffi's records,
 * prepares the call interface and copies the return value out. Those records live only for that
 * one call. Separate size and alignment functions compute a struct's layout from the same
 * descriptions without libffi.
 */
#include "platform/ffi/ForeignCall.h"

#include <dlfcn.h>
#include <ffi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Folds only ASCII capitals on a copy, so the match doesn't depend on the locale: "A.DLL" passes.
bool EndsWithDll(const std::string& s) {
  if (s.size() < 4) return false;
  std::string e = s.substr(s.size() - 4);
  for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return e == ".dll";
}

// stat follows symbolic links, so a link to a regular file counts; a directory doesn't.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Owns the ffi_type records of struct types for the duration of one call.
struct TypeARENA {
  // Held by pointer because libffi keeps raw addresses of the records: a growing vector moves the
  // pointers, not what they point to.
  std::vector<std::unique_ptr<ffi_type>> types;
  std::vector<std::unique_ptr<ffi_type*[]>> lists;

  ffi_type* Get(const ForeignTYPE& t) {
    switch (t.kind) {
      case ForeignTYPE::Void: return &ffi_type_void;
      case ForeignTYPE::UInt8: return &ffi_type_uint8;
      case ForeignTYPE::SInt16: return &ffi_type_sint16;
      case ForeignTYPE::SInt32: return &ffi_type_sint32;
      case ForeignTYPE::Double: return &ffi_type_double;
      case ForeignTYPE::Float: return &ffi_type_float;
      case ForeignTYPE::Pointer: return &ffi_type_pointer;
      case ForeignTYPE::Struct: break;
    }
    // One slot more than the members, since libffi finds the end of the element list by its null.
    // Nested structs recurse, so their records are stored before the outer one.
    auto list = std::make_unique<ffi_type*[]>(t.members.size() + 1);
    for (std::size_t i = 0; i < t.members.size(); ++i) list[i] = Get(t.members[i]);
    list[t.members.size()] = nullptr;
    auto st = std::make_unique<ffi_type>();
    // Zero size and alignment make ffi_prep_cif work out both from the elements.
    st->size = 0;
    st->alignment = 0;
    st->type = FFI_TYPE_STRUCT;
    st->elements = list.get();
    ffi_type* r = st.get();
    lists.push_back(std::move(list));
    types.push_back(std::move(st));
    return r;
  }
};

std::size_t Align(std::size_t v, std::size_t a) { return a ? (v + a - 1) / a * a : v; }

}  // namespace

void* ForeignOpenLibrary(const char* name, const std::vector<std::string>& folders) {
  if (!name || !*name) return nullptr;
  std::vector<std::string> names{name};
  if (EndsWithDll(names[0])) names.push_back(names[0].substr(0, names[0].size() - 4) + ".so");
  // Folders take precedence over spellings: both names are tried in one folder before the next. A
  // file that exists but fails to load doesn't end the search.
  for (const auto& folder : folders) {
    for (const auto& n : names) {
      std::string path = folder.empty() ? n : folder + "/" + n;
      if (!IsFile(path)) continue;
      if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    }
  }
  for (const auto& n : names)
    if (void* h = dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  return nullptr;
}

void ForeignCloseLibrary(void* library) {
  if (library) dlclose(library);
}

void* ForeignFindFunction(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

std::size_t ForeignAlignOf(const ForeignTYPE& t) {
  switch (t.kind) {
    case ForeignTYPE::Void:
    case ForeignTYPE::UInt8: return 1;
    case ForeignTYPE::SInt16: return 2;
    case ForeignTYPE::SInt32:
    case ForeignTYPE::Float: return 4;
    case ForeignTYPE::Double: return alignof(double);
    case ForeignTYPE::Pointer: return alignof(void*);
    case ForeignTYPE::Struct: break;
  }
  // A struct aligns as its strictest member; one without members gives 1.
  std::size_t a = 1;
  for (const auto& m : t.members) a = std::max(a, ForeignAlignOf(m));
  return a;
}

std::size_t ForeignSizeOf(const ForeignTYPE& t) {
  switch (t.kind) {
    case ForeignTYPE::Void: return 0;
    case ForeignTYPE::UInt8: return 1;
    case ForeignTYPE::SInt16: return 2;
    case ForeignTYPE::SInt32:
    case ForeignTYPE::Float: return 4;
    case ForeignTYPE::Double: return sizeof(double);
    case ForeignTYPE::Pointer: return sizeof(void*);
    case ForeignTYPE::Struct: break;
  }
  // Each member starts at its own alignment, and the end is padded so that array elements stay
  // aligned. With 8-byte doubles aligned to 8, {UInt8, Double, UInt8} runs 1, 16, 17 and ends at
  // 24.
  std::size_t off = 0;
  for (const auto& m : t.members) off = Align(off, ForeignAlignOf(m)) + ForeignSizeOf(m);
  return Align(off, ForeignAlignOf(t));
}

bool ForeignCall(void* entry, const ForeignTYPE& resultType, const std::vector<ForeignTYPE>& params,
                 void** args, void* result) {
  if (!entry) return false;
  if (resultType.kind == ForeignTYPE::Struct && resultType.members.empty()) return false;
  for (const auto& p : params)
    if (p.kind == ForeignTYPE::Void || (p.kind == ForeignTYPE::Struct && p.members.empty())) return false;
  // The arena and the types array must outlive ffi_call, because cif points into both.
  TypeARENA arena;
  std::vector<ffi_type*> types(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) types[i] = arena.Get(params[i]);
  ffi_type* rtype = arena.Get(resultType);
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(params.size()), rtype,
                   types.empty() ? nullptr : types.data()) != FFI_OK)
    return false;
  // Small integer results come back widened to a full register.
  alignas(16) unsigned char buf[64] = {};
  // Known only after ffi_prep_cif has filled in the struct's size; results over 64 bytes go to the
  // heap buffer.
  std::size_t rsize = resultType.kind == ForeignTYPE::Struct ? cif.rtype->size : 0;
  std::vector<unsigned char> big(rsize > sizeof buf ? rsize : 0);
  void* rv = big.empty() ? static_cast<void*>(buf) : static_cast<void*>(big.data());
  ffi_call(&cif, reinterpret_cast<void (*)()>(entry), rv, args);
  switch (resultType.kind) {
    case ForeignTYPE::Void: break;
    case ForeignTYPE::UInt8: {
      // Read as a whole register and then narrowed, which gives the right value on either byte
      // order.
      auto v = static_cast<std::uint8_t>(*reinterpret_cast<ffi_arg*>(rv));
      std::memcpy(result, &v, 1);
      break;
    }
    case ForeignTYPE::SInt16: {
      auto v = static_cast<std::int16_t>(*reinterpret_cast<ffi_sarg*>(rv));
      std::memcpy(result, &v, 2);
      break;
    }
    case ForeignTYPE::SInt32: {
      auto v = static_cast<std::int32_t>(*reinterpret_cast<ffi_sarg*>(rv));
      std::memcpy(result, &v, 4);
      break;
    }
    case ForeignTYPE::Double: std::memcpy(result, rv, sizeof(double)); break;
    case ForeignTYPE::Float: std::memcpy(result, rv, sizeof(float)); break;
    case ForeignTYPE::Pointer: std::memcpy(result, rv, sizeof(void*)); break;
    case ForeignTYPE::Struct: std::memcpy(result, rv, rsize); break;
  }
  return true;
}
