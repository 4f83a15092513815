// The device's text-state setters and the metric functions the typesetter
// calls for any GlyphSPEC.
#include "render/TextState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/BitmapFont.h"
#include "render/DeviceContext.h"
#include "render/FontFiles.h"
#include "render/GlyphLookup.h"
#include "render/Mapping.h"

namespace {

// SetTextAngle and its slant take angles in this unit, so 900000 is a quarter turn.
constexpr double kRadiansPerUnit = 1.7453292519943296e-6;  // 1/10000 degree
constexpr std::int32_t kFullTurn = 3600000;

// Rounds to the nearest 16.16 value and saturates, because casting a double outside the 32-bit
// range is undefined. 0.5 becomes 32768, and 40000.0 becomes 2147483647.
std::int32_t ToFixed16(double v) {
  const double r = std::nearbyint(v * 65536.0);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return static_cast<std::int32_t>(-2147483647 - 1);
  return static_cast<std::int32_t>(r);
}

// DPI y / DPI x, the factor of every across-the-line component.
double AspectRatio(const DeviceCONTEXT* dc) {
  // A device whose dpiX is not set counts as having square pixels, which also avoids a division by
  // zero.
  return dc->dpiX != 0 ? static_cast<double>(dc->dpiY) / dc->dpiX : 1.0;
}

// Applies only the four linear coefficients, since the arguments are directions and must not be
// moved by a translation. Both inputs are copied first because the first assignment overwrites a
// value that the second still needs.
void ApplyWorld(const WorldXFORM& xf, double* ax, double* ay) {
  const double x = *ax, y = *ay;
  *ax = x * xf.m11 + y * xf.m21;
  *ay = x * xf.m12 + y * xf.m22;
}

// The vector from the mapped logical origin to the mapped point, 24.8 device units.
void MappedVector(const DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, bool throughFilter,
                  std::int64_t* vx, std::int64_t* vy) {
  // Mapping the origin along with the point and subtracting the two cancels every translation on
  // the way, leaving a pure offset.
  POINT p[2] = {{0, 0}, {x, y}};
  // The order matters: the point filter's transform comes first, then the world transform, then
  // the logical-to-device mapping.
  if (throughFilter && dc->pointFilter != nullptr && dc->pointFilter->transformFlag)
    TransformPoints(p, dc->pointFilter->combined, 2);
  if (dc->transformState != 0) TransformPoints(p, dc->world, 2);
  dc->LPtoDPFixed(p, 2);
  *vx = static_cast<std::int64_t>(p[1].x) - p[0].x;
  *vy = static_cast<std::int64_t>(p[1].y) - p[0].y;
}

// Saturates rather than wraps, so an oversized product or difference keeps its sign.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Closing brackets whose glyph sits at the front of its cell.
bool IsShiftedClosingBracket(std::uint32_t code) {
  // In this range the closing half of each pair has the odd code, as with 0x3009 after 0x3008.
  // 0x3013 is odd too but is no bracket.
  if (code >= 0x3009 && code <= 0x301B) return (code & 1) != 0 && code != 0x3013;
  return code == 0xFF09 || code == 0xFF3D || code == 0xFF5D;
}

// The corner brackets 0x300D and 0x300F need a larger shift than the other closing forms.
// GetPunctuationAdjust calls this only for codes that IsShiftedClosingBracket accepts.
std::int32_t ClosingBracketShift(std::uint32_t code) {
  return code == 0x300D || code == 0x300F ? -10240 : -4608;
}

// Codes below 0x3000 are the opening quotation marks; the corner brackets 0x300C and 0x300E move
// less than the remaining openers.
std::int32_t OpeningBracketShift(std::uint32_t code) {
  if (code < 0x3000) return -32768;
  if (code == 0x300C || code == 0x300E) return -22528;
  return -28160;
}

// Closing and opening punctuation is set in half a cell under compressed
// layout, the typesetter opening the other half beside it. Colons and
// semicolons stand upright in vertical columns, their ink reaching along
// most of the cell: they take half a cell there only in the layout modes
// whose tables open half a cell after them (5 and 7; a whole cell gave them
// one and a half), a whole cell in the others, where half a cell put their
// lower dot on the next character. The straight quotes and the primes
// neither open nor close: the typesetter opens no gap beside them, so they
// keep their cell.
bool CompressedHalf(std::uint32_t code, std::uint32_t cls, const GlyphSPEC* request) {
  // The answer only has meaning for layout modes above 2; both calls in GetCharAdvance test the
  // mode first.
  if ((cls & (kPunctClosing | kPunctOpening)) == 0) return false;
  if ((cls & kPunctColon) != 0 && (request->orientation & 0x01) != 0 && (request->orientation & 0x02) == 0 &&
      request->layoutMode != 5 && request->layoutMode != 7)
    return false;
  return code != 0xFF02 && code != 0xFF07 && (code < 0x2032 || code > 0x2037);
}

}  // namespace

