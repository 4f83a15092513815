// Decoding whole FLC and GIF animations: our decoders against libavcodec's
// flic decoder and giflib on the same files. Each run opens the file and
// decodes every frame; the frames stay in memory (no drawing).
#include <benchmark/benchmark.h>

extern "C" {
#include <gif_lib.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "media/anim/FlcDecoder.h"
#include "media/anim/GifDecoder.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "tests/support/AnimWriters.h"

namespace {

using namespace qztest;

// Pictures computed by formula are written once as an FLC and a GIF file in a temporary folder,
// and each benchmark opens, decodes and closes one of them on every iteration. The first call of
// Files() does the writing, ahead of the timing loop. Items processed count frames, so the
// reported rates are frames per second.
constexpr int kWidth = 320, kHeight = 200, kFrames = 60;

// A picture that changes in bands from frame to frame, as animations do:
// the deltas carry part of every row.
Bytes Picture(int k) {
  // One palette index a pixel, row after row without padding.
  Bytes p(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Diagonal bands with indices 0 to 31, which drift as k grows.
      int v = ((x + 3 * k) / 8 + (y + k) / 6) % 32;
      // Tiles of 40 pixels on every fifth diagonal get a busier pattern with indices 64 to 111.
      // For k = 0 the tile at (0, 0) has it, while (40, 0) keeps its band index 5; the next frame
      // moves the pattern to other tiles.
      if ((x / 40 + y / 40 + k) % 5 == 0) v = 64 + (x * y + k) % 48;
      p[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(v);
    }
  return p;
}

std::vector<RGB> Colours() {
  std::vector<RGB> colours(256);
  // The blue value wraps at 256: colour 37 gets 37, 218 and 259 - 256 = 3.
  for (int i = 0; i < 256; ++i)
    colours[i] = RGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
  return colours;
}

struct FILES {
  std::string dir, flc, gif;
  FILES() {
    // Both of our decoder benchmarks fetch their path through this object, so the backend is set
    // before they open a file.
    SetBackend(std::make_unique<HeadlessBackend>());
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a literal.
    char pattern[] = "/tmp/qzanimbenchXXXXXX";
    dir = mkdtemp(pattern);
    std::vector<Bytes> pics;
    for (int k = 0; k < kFrames; ++k) pics.push_back(Picture(k));
    std::vector<FlicFRAME> frames;
    // The first frame has no predecessor to differ from, so it carries the palette and the whole
    // picture.
    frames.push_back({{ColourChunk(0, Colours()), ByteRunChunk(pics[0], kWidth, kHeight)}});
    // Odd frames use word deltas and even ones byte deltas, 30 and 29 of them, so a run covers
    // both kinds. Each delta is built against the picture just before it, so the frames only
    // decode properly in order.
    for (int k = 1; k < kFrames; ++k)
      frames.push_back({{k % 2 ? WordDeltaChunk(pics[k - 1], pics[k], kWidth, kHeight)
                               : ByteDeltaChunk(pics[k - 1], pics[k], kWidth, kHeight)}});
    flc = dir + "/bands.flc";
    WriteFileBytes(flc, FlicFile(0xAF12, kWidth, kHeight, 40, frames));
    GifSPEC spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.globalColours = Colours();
    for (int k = 0; k < kFrames; ++k) {
      GifIMAGE image;
      image.width = kWidth;
      image.height = kHeight;
      // Each image covers the full screen area, unlike the FLC frames, which are stored as deltas.
      image.pixels = pics[k];
      image.hasControl = true;
      image.delay = 4;
      spec.images.push_back(image);
    }
    gif = dir + "/bands.gif";
    WriteFileBytes(gif, GifFile(spec));
  }
  ~FILES() { std::filesystem::remove_all(dir); }
};

const FILES& Files() {
  // Built on first use and destroyed at normal program exit, which removes the folder and both
  // files.
  static FILES files;
  return files;
}

void BM_FlcDecodeOurs(benchmark::State& state) {
  const std::string& path = Files().flc;
  for (auto _ : state) {
    flcFILE* f = flcOpen(path.c_str(), 300000, 0, 0);
    RECT changed{};
    // The first frame is fetched by its own call and counted as 1; the loop then stops at 60
    // frames or at the first failure, without asking for a frame past the last.
    int frames = flcFirstFrame(f, &changed) == 0 ? 1 : 0;
    while (frames < kFrames && flcNextFrame(f, 0, &changed) == 0) ++frames;
    if (frames != kFrames) state.SkipWithError("our FLC decoder stopped early");
    flcClose(f);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlcDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_FlcDecodeAvcodec(benchmark::State& state) {
  const std::string& path = Files().flc;
  for (auto _ : state) {
    AVFormatContext* fmt = nullptr;
    // The format is named, so libavformat need not probe the file for it.
    if (avformat_open_input(&fmt, path.c_str(), av_find_input_format("flic"), nullptr) < 0) {
      state.SkipWithError("libavformat cannot open the file");
      break;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The stream's parameters, picture size and header data among them, must be in the context
    // before the codec is opened.
    avcodec_parameters_to_context(ctx, fmt->streams[0]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      // A packet need not yield exactly one frame, so the decoder is drained until it has none
      // ready.
      if (avcodec_send_packet(ctx, pkt) == 0)
        while (avcodec_receive_frame(ctx, frame) == 0) ++frames;
      // Each read hands over a new reference to packet data, which must be dropped before the
      // packet is used again.
      av_packet_unref(pkt);
    }
    benchmark::DoNotOptimize(frames);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlcDecodeAvcodec)->Unit(benchmark::kMillisecond);

void BM_GifDecodeOurs(benchmark::State& state) {
  const std::string& path = Files().gif;
  for (auto _ : state) {
    GifFILE gif;
    if (gif.Open(path.c_str(), 0, 0) != 0) {
      state.SkipWithError("our GIF decoder cannot open the file");
      break;
    }
    RECT changed{};
    // Rewind delivers the first image, so it counts as one frame and NextImage supplies the other
    // 59.
    int frames = gif.Rewind(&changed) == 0 ? 1 : 0;
    while (frames < kFrames && gif.NextImage(0, &changed) == 0) ++frames;
    if (frames != kFrames) state.SkipWithError("our GIF decoder stopped early");
    gif.Close();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GifDecodeOurs)->Unit(benchmark::kMillisecond);

// giflib decodes every image's pixels (DGifSlurp); it composes no frames,
// which our decoder does as well (disposal into the screen picture).
void BM_GifDecodeGiflib(benchmark::State& state) {
  const std::string& path = Files().gif;
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // The order of the tests matters: a null file is caught first, and the image count is complete
    // only after DGifSlurp has read the file.
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) state.SkipWithError("giflib failed");
    // Closing also frees the images that DGifSlurp kept, so memory does not grow from one
    // iteration to the next.
    if (gif) DGifCloseFile(gif, &error);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GifDecodeGiflib)->Unit(benchmark::kMillisecond);

}  // namespace
