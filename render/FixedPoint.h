// Integer arithmetic of the rendering device: 8.24 point transforms, products
// and quotients with a 64-bit intermediate, the quadratic curve point and the
// spare-space distributor of the typesetter. Everything here is a pure
// function of its arguments except TakeSpreadShare.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

// A point transform handed beside point lists. x' = ((x - srcX) * m0 +
// (y - srcY) * m1 + 2^23) >> 24 + dstX, likewise y' with m2, m3. Matrix in 8.24.
struct FixedXFORM {
  std::int32_t dstX = 0;
  std::int32_t dstY = 0;
  std::int32_t srcX = 0;
  std::int32_t srcY = 0;
  std::int32_t m[4] = {0x1000000, 0, 0, 0x1000000};
};

constexpr std::int32_t kFixOne24 = 0x1000000;

// Applies FixedXFORM rules to count points in place.
void TransformPointsFixed(POINT* points, const std::int32_t* matrix, std::int32_t srcX,
                          std::int32_t srcY, std::int32_t dstX, std::int32_t dstY, int count);
// Same, around a centre that is added back: the source and destination are the centre.
void TransformVectorsFixed(POINT* points, const std::int32_t* matrix, std::int32_t cx,
                           std::int32_t cy, int count);
// Moves a list by a whole FixedXFORM (none = unchanged).
void ApplyFixedXform(POINT* points, int count, const FixedXFORM* xf);

// out = a x b, 2x2 matrices in 8.24; out may alias a or b.
void MulFixMatrix(std::int32_t* out, const std::int32_t* a, const std::int32_t* b);

// The quotient routines answer 0 for a zero divisor (the 64-bit division would
// trap), and keep the low 32 bits of a quotient that does not fit.
std::int32_t FixMulDiv(std::int32_t a, std::int32_t b, std::int32_t c);
std::int32_t FixMulShift(std::int32_t a, std::int32_t b, int n);
std::int32_t FixMulSubShift(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, int n);
std::int32_t FixShiftDiv(std::int32_t a, int n, std::int32_t b);
std::int32_t FixMulDivRound(std::int32_t a, std::int32_t b, std::int32_t c);
std::int32_t FixMulDivBias(std::int32_t a, std::int32_t b, std::int32_t c);
std::int32_t FixMulSubDiv(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                          std::int32_t e);
std::int32_t FixMul14(std::int32_t a, std::int32_t b);

// Sign answers: negative, 0 or positive. The high words decide first; equal
// high words fall to an unsigned compare of the low words (-1, 0, 1).
int CompareProduct(std::int32_t a, std::int32_t b, std::int32_t c);        // a vs b*c
int CompareLengths(std::int32_t a, std::int32_t b, std::int32_t c);        // a*a+b*b vs c*c
int CompareProducts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);  // a*b vs c*d

// One coordinate of the quadratic curve at t (8.24, 0..0x1000000).
std::int32_t QuadBezierPoint(std::int32_t p0, std::int32_t p1, std::int32_t p2, std::int32_t t);

// (8a + 12b + 6c + d) / 27: the point at t = 1/3 of a cubic.
std::int32_t CubicThirdPoint(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
// (-5a + 18b - 9c + 2d) / 6: the control point of the cubic through a, b (1/3), c (2/3), d.
std::int32_t CubicControlFromThirds(std::int32_t a, std::int32_t b, std::int32_t c,
                                    std::int32_t d);

// Spread state of the typesetter: set amount and units before a line, then
// take shares; the shares of one line add up to the amount exactly.
void SetSpreadState(std::int32_t amount, std::int32_t units);
std::int32_t SpreadAmountLeft();
std::int32_t SpreadUnitsLeft();
std::int32_t TakeSpreadShare(std::int32_t n);
void ResetSpreadState();

struct FixPAIR {
  std::int32_t first;
  std::int32_t second;
};
void FixMulDivMod(FixPAIR* out, std::int32_t a, std::int32_t b, std::int32_t c);
void DivMod(FixPAIR* out, std::int32_t a, std::int32_t b);

void InvertBits(void* bytes, std::size_t count);
