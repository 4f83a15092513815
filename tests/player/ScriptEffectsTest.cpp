// Effect built-ins against the headless player: collected and waited
// effects, concurrence groups, moves along a path TYPE and the delay.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "player/PlayRecords.h"
#include "script/builtins/BuiltinTable.h"
#include "shapes/DrawOBJ.h"
#include "tests/player/ScriptHostFixture.h"
#include "title/ActionScripts.h"

namespace {

using qztest::ScriptHostTest;

// Runs short script programs against a playing title and checks what their effect calls leave in
// the view's effect list, on the clock and on the screen. Start must come first in a test: it
// plays the title, lets the page come up and sets layer, which Run and Box depend on. Run hands
// the program that layer and the shared response. A call whose first argument is 0 is only
// collected, so the tests look at the list with RunningActions and then tick it to its end. With 1
// the call is waited for, and Box can be read as soon as Run returns.
class ScriptEffectsTest : public ScriptHostTest {
 protected:
  void Start() {
    PlayScript("");
    // Five ticks of 20 ms give the player 100 ms before the head layer is read.
    for (int i = 0; i < 5; ++i) TickAfter(20);
    layer = view->m_pLayers->GetHeadNode();
    ASSERT_NE(layer, nullptr);
  }
  int Run(const char* program) { return RunProgram(program, layer, &response); }
  // A missing object, play node or drawing object gives a rectangle of -1s, so the caller's
  // comparison fails instead of following a null pointer.
  RECT Box(const char* name) {
    auto* object = static_cast<ObjectNODE*>(layer->m_pPage->FindChildByName(name));
    PlayNODE* node = object ? view->FindPlayNode(object, 0) : nullptr;
    return node && node->GetDrawObject() ? node->GetDrawObject()->GetPixelRect() : RECT{-1, -1, -1, -1};
  }
  // The one running effect list's actions.
  ScriptARRAY* RunningActions() {
    EffectNODE* list = view->m_pEffects->GetHeadNode();
    return list && list->m_pEffect ? list->m_pEffect->Effects.get() : nullptr;
  }
  void StepUntilIdle() {
    // The limit of 500 ticks, 10 seconds of play, keeps an effect that never ends from hanging the
    // test. Callers must still check that the list is empty.
    for (int i = 0; i < 500 && view->m_pEffects->GetCount() > 0; ++i) TickAfter(20);
  }

