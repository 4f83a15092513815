/*
 * Exercises CShockwaveFlash as a child window on the headless backend, where no movie runs. One
 * test creates the control through its runtime class and checks that properties read back as they
 * were put, while the other gives it a paint callback and looks at the composed pixels. The
 * fixture resets the window state around each test and supplies the parent window both need.
 */
#include "media/flash/ShockwaveFlash.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"

namespace {

class ShockwaveFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserResetState();
    // The backend and the window class must be in place before the parent is created from them.
    SetBackend(std::make_unique<HeadlessBackend>());
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FlashParent";
    RegisterClassA(&wc);
    parent.CreateEx(0, "FlashParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr);
  }
  void TearDown() override { UserResetState(); }
  CWnd parent;
};

}  // namespace

TEST_F(ShockwaveFlashTest, TheInertControlIsMadeHiddenAndKeepsWhatIsPut) {
  EXPECT_EQ(CShockwaveFlash::GetClsid().Data1, 0xD27CDB6Eu);
  EXPECT_EQ(CShockwaveFlash::GetClsid().Data4[7], 0x00);
  EXPECT_EQ(CShockwaveFlash::GetClsid().Data4[2], 0x44);
  // The unique_ptr keeps ownership; flash below is a borrowed, typed view of the same object and
  // must not be deleted.
  std::unique_ptr<CObject> made(RUNTIME_CLASS(CShockwaveFlash)->CreateObject());
  auto* flash = dynamic_cast<CShockwaveFlash*>(made.get());
  ASSERT_NE(flash, nullptr);
  ASSERT_TRUE(flash->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 120}, &parent, 77));
  EXPECT_TRUE(IsWindow(flash->m_hWnd));
  EXPECT_FALSE(flash->IsWindowVisible());  // the page's placeholder shows through
  EXPECT_EQ(::GetParent(flash->m_hWnd), parent.m_hWnd);
  flash->SetMovie("C:\\title\\flash\\intro.swf");
  flash->Play();
  flash->SetScale("ExactFit");
  flash->SetQuality2("High");
  flash->SetLoop(TRUE);
  flash->SetFrameNum(12);
  EXPECT_EQ(CString(flash->GetMovie()), CString("C:\\title\\flash\\intro.swf"));
  EXPECT_EQ(CString(flash->GetScale()), CString("ExactFit"));
  EXPECT_EQ(CString(flash->GetQuality2()), CString("High"));
  EXPECT_TRUE(flash->GetLoop());
  EXPECT_EQ(flash->GetFrameNum(), 12);
  EXPECT_FALSE(flash->GetPlaying());  // nothing plays here
  EXPECT_FALSE(flash->IsPlaying());
  EXPECT_EQ(flash->GetTotalFrames(), 0);
  EXPECT_EQ(CString(flash->GetBase()), CString(""));
  // The flag is a stored property like the others: Play() above left it false, and an explicit put
  // is what turns it on.
  flash->SetPlaying(TRUE);
  EXPECT_TRUE(flash->GetPlaying());
  // The site lives as long as the control's window: one after Create, none after DestroyWindow,
  // although the C++ object still exists.
  EXPECT_EQ(qz::ControlSiteCount(), 1);
  flash->DestroyWindow();
  EXPECT_EQ(qz::ControlSiteCount(), 0);
}

namespace {

int g_paints = 0;

// The user pointer must lead to a RECT; the client rectangle is copied there so that the test can
// check its size.
void PaintRed(HDC dc, const RECT& client, void* user) {
  ++g_paints;
  *static_cast<RECT*>(user) = client;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &client, red);
  DeleteObject(red);
}

}  // namespace

// In place of the movie, the control's window shows what its owner paints
// there, over its whole client area; without a painter it hides again.
TEST_F(ShockwaveFlashTest, ThePlaceholderIsPaintedInTheControlsWindow) {
  CShockwaveFlash flash;
  ASSERT_TRUE(flash.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 70}, &parent, 5));
  RECT client{};
  // The counter is global and outlives a test, so it starts from zero here.
  g_paints = 0;
  flash.ShowPlaceholder(PaintRed, &client);
  EXPECT_TRUE(flash.IsWindowVisible());
  ::UpdateWindow(flash.m_hWnd);
  // Counts the paints of ShowPlaceholder and UpdateWindow together, so a second paint from either
  // would fail.
  EXPECT_EQ(g_paints, 1);
  // The control spans 10 to 110 by 20 to 70, which gives a client area of 100 by 50.
  EXPECT_EQ(client.right - client.left, 100);
  EXPECT_EQ(client.bottom - client.top, 50);
  const GdiSurface* shown = UserComposeWindow(parent.m_hWnd);
  ASSERT_NE(shown, nullptr);
  // Coordinates are the parent's: (60, 45) lies inside the control, and (5, 45) lies left of its
  // edge at 10. Surface pixels hold red in the high byte, unlike the COLORREF made by RGB().
  EXPECT_EQ(shown->Row(45)[60] & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(shown->Row(45)[5] & 0xFFFFFF, 0xFF0000u);
  flash.ShowPlaceholder(nullptr, nullptr);
  EXPECT_FALSE(flash.IsWindowVisible());
  flash.DestroyWindow();
}
