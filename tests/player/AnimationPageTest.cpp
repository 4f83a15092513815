// Animations on a page: the first frame stands until the medium plays, then
// the built-in players' frames are drawn into the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/anim/AnimDevices.h"
#include "player/PictureCache.h"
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
  // The in-page animation "two.flc" in the box (50, 60)-(90, 100).
  static ObjectNODE* AddFlc(PageNODE* page) {
    ObjectNODE* node = qztest::AddRectObject(page, "anim", RECT{50, 60, 90, 100}, 0);
    delete node->GetObject();
    node->m_nClassCode = static_cast<WORD>(CLS_OBJECTANIMATE);
    auto* anim = new ObjectANIMATE("two.flc");
    anim->_Left = 8 * 50;
    anim->_Top = 8 * 60;
    anim->_Right = 8 * 90;
    anim->_Bottom = 8 * 100;
    anim->CanOverlay = 1;
    node->SetObject(anim);
    return node;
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

// The picture that stands for an animation is the frame it starts at.
TEST_F(AnimationPageTest, TheFramePictureIsTheStartFrame) {
  const std::string path = folder + "/anim/two.flc";
  ASSERT_TRUE(qztest::WriteFileBytes(path, TwoColours(40)));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  const struct {
    int width, frame;
    COLORREF colour;
  } cases[] = {{-1, 0, RGB(255, 0, 0)}, {40, 0, RGB(255, 0, 0)}, {20, 1, RGB(0, 0, 255)}, {-1, 1, RGB(0, 0, 255)}};
  for (const auto& c : cases) {
    ImageBuffNODE* picture = LoadMediaFrameImage(path.c_str(), c.width, c.width, c.frame, -1);
    ASSERT_NE(picture, nullptr);
    HGDIOBJ old = SelectObject(memory, picture->m_hImage);
    EXPECT_EQ(GetPixel(memory, 5, 5), c.colour) << "frame " << c.frame << " width " << c.width;
    EXPECT_EQ(picture->m_nWidth, 40 * (c.width < 0) + std::max(c.width, 0));
    SelectObject(memory, old);
    delete picture;
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// An in-page FLC plays from frame 1 (the second picture) to its ring frame,
// which brings back the first; with Times 0 it starts again at each end
// notice, whether EndFrame names the last frame or is 0 (to the end).
TEST_F(AnimationPageTest, AnInPageFlcLoopsThroughItsFrames) {
  for (int endFrame : {2, 0}) {
    SCOPED_TRACE(endFrame);
    ASSERT_TRUE(qztest::WriteFileBytes(folder + "/anim/two.flc", TwoColours(40)));
    auto doc = NewDoc();
    doc->m_pTitleScript->AnimDir = "anim";
    static_cast<ObjectANIMATE*>(AddFlc(qztest::AddLoadedPage(*doc, "p"))->GetObject())->EndFrame = endFrame;
    WriteAndPlay(*doc, folder);
    ASSERT_NE(view, nullptr);
    // Each change of the box's colour, with the time it was seen.
    std::vector<std::pair<int, std::uint32_t>> changes;
    std::uint32_t last = 0xFFFFFF;
    for (int t = 20; t <= 1000; t += 20) {
      TickAndPump(20);
      if (Pixel(70, 80) != last) changes.emplace_back(t, last = Pixel(70, 80));
    }
    EXPECT_EQ(Pixel(45, 80), 0xFFFFFFu);
    ASSERT_GE(changes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(changes[i].second, i % 2 == 0 ? 0x0000FFu : 0xFF0000u) << i;
      // The file's delay is 200 ms.
      if (i > 0) {
        EXPECT_NEAR(changes[i].first - changes[i - 1].first, 200, 20) << i;
      }
    }
    TearDown();
    SetUp();
  }
}

// An in-page FLC whose hold time runs out closes its medium and keeps the
// frame it showed last as its picture while it leaves, rather than leaving
// its box empty or moving on a frame.
TEST_F(AnimationPageTest, AnAnimationWhoseHoldEndsKeepsTheFrameItStoppedOn) {
  ASSERT_TRUE(qztest::WriteFileBytes(folder + "/anim/two.flc", TwoColours(40)));
  auto doc = NewDoc();
  doc->m_pTitleScript->AnimDir = "anim";
  ObjectSCRIPT* settings = AddFlc(qztest::AddLoadedPage(*doc, "p"))->GetObjectScript();
  settings->HoldScript.reset(new HoldSCRIPT);
  settings->HoldScript->LimitTime = 1;
  settings->HoldScript->HoldTime = 5;
  settings->ExitScript.reset(new EnterSCRIPT);
  settings->ExitScript->During = 20;
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  // Blue shows from the start of play until 200 ms later, red until 400,
  // blue again until 600: the hold ends at 500, the exit lasts 2 s.
  std::vector<std::uint32_t> after;
  for (int t = 20; t <= 1200; t += 20) {
    TickAndPump(20);
    if (t >= 700) after.push_back(Pixel(70, 80));
  }
  PlayNODE* shown = view->m_pShown->GetHeadNode();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->m_nState, PS_DISAPPEARING);
  EXPECT_EQ(static_cast<MciNODE*>(shown)->m_nMediaHandle, kNoMediaHandle);
  EXPECT_EQ(static_cast<MciNODE*>(shown)->m_nHeldFrame, 1);
  for (std::uint32_t c : after) EXPECT_EQ(c, 0x0000FFu);
}

// An erase action on an in-page FLC that is playing closes its medium and
// leaves the frame it had reached as its picture while it disappears.
TEST_F(AnimationPageTest, AnErasedAnimationKeepsTheFrameItReached) {
  ASSERT_TRUE(qztest::WriteFileBytes(folder + "/anim/two.flc", TwoColours(40)));
  auto doc = NewDoc();
  doc->m_pTitleScript->AnimDir = "anim";
  ObjectSCRIPT* settings = AddFlc(qztest::AddLoadedPage(*doc, "p"))->GetObjectScript();
  settings->ExitScript.reset(new EnterSCRIPT);
  settings->ExitScript->During = 20;
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  // Blue (frame 1) shows from 400 to 600, as in the test above.
  for (int t = 20; t <= 500; t += 20) TickAndPump(20);
  ASSERT_EQ(Pixel(70, 80), 0x0000FFu);
  std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
  qztest::AddAction<SimpleERASE>(response.get(), CLS_SIMPLEERASE)->ObjectName = "anim";
  view->RunResponse(response.get(), view->m_pLayers->GetHeadNode(), nullptr);
  auto* shown = static_cast<MciNODE*>(view->m_pShown->GetHeadNode());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->m_nState, PS_DISAPPEARING);
  EXPECT_EQ(shown->m_nMediaHandle, kNoMediaHandle);
  EXPECT_EQ(shown->m_nHeldFrame, 1);
  for (int t = 520; t <= 1000; t += 20) {
    TickAndPump(20);
    EXPECT_EQ(Pixel(70, 80), 0x0000FFu) << t;
  }
}
