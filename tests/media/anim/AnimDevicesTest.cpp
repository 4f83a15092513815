/*
 * Checks the FLC and GIF animation devices, then the layer above them that works with handles.
 * Small files are built in memory, written to a temporary folder and opened into slots. Playback
 * moves when a test advances the headless clock and calls the idle function, so timing is exact. A
 * receiver window gathers frame messages and end notices in g_received, which tests clear between
 * phases. Slots are process-wide, so the fixture resets them before and after each test.
 */
#include "media/anim/AnimDevices.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/AnimMedia.h"
#include "media/MediaDevice.h"
#include "platform/gdi/Gdi.h"
#include "platform/mci/Mci.h"
#include "platform/user/User.h"
#include "tests/media/anim/AnimTestFiles.h"

using namespace qztest;

namespace {

// One message seen by the receiver window. For MM_MCINOTIFY, rect.left carries the lParam and the
// other sides are 0.
struct NOTICE {
  UINT message;
  WPARAM wParam;
  RECT rect;
};
std::vector<NOTICE> g_received;

LRESULT CALLBACK Receiver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // For a frame message lParam points to a rectangle; it is copied so that the record does not
  // depend on the sender's storage.
  if (msg == MediaFrameMessage) g_received.push_back({msg, wParam, *reinterpret_cast<const RECT*>(lParam)});
  if (msg == MM_MCINOTIFY) g_received.push_back({msg, wParam, RECT{static_cast<LONG>(lParam), 0, 0, 0}});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Palette entry i is the grey (i, i, i), so a drawn pixel shows its index: index 2 comes out as
// 0x020202.
std::vector<RGB> Grey() {
  std::vector<RGB> c(256);
  for (int i = 0; i < 256; ++i) c[i] = RGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
  return c;
}

// A 100 x 100 FLC of `frames` frames at 60 ms a frame (the first full, the
// rest small deltas), the last of them its ring frame: it counts one less.
Bytes Flc(int frames, int size = 100) {
  std::vector<FlicFRAME> list;
  // The background index is 10, which the values 20 + i set below never equal while they stay
  // under 256.
  Bytes prev(static_cast<std::size_t>(size) * size, 10);
  list.push_back({{ColourChunk(0, Grey()), CopyChunk(prev)}});
  for (int i = 1; i < frames; ++i) {
    Bytes next = prev;
    next[static_cast<std::size_t>(i % size) * size + i % size] = static_cast<std::uint8_t>(20 + i);
    list.push_back({{ByteDeltaChunk(prev, next, size, size)}});
    // Deltas build on the frame before, so the diagonal pixels add up: frame 3 has (1, 1), (2, 2)
    // and (3, 3) set.
    prev = next;
  }
  // Flc(5) holds five frames and passes 4 as its count, yet the device reports a length of 5.
  return FlicFile(0xAF12, size, size, 60, list, frames - 1);
}

Bytes Gif(int images) {
  GifSPEC spec;
  spec.width = spec.height = 8;
  spec.globalColours = {{0, 0, 0}, {255, 255, 255}};
  for (int i = 0; i < images; ++i) {
    GifIMAGE im;
    im.width = im.height = 8;
    // Neighbouring images alternate between the two colours, so each differs from the one before.
    im.pixels.assign(64, static_cast<std::uint8_t>(i & 1));
    im.hasControl = true;
    // GIF delays count hundredths of a second, so 6 is 60 ms, the same pace as Flc().
    im.delay = 6;
    spec.images.push_back(im);
  }
  return GifFile(spec);
}

class AnimDevicesTest : public ::testing::Test {
 protected:
  AnimTEMP temp;
  HeadlessBackend* clock = nullptr;
  HWND window = nullptr;

