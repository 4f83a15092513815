// The application object and the framework's entry. The program makes one
// static CWinApp-derived object; AfxWinMain runs its InitInstance, then its
// message loop (Run: PumpMessage for each message, OnIdle with a rising
// count whenever the queue runs empty, until OnIdle answers 0 or a message
// comes), then ExitInstance.
#pragma once

#include "platform/afx/String.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Wnd.h"
#include "platform/user/User.h"

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread() = default;
  ~CWinThread() override = default;

  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};

  virtual BOOL InitInstance() { return FALSE; }
  virtual int Run();
  // Takes and dispatches one message; FALSE on WM_QUIT.
  virtual BOOL PumpMessage();
  // Idle work; count is 0 on the first call after a message and rises with
  // each further call while the queue stays empty. Answers non-zero when it
  // wants more idle calls.
  virtual BOOL OnIdle(LONG count);
  virtual int ExitInstance();
  // Lets the windows from the message's window up to the main window see
  // the message first; TRUE means it was handled.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Messages that count as activity and restart the idle count.
  virtual BOOL IsIdleMessage(MSG* msg);

  CWnd* GetMainWnd() { return m_pMainWnd; }

 private:
  POINT m_lastMousePoint{-1, -1};
  UINT m_lastMouseMessage = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  HINSTANCE m_hInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;

  int Run() override;
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;

  HCURSOR LoadStandardCursor(LPCSTR id) const;
  // A cursor of the resource module (AfxGetResourceHandle).
  HCURSOR LoadCursor(UINT id) const;
  HCURSOR LoadCursor(LPCSTR name) const;
  void OnFileNew() {}
  void OnFileOpen() {}
  BOOL Enable3dControls() { return TRUE; }

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

 private:
  CString m_appNameStore;
};

// The application object, or null when the program made none.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
void AfxPostQuitMessage(int exitCode);
BOOL AfxEnableControlContainer();

// Registers (once) a window class of the class library with these
// settings and answers its name. The name stays valid for the whole run.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

int AfxMessageBox(LPCSTR text, UINT type = 0, UINT helpId = 0);
// The text is string resource idPrompt of the resource module.
int AfxMessageBox(UINT idPrompt, UINT type = 0, UINT helpId = static_cast<UINT>(-1));

// Runs the application object: InitInstance, then Run or, when start-up
// failed, ExitInstance. Answers the exit code; -1 when there is no
// application object.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow);

// Forgets the class library's process-wide state (tests): the resource
// handle, the registered class names and temporary objects.
void AfxResetState();
