/*
 * Checks how a playing view moves to another title: how a name becomes a path, when the look-up
 * callback is asked, what is reset in the window and when a title is refused. Each test writes the
 * titles it needs into a temporary folder, starts a green home title there with PlayHere and then
 * calls PlayOtherTitle or lets a page link do it. Magenta marks the title switched to, so a pixel
 * shows which one is on screen. The look-up records each path it is asked for and returns
 * g_lookupDoc, which is null unless a test sets it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"

using namespace qztest;

namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;

VelmoraDoc* g_lookupDoc = nullptr;
std::vector<std::string> g_lookups;
// InitPlayer takes a plain function pointer, so the answer and the record of calls have to be
// globals; SetUp resets both so that no test sees those of the one before.
VelmoraDoc* LookUp(const char* path) {
  g_lookups.push_back(path);
  return g_lookupDoc;
}

class TitleSwitchTEST : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    folder = MakeTempFolder("titles");
    g_lookupDoc = nullptr;
    g_lookups.clear();
  }
  // The order matters: the view may still be playing g_lookupDoc without owning it, so the
  // document is deleted after the fixture has taken the view down. The folder goes last, once the
  // titles played from it are closed.
  void TearDown() override {
    for (PlayFRAME* other : others)
      if (::IsWindow(other->m_hWnd)) other->DestroyWindow();
    PlayViewFIXTURE::TearDown();
    delete g_lookupDoc;
    g_lookupDoc = nullptr;
    std::filesystem::remove_all(folder);
  }

  // A one-page title whose page is filled with the colour.
  std::unique_ptr<VelmoraDoc> Coloured(const char* page, std::uint32_t colour) {
    auto doc = NewDoc();
    PageNODE* p = AddLoadedPage(*doc, page);
    AddRectObject(p, "fill", RECT{0, 0, 400, 300}, static_cast<int>(colour));
    // Gives jumps by page name a target that is not the first page, so landing on it shows that
    // the name was followed.
    AddLoadedPage(*doc, "Second");
    return doc;
  }
  void Write(const char* name, std::uint32_t colour) {
    auto doc = Coloured("First", colour);
    std::string path = folder + "/" + name;
    // The extension picks the format: .qzl is saved as a content title, anything else as a runtime
    // title. The length test comes first because size() - 4 would wrap around on a shorter string
    // and make compare throw.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".qzl") == 0) {
      ASSERT_TRUE(TitleWRITER().SaveContentTitle(*doc, path));
    } else {
      ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(*doc, path));
    }
  }
  // Plays a title that lives in the folder, so that names are relative to it.
  void PlayHere() {
    auto doc = Coloured("Home", kGreen);
    doc->m_pTitleScript->MainDir = folder.c_str();
    // The home title is built in memory and only given a path; no home.qzr is written to disk. The
    // path has to be set before InitPlayer.
    doc->SetPathName((folder + "/home.qzr").c_str(), FALSE);
    view = new PlayFRAME;
    ASSERT_EQ(view->InitPlayer(nullptr, doc.release(), 1, nullptr, &LookUp), 1);
    hwnd = view->m_hWnd;
    view->StartTitle(nullptr, 0);
    TickAfter(40);
  }
  // Returns a copy, so a path taken before a switch can still be compared after the view has moved
  // to another document.
  std::string DocPath() { return std::string(static_cast<LPCSTR>(view->m_pDoc->GetPathName())); }

  std::string folder;
  std::vector<PlayFRAME*> others;
};

TEST_F(TitleSwitchTEST, ANameWithoutExtensionTriesTheRuntimeFileFirst) {
  Write("other.qzr", kMagenta);
  Write("other.qzl", kGreen);
  PlayHere();
  view->PlayOtherTitle("other", 0, "", 0);
  EXPECT_NE(DocPath().find("other.qzr"), std::string::npos) << DocPath();
  EXPECT_TRUE(g_lookups.empty()) << "the runtime file needed no look-up";
  TickAfter(40);
  EXPECT_EQ(Pixel(200, 150), kMagenta);
}

TEST_F(TitleSwitchTEST, WithoutARuntimeFileTheContentFileIsAskedOfTheLookUp) {
  PlayHere();
  // No file called elsewhere exists in the folder, so neither extension can be found on disk and
  // the look-up supplies the document. The test keeps ownership, and TearDown deletes it.
  g_lookupDoc = Coloured("Looked", kMagenta).release();
  view->PlayOtherTitle("elsewhere", 0, "Looked", 0);
  ASSERT_EQ(g_lookups.size(), 1u);
  EXPECT_NE(g_lookups[0].find("elsewhere.qzl"), std::string::npos) << g_lookups[0];
  EXPECT_EQ(view->m_pDoc, g_lookupDoc);
  EXPECT_EQ(view->m_bOwnsDocument, 0) << "a looked-up document stays its owner's";
  ASSERT_NE(view->m_pLayers->GetHeadNode(), nullptr);
  EXPECT_STREQ(view->m_pLayers->GetHeadNode()->m_pPage->m_strName, "Looked");
}

TEST_F(TitleSwitchTEST, ADriveLetterNameIsTakenAsGivenAndOthersFromTheTitleFolder) {
  PlayHere();
  // The look-up answers null both times, but the recorded paths are what counts. Near.QZL shows
  // that an upper-case extension is recognised, since nothing is appended to the name.
  view->PlayOtherTitle("Q:\\Elsewhere\\Far.qzl", 0, "", 0);
  view->PlayOtherTitle("Near.QZL", 0, "", 0);
  ASSERT_EQ(g_lookups.size(), 2u);
  EXPECT_EQ(g_lookups[0], "Q:\\Elsewhere\\Far.qzl") << "the case of the path is kept";
  EXPECT_EQ(g_lookups[1], folder + "\\Near.QZL");
}

TEST_F(TitleSwitchTEST, TheSameWindowStartsAfresh) {
  Write("next.qzr", kMagenta);
  PlayHere();
  // Visiting a second page puts an entry in the home title's history, so the count of 1 after the
  // switch proves that the old entries were dropped and not merely that there were none.
  view->GotoNamedPage(view->m_pLayers->GetHeadNode(), "Second", 0);
  ASSERT_GT(view->m_pHistory->GetCount(), 0);
  std::string home = DocPath();
  ASSERT_TRUE(IsTitleOpen(home.c_str()));
  view->PlayOtherTitle("next.qzr", 0, "Second", 0);
  EXPECT_FALSE(IsTitleOpen(home.c_str()));
  EXPECT_TRUE(IsTitleOpen(DocPath().c_str()));
  // The old title's history is gone; only the new title's first entry is kept.
  ASSERT_EQ(view->m_pHistory->GetCount(), 1);
  EXPECT_EQ(view->m_pHistory->GetHeadNode()->m_pPage, view->m_pDoc->FindTopPage("Second"));
  EXPECT_EQ(view->m_bOwnsDocument, 1);
  EXPECT_EQ(view->m_pLayers->GetCount(), 1);
  EXPECT_STREQ(view->m_pLayers->GetHeadNode()->m_pPage->m_strName, "Second");
  EXPECT_NE(view->m_pGlobal, nullptr) << "the new title has its own global context";
  // An unknown page name starts at the first page.
  Write("third.qzr", kGreen);
  view->PlayOtherTitle("third.qzr", 0, "Missing", 0);
  EXPECT_STREQ(view->m_pLayers->GetHeadNode()->m_pPage->m_strName, "First");
}

TEST_F(TitleSwitchTEST, APageTimersLinkSwitchesTitlesInsideTheTick) {
  Write("timed.qzr", kMagenta);
  PlayHere();
  PageSCRIPT* settings = view->m_pDoc->GetFirstPage()->GetPageScript();
  settings->AfterEnter = 1;
  settings->HoldTime = 1;
  settings->AutoLink.reset(new LinkSCRIPT);
  settings->AutoLink->Type = 10;
  settings->AutoLink->TitleName = "timed.qzr";
  // The entering that is over sets the page's hold time going.
  view->FinishEnteringPage(1, 0, nullptr);
  // Puts the deadline at the present moment, so the next tick finds it due and follows the link
  // whatever the hold time amounts to.
  view->m_pLayers->GetHeadNode()->m_nHoldDeadline = view->GetPlayTime();
  TickAfter(200);
  TickAfter(40);
  EXPECT_NE(DocPath().find("timed.qzr"), std::string::npos) << DocPath();
  TickAfter(40);
  EXPECT_EQ(Pixel(200, 150), kMagenta);
}

TEST_F(TitleSwitchTEST, ATitleAlreadyOpenIsNeverOpenedAgain) {
  Write("twin.qzr", kMagenta);
  PlayHere();
  VelmoraDoc* before = view->m_pDoc;
  // Differs from the home title's name only in case, and must leave the playing document in place.
  view->PlayOtherTitle("HOME.QZR", 0, "", 0);
  EXPECT_EQ(view->m_pDoc, before) << "the playing title";
  view->PlayOtherTitle("missing", 0, "", 0);
  EXPECT_EQ(view->m_pDoc, before) << "no file under either extension";
  // A new window plays the other title beside this one; asked again it is
  // refused.
  view->PlayOtherTitle("Twin.qzr", 1, "", 0);
  EXPECT_EQ(view->m_pDoc, before);
  ASSERT_EQ(OpenTitleList().size(), 2u);
  EXPECT_EQ(OpenTitleList()[1].find("twin.qzr") != std::string::npos, true) << OpenTitleList()[1];
  // The list of open titles spans windows: the twin plays in a second window, yet a request made
  // through this view is refused, again despite the different case.
  view->PlayOtherTitle("twin.QZR", 1, "", 0);
  EXPECT_EQ(OpenTitleList().size(), 2u);
}

}  // namespace
