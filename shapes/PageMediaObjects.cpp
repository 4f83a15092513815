/*
 * Paints page objects that stand for a sound, a decorated frame or a Flash movie, and makes them
 * on request by class code. Boxes are stored in 1/8 pixel: text, icons and clipping go through
 * PixelBox to whole pixels, while the outline painters take the stored eighths. The frame works
 * inward, shrinking one rectangle after each band, so the order of its steps decides where
 * everything lands. RegisterPageMediaObjectClasses hands the creator to the title loader's class
 * list and must run before objects of these classes can be made through that list.
 */
#include "shapes/PageMediaObjects.h"

#include <algorithm>
#include <new>

#include "platform/gdi/Gdi.h"
#include "player/PictureCache.h"
#include "render/LabelText.h"
#include "render/WinDC.h"
#include "shapes/MediaObjects.h"
#include "shapes/FillRecords.h"
#include "shapes/Geometry.h"
#include "shapes/OutlinePaint.h"
#include "title/ActionScripts.h"
#include "title/ResText.h"

namespace {

// Brings the stored box from 1/8 pixel to whole pixels: an edge at 80 becomes pixel 10.
RECT PixelBox(const ShapeRECT* shape) { return DivideRect(shape->NormalizedBox(), 8); }

// Gives null for a missing device and for one without the Windows flag, whose handle must not be
// taken for an HDC. Callers have to test the result before using it.
HDC DcOf(DeviceCONTEXT* device) {
  return device && (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
}

// Placeholder text in the user-interface font, black. The class icons that
// stand beside it come from the program's class bitmaps, of which this
// program has none, so only the text is drawn.
void Label(DeviceCONTEXT* device, int x, int y, const char* text) {
  if (text && *text) DrawLabelText(device, x, y, text, LabelFontSelector(), 3, 0, nullptr);
}

// Fills a rectangle given in 1/8 pixel through the pixel layer, corners
// included, at the device origin; an empty one fills nothing.
void FillEighths(DeviceCONTEXT* device, const RECT& r, DWORD colour) {
  // The test is made in eighths, before the division. A strip from 8 to 12 is narrower than a
  // pixel but still passes; both edges divide to 1, and because the corners are included it paints
  // one pixel column.
  if (r.right <= r.left || r.bottom <= r.top) return;  // a band or interior with no room
  // The qualified name calls DeviceINFO's own FillRect and bypasses an override in a derived
  // class.
  device->DeviceINFO::FillRect(device, r.left / 8 + device->originX, r.top / 8 + device->originY,
                               r.right / 8 + device->originX, r.bottom / 8 + device->originY, kRopCopy, colour);
}

RECT Shrink(const RECT& r, std::int32_t by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Shades the three low bytes one by one, so that a channel cannot carry into its neighbour; the
// top byte comes out 0. The channel function must answer 0 to 255. For 0xC0C0C0 the light shade is
// 192 + 128, cut to 255, giving 0xFFFFFF, and the dark shade is 0x606060.
DWORD ShadeChannels(DWORD colour, DWORD (*channel)(DWORD)) {
  return channel(colour & 0xFF) | channel((colour >> 8) & 0xFF) << 8 | channel((colour >> 16) & 0xFF) << 16;
}

}  // namespace

DWORD FrameLightShade(DWORD colour) {
  return ShadeChannels(colour, [](DWORD c) { return std::min<DWORD>(c + 128, 255); });
}

DWORD FrameDarkShade(DWORD colour) {
  return ShadeChannels(colour, [](DWORD c) { return c / 2; });
}

void FrameBevel(DeviceCONTEXT* device, const RECT& box, std::int32_t w, int maskPass, DWORD a, DWORD b) {
  const std::int32_t l = box.left, t = box.top, r = box.right, bt = box.bottom;
  static const PointKIND kinds[7] = {6, 2, 2, 2, 2, 2, 2};
  // Each band is an L whose ends are cut along the diagonals, so the two meet at the top-right and
  // bottom-left corners without overlapping. For a box 0..80 and w 8 the top-left band runs (0,0),
  // (80,0), (72,8), (8,8), (8,72), (0,80) and back to (0,0). The repeated first point closes the
  // outline.
  const POINT topLeft[7] = {{l, t}, {r, t}, {r - w, t + w}, {l + w, t + w}, {l + w, bt - w}, {l, bt}, {l, t}};
  const POINT bottomRight[7] = {{r, t}, {r, bt}, {l, bt}, {l + w, bt - w}, {r - w, bt - w}, {r - w, t + w}, {r, t}};
  GraphFillHEADER solid;  // a throw-away solid fill
  solid.Type = FILL_SOLID;
  const DWORD ca = maskPass ? 0 : a, cb = maskPass ? 0 : b;
  FillOutline(device, ca, ca, &solid, nullptr, topLeft, kinds, 7, kFillWinding, nullptr);
  FillOutline(device, cb, cb, &solid, nullptr, bottomRight, kinds, 7, kFillWinding, nullptr);
}

// ---- ObjectSOUND -----------------------------------------------------------

const PropertyRow ObjectSOUND::PropertyTable[] = {
    {"ControlType", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::ControlType>, 0},
    {"Times", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::Times>, 0},
    {"SoundType", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::SoundType>, 0},
    {"SoundFile", 0, PT_FILENAME, &PropertyField<ObjectSOUND, &ObjectSOUND::SoundFile>, 0},
    {"StartTime", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::StartTime>, 0},
    {"EndTime", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::EndTime>, 0},
    {"StartTrack", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::StartTrack>, 0},
    {"EndTrack", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::EndTrack>, 0},
    {"BreakOnAct", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::BreakOnAct>, 0},
    {"HasCondition", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::HasCondition>, 0},
    {"ExpCondition", 0, PT_STRING, &PropertyField<ObjectSOUND, &ObjectSOUND::ExpCondition>, 0},
    {"Iconic", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::Iconic>, 0},
    {"SoundStates", 0, PT_INT, &PropertyField<ObjectSOUND, &ObjectSOUND::SoundStates>, 0},
    {"OnIconFile", 0, PT_FILENAME, &PropertyField<ObjectSOUND, &ObjectSOUND::OnIconFile>, 0},
    {"OffIconFile", 0, PT_FILENAME, &PropertyField<ObjectSOUND, &ObjectSOUND::OffIconFile>, 0},
    QZ_END_ROWS};

ObjectSOUND::ObjectSOUND() = default;
// Sets the tracks to 0 where the member initializers would give 1. Times is not listed here and so
// keeps its initial 1.
ObjectSOUND::ObjectSOUND(const char* soundFile) : SoundFile(soundFile), StartTrack(0), EndTrack(0) {}
ObjectSOUND::~ObjectSOUND() {
  DropImageRef(OnIcon);
  DropImageRef(OffIcon);
}

// The icon pictures have no row in PropertyTable, so they are carried over by hand after the base
// class has done its part.
void ObjectSOUND::Assign(const ScriptBASE* source) {
  PropertyCLASS::Assign(source);
  // The cast gives null when the source is not an ObjectSOUND; the icons then stay as they are.
  if (const auto* other = dynamic_cast<const ObjectSOUND*>(source)) {
    ShareImageRef(OnIcon, other->OnIcon);
    ShareImageRef(OffIcon, other->OffIcon);
  }
}

void ObjectSOUND::Draw(DeviceCONTEXT* device, int, int) {
  if (!device) return;
  const RECT box = PixelBox(this);
  // Only bit 0 counts: a state of 3 picks the on icon, a state of 2 the off icon.
  ImageBuffNODE* icon = (SoundStates & 1) ? OnIcon : OffIcon;
  // A missing picture for the current state falls through to the text label, even when Iconic is
  // set.
  if (Iconic && icon) {
    // The flag must be tested before the cast to WinDC. On other devices an object with an icon
    // draws nothing, not even its label, because the return below is reached either way.
    if (device->flags & kDevFlagWindows)
      DrawImageBuff(static_cast<WinDC*>(device), box.left, box.top, box.right - box.left, box.bottom - box.top, icon,
                    0, 0, nullptr, 0, 0, icon->m_nWidth, icon->m_nHeight);
    return;
  }
  Label(device, box.left + 22, box.top + 2, SoundType != 0 ? LoadResText(IDS_SOUND_CD_LABEL) : static_cast<const char*>(SoundFile));
}

void ObjectSOUND::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

// ---- ObjectFRAME -----------------------------------------------------------

const PropertyRow ObjectFRAME::PropertyTable[] = {
    {"OuterWidth", 20608, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::OuterWidth>, 0},
    {"MidWidth", 20609, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::MidWidth>, 0},
    {"InnerWidth", 20610, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::InnerWidth>, 0},
    {"HasBorder", 20611, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::HasBorder>, 0},
    {"Style", 20612, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::Style>, 0},
    {"FrameColor1", 0, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::FrameColor1>, 0},
    {"FrameColor2", 0, PT_INT, &PropertyField<ObjectFRAME, &ObjectFRAME::FrameColor2>, 0},
    {"OuterFill", 0, CLS_FILLSTRUCT, &OwnedField<ObjectFRAME, &ObjectFRAME::OuterFill>, 0},
    QZ_END_ROWS};

ObjectFRAME::ObjectFRAME() {
  OuterFill.reset(new FillSTRUCT);
  BrushColor1 = 0xC0C0C0;
  BrushColor2 = 0xC0C0C0;
}
ObjectFRAME::ObjectFRAME(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  OuterFill.reset(new FillSTRUCT);
  BrushColor1 = 0xC0C0C0;
  BrushColor2 = 0xC0C0C0;
}
// Defined here rather than in the header, where FillSTRUCT is only declared and not yet a complete
// type.
ObjectFRAME::~ObjectFRAME() = default;

// Draws from the outside in: border line, outer bevel, flat middle band, inner bevel, interior.
// After each step r is what remains for the next one.
void ObjectFRAME::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  RECT r = NormalizedBox();
  // The bands share half the shorter side of the box (widths and box both in
  // 1/8 pixel), the outer band first: together they never cross the middle.
  std::int32_t limit = std::min(r.right - r.left, r.bottom - r.top) / 2;
  // A negative width counts as 0, and the inner max keeps the upper bound of clamp from falling
  // below its lower bound, which would be undefined. In a box of 160 by 80 the limit is 40: the
  // default widths take 8, 24 and 8 and use it up exactly. An OuterWidth of 100 would take all 40
  // and leave 0 for the other two.
  const std::int32_t o = std::clamp(OuterWidth, 0, std::max(limit, 0));
  limit -= o;
  const std::int32_t m = std::clamp(MidWidth, 0, std::max(limit, 0));
  limit -= m;
  const std::int32_t i = std::clamp(InnerWidth, 0, std::max(limit, 0));

  if (HasBorder) {
    device->DrawRect(r.left / 8, r.top / 8, (r.right - 1) / 8, (r.bottom - 1) / 8, 0, GetMinPenWidth(), 0, kRopCopy,
                     0, 0, 0, 0);
    // Steps inside the border line. The extra 8 off the right and bottom is needed because
    // FillEighths includes its far corner: in a box 0..80 the border lies on pixels 0 and 79 / 8 =
    // 9, and r becomes 8..64, which fills pixels 1 to 8.
    r = Shrink(r, 8);
    r.right -= 8;
    r.bottom -= 8;
  }
  // The shades are worked out on the stored colour first and only then turned into the device
  // colour of this pass.
  const DWORD light = DrawColour(static_cast<int>(FrameLightShade(static_cast<DWORD>(BrushColor2))), maskPass);
  const DWORD dark = DrawColour(static_cast<int>(FrameDarkShade(static_cast<DWORD>(BrushColor2))), maskPass);
  const bool raised = Style == 0;
  FrameBevel(device, r, o, maskPass, raised ? light : dark, raised ? dark : light);
  r = Shrink(r, o);

  const DWORD band = DrawColour(BrushColor2, maskPass);
  // The four strips overlap at the corners, which does not show because they share one colour.
  // With m 0 each of them is empty and FillEighths skips it.
  FillEighths(device, RECT{r.left, r.top, r.right, r.top + m}, band);
  FillEighths(device, RECT{r.left, r.top, r.left + m, r.bottom}, band);
  FillEighths(device, RECT{r.right - m, r.top, r.right, r.bottom}, band);
  FillEighths(device, RECT{r.left, r.bottom - m, r.right, r.bottom}, band);
  r = Shrink(r, m);

  // Light and dark change places against the outer bevel, so the middle band looks like a ridge
  // when raised and like a groove when sunken.
  FrameBevel(device, r, i, maskPass, raised ? dark : light, raised ? light : dark);
  r = Shrink(r, i);
  // When the bands have used up the shorter side, r has no room left and nothing is filled.
  FillEighths(device, r, DrawColour(BrushColor1, maskPass));
}

// Passing 0 as the mask pass keeps the real colours instead of those of the mask.
void ObjectFRAME::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

// Needs no margin, since Draw sets the border on the box's own last pixels.
RECT ObjectFRAME::GetBoundRect() { return PixelBox(this); }

// ---- ObjectFLASH -----------------------------------------------------------

const PropertyRow ObjectFLASH::PropertyTable[] = {
    {"FileName", 0, PT_STRING, &PropertyField<ObjectFLASH, &ObjectFLASH::FileName>, 0},
    {"AutoPlay", 0, PT_INT, &PropertyField<ObjectFLASH, &ObjectFLASH::AutoPlay>, 0},
    {"InitQuality", 0, PT_INT, &PropertyField<ObjectFLASH, &ObjectFLASH::InitQuality>, 0},
    {"KeepRatio", 0, PT_INT, &PropertyField<ObjectFLASH, &ObjectFLASH::KeepRatio>, 0},
    QZ_END_ROWS};

ObjectFLASH::ObjectFLASH() : PropertyCLASS(0, 0, 100, 100) {}
ObjectFLASH::ObjectFLASH(const char* fileName) : PropertyCLASS(0, 0, 100, 100), FileName(fileName) {}

void ObjectFLASH::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const RECT b = NormalizedBox();
  if (b.right == b.left || b.bottom == b.top) return;
  // The four corners of the box (never turned); the stroke closes them.
  const POINT corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
  static const PointKIND kinds[4] = {6, 2, 2, 2};
  // The mask pass changes only the face colour; the outline and the labels are drawn alike in both
  // passes.
  const DWORD face = maskPass ? 0 : 0xFFFFFF;
  FillOutline(device, face, face, Fill.get(), nullptr, corners, kinds, 4, kFillEvenOdd, nullptr);
  StrokeOutline(device, corners, kinds, 4, 1, 0, kRopCopy, 0, 1);