// ---- matrix classification ----

void ClassifyTextMatrix(GlyphSPEC* request) {
  // Widened to 64 bits because the product of two 16.16 entries does not fit in 32.
  const std::int64_t xx = request->matrix[0], xy = request->matrix[1];
  const std::int64_t yx = request->matrix[2], yy = request->matrix[3];
  std::uint8_t f = request->flags;
  // A negative determinant means that the axes have changed handedness. Such a matrix is flagged
  // as rotated as well, even when it only flips one axis.
  if (xx * yy - xy * yx < 0) {
    f |= kGlyphFlagMirroredMatrix | kGlyphFlagRotated;
  } else {
    f &= static_cast<std::uint8_t>(~kGlyphFlagMirroredMatrix);
    // Rotated here means that a diagonal and an off-diagonal entry are both non-zero, as for a
    // slant or an oblique angle. An exact quarter turn has a zero diagonal and is not flagged; the
    // quadrant bits alone record it.
    if ((xx != 0 || yy != 0) && (xy != 0 || yx != 0)) f |= kGlyphFlagRotated;
    else f &= static_cast<std::uint8_t>(~kGlyphFlagRotated);
  }
  int quadrant;
  // The quadrant comes from the larger entry of the first row. SetTextAngle writes (cos, -sin)
  // there, so 90 degrees gives xy < 0 and quadrant 1, 180 gives 2 and 270 gives 3. A tie, as at 45
  // degrees, goes to xx and so to quadrant 0.
  if (std::llabs(xx) >= std::llabs(xy)) quadrant = xx >= 0 ? 0 : 2;
  else quadrant = xy < 0 ? 1 : 3;
  f = static_cast<std::uint8_t>((f & ~kGlyphFlagQuadrantMask) | quadrant << kGlyphQuadrantShift);
  request->flags = f;
}

// ---- setters ----

void DeviceCONTEXT::SetTextSize(std::int32_t w, std::int32_t h) {
  // Both lengths go through the horizontal scale. The difference between the two resolutions is
  // carried by the y entries of the text matrix instead, so scaling the height with ScaleLengthY
  // here would count it twice.
  const std::int32_t dw = ScaleLengthX(this, w);
  const std::int32_t dh = ScaleLengthX(this, h);
  // A zero or negative size becomes one pixel, so later code can rely on positive dimensions.
  text.width = std::max(dw, 1);
  text.height = std::max(dh, 1);
  // The fine size only matters for small text; w << 16 must stay within 32 bits.
  if (dw < 256 && dh < 256 && w <= 0x7FFF && h <= 0x7FFF && w >= -0x8000 && h >= -0x8000) {
    // The same sizes scaled with 16 extra bits, keeping the fraction that the whole-pixel width
    // and height lose.
    fineTextSize[0] = ScaleLengthX(this, w * 65536);
    fineTextSize[1] = ScaleLengthX(this, h * 65536);
  } else {
    // Both entries are cleared together, so a fine size from an earlier call cannot outlive a
    // change to large text.
    fineTextSize[0] = fineTextSize[1] = 0;
  }
  text.flags |= kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
}

