// Media, window and input built-ins against the headless player: generated
// wave and MIDI files played by the real media devices on the virtual
// clock, the play window's caption and place, the pointer, and injected
// keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/AnimMedia.h"
#include "media/MediaDevice.h"
#include "media/anim/AnimDevices.h"
#include "platform/backend/VirtualKeys.h"
#include "platform/mci/Mci.h"
#include "player/MediaNodes.h"
#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/player/ScriptHostFixture.h"
#include "tests/support/AnimWriters.h"
#include "title/SettingsScripts.h"

namespace {

using qztest::ScriptHostTest;


class ScriptMediaTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    ResetMediaLayer();
    dir = std::filesystem::temp_directory_path() / ("qz_script_media_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sound");
    // 12.5 seconds of tone, and a tune of 1.25 seconds.
    ASSERT_TRUE(mediafix::WriteWave((dir / "sound" / "long.wav").string(), 8000, 100000));
    mediafix::WriteBytes((dir / "sound" / "tune.mid").string(), mediafix::TuneMidi());
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    ResetAnimDevices();
    MciResetState();
    ResetMediaLayer();
    std::filesystem::remove_all(dir);
  }

  // A page with the hidden sound objects "snd" (the wave) and "mid" (the
  // tune), and a rectangle "R".
  void Start() {
    auto doc = NewDoc();
    doc->m_strScriptText = kAnswerPublics;
    doc->m_pTitleScript->MainDir = dir.string().c_str();
    doc->m_pTitleScript->SoundDir = "sound";
    PageNODE* page = qztest::AddLoadedPage(*doc, "First");
    AddSound(page, "snd", "long.wav");
    AddSound(page, "mid", "tune.mid");
    qztest::AddRectObject(page, "R", RECT{20, 20, 60, 60}, 0x0000FF);
    Play(std::move(doc));
    for (int i = 0; i < 5; ++i) TickAfter(20);
    layer = view->m_pLayers->GetHeadNode();
    ASSERT_NE(layer, nullptr);
  }
  void AddSound(PageNODE* page, const char* name, const char* file) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    node->m_nClassCode = static_cast<WORD>(CLS_SOUND_OBJECT);
    node->SetObject(new ObjectSOUND(file));
    node->m_nStateMask = 1;  // hidden in page state 0: it waits
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  }
  // A video "vid" that may not be overlaid, hidden so that it waits.
  void AddVideo(PageNODE* page) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "vid";
    node->m_nClassCode = static_cast<WORD>(CLS_VIDEO_OBJECT);
    auto* video = new ObjectANIMATE;
    video->FileName = "clip.avi";
    video->_Left = 100 * 8;
    video->_Top = 100 * 8;
    video->_Right = 180 * 8;
    video->_Bottom = 160 * 8;
    video->CanOverlay = 0;
    node->SetObject(video);
    node->m_nStateMask = 1;
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  }
  // Plays a page holding the waiting video alone; answers its node.
  MciNODE* StartWithVideo() {
    auto doc = NewDoc();
    doc->m_strScriptText = kAnswerPublics;
    PageNODE* page = qztest::AddLoadedPage(*doc, "First");
    AddVideo(page);
    Play(std::move(doc));
    TickAfter(20);
    layer = view->m_pLayers->GetHeadNode();
    return view->FindWaitingMedia(static_cast<ObjectNODE*>(page->FindChildByName("vid")), 0);
  }
  int Run(const char* program) { return RunProgram(program, layer, &response); }
  // A program run the way the title-wide script runs: no play window in the
  // run context.
  int RunWithoutWindow(const char* text) {
    CodeBUFFER* code = nullptr;
    int st = view->m_pCompiler->DoScan(text, view->m_pHost, PGT_PROGRAM, view->m_pGlobal, code);
    if (st != SCRIPT_OK) return st;
    std::unique_ptr<CodeBUFFER> owned(code);
    SetScriptContext(nullptr, nullptr, nullptr);
    view->m_pResponseRunner->InitRunner(code, view->m_pHost, view->m_pGlobal);
    st = view->m_pResponseRunner->DoRun(0);
    EndScriptContext();
    return st;
  }
  void Pump() {
    MSG m{};
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (view && m.hwnd == hwnd && view->PreTranslateMessage(&m)) continue;
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
  }
  void Key(unsigned vk, bool down) {
    BackendEvent e;
    e.kind = down ? BackendEvent::Kind::KeyDown : BackendEvent::Kind::KeyUp;
    e.vk = vk;
    backend->Inject(e);
    Pump();
  }

  std::filesystem::path dir;
  PlayPAGE* layer = nullptr;
  FeedbackSCRIPT response;
};

