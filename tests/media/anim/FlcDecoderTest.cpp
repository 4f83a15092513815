/*
 * Plays and seeks through small FLI and FLC files built in memory, and compares pixels, return
 * codes, changed rectangles, masks and timing with values worked out by hand. The fixture writes
 * the bytes to a temporary folder and opens them with flcOpen; Own then ties the result to
 * flcClose. A first-frame call, decoding or scanning, comes before any next-frame or seek call.
 * Error reports arrive through a callback and are collected in the running fixture, and time moves
 * only when a test advances the headless clock.
 */
#include "media/anim/FlcDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/media/anim/AnimTestFiles.h"
#include "tests/support/AnimWriters.h"

using namespace qztest;

namespace {

// Red equals the index, so no two entries are alike. Blue wraps at 256: entry 10 is (10, 245, 70),
// while entry 40 has blue 280 - 256 = 24.
std::vector<RGB> Ramp() {
  std::vector<RGB> c(256);
  for (int i = 0; i < 256; ++i) c[i] = RGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                           static_cast<std::uint8_t>(i * 7)};
  return c;
}

// Runs of up to three equal pixels with values from seed to seed + 6. For seed 3, pixel (4, 2) is
// (1 + 6) % 7 + 3 = 3.
Bytes Picture(int w, int h, int seed) {
  Bytes p(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((x / 3 + y * seed) % 7 + seed);
  return p;
}

// The frame's pixels top-down, without row padding.
Bytes Pixels(const flcFILE* f) {
  int w = f->Width(), h = f->Height();
  Bytes out(static_cast<std::size_t>(w) * h);
  // Stored rows run bottom-up with a stride of RowBytes(), so output row y comes from stored row h
  // - 1 - y and only its first w bytes are taken.
  for (int y = 0; y < h; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * w], f->pixelBits + static_cast<std::size_t>(h - 1 - y) * f->RowBytes(), w);
  return out;
}

struct FlcFixture : ::testing::Test {
  AnimTEMP temp;
  // Not owned here: UseHeadlessClock has already handed the backend to SetBackend, and this
  // pointer only serves to advance its time.
  HeadlessBackend* clock = UseHeadlessClock();
  std::vector<std::string> reports;
  // The reporter is a lambda without captures, so it reaches the running fixture through this
  // pointer. It must be set before a report can arrive.
  static FlcFixture* current;

  void SetUp() override {
    current = this;
    SetFlcFrameErrorReporter([](const char* text) { current->reports.push_back(text); });
  }
  // The fixture is destroyed after this, so the reporter must not go on appending to its list.
  void TearDown() override { SetFlcFrameErrorReporter(nullptr); }

  // Returns a raw pointer, null when the file is refused; callers wrap it in Own. The name is the
  // same on each call, so animations opened in one test share a path, and tests that hold two open
  // at once write identical bytes.
  flcFILE* Open(const Bytes& file, int transparent = 0, unsigned long colour = 0) {
    std::string path = temp.Write("anim.flc", file);
    return flcOpen(path.c_str(), 300000, transparent, colour);
  }
};
FlcFixture* FlcFixture::current = nullptr;

using Flc = std::unique_ptr<flcFILE, void (*)(flcFILE*)>;
// A null pointer may be passed in: unique_ptr does not call its deleter for null.
Flc Own(flcFILE* f) { return Flc(f, flcClose); }

}  // namespace

