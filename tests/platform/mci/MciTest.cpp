/*
 * Drives MCI devices by command message and by command string, then the MP3 calls and the MIDI
 * file reader, all on media written by the test itself. The device tests open a file, start a
 * play, move the backend's virtual clock and compare positions, modes and tick counts, so times
 * are mostly checked to the exact millisecond. Completion notices arrive as window messages, and
 * an observer on the backend collects the mixed samples where sound matters. The reader tests need
 * neither device nor clock and hand bytes straight to ReadMidiFile.
 */
#include "platform/mci/Mci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/mci/MciDevices.h"
#include "platform/mci/MidiFile.h"
#include "platform/tunedeck/Tunedeck.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/platform/mci/MediaTestFixture.h"

namespace {

class MciTest : public MediaFolderTest {
 protected:
  // With type null the open carries no MCI_OPEN_TYPE, and the device is chosen by the file's
  // extension. The id is copied out even when the open fails, so the returned code has to be
  // checked first.
  MCIERROR Open(const std::string& path, const char* type, UINT& id) {
    MCI_OPEN_PARMSA p{};
    p.lpstrElementName = path.c_str();
    p.lpstrDeviceType = type;
    MCIERROR err = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | (type ? MCI_OPEN_TYPE : 0),
                                   reinterpret_cast<DWORD_PTR>(&p));
    id = p.wDeviceID;
    return err;
  }
  // Expects the query to succeed; a refused one fails the test but still returns, so the checks
  // after it go on.
  DWORD Status(UINT id, DWORD item) {
    MCI_STATUS_PARMS p{};
    p.dwItem = item;
    EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p)), 0u);
    return static_cast<DWORD>(p.dwReturn);
  }
  // The window is passed each time but hears of the play only when flags hold MCI_NOTIFY.
  MCIERROR Play(UINT id, DWORD flags, DWORD from, DWORD to) {
    MCI_PLAY_PARMS p{reinterpret_cast<DWORD_PTR>(window), from, to};
    return mciSendCommandA(id, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&p));
  }
};

TEST_F(MciTest, WaveLengthPositionAndNoticeFollowTheClock) {
  ASSERT_TRUE(mediafix::WriteWave(File("tone.wav"), 8000, 18760));  // 2345 ms
  UINT id = 0;
  ASSERT_EQ(Open(File("tone.wav"), "waveaudio", id), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 2345u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_STOP));

  const DWORD start = GetTickCount();
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM | MCI_TO, 300, 1800), 0u);
  backend->Advance(500);
  // The position counts from the start of the file, not of the play: 300 + 500 = 800.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 800u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_PLAY));
  WPARAM code = 0;
  LPARAM device = 0;
  const DWORD at = RunUntilNotice(code, device);
  EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(device, static_cast<LPARAM>(id));
  // From 300 to 1800 is 1500 ms, counted from before the play, with the 500 ms advanced above
  // included.
  EXPECT_EQ(at - start, 1500u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1800u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_STOP));
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  // A closed id is no longer known, so closing twice is an error and not a silent success.
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_ID));
}

TEST_F(MciTest, TheMixerHearsAPlayingWaveAndSilenceAfterItsEnd) {
  ASSERT_TRUE(mediafix::WriteWave(File("tone.wav"), 22050, 4410, 2));  // 200 ms
  double loud = 0, after = 0;
  bool ended = false;
  backend->SetAudioObserver([&](const float* s, int frames) {
    // Both channels of each frame are summed, into loud until ended is set and into after from
    // then on.
    for (int i = 0; i < frames * 2; ++i) (ended ? after : loud) += std::fabs(s[i]);
  });
  UINT id = 0;
  ASSERT_EQ(Open(File("tone.wav"), nullptr, id), 0u);
  ASSERT_EQ(Play(id, MCI_FROM, 0, 0), 0u);
  backend->Advance(150);
  ended = true;
  backend->Advance(100);  // the last 50 ms of sound, then silence
  // The 100 ms just advanced still held the tail of the sound, from 150 to 200 ms, so its sum is
  // thrown away before silence is measured.
  after = 0;
  backend->Advance(200);
  EXPECT_GT(loud, 1000.0);
  // Compared with exactly 0: an ended wave must add nothing at all to the mix.
  EXPECT_EQ(after, 0.0);
}

