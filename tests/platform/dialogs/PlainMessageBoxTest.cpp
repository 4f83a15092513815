#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/VirtualKeys.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PlainMessageBox.h"
#include "platform/user/User.h"

namespace {

// What the user does once the box shows: messages posted, in order, to the
// window that has the focus (a key) or to the box itself.
struct INPUT {
  UINT message;
  WPARAM wParam;
  bool toBox = false;
};

std::vector<INPUT> g_input;
HWND g_owner = nullptr;
bool g_ownerEnabledMeanwhile = true;
std::string g_shownCaption;

// Runs once in the box's message loop: the box is the active window.
void Act(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND box = GetActiveWindow();
  char caption[64] = {};
  GetWindowTextA(box, caption, sizeof caption);
  g_shownCaption = caption;
  g_ownerEnabledMeanwhile = IsWindowEnabled(g_owner) != FALSE;
  for (const INPUT& in : g_input) PostMessageA(in.toBox ? box : GetFocus(), in.message, in.wParam, 0);
}

class PlainMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserResetState();
    SetBackend(std::make_unique<HeadlessBackend>());
    UserSetUiText([](HDC, const RECT&, LPCSTR, int, BOOL, BOOL) {}, [](LPCSTR, int length) { return 7 * length; });
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OwnerWindow";
    RegisterClassA(&wc);
    g_owner = CreateWindowExA(0, "OwnerWindow", "Title", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_owner, nullptr);
  }
  void TearDown() override {
    UserSetUiText(nullptr, nullptr);
    UserResetState();
    ResetBackend();
  }
  int Ask(UINT type, std::vector<INPUT> input) {
    g_input = std::move(input);
    g_shownCaption.clear();
    g_ownerEnabledMeanwhile = true;
    SetTimer(nullptr, 0, 10, &Act);
    return PlainMessageBox(g_owner, "A report\nof two lines", "Caption", type);
  }
};

