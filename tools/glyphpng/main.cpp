// qz_glyphpng: draws a line of text through the glyph rasterizer into a PNG,
// twice: once in the program's own vector fonts (westfont.vct for Latin, the
// registered ideograph file for CJK) and once in installed faces (through
// the font table's glyph source).
//
//   qz_glyphpng [--fonts DIR] [--size PIXELS] [--text UTF-8] [--western FACE]
//               [--cjk FACE] OUT.png
//
// DIR holds westfont.vct, spc.vct, the unifont files and font/*.vct (the
// build writes them next to the program, which is the default).
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/BitmapFont.h"
#include "render/DeviceContext.h"
#include "render/FontFiles.h"
#include "render/FontID.h"
#include "render/GlyphLookup.h"
#include "render/ScratchArena.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"

namespace {

// A device over a 32-bit pixel buffer; characters go through the device's own
// character operation, the glyph rasterizer.
class CanvasDC : public DeviceCONTEXT {
 public:
  // Starts all white, pixels as 0xRRGGBB in rows from the top without padding.
  CanvasDC(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * h, 0xFFFFFF);
    DrawMonoBitmap = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const MonoBITMAP* bm, int,
                        std::uint32_t colour) {
      // The handler captures nothing and gets its canvas back from the device argument, so it may
      // only be installed on a CanvasDC.
      auto* self = static_cast<CanvasDC*>(static_cast<DeviceCONTEXT*>(d));
      const std::int32_t stride = bm->Stride();
      for (std::int32_t r = 0; r < bm->height; ++r) {
        const std::int32_t py = y + r;
        // Glyph bitmaps may hang over an edge. Rows and columns outside the canvas are skipped
        // here, as the pixel index below has no check of its own.
        if (py < 0 || py >= self->height) continue;
        for (std::int32_t c = 0; c < bm->width; ++c) {
          const std::int32_t px = x + c;
          if (px < 0 || px >= self->width) continue;
          // Eight pixels a byte, leftmost in the high bit: column 10 is byte 1, mask 0x20. Clear
          // bits leave the canvas alone, so overlapping glyph boxes do not erase each other.
          if (bm->bits[r * stride + (c >> 3)] & (0x80 >> (c & 7)))
            self->pixels[static_cast<std::size_t>(py) * self->width + px] = colour;
        }
      }
    };
  }
  std::vector<std::uint32_t> pixels;
};