// A header may claim any rate: a sound hundreds or thousands of times faster
// than the output steps over whole buffers of it at each output sample, and
// is still heard for its length, then ends with its notice.
TEST_F(MciTest, AWaveFarFasterThanTheOutputPlaysItsLengthAndEnds) {
  for (int rate : {100000000, 400000000}) {
    SCOPED_TRACE(rate);
    // A rate / 200 frame count is 5 ms at either rate: 500000 or 2000000 samples, from which the
    // output takes only about 220.
    ASSERT_TRUE(mediafix::WriteWave(File("fast.wav"), rate, rate / 200));  // 5 ms
    // A sine of level 0.5 averages about 0.32, so 220 samples in two channels add up to roughly
    // 140, well over the 60 asked for below.
    double heard = 0;
    bool finite = true;
    backend->SetAudioObserver([&](const float* s, int frames) {
      for (int i = 0; i < frames * 2; ++i) {
        heard += std::fabs(s[i]);
        // One NaN or infinity anywhere makes this false for good, which a look at the sum's size
        // alone could miss.
        finite = finite && std::isfinite(s[i]);
      }
    });
    UINT id = 0;
    ASSERT_EQ(Open(File("fast.wav"), "waveaudio", id), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 5u);
    const DWORD start = GetTickCount();
    ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, 0, 0), 0u);
    WPARAM code = 0;
    LPARAM device = 0;
    // The notice comes with the timer tick after the end.
    const DWORD ended = RunUntilNotice(code, device) - start;
    EXPECT_GE(ended, 5u);
    EXPECT_LE(ended, 20u);
    EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
    // Lets the mixer run on past the notice, so that whatever is left of the sound reaches the
    // observer before it is removed.
    backend->Advance(20);
    // The observer refers to heard and finite, which end with this pass of the loop, so it must be
    // detached before they go.
    backend->SetAudioObserver(nullptr);
    // About 220 samples of a 440 Hz tone at half level in each channel.
    EXPECT_GT(heard, 60.0);
    EXPECT_TRUE(finite);
    // Closed before the next pass writes a new file under the same name.
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  }
}

TEST_F(MciTest, PauseKeepsThePendingNoticeAndResumePlaysOn) {
  ASSERT_TRUE(mediafix::WriteWave(File("a.wav"), 8000, 8000));  // 1000 ms
  UINT id = 0;
  ASSERT_EQ(Open(File("a.wav"), nullptr, id), 0u);
  const DWORD start = GetTickCount();
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, 0, 0), 0u);
  backend->Advance(400);
  ASSERT_EQ(mciSendCommandA(id, MCI_PAUSE, MCI_WAIT, 0), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_PAUSE));
  backend->Advance(1000);
  // The second spent in pause does not move the position.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 400u);
  ASSERT_EQ(mciSendCommandA(id, MCI_RESUME, MCI_WAIT, 0), 0u);
  WPARAM code = 0;
  LPARAM device = 0;
  // 400 ms played, 1000 ms paused and the remaining 600 ms make 2000; the notice asked for before
  // the pause comes only at the true end.
  EXPECT_EQ(RunUntilNotice(code, device) - start, 2000u);
  EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
}

TEST_F(MciTest, StopAndANewPlayEndTheEarlierNotice) {
  ASSERT_TRUE(mediafix::WriteWave(File("a.wav"), 8000, 8000));
  UINT id = 0;
  ASSERT_EQ(Open(File("a.wav"), nullptr, id), 0u);
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, 0, 0), 0u);
  // This play replaces the first one, whose notice comes at once as superseded; the stop after it
  // then aborts this one's.
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, 500, 0), 0u);
  ASSERT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0), 0u);
  // Takes the notices in the order they were posted. The clock is never advanced, so neither play
  // can have reached its end by itself.
  std::vector<WPARAM> codes;
  MSG m{};
  while (PeekMessageA(&m, nullptr, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) codes.push_back(m.wParam);
  EXPECT_EQ(codes, (std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED}));
}

