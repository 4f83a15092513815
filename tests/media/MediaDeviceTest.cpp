#include "media/MediaDevice.h"

#include "media/AnimMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mci/Mci.h"
#include "platform/tunedeck/Tunedeck.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/media/RecordingMedia.h"
#include "tests/platform/mci/MediaTestFixture.h"
#include "tests/support/MpegAudioWriter.h"
#include "title/ResText.h"

namespace {

using mediarec::CALL;
using mediarec::RECORDER;
using mediarec::RecordingServices;

class MediaLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMediaLayer();
    RECORDER::Current() = &rec;
    TheMediaServices() = RecordingServices();
  }
  void TearDown() override {
    ResetMediaLayer();
    RECORDER::Current() = nullptr;
  }
  DWORD Raised(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const MciEXPECTION& e) {
      return e.m_nError;
    }
    return 0;
  }
  RECORDER rec;
  HWND window = reinterpret_cast<HWND>(0x55);
};

TEST_F(MediaLayerTest, SoundsGoToTheirBackEndByName) {
  struct Case {
    const char* path;
    int streaming;
    std::vector<std::string> calls;
    const char* deviceType;  // of the media-control open
    DWORD raised;
  };
  const Case cases[] = {
      {"c:\\title\\sound\\song.mp3", 0, {"mp3Open"}, nullptr, 0},
      // The MPEG test comes first and matches anywhere in the path.
      {"c:\\a.mp3.wav", 0, {"mp3Open"}, nullptr, 0},
      {"c:\\MUSIC.MP2\\x.wav", 1, {"mp3Open"}, nullptr, 0},
      {"c:\\a.Wav", 0, {"mci", "mci"}, "waveaudio", 0},
      {"c:\\a.MID", 0, {"mci", "mci"}, "sequencer", 0},
      {"c:\\a.rmi", 0, {"mci", "mci"}, "sequencer", 0},
      {"c:\\a.ogg", 0, {}, nullptr, 281},
      // With the streaming service every other sound is its own.
      {"c:\\a.wav", 1, {"amOpenSound"}, nullptr, 0},
      {"c:\\a.ogg", 1, {"amOpenSound"}, nullptr, 0},
  };
  for (const Case& c : cases) {
    rec.calls.clear();
    SetMediaStartupFlags(c.streaming, 0);
    UINT handle = kNoMedium;
    EXPECT_EQ(Raised([&] { handle = OpenSound(c.path); }), c.raised) << c.path;
    EXPECT_EQ(rec.Names(), c.calls) << c.path;
    if (c.deviceType) {
      ASSERT_EQ(rec.calls.size(), 2u);
      EXPECT_EQ(rec.calls[0].message, MCI_OPEN);
      EXPECT_EQ(rec.calls[0].flags, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT);
      EXPECT_EQ(rec.calls[0].text, c.deviceType);
      // Then milliseconds as the time format, waiting.
      EXPECT_EQ(rec.calls[1].message, MCI_SET);
      EXPECT_EQ(rec.calls[1].flags, MCI_SET_TIME_FORMAT | MCI_WAIT);
      EXPECT_EQ(rec.calls[1].from, MCI_FORMAT_MILLISECONDS);
      EXPECT_EQ(handle, 7u);
    }
  }
}

