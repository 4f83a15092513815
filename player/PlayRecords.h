// Run-time records of a playing title. The document's page tree is never
// touched while a title plays: every shown object gets a PlayNODE holding a
// private clone of the object, every shown page a PlayPAGE layer, and every
// running effect list, history entry and queued page command a record of its
// own. All are list nodes (allocated zero-filled) owned by their typed lists.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/afx/String.h"
#include "platform/win32/Types.h"
#include "title/VirLIST.h"

class CodeBUFFER;
class CShockwaveFlash;
class DragAndDROP;
class DrawOBJ;
class EffectSCRIPT;
class FeedbackSCRIPT;
class LinkSCRIPT;
class MovingTRACK;
class ObjectNODE;
class ObjectSCRIPT;
class PageNODE;
class PlayFRAME;
class ScriptBASE;
class SimpleEFFECT;
class SimpleMOVE;

class MciNODE;
class PlayNODE;
class PlayPAGE;
class PlayPageLIST;
struct MoveINFO;
struct DragINFO;

// Class codes of the title objects the player treats apart.
enum : int {
  CLS_GROUP_OBJECT = 301,
  CLS_LINE_OBJECT = 303,
  CLS_POLYLINE_OBJECT = 304,
  CLS_TEXTFRAME_OBJECT = 320,
  CLS_PICTURE_OBJECT = 322,
  CLS_SOUND_OBJECT = 323,
  CLS_ANIMATION_OBJECT = 324,
  CLS_VIDEO_OBJECT = 325,
  CLS_BUTTON_OBJECT = 326,
  CLS_FRAME_OBJECT = 327,
  CLS_FLASH_OBJECT = 328,
};

// PlayNODE flags.
enum : DWORD {
  PN_SHOWN = 0x0001,            // drawn and hit-tested
  PN_ENTER_SOUND = 0x0004,      // its enter sound is still to start
  PN_FLASH_HIDDEN = 0x0008,     // hidden for a flash phase
  PN_FLASH_INVERTED = 0x0010,   // drawn inverted for a flash phase
  PN_TWINKLE = 0x0020,          // twinkle marks drawn at its corners
  PN_MEDIA_HELD = 0x0040,       // its medium ended and holds its last frame
  PN_EXIT_SOUND = 0x0080,       // its exit sound is still to start
  PN_MOUSE = 0x0100,            // has mouse responses
  PN_HOT_TEXT = 0x0200,         // text frame with hot text
  PN_RELEASING = 0x0400,        // out of the shown list, queued for release
  PN_NOTHING_TO_DRAW = 0x0800,  // has no image
  PN_DRAW_STRAIGHT = 0x1000,    // drawn straight into the page, not through cached bitmaps
  PN_HOLLOW = 0x2000,           // clicks pass through to objects below
};

// PlayNODE states in the enter-hold-leave cycle.
enum : int {
  PS_NEW = -1,
  PS_APPEARING = 0,
  PS_HOLDING = 1,
  PS_DISAPPEARING = 2,
};

// Duration of a state, move or rotation without end.
constexpr DWORD kUnlimitedTime = 0x7FFFFFFF;
// Media handle of a node with nothing open.
constexpr UINT kNoMediaHandle = 0xFFFF;

// MciNODE media flags.
enum : BYTE {
  MF_CONDITION_HOLDS = 0x01,  // the sound's condition holds (may play)
  MF_FLASH_PAUSED = 0x02,     // the Flash control was stopped by the pause of all media
};

// Media kinds of an MciNODE: the animation kind of animations and videos,
// the channel of sounds.
enum : int {
  MK_NONE = -1,
  MK_FLC = 0,
  MK_GIF = 1,
  MK_AVI = 2,
  MK_MOV = 3,
  MK_MPG = 4,
  MK_WAVE_CHANNEL = 0,
  MK_MIDI_CHANNEL = 1,
  MK_MPEG_CHANNEL = 2,
  MK_CD_CHANNEL = 3,
};

// Event codes looked up in an object's responses.
enum : int {
  EV_LBUTTONDOWN = 0x201,
  EV_LBUTTONUP = 0x202,
  EV_LBUTTONDBLCLK = 0x203,
  EV_RBUTTONDOWN = 0x204,
  EV_CURSOR_ENTER = 0x500,
  EV_CURSOR_LEAVE = 0x501,
  EV_DRAG = 0x502,
  EV_DROP = 0x503,
  EV_BUTTON_ON = 0x504,
  EV_BUTTON_OFF = 0x505,
  EV_ANIM_END = 0x506,
  EV_SOUND_END = 0x507,
};

// A move along a track, stepped by PlayFRAME::StepMove.
struct MoveINFO {
  MoveINFO() = default;
  ~MoveINFO();
  MoveINFO(const MoveINFO&) = delete;
  MoveINFO& operator=(const MoveINFO&) = delete;

