#include "UserFixture.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/Gdi.h"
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

namespace {

using UserBackedWindowTest = UserTest;

// A 32-bit DIB section as the player's screen image is: bottom-up, one pixel
// wider and taller than the window it backs, filled with one colour.
HBITMAP BottomUpImage(int width, int height, COLORREF colour, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, width, height};
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  SelectObject(mem, old);
  DeleteDC(mem);
  return bmp;
}

void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A window backed by a bitmap shows it once a copy reaches its whole client
// area; copies to the same place then move nothing, and whatever else draws
// into the window, a resize, or the bitmap's end give the window its own
// pixels again, holding what it showed.
TEST_F(UserBackedWindowTest, AWindowShowsTheBitmapBehindItWithoutCopies) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, 30, 20, 40, 30);
  DrainMessages();
  void* bits = nullptr;
  HBITMAP image = BottomUpImage(41, 31, RGB(255, 0, 0), &bits);
  ASSERT_NE(image, nullptr);
  const auto* bottomRow = static_cast<const std::uint32_t*>(bits);  // row 30 of the picture
  const std::ptrdiff_t stride = 41;
  auto imageAt = [&](int x, int y) { return bottomRow[(30 - y) * stride + x] & 0xFFFFFF; };
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, image);
  GdiSurface* s = UserWindowSurface(w);
  ASSERT_NE(s, nullptr);

  HBITMAP small = BottomUpImage(39, 31, RGB(0, 0, 0), nullptr);
  EXPECT_FALSE(UserShowBitmapInWindow(w, small)) << "a bitmap narrower than the window";
  DeleteObject(small);
  ASSERT_TRUE(UserShowBitmapInWindow(w, image));
  EXPECT_EQ(s->Row(5)[5], 0u) << "tied, the window shows its own pixels until a whole copy";

  HDC dc = GetDC(w);
  // A copy of a part is a copy; one of the whole client area ties the window.
  BitBlt(dc, 0, 0, 10, 10, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(s->Row(5)[5], 0xFF0000u);
  EXPECT_EQ(s->Row(15)[15], 0u);
  BitBlt(dc, 0, 0, 40, 30, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(s->Row(15)[15], 0xFF0000u);
  EXPECT_EQ(s->Row(29), bottomRow + stride) << "the window's rows are the bitmap's";

  // The bitmap changes under the window; a copy to the same place shows it.
  Fill(mem, RECT{10, 10, 20, 20}, RGB(0, 255, 0));
  BitBlt(dc, 10, 10, 10, 10, mem, 10, 10, SRCCOPY);
  EXPECT_EQ(s->Row(15)[15], 0x00FF00u);
  EXPECT_EQ(UserComposeWindow(w)->Row(15)[15], 0x00FF00u) << "what the window presents";
  // A copy to another place moves pixels, and lands in the window only.
  BitBlt(dc, 0, 0, 5, 5, mem, 12, 12, SRCCOPY);
  EXPECT_EQ(s->Row(2)[2], 0x00FF00u);
  EXPECT_EQ(imageAt(2, 2), 0xFF0000u) << "the bitmap is not drawn through the window";
  EXPECT_EQ(s->Row(15)[15], 0x00FF00u);
  // Drawing into the window likewise.
  Fill(dc, RECT{30, 0, 40, 5}, RGB(0, 0, 255));
  EXPECT_EQ(s->Row(2)[35], 0x0000FFu);
  EXPECT_EQ(imageAt(35, 2), 0xFF0000u);
  // Bitmap changes no longer show until a whole copy ties the window again,
  // even through a paint's limits; a copy through a clip that leaves a part
  // out does not.
  Fill(mem, RECT{0, 20, 40, 30}, RGB(255, 255, 0));
  EXPECT_EQ(s->Row(25)[5], 0xFF0000u);
  HRGN part = CreateRectRgn(0, 0, 20, 30);
  SelectClipRgn(dc, part);
  BitBlt(dc, 0, 0, 40, 30, mem, 0, 0, SRCCOPY);
  SelectClipRgn(dc, nullptr);
  DeleteObject(part);
  EXPECT_EQ(s->Row(25)[5], 0xFFFF00u);
  Fill(mem, RECT{0, 20, 40, 30}, RGB(0, 255, 255));
  EXPECT_EQ(s->Row(25)[5], 0xFFFF00u);
  ReleaseDC(w, dc);
  InvalidateRect(w, nullptr, FALSE);
  PAINTSTRUCT ps{};
  dc = BeginPaint(w, &ps);
  BitBlt(dc, 0, 0, 40, 30, mem, 0, 0, SRCCOPY);
  EndPaint(w, &ps);
  EXPECT_EQ(s->Row(25)[5], 0x00FFFFu);
  EXPECT_EQ(s->Row(2)[35], 0xFF0000u);

  // A resize keeps what the window showed in pixels of its own.
  SetWindowPos(w, nullptr, 0, 0, 40, 31, SWP_NOMOVE | SWP_NOZORDER);
  s = UserWindowSurface(w);
  EXPECT_EQ(s->shown, nullptr);
  EXPECT_EQ(s->Row(15)[15], 0x00FF00u);
  EXPECT_EQ(s->Row(30)[5], 0u);
  dc = GetDC(w);
  BitBlt(dc, 0, 0, 40, 31, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(s->Row(29), bottomRow + stride);

  // The bitmap's end leaves the window what it showed.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(DeleteObject(image));
  EXPECT_EQ(s->shown, nullptr);
  EXPECT_EQ(s->Row(15)[15], 0x00FF00u);
  EXPECT_EQ(s->Row(25)[5], 0x00FFFFu);
  Fill(dc, RECT{0, 0, 40, 31}, RGB(9, 9, 9));
  EXPECT_EQ(s->Row(15)[15], 0x090909u);
  ReleaseDC(w, dc);
}

}  // namespace
