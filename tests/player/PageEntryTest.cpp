/*
 * Drives page entry directly through the view's EnterPage and checks what it leaves behind. Each
 * entry builds a layer of play nodes for the page, puts it among the view's layers and, unless
 * told otherwise, records it in a bounded history. The tests look at those lists, at node lookup
 * by object, name or point, at the time an entry takes and at the saved page states. Titles are
 * built first and then moved into the view by Make or Play; where a test looks at layers shown or
 * nodes freed, it lets a tick pass first.
 */
#include <gtest/gtest.h>

#include "player/PageEntry.h"
#include "tests/player/PlayViewFixture.h"

using namespace qztest;

namespace {

class PageEntryTEST : public PlayViewFIXTURE {
 protected:
  // Counts instead of finding, so a page left with two layers shows up. Only the top list is
  // walked, not the layers' own sublayers.
  int LayerCount(PageNODE* page) {
    int n = 0;
    for (PlayPAGE* l = view->m_pLayers->GetHeadNode(); l; l = PlayPageLIST::Next(l)) n += l->m_pPage == page;
    return n;
  }
};

TEST_F(PageEntryTEST, TheFiveHundredAndFirstEntryDropsTheOldest) {
  auto doc = NewDoc();
  PageNODE* a = AddLoadedPage(*doc, "A");
  PageNODE* b = AddLoadedPage(*doc, "B");
  Make(std::move(doc));
  // Alternating two pages makes the loss visible: with a single page, head and tail would look the
  // same whichever entry was dropped.
  for (int i = 0; i < kMaxHistoryEntries + 1; ++i)
    view->EnterPage(i % 2 ? b : a, 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(view->m_pHistory->GetCount(), kMaxHistoryEntries);
  // Entries 0..500 alternate A, B; entry 0 (A) is gone, so B comes first.
  EXPECT_EQ(view->m_pHistory->GetHeadNode()->m_pPage, b);
  EXPECT_EQ(view->m_pHistory->GetTailNode()->m_pPage, a);
  // Bit 0x10 keeps the history as it is.
  view->EnterPage(b, 0, 1 | EM_NO_HISTORY, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(view->m_pHistory->GetTailNode()->m_pPage, a);
}

TEST_F(PageEntryTEST, EnteringAShownPageReplacesItsLayer) {
  auto doc = NewDoc();
  PageNODE* a = AddLoadedPage(*doc, "A");
  AddRectObject(a, "r", RECT{10, 10, 50, 50}, 0x0000FF);
  Make(std::move(doc));
  view->EnterPage(a, 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  TickAfter(50);
  ASSERT_EQ(view->m_pShown->GetCount(), 1);
  // The page is entered again while its first layer is still shown; that layer must go, not stay
  // beside the new one.
  view->EnterPage(a, 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  TickAfter(50);
  EXPECT_EQ(LayerCount(a), 1);
  EXPECT_EQ(view->m_pShown->GetCount(), 1);
  EXPECT_EQ(view->m_pLeaving, nullptr) << "the old layer leaves without a transition";
}

TEST_F(PageEntryTEST, HiddenObjectsGetHiddenNodes) {
  auto doc = NewDoc();
  PageNODE* a = AddLoadedPage(*doc, "A");
  ObjectNODE* shown = AddRectObject(a, "shown", RECT{10, 10, 50, 50}, 0x0000FF);
  ObjectNODE* hidden = AddRectObject(a, "hidden", RECT{60, 10, 90, 50}, 0x00FF00);
  // A set bit n in the mask hides the object in page state n. The page is entered in state 3
  // below, so bit 3 hides this object, while bit 4 leaves the other one visible.
  hidden->m_nStateMask = 1u << 3;
  shown->m_nStateMask = 1u << 4;
  Make(std::move(doc));
  view->EnterPage(a, 3, 1, nullptr, nullptr, 0, nullptr, nullptr);
  TickAfter(50);
  PlayNODE* s = view->FindPlayNode(shown, 1);
  ASSERT_NE(s, nullptr);
  // The same lookup by name.
  EXPECT_EQ(view->FindPlayNodeByName("shown", 1), s);
  EXPECT_EQ(view->FindPlayNodeByName("hidden", 1), nullptr);
  // The last argument 1 finds shown nodes only; 0 finds hidden ones too.
  EXPECT_EQ(view->FindPlayNodeByName("hidden", 0), view->FindPlayNode(hidden, 0));
  EXPECT_EQ(view->FindPlayNodeByName("Shown", 0), nullptr);
  EXPECT_EQ(view->FindPlayNodeByName(nullptr, 0), nullptr);
  // Set by hand so that stopping the node has a reference to clear.
  ThePlayerGuards().lastCursorEnter = s;
  EXPECT_EQ(view->FindPlayNode(hidden, 1), nullptr);
  PlayNODE* h = view->FindPlayNode(hidden, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->m_nFlags & PN_SHOWN, 0u);
  // Stopping a node takes it out of play; the next tick frees it.
  view->StopPlayNode(s);
  EXPECT_EQ(view->FindPlayNode(shown, 0), nullptr);
  EXPECT_EQ(ThePlayerGuards().lastCursorEnter, nullptr) << "a stopped node is forgotten";
  EXPECT_EQ(view->m_pReleaseQueue->GetCount(), 1);
  TickAfter(50);
  EXPECT_EQ(view->m_pReleaseQueue->GetCount(), 0);
}

// Result 1 means the page shows at once, 2 that it takes time. The total is in milliseconds, the
// durations in tenths of a second: one by one gives (5 + 7) * 100 = 1200, together gives max(5, 7)
// * 100 = 700, and neither counts the page's own 4.
TEST_F(PageEntryTEST, EnterTimeFollowsTheEnterOption) {
  struct {
    const char* what;
    int option, pageDuring, during1, during2;
    int result, total;
  } cases[] = {
      {"whole page without time shows at once", EO_WHOLE_PAGE, 0, 5, 7, 1, 0},
      {"whole page takes its own time", EO_WHOLE_PAGE, 4, 5, 7, 2, 400},
      {"one by one adds the times", EO_ONE_BY_ONE, 4, 5, 7, 2, 1200},
      {"together takes the longest", EO_TOGETHER, 4, 5, 7, 2, 700},
      {"objects without time", EO_TOGETHER, 4, 0, 0, 1, 0},
  };
  for (const auto& k : cases) {
    auto doc = NewDoc();
    PageNODE* a = AddLoadedPage(*doc, "A");
    a->GetPageScript()->EnterOption = k.option;
    a->GetPageScript()->EnterScript->During = k.pageDuring;
    EnterOf(AddRectObject(a, "r1", RECT{10, 10, 50, 50}, 0xFF))->During = k.during1;
    EnterOf(AddRectObject(a, "r2", RECT{60, 10, 90, 50}, 0xFF00))->During = k.during2;
    // Asked of the page alone, before a view exists, this must agree with what EnterPage answers
    // below.
    EXPECT_EQ(PlayFRAME::PageNeedsNoEnterTime(a), k.result == 1) << k.what;
    Make(std::move(doc));
    // Starts at -1 so that the cases expecting 0 fail if EnterPage leaves it unwritten.
    int total = -1;
    EXPECT_EQ(view->EnterPage(a, 0, 1, nullptr, &total, 0, nullptr, nullptr), k.result) << k.what;
    EXPECT_EQ(total, k.total) << k.what;
    view->DestroyWindow();
    // The window has just been destroyed, so the pointer is dropped before the next case makes a
    // new view.
    view = nullptr;
  }
}

TEST_F(PageEntryTEST, PageStatesSaveTheLayerTree) {
  auto doc = NewDoc();
  PageNODE* a = AddLoadedPage(*doc, "A");
  PageNODE* sub = a->AddNewSubPage();
  sub->m_strName = "S";
  sub->SetPageScript(new PageSCRIPT);
  sub->m_nFlags |= LF_LOADED;
  Make(std::move(doc));
  EXPECT_EQ(MakePageState(view, PageSTATE::LAYER_TREE, nullptr), nullptr) << "no layer, no tree";
  PlayPAGE* top = nullptr;
  view->EnterPage(a, 2, 1, nullptr, nullptr, 0, &top, nullptr);
  view->EnterPage(sub, 5, 2, top, nullptr, 0, nullptr, nullptr);
  // The sub page's layer hangs in its parent layer's own list, yet the search from the top list
  // finds it.
  ASSERT_EQ(view->FindLayerOfPage(view->m_pLayers, sub)->m_pOwner, top->m_pSubLayers);

  std::unique_ptr<PageSTATE> tree(MakePageState(view, PageSTATE::LAYER_TREE, nullptr));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->m_pPage, a);
  EXPECT_EQ(tree->m_nPageState, 2);
  ASSERT_EQ(tree->m_aChildren.size(), 1u);
  EXPECT_EQ(tree->m_aChildren[0].m_pPage, sub);
  EXPECT_EQ(tree->m_aChildren[0].m_nPageState, 5);

  std::unique_ptr<PageSTATE> one(MakePageState(view, PageSTATE::ONE_LAYER, top));
  EXPECT_EQ(one->m_pPage, a);
  // Unlike the tree, which is null without layers, a single-layer state is made even for a null
  // layer, with no page in it. An unknown kind such as 7 also gives a state without a page,
  // although a layer is passed.
  std::unique_ptr<PageSTATE> none(MakePageState(view, PageSTATE::ONE_LAYER, nullptr));
  EXPECT_EQ(none->m_pPage, nullptr);
  std::unique_ptr<PageSTATE> kind(MakePageState(view, 7, top));
  EXPECT_EQ(kind->m_nKind, 7);
  EXPECT_EQ(kind->m_pPage, nullptr);
}

// The boxes overlap from 60 to 110, where (80, 80) must give the one added later. The point (150,
// 20) is in neither, and (-5, -5) is outside the window.
TEST_F(PageEntryTEST, ThePointerTestFindsTheTopmostObject) {
  auto doc = NewDoc();
  PageNODE* a = AddLoadedPage(*doc, "A");
  ObjectNODE* below = AddRectObject(a, "below", RECT{10, 10, 110, 110}, 0xFF);
  ObjectNODE* above = AddRectObject(a, "above", RECT{60, 60, 160, 160}, 0xFF00);
  Play(std::move(doc));
  TickAfter(40);
  struct {
    POINT p;
    ObjectNODE* want;
  } cases[] = {{{20, 20}, below}, {{80, 80}, above}, {{150, 150}, above}, {{150, 20}, nullptr}, {{-5, -5}, nullptr}};
  for (const auto& k : cases) {
    PlayNODE* hit = view->FindNodeAtPoint(k.p);
    EXPECT_EQ(hit ? hit->m_pTitleNode : nullptr, k.want) << k.p.x << "," << k.p.y;
  }
}

// Tenths become milliseconds, 5 giving 500, with a floor of 10 for zero and negative input. The
// largest int times 100 would overflow, so the result stops at the largest int.
TEST(DurationOfTenths, ShortDurationsLastTenMilliseconds) {
  EXPECT_EQ(DurationOfTenths(0), 10);
  EXPECT_EQ(DurationOfTenths(-3), 10);
  EXPECT_EQ(DurationOfTenths(5), 500);
  EXPECT_EQ(DurationOfTenths(0x7FFFFFFF), 0x7FFFFFFF);
}

}  // namespace
