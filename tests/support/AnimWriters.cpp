/*
 * Builds FLIC and GIF animations as byte vectors in memory for tests and can write such bytes to
 * disk. For FLIC, the chunk builders encode a palette, a whole picture or the difference between
 * two pictures, and FlicFile wraps the chunks in frame and file headers. For GIF, GifFile lays out
 * the blocks and passes each image's pixels through GifLzw. Numbers are little-endian, and sizes
 * or counts known only afterwards are written as zero first and overwritten later. Picture
 * arguments are one byte per pixel, row by row without padding, and must hold width times height
 * bytes.
 */
#include "tests/support/AnimWriters.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace qztest {
namespace {

// Low byte first; bits above the sixteenth are dropped, so a negative count cast to unsigned ends
// up as its 16-bit two's complement.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites bytes that must already exist: the vector is not grown, so callers reserve the place
// beforehand.
void Set16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}

// Splits a row segment into runs: repeats of three or more, else literals.
struct RUN {
  bool repeat;
  // start counts from the segment pointer given to Runs, not from the beginning of the picture.
  int start, length;
};
// The runs cover the segment in order without gaps. The bytes 5 5 5 7 7 9 give a repeat of 3 at 0,
// then a literal of 3 at 3, because two equal sevens are too few for a repeat. Callers pass 127 as
// maxLength so that a length and its negation both fit a signed byte.
std::vector<RUN> Runs(const std::uint8_t* p, int n, int maxLength) {
  std::vector<RUN> runs;
  int i = 0;
  while (i < n) {
    int j = i + 1;
    while (j < n && p[j] == p[i] && j - i < maxLength) ++j;
    if (j - i >= 3) {
      runs.push_back({true, i, j - i});
      i = j;
      continue;
    }
    int k = i;
    while (k < n && k - i < maxLength) {
      // A literal stops just before three equal bytes, so the next turn of the outer loop can take
      // them as a repeat.
      if (k + 2 < n && p[k] == p[k + 1] && p[k] == p[k + 2]) break;
      ++k;
    }
    // Matters only for a maxLength below 3, where equal bytes never reach repeat length yet still
    // end the literal at once; taking one byte keeps the outer loop advancing.
    if (k == i) k = i + 1;
    runs.push_back({false, i, k - i});
    i = k;
  }
  return runs;
}

}  // namespace

// A frameCount of zero or more goes into the header as given, even if it disagrees with the frames
// written; a negative one means the real number of frames.
Bytes FlicFile(std::uint16_t type, int width, int height, std::uint32_t speed, const std::vector<FlicFRAME>& frames,
               int frameCount) {
  Bytes b(128, 0);
  Set16(b, 4, type);
  Set16(b, 6, static_cast<unsigned>(frameCount >= 0 ? frameCount : static_cast<int>(frames.size())));
  Set16(b, 8, static_cast<unsigned>(width));
  Set16(b, 10, static_cast<unsigned>(height));
  Set16(b, 12, 8);
  Set32(b, 16, speed);
  for (const FlicFRAME& f : frames) {
    std::size_t start = b.size();
    // Placeholder for the frame size, filled in once the chunks are written; that size includes
    // the 16-byte frame header.
    Put32(b, 0);
    Put16(b, f.prefix ? 0xF100 : 0xF1FA);
    Put16(b, static_cast<unsigned>(f.chunks.size()));
    b.insert(b.end(), 8, 0);
    for (const FlicCHUNK& c : f.chunks) {
      Bytes data = c.data;
      // Chunks are kept to even length, and the pad byte counts in the size: 3 data bytes become
      // 4, stored as 4 + 6 = 10.
      if (data.size() & 1) data.push_back(0);
      Put32(b, static_cast<std::uint32_t>(data.size() + 6));
      Put16(b, c.type);
      b.insert(b.end(), data.begin(), data.end());
    }
    Set32(b, start, static_cast<std::uint32_t>(b.size() - start));
  }
  Set32(b, 0, static_cast<std::uint32_t>(b.size()));
  return b;
}

// Writes a single packet that skips first entries and then sets the colours. Components are stored
// unscaled, so with sixtyFour the caller supplies values from 0 to 63.
FlicCHUNK ColourChunk(int first, const std::vector<RGB>& colours, bool sixtyFour) {
  FlicCHUNK c{static_cast<std::uint16_t>(sixtyFour ? 11 : 4), {}};
  Put16(c.data, 1);
  c.data.push_back(static_cast<std::uint8_t>(first));
  // The count has one byte, in which 0 stands for 256.
  c.data.push_back(static_cast<std::uint8_t>(colours.size() == 256 ? 0 : colours.size()));
  for (const RGB& rgb : colours) {
    c.data.push_back(rgb.r);
    c.data.push_back(rgb.g);
    c.data.push_back(rgb.b);
  }
  return c;
}

