// Metafile handles (paths as for CreateFileA): a Windows metafile kept as its bytes (header and
// records, no placeable header). The players walk the records themselves;
// these calls only make, copy out and free the handle.
#pragma once

#include "platform/win32/Types.h"

QZ_DECLARE_HANDLE(HMETAFILE);

// The metafile in the file at path; null when the file cannot be read or does
// not begin with a metafile header.
HMETAFILE GetMetaFileA(LPCSTR path);
// A metafile from size bytes of header and records; null when they are not one.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
// Copies up to size bytes into buffer (null buffer: answers the size needed);
// answers the bytes copied, 0 on failure.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID buffer);
BOOL DeleteMetaFile(HMETAFILE metafile);

// Enhanced metafiles: the whole file (header record first).
QZ_DECLARE_HANDLE(HENHMETAFILE);

// Null when the file cannot be read or does not begin with an enhanced
// metafile header record.
HENHMETAFILE GetEnhMetaFileA(LPCSTR path);
// Copies up to size bytes of the header record (null buffer: answers its size).
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, void* header);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
