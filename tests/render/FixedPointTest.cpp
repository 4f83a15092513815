/*
 * Checks 32-bit fixed-point routines first against results worked by hand, then against the same
 * formulas in 128-bit integers over 20000 rounds of seeded random operands. Wide results are cut
 * down by Low before comparing, and comparison routines are held only to the sign of their answer.
 * The spread routines keep their state between calls, so their test sets it first and resets it at
 * the end.
 */
#include "render/FixedPoint.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using i128 = __int128;

// Keeps the low 32 bits, so a result too large for the routine is expected to wrap, not saturate.
std::int32_t Low(i128 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v))); }
int Sign(i128 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(FixedPoint, WorkedValues) {
  EXPECT_EQ(FixMul14(0x4000, 0x4000), 0x4000);
  // 0x2000 is half of 1 << 14. Halves round upwards: 1 gives (0x2000 + 0x2000) >> 14 = 1, -1 gives
  // 0. FixMulDivRound below takes -3/2 to -2 instead.
  EXPECT_EQ(FixMul14(1, 0x2000), 1);
  EXPECT_EQ(FixMul14(-1, 0x2000), 0);
  EXPECT_EQ(FixShiftDiv(1, 16, 3), 21845);
  EXPECT_LT(CompareProduct(0x7fffffff, 0x10000, 0x10000), 0);
  EXPECT_EQ(FixMulDivRound(3, 1, 2), 2);
  EXPECT_EQ(FixMulDivRound(-3, 1, 2), -2);
  EXPECT_EQ(QuadBezierPoint(1000, 5000, -7000, 0), 1000);
  EXPECT_EQ(QuadBezierPoint(1000, 5000, -7000, 0x1000000), -7000);
  EXPECT_EQ(QuadBezierPoint(0, 512, 0, 0x800000), 256);
  // A zero divisor answers 0 instead of trapping.
  EXPECT_EQ(FixMulDiv(5, 6, 0), 0);
  EXPECT_EQ(FixShiftDiv(5, 6, 0), 0);
}

TEST(FixedPoint, TransformIdentityMovesByOrigin) {
  POINT pts[3] = {{10, 10}, {0, 0}, {-5, 25}};
  const std::int32_t id[4] = {0x1000000, 0, 0, 0x1000000};
  TransformPointsFixed(pts, id, 10, 10, 0, 0, 3);
  EXPECT_EQ(pts[0].x, 0);
  EXPECT_EQ(pts[0].y, 0);
  EXPECT_EQ(pts[1].x, -10);
  EXPECT_EQ(pts[1].y, -10);
  EXPECT_EQ(pts[2].x, -15);
  EXPECT_EQ(pts[2].y, 15);
}

TEST(FixedPoint, SpreadSharesAddUp) {
  // The shares match dividing what is left by the units left: 10/3 = 3, 7/2 = 3, 4/1 = 4. With no
  // units left, a further take gives 0.
  SetSpreadState(10, 3);
  EXPECT_EQ(TakeSpreadShare(1), 3);
  EXPECT_EQ(TakeSpreadShare(1), 3);
  EXPECT_EQ(TakeSpreadShare(1), 4);
  EXPECT_EQ(TakeSpreadShare(1), 0);
  EXPECT_EQ(SpreadAmountLeft(), 0);
  EXPECT_EQ(SpreadUnitsLeft(), 0);
  ResetSpreadState();
}

TEST(FixedPoint, RandomAgainstWideArithmetic) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<std::int32_t> small(-0x10000, 0x10000);
  std::uniform_int_distribution<int> shift(0, 40);
  for (int i = 0; i < 20000; ++i) {
    std::int32_t a = any(rng), b = any(rng), c = any(rng), d = any(rng);
    if (i % 3 == 0) c = small(rng);
    // The wide reference divides by c too, so zero must be kept out here; WorkedValues covers zero
    // divisors.
    if (c == 0) c = 7;
    int n = shift(rng);
    i128 ab = static_cast<i128>(a) * b;
    i128 cd = static_cast<i128>(c) * d;
    ASSERT_EQ(FixMulDiv(a, b, c), Low(ab / c));
    ASSERT_EQ(FixMulShift(a, b, n), Low(ab >> n));
    ASSERT_EQ(FixMulSubShift(a, b, c, d, n), Low((ab - cd) >> n));
    ASSERT_EQ(FixMul14(a, b), Low((ab + 0x2000) >> 14));
    ASSERT_EQ(Sign(CompareProducts(a, b, c, d)), Sign(ab - cd));
    ASSERT_EQ(Sign(CompareProduct(a, b, c)), Sign(static_cast<i128>(a) - static_cast<i128>(b) * c));
    ASSERT_EQ(Sign(CompareLengths(a, b, c)),
              Sign(static_cast<i128>(a) * a + static_cast<i128>(b) * b - static_cast<i128>(c) * c));
    i128 p2 = 2 * ab;
    // The product's sign alone chooses between adding and subtracting c: 3 × 1 over 2 gives (6 +
    // 2) / 4 = 2.
    i128 r = p2 >= 0 ? (p2 + c) / (2 * static_cast<i128>(c)) : (p2 - c) / (2 * static_cast<i128>(c));
    ASSERT_EQ(FixMulDivRound(a, b, c), Low(r));
    // FixMulSubDiv: keep the difference inside 64 bits as the routine assumes.
    std::int32_t sa = a >> 1, sc = c >> 1;
    i128 diff = static_cast<i128>(sa) * b - static_cast<i128>(sc) * d;
    ASSERT_EQ(FixMulSubDiv(sa, b, sc, d, c), Low(diff / c));
    std::int32_t e = small(rng);
    if (e != 0) {
      std::int32_t sh = small(rng) & 15;
      ASSERT_EQ(FixShiftDiv(a, sh, e), Low((static_cast<i128>(a) << sh) / e));
      FixPAIR qr;
      FixMulDivMod(&qr, a, b, e);
      ASSERT_EQ(qr.first, Low(ab / e));
      ASSERT_EQ(qr.second, Low(ab % e));
    }
    // The odd modulus lets t reach 0x1000000, the curve's end, as well as 0.
    std::int32_t t = static_cast<std::int32_t>(static_cast<std::uint32_t>(any(rng)) % 0x1000001u);
    std::int32_t p0 = small(rng) * 256, p1 = small(rng) * 256, pq = small(rng) * 256;
    i128 s = 0x1000000 - t;
    // t has 24 fraction bits; shifting by 22 keeps two extra bits, which the final shift by 26
    // removes. Both shifts round down, so merging them could change the last bit.
    i128 q0 = (s * p0 + static_cast<i128>(t) * p1) >> 22;
    i128 q1 = (s * p1 + static_cast<i128>(t) * pq) >> 22;
    ASSERT_EQ(QuadBezierPoint(p0, p1, pq, t), Low((s * q0 + t * q1) >> 26));
  }
}

TEST(FixedPoint, MatrixProductAndCubicThirds) {
  const std::int32_t a[4] = {0x2000000, 0x800000, -0x1000000, 0x1000000};
  const std::int32_t b[4] = {0x1000000, 0, 0, 0x1000000};
  std::int32_t out[4];
  MulFixMatrix(out, a, b);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], a[i]);
  // A straight cubic with evenly spaced controls passes its thirds at 1/3 and 2/3.
  EXPECT_EQ(CubicThirdPoint(0, 300, 600, 900), 300);
  EXPECT_EQ(CubicControlFromThirds(0, 300, 600, 900), 300);
  // Thirteen bytes leave a tail after whole 4- or 8-byte words, which must be inverted too.
  unsigned char bytes[13];
  for (int i = 0; i < 13; ++i) bytes[i] = static_cast<unsigned char>(i * 17);
  InvertBits(bytes, 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(bytes[i], static_cast<unsigned char>(~(i * 17)));
}

}  // namespace
