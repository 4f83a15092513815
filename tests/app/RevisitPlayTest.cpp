// Pages entered again and again, each holding one kind of medium: titles
// written by the test writer whose pages follow one another in a ring by
// timed responses, played by the program headless with its sound output
// written (--audio) and a frame every 50 ms. Every visit of a page must show
// its shapes and its medium and sound as the first one did, whether the
// medium still played when the page was left or had ended before, and
// whether the page is entered through a transition or at once. Two runs of
// the same title write the same bytes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/AnimWriters.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FrameFiles.h"
#include "tests/support/MpegAudioWriter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace revisitplay {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kEveryMs = 50;
constexpr int kVisitTenths = 10;   // a page with a medium is shown for a second
constexpr int kBetweenTenths = 4;  // the page between for 400 ms
constexpr int kShortMs = 600;      // a medium that ends before its page is left
constexpr int kLongMs = 3000;      // one that still plays when it is left
const RECT kBox{20, 20, 80, 80};        // the page's own shape
const RECT kMediaBox{110, 20, 170, 80};  // where its animation or video shows
const RECT kBetweenBox{20, 90, 80, 140};  // the shape of the pages between

// The colours of the animations' pictures (and of the video's first ones).
const std::vector<qztest::RGB> kAnimColours = {{255, 0, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};

enum KIND { WAVE, MIDI, MP3, MP2, CDAUDIO, VIDEO, FLC, GIF };

struct CASE {
  const char* name;
  KIND kind;
  bool endsBefore;  // the medium ends before its page is left
};

bool Sounds(KIND k) { return k != FLC && k != GIF; }
bool Shows(KIND k) { return k == VIDEO || k == FLC || k == GIF; }

// The sound output of a run, both channels added.
bool ReadSound(const fs::path& path, int& rate, std::vector<float>& mono) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  std::vector<float> all(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  mono.assign(static_cast<std::size_t>(got), 0.0f);
  for (sf_count_t i = 0; i < got; ++i)
    for (int c = 0; c < info.channels; ++c)
      mono[static_cast<std::size_t>(i)] += std::fabs(all[static_cast<std::size_t>(i * info.channels + c)]);
  return true;
}

class RevisitPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("revisit");
    ASSERT_FALSE(folder.empty());
    for (const char* sub : {"sound", "anim", "video"}) fs::create_directories(folder / sub);
    qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
    doc.m_pTitleScript->SoundDir = "sound";
    doc.m_pTitleScript->AnimDir = "anim";
    doc.m_pTitleScript->VideoDir = "video";
    // The player under the sanitizer reuses freed memory at once, as it
    // does without it, so that a node left holding an object of a page
    // that has gone is seen.
    const char* asan = std::getenv("ASAN_OPTIONS");
    asanOptions = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asanOptions + (asanOptions.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QZ_CDROM");
    if (asanOptions.empty())
      unsetenv("ASAN_OPTIONS");
    else
      setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    if (!HasFailure()) fs::remove_all(folder);
  }

  // A page of the ring: its shape, and a timed response that goes on to
  // the next page.
  PageNODE* AddRingPage(const char* name, const char* next, int tenths, RECT box, std::uint32_t colour) {
    PageNODE* page = qztest::AddTopPage(doc, name);
    qztest::AddFilledBox(page, "box", box, static_cast<int>(colour));
    qztest::AddTimedProgram(page, tenths, (std::string("GotoNamedPage(\"") + next + "\", 0)\n").c_str());
    return page;
  }

  // The medium of a case on a page: its file written once.
  void AddMedium(PageNODE* page, const CASE& c) {
    const int ms = c.endsBefore ? kShortMs : kLongMs;
    const std::string sound = (folder / "sound").string() + "/";
    auto addSound = [&](const char* file, int soundType) {
      auto* s = new ObjectSOUND(file);
      s->SoundType = soundType;
      if (soundType) s->StartTrack = s->EndTrack = 1;
      ObjectNODE* node = qztest::AddObject(page, "sound", CLS_SOUND_OBJECT, s);
      if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    };
    auto addAnim = [&](const char* file, int classCode, ObjectANIMATE** out) {
      auto* anim = new ObjectANIMATE(file);
      anim->_Left = 8 * kMediaBox.left;
      anim->_Top = 8 * kMediaBox.top;
      anim->_Right = 8 * kMediaBox.right;
      anim->_Bottom = 8 * kMediaBox.bottom;
      anim->CanOverlay = 1;
      // Looping without end, or played once holding its last picture.
      anim->Times = c.endsBefore ? 1 : 0;
      anim->HoldEndFrame = c.endsBefore ? 1 : 0;
      ObjectNODE* node = qztest::AddObject(page, "medium", classCode, anim);
      if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
      if (out) *out = anim;
    };
    switch (c.kind) {
      case WAVE:
        ASSERT_TRUE(mediafix::WriteWave(sound + "tone.wav", 22050, 22050 * ms / 1000));
        addSound("tone.wav", 0);
        break;
      case MIDI: {
        // An organ note held for the length (96 ticks a quarter of 500 ms).
        const std::uint32_t ticks = static_cast<std::uint32_t>(ms * 96 / 500);
        mediafix::WriteBytes(sound + "tune.mid",
                             mediafix::MidiFile({{0xC0, 19}, {0x90, 60, 110}, {0x80, 60, 0}}, {0, 0, ticks}, 0));
        addSound("tune.mid", 0);
        break;
      }
      case MP3:
      case MP2: {
        const char* file = c.kind == MP3 ? "tone.mp3" : "tone.mp2";
        std::string why;
        ASSERT_TRUE(mediafix::WriteMpegTone(sound + file, {c.kind == MP3 ? 3 : 2, 44100, 2, 440, 0.5, ms}, &why))
            << why;
        addSound(file, 0);
        break;
      }
      case CDAUDIO:
        setenv("QZ_CDROM", mediafix::WriteCdImage(folder.string(), "disc", {ms * 75 / 1000}, {6000}).c_str(), 1);
        addSound("", 1);
        break;
      case VIDEO: {
        // A second of pictures with their sound; played to its
        // fifteenth picture only when it ends before the page is left.
        const fs::path clip = folder / "video" / "clip.mpg";
        if (!fs::exists(clip))
          fs::copy_file(fs::path(QZ_BINARY_DIR) / "testmedia" / "colours_mpeg1.mpg", clip);
        ObjectANIMATE* video = nullptr;
        addAnim("clip.mpg", CLS_OBJECTVIDEO, &video);
        video->NeedSound = 1;
        if (c.endsBefore) video->EndFrame = 15;
        break;
      }
      case FLC: {
        // Four pictures of 100 ms, each filled with its colour.
        std::vector<qztest::FlicFRAME> frames;
        for (int i = 0; i < 4; ++i) {
          qztest::FlicFRAME f;
          if (i == 0) f.chunks.push_back(qztest::ColourChunk(0, kAnimColours));
          f.chunks.push_back(qztest::CopyChunk(qztest::Bytes(60 * 60, static_cast<std::uint8_t>(i))));
          frames.push_back(f);
        }
        ASSERT_TRUE(qztest::WriteFileBytes((folder / "anim" / "anim.flc").string(),
                                           qztest::FlicFile(0xAF12, 60, 60, 100, frames)));
        addAnim("anim.flc", CLS_OBJECTANIMATE, nullptr);
        break;
      }
      case GIF: {
        qztest::GifSPEC spec;
        spec.width = spec.height = 60;
        spec.globalColours = kAnimColours;
        spec.application = true;
        for (int i = 0; i < 4; ++i) {
          qztest::GifIMAGE image;
          image.width = image.height = 60;
          image.pixels.assign(60 * 60, static_cast<std::uint8_t>(i));
          image.hasControl = true;
          image.delay = 10;
          spec.images.push_back(image);
        }
        ASSERT_TRUE(qztest::WriteFileBytes((folder / "anim" / "anim.gif").string(), qztest::GifFile(spec)));
        addAnim("anim.gif", CLS_OBJECTANIMATE, nullptr);
        break;
      }
    }
  }

  // The ring Between1 -> A1 -> Between2 -> A2 -> Between1: A1 and A2 hold
  // the case's medium, A2 is entered through a wipe of 300 ms.
  void MakeRing(const CASE& c) {
    AddRingPage("Between1", "A1", kBetweenTenths, kBetweenBox, kGreen);
    PageNODE* a1 = AddRingPage("A1", "Between2", kVisitTenths, kBox, kMagenta);
    AddRingPage("Between2", "A2", kBetweenTenths, kBetweenBox, kGreen);
    PageNODE* a2 = AddRingPage("A2", "Between1", kVisitTenths, kBox, kMagenta);
    AddMedium(a1, c);
    AddMedium(a2, c);
    PageSCRIPT* entering = a2->GetPageScript();
    entering->EnterOption = EO_WHOLE_PAGE;
    entering->EnterScript->Mode = 2;
    entering->EnterScript->During = 3;
  }

  // Plays the title headless for untilMs, its frames and sound written
  // into the title's folder.
  void Play(int untilMs, const fs::path& at = {}) {
    const fs::path where = at.empty() ? folder : at;
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (where / "t.qzr").string()));
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    std::string stdoutText, err;
    const int exit = qztest::RunProgramCapture(
        where, {player.string(), "--headless", "--until", std::to_string(untilMs), "--every", std::to_string(kEveryMs),
                "--out", (where / "frames").string(), "--audio", (where / "heard.wav").string(),
                (where / "t.qzr").string()},
        stdoutText, err);
    ASSERT_EQ(exit, 0) << err;
  }

  fs::path folder;
  VelmoraDoc doc;
  std::string asanOptions;
};

