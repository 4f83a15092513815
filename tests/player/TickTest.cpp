/*
 * Checks how the player gathers dirty rectangles, when its tick runs or is held back, and which
 * queued messages a flush lets through. The slot tests call the free functions on plain arrays, so
 * they need no window. The tick tests play a title, move time with TickAfter and compare
 * m_nLastTick with the play time: equal means the tick ran, an older value means it was kept out.
 * Some guards live in ThePlayerGuards(), outside the view, so a test that sets one must clear it
 * again before it ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/Tick.h"
#include "tests/player/PlayViewFixture.h"

using namespace qztest;

namespace {

// One call of AddDirtySlot with the slots before and after it. Slots missing from either list
// count as empty rectangles, which is also how a free slot looks, so a case lists just the leading
// slots it cares about.
struct SlotCASE {
  const char* what;
  std::vector<RECT> before;  // up to four slots
  RECT added;
  std::vector<RECT> after;
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// With all four slots taken, the new rectangle grows the slot whose centre is nearest.
// {90,95,95,99} lies closest to d, and their union is {90,95,110,110}. In the tie, the centre x of
// 55 is 50 away from both a (5) and b (105), so slot 0 grows to {0,0,60,10}.
TEST(DirtySlots, AddFollowsTheSlotRules) {
  const RECT a{0, 0, 10, 10}, b{100, 0, 110, 10}, c{0, 100, 10, 110}, d{100, 100, 110, 110};
  const SlotCASE cases[] = {
      {"inside a slot changes nothing", {RECT{0, 0, 50, 50}}, RECT{10, 10, 20, 20}, {RECT{0, 0, 50, 50}}},
      {"an empty rectangle changes nothing", {a, b, c, d}, RECT{}, {a, b, c, d}},
      {"first free slot takes it", {a, RECT{}, c}, b, {a, b, c}},
      {"fifth merges with the nearest centre", {a, b, c, d}, RECT{90, 95, 95, 99}, {a, b, c, RECT{90, 95, 110, 110}}},
      {"a tie goes to the lower slot", {a, b, c, d}, RECT{50, 0, 60, 10}, {RECT{0, 0, 60, 10}, b, c, d}},
  };
  for (const SlotCASE& k : cases) {
    RECT slots[4] = {};
    for (std::size_t i = 0; i < k.before.size(); ++i) slots[i] = k.before[i];
    AddDirtySlot(slots, k.added);
    for (std::size_t i = 0; i < 4; ++i) {
      RECT want = i < k.after.size() ? k.after[i] : RECT{};
      EXPECT_TRUE(Same(slots[i], want)) << k.what << ": slot " << i;
    }
  }
}

// Slot 0 straddles the right edge at 400 and still counts in full, so the union reaches 420
// instead of being clipped. Slot 1 lies wholly outside and is emptied in the caller's array, so
// the call changes its input.
TEST(DirtySlots, UnionTakesWholeSlotsAndDropsThoseOutside) {
  RECT slots[4] = {RECT{390, 10, 420, 20}, RECT{500, 500, 510, 510}, RECT{}, RECT{5, 5, 6, 6}};
  RECT all = UnionOfDirtySlots(slots, RECT{0, 0, 400, 300});
  EXPECT_TRUE(Same(all, RECT{5, 5, 420, 20}));
  EXPECT_TRUE(IsRectEmpty(&slots[1]));
  EXPECT_TRUE(Same(slots[0], RECT{390, 10, 420, 20}));
}

class TickTEST : public PlayViewFIXTURE {};

TEST_F(TickTEST, EarlyCallsMoveTheLastTickBack) {
  Play(NewDoc());
  TickAfter(100);
  DWORD first = view->GetPlayTime();
  EXPECT_EQ(view->m_nLastTick, first);
  TickAfter(5);
  EXPECT_EQ(view->m_nLastTick, first - 5);
  // 16 ms after the first tick is already 21 ms after the moved-back one.
  TickAfter(11);
  EXPECT_EQ(view->m_nLastTick, first + 16);
  // A clock that went backwards runs the tick.
  view->m_nLastTick = view->GetPlayTime() + 100;
  // No time passes here, so the tick can run only because the last tick lies 100 ms ahead of the
  // clock.
  TickAfter(0);
  EXPECT_EQ(view->m_nLastTick, view->GetPlayTime());
}

TEST_F(TickTEST, GuardsKeepTheTickOut) {
  Play(NewDoc());
  TickAfter(100);
  // The setters are lambdas without captures, which convert to plain function pointers; the view
  // therefore comes in as an argument, and the last setter ignores it because its flag is global.
  struct GUARD {
    const char* what;
    void (*set)(PlayFRAME*, int);
  } guards[] = {
      {"paused", [](PlayFRAME* v, int on) { v->m_Clock.m_nPaused = on; }},
      {"script running", [](PlayFRAME* v, int on) { v->m_bScriptRunning = static_cast<BYTE>(on); }},
      {"another view's tick", [](PlayFRAME*, int on) { ThePlayerGuards().tickBusy = on; }},
  };
  for (const GUARD& g : guards) {
    DWORD before = view->m_nLastTick;
    view->AddDirtyRect(RECT{10, 10, 20, 20});
    g.set(view, 1);
    TickAfter(50);
    EXPECT_EQ(view->m_nLastTick, before) << g.what;
    // The rectangle has to survive a tick that was kept out, or that area would not be redrawn
    // later; the first tick after the guard is cleared empties the slot.
    EXPECT_FALSE(IsRectEmpty(&view->m_DirtySlots[0])) << g.what;
    g.set(view, 0);
    TickAfter(50);
    EXPECT_EQ(view->m_nLastTick, view->GetPlayTime()) << g.what;
    EXPECT_TRUE(IsRectEmpty(&view->m_DirtySlots[0])) << g.what;
  }
  EXPECT_EQ(ThePlayerGuards().tickBusy, 0);
}

TEST_F(TickTEST, APauseFreezesTheClockAndTheTick) {
  Play(NewDoc());
  TickAfter(100);
  view->TogglePause();
  DWORD frozen = view->GetPlayTime();
  EXPECT_EQ(view->m_bEventsEnabled, 0);
  TickAfter(1000);
  EXPECT_EQ(view->GetPlayTime(), frozen);
  // The play time stands at 100 when the pause begins. The 1000 ms spent paused are not counted,
  // so 30 ms after resuming the clock reads 130, not 1130.
  EXPECT_EQ(view->m_nLastTick, 100u);
  view->TogglePause();
  EXPECT_EQ(view->m_bEventsEnabled, 1);
  TickAfter(30);
  EXPECT_EQ(view->GetPlayTime(), frozen + 30);
  EXPECT_EQ(view->m_nLastTick, frozen + 30);
}

TEST_F(TickTEST, TimerRunsTheTickOnceAndReleasesItsGuard) {
  Play(NewDoc());
  backend->Advance(40);
  // With the guard already set, the timer message must leave the tick alone. The second message
  // finds it clear, runs the tick and has to leave it clear again, or later timer messages would
  // be ignored.
  view->m_bTimerGuard = 1;
  ::SendMessageA(hwnd, WM_TIMER, kTickTimerId, 0);
  EXPECT_NE(view->m_nLastTick, view->GetPlayTime());
  view->m_bTimerGuard = 0;
  ::SendMessageA(hwnd, WM_TIMER, kTickTimerId, 0);
  EXPECT_EQ(view->m_nLastTick, view->GetPlayTime());
  EXPECT_EQ(view->m_bTimerGuard, 0);
}

TEST_F(TickTEST, APaintInsideAnotherPaintLeavesItsAreaInvalid) {
  auto doc = NewDoc();
  AddRectObject(AddLoadedPage(*doc, "P"), "r", RECT{20, 20, 80, 80}, 0x00FF00);
  Play(std::move(doc));
  // Stands in for a paint already in progress. The tick's own paint must then back off without
  // validating the area, so that the UpdateWindow below still has something to paint once the
  // guard is cleared.
  ThePlayerGuards().paint = 1;
  TickAfter(40);
  EXPECT_EQ(Pixel(50, 50), kWhite) << "only the page entry's first paint";
  RECT pending{};
  EXPECT_TRUE(::GetUpdateRect(hwnd, &pending, FALSE));
  ThePlayerGuards().paint = 0;
  ::UpdateWindow(hwnd);
  EXPECT_EQ(Pixel(50, 50), 0x00FF00u);
}

}  // namespace

namespace {

std::vector<UINT> gFlushSeen;

// A window procedure has no place for test state, hence the global list. The filter leaves out
// other messages below WM_KEYFIRST, which the system may send on its own and which would upset the
// exact comparison.
LRESULT CALLBACK FlushRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NULL || msg == WM_TIMER || msg == 128 || msg >= WM_KEYFIRST) gFlushSeen.push_back(msg);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

using FlushQueueTEST = PlayViewFIXTURE;

TEST_F(FlushQueueTEST, KeepsSystemTimerPaintAndOwnMessagesAndDropsInput) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FlushRecorder;
  wc.lpszClassName = "FlushRecorder";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowA("FlushRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  gFlushSeen.clear();
  // Ten messages go in and five come out in the order they were posted. 0x209 and 0x20A are
  // neighbours on either side of the limit: the first is dropped as input, the second is
  // delivered.
  const UINT posted[] = {WM_KEYDOWN, WM_NULL,      WM_LBUTTONDOWN, WM_USER + 5, WM_CHAR,
                         WM_TIMER,   0x209 /*521*/, 0x20A /*522*/, WM_LBUTTONUP, 128};
  for (UINT m : posted) PostMessageA(w, m, 0, 0);
  FlushMessageQueue();
  const std::vector<UINT> want = {WM_NULL, WM_USER + 5, WM_TIMER, 0x20A, 128};
  EXPECT_EQ(gFlushSeen, want);
  MSG left{};
  // WM_PAINT is excused because the system generates it from a window's invalid area, so it can
  // turn up even when no posted message is left.
  EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE) && left.message != WM_PAINT);
  DestroyWindow(w);
  UnregisterClassA("FlushRecorder", nullptr);
}

}  // namespace