// Builds the 16.16 text matrix from a rotation, a slant and mirror bits, then the world transform
// and the pixel aspect. The world transform is read at the time of the call, so the matrix
// reflects the one in force then.
void DeviceCONTEXT::SetTextAngle(std::int32_t angle, std::int32_t slant, std::int32_t mirror) {
  text.flags |= kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
  // The plain case writes the matrix exactly and clears the classification bits itself, since
  // ClassifyTextMatrix is not reached. With dpiX 600 and dpiY 300 the last entry becomes 0x8000.
  if (angle == 0 && slant == 0 && mirror == 0 && transformState == 0) {
    const std::int32_t r = dpiX != 0 ? static_cast<std::int32_t>((static_cast<std::int64_t>(dpiY) << 16) / dpiX)
                                     : 0x10000;
    text.matrix[0] = 0x10000;
    text.matrix[1] = 0;
    text.matrix[2] = 0;
    text.matrix[3] = r;
    text.flags &= static_cast<std::uint8_t>(
        ~(kGlyphFlagMirroredMatrix | kGlyphFlagRotated | kGlyphFlagQuadrantMask));
    return;
  }
  // The remainder keeps the sign of the angle, so a negative one is lifted by a full turn: -900000
  // becomes 2700000 and meets its exact case below.
  std::int32_t a = angle % kFullTurn;
  if (a < 0) a += kFullTurn;
  double c, s;
  switch (a) {
    // Quarter turns use exact values, because cos and sin of a rounded multiple of pi leave tiny
    // residues where a zero belongs.
    case 0: c = 1; s = 0; break;
    case 900000: c = 0; s = 1; break;
    case 1800000: c = -1; s = 0; break;
    case 2700000: c = 0; s = -1; break;
    default:
      c = std::cos(a * kRadiansPerUnit);
      s = std::sin(a * kRadiansPerUnit);
  }
  // The first row is the image of the character's x axis, the second that of its y axis. Device y
  // grows downwards, hence the minus sign on the sine in xy.
  double xx = c, xy = -s, yx = s, yy = c;
  if (slant != 0) {
    // Shears the second row along the already rotated first row, so the slant follows the text
    // direction. At angle 0 a slant of 450000 gives yx = -1 and leaves yy at 1.
    const double t = std::tan(slant * kRadiansPerUnit);
    yx -= t * xx;
    yy -= t * xy;
  }
  // Bit 0x100 reverses the x axis and 0x200 the y axis. Either one alone makes the determinant
  // negative; both together amount to a half turn, which ClassifyTextMatrix does not report as
  // mirrored.
  if (mirror & 0x100) { xx = -xx; xy = -xy; }
  if (mirror & 0x200) { yx = -yx; yy = -yy; }
  if (transformState != 0) {
    ApplyWorld(world, &xx, &xy);
    ApplyWorld(world, &yx, &yy);
  }
  // The aspect factor goes onto the y components last, once the vectors are in their final
  // direction.
  const double r = AspectRatio(this);
  text.matrix[0] = ToFixed16(xx);
  text.matrix[1] = ToFixed16(xy * r);
  text.matrix[2] = ToFixed16(yx);
  text.matrix[3] = ToFixed16(yy * r);
  // Must follow the four assignments, as it reads the matrix back. It changes only the mirror,
  // rotation and quadrant bits, so the dirty bits set at the top survive.
  ClassifyTextMatrix(&text);
}

// Takes a caller's matrix in 16.16 and works in doubles, so that the products with the world
// transform lose no precision before ToFixed16 rounds and saturates them.
void DeviceCONTEXT::SetTextMatrix(const std::int32_t m[4]) {
  const double r = AspectRatio(this);
  double xx = m[0] / 65536.0, xy = m[1] / 65536.0 * r;
  double yx = m[2] / 65536.0, yy = m[3] / 65536.0 * r;
  if (transformState != 0) {
    ApplyWorld(world, &xx, &xy);
    ApplyWorld(world, &yx, &yy);
  }
  text.matrix[0] = ToFixed16(xx);
  text.matrix[1] = ToFixed16(xy);
  text.matrix[2] = ToFixed16(yx);
  text.matrix[3] = ToFixed16(yy);
  ClassifyTextMatrix(&text);
  text.flags |= kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
}

// Marks only the font as stale. The size, angle, matrix and effect setters mark the character box
// as well.
void DeviceCONTEXT::SetTextFonts(FontID font, FontID western) {
  text.font = font;
  text.westernFont = western;
  text.flags |= kGlyphFlagFontDirty;
}

void DeviceCONTEXT::SetTextStyle(std::uint8_t orientation, std::uint8_t layoutMode,
                                 std::uint8_t variant) {
  text.orientation = orientation;
  text.layoutMode = layoutMode;
  text.variant = variant;
  text.flags |= kGlyphFlagFontDirty;
}

void DeviceCONTEXT::SetTextAnchor(std::int32_t index, std::int32_t /*spare*/, std::int32_t dx,
                                  std::int32_t dy) {
  textAnchor = index;
  // Cleared before the early return, so a call without a usable offset also removes the previous
  // one.
  anchorOffsetX = anchorOffsetY = 0;
  // An offset along one axis only is not an offset the text engine sends.
  if (dx == 0 || dy == 0) return;
  std::int64_t vx, vy;
  // The point filter is left out here, whereas SetTextEffect sends its offset through it.
  MappedVector(this, dx, dy, false, &vx, &vy);
  // Rounds 24.8 to whole pixels with halves going up: 384 (1.5) gives 2, and -384 gives -1.
  anchorOffsetX = Clamp32((vx + 128) >> 8);
  anchorOffsetY = Clamp32((vy + 128) >> 8);
}

