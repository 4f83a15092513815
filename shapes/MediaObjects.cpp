/*
 * Gives the picture, button and animation objects their images and paints them through GDI. Each
 * object holds counted references to image nodes, found in or added to a shared cache by the load
 * methods and given back by the release methods or the destructor. Loading has to come before
 * Draw, which paints nothing for an image that is not there; only large opaque pictures skip
 * loading and are read from their file at each Draw. For pictures and buttons a non-zero maskPass
 * blackens the pixels the object covers, while zero paints the colours. The check mark bitmap and
 * the extension lists are state shared by all objects.
 */
#include "shapes/MediaObjects.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "media/MediaServices.h"
#include "media/import/RasterImport.h"
#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/SysColors.h"
#include "player/PictureCache.h"
#include "render/ClipPath.h"
#include "render/LabelText.h"
#include "render/WinDC.h"
#include "shapes/OutlinePaint.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/PathRoutines.h"
#include "title/VelmoraDoc.h"

namespace {

using i64 = std::int64_t;

// Owned here: ResetMediaObjects deletes this one, never the kept one below.
HBITMAP g_checkMarks = nullptr;      // loaded here when nobody handed one over
HBITMAP g_keptCheckMarks = nullptr;  // the application's, kept from start-up
// The picture extension list and its format numbers as the application
// loaded them from the resource library (null: the built-in table below).
char** g_pictureEntries = nullptr;
// Runs parallel to the entries but ends with a null pointer, so its length is counted apart and
// may be shorter.
char** g_pictureFormats = nullptr;
int g_pictureEntryCount = 0;
int g_pictureFormatCount = 0;

// Side of one mark in the bitmap, in pixels. Columns 0 and 1 are the check box off and on, 2 and 3
// the radio button; the upper row holds the colours, the lower row the masks.
constexpr int kCellSize = 16;

// Pictures the readers know, by extension, when no list was handed over:
// the entries of the picture extension list (each entry's first character is not part of the
// extensions) with their format numbers, one above the picture kind.
struct PictureEXTENSION {
  const char* entry;
  int format;
};
// Row 0 only fills the place of an entry that lookups skip, as they start at index 1 in both this
// table and a handed-over list.
constexpr PictureEXTENSION kPictureExtensions[] = {
    {"", 0},           {"*.tif;.tiff", kTiffKind + 1}, {"*.jpg;.jpeg", kJpegKind + 1},
    {"*.bmp;.dib", kBmpKind + 1}, {"*.pcx", kPcxKind + 1}, {"*.gif", kGifKind + 1},
    {"*.tga", kTgaKind + 1},     {"*.img", kGemImgKind + 1}, {"*.put", kPutKind + 1},
    {"*.wmf", kWmfKind + 1},     {"*.emf", kEmfKind + 1},    {"*.eps", kFirstFilterKind + 1},
    {"*.dxf", kFirstFilterKind + 2}, {"*.plt", kFirstFilterKind + 3}, {"*.hgl", kFirstFilterKind + 3},
};

// Shape boxes are in 1/8 pixel while everything drawn here is in whole pixels: an edge at 80 lands
// on pixel 10.
RECT PixelBox(ShapeRECT* shape) {
  const RECT b = shape->NormalizedBox();
  return DivideRect(b, 8);
}

// Null for a missing device or one without the windows flag. Callers take null to mean that GDI
// drawing is not possible and leave it out.
HDC DcOf(DeviceCONTEXT* device) {
  return device && (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
}

// The downcast rests on the flag tested in DcOf: a device that carries kDevFlagWindows has to be a
// WinDC.
WinDC* WinOf(DeviceCONTEXT* device) { return DcOf(device) ? static_cast<WinDC*>(device) : nullptr; }

// The picture's mask anded onto the mask being drawn, its top left corner
// at `at`, stretched over w x h (its own size when not given).
void MaskOut(DeviceCONTEXT* device, const ImageBuffNODE& image, POINT at, int w = -1, int h = -1) {
  HDC dc = DcOf(device);
  if (!dc || !image.m_hMask) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, image.m_hMask);
  // SRCAND clears the target where the mask is black and keeps it where the mask is white, so
  // masks of several objects add up on the same surface.
  BlitClipped(dc, at.x, at.y, w < 0 ? image.m_nWidth : w, h < 0 ? image.m_nHeight : h, memory, 0, 0, image.m_nWidth,
              image.m_nHeight, 0, SRCAND);
  // The mask has to leave the memory DC before that is deleted: a bitmap can be selected into only
  // one DC at a time, and the node goes on using it.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void FillBlack(DeviceCONTEXT* device, const RECT& r) {
  if (HDC dc = DcOf(device)) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The document's answer lies in a buffer it shares between calls, so use or copy the result before
// asking for another path.
const char* MediaPath(VelmoraDoc* document, int kind, const char* name) {
  return document ? document->GetMediaPath(kind, name) : name;
}

// Finds the picture in a cache (taking a reference) or makes and adds it.
ImageBuffNODE* CachedPicture(ImageBuffLIST& cache, const char* path, int width, int height, LONG key) {
  // Size and key colour are part of the match: the same file wanted at 100 x 50 and at its natural
  // size (-1, -1) gives two nodes.
  if (ImageBuffNODE* node = cache.FindImage(path, width, height, key)) {
    node->AddRef();
    return node;
  }
  // A new node gets no AddRef here, unlike a hit, though the caller gives both back with the same
  // Release. A failed load is not cached, so the next call tries the file again.
  ImageBuffNODE* node = LoadImageBuff(path, width, height, key);
  if (node) cache.AddImage(node);
  return node;
}

// The application's bitmap wins over the one loaded here. That one is loaded at first need and
// kept until ResetMediaObjects; after a failed load each call tries again.
HBITMAP CheckMarks() {
  if (g_keptCheckMarks) return g_keptCheckMarks;
  if (!g_checkMarks) g_checkMarks = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kCheckMarkBitmap));
  return g_checkMarks;
}

