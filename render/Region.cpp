/*
 * Keeps a clip region as one C heap block, a header followed by inclusive rectangles, and does set
 * arithmetic on it. CombineRegion copies both operands into vectors, builds the result rectangle
 * by rectangle with the helpers in the unnamed namespace, then resizes the block and writes the
 * result back. Because realloc may move the block, it takes the address of the caller's pointer,
 * and other copies of that pointer go stale. The functions that change rectangles here also bring
 * the box up to date.
 */
#include "render/Region.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kRegionHeaderBytes = 28;  // box, count, size, point test

// Room for at least one rectangle, so that rects[0] can be written even for an empty region. This
// is the real allocation size; the size field follows the 28 + 16 * count formula instead and can
// differ where pointers are wider than 4 bytes.
std::size_t BlockBytes(std::int32_t count) {
  std::size_t n = offsetof(GREGION, rects) + sizeof(RECT) * static_cast<std::size_t>(count < 1 ? 1 : count);
  return n < sizeof(GREGION) ? sizeof(GREGION) : n;
}

using RectLIST = std::vector<RECT>;

// Corners are inclusive, so two rectangles sharing a single row or column of pixels already
// overlap.
inline bool Overlap(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
inline bool Contains(const RECT& outer, const RECT& in) {
  return outer.left <= in.left && in.right <= outer.right && outer.top <= in.top && in.bottom <= outer.bottom;
}

// The parts of c outside o (c and o overlap): above, left, right, below.
void CutOutside(const RECT& c, const RECT& o, RectLIST& out) {
  // The strip above and the one below take the full width of c, the side pieces only the shared
  // rows t..b, so no two pieces overlap. Cutting (3,3,5,5) out of (0,0,9,9) gives (0,0,9,2),
  // (0,3,2,5), (6,3,9,5) and (0,6,9,9).
  if (c.top < o.top) out.push_back(RECT{c.left, c.top, c.right, o.top - 1});
  std::int32_t t = std::max(c.top, o.top), b = std::min(c.bottom, o.bottom);
  if (c.left < o.left) out.push_back(RECT{c.left, t, o.left - 1, b});
  if (c.right > o.right) out.push_back(RECT{o.right + 1, t, c.right, b});
  if (c.bottom > o.bottom) out.push_back(RECT{c.left, o.bottom + 1, c.right, c.bottom});
}

// Same rows and touching or overlapping columns, or the other way round: the
// hull of the two is exactly their union.
bool Mergeable(const RECT& a, const RECT& b) {
  // With inclusive corners, columns 0..4 and 5..9 touch without sharing a pixel, hence the + 1; it
  // is done in 64 bits so that a corner at the top of the 32-bit range does not overflow.
  if (a.top == b.top && a.bottom == b.bottom)
    return static_cast<std::int64_t>(a.left) <= static_cast<std::int64_t>(b.right) + 1 &&
           static_cast<std::int64_t>(b.left) <= static_cast<std::int64_t>(a.right) + 1;
  if (a.left == b.left && a.right == b.right)
    return static_cast<std::int64_t>(a.top) <= static_cast<std::int64_t>(b.bottom) + 1 &&
           static_cast<std::int64_t>(b.top) <= static_cast<std::int64_t>(a.bottom) + 1;
  return false;
}

RECT Hull(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Adds n so that a list of disjoint rectangles stays disjoint: n first absorbs what it can merge
// with exactly, then whatever still overlaps it is cut back to the parts outside n.
void AddToUnion(RectLIST& cur, RECT n) {
  for (const RECT& c : cur)
    if (Contains(c, n)) return;
  bool merged = true;
  // A grown n may now line up with a rectangle passed over earlier, so the search restarts after
  // each merge. It ends because each merge removes one entry from cur.
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < cur.size(); ++i) {
      if (Mergeable(cur[i], n)) {
        n = Hull(cur[i], n);
        cur.erase(cur.begin() + static_cast<std::ptrdiff_t>(i));
        merged = true;
        break;
      }
    }
  }
  RectLIST kept;
  kept.reserve(cur.size() + 4);
  for (const RECT& c : cur) {
    if (Contains(n, c)) continue;
    if (Overlap(c, n)) CutOutside(c, n, kept);
    else kept.push_back(c);
  }
  kept.push_back(n);
  cur.swap(kept);
}

// Works on a copy, so CombineRegion can build its result while both operands stay intact, even
// when they are the same region.
RectLIST ListOf(const GREGION* r) {
  if (r == nullptr || r->count <= 0) return {};
  return RectLIST(r->rects, r->rects + r->count);
}

GREGION* NewRegionBlock(std::int32_t count) {
  // calloc leaves rowMask null along with the rest of the header; the caller still has to fill in
  // the box and rectangles.
  auto* g = static_cast<GREGION*>(std::calloc(1, BlockBytes(count)));
  if (g != nullptr) {
    g->count = count;
    g->size = kRegionHeaderBytes + 16 * count;
  }
  return g;
}

}  // namespace

GREGION* NewRectRegion(const RECT& r) {
  GREGION* g = NewRegionBlock(1);
  if (g == nullptr) return nullptr;
  InitRegionFromRect(g, r);
  return g;
}

void DeleteRegion(GREGION* region) { std::free(region); }

// Overwrites a block in place without resizing it, so any GREGION will do, since one always has
// room for one rectangle. It also clears rowMask, which a caller wanting to keep it must put back.
void InitRegionFromRect(GREGION* region, const RECT& r) {
  if (region == nullptr) return;
  region->box = r;
  region->count = 1;
  region->size = kRegionHeaderBytes + 16;
  region->rowMask = nullptr;
  region->rects[0] = r;
}

