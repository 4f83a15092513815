// Calls of functions in outside libraries (DECLARE FUNCTION ... LIB).
//
// Arguments cross as C values of this machine: BYTE uint8, SHORT int16,
// INTEGER int32, DOUBLE double, SINGLE float, STRING a char pointer. A TYPE
// crosses as a C struct in natural alignment (STRING*n members as n chars);
// BYREF arguments pass a pointer to storage of the exact width, which is
// copied back after the call.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ffi/ForeignCall.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"

namespace {

// Lets script code call C functions in outside libraries by turning script values into native
// memory images and back. ScriptBindLibraries fills in each declaration's Entry, and
// CallDllFunction later builds an image or slot per argument, describes it to ForeignCall, then
// copies BYREF storage back and wraps the result. Struct size, loading, restoring and type
// description all walk the members in definition order with the same counts and alignment, so a
// change to one walk has to be made in the others. Binding must come before a call, and the
// libraries must stay open as long as calls may be made.
std::size_t AlignUp(std::size_t v, std::size_t a) { return a ? (v + a - 1) / a * a : v; }

// Scalars and members with dims of -1 count as one element, otherwise the sizes are multiplied:
// sizes 3 and 4 give 12. The product stops at 2^24, which keeps it from overflowing and bounds the
// loops that run once per element.
std::int64_t DefCount(const VarDEFINE& d) {
  if (d.dims <= 0) return 1;
  std::int64_t n = 1;
  for (std::int32_t s : d.sizes) {
    n *= s;
    if (n > (std::int64_t{1} << 24)) return std::int64_t{1} << 24;
  }
  return n;
}

}  // namespace

void ScriptBindLibraries(const std::vector<ExFuncDECLARE*>& decls, const std::vector<std::string>& folders,
                         std::vector<void*>& loaded) {
  for (ExFuncDECLARE* d : decls) {
    if (!d->LibName) continue;
    // Cleared before the search, so a library or function that is not found leaves a null Entry,
    // which CallDllFunction answers with 0x4037. Binding itself reports no error.
    d->Entry = nullptr;
    void* lib = ForeignOpenLibrary(d->LibName, folders);
    if (!lib) continue;
    // One handle is recorded per successful open, even when several declarations name the same
    // library; ScriptCloseLibraries closes them one for one.
    loaded.push_back(lib);
    d->Entry = ForeignFindFunction(lib, d->name);
    if (!d->Entry) {
      // Windows libraries export the char-string form of many functions with an A suffix, so a
      // declared MessageBox is found as MessageBoxA. The exact name is tried first and wins.
      std::string alt = std::string(d->name) + "A";
      d->Entry = ForeignFindFunction(lib, alt.c_str());
    }
  }
}

// Entry pointers bound from these libraries are not reset here, so no call may go through them
// afterwards. Clearing the list makes a second call do nothing.
void ScriptCloseLibraries(std::vector<void*>& loaded) {
  for (void* lib : loaded) ForeignCloseLibrary(lib);
  loaded.clear();
}

void ScriptRUNNER::BindLibraries(const std::vector<ExFuncDECLARE*>& decls, std::vector<void*>& loaded) {
  static const std::vector<std::string> none;
  // Without a context the search gets an empty folder list.
  ScriptBindLibraries(decls, m_context ? m_context->libraryFolders : none, loaded);
}

void ScriptRUNNER::FreeDll() { ScriptCloseLibraries(m_libs); }

// ---- images ----