  void SetUp() override {
    UserResetState();
    // The clock stands still until a test calls Advance, so frames fall due only when the test
    // says so.
    clock = UseHeadlessClock();
    ResetAnimDevices();
    g_received.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Receiver;
    wc.lpszClassName = "AnimReceiver";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "AnimReceiver", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    ResetAnimDevices();
    UserResetState();
  }
  // Opens the file and returns its slot, or reports a failure. It uses EXPECT because gtest's
  // ASSERT macros cannot be used in a function that returns a value.
  int OpenFlc(const Bytes& file, LONG transparent = -1) {
    int slot = -1;
    EXPECT_EQ(mciFlcOpen(temp.Write("a.flc", file).c_str(), 2, 0, nullptr, transparent, &slot), 0u);
    return slot;
  }
  // Delivers posted notices to the receiver.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  int Notices(WPARAM code) {
    int n = 0;
    for (const NOTICE& r : g_received) n += r.message == MM_MCINOTIFY && r.wParam == code;
    return n;
  }
};

}  // namespace

TEST_F(AnimDevicesTest, TwentySlotsThenNoSlotAndEmptySlotsAnswer257) {
  std::string path = temp.Write("a.flc", Flc(2, 4));
  for (int i = 0; i < kAnimSlots; ++i) {
    int slot = -1;
    ASSERT_EQ(mciFlcOpen(path.c_str(), 2, 0, nullptr, -1, &slot), 0u);
    EXPECT_EQ(slot, i);
  }
  int slot = -1;
  // With the slots full the answer is 276. Closing slot 7 then leaves one free place, and the next
  // open must take it.
  EXPECT_EQ(mciFlcOpen(path.c_str(), 2, 0, nullptr, -1, &slot), 276u);
  EXPECT_EQ(mciFlcClose(7), 0u);
  EXPECT_EQ(mciFlcOpen(path.c_str(), 2, 0, nullptr, -1, &slot), 0u);
  EXPECT_EQ(slot, 7);
  // The full table is reported ahead of the missing file; the same open after the reset answers
  // 275.
  EXPECT_EQ(mciFlcOpen((temp.dir + "/none.flc").c_str(), 2, 0, nullptr, -1, &slot), 276u);  // still full
  ResetAnimDevices();
  EXPECT_EQ(mciFlcOpen((temp.dir + "/none.flc").c_str(), 2, 0, nullptr, -1, &slot), 275u);
  for (DWORD answer : {mciFlcClose(3), mciFlcPause(3), mciFlcSeek(3, 0, 8), mciGifClose(0), mciGifStatus(0, 1, nullptr)})
    EXPECT_EQ(answer, 257u);
}

TEST_F(AnimDevicesTest, PlayChecksItsFrameRangeAndSendsTheMappedFirstFrame) {
  int slot = OpenFlc(Flc(5));
  DWORD count = 0;
  ASSERT_EQ(mciFlcStatus(slot, kAnimStatusLength, &count), 0u);
  ASSERT_EQ(count, 5u);
  // With a length of 5, 6 is out of range for both ends of the play, while 5 itself is still
  // accepted below.
  EXPECT_EQ(mciFlcPlay(slot, 6, 0, kAnimPlayFrom, nullptr), 282u);
  EXPECT_EQ(mciFlcPlay(slot, 0, 6, kAnimPlayTo, nullptr), 282u);
  // From the frame count: the file ends first, so the play ends at once.
  EXPECT_EQ(mciFlcPlay(slot, 5, 0, kAnimPlayFrom, nullptr), 0u);
  // A 200 by 200 target doubles the 100 by 100 frame, which shows whether the reported rectangle
  // is mapped to the destination.
  RECT dest{100, 50, 300, 250};
  ASSERT_EQ(mciFlcPut(slot, &dest, kAnimWhereDestination), 0u);
  ASSERT_EQ(mciFlcPlay(slot, 0, 0, kAnimPlayNotify, window), 0u);
  // Nothing has been pumped yet, so the frame message reaches the window during the play call
  // itself.
  ASSERT_EQ(g_received.size(), 1u);
  // The sender is named by its layer handle, 0x8000 plus the slot, as OpenAnim returns it.
  EXPECT_EQ(g_received[0].wParam, 0x8000u + slot);
  // The whole first frame (its copy chunk reports one pixel more each way).
  EXPECT_EQ(g_received[0].rect.left, 100);
  EXPECT_EQ(g_received[0].rect.top, 50);
  // The 101 reported columns double to 202 and 2 more pixels follow, so the right edge is 304.
  EXPECT_EQ(g_received[0].rect.right, 100 + 202 + 2);
  DWORD mode = 0;
  mciFlcStatus(slot, kAnimStatusMode, &mode);
  EXPECT_EQ(mode, kAnimModePlaying);
}

