// A video object on a page, played through the streaming-media library:
// its frames are drawn into the page as the clock runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/MediaDevice.h"
#include "platform/mediagraph/MediaGraph.h"
#include "runclip/RunClip.h"
#include "shapes/MediaObjects.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/AviWriter.h"

namespace {

std::vector<std::uint32_t> Colours(int n) {
  std::vector<std::uint32_t> c;
  for (int k = 0; k < n; ++k) c.push_back(static_cast<std::uint32_t>(0x1080F0 + k * 0x140000 - k * 0x0C));
  return c;
}

class VideoPageTest : public qztest::PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    char pattern[] = "/tmp/qzvideopageXXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/video");
    fixture::AviSPEC spec;
    spec.width = 64;
    spec.height = 48;
    spec.colours = Colours(10);
    ASSERT_TRUE(fixture::WriteAvi(folder + "/video/clip.avi", spec));
    ASSERT_EQ(AMRegMyFilter(nullptr), 0);
    SetMediaStartupFlags(IsAMovieInstalled(), 1);
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    AMResetClipTables();
    AMUnregMyFilter(nullptr);
    SetMediaStartupFlags(0, 0);
    MediaGraphResetState();
    std::filesystem::remove_all(folder);
  }
  // Plays a page with the clip in the box (100, 80)-(164, 128), played once
  // and held on its last frame.
  void PlayVideoPage(int canOverlay) {
    auto doc = NewDoc();
    doc->m_pTitleScript->VideoDir = "video";
    PageNODE* page = qztest::AddLoadedPage(*doc, "p");
    ObjectNODE* node = qztest::AddRectObject(page, "video", RECT{100, 80, 164, 128}, 0);
    delete node->GetObject();
    node->m_nClassCode = static_cast<WORD>(CLS_OBJECTVIDEO);
    auto* video = new ObjectANIMATE("clip.avi");
    video->_Left = 8 * 100;
    video->_Top = 8 * 80;
    video->_Right = 8 * 164;
    video->_Bottom = 8 * 128;
    video->CanOverlay = canOverlay;
    video->Times = 1;
    video->HoldEndFrame = 1;
    node->SetObject(video);
    WriteAndPlay(*doc, folder);
  }
  std::string folder;
};

}  // namespace

// An overlaid video plays from frame 1 and holds its last frame: the page
// shows each frame's colour in turn, 100 ms apart, inside the object's box.
TEST_F(VideoPageTest, AnOverlaidVideoDrawsItsFramesIntoThePage) {
  PlayVideoPage(1);
  ASSERT_NE(view, nullptr);
  const std::vector<std::uint32_t> colours = Colours(10);
  std::vector<std::pair<int, std::uint32_t>> changes;
  std::uint32_t last = 0;
  for (int t = 20; t <= 1600; t += 20) {
    TickAndPump(20);
    if (Pixel(132, 104) != last) changes.emplace_back(t, last = Pixel(132, 104));
  }
  EXPECT_EQ(Pixel(96, 104), 0xFFFFFFu);
  EXPECT_EQ(Pixel(168, 104), 0xFFFFFFu);
  // The frames from 1 on, in order, each once; the last one stays.
  std::vector<std::uint32_t> seen;
  for (auto& [t, c] : changes)
    if (std::find(colours.begin(), colours.end(), c) != colours.end()) seen.push_back(c);
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen.back(), colours[9]);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const auto a = std::find(colours.begin(), colours.end(), seen[i - 1]);
    const auto b = std::find(colours.begin(), colours.end(), seen[i]);
    EXPECT_LT(a, b) << i;
  }
  EXPECT_EQ(Pixel(132, 104), colours[9]);
}

// A video that may not be overlaid plays in the window of the library's
// stock renderer, placed over the object's box; the page itself keeps the
// object's first frame.
TEST_F(VideoPageTest, AWindowedVideoPlaysInAWindowOfItsOwn) {
  PlayVideoPage(0);
  ASSERT_NE(view, nullptr);
  const std::vector<std::uint32_t> colours = Colours(10);
  std::vector<std::uint32_t> seen;
  for (int t = 20; t <= 1600; t += 20) {
    TickAndPump(20);
    const auto* top = backend->Window(backend->TopWindow());
    ASSERT_NE(top, nullptr);
    if (top->image.width < 170 || top->image.height < 130) continue;
    const std::uint32_t c = top->image.Row(104)[132] & 0xFFFFFF;
    if (std::find(colours.begin(), colours.end(), c) != colours.end() && (seen.empty() || seen.back() != c))
      seen.push_back(c);
    EXPECT_EQ(top->image.Row(104)[96] & 0xFFFFFF, 0xFFFFFFu) << t;
  }
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.back(), colours[9]);
}
