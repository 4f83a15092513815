#include "UserFixture.h"

namespace {

using UserInputTest = UserTest;
using K = BackendEvent::Kind;

BackendEvent Mouse(K kind, int x, int y, int button = 0) {
  BackendEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

BackendEvent Key(K kind, unsigned vk) {
  BackendEvent e;
  e.kind = kind;
  e.vk = vk;
  return e;
}

std::vector<MSG> Drain() { return DrainMessages(); }

TEST_F(UserInputTest, PointerInputReachesTheWindowUnderItWithPackedPoints) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 50, 200, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 50, 40, top);
  Drain();
  backend->Inject(Mouse(K::MouseMove, 130, 90));
  backend->Inject(Mouse(K::MouseDown, 130, 90, 1));
  backend->Inject(Mouse(K::MouseUp, 105, 55, 1));
  backend->Inject(Mouse(K::MouseDown, 300, 300, 2));  // outside every window: dropped
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(got[0].hwnd, child);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(10, 10));
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got[2].hwnd, top);
  EXPECT_EQ(got[2].lParam, MAKELPARAM(5, 5));
  EXPECT_EQ(got[2].wParam, 0u);
  // The window under the pointer was asked for the pointer shape.
  EXPECT_FALSE(Got(WM_SETCURSOR).empty());
  EXPECT_EQ(Got(WM_SETCURSOR)[0].lParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(p.y, 300);
}

// Every message carries the screen point where the pointer stood when it
// was queued, and its time: pointer input the point of its event, a posted
// message the cursor of that moment, wherever the pointer went before they
// are taken. One taken and put back keeps both.
TEST_F(UserInputTest, QueuedMessagesCarryThePointAndTimeWhereTheyWereMade) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 50, 200, 100);
  Drain();
  const DWORD start = GetTickCount();
  // (Each event is taken in as it comes, GetInputState looking.)
  backend->Inject(Mouse(K::MouseDown, 130, 90, 1));
  GetInputState();
  Sleep(20);
  backend->Inject(Mouse(K::MouseUp, 170, 60, 1));
  GetInputState();
  Sleep(20);
  SetCursorPos(250, 120);
  PostMessageA(top, WM_USER + 1, 0, 0);
  backend->Inject(Mouse(K::MouseMove, 290, 140));
  GetInputState();
  Sleep(20);
  MSG m{};
  std::vector<MSG> got;
  while (PeekMessageA(&m, top, WM_LBUTTONDOWN, WM_USER + 1, PM_REMOVE)) got.push_back(m);
  const struct {
    UINT message;
    POINT pt;
    DWORD time;
  } kWant[] = {{WM_LBUTTONDOWN, {130, 90}, start},
               {WM_LBUTTONUP, {170, 60}, start + 20},
               {WM_USER + 1, {250, 120}, start + 40}};
  ASSERT_EQ(got.size(), std::size(kWant));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, kWant[i].message) << i;
    EXPECT_EQ(got[i].pt.x, kWant[i].pt.x) << i;
    EXPECT_EQ(got[i].pt.y, kWant[i].pt.y) << i;
    EXPECT_EQ(got[i].time, kWant[i].time) << i;
  }
  // The release, held aside while other messages were taken, goes back to
  // the end of the queue as it was.
  ASSERT_TRUE(RepostMessage(&got[1]));
  got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(got[0].pt.x, 290);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got[1].pt.x, 170);
  EXPECT_EQ(got[1].pt.y, 60);
  EXPECT_EQ(got[1].lParam, MAKELPARAM(70, 10));
  EXPECT_EQ(got[1].time, start + 20);
  MSG gone = got[1];
  DestroyWindow(top);
  EXPECT_FALSE(RepostMessage(&gone));
  EXPECT_FALSE(RepostMessage(nullptr));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(UserInputTest, CaptureTakesEveryPointerMessageWithNegativePoints) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 100, 100, 50, 50);
  Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  backend->Inject(Mouse(K::MouseMove, 10, 20));
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, a);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), -90);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), -80);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UserInputTest, MovesWaitingInTheQueueMerge) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  backend->Inject(Mouse(K::MouseMove, 1, 1));
  backend->Inject(Mouse(K::MouseMove, 2, 2));
  backend->Inject(Mouse(K::MouseMove, 3, 3));
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, a);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(3, 3));
}

TEST_F(UserInputTest, SecondQuickClickIsADoubleClickForClassesThatAskForIt) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  for (int i = 0; i < 3; ++i) {
    backend->Inject(Mouse(K::MouseDown, 10, 10, 1));
    backend->Inject(Mouse(K::MouseUp, 10, 10, 1));
  }
  std::vector<UINT> downs;
  for (const MSG& m : Drain()) {
    if (m.message != WM_LBUTTONUP) downs.push_back(m.message);
  }
  EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
  backend->Advance(600);
  backend->Inject(Mouse(K::MouseDown, 10, 10, 1));
  for (const MSG& m : Drain()) downs.push_back(m.message);
  EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  (void)a;
}