  MovingTRACK* m_pTrack = nullptr;  // owned
  int m_nHalfWidth = 0;             // half the object's pixel box
  int m_nHalfHeight = 0;
  DWORD m_nStart = 0;                    // play-clock start
  DWORD m_nDuration = kUnlimitedTime;    // ms of one pass; unlimited without a path
  int m_nSpeed = 0;                      // pixels per second
  int m_nTimes = 0;                      // passes
  int m_nMode = 0;                       // SimpleMOVE Mode
  int m_nRotateOption = 0;               // SimpleMOVE RotateOption
  double m_fRotateSpeed = 0;             // radians per second: RotateSpeed x 0.1 x pi / 180
  double m_fLastAngle = 0;               // the angle the stepper applied last
};

// Drag settings of a node whose object can be dragged.
struct DragINFO {
  DragINFO() = default;
  ~DragINFO();
  DragINFO(const DragINFO&) = delete;
  DragINFO& operator=(const DragINFO&) = delete;

  PlayNODE* m_pNode = nullptr;
  int m_nRangeMode = 0;             // 0 free, 1 inside m_rcRange, 2 along m_pTrack
  MovingTRACK* m_pTrack = nullptr;  // owned
  int m_nHalfWidth = 0;
  int m_nHalfHeight = 0;
  RECT m_rcRange{};                 // normalised
  FeedbackSCRIPT* m_pDragResponse = nullptr;
  FeedbackSCRIPT* m_pDropResponse = nullptr;
};

// The state of a rotate action: the object circles its centre node.
struct RotateINFO {
  PlayNODE* m_pCenter = nullptr;  // null once the centre node was freed
  double m_fRadius = 0;           // pixels from the centre object to the object
  double m_fBaseAngle = 0;        // radians, VectorAngle of that vector
  DWORD m_nStart = 0;
  DWORD m_nDuration = kUnlimitedTime;  // RotateTime x 100 ms; unlimited for RotateTime 0
  double m_fSpeed = 0;                 // RotateSpeed x 0.1 x pi / 180
  double m_fLastAngle = 0;             // the angle the stepper applied last
};

// The conditions of a play node whose failure has been reported.
// Which failures of a node's conditions were reported; a condition stopped
// because it ran too long or out of memory is not evaluated again (it
// counts as false).
enum ConditionREPORTED : BYTE {
  CR_INTERACTION = 0x01,
  CR_SOUND = 0x02,
  CR_INTERACTION_STOPPED = 0x04,
  CR_SOUND_STOPPED = 0x08
};

// What painting worked out from the cached bitmaps of a node's object, in
// the image's pixels, kept for the bitmaps of the serial only: the box both
// bitmaps hold, the one rectangle the mask is drawn on in it when it is
// drawn on exactly one (all of the box without a mask), and for a mask
// drawn otherwise the cover last found within a part of the box.
struct CoverMEMO {
  std::uint64_t serial = 0;  // the object's BitmapSerial
  HBITMAP image = nullptr;
  HBITMAP mask = nullptr;
  RECT held{};
  RECT drawn{};  // empty when the mask is not drawn on exactly one rectangle
  RECT part{};
  bool inner = false;
  RECT cover{};
  bool exact = false;  // the mask is drawn on the cover only within the part
};

// One shown object.
class PlayNODE : public ListNODE {
 public:
  PlayNODE();
  ~PlayNODE() override;
  ListNODE* Clone() override { return nullptr; }
  // The node as a medium's node; null for any other node. Asked on every
  // tick for each shown node, so a stored answer rather than a type search.
  virtual MciNODE* AsMediaNode() { return nullptr; }

  // The clone's object, drawing object and settings (null without a copy).
  ScriptBASE* GetObject() const;
  DrawOBJ* GetDrawObject() const;
  ObjectSCRIPT* GetObjectScript() const;
  // The class code of the object shown (the copy's, else the title node's).
  int GetClassCode() const;
  // Makes the private clone of the title node; false when cloning failed.
  bool MakeCopy(ObjectNODE* titleNode);

