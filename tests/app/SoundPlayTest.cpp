// Sounds as a user hears them: titles written by the test writer with
// sounds in their channels, played by the program headless with its sound
// output written to a wave file (--audio) and frames every 100 ms. Each tone
// is found in the output by its own pitch (a Goertzel filter per 10 ms
// block), so that sounds playing at once are told apart; its length, pitch
// and level are checked against the tone the test wrote, and its times
// against the title's times in virtual time.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/EncodedColours.h"
#include "tests/support/FrameFiles.h"
#include "tests/support/MpegAudioWriter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace soundplay {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr int kBlockMs = 10;

// The sound output of a run: left and right at rate.
struct HEARD {
  int rate = 0;
  std::vector<float> left, right;
  bool finite = true;

  std::size_t Blocks() const { return left.size() / Block(); }
  std::size_t Block() const { return static_cast<std::size_t>(rate) * kBlockMs / 1000; }
  // The amplitude of the tone of hz in the samples [from, to) of a channel
  // (a Goertzel filter; windowed, the samples are weighed by a Hann window,
  // so that tones of other pitches leak little into a short block).
  double Amplitude(double hz, std::size_t from, std::size_t to, bool rightChannel = false, bool windowed = false) const {
    const std::vector<float>& s = rightChannel ? right : left;
    to = std::min(s.size(), to);
    if (to <= from) return 0;
    const double pi = std::acos(-1.0), w = 2 * pi * hz / rate, coeff = 2 * std::cos(w);
    const double n = static_cast<double>(to - from);
    double s1 = 0, s2 = 0, weights = 0;
    for (std::size_t i = from; i < to; ++i) {
      const double weight = windowed ? 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i - from) / n) : 1.0;
      weights += weight;
      const double s0 = s[i] * weight + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / weights;
  }
  std::size_t At(int ms) const { return static_cast<std::size_t>(ms) * static_cast<std::size_t>(rate) / 1000; }
  // The times (ms from the start of the run) of the 10 ms blocks where the
  // tone of hz is above gate (measured over 40 ms about the block's middle:
  // a few periods of the lowest tones): the first and last such block, and
  // the longest run of blocks inside that span where it is not.
  struct SPAN {
    int firstMs = -1, lastMs = -1, longestGapMs = 0;
  };
  SPAN Span(double hz, double gate, int fromMs = 0, int toMs = 1 << 30) const {
    SPAN span;
    int gap = 0;
    for (std::size_t b = static_cast<std::size_t>(fromMs / kBlockMs); b + 1 < Blocks(); ++b) {
      const int ms = static_cast<int>(b) * kBlockMs;
      if (ms >= toMs) break;
      const std::size_t middle = b * Block() + Block() / 2, half = 2 * Block();
      if (middle >= half && Amplitude(hz, middle - half, middle + half, false, true) > gate) {
        if (span.firstMs < 0) span.firstMs = ms;
        span.lastMs = ms;
        span.longestGapMs = std::max(span.longestGapMs, gap);
        gap = 0;
      } else if (span.firstMs >= 0) {
        gap += kBlockMs;
      }
    }
    return span;
  }
};

bool ReadHeard(const fs::path& path, HEARD& heard) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  heard.rate = info.samplerate;
  std::vector<float> all(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  if (got != info.frames || info.channels != 2) return false;
  for (sf_count_t i = 0; i < got; ++i) {
    heard.left.push_back(all[static_cast<std::size_t>(2 * i)]);
    heard.right.push_back(all[static_cast<std::size_t>(2 * i + 1)]);
    heard.finite = heard.finite && std::isfinite(heard.left.back()) && std::isfinite(heard.right.back());
  }
  return true;
}

class SoundPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("sounds");
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder / "sound");
    qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
    doc.m_pTitleScript->SoundDir = "sound";
    a = qztest::AddTopPage(doc, "A");
    boxA = qztest::AddFilledBox(a, "box", RECT{20, 20, 80, 80}, kMagenta);
    b = qztest::AddTopPage(doc, "B");
    qztest::AddFilledBox(b, "there", RECT{20, 20, 80, 80}, kGreen);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  void WriteTone(const char* file, const mediafix::MpegTONE& tone) {
    std::string why;
    ASSERT_TRUE(mediafix::WriteMpegTone((folder / "sound" / file).string(), tone, &why)) << why;
  }

  // A sound object of the page playing the file (ControlType 1: without end).
  ObjectSOUND* AddSound(PageNODE* page, const char* name, const char* file, int controlType = 0) {
    auto* sound = new ObjectSOUND(file);
    sound->ControlType = controlType;
    ObjectNODE* node = qztest::AddObject(page, name, CLS_SOUND_OBJECT, sound);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return sound;
  }

  // Writes the title and plays it headless for untilMs with the input
  // script, a frame every 100 ms; reads the frames and the sound output.
  void Play(int untilMs, const std::string& events = "") {
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    std::ofstream(folder / "events.txt") << events;
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    std::string out, err;
    const int exit = qztest::RunProgramCapture(
        folder, {player.string(), "--headless", "--until", std::to_string(untilMs), "--every", "100", "--out",
                 (folder / "frames").string(), "--events", (folder / "events.txt").string(), "--audio",
                 (folder / "heard.wav").string(), (folder / "t.qzr").string()},
        out, err);
    ASSERT_EQ(exit, 0) << err;
    ASSERT_TRUE(ReadHeard(folder / "heard.wav", heard));
    EXPECT_TRUE(heard.finite);
    // The sound output lasts as long as the run.
    EXPECT_NEAR(static_cast<double>(heard.left.size()) * 1000 / heard.rate, untilMs, 2);
    ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
    ASSERT_FALSE(frames.empty());
    // The last frame is taken at the end of the run, the others 100 ms
    // apart before it.
    firstFrameMs = untilMs - 100 * (static_cast<int>(frames.size()) - 1);
  }

  std::uint32_t Probe(std::size_t k, int x, int y) const {
    const GdiSurface& f = frames[std::min(k, frames.size() - 1)];
    return f.pixels[static_cast<std::size_t>(y) * f.width + x] & 0xFFFFFF;
  }
  // The time of the first frame whose probe shows the colour; -1 when none.
  int FirstShowing(std::uint32_t colour, int x = 50, int y = 50) const {
    for (std::size_t k = 0; k < frames.size(); ++k)
      if (Probe(k, x, y) == colour) return firstFrameMs + 100 * static_cast<int>(k);
    return -1;
  }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* a = nullptr;
  PageNODE* b = nullptr;
  ObjectNODE* boxA = nullptr;  // A's box at (20, 20)-(80, 80)
  HEARD heard;
  std::vector<GdiSurface> frames;
  int firstFrameMs = 0;
};

// What the output must hold of one tone the test wrote.
struct EXPECTED {
  const char* file;
  mediafix::MpegTONE tone;
};

// Checks that the tone is heard once between two times, also among other
// tones: its length (within the encoders' padding), its level at its pitch
// in the middle half of it (and little a few per cent off its pitch), and
// both channels alike. Answers the time it starts.
int ExpectTone(const HEARD& heard, const EXPECTED& e, int fromMs, int toMs) {
  const HEARD::SPAN span = heard.Span(e.tone.hz, e.tone.level / 3, fromMs, toMs);
  EXPECT_GE(span.firstMs, 0) << e.file << " is heard";
  if (span.firstMs < 0) return -1;
  EXPECT_NEAR(span.lastMs + kBlockMs - span.firstMs, e.tone.ms, 40) << e.file << " length";
  EXPECT_EQ(span.longestGapMs, 0) << e.file << " plays without a break";
  const int quarter = (span.lastMs - span.firstMs) / 4;
  const std::size_t from = heard.At(span.firstMs + quarter), to = heard.At(span.lastMs - quarter);
  const double level = heard.Amplitude(e.tone.hz, from, to);
  EXPECT_NEAR(level, e.tone.level, e.tone.level * 0.1) << e.file << " level";
  EXPECT_NEAR(heard.Amplitude(e.tone.hz, from, to, true), level, 0.02) << e.file << " in both channels";
  for (double off : {0.96, 1.04})
    EXPECT_LT(heard.Amplitude(e.tone.hz * off, from, to), e.tone.level * 0.2) << e.file << " pitch";
  return span.firstMs;
}