TEST_F(UserInputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
  Drain();
  SetFocus(child);
  backend->Inject(Key(K::KeyDown, 'A'));
  backend->Inject(Key(K::KeyUp, 'A'));
  backend->Inject(Key(K::KeyDown, VK_SHIFT));
  backend->Inject(Key(K::KeyDown, 'A'));
  backend->Inject(Key(K::KeyDown, VK_RIGHT));
  log.clear();
  std::vector<MSG> got = Drain();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const Received& r : log) {
    if (r.message >= WM_KEYFIRST && r.message <= WM_KEYLAST) seen.emplace_back(r.message, r.wParam);
  }
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_KEYDOWN, 'A'},      {WM_CHAR, 'a'},        {WM_KEYUP, 'A'},       {WM_KEYDOWN, VK_SHIFT},
      {WM_KEYDOWN, 'A'},      {WM_CHAR, 'A'},        {WM_KEYDOWN, VK_RIGHT}};
  EXPECT_EQ(seen, want);
  for (const Received& r : log) EXPECT_EQ(r.hwnd, child);
  // Key-up messages carry the previous-state and transition bits.
  ASSERT_EQ(got[2].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(got[2].lParam & 0xC0000000, 0xC0000000);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_RIGHT), 0);
  EXPECT_GE(GetKeyState('B'), 0);
}

// Alt+F4 pressed in a child window closes its top-level window through the
// close command (WM_SYSCOMMAND, SC_CLOSE, then WM_CLOSE); F4 and Ctrl+Alt+F4
// are no system close, and a class without a close command keeps its window.
TEST_F(UserInputTest, AltF4ClosesTheTopLevelWindowUnlessItsClassHasNoClose) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 80, 80);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top);
  Drain();
  SetFocus(child);
  auto press = [&](std::vector<unsigned> held) {
    for (unsigned vk : held) backend->Inject(Key(K::KeyDown, vk));
    backend->Inject(Key(K::KeyDown, VK_F4));
    backend->Inject(Key(K::KeyUp, VK_F4));
    for (unsigned vk : held) backend->Inject(Key(K::KeyUp, vk));
    log.clear();
    Drain();
  };
  press({});
  press({VK_CONTROL, VK_MENU});
  EXPECT_TRUE(Got(WM_SYSCOMMAND).empty());
  EXPECT_TRUE(IsWindow(top));
  press({VK_MENU});
  ASSERT_EQ(Got(WM_SYSCOMMAND).size(), 1u);
  EXPECT_EQ(Got(WM_SYSCOMMAND)[0].hwnd, top);
  EXPECT_EQ(Got(WM_SYSCOMMAND)[0].wParam & 0xFFF0, static_cast<WPARAM>(SC_CLOSE));
  EXPECT_EQ(Got(WM_CLOSE).size(), 1u);
  EXPECT_FALSE(IsWindow(top));

  WNDCLASSA wc{};
  wc.style = CS_NOCLOSE;
  wc.lpfnWndProc = &UserTest::Proc;
  wc.lpszClassName = "NoCloseWindow";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND kept = CreateWindowExA(0, "NoCloseWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 80, 80, nullptr, nullptr,
                              nullptr, nullptr);
  Drain();
  SetFocus(kept);
  press({VK_MENU});
  EXPECT_TRUE(Got(WM_SYSCOMMAND).empty());
  EXPECT_TRUE(IsWindow(kept));
}

