// Loops whose passes take no time, as a user meets them: a page (or a click's
// sound) repeating a medium that holds nothing to show or hear (a video cut
// short before its first whole picture, a wave file, a MIDI tune and an MPEG
// file with no samples) or whose pictures last no time (a GIF or an FLC
// played hundreds of times too fast, an FLC of no delay), in the page and in
// windows of their own, for ever (Times 0) and three times. Each title is
// played by the program headless for 3 s with a frame every 100 ms: the run
// ends on time and writes every frame. A loop of nothing ends as its last
// pass would (its end response runs once, soon); a loop of pictures goes on
// showing them (its end response never runs). Beside them, ordinary short
// loops (a 40 ms sound, a video whose passes last 200 ms, three times each)
// still play every pass, each for its length, before their end response
// runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/AnimWriters.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FrameFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace timelessloops {

constexpr int kUntilMs = 3000;
constexpr int kEveryMs = 100;
constexpr RECT kBox{20, 20, 52, 44};  // the medium's box; the click's box too

enum class MEDIUM {
  CutVideo,     // an AVI cut inside its first picture
  EmptyWave,    // a wave file whose data chunk is empty
  EmptyMidi,    // a MIDI file of one track holding its end only
  EmptyMpeg,    // an MPEG audio file of a tag and no frame
  FastGif,      // two pictures of 20 ms at 30,000 %
  FastFlc,      // four pictures of 20 ms at 50,000 %
  NoDelayFlc,   // four pictures of no delay
  ShortWave,    // 40 ms of a tone
  ShortVideo,   // three pictures of 100 ms (a pass plays from the second)
};

enum class PLACE {
  Page,      // an object of the page (a sound object, or a video or animation drawn in the page)
  Windowed,  // a video or animation in a window of its own
  Click,     // a sound of the box's click (an action's sound), clicked at 1 s
};

enum class ENDS {
  Once,          // the loop ends after a pass: its end response runs once, soon
  Never,         // the loop plays its pictures on: no end response
  AfterPasses,   // every pass plays for its length, then the end response runs once
  Unseen,        // no end response to see (a click's sound, MPEG audio)
};

struct LOOP {
  const char* name;
  MEDIUM medium;
  PLACE place;
  int times;        // 0: for ever
  int controlType;  // sounds: 1 repeats without end
  ENDS ends;
};

const LOOP kLoops[] = {
    {"CutVideoForEver", MEDIUM::CutVideo, PLACE::Page, 0, 0, ENDS::Once},
    {"CutVideoThrice", MEDIUM::CutVideo, PLACE::Page, 3, 0, ENDS::Once},
    {"CutVideoWindowedForEver", MEDIUM::CutVideo, PLACE::Windowed, 0, 0, ENDS::Once},
    {"EmptyWaveForEver", MEDIUM::EmptyWave, PLACE::Page, 0, 0, ENDS::Once},
    {"EmptyWaveWithoutEnd", MEDIUM::EmptyWave, PLACE::Page, 3, 1, ENDS::Once},
    {"EmptyWaveThrice", MEDIUM::EmptyWave, PLACE::Page, 3, 0, ENDS::Once},
    {"EmptyWaveClickedForEver", MEDIUM::EmptyWave, PLACE::Click, 0, 1, ENDS::Unseen},
    {"EmptyMidiForEver", MEDIUM::EmptyMidi, PLACE::Page, 0, 0, ENDS::Once},
    {"EmptyMidiClickedThrice", MEDIUM::EmptyMidi, PLACE::Click, 3, 0, ENDS::Unseen},
    {"EmptyMpegForEver", MEDIUM::EmptyMpeg, PLACE::Page, 0, 1, ENDS::Unseen},
    {"EmptyMpegClickedForEver", MEDIUM::EmptyMpeg, PLACE::Click, 0, 1, ENDS::Unseen},
    {"FastGifForEver", MEDIUM::FastGif, PLACE::Page, 0, 0, ENDS::Never},
    {"FastGifWindowedForEver", MEDIUM::FastGif, PLACE::Windowed, 0, 0, ENDS::Never},
    {"FastFlcForEver", MEDIUM::FastFlc, PLACE::Page, 0, 0, ENDS::Never},
    {"FastFlcWindowedForEver", MEDIUM::FastFlc, PLACE::Windowed, 0, 0, ENDS::Never},
    {"NoDelayFlcForEver", MEDIUM::NoDelayFlc, PLACE::Page, 0, 0, ENDS::Never},
    {"NoDelayFlcThrice", MEDIUM::NoDelayFlc, PLACE::Page, 3, 0, ENDS::Once},
    // Ordinary short loops beside them.
    {"ShortWaveThrice", MEDIUM::ShortWave, PLACE::Page, 3, 0, ENDS::AfterPasses},
    {"ShortVideoThrice", MEDIUM::ShortVideo, PLACE::Page, 3, 0, ENDS::AfterPasses},
};