namespace {

// Nested user types recurse through GetStructAlign, which calls back here for each member. Fixed
// strings align to 1 and so follow the previous member without padding.
std::size_t ElemAlign(ScriptRUNNER& r, int type) {
  switch (type) {
    case TYPE_BYTE:
    case TYPE_FIXSTR: return 1;
    case TYPE_SHORT: return 2;
    case TYPE_INTEGER:
    case TYPE_SINGLE: return 4;
    case TYPE_DOUBLE: return alignof(double);
    case TYPE_STRING: return alignof(char*);
    default: return IsUserType(static_cast<unsigned>(type)) ? r.GetStructAlign(type) : 1;
  }
}

// A fixed string takes exactly fixLen bytes, with no room for a terminator. Unknown types take 0
// bytes.
std::size_t ElemSize(ScriptRUNNER& r, int type, std::int32_t fixLen) {
  switch (type) {
    case TYPE_BYTE: return 1;
    case TYPE_SHORT: return 2;
    case TYPE_INTEGER:
    case TYPE_SINGLE: return 4;
    case TYPE_DOUBLE: return sizeof(double);
    case TYPE_STRING: return sizeof(char*);
    case TYPE_FIXSTR: return fixLen > 0 ? static_cast<std::size_t>(fixLen) : 0;
    default: return IsUserType(static_cast<unsigned>(type)) ? r.GetStructSize(type) : 0;
  }
}

// Writes one value at its native width. It goes through memcpy because the target is a plain byte
// buffer. The caller has already aligned the address and made sure that ElemSize bytes are there.
void LoadElem(ScriptRUNNER& r, std::uint8_t* at, const VALUE* v, int type, std::int32_t fixLen) {
  switch (type) {
    case TYPE_BYTE: *at = static_cast<std::uint8_t>(v->i); break;
    case TYPE_SHORT: {
      // Only the low 16 bits cross, so a script value of 65535 arrives as -1.
      auto s = static_cast<std::int16_t>(v->i & 0xFFFF);
      std::memcpy(at, &s, 2);
      break;
    }
    case TYPE_INTEGER: std::memcpy(at, &v->i, 4); break;
    case TYPE_DOUBLE: std::memcpy(at, &v->d, sizeof(double)); break;
    case TYPE_SINGLE: {
      auto f = static_cast<float>(v->d);
      std::memcpy(at, &f, 4);
      break;
    }
    // Only the pointer is stored, so the callee works on the script's own text buffer and must
    // stay within its present size.
    case TYPE_STRING: std::memcpy(at, &v->s, sizeof(char*)); break;
    case TYPE_FIXSTR:
      if (fixLen > 0) {
        // Zeroed first so that a shorter text leaves no stale bytes behind. A text that fills all
        // fixLen bytes has no terminator in the image.
        std::memset(at, 0, static_cast<std::size_t>(fixLen));
        if (v->f) std::memcpy(at, v->f->text, static_cast<std::size_t>(std::min(fixLen, v->f->n)));
      }
      break;
    default:
      if (IsUserType(static_cast<unsigned>(type))) r.LoadStruct(at, v, type);
      break;
  }
}

void RestoreElem(ScriptRUNNER& r, const std::uint8_t* at, VALUE* v, int type, std::int32_t fixLen) {
  switch (type) {
    case TYPE_BYTE: v->i = *at; break;
    case TYPE_SHORT: {
      // Read back unsigned: a callee that stores -1 leaves 65535 in the script value.
      std::uint16_t s = 0;
      std::memcpy(&s, at, 2);
      v->i = s;
      break;
    }
    case TYPE_INTEGER: std::memcpy(&v->i, at, 4); break;
    case TYPE_DOUBLE: std::memcpy(&v->d, at, sizeof(double)); break;
    case TYPE_SINGLE: {
      float f = 0;
      std::memcpy(&f, at, 4);
      v->d = f;
      break;
    }
    // A new pointer stored by the callee is ignored, but bytes it wrote through the old one are
    // already in the script's text.
    case TYPE_STRING: break;  // the script keeps its own text
    case TYPE_FIXSTR:
      if (v->f && fixLen > 0) {
        std::size_t n = static_cast<std::size_t>(std::min(fixLen, v->f->n));
        std::memcpy(v->f->text, at, n);
        // The buffer of a fixed string holds one byte more than its length n, so this terminator
        // fits even when all n bytes were copied.
        v->f->text[n] = 0;
      }
      break;
    default:
      if (IsUserType(static_cast<unsigned>(type))) r.RestoreStruct(at, v, type);
      break;
  }
}

ForeignTYPE ElemDesc(ScriptRUNNER& r, int type, std::int32_t fixLen, ForeignTYPE* into);

// Builds the by-value description of a TYPE. Array members are spread out into one entry per
// element, so an INTEGER member of 3 elements adds three SInt32 entries. An unknown type yields no
// members, which CallDllFunction turns into 0x4012.
ForeignTYPE StructDesc(ScriptRUNNER& r, int type) {
  ForeignTYPE t = ForeignTYPE::Of(ForeignTYPE::Struct);
  const StructDEFINE* def = r.GetTypeDef(type);
  if (!def) return t;
  for (const auto& md : def->members) {
    std::int64_t n = DefCount(md);
    for (std::int64_t k = 0; k < n; ++k) ElemDesc(r, md.type, md.fixLen, &t);
  }
  return t;
}

// Appends the element's description to a struct under construction.
ForeignTYPE ElemDesc(ScriptRUNNER& r, int type, std::int32_t fixLen, ForeignTYPE* into) {
  ForeignTYPE t;
  switch (type) {
    case TYPE_BYTE: t.kind = ForeignTYPE::UInt8; break;
    case TYPE_SHORT: t.kind = ForeignTYPE::SInt16; break;
    case TYPE_INTEGER: t.kind = ForeignTYPE::SInt32; break;
    case TYPE_DOUBLE: t.kind = ForeignTYPE::Double; break;
    case TYPE_SINGLE: t.kind = ForeignTYPE::Float; break;
    case TYPE_STRING: t.kind = ForeignTYPE::Pointer; break;
    case TYPE_FIXSTR:
      // The characters go straight into the enclosing struct, so STRING*5 adds five UInt8 entries.
      // Returning here keeps t itself from being appended as well.
      for (std::int32_t k = 0; k < fixLen; ++k) into->members.push_back(ForeignTYPE::Of(ForeignTYPE::UInt8));
      return t;
    default: t = StructDesc(r, type); break;
  }
  into->members.push_back(t);
  return t;
}

}  // namespace

