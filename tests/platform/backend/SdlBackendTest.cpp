#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "platform/backend/StopRequest.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "tests/support/XvfbServer.h"
// Last: Xlib's names (Expose, None, ...) are macros.
#include "tests/support/XKeyboard.h"

namespace {

// The SDL backend with SDL's display-less video driver: it must start, make,
// show, present to and destroy a window. Skipped where SDL cannot start.
TEST(SdlBackend, StartsWithTheDummyVideoDriver) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::unique_ptr<Backend> b = CreateSdlBackend();
  if (!b) GTEST_SKIP() << "SDL video cannot start here";
  EXPECT_FALSE(b->IsHeadless());
  EXPECT_STREQ(b->Name(), "sdl");
  EXPECT_NE(b->Now(), 0u);
  SIZE s = b->ScreenSize();
  EXPECT_GT(s.cx, 0);
  EXPECT_GT(s.cy, 0);
  NativeWindowSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.title = "qzplayer test";
  std::uint32_t id = b->CreateNativeWindow(spec);
  ASSERT_NE(id, 0u);
  b->ShowNativeWindow(id, true);
  GdiSurface image;
  image.Resize(64, 48);
  image.pixels.assign(image.pixels.size(), 0x336699);
  b->Present(id, image);
  b->SetNativeWindowRect(id, 10, 10, 32, 32);
  b->Present(id, image);  // larger than the window now: clipped
  CursorImage arrow;
  arrow.systemShape = 32512;
  b->SetPointerImage(&arrow);
  BackendEvent e;
  while (b->PollEvent(e)) {
  }
  EXPECT_TRUE(b->Wait(b->Now(), false));
  b->DestroyNativeWindow(id);
}

// The desktop's quit (also what SDL makes of SIGINT and SIGTERM) reaches the
// window layer as a close request.
TEST(SdlBackend, QuitBecomesACloseRequest) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::unique_ptr<Backend> b = CreateSdlBackend();
  if (!b) GTEST_SKIP() << "SDL video cannot start here";
  BackendEvent e;
  while (b->PollEvent(e)) {
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  bool closeRequest = false;
  while (b->PollEvent(e)) closeRequest = closeRequest || e.kind == BackendEvent::Kind::CloseRequest;
  EXPECT_TRUE(closeRequest);
}

TEST(SdlBackend, OpensTheDummySoundDeviceOnFirstUse) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<Backend> b = CreateSdlBackend();
  if (!b) GTEST_SKIP() << "SDL video cannot start here";
  AudioFormat f;
  AudioPull silence = [](void*, float*, int) {};
  if (!b->StartAudio(f, silence, nullptr)) GTEST_SKIP() << "SDL sound cannot start here";
  EXPECT_GT(b->AudioOutFormat().rate, 0);
  b->LockAudio();
  b->UnlockAudio();
  b->StopAudio();
}

// The SDL backend on an Xvfb display of 1280 x 1024 of its own.
class SdlOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    b = CreateSdlBackend();
    ASSERT_NE(b, nullptr) << "SDL cannot open " << x.Display();
  }
  void TearDown() override {
    b.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
  }

#if defined(__SANITIZE_ADDRESS__)
  // SDL's X11 start-up leaves a block of the desktop bus library behind.
  __lsan::ScopedDisabler outsideLibraries;
#endif
  // A window of the size at the screen's top-left corner, shown, and what
  // the display said until then read.
  std::uint32_t ShownWindow(int width, int height) {
    NativeWindowSpec spec;
    spec.width = width;
    spec.height = height;
    const std::uint32_t id = b->CreateNativeWindow(spec);
    if (!id) return 0;
    b->ShowNativeWindow(id, true);
    BackendEvent e;
    while (b->PollEvent(e)) {
    }
    return id;
  }

  qztest::XvfbSERVER x;
  std::unique_ptr<Backend> b;
};

