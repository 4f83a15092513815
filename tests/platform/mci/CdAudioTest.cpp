// The "cdaudio" device over a disc image the test writes: two tracks of a
// steady level each, the second starting between two whole seconds, played
// on the virtual clock into the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/kernel/PathMap.h"
#include "platform/mci/Mci.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/platform/mci/MediaTestFixture.h"

namespace {

// Track 1: 80 sectors (1 s 5 frames, 1067 ms) at level 0.1; track 2: 150
// sectors (2 s) at level 0.4.
constexpr std::int16_t kQuiet = 3277;
// Written as 16-bit samples, these reach the mixer as 3277 / 32768 = 0.1 and 13107 / 32768 = 0.4,
// far enough apart for a peak to tell which track sounded.
constexpr std::int16_t kLoud = 13107;

// Points the CD device at the image through QZ_CDROM for each test and records the mixer's peak.
// The helpers wrap single MCI commands, so the tests can state times in whichever format is set.
class CdAudioTest : public MediaFolderTest {
 protected:
  void SetUp() override {
    MediaFolderTest::SetUp();
    // The sheet puts track 1 at 00:00:00 and track 2 at 00:01:05, since 80 sectors are 75 + 5.
    cue = mediafix::WriteCdImage(dir.string(), "disc", {80, 150}, {kQuiet, kLoud});
    setenv("QZ_CDROM", cue.c_str(), 1);
    backend->SetAudioObserver([this](const float* s, int frames) {
      // The samples come as left and right pairs, hence frames * 2. The right channel carries the
      // negated level, so the peak is taken over absolute values.
      for (int i = 0; i < frames * 2; ++i) loudest = std::max(loudest, std::fabs(s[i]));
    });
  }
  void TearDown() override {
    unsetenv("QZ_CDROM");
    // Drops the mapping of drive E: that the command string test makes, so it does not outlive
    // that test.
    qz::PathMapReset();
    MediaFolderTest::TearDown();
  }
  // Names the device type and no element, so the disc comes from QZ_CDROM. The zeroed parameters
  // leave the id 0 if the open fills none in.
  UINT OpenByType() {
    MCI_OPEN_PARMSA p{};
    p.lpstrDeviceType = "cdaudio";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&p)), 0u);
    return p.wDeviceID;
  }
  MCIERROR SetFormat(UINT id, DWORD format) {
    MCI_SET_PARMS p{0, format, 0};
    return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p));
  }
  // An item of the disc, or of one track when track is not 0.
  DWORD Status(UINT id, DWORD item, DWORD track = 0, MCIERROR* error = nullptr) {
    MCI_STATUS_PARMS p{0, 0, item, track};
    // The track number counts only with MCI_TRACK; without the flag the item is asked of the whole
    // disc.
    const MCIERROR e = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT | (track ? MCI_TRACK : 0),
                                       reinterpret_cast<DWORD_PTR>(&p));
    // A caller that passes error expects a failure and checks the code itself; otherwise a failure
    // fails the test here.
    if (error) *error = e;
    else EXPECT_EQ(e, 0u) << "item " << item << " track " << track;
    return static_cast<DWORD>(p.dwReturn);
  }
  // The window receives the notice when flags hold MCI_NOTIFY; from and to count only with
  // MCI_FROM and MCI_TO.
  MCIERROR Play(UINT id, DWORD flags, DWORD from, DWORD to) {
    MCI_PLAY_PARMS p{reinterpret_cast<DWORD_PTR>(window), from, to};
    return mciSendCommandA(id, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&p));
  }

  std::string cue;
  // Highest absolute sample since it was last set to 0; a test clears it before each stretch it
  // measures.
  float loudest = 0;
};

TEST_F(CdAudioTest, TracksLengthsAndPositionsInEveryTimeFormat) {
  const UINT id = OpenByType();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 2u);
  EXPECT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT), 1u);
  EXPECT_EQ(Status(id, MCI_CDA_STATUS_TYPE_TRACK, 2), MCI_CDA_TRACK_AUDIO);

  // Milliseconds from the first track's start.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 3067u);
  // 80 sectors are 1066.67 ms and all 230 are 3066.67 ms; both are rounded to the nearest
  // millisecond, not cut.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 1), 1067u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION, 2), 1067u);

  // Track, then minutes, seconds and frames into it; lengths without a track.
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_TIME_FORMAT), MCI_FORMAT_TMSF);
  // 230 sectors are 3 * 75 + 5, so 3 seconds and 5 frames.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), MCI_MAKE_MSF(0, 3, 5));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 1), MCI_MAKE_MSF(0, 1, 5));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 2), MCI_MAKE_MSF(0, 2, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION, 2), MCI_MAKE_TMSF(2, 0, 0, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(1, 0, 0, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_CURRENT_TRACK), 1u);

  // Disc addresses: the first track two seconds in.
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_MSF), 0u);
  // Track 2 starts 80 sectors into the image; with the 150 sectors before track 1 that is address
  // 230, or 0:03:05. Lengths do not get this offset.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION, 2), MCI_MAKE_MSF(0, 3, 5));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 2), MCI_MAKE_MSF(0, 2, 0));
  // Address 0:04:05 is sector 305; less 150 and the 80 of track 1, it lies 75 sectors, one second,
  // into track 2.
  MCI_SEEK_PARMS seek{0, MCI_MAKE_MSF(0, 4, 5)};
  ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_MSF(0, 4, 5));
  EXPECT_EQ(Status(id, MCI_STATUS_CURRENT_TRACK), 2u);
  // A new format only changes how the position is written; the head stays where the seek left it.
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(2, 0, 1, 0));

  // A track the disc does not have.
  MCIERROR error = 0;
  Status(id, MCI_STATUS_LENGTH, 3, &error);
  EXPECT_EQ(error, static_cast<MCIERROR>(MCIERR_OUTOFRANGE));
  // Track 4 is refused although track 3 would pass, as the number after the last track marks the
  // disc's end.
  EXPECT_EQ(Play(id, MCI_FROM, MCI_MAKE_TMSF(4, 0, 0, 0), 0), static_cast<MCIERROR>(MCIERR_OUTOFRANGE));
  EXPECT_EQ(SetFormat(id, MCI_FORMAT_FRAMES), static_cast<MCIERROR>(MCIERR_BAD_TIME_FORMAT));
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
}

