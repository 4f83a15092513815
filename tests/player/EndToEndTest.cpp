// Titles written to files by the test-support writer, opened as start-up
// opens them and played in the play view on the headless backend; the
// checks read pixels of the window's surface after ticks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/PageEntry.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/TitleWriter.h"

using namespace qztest;

namespace {

// Colours whose red and blue are equal, so a probe does not depend on the
// channel order of the colour words.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;

class EndToEndTEST : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    folder = MakeTempFolder("play");
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    std::filesystem::remove_all(folder);
  }

  void WriteAndPlay(VelmoraDoc& doc) { PlayViewFIXTURE::WriteAndPlay(doc, folder); }

  std::string folder;
};

TEST_F(EndToEndTEST, TheFirstPagePaintsItsShapesOverTime) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "First");
  page->GetPageScript()->EnterOption = EO_TOGETHER;
  AddRectObject(page, "plain", RECT{20, 20, 80, 80}, kMagenta);
  ObjectNODE* late = AddRectObject(page, "late", RECT{100, 20, 160, 80}, kGreen);
  EnterOf(late)->StartTime = 20;
  ObjectNODE* wiped = AddRectObject(page, "wiped", RECT{200, 100, 300, 200}, kMagenta, true);
  EnterOf(wiped)->Mode = 2;
  EnterOf(wiped)->During = 10;
  AddLoadedPage(*doc, "Second");
  WriteAndPlay(*doc);

  TickAfter(500);
  EXPECT_EQ(Pixel(50, 50), kMagenta) << "a filled rectangle";
  EXPECT_EQ(Pixel(130, 50), kWhite) << "an object before its start";
  EXPECT_EQ(Pixel(230, 150), kMagenta) << "left half of the wipe";
  EXPECT_EQ(Pixel(270, 150), kWhite) << "right half of the wipe";

  TickAfter(2000);
  EXPECT_EQ(Pixel(130, 50), kGreen);
  EXPECT_EQ(Pixel(270, 150), kMagenta);
  EXPECT_EQ(view->m_pEntering, nullptr);
}

// A title whose pages stay in its file keeps the file open while any view
// shows it: the second of two views keeps it open until it goes too, and a
// view made afterwards opens it again and can still load pages.
TEST_F(EndToEndTEST, TheTitleFileStaysOpenWhileAViewShowsIt) {
  auto doc = NewDoc();
  AddRectObject(AddLoadedPage(*doc, "A"), "a", RECT{20, 20, 80, 80}, kMagenta);
  AddRectObject(AddLoadedPage(*doc, "B"), "b", RECT{20, 20, 80, 80}, kGreen);
  const std::string path = folder + "/kept.qzr";
  ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(*doc, path));
  VelmoraDoc opened;
  ASSERT_EQ(opened.OpenRuntimeTitle(path.c_str()), 1);
  ASSERT_NE(opened.m_pContentFile, nullptr);

  auto* first = new PlayFRAME;
  ASSERT_EQ(first->InitPlayer(nullptr, &opened, 0, nullptr, nullptr), 1);
  auto* second = new PlayFRAME;
  ASSERT_EQ(second->InitPlayer(nullptr, &opened, 0, nullptr, nullptr), 1);
  first->DestroyWindow();
  EXPECT_NE(opened.m_pContentFile, nullptr) << "one view still shows the title";
  second->DestroyWindow();
  EXPECT_EQ(opened.m_pContentFile, nullptr) << "the last view closed the file";

  view = new PlayFRAME;
  ASSERT_EQ(view->InitPlayer(nullptr, &opened, 0, nullptr, nullptr), 1);
  hwnd = view->m_hWnd;
  EXPECT_NE(opened.m_pContentFile, nullptr);
  view->StartTitle(nullptr, 0);
  TickAfter(500);
  EXPECT_EQ(Pixel(50, 50), kMagenta) << "the first page was read from the reopened file";
  view->DestroyWindow();
  view = nullptr;
}

TEST_F(EndToEndTEST, PagesEnteredKeepAHistoryOfFiveHundred) {
  auto doc = NewDoc();
  AddRectObject(AddLoadedPage(*doc, "A"), "a", RECT{20, 20, 80, 80}, kMagenta);
  AddRectObject(AddLoadedPage(*doc, "B"), "b", RECT{20, 20, 80, 80}, kGreen);
  WriteAndPlay(*doc);
  PageNODE* a = view->m_pDoc->GetTopPageAt(0);
  PageNODE* b = view->m_pDoc->GetTopPageAt(1);
  TickAfter(50);
  EXPECT_EQ(Pixel(50, 50), kMagenta);
  // Start-up's entry was the first; 500 more alternate B, A, ...
  for (int i = 0; i < kMaxHistoryEntries; ++i)
    view->EnterPage(i % 2 ? a : b, 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(view->m_pHistory->GetCount(), kMaxHistoryEntries);
  EXPECT_EQ(view->m_pHistory->GetHeadNode()->m_pPage, b) << "the start-up entry was dropped";
  TickAfter(50);
  EXPECT_EQ(view->m_pLayers->GetCount(), 2);
}

}  // namespace
