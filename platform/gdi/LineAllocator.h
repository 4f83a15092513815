// Bitmaps' pixel stores start on a cache line: rows whose length is a whole
// number of lines then never split a vector load or store across two lines,
// wherever the heap puts the store (a copy from a store split so runs
// markedly slower).
#pragma once

#include <cstddef>
#include <new>

template <typename T>
struct GdiLineAllocator {
  using value_type = T;
  static constexpr std::size_t kLine = 64;

  GdiLineAllocator() = default;
  template <typename U>
  GdiLineAllocator(const GdiLineAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kLine})); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{kLine}); }
  template <typename U>
  bool operator==(const GdiLineAllocator<U>&) const noexcept {
    return true;
  }
};