// Loads or releases the pictures of a group's members, going down into nested groups. Animations
// among the members are left as they are.
void WalkGroup(DrawOBJ* group, VelmoraDoc* document, bool load) {
  ObjectLIST* list = group ? group->GetMemberList() : nullptr;
  if (!list) return;
  for (LayoutOBJECT* n = list->GetHeadNode(); n; n = n->Next()) {
    auto* node = static_cast<ObjectNODE*>(n);
    ScriptBASE* object = node->GetObject();
    if (!object) continue;
    switch (node->m_nClassCode) {
      case CLS_SHAPEGROUP: WalkGroup(object->AsDrawObject(), document, load); break;
      case CLS_SHAPEIMAGE:
        // The class code picks the case, and the cast checks that the object really is of that
        // class; a mismatch is passed over.
        if (auto* picture = dynamic_cast<ShapeIMAGE*>(object)) {
          if (load) picture->LoadImage(document);
          else picture->ReleaseImage(document);
        }
        break;
      case CLS_SHAPEBUTTON:
        if (auto* button = dynamic_cast<ShapeBUTTON*>(object)) {
          if (load) button->LoadImages(document);
          else button->ReleaseImages(document);
        }
        break;
      default: break;
    }
  }
}

}  // namespace

void ShareImageRef(ImageBuffNODE*& mine, ImageBuffNODE* theirs) {
  // Needed for self-assignment: releasing first could give up the last reference to the very node
  // that is about to be shared.
  if (mine == theirs) return;
  if (mine) mine->Release();
  mine = theirs;
  if (mine) mine->AddRef();
}

// Clearing the pointer makes a second drop do nothing, so release methods and destructors may
// follow one another in any order.
void DropImageRef(ImageBuffNODE*& node) {
  if (node) node->Release();
  node = nullptr;
}

// ---- ShapeIMAGE ------------------------------------------------------------

const PropertyRow ShapeIMAGE::PropertyTable[] = {
    {"FileName", 20576, PT_STRING, &PropertyField<ShapeIMAGE, &ShapeIMAGE::FileName>, 0},
    {"DispAttr", 20577, PT_INT, &PropertyField<ShapeIMAGE, &ShapeIMAGE::DispAttr>, 0},
    {"Transparent", 20578, PT_INT, &PropertyField<ShapeIMAGE, &ShapeIMAGE::Transparent>, 0},
    {"TransColor", 20579, PT_INT, &PropertyField<ShapeIMAGE, &ShapeIMAGE::TransColor>, 0},
    QZ_END_ROWS};