// A response program plays MPEG audio files with PlaySimpleSound, one after
// another, then links to page B: each file is heard whole, at its pitch and
// level, and the link comes only once the last one has ended.
TEST_F(SoundPlay, SimpleSoundsOfMpegAudioPlayWholeBeforeTheProgramGoesOn) {
  const EXPECTED files[] = {
      {"a.mp3", {3, 44100, 2, 440, 0.5, 600}},  {"b.mp3", {3, 22050, 1, 660, 0.6, 500}},
      {"c.mp3", {3, 8000, 1, 300, 0.5, 500}},   {"d.mp2", {2, 48000, 1, 880, 0.4, 500}},
      {"e.mp2", {2, 24000, 2, 500, 0.7, 600}},  {"f.mp2", {2, 32000, 2, 1000, 0.3, 400}},
      // Through the streaming-media library: MPEG audio that its name does
      // not tell, and a wave file.
      {"g.mpa", {3, 16000, 1, 700, 0.5, 500}},  {"h.wav", {0, 8000, 1, 440, 0.5, 500}},
  };
  std::string program;
  for (const EXPECTED& e : files) {
    if (e.tone.layer == 0)
      ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / e.file).string(), e.tone.rate, e.tone.rate * e.tone.ms / 1000));
    else
      WriteTone(e.file, e.tone);
    program += std::string("r = PlaySimpleSound(\"") + e.file + "\")\n";
  }
  program += "GotoNamedPage(\"B\", 0)\n";
  qztest::AddTimedProgram(a, 5, program.c_str());
  Play(8000);
  // The page shows about 500 ms into the run; its program starts 500 ms
  // later.
  int from = 900;
  for (const EXPECTED& e : files) {
    // Each starts after the one before it has ended.
    const int start = ExpectTone(heard, e, from, from + e.tone.ms + 300);
    ASSERT_GE(start, 0);
    from = start + e.tone.ms + 30;
  }
  const int linked = FirstShowing(kGreen);
  // A start is read to the block it falls in: the last sound may have
  // ended up to a block before `from - 30`.
  EXPECT_GE(linked, from - 30 - kBlockMs) << "the program went on before the last sound ended";
  EXPECT_LE(linked, from + 250);
}

// MPEG audio in a RIFF wave file (format 0x55 for layer III, 0x50 for
// layer II), as some titles keep it.
bool WrapInWave(const fs::path& mpeg, const fs::path& wave, const mediafix::MpegTONE& tone) {
  std::ifstream in(mpeg, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) return false;
  std::string out;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "RIFF";
  put(static_cast<std::uint32_t>(4 + 8 + 18 + 8 + data.size()), 4);
  out += "WAVEfmt ";
  put(18, 4);
  put(tone.layer == 3 ? 0x55 : 0x50, 2);
  put(static_cast<std::uint32_t>(tone.channels), 2);
  put(static_cast<std::uint32_t>(tone.rate), 4);
  put(16000, 4);  // bytes a second, about
  put(1, 2);      // block alignment: any byte
  put(0, 2);
  put(0, 2);
  out += "data";
  put(static_cast<std::uint32_t>(data.size()), 4);
  out += data;
  std::ofstream(wave, std::ios::binary) << out;
  return true;
}

// MPEG audio that reaches the streaming-media library: a ".mpa" file in
// the MPEG channel and MPEG audio inside a wave file in the wave channel
// (neither name says ".mp3"), both played by sound objects of the page at
// once: each is heard whole at its pitch and level.
class MpegThroughTheStreamingLibrary : public SoundPlay,
                                       public ::testing::WithParamInterface<std::pair<EXPECTED, EXPECTED>> {};

TEST_P(MpegThroughTheStreamingLibrary, TwoChannelsPlayAtOnce) {
  const EXPECTED mpa = GetParam().first, wrapped = GetParam().second;
  WriteTone(mpa.file, mpa.tone);
  AddSound(a, "mpa", mpa.file);
  WriteTone("wrapped.mpeg", wrapped.tone);
  ASSERT_TRUE(WrapInWave(folder / "sound" / "wrapped.mpeg", folder / "sound" / wrapped.file, wrapped.tone));
  AddSound(a, "wave", wrapped.file);
  Play(2500);
  const int w = ExpectTone(heard, wrapped, 0, 2500);
  const int m = ExpectTone(heard, mpa, 0, 2500);
  // The wave channel starts first; the MPEG channel 50 ms after it (and
  // the encoders' delays, which differ).
  EXPECT_GE(m - w, 0);
  EXPECT_LE(m - w, 150);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, MpegThroughTheStreamingLibrary,
    ::testing::Values(std::make_pair(EXPECTED{"tone.mpa", {3, 22050, 2, 660, 0.25, 900}},
                                     EXPECTED{"layer3.wav", {3, 44100, 1, 440, 0.5, 700}}),
                      std::make_pair(EXPECTED{"tone.mpa", {2, 48000, 1, 1000, 0.4, 600}},
                                     EXPECTED{"layer2.wav", {2, 32000, 2, 330, 0.6, 800}}),
                      std::make_pair(EXPECTED{"low.mpa", {3, 8000, 1, 300, 0.5, 700}},
                                     EXPECTED{"low.wav", {3, 11025, 2, 520, 0.4, 600}})));

// A page whose sound object repeats without end, and a box whose click
// ends it: the tone is heard without a break from the page's start until
// the click, and not after it.
TEST_F(SoundPlay, ALoopingSoundPlaysUntilAClickEndsIt) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / "loop.wav").string(), 8000, 2400));  // 300 ms of 440 Hz
  AddSound(a, "music", "loop.wav", 1);
  boxA->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  boxA->GetObjectScript()->LBDown->ProgramText = "EndPlayMedia(\"music\")";
  Play(3500, "t=2500 click 50 50\n");
  const HEARD::SPAN span = heard.Span(440, 0.5 / 3);
  ASSERT_GE(span.firstMs, 0);
  EXPECT_NEAR(span.firstMs, 500, 150) << "the sound starts with the page";
  EXPECT_NEAR(span.lastMs, 2500, 60) << "the click ends the sound";
  EXPECT_LE(span.longestGapMs, 10) << "the sound repeats without a break";
  EXPECT_EQ(heard.Span(440, 0.02, span.lastMs + 60).firstMs, -1) << "nothing is heard after the click";
}

// A wave file whose header claims 100,000,000 samples a second (a damaged
// rate, or a generator's): its 30 ms are heard as the page shows, at their
// pitch, and the player plays on and ends as it should.
TEST_F(SoundPlay, AWaveClaimingAHundredMillionSamplesASecondIsHeardForItsLength) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / "fast.wav").string(), 100000000, 3000000));
  AddSound(a, "fast", "fast.wav");
  Play(1500);
  const HEARD::SPAN span = heard.Span(440, 0.5 / 3);
  ASSERT_GE(span.firstMs, 0) << "the sound is heard";
  EXPECT_NEAR(span.firstMs, 500, 150) << "the sound starts with the page";
  EXPECT_LE(span.lastMs + kBlockMs - span.firstMs, 60) << "the sound lasts its 30 ms";
}

