// Motion tracks: a move path with its marked corners replaced by sampled
// quadratic curves, each point carrying the length of the segment leaving it
// and a direction angle. Moves ask for the point and angle at a time and
// speed, path-bound drags for the track point nearest to the pointer. The
// corner sampling also gives polylines and polygons with curved vertices
// their outlines.
#pragma once

#include <vector>

#include "platform/win32/Types.h"

class SimpleMOVE;

class MovingTRACK {
 public:
  int GetCount() const { return static_cast<int>(m_aPoints.size()); }
  // Milliseconds of one pass at speed pixels per second: at least 1, INT_MAX
  // for speed 0.
  int GetDuration(int speed) const;
  // The point reached after time ms at speed; beyond the end the last
  // segment is extrapolated. The angle handed out is relative to the start
  // direction (negated, as the screen's y axis points down).
  POINT PointAtTime(int time, int speed, double* angle = nullptr) const;
  // The track point nearest to (x, y) and its relative angle.
  POINT NearestPoint(int x, int y, double* angle = nullptr) const;

  int m_nLength = 0;              // sum of the segment lengths, truncated
  std::vector<POINT> m_aPoints;
  std::vector<float> m_aLengths;  // to the next point; 0.01 for equal points, 0 for the last
  std::vector<double> m_aAngles;  // [0, 2pi), direction of the segment or the curve's tangent
  std::vector<BYTE> m_aCurve;     // 1 for points from curve sampling
  // For every path vertex, the index of its track point: the point itself,
  // the middle sample of a smoothed corner, or the nearest end for a marked
  // first or last vertex (which the track skips).
  std::vector<int> m_aVertexPoints;

  // The track point of a path vertex and its angle relative to the start
  // direction; (0, 0) and angle 0 for a vertex the path does not have.
  POINT PointOfVertex(int vertex, double* angle = nullptr) const;
};

// Path end modes of BuildMovingTrack.
enum : int {
  TRACK_AS_STORED = 0,
  TRACK_FIRST_AT = 1,  // the first point becomes (x, y)
  TRACK_LAST_AT = 2,   // the last point becomes (x, y)
};

// The track of a path object's points (Path, CurveFlag).
MovingTRACK* BuildMovingTrack(const SimpleMOVE* path, int x, int y, int endMode);
// The same from plain arrays: marks[i] nonzero smooths corner i.
MovingTRACK* BuildMovingTrackFromPoints(const POINT* points, const int* marks, int count, int x, int y,
                                        int endMode);

// Writes a path as outline points with kinds: 6 the first point, 2 a line
// point, 8 a curve point: a smoothed corner is its control point and the
// vertex that ends a run of corners is 8 too (two corners in a row meet at
// the midpoint the run implies, as on the track). points and kinds hold
// count entries; answers the number written.
int WriteTrackOutline(const POINT* vertices, const int* marks, int count, POINT* points, BYTE* kinds);
int WriteTrackOutline(const SimpleMOVE* path, POINT* points, BYTE* kinds);

// The point of the quadratic curve (start, control, end) at t in [0, 1], and
// the direction of its tangent.
POINT BezierPointAt(const POINT corner[3], double t, double* angle = nullptr);
// Nine points (and angles) at t = 0, 1/8, ..., 1.
void SampleCurveCorner(const POINT corner[3], POINT out[9], double angles[9] = nullptr);
// The outline of a polyline or polygon whose marked vertices are curves.
void BuildCurveOutline(const POINT* vertices, const int* marks, int count, int closed, std::vector<POINT>& out);
// The point of the segment (x1, y1)-(x2, y2) nearest to (px, py).
POINT NearestSegmentPoint(int x1, int y1, int x2, int y2, int px, int py);