ShapeIMAGE::ShapeIMAGE() = default;
ShapeIMAGE::ShapeIMAGE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {}
ShapeIMAGE::~ShapeIMAGE() { DropImageRef(Image); }

void ShapeIMAGE::Assign(const ScriptBASE* source) {
  PropertyCLASS::Assign(source);
  // Image has no row in PropertyTable, so it is shared here by hand; both objects then hold a
  // reference of their own.
  if (const auto* other = dynamic_cast<const ShapeIMAGE*>(source)) ShareImageRef(Image, other->Image);
}

// Worked out from the present box at every call, so resizing a picture or changing Transparent can
// move it between loaded and file-drawn.
bool ShapeIMAGE::IsLargePicture() {
  const RECT b = PixelBox(this);
  // The product is taken in 64 bits: a box of 50000 x 50000 pixels has 2500000000, more than 32
  // signed bits hold.
  return !Transparent && i64{b.right - b.left} * (b.bottom - b.top) > kLargePicturePixels;
}

// Also true for a loaded picture whose node is marked as cut, as its bitmap does not hold the
// whole picture.
bool ShapeIMAGE::IsDrawnFromFile() { return IsLargePicture() || (Image && Image->m_bNaturalCut); }

void ShapeIMAGE::LoadImage(VelmoraDoc* document) {
  // An image already held stays, even when the box, file name or key colour has changed since;
  // ReloadImages is the way to take up such changes.
  if (Image || IsLargePicture()) return;
  const RECT b = PixelBox(this);
  // With DispAttr set the picture is made at the size of the box; otherwise -1 asks for its
  // natural size.
  const int width = DispAttr ? b.right - b.left : -1, height = DispAttr ? b.bottom - b.top : -1;
  const LONG key = Transparent ? TransColor : -1;
  Image = CachedPicture(ThePictureCache(), MediaPath(document, 0, FileName), width, height, key);
}

void ShapeIMAGE::ReleaseImage(VelmoraDoc*) { DropImageRef(Image); }

void ShapeIMAGE::ReloadImages(VelmoraDoc* document) {
  ReleaseImage(document);
  LoadImage(document);
}

// The order of the cases matters: large pictures come before the test of Image, which is null for
// them, and cut pictures come before the code that takes the bitmap in memory as complete.
void ShapeIMAGE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  const RECT box = PixelBox(this);
  if (IsLargePicture()) {
    if (maskPass) FillBlack(device, box);
    else DrawImageFile(device, &box, GetDrawingDocument(), FileName, DispAttr == 0);
    return;
  }
  if (!Image) return;
  // A picture drawn from its file keeps only its top left part: where it
  // is drawn through a mask (transparent, or a picture with its own), only
  // the part that shows is made, with its mask.
  if (IsDrawnFromFile() && (Transparent || (maskPass && PictureHasOwnMask(Image->m_nKind)))) {
    POINT at{};
    // Made anew for each Draw, freed on return and never put in the cache. Only what lies within
    // both the box and the device's clip is asked for.
    const std::unique_ptr<ImageBuffNODE> part =
        NaturalPicturePart(*Image, POINT{box.left, box.top}, WithinClipBox(device, box), &at);
    if (!part) return;
    if (!maskPass) {
      if (WinDC* target = WinOf(device))
        DrawImageBuff(target, at.x, at.y, part->m_nWidth, part->m_nHeight, part.get(), Transparent, 0, nullptr, 0, 0,
                      part->m_nWidth, part->m_nHeight);
    } else {
      MaskOut(device, *part, at);
    }
    return;
  }
  // Left for this case are opaque cut pictures in the colour pass. Their mask pass goes on to the
  // end of the method, where the whole box turns black.
  if (!maskPass && IsDrawnFromFile()) {
    DrawImageFile(device, &box, GetDrawingDocument(), FileName, DispAttr == 0);
    return;
  }
  if (!maskPass) {
    if (WinDC* target = WinOf(device))
      DrawImageBuff(target, box.left, box.top, box.right - box.left, box.bottom - box.top, Image, Transparent, 0,
                    nullptr, 0, 0, Image->m_nWidth, Image->m_nHeight);
    return;
  }
  // With a mask only the pixels that show turn black, so the background stays visible through the
  // rest; a picture without one covers its whole box.
  if ((Transparent || PictureHasOwnMask(Image->m_nKind)) && Image->m_hMask && DcOf(device))
    MaskOut(device, *Image, POINT{box.left, box.top}, box.right - box.left, box.bottom - box.top);
  else
    FillBlack(device, box);
}

