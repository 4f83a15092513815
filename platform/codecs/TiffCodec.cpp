#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include "platform/codecs/Codecs.h"

namespace {

// A file in memory behind libtiff's client procedures.
struct MemoryFILE {
  const std::uint8_t* data;
  toff_t size;
  toff_t at;
};

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFILE*>(h);
  if (n <= 0 || f->at >= f->size) return 0;
  toff_t take = std::min<toff_t>(static_cast<toff_t>(n), f->size - f->at);
  std::memcpy(buffer, f->data + f->at, static_cast<std::size_t>(take));
  f->at += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFILE*>(h);
  toff_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->size : 0;
  // Offsets past the end are allowed (reads there answer nothing).
  f->at = base + offset;
  return f->at;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFILE*>(h)->size; }
// The file is in memory already: libtiff reads its strips and tiles straight
// from there (its own reads of unmapped uncompressed tiles refuse good files).
int MapProc(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFILE*>(h);
  *base = const_cast<std::uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Whether libtiff reported an error on this thread while the rows were
// read: a picture whose data fail to decode is damaged, whatever part of it
// came out.
thread_local bool t_failed = false;

void Silent(const char*, const char*, va_list) {}
void Failed(const char*, const char*, va_list) { t_failed = true; }

int Dpi(TIFF* tif, ttag_t tag, uint16_t unit) {
  float value = 0;
  if (!TIFFGetField(tif, tag, &value) || !(value > 0) || value > 1e6f) return 0;
  if (unit == RESUNIT_CENTIMETER) value *= 2.54f;
  return static_cast<int>(value + 0.5f);
}

// Whether the strips or tiles in the file can hold the rows the directory
// claims: their bytes (as far as they lie in the file) times the most a byte
// of the compression can stand for must reach the picture's raw size.
// Compressions without a known bound are let through.
bool DataCanHoldRows(TIFF* tif, toff_t fileSize, uint32_t w, uint32_t h) {
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::uint64_t ratio;  // raw bytes a stored byte can stand for at most
  switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;        // two bytes repeat one up to 128 times
    case COMPRESSION_LZW: ratio = 4096; break;           // a code of 9 bits or more, at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: ratio = 1032; break;       // the deflate format's limit
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: ratio = std::max<std::uint64_t>(w, 8); break;  // one bit a row at best
    case COMPRESSION_JPEG: ratio = 256; break;           // two bits for 64 samples at best
    default: return true;
  }
  const bool tiled = TIFFIsTiled(tif) != 0;
  const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t* offsets = nullptr;
  uint64_t* sizes = nullptr;
  if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) || !offsets || !sizes)
    return false;
  std::uint64_t stored = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (offsets[i] < fileSize) stored += std::min<std::uint64_t>(sizes[i], fileSize - offsets[i]);
  const std::uint64_t raw = (static_cast<std::uint64_t>(w) * bits * samples + 7) / 8 * h;
  return stored >= raw / ratio;
}

// Whether the picture's rows are stored bottom first.
bool BottomFirst(TIFF* tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

// Decodes the rows a band of whole strips or tiles (at least 8 rows) at a
// time, so no more than a band is held beside what is kept. The band is
// asked for in the file's own vertical order (no flip by the library, which
// would turn each band over by itself); rows of a picture stored bottom
// first are numbered from the bottom.
int ReadRows(TIFF* tif, uint32_t w, uint32_t h, CodecIMAGE& out, const CodecROWS* rows) {
  const bool bottomFirst = BottomFirst(tif);
  uint32_t unit = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<uint32_t>(unit, 1, h);
  const uint32_t band = std::min(h, (8 + unit - 1) / unit * unit);
  std::vector<uint32_t> raster;
  std::vector<std::uint8_t> line;
  try {
    raster.resize(static_cast<std::size_t>(w) * band);
    if (rows) {
      line.resize(static_cast<std::size_t>(w) * 3);
    } else {
      out.pixels.resize(static_cast<std::size_t>(w) * h * 3);
    }
  } catch (const std::bad_alloc&) {
    return -3;
  }
  char message[1024];
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tif, 1, message)) return -1;
  image.req_orientation = bottomFirst ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT;
  // The reader stops at the first strip or tile that fails to decode.
  t_failed = false;
  int result = 0;
  for (uint32_t at = 0; at < h && result == 0; at += band) {
    const uint32_t n = std::min(band, h - at);
    image.row_offset = static_cast<int>(at);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), w, n) || t_failed) {
      result = -1;
      break;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const int y = static_cast<int>(bottomFirst ? h - 1 - (at + i) : at + i);
      std::uint8_t* o = rows ? line.data() : out.pixels.data() + static_cast<std::size_t>(y) * w * 3;
      const uint32_t* v = raster.data() + static_cast<std::size_t>(i) * w;
      for (uint32_t x = 0; x < w; ++x) {
        *o++ = static_cast<std::uint8_t>(TIFFGetB(v[x]));
        *o++ = static_cast<std::uint8_t>(TIFFGetG(v[x]));
        *o++ = static_cast<std::uint8_t>(TIFFGetR(v[x]));
      }
      if (rows) (*rows)(y, line.data());
    }
  }
  TIFFRGBAImageEnd(&image);
  return result;
}

// Whether the picture is one the library's colour reader leaves out but
// this reader takes: 16-bit inks of cyan, magenta, yellow and black (and
// any extra samples, such as alpha, after them) in strips or tiles, pixel by
// pixel.
bool IsCmyk16(TIFF* tif) {
  uint16_t photometric = 0, bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, inkset = INKSET_CMYK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  return TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_SEPARATED &&
         bits == 16 && samples >= 4 && samples <= 8 && planar == PLANARCONFIG_CONTIG && inkset == INKSET_CMYK;
}

