// The backend without a display. Native windows are records that keep the
// last image presented to them; the clock is virtual (it starts at 1000 ms
// and moves only when advanced: by a wait, by an empty poll, or by Advance);
// input is injected at once or scheduled at a clock time.
//
// The virtual screen is 800 x 600 pixels at 32 bits unless set otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/backend/AddressRoom.h"
#include "platform/backend/Backend.h"

// Watches the virtual clock: the headless run driver uses it to write frames
// and to end the run at the right times.
class HeadlessClockObserver {
 public:
  virtual ~HeadlessClockObserver() = default;
  // The next clock time at which OnTime must run; false when none.
  virtual bool NextTime(std::uint32_t& time) = 0;
  // The clock reached a time that NextTime named.
  virtual void OnTime(std::uint32_t now) = 0;
};

class HeadlessBackend : public Backend {
 public:
  static constexpr std::uint32_t kStartTime = 1000;

  HeadlessBackend(int screenWidth = 800, int screenHeight = 600);

  const char* Name() const override { return "headless"; }
  bool IsHeadless() const override { return true; }
  std::uint32_t Now() override { return now_; }
  SIZE ScreenSize() override { return SIZE{screenWidth_, screenHeight_}; }

  std::uint32_t CreateNativeWindow(const NativeWindowSpec& spec) override;
  void DestroyNativeWindow(std::uint32_t id) override;
  void SetNativeWindowRect(std::uint32_t id, int x, int y, int width, int height) override;
  void ShowNativeWindow(std::uint32_t id, bool show) override;
  void RaiseNativeWindow(std::uint32_t id) override;
  void SetNativeWindowTitle(std::uint32_t id, const std::string& utf8) override;
  void Present(std::uint32_t id, const GdiSurface& image) override;
  void SetPointerImage(const CursorImage* image) override;
  void WarpPointer(std::uint32_t id, int x, int y) override;
  bool PollEvent(BackendEvent& event) override;
  bool Wait(std::uint32_t deadline, bool infinite) override;
  void EmptyPoll() override;
  void Pause(std::uint32_t ms) override { Advance(ms); }
  void ShowingBegins() override;
  void ShowingEnds() override;
  bool StartAudio(const AudioFormat& format, AudioPull pull, void* user) override;
  void StopAudio() override;
  AudioFormat AudioOutFormat() const override { return audioFormat_; }
  // Sees every block of samples pulled (frames x channels floats).
  void SetAudioObserver(std::function<void(const float*, int)> fn) { audioObserver_ = std::move(fn); }
  // The clock time of the first frame of the running sound stream.
  std::uint32_t AudioStartTime() const { return audioStart_; }

  // Moves the clock on by ms, delivering scheduled input and observer times
  // that fall inside the step, each at its own time.
  void Advance(std::uint32_t ms);
  // Input now, or when the clock reaches time (events of one time keep
  // their order).
  void Inject(const BackendEvent& event);
  void Schedule(std::uint32_t time, const BackendEvent& event);
  bool HasScheduled() const { return !scheduled_.empty(); }

  void SetClockObserver(HeadlessClockObserver* observer) { observer_ = observer; }
  // Called with every presented image (frame capture at each repaint).
  void SetPresentObserver(std::function<void(std::uint32_t, const GdiSurface&)> fn) {
    presentObserver_ = std::move(fn);
  }

  struct NativeWindow {
    NativeWindowSpec spec;
    bool visible = false;
    GdiSurface image;      // last presented image
    unsigned presents = 0;
  };
  const NativeWindow* Window(std::uint32_t id) const;
  // The topmost visible native window (last shown or raised), 0 when none.
  std::uint32_t TopWindow() const;
  int PointerShape() const { return pointerShape_; }
  bool PointerHidden() const { return pointerHidden_; }

 private:
  static void ReserveImage(NativeWindow& w);
  void DeliverDue();
  void Deliver(BackendEvent event);
  void PullAudio(std::uint32_t fromMs, std::uint32_t toMs);

  int screenWidth_;
  int screenHeight_;
  std::uint32_t now_ = kStartTime;
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, NativeWindow> windows_;
  std::vector<std::uint32_t> zorder_;  // bottom first
  // Events waiting to be polled, first in first out. Its room is made once
  // and grows only when full, so a run whose title holds all the memory
  // still passes its input and timers on.
  class EventRING {
   public:
    EventRING() : slots_(256) {}
    bool empty() const { return count_ == 0; }
    const BackendEvent& front() const { return slots_[head_]; }
    void pop_front() {
      head_ = (head_ + 1) % slots_.size();
      --count_;
    }
    void push_back(const BackendEvent& e) {
      if (count_ == slots_.size()) {
        std::vector<BackendEvent> wider(slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) wider[i] = slots_[(head_ + i) % slots_.size()];
        slots_.swap(wider);
        head_ = 0;
      }
      slots_[(head_ + count_) % slots_.size()] = e;
      ++count_;
    }

   private:
    std::vector<BackendEvent> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };
  EventRING queue_;
  std::multimap<std::uint32_t, BackendEvent> scheduled_;
  HeadlessClockObserver* observer_ = nullptr;
  std::function<void(std::uint32_t, const GdiSurface&)> presentObserver_;
  AudioFormat audioFormat_;
  AudioPull audioPull_ = nullptr;
  void* audioUser_ = nullptr;
  std::uint64_t audioFramesDone_ = 0;  // frames pulled since the start
  std::uint32_t audioStart_ = 0;
  std::vector<float> audioBuffer_;
  std::function<void(const float*, int)> audioObserver_;
  int pointerShape_ = 0;
  bool pointerHidden_ = false;
  // Address space kept back for what the windows show, given up only while
  // it is made (a page entered, a paint): the frames of a run whose title
  // has taken all the memory the process may have go on showing its pages
  // (a paint that found no memory left its window as it was, so a window
  // never painted stayed black, and a page entered then lacked its objects).
  AddressROOM showingRoom_;
  std::optional<AddressROOM::OPEN> showing_;
  int showings_ = 0;
};

// The headless backend in use, or null when the backend is another.
HeadlessBackend* GetHeadlessBackend();
