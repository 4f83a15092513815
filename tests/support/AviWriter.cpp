/*
 * Builds a whole RIFF file in one growing byte vector, then optionally writes it to disk. Chunks
 * nest: opening one leaves a zero size that closing it fills in, so inner chunks must be closed
 * before the ones around them. The stream headers come first, then the frame and sound data, whose
 * positions are remembered for the index at the end.
 */
#include "tests/support/AviWriter.h"

#include <fstream>

namespace fixture {

namespace {

struct WRITER {
  std::vector<std::uint8_t> b;
  void U32(std::uint32_t v) {
    // Shifting out the low byte first gives little-endian fields on any host.
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  void U16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
  // Starts a chunk; answers where its size goes.
  std::size_t Open(const char* tag) {
    Tag(tag);
    U32(0);
    return b.size() - 4;
  }
  // sizeAt is an index, so it stays valid when the vector reallocates. The size leaves out the
  // tag, the size field and this chunk's own pad byte; an enclosing chunk, closed later, does
  // count that pad.
  void Close(std::size_t sizeAt) {
    const std::uint32_t n = static_cast<std::uint32_t>(b.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i) b[sizeAt + i] = static_cast<std::uint8_t>(n >> (8 * i));
    if (b.size() & 1) b.push_back(0);
  }
};

}  // namespace

std::vector<std::uint8_t> MakeAvi(const AviSPEC& spec) {
  // Rows are padded to a multiple of 4 bytes: width 33 gives 99 bytes of pixels and a stride of
  // 100.
  const int stride = (spec.width * 3 + 3) & ~3;
  const std::uint32_t frameBytes = static_cast<std::uint32_t>(stride * spec.height);
  const std::uint32_t frames = static_cast<std::uint32_t>(spec.colours.size());
  const bool audio = spec.audioRate > 0;
  // Two bytes per mono sample over the length of the video: rate 8000 with 10 frames at 10 fps
  // gives 16000 bytes. fps must not be zero, as it divides here and below.
  const std::uint32_t audioBytes = audio ? static_cast<std::uint32_t>(spec.audioRate * 2 * frames / spec.fps) : 0;
  WRITER w;
  std::size_t riff = w.Open("RIFF");
  w.Tag("AVI ");
  std::size_t hdrl = w.Open("LIST");
  w.Tag("hdrl");
  std::size_t avih = w.Open("avih");
  w.U32(static_cast<std::uint32_t>(1000000 / spec.fps));
  w.U32(frameBytes * static_cast<std::uint32_t>(spec.fps));
  w.U32(0);
  w.U32(0x10);  // has an index
  w.U32(frames);
  w.U32(0);
  w.U32(audio ? 2 : 1);
  w.U32(frameBytes);
  w.U32(static_cast<std::uint32_t>(spec.width));
  w.U32(static_cast<std::uint32_t>(spec.height));
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.Close(avih);
  std::size_t strl = w.Open("LIST");
  w.Tag("strl");
  std::size_t strh = w.Open("strh");
  w.Tag("vids");
  w.Tag("DIB ");
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  // Scale 1 and rate fps: the rate divided by the scale is the frames per second.
  w.U32(1);
  w.U32(static_cast<std::uint32_t>(spec.fps));
  w.U32(0);
  w.U32(frames);
  w.U32(frameBytes);
  w.U32(0xFFFFFFFFu);
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<std::uint16_t>(spec.width));
  w.U16(static_cast<std::uint16_t>(spec.height));
  w.Close(strh);
  std::size_t strf = w.Open("strf");
  w.U32(40);
  w.U32(static_cast<std::uint32_t>(spec.width));
  w.U32(static_cast<std::uint32_t>(spec.height));
  w.U16(1);
  w.U16(24);
  w.U32(0);
  w.U32(frameBytes);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.Close(strf);
  w.Close(strl);
  if (audio) {
    std::size_t astrl = w.Open("LIST");
    w.Tag("strl");
    std::size_t ah = w.Open("strh");
    w.Tag("auds");
    w.U32(0);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(1);
    w.U32(static_cast<std::uint32_t>(spec.audioRate));
    w.U32(0);
    // The length is in samples, matching the sample size of 2 below.
    w.U32(audioBytes / 2);
    w.U32(audioBytes);
    w.U32(0xFFFFFFFFu);
    w.U32(2);
    for (int i = 0; i < 4; ++i) w.U16(0);
    w.Close(ah);
    std::size_t af = w.Open("strf");
    w.U16(1);  // PCM
    w.U16(1);
    w.U32(static_cast<std::uint32_t>(spec.audioRate));
    w.U32(static_cast<std::uint32_t>(spec.audioRate * 2));
    w.U16(2);
    w.U16(16);
    w.Close(af);
    w.Close(astrl);
  }
  w.Close(hdrl);
  std::size_t movi = w.Open("LIST");
  // Index offsets count from the "movi" tag itself, so the first frame is at 4; at 32x24 its chunk
  // takes 8 + 2304 bytes, which puts the second at 2316.
  const std::size_t moviStart = w.b.size();
  w.Tag("movi");
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t k = 0; k < frames; ++k) {
    offsets.push_back(static_cast<std::uint32_t>(w.b.size() - moviStart));
    std::size_t c = w.Open("00db");
    const std::uint32_t rgb = spec.colours[k];
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) {
        // Low byte first turns 0x00RRGGBB into the blue, green, red order of a 24-bit DIB.
        w.b.push_back(static_cast<std::uint8_t>(rgb));
        w.b.push_back(static_cast<std::uint8_t>(rgb >> 8));
        w.b.push_back(static_cast<std::uint8_t>(rgb >> 16));
      }
      for (int p = spec.width * 3; p < stride; ++p) w.b.push_back(0);
    }
    w.Close(c);
  }
  std::uint32_t audioOffset = 0;
  if (audio) {
    audioOffset = static_cast<std::uint32_t>(w.b.size() - moviStart);
    std::size_t c = w.Open("01wb");
    // All the sound goes into a single chunk after the frames, so one index entry covers it.
    w.b.insert(w.b.end(), audioBytes, 0);
    w.Close(c);
  }
  w.Close(movi);
  std::size_t idx = w.Open("idx1");
  for (std::uint32_t k = 0; k < frames; ++k) {
    w.Tag("00db");
    // Marks a key frame: each picture is stored whole and needs no earlier one.
    w.U32(0x10);
    w.U32(offsets[k]);
    w.U32(frameBytes);
  }
  if (audio) {
    w.Tag("01wb");
    w.U32(0x10);
    w.U32(audioOffset);
    w.U32(audioBytes);
  }
  w.Close(idx);
  w.Close(riff);
  return w.b;
}

bool WriteAvi(const std::string& path, const AviSPEC& spec) {
  std::vector<std::uint8_t> bytes = MakeAvi(spec);
  // Binary mode keeps bytes equal to a newline from being translated. If opening fails, the write
  // does nothing and the result is false.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace fixture
