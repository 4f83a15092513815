// Glyphs per second of the glyph scan converter at 12, 24 and 96 pixels,
// next to FreeType's mono renderer on the same outlines (an installed serif
// face read by FreeType, converted to the engine's points once per size).
// BM_DrawChar runs the whole character operation over the program's western
// vector font (westfont.vct as the build writes it), each glyph rasterized
// (arg 0) or every second one a repeat served by the one-glyph cache (arg 1);
// BM_DrawCharUncached draws as arg 0 does with the glyph-record cache off, so
// that every glyph drawn reads its record from the file.
// BM_ScaleGlyph shrinks a square bitmap glyph (an ideograph-like pattern of
// one-pixel bars and stems) from one bitmap-font size to a size between:
// arg 1 with the stroke-keeping shrink the glyph rasterizer uses, arg 0 with
// the nearest-pixel rule, for comparison.
// BM_GlyphRatio reports ft_over_qz: FreeType's time over ours for the same
// glyphs (above 1: the glyph scan converter is faster).
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "render/BitmapFont.h"
#include "render/DeviceContext.h"
#include "render/FontFiles.h"
#include "render/GlyphRaster.h"
#include "render/GlyphScan.h"
#include "render/ScratchArena.h"

namespace {

const char kText[] = "The quick brown fox jumps over the lazy dog 0123456789 &@%";

struct GLYPH {
  std::vector<POINT> points;
  std::vector<BYTE> kinds;
  int width = 0, height = 0;
  FT_Outline outline{};  // the same glyph for FreeType, moved to the bitmap's origin
};

std::string SerifFile() {
  std::string out;
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Serif:style=Regular"));
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pat, &result);
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) out = reinterpret_cast<const char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return out;
}

// FreeType's contours (26.6, y up) as engine points (24.8, y down): 6 starts a
// contour, 2 a line, 10 the first control of a quadratic run, 8 further
// controls and the run's end.
void Convert(const FT_Outline& o, GLYPH& g) {
  int start = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    const int end = o.contours[c];
    const int n = end - start + 1;
    int first = -1;
    for (int i = 0; i < n; ++i)
      if (FT_CURVE_TAG(o.tags[start + i]) == FT_CURVE_TAG_ON) {
        first = i;
        break;
      }
    if (first >= 0) {
      bool inRun = false;
      for (int k = 0; k <= n; ++k) {
        const int i = start + (first + k) % n;
        const bool on = FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON;
        if (k == n && !inRun) break;
        BYTE kind;
        if (k == 0) kind = 6;
        else if (!on) kind = inRun ? 8 : 10, inRun = true;
        else kind = inRun ? 8 : 2, inRun = false;
        g.points.push_back(POINT{static_cast<LONG>(o.points[i].x * 4), static_cast<LONG>(-o.points[i].y * 4)});
        g.kinds.push_back(kind);
        if (k == n) break;
      }
    }
    start = end + 1;
  }
}

struct FIXTURE {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<GLYPH> glyphs[3];  // 12, 24, 96
  std::vector<BYTE> bits;
  bool ok = false;

