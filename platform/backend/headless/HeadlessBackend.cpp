#include "platform/backend/headless/HeadlessBackend.h"

#include <algorithm>
#include <new>

namespace {

// What entering a page and painting may take once the title holds all the
// memory: the page's play nodes, scratch pictures of a full screen, DCs,
// regions and the drawing's own small blocks. A smaller room than this is
// still worth holding.
constexpr std::size_t kShowingRoom = std::size_t{16} << 20;
constexpr std::size_t kLeastShowingRoom = std::size_t{256} << 10;

}  // namespace

HeadlessBackend::HeadlessBackend(int screenWidth, int screenHeight)
    : screenWidth_(screenWidth > 0 ? screenWidth : 800),
      screenHeight_(screenHeight > 0 ? screenHeight : 600),
      showingRoom_(kShowingRoom, kLeastShowingRoom, AddressROOM::LOSS::kIsBorne) {}

void HeadlessBackend::ShowingBegins() {
  if (showings_++ == 0) showing_.emplace(showingRoom_);
}

void HeadlessBackend::ShowingEnds() {
  if (showings_ > 0 && --showings_ == 0) showing_.reset();
}

std::uint32_t HeadlessBackend::CreateNativeWindow(const NativeWindowSpec& spec) {
  std::uint32_t id = nextId_++;
  NativeWindow& w = windows_[id];
  w.spec = spec;
  zorder_.push_back(id);
  ReserveImage(w);
  return id;
}

void HeadlessBackend::ReserveImage(NativeWindow& w) {
  // Room for the picture the window keeps is had while its size is set, so
  // that a picture shown later is kept without memory of its own.
  try {
    w.image.pixels.reserve(static_cast<std::size_t>(std::max(0, w.spec.width)) *
                           static_cast<std::size_t>(std::max(0, w.spec.height)));
  } catch (const std::bad_alloc&) {
  }
}

void HeadlessBackend::DestroyNativeWindow(std::uint32_t id) {
  windows_.erase(id);
  zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), id), zorder_.end());
}

void HeadlessBackend::SetNativeWindowRect(std::uint32_t id, int x, int y, int width, int height) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  it->second.spec.x = x;
  it->second.spec.y = y;
  it->second.spec.width = width;
  it->second.spec.height = height;
  ReserveImage(it->second);
}

void HeadlessBackend::ShowNativeWindow(std::uint32_t id, bool show) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  it->second.visible = show;
  if (show) RaiseNativeWindow(id);
}

void HeadlessBackend::RaiseNativeWindow(std::uint32_t id) {
  auto it = std::find(zorder_.begin(), zorder_.end(), id);
  if (it == zorder_.end()) return;
  zorder_.erase(it);
  zorder_.push_back(id);
}

void HeadlessBackend::SetNativeWindowTitle(std::uint32_t id, const std::string& utf8) {
  auto it = windows_.find(id);
  if (it != windows_.end()) it->second.spec.title = utf8;
}

void HeadlessBackend::Present(std::uint32_t id, const GdiSurface& image) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  it->second.image = image;
  ++it->second.presents;
  if (presentObserver_) presentObserver_(id, image);
}

void HeadlessBackend::SetPointerImage(const CursorImage* image) {
  pointerHidden_ = image == nullptr;
  pointerShape_ = image ? image->systemShape : 0;
}

void HeadlessBackend::WarpPointer(std::uint32_t id, int x, int y) {
  BackendEvent e;
  e.kind = BackendEvent::Kind::MouseMove;
  e.window = id;
  e.x = x;
  e.y = y;
  queue_.push_back(e);
}

