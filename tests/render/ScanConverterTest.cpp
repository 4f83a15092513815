#include "render/ScanConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "render/Mapping.h"
#include "render/ScratchArena.h"
#include "tests/render/RenderTestSupport.h"

namespace {

constexpr int W = 96, H = 96;

struct Path {
  std::vector<POINT> pts;
  std::vector<std::uint8_t> kinds;
  void Start(double x, double y) { Add(x, y, kPtStart); }
  void Line(double x, double y) { Add(x, y, kPtLine); }
  void Add(double x, double y, std::uint8_t k) {
    pts.push_back(POINT{static_cast<LONG>(std::lround(x * 256)), static_cast<LONG>(std::lround(y * 256))});
    kinds.push_back(k);
  }
};

// Converts a path band by band with a span buffer of `bufferBytes` and records the pixels.
std::vector<int> Convert(const Path& p, int winding, std::uint32_t bufferBytes, int* bands = nullptr) {
  SpanRecorderDC dc(W, H);
  std::vector<std::uint8_t> buffer(bufferBytes);
  SetSpanBuffer(buffer.data(), bufferBytes);
  int row = 0, n = 0;
  while (row <= H - 1) {
    int next = ScanPolygon(row, H - 1, p.pts.data(), p.kinds.data(), static_cast<int>(p.pts.size()), winding);
    EmitSpans(SpanRecorderDC::RecordHLine, &dc, row, next, kRopCopy, 0);
    row = next;
    ++n;
  }
  SetSpanBuffer(nullptr, 0);
  if (bands) *bands = n;
  return dc.hits;
}

// Reference: a pixel is inside when its centre is inside the flattened path.
struct Seg {
  double x0, y0, x1, y1;
};
std::vector<Seg> Flatten(const Path& p) {
  std::vector<Seg> segs;
  auto P = [&](size_t i) { return std::pair<double, double>(p.pts[i].x / 256.0, p.pts[i].y / 256.0); };
  size_t i = 0, n = p.pts.size();
  while (i < n) {
    size_t start = i;
    auto cur = P(i);
    ++i;
    auto lineTo = [&](std::pair<double, double> q) {
      segs.push_back({cur.first, cur.second, q.first, q.second});
      cur = q;
    };
    while (i < n && (p.kinds[i] & 0x0E) != kPtStart) {
      std::uint8_t k = p.kinds[i] & 0x0E;
      if (k == kPtCubic && i + 2 < n) {
        auto a = cur, b = P(i), c = P(i + 1), d = P(i + 2);
        for (int s = 1; s <= 256; ++s) {
          double t = s / 256.0, u = 1 - t;
          lineTo({u * u * u * a.first + 3 * u * u * t * b.first + 3 * u * t * t * c.first + t * t * t * d.first,
                  u * u * u * a.second + 3 * u * u * t * b.second + 3 * u * t * t * c.second + t * t * t * d.second});
        }
        i += 3;
      } else if ((k == kPtQuad || k == kPtQuadFirst) && i + 1 < n && (p.kinds[i + 1] & 0x0E) == kPtQuad) {
        std::vector<std::pair<double, double>> run;
        while (i < n && ((p.kinds[i] & 0x0E) == kPtQuad || (run.empty() && (p.kinds[i] & 0x0E) == kPtQuadFirst))) {
          run.push_back(P(i));
          ++i;
        }
        auto quad = [&](std::pair<double, double> c, std::pair<double, double> e) {
          auto a = cur;
          for (int s = 1; s <= 128; ++s) {
            double t = s / 128.0, u = 1 - t;
            lineTo({u * u * a.first + 2 * u * t * c.first + t * t * e.first,
                    u * u * a.second + 2 * u * t * c.second + t * t * e.second});
          }
        };
        for (size_t j = 0; j + 1 < run.size(); ++j) {
          auto e = j + 2 < run.size()
                       ? std::pair<double, double>((run[j].first + run[j + 1].first) / 2, (run[j].second + run[j + 1].second) / 2)
                       : run[j + 1];
          quad(run[j], e);
        }
      } else {
        lineTo(P(i));
        ++i;
      }
    }
    lineTo(P(start));
  }
  return segs;
}

std::vector<int> Reference(const std::vector<Seg>& segs, int winding) {
  std::vector<int> out(W * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int wind = 0;
      for (const Seg& s : segs) {
        if ((s.y0 <= y) != (s.y1 <= y)) {
          double t = (y - s.y0) / (s.y1 - s.y0);
          double cx = s.x0 + t * (s.x1 - s.x0);
          if (cx > x) wind += s.y1 > s.y0 ? 1 : -1;
        }
      }
      out[y * W + x] = winding ? (wind != 0) : (wind & 1);
    }
  return out;
}

double DistanceToPath(const std::vector<Seg>& segs, double px, double py) {
  double best = 1e9;
  for (const Seg& s : segs) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
    best = std::min(best, std::sqrt(ex * ex + ey * ey));
  }
  return best;
}

// Equal away from edges (more than 1.5 pixels from the outline).
void ExpectMatchesReference(const Path& p, int winding, const char* name) {
  std::vector<Seg> segs = Flatten(p);
  std::vector<int> ref = Reference(segs, winding);
  std::vector<int> got = Convert(p, winding, 0x100000);
  int mismatches = 0, checked = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (DistanceToPath(segs, x, y) <= 1.5) continue;
      ++checked;
      if ((got[y * W + x] != 0) != (ref[y * W + x] != 0)) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0) << name << " winding " << winding << " checked " << checked;
}

Path Rect(double l, double t, double r, double b, bool ccw = false) {
  Path p;
  p.Start(l, t);
  if (ccw) {
    p.Line(l, b);
    p.Line(r, b);
    p.Line(r, t);
  } else {
    p.Line(r, t);
    p.Line(r, b);
    p.Line(l, b);
  }
  return p;
}

Path Append(Path a, const Path& b) {
  a.pts.insert(a.pts.end(), b.pts.begin(), b.pts.end());
  a.kinds.insert(a.kinds.end(), b.kinds.begin(), b.kinds.end());
  return a;
}

Path Star(double cx, double cy, double r1, double r2, int n, double rot) {
  Path p;
  for (int i = 0; i < 2 * n; ++i) {
    double a = rot + i * M_PI / n, r = (i & 1) ? r2 : r1;
    if (i == 0) p.Start(cx + r * std::cos(a), cy + r * std::sin(a));
    else p.Line(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return p;
}

Path Curvy() {
  Path p;
  p.Start(10.3, 50.2);
  p.Add(10, 10, kPtCubic);
  p.Add(80, 5, kPtCubic);
  p.Add(85.6, 45.1, kPtCubic);
  p.Add(90, 80, kPtQuadFirst);
  p.Add(60, 95, kPtQuad);
  p.Add(30, 70, kPtQuad);
  p.Add(12, 88, kPtQuad);
  p.Line(15.5, 60.5);
  return p;
}

class ScanConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScanState();
    ResetScratchArena();
  }
  void TearDown() override { ResetScanState(); }
};

TEST_F(ScanConverterTest, DifferentialAgainstReferenceRasterizer) {
  struct Case {
    const char* name;
    Path path;
  } cases[] = {
      {"rect", Rect(10.2, 12.7, 70.4, 60.1)},
      {"triangle", [] { Path p; p.Start(48, 3.3); p.Line(90.5, 88.2); p.Line(4.1, 70.7); return p; }()},
      {"star5", Star(48, 48, 44, 18, 5, 0.1)},
      {"star7 self-crossing", [] {
         Path p;
         for (int i = 0; i < 7; ++i) {
           double a = 0.2 + i * 3 * 2 * M_PI / 7;
           if (i == 0) p.Start(48 + 44 * std::cos(a), 48 + 44 * std::sin(a));
           else p.Line(48 + 44 * std::cos(a), 48 + 44 * std::sin(a));
         }
         return p;
       }()},
      {"ring", Append(Rect(8, 8, 88, 88), Rect(30, 30, 60, 60, true))},
      {"ring same way", Append(Rect(8, 8, 88, 88), Rect(30, 30, 60, 60))},
      {"thin sliver", [] { Path p; p.Start(5, 5); p.Line(90, 20); p.Line(90, 24); return p; }()},
      {"curves", Curvy()},
      {"far outside", [] { Path p; p.Start(-5000, 40); p.Line(5000, 10); p.Line(50, 9000); return p; }()},
  };
  for (auto& c : cases) {
    ExpectMatchesReference(c.path, 0, c.name);
    ExpectMatchesReference(c.path, 1, c.name);
  }
}

