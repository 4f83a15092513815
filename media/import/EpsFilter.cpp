// The EPS filter. PostScript itself is not interpreted: the filter reports
// the picture's bounding box (in points, y up) and draws the preview the
// file carries behind its binary EPS header. A TIFF preview makes the
// filter answer that the file is to be drawn as a raster picture, which the
// host then does through the TIFF reader; a Windows metafile preview is
// played by the metafile player onto the box. A file without a preview
// draws nothing.
#include <cstdio>
#include <cstring>

#include "media/import/NativeFilter.h"

namespace {

constexpr std::uint32_t kBinaryEpsKey = 0xC6D3D0C5;  // bytes C5 D0 D3 C6
constexpr std::int32_t kPointsPerInch = 72;

std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// "%%BoundingBox: llx lly urx ury" in the PostScript part's comments.
bool FindBoundingBox(const char* text, std::size_t size, double box[4]) {
  static const char kKey[] = "%%BoundingBox:";
  const std::size_t keyLength = sizeof kKey - 1;
  for (std::size_t i = 0; i + keyLength <= size; ++i) {
    if ((i != 0 && text[i - 1] != '\n' && text[i - 1] != '\r') || std::memcmp(text + i, kKey, keyLength) != 0)
      continue;
    char line[128] = {};
    const std::size_t start = i + keyLength;
    std::size_t n = 0;
    while (start + n < size && n < sizeof line - 1 && text[start + n] != '\n' && text[start + n] != '\r') {
      line[n] = text[start + n];
      ++n;
    }
    if (std::sscanf(line, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4) return true;
  }
  return false;
}

// Whether a part (offset, length) of the header lies inside the file.
bool Inside(std::uint64_t at, std::uint64_t length, std::size_t size) {
  return length > 0 && at <= size && length <= size - at;
}

}  // namespace

int ParseEps(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  out.unitsPerInch = kPointsPerInch;
  out.yUp = true;
  const std::uint8_t* ps = data;
  std::size_t psSize = size;
  bool tiff = false;
  std::uint64_t wmfAt = 0, wmfLength = 0;
  if (size >= 30 && Word(data) == kBinaryEpsKey) {
    const std::uint64_t psAt = Word(data + 4), psLength = Word(data + 8);
    wmfAt = Word(data + 12);
    wmfLength = Word(data + 16);
    const std::uint64_t tiffAt = Word(data + 20), tiffLength = Word(data + 24);
    if (psAt > size || psLength > size - psAt) return kReadDamaged;
    ps = data + psAt;
    psSize = static_cast<std::size_t>(psLength);
    tiff = Inside(tiffAt, tiffLength, size);
    if (!Inside(wmfAt, wmfLength, size)) wmfLength = 0;
  } else if (size < 4 || std::memcmp(data, "%!PS", 4) != 0) {
    return kReadNotFormat;
  }
  double box[4];
  if (FindBoundingBox(reinterpret_cast<const char*>(ps), psSize, box)) {
    out.Include(ClampCoord(box[0]), ClampCoord(box[1]));
    out.Include(ClampCoord(box[2]), ClampCoord(box[3]));
  } else if (!tiff) {
    return kReadDamaged;
  }
  if (tiff) return kFilterDrawAsRaster;
  if (wmfLength > 0) {
    out.metafile.assign(data + wmfAt, data + wmfAt + wmfLength);
    out.Picture();
  }
  return 0;
}
