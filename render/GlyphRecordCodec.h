// The two parts of the vector font format that the files and the reader agree
// on between themselves: the scrambling of stored glyph records and the code
// tree of packed records (codings 0, 1 and 2).
//
// Scrambling: every stored glyph record is XORed with a key stream that
// depends only on the record's index entry, so the same step scrambles and
// unscrambles and a record read longer than it is still unscrambles from its
// first byte. The stream is a 32-bit linear congruential generator:
//   s = entry ^ 0x6D2B79F5;  for each byte: s = s * 1664525 + 1013904223,
//   byte ^= s >> 24.
//
// Code tree: a fixed Huffman tree over the 256 byte symbols of a packed record
// (contour counts, point counts, first coordinates and sign-and-magnitude
// deltas). The weight of symbol s is 1 + 16384 / (1 + m)^2 with m = s & 0x7F,
// so small counts and small deltas of either sign get the short codes. The
// tree is built by always joining the two lightest nodes (ties: the lower node
// number first, the earlier-made node on the 0 branch); internal nodes are
// numbered from 511 down, so the root is node 257. A node whose two entries
// are both 555 is a leaf whose symbol is its number. Bits are read from the
// most significant bit of each byte first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

constexpr int kGlyphTreeRoot = 257;
constexpr WORD kGlyphTreeLeaf = 555;

struct GlyphCodeTREE {
  WORD zero[512];
  WORD one[512];
};

// The tree of packed records (built once, then constant).
const GlyphCodeTREE& GlyphCodeTree();

// Scrambles or unscrambles a record in place (the step is its own inverse).
void UnscrambleGlyphRecord(BYTE* record, std::size_t length, DWORD indexEntry);
inline void ScrambleGlyphRecord(BYTE* record, std::size_t length, DWORD indexEntry) {
  UnscrambleGlyphRecord(record, length, indexEntry);
}

// Packs a decoded byte-pair record (u8 contour count; per contour a byte 1, a
// u8 point count c, then c points of two bytes) into the bit stream of codings
// 0-2. Answers the packed length, or 0 when the record is malformed or out
// does not hold it.
std::size_t PackGlyphData(BYTE* out, std::size_t capacity, const BYTE* record, std::size_t length);