  FIXTURE() {
    const std::string file = SerifFile();
    if (file.empty() || FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0) return;
    const int sizes[3] = {12, 24, 96};
    for (int s = 0; s < 3; ++s) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(sizes[s]));
      for (const char* p = kText; *p; ++p) {
        if (*p == ' ') continue;
        if (FT_Load_Char(face, static_cast<FT_ULong>(*p), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_Outline& src = face->glyph->outline;
        FT_BBox box;
        FT_Outline_Get_CBox(&src, &box);
        const FT_Pos left = box.xMin & ~63, bottom = box.yMin & ~63;
        const FT_Pos right = (box.xMax + 63) & ~63, top = (box.yMax + 63) & ~63;
        GLYPH g;
        g.width = static_cast<int>((right - left) >> 6) + 1;
        g.height = static_cast<int>((top - bottom) >> 6) + 1;
        FT_Outline_New(library, static_cast<FT_UInt>(src.n_points), src.n_contours, &g.outline);
        FT_Outline_Copy(&src, &g.outline);
        FT_Outline_Translate(&g.outline, -left, -bottom);
        // Engine points: the same outline with the bitmap's top row at y 0.
        FT_Outline moved;
        FT_Outline_New(library, static_cast<FT_UInt>(src.n_points), src.n_contours, &moved);
        FT_Outline_Copy(&src, &moved);
        FT_Outline_Translate(&moved, -left, -(top + 64));
        Convert(moved, g);
        FT_Outline_Done(library, &moved);
        glyphs[s].push_back(std::move(g));
      }
    }
    bits.assign(1 << 20, 0);
    ok = true;
  }
  ~FIXTURE() {
    for (auto& list : glyphs)
      for (GLYPH& g : list) FT_Outline_Done(library, &g.outline);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FIXTURE& Fixture() {
  static FIXTURE f;
  return f;
}

int SizeIndex(std::int64_t size) { return size == 12 ? 0 : size == 24 ? 1 : 2; }

// The glyphs of the size the run asks for; null, with the run skipped, when
// no face could be loaded.
std::vector<GLYPH>* GlyphsOfSize(FIXTURE& f, benchmark::State& state) {
  if (!f.ok) {
    state.SkipWithError("no serif face installed");
    return nullptr;
  }
  return &f.glyphs[SizeIndex(state.range(0))];
}

void RenderOurs(FIXTURE& f, const GLYPH& g) {
  static const GlyphLAYER layers[2] = {{kLayerFill, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
  const int rowBytes = (g.width + 7) / 8;
  std::memset(f.bits.data(), 0, static_cast<std::size_t>(rowBytes) * g.height);
  RasterizeOutline(f.bits.data(), rowBytes, 0, g.height, g.points.data(), g.kinds.data(),
                   static_cast<int>(g.points.size()), kFillNonZero, layers);
}

void RenderFreeType(FIXTURE& f, GLYPH& g) {
  FT_Bitmap bm;
  std::memset(&bm, 0, sizeof bm);
  bm.rows = static_cast<unsigned>(g.height);
  bm.width = static_cast<unsigned>(g.width);
  bm.pitch = (g.width + 7) / 8;
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  bm.buffer = f.bits.data();
  std::memset(f.bits.data(), 0, static_cast<std::size_t>(bm.pitch) * bm.rows);
  FT_Outline_Get_Bitmap(f.library, &g.outline, &bm);
}

void BM_GlyphScan(benchmark::State& state) {
  FIXTURE& f = Fixture();
  std::vector<GLYPH>* sized = GlyphsOfSize(f, state);
  if (sized == nullptr) return;
  auto& list = *sized;
  for (auto _ : state)
    for (const GLYPH& g : list) RenderOurs(f, g);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_GlyphScan)->Arg(12)->Arg(24)->Arg(96);

void BM_FreeTypeMono(benchmark::State& state) {
  FIXTURE& f = Fixture();
  std::vector<GLYPH>* sized = GlyphsOfSize(f, state);
  if (sized == nullptr) return;
  auto& list = *sized;
  for (auto _ : state)
    for (GLYPH& g : list) RenderFreeType(f, g);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_FreeTypeMono)->Arg(12)->Arg(24)->Arg(96);

// Both renderers over the same glyphs in turn.
void BM_GlyphRatio(benchmark::State& state) {
  FIXTURE& f = Fixture();
  std::vector<GLYPH>* sized = GlyphsOfSize(f, state);
  if (sized == nullptr) return;
  auto& list = *sized;
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const GLYPH& g : list) RenderOurs(f, g);
    const auto t1 = Clock::now();
    for (GLYPH& g : list) RenderFreeType(f, g);
    const auto t2 = Clock::now();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(list.size());
  const double qzRate = n / std::chrono::duration<double>(ours).count();
  const double ftRate = n / std::chrono::duration<double>(theirs).count();
  state.counters["qz_glyphs_per_s"] = qzRate;
  state.counters["ft_glyphs_per_s"] = ftRate;
  state.counters["ft_over_qz"] = qzRate / ftRate;
  // How far the two bitmaps of the same glyphs differ (share of inked pixels).
  std::int64_t inked = 0, differ = 0;
  std::vector<BYTE> mine;
  for (GLYPH& g : list) {
    const std::size_t bytes = static_cast<std::size_t>((g.width + 7) / 8) * g.height;
    RenderOurs(f, g);
    mine.assign(f.bits.begin(), f.bits.begin() + static_cast<std::ptrdiff_t>(bytes));
    RenderFreeType(f, g);
    for (std::size_t i = 0; i < bytes; ++i) {
      inked += __builtin_popcount(f.bits[i]);
      differ += __builtin_popcount(f.bits[i] ^ mine[i]);
    }
  }
  state.counters["pixels_differing"] = inked ? static_cast<double>(differ) / static_cast<double>(inked) : 0.0;
}
BENCHMARK(BM_GlyphRatio)->Arg(12)->Arg(24)->Arg(96);

// A device that writes bands into a 32-bit buffer.
class BenchDC : public DeviceCONTEXT {
 public:
  BenchDC(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * h, 0);
    // A byte of the bitmap at a time, empty bytes skipped, so that the
    // writer stays a small part of what is measured.
    DrawMonoBitmap = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const MonoBITMAP* bm, int, std::uint32_t c) {
      auto* self = static_cast<BenchDC*>(static_cast<DeviceCONTEXT*>(d));
      const std::int32_t stride = bm->Stride();
      const std::int32_t c0 = std::max(0, -x), c1 = std::min(bm->width, self->width - x);
      for (std::int32_t r = 0; r < bm->height; ++r) {
        if (y + r < 0 || y + r >= self->height) continue;
        std::uint32_t* row = &self->pixels[static_cast<std::size_t>(y + r) * self->width] + x;
        const std::uint8_t* bits = bm->bits + static_cast<std::size_t>(r) * stride;
        for (std::int32_t col = c0 & ~7; col < c1; col += 8) {
          const unsigned b = bits[col >> 3];
          if (b == 0) continue;
          for (std::int32_t k = 0; k < 8; ++k)
            if ((b & (0x80u >> k)) && col + k >= c0 && col + k < c1) row[col + k] = c;
        }
      }
    };
  }
  std::vector<std::uint32_t> pixels;
};

bool LoadBuiltWesternFont() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::error_code ec;
  if (n > 0) {
    const std::filesystem::path bin =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path().parent_path() / "bin";
    std::filesystem::current_path(bin, ec);
  }
  InitScratchArena(kScratchArenaSize);
  loaded = !ec && LoadWestFontVct() ? 1 : 0;
  // The font stays open for every run; close it when the program ends.
  std::atexit([] { ResetFontFiles(); });
  return loaded == 1;
}

