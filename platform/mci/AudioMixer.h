// The process's sound mixer over the backend's audio stream, and the clock
// of one playing medium.
//
// Every playing sound is a voice that adds its samples into the stream the
// backend pulls (on the audio thread under SDL, on the caller's thread as
// the virtual clock moves when headless). Voices are changed only under the
// mixer's lock.
//
// What a medium's position is, whether it still plays and when its end
// notice is due are decided by its PlayCURSOR on the backend clock, not by
// the samples rendered: headless they are exact, and under SDL the sound
// follows the clock closely enough for a player.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/win32/Types.h"

class MixVOICE {
 public:
  virtual ~MixVOICE() = default;
  // Adds frames of the output format into out (interleaved).
  virtual void Mix(float* out, int frames, const AudioFormat& format) = 0;
};

class AudioMIXER {
 public:
  static AudioMIXER& Get();
  // Adds or takes away a voice (the mixer never owns it).
  void AddVoice(MixVOICE* voice);
  void RemoveVoice(MixVOICE* voice);
  // The output format (the backend's once the stream runs).
  AudioFormat Format() const;
  void Lock();
  void Unlock();
  // How many times the backend has pulled the stream (under the lock).
  std::uint64_t Pulls() const { return pulls_; }
  // Stops the stream and forgets every voice (tests).
  void Reset();

 private:
  static void Pull(void* user, float* samples, int frames);
  // A while after the last voice went, the stream stops, so that a program
  // that sounds nothing does not keep the sound device (and its threads)
  // busy; the next voice starts it again.
  static void CALLBACK OnRest(HWND, UINT, UINT_PTR, DWORD);
  void CancelRest();
  UINT_PTR restTimer_ = 0;
  bool started_ = false;
  bool failed_ = false;
  AudioFormat format_;
  std::vector<MixVOICE*> voices_;
  std::uint64_t pulls_ = 0;
};

class MixerLOCK {
 public:
  MixerLOCK() { AudioMIXER::Get().Lock(); }
  ~MixerLOCK() { AudioMIXER::Get().Unlock(); }
  MixerLOCK(const MixerLOCK&) = delete;
  MixerLOCK& operator=(const MixerLOCK&) = delete;
};

// A voice over a source of frames at its own rate and channel count,
// resampled linearly to the output.
class StreamVOICE : public MixVOICE {
 public:
  void Mix(float* out, int frames, const AudioFormat& format) override;
  // Starts rendering at source frame from, ending before frame to.
  void Begin(std::int64_t from, std::int64_t to);
  void Halt() { playing_ = false; }
  // The same under the mixer's lock, Play also handing the voice to the mixer.
  void Play(std::int64_t from, std::int64_t to);
  void Stop();

 protected:
  // Reads up to frames interleaved frames; 0 at the end.
  virtual long ReadSource(float* dst, long frames) = 0;
  virtual void SeekSource(std::int64_t frame) = 0;
  int sourceRate_ = 44100;
  int sourceChannels_ = 2;

 private:
  bool Ensure(long count);
  std::vector<float> buffer_;
  long have_ = 0;           // frames in buffer_
  std::int64_t base_ = 0;   // source frame of buffer_[0]
  double pos_ = 0;          // source frames past base_
  std::int64_t end_ = 0;
  bool playing_ = false;
  bool eof_ = false;
};

// The clock of one medium: at rest at a position, or playing from a start
// position towards an end position since a clock time. A play with a notify
// window arms a timer for its end; at the end the cursor comes to rest and
// the notice (MM_MCINOTIFY with the code and the medium's id) is posted.
class PlayCURSOR {
 public:
  using EndHOOK = std::function<void()>;

  explicit PlayCURSOR(UINT id) : id_(id) {}
  ~PlayCURSOR();
  PlayCURSOR(const PlayCURSOR&) = delete;
  PlayCURSOR& operator=(const PlayCURSOR&) = delete;

  // Milliseconds.
  DWORD Position() const;
  bool IsPlaying() const;
  bool IsPaused() const { return paused_; }
  // Starts a play; a pending notice of an earlier play is superseded.
  void Play(DWORD from, DWORD to, HWND notify);
  // Comes to rest where it is; a pending notice is aborted (not on pause,
  // whose resume plays on towards the same notice).
  void Stop();
  void Pause();
  // Plays on from the pause; false when not paused.
  bool Resume();
  void SetPosition(DWORD ms);
  // Moves to ms keeping the state: a play goes on from there towards its
  // end and its notice, a pause stays paused there. True when it plays on.
  bool Seek(DWORD ms);
  // Plays on at a rate (1.0 normal) from where it is.
  void SetRate(double rate);
  // Waits (moving the clock) until the play has ended, or until the
  // media wait's hook gives the wait up (the play then goes on).
  void WaitForEnd();
  // Called at the end of a play, before the notice (the device halts its
  // voice there).
  void SetEndHook(EndHOOK hook) { endHook_ = std::move(hook); }
  // Posts code to the window at once (commands other than play).
  void Notify(HWND window, WPARAM code) const;

 private:
  static void OnTimer(HWND, UINT, UINT_PTR id, DWORD);
  void Arm();
  void Disarm();
  void Finish();
  // Clock milliseconds until the end of the play.
  DWORD ClockLeft() const;
  UINT id_;
  bool playing_ = false;
  bool paused_ = false;
  DWORD startClock_ = 0;
  DWORD startPos_ = 0;
  DWORD endPos_ = 0;
  DWORD restPos_ = 0;
  double rate_ = 1.0;
  HWND notify_ = nullptr;
  UINT_PTR timer_ = 0;
  EndHOOK endHook_;
};

// The clock the cursors run on.
DWORD MediaClockNow();
