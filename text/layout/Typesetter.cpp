// Paragraph status, line placement and the layout loops.
#include "text/layout/Typesetter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "render/DisplaySetup.h"
#include "render/TextState.h"
#include "text/CodePage936.h"
#include "text/inline/InlineElements.h"
#include "text/layout/TextFrame.h"

DWORD g_OutputChangeMask = 0;

namespace {
CharAdvancePROC g_advance = nullptr;
KerningPROC g_kerning = nullptr;
LinePLACER g_placer;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

int DocUnitsToLayout(const TarvinDocINFO* info, int value, int dpi) {
  // The text defaults measure the page and its grids in fine units of their
  // own (so many to the inch); layout units are the screen's pixels.
  const long long unit = info && info->m_nUnit ? info->m_nUnit : 254000;
  const long long v = static_cast<long long>(value) * (dpi > 0 ? dpi : 96);
  const long long q = v >= 0 ? (v + unit / 2) / unit : -((-v + unit / 2) / unit);
  return static_cast<int>(std::clamp<long long>(q, INT_MIN / 2, INT_MAX / 2));
}

void SetGlyphMetrics(CharAdvancePROC advance, KerningPROC kerning) {
  g_advance = advance;
  g_kerning = kerning;
}

int TypesetFaceAdvance(DWORD code, const GlyphSPEC* spec) {
  return g_advance ? g_advance(code, spec) : GetCharAdvance(code, spec);
}

// The Latin letter that a letter with an accent above or below it is written
// on (a for ā and ǎ, u for ǖ, N for Ň), or 0. The faces the font table gives
// these codes are not the Western face of the letters around them (installed
// Western faces cover codes 0-255 only), and set them a few pixels wider than
// their plain letters: they are set at their plain letter's advance in the
// Western face, their ink placed inside it. Letters whose mark stands beside
// them (ď Ľ ľ ť ŀ), the ligatures, ĸ, ŉ, ŋ and the long s have no plain
// letter of their width: they keep their own advance.
DWORD AccentedLetterBase(DWORD code) {
  // Latin Extended-A, U+0100-017F, two codes to a letter (capital, small)
  // where the block pairs them; '.' for none.
  static constexpr char kExtendedA[] =
      "AaAaAaCcCcCcCcD.DdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKk.LlLl....LlNnNnNn...OoOoOo..RrRrRrSsSsSsSsTtT.Tt"
      "UuUuUuUuUuUuWwYyYZzZzZz.";
  static_assert(sizeof(kExtendedA) == 0x81);
  if (code >= 0x100 && code <= 0x17F) return kExtendedA[code - 0x100] == '.' ? 0 : kExtendedA[code - 0x100];
  // The pinyin letters with the third tone and the toned ü, U+01CD-01DC.
  static constexpr char kCaronsAndU[] = "AaIiOoUuUuUuUuUu";
  if (code >= 0x1CD && code <= 0x1DC) return kCaronsAndU[code - 0x1CD];
  switch (code) {
    case 0x1F8: return 'N';
    case 0x1F9: return 'n';   // ǹ
    case 0x251: return 'a';   // the pinyin a
    case 0x261: return 'g';   // the pinyin g
    case 0x1E3E: return 'M';
    case 0x1E3F: return 'm';  // ḿ
    case 0x1EBE: case 0x1EC0: return 'E';
    case 0x1EBF: case 0x1EC1: return 'e';  // ế ề
    default: return 0;
  }
}

namespace {

// A letter of an alphabet (Latin with its accents and the pinyin letters,
// Greek, Cyrillic) is set at its face's advance like the ASCII letters around
// it, whatever code page writes it.
bool IsAlphabetLetter(DWORD code) {
  if (code >= 0xC0 && code <= 0x24F) return code != 0xD7 && code != 0xF7;
  return code == 0x251 || code == 0x261 || (code >= 0x370 && code <= 0x52F) || (code >= 0x1E00 && code <= 0x1EFF);
}

// The punctuation and signs of Western text that the titles' code page
// writes in two bytes, as the Chinese punctuation is: hyphens and dashes,
// curly quotes, daggers and the bullet, the ellipsis, per mille, primes,
// single guillemets, the euro.
bool IsWesternMark(DWORD code) {
  switch (code) {
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014:
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x201C: case 0x201D: case 0x201E: case 0x201F:
    case 0x2020: case 0x2021: case 0x2022: case 0x2026: case 0x2030: case 0x2032: case 0x2033:
    case 0x2039: case 0x203A: case 0x20AC:
      return true;
    default:
      return false;
  }
}

// A sign of the Western code pages (° ± × ÷ § ‰ “ ” – …): set among Western
// letters and digits it is one of them, among ideographs a symbol or
// full-width punctuation.
bool IsWesternSign(DWORD code) { return (code >= 0xA0 && code <= 0xFF && !IsAlphabetLetter(code)) || IsWesternMark(code); }

// A symbol that the titles' code page writes in two bytes (signs, arrows,
// number forms, box drawing...) belongs to the Chinese text and takes a
// whole em, whatever face draws it: the faces that supply these glyphs set
// many of them narrower (or with no advance at all). Punctuation keeps the
// rules of its class (compression, the corner places of stops), and so do
// the spaces and the ideographs, which are measured whole already.
bool TakesWholeEm(DWORD code) {
  if (code < 0x80 || code > 0xFFFF || (code >= 0x2000 && code <= 0x200F) || (code >= 0x2070 && code <= 0x209F))
    return false;
  if (code >= 0x3400 && code <= 0xFAFF) return false;
  if (kUnicodeToGbk[code] < 0x100 || IsAlphabetLetter(code)) return false;
  return (GetCharClassFlags(code) & (kPunctClosing | kPunctOpening | kPunctStop | kPunctNarrow | kPunctBracket |
                                     kPunctColon | kPunctMiddleDot)) == 0;
}

// Whether a symbol is set in a whole em where it stands.
bool TakesWholeEmIn(DWORD code, bool western) { return TakesWholeEm(code) && !(western && IsWesternSign(code)); }

}  // namespace

bool InWesternRun(const WCHAR* at, const WCHAR* start, const WCHAR* end) {
  if (!at || at >= end || !IsWesternSign(*at)) return false;
  // The nearest characters on either side that are neither signs nor spaces
  // ("25°C", "±2°", "x × y"): a space stands between Western words and
  // between ideographs alike ("中 ° 文" is Chinese), so it tells nothing; an
  // element or the text's end tells nothing either.
  auto western = [](WCHAR u) { return (u > 0x20 && u < 0x7F) || IsAlphabetLetter(u); };
  auto passed = [](WCHAR u) { return u == ' ' || IsWesternSign(u); };
  for (const WCHAR* q = at; q > start;) {
    --q;
    if (passed(*q)) continue;
    if (western(*q)) return true;
    break;
  }
  for (const WCHAR* q = at + 1; q < end; ++q)
    if (!passed(*q)) return western(*q);
  return false;
}

bool SetAsWesternMark(DWORD code, bool western) { return western && IsWesternMark(code); }

int ClassInRun(int cls, DWORD code, bool western) {
  if (!SetAsWesternMark(code, western) || !(cls & kWideClass)) return cls;
  // Dashes, daggers and the euro are classed with the ideographs for
  // Chinese text; among Western words they are Western symbols, as the
  // hyphen and the plus sign are ("10–12", "€5").
  const int c = cls & kClassMask;
  return c == CC_IDEOGRAPH ? CC_SYMBOL : c;
}

int TypesetAdvance(DWORD code, const GlyphSPEC* spec, bool western) {
  if (TakesWholeEmIn(code, western) && !(spec->orientation & 0x10)) return spec->width;
  if (const DWORD base = AccentedLetterBase(code); base && !(spec->orientation & 0x10))
    return TypesetFaceAdvance(base, spec);
  if (SetAsWesternMark(code, western)) {
    // Measured as the Western face sets it, not as a full-width mark.
    GlyphSPEC plain = *spec;
    plain.layoutMode = 0;
    return g_advance ? g_advance(code, &plain) : GetWesternFaceAdvance(code, &plain);
  }
  return TypesetFaceAdvance(code, spec);
}

namespace {

// The extent of a glyph's ink along the line, from its outline (whichever
// face gives it): across the glyph, or down it when it stands upright in a
// column. A character that no face outlines answers false.
bool InkAlong(DWORD code, const GlyphSPEC& flat, bool upright, RECT* cell, long long* x0, long long* x1) {
  const std::uint32_t counts = GetGlyphOutline(code, &flat, cell, nullptr);
  const std::size_t n = counts & 0xFFFF;
  if (n == 0) return false;
  std::vector<POINT> points(n);
  std::vector<std::uint8_t> kinds(n);
  const int written = CopyGlyphOutline(points.data(), kinds.data(), 0, 0);
  for (int i = 0; i < written && i < static_cast<int>(n); ++i) {
    const POINT& p = points[static_cast<std::size_t>(i)];
    *x0 = std::min<long long>(*x0, upright ? p.y : p.x);
    *x1 = std::max<long long>(*x1, upright ? p.y : p.x);
  }
  return true;
}

}  // namespace

GlyphFIT TypesetGlyphFit(DWORD code, const GlyphSPEC* spec, bool upright, bool western) {
  GlyphFIT fit;
  // Kana, zhuyin and the full-width forms are drawn for a whole em by the
  // faces that have them, but not always inside it (some reach a pixel past
  // its end across the page, or below their cell's foot in a column): their
  // ink is placed in the em like any other symbol's.
  // A Western mark in a Western run (drawn from the face of the two-byte
  // codes, measured by the Western face) has its ink placed in its advance,
  // and so has a letter with an accent, set at its plain letter's advance.
  const bool mark = (SetAsWesternMark(code, western) || AccentedLetterBase(code)) && !upright;
  if ((!mark && !TakesWholeEmIn(code, western)) || (spec->orientation & 0x10) || spec->width <= 0) return fit;
  const int em = mark ? TypesetAdvance(code, spec, true) : upright ? spec->height : spec->width;
  if (em <= 0) return fit;
  // The ink along the line, from the glyph's outline (whichever face gives
  // it): across the glyph, or down it when it stands upright in a column. A
  // character that no face outlines is drawn from the bitmap fonts, a cell
  // of its own width from the origin.
  GlyphSPEC flat = *spec;
  flat.orientation = 0;
  RECT cell{};
  long long x0 = LLONG_MAX, x1 = LLONG_MIN;
  if (!InkAlong(code, flat, upright, &cell, &x0, &x1)) return fit;
  // Where the em begins: the glyph's origin across, its cell's top down.
  const long long from = upright ? cell.top : 0;
  if (x1 < x0) return fit;
  // Box drawing comes within a pixel of the cell's ends (the rasterizer may
  // cover one more); kana and the full-width forms, drawn for the whole em,
  // are only moved into it; a Western mark may fill its advance; a letter
  // and other ink keep clear of their neighbours by a twelfth of an em, at
  // least a pixel, as the Western face's letters do.
  const bool box = code >= 0x2500 && code <= 0x259F, letter = AccentedLetterBase(code) != 0;
  const long long clear = letter ? std::max(1, (em + 11) / 12)
                          : code >= 0x3000 || mark ? 0
                          : box                    ? 1
                                                   : std::max(1, (em + 11) / 12);
  // A glyph that its face sets in a whole em with its ink inside (kana,
  // full-width forms) stands as the face drew it, and so does a letter
  // whose ink keeps clear inside its advance.
  if (mark ? x0 >= clear && x1 <= em - clear
           : upright ? x0 >= from && x1 <= from + em : x0 > 0 && x1 < em && TypesetFaceAdvance(code, &flat) == em)
    return fit;
  // A letter with an accent keeps to its plain letter's ink: at small sizes
  // the Western face's letters fill their advance, and a twelfth of an em
  // kept clear on each side would squeeze the letter to a stroke.
  if (letter) {
    RECT plainCell{};
    long long p0 = LLONG_MAX, p1 = LLONG_MIN;
    if (InkAlong(AccentedLetterBase(code), flat, false, &plainCell, &p0, &p1) && p0 < p1) {
      if (x0 >= p0 && x1 <= p1) return fit;
      const long long wide = std::max(1LL, x1 - x0);
      if (wide > p1 - p0) fit.Width = static_cast<int>(((p1 - p0) << 16) / wide);
      fit.Shift = static_cast<int>((p0 + p1 - (((x0 + x1) * fit.Width) >> 16)) / 2);
      return fit;
    }
  }
  const long long room = em - 2 * clear, wide = std::max(1LL, x1 - x0);
  if (wide > room) fit.Width = static_cast<int>((room << 16) / wide);
  fit.Shift = static_cast<int>(from + (em - (((x0 + x1) * fit.Width) >> 16)) / 2);
  if (upright) fit.Shift -= static_cast<int>(from);
  return fit;
}

int TypesetKerning(DWORD left, DWORD right, const GlyphSPEC* spec) {
  return g_kerning ? g_kerning(left, right, spec) : GetKerning(left, right, spec);
}

LinePLACER& ThePlacer() { return g_placer; }

// ---- TypesetSTATUS -------------------------------------------------------------

void TypesetSTATUS::SetParagraph(ParaGRAPH* paragraph, ParaFormatLIST* formats, TextFormatLIST* textFormats,
                                 int vertical) {
  Format = nullptr;
  if (formats) {
    Format = formats->Find(paragraph ? paragraph->m_nFormatId : 0);
    if (!Format) Format = formats->Find(0);
  }
  Para = Format ? Format->m_Block : ParaBLOCK();
  TextFormats = textFormats;
  if (paragraph && paragraph->m_pBuffer)
    ::ApplyFormatCodes(Para, Format ? &Format->m_Block : nullptr, formats, paragraph->m_pBuffer, paragraph->m_pText);
  if (Para.Effects[1].Kind == 0) Para.Effects[1].Colors[0].Flags = 0xFFFF;
  // From here on the minimum and maximum of each spacing kind are the
  // shrink and stretch deltas of the pair-spacing rules.
  for (int k = 0; k < 5; ++k) {
    Para.SpaceMin[k] = std::min(0, Para.SpaceMin[k] - Para.SpaceNominal[k]);
    Para.SpaceMax[k] = std::max(0, Para.SpaceMax[k] - Para.SpaceNominal[k]);
  }
  Named = nullptr;
  Base.Fmt = Para;
  Base.Id = Format ? Format->m_nId : 0;
  Base.InitRunWords();
  Cur = Base;
  Saved = Base;
  Orientation = static_cast<BYTE>((vertical ? 1 : 0) | ((Para.Options & 0x100000) ? 2 : 0));
  PunctMode = Para.PunctMode;
  SetupMetrics();
  FirstStart = OtherStart = Para.LeftIndent;
  if (Para.Bullet) {
    FirstStart += FixMul14(Width, Para.BulletIndent);
    OtherStart += FixMul14(Width, Para.BulletIndent);
  }
  if (Para.FirstIndent < 0) OtherStart -= FixMul14(Width, Para.FirstIndent);
  else FirstStart += FixMul14(Width, Para.FirstIndent);
  LineGap = FixMul14(Size, Para.LineGap);
  Derived[0] = FixMul14(Para.BaseSize, Para.Fraction19);
  Derived[1] = FixMul14(Para.BaseSize, Para.Fraction20);
}

void TypesetSTATUS::SetupMetrics() {
  Size = static_cast<int>((static_cast<long long>(Para.BaseSize) * Cur.SizeScale) >> 24);
  Width = FixMul14(Size, Cur.Fmt.WidthScale);
  BaselineFill = FixMul14(Para.BaseSize, Cur.SecondScale) - FixMul14(Size, Cur.SecondScale);
  FontId = Cur.Fmt.FontId;
  WesternFontId = Cur.Fmt.WesternFontId;
  Variant = Cur.Fmt.Variant;
  BYTE o = static_cast<BYTE>((Orientation & 3) | (Cur.Fmt.Direction & 3) << 4);
  if (Cur.Fmt.Mirror) o |= 0x40;
  if (Cur.Fmt.Mirror == 2) o ^= 0x20;
  Orientation = o;
  Valid = 1;
}

void TypesetSTATUS::ApplyTracking() {
  for (int k : {0, 1, 2, 4}) Cur.Fmt.SpaceNominal[k] = Para.SpaceNominal[k] + Cur.Tracking;
}

const WCHAR* TypesetSTATUS::ApplyFormatCode(const WCHAR* p, const WCHAR* end) {
  FormatVALUE v;
  const WCHAR* next = ReadFormatSwitch(&v, p, end);
  if (!next) return end;
  if (*p == 11 || !(v.Kind & 0x80)) {
    // The base stays the paragraph's format with the named text format in
    // effect: a switch that gives an attribute back (a font id of -1, no
    // colour, the empty effect) takes it from there, not from the run it
    // ends.
    ApplyDecodedSwitch(Cur.Fmt, &Base.Fmt, v);
    SetupMetrics();
    return next;
  }
  switch (v.Kind) {
    case 0x81: {
      TextFORMAT* f = TextFormats ? TextFormats->Find(v.Value) : nullptr;
      if (f) {
        if (!Named) Saved = Cur;
        else Cur = Saved;
        Base.Fmt = Para;
        Base.InitRunWords();
        Base.ApplyCodes(nullptr, f->m_pCodes, f->m_pCodes + f->m_nCount);
        Cur.ApplyCodes(&Base, f->m_pCodes, f->m_pCodes + f->m_nCount);
        Named = f;
        SetupMetrics();
        ApplyTracking();
      }
      g_OutputChangeMask |= 0x10000000;
      break;
    }
    case 0x82:
      if (Named) {
        Base.Fmt = Para;
        Base.InitRunWords();
        Cur = Saved;
        Named = nullptr;
        SetupMetrics();
        ApplyTracking();
      }
      g_OutputChangeMask |= 0x10000000;
      break;
    case 0x83:
      Cur.ApplyRunSwitch(v);
      SetupMetrics();
      g_OutputChangeMask |= 0x20000000;
      break;
    case 0x84:
      Cur.ApplyRunSwitch(v);
      ApplyTracking();
      break;
    case 0x85:
    case 0x86: {
      Cur.ApplyRunSwitch(v);
      const DWORD bit = v.Value & 31;
      if (bit < 16) g_OutputChangeMask |= 1u << bit;
      break;
    }
    default:
      break;
  }
  return next;
}

const WCHAR* TypesetSTATUS::ApplyFormatCodes(const WCHAR* p, const WCHAR* to) {
  while (p < to) {
    if (*p >= 6 && *p <= 11) p = ApplyFormatCode(p, to);
    else p = NextElementConst(p, to);
  }
  return p;
}

void TypesetSTATUS::InitDefault(TextFormatLIST* textFormats) {
  Format = nullptr;
  Para = ParaBLOCK();
  TextFormats = textFormats;
  Named = nullptr;
  Base.Fmt = Para;
  Base.InitRunWords();
  Cur = Saved = Base;
  Orientation = 0;
  PunctMode = Para.PunctMode;
  SetupMetrics();
}

void TypesetSTATUS::GlyphRequest(GlyphSPEC* spec) const {
  spec->width = Width;
  spec->height = Size;
  spec->font = FontId;
  spec->westernFont = WesternFontId;
  spec->variant = Variant;
  spec->layoutMode = PunctMode;
  spec->orientation = Orientation;
}

// ---- line placement -------------------------------------------------------------

void SnapToCharGrid(LineSPAN* s) {
  const LinePLACER& p = g_placer;
  s->x0 += p.Indent;
  s->x0 = std::max(s->x0, p.LeftLimit);
  s->x1 -= p.RightIndent;
  if (p.CharPitch > 0) {
    const int o = p.GridX, pitch = p.CharPitch;
    s->x0 = o + (s->x0 - o + pitch - 1) / pitch * pitch;
    s->x1 = o + (s->x1 - o) / pitch * pitch;
  }
}

void PlaceLineFree(LineSPAN* span, int h, int w) {
  BandSET* s = g_placer.Bands;
  if (!s) {
    *span = LineSPAN{};
    return;
  }
  const bool entered = (s->Flags & 1) != 0;
  const int step = entered ? 0 : g_placer.LineStep;
  int y = s->CurY;
  if (h < 0) {
    y += span->Top;
    h = -h;
  }
  FindLineSpan(s, span, y, h, SnapToCharGrid, step, w);
  if (entered && span->x1 > span->x0) {
    const int limit = span->Top + g_placer.LineStep / 4;
    const int wanted = span->x1 - span->x0 + g_placer.LineStep / 4;
    LineSPAN lower;
    const int next = BandOf(span->Top) + 1;
    if (next < s->End && s->Band(next)->Top() <= limit) {
      FindLineSpan(s, &lower, s->Band(next)->Top(), h, SnapToCharGrid, 0, wanted);
      if (lower.Top <= limit && lower.x1 - lower.x0 >= wanted) *span = lower;
    }
  }
}

void PlaceLineOnGrid(LineSPAN* span, int h, int w) {
  BandSET* s = g_placer.Bands;
  if (!s) {
    *span = LineSPAN{};
    return;
  }
  const int pitch = g_placer.LinePitch;
  if (h < 0 || pitch <= 0) {
    const int saved = g_placer.LineStep;
    g_placer.LineStep = 0;
    PlaceLineFree(span, h, w);
    g_placer.LineStep = saved;
    return;
  }
  const int o = g_placer.LineStep;
  int top = o + FloorDiv(s->CurY - o, pitch) * pitch;
  if (h % pitch) top += (pitch - h % pitch) / 2;
  if (top < s->CurY) top += pitch;
  FindLineSpan(s, span, top, h, SnapToCharGrid, pitch, w);
}

int CheckParagraphBreak(TypesetSTATUS& status, int flags, int parity, int resume, TarvinDocINFO* info) {
  const ParaBLOCK& f = status.Para;
  BandSET* s = g_placer.Bands;
  if (resume == 0) {
    switch (f.BreakMode) {
      case 1:
        if (!(flags & 2)) return 1;
        break;
      case 2:
        if (!(flags & 4)) return 2;
        break;
      case 3:
        if (!(flags & 8)) return 3;
        break;
      case 4:
        if (!(flags & 8) || !(parity & 1)) return 3;
        break;
      case 5:
        if (!(flags & 8) || (parity & 1)) return 3;
        break;
      case 6:
        if (!(flags & 2) && s && !s->Empty()) {
          const int bottom = std::min((s->End) * kBandHeight - 1, s->y1);
          const int top = s->CurBand < s->End ? s->Band(s->CurBand)->Top() : s->y1;
          if (bottom < top + f.BreakMinSpace) return 1;
        }
        break;
      default:
        break;
    }
  }
  LinePLACER& p = g_placer;
  p.RightIndent = f.RightIndent;
  if (f.GridIndex == 0 || !info || f.GridIndex > 4) {
    p.CharPitch = p.LinePitch = 0;
    p.LineStep = status.LineGap + f.BaseSize;
    p.Place = PlaceLineFree;
    return 0;
  }
  // The grid and the page margins are in the text defaults' own unit: they
  // are turned into layout units (pixels) across and down the page.
  const LayoutGRID& stored = info->m_Grids[f.GridIndex - 1];
  const int dpiX = TheDisplay().dpiX, dpiY = TheDisplay().dpiY;
  const LayoutGRID g{DocUnitsToLayout(info, stored.XOrigin, dpiX), DocUnitsToLayout(info, stored.YOrigin, dpiY),
                     DocUnitsToLayout(info, stored.CharPitch, dpiX), DocUnitsToLayout(info, stored.LinePitch, dpiY)};
  const int m = DocUnitsToLayout(info, GetLeftMargin(info->m_Page, parity), dpiX);
  const int t = DocUnitsToLayout(info, info->m_Page.TopMargin, dpiY);
  const int fx = p.FrameX, fy = p.FrameY;
  auto align = [](int origin, int pitch, int to) {
    return pitch > 0 ? origin + (FloorDiv(to - origin, pitch) - 1) * pitch : origin;
  };
  if (!(status.Orientation & 1)) {
    p.CharPitch = g.CharPitch;
    p.GridX = align(g.XOrigin - m, g.CharPitch, fx);
    p.LinePitch = g.LinePitch;
    p.LineStep = align(g.YOrigin - t, g.LinePitch, fy);
  } else {
    p.CharPitch = g.LinePitch;
    p.GridX = align(g.YOrigin - t - fy + fx, g.LinePitch, fx);
    p.LinePitch = g.CharPitch;
    p.LineStep = align(fx - (g.XOrigin - m) + fy, g.CharPitch, fy);
  }
  p.Place = PlaceLineOnGrid;
  return 0;
}

// ---- run geometry ---------------------------------------------------------------

void GetLineBox(const LayoutLINE& r, LineRECT* b) {
  switch (r.Kind()) {
    case LL_TEXT:
      *b = {r.StartX, r.Box[1], r.Box[0], r.Box[3]};
      break;
    case LL_BOX:
      *b = {r.Box[0], r.Box[1], r.Box[2], r.Box[3]};
      break;
    default:
      *b = {r.Box[1], r.Box[2], r.Box[1], r.Box[2]};
      break;
  }
}

void OffsetLine(LayoutLINE& r, int d, int vertical) {
  switch (r.Kind()) {
    case LL_TEXT:
      r.Box[1] += d;
      r.Box[2] += d;
      r.Box[3] += d;
      break;
    case LL_BOX:
      r.Box[1] += d;
      r.Box[3] += d;
      break;
    case LL_PARA:
      if (vertical) r.Box[1] += d;
      else r.Box[2] += d;
      break;
    case LL_SECTION:
      if (!vertical) r.Box[1] += d;
      r.Box[2] += d;
      r.Box[3] += d;
      break;
    default:
      break;
  }
}

namespace {
bool IsLine(const LayoutLINE& r) { return r.Kind() == LL_TEXT || r.Kind() == LL_BOX; }
}  // namespace

const LayoutLINE* NextVisualLine(const LayoutLINE* line, const LayoutLINE* end) {
  const int bottom = line->Box[3];
  for (const LayoutLINE* r = line + 1; r < end; ++r) {
    if (!IsLine(*r)) continue;
    if (r->Box[1] >= bottom) return r;
  }
  return end;
}

int CountVisualLines(const LayoutLINE* run) {
  if (!run) return 0;
  const LayoutLINE* end = run + run->Slack;
  int count = 0;
  const LayoutLINE* r = run;
  while (r < end && !IsLine(*r)) ++r;
  while (r < end) {
    ++count;
    r = NextVisualLine(r, end);
  }
  return count;
}

const LayoutLINE* VisualLineAt(const LayoutLINE* run, int index) {
  if (!run || index < 0) return nullptr;
  const LayoutLINE* end = run + run->Slack;
  const LayoutLINE* r = run;
  while (r < end && !IsLine(*r)) ++r;
  for (int i = 0; r < end; ++i, r = NextVisualLine(r, end))
    if (i == index) return r;
  return nullptr;
}

void OffsetRunLines(LayoutLINE* run, int delta, int vertical) {
  if (!run) return;
  for (LayoutLINE* r = run; r < run + run->Slack; ++r) OffsetLine(*r, delta, vertical);
}

const LayoutLINE* FindColumnAt(const LayoutLINE* run, int x, int y) {
  if (!run) return nullptr;
  for (const LayoutLINE* r = run; r < run + run->Slack; ++r)
    if (r->Kind() == LL_SECTION && x >= r->Box[0] && x < r->StartUnit && y >= r->Box[1] && y < r->Box[3]) return r;
  return nullptr;
}

void GetRunExtent(const LayoutLINE* run, LineRECT* out) {
  *out = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  if (!run) return;
  for (const LayoutLINE* r = run + 1; r < run + run->Slack; ++r)
    if (IsLine(*r)) {
      LineRECT b;
      GetLineBox(*r, &b);
      UnionBounds(out, b);
    }
}

void GetRunBounds(const LayoutLINE* run, LineRECT* out) {
  if (!run || run->Slack < 2) {
    *out = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    return;
  }
  *out = {run[1].Box[1], run[1].Box[2], run[1].Box[3], run[1].StartUnit};
}

void UnionBounds(LineRECT* b, const LineRECT& x) {
  b->x0 = std::min(b->x0, x.x0);
  b->y0 = std::min(b->y0, x.y0);
  b->x1 = std::max(b->x1, x.x1);
  b->y1 = std::max(b->y1, x.y1);
}

// ---- the layout loops ------------------------------------------------------------

namespace {

struct COLUMN {
  TypesetCONTEXT* Context;
  BandSET* Bands;
  ParaSECTION* Section;
  int SectionNumber;
  int Block;
  int Vertical;
  // The deepest line of the section with its spacing (the line gap and
  // the paragraph's space after): where the next section begins.
  int Depth = INT_MIN;
};

// Ensures records up to index + 2 exist; answers the index to write at.
int Reserve(int block, int index) {
  if (index + 3 > BlockCapacity(block)) return GrowBlock(block, index);
  return index;
}

void FinishSegments(int block, int first, int last) {
  LayoutLINE* r = BlockRecords(block);
  for (int i = last - 1; i >= first; --i) {
    r[i].Box[0] = r[i + 1].StartX;
    if (r[i + 1].Box[3] > r[i].Box[3]) r[i].Box[3] = r[i + 1].Box[3];
  }
  if ((r[last].Flags & LL_END_MASK) == LL_END_TAB) r[last].Flags &= ~LL_END_MASK;
}

struct COMMIT {
  int Index;
  LayoutPOS Pos;
  int Flags;
  int Lines;
  int LastParagraph;
  int AnyNote;
  LineRECT Bounds;
};

// Lays the paragraphs of a column out; answers 0 or a break code.
int LayoutParagraphs(COLUMN& c, LayoutPOS& pos, int& index, int& flags, LineRECT& frameBounds, int& anyNote,
                     int& reach) {
  LinePLACER& placer = g_placer;
  BandSET* set = c.Bands;
  placer.Bands = set;
  TarvinDocINFO* info = c.Context->Info;
  TypesetSTATUS status;
  COMMIT committed{index, pos, flags, 0, placer.LastParagraph, anyNote, frameBounds};
  bool anyCommitted = false;
  LineRECT column{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  int minLines = 0, lineCount = 0, segment = 0, committedLines = 0;
  bool enter = true;
  int lastResult = 0;
  int chainStart = -1;
  ParaGRAPH* paragraph = nullptr;
  int result = 0;
  int guard = 0;
  EnterBand(set, set->First);
  while (!set->Empty() && set->CurBand < set->End && ++guard < 100000) {
    if (enter) {
      paragraph = static_cast<ParaGRAPH*>(c.Section->m_Paragraphs.GetAt(static_cast<int>(pos.Paragraph)));
      if (!paragraph) break;
      set->Flags |= 2;
      status.SetParagraph(paragraph, info ? &info->m_ParaFormats : nullptr, info ? &info->m_TextFormats : nullptr,
                          c.Vertical);
      const int code = CheckParagraphBreak(status, flags, c.Context->PageParity, static_cast<int>(pos.Unit), info);
      if (code) {
        if (committed.Index > 0) BlockRecords(c.Block)[committed.Index - 1].Flags |= LL_GROUP_END;
        result = code;
        break;
      }
      if (placer.LastParagraph != static_cast<int>(pos.Paragraph)) {
        index = Reserve(c.Block, index);
        LayoutLINE* r = BlockRecords(c.Block) + index;
        *r = LayoutLINE{};
        r->Flags = LL_PARA;
        r->Align = status.Para.Decoration ? 1 : 0;
        r->Amount = static_cast<int>(pos.Paragraph);
        r->Slack = c.SectionNumber - 1;
        r->Node = paragraph;
        ++index;
        placer.LastParagraph = static_cast<int>(pos.Paragraph);
      }
      segment = 0;
      lineCount = 0;
      const DWORD resume = std::min(pos.Unit, paragraph->m_nLength);
      pos.Unit = resume;
      status.ApplyFormatCodes(paragraph->m_pText, paragraph->m_pText + resume);
      minLines = std::max(minLines, static_cast<int>(status.Para.MinFirstLines));
      enter = false;
    }
    // Line set-up.
    index = Reserve(c.Block, index);
    LayoutLINE* r = BlockRecords(c.Block) + index;
    const bool continuation = lastResult == 4 && segment > 0;
    int kind = 0;
    if (!continuation) {
      // After a line separator a line starts as after a forced break, after
      // a paragraph separator as a paragraph does.
      const WCHAR before = pos.Unit > 0 ? paragraph->m_pText[pos.Unit - 1] : 0;
      if (before == TE_LINE_BREAK || before == 0x2028) kind = 1;
      else if (pos.Unit == 0 || before == 0x2029) kind = 2;
      if (kind == 2 && status.Para.SpaceBefore > 0 && !(set->Flags & 1))
        AdvanceBandsTo(set, set->CurY + status.Para.SpaceBefore, set->CurY + status.Para.SpaceBefore);
    }
    const int previousEnd = continuation ? BlockRecords(c.Block)[index - 1].Box[0] : 0;
    *r = LayoutLINE{};
    r->Flags = static_cast<WORD>(kind | (pos.Continue ? LL_CONTINUES : 0));
    r->Align = static_cast<BYTE>(status.Para.Align & 15);
    r->Segment = static_cast<BYTE>(segment);
    r->StartUnit = static_cast<int>(pos.Unit);
    if (continuation) r->StartX = previousEnd;
    placer.LeftLimit = continuation ? previousEnd : set->x0;
    placer.Indent = (kind == 1 || kind == 2) ? status.FirstStart : status.OtherStart;
    // A line beside the previous one of its row goes on where that one ended.
    if (continuation || set->SideX != INT_MIN) placer.Indent = 0;
    int next = static_cast<int>(pos.Unit);
    LineRECT extent{0, 0, 0, 0};
    int res = FillLine(c.Context, c.Block, index, status, paragraph, placer.Place, &next, set->x0, &extent);
    r = BlockRecords(c.Block) + index;
    if (res == 1 && segment == 0 && (kind == 1 || kind == 2) && status.OtherStart < status.FirstStart) {
      // The first line cannot stand: an empty placeholder, then the other lines.
      LineSPAN span;
      placer.Place(&span, status.BaseSize(), 0);
      r->Align = 15;
      r->StartX = span.x0;
      r->Box[0] = span.x0;
      r->Box[1] = span.Top;
      r->Box[2] = span.Top;
      r->Box[3] = span.Bottom;
      r->Slack = 0;
      r->Flags = static_cast<WORD>((r->Flags & ~LL_END_MASK) | LL_END_BREAK);
      extent = {span.x0, span.Top, span.x0, span.Bottom};
      next = static_cast<int>(pos.Unit);
      res = 2;
    } else if (res <= 1) {
      if (segment == 0 && set->SideX != INT_MIN) {
        // Nothing fits beside: the row ends, and the line goes below it.
        const int rowBottom = set->RowBottom, rowSpacing = set->RowSpacing;
        EndBandRow(set);
        AdvanceBandsTo(set, rowBottom, rowSpacing);
        continue;
      }
      if (segment == 0) {
        if (committed.Index > 0 && committed.Index <= index) BlockRecords(c.Block)[committed.Index - 1].Flags |= LL_GROUP_END;
        const int before = set->CurY, band = set->CurBand;
        const int nextBand = BandOf(set->CurY) + 1;
        if (nextBand >= set->End) break;
        AdvanceBandsTo(set, set->Band(nextBand)->Top(), set->Band(nextBand)->Top());
        if (set->CurY == before && set->CurBand == band) break;
        continue;
      }
      res = 2;
      --index;  // the chain ends with the previous segment
      r = BlockRecords(c.Block) + index;
      next = static_cast<int>(pos.Unit);
      extent = {r->StartX, r->Box[1], r->Box[0], r->Box[3]};
    }
    lastResult = res;
    if (chainStart < 0) chainStart = index;
    UnionBounds(&column, extent);
    anyNote |= (r->Flags & LL_NOTE) ? 1 : 0;
    pos.Unit = static_cast<DWORD>(next);
    pos.Continue = (r->Flags & LL_SPLIT) ? 1 : 0;
    flags &= 2;
    if (res == 4) {
      ++segment;
      ++index;
      continue;
    }
    if (chainStart >= 0 && chainStart < index) FinishSegments(c.Block, chainStart, index);
    chainStart = -1;
    segment = 0;
    ++lineCount;
    bool allowBreak;
    int bottom, spacing;
    r = BlockRecords(c.Block) + index;
    const bool boxLine = r->Kind() == LL_BOX;
    if (boxLine) {
      // Text flows on beside the block, in what its box leaves of the bands.
      bottom = spacing = r->Box[3];
      CutBlockFromBands(set, *r);
    } else if (res == 6 && (status.Para.Options & 0x100)) {
      bottom = spacing = set->CurY;
    } else {
      ++committedLines;
      bottom = r->Box[3];
      spacing = bottom + status.LineGap;
    }
    reach = std::max(reach, bottom);
    const bool firstLineHere = lineCount == 1;
    if (res == 6) {
      const bool last = static_cast<int>(pos.Paragraph) + 1 >= c.Section->m_Paragraphs.GetCount();
      minLines = status.Para.KeepWithNext;
      allowBreak = last || status.Para.KeepWithNext == 0;
      spacing += status.Para.SpaceAfter;
      pos.Paragraph += 1;
      pos.Unit = 0;
      pos.Continue = 0;
      enter = true;
    } else {
      allowBreak = !status.Para.KeepTogether && lineCount >= minLines;
      // A paragraph separator leaves the paragraph's space after.
      if (res == 5 && pos.Unit > 0 && paragraph->m_pText[pos.Unit - 1] == 0x2029) spacing += status.Para.SpaceAfter;
    }
    c.Depth = std::max(c.Depth, spacing);
    if (!boxLine) {
      set->RowBottom = std::max(set->RowBottom, bottom);
      set->RowSpacing = std::max(set->RowSpacing, spacing);
      // Where a box splits the bands the text goes on beside the line, at
      // its top, before the bands advance below the row's deepest line:
      // the lines read across the row and never rise above each other.
      if ((res == 2 || res == 5) &&
          RowGoesOnBeside(set, r->Box[0], r->Box[1], r->Box[3], placer.RightIndent, status.Size)) {
        set->SideX = r->Box[0];
        set->CurY = std::max(set->CurY, r->Box[1]);
        set->Flags &= ~1;
      } else {
        const int rowBottom = set->RowBottom, rowSpacing = set->RowSpacing;
        EndBandRow(set);
        if (AdvanceBandsTo(set, rowBottom, rowSpacing)) BlockRecords(c.Block)[index].Flags |= LL_GROUP_END;
      }
    }
    ++index;
    if (allowBreak || !anyCommitted || (firstLineHere && res != 6)) {
      anyCommitted = true;
      LineRECT grown = frameBounds;
      UnionBounds(&grown, column);
      committed = COMMIT{index, pos, flags, committedLines, placer.LastParagraph, anyNote, grown};
      if (res == 6) minLines = status.Para.KeepWithNext;
    }
  }
  index = committed.Index;
  pos = committed.Pos;
  flags = committed.Flags;
  placer.LastParagraph = committed.LastParagraph;
  anyNote = committed.AnyNote;
  frameBounds = committed.Bounds;
  // The section is finished once its last paragraph's last line is
  // committed, also when that line used up the column's last band.
  if (pos.Paragraph >= static_cast<DWORD>(c.Section->m_Paragraphs.GetCount())) {
    pos = LayoutPOS{pos.Section + 1, 0, 0, 0};
    if (index > 0) BlockRecords(c.Block)[index - 1].Flags |= LL_GROUP_END;
    return 0;
  }
  return result;
}

constexpr int kMaxFitTrials = 64;

using FitPROC = FitCALLBACK;

// Balanced columns.
int FitBalance(FitSEARCH& f, int fits, int reach) {
  if (f.First && !fits) return 1;
  if (fits) {
    f.High = reach;
    if (f.Low + f.Near >= f.High) return 1;
    f.Failures = 0;
  } else {
    f.Low = f.TrialBottom + 1;
    ++f.Failures;
  }
  f.TrialBottom = (f.High - f.Low < f.Far || f.Failures >= 2) ? f.High - 1 : (f.Low + f.High) >> 1;
  // Closed in on the best bottom: the next trial is the fitting one at the
  // high bound, which the search then keeps (one below it never fits).
  if (!fits && f.Low + f.Near >= f.High) f.TrialBottom = f.High;
  f.First = 0;
  return 0;
}

// Centred between the top and the bottom.
int FitCentre(FitSEARCH& f, int fits, int reach) {
  if (f.First && !fits) return 1;
  if (fits) {
    if (f.First) f.Low = (f.TopPlusBottom + 1) >> 1;
    else if (f.Low + f.Near >= f.TrialBottom) return 1;
    f.High = f.TrialBottom;
    const bool firstSingle = f.First && f.Columns == 1;
    if (firstSingle || f.High - f.Low < f.Far) {
      f.TrialBottom = (f.TopPlusBottom + reach - f.TrialTop + 1) >> 1;
      f.TrialTop = f.TopPlusBottom - f.TrialBottom;
      if (f.TrialTop >= f.LowestTop && f.Low < f.TrialBottom && f.TrialBottom < f.High) {
        f.First = 0;
        return 0;
      }
    } else if (firstSingle) {
      const int shift = f.LowestTop - f.TrialTop;
      f.TrialTop += shift;
      f.TrialBottom += shift;
      f.First = 0;
      return 0;
    }
  } else {
    f.Low = f.TrialBottom + 1;
  }
  f.TrialBottom = (f.Low + f.High) >> 1;
  f.TrialTop = std::max(f.LowestTop, f.TopPlusBottom - f.TrialBottom);
  f.First = 0;
  return 0;
}

// Aligned to the bottom.
int FitBottom(FitSEARCH& f, int fits, int reach) {
  // A trial moved down after a fitting one may overshoot (the lines keep
  // their grid and their steps): it is not kept, the search halves instead.
  if (f.First && !fits && !f.Fitted) return 1;
  if (fits) {
    f.Fitted = 1;
    if (f.TrialTop + f.Near > f.BottomBound) return 1;
    f.LowestTop = f.TrialTop;
    if (((f.First && f.Columns == 1) || f.BottomBound - f.LowestTop < f.Far) && reach < f.High) {
      f.TrialTop += f.High - reach;
      if (f.TrialTop < f.BottomBound) return 0;
    }
  } else {
    f.BottomBound = f.TrialTop - 1;
  }
  f.TrialTop = (f.LowestTop + f.BottomBound) >> 1;
  f.First = 0;
  return 0;
}

// Distributed: the value found is not used by the paragraph loop, which
// always gets an extra line spacing of 0.
int FitDistribute(FitSEARCH& f, int fits, int reach) {
  if (f.First && !fits) return 1;
  if (fits) {
    if (f.Distribute >= f.BottomBound - 10) return 1;
    f.LowestTop = f.Distribute;
    if (f.First) {
      f.BottomBound = f.High - reach;
      f.Distribute = f.BottomBound >> 1;
      f.First = 0;
      return 0;
    }
  } else {
    f.BottomBound = f.Distribute - 1;
  }
  f.Distribute = (f.LowestTop + f.BottomBound) >> 1;
  f.First = 0;
  return 0;
}

// The most columns a section is laid out in: a column narrower than a pixel
// holds nothing, and no frame shows more pixels across than a screen has.
int ShownColumns(const ParaSECTION* section, const BandSET* set) {
  constexpr int kWidestScreen = 8192;
  const int screen = TheDisplay().screenW > 0 ? std::min(TheDisplay().screenW, kWidestScreen) : kWidestScreen;
  const long long width = static_cast<long long>(set->x1) - set->x0;
  const long long most = std::max(1LL, std::min<long long>(width, screen));
  return static_cast<int>(std::clamp<long long>(section->m_nColumns, 1, most));
}

// Lays a section out; answers 1 when it was laid out to its end. shownBottom
// is the bottom of what the frame shows, in the band set's coordinates.
int LayoutSection(TypesetCONTEXT* ctx, BandSET* frameSet, ParaSECTION* section, LayoutPOS& pos, int block,
                  int& index, int& flags, LineRECT& bounds, int& anyNote, int vertical, int shownBottom) {
  LinePLACER& placer = g_placer;
  NormaliseBands(frameSet);
  if (frameSet->Empty()) return 0;
  placer.FrameX = frameSet->x0;
  placer.FrameY = frameSet->Band(frameSet->First)->Top();
  placer.LastParagraph = -1;
  index = Reserve(block, index);
  const int sectionIndex = index;
  *(BlockRecords(block) + index) = LayoutLINE{};
  BlockRecords(block)[index].Flags = LL_SECTION;
  ++index;
  const int top = frameSet->Band(frameSet->First)->Top();
  int columns = ShownColumns(section, frameSet);
  const int mode = section->FitMode();
  std::vector<ColumnSPAN> spans(static_cast<std::size_t>(columns));
  if (columns > 1) {
    // The gaps between columns are stored in the text defaults' unit.
    const TarvinDocINFO* info = ctx ? ctx->Info : nullptr;
    const int unit = info && info->m_nUnit && info->m_nUnit <= INT_MAX ? static_cast<int>(info->m_nUnit) : 254000;
    section->GetColumnSpans(spans.data(), frameSet->x0, frameSet->x1, columns, TheDisplay().dpiX, unit);
  } else {
    spans[0] = ColumnSPAN{frameSet->x0, frameSet->x1};
  }
  int reach = INT_MIN;
  LineRECT before = bounds;
  const DWORD sectionNumber = pos.Section;
  COLUMN c{ctx, frameSet, section, static_cast<int>(sectionNumber), block, vertical};
  const LayoutPOS pos0 = pos;
  const int flags0 = flags, anyNote0 = anyNote;
  const LineRECT bounds0 = bounds;
  auto restart = [&]() {
    pos = pos0;
    flags = flags0;
    anyNote = anyNote0;
    bounds = bounds0;
    index = sectionIndex + 1;
    reach = INT_MIN;
    c.Depth = INT_MIN;
    placer.LastParagraph = -1;
  };
  auto singlePass = [&]() {
    c.Bands = frameSet;
    flags |= 2;
    LayoutParagraphs(c, pos, index, flags, bounds, anyNote, reach);
  };
  // Centre and bottom fitting place the text within what the frame shows
  // (the band area runs far deeper, so that text can be scrolled), and so do
  // columns: a column ends at the frame's bottom and the next one goes on
  // with the next line.
  const bool shown = shownBottom > top && shownBottom < frameSet->y1;
  // Whether the last column a trial came to took nothing of the text left.
  bool stuck = false;
  for (bool again = true; again;) {
    again = false;
    const bool inFrame = shown && (mode == 1 || mode == 2 || columns > 1);
    if (columns == 1 && mode == 0) {
      singlePass();
    } else {
      BandSET restricted;
      // One trial lays the columns out between the trial's top and bottom; the
      // last column reaches down to lastBottom when that is deeper (the text
      // left over follows it).
      auto trial = [&](const FitSEARCH& fit, int lastBottom = INT_MIN) {
        restart();
        placer.FirstTrial = fit.First;
        // A column that takes no line tells that no column as narrow will (the
        // columns cut the same rectangle): those are passed over.
        long long narrowest = 0;
        stuck = false;
        for (int i = 0; i < columns && pos.Section == sectionNumber; ++i) {
          const long long width = static_cast<long long>(spans[i].End) - spans[i].Start;
          const bool deeper = i == columns - 1 && lastBottom > fit.TrialBottom;
          stuck = true;
          if (width < 1 || (width <= narrowest && !deeper)) continue;
          int bottom = deeper ? lastBottom : fit.TrialBottom;
          RestrictBandsToColumn(&restricted, frameSet, spans[i].Start, spans[i].End, fit.TrialTop, bottom);
          if (restricted.Empty()) continue;
          c.Bands = &restricted;
          flags |= 2;
          const LayoutPOS from = pos;
          const int fromIndex = index, fromFlags = flags, fromNote = anyNote, fromReach = reach, fromDepth = c.Depth;
          const int fromParagraph = placer.LastParagraph;
          const LineRECT fromBounds = bounds;
          auto stayed = [&]() { return pos.Section == from.Section && pos.Paragraph == from.Paragraph && pos.Unit == from.Unit; };
          int r = LayoutParagraphs(c, pos, index, flags, bounds, anyNote, reach);
          if (stayed() && lastBottom > fit.TrialBottom && !deeper && r < 2) {
            // Laid out to the frame's bottom, a column whose first line is
            // taller than the frame takes none: it takes that one line, cut
            // by the frame as a single column is, and the next column goes
            // on after it. The line's depth is found by laying the column
            // out through the whole depth.
            RestrictBandsToColumn(&restricted, frameSet, spans[i].Start, spans[i].End, fit.TrialTop, lastBottom);
            LayoutParagraphs(c, pos, index, flags, bounds, anyNote, reach);
            int lineBottom = INT_MIN;
            for (int k = fromIndex; k < index && lineBottom == INT_MIN; ++k) {
              const LayoutLINE& line = BlockRecords(block)[k];
              if (line.Kind() == LL_TEXT || line.Kind() == LL_BOX) lineBottom = line.Box[3];
            }
            pos = from;
            index = fromIndex;
            flags = fromFlags;
            anyNote = fromNote;
            reach = fromReach;
            c.Depth = fromDepth;
            placer.LastParagraph = fromParagraph;
            bounds = fromBounds;
            if (lineBottom > bottom) {
              bottom = std::min(lineBottom, lastBottom);
              RestrictBandsToColumn(&restricted, frameSet, spans[i].Start, spans[i].End, fit.TrialTop, bottom);
              r = LayoutParagraphs(c, pos, index, flags, bounds, anyNote, reach);
            }
          }
          stuck = stayed();
          if (r >= 2) {
            stuck = false;
            break;
          }
          if (stayed()) narrowest = width;
        }
        placer.FirstTrial = 0;
        return pos.Section != sectionNumber;
      };
      // The callback keeps a trial or moves the limits for the next one; a
      // search that runs out of trials ends on the last one that fitted.
      auto search = [&](int bottom, FitPROC keep) {
        FitSEARCH fit;
        const int dpi = TheDisplay().dpiY;
        const int near = std::max(2, DocUnitsToLayout(ctx ? ctx->Info : nullptr, 1000, dpi));
        const int far = std::max(near + 1, DocUnitsToLayout(ctx ? ctx->Info : nullptr, 20000, dpi));
        InitFitSearch(fit, columns, top, bottom, near, far);
        FitSEARCH fitted{};
        bool anyFitted = false, lastFitted = false;
        for (int n = 0; n < kMaxFitTrials; ++n) {
          const FitSEARCH tried = fit;
          lastFitted = trial(fit);
          if (lastFitted) {
            fitted = tried;
            anyFitted = true;
          }
          if (keep(fit, lastFitted, reach == INT_MIN ? fit.TrialTop : reach)) return;
        }
        if (!lastFitted && anyFitted) trial(fitted);
      };
      search(inFrame ? shownBottom : frameSet->y1, FitCallback(mode));
      if (inFrame && pos.Section == sectionNumber) {
        // Taller than the frame: laid out from the top, every column to the
        // frame's bottom and the last one through the whole depth.
        restart();
        if (columns == 1) {
          singlePass();
        } else {
          FitSEARCH full;
          InitFitSearch(full, columns, top, shownBottom);
          trial(full, frameSet->y1);
        }
      }
    }
    // Columns that took nothing cannot fit (gaps wider than the frame leave
    // them no room, or none is as wide as a character), nor can columns
    // whose last one took nothing of what the ones before left (a character
    // wider than a column after lines that fitted): the section is laid out
    // again in one column across the frame, so that its text never vanishes.
    const bool tookNothing = index == sectionIndex + 1 && pos.Section == pos0.Section &&
                             pos.Paragraph == pos0.Paragraph && pos.Unit == pos0.Unit;
    if (columns > 1 && (tookNothing || (stuck && pos.Section == sectionNumber))) {
      columns = 1;
      spans.assign(1, ColumnSPAN{frameSet->x0, frameSet->x1});
      restart();
      again = true;
    }
  }
  (void)before;
  const bool finished = pos.Section != sectionNumber;
  if (index > sectionIndex + 1) {
    LayoutLINE& s = BlockRecords(block)[sectionIndex];
    s.Flags = LL_SECTION;
    s.Node = section;
    s.Align = vertical ? 1 : 0;
    s.Box[0] = frameSet->x0;
    s.Box[1] = top;
    s.Box[2] = bounds.y0 == INT_MAX ? top : bounds.y0;
    s.Box[3] = std::min(reach == INT_MIN ? top : reach, frameSet->y1);
    s.StartUnit = frameSet->x1;
    if (reach > INT_MIN) {
      EnterBand(frameSet, frameSet->First);
      AdvanceBandsTo(frameSet, reach, reach);
      // The next section starts below this one's last line and its spacing
      // (entering the band set again starts at its first band's top, which
      // would otherwise lie inside that line).
      if (c.Depth > INT_MIN) RaiseBandsTop(frameSet, std::min(c.Depth, frameSet->y1));
    }
  } else {
    index = sectionIndex;
  }
  return finished ? 1 : 0;
}

}  // namespace

void InitFitSearch(FitSEARCH& f, int columns, int top, int bottom, int near, int far) {
  f = FitSEARCH{};
  f.Near = near;
  f.Far = far;
  f.Columns = columns;
  f.TopPlusBottom = top + bottom;
  f.TrialTop = f.LowestTop = f.Low = top;
  f.BottomBound = f.TrialBottom = f.High = bottom;
}

FitCALLBACK FitCallback(int mode) {
  switch (mode) {
    case 1: return FitCentre;
    case 2: return FitBottom;
    case 3:
    case 4: return FitDistribute;
    default: return FitBalance;
  }
}

void FrameTextArea(ShapeTxtFRAME* frame, RECT* r) {
  frame->GetTextRect(r);
  r->left += kFrameTextInset;
  r->top += kFrameTextInset;
  r->right -= kFrameTextInset;
  r->bottom -= kFrameTextInset;
}

void FrameTurnOrigin(ShapeTxtFRAME* frame, int* top, int* right) {
  RECT r;
  FrameTextArea(frame, &r);
  *top = r.top + frame->Frame.MarginTop;
  *right = r.right - frame->Frame.MarginRight;
}

int FrameShownBottom(ShapeTxtFRAME* frame) {
  // The band area is the text area less the margins; what the frame shows
  // ends at its bottom margin (for vertical text, at its left margin, which
  // lies along the turned area's depth).
  RECT r;
  FrameTextArea(frame, &r);
  const long long top = static_cast<long long>(r.top) + frame->Frame.MarginTop;
  long long depth;
  if (frame->IsVertical()) depth = (static_cast<long long>(r.right) - frame->Frame.MarginRight) - (static_cast<long long>(r.left) + frame->Frame.MarginLeft);
  else depth = (static_cast<long long>(r.bottom) - frame->Frame.MarginBottom) - (static_cast<long long>(r.top) + frame->Frame.MarginTop);
  return static_cast<int>(std::clamp<long long>(top + depth, INT_MIN / 2, INT_MAX / 2));
}

void BuildFrameBands(BandSET* set, ShapeTxtFRAME* frame) {
  // The text area reaches as deep as the text needs (30000 units down, or
  // leftwards for vertical text); the frame clips what is drawn.
  RECT r;
  FrameTextArea(frame, &r);
  const bool vertical = frame->IsVertical();
  if (vertical) r.left = r.right - 30000;
  else r.bottom = r.top + 30000;
  BuildRectBands(set, r, frame->Frame.MarginLeft, frame->Frame.MarginTop, frame->Frame.MarginRight,
                 frame->Frame.MarginBottom, vertical);
}

void LayoutFrameSections(TypesetCONTEXT* ctx, ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame->TextInfo();
  if (!holder) return;
  StringINFO* text = holder->m_pText;
  const int vertical = frame->IsVertical() ? 1 : 0;
  int flags = 4 | vertical;
  const int sections = text ? text->m_Sections.GetCount() : 0;
  if (holder->m_Start.Section < 1) holder->m_Start = LayoutPOS{1, 0, 0, 0};
  if (!text || holder->m_Start.Section > static_cast<DWORD>(sections)) {
    holder->m_Start = holder->m_End = LayoutPOS{INT_MAX, 0, 0, 0};
    return;
  }
  const int block = frame->Block;
  if (block < 0 || !BlockRecords(block)) return;
  BandSET set;
  BuildFrameBands(&set, frame);
  const int shownBottom = FrameShownBottom(frame);
  RECT area;
  FrameTextArea(frame, &area);
  holder->m_LayoutAt = POINT{area.left, area.top};
  if (holder->m_nLayout) FreeRun(holder->m_nLayout >> 15, holder->m_nLayout & 0x7FFF);
  holder->m_nLayout = 0;
  int first = FindFreeRecord(block);
  first = Reserve(block, first);
  int index = first;
  LayoutPOS pos = holder->m_Start;
  LineRECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  int anyNote = 0;
  g_placer.FirstTrial = 0;
  for (;;) {
    auto* section = static_cast<ParaSECTION*>(text->m_Sections.GetAt(static_cast<int>(pos.Section) - 1));
    if (!section) break;
    if (!LayoutSection(ctx, &set, section, pos, block, index, flags, bounds, anyNote, vertical, shownBottom)) break;
    if (pos.Section > static_cast<DWORD>(sections)) {
      pos = LayoutPOS{INT_MAX, 0, 0, 0};
      break;
    }
    flags = vertical;
  }
  holder->m_End = pos;
  LayoutLINE* rec = BlockRecords(block);
  if (index == first) {
    rec[first].Flags = 0;
    return;
  }
  rec[first].Slack = index - first;
  rec[first].Owner = &holder->m_nLayout;
  rec[first].Overhang[0] = 0;
  if (anyNote) rec[first].Flags |= LL_NOTE;
  if (index - first > 1) {
    rec[first + 1].Box[1] = bounds.x0;
    rec[first + 1].Box[2] = bounds.y0;
    rec[first + 1].Box[3] = bounds.x1;
    rec[first + 1].StartUnit = bounds.y1;
  }
  index = Reserve(block, index);
  rec = BlockRecords(block);
  rec[index].Flags = 0;
  holder->m_nLayout = block << 15 | first;
  frame->TotalLines = CountVisualLines(rec + first);
  frame->StartLine = std::max(0, std::min(frame->StartLine, frame->TotalLines - 1));
  const int shown = frame->StartLine;
  frame->StartLine = 0;
  frame->ScrollLines(shown, 1);
}

POINT FrameLayoutShift(ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame ? frame->TextInfo() : nullptr;
  if (!holder || !holder->m_nLayout) return POINT{0, 0};
  RECT area;
  FrameTextArea(frame, &area);
  // Pixel positions of a frame lie within +-2^28: the difference fits.
  return POINT{area.left - holder->m_LayoutAt.x, area.top - holder->m_LayoutAt.y};
}

void LayoutFrameText(TypesetCONTEXT* ctx, ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame->TextInfo();
  if (!holder) return;
  holder->m_Start = LayoutPOS{1, 0, 0, 0};
  LayoutFrameSections(ctx, frame);
  ComputeParagraphSpans(ctx ? ctx->Info : nullptr, holder->m_nLayout);
}