// Runs the colour pass, as Draw deals with transparency itself.
void ShapeIMAGE::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

RECT ShapeIMAGE::GetBoundRect() { return PixelBox(this); }

// ---- ShapeBUTTON -----------------------------------------------------------

const PropertyRow ShapeBUTTON::PropertyTable[] = {
    {"ButtonType", 0, PT_INT, &PropertyField<ShapeBUTTON, &ShapeBUTTON::ButtonType>, 0},
    {"CurState", 20593, PT_INT, &PropertyField<ShapeBUTTON, &ShapeBUTTON::CurState>, 0},
    {"Caption", 20592, PT_STRING, &PropertyField<ShapeBUTTON, &ShapeBUTTON::Caption>, 0},
    {"UseImage", 20594, PT_INT, &PropertyField<ShapeBUTTON, &ShapeBUTTON::UseImage>, 0},
    {"UpImageFile", 20595, PT_FILENAME, &PropertyField<ShapeBUTTON, &ShapeBUTTON::UpImageFile>, 0},
    {"DownImageFile", 20596, PT_FILENAME, &PropertyField<ShapeBUTTON, &ShapeBUTTON::DownImageFile>, 0},
    QZ_END_ROWS};

// Takes the system's button colour at the moment of construction; a later change of the system
// colours does not reach the button.
ShapeBUTTON::ShapeBUTTON() : Caption("Button") { BrushColor1 = static_cast<int>(GetSysColor(COLOR_BTNFACE)); }
ShapeBUTTON::ShapeBUTTON(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom), Caption("Button") {
  BrushColor1 = static_cast<int>(GetSysColor(COLOR_BTNFACE));
}
ShapeBUTTON::~ShapeBUTTON() {
  DropImageRef(UpImage);
  DropImageRef(DownImage);
}

void ShapeBUTTON::Assign(const ScriptBASE* source) {
  PropertyCLASS::Assign(source);
  if (const auto* other = dynamic_cast<const ShapeBUTTON*>(source)) {
    ShareImageRef(UpImage, other->UpImage);
    ShareImageRef(DownImage, other->DownImage);
  }
}

void ShapeBUTTON::LoadImages(VelmoraDoc* document) {
  // Turning UseImage off and loading again thus gives back pictures loaded earlier.
  if (!UseImage) {
    ReleaseImages(document);
    return;
  }
  if (!UpImage) UpImage = LoadCachedImage(UpImageFile, document);
  if (!DownImage) DownImage = LoadCachedImage(DownImageFile, document);
}

void ShapeBUTTON::ReleaseImages(VelmoraDoc*) {
  DropImageRef(UpImage);
  DropImageRef(DownImage);
}

void ShapeBUTTON::ReloadImages(VelmoraDoc* document) {
  ReleaseImages(document);
  LoadImages(document);
}

