// MPEG audio files made by real encoders (FFmpeg's layer II encoder and its
// LAME layer III encoder): a sine tone, the frames written one after another
// as a player finds them in a ".MP2" or ".MP3" file.
#pragma once

#include <string>

namespace mediafix {

struct MpegTONE {
  int layer = 3;             // 2 or 3
  int rate = 44100;          // decides the MPEG version: 32-48 kHz MPEG-1, 16-24 kHz MPEG-2, 8-12 kHz MPEG-2.5
  int channels = 2;          // 1 or 2
  double hz = 440;           // the tone, the same in every channel
  double level = 0.5;        // peak, full scale 1
  int ms = 1000;
  double hz2 = 0;            // when above 0, the tone turns to this pitch (phase kept) at switchMs
  int switchMs = 0;
};

// The phase of the tone at a sample.
double ToneAngle(const MpegTONE& tone, long sample);

// Writes the tone to path; false (with the reason in why) when no encoder
// can make it.
bool WriteMpegTone(const std::string& path, const MpegTONE& tone, std::string* why = nullptr);

}  // namespace mediafix
