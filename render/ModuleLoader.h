// Loader of the program's relocatable code modules (code page, hyphenation,
// raster and vector import, graphics drivers).
//
// File: a 24-byte header of six little-endian words (signature 0x57CA48CC,
// module kind, image size, zero-fill size, fix-up count, chain head), the
// fix-up table (count words, image offsets), then the image: the prefix the
// caller asks for, followed by the body. The loader answers a block holding
// the body and the zero fill; the prefix goes to the caller's buffer.
//
// Module code cannot run on this machine: each module kind has a native
// implementation registered by kind and file name, which callers take in
// place of the interface record the module's prefix points to.
#pragma once

#include <cstddef>

#include "platform/win32/Types.h"
// The loader error record (SetLoaderError, GetLoaderErrorCode, ...) is kept
// by the scratch arena.
#include "render/ScratchArena.h"

constexpr DWORD kDriverModuleSignature = 0x57CA48CC;
constexpr DWORD kHyphenModuleKind = 0x02E58068;
constexpr DWORD kRasterReaderModuleKind = 0x19661028;
constexpr DWORD kVectorFilterModuleKind = 0x012C2720;
constexpr DWORD kGraphicsDriverModuleKind = 0x47647276;

// The fix-up table is read into a 32 KB block: at most 8192 entries.
constexpr DWORD kMaxTableFixups = 8192;

// Answers the loaded block (body then zero fill then extra bytes, freed with
// FreeDriverModule) or null with the loader error set: -1 the file does not
// open, -2 the file is not a well-formed module of the asked kind, -3 no
// memory. prefix may be null, in which case the prefix is skipped.
void* LoadDriverModule(const char* path, DWORD kind, int prefixSize, int extraBytes, BYTE* prefix);
// The same over a module file already in memory; path only names it in
// messages.
void* ParseDriverModule(const BYTE* file, std::size_t fileSize, const char* path, DWORD kind,
                        int prefixSize, int extraBytes, BYTE* prefix);
void FreeDriverModule(void* block);
// The graphics-driver loader's variant: a fix-up table of at most 100
// entries (a longer one is refused), and failures answer null without
// touching the loader error record.
constexpr DWORD kMaxDriverFixups = 100;
void* LoadDriverModuleEx(const char* path, DWORD kind, int prefixSize, int extraSize, BYTE* prefix);

// Relocation base of a loaded block: image offsets in the module become
// base + offset (32-bit words, so only the low 32 bits of the address).
DWORD DriverModuleBase(const void* block, int prefixSize);

// Native implementations by module kind and file name (compared without
// folder and ignoring case).
void RegisterNativeModule(DWORD kind, const char* fileName, const void* interfaceRecord);
const void* FindNativeModule(DWORD kind, const char* path);
void ResetNativeModules();

