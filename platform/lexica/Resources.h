// The user-interface resource calls over resource libraries (modules that
// LoadLibraryA opened from a resource-library file): texts, bitmaps,
// cursors, and the framework's resource module.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/win32/Types.h"

// Copies the text of string resource uID into the buffer, cut to
// cchBufferMax - 1 bytes and terminated; answers the bytes copied, 0 when the
// resource is missing (the buffer then holds the empty text). Texts are bytes
// in the library's code page, which is the title encoding.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// A bitmap resource as a device-dependent bitmap: two-colour bitmaps become
// monochrome bitmaps, all others screen-format colour bitmaps. Null when the
// resource is missing or damaged. The caller deletes it (DeleteObject).
HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);

// A null instance answers the system cursor of an IDC_ id. A resource
// cursor is made once per module and id and shared by every later call;
// such cursors are not destroyed by the caller.
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);

// The module the framework loads its resources from (start-up makes it the
// user-interface resource library); the framework layer (platform/mfc)
// defines them. CString::LoadString, which lives below the framework, reads
// from the resource module loaded last instead (qz::LatestResourceModule).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);

namespace qz {
// Checks a packed DIB (header, colour table, rows) that a resource holds and
// answers its header; null when it is damaged or not a supported bitmap
// (1, 4, 8, 24 or 32 bits, uncompressed, at most 4096 x 4096).
const BITMAPINFOHEADER* CheckPackedDib(const void* data, size_t size);
// Forgets the shared resource cursors. For tests.
void ResetResourceCaches();
}  // namespace qz
