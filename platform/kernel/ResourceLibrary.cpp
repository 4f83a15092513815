/*
 * Turns a resource-library image into a searchable index, writes such images, and answers the
 * platform's resource calls from the index. LoadFile reads the bytes, Parse checks them and fills
 * the entries, and Find searches those. FindResourceA hands out the address of an entry, and
 * LoadResource and SizeofResource read it without looking at the module. Handles and data pointers
 * therefore point into memory the library object owns and end with it.
 */
#include "platform/kernel/ResourceLibrary.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/kernel/Errors.h"

namespace {

// Does no bounds check: the caller must know that at + 4 lies within b. The bytes 10 27 00 00 give
// 0x2710, which is 10000.
UINT ReadU32(const std::vector<BYTE>& b, size_t at) {
  return static_cast<UINT>(b[at]) | (static_cast<UINT>(b[at + 1]) << 8) | (static_cast<UINT>(b[at + 2]) << 16) |
         (static_cast<UINT>(b[at + 3]) << 24);
}

void PutU32(std::vector<BYTE>& b, UINT v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

std::unique_ptr<ResourceLibrary> Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return nullptr;
}

}  // namespace

// The checks build on each other: the header length is known before its fields are read, and the
// directory is known to fit before any record is read. The library takes over the bytes, so
// entries can point into them instead of holding copies.
std::unique_ptr<ResourceLibrary> ResourceLibrary::Parse(std::vector<BYTE> bytes, std::string* error) {
  const size_t size = bytes.size();
  if (size < kHeaderSize) return Fail(error, "file shorter than the header");
  if (size > kMaxFileSize) return Fail(error, "file too large");
  if (std::memcmp(bytes.data(), kSignature, kSignatureSize) != 0) return Fail(error, "no resource-library signature");
  if (ReadU32(bytes, 8) != kVersion) return Fail(error, "unknown format version");
  UINT codePage = ReadU32(bytes, 12);
  size_t count = ReadU32(bytes, 16);
  size_t dirOffset = ReadU32(bytes, 20);
  // Dividing the room left keeps a huge count from overflowing a product: a 56-byte file has room
  // for (56 - 24) / 16 = 2 records. It also bounds the reserve calls below.
  if (count > (size - kHeaderSize) / kRecordSize) return Fail(error, "resource count larger than the file");
  // dirOffset > size is tested before size - dirOffset is formed, as the unsigned difference would
  // otherwise wrap to a huge number.
  if (dirOffset < kHeaderSize || dirOffset > size || count * kRecordSize > size - dirOffset)
    return Fail(error, "directory outside the file");

  auto lib = std::unique_ptr<ResourceLibrary>(new ResourceLibrary);
  lib->m_codePage = codePage;
  lib->m_entries.reserve(count);
  std::vector<size_t> offsets;
  offsets.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    size_t rec = dirOffset + i * kRecordSize;
    UINT type = ReadU32(bytes, rec);
    UINT id = ReadU32(bytes, rec + 4);
    size_t off = ReadU32(bytes, rec + 8);
    size_t len = ReadU32(bytes, rec + 12);
    // Same order as above, so size - off cannot wrap. An empty block may start exactly at the end
    // of the file. Blocks may overlap each other or the header; the file's bounds are the sole
    // rule.
    if (off > size || len > size - off) return Fail(error, "resource data outside the file");
    lib->m_entries.push_back(HRSRC__{type, id, nullptr, static_cast<DWORD>(len)});
    offsets.push_back(off);
  }
  // Pointers are set once the bytes have their final home.
  lib->m_bytes = std::move(bytes);
  for (size_t i = 0; i < count; ++i) lib->m_entries[i].data = lib->m_bytes.data() + offsets[i];
  return lib;
}

std::unique_ptr<ResourceLibrary> ResourceLibrary::LoadFile(const std::string& hostPath, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return Fail(error, "cannot open the file");
  in.seekg(0, std::ios::end);
  std::streamoff len = in.tellg();
  // tellg answers -1 on failure, so the sign is tested before the cast. The limit is applied
  // before the buffer is allocated.
  if (len < 0 || static_cast<unsigned long long>(len) > kMaxFileSize) return Fail(error, "file too large");
  in.seekg(0, std::ios::beg);
  std::vector<BYTE> bytes(static_cast<size_t>(len));
  in.read(reinterpret_cast<char*>(bytes.data()), len);
  if (in.gcount() != len) return Fail(error, "short read");
  return Parse(std::move(bytes), error);
}

