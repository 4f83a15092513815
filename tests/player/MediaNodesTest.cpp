// The view's sound channels and media notices against a recording stand-in
// of the media back ends: which channel a sound takes, when it plays, how
// often, what its end runs, and what pausing and stopping send.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "media/MediaDevice.h"
#include "platform/mci/Mci.h"
#include "player/Effects.h"
#include "player/MediaNodes.h"
#include "player/PageEntry.h"
#include "script/CodeBuffer.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/MediaObjects.h"
#include "tests/media/RecordingMedia.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/MpegAudioWriter.h"
#include "tests/player/CountingRunner.h"
#include "tests/player/PlayViewFixture.h"
#include "title/SettingsScripts.h"

namespace {

using mediarec::RECORDER;

using FakeRUNNER = qztest::CountingRUNNER;

class MediaNodesTest : public qztest::PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    ResetMediaLayer();
    RECORDER::Current() = &rec;
    TheMediaServices() = mediarec::RecordingServices();
    SetProgramRunner(&runner);
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    SetProgramRunner(nullptr);
    ResetMediaLayer();
    RECORDER::Current() = nullptr;
  }

  // A page holding one sound object whose end runs the program "ended".
  ObjectSOUND* AddSound(PageNODE* page, const char* file) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "snd";
    node->m_nClassCode = static_cast<WORD>(CLS_SOUND_OBJECT);
    auto* sound = new ObjectSOUND;
    sound->SoundFile = file;
    node->SetObject(sound);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    ObjectSCRIPT* settings = node->GetObjectScript();
    settings->LBDown.reset(new FeedbackSCRIPT);
    settings->LBDown->ProgramText = "ended";
    return static_cast<ObjectSOUND*>(node->GetObject());
  }

  int Count(UINT message) const {
    int n = 0;
    for (const auto& c : rec.calls) n += c.message == message && c.what == "mci";
    return n;
  }
  const mediarec::CALL* Last(UINT message) const {
    for (auto it = rec.calls.rbegin(); it != rec.calls.rend(); ++it)
      if (it->what == "mci" && it->message == message) return &*it;
    return nullptr;
  }
  void Notify(UINT device) { ::SendMessageA(hwnd, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(device)); }

  RECORDER rec;
  FakeRUNNER runner;
};

TEST_F(MediaNodesTest, APageSoundPlaysItsTimesAndItsEndRunsTheSoundEndResponse) {
  auto doc = NewDoc();
  PageNODE* page = qztest::AddLoadedPage(*doc, "p");
  ObjectSOUND* sound = AddSound(page, "bell.wav");
  sound->Times = 3;
  sound->StartTime = 5;
  sound->EndTime = 20;
  rec.statusValue = 3000;  // a sound of 3 s, whose device ends each pass at once
  Play(std::move(doc));
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  EXPECT_EQ(Last(MCI_OPEN)->text, "waveaudio");
  const UINT device = view->m_pWaveChannel->m_nMediaHandle;
  EXPECT_EQ(device, rec.nextDevice);
  TickAfter(20);
  ASSERT_EQ(Count(MCI_PLAY), 1);
  EXPECT_EQ(Last(MCI_PLAY)->flags, 13u);
  EXPECT_EQ(Last(MCI_PLAY)->from, 500u);
  EXPECT_EQ(Last(MCI_PLAY)->to, 2000u);
  // Once a tick: a started sound is not started again.
  TickAfter(20);
  EXPECT_EQ(Count(MCI_PLAY), 1);

  Notify(device + 1);  // not this sound's device
  Notify(device);
  Notify(device);
  EXPECT_EQ(Count(MCI_PLAY), 3);
  EXPECT_EQ(runner.runs["ended"], 0);
  Notify(device);
  EXPECT_EQ(Count(MCI_PLAY), 3);
  EXPECT_EQ(runner.runs["ended"], 1);
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
  EXPECT_EQ(Last(MCI_CLOSE)->device, device);
}

