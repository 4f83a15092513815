/*
 * Creates windows on the headless backend, sends them messages and checks which handler of which
 * class answered. The window and application classes each hold a row table linked to their base's,
 * and most of their handlers append a line to one shared log, so a test can compare the order of
 * calls across classes. Other tests follow the tie between a window handle and its object, from
 * temporary objects to views that delete themselves. The last part replaces the program's
 * allocation operators, so that a message can be sent while no memory is to be had.
 */
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "MfcFixture.h"

namespace {

// The log outlives a test and the fixture does not empty it, so a test clears it before the calls
// it wants to compare.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class BaseWnd : public CWnd {
 public:
  // Needs a window created with a title, since a null lpszName cannot be appended to a string. The
  // base's answer is passed on because -1 from WM_CREATE would make the creation fail.
  int OnCreate(LPCREATESTRUCTA cs) {
    Calls().push_back(std::string("create ") + cs->lpszName);
    return CWnd::OnCreate(cs);
  }
  void OnPaint() {
    Calls().push_back("base paint");
    // The base handling validates the window; without it the update rectangle checked at the end
    // of the first test would still be there.
    CWnd::OnPaint();
  }
  void OnMouseMove(UINT flags, CPoint p) {
    Calls().push_back("move " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void OnKeyDown(UINT key, UINT repeat, UINT flags) {
    Calls().push_back("key " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags));
  }
  void OnTimer(UINT_PTR id) { Calls().push_back("timer " + std::to_string(id)); }
  // The sum shows that both parameters arrive and that the handler's result gets back to the
  // sender: 2 and 3 give 5.
  LRESULT OnPlayIdle(WPARAM w, LPARAM l) {
    Calls().push_back("idle");
    return static_cast<LRESULT>(w + l);
  }
  // Logs 1 first when the handle in wParam was turned into this very object and not into a
  // temporary one.
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    Calls().push_back("cursor " + std::to_string(wnd == this) + " " + std::to_string(hit) + " " +
                      std::to_string(message));
    return TRUE;
  }
  void OnCommand7() { Calls().push_back("command 7"); }
  void OnCommandRange(UINT id) { Calls().push_back("range " + std::to_string(id)); }

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kBaseRows[] = {
    OnMessage<WM_CREATE, &BaseWnd::OnCreate>(),
    OnMessage<WM_PAINT, &BaseWnd::OnPaint>(),
    OnMessage<WM_MOUSEMOVE, &BaseWnd::OnMouseMove>(),
    OnMessage<WM_KEYDOWN, &BaseWnd::OnKeyDown>(),
    OnMessage<WM_TIMER, &BaseWnd::OnTimer>(),
    OnMessage<0x600, &BaseWnd::OnPlayIdle>(),
    OnMessage<WM_SETCURSOR, &BaseWnd::OnSetCursor>(),
    OnCommand<7, &BaseWnd::OnCommand7>(),
    OnCommandRange<100, 199, &BaseWnd::OnCommandRange>(),
};
// The first member links to the base's table, where the search goes on when no row here fits.
const MessageTable BaseWnd::kMessages{&CWnd::kMessages, kBaseRows, std::size(kBaseRows)};

// Has a row for WM_PAINT alone; timers, keys and commands are answered by BaseWnd's rows through
// the link. Its paint handler calls the base's directly, so one paint logs two lines.
class DerivedWnd : public BaseWnd {
 public:
  void OnPaint() {
    Calls().push_back("derived paint");
    BaseWnd::OnPaint();
  }
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kDerivedRows[] = {
    OnMessage<WM_PAINT, &DerivedWnd::OnPaint>(),
};
const MessageTable DerivedWnd::kMessages{&BaseWnd::kMessages, kDerivedRows, std::size(kDerivedRows)};

// Stands at the end of the command route: an id that no row of the window takes is offered to the
// application object.
class App : public CWinApp {
 public:
  void OnAbout() { Calls().push_back("app about"); }
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kAppRows[] = {
    OnCommand<57664, &App::OnAbout>(),
};
const MessageTable App::kMessages{&CWinApp::kMessages, kAppRows, std::size(kAppRows)};

using MfcMessageMapTest = MfcTest;

TEST_F(MfcMessageMapTest, RowsAnswerByTheirSignatureAndDerivedRowsComeFirst) {
  App app;
  Calls().clear();
  DerivedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  w.UpdateWindow();
  // MK_LBUTTON is 1, and the x of -3 travels as the 16-bit word 0xFFFD, so it has to be
  // sign-extended to be logged as -3 and not 65533.
  w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, 40));
  // The low word of lParam is the repeat count and the high word the flags, so 0x00010001 gives 1
  // and 1; VK_RIGHT is 39.
  w.SendMessage(WM_KEYDOWN, VK_RIGHT, 0x00010001);
  w.SendMessage(WM_TIMER, 150, 0);
  EXPECT_EQ(w.SendMessage(0x600, 2, 3), 5);
  w.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  w.SendMessage(WM_COMMAND, 7, 0);
  w.SendMessage(WM_COMMAND, 142, 0);
  w.SendMessage(WM_COMMAND, 57664, 0);  // no window answers: the application does
  // "create view" leads because WM_CREATE is sent from within CreateEx, before the first message
  // the test sends itself.
  std::vector<std::string> want = {"create view",  "derived paint",     "base paint",  "move 1 -3,40",
                                   "key 39 1 1",   "timer 150",         "idle",        "cursor 1 1 512",
                                   "command 7",    "range 142",         "app about"};
  EXPECT_EQ(Calls(), want);
  // Messages without a row go to the window's default procedure.
  w.SetWindowText("abc");
  EXPECT_EQ(w.GetWindowTextLength(), 3);
  CString text;
  w.GetWindowText(text);
  EXPECT_STREQ(text, "abc");
  // The paint handler's default handling validated the window.
  RECT u{};
  EXPECT_FALSE(GetUpdateRect(w.m_hWnd, &u, FALSE));
  // Kept aside because m_hWnd is null once the window is destroyed, and the lookup below needs the
  // old handle.
  HWND h = w.m_hWnd;
  w.DestroyWindow();
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST_F(MfcMessageMapTest, WindowsWithoutObjectsGetTemporaryOnes) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Plain";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "Plain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // A window made without a CWnd gets a temporary object, the same one on repeated calls, which
  // the permanent lookup does not find. `temp` must not be used after DeleteTempMap.
  CWnd* temp = CWnd::FromHandle(h);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, h);
  EXPECT_EQ(CWnd::FromHandle(h), temp);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  CWnd::DeleteTempMap();
  EXPECT_TRUE(IsWindow(h));  // freeing the temporary object leaves the window
  CWnd owner;
  ASSERT_TRUE(owner.SubclassWindow(h));
  EXPECT_EQ(CWnd::FromHandle(h), &owner);
}