FlicCHUNK BlackChunk() { return FlicCHUNK{13, {}}; }

FlicCHUNK CopyChunk(const Bytes& pixels) { return FlicCHUNK{16, pixels}; }

FlicCHUNK RawChunk(std::uint16_t type, const Bytes& data) { return FlicCHUNK{type, data}; }

FlicCHUNK ByteRunChunk(const Bytes& pixels, int width, int height) {
  FlicCHUNK c{15, {}};
  for (int y = 0; y < height; ++y) {
    std::vector<RUN> runs = Runs(&pixels[static_cast<std::size_t>(y) * width], width, 127);
    // The packet count saturates at 255 while all packets still follow, so a reader has to finish
    // a row by its width and not by this byte.
    c.data.push_back(static_cast<std::uint8_t>(runs.size() > 255 ? 255 : runs.size()));
    for (const RUN& r : runs) {
      const std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * width + r.start];
      // Here a positive count repeats one byte and a negative one announces literals, the reverse
      // of the delta chunks: a literal of 3 is stored as 0xFD.
      if (r.repeat) {
        c.data.push_back(static_cast<std::uint8_t>(r.length));
        c.data.push_back(p[0]);
      } else {
        c.data.push_back(static_cast<std::uint8_t>(-r.length));
        c.data.insert(c.data.end(), p, p + r.length);
      }
    }
  }
  return c;
}

