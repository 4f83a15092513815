#include "platform/mediagraph/MediaStreams.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A MIDI file, plain or in a RIFF "RMID" wrapper, by its first bytes.
bool LooksLikeMidi(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[12] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n >= 4 && std::memcmp(head, "MThd", 4) == 0) return true;
  return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0;
}

void Silence() {
  static bool done = false;
  if (!done) av_log_set_level(AV_LOG_QUIET);
  done = true;
}

AVFormatContext* OpenInput(const std::string& path) {
  Silence();
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return nullptr;
  }
  return fmt;
}

AVCodecContext* OpenDecoder(AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  ctx->thread_count = 1;
  if (avcodec_parameters_to_context(ctx, st->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

double StreamFps(const AVStream* st) {
  AVRational r = st->avg_frame_rate;
  if (r.num <= 0 || r.den <= 0) r = st->r_frame_rate;
  if (r.num <= 0 || r.den <= 0) return 25.0;
  const double fps = av_q2d(r);
  return fps > 0.1 && fps < 1000 ? fps : 25.0;
}

double StreamSeconds(const AVFormatContext* fmt, const AVStream* st) {
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return static_cast<double>(st->duration) * av_q2d(st->time_base);
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return static_cast<double>(fmt->duration) / AV_TIME_BASE;
  return 0;
}

LONGLONG VideoFrames(const AVFormatContext* fmt, const AVStream* st, double fps) {
  if (st->nb_frames > 0) return st->nb_frames;
  return static_cast<LONGLONG>(std::llround(StreamSeconds(fmt, st) * fps));
}

// Reads every packet of a stream once (no decoding) for what the headers of
// some files do not tell exactly (program streams, wave files): how many
// packets, and where the last one ends past the stream's start. The file is
// put back at its start.
struct StreamEND {
  LONGLONG packets = 0;
  double seconds = 0;
};
StreamEND ScanStream(AVFormatContext* fmt, int index) {
  StreamEND out;
  AVPacket* p = av_packet_alloc();
  if (!p) return out;
  const AVStream* st = fmt->streams[index];
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  int64_t end = 0;
  while (av_read_frame(fmt, p) >= 0) {
    if (p->stream_index == index) {
      ++out.packets;
      const int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      if (t != AV_NOPTS_VALUE) end = std::max(end, t + std::max<int64_t>(p->duration, 0) - start);
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  av_seek_frame(fmt, index, start, AVSEEK_FLAG_BACKWARD);
  out.seconds = static_cast<double>(end) * av_q2d(st->time_base);
  return out;
}

bool Decodable(const AVStream* st) { return avcodec_find_decoder(st->codecpar->codec_id) != nullptr; }

}  // namespace

HRESULT ProbeMediaFile(const std::string& hostPath, MediaPROBE& out) {
  out = MediaPROBE{};
  if (!IsRegularFile(hostPath)) return HRESULT_FILE_NOT_FOUND;
  if (LooksLikeMidi(hostPath)) {
    out.midi = true;
    return S_OK;
  }
  AVFormatContext* fmt = OpenInput(hostPath);
  if (!fmt) return VFW_E_UNSUPPORTED_STREAM;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && !out.video && Decodable(st) && st->codecpar->width > 0 &&
        st->codecpar->height > 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      out.video = true;
      out.rawVideo = st->codecpar->codec_id == AV_CODEC_ID_RAWVIDEO;
      out.width = st->codecpar->width;
      out.height = st->codecpar->height;
      out.fps = StreamFps(st);
      out.frames = VideoFrames(fmt, st, out.fps);
      out.seconds = std::max(out.seconds, static_cast<double>(out.frames) / out.fps);
    } else if (type == AVMEDIA_TYPE_AUDIO && !out.audio && Decodable(st)) {
      out.audio = true;
      out.seconds = std::max(out.seconds, StreamSeconds(fmt, st));
    } else {
      ++out.unrendered;
    }
  }
  avformat_close_input(&fmt);
  return out.video || out.audio ? S_OK : VFW_E_UNSUPPORTED_STREAM;
}

// ---- pictures

struct VideoREADER::State {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  // The last picture decoded: a later decode that fails empties frame but
  // leaves this one to be shown.
  AVFrame* last = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  bool drained = false;
  ~State() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_frame_free(&last);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }
};

VideoREADER::~VideoREADER() { delete s_; }

std::unique_ptr<VideoREADER> VideoREADER::Open(const std::string& hostPath) {
  if (!IsRegularFile(hostPath)) return nullptr;
  std::unique_ptr<VideoREADER> r(new VideoREADER);
  r->s_ = new State;
  State& s = *r->s_;
  s.fmt = OpenInput(hostPath);
  if (!s.fmt) return nullptr;
  s.stream = av_find_best_stream(s.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.stream < 0) return nullptr;
  AVStream* st = s.fmt->streams[s.stream];
  s.codec = OpenDecoder(st);
  if (!s.codec || s.codec->width <= 0 || s.codec->height <= 0) return nullptr;
  // Bitmaps beyond this are not a video this player shows.
  if (s.codec->width > 8192 || s.codec->height > 8192) return nullptr;
  s.frame = av_frame_alloc();
  s.last = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.last || !s.packet) return nullptr;
  r->width_ = s.codec->width;
  r->height_ = s.codec->height;
  r->fps_ = StreamFps(st);
  // A picture a packet: without a count in the headers, the packets are
  // counted.
  r->frames_ = st->nb_frames > 0 ? st->nb_frames : ScanStream(s.fmt, s.stream).packets;
  r->frames_ = std::max<LONGLONG>(1, r->frames_);
  BITMAPINFOHEADER& h = r->header_.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = r->width_;
  h.biHeight = r->height_;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(r->width_ * r->height_ * 4);
  r->bits_.assign(h.biSizeImage, 0);
  return r;
}

