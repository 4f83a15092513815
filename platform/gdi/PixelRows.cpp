#include "platform/gdi/PixelRows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void Rgb24RowToRgb32Plain(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count) {
  std::int32_t i = 0;
  // Four pixels from three words at a time.
  for (; i + 4 <= count; i += 4, src += 12) {
    std::uint32_t w[3];
    std::memcpy(w, src, 12);
    dst[i] = w[0] & 0xFFFFFF;
    dst[i + 1] = (w[0] >> 24) | ((w[1] & 0xFFFF) << 8);
    dst[i + 2] = (w[1] >> 16) | ((w[2] & 0xFF) << 16);
    dst[i + 3] = w[2] >> 8;
  }
  for (; i < count; ++i, src += 3)
    dst[i] = src[0] | static_cast<std::uint32_t>(src[1]) << 8 | static_cast<std::uint32_t>(src[2]) << 16;
}

#if defined(__x86_64__)
// Sixteen bytes give four pixels through one byte shuffle; a load may read
// past the fourth pixel, so the loops stop while six pixels remain, and the
// last pixels come from the sixteen bytes that end the row (rewriting a few
// pixels with the same words).
constexpr std::int8_t kWidenLast[16] = {4, 5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128};

__attribute__((target("ssse3"))) void WidenTail(std::uint32_t* dst, const std::uint8_t* src, std::int32_t i,
                                                std::int32_t count) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWidenRgb24Order));
  for (; i + 6 <= count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i)), order));
  if (count - i > 4) {  // five left: one alone, the other four below
    dst[i] = src[3 * i] | static_cast<std::uint32_t>(src[3 * i + 1]) << 8 | static_cast<std::uint32_t>(src[3 * i + 2]) << 16;
    ++i;
  }
  if (i < count && count >= 6) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWidenLast));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + count - 4),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * count - 16)), last));
    i = count;
  }
  Rgb24RowToRgb32Plain(dst + i, src + 3 * i, count - i);
}

__attribute__((target("ssse3"))) void Rgb24RowToRgb32Shuffle(std::uint32_t* dst, const std::uint8_t* src,
                                                              std::int32_t count) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWidenRgb24Order));
  std::int32_t i = 0;
  for (; i + 18 <= count; i += 16) {
    const std::uint8_t* s = src + 3 * i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 36));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi8(a, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_shuffle_epi8(b, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_shuffle_epi8(c, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), _mm_shuffle_epi8(d, order));
  }
  WidenTail(dst, src, i, count);
}

// The same with two groups of four pixels in one wide shuffle.
__attribute__((target("avx2"))) void Rgb24RowToRgb32Wide(std::uint32_t* dst, const std::uint8_t* src,
                                                          std::int32_t count) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWidenRgb24Order));
  const __m256i order2 = _mm256_broadcastsi128_si256(order);
  std::int32_t i = 0;
  for (; i + 18 <= count; i += 16) {
    const std::uint8_t* s = src + 3 * i;
    const __m256i a = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    const __m256i b = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 36)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_shuffle_epi8(a, order2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), _mm256_shuffle_epi8(b, order2));
  }
  WidenTail(dst, src, i, count);
}

// Sixteen pixels at a time through one byte permute of 64 bytes: the loads
// and the last stores are masked to the row, so nothing beyond it is read or
// written. Byte 4k + j of a group takes byte step k + j of the source (j < 3),
// byte 4k + 3 is 0: step 3 widens a row, step 6 takes every other pixel.
// A negative step repeats each source pixel twice (byte 4k + j takes byte
// 3 (k / 2) + j).
struct PermuteORDER {
  std::uint8_t b[64];
  explicit constexpr PermuteORDER(int step) : b{} {
    for (int k = 0; k < 16; ++k)
      for (int j = 0; j < 3; ++j) b[4 * k + j] = static_cast<std::uint8_t>((step < 0 ? 3 * (k / 2) : step * k) + j);
  }
};
constexpr PermuteORDER kWiden64(3), kWidenEveryOther64(6), kWidenTwice64(-1);
constexpr std::uint64_t kColourBytes = 0x7777777777777777ull;

inline std::uint64_t FirstBytes(std::int64_t n) { return n >= 64 ? ~0ull : n <= 0 ? 0 : (1ull << n) - 1; }

