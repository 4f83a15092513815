// Ternary raster operations. The operation index (bits 16-23 of a ROP3 code)
// is the truth table of the result: bit (P << 2 | S << 1 | D) of the index is
// the result for pattern bit P, source bit S and destination bit D. So
// PATCOPY's index is 0xF0 (= P), SRCCOPY's 0xCC (= S) and the destination
// alone is 0xAA. Evaluating the table bitwise makes every one of the 256 codes
// work on whole pixel values.
#pragma once

#include <cstdint>

inline std::uint8_t Rop3Index(std::uint32_t rop) { return static_cast<std::uint8_t>(rop >> 16); }

// Whether the result depends on the source, the pattern or the destination.
inline bool Rop3UsesSource(std::uint8_t i) { return ((i >> 2) ^ i) & 0x33; }
inline bool Rop3UsesPattern(std::uint8_t i) { return ((i >> 4) ^ i) & 0x0F; }
inline bool Rop3UsesDest(std::uint8_t i) { return ((i >> 1) ^ i) & 0x55; }

inline std::uint32_t Rop3Apply(std::uint8_t i, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  switch (i) {
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0x33: return ~s;
    case 0x0F: return ~p;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x5A: return p ^ d;
    case 0xA0: return p & d;
    case 0xFA: return p | d;
    case 0xB8: return (d & s) | (p & ~s);
    default: break;
  }
  std::uint32_t r = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(i & (1 << k))) continue;
    r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  }
  return r;
}

// The ROP3 index that a binary raster operation (R2_BLACK .. R2_WHITE) makes
// with the pen or brush as pattern. R2 code - 1 is a truth table over
// (P << 1 | D).
inline std::uint8_t Rop2ToRop3Index(int rop2) {
  if (rop2 < 1 || rop2 > 16) rop2 = 13;  // R2_COPYPEN
  unsigned t = static_cast<unsigned>(rop2 - 1);
  std::uint8_t out = 0;
  for (int k = 0; k < 8; ++k) {
    int p = (k >> 2) & 1, d = k & 1;
    if (t & (1u << ((p << 1) | d))) out |= static_cast<std::uint8_t>(1 << k);
  }
  return out;
}
