// Glyph records of every coding, composite records against a component table
// taken from the same input, and native outlines of installed faces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/GlyphDecode.h"
#include "render/TextState.h"
#include "text/SystemFontTable.h"

// Tries the input both as coded glyph data and as outline data that needs no decoding. The first
// outline call takes the n decoded bytes; the others take the raw input, so outline reading is
// reached even when decoding yields little.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static POINT points[kGlyphPointCapacity];
  static BYTE kinds[kGlyphPointCapacity];
  static BYTE decoded[8192];
  RECT box;
  const std::size_t n = DecodeGlyphData(decoded, sizeof decoded, data, size);
  GlyphSPEC big;
  big.width = big.height = 400;
  const GlyphAXES axes[] = {{0x10000, 0, 0, 0x10000}, {0, 0x9000, -0x9000, 0}, {0x1200, 0x700, -0x700, 0x1200}};
  for (const GlyphAXES& a : axes) {
    BuildGlyphOutline(points, kinds, kGlyphPointCapacity, decoded, n, &box, 256, a, &big, 3, -4, true, 0);
    BuildGlyphOutline(points, kinds, kGlyphPointCapacity, data, size, &box, 1024, a, &big, 5, 7, true, 3);
    BuildGlyphOutline(points, kinds, kGlyphPointCapacity, data, size, &box, 512, a, nullptr, 0, 0, true, 4);
    // The first half is the glyph and the rest its component table: 7 bytes give 3 and 4, and a
    // single byte gives an empty glyph. The table points into the input without a copy.
    const std::size_t half = size / 2;
    StrokeTABLE table{data + half, size - half};
    BuildStrokeGlyph(points, kinds, kGlyphPointCapacity, data, half, &box, a, table);
  }
  ConvertNativeOutline(data, size, points, kinds, kGlyphPointCapacity);
  return 0;
}
