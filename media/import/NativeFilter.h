// What the native import filters share: the drawing a filter parses its
// file into (pens, lines, curves and filled outlines in the filter's own
// units), replayed through the host's services when the host asks the
// filter to draw, and the record that serves a parser through the filter
// interface (the file is read whole and parsed at Open).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/import/ImportFilter.h"
#include "media/import/NativeReader.h"
#include "render/FontDirectory.h"

// The largest vector file read, and the most steps one drawing may hold.
constexpr std::size_t kMaxVectorFile = 64u << 20;
constexpr std::size_t kMaxVectorSteps = 4u << 20;

struct VectorSTEP {
  enum Kind : std::uint8_t { kPen, kMove, kLine, kCurve, kFill, kClip, kUnclip, kPicture, kPostScript, kText };
  Kind kind;
  // pen: width, colour; move and line: x, y; curve: three points; fill: 1
  // for the nonzero rule, 0 for even-odd, then 1 for a band (Band); clip
  // and picture: the rectangle's corners
  std::int32_t v[6];
  std::uint32_t first = 0;  // fill: its points in the drawing's outline store; text: its entry
  std::uint32_t count = 0;
  std::uint32_t colour = 0;
};

// A line of text drawn in an installed face through the host's text
// services: its characters (one byte each, Latin-1), the face, the colour
// and the map from its own space (x along the baseline, y up, in cap
// heights, the line's start at the origin) to the filter's units, as
// (a, b, c, d, e, f) taking (x, y) to (a x + c y + e, b x + d y + f).
struct VectorTEXT {
  std::string text;
  FontID face = kNoFontId;
  std::uint32_t colour = 0;
  double map[6] = {1, 0, 0, 1, 0, 0};
};

// The installed faces filter text is drawn in, by kind; kNoFontId while no
// such face is installed (the stick font then draws the text).
enum class TextFACE : std::uint8_t { kSans, kSerif, kMono };
FontID InstalledTextFace(TextFACE kind);
// The width of a line of text in an installed face, in cap heights.
double FaceTextWidth(FontID face, const std::string& text);

// A parsed drawing. Coordinates are the filter's units; the box is filled
// from what is drawn unless the parser sets it.
struct VectorDRAWING {
  std::vector<VectorSTEP> steps;
  std::vector<POINT> outline;           // the points of every filled outline
  std::vector<std::uint8_t> kinds;      // their point kinds
  std::vector<VectorTEXT> texts;        // the lines of text in installed faces
  std::int32_t unitsPerInch = 1000;
  bool yUp = false;                     // the box is reported with y2 below y1
  bool hasBox = false;
  RECT box{0, 0, 0, 0};                 // left, bottom-or-top, right, top-or-bottom as min / max
  std::int32_t extra1 = 0, extra2 = 0;
  // What the parser spent making the drawing, in its own units of work.
  std::size_t work = 0;
  // While set, points count towards the box only inside the limit (the
  // drawing is clipped to it).
  bool limited = false;
  RECT limit{0, 0, 0, 0};
  // A Windows metafile the drawing shows over its box (an EPS preview).
  std::vector<std::uint8_t> metafile;
  // A PostScript program the drawing shows over its box (an EPS without a
  // preview), and its bounding box in points (left, bottom, right, top).
  std::vector<std::uint8_t> postscript;
  double postscriptBox[4] = {0, 0, 0, 0};
  // Where the file's own coordinates are not the filter's units: a file
  // point (x, y) is at ((x - origin x) * scale, (y - origin y) * scale).
  double fileOrigin[2] = {0, 0};
  double fileScale = 1;