FlicCHUNK ByteDeltaChunk(const Bytes& before, const Bytes& after, int width, int height) {
  auto differs = [&](int y) {
    for (int x = 0; x < width; ++x)
      if (before[static_cast<std::size_t>(y) * width + x] != after[static_cast<std::size_t>(y) * width + x])
        return true;
    return false;
  };
  int first = 0, last = height - 1;
  while (first < height && !differs(first)) ++first;
  while (last >= first && !differs(last)) --last;
  FlicCHUNK c{12, {}};
  // Equal pictures leave first at height and last at height - 1; the chunk then states zero lines.
  if (first > last) {
    Put16(c.data, 0);
    Put16(c.data, 0);
    return c;
  }
  Put16(c.data, static_cast<unsigned>(first));
  // If only rows 3 and 5 differ, this stores 5 - 3 + 1 = 3 lines; row 4 in between still gets its
  // count byte, which is 0.
  Put16(c.data, static_cast<unsigned>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* b = &before[static_cast<std::size_t>(y) * width];
    const std::uint8_t* a = &after[static_cast<std::size_t>(y) * width];
    Bytes packets;
    int count = 0;
    int x = 0, at = 0;
    while (x < width) {
      if (a[x] == b[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < width && a[end] != b[end]) ++end;
      // Skips are relative to the column where the previous packet ended. A gap of 300 becomes an
      // empty packet skipping 255 and a skip of 45.
      int skip = x - at;
      while (skip > 255) {  // an empty packet carries a long skip
        packets.push_back(255);
        packets.push_back(0);
        ++count;
        skip -= 255;
      }
      bool firstRun = true;
      for (const RUN& r : Runs(a + x, end - x, 127)) {
        // Only the first run of a changed stretch carries the skip; the others begin exactly where
        // the one before ended.
        packets.push_back(static_cast<std::uint8_t>(firstRun ? skip : 0));
        firstRun = false;
        if (r.repeat) {
          packets.push_back(static_cast<std::uint8_t>(-r.length));
          packets.push_back(a[x + r.start]);
        } else {
          packets.push_back(static_cast<std::uint8_t>(r.length));
          packets.insert(packets.end(), a + x + r.start, a + x + r.start + r.length);
        }
        ++count;
      }
      x = at = end;
    }
    c.data.push_back(static_cast<std::uint8_t>(count));
    c.data.insert(c.data.end(), packets.begin(), packets.end());
  }
  return c;
}

FlicCHUNK WordDeltaChunk(const Bytes& before, const Bytes& after, int width, int height) {
  FlicCHUNK c{7, {}};
  Put16(c.data, 0);  // line count, set at the end
  int lines = 0, skipped = 0;
  int pairs = width / 2;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* b = &before[static_cast<std::size_t>(y) * width];
    const std::uint8_t* a = &after[static_cast<std::size_t>(y) * width];
    bool lastChanged = (width & 1) && a[width - 1] != b[width - 1];
    auto pairDiffers = [&](int p) { return a[2 * p] != b[2 * p] || a[2 * p + 1] != b[2 * p + 1]; };
    bool any = lastChanged;
    for (int p = 0; p < pairs && !any; ++p) any = pairDiffers(p);
    if (!any) {
      ++skipped;
      continue;
    }
    // Unchanged rows are saved up and written as one negative word before the next changed row, 3
    // rows as 0xFFFD. Those at the bottom are never written, and skipped rows do not count in
    // lines.
    if (skipped) Put16(c.data, static_cast<unsigned>(-skipped) & 0xFFFF);
    skipped = 0;
    // An odd width leaves one pixel outside the pairs; it travels in the low byte of a word with
    // only the top bit set, ahead of the packet count.
    if (width & 1) Put16(c.data, 0x8000u | a[width - 1]);
    Bytes packets;
    int count = 0;
    int p = 0, at = 0;
    while (p < pairs) {
      if (!pairDiffers(p)) {
        ++p;
        continue;
      }
      int end = p;
      while (end < pairs && pairDiffers(end)) ++end;
      int skip = 2 * (p - at);
      // Skips count pixels but move by whole pairs, so the split uses the even 254: a gap of 300
      // becomes 254 and 46.
      while (skip > 255) {
        packets.push_back(254);
        packets.push_back(0);
        ++count;
        skip -= 254;
      }
      packets.push_back(static_cast<std::uint8_t>(skip));
      // Repeats when the whole changed run is one word, else literal words.
      bool same = true;
      for (int q = p; q < end; ++q) same = same && a[2 * q] == a[2 * p] && a[2 * q + 1] == a[2 * p + 1];
      // Counts are in words. A longer stretch is cut at 127, and the loop resumes at p + n with a
      // skip of 0.
      int n = std::min(end - p, 127);
      if (same && n > 1) {
        packets.push_back(static_cast<std::uint8_t>(-n));
        packets.push_back(a[2 * p]);
        packets.push_back(a[2 * p + 1]);
      } else {
        packets.push_back(static_cast<std::uint8_t>(n));
        packets.insert(packets.end(), a + 2 * p, a + 2 * (p + n));
      }
      ++count;
      p = at = p + n;
    }
    if (count == 0) {  // only the last pixel changed: one empty packet stores it
      packets.push_back(0);
      packets.push_back(0);
      count = 1;
    }
    Put16(c.data, static_cast<unsigned>(count));
    c.data.insert(c.data.end(), packets.begin(), packets.end());
    ++lines;
  }
  Set16(c.data, 0, static_cast<unsigned>(lines));
  return c;
}

// ---- GIF ----

namespace {

struct BitWRITER {
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  // Codes fill each byte from its lowest bit: 4 and then 1, both 3 bits wide, give 4 + (1 << 3) =
  // 12. Fewer than 8 bits stay in acc between calls.
  void Put(int code, int width) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  void Flush() {
    if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc));
    acc = 0;
    bits = 0;
  }
};

// Smallest n, at least 1, with 2^n not below entries: 5 gives 3, and 0 or 1 gives 1.
int BitsFor(std::size_t entries) {
  int n = 1;
  while ((1u << n) < entries) ++n;
  return n;
}

void PutColours(Bytes& b, const std::vector<RGB>& colours) {
  for (const RGB& c : colours) {
    b.push_back(c.r);
    b.push_back(c.g);
    b.push_back(c.b);
  }
}

}  // namespace

