// Responses and their effect lists, timed responses, queued commands, key
// responses taking turns and the title menu, with the fake program runner.
#include <gtest/gtest.h>

#include "platform/user/Menu.h"
#include "player/KeysMenu.h"
#include "player/PageEntry.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "tests/player/InteractionFixture.h"

using namespace qztest;

namespace {

// Red and blue are equal in both colours, so a pixel check gives the same answer whichever order
// the channels are stored in.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;

class EffectsTEST : public InteractionFIXTURE {
 protected:
  // Page "First" with a shown magenta box "box" at (20, 20, 80, 80), a
  // hidden green box "hidden" at (120, 20, 180, 80), and page "Second".
  void PlayTwoPages() {
    // The document is handed over to Play, so the raw pointers to its pages and objects are taken
    // before that. They belong to this document only: a test that loops has to call PlayTwoPages
    // again after TearDown and SetUp.
    auto doc = NewDoc();
    first = AddLoadedPage(*doc, "First");
    box = AddRectObject(first, "box", RECT{20, 20, 80, 80}, kMagenta);
    hidden = AddRectObject(first, "hidden", RECT{120, 20, 180, 80}, kGreen);
    hidden->m_nStateMask = 1;
    second = AddLoadedPage(*doc, "Second");
    AddRectObject(second, "other", RECT{20, 20, 80, 80}, kGreen);
    Play(std::move(doc));
    TickAfter(20);
    // The layer is read after the first tick, once the page is in play. Tests pass it to
    // RunResponse as the page the response belongs to.
    layer = view->m_pLayers->GetHeadNode();
  }
  // A move of "box" along (0, 0)-(250, 50) at 400 pixels a second, once.
  SimpleMOVE* AddBoxMove(FeedbackSCRIPT* response) {
    // The box's centre is (50, 50), so the way to (250, 50) is 200 pixels long: at 400 pixels a
    // second the move takes 500 ms, or 25 ticks of 20 ms.
    auto* move = AddAction<SimpleMOVE>(response, CLS_SIMPLEMOVE);
    move->ObjectName = "box";
    move->InsertPathPoint(0, 0, 0);
    move->InsertPathPoint(1, 250, 50);
    move->Speed = 400;
    move->Times = 1;
    move->Mode = 0;
    return move;
  }
  PageNODE* first = nullptr;
  PageNODE* second = nullptr;
  ObjectNODE* box = nullptr;
  ObjectNODE* hidden = nullptr;
  PlayPAGE* layer = nullptr;
};

TEST_F(EffectsTEST, OrderSaysWhetherTheProgramOrTheEffectComesFirst) {
  // Order 0 runs the program before the effect list, order 1 after it. The "page" program
  // therefore cancels the effects and the link only with order 0; with order 1 the effects have
  // already started and the link is still followed. An empty or failing program holds nothing
  // back.
  struct CASE {
    int order;
    const char* program;
    bool shown;   // the effect list ran (it shows "hidden")
    bool linked;  // the link was followed
  } cases[] = {
      {0, "ok", true, true},      {1, "ok", true, true},        {0, "page", false, false},
      {1, "page", true, true},    {0, "", true, true},           {0, "fail", true, true},
  };
  for (const CASE& k : cases) {
    PlayTwoPages();
    std::unique_ptr<FeedbackSCRIPT> response(Program(k.program));
    response->Order = k.order;
    AddAction<SimpleAPPEAR>(response.get(), CLS_SIMPLEAPPEAR)->ObjectName = "hidden";
    // The delay gives the list something to wait for after RunResponse returns, so "hidden" can be
    // checked first and the link 200 ms later.
    AddAction<SimpleDELAY>(response.get(), CLS_SIMPLEDELAY)->DelayTime = 1;
    response->LinkScript.reset(LinkTo("Second"));
    view->RunResponse(response.get(), layer, nullptr);
    // A response that was cut short may leave no node for "hidden"; the null test counts that as
    // not shown.
    PlayNODE* node = NodeOf(hidden);
    EXPECT_EQ(node && (node->m_nFlags & PN_SHOWN), k.shown) << k.order << " " << k.program;
    for (int i = 0; i < 10; ++i) TickAfter(20);
    EXPECT_EQ(ShownPage() == second, k.linked) << k.order << " " << k.program;
    // The framework sets the fixture up once per test, so each case replaces it by hand. Ending on
    // SetUp leaves a live fixture for the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(EffectsTEST, AProgramRunsWithEventsOffAndCompilesOnce) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(Program("ok"));
  view->RunResponse(response.get(), layer, nullptr);
  view->RunResponse(response.get(), layer, nullptr);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"ok", "ok"}));
  // The runner notes the events switch at each run: it must be 0 while a program runs and back at
  // 1 once RunResponse has returned.
  EXPECT_EQ(runner.eventsSeen, (std::vector<int>{0, 0}));
  EXPECT_EQ(runner.texts.size(), 1u) << "compiled once";
  EXPECT_EQ(view->m_bEventsEnabled, 1);
  EXPECT_EQ(view->m_bReleaseQueueOn, 1);
  // A compile error runs nothing.
  std::unique_ptr<FeedbackSCRIPT> broken(Program("syntax"));
  view->RunResponse(broken.get(), layer, nullptr);
  EXPECT_EQ(runner.log.size(), 2u);
}

