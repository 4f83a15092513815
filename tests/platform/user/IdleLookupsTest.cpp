// Looking for messages when none wait costs no allocation: a program looks
// many times a tick, for ever, on a still page. The binary's allocations are
// counted while a test asks.
#include <cstdlib>
#include <new>

#include "UserFixture.h"

namespace {
bool g_counting = false;
long g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using UserIdleTest = UserTest;

// Shown windows that have painted and been presented: the look-ups that
// follow (peek, queue status, input state) find nothing and allocate nothing.
TEST_F(UserIdleTest, LookingForMessagesWhenNoneWaitAllocatesNothing) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
  HWND b = Make(WS_POPUP | WS_VISIBLE, 80, 0, 60, 40);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::uint32_t nativeB = backend->TopWindow();
  DrainMessages();
  MSG m{};
  ASSERT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 100; ++i) {
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    GetQueueStatus(QS_ALLINPUT);
    GetInputState();
  }
  g_counting = false;
  EXPECT_EQ(g_allocations, 0);
  // A window that changes is still shown at the next look, and only it.
  int shownOthers = 0, shownB = 0;
  backend->SetPresentObserver([&](std::uint32_t id, const GdiSurface&) { (id == nativeB ? shownB : shownOthers)++; });
  InvalidateRect(b, nullptr, FALSE);
  DrainMessages();
  EXPECT_EQ(shownOthers, 0);
  EXPECT_EQ(shownB, 1);
  backend->SetPresentObserver(nullptr);
  DestroyWindow(b);
  DestroyWindow(a);
}

}  // namespace
