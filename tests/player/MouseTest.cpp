// Mouse input through the platform: clicks on buttons of the three kinds,
// hollow objects, drags in a rectangle with their drop, hovering with the
// hovered list's limit, double clicks and the cursor over objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/kernel/Module.h"
#include "platform/lexica/Resources.h"
#include "shapes/MediaObjects.h"
#include "tests/player/InteractionFixture.h"

using namespace qztest;

namespace {

// Both colours have equal red and blue parts, so a probed pixel compares the same in RGB and in
// BGR order.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;

// Each test adds its objects to page "P" and then calls Start, which gives the title away. The raw
// page and object pointers stay in use after that, as keys for looking up what is being played.
class MouseTEST : public InteractionFIXTURE {
 protected:
  void SetUp() override {
    InteractionFIXTURE::SetUp();
    doc = NewDoc();
    page = AddLoadedPage(*doc, "P");
    AddLoadedPage(*doc, "Second");
  }
  // The type is 0 for a push button, 1 for a toggle and 2 for a radio button, and state is the one
  // the button starts in, 1 meaning down. Call it before Start, while the title is still being
  // built.
  ObjectNODE* AddButton(const char* name, RECT box, int type, int state = 0) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    auto* button = new ShapeBUTTON(box.left, box.top, box.right, box.bottom);
    button->BrushColor1 = kMagenta;
    button->ButtonType = type;
    button->CurState = state;
    node->m_nClassCode = CLS_BUTTON_OBJECT;
    node->SetObject(button);
    return node;
  }
  // Reads the state from the object of the playing node, so it works only after Start. The initial
  // -1 is neither up (0) nor down (1), so a property that was not delivered cannot pass for a real
  // state.
  int StateOf(ObjectNODE* o) {
    int state = -1;
    NodeOf(o)->GetObject()->GetInt("CurState", state);
    return state;
  }
  // Moves doc into the player, leaving it null, so the title must be complete by now. The tick
  // lets the page come up, and clearing the log afterwards leaves only what the test itself
  // causes.
  void Start() {
    Play(std::move(doc));
    TickAfter(20);
    runner.log.clear();
  }
  std::unique_ptr<VelmoraDoc> doc;
  PageNODE* page = nullptr;
};

// Toggles and radio buttons run the RBUp program when they go down and the RBDbClk program when
// they come up, although the clicks here are plain ones. The toggle also has an LBDown program,
// which must stay out of the log; only the push button runs its LBDown and LBUp pair.
TEST_F(MouseTEST, ButtonsOfTheThreeKinds) {
  ObjectNODE* push = AddButton("push", RECT{10, 10, 50, 50}, 0);
  SettingsOf(push)->LBDown.reset(Program("push-down"));
  SettingsOf(push)->LBUp.reset(Program("push-up"));
  ObjectNODE* toggle = AddButton("toggle", RECT{60, 10, 100, 50}, 1);
  SettingsOf(toggle)->LBDown.reset(Program("toggle-down"));
  SettingsOf(toggle)->RBUp.reset(Program("toggle-on"));
  SettingsOf(toggle)->RBDbClk.reset(Program("toggle-off"));
  ObjectNODE* r1 = AddButton("r1", RECT{110, 10, 150, 50}, 2);
  SettingsOf(r1)->RBUp.reset(Program("r1-on"));
  SettingsOf(r1)->RBDbClk.reset(Program("r1-off"));
  ObjectNODE* r2 = AddButton("r2", RECT{160, 10, 200, 50}, 2);
  SettingsOf(r2)->RBUp.reset(Program("r2-on"));
  SettingsOf(r2)->RBDbClk.reset(Program("r2-off"));
  Start();
  // The steps build on one another, as states carry over. In the fifth, r1 is still down when r2
  // is clicked, so r1 comes up and runs its program before r2 runs its own. The sixth clicks the
  // radio button that is down, which leaves none of the group down.
  struct STEP {
    POINT at;
    std::vector<std::string> log;
    int states[4];  // push, toggle, r1, r2 afterwards
  } steps[] = {
      {{30, 30}, {"push-down", "push-up"}, {0, 0, 0, 0}},
      {{80, 30}, {"toggle-on"}, {0, 1, 0, 0}},
      {{80, 30}, {"toggle-off"}, {0, 0, 0, 0}},
      {{130, 30}, {"r1-on"}, {0, 0, 1, 0}},
      {{180, 30}, {"r1-off", "r2-on"}, {0, 0, 0, 1}},
      {{180, 30}, {"r2-off"}, {0, 0, 0, 0}},
  };
  for (const STEP& s : steps) {
    runner.log.clear();
    Click(s.at.x, s.at.y);
    EXPECT_EQ(runner.log, s.log) << s.at.x;
    ObjectNODE* objects[] = {push, toggle, r1, r2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(StateOf(objects[i]), s.states[i]) << s.at.x << " button " << i;
    backend->Advance(600);  // no double click
  }
  // A push button pressed and left before the release does not run its
  // button-up response.
  runner.log.clear();
  MoveTo(30, 30);
  Mouse(BackendEvent::Kind::MouseDown, 30, 30);
  EXPECT_EQ(StateOf(push), 1);
  MoveTo(300, 200);
  EXPECT_EQ(StateOf(push), 0) << "the pressed look follows the pointer";
  Mouse(BackendEvent::Kind::MouseUp, 300, 200);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"push-down"}));
}

