// A sound is heard whole from its start however long the sound output takes
// to start: a real device opened for the first time, or again after the
// mixer let it rest, takes a while (and a synthesizer loads its sound font
// on the first tune), while the medium's clock, which ends the play, must
// not run ahead of the sound. The backend here takes 300 ms of its clock to
// start its sound output; every way a sound plays (the wave and sequencer
// devices, MPEG audio, the filter graph) is heard for its whole length, at
// its first play and at a play after the output has rested.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/mci/MciDevices.h"
#include "platform/mediagraph/MediaGraph.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/platform/mci/MediaTestFixture.h"
#include "tests/support/MpegAudioWriter.h"

namespace soundstart {

constexpr std::uint32_t kStartMs = 300;

// A headless backend whose sound output takes kStartMs of the clock to
// start, as a sound device does.
class SlowSoundBACKEND : public HeadlessBackend {
 public:
  bool StartAudio(const AudioFormat& format, AudioPull pull, void* user) override {
    ++starts;
    Advance(kStartMs);
    return HeadlessBackend::StartAudio(format, pull, user);
  }
  int starts = 0;
};

class SoundStartTest : public MediaFolderTest {
 protected:
  void SetUp() override {
    MediaFolderTest::SetUp();
    DestroyWindow(window);
    auto slow = std::make_unique<SlowSoundBACKEND>();
    backend = slow.get();
    slowBackend = slow.get();
    SetBackend(std::move(slow));
    window = Make(WS_POPUP, 0, 0, 10, 10);
    slowBackend->SetAudioObserver([this](const float* s, int frames) {
      const int channels = slowBackend->AudioOutFormat().channels;
      for (int i = 0; i < frames; ++i) heard.push_back(s[static_cast<std::size_t>(i) * channels]);
    });
  }
  void TearDown() override {
    SetHeadlessSynthesis(false);
    MediaGraphResetState();
    MediaFolderTest::TearDown();
  }

  // Runs the message loop for ms of the clock, or until a completion
  // notice comes or ended says so (then true).
  bool RunFor(DWORD ms, const std::function<bool()>& ended = nullptr) {
    const DWORD end = GetTickCount() + ms;
    MSG m{};
    while (static_cast<int>(end - GetTickCount()) > 0) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == MM_MCINOTIFY && m.wParam == MCI_NOTIFY_SUCCESSFUL) return true;
        DispatchMessageA(&m);
      }
      if (ended && ended()) return true;
      slowBackend->Advance(5);
    }
    return false;
  }

  // The amplitude of the tone of hz in the heard samples [from, to).
  double Amplitude(double hz, std::size_t from, std::size_t to) const {
    const double rate = slowBackend->AudioOutFormat().rate;
    const double w = 2 * std::acos(-1.0) * hz / rate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to && i < heard.size(); ++i) {
      const double s0 = heard[i] + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / static_cast<double>(to - from);
  }
  // Milliseconds of heard output in which the tone of hz is heard at its
  // level: 10 ms blocks whose 40 ms from the block on hold it at half its
  // level or more (they reach into it by half), as many as it covers.
  int HeardMs(double hz, double level) const {
    const std::size_t block = static_cast<std::size_t>(slowBackend->AudioOutFormat().rate) / 100;
    int ms = 0;
    for (std::size_t b = 0; (b + 4) * block <= heard.size(); ++b)
      if (Amplitude(hz, b * block, (b + 4) * block) > level / 2) ms += 10;
    return ms;
  }

  SlowSoundBACKEND* slowBackend = nullptr;
  std::vector<float> heard;
};

// A sound playing: whether its end has come (besides a notice to the
// window), and how it is closed.
struct PLAYING {
  std::function<bool()> ended;
  std::function<void()> close;
};

// One way of playing a file to its end.
struct WAY {
  const char* name;
  const char* file;
  std::function<void(const std::string& path)> write;
  std::function<PLAYING(const std::string& path, HWND window)> play;
  double hz;     // the tone to listen for
  int ms;        // how long it lasts
  int slack;     // what the encoder adds or takes away, ms
};

MCIDEVICEID OpenAndPlayDevice(const std::string& path, HWND window) {
  MCI_OPEN_PARMSA open{};
  open.lpstrElementName = path.c_str();
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) return 0;
  MCI_PLAY_PARMS play{reinterpret_cast<DWORD_PTR>(window), 0, 0};
  if (mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)) != 0)
    return 0;
  return open.wDeviceID;
}

PLAYING PlayDevice(const std::string& path, HWND window) {
  const MCIDEVICEID id = OpenAndPlayDevice(path, window);
  EXPECT_NE(id, 0u);
  return {nullptr, [id] { mciSendCommandA(id, MCI_CLOSE, 0, 0); }};
}