  PlayPAGE* layer = nullptr;
  FeedbackSCRIPT response;
};

TEST_F(ScriptEffectsTest, ObjectsAreFoundByNumberOrExactName) {
  Start();
  TickAfter(130);
  SetScriptContext(view, layer, &response);
  EXPECT_EQ(TheScriptRunState().startTime, view->GetPlayTime());  // the context notes the play clock
  EXPECT_NE(TheScriptRunState().startTime, 0u);
  // Numbers count from 1. A fraction is cut off, so 2.9 finds B and not a third object, yet 0.5
  // still finds A although its whole part is 0. Zero, negative numbers and numbers past the last
  // object find nothing, and names must match in case.
  const struct {
    int type;
    double number;
    const char* name;
    const char* expect;
  } kCases[] = {{TYPE_INTEGER, 1, nullptr, "A"}, {TYPE_INTEGER, 2, nullptr, "B"}, {TYPE_INTEGER, 0, nullptr, nullptr},
                {TYPE_INTEGER, 3, nullptr, nullptr}, {TYPE_DOUBLE, 2.9, nullptr, "B"}, {TYPE_DOUBLE, 0.5, nullptr, "A"},
                {TYPE_DOUBLE, 0.0, nullptr, nullptr}, {TYPE_DOUBLE, -0.5, nullptr, nullptr},
                {TYPE_DOUBLE, 3.0, nullptr, nullptr}, {TYPE_INTEGER, -2147483647 - 1, nullptr, nullptr},
                {TYPE_STRING, 0, "B", "B"},         {TYPE_STRING, 0, "b", nullptr}};
  for (const auto& c : kCases) {
    VALUE v{};
    if (c.type == TYPE_INTEGER) v.i = static_cast<std::int32_t>(c.number);
    if (c.type == TYPE_DOUBLE) v.d = c.number;
    if (c.type == TYPE_STRING) v.s = const_cast<char*>(c.name);
    PlayNODE* node = FindScriptObject(&v, c.type, 0);
    const char* got = node && node->m_pTitleNode ? static_cast<LPCSTR>(node->m_pTitleNode->m_strName) : nullptr;
    if (c.expect)
      EXPECT_STREQ(got, c.expect) << c.number;
    else
      EXPECT_EQ(got, nullptr) << c.number;
  }
  // Without a context even number 1, which found A above, finds nothing.
  SetScriptContext(nullptr, nullptr, nullptr);
  VALUE one{};
  one.i = 1;
  EXPECT_EQ(FindScriptObject(&one, TYPE_INTEGER, 0), nullptr);
}

TEST_F(ScriptEffectsTest, CollectedEffectsStartTogetherWhenTheProgramEnds) {
  Start();
  // Both calls pass 0 as their first argument, so neither runs alone: they end up as two actions
  // of a single list.
  ASSERT_EQ(Run("x = FlashObject(0, 1, 7, 0.25, 3, COLOR_RED)\nx = OffsetObject(0, \"B\", 10, 5)\n"), SCRIPT_OK);
  ASSERT_EQ(view->m_pEffects->GetCount(), 1);
  EffectNODE* list = view->m_pEffects->GetHeadNode();
  EXPECT_EQ(list->m_pEffect->Concurrent, 1);
  ScriptARRAY* actions = RunningActions();
  ASSERT_EQ(actions->GetSize(), 2);
  auto* flash = dynamic_cast<SimpleFLASH*>(static_cast<SimpleEFFECT*>(actions->GetObjectAt(0))->Switch.Object);
  ASSERT_NE(flash, nullptr);
  EXPECT_STREQ(flash->ObjectName, "A");
  // Neither 7 nor 0.25 is stored as written: Mode and During both come out as 2.
  EXPECT_EQ(flash->Mode, 2);
  EXPECT_EQ(flash->During, 2);
  EXPECT_EQ(flash->Times, 3);
  // Colours keep red in the low byte, as a COLORREF does.
  EXPECT_EQ(flash->FlashColor, 0x0000FF);
  // No tick has run since the program ended, so both steps must have begun together at the start
  // of the list.
  EXPECT_TRUE(list->m_aSteps[0].m_bBegun && list->m_aSteps[1].m_bBegun);
  StepUntilIdle();
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  // B starts at left 100, top 40, and the offset of 10, 5 takes it to 110, 45.
  RECT b = Box("B");
  EXPECT_EQ(b.left, 110);
  EXPECT_EQ(b.top, 45);
}

TEST_F(ScriptEffectsTest, AWaitedEffectHasEndedWhenTheCallReturns) {
  Start();
  DWORD before = view->GetPlayTime();
  ASSERT_EQ(Run("x = OffsetObject(1, 1, -5, 7)\nIF Len(\"\") = 0 THEN y = AppearObject(1, \"B\", 1)\n"), SCRIPT_OK);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  // No StepUntilIdle is needed here: A went from 20, 20 to 15, 27 while the script was running.
  RECT a = Box("A");
  EXPECT_EQ(a.left, 15);
  EXPECT_EQ(a.top, 27);
  EXPECT_GE(view->GetPlayTime(), before);
}

TEST_F(ScriptEffectsTest, ConcurrenceGroupsEndWhenTheirEffectsEnd) {
  Start();
  // The script checks itself: a wrong answer reaches 1 / 0, whose error makes Run return something
  // other than SCRIPT_OK. The first BeginConcurrence takes the two collected effects and answers
  // 1; the second has nothing left to take and answers 0. Unknown groups such as 9 count as ended.
  // The loop must step at least once, which shows that group 1 was really running.
  ASSERT_EQ(Run("PRINT \"\";\nx = OffsetObject(0, 1, 4, 0)\nx = OffsetObject(0, 2, 0, 4)\n"
                "h = BeginConcurrence()\nIF h <> 1 THEN y = 1 / 0\n"
                "IF BeginConcurrence() <> 0 THEN y = 1 / 0\n"
                "IF IsConcurrenceEnd(9) <> 1 OR IsConcurrenceEnd(0) <> 1 THEN y = 1 / 0\n"
                "n = 0\nDO WHILE IsConcurrenceEnd(h) = 0\nx = ConcurrenceStep()\nn = n + 1\nLOOP\n"
                "IF n < 1 THEN y = 1 / 0\n"),
            SCRIPT_OK);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  EXPECT_EQ(Box("A").left, 24);
  EXPECT_EQ(Box("B").top, 44);
}

TEST_F(ScriptEffectsTest, EffectsNeedAResponse) {
  Start();
  // A null response is not a script error: the waited and the collected calls alike are passed
  // over, and the program goes on to its end.
  ASSERT_EQ(RunProgram("x = OffsetObject(0, 1, 4, 0)\nx = OffsetObject(1, 1, 4, 0)\nx = SendCommand(0, \"p\", \"c\")\n",
                       layer, nullptr),
            SCRIPT_OK);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
  ASSERT_EQ(Run("x = OffsetObject(0, \"missing\", 4, 0)\n"), SCRIPT_OK);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
}

TEST_F(ScriptEffectsTest, MoveObjectGoesFromTheCentreThroughThePathPoints) {
  Start();
  ASSERT_EQ(Run("TYPE Pt\n x AS INTEGER\n y AS INTEGER\n flag AS INTEGER\nEND TYPE\nDIM p(3) AS Pt\n"
                "FOR i = 1 TO 3\np(i).x = 100 + i\np(i).y = 200 + i\np(i).flag = i MOD 2\nNEXT\n"
                "x = MoveObject(0, \"A\", 50, 2, 1, p)\n"),
            SCRIPT_OK);
  ScriptARRAY* actions = RunningActions();
  ASSERT_NE(actions, nullptr);
  auto* move = dynamic_cast<SimpleMOVE*>(static_cast<SimpleEFFECT*>(actions->GetObjectAt(0))->Switch.Object);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->Speed, 50);
  EXPECT_EQ(move->Times, 2);
  EXPECT_EQ(move->Mode, 1);
  ASSERT_EQ(move->Path->GetSize(), 8);
  ASSERT_EQ(move->CurveFlag->GetSize(), 4);
  // The path begins with the centre of A, whose box is 20 to 60 both ways, followed by the three
  // points of p.
  const int kPath[] = {40, 40, 101, 201, 102, 202, 103, 203};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(static_cast<int>(move->Path->GetAt(k)), kPath[k]) << k;
  // The added starting point has flag 0; the others are i MOD 2 for 1, 2 and 3.
  const int kFlags[] = {0, 1, 0, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<int>(move->CurveFlag->GetAt(k)), kFlags[k]) << k;
  // The move is still running and would otherwise be counted by the check for an empty list at the
  // end.
  view->m_pEffects->DeleteAll();
  // A path that is not such a TYPE stops the script.
  EXPECT_EQ(Run("DIM n AS INTEGER\nx = MoveObject(0, 1, 50, 1, 1, n)\n"), 0x4002);
  // Three fields are not enough: the DOUBLE in second place makes the TYPE unfit as a path.
  EXPECT_EQ(Run("TYPE Q\n x AS INTEGER\n y AS DOUBLE\n f AS INTEGER\nEND TYPE\nDIM bad AS Q\n"
                "x = MoveObject(0, 1, 50, 1, 1, bad)\n"),
            0x4002);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
}