// Keys typed while a window that answers none has the keyboard wait, in
// their order and with the modifiers held as they were typed, for the
// window given them, ahead of a key typed later; Alt+F4 still closes the
// first window, and keys read once it went wait too.
TEST_F(UserInputTest, HeldKeysGoInTheirOrderToTheWindowGivenThem) {
  HWND picture = Make(WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, 0, 50, 50);
  Drain();
  HoldKeysOf(picture);
  auto type = [&](std::vector<unsigned> held, unsigned vk) {
    for (unsigned m : held) backend->Inject(Key(K::KeyDown, m));
    backend->Inject(Key(K::KeyDown, vk));
    backend->Inject(Key(K::KeyUp, vk));
    for (unsigned m : held) backend->Inject(Key(K::KeyUp, m));
  };
  type({VK_SHIFT}, 'A');
  type({}, 'B');
  log.clear();
  Drain();
  EXPECT_TRUE(log.empty());
  type({VK_MENU}, VK_F4);
  Drain();
  EXPECT_FALSE(IsWindow(picture));
  type({}, 'C');
  GetInputState();
  HWND title = Make(WS_POPUP | WS_VISIBLE, 0, 0, 80, 80);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, title);
  Drain();
  SetFocus(child);
  type({}, 'D');
  GetInputState();
  log.clear();
  GiveHeldKeys(title);
  Drain();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const Received& r : log) {
    if ((r.message == WM_KEYDOWN && r.wParam >= 'A' && r.wParam <= 'D') || r.message == WM_CHAR) {
      seen.emplace_back(r.message, r.wParam);
      EXPECT_EQ(r.hwnd, child);
    }
  }
  const std::vector<std::pair<UINT, WPARAM>> want = {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYDOWN, 'B'},
                                                     {WM_CHAR, 'b'},    {WM_KEYDOWN, 'C'}, {WM_CHAR, 'c'},
                                                     {WM_KEYDOWN, 'D'}, {WM_CHAR, 'd'}};
  EXPECT_EQ(seen, want);
  // Nothing more is kept: a key typed now goes straight to the window.
  log.clear();
  type({}, 'E');
  Drain();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(log[0].wParam, static_cast<WPARAM>('E'));
}

TEST_F(UserInputTest, KeyStateFollowsTheMessagesTakenNotTheOnesWaiting) {
  Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  backend->Inject(Mouse(K::MouseDown, 5, 5, 1));
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
  EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(UserInputTest, TheEndOfARunLetsGoOfHeldButtonsThenQuits) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  backend->Inject(Mouse(K::MouseDown, 5, 5, 1));
  BackendEvent quit;
  quit.kind = K::Quit;
  backend->Inject(quit);
  MSG m{};
  std::vector<UINT> got;
  while (GetMessageA(&m, nullptr, 0, 0)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  (void)a;
}

TEST_F(UserInputTest, ClassCursorIsSetOverTheClientArea) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = UserStockCursor(IDC_HAND);
  wc.lpszClassName = "Pointed";
  ASSERT_NE(RegisterClassA(&wc), 0);
  CreateWindowExA(0, "Pointed", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr);
  Drain();
  backend->Inject(Mouse(K::MouseMove, 5, 5));
  Drain();
  EXPECT_EQ(GetCursor(), UserStockCursor(IDC_HAND));
  EXPECT_EQ(backend->PointerShape(), 32649);
  EXPECT_EQ(UserStockCursor(MAKEINTRESOURCEA(1)), nullptr);
  std::uint32_t pixels[4] = {0xFF000000, 0xFFFFFFFF, 0, 0xFF00FF00};
  HCURSOR made = UserCreateCursor(2, 2, 1, 1, pixels);
  ASSERT_NE(made, nullptr);
  SetCursor(made);
  EXPECT_EQ(GetCursor(), made);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_TRUE(backend->PointerHidden());
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_FALSE(backend->PointerHidden());
  EXPECT_TRUE(DestroyCursor(made));
  EXPECT_EQ(GetCursor(), nullptr);
}

}  // namespace

namespace {

TEST_F(UserInputTest, KeepingInputFreshUpdatesStateAndLeavesMessagesQueued) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  Drain();
  SetFocus(a);
  log.clear();
  DWORD t0 = GetTickCount();
  backend->Inject(Key(K::KeyDown, 'Q'));
  backend->Inject(Mouse(K::MouseMove, 30, 40));
  KeepInputFresh(15);
  EXPECT_EQ(GetTickCount() - t0, 15u);
  EXPECT_NE(GetAsyncKeyState('Q') & 0x8000, 0);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  EXPECT_TRUE(log.empty()) << "nothing is dispatched";
  bool keyQueued = false;
  for (const MSG& m : Drain()) keyQueued = keyQueued || (m.message == WM_KEYDOWN && m.wParam == 'Q');
  EXPECT_TRUE(keyQueued);
  DWORD t1 = GetTickCount();
  KeepInputFresh(0);
  EXPECT_EQ(GetTickCount(), t1);
}