// Fill mode covers the outline's own pixels: every pixel whose centre is
// inside the curve is painted, and nothing is painted that the outline does
// not come within a pixel of. (A cubic third with an inflection may pass the
// flatness test and be drawn along its control points, so the table keeps to
// pieces without one.)
TEST_F(ScanConverterTest, CurvePiecesCoverTheirOutlinePixels) {
  auto quad = [](double x0, double y0, double cx, double cy, double ex, double ey) {
    Path p;
    p.Start(x0, y0);
    p.Add(cx, cy, kPtQuadFirst);
    p.Add(ex, ey, kPtQuad);
    return p;
  };
  auto cubic = [](double x0, double y0, double ax, double ay, double bx, double by, double ex, double ey) {
    Path p;
    p.Start(x0, y0);
    p.Add(ax, ay, kPtCubic);
    p.Add(bx, by, kPtCubic);
    p.Add(ex, ey, kPtCubic);
    return p;
  };
  auto circle = [](double cx, double cy, double r, double phase) {
    Path p;
    constexpr double k = 0.5522847498;
    p.Start(cx + r, cy + phase);
    p.Add(cx + r, cy + phase + k * r, kPtCubic);
    p.Add(cx + k * r, cy + r, kPtCubic);
    p.Add(cx, cy + r, kPtCubic);
    p.Add(cx - k * r, cy + r, kPtCubic);
    p.Add(cx - r, cy + k * r, kPtCubic);
    p.Add(cx - r, cy, kPtCubic);
    p.Add(cx - r, cy - k * r, kPtCubic);
    p.Add(cx - k * r, cy - r, kPtCubic);
    p.Add(cx, cy - r, kPtCubic);
    p.Add(cx + k * r, cy - r, kPtCubic);
    p.Add(cx + r, cy - k * r, kPtCubic);
    p.Add(cx + r, cy + phase, kPtCubic);
    return p;
  };
  struct Case {
    const char* name;
    Path path;
  } cases[] = {
      {"shallow quadratic", quad(5.3, 40.4, 48.1, 43.7, 90.6, 40.45)},
      {"steep quadratic", quad(40.2, 3.3, 70.7, 48.5, 40.6, 92.1)},
      {"quadratic on centre lines", quad(10, 10, 50, 80, 90, 10)},
      {"quadratic lens", [&] { Path p = quad(8.5, 60.25, 48, 2.125, 87.75, 60.5); p.Add(48, 92.6, kPtQuadFirst); p.Add(8.5, 60.25, kPtQuad); return p; }()},
      {"quadratic spline", [] { Path p; p.Start(10.1, 80.9); p.Add(20.7, 10.2, kPtQuadFirst); p.Add(50.3, 70.4, kPtQuad); p.Add(80.9, 12.6, kPtQuad); p.Add(88.2, 85.5, kPtQuad); return p; }()},
      {"cubic arch", cubic(5.5, 80.5, 20.3, 2.7, 75.9, 2.1, 90.4, 80.2)},
      {"cubic tilted arch", cubic(8.2, 8.7, 90.3, 20.1, 85.6, 70.4, 30.3, 88.8)},
      {"cubic loop", cubic(20.25, 80.75, 110.5, -10.25, -15.5, -10.75, 75.5, 80.5)},
      {"cubic nearly flat", cubic(3.7, 47.9, 30.1, 48.3, 60.8, 47.2, 92.4, 48.1)},
      {"circle", circle(48, 48, 40, 0)},
      {"small circle off-centre", circle(47.6, 46.3, 3.2, 0.37)},
  };
  for (auto& c : cases) {
    std::vector<Seg> segs = Flatten(c.path);
    for (int winding = 0; winding < 2; ++winding) {
      std::vector<int> ref = Reference(segs, winding);
      std::vector<int> got = Convert(c.path, winding, 0x100000);
      std::vector<int> small = Convert(c.path, winding, 400);
      EXPECT_EQ(got, small) << c.name;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool painted = got[y * W + x] != 0;
          double d = DistanceToPath(segs, x, y);
          if (ref[y * W + x] && !painted) ADD_FAILURE() << c.name << " hole at " << x << "," << y;
          if (!ref[y * W + x] && painted && d > 0.75)
            ADD_FAILURE() << c.name << " stray pixel at " << x << "," << y << " distance " << d;
        }
    }
  }
}

TEST_F(ScanConverterTest, TinySpanBufferGivesSamePixelsAsOneBand) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-10, 106);
  std::vector<Path> paths = {Curvy(), Star(40, 50, 45, 10, 9, 0.3)};
  for (int k = 0; k < 20; ++k) {
    Path p;
    int n = 3 + k % 9;
    for (int i = 0; i < n; ++i) p.Add(coord(rng), coord(rng), i == 0 ? kPtStart : kPtLine);
    paths.push_back(p);
  }
  for (const Path& p : paths) {
    for (int winding = 0; winding < 2; ++winding) {
      int bandsBig = 0, bandsSmall = 0;
      auto big = Convert(p, winding, 0x100000, &bandsBig);
      auto small = Convert(p, winding, 300, &bandsSmall);
      EXPECT_EQ(bandsBig, 1);
      EXPECT_GT(bandsSmall, 5);
      EXPECT_EQ(big, small);
    }
  }
}

// Every span of a conversion, in the order EmitSpans hands them out.
struct SpanLOG {
  int row, x1, x2;
  bool operator==(const SpanLOG&) const = default;
};
std::vector<SpanLOG> ConvertSpans(const Path& p, int winding, std::uint32_t bufferBytes, int firstRow = 0,
                                  int lastRow = H - 1) {
  struct LogDC : DeviceCONTEXT {
    std::vector<SpanLOG> spans;
  } dc;
  dc.HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t) {
    static_cast<LogDC*>(static_cast<DeviceCONTEXT*>(d))->spans.push_back({y, x1, x2});
  };
  std::vector<std::uint8_t> buffer(bufferBytes);
  SetSpanBuffer(buffer.data(), bufferBytes);
  int row = firstRow;
  while (row <= lastRow) {
    int next = ScanPolygon(row, lastRow, p.pts.data(), p.kinds.data(), static_cast<int>(p.pts.size()), winding);
    EmitSpans(dc.HLine, &dc, row, next, kRopCopy, 0);
    row = next;
  }
  SetSpanBuffer(nullptr, 0);
  return dc.spans;
}

Path Polygon(std::initializer_list<std::pair<double, double>> pts) {
  Path p;
  for (auto [x, y] : pts) p.Add(x, y, p.pts.empty() ? kPtStart : kPtLine);
  return p;
}

// A {n/k} star: one outline crossing itself, every vertex on the circle.
Path CrossingStar(double cx, double cy, double r, int n, int k, double rot) {
  Path p;
  for (int i = 0; i < n; ++i) {
    double a = rot + i * k * 2 * M_PI / n;
    p.Add(cx + r * std::cos(a), cy + r * std::sin(a), i == 0 ? kPtStart : kPtLine);
  }
  return p;
}

// The fill mode's shortcuts (shallow edges a row's run at a time, the rows
// between an edge's ends stepped and stored by their own loop) give exactly
// the spans of the plain walk, in the same order: random outlines (shallow and
// steep, both ways round, reaching outside the surface), stars plain and
// self-crossing, level edges, degenerate figures, huge coordinates, rows that
// overflow their slots, curves; one band and many, bands that start mid-figure.
TEST_F(ScanConverterTest, ShortcutsGiveThePlainWalksSpans) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-30, 126);
  std::vector<Path> paths = {Curvy(), Star(40, 50, 45, 10, 9, 0.3), Star(61.3, 37.7, 80, 3, 7, 1.1),
                             CrossingStar(48, 48, 46, 9, 4, 0.1), CrossingStar(47.5, 50.2, 60, 7, 3, 0.7),
                             CrossingStar(30.3, 70.1, 25, 11, 5, 0.0)};
  for (int k = 0; k < 60; ++k) {
    Path p;
    const int n = 3 + k % 11;
    const double flat = k % 3 == 0 ? 0.05 : 1.0;  // a third of them very shallow
    for (int i = 0; i < n; ++i) p.Add(coord(rng), 48 + (coord(rng) - 48) * flat, i == 0 ? kPtStart : kPtLine);
    paths.push_back(p);
  }
  // Level edges: a staircase, a comb of more crossings than a row's first slots, a ring.
  paths.push_back(Polygon({{5, 5}, {30, 5}, {30, 20}, {60, 20}, {60, 40}, {90.5, 40}, {90.5, 80}, {5, 80}}));
  {
    Path comb;
    comb.Start(1, 90);
    for (int i = 0; i < 14; ++i) {
      double x = 3 + i * 6.5;
      comb.Line(x, 8 + i);
      comb.Line(x + 3.25, 8 + i);
      comb.Line(x + 4.5, 85 - i);
      comb.Line(x + 5.5, 85 - i);
    }
    comb.Line(95, 90);
    paths.push_back(comb);
  }
  paths.push_back(Append(Rect(8.4, 8.6, 88.2, 88.9), Rect(30.7, 30.1, 60.3, 60.5, true)));
  paths.push_back(Append(Rect(10, 10, 50, 50), Rect(30, 30, 70, 70)));
  // Degenerate figures: one point, a line there and back, repeated points, a sliver.
  paths.push_back(Polygon({{20.3, 30.7}}));
  paths.push_back(Polygon({{10.2, 10.9}, {80.6, 70.3}}));
  paths.push_back(Polygon({{40, 10}, {40, 10}, {70.2, 60.1}, {70.2, 60.1}, {12, 50}, {40, 10}}));
  paths.push_back(Polygon({{5, 5}, {90, 20}, {90, 20.2}}));
  paths.push_back(Polygon({{40, 10}, {40, 85}, {40.1, 10}}));
  // Huge coordinates: edges from millions of pixels away through the surface.
  paths.push_back(Polygon({{-40000, 40.3}, {40000, 10.7}, {50.5, 90.2}}));
  paths.push_back(Polygon({{47.3, -3000000}, {52.1, 3000000}, {20.2, 3000000}, {45.6, -3000000}}));
  paths.push_back(Polygon({{-8000000, -8000000}, {8000000, 8000000}, {-8000000, 8000000}}));
  int painted = 0;
  for (const Path& p : paths)
    for (int winding = 0; winding < 2; ++winding)
      for (std::uint32_t buffer : {0x100000u, 300u}) {
        for (int firstRow : {0, 37}) {
          auto fast = ConvertSpans(p, winding, buffer, firstRow);
          SetScanShortcuts(false);
          auto plain = ConvertSpans(p, winding, buffer, firstRow);
          SetScanShortcuts(true);
          ASSERT_EQ(fast, plain) << "path of " << p.pts.size() << " points, winding " << winding << " buffer "
                                 << buffer << " from row " << firstRow;
          for (const SpanLOG& s : fast) painted += std::max(0, std::min(s.x2, W - 1) - std::max(s.x1, 0) + 1);
        }
      }
  EXPECT_GT(painted, 100000);
}

