#include "platform/backend/WindowSystemRoom.h"

#include <sys/mman.h>

#include "platform/backend/MemoryRanOut.h"

namespace {

// Less than this is no room: a window's picture alone takes more.
constexpr std::size_t kLeastRoom = std::size_t{1} << 20;

}  // namespace

WindowSystemROOM::WindowSystemROOM(std::size_t bytes) : want_(bytes < kLeastRoom ? kLeastRoom : bytes) {
  if (!Take()) qzmemory::EndAsMemoryRanOut();
}

WindowSystemROOM::~WindowSystemROOM() {
  if (at_) munmap(at_, held_);
}

bool WindowSystemROOM::Take() {
  // Address space only: never touched, so it costs no memory, but it counts
  // against the process's limit as any block would.
  for (std::size_t size = want_; size >= kLeastRoom; size /= 2) {
    void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at != MAP_FAILED) {
      at_ = at;
      held_ = size;
      return true;
    }
  }
  at_ = nullptr;
  held_ = 0;
  return false;
}

WindowSystemROOM::OPEN::OPEN(WindowSystemROOM& room) : room_(room) {
  std::lock_guard<std::mutex> hold(room_.lock_);
  if (room_.open_++ == 0 && room_.at_) {
    munmap(room_.at_, room_.held_);
    room_.at_ = nullptr;
    room_.held_ = 0;
  }
}

WindowSystemROOM::OPEN::~OPEN() {
  std::lock_guard<std::mutex> hold(room_.lock_);
  if (--room_.open_ == 0 && !room_.Take()) qzmemory::EndAsMemoryRanOut();
}