// A press is cut short by ReleasePushButton while the mouse button is still held, once on a push
// button and once on a toggle.
TEST_F(MouseTEST, ReleasingThePressedButtonPutsOnlyAPushButtonUp) {
  ObjectNODE* push = AddButton("push", RECT{10, 10, 50, 50}, 0);
  ObjectNODE* toggle = AddButton("toggle", RECT{60, 10, 100, 50}, 1);
  Start();
  MoveTo(30, 30);
  Mouse(BackendEvent::Kind::MouseDown, 30, 30);
  ASSERT_EQ(StateOf(push), 1);
  view->ReleasePushButton();
  EXPECT_EQ(StateOf(push), 0);
  EXPECT_EQ(view->m_pPressedButton, nullptr);
  // The release still has to be sent, so that the second half starts with the mouse button up; the
  // wait keeps its press from counting as a double click.
  Mouse(BackendEvent::Kind::MouseUp, 30, 30);
  backend->Advance(600);
  // A toggle keeps its state; only the pressed button is forgotten.
  MoveTo(80, 30);
  Mouse(BackendEvent::Kind::MouseDown, 80, 30);
  // A toggle changes on the press itself, before any release.
  ASSERT_EQ(StateOf(toggle), 1);
  view->ReleasePushButton();
  EXPECT_EQ(StateOf(toggle), 1);
  EXPECT_EQ(view->m_pPressedButton, nullptr);
  Mouse(BackendEvent::Kind::MouseUp, 80, 30);
}

// Pressing r2 first puts up r1, whose program links to "Second", so the page goes away in the
// middle of handling the press. The rest of that press must then be dropped: neither r2-on nor
// r2-down may appear in the log.
TEST_F(MouseTEST, ARadioNeighbourThatLeavesThePageFreesNothingInUse) {
  // Starts down, so that a click on r2 has a neighbour to put up.
  ObjectNODE* r1 = AddButton("r1", RECT{110, 10, 150, 50}, 2, 1);
  auto* off = Program("r1-off");
  off->LinkScript.reset(LinkTo("Second"));
  SettingsOf(r1)->RBDbClk.reset(off);
  ObjectNODE* r2 = AddButton("r2", RECT{160, 10, 200, 50}, 2);
  SettingsOf(r2)->RBUp.reset(Program("r2-on"));
  SettingsOf(r2)->LBDown.reset(Program("r2-down"));
  Start();
  Click(180, 30);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"r1-off"}));
  EXPECT_EQ(ShownPage()->m_strName, CString("Second"));
  TickAfter(20);
  // Nodes taken out of play wait in this queue until a tick; after one it must be empty, and the
  // mouse guard must be back at 0.
  EXPECT_EQ(view->m_pReleaseQueue->GetCount(), 0);
  EXPECT_EQ(ThePlayerGuards().mouseButton, 0);
}

// Objects added later lie on top, so the hollow box covers "below" and is itself covered by
// "solid". The point (50, 50) is in "below" and the hollow box, (170, 170) in "solid", and (120,
// 120) in the hollow box alone.
TEST_F(MouseTEST, ClicksPassThroughHollowObjects) {
  ObjectNODE* below = AddRectObject(page, "below", RECT{10, 10, 100, 100}, kGreen);
  SettingsOf(below)->LBDown.reset(Program("below-down"));
  SettingsOf(below)->LBDbClk.reset(Program("below-double"));
  ObjectNODE* hollow = AddRectObject(page, "hollow", RECT{0, 0, 200, 200}, kMagenta, true);
  // Fill type 0 leaves the box without an inside to hit; the playing node then carries PN_HOLLOW.
  hollow->GetObject()->AsDrawObject()->GetFill()->Type = 0;
  ObjectNODE* solid = AddRectObject(page, "solid", RECT{150, 150, 190, 190}, kMagenta);
  SettingsOf(solid)->RBDown.reset(Program("solid-right"));
  Start();
  EXPECT_TRUE(NodeOf(hollow)->m_nFlags & PN_HOLLOW);
  Click(50, 50);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"below-down"}));
  // The log is not cleared in between, so it also shows that the second press runs the
  // double-click program in place of a second "below-down".
  Click(50, 50);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"below-down", "below-double"})) << "the second click is a double click";
  backend->Advance(600);
  runner.log.clear();
  Mouse(BackendEvent::Kind::MouseDown, 170, 170, 2);
  Mouse(BackendEvent::Kind::MouseUp, 170, 170, 2);
  Click(120, 120);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"solid-right"})) << "nothing below the hollow box at 120, 120";
}

