#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/codecs/Codecs.h"

namespace {

struct ErrorEXIT {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool endedEarly = false;
};

void Fail(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorEXIT*>(info->err)->jump, 1); }
void Quiet(j_common_ptr) {}
// Warnings are not shown; a file whose data end before the picture does
// (the library then fills the rest with grey) is remembered as damaged.
void Warn(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorEXIT*>(info->err)->endedEarly = true;
}

int Resolution(const jpeg_decompress_struct& info, UINT16 density) {
  switch (info.density_unit) {
    case 1: return density;
    case 2: return static_cast<int>(density * 254 / 100);
    default: return 0;
  }
}

// Whether the entropy-coded data after the first scan header can hold the
// blocks the frame claims. With Huffman codes every block of a sequential
// file costs at least two bits (its DC code and an end of block or an AC
// code); a progressive file codes the DC of every block of each component at
// least once, one bit a block at the least. Arithmetic coding can spend far
// less than a bit a block, so it is not bounded here.
bool DataCanHoldBlocks(const jpeg_decompress_struct& info) {
  if (info.arith_code || !info.src) return true;
  std::uint64_t blocks = 0, largest = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const std::uint64_t n =
        static_cast<std::uint64_t>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    blocks += n;
    largest = std::max(largest, n);
  }
  const std::uint64_t bits = static_cast<std::uint64_t>(info.src->bytes_in_buffer) * 8;
  return info.progressive_mode ? bits >= largest : bits >= 2 * blocks;
}

// Everything the decoder touches after setjmp lives here, so that a jump
// back skips no destructor.
struct JpegJOB {
  jpeg_decompress_struct info{};
  ErrorEXIT error{};
  bool created = false;
  std::vector<std::uint8_t> row;  // a whole row, when only part of it is kept
};

// Decodes only the part's rows and columns: whole blocks of the first rows
// are skipped, and each row is cut to the columns holding the part.
int RunPart(JpegJOB& job, CodecIMAGE& out, const CodecPART& part) {
  jpeg_decompress_struct& info = job.info;
  std::vector<std::uint8_t>& row = job.row;
  const std::size_t channels = static_cast<std::size_t>(out.channels);
  const std::size_t stride = static_cast<std::size_t>(part.width) * channels;
  try {
    out.pixels.assign(stride * static_cast<std::size_t>(part.height), 0);
    row.resize(static_cast<std::size_t>(out.width) * channels);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != out.channels || info.output_width != static_cast<JDIMENSION>(out.width) ||
      info.output_height != static_cast<JDIMENSION>(out.height))
    return -1;
  JDIMENSION x = static_cast<JDIMENSION>(part.left), w = static_cast<JDIMENSION>(part.width);
  jpeg_crop_scanline(&info, &x, &w);
  if (x > static_cast<JDIMENSION>(part.left) || x + w < static_cast<JDIMENSION>(part.left + part.width)) return -1;
  const JDIMENSION top = static_cast<JDIMENSION>(part.top);
  if (top > 0 && jpeg_skip_scanlines(&info, top) != top) return -1;
  const std::size_t skip = static_cast<std::size_t>(static_cast<JDIMENSION>(part.left) - x) * channels;
  for (int y = 0; y < part.height; ++y) {
    JSAMPROW r = row.data();
    if (jpeg_read_scanlines(&info, &r, 1) != 1) return -1;
    std::memcpy(out.pixels.data() + stride * static_cast<std::size_t>(y), row.data() + skip, stride);
  }
  // The rows below the part are not decoded.
  jpeg_abort_decompress(&info);
  return 0;
}

int Run(JpegJOB& job, const std::uint8_t* data, std::size_t size, CodecIMAGE& out, bool headerOnly,
        std::uint64_t maxPixels, bool mayReduce, const CodecPART* part) {
  jpeg_decompress_struct& info = job.info;
  info.err = jpeg_std_error(&job.error.base);
  job.error.base.error_exit = Fail;
  job.error.base.output_message = Quiet;
  job.error.base.emit_message = Warn;
  if (setjmp(job.error.jump)) return -1;
  jpeg_create_decompress(&info);
  job.created = true;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return -1;
  const std::uint64_t w = info.image_width, h = info.image_height;
  if (w == 0 || h == 0) return -1;
  auto reduced = [](std::uint64_t v, int r) { return (v + (1u << r) - 1) >> r; };
  if (part && (part->left < 0 || part->top < 0 || part->width <= 0 || part->height <= 0 ||
               static_cast<std::uint64_t>(part->left) + part->width > w ||
               static_cast<std::uint64_t>(part->top) + part->height > h))
    return -1;
  int reduction = 0;
  while (!part && mayReduce && reduction < 3 && reduced(w, reduction) * reduced(h, reduction) > maxPixels) ++reduction;
  const std::uint64_t kept = part ? static_cast<std::uint64_t>(part->width) * part->height
                                  : reduced(w, reduction) * reduced(h, reduction);
  if (w > 65535 || h > 65535 || kept > maxPixels) return -2;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.reduction = reduction;
  out.xResolution = Resolution(info, info.X_density);
  out.yResolution = Resolution(info, info.Y_density);
  bool inverted = false;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      out.channels = kCodecGrey;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      out.channels = kCodecCmyk;
      // Files written with the Adobe marker store ink inverted.
      inverted = info.saw_Adobe_marker;
      break;
    default:
      info.out_color_space = JCS_EXT_BGR;
      out.channels = kCodecBgr;
      break;
  }
  // A file too short for the picture it claims is damaged: nothing is
  // allocated for it.
  if (!DataCanHoldBlocks(info)) return -1;
  if (headerOnly) return 0;
  if (part) {
    const int result = RunPart(job, out, *part);
    if (result != 0) return result;
  } else {
    const std::uint64_t rw = reduced(w, reduction), rh = reduced(h, reduction);
    const std::size_t stride = static_cast<std::size_t>(rw) * out.channels;
    try {
      out.pixels.assign(stride * rh, 0);
    } catch (const std::bad_alloc&) {
      return -3;
    }
    info.scale_num = 1;
    info.scale_denom = 1u << reduction;
    jpeg_start_decompress(&info);
    if (info.output_components != out.channels || info.output_width != rw || info.output_height != rh) return -1;
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = out.pixels.data() + stride * info.output_scanline;
      if (jpeg_read_scanlines(&info, &row, 1) != 1) return -1;
    }
    jpeg_finish_decompress(&info);
  }
  if (job.error.endedEarly) return -1;
  if (inverted)
    for (std::uint8_t& v : out.pixels) v = static_cast<std::uint8_t>(255 - v);
  return 0;
}

}  // namespace

int DecodeJpegMemory(const std::uint8_t* data, std::size_t size, CodecIMAGE& out, bool headerOnly,
                     std::uint64_t maxPixels, bool mayReduce, const CodecPART* part) {
  out = CodecIMAGE{};
  if (!data || size < 4) return -1;
  auto* job = new (std::nothrow) JpegJOB;
  if (!job) return -3;
  const int result = Run(*job, data, size, out, headerOnly, maxPixels, mayReduce, part);
  if (job->created) jpeg_destroy_decompress(&job->info);
  delete job;
  if (result != 0) out = CodecIMAGE{};
  return result;
}
