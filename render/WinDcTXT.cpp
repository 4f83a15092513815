/*
 * Draws characters of installed Windows fonts on a device context through GDI. DrawChar carries
 * the work: it finds the font record for a code, reduces the text matrix to sizes, an angle and a
 * unit matrix, has MakeFont select a matching font when needed, works out the position and then
 * either adds the bytes to a run or puts them out at once. All hooks share one pending run, so it
 * belongs to one hook at a time and another hook draws directly meanwhile. The run goes out in the
 * font and colour selected when Flush is called, which is why DrawChar flushes before it changes
 * either.
 */
#include "render/WinDcTXT.h"

#include <cmath>
#include <cstring>

#include "render/FixedPoint.h"
#include "render/FontDirectory.h"
#include "render/GlyphLookup.h"
#include "render/WinDC.h"

namespace {

WinDcTxtSERVICES g_services;
WinDcTxtOUTPUT g_output;

// The one pending run of the whole system.
struct RunSTATE {
  // Null while nothing is pending. Flush acts for the holder alone, so a second hook cannot send
  // this text to its own device.
  WinDcTXT* holder = nullptr;
  std::int32_t startX = 0, startY = 0, lastX = 0;
  int count = 0;
  int lastIndex = 0;
  char text[kRunBufferBytes] = {};
  INT advances[kRunBufferBytes] = {};
};
RunSTATE g_run;

// 0x00RRGGBB as a palette-relative COLORREF.
COLORREF PaletteRelativeColour(std::uint32_t rgb) {
  // Red and blue trade places: 0x112233 becomes 0x02332211.
  return 0x02000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// Characters go out over what the device shows, as the glyph rasterizer
// draws them: only their ink, whatever background mode the device's DC was
// left in by the code drawing around the hook (a page in opaque mode would
// otherwise get each character's cell painted in the background colour).
template <typename Fn>
void OverTheBackground(HDC dc, Fn draw) {
  const int mode = SetBkMode(dc, TRANSPARENT);
  draw();
  if (mode != 0 && mode != TRANSPARENT) SetBkMode(dc, mode);
}

int RoundTenths(double radians) {
  // The added full turn lifts atan2's negative angles above zero before the remainder: -pi/2 gives
  // -900 + 3600 = 2700, and both pi and -pi give 1800.
  const double tenths = radians * 1800.0 / 3.14159265358979323846 + 3600.0;
  return static_cast<int>(std::floor(tenths + 0.5)) % 3600;
}

}  // namespace

void SetWinDcTxtServices(const WinDcTxtSERVICES* services) {
  g_services = services ? *services : WinDcTxtSERVICES{};
}

void SetWinDcTxtOutput(const WinDcTxtOUTPUT* output) { g_output = output ? *output : WinDcTxtOUTPUT{}; }

void ResetWinDcTXT() {
  g_run = RunSTATE{};
  g_services = WinDcTxtSERVICES{};
  g_output = WinDcTxtOUTPUT{};
}

WinDcTXT::WinDcTXT(HDC device, WinDC* ownerDevice, BeforeDrawFn callback)
    : beforeDraw(callback), dc(device), owner(ownerDevice) {
  if (owner != nullptr) {
    dpiX = owner->dpiX != 0 ? owner->dpiX : 96;
    dpiY = owner->dpiY != 0 ? owner->dpiY : 96;
  }
}

WinDcTXT::~WinDcTXT() {
  // A run still pending is dropped, not drawn, so callers that want it on the device flush first.
  if (g_run.holder == this) g_run = RunSTATE{};
  ReleaseFont();
}

// Both pointers end up null, so the next MakeFont again records the device's font as the one to
// give back. Flush first: a run still pending would go out in another font.
void WinDcTXT::ReleaseFont() {
  if (dc != nullptr && currentFont != nullptr) {
    // The font the device had goes back only where the hook's own font is
    // still the one selected: drawing code around the hook may have put its
    // own back already. The hook's font is deleted either way, and nothing
    // else is.
    if (previousFont != nullptr && GetCurrentObject(dc, OBJ_FONT) == currentFont) SelectObject(dc, previousFont);
    DeleteObject(currentFont);
  }
  previousFont = nullptr;
  currentFont = nullptr;
}

void WinDcTXT::BeginBatch() { stateFlags |= 0x80; }

void WinDcTXT::EndBatch() {
  Flush();
  stateFlags &= 0x7F;
}

void WinDcTXT::Flush() {
  if (g_run.holder != this) return;
  g_run.text[g_run.count] = 0;
  g_run.advances[g_run.lastIndex] = 0;
  if (g_run.count > 0 && g_output.extTextOut)
    OverTheBackground(dc, [this] {
      g_output.extTextOut(dc, g_run.startX, g_run.startY, 0, nullptr, g_run.text,
                          static_cast<UINT>(g_run.count), g_run.advances);
    });
  g_run.count = 0;
  g_run.holder = nullptr;
}

void WinDcTXT::MakeFont(const WinDcFACE& face, int q, bool vertical, std::int32_t along,
                        std::int32_t across) {
  LOGFONTA lf = face.logFont;
  lf.lfEscapement = (q * 900 + angle) % 3600;
  lf.lfOrientation = 0;
  if (vertical) {
    // GDI reads a leading @ in the face name as the vertical variant of the font. The name is cut
    // to 30 characters to leave room for the @ and the zero.
    char name[LF_FACESIZE];
    name[0] = '@';
    std::strncpy(name + 1, face.logFont.lfFaceName, LF_FACESIZE - 2);
    name[LF_FACESIZE - 1] = 0;
    std::memcpy(lf.lfFaceName, name, LF_FACESIZE);
  }
  // A negative height asks GDI for the em height, not the cell height. With `along` 20, dpiX 96
  // and dpiY 192 it is -40.
  lf.lfHeight = -static_cast<LONG>(static_cast<std::int64_t>(along) * dpiY / dpiX);
  const LONG storedWidth = face.logFont.lfWidth;
  const LONG storedHeight = face.logFont.lfHeight != 0 ? std::abs(face.logFont.lfHeight) : 1;
  if (-lf.lfHeight == across && dpiX == dpiY) {
    lf.lfWidth = 0;
  } else if (storedWidth != 0 && dpiX == dpiY) {
    // The face's own width at a height of `across`.
    LOGFONTA probe = lf;
    probe.lfHeight = -across;
    probe.lfWidth = 0;
    HFONT f = CreateFontIndirectA(&probe);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(f);
    lf.lfWidth = tm.tmAveCharWidth;
  } else if (storedWidth != 0) {
    // Scales the stored proportions: a face stored 8 wide and 16 high gives 10 for an `across` of
    // 20.
    lf.lfWidth = static_cast<LONG>(static_cast<std::int64_t>(storedWidth) * across / storedHeight);
  } else {
    lf.lfWidth = across / 2;
  }
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ replaced = SelectObject(dc, font);
  // The first font made keeps the one it replaces to give back; each later
  // one deletes the hook's own font before it, which the device may no longer
  // hold (code drawing around the hook selects its fonts and puts back what
  // it found): what it replaces then is not the hook's to delete.
  if (previousFont == nullptr) previousFont = replaced;
  if (currentFont != nullptr && currentFont != font) DeleteObject(currentFont);
  currentFont = font;

  baselineFactor = face.baselineFactor;
  const bool ownerless = owner == nullptr || (owner->flags & kDevFlagNoPalette) != 0;
  const BYTE cs = face.logFont.lfCharSet;
  // Here the selected font's real ascent replaces the stored factor. lfHeight is negative and so
  // is the quotient: ascent 17 at height -20 gives -55705, and adding 52428 leaves -3277, about
  // -0.05 em.
  if (ownerless && (face.flags & 0x9) == 0 && !(cs >= 128 && cs <= 159) && dpiX == dpiY && lf.lfHeight != 0) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    baselineFactor = static_cast<std::int32_t>(static_cast<std::int64_t>(tm.tmAscent) * 0x10000 / lf.lfHeight) + 52428;
  }
}

