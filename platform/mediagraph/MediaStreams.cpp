/*
 * Opens media files for the filter graphs and turns them into bitmaps and mixer samples, with the
 * decoding itself left to a function table loaded on first use. A probe sorts files into MIDI,
 * decodable and unsupported; video and sound are then opened separately, each with its own module
 * handle that its destructor closes. Pictures go from the decoder into a bitmap buffer on request,
 * tracked by the last index decoded and the index shown. Sound is pulled in blocks, held until the
 * mixer asks for frames, and trimmed after a seek to start at the exact frame.
 */
#include "platform/mediagraph/MediaStreams.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/backend/PlatformModule.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes, while directories and devices do not.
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
  // The RIFF form type sits at byte 8, after the tag and a four-byte size, hence the need for all
  // 12 bytes.
  return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0;
}

// The decoding module's operations, loaded once; null when it is missing
// (said once on standard error).
const MediaCodecFUNCS* Codecs() {
  static const MediaCodecFUNCS* funcs =
      LoadModuleTable<MediaCodecFUNCS>(kMediaCodecsModule, "QzMediaCodecs", "video and sound decoding",
                                       "only MIDI files open through the filter graphs");
  return funcs;
}

}  // namespace

HRESULT ProbeMediaFile(const std::string& hostPath, MediaPROBE& out) {
  // The module's probe adds to what it is given and skips a stream kind already marked found, so
  // it must start blank.
  out = MediaPROBE{};
  if (!IsRegularFile(hostPath)) return HRESULT_FILE_NOT_FOUND;
  // Tested before the module is touched, so MIDI files are recognised even when it is missing.
  if (LooksLikeMidi(hostPath)) {
    out.midi = true;
    return S_OK;
  }
  if (!Codecs() || !Codecs()->probe(hostPath.c_str(), &out)) return VFW_E_UNSUPPORTED_STREAM;
  return out.video || out.audio ? S_OK : VFW_E_UNSUPPORTED_STREAM;
}

// ---- pictures

VideoREADER::~VideoREADER() {
  if (video_) Codecs()->closeVideo(video_);
}

std::unique_ptr<VideoREADER> VideoREADER::Open(const std::string& hostPath) {
  if (!IsRegularFile(hostPath) || !Codecs()) return nullptr;
  VideoSTREAM info;
  void* video = Codecs()->openVideo(hostPath.c_str(), &info);
  if (!video) return nullptr;
  std::unique_ptr<VideoREADER> r(new VideoREADER);
  r->video_ = video;
  r->width_ = info.width;
  r->height_ = info.height;
  r->fps_ = info.fps;
  // At least one frame keeps the clamp range in Decode valid, from 0 to frames_ - 1.
  r->frames_ = std::max<LONGLONG>(1, info.frames);
  BITMAPINFOHEADER& h = r->header_.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = r->width_;
  // A positive height means bottom-up rows, the order in which the module's convertVideo writes
  // them.
  h.biHeight = r->height_;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(r->width_ * r->height_ * 4);
  r->bits_.assign(h.biSizeImage, 0);
  return r;
}

LONGLONG VideoREADER::Next() {
  // The last index goes in because a picture without a timestamp is numbered one past it.
  const LONGLONG got = Codecs()->nextVideo(video_, decoded_);
  if (got >= 0) {
    decoded_ = got;
    ++pictures_;
  }
  return got;
}

bool VideoREADER::Seek(LONGLONG k) {
  if (!Codecs()->seekVideo(video_, k)) return false;
  decoded_ = -1;
  return true;
}

void VideoREADER::Convert() { Codecs()->convertVideo(video_, width_, height_, bits_.data()); }

