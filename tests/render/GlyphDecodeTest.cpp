#include "render/GlyphDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/GlyphRecordCodec.h"
#include "render/TextState.h"

namespace {

using Bytes = std::vector<BYTE>;
struct Pt {
  int x, y;
};

// Byte-pair record: u8 contour count; per contour 1, u8 count, (y, x) pairs.
Bytes BytePairRecord(const std::vector<std::vector<Pt>>& contours) {
  Bytes r{static_cast<BYTE>(contours.size())};
  for (const auto& c : contours) {
    r.push_back(1);
    r.push_back(static_cast<BYTE>(c.size()));
    for (const Pt& p : c) {
      r.push_back(static_cast<BYTE>(p.y));
      r.push_back(static_cast<BYTE>(p.x));
    }
  }
  return r;
}

Bytes Pack(const Bytes& plain) {
  Bytes out(plain.size() * 4 + 16);
  std::size_t n = PackGlyphData(out.data(), out.size(), plain.data(), plain.size());
  out.resize(n);
  return out;
}

// Coding 3 record with absolute points only.
struct Pt3 {
  int x, y;
  bool flag;
};
Bytes PackedRecord(const std::vector<std::vector<Pt3>>& contours) {
  Bytes r{static_cast<BYTE>(contours.size())};
  for (const auto& c : contours) {
    r.push_back(static_cast<BYTE>(c.size()));
    r.push_back(static_cast<BYTE>(c.size() >> 8));
    for (const Pt3& p : c) {
      std::uint32_t v = static_cast<std::uint32_t>(p.x + 512) << 2 |
                        static_cast<std::uint32_t>(p.y + 512) << 13 | (p.flag ? 1 : 0);
      r.push_back(static_cast<BYTE>(v));
      r.push_back(static_cast<BYTE>(v >> 8));
      r.push_back(static_cast<BYTE>(v >> 16));
    }
  }
  return r;
}

struct Outline {
  std::vector<POINT> points;
  std::vector<BYTE> kinds;
  RECT box{};
};

Outline Build(const Bytes& rec, int em, GlyphAXES axes, int coding, bool hint = false,
              const GlyphSPEC* spec = nullptr, int stretchX = 0, int stretchY = 0,
              int capacity = kGlyphPointCapacity) {
  Outline o;
  o.points.resize(capacity + 4, POINT{-7, -7});
  o.kinds.resize(capacity + 4, 0xEE);
  int n = BuildGlyphOutline(o.points.data(), o.kinds.data(), capacity, rec.data(), rec.size(),
                            &o.box, em, axes, spec, stretchX, stretchY, hint, coding);
  for (int i = n; i < capacity + 4; ++i) {
    EXPECT_EQ(o.kinds[i], 0xEE) << "written past the point count at " << i;
  }
  o.points.resize(n);
  o.kinds.resize(n);
  return o;
}

TEST(GlyphDecode, PackedRecordsExpandToTheirBytePairs) {
  const std::vector<std::vector<std::vector<Pt>>> cases = {
      {{{0, 0}, {255, 0}, {255, 255}, {0, 255}}},
      {{{10, 200}, {138, 72}, {10, 72}}, {{5, 5}}},  // jumps of exactly 128
      {{{250, 3}, {4, 251}, {130, 129}, {1, 1}, {0, 0}}},
      {},
  };
  for (const auto& c : cases) {
    Bytes plain = BytePairRecord(c);
    Bytes packed = Pack(plain);
    ASSERT_FALSE(packed.empty());
    Bytes out(plain.size() + 8, 0xCC);
    std::size_t n = DecodeGlyphData(out.data(), out.size(), packed.data(), packed.size());
    ASSERT_EQ(n, plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  }
}

TEST(GlyphDecode, DecodingStopsAtTheBufferAndRecordEnds) {
  std::vector<Pt> many;
  for (int i = 0; i < 200; ++i) many.push_back({i, 255 - i});
  Bytes plain = BytePairRecord({many});
  Bytes packed = Pack(plain);
  ASSERT_FALSE(packed.empty());

  for (std::size_t cap : {0u, 1u, 7u, 100u}) {
    Bytes out(cap + 16, 0xCC);
    std::size_t n = DecodeGlyphData(out.data(), cap, packed.data(), packed.size());
    EXPECT_LE(n, cap);
    for (std::size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, plain.begin()));
  }
  // A record cut short yields a prefix of its bytes.
  Bytes out(plain.size(), 0);
  std::size_t n = DecodeGlyphData(out.data(), out.size(), packed.data(), packed.size() / 2);
  EXPECT_LT(n, plain.size());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, plain.begin()));
  // A record of all-ones bits (a claimed count of many points) stays bounded.
  Bytes junk(64, 0xFF);
  Bytes small(32, 0xCC);
  EXPECT_LE(DecodeGlyphData(small.data(), 16, junk.data(), junk.size()), 16u);
  for (std::size_t i = 16; i < small.size(); ++i) ASSERT_EQ(small[i], 0xCC);
}