TEST_F(ScriptEffectsTest, DelayKeepsThePlayerRunning) {
  Start();
  DWORD t0 = GetTickCount();
  // Half a millisecond is less than the clock can show, so the tick count must not change at all.
  ASSERT_EQ(Run("x = Delay(0.0005)\n"), SCRIPT_OK);
  EXPECT_EQ(GetTickCount(), t0);
  // The group can only end if Delay keeps ticking the player while it waits; otherwise the script
  // runs into 1 / 0.
  ASSERT_EQ(Run("x = OffsetObject(0, 1, 6, 0)\nh = BeginConcurrence()\nx = Delay(2)\n"
                "IF IsConcurrenceEnd(h) = 0 THEN y = 1 / 0\n"),
            SCRIPT_OK);
  EXPECT_GE(GetTickCount() - t0, 2000u);
  EXPECT_EQ(Box("A").left, 26);
  // Without a play window the delay returns at once.
  t0 = GetTickCount();
  // The built-in is called directly below because Run would pass the layer and response in again.
  SetScriptContext(nullptr, nullptr, nullptr);
  VALUE seconds{};
  seconds.d = 2;
  void* args[] = {&seconds, nullptr};
  int status = SCRIPT_OK;
  std::unique_ptr<VALUE> answer(BuiltinCall(view->m_pResponseRunner, BuiltinLookupId("Delay"), args, &status));
  EXPECT_EQ(status, SCRIPT_OK);
  EXPECT_EQ(GetTickCount(), t0);
}

