/*
 * Serves texts, bitmaps and cursors out of resource libraries, checking each resource's own format
 * before it is used. A module handle is resolved to its library, the entry is found by type and
 * id, and its bytes are copied out or made into a graphics object. Bitmaps are made anew on each
 * call and belong to the caller. Cursors are kept in a shared cache under g_cacheMutex.
 */
#include "platform/lexica/Resources.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/afx/String.h"
#include "platform/gdi/Dib.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Input.h"

namespace {

std::mutex g_cacheMutex;
// Keyed by the module's serial number and the cursor id.
std::map<std::pair<unsigned long long, UINT>, HCURSOR>& CursorCache() {
  static std::map<std::pair<unsigned long long, UINT>, HCURSOR> cache;
  return cache;
}

// Sets the last error on every miss, so callers just return null.
const HRSRC__* FindEntry(HINSTANCE h, UINT type, LPCSTR name) {
  const ResourceLibrary* lib = qz::ResourcesOf(h);
  UINT id = qz::ResourceIdOf(name);
  if (!lib || !id) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const HRSRC__* e = lib->Find(type, id);
  if (!e) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return e;
}

constexpr long kMaxBitmapSide = 4096;
constexpr UINT kCursorHeader = 8;
constexpr int kMaxCursorSide = 256;

}  // namespace

// Find takes bare numbers, so 6 here is the value behind RT_STRING. The buffer is emptied before
// the lookup, which leaves valid text in it on a miss.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return 0;
  lpBuffer[0] = '\0';
  const ResourceLibrary* lib = qz::ResourcesOf(hInstance);
  const HRSRC__* e = lib ? lib->Find(6, uID) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  size_t n = e->size;
  // A text ends at its first 0 byte, as a terminated string would.
  const void* zero = std::memchr(e->data, 0, n);
  if (zero) n = static_cast<size_t>(static_cast<const BYTE*>(zero) - e->data);
  // Keeps one byte for the terminator: a 7-byte text and a buffer of 5 copy 4 bytes and answer 4.
  if (n > static_cast<size_t>(cchBufferMax - 1)) n = static_cast<size_t>(cchBufferMax - 1);
  std::memcpy(lpBuffer, e->data, n);
  lpBuffer[n] = '\0';
  return static_cast<int>(n);
}

// Takes no module, so the one loaded last is used. The string is emptied first and stays empty
// when FALSE is answered; no last error is set here.
BOOL CString::LoadString(UINT nID) {
  Empty();
  const ResourceLibrary* lib = qz::ResourcesOf(qz::LatestResourceModule());
  const HRSRC__* e = lib ? lib->Find(6, nID) : nullptr;
  if (!e) return FALSE;
  size_t n = e->size;
  const void* zero = std::memchr(e->data, 0, n);
  if (zero) n = static_cast<size_t>(static_cast<const BYTE*>(zero) - e->data);
  *this = CString(reinterpret_cast<LPCSTR>(e->data), static_cast<int>(n));
  return TRUE;
}

