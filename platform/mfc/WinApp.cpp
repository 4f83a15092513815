#include "platform/mfc/WinApp.h"

#include <cstdio>
#include <set>
#include <string>

#include "platform/dialogs/MessageBox.h"
#include "platform/kernel/Module.h"
#include "platform/lexica/Resources.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

const MessageTable CWinApp::kMessages{&CCmdTarget::kMessages, nullptr, 0};

namespace {

struct AfxState {
  CWinApp* app = nullptr;
  HINSTANCE resource = nullptr;
  bool resourceSet = false;
  std::set<std::string> classNames;
};

AfxState& Afx() {
  static AfxState s;
  return s;
}

}  // namespace

// ---- The message loop.

namespace {

// The loop only looks whether a message waits: an empty look is no poll, so
// the thread neither sleeps nor moves the headless clock between the idle
// rounds, and it wakes only when GetMessageA's wait ends (a timer, input, a
// posted message).
bool MessageWaiting() { return ::GetQueueStatus(QS_ALLINPUT) != 0; }

}  // namespace

int CWinThread::Run() {
  BOOL idle = TRUE;
  LONG idleCount = 0;
  for (;;) {
    while (idle && !MessageWaiting()) {
      if (!OnIdle(idleCount++)) idle = FALSE;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = TRUE;
        idleCount = 0;
      }
    } while (MessageWaiting());
  }
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::OnIdle(LONG count) {
  if (count >= 1) CWnd::DeleteTempMap();
  return count < 1;
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  bool sawMain = false;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h)) {
      if (w->PreTranslateMessage(msg)) return TRUE;
    }
    if (h == main) {
      sawMain = true;
      break;
    }
  }
  if (!sawMain && main && msg->hwnd && ::IsWindow(main)) {
    if (m_pMainWnd->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
  // A move to the same place, a repaint and the caret's blink timer are not
  // activity.
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    bool same = m_lastMouseMessage == msg->message && m_lastMousePoint.x == msg->pt.x &&
                m_lastMousePoint.y == msg->pt.y;
    m_lastMousePoint = msg->pt;
    m_lastMouseMessage = msg->message;
    return same ? FALSE : TRUE;
  }
  return msg->message != WM_PAINT && msg->message != 0x0118;
}

// ---- The application.

CWinApp::CWinApp(LPCSTR appName) {
  if (appName) {
    m_appNameStore = appName;
    m_pszAppName = m_appNameStore;
  }
  Afx().app = this;
  // A close request of the desktop or of a signal goes to the main window.
  SetMainWindowQuery([]() -> HWND {
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
  });
}

CWinApp::~CWinApp() {
  if (Afx().app == this) Afx().app = nullptr;
}

int CWinApp::Run() {
  // Start-up that made no main window ends the program quietly.
  if (!m_pMainWnd) ::PostQuitMessage(0);
  return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

HCURSOR CWinApp::LoadStandardCursor(LPCSTR id) const { return UserStockCursor(id); }

HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }

HCURSOR CWinApp::LoadCursor(LPCSTR name) const { return ::LoadCursorA(AfxGetResourceHandle(), name); }

CWinApp* AfxGetApp() { return Afx().app; }

CWnd* AfxGetMainWnd() { return Afx().app ? Afx().app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  if (Afx().app && Afx().app->m_hInstance) return Afx().app->m_hInstance;
  return ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return Afx().resourceSet ? Afx().resource : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE instance) {
  Afx().resource = instance;
  Afx().resourceSet = true;
}

void AfxPostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

BOOL AfxEnableControlContainer() { return TRUE; }

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  char name[96];
  std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), classStyle,
                static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
  auto [it, added] = Afx().classNames.insert(name);
  WNDCLASSA existing{};
  if (!::GetClassInfoA(AfxGetInstanceHandle(), it->c_str(), &existing)) {
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = it->c_str();
    ::RegisterClassA(&wc);
  }
  return it->c_str();
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  HWND owner = nullptr;
  if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
  if (!owner) owner = ::GetActiveWindow();
  LPCSTR caption = app && app->m_pszAppName ? app->m_pszAppName : "qzplayer";
  return ::MessageBoxA(owner, text, caption, type);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT) {
  char text[1024];
  ::LoadStringA(AfxGetResourceHandle(), idPrompt, text, sizeof text);
  return AfxMessageBox(text, type, 0);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int cmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance ? instance : ::GetModuleHandleA(nullptr);
  app->m_lpCmdLine = cmdLine;
  app->m_nCmdShow = cmdShow;
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    // A start-up that failed ends the program with a failure status even
    // when the exit handler has none of its own to give.
    int code = app->ExitInstance();
    return code != 0 ? code : 1;
  }
  return app->Run();
}

void AfxResetState() {
  Afx().resource = nullptr;
  Afx().resourceSet = false;
  Afx().classNames.clear();
  CWnd::DeleteTempMap();
}