// Stores the effect's geometry in device units: slots 0 and 1 hold width1 across and down, 2 and 3
// the offset in 24.8, 4 and 5 width2 across and down. The widths are whole device lengths, so the
// two kinds of slot must not be mixed.
void DeviceCONTEXT::SetTextEffect(std::uint32_t effectWord, std::int32_t width1,
                                  std::int32_t offsetX, std::int32_t offsetY, std::int32_t width2) {
  effectKind = effectWord;
  std::int64_t vx, vy;
  MappedVector(this, offsetX, offsetY, true, &vx, &vy);
  effectGeometry[2] = Clamp32(vx);
  effectGeometry[3] = Clamp32(vy);

  double sx = 1.0, sy = 1.0;
  if (transformState != 0) {
    // Takes the larger of the two coefficients that feed each device axis. Under a quarter-turn
    // world m11 is 0 but m21 is not, so the width does not collapse to zero.
    sx = std::max(std::fabs(world.m11), std::fabs(world.m21));
    sy = std::max(std::fabs(world.m12), std::fabs(world.m22));
  }
  // A width of zero stays zero, meaning no width at all, while any other width yields at least 1,
  // so a thin line cannot vanish at a small scale.
  auto mapWidth = [&](std::int32_t w, double scale, bool alongX) {
    if (w == 0) return 0;
    const std::int32_t scaled = scale == 1.0 ? w : Clamp32(std::llround(w * scale));
    std::int32_t mapped = alongX ? ScaleLengthX(this, scaled) : ScaleLengthY(this, scaled);
    return std::max(mapped, 1);
  };
  effectGeometry[0] = mapWidth(width1, sx, true);
  effectGeometry[1] = mapWidth(width1, sy, false);
  effectGeometry[4] = mapWidth(width2, sx, true);
  effectGeometry[5] = mapWidth(width2, sy, false);
  text.flags |= kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
}

// Sets no dirty bit, since colours change neither the box nor the font.
void DeviceCONTEXT::SetTextColors(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2,
                                  std::uint32_t c3) {
  colourSlots[0] = c0;
  colourSlots[1] = c1;
  colourSlots[2] = c2;
  colourSlots[3] = c3;
}

// A zero w keeps the current size, and a zero h makes the text as high as it is wide. The setters
// read the mapping and the world transform, so those should be in place before this call.
void DeviceCONTEXT::ResetTextState(std::int32_t w, std::int32_t h) {
  if (w != 0) SetTextSize(w, h != 0 ? h : w);
  SetTextAngle(0, 0, 0);
  SetTextAnchor(0, 0, 0, 0);
  SetTextEffect(1, 1, 0, 0, 3);
}

// ---- metrics ----

std::uint32_t GetCharClassFlags(std::uint32_t code) {
  // The answer is a set of bits that GetPunctuationAdjust, CompressedHalf and GetCharAdvance test
  // with the kPunct masks. Codes not listed answer 0 and get no special treatment from those
  // masks.
  if (code >= 0x2070 && code <= 0x209F) return 0x10;
  if (code >= 0x2010 && code <= 0x2015) return 0x10;
  if (code >= 0x2032 && code <= 0x2037) return 0x09;
  if (code >= 0xFE50 && code <= 0xFE55) return 0x0D;
  if (code >= 0xFF1C && code <= 0xFF1E) return 0x10;
  // Pairs alternate here, so parity separates them: 0x3008 gives 0x12 (opening) and 0x3009 gives
  // 0x11 (closing). 0x3012 and 0x3013 lie between the pairs but are symbols, and fall through to
  // 0.
  if (code >= 0x3008 && code <= 0x301B && code != 0x3012 && code != 0x3013)
    return (code & 1) ? 0x11 : 0x12;
  switch (code) {
    // U+FF5E is the wave dash of the Chinese code page (U+301C's twin): it
    // turns with a vertical column as the other dashes do.
    case 0x2025: case 0x2026: case 0x301C: case 0xFF5E:
      return 0x10;
    case 0x2018: case 0x201A: case 0x201C: case 0x201E: case 0x301D:
      return 0x0A;
    case 0x2019: case 0x201B: case 0x201D: case 0x201F: case 0x301F: case 0xFF02: case 0xFF07:
      return 0x09;
    case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E:
      return 0x0D;
    case 0x301E:
      return 0x01;
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083:
    case 0x3085: case 0x3087: case 0x308E: case 0x3095: case 0x3096: case 0x30A1: case 0x30A3:
    case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3: case 0x30E3: case 0x30E5: case 0x30E7:
    case 0x30EE: case 0x30F5: case 0x30F6: case 0xFE56: case 0xFE57:
      // Mostly small kana. In vertical text GetPunctuationAdjust moves those from 0x3041 to 0x30F6
      // by one common offset.
      return 0x08;
    case 0x30FB:
      return 0x41;
    case 0xFE59: case 0xFE5B: case 0xFE5D: case 0xFF08: case 0xFF3B: case 0xFF5B:
      return 0x12;
    case 0xFE5A: case 0xFE5C: case 0xFE5E: case 0xFF09: case 0xFF3D: case 0xFF5D:
      return 0x11;
    case 0xFF01: case 0xFF1F:
      return 0x0C;
    case 0xFF1A: case 0xFF1B:
      return 0x2D;
    default:
      return 0;
  }
}

