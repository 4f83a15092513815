/*
 * Tests how a play view moves between pages, opens and closes pop-up layers, and starts outside
 * programs. The page tests build a small in-memory tree of top pages and sub-pages, play it, issue
 * link calls on a layer and then read the names of the layers left showing and the history. The
 * program tests use the same view but add a fake file-association table and a fake launcher, so
 * what would be started is recorded as text and a wait for a program can be scripted step by step.
 */
#include <gtest/gtest.h>

#include "player/Links.h"
#include "player/PageEntry.h"
#include "player/PageLayers.h"
#include "player/PlayRecords.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/FakeShell.h"
#include "title/ActionScripts.h"

using namespace qztest;

namespace {

// The helpers look the layers up again at each use, since a link may replace the layer that an
// earlier pointer named.
class LinksTEST : public PlayViewFIXTURE {
 protected:
  // Navigation is held in two places, the page script's setting and a flag on the node. Both are
  // cleared so that they agree whichever one the stepping code reads.
  static void OffNavigation(PageNODE* page) {
    page->GetPageScript()->Navigation = 0;
    page->m_nFlags &= ~LF_NAVIGATION;
  }

  // Top pages A (navigation), B, C (navigation), D (navigation); A holds the
  // sub-pages S1 (navigation), S2 and S3 (navigation), S3 the sub-page T.
  std::unique_ptr<VelmoraDoc> Tree() {
    auto doc = NewDoc();
    for (const char* name : {"A", "B", "C", "D"}) {
      PageNODE* page = AddLoadedPage(*doc, name);
      if (name[0] == 'B') OffNavigation(page);
    }
    PageNODE* a = doc->FindTopPage("A");
    for (const char* name : {"S1", "S2", "S3"}) {
      PageNODE* sub = a->AddNewSubPage();
      sub->m_strName = name;
      sub->SetPageScript(new PageSCRIPT);
      sub->m_nFlags |= LF_LOADED;
      // The second character tells the sub-pages apart, so S2 alone leaves the navigation, as B
      // does among the top pages.
      if (name[1] == '2') OffNavigation(sub);
    }
    PageNODE* t = a->FindSubPage("S3")->AddNewSubPage();
    t->m_strName = "T";
    t->SetPageScript(new PageSCRIPT);
    t->m_nFlags |= LF_LOADED;
    // The title's folder matters to the program tests: a program not found as given is tried again
    // below it, so notes.txt becomes C:\title\notes.txt.
    doc->m_pTitleScript->MainDir = "C:\\title";
    return doc;
  }

