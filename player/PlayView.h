// PlayFRAME: the window in which one title plays. It owns the run-time state
// of the title (page layers, play nodes, media channels and lists, effect
// lists, history, command queue, the off-screen screen image, the title menu
// and the script engine objects). Its methods are spread over the player's
// files: window set-up, start and tear-down here; the tick in Tick.cpp;
// painting in PagePaint.cpp; page entry in PageEntry.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/View.h"
#include "player/PlayClock.h"
#include "platform/win32/Types.h"

class VelmoraDoc;
class PageNODE;
class ObjectNODE;
class PlayNODE;
class DrawOBJ;
class MciNODE;
class VirLIST;
class ListNODE;
class PlayLIST;
class MciLIST;
class PlayPAGE;
class PlayPageLIST;
class HistoryLIST;
class EffectLIST;
class CommandLIST;
struct PaintPLAN;
class PaintCACHE;
struct PaintCacheFREE {
  void operator()(PaintCACHE* cache) const;
};
// A paint cache, made with the view before a title can take the memory, so
// that no paint has to make one.
std::unique_ptr<PaintCACHE, PaintCacheFREE> NewPaintCache();
class MySystemCONTEXT;
class GlobalCONTEXT;
class ScriptSCANNER;
class ScriptRUNNER;
class CodeBUFFER;
class WinDC;
struct EnterPAGE;

// What a script error report falls back to when memory runs out while it
// is made or shown: the caption and the out-of-memory text in the title
// encoding for a box, and one line of them in UTF-8 for standard error. Made
// while a title starts, when memory is there.
struct ScriptErrorFALLBACK {
  char caption[128] = {};
  char text[256] = {};
  char utf8[640] = {};
};
void PrepareScriptErrorFallback();

class PlayFRAME;
class FeedbackSCRIPT;
class MenuITEM;
class LinkSCRIPT;
class WindowSTYLE;
struct PageSTATE;
class SimpleEFFECT;
class SoundSCRIPT;
class EffectNODE;
struct EffectSTEP;
struct MoveINFO;
struct RotateINFO;

// Message the application's idle handler sends to every registered play view.
constexpr UINT WM_PLAY_IDLE = 0x600;
// The tick's timer id and period.
constexpr UINT_PTR kTickTimerId = 150;
constexpr UINT kTickPeriodMs = 20;
constexpr int kMaxHoveredNodes = 100;
// Resource texts of the play view.
constexpr UINT IDS_SCRIPT_ERROR_FORMAT = 16130;
constexpr UINT IDS_SCRIPT_ERROR_CAPTION = 16129;
constexpr UINT IDS_WARNING_CAPTION = 8576;
constexpr UINT IDS_PUBLIC_FUNCTION_FAILED = 9025;
constexpr UINT IDS_TITLE_SCRIPT_COMPILE = 16131;
constexpr UINT IDS_TITLE_SCRIPT_RUN = 16132;

// The full-screen black window behind a play window whose title asks for a
// black screen.
class BlackWND : public CWnd {
 public:
  PlayFRAME* m_pFrame = nullptr;
  // The frame's pointer to this window goes with the window, so the frame
  // never touches a destroyed backdrop; a backdrop destroyed from outside
  // then deletes itself.
  void OnClose();
  void OnDestroy();
  void PostNcDestroy() override;
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

 private:
  bool m_bDeleteSelf = false;
};

using PlayerDestroyCALLBACK = void (*)();
using TitleLookupCALLBACK = VelmoraDoc* (*)(const char* path);

// What the player needs of the application: its idle-window list and the
// seven dither brushes of fades, made at start-up. The application installs
// them; without them a view runs on its timer alone and fades draw plain.
struct PlayerHOST {
  int (*addIdleWindow)(HWND) = nullptr;
  int (*removeIdleWindow)(HWND) = nullptr;
  // The application's idle handler once (count 0), which ticks every view.
  void (*runIdle)() = nullptr;
  // Told when a view that has paged through its title (its history is not
  // empty) closes, with the document and the number of history entries.
  void (*playerClosed)(VelmoraDoc* doc, int count) = nullptr;
  HBRUSH fadeBrushes[7] = {};
};
PlayerHOST& ThePlayerHost();