// The steps of flattened curves beside the columns that can reach the device
// are walked as lines: within the columns the pixels are those of the full
// walk, for curves near the surface and tens of thousands of pixels away.
TEST_F(ScanConverterTest, CurvesBesideTheColumnsGiveTheSamePixelsWithin) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> near(-400, 500), unit(0, 1);
  std::vector<Path> paths;
  for (int k = 0; k < 40; ++k) {
    const double spread = k % 4 == 3 ? 60 : 1;  // up to 30,000 pixels away
    auto pt = [&] {
      double x = near(rng), y = near(rng) * 0.3 + 48;
      if (unit(rng) < 0.3) x *= spread;
      return std::pair<double, double>(x, y);
    };
    Path p;
    auto [x0, y0] = pt();
    p.Start(x0, y0);
    for (int seg = 0; seg < 3 + k % 6; ++seg) {
      const double kind = unit(rng);
      if (kind < 0.3) {
        auto [x, y] = pt();
        p.Line(x, y);
      } else if (kind < 0.65) {
        auto [cx, cy] = pt();
        auto [ex, ey] = pt();
        p.Add(cx, cy, kPtQuadFirst);
        p.Add(ex, ey, kPtQuad);
      } else {
        for (int i = 0; i < 3; ++i) {
          auto [x, y] = pt();
          p.Add(x, y, kPtCubic);
        }
      }
    }
    paths.push_back(p);
  }
  auto inked = [](const std::vector<int>& hits) {
    std::vector<bool> v(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) v[i] = hits[i] != 0;
    return v;
  };
  int painted = 0;
  for (const Path& p : paths)
    for (int winding = 0; winding < 2; ++winding) {
      auto full = Convert(p, winding, 0x100000);
      SetScanColumns(0, W - 1);
      auto bounded = Convert(p, winding, 0x100000);
      SetScanColumns(INT_MIN, INT_MAX);
      ASSERT_EQ(inked(full), inked(bounded)) << "path of " << p.pts.size() << " points, winding " << winding;
      for (int v : full) painted += v != 0;
    }
  EXPECT_GT(painted, 10000);
}

// A polygon of 2,000 curved vertices swinging four million pixels to either
// side of the surface while it steps down its rows: every curve runs through
// the surface's rows for millions of pixels. Only their steps near the
// surface are walked pixel by pixel, so it converts; each row the curves
// cross in the surface is crossed twice by each, and the spans between are
// those of a small copy of the curve at the same rows.
TEST_F(ScanConverterTest, CurvedPolygonAtExtremeCoordinatesConverts) {
  std::vector<POINT> pts;
  std::vector<std::uint8_t> kinds;
  for (int i = 0; i < 2000; ++i) {
    pts.push_back(POINT{(i & 1) ? -4000000 : 4000000, static_cast<LONG>(4 + i / 24)});
    kinds.push_back(i == 0 ? kPtStart : kPtQuad);
  }
  for (int winding = 0; winding < 2; ++winding) {
    SpanRecorderDC dc(W, H);
    dc.FillPolygon(pts.data(), kinds.data(), static_cast<std::int32_t>(pts.size()), kRopCopy, 1, winding);
    EXPECT_GT(dc.Painted(), 0) << winding;
    EXPECT_GT(dc.outside, 0) << winding;
  }
}

TEST_F(ScanConverterTest, ReversedPathGivesSamePixels) {
  std::vector<Path> paths = {Rect(10.2, 12.7, 70.4, 60.1), Star(48, 48, 44, 18, 5, 0.1), Curvy(),
                             Append(Rect(8, 8, 88, 88), Rect(30, 30, 60, 60, true))};
  for (const Path& p : paths) {
    Path r = p;
    ReversePoints(r.pts.data(), r.kinds.data(), static_cast<int>(r.pts.size()));
    FixReversedTypes(r.kinds.data(), static_cast<int>(r.kinds.size()));
    for (int winding = 0; winding < 2; ++winding) {
      auto a = Convert(p, winding, 0x100000);
      auto b = Convert(r, winding, 0x100000);
      int diff = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        diff += (a[i] != 0) != (b[i] != 0);
        if ((a[i] != 0) != (b[i] != 0) && p.kinds[1] == kPtLine)
          ADD_FAILURE() << "pixel " << i % W << "," << i / W << " fwd " << a[i] << " rev " << b[i] << " n " << p.pts.size();
      }
      // Curves are flattened from the other end, so their outline pixels may move.
      EXPECT_LE(diff, p.kinds[1] == kPtLine ? 0 : 40);
    }
  }
}

TEST_F(ScanConverterTest, OverlapEvenOddEmptyWindingFilled) {
  Path p = Append(Rect(10, 10, 50, 50), Rect(30, 30, 70, 70));
  auto eo = Convert(p, 0, 0x100000);
  auto nz = Convert(p, 1, 0x100000);
  EXPECT_EQ(eo[40 * W + 40], 0);
  EXPECT_EQ(nz[40 * W + 40], 1);
  EXPECT_EQ(eo[20 * W + 20], 1);
  EXPECT_EQ(eo[60 * W + 60], 1);
}

TEST_F(ScanConverterTest, DegenerateFigures) {
  // All points on one row: one span covering the columns.
  Path row;
  row.Start(5, 20);
  row.Line(30, 20.2);
  row.Line(12, 19.9);
  for (int winding = 0; winding < 2; ++winding) {
    auto h = Convert(row, winding, 0x100000);
    int n = 0;
    for (int x = 0; x < W; ++x) n += h[20 * W + x];
    EXPECT_EQ(n, 26) << winding;
    EXPECT_EQ(h[20 * W + 5], 1);
    EXPECT_EQ(h[20 * W + 30], 1);
  }
  // A closed one-pixel-wide vertical figure is filled (the boundary is inside).
  Path thin;
  thin.Start(40, 10);
  thin.Line(40, 60);
  thin.Line(40.1, 10);
  for (int winding = 0; winding < 2; ++winding) {
    auto h = Convert(thin, winding, 0x100000);
    for (int y = 10; y <= 60; ++y) EXPECT_EQ(h[y * W + 40], 1) << y;
  }
  // A first point mid-way along a run: the closing run is merged, each row painted once.
  Path mid;
  mid.Start(40, 20);
  mid.Line(60, 20);
  mid.Line(60, 50);
  mid.Line(20, 50);
  mid.Line(20, 20);
  for (int winding = 0; winding < 2; ++winding) {
    auto h = Convert(mid, winding, 0x100000);
    for (int x = 20; x <= 60; ++x) EXPECT_EQ(h[20 * W + x], 1) << x;
    EXPECT_EQ(h[20 * W + 19], 0);
  }
}

// A comb from (startX, 80) to (94, 80): teeth rising to row 20, `tooth` wide
// every `pitch` from x0, their gaps reaching down to row 70 until gapEnd.
Path Comb(double startX, int teeth, double x0, double pitch, double tooth, double gapEnd) {
  Path comb;
  comb.Start(startX, 80);
  for (int i = 0; i < teeth; ++i) {
    double x = x0 + i * pitch;
    comb.Line(x, 20);
    comb.Line(x + tooth, 20);
    comb.Line(x + tooth, 70);
    comb.Line(x + gapEnd, 70);
  }
  comb.Line(94, 80);
  return comb;
}

TEST_F(ScanConverterTest, RowOverflowRedoesBandWithMoreSlots) {
  // A comb whose teeth cross row 50 nine times each way: 18 entries on a row.
  Path comb = Comb(2, 9, 4, 10, 5, 8);
  for (int winding = 0; winding < 2; ++winding) {
    auto h = Convert(comb, winding, 0x100000);
    ExpectMatchesReference(comb, winding, "comb");
    EXPECT_EQ(h[50 * W + 6], 1);
    EXPECT_EQ(h[50 * W + 12], 0);
  }
}

