// The media control interface's video devices over the service's graphs,
// and the time formats of the wave device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/mci/Mci.h"
#include "platform/mediagraph/MediaGraph.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/platform/mci/MediaTestFixture.h"
#include "tests/support/AviWriter.h"

namespace {

// The red and blue bytes each rise by 16 per picture and green stays 0x40, so a pixel tells which
// picture was drawn: picture 5 is 0x704050, picture 9 is 0xB04090. The values fit in 24 bits up to
// n = 14; from k = 14 red would run past its byte.
std::vector<std::uint32_t> Colours(int n) {
  std::vector<std::uint32_t> c;
  for (int k = 0; k < n; ++k) c.push_back(static_cast<std::uint32_t>(0x204000 + k * 0x100010));
  return c;
}

// The clip's colours are 0xRRGGBB, while a COLORREF keeps red in its low byte, so 0x704050 becomes
// 0x00504070 before it can be compared with GetPixel.
COLORREF Bgr(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Each test starts with a fresh 12-picture clip in the scratch folder. Open and Status wrap the
// two commands that the tests repeat, and both record a failure without ending the test.
class MciVideoTest : public MediaFolderTest {
 protected:
  void SetUp() override {
    MediaFolderTest::SetUp();
    fixture::AviSPEC spec;
    spec.colours = Colours(12);
    avi = File("clip.avi");
    // A fatal failure here keeps the test body from running, so no test goes on without its clip.
    ASSERT_TRUE(fixture::WriteAvi(avi, spec));
  }
  void TearDown() override {
    // The graphs go first, while the window and the scratch folder that the base class removes
    // still exist.
    MediaGraphResetState();
    MediaFolderTest::TearDown();
  }
  // The flags say which fields of the block count: MCI_DGV_OPEN_PARENT for hWndParent,
  // MCI_DGV_OPEN_WS for dwStyle. The picture window thus becomes a child of the fixture's window.
  // The caller has to close the device it gets.
  UINT Open() {
    MCI_DGV_OPEN_PARMSA p{};
    p.lpstrDeviceType = "avivideo";
    p.lpstrElementName = avi.c_str();
    p.hWndParent = window;
    p.dwStyle = WS_CHILD;
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN,
                              MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS,
                              reinterpret_cast<DWORD_PTR>(&p)),
              0u);
    return p.wDeviceID;
  }
  DWORD Status(UINT device, DWORD item) {
    MCI_STATUS_PARMS p{};
    p.dwItem = item;
    EXPECT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p)), 0u);
    // The answer is cut to 32 bits. That is enough for lengths and positions, but a window handle
    // read this way may only be compared with zero.
    return static_cast<DWORD>(p.dwReturn);
  }
  std::string avi;
};

