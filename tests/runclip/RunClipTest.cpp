// runclip over the streaming-media service, headless: videos and sounds
// written by the tests (one colour per frame; a tone of a known length),
// played on the virtual clock.
#include "runclip/RunClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Module.h"
#include "platform/mediagraph/MediaGraph.h"
#include "runclip/FilterGraphRecords.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/platform/mci/MediaTestFixture.h"
#include "tests/support/AnimWriters.h"
#include "tests/support/AviWriter.h"
#include "tests/support/EncodedColours.h"

namespace {

constexpr UINT kEventMessage = 1225;

std::vector<std::uint32_t> Colours(int n) {
  std::vector<std::uint32_t> c;
  for (int k = 0; k < n; ++k) c.push_back(static_cast<std::uint32_t>((k * 20) << 16 | (255 - k * 20) << 8 | 0x40));
  return c;
}

class RunClipTest : public MediaFolderTest {
 protected:
  void SetUp() override {
    MediaFolderTest::SetUp();
    ASSERT_EQ(AMRegMyFilter(nullptr), 0);
    fixture::AviSPEC spec;
    spec.colours = Colours(12);
    avi = File("clip.avi");
    ASSERT_TRUE(fixture::WriteAvi(avi, spec));
  }
  void TearDown() override {
    AMResetClipTables();
    AMUnregMyFilter(nullptr);
    MediaGraphResetState();
    MediaFolderTest::TearDown();
  }

  // Runs the message loop until the event message comes; the clock then,
  // or ~0u when none came within the limit.
  DWORD RunUntilEvent(LPARAM& id, DWORD limitMs = 30000) {
    const DWORD start = GetTickCount();
    MSG m{};
    while (GetTickCount() - start < limitMs && GetMessageA(&m, nullptr, 0, 0)) {
      if (m.message == kEventMessage) {
        id = m.lParam;
        return GetTickCount() - start;
      }
      DispatchMessageA(&m);
    }
    return ~0u;
  }

  // Drains a medium's events; the codes read.
  std::vector<LONG> Drain(UINT id) {
    std::vector<LONG> codes;
    LONG code = 0;
    LPARAM p1 = 0, p2 = 0;
    while (AMGetEventByLParam(id, &code, &p1, &p2) >= 0) {
      AMFreeEventByLParam(id, code, p1, p2);
      codes.push_back(code);
    }
    return codes;
  }