// A title's window is made hidden at the top left, then placed (centred, or
// at the bottom right) and shown, as the window layer does: it must map
// where it was placed, whether the place came with a new size or not, and
// keep its place when its height changes later (a menu bar set after it
// shows).
TEST_F(SdlOnXvfb, AWindowShowsWhereItWasPlaced) {
  ASSERT_EQ(b->ScreenSize().cx, 1280);
  struct CASE {
    int width, height;  // made with this size
    int toW, toH;       // placed with this one
    bool bottomRight;
    bool decorated;
  } cases[] = {
      {400, 300, 400, 300, false, false},  {640, 480, 640, 480, false, false}, {1000, 800, 1000, 800, false, false},
      {640, 480, 640, 480, true, false},   {400, 300, 400, 300, true, true},   {640, 480, 646, 505, false, true},
      {1000, 800, 1000, 819, true, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " placed " + std::to_string(c.toW) +
                 "x" + std::to_string(c.toH) + (c.bottomRight ? " bottom right" : " centred") +
                 (c.decorated ? ", decorated" : ""));
    NativeWindowSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.decorated = c.decorated;
    spec.title = "placed";
    const std::uint32_t id = b->CreateNativeWindow(spec);
    ASSERT_NE(id, 0u);
    const int x0 = c.bottomRight ? 1280 - c.toW : (1280 - c.toW) / 2;
    const int y0 = c.bottomRight ? 1024 - c.toH : (1024 - c.toH) / 2;
    b->SetNativeWindowRect(id, x0, y0, c.toW, c.toH);
    b->ShowNativeWindow(id, true);
    GdiSurface image;
    image.Resize(c.toW, c.toH);
    b->Present(id, image);
    // What the server says about the window arrives as events.
    auto settle = [&] {
      BackendEvent e;
      for (int i = 0; i < 10; ++i) {
        while (b->PollEvent(e)) {
        }
        b->Pause(10);
      }
    };
    settle();
    b->SetNativeWindowRect(id, x0, y0, c.toW, c.toH - 19);
    b->Present(id, image);
    settle();
    SDL_Window* w = SDL_GetWindowFromID(id);
    ASSERT_NE(w, nullptr);
    int x = -1, y = -1, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(width, c.toW);
    EXPECT_EQ(height, c.toH - 19);
    b->DestroyNativeWindow(id);
  }
}

// Looking for input many times in a row reads the display at most once a
// millisecond of the clock, and a wait is one blocking call: an idle program
// that looks thirty times a tick does not make thirty system calls of it.
TEST_F(SdlOnXvfb, LooksForInputWithoutReadingTheDisplayEachTime) {
  const std::uint32_t id = ShownWindow(64, 48);
  ASSERT_NE(id, 0u);
  BackendEvent e;
  const std::uint64_t before = b->InputReads();
  std::uint64_t ticks = 1;
  std::uint32_t last = SDL_GetTicks();
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t now = SDL_GetTicks();
    ticks += now != last;
    last = now;
    b->PollEvent(e);
  }
  EXPECT_LE(b->InputReads() - before, ticks + 1);
  // The requests made so far go out with the first wait, which reads the
  // display once with them. What the server says of the window shown comes
  // in its own time (late under load): the display is quiet once a wait and
  // the look-ups after it read nothing.
  std::uint64_t start = b->InputReads();
  b->Wait(b->Now() + 1, false);
  EXPECT_LE(b->InputReads() - start, 1u);
  bool quiet = false;
  for (int i = 0; i < 100 && !quiet; ++i) {
    start = b->InputReads();
    b->Wait(b->Now() + 30, false);
    while (b->PollEvent(e)) {
    }
    quiet = b->InputReads() == start;
  }
  ASSERT_TRUE(quiet);
  // An idle program's ticks: a wait to the next tick with nothing made and
  // nothing to come reads nothing, and the look-ups of the tick that follows
  // read the display only in a later millisecond than the wait's end (when
  // the display has not spoken).
  std::uint64_t tickReads = 0, changes = 0;
  for (std::uint32_t ms : {1u, 20u, 30u, 90u, 20u, 20u, 20u, 20u, 20u, 20u}) {
    start = b->InputReads();
    const std::uint32_t deadline = b->Now() + ms;
    b->Wait(deadline, false);
    EXPECT_EQ(b->InputReads(), start) << "a wait of " << ms << " ms";
    // The wait ends in the millisecond of its deadline, or later when the
    // program was kept from running (under load).
    const std::uint32_t woke = SDL_GetTicks();
    std::uint64_t later = woke != deadline;
    std::uint32_t last = woke;
    for (int i = 0; i < 30; ++i) {
      const std::uint32_t now = SDL_GetTicks();
      later += now != last;
      last = now;
      b->PollEvent(e);
    }
    tickReads += b->InputReads() - start;
    changes += later;
  }
  // The server may still speak of its own now and then (a wait it ends is
  // read at once), at most twice here.
  EXPECT_LE(tickReads, changes + 2);
  // What the display says ends a wait and is read: the pointer moved into
  // the window comes as a move.
  b->WarpPointer(id, 20, 10);
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    b->Wait(b->Now() + 50, false);
    while (b->PollEvent(e)) moved = moved || (e.kind == BackendEvent::Kind::MouseMove && e.x == 20 && e.y == 10);
  }
  EXPECT_TRUE(moved);
  b->DestroyNativeWindow(id);
}