class PlayFRAME : public CScrollView {
  DECLARE_DYNCREATE(PlayFRAME)

 public:
  PlayFRAME();
  ~PlayFRAME() override;

  // ---- window set-up, start, tear-down
  int InitPlayer(CWnd* parent, VelmoraDoc* doc, int ownsDoc, PlayerDestroyCALLBACK onDestroy,
                 TitleLookupCALLBACK lookup);
  void StartTitle(PageNODE* page, int pageState);
  void OnDestroy();
  void StopAllMedia();
  void PauseAllMedia();
  void ResumeAllMedia();
  void RegisterOpenTitle();
  void UnregisterOpenTitle();
  int ReportScriptError(const char* context, int line, int status);
  int WarnAndAskClose(const char* text);
  // Says that memory ran out with the short text made at the start (a box,
  // else standard error): it needs no memory of its own.
  void ReportMemoryShortage();
  int IsPointOnNode(PlayNODE* node, POINT client);
  PlayNODE* FindNodeAtPoint(POINT client);
  // Conversions between client (device) and logical coordinates through a
  // client device context prepared by OnPrepareDC; a rectangle converted to
  // device coordinates comes back normalised.
  void ClientToLogical(POINT* point);
  void LogicalToClient(POINT* point);
  void ClientToLogical(RECT* rect);
  void LogicalToClient(RECT* rect);
  // Prepares an attached device context as the view's own.
  void PrepareAttachedDC(CDC* dc, HDC hdc);

  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Every message of the view passes here: a close asked for while one of
  // the view's handlers is on the stack (a handler that waits dispatches
  // messages) waits until the outermost one has returned, and from the
  // moment a close begins no message reaches the handlers, so nothing walks
  // what the tear-down frees.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Whether the window is closing: a close was asked for or the tear-down
  // runs; scripts and waits end when it is.
  int IsClosing() const { return m_bClosing; }
  // A window destroyed while a handler of the view is on the stack (a loop
  // that waits, seeing the window go) keeps its object until that handler
  // has returned into it.
  void PostNcDestroy() override;
  void OnPrepareDC(CDC*, CPrintInfo* = nullptr) override {}
  void OnInitialUpdate() override {}
  void OnUpdate(CView*, LPARAM, CObject*) override {}
  void OnDraw(CDC*) override {}

  // ---- play clock
  DWORD GetPlayTime() const { return m_Clock.GetPlayTime(); }
  // Pauses or resumes the view's clock and media.
  void TogglePause();

  // ---- tick
  LRESULT OnPlayIdle(WPARAM, LPARAM);
  void OnTimer(UINT_PTR id);
  // Runs the tick now when a page entered has not been stepped yet, so
  // that input read before the tick's timer meets the page as shown.
  void StepEnteredPage();
  void StepAll(DWORD t, RECT* rect);
  void AddDirtyRect(const RECT& r);
  // Adds r to the dirty slots and to a stepper's running rectangle.
  void MarkDirty(const RECT& r, RECT* running);
  void ClearDirtyRects();
  void RepaintRect(const RECT& r);
  // True when no tick can change anything before a message arrives or the
  // play time `due` comes (when `timed`: a hold time ends, a timed response
  // is due): nothing enters, leaves, moves, flashes or plays, and no
  // condition is asked (Stepping.cpp).
  bool HasNothingToStep(bool* timed, DWORD* due);
  // The media steppers (sound channels, windowed animations, Flash, in-page
  // media), in their order in the tick.
  void StepMedia(DWORD t, RECT* rect);
  // Puts a sound, windowed video or Flash item of an entering page into its
  // channel or list at t; 0 when it refuses (the caller frees the node).
  int StartMediaItem(MciNODE* node, DWORD t);