// Paints one of three forms: the picture for the current state, a push button built from GDI lines
// and fills, or a check or radio mark with its caption. Other button types leave the device
// untouched.
void ShapeBUTTON::Draw(DeviceCONTEXT* device, int maskPass, int) {
  const RECT box = PixelBox(this);
  const int width = box.right - box.left, height = box.bottom - box.top;
  HDC dc = DcOf(device);
  if (UseImage) {
    ImageBuffNODE* picture = StateImage();
    // There is no fallback to the drawn button: with UseImage set and the picture not loaded, not
    // even the caption appears.
    if (!picture) return;
    if (maskPass) {
      // The mask goes no further than the picture: a 60 pixel wide picture in a 100 pixel wide box
      // blackens 60 columns.
      FillBlack(device, RECT{box.left, box.top, box.left + std::min(width, picture->m_nWidth),
                             box.top + std::min(height, picture->m_nHeight)});
    } else if (WinDC* target = WinOf(device)) {
      DrawImageBuff(target, box.left, box.top, width, height, picture, 0, 0, nullptr, 0, 0, picture->m_nWidth,
                    picture->m_nHeight);
    }
    return;
  }
  const DWORD textColour = DrawColour(PenColor, maskPass);
  if (ButtonType == BT_PUSH) {
    if (maskPass) {
      FillBlack(device, box);
      return;
    }
    if (!dc) return;
    const bool pressed = CurState == 1;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    const auto line = [dc](int x1, int y1, int x2, int y2) {
      MoveToEx(dc, x1, y1, nullptr);
      LineTo(dc, x2, y2);
    };
    // LineTo leaves out its end point, and the lines start one pixel in, so the four corner pixels
    // stay unpainted and the frame looks rounded. For a box from 0 to 10 the top line covers x 1
    // to 8.
    line(box.left + 1, box.top, box.right - 1, box.top);
    line(box.left, box.top + 1, box.left, box.bottom - 1);
    line(box.left + 1, box.bottom - 1, box.right - 1, box.bottom - 1);
    line(box.right - 1, box.top + 1, box.right - 1, box.bottom - 1);
    SelectObject(dc, oldPen);
    // The high byte 2 makes this a palette-relative colour (PALETTERGB), which palette devices
    // match to the nearest entry of the logical palette.
    HBRUSH face = CreateSolidBrush(static_cast<COLORREF>(BrushColor1) | 0x02000000u);
    const RECT faceRect{box.left + 1, box.top + 1, box.left + 1 + (width - 2), box.top + 1 + (height - 2)};
    FillRect(dc, &faceRect, face);
    const auto stock = [](int index) { return static_cast<HBRUSH>(GetStockObject(index)); };
    // When pressed, the upper and left edges turn grey and the lower and right ones take the face
    // colour, so the button looks sunken.
    HBRUSH light = pressed ? stock(GRAY_BRUSH) : stock(WHITE_BRUSH);
    HBRUSH shadow = pressed ? face : stock(GRAY_BRUSH);
    // The bevel is two pixels thick. Shadow bars are filled after the light ones and win where
    // they meet: in a 20 x 20 box at 0, the top bar covers x 1 to 17 and the right bar x 17 to 18
    // from y 2 down.
    const RECT top{box.left + 1, box.top + 1, box.left + 1 + (width - 3), box.top + 3};
    const RECT left{box.left + 1, box.top + 1, box.left + 3, box.top + 1 + (height - 3)};
    const RECT bottom{box.left + 2, box.bottom - 3, box.right - 1, box.bottom - 1};
    const RECT right{box.right - 3, box.top + 2, box.right - 1, box.bottom - 1};
    FillRect(dc, &top, light);
    FillRect(dc, &left, light);
    FillRect(dc, &bottom, shadow);
    FillRect(dc, &right, shadow);
    // Only now, since a pressed button also uses this brush for its shadow bars. The stock brushes
    // are not ours to delete.
    DeleteObject(face);
    RECT caption{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    if (pressed) OffsetRect(&caption, 1, 1);
    const DWORD font = LabelFontSelector();
    // A caption that does not fit is left out whole, not cut. In a button 80 pixels wide the room
    // is 76, so a 75 pixel text is drawn and a 76 pixel one is not.
    if (MeasureLabelText(device, Caption, font, nullptr) < caption.right - caption.left)
      DrawLabelText(device, (caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2, Caption, font,
                    0x110003, textColour, nullptr);
    return;
  }
  if (ButtonType != BT_CHECK && ButtonType != BT_RADIO) return;
  // A box smaller than a cell gets only the upper left part of the mark, so the mark does not run
  // over the box.
  const int ch = std::min(kCellSize, height), cw = std::min(kCellSize, width);
  // A radio button that is on gives 2 + 1 = 3, so its cell starts at x 48 in the bitmap.
  const int column = (ButtonType == BT_RADIO ? 2 : 0) + (CurState == 1 ? 1 : 0);
  HBITMAP marks = dc ? CheckMarks() : nullptr;
  if (marks && cw > 0 && ch > 0) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, marks);
    const int y = box.top + (height - ch) / 2;
    // The mask row first blackens the mark's pixels, then the colour row is ORed into them. The
    // mask pass stops after the first step, which leaves just the black shape.
    BitBlt(dc, box.left, y, cw, ch, memory, column * kCellSize, kCellSize, SRCAND);
    if (!maskPass) BitBlt(dc, box.left, y, cw, ch, memory, column * kCellSize, 0, SRCPAINT);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  // The caption starts 20 pixels in, which leaves 4 pixels after a full cell, and is drawn in both
  // passes, even when the marks bitmap could not be loaded.
  DrawLabelText(device, box.left + 20, (box.top + box.bottom) / 2, Caption, LabelFontSelector(), 0x100003, textColour,
                nullptr);
}

void ShapeBUTTON::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

// ---- ObjectANIMATE ---------------------------------------------------------

const PropertyRow ObjectANIMATE::PropertyTable[] = {
    {"FileName", 0, PT_FILENAME, &PropertyField<ObjectANIMATE, &ObjectANIMATE::FileName>, 0},
    QZ_ROW(ObjectANIMATE, StartFrame, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, EndFrame, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, FrameRate, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, Transparent, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, HoldEndFrame, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, HoldFrame, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, Times, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, State, PT_INT, 0),
    QZ_ROW(ObjectANIMATE, NeedSound, PT_INT, 0),
    QZ_OWNED_ROW(ObjectANIMATE, Sound, CLS_SOUNDSCRIPT, 0),
    QZ_ROW(ObjectANIMATE, TransColor, PT_INT, 0x10002),
    QZ_ROW(ObjectANIMATE, HideImage, PT_INT, 0x10009),
    QZ_ROW(ObjectANIMATE, CanOverlay, PT_INT, 0x10009),
    QZ_ROW(ObjectANIMATE, UseOldSize, PT_INT, 0x1000E),
    QZ_END_ROWS};

ObjectANIMATE::ObjectANIMATE() = default;
ObjectANIMATE::ObjectANIMATE(const char* fileName) : FileName(fileName) {}
ObjectANIMATE::~ObjectANIMATE() { ReleaseFirstFrame(nullptr); }

void ObjectANIMATE::Assign(const ScriptBASE* source) {
  PropertyCLASS::Assign(source);
  if (const auto* other = dynamic_cast<const ObjectANIMATE*>(source)) {
    // An owned frame has to go through ReleaseFirstFrame, which can delete it; ShareImageRef would
    // only lower its count. The owned mark is copied below, so whichever object releases last
    // deletes the frame.
    if (FirstFrame != other->FirstFrame) ReleaseFirstFrame(nullptr);
    ShareImageRef(FirstFrame, other->FirstFrame);
    FirstFrameOwned = other->FirstFrameOwned;
  }
}

void ObjectANIMATE::LoadFirstFrame(VelmoraDoc* document, int video) {
  if (FirstFrame) return;
  const char* path = MediaPath(document, video ? 3 : 2, FileName);
  // Video frames are loaded without a key colour, whatever Transparent says.
  const LONG key = video || !Transparent ? -1 : TransColor;
  ImageBuffLIST& cache = TheFrameCache();
  if ((FirstFrame = cache.FindImage(path, -1, -1, key)) != nullptr) {
    FirstFrame->AddRef();
    return;
  }
  FirstFrame = LoadMediaFrameImage(path, -1, -1, StartFrame, key);
  if (FirstFrame) cache.AddImage(FirstFrame);
}

// A cached frame only gives back its reference. An owned one is deleted here once its count
// reaches zero, and the pointer is cleared so that the DropImageRef at the end does not release it
// twice.
void ObjectANIMATE::ReleaseFirstFrame(VelmoraDoc*) {
  if (FirstFrameOwned && FirstFrame) {
    FirstFrame->Release();
    if (FirstFrame->m_nUseCount <= 0) delete FirstFrame;
    FirstFrame = nullptr;
  }
  FirstFrameOwned = 0;
  DropImageRef(FirstFrame);
}

void ObjectANIMATE::ReloadImages(VelmoraDoc* document) {
  ReleaseFirstFrame(document);
  const int kind = GetAnimKind(GetFileExt(FileName));
  // Kinds 0 and 1 are looked up as animations, every other kind as video, which changes both the
  // media path and the use of the key colour.
  LoadFirstFrame(document, kind != 0 && kind != 1);
}

// Shows the still first frame only; nothing appears until LoadFirstFrame has found one.
void ObjectANIMATE::Draw(DeviceCONTEXT* device, int, int) {
  if (!FirstFrame) return;
  const RECT box = PixelBox(this);
  if (WinDC* target = WinOf(device))
    DrawImageBuff(target, box.left, box.top, box.right - box.left, box.bottom - box.top, FirstFrame, Transparent, 1,
                  nullptr, 0, 0, FirstFrame->m_nNaturalWidth, FirstFrame->m_nNaturalHeight);
}

void ObjectANIMATE::DrawMasked(DeviceCONTEXT* device, int extra) { Draw(device, 0, extra); }

RECT ObjectANIMATE::GetBoundRect() { return PixelBox(this); }

// ---- shared ----------------------------------------------------------------

void SetPictureExtensionLists(char** entries, char** formats, int count) {
  // The pointers are kept, not copied, so the arrays have to outlive every lookup. Passing null
  // for either list brings back the built-in table.
  g_pictureEntries = entries;
  g_pictureFormats = formats;
  g_pictureEntryCount = count;
  g_pictureFormatCount = 0;
  while (formats && formats[g_pictureFormatCount]) ++g_pictureFormatCount;
}

// Gives the picture kind for an extension, with or without its dot, or -1. The text is searched
// for inside each entry and the first hit counts: ".JPEG" is lowered and found in "*.jpg;.jpeg",
// giving kJpegKind.
int ImageTypeFromName(const char* ext) {
  // An empty text or a lone dot occurs in practically any entry and would match the first one, so
  // it is turned away here.
  if (!ext || !ext[0] || (ext[0] == '.' && !ext[1])) return -1;
  std::string lower(ext);
  // The cast keeps characters above 127 from reaching tolower as negative values, for which it is
  // undefined. Entries are not lowered, so a handed-over list matches only in lower case.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (g_pictureEntries && g_pictureFormats) {
    // The format list runs parallel to the entries; an entry without a
    // format number names no picture.
    for (int i = 1; i < g_pictureEntryCount && g_pictureEntries[i]; ++i) {
      const char* entry = g_pictureEntries[i];
      // Format numbers are one above the kind: "4" gives kind 3. Text that is not a number reads
      // as 0 and so gives -1, the answer for no picture.
      if (entry[0] && std::strstr(entry + 1, lower.c_str())) return i < g_pictureFormatCount ? std::atoi(g_pictureFormats[i]) - 1 : -1;
    }
    return -1;
  }
  constexpr int count = static_cast<int>(sizeof kPictureExtensions / sizeof kPictureExtensions[0]);
  for (int i = 1; i < count; ++i) {
    const char* entry = kPictureExtensions[i].entry;
    if (entry[0] && std::strstr(entry + 1, lower.c_str())) return kPictureExtensions[i].format - 1;
  }
  return -1;
}

