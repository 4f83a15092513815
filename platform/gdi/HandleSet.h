// The set of live handles of one kind (DCs, objects) that every call checks
// its handles against. A drawing call looks up the same few handles again and
// again, so the last ones found are kept in a short list in front of the
// set; a handle leaves the list when it leaves the set, so a freed handle is
// never found there. The set is one table of slots probed in turn from the
// handle's hashed slot, so that a look-up reads one or two cache lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class GdiHandleSET {
 public:
  bool Has(const T* handle) {
    if (!handle) return false;
    for (const T* r : recent_)
      if (r == handle) return true;
    if (!Find(handle)) return false;
    recent_[next_] = handle;
    next_ = (next_ + 1) % kRecent;
    return true;
  }

  void Insert(const T* handle) {
    if (!handle || Find(handle)) return;
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(handle);
    ++count_;
  }

  void Erase(const T* handle) {
    for (const T*& r : recent_)
      if (r == handle) r = nullptr;
    if (!handle || slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Home(handle);
    while (slots_[hole] != handle) {
      if (!slots_[hole]) return;
      hole = (hole + 1) & mask;
    }
    // The handles after the hole that probed past it move back into it, so
    // that every handle stays reachable from its home slot.
    for (std::size_t at = (hole + 1) & mask; slots_[at]; at = (at + 1) & mask) {
      const std::size_t home = Home(slots_[at]);
      const bool reachesHole = at > hole ? (home <= hole || home > at) : (home <= hole && home > at);
      if (!reachesHole) continue;
      slots_[hole] = slots_[at];
      hole = at;
    }
    slots_[hole] = nullptr;
    --count_;
  }

  // The live handles, in no order.
  std::vector<const T*> All() const {
    std::vector<const T*> out;
    out.reserve(count_);
    for (const T* s : slots_)
      if (s) out.push_back(s);
    return out;
  }
  std::size_t Size() const { return count_; }

 private:
  static constexpr std::size_t kRecent = 4;

  std::size_t Home(const T* handle) const {
    std::uint64_t v = reinterpret_cast<std::uintptr_t>(handle);
    v = (v ^ (v >> 29)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(v >> 32) & (slots_.size() - 1);
  }
  bool Find(const T* handle) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Home(handle);; at = (at + 1) & mask) {
      if (slots_[at] == handle) return true;
      if (!slots_[at]) return false;
    }
  }
  void Place(const T* handle) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Home(handle);
    while (slots_[at]) at = (at + 1) & mask;
    slots_[at] = handle;
  }
  void Grow() {
    std::vector<const T*> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), nullptr);
    for (const T* s : old)
      if (s) Place(s);
  }

  std::vector<const T*> slots_;  // a power of two of them, at most half full
  std::size_t count_ = 0;
  const T* recent_[kRecent] = {};
  std::size_t next_ = 0;
};