  // ---- painting
  void OnPaint();
  void PaintRect(HDC windowDc, const RECT& r);
  // What painting kept of earlier paints is dropped (a new title).
  void ForgetPaints();
  // The shown nodes a paint of the area composes and what their images
  // cover; savedScreen when an entering page's saved screen is drawn at its
  // layer.
  void PlanLayers(const RECT& clip, int savedScreen, PaintPLAN& plan);
  // bottomKept: the screen image keeps the bottom item's image, which is
  // copied only where it is dirty.
  void DrawLayers(WinDC* target, WinDC* image, WinDC* mask, const RECT& clip, DWORD t, const PaintPLAN& plan,
                  bool bottomKept = false);
  // object: the node's drawing object; box: where its image goes (its
  // bounding pixel box, a picture's cut to its cached image). hints: flags
  // from DrawLayers saying what it knows of the DC; copyOnly: the client
  // rectangle the node's mask is drawn on exactly within the painted area,
  // where its cached image is copied instead.
  void DrawNode(WinDC* target, WinDC* image, WinDC* mask, PlayNODE* node, DrawOBJ* object, const RECT& box, DWORD t,
                int hints = 0, const RECT* copyOnly = nullptr);
  void DrawNodeImage(WinDC* target, WinDC* image, WinDC* mask, int x, int y, int w, int h, PlayNODE* node,
                     DrawOBJ* object, const RECT& box, HBRUSH tint, int sx, int sy, int sw, int sh, int hints = 0,
                     const RECT* copyOnly = nullptr);
  void DrawPageTransition(WinDC* target, HDC pictureDc, WinDC* image, DWORD t, EnterPAGE* e, int hide);
  void LoadNodeImages(PlayNODE* node, int onlyIfMissing);
  HBITMAP SnapshotScreen();
  // The picture of the page being entered over its area: the screen image
  // with the shown items drawn on it.
  HBITMAP MakeEnteringPicture(EnterPAGE* entering);
  // Paints the entering picture again from what `from` shows over its area
  // now, with the shown items drawn on it.
  void ComposeEnteringPicture(HDC from, EnterPAGE* entering);

  // ---- media-node factories (PlayRecords.cpp): a media node with the
  // private copy of the object and the creation-time tests run (shown as
  // SetNodeCapabilities takes it). An animation whose file kind is unknown,
  // or whose starting frame cannot be made, gets no node. A video releases
  // the copy's first frame and, without the streaming-media service, may not
  // be overlaid; a video that is not overlaid and a Flash movie play in
  // windows of their own.
  MciNODE* CreateAnimNode(ObjectNODE* titleNode, int shown);
  MciNODE* CreateVideoNode(ObjectNODE* titleNode, int shown);
  MciNODE* CreateFlashNode(ObjectNODE* titleNode, int shown);

  // ---- page entry
  // 1 when the page entered at once, 2 when it takes time, 0 when it could
  // not be entered (memory ran out; nothing of it was kept).
  int EnterPage(PageNODE* page, int pageState, int mode, PlayPAGE* given, int* totalTime, DWORD closeStart,
                PlayPAGE** newLayer, RECT* outRect);
  // Frees what a page entry made before memory ran out: the node being made,
  // the items, the entry and its layer with the media waiting for it.
  void AbandonEntering(PlayPAGE* layer, EnterPAGE* entering, PlayNODE* node);
  PlayNODE* FindPlayNode(ObjectNODE* object, int shownOnly);
  // The same lookup by the title object's name (byte for byte).
  PlayNODE* FindPlayNodeByName(const char* name, int shownOnly);
  MciNODE* FindWaitingMedia(ObjectNODE* object, int detach);
  void StopPlayNode(PlayNODE* node);
  static PlayPAGE* FindLayerOfPage(PlayPageLIST* list, PageNODE* page);
  static int IsLayerInTree(PlayPageLIST* list, PlayPAGE* layer);
  static int PageNeedsNoEnterTime(PageNODE* page);

  // ---- page layers (PageLayers.cpp)
  int InsertLayer(PlayPageLIST* list, PlayPAGE* reference, PlayPAGE* layer, int kind);
  int DetachLayer(PlayPageLIST* list, PlayPAGE* layer);
  void DropLayerWork(PlayPAGE* layer);
  void CollectLayerNodes(PlayPAGE* layer, std::vector<PlayNODE*>& nodes);
  void StopLayerMedia(PlayPAGE* layer, int flags);
  int ClosePageLayer(PlayPAGE*& layer, DWORD start);
  LRESULT FinishPageSwitch(int entered, int left, const RECT* rect);
  void CheckPageTimer(DWORD t, RECT* rect);
  // A copy of the screen image inside the rectangle (one pixel larger).
  HBITMAP CopyScreenRect(const RECT& r);

