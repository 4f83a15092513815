/*
 * Describes the script and effect classes of a title as tables, one row per member with its type
 * tag, each table closed by QZ_END_ROWS. Besides the tables there is code for two classes.
 * FeedbackSCRIPT gives up its code buffer through a hook shared by the whole class. SimpleMOVE
 * edits a path held in two parallel arrays, Path with an x, y pair per point and CurveFlag with
 * one entry per point; its editing methods take their valid indices from GetPathPointCount and
 * must change both arrays together whenever points are added or removed.
 */
#include "title/ActionScripts.h"

const PropertyRow SoundSCRIPT::PropertyTable[] = {
    QZ_ROW(SoundSCRIPT, ControlType, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, Times, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, SoundType, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, SoundFile, PT_FILENAME, 0),
    QZ_ROW(SoundSCRIPT, StartTime, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, EndTime, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, StartTrack, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, EndTrack, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, NoBreak, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, HasCondition, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, ExpCondition, PT_STRING, 0),
    QZ_ROW(SoundSCRIPT, Iconic, PT_INT, 0),
    QZ_ROW(SoundSCRIPT, IconFile, PT_FILENAME, 0),
    QZ_END_ROWS};

SoundSCRIPT::SoundSCRIPT(const char* soundFile)
    : SoundFile(soundFile), StartTrack(0), EndTrack(0) {}

const PropertyRow MotionSCRIPT::PropertyTable[] = {
    QZ_ROW(MotionSCRIPT, PathMode, PT_INT, 0),
    QZ_OWNED_ROW(MotionSCRIPT, MovePath, CLS_SIMPLEMOVE, 0),
    QZ_ROW(MotionSCRIPT, Fade, PT_INT, 0),
    QZ_ROW(MotionSCRIPT, Mode, PT_INT, 0),
    QZ_ROW(MotionSCRIPT, BlockRate, PT_INT, 0),
    QZ_ROW(MotionSCRIPT, NeedSound, PT_INT, 0),
    QZ_OWNED_ROW(MotionSCRIPT, Sound, CLS_SOUNDSCRIPT, 0),
    QZ_END_ROWS};