TEST_F(MediaNodesTest, SoundsFindTheirChannelByNameOrWait) {
  struct Case {
    const char* file;
    int soundType;
    int channel;  // -1: waits unplayed
    const char* opened;
  };
  const Case cases[] = {
      {"a.WAV", 0, kWaveChannel, "mci"},      {"tune.mid", 0, kMidiChannel, "mci"},
      {"tune.Rmi", 0, kMidiChannel, "mci"},   {"song.mp3", 0, kMpegChannel, "mp3Open"},
      {"track", 1, kCdChannel, "mci"},        {"noise.ogg", 0, -1, nullptr},
      {".wav", 0, -1, nullptr},  // the extension must follow a name
  };
  for (const Case& c : cases) {
    auto doc = NewDoc();
    PageNODE* page = qztest::AddLoadedPage(*doc, "p");
    AddSound(page, c.file)->SoundType = c.soundType;
    rec.calls.clear();
    Play(std::move(doc));
    for (int ch = kWaveChannel; ch <= kCdChannel; ++ch)
      EXPECT_EQ(*view->SoundChannel(ch) != nullptr, ch == c.channel) << c.file << " channel " << ch;
    EXPECT_EQ(view->m_pWaitingMedia->GetCount(), c.channel < 0 ? 1 : 0) << c.file;
    if (c.opened) {
      ASSERT_FALSE(rec.calls.empty()) << c.file;
      EXPECT_EQ(rec.calls[0].what, c.opened) << c.file;
    }
    if (c.channel == kCdChannel) {
      EXPECT_EQ(rec.calls[0].text, "cdaudio");
    }
    view->DestroyWindow();
    view = nullptr;
  }
}

TEST_F(MediaNodesTest, ActionSoundsAreRefusedWithoutAChannelAndRepeatWithoutEnd) {
  auto doc = NewDoc();
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  SoundSCRIPT unknown("x.ogg");
  view->StartActionSound(&unknown, nullptr, view->GetPlayTime());
  EXPECT_EQ(view->m_pWaitingMedia->GetCount(), 0);

  SoundSCRIPT loop("loop.mid");
  loop.ControlType = 1;
  loop.Times = 2;
  loop.StartTime = 30;  // not before its end: plays from the start time on
  loop.EndTime = 10;
  rec.statusValue = 5000;  // a tune of 5 s, whose device ends each pass at once
  view->StartActionSound(&loop, nullptr, view->GetPlayTime());
  ASSERT_NE(view->m_pMidiChannel, nullptr);
  TickAfter(20);
  ASSERT_EQ(Count(MCI_PLAY), 1);
  EXPECT_EQ(Last(MCI_PLAY)->flags, 5u);
  EXPECT_EQ(Last(MCI_PLAY)->from, 3000u);
  const UINT device = view->m_pMidiChannel->m_nMediaHandle;
  for (int i = 0; i < 5; ++i) Notify(device);
  EXPECT_EQ(Count(MCI_PLAY), 6);
  EXPECT_NE(view->m_pMidiChannel, nullptr);

  // A second sound of the channel stops the first.
  SoundSCRIPT next("next.mid");
  view->StartActionSound(&next, nullptr, view->GetPlayTime());
  EXPECT_EQ(Last(MCI_CLOSE)->device, device);
}

