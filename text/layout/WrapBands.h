// Wrap bands: the text area cut into horizontal bands 32 units high, each
// with up to seven intervals in which text may stand. Lines are placed top
// down into an interval that is free in every band the line covers.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/win32/Types.h"

class DrawOBJ;
struct WorldXFORM;

constexpr int kBandHeight = 32;
constexpr int kMaxBandIntervals = 7;
constexpr int kMaxBands = 4096;
constexpr int kMaxOutlinePoints = 200;  // points of an outline that bands are cut from

// Slots 0-13: interval pairs (start, end), the list ended by INT_MAX; slot
// 14 always INT_MAX; slot 15 the band's top.
struct BandRECORD {
  int v[16];
  int Top() const { return v[15]; }
  bool HasInterval() const { return v[0] != INT_MAX; }
};

struct BandSET {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int BandHeight = kBandHeight;
  int First = 0, End = 0;          // band indices; End exclusive
  BandRECORD* Records = nullptr;   // record of band First
  int CurY = 0;
  int CurBand = 0;
  int YLimit = 0;
  int GroupEnd = 0;
  int RightEnd = INT_MIN;
  int Flags = 0;                   // 1 just entered, 2 a paragraph starts
  // A row of lines: while a line has room beside it (a box splits the
  // bands), the next line stands beside it from SideX on, at the same top,
  // and the row's deepest bottoms are kept for when the row ends.
  int SideX = INT_MIN;
  int RowBottom = INT_MIN, RowSpacing = INT_MIN;

  BandRECORD* Band(int index) const { return Records + (index - First); }
  bool Empty() const { return End <= First; }
};

struct LineSPAN {
  int x0 = 0, x1 = -1;
  int Top = 0, Top2 = 0, Bottom = 0;
};

// Band index of y, rounding toward minus infinity.
inline int BandOf(int y) { return y >= 0 ? y / kBandHeight : -((-y + kBandHeight - 1) / kBandHeight); }

// Record storage: the frame set and the restricted copies (columns, fit
// trials) use separate areas so the copies never overwrite their source.
BandRECORD* BandStorage(int area);

void BuildBands(BandSET* set, const POINT* points, const BYTE* kinds, int count, int leftMargin, int rightMargin,
                int winding);
// The band set of a rectangle (text area) with margins: horizontal text, or
// turned by a quarter for vertical text.
void BuildRectBands(BandSET* set, const RECT& textRect, int marginLeft, int marginTop, int marginRight,
                    int marginBottom, bool vertical);
void NormaliseBands(BandSET* set);
void EnterBand(BandSET* set, int index);
using SpanAdjustPROC = void (*)(LineSPAN* span);
void FindLineSpan(BandSET* set, LineSPAN* span, int y, int height, SpanAdjustPROC adjust, int step, int minWidth);
void SpanAcrossBands(const BandSET* set, LineSPAN* span, int firstBand, int yEnd);
int AdvanceBandsTo(BandSET* set, int bottom, int spacingBottom);
void SkipBandGroup(BandSET* set);
void RaiseBandsTop(BandSET* set, int y);
void LowerBandsBottom(BandSET* set, int y);
void CutBoxFromBands(BandSET* set, int x0, int y0, int x1, int y1);
void RestrictBands(BandSET* out, const BandSET* in, int top, int bottom);
void RestrictBandsToColumn(BandSET* out, const BandSET* in, int x0, int x1, int top, int bottom);
// Bands wholly above the lines give up all their intervals.
void ConsumeIntervals(BandSET* set, int index);
// 1 when the rows [top, bottom) have an interval beside x (to its right) at
// least minWidth wide once the right indent is taken off.
int RowGoesOnBeside(const BandSET* set, int x, int top, int bottom, int rightIndent, int minWidth);
void EndBandRow(BandSET* set);
void ClipIntervalsFrom(int* list, int x);
void DropIntervalsBefore(int* list, int x);
int IntervalCount(const int* list);
// Intersection of two interval lists into out (at most seven intervals).
void IntersectBandLists(int* out, const int* a, const int* b);

// The box (1/8 pixel) that a drawing object's rectangle covers once the
// transform is applied: the bounds of its four turned corners, rounded
// outwards. Text could flow around other objects of a page by cutting these
// boxes from its bands; no frame does that today. No transform: the
// rectangle itself.
RECT ObjectBoxBounds(DrawOBJ* object, const WorldXFORM* transform);

// Callbacks that leave things as they are, for the places that take one
// but have nothing to change: a line span, a path's points, a coordinate.
void KeepLineSpan(LineSPAN* span);
void KeepOutlinePoints(POINT* points, std::int32_t count, void* user);
int SameCoordinate(int value);