const PropertyRow EnterSCRIPT::PropertyTable[] = {
    QZ_ROW(EnterSCRIPT, StartTime, PT_INT, 0),
    QZ_ROW(EnterSCRIPT, During, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow HoldSCRIPT::PropertyTable[] = {
    QZ_ROW(HoldSCRIPT, FlashMode, PT_INT, 0),
    QZ_ROW(HoldSCRIPT, FlashColor, PT_INT, 0),
    QZ_ROW(HoldSCRIPT, LimitTime, PT_INT, 0),
    QZ_ROW(HoldSCRIPT, HoldTime, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow LinkSCRIPT::PropertyTable[] = {
    QZ_ROW(LinkSCRIPT, Type, PT_INT, 0),
    QZ_ROW(LinkSCRIPT, PageName, PT_STRING, 0),
    QZ_ROW(LinkSCRIPT, GotoState, PT_INT, 0),
    QZ_ROW(LinkSCRIPT, TitleName, PT_STRING, 0x10001),
    QZ_ROW(LinkSCRIPT, NewWindow, PT_INT, 0x10001),
    QZ_ROW(LinkSCRIPT, ProgramName, PT_STRING, 0x10006),
    QZ_ROW(LinkSCRIPT, bWaitForEnd, PT_INT, 0x1000D),
    QZ_ROW(LinkSCRIPT, WWWAddress, PT_STRING, 0x1000A),
    QZ_END_ROWS};

// A new link's address is not empty but already holds the scheme, so a test for an empty string
// does not reveal an address that was never filled in.
LinkSCRIPT::LinkSCRIPT() : WWWAddress("http://") {}

// The code buffer m_pCode has no row; of the program, the table lists just ProgramText.
const PropertyRow FeedbackSCRIPT::PropertyTable[] = {
    QZ_ROW(FeedbackSCRIPT, Order, PT_INT, 0),
    QZ_ROW(FeedbackSCRIPT, ProgramText, PT_STRING, 0),
    QZ_OWNED_ROW(FeedbackSCRIPT, EffectScript, CLS_EFFECTSCRIPT, 0),
    QZ_OWNED_ROW(FeedbackSCRIPT, LinkScript, CLS_LINKSCRIPT, 0),
    QZ_END_ROWS};

// Shared by all FeedbackSCRIPT objects and null until it is set elsewhere; FreeCode tests it
// before calling.
void (*FeedbackSCRIPT::s_pfnFreeCode)(CodeBUFFER* code) = nullptr;

FeedbackSCRIPT::~FeedbackSCRIPT() { FreeCode(); }

// Clearing the pointer makes repeated calls harmless: the destructor may run after an explicit
// FreeCode without handing the same buffer to the hook twice.
void FeedbackSCRIPT::FreeCode() {
  if (m_pCode && s_pfnFreeCode) s_pfnFreeCode(m_pCode);
  m_pCode = nullptr;
}

const PropertyRow KeyboardSCRIPT::PropertyTable[] = {
    QZ_ROW(KeyboardSCRIPT, Key, PT_INT, 0),
    QZ_ROW(KeyboardSCRIPT, OnlyOnce, PT_INT, 0x1000B),
    QZ_ROW(KeyboardSCRIPT, Remember, PT_STRING, 0x1000B),
    QZ_ROW(KeyboardSCRIPT, UseKeyDown, PT_INT, 0x1000F),
    QZ_END_ROWS};

const PropertyRow TimeACTION::PropertyTable[] = {
    QZ_ROW(TimeACTION, StartTime, PT_INT, 0),
    QZ_ROW(TimeACTION, Period, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow CommandSCRIPT::PropertyTable[] = {
    QZ_ROW(CommandSCRIPT, Command, PT_STRING, 0),
    QZ_END_ROWS};

// Both feedback rows carry the same class tag, so only the member tells the drag script from the
// drop script.
const PropertyRow DragAndDROP::PropertyTable[] = {
    QZ_ROW(DragAndDROP, RangeMode, PT_INT, 0),
    QZ_OWNED_ROW(DragAndDROP, MoveRange, CLS_SIMPLEMOVE, 0),
    QZ_OWNED_ROW(DragAndDROP, DragFeedback, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(DragAndDROP, DropFeedback, CLS_FEEDBACKSCRIPT, 0),
    QZ_END_ROWS};

const PropertyRow EffectSCRIPT::PropertyTable[] = {
    QZ_OWNED_ROW(EffectSCRIPT, Effects, PT_SCRIPTARRAY, 0),
    QZ_ROW(EffectSCRIPT, NeedSound, PT_INT, 0),
    QZ_ROW(EffectSCRIPT, Concurrent, PT_INT, 0),
    QZ_OWNED_ROW(EffectSCRIPT, Sound, CLS_SOUNDSCRIPT, 0),
    QZ_ROW(EffectSCRIPT, Repeatable, PT_INT, 0x10031),
    QZ_ROW(EffectSCRIPT, RepTimes, PT_INT, 0x10031),
    QZ_END_ROWS};

const PropertyRow SimpleEFFECT::PropertyTable[] = {
    QZ_ROW(SimpleEFFECT, Switch, PT_SUBOBJECT, 0),
    QZ_END_ROWS};

SimpleEFFECT::SimpleEFFECT() : Switch(CLS_SIMPLEOFFSET) {}

const PropertyRow SimpleOFFSET::PropertyTable[] = {
    QZ_ROW(SimpleOFFSET, ObjectName, PT_STRING, 0),
    QZ_ROW(SimpleOFFSET, OffDx, PT_INT, 0),
    QZ_ROW(SimpleOFFSET, OffDy, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow SimpleAPPEAR::PropertyTable[] = {
    QZ_ROW(SimpleAPPEAR, ObjectName, PT_STRING, 0),
    QZ_ROW(SimpleAPPEAR, BringToTop, PT_INT, 0x10003),
    QZ_END_ROWS};

const PropertyRow SimpleERASE::PropertyTable[] = {
    QZ_ROW(SimpleERASE, ObjectName, PT_STRING, 0),
    QZ_END_ROWS};

const PropertyRow SimpleFLASH::PropertyTable[] = {
    QZ_ROW(SimpleFLASH, ObjectName, PT_STRING, 0),
    QZ_ROW(SimpleFLASH, Mode, PT_INT, 0),
    QZ_ROW(SimpleFLASH, During, PT_INT, 0),
    QZ_ROW(SimpleFLASH, Times, PT_INT, 0),
    QZ_ROW(SimpleFLASH, FlashColor, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow SimpleMOVE::PropertyTable[] = {
    QZ_ROW(SimpleMOVE, ObjectName, PT_STRING, 0),
    QZ_ROW(SimpleMOVE, Mode, PT_INT, 0),
    QZ_ROW(SimpleMOVE, Times, PT_INT, 0),
    QZ_ROW(SimpleMOVE, RotateOption, PT_INT, 0),
    QZ_ROW(SimpleMOVE, RotateSpeed, PT_INT, 0x10042),
    QZ_ROW(SimpleMOVE, Speed, PT_INT, 0),
    QZ_OWNED_ROW(SimpleMOVE, Path, PT_INTARRAY, 0),
    QZ_OWNED_ROW(SimpleMOVE, CurveFlag, PT_INTARRAY, 0),
    QZ_END_ROWS};

int SimpleMOVE::GetPathPointCount() const {
  // The other methods rely on this zero: an index below the count proves that both arrays exist,
  // so they use them without a null test.
  if (!Path || !CurveFlag) return 0;
  // A damaged file may hold arrays that disagree: count the points both
  // arrays can answer for.
  int byFlags = static_cast<int>(CurveFlag->GetSize());
  // The division drops an unpaired last coordinate: 7 values make 3 points, and with 5 flags the
  // count is 3.
  int byCoords = static_cast<int>(Path->GetSize()) / 2;
  return byFlags < byCoords ? byFlags : byCoords;
}

// On a bad index x and y stay untouched. Coordinates are stored as DWORD, and the cast back to int
// restores negative ones.
bool SimpleMOVE::GetPathPoint(int i, int& x, int& y) const {
  if (i < 0 || i >= GetPathPointCount()) return false;
  x = static_cast<int>(Path->GetAt(2 * i));
  y = static_cast<int>(Path->GetAt(2 * i + 1));
  return true;
}

void SimpleMOVE::InsertPathPoint(int i, int x, int y) {
  if (!Path) Path.reset(new CDWordArray);
  if (!CurveFlag) CurveFlag.reset(new CDWordArray);
  int count = GetPathPointCount();
  // Any index out of range means append. The common count is used rather than either array's own
  // size, so the new pair and its flag land at the same point number even if the lengths differ.
  if (i < 0 || i > count) i = count;
  // y goes in first because x, inserted at the same slot, pushes it up by one: adding (7, 9) at i
  // = 1 to 1, 2, 3, 4 gives 1, 2, 9, 3, 4 and then 1, 2, 7, 9, 3, 4.
  Path->InsertAt(2 * i, static_cast<DWORD>(y));
  Path->InsertAt(2 * i, static_cast<DWORD>(x));
  CurveFlag->InsertAt(i, static_cast<DWORD>(0));
}

void SimpleMOVE::InsertMidPoint(int i) {
  int count = GetPathPointCount();
  if (i < 0 || i >= count || count < 2) return;
  int a = i, b = i + 1, at = i + 1;
  // The last point has no successor, so the segment before it is halved instead. With 3 points and
  // i = 2, the middle of points 1 and 2 is inserted at 2 and the old last point becomes 3.
  if (i == count - 1) {
    a = i - 1;
    b = i;
    at = i;
  }
  int x0, y0, x1, y1;
  // Both indices are in range by now, so the results need no test and all four values are set.
  GetPathPoint(a, x0, y0);
  GetPathPoint(b, x1, y1);
  // The sum is taken in 64 bits because two large coordinates could overflow an int. Halves are
  // cut toward zero: -3 and 0 give -1.
  InsertPathPoint(at, static_cast<int>((static_cast<long long>(x0) + x1) / 2),
                  static_cast<int>((static_cast<long long>(y0) + y1) / 2));
}

void SimpleMOVE::RemovePathPoint(int i) {
  if (i < 0 || i >= GetPathPointCount()) return;
  Path->RemoveAt(2 * i, 2);
  CurveFlag->RemoveAt(i);
  // Removing the last flag drops both arrays, which returns the path to the null state that
  // InsertPathPoint starts from.
  if (CurveFlag->GetSize() == 0) {
    Path.reset();
    CurveFlag.reset();
  }
}

// Moves a point in place and leaves its curve flag alone. Unlike InsertPathPoint, it ignores an
// index out of range instead of appending.
void SimpleMOVE::SetPathPointAt(int i, int x, int y) {
  if (i < 0 || i >= GetPathPointCount()) return;
  Path->SetAt(2 * i, static_cast<DWORD>(x));
  Path->SetAt(2 * i + 1, static_cast<DWORD>(y));
}

const PropertyRow SimpleROTATE::PropertyTable[] = {
    QZ_ROW(SimpleROTATE, ObjectName, PT_STRING, 0),
    QZ_ROW(SimpleROTATE, CenterObject, PT_STRING, 0),
    QZ_ROW(SimpleROTATE, RotateSpeed, PT_INT, 0),
    QZ_ROW(SimpleROTATE, RotateTime, PT_INT, 0),
    QZ_END_ROWS};

// There is no ObjectName row here, since a delay is described by its time alone.
const PropertyRow SimpleDELAY::PropertyTable[] = {
    QZ_ROW(SimpleDELAY, DelayTime, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow SimpleCOMMAND::PropertyTable[] = {
    QZ_ROW(SimpleCOMMAND, PageName, PT_STRING, 0),
    QZ_ROW(SimpleCOMMAND, Command, PT_STRING, 0),
    QZ_ROW(SimpleCOMMAND, bToOtherTitle, PT_INT, 0),
    QZ_ROW(SimpleCOMMAND, TitleName, PT_STRING, 0),
    QZ_END_ROWS};