  // ---- links and navigation (Links.cpp)
  // Follows a response's or page's link for the layer it belongs to.
  void RunLink(PlayPAGE* layer, LinkSCRIPT* link);
  void GotoNextPage(PlayPAGE* layer, int state);
  void GotoPrevPage(PlayPAGE* layer, int state);
  void GotoNamedPage(PlayPAGE* layer, const char* name, int state);
  void PopupNamedPage(PlayPAGE* layer, const char* name, int state);
  void EraseNamedPage(PlayPAGE* layer, const char* name);
  void ReturnFromPage(PlayPAGE* layer);
  void RestoreLayers(const PageSTATE& state, PlayPAGE* parent, DWORD now, RECT* area);
  void NextSubPage(PlayPAGE* layer, int state);
  void PrevSubPage(PlayPAGE* layer, int state);
  int SelectSubPage(PlayPAGE* layer, const char* name, int state);
  void ExitPlaying();
  void ExecuteProgram(const char* program, int wait);
  void InternetWWW(const char* address);
  // A switch: the target replaces the layer, which then leaves.
  LRESULT SwitchToPage(PlayPAGE* layer, PageNODE* target, int state);
  // The target opens as a sub-layer of the layer.
  void PopupPage(PlayPAGE* layer, PageNODE* target, int state);
  // Appends a history entry (the oldest goes beyond the limit); takes the
  // state, null makes none.
  void AddHistoryEntry(PageSTATE* state, PageNODE* page);
  // The navigation sub-page to show after (or before) the shown one.
  PageNODE* SubPageTarget(PlayPAGE* layer, PlayPAGE* shown, bool forward);
  void StepSubPage(PlayPAGE* layer, int state, bool forward);

  // ---- title switching (TitleSwitch.cpp)
  void PlayOtherTitle(const char* name, int newWindow, const char* pageName, int pageState);
  VelmoraDoc* OpenContentDocument(const char* path, int* borrowed, int* refused);
  VelmoraDoc* OpenRuntimeDocument(const char* path, int* refused);
  void ReinitForTitle(VelmoraDoc* doc, int ownsDocument);
  // Empties every run-time list of the view (their nodes deleted).
  void EmptyPlayLists();
  // Places the window as the title's window style asks (client size, place
  // on the screen or the whole screen) and notes its client size; false
  // when the window's picture of that size could not be had (memory ran
  // out), the window then as it was.
  bool PlaceTitleWindow(const WindowSTYLE& ws);
  // The full-screen black window behind the play window of a title that
  // asks for a black screen: made owned by parentWnd with the play window
  // put into it; taken away with the play window a popup of its own again.
  void MakeBackdrop(HWND parentWnd);
  void RemoveBackdrop();

  // ---- per-tick stepping (Stepping.cpp)
  void StepEnteringPage(DWORD t, RECT* rect);
  void FinishEnteringPage(int play, int repaint, RECT* outRect);
  void StepLeavingPage(DWORD t, RECT* rect);
  void FinishLeavingPage(int repaint, RECT* outRect);
  void BeginHolding(PlayNODE* node, DWORD t, RECT* rect);
  int StepMove(PlayNODE* node, MoveINFO* info, DWORD t, RECT* rect);
  int StepRotation(PlayNODE* node, RotateINFO* state, DWORD t, RECT* rect);
  void StepMoves(DWORD t, RECT* rect);
  void StepShownNodes(DWORD t, RECT* rect);
  // Makes and starts the sound of an action or script for the layer at t
  // (the node is deleted when its channel refuses it).
  void StartActionSound(SoundSCRIPT* sound, PlayPAGE* layer, DWORD t);

  // ---- effect lists and responses (Effects.cpp)
  void RunResponse(FeedbackSCRIPT* response, PlayPAGE* layer, PlayNODE* node);
  int RunResponseProgram(FeedbackSCRIPT* response, PlayPAGE* layer, PlayNODE* node);
  int StartResponseEffect(FeedbackSCRIPT* response, PlayPAGE* layer);
  void BreakSounds();
  EffectNODE* NewConcurrentEffect(PlayPAGE* layer, FeedbackSCRIPT* response, DWORD t, RECT* rect);
  void StepEffects(DWORD t, RECT* rect);
  void BeginEffectStep(EffectSTEP* step, SimpleEFFECT* action, PlayPAGE* layer, DWORD t, RECT* rect);
  void AdvanceEffectStep(EffectSTEP* step, DWORD t, RECT* rect);
  static void ResetEffectStep(EffectSTEP* step);
  void FinishEffectStep(EffectSTEP* step, DWORD t, RECT* rect);

