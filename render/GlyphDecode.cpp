/*
 * Turns glyph records into device points, point kinds and a bounding box. DecodeGlyphData unpacks
 * bit-coded records into byte pairs, a form that BuildGlyphOutline reads next to the two packed
 * point codings. When it hints, BuildGlyphOutline walks the record twice: the first pass marks
 * long straight edges, BuildStemOffsets turns the marks into one offset per design coordinate, and
 * the second pass transforms, shifts and snaps each point. BuildStrokeGlyph instead places shared
 * components at anchors and uses the hints stored with them. The stem tables lie in the shared
 * scratch block and the contour scratch is static, so calls of BuildGlyphOutline must not overlap.
 */
#include "render/GlyphDecode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/GlyphRecordCodec.h"
#include "render/TextState.h"
#include "render/ScratchArena.h"

namespace {

// The stem mark and offset tables sit at the back of the shared work block,
// behind the outline buffer and the glyph record.
constexpr int kMaxEm = 1024;
// Four tables of kMaxEm bytes end exactly at the end of the block, so an em above kMaxEm has to be
// cut down before it indexes them.
constexpr std::size_t kStemTablesAt = kScratchBlockSize - 4 * kMaxEm;

// Index 0 serves device x and index 1 device y for the offsets, while the marks are indexed by
// design axis. The two differ under a quarter turn, where BuildGlyphOutline crosses them over.
struct StemTABLES {
  BYTE* marks[2];
  std::int8_t* offsets[2];
};

StemTABLES StemTables() {
  BYTE* base = SharedScratchBlock() + kStemTablesAt;
  return {{base, base + kMaxEm},
          {reinterpret_cast<std::int8_t*>(base + 2 * kMaxEm),
           reinterpret_cast<std::int8_t*>(base + 3 * kMaxEm)}};
}

// Indexed by scale / 3072. In 24.8 units a low mask byte of 0x80 leaves steps of half a pixel,
// 0xC0 a quarter, and 0xFF no snapping at all, so small glyphs are snapped more finely than large
// ones.
constexpr BYTE kGridMasks[16] = {0xFF, 0xF0, 0xE0, 0xE0, 0xC0, 0xC0, 0xC0, 0xC0,
                                 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
// One less than half the step of the mask with the same index, so a tie goes down: with mask 0x80,
// 64 + 63 gives 0 and 65 + 63 gives 128. The two tables must be changed together.
constexpr BYTE kGridAdds[16] = {0, 7, 15, 15, 31, 31, 31, 31, 63, 63, 63, 63, 63, 63, 63, 63};

// A bounded reader of a record: reads past the end answer 0 and set short.
struct RecordREADER {
  const BYTE* data;
  std::size_t length;
  std::size_t pos = 0;
  // Stays set once a read has failed. Loops test it to stop, since the 0 returned by a failed read
  // looks like data.
  bool shortRead = false;

  // The first comparison keeps the unsigned subtraction from wrapping round if pos were beyond the
  // end.
  bool Has(std::size_t n) const { return length >= pos && length - pos >= n; }
  int Byte() {
    if (!Has(1)) {
      shortRead = true;
      return 0;
    }
    return data[pos++];
  }
  int Word() {
    if (!Has(2)) {
      shortRead = true;
      // A lone last byte is given up, so later reads fail as well instead of taking it for a
      // field.
      pos = length;
      return 0;
    }
    int v = data[pos] | data[pos + 1] << 8;
    pos += 2;
    return v;
  }
};

// Design units times 16.16 factors, shifted by 8, give 24.8 pixels: 100 * 0x8000 >> 8 is 12800, or
// 50 pixels. The sum is 64-bit because the products can exceed 32 bits.
std::int32_t Transform(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  return static_cast<std::int32_t>((a * b + c * d) >> 8);
}

// Stem offset of a stem between device positions g and h: moves the stem's
// centre onto a pixel centre when its rounded width is odd and onto a pixel
// edge when it is even. Only the low byte counts.
std::int8_t StemOffset(std::int32_t g, std::int32_t h, BYTE maskByte) {
  std::int32_t r = maskByte > 126 ? 255 - maskByte : 128;
  // Bit 7 after the shift is the lowest bit of the rounded width in pixels. With g = 300, h = 500
  // and mask byte 0, (200 + 128) >> 1 is 164, whose bit 0x80 is set (one pixel, odd); 128 - 400 is
  // -272, whose low byte is -16. The centre moves from 400 to 384, the middle of a pixel. As a
  // signed byte the shift never exceeds half a pixel.
  std::int32_t v = (((std::abs(h - g) + r) >> 1) & 0x80) - ((g + h + 1) >> 1);
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF));
}

