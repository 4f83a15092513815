// Paths: between BeginPath and EndPath the line and shape calls of a DC add
// figures (kept flattened, in logical coordinates) instead of drawing; the
// closed path is then filled, stroked, widened or made the clip region, each
// of which uses it up. Also the calls that draw mixed lines and curves
// (PolyDraw, ArcTo, AngleArc) and the arc direction.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdi/GdiTypes.h"

#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL AbortPath(HDC dc);
BOOL CloseFigure(HDC dc);
// Open figures are closed for filling; the DC's fill mode decides the inside.
BOOL FillPath(HDC dc);
BOOL StrokePath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);
BOOL FlattenPath(HDC dc);
// The path becomes the outline of its stroke with the current pen: its width,
// its joins (round, bevel, or miter up to the DC's miter limit, else bevel)
// and, on open figures, its end caps (round, square or flat).
BOOL WidenPath(HDC dc);
BOOL SelectClipPath(HDC dc, int mode);
// The region inside the path (device coordinates); null without a closed path.
HRGN PathToRegion(HDC dc);
// Points and kinds of the closed path (PT_*); with count 0 the number of
// points, -1 without a closed path or when the arrays are too small.
int GetPath(HDC dc, LPPOINT points, LPBYTE types, int count);

// Lines and cubic pieces from the current position: PT_MOVETO starts a
// figure, PT_LINETO draws to the point, PT_BEZIERTO takes three points;
// PT_CLOSEFIGURE on a point closes its figure.
BOOL PolyDraw(HDC dc, const POINT* points, const BYTE* types, int count);
// A line from the current position to the arc's start, the arc; the
// current position ends at the arc's end.
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
// The same for a circular arc of a centre and radius from startAngle through
// sweepAngle (degrees, counter-clockwise on the screen).
BOOL AngleArc(HDC dc, int x, int y, DWORD radius, float startAngle, float sweepAngle);
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
BOOL SetMiterLimit(HDC dc, float limit, float* old);
BOOL GetMiterLimit(HDC dc, float* limit);

// ---- Shared by the GDI's own drawing code: the path a DC is recording into
// (null outside a path bracket), and the ways the drawing calls add to it.
struct GdiPath;
GdiPath* GdiRecordingPath(HDC__* dc);
// A new figure of the points; closed figures join their last point to the first.
void GdiPathFigure(GdiPath* path, const POINT* points, std::size_t count, bool closed);
// Lines from `from` through the points, continuing the open figure when it
// ends at `from`, else starting a new one there.
void GdiPathLines(GdiPath* path, POINT from, const POINT* points, std::size_t count);
// The outline of a pen's stroke along a polyline as polygons whose union (all
// turning the same way, so any fill mode) is the stroke: a quadrilateral a
// segment, the joins between segments (and at the start of a closed line)
// and the caps of an open line. half is half the pen's width.
std::vector<std::vector<POINT>> GdiStrokeOutline(const std::vector<POINT>& line, bool closed, double half,
                                                 UINT cap, UINT join, double miterLimit);
