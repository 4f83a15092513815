// Media files made by the tests themselves: a wave file through libsndfile,
// a MIDI file byte by byte, MPEG audio layer III frames of silence (valid
// frames whose side information codes no samples but zeros), and audio disc
// images (a CUE sheet and its BIN).
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace mediafix {

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A tone of frames samples at rate, mono 16-bit.
inline bool WriteWave(const std::string& path, int rate, int frames, int channels = 1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<std::size_t>(i) * channels + c] = 0.5f * std::sin(2 * 3.14159265f * 440.0f * i / rate);
  sf_writef_float(f, samples.data(), frames);
  sf_close(f);
  return true;
}

// A disc image at folder/name.cue and name.bin: one audio track per entry
// of sectors (1/75 s each), every sample of track i at level levels[i] (the
// left channel positive, the right negative). Answers the CUE sheet's path.
inline std::string WriteCdImage(const std::string& folder, const std::string& name, const std::vector<int>& sectors,
                                const std::vector<std::int16_t>& levels) {
  std::ofstream bin(folder + "/" + name + ".bin", std::ios::binary);
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  int at = 0;
  for (std::size_t t = 0; t < sectors.size(); ++t) {
    char entry[96];
    std::snprintf(entry, sizeof entry, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", static_cast<int>(t + 1),
                  at / 75 / 60, at / 75 % 60, at % 75);
    cue += entry;
    for (int i = 0; i < sectors[t] * 588; ++i) {
      const std::int16_t level = levels[t];
      const std::uint8_t frame[4] = {static_cast<std::uint8_t>(level & 0xFF), static_cast<std::uint8_t>(level >> 8),
                                     static_cast<std::uint8_t>(-level & 0xFF),
                                     static_cast<std::uint8_t>((-level >> 8) & 0xFF)};
      bin.write(reinterpret_cast<const char*>(frame), 4);
    }
    at += sectors[t];
  }
  std::ofstream(folder + "/" + name + ".cue") << cue;
  return folder + "/" + name + ".cue";
}

inline void PutVlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n) out.push_back(tmp[--n]);
}

inline void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// One track of (delta, bytes...) events wrapped as a format-0 file with
// 96 ticks per quarter note; the end-of-track comes endDelta ticks after
// the last event.
inline std::vector<std::uint8_t> MidiFile(const std::vector<std::vector<std::uint8_t>>& events,
                                          const std::vector<std::uint32_t>& deltas, std::uint32_t endDelta) {
  std::vector<std::uint8_t> track;
  for (std::size_t i = 0; i < events.size(); ++i) {
    PutVlq(track, deltas[i]);
    track.insert(track.end(), events[i].begin(), events[i].end());
  }
  PutVlq(track, endDelta);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  PutBe32(file, static_cast<std::uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// A tune of 1250 ms: a second at the default tempo (two quarters), then a
// quarter at double speed (250 ms).
inline std::vector<std::uint8_t> TuneMidi() {
  return MidiFile({{0xC0, 0x00},
                   {0x90, 60, 100},
                   {0x80, 60, 0},
                   {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90},  // 250000 us per quarter
                   {0x90, 64, 100},
                   {64, 0}},  // running status: a note-on of velocity 0
                  {0, 0, 192, 0, 0, 96}, 0);
}

// frames MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz, joint-free
// stereo: 417 bytes each, 1152 samples each.
inline std::vector<std::uint8_t> SilentMp3(int frames) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    std::vector<std::uint8_t> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x00;
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace mediafix
