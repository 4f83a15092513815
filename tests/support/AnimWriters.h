// Writers of FLIC (FLI/FLC) and GIF animation files for tests: one builder
// per FLIC chunk type, and a GIF writer with its own LZW encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

using Bytes = std::vector<std::uint8_t>;

// ---- FLIC ----

struct FlicCHUNK {
  std::uint16_t type;
  Bytes data;  // without the 6-byte chunk header
};

struct FlicFRAME {
  std::vector<FlicCHUNK> chunks;
  bool prefix = false;  // written with the prefix frame type 0xF100
};

// type 0xAF11 (FLI) or 0xAF12 (FLC); frameCount is written as given (the
// ring frame is one of the frames when the caller adds it).
Bytes FlicFile(std::uint16_t type, int width, int height, std::uint32_t speed, const std::vector<FlicFRAME>& frames,
               int frameCount = -1);

// Chunk builders. Pixels are rows top-down, width bytes each.
struct RGB {
  std::uint8_t r, g, b;
};
// One packet of colours starting at index `first` (type 4, or type 11 when
// sixtyFour: the values are written as given).
FlicCHUNK ColourChunk(int first, const std::vector<RGB>& colours, bool sixtyFour = false);
FlicCHUNK BlackChunk();
FlicCHUNK CopyChunk(const Bytes& pixels);
FlicCHUNK ByteRunChunk(const Bytes& pixels, int width, int height);
// Byte delta (type 12) of the rows that differ from `before`.
FlicCHUNK ByteDeltaChunk(const Bytes& before, const Bytes& after, int width, int height);
// Word delta (type 7) of rows that differ, in pairs of pixels; odd widths
// carry their last pixel in a last-pixel word.
FlicCHUNK WordDeltaChunk(const Bytes& before, const Bytes& after, int width, int height);
FlicCHUNK RawChunk(std::uint16_t type, const Bytes& data);

// ---- GIF ----

struct GifIMAGE {
  int left = 0, top = 0, width = 0, height = 0;
  Bytes pixels;                // width x height indices, rows top-down
  std::vector<RGB> localColours;  // empty: none; else 2^n entries
  bool interlaced = false;
  // Graphic control extension written before the image when hasControl.
  bool hasControl = false;
  int disposal = 0;
  int delay = 0;  // 1/100 s
  int transparentIndex = -1;
  int minCodeSize = 0;  // 0: from the colour count
  bool clearEvery = false;  // a clear code before every pixel run of 200
};

struct GifSPEC {
  std::string version = "89a";
  int width = 0, height = 0;
  std::vector<RGB> globalColours;  // empty: none; else 2^n entries
  int background = 0;
  std::vector<GifIMAGE> images;
  bool comment = false;      // a comment extension before the first image
  bool application = false;  // an application extension (looping) first
};

Bytes GifFile(const GifSPEC& spec);
// The LZW data of one image (the code size byte, sub-blocks, terminator).
Bytes GifLzw(const Bytes& pixels, int minCodeSize, bool clearEvery = false);

bool WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace qztest