TEST_F(EffectsTEST, FlashModeZeroPassesThroughSixPhases) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  auto* flash = AddAction<SimpleFLASH>(response.get(), CLS_SIMPLEFLASH);
  flash->ObjectName = "box";
  flash->Mode = 0;
  flash->Times = 3;
  // Three flashes in 10 tenths of a second make six phases of about 167 ms, hidden and visible by
  // turns, starting with hidden.
  flash->During = 10;
  response->EffectScript->Concurrent = 1;
  const DWORD start = view->GetPlayTime();
  view->RunResponse(response.get(), layer, nullptr);
  PlayNODE* node = NodeOf(box);
  // Each time lies near the middle of its phase, so rounding at the borders cannot matter: 80 is
  // in 0-167, 250 in 167-333, and so on up to 920 in 833-1000.
  const int at[] = {80, 250, 420, 580, 750, 920};
  for (int i = 0; i < 6; ++i) {
    // This advances by what is left until the wanted time, counted from the start of the response.
    // The times must rise, because the difference is unsigned.
    backend->Advance(start + at[i] - view->GetPlayTime());
    ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
    const bool hiddenPhase = i % 2 == 0;
    EXPECT_EQ((node->m_nFlags & PN_FLASH_HIDDEN) != 0, hiddenPhase) << "phase " << i;
    EXPECT_EQ(Pixel(50, 50), hiddenPhase ? kWhite : kMagenta) << "phase " << i;
  }
  // 920 + 100 passes the end at 1000 ms. One more tick follows before the box must be visible and
  // the list gone.
  TickAfter(100);
  TickAfter(20);
  EXPECT_FALSE(node->m_nFlags & PN_FLASH_HIDDEN);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0) << "the list ended";
}

TEST_F(EffectsTEST, ARunningConcurrentListIsNotStartedTwice) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  AddAction<SimpleDELAY>(response.get(), CLS_SIMPLEDELAY)->DelayTime = 10;
  response->EffectScript->Concurrent = 1;
  // No tick comes between the two calls, so the delay is still running at the second one and the
  // count has to stay at 1.
  view->RunResponse(response.get(), layer, nullptr);
  view->RunResponse(response.get(), layer, nullptr);
  EXPECT_EQ(view->m_pEffects->GetCount(), 1);
  // A sequential one steps its list once more instead.
  response->EffectScript->Concurrent = 0;
  // This is a new response, so its first run adds a second list beside the one still waiting: 1 +
  // 1 = 2. A restart by the second run would make it 3.
  std::unique_ptr<FeedbackSCRIPT> sequential(new FeedbackSCRIPT);
  AddAction<SimpleDELAY>(sequential.get(), CLS_SIMPLEDELAY)->DelayTime = 10;
  view->RunResponse(sequential.get(), layer, nullptr);
  view->RunResponse(sequential.get(), layer, nullptr);
  EXPECT_EQ(view->m_pEffects->GetCount(), 2);
}

