// Page built-ins against the headless player: links end the script, pop-ups
// let it go on, page names.
#include <gtest/gtest.h>

#include "player/PlayRecords.h"
#include "tests/player/ScriptHostFixture.h"
#include "title/ActionScripts.h"

namespace {

using qztest::ScriptHostTest;

// Plays a small title with the pages First and Second and the subpage Inner, runs short programs
// in it and checks how far each one got and which page is shown. The programs leave their mark in
// the public variable after, which the tests read back from the view's globals. Start has to come
// first in a test, as it opens the view and sets the layer that Run passes on.
class ScriptPagesTest : public ScriptHostTest {
 protected:
  void Start() {
    auto doc = NewDoc();
    doc->m_strScriptText = "PUBLIC after AS INTEGER\n";
    PageNODE* first = qztest::AddLoadedPage(*doc, "First");
    qztest::AddRectObject(first, "A", RECT{20, 20, 60, 60}, 0x0000FF);
    PageNODE* sub = first->AddNewSubPage();
    sub->m_strName = "Inner";
    auto* settings = new PageSCRIPT;
    sub->SetPageScript(settings);
    sub->m_nFlags |= LF_LOADED;
    qztest::AddLoadedPage(*doc, "Second");
    Play(std::move(doc));
    Settle();
    layer = view->m_pLayers->GetHeadNode();
    ASSERT_NE(layer, nullptr);
  }
  void Settle() {
    for (int i = 0; i < 20; ++i) TickAfter(50);
  }
  std::string ShownPage() {
    // The newest layer is taken from the tail of the list; without a layer or page the answer is
    // an empty string.
    PlayPAGE* top = view->m_pLayers->GetTailNode();
    return top && top->m_pPage ? std::string(static_cast<LPCSTR>(top->m_pPage->m_strName)) : std::string();
  }
  // Variable 0 is after, the one name the title's script text declares.
  int After() { return view->m_pGlobal->GetVar(0)->elems[0].i; }
  int Run(const char* program) { return RunProgram(program, layer, &response); }

  PlayPAGE* layer = nullptr;
  FeedbackSCRIPT response;
};

TEST_F(ScriptPagesTest, TheStatementAfterGotoNamedPageDoesNotRun) {
  Start();
  EXPECT_EQ(Run("x = GotoNamedPage(\"Second\", 0)\nafter = 1\n"), SCRIPT_ABORT);
  EXPECT_EQ(After(), 0);
  Settle();
  EXPECT_EQ(ShownPage(), "Second");
}

// A response program that leaves the page hands its link on when it ends:
// the switch then runs with the view's flags back, so the nodes of the page
// it left are freed with their layer and the switch's tick runs.
TEST_F(ScriptPagesTest, AResponseProgramsPageChangeRunsWithTheViewsFlagsBack) {
  Start();
  std::unique_ptr<FeedbackSCRIPT> program(new FeedbackSCRIPT);
  program->ProgramText = "x = GotoNamedPage(\"Second\", 0)\nafter = 1\n";
  // No tick follows before the checks, so the switch has to be complete when RunResponse returns.
  view->RunResponse(program.get(), layer, nullptr);
  EXPECT_EQ(After(), 0);
  EXPECT_EQ(ShownPage(), "Second");
  EXPECT_EQ(view->m_pReleaseQueue->GetCount(), 0) << "the old page's nodes went with their layer";
}

TEST_F(ScriptPagesTest, LinksWithoutALayerDoNothingAndTheScriptGoesOn) {
  Start();
  EXPECT_EQ(RunProgram("x = GotoNamedPage(\"Second\", 0)\nafter = 2\n"), SCRIPT_OK);
  EXPECT_EQ(After(), 2);
  Settle();
  EXPECT_EQ(ShownPage(), "First");
}

TEST_F(ScriptPagesTest, APopupLetsTheScriptGoOnAndNamesItsPage) {
  Start();
  // The name is empty before the pop-up, so after starts at 0. It becomes 7 only if both the short
  // name and the full path of Inner are right, and the last line turns it to -1 if the pop-up has
  // changed the current page.
  EXPECT_EQ(Run("after = Len(GetLastSubPageName(0))\nx = PopupNamedPage(\"Inner\", 0)\nx = Delay(1)\n"
                "IF GetLastSubPageName(0) = \"Inner\" AND GetLastSubPageName(1) = \"\\First\\Inner\" THEN after = 7\n"
                "IF GetCurPageName(0) <> \"First\" OR GetCurPageName(1) <> \"\\First\" THEN after = -1\n"),
            SCRIPT_OK);
  EXPECT_EQ(After(), 7);
  ASSERT_NE(layer->m_pSubLayers, nullptr);
  EXPECT_EQ(layer->m_pSubLayers->GetCount(), 1);
}

TEST_F(ScriptPagesTest, ExitPlayingEndsTheScriptAndClosesTheWindow) {
  Start();
  EXPECT_EQ(Run("x = ExitPlaying()\nafter = 1\n"), SCRIPT_ABORT);
  EXPECT_EQ(After(), 0);
  // The close request waits in the message queue and is only peeked at, so the window still exists
  // here.
  MSG m{};
  bool closing = false;
  while (PeekMessageA(&m, hwnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) && !closing) closing = m.message == WM_CLOSE;
  EXPECT_TRUE(closing);
}

}  // namespace

namespace {

TEST_F(ScriptPagesTest, AClickRunsTheObjectsProgramWhichChangesThePage) {
  Start();
  auto* object = static_cast<ObjectNODE*>(layer->m_pPage->FindChildByName("A"));
  ASSERT_NE(object, nullptr);
  PlayNODE* node = view->FindPlayNode(object, 0);
  ASSERT_NE(node, nullptr);
  // The play node holds a copy of the object with its settings.
  ObjectNODE* copy = node->m_pCopy ? node->m_pCopy : object;
  auto* press = new FeedbackSCRIPT;
  press->ProgramText = "after = Len(GetCurPageName(0))\nx = GotoNamedPage(\"Second\", 0)\nafter = 6\n";
  copy->GetObjectScript()->LBDown.reset(press);
  // The program was added after the node went on show, so the capabilities are set again before
  // the click is sent.
  SetNodeCapabilities(view, node, -1);
  ::SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
  ::SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 40));
  // The length of "First" is stored before the link; a 6 would mean that the program ran on past
  // it.
  EXPECT_EQ(After(), 5);  // "First"
  Settle();
  EXPECT_EQ(ShownPage(), "Second");
}

}  // namespace
