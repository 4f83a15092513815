// The application object: chooses the user-interface resource library,
// refuses displays below 8 bits per pixel, finds the title (command line,
// start-up table, Open dialog), sets up display, fonts, text engine and
// media, loads the title (optionally behind the start-up picture), creates
// the play view, forwards idle time to the registered play views as message
// 0x600 and frees at exit what start-up made.
#pragma once

#include "app/SetupTable.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/WinApp.h"

class VelmoraDoc;

constexpr UINT WM_QZ_IDLE = 0x600;
constexpr int kMaxIdleWindows = 16;

// The About box: dialog resource 100 of the resource library, shown as it
// stands (no data exchange, no messages of its own).
class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(kAboutDialog) {}
  static constexpr UINT kAboutDialog = 100;
};

class VelmoraApp : public CWinApp {
 public:
  VelmoraApp();
  ~VelmoraApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL OnIdle(LONG count) override;
  // The application's message pump: the framework's own.
  BOOL PumpMessage() override;

  int AddIdleWindow(HWND hwnd);
  int RemoveIdleWindow(HWND hwnd);
  void ShowAboutBox();

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

  int m_nIdleWindows = 0;
  HWND m_IdleWindows[kMaxIdleWindows] = {};
  HINSTANCE m_hResource = nullptr;
  HINSTANCE m_hProgram = nullptr;
  int m_bColor = 0;
  int m_nMovieInstalled = 0;
  int m_bFilterRegistered = 0;
  // The document start-up loaded, until the play view takes it.
  VelmoraDoc* m_pStartDoc = nullptr;
  // The user closed the start-up picture: the program ends without the title.
  bool m_bClosedAtStart = false;

 private:
  void OnFileNewCommand() { OnFileNew(); }
  void OnFileOpenCommand() { OnFileOpen(); }
  friend struct VelmoraAppROWS;
};

// The one application object.
VelmoraApp& TheApp();

// Title-independent set-up and the title load; null on failure (after its
// message).
VelmoraDoc* LoadStartTitle(const char* path);
// The start-up picture window around LoadStartTitle; null when the window
// could not be shown or the title did not load.
VelmoraDoc* ShowSplashAndLoad(SetupSTRUCT& setup, const char* path);
// Dispatches messages until ms milliseconds have passed since start (on the
// backend clock).
void PumpMessagesUntil(DWORD start, DWORD ms);
// Dispatches the messages that wait, up to a quit, which stays posted for
// the loop that ends on it.
void DispatchWaitingMessages();

// Stubs queried by drawing objects and the property dump.
void NotifyPlayerClosed(VelmoraDoc* doc, int count);
HBITMAP GetClassBitmap(int classCode, int unused);
const char* GetClassCodeName(int classCode);
// A query nothing asks; it answers 2.
int QueryConstantTwo();