TEST_F(EffectsTEST, ASequentialListWalksOnThroughStepsThatNeedNoTime) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  AddAction<SimpleERASE>(response.get(), CLS_SIMPLEERASE)->ObjectName = "box";
  // Even a delay of 0 does not end within the call that reaches it, so it splits the list: the
  // erase happens inside RunResponse, the offset and the appear only on later ticks.
  AddAction<SimpleDELAY>(response.get(), CLS_SIMPLEDELAY)->DelayTime = 0;
  auto* offset = AddAction<SimpleOFFSET>(response.get(), CLS_SIMPLEOFFSET);
  offset->ObjectName = "hidden";
  // The offset is applied while the object is still hidden. Its box goes from x 120-180 to
  // 220-280, which is why the probes below are at 250 (new centre) and 150 (old centre).
  offset->OffDx = 100;
  AddAction<SimpleAPPEAR>(response.get(), CLS_SIMPLEAPPEAR)->ObjectName = "hidden";
  view->RunResponse(response.get(), layer, nullptr);
  EXPECT_EQ(Pixel(50, 50), kWhite) << "the erase with no exit time hid the box at once";
  EXPECT_FALSE(NodeOf(hidden)->m_nFlags & PN_SHOWN) << "the delay waits for the next tick";
  TickAfter(20);
  TickAfter(20);
  TickAfter(20);
  EXPECT_TRUE(NodeOf(hidden)->m_nFlags & PN_SHOWN);
  EXPECT_EQ(Pixel(250, 50), kGreen) << "moved by 100 pixels, then shown";
  EXPECT_EQ(Pixel(150, 50), kWhite);
}

// An appear of a windowed video or a Flash movie whose node is neither
// shown nor waiting has nothing to start; its step ends at its next advance
// rather than at once, so the action after it waits for the next tick.
TEST_F(EffectsTEST, AnAppearOfAMediaObjectWithNothingWaitingEndsAtItsNextAdvance) {
  RegisterMediaObjectClasses();
  for (int code : {CLS_VIDEO_OBJECT, CLS_FLASH_OBJECT}) {
    SCOPED_TRACE(code);
    auto doc = NewDoc();
    first = AddLoadedPage(*doc, "First");
    hidden = AddRectObject(first, "hidden", RECT{120, 20, 180, 80}, kGreen);
    hidden->m_nStateMask = 1;
    ObjectNODE* media = AddRectObject(first, "media", RECT{20, 20, 80, 80}, 0);
    // The rectangle is swapped for a media object: the old object is deleted first, and the class
    // code has to change together with the object it describes.
    delete media->GetObject();
    media->m_nClassCode = static_cast<WORD>(code);
    if (code == CLS_VIDEO_OBJECT) {
      auto* clip = new ObjectANIMATE("clip.avi");
      // With CanOverlay at 0 the clip plays in a window of its own rather than being drawn into
      // the page.
      clip->CanOverlay = 0;
      media->SetObject(clip);
    } else {
      media->SetObject(new ObjectFLASH("movie.swf"));
    }
    media->m_nStateMask = 1;
    Play(std::move(doc));
    TickAfter(20);
    layer = view->m_pLayers->GetHeadNode();
    // Entering the page leaves a waiting node for the hidden medium. Freeing it brings about the
    // case under test, where the appear finds a node neither shown nor waiting.
    MciNODE* waiting = view->FindWaitingMedia(media, 1);
    ASSERT_NE(waiting, nullptr);
    view->FreeNode(waiting);
    std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
    AddAction<SimpleAPPEAR>(response.get(), CLS_SIMPLEAPPEAR)->ObjectName = "media";
    AddAction<SimpleAPPEAR>(response.get(), CLS_SIMPLEAPPEAR)->ObjectName = "hidden";
    view->RunResponse(response.get(), layer, nullptr);
    EXPECT_FALSE(NodeOf(hidden)->m_nFlags & PN_SHOWN);
    for (int i = 0; i < 3; ++i) TickAfter(20);
    EXPECT_TRUE(NodeOf(hidden)->m_nFlags & PN_SHOWN);
    TearDown();
    SetUp();
  }
}

TEST_F(EffectsTEST, RepeatedListsRunTheirRoundsThenFollowTheLink) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  auto* offset = AddAction<SimpleOFFSET>(response.get(), CLS_SIMPLEOFFSET);
  offset->ObjectName = "box";
  offset->OffDy = 10;
  AddAction<SimpleDELAY>(response.get(), CLS_SIMPLEDELAY)->DelayTime = 1;
  response->EffectScript->Repeatable = 1;
  response->EffectScript->RepTimes = 3;
  response->LinkScript.reset(LinkTo("Second"));
  view->RunResponse(response.get(), layer, nullptr);
  // The loop stops at the tick that empties the effect list, so the page check below also shows
  // that the link is followed in that same tick. The limit of 30 ticks keeps a list that never
  // ends from hanging the test.
  for (int i = 0; i < 30 && view->m_pEffects->GetCount(); ++i) TickAfter(40);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  EXPECT_EQ(ShownPage(), second);
}