// Searches in directory order, so the first of two records with the same type and id wins. The
// answer points into m_entries, which must not grow or move while handles are in use.
const HRSRC__* ResourceLibrary::Find(UINT type, UINT id) const {
  for (const auto& e : m_entries) {
    if (e.type == type && e.id == id) return &e;
  }
  return nullptr;
}

// Copies the bytes, so the caller's buffer may go afterwards. Duplicates are kept in the order
// added.
void ResourceLibraryWriter::Add(UINT type, UINT id, const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  m_items.push_back(Item{type, id, std::vector<BYTE>(p, p + size)});
}

// Writes header, data blocks, then directory. The header holds the directory's offset, so the
// padded data sizes are summed before any block is written.
std::vector<BYTE> ResourceLibraryWriter::Build(UINT codePage) const {
  std::vector<BYTE> out(ResourceLibrary::kSignature, ResourceLibrary::kSignature + ResourceLibrary::kSignatureSize);
  PutU32(out, ResourceLibrary::kVersion);
  PutU32(out, codePage);
  PutU32(out, static_cast<UINT>(m_items.size()));
  size_t dataSize = 0;
  // Rounds each size up to a multiple of 4: 5 becomes 8, and 8 stays 8.
  for (const auto& it : m_items) dataSize += (it.data.size() + 3) & ~static_cast<size_t>(3);
  // This must equal out.size() once the last block is padded. It does because the 24-byte header
  // is itself a multiple of 4, so padding the whole output adds the same bytes as rounding each
  // block.
  PutU32(out, static_cast<UINT>(ResourceLibrary::kHeaderSize + dataSize));
  std::vector<UINT> offsets;
  for (const auto& it : m_items) {
    offsets.push_back(static_cast<UINT>(out.size()));
    out.insert(out.end(), it.data.begin(), it.data.end());
    while (out.size() % 4) out.push_back(0);
  }
  for (size_t i = 0; i < m_items.size(); ++i) {
    PutU32(out, m_items[i].type);
    PutU32(out, m_items[i].id);
    PutU32(out, offsets[i]);
    PutU32(out, static_cast<UINT>(m_items[i].data.size()));
  }
  return out;
}

namespace qz {

// 0 stands for "no id", so callers can test the result directly. The integer form has to be ruled
// out before nameOrType[0] is read, because such a value is a small number and not an address.
UINT ResourceIdOf(LPCSTR nameOrType) {
  if (!nameOrType) return 0;
  if (IS_INTRESOURCE(nameOrType)) return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(nameOrType));
  if (nameOrType[0] != '#') return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(nameOrType + 1, &end, 10);
  // The whole rest must be digits that fit 16 bits: "#123" gives 123, while "#", "#12a" and
  // "#70000" give 0.
  if (end == nameOrType + 1 || *end != '\0' || v > 0xFFFF) return 0;
  return static_cast<UINT>(v);
}

const ResourceLibrary* ResourcesOf(HMODULE hModule) {
  // Only handles that LoadLibraryA answered are looked into.
  if (!hModule || !IsModuleHandle(hModule)) return nullptr;
  return hModule->Resources();
}

}  // namespace qz

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  const ResourceLibrary* lib = qz::ResourcesOf(hModule);
  if (!lib) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  UINT id = qz::ResourceIdOf(lpName);
  UINT type = qz::ResourceIdOf(lpType);
  // A name or type without an integer id skips the search and is reported as a missing name.
  const HRSRC__* e = (id && type) ? lib->Find(type, id) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return const_cast<HRSRC>(e);
}

// Answers the address inside the library's own bytes, with no copy made. That is why LockResource
// passes it through and FreeResource has nothing to release; FALSE is the platform's answer for
// success there.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE*>(hResInfo->data);
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) { return hResInfo ? hResInfo->size : 0; }

BOOL FreeResource(HGLOBAL) { return FALSE; }