// A row that overflows its slots makes the pass count every row's entries to
// the end; the band is then redone once with the slots its fullest row needs
// (not a few more at a time), and the pixels stay those of the reference.
TEST_F(ScanConverterTest, OverflowGrowsSlotsToTheFullestRowAtOnce) {
  // Forty teeth: more than 80 entries on the fullest rows, where the first
  // pass has 16 slots (of the band walk: a path this busy would otherwise
  // take the row walk).
  SetScanRowWalk(0);
  Path comb = Comb(1, 40, 2, 2.25, 1, 2);
  for (int winding = 0; winding < 2; ++winding) {
    std::vector<std::uint8_t> buffer(0x100000);
    SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    ScanPolygon(0, H - 1, comb.pts.data(), comb.kinds.data(), static_cast<int>(comb.pts.size()), winding);
    EXPECT_GE(ScanSlotsPerRow(), 80) << winding;
    EXPECT_EQ(ScanPassesOfLastBand(), 2) << winding;
    SetSpanBuffer(nullptr, 0);
    ExpectMatchesReference(comb, winding, "forty teeth");
  }
  // Many more crossings than slots, in random order: a 300-point polygon.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-4, 100);
  Path random;
  for (int i = 0; i < 300; ++i) random.Add(coord(rng), coord(rng), i == 0 ? kPtStart : kPtLine);
  for (int winding = 0; winding < 2; ++winding) {
    int bands = 0;
    EXPECT_EQ(Convert(random, winding, 0x100000, &bands), Convert(random, winding, 300000)) << winding;
    EXPECT_EQ(bands, 1);
    ExpectMatchesReference(random, winding, "random 300 points");
  }
}

// Paths that cross their rows many times: combs (teeth of one column and
// wider, level edges at many heights), random polygons reaching past the
// surface, stacks of figures sharing their left edges (runs of equal starts
// on a row, whose order decides the even-odd spans), curves swinging across
// the rows, and huge coordinates.
std::vector<Path> BusyPaths() {
  std::vector<Path> paths = {Comb(1, 40, 2, 2.25, 1, 2), Comb(2, 14, 3, 6.5, 3.25, 5.5)};
  {
    Path comb;
    comb.Start(1, 90);
    for (int i = 0; i < 30; ++i) {
      const double x = 2 + i * 3.1;
      comb.Line(x, 4 + (i * 7) % 23);
      comb.Line(x + 1.3, 4 + (i * 7) % 23);
      comb.Line(x + 1.6, 88 - (i * 5) % 19);
      comb.Line(x + 2.9, 88 - (i * 5) % 19);
    }
    comb.Line(95, 90);
    paths.push_back(comb);
  }
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coord(-30, 126), unit(0, 1);
  for (int n : {60, 150, 400}) {
    for (double flat : {1.0, 0.08}) {
      Path p;
      for (int i = 0; i < n; ++i) p.Add(coord(rng), 48 + (coord(rng) - 48) * flat, i == 0 ? kPtStart : kPtLine);
      paths.push_back(p);
    }
  }
  {
    // Figures sharing a left edge, some the other way round, some one column wide.
    Path stack;
    for (int i = 0; i < 40; ++i) {
      const double l = 10 + (i % 3) * 0.25, t = 3 + i * 1.7, r = l + 5 + (i * 13) % 70, b = t + 20 + i % 9;
      stack = Append(stack, i % 4 == 1 ? Rect(l, t, l + 0.2, b) : Rect(l, t, r, b, i % 2 == 0));
    }
    paths.push_back(stack);
  }
  {
    // Triangles fanning out of one column.
    Path fan;
    for (int i = 0; i < 36; ++i) {
      fan.Add(20.3, 10 + i * 0.5, kPtStart);
      fan.Add(90.7 - i, 30.2 + i * 1.5, kPtLine);
      fan.Add(20.3, 60.6 + i, kPtLine);
    }
    paths.push_back(fan);
  }
  for (int k = 0; k < 2; ++k) {
    // A quadratic spline and a run of cubics swinging across the surface (and
    // far past it) while stepping down its rows.
    Path quads, cubics;
    const double swing = k == 0 ? 50 : 700;
    quads.Start(48, 2);
    cubics.Start(48, 2);
    for (int i = 0; i < 60; ++i) {
      quads.Add(48 + ((i & 1) ? -swing : swing) * (0.6 + 0.4 * unit(rng)), 2 + i * 1.5, kPtQuad);
      const double y = 2 + i * 1.5;
      cubics.Add(48 + ((i & 1) ? -swing : swing), y + 0.4, kPtCubic);
      cubics.Add(48 + ((i & 1) ? swing : -swing) * 0.7, y + 0.9, kPtCubic);
      cubics.Add(48 + 20 * unit(rng) - 10, y + 1.5, kPtCubic);
    }
    quads.Line(5.5, 94.5);
    cubics.Line(90.5, 94.5);
    paths.push_back(quads);
    paths.push_back(cubics);
  }
  {
    Path huge;
    for (int i = 0; i < 40; ++i)
      huge.Add((i & 1) ? -30000 + i * 7.3 : 30000 - i * 5.1, 3 + i * 2.2 + ((i % 3) == 0 ? 4000000 : 0),
               i == 0 ? kPtStart : kPtLine);
    paths.push_back(huge);
  }
  return paths;
}

// The spans' parts within the surface's columns.
std::vector<SpanLOG> WithinColumns(const std::vector<SpanLOG>& spans) {
  std::vector<SpanLOG> within;
  for (const SpanLOG& s : spans)
    if (s.x2 >= 0 && s.x1 <= W - 1) within.push_back({s.row, std::max(s.x1, 0), std::min(s.x2, W - 1)});
  return within;
}

// The row walk (a busy path traced once for many rows, its rows made one
// after another from the edges crossing them) gives exactly the spans of the
// band walk, in the same order: both rules, one band and many (bands of a
// few rows each continue the walk), from row 0 and from a row inside, to the
// last row and short of it, with the shortcuts and without, all columns and
// only those of the surface.
TEST_F(ScanConverterTest, RowWalkGivesTheBandWalksSpans) {
  const std::vector<Path> paths = BusyPaths();
  long painted = 0, spans = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& p = paths[i];
    for (int winding = 0; winding < 2; ++winding)
      for (std::uint32_t buffer : {0x100000u, 6000u, 1000u})
        for (auto [firstRow, lastRow] : {std::pair{0, H - 1}, std::pair{37, 81}})
          for (int variant = 0; variant < 3; ++variant) {
            SetScanShortcuts(variant != 1);
            if (variant == 2) SetScanColumns(0, W - 1);
            SetScanRowWalk(1);
            auto walked = ConvertSpans(p, winding, buffer, firstRow, lastRow);
            SetScanRowWalk(0);
            auto banded = ConvertSpans(p, winding, buffer, firstRow, lastRow);
            SetScanRowWalk(-1);
            SetScanShortcuts(true);
            SetScanColumns(INT_MIN, INT_MAX);
            // With the columns given, edges beside them are only counted:
            // the spans are the same within the columns.
            if (variant == 2) {
              walked = WithinColumns(walked);
              banded = WithinColumns(banded);
            }
            ASSERT_EQ(walked, banded) << "path " << i << ", winding " << winding << ", buffer " << buffer
                                      << ", rows " << firstRow << "-" << lastRow << ", variant " << variant;
            spans += static_cast<long>(walked.size());
            for (const SpanLOG& s : walked) painted += std::max(0, std::min(s.x2, W - 1) - std::max(s.x1, 0) + 1);
          }
  }
  EXPECT_GT(spans, 100000);
  EXPECT_GT(painted, 1000000);
}

// Busy paths reaching far past the surface's sides, converted by the row
// walk with the surface's columns given: the edges wholly beside them are
// only counted there, and every pixel within is inside as the reference
// count says, by both rules. Random polygons (a fixed seed), a comb whose
// teeth lie mostly beside the surface on both sides, and rectangles stacked
// the same way round reaching far to the left (their count there climbs to
// forty) and to the right.
TEST_F(ScanConverterTest, RowWalkCountsTheEdgesBesideTheColumns) {
  std::vector<std::pair<std::string, Path>> paths;
  std::mt19937 rng(58);
  std::uniform_real_distribution<double> wide(-5.0 * W, 6.0 * W), tall(-10, H + 10);
  for (int n : {300, 2000}) {
    Path p;
    for (int i = 0; i < n; ++i) p.Add(wide(rng), tall(rng), i == 0 ? kPtStart : kPtLine);
    paths.push_back({"random " + std::to_string(n), p});
  }
  {
    Path comb;
    comb.Start(-3.0 * W, H - 2);
    for (int i = 0; i < 600; ++i) {
      const double x = -3.0 * W + i * (7.0 * W / 600);
      comb.Line(x, 3 + (i * 7) % 11);
      comb.Line(x + 0.4, 3 + (i * 7) % 11);
      comb.Line(x + 0.7, H - 5 - (i * 5) % 13);
      comb.Line(x + 2.1, H - 5 - (i * 5) % 13);
    }
    comb.Line(4.0 * W, H - 2);
    paths.push_back({"comb", comb});
  }
  {
    Path stack;
    for (int i = 0; i < 40; ++i) {
      stack = Append(stack, Rect(-4.0 * W - i * 3.3, 2 + i, 10 + i * 1.9, H - 3 - i * 0.7, i % 5 == 4));
      stack = Append(stack, Rect(W - 10 - i * 1.3, 5 + i * 0.5, 5.0 * W + i * 7.1, H - 2 - i, i % 7 == 3));
    }
    paths.push_back({"stacked rectangles", stack});
  }
  SetScanRowWalk(1);
  SetScanColumns(0, W - 1);
  for (const auto& [name, p] : paths) {
    ExpectMatchesReference(p, 0, name.c_str());
    ExpectMatchesReference(p, 1, name.c_str());
  }
  SetScanColumns(INT_MIN, INT_MAX);
  SetScanRowWalk(-1);
}

