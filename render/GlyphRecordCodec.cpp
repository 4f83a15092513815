/*
 * Builds a fixed prefix code for the bytes of glyph records, packs records with it and XORs
 * records with a key stream. Packing checks the record as it reads, turns the points after a
 * contour's first into deltas and writes each symbol's bits from a table derived from the tree.
 * Tree and table are built on first use and only read afterwards.
 */
#include "render/GlyphRecordCodec.h"

#include <vector>

namespace {

GlyphCodeTREE BuildTree() {
  GlyphCodeTREE t{};
  for (int i = 0; i < 512; ++i) {
    t.zero[i] = kGlyphTreeLeaf;
    t.one[i] = kGlyphTreeLeaf;
  }
  struct Node {
    std::uint64_t weight;
    int number;
    int order;  // making order, earlier first
  };
  std::vector<Node> live;
  for (int s = 0; s < 256; ++s) {
    // Both signs of a magnitude weigh the same: symbols 0 and 128 get 16385, 1 and 129 get 4097,
    // 127 and 255 get 2.
    std::uint64_t m = static_cast<std::uint64_t>(s & 0x7F);
    live.push_back({1 + 16384 / ((1 + m) * (1 + m)), s, s});
  }
  int next = 511;
  int order = 256;
  auto lighter = [](const Node& a, const Node& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    // Numbers are unique, so the pick never depends on a node's place in the list.
    return a.number < b.number;
  };
  while (live.size() > 1) {
    std::size_t i1 = 0;
    for (std::size_t i = 1; i < live.size(); ++i) {
      if (lighter(live[i], live[i1])) i1 = i;
    }
    Node a = live[i1];
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i1));
    std::size_t i2 = 0;
    for (std::size_t i = 1; i < live.size(); ++i) {
      if (lighter(live[i], live[i2])) i2 = i;
    }
    Node b = live[i2];
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i2));
    // The swap decides which child gets bit 0; changing it alters codes and makes records already
    // packed unreadable.
    if (b.order < a.order) std::swap(a, b);
    int n = next--;
    t.zero[n] = static_cast<WORD>(a.number);
    t.one[n] = static_cast<WORD>(b.number);
    live.push_back({a.weight + b.weight, n, order++});
  }
  return t;
}

struct CODE {
  std::uint32_t bits = 0;
  int length = 0;
};

struct CodeBOOK {
  CODE codes[256];
};

void Walk(const GlyphCodeTREE& t, int node, std::uint32_t bits, int length, CodeBOOK& book) {
  if (node < 256) {
    book.codes[node] = {bits, length};
    return;
  }
  Walk(t, t.zero[node], bits << 1, length + 1, book);
  Walk(t, t.one[node], bits << 1 | 1, length + 1, book);
}

const CodeBOOK& Book() {
  static const CodeBOOK book = [] {
    CodeBOOK b;
    Walk(GlyphCodeTree(), kGlyphTreeRoot, 0, 0, b);
    return b;
  }();
  return book;
}

struct BitWRITER {
  BYTE* out;
  std::size_t capacity;
  std::size_t bitPos = 0;
  bool overflow = false;

  void Put(BYTE symbol) {
    const CODE& c = Book().codes[symbol];
    for (int i = c.length - 1; i >= 0; --i) {
      std::size_t byte = bitPos >> 3;
      if (byte >= capacity) {
        overflow = true;
        return;
      }
      // Each byte is cleared when its first bit arrives, so the caller need not zero the buffer.
      if ((bitPos & 7) == 0) out[byte] = 0;
      if ((c.bits >> i) & 1) out[byte] |= static_cast<BYTE>(0x80 >> (bitPos & 7));
      ++bitPos;
    }
  }
};

// The difference wraps modulo 256: 10 to 7 gives 253, stored as 0x83 (minus 3), and 250 to 4 gives
// 10. A difference of 128 takes 0x80, which would otherwise mean minus zero.
BYTE DeltaSymbol(BYTE prev, BYTE cur) {
  int d = static_cast<int>(static_cast<BYTE>(cur - prev));
  if (d <= 127) return static_cast<BYTE>(d);
  if (d == 128) return 0x80;
  return static_cast<BYTE>(0x80 | (256 - d));
}

}  // namespace

const GlyphCodeTREE& GlyphCodeTree() {
  static const GlyphCodeTREE tree = BuildTree();
  return tree;
}

void UnscrambleGlyphRecord(BYTE* record, std::size_t length, DWORD indexEntry) {
  std::uint32_t s = indexEntry ^ 0x6D2B79F5u;
  for (std::size_t i = 0; i < length; ++i) {
    s = s * 1664525u + 1013904223u;
    record[i] ^= static_cast<BYTE>(s >> 24);
  }
}

std::size_t PackGlyphData(BYTE* out, std::size_t capacity, const BYTE* record, std::size_t length) {
  if (length < 1) return 0;
  BitWRITER w{out, capacity};
  std::size_t pos = 0;
  int contours = record[pos++];
  w.Put(static_cast<BYTE>(contours));
  for (int k = 0; k < contours; ++k) {
    if (pos + 2 > length || record[pos] != 1) return 0;
    int count = record[pos + 1];
    pos += 2;
    // Checks the contour's points all at once, so the loop below reads without further tests.
    if (pos + 2 * static_cast<std::size_t>(count) > length) return 0;
    w.Put(static_cast<BYTE>(count));
    BYTE py = 0, px = 0;
    for (int i = 0; i < count; ++i) {
      BYTE y = record[pos], x = record[pos + 1];
      pos += 2;
      if (i == 0) {
        w.Put(y);
        w.Put(x);
      } else {
        w.Put(DeltaSymbol(py, y));
        w.Put(DeltaSymbol(px, x));
      }
      py = y;
      px = x;
    }
  }
  if (w.overflow) return 0;
  // Rounds up to whole bytes: 17 bits take 3, the unused low bits staying zero.
  return (w.bitPos + 7) >> 3;
}