  std::string avi;
};

COLORREF Bgr(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

TEST_F(RunClipTest, ProbeAndFilterLibraryRegistration) {
  EXPECT_EQ(IsAMovieInstalled(), 1);
  EXPECT_EQ(AMRegMyFilter("C:\\prog\\filmsieve.dll"), 0);
  // A library without the entry answers -1 and is not left loaded.
  qz::RegisterBuiltinModule("plainlib.dll", {});
  EXPECT_EQ(AMRegMyFilter("plainlib.dll"), -1);
  EXPECT_EQ(GetModuleHandleA("plainlib.dll"), nullptr);
  EXPECT_EQ(AMRegMyFilter("nowhere.dll"), -1);
  qz::UnregisterBuiltinModule("plainlib.dll");
}

// A multimedia-stream object for the probe: it answers for the stream
// interface only when told to.
struct StreamOBJECT : IUnknown {
  static bool hasStreamInterface;
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !(hasStreamInterface && IsEqualGUID(iid, IID_IAMMultiMediaStream)))
      return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
};
bool StreamOBJECT::hasStreamInterface = false;

TEST_F(RunClipTest, ProbeAsksForTheMultimediaStreamInterface) {
  CoRegisterClass(CLSID_AMMultiMediaStream, [] { return static_cast<IUnknown*>(new StreamOBJECT); });
  for (const bool has : {true, false}) {
    StreamOBJECT::hasStreamInterface = has;
    EXPECT_EQ(IsAMovieInstalled(), has ? 2 : 1);
  }
  CoUnregisterClass(CLSID_AMMultiMediaStream);
  EXPECT_EQ(IsAMovieInstalled(), 1);
}

TEST_F(RunClipTest, CapturesEachFrameInItsColourWithEitherRenderer) {
  const std::vector<std::uint32_t> colours = Colours(12);
  for (int own : {1, 0}) {
    UINT id = 0;
    RECT rect{0, 0, 64, 48};
    ASSERT_EQ(AMOpenAnim(avi.c_str(), 0, 0, window, &rect, WS_CHILD, own, &id), 0) << own;
    EXPECT_EQ(id, 0xA000u);
    int frames = 0, w = 0, h = 0;
    EXPECT_GE(AMGetAnimLength(id, &frames), 0);
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(AMGetAnimWH(id, &w, &h), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    auto canvas = std::make_unique<FrameCANVAS>(40, 30);
    HDC dc = canvas->dc;
    for (int k : {0, 5, 11, 3}) {
      ASSERT_GE(AMCaptureAnimFrame(id, k, dc), 0) << k;
      EXPECT_EQ(GetPixel(dc, 16, 12), Bgr(colours[k])) << "frame " << k << " own " << own;
      // Drawn at the native size from (0, 0) only.
      EXPECT_EQ(GetPixel(dc, 36, 27), RGB(0, 0, 0));
    }
    int pos = -1;
    EXPECT_GE(AMGetAnimCurPos(id, &pos), 0);
    EXPECT_EQ(pos, 3);
    canvas.reset();
    EXPECT_EQ(AMCloseAnim(id), 0);
  }
}

TEST_F(RunClipTest, SeekingAndThePlayedRangeSetWhereThePlayEnds) {
  UINT id = 0;
  ASSERT_EQ(AMOpenAnim(avi.c_str(), 0, 0, window, nullptr, WS_CHILD, 1, &id), 0);
  EXPECT_GE(AMSeekAnim(id, 7, 0), 0);
  int pos = -1;
  AMGetAnimCurPos(id, &pos);
  EXPECT_EQ(pos, 7);
  struct Case {
    int start, stop, rate;
    DWORD flags;
    DWORD endsAfterMs;
  } cases[] = {
      {0, 0, 0, 4, 1200},    // rate 0 plays at 1.0: 12 frames at 10 a second
      {0, 0, 50, 4, 2400},   // half speed
      {3, 0, 100, 4, 900},   // from frame 3, the stop left at the end
      {2, 6, 100, 12, 400},  // both given
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunClipAnim(id, c.start, c.stop, c.rate, c.flags, window, kEventMessage), 0);
    LPARAM got = 0;
    const DWORD after = RunUntilEvent(got);
    EXPECT_EQ(got, static_cast<LPARAM>(id));
    EXPECT_NEAR(static_cast<double>(after), c.endsAfterMs, 25.0) << c.start << "," << c.stop << "," << c.rate;
    std::vector<LONG> codes = Drain(id);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 1);
    AMPauseAnim(id);
  }
  // Flags 4 alone leaves the stop set by the last play.
  ASSERT_EQ(RunClipAnim(id, 0, 0, 100, 4, window, kEventMessage), 0);
  LPARAM got = 0;
  EXPECT_NEAR(static_cast<double>(RunUntilEvent(got)), 600.0, 25.0);
}

// Whether a clip plays on: not before it runs, while it runs, not while
// paused, again when resumed, not once it has reached its stop (its end
// told), and again when it is run from its start after that.
TEST_F(RunClipTest, AClipPlaysOnlyUntilItReachesItsStop) {
  UINT id = 0;
  ASSERT_EQ(AMOpenAnim(avi.c_str(), 0, 0, window, nullptr, WS_CHILD, 1, &id), 0);
  int playing = -1;
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), 0);
  EXPECT_EQ(playing, 0) << "opened";
  ASSERT_EQ(RunClipAnim(id, 0, 0, 100, 4, window, kEventMessage), 0);
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), 0);
  EXPECT_EQ(playing, 1) << "running";
  ASSERT_EQ(AMPauseAnim(id), 0);
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), 0);
  EXPECT_EQ(playing, 0) << "paused";
  ASSERT_EQ(AMResumeAnim(id), 0);
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), 0);
  EXPECT_EQ(playing, 1) << "resumed";
  LPARAM got = 0;
  RunUntilEvent(got);
  EXPECT_EQ(got, static_cast<LPARAM>(id));
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), 0);
  EXPECT_EQ(playing, 0) << "at its end";
  std::vector<LONG> codes = Drain(id);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 1);
  ASSERT_EQ(RunClipAnim(id, 0, 0, 100, 4, window, kEventMessage), 0);
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), 0);
  EXPECT_EQ(playing, 1) << "run again from its start";
  EXPECT_EQ(AMCloseAnim(id), 0);
  EXPECT_EQ(AMGetAnimPlaying(id, &playing), -1);
  EXPECT_EQ(playing, 0);
}