// Answers how the glyph is to be placed and writes its shift to adjust, which is zeroed first so
// that every return leaves it defined.
int GetPunctuationAdjust(std::uint32_t code, const GlyphSPEC* request, std::int32_t adjust[2]) {
  adjust[0] = adjust[1] = 0;
  const bool vertical = (request->orientation & 0x01) != 0;
  const bool secondStyle = (request->orientation & 0x02) != 0;
  // Western letters, the symbols in 0x2100 to 0x2400 and the half-width forms are never shifted;
  // only the orientation decides their answer.
  if (code < 0x2000 || (code >= 0x2100 && code <= 0x2400) || (code >= 0xFF60 && code <= 0xFF9F))
    return vertical ? 1 : 0;
  const std::uint32_t cls = GetCharClassFlags(code);
  auto set = [&](std::int32_t x, std::int32_t y) {
    adjust[0] = x;
    adjust[1] = y;
  };

  // Full-width stops and commas of layout mode 1 sit in the corner of their cell.
  if (request->layoutMode == 1 && (cls & kPunctStop)) {
    switch (code) {
      case 0x3001: set(17644, -17644); return 0;
      case 0x3002: set(19661, -21173); return 0;
      case 0xFE50: case 0xFE51: set(20669, -20669); break;
      case 0xFE52: case 0xFE53: set(22528, -22528); return 0;
      case 0xFE54: case 0xFE55: case 0xFF1A: case 0xFF1B: set(21173, -7309); return 0;
      case 0xFF01: set(20236, 0); return 0;
      case 0xFF0C: set(20165, -17644); return 0;
      case 0xFF0E: set(24702, -19661); return 0;
      case 0xFF1F: set(15880, 0); return 0;
      default: break;
    }
  }

  const bool compressed = request->layoutMode > 2;
  if (vertical) {
    if (cls & kPunctNarrow) {
      if (code >= 0x3041 && code <= 0x30F6) {
        set(6553, -13107);
      } else {
        switch (code) {
          case 0x2018: set(-39321, 39321); break;
          case 0x2019: set(39321, 0); break;
          case 0x201C: set(-32768, 39321); break;
          case 0x201D: set(32768, 0); break;
          case 0x3001: set(35289, -35289); break;
          case 0x3002: set(39322, -42346); break;
          case 0x301D: set(0, 32768); break;
          case 0x301F: set(0, -32768); break;
          case 0xFE50: case 0xFE51: set(41338, -41338); break;
          case 0xFE52: case 0xFE53: set(45056, -45056); break;
          case 0xFF01: set(33272, 0); break;
          case 0xFF0C: set(40330, -35289); break;
          case 0xFF0E: set(49404, -39322); break;
          case 0xFF1F: set(31760, 0); break;
          case 0xFF1A: case 0xFF1B:
            // An upright colon is nudged within its cell. In the second style it is turned with
            // the column instead, and in modes up to 2 takes the same 16384 shift as in a
            // horizontal line.
            if (!secondStyle) {
              set(42346, -14619);
              break;
            }
            if (request->layoutMode <= 2) adjust[0] = 16384;
            return kPlaceQuarterTurn;
          default: break;
        }
      }
    }
    if (code == 0x30FC) return kPlaceProlongedMark;
    if (cls & kPunctBracket) {
      // A turned bracket is shifted through adjust[0], just as in horizontal text. For 0x300C that
      // is -22528.
      if (compressed) {
        if (cls & kPunctOpening) adjust[0] = OpeningBracketShift(code);
        else if (cls & kPunctMiddleDot) adjust[0] += -16384;
        else if (IsShiftedClosingBracket(code)) adjust[0] += ClosingBracketShift(code);
      }
      return kPlaceQuarterTurn;
    }
    // Characters that stay upright shift along the column, hence adjust[1]. The amount is added to
    // what the narrow table set: 0x2018 has 39321 there and ends at 6553.
    if (compressed) {
      if (cls & kPunctOpening) adjust[1] += -32768;
      else if (cls & kPunctMiddleDot) adjust[1] += -16384;
    }
    return kPlaceUpright;
  }

  if (compressed) {
    if (cls & kPunctOpening) adjust[0] = OpeningBracketShift(code);
    else if (cls & kPunctMiddleDot) adjust[0] += -16384;
    else if (IsShiftedClosingBracket(code)) adjust[0] += ClosingBracketShift(code);
  } else if ((code == 0xFF1A || code == 0xFF1B) && secondStyle) {
    adjust[0] = 16384;
  }
  return kPlaceUpright;
}

