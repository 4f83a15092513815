// Where the full-width marks that the typesetter moves across their cell
// stand in the program's fonts.
#pragma once

#include <cstdint>
#include <vector>

#include "OutlineSource.h"

// How far the typesetter moves a mark across its cell in vertical columns,
// in em, or a negative value for a character it places as it is drawn. It
// expects "！？：；" in the left part of the cell, as the Chinese fonts set
// them, and moves them right into the column; faces that centre them would
// stand them half a column to the right.
double MarkColumnShift(std::uint32_t code);

// Moves an outline across so that the shift of a vertical column brings its
// ink to the middle of the cell, keeping the ink inside the cell.
void PlaceMarkOutline(Outline* o, double shift);

// The same for a square one-bit glyph of n pixels (rows of (n + 7) / 8 bytes).
void PlaceMarkBitmap(std::vector<std::uint8_t>& glyph, int n, double shift);
