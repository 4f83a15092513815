/*
 * Drives menus through Win32 calls and through pointer and key events injected into the headless
 * backend, then checks the resulting messages, rectangles and pixels. Injected input takes effect
 * as the queue is pumped, so the input tests inject, pump, and then look at the messages the pump
 * returned or at the fixture's log. Tests that read pixels flush the presents or compose the
 * window first. Click points are worked out from the window's position, the bar's height and the
 * height of the drop-down's rows.
 */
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
  // The lookup by command starts at the bar yet finds the item inside its popup. The length is 4 +
  // 1 + 6 = 11, the tab included and the terminating zero not.
  EXPECT_EQ(GetMenuStringA(bar, 100, text, sizeof text, MF_BYCOMMAND), 11);
  EXPECT_STREQ(text, "Open\tCtrl+O");
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  // Graying through the bar also reaches into the popup, as the state read from the popup itself
  // shows next.
  EnableMenuItem(bar, 100, MF_GRAYED);
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

  HWND w = Make(WS_POPUP | WS_CAPTION, 0, 0, 200, 150);
  RECT before{};
  GetClientRect(w, &before);
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  RECT after{};
  GetClientRect(w, &after);
  // The bar is taken from the window's own height: the window keeps its size and the client area
  // gets shorter.
  EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
  RECT adjusted{0, 0, 100, 100};
  AdjustWindowRect(&adjusted, WS_POPUP, TRUE);
  // A plain popup style adds no border, so the menu flag alone moves the top edge up from 0.
  EXPECT_EQ(adjusted.top, -GetSystemMetrics(SM_CYMENU));
  // Destroying the bar destroys the popup attached to it as well, and the window no longer reports
  // a menu.
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_EQ(GetMenu(w), nullptr);
}

}  // namespace

namespace {

using UserMenuBarTest = UserTest;
using K = BackendEvent::Kind;

// Queues a move, a press and a release of the left button at one screen point. Nothing reacts
// until the caller pumps.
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

// Empties the queue, dispatching each message and returning those other than WM_PAINT. Paints are
// still dispatched, since an unhandled one would keep coming back and the loop would not end.
// Input the menu consumes does not appear in the result.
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
  // The window has no border or caption, so its client area starts exactly one bar height below
  // its top at 100.
  EXPECT_EQ(client.y, 100 + barH);

  // The bar is drawn above the client area in the native window.
  UserFlushPresents();
  const auto* native = backend->Window(backend->TopWindow());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->spec.y, 100);
  EXPECT_EQ(native->image.height, 150);
  // Column 150 lies well right of the only item, which ends at 8 + 28 + 8 = 44, so this pixel is
  // bare bar background.
  EXPECT_EQ(native->image.Row(2)[150], 0xD4D0C8u);

  // Open "File" (the first item, 8 + 4 x 7 + 8 pixels wide), pick "Open".
  log.clear();
  // The point is 10 pixels into the item and 5 below the window's top, so it falls on the bar.
  Click(backend, 110, 105);
  std::vector<MSG> got = Pump();
  EXPECT_TRUE(got.empty());  // the bar click is not a client message
  EXPECT_FALSE(Got(WM_INITMENUPOPUP).empty());
  // Rows start 2 pixels below the bar and are 18 high, so adding 9 hits the middle of the first;
  // the second and third rows add 18 and 36 more.
  Click(backend, 120, 100 + barH + 2 + 9);  // the first row
  got = Pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(got[0].wParam, 100u);

  // A grayed row does nothing; a submenu opens beside its row.
  Click(backend, 110, 105);
  Pump();
  // The drop-down stays open after this click: the hover that follows uses it without opening it
  // again.
  Click(backend, 120, 100 + barH + 2 + 18 + 9);
  EXPECT_TRUE(Pump().empty());
  BackendEvent hover;
  hover.kind = K::MouseMove;
  hover.x = 120;
  hover.y = 100 + barH + 2 + 36 + 9;
  // Moving over the row is enough to open its submenu; no press is needed.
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
  // The menu takes the Esc itself, so no key message comes out of the queue.
  EXPECT_TRUE(Pump().empty());
  Click(backend, 150, 140);
  got = Pump();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  // The screen point (150, 140) less the client origin (100, 100 + barH) gives (50, 40 - barH).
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
    // The scan covers just the item's box, the measured text with 8 pixels of padding on either
    // side.
    for (int x = 0; x < 8 + width + 8; ++x) {
      std::uint32_t p = image->Row(y)[x];
      // A pixel counts as dark when all three colour channels are below 0x60, which leaves out the
      // light bar background.
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++dark;
    }
  }
  EXPECT_GT(dark, 5);
}

}  // namespace