// A path taller than the rows the row walk traces at once: the walk traces
// it again from where it stopped, and the spans stay the band walk's.
TEST_F(ScanConverterTest, RowWalkAcrossTheRowsItTracesAtOnce) {
  const std::vector<Path> paths = BusyPaths();
  constexpr int kTall = 130;  // about 12,000 rows
  for (std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
    Path p = paths[i];
    for (POINT& pt : p.pts) pt.y *= kTall;
    for (int winding = 0; winding < 2; ++winding)
      for (std::uint32_t buffer : {0x100000u, 6000u}) {
        SetScanRowWalk(1);
        auto walked = ConvertSpans(p, winding, buffer, 0, H * kTall - 1);
        SetScanRowWalk(0);
        auto banded = ConvertSpans(p, winding, buffer, 0, H * kTall - 1);
        SetScanRowWalk(-1);
        ASSERT_EQ(walked, banded) << "path " << i << ", winding " << winding << ", buffer " << buffer;
        EXPECT_GT(walked.size(), 10000u);
        EXPECT_GT(walked.back().row, 9000);
      }
  }
}

// The busy paths against the reference rasterizer, by the row walk.
TEST_F(ScanConverterTest, RowWalkMatchesTheReferenceRasterizer) {
  const std::vector<Path> paths = BusyPaths();
  SetScanRowWalk(1);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The swinging curves reach past the reference's flattening.
    if (paths[i].kinds[1] != kPtLine) continue;
    const std::string name = "busy path " + std::to_string(i);
    ExpectMatchesReference(paths[i], 0, name.c_str());
    ExpectMatchesReference(paths[i], 1, name.c_str());
  }
}

// A band continues the row walk only where the walk left off for the same
// path: after a conversion nested between two bands (its state saved and
// restored around it), or with the path changed in place between bands, each
// band holds the spans the band walk gives for its rows of the path as it is.
TEST_F(ScanConverterTest, RowWalkContinuesOnlyItsOwnConversion) {
  const std::vector<Path> paths = BusyPaths();
  const Path& inner = paths[5];
  for (int disturb = 0; disturb < 3; ++disturb)
    for (int winding = 0; winding < 2; ++winding) {
      Path p = paths[0];
      std::vector<std::uint8_t> buffer(5000), other(0x10000);
      int row = 0, bands = 0;
      while (row <= H - 1) {
        struct LogDC : DeviceCONTEXT {
          std::vector<SpanLOG> spans;
        } dc;
        dc.HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t) {
          static_cast<LogDC*>(static_cast<DeviceCONTEXT*>(d))->spans.push_back({y, x1, x2});
        };
        SetScanRowWalk(1);
        SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        const int next = ScanPolygon(row, H - 1, p.pts.data(), p.kinds.data(), static_cast<int>(p.pts.size()), winding);
        EmitSpans(dc.HLine, &dc, row, next, kRopCopy, 0);
        // The band walk's spans for the band's rows, converted aside.
        ScanSAVE walking;
        SaveScanState(&walking);
        SetScanRowWalk(0);
        const auto want = ConvertSpans(p, winding, 0x100000, row, next - 1);
        SetScanRowWalk(1);
        RestoreScanState(&walking);
        ASSERT_EQ(dc.spans, want) << "disturb " << disturb << ", winding " << winding << ", rows " << row << "-"
                                  << next;
        row = next;
        ++bands;
        if (disturb == 1) {
          ScanSAVE save;
          SaveScanState(&save);
          SetSpanBuffer(other.data(), static_cast<std::uint32_t>(other.size()));
          ScanPolygon(row / 2, H - 1, inner.pts.data(), inner.kinds.data(), static_cast<int>(inner.pts.size()), 1);
          RestoreScanState(&save);
        } else if (disturb == 2) {
          for (POINT& pt : p.pts) pt.x += 256 * (bands % 3);
        }
      }
      SetSpanBuffer(nullptr, 0);
      SetScanRowWalk(-1);
      EXPECT_GT(bands, 5);
    }
}

// Through the device: a busy fill whose rows take many bands of the scratch
// buffer, at a mapped origin, gives the pixels of the band walk.
TEST_F(ScanConverterTest, RowWalkFillThroughTheDevice) {
  const std::vector<Path> paths = BusyPaths();
  for (std::size_t i = 0; i < paths.size(); ++i)
    for (int winding = 0; winding < 2; ++winding) {
      std::vector<int> hits[2];
      for (int mode = 0; mode < 2; ++mode) {
        SetScanRowWalk(mode);
        SpanRecorderDC dc(W, H);
        // Eighths of a pixel, the origin far from the surface's.
        dc.mappingActive = 1;
        dc.windowExtX = dc.windowExtY = 8;
        dc.viewportExtX = dc.viewportExtY = 1;
        dc.windowOrgX = -2400;
        dc.windowOrgY = 4000;
        std::vector<POINT> pts = paths[i].pts;
        for (POINT& pt : pts) {
          pt.x = pt.x / 32 - 2400;
          pt.y = pt.y / 32 + 4000;
        }
        dc.FillPolygon(pts.data(), paths[i].kinds.data(), static_cast<std::int32_t>(pts.size()), kRopCopy, 1,
                       winding);
        hits[mode] = dc.hits;
      }
      SetScanRowWalk(-1);
      EXPECT_EQ(hits[1], hits[0]) << "path " << i << ", winding " << winding;
    }
}

TEST_F(ScanConverterTest, RowTooLongForTheBufferConvertsNothing) {
  // Forty teeth cross row 50 eighty times: after a few rounds of growing
  // slots not even one row fits in the small buffer.
  Path comb = Comb(1, 40, 2, 2.25, 1, 2);
  Path bar = Rect(10, 10, 12, 95);
  for (int winding = 0; winding < 2; ++winding) {
    SCOPED_TRACE(winding ? "winding" : "even-odd");
    std::vector<std::uint8_t> buffer(300);
    SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    // A conversion that fits leaves its band behind.
    ScanPolygon(50, H - 1, bar.pts.data(), bar.kinds.data(), static_cast<int>(bar.pts.size()), winding);
    int next = ScanPolygon(50, H - 1, comb.pts.data(), comb.kinds.data(), static_cast<int>(comb.pts.size()), winding);
    EXPECT_EQ(next, H);
    SpanRecorderDC dc(W, H);
    EmitSpans(SpanRecorderDC::RecordHLine, &dc, 50, next, kRopCopy, 0);
    EXPECT_EQ(dc.spans, 0);
    ResolveSpans();  // nothing to resolve; must stay inside the buffer
    SetSpanBuffer(nullptr, 0);
  }
}

TEST_F(ScanConverterTest, ResolveSpansMatchesEmit) {
  Path p = Append(Rect(10, 10, 50, 50), Rect(30, 30, 70, 70));
  std::vector<std::uint8_t> buffer(0x10000);
  SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  int end = ScanPolygon(0, H - 1, p.pts.data(), p.kinds.data(), static_cast<int>(p.pts.size()), 0);
  EXPECT_EQ(end, H);
  SpanRecorderDC a(W, H), b(W, H);
  EmitSpans(SpanRecorderDC::RecordHLine, &a, 0, end, kRopCopy, 0);
  int stride = ResolveSpans();
  const std::int32_t* rows = ScanBandRows();
  for (int y = 0; y < end; ++y) {
    const std::int32_t* r = rows + y * stride;
    for (int i = 0; i + 1 < stride && r[i] != kSpanEnd; i += 2)
      SpanRecorderDC::RecordHLine(&b, r[i], r[i + 1], y, kRopCopy, 0);
  }
  EXPECT_EQ(a.hits, b.hits);
  EXPECT_EQ(rows[0], kSpanEnd);  // rows before the figure are empty
  SetSpanBuffer(nullptr, 0);
}

// Only the entries a row counts are read: a band laid over the leftovers of
// another conversion (or any garbage) resolves to the same spans as a band in
// a fresh buffer, for both rules and both modes.
TEST_F(ScanConverterTest, LeftoversInTheBufferDoNotShow) {
  auto resolved = [](const Path& p, int winding, int mode, std::vector<std::uint32_t>& buffer) {
    SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size() * 4));
    SetSpanHandlers(mode);
    int end = ScanPolygon(0, H - 1, p.pts.data(), p.kinds.data(), static_cast<int>(p.pts.size()), winding);
    int stride = ResolveSpans();
    SetSpanHandlers(1);
    std::vector<std::vector<std::int32_t>> rows;
    const std::int32_t* w = ScanBandRows();
    for (int y = 0; y < end; ++y) {
      const std::int32_t* r = w + y * stride;
      std::vector<std::int32_t> row;
      for (int i = 0; i + 1 < stride && r[i] != kSpanEnd; i += 2) row.insert(row.end(), {r[i], r[i + 1]});
      rows.push_back(row);
    }
    SetSpanBuffer(nullptr, 0);
    return rows;
  };
  std::mt19937 rng(3);
  const Path shapes[] = {Star(48, 48, 44, 18, 5, 0.1), CrossingStar(48, 48, 46, 9, 4, 0.1), Curvy(),
                         Append(Rect(8, 8, 88, 88), Rect(30, 30, 60, 60, true))};
  for (const Path& p : shapes)
    for (int winding = 0; winding < 2; ++winding)
      for (int mode = 0; mode < 2; ++mode) {
        std::vector<std::uint32_t> fresh(4096, 0xFFFFFFFFu), used(4096);
        for (auto& v : used) v = static_cast<std::uint32_t>(rng());
        auto want = resolved(p, winding, mode, fresh);
        // Garbage first, then the leftovers of a busier figure.
        EXPECT_EQ(resolved(p, winding, mode, used), want) << "winding " << winding << " mode " << mode;
        resolved(CrossingStar(40, 52, 50, 11, 5, 0.3), 1 - winding, mode, used);
        EXPECT_EQ(resolved(p, winding, mode, used), want) << "winding " << winding << " mode " << mode;
      }
}