namespace qz {

const BITMAPINFOHEADER* CheckPackedDib(const void* data, size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  // Resource data has no alignment promise; the header is read through a copy
  // for the checks and handed out in place only when it is aligned.
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return nullptr;
  if (h.biWidth <= 0 || h.biWidth > kMaxBitmapSide) return nullptr;
  // A negative height marks rows stored top first, so the limits apply to its magnitude.
  long height = h.biHeight < 0 ? -static_cast<long>(h.biHeight) : h.biHeight;
  if (height <= 0 || height > kMaxBitmapSide) return nullptr;
  if (h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  // For up to 8 bits a biClrUsed of 0 means a full table: 16 entries at 4 bits, 256 at 8. Deeper
  // bitmaps have a table only if the header claims one.
  size_t colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : h.biClrUsed;
  if (bpp <= 8 && colours > (1u << bpp)) return nullptr;
  if (colours > 256) return nullptr;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, giving (240 + 31) / 32 * 4 = 32
  // bytes. The side and colour limits above keep the sum below small enough not to overflow.
  size_t stride = ((static_cast<size_t>(h.biWidth) * static_cast<size_t>(bpp) + 31) / 32) * 4;
  size_t need = h.biSize + colours * 4 + stride * static_cast<size_t>(height);
  if (need > size) return nullptr;
  // ResourceLibraryWriter::Build starts blocks at multiples of 4; Parse does not demand it, so an
  // image laid out otherwise can be turned down here.
  if (reinterpret_cast<std::uintptr_t>(data) % alignof(BITMAPINFOHEADER) != 0) return nullptr;
  return static_cast<const BITMAPINFOHEADER*>(data);
}

// Destroys the cursors themselves, so handles given out earlier must no longer be used.
void ResetResourceCaches() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  for (auto& [key, cursor] : CursorCache()) DestroyCursor(cursor);
  CursorCache().clear();
}

}  // namespace qz

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  const HRSRC__* e = FindEntry(hInstance, 2, lpBitmapName);
  if (!e) return nullptr;
  const BITMAPINFOHEADER* h = qz::CheckPackedDib(e->data, e->size);
  if (!h) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const auto* info = reinterpret_cast<const BITMAPINFO*>(h);
  // Must count colours exactly as CheckPackedDib does, or the pixel pointer leaves the range
  // checked there. With a 40-byte header, 8 bits and biClrUsed 0, the pixels start at 40 + 256 * 4
  // = 1064.
  size_t colours = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : (1u << h->biBitCount)) : h->biClrUsed;
  const BYTE* bits = e->data + h->biSize + colours * 4;
  return CreateDIBitmap(nullptr, h, CBM_INIT, bits, info, DIB_RGB_COLORS);
}

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  if (!hInstance) return UserStockCursor(lpCursorName);
  UINT id = qz::ResourceIdOf(lpCursorName);
  // Comes before hInstance->serial is read, since an unknown handle must not be followed.
  if (!qz::ResourcesOf(hInstance)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Held from the lookup until the new cursor is stored, so two threads asking for the same cursor
  // cannot both make it.
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  auto key = std::make_pair(hInstance->serial, id);
  auto it = CursorCache().find(key);
  if (it != CursorCache().end()) return it->second;
  const HRSRC__* e = FindEntry(hInstance, 1, lpCursorName);
  if (!e || e->size < kCursorHeader) return nullptr;
  // Joins two bytes, low one first, so 20 00 reads as 32 whatever the alignment.
  auto u16 = [&](size_t at) { return static_cast<int>(e->data[at] | (e->data[at + 1] << 8)); };
  int w = u16(0), hgt = u16(2), hx = u16(4), hy = u16(6);
  // The hot spot must lie inside the image, and one byte per pixel must follow the header. The
  // side limits come first and hold the product to 65536.
  if (w <= 0 || hgt <= 0 || w > kMaxCursorSide || hgt > kMaxCursorSide || hx >= w || hy >= hgt ||
      e->size - kCursorHeader < static_cast<size_t>(w) * static_cast<size_t>(hgt)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A cursor that cannot be made for lack of memory is not had now (the
  // caller shows the arrow) and is made when it is asked for again; the
  // pointer's move that asked for it is answered all the same.
  HCURSOR c = nullptr;
  try {
    std::vector<std::uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(hgt));
    for (size_t i = 0; i < argb.size(); ++i) {
      // Pixels become 32-bit values with alpha on top: opaque black, opaque white, and fully
      // transparent for any other byte.
      switch (e->data[kCursorHeader + i]) {
        case 1: argb[i] = 0xFF000000u; break;
        case 2: argb[i] = 0xFFFFFFFFu; break;
        default: argb[i] = 0; break;
      }
    }
    c = UserCreateCursor(w, hgt, hx, hy, argb.data());
    if (c) CursorCache()[key] = c;
  } catch (const std::bad_alloc&) {
    // c is set here if the cursor was made but the cache had no memory to store it. Nobody else
    // holds it then, so it is destroyed.
    if (c) DestroyCursor(c);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return c;
}

