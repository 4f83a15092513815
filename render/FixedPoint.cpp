/*
 * Does the renderer's integer arithmetic by widening 32-bit inputs to 64 bits, working there, and
 * keeping the low 32 bits of the result. The small helpers at the top settle wrapping, division
 * and shift limits once, and the public routines are built from them. Rounding differs between
 * routines: divisions truncate towards zero, right shifts round down, and some add a half first.
 * The spread routines share two file-level values, which must be set before shares are taken.
 */
#include "render/FixedPoint.h"

#include <cstring>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// 64-bit products and sums wrap as the machine arithmetic does instead of
// overflowing into undefined behaviour.
inline i64 Mul64(std::int32_t a, std::int32_t b) { return static_cast<i64>(a) * b; }
inline i64 Add64(i64 a, i64 b) { return static_cast<i64>(static_cast<u64>(a) + static_cast<u64>(b)); }
inline i64 Sub64(i64 a, i64 b) { return static_cast<i64>(static_cast<u64>(a) - static_cast<u64>(b)); }
inline i64 Twice(i64 a) { return static_cast<i64>(static_cast<u64>(a) << 1); }

inline std::int32_t Low32(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Dividing the lowest 64-bit value by -1 overflows and can trap, so that divisor is handled by a
// wrapping negation. Other quotients truncate towards zero.
inline std::int32_t Div64(i64 n, i64 d) {
  if (d == 0) return 0;
  if (d == -1) return Low32(Sub64(0, n));
  return Low32(n / d);
}

// Shifting a 64-bit value by a negative count or by 64 and more is undefined, so counts are held
// to 0..63.
inline int Shift(int n) { return n < 0 ? 0 : (n > 63 ? 63 : n); }

// Orders two 64-bit values by their high words (signed), then the low words (unsigned).
int CompareWords(i64 x, i64 y) {
  std::int32_t hx = static_cast<std::int32_t>(x >> 32);
  std::int32_t hy = static_cast<std::int32_t>(y >> 32);
  if (hx != hy) {
    i64 diff = static_cast<i64>(hx) - hy;
    // The difference of two high words can need 33 bits. Without the clamp, 0x7fffffff minus -1
    // would wrap to a negative number and reverse the order.
    if (diff > 0x7fffffff) return 0x7fffffff;
    if (diff < -0x7fffffff) return -0x7fffffff;
    return static_cast<int>(diff);
  }
  std::uint32_t lx = static_cast<std::uint32_t>(x);
  std::uint32_t ly = static_cast<std::uint32_t>(y);
  return lx < ly ? -1 : (lx > ly ? 1 : 0);
}

// What is still to be handed out and the units still to receive it. There is one such pair, so a
// second SetSpreadState discards a spread in progress.
std::int32_t g_spreadAmount = 0;
std::int32_t g_spreadUnits = 0;

}  // namespace

void TransformPointsFixed(POINT* points, const std::int32_t* m, std::int32_t srcX,
                          std::int32_t srcY, std::int32_t dstX, std::int32_t dstY, int count) {
  for (int i = 0; i < count; ++i) {
    // Both coordinates are read before either is written, because each result depends on both.
    std::int32_t x = Low32(static_cast<i64>(points[i].x) - srcX);
    std::int32_t y = Low32(static_cast<i64>(points[i].y) - srcY);
    // Adding 2^23 before the shift rounds to nearest, with halves going up. With a factor of
    // 0x800000 (one half), 3 becomes 2 and -3 becomes -1.
    i64 nx = Add64(Add64(Mul64(x, m[0]), Mul64(y, m[1])), 1 << 23) >> 24;
    i64 ny = Add64(Add64(Mul64(x, m[2]), Mul64(y, m[3])), 1 << 23) >> 24;
    points[i].x = Low32(nx + dstX);
    points[i].y = Low32(ny + dstY);
  }
}

void TransformVectorsFixed(POINT* points, const std::int32_t* m, std::int32_t cx, std::int32_t cy,
                           int count) {
  TransformPointsFixed(points, m, cx, cy, cx, cy, count);
}

