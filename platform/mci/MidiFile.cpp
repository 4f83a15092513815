/*
 * Turns the bytes of a MIDI file into timed channel messages in three passes. ReadMidiFile unwraps
 * a RIFF container if there is one, checks the header, then hands each track chunk to ReadTrack
 * through a bounded MidiCURSOR. ReadTrack appends to one shared list of TickEVENT, stamped in
 * ticks and still holding the tempo changes. That list is sorted by tick before a single walk
 * turns ticks into microseconds, because a tempo change in one track governs the events of the
 * others.
 */
#include "platform/mci/MidiFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A bounded big-endian cursor over one chunk.
class MidiCURSOR {
 public:
  // Every move is checked before it is made, so at_ never passes n_ and Left() cannot wrap below
  // zero.
  MidiCURSOR(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool AtEnd() const { return at_ >= n_; }
  std::size_t Left() const { return n_ - at_; }
  bool Byte(std::uint8_t& v) {
    if (at_ >= n_) return false;
    v = p_[at_++];
    return true;
  }
  bool Peek(std::uint8_t& v) const {
    if (at_ >= n_) return false;
    v = p_[at_];
    return true;
  }
  bool Skip(std::uint64_t count) {
    if (count > Left()) return false;
    at_ += static_cast<std::size_t>(count);
    return true;
  }
  // A variable-length quantity of at most four bytes.
  bool Vlq(std::uint32_t& v) {
    // Seven bits a byte, high group first: 0x81 0x48 gives 1 << 7 | 0x48 = 200. A fourth byte that
    // still has its top bit set fails the read, so the result stays within 0x0FFFFFFF.
    v = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = 0;
      if (!Byte(b)) return false;
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  const std::uint8_t* Here() const { return p_ + at_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

// The bytes are widened before the shift, since a byte of 0x80 or more moved up by 24 would
// overflow a signed int. The caller makes sure four bytes are there.
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// One event on the tick scale, before tempo is applied. Tempo changes are
// kept as status 0xFF with the tempo in microseconds per quarter.
struct TickEVENT {
  std::uint64_t tick;
  std::uint32_t order;
  std::uint8_t status, data1, data2;
  std::uint32_t tempo;
};

// Appends to what earlier tracks left in out, so the event cap covers the whole file. endTick is
// set only on success.
bool ReadTrack(MidiCURSOR& c, std::uint64_t startTick, std::vector<TickEVENT>& out, std::uint64_t& endTick,
               std::string& error) {
  std::uint64_t tick = startTick;
  std::uint8_t running = 0;
  while (!c.AtEnd()) {
    std::uint32_t delta = 0;
    if (!c.Vlq(delta)) {
      error = "bad delta time";
      return false;
    }
    tick += delta;
    std::uint8_t status = 0;
    // Peeked rather than taken: under running status this byte is already the first data byte and
    // must stay for the read below.
    if (!c.Peek(status)) {
      error = "event missing after its time";
      return false;
    }
    if (status & 0x80) {
      c.Byte(status);
    } else {
      if (!running) {
        error = "data byte without a status";
        return false;
      }
      status = running;
    }
    if (status == 0xFF) {
      std::uint8_t type = 0;
      std::uint32_t len = 0;
      if (!c.Byte(type) || !c.Vlq(len) || len > c.Left()) {
        error = "meta event runs past its track";
        return false;
      }
      // The three bytes are big-endian: 07 A1 20 gives 500000 microseconds per quarter.
      if (type == 0x51 && len >= 3) {
        const std::uint8_t* p = c.Here();
        std::uint32_t tempo = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
        if (tempo == 0) tempo = 1;
        if (out.size() >= kMaxMidiEvents) {
          error = "too many events";
          return false;
        }
        out.push_back({tick, static_cast<std::uint32_t>(out.size()), 0xFF, 0, 0, tempo});
      }
      // Skips the full length from the event's start, so unknown types and overlong tempo events
      // leave the cursor on the next delta time.
      c.Skip(len);
      if (type == 0x2F) break;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      std::uint32_t len = 0;
      if (!c.Vlq(len) || !c.Skip(len)) {
        error = "system-exclusive message runs past its track";
        return false;
      }
      continue;
    }
    if (status >= 0xF0) {
      error = "system message inside a track";
      return false;
    }
    running = status;
    std::uint8_t d1 = 0, d2 = 0;
    // Program change and channel pressure carry one data byte; d2 then stays 0.
    const bool oneByte = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
    if (!c.Byte(d1) || (!oneByte && !c.Byte(d2))) {
      error = "channel message cut short";
      return false;
    }
    if (out.size() >= kMaxMidiEvents) {
      error = "too many events";
      return false;
    }
    out.push_back({tick, static_cast<std::uint32_t>(out.size()), status, static_cast<std::uint8_t>(d1 & 0x7F),
                   static_cast<std::uint8_t>(d2 & 0x7F), 0});
  }
  endTick = tick;
  return true;
}

}  // namespace

bool ReadMidiFile(const std::uint8_t* data, std::size_t size, MidiSEQUENCE& out, std::string& error) {
  out = MidiSEQUENCE{};
  if (!data) size = 0;
  // A RIFF "RMID" file carries the MIDI file in its "data" chunk.
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
    std::size_t at = 12;
    bool found = false;
    while (at + 8 <= size) {
      std::uint32_t len = Le32(data + at + 4);
      if (std::memcmp(data + at, "data", 4) == 0) {
        // A data chunk that claims more than the file holds is cut to what is there.
        if (len > size - at - 8) len = static_cast<std::uint32_t>(size - at - 8);
        data += at + 8;
        size = len;
        found = true;
        break;
      }
      // RIFF chunks are padded to even length: a length of 5 moves on by 8 + 5 + 1 = 14.
      std::uint64_t next = static_cast<std::uint64_t>(at) + 8 + len + (len & 1);
      if (next > size) break;
      at = static_cast<std::size_t>(next);
    }
    if (!found) {
      error = "RIFF file without a MIDI data chunk";
      return false;
    }
  }
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
    error = "not a MIDI file";
    return false;
  }
  std::uint32_t headerLen = Be32(data + 4);
  if (headerLen < 6 || headerLen > size - 8) {
    error = "bad MIDI header";
    return false;
  }
  out.format = data[8] << 8 | data[9];
  out.trackCount = data[10] << 8 | data[11];
  // Signed, so that SMPTE divisions come out negative: E7 28 is -25 in the high byte and 40 in the
  // low, 25 frames of 40 ticks, or 1000 microseconds a tick.
  std::int16_t division = static_cast<std::int16_t>(data[12] << 8 | data[13]);
  out.division = division;
  // A time code division (its high byte a negative frame rate) needs ticks
  // in a frame: without them every event would fall at time 0 and the file
  // would play as silence.
  if (out.format > 2 || division == 0 || (division < 0 && (division & 0xFF) == 0)) {
    error = "unsupported MIDI header";
    return false;
  }
  std::vector<TickEVENT> events;
  std::uint64_t endTick = 0;
  // Uses the stated header length, which may be more than 6.
  std::size_t at = 8 + headerLen;
  int tracks = 0;
  while (at + 8 <= size && tracks < out.trackCount) {
    std::uint32_t len = Be32(data + at + 4);
    if (len > size - at - 8) {
      error = "chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      MidiCURSOR c(data + at + 8, len);
      // Format 2 tracks are separate songs, played one after another.
      std::uint64_t start = out.format == 2 ? endTick : 0;
      std::uint64_t trackEnd = 0;
      if (!ReadTrack(c, start, events, trackEnd, error)) return false;
      endTick = std::max(endTick, trackEnd);
      ++tracks;
    }
    at += 8 + static_cast<std::size_t>(len);
  }
  if (tracks == 0) {
    error = "MIDI file without tracks";
    return false;
  }
  // Stable, so events on the same tick keep their file order, such as a note-off ahead of the
  // note-on that repeats it.
  std::stable_sort(events.begin(), events.end(), [](const TickEVENT& a, const TickEVENT& b) {
    return a.tick < b.tick;
  });
  // Ticks to microseconds: with a tempo per quarter note, or SMPTE frames.
  std::uint64_t us = 0;
  std::uint64_t lastTick = 0;
  // Holds until the first tempo event.
  std::uint32_t tempo = 500000;
  // Sums saturate: a damaged file may name absurd times but never wraps.
  auto advance = [&](std::uint64_t tick) {
    // Sorted input keeps this difference from going negative, and 128 bits hold the product. With
    // division 480 and tempo 500000, 240 ticks add 250000 microseconds.
    unsigned __int128 d = tick - lastTick;
    unsigned __int128 add = 0;
    if (division > 0) {
      add = d * tempo / static_cast<unsigned>(division);
    } else {
      int fps = -(division >> 8);
      int perFrame = division & 0xFF;
      if (fps > 0 && perFrame > 0) add = d * 1000000u / (static_cast<unsigned>(fps) * static_cast<unsigned>(perFrame));
    }
    unsigned __int128 sum = us + add;
    us = sum > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(sum);
    lastTick = tick;
  };
  out.events.reserve(events.size());
  for (const TickEVENT& e : events) {
    // Must come before the tempo is replaced: the stretch up to this event still runs at the old
    // one.
    advance(e.tick);
    if (e.status == 0xFF) {
      tempo = e.tempo;
      continue;
    }
    out.events.push_back({us, e.status, e.data1, e.data2});
  }
  // Counts the time between the last event and the end of the longest track.
  advance(endTick);
  out.lengthUs = us;
  return true;
}