  PlayPAGE* Top() { return view->m_pLayers->GetHeadNode(); }
  const char* TopName() { return Top() ? static_cast<const char*>(Top()->m_pPage->m_strName) : ""; }
  int TopCount() { return view->m_pLayers->GetCount(); }
  // Takes the last sub-layer, which is the newest pop-up when several are open. The list itself
  // may be null, which counts as no sub-layer.
  PlayPAGE* SubOf(PlayPAGE* layer) { return layer->m_pSubLayers ? layer->m_pSubLayers->GetTailNode() : nullptr; }
  const char* SubName(PlayPAGE* layer) {
    PlayPAGE* sub = SubOf(layer);
    return sub ? static_cast<const char*>(sub->m_pPage->m_strName) : "";
  }
  // Plays a fresh tree and moves to the named page with state 0. The fatal check returns from this
  // helper only, so a test goes on with its next line even when the start page is wrong.
  void StartAt(const char* name) {
    Play(Tree());
    view->GotoNamedPage(Top(), name, 0);
    ASSERT_STREQ(TopName(), name);
  }
};

TEST_F(LinksTEST, NextAndPreviousWalkNavigationPagesAndWrap) {
  StartAt("A");
  // Starting from A, each step skips B, and the third one wraps from D to A. The list ends on C,
  // which is where the backward walk begins.
  const char* forward[] = {"C", "D", "A", "C"};
  for (const char* want : forward) {
    view->GotoNextPage(Top(), 0);
    EXPECT_STREQ(TopName(), want);
    // A step replaces the top layer instead of adding a second one.
    EXPECT_EQ(TopCount(), 1);
  }
  const char* backward[] = {"A", "D", "C"};
  for (const char* want : backward) {
    view->GotoPrevPage(Top(), 0);
    EXPECT_STREQ(TopName(), want);
  }
  view->GotoNamedPage(Top(), "B", 0);
  ASSERT_STREQ(TopName(), "B");
  view->GotoNextPage(Top(), 0);
  EXPECT_STREQ(TopName(), "B") << "no next page from a page off the navigation";
  view->GotoPrevPage(Top(), 0);
  EXPECT_STREQ(TopName(), "A") << "the previous page still works there";
  // With no layer to step from, the call leaves the shown page alone.
  view->GotoNextPage(nullptr, 0);
  EXPECT_STREQ(TopName(), "A");
}

TEST_F(LinksTEST, NamedPagesAreSiblingsUnlessAPathIsGiven) {
  StartAt("C");
  view->GotoNamedPage(Top(), "A", 0);  // found backwards
  EXPECT_STREQ(TopName(), "A");
  view->GotoNamedPage(Top(), "S1", 0);
  EXPECT_STREQ(TopName(), "A") << "a bare name looks among the siblings only";
  view->GotoNamedPage(Top(), "a", 0);
  EXPECT_STREQ(TopName(), "A");
  // The last argument is the state the page is entered with. It is 3 here so that the return
  // further down can show that the state is restored along with the page.
  view->GotoNamedPage(Top(), "D", 3);
  EXPECT_STREQ(TopName(), "D");
  EXPECT_EQ(Top()->m_nPageState, 3);

  // A path of three levels rebuilds the layers of each.
  view->GotoNamedPage(Top(), "\\A\\S3\\T", 0);
  ASSERT_EQ(TopCount(), 1);
  EXPECT_STREQ(TopName(), "A");
  PlayPAGE* s3 = SubOf(Top());
  ASSERT_NE(s3, nullptr);
  EXPECT_STREQ(SubName(Top()), "S3");
  EXPECT_STREQ(SubName(s3), "T");
  EXPECT_EQ(view->m_hFrozenScreen, nullptr) << "the saved screen is let go";
  // The jump by path replaced a whole set of layers, so the history entry is of the kind that
  // keeps a layer tree, not a single page.
  HistoryNODE* last = view->m_pHistory->GetTailNode();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->m_State.m_nKind, PageSTATE::LAYER_TREE);

  // Returning from the path's page brings the saved tree back.
  int before = view->m_pHistory->GetCount();
  // The return is asked of T, the deepest layer, yet it undoes the whole jump: one history entry
  // is used up and D stands alone again, without sub-layers.
  view->ReturnFromPage(SubOf(s3));
  EXPECT_EQ(view->m_pHistory->GetCount(), before - 1);
  ASSERT_EQ(TopCount(), 1);
  EXPECT_STREQ(TopName(), "D");
  EXPECT_EQ(Top()->m_nPageState, 3);
  EXPECT_EQ(SubOf(Top()), nullptr);
  view->GotoNamedPage(Top(), "\\Nowhere", 0);
  EXPECT_STREQ(TopName(), "D");
}

TEST_F(LinksTEST, PopupsOpenInsideTheirLayerAndCloseOnReturn) {
  StartAt("A");
  // S2 is off the navigation but can still be opened by name; the navigation setting limits
  // stepping only.
  view->PopupNamedPage(Top(), "S2", 0);
  EXPECT_STREQ(SubName(Top()), "S2");
  view->PopupNamedPage(Top(), "Nothing", 0);
  EXPECT_STREQ(SubName(Top()), "S2");
  // Returning from a pop-up closes it and leaves the layer that holds it in place, unlike the
  // return from a replaced top page below.
  view->ReturnFromPage(SubOf(Top()));
  EXPECT_EQ(SubOf(Top()), nullptr);
  // A replaced page comes back with its state.
  view->GotoNamedPage(Top(), "C", 0);
  view->ReturnFromPage(Top());
  EXPECT_STREQ(TopName(), "A");
  view->ReturnFromPage(Top());
  EXPECT_STREQ(TopName(), "A") << "no entry entered A any more";
}