// Returns 1 when the hook takes the character and 0 when it declines. Every 0 is returned before
// this method touches the font, the colour or the pending run.
int WinDcTXT::DrawChar(std::int32_t x, std::int32_t y, const void* textState, std::uint32_t code,
                       std::uint32_t callerFlags) {
  // Change bits are gathered before the tests and cleared only once a font is made, so a change
  // announced with a declined character still reaches the next accepted one.
  stateFlags |= static_cast<BYTE>(callerFlags & 6);
  const auto* state = static_cast<const DcTextSTATE*>(textState);
  if (state == nullptr || state->effectKind != 1 || (callerFlags & 1) != 0 || code == 0 ||
      (state->spec.orientation & 0x40) != 0)
    return 0;
  const GlyphSPEC& spec = state->spec;
  if (g_services.encode == nullptr || g_services.describe == nullptr) return 0;

  DWORD value = g_services.encode(code, -1);
  const void* record = nullptr;
  if (value > 0x80FF || (code >= 0xFF60 && code <= 0xFF9F)) {
    const FontENTRY* e = FindFontForChar(spec.font, code, nullptr);
    if (e == nullptr || e->firstCode != kWindowsFontKind) return 0;
    if (value > 0xFFFF && e->lastCode > kWindowsFontKind) {
      // The entry names the mapper for a second try: a lastCode of kWindowsFontKind + 3 selects
      // mapper 2. A value that still needs three bytes is declined.
      value = g_services.encode(code, static_cast<int>(e->lastCode - (kWindowsFontKind + 1)));
      if (value > 0xFFFF) return 0;
    }
    record = e->file;
  } else {
    const VctFontENTRY* v = ChooseFontForChar(spec.westernFont, spec.font, value > 127 ? 512 : 256, 1);
    if (v == nullptr || !WindowsFontChosen()) return 0;
    record = v->record;
  }
  WinDcFACE face;
  if (record == nullptr || !g_services.describe(record, &face)) return 0;
  if (owner == nullptr && (face.flags & 0x9) == 0) return 0;

  const bool changed = (stateFlags & 2) != 0;
  if (changed) {
    charWidth = spec.width;
    charHeight = spec.height;
    angle = 0;
    sheared = 0;
    const std::int64_t m0 = spec.matrix[0], m1 = spec.matrix[1], m2 = spec.matrix[2], m3 = spec.matrix[3];
    if (m1 != 0 || m2 != 0) {
      // The lengths of the matrix rows go into the sizes, and the rows without their lengths into
      // `unit`. For 0, -0x20000, 0x20000, 0 at equal dpi, a width of 10 becomes 20, the angle 900
      // and unit 0, -0x10000, 0x10000, 0.
      const double m1p = static_cast<double>(m1) * dpiX / dpiY;
      const double m3p = static_cast<double>(m3) * dpiX / dpiY;
      angle = RoundTenths(std::atan2(-m1p, static_cast<double>(m0)));
      const int yAngle = RoundTenths(std::atan2(-m3p, static_cast<double>(m2)));
      const int between = ((angle - yAngle) % 3600 + 3600) % 3600;
      // A LOGFONT holds an angle but no free shear, so axes that are not at a right angle, to a
      // tenth of a degree, rule the character out.
      if (between != 900 && between != 2700) sheared = 1;
      const double sx = std::sqrt(static_cast<double>(m0) * m0 + m1p * m1p) / 65536.0;
      const double sy = std::sqrt(static_cast<double>(m2) * m2 + m3p * m3p) / 65536.0;
      charWidth = static_cast<std::int32_t>(std::floor(charWidth * sx + 0.5));
      charHeight = static_cast<std::int32_t>(std::floor(charHeight * sy + 0.5));
      if (sx > 0 && sy > 0) {
        unit[0] = static_cast<std::int32_t>(m0 / sx);
        unit[1] = static_cast<std::int32_t>(m1 / sx);
        unit[2] = static_cast<std::int32_t>(m2 / sy);
        unit[3] = static_cast<std::int32_t>(m3 / sy);
      }
    } else {
      charWidth = FixMulShift(charWidth, static_cast<std::int32_t>(m0), 16);
      charHeight = FixMulShift(charHeight, FixMulDiv(static_cast<std::int32_t>(m3), dpiX, dpiY), 16);
      unit[0] = unit[3] = 0x10000;
      unit[1] = unit[2] = 0;
      if (m0 < 0) {
        unit[0] = unit[3] = -0x10000;
        angle = 1800;
        charWidth = -charWidth;
        charHeight = -charHeight;
      }
    }
  }
  if (sheared) return 0;

  // Vertical forms.
  DWORD style = 0;
  if ((face.logFont.lfPitchAndFamily & 0x0F) == 1) style |= 1;
  if (face.flags & 0x4) style |= 2;
  if ((face.flags & 0x9) != 0 && owner == nullptr) style |= 4;
  std::int32_t offsets[2] = {0, 0};
  int form = 0;
  const GlyphSourceHOOKS& hooks = TheGlyphSourceHooks();
  if (hooks.verticalForm != nullptr) form = hooks.verticalForm(code, value, style, &spec, offsets, record);
  if ((form & 0x0F) == 2) return 0;
  const bool vertical = (form & 0x10) != 0;
  if (owner == nullptr && beforeDraw != nullptr) beforeDraw(this);

  // Turns can cancel: orientation 0x10 with form 0x11 gives 1 - 17 = -16, so q is 0, while
  // orientation 0 with the same form gives 3.
  const int q = ((spec.orientation >> 4) - form) & 3;
  std::int32_t along = charHeight, across = charWidth;
  if (q & 1) std::swap(along, across);

  // Sizes and angle are not compared here; bits 0x02 and 0x04 stand for them and force a new font.
  if ((stateFlags & 6) != 0 || vertical != (verticalFace != 0) || q != quarterTurns || record != fontRecord) {
    Flush();
    MakeFont(face, q, vertical, along, across);
    verticalFace = vertical ? 1 : 0;
    quarterTurns = static_cast<BYTE>(q);
    fontRecord = record;
    stateFlags &= static_cast<BYTE>(~6);
  }

  // Colour.
  const std::uint32_t colour = state->colour;
  // Without an owner the hook tracks the colour itself. It starts at 0xFFFFFFFF, which no
  // 0x00RRGGBB value equals, so the first character sets the colour.
  if (owner != nullptr) {
    if (colour != owner->textColour) {
      Flush();
      owner->SetTextColour(colour);
    }
  } else if (colour != textColour) {
    Flush();
    textColour = colour;
    SetTextColor(dc, PaletteRelativeColour(colour));
  }

  // Bytes.
  char bytes[3];
  int n = 0;
  const DWORD high = (value >> 8) & 0xFF;
  if (value > 0xFFFF) bytes[n++] = static_cast<char>(value >> 16);
  if (value > 0xFFFF || (high != 0 && high != 0x80)) bytes[n++] = static_cast<char>(high);
  bytes[n++] = static_cast<char>(value & 0xFF);
  // The lead byte is the value's byte above its last one: a 0x80xx value goes
  // out as its low byte alone, yet its lead is 0x80, which keeps it out of a
  // run; a one-byte value has no lead.
  const BYTE lead = n > 1 ? static_cast<BYTE>(bytes[0]) : static_cast<BYTE>(high);

  // Position.
  std::int64_t s = 0;
  if (n == 1 && code < 0x3000) {
    const int cls = GlyphParamClass(code);
    s = static_cast<std::int64_t>(ResolveGlyphParam(spec.params[cls], face.params[cls])) * 0x10000 / 200;
  }
  std::int64_t ey = (static_cast<std::int64_t>(offsets[1]) * along >> 16) +
                    (static_cast<std::int64_t>(along) * (baselineFactor + s) >> 16);
  const int k = (q + state->anchor) & 3;
  const bool centred = ((spec.orientation & 1) != 0) != ((q & 1) != 0);
  std::int64_t advance = 0, half = 0;
  if (k == 1 || k == 2 || centred) {
    GlyphSPEC measure = spec;
    measure.width = across;
    measure.height = along;
    advance = hooks.advance != nullptr ? hooks.advance(record, code, &measure) : across;
    if (centred) {
      // Centres in a cell `across` wide: an advance of 12 in a cell of 20 gives half -4, so the
      // character starts 4 further on or, for k 1 and 2, 16 before the point, with 4 left on
      // either side.
      half = (advance - across) >> 1;
      advance = half + across;
    }
  }
  std::int64_t ex = (static_cast<std::int64_t>(offsets[0]) * across >> 16) - ((k == 1 || k == 2) ? advance : half);
  if (k == 2 || k == 3) ey -= along;
  // The offset is turned by q, with y growing downwards, and then by `unit`. The sizes already
  // contain the matrix scale, so the full matrix would apply it twice.
  std::int64_t tx = ex, ty = ey;
  switch (q) {
    case 1: tx = ey; ty = -ex; break;
    case 2: tx = -ex; ty = -ey; break;
    case 3: tx = -ey; ty = ex; break;
    default: break;
  }
  x += static_cast<std::int32_t>((tx * unit[0] + ty * unit[2]) >> 16);
  y += static_cast<std::int32_t>((tx * unit[1] + ty * unit[3]) >> 16);

  // Batching into a run.
  if ((stateFlags & 0x80) != 0 && (owner == nullptr || (owner->flags & kDevFlagNoPalette) == 0) &&
      lead != 0x80 && angle == 0 && q == 0) {
    // A run is one line drawn left to right, so another y or an x that does not grow ends it. When
    // another hook holds the run, this Flush does nothing, neither branch below applies and the
    // character is drawn directly.
    if (g_run.holder != nullptr && (g_run.startY != y || g_run.lastX >= x)) Flush();
    if (g_run.holder == nullptr) {
      g_run.holder = this;
      g_run.startX = g_run.lastX = x;
      g_run.startY = y;
      std::memcpy(g_run.text, bytes, static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) g_run.advances[i] = 0;
      g_run.count = n;
      g_run.lastIndex = 0;
      return 1;
    }
    if (g_run.holder == this) {
      // The previous character's advance is known only now. A two-byte character at x 10 and a
      // one-byte one at 26 give advances 16, 0, 0: the whole step sits on the first byte.
      g_run.advances[g_run.lastIndex] = x - g_run.lastX;
      g_run.lastX = x;
      g_run.lastIndex = g_run.count;
      for (int i = 0; i < n; ++i) {
        g_run.text[g_run.count + i] = bytes[i];
        g_run.advances[g_run.count + i] = 0;
      }
      g_run.count += n;
      if (g_run.count > kRunFlushBytes) Flush();
      return 1;
    }
  }
  Flush();
  if (g_output.textOut) OverTheBackground(dc, [&] { g_output.textOut(dc, x, y, bytes, n); });
  return 1;
}