// A sound repeating without end whose pass ended: it plays again, unless
// the pass ended in the millisecond it began and the sound holds nothing
// from its start on (its length, asked of the device, is not past its start
// time); such a loop ends as its last pass would, its end response run once.
// A CD plays from a track: only a disc of no length holds nothing.
TEST_F(MediaNodesTest, ALoopEndsWhenAPassEndedAtOnceWithNothingToPlay) {
  struct Case {
    const char* name;
    const char* file;
    int channel;        // the CD channel's sound plays a disc
    DWORD lengthMs;     // what the device tells of its length
    int startTime;      // tenths
    DWORD endAfterMs;   // the pass ends this long after it began
    bool statusFails;   // the device cannot tell its length
    bool again;
  };
  const Case cases[] = {
      {"no samples", "e.wav", kWaveChannel, 0, 0, 0, false, false},
      {"no notes", "e.mid", kMidiChannel, 0, 0, 0, false, false},
      {"no samples, an end that took time", "e.wav", kWaveChannel, 0, 0, 3, false, true},
      {"a tune its device ended at once", "t.mid", kMidiChannel, 4000, 0, 0, false, true},
      {"nothing after its start", "t.wav", kWaveChannel, 4000, 40, 0, false, false},
      {"a tenth after its start", "t.wav", kWaveChannel, 4000, 39, 0, false, true},
      {"a length it cannot tell", "e.wav", kWaveChannel, 0, 0, 0, true, true},
      {"a disc, its start time not counted", "", kCdChannel, 4000, 90, 0, false, true},
      {"a disc of no length", "", kCdChannel, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = NewDoc();
    PageNODE* page = qztest::AddLoadedPage(*doc, "p");
    ObjectSOUND* sound = AddSound(page, c.file);
    sound->Times = 0;
    sound->SoundType = c.channel == kCdChannel;
    sound->StartTime = c.startTime;
    rec.calls.clear();
    rec.failures.clear();
    rec.statusValue = c.lengthMs;
    runner.runs.clear();
    Play(std::move(doc));
    MciNODE* node = *view->SoundChannel(c.channel);
    ASSERT_NE(node, nullptr);
    TickAfter(20);
    ASSERT_EQ(Count(MCI_PLAY), 1);
    const UINT device = node->m_nMediaHandle;
    // Passes that took time lead to the next, whatever the sound holds.
    backend->Advance(7);
    Notify(device);
    ASSERT_EQ(Count(MCI_PLAY), 2);
    if (c.statusFails) rec.failures = {{MCI_STATUS, MCIERR_UNSUPPORTED_FUNCTION}};
    backend->Advance(c.endAfterMs);
    Notify(device);
    EXPECT_EQ(Count(MCI_PLAY), c.again ? 3 : 2);
    EXPECT_EQ(runner.runs["ended"], c.again ? 0 : 1);
    EXPECT_EQ(*view->SoundChannel(c.channel) != nullptr, c.again);
    view->DestroyWindow();
    view = nullptr;
  }
}

TEST_F(MediaNodesTest, AConditionThatDoesNotHoldKeepsTheSoundSilent) {
  auto doc = NewDoc();
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  for (const char* holds : {"0", "1"}) {
    rec.calls.clear();
    SoundSCRIPT sound("c.wav");
    sound.HasCondition = 1;
    sound.ExpCondition = holds;
    view->StartActionSound(&sound, nullptr, view->GetPlayTime());
    TickAfter(20);
    ASSERT_NE(view->m_pWaveChannel, nullptr);
    EXPECT_EQ(view->m_pWaveChannel->m_nState, 1) << holds;  // marked started either way
    EXPECT_EQ(Count(MCI_PLAY), holds[0] == '1' ? 1 : 0) << holds;
  }
}

// MPEG audio plays once: its end notice neither plays it again nor runs a
// response, it only empties the channel (closing the sound) so that an
// ended sound holds nothing; a notice for another handle leaves it.
TEST_F(MediaNodesTest, TheMpegChannelsEndEmptiesItAndPauseReachesEveryChannel) {
  auto doc = NewDoc();
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  SoundSCRIPT mp3("s.mp3"), wave("w.wav");
  mp3.Times = 3;
  view->StartActionSound(&mp3, nullptr, view->GetPlayTime());
  ASSERT_NE(view->m_pMpegChannel, nullptr);
  TickAfter(20);
  const UINT ended = view->m_pMpegChannel->m_nMediaHandle;
  Notify(ended + 1);
  ASSERT_NE(view->m_pMpegChannel, nullptr);
  rec.calls.clear();
  Notify(ended);
  EXPECT_EQ(view->m_pMpegChannel, nullptr);
  EXPECT_EQ(rec.Names(), std::vector<std::string>{"mp3CloseSound"});

  view->StartActionSound(&mp3, nullptr, view->GetPlayTime());
  view->StartActionSound(&wave, nullptr, view->GetPlayTime());
  ASSERT_NE(view->m_pMpegChannel, nullptr);
  TickAfter(20);

  rec.calls.clear();
  view->PauseAllMedia();
  view->ResumeAllMedia();
  std::vector<std::string> got;
  for (const auto& c : rec.calls) got.push_back(c.what == "mci" ? std::to_string(c.message) : c.what);
  EXPECT_EQ(got, (std::vector<std::string>{std::to_string(MCI_PAUSE), "mp3PauseSound", std::to_string(MCI_RESUME),
                                           "mp3ResumeSound"}));
  rec.calls.clear();
  view->StopAllMedia();
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
  EXPECT_EQ(view->m_pMpegChannel, nullptr);
  EXPECT_EQ(Count(MCI_CLOSE), 1);
  EXPECT_EQ(rec.Names().back(), "mp3CloseSound");
}

TEST_F(MediaNodesTest, TheWaitAfterASoundStartsDropsClicksOnTheView) {
  auto doc = NewDoc();
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  SoundSCRIPT wave("w.wav");
  view->StartActionSound(&wave, nullptr, view->GetPlayTime());
  ::PostMessageA(hwnd, WM_LBUTTONDOWN, 0, 0);
  ::PostMessageA(hwnd, WM_KEYDOWN, 'A', 0);
  ::PostMessageA(hwnd, WM_USER + 5, 0, 0);
  const DWORD before = GetTickCount();
  view->StepSoundChannels(view->GetPlayTime());
  EXPECT_GE(GetTickCount() - before, 50u);
  MSG m{};
  EXPECT_FALSE(::PeekMessageA(&m, hwnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_FALSE(::PeekMessageA(&m, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_FALSE(::PeekMessageA(&m, hwnd, WM_USER + 5, WM_USER + 5, PM_REMOVE));  // dispatched
}

}  // namespace

namespace {

TEST_F(MediaNodesTest, AnObjectEnteringWithItsSoundPlaysItInTheWaveChannel) {
  auto doc = NewDoc();
  PageNODE* page = qztest::AddLoadedPage(*doc, "p");
  page->GetPageScript()->EnterOption = 2;
  ObjectNODE* box = qztest::AddRectObject(page, "box", RECT{10, 10, 50, 50}, 0xFF0000);
  EnterSCRIPT* enter = qztest::EnterOf(box);
  enter->StartTime = 3;
  enter->NeedSound = 1;
  enter->Sound.reset(new SoundSCRIPT("chime.wav"));
  Play(std::move(doc));
  EXPECT_EQ(Count(MCI_OPEN), 0);
  for (int i = 0; i < 20; ++i) TickAfter(20);
  ASSERT_EQ(Count(MCI_OPEN), 1);
  EXPECT_EQ(Last(MCI_OPEN)->text, "waveaudio");
  EXPECT_EQ(Count(MCI_PLAY), 1);
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  // The sound of an action ends without a response and is released.
  Notify(view->m_pWaveChannel->m_nMediaHandle);
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
  EXPECT_EQ(Count(MCI_CLOSE), 1);
}

}  // namespace

namespace {

TEST_F(MediaNodesTest, AResponseBreaksTheSoundsThatMayBeBroken) {
  auto doc = NewDoc();
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  SoundSCRIPT breaks("a.wav"), keeps("b.mid");
  keeps.NoBreak = 1;
  view->StartActionSound(&breaks, nullptr, view->GetPlayTime());
  view->StartActionSound(&keeps, nullptr, view->GetPlayTime());
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  ASSERT_NE(view->m_pMidiChannel, nullptr);
  view->BreakSounds();
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
  EXPECT_NE(view->m_pMidiChannel, nullptr);
}

}  // namespace

namespace {

class VideoNodesTest : public MediaNodesTest {
 protected:
  void SetUp() override {
    MediaNodesTest::SetUp();
    RegisterMediaObjectClasses();
    auto doc = NewDoc();
    page = qztest::AddLoadedPage(*doc, "p");
    object = static_cast<ObjectNODE*>(page->AddNewChild());
    object->m_nClassCode = static_cast<WORD>(CLS_VIDEO_OBJECT);
    auto* video = new ObjectANIMATE("clip.avi");
    video->Times = 1;
    video->CanOverlay = 1;
    object->SetObject(video);
    Play(std::move(doc));
  }
  // A video node on a media-control device (kind 2) of 50 frames.
  MciNODE* Node(int windowed) {
    auto* node = new MciNODE;
    node->m_pTitleNode = object;
    EXPECT_TRUE(node->MakeCopy(object));
    node->m_pSettings = node->GetObject();
    node->m_nMediaKind = MK_AVI;
    node->m_nMediaHandle = 9;
    node->m_bWindowed = windowed;
    node->m_nFlags |= PN_SHOWN;
    rec.statusValue = 50;
    return node;
  }
  ObjectANIMATE* Settings(MciNODE* node) { return static_cast<ObjectANIMATE*>(node->m_pSettings); }

  PageNODE* page = nullptr;
  ObjectNODE* object = nullptr;
};

TEST_F(VideoNodesTest, FrameRangesOfOverlaidAndWindowedPlays) {
  struct Case {
    int windowed, start, end;
    DWORD from, to, flags;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0, 5},     // frame 0 starts at 1; no end: to the last
      {0, 3, 20, 3, 20, 13},  //
      {0, 3, 80, 3, 49, 13},  // an end past the last frame stops there
      {1, 0, 0, 1, 49, 13},   // windowed: an end not past the start plays on
      {1, 5, 3, 5, 49, 13},   //
      {1, 2, 30, 2, 30, 13},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MciNODE> node(Node(c.windowed));
    node->m_nPlayCount = 1;  // not the first play: the window stays where it is
    Settings(node.get())->StartFrame = c.start;
    Settings(node.get())->EndFrame = c.end;
    rec.calls.clear();
    EXPECT_EQ(PlayNodeMedia(hwnd, node.get()), 1);
    const mediarec::CALL* play = Last(MCI_PLAY);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->from, c.from) << c.windowed << " " << c.start << "-" << c.end;
    EXPECT_EQ(play->to, c.to) << c.windowed << " " << c.start << "-" << c.end;
    EXPECT_EQ(play->flags, c.flags) << c.windowed << " " << c.start << "-" << c.end;
    node->m_nMediaHandle = kNoMediaHandle;
  }
  // Nothing to show and no sound: nothing is played.
  std::unique_ptr<MciNODE> silent(Node(0));
  Settings(silent.get())->NeedSound = 0;
  Settings(silent.get())->HideImage = 1;
  rec.calls.clear();
  EXPECT_EQ(PlayNodeMedia(hwnd, silent.get()), 1);
  EXPECT_EQ(Count(MCI_PLAY), 0);
  silent->m_nMediaHandle = kNoMediaHandle;
}

TEST_F(VideoNodesTest, AVideoPlaysItsTimesThenHoldsItsLastFrameOrDisappears) {
  for (int hold : {0, 1}) {
    std::unique_ptr<MciNODE> node(Node(0));
    Settings(node.get())->Times = 2;
    Settings(node.get())->HoldEndFrame = hold;
    rec.calls.clear();
    EXPECT_EQ(OnVideoNodeEnd(view, node.get(), 8), 3);  // another medium
    EXPECT_EQ(OnVideoNodeEnd(view, node.get(), 9), 2);
    EXPECT_EQ(Count(MCI_PLAY), 1);
    EXPECT_EQ(OnVideoNodeEnd(view, node.get(), 9), hold ? 1 : 0);
    if (hold) {
      EXPECT_EQ(Count(MCI_PAUSE), 1);
      EXPECT_TRUE(node->m_nFlags & PN_MEDIA_HELD);
      EXPECT_EQ(OnVideoNodeEnd(view, node.get(), 9), 3);
      node->m_nMediaHandle = kNoMediaHandle;
    } else {
      EXPECT_EQ(Count(MCI_CLOSE), 1);
      EXPECT_EQ(node->m_nMediaHandle, kNoMediaHandle);
      EXPECT_FALSE(node->m_nFlags & PN_SHOWN);
    }
  }
}

// A video repeating without end whose pass ended in the millisecond it
// began with no picture from its first frame on (its length, asked of the
// device, is not past the frame it plays from) is finished as after its
// last pass; a pass of pictures its device ended at once, or one that took
// time, is played again. In the page and in a window of its own.
TEST_F(VideoNodesTest, AVideoLoopEndsWhenAPassEndedAtOnceWithNoPicture) {
  struct Case {
    const char* name;
    DWORD length;  // pictures
    int startFrame;
    DWORD endAfterMs;
    int answer;  // 2 played again, 0 finished
  };
  const Case cases[] = {
      {"no whole picture", 1, 0, 0, 0},
      {"no whole picture, an end that took time", 1, 0, 4, 2},
      {"pictures its device ended at once", 2, 0, 0, 2},
      {"no picture from its start frame", 6, 6, 0, 0},
      {"a picture from its start frame", 7, 6, 0, 2},
  };
  for (int windowed : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (windowed ? ", windowed" : ""));
      std::unique_ptr<MciNODE> node(Node(windowed));
      node->m_nPlayCount = 1;  // not the first play: the window stays where it is
      rec.statusValue = c.length;
      Settings(node.get())->Times = 0;
      Settings(node.get())->StartFrame = c.startFrame;
      ASSERT_EQ(PlayNodeMedia(hwnd, node.get()), 1);
      backend->Advance(c.endAfterMs);
      rec.calls.clear();
      EXPECT_EQ(OnVideoNodeEnd(view, node.get(), 9), c.answer);
      EXPECT_EQ(Count(MCI_PLAY), c.answer == 2 ? 1 : 0);
      EXPECT_EQ(node->m_nMediaHandle == kNoMediaHandle, c.answer == 0);
      node->m_nMediaHandle = kNoMediaHandle;
    }
  }
}

TEST_F(VideoNodesTest, EightWindowedMediaAtMostAndARepeatedStartRestartsInPlace) {
  // The page's own video, windowed without the streaming service, is one.
  ASSERT_EQ(view->m_pWindowedAnims->GetCount(), 1);
  std::vector<MciNODE*> nodes;
  for (int i = 0; i < 7; ++i) {
    nodes.push_back(Node(1));
    nodes.back()->m_nMediaHandle = kNoMediaHandle;
    ASSERT_EQ(view->StartAnimNode(nodes.back(), view->GetPlayTime()), 1);
  }
  EXPECT_EQ(view->m_pWindowedAnims->GetCount(), 8);
  EXPECT_EQ(view->StartAnimNode(nodes[3], view->GetPlayTime()), 0);
  view->StopPlayNode(nodes[6]);
  EXPECT_EQ(view->m_pWindowedAnims->GetCount(), 7);
  nodes[3]->m_nState = PS_NEW;
  EXPECT_EQ(view->StartAnimNode(nodes[3], view->GetPlayTime() + 40), 1);
  EXPECT_EQ(view->m_pWindowedAnims->GetCount(), 7);
  EXPECT_EQ(nodes[3]->m_nState, PS_HOLDING);
  EXPECT_EQ(nodes[3]->m_nStart, view->GetPlayTime() + 40);
}

}  // namespace

