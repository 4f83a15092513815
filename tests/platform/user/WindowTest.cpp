/*
 * Drives the window layer through its Win32 calls, from creation, frames and destruction to
 * parentage, z-order, native moves, window numbers and size limits. The tests make windows of the
 * fixture's recording class, then read back the window's state or the messages its procedure
 * logged. Creation itself fills that log, so a test that checks the messages of a later step
 * clears it first. What the user does to the native window goes in through the backend and reaches
 * the window when the queue is next looked at.
 */
#include "UserFixture.h"

namespace {

using UserWindowTest = UserTest;

TEST_F(UserWindowTest, CreationSendsItsMessagesInOrder) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, 10, 20, 100, 50);
  ASSERT_TRUE(IsWindow(w));
  std::vector<UINT> order;
  for (const Received& r : log) order.push_back(r.message);
  // Creation sends rather than posts, so the log is full without a message loop. Only the first
  // five messages are pinned; the check guards the indexing below.
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(order[0], static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(order[1], static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(order[2], static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(order[3], static_cast<UINT>(WM_MOVE));
  EXPECT_EQ(order[4], static_cast<UINT>(WM_SHOWWINDOW));
  // A plain popup has no frame, so the client size WM_SIZE carries equals the 100 by 50 asked for.
  EXPECT_EQ(Got(WM_SIZE)[0].lParam, MAKELPARAM(100, 50));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetFocus(), w);
}

TEST_F(UserWindowTest, CreateAnswerOfMinusOneRefusesTheWindow) {
  handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_CREATE) return false;
    r = -1;
    return true;
  };
  EXPECT_EQ(Make(WS_POPUP, 0, 0, 10, 10), nullptr);
  // The refusal comes after WM_NCCREATE, so the half-made window must still get WM_NCDESTROY,
  // where a procedure frees what it set up.
  EXPECT_FALSE(Got(WM_NCDESTROY).empty());
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(Make(WS_CHILD, 0, 0, 1, 1, nullptr), nullptr);  // a child needs a parent
}

TEST_F(UserWindowTest, FramesAndClientAreasAgree) {
  const DWORD styles[] = {WS_POPUP, WS_POPUP | WS_BORDER, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                          WS_POPUP | WS_THICKFRAME | WS_CAPTION, WS_OVERLAPPEDWINDOW};
  for (DWORD style : styles) {
    // AdjustWindowRect grows this client rectangle outwards from the origin, so left and top come
    // back zero or negative. With a 4 pixel frame left is -4 and the width 328; a window at x 50
    // then has its client area at 50 - (-4) = 54.
    RECT want{0, 0, 320, 200};
    AdjustWindowRect(&want, style, FALSE);
    HWND w = Make(style, 50, 60, want.right - want.left, want.bottom - want.top);
    RECT client{}, frame{};
    GetClientRect(w, &client);
    GetWindowRect(w, &frame);
    EXPECT_EQ(client.right, 320) << std::hex << style;
    EXPECT_EQ(client.bottom, 200) << std::hex << style;
    EXPECT_EQ(frame.left, 50);
    EXPECT_EQ(frame.top, 60);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 50 - want.left);
    EXPECT_EQ(p.y, 60 - want.top);
    ScreenToClient(w, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    DestroyWindow(w);
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  RECT work{};
  // The work area is the whole 800 by 600 screen: no taskbar takes a part of it.
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 800);
  EXPECT_EQ(work.bottom, 600);
}