TEST_F(LinksTEST, ErasingFindsSubLayersByNameOrPath) {
  StartAt("A");
  view->PopupNamedPage(Top(), "S1", 0);
  view->PopupNamedPage(Top(), "S2", 0);
  // Pop-ups opened by name add up, while stepping through sub-pages replaces the one shown.
  ASSERT_EQ(Top()->m_pSubLayers->GetCount(), 2);
  view->EraseNamedPage(Top(), "S1");
  ASSERT_EQ(Top()->m_pSubLayers->GetCount(), 1);
  EXPECT_STREQ(SubName(Top()), "S2");
  view->EraseNamedPage(Top(), "Missing");
  EXPECT_EQ(Top()->m_pSubLayers->GetCount(), 1);
  // A full path needs no layer to start from, so null is accepted here; a bare name is looked up
  // among the sub-layers of the given layer.
  view->EraseNamedPage(nullptr, "\\A\\S2");
  EXPECT_EQ(Top()->m_pSubLayers->GetCount(), 0);
}

TEST_F(LinksTEST, SubPagesStepThroughTheNavigationSubPages) {
  StartAt("A");
  view->NextSubPage(Top(), 0);
  EXPECT_STREQ(SubName(Top()), "S1") << "none shown: the first opens as a pop-up";
  view->NextSubPage(Top(), 0);
  EXPECT_STREQ(SubName(Top()), "S3") << "S2 is off the navigation";
  EXPECT_EQ(Top()->m_pSubLayers->GetCount(), 1) << "the shown one is replaced";
  view->NextSubPage(Top(), 0);
  EXPECT_STREQ(SubName(Top()), "S1") << "back to the first";
  view->PrevSubPage(Top(), 0);
  EXPECT_STREQ(SubName(Top()), "S3") << "before the first comes the last";
  view->PrevSubPage(Top(), 0);
  EXPECT_STREQ(SubName(Top()), "S1");
  // The result tells whether the sub-page was found: 1 for S2, though stepping would skip it, and
  // 0 for an unknown name.
  EXPECT_EQ(view->SelectSubPage(Top(), "S2", 0), 1);
  EXPECT_STREQ(SubName(Top()), "S2");
  EXPECT_EQ(view->SelectSubPage(Top(), "Nope", 0), 0);
}

TEST_F(LinksTEST, RunLinkDispatchesByType) {
  StartAt("A");
  LinkSCRIPT link;
  link.Type = LK_NAMED_PAGE;
  link.PageName = "D";
  view->RunLink(Top(), &link);
  EXPECT_STREQ(TopName(), "D");
  link.Type = LK_PREV_PAGE;
  view->RunLink(Top(), &link);
  EXPECT_STREQ(TopName(), "C");
  // The step back from D to C was itself recorded in the history, so the return leads to D and not
  // to A.
  link.Type = LK_RETURN;
  view->RunLink(Top(), &link);
  EXPECT_STREQ(TopName(), "D");
  // A type without a meaning and a null link must both leave the page as it is.
  link.Type = 77;
  view->RunLink(Top(), &link);
  view->RunLink(Top(), nullptr);
  EXPECT_STREQ(TopName(), "D");
}