TEST_F(MciTest, SeekAndPlayWithWait) {
  ASSERT_TRUE(mediafix::WriteWave(File("a.wav"), 8000, 8000));
  UINT id = 0;
  ASSERT_EQ(Open(File("a.wav"), nullptr, id), 0u);
  MCI_SEEK_PARMS s{0, 700};
  ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&s)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 700u);
  // One millisecond past the 1000 ms length; the end itself is a valid place, as the seek to the
  // end shows.
  s.dwTo = 1001;
  EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&s)),
            static_cast<MCIERROR>(MCIERR_OUTOFRANGE));
  ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_END, 0), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1000u);
  // A play that waits returns at its end, the clock moved on.
  const DWORD before = GetTickCount();
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, 250, 0), 0u);
  // The wait itself moves the virtual clock, by 1000 - 250 = 750 ms, with no Advance from the
  // test.
  EXPECT_EQ(GetTickCount() - before, 750u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1000u);
}

// The time a waiting play lets pass goes through the media wait's hook,
// in pieces; a hook that gives the wait up ends it there, and the sound
// plays on from where it was. Without the hook the play waits to its end.
std::uint32_t g_waitPassed = 0;
// True keeps the wait going and false ends it. Passing at most 100 ms a call, it answers true at
// 100 and 200 and false at 300.
bool GiveUpAfter300Ms(std::uint32_t ms) {
  ms = std::min<std::uint32_t>(ms, 100);
  // The hook has to let the time pass itself; the clock moves here, and the play moves on with it.
  GetBackend().Pause(ms);
  g_waitPassed += ms;
  return g_waitPassed < 300;
}

TEST_F(MciTest, AWaitingPlayEndsItsWaitWhenTheHookGivesItUp) {
  ASSERT_TRUE(mediafix::WriteWave(File("a.wav"), 8000, 8000));
  UINT id = 0;
  ASSERT_EQ(Open(File("a.wav"), nullptr, id), 0u);
  // The count is global and would otherwise carry over from an earlier run of this test.
  g_waitPassed = 0;
  const MediaWaitHOOK previous = SetMediaWaitHook(&GiveUpAfter300Ms);
  DWORD before = GetTickCount();
  // Giving up the wait is not an error: the command still answers 0, with the play under way.
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, 200, 0), 0u);
  // Setting a hook returns the one it replaces, so this both restores the former hook and checks
  // that ours was in place.
  EXPECT_EQ(SetMediaWaitHook(previous), &GiveUpAfter300Ms);
  EXPECT_EQ(GetTickCount() - before, 300u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_PLAY));
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 500u);
  before = GetTickCount();
  // Without MCI_FROM the play goes on from the current 500 ms, and with the former hook back it
  // waits the full 500 ms to the end.
  ASSERT_EQ(Play(id, MCI_WAIT, 0, 0), 0u);
  EXPECT_EQ(GetTickCount() - before, 500u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_STOP));
}