PLAYING PlayMpeg(const std::string& path, HWND window) {
  UINT handle = 0;
  EXPECT_TRUE(MP3Open(path.c_str(), &handle));
  EXPECT_TRUE(MP3PlaySoundID(window, handle, 0, 0, 5));
  return {nullptr, [handle] { MP3CloseSound(handle); }};
}

PLAYING PlayGraph(const std::string& path, HWND) {
  IGraphBuilder* graph = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  if (!graph) return {nullptr, [] {}};
  std::u16string wide(path.begin(), path.end());
  EXPECT_GE(graph->RenderFile(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr), 0);
  IMediaControl* control = nullptr;
  EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  if (control) {
    EXPECT_EQ(control->Run(), S_OK);
  }
  IMediaEvent* events = nullptr;
  EXPECT_EQ(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)), S_OK);
  auto ended = [events] {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events && events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      events->FreeEventParams(code, p1, p2);
      if (code == 1) return true;
    }
    return false;
  };
  return {ended, [graph, control, events] {
            if (events) events->Release();
            if (control) {
              control->Stop();
              control->Release();
            }
            graph->Release();
          }};
}

void WriteToneWave(const std::string& path, int rate, double hz, int ms) {
  mediafix::MpegTONE tone;
  tone.rate = rate;
  tone.hz = hz;
  tone.ms = ms;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> samples(static_cast<std::size_t>(rate) * ms / 1000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(0.5 * std::sin(mediafix::ToneAngle(tone, static_cast<long>(i))));
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

const WAY kWays[] = {
    {"wave device", "tone.wav", [](const std::string& p) { WriteToneWave(p, 22050, 660, 600); }, PlayDevice, 660,
     600, 20},
    {"MPEG audio", "tone.mp3",
     [](const std::string& p) {
       std::string why;
       ASSERT_TRUE(mediafix::WriteMpegTone(p, {3, 44100, 2, 880, 0.5, 600}, &why)) << why;
     },
     PlayMpeg, 880, 600, 40},
    {"filter graph", "graph.wav", [](const std::string& p) { WriteToneWave(p, 32000, 550, 600); }, PlayGraph, 550,
     600, 20},
};

class SoundStartWays : public SoundStartTest, public ::testing::WithParamInterface<int> {};

TEST_P(SoundStartWays, TheFirstPlayAndOneAfterARestAreHeardWhole) {
  const WAY& way = kWays[GetParam()];
  const std::string path = File(way.file);
  way.write(path);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first play" : "after a rest");
    heard.clear();
    PLAYING playing = way.play(path, window);
    // Closed at its end, as a player does.
    EXPECT_TRUE(RunFor(5000, playing.ended)) << "the end is told";
    playing.close();
    RunFor(200);
    EXPECT_EQ(slowBackend->starts, round + 1) << "the sound output started again";
    EXPECT_NEAR(HeardMs(way.hz, 0.5), way.ms, way.slack) << way.name << " heard whole";
    // The mixer lets the output rest a while after the last sound went.
    RunFor(8000);
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundStartWays, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = kWays[info.param].name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// The sequencer's tune (a second of C4, then a quarter of a second of E4):
// the synthesizer starts with the output, and the tune's last note is heard
// for its time, at the first play and after a rest.
TEST_F(SoundStartTest, ATuneIsHeardToItsLastNote) {
  if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2") &&
      !std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
    GTEST_SKIP() << "no General MIDI sound font installed";
  SetHeadlessSynthesis(true);
  mediafix::WriteBytes(File("tune.mid"), mediafix::TuneMidi());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first play" : "after a rest");
    heard.clear();
    PLAYING playing = PlayDevice(File("tune.mid"), window);
    EXPECT_TRUE(RunFor(5000)) << "the end is told";
    playing.close();
    RunFor(200);
    EXPECT_EQ(slowBackend->starts, round + 1);
    const std::size_t block = static_cast<std::size_t>(slowBackend->AudioOutFormat().rate) / 100;
    int c4 = 0, e4 = 0;
    for (std::size_t b = 0; (b + 4) * block <= heard.size(); ++b) {
      const double c = Amplitude(261.63, b * block, (b + 4) * block);
      const double e = Amplitude(329.63, b * block, (b + 4) * block);
      if (c > 0.01 && c > 4 * e) c4 += 10;
      if (e > 0.01 && e > 4 * c) e4 += 10;
    }
    EXPECT_GE(c4, 800) << "C4 for a second";
    EXPECT_GE(e4, 200) << "then E4 for a quarter of a second";
    RunFor(8000);
  }
}

}  // namespace soundstart
