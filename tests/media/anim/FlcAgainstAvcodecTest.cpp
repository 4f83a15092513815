// Our FLI/FLC frames against libavcodec's flic decoder on the same files.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/anim/FlcDecoder.h"
#include "tests/media/anim/AnimTestFiles.h"

using namespace qztest;

namespace {

// Every frame that libavcodec decodes, as top-down rows of width bytes.
std::vector<Bytes> ReferenceFrames(const std::string& path, int width, int height) {
  std::vector<Bytes> frames;
  AVFormatContext* fmt = nullptr;
  // A file that cannot be opened gives an empty list, which the caller's size check then turns
  // into a failure.
  if (avformat_open_input(&fmt, path.c_str(), av_find_input_format("flic"), nullptr) < 0) return frames;
  avformat_find_stream_info(fmt, nullptr);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, fmt->streams[0]->codecpar);
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (avcodec_send_packet(ctx, pkt) == 0) {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        Bytes rows(static_cast<std::size_t>(width) * height);
        // Each row is copied on its own because linesize[0] is the decoder's stride and may be
        // larger than width.
        for (int y = 0; y < height; ++y)
          std::memcpy(&rows[static_cast<std::size_t>(y) * width], frame->data[0] + y * frame->linesize[0], width);
        frames.push_back(rows);
      }
    }
    // The packet is reused by the next read, so its data is released first.
    av_packet_unref(pkt);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return frames;
}

// Picture k: runs of up to four equal values from 0 to 8, broken by single values from 40 to 44,
// so that encoders meet both runs and literals. With k = 1, pixel (5, 2) starts as 6 / 4 + 2 / 3 =
// 1, but 5 * 2 + 1 = 11 divides by 11, so it becomes 40.
Bytes Pattern(int w, int h, int k) {
  Bytes p(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = ((x + k) / 4 + (y * k) / 3) % 9;
      if ((x * y + k) % 11 == 0) v = 40 + (x % 5);
      p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(v);
    }
  return p;
}

}  // namespace

TEST(FlcAgainstAvcodec, FramesMatchForEveryDeltaKind) {
  AnimTEMP temp;
  UseHeadlessClock();
  // Widths that are multiples of four: for other widths libavcodec skips copy
  // chunks of unpadded rows and puts the last-pixel byte of word deltas into
  // the row padding (odd widths are checked against the pictures themselves
  // in the decoder's own tests).
  for (int width : {32, 20}) {
    const int height = 24;
    std::vector<RGB> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = RGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), 9};
    std::vector<Bytes> pics;
    std::vector<FlicFRAME> frames;
    for (int k = 0; k < 7; ++k) pics.push_back(Pattern(width, height, k));
    // Each delta is built from the picture just before it, so a wrong frame also spoils the deltas
    // that follow, until a copy or byte run frame replaces the whole picture.
    frames.push_back({{ColourChunk(0, colours), ByteRunChunk(pics[0], width, height)}});
    frames.push_back({{WordDeltaChunk(pics[0], pics[1], width, height)}});
    frames.push_back({{ByteDeltaChunk(pics[1], pics[2], width, height)}});
    frames.push_back({{CopyChunk(pics[3])}});
    frames.push_back({{WordDeltaChunk(pics[3], pics[4], width, height)}});
    frames.push_back({{ByteRunChunk(pics[5], width, height)}});
    frames.push_back({{ByteDeltaChunk(pics[5], pics[6], width, height)}});
    std::string path = temp.Write("diff.flc", FlicFile(0xAF12, width, height, 40, frames));
    std::vector<Bytes> ref = ReferenceFrames(path, width, height);
    // The loop below runs over ref, so without this check an empty reference would pass.
    ASSERT_EQ(ref.size(), frames.size()) << "width " << width;
    std::unique_ptr<flcFILE, void (*)(flcFILE*)> f(flcOpen(path.c_str(), 300000, 0, 0), flcClose);
    ASSERT_TRUE(f);
    for (std::size_t i = 0; i < ref.size(); ++i) {
      int r = i == 0 ? flcFirstFrame(f.get(), nullptr) : flcNextFrame(f.get(), 0, nullptr);
      ASSERT_EQ(r, 0) << i;
      Bytes ours(static_cast<std::size_t>(width) * height);
      // pixelBits holds the bottom row first: with height 24, top row 0 is read from stored row
      // 23.
      for (int y = 0; y < height; ++y)
        std::memcpy(&ours[static_cast<std::size_t>(y) * width],
                    f->pixelBits + static_cast<std::size_t>(height - 1 - y) * f->RowBytes(), width);
      EXPECT_EQ(ours, ref[i]) << "width " << width << " frame " << i;
      // Comparing with the source picture as well shows a mistake that both decoders make alike.
      EXPECT_EQ(ours, pics[i]) << "width " << width << " frame " << i;
    }
  }
}