TEST_F(MciTest, OpenErrorsAndProbes) {
  ASSERT_TRUE(mediafix::WriteWave(File("a.wav"), 8000, 800));
  // Eight bytes without a RIFF header: the file exists but is no wave, which must differ from a
  // missing file.
  mediafix::WriteBytes(File("junk.wav"), {1, 2, 3, 4, 5, 6, 7, 8});
  // The disc named for the CD-audio drive is not there.
  setenv("QZ_CDROM", File("nodisc.cue").c_str(), 1);
  UINT id = 0;
  struct Case {
    std::string path;
    const char* type;
    MCIERROR error;
  };
  // v.avi and v.mpg are never written, so their error must come from the device type before the
  // file is looked for. Likewise a.xyz fails on its extension, not on being absent.
  const Case cases[] = {
      {File("missing.wav"), "waveaudio", MCIERR_FILE_NOT_FOUND},
      {File("junk.wav"), "waveaudio", MCIERR_INVALID_FILE},
      {File("a.xyz"), nullptr, MCIERR_EXTENSION_NOT_FOUND},
      {File("a.wav"), "toaster", MCIERR_INVALID_DEVICE_NAME},
      {"", "cdaudio", MCIERR_DEVICE_NOT_READY},
      {File("v.avi"), "avivideo", MCIERR_CANNOT_LOAD_DRIVER},
      {File("v.mpg"), nullptr, MCIERR_CANNOT_LOAD_DRIVER},
  };
  for (const Case& c : cases) {
    MCI_OPEN_PARMSA p{};
    p.lpstrElementName = c.path.c_str();
    p.lpstrDeviceType = c.type;
    // An empty path stands for an open without an element, as the CD device is opened by type
    // alone.
    DWORD flags = (c.path.empty() ? 0 : MCI_OPEN_ELEMENT) | (c.type ? MCI_OPEN_TYPE : 0);
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&p)), c.error) << c.path;
  }
  unsetenv("QZ_CDROM");
  char text[256];
  EXPECT_TRUE(mciGetErrorStringA(MCIERR_DEVICE_NOT_INSTALLED, text, sizeof text));
  EXPECT_NE(std::string(text).find("CD-audio"), std::string::npos);

  ASSERT_EQ(Open(File("a.wav"), nullptr, id), 0u);
  // Probes answer without doing: a known time format passes, frames and a
  // video command do not, and the device stays where it was.
  MCI_SET_PARMS set{0, MCI_FORMAT_MILLISECONDS, 0};
  EXPECT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_TEST, reinterpret_cast<DWORD_PTR>(&set)), 0u);
  set.dwTimeFormat = MCI_FORMAT_FRAMES;
  EXPECT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_TEST, reinterpret_cast<DWORD_PTR>(&set)),
            static_cast<MCIERROR>(MCIERR_BAD_TIME_FORMAT));
  // The command itself is unsupported here, so even a probe of it fails.
  EXPECT_EQ(mciSendCommandA(id, MCI_CUE, MCI_TEST | MCI_WAIT, 0), static_cast<MCIERROR>(MCIERR_UNSUPPORTED_FUNCTION));
  EXPECT_EQ(Play(id, MCI_TEST | MCI_FROM, 0, 0), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), static_cast<DWORD>(MCI_MODE_STOP));
  // The file lasts 800 / 8000 s = 100 ms, so 101 is the first start out of range.
  EXPECT_EQ(Play(id, MCI_FROM, 101, 0), static_cast<MCIERROR>(MCIERR_OUTOFRANGE));
  EXPECT_EQ(mciSendCommandA(id + 40, MCI_PLAY, 0, 0), static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_ID));
}

TEST_F(MciTest, SequencerIsTimedByTheFileItself) {
  mediafix::WriteBytes(File("tune.mid"), mediafix::TuneMidi());
  UINT id = 0;
  ASSERT_EQ(Open(File("tune.mid"), "sequencer", id), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1250u);
  const DWORD start = GetTickCount();
  // 1000 ms is where the tempo doubles, so what is left is one quarter of 250 ms; at the default
  // tempo it would take 500.
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, 1000, 0), 0u);
  WPARAM code = 0;
  LPARAM device = 0;
  EXPECT_EQ(RunUntilNotice(code, device) - start, 250u);
  EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(device, static_cast<LPARAM>(id));
}

TEST_F(MciTest, SequencerSoundsThroughTheSynthesizer) {
  // The synthesizer needs an installed sound font; without one the test is skipped, not failed.
  if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2") &&
      !std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
    GTEST_SKIP() << "no General MIDI sound font installed";
  // Switched on before the sequencer is opened and off again after the measurement, as the setting
  // is not part of the fixture.
  SetHeadlessSynthesis(true);
  mediafix::WriteBytes(File("tune.mid"), mediafix::TuneMidi());
  double energy = 0;
  backend->SetAudioObserver([&](const float* s, int frames) {
    for (int i = 0; i < frames * 2; ++i) energy += std::fabs(s[i]);
  });
  UINT id = 0;
  ASSERT_EQ(Open(File("tune.mid"), nullptr, id), 0u);
  ASSERT_EQ(Play(id, MCI_FROM, 0, 0), 0u);
  // The first note is held from 0 to 1000 ms, so these 400 ms lie wholly within it.
  backend->Advance(400);
  SetHeadlessSynthesis(false);
  EXPECT_GT(energy, 10.0);
}

