/*
 * Turns a path of vertices and curve marks into a polyline that can be measured and asked for
 * positions. Marked inner vertices become quadratic corners sampled at whole pixels, unmarked ones
 * stay single points. The builder first collects points, angles and curve flags, then a second
 * pass fills in lengths and straight directions, so the queries by time, by vertex and by nearness
 * rely on those parallel arrays having equal size. The outline writers work from the same vertices
 * and marks without building a track.
 */
#include "player/MotionTrack.h"

#include <climits>
#include <cmath>

#include "shapes/Geometry.h"
#include "title/ActionScripts.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Track points stay where 1/8-pixel coordinates of them still fit 32 bits,
// however far a move is extrapolated.
constexpr double kMaxCoord = 0x0FFFFFFF;

// Truncates toward zero. The first test is negated so that a NaN, which fails every comparison,
// also ends at the lower bound instead of reaching the cast.
int ClampCoord(double v) {
  if (!(v > -kMaxCoord)) return -static_cast<int>(kMaxCoord);
  if (v > kMaxCoord) return static_cast<int>(kMaxCoord);
  return static_cast<int>(v);
}

POINT Midpoint(POINT a, POINT b) {
  return {static_cast<LONG>((static_cast<long long>(a.x) + b.x) / 2),
          static_cast<LONG>((static_cast<long long>(a.y) + b.y) / 2)};
}

bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// The corner of vertex j: start at the previous vertex or halfway to it when
// that one is a curve too, end likewise; the control point is given.
struct CornerSOURCE {
  const POINT* points;
  const int* marks;
  int count;
  bool wrap;

  // Wrapping makes the neighbours of a closed shape's ends valid: with count 5, j = -1 gives (-1 +
  // 5) % 5 = 4. Without wrap the caller must pass only inner vertices.
  int Index(int j) const { return wrap ? (j % count + count) % count : j; }

  // The stored flags are for neighbours that end an open path: their marks are ignored, so the
  // curve runs right to them and not to a midpoint.
  void Corner(int j, POINT control, bool startAtStored, bool endAtStored, POINT out[3]) const {
    const int before = Index(j - 1), after = Index(j + 1);
    out[0] = (!startAtStored && marks[before]) ? Midpoint(points[before], points[j]) : points[before];
    out[1] = control;
    out[2] = (!endAtStored && marks[after]) ? Midpoint(points[j], points[after]) : points[after];
  }
};