TEST_F(RunClipTest, SlotsFillAndAFreedSlotIsReused) {
  std::vector<UINT> ids;
  for (int i = 0; i < 8; ++i) {
    UINT id = 0;
    ASSERT_EQ(AMOpenAnim(avi.c_str(), 1, 0, window, nullptr, 0, 1, &id), 0);
    ids.push_back(id);
  }
  EXPECT_EQ(ids.back(), 0xA007u);
  UINT ninth = 0;
  EXPECT_EQ(AMOpenAnim(avi.c_str(), 1, 0, window, nullptr, 0, 1, &ninth), -1);
  EXPECT_EQ(ninth, 0xFFFFu);
  EXPECT_EQ(AMCloseAnim(0xA003), 0);
  UINT again = 0;
  EXPECT_EQ(AMOpenAnim(avi.c_str(), 1, 0, window, nullptr, 0, 1, &again), 0);
  EXPECT_EQ(again, 0xA003u);
  // Closed ids, small media-control ids and ids past the tables find nothing.
  AMCloseAnim(0xA005);
  LONG code = 0;
  LPARAM p1 = 0, p2 = 0;
  EXPECT_EQ(AMGetEventByLParam(0xA005, &code, &p1, &p2), -1);
  EXPECT_EQ(AMGetEventByLParam(3, &code, &p1, &p2), -1);
  EXPECT_EQ(AMGetEventByLParam(0xB00F, &code, &p1, &p2), -1);
  EXPECT_EQ(AMPauseSound(3), -1);
  EXPECT_EQ(AMCloseSound(0xB000 + 8), -1);
  EXPECT_EQ(AMPauseAnim(0xA005), -1);
}

TEST_F(RunClipTest, FailedOpensLeaveTheirSlotEmpty) {
  const std::string damaged = File("damaged.avi");
  std::vector<std::uint8_t> bytes = fixture::MakeAvi({32, 24, 10, Colours(3), 0});
  bytes.resize(40);
  mediafix::WriteBytes(damaged, bytes);
  // A damaged still-picture codestream under a video's name (its outside
  // decoder crashes on it).
  const std::string still = File("still.avi");
  mediafix::WriteBytes(still, {0xFF, 0x0A, 0xAB, 'A', 'L', 'L', ' ', '-', '-', '>', ' ', 0x04, 0x00});
  const std::string longPath = "C:\\" + std::string(300, 'a') + ".avi";
  struct Case {
    std::string path;
    int answer;
  } cases[] = {{damaged, -275}, {still, -275}, {File("missing.avi"), -275}, {longPath, -276}, {"", -275}};
  for (const Case& c : cases) {
    UINT id = 0;
    EXPECT_EQ(AMOpenAnim(c.path.c_str(), 0, 0, window, nullptr, 0, 1, &id), c.answer) << c.path.size();
    EXPECT_EQ(id, 0xA000u);
    UINT sound = 0;
    EXPECT_EQ(AMOpenSound(c.path.c_str(), &sound), c.answer) << c.path.size();
    EXPECT_EQ(sound, 0xB000u);
  }
  int frames = 0;
  EXPECT_EQ(AMGetAnimLength(0xA000, &frames), -1);
  EXPECT_EQ(MediaGraphCount(), 0);
}

