// Glyph outlines taken from installed font files through FreeType, in the
// design units of the program's vector fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OutlinePoint {
  double x = 0;
  double y = 0;        // design y runs from the top of the cell down
  bool onCurve = true;  // quadratic outlines: false is a control point
};

using Contour = std::vector<OutlinePoint>;

struct Outline {
  std::vector<Contour> contours;
  double advance = 0;  // in em
};

class OutlineSource {
 public:
  OutlineSource();
  ~OutlineSource();
  OutlineSource(const OutlineSource&) = delete;
  OutlineSource& operator=(const OutlineSource&) = delete;

  // Opens a face (index inside a collection); false when it cannot.
  bool Open(const std::string& path, int faceIndex = 0);
  bool Has(std::uint32_t code) const;
  // The outline of a character in em units: x from the pen position, y down
  // from the baseline placed at baseline em below the cell top. False when
  // the face has no glyph for it.
  bool Get(std::uint32_t code, double baseline, Outline* out) const;
  // Kerning of two characters in em (0 when none).
  double Kerning(std::uint32_t left, std::uint32_t right) const;
  // The PANOSE bytes of the face (zeros when it has none).
  void Panose(std::uint8_t out[10]) const;
  std::string FamilyName() const;
  std::string StyleName() const;

  // Renders a character as a one-bit bitmap of a cell width x height with
  // the baseline at row baseline, at ppem pixels, the pen at x0. Rows of
  // (width + 7) / 8 bytes, ORed into out. Answers the advance in pixels, or
  // -1 when the face has no glyph.
  int Render(std::uint32_t code, int ppem, int width, int height, int baseline, int x0,
             std::vector<std::uint8_t>& out) const;
  // Whether Render grid-fits the outline first (the default).
  void SetHinting(bool on);
  // Ascender and descender (positive) in pixels at ppem.
  void PixelMetrics(int ppem, int* ascender, int* descender, int* maxAdvance) const;

 private:
  struct Impl;
  Impl* impl_;
};

// Helper shapes in em units for composed glyphs.
Contour CircleContour(double cx, double cy, double r, bool clockwise);
Contour RectContour(double x0, double y0, double x1, double y1, bool clockwise);
// Moves and scales an outline: p' = p * s + (dx, dy).
void TransformOutline(Outline* o, double sx, double sy, double dx, double dy);
void ReverseContours(Outline* o);
// Signed area of a contour in design orientation (positive: clockwise on screen).
double ContourArea(const Contour& c);
