/*
 * Converts text between a multi-byte encoding and UTF-16, using the bound code-page module for
 * ordinary characters and arithmetic for three-byte escapes. Loading registers the native
 * implementations, checks the module file, then binds the matching implementation, which sets the
 * lead-byte table and the label services. The string converters work one character at a time
 * through the decoder and encoder, which consult that shared state, so binding another module
 * changes the result of later calls.
 */
#include "text/ExtMBCS.h"

#include <cstring>

#include "platform/kernel/System.h"
#include "render/LabelText.h"
#include "render/ModuleLoader.h"
#include "text/CodePage936.h"
#include "text/MultiByteFont.h"

namespace {

constexpr BYTE kBuiltinLeadBytes[128] = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};

CodePageMODULE* g_module = nullptr;

// The descriptor of a loaded module is read into this area; other loaders
// reuse it, so only the interface word is ever taken from it.
BYTE g_descriptor[256];

constexpr WCHAR kBadChar = 0xFFFD;

}  // namespace

// Character length by lead byte, indexed by the byte minus 0x80. Binding may overwrite it and
// resetting restores it.
BYTE LeadByteTABLE[128] = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};

CodePageMODULE* GetCodePageModule() { return g_module; }

// Passing null unbinds the module and the label services but leaves LeadByteTABLE as it is;
// ResetCodePageModule also restores the table.
void BindCodePageModule(CodePageMODULE* module) {
  g_module = module;
  if (!module) {
    SetLabelTextServices(nullptr);
    return;
  }
  // The native implementations never call back into the platform's own
  // converters, so the host has no addresses to hand them.
  module->MultiByteToWideCharProc = nullptr;
  module->WideCharToMultiByteProc = nullptr;
  // Runs before LeadBytes is read, so a table set up by the start-up routine is still picked up.
  if (module->StartUp) module->StartUp(GetVersion());
  if (module->LeadBytes) {
    for (int i = 0; i < 128; ++i) {
      BYTE n = module->LeadBytes[i];
      // Entries are 1, 2 or 3; anything else would make decoders overrun.
      LeadByteTABLE[i] = (n >= 1 && n <= 3) ? n : 2;
    }
  }
  // Labels split their text into runs with the module's scanners and draw
  // the built-in-font runs through the text engine's conversion.
  LabelTextSERVICES services;
  services.ScanNativeRun = module->ScanNativeRun;
  services.SkipBuiltinRun = module->SkipBuiltinRun;
  services.DrawMultiByteString = DrawMultiByteString;
  services.MultiByteStringWidth = MultiByteStringWidth;
  SetLabelTextServices(&services);
}

void ResetCodePageModule() {
  g_module = nullptr;
  SetLabelTextServices(nullptr);
  std::memcpy(LeadByteTABLE, kBuiltinLeadBytes, sizeof LeadByteTABLE);
}

int LoadCodePageModule(const char* path) {
  // Must come before the lookup below, which can find only registered implementations.
  RegisterBuiltinCodePages();
  void* block = LoadDriverModule(path, kCodePageModuleKind, 256, 0, g_descriptor);
  if (!block) return 0;
  // The module's code cannot run here: its interface is the native
  // implementation registered for this kind and file name.
  auto* module = static_cast<CodePageMODULE*>(
      const_cast<void*>(FindNativeModule(kCodePageModuleKind, path)));
  // The loaded block served only to check the file. The binding uses the native record, so the
  // block can go on both the success and the failure path.
  FreeDriverModule(block);
  if (!module) {
    SetLoaderError(-2, "Illegal device driver format!");
    return 0;
  }
  BindCodePageModule(module);
  return 1;
}

WCHAR CodePageToText(DWORD code) {
  if (!g_module || !g_module->CodeToText) return static_cast<WCHAR>(code < 0x80 ? code : kBadChar);
  return g_module->CodeToText(code);
}