TEST_F(MediaLayerTest, PlayingAnOpenSoundConvertsUnitsAndFlags) {
  // No medium: raised before anything is sent.
  EXPECT_EQ(Raised([&] { PlayOpenSound(window, kNoMedium, 0, 0, 5); }), 257u);
  EXPECT_TRUE(rec.calls.empty());
  // Tenths become milliseconds; the wait flag is dropped.
  PlayOpenSound(window, 9, 12, 34, MCI_NOTIFY | MCI_WAIT | MCI_FROM | MCI_TO);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].message, MCI_PLAY);
  EXPECT_EQ(rec.calls[0].device, 9u);
  EXPECT_EQ(rec.calls[0].flags, MCI_NOTIFY | MCI_FROM | MCI_TO);
  EXPECT_EQ(rec.calls[0].from, 1200u);
  EXPECT_EQ(rec.calls[0].to, 3400u);
  // The MPEG-audio library's failure to play a handle is error 257.
  rec.calls.clear();
  EXPECT_EQ(Raised([&] { PlayOpenSound(window, 0xC001, 1, 2, 13); }), 257u);
  EXPECT_EQ(rec.calls[0].from, 1u);
  EXPECT_EQ(rec.calls[0].flags, 13u);

  // A file played at once gets the notify flag unless it waits.
  for (DWORD flags : {5u, 2u | 4u}) {
    rec.calls.clear();
    EXPECT_EQ(PlaySoundFile(window, "x.wav", 3, 0, flags), 7u);
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[2].flags, (flags & MCI_WAIT) ? flags : (flags | MCI_NOTIFY));
    EXPECT_EQ(rec.calls[2].from, 300u);
  }
}

TEST_F(MediaLayerTest, LengthsArriveInTenthsAndFailuresOfTheLibrariesGiveZero) {
  rec.statusValue = 12345;
  EXPECT_EQ(GetSoundLength(9), 123);
  EXPECT_EQ(rec.calls.back().flags, MCI_STATUS_ITEM | MCI_WAIT);
  rec.statusValue = 99;
  EXPECT_EQ(GetSoundPos(9), 0);
  EXPECT_EQ(GetSoundLength(0xC001), 0);
  EXPECT_EQ(GetSoundFileLength("d.MP3"), 42);
  // A file's length opens, asks and closes.
  rec.calls.clear();
  rec.statusValue = 2599;
  EXPECT_EQ(GetSoundFileLength("d.wav"), 25);
  ASSERT_EQ(rec.calls.size(), 4u);
  EXPECT_EQ(rec.calls[3].message, MCI_CLOSE);
  SetMediaStartupFlags(1, 1);
  EXPECT_EQ(GetSoundLength(0xB003), 0);
  // A media-control failure still raises.
  SetMediaStartupFlags(0, 0);
  rec.failures = {{MCI_STATUS, 263}};
  EXPECT_EQ(Raised([&] { GetSoundLength(9); }), 263u);
}

TEST_F(MediaLayerTest, CdTracksPlayToTheStartOfTheTrackAfterTheLast) {
  EXPECT_EQ(Raised([&] { PlayCdTracks(window, kNoMedium, 3, 5, 13); }), 257u);
  EXPECT_TRUE(rec.calls.empty());
  PlayCdTracks(window, 4, 3, 5, 13 | MCI_WAIT);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].from, MCI_MAKE_TMSF(3, 0, 0, 0));
  EXPECT_EQ(rec.calls[0].to, MCI_MAKE_TMSF(6, 0, 0, 0));
  EXPECT_EQ(rec.calls[0].flags, 13u);

  rec.calls.clear();
  EXPECT_EQ(OpenAndPlayCdTracks(window, 2, 2, MCI_FROM | MCI_TO | MCI_WAIT), 7u);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].text, "cdaudio");
  EXPECT_EQ(rec.calls[0].flags, MCI_OPEN_TYPE);
  EXPECT_EQ(rec.calls[1].from, MCI_FORMAT_TMSF);
  EXPECT_EQ(rec.calls[2].flags, MCI_FROM | MCI_TO | MCI_NOTIFY);
  EXPECT_EQ(rec.calls[2].to, 3u);
}