// A page's MIDI tune (a piano's C4 for a second, then E4 for a quarter of
// a second at twice the tempo), whose end links to page B: the notes are
// heard in their order at their times, and B shows once the tune has ended.
TEST_F(SoundPlay, AMidiTunePlaysItsNotesThenItsEndLinks) {
  mediafix::WriteBytes((folder / "sound" / "tune.mid").string(), mediafix::TuneMidi());
  AddSound(a, "tune", "tune.mid");
  ObjectNODE* tune = nullptr;
  for (int i = 0; i < a->GetChildCount(); ++i) {
    auto* node = static_cast<ObjectNODE*>(a->GetChildAt(i));
    if (node->m_strName == "tune") tune = node;
  }
  ASSERT_NE(tune, nullptr);
  // A sound's end response is kept where a button keeps its click.
  tune->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  tune->GetObjectScript()->LBDown->LinkScript.reset(new LinkSCRIPT);
  tune->GetObjectScript()->LBDown->LinkScript->Type = 2;
  tune->GetObjectScript()->LBDown->LinkScript->PageName = "B";
  Play(3000);
  // Where each note's fundamental stands out of the other's.
  const double c4 = 261.63, e4 = 329.63;
  int firstC = -1, lastC = -1, firstE = -1, lastE = -1;
  for (std::size_t k = 0; k + 4 < heard.Blocks(); ++k) {
    const std::size_t mid = k * heard.Block() + heard.Block() / 2, half = 4 * heard.Block();
    if (mid < half) continue;
    const double c = heard.Amplitude(c4, mid - half, mid + half, false, true);
    const double e = heard.Amplitude(e4, mid - half, mid + half, false, true);
    const int ms = static_cast<int>(k) * kBlockMs;
    if (c > 0.01 && c > 4 * e) {
      if (firstC < 0) firstC = ms;
      lastC = ms;
    }
    if (e > 0.01 && e > 4 * c) {
      if (firstE < 0) firstE = ms;
      lastE = ms;
    }
  }
  ASSERT_GE(firstC, 0) << "C4 is heard";
  ASSERT_GE(firstE, 0) << "E4 is heard";
  EXPECT_NEAR(firstC, 500, 150) << "the tune starts with the page";
  EXPECT_NEAR(firstE - firstC, 1000, 60) << "E4 comes a second after C4";
  EXPECT_LT(lastC, firstE + 60);
  EXPECT_GT(lastE - firstE, 150) << "E4 lasts a quarter of a second";
  const int linked = FirstShowing(kGreen);
  EXPECT_GE(linked, firstC + 1250 - 100) << "B shows only when the tune has ended";
  EXPECT_LE(linked, firstC + 1250 + 200);
}

// Page A repeats a tone until a click links to page B, which enters
// through a wipe of a second while its own sound plays: A's tone stops with
// the link, B's is heard whole without a break while the wipe runs, and
// the frames show the wipe part way, then B whole.
TEST_F(SoundPlay, APageChangesThroughATransitionWhileItsSoundPlays) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / "loop.wav").string(), 8000, 2400));  // 440 Hz
  AddSound(a, "music", "loop.wav", 1);
  boxA->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  boxA->GetObjectScript()->LBDown->LinkScript.reset(new LinkSCRIPT);
  boxA->GetObjectScript()->LBDown->LinkScript->Type = 2;
  boxA->GetObjectScript()->LBDown->LinkScript->PageName = "B";
  const EXPECTED song{"song.mp3", {3, 44100, 2, 660, 0.4, 1500}};
  WriteTone(song.file, song.tone);
  AddSound(b, "song", song.file);
  PageSCRIPT* entering = b->GetPageScript();
  entering->EnterOption = EO_WHOLE_PAGE;
  entering->EnterScript->Mode = 2;  // wipe from the left edge
  entering->EnterScript->During = 10;
  qztest::AddFilledBox(b, "wide", RECT{0, 100, 200, 150}, kGreen);
  Play(4000, "t=1500 click 50 50\n");
  const HEARD::SPAN loop = heard.Span(440, 0.5 / 3);
  ASSERT_GE(loop.firstMs, 0);
  EXPECT_NEAR(loop.lastMs, 1500, 60) << "A's sound stops when A is left";
  EXPECT_EQ(loop.longestGapMs, 0);
  const int start = ExpectTone(heard, song, 1400, 4000);
  EXPECT_GE(start, 1450) << "B's sound starts when B is entered";
  EXPECT_LE(start, 1700);
  // The wipe runs from about 1500 to 2500 ms: frames part way show the
  // strip at the bottom green on the left only.
  int partWay = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const bool left = Probe(k, 10, 125) == kGreen, right = Probe(k, 190, 125) == kGreen;
    partWay += left && !right;
    EXPECT_FALSE(right && !left) << "frame " << k << " wipes from the wrong side";
  }
  EXPECT_GE(partWay, 5) << "frames taken while the wipe ran";
  EXPECT_EQ(Probe(frames.size() - 1, 190, 125), kGreen);
  EXPECT_EQ(Probe(frames.size() - 1, 50, 50), kGreen);
}

// A wave file of the tone (16-bit, the tone's rate and channels).
bool WriteWaveTone(const fs::path& path, const mediafix::MpegTONE& tone) {
  SF_INFO info{};
  info.samplerate = tone.rate;
  info.channels = tone.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const long frames = static_cast<long>(tone.rate) * tone.ms / 1000;
  std::vector<float> samples(static_cast<std::size_t>(frames * tone.channels));
  for (long i = 0; i < frames; ++i)
    for (int c = 0; c < tone.channels; ++c)
      samples[static_cast<std::size_t>(i * tone.channels + c)] =
          static_cast<float>(tone.level * std::sin(mediafix::ToneAngle(tone, i)));
  sf_writef_float(f, samples.data(), frames);
  sf_close(f);
  return true;
}

// A sound object plays the stretch from 0.5 s to 2.5 s of a file whose tone turns
// from 440 Hz to 660 Hz at 1.5 s; the page's programs pause it 0.7 s after
// it starts and continue it 0.5 s later. Heard: 440 Hz for 0.7 s, silence
// for 0.5 s, 440 Hz for 0.3 s more, then 660 Hz for 1 s, then nothing: the
// part, the pause and the place it continues from, in every way a sound
// file plays (MPEG audio by its name, and through the streaming library).
class SoundPartsAndPauses : public SoundPlay, public ::testing::WithParamInterface<EXPECTED> {};