void ApplyFixedXform(POINT* points, int count, const FixedXFORM* xf) {
  if (xf == nullptr) return;
  TransformPointsFixed(points, xf->m, xf->srcX, xf->srcY, xf->dstX, xf->dstY, count);
}

// With the point rule used here, the product applies b first and then a. Unlike the point
// transform, the entries are rounded down with no half added.
void MulFixMatrix(std::int32_t* out, const std::int32_t* a, const std::int32_t* b) {
  std::int32_t r0 = Low32(Add64(Mul64(a[0], b[0]), Mul64(a[1], b[2])) >> 24);
  std::int32_t r1 = Low32(Add64(Mul64(a[0], b[1]), Mul64(a[1], b[3])) >> 24);
  std::int32_t r2 = Low32(Add64(Mul64(a[2], b[0]), Mul64(a[3], b[2])) >> 24);
  std::int32_t r3 = Low32(Add64(Mul64(a[2], b[1]), Mul64(a[3], b[3])) >> 24);
  // Stored only after all four sums are done, since out may be a or b.
  out[0] = r0;
  out[1] = r1;
  out[2] = r2;
  out[3] = r3;
}

std::int32_t FixMulDiv(std::int32_t a, std::int32_t b, std::int32_t c) { return Div64(Mul64(a, b), c); }

// The shift rounds down where FixMulDiv truncates: -7 shifted by 1 gives -4, while -7 divided by 2
// gives -3.
std::int32_t FixMulShift(std::int32_t a, std::int32_t b, int n) { return Low32(Mul64(a, b) >> Shift(n)); }

std::int32_t FixMulSubShift(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, int n) {
  return Low32(Sub64(Mul64(a, b), Mul64(c, d)) >> Shift(n));
}

// Shifting before dividing keeps the fraction: a = 1, n = 24, b = 3 gives 5592405, one third in
// 8.24.
std::int32_t FixShiftDiv(std::int32_t a, int n, std::int32_t b) {
  return Div64(static_cast<i64>(static_cast<u64>(static_cast<i64>(a)) << Shift(n)), b);
}

// Works on doubled values so that half of c stays whole. For positive c, halves go away from zero:
// 7 * 1 / 2 gives (14 + 2) / 4 = 4, and -7 gives -4.
std::int32_t FixMulDivRound(std::int32_t a, std::int32_t b, std::int32_t c) {
  i64 p2 = Twice(Mul64(a, b));
  i64 num = p2 >= 0 ? Add64(p2, c) : Sub64(p2, c);
  return Div64(num, Twice(c));
}

// For positive values this is (a - 1/2) * b / c rounded up. With a = 3, b = 5, c = 4 the value is
// 3.125, and (30 - 6 + 8) / 8 gives 4.
std::int32_t FixMulDivBias(std::int32_t a, std::int32_t b, std::int32_t c) {
  i64 num = Add64(Sub64(Twice(Mul64(a, b)), static_cast<i64>(b) + 1), Twice(c));
  return Div64(num, Twice(c));
}

std::int32_t FixMulSubDiv(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                          std::int32_t e) {
  return Div64(Sub64(Mul64(a, b), Mul64(c, d)), e);
}

// One factor carries 14 fraction bits, so 0x4000 stands for one, and 0x2000 is the half that
// rounds.
std::int32_t FixMul14(std::int32_t a, std::int32_t b) { return Low32(Add64(Mul64(a, b), 0x2000) >> 14); }

int CompareProduct(std::int32_t a, std::int32_t b, std::int32_t c) {
  return CompareWords(static_cast<i64>(a), Mul64(b, c));
}

// Comparing squares avoids a root: 3, 4 against 5 gives 25 against 25, so 0. Two INT32_MIN inputs
// sum to 2^63, one more than a signed value holds.
int CompareLengths(std::int32_t a, std::int32_t b, std::int32_t c) {
  // Squares are non-negative, so the sum is compared as an unsigned 64-bit value.
  u64 lhs = static_cast<u64>(Mul64(a, a)) + static_cast<u64>(Mul64(b, b));
  u64 rhs = static_cast<u64>(Mul64(c, c));
  return lhs < rhs ? -1 : (lhs > rhs ? 1 : 0);
}

