/*
 * Checks the backend that runs without a screen, on a clock that moves when it is told to or when
 * a wait or an empty poll moves it. The clock starts at 1000 ms, and scheduled input, observer
 * calls and sound all hang on it, so the tests can expect exact times and counts. Other tests
 * cover the stacking and images of windows, the choice of the default backend, title encoding and
 * key names. A backend made on the stack belongs to one test; the default one is shared by the
 * process, so its test resets it before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/VirtualKeys.h"
#include "platform/backend/headless/HeadlessBackend.h"

namespace {

// The position doubles as a label by which a test tells its events apart.
BackendEvent Move(int x, int y) {
  BackendEvent e;
  e.kind = BackendEvent::Kind::MouseMove;
  e.x = x;
  e.y = y;
  return e;
}

// Names the times at which it wants to be called and records when it was. NextTime just looks at
// the front of the list; OnTime removes it, so OnTime may be called only while a time is waiting,
// and a list that was never shortened would name the same time for ever.
class RecordingObserver : public HeadlessClockObserver {
 public:
  std::vector<std::uint32_t> times;  // wanted times, consumed in order
  std::vector<std::uint32_t> seen;
  bool NextTime(std::uint32_t& t) override {
    if (times.empty()) return false;
    t = times.front();
    return true;
  }
  void OnTime(std::uint32_t now) override {
    seen.push_back(now);
    times.erase(times.begin());
  }
};

TEST(HeadlessBackend, ClockStartsAboveZeroAndMovesOnlyWhenAdvanced) {
  HeadlessBackend b;
  EXPECT_EQ(b.Now(), HeadlessBackend::kStartTime);
  EXPECT_EQ(b.Now(), HeadlessBackend::kStartTime);
  b.Advance(25);
  EXPECT_EQ(b.Now(), HeadlessBackend::kStartTime + 25);
  // A poll that finds nothing costs a millisecond, hence 26 below.
  b.EmptyPoll();
  EXPECT_EQ(b.Now(), HeadlessBackend::kStartTime + 26);
}

TEST(HeadlessBackend, ScheduledInputArrivesAtItsTimeInOrder) {
  HeadlessBackend b;
  b.Schedule(1100, Move(1, 1));
  b.Schedule(1050, Move(2, 2));
  // Due at the same time as the first one; the two must come out in the order they were scheduled,
  // 1 before 3.
  b.Schedule(1100, Move(3, 3));
  BackendEvent e;
  EXPECT_FALSE(b.PollEvent(e));
  // To 1049, one millisecond short of the earliest input.
  b.Advance(49);
  EXPECT_FALSE(b.PollEvent(e));
  b.Advance(1);
  ASSERT_TRUE(b.PollEvent(e));
  EXPECT_EQ(e.x, 2);
  EXPECT_FALSE(b.PollEvent(e));
  // A wait without a deadline moves the clock to the next scheduled input.
  EXPECT_TRUE(b.Wait(0, true));
  EXPECT_EQ(b.Now(), 1100u);
  ASSERT_TRUE(b.PollEvent(e));
  EXPECT_EQ(e.x, 1);
  ASSERT_TRUE(b.PollEvent(e));
  EXPECT_EQ(e.x, 3);
}

TEST(HeadlessBackend, WaitWithNothingToComeAnswersFalse) {
  HeadlessBackend b;
  // Without a deadline, input or observer nothing could ever end this wait, so it answers false
  // and leaves the clock alone.
  EXPECT_FALSE(b.Wait(0, true));
  EXPECT_EQ(b.Now(), HeadlessBackend::kStartTime);
  EXPECT_TRUE(b.Wait(1200, false));
  EXPECT_EQ(b.Now(), 1200u);
  // A deadline already passed does not move the clock back.
  EXPECT_TRUE(b.Wait(1100, false));
  EXPECT_EQ(b.Now(), 1200u);
}

TEST(HeadlessBackend, ObserverRunsAtEachTimeItNamesWithinAnAdvance) {
  HeadlessBackend b;
  RecordingObserver o;
  o.times = {1010, 1030, 1030, 1500};
  b.SetClockObserver(&o);
  // From 1000 to 1100: the first three times fall within the step, and 1500 stays in the list for
  // the wait below.
  b.Advance(100);
  EXPECT_EQ(b.Now(), 1100u);
  // The second 1030 names a time already reached; it runs without stalling.
  ASSERT_EQ(o.seen.size(), 3u);
  EXPECT_EQ(o.seen[0], 1010u);
  EXPECT_EQ(o.seen[1], 1030u);
  EXPECT_GE(o.seen[2], 1030u);
  // No input is scheduled; the time the observer still wants is what ends this wait.
  EXPECT_TRUE(b.Wait(0, true));
  EXPECT_EQ(b.Now(), 1500u);
  // The observer is declared after the backend and so destroyed before it; it is detached first.
  b.SetClockObserver(nullptr);
}

TEST(HeadlessBackend, NativeWindowsKeepTheirLastImageAndStacking) {
  HeadlessBackend b;
  NativeWindowSpec spec;
  spec.width = 4;
  spec.height = 3;
  std::uint32_t a = b.CreateNativeWindow(spec);
  std::uint32_t c = b.CreateNativeWindow(spec);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, c);
  // Windows that were made but not yet shown do not count as the top one.
  EXPECT_EQ(b.TopWindow(), 0u);
  b.ShowNativeWindow(a, true);
  b.ShowNativeWindow(c, true);
  EXPECT_EQ(b.TopWindow(), c);
  b.RaiseNativeWindow(a);
  EXPECT_EQ(b.TopWindow(), a);
  GdiSurface s;
  s.Resize(4, 3);
  // One marked pixel, off the diagonal, is enough to show that the picture arrives with rows and
  // columns in place.
  s.Row(1)[2] = 0x123456;
  int presents = 0;
  b.SetPresentObserver([&](std::uint32_t id, const GdiSurface& image) {
    EXPECT_EQ(id, a);
    EXPECT_EQ(image.Row(1)[2], 0x123456u);
    ++presents;
  });
  b.Present(a, s);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(b.Window(a)->image.Row(1)[2], 0x123456u);
  // With the top window gone, its record is no longer found and the other shown window takes its
  // place.
  b.DestroyNativeWindow(a);
  EXPECT_EQ(b.Window(a), nullptr);
  EXPECT_EQ(b.TopWindow(), c);
}

TEST(BackendChoice, DefaultBackendIsHeadlessWithTheVirtualScreen) {
  // Drops a backend an earlier test may have set, so that the next call has to make the default.
  ResetBackend();
  Backend& b = GetBackend();
  EXPECT_TRUE(b.IsHeadless());
  SIZE s = b.ScreenSize();
  EXPECT_EQ(s.cx, 800);
  EXPECT_EQ(s.cy, 600);
  EXPECT_EQ(GetHeadlessBackend(), &b);
  ResetBackend();
}

TEST(BackendChoice, TitleBytesBecomeUtf8AndBack) {
  const std::string gbk = "\xC4\xE3\xBA\xC3 ok";  // two Chinese characters
  const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD ok";
  EXPECT_EQ(TitleBytesToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToTitleBytes(utf8), gbk);
  // A lone lead byte is not GBK: the bytes are taken as Latin-1.
  EXPECT_EQ(TitleBytesToUtf8("a\xC4"), "a\xC3\x84");
  // A character GBK cannot hold becomes '?'.
  EXPECT_EQ(Utf8ToTitleBytes("x\xF0\x9F\x98\x80y"), "x?y");
}

// Letter case does not matter and "VK_" may be left out. An unknown or empty name gives -1, as
// does F0, since the function keys count from 1.
TEST(BackendVirtualKeys, NamesAndCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"VK_RIGHT", VK_RIGHT}, {"right", VK_RIGHT}, {"a", 'A'},        {"Z", 'Z'},
               {"7", '7'},             {"F1", VK_F1},      {"f12", VK_F12},    {"VK_ESCAPE", VK_ESCAPE},
               {"Esc", VK_ESCAPE},     {"NUMPAD5", VK_NUMPAD0 + 5}, {"VK_NEXT", VK_NEXT}, {"bogus", -1},
               {"F0", -1},             {"", -1},           {"#", -1}};
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromName(c.name), c.code) << c.name;
}

// The punctuation keys a window reports (';', '=', ',', '-', '.', '/', '`',
// '[', '\\', ']', '\'') can be pressed by an input script too, by their
// Windows names, with or without "VK_".
TEST(BackendVirtualKeys, PunctuationKeysHaveTheirWindowsNames) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"OEM_1", VK_OEM_1},         {"OEM_PLUS", VK_OEM_PLUS},     {"OEM_COMMA", VK_OEM_COMMA},
               {"OEM_MINUS", VK_OEM_MINUS}, {"OEM_PERIOD", VK_OEM_PERIOD}, {"OEM_2", VK_OEM_2},
               {"OEM_3", VK_OEM_3},         {"OEM_4", VK_OEM_4},           {"OEM_5", VK_OEM_5},
               {"OEM_6", VK_OEM_6},         {"OEM_7", VK_OEM_7}};
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyFromName(c.name), c.code) << c.name;
    // A prefix in small letters before a name in capitals must be understood as well.
    EXPECT_EQ(VirtualKeyFromName((std::string("vk_") + c.name).c_str()), c.code) << c.name;
  }
}

}  // namespace

namespace {

TEST(HeadlessBackend, SoundIsPulledAsTheVirtualClockAdvances) {
  HeadlessBackend b;
  struct Source {
    int calls = 0;
    long frames = 0;
  } source;
  // Captures nothing: its counters reach it through the user pointer given to StartAudio, so the
  // source must live as long as the sound runs.
  AudioPull pull = [](void* user, float* samples, int frames) {
    auto* s = static_cast<Source*>(user);
    ++s->calls;
    s->frames += frames;
    // Two samples a frame, which fits the two channels asked for below.
    for (int i = 0; i < frames * 2; ++i) samples[i] = 0.5f;
  };
  AudioFormat f;
  f.rate = 8000;
  f.channels = 2;
  ASSERT_TRUE(b.StartAudio(f, pull, &source));
  EXPECT_EQ(b.AudioOutFormat().rate, 8000);
  long observed = 0;
  b.SetAudioObserver([&](const float* samples, int frames) {
    EXPECT_EQ(samples[0], 0.5f);
    observed += frames;
  });
  // 100 ms at 8000 frames a second are 800 frames, pulled 80 at a time.
  b.Advance(100);
  EXPECT_EQ(source.frames, 800);
  EXPECT_EQ(source.calls, 10);  // blocks of 10 ms
  EXPECT_EQ(observed, 800);
  // Steps shorter than a block are not rounded up or lost: each brings 8 frames, 816 in all.
  b.Advance(1);
  b.Advance(1);
  EXPECT_EQ(source.frames, 816);
  b.StopAudio();
  // Time passing after the stop must not call the source again.
  b.Advance(100);
  EXPECT_EQ(source.frames, 816);
  AudioFormat bad;
  // A format without channels is refused.
  bad.channels = 0;
  EXPECT_FALSE(b.StartAudio(bad, pull, &source));
}

}  // namespace