std::int32_t WesternFontAdvance(int font, std::uint32_t code, const GlyphSPEC* request, bool halfSize) {
  const std::int64_t width = request->width;
  const VctFontRECORD* rec = WestFontRecord(font);
  // Without a font record the character takes a full cell, so the line still advances.
  if (rec == nullptr) return request->width;
  const DWORD first = rec->metric.firstCode;
  const int advance = WestAdvance(font, WestGlyphIndex(first, code));
  // Advances are in 1/256 of the text width. A font that starts at 0x2000 or above holds wide
  // characters, so a missing advance means a full cell, and halfSize has no effect on it.
  if (first >= 0x2000) return advance == 0 ? request->width : Clamp32(width * advance >> 8);
  // A Western glyph without an advance takes half a cell. With width 400, a stored advance of 128
  // gives 200, or 100 at half size.
  if (advance == 0) return Clamp32(halfSize ? width / 4 : width / 2);
  const std::int64_t w = width * advance >> 8;
  return Clamp32(halfSize ? w / 2 : w);
}

std::int32_t WesternFontKerning(int font, std::uint32_t left, std::uint32_t right,
                                const GlyphSPEC* request) {
  // Kerning is in 1/256 of the width too. The shift rounds towards minus infinity, so -10 at width
  // 100 gives -4.
  const int amount = WestKerning(font, left, right);
  return amount == 0 ? 0 : Clamp32(static_cast<std::int64_t>(amount) * request->width >> 8);
}

std::int32_t GetCharAdvance(std::uint32_t code, const GlyphSPEC* request) {
  // The second half of a surrogate pair: the first half's cell holds the
  // character (its box), this one takes no room.
  if (code >= 0xDC00 && code <= 0xDFFF) return 0;
  const std::int64_t width = request->width;
  if (code >= 0x2000 && code <= 0x200F) {
    // The figure and punctuation spaces are as wide as a digit and a comma. They must return here,
    // because their entries in the divisor table are zero and would divide by zero.
    if (code == 0x2007) return GetCharAdvance('0', request);
    if (code == 0x2008) return GetCharAdvance(',', request);
    // Divisors of the fixed-width spaces U+2000..U+200A (the width over n).
    static constexpr std::uint8_t kSpaceDivisor[11] = {2, 1, 2, 1, 3, 4, 6, 0, 0, 8, 16};
    if (code > 0x200A) return 0;
    // With width 960, U+2004 has divisor 3 and takes 320.
    return Clamp32(width / kSpaceDivisor[code - 0x2000]);
  }
  // Format characters (the marks of writing direction, the word joiner and
  // the invisible operators, the zero-width no-break space) take no room.
  if (IsFormatCharacter(code) || IsLineBreakCharacter(code)) return 0;
  // Under this orientation bit every character that gets this far fills a whole cell, whatever its
  // font says.
  if (request->orientation & 0x10) return request->width;

  if (code >= 0x2070 && code <= 0x209F) {
    // The low four bits pick the full-size character whose advance is halved: 0x2082 picks '2' and
    // 0x208A picks '+'. The recursion ends at once, since those characters are below 0x2000.
    const std::uint32_t digit = static_cast<std::uint8_t>("0123456789+-=()n"[code & 15]);
    return GetCharAdvance(digit, request) / 2;
  }

  const std::uint32_t cls = GetCharClassFlags(code);
  const GlyphSourceHOOKS& hooks = TheGlyphSourceHooks();
  if (GlyphHooksInstalled() && hooks.advance != nullptr &&
      (code >= 0x2400 || ((request->font & 0xFF) != 0 && code >= 0x2000) ||
       (code >= 0x2010 && code <= 0x218F))) {
    // The whole range is looked up through one representative ideograph, so the font choice does
    // not vary from one to the next.
    const bool ideograph = code >= 0x4E00 && code <= 0xDFFF;
    const FontENTRY* e = FindFontForChar(request->font, ideograph ? 0x4E00 : code, nullptr);
    if (e != nullptr && e->firstCode == kWindowsFontKind) {
      if (request->layoutMode > 2 && CompressedHalf(code, cls, request))
        return hooks.advance(e->file, 0x4F69, request) / 2;
      // Ideographs share one measured advance, which keeps columns even. In modes 1 and 2 full
      // stops and commas also take it instead of their own narrower one.
      if ((code >= 0x4E00 && code <= 0xEFFF) ||
          ((cls & kPunctStop) != 0 && (request->layoutMode == 1 || request->layoutMode == 2)))
        return hooks.advance(e->file, 0x4E00, request);
      return hooks.advance(e->file, code, request);
    }
  }

  if ((code >= 0xFF60 && code <= 0xFF9F) || code < 0x20)
    return Clamp32(width / 2);
  if (request->layoutMode > 2 && code >= 0x2000 && CompressedHalf(code, cls, request)) return Clamp32(width / 2);
  // What remains below is the text under 0x2000 and the symbols from 0x2100 to 0x27FF, which are
  // measured in the chosen font.
  if (code > 0x27FF || (code >= 0x2000 && code <= 0x20FF)) return request->width;

  const VctFontENTRY* v = ChooseFontForChar(request->westernFont, request->font, GetCodeSizeClass(code), 1);
  if (v == nullptr) return request->width;
  // WindowsFontChosen takes no argument and is read straight after ChooseFontForChar, here and in
  // the two functions below; keep the two calls together. It decides whether v->record or v->index
  // identifies the font.
  if (WindowsFontChosen()) {
    if (hooks.advance == nullptr) return request->width;
    return hooks.advance(v->record, code, request);
  }
  return WesternFontAdvance(static_cast<int>(v->index), code, request, false);
}