// A path in the title encoding with two-byte characters opens the file whose
// name on disk holds the same characters.
TEST_F(RunClipTest, PathsInTheTitleEncodingReachTheirFile) {
  qz::SetAnsiCodePage(936);
  std::filesystem::copy_file(avi, File("\xE6\xB5\x8B\xE8\xAF\x95.avi"));
  const std::string titlePath = File("\xB2\xE2\xCA\xD4.avi");
  UINT id = 0;
  EXPECT_EQ(AMOpenAnim(titlePath.c_str(), 0, 0, window, nullptr, 0, 1, &id), 0);
  int frames = 0;
  EXPECT_EQ(AMGetAnimLength(id, &frames), 0);
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(AMCloseAnim(id), 0);
  qz::ResetAnsiCodePage();
}

TEST_F(RunClipTest, TheVideoWindowStartsHiddenOffScreenAndIsPlacedByFlags) {
  UINT id = 0;
  RECT rect{10, 20, 74, 68};
  ASSERT_EQ(AMOpenAnim(avi.c_str(), 0, 0, window, &rect, WS_CHILD, 0, &id), 0);
  RECT r{};
  ASSERT_EQ(AMGetAnimRect(id, &r), 0);
  EXPECT_EQ(r.left, -10000);
  EXPECT_EQ(r.top, -10000);
  EXPECT_EQ(r.right - r.left, 64);
  EXPECT_EQ(r.bottom - r.top, 48);
  RECT place{5, 6, 25, 36};
  EXPECT_EQ(AMSetAnimWindowPos(id, nullptr, &place, SWP_NOSIZE), 0);
  AMGetAnimWindowRect(id, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.right - r.left, 64);
  RECT size{100, 100, 130, 120};
  EXPECT_EQ(AMSetAnimWindowPos(id, nullptr, &size, SWP_NOMOVE), 0);
  AMGetAnimWindowRect(id, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right - r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 20);
  AMCloseAnim(id);

  // Opened for its sound only: no video window, and window calls do nothing.
  fixture::AviSPEC spec;
  spec.colours = Colours(4);
  spec.audioRate = 8000;
  const std::string withSound = File("sound.avi");
  ASSERT_TRUE(fixture::WriteAvi(withSound, spec));
  ASSERT_EQ(AMOpenAnim(withSound.c_str(), 0, 1, window, &rect, WS_CHILD, 0, &id), 0);
  EXPECT_EQ(AMGetAnimRect(id, &r), 0);
  EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
  EXPECT_EQ(AMSetAnimWindowPos(id, nullptr, &place, 0), 0);
  EXPECT_EQ(AMSetAnimWindowVisible(id, TRUE), 0);
  EXPECT_EQ(AMSetAnimMouseEnable(id, FALSE), 0);
  AMCloseAnim(id);
}

TEST_F(RunClipTest, TheOwnRendererHandsFramesBackAndMarksNewOnes) {
  UINT id = 0;
  ASSERT_EQ(AMOpenAnim(avi.c_str(), 1, 0, window, nullptr, WS_CHILD, 1, &id), 0);
  DWORD fresh = 0;
  EXPECT_EQ(AMSetAnimWriteBackPtr(id, &fresh), 0);
  ASSERT_EQ(RunClipAnim(id, 0, 0, 0, 0, window, kEventMessage), 0);
  EXPECT_EQ(fresh, 1u);
  fresh = 0;
  backend->Advance(450);
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(fresh, 1u);
  const BITMAPINFO* header = nullptr;
  const void* bits = nullptr;
  const BITMAPINFO* mask = reinterpret_cast<const BITMAPINFO*>(1);
  const void* maskBits = reinterpret_cast<const void*>(1);
  EXPECT_GE(AMGetAnimDIBs(id, &header, &bits, &mask, &maskBits), 0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->bmiHeader.biBitCount, 32);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(maskBits, nullptr);
  auto canvas = std::make_unique<FrameCANVAS>(80, 60);
  HDC dc = canvas->dc;
  RECT into{8, 6, 72, 54};
  EXPECT_GE(AMAnimUpdate(id, dc, &into), 0);
  EXPECT_EQ(GetPixel(dc, 40, 30), Bgr(Colours(12)[4]));
  EXPECT_EQ(GetPixel(dc, 4, 3), RGB(0, 0, 0));
  canvas.reset();
  // Without the own renderer there are no frames to hand back.
  UINT stock = 0;
  ASSERT_EQ(AMOpenAnim(avi.c_str(), 1, 0, window, nullptr, WS_CHILD, 0, &stock), 0);
  EXPECT_EQ(AMGetAnimDIBs(stock, &header, &bits, nullptr, nullptr), -276);
  HWND w = nullptr;
  EXPECT_EQ(AMGetAnimDestWindow(stock, &w), -276);
}