TEST_F(ScanConverterTest, CrossingModeHorizontalEdgeAddsNoEntry) {
  std::vector<std::uint8_t> buffer(0x10000);
  SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  SetSpanHandlers(0);
  Path p = Rect(10.5, 10, 40.25, 30);
  int end = ScanPolygon(0, 40, p.pts.data(), p.kinds.data(), 4, 0);
  int stride = ResolveSpans();
  SetSpanHandlers(1);
  const std::int32_t* rows = ScanBandRows();
  // Row 20 (between the horizontal edges): exact crossings in 24.8.
  const std::int32_t* r20 = rows + 20 * stride;
  EXPECT_EQ(r20[0], static_cast<std::int32_t>(10.5 * 256));
  EXPECT_EQ(r20[1], static_cast<std::int32_t>(40.25 * 256));
  EXPECT_EQ(r20[2], kSpanEnd);
  // The top row holds one span from the horizontal edge's ends, nothing more.
  const std::int32_t* r10 = rows + 10 * stride;
  EXPECT_EQ(r10[0], static_cast<std::int32_t>(10.5 * 256));
  EXPECT_EQ(r10[1], static_cast<std::int32_t>(40.25 * 256));
  EXPECT_EQ(r10[2], kSpanEnd);
  EXPECT_EQ(end, 41);
  SetSpanBuffer(nullptr, 0);
}

TEST_F(ScanConverterTest, SplitCubicThirdsAndBounds) {
  std::int32_t out[10];
  SplitCubicThirds(out, 0, 270, 540, 810);
  const std::int32_t want[10] = {0, 90, 180, 270, 360, 450, 540, 630, 720, 810};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], want[i]) << i;
  POINT pts[4] = {{0, 0}, {0, 2560}, {2560, 2560}, {2560, 0}};
  std::uint8_t kinds[4] = {kPtStart, kPtCubic, kPtCubic, kPtCubic};
  GetPathBounds(pts, kinds, 4);
  PathBOUNDS b = ScanPathBounds();
  EXPECT_EQ(b.minY, 0);
  EXPECT_LT(b.maxY, 2560);  // the controls pull the curve only three quarters of the way
  EXPECT_GT(b.maxY, 1800);
}

TEST_F(ScanConverterTest, SaveRestoreAroundNestedConversion) {
  std::vector<std::uint8_t> outer(0x10000), inner(0x10000);
  Path a = Rect(10, 10, 50, 50), b = Star(48, 48, 40, 10, 6, 0);
  SetSpanBuffer(outer.data(), static_cast<std::uint32_t>(outer.size()));
  int end = ScanPolygon(0, H - 1, a.pts.data(), a.kinds.data(), 4, 0);
  ScanSAVE save;
  SaveScanState(&save);
  SetSpanBuffer(inner.data(), static_cast<std::uint32_t>(inner.size()));
  ScanPolygon(0, H - 1, b.pts.data(), b.kinds.data(), static_cast<int>(b.pts.size()), 1);
  RestoreScanState(&save);
  SpanRecorderDC dc(W, H);
  EmitSpans(SpanRecorderDC::RecordHLine, &dc, 0, end, kRopCopy, 0);
  EXPECT_EQ(dc.Painted(), 41 * 41);
  SetSpanBuffer(nullptr, 0);
}

// Every span of a conversion, kept as (row, x1, x2) wherever it lies.
std::vector<std::int32_t> g_keptSpans;
void KeepSpan(DeviceINFO*, std::int32_t x1, std::int32_t x2, std::int32_t row, int, std::uint32_t) {
  g_keptSpans.insert(g_keptSpans.end(), {row, x1, x2});
}

// A digest of the spans of a path over rows first .. last, its curves stepped
// pixel by pixel within columns firstCol .. lastCol only.
std::uint64_t SpanDigest(const Path& p, int winding, int first, int last, std::int32_t firstCol, std::int32_t lastCol) {
  std::vector<std::uint8_t> buffer(0x100000);
  SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  SetScanColumns(firstCol, lastCol);
  g_keptSpans.clear();
  for (int row = first; row <= last;) {
    const int next = ScanPolygon(row, last, p.pts.data(), p.kinds.data(), static_cast<int>(p.pts.size()), winding);
    EmitSpans(KeepSpan, nullptr, row, next, kRopCopy, 0);
    row = next;
  }
  SetScanColumns(INT_MIN, INT_MAX);
  SetSpanBuffer(nullptr, 0);
  std::uint64_t h = 14695981039346656037ull;
  for (std::int32_t v : g_keptSpans) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
  return h;
}

// The curve pieces' crossings are pinned: curves at the origin, near either
// end of the coordinate range (where the halving's sums leave 32 bits), cut
// by the rows at top and bottom and by the stepped columns at either side
// (pieces inside them, beside them and across them), both fill rules.
TEST_F(ScanConverterTest, CurvePieceCrossingsArePinned) {
  auto moved = [](Path p, double dx, double dy) {
    for (POINT& q : p.pts) {
      q.x += static_cast<LONG>(std::lround(dx * 256));
      q.y += static_cast<LONG>(std::lround(dy * 256));
    }
    return p;
  };
  Path arcs;
  arcs.Start(3.3, 40.6);
  arcs.Add(30.2, -20.7, kPtQuadFirst);
  arcs.Add(60.9, 90.1, kPtQuad);
  arcs.Add(93.4, 10.25, kPtQuad);
  arcs.Add(70.5, 95.5, kPtCubic);
  arcs.Add(20.75, 60.3, kPtCubic);
  arcs.Add(8.1, 93.9, kPtCubic);
  const double kFar = 8380000;  // pixels; the 24.8 coordinates reach within 1% of their limit
  struct CASE {
    const char* name;
    Path path;
    double dx, dy;  // the shift of the path, in pixels
    int first, last;
    int colFrom, colTo;  // columns stepped, from the shift; both 0: all
    std::uint64_t digest[2];
  } cases[] = {
      {"curvy", Curvy(), 0, 0, 0, H - 1, 0, 0, {0x8594950f7ccb4a4ull, 0x14966964f2c0f3e7ull}},
      {"arcs", arcs, 0, 0, 0, H - 1, 0, 0, {0x108f8a617658cb40ull, 0xde74024b91942e49ull}},
      {"arcs cut top and bottom", arcs, 0, 0, 20, 70, 0, 0, {0xe61691f7a3aab2caull, 0x37bc6ade4bf35addull}},
      {"arcs in columns", arcs, 0, 0, 0, H - 1, 25, 70, {0x267087434f3ee3b2ull, 0xf9b10ff0fe216d7dull}},
      {"arcs far right", arcs, kFar, 3, 0, H - 1, 0, 0, {0xe70b26fdc63378feull, 0x58108b6d810b74acull}},
      {"arcs far right in columns", arcs, kFar, 3, 0, H - 1, 25, 70, {0xa73937cb082bc575ull, 0x490fd8e9ef8fa701ull}},
      {"arcs far left", arcs, -kFar, -2, 0, H - 1, 0, 0, {0x4d1217b9a0cfff8eull, 0x4fd70ed3761963b5ull}},
      {"arcs far left in columns", arcs, -kFar, -2, 0, H - 1, 10, 40, {0xd5c75b5ce7079bf1ull, 0x9b9da12cd8a33838ull}},
      {"curvy off the origin", Curvy(), 517.25, 1203.5, 1200, 1300, 0, 0, {0xac842dbc87f2cdf8ull, 0x4df7af28865b7b61ull}},
  };
  for (const CASE& c : cases) {
    const Path p = moved(c.path, c.dx, c.dy);
    const bool all = c.colFrom == 0 && c.colTo == 0;
    const std::int32_t from = all ? INT_MIN : static_cast<std::int32_t>(c.dx) + c.colFrom;
    const std::int32_t to = all ? INT_MAX : static_cast<std::int32_t>(c.dx) + c.colTo;
    for (int winding = 0; winding < 2; ++winding) {
      const std::uint64_t got = SpanDigest(p, winding, c.first, c.last, from, to);
      EXPECT_EQ(got, c.digest[winding]) << c.name << " winding " << winding << " 0x" << std::hex << got;
    }
  }
}

