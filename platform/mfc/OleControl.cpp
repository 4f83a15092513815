/*
 * Keeps a property bag for each control site, in one map keyed by window handle. CreateControl
 * makes the window and then its bag, InvokeHelper reads or writes the bag, and SiteProc erases it
 * at WM_NCDESTROY. A put on a window without a bag is dropped, and a get there answers the empty
 * value.
 */
#include "platform/mfc/OleControl.h"

#include <map>
#include <variant>

#include "platform/mfc/Wnd.h"

namespace {

using VALUE = std::variant<long, BOOL, CString>;

// One bag per site window, dropped when the window goes.
std::map<HWND, std::map<DISPID, VALUE>>& Sites() {
  static std::map<HWND, std::map<DISPID, VALUE>> sites;
  return sites;
}

LRESULT CALLBACK SiteProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Claiming the background as erased leaves the pixels beneath untouched.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      // The empty paint pair validates the update region; without it WM_PAINT would keep coming.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      Sites().erase(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char* SiteClass() {
  static bool registered = false;
  static const char* const name = "QzControlSite";
  WNDCLASSA existing{};
  // The class is looked up even after a successful registration, so it is registered again if it
  // has gone.
  if (!registered || !GetClassInfoA(nullptr, name, &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SiteProc;
    wc.lpszClassName = name;
    registered = RegisterClassA(&wc) != 0 || GetClassInfoA(nullptr, name, &existing);
  }
  return name;
}

// The list is taken by reference, so reading advances the caller's own va_list. The type byte must
// match what was passed, since va_arg cannot check it.
VALUE TakeArgument(BYTE type, va_list& args) {
  switch (type) {
    case VT_BOOL: return static_cast<BOOL>(va_arg(args, int));
    case VT_BSTR: {
      const char* text = va_arg(args, const char*);
      return CString(text ? text : "");
    }
    default: return static_cast<long>(va_arg(args, long));
  }
}

// A value stored under another type is not converted: a long put as VT_I4 and read as VT_BOOL
// answers FALSE.
void WriteResult(VARTYPE type, void* result, const VALUE* value) {
  if (!result) return;
  switch (type) {
    case VT_I4: *static_cast<long*>(result) = value && std::holds_alternative<long>(*value) ? std::get<long>(*value) : 0; break;
    case VT_BOOL:
      *static_cast<BOOL*>(result) = value && std::holds_alternative<BOOL>(*value) ? std::get<BOOL>(*value) : FALSE;
      break;
    case VT_BSTR:
      *static_cast<CString*>(result) = value && std::holds_alternative<CString>(*value) ? std::get<CString>(*value) : CString();
      break;
    default: break;
  }
}

}  // namespace

BOOL CWnd::CreateControl(const CLSID&, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // No control can run here: its site is made hidden, so the page shows
  // through where the control would be.
  const DWORD hidden = style & ~static_cast<DWORD>(WS_VISIBLE);
  if (!CreateEx(0, SiteClass(), windowName ? windowName : "", hidden, rect, parent, id)) return FALSE;
  // Indexing inserts the empty bag; InvokeHelper only looks bags up and never makes one.
  Sites()[m_hWnd];
  return TRUE;
}

void CWnd::InvokeHelper(long dispid, WORD flags, unsigned short resultType, void* result, const BYTE* params, ...) {
  auto site = Sites().find(m_hWnd);
  va_list args;
  va_start(args, params);
  if (flags & DISPATCH_PROPERTYPUT) {
    // Only the first parameter is stored.
    if (params && params[0] && site != Sites().end()) site->second[dispid] = TakeArgument(params[0], args);
  } else if (flags & DISPATCH_PROPERTYGET) {
    const VALUE* value = nullptr;
    if (site != Sites().end()) {
      auto it = site->second.find(dispid);
      if (it != site->second.end()) value = &it->second;
    }
    WriteResult(resultType, result, value);
  } else {
    WriteResult(resultType, result, nullptr);
  }
  va_end(args);
}

int qz::ControlSiteCount() { return static_cast<int>(Sites().size()); }