TEST_F(AnimDevicesTest, StepsServePlayingSlotsInTurnAndRepeatTheEndNotice) {
  int a = OpenFlc(Flc(3)), b = OpenFlc(Flc(3));
  ASSERT_EQ(mciFlcPlay(a, 0, 1, kAnimPlayNotify | kAnimPlayTo, window), 0u);
  ASSERT_EQ(mciFlcPlay(b, 0, 1, kAnimPlayNotify | kAnimPlayTo, window), 0u);
  // Drops the first-frame messages of the two plays, so order holds only what the steps send.
  g_received.clear();
  std::vector<WPARAM> order;
  for (int step = 0; step < 4; ++step) {
    // 61 ms is just over the 60 ms frame time, so a frame is due at each step.
    clock->Advance(61);
    OnFlcIdle();
    for (const NOTICE& n : g_received)
      if (n.message == MediaFrameMessage) order.push_back(n.wParam);
    g_received.clear();
  }
  // Each step serves one slot, and the two take turns.
  ASSERT_GE(order.size(), 2u);
  EXPECT_NE(order[0], order[1]);
  // Past the last frame the notice comes again at every step until acted on.
  for (int step = 0; step < 4; ++step) {
    clock->Advance(61);
    OnFlcIdle();
  }
  Pump();
  EXPECT_GE(Notices(1), 2);
  EXPECT_EQ(mciFlcPause(a), 0u);
  EXPECT_EQ(mciFlcPause(b), 0u);
  // Notices from before the pauses are dropped, so the zero below speaks for the paused slots
  // alone.
  g_received.clear();
  clock->Advance(61);
  OnFlcIdle();
  Pump();
  EXPECT_EQ(Notices(1), 0);
}

TEST_F(AnimDevicesTest, GifTellsItsEndOnceAndHasNoLength) {
  int slot = -1;
  ASSERT_EQ(mciGifOpen(temp.Write("a.gif", Gif(3)).c_str(), 2, 0, nullptr, -1, &slot), 0u);
  // The start value 9 differs from the expected 1, so an answer that was never written would show.
  DWORD n = 9;
  ASSERT_EQ(mciGifStatus(slot, kAnimStatusLength, &n), 0u);
  EXPECT_EQ(n, 1u);
  // The positions 5 and 9 lie beyond the three images but come without kAnimPlayFrom or
  // kAnimPlayTo, and the play is accepted.
  ASSERT_EQ(mciGifPlay(slot, 5, 9, kAnimPlayNotify, window), 0u);
  // Ten steps run well past three images, so a notice repeated as for FLC would push the count
  // above 1.
  for (int step = 0; step < 10; ++step) {
    clock->Advance(61);
    OnGifIdle();
  }
  Pump();
  EXPECT_EQ(Notices(1), 1);
  ASSERT_EQ(mciGifStatus(slot, kAnimStatusMode, &n), 0u);
  EXPECT_EQ(n, kAnimModeStopped);
  EXPECT_EQ(mciGifOpen((temp.dir + "/none.gif").c_str(), 2, 0, nullptr, -1, &slot), 275u);
  // The file exists but has no GIF signature, which answers 296 rather than the 275 for a missing
  // file.
  Bytes notGif(20, 'x');
  EXPECT_EQ(mciGifOpen(temp.Write("b.gif", notGif).c_str(), 2, 0, nullptr, -1, &slot), 296u);
}