// The box is 40 pixels wide and is gripped at its centre. Moving the pointer to (100, 60) takes it
// to 80..120 by 40..80, which uncovers (30, 30).
TEST_F(MouseTEST, DraggingInsideARectangleStopsAtItsEdges) {
  ObjectNODE* box = AddRectObject(page, "box", RECT{20, 20, 60, 60}, kMagenta);
  auto* drag = new DragAndDROP;
  drag->RangeMode = 1;
  drag->MoveRange.reset(new SimpleMOVE);
  drag->MoveRange->Path.reset(new CDWordArray);
  // The numbers give the range's corners, (0, 0) and (200, 100).
  for (int v : {0, 0, 200, 100}) drag->MoveRange->Path->Add(static_cast<DWORD>(v));
  drag->DragFeedback.reset(Program("drag"));
  drag->DropFeedback.reset(Program("drop"));
  SettingsOf(box)->DragDrop.reset(drag);
  Start();
  MoveTo(40, 40);
  Mouse(BackendEvent::Kind::MouseDown, 40, 40);
  MoveTo(100, 60);
  EXPECT_EQ(Pixel(100, 60), kMagenta);
  EXPECT_EQ(Pixel(30, 30), kWhite);
  // Unbounded, the box would follow to 330..370 by 230..270; the range holds it back, so it covers
  // (200, 100) but does not reach x = 230.
  MoveTo(350, 250);
  EXPECT_EQ(Pixel(200, 100), kMagenta) << "held at the range's corner";
  EXPECT_EQ(Pixel(230, 100), kWhite);
  Mouse(BackendEvent::Kind::MouseUp, 350, 250);
  // Each move with the button held runs the drag program once and the release runs the drop
  // program once; the press alone runs neither.
  EXPECT_EQ(runner.log, (std::vector<std::string>{"drag", "drag", "drop"}));
  EXPECT_EQ(view->m_pDragged, nullptr);
}

TEST_F(MouseTEST, HoveringEntersAndLeavesUpToAHundredObjects) {
  // 101 bands from x = 3i to the right edge: at x = 3i + 1 the topmost is
  // band i and the pointer still lies on all bands before it.
  for (int i = 0; i <= kMaxHoveredNodes; ++i) {
    ObjectNODE* band = AddRectObject(page, "band", RECT{3 * i, 100, 399, 200}, i % 2 ? kMagenta : kGreen);
    SettingsOf(band)->CursorEnter.reset(Program("enter"));
    SettingsOf(band)->CursorOuter.reset(Program("leave"));
    SettingsOf(band)->CursorIndex = 3;
  }
  Start();
  // Each move enters one more band without leaving the earlier ones. The last, at x = 301, finds
  // the list full: its enter program still runs, but the band is not recorded, which is why there
  // is one enter more than there are hovered nodes.
  for (int i = 0; i <= kMaxHoveredNodes; ++i) MoveTo(3 * i + 1, 150);
  EXPECT_EQ(view->m_nHovered, kMaxHoveredNodes);
  EXPECT_EQ(std::count(runner.log.begin(), runner.log.end(), "enter"), kMaxHoveredNodes + 1);
  // The cursor id is 1000 plus the object's CursorIndex, here 3.
  EXPECT_EQ(view->m_nCursorId, 1003);
  runner.log.clear();
  // This point is above all the bands, which begin at y = 100, so the whole list empties in one
  // move.
  MoveTo(5, 20);
  EXPECT_EQ(std::count(runner.log.begin(), runner.log.end(), "leave"), kMaxHoveredNodes)
      << "the 101st gets no leave response";
  EXPECT_EQ(view->m_nHovered, 0);
  EXPECT_EQ(view->m_nCursorId, -1);
}

