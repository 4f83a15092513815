#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/backend/HeadlessRun.h"
#include "platform/backend/PngFile.h"
#include "platform/backend/StopRequest.h"
#include "platform/backend/VirtualKeys.h"

namespace {

using K = BackendEvent::Kind;

std::filesystem::path TempFolder(const char* name) {
  auto p = std::filesystem::temp_directory_path() / (std::string("qz-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

TEST(HeadlessInputScript, LinesBecomeTimedEvents) {
  std::vector<ScriptedInput> in;
  std::string error;
  ASSERT_TRUE(ParseInputScript("# comment\n"
                               "t=1200 click 100 200\n"
                               "\n"
                               "t=1300 move 10 20   # trailing comment\n"
                               "t=1400 rdown 5 6\n"
                               "t=1500 key VK_RIGHT\n"
                               "t=1600 char ab\n",
                               in, error))
      << error;
  ASSERT_EQ(in.size(), 10u);
  EXPECT_EQ(in[0].time, 1200u);
  EXPECT_EQ(in[0].event.kind, K::MouseMove);
  EXPECT_EQ(in[1].event.kind, K::MouseDown);
  EXPECT_EQ(in[1].event.button, 1);
  EXPECT_EQ(in[1].event.x, 100);
  EXPECT_EQ(in[1].event.y, 200);
  EXPECT_EQ(in[2].event.kind, K::MouseUp);
  EXPECT_EQ(in[3].time, 1300u);
  EXPECT_EQ(in[3].event.kind, K::MouseMove);
  EXPECT_EQ(in[5].event.kind, K::MouseDown);
  EXPECT_EQ(in[5].event.button, 2);
  EXPECT_EQ(in[6].event.kind, K::KeyDown);
  EXPECT_EQ(in[6].event.vk, static_cast<unsigned>(VK_RIGHT));
  EXPECT_EQ(in[7].event.kind, K::KeyUp);
  EXPECT_EQ(in[8].event.kind, K::Char);
  EXPECT_EQ(in[8].event.ch, static_cast<unsigned>('a'));
  EXPECT_EQ(in[9].event.kind, K::Char);
  EXPECT_EQ(in[9].time, 1600u);
}

TEST(HeadlessInputScript, DragsAndModifiedKeys) {
  std::vector<ScriptedInput> in;
  std::string error;
  ASSERT_TRUE(ParseInputScript("t=10 drag 0 0 80 -40\nt=20 key ctrl+Shift+A\nt=30 keydown alt+F4\n", in, error))
      << error;
  // Drag: a move, the press, eight moves, the release.
  ASSERT_EQ(in.size(), 11u + 6u + 3u);
  EXPECT_EQ(in[1].event.kind, K::MouseDown);
  EXPECT_EQ(in[5].event.kind, K::MouseMove);
  EXPECT_EQ(in[5].event.x, 40);
  EXPECT_EQ(in[5].event.y, -20);
  EXPECT_EQ(in[5].time, 10u + 4 * 20);
  EXPECT_EQ(in[10].time, 10u + 9 * 20);
  EXPECT_EQ(in[9].event.x, 80);
  EXPECT_EQ(in[10].event.kind, K::MouseUp);
  EXPECT_EQ(in[10].event.y, -40);
  const unsigned keys[] = {VK_CONTROL, VK_SHIFT, 'A', 'A', VK_SHIFT, VK_CONTROL, VK_MENU, VK_F4, VK_MENU};
  const K kinds[] = {K::KeyDown, K::KeyDown, K::KeyDown, K::KeyUp, K::KeyUp, K::KeyUp, K::KeyDown, K::KeyDown, K::KeyUp};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(in[11 + i].event.vk, keys[i]) << i;
    EXPECT_EQ(in[11 + i].event.kind, kinds[i]) << i;
  }
  EXPECT_EQ(in[17].time, 30u);
}

// Typed text reaches the program in the title encoding, a byte an event, as
// from a keyboard: each character of a word, or the one character a code
// names (so also a blank, '#' and a tab), from a file with or without a
// byte-order mark, CR LF line ends, tabs and a last line end.
TEST(HeadlessInputScript, CharTypesWordsAndCodesInTheTitleEncoding) {
  struct Case {
    const char* text;
    std::vector<unsigned> bytes;
  } cases[] = {
      {"t=1 char a\n", {'a'}},
      {"t=1 char ab\n", {'a', 'b'}},
      {"t=1 char U+0020\n", {' '}},
      {"t=1 char u+23\n", {'#'}},
      {"t=1 char U+0009\n", {'\t'}},
      {"t=1 char U+000D\n", {'\r'}},
      {"t=1 char U+4E2D\n", {0xD6, 0xD0}},
      {"t=1 char \xE4\xB8\xAD\xE6\x96\x87\n", {0xD6, 0xD0, 0xCE, 0xC4}},
      {"t=1 char U+\n", {'U', '+'}},
      {"t=1 char U+00412\n", {0xA7, 0xA3}},
      {"t=1 char U+0041x\n", {'U', '+', '0', '0', '4', '1', 'x'}},
      {"\xEF\xBB\xBFt=1 char a\n", {'a'}},
      {"\xEF\xBB\xBF\r\nt=1 char U+0020\r\n", {' '}},
      {"t=1\tchar\tz", {'z'}},
      {"t=1 char b\r", {'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptedInput> in;
    std::string error;
    ASSERT_TRUE(ParseInputScript(c.text, in, error)) << error;
    std::vector<unsigned> bytes;
    for (const ScriptedInput& s : in) {
      EXPECT_EQ(s.event.kind, K::Char);
      EXPECT_EQ(s.time, 1u);
      bytes.push_back(s.event.ch);
    }
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(HeadlessInputScript, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"click 1 2\n", "line 1: expected t=MS at the start"},
      {"t=5 click 1\n", "line 1: click needs X Y"},
      {"\nt=5 key VK_NOPE\n", "line 2: unknown key VK_NOPE"},
      {"t=5 jump\n", "line 1: unknown action jump"},
      {"t=-5 move 1 1\n", "line 1: expected t=MS at the start"},
      {"t=5\n", "line 1: missing action"},
      {"t=5 drag 1 2 3\n", "line 1: drag needs X1 Y1 X2 Y2"},
      {"t=5 key meta+A\n", "line 1: unknown modifier meta"},
      {"t=5 char\n", "line 1: char needs one character, or U+ and its code (U+0020 a space)"},
      {"t=5 char a b\n", "line 1: char needs one character, or U+ and its code (U+0020 a space)"},
      {"t=5 char  # a blank\n", "line 1: char needs one character, or U+ and its code (U+0020 a space)"},
      {"t=5 char U+0000\n", "line 1: U+0000 is no character"},
      {"t=5 char U+DC00\n", "line 1: U+DC00 is no character"},
      {"t=5 char U+110000\n", "line 1: U+110000 is no character"},
      {"t=1 char a\nt=5 char U+1F600\n", "line 2: the title encoding has no character for U+1F600"},
      {"t=5 char \xF0\x9F\x98\x80\n", "line 1: the title encoding has no character for \xF0\x9F\x98\x80"},
      {"t=5 char \xFF\n", "line 1: the title encoding has no character for \xFF"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFt=5 char a\n", "line 1: expected t=MS at the start"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedInput> in;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, in, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(HeadlessRunDriver, WritesAFrameAtEachPresentAndEndsAfterTheCount) {
  auto folder = TempFolder("frames");
  HeadlessBackend b;
  HeadlessRunOptions o;
  o.frames = 2;
  o.outDir = folder.string();
  HeadlessRun run;
  std::string error;
  ASSERT_TRUE(run.Start(b, o, error)) << error;
  NativeWindowSpec spec;
  std::uint32_t w = b.CreateNativeWindow(spec);
  b.ShowNativeWindow(w, true);
  GdiSurface s;
  s.Resize(6, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) s.Row(y)[x] = x < 3 ? 0xFF0000 : 0x0000FF;
  }
  b.Present(w, s);
  EXPECT_FALSE(run.Finished());
  s.Row(0)[0] = 0x00FF00;
  b.Present(w, s);
  EXPECT_TRUE(run.Finished());
  b.Present(w, s);  // after the end nothing more is written
  EXPECT_EQ(run.FramesWritten(), 2);
  BackendEvent e;
  ASSERT_TRUE(b.PollEvent(e));
  EXPECT_EQ(e.kind, K::Quit);

  GdiSurface back;
  ASSERT_TRUE(ReadPngFile((folder / "frame-00001.png").string(), back));
  ASSERT_EQ(back.width, 6);
  ASSERT_EQ(back.height, 4);
  EXPECT_EQ(back.Row(0)[0], 0x00FF00u);
  EXPECT_EQ(back.Row(3)[2], 0xFF0000u);
  EXPECT_EQ(back.Row(3)[5], 0x0000FFu);
  EXPECT_TRUE(std::filesystem::exists(folder / "frame-00000.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "frame-00002.png"));
  std::filesystem::remove_all(folder);
}

// SIGTERM and SIGINT end the run at the next look at the clock, long before
// its end time; the signals are caught once.
TEST(HeadlessRunDriver, StopSignalsEndTheRun) {
  for (int sig : {SIGTERM, SIGINT}) {
    HeadlessRun::ResetStopSignal();
    HeadlessBackend b;
    HeadlessRunOptions o;
    o.untilMs = 100000;
    HeadlessRun run;
    std::string error;
    ASSERT_TRUE(run.Start(b, o, error)) << error;
    const std::uint32_t start = b.Now();
    b.Advance(10);
    EXPECT_FALSE(run.Finished());
    HeadlessRun::CatchStopSignals();
    std::raise(sig);
    b.Advance(10);
    EXPECT_TRUE(run.Finished()) << "signal " << sig;
    EXPECT_LT(b.Now() - start, 1000u);
    BackendEvent e;
    ASSERT_TRUE(b.PollEvent(e));
    EXPECT_EQ(e.kind, K::Quit);
    run.Stop();
  }
  HeadlessRun::ResetStopSignal();
}

// Microseconds of the clock (the process's processor time or real time).
long long Microseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// After a stop signal, a process that spins (seconds of processor time)
// and one that waits for nothing (no processor time for a second) are
// ended as the signal ends them; one that is only slow to end (twenty
// milliseconds of work now and then, for two seconds of real time, as a
// busy machine leaves it) ends by itself, and so does one that a busy
// machine gives no processor time at all for three seconds (it shares its
// one processor, at the lowest priority, with a spinning process).
TEST(StopRequestLastResort, BusyAndWaitingProgramsAreEndedSlowOnesAreNot) {
  enum WAY { kSpins, kWaits, kSlow, kStarved };
  const struct {
    const char* name;
    WAY way;
    bool ended;
  } cases[] = {{"spins", kSpins, true}, {"waits", kWaits, true}, {"slow", kSlow, false}, {"starved", kStarved, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CatchStopSignals();
      std::raise(SIGTERM);
      if (c.way == kSpins)
        for (;;) Microseconds(CLOCK_PROCESS_CPUTIME_ID);
      if (c.way == kWaits)
        for (;;) pause();
      if (c.way == kStarved) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(3);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(3);
        if (fork() == 0) {
          const long long until = Microseconds(CLOCK_MONOTONIC) + 3000000;
          while (Microseconds(CLOCK_MONOTONIC) < until) {
          }
          // The machine gives the program its share again (on a machine
          // busy with others it would otherwise wait for ever).
          const sched_param usual{};
          sched_setscheduler(getppid(), SCHED_OTHER, &usual);
          _exit(0);
        }
        const sched_param lowest{};
        if (sched_setscheduler(0, SCHED_IDLE, &lowest) != 0) _exit(3);
        const long long until = Microseconds(CLOCK_PROCESS_CPUTIME_ID) + 200000;
        while (Microseconds(CLOCK_PROCESS_CPUTIME_ID) < until) {
        }
        StopRequestHandled();
        _exit(0);
      }
      const long long end = Microseconds(CLOCK_MONOTONIC) + 2000000;
      while (Microseconds(CLOCK_MONOTONIC) < end) {
        const long long until = Microseconds(CLOCK_PROCESS_CPUTIME_ID) + 20000;
        while (Microseconds(CLOCK_PROCESS_CPUTIME_ID) < until) {
        }
        usleep(100000);
      }
      StopRequestHandled();
      _exit(0);
    }
    // The bound only tells "ends" from "runs on".
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done != child; ++i) {
      done = waitpid(child, &status, WNOHANG);
      if (done != child) usleep(100000);
    }
    const bool stillRunning = done != child;
    if (stillRunning) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    // The child shares this process's stop pipe when an earlier test made
    // it (fork keeps it): the byte its signal wrote there is taken out, or
    // this process's waits would end at once with no stop standing.
    ResetStopRequest();
    if (stillRunning) {
      ADD_FAILURE() << "still running";
      continue;
    }
    if (c.ended) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
  }
}

// Makes a window, shows it and presents the picture s (2 x 2) in it.
std::uint32_t ShowWindowOf(HeadlessBackend& b, GdiSurface& s) {
  NativeWindowSpec spec;
  std::uint32_t w = b.CreateNativeWindow(spec);
  b.ShowNativeWindow(w, true);
  s.Resize(2, 2);
  b.Present(w, s);
  return w;
}

// Run options of an end time, frames written to the folder and the input
// script given, kept in the folder.
HeadlessRunOptions WithInput(const std::filesystem::path& folder, std::int64_t untilMs, const char* script) {
  std::ofstream(folder / "input.txt") << script;
  HeadlessRunOptions o;
  o.untilMs = untilMs;
  o.outDir = folder.string();
  o.eventsFile = (folder / "input.txt").string();
  return o;
}

TEST(HeadlessRunDriver, EveryAndUntilFollowTheVirtualClock) {
  HeadlessBackend b;
  GdiSurface s;
  const std::uint32_t w = ShowWindowOf(b, s);

  auto folder = TempFolder("every");
  HeadlessRunOptions o = WithInput(folder, 100, "t=30 click 4 5\n");
  o.everyMs = 40;
  HeadlessRun run;
  std::string error;
  ASSERT_TRUE(run.Start(b, o, error)) << error;
  const std::uint32_t start = b.Now();
  // Presents do not make frames when frames are taken by time.
  b.Present(w, s);
  EXPECT_EQ(run.FramesWritten(), 0);
  std::vector<BackendEvent> got;
  while (!run.Finished()) {
    ASSERT_TRUE(b.Wait(0, true));
    BackendEvent e;
    while (b.PollEvent(e)) {
      if (e.kind != K::Quit) {
        EXPECT_EQ(b.Now(), start + 30);
      }
      got.push_back(e);
    }
  }
  EXPECT_EQ(b.Now(), start + 100);
  EXPECT_EQ(run.FramesWritten(), 2);  // at 40 and 80
  BackendEvent e;
  while (b.PollEvent(e)) got.push_back(e);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].kind, K::MouseDown);
  EXPECT_EQ(got[1].x, 4);
  EXPECT_EQ(got[3].kind, K::Quit);
  std::filesystem::remove_all(folder);
}

// Input due before the window on top first shows is held until it shows,
// in its order, and comes once the program has taken in its first picture
// and waits (a millisecond later); input due later keeps its time. A run
// whose end comes before the window shows ends with its first picture, once
// the held input has come and the program has waited again.
TEST(HeadlessRunDriver, InputAndTheEndWaitForTheFirstPicture) {
  auto folder = TempFolder("held");
  HeadlessBackend b;
  HeadlessRunOptions o = WithInput(folder, 50, "t=10 key A\nt=20 click 1 1\nt=200 key B\n");
  HeadlessRun run;
  std::string error;
  ASSERT_TRUE(run.Start(b, o, error)) << error;
  const std::uint32_t start = b.Now();
  b.Advance(120);
  BackendEvent e;
  EXPECT_FALSE(b.PollEvent(e)) << "no window yet";
  EXPECT_FALSE(run.Finished());
  GdiSurface s;
  ShowWindowOf(b, s);
  EXPECT_EQ(run.FramesWritten(), 1);
  std::vector<BackendEvent::Kind> kinds;
  EXPECT_FALSE(b.PollEvent(e)) << "input came with the picture, before the program waited";
  EXPECT_EQ(b.Now(), start + 120);
  ASSERT_TRUE(b.Wait(0, true));
  EXPECT_FALSE(run.Finished()) << "the run ended with the held input";
  EXPECT_EQ(b.Now(), start + 121);
  while (b.PollEvent(e)) kinds.push_back(e.kind);
  ASSERT_TRUE(b.Wait(0, true));
  EXPECT_TRUE(run.Finished());
  EXPECT_EQ(b.Now(), start + 122);
  while (b.PollEvent(e)) kinds.push_back(e.kind);
  const std::vector<BackendEvent::Kind> want = {K::KeyDown, K::KeyUp, K::MouseMove, K::MouseDown, K::MouseUp, K::Quit};
  EXPECT_EQ(kinds, want);
  std::filesystem::remove_all(folder);
}

TEST(HeadlessRunDriver, FramesThatNeverComeEndTheRunAfterTheLongestTime) {
  HeadlessBackend b;
  HeadlessRunOptions o;
  o.frames = 3;
  HeadlessRun run;
  std::string error;
  ASSERT_TRUE(run.Start(b, o, error));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(b.Wait(0, true));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(run.Finished());
  EXPECT_EQ(b.Now(), HeadlessBackend::kStartTime + kLongestHeadlessRunMs);
  EXPECT_NE(err.find("only 0 of 3 frames"), std::string::npos) << err;
}

TEST(HeadlessRunDriver, MissingInputFileIsAnError) {
  HeadlessBackend b;
  HeadlessRunOptions o;
  o.eventsFile = "/nonexistent/input.txt";
  HeadlessRun run;
  std::string error;
  EXPECT_FALSE(run.Start(b, o, error));
  EXPECT_NE(error.find("/nonexistent/input.txt"), std::string::npos);
  EXPECT_FALSE(run.OutputUnwritable()) << "an input that cannot be read is no output that cannot be written";
}

// A source of sound whose every sample is the number of frames it has made
// before (both channels).
struct CountingSOUND {
  static void Pull(void* user, float* samples, int frames) {
    auto* self = static_cast<CountingSOUND*>(user);
    for (int i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] = static_cast<float>(++self->made);
  }
  int made = 0;
};

// The sound output kept by a run: the samples of each stream at the time
// the stream started (silence before it and between streams), the file as
// long as the run, a wave file of 32-bit float samples at the stream's
// rate.
TEST(HeadlessRunDriver, TheSoundOutputIsKeptAtItsTimesForTheLengthOfTheRun) {
  auto folder = TempFolder("audio");
  HeadlessBackend b;
  GdiSurface s;
  ShowWindowOf(b, s);
  HeadlessRunOptions o;
  o.untilMs = 100;
  o.audioFile = (folder / "heard.wav").string();
  HeadlessRun run;
  std::string error;
  ASSERT_TRUE(run.Start(b, o, error)) << error;
  b.Advance(30);
  CountingSOUND first, second;
  ASSERT_TRUE(b.StartAudio(AudioFormat{}, &CountingSOUND::Pull, &first));
  b.Advance(20);
  b.StopAudio();
  b.Advance(10);
  ASSERT_TRUE(b.StartAudio(AudioFormat{}, &CountingSOUND::Pull, &second));
  while (!run.Finished()) ASSERT_TRUE(b.Wait(0, true));
  b.Advance(50);  // after the end: not kept
  run.Stop();
  b.StopAudio();

  std::ifstream in(folder / "heard.wav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 58u + 4410u * 8u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
  };
  EXPECT_EQ(u32(20) & 0xFFFF, 3u) << "float samples";
  EXPECT_EQ(u32(20) >> 16, 2u) << "channels";
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(46), 4410u) << "frames";
  EXPECT_EQ(bytes.substr(50, 4), "data");
  EXPECT_EQ(u32(54), 4410u * 8u);
  std::vector<float> left(4410);
  for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 58 + 8 * i, 4);
  EXPECT_EQ(left[0], 0.0f);
  EXPECT_EQ(left[1322], 0.0f);
  EXPECT_EQ(left[1323], 1.0f) << "the first stream starts at 30 ms";
  EXPECT_EQ(left[2204], 882.0f);
  EXPECT_EQ(left[2205], 0.0f) << "and stops at 50 ms";
  EXPECT_EQ(left[2645], 0.0f);
  EXPECT_EQ(left[2646], 1.0f) << "the second starts at 60 ms";
  EXPECT_EQ(left[4409], 1764.0f);
  std::filesystem::remove_all(folder);
}

TEST(HeadlessRunDriver, ASoundOutputThatCannotBeWrittenIsAnError) {
  HeadlessBackend b;
  HeadlessRunOptions o;
  o.audioFile = "/nonexistent/heard.wav";
  HeadlessRun run;
  std::string error;
  EXPECT_FALSE(run.Start(b, o, error));
  EXPECT_NE(error.find("/nonexistent/heard.wav"), std::string::npos) << error;
  EXPECT_TRUE(run.OutputUnwritable());
}

TEST(BackendPngFile, DamagedOrMissingFilesAreRefused) {
  auto folder = TempFolder("png");
  GdiSurface s;
  EXPECT_FALSE(ReadPngFile((folder / "none.png").string(), s));
  std::ofstream(folder / "bad.png") << "\x89PNG\r\n\x1a\nthis is not a picture";
  EXPECT_FALSE(ReadPngFile((folder / "bad.png").string(), s));
  GdiSurface empty;
  EXPECT_FALSE(WritePngFile((folder / "empty.png").string(), empty));
  std::filesystem::remove_all(folder);
}

}  // namespace