bool IsSound(MEDIUM m) {
  return m == MEDIUM::EmptyWave || m == MEDIUM::EmptyMidi || m == MEDIUM::EmptyMpeg || m == MEDIUM::ShortWave;
}
bool IsVideo(MEDIUM m) { return m == MEDIUM::CutVideo || m == MEDIUM::ShortVideo; }

// The length of one pass of an ordinary loop.
int PassMs(MEDIUM m) { return m == MEDIUM::ShortWave ? 40 : 200; }

// The pictures the box may show (0xRRGGBB each, all over the box), for the
// animations.
const std::vector<std::uint32_t> kPictures = {0xC83232, 0x3232C8, 0x28B43C, 0xE6C828};

const char* FileOf(MEDIUM m) {
  switch (m) {
    case MEDIUM::CutVideo: return "cut.avi";
    case MEDIUM::EmptyWave: return "empty.wav";
    case MEDIUM::EmptyMidi: return "empty.mid";
    case MEDIUM::EmptyMpeg: return "empty.mp3";
    case MEDIUM::FastGif: return "fast.gif";
    case MEDIUM::FastFlc: return "fast.flc";
    case MEDIUM::NoDelayFlc: return "nodelay.flc";
    case MEDIUM::ShortWave: return "short.wav";
    case MEDIUM::ShortVideo: return "short.avi";
  }
  return "";
}

// A FLIC of the box's size whose pictures are the colours in turn, each
// lasting speed ms (0: no delay).
qztest::Bytes ColoursFlc(std::uint32_t speed) {
  const int w = kBox.right - kBox.left, h = kBox.bottom - kBox.top;
  std::vector<qztest::RGB> palette(kPictures.size() + 1, qztest::RGB{0, 0, 0});
  std::vector<qztest::FlicFRAME> frames;
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    palette[i + 1] = {static_cast<std::uint8_t>(kPictures[i] >> 16), static_cast<std::uint8_t>(kPictures[i] >> 8),
                      static_cast<std::uint8_t>(kPictures[i])};
    frames.push_back({{qztest::CopyChunk(qztest::Bytes(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(i + 1)))}});
  }
  frames.front().chunks.insert(frames.front().chunks.begin(), qztest::ColourChunk(0, palette));
  // The ring frame brings back the first picture.
  frames.push_back({{qztest::CopyChunk(qztest::Bytes(static_cast<std::size_t>(w) * h, 1))}});
  return qztest::FlicFile(0xAF12, w, h, speed, frames, static_cast<int>(frames.size()) - 1);
}

// A looping GIF of the box's size: two pictures of 20 ms.
qztest::Bytes ColoursGif() {
  qztest::GifSPEC spec;
  spec.width = kBox.right - kBox.left;
  spec.height = kBox.bottom - kBox.top;
  spec.globalColours.assign(4, qztest::RGB{255, 255, 255});
  spec.application = true;
  for (std::uint8_t i = 0; i < 2; ++i) {
    spec.globalColours[i + 1] = {static_cast<std::uint8_t>(kPictures[i] >> 16),
                                 static_cast<std::uint8_t>(kPictures[i] >> 8), static_cast<std::uint8_t>(kPictures[i])};
    qztest::GifIMAGE im;
    im.width = spec.width;
    im.height = spec.height;
    im.pixels = qztest::Bytes(static_cast<std::size_t>(spec.width) * spec.height, static_cast<std::uint8_t>(i + 1));
    im.hasControl = true;
    im.disposal = 1;
    im.delay = 2;
    spec.images.push_back(im);
  }
  return qztest::GifFile(spec);
}