// Measures code in the face chosen for 'A', even if the character would normally use another font.
// Without hooks, in fixed cells or when the hook gives no positive advance, it falls back to
// GetCharAdvance.
std::int32_t GetWesternFaceAdvance(std::uint32_t code, const GlyphSPEC* request) {
  const GlyphSourceHOOKS& hooks = TheGlyphSourceHooks();
  if (GlyphHooksInstalled() && hooks.advance != nullptr && (request->orientation & 0x10) == 0) {
    // The face that the Western letters of the request are drawn in.
    const VctFontENTRY* v = ChooseFontForChar(request->westernFont, request->font, GetCodeSizeClass('A'), 1);
    if (v != nullptr && WindowsFontChosen()) {
      const std::int32_t advance = hooks.advance(v->record, code, request);
      if (advance > 0) return advance;
    }
  }
  return GetCharAdvance(code, request);
}

std::int32_t GetKerning(std::uint32_t left, std::uint32_t right, const GlyphSPEC* request) {
  // Only pairs with both characters below 0x2000 are kerned.
  if (left >= 0x2000 || right >= 0x2000) return 0;
  const VctFontENTRY* v = ChooseFontForChar(request->westernFont, request->font, 0x100, 1);
  if (v == nullptr) return 0;
  if (WindowsFontChosen()) return GdiKerning(v->record, left, right, request);
  return WesternFontKerning(static_cast<int>(v->index), left, right, request);
}

// ---- outlines for a caller ----

namespace {

// Keeps the result of GetGlyphOutline for CopyGlyphOutline. Points stay in the reduced size they
// were rendered at; halvings says how often to double them, and cubicCount is the number of points
// that WalkAsCubic emits.
struct KeptOUTLINE {
  std::vector<POINT> points;  // 24.8, relative to the glyph origin
  std::vector<std::uint8_t> kinds;
  int halvings = 0;
  int cubicCount = 0;
};
// There is a single kept outline, so each GetGlyphOutline call replaces it and CopyGlyphOutline
// serves the latest one.
KeptOUTLINE g_kept;

// Walks the kept outline as moves, lines and cubic pieces (24.8).
template <typename Emit>
int WalkAsCubic(const KeptOUTLINE& o, Emit emit) {
  const std::vector<POINT>& p = o.points;
  const std::vector<std::uint8_t>& k = o.kinds;
  const std::size_t n = p.size();
  int written = 0;
  POINT current{0, 0};
  for (std::size_t i = 0; i < n;) {
    // Kind 10 opens a quadratic run and the 8s after it continue it; the last point of the run is
    // its end point.
    if (k[i] == 10) {
      std::size_t end = i + 1;
      while (end < n && k[end] == 8) ++end;
      // Controls i .. end - 2, end point end - 1 (a lone control ends on itself).
      const std::size_t last = end - 1;
      const bool longer = last > i + 1;
      // Each control yields one curve. Between two controls the end point is their midpoint, so
      // kinds 10, 8, 8 give two curves: the first ends halfway between the controls, the second on
      // the last point. That makes six emitted points.
      for (std::size_t j = i; j < last || (j == i && last == i); ++j) {
        const POINT c = p[j];
        POINT e;
        if (last == i) e = c;
        else if (j + 1 == last) e = p[last];
        else e = POINT{(p[j].x + p[j + 1].x) / 2, (p[j].y + p[j + 1].y) / 2};
        // A quadratic becomes an equal cubic, up to integer rounding, when each inner control lies
        // two thirds of the way from an end point to the quadratic control: from 0 towards 300,
        // that is 200.
        const POINT c1{current.x + (c.x - current.x) * 2 / 3, current.y + (c.y - current.y) * 2 / 3};
        const POINT c2{e.x + (c.x - e.x) * 2 / 3, e.y + (c.y - e.y) * 2 / 3};
        // Kind 20 marks the first point of a run of several curves; a run of one curve uses plain
        // 4 throughout.
        emit(c1, static_cast<std::uint8_t>(longer && j == i ? 20 : 4));
        emit(c2, std::uint8_t{4});
        emit(e, std::uint8_t{4});
        written += 3;
        current = e;
        if (last == i) break;
      }
      i = end;
      continue;
    }
    // A kind of 6 stays a move; any other kind outside a curve run becomes a line, kind 2.
    emit(p[i], k[i] == 6 ? std::uint8_t{6} : std::uint8_t{2});
    ++written;
    current = p[i];
    ++i;
  }
  return written;
}

}  // namespace