// A long wait ends when a stop signal comes, and only then (no looks every
// tenth of a second), even when the signal goes to another thread of the
// program (a sound device's): the wait watches the stop request's pipe as
// well as the display.
TEST_F(SdlOnXvfb, AStopSignalToAnotherThreadEndsALongWait) {
  NativeWindowSpec spec;
  spec.width = 64;
  spec.height = 48;
  const std::uint32_t id = b->CreateNativeWindow(spec);
  ASSERT_NE(id, 0u);
  b->ShowNativeWindow(id, true);
  b->WatchWakeFd(StopRequestWakeFd());
  CatchStopSignals();
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &old);
  bool done = false;
  std::thread other([&done, term] {
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    usleep(500000);
    kill(getpid(), SIGTERM);
    // A wait that never ends is this test's failure, not a hung suite.
    for (int i = 0; i < 600 && !__atomic_load_n(&done, __ATOMIC_SEQ_CST); ++i) usleep(100000);
    if (!__atomic_load_n(&done, __ATOMIC_SEQ_CST)) {
      std::fprintf(stderr, "the wait did not end on the stop signal\n");
      std::_Exit(1);
    }
  });
  // What the display says of the new window ends waits too (the display is
  // read after them): such waits are taken again. A wait that ends with the
  // display silent and no stop request standing ended for no reason.
  bool stopped = false, woke = false;
  for (int i = 0; i < 1000 && !stopped && !woke; ++i) {
    const std::uint64_t reads = b->InputReads();
    b->Wait(b->Now() + 60000, false);
    BackendEvent e;
    while (b->PollEvent(e)) {
    }
    stopped = StopRequested();
    woke = !stopped && b->InputReads() == reads;
  }
  __atomic_store_n(&done, true, __ATOMIC_SEQ_CST);
  other.join();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_TRUE(stopped) << (woke ? "the wait ended before the signal" : "");
  ResetStopRequest();
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  b->WatchWakeFd(-1);
  b->DestroyNativeWindow(id);
}

// A press made after many pointer moves, all made while the program read
// nothing (a long load, a dialog of another library, a busy program), waits
// with them and is taken when the program reads again: what SDL hands on of
// each X event for a key's modifiers takes no room among them.
TEST_F(SdlOnXvfb, APressAfterManyMovesMadeWhileNothingWasReadIsTaken) {
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X test extension library here";
  const std::uint32_t id = ShownWindow(300, 200);
  ASSERT_NE(id, 0u);
  GdiSurface image;
  image.Resize(300, 200);
  b->Present(id, image);
  // The window shows once its moves are read.
  BackendEvent e;
  bool moves = false;
  for (int i = 0; i < 200 && !moves; ++i) {
    desk.MovePointer(150 + i % 2, 100);
    b->Wait(b->Now() + 10, false);
    while (b->PollEvent(e)) moves = moves || e.kind == BackendEvent::Kind::MouseMove;
  }
  ASSERT_TRUE(moves) << "the window never showed";
  // Forty thousand moves (five minutes of a pointer that reports 125 times a
  // second), then a click.
  constexpr int kMoves = 40000;
  for (int i = 0; i < kMoves; ++i) desk.MovePointer(20 + i % 260, 20 + (i / 260) % 160);
  desk.Click(150, 100);
  int moved = 0, pressed = 0, released = 0;
  for (int i = 0; i < 1000 && released == 0; ++i) {
    b->Wait(b->Now() + 10, false);
    while (b->PollEvent(e)) {
      moved += e.kind == BackendEvent::Kind::MouseMove;
      pressed += e.kind == BackendEvent::Kind::MouseDown;
      released += e.kind == BackendEvent::Kind::MouseUp;
    }
  }
  EXPECT_EQ(pressed, 1) << moved << " moves read";
  EXPECT_EQ(released, 1) << moved << " moves read";
  EXPECT_GE(moved, kMoves);
  b->DestroyNativeWindow(id);
}

}  // namespace