struct OutlineSINK {
  POINT* points;
  BYTE* kinds;
  int capacity;
  int count = 0;
  // Starts inside out, so the first point sets all four sides. Finish replaces it with zeros when
  // no point was stored.
  RECT box{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1, -0x7FFFFFFF - 1};

  bool Full() const { return count >= capacity; }
  void Put(std::int32_t x, std::int32_t y, BYTE kind) {
    // Points beyond the capacity are dropped without touching the box, so the box matches what was
    // stored.
    if (count >= capacity) return;
    points[count] = {x, y};
    kinds[count] = kind;
    ++count;
    box.left = std::min<LONG>(box.left, x);
    box.top = std::min<LONG>(box.top, y);
    box.right = std::max<LONG>(box.right, x);
    box.bottom = std::max<LONG>(box.bottom, y);
  }
  int Finish(RECT* bbox) {
    if (bbox) *bbox = count ? box : RECT{0, 0, 0, 0};
    return count;
  }
};

struct DesignPOINT {
  int x, y;
  bool flag;
};

// Reads the points of one contour of a coding 3 or 4 record.
bool ReadPackedPoint(RecordREADER& rd, int& x, int& y, bool& flag) {
  if (!rd.Has(2)) return false;
  const BYTE* p = rd.data + rd.pos;
  std::uint32_t w = p[0] | p[1] << 8;
  flag = w & 1;
  // Bit 1 selects the two-byte form, a step from the previous point with two signed 7-bit fields
  // (-64 to 63). The bytes FE 05 give dx = 0x7F, taken as -1, and dy = 2, with the flag clear.
  if (w & 2) {
    int dx = static_cast<int>((w >> 2) & 0x7F);
    int dy = static_cast<int>((p[1] >> 1) & 0x7F);
    if (dx & 0x40) dx -= 128;
    if (dy & 0x40) dy -= 128;
    x += dx;
    y += dy;
    rd.pos += 2;
    return true;
  }
  if (!rd.Has(3)) return false;
  // The three-byte form holds absolute 11-bit fields, x in bits 2-12 and y in bits 13-23. Taking
  // off 512 gives a range of -512 to 1535, so coordinates can be negative or beyond the em.
  x = static_cast<int>((w >> 2) & 0x7FF) - 512;
  y = static_cast<int>((p[1] | p[2] << 8) >> 5) - 512;
  rd.pos += 3;
  return true;
}

// Walks the contours of an outline record, calling each(contour points).
// Byte-pair contours longer than 255 points continue in the next segment.
template <typename Each>
void ForEachContour(const BYTE* record, std::size_t length, int coding, DesignPOINT* scratch,
                    int capacity, Each each) {
  RecordREADER rd{record, length};
  int contours = rd.Byte();
  for (int k = 0; k < contours && !rd.shortRead; ++k) {
    int n = 0;
    if (coding == 3 || coding == 4) {
      int count = rd.Word();
      // Steps are relative within one contour only; each contour starts again from (0, 0).
      int x = 0, y = 0;
      for (int i = 0; i < count; ++i) {
        bool flag = false;
        if (!ReadPackedPoint(rd, x, y, flag)) {
          rd.shortRead = true;
          break;
        }
        // Points over the capacity are still read, which keeps the reader in step for the contours
        // that follow.
        if (n < capacity) scratch[n++] = {x, y, flag};
      }
    } else {
      rd.Byte();  // segment mark 1
      int count = rd.Byte();
      for (;;) {
        for (int i = 0; i < count && rd.Has(2); ++i) {
          // The byte pair holds y first, then x.
          int y = rd.data[rd.pos], x = rd.data[rd.pos + 1];
          rd.pos += 2;
          if (n < capacity) scratch[n++] = {x, y, false};
        }
        if (count != 255 || !rd.Has(2)) break;
        rd.pos += 1;  // the next segment's mark 1
        count = rd.Byte();
      }
      if (!rd.Has(0)) rd.shortRead = true;
    }
    // The scratch is reused for the next contour, so the callback must finish with the points
    // before it returns. A contour cut short is still passed on with the points it has.
    if (n > 0) each(scratch, n);
  }
}