std::uint32_t GetGlyphOutline(std::uint32_t code, const GlyphSPEC* request, RECT* box, std::uint8_t* flags) {
  // Cleared first, so after a failed call CopyGlyphOutline writes nothing instead of an older
  // glyph.
  g_kept = KeptOUTLINE{};
  if (request == nullptr) return 0;
  // Works on a copy, so the changes below do not reach the caller's request.
  GlyphSPEC spec = *request;
  if (code >= 0x4E00 && code <= 0x9FA5 && (spec.variant & 0xF0) != 0)
    code = MapCJKVariant(code, spec.variant & 0xF0, nullptr, 0) & 0xFFFF;
  int halvings = 0;
  // Large glyphs are rendered smaller and scaled back up. A size of 10000 becomes 5000, then 2500,
  // with halvings 2, so the final coordinates are multiples of 4. The lower bound of 1 keeps a
  // very narrow side from reaching zero.
  while (std::max(spec.width, spec.height) >= 4096) {
    spec.width = std::max(spec.width / 2, 1);
    spec.height = std::max(spec.height / 2, 1);
    ++halvings;
  }
  for (std::uint8_t& p : spec.params) p = 160;
  // An identity matrix and cleared flags give the upright, unmirrored outline, whatever angle the
  // request has.
  spec.matrix[0] = spec.matrix[3] = 0x10000;
  spec.matrix[1] = spec.matrix[2] = 0;
  spec.flags = 0;
  POINT placement[6] = {};
  std::uint8_t resultFlags = 0;
  const int n = RenderGlyph(GlyphPointBuffer(), GlyphKindBuffer(), code, &spec, placement, &resultFlags, 0, 0);
  // Written before the failure test, so the caller gets the flags even when the answer is 0.
  if (flags != nullptr) *flags = resultFlags;
  if (n <= 0) return 0;
  // Copied out of the glyph buffers, so the outline no longer depends on their contents.
  g_kept.points.assign(GlyphPointBuffer(), GlyphPointBuffer() + n);
  g_kept.kinds.assign(GlyphKindBuffer(), GlyphKindBuffer() + n);
  g_kept.halvings = halvings;
  // A dry run with an emitter that does nothing, counting the points that CopyGlyphOutline will
  // write.
  g_kept.cubicCount = WalkAsCubic(g_kept, [](POINT, std::uint8_t) {});
  if (box != nullptr) {
    // Rounds to whole pixels before scaling back: 384 with one halving gives 2, then 4.
    // CopyGlyphOutline rounds in the same order, so box and points agree.
    auto px = [&](std::int32_t v) { return static_cast<LONG>(((static_cast<std::int64_t>(v) + 128) >> 8) << halvings); };
    // The box is the smallest rectangle around placement points 2 to 5, whatever order they come
    // in.
    LONG l = px(placement[2].x), t = px(placement[2].y), r = l, b = t;
    for (int i = 3; i <= 5; ++i) {
      l = std::min(l, px(placement[i].x));
      t = std::min(t, px(placement[i].y));
      r = std::max(r, px(placement[i].x));
      b = std::max(b, px(placement[i].y));
    }
    *box = RECT{l, t, r, b};
  }
  // The low half is the cubic point count and the high half the rendered point count, each capped
  // at 65535. Five rendered points that become ten give 0x0005000A.
  return static_cast<std::uint32_t>(std::min(g_kept.cubicCount, 0xFFFF)) |
         static_cast<std::uint32_t>(std::min(n, 0xFFFF)) << 16;
}

// Both arrays need room for every point of the cubic form. The kept outline is not consumed, so it
// can be copied again with another x and y, which are added after rounding and scaling.
int CopyGlyphOutline(POINT* points, std::uint8_t* kinds, std::int32_t x, std::int32_t y) {
  if (points == nullptr || kinds == nullptr) return 0;
  int at = 0;
  const int h = g_kept.halvings;
  return WalkAsCubic(g_kept, [&](POINT p, std::uint8_t kind) {
    points[at] = POINT{static_cast<LONG>((((static_cast<std::int64_t>(p.x) + 128) >> 8) << h) + x),
                       static_cast<LONG>((((static_cast<std::int64_t>(p.y) + 128) >> 8) << h) + y)};
    kinds[at] = kind;
    ++at;
  });
}