  DWORD m_nFlags = 0;
  PlayPAGE* m_pLayer = nullptr;
  ObjectNODE* m_pTitleNode = nullptr;
  ObjectNODE* m_pCopy = nullptr;  // owned
  int m_nState = PS_NEW;
  DWORD m_nStart = 0;             // play-clock time at which the state began
  DWORD m_nDuration = 0;          // ms; kUnlimitedTime = unlimited
  MoveINFO* m_pMove = nullptr;    // owned
  DragINFO* m_pDrag = nullptr;    // owned
  BYTE m_nTwinkleCorner = 0;      // 0, 1 or 2
  BYTE m_nTwinkleStep = 0;        // 0 to 9
  DWORD m_nTwinkleColor = 0;
  CodeBUFFER* m_pCondition = nullptr;  // compiled InterActCondition; owned
  // The last result of the InterActCondition; 0 makes every response
  // lookup of the node find nothing.
  int m_nInteractEnabled = 1;
  // Conditions of the node whose failure was reported (ConditionREPORTED
  // bits): a failing
  // condition is evaluated every tick but reported once.
  BYTE m_nConditionsReported = 0;
  // Kept by painting from one paint to the next.
  CoverMEMO m_Cover;
};

// A play node of a medium: sound, animation, video, Flash movie or the sound
// of an action.
class MciNODE : public PlayNODE {
 public:
  MciNODE();
  ~MciNODE() override;
  MciNODE* AsMediaNode() override { return this; }

  // Before each start: state, start, kind, handle, counters and the paused
  // Flash mark back to their start values.
  void ResetMedia();

  int m_nMediaKind = MK_NONE;
  UINT m_nMediaHandle = kNoMediaHandle;
  int m_nPlayCount = 0;
  int m_nHeldFrame = 0;
  DWORD m_nPassStart = 0;          // tick count at which the latest pass of the media began
  RECT m_rcFrame{};                // area the built-in players changed since the last paint
  int m_bWindowed = 0;             // plays in a window of its own
  DWORD m_nWriteBack = 0;          // kept up to date by the streaming-media library
  CShockwaveFlash* m_pFlash = nullptr;
  CodeBUFFER* m_pSoundCondition = nullptr;  // owned
  BYTE m_nMediaFlags = MF_CONDITION_HOLDS;
  // The copy's object, or for the sound of an action a temporary sound
  // object owned by the node (then m_pCopy is null).
  ScriptBASE* m_pSettings = nullptr;
};

// The node as a medium's node; null for a null node and any other node.
inline MciNODE* AsMedia(PlayNODE* node) { return node ? node->AsMediaNode() : nullptr; }

// A response due at a time on a page (TimeActions).
struct TimedEVENT {
  DWORD m_nDue = 0;
  DWORD m_nPeriod = 0;
  int m_nFired = -1;
  FeedbackSCRIPT* m_pResponse = nullptr;
  // A periodic response that has run comes due again no earlier than the
  // first look at the table after its run (set then).
  bool m_bRan = false;
  DWORD m_nLookedAfterRun = 0;
};

// How often a key response of the page has run.
struct KeyCOUNT {
  int m_nKey = 0;
  int m_nCount = 0;
};

// One shown page (a page layer).
class PlayPAGE : public ListNODE {
 public:
  PlayPAGE() = default;
  ~PlayPAGE() override;
  ListNODE* Clone() override { return nullptr; }

  // Makes the layer show the page: loads the page's content when it is not
  // in memory (and unloads it with the layer), drops the compiled programs
  // of its key, time and command responses so that they compile again, and
  // makes the key table. False when the content could not be read (the
  // layer then shows the page empty).
  bool SetPage(PageNODE* page, int pageState);
  // Objects whose state mask has bit (page state & 31) set stay hidden.
  bool IsObjectHidden(DWORD stateMask) const { return (stateMask >> (m_nPageState & 31)) & 1; }
  // The sub-layer list, made on first use.
  PlayPageLIST* SubLayers();

  PageNODE* m_pPage = nullptr;
  PlayPageLIST* m_pOwner = nullptr;
  PlayPageLIST* m_pSubLayers = nullptr;  // owned; the last is the most recently opened
  DWORD m_nHoldDeadline = 0;             // kUnlimitedTime once its auto-link ran
  CString m_strPath;
  int m_nPageState = 0;
  std::vector<TimedEVENT> m_aTimed;
  std::vector<KeyCOUNT> m_aKeys;
  int m_bContentLoaded = 0;
};

// A saved shape of the shown layers (history).
struct PageSTATE {
  enum : int { ONE_LAYER = 1, KIND_ONLY = 2, LAYER_TREE = 3 };
  int m_nKind = 0;
  PageNODE* m_pPage = nullptr;
  int m_nPageState = 0;
  std::vector<PageSTATE> m_aChildren;  // LAYER_TREE: one per sub-layer
};

class HistoryNODE : public ListNODE {
 public:
  ListNODE* Clone() override { return nullptr; }

  PageSTATE m_State;
  PageNODE* m_pPage = nullptr;  // the page entered
};