// Smoothing of a byte-pair contour drawn larger than its design grid: gentle
// corners become quadratic curves through the edge midpoints. The contour
// starts at the midpoint of its first edge; its first vertex is taken last.
template <typename Device>
void SmoothContour(OutlineSINK& sink, const DesignPOINT* p, int n, Device device) {
  auto at = [&](int i) { return p[((i % n) + n) % n]; };
  auto dev = [&](int i) {
    POINT d;
    const DesignPOINT q = at(i);
    device(q.x, q.y, d);
    return d;
  };
  auto mid = [](POINT a, POINT b) {
    return POINT{static_cast<LONG>((static_cast<std::int64_t>(a.x) + b.x) >> 1),
                 static_cast<LONG>((static_cast<std::int64_t>(a.y) + b.y) >> 1)};
  };
  auto blend = [](std::int64_t wa, POINT a, std::int64_t wb, POINT b) {
    const std::int64_t sum = wa + wb;
    return POINT{static_cast<LONG>((wa * a.x + wb * b.x) / sum),
                 static_cast<LONG>((wa * a.y + wb * b.y) / sum)};
  };
  // The loop below runs to i = n, which is vertex 0 again, so its last midpoint is this same point
  // and the contour closes on itself.
  POINT last = mid(dev(0), dev(1));
  sink.Put(last.x, last.y, 6);
  bool curveEnd = false;  // the last point emitted ends a curve
  for (int i = 1; i <= n && !sink.Full(); ++i) {
    const DesignPOINT a = at(i - 1), b = at(i), c = at(i + 1);
    const std::int64_t ux = b.x - a.x, uy = b.y - a.y;   // incoming edge
    const std::int64_t vx = c.x - b.x, vy = c.y - b.y;   // outgoing edge
    const std::int64_t K = std::abs(ux) + std::abs(uy);
    const std::int64_t G = std::abs(vx) + std::abs(vy);
    const bool inStraight = ux == 0 || uy == 0;
    const bool outStraight = vx == 0 || vy == 0;
    bool smoothed = false;
    // Only turns of less than a right angle qualify. The cross product divided by the chord length
    // is the distance of b from the line a-c, compared in squares to avoid a root. For a = (0, 0),
    // b = (10, 2), c = (20, 0) it is 40 / 20 = 2 design units, within the limit of 4; the limit is
    // 2 when either edge is horizontal or vertical.
    if (-(ux * vx + uy * vy) < 0) {
      const std::int64_t cx = c.x - a.x, cy = c.y - a.y;
      const std::int64_t cross = cx * uy - cy * ux;
      const std::int64_t limit = (inStraight || outStraight) ? 2 : 4;
      smoothed = cross * cross <= limit * limit * (cx * cx + cy * cy);
    }
    const POINT P1 = dev(i), P2 = dev(i + 1);
    const POINT M = mid(P1, P2);
    if (!smoothed) {
      sink.Put(P1.x, P1.y, 2);
      sink.Put(M.x, M.y, 2);
      last = M;
      curveEnd = false;
      continue;
    }
    BYTE controlKind = 10;
    // When the incoming edge is much the longer one, a line first runs on to Q, so that the curve
    // stays near the corner. Q lies K * G / (K + G) before the vertex: for K = 30 and G = 10 that
    // is 7.5 instead of the 15 of the midpoint.
    if (2 * G < K || (inStraight && G < K)) {
      const POINT Q = blend(2 * G, last, K - G, P1);
      sink.Put(Q.x, Q.y, 2);
    } else if (curveEnd && sink.count > 0) {
      --sink.count;  // continue the curve: its end is implied midway
      controlKind = 8;
    }
    sink.Put(P1.x, P1.y, controlKind);
    // The mirror case for a long outgoing edge: the curve ends at E, K * G / (K + G) beyond the
    // vertex, and a line leads on to the midpoint. Since M then ends a line, the next corner must
    // not remove it.
    if (2 * K < G || (outStraight && K < G)) {
      const POINT E = blend(G, P1, K, P2);
      sink.Put(E.x, E.y, 8);
      sink.Put(M.x, M.y, 2);
      curveEnd = false;
    } else {
      sink.Put(M.x, M.y, 8);
      curveEnd = true;
    }
    last = M;
  }
}

}  // namespace