// FLI speed counts 1/70 second, so 5 becomes 5 * 1000 / 70 = 71 ms, while FLC speed is already in
// milliseconds and 66 stays 66. Other type words are refused.
TEST_F(FlcFixture, OpensOnlyFliAndFlcAndSetsDelayAndCount) {
  struct Case {
    std::uint16_t type;
    std::uint32_t speed;
    bool opens;
    int delay;
  } cases[] = {{0xAF11, 5, true, 71}, {0xAF12, 66, true, 66}, {0xAF13, 66, false, 0}, {0x1234, 5, false, 0}};
  for (const Case& c : cases) {
    // Ten frames without chunks go in, and FrameCount() is expected to be one more, 11.
    std::vector<FlicFRAME> frames(10);
    auto f = Own(Open(FlicFile(c.type, 4, 3, c.speed, frames)));
    ASSERT_EQ(f != nullptr, c.opens) << std::hex << c.type;
    if (!f) continue;
    EXPECT_EQ(f->frameDelay, c.delay);
    EXPECT_EQ(f->FrameCount(), 11);
    // No frame has been decoded yet, so there is no current frame.
    EXPECT_EQ(f->currentFrame, -1);
    EXPECT_EQ(f->frameBitmap->biHeight, 3);  // positive: rows bottom-up
  }
  EXPECT_EQ(flcOpen((temp.dir + "/missing.flc").c_str(), 1000, 0, 0), nullptr);
  // Shorter than the 128-byte file header, so opening must fail.
  Bytes shortFile(100, 0);
  EXPECT_EQ(Open(shortFile), nullptr);
}

// Every chunk kind in sequence, at an odd and an even width, for FLI and FLC.
TEST_F(FlcFixture, DecodesEveryChunkKindBitExact) {
  // Width 9 leaves padding at the end of each stored row and a single pixel after the last whole
  // pair; width 16 has neither.
  for (int w : {9, 16}) {
    const int h = 7;
    Bytes a = Picture(w, h, 1), b = a, c, d = Picture(w, h, 3);
    for (int x = 2; x < w; ++x) b[3 * w + x] = 200;  // one changed row, a run and single pixels
    // The last column: at width 9 this is column 8, which no whole pair covers, so the word delta
    // has to carry it by itself.
    b[5 * w + w - 1] = 77;
    b[6 * w + 1] = 5;
    c = b;
    // A block of three lines by four columns on top of b, with values such as 6 * 4 = 24, for the
    // byte delta.
    for (int y = 2; y <= 4; ++y)
      for (int x = 3; x <= 6; ++x) c[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(x * y);
    // Each delta starts from the picture of the frame before. The type 18 chunk after the black
    // chunk must leave the picture black and cause no report.
    std::vector<FlicFRAME> frames = {
        {{ColourChunk(0, Ramp()), ByteRunChunk(a, w, h)}},
        {{WordDeltaChunk(a, b, w, h)}},
        {{ByteDeltaChunk(b, c, w, h)}},
        {{CopyChunk(d)}},
        {{BlackChunk(), RawChunk(18, Bytes(20, 9))}},
    };
    std::vector<Bytes> expect = {a, b, c, d, Bytes(static_cast<std::size_t>(w) * h, 0)};
    auto f = Own(Open(FlicFile(0xAF12, w, h, 50, frames)));
    ASSERT_TRUE(f);
    RECT r;
    ASSERT_EQ(flcFirstFrame(f.get(), &r), 0);
    EXPECT_EQ(Pixels(f.get()), expect[0]) << "width " << w;
    EXPECT_TRUE(f->paletteLoaded);
    EXPECT_EQ(f->colourTable[10].rgbRed, 10);
    EXPECT_EQ(f->colourTable[10].rgbBlue, 70);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      ASSERT_EQ(flcNextFrame(f.get(), 0, &r), 0);
      EXPECT_EQ(Pixels(f.get()), expect[i]) << "width " << w << " frame " << i;
    }
    EXPECT_EQ(f->currentFrame, 4);  // the frame shown
    // All five frames have been shown, and the next call answers -4 instead of wrapping round to
    // the first.
    EXPECT_EQ(flcNextFrame(f.get(), 0, &r), -4);
    EXPECT_TRUE(reports.empty());
  }
}