// Every kind of box answered by keys, a click and its frame: the default
// button (as the type names it) takes Enter and Space, Tab and the arrows
// move the focus both ways round, a button's letter answers it with or
// without Alt, and Esc, Alt+F4 and the frame's close answer the refusing
// button. The owner takes no input while the box is open, and takes it
// again after.
TEST_F(PlainMessageBoxTest, KeysClicksAndTheFrameAnswerAsTheBoxSays) {
  const INPUT kEnter{WM_KEYDOWN, VK_RETURN}, kEsc{WM_KEYDOWN, VK_ESCAPE}, kSpace{WM_KEYDOWN, VK_SPACE};
  const INPUT kTab{WM_KEYDOWN, VK_TAB}, kLeft{WM_KEYDOWN, VK_LEFT}, kRight{WM_KEYDOWN, VK_RIGHT};
  const INPUT kUp{WM_KEYDOWN, VK_UP}, kDown{WM_KEYDOWN, VK_DOWN};
  const struct {
    const char* what;
    UINT type;
    std::vector<INPUT> input;
    int answer;
  } kCases[] = {
      {"OK: Enter", MB_OK | MB_ICONWARNING, {kEnter}, IDOK},
      {"OK: Esc", MB_OK, {kEsc}, IDOK},
      {"OK: a default it has not", MB_OK | MB_DEFBUTTON3, {kEnter}, IDOK},
      {"yes/no: Enter on the first", MB_YESNO | MB_ICONWARNING, {kEnter}, IDYES},
      {"yes/no: Enter on the second", MB_YESNO | MB_DEFBUTTON2, {kEnter}, IDNO},
      {"yes/no: Space", MB_YESNO | MB_DEFBUTTON2, {kSpace}, IDNO},
      {"yes/no: Esc", MB_YESNO, {kEsc}, IDNO},
      {"yes/no: right", MB_YESNO, {kRight, kEnter}, IDNO},
      {"yes/no: down twice goes round", MB_YESNO, {kDown, kDown, kEnter}, IDYES},
      {"yes/no: N", MB_YESNO, {{WM_KEYDOWN, 'N'}}, IDNO},
      {"yes/no: Alt+Y", MB_YESNO | MB_DEFBUTTON2, {{WM_SYSKEYDOWN, 'Y'}}, IDYES},
      {"yes/no: Alt+F4", MB_YESNO, {{WM_SYSKEYDOWN, VK_F4}}, IDNO},
      {"yes/no: a key of no button", MB_YESNO | MB_DEFBUTTON2, {{WM_KEYDOWN, 'Q'}, kEnter}, IDNO},
      {"yes/no: the frame's close", MB_YESNO, {{WM_CLOSE, 0, true}}, IDNO},
      {"yes/no/cancel: Tab round from the third", MB_YESNOCANCEL | MB_DEFBUTTON3, {kTab, kEnter}, IDYES},
      {"yes/no/cancel: left round from the first", MB_YESNOCANCEL, {kLeft, kEnter}, IDCANCEL},
      {"yes/no/cancel: up", MB_YESNOCANCEL | MB_DEFBUTTON2, {kUp, kSpace}, IDYES},
      {"yes/no/cancel: Esc", MB_YESNOCANCEL, {kEsc}, IDCANCEL},
      {"abort/retry/ignore: I", MB_ABORTRETRYIGNORE, {{WM_KEYDOWN, 'I'}}, IDIGNORE},
      {"abort/retry/ignore: Esc", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {kEsc}, IDABORT},
      {"abort/retry/ignore: Enter on the second", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {kEnter}, IDRETRY},
      {"OK/cancel: C", MB_OKCANCEL, {{WM_KEYDOWN, 'C'}}, IDCANCEL},
      {"OK/cancel: O", MB_OKCANCEL | MB_DEFBUTTON2, {{WM_KEYDOWN, 'O'}}, IDOK},
      {"retry/cancel: R", MB_RETRYCANCEL | MB_DEFBUTTON2, {{WM_KEYDOWN, 'R'}}, IDRETRY},
      {"retry/cancel: Esc", MB_RETRYCANCEL, {kEsc}, IDCANCEL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(c.type, c.input), c.answer);
    EXPECT_EQ(g_shownCaption, "Caption");
    EXPECT_FALSE(g_ownerEnabledMeanwhile) << "the owner took input while the box was open";
    EXPECT_TRUE(IsWindowEnabled(g_owner));
    EXPECT_EQ(GetActiveWindow(), g_owner);
  }
}

// A click on a button answers with its code; the box's buttons stand in a
// row along its bottom, the default one first in line for Enter.
TEST_F(PlainMessageBoxTest, AClickOnAButtonAnswersIt) {
  for (const int code : {IDYES, IDNO, IDCANCEL}) {
    SCOPED_TRACE(code);
    g_input.clear();
    static int s_code;
    s_code = code;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND button = GetDlgItem(GetActiveWindow(), s_code);
      PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    });
    EXPECT_EQ(PlainMessageBox(g_owner, "Text", "Caption", MB_YESNOCANCEL), code);
  }
}

// A stop of the program while the box is open closes it, refused, and the
// loop around it ends too.
TEST_F(PlainMessageBoxTest, TheProgramEndingClosesTheBoxRefused) {
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(4);
  });
  EXPECT_EQ(PlainMessageBox(g_owner, "Text", "Caption", MB_YESNO), IDNO);
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 4u);
}