// The position a play reports is the frame it shows: frame i of Flc() is the
// first to set pixel (i, i), and the frames after it have not set theirs.
TEST_F(AnimDevicesTest, PositionIsTheFrameShown) {
  const int size = 100;
  // Reads the shown frame out of the pixels, independently of the position the device reports. It
  // walks the diagonal until a pixel still has the background value 10: with (1, 1) and (2, 2) set
  // and (3, 3) not, the answer is 2.
  auto frameShown = [&](int slot) {
    BITMAPINFOHEADER* header = nullptr;
    void* bits = nullptr;
    EXPECT_EQ(mciFlcGetDibs(slot, &header, &bits, nullptr, nullptr), 0u);
    // DIB rows are padded to 4 bytes: a width of 100 gives 100, and 101 would give 104.
    const LONG rowBytes = ((header->biWidth * 8 + 31) >> 5) << 2;
    // The rows are stored bottom up, so row 0 of the picture is the last one in memory.
    auto at = [&](int x, int y) { return static_cast<const std::uint8_t*>(bits)[(size - 1 - y) * rowBytes + x]; };
    int shown = 0;
    while (shown + 1 < size && at(shown + 1, shown + 1) != 10) ++shown;
    return shown;
  };
  auto position = [&](int slot) {
    // A start value no frame number here can equal, so an unwritten answer is noticed.
    DWORD pos = 0xDEAD;
    EXPECT_EQ(mciFlcStatus(slot, kAnimStatusPosition, &pos), 0u);
    return static_cast<int>(pos);
  };
  struct Case {
    int from;
    DWORD flags;
  } cases[] = {{0, 0}, {2, kAnimPlayFrom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    int slot = OpenFlc(Flc(6, size));
    ASSERT_EQ(mciFlcPlay(slot, c.from, 0, c.flags, nullptr), 0u);
    EXPECT_EQ(position(slot), c.from);
    EXPECT_EQ(frameShown(slot), c.from);
    for (int step = 0; step < 2; ++step) {
      clock->Advance(61);
      OnFlcIdle();
      EXPECT_EQ(position(slot), frameShown(slot));
    }
    // Two steps from frame 2 reach 4, still inside the six frames, so the end of the file plays no
    // part.
    EXPECT_EQ(position(slot), c.from + 2);
    // A seek shows the frame asked for; playing on from there keeps counting.
    ASSERT_EQ(mciFlcSeek(slot, 1, kAnimSeekTo), 0u);
    EXPECT_EQ(position(slot), 1);
    EXPECT_EQ(frameShown(slot), 1);
    ASSERT_EQ(mciFlcResume(slot), 0u);
    clock->Advance(61);
    OnFlcIdle();
    EXPECT_EQ(position(slot), frameShown(slot));
    ASSERT_EQ(mciFlcClose(slot), 0u);
  }
}

TEST_F(AnimDevicesTest, SeekFlags) {
  int slot = OpenFlc(Flc(5));
  struct Case {
    int frame;
    // Answer is the expected return code. Position is compared only when that is 0, so its value
    // in the failing rows means nothing. With five frames numbered from 0, the seek to the end
    // lands on 4.
    DWORD flags, answer, position;
  } cases[] = {{0, kAnimSeekToEnd, 0, 4}, {3, kAnimSeekTo, 0, 3}, {0, kAnimSeekToStart, 0, 0},
               {2, 4, 261, 0},           {6, kAnimSeekTo, 282, 0}, {-1, kAnimSeekTo, 282, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(mciFlcSeek(slot, c.frame, c.flags), c.answer) << c.frame << " " << c.flags;
    DWORD pos = 0;
    mciFlcStatus(slot, kAnimStatusPosition, &pos);
    if (c.answer == 0) {
      EXPECT_EQ(pos, c.position) << c.frame << " " << c.flags;
    }
  }
}

// The frame draws 1:1 inside a clip, stretched into another size, and
// through its mask.
TEST_F(AnimDevicesTest, UpdateDrawsTheFrameThroughItsMask) {
  const int w = 4, h = 4;
  // Four 2 by 2 blocks: 1 and 2 on top, 3 and 9 below. Index 9 is recoloured blue to be the
  // transparent one.
  Bytes px = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 9, 9, 3, 3, 9, 9};
  std::vector<RGB> colours = Grey();
  colours[9] = RGB{0, 0, 255};
  Bytes file = FlicFile(0xAF12, w, h, 60, {{{ColourChunk(0, colours), CopyChunk(px)}}});
  int slot = OpenFlc(file, 0xFF0000);  // blue (0x00BBGGRR) is transparent
  ASSERT_EQ(mciFlcPlay(slot, 0, 0, 0, nullptr), 0u);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  // The negative height makes the bitmap top down, so out[y * 8 + x] addresses it directly.
  info.bmiHeader = BITMAPINFOHEADER{40, 8, -8, 1, 32, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  auto* out = static_cast<std::uint32_t*>(bits);
  auto at = [&](int x, int y) { return out[y * 8 + x] & 0xFFFFFF; };
  for (int i = 0; i < 64; ++i) out[i] = 0x00FF00;
  // The target is 4 by 4 like the frame, so pixels map 1:1 with an offset of 2.
  RECT dest{2, 2, 6, 6};
  mciFlcPut(slot, &dest, kAnimWhereDestination);
  RECT clip{4, 2, 6, 6};  // the right half only
  ASSERT_EQ(mciFlcUpdate(slot, dc, &clip), 0u);
  EXPECT_EQ(at(2, 2), 0x00FF00u);  // outside the clip
  // (4, 2) is frame pixel (2, 0), index 2; (4, 4) is frame pixel (2, 2), index 9.
  EXPECT_EQ(at(4, 2), 0x020202u);
  EXPECT_EQ(at(4, 4), 0x00FF00u);  // transparent blue keeps the background
  ASSERT_EQ(mciFlcUpdate(slot, dc, nullptr), 0u);
  EXPECT_EQ(at(2, 2), 0x010101u);
  EXPECT_EQ(at(2, 5), 0x030303u);
  // Twice the frame size, so each frame pixel covers 2 by 2: (7, 0) comes from (3, 0) and (0, 7)
  // from (0, 3).
  dest = RECT{0, 0, 8, 8};
  mciFlcPut(slot, &dest, kAnimWhereDestination);
  ASSERT_EQ(mciFlcUpdate(slot, dc, nullptr), 0u);
  EXPECT_EQ(at(0, 0), 0x010101u);
  EXPECT_EQ(at(7, 0), 0x020202u);
  EXPECT_EQ(at(0, 7), 0x030303u);
  // The bitmap must be out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST_F(AnimDevicesTest, LayerRoutesByKind) {
  std::string flc = temp.Write("a.flc", Flc(3, 20));
  // Compared by difference, since animations opened elsewhere in the process may already be
  // counted.
  const int openBefore = GetOpenAnimCount();  // the count is process-wide
  UINT h = OpenAnim(flc.c_str(), 0, 0, 0, nullptr, nullptr, 0, -1, 1);
  // After the fixture's reset the first open takes slot 0, hence exactly 0x8000.
  EXPECT_EQ(h, 0x8000u);
  EXPECT_EQ(GetOpenAnimCount(), openBefore + 1);
  int width = 0, height = 0;
  GetAnimSize(h, 0, &width, &height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(GetAnimLength(h, 0), 3);
  HWND own = GetAnimWindow(h, 0);
  ASSERT_NE(own, nullptr);
  HideAnimWindow(h, 0);
  RECT r{};
  GetWindowRect(own, &r);
  // Hiding moves the window far off to the left and keeps its width.
  EXPECT_EQ(r.left, -10000);
  EXPECT_EQ(r.right - r.left, 20);
  EXPECT_TRUE(CloseAnim(h, 0));
  EXPECT_FALSE(CloseAnim(h, 0));  // already empty: no raise
  EXPECT_EQ(GetAnimPos(1, -1), -1);
  EXPECT_EQ(GetAnimLength(1, -1), 0);
  EXPECT_EQ(GetAnimWindow(1, -1), nullptr);
  EXPECT_THROW(OpenAnim(flc.c_str(), 7, 0, 0, nullptr, nullptr, 0, -1, 0), MciEXPECTION);
  try {
    // Handle 0x8003 means slot 3, which is empty. The device's 257 arrives here as an exception
    // carrying the same number.
    SeekAnim(0x8003, 0, 0, 8);
    ADD_FAILURE() << "no raise";
  } catch (const MciEXPECTION& e) {
    EXPECT_EQ(e.m_nError, 257u);
  }
}