// Rectangles come from the area a chunk covers, not from a comparison of pixels, and right and
// bottom are one more than the exclusive end. A whole 12 x 8 frame is therefore reported as (0, 0,
// 13, 9).
TEST_F(FlcFixture, ChangedRectanglesFollowEachChunkKind) {
  const int w = 12, h = 8;
  Bytes a(static_cast<std::size_t>(w) * h, 1), b = a;
  for (int y = 2; y <= 4; ++y)
    for (int x = 3; x <= 6; ++x) b[static_cast<std::size_t>(y) * w + x] = 9;
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, Ramp()), CopyChunk(a)}},
                                   {{ByteDeltaChunk(a, b, w, h)}},
                                   {{WordDeltaChunk(b, a, w, h)}},
                                   {{ColourChunk(3, {{1, 2, 3}})}},
                                   {{ByteRunChunk(a, w, h)}}};
  auto f = Own(Open(FlicFile(0xAF12, w, h, 50, frames)));
  ASSERT_TRUE(f);
  RECT r;
  ASSERT_EQ(flcFirstFrame(f.get(), &r), 0);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, w + 1, h + 1}));
  ASSERT_EQ(flcNextFrame(f.get(), 0, &r), 0);
  // Byte delta: lines 2 to 4, packet columns 3 to 7 (end exclusive), then +1.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{3, 2, 8, 6}));
  ASSERT_EQ(flcNextFrame(f.get(), 0, &r), 0);
  // Word delta: whole pairs from column 2 to 8; bottom is the last line + 1, then +1.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{2, 2, 9, 6}));
  // Cleared by hand so that the 1 checked below can only come from the frame with nothing but a
  // colour chunk.
  f->paletteChanged = 0;
  ASSERT_EQ(flcNextFrame(f.get(), 0, &r), 0);
  EXPECT_TRUE(IsRectEmptyish(r));
  EXPECT_EQ(f->paletteChanged, 1);
  // The byte run draws the picture that is already on display, yet the whole frame is reported as
  // changed.
  ASSERT_EQ(flcNextFrame(f.get(), 0, &r), 0);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, w + 1, h + 1}));
}

TEST_F(FlcFixture, WordDeltaRepeatsAWordAndByteDeltaRepeatsAByte) {
  const int w = 10, h = 2;
  Bytes wd;
  // FLIC files store 16-bit values low byte first.
  auto put16 = [&](Bytes& b, unsigned v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
  put16(wd, 1);             // one line
  put16(wd, 1);             // one packet
  wd.insert(wd.end(), {2, 0xFD, 7, 9});  // skip 2, count -3, word 7 9
  Bytes bd;
  put16(bd, 1);  // first line
  put16(bd, 1);  // one line
  bd.insert(bd.end(), {1, 1, 0xFE, 4});  // one packet: skip 1, count -2, byte 4
  // The chunks of a frame apply in order: the black chunk clears the picture first, so both deltas
  // land on zeros.
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, Ramp()), BlackChunk(), RawChunk(7, wd), RawChunk(12, bd)}}};
  auto f = Own(Open(FlicFile(0xAF12, w, h, 50, frames)));
  ASSERT_TRUE(f);
  ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0);
  EXPECT_EQ(Pixels(f.get()), (Bytes{0, 0, 7, 9, 7, 9, 7, 9, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FlcFixture, MaskFollowsTheNearestIndexAndItsColour) {
  std::vector<RGB> colours = Ramp();
  colours[5] = RGB{10, 20, 30};
  colours[6] = RGB{200, 0, 0};
  colours[7] = RGB{10, 20, 30};  // the same colour as 5
  Bytes pixels = {5, 6, 7, 1};
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, colours), CopyChunk(pixels)}}};
  // The key packs red in the low byte and asks for blue 31, which no entry has. Entries 5 and 7
  // are both one step away, and the lower one must be chosen.
  auto f = Own(Open(FlicFile(0xAF12, 4, 1, 50, frames), 1, 10 | 20 << 8 | 31 << 16));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->maskBits[0], 1);  // all transparent before the first frame
  ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0);
  EXPECT_EQ(f->transparentIndex, 5);
  // Pixel 7 is masked too, because it shows the same colour as the chosen index 5.
  EXPECT_EQ((Bytes(f->maskBits, f->maskBits + 4)), (Bytes{1, 0, 1, 0}));
}

