// The TIFF and JPEG readers: the platform's decoders fill the picture.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/import/NativeReader.h"
#include "platform/codecs/Codecs.h"

namespace {

int FromCodec(int result) {
  switch (result) {
    case 0: return 0;
    case -2: return kReadTooLarge;
    case -3: return kReadNoMemory;
    default: return kReadDamaged;
  }
}

int Take(CodecIMAGE& image, RasterPICTURE& out, bool headerOnly) {
  const int type = image.channels == kCodecGrey ? kPixel256 : image.channels == kCodecCmyk ? kPixelCmyk : kPixelBgr;
  const int r = out.SetSize(image.width, image.height, type, false, image.reduction);
  if (r) return r;
  out.xResolution = image.xResolution;
  out.yResolution = image.yResolution;
  for (int i = 0; i < 256; ++i) out.palette[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  if (!headerOnly) {
    if (image.pixels.size() != out.Stride() * static_cast<std::size_t>(out.StoredHeight())) return kReadDamaged;
    out.pixels.swap(image.pixels);
  }
  return 0;
}

}  // namespace

int DecodeJpeg(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  const std::uint8_t* data = f.Peek(0, f.Size());
  if (f.Size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return kReadNotFormat;
  CodecIMAGE image;
  int r = DecodeJpegMemory(data, f.Size(), image, true, kMaxPicturePixels, true);
  if (r) return FromCodec(r);
  // A picture over the bound whose wanted part is within it is decoded in
  // that part only, at full size; otherwise it is decoded whole (reduced).
  const CodecIMAGE header = image;
  if (!headerOnly && image.reduction > 0 && out.SetSizeForRows(image.width, image.height, kPixelBgr, false) == 0 &&
      out.inPart) {
    const CodecPART part{out.partLeft, out.partTop, out.partWidth, out.partHeight};
    r = DecodeJpegMemory(data, f.Size(), image, false, kMaxPicturePixels, false, &part);
  } else {
    out.inPart = false;
    if (!headerOnly) r = DecodeJpegMemory(data, f.Size(), image, false, kMaxPicturePixels, true);
  }
  if (r) return FromCodec(r);
  if (image.width != header.width || image.height != header.height || image.channels != header.channels)
    return kReadDamaged;
  return Take(image, out, headerOnly);
}

namespace {

bool IsEpsHeader(const std::uint8_t* data, std::size_t size) {
  return size >= 30 && data[0] == 0xC5 && data[1] == 0xD0 && data[2] == 0xD3 && data[3] == 0xC6;
}

}  // namespace

int DecodeTiff(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  const std::uint8_t* data = f.Peek(0, f.Size());
  std::size_t size = f.Size();
  // A binary EPS file: the TIFF preview lies where its header says. The
  // preview is a TIFF itself; one that is an EPS header again (pointing back
  // at the file, say) is damaged, never unwrapped once more.
  if (IsEpsHeader(data, size)) {
    ByteSPAN header(data, size);
    header.Seek(20);
    const std::uint32_t at = header.U32(), length = header.U32();
    data = f.Peek(at, length);
    size = length;
    if (IsEpsHeader(data, size)) return kReadDamaged;
  }
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    return kReadNotFormat;
  // The codec looks only at what the data can back; the size is for the
  // picture to take (kept reduced when it is over the pixel bound), and
  // the rows come a band at a time, into what it keeps.
  CodecIMAGE image;
  int r = DecodeTiffMemory(data, size, image, true, UINT64_MAX);
  if (r) return FromCodec(r);
  r = out.SetSizeForRows(image.width, image.height, kPixelBgr, !headerOnly);
  if (r) return r;
  out.xResolution = image.xResolution;
  out.yResolution = image.yResolution;
  for (int i = 0; i < 256; ++i) out.palette[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  if (headerOnly) return 0;
  RowREDUCER rows(out);
  const CodecROWS take = [&](int y, const std::uint8_t* bgr) { rows.Add(y, bgr); };
  r = DecodeTiffMemory(data, size, image, false, UINT64_MAX, &take);
  if (r) return FromCodec(r);
  rows.Finish();
  return 0;
}

// ---- uncompressed TIFF rows read from the file ------------------------------

namespace {

// A directory entry's values: tag, type, count and the 4 bytes of its
// value or offset.
struct TiffENTRY {
  std::uint16_t tag = 0, type = 0;
  std::uint32_t count = 0;
  std::uint8_t value[4] = {};
};

struct TiffFILE {
  const ReaderSERVICES& io;
  ReaderFILE file;
  long start;
  std::uint64_t bytes;
  bool big;  // "MM": values most significant byte first

  bool Read(std::uint64_t at, void* to, std::size_t n) const {
    if (at > bytes || n > bytes - at || at + static_cast<std::uint64_t>(start) > 0x7FFFFFFF) return false;
    const long where = start + static_cast<long>(at);
    if (io.lseek(file, where, 0) != where) return false;
    for (std::size_t got = 0; got < n;) {
      const long r = io.read(file, static_cast<std::uint8_t*>(to) + got, static_cast<unsigned long>(n - got));
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  std::uint32_t Word(const std::uint8_t* p, int size) const {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(p[big ? size - 1 - i : i]) << (8 * i);
    return v;
  }
  // The entry's values (SHORT or LONG), at most `most` of them.
  bool Values(const TiffENTRY& e, std::vector<std::uint32_t>& out, std::uint32_t most) const {
    const int size = e.type == 3 ? 2 : e.type == 4 ? 4 : 0;
    if (!size || e.count == 0 || e.count > most) return false;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(e.count) * size);
    if (raw.size() <= 4) {
      std::memcpy(raw.data(), e.value, raw.size());
    } else if (!Read(Word(e.value, 4), raw.data(), raw.size())) {
      return false;
    }
    out.resize(e.count);
    for (std::uint32_t i = 0; i < e.count; ++i) out[i] = Word(raw.data() + static_cast<std::size_t>(i) * size, size);
    return true;
  }
  // A RATIONAL entry as dots per inch (unit 3: per centimetre), 0 when none.
  int Dpi(const TiffENTRY* e, std::uint32_t unit) const {
    std::uint8_t raw[8];
    if (!e || e->type != 5 || e->count != 1 || !Read(Word(e->value, 4), raw, 8)) return 0;
    const double d = Word(raw + 4, 4), v = d > 0 ? Word(raw, 4) / d : 0;
    if (!(v > 0) || v > 1e6) return 0;
    return static_cast<int>((unit == 3 ? v * 2.54 : v) + 0.5);
  }
};

// Samples of 16 bits are taken to 8 as the library's own decode takes them.
inline std::uint8_t Sample(const std::uint8_t* p, bool sixteen, bool big) {
  if (!sixteen) return p[0];
  const unsigned v = big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
  return static_cast<std::uint8_t>((v + 128) / 257);
}

// words[0]: samples a pixel (3 RGB, 1 grey), words[1]: 16-bit samples,
// words[2]: most significant byte first.
void UnpackTiffRow(const PlainROWS& r, const std::uint8_t* s, std::int64_t first, std::int64_t count, std::uint8_t* d) {
  const bool sixteen = r.words[1] != 0, big = r.words[2] != 0;
  const int sampleBytes = sixteen ? 2 : 1, samples = static_cast<int>(r.words[0]);
  for (std::int64_t x = first; x < first + count; ++x, d += 3) {
    const std::uint8_t* p = s + x * samples * sampleBytes;
    if (samples == 1) {
      d[0] = d[1] = d[2] = Sample(p, sixteen, big);
    } else {
      d[0] = Sample(p + 2 * sampleBytes, sixteen, big);
      d[1] = Sample(p + sampleBytes, sixteen, big);
      d[2] = Sample(p, sixteen, big);
    }
  }
}

}  // namespace

bool LocateTiffRows(const ReaderSERVICES& io, ReaderFILE file, long start, std::uint64_t bytes, RasterPICTURE& out) {
  out.plain = PlainROWS{};
  TiffFILE f{io, file, start, bytes, false};
  std::uint8_t head[8];
  if (!f.Read(0, head, 8)) return false;
  if (head[0] == 'M' && head[1] == 'M') {
    f.big = true;
  } else if (head[0] != 'I' || head[1] != 'I') {
    return false;
  }
  if (f.Word(head + 2, 2) != 42) return false;
  const std::uint32_t directory = f.Word(head + 4, 4);
  std::uint8_t countBytes[2];
  if (!f.Read(directory, countBytes, 2)) return false;
  const std::uint32_t count = f.Word(countBytes, 2);
  if (count == 0 || count > 1024) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * 12);
  if (!f.Read(std::uint64_t{directory} + 2, raw.data(), raw.size())) return false;
  TiffENTRY entries[16];
  // The tags read, in this order; any other tag of a tiled, planar or coded
  // picture is not looked at: the values below decide.
  static const std::uint16_t kTags[] = {256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296, 322, 338};
  bool have[16] = {};
  for (std::uint32_t i = 0; i < count; ++i) {
    TiffENTRY e;
    const std::uint8_t* p = raw.data() + static_cast<std::size_t>(i) * 12;
    e.tag = static_cast<std::uint16_t>(f.Word(p, 2));
    e.type = static_cast<std::uint16_t>(f.Word(p + 2, 2));
    e.count = f.Word(p + 4, 4);
    std::memcpy(e.value, p + 8, 4);
    for (int t = 0; t < 16; ++t)
      if (kTags[t] == e.tag) entries[t] = e, have[t] = true;
  }
  auto one = [&](int t, std::uint32_t otherwise) -> std::int64_t {
    if (!have[t]) return otherwise;
    std::vector<std::uint32_t> v;
    return f.Values(entries[t], v, 1) ? v[0] : -1;
  };
  const std::int64_t width = one(0, 0), height = one(1, 0), compression = one(3, 1), photometric = one(4, 99);
  const std::int64_t orientation = one(6, 1), samples = one(7, 1), planar = one(12, 1), unit = one(13, 2);
  // Tiles, extra samples (alpha), or a picture over the bounds the
  // readers keep: the picture is read the usual way.
  if (have[14] || have[15] || compression != 1 || planar != 1 || (orientation != 1 && orientation != 4)) return false;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || ReductionFor(width, height) > 3)
    return false;
  if (!((photometric == 2 && samples == 3) || (photometric == 1 && samples == 1))) return false;
  std::vector<std::uint32_t> bits;
  if (!have[2] || !f.Values(entries[2], bits, 3) || bits.size() != static_cast<std::size_t>(samples)) return false;
  for (std::uint32_t b : bits)
    if (b != bits[0] || (b != 8 && (b != 16 || photometric != 2))) return false;
  const std::int64_t rowsPerStrip = std::clamp<std::int64_t>(one(8, static_cast<std::uint32_t>(height)), 1, height);
  const std::uint64_t strips = static_cast<std::uint64_t>((height + rowsPerStrip - 1) / rowsPerStrip);
  std::vector<std::uint32_t> offsets, sizes;
  if (!have[5] || !have[9] || !f.Values(entries[5], offsets, static_cast<std::uint32_t>(strips)) ||
      !f.Values(entries[9], sizes, static_cast<std::uint32_t>(strips)) || offsets.size() != strips ||
      sizes.size() != strips)
    return false;
  const std::uint64_t stride = static_cast<std::uint64_t>(width) * samples * bits[0] / 8;
  // Every strip holds its rows, inside the file.
  for (std::uint64_t i = 0; i < strips; ++i) {
    const std::uint64_t rows = std::min<std::uint64_t>(rowsPerStrip, height - i * rowsPerStrip);
    if (sizes[i] < rows * stride || offsets[i] > bytes || rows * stride > bytes - offsets[i]) return false;
  }
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  out.shift = 0;
  out.inPart = false;
  out.type = kPixelBgr;
  out.xResolution = f.Dpi(have[10] ? &entries[10] : nullptr, static_cast<std::uint32_t>(unit));
  out.yResolution = f.Dpi(have[11] ? &entries[11] : nullptr, static_cast<std::uint32_t>(unit));
  for (int i = 0; i < 256; ++i) out.palette[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  PlainROWS& plain = out.plain;
  plain.offset = offsets[0];
  plain.stride = stride;
  plain.bottomUp = orientation == 4;
  plain.bits = static_cast<std::int32_t>(samples * bits[0]);
  plain.type = kPixelBgr;
  plain.words[0] = static_cast<std::uint32_t>(samples);
  plain.words[1] = bits[0] == 16;
  plain.words[2] = f.big;
  plain.blocks.assign(offsets.begin(), offsets.end());
  plain.rowsPerBlock = static_cast<std::int32_t>(rowsPerStrip);
  plain.unpack = UnpackTiffRow;
  plain.plain = true;
  return true;
}