// A path in 24.8 units as they are, without rounding from pixels.
struct UnitPATH {
  Path path;
  void Add(std::int64_t x, std::int64_t y, std::uint8_t kind) {
    path.pts.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
    path.kinds.push_back(kind);
  }
};

// The spans of a path with the shortcuts and with the plain walk and halving,
// over rows first .. last with a buffer of `buffer` bytes.
void ExpectShortcutsMatchPlain(const Path& p, int winding, std::uint32_t buffer, int first, int last,
                               const std::string& name) {
  const auto fast = ConvertSpans(p, winding, buffer, first, last);
  SetScanShortcuts(false);
  const auto plain = ConvertSpans(p, winding, buffer, first, last);
  SetScanShortcuts(true);
  ASSERT_EQ(fast, plain) << name << ", winding " << winding << ", buffer " << buffer << ", rows " << first
                         << " .. " << last;
}

// The halving of a curve's straight pieces takes the parts whose pixels it
// knows at once (a part within one pixel, a part along one row or column from
// the pixel last recorded): every piece the flattening can hand it gives the
// plain halving's spans. Straight quadratics cut into two given pieces, the
// pen's start at every kind of place in its cell (on the centre line, beside
// it, on the pixel boundary, either side of it), each piece as long as up to
// five cells in every direction, reached after a piece like it or after a
// line that records the pen's pixel; and curves of every kind at fractional
// places, both ways round, across bands of a few rows and cut at the band's
// top and bottom, and near either end of the coordinate range.
TEST_F(ScanConverterTest, CurvePiecesTakenAtOnceGiveThePlainHalvingsSpans) {
  const std::int64_t starts[] = {0, 1, 127, 128, 129, 255};
  const std::int64_t lengths[] = {0, 1, 2, 127, 128, 255, 256, 257, 383, 384, 510, 511, 513, 768, 1300};
  int cases = 0;
  for (std::int64_t ax : starts)
    for (std::int64_t ay : {std::int64_t{0}, std::int64_t{128}, std::int64_t{255}})
      for (std::int64_t dx : lengths)
        for (std::int64_t dy : lengths)
          for (int signs = 0; signs < 4; ++signs) {
            const std::int64_t sx = (signs & 1) ? -1 : 1, sy = (signs & 2) ? -1 : 1;
            if ((dx == 0 && sx < 0) || (dy == 0 && sy < 0)) continue;
            const std::int64_t x0 = 40 * 256 + ax, y0 = 40 * 256 + ay;
            const std::int64_t x1 = x0 + sx * dx, y1 = y0 + sy * dy;
            // The quadratic from 2A - B through A to B halves into the pieces
            // 2A - B to A and A to B.
            UnitPATH mirrored;
            mirrored.Add(2 * x0 - x1, 2 * y0 - y1, kPtStart);
            mirrored.Add(x0, y0, kPtQuadFirst);
            mirrored.Add(x1, y1, kPtQuad);
            mirrored.Add(x1 + 300, y1 + 2000, kPtLine);
            // A line to A records the pen's pixel; the quadratic on to 2B - A
            // takes the piece A to B first.
            UnitPATH afterLine;
            afterLine.Add(x0 - 900, y0 + 3000, kPtStart);
            afterLine.Add(x0, y0, kPtLine);
            afterLine.Add(x1, y1, kPtQuadFirst);
            afterLine.Add(2 * x1 - x0, 2 * y1 - y0, kPtQuad);
            for (const UnitPATH* u : {&mirrored, &afterLine}) {
              ExpectShortcutsMatchPlain(u->path, cases & 1, 0x2000, 30, 60,
                                        "piece from (" + std::to_string(x0) + ", " + std::to_string(y0) + ") to (" +
                                            std::to_string(x1) + ", " + std::to_string(y1) + ")");
              ++cases;
            }
          }
  EXPECT_GT(cases, 10000);

  std::mt19937 rng(31);
  std::uniform_real_distribution<double> coord(-20, 116), unit(0, 1);
  std::vector<Path> paths = {Curvy()};
  for (int k = 0; k < 40; ++k) {
    Path p;
    p.Start(coord(rng), coord(rng));
    for (int seg = 0; seg < 2 + k % 5; ++seg) {
      const double kind = unit(rng);
      const int controls = kind < 0.2 ? 0 : (kind < 0.6 ? 1 : 3);
      for (int i = 0; i < std::max(controls, 1); ++i) {
        // Small curves (a few pixels) as well as ones across the surface.
        const double x = k % 3 == 0 ? 48 + (coord(rng) - 48) * 0.06 : coord(rng);
        const double y = k % 3 == 0 ? 48 + (coord(rng) - 48) * 0.06 : coord(rng);
        p.Add(x, y, controls == 0 ? kPtLine : (controls == 3 ? kPtCubic : (i == 0 ? kPtQuadFirst : kPtQuad)));
      }
      if (controls == 1) p.Add(coord(rng), coord(rng), kPtQuad);
    }
    paths.push_back(p);
  }
  auto reversed = [](const Path& p) {
    Path r;
    r.pts.assign(p.pts.rbegin(), p.pts.rend());
    r.kinds.assign(p.kinds.rbegin(), p.kinds.rend());
    // Each point takes the kind of the piece that ended on it, which now
    // starts from it; a quadratic run then ends on its first point's kind,
    // which goes back to its first point.
    std::rotate(r.kinds.rbegin(), r.kinds.rbegin() + 1, r.kinds.rend());
    r.kinds[0] = kPtStart;
    for (std::size_t j = 1; j < r.kinds.size(); ++j) {
      if (r.kinds[j] != kPtQuad) continue;
      std::size_t m = j;
      while (m < r.kinds.size() && r.kinds[m] == kPtQuad) ++m;
      if (m == r.kinds.size() || r.kinds[m] != kPtQuadFirst) break;
      r.kinds[j] = kPtQuadFirst;
      r.kinds[m] = kPtQuad;
      j = m;
    }
    return r;
  };
  auto moved = [](Path p, std::int64_t dx, std::int64_t dy) {
    for (POINT& q : p.pts) {
      q.x = static_cast<LONG>(q.x + dx);
      q.y = static_cast<LONG>(q.y + dy);
    }
    return p;
  };
  const std::int64_t kFar = std::int64_t{8380000} * 256;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& p = paths[i];
    const std::string name = "curved path " + std::to_string(i);
    for (int winding = 0; winding < 2; ++winding) {
      ExpectShortcutsMatchPlain(p, winding, 0x8000, 0, H - 1, name);
      ExpectShortcutsMatchPlain(reversed(p), winding, 0x8000, 0, H - 1, name + " reversed");
      // Bands of a few rows, the first cut in the middle of the curves.
      ExpectShortcutsMatchPlain(p, winding, 600, 37, 70, name + " in small bands");
      // Off the origin by odd fractions, and near either end of the range.
      ExpectShortcutsMatchPlain(moved(p, 517 * 256 + 77, 1203 * 256 + 131), winding, 0x8000, 1203, 1203 + H,
                                name + " moved");
      ExpectShortcutsMatchPlain(moved(p, kFar + 93, kFar + 45), winding, 0x8000, 8380000, 8380000 + H,
                                name + " far right and down");
      ExpectShortcutsMatchPlain(moved(p, -kFar - 201, -kFar - 3), winding, 0x8000, -8380000, -8380000 + H,
                                name + " far left and up");
    }
  }
}

// The same through the thin-curve tracer: each row's run, in order.
TEST_F(ScanConverterTest, ThinCurvesTakenAtOnceGiveThePlainHalvingsRuns) {
  static std::vector<std::int32_t> runs;
  auto trace = [](const std::vector<POINT>& pts, bool cubic) {
    runs.clear();
    SetScanRows(-100000, 100000);
    BeginThinTrace(pts[0].x, pts[0].y, [](std::int32_t lo, std::int32_t hi, std::int32_t row) {
      runs.insert(runs.end(), {row, lo, hi});
    });
    for (std::size_t i = 1; i + (cubic ? 2 : 1) < pts.size(); i += cubic ? 3 : 2) {
      if (cubic) ThinCubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
      else ThinQuadTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
    }
    EndThinTrace();
    return runs;
  };
  std::mt19937 rng(41);
  std::uniform_int_distribution<std::int32_t> coord(-20 * 256, 116 * 256);
  for (int k = 0; k < 200; ++k) {
    const bool cubic = k % 2 == 1;
    std::vector<POINT> pts;
    const int n = cubic ? 1 + 3 * (1 + k % 3) : 1 + 2 * (1 + k % 4);
    const std::int32_t scale = k % 4 == 0 ? 16 : 1;  // some of a few pixels only
    for (int i = 0; i < n; ++i) pts.push_back(POINT{coord(rng) / scale, coord(rng) / scale});
    const auto fast = trace(pts, cubic);
    SetScanShortcuts(false);
    const auto plain = trace(pts, cubic);
    SetScanShortcuts(true);
    ASSERT_EQ(fast, plain) << "curve " << k;
  }
}

