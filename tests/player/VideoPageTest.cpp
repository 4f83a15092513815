// A video object on a page, played through the streaming-media library:
// its frames are drawn into the page as the clock runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/MediaDevice.h"
#include "platform/mediagraph/MediaGraph.h"
#include "player/Links.h"
#include "runclip/RunClip.h"
#include "shapes/MediaObjects.h"
#include "tests/player/CountingRunner.h"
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
    SetProgramRunner(nullptr);
    AMResetClipTables();
    AMUnregMyFilter(nullptr);
    SetMediaStartupFlags(0, 0);
    MediaGraphResetState();
    std::filesystem::remove_all(folder);
  }
  // The clip in the box (left, 80)-(left + 64, 128) on the page, played
  // once.
  static ObjectNODE* AddVideo(PageNODE* page, const char* name, int left, int canOverlay, int holdEndFrame) {
    ObjectNODE* node = qztest::AddRectObject(page, name, RECT{left, 80, left + 64, 128}, 0);
    delete node->GetObject();
    node->m_nClassCode = static_cast<WORD>(CLS_OBJECTVIDEO);
    auto* video = new ObjectANIMATE("clip.avi");
    video->_Left = 8 * left;
    video->_Top = 8 * 80;
    video->_Right = 8 * (left + 64);
    video->_Bottom = 8 * 128;
    video->CanOverlay = canOverlay;
    video->Times = 1;
    video->HoldEndFrame = holdEndFrame;
    node->SetObject(video);
    return node;
  }
  // The end-of-play response of a video: the program, then the link.
  static FeedbackSCRIPT* SetEndResponse(ObjectNODE* node, const char* program, LinkSCRIPT* link) {
    auto* response = new FeedbackSCRIPT;
    response->ProgramText = program;
    response->LinkScript.reset(link);
    node->GetObjectScript()->RBUp.reset(response);
    return response;
  }
  static LinkSCRIPT* LinkToPage(const char* name) {
    auto* link = new LinkSCRIPT;
    link->Type = LK_NAMED_PAGE;
    link->PageName = name;
    return link;
  }
  std::unique_ptr<VelmoraDoc> VideoDoc() {
    auto doc = NewDoc();
    doc->m_pTitleScript->VideoDir = "video";
    return doc;
  }
  // Plays a page with the clip in the box (100, 80)-(164, 128), held on its
  // last frame.
  void PlayVideoPage(int canOverlay) {
    auto doc = VideoDoc();
    AddVideo(qztest::AddLoadedPage(*doc, "p"), "video", 100, canOverlay, 1);
    WriteAndPlay(*doc, folder);
  }
  const char* PageName() {
    PlayPAGE* top = view->m_pLayers->GetHeadNode();
    return top && top->m_pPage ? static_cast<const char*>(top->m_pPage->m_strName) : "";
  }
  // The index-th video of the shown list.
  MciNODE* ShownVideo(int index) {
    for (PlayNODE* n = view->m_pShown->GetHeadNode(); n; n = PlayLIST::Next(n))
      if (n->GetClassCode() == CLS_OBJECTVIDEO && index-- == 0) return dynamic_cast<MciNODE*>(n);
    return nullptr;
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

// The end of an in-page video is found by the tick itself, without the
// library's message: its response runs once and leaves the page while the
// tick walks the shown objects, which must not step on the nodes the page
// change let go.
TEST_F(VideoPageTest, AnInPageVideoEndingOnTheTickRunsItsResponseOnceAndLeavesThePage) {
  qztest::CountingRUNNER runner;
  SetProgramRunner(&runner);
  auto doc = VideoDoc();
  PageNODE* p = qztest::AddLoadedPage(*doc, "p");
  SetEndResponse(AddVideo(p, "video", 100, 1, 0), "ended", LinkToPage("q"));
  // A shape after the video in the shown list: the walk would come to it
  // next.
  qztest::AddRectObject(p, "after", RECT{200, 80, 240, 120}, 0x00FF00);
  qztest::AddLoadedPage(*doc, "q");
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  ASSERT_STREQ(PageName(), "p");
  int endedAt = -1;
  for (int t = 20; t <= 2000 && endedAt < 0; t += 20) {
    TickAfter(20);
    if (runner.runs["ended"]) endedAt = t;
  }
  // Ten frames at ten a second.
  ASSERT_GE(endedAt, 900);
  EXPECT_STREQ(PageName(), "q");
  // The library's messages, delivered late, and later ticks find nothing
  // more to do.
  for (int i = 0; i < 20; ++i) TickAndPump(20);
  EXPECT_EQ(runner.runs["ended"], 1);
  EXPECT_STREQ(PageName(), "q");
}

// Two in-page videos that end together are both found by the same tick,
// the first one's response not stopping the walk before the second.
TEST_F(VideoPageTest, TheEventsOfTwoInPageVideosAreDrainedInTheSameTick) {
  qztest::CountingRUNNER runner;
  SetProgramRunner(&runner);
  auto doc = VideoDoc();
  PageNODE* p = qztest::AddLoadedPage(*doc, "p");
  SetEndResponse(AddVideo(p, "first", 20, 1, 0), "first", nullptr);
  SetEndResponse(AddVideo(p, "second", 200, 1, 1), "second", nullptr);
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  TickAfter(20);
  MciNODE* first = ShownVideo(0);
  MciNODE* second = ShownVideo(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  int firstAt = -1, secondAt = -1;
  for (int t = 20; t <= 2000 && (firstAt < 0 || secondAt < 0); t += 20) {
    TickAfter(20);
    if (firstAt < 0 && runner.runs["first"]) firstAt = t;
    if (secondAt < 0 && runner.runs["second"]) secondAt = t;
  }
  ASSERT_GT(firstAt, 0);
  EXPECT_EQ(secondAt, firstAt);
  // The first was closed and hidden, the second holds its last frame.
  EXPECT_EQ(first->m_nMediaHandle, kNoMediaHandle);
  EXPECT_EQ(first->m_nFlags & PN_SHOWN, 0u);
  EXPECT_NE(second->m_nMediaHandle, kNoMediaHandle);
  EXPECT_NE(second->m_nFlags & PN_MEDIA_HELD, 0u);
  for (int i = 0; i < 10; ++i) TickAndPump(20);
  EXPECT_EQ(runner.runs["first"], 1);
  EXPECT_EQ(runner.runs["second"], 1);
}

// Windowed videos are drained on the tick as well: when the first one's end
// response leaves the page, the second, freed with its page, is not stepped.
TEST_F(VideoPageTest, AWindowedVideoEndingOnTheTickLeavesThePageBeforeTheNextIsStepped) {
  qztest::CountingRUNNER runner;
  SetProgramRunner(&runner);
  auto doc = VideoDoc();
  PageNODE* p = qztest::AddLoadedPage(*doc, "p");
  SetEndResponse(AddVideo(p, "first", 20, 0, 0), "first", LinkToPage("q"));
  SetEndResponse(AddVideo(p, "second", 200, 0, 0), "second", nullptr);
  qztest::AddLoadedPage(*doc, "q");
  WriteAndPlay(*doc, folder);
  ASSERT_NE(view, nullptr);
  for (int t = 20; t <= 2000 && !runner.runs["first"]; t += 20) TickAfter(20);
  EXPECT_EQ(runner.runs["first"], 1);
  EXPECT_STREQ(PageName(), "q");
  for (int i = 0; i < 10; ++i) TickAndPump(20);
  EXPECT_EQ(runner.runs["first"], 1);
  // The second video left with its page before its end was read.
  EXPECT_EQ(runner.runs["second"], 0);
  EXPECT_EQ(view->m_pWindowedAnims->GetCount(), 0);
}
