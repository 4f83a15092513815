#include "platform/mci/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "platform/mci/Mci.h"
#include "platform/user/Message.h"

namespace {

// How long the sound stream runs on after its last voice went.
constexpr UINT kMixerRestAfterMs = 5000;

}  // namespace

AudioMIXER& AudioMIXER::Get() {
  // Never destroyed: devices still open while the process ends take their
  // voices out of it from their own destructors.
  static AudioMIXER* mixer = new AudioMIXER;
  return *mixer;
}

void AudioMIXER::Pull(void* user, float* samples, int frames) {
  auto* self = static_cast<AudioMIXER*>(user);
  ++self->pulls_;
  std::memset(samples, 0, sizeof(float) * static_cast<std::size_t>(frames) * self->format_.channels);
  // The backend pulls with its audio lock held, the same lock that guards
  // the voice list.
  // This runs on the audio device's thread, where nothing would catch what
  // a voice throws: a voice that runs out of memory leaves the rest of the
  // buffer silent.
  try {
    for (MixVOICE* v : self->voices_) v->Mix(samples, frames, self->format_);
  } catch (const std::bad_alloc&) {
  }
  // A sample that is no number (a decoder's fault) is silence, never a
  // value handed to the sound device.
  for (int i = 0; i < frames * self->format_.channels; ++i)
    samples[i] = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
}

void AudioMIXER::AddVoice(MixVOICE* voice) {
  CancelRest();
  if (!started_ && !failed_) {
    Backend& backend = GetBackend();
    AudioFormat want;
    if (backend.StartAudio(want, &AudioMIXER::Pull, this)) {
      format_ = backend.AudioOutFormat();
      started_ = true;
    } else {
      // No sound device: media still run on the clock, silently.
      failed_ = true;
    }
  }
  MixerLOCK lock;
  if (std::find(voices_.begin(), voices_.end(), voice) == voices_.end()) voices_.push_back(voice);
}

void AudioMIXER::RemoveVoice(MixVOICE* voice) {
  {
    MixerLOCK lock;
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
  }
  if (voices_.empty() && started_ && !restTimer_) restTimer_ = SetTimer(nullptr, 0, kMixerRestAfterMs, &OnRest);
}

void AudioMIXER::CancelRest() {
  if (restTimer_) KillTimer(nullptr, restTimer_);
  restTimer_ = 0;
}

void CALLBACK AudioMIXER::OnRest(HWND, UINT, UINT_PTR, DWORD) {
  AudioMIXER& mixer = Get();
  mixer.CancelRest();
  if (!mixer.voices_.empty() || !mixer.started_) return;
  if (HasBackend()) GetBackend().StopAudio();
  mixer.started_ = false;
}

AudioFormat AudioMIXER::Format() const { return format_; }

void AudioMIXER::Lock() {
  if (started_ && HasBackend()) GetBackend().LockAudio();
}
void AudioMIXER::Unlock() {
  if (started_ && HasBackend()) GetBackend().UnlockAudio();
}

void AudioMIXER::Reset() {
  CancelRest();
  if (started_ && HasBackend()) GetBackend().StopAudio();
  started_ = false;
  failed_ = false;
  voices_.clear();
  format_ = AudioFormat{};
}

// ---- StreamVOICE

void StreamVOICE::Begin(std::int64_t from, std::int64_t to) {
  SeekSource(from);
  buffer_.clear();
  have_ = 0;
  base_ = from;
  pos_ = 0;
  end_ = to;
  eof_ = false;
  playing_ = true;
}

void StreamVOICE::Play(std::int64_t from, std::int64_t to) {
  {
    MixerLOCK lock;
    Begin(from, to);
  }
  AudioMIXER::Get().AddVoice(this);
}

void StreamVOICE::Stop() {
  MixerLOCK lock;
  Halt();
}

bool StreamVOICE::Ensure(long count) {
  const int ch = std::max(1, sourceChannels_);
  while (have_ < count && !eof_) {
    const long chunk = 2048;
    buffer_.resize(static_cast<std::size_t>(have_ + chunk) * ch);
    long got = ReadSource(buffer_.data() + static_cast<std::size_t>(have_) * ch, chunk);
    if (got <= 0) {
      eof_ = true;
      got = 0;
    }
    have_ += got;
    buffer_.resize(static_cast<std::size_t>(have_) * ch);
  }
  return have_ >= count;
}

