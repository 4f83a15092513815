// Writes glyph outlines as plain outline records (coding 3).
//
// Record: u8 contour count; per contour a u16 point count and the points. A
// point is relative (two bytes: bit 1 of the first byte set, dx a signed
// 7-bit value in bits 2-8 of the little-endian u16, dy a signed 7-bit value
// in bits 1-7 of the second byte) or absolute (three bytes: x + 512 in bits
// 2-12 of the u16 at byte 0, y + 512 in bits 5-15 of the u16 at byte 1).
// Bit 0 of the first byte is the curve flag: a flagged point outside a
// quadratic run opens one (its first control point), unflagged points inside
// are further control points, and a flagged point inside closes the run (its
// on-curve end). Each contour starts at an on-curve point and a contour that
// ends in a curve ends with its first point again.
#pragma once

#include <cstdint>
#include <vector>

#include "OutlineSource.h"

constexpr int kMaxGlyphPoints = 1528;
constexpr int kMaxGlyphRecord = 4096;

// Encodes an outline at em design units (1024, 512 or 256). Empty when the
// record would be over kMaxGlyphRecord bytes or kMaxGlyphPoints points, or
// the outline does not fit the coordinate range.
std::vector<std::uint8_t> EncodeOutlineRecord(const Outline& outline, int em);

// Size class of the index entry for an em (6: 1024, 5: 512, 4: 256).
int SizeClassOfEm(int em);

// Encodes with em 1024, falling back to 512 and 256 for large glyphs;
// answers the record and its em (0 and empty when none fits).
std::vector<std::uint8_t> EncodeOutlineFitted(const Outline& outline, int* em);
