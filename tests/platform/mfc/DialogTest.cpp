/*
 * Runs modal dialogs, file dialogs and window centring without a user. A test pushes an answer to
 * the dialog responder before it calls DoModal, which then takes that answer; with none waiting,
 * the dialog is cancelled. The dialog class records what it saw while it was open, and the tests
 * read those records, the results and the responder's log afterwards.
 */
#include "MfcFixture.h"

namespace {

class AboutDlg : public CDialog {
 public:
  AboutDlg() : CDialog(100u) {}
  BOOL OnInitDialog() override {
    initialised = true;
    // Read while the dialog is starting, because the owner is enabled again by the time DoModal
    // returns. Without an owner this is false.
    ownerEnabledDuring = owner && ::IsWindowEnabled(owner);
    return CDialog::OnInitDialog();
  }
  void OnOK() override {
    okRan = true;
    CDialog::OnOK();
  }
  HWND owner = nullptr;
  bool initialised = false;
  // Starts as true, so the test's check for false passes only if OnInitDialog ran and found the
  // owner disabled.
  bool ownerEnabledDuring = true;
  bool okRan = false;
};

using MfcDialogTest = MfcTest;

TEST_F(MfcDialogTest, HeadlessModalDialogsInitialiseThenTakeTheResponderAnswer) {
  CWinApp app;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  // The dialogs are given no parent, so the application's main window is the one DoModal disables.
  app.m_pMainWnd = &main;

  AboutDlg quiet;
  quiet.owner = main.m_hWnd;
  // No answer is waiting for this dialog: it is cancelled, and a line naming it goes to the error
  // stream.
  testing::internal::CaptureStderr();
  EXPECT_EQ(quiet.DoModal(), IDCANCEL);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dialog 100"), std::string::npos) << err;
  EXPECT_TRUE(quiet.initialised);
  EXPECT_FALSE(quiet.ownerEnabledDuring);
  EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
  EXPECT_EQ(quiet.m_hWnd, nullptr);

  DialogAnswer ok;
  ok.kind = DialogKind::Dialog;
  ok.code = IDOK;
  ok.dialogId = 100;
  ok.text = "typed";
  DialogResponderPush(ok);
  AboutDlg answered;
  EXPECT_EQ(answered.DoModal(), IDOK);
  EXPECT_TRUE(answered.okRan);
  EXPECT_STREQ(answered.ResponderText(), "typed");
  // main is destroyed before app, so the pointer is cleared while both still exist.
  app.m_pMainWnd = nullptr;
}

TEST_F(MfcDialogTest, FileDialogTakesTheClassLibraryFilterForm) {
  DialogAnswer a;
  a.kind = DialogKind::OpenFile;
  a.code = IDOK;
  a.text = "/titles/Demo.QZL";
  DialogResponderPush(a);
  // The filter pairs are separated by bars and end in a double bar, which the logged text no
  // longer has.
  CFileDialog dlg(TRUE, ".qzl", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                  "Titles (*.qzl)|*.qzl|Runtime titles (*.qzr)|*.qzr||");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.GetPathName(), "/titles/Demo.QZL");
  EXPECT_STREQ(dlg.GetFileName(), "Demo.QZL");
  EXPECT_STREQ(dlg.GetFileExt(), "QZL");
  EXPECT_STREQ(dlg.GetFileTitle(), "Demo");
  EXPECT_EQ(DialogResponderLog().back().text, "Titles (*.qzl)|*.qzl|Runtime titles (*.qzr)|*.qzr");
  testing::internal::CaptureStderr();
  CFileDialog cancelled(TRUE);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

// A dialog centred over an owner near a screen edge, or wider than its
// owner, stays wholly on the screen (before, it stood past the edge the
// owner was near); one that fits stands over the middle of its owner.
TEST_F(MfcDialogTest, ACentredDialogStaysOnTheScreen) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "CentreTest";
  RegisterClassA(&wc);
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // In the first case the middle of the owner would put the right edge at cx + 75 and the bottom
  // at cy + 60, so the dialog moves back to the corner. In the second it would start at (-100,
  // -70) and moves to (0, 0). In the third the owner's middle is (350, 300), which gives (200,
  // 200) with no shift.
  const struct {
    RECT owner;
    RECT want;  // where the 300 x 200 dialog stands
  } kCases[] = {
      {{cx - 150, cy - 80, cx, cy}, {cx - 300, cy - 200, cx, cy}},
      {{0, 0, 100, 60}, {0, 0, 300, 200}},
      {{100, 100, 600, 500}, {200, 200, 500, 400}},
  };
  for (const auto& c : kCases) {
    HWND owner = CreateWindowExA(0, "CentreTest", "", WS_POPUP | WS_VISIBLE, c.owner.left, c.owner.top,
                                 c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND dialog = CreateWindowExA(0, "CentreTest", "", WS_POPUP, 0, 0, 300, 200, owner, nullptr, nullptr, nullptr);
    CWnd::FromHandle(dialog)->CenterWindow();
    RECT at{};
    GetWindowRect(dialog, &at);
    EXPECT_EQ(at.left, c.want.left);
    EXPECT_EQ(at.top, c.want.top);
    EXPECT_EQ(at.right, c.want.right);
    EXPECT_EQ(at.bottom, c.want.bottom);
    // FromHandle's CWnd does not own the window, so both are destroyed by hand, the dialog before
    // its owner, which would otherwise take it along.
    DestroyWindow(dialog);
    DestroyWindow(owner);
  }
}

}  // namespace