// The pointer's shape is the one of the object it comes to rest on, from the
// very move that brings it there (one move from elsewhere, straight from
// another object, or off every object), not from the move after it.
TEST_F(MouseTEST, TheCursorChangesAtTheMoveThatReachesAnObject) {
  // The cursors 1000 to 1003 come from this module, so it has to be the resource handle while the
  // title plays.
  HINSTANCE texts = LoadLibraryA(QZ_LEXICA_EN);
  ASSERT_NE(texts, nullptr);
  AfxSetResourceHandle(texts);
  for (int index = 0; index <= 3; ++index) {
    // The boxes start at x = 20, 80, 140 and 200, so (160, 40) lies on the one with index 2.
    ObjectNODE* box = AddRectObject(page, "box", RECT{20 + 60 * index, 20, 60 + 60 * index, 60}, kMagenta);
    SettingsOf(box)->LBDown.reset(Program("down"));
    SettingsOf(box)->CursorIndex = index;
  }
  AddRectObject(page, "still", RECT{20, 100, 60, 140}, kGreen);
  Start();
  auto cursorOf = [&](int id) { return LoadCursorA(texts, MAKEINTRESOURCEA(id)); };
  // If the two lookups gave the same handle, null included, the comparisons below could not tell
  // one box from another.
  ASSERT_NE(cursorOf(1001), cursorOf(1002));
  const HCURSOR arrow = UserStockCursor(IDC_ARROW);
  const struct {
    POINT at;
    HCURSOR shape;
  } steps[] = {
      {{300, 200}, arrow},          {{160, 40}, cursorOf(1002)}, {{40, 40}, cursorOf(1000)},
      {{100, 40}, cursorOf(1001)},  {{220, 40}, cursorOf(1003)}, {{40, 120}, arrow},
      {{220, 40}, cursorOf(1003)},  {{300, 200}, arrow},         {{100, 40}, cursorOf(1001)},
  };
  for (const auto& step : steps) {
    MoveTo(step.at.x, step.at.y);
    EXPECT_EQ(GetCursor(), step.shape) << "at " << step.at.x << ", " << step.at.y;
  }
  // The handle is reset before the module is freed, so that no later resource lookup goes through
  // an unloaded module.
  AfxSetResourceHandle(nullptr);
  FreeLibrary(texts);
}

TEST_F(MouseTEST, WithAProgramRunningTheMouseDoesNothing) {
  ObjectNODE* box = AddRectObject(page, "box", RECT{20, 20, 60, 60}, kMagenta);
  SettingsOf(box)->LBDown.reset(Program("down"));
  Start();
  // With the tick timer gone, only the mouse moves could still change m_nLastTick. Clearing
  // m_bEventsEnabled stands for the running program, and the 100 ms make any tick show as a new
  // time.
  view->KillTimer(kTickTimerId);
  view->m_bEventsEnabled = 0;
  const DWORD lastTick = view->m_nLastTick;
  backend->Advance(100);
  Click(40, 40);
  EXPECT_TRUE(runner.log.empty());
  EXPECT_EQ(view->m_nLastTick, lastTick) << "moves drive no ticks";
  EXPECT_EQ(ThePlayerGuards().mouseButton, 0);
  view->m_bEventsEnabled = 1;
}

// However a response program ends (it goes on, fails, changes the page,
// runs out of memory, or lets out any other exception), the title's events,
// timers and node freeing are back on after it and no script counts as
// running: the next click runs its program again and the page's timed
// program keeps its periods.
TEST_F(MouseTEST, EveryEndOfAProgramGivesTheEventsBack) {
  // Each name is both the program's text and the way it ends; onRun throws for the last two and
  // leaves the others to the runner.
  const char* kEnds[] = {"ok", "fail", "page", "memory", "exception"};
  for (const char* end : kEnds) {
    ObjectNODE* box = AddRectObject(page, "box", RECT{20, 20, 60, 60}, kMagenta);
    SettingsOf(box)->LBDown.reset(Program(end));
    auto* timed = new ScriptARRAY(CLS_TIMEACTION);
    auto* every = new TimeACTION;
    every->StartTime = 1;
    every->Period = 1;
    every->ProgramText = "every";
    timed->Add(every);
    page->GetPageScript()->TimeActions.reset(timed);
    runner.onRun = [](const std::string& text) {
      if (text == "memory") throw std::bad_alloc();
      if (text == "exception") throw std::runtime_error("a built-in failed");
    };
    Start();
    for (int round = 1; round <= 2; ++round) {
      // Apart by more than a double click's time.
      TickAfter(1000);
      Click(40, 40);
      EXPECT_EQ(view->m_bEventsEnabled, 1) << end;
      EXPECT_EQ(view->m_bPageTimersOn, 1) << end;
      EXPECT_EQ(view->m_bReleaseQueueOn, 1) << end;
      EXPECT_EQ(view->m_bScriptRunning, 0) << end;
      // A page change leaves the box behind.
      if (std::string(end) == "page") break;
      // The log is kept across the rounds, so the count equals the round only if the second click
      // ran the program again.
      EXPECT_EQ(std::count(runner.log.begin(), runner.log.end(), std::string(end)), round) << end;
    }
    runner.log.clear();
    TickAfter(300);
    TickAfter(300);
    EXPECT_GE(std::count(runner.log.begin(), runner.log.end(), std::string("every")), 2) << end;
    runner.onRun = nullptr;
    // Each way of ending gets a fresh title and view. The SetUp after the last one also gives the
    // framework's own TearDown something to take down.
    TearDown();
    SetUp();
  }
}

}  // namespace
