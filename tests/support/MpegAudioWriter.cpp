/*
 * Renders a sine tone block by block, encodes it with FFmpeg and appends the raw packets to a
 * file, with no container around them. WriteMpegTone opens the encoder, then fills each frame from
 * ToneAngle and hands it to Drain, which writes whatever packets come back. A last Drain without a
 * frame empties the encoder, so it must follow the loop. The FFmpeg objects and the file sit in
 * unique_ptrs, so an early return through Fail releases them.
 */
#include "tests/support/MpegAudioWriter.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace mediafix {
namespace {

// The FFmpeg free functions take the address of a pointer and null it; here that clears only the
// parameter's own copy.
struct CodecFREE {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFREE {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFREE {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FileCLOSE {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool Fail(std::string* why, const char* what) {
  if (why) *why = what;
  return false;
}

// Sends frame (null: the end) and writes every packet the encoder gives back.
bool Drain(AVCodecContext* ctx, const AVFrame* frame, AVPacket* pkt, std::FILE* out) {
  if (avcodec_send_frame(ctx, frame) < 0) return false;
  for (;;) {
    int rc = avcodec_receive_packet(ctx, pkt);
    // EAGAIN means the encoder wants another frame first, EOF that the flush is complete; both are
    // a normal end.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    const bool ok = std::fwrite(pkt->data, 1, static_cast<std::size_t>(pkt->size), out) == static_cast<std::size_t>(pkt->size);
    av_packet_unref(pkt);
    if (!ok) return false;
  }
}

}  // namespace

double ToneAngle(const MpegTONE& tone, long sample) {
  const double pi = std::acos(-1.0);
  // Without a second pitch the turn lies one past the sample, so the first formula applies. With
  // rate 44100 and switchMs 500 the turn is sample 22050; from there the phase reached so far is
  // kept and the new pitch adds to it.
  const long turn = tone.hz2 > 0 ? static_cast<long>(tone.rate) * tone.switchMs / 1000 : sample + 1;
  if (sample < turn) return 2 * pi * tone.hz * static_cast<double>(sample) / tone.rate;
  return 2 * pi * (tone.hz * static_cast<double>(turn) + tone.hz2 * static_cast<double>(sample - turn)) / tone.rate;
}

bool WriteMpegTone(const std::string& path, const MpegTONE& tone, std::string* why) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec =
      tone.layer == 2 ? avcodec_find_encoder(AV_CODEC_ID_MP2) : avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) return Fail(why, "no MPEG audio encoder for this layer in libavcodec");
  std::unique_ptr<AVCodecContext, CodecFREE> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return Fail(why, "out of memory");
  ctx->sample_rate = tone.rate;
  av_channel_layout_default(&ctx->ch_layout, tone.channels);
  // Rates every version and layer allows: MPEG-2 and -2.5 frames carry half
  // the samples of MPEG-1 frames.
  const int perChannel = tone.rate >= 32000 ? 64000 : tone.rate >= 16000 ? 32000 : 16000;
  ctx->bit_rate = perChannel * tone.channels;
  ctx->sample_fmt = AV_SAMPLE_FMT_NONE;
  // Takes the encoder's first listed format among the three that the sample loop below can fill.
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP) {
      ctx->sample_fmt = *f;
      break;
    }
  if (ctx->sample_fmt == AV_SAMPLE_FMT_NONE) return Fail(why, "no sample format the writer knows");
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return Fail(why, "the encoder refuses the rate or channels");
  std::unique_ptr<std::FILE, FileCLOSE> out(std::fopen(path.c_str(), "wb"));
  if (!out) return Fail(why, "cannot write the file");
  std::unique_ptr<AVFrame, FrameFREE> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFREE> pkt(av_packet_alloc());
  const int size = ctx->frame_size > 0 ? ctx->frame_size : 1152;
  const long total = static_cast<long>(tone.rate) * tone.ms / 1000;
  for (long at = 0; at < total; at += size) {
    // The last block may be short: 44100 samples in blocks of 1152 give 38 full ones and one of
    // 324.
    const int n = static_cast<int>(std::min<long>(size, total - at));
    frame->nb_samples = n;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = tone.rate;
    // The unref at the end of each round resets the frame, so its fields are set again before the
    // buffer is sized from them.
    if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
      return Fail(why, "out of memory");
    for (int i = 0; i < n; ++i) {
      const double v = tone.level * std::sin(ToneAngle(tone, at + i));
      for (int c = 0; c < tone.channels; ++c) {
        if (ctx->sample_fmt == AV_SAMPLE_FMT_S16)
          reinterpret_cast<std::int16_t*>(frame->data[0])[i * tone.channels + c] = static_cast<std::int16_t>(std::lrint(v * 32767));
        else if (ctx->sample_fmt == AV_SAMPLE_FMT_S16P)
          reinterpret_cast<std::int16_t*>(frame->data[c])[i] = static_cast<std::int16_t>(std::lrint(v * 32767));
        else
          reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v);
      }
    }
    frame->pts = at;
    const bool ok = Drain(ctx.get(), frame.get(), pkt.get(), out.get());
    av_frame_unref(frame.get());
    if (!ok) return Fail(why, "the encoder failed");
  }
  if (!Drain(ctx.get(), nullptr, pkt.get(), out.get())) return Fail(why, "the encoder failed at the end");
  return true;
}

}  // namespace mediafix