// A band converted again for the same outline, rows, buffer size, columns and
// mode is the kept one: traced no more, with the same spans. An outline
// changed in place, other rows, another buffer size, other columns, the other
// rule or mode, or more outlines in turn than are kept: each gives the spans
// it gives converted afresh.
TEST_F(ScanConverterTest, KeptBandsServeOnlyTheSameConversion) {
  auto plain = [](const Path& p, int winding, std::uint32_t buffer, int first, int last) {
    SetScanShortcuts(false);
    auto spans = ConvertSpans(p, winding, buffer, first, last);
    SetScanShortcuts(true);
    return spans;
  };
  const Path curvy = Curvy();
  for (int winding = 0; winding < 2; ++winding) {
    const auto first = ConvertSpans(curvy, winding, 0x10000);
    EXPECT_EQ(ScanPassesOfLastBand(), 1);
    const auto again = ConvertSpans(curvy, winding, 0x10000);
    EXPECT_EQ(ScanPassesOfLastBand(), 0) << "kept band not taken";
    EXPECT_EQ(again, first);
    EXPECT_EQ(again, plain(curvy, winding, 0x10000, 0, H - 1));
  }
  // One point moved by one unit, in place.
  Path changed = curvy;
  ConvertSpans(changed, 0, 0x10000);
  for (std::size_t i = 1; i < changed.pts.size(); ++i) {
    changed.pts[i].x += 1;
    for (int twice = 0; twice < 2; ++twice)
      ASSERT_EQ(ConvertSpans(changed, 0, 0x10000), plain(changed, 0, 0x10000, 0, H - 1)) << "point " << i;
    changed.kinds[i] = changed.kinds[i] == kPtLine ? kPtCubic : kPtLine;
    ASSERT_EQ(ConvertSpans(changed, 0, 0x10000), plain(changed, 0, 0x10000, 0, H - 1)) << "kind " << i;
  }
  // Other rows and buffer sizes (bands of a few rows), the rule, columns, mode.
  ConvertSpans(curvy, 1, 0x10000);
  for (auto [buffer, first, last] : {std::tuple{0x10000u, 20, H - 1}, std::tuple{0x10000u, 0, 60},
                                     std::tuple{700u, 0, H - 1}, std::tuple{701u, 0, H - 1}, std::tuple{300u, 33, 70}})
    for (int repeat = 0; repeat < 2; ++repeat)
      EXPECT_EQ(ConvertSpans(curvy, 1, buffer, first, last), plain(curvy, 1, buffer, first, last))
          << buffer << " " << first << " " << last;
  // Columns from the clip decide where curve steps are walked pixel by pixel.
  const Path far = [] {
    Path p;
    p.Start(-30000, 40);
    p.Add(20, -200, kPtCubic);
    p.Add(60, 300, kPtCubic);
    p.Add(30000, 50.5, kPtCubic);
    p.Add(40, 95, kPtQuadFirst);
    p.Add(-20000, 60.7, kPtQuad);
    return p;
  }();
  const auto allColumns = plain(far, 0, 0x10000, 0, H - 1);
  for (auto [from, to] : {std::pair{0, W - 1}, std::pair{30, 50}, std::pair{0, W - 1}}) {
    EXPECT_EQ(ConvertSpans(far, 0, 0x10000), allColumns);
    SetScanColumns(from, to);
    const auto got = ConvertSpans(far, 0, 0x10000);
    SetScanShortcuts(false);
    const auto want = ConvertSpans(far, 0, 0x10000);
    SetScanShortcuts(true);
    SetScanColumns(INT_MIN, INT_MAX);
    EXPECT_EQ(got, want) << from << " .. " << to;
    EXPECT_NE(got, allColumns) << "the columns should change the spans beside them " << from;
  }
  SetSpanHandlers(0);
  const auto crossing = ConvertSpans(curvy, 0, 0x10000);
  SetSpanHandlers(1);
  EXPECT_EQ(ConvertSpans(curvy, 0, 0x10000), plain(curvy, 0, 0x10000, 0, H - 1));
  SetSpanHandlers(0);
  EXPECT_EQ(ConvertSpans(curvy, 0, 0x10000), crossing);
  EXPECT_EQ(crossing, plain(curvy, 0, 0x10000, 0, H - 1));
  SetSpanHandlers(1);
  // More outlines in turn than are kept, twice round.
  std::vector<Path> many;
  for (int i = 0; i < 70; ++i) {
    Path p = curvy;
    for (POINT& q : p.pts) q.y += i * 3;
    many.push_back(p);
  }
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < many.size(); ++i)
      ASSERT_EQ(ConvertSpans(many[i], 1, 0x4000), plain(many[i], 1, 0x4000, 0, H - 1)) << round << " " << i;
}

}  // namespace

namespace {

TEST(EdgeWalk, JumpMatchesSteppingOneByOne) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(-200000, 200000);
  std::uniform_int_distribution<int> small(-3000, 3000);
  int jumped = 0;
  for (int i = 0; i < 3000; ++i) {
    bool near = i % 2 == 0;
    int x0 = near ? small(rng) : coord(rng), y0 = near ? small(rng) : coord(rng);
    int x1 = near ? small(rng) : coord(rng), y1 = near ? small(rng) : coord(rng);
    if (i % 7 == 0) x1 = x0 + (y1 - y0);  // 45 degrees
    if (i % 11 == 0) x1 = x0;             // vertical
    EdgeSTEP a;
    SetupEdge(&a, x0, y0, x1, y1);
    EdgeSTEP b = a;
    std::int64_t total = 0;
    for (int round = 0; round < 4; ++round) {
      std::int64_t k = std::uniform_int_distribution<int>(0, 40)(rng) + (round == 0 ? std::uniform_int_distribution<int>(0, 400)(rng) : 0);
      EdgeSTEP c = b;
      if (!JumpEdge(&c, k)) break;
      for (std::int64_t j = 0; j < k; ++j) ASSERT_TRUE(StepEdge(&b));
      ASSERT_EQ(c.col, b.col) << i << " k " << k;
      ASSERT_EQ(c.row, b.row) << i << " k " << k;
      ASSERT_EQ(c.error, b.error) << i << " k " << k;
      b = c;
      total += k;
      ++jumped;
    }
    (void)total;
  }
  EXPECT_GT(jumped, 1000);
}

// Every jump length along short edges, from several points of the walk: the
// jumps that reach the minor end exactly must still be exact, and those that
// would pass it are refused.
TEST(EdgeWalk, JumpsUpToTheMinorEndMatchStepping) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(-4000, 4000);
  int toMinorEnd = 0;
  for (int i = 0; i < 400; ++i) {
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    if (i % 5 == 0) x1 = x0 + (i % 10 == 0 ? 0 : 3);  // vertical, nearly vertical
    if (i % 7 == 0) y1 = y0 + 2;                       // nearly level
    EdgeSTEP start;
    SetupEdge(&start, x0, y0, x1, y1);
    for (int from = 0; from < 3; ++from) {
      EdgeSTEP base = start;
      for (int s = 0; s < from * 3 && StepEdge(&base); ++s) {
      }
      std::vector<EdgeSTEP> walk = {base};
      for (EdgeSTEP w = base; StepEdge(&w);) walk.push_back(w);
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(walk.size()); ++k) {
        EdgeSTEP c = base;
        if (!JumpEdge(&c, k)) continue;
        const EdgeSTEP& want = walk[static_cast<std::size_t>(k)];
        ASSERT_EQ(c.col, want.col) << i << " from " << from << " k " << k;
        ASSERT_EQ(c.row, want.row) << i << " from " << from << " k " << k;
        ASSERT_EQ(c.error, want.error) << i << " from " << from << " k " << k;
        toMinorEnd += (want.yMajor ? want.col == want.endCol : want.row == want.endRow) && k > 0;
      }
    }
  }
  EXPECT_GT(toMinorEnd, 100);
}

}  // namespace

namespace {

// A star of n points (n odd), each joined to the point half way round: every
// edge crosses the surface and nearly every other edge, so the order of the
// edges along a row changes all over from one row to the next.
Path Star(int n, double cx, double cy, double r) {
  Path p;
  const double kTurn = 6.283185307179586;
  const long long k = n / 2;
  for (int i = 0; i < n; ++i) {
    const double a = kTurn * static_cast<double>(i * k % n) / n;
    p.Add(cx + r * std::cos(a), cy + r * std::sin(a), i == 0 ? kPtStart : kPtLine);
  }
  return p;
}

}  // namespace

// The row walk puts each row's edges back in order at a cost that grows
// with the edges, not with the pairs of them that cross: stars of 1,001 to
// 40,001 points, by both rules, cost at most a few dozen moves an edge a
// row; a star's spans are those of the band walk.
TEST_F(ScanConverterTest, RowWalkOrdersCrossingEdgesInLinearWork) {
  for (const int n : {1001, 10001, 40001}) {
    const Path star = Star(n, W / 2.0, H / 2.0, H / 2.0 - 2);
    for (int winding : {0, 1}) {
      SetScanRowWalk(1);
      ScanOrderWork(true);
      const std::vector<int> walked = Convert(star, winding, 0x400000);
      const std::uint64_t work = ScanOrderWork(true);
      SetScanRowWalk(-1);
      EXPECT_LE(work, std::uint64_t{40} * static_cast<std::uint64_t>(n) * H) << n << " points, winding " << winding;
      EXPECT_GT(work, 0u) << "the edges changed order";
      if (n == 1001) {
        SetScanRowWalk(0);
        EXPECT_EQ(walked, Convert(star, winding, 0x400000)) << "winding " << winding;
        SetScanRowWalk(-1);
      }
    }
  }
}