// Maps a known string's code plus one more pixel to a new code. prefix is the code of the longest
// match so far, or -1 when none is pending.
Bytes GifLzw(const Bytes& pixels, int minCodeSize, bool clearEvery) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  BitWRITER w;
  int width = minCodeSize + 1;
  int next = clear + 2;
  std::map<std::pair<int, int>, int> table;
  auto reset = [&] {
    table.clear();
    width = minCodeSize + 1;
    next = clear + 2;
  };
  w.Put(clear, width);
  int prefix = -1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    int k = pixels[i];
    if (clearEvery && i % 200 == 0 && i > 0 && prefix >= 0) {
      // The pending string must go out before the clear code, as its table entry is about to
      // vanish.
      w.Put(prefix, width);
      w.Put(clear, width);
      reset();
      prefix = -1;
    }
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    auto it = table.find({prefix, k});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    w.Put(prefix, width);
    if (next < 4096) {
      table[{prefix, k}] = next++;
      // The width grows only once the code just added needs it, because a reader adds each entry
      // one code later. With minCodeSize 2, adding 7 keeps 3 bits and adding 8 moves to 4.
      if (next > (1 << width) && width < 12) ++width;
    } else {
      // All 4096 codes are used up, so the table restarts; pixel k was not yet written and begins
      // the next string.
      w.Put(clear, width);
      reset();
    }
    prefix = k;
  }
  if (prefix >= 0) w.Put(prefix, width);
  w.Put(end, width);
  w.Flush();
  Bytes b;
  b.push_back(static_cast<std::uint8_t>(minCodeSize));
  // The code stream is cut into blocks of at most 255 bytes, each led by its length: 600 bytes
  // give 255, 255 and 90. A zero length ends the list.
  for (std::size_t at = 0; at < w.out.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, w.out.size() - at);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), w.out.begin() + static_cast<long>(at), w.out.begin() + static_cast<long>(at + n));
  }
  b.push_back(0);
  return b;
}

Bytes GifFile(const GifSPEC& spec) {
  Bytes b = {'G', 'I', 'F'};
  b.insert(b.end(), spec.version.begin(), spec.version.end());
  Put16(b, static_cast<unsigned>(spec.width));
  Put16(b, static_cast<unsigned>(spec.height));
  std::uint8_t flags = 0;
  // The top bit announces the table and the low bits hold its size exponent less one, 0x81 for 4
  // colours. No padding entries are added, so the table should have a power of two of them.
  if (!spec.globalColours.empty()) flags = static_cast<std::uint8_t>(0x80 | (BitsFor(spec.globalColours.size()) - 1));
  b.push_back(flags);
  b.push_back(static_cast<std::uint8_t>(spec.background));
  b.push_back(0);
  PutColours(b, spec.globalColours);
  if (spec.application) {
    const char* id = "NETSCAPE2.0";
    b.insert(b.end(), {0x21, 0xFF, 11});
    b.insert(b.end(), id, id + 11);
    b.insert(b.end(), {3, 1, 0, 0, 0});
  }
  if (spec.comment) b.insert(b.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0});
  for (const GifIMAGE& im : spec.images) {
    if (im.hasControl) {
      b.insert(b.end(), {0x21, 0xF9, 4});
      // A negative transparentIndex means none. Disposal 2 with an index gives 2 << 2 | 1 = 9.
      b.push_back(static_cast<std::uint8_t>((im.disposal & 7) << 2 | (im.transparentIndex >= 0 ? 1 : 0)));
      Put16(b, static_cast<unsigned>(im.delay));
      b.push_back(static_cast<std::uint8_t>(im.transparentIndex >= 0 ? im.transparentIndex : 0));
      b.push_back(0);
    }
    b.push_back(0x2C);
    Put16(b, static_cast<unsigned>(im.left));
    Put16(b, static_cast<unsigned>(im.top));
    Put16(b, static_cast<unsigned>(im.width));
    Put16(b, static_cast<unsigned>(im.height));
    std::uint8_t iflags = im.interlaced ? 0x40 : 0;
    if (!im.localColours.empty()) iflags |= static_cast<std::uint8_t>(0x80 | (BitsFor(im.localColours.size()) - 1));
    b.push_back(iflags);
    PutColours(b, im.localColours);
    Bytes rows;
    if (im.interlaced) {
      // Rows are reordered before compression: with height 10 the order is 0 8, 4, 2 6, 1 3 5 7 9.
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < im.height; y += kStep[pass])
          rows.insert(rows.end(), im.pixels.begin() + static_cast<long>(y) * im.width,
                      im.pixels.begin() + static_cast<long>(y + 1) * im.width);
    } else {
      rows = im.pixels;
    }
    std::size_t colours = !im.localColours.empty() ? im.localColours.size() : spec.globalColours.size();
    // A nonzero minCodeSize overrides the derived one. Otherwise the table in force decides, with
    // a floor of 2, which GIF requires even for two colours.
    int code = im.minCodeSize ? im.minCodeSize : std::max(2, BitsFor(std::max<std::size_t>(colours, 2)));
    Bytes lzw = GifLzw(rows, code, im.clearEvery);
    b.insert(b.end(), lzw.begin(), lzw.end());
  }
  b.push_back(0x3B);
  return b;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that it also runs after a short write; buffered data may
  // fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace qztest