  // ---- event lookup and timed events (Events.cpp)
  PlayNODE* HitTest(POINT p);
  PlayNODE* NextHitNode(PlayNODE* node, POINT p);
  int FindKeyResponse(PlayPageLIST* list, int code, int down, FeedbackSCRIPT** response, PlayPAGE** layer);
  int LookupEvent(int event, int param, const POINT* p, FeedbackSCRIPT** response, PlayNODE** node,
                  PlayPAGE** layer);
  // Takes the timed response that came due first (on equal times the first
  // of the layers, sub-layers first, in table order); the response taken
  // last waits while another one is due. With before, the response is
  // taken only if it came due before that play time, else none is.
  int FindTimedResponse(PlayPageLIST* list, DWORD now, FeedbackSCRIPT** response, PlayPAGE** layer,
                        const DWORD* before = nullptr);
  // Whether a timed response of the layers other than besides has come due
  // (one FindTimedResponse would take now), leaving the tables as they are.
  static bool TimedResponseDue(const PlayPageLIST* list, DWORD now, const FeedbackSCRIPT* besides);
  void CheckTimedEvents(DWORD t);
  // The play time at which the oldest input waiting for the view reached the
  // player; false when none waits.
  bool InputWaitingSince(DWORD* playTime);
  // Runs, in the order they came due, the timed responses that came due
  // before input of the given message time, which is answered next.
  void RunTimedBeforeInput(DWORD messageTime);
  void RunQueuedCommands();
  void CheckMediaConditions();
  void FreeNode(PlayNODE* node);
  void FlushFreedNodes(PlayPAGE* layer = nullptr);