// A visit of a page with the medium: the times of its first and last frame.
struct VISIT {
  int firstMs, lastMs;
};

std::uint32_t Probe(const GdiSurface& f, int x, int y) {
  return f.pixels[static_cast<std::size_t>(y) * f.width + x] & 0xFFFFFF;
}

class RevisitEachMedium : public RevisitPlay, public ::testing::WithParamInterface<CASE> {};

// Forty visits of the pages with the medium: the page's shape shows on
// every one, its animation or video shows one of its pictures, and its
// sound is heard from the page's entry on (and, when it is still playing at
// the exit, up to it).
TEST_P(RevisitEachMedium, EveryVisitShowsAndSoundsAsTheFirst) {
  const CASE c = GetParam();
  MakeRing(c);
  constexpr int kCycleMs = 2 * 100 * (kVisitTenths + kBetweenTenths), kRunMs = 22 * kCycleMs + 600;
  Play(kRunMs);
  std::vector<GdiSurface> frames;
  ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
  int rate = 0;
  std::vector<float> heard;
  ASSERT_TRUE(ReadSound(folder / "heard.wav", rate, heard));
  ASSERT_GT(rate, 0);
  // The last frame is taken at the end of the run, the others 50 ms apart
  // before it; a visit is a run of frames without the shape of the pages
  // between, after the first page between has shown.
  const int firstFrameMs = kRunMs - kEveryMs * (static_cast<int>(frames.size()) - 1);
  std::vector<VISIT> visits;
  bool between = false, before = false;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const int ms = firstFrameMs + kEveryMs * static_cast<int>(k);
    const bool shown = Probe(frames[k], 50, 115) != kGreen;
    if (shown && between) {
      if (!before) visits.push_back({ms, ms});
      visits.back().lastMs = ms;
    }
    between = between || !shown;
    before = shown && between;
  }
  // The last visit may be cut short by the end of the run.
  if (!visits.empty() && visits.back().lastMs >= firstFrameMs + kEveryMs * (static_cast<int>(frames.size()) - 2))
    visits.pop_back();
  ASSERT_GE(visits.size(), 36u);
  auto loud = [&](int fromMs, int toMs) {
    double sum = 0;
    const std::size_t from = static_cast<std::size_t>(fromMs) * rate / 1000, to = static_cast<std::size_t>(toMs) * rate / 1000;
    for (std::size_t i = from; i < to && i < heard.size(); ++i) sum += heard[i];
    return sum / static_cast<double>(std::max<std::size_t>(1, to - from));
  };
  int failed = 0;
  for (std::size_t v = 0; v < visits.size(); ++v) {
    const VISIT& visit = visits[v];
    // Past the entering wipe.
    const std::size_t k = static_cast<std::size_t>((visit.firstMs + 350 - firstFrameMs) / kEveryMs);
    ASSERT_LT(k, frames.size());
    bool ok = true;
    std::string why;
    if (Probe(frames[k], 50, 50) != kMagenta) ok = false, why += " no shape;";
    if (Shows(c.kind) && Probe(frames[k], 140, 50) == kWhite) ok = false, why += " no picture;";
    // A sound starts with the entry, at most the wipe before the first frame
    // without the page between; a video in the page once the page has
    // entered.
    const int heardFrom = visit.firstMs + (c.kind == VIDEO ? 330 : 0);
    if (Sounds(c.kind) && loud(heardFrom, heardFrom + 70) < 0.02) ok = false, why += " silent at entry;";
    if (Sounds(c.kind) && !c.endsBefore && c.kind != VIDEO && loud(visit.lastMs - 150, visit.lastMs - 50) < 0.02)
      ok = false, why += " silent before the exit;";
    if (!ok) {
      ++failed;
      ADD_FAILURE() << "visit " << v << " at " << visit.firstMs << " ms:" << why;
    }
  }
  EXPECT_EQ(failed, 0) << "of " << visits.size() << " visits";
}