void BM_DrawChar(benchmark::State& state) {
  if (!LoadBuiltWesternFont()) {
    state.SkipWithError("no westfont.vct next to the program (build qz_fonts)");
    return;
  }
  const int size = static_cast<int>(state.range(0));
  const bool repeats = state.range(1) != 0;
  BenchDC dc(size * 4, size * 4);
  dc.ResetTextState(size, size);
  std::int64_t glyphs = 0;
  for (auto _ : state) {
    for (const char* p = kText; *p; ++p) {
      if (*p == ' ') continue;
      if (!repeats) NoteScratchRequest();
      dc.DrawChar(size / 2, size / 2, static_cast<std::uint8_t>(*p));
      if (repeats) dc.DrawChar(size, size / 2, static_cast<std::uint8_t>(*p));
      glyphs += repeats ? 2 : 1;
    }
  }
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_DrawChar)->Args({12, 0})->Args({24, 0})->Args({96, 0})->Args({12, 1})->Args({24, 1})->Args({96, 1});

void BM_DrawCharUncached(benchmark::State& state) {
  SetGlyphCacheLimit(0);
  BM_DrawChar(state);
  SetGlyphCacheLimit(kGlyphCacheBytes);
}
BENCHMARK(BM_DrawCharUncached)->Args({12, 0})->Args({24, 0})->Args({96, 0});

// Characters a million pixels high on an 800x600 device, placed so that each
// crosses it: only what reaches the device is converted. Arg 1 is the text
// effect (1 plain, 11 an outlined glyph with its pen).
void BM_DrawCharHuge(benchmark::State& state) {
  if (!LoadBuiltWesternFont()) {
    state.SkipWithError("no westfont.vct next to the program (build qz_fonts)");
    return;
  }
  const int size = static_cast<int>(state.range(0));
  BenchDC dc(800, 600);
  dc.ResetTextState(size, size);
  dc.SetTextColors(0x112233, 0x445566, 0x778899, 0xAABBCC);
  dc.SetTextEffect(static_cast<std::uint32_t>(state.range(1)), 2, 2, 3, 3);
  const std::int32_t at = -size / 3;
  std::int64_t glyphs = 0;
  for (auto _ : state) {
    for (const char* p = "OAW"; *p; ++p) {
      NoteScratchRequest();
      dc.DrawChar(at, at, static_cast<std::uint8_t>(*p));
      ++glyphs;
    }
  }
  state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_DrawCharHuge)->Args({1000000, 1})->Args({1000000, 11})->Args({20000, 1})->Args({20000, 11})
    ->Unit(benchmark::kMillisecond);

void BM_ScaleGlyph(benchmark::State& state) {
  const int in = static_cast<int>(state.range(0)), out = static_cast<int>(state.range(1));
  const bool keep = state.range(2) != 0;
  const int inStride = (in + 7) / 8, outStride = (out + 7) / 8;
  std::vector<BYTE> glyph(static_cast<std::size_t>(inStride) * in, 0), scaled(static_cast<std::size_t>(outStride) * out);
  for (int y = 1; y < in; y += 3)
    for (int x = 1; x < in - 1; ++x) glyph[static_cast<std::size_t>(y * inStride + (x >> 3))] |= static_cast<BYTE>(0x80 >> (x & 7));
  for (int y = 0; y < in; ++y) glyph[static_cast<std::size_t>(y * inStride + (in / 2 >> 3))] |= static_cast<BYTE>(0x80 >> (in / 2 & 7));
  for (auto _ : state) {
    if (keep) ScaleGlyphBits(scaled.data(), glyph.data(), in, in, inStride, out, out, outStride, 0, out, 0);
    else StretchMonoBits(scaled.data(), glyph.data(), in, in, inStride, out, out, outStride, 0, out, 0);
    benchmark::DoNotOptimize(scaled.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaleGlyph)->Args({13, 9, 0})->Args({13, 9, 1})->Args({16, 14, 0})->Args({16, 14, 1})
    ->Args({24, 22, 0})->Args({24, 22, 1});

}  // namespace