namespace {

TEST_F(VideoNodesTest, ChangedFramesGatherInTheShownAnimationOfTheirHandle) {
  ObjectNODE* anim = static_cast<ObjectNODE*>(page->AddNewChild());
  anim->m_nClassCode = static_cast<WORD>(CLS_ANIMATION_OBJECT);
  anim->SetObject(new ObjectANIMATE("spin.flc"));
  auto* node = new MciNODE;
  node->m_pTitleNode = anim;
  ASSERT_TRUE(node->MakeCopy(anim));
  node->m_nMediaHandle = 0x8001;
  node->m_nFlags |= PN_SHOWN;
  view->m_pShown->Append(node);
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 12}, other{0, 0, 100, 100};
  ::SendMessageA(hwnd, MediaFrameMessage, 0x8001, reinterpret_cast<LPARAM>(&a));
  ::SendMessageA(hwnd, MediaFrameMessage, 0x8002, reinterpret_cast<LPARAM>(&other));
  ::SendMessageA(hwnd, MediaFrameMessage, 0x8001, reinterpret_cast<LPARAM>(&b));
  ::SendMessageA(hwnd, MediaFrameMessage, 0x8001, 0);
  const RECT united{10, 5, 40, 20};
  EXPECT_TRUE(EqualRect(&node->m_rcFrame, &united));
  node->m_nMediaHandle = kNoMediaHandle;
}

}  // namespace

