/*
 * Measures label text and draws it as one-bit images, using font data kept in file-wide state.
 * LoadSystemFonts has to run first: it holds westfont.dot in memory and keeps the unifont files
 * open, from which glyphs are read one by one. MeasureBitmapTextN and RenderBitmapText step
 * through the text with the same helpers, because the measured width sizes the image that is then
 * drawn into. DrawBitmapTextOn splits text at line feeds, renders line by line and passes the
 * images to the device's callbacks. Glyphs and finished images sit in shared buffers that later
 * calls overwrite, so a result must be used before the next call and two threads must not work
 * here together.
 */
#include "render/BitmapFont.h"
#include "render/GlyphRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/FontFiles.h"
#include "render/FontMBCS.h"
#include "render/TextState.h"
#include "render/ScratchArena.h"

namespace {

// Indexed by the low two bits of a face number or selector, so faces 1, 5 and 9 are all 16 pixels
// high.
constexpr int kHeights[4] = {13, 16, 20, 24};
constexpr int kFaces = 12;
constexpr int kProportionalRecords = 224;  // characters 0x20 to 0xFF
constexpr std::int64_t kMaxVariantFile = 1 << 20;
constexpr int kVariantEntries = 0x9FA5 - 0x4E00 + 1;

// One face as found in g_dot; offset counts from the start of the file. FaceGlyph refuses to hand
// out glyph rows while valid is false.
struct FACE {
  bool valid = false;
  DWORD offset = 0;
  int width = 0;   // fixed advance, or the widest glyph
  int height = 13;
  int stride = 0;
};

// An open glyph file of size x size pixels a glyph. threshold is the smallest requested size for
// which this file is preferred to the smaller ones.
struct UNIFONT {
  int handle = -1;
  int size = 0;
  std::size_t glyphBytes = 0;
  int threshold = 0;
};

std::vector<BYTE> g_dot;
FACE g_faces[kFaces];
UNIFONT g_unifont[4];
int g_unifontCount = 0;
// Both glyph buffers hold 24 rows of 3 bytes, the largest glyph GetUnifontGlyph hands out.
BYTE g_glyph[24 * 3];
BYTE g_scaled[24 * 3];
// Number (1 to 4) of the table held in g_variants, or -1 before the first lookup. It is set even
// when the table's file could not be opened.
int g_variantSelector = -1;
std::vector<WORD> g_variants;
RenderGlyphBitmapFn g_renderGlyph = RenderGlyphBitmapAtHeight;
// Backing store of the image RenderBitmapText answers: g_line for upright text, g_turned for
// turned text. Two buffers are needed because the turn reads one while writing the other.
std::vector<BYTE> g_line;
std::vector<BYTE> g_turned;

void SetMessage(const char* text) { SetLoaderErrorText(text); }

void CloseUnifonts() {
  for (auto& u : g_unifont) {
    FontFileClose(u.handle);
    u = UNIFONT{};
  }
  g_unifontCount = 0;
}

// The file starts with twelve 4-byte little-endian offsets (bytes 0 to 47), followed by twelve
// width bytes (48 to 59). With fewer than 64 bytes loaded the faces stay invalid, but their
// heights are still set.
void ParseFaces() {
  for (int f = 0; f < kFaces; ++f) {
    FACE& face = g_faces[f];
    face = FACE{};
    face.height = kHeights[f & 3];
    if (g_dot.size() < 64) continue;
    const BYTE* p = g_dot.data() + 4 * f;
    face.offset = static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
    face.width = g_dot[static_cast<std::size_t>(48 + f)];
    face.stride = (face.width + 7) / 8;
    // Bytes the whole face takes. A fixed face 8 wide and 16 high needs 256 * 16 * 1 = 4096; a
    // proportional one 10 wide and 13 high has records of 2 * 13 + 2 = 28 bytes, so 224 * 28 =
    // 6272.
    std::uint64_t need = f < 4 ? 256ull * face.height * face.stride
                               : kProportionalRecords * (static_cast<std::uint64_t>(face.stride) * face.height + 2);
    // The offset is compared first, so that the subtraction after it cannot wrap below zero. Once
    // a face passes, FaceGlyph needs no bounds check on the data itself.
    face.valid = face.width > 0 && face.offset <= g_dot.size() && need <= g_dot.size() - face.offset;
  }
}

// Selector values 12 to 15 name no face and fall back to the fixed face of the same height: 14
// gives 2.
int FaceIndex(DWORD selector) {
  int f = static_cast<int>(selector & kLabelFaceMask);
  return f >= kFaces ? (f & 3) : f;
}

// Glyph rows of a character of a face (rows of face.stride bytes) and its advance.
const BYTE* FaceGlyph(int f, int c, int* advance) {
  const FACE& face = g_faces[f];
  if (f < 4) {
    *advance = face.width;
    // The advance is already set here, so a fixed face whose glyphs are unusable still measures
    // with its width; an unusable proportional face measures 0.
    if (!face.valid) return nullptr;
    return g_dot.data() + face.offset + static_cast<std::size_t>(c & 0xFF) * face.height * face.stride;
  }
  // Everything below 0x21 shares record 0 with the space. 'A' (65) takes record 33, which with
  // 28-byte records lies 924 bytes into the face.
  int r = c < 0x21 ? 0 : c - 32;
  if (!face.valid || r >= kProportionalRecords) {
    *advance = 0;
    return nullptr;
  }
  const BYTE* rec = g_dot.data() + face.offset + static_cast<std::size_t>(r) * (face.stride * face.height + 2);
  *advance = rec[0];
  // A record begins with two bytes, the first being the advance; the glyph rows follow them.
  return rec + 2;
}

// Pixels are stored with the leftmost in the high bit: x = 9 is mask 0x40 of byte 1. Set pixels
// are added and clear ones skipped, so neighbouring glyphs may overlap without erasing each other,
// and whatever falls outside the target is dropped.
void OrBits(BYTE* dst, int dstStride, int dstW, int dstH, int x, int y, const BYTE* src, int srcStride, int w,
            int h) {
  for (int r = 0; r < h; ++r) {
    int dy = y + r;
    if (dy < 0 || dy >= dstH) continue;
    for (int c = 0; c < w; ++c) {
      if (!((src[r * srcStride + (c >> 3)] >> (7 - (c & 7))) & 1)) continue;
      int dx = x + c;
      if (dx < 0 || dx >= dstW) continue;
      dst[dy * dstStride + (dx >> 3)] |= static_cast<BYTE>(0x80 >> (dx & 7));
    }
  }
}

void SetBit(BYTE* bits, int stride, int w, int h, int x, int y) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  bits[y * stride + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// Draws a one-pixel rectangle with both corners included; SetBit drops the parts outside the n x n
// cell.
void Frame(BYTE* b, int s, int n, int x0, int y0, int x1, int y1) {
  for (int x = x0; x <= x1; ++x) {
    SetBit(b, s, n, n, x, y0);
    SetBit(b, s, n, n, x, y1);
  }
  for (int y = y0; y <= y1; ++y) {
    SetBit(b, s, n, n, x0, y);
    SetBit(b, s, n, n, x1, y);
  }
}

// The eight built-in pictograms of the face height: 1 an open folder, 2 an
// open folder with a chequered back, 3 a closed folder, 4 to 8 small framed
// pictograms (a dot, a cross, a bar, a tick, a triangle).
void BuiltinSymbol(int which, int n, BYTE* b, int s) {
  std::memset(b, 0, static_cast<std::size_t>(s) * n);
  // For n = 16 this gives t = 3, l = 1, r = 14 and bot = 14: the tab is on row 3, columns 1 to 6,
  // its sides on row 4, and the body spans rows 5 to 14.
  int t = n / 5, l = 1, r = n - 2, bot = n - 2;
  if (which <= 3) {
    Frame(b, s, n, l, t + 2, r, bot);                   // body
    for (int x = l; x <= l + n / 3; ++x) SetBit(b, s, n, n, x, t);  // tab
    SetBit(b, s, n, n, l, t + 1);
    SetBit(b, s, n, n, l + n / 3 + 1, t + 1);
    if (which == 2) {
      for (int y = t + 3; y < bot; ++y)
        for (int x = l + 1; x < r; ++x)
          if (((x + y) & 1) == 0) SetBit(b, s, n, n, x, y);
    }
    if (which != 3) {
      // The open flap leaning forward.
      for (int x = l + 2; x <= r; ++x) SetBit(b, s, n, n, x, t + 2 + n / 4);
    }
    return;
  }
  // For n = 16, a = 4 and z = 11, so the frame runs from 3 to 12 both ways and the drawing inside
  // stays between 4 and 11.
  int a = n / 4, z = n - 1 - n / 4;
  Frame(b, s, n, a - 1, a - 1, z + 1, z + 1);
  int c = n / 2;
  switch (which) {
    case 4:
      for (int y = c - 1; y <= c; ++y)
        for (int x = c - 1; x <= c; ++x) SetBit(b, s, n, n, x, y);
      break;
    case 5:
      for (int i = a + 1; i < z; ++i) {
        SetBit(b, s, n, n, i, i);
        SetBit(b, s, n, n, n - 1 - i, i);
      }
      break;
    case 6:
      for (int x = a + 1; x < z; ++x) SetBit(b, s, n, n, x, c);
      break;
    case 7:
      // The tick is a short stroke down followed by a longer one up. For n = 16 it goes from (5,7)
      // to (7,9), then from (8,9) to (11,6).
      for (int i = 0; i < (z - a) / 2; ++i) SetBit(b, s, n, n, a + 1 + i, c + i - 1);
      for (int i = 0; i <= (z - a) / 2; ++i) SetBit(b, s, n, n, c + i, c + (z - a) / 2 - 2 - i);
      break;
    default:
      // Row by row from the left edge, gaining a pixel every second row: for n = 16, row 5 has one
      // pixel and row 10 has three.
      for (int y = a + 1; y < z; ++y)
        for (int x = a + 1; x <= a + 1 + (y - a - 1) / 2 && x < z; ++x) SetBit(b, s, n, n, x, y);
      break;
  }
}

bool IsHalfAdvance(int lead, int trail) {
  return (lead == 0xA0 && trail >= 0x80 && trail <= 0xBF) || (lead == 0x88 && trail >= 0x91 && trail <= 0xB0);
}

// Lead bytes are 223 glyphs apart and code 0x80 0x80 is glyph 0. From lead 0x88 on, 669 = 3 * 223
// is taken off, so 0x88 continues where 0x85 would have been: 0x88 0x91 is glyph 1132. Some codes
// give a result below 0 or past the last glyph; GetUnifontGlyph rejects those.
int UnifontIndex(int lead, int trail) {
  return lead * 223 + trail - 0x7000 - (lead >= 0x88 ? 669 : 0);
}

// Decides for converted characters which ones are still read from the unifont files: 0x2000 to
// 0x20FF without 0x2071 to 0x2073 and 0x2080 to 0x208F. The others go to the g_renderGlyph hook.
bool TakesUnifont(DWORD c) {
  if (c >= 0x2080 && c <= 0x208F) return false;
  return (c >= 0x2000 && c <= 0x2070) || (c >= 0x2074 && c <= 0x20FF);
}

// One character of label text: its bytes and how it measures.
struct LabelCHAR {
  int length = 1;  // bytes; 0 ends the text
  int lead = 0;
  int trail = 0;
  DWORD code = 0;  // FontMBCS as a number
};

// Length 0 is the stop signal for both text loops. It is given at the end, at a zero byte, and for
// a code that is cut short by the end or by a zero byte, so a broken last code is dropped whole
// and nothing past end is read.
LabelCHAR NextChar(const BYTE* p, const BYTE* end) {
  LabelCHAR ch;
  if (p >= end || *p == 0) {
    ch.length = 0;
    return ch;
  }
  ch.lead = *p;
  int len = FontCodeLength(*p);
  if (end - p < len) {
    ch.length = 0;
    return ch;
  }
  for (int i = 1; i < len; ++i) {
    if (p[i] == 0) {
      ch.length = 0;
      return ch;
    }
  }
  ch.length = len;
  // The bytes are joined with the first one highest: 0x82 0x41 becomes 0x8241. trail is the last
  // byte, which in a three-byte code is the third.
  ch.code = *p;
  for (int i = 1; i < len; ++i) ch.code = ch.code << 8 | p[i];
  if (len >= 2) ch.trail = p[len - 1];
  return ch;
}

// The character a code stands for (0 for single bytes and the bitmap files'
// own codes).
DWORD LabelUnit(const LabelCHAR& ch) {
  const bool converted = ch.length > 1 && ((ch.lead >= 0x82 && ch.lead <= 0x8F) || ch.lead == 0xFF);
  return converted ? FontCodeToChar(ch.code) : 0;
}

// `before`: the character of the code before (LabelUnit).
int MultiByteAdvance(const LabelCHAR& ch, DWORD selector, int h, DWORD before) {
  if (ch.length == 2 && IsHalfAdvance(ch.lead, ch.trail)) return h / 2;
  // The second half of a surrogate pair: the first half's box stands for the
  // whole character.
  if (ch.length == 3 && IsPairTail(PairUnitShown(LabelUnit(ch), before))) return 0;
  // RenderBitmapText draws this mark (selector & 3) + 5 pixels wide, starting one pixel in; the
  // advance of two more leaves a blank column on both sides.
  if (ch.length == 2 && ch.lead == 0x80 && ch.trail == 0xB0) return static_cast<int>(selector & 3) + 7;
  return h;
}

int CharAdvance(int c, DWORD selector) {
  int f = FaceIndex(selector);
  // Control characters are taken from the fixed face of the same height. RenderBitmapText makes
  // the same choice, and the two must agree or the text would not fit the measured width.
  if (c < 0x20) return g_faces[f & 3].width;
  int adv = 0;
  FaceGlyph(f, c, &adv);
  return adv;
}

}  // namespace

// Answers 0 when westfont.dot cannot be opened or held in memory, otherwise what LoadWestFontVct
// answers. Freeing first closes the files of an earlier load, so a second call is a reload.
int LoadSystemFonts() {
  FreeSystemFonts();
  int h = FontFileOpen("westfont.dot");
  if (h < 0) {
    SetMessage("Unable to open file WESTFONT.DOT !");
    return 0;
  }
  static const char* kUnifontNames[4] = {"unifont.13", "unifont.16", "unifont.20", "unifont.24"};
  static const int kSizes[4] = {13, 16, 20, 24};
  int prev = 0;
  for (int i = 0; i < 4; ++i) {
    int u = FontFileOpen(kUnifontNames[i]);
    // A missing unifont file is no error. The open ones are packed at the front of g_unifont in
    // ascending size, an order that LargestUnifontSize and GetUnifontGlyph depend on.
    if (u < 0) continue;
    UNIFONT& uf = g_unifont[g_unifontCount++];
    uf.handle = u;
    uf.size = kSizes[i];
    uf.glyphBytes = static_cast<std::size_t>(kSizes[i]) * ((kSizes[i] + 7) / 8);
    // Halfway between this size and the next smaller one that opened, and 0 for the first. With
    // all four files the thresholds are 0, 14, 18 and 22; without unifont.16 the 20-pixel file
    // starts at 16.
    uf.threshold = prev == 0 ? 0 : (kSizes[i] + prev) / 2;
    prev = kSizes[i];
  }
  std::int64_t size = FontFileSize(h);
  try {
    g_dot.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    FontFileClose(h);
    SetMessage("Not Enough Memory!");
    return 0;
  }
  std::size_t got = FontFileRead(h, 0, g_dot.data(), g_dot.size());
  // Cut to the bytes really read before ParseFaces runs, so that a short read makes the faces
  // beyond it invalid instead of leaving them blank.
  g_dot.resize(got);
  FontFileClose(h);
  ParseFaces();
  return LoadWestFontVct();
}

// The variant table and the glyph hook survive this call; ResetBitmapFonts clears them as well.
void FreeSystemFonts() {
  g_dot.clear();
  g_dot.shrink_to_fit();
  for (auto& f : g_faces) f = FACE{};
  CloseUnifonts();
  // LoadSystemFonts opened westfont.vct and spc.vct through LoadWestFontVct.
  FreeWestFontVct();
  CloseVctFile(SpcVctFile());
}

int BitmapFaceHeight(DWORD selector) { return kHeights[selector & 3]; }

int LargestUnifontSize() { return g_unifontCount ? g_unifont[g_unifontCount - 1].size : 0; }

// The answer points into g_glyph or g_scaled and holds until the next call. Null is answered for
// an index or size out of range, when no file is open, or when the glyph cannot be read in full.
const BYTE* GetUnifontGlyph(int index, int size) {
  if (index < 0 || index >= kUnifontGlyphCount || g_unifontCount == 0 || size < 1 || size > 24) return nullptr;
  const UNIFONT* u = &g_unifont[0];
  // Thresholds rise with the index, so the last file that passes is the one nearest in size: with
  // all files open, 15 picks the 16-pixel file.
  for (int i = 1; i < g_unifontCount; ++i) {
    if (g_unifont[i].threshold <= size) u = &g_unifont[i];
  }
  if (FontFileRead(u->handle, static_cast<std::uint64_t>(index) * u->glyphBytes, g_glyph, u->glyphBytes) !=
      u->glyphBytes) {
    return nullptr;
  }
  if (u->size == size) return g_glyph;
  int inStride = (u->size + 7) / 8, outStride = (size + 7) / 8;
  // ScaleGlyphBits instead of StretchMonoBits, because a shrink by nearest pixel could drop whole
  // one-pixel strokes.
  ScaleGlyphBits(g_scaled, g_glyph, u->size, u->size, inStride, size, size, outStride, 0, size, 0);
  return g_scaled;
}

// The file has one word for each code from 0x4E00 to 0x9FA5, then lists of alternatives that those
// words may point to. A code outside that range, an unknown table, or a file that is absent or too
// short gives the code back unchanged.
DWORD MapCJKVariant(DWORD code, int selector, DWORD* list, int capacity) {
  // Fills the list for a single result. With a capacity of 1 there is room for the closing 0
  // alone.
  auto answer = [&](DWORD v) {
    if (list != nullptr && capacity > 0) {
      int n = 0;
      if (capacity > 1) list[n++] = v;
      list[n] = 0;
    }
    return v;
  };
  int table = selector >> 4;
  if (table < 1 || table > 4) return answer(code);
  if (table != g_variantSelector) {
    static const char* kNames[4] = {"simchi.trs", "tradchi.trs", "japkanji.trs", "korhanja.trs"};
    // Noted before the file is opened, so that a missing file is not looked for again on each
    // lookup. One table is held at a time; switching between two of them reads the file anew.
    g_variantSelector = table;
    g_variants.clear();
    int h = FontFileOpen(kNames[table - 1]);
    if (h >= 0) {
      std::int64_t size = std::min(FontFileSize(h), kMaxVariantFile);
      std::vector<BYTE> raw(static_cast<std::size_t>(size));
      raw.resize(FontFileRead(h, 0, raw.data(), raw.size()));
      FontFileClose(h);
      g_variants.resize(raw.size() / 2);
      for (std::size_t i = 0; i < g_variants.size(); ++i) {
        g_variants[i] = static_cast<WORD>(raw[2 * i] | raw[2 * i + 1] << 8);
      }
    }
  }
  if (code < 0x4E00 || code > 0x9FA5 || g_variants.size() < static_cast<std::size_t>(kVariantEntries)) {
    return answer(code);
  }
  WORD entry = g_variants[code - 0x4E00];
  // A word above 0x4DFF is the variant itself. A smaller one is a position among the words behind
  // the first 20902.
  if (entry > 0x4DFF) return answer(entry);
  std::size_t pos = static_cast<std::size_t>(kVariantEntries) + entry;
  if (pos >= g_variants.size()) return answer(code);
  // The low 15 bits count from 0x4E00 and the top bit marks the last alternative. A word of 3
  // leads to position 20902 + 3 = 20905; if 0x8010 stands there, the answer is 0x4E10 and the list
  // ends with it.
  DWORD first = (g_variants[pos] & 0x7FFF) + 0x4E00u;
  if (list != nullptr && capacity > 0) {
    int n = 0;
    // Stopping at capacity - 1 keeps a place for the closing 0; longer lists are cut.
    for (std::size_t p = pos; p < g_variants.size() && n < capacity - 1; ++p) {
      list[n++] = (g_variants[p] & 0x7FFF) + 0x4E00u;
      if (g_variants[p] & 0x8000) break;
    }
    list[n] = 0;
  }
  return first;
}

// The first explicit stop beyond x wins; the array ends at a zero or negative entry. After the
// last stop, multiples of step apply. A position already on a multiple moves on to the next: x =
// 32 with step 16 gives 48.
int NextTabStop(int x, int step, const int* tabs) {
  if (tabs != nullptr) {
    for (; *tabs > 0; ++tabs) {
      if (*tabs > x) return *tabs;
    }
  }
  if (step <= 0) return x;
  return step * (x / step + 1);
}

int MeasureBitmapText(const BYTE* text, DWORD selector, const int* tabs) {
  if (text == nullptr) return 0;
  return MeasureBitmapTextN(text, static_cast<int>(std::strlen(reinterpret_cast<const char*>(text))), selector,
                            tabs);
}

// A single '&' has no width, as it merely underlines the character after it, and '&&' measures as
// one '&'. This must match the drawing in RenderBitmapText, which takes its image width from here.
int MeasureBitmapTextN(const BYTE* text, int length, DWORD selector, const int* tabs) {
  if (text == nullptr || length <= 0) return 0;
  int h = BitmapFaceHeight(selector);
  int widest = 0, x = 0;
  DWORD unit = 0;
  const BYTE* end = text + length;
  for (const BYTE* p = text; p < end;) {
    LabelCHAR ch = NextChar(p, end);
    if (ch.length == 0) break;
    p += ch.length;
    int c = ch.lead;
    const DWORD before = unit;
    unit = LabelUnit(ch);
    if (ch.length > 1) {
      x += MultiByteAdvance(ch, selector, h, before);
    } else if (c == '\n') {
      widest = std::max(widest, x);
      x = 0;
    } else if (c == '\t') {
      x = NextTabStop(x, h, tabs);
    } else if (c == '&' && !(selector & kLabelLiteralAmp)) {
      if (p < end && *p == '&') {
        ++p;
        x += CharAdvance('&', selector);
      }
    } else {
      x += CharAdvance(c, selector);
    }
  }
  // The last line has no line feed to record its width, so it is compared here.
  return std::max(widest, x);
}

// Measures first, then draws into a cleared image of exactly that width. Null or empty text
// measures 0 and returns before the text is read, leaving out empty.
int RenderBitmapText(const BYTE* text, int length, DWORD selector, const int* tabs, MonoBITMAP* out) {
  *out = MonoBITMAP{};
  int width = MeasureBitmapTextN(text, length, selector, tabs);
  int h = BitmapFaceHeight(selector);
  if (width <= 0) return 0;
  int stride = (width + 7) / 8;
  g_line.assign(static_cast<std::size_t>(stride) * h, 0);
  BYTE* bits = g_line.data();
  int f = FaceIndex(selector);
  int x = 0;
  DWORD unit = 0;
  bool underlineNext = false;
  const BYTE* end = text + length;
  BYTE symbol[24 * 3];
  int symbolStride = (h + 7) / 8;
  for (const BYTE* p = text; p < end;) {
    LabelCHAR ch = NextChar(p, end);
    if (ch.length == 0) break;
    p += ch.length;
    int c = ch.lead;
    int adv = 0;
    const DWORD before = unit;
    unit = LabelUnit(ch);
    if (ch.length > 1) {
      adv = MultiByteAdvance(ch, selector, h, before);
      if (ch.lead == 0x80 && ch.trail == 0xB0) {
        // The small mark: a dot of (selector & 3) + 5 rows, centred on the line.
        int m = static_cast<int>(selector & 3) + 5;
        int top = (h - m) / 2;
        for (int yy = 0; yy < m; ++yy)
          for (int xx = 0; xx < m; ++xx) {
            // Distances from the centre are doubled to stay whole for even m too. For m = 5 a
            // corner gives 16 + 16 = 32 > 25 and stays blank, while its neighbour gives 4 + 16 =
            // 20 and is set.
            int dx = 2 * xx - (m - 1), dy = 2 * yy - (m - 1);
            if (dx * dx + dy * dy <= m * m) SetBit(bits, stride, width, h, x + 1 + xx, top + yy);
          }
      } else if (ch.lead == 0x80 && ch.trail >= 1 && ch.trail <= 8) {
        BuiltinSymbol(ch.trail, h, symbol, symbolStride);
        OrBits(bits, stride, width, h, x, 0, symbol, symbolStride, h, h);
      } else {
        bool converted = (ch.lead >= 0x82 && ch.lead <= 0x8F) || ch.lead == 0xFF;
        DWORD u = PairUnitShown(unit, before);
        if (!converted || TakesUnifont(u) || g_renderGlyph == nullptr) {
          // UnifontIndex is defined for two-byte codes. A three-byte code that arrives here draws
          // nothing but keeps its advance.
          const BYTE* g = ch.length == 2 ? GetUnifontGlyph(UnifontIndex(ch.lead, ch.trail), h) : nullptr;
          if (g != nullptr) OrBits(bits, stride, width, h, x, 0, g, (h + 7) / 8, h, h);
        } else {
          // Characters the bitmap fonts lack come from the vector fonts at
          // the face height, clipped to the line.
          std::vector<BYTE> buffer(8 + static_cast<std::size_t>(h) * 16, 0);
          MonoBITMAP gb;
          gb.bits = buffer.data() + 8;
          POINT origin{0, 0};
          int rows = g_renderGlyph(&gb, &origin, static_cast<int>(buffer.size()), u, h);
          int boxSize = 0;
          const BYTE* box = nullptr;
          if (rows > 0 && gb.width > 0 && gb.bits != nullptr) {
            // origin.y counts from a base line h / 5 rows above the bottom: for h = 20 that is row
            // 16, so an origin.y of -14 puts the top of the glyph on row 2.
            OrBits(bits, stride, width, h, x + origin.x, h + origin.y - (h / 5), gb.bits, gb.Stride(),
                   gb.width, std::min(rows, gb.height));
          } else if (ch.length == 3 && (box = MissingGlyphFor(u, &boxSize)) != nullptr) {
            // No outline and no code of the bitmap files: the missing-glyph
            // box in the character's cell, as text frames show it.
            ScaleGlyphBits(symbol, box, boxSize, boxSize, (boxSize + 7) / 8, h, h, symbolStride, 0, h, 0);
            OrBits(bits, stride, width, h, x, 0, symbol, symbolStride, h, h);
          }
        }
      }
    } else if (c == '\t') {
      x = NextTabStop(x, h, tabs);
      continue;
    } else if (c == '&' && !(selector & kLabelLiteralAmp) && !(p < end && *p == '&')) {
      // Held until the next character that is drawn; a tab in between does not use it up.
      underlineNext = true;
      continue;
    } else {
      if (c == '&' && !(selector & kLabelLiteralAmp)) ++p;  // '&&' is one '&'
      int gf = c < 0x20 ? (f & 3) : f;
      const BYTE* g = FaceGlyph(gf, c, &adv);
      const FACE& face = g_faces[gf];
      // The full face width is copied even when the character's advance is smaller. The columns
      // beyond it are shared with the next character, which OrBits allows.
      if (g != nullptr) OrBits(bits, stride, width, h, x, 0, g, face.stride, face.width, face.height);
    }
    if (underlineNext) {
      // Underline rows are 11, 14, 17 and 21 for heights 13, 16, 20 and 24.
      int row = h <= 16 ? h - 2 : h - 3;
      for (int xx = x; xx < x + adv; ++xx) SetBit(bits, stride, width, h, xx, row);
      underlineNext = false;
    }
    x += adv;
  }
  int turn = static_cast<int>((selector >> kLabelTurnShift) & 15);
  if (turn == 1 || turn == 2) {
    // A quarter turn swaps the sides: a 40 x 16 line becomes 16 x 40. Turn values other than 1 and
    // 2 leave the text upright.
    int outW = h, outH = width, outStride = (h + 7) / 8;
    g_turned.assign(static_cast<std::size_t>(outStride) * outH, 0);
    StretchMonoBits(g_turned.data(), bits, width, h, stride, outW, outH, outStride, 0, outH, turn == 1 ? 1 : 3);
    out->width = outW;
    out->height = outH;
    out->bytesPerRow = outStride;
    out->bits = g_turned.data();
    return outH;
  }
  out->width = width;
  out->height = h;
  out->bytesPerRow = stride;
  out->bits = bits;
  return h;
}

// Row firstRow of the scaled picture is written to the start of out, so a tall result can be made
// in bands with a small buffer.
int StretchMonoBits(BYTE* out, const BYTE* in, int inW, int inH, int inStride, int outW, int outH,
                    int outStride, int firstRow, int rowCount, int mode) {
  if (out == nullptr || in == nullptr || inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0 || firstRow < 0 ||
      rowCount <= 0 || firstRow >= outH) {
    return 0;
  }
  mode &= 3;
  int last = std::min(outH, firstRow + rowCount);
  if (mode == 0 && inW == outW && inH == outH && inStride == outStride) {
    std::memcpy(out, in + static_cast<std::size_t>(firstRow) * inStride,
                static_cast<std::size_t>(last - firstRow) * inStride);
    return last - firstRow;
  }
  // The turned source: w x h as seen after the turn.
  int srcW = (mode & 1) ? inH : inW;
  int srcH = (mode & 1) ? inW : inH;
  // Maps a pixel of the turned picture back to the source. In mode 1 with a 40 x 16 source, (0,0)
  // reads source pixel (39,0): the top right corner ends up at the top left.
  auto bit = [&](int u, int v) {
    int sx, sy;
    switch (mode) {
      case 1: sx = inW - 1 - v; sy = u; break;          // counter-clockwise
      case 2: sx = inW - 1 - u; sy = inH - 1 - v; break;
      case 3: sx = v; sy = inH - 1 - u; break;          // clockwise
      default: sx = u; sy = v; break;
    }
    return (in[sy * inStride + (sx >> 3)] >> (7 - (sx & 7))) & 1;
  };
  for (int y = firstRow; y < last; ++y) {
    BYTE* row = out + static_cast<std::size_t>(y - firstRow) * outStride;
    std::memset(row, 0, static_cast<std::size_t>(outStride));
    // Rounds down, with a 64-bit product against overflow. Growing 16 rows to 24, row 5 reads 5 *
    // 16 / 24 = 3.
    int v = static_cast<int>(static_cast<std::int64_t>(y) * srcH / outH);
    for (int x = 0; x < outW; ++x) {
      int u = static_cast<int>(static_cast<std::int64_t>(x) * srcW / outW);
      if (bit(u, v)) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
  }
  return last - firstRow;
}

namespace {

// The in lines that make each out line along one axis: out line k is the
// union of in lines [start[k], start[k + 1]) when shrinking; when growing (or
// keeping the size) it is in line start[k] alone, by the nearest pixel.
// lines holds n lines of length cells each.
std::vector<int> GlyphLineRuns(const std::vector<BYTE>& lines, int n, int length, int m) {
  // Filled with n so that start[m] closes the last run, whichever way the other entries are set
  // below.
  std::vector<int> start(static_cast<std::size_t>(m) + 1, n);
  if (m >= n) {
    for (int k = 0; k < m; ++k) start[static_cast<std::size_t>(k)] = static_cast<int>(static_cast<std::int64_t>(k) * n / m);
    return start;
  }
  // How much two neighbouring lines differ: merging them loses that much.
  std::vector<std::int64_t> differ(static_cast<std::size_t>(n), 0);
  // differ[i] belongs to the border between lines i and i + 1; the last entry has no neighbour and
  // stays 0.
  for (int i = 0; i + 1 < n; ++i) {
    const BYTE* a = lines.data() + static_cast<std::size_t>(i) * length;
    int d = 0;
    for (int c = 0; c < length; ++c) d += a[c] != a[c + length];
    differ[static_cast<std::size_t>(i)] = d;
  }
  // Fewest cells lost first, then the runs nearest to the nearest-pixel
  // places; a run starts within one and a half out pixels of its place.
  constexpr std::int64_t kLoss = std::int64_t{1} << 24;
  // A quarter of the range, so that adding costs to it cannot overflow. kLoss has to outweigh the
  // sum of drifts so that drift merely settles ties: for n = 24 a run drifts at most 36, far less
  // than 1 << 24.
  constexpr std::int64_t kNone = INT64_MAX / 4;
  const int widest = (n + m - 1) / m + 3;
  auto cost = [&](int a, int b) {  // lines a..b-1 in one run
    std::int64_t c = 0;
    for (int i = a; i + 1 < b; ++i) c += differ[static_cast<std::size_t>(i)];
    return c * kLoss;
  };
  auto drift = [&](int a, int k) { return std::llabs(static_cast<std::int64_t>(a) * m - static_cast<std::int64_t>(k) * n); };
  auto allowed = [&](int a, int k) { return 2 * drift(a, k) <= 3 * static_cast<std::int64_t>(n); };
  // best[k][i]: k out lines made from the first i in lines.
  std::vector<std::int64_t> best(static_cast<std::size_t>(m + 1) * (n + 1), kNone);
  std::vector<int> from(best.size(), 0);
  auto at = [&](int k, int i) { return static_cast<std::size_t>(k) * (n + 1) + i; };
  best[at(0, 0)] = 0;
  // Builds the table one out line at a time from the row before it. With lines A, A, B shrunk to
  // two, joining the equal pair loses nothing while joining A and B costs their difference, so the
  // starts become 0, 2 and the end 3.
  for (int k = 1; k <= m; ++k) {
    for (int i = k; i <= n; ++i) {
      // The last out line must use up the input exactly; the earlier ones must end near their
      // place. Starting i at k leaves at least one in line for every out line.
      if (k == m ? i != n : !allowed(i, k)) continue;
      for (int a = std::max(k - 1, i - widest); a < i; ++a) {
        const std::int64_t before = best[at(k - 1, a)];
        if (before >= kNone) continue;
        const std::int64_t total = before + cost(a, i) + drift(a, k - 1);
        if (total < best[at(k, i)]) {
          best[at(k, i)] = total;
          from[at(k, i)] = a;
        }
      }
    }
  }
  // No division met the limits, so nearest-pixel starts are used. They begin at 0 and the end is
  // n, so the runs still cover every in line.
  if (best[at(m, n)] >= kNone) {
    for (int k = 0; k < m; ++k) start[static_cast<std::size_t>(k)] = static_cast<int>(static_cast<std::int64_t>(k) * n / m);
    return start;
  }
  // Walks back from the full solution; from holds where the last run began, which is also where
  // the run before it ended.
  for (int k = m, i = n; k > 0; --k) {
    i = from[at(k, i)];
    start[static_cast<std::size_t>(k - 1)] = i;
  }
  return start;
}

}  // namespace

int ScaleGlyphBits(BYTE* out, const BYTE* in, int inW, int inH, int inStride, int outW, int outH, int outStride,
                   int firstRow, int rowCount, int mode) {
  if (out == nullptr || in == nullptr || inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0 || firstRow < 0 ||
      rowCount <= 0 || firstRow >= outH) {
    return 0;
  }
  mode &= 3;
  const int srcW = (mode & 1) ? inH : inW;
  const int srcH = (mode & 1) ? inW : inH;
  // With no axis shrinking there is nothing to merge. If one axis shrinks and the other grows, the
  // code below handles both, each by its own rule.
  if (outW >= srcW && outH >= srcH) {
    return StretchMonoBits(out, in, inW, inH, inStride, outW, outH, outStride, firstRow, rowCount, mode);
  }
  // The source as seen after the turn, one cell a pixel, as rows and as columns.
  std::vector<BYTE> rows(static_cast<std::size_t>(srcW) * srcH), columns(rows.size());
  // columns is the same picture transposed, so that GlyphLineRuns can compare columns as it
  // compares rows.
  for (int v = 0; v < srcH; ++v) {
    for (int u = 0; u < srcW; ++u) {
      int sx, sy;
      switch (mode) {
        case 1: sx = inW - 1 - v; sy = u; break;
        case 2: sx = inW - 1 - u; sy = inH - 1 - v; break;
        case 3: sx = v; sy = inH - 1 - u; break;
        default: sx = u; sy = v; break;
      }
      const BYTE bit = (in[static_cast<std::size_t>(sy) * inStride + (sx >> 3)] >> (7 - (sx & 7))) & 1;
      rows[static_cast<std::size_t>(v) * srcW + u] = bit;
      columns[static_cast<std::size_t>(u) * srcH + v] = bit;
    }
  }
  // Runs are worked out for the whole glyph, not just the rows asked for, so bands drawn by
  // separate calls fit together.
  const std::vector<int> rowRuns = GlyphLineRuns(rows, srcH, srcW, outH);
  const std::vector<int> columnRuns = GlyphLineRuns(columns, srcW, srcH, outW);
  // When growing, neighbouring starts can be equal, and using the next start as the end would give
  // an empty run; the run is therefore one line long.
  auto runEnd = [](const std::vector<int>& runs, int k, int n, int m) {
    return m >= n ? runs[static_cast<std::size_t>(k)] + 1 : runs[static_cast<std::size_t>(k) + 1];
  };
  const int last = std::min(outH, firstRow + rowCount);
  std::vector<BYTE> merged(static_cast<std::size_t>(srcW));
  // Two unions in turn: the rows of the run are joined into merged, then an out pixel is set if
  // any column of its run is set there.
  for (int y = firstRow; y < last; ++y) {
    std::fill(merged.begin(), merged.end(), 0);
    for (int v = rowRuns[static_cast<std::size_t>(y)]; v < runEnd(rowRuns, y, srcH, outH); ++v)
      for (int u = 0; u < srcW; ++u) merged[static_cast<std::size_t>(u)] |= rows[static_cast<std::size_t>(v) * srcW + u];
    BYTE* row = out + static_cast<std::size_t>(y - firstRow) * outStride;
    std::memset(row, 0, static_cast<std::size_t>(outStride));
    for (int x = 0; x < outW; ++x) {
      BYTE on = 0;
      for (int u = columnRuns[static_cast<std::size_t>(x)]; u < runEnd(columnRuns, x, srcW, outW) && !on; ++u)
        on = merged[static_cast<std::size_t>(u)];
      if (on) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
  }
  return last - firstRow;
}

void DrawBitmapTextOn(DeviceINFO* dev, int originX, int originY, int x, int y, const BYTE* text, DWORD selector,
                      DWORD flags, DWORD colour, const int* tabs) {
  if (dev == nullptr || text == nullptr || *text == 0) return;
  int h = BitmapFaceHeight(selector);
  int length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
  int lines = 1 + static_cast<int>(std::count(text, text + length, '\n'));
  if (flags & kLabelVAlignMask) {
    // Lines are one and a half heights apart, with no gap after the last: three lines of 16 make
    // 16 + 48 = 64, so middle alignment moves up by 32.
    int block = h + h * (lines - 1) * 3 / 2;
    y -= (flags & kLabelVAlignMask) == kLabelVMiddle ? block / 2 : block;
  }
  int op = static_cast<int>(flags & kLabelRopMask);
  bool deep = dev->bitsPerPixel > 1 || dev->planes > 1;
  const BYTE* line = text;
  const BYTE* end = text + length;
  // The test includes end so that text ending in a line feed has an empty last line, matching the
  // count in lines. Such a line draws nothing; the break below ends the loop.
  while (line <= end) {
    const BYTE* stop = std::find(line, end, '\n');
    int len = static_cast<int>(stop - line);
    int lx = x;
    if (flags & kLabelHAlignMask) {
      // Lines are aligned one by one on their own widths, not as a block.
      int w = MeasureBitmapTextN(line, len, selector, tabs);
      lx -= (flags & kLabelHAlignMask) == kLabelHCentre ? w / 2 : w;
    }
    MonoBITMAP img;
    if (RenderBitmapText(line, len, selector, tabs, &img) > 0) {
      int px = lx + originX, py = y + originY;
      if (flags & kLabelAsImage) {
        if (dev->DrawImage != nullptr) {
          ImageRECORD rec;
          rec.width = img.width;
          rec.height = img.height;
          rec.kind = kImageMono;
          rec.bytesPerRow = img.Stride();
          rec.rows = img.bits;
          dev->DrawImage(dev, px, py, &rec, op, colour);
        }
      } else if (dev->DrawMonoBitmap != nullptr) {
        if (colour != kLabelDisabled) {
          dev->DrawMonoBitmap(dev, px, py, &img, op, colour);
        } else if (deep) {
          // The white copy goes down first and the grey one, a pixel up and left, covers it,
          // leaving a light edge at the lower right. The reverse order would hide the grey. The
          // raster operation in flags is not used for this pair.
          dev->DrawMonoBitmap(dev, px, py, &img, kRopCopy, 0xFFFFFF);
          dev->DrawMonoBitmap(dev, px - 1, py - 1, &img, kRopCopy, 0x808080);
        } else {
          dev->DrawMonoBitmap(dev, px, py, &img, op, 0x808080);
        }
      }
    }
    y += h * 3 / 2;
    if (stop == end) break;
    line = stop + 1;
  }
}

void DrawBitmapText(DeviceCONTEXT* dc, int x, int y, const BYTE* text, DWORD selector, DWORD flags, DWORD colour,
                    const int* tabs) {
  if (dc == nullptr) return;
  DrawBitmapTextOn(dc, dc->originX, dc->originY, x, y, text, selector, flags, colour, tabs);
}

bool IsPlanarDevice(HDC dc) { return dc != nullptr && GetDeviceCaps(dc, PLANES) > 1; }

// A null hook is accepted: RenderBitmapText then tries the unifont files for two-byte codes and
// leaves three-byte ones blank.
void SetRenderGlyphBitmapHook(RenderGlyphBitmapFn hook) { g_renderGlyph = hook; }

void ResetBitmapFonts() {
  FreeSystemFonts();
  // Matches no table number, so the next lookup with a valid table reads its file again.
  g_variantSelector = -1;
  g_variants.clear();
  g_renderGlyph = RenderGlyphBitmapAtHeight;
}
