#include <gtest/gtest.h>

#include <string>

#include "platform/user/Input.h"

#include "tests/player/PlayViewFixture.h"
#include "text/inline/InlineElements.h"

using namespace qztest;

namespace {

class PlayViewTEST : public PlayViewFIXTURE {
 protected:
  RECT OuterRect() {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
  }
};

// The placement table on the 800 x 600 virtual screen for a 400 x 300
// window without frame or caption.
TEST_F(PlayViewTEST, PlacementFollowsPosInScreen) {
  struct {
    int pos;
    int x, y;
  } cases[] = {{0, 200, 150}, {1, 0, 0},   {2, 200, 0},   {3, 400, 0}, {4, 0, 150}, {5, 400, 150},
               {6, 0, 300},   {7, 200, 300}, {8, 400, 300}, {9, 0, 0},  {-1, 0, 0}};
  for (const auto& k : cases) {
    auto doc = NewDoc();
    doc->m_pTitleScript->WindowsStyle->PosInScreen = k.pos;
    Make(std::move(doc));
    RECT r = OuterRect();
    EXPECT_EQ(r.left, k.x) << "PosInScreen " << k.pos;
    EXPECT_EQ(r.top, k.y) << "PosInScreen " << k.pos;
    EXPECT_EQ(r.right - r.left, 400) << "PosInScreen " << k.pos;
    EXPECT_EQ(r.bottom - r.top, 300) << "PosInScreen " << k.pos;
    view->DestroyWindow();
    view = nullptr;
  }
}

// With a caption and a sizing border the outer window is larger than the
// client area; placement goes by the outer size.
TEST_F(PlayViewTEST, PlacementOfAFramedWindowGoesByItsOuterSize) {
  struct {
    int pos;
    bool right, bottom, centred;
  } cases[] = {{8, true, true, false}, {0, false, false, true}, {1, false, false, false}};
  for (const auto& k : cases) {
    auto doc = NewDoc();
    WindowSTYLE* ws = doc->m_pTitleScript->WindowsStyle.get();
    ws->BorderStyle = 1;
    ws->HasCaption = 1;
    ws->PosInScreen = k.pos;
    Make(std::move(doc));
    RECT r = OuterRect();
    RECT client{};
    ::GetClientRect(hwnd, &client);
    int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(client.right, 400) << "PosInScreen " << k.pos;
    EXPECT_EQ(client.bottom, 300) << "PosInScreen " << k.pos;
    EXPECT_GT(h, 300) << "PosInScreen " << k.pos;
    int x = k.right ? 800 - w : k.centred ? (800 - w) / 2 : 0;
    int y = k.bottom ? 600 - h : k.centred ? (600 - h) / 2 : 0;
    EXPECT_EQ(r.left, x) << "PosInScreen " << k.pos;
    EXPECT_EQ(r.top, y) << "PosInScreen " << k.pos;
    view->DestroyWindow();
    view = nullptr;
  }
}

TEST_F(PlayViewTEST, StyleAndClientSizeFollowTheWindowSettings) {
  struct {
    const char* what;
    int border, caption, minBox, sizeOption, cx, cy;
    DWORD wanted, refused;
    int clientW, clientH;
  } cases[] = {
      {"caption and sizing border", 1, 1, 0, 1, 400, 300, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME, 0,
       400, 300},
      {"border style 2 adds no sizing border", 2, 1, 0, 1, 400, 300, WS_CAPTION, WS_THICKFRAME, 400, 300},
      {"no caption even with a minimize box", 0, 0, 1, 1, 400, 300, WS_POPUP, WS_CAPTION | WS_MINIMIZEBOX, 400,
       300},
      {"too large is cut to the screen", 0, 0, 0, 1, 2000, 900, WS_POPUP, WS_CAPTION, 800, 600},
      {"size option 0 covers the screen", 0, 0, 0, 0, 100, 100, WS_POPUP | WS_CLIPCHILDREN, WS_CAPTION, 800, 600},
  };
  for (const auto& k : cases) {
    auto doc = NewDoc();
    WindowSTYLE* ws = doc->m_pTitleScript->WindowsStyle.get();
    ws->BorderStyle = k.border;
    ws->HasCaption = k.caption;
    ws->HasMinBox = k.minBox;
    ws->SizeOption = k.sizeOption;
    ws->InitCX = k.cx;
    ws->InitCY = k.cy;
    Make(std::move(doc));
    DWORD style = view->GetStyle();
    EXPECT_EQ(style & k.wanted, k.wanted) << k.what;
    EXPECT_EQ(style & k.refused, 0u) << k.what;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, k.clientW) << k.what;
    EXPECT_EQ(client.bottom, k.clientH) << k.what;
    view->DestroyWindow();
    view = nullptr;
  }
}

