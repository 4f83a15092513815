#include "platform/backend/WaveFile.h"

#include <algorithm>
#include <cstring>

namespace {

void Put16(unsigned char*& p, std::uint32_t v) {
  *p++ = static_cast<unsigned char>(v);
  *p++ = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char*& p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p, v >> 16);
}
void PutTag(unsigned char*& p, const char* tag) {
  std::memcpy(p, tag, 4);
  p += 4;
}

}  // namespace

void WriteWaveHeader(std::FILE* file, const AudioFormat& format, std::uint64_t frames) {
  // RIFF "WAVE" with a format chunk of the extensible size (format 3, IEEE
  // float, no extra bytes), a fact chunk (the frame count, which non-PCM
  // formats carry) and the data chunk. Sizes past 4 GB are cut to what the
  // 32-bit fields hold.
  const std::uint32_t block = static_cast<std::uint32_t>(format.channels) * 4;
  const std::uint64_t bytes = std::min<std::uint64_t>(frames * block, 0xFFFFFFFFull - 64);
  unsigned char header[58];
  unsigned char* p = header;
  PutTag(p, "RIFF");
  Put32(p, static_cast<std::uint32_t>(50 + bytes));
  PutTag(p, "WAVE");
  PutTag(p, "fmt ");
  Put32(p, 18);
  Put16(p, 3);
  Put16(p, static_cast<std::uint32_t>(format.channels));
  Put32(p, static_cast<std::uint32_t>(format.rate));
  Put32(p, static_cast<std::uint32_t>(format.rate) * block);
  Put16(p, block);
  Put16(p, 32);
  Put16(p, 0);
  PutTag(p, "fact");
  Put32(p, 4);
  Put32(p, static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFull)));
  PutTag(p, "data");
  Put32(p, static_cast<std::uint32_t>(bytes));
  std::fwrite(header, 1, sizeof header, file);
}