// The widest member decides. An unknown or empty type gives 1, which leaves offsets unchanged in
// AlignUp.
std::size_t ScriptRUNNER::GetStructAlign(int type) {
  const StructDEFINE* def = GetTypeDef(type);
  std::size_t a = 1;
  if (!def) return a;
  for (const auto& md : def->members) a = std::max(a, ElemAlign(*this, md.type));
  return a;
}

// Members BYTE, INTEGER, SHORT lie at 0, 4 and 8 and end at 10; rounding up to the alignment of 4
// gives 12. That tail padding keeps the next struct in an array aligned.
std::size_t ScriptRUNNER::GetStructSize(int type) {
  const StructDEFINE* def = GetTypeDef(type);
  if (!def) return 0;
  std::size_t off = 0;
  for (const auto& md : def->members) {
    std::size_t a = ElemAlign(*this, md.type), s = ElemSize(*this, md.type, md.fixLen);
    std::int64_t n = DefCount(md);
    for (std::int64_t k = 0; k < n; ++k) off = AlignUp(off, a) + s;
  }
  return AlignUp(off, GetStructAlign(type));
}

// Must use the same stride and count as LoadVarValue, since CallDllFunction allocates the image
// from this size. A variable without elements gives 0.
std::size_t ScriptRUNNER::GetVarSize(const VarVALUE* var) {
  std::size_t s = AlignUp(ElemSize(*this, var->type, var->fixLen), ElemAlign(*this, var->type));
  std::int64_t n = var->elems ? var->Count() : 0;
  return s * static_cast<std::size_t>(n);
}

std::size_t ScriptRUNNER::LoadStruct(std::uint8_t* image, const VALUE* v, int type) {
  const StructDEFINE* def = GetTypeDef(type);
  std::size_t size = GetStructSize(type);
  // Padding and members skipped below reach the callee as zeros. The image must have room for
  // GetStructSize(type) bytes.
  std::memset(image, 0, size);
  if (!def || !v->m) return size;
  std::size_t off = 0;
  for (std::size_t i = 0; i < def->members.size(); ++i) {
    const MemberDEFINE& md = def->members[i];
    std::size_t a = ElemAlign(*this, md.type), s = ElemSize(*this, md.type, md.fixLen);
    std::int64_t n = DefCount(md);
    const VarVALUE* mv = i < v->m->members.size() ? &v->m->members[i] : nullptr;
    // A member whose stored type or count differs from the definition is not copied, but its
    // offset still advances, so the members after it keep their places.
    bool ok = mv && mv->elems && mv->type == md.type && mv->Count() == n;
    for (std::int64_t k = 0; k < n; ++k) {
      off = AlignUp(off, a);
      if (ok) LoadElem(*this, image + off, &mv->elems[k], md.type, md.fixLen);
      off += s;
    }
  }
  return size;
}