// One action of a running effect list.
struct EffectSTEP {
  SimpleEFFECT* m_pAction = nullptr;  // element of the effect copy; null when it is no action
  int m_nTargetCount = 0;             // 0 or 1
  PlayNODE* m_pTarget = nullptr;
  MoveINFO* m_pMove = nullptr;        // owned
  RotateINFO* m_pRotation = nullptr;  // owned
  DWORD m_nStart = 0;                 // when a flash or delay began
  int m_bBegun = 0;
  int m_bDone = 0;
};

// One running effect list.
class EffectNODE : public ListNODE {
 public:
  EffectNODE() = default;
  ~EffectNODE() override;
  ListNODE* Clone() override { return nullptr; }

  // Takes deep copies of the response's effect list and link and makes one
  // empty step per action.
  void SetResponse(FeedbackSCRIPT* response);
  int GetStepCount() const { return static_cast<int>(m_aSteps.size()); }
  // Gives every step its action of the effect copy (one step per action),
  // for lists made without SetResponse.
  void BindActions();
  // Clears every reference to node (step targets, rotation centres).
  void ForgetNode(const PlayNODE* node);

  PlayPAGE* m_pLayer = nullptr;
  std::vector<EffectSTEP> m_aSteps;
  int m_nRepeat = 0;                         // completed rounds
  FeedbackSCRIPT* m_pResponse = nullptr;     // identifies the list; not owned
  EffectSCRIPT* m_pEffect = nullptr;         // owned
  LinkSCRIPT* m_pLink = nullptr;             // owned; followed when the list ends
};

// Page commands queued at once at most: they wait while any effect list
// runs, and one that repeats without end must not pile them up.
constexpr int kMaxQueuedCommands = 1024;

// Actions one script run collects at most, and effect lists running at
// once at most that a script may add to (the lists are stepped in turn, one
// a tick, so each of many would move seldom): a script that makes actions
// in a loop must not pile them up. What comes past either bound is left
// out.
constexpr int kMaxScriptActions = 1024;
constexpr int kMaxRunningEffectLists = 64;

// A queued page command.
class CommandNODE : public ListNODE {
 public:
  ListNODE* Clone() override { return nullptr; }

  PageNODE* m_pTarget = nullptr;
  CString m_strCommand;
};

class PlayLIST : public NodeLIST<PlayNODE> {};
class MciLIST : public NodeLIST<MciNODE> {};
class PlayPageLIST : public NodeLIST<PlayPAGE> {};
class HistoryLIST : public NodeLIST<HistoryNODE> {};
class CommandLIST : public NodeLIST<CommandNODE> {};

class EffectLIST : public NodeLIST<EffectNODE> {
 public:
  // Unlinks the node (not freed), moving the cursor past it.
  void RemoveEffect(EffectNODE* node);
  // Takes out and deletes every effect list running in the layer.
  void DeleteLayerEffects(const PlayPAGE* layer);
  // Clears every reference to a play node that is about to be freed.
  void ForgetNode(const PlayNODE* node);

  EffectNODE* m_pCursor = nullptr;  // the node to step next, or null
};

// The response of an event for a node, or null.
FeedbackSCRIPT* FindObjectResponse(int eventCode, const PlayNODE* node);
// The window rectangle to repaint for the node (empty when it has nothing
// to draw and no twinkle marks).
RECT GetNodeUpdateRect(const PlayNODE* node);
// The creation-time tests on the copy's object; shown 1 sets the shown bit,
// 0 clears it, other values leave it.
void SetNodeCapabilities(PlayFRAME* view, PlayNODE* node, int shown);
// 1 when an effect list of that response runs.
int IsEffectRunning(const EffectLIST* list, const FeedbackSCRIPT* response);
// Drag settings of the node's object, or null when it cannot be dragged.
DragINFO* MakeDragInfo(PlayNODE* node);


// The object tests behind SetNodeCapabilities, one per flag.
bool ObjectHasImage(int classCode, ScriptBASE* object);
bool ObjectDrawnStraight(int classCode, ScriptBASE* object);
bool ObjectIsHollow(int classCode, ScriptBASE* object);
bool ObjectHasMouseResponses(const ObjectSCRIPT* settings, int classCode);

// What the tests ask of a drawing object (null: nothing): the fill's Type
// (0 without a fill), a pen or line ends, its box and bounding box in pixels.
int DrawObjectFillType(DrawOBJ* object);
bool DrawObjectHasOutline(DrawOBJ* object);
RECT DrawObjectPixelRect(DrawOBJ* object);
RECT DrawObjectBoundRect(DrawOBJ* object);

// Compiles an InterActCondition as an expression for a node, reporting
// errors itself; answers the code or null. Installed by the view while the
// script engine plays; without it conditions stay uncompiled.
using ConditionCOMPILER = CodeBUFFER* (*)(PlayFRAME* view, PlayNODE* node, const char* text);
void SetConditionCompiler(ConditionCOMPILER compiler);