// Each source pixel once, or (kTwice) twice.
template <bool kTwice>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Rgb24RowToRgb32Permute(std::uint32_t* dst,
                                                                                const std::uint8_t* src,
                                                                                std::int32_t count) {
  const __m512i order = _mm512_loadu_si512(kTwice ? kWidenTwice64.b : kWiden64.b);
  for (std::int32_t i = 0; i < count; i += 16) {
    const std::int32_t n = std::min(16, count - i);
    const std::int32_t from = kTwice ? i / 2 : i, pixels = kTwice ? (n + 1) / 2 : n;
    const __m512i v = _mm512_maskz_loadu_epi8(FirstBytes(3 * pixels), src + 3 * static_cast<std::ptrdiff_t>(from));
    _mm512_mask_storeu_epi32(dst + i, static_cast<__mmask16>((1u << n) - 1),
                             _mm512_maskz_permutexvar_epi8(kColourBytes, order, v));
  }
}

// dst[i] = source pixel 2 i, widened; the last pixel read is 2 (count - 1).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Rgb24EveryOtherToRgb32Permute(std::uint32_t* dst,
                                                                                       const std::uint8_t* src,
                                                                                       std::int32_t count) {
  const __m512i order = _mm512_loadu_si512(kWidenEveryOther64.b);
  for (std::int32_t i = 0; i < count; i += 16) {
    const std::int32_t n = std::min(16, count - i);
    const std::int64_t bytes = 6 * static_cast<std::int64_t>(n) - 3;
    const std::uint8_t* s = src + 6 * static_cast<std::ptrdiff_t>(i);
    const __m512i a = _mm512_maskz_loadu_epi8(FirstBytes(bytes), s);
    const __m512i b = _mm512_maskz_loadu_epi8(FirstBytes(bytes - 64), s + 64);
    _mm512_mask_storeu_epi32(dst + i, static_cast<__mmask16>((1u << n) - 1),
                             _mm512_maskz_permutex2var_epi8(kColourBytes, a, order, b));
  }
}

// Palette lookups 64 pixels at a time. The 256 colours are cut into four
// byte planes (byte c of every colour), each in four registers; an index
// picks its byte from the low or the high 128 bytes of a plane by two
// two-register permutes and its top bit. The four planes' bytes are then
// interleaved into pixels by unpacks, which work within 16-byte lanes:
// plane byte 16 L + 4 k + q lands in pixel 16 k + 4 L + q, so the indices
// are put in that order first (the order is its own inverse).
struct LaneORDER {
  std::uint8_t b[64];
  constexpr LaneORDER() : b{} {
    for (int p = 0; p < 64; ++p) b[p] = static_cast<std::uint8_t>(16 * ((p / 4) % 4) + 4 * (p / 16) + p % 4);
  }
};
constexpr LaneORDER kLaneOrder;
// Byte c of colours 4 i + c ... : byte 4 i + c of the 128 bytes of two
// registers for the first 32 entries.
struct PlaneORDER {
  std::uint8_t b[64];
  explicit constexpr PlaneORDER(int c) : b{} {
    for (int i = 0; i < 64; ++i) b[i] = static_cast<std::uint8_t>((4 * i + c) & 127);
  }
};
constexpr PlaneORDER kPlaneOrder[4] = {PlaneORDER(0), PlaneORDER(1), PlaneORDER(2), PlaneORDER(3)};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Palette8RowPermute(std::uint32_t* dst,
                                                                            const std::uint8_t* src,
                                                                            const std::uint32_t* colours,
                                                                            std::int32_t count) {
  // plane[c][g]: byte c of colours 64 g ... 64 g + 63.
  __m512i plane[4][4];
  for (int g = 0; g < 4; ++g) {
    const __m512i w0 = _mm512_loadu_si512(colours + 64 * g), w1 = _mm512_loadu_si512(colours + 64 * g + 16);
    const __m512i w2 = _mm512_loadu_si512(colours + 64 * g + 32), w3 = _mm512_loadu_si512(colours + 64 * g + 48);
    for (int c = 0; c < 4; ++c) {
      const __m512i order = _mm512_loadu_si512(kPlaneOrder[c].b);
      const __m512i lo = _mm512_permutex2var_epi8(w0, order, w1), hi = _mm512_permutex2var_epi8(w2, order, w3);
      plane[c][g] = _mm512_mask_blend_epi8(0xFFFFFFFF00000000ull, lo, hi);
    }
  }
  const __m512i lanes = _mm512_loadu_si512(kLaneOrder.b);
  for (std::int32_t i = 0; i < count; i += 64) {
    const std::int32_t n = std::min(64, count - i);
    const __m512i idx = _mm512_maskz_permutexvar_epi8(~0ull, lanes, _mm512_maskz_loadu_epi8(FirstBytes(n), src + i));
    const __mmask64 high = _mm512_movepi8_mask(idx);
    __m512i bytes[4];
    for (int c = 0; c < 4; ++c)
      bytes[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(plane[c][0], idx, plane[c][1]),
                                        _mm512_permutex2var_epi8(plane[c][2], idx, plane[c][3]));
    const __m512i bgLo = _mm512_unpacklo_epi8(bytes[0], bytes[1]), bgHi = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
    const __m512i raLo = _mm512_unpacklo_epi8(bytes[2], bytes[3]), raHi = _mm512_unpackhi_epi8(bytes[2], bytes[3]);
    const __m512i out[4] = {_mm512_unpacklo_epi16(bgLo, raLo), _mm512_unpackhi_epi16(bgLo, raLo),
                            _mm512_unpacklo_epi16(bgHi, raHi), _mm512_unpackhi_epi16(bgHi, raHi)};
    for (int k = 0; k < 4 && 16 * k < n; ++k)
      _mm512_mask_storeu_epi32(dst + i + 16 * k, static_cast<__mmask16>(FirstBytes(n - 16 * k)), out[k]);
  }
}

