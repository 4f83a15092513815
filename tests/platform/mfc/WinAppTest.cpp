#include <vector>

#include "MfcFixture.h"

namespace {

class MainWnd : public CWnd {
 public:
  void OnTimer(UINT_PTR id) {
    ++ticks;
    if (ticks == 3) {
      KillTimer(id);
      DestroyWindow();  // the main window going ends the loop
    }
  }
  int ticks = 0;
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kMainRows[] = {
    OnMessage<WM_TIMER, &MainWnd::OnTimer>(),
};
const MessageTable MainWnd::kMessages{&CWnd::kMessages, kMainRows, std::size(kMainRows)};

class LoopApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    init = true;
    if (!succeed) return FALSE;
    if (!makeWindow) return TRUE;
    window.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr);
    window.SetTimer(1, 100, nullptr);
    m_pMainWnd = &window;
    return TRUE;
  }
  BOOL OnIdle(LONG count) override {
    counts.push_back(count);
    BOOL more = CWinApp::OnIdle(count);
    // Idle work for the first few rounds, as the play views' ticks.
    return count < 3 ? TRUE : more;
  }
  int ExitInstance() override {
    exited = true;
    return CWinApp::ExitInstance() + 40;
  }
  bool succeed = true;
  bool makeWindow = true;
  bool init = false;
  bool exited = false;
  std::vector<LONG> counts;
  MainWnd window;
};

using MfcWinAppTest = MfcTest;

TEST_F(MfcWinAppTest, IdleCountsRiseUntilIdleAnswersNoAndRestartAfterMessages) {
  LoopApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  char cmd[] = "C:\\titles\\demo.qzr";
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, cmd, SW_SHOWNORMAL), 40);
  EXPECT_STREQ(app.m_lpCmdLine, cmd);
  EXPECT_TRUE(app.exited);
  EXPECT_EQ(app.window.ticks, 3);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // Each round of idle calls counts 0, 1, 2, 3 and stops when OnIdle says no.
  ASSERT_GE(app.counts.size(), 8u);
  for (std::size_t i = 0; i < app.counts.size(); ++i) {
    EXPECT_EQ(app.counts[i], static_cast<LONG>(i % 4)) << i;
  }
  // Three timer periods of virtual time went by, no more.
  EXPECT_GE(GetTickCount(), HeadlessBackend::kStartTime + 300u);
  EXPECT_LT(GetTickCount(), HeadlessBackend::kStartTime + 340u);
}

TEST_F(MfcWinAppTest, FailedStartUpSkipsTheLoop) {
  LoopApp app;
  app.succeed = false;
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 40);
  EXPECT_TRUE(app.init);
  EXPECT_TRUE(app.exited);
  EXPECT_TRUE(app.counts.empty());
}

// The exit status of a failed start-up is a failure even when the exit
// handler answers 0; a start-up without a main window ends with 0.
TEST_F(MfcWinAppTest, FailedStartUpEndsWithAFailureStatus) {
  struct PlainApp : CWinApp {
    BOOL InitInstance() override { return succeed; }
    bool succeed = false;
  };
  {
    PlainApp app;
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 1);
  }
  PlainApp app;
  app.succeed = true;
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
}

TEST_F(MfcWinAppTest, StartUpWithoutMainWindowEndsQuietly) {
  LoopApp app;
  app.makeWindow = false;
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 40);
  EXPECT_TRUE(app.exited);
}

// A close request of the desktop or of a signal closes the main window as its
// close box does (which ends the loop); without a main window it quits.
TEST_F(MfcWinAppTest, CloseRequestsCloseTheMainWindow) {
  LoopApp app;
  BackendEvent e;
  e.kind = BackendEvent::Kind::CloseRequest;
  backend->Schedule(HeadlessBackend::kStartTime + 150, e);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 40);
  EXPECT_TRUE(app.exited);
  EXPECT_EQ(app.window.ticks, 1) << "closed before the third tick";
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_LT(GetTickCount(), HeadlessBackend::kStartTime + 200u);

  app.m_pMainWnd = nullptr;
  backend->Inject(e);
  while (app.PumpMessage()) {
  }
  EXPECT_EQ(app.window.ticks, 1);
}

TEST_F(MfcWinAppTest, ResourceHandleDefaultsToTheProgram) {
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x1000));
  AfxSetResourceHandle(other);
  EXPECT_EQ(AfxGetResourceHandle(), other);
}

class KeyView : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
      ++swallowed;
      SendMessage(msg->message, msg->wParam, msg->lParam);
      return TRUE;
    }
    return FALSE;
  }
  void OnChar(UINT, UINT, UINT) { ++chars; }
  void OnKeyDown(UINT, UINT, UINT) { ++keys; }
  int swallowed = 0, chars = 0, keys = 0;
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kKeyRows[] = {
    OnMessage<WM_CHAR, &KeyView::OnChar>(),
    OnMessage<WM_KEYDOWN, &KeyView::OnKeyDown>(),
};
const MessageTable KeyView::kMessages{&CWnd::kMessages, kKeyRows, std::size(kKeyRows)};

TEST_F(MfcWinAppTest, PreTranslateMessageSeesKeysBeforeTranslation) {
  LoopApp app;
  KeyView view;
  view.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr);
  app.m_pMainWnd = &view;
  BackendEvent e;
  e.kind = BackendEvent::Kind::KeyDown;
  e.vk = 'Q';
  backend->Inject(e);
  e.kind = BackendEvent::Kind::Quit;
  backend->Inject(e);
  while (app.PumpMessage()) {
  }
  EXPECT_EQ(view.swallowed, 1);
  EXPECT_EQ(view.keys, 1);
  EXPECT_EQ(view.chars, 0);  // no WM_CHAR was made
  app.m_pMainWnd = nullptr;
}

}  // namespace