TEST_F(PlayViewTEST, OpenTitlesAreKnownWithoutRegardToCase) {
  auto doc = NewDoc();
  doc->SetPathName("/Titles/Demo.QZR", FALSE);
  VelmoraDoc* shared = doc.get();
  Play(std::move(doc));
  EXPECT_EQ(IsTitleOpen("/titles/demo.qzr"), 1);
  int uses = shared->m_nUseCount;
  // A second view on the same document counts as another user.
  auto* second = new PlayFRAME;
  ASSERT_EQ(second->InitPlayer(nullptr, shared, 0, nullptr, nullptr), 1);
  EXPECT_EQ(shared->m_nUseCount, uses + 1);
  second->DestroyWindow();
  EXPECT_EQ(shared->m_nUseCount, uses);
  EXPECT_EQ(IsTitleOpen("/TITLES/DEMO.qzr"), 0) << "every entry of the path goes with a view";
}

TEST_F(PlayViewTEST, DestroyingTheViewEndsPlayAndFreesTheDocument) {
  int calls = 0;
  static int* counter;
  counter = &calls;
  auto doc = NewDoc();
  AddRectObject(AddLoadedPage(*doc, "P"), "r", RECT{10, 10, 50, 50}, 0xFF0000);
  view = new PlayFRAME;
  ASSERT_EQ(view->InitPlayer(nullptr, doc.release(), 1, [] { ++*counter; }, nullptr), 1);
  hwnd = view->m_hWnd;
  int idle = 0;
  static int* idleCount;
  idleCount = &idle;
  ThePlayerHost().addIdleWindow = [](HWND) { return ++*idleCount; };
  ThePlayerHost().removeIdleWindow = [](HWND) { return (*idleCount)--; };
  view->StartTitle(nullptr, 0);
  EXPECT_EQ(idle, 1);
  // Inline pictures of the title's text are looked up through its document
  // while it plays, and never through a freed one.
  EXPECT_EQ(InlinePictureDocument(), view->m_pDoc);
  TickAfter(30);
  view->DestroyWindow();
  view = nullptr;
  EXPECT_EQ(InlinePictureDocument(), nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(idle, 0);
  EXPECT_FALSE(::IsWindow(hwnd));
}

// A still page stops the tick timer only when the application calls the
// tick after every message (which starts it again): a view it could not
// list among its idle windows (the list was full) keeps ticking on its
// timer, or a click on its page would start nothing until the pointer moved.
TEST_F(PlayViewTEST, OnlyAViewCalledAfterEveryMessageStopsItsTimer) {
  for (int listed : {1, 0}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    static int answer;
    answer = listed;
    ThePlayerHost().addIdleWindow = [](HWND) { return answer; };
    ThePlayerHost().removeIdleWindow = [](HWND) { return answer; };
    auto doc = NewDoc();
    AddRectObject(AddLoadedPage(*doc, "P"), "r", RECT{10, 10, 50, 50}, 0xFF0000);
    Play(std::move(doc));
    TickAfter(30);
    TickAfter(30);
    // The tick timer is there to kill only while it still runs.
    EXPECT_EQ(::KillTimer(hwnd, 150) != 0, listed == 0);
    view->DestroyWindow();
    view = nullptr;
  }
}

// A view that paged through its title tells the application, with its
// document, when it closes; a view with no history says nothing.
TEST_F(PlayViewTEST, ClosingAfterPagingTellsTheApplication) {
  static VelmoraDoc* told;
  static int entries;
  told = nullptr;
  entries = -1;
  ThePlayerHost().playerClosed = [](VelmoraDoc* doc, int count) {
    told = doc;
    entries = count;
  };
  Play(NewDoc());
  ASSERT_EQ(view->m_pHistory->GetCount(), 0);
  view->DestroyWindow();
  view = nullptr;
  EXPECT_EQ(told, nullptr);

  auto doc = NewDoc();
  AddLoadedPage(*doc, "P");
  AddLoadedPage(*doc, "Q");
  Play(std::move(doc));
  VelmoraDoc* played = view->m_pDoc;
  ASSERT_NE(view->m_pLayers->GetHeadNode(), nullptr);
  view->GotoNextPage(view->m_pLayers->GetHeadNode(), 0);
  TickAfter(30);
  const int history = view->m_pHistory->GetCount();
  ASSERT_GT(history, 0);
  view->DestroyWindow();
  view = nullptr;
  EXPECT_EQ(told, played);
  EXPECT_EQ(entries, history);
}

TEST_F(PlayViewTEST, ABlackScreenBacksTheWindowUntilItIsDestroyed) {
  auto doc = NewDoc();
  doc->m_pTitleScript->WindowsStyle->BlackScreen = 1;
  Make(std::move(doc));
  ASSERT_NE(view->m_pBackdrop, nullptr);
  HWND backdrop = view->m_pBackdrop->m_hWnd;
  EXPECT_EQ(::GetParent(hwnd), backdrop);
  RECT r{};
  ::GetWindowRect(backdrop, &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_TRUE(::IsWindowVisible(backdrop));
  view->DestroyWindow();
  view = nullptr;
  EXPECT_FALSE(::IsWindow(backdrop));
}

// A backdrop destroyed from outside tells its frame, which then goes on
// without it.
TEST_F(PlayViewTEST, ABackdropDestroyedFirstIsForgotten) {
  auto doc = NewDoc();
  doc->m_pTitleScript->WindowsStyle->BlackScreen = 1;
  Make(std::move(doc));
  ASSERT_NE(view->m_pBackdrop, nullptr);
  HWND backdrop = view->m_pBackdrop->m_hWnd;
  // Taken off the backdrop first, the frame outlives it.
  ::SetParent(hwnd, nullptr);
  ::DestroyWindow(backdrop);
  EXPECT_EQ(view->m_pBackdrop, nullptr);
  EXPECT_FALSE(::IsWindow(backdrop));
  EXPECT_TRUE(::IsWindow(hwnd));
  view->DestroyWindow();
  view = nullptr;
}

// Points and rectangles between client and logical coordinates: the view
// prepares its device contexts with no mapping, so both ways are the same
// and a rectangle comes back normalised.
TEST_F(PlayViewTEST, CoordinateHelpers) {
  Make(NewDoc());
  POINT p{37, -12};
  view->ClientToLogical(&p);
  EXPECT_EQ(p.x, 37);
  EXPECT_EQ(p.y, -12);
  view->LogicalToClient(&p);
  EXPECT_EQ(p.x, 37);
  RECT r{50, 40, 10, 5};
  view->ClientToLogical(&r);
  EXPECT_EQ(r.left, 50);
  view->LogicalToClient(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 40);
  CDC dc;
  HDC screen = ::GetDC(hwnd);
  view->PrepareAttachedDC(&dc, screen);
  EXPECT_EQ(dc.m_hDC, screen);
  dc.Detach();
  ::ReleaseDC(hwnd, screen);
}

TEST_F(PlayViewTEST, MessagesAreSortedBeforeTranslation) {
  auto doc = NewDoc();
  doc->m_pTitleScript->WindowsStyle->PosInScreen = 0;  // at (200, 150)
  Make(std::move(doc));
  struct {
    const char* what;
    UINT message;
    WPARAM wParam;
    HWND to;
    BOOL handled;
  } cases[] = {
      {"a key of the play window goes straight to it", WM_KEYDOWN, 'A', hwnd, TRUE},
      {"a key up as well", WM_KEYUP, 'A', hwnd, TRUE},
      {"num lock is translated as usual", WM_KEYDOWN, 0x90, hwnd, FALSE},
      {"caps lock too", WM_KEYDOWN, 0x14, hwnd, FALSE},
      {"a key of another window", WM_KEYDOWN, 'A', nullptr, FALSE},
      {"a mouse message is not handled", WM_LBUTTONDOWN, 0, hwnd, FALSE},
  };
  for (const auto& k : cases) {
    MSG msg{};
    msg.hwnd = k.to;
    msg.message = k.message;
    msg.wParam = k.wParam;
    EXPECT_EQ(view->PreTranslateMessage(&msg), k.handled) << k.what;
  }
  // Mouse messages carry, in client coordinates, the pointer's place when
  // they were queued: the same as the pointer's place now for one taken at
  // once, where it was made for one that waited while the pointer moved.
  const struct {
    UINT message;
    POINT madeAt, pointerWhenTaken;
  } kMouse[] = {
      {WM_MOUSEMOVE, {230, 170}, {230, 170}},      {WM_LBUTTONDOWN, {230, 170}, {400, 300}},
      {WM_LBUTTONUP, {215, 190}, {205, 155}},      {WM_LBUTTONDBLCLK, {300, 250}, {230, 170}},
      {WM_RBUTTONDOWN, {201, 151}, {500, 400}},    {WM_RBUTTONUP, {260, 160}, {201, 151}},
  };
  for (const auto& k : kMouse) {
    ::SetCursorPos(k.madeAt.x, k.madeAt.y);
    ASSERT_TRUE(::PostMessageA(hwnd, k.message, 0, 0));
    ::SetCursorPos(k.pointerWhenTaken.x, k.pointerWhenTaken.y);
    MSG msg{};
    ASSERT_TRUE(::PeekMessageA(&msg, hwnd, k.message, k.message, PM_REMOVE)) << k.message;
    EXPECT_FALSE(view->PreTranslateMessage(&msg)) << k.message;
    EXPECT_EQ(msg.lParam, static_cast<LPARAM>(((k.madeAt.y - 150) << 16) | (k.madeAt.x - 200))) << k.message;
  }
}

TEST(ScriptErrorText, ArgumentsFollowTheFormatInOrderWithoutLimit) {
  struct {
    const char* format;
    std::string want;
  } cases[] = {
      {"%s line %d: %s", "ctx line 12: bad"},
      {"100%% %s/%d/%s!", "100% ctx/12/bad!"},
      {"%-5s %5d %s", "ctx 12 bad"},
      {"%s line %ld: %s", "ctx line 12: bad"},
      {"%s (%llu) %hs.", "ctx (12) bad."},
      {"%s %5.2ld %zs", "ctx 12 bad"},
      {"no conversions", "no conversions"},
      {"trailing %", "trailing %"},
  };
  for (const auto& k : cases) EXPECT_EQ(FormatScriptError(k.format, "ctx", 12, "bad"), k.want) << k.format;
  std::string longName(1000, 'x');
  EXPECT_EQ(FormatScriptError("%s", longName.c_str(), 0, nullptr), longName);
}

}  // namespace