namespace {

// The real media devices on the virtual clock: a generated wave file plays
// in the wave channel, and its end arrives as a notice that empties it.
TEST_F(MediaNodesTest, ARealWaveSoundEndsOnTheVirtualClock) {
  ResetMediaLayer();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qz_player_media_sound_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sound");
  ASSERT_TRUE(mediafix::WriteWave((dir / "sound" / "beep.wav").string(), 8000, 4000));  // 500 ms
  auto doc = NewDoc();
  doc->m_pTitleScript->MainDir = dir.string().c_str();
  doc->m_pTitleScript->SoundDir = "sound";
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  SoundSCRIPT sound("beep.wav");
  view->StartActionSound(&sound, nullptr, view->GetPlayTime());
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  ASSERT_NE(view->m_pWaveChannel->m_nMediaHandle, kNoMediaHandle);
  TickAfter(20);
  const DWORD started = GetTickCount();
  MSG m{};
  while (view->m_pWaveChannel && GetTickCount() - started < 5000 && ::GetMessageA(&m, nullptr, 0, 0))
    ::DispatchMessageA(&m);
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
  // Started after the 50 ms wait that follows the start of a sound.
  EXPECT_GE(GetTickCount() - started, 450u);
  EXPECT_LE(GetTickCount() - started, 520u);
  view->DestroyWindow();
  view = nullptr;
  MciResetState();
  std::filesystem::remove_all(dir);
}

// MPEG audio tones made by real encoders, played as a title plays a sound
// (by name through the MPEG channel, into the mixer): each is heard for its
// length, at its pitch and level, in both output channels.
TEST_F(MediaNodesTest, MpegSoundsAreHeardAtTheirLengthPitchAndLevel) {
  struct CASE {
    const char* file;
    mediafix::MpegTONE tone;
  };
  const CASE cases[] = {
      {"a.mp3", {3, 44100, 2, 440, 0.5, 1000}},  {"b.mp3", {3, 48000, 1, 1000, 0.3, 700}},
      {"c.mp3", {3, 32000, 2, 660, 0.7, 600}},   {"d.mp3", {3, 22050, 1, 523, 0.6, 800}},
      {"e.mp3", {3, 24000, 2, 300, 0.4, 600}},   {"f.mp3", {3, 16000, 1, 700, 0.5, 600}},
      {"g.mp3", {3, 11025, 2, 350, 0.6, 700}},   {"h.mp3", {3, 8000, 1, 250, 0.5, 900}},
      {"i.mp2", {2, 44100, 2, 440, 0.5, 1000}},  {"j.mp2", {2, 48000, 1, 880, 0.4, 600}},
      {"k.mp2", {2, 32000, 1, 620, 0.6, 600}},   {"l.mp2", {2, 22050, 2, 330, 0.7, 800}},
      {"m.mp2", {2, 24000, 1, 500, 0.3, 600}},   {"n.mp2", {2, 16000, 2, 600, 0.5, 700}},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qz_player_media_mpeg_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sound");
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.file);
    std::string why;
    ASSERT_TRUE(mediafix::WriteMpegTone((dir / "sound" / c.file).string(), c.tone, &why)) << why;
    ResetMediaLayer();
    std::vector<float> left, right;
    bool finite = true;
    backend->SetAudioObserver([&](const float* s, int frames) {
      for (int i = 0; i < frames; ++i) {
        finite = finite && std::isfinite(s[2 * i]) && std::isfinite(s[2 * i + 1]);
        left.push_back(s[2 * i]);
        right.push_back(s[2 * i + 1]);
      }
    });
    auto doc = NewDoc();
    doc->m_pTitleScript->MainDir = dir.string().c_str();
    doc->m_pTitleScript->SoundDir = "sound";
    qztest::AddLoadedPage(*doc, "p");
    Play(std::move(doc));
    SoundSCRIPT sound(c.file);
    view->StartActionSound(&sound, nullptr, view->GetPlayTime());
    ASSERT_NE(view->m_pMpegChannel, nullptr);
    ASSERT_NE(view->m_pMpegChannel->m_nMediaHandle, kNoMediaHandle);
    const DWORD started = GetTickCount();
    MSG m{};
    while (GetTickCount() - started < static_cast<DWORD>(c.tone.ms + 600) && ::GetMessageA(&m, nullptr, 0, 0))
      ::DispatchMessageA(&m);
    backend->SetAudioObserver(nullptr);
    view->DestroyWindow();
    view = nullptr;
    MciResetState();
    EXPECT_TRUE(finite);
    // The tone: from the first to the last sample above a quarter of its
    // level (the encoders' delay and padding are silence).
    const float gate = static_cast<float>(c.tone.level) / 4;
    std::size_t first = left.size(), last = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
      if (std::fabs(left[i]) > gate) {
        first = std::min(first, i);
        last = i;
      }
    ASSERT_LT(first, last) << "the tone is heard";
    const double ms = (last - first) * 1000.0 / 44100;
    EXPECT_NEAR(ms, c.tone.ms, 25);
    int rises = 0;
    double squares = 0, difference = 0;
    for (std::size_t i = first + 1; i <= last; ++i) rises += left[i - 1] < 0 && left[i] >= 0;
    const std::size_t from = first + (last - first) / 4, to = last - (last - first) / 4;
    for (std::size_t i = from; i < to; ++i) {
      squares += static_cast<double>(left[i]) * left[i];
      difference = std::max(difference, static_cast<double>(std::fabs(left[i] - right[i])));
    }
    EXPECT_NEAR(rises * 1000.0 / ms, c.tone.hz, c.tone.hz * 0.02) << "pitch";
    EXPECT_NEAR(std::sqrt(2 * squares / static_cast<double>(to - from)), c.tone.level, c.tone.level * 0.1) << "level";
    EXPECT_LT(difference, 0.02) << "both channels carry the tone";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

std::vector<LONG>& PendingClipEvents() {
  static std::vector<LONG> events;
  return events;
}
int& FreedClipEvents() {
  static int freed = 0;
  return freed;
}

// A page's CD sound on the real device: the disc is an image, its second
// track plays whole into the mixer, and the end runs the sound-end response.
TEST_F(MediaNodesTest, APageCdSoundPlaysItsTrackFromADiscImageAndEnds) {
  ResetMediaLayer();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qz_player_media_cd_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("QZ_CDROM", mediafix::WriteCdImage(dir.string(), "disc", {75, 45}, {1000, 9000}).c_str(), 1);
  float loudest = 0;
  backend->SetAudioObserver([&](const float* samples, int frames) {
    for (int i = 0; i < frames * 2; ++i) loudest = std::max(loudest, std::fabs(samples[i]));
  });
  auto doc = NewDoc();
  PageNODE* page = qztest::AddLoadedPage(*doc, "p");
  ObjectSOUND* sound = AddSound(page, "");
  sound->SoundType = 1;
  sound->StartTrack = 2;
  sound->EndTrack = 2;
  Play(std::move(doc));
  ASSERT_NE(view->m_pCdChannel, nullptr);
  ASSERT_NE(view->m_pCdChannel->m_nMediaHandle, kNoMediaHandle);
  TickAfter(20);
  const DWORD started = GetTickCount();
  MSG m{};
  while (view->m_pCdChannel && GetTickCount() - started < 5000 && ::GetMessageA(&m, nullptr, 0, 0))
    ::DispatchMessageA(&m);
  EXPECT_EQ(view->m_pCdChannel, nullptr);
  // 45 sectors are 600 ms, started in the wait that follows the start of a
  // sound.
  EXPECT_GE(GetTickCount() - started, 550u);
  EXPECT_LE(GetTickCount() - started, 620u);
  EXPECT_EQ(runner.runs["ended"], 1);
  EXPECT_NEAR(loudest, 9000 / 32768.0f, 0.001f);
  view->DestroyWindow();
  view = nullptr;
  MciResetState();
  unsetenv("QZ_CDROM");
  std::filesystem::remove_all(dir);
}

TEST_F(MediaNodesTest, StreamingEventsAreDrainedUpToTheCompletionThenEndTheSound) {
  auto doc = NewDoc();
  qztest::AddLoadedPage(*doc, "p");
  Play(std::move(doc));
  SetMediaStartupFlags(1, 1);
  TheMediaServices().amGetEventByLParam = [](LPARAM, LONG* code, LPARAM*, LPARAM*) -> int {
    if (PendingClipEvents().empty()) return -1;
    *code = PendingClipEvents().front();
    PendingClipEvents().erase(PendingClipEvents().begin());
    return 0;
  };
  TheMediaServices().amFreeEventByLParam = [](LPARAM, LONG, LPARAM, LPARAM) -> int {
    ++FreedClipEvents();
    return 0;
  };
  FreedClipEvents() = 0;
  SoundSCRIPT sound("w.wav");
  view->StartActionSound(&sound, nullptr, view->GetPlayTime());
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  const UINT handle = view->m_pWaveChannel->m_nMediaHandle;
  EXPECT_EQ(handle, 0xB003u);
  // No event waiting: nothing happens.
  PendingClipEvents().clear();
  EXPECT_EQ(::SendMessageA(hwnd, MediaEventMessage, 0, static_cast<LPARAM>(handle)), 0);
  EXPECT_NE(view->m_pWaveChannel, nullptr);
  // Earlier events are freed before the completion is handled; later ones wait.
  PendingClipEvents() = {3, 14, 1, 7};
  EXPECT_EQ(::SendMessageA(hwnd, MediaEventMessage, 0, static_cast<LPARAM>(handle)), 1);
  EXPECT_EQ(FreedClipEvents(), 3);
  EXPECT_EQ(PendingClipEvents(), std::vector<LONG>{7});
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
}

}  // namespace

namespace {

// A page entering one object after another that is ended at once with its
// media playing: its sound is played and its windowed video opened then,
// not at a later tick.
TEST_F(MediaNodesTest, EnteringEndedAtOnceSetsItsSoundAndWindowedVideoGoing) {
  RegisterMediaObjectClasses();
  auto doc = NewDoc();
  PageNODE* page = qztest::AddLoadedPage(*doc, "p");
  page->GetPageScript()->EnterOption = EO_ONE_BY_ONE;
  ObjectNODE* box = qztest::AddRectObject(page, "box", RECT{10, 10, 50, 50}, 0xFF0000);
  if (!box->GetObjectScript()) box->SetObjectScript(new ObjectSCRIPT);
  box->GetObjectScript()->EnterScript.reset(new EnterSCRIPT);
  box->GetObjectScript()->EnterScript->During = 10;
  AddSound(page, "bell.wav");
  auto* video = static_cast<ObjectNODE*>(page->AddNewChild());
  video->m_nClassCode = static_cast<WORD>(CLS_VIDEO_OBJECT);
  auto* clip = new ObjectANIMATE("clip.avi");
  clip->CanOverlay = 0;
  video->SetObject(clip);
  rec.statusValue = 50;
  Play(std::move(doc));
  ASSERT_NE(view->m_pEntering, nullptr);
  ASSERT_EQ(Count(MCI_PLAY), 0);
  view->FinishEnteringPage(1, 0, nullptr);
  EXPECT_EQ(view->m_pEntering, nullptr);
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  EXPECT_EQ(view->m_pWaveChannel->m_nState, 1) << "the sound is under way";
  ASSERT_EQ(view->m_pWindowedAnims->GetCount(), 1);
  EXPECT_NE(view->m_pWindowedAnims->GetHeadNode()->m_nMediaHandle, kNoMediaHandle) << "the video is open";
  EXPECT_EQ(Count(MCI_PLAY), 2) << "the sound and the video";
}

}  // namespace