LONGLONG VideoREADER::Next() {
  State& s = *s_;
  for (;;) {
    int got = avcodec_receive_frame(s.codec, s.frame);
    if (got == 0) {
      av_frame_unref(s.last);
      av_frame_move_ref(s.last, s.frame);
      const AVStream* st = s.fmt->streams[s.stream];
      LONGLONG index = decoded_ + 1;
      const int64_t pts = s.last->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        index = std::llround(static_cast<double>(pts - start) * av_q2d(st->time_base) * fps_);
      }
      decoded_ = std::max<LONGLONG>(0, index);
      return decoded_;
    }
    if (got != AVERROR(EAGAIN) || s.drained) return -1;
    int read = av_read_frame(s.fmt, s.packet);
    if (read < 0) {
      s.drained = true;
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
}

bool VideoREADER::Seek(LONGLONG k) {
  State& s = *s_;
  const AVStream* st = s.fmt->streams[s.stream];
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const int64_t ts = start + static_cast<int64_t>(static_cast<double>(k) / fps_ / av_q2d(st->time_base));
  if (av_seek_frame(s.fmt, s.stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s.fmt, s.stream, start, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  avcodec_flush_buffers(s.codec);
  s.drained = false;
  decoded_ = -1;
  return true;
}

void VideoREADER::Convert() {
  State& s = *s_;
  AVFrame* f = s.last;
  // Nothing decoded yet: the picture stays as it is.
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return;
  s.sws = sws_getCachedContext(s.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), width_, height_,
                               AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s.sws) return;
  // Bottom-up rows: start at the last row and step backwards.
  uint8_t* dst[4] = {bits_.data() + static_cast<std::size_t>(height_ - 1) * width_ * 4, nullptr, nullptr, nullptr};
  int stride[4] = {-width_ * 4, 0, 0, 0};
  sws_scale(s.sws, f->data, f->linesize, 0, f->height, dst, stride);
}

bool VideoREADER::Decode(LONGLONG k) {
  k = std::clamp<LONGLONG>(k, 0, frames_ - 1);
  if (k == current_) return true;
  // Forward within a short distance decodes on; anything else seeks.
  if (decoded_ < 0 || k <= decoded_ || k - decoded_ > 48) {
    if (!Seek(k)) return false;
  }
  LONGLONG got = -1;
  bool any = false;
  for (int guard = 0; guard < 100000; ++guard) {
    got = Next();
    if (got < 0) break;
    any = true;
    if (got >= k) break;
  }
  if (!any) return false;
  // The frame at or just past k (or the last one the file has).
  Convert();
  current_ = k;
  return true;
}

// ---- sound

struct AudioVOICE::State {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  int channels = 2;
  bool drained = false;
  bool ended = false;
  ~State() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }
};

AudioVOICE::~AudioVOICE() { delete s_; }

std::unique_ptr<AudioVOICE> AudioVOICE::Open(const std::string& hostPath) {
  if (!IsRegularFile(hostPath)) return nullptr;
  std::unique_ptr<AudioVOICE> v(new AudioVOICE);
  v->s_ = new State;
  State& s = *v->s_;
  s.fmt = OpenInput(hostPath);
  if (!s.fmt) return nullptr;
  s.stream = av_find_best_stream(s.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s.stream < 0) return nullptr;
  AVStream* st = s.fmt->streams[s.stream];
  s.codec = OpenDecoder(st);
  if (!s.codec || s.codec->sample_rate <= 0) return nullptr;
  s.channels = std::clamp(s.codec->ch_layout.nb_channels, 1, 2);
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, s.channels);
  if (swr_alloc_set_opts2(&s.swr, &outLayout, AV_SAMPLE_FMT_FLT, s.codec->sample_rate, &s.codec->ch_layout,
                          s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(s.swr) < 0)
    return nullptr;
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.packet) return nullptr;
  v->nativeRate_ = s.codec->sample_rate;
  v->sourceRate_ = v->nativeRate_;
  v->sourceChannels_ = s.channels;
  v->seconds_ = st->nb_frames > 0 ? StreamSeconds(s.fmt, st) : ScanStream(s.fmt, s.stream).seconds;
  return v;
}