// Decodes by the lead byte: 字 is E5 AD 97 and gives 0x5000 | 0xB40 | 0x17 = 0x5B57. A stray byte,
// or a two- or three-byte sequence cut off by the end of the text, gives U+FFFD and moves on one
// byte, so the loop cannot stall.
std::vector<std::uint32_t> Utf8ToUnits(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t u = 0xFFFD;
    int n = 1;
    if (c < 0x80) {
      u = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      u = (c & 0x1F) << 6 | (s[i + 1] & 0x3F);
      n = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      u = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      // Only the length is taken, so a character beyond U+FFFF becomes a single U+FFFD instead of
      // four.
      n = 4;
    }
    if (u <= 0xFFFF) out.push_back(u);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

bool WritePng(const char* path, const CanvasDC& dc) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so a failure in the png calls below
  // also ends in this branch, which frees the structures and closes the file.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(dc.width), static_cast<png_uint_32>(dc.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(dc.width) * 3);
  for (int y = 0; y < dc.height; ++y) {
    for (int x = 0; x < dc.width; ++x) {
      const std::uint32_t c = dc.pixels[static_cast<std::size_t>(y) * dc.width + x];
      row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(c >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(c >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// Display names are searched through the whole table before any face name, so a display name wins
// even over an earlier record's face name. Null when neither matches.
const WinFontRECORD* FindRecord(const char* name) {
  for (const WinFontRECORD& r : TheFontTable().records)
    if (std::strcmp(r.displayName, name) == 0) return &r;
  for (const WinFontRECORD& r : TheFontTable().records)
    if (std::strcmp(r.logFont.lfFaceName, name) == 0) return &r;
  return nullptr;
}

// Draws one line with the given fonts; answers the pen's end.
int DrawLine(CanvasDC& dc, int x, int y, const std::vector<std::uint32_t>& text, FontID font, FontID western,
             std::uint32_t colour) {
  // Set before the loop, as drawing, kerning and advance below go by the device's current text
  // state.
  dc.SetTextFonts(font, western);
  dc.SetTextColors(colour, kColourNone, kColourNone, kColourNone);
  std::uint32_t previous = 0;
  for (std::uint32_t code : text) {
    // Kerning belongs to a pair, so it shifts the pen before the second character is drawn; 0
    // marks that nothing has come before.
    if (previous != 0) x += GetKerning(previous, code, &dc.text);
    dc.DrawChar(x, y, code);
    x += GetCharAdvance(code, &dc.text);
    previous = code;
  }
  return x;
}

void Usage() {
  std::fprintf(stderr,
               "usage: qz_glyphpng [--fonts DIR] [--size PIXELS] [--text UTF-8] [--western FACE] "
               "[--cjk FACE] OUT.png\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string fonts;
  {
    char self[4096] = {};
    // readlink adds no closing zero, so the string is built from the returned length. If it fails,
    // the folder stays empty and --fonts is needed.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) fonts = std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
  }
  int size = 40;
  std::string text = "Glyphs 字形 ABC xyz 汉字与 Latin 混排";
  std::string westernFace = "Times New Roman";
  std::string cjkFace = "WenQuanYi Zen Hei";
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i only when a value follows. An option left without one yields null, fails its own
    // test and falls through to the usage message.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--fonts" && (v = next())) fonts = v;
    else if (a == "--size" && (v = next())) size = std::atoi(v);
    else if (a == "--text" && (v = next())) text = v;
    else if (a == "--western" && (v = next())) westernFace = v;
    else if (a == "--cjk" && (v = next())) cjkFace = v;
    else if (a[0] != '-' && out == nullptr) out = argv[i];
    else {
      Usage();
      return 2;
    }
  }
  // atoi turns a word that is not a number into 0, which the lower bound rejects.
  if (out == nullptr || size < 4 || size > 400) {
    Usage();
    return 2;
  }
  // Made absolute before the change of folder below, or a relative output name would end up in the
  // font folder.
  const std::filesystem::path outPath = std::filesystem::absolute(out);
  std::error_code ec;
  std::filesystem::current_path(fonts, ec);
  if (ec) {
    std::fprintf(stderr, "qz_glyphpng: cannot open the font folder %s\n", fonts.c_str());
    return 1;
  }

  InitScratchArena(kScratchArenaSize);
  BindCodePageModule(GetCodePage936Module());
  // The bitmap fonts bring westfont.vct in with them; without them the
  // vector fonts alone will do.
  if (!LoadSystemFonts() && !LoadWestFontVct()) {
    std::fprintf(stderr, "qz_glyphpng: %s\n", GetLoaderErrorText() ? GetLoaderErrorText() : "no westfont.vct");
    return 1;
  }
  InitFontTableWith(fonts + "/font/", FontKEYWORDS{});

  const std::vector<std::uint32_t> units = Utf8ToUnits(text);
  // One size of width is allowed per unit, plus two sizes of margin: 10 units at size 40 give 480
  // by 160 pixels, with the lines starting at y 13 and y 80.
  const int width = static_cast<int>(units.size()) * size + 2 * size;
  CanvasDC dc(width, size * 4);
  dc.ResetTextState(size, size);

  // The program's fonts: the default western vector font and the registered
  // ideograph file.
  const int end1 = DrawLine(dc, size / 2, size / 3, units, kDefaultDirectoryFontId, kDefaultWesternFontId, 0x000000);

  // Installed faces through the font table.
  const WinFontRECORD* west = FindRecord(westernFace.c_str());
  const WinFontRECORD* cjk = FindRecord(cjkFace.c_str());
  // Both faces are required; without one of them no PNG is written, not even for the line already
  // drawn.
  if (west == nullptr || cjk == nullptr) {
    std::fprintf(stderr, "qz_glyphpng: installed face %s not found\n", west == nullptr ? westernFace.c_str() : cjkFace.c_str());
    return 1;
  }
  const int end2 = DrawLine(dc, size / 2, size * 2, units, cjk->fontId, west->fontId, 0x1040A0);

  // Trim to the longer line.
  const int used = std::min(width, std::max(end1, end2) + size / 2);
  CanvasDC trimmed(used, dc.height);
  for (int y = 0; y < dc.height; ++y)
    std::memcpy(&trimmed.pixels[static_cast<std::size_t>(y) * used], &dc.pixels[static_cast<std::size_t>(y) * width],
                static_cast<std::size_t>(used) * sizeof(std::uint32_t));
  // The canvas owns its pixels, so the fonts can go before the PNG is written.
  FreeFontTable();
  ResetBitmapFonts();
  ResetFontFiles();
  if (!WritePng(outPath.c_str(), trimmed)) {
    std::fprintf(stderr, "qz_glyphpng: cannot write %s\n", outPath.c_str());
    return 1;
  }
  std::printf("%s: %d x %d\n", outPath.c_str(), used, dc.height);
  return 0;
}
