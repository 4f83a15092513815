// What a title does when something happens: responses with their program
// text, effect list and link; the actions of an effect list; the motion
// settings of objects and pages; sounds, links and drag-and-drop settings.
// Each class is its property table (row order = stored order), its
// defaults and the objects it owns.
#pragma once

#include "title/ScriptBASE.h"

class CodeBUFFER;

class SimpleMOVE;
class SoundSCRIPT;
class EffectSCRIPT;
class LinkSCRIPT;
class FeedbackSCRIPT;

// Class codes of this family.
enum : int {
  CLS_SCRIPTBASE = 100,
  CLS_MENUITEM = 101,
  CLS_POPUPMENU = 102,
  CLS_GADGETITEM = 103,
  CLS_WINDOWSTYLE = 104,
  CLS_SOUNDSCRIPT = 105,
  CLS_MOTIONSCRIPT = 106,
  CLS_ENTERSCRIPT = 107,
  CLS_HOLDSCRIPT = 108,
  CLS_EXITSCRIPT = 109,
  CLS_SIMPLEOFFSET = 110,
  CLS_SIMPLEAPPEAR = 111,
  CLS_SIMPLEERASE = 112,
  CLS_SIMPLEFLASH = 113,
  CLS_SIMPLEMOVE = 114,
  CLS_SIMPLEEFFECT = 115,
  CLS_EFFECTSCRIPT = 116,
  CLS_LINKSCRIPT = 117,
  CLS_FEEDBACKSCRIPT = 118,
  CLS_KEYBOARDSCRIPT = 119,
  CLS_DRAGANDDROP = 120,
  CLS_TIMEACTION = 121,
  CLS_PALETTEUSE = 122,
  CLS_READUSE = 123,
  CLS_PAGESCRIPT = 125,
  CLS_OBJECTSCRIPT = 126,
  CLS_GRAPHFILLCELL = 127,
  CLS_CUSTOMCOLORSTRUCT = 128,
  CLS_FILLSTRUCT = 129,
  CLS_HOTTXT = 130,
  CLS_COMMANDSCRIPT = 131,
  CLS_SIMPLEDELAY = 132,
  CLS_SIMPLECOMMAND = 133,
  CLS_SIMPLEROTATE = 134,
  CLS_SHAPEGROUP = 301,
};

constexpr int kDefaultFlashColor = 0x0280FFFF;

class SoundSCRIPT : public PropertyCLASS<SoundSCRIPT, ScriptBASE> {
 public:
  SoundSCRIPT() = default;
  // A sound of that file played whole (no times or tracks).
  explicit SoundSCRIPT(const char* soundFile);
  static const PropertyRow PropertyTable[];

  int ControlType = 0;
  int Times = 1;
  int SoundType = 0;
  CString SoundFile;
  int StartTime = 0;
  int EndTime = 0;
  int StartTrack = 1;
  int EndTrack = 1;
  int NoBreak = 0;
  int HasCondition = 0;
  CString ExpCondition;
  int Iconic = 0;
  CString IconFile;
};

class MotionSCRIPT : public PropertyCLASS<MotionSCRIPT, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  int PathMode = 0;
  ObjectPTR<SimpleMOVE> MovePath;
  int Fade = 0;
  int Mode = 0;  // transition effect id
  int BlockRate = 2;
  int NeedSound = 0;
  ObjectPTR<SoundSCRIPT> Sound;
};

// Entering (class code 107) and leaving (109) motions.
class EnterSCRIPT : public PropertyCLASS<EnterSCRIPT, MotionSCRIPT> {
 public:
  static const PropertyRow PropertyTable[];

  int StartTime = 0;
  int During = 0;
};

class HoldSCRIPT : public PropertyCLASS<HoldSCRIPT, MotionSCRIPT> {
 public:
  static const PropertyRow PropertyTable[];

  int FlashMode = 0;
  int FlashColor = kDefaultFlashColor;
  int LimitTime = 0;
  int HoldTime = 30;
};

class LinkSCRIPT : public PropertyCLASS<LinkSCRIPT, ScriptBASE> {
 public:
  LinkSCRIPT();
  static const PropertyRow PropertyTable[];

  int Type = 0;
  CString PageName;
  int GotoState = 0;
  CString TitleName;
  int NewWindow = 0;
  CString ProgramName;
  int bWaitForEnd = 0;
  CString WWWAddress;
};

