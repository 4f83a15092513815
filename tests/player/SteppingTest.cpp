// The steppers of page layers and shown objects on the headless backend:
// objects entering one by one, moves along tracks in their four modes, hold
// flashes, leaving layers and the page timer.
#include <gtest/gtest.h>

#include "player/Effects.h"
#include "player/MotionTrack.h"
#include "player/PageEntry.h"
#include "player/PageLayers.h"
#include "tests/player/PlayViewFixture.h"
#include "title/ActionScripts.h"

using namespace qztest;

namespace {

// The one setting of a sound object that closing a layer reads.
class SoundSTUB : public PropertyCLASS<SoundSTUB, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];
  // The default 0 stands for a sound that ends with its page; the sound test puts
  // kSoundOutlivesPage here for the other case.
  int SoundStates = 0;
};
const PropertyRow SoundSTUB::PropertyTable[] = {QZ_ROW(SoundSTUB, SoundStates, PT_INT, 0), QZ_END_ROWS};

class SteppingTEST : public PlayViewFIXTURE {
 protected:
  // Looks the node up afresh at each call, so it answers null once an object has left the shown
  // list. Tests of leaving objects rely on that instead of keeping a pointer.
  PlayNODE* NodeOf(ObjectNODE* object) { return view->FindPlayNode(object, 0); }
  POINT CentreOf(PlayNODE* node) {
    // Shapes keep their coordinates in 1/8 pixels; the division brings the centre back to whole
    // pixels, 320 to 40.
    POINT c = node->GetDrawObject()->GetCenter();
    return POINT{c.x / 8, c.y / 8};
  }
};

TEST_F(SteppingTEST, OneByOneStartsOneObjectPerTick) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  page->GetPageScript()->EnterOption = EO_ONE_BY_ONE;
  ObjectNODE* hidden = AddRectObject(page, "hidden", RECT{10, 10, 30, 30}, 0xFF00FF);
  hidden->m_nStateMask = 1;  // hidden in page state 0
  ObjectNODE* a = AddRectObject(page, "a", RECT{40, 10, 60, 30}, 0xFF00FF);
  // During counts tenths of a second, so a takes 200 ms to appear.
  EnterOf(a)->During = 2;
  ObjectNODE* b = AddRectObject(page, "b", RECT{70, 10, 90, 30}, 0x00FF00);
  Play(std::move(doc));
  ASSERT_NE(view->m_pEntering, nullptr);

  TickAfter(20);
  EXPECT_EQ(view->m_pShown->GetCount(), 1) << "the hidden object joins the shown list alone";
  // An entry that has been dealt with is set to null in its place, so the items behind it keep
  // their indexes.
  EXPECT_EQ(view->m_pEntering->m_aItems[0], nullptr);
  TickAfter(20);
  EXPECT_EQ(view->m_pShown->GetCount(), 2);
  EXPECT_EQ(NodeOf(a)->m_nState, PS_APPEARING);
  TickAfter(100);
  EXPECT_EQ(NodeOf(a)->m_nState, PS_APPEARING) << "its 200 ms are not over";
  EXPECT_EQ(view->m_pShown->GetCount(), 2) << "b waits for a";
  // Now 220 ms have passed since a began, which is past its 200 ms. It goes over to holding in
  // this tick, and b starts only in the next one.
  TickAfter(120);
  EXPECT_EQ(NodeOf(a)->m_nState, PS_HOLDING);
  TickAfter(20);
  EXPECT_EQ(NodeOf(b)->m_nState, PS_APPEARING);
  TickAfter(20);
  TickAfter(20);
  EXPECT_EQ(NodeOf(b)->m_nState, PS_HOLDING) << "During 0 lasts 10 ms";
  TickAfter(20);
  EXPECT_EQ(view->m_pEntering, nullptr);
}