TEST_F(MediaLayerTest, AFailureClosesOnlyADeviceOpenedForTheFailedCall) {
  struct Case {
    const char* what;
    UINT failing;
    std::function<void()> call;
    bool closesNewDevice;
  };
  const Case cases[] = {
      {"open: time format refused", MCI_SET, [] { OpenSound("a.wav"); }, true},
      {"play file: play refused", MCI_PLAY, [this] { PlaySoundFile(window, "a.mid", 0, 0, 5); }, true},
      {"cd: time format refused", MCI_SET, [] { OpenCdAudio(); }, true},
      {"cd: play refused", MCI_PLAY, [this] { OpenAndPlayCdTracks(window, 1, 2, 0); }, true},
      {"file length: status refused", MCI_STATUS, [] { GetSoundFileLength("a.wav"); }, true},
      // The caller's own devices stay open: it closes them itself.
      {"held: play refused", MCI_PLAY, [this] { PlayOpenSound(window, 3, 0, 0, 5); }, false},
      {"held: seek refused", MCI_SEEK, [] { SeekSound(3, 5, 8); }, false},
      {"held: length refused", MCI_STATUS, [] { GetSoundLength(3); }, false},
      {"held: cd play refused", MCI_PLAY, [this] { PlayCdTracks(window, 3, 1, 1, 5); }, false},
  };
  for (const Case& c : cases) {
    rec.calls.clear();
    rec.failures = {{c.failing, 276}};
    EXPECT_EQ(Raised(c.call), 276u) << c.what;
    int closes = 0;
    for (const CALL& call : rec.calls)
      if (call.message == MCI_CLOSE) {
        ++closes;
        EXPECT_EQ(call.device, rec.nextDevice) << c.what;
      }
    EXPECT_EQ(closes, c.closesNewDevice ? 1 : 0) << c.what;
  }
}

TEST_F(MediaLayerTest, PauseResumeAndCloseRouteByHandle) {
  SetMediaStartupFlags(1, 0);
  struct Case {
    UINT handle;
    void (*op)(UINT);
    std::vector<std::string> calls;
    DWORD raised;
  };
  const Case cases[] = {
      // A CD device stays with the media control interface even with the
      // streaming service present.
      {3, &PauseSound, {"mci"}, 0},
      {3, &ResumeSound, {"mci"}, 0},
      {0xB003, &PauseSound, {"amPauseSound"}, 0},
      {0xB003, &ResumeSound, {"amResumeSound"}, 276},
      {0xC001, &PauseSound, {"mp3PauseSound"}, 0},
      {0xC001, &ResumeSound, {"mp3ResumeSound"}, 0},
      {0xC001, &CloseSound, {"mp3CloseSound"}, 0},
      // Close: by range alone; the library's answer is not looked at.
      {0xB003, &CloseSound, {"amCloseSound"}, 0},
      {0x0005, &CloseSound, {"mci", "mci"}, 0},
  };
  for (const Case& c : cases) {
    rec.calls.clear();
    EXPECT_EQ(Raised([&] { c.op(c.handle); }), c.raised) << std::hex << c.handle;
    EXPECT_EQ(rec.Names(), c.calls) << std::hex << c.handle;
  }
  // Media-control pause failures are dropped; a failing stop still closes.
  rec.failures = {{MCI_PAUSE, 262}, {MCI_STOP, 262}};
  rec.calls.clear();
  EXPECT_EQ(Raised([] { PauseSound(4); }), 0u);
  EXPECT_EQ(Raised([] { CloseSound(4); }), 0u);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[2].message, MCI_CLOSE);
  EXPECT_EQ(rec.calls[2].device, 4u);
}

TEST_F(MediaLayerTest, StreamingSoundsAndTheirErrors) {
  SetMediaStartupFlags(1, 0);
  // -275 from the library raises 275; the event message is handed over.
  EXPECT_EQ(Raised([&] { PlaySoundFile(window, "a.wav", 0, 0, 5); }), 275u);
  EXPECT_EQ(rec.calls[0].flags, static_cast<DWORD>(MediaEventMessage));
  // A library not linked in answers as any other failure.
  TheMediaServices().amSeekSound = nullptr;
  EXPECT_EQ(Raised([] { SeekSound(0xB003, 5, 8); }), 276u);
  SetMediaStartupFlags(0, 0);
  rec.calls.clear();
  SeekSound(6, 5, 0x308 | 0x1000 | MCI_NOTIFY);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[1].message, MCI_SEEK);
  EXPECT_EQ(rec.calls[1].flags, 0x308u | MCI_WAIT);
  EXPECT_EQ(rec.calls[1].to, 500u);
}