TEST_F(UserWindowTest, DestroyTellsParentsFirstAndFreesChildrenFirst) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND grandchild = Make(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, child);
  SetTimer(child, 7, 100, nullptr);
  log.clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> seq;
  for (const Received& r : log) {
    if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) seq.emplace_back(r.hwnd, r.message);
  }
  // WM_DESTROY goes down the tree and WM_NCDESTROY comes back up, so a parent handling WM_DESTROY
  // still has its children, and none outlives its parent.
  std::vector<std::pair<HWND, UINT>> want = {{top, WM_DESTROY},         {child, WM_DESTROY},
                                             {grandchild, WM_DESTROY},  {grandchild, WM_NCDESTROY},
                                             {child, WM_NCDESTROY},     {top, WM_NCDESTROY}};
  EXPECT_EQ(seq, want);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(KillTimer(child, 7));  // its timers went with it
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(UserWindowTest, TextStylesAndWords) {
  HWND w = Make(WS_POPUP | WS_CAPTION, 0, 0, 50, 50);
  SetWindowTextA(w, "\xC4\xE3\xBA\xC3");
  char buf[16];
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "\xC4\xE3\xBA\xC3");
  // A buffer of 3 holds two bytes and the terminating zero; the answer counts the bytes copied
  // without that zero.
  EXPECT_EQ(GetWindowTextA(w, buf, 3), 2);  // cut to the buffer
  EXPECT_EQ(GetWindowTextLengthA(w), 4);
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the masked value is compared whole;
  // a test for non-zero would pass on a border alone.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  SetWindowLongA(w, GWL_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 1234);
  // Writing the style replaces all of it: the caption goes, and WS_VISIBLE alone makes the window
  // count as visible without ShowWindow.
  SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  EXPECT_TRUE(IsWindowVisible(w));
  // EnableWindow answers whether the window was disabled before the call, hence FALSE here and
  // TRUE when it is enabled again.
  EXPECT_FALSE(EnableWindow(w, FALSE));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, TRUE));
  // The headless native window shows the caption as UTF-8.
  SetWindowTextA(w, "\xC4\xE3");
  std::uint32_t top = backend->TopWindow();
  ASSERT_NE(top, 0u);
  EXPECT_EQ(backend->Window(top)->spec.title, "\xE4\xBD\xA0");
}

TEST_F(UserWindowTest, SetParentTurnsAPopupIntoAChildAtTheSameNumbers) {
  HWND backdrop = Make(WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
  HWND play = Make(WS_POPUP | WS_VISIBLE, 100, 50, 200, 100);
  // The old parent of a top-level window is reported as the desktop, though GetParent gives null
  // for such a window, as the end of this test shows.
  EXPECT_EQ(SetParent(play, backdrop), GetDesktopWindow());
  EXPECT_EQ(GetParent(play), backdrop);
  EXPECT_TRUE(IsChild(backdrop, play));
  RECT r{};
  GetWindowRect(play, &r);
  // The popup's 100, 50 are now counted from the backdrop's client area; that starts at 0, 0, so
  // the place on the screen stays the same.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  POINT p{150, 70};
  EXPECT_EQ(WindowFromPoint(p), play);
  EXPECT_EQ(SetParent(play, nullptr), backdrop);
  EXPECT_EQ(GetParent(play), nullptr);
  EXPECT_EQ(GetAncestor(play, GA_ROOT), play);
}

TEST_F(UserWindowTest, GetWindowWalksSiblingsTopFirstAndNamesOwners) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND a = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND b = Make(WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top);
  HWND c = Make(WS_CHILD | WS_VISIBLE, 40, 0, 10, 10, top);
  // For a popup the last argument names an owner, not a parent, so this window is no sibling of a,
  // b and c.
  HWND owned = Make(WS_POPUP | WS_VISIBLE, 300, 0, 10, 10, top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), c);  // the last made is on top
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), c);
  EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
  EXPECT_EQ(GetWindow(a, GW_CHILD), nullptr);
  // Raising the lowest child turns the order c, b, a into a, c, b.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  // Owners belong to top-level windows only.
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetWindow(b, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindow(top, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), top);  // top-level windows in z-order too
  EXPECT_EQ(GetWindow(nullptr, GW_CHILD), nullptr);
}

}  // namespace

namespace {

using UserNativeWindowTest = UserTest;

TEST_F(UserNativeWindowTest, WindowsFollowTheUserMovingAndSizingThem) {
  // With 4 pixels of frame on each side, 208 by 108 leaves a client area of 200 by 100.
  HWND w = Make(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 10, 10, 208, 108);
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  std::uint32_t native = backend->TopWindow();
  BackendEvent e;
  e.window = native;
  // A Resized event carries the new client size in x and y; a Moved event carries the screen place
  // of the client area, not of the frame.
  e.kind = BackendEvent::Kind::Resized;
  e.x = 300;
  e.y = 150;
  backend->Inject(e);
  e.kind = BackendEvent::Kind::Moved;
  e.x = 50;
  e.y = 60;
  backend->Inject(e);
  // Cleared after the events go in but before the loop takes them, so the WM_SIZE found below
  // comes from that loop.
  log.clear();
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  RECT client{}, frame{};
  GetClientRect(w, &client);
  GetWindowRect(w, &frame);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 150);
  EXPECT_EQ(frame.left, 50 - 4);  // the sizing frame is 4 pixels
  EXPECT_EQ(frame.top, 60 - 4);
  ASSERT_FALSE(Got(WM_SIZE).empty());
  EXPECT_EQ(Got(WM_SIZE)[0].lParam, MAKELPARAM(300, 150));
  EXPECT_FALSE(Got(WM_PAINT).empty());
  EXPECT_EQ(UserWindowSurface(w)->width, 300);
}

}  // namespace