TEST_F(EffectsTEST, MovesAndRotationsRunToTheirEnd) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  AddBoxMove(response.get());
  view->RunResponse(response.get(), layer, nullptr);
  // 40 ticks are 800 ms, enough for the 500 ms of the move.
  for (int i = 0; i < 40 && view->m_pEffects->GetCount(); ++i) TickAfter(20);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  // The track starts at the box's centre (50, 50) and ends at (250, 50).
  EXPECT_EQ(Pixel(250, 50), kMagenta);
  EXPECT_EQ(Pixel(50, 50), kWhite);
}

TEST_F(EffectsTEST, AMoveWhosePathHasNoCurveFlagsLeavesItsObjectInPlace) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  // Only the curve flags are removed; the path points stay. The step must then end without moving
  // the box, and the list must end with it.
  AddBoxMove(response.get())->CurveFlag.reset();
  view->RunResponse(response.get(), layer, nullptr);
  // 10 ticks are 200 ms, less than the 500 ms a full move takes, so a move that really ran would
  // still be in the list.
  for (int i = 0; i < 10 && view->m_pEffects->GetCount(); ++i) TickAfter(20);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  EXPECT_EQ(Pixel(50, 50), kMagenta);
}

TEST_F(EffectsTEST, CommandsRunThePageCommandResponsesOnce) {
  PlayTwoPages();
  auto* commands = new ScriptARRAY(CLS_COMMANDSCRIPT);
  auto* again = new CommandSCRIPT;
  again->Command = "again";
  again->ProgramText = "again";
  // Its effect queues the same command: it waits for the next tick.
  auto* queue = AddAction<SimpleCOMMAND>(again, CLS_SIMPLECOMMAND);
  queue->Command = "again";
  commands->Add(again);
  // This command differs from the queued one only in its capital letter. "case" must never appear
  // in the log, since command names are matched by exact case.
  auto* other = new CommandSCRIPT;
  other->Command = "Again";
  other->ProgramText = "case";
  commands->Add(other);
  first->GetPageScript()->CommandActions.reset(commands);
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  AddAction<SimpleCOMMAND>(response.get(), CLS_SIMPLECOMMAND)->Command = "again";
  auto* lost = AddAction<SimpleCOMMAND>(response.get(), CLS_SIMPLECOMMAND);
  lost->Command = "again";
  lost->PageName = "NoSuchPage";
  view->RunResponse(response.get(), layer, nullptr);
  EXPECT_EQ(view->m_pCommands->GetCount(), 1) << "a command for a page that is not a sub-page is not queued";
  TickAfter(20);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"again"}));
  EXPECT_EQ(view->m_pCommands->GetCount(), 1) << "queued again for the next tick";
  TickAfter(20);
  EXPECT_EQ(runner.log.size(), 2u);
  // A command for a page that is not shown is dropped.
  view->m_pCommands->DeleteAll();
  // The node is put straight into the queue, as if its page had gone after queuing. The queue is
  // emptied beforehand because the "again" still pending for the first page would run at this tick
  // and raise the log to 3.
  auto* away = new CommandNODE;
  away->m_pTarget = second;
  away->m_strCommand = "again";
  view->m_pCommands->Append(away);
  TickAfter(20);
  EXPECT_EQ(view->m_pCommands->GetCount(), 0);
  EXPECT_EQ(runner.log.size(), 2u);
}

// Commands wait while any effect list runs. A list that repeats without end
// and queues a command every round fills the queue up to its bound only.
TEST_F(EffectsTEST, AnEndlessEffectListQueuesABoundedNumberOfCommands) {
  PlayTwoPages();
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  AddAction<SimpleCOMMAND>(response.get(), CLS_SIMPLECOMMAND)->Command = "again";
  response->EffectScript->Repeatable = 1;
  // A count of 0 means that the list repeats without end.
  response->EffectScript->RepTimes = 0;
  view->RunResponse(response.get(), layer, nullptr);
  // At one round per tick this is 50 rounds more than the queue can hold. The empty log below
  // shows that the count stays at the bound because commands are refused, not because some were
  // run.
  for (int i = 0; i < kMaxQueuedCommands + 50; ++i) TickAfter(20);
  EXPECT_EQ(view->m_pEffects->GetCount(), 1);
  EXPECT_EQ(view->m_pCommands->GetCount(), kMaxQueuedCommands);
  EXPECT_TRUE(runner.log.empty());
}