#endif

int ProcessorShuffles() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
    return kRowShufflesAvx512;
  if (__builtin_cpu_supports("avx2")) return kRowShufflesAvx2;
  if (__builtin_cpu_supports("ssse3")) return kRowShufflesSsse3;
#endif
  return kRowShufflesNone;
}

}  // namespace

int GdiProcessorRowShuffles() {
  // Asked for by other files' static initialisers too: found on first use.
  static const int widest = ProcessorShuffles();
  return widest;
}

namespace {

// The same without a guard on every row; a row widened before this file's
// initialisers ran would take the plain loop, with the same pixels.
const int g_widest = GdiProcessorRowShuffles();

int Allowed(int widest) { return std::min(widest, g_widest); }

}  // namespace

void GdiWidenRgb24Row(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count, int widest) {
  if (count <= 0) return;
  switch (Allowed(widest)) {
#if defined(__x86_64__)
    case kRowShufflesAvx512: Rgb24RowToRgb32Permute<false>(dst, src, count); return;
    case kRowShufflesAvx2: Rgb24RowToRgb32Wide(dst, src, count); return;
    case kRowShufflesSsse3: Rgb24RowToRgb32Shuffle(dst, src, count); return;
#endif
    default: Rgb24RowToRgb32Plain(dst, src, count); return;
  }
}

bool GdiWidenRgb24EveryOther(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count, int widest) {
#if defined(__x86_64__)
  if (Allowed(widest) >= kRowShufflesAvx512) {
    Rgb24EveryOtherToRgb32Permute(dst, src, count);
    return true;
  }
#endif
  (void)dst, (void)src, (void)count;
  return false;
}

bool GdiWidenRgb24Twice(std::uint32_t* dst, const std::uint8_t* src, bool secondHalf, std::int32_t count,
                        int widest) {
#if defined(__x86_64__)
  if (Allowed(widest) >= kRowShufflesAvx512) {
    if (secondHalf && count > 0) {
      *dst++ = src[0] | static_cast<std::uint32_t>(src[1]) << 8 | static_cast<std::uint32_t>(src[2]) << 16;
      src += 3;
      --count;
    }
    Rgb24RowToRgb32Permute<true>(dst, src, count);
    return true;
  }
#endif
  (void)dst, (void)src, (void)secondHalf, (void)count;
  return false;
}

bool GdiLookPalette8Row(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* colours, std::int32_t count,
                        int widest) {
#if defined(__x86_64__)
  if (Allowed(widest) >= kRowShufflesAvx512) {
    if (count > 0) Palette8RowPermute(dst, src, colours, count);
    return true;
  }
#endif
  (void)dst, (void)src, (void)colours, (void)count;
  return false;
}
