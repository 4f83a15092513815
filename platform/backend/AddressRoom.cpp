#include "platform/backend/AddressRoom.h"

#include <sys/mman.h>

#include "platform/backend/MemoryRanOut.h"

AddressROOM::AddressROOM(std::size_t bytes, std::size_t least, LOSS loss)
    : want_(bytes < least ? least : bytes), least_(least), loss_(loss) {
  Take();
}

AddressROOM::~AddressROOM() {
  if (at_) munmap(at_, held_);
}

bool AddressROOM::Take() {
#if defined(__SANITIZE_THREAD__)
  // A build with the thread sanitizer cannot run under a limit of address
  // space (its shadow alone takes terabytes of it), so nothing need be kept
  // back; and there each unmapping clears the shadow of the whole range,
  // which, around every call to the window system, made the program too
  // slow to answer a click or a close.
  at_ = nullptr;
  held_ = 0;
  return true;
#endif
  // Address space only: never touched, so it costs no memory, but it counts
  // against the process's limit as any block would.
  for (std::size_t size = want_; size >= least_ && size > 0; size /= 2) {
    void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at != MAP_FAILED) {
      at_ = at;
      held_ = size;
      return true;
    }
  }
  at_ = nullptr;
  held_ = 0;
  if (loss_ == LOSS::kEndsTheProgram) qzmemory::EndAsMemoryRanOut();
  return false;
}

AddressROOM::OPEN::OPEN(AddressROOM& room) : room_(room) {
  std::lock_guard<std::mutex> hold(room_.lock_);
  if (room_.open_++ == 0 && room_.at_) {
    munmap(room_.at_, room_.held_);
    room_.at_ = nullptr;
    room_.held_ = 0;
  }
}

AddressROOM::OPEN::~OPEN() {
  std::lock_guard<std::mutex> hold(room_.lock_);
  if (--room_.open_ == 0) room_.Take();
}
