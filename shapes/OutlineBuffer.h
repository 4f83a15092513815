// The shared outline: up to 1024 points in 1/8 pixel with one kind byte each,
// kept at the front of the process-wide 32 KB work block. Every draw, ghost and
// hit test of the adjustable shape parts builds its outline here and uses it
// before anything else may take the work block (drawing a character, region
// operations, scratch fallbacks); an outline does not survive such a call.
//
// Builders append through an OutlineWRITER, which checks every append against
// the capacity. A figure that would run past the end is not written; the
// writer is marked overflowed and its outline then draws and hits nothing
// (UsableCount() answers 0), rather than a partial or corrupted figure.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "shapes/Geometry.h"

constexpr int kOutlineCapacity = 1024;

struct OutlineBUFFER {
  POINT points[kOutlineCapacity];
  PointKIND kinds[kOutlineCapacity];
};

// The shared buffer, at the front of SharedScratchBlock().
OutlineBUFFER& SharedOutlineBuffer();

class OutlineWRITER {
 public:
  // Writes into the shared buffer.
  OutlineWRITER();
  // Writes into caller storage of the given capacity (at most kOutlineCapacity
  // is ever used).
  OutlineWRITER(POINT* points, PointKIND* kinds, int capacity);

  // Starts an empty outline and clears the overflow mark.
  void Reset();

  // Each answers false, writes nothing and marks the outline overflowed when
  // the points would not fit; after an overflow every append answers false.
  bool Append(std::int32_t x, std::int32_t y, PointKIND kind);
  bool AppendPoints(const POINT* points, const PointKIND* kinds, int count);
  bool AppendArc(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                 std::int32_t start, std::int32_t end);
  bool AppendRoundRect(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, std::int32_t radius);
  // Room for count more points; marks the overflow when there is none.
  bool Reserve(int count);

  POINT* Points() { return points_; }
  PointKIND* Kinds() { return kinds_; }
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Overflowed() const { return overflowed_; }
  // The count to draw or hit-test: 0 once the outline overflowed.
  int UsableCount() const { return overflowed_ ? 0 : count_; }

 private:
  POINT* points_;
  PointKIND* kinds_;
  int capacity_;
  int count_ = 0;
  bool overflowed_ = false;
};
