#include "platform/backend/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Why libpng gave up on a file, kept by its error handler before it jumps
// back out of the library.
struct PngFAILURE {
  char why[160] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFAILURE*>(png_get_error_ptr(png));
  if (failure) std::snprintf(failure->why, sizeof failure->why, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// Warnings come with the errors they lead to; they are not printed apart.
void OnPngWarning(png_structp, png_const_charp) {}

// Writes the image; false with the reason in why.
bool WritePng(std::FILE* f, const GdiSurface& surface, PngFAILURE& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, &OnPngError, &OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(failure.why, sizeof failure.why, "out of memory");
    return false;
  }
  // Made before the jump point, so that no object with a destructor lies
  // between it and the library's jump.
  auto* row = static_cast<png_bytep>(std::malloc(static_cast<std::size_t>(surface.width) * 3));
  if (!row) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(failure.why, sizeof failure.why, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::free(row);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    const std::uint32_t* src = surface.Row(y);
    for (int x = 0; x < surface.width; ++x) {
      row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::free(row);
  return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const GdiSurface& surface) {
  if (surface.width <= 0 || surface.height <= 0) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "qzplayer: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  PngFAILURE failure;
  bool written = WritePng(f, surface, failure);
  if (written && (std::fflush(f) != 0 || std::ferror(f))) {
    written = false;
    std::snprintf(failure.why, sizeof failure.why, "%s", std::strerror(errno));
  }
  if (std::fclose(f) != 0 && written) {
    written = false;
    std::snprintf(failure.why, sizeof failure.why, "%s", std::strerror(errno));
  }
  if (written) return true;
  // No part of an image stays behind to be taken for a frame.
  std::remove(path.c_str());
  std::fprintf(stderr, "qzplayer: cannot write %s: %s\n", path.c_str(), failure.why[0] ? failure.why : "error");
  return false;
}

bool ReadPngFile(const std::string& path, GdiSurface& surface) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || png_get_rowbytes(png, info) != w * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  surface.Resize(static_cast<int>(w), static_cast<int>(h));
  row.resize(static_cast<std::size_t>(w) * 4);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    std::uint32_t* dst = surface.Row(static_cast<int>(y));
    for (png_uint_32 x = 0; x < w; ++x) {
      dst[x] = (static_cast<std::uint32_t>(row[x * 4]) << 16) | (static_cast<std::uint32_t>(row[x * 4 + 1]) << 8) |
               row[x * 4 + 2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}