// Only the size of the scale matters, so mirrored axes snap alike. From 0xC000 (three quarters of
// a pixel per design unit) the grid is whole pixels; below it the tables decide, as 0x4000 / 3072
// = 5 gives mask byte 0xC0 and add 31.
AxisGRID GetAxisGrid(std::int32_t scale) {
  if (scale < 0) scale = -scale;
  if (scale > 0xBFFF) return {~0xFF, 128};
  int i = std::min(scale / 3072, 15);
  return {static_cast<std::int32_t>(~0xFF | kGridMasks[i]), kGridAdds[i]};
}

// Each symbol is found by walking the code tree bit by bit, highest bit first, and the index of
// the leaf reached is its value. Output is a contour count, then for each contour a mark 1, a
// point count and absolute byte pairs. If input or output room runs out, the bytes made so far
// stand and the contour count is not corrected, so the reader must notice the short record itself.
std::size_t DecodeGlyphData(BYTE* out, std::size_t capacity, const BYTE* record,
                            std::size_t length) {
  const GlyphCodeTREE& tree = GlyphCodeTree();
  std::size_t bit = 0;
  const std::size_t bits = length * 8;
  bool ended = false;
  auto symbol = [&]() -> int {
    int node = kGlyphTreeRoot;
    for (;;) {
      if (node < 0 || node >= 512) {
        ended = true;
        return 0;
      }
      // Tested before the bit supply, so a symbol that ends on the very last bit still counts.
      if (tree.zero[node] == kGlyphTreeLeaf && tree.one[node] == kGlyphTreeLeaf) return node;
      if (bit >= bits) {
        ended = true;
        return 0;
      }
      int b = record[bit >> 3] >> (7 - (bit & 7)) & 1;
      ++bit;
      node = b ? tree.one[node] : tree.zero[node];
    }
  };
  std::size_t n = 0;
  auto put = [&](int v) {
    if (n >= capacity) {
      ended = true;
      return;
    }
    out[n++] = static_cast<BYTE>(v);
  };
  // Steps are sign and magnitude, not two's complement: 0x85 is -5. 0x80, which would be a second
  // zero, stands for +128. Sums wrap at 256, so 3 with step 0x85 gives 254.
  auto delta = [](int s) { return s == 0x80 ? 128 : (s & 0x80) ? -(s & 0x7F) : s; };

  int contours = symbol();
  if (ended) return 0;
  put(contours);
  for (int k = 0; k < contours && !ended; ++k) {
    put(1);
    int c = symbol();
    if (ended) break;
    put(c);
    // An empty contour keeps its mark and zero count but has no first pair to read.
    if (c == 0) continue;
    int a = symbol(), b = symbol();
    if (ended) break;
    put(a);
    put(b);
    for (int i = 1; i < c && !ended; ++i) {
      int da = symbol(), db = symbol();
      if (ended) break;
      a = (a + delta(da)) & 0xFF;
      b = (b + delta(db)) & 0xFF;
      put(a);
      put(b);
    }
  }
  return n;
}