// A black frame shows black unless black (index 0's colour) is the
// transparent colour; the row padding is never transparent.
TEST_F(FlcFixture, BlackFrameMaskFollowsIndexZero) {
  std::vector<RGB> colours = Ramp();
  colours[0] = RGB{0, 0, 0};
  colours[5] = RGB{10, 20, 30};
  // The first key is entry 5's colour, so black pixels stay visible (0). The second is black
  // itself, which is entry 0, so they are masked (1).
  const struct {
    unsigned long key;
    std::uint8_t pixelMask;
  } cases[] = {{10 | 20 << 8 | 30 << 16, 0}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<FlicFRAME> frames = {{{ColourChunk(0, colours), BlackChunk()}}};
    auto f = Own(Open(FlicFile(0xAF12, 3, 2, 50, frames), 1, c.key));
    ASSERT_TRUE(f);
    ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0);
    // Rows of 3 pixels and one padding byte.
    EXPECT_EQ((Bytes(f->maskBits, f->maskBits + 8)),
              (Bytes{c.pixelMask, c.pixelMask, c.pixelMask, 0, c.pixelMask, c.pixelMask, c.pixelMask, 0}));
  }
}

// The unknown chunk ends the frame with -1 although a valid chunk follows it.
TEST_F(FlcFixture, UnknownChunkReportsOnceAndFailsTheFrame) {
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, Ramp()), RawChunk(99, Bytes(4, 0)), BlackChunk()}}};
  auto f = Own(Open(FlicFile(0xAF12, 4, 4, 50, frames)));
  ASSERT_TRUE(f);
  EXPECT_EQ(flcFirstFrame(f.get(), nullptr), -1);
  ASSERT_EQ(reports.size(), 1u);
  // rfind with position 0 tests for a prefix, so the rest of the text is free to vary. Chunks
  // count from 0: the colour chunk is 0 and the unknown one is 1.
  EXPECT_EQ(reports[0].rfind("CurFrame = 0\nCurChunk = 1\nCurToken = ", 0), 0u);
}

// An animation that loops meets its broken frame on every pass: one report.
TEST_F(FlcFixture, ABrokenFrameOfALoopingAnimationIsReportedOnce) {
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, Ramp()), BlackChunk()}}, {{RawChunk(99, Bytes(4, 0))}}};
  auto f = Own(Open(FlicFile(0xAF12, 4, 4, 50, frames)));
  ASSERT_TRUE(f);
  for (int pass = 0; pass < 3; ++pass) {
    // Starting again at the first frame still succeeds after the failure, and leads back to the
    // broken frame on the next call.
    ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0) << pass;
    EXPECT_EQ(flcNextFrame(f.get(), 0, nullptr), -1) << pass;
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("CurFrame = 1\nCurChunk = 0\nCurToken = ", 0), 0u);
  // Another animation reports its own.
  auto other = Own(Open(FlicFile(0xAF12, 4, 4, 50, frames)));
  ASSERT_EQ(flcFirstFrame(other.get(), nullptr), 0);
  EXPECT_EQ(flcNextFrame(other.get(), 0, nullptr), -1);
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(FlcFixture, MostPopularColourCountsRowPadding) {
  std::vector<RGB> colours = Ramp();
  colours[0] = RGB{1, 2, 3};
  Bytes pixels = {9, 9, 9, 9, 9, 9};  // 3 x 2: six pixels of 9, two rows of one padding byte
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, colours), BlackChunk()}}, {{CopyChunk(pixels)}}};
  auto f = Own(Open(FlicFile(0xAF12, 3, 2, 50, frames)));
  ASSERT_TRUE(f);
  ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0);
  // All eight bytes are 0 after the black chunk, so entry 0 wins and its colour is returned with
  // red in the low byte.
  EXPECT_EQ(flcMostPopulorColor(f.get()), 1ul | 2ul << 8 | 3ul << 16);
  ASSERT_EQ(flcNextFrame(f.get(), 0, nullptr), 0);
  // Six pixels of 9 outnumber the two padding bytes. Entry 9 of the ramp is (9, 246, 63).
  EXPECT_EQ(flcMostPopulorColor(f.get()), static_cast<unsigned long>(9 | (255 - 9) << 8 | (63) << 16));
}

