#include "render/FontMBCS.h"

namespace {

// The two-byte blocks: a run of UTF-16 codes and the ordinal of its first
// code. Listed in ascending order of ordinal; when decoding, each block runs
// until the next one begins, so neighbouring blocks that share edge ordinals
// decode to the later block's character.
struct BlockRANGE {
  DWORD first;
  DWORD last;
  int ordinal;
};

constexpr BlockRANGE kBlocks[] = {
    {0x0080, 0x01FF, 95},    // 0x8080
    {0x0250, 0x034F, 493},   // 0x8250
    {0x0370, 0x04DF, 748},   // 0x8370
    {0x2000, 0x20AF, 1784},  // 0x8821
    {0xFFE0, 0xFFEE, 1960},  // 0x88D1, in the ordinals of U+20B0..
    {0xFFFD, 0xFFFD, 1975},  // 0x88E0
    {0x20C0, 0x233F, 1976},  // 0x88E1
    {0xFE30, 0xFE6B, 2616},  // 0x8BC4
    {0x2400, 0x269B, 2676},  // 0x8C21
    {0x2700, 0x27DF, 3345},  // 0x8F21
    {0x3000, 0x31AF, 3568},  // 0x9021
    {0x3200, 0x33EF, 3998},  // 0x91F0
    {0x3400, 0x3D3F, 4778},  // 0x9580
    {0xFF01, 0xFFDF, 7136},  // 0xA021
    {0x4E00, 0x9FA5, 7359},  // 0xA121
};

constexpr int kBlockCount = sizeof(kBlocks) / sizeof(kBlocks[0]);
constexpr int kIdeographOrdinal = 7359;

DWORD OrdinalToCode(int n) {
  return static_cast<DWORD>(((128 + n / 223) << 8) | (33 + n % 223));
}

}  // namespace

int FontCodeOrdinal(DWORD code) {
  if (code < 0x80 || code > 0xFFFF) return -1;
  DWORD lead = code >> 8;
  DWORD trail = code & 0xFF;
  if (lead < 0x80 || trail < 0x21) return -1;
  return static_cast<int>((lead - 128) * 223 + (trail - 33));
}

DWORD CharToFontCode(DWORD code) {
  code &= 0xFFFF;
  if (code < 0x80) return code;
  for (const BlockRANGE& b : kBlocks) {
    if (code >= b.first && code <= b.last) return OrdinalToCode(b.ordinal + static_cast<int>(code - b.first));
  }
  DWORD hi, lo;
  if (code < 0x4E00) {
    hi = 0x21 + code / 223;
    lo = 0x21 + code % 223;
  } else {
    hi = 0x80 + (code - 0x9F00) / 223;
    lo = 0x21 + (code - 0x9F00) % 223;
  }
  return 0xFF0000 | hi << 8 | lo;
}

DWORD FontCodeToChar(DWORD code) {
  if (code < 0x80) return code;
  if (code > 0xFFFF) {
    if ((code >> 16) != 0xFF) return 0x3000;
    DWORD hi = (code >> 8) & 0xFF;
    DWORD lo = code & 0xFF;
    if (hi < 0x21 || lo < 0x21) return 0x3000;
    DWORD c = hi < 0x80 ? (hi - 0x21) * 223 + (lo - 0x21) : 0x9F00 + (hi - 0x80) * 223 + (lo - 0x21);
    return c & 0xFFFF;
  }
  int n = FontCodeOrdinal(code);
  if (n <= 94) return 0x3000;
  if (n >= kIdeographOrdinal) return (0x4E00 + static_cast<DWORD>(n - kIdeographOrdinal)) & 0xFFFF;
  // Blocks sorted by ordinal: the last one that begins at or before n.
  int k = 0;
  for (int i = 0; i < kBlockCount; ++i) {
    if (kBlocks[i].ordinal <= n) k = i;
  }
  return kBlocks[k].first + static_cast<DWORD>(n - kBlocks[k].ordinal);
}

int TextToFontCode(BYTE* out, const WCHAR* text, int size) {
  if (size <= 0) return 0;
  int used = 0;
  for (; *text != 0; ++text) {
    DWORD c = CharToFontCode(*text);
    int len = c < 0x80 ? 1 : (c <= 0xFFFF ? 2 : 3);
    if (used + len + 1 > size) break;
    if (len == 3) out[used++] = static_cast<BYTE>(c >> 16);
    if (len >= 2) out[used++] = static_cast<BYTE>(c >> 8);
    out[used++] = static_cast<BYTE>(c);
  }
  out[used] = 0;
  return used;
}

int FontCodeToText(WCHAR* out, const BYTE* codes, int count) {
  if (count <= 0) return 0;
  int n = 0;
  while (n < count - 1 && *codes != 0) {
    BYTE lead = *codes;
    int len = FontCodeLength(lead);
    DWORD code = lead;
    bool cut = false;
    for (int i = 1; i < len; ++i) {
      if (codes[i] == 0) {
        cut = true;
        break;
      }
      code = code << 8 | codes[i];
    }
    if (cut) break;
    out[n++] = static_cast<WCHAR>(FontCodeToChar(code));
    codes += len;
  }
  out[n] = 0;
  out[count - 1] = 0;
  return n;
}
