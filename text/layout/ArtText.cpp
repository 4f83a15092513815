/*
 * Measures, fits, stores and draws a single run of text held in a box, running across or down.
 * MeasureArtRun is the base of it all: the fitting code uses its length to set the box, the width
 * scale or the spacing, and Draw uses its start positions. Size is the extent across the run and
 * the box length follows from the text, so edits change Size, WidthScale or Spacing first and then
 * refit the box. Box and positions are in eighths of a pixel; GetBoundRect converts its result to
 * whole pixels.
 */
#include "text/layout/ArtText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/DeviceContext.h"
#include "render/FixedPoint.h"
#include "render/ScratchArena.h"
#include "render/TextHook.h"
#include "render/WinDC.h"
#include "shapes/ColorRecords.h"
#include "shapes/Geometry.h"
#include "shapes/OutlinePaint.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/CharClass.h"
#include "text/layout/TypeOut.h"
#include "text/layout/TypesetContext.h"
#include "text/layout/Typesetter.h"
#include "title/TitleArchive.h"

namespace {

using i64 = std::int64_t;

// Before this version the record has no options word.
constexpr DWORD kLastVersionWithoutOptions = 0x10020;
// Art flags and options take 4 bytes each and the remaining fields 44, which makes 52; the older
// record lacks the options word and has 48. A change to the layout in Serialize must keep these
// sums.
constexpr int kBlockBytes = 52;
constexpr int kOldBlockBytes = 48;

int Clamp32(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

// a * b / c in 64 bits, the quotient held to 32 bits; 0 for a zero divisor.
int MulDiv32(i64 a, i64 b, i64 c) {
  if (!c) return 0;
  i64 product;
  // A product past 64 bits is far past 32 after any 64-bit divisor.
  if (__builtin_mul_overflow(a, b, &product)) return ((a < 0) != (b < 0)) != (c < 0) ? INT_MIN : INT_MAX;
  return Clamp32(product / c);
}

int SignOf(i64 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Writes the lowest byte first whatever the machine's own byte order, and GetU32 reads it back the
// same way, so the stored record does not depend on the host.
void PutU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
DWORD GetU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

ScriptBASE* CreateArtTextObject(int code) { return code == CLS_GRAPHTEXT ? CreateGraphTEXT() : nullptr; }

}  // namespace

// ---- measuring ----------------------------------------------------------------

int MeasureArtRun(ArtPOSITION* positions, const WCHAR* text, int count, int widthScale, int size, DWORD fontId,
                  DWORD westernFontId, const ArtSTYLE& style, const int spacing[3], int kerning) {
  if (!text || count <= 0) return 0;
  const int x = FixMulShift(size, widthScale, 14);
  GlyphSPEC request;
  request.width = x;
  request.height = size;
  request.font = fontId;
  request.westernFont = westernFontId;
  request.variant = style.Variant;
  request.layoutMode = style.PunctMode;
  request.orientation = style.Orientation;
  request.flags = style.GlyphFlags;
  ScaledSPACING pairs;
  // Spacings are fractions of the character width in 2.14, so 0x4000 adds one whole width. Kinds 2
  // and 4 share the third spacing.
  pairs.Kind[0] = FixMul14(x, spacing[0]);
  pairs.Kind[1] = FixMul14(x, spacing[1]);
  pairs.Kind[2] = FixMul14(x, spacing[2]);
  pairs.Kind[4] = FixMul14(x, spacing[2]);
  pairs.Size = x;
  i64 total = 0;
  int previous = 0;
  for (int i = 0; i < count; ++i) {
    const int cls = CharClass(text[i], 0);
    // Kerning and pair spacing belong between two characters, so the first one gets neither and
    // starts at 0.
    if (i > 0) {
      if (kerning) total += TypesetKerning(text[i - 1], text[i], &request);
      total += PairNominalScaled(pairs, previous, cls, style.PunctMode);
    }
    const int advance = TypesetFaceAdvance(text[i], &request);
    // The start is noted before the advance is added, and already includes the gap to the previous
    // character. The sum stays in 64 bits and is clamped only when handed out.
    if (positions) positions[i] = ArtPOSITION{Clamp32(total), advance};
    total += advance;
    previous = cls;
  }
  // The adjustment for the last character changes the run's length but no start position.
  total += LineEndHang(x, previous, text[count - 1], style.PunctMode);
  return Clamp32(total);
}

// ---- the object ---------------------------------------------------------------

GraphTEXT::GraphTEXT() = default;

GraphTEXT::GraphTEXT(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : ShapeRECT(left, top, right, bottom) {}

GraphTEXT::~GraphTEXT() = default;

ScriptBASE* CreateGraphTEXT() { return new GraphTEXT; }

void RegisterArtTextClass() { RegisterTitleClasses(CLS_GRAPHTEXT, CLS_GRAPHTEXT, &CreateArtTextObject); }

// Keeps Text and Count in step: either both are empty, or Text holds Count units and a closing 0
// that Count leaves out. The old buffer is freed before the copy, so text must not point into it.
void GraphTEXT::SetText(const WCHAR* text, int count) {
  Text.reset();
  Count = 0;
  if (!text || count <= 0) return;
  Text.reset(new WCHAR[static_cast<std::size_t>(count) + 1]);
  std::copy(text, text + count, Text.get());
  Text[static_cast<std::size_t>(count)] = 0;
  Count = count;
}

void GraphTEXT::Assign(const ScriptBASE* source) {
  ShapeRECT::Assign(source);
  // A source of another class gives only what ShapeRECT copies; the text fields here then stay as
  // they are.
  const auto* other = dynamic_cast<const GraphTEXT*>(source);
  if (!other || other == this) return;
  ArtFlags = other->ArtFlags;
  Options = other->Options;
  WidthScale = other->WidthScale;
  Size = other->Size;
  FontId = other->FontId;
  WesternFontId = other->WesternFontId;
  Variant = other->Variant;
  PunctMode = other->PunctMode;
  Orientation = other->Orientation;
  GlyphFlags = other->GlyphFlags;
  std::copy(std::begin(other->Spacing), std::end(other->Spacing), Spacing);
  if (other->Count && other->Text)
    SetText(other->Text.get(), other->Count);
  else
    SetText(nullptr, 0);
  // The effect is owned by each object, so it is copied into a new one rather than shared.
  Effect.reset(other->Effect ? new TextEFFECT(CopyTextEffect(*other->Effect)) : nullptr);
  DropCachedBitmaps();
}

int GraphTEXT::SetString(const char*, const char*) { return 0; }
int GraphTEXT::GetString(const char*, CString&) { return 0; }

void GraphTEXT::Serialize(TitleARCHIVE& ar) {
  DrawOBJ::Serialize(ar);
  // The archive's version decides the layout for storing as well as loading. An older version
  // drops the options word when stored, and Options becomes 0 when loaded.
  const bool withOptions = ar.m_nVersion > kLastVersionWithoutOptions;
  BYTE block[kBlockBytes] = {};
  // The block without the options word: the art flags, then the fields from
  // the text word on.
  BYTE* tail = block + 8;
  if (ar.IsStoring()) {
    PutU32(block, ArtFlags);
    PutU32(block + 4, Options);
    PutU32(tail, Count && Text ? 1 : 0);
    PutU32(tail + 4, static_cast<DWORD>(Count && Text ? Count : 0));
    PutU32(tail + 8, static_cast<DWORD>(WidthScale));
    PutU32(tail + 12, static_cast<DWORD>(Size));
    PutU32(tail + 16, FontId);
    PutU32(tail + 20, WesternFontId);
    tail[24] = Variant;
    tail[25] = PunctMode;
    tail[26] = Orientation;
    tail[27] = GlyphFlags;
    for (int i = 0; i < 3; ++i) PutU32(tail + 28 + 4 * i, static_cast<DWORD>(Spacing[i]));
    PutU32(tail + 40, Effect ? 1 : 0);
    if (withOptions) {
      ar.Transfer(block, kBlockBytes);
    } else {
      ar.Transfer(block, 4);
      ar.Transfer(tail, kOldBlockBytes - 4);
    }
    if (Count && Text) {
      // The closing 0 is stored too, so the text takes (Count + 1) * 2 bytes: 3 characters take 8.
      std::vector<BYTE> units(static_cast<std::size_t>(Count + 1) * 2, 0);
      for (int i = 0; i < Count; ++i) {
        units[static_cast<std::size_t>(i) * 2] = static_cast<BYTE>(Text[static_cast<std::size_t>(i)]);
        units[static_cast<std::size_t>(i) * 2 + 1] = static_cast<BYTE>(Text[static_cast<std::size_t>(i)] >> 8);
      }
      ar.Transfer(units.data(), static_cast<UINT>(units.size()));
    }
    if (Effect) {
      BYTE record[kTextEffectBytes];
      TextEffectToBytes(*Effect, record);
      ar.Transfer(record, static_cast<UINT>(TextEffectSize(Effect->Kind)));
    }
    return;
  }
  if (withOptions) {
    ar.Transfer(block, kBlockBytes);
  } else {
    ar.Transfer(block, 4);
    ar.Transfer(tail, kOldBlockBytes - 4);
  }
  ArtFlags = GetU32(block);
  Options = withOptions ? GetU32(block + 4) : 0;
  const int count = static_cast<int>(GetU32(tail + 4));
  WidthScale = static_cast<int>(GetU32(tail + 8));
  Size = static_cast<int>(GetU32(tail + 12));
  FontId = GetU32(tail + 16);
  WesternFontId = GetU32(tail + 20);
  Variant = tail[24];
  PunctMode = tail[25];
  Orientation = tail[26];
  GlyphFlags = tail[27];
  for (int i = 0; i < 3; ++i) Spacing[i] = static_cast<int>(GetU32(tail + 28 + 4 * i));
  const DWORD effectWord = GetU32(tail + 40);
  // Old text and effect go before the variable parts are read, so a load that throws cannot leave
  // them beside the new fields.
  Text.reset();
  Count = 0;
  Effect.reset();
  // A negative count, or one the rest of the file cannot hold, is damage.
  if (count < 0) ThrowTitleLoadError();
  if (count > 0) {
    // This must come before the buffer is sized, so that a damaged count is caught before it turns
    // into a huge allocation.
    ar.CheckCount(static_cast<DWORD>(count) + 1, 2);
    std::vector<BYTE> units(static_cast<std::size_t>(count + 1) * 2);
    ar.Transfer(units.data(), static_cast<UINT>(units.size()));
    Text.reset(new WCHAR[static_cast<std::size_t>(count) + 1]);
    for (int i = 0; i < count; ++i)
      Text[static_cast<std::size_t>(i)] = static_cast<WCHAR>(units[static_cast<std::size_t>(i) * 2] |
                                                             units[static_cast<std::size_t>(i) * 2 + 1] << 8);
    Text[static_cast<std::size_t>(count)] = 0;
    Count = count;
  }
  if (effectWord) {
    BYTE record[kTextEffectBytes] = {};
    // The effect's length depends on its kind, which is the first 4 bytes. They are read first to
    // learn the size, then the rest follows; bytes a shorter kind does not use stay 0.
    ar.Transfer(record, 4);
    const int size = TextEffectSize(GetU32(record));
    ar.Transfer(record + 4, static_cast<UINT>(size - 4));
    Effect.reset(new TextEFFECT(TextEffectFromBytes(record)));
  }
  DropCachedBitmaps();
}

// ---- fitting ------------------------------------------------------------------

void GraphTEXT::CharacterCell(int* width, int* height) const {
  // WidthScale narrows or widens along the run only. With Size 800 and WidthScale 0x2000 the cell
  // is 400 by 800 across the page, and 800 by 400 in vertical text.
  const int along = FixMul14(Size, WidthScale);
  *width = IsVertical() ? Size : along;
  *height = IsVertical() ? along : Size;
}

// Without text the count passed is 0 and the length is 0. When positions is given it must have
// room for Count entries.
int GraphTEXT::MeasureRun(int size, const int spacing[3], ArtPOSITION* positions) const {
  return MeasureArtRun(positions, Text.get(), Text ? Count : 0, WidthScale, size, FontId, WesternFontId, Style(),
                       spacing, (ArtFlags & ART_KERNING) ? 1 : 0);
}

void GraphTEXT::FitBoxToText() {
  int length = MeasureRun(Size, Spacing);
  // Empty text still gets a box one unit long, so it does not collapse to nothing.
  if (length == 0) length = 1;
  if (IsVertical()) {
    _Right = Clamp32(i64{_Left} + Size);
    _Bottom = Clamp32(i64{_Top} + length);
  } else {
    _Right = Clamp32(i64{_Left} + length);
    _Bottom = Clamp32(i64{_Top} + Size);
  }
  DropCachedBitmaps();
}

void GraphTEXT::FitWidthScale() {
  // Read before FitBoxToText at the end replaces the box's length with the measured one.
  const i64 target = IsVertical() ? i64{_Bottom} - _Top : i64{_Right} - _Left;
  for (int i = 0; i < 3; ++i) {
    const int length = MeasureRun(Size, Spacing);
    // Dividing by a zero length would make MulDiv32 answer 0 and wipe out the width scale.
    if (length == 0) break;
    // Scales by wanted over measured length, with 4 extra bits for rounding: scale 16384, length
    // 1000 and target 1500 give 393216, then 24576. Rounded advances, kerning and hang need not
    // grow in proportion, so it is repeated three times.
    WidthScale = Clamp32((i64{MulDiv32(WidthScale, target * 16, length)} + 8) >> 4);
  }
  FitBoxToText();
}

void GraphTEXT::AdjustSpacingToBox() {
  const i64 target = (IsVertical() ? i64{_Bottom} - _Top : i64{_Right} - _Left) + 1;
  const int length = MeasureRun(Size, Spacing);
  if (length == target) return;
  static const int kNone[3] = {0, 0, 0};
  static const int kWhole[3] = {0x4000, 0x4000, 0x4000};
  // Two trial runs, with no spacing and with one full width, show how much length a spacing of
  // 0x4000 adds. If that is 3000 and 300 are missing, each spacing grows by 1638. A run with no
  // pairs gains nothing and keeps its spacing.
  const int l0 = MeasureRun(Size, kNone), l1 = MeasureRun(Size, kWhole);
  if (l1 != l0) {
    const int change = MulDiv32(target - length, 0x4000, i64{l1} - l0);
    for (int& p : Spacing) p = Clamp32(i64{p} + change);
  }
  FitBoxToText();
}

DWORD GraphTEXT::GetEffectDeviceColor() const {
  const COLORREF rgb = Effect ? ColorSpecToRGB(Effect->Colors[0]) : 0;
  // Swaps the red and blue bytes and sets the top byte to 2: 0x00332211 becomes 0x02112233.
  // Without an effect the colour is black.
  return 0x02000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// ---- editing ------------------------------------------------------------------

namespace {

void Normalize(ShapeRECT* box) {
  const RECT n = box->NormalizedBox();
  box->_Left = n.left;
  box->_Top = n.top;
  box->_Right = n.right;
  box->_Bottom = n.bottom;
}

}  // namespace

void GraphTEXT::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  ShapeRECT::DragHandle(handle, dx, dy, mode);
  // A handle dragged past the opposite side turns the box over; it is put in order first because
  // Size is taken from its width or height below.
  Normalize(this);
  const bool vertical = IsVertical();
  const int width = _Right - _Left, height = _Bottom - _Top;
  switch (handle) {
    case 1: case 2: case 3: case 4:
      // A corner sets the size from the extent across the run, and the length then follows from
      // the text.
      Size = vertical ? width : height;
      FitBoxToText();
      break;
    case 5: case 7:
      if (vertical) {
        // A side handle that changes the run's length alters the spacing; one that changes its
        // thickness alters Size and then refits WidthScale, so the length stays near what it was.
        AdjustSpacingToBox();
      } else {
        Size = height;
        FitWidthScale();
      }
      break;
    case 6: case 8:
      if (!vertical) {
        AdjustSpacingToBox();
      } else {
        Size = width;
        FitWidthScale();
      }
      break;
    default:
      break;
  }
}

void GraphTEXT::ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) {
  const i64 w0 = i64{_Right} - _Left, h0 = i64{_Bottom} - _Top;
  i64 w, h;
  switch (handle) {
    case 1: w = w0 - dx; h = h0 - dy; break;
    case 2: w = w0 + dx; h = h0 - dy; break;
    case 3: w = w0 - dx; h = h0 + dy; break;
    case 4: w = w0 + dx; h = h0 + dy; break;
    default: return;
  }
  // The component across the run chooses the size; the one along the run
  // follows the run length at that size.
  if (IsVertical()) {
    const i64 length = MeasureRun(Clamp32(std::llabs(w)), Spacing);
    h = length * SignOf(h);
    // Turns the new extent back into a drag distance; handles 1 and 2 move the top edge, so the
    // sign is reversed there. In the horizontal case, handle 1 with w0 400 and a run length of 800
    // gives dx -400.
    dy = Clamp32(handle <= 2 ? h0 - h : h - h0);
  } else {
    const i64 length = MeasureRun(Clamp32(std::llabs(h)), Spacing);
    w = length * SignOf(w);
    dx = Clamp32(handle == 1 || handle == 3 ? w0 - w : w - w0);
  }
}

void GraphTEXT::SetGeometry(const GeometryRECORD& record) {
  ShapeRECT::SetGeometry(record);
  Normalize(this);
  Size = IsVertical() ? _Right - _Left : _Bottom - _Top;
  FitBoxToText();
}

void GraphTEXT::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx, std::int32_t ny,
                           std::int32_t dy) {
  ShapeRECT::ScaleAbout(ox, oy, nx, dx, ny, dy);
  Normalize(this);
  // An axis with a zero denominator keeps its scale, as the box does; a size
  // that would come out 0 leaves size, width scale and spacing as they were,
  // so that scaling back can restore them.
  const int s0 = Size;
  const int size = dy ? MulDiv32(s0, ny, dy) : s0;
  if (size == 0) return;
  Size = size;
  // Divides out the change in Size before applying the horizontal factor, so Size times WidthScale
  // follows that factor alone. Doubling only the height takes Size from 800 to 1600 and WidthScale
  // from 0x4000 to 0x2000.
  auto across = [&](int v) {
    const int kept = MulDiv32(s0, v, size);
    return dx ? MulDiv32(kept, nx, dx) : kept;
  };
  WidthScale = across(WidthScale);
  for (int& p : Spacing) p = across(p);
}

// ---- turning and drawing --------------------------------------------------------

int ArtTextTransform(DrawOBJ* object, WorldXFORM* out) {
  if (!object || (object->Angle == 0.0 && object->LeanAng == 0.0)) return 0;
  WorldXFORM m;
  if (object->LeanAng != 0.0) m.m21 = static_cast<float>(std::tan(object->LeanAng));
  if (object->Angle != 0.0) {
    WorldXFORM r;
    r.m11 = static_cast<float>(std::cos(-object->Angle));
    r.m12 = static_cast<float>(std::sin(-object->Angle));
    r.m21 = static_cast<float>(-std::sin(-object->Angle));
    r.m22 = static_cast<float>(std::cos(-object->Angle));
    AppendMatrix(m, r);
  }
  const POINT c = object->GetCenter();
  const double cx = c.x, cy = c.y;
  // The shift is worked out from the finished matrix so that the centre maps to itself. A slant of
  // 0.5 about (100, 40) needs dx -20, as 100 + 20 - 20 is 100 again.
  m.dx = static_cast<float>(cx - cx * m.m11 - cy * m.m21);
  m.dy = static_cast<float>(cy - cx * m.m12 - cy * m.m22);
  if (out) *out = m;
  return 1;
}

void GraphTEXT::Draw(DeviceCONTEXT* device, int, int) {
  if (!device) return;
  // 1. Characters leave the background alone; a text hook batches them.
  auto* window = dynamic_cast<WinDC*>(device);
  const int oldMode = window ? SetBkMode(window->Dc(), TRANSPARENT) : 0;
  DcTextHOOKER* hook = device->textHook;
  if (hook) hook->BeginBatch();
  // 2. Effect colours resolve colour-table references in the application's
  // text defaults.
  TypesetCONTEXT context;
  context.Device = device;
  context.Info = g_pTextDefaults;
  context.ColorCallback = &ColorSpecToRGB;
  // 3. Turn and slant about the centre.
  WorldXFORM turn, savedTransform;
  const bool turned = ArtTextTransform(this, &turn) != 0;
  if (turned) device->SaveAndModifyTransform(turn, 2, &savedTransform);
  // 4. Text state.
  device->SetTextAngle(0, 0, 0);
  device->SetTextFonts(FontId, WesternFontId);
  std::fill(std::begin(device->text.params), std::end(device->text.params), 0);
  device->SetTextStyle(Orientation, PunctMode, Variant);
  {
    // 5. Positions in 1/8 pixel.
    EIGHTHS_SCALE eighths(device);
    // 6. The cell with its effect.
    int w = 0, h = 0;
    CharacterCell(&w, &h);
    EffectSCALE cell;
    if (Effect) {
      cell = ScaleEffect(w, h, (ArtFlags & ART_EFFECT_INSIDE) ? 1 : 0, *Effect);
    } else {
      cell.CellW = w;
      cell.CellH = h;
    }
    const DWORD kind = ApplyEffectColours(&context, Effect.get(), cell);
    // 7. Where each character starts: from the scratch arena, or from the
    // heap when the arena cannot give the whole block.
    const int count = Text ? Count : 0;
    const std::uint32_t bytes = static_cast<std::uint32_t>(std::max(count, 0)) * sizeof(ArtPOSITION);
    GradFillINFO request;
    void* block = nullptr;
    ArtPOSITION* positions = nullptr;
    std::vector<ArtPOSITION> heap;
    if (count > 0) {
      request.bytesWanted = bytes;
      // The arena may hand back less than asked, with bytesWanted showing what it gave. A block
      // that is too small goes unused but must still be released below.
      block = request.TakeScratch();
      if (block && request.bytesWanted >= bytes) {
        positions = static_cast<ArtPOSITION*>(block);
      } else {
        heap.resize(static_cast<std::size_t>(count));
        positions = heap.data();
      }
      MeasureRun(Size, Spacing, positions);
    }
    // 8. Smoothed edges through the device's own glyph path.
    const bool smooth = (Options & ART_SMOOTH) != 0;
    // GlyphEdgeSmoothing is shared beyond this object and the hook belongs to the device, so both
    // must be reset after the passes; the saved pointer also closes the batch.
    if (smooth) {
      GlyphEdgeSmoothing = 1;
      device->textHook = nullptr;
    }
    // 9. One pass, or one per layer byte of the kind.
    DWORD layers = kind;
    for (;;) {
      // Passes run from the lowest byte up: 0x0302 draws with 2, then with 3. The test comes after
      // drawing, so a kind of 0 still gets one pass.
      const DWORD word = (ArtFlags & ART_LAYER_PASSES) ? (layers & 0xFF) : layers;
      device->SetTextEffect(word, cell.Width1, cell.OffsetX, cell.OffsetY, cell.Width2);
      for (int i = 0; i < count; ++i) {
        const std::int32_t start = positions[i].Start;
        if (IsVertical())
          device->DrawChar(_Left, Clamp32(i64{_Top} + start), Text[static_cast<std::size_t>(i)]);
        else
          device->DrawChar(Clamp32(i64{_Left} + start), _Top, Text[static_cast<std::size_t>(i)]);
      }
      if (!(ArtFlags & ART_LAYER_PASSES)) break;
      layers >>= 8;
      if (!layers) break;
    }
    // 10. Put everything back in order.
    if (smooth) {
      device->textHook = hook;
      GlyphEdgeSmoothing = 0;
    }
    if (block) ReleaseScratch(block);
  }
  if (turned) device->SetWorldTransform(savedTransform);
  if (hook) hook->EndBatch();
  if (window) SetBkMode(window->Dc(), oldMode);
}

void GraphTEXT::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

RECT GraphTEXT::GetBoundRect() {
  RECT r = GetRect();
  POINT centre{Clamp32((i64{r.left} + r.right) / 2), Clamp32((i64{r.top} + r.bottom) / 2)};
  r = RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
           std::max(r.top, r.bottom)};
  int w, h;
  CharacterCell(&w, &h);
  const bool vertical = IsVertical();
  i64 left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  // Allows half a cell more at the end of the run, rounded up, so 401 adds 201.
  if (vertical)
    bottom += (i64{h} + 1) >> 1;
  else
    right += (i64{w} + 1) >> 1;
  if (Effect && Effect->Kind > 1) {
    const int least = std::min({Spacing[0], Spacing[1], Spacing[2]});
    if (least < 0) {
      // Negative spacing adds half the tightest overlap at both ends: a cell of 800 and a spacing
      // of -0x1000 give 200, so 100 each. Negating in 64 bits keeps INT_MIN from overflowing.
      const i64 g = (i64{FixMul14(vertical ? h : w, Clamp32(-i64{least}))} + 1) >> 1;
      if (vertical) {
        top -= g;
        bottom += g;
      } else {
        left -= g;
        right += g;
      }
    }
    if (!(ArtFlags & ART_EFFECT_INSIDE)) {
      const EffectBOX e = EffectExtent(Effect->Kind, FixMul14(h, Effect->Params[0]), FixMul14(h, Effect->Params[1]),
                                       FixMul14(h, Effect->Params[2]), FixMul14(h, Effect->Params[3]));
      left += e.x0;
      top += e.y0;
      right += e.x1;
      bottom += e.y1;
    }
  }
  // The margins above are in eighths, so the division comes after them; the turn then works on the
  // enlarged box and its corners.
  r = DivideRect(RECT{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)}, 8);
  centre = DividePoint(centre, 8);
  if (Angle != 0.0 || LeanAng != 0.0) {
    POINT corners[4];
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, &centre, corners, nullptr);
    r = PointsBoundingRect(corners, 4);
  }
  return r;
}