TEST_F(CdAudioTest, PlaysFromATrackToTheStartOfAnotherIntoTheMixer) {
  const UINT id = OpenByType();
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  struct Case {
    const char* what;
    // Without MCI_TO in flags, to is ignored and the play runs to the end of the disc.
    DWORD flags, from, to;
    DWORD playMs;
    float level;
  };
  // The last case starts 10 sectors in, so 220 sectors remain: 2933 ms. It crosses into track 2,
  // so its peak is the loud level.
  const Case cases[] = {
      // The track after the last stands for the end of the disc.
      {"second track", MCI_NOTIFY | MCI_FROM | MCI_TO, MCI_MAKE_TMSF(2, 0, 0, 0), MCI_MAKE_TMSF(3, 0, 0, 0), 2000,
       kLoud / 32768.0f},
      {"first track", MCI_NOTIFY | MCI_FROM | MCI_TO, MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(2, 0, 0, 0), 1067,
       kQuiet / 32768.0f},
      {"into the first, to the end", MCI_NOTIFY | MCI_FROM, MCI_MAKE_TMSF(1, 0, 0, 10), 0, 2933, kLoud / 32768.0f},
  };
  for (const Case& c : cases) {
    // The second case is quieter than the first, so a peak left over from before would hide its
    // own.
    loudest = 0;
    const DWORD start = GetTickCount();
    ASSERT_EQ(Play(id, c.flags, c.from, c.to), 0u) << c.what;
    backend->Advance(500);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_PLAY)) << c.what;
    // 500 ms are 37.5 frames in.
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION) & 0xFF, MCI_TMSF_TRACK(c.from)) << c.what;
    WPARAM code = 0;
    LPARAM device = 0;
    // start was taken before the play, so the 500 ms already advanced count towards playMs.
    EXPECT_EQ(RunUntilNotice(code, device) - start, c.playMs) << c.what;
    EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL) << c.what;
    EXPECT_EQ(device, static_cast<LPARAM>(id)) << c.what;
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_STOP)) << c.what;
    EXPECT_NEAR(loudest, c.level, 0.001f) << c.what;
    // Silence once it has ended.
    loudest = 0;
    backend->Advance(200);
    EXPECT_EQ(loudest, 0.0f) << c.what;
  }
  // Where a play ended, in the middle of the disc.
  ASSERT_EQ(Play(id, MCI_FROM | MCI_TO | MCI_WAIT, MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(1, 0, 0, 40)), 0u);
  // The head stays at the end of the range, 40 frames in, and does not return to the start.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(1, 0, 0, 40));
}

TEST_F(CdAudioTest, CommandStringsNameTheDriveByItsLetter) {
  // Drive E: is the image; the system's disc is none.
  qz::PathMapSetDrive('E', cue);
  // With the system's disc missing, only the drive letter can lead to the image, so the second
  // open proves the mapping is used.
  setenv("QZ_CDROM", File("none.cue").c_str(), 1);
  char answer[64];
  EXPECT_EQ(mciSendStringA("open cdaudio alias nodisc", answer, sizeof answer, nullptr),
            static_cast<MCIERROR>(MCIERR_DEVICE_NOT_READY));
  ASSERT_EQ(mciSendStringA("open e: type cdaudio alias cd", answer, sizeof answer, window), 0u);
  ASSERT_EQ(mciSendStringA("status cd number of tracks", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "2");
  ASSERT_EQ(mciSendStringA("set cd time format tmsf", answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA("status cd length track 1", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "00:01:05");
  ASSERT_EQ(mciSendStringA("status cd position track 2", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "02:00:00:00");
  ASSERT_EQ(mciSendStringA("status cd type track 1", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "audio");
  ASSERT_EQ(mciSendStringA("status cd media present", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "true");
  const DWORD start = GetTickCount();
  // In TMSF a bare 3 is the start of track 3, here the end of the disc. One second into track 2
  // leaves 75 of its 150 sectors, so 1000 ms.
  ASSERT_EQ(mciSendStringA("play cd from 2:00:01:00 to 3 notify", answer, sizeof answer, window), 0u);
  WPARAM code = 0;
  LPARAM device = 0;
  EXPECT_EQ(RunUntilNotice(code, device) - start, 1000u);
  EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
  // At the very end of the disc the current track is still the last one, not 3.
  ASSERT_EQ(mciSendStringA("status cd current track", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "2");
  EXPECT_EQ(mciSendStringA("close cd", answer, sizeof answer, nullptr), 0u);
}

}  // namespace