TEST_F(EffectsTEST, TimedResponsesSkipMissedPeriods) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  auto* timed = new ScriptARRAY(CLS_TIMEACTION);
  auto* once = new TimeACTION;
  // Times are in tenths of a second: both responses are first due at 3000 ms, and the second again
  // every 1000 ms after that.
  once->StartTime = 30;
  once->ProgramText = "once";
  timed->Add(once);
  auto* every = new TimeACTION;
  every->StartTime = 30;
  every->Period = 10;
  every->ProgramText = "every";
  timed->Add(every);
  page->GetPageScript()->TimeActions.reset(timed);
  Play(std::move(doc));
  TickAfter(20);
  const DWORD entered = view->GetPlayTime();
  // Moves the clock to a time counted from `entered` and sends one idle tick. Calls must go
  // forward in time, because the difference is unsigned.
  auto at = [&](DWORD ms) {
    backend->Advance(entered + ms - view->GetPlayTime());
    ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
  };
  at(2990);
  EXPECT_TRUE(runner.log.empty());
  at(3010);
  // Both are due at 3010, but a tick runs only one: "once" goes first, and "every" follows at
  // 3030.
  at(3030);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"once", "every"})) << "one timed response per tick";
  at(3500);
  EXPECT_EQ(runner.log.size(), 2u);
  at(4010);
  EXPECT_EQ(runner.log.size(), 3u);
  // The player was busy for three periods: one run, not three.
  at(7050);
  // The runs due at 5000, 6000 and 7000 were merged into the one at 7050. The next is due at 8000,
  // so this tick adds nothing.
  at(7100);
  EXPECT_EQ(runner.log.size(), 4u);
}

class KeysTEST : public InteractionFIXTURE {
 protected:
  // Adds a key response to the page, creating the array on first use. `key` may carry modifier
  // flags, and 0 stands for any key; `down` chooses between the press (1) and the release (0).
  KeyboardSCRIPT* AddKey(PageNODE* page, int key, const char* text, int onlyOnce = 0, int down = 1) {
    PageSCRIPT* s = page->GetPageScript();
    if (!s->KeyActions) s->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    auto* k = new KeyboardSCRIPT;
    k->Key = key;
    k->ProgramText = text;
    k->OnlyOnce = onlyOnce;
    k->UseKeyDown = down;
    s->KeyActions->Add(k);
    return k;
  }
};

TEST_F(KeysTEST, KeyResponsesTakeTurnsAndCarryTheirModifiers) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  AddKey(page, 'A', "a1");
  AddKey(page, 'A', "a2");
  AddKey(page, 'B', "b-once", 1);
  AddKey(page, static_cast<int>(kHotKeyCtrl | kHotKeyShift | 'A'), "ctrl-shift-a");
  AddKey(page, 0, "any-up", 0, 0);
  Play(std::move(doc));
  TickAfter(20);
  // Whatever the start of the page logged is dropped, so that the log holds key responses only.
  runner.log.clear();
  Press('A');
  Press('A');
  Press('A');
  Press('B');
  Press('B');
  Key(VK_CONTROL, true);
  Key(VK_SHIFT, true);
  Key('A', true);
  Key('A', false);
  Key(VK_SHIFT, false);
  Key(VK_CONTROL, false);
  Press(VK_ESCAPE);
  // Every release gives one "any-up", those of Shift and Ctrl included. The 'A' responses
  // alternate a1, a2, a1; the second B gives only its release; the 'A' with both modifiers held
  // reaches "ctrl-shift-a" and neither plain 'A' response.
  const std::vector<std::string> want = {"a1",     "any-up", "a2", "any-up", "a1",           "any-up", "b-once",
                                         "any-up", "any-up", "ctrl-shift-a", "any-up", "any-up", "any-up",
                                         "any-up"};
  EXPECT_EQ(runner.log, want);
  EXPECT_EQ(view->m_nLastKey, VK_ESCAPE);
}

