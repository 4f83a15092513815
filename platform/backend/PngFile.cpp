#include "platform/backend/PngFile.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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

// The encoder's and the compressor's state at the compression level used:
// the compressor's window, hash chains and pending output (about 260 KB),
// the library's own records and its output buffer; the rows it keeps for
// choosing a filter are counted by width.
constexpr std::size_t kEncoderBytes = std::size_t{320} << 10;
constexpr std::size_t kBytesPerPixelOfWidth = 4 * 3 + 16;
constexpr std::size_t kOutputBytes = std::size_t{64} << 10;

// The file being written: its descriptor and the bytes not yet written.
struct PngSINK {
  int fd = -1;
  unsigned char* buffer = nullptr;
  std::size_t used = 0;
};

bool WriteAll(int fd, const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

void FlushSink(png_structp png) {
  auto* sink = static_cast<PngSINK*>(png_get_io_ptr(png));
  if (!WriteAll(sink->fd, sink->buffer, sink->used)) png_error(png, std::strerror(errno));
  sink->used = 0;
}

void WriteToSink(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<PngSINK*>(png_get_io_ptr(png));
  if (sink->used + n > kOutputBytes) FlushSink(png);
  if (n > kOutputBytes) {
    if (!WriteAll(sink->fd, data, n)) png_error(png, std::strerror(errno));
    return;
  }
  std::memcpy(sink->buffer + sink->used, data, n);
  sink->used += n;
}

png_voidp TakeForPng(png_structp png, png_alloc_size_t bytes) {
  return static_cast<PngWRITER*>(png_get_mem_ptr(png))->Take(bytes);
}

void GiveForPng(png_structp png, png_voidp block) { static_cast<PngWRITER*>(png_get_mem_ptr(png))->Give(block); }

// Writes the image through the writer's memory; false with the reason in why.
bool WritePng(PngWRITER& writer, PngSINK& sink, unsigned char* row, const GdiSurface& surface,
              PngFAILURE& failure) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &failure, &OnPngError, &OnPngWarning, &writer,
                                              &TakeForPng, &GiveForPng);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(failure.why, sizeof failure.why, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, &WriteToSink, &FlushSink);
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
  FlushSink(png);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PngWRITER::PngWRITER() = default;

PngWRITER::~PngWRITER() = default;

bool PngWRITER::Reserve(int width) {
  const std::size_t w = static_cast<std::size_t>(std::max(0, width));
  const std::size_t bytes = kOutputBytes + kEncoderBytes + w * kBytesPerPixelOfWidth;
  try {
    if (row_.size() < w * 3) row_.resize(w * 3);
    if (!block_ || blockBytes_ < bytes) {
      block_.reset();
      block_.reset(new unsigned char[bytes]);
      blockBytes_ = bytes;
    }
  } catch (const std::bad_alloc&) {
    blockBytes_ = block_ ? blockBytes_ : 0;
    return false;
  }
  return true;
}

void* PngWRITER::Take(std::size_t bytes) {
  // Blocks are handed out in order from the kept block (everything the
  // encoder took is given back when a file is done); past its end, from
  // the heap.
  const std::size_t at = (used_ + 15) & ~std::size_t{15};
  if (block_ && at + bytes <= blockBytes_ && at + bytes >= at) {
    used_ = at + bytes;
    return block_.get() + at;
  }
  return std::malloc(bytes);
}

void PngWRITER::Give(void* block) {
  auto* p = static_cast<unsigned char*>(block);
  if (block_ && p >= block_.get() && p < block_.get() + blockBytes_) return;
  std::free(block);
}

bool PngWRITER::Write(const char* path, const GdiSurface& surface) {
  if (surface.width <= 0 || surface.height <= 0) return false;
  PngFAILURE failure;
  // A wider surface than any before needs rows (and encoder rows) of its
  // own; the output buffer leads the kept block.
  if (!Reserve(surface.width) || row_.size() < static_cast<std::size_t>(surface.width) * 3) {
    std::fprintf(stderr, "qzplayer: cannot write %s: out of memory\n", path);
    return false;
  }
  PngSINK sink;
  sink.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sink.fd < 0) {
    std::fprintf(stderr, "qzplayer: cannot write %s: %s\n", path, std::strerror(errno));
    return false;
  }
  sink.buffer = block_.get();
  used_ = kOutputBytes;
  bool written = WritePng(*this, sink, row_.data(), surface, failure);
  used_ = kOutputBytes;
  if (::close(sink.fd) != 0 && written) {
    written = false;
    std::snprintf(failure.why, sizeof failure.why, "%s", std::strerror(errno));
  }
  if (written) return true;
  // No part of an image stays behind to be taken for a frame.
  ::unlink(path);
  std::fprintf(stderr, "qzplayer: cannot write %s: %s\n", path, failure.why[0] ? failure.why : "error");
  return false;
}

bool WritePngFile(const std::string& path, const GdiSurface& surface) {
  PngWRITER writer;
  return writer.Write(path.c_str(), surface);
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
