// Basic Win32 scalar types, handles, geometry records and the packing
// macros. The code above the platform layer was designed for a 32-bit
// system: LONG, DWORD and UINT stay 32 bits wide here; WPARAM, LPARAM and
// LRESULT are pointer-sized so that they can still carry pointers.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using BOOL = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using COLORREF = DWORD;
using ATOM = WORD;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Handles are pointers to distinct incomplete types so that the compiler
// keeps them apart; the layer that owns each kind defines its struct.
#define QZ_DECLARE_HANDLE(name) \
  struct name##__;              \
  using name = name##__*

QZ_DECLARE_HANDLE(HWND);
QZ_DECLARE_HANDLE(HDC);
QZ_DECLARE_HANDLE(HINSTANCE);
QZ_DECLARE_HANDLE(HMENU);
QZ_DECLARE_HANDLE(HCURSOR);
QZ_DECLARE_HANDLE(HICON);
QZ_DECLARE_HANDLE(HRSRC);
QZ_DECLARE_HANDLE(HACCEL);
QZ_DECLARE_HANDLE(HKEY);

// GDI objects share one base so that SelectObject/DeleteObject take any;
// the GDI layer derives its object records from the per-kind structs.
struct HGDIOBJ__ {
  virtual ~HGDIOBJ__() = default;
  // The kind of object (the GDI's OBJ_ numbers), 0 for none.
  virtual DWORD ObjectKind() const { return 0; }
};
using HGDIOBJ = HGDIOBJ__*;
#define QZ_DECLARE_GDI_HANDLE(name) \
  struct name##__ : HGDIOBJ__ {};   \
  using name = name##__*

QZ_DECLARE_GDI_HANDLE(HBITMAP);
QZ_DECLARE_GDI_HANDLE(HBRUSH);
QZ_DECLARE_GDI_HANDLE(HPEN);
QZ_DECLARE_GDI_HANDLE(HFONT);
QZ_DECLARE_GDI_HANDLE(HRGN);
QZ_DECLARE_GDI_HANDLE(HPALETTE);

using HANDLE = void*;
using HMODULE = HINSTANCE;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct POINTS {
  SHORT x;
  SHORT y;
};

#define MAKEWORD(lo, hi) \
  (static_cast<WORD>((static_cast<DWORD>(lo) & 0xff) | ((static_cast<DWORD>(hi) & 0xff) << 8)))
#define MAKELONG(lo, hi) \
  (static_cast<LONG>((static_cast<DWORD>(lo) & 0xffff) | ((static_cast<DWORD>(hi) & 0xffff) << 16)))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(MAKELONG(lo, hi)))
#define MAKELRESULT(lo, hi) (static_cast<LRESULT>(MAKELONG(lo, hi)))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(HIWORD(lp))))

#define RGB(r, g, b)                                                              \
  (static_cast<COLORREF>((static_cast<DWORD>(static_cast<BYTE>(r))) |            \
                         (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) |       \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define PALETTEINDEX(i) (static_cast<COLORREF>(0x01000000 | static_cast<DWORD>(static_cast<WORD>(i))))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