TEST_F(ScriptMediaTest, ASoundIsMeasuredStartedSoughtPausedAndEnded) {
  Start();
  ASSERT_EQ(view->m_pWaveChannel, nullptr);
  ASSERT_EQ(Run("d = GetMediaLength(\"snd\")\nr = PauseMedia(\"snd\")\na = SeekMedia(\"snd\", 1)\n"
                "b = ChangeMediaFile(\"snd\", \"long.wav\")\nc = GetProp(\"snd\", \"SoundFile\", s)\n"),
            SCRIPT_OK);
  EXPECT_DOUBLE_EQ(Double(V_D), 12.5);  // from the file while nothing is open
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(Int(V_A), 0);
  EXPECT_EQ(Int(V_B), 2);  // the same file: unchanged
  EXPECT_EQ(Int(V_C), 1);
  EXPECT_STREQ(Var(V_S)->elems[0].s, "long.wav");
  ASSERT_EQ(Run("r = GetProp(\"snd\", \"SoundFile\", f)\nd = 2\na = StartPlayMedia(d)\nb = StartPlayMedia(\"snd\")\n"),
            SCRIPT_OK);
  EXPECT_STREQ(Var(V_F)->elems[0].f->text, "lon");
  EXPECT_EQ(Int(V_A), 0);  // a double names no object here
  EXPECT_EQ(Int(V_B), 1);
  ASSERT_NE(view->m_pWaveChannel, nullptr);
  EXPECT_EQ(view->FindWaitingMedia(view->m_pWaveChannel->m_pTitleNode, 0), nullptr);
  ASSERT_NE(view->m_pWaveChannel->m_nMediaHandle, kNoMediaHandle);
  ASSERT_EQ(Run("d = GetMediaLength(\"snd\")\nr = SeekMedia(\"snd\", 2.55)\n"), SCRIPT_OK);
  EXPECT_DOUBLE_EQ(Double(V_D), 12.5);  // the same while it plays
  EXPECT_EQ(Int(V_R), 1);
  ASSERT_EQ(Run("d = GetMediaPos(\"snd\")\nr = PauseMedia(\"snd\")\na = ContinueMedia(\"snd\")\n"), SCRIPT_OK);
  EXPECT_NEAR(Double(V_D), 2.5, 0.11);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 1);
  // Ending it hides the object and stops its medium before the call returns.
  ASSERT_EQ(Run("r = EndPlayMedia(\"snd\")\nd = GetMediaPos(\"snd\")\n"), SCRIPT_OK);
  EXPECT_EQ(view->m_pWaveChannel, nullptr);
  EXPECT_DOUBLE_EQ(Double(V_D), 0);
  // It waits again and starts again by number.
  ASSERT_EQ(Run("r = StartPlayMedia(1)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_NE(view->m_pWaveChannel, nullptr);
}

// A node the player refuses is freed only when the call took it out of the
// waiting list; a node that still belongs to a list stays there.
TEST_F(ScriptMediaTest, StartPlayMediaFreesOnlyTheNodesItTookOutOfTheWaitingList) {
  MciNODE* video = StartWithVideo();
  ASSERT_NE(video, nullptr);
  ObjectNODE* object = video->m_pTitleNode;
  ASSERT_EQ(video->m_bWindowed, 1);
  // Shown among seven other windowed media: the player refuses to restart it.
  view->FindWaitingMedia(object, 1);
  view->m_pWindowedAnims->Append(video);
  for (int i = 0; i < 7; ++i) view->m_pWindowedAnims->Append(new MciNODE);
  ASSERT_EQ(Run("r = StartPlayMedia(\"vid\")\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_GE(view->m_pWindowedAnims->IndexOf(video), 0);
  // Back to waiting, but not marked to play in a window of its own: it
  // stays waiting rather than being lost.
  while (MciNODE* other = view->m_pWindowedAnims->GetTailNode()) {
    view->m_pWindowedAnims->Detach(other);
    if (other != video) delete other;
  }
  view->m_pWaitingMedia->Append(video);
  video->m_bWindowed = 0;
  ASSERT_EQ(Run("r = StartPlayMedia(\"vid\")\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(view->FindWaitingMedia(object, 0), video);
  // Marked: it is taken out and started; its file is missing, so it does
  // not play, but it is the windowed list's now.
  video->m_bWindowed = 1;
  ASSERT_EQ(Run("r = StartPlayMedia(\"vid\")\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(view->FindWaitingMedia(object, 0), nullptr);
  EXPECT_GE(view->m_pWindowedAnims->IndexOf(video), 0);
}

// An animation of 40 frame records (39 frames and the ring frame back to
// the first), 8 pixels square.
qztest::Bytes FortyFrames() {
  std::vector<qztest::RGB> colours(256, qztest::RGB{0, 0, 0});
  std::vector<qztest::FlicFRAME> frames;
  for (int i = 0; i < 40; ++i) {
    qztest::FlicFRAME f;
    if (i == 0) f.chunks.push_back(qztest::ColourChunk(0, colours));
    f.chunks.push_back(qztest::CopyChunk(qztest::Bytes(64, static_cast<std::uint8_t>(i % 40))));
    frames.push_back(f);
  }
  return qztest::FlicFile(0xAF12, 8, 8, 50, frames, 39);
}

TEST_F(ScriptMediaTest, AnAnimationIsMeasuredAndSoughtInFrames) {
  std::filesystem::create_directories(dir / "anim");
  mediafix::WriteBytes((dir / "anim" / "forty.flc").string(), FortyFrames());
  auto doc = NewDoc();
  doc->m_strScriptText = kAnswerPublics;
  doc->m_pTitleScript->MainDir = dir.string().c_str();
  doc->m_pTitleScript->AnimDir = "anim";
  PageNODE* page = qztest::AddLoadedPage(*doc, "First");
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "ani";
  node->m_nClassCode = static_cast<WORD>(CLS_ANIMATION_OBJECT);
  auto* anim = new ObjectANIMATE;
  anim->FileName = "forty.flc";
  anim->_Right = anim->_Bottom = 64;
  node->SetObject(anim);
  Play(std::move(doc));
  for (int i = 0; i < 5; ++i) TickAfter(20);
  layer = view->m_pLayers->GetHeadNode();
  auto* shown = dynamic_cast<MciNODE*>(view->FindPlayNode(node, 0));
  ASSERT_NE(shown, nullptr);
  // Closed, the file is opened for the measure and closed again.
  if (shown->m_nMediaHandle != kNoMediaHandle) CloseNodeMedia(hwnd, shown);
  const int open = GetOpenAnimCount();
  ASSERT_EQ(Run("d = GetMediaLength(\"ani\")\nr = SeekMedia(\"ani\", 3)\n"), SCRIPT_OK);
  EXPECT_DOUBLE_EQ(Double(V_D), 40);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(GetOpenAnimCount(), open);
  // Started again by the script, it plays and is measured and sought open.
  ASSERT_EQ(Run("r = StartPlayMedia(\"ani\")\nd = GetMediaLength(\"ani\")\na = SeekMedia(\"ani\", 12.7)\n"
                "b = PauseMedia(\"ani\")\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_NE(shown->m_nMediaHandle, kNoMediaHandle);
  EXPECT_DOUBLE_EQ(Double(V_D), 40);
  EXPECT_EQ(Int(V_A), 1);
  EXPECT_EQ(Int(V_B), 1);
  ASSERT_EQ(Run("d = GetMediaPos(\"ani\")\n"), SCRIPT_OK);
  EXPECT_DOUBLE_EQ(Double(V_D), 12);
}

RECT& ClipWindowRect() {
  static RECT rect{};
  return rect;
}

// A video in a window of its own is no part of the page: moving its centre
// moves the medium's window.
TEST_F(ScriptMediaTest, MovingAWindowedVideoMovesItsWindow) {
  MciNODE* video = StartWithVideo();
  ASSERT_NE(video, nullptr);
  SetMediaStartupFlags(1, 1);
  ClipWindowRect() = RECT{-1, -1, -1, -1};
  TheClipVideoServices().setWindowPos = [](UINT, HWND, const RECT* rect, UINT flags) -> int {
    EXPECT_EQ(flags, static_cast<UINT>(SWP_NOZORDER));
    ClipWindowRect() = *rect;
    return 0;
  };
  ASSERT_EQ(Run("r = SetCenterPos(\"vid\", 200, 150, 1)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(ClipWindowRect().left, -1);  // nothing open: no window to move
  video->m_nMediaHandle = kFirstClipVideoHandle + 1;
  video->m_nMediaKind = MK_AVI;
  ASSERT_EQ(Run("r = SetCenterPos(\"vid\", 100, 50, 1)\n"), SCRIPT_OK);
  video->m_nMediaHandle = kNoMediaHandle;
  EXPECT_EQ(Int(V_R), 1);
  const RECT want{60, 20, 140, 80};
  EXPECT_TRUE(EqualRect(&ClipWindowRect(), &want));
}

TEST_F(ScriptMediaTest, ASoundFilePlaysToItsEndBeforeTheCallReturns) {
  Start();
  ASSERT_EQ(Run("d = GetMediaLength(\"mid\")\n"), SCRIPT_OK);
  EXPECT_NEAR(Double(V_D), 1.2, 0.11);
  const DWORD before = GetTickCount();
  ASSERT_EQ(Run("r = PlaySimpleSound(\"tune.mid\")\na = PlaySimpleSound(\"missing.wav\")\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 0);
  EXPECT_GE(GetTickCount() - before, 1200u);
  // Not a media object, or no object: nothing.
  ASSERT_EQ(Run("d = GetMediaLength(\"R\") + GetMediaLength(\"none\")\nr = StartPlayMedia(\"R\")\n"
                "a = ChangeMediaFile(\"R\", \"x.wav\")\n"),
            SCRIPT_OK);
  EXPECT_DOUBLE_EQ(Double(V_D), 0);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(Int(V_A), 0);
}

TEST_F(ScriptMediaTest, TheWindowIsPlacedNamedAndMeasured) {
  Start();
  ASSERT_EQ(Run("r = SetCaption(\"Tour\")\ns = GetCaption()\na = SetWindowPos(10, 20, 650, 500)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_STREQ(Var(V_S)->elems[0].s, "Tour");
  EXPECT_EQ(Int(V_A), 1);
  RECT w{};
  ::GetWindowRect(hwnd, &w);
  EXPECT_EQ(w.left, 10);
  EXPECT_EQ(w.top, 20);
  EXPECT_EQ(w.right - w.left, 640);
  EXPECT_EQ(w.bottom - w.top, 480);
  ASSERT_EQ(Run("r = GetWindowPos(a, b, c, d)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 10);
  EXPECT_EQ(Int(V_B), 20);
  EXPECT_EQ(Int(V_C), 650);
  EXPECT_DOUBLE_EQ(Double(V_D), 500);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  ASSERT_EQ(Run("r = GetPlaySize(a, b)\nc = GetWindowHandle()\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), client.right);
  EXPECT_EQ(Int(V_B), client.bottom);
  EXPECT_NE(Int(V_C), 0);
  EXPECT_EQ(WindowHandleFromId(static_cast<DWORD>(Int(V_C))), hwnd);
  EXPECT_EQ(Run("r = GetWindowPos(a, b, s, c)\n"), 0x4012);
  EXPECT_EQ(Int(V_A), 10);  // the outputs before the bad one are written
  // Without a play window in the run context: nothing.
  ASSERT_EQ(RunWithoutWindow("s = GetCaption()\nr = SetCaption(\"x\") + GetWindowHandle() + GetLastKey()\n"),
            SCRIPT_OK);
  EXPECT_STREQ(Var(V_S)->elems[0].s, "");
  EXPECT_EQ(Int(V_R), 0);
}

TEST_F(ScriptMediaTest, ThePointerIsReadAndMovedInClientPixels) {
  Start();
  POINT origin{0, 0};
  ::ClientToScreen(hwnd, &origin);
  ASSERT_EQ(Run("r = SetCursorPos(15, 25)\na = 99\nb = 99\nr = GetCursorPos(a, b)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);  // 0 even when it worked
  EXPECT_EQ(Int(V_A), 15);
  EXPECT_EQ(Int(V_B), 25);
  POINT p{};
  ::GetCursorPos(&p);
  EXPECT_EQ(p.x, origin.x + 15);
  EXPECT_EQ(p.y, origin.y + 25);
  EXPECT_EQ(Run("r = GetCursorPos(s, a)\n"), 0x4012);
}

TEST_F(ScriptMediaTest, KeysAreReportedAsTheyAreHeldAndPressed) {
  Start();
  ASSERT_EQ(Run("r = GetLastKey()\na = IsKeyDown(16)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(Int(V_A), 0);
  Key(VK_SHIFT, true);
  Key('Q', true);
  Key('Q', false);
  ASSERT_EQ(Run("r = GetLastKey()\na = IsKeyDown(16)\nb = IsKeyDown(81)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 'Q');
  EXPECT_EQ(Int(V_A), 1);
  EXPECT_EQ(Int(V_B), 0);
  Key(VK_SHIFT, false);
  ASSERT_EQ(Run("a = IsKeyDown(16)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_A), 0);
}

}  // namespace