// Every step of a waiting script reaches the screen at once, and so does
// every PRINT: the window is presented while the script still runs.
TEST_F(ScriptEffectsTest, WaitingStepsAndPrintedLinesAreShownAtOnce) {
  Start();
  HeadlessBackend* backend = GetHeadlessBackend();
  ASSERT_NE(backend, nullptr);
  // When each present came, and whether it shows box A (20..60) moved once
  // (covering x 62) or twice (covering x 75).
  struct SHOWN {
    DWORD time;
    bool once, twice;
  };
  std::vector<SHOWN> shown;
  backend->SetPresentObserver([&](std::uint32_t, const GdiSurface& image) {
    // Row 40 cuts through the middle of A. Moved once, A covers 30 to 70 and inks x 62 but not 75;
    // moved twice, it covers 40 to 80 and inks both. The mask leaves only the colour bits to
    // compare with the white background.
    auto inked = [&](int x) { return (image.Row(40)[x] & 0xFFFFFF) != 0xFFFFFF; };
    shown.push_back(SHOWN{GetTickCount(), inked(62), inked(75)});
  });
  const DWORD t0 = GetTickCount();
  ASSERT_EQ(Run("x = OffsetObject(1, \"A\", 10, 0)\nx = Delay(0.3)\nx = OffsetObject(1, \"A\", 10, 0)\n"
                "x = Delay(0.3)\n"),
            SCRIPT_OK);
  const DWORD t1 = GetTickCount();
  ASSERT_GE(t1 - t0, 600u);
  bool firstStep = false, secondStep = false;
  for (const SHOWN& s : shown) {
    // Each step must appear in its own time span: the first before the first delay is over, the
    // second before the script returns at t1. A single present after the end would satisfy
    // neither.
    firstStep |= s.time < t0 + 300 && s.once && !s.twice;
    secondStep |= s.time >= t0 + 300 && s.time < t1 && s.twice;
  }
  EXPECT_TRUE(firstStep) << shown.size() << " presents";
  EXPECT_TRUE(secondStep) << shown.size() << " presents";
  // Presents from the moves must not count towards the two that the PRINT lines need.
  shown.clear();
  ASSERT_EQ(Run("PRINT \"A\"\nPRINT \"B\"\n"), SCRIPT_OK);
  EXPECT_GE(shown.size(), 2u);
  // The observer refers to the local list shown, so it must be gone before the test returns.
  backend->SetPresentObserver(nullptr);
}

// A close request (or the end of the program) waiting in the queue ends a
// waiting or endlessly looping script silently, leaving the request for the
// message loop.
TEST_F(ScriptEffectsTest, AClosingPlayerEndsWaitsAndEndlessLoops) {
  Start();
  // The four cover a long delay, a loop that calls no built-in, a loop of single steps and a
  // waited effect.
  const char* kScripts[] = {"x = Delay(1000)\ny = 1\n", "DO\nLOOP\n", "x = ConcurrenceStep()\nDO\nx = ConcurrenceStep()\nLOOP\n",
                            "x = FlashObject(1, 1, 0, 10000, 3, 0)\n"};
  for (const char* script : kScripts) {
    ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(Run(script), SCRIPT_ABORT) << script;
    EXPECT_LT(GetTickCount() - t0, 1000u) << script;
    MSG msg{};
    // Taking the message out proves that the script left it in the queue, and also clears it so
    // that it cannot end the next script or the final Delay.
    EXPECT_TRUE(::PeekMessageA(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << script;
  }
  EXPECT_EQ(Run("x = Delay(0.1)\n"), SCRIPT_OK);
}

// A move that would never end (repeated without end, or at speed 0) is run
// but not waited for; the script goes on.
TEST_F(ScriptEffectsTest, AWaitForAMoveWithoutEndIsNotMade) {
  Start();
  const char* kPath = "TYPE Pt\n x AS INTEGER\n y AS INTEGER\n flag AS INTEGER\nEND TYPE\nDIM p(1) AS Pt\n"
                      "p(1).x = 200\np(1).y = 200\n";
  // The third argument is the speed and the fourth the number of times: the first move has speed
  // 0, the second is repeated 0 times, which means without end.
  for (const char* move : {"x = MoveObject(1, \"A\", 0, 1, 0, p)\n", "x = MoveObject(1, \"A\", 100, 0, 0, p)\n"}) {
    const DWORD t0 = GetTickCount();
    ASSERT_EQ(Run((std::string(kPath) + move + "x = OffsetObject(1, \"B\", 5, 0)\n").c_str()), SCRIPT_OK) << move;
    EXPECT_LT(GetTickCount() - t0, 1000u) << move;
    EXPECT_EQ(view->m_pEffects->GetCount(), 1) << move;  // the move runs on
    // The endless move has to be removed by hand, or the next pass would count two lists.
    view->m_pEffects->DeleteAll();
  }
  // Each of the two passes moved B by 5, from 100 to 110, so the script went on after both moves.
  EXPECT_EQ(Box("B").left, 110);
  // A move that ends is waited for.
  ASSERT_EQ(Run((std::string(kPath) + "x = MoveObject(1, \"B\", 400, 1, 0, p)\n").c_str()), SCRIPT_OK);
  EXPECT_EQ(view->m_pEffects->GetCount(), 0);
}

}  // namespace