TEST_F(RunClipTest, SoundLengthsPositionsAndTheirEnd) {
  const std::string wav = File("tone.wav");
  ASSERT_TRUE(mediafix::WriteWave(wav, 8000, 18960));  // 2.37 s
  int tenths = 0;
  EXPECT_EQ(AMGetSoundLength(wav.c_str(), &tenths), 0);
  EXPECT_EQ(tenths, 23);
  UINT id = 0;
  ASSERT_EQ(AMOpenSound(wav.c_str(), &id), 0);
  EXPECT_EQ(id, 0xB000u);
  EXPECT_EQ(AMGetSoundIdLength(id, &tenths), 0);
  EXPECT_EQ(tenths, 23);
  EXPECT_EQ(AMSeekSound(id, 12, 0), 0);
  EXPECT_EQ(AMGetSoundCurPos(id, &tenths), 0);
  EXPECT_EQ(tenths, 12);

  // A window of none registers no window: nothing is posted.
  ASSERT_EQ(RunClipSoundID(nullptr, id, 0, 0, 4, kEventMessage), 0);
  LPARAM got = 0;
  EXPECT_EQ(RunUntilEvent(got, 4000), ~0u);
  EXPECT_EQ(Drain(id), std::vector<LONG>{1});
  // With a window the event comes at the end, and pause holds it back.
  ASSERT_EQ(RunClipSoundID(window, id, 10, 20, 12, kEventMessage), 0);
  backend->Advance(300);
  EXPECT_EQ(AMPauseSound(id), 0);
  backend->Advance(5000);
  EXPECT_EQ(AMGetSoundCurPos(id, &tenths), 0);
  EXPECT_EQ(tenths, 13);
  EXPECT_EQ(AMResumeSound(id), 0);
  EXPECT_NEAR(static_cast<double>(RunUntilEvent(got)), 700.0, 25.0);
  EXPECT_EQ(got, static_cast<LPARAM>(id));
  EXPECT_EQ(AMCloseSound(id), 0);

  // Played with the wait flag: returns after the end, sets no window and
  // leaves the sound open.
  const DWORD before = GetTickCount();
  UINT waited = 0;
  ASSERT_EQ(AMTestSound(window, wav.c_str(), 0, 0, 2, kEventMessage, &waited), 0);
  EXPECT_GE(GetTickCount() - before, 2370u);
  EXPECT_EQ(AMGetSoundCurPos(waited, &tenths), 0);
  EXPECT_EQ(tenths, 23);
  EXPECT_EQ(RunUntilEvent(got, 1000), ~0u);
  EXPECT_EQ(AMCloseSound(waited), 0);
}

TEST_F(RunClipTest, AVideoWithAStreamNoSoundDecoderTakesOpensButFailsAsASound) {
  // A second stream of a kind that nothing renders ("txts"): a partial
  // render.
  fixture::AviSPEC spec;
  spec.colours = Colours(4);
  spec.audioRate = 8000;
  std::vector<std::uint8_t> bytes = fixture::MakeAvi(spec);
  const std::string path = File("partial.avi");
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "auds", 4) == 0) {
      std::memcpy(&bytes[i], "txts", 4);
      break;
    }
  mediafix::WriteBytes(path, bytes);
  UINT id = 0;
  EXPECT_EQ(AMOpenAnim(path.c_str(), 0, 0, window, nullptr, 0, 1, &id), 0);
  UINT sound = 0;
  EXPECT_EQ(AMOpenSound(path.c_str(), &sound), -275);
}