TEST_P(SoundPartsAndPauses, APartPlaysPausesAndContinuesWhereItWas) {
  EXPECTED e = GetParam();
  e.tone.hz = 440;
  e.tone.hz2 = 660;
  e.tone.switchMs = 1500;
  e.tone.ms = 3000;
  if (e.tone.layer == 0)
    ASSERT_TRUE(WriteWaveTone(folder / "sound" / e.file, e.tone));
  else
    WriteTone(e.file, e.tone);
  ObjectSOUND* sound = AddSound(a, "s", e.file);
  sound->StartTime = 5;
  sound->EndTime = 25;
  qztest::AddTimedProgram(a, 7, "r = PauseMedia(\"s\")\n");
  qztest::AddTimedProgram(a, 12, "r = ContinueMedia(\"s\")\n");
  Play(4500);
  const double gate = e.tone.level / 3;
  const HEARD::SPAN low = heard.Span(440, gate), high = heard.Span(660, gate);
  ASSERT_GE(low.firstMs, 0);
  ASSERT_GE(high.firstMs, 0);
  const int start = low.firstMs;
  EXPECT_NEAR(start, 500, 150) << "the sound starts with the page";
  // The timed programs run on the page's clock: the pause comes 700 ms
  // after the page started, within a tick of the sound's start.
  const HEARD::SPAN before = heard.Span(440, gate, start, start + 1000);
  EXPECT_NEAR(before.lastMs + kBlockMs - start, 700, 60) << "paused";
  const HEARD::SPAN after = heard.Span(440, gate, before.lastMs + 100, start + 2000);
  ASSERT_GE(after.firstMs, 0) << "continued";
  EXPECT_NEAR(after.firstMs - before.lastMs - kBlockMs, 500, 60) << "silent while paused";
  EXPECT_NEAR(after.lastMs + kBlockMs - after.firstMs, 300, 60) << "continues where it was paused";
  EXPECT_NEAR(high.firstMs, after.lastMs + kBlockMs, 30) << "the tone turns where the file turns";
  EXPECT_NEAR(high.lastMs + kBlockMs - high.firstMs, 1000, 60) << "the part ends at 2.5 s of the file";
  EXPECT_EQ(high.longestGapMs, 0);
  const std::size_t from = heard.At(high.firstMs + 250), to = heard.At(high.lastMs - 250);
  EXPECT_NEAR(heard.Amplitude(660, from, to), e.tone.level, e.tone.level * 0.1) << "level";
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundPartsAndPauses,
                         ::testing::Values(EXPECTED{"t.mp3", {3, 44100, 2, 0, 0.5, 0}},
                                           EXPECTED{"t.mp2", {2, 32000, 1, 0, 0.5, 0}},
                                           EXPECTED{"t.mpa", {3, 22050, 2, 0, 0.5, 0}},
                                           EXPECTED{"t.wav", {0, 22050, 2, 0, 0.5, 0}},
                                           EXPECTED{"u.wav", {0, 11025, 1, 0, 0.5, 0}}),
                         [](const ::testing::TestParamInfo<EXPECTED>& info) {
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// A video with its sound (FFmpeg's MPEG-1 of the test videos: 25 pictures
// at 25 a second, picture k filled with colour k of the encoder's table, and
// MPEG layer II audio of 440 Hz at a quarter of full scale), drawn in the
// page and in a window of its own: its pictures come in their order, a
// second long, it holds its last one, and its sound is heard with them.
class VideoWithSound : public SoundPlay, public ::testing::WithParamInterface<int> {};

TEST_P(VideoWithSound, PicturesAndSoundPlayTogether) {
  fs::create_directories(folder / "video");
  doc.m_pTitleScript->VideoDir = "video";
  fs::copy_file(fs::path(QZ_BINARY_DIR) / "testmedia" / "colours_mpeg1.mpg", folder / "video" / "clip.mpg");
  auto* video = new ObjectANIMATE("clip.mpg");
  video->_Left = 8 * 100;
  video->_Top = 8 * 20;
  video->_Right = 8 * 164;
  video->_Bottom = 8 * 68;
  video->CanOverlay = GetParam();
  video->NeedSound = 1;
  video->Times = 1;
  video->HoldEndFrame = 1;
  ObjectNODE* node = qztest::AddObject(a, "video", CLS_OBJECTVIDEO, video);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  Play(3000);
  const auto nearest = qztest::NearestEncodedColour;
  int firstMs = -1, lastMs = -1, last = -1, changes = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const int shown = nearest(Probe(k, 132, 40));
    if (shown < 0) continue;
    const int ms = firstFrameMs + 100 * static_cast<int>(k);
    if (firstMs < 0) firstMs = ms;
    if (shown != last) {
      lastMs = ms;
      ++changes;
    }
    last = shown;
  }
  ASSERT_GE(firstMs, 0) << "the video shows";
  EXPECT_GE(changes, 8) << "its pictures change about every 40 ms";
  EXPECT_LE(lastMs - firstMs, 1100) << "its pictures last a second";
  EXPECT_GE(lastMs - firstMs, 800);
  EXPECT_EQ(last, 24 % 10) << "it holds its last picture";
  // Both play from picture 1 (40 ms into the file): in the page to the end
  // of the file (its sound ends at 993 ms), in a window to the last picture
  // (at 960 ms).
  const bool inPage = GetParam() != 0;
  const EXPECTED sound{"clip.mpg", {2, 44100, 1, 440, 8000.0 / 32767, inPage ? 953 : 920}};
  const int heardFrom = ExpectTone(heard, sound, 0, 3000);
  if (inPage) {
    EXPECT_NEAR(heardFrom, firstMs, 110) << "the sound starts with the pictures";
  } else {
    // The window shows 100 ms after the play has started.
    EXPECT_GE(firstMs, heardFrom) << "the sound starts with the play";
    EXPECT_LE(firstMs, heardFrom + 210) << "the window shows soon after";
  }
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoWithSound, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param ? "InThePage" : "InItsOwnWindow");
                         });

}  // namespace soundplay

namespace soundplay {

// Sounds that start after the sound output has rested (it stops 5 s after
// the last sound has gone, and starts again with the next): a click's
// sound after 6 s of silence, and a timed response's MPEG audio after as
// long again, are each heard whole from their start, at their pitch, at
// the time they were started.
TEST_F(SoundPlay, SoundsAfterTheOutputRestedAreHeardWholeFromTheirStart) {
  ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / "first.wav").string(), 8000, 2400));  // 300 ms of 440 Hz
  AddSound(a, "first", "first.wav");
  const EXPECTED clicked{"clicked.wav", {0, 22050, 2, 660, 0.5, 600}};
  ASSERT_TRUE(WriteWaveTone(folder / "sound" / clicked.file, clicked.tone));
  boxA->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  boxA->GetObjectScript()->LBDown->EffectScript.reset(new EffectSCRIPT);
  boxA->GetObjectScript()->LBDown->EffectScript->NeedSound = 1;
  boxA->GetObjectScript()->LBDown->EffectScript->Sound.reset(new SoundSCRIPT(clicked.file));
  const EXPECTED timed{"timed.mp3", {3, 44100, 2, 880, 0.5, 700}};
  WriteTone(timed.file, timed.tone);
  TimeACTION* later = qztest::AddTimedProgram(a, 140, "");
  later->EffectScript.reset(new EffectSCRIPT);
  later->EffectScript->NeedSound = 1;
  later->EffectScript->Sound.reset(new SoundSCRIPT(timed.file));
  Play(16000, "t=7000 click 50 50\n");
  const HEARD::SPAN first = heard.Span(440, 0.5 / 3);
  EXPECT_NEAR(first.lastMs + kBlockMs - first.firstMs, 300, 40);
  EXPECT_NEAR(ExpectTone(heard, clicked, 6000, 9000), 7000, 60) << "the click's sound starts with the click";
  // The page shows about 500 ms into the run.
  EXPECT_NEAR(ExpectTone(heard, timed, 13000, 16000), 14500, 150) << "the timed sound starts at its time";
}

}  // namespace soundplay