TEST(GlyphDecode, AxisGridTables) {
  struct Case {
    std::int32_t scale;
    std::int32_t mask, add;
  } cases[] = {
      {0x10000, ~0xFF, 128}, {0xC000, ~0xFF, 128}, {-0x10000, ~0xFF, 128},
      {0, ~0x00, 0},         {3072, ~0x0F, 7},     {4 * 3072, ~0x3F, 31},
      {8 * 3072, ~0x7F, 63}, {0xBFFF, ~0x7F, 63},
  };
  for (const Case& c : cases) {
    AxisGRID g = GetAxisGrid(c.scale);
    EXPECT_EQ(g.mask, c.mask) << c.scale;
    EXPECT_EQ(g.add, c.add) << c.scale;
  }
}

TEST(GlyphDecode, BytePairSquareTransformsWithoutHinting) {
  Bytes rec = BytePairRecord({{{0, 0}, {100, 0}, {100, 50}, {0, 50}}});
  GlyphAXES axes{0x8000, 0, 0, 0x10000};  // half a pixel across, one pixel up per unit
  Outline o = Build(rec, 256, axes, 0);
  ASSERT_EQ(o.points.size(), 4u);
  EXPECT_EQ(o.kinds, (std::vector<BYTE>{6, 2, 2, 2}));
  EXPECT_EQ(o.points[2].x, 50 * 256);
  EXPECT_EQ(o.points[2].y, 50 * 256);
  EXPECT_EQ(o.box.left, 0);
  EXPECT_EQ(o.box.right, 50 * 256);
  EXPECT_EQ(o.box.bottom, 50 * 256);
}

TEST(GlyphDecode, LongBytePairContourContinuesInTheNextSegment) {
  // 255 points, then the segment header (1, 3) and three more points.
  Bytes rec{1, 1, 255};
  for (int i = 0; i < 255; ++i) {
    rec.push_back(static_cast<BYTE>(i & 0x7F));
    rec.push_back(static_cast<BYTE>(i));
  }
  rec.insert(rec.end(), {1, 3, 9, 9, 8, 8, 7, 7});
  Outline o = Build(rec, 256, GlyphAXES{}, 0);
  ASSERT_EQ(o.points.size(), 258u);
  EXPECT_EQ(std::count(o.kinds.begin(), o.kinds.end(), 6), 1);
  EXPECT_EQ(o.points[255].x, 9 * 256);
}

TEST(GlyphDecode, PointsStopAtTheBufferCapacity) {
  std::vector<Pt3> big;
  for (int i = 0; i < 2000; ++i) big.push_back({i % 500, i / 4, false});
  Bytes rec = PackedRecord({big});
  for (int cap : {0, 10, kGlyphPointCapacity}) {
    Outline o = Build(rec, 1024, GlyphAXES{0x100, 0, 0, 0x100}, 3, false, nullptr, 0, 0, cap);
    EXPECT_EQ(static_cast<int>(o.points.size()), cap);
  }
  // A record shorter than its counts claim yields what it holds.
  Bytes cut(rec.begin(), rec.begin() + 3 + 30);
  Outline o = Build(cut, 1024, GlyphAXES{0x100, 0, 0, 0x100}, 3);
  EXPECT_EQ(o.points.size(), 10u);
}

