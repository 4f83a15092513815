// Decoding of media files over FFmpeg's libraries, a module of its own: the
// program loads it the first time the filter graphs look at a file
// (platform/mediagraph/MediaStreams.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/mediagraph/MediaCodecs.h"

namespace {

void Silence() {
  static bool done = false;
  if (!done) av_log_set_level(AV_LOG_QUIET);
  done = true;
}

AVFormatContext* OpenInput(const char* path) {
  Silence();
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return nullptr;
  // Single still pictures are no media of ours; some of their outside
  // decoders crash on a damaged file, so they are refused before a decoder
  // sees a byte.
  const std::string_view demuxer = fmt->iformat->name;
  if (demuxer.size() > 5 && demuxer.substr(demuxer.size() - 5) == "_pipe") {
    avformat_close_input(&fmt);
    return nullptr;
  }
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

int64_t StartOf(const AVStream* st) { return st->start_time != AV_NOPTS_VALUE ? st->start_time : 0; }

int64_t FileBytes(AVFormatContext* fmt) { return fmt->pb ? avio_size(fmt->pb) : -1; }

// Whether the count of packets a stream's header gives can be taken as it
// stands. A damaged header may claim billions of pictures (years of play)
// for a file of a few: a file holds at most a packet for each of its bytes,
// and an index of fewer entries than the count tells the count is wrong.
bool CountBacked(AVFormatContext* fmt, const AVStream* st) {
  if (st->nb_frames <= 0) return false;
  const int64_t bytes = FileBytes(fmt);
  if (bytes > 0 && st->nb_frames > bytes) return false;
  const int entries = avformat_index_get_entries_count(st);
  return entries <= 0 || entries >= st->nb_frames;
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
  const int64_t start = StartOf(st);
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

// The pictures of a video stream: its header's count when the file backs
// it; else the packets read (a count the file does not back); else its
// length at its rate, no more pictures than the file has bytes.
LONGLONG VideoFrames(AVFormatContext* fmt, int index, double fps) {
  const AVStream* st = fmt->streams[index];
  if (CountBacked(fmt, st)) return st->nb_frames;
  if (st->nb_frames > 0) return ScanStream(fmt, index).packets;
  const double frames = StreamSeconds(fmt, st) * fps;
  const int64_t bytes = FileBytes(fmt);
  const double most = bytes > 0 ? static_cast<double>(bytes) : 1e12;
  return static_cast<LONGLONG>(std::llround(std::clamp(frames, 0.0, most)));
}

// The seconds of a sound stream: by its header when the file backs its
// count, else where its last packet ends.
double SoundSeconds(AVFormatContext* fmt, int index) {
  const AVStream* st = fmt->streams[index];
  if (CountBacked(fmt, st)) return StreamSeconds(fmt, st);
  return ScanStream(fmt, index).seconds;
}

// What a video and a sound reader share: the demuxer, the decoder of one
// stream, and a frame and a packet to pass through them.
struct DECODING {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  bool drained = false;
  ~DECODING() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }
};

// Opens the file and the decoder of its best stream of the type; the
// stream, or null without one.
AVStream* OpenBestStream(const char* hostPath, AVMediaType type, DECODING& r) {
  r.fmt = OpenInput(hostPath);
  if (r.fmt) r.stream = av_find_best_stream(r.fmt, type, -1, -1, nullptr, 0);
  AVStream* st = r.stream >= 0 ? r.fmt->streams[r.stream] : nullptr;
  if (st) r.codec = OpenDecoder(st);
  return st;
}

// After the decoder asked for more (got is what it answered): hands it the
// next packet of the stream, or the end; false when nothing more can come.
bool Feed(DECODING& d, int got) {
  if (got != AVERROR(EAGAIN) || d.drained) return false;
  if (av_read_frame(d.fmt, d.packet) < 0) {
    d.drained = true;
    avcodec_send_packet(d.codec, nullptr);
    return true;
  }
  if (d.packet->stream_index == d.stream) avcodec_send_packet(d.codec, d.packet);
  av_packet_unref(d.packet);
  return true;
}

bool Decodable(const AVStream* st) { return avcodec_find_decoder(st->codecpar->codec_id) != nullptr; }

// Whether the file can hold pictures of the size its video stream claims. A
// stream starts with a picture coded whole, which takes more than a byte for
// each 16 x 16 block of it, so a file of fewer bytes than one picture has
// blocks claims a size it does not carry (a damaged header): decoding it
// would cost the memory and time of pictures nobody made.
bool SizeBacked(AVFormatContext* fmt, int width, int height) {
  const int64_t bytes = FileBytes(fmt);
  if (bytes <= 0) return true;
  const int64_t blocks = (static_cast<int64_t>(width) + 15) / 16 * ((static_cast<int64_t>(height) + 15) / 16);
  return blocks <= bytes;
}

bool Probe(const char* hostPath, MediaPROBE* out) {
  AVFormatContext* fmt = OpenInput(hostPath);
  if (!fmt) return false;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && !out->video && Decodable(st) && st->codecpar->width > 0 &&
        st->codecpar->height > 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        SizeBacked(fmt, st->codecpar->width, st->codecpar->height)) {
      out->video = true;
      out->rawVideo = st->codecpar->codec_id == AV_CODEC_ID_RAWVIDEO;
      out->width = st->codecpar->width;
      out->height = st->codecpar->height;
      out->fps = StreamFps(st);
      out->frames = VideoFrames(fmt, static_cast<int>(i), out->fps);
      out->seconds = std::max(out->seconds, static_cast<double>(out->frames) / out->fps);
    } else if (type == AVMEDIA_TYPE_AUDIO && !out->audio && Decodable(st)) {
      out->audio = true;
      // A count in the header is checked; without one, the header's length
      // is taken (a probe reads no packets where it need not).
      out->seconds = std::max(out->seconds, st->nb_frames > 0 ? SoundSeconds(fmt, static_cast<int>(i))
                                                              : StreamSeconds(fmt, st));
    } else {
      ++out->unrendered;
    }
  }
  avformat_close_input(&fmt);
  return true;
}