namespace soundplay {

// A sound file the sound devices refuse (a damaged header) is refused
// whatever its kind: a page's program that plays it sees the refusal
// (PlaySimpleSound answers 0, and the program goes to page B), and the page
// that holds it as a sound object plays on. A tune whose time code names no
// ticks in a frame played as silence and answered 1; a sound that plays
// answers 1 (the page stays).
struct REFUSED {
  const char* name;
  const char* file;
  std::vector<std::uint8_t> bytes;
  bool refused;
};

class RefusedSound : public SoundPlay, public ::testing::WithParamInterface<REFUSED> {};

std::vector<std::uint8_t> WithBytes(std::vector<std::uint8_t> file, std::size_t at,
                                    std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

TEST_P(RefusedSound, IsRefusedToThePagesProgram) {
  const REFUSED& c = GetParam();
  mediafix::WriteBytes((folder / "sound" / c.file).string(), c.bytes);
  AddSound(a, "sound", c.file);
  qztest::AddTimedProgram(
      a, 3, (std::string("r = PlaySimpleSound(\"") + c.file + "\")\nIF r = 0 THEN GotoNamedPage(\"B\", 0)\n").c_str());
  Play(3000);
  EXPECT_EQ(Probe(frames.size() - 1, 50, 50), c.refused ? kGreen : kMagenta);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedSound,
    ::testing::Values(
        REFUSED{"Wave", "bad.wav", std::vector<std::uint8_t>(200, 7), true},
        REFUSED{"Mpeg", "bad.mp3", std::vector<std::uint8_t>(200, 7), true},
        REFUSED{"MidiHeaderLength", "bad.mid", WithBytes(mediafix::TuneMidi(), 4, {0, 0, 0, 2}), true},
        REFUSED{"MidiFormat", "bad.mid", WithBytes(mediafix::TuneMidi(), 8, {0, 9}), true},
        REFUSED{"MidiNoTracks", "bad.mid", WithBytes(mediafix::TuneMidi(), 10, {0, 0}), true},
        REFUSED{"MidiNoDivision", "bad.mid", WithBytes(mediafix::TuneMidi(), 12, {0, 0}), true},
        REFUSED{"MidiTimeCodeWithoutTicks", "bad.mid", WithBytes(mediafix::TuneMidi(), 12, {0xE7, 0}), true},
        REFUSED{"MidiSignature", "bad.mid", WithBytes(mediafix::TuneMidi(), 0, {'M', 'T', 'h', 'x'}), true},
        REFUSED{"MidiTimeCode", "tune.mid", WithBytes(mediafix::TuneMidi(), 12, {0xE7, 40}), false},
        REFUSED{"MidiTune", "tune.mid", mediafix::TuneMidi(), false}),
    [](const ::testing::TestParamInfo<REFUSED>& info) { return std::string(info.param.name); });

}  // namespace soundplay

namespace soundplay {

// A click whose press starts a sound is a whole click: box A's press plays
// a tone and its release goes to page B (box "other"'s release to page C).
// A release that comes while the sound is starting still reaches the box
// (B shows), also when the pointer has gone on to the other box before the
// release is answered, and a click on the other box meanwhile is dropped
// whole. A click on the other box, which starts no sound, is answered as
// any click.
TEST_F(SoundPlay, AClickThatStartsASoundKeepsItsRelease) {
  constexpr std::uint32_t kBlue = 0x0000FF, kBlack = 0x000000;
  const EXPECTED tone{"press.wav", {0, 22050, 2, 660, 0.5, 600}};
  ASSERT_TRUE(WriteWaveTone(folder / "sound" / tone.file, tone.tone));
  ObjectSCRIPT* script = boxA->GetObjectScript();
  script->LBDown.reset(new FeedbackSCRIPT);
  script->LBDown->EffectScript.reset(new EffectSCRIPT);
  script->LBDown->EffectScript->NeedSound = 1;
  script->LBDown->EffectScript->Sound.reset(new SoundSCRIPT(tone.file));
  script->LBUp.reset(new FeedbackSCRIPT);
  script->LBUp->ProgramText = "GotoNamedPage(\"B\", 0)";
  ObjectNODE* other = qztest::AddFilledBox(a, "other", RECT{110, 20, 170, 80}, kBlue);
  if (!other->GetObjectScript()) other->SetObjectScript(new ObjectSCRIPT);
  other->GetObjectScript()->LBUp.reset(new FeedbackSCRIPT);
  other->GetObjectScript()->LBUp->ProgramText = "GotoNamedPage(\"C\", 0)";
  PageNODE* c = qztest::AddTopPage(doc, "C");
  qztest::AddFilledBox(c, "c", RECT{20, 20, 80, 80}, kBlack);
  struct CASE {
    const char* events;
    std::uint32_t shown;
    bool sounds;  // the press's tone starts at 1000 ms
  };
  const CASE cases[] = {
      {"t=1000 click 50 50\n", kGreen, false},
      {"t=1000 down 50 50\nt=1030 up 50 50\n", kGreen, true},
      {"t=1000 down 50 50\nt=1020 click 140 50\nt=1030 up 50 50\n", kGreen, true},
      {"t=1000 down 50 50\nt=1030 up 50 50\nt=1040 move 140 50\n", kGreen, true},
      // A right click while the left button is held: its release is not
      // the one the view waits for.
      {"t=1000 down 50 50\nt=1010 rdown 50 50\nt=1020 rup 50 50\nt=1030 up 50 50\n", kGreen, true},
      {"t=1000 down 50 50\nt=1010 rclick 140 50\nt=1040 up 50 50\n", kGreen, true},
      {"t=1000 dblclick 50 50\n", kGreen, false},
      {"t=1000 down 140 50\nt=1020 up 140 50\n", kBlack, false},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.events);
    heard = HEARD{};
    frames.clear();
    fs::remove_all(folder / "frames");
    Play(2000, k.events);
    EXPECT_EQ(Probe(frames.size() - 1, 50, 50), k.shown);
    // (The tone ends as page A is left.)
    if (k.sounds) {
      EXPECT_NEAR(heard.Span(tone.tone.hz, tone.tone.level / 3).firstMs, 1000, 30);
    }
  }
}

}  // namespace soundplay

namespace soundplay {

// A sound of 3 s whose second half differs from its first, sought by the
// page's programs 0.7 s after the page started: while playing (it plays on
// from the place sought), while paused (it stays paused there and continues
// from it) and past its end (refused: it plays on as before). The programs
// write what SeekMedia answered and the places GetMediaPos tells into a
// file. Every kind of sound: a tone turning from 440 Hz to 660 Hz at 1.5 s
// (MPEG audio by its name, a wave file through the streaming library), a
// MIDI tune, and two CD-audio tracks of a disc image at two levels.
enum SOUGHT { TONE_MP3, TONE_MP2, TONE_WAV, TUNE_MIDI, DISC };

class SoughtSound : public SoundPlay, public ::testing::WithParamInterface<SOUGHT> {
 protected:
  void TearDown() override {
    unsetenv("QZ_CDROM");
    SoundPlay::TearDown();
  }
  // What is heard over [fromMs, toMs): 0 nothing, 1 the first half of the
  // sound, 2 its second half, 3 something (a MIDI tune, whose organ is not
  // told apart by pitch).
  int Heard(int fromMs, int toMs) const {
    const std::size_t from = heard.At(fromMs), to = heard.At(toMs);
    if (GetParam() == DISC) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i) sum += heard.left[i];
      const double mean = sum / static_cast<double>(to - from) * 32768;
      return mean < 1500 ? 0 : mean < 4500 ? 1 : 2;
    }
    if (GetParam() == TUNE_MIDI) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i) sum += std::fabs(heard.left[i]);
      return sum / static_cast<double>(to - from) > 0.002 ? 3 : 0;
    }
    const double low = heard.Amplitude(440, from, to, false, true), high = heard.Amplitude(660, from, to, false, true);
    if (std::max(low, high) < 0.15) return 0;
    return low > high ? 1 : 2;
  }
};