// In these cases the result is the program and then the file, whatever the command holds: a switch
// such as /p is dropped, a command without %1 still gets the file, and an unclosed quote runs to
// the end of the text. The file's blanks do not split it.
TEST(AssociationArgv, TheFileTakesTheArgumentPosition) {
  struct {
    const char* command;
    const char* program;
  } cases[] = {
      {"\"C:\\Program Files\\Edit\\edit.exe\" \"%1\"", "C:\\Program Files\\Edit\\edit.exe"},
      {"notepad.exe %1", "notepad.exe"},
      {"notepad.exe /p %1", "notepad.exe"},
      {"viewer.exe", "viewer.exe"},
      {"\"unclosed program", "unclosed program"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = AssociationArgv(c.command, "C:\\My Files\\a b.txt");
    ASSERT_EQ(argv.size(), 2u) << c.command;
    EXPECT_EQ(argv[0], c.program) << c.command;
    EXPECT_EQ(argv[1], "C:\\My Files\\a b.txt");
  }
}

// Adds associations in two steps, from extension to type name and from type name to its open
// command. The fakes are members, so they are still alive while the view is torn down.
class ProgramLinksTEST : public LinksTEST {
 protected:
  void SetUp() override {
    LinksTEST::SetUp();
    shell.types[".txt"] = "txtfile";
    shell.commands["txtfile/open"] = "\"C:\\edit.exe\" \"%1\"";
    shell.types[".htm"] = "htmlfile";
    shell.commands["htmlfile/open"] = "browser %1";
  }
  FakeASSOCIATIONS shell;
  FakeLAUNCHER launcher;
};

TEST_F(ProgramLinksTEST, AProgramIsTriedAsGivenThenInTheTitleFolderThenByItsType) {
  StartAt("A");
  // The launcher starts only what is listed here but records each attempt, so failed tries can be
  // counted too.
  launcher.programs = {"C:\\edit.exe"};
  // The leading blanks are dropped before the first try. Neither of the first two tries can start,
  // which brings the association's program in as the third.
  view->ExecuteProgram("  notes.txt", 0);
  ASSERT_EQ(launcher.execs.size(), 3u);
  EXPECT_EQ(launcher.execs[0], "notes.txt");
  EXPECT_EQ(launcher.execs[1], "C:\\title\\notes.txt");
  // Splitting the command line again checks the arguments themselves, not the way they were
  // quoted.
  EXPECT_EQ(qz::SplitCommandLine(launcher.execs[2].c_str()), (std::vector<std::string>{"C:\\edit.exe", "notes.txt"}));

  launcher.execs.clear();
  launcher.programs = {"tool.exe"};
  view->ExecuteProgram("tool.exe -x \"a b\"", 0);
  ASSERT_EQ(launcher.execs.size(), 1u) << "it started as given";

  launcher.execs.clear();
  launcher.programs = {};
  view->ExecuteProgram("unknown.xyz", 0);
  EXPECT_EQ(launcher.execs.size(), 2u) << "no association: nothing more";

  // Only the first 256 characters of the text make the command line.
  launcher.execs.clear();
  // The text has 9 + 300 = 309 characters, so the first try holds the program name, the blank and
  // 247 of the x's.
  const std::string longText = "tool.exe " + std::string(300, 'x');
  view->ExecuteProgram(longText.c_str(), 0);
  ASSERT_FALSE(launcher.execs.empty());
  EXPECT_EQ(launcher.execs[0], longText.substr(0, 256));
}

TEST_F(ProgramLinksTEST, AWaitedProgramKeepsTheFramesEventsOffAndItsWindowPainting) {
  StartAt("A");
  launcher.programs = {"setup.exe"};
  launcher.runningWaits = 3;
  int seen = 0;
  // Runs inside the wait, the only time the changed flags can be seen. The window is made invalid
  // at the second call, which leaves further steps in which it can be painted.
  launcher.onWait = [&] {
    EXPECT_EQ(view->m_bEventsEnabled, 0);
    EXPECT_EQ(view->m_bPageTimersOn, 0);
    EXPECT_EQ(view->m_bReleaseQueueOn, 0);
    EXPECT_EQ(view->m_bScriptRunning, 1);
    // What becomes invalid while the program runs is painted.
    if (++seen == 2) ::InvalidateRect(hwnd, nullptr, FALSE);
  };
  // The 1 asks to wait for the program's end, and such a program is recorded under starts. Three
  // waits find it running and the fourth finds it ended, hence 4 waits and one closed handle.
  view->ExecuteProgram("setup.exe", 1);
  EXPECT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.waits, 4);
  EXPECT_EQ(launcher.closed, 1);
  EXPECT_EQ(view->m_bEventsEnabled, 1);
  EXPECT_EQ(view->m_bPageTimersOn, 1);
  EXPECT_EQ(view->m_bReleaseQueueOn, 1);
  EXPECT_EQ(view->m_bScriptRunning, 0);
  RECT update{};
  EXPECT_FALSE(::GetUpdateRect(hwnd, &update, FALSE)) << "painted during the wait";
}

