// The set of live handles of one kind (DCs, objects) that every call checks
// its handles against. A drawing call looks up the same few handles again and
// again, so the last ones found are kept in a short list in front of the
// hash set; a handle leaves the list when it leaves the set, so a freed
// handle is never found there.
#pragma once

#include <cstddef>
#include <unordered_set>

template <typename T>
class GdiHandleSET {
 public:
  bool Has(const T* handle) {
    if (!handle) return false;
    for (const T* r : recent_)
      if (r == handle) return true;
    if (!live_.count(handle)) return false;
    recent_[next_] = handle;
    next_ = (next_ + 1) % kRecent;
    return true;
  }
  void Insert(const T* handle) { live_.insert(handle); }
  void Erase(const T* handle) {
    live_.erase(handle);
    for (const T*& r : recent_)
      if (r == handle) r = nullptr;
  }
  auto begin() const { return live_.begin(); }
  auto end() const { return live_.end(); }

 private:
  static constexpr std::size_t kRecent = 4;
  std::unordered_set<const T*> live_;
  const T* recent_[kRecent] = {};
  std::size_t next_ = 0;
};