// The rows of such a picture, row by row: each ink taken away from white,
// black from all three. An unassociated alpha (the first extra sample)
// weighs the colour as the library's reader weighs it in other pictures.
int ReadCmyk16Rows(TIFF* tif, uint32_t w, uint32_t h, CodecIMAGE& out, const CodecROWS* rows) {
  uint16_t samples = 4;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const bool bottomFirst = BottomFirst(tif);
  uint16_t extras = 0;
  uint16_t* kinds = nullptr;
  const bool unassociated = samples > 4 && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 &&
                            kinds && kinds[0] == EXTRASAMPLE_UNASSALPHA;
  const std::size_t rowBytes = static_cast<std::size_t>(w) * samples * 2;
  const tmsize_t need = TIFFScanlineSize(tif);
  if (need < static_cast<tmsize_t>(rowBytes)) return -1;
  // A tiled picture is read a row of tiles at a time into a band of rows.
  const bool tiled = TIFFIsTiled(tif) != 0;
  uint32_t tileW = 0, tileH = 0;
  if (tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH) ||
                tileW == 0 || tileH == 0 || TIFFTileSize(tif) < static_cast<tmsize_t>(tileW) * tileH * samples * 2))
    return -1;
  std::vector<std::uint8_t> scan, line, tile;
  try {
    if (tiled) {
      tile.resize(static_cast<std::size_t>(TIFFTileSize(tif)));
      scan.resize(rowBytes * std::min(tileH, h));
    } else {
      scan.resize(static_cast<std::size_t>(need));
    }
    if (rows) line.resize(static_cast<std::size_t>(w) * 3);
    else out.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  t_failed = false;
  for (uint32_t row = 0; row < h; ++row) {
    const std::uint8_t* at = scan.data();
    if (!tiled) {
      if (TIFFReadScanline(tif, scan.data(), row, 0) < 0 || t_failed) return -1;
    } else {
      if (row % tileH == 0) {
        const uint32_t bandRows = std::min(tileH, h - row);
        const std::size_t tileRow = static_cast<std::size_t>(tileW) * samples * 2;
        for (uint32_t x0 = 0; x0 < w; x0 += tileW) {
          if (TIFFReadTile(tif, tile.data(), x0, row, 0, 0) < 0 || t_failed) return -1;
          const std::size_t bytes = static_cast<std::size_t>(std::min(tileW, w - x0)) * samples * 2;
          for (uint32_t r = 0; r < bandRows; ++r)
            std::memcpy(scan.data() + r * rowBytes + static_cast<std::size_t>(x0) * samples * 2,
                        tile.data() + r * tileRow, bytes);
        }
      }
      at = scan.data() + (row % tileH) * rowBytes;
    }
    const int y = static_cast<int>(bottomFirst ? h - 1 - row : row);
    std::uint8_t* o = rows ? line.data() : out.pixels.data() + static_cast<std::size_t>(y) * w * 3;
    const auto* v = reinterpret_cast<const uint16_t*>(at);
    for (uint32_t x = 0; x < w; ++x, v += samples) {
      const std::uint32_t k = 65535u - v[3];
      const std::uint32_t alpha = unassociated ? v[4] : 65535u;
      // (65535 - ink) x (65535 - black) x alpha, in 0..255.
      const auto channel = [&](uint16_t ink) {
        const std::uint64_t c = static_cast<std::uint64_t>(65535u - ink) * k / 65535u * alpha / 65535u;
        return static_cast<std::uint8_t>((c * 255 + 32767) / 65535);
      };
      *o++ = channel(v[2]);
      *o++ = channel(v[1]);
      *o++ = channel(v[0]);
    }
    if (rows) (*rows)(y, line.data());
  }
  return 0;
}

}  // namespace

int DecodeTiffMemory(const std::uint8_t* data, std::size_t size, CodecIMAGE& out, bool headerOnly,
                     std::uint64_t maxPixels, const CodecROWS* rows) {
  out = CodecIMAGE{};
  if (!data || size < 8) return -1;
  TIFFSetErrorHandler(Failed);
  TIFFSetWarningHandler(Silent);
  MemoryFILE file{data, size, 0};
  TIFF* tif = TIFFClientOpen("picture", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                             UnmapProc);
  if (!tif) return -1;
  int result = 0;
  uint32_t w = 0, h = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
      h == 0) {
    result = -1;
  } else if (w > 65535 || h > 65535 || static_cast<std::uint64_t>(w) * h > maxPixels) {
    result = -2;
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.channels = kCodecBgr;
    out.xResolution = Dpi(tif, TIFFTAG_XRESOLUTION, unit);
    out.yResolution = Dpi(tif, TIFFTAG_YRESOLUTION, unit);
    char message[1024];
    if (!IsCmyk16(tif) && !TIFFRGBAImageOK(tif, message)) result = -1;
    // A file too short for the picture it claims is damaged: nothing is
    // allocated for it.
    else if (!DataCanHoldRows(tif, size, w, h)) result = -1;
  }
  if (result == 0 && !headerOnly)
    result = IsCmyk16(tif) ? ReadCmyk16Rows(tif, w, h, out, rows) : ReadRows(tif, w, h, out, rows);
  TIFFClose(tif);
  if (result != 0) out = CodecIMAGE{};
  return result;
}