void StreamVOICE::Mix(float* out, int frames, const AudioFormat& format) {
  if (!playing_ || format.rate <= 0) return;
  const int ch = std::max(1, sourceChannels_);
  const double step = static_cast<double>(sourceRate_) / format.rate;
  for (int i = 0; i < frames; ++i) {
    long idx = static_cast<long>(pos_);
    if (base_ + idx >= end_ || !Ensure(idx + 1)) {
      playing_ = false;
      return;
    }
    const bool next = Ensure(idx + 2);
    const float t = static_cast<float>(pos_ - idx);
    for (int c = 0; c < format.channels; ++c) {
      const int sc = std::min(c, ch - 1);
      const float a = buffer_[static_cast<std::size_t>(idx) * ch + sc];
      const float b = next ? buffer_[static_cast<std::size_t>(idx + 1) * ch + sc] : a;
      out[static_cast<std::size_t>(i) * format.channels + c] += a + (b - a) * t;
    }
    pos_ += step;
    if (pos_ > 8192) {
      // Drop what has been played. A source many times faster than the
      // output (a header claiming hundreds of millions of samples a second)
      // steps past everything buffered: all of it goes, and the next read
      // goes on where the buffer ended.
      const long drop = std::min(static_cast<long>(pos_) - 1, have_);
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop) * ch);
      have_ -= drop;
      base_ += drop;
      pos_ -= static_cast<double>(drop);
    }
  }
}

// ---- PlayCURSOR

DWORD MediaClockNow() { return GetBackend().Now(); }

namespace {
std::map<UINT_PTR, PlayCURSOR*>& Timers() {
  static std::map<UINT_PTR, PlayCURSOR*> timers;
  return timers;
}
}  // namespace

PlayCURSOR::~PlayCURSOR() { Disarm(); }

DWORD PlayCURSOR::Position() const {
  if (!playing_) return restPos_;
  const double elapsed = static_cast<double>(MediaClockNow() - startClock_) * rate_;
  const DWORD span = endPos_ - startPos_;
  return elapsed >= span ? endPos_ : startPos_ + static_cast<DWORD>(elapsed);
}

bool PlayCURSOR::IsPlaying() const { return playing_ && Position() < endPos_; }

DWORD PlayCURSOR::ClockLeft() const {
  return static_cast<DWORD>(std::ceil(static_cast<double>(endPos_ - Position()) / rate_));
}

void PlayCURSOR::SetRate(double rate) {
  if (rate <= 0) return;
  if (playing_) {
    startPos_ = Position();
    startClock_ = MediaClockNow();
  }
  rate_ = rate;
  if (playing_) Arm();
}

void PlayCURSOR::Notify(HWND window, WPARAM code) const {
  if (window) PostMessageA(window, MM_MCINOTIFY, code, static_cast<LPARAM>(id_));
}

void PlayCURSOR::Play(DWORD from, DWORD to, HWND notify) {
  Disarm();
  if (notify_) Notify(notify_, MCI_NOTIFY_SUPERSEDED);
  notify_ = notify;
  paused_ = false;
  playing_ = true;
  startPos_ = from;
  endPos_ = std::max(from, to);
  restPos_ = from;
  startClock_ = MediaClockNow();
  Arm();
}

void PlayCURSOR::Arm() {
  Disarm();
  const DWORD left = ClockLeft();
  // Without a notice the end is still marked, so the device halts its voice.
  timer_ = SetTimer(nullptr, 0, std::max<DWORD>(left, 1), &PlayCURSOR::OnTimer);
  if (timer_) Timers()[timer_] = this;
}

void PlayCURSOR::Disarm() {
  if (!timer_) return;
  KillTimer(nullptr, timer_);
  Timers().erase(timer_);
  timer_ = 0;
}

void PlayCURSOR::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  PlayCURSOR* self = it->second;
  if (self->playing_ && self->IsPlaying()) {
    // Fired early (a coarse clock): wait for the rest.
    self->Arm();
    return;
  }
  self->Finish();
}

void PlayCURSOR::Finish() {
  Disarm();
  if (!playing_) return;
  restPos_ = endPos_;
  playing_ = false;
  if (endHook_) endHook_();
  HWND window = notify_;
  notify_ = nullptr;
  Notify(window, MCI_NOTIFY_SUCCESSFUL);
}

void PlayCURSOR::Stop() {
  restPos_ = Position();
  const bool wasActive = playing_ || paused_;
  playing_ = false;
  paused_ = false;
  Disarm();
  if (wasActive && notify_) Notify(notify_, MCI_NOTIFY_ABORTED);
  notify_ = nullptr;
}

void PlayCURSOR::Pause() {
  if (!playing_) return;
  restPos_ = Position();
  playing_ = false;
  paused_ = true;
  Disarm();
}

bool PlayCURSOR::Resume() {
  if (!paused_) return false;
  paused_ = false;
  playing_ = true;
  startPos_ = restPos_;
  startClock_ = MediaClockNow();
  Arm();
  return true;
}

void PlayCURSOR::SetPosition(DWORD ms) {
  Stop();
  restPos_ = ms;
}

bool PlayCURSOR::Seek(DWORD ms) {
  // A place past the end of the play ends it there.
  endPos_ = std::max(endPos_, ms);
  restPos_ = ms;
  if (!playing_) return false;
  startPos_ = ms;
  startClock_ = MediaClockNow();
  Arm();
  return true;
}

void PlayCURSOR::WaitForEnd() {
  while (playing_) {
    if (endPos_ == Position()) {
      Finish();
      break;
    }
    if (!MediaWaitPause(std::max<DWORD>(1, ClockLeft()))) break;
  }
}