namespace {

// Eight frames, the fifth a copy frame (a key frame), each picture distinct.
struct SeekFILE {
  // pictures[i] is what frame i must show.
  std::vector<Bytes> pictures;
  Bytes file;
};
SeekFILE KeyedFile(int w, int h) {
  SeekFILE out;
  std::vector<FlicFRAME> frames;
  for (int i = 0; i < 8; ++i) {
    Bytes p = Picture(w, h, i + 1);
    if (i == 0)
      frames.push_back({{ColourChunk(0, Ramp()), ByteRunChunk(p, w, h)}});
    else if (i == 4)
      frames.push_back({{CopyChunk(p)}});
    else
      frames.push_back({{ByteDeltaChunk(out.pictures.back(), p, w, h)}});
    // Added after the branches, because the delta branch needs back() to be the previous frame's
    // picture.
    out.pictures.push_back(p);
  }
  out.file = FlicFile(0xAF11, w, h, 5, frames);
  return out;
}

}  // namespace

TEST_F(FlcFixture, SeekingReachesTheSamePicturesAsPlaying) {
  const SeekFILE data = KeyedFile(8, 6);
  const std::vector<Bytes>& pics = data.pictures;
  auto f = Own(Open(data.file));
  ASSERT_TRUE(f);
  // Scanning to the end fills the index for all frames before the entries below are read.
  ASSERT_EQ(flcSeekFirstFrame(f.get()), 0);
  while (flcSeekNextFrame(f.get()) == 0) {
  }
  // An index entry takes five bytes, a 4-byte position and then the key flag, so frame 4's flag is
  // byte 4 * 5 + 4 = 24.
  EXPECT_EQ(f->frameIndex[4 * 5 + 4], 1);  // the copy frame is a key frame
  EXPECT_EQ(f->frameIndex[3 * 5 + 4], 0);
  // The order jumps both ways: 6 and 7 lie after the key frame, 2 and 1 before it, and 4 is the
  // key frame itself.
  for (int n : {6, 2, 4, 7, 1}) {
    ASSERT_EQ(flcSeekToFrame(f.get(), n), 0) << n;
    EXPECT_EQ(f->currentFrame, n);
    EXPECT_EQ(Pixels(f.get()), pics[n]) << n;
  }
  ASSERT_EQ(flcSeekToFrame(f.get(), 4), 0);
  // Frame 3 is a delta, so its picture cannot come from key frame 4; it has to be rebuilt from
  // earlier frames.
  ASSERT_EQ(flcSeekPrevFrame(f.get()), 0);
  EXPECT_EQ(Pixels(f.get()), pics[3]);
  EXPECT_EQ(flcSeekToFrame(f.get(), -1), -1);
}

namespace {

// Entries are five bytes apart, so most positions are unaligned and are copied out with memcpy.
std::vector<std::uint32_t> IndexPositions(const flcFILE* f, int frames) {
  std::vector<std::uint32_t> at(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) std::memcpy(&at[static_cast<std::size_t>(i)], f->frameIndex + i * 5, 4);
  return at;
}

}  // namespace