TEST_F(MciVideoTest, FramesPositionsAndTheCurrentPicture) {
  const UINT device = Open();
  ASSERT_NE(device, 0u);
  // Until a format is set, the length is in milliseconds: 12 pictures of 100 ms each.
  EXPECT_EQ(Status(device, MCI_STATUS_LENGTH), 1200u);
  MCI_SET_PARMS set{0, MCI_FORMAT_FRAMES, 0};
  const DWORD_PTR setBlock = reinterpret_cast<DWORD_PTR>(&set);
  // With MCI_TEST the device only says whether it would accept the command; the same block is then
  // sent again to make the change.
  EXPECT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT | MCI_TEST, setBlock), 0u);
  EXPECT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, setBlock), 0u);
  EXPECT_EQ(Status(device, MCI_STATUS_LENGTH), 12u);
  // Positions count from 0 in the frame format, so this is the sixth picture, Colours(12)[5].
  MCI_SEEK_PARMS seek{0, 5};
  EXPECT_EQ(mciSendCommandA(device, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
  EXPECT_EQ(Status(device, MCI_STATUS_POSITION), 5u);

  MCI_DGV_RECT_PARMS where{};
  EXPECT_EQ(mciSendCommandA(device, MCI_WHERE, MCI_DGV_WHERE_SOURCE, reinterpret_cast<DWORD_PTR>(&where)), 0u);
  // The source rectangle holds the size of the pictures themselves, 32 x 24, in right and bottom.
  EXPECT_EQ(where.rc.right, 32);
  EXPECT_EQ(where.rc.bottom, 24);
  EXPECT_NE(Status(device, MCI_DGV_STATUS_HWND), 0u);

  FrameCANVAS canvas(40, 30);
  HDC dc = canvas.dc;
  MCI_DGV_UPDATE_PARMS up{};
  up.hDC = dc;
  // The rectangle is 32 x 24, the picture's own size, set 4 and 3 pixels into the 40 x 30 canvas.
  // Point (20, 15) therefore lies inside the picture, and (1, 1) lies in the border, which must
  // stay black.
  up.rc = RECT{4, 3, 36, 27};
  EXPECT_EQ(mciSendCommandA(device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT | MCI_WAIT,
                            reinterpret_cast<DWORD_PTR>(&up)),
            0u);
  EXPECT_EQ(GetPixel(dc, 20, 15), Bgr(Colours(12)[5]));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  // A cue to a position also changes the current picture, without any play: the next update must
  // give colour 9, here stretched over the whole canvas.
  MCI_DGV_CUE_PARMS cue{0, 9};
  EXPECT_EQ(mciSendCommandA(device, MCI_CUE, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&cue)), 0u);
  up.rc = RECT{0, 0, 40, 30};
  mciSendCommandA(device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, reinterpret_cast<DWORD_PTR>(&up));
  EXPECT_EQ(GetPixel(dc, 20, 15), Bgr(Colours(12)[9]));

  // Probed items a video device here does not have.
  MCI_STATUS_PARMS pal{};
  pal.dwItem = MCI_DGV_STATUS_HPAL;
  EXPECT_NE(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT | MCI_TEST, reinterpret_cast<DWORD_PTR>(&pal)),
            0u);
  EXPECT_EQ(mciSendCommandA(device, MCI_CLOSE, 0, 0), 0u);
}