INSTANTIATE_TEST_SUITE_P(
    Media, RevisitEachMedium,
    ::testing::Values(CASE{"Wave", WAVE, false}, CASE{"WaveEnded", WAVE, true}, CASE{"Midi", MIDI, false},
                      CASE{"MidiEnded", MIDI, true}, CASE{"Mp3", MP3, false}, CASE{"Mp3Ended", MP3, true},
                      CASE{"Mp2", MP2, false}, CASE{"Mp2Ended", MP2, true}, CASE{"CdAudio", CDAUDIO, false},
                      CASE{"CdAudioEnded", CDAUDIO, true}, CASE{"Video", VIDEO, false},
                      CASE{"VideoEnded", VIDEO, true}, CASE{"Flc", FLC, false}, CASE{"FlcEnded", FLC, true},
                      CASE{"Gif", GIF, false}, CASE{"GifEnded", GIF, true}),
    [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

// Two runs of a title holding every kind of medium, its pages entered again
// and again, write the same frames and the same sound output, byte for
// byte.
TEST_F(RevisitPlay, TwoRunsOfATitleWithEveryMediumWriteTheSameBytes) {
  PageNODE* first = AddRingPage("First", "Second", kVisitTenths, kBox, kMagenta);
  PageNODE* second = AddRingPage("Second", "First", kVisitTenths, kBetweenBox, kGreen);
  for (KIND k : {WAVE, MIDI, MP3, CDAUDIO, VIDEO, FLC}) AddMedium(first, CASE{"", k, false});
  for (KIND k : {MP2, GIF}) AddMedium(second, CASE{"", k, true});
  PageSCRIPT* entering = second->GetPageScript();
  entering->EnterOption = EO_WHOLE_PAGE;
  entering->EnterScript->Mode = 2;
  entering->EnterScript->During = 3;
  // The same title and media in two folders (whose names differ in
  // length, as two users' would).
  const fs::path runs[] = {folder / "a", folder / "another-copy-of-the-title"};
  for (const fs::path& run : runs) {
    fs::create_directories(run);
    for (const char* sub : {"sound", "anim", "video"}) fs::copy(folder / sub, run / sub);
    for (const char* disc : {"disc.cue", "disc.bin"}) fs::copy_file(folder / disc, run / disc);
    setenv("QZ_CDROM", (run / "disc.cue").c_str(), 1);
    Play(7300, run);
  }
  auto bytes = [](const fs::path& p) { return qztest::ReadWholeFile(p); };
  const std::string heard = bytes(runs[0] / "heard.wav");
  ASSERT_GT(heard.size(), 100000u);
  EXPECT_TRUE(heard == bytes(runs[1] / "heard.wav")) << "the sound output differs";
  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(runs[0] / "frames")) frames.push_back(e.path().filename());
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 120u);
  std::size_t differ = 0;
  for (const fs::path& f : frames) differ += bytes(runs[0] / "frames" / f) != bytes(runs[1] / "frames" / f);
  EXPECT_EQ(differ, 0u) << "of " << frames.size() << " frames";
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(runs[1] / "frames"), fs::directory_iterator())),
            frames.size());
}

}  // namespace revisitplay
