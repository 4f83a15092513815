/*
 * Checks the play clock against a headless backend whose tick count each test moves on by hand, so
 * the expected play times are exact. Each test starts a clock, advances the backend and reads the
 * play time, in most of them across a pause. Pausing and resuming also pass through the caller's
 * events word, which the clock clears and later puts back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/backend/headless/HeadlessBackend.h"
#include "player/PlayClock.h"

namespace {

// The virtual clock starts at 1000 ms, as a machine that has been running.
class PlayClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<HeadlessBackend>();
    // The raw pointer is taken before the move, which leaves b empty; the tests need it to advance
    // the time.
    backend = b.get();
    SetBackend(std::move(b));
  }
  void TearDown() override { ResetBackend(); }
  HeadlessBackend* backend = nullptr;
};

TEST_F(PlayClockTest, StartsAtZeroAndFreezesWhilePaused) {
  PlayCLOCK clock;
  clock.Start();
  EXPECT_EQ(clock.GetPlayTime(), 0u);
  backend->Advance(500);
  EXPECT_EQ(clock.GetPlayTime(), 500u);

  int events = 1;
  ASSERT_TRUE(clock.Pause(&events));
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(clock.Pause(&events));  // a second pause changes nothing
  backend->Advance(1000);
  EXPECT_EQ(clock.GetPlayTime(), 500u);
  backend->Advance(3000);
  EXPECT_EQ(clock.GetPlayTime(), 500u);

  ASSERT_TRUE(clock.Resume(&events));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(clock.GetPlayTime(), 500u);  // on from where it stopped
  backend->Advance(250);
  EXPECT_EQ(clock.GetPlayTime(), 750u);
  EXPECT_FALSE(clock.Resume(&events));
  EXPECT_EQ(clock.GetPlayTime(), 750u);
}

TEST_F(PlayClockTest, EventsWordKeepsItsValueOverAPause) {
  PlayCLOCK clock;
  clock.Start();
  int events = 0;  // a response script had them off when the pause came
  clock.Pause(&events);
  events = 1;
  // Resuming puts back the 0 saved at the pause and overwrites the 1 written meanwhile.
  clock.Resume(&events);
  EXPECT_EQ(events, 0);
}

TEST_F(PlayClockTest, ResetFollowsTheTickCount) {
  PlayCLOCK clock;
  clock.Start();
  backend->Advance(100);
  int events = 1;
  clock.Pause(&events);
  clock.Reset();
  EXPECT_FALSE(clock.IsPaused());
  EXPECT_EQ(clock.GetPlayTime(), backend->Now());
}

TEST_F(PlayClockTest, WrapsWithTheTickCount) {
  // Brings the tick count to 2^32 - 100. The 300 ms that follow carry it past zero to 200, yet the
  // play time is 300; the paused 50 ms are left out, so 10 more give 310.
  backend->Advance(0xFFFFFFFFu - HeadlessBackend::kStartTime - 99);  // 100 ms before the wrap
  PlayCLOCK clock;
  clock.Start();
  backend->Advance(300);
  ASSERT_LT(backend->Now(), 1000u);
  EXPECT_EQ(clock.GetPlayTime(), 300u);
  int events = 1;
  clock.Pause(&events);
  backend->Advance(50);
  clock.Resume(&events);
  backend->Advance(10);
  EXPECT_EQ(clock.GetPlayTime(), 310u);
}

}  // namespace