// A CD device is sought, measured and asked for its place by the media
// control interface also with the streaming service present, in
// milliseconds: a device in a format of minutes, seconds and frames is put
// in milliseconds for the command and back in its format after it.
TEST_F(MediaLayerTest, CdDevicesAreSoughtAndAskedInMilliseconds) {
  SetMediaStartupFlags(1, 1);
  struct Case {
    DWORD format;
    std::vector<DWORD> sets;  // the formats set around the command
  };
  const Case cases[] = {{MCI_FORMAT_TMSF, {MCI_FORMAT_MILLISECONDS, MCI_FORMAT_TMSF}},
                        {MCI_FORMAT_MSF, {MCI_FORMAT_MILLISECONDS, MCI_FORMAT_MSF}},
                        {MCI_FORMAT_MILLISECONDS, {}}};
  const std::function<void()> calls[] = {[] { SeekSound(3, 25, 8); }, [] { GetSoundPos(3); }, [] { GetSoundLength(3); }};
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < std::size(calls); ++k) {
      rec.calls.clear();
      rec.statusValue = c.format;
      EXPECT_EQ(Raised(calls[k]), 0u);
      std::vector<DWORD> sets;
      for (const CALL& call : rec.calls) {
        EXPECT_EQ(call.device, 3u);
        if (call.message == MCI_SET) sets.push_back(call.from);
      }
      EXPECT_EQ(rec.Names(), std::vector<std::string>(2 + sets.size(), "mci")) << "format " << c.format << ", call " << k;
      EXPECT_EQ(sets, c.sets) << "format " << c.format << ", call " << k;
      if (k == 0 && !rec.calls.empty()) {
        const auto seek = std::find_if(rec.calls.begin(), rec.calls.end(), [](const CALL& x) { return x.message == MCI_SEEK; });
        ASSERT_NE(seek, rec.calls.end());
        EXPECT_EQ(seek->to, 2500u);
      }
    }
  }
}

