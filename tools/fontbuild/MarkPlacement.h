// Where the full-width marks that the typesetter moves across their cell
// stand in the program's fonts.
#pragma once

#include <cstdint>
#include <vector>

#include "OutlineSource.h"

// How far the typesetter moves a mark across its cell in vertical columns,
// in em (right when positive); false for a character it places as it is
// drawn. It expects the marks where the Chinese fonts set them: stops and
// commas, "！？：；" and closing quotes in the left part of the cell, opening
// quotes in the right part, and moves them into the column (the stops to its
// top right); faces that centre them would stand them beside the column.
bool MarkColumnShift(std::uint32_t code, double* shift);

// Moves an outline across so that the shift of a vertical column brings its
// ink to the middle of the cell, keeping the ink inside the cell: a mark too
// wide for that is narrowed, its height kept.
void PlaceMarkOutline(Outline* o, double shift);

// The same for a square one-bit glyph of n pixels (rows of (n + 7) / 8 bytes).
void PlaceMarkBitmap(std::vector<std::uint8_t>& glyph, int n, double shift);

// A stop that a vertical column moves up by half an em or more (the stops
// and commas, to the top right of their cell) must stand on the baseline
// across the page, as the Chinese faces set it: a square one-bit glyph of n
// pixels whose ink ends more than a row above the baseline row is moved down
// so that it ends there (else the column would lift it into the character
// before it).
void SeatStopBitmap(std::vector<std::uint8_t>& glyph, int n, int baseline, std::uint32_t code);

// Under compressed layout an opening or closing bracket is set in half a
// cell, moved along the text by its adjustment: an opening one in the
// second half of its em (the typesetter opens the first half before it), a
// closing one in the first. The adjustments expect its ink where the
// Chinese faces set it; a square one-bit glyph of n pixels whose ink, drawn
// at any size that takes the n-pixel file (scaled as the glyph rasterizer
// scales it) and moved so, would leave its half of the cell is moved across
// its square by the fewest pixels that keep it there, narrowed (its height
// kept) when it is too wide for the half at some size.
void SeatBracketBitmap(std::vector<std::uint8_t>& glyph, int n, std::uint32_t code);

// The same for the outline of a vector font, drawn above the bitmap sizes:
// an outline whose ink, moved by the adjustment, would leave its half of
// the cell (half an em from the cell's start) is moved across by the least
// that keeps it there, narrowed (its height kept) when it is too wide for
// the half.
void SeatBracketOutline(Outline* o, std::uint32_t code);

// A dash (U+2014, U+2015) joins the next one of a pair, which reads as one
// rule ("——"): its ink reaches both ends of its cell, at its own rows; the
// three dots of an ellipsis stand in the middles of the cell's thirds, so
// that a pair ("……") is an even row of six. A square one-bit glyph of n
// pixels is redrawn so; other codes are left as they are.
void JoinDashBitmap(std::vector<std::uint8_t>& glyph, int n, std::uint32_t code);

// The same for a dash's outline: its ink is stretched along the line to
// span its advance, so that it fills its cell's columns.
void JoinDashOutline(Outline* o, std::uint32_t code);
