// The drawing objects that show pictures from files: ShapeIMAGE (a picture
// in its box), ShapeBUTTON (a push button, check box or radio button, drawn
// by itself or from an up and a down picture) and ObjectANIMATE (an
// animation or video whose first frame stands on the page until it plays).
// They hold references into the two process-wide picture caches; the player
// loads their pictures before it draws them and releases them when their
// play node goes. None draws turned.
#pragma once

#include <cstdint>

#include "platform/afx/String.h"
#include "shapes/DrawOBJ.h"

class ImageBuffNODE;
class SoundSCRIPT;

enum : int {
  CLS_SHAPEIMAGE = 322,
  CLS_OBJECTANIMATE = 324,
  CLS_OBJECTVIDEO = 325,
  CLS_SHAPEBUTTON = 326,
};

enum : int { BT_PUSH = 0, BT_CHECK = 1, BT_RADIO = 2 };

// A picture object whose pixel box is larger than this and that is not
// transparent is never cached: it is decoded into the page each time.
constexpr std::int64_t kLargePicturePixels = 2560000;

// The bitmap of the check box and radio button cells: 16 x 16 cells, images
// in the top row and masks below, columns check box clear, set, radio
// clear, set.
constexpr int kCheckMarkBitmap = 14;

class ShapeIMAGE final : public PropertyCLASS<ShapeIMAGE, UprightRECT> {
 public:
  ShapeIMAGE();
  // A box in pixels.
  ShapeIMAGE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapeIMAGE() override;

  static const PropertyRow PropertyTable[];

  void Assign(const ScriptBASE* source) override;
  void ReloadImages(VelmoraDoc* document) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;
  RECT GetBoundRect() override;

  void LoadImage(VelmoraDoc* document);
  void ReleaseImage(VelmoraDoc* document);
  // Over the pixel budget and opaque: drawn straight from its file.
  bool IsLargePicture();
  // Drawn straight from its file each time it is painted: a large picture,
  // or an opaque one at its natural size larger than the screen, whose
  // cached bitmap holds only its top left part while a move may bring any
  // part into view.
  bool IsDrawnFromFile();

  CString FileName;
  int DispAttr = 1;  // 0 natural size, else stretched to the box
  int Transparent = 0;
  int TransColor = 0xFFFFFF;
  ImageBuffNODE* Image = nullptr;
};

class ShapeBUTTON : public PropertyCLASS<ShapeBUTTON, UprightRECT> {
 public:
  ShapeBUTTON();
  ShapeBUTTON(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapeBUTTON() override;

  static const PropertyRow PropertyTable[];

  void Assign(const ScriptBASE* source) override;
  void ReloadImages(VelmoraDoc* document) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;

  void LoadImages(VelmoraDoc* document);
  void ReleaseImages(VelmoraDoc* document);
  // The picture of the current state (down when CurState is 1).
  ImageBuffNODE* StateImage() const { return CurState == 1 ? DownImage : UpImage; }

  int ButtonType = BT_PUSH;
  int CurState = 0;
  CString Caption;
  int UseImage = 0;
  CString UpImageFile;
  CString DownImageFile;
  ImageBuffNODE* UpImage = nullptr;
  ImageBuffNODE* DownImage = nullptr;
};

class ObjectANIMATE : public PropertyCLASS<ObjectANIMATE, UprightRECT> {
 public:
  ObjectANIMATE();
  explicit ObjectANIMATE(const char* fileName);
  ~ObjectANIMATE() override;

  static const PropertyRow PropertyTable[];

  void Assign(const ScriptBASE* source) override;
  void ReloadImages(VelmoraDoc* document) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;
  RECT GetBoundRect() override;

  void LoadFirstFrame(VelmoraDoc* document, int video);
  void ReleaseFirstFrame(VelmoraDoc* document);

  CString FileName;
  int StartFrame = 0;
  int EndFrame = 0;
  int FrameRate = 100;
  int Transparent = 0;
  int HoldEndFrame = 0;
  int HoldFrame = 0;
  int Times = 0;
  int State = 0;
  int NeedSound = 0;
  ObjectPTR<SoundSCRIPT> Sound;
  ImageBuffNODE* FirstFrame = nullptr;
  // Set while FirstFrame is a picture made for this object alone (outside
  // the frame cache): it is deleted with the last object that holds it.
  int FirstFrameOwned = 0;
  int TransColor = 0;
  int HideImage = 0;
  int CanOverlay = 0;
  int UseOldSize = 0;
};

// Picture kind of a file extension (with its dot), -1 for none, a bare dot
// or an extension no reader knows.
int ImageTypeFromName(const char* ext);
// The picture extension list (count entries; entry 0 is not looked at) and
// the parallel list of format numbers, as loaded from the resource library;
// nulls go back to the built-in table. The lists stay the caller's.
void SetPictureExtensionLists(char** entries, char** formats, int count);
// Decodes a picture file straight into the device: 1 drawn, 0 not.
// Stretched over the rectangle, or at its natural size from the
// rectangle's top left corner, cut to the rectangle.
int DrawImageFile(DeviceCONTEXT* device, const RECT* rect, VelmoraDoc* document, const char* fileName,
                  bool natural = false);
// The picture at natural size without colour key, from the picture cache or
// decoded into it; null when it cannot be decoded.
ImageBuffNODE* LoadCachedImage(const char* fileName, VelmoraDoc* document);
// Load or release the pictures of every picture and button in a group and
// its child groups.
void LoadGroupImages(DrawOBJ* group, VelmoraDoc* document);
void ReleaseGroupImages(DrawOBJ* group, VelmoraDoc* document);
int IsShapeClass(int classCode);
// Picture references of the media objects: take theirs (counted), letting
// go of mine; let go and clear.
void ShareImageRef(ImageBuffNODE*& mine, ImageBuffNODE* theirs);
void DropImageRef(ImageBuffNODE*& node);

ScriptBASE* CreateMediaObject(int classCode);
void RegisterMediaObjectClasses();
// Test entry: frees the check-mark bitmap kept after its first use.
// The check-mark cells the application keeps from start-up (null: the
// objects load their own from the resource library).
void SetCheckMarkBitmap(HBITMAP kept);
void ResetMediaObjects();
