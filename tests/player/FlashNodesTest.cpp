// Flash movies on a page: the node gets its control once the movie file is
// found, the control is set from the object, the pause of all media stops a
// playing control and the resume plays it again, and stopping the node
// destroys the control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/flash/ShockwaveFlash.h"
#include "shapes/PageMediaObjects.h"
#include "tests/player/PlayViewFixture.h"

namespace {

class FlashNodesTest : public qztest::PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    char pattern[] = "/tmp/qzflashXXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/flash");
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    std::filesystem::remove_all(folder);
  }
  MciNODE* FlashNode() { return view->m_pFlashNodes ? view->m_pFlashNodes->GetHeadNode() : nullptr; }
  std::string folder;
};

}  // namespace

TEST_F(FlashNodesTest, ControlsAreMadeSetPausedResumedAndReleased) {
  std::ofstream(folder + "/flash/movie.swf") << "FWS";
  auto doc = NewDoc();
  doc->m_pTitleScript->FlashDir = "flash";
  PageNODE* page = qztest::AddLoadedPage(*doc, "p");
  ObjectNODE* node = qztest::AddRectObject(page, "movie", RECT{10, 20, 110, 120}, 0);
  delete node->GetObject();
  node->m_nClassCode = static_cast<WORD>(CLS_OBJECTFLASH);
  auto* flash = new ObjectFLASH("movie.swf");
  flash->_Left = 8 * 10;
  flash->_Top = 8 * 20;
  flash->_Right = 8 * 110;
  flash->_Bottom = 8 * 120;
  flash->KeepRatio = 0;
  flash->InitQuality = 1;
  node->SetObject(flash);
  ObjectNODE* missing = qztest::AddRectObject(page, "gone", RECT{200, 20, 260, 80}, 0);
  delete missing->GetObject();
  missing->m_nClassCode = static_cast<WORD>(CLS_OBJECTFLASH);
  missing->SetObject(new ObjectFLASH("none.swf"));
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 5; ++i) TickAfter(20);

  ASSERT_EQ(view->m_pFlashNodes->GetCount(), 1);  // the missing movie's node stopped
  MciNODE* n = FlashNode();
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->m_pFlash, nullptr);
  CShockwaveFlash* control = n->m_pFlash;
  EXPECT_EQ(::GetParent(control->m_hWnd), hwnd);
  RECT r{};
  ::GetWindowRect(control->m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 100);
  const std::string movie = static_cast<const char*>(control->GetMovie());
  EXPECT_EQ(movie.substr(movie.size() - 15), "flash\\movie.swf");
  EXPECT_EQ(CString(control->GetScale()), CString("ExactFit"));
  EXPECT_EQ(CString(control->GetQuality2()), CString("Medium"));

  // Only a control that reports playing is stopped and marked by the pause.
  view->PauseAllMedia();
  EXPECT_FALSE(n->m_nMediaFlags & MF_FLASH_PAUSED);
  view->ResumeAllMedia();
  control->SetPlaying(TRUE);
  view->PauseAllMedia();
  EXPECT_TRUE(n->m_nMediaFlags & MF_FLASH_PAUSED);
  view->ResumeAllMedia();
  EXPECT_FALSE(n->m_nMediaFlags & MF_FLASH_PAUSED);

  EXPECT_EQ(qz::ControlSiteCount(), 1);
  view->StopPlayNode(n);
  EXPECT_EQ(qz::ControlSiteCount(), 0);
}