bool VideoREADER::Decode(LONGLONG k, int budget) {
  k = std::clamp<LONGLONG>(k, 0, frames_ - 1);
  if (k == current_) return true;
  // Forward within a short distance decodes on; anything else seeks.
  if (decoded_ < 0 || k <= decoded_ || k - decoded_ > 48) {
    if (!Seek(k)) return false;
  }
  LONGLONG got = -1;
  bool any = false;
  bool spent = false;
  for (int guard = 0; guard < 100000; ++guard) {
    got = Next();
    if (got < 0) break;
    any = true;
    if (got >= k) break;
    if (budget > 0 && guard + 1 >= budget) {
      spent = true;
      break;
    }
  }
  if (!any) return false;
  // The frame at or just past k (or the last one the file has), or the last
  // one the budget reached.
  Convert();
  // With the decoder at 20, k 30 and a budget of 5, this records 25, and the next call continues
  // from 26. Otherwise k is recorded even if the file ended short of it, so asking again returns
  // at once.
  current_ = spent ? got : k;
  return true;
}

// ---- sound

AudioVOICE::~AudioVOICE() {
  if (sound_) Codecs()->closeSound(sound_);
}

std::unique_ptr<AudioVOICE> AudioVOICE::Open(const std::string& hostPath) {
  if (!IsRegularFile(hostPath) || !Codecs()) return nullptr;
  SoundSTREAM info;
  void* sound = Codecs()->openSound(hostPath.c_str(), &info);
  if (!sound) return nullptr;
  std::unique_ptr<AudioVOICE> v(new AudioVOICE);
  v->sound_ = sound;
  v->channels_ = info.channels;
  v->nativeRate_ = info.rate;
  v->sourceRate_ = v->nativeRate_;
  v->sourceChannels_ = info.channels;
  v->seconds_ = info.seconds;
  return v;
}

void AudioVOICE::Start(double from, double to, double rate) {
  MixerLOCK lock;
  // Only the source rate is scaled: 44100 at rate 2.0 becomes 88200, while the positions below
  // stay in native frames.
  sourceRate_ = std::max(1, static_cast<int>(std::lround(nativeRate_ * (rate > 0 ? rate : 1.0))));
  Begin(static_cast<std::int64_t>(from * nativeRate_), static_cast<std::int64_t>(to * nativeRate_));
}

void AudioVOICE::SeekSource(std::int64_t frame) {
  pending_.clear();
  pendingAt_ = 0;
  ended_ = false;
  Codecs()->seekSound(sound_, static_cast<double>(frame) / nativeRate_);
  // The demuxer lands at or before the target; the frames before it are
  // dropped once their time is known.
  skip_ = -frame - 1;
}

long AudioVOICE::ReadSource(float* dst, long frames) {
  long done = 0;
  const int ch = channels_;
  while (done < frames) {
    // pendingAt_ counts floats, not frames, so the division by channels gives whole frames.
    const std::size_t avail = (pending_.size() - pendingAt_) / static_cast<std::size_t>(ch);
    if (avail > 0) {
      const long n = static_cast<long>(std::min<std::size_t>(avail, static_cast<std::size_t>(frames - done)));
      std::memcpy(dst + static_cast<std::size_t>(done) * ch, pending_.data() + pendingAt_,
                  sizeof(float) * static_cast<std::size_t>(n) * ch);
      pendingAt_ += static_cast<std::size_t>(n) * ch;
      done += n;
      continue;
    }
    if (ended_) break;
    pendingAt_ = 0;
    std::int64_t at = 0;
    if (!Codecs()->nextSound(sound_, &pending_, &at)) {
      pending_.clear();
      ended_ = true;
      break;
    }
    // A block may come back empty before the end, with no time set, so the skip must not be worked
    // out from it.
    if (pending_.empty()) continue;
    if (skip_ < 0) {
      // First block after a seek: drop what lies before the target.
      const std::int64_t target = -skip_ - 1;
      // For target 44100 and a block starting at 43000, 1100 frames are dropped: 1024 from a block
      // of that size, then 76 from the next.
      skip_ = std::max<std::int64_t>(0, target - at);
    }
    if (skip_ > 0) {
      const std::size_t have = pending_.size() / static_cast<std::size_t>(ch);
      const std::size_t drop = std::min<std::size_t>(have, static_cast<std::size_t>(skip_));
      pendingAt_ = drop * static_cast<std::size_t>(ch);
      skip_ -= static_cast<std::int64_t>(drop);
    }
  }
  return done;
}
