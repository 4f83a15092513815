#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/backend/sdl/SdlBackend.h"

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

}  // namespace