// Videos whose headers claim more pictures than the file holds (up to
// billions, years of play; a damaged file the fuzzer found among them): as
// a video and as a sound, every length and position answered is a count the
// file can hold, in range of its numbers, and the medium plays to its end.
TEST_F(RunClipTest, HeadersClaimingYearsOfPicturesAnswerWhatTheFileHolds) {
  std::vector<std::pair<std::string, int>> files;  // path, pictures it holds at most
  for (std::uint32_t claim : {0xFFFFFFFAu, 0x7FFFFFFFu, 100000000u, 5000u}) {
    fixture::AviSPEC spec;
    spec.colours = Colours(4);
    std::vector<std::uint8_t> bytes = fixture::MakeAvi(spec);
    auto put = [&](std::size_t at) {
      for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claim >> (8 * i));
    };
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
      if (std::memcmp(&bytes[i], "avih", 4) == 0) put(i + 8 + 16);  // total frames
      if (std::memcmp(&bytes[i], "vids", 4) == 0) put(i + 32);      // the stream's length
    }
    const std::string path = File(("claims-" + std::to_string(claim) + ".avi").c_str());
    mediafix::WriteBytes(path, bytes);
    files.emplace_back(path, 4);
  }
  files.emplace_back(std::string(QZ_SOURCE_DIR) + "/fuzz/media/seeds/fuzz_media_graph/avi-claiming-years-of-frames.avi",
                     64);
  for (const auto& [path, most] : files) {
    SCOPED_TRACE(path);
    UINT id = 0;
    const int opened = AMOpenAnim(path.c_str(), 1, 0, window, nullptr, 0, 1, &id);
    // The written videos are whole but for their counts.
    if (most == 4) {
      EXPECT_EQ(opened, 0);
    }
    if (opened == 0) {
      int frames = -1, at = -1;
      EXPECT_EQ(AMGetAnimLength(id, &frames), 0);
      EXPECT_GE(frames, 1);
      EXPECT_LE(frames, most);
      if (most == 4) {
        EXPECT_EQ(frames, 4);
      }
      EXPECT_EQ(RunClipAnim(id, 0, 0, 0, 0, nullptr, 0), 0);
      GetBackend().Pause(2000);
      EXPECT_EQ(AMGetAnimCurPos(id, &at), 0);
      EXPECT_GE(at, 0);
      EXPECT_LE(at, frames);
      AMCloseAnim(id);
    }
    if (AMOpenSound(path.c_str(), &id) == 0) {
      int tenths = -1;
      EXPECT_EQ(AMGetSoundIdLength(id, &tenths), 0);
      EXPECT_GE(tenths, 0);
      EXPECT_LE(tenths, most * 10);
      EXPECT_EQ(AMGetSoundCurPos(id, &tenths), 0);
      EXPECT_GE(tenths, 0);
      AMCloseSound(id);
    }
  }
}

TEST(DibBitsOffsetTest, HeaderColourTableAndMasks) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biBitCount = 8;
  EXPECT_EQ(DibBitsOffset(&h), 1064u);
  h.biClrUsed = 16;
  EXPECT_EQ(DibBitsOffset(&h), 104u);
  h.biClrUsed = 0;
  h.biBitCount = 24;
  h.biCompression = BI_BITFIELDS;
  EXPECT_EQ(DibBitsOffset(&h), 52u);
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  EXPECT_EQ(DibBitsOffset(&h), 40u);
}

}  // namespace