namespace {

using UserMenuKeysTest = UserTest;
using K = BackendEvent::Kind;

// Presses and releases are separate events, so a case can hold Alt down while another key goes by.
void Key(HeadlessBackend* b, unsigned vk, bool down) {
  BackendEvent e;
  e.kind = down ? K::KeyDown : K::KeyUp;
  e.vk = vk;
  b->Inject(e);
}

std::vector<MSG> PumpKeys() { return DrainMessages(); }

// Keeps just the command ids, in order. Other messages are ignored, such as those of an Enter that
// reaches the window once the menu is closed.
std::vector<WPARAM> Commands(const std::vector<MSG>& got) {
  std::vector<WPARAM> out;
  for (const MSG& m : got)
    if (m.message == WM_COMMAND) out.push_back(m.wParam);
  return out;
}

// The bar opens from the keyboard: F10 or Alt alone opens its first item,
// Alt with a marked letter the item it marks; arrows, letters, Enter and Esc
// work inside.
TEST_F(UserMenuKeysTest, TheKeyboardOpensTheBarAndChoosesCommands) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU edit = CreatePopupMenu();
  HMENU more = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "&Open");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING | MF_GRAYED, 101, "&Gone");
  AppendMenuA(file, MF_STRING, 102, "E&xit");
  AppendMenuA(edit, MF_STRING, 200, "&Copy");
  AppendMenuA(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
  AppendMenuA(more, MF_STRING, 300, "&Deep");
  AppendMenuA(more, MF_STRING, 301, "D&eeper");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
  HWND w = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
  SetMenu(w, bar);
  // Keys go to the focus window, so the window that owns the bar must have it before any case
  // runs.
  SetFocus(w);
  PumpKeys();
  struct Case {
    const char* what;
    // Each pair is a key and whether it goes down (true) or up (false).
    std::vector<std::pair<unsigned, bool>> keys;
    // The full list of ids expected, in order; an empty list means that no command may be posted.
    std::vector<WPARAM> commands;
  };
  // For example, in the case that goes into a submenu and back, Alt+E opens Edit on Copy, Down
  // reaches More, Right enters it, Left returns to More, Up goes to Copy and Enter posts 200.
  const Case cases[] = {
      {"F10, Enter takes the first row", {{VK_F10, true}, {VK_F10, false}, {VK_RETURN, true}}, {100}},
      {"Alt alone, Down skips the separator and the grayed row",
       {{VK_MENU, true}, {VK_MENU, false}, {VK_DOWN, true}, {VK_RETURN, true}},
       {102}},
      {"Up wraps to the last row", {{VK_F10, true}, {VK_F10, false}, {VK_UP, true}, {VK_RETURN, true}}, {102}},
      {"Right moves to the next bar item", {{VK_F10, true}, {VK_F10, false}, {VK_RIGHT, true}, {VK_RETURN, true}},
       {200}},
      {"Left wraps along the bar", {{VK_F10, true}, {VK_F10, false}, {VK_LEFT, true}, {VK_RETURN, true}}, {200}},
      {"Alt+E then a letter", {{VK_MENU, true}, {'E', true}, {'E', false}, {VK_MENU, false}, {'C', true}}, {200}},
      {"a submenu by letter, then its letter",
       {{VK_MENU, true}, {'E', true}, {'E', false}, {VK_MENU, false}, {'M', true}, {'E', true}},
       {301}},
      {"Right into a submenu, Left back out",
       {{VK_MENU, true}, {'E', true}, {VK_MENU, false}, {VK_DOWN, true}, {VK_RIGHT, true}, {VK_LEFT, true},
        {VK_UP, true}, {VK_RETURN, true}},
       {200}},
      {"a grayed row's letter does nothing", {{VK_F10, true}, {VK_F10, false}, {'G', true}, {VK_ESCAPE, true}}, {}},
      {"Esc closes without a command", {{VK_F10, true}, {VK_F10, false}, {VK_ESCAPE, true}, {VK_RETURN, true}}, {}},
      {"Alt used with another key opens nothing",
       {{VK_MENU, true}, {VK_SHIFT, true}, {VK_SHIFT, false}, {VK_MENU, false}, {VK_RETURN, true}},
       {}},
      {"Alt with a letter no item marks opens nothing", {{VK_MENU, true}, {'Q', true}, {VK_MENU, false}, {VK_RETURN, true}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<WPARAM> got;
    for (auto [vk, down] : c.keys) {
      // The queue is drained after each key, and ids are gathered over the whole case, so a
      // command posted too early or twice fails it too.
      Key(backend, vk, down);
      for (WPARAM id : Commands(PumpKeys())) got.push_back(id);
    }
    EXPECT_EQ(got, c.commands);
    // Whatever the case left open is closed before the next one.
    Key(backend, VK_ESCAPE, true);
    Key(backend, VK_ESCAPE, false);
    // What this Esc produces is thrown away, so it cannot count towards the next case.
    PumpKeys();
  }
}

// Labels show without their '&' marks; the marked letter is underlined.
TEST_F(UserMenuKeysTest, MarkedLettersAreUnderlinedAndTheMarkIsNotShown) {
  HMENU bar = CreateMenu();
  HMENU a = CreatePopupMenu();
  HMENU b = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(a), "&File");
  // The same label without a mark serves as the control: equal in width, but with no underline
  // expected.
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(b), "File");
  HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 100);
  SetMenu(w, bar);
  PumpKeys();
  UserFlushPresents();
  const auto* native = backend->Window(backend->TopWindow());
  ASSERT_NE(native, nullptr);
  const int h = GetSystemMetrics(SM_CYMENU);
  // Both items are as wide as "File": the second starts where the first ends.
  const int item = 8 + UiTextWidth("File", 4) + 8;
  // Counts the pure black pixels of row y from x0 up to but not including x1, ignoring the top
  // byte of each pixel.
  auto dark = [&](int x0, int x1, int y) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += (native->image.Row(y)[x] & 0xFFFFFF) == 0;
    return n;
  };
  // Rows count from 0 at the window's top, so this is the fourth row from the bottom of the bar.
  const int underline = h - 1 - 3;
  EXPECT_GT(dark(8, 8 + UiTextWidth("F", 1), underline), 0);
  EXPECT_EQ(dark(item + 8, item + 8 + UiTextWidth("F", 1), underline), 0);
  // From just past the F to the end of the label the row holds no black, so the line is under the
  // marked letter alone.
  EXPECT_EQ(dark(8 + UiTextWidth("F", 1) + 1, item - 8, underline), 0);
}

}  // namespace
