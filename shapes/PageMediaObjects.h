// The page objects that stand for media or decorate: ObjectSOUND (a sound
// that belongs to the page, shown as an icon or a labelled placeholder),
// ObjectFRAME (bevelled bands around a filled interior) and ObjectFLASH (a
// Flash movie's settings, shown as a labelled placeholder where its control
// sits). None draws turned; their masked draw is a plain draw.
#pragma once

#include <cstdint>

#include "platform/afx/String.h"
#include "shapes/DrawOBJ.h"

class ImageBuffNODE;
class FillSTRUCT;

enum : int {
  CLS_OBJECTSOUND = 323,
  CLS_OBJECTFRAME = 327,
  CLS_OBJECTFLASH = 328,
};

// Resource texts of the placeholders.
constexpr UINT IDS_SOUND_CD_LABEL = 8752;
constexpr UINT IDS_FLASH_LABEL = 192;
constexpr UINT IDS_FLASH_NOTE = 8753;

class ObjectSOUND : public PropertyCLASS<ObjectSOUND, UprightRECT> {
 public:
  ObjectSOUND();
  // A sound of a file with its times and tracks all 0.
  explicit ObjectSOUND(const char* soundFile);
  ~ObjectSOUND() override;

  static const PropertyRow PropertyTable[];

  void Assign(const ScriptBASE* source) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;

  int ControlType = 0;
  int Times = 1;
  int SoundType = 0;
  CString SoundFile;
  int StartTime = 0;
  int EndTime = 0;
  int StartTrack = 1;
  int EndTrack = 1;
  int BreakOnAct = 0;
  int HasCondition = 0;
  CString ExpCondition;
  int Iconic = 0;
  int SoundStates = 0;  // bit 0: on
  CString OnIconFile;
  CString OffIconFile;
  // The on and off icons' pictures: shared by copies, released with the
  // object; nothing in the player fills them.
  ImageBuffNODE* OnIcon = nullptr;
  ImageBuffNODE* OffIcon = nullptr;
};

class ObjectFRAME : public PropertyCLASS<ObjectFRAME, UprightRECT> {
 public:
  ObjectFRAME();
  // A box in pixels.
  ObjectFRAME(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ObjectFRAME() override;

  static const PropertyRow PropertyTable[];

  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;
  RECT GetBoundRect() override;

  // Band widths in 1/8 pixel.
  int OuterWidth = 8;
  int MidWidth = 24;
  int InnerWidth = 8;
  int HasBorder = 1;
  int Style = 0;  // 0 raised, otherwise sunken
  int FrameColor1 = 0xC0C0C0;
  int FrameColor2 = 0xC0C0C0;
  ObjectPTR<FillSTRUCT> OuterFill;
};

class ObjectFLASH : public PropertyCLASS<ObjectFLASH, UprightRECT> {
 public:
  ObjectFLASH();
  explicit ObjectFLASH(const char* fileName);

  static const PropertyRow PropertyTable[];

  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;
  RECT GetBoundRect() override;

  CString FileName;
  int AutoPlay = 1;
  int InitQuality = 2;
  int KeepRatio = 1;
};

// The two bands of a bevel of width w (1/8 pixel) inside box: the top-left
// one in colour a, the bottom-right one in colour b (device colours; 0 in the
// mask pass).
void FrameBevel(DeviceCONTEXT* device, const RECT& box, std::int32_t w, int maskPass, DWORD a, DWORD b);
// The light (each channel + 128, at most 255) and dark (each channel halved)
// shades of a stored colour word.
DWORD FrameLightShade(DWORD colour);
DWORD FrameDarkShade(DWORD colour);

ScriptBASE* CreatePageMediaObject(int classCode);
void RegisterPageMediaObjectClasses();