TEST_P(SoughtSound, PlaysOnFromThePlaceSoughtOrStaysPausedThere) {
  const SOUGHT kind = GetParam();
  const fs::path sound = folder / "sound";
  const char* file = "t.mp3";
  switch (kind) {
    case TONE_MP3:
    case TONE_MP2:
      file = kind == TONE_MP3 ? "t.mp3" : "t.mp2";
      WriteTone(file, {kind == TONE_MP3 ? 3 : 2, 44100, 2, 440, 0.5, 3000, 660, 1500});
      break;
    case TONE_WAV:
      file = "t.wav";
      ASSERT_TRUE(WriteWaveTone(sound / file, {0, 22050, 2, 440, 0.5, 3000, 660, 1500}));
      break;
    case TUNE_MIDI:
      // Two organ notes of 1.5 s each (96 ticks a quarter of 500 ms).
      file = "t.mid";
      mediafix::WriteBytes((sound / file).string(),
                           mediafix::MidiFile({{0xC0, 19}, {0x90, 69, 110}, {0x80, 69, 0}, {0x90, 76, 110}, {0x80, 76, 0}},
                                              {0, 0, 288, 0, 288}, 0));
      break;
    case DISC:
      setenv("QZ_CDROM", mediafix::WriteCdImage(folder.string(), "disc", {112, 113}, {3000, 6000}).c_str(), 1);
      file = "";
      break;
  }
  // What is heard when: from the sound's start, [ms, ms) and 0 nothing, 1
  // the first half, 2 the second half.
  struct HEARING {
    int fromMs, toMs, what;
  };
  struct CASE {
    const char* name;
    const char* at7;    // the program 0.7 s after the page started
    const char* at12;   // and 0.5 s later
    std::vector<double> told;  // what they write: SeekMedia's answer and two places
    std::vector<HEARING> heard;
  };
  const CASE cases[] = {
      {"playing", "r = SeekMedia(\"s\", 2)\n", "", {1, 2, 2.5}, {{100, 600, 1}, {800, 1600, 2}, {1900, 2700, 0}}},
      {"paused", "r = PauseMedia(\"s\")\nr = SeekMedia(\"s\", 2)\n", "r = ContinueMedia(\"s\")\n", {1, 2, 2},
       {{100, 600, 1}, {800, 1100, 0}, {1300, 2100, 2}, {2400, 3200, 0}}},
      {"past its end", "r = SeekMedia(\"s\", 9)\n", "", {0, 0.7, 1.2}, {{100, 1400, 1}, {1600, 2900, 2}, {3200, 3600, 0}}},
  };
  // The streaming library takes a place past the end for the end: the
  // sound ends there, and its object holds no sound after.
  const CASE pastTheEndStreamed = {
      "past its end", cases[2].at7, "", {1, 3, 0}, {{100, 600, 1}, {800, 3600, 0}}};
  const bool streamed = kind == TONE_WAV || kind == TUNE_MIDI;
  const std::string open = "f = FileOpen(GetDir(3) + \"\\pos.txt\", OM_APPEND, OA_WRITE, 0)\n";
  const std::string print = "q = FilePrint(f, Str(GetMediaPos(\"s\")), PRN_NEWLINE)\nq = FileClose(f)\n";
  for (const CASE& sought : cases) {
    const CASE& c = streamed && &sought == &cases[2] ? pastTheEndStreamed : sought;
    SCOPED_TRACE(c.name);
    a->GetPageScript()->TimeActions.reset();
    a->DeleteChildren();
    ObjectSOUND* s = AddSound(a, "s", file);
    if (kind == DISC) {
      s->SoundType = 1;
      s->StartTrack = 1;
      s->EndTrack = 2;
    }
    qztest::AddTimedProgram(a, 7, (c.at7 + open + "q = FilePrint(f, Str(r) + \" \", PRN_TABPOS)\n" + print).c_str());
    qztest::AddTimedProgram(a, 12, (open + print + c.at12).c_str());
    fs::remove(folder / "pos.txt");
    fs::remove_all(folder / "frames");
    heard = HEARD{};
    frames.clear();
    Play(4500);
    std::ifstream in(folder / "pos.txt");
    std::vector<double> told;
    for (double v = 0; in >> v;) told.push_back(v);
    ASSERT_EQ(told.size(), c.told.size());
    for (std::size_t k = 0; k < told.size(); ++k) EXPECT_NEAR(told[k], c.told[k], 0.01) << "value " << k;
    // The sound starts with the page, about 500 ms into the run.
    int start = -1;
    for (int ms = 0; ms < 1500 && start < 0; ms += kBlockMs)
      if (Heard(ms, ms + kBlockMs) != 0) start = ms;
    ASSERT_GE(start, 300);
    for (const HEARING& h : c.heard) {
      const int expected = kind == TUNE_MIDI && h.what ? 3 : h.what;
      // After a MIDI tune's own end its last note rings out (its release
      // and echo, faded within 0.7 s); an order past the end cuts it.
      const int ringMs = kind == TUNE_MIDI && &h == &c.heard.back() && &sought != &cases[2] ? 700 : 0;
      EXPECT_EQ(Heard(start + h.fromMs + ringMs, start + h.toMs + ringMs), expected)
          << h.fromMs + ringMs << "-" << h.toMs + ringMs << " ms after the sound started";
    }
  }
}