// The current frame is the frame shown, however it was reached, and the
// frames decoded after it keep their own index entries, so that a later seek
// finds the right place.
TEST_F(FlcFixture, TheCurrentFrameIsTheFrameShownAndTheIndexStaysInStep) {
  const int w = 8, h = 6;
  SeekFILE data = KeyedFile(w, h);
  // The index a plain scan builds: entry i is frame i's position.
  auto scanned = Own(Open(data.file));
  ASSERT_TRUE(scanned);
  ASSERT_EQ(flcSeekFirstFrame(scanned.get()), 0);
  EXPECT_EQ(scanned->currentFrame, 0);
  while (flcSeekNextFrame(scanned.get()) == 0) {
  }
  EXPECT_EQ(scanned->currentFrame, 7);
  const std::vector<std::uint32_t> reference = IndexPositions(scanned.get(), 8);
  // The first frame follows directly after the 128-byte file header.
  EXPECT_EQ(reference[0], 128u);

  struct Case {
    const char* name;
    int seekTo;  // -1: play from the first frame
    int steps;
    bool keyScan;  // go on with the seeking scan instead of decoding
  } cases[] = {{"played", -1, 3, false}, {"played to the end", -1, 7, false}, {"seek, then play", 2, 3, false},
               {"seek, then scan", 3, 2, true}, {"seek to a key frame, then play", 4, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Own(Open(data.file));
    ASSERT_TRUE(f);
    // The frame number that the animation is expected to report, moved on by one with each step
    // below.
    int shown = c.seekTo;
    if (c.seekTo < 0) {
      ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0);
      shown = 0;
    } else {
      ASSERT_EQ(flcSeekFirstFrame(f.get()), 0);
      ASSERT_EQ(flcSeekToFrame(f.get(), c.seekTo), 0);
    }
    EXPECT_EQ(f->currentFrame, shown);
    for (int i = 0; i < c.steps; ++i) {
      ASSERT_EQ(c.keyScan ? flcSeekNextFrame(f.get()) : flcNextFrame(f.get(), 0, nullptr), 0);
      ++shown;
      EXPECT_EQ(f->currentFrame, shown);
      // Pixels are compared only when the step decodes, since the scan does not draw each frame.
      if (!c.keyScan) {
        EXPECT_EQ(Pixels(f.get()), data.pictures[static_cast<std::size_t>(shown)]);
      }
    }
    // For "seek, then play", three steps from frame 2 reach frame 5, and entries 2 to 5 are
    // compared with the plain scan.
    std::vector<std::uint32_t> positions = IndexPositions(f.get(), shown + 1);
    for (int i = std::max(c.seekTo, 0); i <= shown; ++i)
      EXPECT_EQ(positions[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)]) << "entry " << i;
    // Back to every earlier frame (the scan decodes only key frames' pictures,
    // so it starts from the frame before), then near the end again.
    for (int n = c.keyScan ? shown - 1 : shown; n >= 0; --n) {
      ASSERT_EQ(flcSeekToFrame(f.get(), n), 0) << n;
      EXPECT_EQ(f->currentFrame, n);
      EXPECT_EQ(Pixels(f.get()), data.pictures[static_cast<std::size_t>(n)]) << "frame " << n;
    }
    ASSERT_EQ(flcSeekToFrame(f.get(), 7), 0);
    ASSERT_EQ(flcSeekPrevFrame(f.get()), 0);
    EXPECT_EQ(f->currentFrame, 6);
    EXPECT_EQ(Pixels(f.get()), data.pictures[6]);
  }
}

// Negative means time left, positive means late. At 66 ms per frame, 100 ms later the frame is 34
// ms late. Passing 34 to flcNextFrame sets the new frame's start back by that much, which leaves
// 66 - 34 = 32 ms.
TEST_F(FlcFixture, FrameTimeOutCountsFromTheFrameLessItsLateness) {
  std::vector<FlicFRAME> frames = {{{ColourChunk(0, Ramp())}}, {{}}};
  auto f = Own(Open(FlicFile(0xAF12, 2, 2, 66, frames)));
  ASSERT_TRUE(f);
  ASSERT_EQ(flcFirstFrame(f.get(), nullptr), 0);
  EXPECT_EQ(flcFrameTimeOut(f.get()), -66);
  clock->Advance(100);
  EXPECT_EQ(flcFrameTimeOut(f.get()), 34);
  ASSERT_EQ(flcNextFrame(f.get(), 34, nullptr), 0);
  EXPECT_EQ(flcFrameTimeOut(f.get()), -32);
}