// Reports its own destruction through a flag of the test, which therefore has to outlive the view.
class SelfDeletingView : public CScrollView {
 public:
  explicit SelfDeletingView(bool* gone) : gone_(gone) {}
  ~SelfDeletingView() override { *gone_ = true; }

 private:
  bool* gone_;
};

TEST_F(MfcMessageMapTest, ViewsDeleteThemselvesWhenTheirWindowGoes) {
  bool gone = false;
  // Must come from the heap and is not deleted here: the view frees itself when its window is
  // destroyed.
  auto* view = new SelfDeletingView(&gone);
  CDocument doc;
  doc.AddView(view);
  EXPECT_EQ(view->GetDocument(), &doc);
  ASSERT_TRUE(view->CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  view->UpdateWindow();  // the view's own paint handler runs OnDraw
  HWND h = view->m_hWnd;
  ::DestroyWindow(h);
  // From here `view` dangles, so the test looks only at the flag and at the document, whose list
  // the view has left.
  EXPECT_TRUE(gone);
  EXPECT_TRUE(doc.GetViews().empty());
}

TEST_F(MfcMessageMapTest, RegisteredClassNamesAreSharedAndHoldTheirSettings) {
  HCURSOR arrow = UserStockCursor(IDC_ARROW);
  // Equal settings give equal names and another style gives another name. The text of `a` must
  // stay valid through the later calls, as it is compared after them.
  LPCSTR a = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, arrow);
  LPCSTR b = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, arrow);
  LPCSTR c = AfxRegisterWndClass(CS_DBLCLKS, arrow);
  EXPECT_STREQ(a, b);
  EXPECT_STRNE(a, c);
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(nullptr, a, &wc));
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(wc.hCursor, arrow);
}