// A MIDI tune of two organ notes of 1.5 s each (A4, then E5), sought into
// a note already sounding: forwards while playing, back while playing, and
// while paused then continued. The note sought into is heard at once, from
// the seek (or the continue) on, and the next note still comes at its time;
// the note the pause held is not heard after the continue.
// Its neighbours: a note the channel's all-notes-off or all-sound-off ended
// stays silent after a seek past it; one let go under the sustain pedal is
// still held by it; one struck before a program change keeps its own
// program (the organ holds its level, a piano would die away).
TEST_F(SoundPlay, AMidiTuneSoughtIntoASoundingNoteSoundsIt) {
  using EVENTS = std::vector<std::vector<std::uint8_t>>;
  using TICKS = std::vector<std::uint32_t>;
  // 96 ticks a quarter of 500 ms: 96 ticks are 0.5 s.
  const EVENTS twoNotes = {{0xC0, 19}, {0x90, 69, 110}, {0x80, 69, 0}, {0x90, 76, 110}, {0x80, 76, 0}};
  const TICKS twoNotesAt = {0, 0, 288, 0, 288};
  const double a4 = 440, e5 = 659.26;
  struct HEARING {
    int fromMs, toMs;  // after the tune started
    double hz;         // the note heard alone there
    bool silent = false;  // or that note not heard there
  };
  struct CASE {
    const char* name;
    int at;                 // tenths after the page started
    const char* program;
    int thenAt;             // and a later program, when there is one
    const char* then;
    std::vector<HEARING> heard;
    EVENTS tune = {};        // the tune, when not the two notes
    TICKS ticks = {};
    bool steady = false;     // the note of the first hearing keeps its level into the second
  };
  const auto ended = [](std::uint8_t controller) {
    // A4 from 0 s, ended by the controller at 0.5 s; E5 from 2 to 2.5 s.
    return EVENTS{{0xC0, 19}, {0x90, 69, 110}, {0xB0, controller, 0}, {0x90, 76, 110}, {0x80, 76, 0}};
  };
  const CASE cases[] = {
      {"ahead", 7, "r = SeekMedia(\"s\", 2)\n", 0, "", {{900, 1500, e5}}},
      {"back", 17, "r = SeekMedia(\"s\", 0.2)\n", 0, "", {{1950, 2700, a4}, {3300, 3900, e5}}},
      // The note held at the pause is over at the place sought: it is not
      // heard again when the tune continues (nor its release).
      {"paused", 7, "r = PauseMedia(\"s\")\nr = SeekMedia(\"s\", 2)\n", 12, "r = ContinueMedia(\"s\")\n",
       {{1450, 2000, e5}, {1250, 1700, a4, true}}},
      {"past all notes off", 7, "r = SeekMedia(\"s\", 1)\n", 0, "", {{900, 1500, a4, true}, {1900, 2300, e5}},
       ended(123), {0, 0, 96, 288, 96}},
      {"past all sound off", 7, "r = SeekMedia(\"s\", 1)\n", 0, "", {{900, 1500, a4, true}, {1900, 2300, e5}},
       ended(120), {0, 0, 96, 288, 96}},
      // The pedal down from the start, A4 let go at 0.5 s, the pedal up at
      // 2.5 s, E5 from 3 to 3.5 s.
      {"under the pedal", 7, "r = SeekMedia(\"s\", 1.5)\n", 0, "", {{900, 1500, a4}, {3400, 3900, a4, true}},
       {{0xB0, 64, 127}, {0xC0, 19}, {0x90, 69, 110}, {0x80, 69, 0}, {0xB0, 64, 0}, {0x90, 76, 110}, {0x80, 76, 0}},
       {0, 0, 0, 96, 384, 96, 96}},
      // A4 struck on the organ, the program a piano from 0.5 s, A4 let go
      // at 3 s.
      {"its own program", 7, "r = SeekMedia(\"s\", 1.5)\n", 0, "", {{800, 1100, a4}, {1500, 1800, a4}},
       {{0xC0, 19}, {0x90, 69, 110}, {0xC0, 0}, {0x80, 69, 0}}, {0, 0, 96, 480}, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    mediafix::WriteBytes((folder / "sound" / "t.mid").string(),
                         c.tune.empty() ? mediafix::MidiFile(twoNotes, twoNotesAt, 0) : mediafix::MidiFile(c.tune, c.ticks, 0));
    a->GetPageScript()->TimeActions.reset();
    a->DeleteChildren();
    AddSound(a, "s", "t.mid");
    qztest::AddTimedProgram(a, c.at, c.program);
    if (c.thenAt) qztest::AddTimedProgram(a, c.thenAt, c.then);
    fs::remove_all(folder / "frames");
    heard = HEARD{};
    frames.clear();
    Play(4500);
    int start = -1;
    for (std::size_t k = 0; k < heard.Blocks() && start < 0; ++k) {
      const std::size_t from = k * heard.Block();
      if (heard.Amplitude(a4, from, from + 4 * heard.Block(), false, true) > 0.01) start = static_cast<int>(k) * kBlockMs;
    }
    ASSERT_GE(start, 300) << "the tune starts with the page";
    std::vector<double> levels;
    for (const HEARING& h : c.heard) {
      const std::size_t from = heard.At(start + h.fromMs), to = heard.At(start + h.toMs);
      const double other = h.hz == a4 ? e5 : a4;
      const double level = heard.Amplitude(h.hz, from, to, false, true);
      levels.push_back(level);
      if (h.silent) {
        EXPECT_LT(level, 0.0005) << h.hz << " Hz " << h.fromMs << "-" << h.toMs << " ms after the tune started";
        continue;
      }
      EXPECT_GT(level, 0.0015) << h.hz << " Hz " << h.fromMs << "-" << h.toMs << " ms after the tune started";
      EXPECT_GT(level, 2 * heard.Amplitude(other, from, to, false, true)) << h.hz << " Hz above the other note";
    }
    if (c.steady) {
      EXPECT_GT(levels[1], 0.5 * levels[0]) << "the note keeps its level (a piano would fall to a third)";
    }
  }
}

// A looping wave sound of about 1 s (440 Hz, then 660 Hz from its middle)
// given an order by the page's program 1 s after the page started, around
// the moment its first pass ends and before that end is answered (passes of
// 1000, 1008 and 1016 ms): the order wins. Paused, it is silent from then
// on; sought to 0.5 s, it plays the second half first (not the first half,
// as a new pass would).
TEST_F(SoundPlay, AnOrderGivenAsASoundLoopsPassEndsWins) {
  struct CASE {
    const char* order;
    int what;  // heard 100-300 ms after the order: 0 nothing, 2 the second half
  };
  const CASE cases[] = {{"r = PauseMedia(\"s\")\n", 0}, {"r = SeekMedia(\"s\", 0.5)\n", 2}};
  for (const int ms : {1000, 1008, 1016})
    for (const CASE& c : cases) {
      SCOPED_TRACE(std::string(c.order) + " on a pass of " + std::to_string(ms) + " ms");
      ASSERT_TRUE(WriteWaveTone(folder / "sound" / "loop.wav", {0, 22050, 2, 440, 0.5, ms, 660, ms / 2}));
      a->GetPageScript()->TimeActions.reset();
      a->DeleteChildren();
      AddSound(a, "s", "loop.wav")->Times = 0;
      qztest::AddTimedProgram(a, 10, c.order);
      fs::remove_all(folder / "frames");
      heard = HEARD{};
      frames.clear();
      Play(3000);
      const HEARD::SPAN low = heard.Span(440, 0.15);
      ASSERT_GE(low.firstMs, 300) << "the sound starts with the page";
      const int order = low.firstMs + 1000;
      const auto level = [&](int fromMs, int toMs, double hz) {
        return heard.Amplitude(hz, heard.At(fromMs), heard.At(toMs), false, true);
      };
      if (c.what == 0) {
        EXPECT_LT(std::max(level(order + 100, 2900, 440), level(order + 100, 2900, 660)), 0.05) << "silent after the pause";
      } else {
        EXPECT_GT(level(order + 100, order + 300, 660), 0.15) << "the second half after the seek";
        EXPECT_LT(level(order + 100, order + 300, 440), 0.05);
      }
    }
}

// A looping MIDI tune (E5 for 0.5 s, then A4 to its end at 1 s): at each
// seam the release of its last note rings on into the next pass, as a tune
// played twice sounds; a pause ends it (the paused case above).
TEST_F(SoundPlay, ALoopingMidiTunesLastNoteRingsIntoItsNextPass) {
  const double a4 = 440, e5 = 659.26;
  mediafix::WriteBytes((folder / "sound" / "t.mid").string(),
                       mediafix::MidiFile({{0xC0, 19}, {0x90, 76, 110}, {0x80, 76, 0}, {0x90, 69, 110}, {0x80, 69, 0}},
                                          {0, 0, 96, 0, 96}, 0));
  AddSound(a, "s", "t.mid")->Times = 0;
  Play(3500);
  const HEARD::SPAN high = heard.Span(e5, 0.01);
  ASSERT_GE(high.firstMs, 300) << "the tune starts with the page";
  const auto level = [&](int fromMs, int toMs, double hz) {
    return heard.Amplitude(hz, heard.At(high.firstMs + fromMs), heard.At(high.firstMs + toMs), false, true);
  };
  for (const int seam : {1000, 2000}) {
    SCOPED_TRACE("the seam at " + std::to_string(seam) + " ms");
    EXPECT_GT(level(seam + 10, seam + 60, a4), 0.0015) << "the last note's release after the seam";
    EXPECT_GT(level(seam + 100, seam + 400, e5), 0.0015) << "the next pass";
  }
  EXPECT_LT(level(100, 400, a4), 0.0005) << "no A4 before the first pass reaches it";
}

// A string tune with reverb (A4 from 0 to 1 s, E5 from 1.5 s to its end at
// 2.5 s, let go there) and what the page's program does at a time after it
// started: play the tune again (2.5 s or 0.3 s after its end), turn to page
// B whose own tune (an organ's C4) starts with it, or stop or pause the
// tune half way through its E5.
struct TUNE_ORDER {
  const char* name;
  int tenths;           // when the program runs, from the page's start
  const char* program;
  double nextHz;        // the pitch the next play starts with; 0 none
};
void PrintTo(const TUNE_ORDER& order, std::ostream* os) { *os << order.name; }
class MidiTuneEnd : public SoundPlay, public ::testing::WithParamInterface<TUNE_ORDER> {};

TEST_P(MidiTuneEnd, ItsLastNoteRingsOutAndTheNextPlayStartsClean) {
  const double a4 = 440, e5 = 659.26;
  const std::uint32_t half = 96;  // ticks of half a second (96 to the beat, 120 beats a minute)
  mediafix::WriteBytes((folder / "sound" / "t.mid").string(),
                       mediafix::MidiFile({{0xC0, 48}, {0xB0, 91, 127}, {0x90, 69, 120}, {0x80, 69, 0}, {0x90, 76, 120},
                                           {0x80, 76, 0}},
                                          {0, 0, 0, 2 * half, half, 2 * half}, 0));
  AddSound(a, "s", "t.mid");
  const TUNE_ORDER& order = GetParam();
  qztest::AddTimedProgram(a, order.tenths, order.program);
  mediafix::WriteBytes((folder / "sound" / "c.mid").string(),
                       mediafix::MidiFile({{0xC0, 19}, {0x90, 60, 110}, {0x80, 60, 0}}, {0, 0, 2 * half}, 0));
  AddSound(b, "organ", "c.mid");
  Play(9000);
  const int start = heard.Span(a4, 0.01).firstMs;
  ASSERT_GE(start, 300) << "the tune starts with the page";
  const auto level = [&](double hz, int fromMs, int toMs) {
    return heard.Amplitude(hz, heard.At(start + fromMs), heard.At(start + toMs), false, true);
  };
  const double sounding = level(e5, 1700, 2000);
  const int orderMs = 100 * order.tenths;
  if (order.nextHz == 0) {
    // What sounded stops at once with the order, its release and echo with
    // it.
    const HEARD::SPAN high = heard.Span(e5, sounding / 100, start + 1000);
    ASSERT_GE(high.firstMs, 0);
    EXPECT_NEAR(high.lastMs - start, orderMs, 60) << "E5 stops with the order";
    EXPECT_LT(level(e5, orderMs + 200, orderMs + 2000), sounding / 300) << "and is not heard after it";
    return;
  }
  // At the tune's end E5 is let go: its release and echo ring on, fading.
  const double ring = level(e5, 2520, 2620);
  EXPECT_GT(ring, sounding / 30) << "E5 rings on after the tune's end";
  if (orderMs > 4000) {
    EXPECT_LT(level(e5, 3500, 4300), ring / 10) << "and fades";
  }
  // The next play starts as the tune's own start does: without E5.
  const int again = heard.Span(order.nextHz, 0.01, start + orderMs - 100).firstMs;
  ASSERT_GE(again, 0) << "the next tune is heard";
  EXPECT_NEAR(again - start, orderMs, 150) << "when the program runs";
  const double quiet = level(e5, 0, 400);
  EXPECT_LT(quiet, sounding / 100) << "no E5 at the tune's own start";
  EXPECT_LT(level(e5, again - start, again - start + 400), std::max(quiet * 3, sounding / 300))
      << "the next tune starts without the first one's E5";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, MidiTuneEnd,
    ::testing::Values(TUNE_ORDER{"Replayed", 50, "r = StartPlayMedia(\"s\")\n", 440},
                      TUNE_ORDER{"ReplayedAsItRings", 28, "r = StartPlayMedia(\"s\")\n", 440},
                      TUNE_ORDER{"AnotherPagesTune", 50, "GotoNamedPage(\"B\", 0)\n", 261.63},
                      TUNE_ORDER{"Stopped", 20, "r = EndPlayMedia(\"s\")\n", 0},
                      TUNE_ORDER{"Paused", 20, "r = PauseMedia(\"s\")\n", 0}),
    [](const ::testing::TestParamInfo<TUNE_ORDER>& info) { return std::string(info.param.name); });

// Sounds whose devices tell their own ends (CD audio, MPEG audio) given an
// order by the page's program 1 s after the page started, swept around the
// moment a pass ends (passes of 960 to 1040 ms, so that the order comes
// before, at and after the end, and before that end is answered): the order
// wins. A disc of two tracks at two levels looped over both: paused, it is
// silent from then on; sought to 0.5 s, the second track is heard first (not
// the first, as a new pass would play). An MPEG tone turning from 440 Hz to
// 660 Hz at its middle, played once: sought to its middle it plays that
// half, where its end would have closed it (one that ended before the
// order stays closed).
TEST_F(SoundPlay, AnOrderGivenAsASelfTimedSoundsPassEndsWins) {
  struct CASE {
    bool disc;
    const char* order;
    int what;  // heard 100-300 ms after the order: 0 nothing, 2 the second half
  };
  const CASE cases[] = {{true, "r = PauseMedia(\"s\")\n", 0},
                        {true, "r = SeekMedia(\"s\", 0.5)\n", 2},
                        {false, "r = SeekMedia(\"s\", 0.5)\n", 2}};
  // The MPEG sound's end closes it: one that ended before the order is not
  // heard after it.
  const auto expected = [](const CASE& c, int ms) { return !c.disc && ms < 1000 ? 0 : c.what; };
  struct DISCGONE {
    ~DISCGONE() { unsetenv("QZ_CDROM"); }
  } discGone;
  for (const CASE& c : cases)
    for (int sectors = 72; sectors <= 78; ++sectors) {
      const int ms = sectors * 1000 / 75;
      SCOPED_TRACE(std::string(c.disc ? "disc: " : "MPEG: ") + c.order + " on a pass of " + std::to_string(ms) + " ms");
      a->GetPageScript()->TimeActions.reset();
      a->DeleteChildren();
      if (c.disc) {
        setenv("QZ_CDROM", mediafix::WriteCdImage(folder.string(), "disc", {sectors / 2, sectors - sectors / 2},
                                                  {3000, 6000}).c_str(), 1);
        ObjectSOUND* s = AddSound(a, "s", "");
        s->SoundType = 1;
        s->StartTrack = 1;
        s->EndTrack = 2;
        s->Times = 0;
      } else {
        WriteTone("t.mp3", {3, 44100, 2, 440, 0.5, ms, 660, ms / 2});
        AddSound(a, "s", "t.mp3");
      }
      qztest::AddTimedProgram(a, 10, c.order);
      fs::remove_all(folder / "frames");
      heard = HEARD{};
      frames.clear();
      Play(2500);
      // 0 nothing, 1 the first half, 2 the second half.
      const auto what = [&](int fromMs, int toMs) {
        const std::size_t from = heard.At(fromMs), to = heard.At(toMs);
        if (c.disc) {
          double sum = 0;
          for (std::size_t i = from; i < to; ++i) sum += heard.left[i];
          const double mean = sum / static_cast<double>(to - from) * 32768;
          return mean < 1500 ? 0 : mean < 4500 ? 1 : 2;
        }
        const double low = heard.Amplitude(440, from, to, false, true), high = heard.Amplitude(660, from, to, false, true);
        if (std::max(low, high) < 0.15) return 0;
        return low > high ? 1 : 2;
      };
      int start = -1;
      for (int at = 0; at < 1500 && start < 0; at += kBlockMs)
        if (what(at, at + kBlockMs) != 0) start = at;
      ASSERT_GE(start, 300) << "the sound starts with the page";
      EXPECT_EQ(what(start + 100, start + 400), 1) << "its first half";
      const int order = start + 1000;
      EXPECT_EQ(what(order + 100, order + 300), expected(c, ms));
      if (expected(c, ms) == 0) {
        EXPECT_EQ(what(order + 100, 2400), 0) << "silent from then on";
      }
    }
}

std::string SoughtName(const ::testing::TestParamInfo<SOUGHT>& info) {
  static const char* const kNames[] = {"Mp3", "Mp2", "Wave", "Midi", "CdAudio"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoughtSound, ::testing::Values(TONE_MP3, TONE_MP2, TONE_WAV, TUNE_MIDI, DISC), SoughtName);

}  // namespace soundplay