class FeedbackSCRIPT : public PropertyCLASS<FeedbackSCRIPT, ScriptBASE> {
 public:
  FeedbackSCRIPT() = default;
  ~FeedbackSCRIPT() override;
  static const PropertyRow PropertyTable[];

  int Order = 0;
  CString ProgramText;
  ObjectPTR<EffectSCRIPT> EffectScript;
  ObjectPTR<LinkSCRIPT> LinkScript;

  // The compiled program, made by the player on first run; never stored.
  CodeBUFFER* m_pCode = nullptr;
  // The program was stopped once for holding the title too long or for
  // lack of memory and that was reported; later such stops of it are not
  // reported again. Never stored.
  bool m_bHeldReported = false;
  // Frees compiled programs; installed by the script language.
  static void (*s_pfnFreeCode)(CodeBUFFER* code);
  void FreeCode();
};

class KeyboardSCRIPT : public PropertyCLASS<KeyboardSCRIPT, FeedbackSCRIPT> {
 public:
  static const PropertyRow PropertyTable[];

  int Key = 0;
  int OnlyOnce = 0;
  CString Remember;
  int UseKeyDown = 0;
};

class TimeACTION : public PropertyCLASS<TimeACTION, FeedbackSCRIPT> {
 public:
  static const PropertyRow PropertyTable[];

  int StartTime = 0;
  int Period = 0;
};

class CommandSCRIPT : public PropertyCLASS<CommandSCRIPT, FeedbackSCRIPT> {
 public:
  static const PropertyRow PropertyTable[];

  CString Command;
};

class DragAndDROP : public PropertyCLASS<DragAndDROP, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  int RangeMode = 0;
  ObjectPTR<SimpleMOVE> MoveRange;
  ObjectPTR<FeedbackSCRIPT> DragFeedback;
  ObjectPTR<FeedbackSCRIPT> DropFeedback;
};

class EffectSCRIPT : public PropertyCLASS<EffectSCRIPT, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  OwnedPTR<ScriptARRAY> Effects;  // SimpleEFFECTs (element code 115)
  int NeedSound = 0;
  int Concurrent = 0;
  ObjectPTR<SoundSCRIPT> Sound;
  int Repeatable = 0;
  int RepTimes = 1;
};

// One action of an effect list, held in its switch.
class SimpleEFFECT : public PropertyCLASS<SimpleEFFECT, ScriptBASE> {
 public:
  SimpleEFFECT();
  static const PropertyRow PropertyTable[];

  ScriptSWITCH Switch;
};

class SimpleOFFSET : public PropertyCLASS<SimpleOFFSET, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  CString ObjectName;
  int OffDx = 0;
  int OffDy = 0;
};

class SimpleAPPEAR : public PropertyCLASS<SimpleAPPEAR, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  CString ObjectName;
  int BringToTop = 0;
};

class SimpleERASE : public PropertyCLASS<SimpleERASE, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  CString ObjectName;
};

class SimpleFLASH : public PropertyCLASS<SimpleFLASH, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  CString ObjectName;
  int Mode = 0;
  int During = 20;
  int Times = 4;
  int FlashColor = kDefaultFlashColor;
};

class SimpleMOVE : public PropertyCLASS<SimpleMOVE, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  // Path points: Path holds (x0, y0, x1, y1, ...), CurveFlag one flag per
  // point; both exist together or not at all.
  int GetPathPointCount() const;
  bool GetPathPoint(int i, int& x, int& y) const;
  void InsertPathPoint(int i, int x, int y);
  void InsertMidPoint(int i);
  void RemovePathPoint(int i);
  void SetPathPointAt(int i, int x, int y);

  CString ObjectName;
  int Mode = 3;
  int Times = 1;
  int RotateOption = 0;
  int RotateSpeed = 1800;
  int Speed = 200;
  OwnedPTR<CDWordArray> Path;
  OwnedPTR<CDWordArray> CurveFlag;
};

class SimpleROTATE : public PropertyCLASS<SimpleROTATE, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  CString ObjectName;
  CString CenterObject;
  int RotateSpeed = 1800;
  int RotateTime = 0;
};

class SimpleDELAY : public PropertyCLASS<SimpleDELAY, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  int DelayTime = 10;
};

class SimpleCOMMAND : public PropertyCLASS<SimpleCOMMAND, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  CString PageName;
  CString Command;
  int bToOtherTitle = 0;
  CString TitleName;
};