// Answers 0 when no path is found or the file's size cannot be read, otherwise 1, even if nothing
// was visible. With natural set the picture keeps its own size from the top left of rect and is
// cut there; otherwise it is fitted to rect.
int DrawImageFile(DeviceCONTEXT* device, const RECT* rect, VelmoraDoc* document, const char* fileName,
                  bool natural) {
  const int kind = ImageTypeFromName(GetFileExt(fileName));
  const char* resolved = MediaPath(document, 0, fileName);
  if (!resolved) return 0;
  const std::string path = resolved;  // the media path's buffer is shared
  // The file's size and its picture through one opening.
  PictureFileSCOPE files;
  PictureINFO info;
  if (GetPictureFileInfo(&info, path.c_str(), kind, nullptr) != 0) return 0;
  if (!natural) {
    DrawPictureFile(device, rect, kind, path.c_str(), nullptr);
    return 1;
  }
  // Added in 64 bits and held at the largest 32-bit value: left 100 with a width of 2147483600
  // would otherwise wrap to a negative right edge.
  const RECT whole{rect->left, rect->top, static_cast<LONG>(std::min<std::int64_t>(std::int64_t{rect->left} + info.width, INT32_MAX)),
                   static_cast<LONG>(std::min<std::int64_t>(std::int64_t{rect->top} + info.height, INT32_MAX))};
  // Cut to the rectangle: the device's clip path, and the window's clip for
  // what goes out through the window context (text of installed faces).
  const RECT cut = WithinClipBox(device, *rect);
  if (cut.right <= cut.left || cut.bottom <= cut.top) return 1;
  const POINT clip[4] = {{cut.left, cut.top}, {cut.right, cut.top}, {cut.right, cut.bottom}, {cut.left, cut.bottom}};
  const std::uint8_t kinds[4] = {6, 2, 2, 2};
  const int pushed = device->PushClipPath(clip, kinds, 4, 0, nullptr);
  HDC windowDc = (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
  const int savedDc = windowDc ? SaveDC(windowDc) : 0;
  // IntersectClipRect can only shrink the clip region, so the state saved above is the way back.
  // SaveDC answers 0 on failure, and then neither clipping nor restoring is done.
  if (savedDc) IntersectClipRect(windowDc, cut.left, cut.top, cut.right, cut.bottom);
  DrawPictureOver(device, whole, true, kind, path.c_str());
  if (savedDc) RestoreDC(windowDc, savedDc);
  if (pushed) device->PopClipPath();
  return 1;
}

ImageBuffNODE* LoadCachedImage(const char* fileName, VelmoraDoc* document) {
  // Always natural size and no key colour, so buttons that name the same file share one node.
  return CachedPicture(ThePictureCache(), MediaPath(document, 0, fileName), -1, -1, -1);
}

void LoadGroupImages(DrawOBJ* group, VelmoraDoc* document) { WalkGroup(group, document, true); }
void ReleaseGroupImages(DrawOBJ* group, VelmoraDoc* document) { WalkGroup(group, document, false); }

int IsShapeClass(int classCode) {
  return (classCode >= 301 && classCode <= 319) || classCode == 321 || (classCode >= 420 && classCode <= 619);
}

// Out of memory gives null, as an unknown code does, so callers have one failure to test for.
// Animations and videos are the same class; the caller owns the new object.
ScriptBASE* CreateMediaObject(int classCode) {
  try {
    switch (classCode) {
      case CLS_SHAPEIMAGE: return new ShapeIMAGE;
      case CLS_OBJECTANIMATE:
      case CLS_OBJECTVIDEO: return new ObjectANIMATE;
      case CLS_SHAPEBUTTON: return new ShapeBUTTON;
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void RegisterMediaObjectClasses() {
  RegisterTitleClasses(CLS_SHAPEIMAGE, CLS_SHAPEIMAGE, &CreateMediaObject);
  RegisterTitleClasses(CLS_OBJECTANIMATE, CLS_OBJECTVIDEO, &CreateMediaObject);
  RegisterTitleClasses(CLS_SHAPEBUTTON, CLS_SHAPEBUTTON, &CreateMediaObject);
}

// Only borrowed: the bitmap has to stay valid while buttons draw. Null goes back to the one loaded
// from the resources.
void SetCheckMarkBitmap(HBITMAP kept) { g_keptCheckMarks = kept; }

void ResetMediaObjects() {
  if (g_checkMarks) DeleteObject(g_checkMarks);
  // Cleared so that the next CheckMarks loads the bitmap afresh instead of using a deleted handle.
  g_checkMarks = nullptr;
}