TEST_F(MciTest, CommandStrings) {
  ASSERT_TRUE(mediafix::WriteWave(File("a.wav"), 8000, 12000));  // 1500 ms
  char answer[64];
  // The quotes keep the path one word even if the folder's name has spaces in it.
  const std::string open = "open \"" + File("a.wav") + "\" type waveaudio alias snd";
  ASSERT_EQ(mciSendStringA(open.c_str(), answer, sizeof answer, nullptr), 0u);
  // A successful open answers with the device id in decimal.
  const UINT id = static_cast<UINT>(std::stoul(answer));
  // Aliases are matched without regard to case: opened as snd, found as SND.
  EXPECT_EQ(mciGetDeviceIDA("SND"), id);
  ASSERT_EQ(mciSendStringA("status snd length", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "1500");
  ASSERT_EQ(mciSendStringA("play snd from 500 to 900 notify", answer, sizeof answer, window), 0u);
  ASSERT_EQ(mciSendStringA("status snd mode", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "playing");
  WPARAM code = 0;
  LPARAM device = 0;
  RunUntilNotice(code, device);
  EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
  ASSERT_EQ(mciSendStringA("status snd position", answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "900");
  EXPECT_EQ(mciSendStringA("play snd from x", answer, sizeof answer, nullptr),
            static_cast<MCIERROR>(MCIERR_BAD_INTEGER));
  EXPECT_EQ(mciSendStringA("play \"snd", answer, sizeof answer, nullptr),
            static_cast<MCIERROR>(MCIERR_NO_CLOSING_QUOTE));
  EXPECT_EQ(mciSendStringA("juggle snd", answer, sizeof answer, nullptr),
            static_cast<MCIERROR>(MCIERR_UNRECOGNIZED_COMMAND));
  EXPECT_EQ(mciSendStringA("close snd", answer, sizeof answer, nullptr), 0u);
  // After the close the alias names nothing, so the error concerns the name, where a command
  // message with a stale id reports the id.
  EXPECT_EQ(mciSendStringA("close snd", answer, sizeof answer, nullptr),
            static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_NAME));
}

TEST_F(MciTest, TunedeckMeasuresSeeksAndNotifies) {
  mediafix::WriteBytes(File("song.mp3"), mediafix::SilentMp3(100));  // 115200 samples: 2612 ms
  int tenths = 0;
  // Measures by path, without a handle. These calls count in tenths of a second, and 2612 ms comes
  // out as 26.
  ASSERT_TRUE(MP3GetSoundLength2(File("song.mp3").c_str(), &tenths));
  EXPECT_EQ(tenths, 26);
  UINT h = 0;
  ASSERT_TRUE(MP3Open(File("song.mp3").c_str(), &h));
  EXPECT_GE(h, 0xC000u);
  ASSERT_TRUE(MP3GetSoundLength(h, &tenths));
  EXPECT_EQ(tenths, 26);
  ASSERT_TRUE(MP3SeekSound(h, 10, 8));
  ASSERT_TRUE(MP3GetSoundCurPos(h, &tenths));
  EXPECT_EQ(tenths, 10);
  // 27 tenths lie past the length of 26, so the seek is refused.
  EXPECT_FALSE(MP3SeekSound(h, 27, 8));
  const DWORD start = GetTickCount();
  // Plays from 0.5 s to 1.5 s, one second of sound.
  ASSERT_TRUE(MP3PlaySoundID(window, h, 5, 15, 13));
  backend->Advance(300);
  ASSERT_TRUE(MP3PauseSound(h));
  ASSERT_TRUE(MP3GetSoundCurPos(h, &tenths));
  // The start at 5 tenths plus 300 ms played gives 8.
  EXPECT_EQ(tenths, 8);
  backend->Advance(200);
  ASSERT_TRUE(MP3ResumeSound(h));
  WPARAM code = 0;
  LPARAM device = 0;
  // One second of sound plus the 200 ms spent in pause.
  EXPECT_EQ(RunUntilNotice(code, device) - start, 1200u);
  EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(device, static_cast<LPARAM>(h));
  MP3CloseSound(h);
  // A closed handle is refused by later calls.
  EXPECT_FALSE(MP3PauseSound(h));
  EXPECT_FALSE(MP3Open(File("missing.mp3").c_str(), &h));
}

// ---- the MIDI file reader

TEST(MidiFileTest, TempoChangesAndRunningStatusGiveEventTimes) {
  std::vector<std::uint8_t> bytes = mediafix::TuneMidi();
  MidiSEQUENCE seq;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(bytes.data(), bytes.size(), seq, error)) << error;
  // The first 192 ticks are two quarters of 500000 us, the last 96 one quarter of 250000 us.
  EXPECT_EQ(seq.lengthUs, 1250000u);
  // The file holds six events, but the tempo change only affects the times and is not listed.
  ASSERT_EQ(seq.events.size(), 5u);
  EXPECT_EQ(seq.events[2].status, 0x80);
  EXPECT_EQ(seq.events[2].timeUs, 1000000u);
  // The last event has no status byte in the file; the reader fills in 0x90 from the note-on
  // before it.
  EXPECT_EQ(seq.events[4].status, 0x90);  // running status
  EXPECT_EQ(seq.events[4].data1, 64);
  EXPECT_EQ(seq.events[4].timeUs, 1250000u);

  // The same file inside a RIFF "RMID" wrapper.
  std::vector<std::uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
  const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
  // RIFF sizes are little-endian, low byte first, unlike those inside the MIDI data. The outer
  // RIFF size stays 0, and the file must be read all the same.
  for (int s = 0; s < 32; s += 8) riff.push_back(static_cast<std::uint8_t>(n >> s));
  riff.insert(riff.end(), bytes.begin(), bytes.end());
  MidiSEQUENCE wrapped;
  ASSERT_TRUE(ReadMidiFile(riff.data(), riff.size(), wrapped, error)) << error;
  EXPECT_EQ(wrapped.lengthUs, 1250000u);
  EXPECT_EQ(wrapped.events.size(), 5u);
}

TEST(MidiFileTest, DamagedFilesAreRefusedWithAReason) {
  std::vector<std::uint8_t> good = mediafix::TuneMidi();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}});
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 4);  // track length runs past the end
  cases.push_back({"cut", cut});
  // A data byte with no earlier status in the track has nothing to run on.
  std::vector<std::uint8_t> noStatus = mediafix::MidiFile({{60, 100}}, {0}, 0);
  cases.push_back({"data byte first", noStatus});
  std::vector<std::uint8_t> longVlq = mediafix::MidiFile({{0x90, 60, 100}}, {0}, 0);
  longVlq[22] = 0xFF;  // the first delta becomes five bytes long
  longVlq.insert(longVlq.begin() + 23, {0xFF, 0xFF, 0xFF, 0x7F});
  // Byte 21 is the low byte of the track length. It grows by the four bytes inserted, so that the
  // over-long delta is the only thing wrong.
  longVlq[21] = static_cast<std::uint8_t>(longVlq[21] + 4);
  cases.push_back({"long delta", longVlq});
  // The text event claims 127 bytes, while only the letter and the four bytes that end the track
  // follow.
  std::vector<std::uint8_t> meta = mediafix::MidiFile({{0xFF, 0x01, 0x7F, 'a'}}, {0}, 0);
  cases.push_back({"meta past track", meta});
  std::vector<std::uint8_t> zeroDivision = good;
  // Bytes 12 and 13 of the header are the division, normally 0 and 96; with 0 ticks to a quarter
  // no event time can be worked out.
  zeroDivision[12] = zeroDivision[13] = 0;
  cases.push_back({"division 0", zeroDivision});
  for (std::uint8_t fps : {0xE8, 0xE7, 0xE3, 0xE2, 0x80}) {  // 24, 25, 29, 30 and 128 frames a second
    // With the top bit set, the first division byte is the negated frame rate, 0xE8 being -24, and
    // the second the ticks per frame. Zero ticks must be refused at every rate.
    std::vector<std::uint8_t> noTicks = good;
    noTicks[12] = fps;
    noTicks[13] = 0;
    cases.push_back({"time code without ticks in a frame", noTicks});
  }
  for (const Case& c : cases) {
    MidiSEQUENCE seq;
    std::string error;
    EXPECT_FALSE(ReadMidiFile(c.bytes.data(), c.bytes.size(), seq, error)) << c.what;
    // A refusal must also say why, so an empty message fails the case.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