  RECT r = PixelBox(this);
  // Two pixels in from each side, so that the labels cannot run over the outline.
  r = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  HDC dc = DcOf(device);
  RECT kept{};
  if (dc) {
    // Must be read before IntersectClipRect narrows the clip; the region selected after the labels
    // is built from it. Without a Windows DC the labels are drawn unclipped.
    GetClipBox(dc, &kept);
    IntersectClipRect(dc, r.left + device->originX, r.top + device->originY, r.right + device->originX,
                      r.bottom + device->originY);
  }
  // The labels stand 20 pixels apart: with r.top at 12 they start at 14, 34 and 54. Label skips an
  // empty file name.
  Label(device, r.left + 22, r.top + 2, LoadResText(IDS_FLASH_LABEL));
  Label(device, r.left + 2, r.top + 22, LoadResText(IDS_FLASH_NOTE));
  Label(device, r.left + 22, r.top + 42, FileName);
  if (dc) {
    HRGN region = CreateRectRgnIndirect(&kept);
    // Windows takes a copy of the region here, so ours can and must be deleted straight away.
    SelectClipRgn(dc, region);
    DeleteObject(region);
  }
}

void ObjectFLASH::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

// The stroke runs along the edges of the box and not inside them, so one pixel is added on each
// side: 10..20 becomes 9..21.
RECT ObjectFLASH::GetBoundRect() {
  RECT r = PixelBox(this);
  return RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

// ---- registration ----------------------------------------------------------

ScriptBASE* CreatePageMediaObject(int classCode) {
  // A failed allocation ends in null just like an unknown class code, so callers have one case to
  // check.
  try {
    switch (classCode) {
      case CLS_OBJECTSOUND: return new ObjectSOUND;
      case CLS_OBJECTFRAME: return new ObjectFRAME;
      case CLS_OBJECTFLASH: return new ObjectFLASH;
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void RegisterPageMediaObjectClasses() {
  // The sound's code stands apart from the other two, so it gets a range of its own. A single
  // range from 323 to 328 would also claim 324 to 326, for which the creator answers null.
  RegisterTitleClasses(CLS_OBJECTSOUND, CLS_OBJECTSOUND, &CreatePageMediaObject);
  RegisterTitleClasses(CLS_OBJECTFRAME, CLS_OBJECTFLASH, &CreatePageMediaObject);
}
