/*
 * Turns glyph outlines into compact byte records, trying coarser grids until one fits.
 * EncodeOutlineFitted calls EncodeOutlineRecord once per em; that has EmitContour round and flag
 * each contour's points, then packs them as two-byte steps or three-byte positions. An empty
 * vector is the failure signal throughout, so a contour that breaks a limit discards the whole
 * record.
 */
#include "GlyphEncoder.h"

#include <cmath>

namespace {

struct EmitPOINT {
  int x, y;
  bool flag;
};

// Orders a contour to start at an on-curve point (inserting the midpoint of
// two controls when it has none) and turns it into flagged points.
bool EmitContour(const Contour& in, int em, std::vector<EmitPOINT>& out) {
  std::size_t n = in.size();
  std::size_t start = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (in[i].onCurve) {
      start = i;
      break;
    }
  }
  Contour c;
  // With no on-curve point, the contour starts at the midpoint of in[0] and in[1], so in[0] moves
  // to the end and the curve closes back on that midpoint.
  if (start == n) {
    OutlinePoint mid{(in[0].x + in[1].x) / 2, (in[0].y + in[1].y) / 2, true};
    c.push_back(mid);
    for (std::size_t i = 1; i < n; ++i) c.push_back(in[i]);
    c.push_back(in[0]);
  } else {
    for (std::size_t i = 0; i < n; ++i) c.push_back(in[(start + i) % n]);
  }
  auto q = [em](double v) { return static_cast<int>(std::lround(v * em)); };
  bool inRun = false;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const OutlinePoint& p = c[i];
    EmitPOINT e{q(p.x), q(p.y), false};
    if (i == 0) {
      out.push_back(e);
      continue;
    }
    if (!p.onCurve) {
      // Only the first control of a run is flagged: on, off, off, on gives 0, 1, 0, 1.
      e.flag = !inRun;
      inRun = true;
    } else if (inRun) {
      e.flag = true;
      inRun = false;
    }
    out.push_back(e);
  }
  // A run still open here needs an on-curve end, so the start point is repeated with the closing
  // flag.
  if (inRun) out.push_back({q(c[0].x), q(c[0].y), true});
  for (const auto& e : out) {
    // Adding 512 to this range gives 0 to 2047, which just fills the 11 bits of an absolute
    // coordinate.
    if (e.x < -512 || e.x > 1535 || e.y < -512 || e.y > 1535) return false;
  }
  return true;
}

}  // namespace

int SizeClassOfEm(int em) { return em == 1024 ? 6 : (em == 512 ? 5 : 4); }

std::vector<std::uint8_t> EncodeOutlineRecord(const Outline& outline, int em) {
  std::vector<std::uint8_t> rec;
  std::size_t contours = std::min<std::size_t>(outline.contours.size(), 255);
  rec.push_back(static_cast<std::uint8_t>(contours));
  int total = 0;
  for (std::size_t k = 0; k < contours; ++k) {
    std::vector<EmitPOINT> pts;
    if (!EmitContour(outline.contours[k], em, pts)) return {};
    total += static_cast<int>(pts.size());
    if (total > kMaxGlyphPoints || pts.size() > 0xFFFF) return {};
    rec.push_back(static_cast<std::uint8_t>(pts.size()));
    rec.push_back(static_cast<std::uint8_t>(pts.size() >> 8));
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const EmitPOINT& p = pts[i];
      // The first point has no predecessor; 1000 lies outside the relative range and so forces the
      // absolute form.
      int dx = i ? p.x - pts[i - 1].x : 1000;
      int dy = i ? p.y - pts[i - 1].y : 1000;
      if (dx >= -64 && dx <= 63 && dy >= -64 && dy <= 63) {
        // Masking keeps the low seven bits of a negative step: flag 1, dx -3, dy 5 gives 3 + (125
        // << 2) + (5 << 9) = 0x0BF7, stored as F7 0B.
        std::uint16_t w = static_cast<std::uint16_t>((p.flag ? 1 : 0) | 2 | (dx & 0x7F) << 2 | (dy & 0x7F) << 9);
        rec.push_back(static_cast<std::uint8_t>(w));
        rec.push_back(static_cast<std::uint8_t>(w >> 8));
      } else {
        std::uint32_t x = static_cast<std::uint32_t>(p.x + 512);
        std::uint32_t y = static_cast<std::uint32_t>(p.y + 512);
        // Bit 1 stays clear, which tells this form from the relative one.
        std::uint32_t v = (p.flag ? 1u : 0u) | x << 2 | y << 13;
        rec.push_back(static_cast<std::uint8_t>(v));
        rec.push_back(static_cast<std::uint8_t>(v >> 8));
        rec.push_back(static_cast<std::uint8_t>(v >> 16));
      }
    }
    if (rec.size() > kMaxGlyphRecord) return {};
  }
  return rec;
}

std::vector<std::uint8_t> EncodeOutlineFitted(const Outline& outline, int* em) {
  // A smaller em shrinks coordinates and steps, so more points fit two bytes, but it does not
  // lower the point count.
  for (int e : {1024, 512, 256}) {
    auto rec = EncodeOutlineRecord(outline, e);
    // An outline without contours still yields its count byte, so it succeeds at 1024.
    if (!rec.empty()) {
      *em = e;
      return rec;
    }
  }
  *em = 0;
  return {};
}