// Writes the medium into its folder; false when it cannot be made here.
bool WriteMedium(const fs::path& folder, MEDIUM m) {
  const fs::path sound = folder / "sound", anim = folder / "anim", video = folder / "video";
  switch (m) {
    case MEDIUM::CutVideo: {
      fixture::AviSPEC spec;
      spec.colours = {0xC03020, 0x2040C0, 0x30A040};
      const std::vector<std::uint8_t> avi = fixture::MakeAvi(spec);
      const std::string bytes(avi.begin(), avi.end());
      const std::size_t first = bytes.find("00db");
      if (first == std::string::npos) return false;
      std::ofstream(video / FileOf(m), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(first + 100));
      return true;
    }
    case MEDIUM::ShortVideo: {
      fixture::AviSPEC spec;
      spec.colours = {0xC03020, 0x2040C0, 0x30A040};
      return fixture::WriteAvi((video / FileOf(m)).string(), spec);
    }
    case MEDIUM::EmptyWave: return mediafix::WriteWave((sound / FileOf(m)).string(), 22050, 0);
    case MEDIUM::ShortWave: return mediafix::WriteWave((sound / FileOf(m)).string(), 8000, 320);
    case MEDIUM::EmptyMidi: mediafix::WriteBytes((sound / FileOf(m)).string(), mediafix::MidiFile({}, {}, 0)); return true;
    case MEDIUM::EmptyMpeg:
      // An ID3 tag of no frames, and nothing after it.
      mediafix::WriteBytes((sound / FileOf(m)).string(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
      return true;
    case MEDIUM::FastGif: return qztest::WriteFileBytes((anim / FileOf(m)).string(), ColoursGif());
    case MEDIUM::FastFlc: return qztest::WriteFileBytes((anim / FileOf(m)).string(), ColoursFlc(20));
    case MEDIUM::NoDelayFlc: return qztest::WriteFileBytes((anim / FileOf(m)).string(), ColoursFlc(0));
  }
  return false;
}

// The program of an end response: it notes the play time it ran at.
const char* kNoteEnd =
    "f = FileOpen(GetDir(3) + \"\\ends.txt\", OM_APPEND, OA_WRITE, 0)\n"
    "q = FilePrint(f, Str(GetPlaySecond()), PRN_NEWLINE)\nq = FileClose(f)\n";

void WriteTitle(const fs::path& folder, const LOOP& loop) {
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  doc.m_pTitleScript->SoundDir = "sound";
  doc.m_pTitleScript->AnimDir = "anim";
  doc.m_pTitleScript->VideoDir = "video";
  PageNODE* page = qztest::AddTopPage(doc, "Loop");
  const char* file = FileOf(loop.medium);
  if (loop.place == PLACE::Click) {
    ObjectNODE* box = qztest::AddFilledBox(page, "box", kBox, 0x808080);
    ObjectSCRIPT* script = box->GetObjectScript();
    script->LBDown.reset(new FeedbackSCRIPT);
    script->LBDown->EffectScript.reset(new EffectSCRIPT);
    script->LBDown->EffectScript->NeedSound = 1;
    auto* sound = new SoundSCRIPT(file);
    sound->Times = loop.times;
    sound->ControlType = loop.controlType;
    script->LBDown->EffectScript->Sound.reset(sound);
    return void(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  }
  ObjectNODE* node = nullptr;
  if (IsSound(loop.medium)) {
    auto* sound = new ObjectSOUND(file);
    sound->Times = loop.times;
    sound->ControlType = loop.controlType;
    node = qztest::AddObject(page, "loop", CLS_SOUND_OBJECT, sound);
  } else {
    auto* anim = new ObjectANIMATE(file);
    anim->_Left = 8 * kBox.left;
    anim->_Top = 8 * kBox.top;
    anim->_Right = 8 * kBox.right;
    anim->_Bottom = 8 * kBox.bottom;
    anim->CanOverlay = loop.place == PLACE::Windowed ? 0 : 1;
    anim->Times = loop.times;
    if (loop.medium == MEDIUM::FastGif) anim->FrameRate = 30000;
    if (loop.medium == MEDIUM::FastFlc) anim->FrameRate = 50000;
    node = qztest::AddObject(page, "loop", IsVideo(loop.medium) ? CLS_OBJECTVIDEO : CLS_OBJECTANIMATE, anim);
  }
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  // A sound's end response is kept where a button keeps its press; an
  // animation's where it keeps its right release.
  auto& end =
      IsSound(loop.medium) ? node->GetObjectScript()->LBDown : node->GetObjectScript()->RBUp;
  end.reset(new FeedbackSCRIPT);
  end->ProgramText = kNoteEnd;
  qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string());
}

void PrintTo(const LOOP& loop, std::ostream* out) { *out << loop.name; }

std::vector<double> ReadTimes(const fs::path& file) {
  std::vector<double> times;
  std::ifstream in(file);
  for (double v = 0; in >> v;) times.push_back(v);
  return times;
}

class TimelessLOOP : public ::testing::TestWithParam<LOOP> {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("timeless");
    ASSERT_FALSE(folder.empty());
    for (const char* sub : {"sound", "anim", "video"}) fs::create_directories(folder / sub);
  }
  void TearDown() override {
    if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_P(TimelessLOOP, TheRunEndsOnTimeAndTheLoopEndsOnlyWhenItShowedNothing) {
  const LOOP& loop = GetParam();
  ASSERT_TRUE(WriteMedium(folder, loop.medium));
  WriteTitle(folder, loop);
  ASSERT_TRUE(fs::exists(folder / "t.qzr"));
  std::ofstream(folder / "events.txt") << (loop.place == PLACE::Click ? "t=1000 click 36 32\n" : "");
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  // A run that never ends is killed: a minute is many times what it takes on
  // a loaded machine.
  const qztest::ProgramRUN run = qztest::RunProgramWatched(
      folder,
      {player.string(), "--headless", "--until", std::to_string(kUntilMs), "--every", std::to_string(kEveryMs), "--out",
       (folder / "frames").string(), "--events", (folder / "events.txt").string(), (folder / "t.qzr").string()},
      60);
  ASSERT_EQ(run.exit, 0) << "the run did not end: " << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  std::vector<GdiSurface> frames;
  ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
  // A frame every 100 ms from the title's window showing to the end.
  EXPECT_GE(frames.size(), static_cast<std::size_t>(kUntilMs / kEveryMs - 8));

  const std::vector<double> ends = ReadTimes(folder / "ends.txt");
  switch (loop.ends) {
    case ENDS::Once:
      ASSERT_EQ(ends.size(), 1u) << "the end response runs once";
      // The loop starts with the page, at play time 0.
      EXPECT_LE(ends[0], 0.1) << "the loop ends soon";
      break;
    case ENDS::AfterPasses:
      ASSERT_EQ(ends.size(), 1u) << "the end response runs once";
      EXPECT_GE(ends[0], 3 * PassMs(loop.medium) / 1000.0 - 0.02) << "every pass plays its length";
      EXPECT_LE(ends[0], 3 * PassMs(loop.medium) / 1000.0 + 0.2);
      break;
    case ENDS::Never:
    case ENDS::Unseen: EXPECT_TRUE(ends.empty()); break;
  }
  if (loop.ends == ENDS::Never) {
    // The box shows one of the loop's pictures, all over it, to the end.
    for (std::size_t k = 5; k < frames.size(); ++k) {
      const GdiSurface& f = frames[k];
      for (const POINT& at : {POINT{kBox.left, kBox.top}, POINT{kBox.right - 1, kBox.bottom - 1}}) {
        const std::uint32_t c = f.pixels[static_cast<std::size_t>(at.y) * f.width + at.x] & 0xFFFFFF;
        ASSERT_NE(std::find(kPictures.begin(), kPictures.end(), c), kPictures.end())
            << "frame " << k << " shows " << std::hex << c << " at " << std::dec << at.x << "," << at.y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, TimelessLOOP, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<LOOP>& info) { return std::string(info.param.name); });

}  // namespace timelessloops
