// Metafile handles (see the header).
#include "platform/kernel/Metafiles.h"

#include "platform/kernel/PathMap.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Made by SetMetaFileBitsEx alone, so bits holds at least the 18 header bytes.
struct HMETAFILE__ {
  std::vector<BYTE> bits;
};

namespace {

constexpr std::size_t kHeaderBytes = 18;

// Memory metafiles (type 1) and disk metafiles (type 2) with a 9-word header.
bool IsMetafileHeader(const BYTE* data, std::size_t size) {
  if (!data || size < kHeaderBytes) return false;
  // Words are little-endian: the bytes 01 00 09 00 read as type 1 and 9 words, which are the 18
  // bytes of kHeaderBytes.
  const unsigned type = data[0] | (data[1] << 8);
  const unsigned words = data[2] | (data[3] << 8);
  return (type == 1 || type == 2) && words == 9;
}

// The whole file, empty when it cannot be read.
std::vector<BYTE> ReadWholeFile(LPCSTR path) {
  if (!path) return {};
  std::ifstream in(qz::PathMapToHost(path), std::ios::binary);
  if (!in) return {};
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
  if (!IsMetafileHeader(data, size)) return nullptr;
  auto* mf = new HMETAFILE__;
  mf->bits.assign(data, data + size);
  return mf;
}

HMETAFILE GetMetaFileA(LPCSTR path) {
  // An unreadable file arrives as an empty vector, whose size 0 fails the header check, so the
  // answer is null.
  const std::vector<BYTE> bytes = ReadWholeFile(path);
  return SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID buffer) {
  if (!metafile) return 0;
  const UINT have = static_cast<UINT>(metafile->bits.size());
  if (!buffer) return have;
  const UINT n = size < have ? size : have;
  std::memcpy(buffer, metafile->bits.data(), n);
  return n;
}

// The handle is a plain pointer that the kernel handle table does not hold: CloseHandle refuses
// it, and it must not be used after this call.
BOOL DeleteMetaFile(HMETAFILE metafile) {
  if (!metafile) return FALSE;
  delete metafile;
  return TRUE;
}

// Keeps the whole file. GetEnhMetaFileA has checked that the header size at byte 4 lies between 88
// and the size of bits, and GetEnhMetaFileHeader relies on that for its copy.
struct HENHMETAFILE__ {
  std::vector<BYTE> bits;
};

namespace {

std::uint32_t U32At(const std::vector<BYTE>& b, std::size_t at) {
  // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 does
  // not fit a signed int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

HENHMETAFILE GetEnhMetaFileA(LPCSTR path) {
  std::vector<BYTE> bytes = ReadWholeFile(path);
  // Type 1, a header of 88 bytes or more within the file, the " EMF" signature.
  if (bytes.size() < 88 || U32At(bytes, 0) != 1 || U32At(bytes, 4) < 88 || U32At(bytes, 4) > bytes.size() ||
      U32At(bytes, 40) != 0x464D4520u)
    return nullptr;
  auto* mf = new HENHMETAFILE__;
  mf->bits = std::move(bytes);
  return mf;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, void* header) {
  if (!metafile) return 0;
  // The size stated in the header, not that of the file: a 5000-byte file whose header says 108
  // answers 108.
  const UINT have = U32At(metafile->bits, 4);
  if (!header) return have;
  const UINT n = size < have ? size : have;
  std::memcpy(header, metafile->bits.data(), n);
  return n;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
  if (!metafile) return FALSE;
  delete metafile;
  return TRUE;
}