// Without the streaming library, videos of kinds 2-4 are media-control
// devices: each operation sends its command with the flags below.
TEST_F(MediaLayerTest, VideosWithoutTheLibraryAreMediaControlDevices) {
  // Open: type and element, parent and style when given, then the probed
  // time format and cue.
  UINT h = OpenAnim("C:\\a.mpg", 4, 0, 0, window, nullptr, WS_CHILD, -1, 0);
  EXPECT_EQ(h, 7u);
  ASSERT_EQ(rec.calls.size(), 5u);
  EXPECT_EQ(rec.calls[0].message, MCI_OPEN);
  EXPECT_EQ(rec.calls[0].flags, 0x32200u);
  EXPECT_EQ(rec.calls[0].text, "mpegvideo");
  EXPECT_EQ(rec.calls[1].flags, MCI_SET_TIME_FORMAT | MCI_WAIT | MCI_TEST);
  EXPECT_EQ(rec.calls[2].flags, MCI_SET_TIME_FORMAT | MCI_WAIT);
  EXPECT_EQ(rec.calls[2].from, MCI_FORMAT_FRAMES);
  EXPECT_EQ(rec.calls[3].message, MCI_CUE);
  EXPECT_EQ(rec.calls[3].flags, 0x2Au);
  EXPECT_EQ(rec.calls[4].flags, 0x0Au);
  rec.calls.clear();
  EXPECT_EQ(OpenAnim("C:\\a.avi", 2, 0, 0, nullptr, nullptr, 0, -1, 0), 7u);
  EXPECT_EQ(rec.calls[0].flags, 0x2200u);
  EXPECT_EQ(rec.calls[0].text, "avivideo");
  EXPECT_EQ(Raised([&] { OpenAnim("C:\\a.xyz", 5, 0, 0, nullptr, nullptr, 0, -1, 0); }), 281u);

  // Play: the speed in per mille before the play, only when one is given.
  struct PLAY {
    int speed;
    std::vector<std::pair<UINT, DWORD>> sent;  // message, flags
    DWORD deviceSpeed;
  };
  const PLAY plays[] = {{150, {{MCI_SET, 0x20002}, {MCI_PLAY, 13}}, 1500}, {0, {{MCI_PLAY, 13}}, 0}};
  for (const PLAY& play : plays) {
    SCOPED_TRACE(play.speed);
    rec.calls.clear();
    PlayAnim(h, 4, 1, 9, play.speed, 13, window);
    ASSERT_EQ(rec.calls.size(), play.sent.size());
    for (std::size_t i = 0; i < play.sent.size(); ++i) {
      EXPECT_EQ(rec.calls[i].message, play.sent[i].first);
      EXPECT_EQ(rec.calls[i].flags, play.sent[i].second);
    }
    if (play.speed) {
      EXPECT_EQ(rec.calls[0].to, play.deviceSpeed);
    }
    EXPECT_EQ(rec.calls.back().from, 1u);
    EXPECT_EQ(rec.calls.back().to, 9u);
  }

  // Rectangles: the destination goes out as {left, top, width, height}, the
  // source comes back as a window rectangle; an update names its context
  // and rectangle without waiting.
  rec.calls.clear();
  const RECT dest{10, 20, 50, 80};
  PutAnimRect(h, 4, &dest);
  RECT source{};
  GetAnimSourceRect(h, 4, &source);
  UpdateAnim(h, 4, nullptr, &dest);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].message, MCI_PUT);
  EXPECT_EQ(rec.calls[0].flags, 0x50002u);
  EXPECT_EQ(rec.calls[0].text, "10,20,40,60");
  EXPECT_EQ(rec.calls[1].message, MCI_WHERE);
  EXPECT_EQ(rec.calls[1].flags, 0x20000u);
  EXPECT_EQ(source.left, 10);
  EXPECT_EQ(source.right, 40);
  EXPECT_EQ(source.bottom, 60);
  EXPECT_EQ(rec.calls[2].message, MCI_UPDATE);
  EXPECT_EQ(rec.calls[2].flags, 0x30000u);

  // A frame shown: cue with wait, then an update of the context with wait.
  rec.calls.clear();
  ShowAnimFrame(h, 4, 3, nullptr);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].flags, 0x0Au);
  EXPECT_EQ(rec.calls[1].flags, 0x20002u);

  // The palette goes to kinds 2 and 3 only, each step probed first.
  rec.calls.clear();
  SetAnimPalette(h, 4, nullptr);
  EXPECT_TRUE(rec.calls.empty());
  SetAnimPalette(h, 3, nullptr);
  ASSERT_EQ(rec.calls.size(), 4u);
  EXPECT_EQ(rec.calls[0].flags, 0x100002u | MCI_TEST);
  EXPECT_EQ(rec.calls[1].flags, 0x100002u);
  EXPECT_EQ(rec.calls[3].message, MCI_REALIZE);
  EXPECT_EQ(rec.calls[3].flags, 0x20002u);

  // The frame images are the built-in players' and the library's only.
  const BITMAPINFO* image = reinterpret_cast<const BITMAPINFO*>(0x10);
  const void* bits = reinterpret_cast<const void*>(0x20);
  const BITMAPINFO* mask = reinterpret_cast<const BITMAPINFO*>(0x30);
  const void* maskBits = reinterpret_cast<const void*>(0x40);
  EXPECT_FALSE(GetAnimDibs(h, 2, &image, &bits, &mask, &maskBits));
  EXPECT_EQ(image, reinterpret_cast<const BITMAPINFO*>(0x10));
  EXPECT_EQ(bits, reinterpret_cast<const void*>(0x20));
  EXPECT_EQ(mask, reinterpret_cast<const BITMAPINFO*>(0x30));
  EXPECT_EQ(maskBits, reinterpret_cast<const void*>(0x40));
}