DWORD TextToCodePage(WCHAR unit) {
  if (!g_module || !g_module->TextToCode) {
    // Without a module only the escapes exist.
    if (unit >= 1 && unit < 0x80) return unit;
    DWORD v = unit;
    // Packs the unit in base 222 with 33 added to each digit, so no byte is zero. Unit 0x0100 is
    // 256 = 1 * 222 + 34, giving bytes 0x80 0x22 0x43. Below 0x5000 the first digit is at most 92,
    // so the second byte stays within the 33 to 127 that marks an 0x80 escape.
    if (v < 0x5000) return 0x800000u | ((v / 222 + 33) << 8) | (v % 222 + 33);
    v -= 0x5000;
    return 0xFF0000u | ((v / 222 + 33) << 8) | (v % 222 + 33);
  }
  return g_module->TextToCode(unit);
}

// Returns the bytes consumed, or 0 at the terminator with unit left unwritten. A character cut
// short yields kBadChar and consumes only the bytes before the terminator, so the next call still
// finds it.
int DecodeMultiByteChar(const char* p, WCHAR* unit) {
  auto b0 = static_cast<BYTE>(p[0]);
  if (b0 == 0) return 0;
  if (b0 < 0x80) {
    *unit = b0;
    return 1;
  }
  auto b1 = static_cast<BYTE>(p[1]);
  bool escape80 = (b0 == 0x80 && b1 >= 33 && b1 <= 127);
  if (escape80 || b0 == 0xFF) {
    if (b1 == 0) {
      *unit = kBadChar;
      return 1;
    }
    auto b2 = static_cast<BYTE>(p[2]);
    if (b2 == 0) {
      *unit = kBadChar;
      return 2;
    }
    // Reverses the encoder's packing: 0x80 0x22 0x43 gives 1 * 222 + 34 = 256. Lead 0xFF adds back
    // the 0x5000 that was subtracted.
    unsigned v = (static_cast<unsigned>(b1) - 33) * 222u + (static_cast<unsigned>(b2) - 33);
    if (b0 == 0xFF) v += 0x5000;
    *unit = static_cast<WCHAR>(v & 0xFFFF);
    return 3;
  }
  int len = LeadByteTABLE[b0 - 0x80];
  DWORD code = b0;
  for (int i = 1; i < len; ++i) {
    auto b = static_cast<BYTE>(p[i]);
    if (b == 0) {
      *unit = kBadChar;
      return i;
    }
    code = code << 8 | b;
  }
  *unit = CodePageToText(code);
  return len;
}

// Writes one to three bytes, high byte first, and no terminator; out must have room for three.
int EncodeMultiByteChar(WCHAR unit, char* out) {
  DWORD code = TextToCodePage(unit);
  if (code >= 0x10000) {
    out[0] = static_cast<char>(code >> 16);
    out[1] = static_cast<char>(code >> 8);
    out[2] = static_cast<char>(code);
    return 3;
  }
  if (code >= 0x100) {
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code);
    return 2;
  }
  out[0] = static_cast<char>(code);
  return 1;
}

// The count is in units and includes the terminator. With count 3, "abc" is stored in full, then
// its last unit is overwritten by zero, leaving "ab".
void MultiByteToText(WCHAR* dest, const char* src, int count) {
  if (count <= 0) return;
  int i = 0;
  while (*src) {
    WCHAR unit = 0;
    src += DecodeMultiByteChar(src, &unit);
    dest[i++] = unit;
    if (i >= count) {
      dest[count - 1] = 0;
      return;
    }
  }
  dest[i] = 0;
}

void TextToMultiByte(char* dest, const WCHAR* src, int size) {
  if (size <= 0) return;
  int i = 0;
  for (; *src; ++src) {
    char bytes[3];
    int n = EncodeMultiByteChar(*src, bytes);
    // Using >= keeps one byte for the terminator. A character that does not fit ends the copy
    // whole, so no partial sequence is written: size 3 takes a two-byte character but not a
    // three-byte one.
    if (i + n >= size) break;
    std::memcpy(dest + i, bytes, static_cast<size_t>(n));
    i += n;
  }
  dest[i] = 0;
}
