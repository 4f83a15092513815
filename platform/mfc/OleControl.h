// Hosting of outside (ActiveX) controls by CWnd, as far as this platform can
// go: no outside control can run here, so CWnd::CreateControl makes a site
// window that stands in for the control and is never shown (what the page
// draws at its place stays visible), and CWnd::InvokeHelper answers from a
// property bag of the site: a put keeps its value, a get answers the value
// put (or zero, false or an empty text), a method does nothing and answers
// zero, false or an empty text.
#pragma once

#include <cstdarg>

#include "platform/afx/String.h"
#include "platform/win32/Guid.h"
#include "platform/win32/Types.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;
inline bool operator==(const CLSID& a, const CLSID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

using DISPID = long;
using VARTYPE = unsigned short;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;

// Parameter lists of InvokeHelper: one byte per parameter, its VARTYPE.
#define VTS_NONE reinterpret_cast<const BYTE*>("")
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"
#define VTS_BOOL "\x0B"
#define VTS_PARAMS(list) reinterpret_cast<const BYTE*>(list)

class CWnd;
namespace qz {
// The site window's property bag (tests).
int ControlSiteCount();
}  // namespace qz