// The track is 100 pixels long and takes 1000 ms at speed 100, so two runs end at 2000 ms. At 1250
// ms the second run is a quarter done: mode 0 stays at the end (150), mode 1 goes on from there
// (150 + 25), mode 2 starts over (50 + 25) and mode 3 comes back (150 - 25). Five ms before the
// start the object has not moved from x 40.
TEST_F(SteppingTEST, MovesEndWhereTheirModeSays) {
  struct CASE {
    int mode;
    int after;     // ms after the start
    int finished;  // what StepMove answers
    int x;         // centre reached (the track runs from x 50 to 150 at y 100)
  } cases[] = {
      {0, 1250, 0, 150}, {1, 1250, 0, 175}, {2, 1250, 0, 75},  {3, 1250, 0, 125},
      {0, 2500, 1, 150}, {1, 2500, 1, 250}, {2, 2500, 1, 50},  {3, 2500, 1, 50},
      {3, 250, 0, 75},   {0, -5, 0, 40},
  };
  auto doc = NewDoc();
  ObjectNODE* object = AddRectObject(AddLoadedPage(*doc, "P"), "o", RECT{20, 90, 60, 110}, 0xFF00FF);
  Play(std::move(doc));
  TickAfter(20);
  PlayNODE* node = NodeOf(object);
  ASSERT_NE(node, nullptr);
  for (const CASE& k : cases) {
    // Back to the start: centre (40, 100).
    POINT c = CentreOf(node);
    // Offset takes 1/8 pixels. After a case that ended at x 175 the shift is (40 - 175) * 8 =
    // -1080, so no case depends on the one before it.
    node->GetDrawObject()->Offset((40 - c.x) * 8, (100 - c.y) * 8);
    MoveINFO info;
    const POINT points[2] = {{50, 100}, {150, 100}};
    const int marks[2] = {0, 0};
    info.m_pTrack = BuildMovingTrackFromPoints(points, marks, 2, 0, 0, TRACK_AS_STORED);
    info.m_nSpeed = 100;
    info.m_nDuration = static_cast<DWORD>(info.m_pTrack->GetDuration(100));
    info.m_nTimes = 2;
    info.m_nMode = k.mode;
    // A start well above 0 keeps the case at -5 ms from wrapping round in the unsigned time: it
    // becomes 9995.
    info.m_nStart = 10000;
    RECT r{};
    EXPECT_EQ(view->StepMove(node, &info, static_cast<DWORD>(10000 + k.after), &r), k.finished)
        << "mode " << k.mode << " at " << k.after;
    EXPECT_EQ(CentreOf(node).x, k.x) << "mode " << k.mode << " at " << k.after;
    EXPECT_EQ(CentreOf(node).y, 100);
  }
}

// The samples fit hide periods of 300 ms counted from 0: 100 and 650 fall in periods 0 and 2,
// hidden, 350 and 1100 in periods 1 and 3, shown. The twinkle has a slower beat of its own, so at
// 650 the corner is still 1, and after corner 2 it returns to 0.
TEST_F(SteppingTEST, HoldFlashHidesInEvenPeriodsAndTwinklesWalkTheCorners) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  ObjectNODE* blinking = AddRectObject(page, "blink", RECT{20, 20, 80, 80}, 0xFF00FF);
  ObjectNODE* twinkling = AddRectObject(page, "twinkle", RECT{200, 100, 260, 160}, 0x00FF00);
  auto hold = [](ObjectNODE* o, int flashMode) {
    ObjectSCRIPT* s = o->GetObjectScript();
    s->HoldScript.reset(new HoldSCRIPT);
    s->HoldScript->Mode = 1;
    s->HoldScript->FlashMode = flashMode;
    s->HoldScript->FlashColor = 0x0000FF;
  };
  hold(blinking, 0);
  hold(twinkling, 2);
  Play(std::move(doc));
  TickAfter(20);
  PlayNODE* b = NodeOf(blinking);
  PlayNODE* t = NodeOf(twinkling);
  ASSERT_EQ(b->m_nState, PS_HOLDING);
  // The times in the table count from the moment the hold began, not from the start of playing.
  const DWORD start = b->m_nStart;
  struct STEP {
    DWORD at;
    bool hidden;
    int corner;
  } steps[] = {{100, true, 0}, {350, false, 1}, {650, true, 1}, {700, true, 2}, {950, false, 2}, {1100, false, 0}};
  for (const STEP& s : steps) {
    // Advances by the difference only, so the play clock lands on the sampled time whatever the
    // earlier steps used up; from 100 to 350 that is 250 ms.
    backend->Advance(start + s.at - view->GetPlayTime());
    ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
    EXPECT_EQ((b->m_nFlags & PN_FLASH_HIDDEN) != 0, s.hidden) << "at " << s.at;
    EXPECT_TRUE(t->m_nFlags & PN_TWINKLE);
    EXPECT_EQ(t->m_nTwinkleCorner, s.corner) << "at " << s.at;
    // A hidden phase shows the white page and not FlashColor, which is set for both objects.
    EXPECT_EQ(Pixel(50, 50), s.hidden ? kWhite : 0xFF00FFu) << "at " << s.at;
  }
}

TEST_F(SteppingTEST, AutoLinkRunsOnceAfterTheHoldTime) {
  auto doc = NewDoc();
  PageNODE* first = AddLoadedPage(*doc, "First");
  first->GetPageScript()->AfterEnter = 1;
  // HoldTime is in tenths of a second: 5 gives 500 ms, so the link is still waiting after 400 ms
  // and due after 600.
  first->GetPageScript()->HoldTime = 5;
  first->GetPageScript()->AutoLink.reset(new LinkSCRIPT);
  first->GetPageScript()->AutoLink->Type = 2;
  first->GetPageScript()->AutoLink->PageName = "Second";
  AddRectObject(first, "a", RECT{20, 20, 80, 80}, 0xFF00FF);
  PageNODE* second = AddLoadedPage(*doc, "Second");
  AddRectObject(second, "b", RECT{20, 20, 80, 80}, 0x00FF00);
  Play(std::move(doc));
  TickAfter(20);
  ASSERT_EQ(view->m_pEntering, nullptr);
  EXPECT_EQ(view->m_pLayers->GetHeadNode()->m_pPage, first);
  TickAfter(400);
  EXPECT_EQ(view->m_pLayers->GetHeadNode()->m_pPage, first) << "before 500 ms of holding";
  TickAfter(200);
  EXPECT_EQ(view->m_pLayers->GetCount(), 1);
  EXPECT_EQ(view->m_pLayers->GetHeadNode()->m_pPage, second);
  // Both pages have a rectangle over this point, so its colour tells which page was painted.
  EXPECT_EQ(Pixel(50, 50), 0x00FF00u);
}