// Pairs neighbouring marks into stems and spreads each stem's offset over the coordinates around
// it, so that what lies near a stem moves with it. With em = 256, stems 40-50 and 100-110 split at
// (50 + 100) / 2 = 75: 0 to 74 take the first offset and 75 to 255 the second. Without stems every
// offset is 0.
void BuildStemOffsets(BYTE gridMaskByte, int em, std::int8_t* offsets, const BYTE* marks,
                      std::int32_t scale) {
  em = std::clamp(em, 0, kMaxEm);
  const int near = em / 16;
  std::int8_t last = 0;
  int filled = 0;     // coordinates below this have their offset
  int prevEnd = -1;   // end of the previous stem
  int open = -1;
  for (int c = 0; c < em; ++c) {
    if (!marks[c]) continue;
    // A mark closes a stem only within em / 16 of the open one. Otherwise it replaces the open
    // mark, which then belongs to no stem.
    if (open >= 0 && c - open <= near) {
      std::int32_t g = static_cast<std::int32_t>((static_cast<std::int64_t>(open) * scale) >> 8);
      std::int32_t h = static_cast<std::int32_t>((static_cast<std::int64_t>(c) * scale) >> 8);
      std::int8_t off = StemOffset(g, h, gridMaskByte);
      int mid = prevEnd < 0 ? 0 : (prevEnd + open) / 2;
      for (; filled < mid; ++filled) offsets[filled] = last;
      for (; filled <= c; ++filled) offsets[filled] = off;
      last = off;
      prevEnd = c;
      open = -1;
    } else {
      open = c;
    }
  }
  for (; filled < em; ++filled) offsets[filled] = last;
}

int BuildGlyphOutline(POINT* points, BYTE* kinds, int capacity, const BYTE* record,
                      std::size_t length, RECT* bbox, int em, const GlyphAXES& axes,
                      const GlyphSPEC* spec, int stretchX, int stretchY, bool hint, int coding) {
  OutlineSINK sink{points, kinds, std::max(capacity, 0)};
  if (!record || em <= 0) return sink.Finish(bbox);
  em = std::min(em, kMaxEm);
  const bool bytePairs = coding != 3 && coding != 4;

  const bool aligned = axes.xy == 0 && axes.yx == 0;
  const bool turned = !aligned && axes.xx == 0 && axes.yy == 0;
  // Stem offsets need each device axis to depend on a single design axis. Under a slant or a free
  // rotation a straight stem has no single device position, so no hinting is done.
  const bool hinting = hint && (aligned || turned);

  // Contour points in design units, kept in a local scratch of the buffer size.
  static DesignPOINT contour[kGlyphPointCapacity];
  StemTABLES st = StemTables();
  // Mask ~0 with add 0 passes a coordinate through unchanged.
  AxisGRID gx{~0, 0}, gy{~0, 0};
  if (hinting) {
    std::memset(st.marks[0], 0, em);
    std::memset(st.marks[1], 0, em);
    const int minLen = em / 7;
    ForEachContour(record, length, coding, contour, kGlyphPointCapacity,
                   [&](DesignPOINT* p, int n) {
                     for (int i = 0; i < n; ++i) {
                       const DesignPOINT& a = p[i];
                       const DesignPOINT& b = p[(i + 1) % n];
                       if (a.x == b.x && std::abs(b.y - a.y) > minLen && a.x >= 0 && a.x < em)
                         st.marks[0][a.x] = 1;
                       if (a.y == b.y && std::abs(b.x - a.x) > minLen && a.y >= 0 && a.y < em)
                         st.marks[1][a.y] = 1;
                     }
                   });
    // One of the two terms is zero when aligned or turned, so the sum is simply the factor in use.
    gx = GetAxisGrid(axes.xx + axes.yx);
    gy = GetAxisGrid(axes.xy + axes.yy);
    // Device x comes from design x when aligned, from design y under a quarter turn.
    BuildStemOffsets(static_cast<BYTE>(gx.mask), em, st.offsets[0],
                     aligned ? st.marks[0] : st.marks[1], aligned ? axes.xx : axes.yx);
    BuildStemOffsets(static_cast<BYTE>(gy.mask), em, st.offsets[1],
                     aligned ? st.marks[1] : st.marks[0], aligned ? axes.yy : axes.xy);
  }

  auto stretch = [&](int& x, int& y) {
    if (stretchY > 0) {
      if (y > em / 2) y += 2 * stretchY;
    } else if (stretchY < 0) {
      // The thresholds are tested in turn, so points above the upper one move twice. With em = 256
      // and stretchY = -3, y = 200 passes 184 and then 72 and becomes 206, y = 100 becomes 103,
      // and y = 50 stays.
      if (y > 23 * em / 32) y -= stretchY;
      if (y > 9 * em / 32) y -= stretchY;
    }
    if (stretchX > 0 && x > em / 2) x += 2 * stretchX;
  };
  auto device = [&](int dx, int dy, POINT& out) {
    int sx = dx, sy = dy;
    stretch(sx, sy);
    std::int32_t X = Transform(sx, axes.xx, sy, axes.yx);
    std::int32_t Y = Transform(sx, axes.xy, sy, axes.yy);
    if (hinting) {
      // The offset is looked up with the coordinate before stretching, because the marks were made
      // from the record's own coordinates. Points outside the em take the offset of its nearest
      // edge.
      int srcX = std::clamp(aligned ? dx : dy, 0, em - 1);
      int srcY = std::clamp(aligned ? dy : dx, 0, em - 1);
      X = (X + st.offsets[0][srcX] + gx.add) & gx.mask;
      Y = (Y + st.offsets[1][srcY] + gy.add) & gy.mask;
    }
    out = {X, Y};
  };

  const bool smooth = bytePairs && spec && em < spec->width && em < spec->height;
  ForEachContour(record, length, coding, contour, kGlyphPointCapacity,
                 [&](DesignPOINT* p, int n) {
                   if (sink.Full()) return;
                   if (smooth && n >= 3) {
                     SmoothContour(sink, p, n, device);
                     return;
                   }
                   bool inRun = false;
                   BYTE lastKind = 6;
                   for (int i = 0; i < n; ++i) {
                     BYTE kind;
                     if (i == 0) {
                       kind = 6;
                     } else if (coding == 4) {
                       kind = p[i].flag ? 4 : 2;
                     } else if (coding == 3) {
                       // A flagged point opens a curve and the next flagged point closes it. Flags
                       // 0, 1, 0, 1, 0 give kinds 6, 10, 8, 8, 2.
                       if (!inRun) {
                         kind = p[i].flag ? 10 : 2;
                         inRun = p[i].flag;
                       } else {
                         kind = 8;
                         if (p[i].flag) inRun = false;
                       }
                     } else {
                       kind = 2;
                     }
                     POINT d;
                     device(p[i].x, p[i].y, d);
                     sink.Put(d.x, d.y, kind);
                     lastKind = kind;
                   }
                   // The contour ended on the control point that opened a curve, so the first
                   // point is repeated as the end of that curve.
                   if (lastKind == 10) {
                     POINT d;
                     device(p[0].x, p[0].y, d);
                     sink.Put(d.x, d.y, 8);
                   }
                 });
  return sink.Finish(bbox);
}