namespace {

// A media control whose graph never leaves the paused state.
class StuckCONTROL : public IMediaControl {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Run() override { return S_FALSE; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT GetState(LONG, OAFilterState* state) override {
    ++asked;
    *state = State_Paused;
    return VFW_S_STATE_INTERMEDIATE;
  }
  HRESULT StopWhenReady() override { return S_OK; }
  int asked = 0;
};

TEST(GraphStateTest, AStateNeverReachedEndsTheWaitInFailure) {
  StuckCONTROL control;
  EXPECT_FALSE(WaitForGraphState(&control, State_Running));
  EXPECT_EQ(control.asked, kStateWaitTries);
  SoundGRAPH sound;
  sound.mediaControl = &control;
  sound.state = kGraphStopped;
  EXPECT_FALSE(sound.RunSoundGraph());
  EXPECT_EQ(sound.state, kGraphStopped);
  EXPECT_TRUE(sound.PauseSoundGraph());
  EXPECT_EQ(sound.state, kGraphPaused);
  // A record without interfaces never calls the service.
  sound.state = kGraphNone;
  control.asked = 0;
  EXPECT_FALSE(sound.PauseSoundGraph());
  EXPECT_EQ(control.asked, 0);
  sound.mediaControl = nullptr;
}

}  // namespace

namespace {

using qztest::kEncodedColours;

bool Near(COLORREF got, std::uint32_t rgb, int tolerance) {
  return std::abs(static_cast<int>(GetRValue(got)) - static_cast<int>(rgb >> 16)) <= tolerance &&
         std::abs(static_cast<int>(GetGValue(got)) - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
         std::abs(static_cast<int>(GetBValue(got)) - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

// Videos made by FFmpeg's own encoders at build time (MJPEG in AVI with a
// PCM tone, MPEG-1 with an MPEG audio tone), played end to end.
TEST_F(RunClipTest, VideosOfRealEncodersPlayEndToEnd) {
  struct Case {
    const char* file;
    int frames;
    DWORD ms;
  } cases[] = {{"colours_mjpeg.avi", 20, 2000}, {"colours_mpeg1.mpg", 25, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(QZ_BINARY_DIR) + "/testmedia/" + c.file;
    UINT id = 0;
    ASSERT_EQ(AMOpenAnim(path.c_str(), 0, 0, window, nullptr, WS_CHILD, 1, &id), 0);
    int frames = 0, w = 0, h = 0;
    AMGetAnimLength(id, &frames);
    EXPECT_NEAR(frames, c.frames, 1);
    AMGetAnimWH(id, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    auto canvas = std::make_unique<FrameCANVAS>(64, 48);
    HDC dc = canvas->dc;
    for (int k : {0, 3, 9, 14, 4}) {
      ASSERT_GE(AMCaptureAnimFrame(id, k, dc), 0);
      EXPECT_TRUE(Near(GetPixel(dc, 32, 20), kEncodedColours[k % 10], 24))
          << "frame " << k << " got " << std::hex << GetPixel(dc, 32, 20);
    }
    canvas.reset();
    ASSERT_EQ(RunClipAnim(id, 0, 0, 0, 4, window, kEventMessage), 0);
    LPARAM got = 0;
    EXPECT_NEAR(static_cast<double>(RunUntilEvent(got)), c.ms, 60.0);
    EXPECT_EQ(Drain(id).back(), 1);
    AMCloseAnim(id);
    // The sound alone, through the sound table.
    int tenths = 0;
    EXPECT_EQ(AMGetSoundLength(path.c_str(), &tenths), 0);
    EXPECT_NEAR(tenths, static_cast<int>(c.ms / 100), 1);
  }
}

}  // namespace

namespace {

// A MIDI file opened as a sound goes to the sequencer device; its length
// and its end come from the file's own timing.
TEST_F(RunClipTest, MidiSoundsPlayThroughTheSequencer) {
  const std::string mid = File("tune.mid");
  mediafix::WriteBytes(mid, mediafix::TuneMidi());  // 1.25 s
  int tenths = 0;
  EXPECT_EQ(AMGetSoundLength(mid.c_str(), &tenths), 0);
  EXPECT_EQ(tenths, 12);
  UINT id = 0;
  ASSERT_EQ(AMOpenSound(mid.c_str(), &id), 0);
  ASSERT_EQ(RunClipSoundID(window, id, 2, 0, 4, kEventMessage), 0);
  LPARAM got = 0;
  EXPECT_NEAR(static_cast<double>(RunUntilEvent(got)), 1050.0, 25.0);
  EXPECT_EQ(got, static_cast<LPARAM>(id));
  EXPECT_EQ(AMGetSoundCurPos(id, &tenths), 0);
  EXPECT_EQ(tenths, 12);
  EXPECT_EQ(AMCloseSound(id), 0);
}

}  // namespace

namespace {

// The graph operations the records build with, on graphs made here.
TEST_F(RunClipTest, FiltersAreFoundByPartOfTheirNameAndRenderersSwapped) {
  AnimGRAPH g;
  ASSERT_EQ(g.CreateAnimGraph(avi.c_str(), 0), 1);
  WCHAR wide[kClipPathMax + 1];
  WidenPath(avi.c_str(), wide);
  ASSERT_EQ(g.graphBuilder->RenderFile(wide, nullptr), S_OK);
  IBaseFilter* stock = nullptr;
  ASSERT_EQ(FindFilterByName(g.graphBuilder, &stock, "video renderer"), 0);
  IBaseFilter* own = nullptr;
  ASSERT_EQ(g.AddOwnRenderer(&own), S_OK);
  EXPECT_FALSE(IsFilterConnected(own));
  EXPECT_EQ(g.MoveRendererConnection(stock, own), S_OK);
  EXPECT_TRUE(IsFilterConnected(own));
  EXPECT_FALSE(IsFilterConnected(stock));
  IBaseFilter* again = nullptr;
  EXPECT_EQ(FindFilterByName(g.graphBuilder, &again, "Video Renderer"), -1);
  stock->Release();
  // A longer name holding the words in another case is still found.
  IBaseFilter* named = nullptr;
  ASSERT_EQ(g.AddOwnRenderer(&named), S_OK);
  g.graphBuilder->RemoveFilter(named);
  g.graphBuilder->AddFilter(named, u"the mpeg-1 video decoder (spare)");
  IBaseFilter* found = nullptr;
  g.graphBuilder->RemoveFilter(own);
  own->Release();
  IBaseFilter* decoder = nullptr;
  ASSERT_EQ(FindFilterByName(g.graphBuilder, &decoder, "Avi Decompressor"), 0);
  g.graphBuilder->RemoveFilter(decoder);
  decoder->Release();
  ASSERT_EQ(FindFilterByName(g.graphBuilder, &found, "Video Decoder"), 0);
  EXPECT_EQ(found, named);
  found->Release();
  named->Release();
  g.ReleaseAnimGraph();
}

// A video cut short after its headers: the frames its headers count but the
// file no longer holds show the last picture that could be decoded.
TEST_F(RunClipTest, FramesPastTheEndOfACutVideoShowItsLastPicture) {
  const std::vector<std::uint32_t> colours = Colours(12);
  fixture::AviSPEC spec;
  spec.colours = colours;
  std::vector<std::uint8_t> bytes = fixture::MakeAvi(spec);
  // Frames of 32 x 24 at 24 bits, each behind an 8-byte chunk head; the
  // index and the last six frames go.
  bytes.resize(bytes.size() - (8 + 12 * 16) - 6 * (8 + 32 * 24 * 3));
  const std::string cut = File("cut.avi");
  ASSERT_TRUE(qztest::WriteFileBytes(cut, bytes));
  UINT id = 0;
  ASSERT_EQ(AMOpenAnim(cut.c_str(), 0, 0, window, nullptr, WS_CHILD, 1, &id), 0);
  int frames = 0;
  EXPECT_GE(AMGetAnimLength(id, &frames), 0);
  auto canvas = std::make_unique<FrameCANVAS>(40, 30);
  for (int k : {2, frames - 1, 5}) {
    ASSERT_GE(AMCaptureAnimFrame(id, k, canvas->dc), 0) << k;
    EXPECT_EQ(GetPixel(canvas->dc, 16, 12), Bgr(colours[std::min(k, 5)])) << "frame " << k << " of " << frames;
  }
  canvas.reset();
  EXPECT_EQ(AMCloseAnim(id), 0);
}

}  // namespace
