/*
 * Drives the built-in button, check box, edit and static controls as a user would: mouse and key
 * events are injected into the backend, pumped through the message queue, and judged by the
 * parent's WM_COMMAND messages, the focus and the controls' text.
 */
#include "UserFixture.h"

namespace {

using UserControlsTest = UserTest;
using K = BackendEvent::Kind;

// Empties the queue and returns without waiting. TranslateMessage is what turns key presses into
// the WM_CHAR messages the edit box needs for its text.
void Pump() {
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

TEST_F(UserControlsTest, ButtonsReportClicksAndEditsTakeTypedText) {
  HWND dlg = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  // For a child window the menu parameter carries the control's id, by which GetDlgItem finds it.
  HWND ok = CreateWindowExA(0, "button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 60, 50, 20, dlg,
                            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(IDOK)), nullptr, nullptr);
  HWND check = CreateWindowExA(0, "BUTTON", "Loud", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 70, 60, 60, 20, dlg,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(300)), nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD, 10, 10, 150, 20, dlg,
                              reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(101)), nullptr, nullptr);
  CreateWindowExA(0, "STATIC", "Name:", WS_CHILD | WS_VISIBLE, 10, 35, 100, 16, dlg,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(100)), nullptr, nullptr);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(check, nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgItem(dlg, IDOK), ok);
  EXPECT_EQ(GetDlgCtrlID(edit), 101);
  Pump();

  BackendEvent e;
  e.button = 1;
  // The OK button, the check box, then the edit box, which takes the focus.
  for (POINT p : {POINT{20, 65}, POINT{80, 65}, POINT{20, 15}}) {
    // The parent stands at (0, 0), so the points are also its client coordinates: (20, 65) lies in
    // the OK button, which covers 10 to 60 across and 60 to 80 down.
    e.x = p.x;
    e.y = p.y;
    e.kind = K::MouseDown;
    backend->Inject(e);
    e.kind = K::MouseUp;
    backend->Inject(e);
  }
  // Cleared after injecting but before pumping, so that the log holds only what the clicks cause.
  log.clear();
  Pump();
  std::vector<WPARAM> commands;
  for (const Received& r : Got(WM_COMMAND)) {
    if (r.hwnd == dlg) commands.push_back(r.wParam);
  }
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(IDOK, BN_CLICKED), MAKEWPARAM(300, BN_CLICKED)}));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 300), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(GetFocus(), edit);

  // Without Shift the letters arrive in lower case, and Backspace takes the "b" away, which leaves
  // "ac".
  for (unsigned vk : {unsigned{'A'}, unsigned{'B'}, unsigned{VK_BACK}, unsigned{'C'}}) {
    e.kind = K::KeyDown;
    e.vk = vk;
    backend->Inject(e);
    e.kind = K::KeyUp;
    backend->Inject(e);
  }
  BackendEvent wide;
  wide.kind = K::Char;
  // Read as unsigned char so that 0xC4 is passed as 196 and not as a negative number. The two
  // bytes form one character but arrive as separate events.
  for (unsigned char c : std::string("\xC4\xE3")) {
    wide.ch = c;
    backend->Inject(wide);
  }
  Pump();
  char text[16];
  // The count is in bytes without the terminator: two letters and one two-byte character.
  // ES_PASSWORD does not alter the text that is read back.
  EXPECT_EQ(GetDlgItemTextA(dlg, 101, text, sizeof text), 4u);
  EXPECT_STREQ(text, "ac\xC4\xE3");
  SendMessageA(edit, WM_CHAR, '\b', 0);  // the two-byte character goes whole
  GetDlgItemTextA(dlg, 101, text, sizeof text);
  EXPECT_STREQ(text, "ac");
  SetDlgItemTextA(dlg, 100, "Who:");
  GetDlgItemTextA(dlg, 100, text, sizeof text);
  EXPECT_STREQ(text, "Who:");
  // An id with no control gives 0 and empties the buffer, which still held "Who:".
  EXPECT_EQ(GetDlgItemTextA(dlg, 999, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  CheckDlgButton(dlg, 300, BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 300), static_cast<UINT>(BST_UNCHECKED));
}

}  // namespace