int CompareProducts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return CompareWords(Mul64(a, b), Mul64(c, d));
}

// Blends p0 with p1 and p1 with p2, then blends those two results. For 0, 100, 0 at t = 0x800000
// both first results are 200 (50 with two fraction bits), and the answer is 50.
std::int32_t QuadBezierPoint(std::int32_t p0, std::int32_t p1, std::int32_t p2, std::int32_t t) {
  i64 s = static_cast<i64>(kFixOne24) - t;
  // First level keeps two extra fraction bits (>> 22), the second drops them (>> 26).
  i64 q0 = Add64(s * p0, static_cast<i64>(t) * p1) >> 22;
  i64 q1 = Add64(s * p1, static_cast<i64>(t) * p2) >> 22;
  return Low32(Add64(static_cast<i64>(static_cast<u64>(s) * static_cast<u64>(q0)),
                     static_cast<i64>(static_cast<u64>(static_cast<i64>(t)) * static_cast<u64>(q1))) >>
               26);
}

std::int32_t CubicThirdPoint(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  i64 n = 8 * static_cast<i64>(a) + 12 * static_cast<i64>(b) + 6 * static_cast<i64>(c) + d;
  return Low32(n / 27);
}

// Points 0, 9, 18, 27 give 54 / 6 = 9, the first control of an evenly spaced line. Passing the
// four points in reverse order gives the second control.
std::int32_t CubicControlFromThirds(std::int32_t a, std::int32_t b, std::int32_t c,
                                    std::int32_t d) {
  i64 n = -5 * static_cast<i64>(a) + 18 * static_cast<i64>(b) - 9 * static_cast<i64>(c) +
          2 * static_cast<i64>(d);
  return Low32(n / 6);
}

void SetSpreadState(std::int32_t amount, std::int32_t units) {
  g_spreadAmount = amount;
  g_spreadUnits = units;
}
std::int32_t SpreadAmountLeft() { return g_spreadAmount; }
std::int32_t SpreadUnitsLeft() { return g_spreadUnits; }
void ResetSpreadState() { SetSpreadState(0, 0); }

// Each share is taken from what is left, so truncation is made up later. Amount 10 over 3 single
// units gives 3, 3 and 4. The call that takes all remaining units receives the whole rest.
std::int32_t TakeSpreadShare(std::int32_t n) {
  if (g_spreadUnits == 0) return 0;
  std::int32_t share = Div64(Mul64(g_spreadAmount, n), g_spreadUnits);
  g_spreadAmount = Low32(static_cast<i64>(g_spreadAmount) - share);
  g_spreadUnits = Low32(static_cast<i64>(g_spreadUnits) - n);
  return share;
}

// The remainder takes the sign of the product, as the quotient truncates: -7 by 2 gives -3 and -1.
// A zero divisor sets both to 0.
void FixMulDivMod(FixPAIR* out, std::int32_t a, std::int32_t b, std::int32_t c) {
  i64 p = Mul64(a, b);
  if (c == 0) {
    out->first = 0;
    out->second = 0;
    return;
  }
  out->first = Div64(p, c);
  out->second = c == -1 ? 0 : Low32(p % c);
}

void DivMod(FixPAIR* out, std::int32_t a, std::int32_t b) {
  if (b == 0) {
    out->first = 0;
    out->second = 0;
    return;
  }
  out->first = Div64(a, b);
  // INT32_MIN % -1 is undefined and can trap, although the remainder by -1 is 0 for any a.
  out->second = b == -1 ? 0 : a % b;
}

void InvertBits(void* bytes, std::size_t count) {
  auto* p = static_cast<unsigned char*>(bytes);
  while (count >= 8) {
    // Copying through a local word allows any alignment of the buffer. Inverting ignores byte
    // order, so the words and the single tail bytes agree.
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    w = ~w;
    std::memcpy(p, &w, 8);
    p += 8;
    count -= 8;
  }
  while (count > 0) {
    *p = static_cast<unsigned char>(~*p);
    ++p;
    --count;
  }
}
