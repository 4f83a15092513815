// The headless run: plays the program on the virtual clock, feeds it input
// from a script, writes PNG frames and ends the run after a virtual time or
// a number of frames. It hangs off the headless backend's clock, so the
// program's own message loop drives it: every wait of the loop moves the
// clock to the next timer, input or frame time.
//
// Input script lines (times are virtual milliseconds from the start of the
// run; input due before the title's window first shows is held until it
// shows; '#' starts a comment). Points are pixels of the frames written: x and
// y from the top-left corner of the image of the window on top (its client
// area, with the menu bar above it when it has one), wherever the window
// stands on the screen:
//   t=1200 click 100 200     left press and release at a point
//   t=1250 dblclick 100 200  two clicks in a row
//   t=1300 move 10 20        pointer move
//   t=1400 down 5 5          left press;  up 5 5  left release
//   t=1410 rdown 5 5         right press; rup 5 5, rclick 5 5
//   t=1450 drag 5 5 90 40    left press at the first point, then eight moves 20 ms apart
//                            to the second and the release 20 ms after the last
//   t=1500 key VK_RIGHT      key press and release (keydown/keyup alone too)
//   t=1550 key ctrl+shift+A  the same with modifiers held around it (ctrl, shift, alt)
//   t=1600 char a            typed text, each character of the word (WM_CHAR in the
//                            title encoding, a byte a message)
//   t=1650 char U+0020       the character of that code (a blank, '#', a tab)
// The text is UTF-8; a byte-order mark before it is skipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "platform/backend/headless/HeadlessBackend.h"

struct HeadlessRunOptions {
  std::int64_t untilMs = -1;  // end after this much virtual time (-1: not set)
  int frames = -1;            // end after this many frames (-1: not set)
  std::string outDir;         // where frame-NNNNN.png go; empty: no files
  std::uint32_t everyMs = 0;  // 0: a frame at every repaint; else one every so many ms
  std::string eventsFile;     // input script, or empty
  std::string audioFile;      // the sound output of the run as a wave file, or empty
};

// Virtual time a run lasts when neither an end time nor a frame count is set.
constexpr std::int64_t kDefaultHeadlessRunMs = 5000;
// A run that waits for a number of frames ends after this much virtual time
// even when they never come.
constexpr std::int64_t kLongestHeadlessRunMs = 600000;
// Virtual time after the end of the run at which a program that ignores
// WM_QUIT is stopped.
constexpr std::uint32_t kHeadlessWatchdogMs = 60000;

struct ScriptedInput {
  std::uint32_t time = 0;
  BackendEvent event;
};

// Parses an input script. On error answers false with "line N: ..." in error.
bool ParseInputScript(const std::string& text, std::vector<ScriptedInput>& out, std::string& error);

class HeadlessRun : public HeadlessClockObserver {
 public:
  HeadlessRun() = default;
  ~HeadlessRun() override;
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // Attaches to the backend: schedules the input, watches the clock and the
  // presents. Answers false with a message when the script cannot be read
  // or the sound output cannot be written (then OutputUnwritable()).
  bool Start(HeadlessBackend& backend, const HeadlessRunOptions& options, std::string& error);
  // Whether the last Start failed on an output it could not write rather
  // than on its input.
  bool OutputUnwritable() const { return outputUnwritable_; }
  // Detaches from the backend.
  void Stop();

  // SIGINT and SIGTERM end the run as its end time does (frames written so
  // far stay, the program shuts down through WM_QUIT); a second signal while
  // it ends is not caught.
  static void CatchStopSignals();
  // Tests: forget a signal that came.
  static void ResetStopSignal();

  bool Finished() const { return finished_; }
  int FramesWritten() const { return frames_; }
  // A frame could not be written; the run ended there.
  bool FrameLost() const { return frameLost_; }
  // The sound output (--audio) could not be written whole; known once the
  // run stopped (the message said why).
  bool AudioLost() const { return audioLost_; }
  const std::string& LastFramePath() const { return lastFrame_; }

  bool NextTime(std::uint32_t& time) override;
  void OnTime(std::uint32_t now) override;

 private:
  void TakeFrame(const GdiSurface& image);
  void Finish();
  // The title's window showed its first picture: the held input is due.
  void Shown();
  // Whether the run's own end time (the until time, else the longest run)
  // has come.
  bool EndPassed(std::uint32_t now) const;
  // When the run ends (ms from its start): its own end time once the window
  // has shown (the longest run while it has not, when that time has passed),
  // never before the held input has come and been taken in.
  std::int64_t EndMs(std::uint32_t now) const;
  // The sound output: each block the backend pulls, put at its time of the
  // run; the file is completed (silence up to the end of the run, sizes in
  // its header) when the run is stopped.
  void RecordAudio(const float* samples, int frames);
  void WriteAudioFrames(const float* samples, std::uint64_t frames);
  // Frames of sound from the start of the run to a clock time.
  std::int64_t FramesOfRun(std::uint32_t until) const;
  void CloseAudio();

  HeadlessBackend* backend_ = nullptr;
  HeadlessRunOptions options_;
  std::uint32_t start_ = 0;
  std::uint32_t nextFrame_ = 0;
  std::uint32_t finishedAt_ = 0;
  bool finished_ = false;
  bool frameLost_ = false;
  bool audioLost_ = false;
  int audioErrno_ = 0;
  int frames_ = 0;
  std::string lastFrame_;
  // What writing a frame needs, had at the start of the run (so frames go
  // on when the title has taken the memory): the encoder and the path.
  PngWRITER png_;
  std::string framePath_;
  // Input waits until the title's window has shown; a run does not end
  // before it has (unless it never does).
  std::vector<ScriptedInput> held_;
  bool shown_ = false;
  // When the held input comes (ms from the start of the run; -1: none).
  std::int64_t heldAtMs_ = -1;
  std::FILE* audio_ = nullptr;
  AudioFormat audioFormat_;
  std::uint64_t audioFrames_ = 0;       // frames written to the file
  std::uint32_t audioStreamStart_ = 0;  // the stream the frames came from
  std::uint64_t audioStreamFrames_ = 0; // frames of that stream seen
  bool audioStreamKnown_ = false;
  bool outputUnwritable_ = false;
};
