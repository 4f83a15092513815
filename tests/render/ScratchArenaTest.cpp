/*
 * Checks a shared scratch arena that hands out memory like a stack: a take moves nextFree up and
 * bytesLeft down, and a release moves both back. The arena is global state, so the fixture resets
 * it around each test. Tests that need a nearly full arena first call LeaveOnly, then look at what
 * a further request gets: a piece of the arena, all that remains, or a separate fallback block.
 * The last test covers the loader error record kept in the same arena object.
 */
#include "render/ScratchArena.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ScratchArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitScratchArena(kScratchArenaSize), 1); ResetScratchArena(); }
  void TearDown() override { ResetScratchArena(); }
  // Leaves exactly `left` bytes in the arena; answers the block holding the rest.
  void* LeaveOnly(std::uint32_t left) {
    GradFillINFO r;
    // The subtraction is unsigned, so left must not exceed bytesLeft or the request wraps to a
    // huge number.
    r.bytesWanted = TheScratchArena().bytesLeft - left;
    return r.TakeScratch();
  }
};

TEST_F(ScratchArenaTest, ShortArenaGivesFallbackAndLeavesArenaAlone) {
  void* rest = LeaveOnly(1000);
  // This is a copy, not a reference, so later changes to the arena cannot reach the values
  // compared against.
  ScratchARENA before = TheScratchArena();
  GradFillINFO r;
  r.bytesWanted = 5000;
  void* b = r.TakeScratch();
  // bytesWanted goes in as the request and comes back as the size granted, here the fallback
  // block's size instead of 5000.
  EXPECT_EQ(r.bytesWanted, kScratchBlockSize);
  EXPECT_TRUE(IsScratchFallback(b));
  EXPECT_NE(b, SharedScratchBlock());
  EXPECT_EQ(TheScratchArena().nextFree, before.nextFree);
  EXPECT_EQ(TheScratchArena().bytesLeft, before.bytesLeft);
  ReleaseScratch(b);
  // A fallback block did not come from the arena, so releasing it must not rewind nextFree.
  EXPECT_EQ(TheScratchArena().nextFree, before.nextFree);
  EXPECT_EQ(TheScratchArena().bytesLeft, 1000u);
  ReleaseScratch(rest);
}

TEST_F(ScratchArenaTest, FallbackNeverTouchesSharedBlockAndNestsApart) {
  void* rest = LeaveOnly(10);
  // The fill pattern shows up any stray write when the shared block is read back below.
  std::memset(SharedScratchBlock(), 0x5a, kScratchBlockSize);
  GradFillINFO r1, r2;
  r1.bytesWanted = 0x100000;
  r2.bytesWanted = 0x100000;
  auto* b1 = static_cast<std::uint8_t*>(r1.TakeScratch());
  auto* b2 = static_cast<std::uint8_t*>(r2.TakeScratch());
  ASSERT_NE(b1, b2);
  std::memset(b1, 1, kScratchBlockSize);
  std::memset(b2, 2, kScratchBlockSize);
  // Both blocks were filled to their full size, b2 last, so a 1 here means they do not overlap.
  EXPECT_EQ(b1[kScratchBlockSize - 1], 1);
  for (std::uint32_t i = 0; i < kScratchBlockSize; ++i) ASSERT_EQ(SharedScratchBlock()[i], 0x5a);
  ReleaseScratch(b2);
  ReleaseScratch(b1);
  ReleaseScratch(rest);
}

TEST_F(ScratchArenaTest, HugeRequestTakesAllThatIsLeft) {
  void* rest = LeaveOnly(100000);
  std::uint8_t* head = TheScratchArena().nextFree;
  head[100000 - 1 + 1 - 1] = 0x77;  // last byte of the arena
  GradFillINFO r;
  r.bytesWanted = 0x1000000;
  void* b = r.TakeScratch();
  EXPECT_EQ(b, head);
  // With 100000 bytes left the request is cut down to fit, whereas 1000 left led to the fallback
  // block.
  EXPECT_EQ(r.bytesWanted, 100000u);
  EXPECT_EQ(TheScratchArena().bytesLeft, 0u);
  EXPECT_EQ(head[100000 - 1], 0x77);
  ReleaseScratch(b);
  ReleaseScratch(rest);
}

TEST_F(ScratchArenaTest, StackOrderAndGlyphMarker) {
  ScratchARENA& a = TheScratchArena();
  std::uint8_t* start = a.nextFree;
  std::uint32_t left = a.bytesLeft;
  std::uint32_t marker = kGlyphCacheMarker;
  std::memcpy(start, &marker, 4);
  GradFillINFO ra, rb;
  ra.bytesWanted = 100;
  void* A = ra.TakeScratch();
  EXPECT_EQ(A, start);
  std::uint32_t now;
  std::memcpy(&now, a.nextFree, 4);
  EXPECT_NE(now, kGlyphCacheMarker);
  rb.bytesWanted = 200;
  rb.TakeScratch();
  // Releasing the older block also gives back the 200 bytes taken after it, since nextFree returns
  // to A.
  ReleaseScratch(A);
  EXPECT_EQ(a.nextFree, start);
  EXPECT_EQ(a.bytesLeft, left);
  // The marker was written at this very address, so it must have been overwritten between the take
  // and the release.
  std::memcpy(&now, a.nextFree, 4);
  EXPECT_NE(now, kGlyphCacheMarker);
}

TEST_F(ScratchArenaTest, HandAdvanceChecksRoomSigned) {
  void* rest = LeaveOnly(2);
  // The result has to stay signed: read as unsigned, -2 would look like ample room.
  EXPECT_EQ(ScratchRoomSigned(), -2);
  EXPECT_EQ(AdvanceScratch(9), nullptr);
  EXPECT_EQ(TheScratchArena().bytesLeft, 2u);
  // Exactly the 2 remaining bytes can still be taken, although the signed room is negative.
  void* h = AdvanceScratch(2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TheScratchArena().bytesLeft, 0u);
  RetreatScratch(h);
  EXPECT_EQ(TheScratchArena().bytesLeft, 2u);
  ReleaseScratch(rest);
}

TEST_F(ScratchArenaTest, LoaderErrorRecord) {
  SetLoaderError(kLoaderErrorFormat, "Illegal device driver format!");
  EXPECT_EQ(TheScratchArena().lastErrorCode, -2);
  EXPECT_STREQ(TheScratchArena().lastErrorMessage, "Illegal device driver format!");
  std::string longText(1000, 'x');
  SetLoaderError(kLoaderErrorOpen, longText.c_str());
  // Strictly less leaves a byte of lastErrorText for the terminator.
  EXPECT_LT(std::strlen(TheScratchArena().lastErrorMessage), sizeof(TheScratchArena().lastErrorText));
  ClearLoaderError();
  EXPECT_EQ(TheScratchArena().lastErrorMessage, nullptr);
}

}  // namespace