TEST_F(MediaLayerTest, ErrorBoxRectanglesAndKinds) {
  ShowMediaError(MciEXPECTION(275), window);
  EXPECT_EQ(rec.boxText, "error 275");
  EXPECT_EQ(rec.boxCaption, LoadResText(IDS_MEDIA_ERROR_CAPTION));
  RECT r{10, 20, 30, 40};
  MciRectToRect(&r);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 60);
  RectToMciRect(&r);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  EXPECT_EQ(GetAnimKind(".FLI"), 0);
  EXPECT_EQ(GetAnimKind(".gif"), 1);
  EXPECT_EQ(GetAnimKind(".Mov"), 3);
  EXPECT_EQ(GetAnimKind(".dat"), 4);
  EXPECT_EQ(GetAnimKind(".wav"), -1);
  // Copies of an exception carry the number and close nothing again.
  rec.calls.clear();
  {
    MciEXPECTION e(276, 5);
    MciEXPECTION copy = e;
    EXPECT_EQ(copy.m_nError, 276u);
  }
  EXPECT_EQ(rec.calls.size(), 1u);
}

// ---- the real devices through the layer, headless

class MediaDeviceTest : public MediaFolderTest {
 protected:
  void SetUp() override {
    MediaFolderTest::SetUp();
    ResetMediaLayer();
  }
};

TEST_F(MediaDeviceTest, WaveMidiAndMpegSoundsPlayOnTheClock) {
  ASSERT_TRUE(mediafix::WriteWave(File("tone.wav"), 11025, 33075));  // 3000 ms
  mediafix::WriteBytes(File("tune.mid"), mediafix::TuneMidi());       // 1250 ms
  mediafix::WriteBytes(File("song.mp3"), mediafix::SilentMp3(100));   // 2612 ms
  struct Case {
    const char* name;
    int length;  // tenths
    int from, to;
    DWORD flags;
    DWORD playMs;
  };
  const Case cases[] = {
      {"tone.wav", 30, 5, 20, 13, 1500},
      {"tone.wav", 30, 25, 0, 5, 500},
      {"tune.mid", 12, 2, 0, 5, 1050},
      {"song.mp3", 26, 20, 0, 5, 612},
  };
  for (const Case& c : cases) {
    const UINT h = OpenSound(File(c.name).c_str());
    EXPECT_EQ(GetSoundLength(h), c.length) << c.name;
    EXPECT_EQ(GetSoundFileLength(File(c.name).c_str()), c.length) << c.name;
    const DWORD start = GetTickCount();
    PlayOpenSound(window, h, c.from, c.to, c.flags);
    backend->Advance(300);
    EXPECT_EQ(GetSoundPos(h), c.from + 3) << c.name;
    WPARAM code = 0;
    LPARAM device = 0;
    EXPECT_EQ(RunUntilNotice(code, device) - start, c.playMs) << c.name;
    EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL) << c.name;
    EXPECT_EQ(static_cast<UINT>(device), h) << c.name;
    CloseSound(h);
  }
}