// ---- pictures

struct VIDEO : DECODING {
  SwsContext* sws = nullptr;
  // The last picture decoded: a later decode that fails empties frame but
  // leaves this one to be shown.
  AVFrame* last = nullptr;
  double fps = 25;
  // The scaler's output: its own rows, top-down, each padded and with a row
  // to spare, because the scaler's vector code may write a little past the
  // end of a row.
  uint8_t* scaled = nullptr;
  int scaledStride = 0, scaledHeight = 0;
  ~VIDEO() {
    sws_freeContext(sws);
    av_frame_free(&last);
    av_free(scaled);
  }
};

void CloseVideo(void* video) { delete static_cast<VIDEO*>(video); }

void* OpenVideo(const char* hostPath, VideoSTREAM* info) {
  auto* v = new VIDEO;
  AVStream* st = OpenBestStream(hostPath, AVMEDIA_TYPE_VIDEO, *v);
  // Bitmaps beyond 8192 pixels a side are not a video this player shows.
  if (!v->codec || v->codec->width <= 0 || v->codec->height <= 0 || v->codec->width > 8192 ||
      v->codec->height > 8192 || !SizeBacked(v->fmt, v->codec->width, v->codec->height)) {
    CloseVideo(v);
    return nullptr;
  }
  v->frame = av_frame_alloc();
  v->last = av_frame_alloc();
  v->packet = av_packet_alloc();
  if (!v->frame || !v->last || !v->packet) {
    CloseVideo(v);
    return nullptr;
  }
  info->width = v->codec->width;
  info->height = v->codec->height;
  info->fps = v->fps = StreamFps(st);
  // A picture a packet: without a count in the headers that the file
  // backs, the packets are counted.
  info->frames = CountBacked(v->fmt, st) ? st->nb_frames : ScanStream(v->fmt, v->stream).packets;
  return v;
}

LONGLONG NextVideo(void* video, LONGLONG previous) {
  VIDEO& s = *static_cast<VIDEO*>(video);
  for (;;) {
    int got = avcodec_receive_frame(s.codec, s.frame);
    if (got == 0) {
      av_frame_unref(s.last);
      av_frame_move_ref(s.last, s.frame);
      const AVStream* st = s.fmt->streams[s.stream];
      LONGLONG index = previous + 1;
      const int64_t pts = s.last->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) index = std::llround(static_cast<double>(pts - StartOf(st)) * av_q2d(st->time_base) * s.fps);
      return std::max<LONGLONG>(0, index);
    }
    if (!Feed(s, got)) return -1;
  }
}

