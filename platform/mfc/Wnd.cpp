/*
 * Ties window objects to window handles and carries each message from a window to its object.
 * AfxWndProc finds the object in the permanent map, records the message on a stack and calls
 * WindowProc, which tries the class's message table first and the default procedure after.
 * CreateEx leaves the tying to a hook that runs during creation. A handle without an object gets a
 * temporary wrapper that lives until DeleteTempMap, or until a real object attaches to that
 * handle. WM_NCDESTROY ends the tie, and the object may delete itself at that point.
 */
#include "platform/mfc/Wnd.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "platform/mfc/WinApp.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const MessageTable CWnd::kMessages{&CCmdTarget::kMessages, nullptr, 0};

namespace {

// The raw arguments of a message being answered, kept so that Default() can pass them on from
// handlers that only received decoded parameters.
struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The permanent map borrows its objects, while the two temporary maps own theirs. The messages
// form a stack because a handler can send another message before it returns.
struct WndMaps {
  std::map<HWND, CWnd*> permanent;
  std::map<HWND, std::unique_ptr<CWnd>> temporary;
  std::map<HDC, std::unique_ptr<CDC>> temporaryDcs;
  std::vector<CurrentMessage> current;
};

WndMaps& Maps() {
  // Built on first use, so an object attached during static initialisation elsewhere still finds
  // the maps ready.
  static WndMaps maps;
  return maps;
}

}  // namespace

CWnd* QzWindowObject(HWND hwnd) { return CWnd::FromHandle(hwnd); }
CDC* QzDcObject(HDC dc) { return CDC::FromHandle(dc); }

// Repeated calls for one handle give the same wrapper until ReleaseDC or DeleteTempMap drops it.
CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  auto& slot = Maps().temporaryDcs[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = dc;
  }
  return slot.get();
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach returns the handle it lets go of, so the base object is already empty when the DC is
// released.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWnd::~CWnd() {
  // Only the permanent object takes its window with it; a temporary wrapper must not. The derived
  // parts are gone by now, so messages sent during this call reach CWnd's own virtual methods, and
  // PostNcDestroy is the empty one, which cannot delete the object again.
  if (m_hWnd && ::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = Maps().permanent.find(hwnd);
  return it == Maps().permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  auto& slot = Maps().temporary[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// Pointers got earlier from FromHandle or GetDC for unattached handles dangle after this call, so
// they must not be kept across idle processing.
void CWnd::DeleteTempMap() {
  WndMaps& m = Maps();
  // With a null handle the destructor skips both its destroy and its detach step.
  for (auto& [h, w] : m.temporary) w->m_hWnd = nullptr;
  m.temporary.clear();
  m.temporaryDcs.clear();
}

BOOL CWnd::Attach(HWND hwnd) {
  // An object holds one window at a time; it must be detached before it can take another.
  if (!hwnd || m_hWnd) return FALSE;
  m_hWnd = hwnd;
  Maps().permanent[hwnd] = this;
  // The temporary wrapper of this handle goes away, so that FromHandle has one answer and older
  // pointers to the wrapper become invalid.
  auto it = Maps().temporary.find(hwnd);
  if (it != Maps().temporary.end()) {
    it->second->m_hWnd = nullptr;
    Maps().temporary.erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto it = Maps().permanent.find(h);
    // The entry is removed only if it still names this object; another object may have attached to
    // the same handle since.
    if (it != Maps().permanent.end() && it->second == this) Maps().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWL_WNDPROC));
  // A window already using AfxWndProc keeps a null m_pfnSuper, and its default handling goes to
  // DefWindowProcA. Storing AfxWndProc there would make the default handling call itself without
  // end.
  if (old != &AfxWndProc) {
    m_pfnSuper = old;
    ::SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
  }
  return TRUE;
}

void CWnd::CreateHook(HWND hwnd, void* context) { static_cast<CWnd*>(context)->SubclassWindow(hwnd); }

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  CREATESTRUCTA cs{};
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // An override may change any field, which is why the creation below reads cs and not the
  // arguments. On refusal no WM_NCDESTROY will come, so PostNcDestroy is called here to let a
  // self-owning object free itself; no member may be touched after it.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, UserStockCursor(IDC_ARROW));
  UserSetCreateHook(&CWnd::CreateHook, this);
  HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Cleared so that a window created later by other means is not offered to this object. From here
  // on only the local handle is used, since a failed creation may already have led to
  // PostNcDestroy.
  UserSetCreateHook(nullptr, nullptr);
  return hwnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // Edges become a size: left 10 and right 110 give width 100. The control id travels in the menu
  // argument.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID context) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // The object may have deleted itself when this returns, so nothing may follow that uses a
  // member.
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA&) { return TRUE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  const std::vector<CurrentMessage>& stack = Maps().current;
  if (stack.empty()) return 0;
  const CurrentMessage& m = stack.back();
  // The fields go by value: a message sent from inside the default procedure can grow the stack
  // and move m.
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // A wParam of 0x00030065 splits into id 101 and code 3.
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  if (OnCmdMsg(id, code)) return TRUE;
  // Commands no window answers go to the application.
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  // Commands bypass this table lookup and are routed by id and code through OnCommand. An
  // unanswered one returns FALSE and so reaches the default procedure.
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (result) *result = 1;
    return TRUE;
  }
  const MessageRow* row = FindRow(message, 0);
  if (!row) return FALSE;
  r = row->handler(this, wParam, lParam);
  if (result) *result = r;
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// The order matters: the object is untied and its old procedure forgotten first, so it could be
// attached again, and PostNcDestroy comes last because the object may not exist afterwards.
void CWnd::OnNcDestroyFinal() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  Detach();
  m_pfnSuper = nullptr;
  PostNcDestroy();
}

