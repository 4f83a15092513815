// PNG files of surfaces: the headless frames, and reading them back in tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Surface.h"

// Writes surfaces as PNG files again and again with memory made once: the
// encoder's and the compressor's state come from a block kept from one file
// to the next, rows are converted in a buffer kept as well, and the file is
// written without a stream of the C library. So frames go on being written
// when the rest of the program has taken all the memory there is (only a
// wider surface than any before needs more).
class PngWRITER {
 public:
  PngWRITER();
  PngWRITER(const PngWRITER&) = delete;
  PngWRITER& operator=(const PngWRITER&) = delete;
  ~PngWRITER();
  // Has the rows of surfaces up to this wide now; false when memory ran out.
  bool Reserve(int width);
  // As WritePngFile below.
  bool Write(const char* path, const GdiSurface& surface);

  // The encoder's memory (the library's allocation hooks).
  void* Take(std::size_t bytes);
  void Give(void* block);

 private:
  std::unique_ptr<unsigned char[]> block_;
  std::size_t blockBytes_ = 0;
  std::size_t used_ = 0;
  std::vector<unsigned char> row_;
};

// Writes the surface as 8-bit RGB. Answers false (and writes a message to
// standard error, and removes what was written of the file) when the file
// cannot be written whole.
bool WritePngFile(const std::string& path, const GdiSurface& surface);

// Reads an 8-bit RGB or RGBA PNG (other forms are converted) into the
// surface as 0x00RRGGBB. Answers false for a missing or damaged file.
bool ReadPngFile(const std::string& path, GdiSurface& surface);