DWORD CountComponents(const BYTE* table, std::size_t length) {
  if (!table) return 0;
  const std::size_t words = length / 4;
  std::uint32_t smallest = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(256, words); ++i) {
    const BYTE* p = table + i * 4;
    std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    if (v >= 1024 && (smallest == 0 || v < smallest)) smallest = v;
  }
  // The lowest data offset marks where the offset table ends: 4096 means 1024 entries. A table of
  // only 3600 bytes lowers that to 900.
  const std::size_t count = smallest == 0 ? 1000000 : smallest / 4;
  // A component number is only usable while its offset word lies in the table.
  return static_cast<DWORD>(std::min(count, words));
}

int StrokeTABLE::ComponentCount() const {
  if (!data) return 0;
  // A given count is capped by the table size too, because BuildStrokeGlyph reads the offset word
  // of any number below this count.
  if (count >= 0) return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), length / 4));
  return static_cast<int>(CountComponents(data, length));
}

int BuildStrokeGlyph(POINT* points, BYTE* kinds, int capacity, const BYTE* record,
                     std::size_t length, RECT* bbox, const GlyphAXES& axes,
                     const StrokeTABLE& strokes) {
  OutlineSINK sink{points, kinds, std::max(capacity, 0)};
  if (!record) return sink.Finish(bbox);
  const bool aligned = axes.xy == 0 && axes.yx == 0;
  const bool turned = !aligned && axes.xx == 0 && axes.yy == 0;
  const bool hinting = aligned || turned;
  const int components = strokes.ComponentCount();
  const AxisGRID gx = GetAxisGrid(axes.xx + axes.yx);
  const AxisGRID gy = GetAxisGrid(axes.xy + axes.yy);

  RecordREADER rd{record, length};
  int count = rd.Byte();
  for (int k = 0; k < count && !rd.shortRead && !sink.Full(); ++k) {
    rd.Byte();
    int number = rd.Byte();
    // Numbers from 255 up take a second byte that is added: 255 followed by 10 is component 265.
    if (number == 255) number += rd.Byte();
    int anchorCount = rd.Byte();
    // All 256 entries exist and start at zero, so any anchor byte in a component is a valid index;
    // one that the record did not supply means the origin.
    BYTE anchors[256][2] = {};
    for (int a = 0; a < anchorCount; ++a) {
      anchors[a][0] = static_cast<BYTE>(rd.Byte());
      anchors[a][1] = static_cast<BYTE>(rd.Byte());
    }
    // Skipped only after its anchors are read, so the next component starts at the right place.
    if (rd.shortRead || number >= components) continue;

    const BYTE* t = strokes.data + number * 4;
    std::uint32_t at = t[0] | t[1] << 8 | t[2] << 16 | static_cast<std::uint32_t>(t[3]) << 24;
    if (at >= strokes.length) continue;
    RecordREADER cr{strokes.data + at, strokes.length - at};

    // Zones 1-7 of each design axis; zone 0 never snaps.
    AxisGRID zone[2][8];
    for (auto& z : zone)
      for (auto& g : z) g = {~0, 0};
    for (int axis = 0; axis < 2; ++axis) {
      int hints = cr.Byte();
      for (int j = 0; j < hints; ++j) {
        int anchor = cr.Byte(), e1 = cr.Byte(), e2 = cr.Byte();
        // The hint's three bytes are already consumed here, which keeps the reader in step. Only
        // seven hints per axis fit, because a point names its zone in three bits and zone 0 is
        // taken.
        if (!hinting || j >= 7) continue;
        // Design axis `axis` drives device x when aligned, device y when turned.
        const bool toX = (axis == 0) == aligned;
        const std::int32_t scale =
            toX ? (axis == 0 ? axes.xx : axes.yx) : (axis == 0 ? axes.xy : axes.yy);
        const AxisGRID& grid = toX ? gx : gy;
        // Sums wrap at 256, as they do for the points below, so an offset byte can act as a
        // negative one: 100 + 0xFE gives 98.
        int base = anchors[anchor][axis];
        std::int32_t g = static_cast<std::int32_t>(
            (static_cast<std::int64_t>((base + e1) & 0xFF) * scale) >> 8);
        std::int32_t h = static_cast<std::int32_t>(
            (static_cast<std::int64_t>((base + e2) & 0xFF) * scale) >> 8);
        // The stem offset and the rounding term are merged, so each point needs just one add and
        // one mask.
        zone[axis][j + 1] = {grid.mask, StemOffset(g, h, static_cast<BYTE>(grid.mask)) + grid.add};
      }
    }
    int contours = cr.Byte();
    for (int c = 0; c < contours && !cr.shortRead && !sink.Full(); ++c) {
      int n = cr.Word();
      for (int i = 0; i < n && cr.Has(4); ++i) {
        // Four bytes per point: anchor index, control byte, then x and y offsets from that anchor.
        // The control byte holds the kind in bits 0-1, the x zone in bits 2-4 and the y zone in
        // bits 5-7: 0x69 is kind 10, x zone 2, y zone 3.
        const BYTE* q = cr.data + cr.pos;
        cr.pos += 4;
        int x = (anchors[q[0]][0] + q[2]) & 0xFF;
        int y = (anchors[q[0]][1] + q[3]) & 0xFF;
        int zx = hinting ? q[1] >> 2 & 7 : 0;
        int zy = hinting ? q[1] >> 5 & 7 : 0;
        // Under a quarter turn device x takes the design y zone and the reverse.
        const AxisGRID& ax = aligned ? zone[0][zx] : zone[1][zy];
        const AxisGRID& ay = aligned ? zone[1][zy] : zone[0][zx];
        std::int32_t X = (Transform(x, axes.xx, y, axes.yx) + ax.add) & ax.mask;
        std::int32_t Y = (Transform(x, axes.xy, y, axes.yy) + ay.add) & ay.mask;
        static constexpr BYTE kKinds[4] = {2, 10, 8, 8};
        sink.Put(X, Y, i == 0 ? 6 : kKinds[q[1] & 3]);
      }
    }
  }
  return sink.Finish(bbox);
}