TEST_F(SteppingTEST, LeavingOneByOneTakesTheLastObjectFirst) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  page->GetPageScript()->ExitOption = EO_ONE_BY_ONE;
  ObjectNODE* a = AddRectObject(page, "a", RECT{20, 20, 80, 80}, 0xFF00FF);
  ObjectNODE* b = AddRectObject(page, "b", RECT{120, 20, 180, 80}, 0x00FF00);
  ObjectSCRIPT* s = b->GetObjectScript();
  s->ExitScript.reset(new EnterSCRIPT);
  // One tenth of a second for b to leave; a has no exit settings of its own.
  s->ExitScript->During = 1;
  Play(std::move(doc));
  TickAfter(20);
  PlayPAGE* layer = view->m_pLayers->GetHeadNode();
  // The answer 2 means that the layer is still leaving and stays valid. The second call finishes
  // it, answers 0 and clears the pointer passed in.
  EXPECT_EQ(view->ClosePageLayer(layer, 0), 2);
  PlayPAGE* again = layer;
  EXPECT_EQ(view->ClosePageLayer(again, 0), 0) << "closing a leaving layer finishes it";
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(view->m_pLayers->GetCount(), 0);

  // Once more, stepped.
  view->EnterPage(view->m_pDoc->GetFirstPage(), 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  TickAfter(20);
  // The first layer is gone by now, so the pointer has to be fetched again.
  layer = view->m_pLayers->GetHeadNode();
  view->ClosePageLayer(layer, 0);
  TickAfter(20);
  EXPECT_EQ(NodeOf(b)->m_nState, PS_DISAPPEARING);
  EXPECT_EQ(NodeOf(a)->m_nState, PS_HOLDING) << "a waits for b";
  TickAfter(120);
  EXPECT_EQ(NodeOf(b), nullptr) << "b is gone after its 100 ms";
  TickAfter(20);
  TickAfter(20);
  TickAfter(20);
  EXPECT_EQ(view->m_pLeaving, nullptr);
  EXPECT_EQ(view->m_pLayers->GetCount(), 0);
}

TEST_F(SteppingTEST, ASoundThatOutlivesItsPageForgetsTheLayer) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  AddRectObject(page, "a", RECT{20, 20, 80, 80}, 0xFF00FF);
  Play(std::move(doc));
  TickAfter(20);
  PlayPAGE* layer = view->m_pLayers->GetHeadNode();
  // Two channel sounds of the layer: one that plays on after its page, one
  // that goes with it.
  auto sound = [&](int states) {
    auto* node = new MciNODE;
    auto* settings = new SoundSTUB;
    settings->SoundStates = states;
    node->m_pSettings = settings;
    node->m_pLayer = layer;
    return node;
  };
  MciNODE* lasting = sound(kSoundOutlivesPage);
  view->m_pWaveChannel = lasting;
  view->m_pMidiChannel = sound(0);
  view->ClosePageLayer(layer, 0);
  // Closing alone may leave the layer on its way out; this call brings it to its end, so the
  // checks below see the layer list empty.
  view->FinishLeavingPage(0, nullptr);
  EXPECT_EQ(view->m_pLayers->GetCount(), 0);
  EXPECT_EQ(view->m_pWaveChannel, lasting);
  EXPECT_EQ(view->m_pMidiChannel, nullptr);
  EXPECT_EQ(lasting->m_pLayer, nullptr) << "the deleted layer is not kept";
  // Its end response finds no layer to run for.
  auto* response = new FeedbackSCRIPT;
  AddAction<SimpleAPPEAR>(response, CLS_SIMPLEAPPEAR)->ObjectName = "a";
  response->EffectScript->Concurrent = 1;
  response->LinkScript.reset(new LinkSCRIPT);
  // The layer passed here is null. The response names an object and has a link, both of which
  // would need a layer, and it has to return without using one.
  view->RunResponse(response, lasting->m_pLayer, lasting);
  // RunResponse leaves the response to its caller. It is deleted before the last tick, so nothing
  // may still be waiting to use it by then.
  delete response;
  TickAfter(20);
}

}  // namespace