// CD tracks through the layer: a disc image stands in the drive.
// MP3 and MP2 tones played by handle over a range, paused, resumed and
// played again from a position: the tone is heard for the times played and
// not while paused. Heard: milliseconds whose loudest sample passes half
// the tone's level.
TEST_F(MediaDeviceTest, TunedeckTonesAreHeardForTheRangesPlayed) {
  for (const char* name : {"tone.mp3", "tone.mp2"}) {
    SCOPED_TRACE(name);
    mediafix::MpegTONE tone;
    tone.layer = name[6] == '3' ? 3 : 2;
    tone.rate = 44100;
    tone.ms = 3000;
    std::string why;
    ASSERT_TRUE(mediafix::WriteMpegTone(File(name), tone, &why)) << why;
    std::vector<char> heard;  // one entry a millisecond of output
    float loudest = 0;
    int inBlock = 0;
    backend->SetAudioObserver([&](const float* s, int frames) {
      for (int i = 0; i < frames; ++i) {
        loudest = std::max(loudest, std::fabs(s[2 * i]));
        if (++inBlock == 44) {
          heard.push_back(loudest > tone.level / 2);
          loudest = 0;
          inBlock = 0;
        }
      }
    });
    auto heardMs = [&](std::size_t from, std::size_t to) {
      int n = 0;
      for (std::size_t i = from; i < to && i < heard.size(); ++i) n += heard[i];
      return n;
    };
    UINT h = 0;
    ASSERT_TRUE(MP3Open(File(name).c_str(), &h));
    // 1.0 s to 1.5 s.
    std::size_t mark = heard.size();
    ASSERT_TRUE(MP3PlaySoundID(window, h, 10, 15, 4 | 8));
    backend->Advance(900);
    EXPECT_NEAR(heardMs(mark, heard.size()), 500, 30);
    // 0.5 s to 2.5 s, paused after 300 ms for 400 ms.
    mark = heard.size();
    ASSERT_TRUE(MP3PlaySoundID(window, h, 5, 25, 4 | 8));
    backend->Advance(300);
    ASSERT_TRUE(MP3PauseSound(h));
    const std::size_t paused = heard.size();
    backend->Advance(400);
    EXPECT_LE(heardMs(paused + 30, heard.size()), 0) << "silent while paused";
    int tenths = 0;
    ASSERT_TRUE(MP3GetSoundCurPos(h, &tenths));
    EXPECT_EQ(tenths, 8);
    ASSERT_TRUE(MP3ResumeSound(h));
    backend->Advance(2200);
    EXPECT_NEAR(heardMs(mark, heard.size()), 2000, 40);
    ASSERT_TRUE(MP3GetSoundCurPos(h, &tenths));
    EXPECT_EQ(tenths, 25);
    // A seek, then a play from where it is to the end.
    ASSERT_TRUE(MP3SeekSound(h, 20, 8));
    mark = heard.size();
    ASSERT_TRUE(MP3PlaySoundID(window, h, 0, 0, 0));
    backend->Advance(1500);
    EXPECT_NEAR(heardMs(mark, heard.size()), 1000, 40);
    backend->SetAudioObserver(nullptr);
    MP3CloseSound(h);
  }
}

TEST_F(MediaDeviceTest, CdTracksPlayFromADiscImageToTheirEnd) {
  const std::string cue = mediafix::WriteCdImage(dir.string(), "disc", {75, 150, 30}, {1000, 2000, 3000});
  setenv("QZ_CDROM", File("none.cue").c_str(), 1);
  try {
    OpenCdAudio();
    ADD_FAILURE() << "opened a missing disc";
  } catch (const MciEXPECTION& e) {
    EXPECT_EQ(e.m_nError, static_cast<DWORD>(MCIERR_DEVICE_NOT_READY));
  }
  setenv("QZ_CDROM", cue.c_str(), 1);
  const UINT device = OpenCdAudio();
  struct Case {
    int first, last;
    DWORD flags;
    DWORD playMs;
  };
  // Tracks 2 to 2 play track 2 whole; from 2 alone plays to the disc's end;
  // the last track plays to its end.
  for (const Case& c : {Case{2, 2, 13, 2000}, Case{2, 2, 5, 2400}, Case{3, 3, 13, 400}, Case{1, 2, 13, 3000}}) {
    const DWORD start = GetTickCount();
    PlayCdTracks(window, device, c.first, c.last, c.flags);
    WPARAM code = 0;
    LPARAM id = 0;
    EXPECT_EQ(RunUntilNotice(code, id) - start, c.playMs) << c.first << "-" << c.last << " flags " << c.flags;
    EXPECT_EQ(code, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(static_cast<UINT>(id), device);
  }
  CloseMciDevice(device);
  const DWORD start = GetTickCount();
  const UINT played = OpenAndPlayCdTracks(window, 3, 3, MCI_FROM | MCI_TO);
  WPARAM code = 0;
  LPARAM id = 0;
  EXPECT_EQ(RunUntilNotice(code, id) - start, 400u);
  EXPECT_EQ(static_cast<UINT>(id), played);
  CloseMciDevice(played);
  unsetenv("QZ_CDROM");
}

}  // namespace
