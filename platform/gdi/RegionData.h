// The pixel set of a region: horizontal bands, each a run of rows sharing
// one list of half-open column spans. Bands are sorted top to bottom, do not
// overlap, hold at least one span, and two touching bands never have the same
// spans (they are merged), so equal pixel sets have equal representations.
#pragma once

#include <climits>
#include <functional>
#include <vector>

#include "platform/win32/Types.h"

struct RegionBand {
  int top = 0;
  int bottom = 0;         // exclusive
  std::vector<int> xs;    // x0, x1 pairs, x1 exclusive, sorted and disjoint
  bool operator==(const RegionBand&) const = default;
};

class RegionData {
 public:
  enum class Op { And, Or, Xor, Diff };

  RegionData() = default;
  static RegionData FromRect(int left, int top, int right, int bottom);
  // Polygons: a list of point counts, the points of all polygons in order,
  // and the fill mode (ALTERNATE or WINDING). A pixel belongs to the region
  // when its centre lies inside.
  // The shape builders take an optional window of rows [rowTop, rowBottom):
  // rows outside it are neither walked nor kept, rows inside come out as
  // without the window.
  static RegionData FromPolygons(const POINT* points, const int* counts, int polygons,
                                 int fillMode, int rowTop = INT_MIN, int rowBottom = INT_MAX);
  static RegionData FromEllipse(int left, int top, int right, int bottom, int rowTop = INT_MIN,
                                int rowBottom = INT_MAX);
  static RegionData FromRoundRect(int left, int top, int right, int bottom, int cornerW,
                                  int cornerH, int rowTop = INT_MIN, int rowBottom = INT_MAX);

  static RegionData Combine(const RegionData& a, const RegionData& b, Op op);
  // The union of many pieces, merged pairwise so that the cost grows with
  // n log n pieces rather than n squared.
  static RegionData Union(std::vector<RegionData> pieces);

  bool Empty() const { return bands_.empty(); }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;
  RECT Box() const;
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  void Offset(int dx, int dy);
  // The region with every rectangle's corners taken through `map`: when
  // `straight` (the map keeps edges horizontal and vertical) each rectangle
  // becomes the rectangle between its mapped corners, else the quadrilateral
  // of its four mapped corners.
  RegionData Mapped(const std::function<POINT(int x, int y)>& map, bool straight) const;
  // The region as rectangles, top to bottom, left to right.
  std::vector<RECT> Rects() const;
  const std::vector<RegionBand>& Bands() const { return bands_; }
  bool operator==(const RegionData&) const = default;

  // Builds a region from rows appended in increasing y order.
  class Builder {
   public:
    void AddRow(int y, const std::vector<int>& xs);
    RegionData Finish();

   private:
    std::vector<RegionBand> bands_;
  };

 private:
  void Append(int top, int bottom, std::vector<int> xs);
  std::vector<RegionBand> bands_;
};
