// Decoding a 1024 x 768 picture from memory: our JPEG and Windows-bitmap
// readers next to libjpeg-turbo's own decode and ImageMagick's (its wand
// library, reached at run time when it is installed). Each of our runs
// reports "vs_libjpeg" or "vs_magick": our time divided by theirs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/import/NativeReader.h"

namespace {

// One generated picture is turned into a JPEG and a bitmap file in memory, each built once and
// then shared by the benchmarks. The decode helpers read the steady clock themselves and return
// seconds, so the benchmarks report manual time and building the inputs stays outside it. In the
// comparison benchmark the other libraries decode the same bytes within the same iteration, and
// the summed times give the ratios.
constexpr int kW = 1024, kH = 768;
using Bytes = std::vector<std::uint8_t>;

// A picture with smooth areas and edges, blue, green, red.
Bytes Pixels() {
  // Three bytes a pixel without row padding; at 1024 pixels a row is 3072 bytes, a multiple of 4,
  // so the bitmap writer can copy rows unchanged.
  Bytes p(static_cast<std::size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * kW + x) * 3];
      // With these sizes both ramps just fill a byte: 1023 / 4 and 767 / 3 are both 255. A larger
      // picture would wrap in the cast and add edges.
      q[0] = static_cast<std::uint8_t>(x / 4);
      q[1] = static_cast<std::uint8_t>(y / 3);
      // Squares of 32 pixels alternate: at (40, 10) the sum is 1 + 0, odd, giving 220; at (40, 40)
      // it is 2, giving 40.
      q[2] = static_cast<std::uint8_t>(((x / 32 + y / 32) & 1) ? 220 : 40);
    }
  return p;
}

