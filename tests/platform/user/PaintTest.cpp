#include "UserFixture.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/GdiObjects.h"

namespace {

using UserPaintTest = UserTest;

TEST_F(UserPaintTest, UpdateWindowPaintsBeforeItReturnsAndOnlyTheDamage) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  UpdateWindow(w);  // the first paint after showing
  std::vector<RECT> painted;
  handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(hwnd, &ps);
    r = 0;
    return true;
  };
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  RECT u{};
  EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.right, 40);
  EXPECT_TRUE(painted.empty());
  UpdateWindow(w);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 10);
  EXPECT_EQ(painted[0].top, 5);
  EXPECT_EQ(painted[0].right, 40);
  EXPECT_EQ(painted[0].bottom, 20);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  UpdateWindow(w);  // nothing left to paint
  EXPECT_EQ(painted.size(), 1u);
  MSG m{};
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // A hidden window is not painted until shown.
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(painted.size(), 1u);
}

TEST_F(UserPaintTest, ValidateTrimsOrEndsTheDamage) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  ValidateRect(w, nullptr);
  RECT d{0, 0, 50, 50}, top{0, 0, 60, 20}, all{0, 0, 100, 100};
  InvalidateRect(w, &d, FALSE);
  ValidateRect(w, &top);
  RECT u{};
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.top, 20);
  EXPECT_EQ(u.bottom, 50);
  ValidateRect(w, &all);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

void FillClient(HWND hwnd, COLORREF colour) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  EndPaint(hwnd, &ps);
}

TEST_F(UserPaintTest, ChildrenAreComposedInZOrderAndHitInZOrder) {
  HWND top = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 60, 40);
  HWND low = Make(WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, top);
  HWND high = Make(WS_CHILD | WS_VISIBLE, 20, 15, 30, 20, top);
  handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_PAINT) return false;
    FillClient(hwnd, hwnd == top ? RGB(255, 0, 0) : hwnd == low ? RGB(0, 255, 0) : RGB(0, 0, 255));
    r = 0;
    return true;
  };
  for (HWND h : {top, low, high}) UpdateWindow(h);
  const GdiSurface* s = UserComposeWindow(top);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Row(2)[2], 0xFF0000u);    // the parent
  EXPECT_EQ(s->Row(12)[12], 0x00FF00u);  // the lower child alone
  EXPECT_EQ(s->Row(18)[25], 0x0000FFu);  // both: the upper child wins
  EXPECT_EQ(s->Row(38)[45], 0xFF0000u);  // the upper child is cut at the parent's edge
  EXPECT_EQ(s->Row(34)[45], 0x0000FFu);
  EXPECT_EQ(WindowFromPoint(POINT{125, 118}), high);
  EXPECT_EQ(WindowFromPoint(POINT{112, 112}), low);
  EXPECT_EQ(WindowFromPoint(POINT{102, 102}), top);
  EXPECT_EQ(WindowFromPoint(POINT{99, 99}), nullptr);

  // Raising the lower child puts it on top in both the picture and hits.
  SetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  s = UserComposeWindow(top);
  EXPECT_EQ(s->Row(18)[25], 0x00FF00u);
  EXPECT_EQ(WindowFromPoint(POINT{125, 118}), low);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{25, 18}), low);

  // A hidden child is neither drawn nor hit; disabled ones are not hit.
  ShowWindow(low, SW_HIDE);
  s = UserComposeWindow(top);
  EXPECT_EQ(s->Row(18)[25], 0x0000FFu);
  EXPECT_EQ(s->Row(12)[12], 0xFF0000u);
  EXPECT_EQ(WindowFromPoint(POINT{112, 112}), top);
  EnableWindow(high, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{125, 118}), top);

  // Presenting hands the composed picture to the backend.
  UserFlushPresents();
  std::uint32_t native = backend->TopWindow();
  ASSERT_NE(native, 0u);
  EXPECT_EQ(backend->Window(native)->image.Row(18)[25], 0x0000FFu);
}

TEST_F(UserPaintTest, ClassBackgroundErasesOnBeginPaint) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = CreateSolidBrush(RGB(1, 2, 3));
  wc.lpszClassName = "Erased";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "Erased", "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  UpdateWindow(w);
  EXPECT_EQ(UserWindowSurface(w)->Row(4)[4], 0x010203u);
  DestroyWindow(w);
  DeleteObject(wc.hbrBackground);
}

}  // namespace