bool SeekVideo(void* video, LONGLONG k) {
  VIDEO& s = *static_cast<VIDEO*>(video);
  const AVStream* st = s.fmt->streams[s.stream];
  const int64_t start = StartOf(st);
  const int64_t ts = start + static_cast<int64_t>(static_cast<double>(k) / s.fps / av_q2d(st->time_base));
  if (av_seek_frame(s.fmt, s.stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s.fmt, s.stream, start, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  avcodec_flush_buffers(s.codec);
  s.drained = false;
  return true;
}

void ConvertVideo(void* video, int width, int height, BYTE* bits) {
  VIDEO& s = *static_cast<VIDEO*>(video);
  AVFrame* f = s.last;
  // Nothing decoded yet: the picture stays as it is.
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return;
  s.sws = sws_getCachedContext(s.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height,
                               AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s.sws) return;
  // A damaged file may give pictures of another size than the stream's: the
  // scaler then stretches them into the stream's size, and its writes past
  // a row's end must land in the padding, never past the caller's bits.
  const int row = width * 4;
  if (!s.scaled || s.scaledStride != FFALIGN(row + 64, 64) || s.scaledHeight != height) {
    av_freep(&s.scaled);
    s.scaledStride = FFALIGN(row + 64, 64);
    s.scaledHeight = height;
    s.scaled = static_cast<uint8_t*>(av_malloc(static_cast<std::size_t>(s.scaledStride) * (height + 1)));
    if (!s.scaled) return;
  }
  uint8_t* dst[4] = {s.scaled, nullptr, nullptr, nullptr};
  int stride[4] = {s.scaledStride, 0, 0, 0};
  if (sws_scale(s.sws, f->data, f->linesize, 0, f->height, dst, stride) != height) return;
  // Bottom-up rows.
  for (int y = 0; y < height; ++y)
    std::memcpy(bits + static_cast<std::size_t>(height - 1 - y) * row, s.scaled + static_cast<std::size_t>(y) * s.scaledStride,
                static_cast<std::size_t>(row));
}

// ---- sound

struct SOUND : DECODING {
  SwrContext* swr = nullptr;
  int channels = 2;
  ~SOUND() { swr_free(&swr); }
};

void CloseSound(void* sound) { delete static_cast<SOUND*>(sound); }

void* OpenSound(const char* hostPath, SoundSTREAM* info) {
  auto* s = new SOUND;
  OpenBestStream(hostPath, AVMEDIA_TYPE_AUDIO, *s);
  bool ok = s->codec && s->codec->sample_rate > 0;
  if (ok) {
    s->channels = std::clamp(s->codec->ch_layout.nb_channels, 1, 2);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, s->channels);
    ok = swr_alloc_set_opts2(&s->swr, &outLayout, AV_SAMPLE_FMT_FLT, s->codec->sample_rate, &s->codec->ch_layout,
                             s->codec->sample_fmt, s->codec->sample_rate, 0, nullptr) >= 0 &&
         swr_init(s->swr) >= 0;
  }
  if (ok) {
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    ok = s->frame && s->packet;
  }
  if (!ok) {
    CloseSound(s);
    return nullptr;
  }
  info->rate = s->codec->sample_rate;
  info->channels = s->channels;
  info->seconds = SoundSeconds(s->fmt, s->stream);
  return s;
}

void SeekSound(void* sound, double seconds) {
  SOUND& s = *static_cast<SOUND*>(sound);
  s.drained = false;
  const AVStream* st = s.fmt->streams[s.stream];
  const int64_t start = StartOf(st);
  const int64_t ts = start + static_cast<int64_t>(seconds / av_q2d(st->time_base));
  if (av_seek_frame(s.fmt, s.stream, ts, AVSEEK_FLAG_BACKWARD) < 0) av_seek_frame(s.fmt, s.stream, start, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(s.codec);
  swr_init(s.swr);
}

bool NextSound(void* sound, std::vector<float>* out, std::int64_t* at) {
  SOUND& s = *static_cast<SOUND*>(sound);
  out->clear();
  for (;;) {
    int got = avcodec_receive_frame(s.codec, s.frame);
    if (got == 0) {
      const int outCount = swr_get_out_samples(s.swr, s.frame->nb_samples);
      if (outCount <= 0) return true;
      out->resize(static_cast<std::size_t>(outCount) * s.channels);
      uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data())};
      const int n = swr_convert(s.swr, dst, outCount, const_cast<const uint8_t**>(s.frame->extended_data),
                                s.frame->nb_samples);
      out->resize(static_cast<std::size_t>(std::max(0, n)) * s.channels);
      const AVStream* st = s.fmt->streams[s.stream];
      const int64_t pts = s.frame->best_effort_timestamp;
      *at = 0;
      if (pts != AV_NOPTS_VALUE)
        *at = static_cast<std::int64_t>(
            std::llround(static_cast<double>(pts - StartOf(st)) * av_q2d(st->time_base) * s.codec->sample_rate));
      return true;
    }
    if (!Feed(s, got)) return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const MediaCodecFUNCS* QzMediaCodecs() {
  static const MediaCodecFUNCS funcs{&Probe,     &OpenVideo,  &CloseVideo, &SeekVideo, &NextVideo, &ConvertVideo,
                                     &OpenSound, &CloseSound, &SeekSound,  &NextSound};
  return &funcs;
}
