#include "UserFixture.h"

#include <csignal>

#include "platform/backend/StopRequest.h"

namespace {

using UserMessageTest = UserTest;

TEST_F(UserMessageTest, PeekFiltersByWindowAndRangeAndKeepsWhatItDoesNotRemove) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  HWND b = Make(WS_POPUP, 0, 0, 10, 10);
  PostMessageA(a, WM_USER + 1, 1, 0);
  PostMessageA(b, WM_USER + 2, 2, 0);
  PostMessageA(a, WM_USER + 3, 3, 0);
  PostMessageA(nullptr, WM_USER + 4, 4, 0);
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  ASSERT_TRUE(PeekMessageA(&m, a, WM_USER + 2, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 4));
  EXPECT_FALSE(PeekMessageA(&m, a, WM_USER + 3, WM_USER + 9, PM_REMOVE));
  std::vector<UINT> rest;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) rest.push_back(m.message);
  EXPECT_EQ(rest, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(UserMessageTest, QuitComesWhateverTheFilterAndEndsGetMessage) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  PostQuitMessage(3);
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, a, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

// A look for any of several messages, in one pass over the queue: a close
// for one window is found behind a close for another and other messages,
// and WM_QUIT after every posted message; nothing is taken from the queue.
TEST_F(UserMessageTest, APostedMessageIsFoundByItsTestWhereverItWaits) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  HWND b = Make(WS_POPUP, 0, 0, 10, 10);
  struct LOOK {
    HWND window;
    UINT message;
  };
  auto waiting = [](LOOK look) {
    return PostedMessageWaiting(
        [](const MSG& m, void* user) -> BOOL {
          const LOOK& l = *static_cast<const LOOK*>(user);
          return m.message == l.message && m.hwnd == l.window;
        },
        &look);
  };
  PostMessageA(a, WM_USER + 1, 0, 0);
  PostMessageA(a, WM_CLOSE, 0, 0);
  PostMessageA(b, WM_USER + 2, 0, 0);
  PostMessageA(b, WM_CLOSE, 0, 0);
  EXPECT_TRUE(waiting({b, WM_CLOSE}));
  EXPECT_TRUE(waiting({a, WM_CLOSE}));
  EXPECT_TRUE(waiting({b, WM_USER + 2}));
  EXPECT_FALSE(waiting({a, WM_USER + 2}));
  EXPECT_FALSE(waiting({nullptr, WM_QUIT}));
  PostQuitMessage(0);
  EXPECT_TRUE(waiting({nullptr, WM_QUIT}));
  std::vector<UINT> all;
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) all.push_back(m.message);
  EXPECT_EQ(all, (std::vector<UINT>{WM_USER + 1, WM_CLOSE, WM_USER + 2, WM_CLOSE, WM_QUIT}));
}

// Both looks at the queue take the backend's input in and find it there.
// The plain one first shows a window that painted and, finding nothing,
// counts as a poll (the headless clock moves on a millisecond); the quiet
// one, for a program that waits whole, shows nothing and lets no time pass:
// the window shows what it painted at the next look of a message loop.
TEST_F(UserMessageTest, TheQuietLookTakesInputInButShowsNothingAndLetsNoTimePass) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  DrainMessages();
  int shown = 0;
  backend->SetPresentObserver([&](std::uint32_t, const GdiSurface&) { ++shown; });
  auto press = [](const MSG& m, void*) -> BOOL { return m.message == WM_LBUTTONDOWN; };
  const struct {
    const char* name;
    BOOL (*look)(BOOL (*)(const MSG&, void*), void*);
    int shown;
    DWORD passed;
  } kLooks[] = {{"plain", &PostedMessageWaiting, 1, 1}, {"quiet", &PostedMessageQueued, 0, 0}};
  for (const auto& l : kLooks) {
    SCOPED_TRACE(l.name);
    // Past the double-click time: each look's press is a press of its own.
    backend->Advance(GetDoubleClickTime() + 1);
    shown = 0;
    InvalidateRect(a, nullptr, FALSE);
    UpdateWindow(a);
    DWORD before = GetTickCount();
    EXPECT_FALSE(l.look(press, nullptr));
    EXPECT_EQ(GetTickCount() - before, l.passed);
    EXPECT_EQ(shown, l.shown);
    BackendEvent e;
    e.kind = BackendEvent::Kind::MouseDown;
    e.button = 1;
    e.x = 10;
    e.y = 10;
    backend->Inject(e);
    before = GetTickCount();
    EXPECT_TRUE(l.look(press, nullptr));
    EXPECT_EQ(GetTickCount() - before, 0u);
    EXPECT_EQ(shown, l.shown);
    e.kind = BackendEvent::Kind::MouseUp;
    backend->Inject(e);
    DrainMessages();
    EXPECT_GE(shown, 1);
  }
  backend->SetPresentObserver(nullptr);
  DestroyWindow(a);
}

