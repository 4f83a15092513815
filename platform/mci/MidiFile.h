// Standard MIDI files (formats 0, 1 and 2, also inside a RIFF "RMID"
// wrapper) read into one time-ordered list of channel events with their
// times in microseconds, tempo changes applied. The reader checks every
// length against the file and caps the event count, so that a damaged file
// gives an error text and never reads outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiEVENT {
  std::uint64_t timeUs = 0;
  std::uint8_t status = 0;  // 0x80-0xEF: a channel message
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
};

struct MidiSEQUENCE {
  int format = 0;
  int trackCount = 0;
  int division = 0;               // ticks per quarter note; negative: SMPTE
  std::vector<MidiEVENT> events;  // channel messages, in playing order
  std::uint64_t lengthUs = 0;     // up to the last track's end
};

// Most events a sequence may hold.
constexpr std::size_t kMaxMidiEvents = 4u << 20;

// False with an error text when the data is not a readable MIDI file.
bool ReadMidiFile(const std::uint8_t* data, std::size_t size, MidiSEQUENCE& out, std::string& error);
