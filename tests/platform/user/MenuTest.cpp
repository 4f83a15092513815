#include "UserFixture.h"

namespace {

using UserMenuTest = UserTest;

TEST_F(UserMenuTest, BarsHoldPopupsAndTakeTheirHeightFromTheClientArea) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(file, MF_STRING, 100, "Open\tCtrl+O"));
  ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File"));
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  char text[32];
  EXPECT_EQ(GetMenuStringA(bar, 100, text, sizeof text, MF_BYCOMMAND), 11);
  EXPECT_STREQ(text, "Open\tCtrl+O");
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EnableMenuItem(bar, 100, MF_GRAYED);
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

  HWND w = Make(WS_POPUP | WS_CAPTION, 0, 0, 200, 150);
  RECT before{};
  GetClientRect(w, &before);
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  RECT after{};
  GetClientRect(w, &after);
  EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
  RECT adjusted{0, 0, 100, 100};
  AdjustWindowRect(&adjusted, WS_POPUP, TRUE);
  EXPECT_EQ(adjusted.top, -GetSystemMetrics(SM_CYMENU));
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_EQ(GetMenu(w), nullptr);
}

}  // namespace

namespace {

using UserMenuBarTest = UserTest;
using K = BackendEvent::Kind;

void Click(HeadlessBackend* b, int x, int y) {
  BackendEvent e;
  e.x = x;
  e.y = y;
  e.button = 1;
  e.kind = K::MouseMove;
  b->Inject(e);
  e.kind = K::MouseDown;
  b->Inject(e);
  e.kind = K::MouseUp;
  b->Inject(e);
}

std::vector<MSG> Pump() {
  std::vector<MSG> out;
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message != WM_PAINT) out.push_back(m);
    DispatchMessageA(&m);
  }
  return out;
}

TEST_F(UserMenuBarTest, ClickingABarItemThenACommandPostsTheCommand) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU more = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "Open");
  AppendMenuA(file, MF_STRING | MF_GRAYED, 101, "Gone");
  AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "More");
  AppendMenuA(more, MF_STRING, 102, "Deep");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  HWND w = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  SetMenu(w, bar);
  Pump();
  const int barH = GetSystemMetrics(SM_CYMENU);
  POINT client{0, 0};
  ClientToScreen(w, &client);
  EXPECT_EQ(client.y, 100 + barH);

  // The bar is drawn above the client area in the native window.
  UserFlushPresents();
  const auto* native = backend->Window(backend->TopWindow());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->spec.y, 100);
  EXPECT_EQ(native->image.height, 150);
  EXPECT_EQ(native->image.Row(2)[150], 0xD4D0C8u);

  // Open "File" (the first item, 8 + 4 x 7 + 8 pixels wide), pick "Open".
  log.clear();
  Click(backend, 110, 105);
  std::vector<MSG> got = Pump();
  EXPECT_TRUE(got.empty());  // the bar click is not a client message
  EXPECT_FALSE(Got(WM_INITMENUPOPUP).empty());
  Click(backend, 120, 100 + barH + 2 + 9);  // the first row
  got = Pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(got[0].wParam, 100u);

  // A grayed row does nothing; a submenu opens beside its row.
  Click(backend, 110, 105);
  Pump();
  Click(backend, 120, 100 + barH + 2 + 18 + 9);
  EXPECT_TRUE(Pump().empty());
  BackendEvent hover;
  hover.kind = K::MouseMove;
  hover.x = 120;
  hover.y = 100 + barH + 2 + 36 + 9;
  backend->Inject(hover);
  Pump();
  UserFlushPresents();
  // The submenu's first row lies right of the drop-down, level with "More".
  int subX = 100 + 60 - 2 + 20;
  Click(backend, subX, 100 + barH + 2 + 36 + 9);
  got = Pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, 102u);

  // Esc closes an open menu; the next click goes to the client again.
  Click(backend, 110, 105);
  Pump();
  BackendEvent esc;
  esc.kind = K::KeyDown;
  esc.vk = VK_ESCAPE;
  backend->Inject(esc);
  EXPECT_TRUE(Pump().empty());
  Click(backend, 150, 140);
  got = Pump();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(got[1].lParam, MAKELPARAM(50, 40 - barH));
}

}  // namespace

namespace {

using UserMenuTextTest = UserTest;

TEST_F(UserMenuTextTest, TheBarShowsItsTextsInTheInterfaceFont) {
  UserSetUiText(nullptr, nullptr);
  int width = UiTextWidth("File", 4);
  EXPECT_GT(width, 0);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "Open");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  SetMenu(w, bar);
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  const GdiSurface* image = UserComposeWindow(w);
  ASSERT_NE(image, nullptr);
  int dark = 0;
  for (int y = 0; y < GetSystemMetrics(SM_CYMENU); ++y) {
    for (int x = 0; x < 8 + width + 8; ++x) {
      std::uint32_t p = image->Row(y)[x];
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++dark;
    }
  }
  EXPECT_GT(dark, 5);
}

}  // namespace
