// The media layer over the real back ends, headless: with the streaming-
// media service present, sounds and videos go to runclip; without the
// library ready, videos go to the media control interface's video devices,
// which play over the same graphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/AnimMedia.h"
#include "media/MediaDevice.h"
#include "platform/gdi/Gdi.h"
#include "platform/mediagraph/MediaGraph.h"
#include "runclip/RunClip.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/platform/mci/MediaTestFixture.h"
#include "tests/support/AviWriter.h"

namespace {

std::vector<std::uint32_t> Colours(int n) {
  std::vector<std::uint32_t> c;
  for (int k = 0; k < n; ++k) c.push_back(static_cast<std::uint32_t>(0xF04010 - k * 0x100008));
  return c;
}

class ClipRoutingTest : public MediaFolderTest {
 protected:
  void SetUp() override {
    MediaFolderTest::SetUp();
    ResetMediaLayer();
    ASSERT_EQ(AMRegMyFilter(nullptr), 0);
    fixture::AviSPEC spec;
    spec.colours = Colours(12);
    avi = File("clip.avi");
    wav = File("tone.wav");
    ASSERT_TRUE(fixture::WriteAvi(avi, spec));
    ASSERT_TRUE(mediafix::WriteWave(wav, 8000, 12000));  // 1.5 s
  }
  void TearDown() override {
    AMResetClipTables();
    ResetMediaLayer();
    MediaGraphResetState();
    MediaFolderTest::TearDown();
  }
  // Runs the loop until a message of the number; the time it took, or ~0u.
  DWORD Until(UINT message, LPARAM& lParam, DWORD limit = 20000) {
    const DWORD start = GetTickCount();
    MSG m{};
    while (GetTickCount() - start < limit && GetMessageA(&m, nullptr, 0, 0)) {
      if (m.message == message) {
        lParam = m.lParam;
        return GetTickCount() - start;
      }
      DispatchMessageA(&m);
    }
    return ~0u;
  }
  std::string avi, wav;
};

TEST_F(ClipRoutingTest, SoundsGoToTheLibraryWhenTheServiceIsPresent) {
  SetMediaStartupFlags(IsAMovieInstalled(), 1);
  const UINT h = OpenSound(wav.c_str());
  EXPECT_EQ(h, 0xB000u);
  EXPECT_EQ(GetSoundLength(h), 15);
  EXPECT_EQ(GetSoundFileLength(wav.c_str()), 15);
  PlayOpenSound(window, h, 5, 10, 13);
  LPARAM id = 0;
  EXPECT_NEAR(static_cast<double>(Until(MediaEventMessage, id)), 500.0, 25.0);
  EXPECT_EQ(id, static_cast<LPARAM>(h));
  EXPECT_EQ(GetSoundPos(h), 10);
  CloseSound(h);
  // Played with the wait flag: back after the end, the sound still open.
  const DWORD before = GetTickCount();
  const UINT waited = PlaySoundFile(window, wav.c_str(), 0, 0, 2);
  EXPECT_GE(GetTickCount() - before, 1500u);
  EXPECT_EQ(GetSoundPos(waited), 15);
  CloseSound(waited);
  // A file nothing can render raises 275; a small device id is a
  // media-control device's, and none is open.
  const std::string text = File("notes.wav");
  mediafix::WriteBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
  try {
    OpenSound(text.c_str());
    ADD_FAILURE() << "opened";
  } catch (const MciEXPECTION& e) {
    EXPECT_EQ(e.m_nError, 275u);
  }
  EXPECT_THROW(GetSoundLength(3), MciEXPECTION);
}

TEST_F(ClipRoutingTest, VideosGoToTheLibraryOrToTheMediaControlInterface) {
  const std::vector<std::uint32_t> colours = Colours(12);
  for (int ready : {1, 0}) {
    SCOPED_TRACE(ready);
    SetMediaStartupFlags(ready ? IsAMovieInstalled() : 0, ready);
    const UINT h = OpenAnim(avi.c_str(), 2, 0, 0, window, nullptr, WS_CHILD, -1, 0);
    if (ready) EXPECT_EQ(h, 0xA000u);
    else EXPECT_LT(h, 0x8000u);
    EXPECT_EQ(GetAnimLength(h, 2), 12);
    int w = 0, hgt = 0;
    GetAnimSize(h, 2, &w, &hgt);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(hgt, 24);
    SeekAnim(h, 2, 6, kMediaSeekToFrame);
    EXPECT_EQ(GetAnimPos(h, 2), 6);

    FrameCANVAS canvas(40, 30);
    ShowAnimFrame(h, 2, 4, canvas.dc);
    const std::uint32_t c = colours[4];
    EXPECT_EQ(GetPixel(canvas.dc, 16, 12), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));

    PlayAnim(h, 2, 1, 11, 0, 13, window);
    LPARAM id = 0;
    EXPECT_NEAR(static_cast<double>(Until(ready ? MediaEventMessage : MM_MCINOTIFY, id)), 1000.0, 25.0);
    EXPECT_EQ(id, static_cast<LPARAM>(h));
    EXPECT_EQ(CloseAnim(h, 2), TRUE);
  }
}

}  // namespace