TEST_F(MciVideoTest, PlaysARangeAtASpeedAndNotifiesAtItsEnd) {
  const UINT device = Open();
  // The range below, 2 to 8, is meant in pictures; in the milliseconds a device starts with, it
  // would last only 6 ms.
  MCI_SET_PARMS set{0, MCI_FORMAT_FRAMES, 0};
  mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set));
  // Speed 1000 is the normal pace. Six pictures of 100 ms take 600 ms at 1000, 300 ms at 2000 and
  // 1200 ms at 500.
  for (DWORD speed : {1000u, 2000u, 500u}) {
    MCI_DGV_SET_PARMS s{};
    s.dwSpeed = speed;
    ASSERT_EQ(mciSendCommandA(device, MCI_SET, MCI_DGV_SET_SPEED | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&s)), 0u);
    MCI_PLAY_PARMS play{reinterpret_cast<DWORD_PTR>(window), 2, 8};
    const DWORD start = GetTickCount();
    // MCI_FROM is needed in each round, because the round before left the position at 8. The
    // notice goes to the window in the block's callback field.
    ASSERT_EQ(mciSendCommandA(device, MCI_PLAY, MCI_FROM | MCI_TO | MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    WPARAM code = 0;
    LPARAM id = 0;
    const DWORD end = RunUntilNotice(code, id);
    // A wait that runs out gives code 0, which differs from MCI_NOTIFY_SUCCESSFUL, so a notice
    // that never comes fails here.
    EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(id, static_cast<LPARAM>(device));
    EXPECT_NEAR(static_cast<double>(end - start), 600.0 * 1000 / speed, 25.0) << speed;
    EXPECT_EQ(Status(device, MCI_STATUS_POSITION), 8u);
  }
  // A speed of zero has to be refused with an error.
  MCI_DGV_SET_PARMS zero{};
  EXPECT_NE(mciSendCommandA(device, MCI_SET, MCI_DGV_SET_SPEED | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&zero)), 0u);
  mciSendCommandA(device, MCI_CLOSE, 0, 0);
  // The command strings reach the same device by its file's extension.
  char answer[64] = {};
  // No type is given, so the device has to be found from .avi. The quotes keep a path with spaces
  // in one piece, and the alias names the device in the strings that follow.
  ASSERT_EQ(mciSendStringA(("open \"" + avi + "\" alias v").c_str(), answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA("set v time format frames", answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA("status v length", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "12");
  mciSendStringA("close v", nullptr, 0, nullptr);
}

TEST_F(MciVideoTest, DamagedAndMissingVideosAreRefused) {
  const std::string damaged = File("bad.avi");
  // A RIFF header whose size of 4 covers just the form type "AVI ": the file has the right
  // signature but neither headers nor pictures. The second path, none.avi, is never written.
  mediafix::WriteBytes(damaged, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
  for (const std::string& path : {damaged, File("none.avi")}) {
    MCI_DGV_OPEN_PARMSA p{};
    p.lpstrDeviceType = "avivideo";
    p.lpstrElementName = path.c_str();
    EXPECT_NE(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&p)), 0u);
  }
}

// Built on the plain folder fixture, since it needs neither the clip nor a graph.
TEST_F(MediaFolderTest, WaveDevicesCountInSamplesAndBytesToo) {
  const std::string wav = File("tone.wav");
  ASSERT_TRUE(mediafix::WriteWave(wav, 8000, 16000, 2));  // 2 s, stereo 16-bit: 4 bytes a frame
  MCI_OPEN_PARMSA open{0, 0, "waveaudio", wav.c_str(), nullptr};
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
  const UINT device = open.wDeviceID;
  struct Case {
    DWORD format;
    DWORD length;
    DWORD seekTo;
    // Where seekTo lands in milliseconds. At 8000 samples a second, sample 4000 is at 500 ms; byte
    // 32000 is sample 8000, at 1000 ms. A sample spans both channels, so the length is 16000
    // samples or 64000 bytes.
    DWORD ms;
  } cases[] = {{MCI_FORMAT_MILLISECONDS, 2000, 500, 500},
               {MCI_FORMAT_SAMPLES, 16000, 4000, 500},
               {MCI_FORMAT_BYTES, 64000, 32000, 1000}};
  for (const Case& c : cases) {
    MCI_SET_PARMS set{0, c.format, 0};
    ASSERT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
    MCI_STATUS_PARMS status{0, 0, MCI_STATUS_LENGTH, 0};
    mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status));
    EXPECT_EQ(status.dwReturn, c.length) << c.format;
    // The target is read in the format set just above. Changing the format afterwards must not
    // move the position, or the reading in milliseconds would not match.
    MCI_SEEK_PARMS seek{0, c.seekTo};
    ASSERT_EQ(mciSendCommandA(device, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    // The position read back in milliseconds.
    MCI_SET_PARMS ms{0, MCI_FORMAT_MILLISECONDS, 0};
    mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&ms));
    status.dwItem = MCI_STATUS_POSITION;
    mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status));
    EXPECT_EQ(status.dwReturn, c.ms) << c.format;
  }
  // Frames are no wave format; the format in force stays.
  MCI_SET_PARMS frames{0, MCI_FORMAT_FRAMES, 0};
  EXPECT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&frames)),
            MCIERR_BAD_TIME_FORMAT);
  char answer[32] = {};
  // The device was opened without an alias, so the command strings address it by its type name.
  mciSendStringA("set waveaudio time format samples", nullptr, 0, nullptr);
  ASSERT_EQ(mciSendStringA("status waveaudio time format", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "samples");
  mciSendCommandA(device, MCI_CLOSE, 0, 0);
}

}  // namespace