// A stop signal ends every loop: its WM_QUIT comes once to a loop that
// peeks (one that eats it, as a queue flush does, loses nothing), and the
// queue then still reports a message, and GetMessage ends, at every level.
TEST_F(UserMessageTest, AStopSignalEndsEveryLoopEvenWhenAPeekAteItsQuit) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  PostMessageA(a, WM_USER + 1, 0, 0);
  // The signal is forgotten (and its last-resort ending called off) however
  // the test ends.
  struct FORGET {
    ~FORGET() { ResetStopRequest(); }
  } forget;
  ResetStopRequest();
  CatchStopSignals();
  MSG m{};
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  std::raise(SIGTERM);
  ASSERT_TRUE(StopRequested());
  std::vector<UINT> flushed;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) flushed.push_back(m.message);
  EXPECT_EQ(flushed, (std::vector<UINT>{WM_QUIT}));
  EXPECT_NE(GetQueueStatus(QS_ALLINPUT), 0u);
  for (int level = 0; level < 3; ++level) EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0)) << level;
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_TRUE(WaitMessage());
  ResetStopRequest();
  EXPECT_FALSE(StopRequested());
}

TEST_F(UserMessageTest, SendIsSynchronousAndPostWaitsForTheLoop) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  handler = [](HWND, UINT msg, WPARAM w, LPARAM, LRESULT& r) {
    if (msg != 0x600) return false;
    r = static_cast<LRESULT>(w) * 2;
    return true;
  };
  log.clear();
  EXPECT_EQ(SendMessageA(a, 0x600, 21, 0), 42);
  EXPECT_EQ(Got(0x600).size(), 1u);
  PostMessageA(a, 0x600, 1, 0);
  EXPECT_EQ(Got(0x600).size(), 1u);
  MSG m{};
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(DispatchMessageA(&m), 2);
  EXPECT_EQ(Got(0x600).size(), 2u);
  EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x1234), 0x600, 1, 0), 0);  // no such window
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), 0x600, 1, 0));
}

// A wait for messages sleeps until one comes, a timer falls due or the
// time is up, whichever is first, and answers at once when one waits: the
// virtual clock moves to that moment and no further.
TEST_F(UserMessageTest, AWaitForMessagesEndsAtTheFirstMessageOrItsTime) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  constexpr DWORD kMessage = 0, kTimeout = 258, kForever = 0xFFFFFFFFu;
  const DWORD start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), kTimeout);
  EXPECT_EQ(GetTickCount(), start + 50);
  SetTimer(a, 7, 30, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT), kMessage);
  EXPECT_EQ(GetTickCount(), start + 80);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT), kMessage) << "the timer still waits";
  EXPECT_EQ(GetTickCount(), start + 80);
  KillTimer(a, 7);
  SetFocus(a);
  BackendEvent press;
  press.kind = BackendEvent::Kind::KeyDown;
  press.vk = 'A';
  backend->Schedule(start + 95, press);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), kMessage);
  EXPECT_EQ(GetTickCount(), start + 95);
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageA(a, 0x600, 0, 0);
  const DWORD before = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kForever, QS_ALLINPUT), kMessage);
  EXPECT_EQ(GetTickCount(), before);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 10, QS_ALLINPUT), 0xFFFFFFFFu) << "no handles here";
}

TEST_F(UserMessageTest, TimersFireOnTheVirtualClockThroughTheQueue) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  const DWORD start = GetTickCount();
  EXPECT_EQ(start, HeadlessBackend::kStartTime);
  EXPECT_EQ(SetTimer(a, 150, 20, nullptr), 150u);
  MSG m{};
  // Not due yet: an empty poll costs the virtual clock a millisecond only.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(GetTickCount(), start + 1);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(m.wParam, 150u);
  EXPECT_EQ(GetTickCount(), start + 20);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(GetTickCount(), start + 40);
  // Periods missed while nobody looked give one message, not a burst.
  backend->Advance(100);
  int timers = 0;
  while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ++timers;
  EXPECT_EQ(timers, 1);
  EXPECT_TRUE(KillTimer(a, 150));
  EXPECT_FALSE(KillTimer(a, 150));
  // A timer with a procedure runs it at dispatch.
  static int calls = 0;
  calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(GetTickCount(), start + 140 + 1 + 10);  // the shortest period is 10 ms
  DispatchMessageA(&m);
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, id);
}

TEST_F(UserMessageTest, SleepMovesTheVirtualClock) {
  DWORD before = GetTickCount();
  Sleep(250);
  EXPECT_EQ(GetTickCount(), before + 250);
  EXPECT_EQ(timeGetTime(), before + 250);
}

TEST_F(UserMessageTest, GetMessageWithNothingToWaitForEndsTheLoop) {
  Make(WS_POPUP, 0, 0, 10, 10);
  MSG m{};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nothing left to wait for"), std::string::npos);
}

TEST_F(UserMessageTest, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  SetTimer(a, 1, 10, nullptr);
  backend->Advance(10);
  InvalidateRect(a, nullptr, FALSE);
  PostMessageA(a, WM_USER, 0, 0);
  std::vector<UINT> order;
  for (int i = 0; i < 3 && GetMessageA(&m, nullptr, 0, 0); ++i) {
    order.push_back(m.message);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
}

}  // namespace