double SegmentLength(POINT a, POINT b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

POINT BezierPointAt(const POINT c[3], double t, double* angle) {
  const double u = 1.0 - t;
  // The 0.4 goes in before the cast truncates, so a nonnegative coordinate moves up from a
  // fraction of about 0.6. Corner (0,0), (8,0), (8,8) at t = 0.5 gives 6.4 and 2.4, hence (6, 2).
  const double x = u * u * c[0].x + 2 * t * u * c[1].x + t * t * c[2].x + 0.4;
  const double y = u * u * c[0].y + 2 * t * u * c[1].y + t * t * c[2].y + 0.4;
  if (angle) {
    // This is half the curve's derivative; the missing factor 2 changes the length of the vector
    // but not its direction.
    const double ty = t * (static_cast<double>(c[0].y) + c[2].y - 2.0 * c[1].y) + (static_cast<double>(c[1].y) - c[0].y);
    const double tx = t * (static_cast<double>(c[0].x) + c[2].x - 2.0 * c[1].x) + (static_cast<double>(c[1].x) - c[0].x);
    *angle = VectorAngle(ty, tx);
  }
  return {ClampCoord(x), ClampCoord(y)};
}

void SampleCurveCorner(const POINT corner[3], POINT out[9], double angles[9]) {
  for (int i = 0; i < 9; ++i) out[i] = BezierPointAt(corner, i / 8.0, angles ? &angles[i] : nullptr);
}

// The caller owns the result, which is never null: bad or empty input gives a track without
// points.
MovingTRACK* BuildMovingTrackFromPoints(const POINT* points, const int* marks, int count, int x, int y,
                                        int endMode) {
  auto* track = new MovingTRACK;
  if (!points || !marks || count < 1) return track;
  const CornerSOURCE source{points, marks, count, false};
  track->m_aPoints.reserve(count + 1);
  auto append = [track](POINT p, double angle, BYTE curve) {
    track->m_aPoints.push_back(p);
    track->m_aAngles.push_back(angle);
    track->m_aCurve.push_back(curve);
  };
  track->m_aVertexPoints.assign(count, 0);
  for (int j = 0; j < count; ++j) {
    POINT p = points[j];
    if ((endMode == TRACK_FIRST_AT && j == 0) || (endMode == TRACK_LAST_AT && j == count - 1)) p = {x, y};
    if (!marks[j]) {
      // A vertex equal to the last track point adds nothing and shares its index. That is common
      // after a corner, whose last sample already lies on the next unmarked vertex; the point then
      // keeps its curve flag and tangent angle.
      if (track->m_aPoints.empty() || !SamePoint(track->m_aPoints.back(), p)) append(p, 0.0, 0);
      track->m_aVertexPoints[j] = track->GetCount() - 1;
      continue;
    }
    // A skipped first vertex is the track's start, a skipped last its end.
    if (j == 0) continue;
    if (j == count - 1) {
      track->m_aVertexPoints[j] = track->GetCount() > 0 ? track->GetCount() - 1 : 0;
      continue;
    }
    POINT corner[3];
    source.Corner(j, p, j == 1, j == count - 2, corner);
    POINT samples[9];
    double angles[9];
    SampleCurveCorner(corner, samples, angles);
    const int first = track->GetCount();
    // Sample 0 repeats the point the track already ends with, the previous vertex or the midpoint
    // where the previous corner ended. Only at j = 1 is it needed, as a marked first vertex was
    // skipped.
    for (int i = (j == 1 ? 0 : 1); i < 9; ++i) append(samples[i], angles[i], 1);
    // Finds the sample at t = 0.5: offset 4 when sample 0 was added, 3 when it was left out.
    track->m_aVertexPoints[j] = first + (j == 1 ? 4 : 3);
  }
  const int n = track->GetCount();
  track->m_aLengths.assign(n, 0.0f);
  double total = 0;
  for (int i = 0; i + 1 < n; ++i) {
    float length = static_cast<float>(SegmentLength(track->m_aPoints[i], track->m_aPoints[i + 1]));
    // PointAtTime divides by this length, so it must not be zero.
    if (length == 0.0f) length = 0.01f;
    track->m_aLengths[i] = length;
    total += length;
    if (track->m_aCurve[i]) continue;
    // Between whole pixels a segment of 2 pixels or less has only a coarse direction, so it takes
    // over the one before it. The first segment has none before it and must use its own.
    if (i == 0 || length > 2.0f) {
      const POINT a = track->m_aPoints[i], b = track->m_aPoints[i + 1];
      track->m_aAngles[i] = VectorAngle(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    } else {
      track->m_aAngles[i] = track->m_aAngles[i - 1];
    }
  }
  if (n > 0 && !track->m_aCurve[n - 1]) track->m_aAngles[n - 1] = n > 1 ? track->m_aAngles[n - 2] : 0.0;
  track->m_nLength = total < INT_MAX ? static_cast<int>(total) : INT_MAX;
  return track;
}

namespace {

// The path object's points and their curve marks.
int ReadPathVertices(const SimpleMOVE* path, std::vector<POINT>& points, std::vector<int>& marks) {
  // A null path counts as empty. CurveFlag is read at the index of each path point, so it must
  // have an entry for each.
  const int count = path ? path->GetPathPointCount() : 0;
  points.assign(count, POINT{});
  marks.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    int px = 0, py = 0;
    path->GetPathPoint(i, px, py);
    points[i] = {px, py};
    marks[i] = path->CurveFlag->GetAt(i) != 0;
  }
  return count;
}

}  // namespace

MovingTRACK* BuildMovingTrack(const SimpleMOVE* path, int x, int y, int endMode) {
  std::vector<POINT> points;
  std::vector<int> marks;
  const int count = ReadPathVertices(path, points, marks);
  return BuildMovingTrackFromPoints(points.data(), marks.data(), count, x, y, endMode);
}

POINT MovingTRACK::PointOfVertex(int vertex, double* angle) const {
  if (angle) *angle = 0.0;
  if (vertex < 0 || vertex >= static_cast<int>(m_aVertexPoints.size()) || m_aPoints.empty()) return {0, 0};
  const int i = m_aVertexPoints[vertex];
  if (angle) *angle = -(m_aAngles[i] - m_aAngles[0]);
  return m_aPoints[i];
}

int WriteTrackOutline(const POINT* vertices, const int* marks, int count, POINT* points, BYTE* kinds) {
  if (!vertices || !marks || !points || !kinds || count < 1) return 0;
  // Marks on the two ends are ignored here, as on the track. Marks 0, 1, 0, 0 give the kinds 6, 8,
  // 8, 2.
  auto inner = [&](int j) { return j > 0 && j < count - 1 && marks[j] != 0; };
  int n = 0;
  points[n] = vertices[0];
  kinds[n++] = 6;
  for (int j = 1; j < count; ++j) {
    if (inner(j)) {
      // A smoothed corner is its control point; two in a row meet halfway,
      // as the outline's run of curve points implies.
      points[n] = vertices[j];
      kinds[n++] = 8;
      continue;
    }
    points[n] = vertices[j];
    kinds[n++] = inner(j - 1) ? 8 : 2;
  }
  return n;
}

int WriteTrackOutline(const SimpleMOVE* path, POINT* points, BYTE* kinds) {
  std::vector<POINT> vertices;
  std::vector<int> marks;
  const int count = ReadPathVertices(path, vertices, marks);
  return WriteTrackOutline(vertices.data(), marks.data(), count, points, kinds);
}

int MovingTRACK::GetDuration(int speed) const {
  if (speed == 0) return INT_MAX;
  // Widened before multiplying, since length x 1000 soon passes 32 bits. Length 250 at speed 100
  // gives 2500 ms; a negative speed ends at the minimum of 1.
  const long long ms = static_cast<long long>(m_nLength) * 1000 / speed;
  if (ms < 1) return 1;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

POINT MovingTRACK::PointAtTime(int time, int speed, double* angle) const {
  if (angle) *angle = 0.0;
  const int n = GetCount();
  if (n == 0) return {0, 0};
  if (n == 1) return m_aPoints[0];
  // time x speed overflows 32 bits for moves that run for hours.
  const long long d = static_cast<long long>(time) * speed / 1000;
  // The walk stops at the last segment at the latest, so i + 1 stays valid and a longer distance
  // gives a fraction above 1. With lengths 100 and 50, speed 100 and time 1200, d is 120: segment
  // 1, fraction 0.4.
  int i = 0;
  double before = 0;
  while (i < n - 2 && before + m_aLengths[i] <= static_cast<double>(d)) before += m_aLengths[i++];
  const double fraction = (static_cast<double>(d) - before) / m_aLengths[i];
  const POINT a = m_aPoints[i], b = m_aPoints[i + 1];
  const POINT p{ClampCoord(a.x + (static_cast<double>(b.x) - a.x) * fraction),
                ClampCoord(a.y + (static_cast<double>(b.y) - a.y) * fraction)};
  if (angle) {
    double turn = m_aAngles[i];
    if (m_aCurve[i]) {
      double diff = m_aAngles[i + 1] - m_aAngles[i];
      // Turns the shorter way round where the angles pass 2pi: from 6.2 to 0.1 the difference -6.1
      // becomes about 0.18, not nearly a full turn back.
      if (diff > kPi) diff -= 2 * kPi;
      else if (diff < -kPi) diff += 2 * kPi;
      turn += diff * fraction;
    }
    *angle = -(turn - m_aAngles[0]);
  }
  return p;
}

POINT NearestSegmentPoint(int x1, int y1, int x2, int y2, int px, int py) {
  // Handled first because a segment without length has no slope and no direction to project on.
  if (x1 == x2 && y1 == y2) return {x1, y1};
  double fx, fy;
  if (y1 == y2) {
    fx = px;
    fy = y1;
  } else if (x1 == x2) {
    fx = x1;
    fy = py;
  } else {
    const double v = (static_cast<double>(y1) - y2) / (static_cast<double>(x1) - x2);
    // The foot of the perpendicular on the line with slope v. For (0,0)-(10,10) and the pointer at
    // (10,0), v is 1 and fx = (10 + 10 - 10 + 0) / 2 = 5, fy = 5.
    fx = (v * v * x2 + px - v * y2 + v * py) / (v * v + 1);
    fy = (fx - x2) * v + y2;
  }
  // Outside the segment the endpoint nearer to the foot wins, the second on
  // a tie; vertical segments are tested on y, all others on x.
  const bool vertical = x1 == x2;
  const double f = vertical ? fy : fx;
  const double e1 = vertical ? y1 : x1, e2 = vertical ? y2 : x2;
  if (f < std::fmin(e1, e2) || f > std::fmax(e1, e2)) {
    if (std::fabs(f - e1) < std::fabs(f - e2)) return {x1, y1};
    return {x2, y2};
  }
  return {ClampCoord(fx + 0.5), ClampCoord(fy + 0.5)};
}

POINT MovingTRACK::NearestPoint(int x, int y, double* angle) const {
  if (angle) *angle = 0.0;
  const int n = GetCount();
  // Without points the asked position comes back unchanged, so a drag along an empty track moves
  // freely.
  if (n == 0) return {x, y};
  POINT best = m_aPoints[0];
  float bestDistance = 2147483648.0f;
  int bestSegment = -1;
  for (int i = 0; i + 1 < n; ++i) {
    const POINT a = m_aPoints[i], b = m_aPoints[i + 1];
    const POINT p = NearestSegmentPoint(a.x, a.y, b.x, b.y, x, y);
    const double dx = static_cast<double>(p.x) - x, dy = static_cast<double>(p.y) - y;
    const float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy) + 0.5);
    // Strictly less, so on a tie the earlier segment wins. A track of one point never gets here
    // and answers that point with angle 0.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = p;
      bestSegment = i;
    }
  }
  if (angle && bestSegment >= 0) *angle = -(m_aAngles[bestSegment] - m_aAngles[0]);
  return best;
}

