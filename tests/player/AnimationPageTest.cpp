// Animations on a page: the first frame stands until the medium plays, then
// the built-in players' frames are drawn into the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/anim/AnimDevices.h"
#include "shapes/MediaObjects.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/AnimWriters.h"

namespace {

using qztest::Bytes;

class AnimationPageTest : public qztest::PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    ResetAnimDevices();
    char pattern[] = "/tmp/qzanimpageXXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/anim");
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    ResetAnimDevices();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
};

// Two frames of one colour each: red, then blue (the ring frame is red again).
Bytes TwoColours(int size) {
  std::vector<qztest::RGB> colours(256, qztest::RGB{0, 0, 0});
  colours[1] = {255, 0, 0};
  colours[2] = {0, 0, 255};
  Bytes red(static_cast<std::size_t>(size) * size, 1), blue(static_cast<std::size_t>(size) * size, 2);
  std::vector<qztest::FlicFRAME> frames = {{{qztest::ColourChunk(0, colours), qztest::CopyChunk(red)}},
                                           {{qztest::CopyChunk(blue)}},
                                           {{qztest::CopyChunk(red)}}};
  return qztest::FlicFile(0xAF12, size, size, 200, frames, 2);
}

}  // namespace

TEST_F(AnimationPageTest, FirstFrameThenThePlayedFramesAreDrawnIntoThePage) {
  ASSERT_TRUE(qztest::WriteFileBytes(folder + "/anim/two.flc", TwoColours(40)));
  auto doc = NewDoc();
  doc->m_pTitleScript->AnimDir = "anim";
  PageNODE* page = qztest::AddLoadedPage(*doc, "p");
  ObjectNODE* node = qztest::AddRectObject(page, "anim", RECT{50, 60, 90, 100}, 0);
  delete node->GetObject();
  node->m_nClassCode = static_cast<WORD>(CLS_OBJECTANIMATE);
  auto* anim = new ObjectANIMATE("two.flc");
  anim->_Left = 8 * 50;
  anim->_Top = 8 * 60;
  anim->_Right = 8 * 90;
  anim->_Bottom = 8 * 100;
  anim->CanOverlay = 1;
  anim->EndFrame = 2;
  node->SetObject(anim);
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  TickAfter(20);
  // The first frame stands in the object's box, the page white around it.
  EXPECT_NE(Pixel(70, 80), 0xFFFFFFu);
  EXPECT_EQ(Pixel(45, 80), 0xFFFFFFu);
  // Holding, the medium plays and draws its own first frame, red, into the
  // page.
  int red = -1;
  for (int i = 0; i < 60 && red < 0; ++i) {
    TickAfter(25);
    if (Pixel(70, 80) == 0xFF0000u) red = i;
  }
  EXPECT_GE(red, 0);
}