// A waited program that never ends: a close request for the play window,
// for the program's main window, or the end of the program (WM_QUIT) ends
// the wait at the next step; the frame's flags come back, the handle is
// closed, and the request stays queued for the message loop.
TEST_F(ProgramLinksTEST, ACloseRequestEndsTheWaitForAProgram) {
  StartAt("A");
  launcher.programs = {"forever.exe"};
  // Far more waits than the test expects, so that only the posted request can account for an early
  // end.
  launcher.runningWaits = 1000000;
  const struct {
    const char* what;
    UINT message;
  } kRequests[] = {{"close", WM_CLOSE}, {"quit", WM_QUIT}};
  for (const auto& r : kRequests) {
    // Both rounds share one launcher, so its counts start again from zero for each request.
    launcher.waits = 0;
    launcher.closed = 0;
    launcher.onWait = [&] {
      // The request is posted once, when the count reads 5. A final count of 6 shows that the wait
      // took no more than one further step.
      if (launcher.waits == 5) {
        if (r.message == WM_QUIT)
          ::PostQuitMessage(0);
        else
          ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
      }
    };
    view->ExecuteProgram("forever.exe", 1);
    EXPECT_EQ(launcher.waits, 6) << r.what;
    EXPECT_EQ(launcher.closed, 1) << r.what;
    EXPECT_EQ(view->m_bEventsEnabled, 1) << r.what;
    EXPECT_EQ(view->m_bScriptRunning, 0) << r.what;
    MSG msg{};
    // Taking the message out proves it was still queued, and also keeps the first round's close
    // request from ending the second round's wait early.
    EXPECT_TRUE(::PeekMessageA(&msg, nullptr, r.message, r.message, PM_REMOVE)) << r.what;
  }
}

TEST_F(ProgramLinksTEST, DocumentsAndWebPagesOpenWithTheirArgumentsKeptWhole) {
  StartAt("A");
  launcher.programs = {"C:\\edit.exe", "browser"};
  EXPECT_EQ(OpenWithAssociation(view, "C:\\My Documents\\read me.txt", 0), 1);
  EXPECT_EQ(qz::SplitCommandLine(launcher.execs.back().c_str()),
            (std::vector<std::string>{"C:\\edit.exe", "C:\\My Documents\\read me.txt"}));
  // The .txt type is known and its program can start, so the leading dash alone causes the
  // refusal.
  EXPECT_EQ(OpenWithAssociation(view, "-rf.txt", 0), 0) << "an option-like path is refused";
  EXPECT_EQ(OpenWithAssociation(view, "noextension", 0), 0);
  size_t before = launcher.execs.size();
  // Blanks, semicolons and the $( ) form must reach the browser unchanged, as one argument.
  view->InternetWWW("http://example.test/a b?x=1;y=$(id)");
  ASSERT_EQ(launcher.execs.size(), before + 1);
  EXPECT_EQ(qz::SplitCommandLine(launcher.execs.back().c_str()),
            (std::vector<std::string>{"browser", "http://example.test/a b?x=1;y=$(id)"}));
  view->InternetWWW("--help");
  view->InternetWWW("");
  EXPECT_EQ(launcher.execs.size(), before + 1);
  // Web addresses are opened by the program registered for .htm, so without that type there is
  // nothing to start.
  shell.types.erase(".htm");
  view->InternetWWW("http://example.test/");
  EXPECT_EQ(launcher.execs.size(), before + 1) << "no web-page handler";
}

}  // namespace
