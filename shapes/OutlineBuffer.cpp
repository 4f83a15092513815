/*
 * Hands out the process-wide outline storage and appends points to it with a bounds check before
 * each write. Every append goes through Reserve, which either grants the room or sets a lasting
 * overflow mark, so an outline holds whole figures or counts as unusable. A writer keeps only
 * pointers, so its storage must outlive it.
 */
#include "shapes/OutlineBuffer.h"

#include <algorithm>
#include <new>

#include "render/ScratchArena.h"

static_assert(sizeof(OutlineBUFFER) <= kScratchBlockSize, "outline must fit the work block");
static_assert(alignof(OutlineBUFFER) <= 16, "work block is 16-byte aligned");

OutlineBUFFER& SharedOutlineBuffer() {
  // The block is plain bytes shared with other users; the placement new
  // starts the outline's lifetime there without touching the contents.
  return *new (SharedScratchBlock()) OutlineBUFFER;
}

// Writers made this way share one storage but each counts from 0, so a later one overwrites an
// earlier outline.
OutlineWRITER::OutlineWRITER() {
  OutlineBUFFER& shared = SharedOutlineBuffer();
  points_ = shared.points;
  kinds_ = shared.kinds;
  capacity_ = kOutlineCapacity;
}

OutlineWRITER::OutlineWRITER(POINT* points, PointKIND* kinds, int capacity)
    : points_(points), kinds_(kinds), capacity_(std::clamp(capacity, 0, kOutlineCapacity)) {}

void OutlineWRITER::Reset() {
  count_ = 0;
  overflowed_ = false;
}

bool OutlineWRITER::Reserve(int count) {
  if (overflowed_) return false;
  // Comparing with the room left avoids a sum that could overflow: with 1020 of 1024 points used,
  // 4 more pass and 5 set the mark.
  if (count < 0 || count > capacity_ - count_) {
    overflowed_ = true;
    return false;
  }
  return true;
}

bool OutlineWRITER::Append(std::int32_t x, std::int32_t y, PointKIND kind) {
  if (!Reserve(1)) return false;
  points_[count_] = POINT{x, y};
  kinds_[count_] = kind;
  ++count_;
  return true;
}

bool OutlineWRITER::AppendPoints(const POINT* points, const PointKIND* kinds, int count) {
  if (!Reserve(count)) return false;
  std::copy(points, points + count, points_ + count_);
  std::copy(kinds, kinds + count, kinds_ + count_);
  count_ += count;
  return true;
}

bool OutlineWRITER::AppendArc(std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom, std::int32_t start, std::int32_t end) {
  // The call with null buffers only counts, so the whole figure is known to fit before the second
  // call writes it.
  const int n = BuildArcPath(nullptr, nullptr, left, top, right, bottom, start, end);
  if (!Reserve(n)) return false;
  count_ += BuildArcPath(points_ + count_, kinds_ + count_, left, top, right, bottom, start, end);
  return true;
}

bool OutlineWRITER::AppendRoundRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom, std::int32_t radius) {
  const int n = BuildRoundRectPath(nullptr, nullptr, left, top, right, bottom, radius);
  if (!Reserve(n)) return false;
  count_ += BuildRoundRectPath(points_ + count_, kinds_ + count_, left, top, right, bottom, radius);
  return true;
}
