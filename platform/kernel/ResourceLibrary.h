// Resource libraries: files of user-interface resources (texts, bitmaps,
// cursors, dialog descriptions) that LoadLibraryA opens as resource modules.
//
// File layout, all numbers little-endian:
//   0   8 bytes   signature "QZLEXICA"
//   8   u32       format version, 1
//   12  u32       code page of the texts inside (936 GBK, 1252 Latin-1)
//   16  u32       number of resources n
//   20  u32       offset of the directory
//   directory: n records of 16 bytes: u32 type, u32 id, u32 data offset,
//   u32 data size; every data block lies inside the file. When two records
//   share type and id, the first counts.
// Resource data by type:
//   RT_STRING  the text's bytes in the library's code page, no terminator
//              (one resource per string id, unlike the platform's blocks);
//   RT_BITMAP  a device-independent bitmap: BITMAPINFOHEADER, colour table,
//              pixel rows (a BMP file without its 14-byte file header);
//   RT_CURSOR  u16 width, u16 height, u16 hot spot x, u16 hot spot y, then
//              width * height bytes, rows top first: 0 transparent,
//              1 black, 2 white;
//   RT_DIALOG  a dialog description in text form (DialogTemplate.h of the
//              resource-library layer reads it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/Module.h"
#include "platform/win32/Types.h"

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)

// One resource of a loaded library; HRSRC points at it.
struct HRSRC__ {
  UINT type;
  UINT id;
  const BYTE* data;
  DWORD size;
};

class ResourceLibrary {
 public:
  static constexpr char kSignature[8] = {'Q', 'Z', 'L', 'E', 'X', 'I', 'C', 'A'};
  static constexpr size_t kSignatureSize = sizeof kSignature;
  static constexpr UINT kVersion = 1;
  static constexpr size_t kHeaderSize = 24;
  static constexpr size_t kRecordSize = 16;
  static constexpr size_t kMaxFileSize = 64u << 20;

  // Checks and indexes a library image; null with a reason on bad input.
  static std::unique_ptr<ResourceLibrary> Parse(std::vector<BYTE> bytes, std::string* error);
  static std::unique_ptr<ResourceLibrary> LoadFile(const std::string& hostPath, std::string* error);

  const HRSRC__* Find(UINT type, UINT id) const;
  const std::vector<HRSRC__>& Entries() const { return m_entries; }
  UINT CodePage() const { return m_codePage; }

 private:
  std::vector<BYTE> m_bytes;
  std::vector<HRSRC__> m_entries;
  UINT m_codePage = 0;
};

// Builds library images (the build tool and the tests use it).
class ResourceLibraryWriter {
 public:
  void Add(UINT type, UINT id, const void* data, size_t size);
  void Add(UINT type, UINT id, const std::string& bytes) { Add(type, id, bytes.data(), bytes.size()); }
  std::vector<BYTE> Build(UINT codePage) const;

 private:
  struct Item {
    UINT type;
    UINT id;
    std::vector<BYTE> data;
  };
  std::vector<Item> m_items;
};

// Resource names and types are integer ids (MAKEINTRESOURCEA) or "#123".
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);

namespace qz {
// The integer id of a resource name or type: MAKEINTRESOURCEA values and
// "#123" texts; 0 for other names.
UINT ResourceIdOf(LPCSTR nameOrType);
// The resources of a module (null when it is not a loaded resource module).
const ResourceLibrary* ResourcesOf(HMODULE hModule);
}  // namespace qz