Bytes Jpeg() {
  const Bytes pixels = Pixels();
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  // The error manager has to be in place before the compressor is created, since creation can
  // already report errors. The standard one ends the process on a fatal error.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer and size 0, libjpeg allocates the buffer itself and leaves
  // freeing it to the caller.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  // The defaults set next are derived from the input colour space, so it must be given before
  // them.
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(&pixels[static_cast<std::size_t>(c.next_scanline) * kW * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only once compression has finished, so the copy comes after
  // that.
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// Stores v lowest byte first, as bitmap headers need: 1024 becomes 00 04 00 00. The four bytes
// must already exist in b, as the index is not checked.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes Bmp() {
  const Bytes pixels = Pixels();
  // 14 bytes of file header and 40 of picture header; the pixels follow at offset 54.
  Bytes b(54, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, kW);
  Put32(b, 22, kH);
  // Both are 16-bit fields whose high byte stays zero: one plane, 24 bits a pixel.
  b[26] = 1, b[28] = 24;
  // A positive height in the header means the bottom row is stored first.
  for (int y = kH - 1; y >= 0; --y)
    b.insert(b.end(), pixels.begin() + static_cast<long>(static_cast<std::size_t>(y) * kW * 3),
             pixels.begin() + static_cast<long>(static_cast<std::size_t>(y + 1) * kW * 3));
  // The file size is known only after the rows are appended: 54 + 2359296 = 2359350.
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

const Bytes& JpegFile() {
  static const Bytes b = Jpeg();
  return b;
}
const Bytes& BmpFile() {
  static const Bytes b = Bmp();
  return b;
}

double DecodeLibjpeg(const Bytes& file, Bytes& out) {
  const auto t0 = std::chrono::steady_clock::now();
  jpeg_decompress_struct d{};
  jpeg_error_mgr e{};
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  // Reading the header sets a default output colour space, so the override must come after it and
  // before decompression starts.
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  // The output size is settled by starting the decompressor. A caller that passes the same buffer
  // again pays for its allocation only the first time.
  out.resize(static_cast<std::size_t>(d.output_width) * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[static_cast<std::size_t>(d.output_scanline) * d.output_width * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ImageMagick's wand library, declared here as the few calls used.
struct MagickWAND {
  void (*Genesis)() = nullptr;
  void* (*New)() = nullptr;
  void* (*Destroy)(void*) = nullptr;
  unsigned (*ReadBlob)(void*, const void*, std::size_t) = nullptr;
  unsigned (*Export)(void*, long, long, std::size_t, std::size_t, const char*, int, void*) = nullptr;
  bool ok = false;
  MagickWAND() {
    // The handle is not closed, so the function pointers stay valid until the program ends.
    void* lib = dlopen("libMagickWand-6.Q16.so.6", RTLD_NOW);
    if (!lib) return;
    Genesis = reinterpret_cast<void (*)()>(dlsym(lib, "MagickWandGenesis"));
    New = reinterpret_cast<void* (*)()>(dlsym(lib, "NewMagickWand"));
    Destroy = reinterpret_cast<void* (*)(void*)>(dlsym(lib, "DestroyMagickWand"));
    ReadBlob = reinterpret_cast<unsigned (*)(void*, const void*, std::size_t)>(dlsym(lib, "MagickReadImageBlob"));
    Export = reinterpret_cast<unsigned (*)(void*, long, long, std::size_t, std::size_t, const char*, int, void*)>(
        dlsym(lib, "MagickExportImagePixels"));
    // A single missing symbol leaves ok false. Genesis must run before the other wand calls.
    ok = Genesis && New && Destroy && ReadBlob && Export;
    if (ok) Genesis();
  }
};

constexpr int kCharPixel = 1;  // the storage type of one byte per channel

double DecodeMagick(const Bytes& file, Bytes& out) {
  // Loaded on the first call, before the clock starts; a negative result tells the caller that the
  // library could not be used.
  static MagickWAND wand;
  if (!wand.ok) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  void* w = wand.New();
  wand.ReadBlob(w, file.data(), file.size());
  out.resize(static_cast<std::size_t>(kW) * kH * 3);
  wand.Export(w, 0, 0, kW, kH, "BGR", kCharPixel, out.data());
  wand.Destroy(w);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double DecodeOurs(RasterDECODER decoder, const Bytes& file) {
  const auto t0 = std::chrono::steady_clock::now();
  RasterPICTURE p;
  DecodePicture(decoder, file.data(), file.size(), p, false);
  benchmark::DoNotOptimize(p.pixels.data());
  // The time is taken before p is destroyed, so releasing the picture is not counted.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// range(0): 0 JPEG, 1 bitmap.
void BM_DecodeOurs(benchmark::State& state) {
  const bool jpeg = state.range(0) == 0;
  const Bytes& file = jpeg ? JpegFile() : BmpFile();
  double ours = 0, libjpeg = 0, magick = 0;
  Bytes scratch;
  int n = 0;
  for (auto _ : state) {
    const double t = DecodeOurs(jpeg ? DecodeJpeg : DecodeBmp, file);
    state.SetIterationTime(t);
    ours += t;
    state.PauseTiming();
    if (jpeg) libjpeg += DecodeLibjpeg(file, scratch);
    // Without the library each iteration adds -1, so the sum stays below zero and the check after
    // the loop leaves the counter out.
    magick += DecodeMagick(file, scratch);
    ++n;
    state.ResumeTiming();
  }
  // A ratio of totals, not a mean of ratios: 0.9 s against 0.6 s gives 1.5, and below 1 our reader
  // is the faster.
  if (jpeg && libjpeg > 0) state.counters["vs_libjpeg"] = ours / libjpeg;
  if (magick > 0) state.counters["vs_magick"] = ours / magick;
  state.SetLabel(jpeg ? "jpeg 1024x768" : "bmp 1024x768");
}
BENCHMARK(BM_DecodeOurs)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeLibjpeg(benchmark::State& state) {
  Bytes out;
  // The file is an argument, so it is built before the helper starts its clock.
  for (auto _ : state) state.SetIterationTime(DecodeLibjpeg(JpegFile(), out));
}
BENCHMARK(BM_DecodeLibjpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeMagick(benchmark::State& state) {
  const bool jpeg = state.range(0) == 0;
  Bytes out;
  for (auto _ : state) {
    const double t = DecodeMagick(jpeg ? JpegFile() : BmpFile(), out);
    // After an error is reported the loop must be left, and a negative time must not reach the
    // timer.
    if (t < 0) {
      state.SkipWithError("ImageMagick's wand library is not installed");
      break;
    }
    state.SetIterationTime(t);
  }
}
BENCHMARK(BM_DecodeMagick)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