  void Pen(std::int32_t width, std::uint32_t colour);
  void Move(std::int32_t x, std::int32_t y);
  void Line(std::int32_t x, std::int32_t y);
  void Curve(const POINT p[3]);
  // A filled outline of figures; kinds as the device takes them.
  void Fill(const std::vector<POINT>& points, const std::vector<std::uint8_t>& kinds, std::uint32_t colour,
            bool evenOdd = false);
  // A band of ink whose outline is where the ink ends (a wide line, its
  // joins and dots): filled by the nonzero rule within its outline by
  // pixel centres, as wide as it is drawn (a plain fill also covers the
  // pixels its outline runs through).
  void Band(const std::vector<POINT>& points, const std::vector<std::uint8_t>& kinds, std::uint32_t colour);
  // What follows is drawn inside the rectangle until Unclip.
  void Clip(const RECT& r);
  void Unclip();
  // The metafile played onto the box as it stands.
  void Picture();
  // The PostScript program drawn onto the box as it stands, y up.
  void PostScript();
  // A line of text in an installed face (the box takes its extent).
  void Text(VectorTEXT&& text);
  void Include(std::int64_t x, std::int64_t y);
  bool Empty() const { return steps.empty(); }

 private:
  void Add(const VectorSTEP& step);
};

// Refuses a drawing that grows past the step budget (ParseVector answers
// kReadTooLarge).
[[noreturn]] void VectorTooLong();

// A format parser: fills the drawing from the file's bytes. 0, -44 (the
// file is to be drawn as a raster picture) or a reader error.
using VectorPARSER = int (*)(const std::uint8_t* data, std::size_t size, VectorDRAWING& out);

int ParseHpgl(const std::uint8_t* data, std::size_t size, VectorDRAWING& out);
int ParseDxf(const std::uint8_t* data, std::size_t size, VectorDRAWING& out);
int ParseEps(const std::uint8_t* data, std::size_t size, VectorDRAWING& out);

// Runs a parser over bytes in memory: a short read or an overlong drawing
// becomes kReadDamaged, a failed allocation kReadNoMemory.
int ParseVector(VectorPARSER parser, const std::uint8_t* data, std::size_t size, VectorDRAWING& out);

// Replays a drawing through the services; 0, or the error of a part that
// could not be drawn.
int ReplayDrawing(const VectorDRAWING& drawing, const FilterSERVICES& services, std::uint8_t* palette);

// The drawing's PostScript program rendered onto the rectangle (the filter's
// units: left, top, right, bottom as the picture shows them) at the size it
// takes on the device, and handed to the device as a raster block through
// the services. 0, or kReadDamaged when the interpreter fails on it,
// kReadNoMemory, kReadTooLarge.
int DrawPostScript(const VectorDRAWING& drawing, const RECT& rect, const FilterSERVICES& services,
                   std::uint8_t* palette);
// Whether the drawing's PostScript program is known to fail (it has been
// run and failed before): 0 or the error DrawPostScript answered.
int CheckPostScript(const VectorDRAWING& drawing);

// Points along a circular arc around (cx, cy) of radius r from angle start
// through sweep (radians, counter-clockwise with y up), both ends included,
// chords of at most 5 degrees.
void ArcPoints(double cx, double cy, double r, double start, double sweep, std::vector<POINT>* out);
// A double as a coordinate, held within +-2^30.
std::int32_t ClampCoord(double v);

struct DPOINT {
  double x, y;
};

// The stick font of labels and drawing text: glyphs on a grid kStickWidth
// wide with the baseline at 0, the cap height at kStickCap and descenders
// to -2; each character advances kStickAdvance. The strokes of the text's
// characters (printable ASCII; kStickDegree is the degree sign, any other
// byte an open box) are handed over one by one in grid units.
constexpr double kStickWidth = 4, kStickCap = 6, kStickAdvance = 6;
constexpr char kStickDegree = '\x7f';
void StickText(const std::string& text, const std::function<void(const std::vector<DPOINT>&)>& stroke);

// Parallel lines at the angle (radians) and spacing, one through the given
// point, cut to the area of the rings (even-odd, or nonzero winding): the
// pieces inside. False when there is nothing to hatch (no spacing, or no
// area); a spacing that would give more than 20000 lines (or, with many
// edges, more work) is widened. Given tries, the edge crossings that may be
// tried: the spacing is widened to stay within them, and those tried are
// taken off.
bool HatchLines(const std::vector<std::vector<DPOINT>>& rings, double angle, double spacing, DPOINT through,
                std::vector<std::pair<DPOINT, DPOINT>>* out, bool nonzero = false, std::size_t* tries = nullptr);