  // ---- mouse (Mouse.cpp)
  void OnLButtonDown(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  void OnLButtonDblClk(UINT flags, CPoint p);
  void OnRButtonDown(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  int PressButton(PlayNODE* button);
  void TrackPressedButton(POINT p);
  void ReleasePushButton();
  int ClickHotText(PlayNODE* node, POINT p);
  int IsOnHotText(PlayNODE* node, POINT p);
  int ScrollTextFrame(PlayNODE* node, int delta);
  void AddHoverNode(PlayNODE* node);
  PlayNODE* PopLeftHoverNode(POINT p);
  void CheckHoverOnHold(PlayNODE* node);

  // ---- keys, cursor and title menu (KeysMenu.cpp)
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  // Shows the cursor of the current cursor id (the arrow for -1).
  void ShowCursorOfId();
  HMENU BuildTitleMenu();
  // The item's menu text: its String, a tab and its hot key's name.
  static std::string FormatHotKey(const MenuITEM* item);

  // ---- media nodes (MediaChannels.cpp)
  // The slot of a sound channel (0 wave, 1 MIDI, 2 MPEG audio, 3 CD audio).
  MciNODE** SoundChannel(int channel);
  // The media node of a page object entering with its layer, or null.
  MciNODE* MakeMediaNode(ObjectNODE* object, PlayPAGE* layer, bool visible);
  int StartSoundNode(MciNODE* node, int refuse);
  int StartAnimNode(MciNODE* node, DWORD now);
  int StartFlashNode(MciNODE* node, DWORD now);
  // 1 not holding, 2 already open, 0 not yet due or just started, -1 not
  // playable or failed.
  int OpenNodeMedia(MciNODE* node, DWORD t);
  void StepSoundChannels(DWORD now);
  void StepWindowedAnims(DWORD now);
  void StepFlashNodes();
  void StepPageMedia(DWORD now, RECT* out);
  void SetCursorOverMedia(MciNODE* node);
  LRESULT OnMediaEvent(WPARAM, LPARAM handle);
  // Drains the events of a listed node's streaming medium on a walk of the
  // list. The end response they run may change the page, stop nodes or
  // close layers: nodes taken out of play meanwhile stay allocated in the
  // release queue, and nodes no longer listed are only compared by address.
  // Answers 1 when the node is still listed (the walk goes on from it), 0
  // when it left but next, the node that followed it, is still listed (the
  // walk goes on at next), -1 when the walk must stop (Stepping.cpp).
  int DrainNodeMediaEvents(MciNODE* node, const VirLIST* list, const ListNODE* next);
  LRESULT OnMciNotify(WPARAM code, LPARAM id);
  LRESULT OnMediaFrame(WPARAM handle, LPARAM rect);
  void EachOpenMedium(void (*sound)(UINT), void (*anim)(UINT, int), int withFlash);

  // ---- fields (in the order of the view's record)
  int m_nLastKey = 0;
  EffectLIST* m_pEffects = nullptr;
  BYTE m_bScriptRunning = 0;
  PlayerDestroyCALLBACK m_pDestroyCallback = nullptr;
  TitleLookupCALLBACK m_pTitleLookup = nullptr;
  int m_bOwnsDocument = 0;
  int m_bEventsEnabled = 0;
  // The timed response taken last (compared, never followed).
  const FeedbackSCRIPT* m_pLastTimed = nullptr;
  int m_bPageTimersOn = 0;
  int m_bReleaseQueueOn = 0;
  // The play clock: paused flag, pause start, clock base and the events
  // word kept while paused.
  PlayCLOCK m_Clock;
  MciNODE* m_pWaveChannel = nullptr;
  MciNODE* m_pMidiChannel = nullptr;
  MciNODE* m_pMpegChannel = nullptr;
  MciNODE* m_pCdChannel = nullptr;
  PlayLIST* m_pShown = nullptr;
  MciLIST* m_pWaitingMedia = nullptr;
  MciLIST* m_pWindowedAnims = nullptr;
  MciLIST* m_pFlashNodes = nullptr;
  PlayLIST* m_pReleaseQueue = nullptr;
  PlayPageLIST* m_pLayers = nullptr;
  HistoryLIST* m_pHistory = nullptr;
  CommandLIST* m_pCommands = nullptr;
  VelmoraDoc* m_pDoc = nullptr;
  DWORD m_nStartTime = 0;
  DWORD m_nPaintTime = 0;
  // The nodes of polyline and polygon outlines painting has walked (their
  // bounds found, their images placed and drawn): what a repaint costs
  // beyond its pixels, read by those who bound the work they cause.
  std::uint64_t m_nOutlineNodesPainted = 0;
  DWORD m_nLastTick = 0;
  HBITMAP m_hScreenImage = nullptr;
  // What painting keeps from one paint to the next (PagePaint.cpp); made
  // with the screen image and kept as long as it.
  std::unique_ptr<PaintCACHE, PaintCacheFREE> m_pPaintCache;
  HMENU m_hTitleMenu = nullptr;
  HBRUSH m_hBackBrush = nullptr;
  HBITMAP m_hFrozenScreen = nullptr;
  EnterPAGE* m_pLeaving = nullptr;
  EnterPAGE* m_pEntering = nullptr;
  PlayNODE* m_pPressedButton = nullptr;
  PlayNODE* m_pDragged = nullptr;
  POINT m_DragOffset{0, 0};
  PlayNODE* m_Hovered[kMaxHoveredNodes] = {};
  int m_nHovered = 0;
  POINT m_LastDragPos{0, 0};
  int m_nCursorId = -1;
  POINT m_LastPointer{-10000, -10000};
  RECT m_DirtySlots[4] = {};
  int m_bTimerGuard = 0;
  // Timer 150 is stopped while the page has nothing to step, or set to come
  // once when it next waits for a time; the next call of the tick starts it
  // ticking again.
  int m_bTickTimerParked = 0;
  // A page was entered and no tick has stepped it yet.
  int m_bPageUnstepped = 0;
  // Set while the application calls the tick after every message: only
  // then may the timer stop (a view it could not list ticks on its timer).
  int m_bIdleListed = 0;
  int m_bMouseMoveGuard = 0;
  // Handlers of the view on the stack (StartTitle counts as one), whether a
  // close has begun, and whether it waits for the handlers to return.
  int m_nHandlerDepth = 0;
  int m_bClosing = 0;
  int m_bCloseWaiting = 0;
  int m_bDeleteWhenFree = 0;
  MySystemCONTEXT* m_pHost = nullptr;
  GlobalCONTEXT* m_pGlobal = nullptr;
  ScriptSCANNER* m_pCompiler = nullptr;
  ScriptRUNNER* m_pTitleRunner = nullptr;
  ScriptRUNNER* m_pResponseRunner = nullptr;
  CodeBUFFER* m_pTitleCode = nullptr;
  BlackWND* m_pBackdrop = nullptr;
  // Where the script built-ins print, in client pixels.
  int m_nPrintX = 0;
  int m_nPrintY = 0;
  // The client size chosen at set-up (the screen image covers the screen).
  int m_nClientW = 0;
  int m_nClientH = 0;

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

 private:
  void DeleteLists();
  // Counts a handler of the view on the stack; the last one to return
  // passes a close that waited for it on to the message loop.
  class HandlerSCOPE {
   public:
    explicit HandlerSCOPE(PlayFRAME* view) : view_(view) { ++view_->m_nHandlerDepth; }
    ~HandlerSCOPE();
    HandlerSCOPE(const HandlerSCOPE&) = delete;
    HandlerSCOPE& operator=(const HandlerSCOPE&) = delete;

   private:
    PlayFRAME* view_;
  };
};

// Process-wide records of the player.
// The lower-cased paths of the titles that have a play view.
std::vector<std::string>& OpenTitleList();
// 1 when the path (compared without regard to case) has a play view.
int IsTitleOpen(const char* path);
// 1 the first time in the run that the page of the title (path compared
// without regard to case) is noted as damaged, 0 after: a damaged page is
// reported once however often it is entered, also after its title was
// played again.
int NoteDamagedPage(const char* titlePath, PageNODE* page);
struct PlayerGUARDS {
  int paint = 0;
  int mouseButton = 0;
  int tickBusy = 0;
  // The play node whose cursor-enter response ran last; forgotten when that
  // node stops.
  PlayNODE* lastCursorEnter = nullptr;
};
PlayerGUARDS& ThePlayerGuards();
// Forgets the node whose cursor-enter response ran last when it is node
// (null: whichever it is).
void ForgetLastEnteredNode(const PlayNODE* node);
// Forgets the process-wide state of the player (tests).
void ResetPlayerState();

// Sets a guard word for the life of a scope and clears it on every way out.
class GuardSCOPE {
 public:
  explicit GuardSCOPE(int& word) : word_(word) { word_ = 1; }
  ~GuardSCOPE() { word_ = 0; }
  GuardSCOPE(const GuardSCOPE&) = delete;
  GuardSCOPE& operator=(const GuardSCOPE&) = delete;

 private:
  int& word_;
};

// Turns words of the view off for the life of a scope and gives back what
// they were, however the scope is left (an exception too), unless the view's
// window went away meanwhile (the view went with it). kScriptRun also marks
// a script running, as while a program of the title runs.
class PlayFlagsOFF {
 public:
  enum WHICH { kReleaseQueue, kEventsTimersRelease, kScriptRun };
  PlayFlagsOFF(PlayFRAME* view, WHICH which);
  ~PlayFlagsOFF();
  PlayFlagsOFF(const PlayFlagsOFF&) = delete;
  PlayFlagsOFF& operator=(const PlayFlagsOFF&) = delete;

 private:
  PlayFRAME* view_;
  HWND hwnd_;
  WHICH which_;
  int events_, timers_, release_;
  BYTE running_;
};

// Fills a resource text used as the script error's format: its three
// conversions take, in order, the context text, the line number and the
// status text, whatever letter each has; %% is a per cent sign and other
// text stays as written, so a text from the resource library is never
// handed to printf and the message has no length limit.
std::string FormatScriptError(const char* format, const char* context, int line, const char* status);

// The window settings of a title (the defaults when it has none).
const WindowSTYLE& TitleWindowSettings(const VelmoraDoc* doc);
// The window style of a play window for the title's window settings.
DWORD TitleWindowStyle(const WindowSTYLE& ws);

// Makes, prepares and starts the play view for a document it then owns, and
// answers it; null when the window could not be made (the document is then
// still the caller's).
CWnd* CreatePlayView(VelmoraDoc* doc);
