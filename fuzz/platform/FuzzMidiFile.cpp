// Fuzzes the MIDI-file reader: any bytes, plain or inside a RIFF wrapper.
#include <cstdint>
#include <string>

#include "platform/mci/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MidiSEQUENCE seq;
  std::string error;
  if (ReadMidiFile(data, size, seq, error)) {
    // Events come out in time order.
    for (std::size_t i = 1; i < seq.events.size(); ++i)
      if (seq.events[i].timeUs < seq.events[i - 1].timeUs) __builtin_trap();
  }
  return 0;
}