void ScriptRUNNER::RestoreStruct(const std::uint8_t* image, VALUE* v, int type) {
  const StructDEFINE* def = GetTypeDef(type);
  if (!def || !v->m) return;
  std::size_t off = 0;
  for (std::size_t i = 0; i < def->members.size(); ++i) {
    const MemberDEFINE& md = def->members[i];
    std::size_t a = ElemAlign(*this, md.type), s = ElemSize(*this, md.type, md.fixLen);
    std::int64_t n = DefCount(md);
    VarVALUE* mv = i < v->m->members.size() ? &v->m->members[i] : nullptr;
    // The same test as in LoadStruct, so a member that was never loaded does not get the image's
    // zeros written over it.
    bool ok = mv && mv->elems && mv->type == md.type && mv->Count() == n;
    for (std::int64_t k = 0; k < n; ++k) {
      off = AlignUp(off, a);
      if (ok) RestoreElem(*this, image + off, &mv->elems[k], md.type, md.fixLen);
      off += s;
    }
  }
}

// Elements lie one stride apart and any padding between them is left untouched, so the caller
// passes a zeroed buffer.
std::size_t ScriptRUNNER::LoadVarValue(std::uint8_t* image, const VarVALUE* var) {
  std::size_t stride = AlignUp(ElemSize(*this, var->type, var->fixLen), ElemAlign(*this, var->type));
  std::int64_t n = var->elems ? var->Count() : 0;
  for (std::int64_t k = 0; k < n; ++k)
    LoadElem(*this, image + static_cast<std::size_t>(k) * stride, &var->elems[k], var->type, var->fixLen);
  return stride * static_cast<std::size_t>(n);
}

// The count is taken from the variable again, so it must not have been resized since the image was
// made.
void ScriptRUNNER::RestoreVarValue(const std::uint8_t* image, VarVALUE* var) {
  std::size_t stride = AlignUp(ElemSize(*this, var->type, var->fixLen), ElemAlign(*this, var->type));
  std::int64_t n = var->elems ? var->Count() : 0;
  for (std::int64_t k = 0; k < n; ++k)
    RestoreElem(*this, image + static_cast<std::size_t>(k) * stride, &var->elems[k], var->type, var->fixLen);
}

// ---- the call ----