// Windows get the same messages many times a second (the idle message,
// timers, the mouse): each class's answer to a message is searched for once,
// and classes sharing a message keep their own answers (the derived paint
// row, the base one), rows or none. Commands answer by id and are searched
// each time.
TEST_F(MfcMessageMapTest, EachClassSearchesItsTableOncePerMessage) {
  App app;
  BaseWnd base;
  DerivedWnd derived;
  ASSERT_TRUE(base.CreateEx(0, nullptr, "base", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
  ASSERT_TRUE(derived.CreateEx(0, nullptr, "derived", WS_POPUP, 50, 0, 40, 30, nullptr, nullptr));
  constexpr UINT kUnanswered = 0x7A1;  // no row: the default procedure answers
  const UINT messages[] = {WM_PAINT, WM_TIMER, 0x600, kUnanswered};
  // A first round: every class and message may be searched once.
  for (CWnd* w : {static_cast<CWnd*>(&base), static_cast<CWnd*>(&derived)})
    for (UINT m : messages) w->SendMessage(m, 0, 0);
  // Drops the lines of the warm-up round, so that the log holds just the 50 counted rounds.
  Calls().clear();
  const std::size_t before = CCmdTarget::RowSearches();
  for (int round = 0; round < 50; ++round) {
    for (CWnd* w : {static_cast<CWnd*>(&base), static_cast<CWnd*>(&derived)}) {
      // Only 0x600 has a handler with a result, 4 + 5 = 9; the other messages answer 0, with or
      // without a row.
      for (UINT m : messages) EXPECT_EQ(w->SendMessage(m, 4, 5), m == 0x600 ? 9 : 0);
    }
  }
  EXPECT_EQ(CCmdTarget::RowSearches(), before) << "answers already found were searched for again";
  // One round logs seven lines: three from the base window and four from the derived one, whose
  // paint logs twice. The unanswered message logs nothing.
  std::vector<std::string> round = {"base paint", "timer 4", "idle", "derived paint", "base paint", "timer 4", "idle"};
  ASSERT_EQ(Calls().size(), 50 * round.size());
  EXPECT_EQ(std::vector<std::string>(Calls().begin(), Calls().begin() + static_cast<long>(round.size())), round);
  EXPECT_EQ(std::vector<std::string>(Calls().end() - static_cast<long>(round.size()), Calls().end()), round);
  // Commands: by id, each a search of its own.
  Calls().clear();
  const std::size_t beforeCommands = CCmdTarget::RowSearches();
  derived.SendMessage(WM_COMMAND, 7, 0);
  derived.SendMessage(WM_COMMAND, 150, 0);
  derived.SendMessage(WM_COMMAND, 7, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"command 7", "range 150", "command 7"}));
  // Three commands add three, though their rows stand in the base's table: going along the linked
  // tables counts as one search. The repeated id 7 is searched for again.
  EXPECT_EQ(CCmdTarget::RowSearches(), beforeCommands + 3);
  base.DestroyWindow();
  derived.DestroyWindow();
}

}  // namespace

// Memory running out: while `gShort` is set every allocation of the program
// fails, as it does while a title holds all the memory.
namespace {

// Reaches what is allocated through operator new; direct calls of malloc still succeed.
bool gShort = false;

// A size of 0 is raised to 1 because malloc(0) may return null, which would be taken here for a
// lack of memory.
void* TakeUnlessShort(std::size_t size) {
  if (gShort) throw std::bad_alloc();
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// These replace the operators for the whole program, other tests included, so gShort must be false
// again before a test ends.
void* operator new(std::size_t size) { return TakeUnlessShort(size); }
void* operator new[](std::size_t size) { return TakeUnlessShort(size); }
// Memory comes from malloc above, so each form of delete has to hand it to free; the sized forms
// have no use for the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A class whose answers nothing has asked for yet.
class ShortWnd : public CWnd {
 public:
  int ticks = 0;
  // Answers 7 so that a result from this row differs from the 0 that unanswered messages give.
  LRESULT OnTick(WPARAM w, LPARAM) {
    ticks += static_cast<int>(w);
    return 7;
  }
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kShortRows[] = {
    OnMessage<0x640, &ShortWnd::OnTick>(),
};
const MessageTable ShortWnd::kMessages{&CWnd::kMessages, kShortRows, std::size(kShortRows)};

// A message first sent while memory is short is answered by its row, again
// and again, and its answer is kept once memory is there.
TEST_F(MfcMessageMapTest, AMessageFirstSentWhileMemoryIsShortIsAnswered) {
  App app;
  ShortWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "short", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
  // A plain array, so that storing the answers allocates nothing while memory is short; the checks
  // wait until gShort is off for the same reason.
  LRESULT answers[3] = {};
  gShort = true;
  for (LRESULT& a : answers) a = w.SendMessage(0x640, 1, 0);
  gShort = false;
  EXPECT_EQ(answers[0], 7);
  EXPECT_EQ(answers[2], 7);
  EXPECT_EQ(w.ticks, 3);
  // The first send with memory available may still search and store its answer; only the next one
  // is held to adding no search.
  EXPECT_EQ(w.SendMessage(0x640, 1, 0), 7);
  const std::size_t before = CCmdTarget::RowSearches();
  EXPECT_EQ(w.SendMessage(0x640, 1, 0), 7);
  EXPECT_EQ(CCmdTarget::RowSearches(), before) << "the answer was kept once memory was there";
  w.DestroyWindow();
}

}  // namespace