TEST_F(KeysTEST, TheMenuBarFollowsTheLevelsAndRunsItsCommands) {
  auto doc = NewDoc();
  auto* menus = new ScriptARRAY(CLS_MENUITEM);
  // Level 0 is an entry of the bar, 1 an item of its menu and 2 an item of a submenu. The order of
  // the calls matters, because an item's place depends on those before it and its index in the
  // array gives its command number.
  auto item = [&](int level, int id, const char* text, int hotKey = 0, const char* program = nullptr) {
    auto* m = new MenuITEM;
    m->Level = level;
    m->ID = id;
    m->String = text;
    m->HotKey = hotKey;
    if (program) m->Feedback.reset(Program(program));
    menus->Add(m);
    return m;
  };
  item(0, 0, "File");
  item(2, 5, "dropped: no submenu yet");
  item(1, 7, "Open", static_cast<int>(kHotKeyCtrl | kHotKeyShift | 'A'), "open");
  // "More" becomes a submenu because a level-2 item comes right after it.
  item(1, 0, "More");
  item(2, 3, "Deep", 0x70, "deep");
  item(2, -1, "separator");
  item(1, 9, "After", 0, "after");
  // The last submenu stays current after a command of the menu (a level-2
  // item right after it would make it a submenu: an item of a level that is
  // skipped stands between them) and after a new menu of the bar.
  item(3, 0, "skipped");
  item(2, 4, "Late", 0, "late");
  item(0, 0, "Help");
  // "Help" has no submenu of its own yet, so this item still goes into "More" under "File".
  item(2, 8, "Later", 0, "later");
  item(1, 0, "About", static_cast<int>(kHotKeyAlt | 0x99), "about");
  doc->m_pTitleScript->Menus.reset(menus);
  AddLoadedPage(*doc, "P");
  Play(std::move(doc));
  TickAfter(20);
  HMENU bar = view->m_hTitleMenu;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(::GetMenu(hwnd), bar);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 3) << "Open, More and After";
  char text[64];
  GetMenuStringA(file, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Open\tCtrl+Shift+A");
  // Command numbers are 100 plus the index in the array, not the ID given to the item. "Open" is
  // at index 2, after "File" and the dropped item, which still counts, so it gets 102 rather than
  // 7.
  EXPECT_EQ(GetMenuItemID(file, 0), 102u);
  HMENU more = GetSubMenu(file, 1);
  ASSERT_NE(more, nullptr);
  ASSERT_EQ(GetMenuItemCount(more), 4) << "Deep, the separator, Late and Later";
  GetMenuStringA(more, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Deep\tF1");
  GetMenuStringA(more, 3, text, sizeof text, MF_BYPOSITION);
  // The tab is added even when an item has no hot key.
  EXPECT_STREQ(text, "Later\t");
  EXPECT_EQ(GetMenuItemID(more, 2), 108u);
  EXPECT_EQ(GetMenuItemID(more, 3), 110u);
  ASSERT_EQ(GetMenuItemCount(GetSubMenu(bar, 1)), 1) << "About only";
  EXPECT_EQ(GetMenuItemID(file, 2), 106u) << "After goes into the menu, not the old submenu";
  GetMenuStringA(GetSubMenu(bar, 1), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "About\tAlt+") << "a key without a name";
  auto* items = view->m_pDoc->m_pTitleScript->Menus.get();
  EXPECT_EQ(static_cast<MenuITEM*>(items->GetObjectAt(5))->ID, -1) << "separators keep their id";
  EXPECT_EQ(static_cast<MenuITEM*>(items->GetObjectAt(1))->ID, 5) << "a dropped item keeps its id";

  ::SendMessageA(hwnd, WM_COMMAND, 104, 0);
  ::SendMessageA(hwnd, WM_COMMAND, 106, 0);
  ::SendMessageA(hwnd, WM_COMMAND, 110, 0);
  // By the same numbering 104 is "Deep", 106 "After" and 110 "Later", so each message has to run
  // the program of exactly that item.
  EXPECT_EQ(runner.log, (std::vector<std::string>{"deep", "after", "later"}));
}

TEST(FormatHotKey, NamesTheModifiersInOrder) {
  // A hot key is a virtual-key code combined with modifier flags. The text is the item's name, a
  // tab, the modifiers with Shift last, then the key's name; with 0 nothing follows the tab.
  struct CASE {
    int hotKey;
    const char* text;
  } cases[] = {
      {0, "Go\t"},
      {static_cast<int>(kHotKeyCtrl | kHotKeyShift | 0x41), "Go\tCtrl+Shift+A"},
      {static_cast<int>(kHotKeyAlt | kHotKeyShift | 0x7B), "Go\tAlt+Shift+F12"},
      {0x2E, "Go\tDel"},
      {0x20, "Go\tSpaceBar"},
  };
  for (const CASE& k : cases) {
    MenuITEM item;
    item.String = "Go";
    item.HotKey = k.hotKey;
    EXPECT_EQ(PlayFRAME::FormatHotKey(&item), k.text);
  }
}

}  // namespace
