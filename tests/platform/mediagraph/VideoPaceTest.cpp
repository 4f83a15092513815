// A playing video keeps pace by the clock, but a tick decodes only a few
// pictures: when a tick comes late (decoding or anything else held the
// thread), the video shows the latest picture reached and goes on at the
// next tick instead of decoding every picture it missed at once. Counted in
// pictures on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/mediagraph/GraphAccess.h"
#include "platform/mediagraph/MediaGraph.h"
#include "tests/platform/mci/MediaTestFixture.h"

namespace {

class VideoPaceTest : public MediaFolderTest {
 protected:
  void TearDown() override {
    MediaGraphResetState();
    MediaFolderTest::TearDown();
  }
};

TEST_F(VideoPaceTest, ATickDecodesAFewPicturesAndLaterTicksCatchUp) {
  for (const char* file : {"colours_mpeg1.mpg", "colours_mjpeg.avi"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(QZ_BINARY_DIR) + "/testmedia/" + file;
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    std::u16string wide(path.begin(), path.end());
    ASSERT_GE(graph->RenderFile(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr), 0);
    IMediaControl* control = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    const double fps = GraphFramesPerSecond(graph);
    ASSERT_GT(fps, 5);
    const LONGLONG started = GraphPicturesDecoded(graph);
    // Picture 15 is due; one tick decodes three pictures at most.
    backend->Advance(static_cast<DWORD>(15.5 * 1000 / fps));
    auto canvas = std::make_unique<FrameCANVAS>(64, 48);
    const RECT into{0, 0, 64, 48};
    LONGLONG before = GraphPicturesDecoded(graph);
    ASSERT_TRUE(DrawGraphFrame(graph, canvas->dc, into));
    EXPECT_GE(GraphPicturesDecoded(graph) - before, 1);
    EXPECT_LE(GraphPicturesDecoded(graph) - before, 3);
    // Later ticks go on from there and reach the due picture.
    for (int tick = 0; tick < 8; ++tick) {
      before = GraphPicturesDecoded(graph);
      ASSERT_TRUE(DrawGraphFrame(graph, canvas->dc, into));
      EXPECT_LE(GraphPicturesDecoded(graph) - before, 3) << "tick " << tick;
    }
    EXPECT_EQ(GraphPicturesDecoded(graph) - started, 15) << "pictures 1 to 15, each once";
    before = GraphPicturesDecoded(graph);
    ASSERT_TRUE(DrawGraphFrame(graph, canvas->dc, into));
    EXPECT_EQ(GraphPicturesDecoded(graph), before) << "nothing more is due";
    // A pause shows the picture due, however many that takes.
    backend->Advance(static_cast<DWORD>(4 * 1000 / fps));
    ASSERT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(GraphPicturesDecoded(graph) - started, 19);
    control->Stop();
    control->Release();
    graph->Release();
  }
}

}  // namespace