// A text longer than the screen is tall, over an owner in any corner of
// the screen: the box stands wholly on the screen, its buttons inside it,
// its first lines shown, the last of them cut with "...", then the text's
// last line, the question the buttons answer (before, it grew past the screen's
// top and bottom edges, hiding its first lines and its buttons, and stood
// past the edge its owner is near). A short text's box keeps its place
// over the middle of its owner.
TEST_F(PlainMessageBoxTest, ABoxStandsWhollyOnTheScreen) {
  static std::vector<std::string> s_drawn;
  UserSetUiText([](HDC, const RECT&, LPCSTR text, int n, BOOL, BOOL) { s_drawn.emplace_back(text, n); },
                [](LPCSTR, int length) { return 7 * length; });
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  std::string tall;
  for (int i = 0; i < 400; ++i) tall += "line " + std::to_string(i) + "\n";
  tall += "Close?";
  const std::string wide(2000, 'w');
  const struct {
    const char* what;
    std::string text;
    POINT owner;
  } kCases[] = {
      {"tall, owner at the top left", tall, {0, 0}},
      {"tall, owner at the bottom right", tall, {cx - 100, cy - 80}},
      {"wide and tall, owner past the left", wide, {-300, 40}},
      {"short, owner at the bottom right", "Short", {cx - 100, cy - 80}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MoveWindow(g_owner, c.owner.x, c.owner.y, 400, 300, FALSE);
    static RECT s_box, s_buttons[2];
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND box = GetActiveWindow();
      GetWindowRect(box, &s_box);
      GetWindowRect(GetDlgItem(box, IDYES), &s_buttons[0]);
      GetWindowRect(GetDlgItem(box, IDNO), &s_buttons[1]);
      UpdateWindow(box);
      PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    s_drawn.clear();
    EXPECT_EQ(PlainMessageBox(g_owner, c.text, "Caption", MB_YESNO), IDNO);
    EXPECT_GE(s_box.left, 0);
    EXPECT_GE(s_box.top, 0);
    EXPECT_LE(s_box.right, cx);
    EXPECT_LE(s_box.bottom, cy);
    for (const RECT& b : s_buttons) {
      EXPECT_GE(b.top, s_box.top);
      EXPECT_LE(b.bottom, s_box.bottom);
    }
    // The text's lines as drawn, without the buttons' labels.
    s_drawn.erase(std::remove_if(s_drawn.begin(), s_drawn.end(),
                                 [](const std::string& t) { return t == "Yes" || t == "No"; }),
                  s_drawn.end());
    ASSERT_FALSE(s_drawn.empty());
    if (c.text == tall) {
      EXPECT_EQ(s_drawn.front(), "line 0");
      EXPECT_LT(s_drawn.size(), 400u);
    }
    if (c.text != "Short") {
      ASSERT_GE(s_drawn.size(), 2u);
      const std::string& cut = s_drawn[s_drawn.size() - 2];
      EXPECT_EQ(cut.substr(cut.size() - 3), "...") << cut;
      EXPECT_EQ(s_drawn.back(), c.text == tall ? "Close?" : std::string(2000 % 62, 'w'));
    } else {
      EXPECT_EQ(s_drawn, std::vector<std::string>{"Short"});
      // Over the middle of the owner as far as the screen lets it.
      EXPECT_EQ(s_box.right, cx);
      EXPECT_EQ(s_box.bottom, cy);
    }
  }
}

// Lines are cut at their line ends and where they would pass the width: at
// the last space that fits, else between characters, never inside a
// two-byte character.
TEST(PlainBoxLines, BreakWhereTheTextAsksAndWhereItMust) {
  auto measure = [](const char*, int n) { return 10 * n; };  // ten pixels a byte
  const struct {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } kCases[] = {
      {"short", 100, {"short"}},
      {"one\r\ntwo\nthree", 100, {"one", "two", "three"}},
      {"words that run past", 100, {"words that", "run past"}},
      {"a line wider than", 60, {"a line", "wider", "than"}},
      {"abcdefghijklmn", 50, {"abcde", "fghij", "klmn"}},
      // Two-byte characters of 20 px: a line of 50 px holds two.
      {"\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0", 50, {"\xd6\xd0\xce\xc4", "\xd6\xd0\xce\xc4", "\xd6\xd0"}},
      {"a\xd6\xd0\xce\xc4", 40, {"a\xd6\xd0", "\xce\xc4"}},
      // A character wider than the line stands alone on it.
      {"\xd6\xd0x", 10, {"\xd6\xd0", "x"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlainBoxLines(c.text, c.width, +measure), c.lines);
  }
}

}  // namespace