void InitRegionFromSize(GREGION* region, std::int32_t width, std::int32_t height) {
  InitRegionFromRect(region, RECT{0, 0, width - 1, height - 1});
}

void OffsetRegion(GREGION* region, std::int32_t dx, std::int32_t dy) {
  if (region == nullptr) return;
  auto move = [dx, dy](RECT& r) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  };
  move(region->box);
  for (std::int32_t i = 0; i < region->count; ++i) move(region->rects[i]);
}

GREGION* CopyRegion(const GREGION* region) {
  if (region == nullptr) return nullptr;
  // A negative count is taken as 0 for sizing and copying; the header, rowMask included, is copied
  // as it stands.
  std::int32_t count = region->count < 0 ? 0 : region->count;
  auto* g = static_cast<GREGION*>(std::malloc(BlockBytes(count)));
  if (g == nullptr) return nullptr;
  std::memcpy(static_cast<void*>(g), region, offsetof(GREGION, rects) + sizeof(RECT) * static_cast<std::size_t>(count));
  return g;
}

void RecomputeRegionBox(GREGION* region) {
  // An empty region keeps its previous box.
  if (region == nullptr || region->count <= 0) return;
  RECT b = region->rects[0];
  for (std::int32_t i = 1; i < region->count; ++i) b = Hull(b, region->rects[i]);
  region->box = b;
}

void LimitRegionRects(GREGION* region, std::int32_t dx, std::int32_t dy) {
  if (region == nullptr) return;
  for (std::int32_t i = 0; i < region->count; ++i) {
    RECT& r = region->rects[i];
    // For columns 10..19, dx = 3 leaves 10..12 and dx = -3 leaves 17..19. The 64-bit cast lets the
    // most negative dx be negated without overflow.
    if (dx > 0 && r.right - r.left + 1 > dx) r.right = r.left + dx - 1;
    else if (dx < 0 && r.right - r.left + 1 > -static_cast<std::int64_t>(dx)) r.left = r.right + dx + 1;
    if (dy > 0 && r.bottom - r.top + 1 > dy) r.bottom = r.top + dy - 1;
    else if (dy < 0 && r.bottom - r.top + 1 > -static_cast<std::int64_t>(dy)) r.top = r.bottom + dy + 1;
  }
  RecomputeRegionBox(region);
}

int CombineRegion(GREGION** region, const GREGION* other, int mode) {
  if (region == nullptr) return 0;
  RectLIST cur = ListOf(*region);
  RectLIST oth = ListOf(other);
  RectLIST result;
  switch (mode) {
    case kRegionAnd:
      // Intersects every pair; the pieces are disjoint as long as the rectangles within each
      // operand are.
      for (const RECT& a : cur)
        for (const RECT& b : oth)
          if (Overlap(a, b))
            result.push_back(RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                                  std::min(a.bottom, b.bottom)});
      break;
    case kRegionOr:
      result = cur;
      for (const RECT& b : oth) AddToUnion(result, b);
      break;
    case kRegionDiff:
      result = cur;
      // Each rectangle of other is cut from what the earlier ones left, so a piece split by one
      // may be split again by the next.
      for (const RECT& o : oth) {
        RectLIST next;
        next.reserve(result.size() + 4);
        for (const RECT& c : result) {
          if (Overlap(c, o)) CutOutside(c, o, next);
          else next.push_back(c);
        }
        result.swap(next);
      }
      break;
    case kRegionCopy:
      result = oth;
      break;
    default:
      return 0;
  }
  if (result.empty()) {
    DeleteRegion(*region);
    *region = nullptr;
    return 1;
  }
  // Keeps 28 + 16 * count within the 32-bit size field; a longer result is refused with the region
  // left as it was.
  if (result.size() > static_cast<std::size_t>((0x7FFFFFFF - kRegionHeaderBytes) / 16)) return 0;
  std::int32_t count = static_cast<std::int32_t>(result.size());
  // Read before the realloc because a null *region makes that a plain allocation, whose header
  // holds nothing usable.
  RowMaskFn mask = *region != nullptr ? (*region)->rowMask : nullptr;
  auto* g = static_cast<GREGION*>(std::realloc(*region, BlockBytes(count)));
  // A failed realloc leaves the old block valid and still owned by the caller. For a union it is
  // reused for the hull, which may cover extra pixels but loses none that lie within the two
  // boxes.
  if (g == nullptr) {
    if (mode == kRegionOr && *region != nullptr && other != nullptr) {
      RECT hull = Hull((*region)->box, other->box);
      InitRegionFromRect(*region, hull);
      (*region)->rowMask = mask;
    }
    return 0;
  }
  g->count = count;
  g->size = kRegionHeaderBytes + 16 * count;
  g->rowMask = mask;
  std::memcpy(g->rects, result.data(), sizeof(RECT) * result.size());
  // An intersection or difference can shrink the extent, so the box is derived again from the new
  // rectangles.
  RecomputeRegionBox(g);
  *region = g;
  return 1;
}

bool RegionContains(const GREGION* region, std::int32_t x, std::int32_t y) {
  if (region == nullptr) return false;
  // Tests the rectangles one by one without consulting the box, so the cost grows with count and
  // an empty region contains nothing.
  for (std::int32_t i = 0; i < region->count; ++i) {
    const RECT& r = region->rects[i];
    if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom) return true;
  }
  return false;
}