TEST(GlyphDecode, CurveFlagsGiveQuadraticRunsAndCubicPoints) {
  struct Case {
    int coding;
    std::vector<bool> flags;
    std::vector<BYTE> kinds;
  } cases[] = {
      {3, {false, true, false, true, false}, {6, 10, 8, 8, 2}},
      {3, {false, false, true}, {6, 2, 10, 8}},  // ends in a control point: closed by the first
      {3, {true, true, false}, {6, 10, 8}},
      {4, {false, true, true, true, false}, {6, 4, 4, 4, 2}},
  };
  for (const Case& c : cases) {
    std::vector<Pt3> pts;
    for (std::size_t i = 0; i < c.flags.size(); ++i)
      pts.push_back({static_cast<int>(i * 10), static_cast<int>(i * 7), c.flags[i]});
    Outline o = Build(PackedRecord({pts}), 1024, GlyphAXES{}, c.coding);
    EXPECT_EQ(o.kinds, c.kinds) << "coding " << c.coding;
    if (o.kinds.back() == 8 && c.kinds.size() > c.flags.size()) {
      EXPECT_EQ(o.points.back().x, o.points.front().x);
      EXPECT_EQ(o.points.back().y, o.points.front().y);
    }
  }
}

// A vertical stem and a horizontal bar, each 50 units thick at em 1024.
Bytes StemGlyph() {
  return PackedRecord({{{300, 100, false}, {350, 100, false}, {350, 900, false}, {300, 900, false}},
                       {{100, 500, false}, {900, 500, false}, {900, 550, false}, {100, 550, false}}});
}