namespace {

// The answer of a message whose handler did not finish; what went wrong is
// said once (each kind of it), without asking for memory.
template <std::size_t N>
LRESULT LeftUnanswered(UINT message, bool* said, const char (&text)[N]) {
  if (!*said) {
    *said = true;
    // N counts the literal's closing NUL, which is not written.
    ssize_t written = ::write(2, text, N - 1);
    (void)written;
  }
  return message == WM_CREATE || message == WM_NCCREATE ? -1 : 0;
}

}  // namespace

LRESULT CWnd::WndProcOfObjects(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);
  WndMaps& maps = Maps();
  // Taken before the push, so the stack can be cut back to this depth even when the push itself
  // throws.
  const std::size_t depth = maps.current.size();
  LRESULT result = 0;
  try {
    maps.current.push_back(CurrentMessage{hwnd, message, wParam, lParam});
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the message was answered: the answer is left
    // out (a window being made is refused), it is said once on standard
    // error, and the program goes on with its next message.
    static bool saidMemory = false;
    result = LeftUnanswered(message, &saidMemory, "qzplayer: out of memory: a window message was left unanswered\n");
  } catch (...) {
    // Any other exception its answer let out, the same way: the handlers
    // above have given back what they held on the way.
    static bool saidFailure = false;
    result = LeftUnanswered(message, &saidFailure, "qzplayer: a window message failed and was left unanswered\n");
  }
  maps.current.resize(depth);
  // The map is asked again because a handler may have detached or deleted the object; the pointer
  // is compared before it is used.
  if (message == WM_NCDESTROY && FromHandlePermanent(hwnd) == wnd) wnd->OnNcDestroyFinal();
  return result;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WndProcOfObjects is protected, and this local class only re-exports the static method; no
  // Access object is ever made.
  struct Access : CWnd {
    using CWnd::WndProcOfObjects;
  };
  return Access::WndProcOfObjects(hwnd, message, wParam, lParam);
}

void CWnd::ClientToScreen(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ClientToScreen(m_hWnd, &a);
  ::ClientToScreen(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // The class library's &wndTop, &wndTopMost ... are the HWND_ values.
  HWND after = insertAfter ? insertAfter->m_hWnd : HWND_TOP;
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the NUL, hence the extra byte. The zero-filled buffer yields an empty
  // string if nothing is copied.
  int n = ::GetWindowTextLengthA(m_hWnd);
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
  ::GetWindowTextA(m_hWnd, buffer.data(), n + 1);
  text = CString(buffer.data());
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT me{}, area{};
  ::GetWindowRect(m_hWnd, &me);
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  // Without a visible owner the window is centred in the work area.
  if (owner && ::IsWindowVisible(owner)) {
    ::GetWindowRect(owner, &area);
  } else {
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  int w = me.right - me.left, h = me.bottom - me.top;
  // A window wider than its area sticks out equally on both sides: left 100, area width 200 and w
  // 400 give x = 0.
  int x = area.left + ((area.right - area.left) - w) / 2;
  int y = area.top + ((area.bottom - area.top) - h) / 2;
  // A window of its own (a dialog) stays on the screen as far as its size
  // lets it, however near an edge its owner stands.
  if (!(::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD)) {
    RECT screen{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    // The left edge is applied last and wins: on a screen from 0 to 800, a window 1000 wide gets
    // min(x, -200), then 0.
    x = std::max(static_cast<int>(screen.left), std::min(x, static_cast<int>(screen.right) - w));
    y = std::max(static_cast<int>(screen.top), std::min(y, static_cast<int>(screen.bottom) - h));
  }
  // So far x and y are screen coordinates, but a child is placed in its parent's client
  // coordinates.
  if (HWND parent = ::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD ? ::GetParent(m_hWnd) : nullptr) {
    POINT p{x, y};
    ::ScreenToClient(parent, &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  // Copied first because the erase below destroys the wrapper, and dc is invalid after this
  // method.
  HDC h = dc->m_hDC;
  int r = ::ReleaseDC(m_hWnd, h);
  Maps().temporaryDcs.erase(h);
  return r;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetStyle();
  // Removal comes before adding, so a bit named in both ends up set.
  DWORD wanted = (style & ~remove) | add;
  if (wanted == style) return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(wanted));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
