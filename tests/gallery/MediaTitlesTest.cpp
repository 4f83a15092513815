// The gallery's media page: a narration in MPEG audio with a wave intro over
// its start, pause, continue and seek buttons (continuing rings a wave chime
// over the narration), a GIF and a FLIC animation; then a page with a video
// and a MIDI tune.
#include <gtest/gtest.h>

#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/gallery/Gallery.h"
#include "tests/gallery/GalleryPages.h"
#include "tests/support/MpegAudioWriter.h"
#include "tests/support/TitleObjects.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace gallery {
namespace {

// The demo title's media, kept beside it in the build.
const fs::path kDemo = fs::path(QZ_BINARY_DIR) / "demo";

ObjectSOUND* AddSound(PageNODE* page, const char* name, const char* file) {
  auto* sound = new ObjectSOUND(file);
  ObjectNODE* node = qztest::AddObject(page, name, CLS_SOUND_OBJECT, sound);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return sound;
}

void AddMovie(PageNODE* page, const char* name, int classCode, const char* file, RECT box) {
  auto* anim = new ObjectANIMATE(file);
  anim->_Left = 8 * box.left;
  anim->_Top = 8 * box.top;
  anim->_Right = 8 * box.right;
  anim->_Bottom = 8 * box.bottom;
  anim->CanOverlay = 1;
  ObjectNODE* node = qztest::AddObject(page, name, classCode, anim);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
}

fs::path WriteMedia(const fs::path& folder) {
  RegisterShapeClasses();
  std::error_code ec;
  for (const char* file : {"sound/chime.wav", "sound/tune.mid", "anim/disc.gif", "anim/bar.flc", "video/demo.mpg"})
    if (!fs::copy_file(kDemo / file, folder / fs::path(file).filename(), ec)) return {};
  // Six seconds of narration: a tone whose pitch rises half way.
  mediafix::MpegTONE voice;
  voice.hz = 440;
  voice.hz2 = 660;
  voice.switchMs = 3000;
  voice.ms = 6000;
  voice.level = 0.4;
  if (!mediafix::WriteMpegTone((folder / "story.mp3").string(), voice)) return {};
  if (!WriteBytes(folder / "intro.wav", ToneWave(330, 1.0))) return {};

  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  PageNODE* page = AddPage(doc, "Narration", 0xFFFFFF, "Video");
  AddTextFrame(page, "Heading", RECT{20, 12, 620, 60}, {{Size(24) + Align(0), u"Listen: the story of the disc"}},
               0xE8F0E8);
  // The page's sounds start together, one on each channel: the intro on the
  // wave channel, the narration on the MPEG audio one.
  AddSound(page, "Intro", "intro.wav");
  AddSound(page, "Story", "story.mp3");
  AddMovie(page, "Disc", CLS_OBJECTANIMATE, "disc.gif", RECT{40, 90, 280, 290});
  AddMovie(page, "Bar", CLS_OBJECTANIMATE, "bar.flc", RECT{340, 90, 600, 290});
  AddButton(page, "Pause", RECT{40, 400, 180, 440}, "Pause", "x = PauseMedia(\"Story\")\n");
  ObjectNODE* resume = AddButton(page, "Continue", RECT{250, 400, 390, 440}, "Continue", "x = ContinueMedia(\"Story\")\n");
  // The click rings the chime (the wave channel, free again) over the
  // narration going on; the chime is not broken off by the seek clicked
  // while it sounds.
  FeedbackSCRIPT* click = resume->GetObjectScript()->LBUp.get();
  click->EffectScript.reset(new EffectSCRIPT);
  click->EffectScript->Sound.reset(new SoundSCRIPT("chime.wav"));
  click->EffectScript->Sound->NoBreak = 1;
  AddButton(page, "Seek", RECT{460, 400, 600, 440}, "From 1 s", "x = SeekMedia(\"Story\", 1)\n");
  PageNODE* video = AddPage(doc, "Video", 0x202830, nullptr);
  AddBox(video, "Backdrop", RECT{0, 0, 640, 480}, 0x202830);
  AddMovie(video, "Clip", CLS_OBJECTVIDEO, "demo.mpg", RECT{160, 120, 480, 360});
  AddSound(video, "Tune", "tune.mid");
  return SaveTitle(doc, folder / "media.qzr");
}

TEST(Gallery, MediaPage) {
  CheckTitle({"media", WriteMedia,
              "t=2000 click 110 420\nt=2600 click 320 420\nt=3200 click 530 420\nt=5000 key RIGHT\n", 8000, 500,
              {{1, "the GIF and FLIC animations under the narration"},
               {4, "the animations later, the narration paused and going on"},
               {10, "the video, a MIDI tune under it"},
               {13, "the video later"}}});
}

}  // namespace
}  // namespace gallery
