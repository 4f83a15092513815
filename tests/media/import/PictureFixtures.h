// Picture fixtures for the import tests: files made by ImageMagick's
// convert (started by argv), its own decode of them as RGB bytes, and the
// pixels of a decoded picture in the same form.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/import/NativeFilter.h"
#include "media/import/NativeReader.h"
#include "tests/support/TitleWriter.h"

extern char** environ;

namespace qztest {

// The DXF filter moves and scales each drawing to fit its own span; this
// parser gives its drawing back in thousandths of the file's units from the
// file's origin (points, box, text placement and units per inch), so that
// a test states what the file says.
inline int ParseDxfThousandths(const std::uint8_t* data, std::size_t size, VectorDRAWING& d) {
  const int result = ParseDxf(data, size, d);
  const double k = 1000 / d.fileScale;
  const auto x = [&](double v) { return static_cast<std::int32_t>(std::lround(v * k + d.fileOrigin[0] * 1000)); };
  const auto y = [&](double v) { return static_cast<std::int32_t>(std::lround(v * k + d.fileOrigin[1] * 1000)); };
  d.box = RECT{x(d.box.left), y(d.box.top), x(d.box.right), y(d.box.bottom)};
  for (VectorSTEP& s : d.steps)
    if (s.kind == VectorSTEP::kMove || s.kind == VectorSTEP::kLine) s.v[0] = x(s.v[0]), s.v[1] = y(s.v[1]);
  for (POINT& p : d.outline) p = POINT{x(p.x), y(p.y)};
  for (VectorTEXT& t : d.texts) {
    for (int i = 0; i < 4; ++i) t.map[i] *= k;
    t.map[4] = t.map[4] * k + d.fileOrigin[0] * 1000;
    t.map[5] = t.map[5] * k + d.fileOrigin[1] * 1000;
  }
  d.unitsPerInch = static_cast<std::int32_t>(std::lround(d.unitsPerInch * k));
  return result;
}

// A DXF drawing in millimetres whose blocks are B0 (the leaf's entities)
// and B1 to Bn, each inserting the one before four times, step units apart
// across and up, drawn by one insert of Bn.
inline std::string NestedDxfBlocks(int levels, const std::string& leaf, int step = 1) {
  std::string blocks = "0\nBLOCK\n2\nB0\n10\n0\n20\n0\n" + leaf + "0\nENDBLK\n";
  for (int i = 1; i <= levels; ++i) {
    blocks += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n10\n0\n20\n0\n";
    for (int k = 0; k < 4; ++k)
      blocks += "0\nINSERT\n2\nB" + std::to_string(i - 1) + "\n10\n" + std::to_string(step * (k & 1)) +
                "\n20\n" + std::to_string(step * (k >> 1)) + "\n";
    blocks += "0\nENDBLK\n";
  }
  return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + blocks +
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB" + std::to_string(levels) +
         "\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
}

// A binary EPS file: the 30-byte header, the PostScript part, then the
// Windows metafile and the TIFF previews (either may be empty).
inline std::string BinaryEps(const std::string& ps, const std::string& wmf, const std::string& tiff) {
  std::string eps(30, '\0');
  auto put = [&](std::size_t at, std::size_t v) {
    for (int i = 0; i < 4; ++i) eps[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 0xC6D3D0C5);
  put(4, 30);
  put(8, ps.size());
  if (!wmf.empty()) put(12, 30 + ps.size()), put(16, wmf.size());
  if (!tiff.empty()) put(20, 30 + ps.size() + wmf.size()), put(24, tiff.size());
  eps[28] = eps[29] = '\xFF';
  return eps + ps + wmf + tiff;
}

inline bool RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// convert <args...>; the last argument names the output.
inline bool Convert(std::vector<std::string> args) {
  args.insert(args.begin(), "convert");
  return RunProgram(args);
}

// ImageMagick's decode of the file's first image as RGB bytes.
inline std::vector<std::uint8_t> MagickRgb(const std::string& file, const std::string& scratch) {
  if (!Convert({file + "[0]", "-depth", "8", "rgb:" + scratch})) return {};
  return ReadHostFile(scratch);
}

// A decoded picture as RGB bytes (four-channel pictures through the
// readers' own colour conversion).
inline std::vector<std::uint8_t> PictureRgb(const RasterPICTURE& p) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(p.width) * p.height * 3);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width) * 3);
  for (std::int32_t y = 0; y < p.height; ++y) {
    if (p.type == kPixelCmyk) {
      DeliverRows(p, kOutputColour, 0, p.width - 1, y, 1, row.data(), p.width * 3);
      for (std::int32_t x = 0; x < p.width; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      continue;
    }
    const std::uint8_t* s = p.pixels.data() + p.Stride() * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < p.width; ++x) {
      if (p.type == kPixelBgr) {
        rgb.insert(rgb.end(), {s[3 * x + 2], s[3 * x + 1], s[3 * x]});
      } else {
        const std::uint32_t c = p.palette[s[x]];
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c)});
      }
    }
  }
  return rgb;
}

inline int Decode(RasterDECODER decoder, const std::vector<std::uint8_t>& bytes, RasterPICTURE& out,
                  bool headerOnly = false) {
  return DecodePicture(decoder, bytes.data(), bytes.size(), out, headerOnly);
}

}  // namespace qztest
