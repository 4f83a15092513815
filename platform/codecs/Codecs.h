// Decoders of the two picture formats the platform's libraries read for us:
// JPEG (libjpeg-turbo) and TIFF (libtiff). Both work on a file held in
// memory and deliver top-down rows. Nothing above the platform layer sees
// the libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Channel layouts of a decoded picture.
enum : int {
  kCodecGrey = 1,  // one byte a pixel
  kCodecBgr = 3,   // blue, green, red
  kCodecCmyk = 4,  // cyan, magenta, yellow, black (0 no ink)
};

struct CodecIMAGE {
  int width = 0;
  int height = 0;
  int channels = 0;     // a kCodec value
  int xResolution = 0;  // dots per inch, 0 when the file names none
  int yResolution = 0;
  // The rows hold the picture reduced by 2^reduction each way (the sides
  // rounded up), each pixel standing for a block of the picture.
  int reduction = 0;
  std::vector<std::uint8_t> pixels;  // rows of width x channels bytes (reduced), top row first
};

// Both answer 0 or a negative error: -1 not a file of the format or damaged,
// -2 larger than maxPixels (or a side above 65535), -3 no memory. With
// headerOnly set only the size, layout and resolution are filled.
// With mayReduce, a JPEG picture larger than maxPixels is decoded reduced
// (by the library's scaled inverse transform, by 2, 4 or 8 each way) to the
// least reduction that fits, and only one beyond that is refused.
// With part given (within the picture), only that part is decoded, at full
// size: the rows hold part->width x part->height pixels, and the bound
// applies to the part alone.
struct CodecPART {
  int left = 0, top = 0, width = 0, height = 0;
};
int DecodeJpegMemory(const std::uint8_t* data, std::size_t size, CodecIMAGE& out, bool headerOnly,
                     std::uint64_t maxPixels, bool mayReduce = false, const CodecPART* part = nullptr);
// A TIFF picture is decoded a few strips or tiles at a time; with rows
// given, each row is handed to it (its number, then width x 3 bytes blue,
// green, red), top row first, and no pixels are kept.
using CodecROWS = std::function<void(int y, const std::uint8_t* bgr)>;
int DecodeTiffMemory(const std::uint8_t* data, std::size_t size, CodecIMAGE& out, bool headerOnly,
                     std::uint64_t maxPixels, const CodecROWS* rows = nullptr);