namespace {

using UserWindowTest = UserTest;

TEST_F(UserWindowTest, WindowsHaveNumbersOfTheirOwnThatNameNothingOnceTheyGo) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  HWND b = Make(WS_CHILD, 0, 0, 5, 5, a);
  const DWORD ida = WindowHandleToId(a), idb = WindowHandleToId(b);
  EXPECT_NE(ida, 0u);
  EXPECT_NE(idb, 0u);
  EXPECT_NE(ida, idb);
  EXPECT_LE(ida, 0x7FFFFFFFu);  // a script keeps it in an INTEGER
  EXPECT_EQ(WindowHandleFromId(ida), a);
  EXPECT_EQ(WindowHandleFromId(idb), b);
  EXPECT_NE(WindowHandleToId(GetDesktopWindow()), 0u);
  // The child goes with its parent, so both numbers must stop naming a window.
  DestroyWindow(a);
  EXPECT_EQ(WindowHandleToId(a), 0u);
  EXPECT_EQ(WindowHandleFromId(ida), nullptr);
  EXPECT_EQ(WindowHandleFromId(idb), nullptr);
  // A new window never takes a number that named another.
  HWND c = Make(WS_POPUP, 0, 0, 10, 10);
  EXPECT_NE(WindowHandleToId(c), ida);
  EXPECT_NE(WindowHandleToId(c), idb);
  EXPECT_EQ(WindowHandleToId(nullptr), 0u);
  EXPECT_EQ(WindowHandleFromId(0), nullptr);
}

// A size whose surface would pass the bound of a surface (a window larger
// than the largest screens many times over) is refused: the window keeps
// its place, size and pixels, and hears of no change. Sizes up to the bound
// are given, from any place.
TEST_F(UserWindowTest, ASizeTooLargeForASurfaceLeavesTheWindowAsItWas) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, 10, 20, 100, 50);
  // A marked pixel tells whether the surface was kept or made anew, which its size alone would not
  // show.
  UserWindowSurface(w)->Row(10)[10] = 0x123456;
  log.clear();
  // 49900 squared is 2490010000 and 2000000000 times 2 is 4000000000: both would turn negative in
  // a signed 32-bit product, and 100000 squared passes even 32 unsigned bits. 6000 by 6000 is only
  // 36000000 and overflows nothing, so the bound itself must refuse it.
  const SIZE kTooLarge[] = {{100000, 100000}, {49900, 49900}, {2000000000, 2}, {6000, 6000}};
  for (SIZE size : kTooLarge) {
    // The new place comes in the same call as the size and must be refused with it, not applied on
    // its own.
    EXPECT_FALSE(MoveWindow(w, -50000, 7, size.cx, size.cy, TRUE)) << size.cx;
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 70);
    EXPECT_EQ(UserWindowSurface(w)->width, 100);
    EXPECT_EQ(UserWindowSurface(w)->height, 50);
    EXPECT_EQ(UserWindowSurface(w)->Row(10)[10], 0x123456u);
  }
  EXPECT_TRUE(Got(WM_SIZE).empty());
  EXPECT_TRUE(Got(WM_MOVE).empty());
  ASSERT_NE(UserComposeWindow(w), nullptr);
  EXPECT_EQ(UserComposeWindow(w)->width, 100);
  EXPECT_TRUE(MoveWindow(w, -30000, 5, 3000, 2000, TRUE));
  EXPECT_EQ(UserWindowSurface(w)->width, 3000);
  EXPECT_EQ(UserWindowSurface(w)->height, 2000);
  // Growing keeps the old pixels at the same client coordinates, so the mark is still at 10, 10.
  EXPECT_EQ(UserWindowSurface(w)->Row(10)[10], 0x123456u);
  EXPECT_EQ(Got(WM_SIZE).back().lParam, MAKELPARAM(3000, 2000));
}

}  // namespace
