// Reading media files for the filter graphs: what streams a file holds,
// its video frames decoded one at a time into a 32-bit bitmap, and its
// sound as a mixer voice, through the decoding module (MediaCodecs.h).
// Each reader owns its own demuxer, so that the sound (read on the audio
// thread) and the pictures (read on the caller's) never share one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/mci/AudioMixer.h"
#include "platform/mediagraph/MediaCodecs.h"
#include "platform/mediagraph/MediaGraph.h"

// Looks at a file (host path): S_OK with the probe, or the failure
// (a missing file, a file no demuxer takes).
HRESULT ProbeMediaFile(const std::string& hostPath, MediaPROBE& out);

class VideoREADER {
 public:
  ~VideoREADER();
  static std::unique_ptr<VideoREADER> Open(const std::string& hostPath);
  int Width() const { return width_; }
  int Height() const { return height_; }
  double Fps() const { return fps_; }
  LONGLONG FrameCount() const { return frames_; }
  // Decodes frame k (clamped to the last) into the bitmap; false when the
  // file cannot give it, leaving the previous frame. With a budget, at most
  // that many pictures are decoded: short of k, the bitmap holds the last
  // picture reached and a later call goes on from there.
  bool Decode(LONGLONG k, int budget = 0);
  // Pictures the decoder has given since the file was opened.
  LONGLONG PicturesDecoded() const { return pictures_; }
  // The frame decoded last, none before the first: a bottom-up 32-bit DIB.
  bool HasFrame() const { return current_ >= 0; }
  LONGLONG Current() const { return current_; }
  BITMAPINFO* Header() { return &header_; }
  void* Bits() { return bits_.data(); }
  std::size_t BitsSize() const { return bits_.size(); }

 private:
  VideoREADER() = default;
  bool Seek(LONGLONG k);
  // Decodes the next frame; its index, or -1 at the end or on an error.
  LONGLONG Next();
  void Convert();
  void* video_ = nullptr;  // the decoding module's video
  int width_ = 0, height_ = 0;
  double fps_ = 25;
  LONGLONG frames_ = 0;
  LONGLONG current_ = -1;  // frame held in bits_
  LONGLONG decoded_ = -1;  // last frame the decoder gave
  LONGLONG pictures_ = 0;
  BITMAPINFO header_{};
  std::vector<BYTE> bits_;
};

// The sound of a file as a mixer voice, decoded as it is mixed.
class AudioVOICE : public StreamVOICE {
 public:
  ~AudioVOICE() override;
  static std::unique_ptr<AudioVOICE> Open(const std::string& hostPath);
  double Seconds() const { return seconds_; }
  // Plays from..to (seconds) at a rate (1.0 normal; the pitch follows).
  void Start(double from, double to, double rate);

 protected:
  long ReadSource(float* dst, long frames) override;
  void SeekSource(std::int64_t frame) override;

 private:
  AudioVOICE() = default;
  void* sound_ = nullptr;  // the decoding module's sound
  int channels_ = 2;
  bool ended_ = false;
  double seconds_ = 0;
  int nativeRate_ = 44100;
  std::vector<float> pending_;  // decoded frames not yet handed out
  std::size_t pendingAt_ = 0;
  std::int64_t skip_ = 0;  // frames to drop after a seek
};