bool HeadlessBackend::PollEvent(BackendEvent& event) {
  DeliverDue();
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

bool HeadlessBackend::Wait(std::uint32_t deadline, bool infinite) {
  DeliverDue();
  if (!queue_.empty()) return true;
  bool have = false;
  std::uint32_t next = 0;
  auto consider = [&](std::uint32_t t) {
    if (!have || static_cast<std::int32_t>(t - next) < 0) next = t;
    have = true;
  };
  if (!infinite) consider(deadline);
  if (!scheduled_.empty()) consider(scheduled_.begin()->first);
  std::uint32_t t = 0;
  if (observer_ && observer_->NextTime(t)) consider(t);
  if (!have) return false;
  // A time already due (a stop request names the present) is handed out
  // without moving the clock; one that stays due after that lets the clock
  // move on, so that a wait always ends in something happening.
  Advance(static_cast<std::int32_t>(next - now_) > 0 ? next - now_ : 0);
  DeliverDue();
  if (queue_.empty() && observer_ && observer_->NextTime(t) && static_cast<std::int32_t>(t - now_) <= 0) Advance(1);
  return true;
}

void HeadlessBackend::EmptyPoll() { Advance(1); }

bool HeadlessBackend::StartAudio(const AudioFormat& format, AudioPull pull, void* user) {
  if (!pull || format.rate <= 0 || format.rate > 192000 || format.channels < 1 || format.channels > 8) return false;
  audioFormat_ = format;
  audioPull_ = pull;
  audioUser_ = user;
  audioStart_ = now_;
  audioFramesDone_ = 0;
  return true;
}

void HeadlessBackend::StopAudio() {
  audioPull_ = nullptr;
  audioUser_ = nullptr;
}

// Pulls the samples that the time from the start of the sound up to toMs
// covers, in blocks of at most 10 ms.
void HeadlessBackend::PullAudio(std::uint32_t, std::uint32_t toMs) {
  if (!audioPull_) return;
  std::uint64_t elapsed = static_cast<std::uint32_t>(toMs - audioStart_);
  std::uint64_t want = elapsed * static_cast<std::uint64_t>(audioFormat_.rate) / 1000;
  const int block = audioFormat_.rate / 100 > 0 ? audioFormat_.rate / 100 : 1;
  while (audioPull_ && audioFramesDone_ < want) {
    int frames = static_cast<int>(std::min<std::uint64_t>(want - audioFramesDone_, static_cast<std::uint64_t>(block)));
    audioBuffer_.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(audioFormat_.channels), 0.0f);
    audioPull_(audioUser_, audioBuffer_.data(), frames);
    audioFramesDone_ += static_cast<std::uint64_t>(frames);
    if (audioObserver_) audioObserver_(audioBuffer_.data(), frames);
  }
}

void HeadlessBackend::Advance(std::uint32_t ms) {
  const std::uint32_t from = now_;
  const std::uint32_t target = now_ + ms;
  for (;;) {
    bool have = false;
    std::uint32_t next = target;
    if (!scheduled_.empty() && static_cast<std::int32_t>(scheduled_.begin()->first - next) <= 0) {
      next = scheduled_.begin()->first;
      have = true;
    }
    std::uint32_t t = 0;
    if (observer_ && observer_->NextTime(t) && static_cast<std::int32_t>(t - next) <= 0) {
      next = t;
      have = true;
    }
    if (!have) break;
    if (static_cast<std::int32_t>(next - now_) > 0) now_ = next;
    DeliverDue();
    std::uint32_t due = 0;
    if (observer_ && observer_->NextTime(due) && static_cast<std::int32_t>(due - now_) <= 0) {
      observer_->OnTime(now_);
      // An observer that keeps naming a past time must not stall the clock.
      std::uint32_t again = 0;
      if (observer_ && observer_->NextTime(again) && static_cast<std::int32_t>(again - now_) <= 0 &&
          static_cast<std::int32_t>(target - now_) > 0) {
        ++now_;
      }
    }
    if (now_ == target) break;
  }
  now_ = target;
  PullAudio(from, now_);
}

void HeadlessBackend::Inject(const BackendEvent& event) { Deliver(event); }

// An event for the topmost window goes to the window on top now; with no
// window shown its point is taken on the screen.
void HeadlessBackend::Deliver(BackendEvent event) {
  if (event.window == BackendEvent::kTopWindow) event.window = TopWindow();
  queue_.push_back(event);
}

void HeadlessBackend::Schedule(std::uint32_t time, const BackendEvent& event) {
  scheduled_.emplace(time, event);
}

void HeadlessBackend::DeliverDue() {
  // An event that cannot be queued for lack of memory stays scheduled and
  // goes at the next look.
  try {
    while (!scheduled_.empty() && static_cast<std::int32_t>(scheduled_.begin()->first - now_) <= 0) {
      Deliver(scheduled_.begin()->second);
      scheduled_.erase(scheduled_.begin());
    }
  } catch (const std::bad_alloc&) {
  }
}

const HeadlessBackend::NativeWindow* HeadlessBackend::Window(std::uint32_t id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

std::uint32_t HeadlessBackend::TopWindow() const {
  for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
    auto w = windows_.find(*it);
    if (w != windows_.end() && w->second.visible) return *it;
  }
  return 0;
}

HeadlessBackend* GetHeadlessBackend() {
  if (!HasBackend()) return static_cast<HeadlessBackend*>(&GetBackend());
  Backend& b = GetBackend();
  return b.IsHeadless() ? static_cast<HeadlessBackend*>(&b) : nullptr;
}
