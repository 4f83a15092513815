// The decoding of media files for the filter graphs. It lives in a module
// of its own over FFmpeg's libraries (only mediagraph/ffmpeg/FfmpegModule.cpp
// includes them), loaded the first time a file is looked at, so a run that
// plays no video or sound through the graphs never loads them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"

struct MediaPROBE {
  bool midi = false;          // a MIDI file: played by the sequencer device
  bool video = false;         // a video stream with a decoder
  bool rawVideo = false;      // stored uncompressed
  bool audio = false;         // a sound stream with a decoder
  int unrendered = 0;         // streams of other kinds or without a decoder
  int width = 0, height = 0;  // of the video
  double fps = 0;             // frames per second of the video
  LONGLONG frames = 0;        // frames of the video
  double seconds = 0;         // the longest stream
};

struct VideoSTREAM {
  int width = 0, height = 0;
  double fps = 25;
  LONGLONG frames = 0;
};

struct SoundSTREAM {
  int rate = 44100;  // samples per second as stored
  int channels = 2;  // 1 or 2, as decoded
  double seconds = 0;
};

struct MediaCodecFUNCS {
  // The streams of a file (all but the midi field); false when no demuxer
  // takes it.
  bool (*probe)(const char* hostPath, MediaPROBE* out);

  // The first video stream with a decoder, or null.
  void* (*openVideo)(const char* hostPath, VideoSTREAM* info);
  void (*closeVideo)(void* video);
  // Seeks to (or before) frame k; decoding goes on from there.
  bool (*seekVideo)(void* video, LONGLONG k);
  // Decodes the next picture: its frame index (previous + 1 when the file
  // gives no time), or -1 at the end or on an error.
  LONGLONG (*nextVideo)(void* video, LONGLONG previous);
  // The last picture decoded, scaled into width x height 32-bit rows from
  // the bottom up; nothing when none was decoded yet.
  void (*convertVideo)(void* video, int width, int height, BYTE* bits);

  // The best sound stream with a decoder, or null.
  void* (*openSound)(const char* hostPath, SoundSTREAM* info);
  void (*closeSound)(void* sound);
  // Seeks to (or before) the time; decoding goes on from there.
  void (*seekSound)(void* sound, double seconds);
  // Decodes the next block: interleaved samples in out (replacing what it
  // held, possibly none) and the index of its first frame at the stored rate
  // in at; false at the end of the stream or on an error.
  bool (*nextSound)(void* sound, std::vector<float>* out, std::int64_t* at);
};

// The module's file, looked for next to the program; its entry
// QzMediaCodecs answers the operations above.
constexpr const char* kMediaCodecsModule = "libqz_ffmpeg.so";