// The oldest input waiting for a top-level window (or a window inside it)
// gives its time, with no time passing; posted messages that are no input,
// and input for another top-level window, do not count.
TEST_F(UserInputTest, InputWaitingGivesTheTimeOfTheOldestWithoutLettingTimePass) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  Drain();
  DWORD at = 12345;
  const DWORD t0 = GetTickCount();
  EXPECT_FALSE(InputWaitingSince(a, &at));
  EXPECT_EQ(GetTickCount(), t0) << "no time passes";
  PostMessageA(a, WM_USER + 1, 0, 0);
  backend->Inject(Mouse(K::MouseDown, 230, 40, 1));
  GetInputState();
  EXPECT_FALSE(InputWaitingSince(a, &at)) << "a posted message or input for another window";
  Sleep(30);
  SetFocus(a);
  backend->Inject(Key(K::KeyDown, 'Q'));
  GetInputState();
  Sleep(20);
  backend->Inject(Mouse(K::MouseDown, 40, 40, 1));
  const DWORD t1 = GetTickCount();
  ASSERT_TRUE(InputWaitingSince(a, &at));
  EXPECT_EQ(at, t0 + 30) << "the key, made first";
  EXPECT_EQ(GetTickCount(), t1);
  ASSERT_TRUE(InputWaitingSince(b, &at));
  EXPECT_EQ(at, t0);
  Drain();
  EXPECT_FALSE(InputWaitingSince(a, &at));
  EXPECT_FALSE(InputWaitingSince(nullptr, &at));
}

}  // namespace

namespace activation {

struct PRESS {
  const char* what;
  int button;             // 1 left, 2 right
  LRESULT mouseActivate;  // the clicked window's answer to WM_MOUSEACTIVATE
  bool activates;
};

// Two top-level windows side by side, the second one active (shown last):
// a press in the first, or in a child of it, makes the first one active,
// raised and the keys' target before the press itself arrives; a window
// that answers WM_MOUSEACTIVATE with a no-activate code leaves the active
// window as it was. A press in the active window changes nothing.
TEST_F(UserInputTest, APressInAnotherTopLevelWindowActivatesIt) {
  const PRESS presses[] = {
      {"left press", 1, 1, true},
      {"right press", 2, 1, true},
      {"left press, activate and eat", 1, 2, true},
      {"left press, no activate", 1, 3, false},
      {"right press, no activate and eat", 2, 4, false},
  };
  for (const PRESS& press : presses) {
    for (bool inChild : {false, true}) {
      SCOPED_TRACE(std::string(press.what) + (inChild ? ", in a child" : ""));
      HWND first = Make(WS_POPUP, 20, 40, 200, 100);
      HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, first);
      ShowWindow(first, SW_SHOW);
      Drain();
      const std::uint32_t nativeFirst = backend->TopWindow();
      HWND second = Make(WS_POPUP, 400, 300, 200, 100);
      ShowWindow(second, SW_SHOW);
      Drain();
      const std::uint32_t nativeSecond = backend->TopWindow();
      ASSERT_NE(nativeFirst, nativeSecond);
      ASSERT_EQ(GetActiveWindow(), second);
      handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
        if (msg != WM_MOUSEACTIVATE) return false;
        result = press.mouseActivate;
        return true;
      };
      log.clear();
      const int x = inChild ? 20 + 10 + 5 : 20 + 150, y = 40 + 10 + 5;
      backend->Inject(Mouse(K::MouseDown, x, y, press.button));
      backend->Inject(Mouse(K::MouseUp, x, y, press.button));
      Drain();
      handler = nullptr;
      const HWND clicked = inChild ? child : first;
      // The clicked window was asked, before its press arrived.
      std::vector<UINT> order;
      for (const Received& r : log) {
        if (r.hwnd == clicked && (r.message == WM_MOUSEACTIVATE || r.message == WM_LBUTTONDOWN ||
                                  r.message == WM_RBUTTONDOWN))
          order.push_back(r.message);
      }
      ASSERT_EQ(order.size(), 2u);
      EXPECT_EQ(order[0], static_cast<UINT>(WM_MOUSEACTIVATE));
      ASSERT_EQ(Got(WM_MOUSEACTIVATE).size(), 1u);
      EXPECT_EQ(Got(WM_MOUSEACTIVATE)[0].wParam, reinterpret_cast<WPARAM>(first));
      EXPECT_EQ(Got(WM_MOUSEACTIVATE)[0].lParam,
                MAKELPARAM(HTCLIENT, press.button == 1 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN));
      EXPECT_EQ(GetActiveWindow(), press.activates ? first : second);
      EXPECT_EQ(backend->TopWindow(), press.activates ? nativeFirst : nativeSecond);
      // A key now goes to the window that has become active.
      log.clear();
      backend->Inject(Key(K::KeyDown, 'A'));
      Drain();
      ASSERT_FALSE(Got(WM_KEYDOWN).empty());
      EXPECT_EQ(Got(WM_KEYDOWN)[0].hwnd, press.activates ? first : second);
      // A second press in the window that is active asks nothing.
      log.clear();
      backend->Advance(600);
      backend->Inject(Mouse(K::MouseDown, x, y, press.button));
      Drain();
      EXPECT_EQ(Got(WM_MOUSEACTIVATE).size(), press.activates ? 0u : 1u);
      DestroyWindow(second);
      DestroyWindow(first);
      backend->Advance(600);
    }
  }
}

}  // namespace activation
