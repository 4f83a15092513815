// qz_videnc: writes short test videos with FFmpeg's own encoders, so that
// the video tests and the demo play files made by a real encoder.
//
//   qz_videnc OUT CODEC FRAMES FPS WIDTH HEIGHT [tone]
//
// CODEC is "mjpeg" (an AVI file), "mjpeg-mov" (a QuickTime movie), "mpeg4"
// (MPEG-4 part 2 in an AVI file), "raw" (uncompressed 24-bit rows in an AVI
// file) or "mpeg1" (an MPEG program stream). Frame
// k is filled with colour k of a fixed table, with a white bar that moves
// one step per frame; "tone" adds a 440 Hz sound stream (PCM in AVI, MPEG
// layer II in MPEG).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// The colour of frame k (0xRRGGBB); the tests read the same table.
unsigned FrameColour(int k) {
  static const unsigned kTable[] = {0xD02020, 0x20B040, 0x2040D0, 0xE0C020, 0x20C0C0,
                                    0xC020C0, 0x808080, 0xF08040, 0x4080F0, 0x60E060};
  return kTable[k % 10];
}

int Fail(const char* what) {
  std::fprintf(stderr, "qz_videnc: %s\n", what);
  return 1;
}

bool Send(AVCodecContext* ctx, AVFrame* frame, AVFormatContext* fmt, AVStream* st, AVPacket* pkt) {
  if (avcodec_send_frame(ctx, frame) < 0) return false;
  while (avcodec_receive_packet(ctx, pkt) == 0) {
    av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) return Fail("usage: qz_videnc OUT mjpeg|mjpeg-mov|mpeg4|raw|mpeg1 FRAMES FPS WIDTH HEIGHT [tone]");
  const std::string out = argv[1];
  const std::string kind = argv[2];
  const bool mov = kind == "mjpeg-mov", mpeg4 = kind == "mpeg4", raw = kind == "raw";
  const bool mjpeg = kind == "mjpeg" || mov;
  const bool avi = mjpeg || mpeg4 || raw;
  if (!avi && kind != "mpeg1") return Fail("unknown codec");
  const int frames = std::atoi(argv[3]), fps = std::atoi(argv[4]);
  const int width = std::atoi(argv[5]) & ~1, height = std::atoi(argv[6]) & ~1;
  const bool tone = argc > 7 && std::strcmp(argv[7], "tone") == 0;
  if (frames <= 0 || fps <= 0 || width <= 0 || height <= 0) return Fail("bad numbers");
  av_log_set_level(AV_LOG_ERROR);

  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, mov ? "mov" : avi ? "avi" : "mpeg", out.c_str()) < 0)
    return Fail("no muxer");
  const AVCodecID videoId = mjpeg ? AV_CODEC_ID_MJPEG
                            : mpeg4 ? AV_CODEC_ID_MPEG4
                            : raw   ? AV_CODEC_ID_RAWVIDEO
                                    : AV_CODEC_ID_MPEG1VIDEO;
  const AVCodec* vcodec = avcodec_find_encoder(videoId);
  if (!vcodec) return Fail("no video encoder");
  AVStream* vst = avformat_new_stream(fmt, nullptr);
  AVCodecContext* vctx = avcodec_alloc_context3(vcodec);
  vctx->width = width;
  vctx->height = height;
  vctx->time_base = AVRational{1, fps};
  vctx->framerate = AVRational{fps, 1};
  // MPEG-1 has a fixed list of frame rates; 25 is one of them.
  vctx->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : raw ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
  vctx->gop_size = 6;
  vctx->max_b_frames = 0;
  vctx->bit_rate = 800000;
  vctx->qmin = 2;
  vctx->qmax = 6;
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) vctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(vctx, vcodec, nullptr) < 0) return Fail("cannot open the video encoder");
  avcodec_parameters_from_context(vst->codecpar, vctx);
  vst->time_base = vctx->time_base;

  AVCodecContext* actx = nullptr;
  AVStream* ast = nullptr;
  if (tone) {
    const AVCodec* acodec = avcodec_find_encoder(avi ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2);
    if (!acodec) return Fail("no sound encoder");
    ast = avformat_new_stream(fmt, nullptr);
    actx = avcodec_alloc_context3(acodec);
    actx->sample_rate = 44100;
    actx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&actx->ch_layout, 1);
    actx->bit_rate = 128000;
    actx->time_base = AVRational{1, 44100};
    if (avcodec_open2(actx, acodec, nullptr) < 0) return Fail("cannot open the sound encoder");
    avcodec_parameters_from_context(ast->codecpar, actx);
    ast->time_base = actx->time_base;
  }
  if (!(fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&fmt->pb, out.c_str(), AVIO_FLAG_WRITE) < 0)
    return Fail("cannot write the file");
  if (avformat_write_header(fmt, nullptr) < 0) return Fail("cannot write the header");

  AVPacket* pkt = av_packet_alloc();
  AVFrame* rgb = av_frame_alloc();
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = width;
  rgb->height = height;
  av_frame_get_buffer(rgb, 0);
  AVFrame* yuv = av_frame_alloc();
  yuv->format = vctx->pix_fmt;
  yuv->width = width;
  yuv->height = height;
  av_frame_get_buffer(yuv, 0);
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, vctx->pix_fmt, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  const int bar = std::max(2, width / 16);
  for (int k = 0; k < frames; ++k) {
    const unsigned c = FrameColour(k);
    const int barX = (k * bar) % width;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0];
      for (int x = 0; x < width; ++x) {
        // The bar runs along the bottom eighth only, so the middle of the
        // picture keeps the frame's colour.
        const bool white = y >= height * 7 / 8 && x >= barX && x < barX + bar;
        row[3 * x] = white ? 255 : static_cast<uint8_t>(c >> 16);
        row[3 * x + 1] = white ? 255 : static_cast<uint8_t>(c >> 8);
        row[3 * x + 2] = white ? 255 : static_cast<uint8_t>(c);
      }
    }
    av_frame_make_writable(yuv);
    sws_scale(sws, rgb->data, rgb->linesize, 0, height, yuv->data, yuv->linesize);
    yuv->pts = k;
    if (!Send(vctx, yuv, fmt, vst, pkt)) return Fail("cannot encode a frame");
  }
  if (!Send(vctx, nullptr, fmt, vst, pkt)) return Fail("cannot finish the video");
  if (actx) {
    const int total = 44100 * frames / fps;
    const int chunk = actx->frame_size > 0 ? actx->frame_size : 1024;
    AVFrame* a = av_frame_alloc();
    a->format = AV_SAMPLE_FMT_S16;
    a->nb_samples = chunk;
    av_channel_layout_default(&a->ch_layout, 1);
    av_frame_get_buffer(a, 0);
    for (int at = 0; at + chunk <= total; at += chunk) {
      av_frame_make_writable(a);
      auto* s = reinterpret_cast<int16_t*>(a->data[0]);
      for (int i = 0; i < chunk; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * (at + i) / 44100));
      a->pts = at;
      if (!Send(actx, a, fmt, ast, pkt)) return Fail("cannot encode the sound");
    }
    if (!Send(actx, nullptr, fmt, ast, pkt)) return Fail("cannot finish the sound");
    av_frame_free(&a);
    avcodec_free_context(&actx);
  }
  av_write_trailer(fmt);
  sws_freeContext(sws);
  av_frame_free(&rgb);
  av_frame_free(&yuv);
  av_packet_free(&pkt);
  avcodec_free_context(&vctx);
  if (!(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return 0;
}