void AudioVOICE::Start(double from, double to, double rate) {
  MixerLOCK lock;
  sourceRate_ = std::max(1, static_cast<int>(std::lround(nativeRate_ * (rate > 0 ? rate : 1.0))));
  Begin(static_cast<std::int64_t>(from * nativeRate_), static_cast<std::int64_t>(to * nativeRate_));
}

void AudioVOICE::SeekSource(std::int64_t frame) {
  State& s = *s_;
  pending_.clear();
  pendingAt_ = 0;
  s.drained = s.ended = false;
  const AVStream* st = s.fmt->streams[s.stream];
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const double seconds = static_cast<double>(frame) / nativeRate_;
  const int64_t ts = start + static_cast<int64_t>(seconds / av_q2d(st->time_base));
  if (av_seek_frame(s.fmt, s.stream, ts, AVSEEK_FLAG_BACKWARD) < 0) av_seek_frame(s.fmt, s.stream, start, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(s.codec);
  swr_init(s.swr);
  // The demuxer lands at or before the target; the frames before it are
  // dropped once their time is known.
  skip_ = -frame - 1;
}

long AudioVOICE::ReadSource(float* dst, long frames) {
  State& s = *s_;
  long done = 0;
  const int ch = s.channels;
  while (done < frames) {
    const std::size_t avail = (pending_.size() - pendingAt_) / static_cast<std::size_t>(ch);
    if (avail > 0) {
      const long n = static_cast<long>(std::min<std::size_t>(avail, static_cast<std::size_t>(frames - done)));
      std::memcpy(dst + static_cast<std::size_t>(done) * ch, pending_.data() + pendingAt_,
                  sizeof(float) * static_cast<std::size_t>(n) * ch);
      pendingAt_ += static_cast<std::size_t>(n) * ch;
      done += n;
      continue;
    }
    if (s.ended) break;
    pending_.clear();
    pendingAt_ = 0;
    int got = avcodec_receive_frame(s.codec, s.frame);
    if (got == 0) {
      const int outCount = swr_get_out_samples(s.swr, s.frame->nb_samples);
      if (outCount <= 0) continue;
      pending_.resize(static_cast<std::size_t>(outCount) * ch);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pending_.data())};
      const int n = swr_convert(s.swr, out, outCount, const_cast<const uint8_t**>(s.frame->extended_data),
                                s.frame->nb_samples);
      pending_.resize(static_cast<std::size_t>(std::max(0, n)) * ch);
      if (skip_ < 0) {
        // First frame after a seek: drop what lies before the target.
        const AVStream* st = s.fmt->streams[s.stream];
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t pts = s.frame->best_effort_timestamp;
        std::int64_t at = 0;
        if (pts != AV_NOPTS_VALUE)
          at = static_cast<std::int64_t>(std::llround(static_cast<double>(pts - start) * av_q2d(st->time_base) * nativeRate_));
        const std::int64_t target = -skip_ - 1;
        skip_ = std::max<std::int64_t>(0, target - at);
      }
      if (skip_ > 0) {
        const std::size_t have = pending_.size() / static_cast<std::size_t>(ch);
        const std::size_t drop = std::min<std::size_t>(have, static_cast<std::size_t>(skip_));
        pendingAt_ = drop * static_cast<std::size_t>(ch);
        skip_ -= static_cast<std::int64_t>(drop);
      }
      continue;
    }
    if (got != AVERROR(EAGAIN) || s.drained) {
      s.ended = true;
      break;
    }
    if (av_read_frame(s.fmt, s.packet) < 0) {
      s.drained = true;
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
  return done;
}