// The vertices must not lie in out, which is cleared before they are read. From three vertices on,
// a closed outline does not repeat its first point at the end.
void BuildCurveOutline(const POINT* vertices, const int* marks, int count, int closed, std::vector<POINT>& out) {
  out.clear();
  if (!vertices || !marks || count < 1) return;
  if (count <= 2) {
    out.assign(vertices, vertices + count);
    if (count == 2 && closed) out.push_back(vertices[0]);
    return;
  }
  const CornerSOURCE source{vertices, marks, count, closed != 0};
  for (int j = 0; j < count; ++j) {
    const bool open_end = !closed && (j == 0 || j == count - 1);
    if (!marks[j] || open_end) {
      out.push_back(vertices[j]);
      continue;
    }
    // Sample 8 is left to the next vertex, which adds the same place as its own point or as its
    // sample 0.
    int first = 0, last = 7;
    bool startAtStored = false, endAtStored = false;
    if (!closed) {
      startAtStored = j == 1;
      endAtStored = j == count - 2;
      // The ends of an open line add themselves, so sample 0 is dropped next to the first one.
      // With three vertices the only corner touches both ends and gives samples 1 to 6.
      if (count == 3) {
        first = 1;
        last = 6;
      } else if (j == 1) {
        first = 1;
      } else if (j == count - 2) {
        last = 6;
      }
    }
    POINT corner[3];
    source.Corner(j, vertices[j], startAtStored, endAtStored, corner);
    POINT samples[9];
    SampleCurveCorner(corner, samples);
    for (int i = first; i <= last; ++i) out.push_back(samples[i]);
  }
}