int Width(const Outline& o, int contour, bool alongX) {
  int lo = 1 << 30, hi = -(1 << 30);
  for (int i = contour * 4; i < contour * 4 + 4; ++i) {
    int v = alongX ? o.points[i].x : o.points[i].y;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return hi - lo;
}

TEST(GlyphDecode, StemsKeepTheirRoundedWidthOnBothAxesAndUnderAQuarterTurn) {
  Bytes rec = StemGlyph();
  for (std::int32_t s = 0xC000; s < 0x11000; s += 0x123) {
    // Stem width in pixels: 50 × s / 65536, rounded half up.
    const int want = ((50 * s / 256 + 128) >> 8) * 256;
    Outline aligned = Build(rec, 1024, GlyphAXES{s, 0, 0, s}, 3, true);
    ASSERT_EQ(aligned.points.size(), 8u);
    EXPECT_EQ(Width(aligned, 0, true), want) << std::hex << s;
    EXPECT_EQ(Width(aligned, 1, false), want) << std::hex << s;
    for (const POINT& p : aligned.points) {
      EXPECT_EQ(p.x & 0xFF, 0);
      EXPECT_EQ(p.y & 0xFF, 0);
    }
    // Quarter turn: design y drives device x, so the bar becomes the stem.
    Outline turned = Build(rec, 1024, GlyphAXES{0, s, -s, 0}, 3, true);
    EXPECT_EQ(Width(turned, 1, true), want) << std::hex << s;
    EXPECT_EQ(Width(turned, 0, false), want) << std::hex << s;
  }
}

TEST(GlyphDecode, NoSnappingUnderAnOddRotation) {
  Bytes rec = StemGlyph();
  GlyphAXES axes{0x1200, 0x0B00, -0x0B00, 0x1200};
  Outline o = Build(rec, 1024, axes, 3, true);
  Outline plain = Build(rec, 1024, axes, 3, false);
  ASSERT_EQ(o.points.size(), 8u);
  for (std::size_t i = 0; i < o.points.size(); ++i) {
    EXPECT_EQ(o.points[i].x, plain.points[i].x);
    EXPECT_EQ(o.points[i].y, plain.points[i].y);
  }
  EXPECT_EQ(o.points[1].x, (350 * 0x1200 + 100 * -0x0B00) >> 8);
}

TEST(GlyphDecode, StretchGrowsTheUpperAndRightParts) {
  Bytes rec = PackedRecord({{{100, 100, false}, {800, 100, false}, {800, 800, false}}});
  Outline o = Build(rec, 1024, GlyphAXES{0x100, 0, 0, 0x100}, 3, false, nullptr, 10, 20);
  ASSERT_EQ(o.points.size(), 3u);
  EXPECT_EQ(o.points[0].x, 100);
  EXPECT_EQ(o.points[1].x, 820);
  EXPECT_EQ(o.points[2].y, 840);
  // Shrinking stretch: above 23/32 em twice, between 9/32 and 23/32 once.
  Bytes rec2 = PackedRecord({{{0, 200, false}, {0, 500, false}, {0, 800, false}}});
  Outline s = Build(rec2, 1024, GlyphAXES{0x100, 0, 0, 0x100}, 3, false, nullptr, 0, -5);
  EXPECT_EQ(s.points[0].y, 200);
  EXPECT_EQ(s.points[1].y, 505);
  EXPECT_EQ(s.points[2].y, 810);
}

TEST(GlyphDecode, BytePairsAreSmoothedOnlyAboveTheirDesignSize) {
  // A twelve-sided ring without level edges: gentle corners close to their chords.
  std::vector<Pt> ring;
  for (int i = 0; i < 12; ++i) {
    double a = (7 + 30 * i) * 3.14159265358979 / 180;
    ring.push_back({static_cast<int>(std::lround(128 + 25 * std::cos(a))),
                    static_cast<int>(std::lround(128 + 25 * std::sin(a)))});
  }
  Bytes rec = BytePairRecord({ring});
  GlyphSPEC small;
  small.width = small.height = 200;
  GlyphSPEC large;
  large.width = large.height = 400;
  Outline plain = Build(rec, 256, GlyphAXES{0x10000, 0, 0, 0x10000}, 0, false, &small);
  for (BYTE k : plain.kinds) EXPECT_TRUE(k == 6 || k == 2);
  EXPECT_EQ(plain.points.size(), 12u);

  Outline smooth = Build(rec, 256, GlyphAXES{0x10000, 0, 0, 0x10000}, 0, false, &large);
  EXPECT_GT(std::count(smooth.kinds.begin(), smooth.kinds.end(), 10), 0);
  EXPECT_EQ(smooth.kinds.front(), 6);
  // The first point is the midpoint of the first edge.
  EXPECT_EQ(smooth.points[0].x, (ring[0].x + ring[1].x) * 128);
  EXPECT_EQ(smooth.points[0].y, (ring[0].y + ring[1].y) * 128);
  // The curves stay inside the ring's box.
  EXPECT_GE(smooth.box.left, plain.box.left);
  EXPECT_LE(smooth.box.right, plain.box.right);

  // A square's right angles stay corners even when large.
  Bytes sq = BytePairRecord({{{10, 10}, {60, 10}, {60, 60}, {10, 60}}});
  Outline corners = Build(sq, 256, GlyphAXES{0x10000, 0, 0, 0x10000}, 0, false, &large);
  for (BYTE k : corners.kinds) EXPECT_TRUE(k == 6 || k == 2);
}

// A component table of 256 offsets all naming one component record: a
// square of the anchor's size, with one x hint between its anchor edges.
Bytes StrokeTable() {
  Bytes t(1024, 0);
  for (int i = 0; i < 256; ++i) {
    t[i * 4] = 0x00;
    t[i * 4 + 1] = 0x04;  // 1024
  }
  Bytes rec{1, 0, 0, 40,  // one x hint: anchor 0, edges 0 and 40
            0,            // no y hints
            1, 4, 0};     // one contour of four points
  const BYTE pts[4][4] = {{0, 0x04, 0, 0}, {0, 0x04, 40, 0}, {0, 0x04, 40, 40}, {0, 0x04, 0, 40}};
  for (const auto& p : pts) rec.insert(rec.end(), p, p + 4);
  t.insert(t.end(), rec.begin(), rec.end());
  return t;
}

// The count is the smallest early offset of at least 1024 over 4, or
// 1000000 when none qualifies, and never more than the table's words.
TEST(GlyphDecode, ComponentCountsOfTables) {
  auto table = [](std::size_t words, std::uint32_t offset) {
    Bytes t(words * 4, 0);
    for (std::size_t i = 0; i < std::min<std::size_t>(words, 256); ++i)
      for (int b = 0; b < 4; ++b) t[i * 4 + b] = static_cast<BYTE>(offset >> (8 * b));
    return t;
  };
  const struct {
    Bytes t;
    DWORD count;
  } cases[] = {
      {table(300, 0), 300},      // no offset qualifies: every word of the table
      {table(300, 1023), 300},
      {table(300, 1024), 256},
      {table(1000, 2000), 500},
      {table(100, 4096), 100},   // capped by the table
      {StrokeTable(), 256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountComponents(c.t.data(), c.t.size()), c.count) << c.t.size();
    StrokeTABLE st{c.t.data(), c.t.size()};
    EXPECT_EQ(st.ComponentCount(), static_cast<int>(c.count));
  }
  // The font file's own count is taken as it is, within the table.
  Bytes t = table(300, 0);
  StrokeTABLE given{t.data(), t.size(), 12};
  EXPECT_EQ(given.ComponentCount(), 12);
}

TEST(GlyphDecode, CompositeSkipsComponentsBeyondTheTable) {
  Bytes table = StrokeTable();
  StrokeTABLE st{table.data(), table.size()};
  EXPECT_EQ(st.ComponentCount(), 256);
  struct Case {
    Bytes record;
    int points;
  } cases[] = {
      {{1, 0, 5, 1, 10, 20}, 4},
      // component 255 + 45 is beyond the table: it and its two anchors are skipped
      {{2, 0, 255, 45, 2, 1, 2, 3, 4, 0, 7, 1, 100, 100}, 4},
      {{2, 0, 7, 1, 100, 100, 0, 7, 1, 0, 0}, 8},
      {{3, 0, 7, 200, 1, 2}, 0},  // anchors claimed beyond the record
  };
  for (const Case& c : cases) {
    std::vector<POINT> pts(16);
    std::vector<BYTE> kinds(16);
    RECT box{};
    int n = BuildStrokeGlyph(pts.data(), kinds.data(), 16, c.record.data(), c.record.size(), &box,
                             GlyphAXES{0x10000, 0, 0, 0x10000}, st);
    EXPECT_EQ(n, c.points);
    if (n >= 4) {
      EXPECT_EQ(kinds[0], 6);
      EXPECT_EQ(kinds[1], 2);
    }
  }
  // The hinted square at 1:1 is whole pixels wide and starts at its anchor.
  Bytes rec{1, 0, 7, 1, 100, 100};
  POINT pts[4];
  BYTE kinds[4];
  RECT box;
  ASSERT_EQ(BuildStrokeGlyph(pts, kinds, 4, rec.data(), rec.size(), &box,
                             GlyphAXES{0x10000, 0, 0, 0x10000}, st),
            4);
  EXPECT_EQ(box.right - box.left, 40 * 256);
  EXPECT_EQ(box.left & 0xFF, 0);
  EXPECT_EQ(box.top, 100 * 256);
}

TEST(GlyphDecode, DamagedRecordsStayInsideTheirBuffers) {
  std::mt19937 rng(7);
  static POINT pts[kGlyphPointCapacity];
  static BYTE kinds[kGlyphPointCapacity];
  BYTE decoded[2048];
  GlyphSPEC big;
  big.width = big.height = 400;
  const GlyphAXES axes[] = {{0x10000, 0, 0, 0x10000}, {0, 0x9000, -0x9000, 0}};
  for (int round = 0; round < 300; ++round) {
    // Heap copies of exact length, so that a read past the end is caught.
    std::vector<BYTE> rec(rng() % 600);
    for (BYTE& b : rec) b = static_cast<BYTE>(rng());
    std::size_t n = DecodeGlyphData(decoded, sizeof decoded, rec.data(), rec.size());
    ASSERT_LE(n, sizeof decoded);
    std::vector<BYTE> plain(decoded, decoded + n);
    RECT box;
    for (const GlyphAXES& a : axes) {
      EXPECT_LE(BuildGlyphOutline(pts, kinds, kGlyphPointCapacity, plain.data(), plain.size(), &box,
                                  256, a, &big, 2, -3, true, 0),
                kGlyphPointCapacity);
      for (int coding : {3, 4})
        EXPECT_LE(BuildGlyphOutline(pts, kinds, 64, rec.data(), rec.size(), &box, 1024, a, &big, 1,
                                    1, true, coding),
                  64);
      std::vector<BYTE> table(rec.begin() + rec.size() / 2, rec.end());
      StrokeTABLE st{table.data(), table.size()};
      EXPECT_LE(BuildStrokeGlyph(pts, kinds, 64, rec.data(), rec.size() / 2, &box, a, st), 64);
    }
  }
}

}  // namespace