// Damaged chunks write only inside the frame and fail cleanly.
TEST_F(FlcFixture, DamagedChunksStayInsideTheFrame) {
  auto put16 = [](Bytes& b, unsigned v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
  Bytes colourPast;  // index 250 + 20 colours
  put16(colourPast, 1);
  colourPast.insert(colourPast.end(), {250, 20});
  colourPast.insert(colourPast.end(), 60, 7);
  Bytes skipPast;  // word delta skipping far below the frame, then a packet
  put16(skipPast, 3);
  // 0xC000 is -16384 as a signed word, a skip of 16384 lines; two of them pass far below the 4
  // lines of the frame.
  put16(skipPast, 0xC000);
  put16(skipPast, 0xC000);
  put16(skipPast, 1);
  skipPast.insert(skipPast.end(), {250, 100});
  skipPast.insert(skipPast.end(), 200, 3);
  Bytes linesPast;  // byte delta from line 60000 for 3 lines, runs far past the row
  put16(linesPast, 60000);
  put16(linesPast, 3);
  for (int i = 0; i < 3; ++i) {
    // Two packets per line: skip 250 and repeat byte 5 for 127 pixels (0x81 is -127), then skip
    // 250 and copy 127 literal bytes.
    linesPast.insert(linesPast.end(), {2, 250, 0x81, 5, 250, 127});
    linesPast.insert(linesPast.end(), 127, 1);
  }
  Bytes runPast;  // BRUN with runs far past each row
  // Three runs of 127 make 381 pixels for a row of 5.
  for (int y = 0; y < 4; ++y) runPast.insert(runPast.end(), {3, 127, 1, 127, 2, 127, 3});
  // Data that reaches too far is cut off and the frame still succeeds with 0. Data that is missing
  // fails with -1: the copy has 5 of its 20 bytes, and the word delta announces 5 lines and ends.
  struct Case {
    const char* name;
    FlicCHUNK chunk;
    int result;
  } cases[] = {{"colours past 255", RawChunk(4, colourPast), 0},
               {"line skip past the frame", RawChunk(7, skipPast), 0},
               {"lines past the frame", RawChunk(12, linesPast), 0},
               {"runs past the row", RawChunk(15, runPast), 0},
               {"truncated copy", RawChunk(16, Bytes(5, 1)), -1},
               {"word delta without data", RawChunk(7, Bytes{5, 0}), -1}};
  for (const Case& c : cases) {
    std::vector<FlicFRAME> frames = {{{ColourChunk(0, Ramp()), c.chunk}}};
    // The transparent flag is on, so the damaged chunks run with a mask in use as well.
    auto f = Own(Open(FlicFile(0xAF12, 5, 4, 50, frames), 1, 0));
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(flcFirstFrame(f.get(), nullptr), c.result) << c.name;
  }
}

TEST_F(FlcFixture, RefusesOversizedFramesAndShortFrameHeaders) {
  // 100 x 100 is 10000 pixels, over the budget of 1000.
  SetFlcPixelBudget(1000);
  EXPECT_EQ(Open(FlicFile(0xAF12, 100, 100, 50, {})), nullptr);
  // Not a budget of no pixels: the 4 x 4 file below must open after this call.
  SetFlcPixelBudget(0);
  Bytes file = FlicFile(0xAF12, 4, 4, 50, {{{BlackChunk()}}});
  // Byte 128 begins the first frame's header, whose size field is four bytes, low byte first. The
  // header alone takes 16 bytes, so a size of 8 is impossible.
  file[128] = 8;  // a frame size below its own header
  file[129] = file[130] = file[131] = 0;
  auto f = Own(Open(file));
  // Opening still succeeds; the bad size is noticed when the first frame is decoded.
  ASSERT_TRUE(f);
  EXPECT_EQ(flcFirstFrame(f.get(), nullptr), -1);
}