int ScriptRUNNER::CallDllFunction(ExFuncDECLARE* decl, void** args, VALUE** result) {
  // Cleared first, so the error returns below leave the caller with a null result.
  if (result) *result = nullptr;
  if (!decl->Entry) return 0x4037;
  int rt = decl->ResultType;
  if (rt < TYPE_BYTE || rt > TYPE_FIXSTR) return 0x4038;

  // Separate fields and not a union, because a BYREF argument needs its value and the pointer p to
  // that value at the same time.
  struct SLOT {
    std::uint8_t b;
    std::int16_t s;
    std::int32_t i;
    float f;
    double d;
    void* p;
  };
  std::uint32_t count = decl->ParamCount;
  // Sized once and not grown later: argp and p hold addresses inside these slots, which a
  // reallocation would leave dangling.
  std::vector<SLOT> slots(count);
  std::vector<void*> argp(count);
  std::vector<ForeignTYPE> ptypes(count);
  // Growing this vector moves only the owning pointers, not the buffers, so addresses already
  // stored in the slots stay valid.
  std::vector<std::unique_ptr<std::uint8_t[]>> images;
  int temps = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    int t = decl->ParamType[i];
    bool byRef = decl->ByRef && decl->ByRef[i];
    SLOT& sl = slots[i];
    // Here args[i] is a whole VarVALUE, arrays included, and it crosses as a pointer whatever
    // ByRef says. For other types args[i] is a single VALUE.
    if (t == TYPE_ANY) {
      auto* var = static_cast<VarVALUE*>(args[i]);
      // Whole variables and BYREF structs share this limit: 100 are accepted and the next one
      // fails with 0x403A before anything is called.
      if (++temps > 100) return 0x403A;
      std::size_t size = GetVarSize(var);
      images.emplace_back(new std::uint8_t[size ? size : 1]());
      LoadVarValue(images.back().get(), var);
      sl.p = images.back().get();
      ptypes[i] = ForeignTYPE::Of(ForeignTYPE::Pointer);
      argp[i] = &sl.p;
      continue;
    }
    auto* v = static_cast<VALUE*>(args[i]);
    if (IsUserType(static_cast<unsigned>(t))) {
      std::size_t size = GetStructSize(t);
      if (byRef && ++temps > 100) return 0x403A;
      images.emplace_back(new std::uint8_t[size ? size : 1]());
      LoadStruct(images.back().get(), v, t);
      if (byRef) {
        sl.p = images.back().get();
        ptypes[i] = ForeignTYPE::Of(ForeignTYPE::Pointer);
        argp[i] = &sl.p;
      } else {
        ptypes[i] = StructDesc(*this, t);
        if (ptypes[i].members.empty()) return 0x4012;
        // By value, argp points at the struct bytes themselves; BYREF it points at a pointer to
        // them.
        argp[i] = images.back().get();
      }
      continue;
    }
    switch (t) {
      case TYPE_BYTE:
        sl.b = static_cast<std::uint8_t>(v->i);
        ptypes[i] = ForeignTYPE::Of(byRef ? ForeignTYPE::Pointer : ForeignTYPE::UInt8);
        sl.p = &sl.b;
        // ForeignCall takes the address of each argument, so BYREF adds one level: argp points to
        // sl.p, which points to sl.b. By value it points to sl.b directly. The other numeric cases
        // follow the same pattern.
        argp[i] = byRef ? static_cast<void*>(&sl.p) : &sl.b;
        break;
      case TYPE_SHORT:
        sl.s = static_cast<std::int16_t>(v->i & 0xFFFF);
        ptypes[i] = ForeignTYPE::Of(byRef ? ForeignTYPE::Pointer : ForeignTYPE::SInt16);
        sl.p = &sl.s;
        argp[i] = byRef ? static_cast<void*>(&sl.p) : &sl.s;
        break;
      case TYPE_INTEGER:
        sl.i = v->i;
        ptypes[i] = ForeignTYPE::Of(byRef ? ForeignTYPE::Pointer : ForeignTYPE::SInt32);
        sl.p = &sl.i;
        argp[i] = byRef ? static_cast<void*>(&sl.p) : &sl.i;
        break;
      case TYPE_DOUBLE:
        sl.d = v->d;
        ptypes[i] = ForeignTYPE::Of(byRef ? ForeignTYPE::Pointer : ForeignTYPE::Double);
        sl.p = &sl.d;
        argp[i] = byRef ? static_cast<void*>(&sl.p) : &sl.d;
        break;
      case TYPE_SINGLE:
        sl.f = static_cast<float>(v->d);
        ptypes[i] = ForeignTYPE::Of(byRef ? ForeignTYPE::Pointer : ForeignTYPE::Float);
        sl.p = &sl.f;
        argp[i] = byRef ? static_cast<void*>(&sl.p) : &sl.f;
        break;
      case TYPE_STRING:
        // The same pointer crosses with or without BYREF, and the callee may write into the text
        // behind it.
        sl.p = v->s;
        ptypes[i] = ForeignTYPE::Of(ForeignTYPE::Pointer);
        argp[i] = &sl.p;
        break;
      case TYPE_FIXSTR: {
        if (byRef) {
          // The callee writes directly into the script's buffer, so this case needs neither an
          // image nor a copy back.
          sl.p = v->f ? v->f->text : nullptr;
        } else {
          // By value the callee gets its own NUL-terminated copy of the n bytes.
          std::size_t n = decl->ParamLen ? decl->ParamLen[i] : 0;
          images.emplace_back(new std::uint8_t[n + 1]());
          if (v->f) std::memcpy(images.back().get(), v->f->text, std::min<std::size_t>(n, static_cast<std::size_t>(v->f->n)));
          sl.p = images.back().get();
        }
        ptypes[i] = ForeignTYPE::Of(ForeignTYPE::Pointer);
        argp[i] = &sl.p;
        break;
      }
      default:
        return 0x4012;
    }
  }

  ForeignTYPE rdesc;
  switch (rt) {
    case TYPE_BYTE: rdesc.kind = ForeignTYPE::UInt8; break;
    case TYPE_SHORT: rdesc.kind = ForeignTYPE::SInt16; break;
    case TYPE_INTEGER: rdesc.kind = ForeignTYPE::SInt32; break;
    case TYPE_DOUBLE: rdesc.kind = ForeignTYPE::Double; break;
    case TYPE_SINGLE: rdesc.kind = ForeignTYPE::Float; break;
    // Both text types come back as a char pointer.
    default: rdesc.kind = ForeignTYPE::Pointer; break;
  }
  alignas(16) unsigned char ret[16] = {};
  const bool called = ForeignCall(decl->Entry, rdesc, ptypes, argp.data(), ret);
  // The function may have written into any text it was given.
  ScriptTextForget(nullptr);
  // Returning before the copy back leaves the numbers, structs and whole variables of the caller
  // as they were.
  if (!called) return 0x4037;

  // Copy the BYREF storage back.
  std::size_t img = 0;
  // img has to advance just as images were added above: one for a whole variable, one for a struct
  // even by value, one for a by-value fixed string. With parameters STRING*n by value, INTEGER
  // BYREF and a whole variable, the last one owns images[1].
  for (std::uint32_t i = 0; i < count; ++i) {
    int t = decl->ParamType[i];
    bool byRef = decl->ByRef && decl->ByRef[i];
    const SLOT& sl = slots[i];
    if (t == TYPE_ANY) {
      RestoreVarValue(images[img++].get(), static_cast<VarVALUE*>(args[i]));
      continue;
    }
    auto* v = static_cast<VALUE*>(args[i]);
    if (IsUserType(static_cast<unsigned>(t))) {
      if (byRef) RestoreStruct(images[img].get(), v, t);
      ++img;
      continue;
    }
    if (t == TYPE_FIXSTR && !byRef) ++img;
    if (!byRef) continue;
    switch (t) {
      case TYPE_BYTE: v->i = sl.b; break;
      // Zero-extended like the SHORT case in RestoreElem, so -1 comes back as 65535.
      case TYPE_SHORT: v->i = static_cast<std::uint16_t>(sl.s); break;
      case TYPE_INTEGER: v->i = sl.i; break;
      case TYPE_DOUBLE: v->d = sl.d; break;
      case TYPE_SINGLE: v->d = sl.f; break;
      default: break;
    }
  }

  if (result) {
    // Made only when the caller asked for a result, and handed over to the caller to free.
    auto* r = new VALUE{};
    switch (rt) {
      case TYPE_BYTE: r->i = ret[0]; break;
      case TYPE_SHORT: {
        std::int16_t s = 0;
        std::memcpy(&s, ret, 2);
        // Sign-extended, unlike a BYREF SHORT: a returned -1 stays -1.
        r->i = s;
        break;
      }
      case TYPE_INTEGER: std::memcpy(&r->i, ret, 4); break;
      case TYPE_DOUBLE: std::memcpy(&r->d, ret, sizeof(double)); break;
      case TYPE_SINGLE: {
        float f = 0;
        std::memcpy(&f, ret, 4);
        r->d = f;
        break;
      }
      case TYPE_STRING: {
        const char* p = nullptr;
        std::memcpy(&p, ret, sizeof p);
        // The text is copied and the callee's pointer is not freed here. A null pointer becomes an
        // empty string.
        r->s = ScriptStrDup(p ? p : "");
        break;
      }
      default: {
        const char* p = nullptr;
        std::memcpy(&p, ret, sizeof p);
        std::int32_t n = static_cast<std::int32_t>(decl->ResultLen);
        r->f = NewFixStr(n, nullptr);
        // Copies up to the first NUL but at most n bytes, so a returned text longer than ResultLen
        // is cut and is not read past that length.
        if (p) std::memcpy(r->f->text, p, strnlen(p, static_cast<std::size_t>(n)));
        break;
      }
    }
    *result = r;
  }
  return SCRIPT_OK;
}
