#include "player/MediaNodes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "media/MediaServices.h"
#include "media/flash/ShockwaveFlash.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "script/CodeBuffer.h"
#include "player/Effects.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/PictureCache.h"
#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "title/VelmoraDoc.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/ScriptBASE.h"
#include "title/SettingsScripts.h"

namespace {

int IntOf(ScriptBASE* s, const char* name, int fallback) {
  int v = fallback;
  if (s) s->GetInt(name, v);
  return v;
}

CString TextOf(ScriptBASE* s, const char* name) {
  CString v;
  if (s) s->GetString(name, v);
  return v;
}

// The fields an action's sound hands to its node.
void CopySoundFields(ScriptBASE* to, SoundSCRIPT* from) {
  for (auto [name, value] : {std::pair<const char*, int>{"ControlType", from->ControlType},
                             {"Times", from->Times},
                             {"SoundType", from->SoundType},
                             {"StartTime", from->StartTime},
                             {"EndTime", from->EndTime},
                             {"StartTrack", from->StartTrack},
                             {"EndTrack", from->EndTrack},
                             {"HasCondition", from->HasCondition}})
    to->SetInt(name, value);
  to->SetString("SoundFile", from->SoundFile);
  to->SetString("ExpCondition", from->ExpCondition);
  to->SetInt("BreakOnAct", from->NoBreak ? 0 : 1);
}

// Compiles an expression for a node, reporting a failure with the context
// text; null when it did not compile.
CodeBUFFER* CompileExpression(PlayFRAME* view, const char* text, MciNODE* node, PlayPAGE* layer, UINT textId) {
  CodeBUFFER* code = nullptr;
  int line = 0;
  const int status = TheProgramRunner()->Compile(view, text, 2, &code, &line);
  if (status == kScriptGoesOn && code) return code;
  delete code;
  // A sound of an action has no object: its context names the page.
  view->ReportScriptError(ErrorContext(node->m_pTitleNode ? node : nullptr, layer, textId), line, status);
  return nullptr;
}

bool IsVideo(MciNODE* node) { return node->GetClassCode() == CLS_VIDEO_OBJECT; }

RECT PixelBox(MciNODE* node) { return DrawObjectPixelRect(node->GetDrawObject()); }

// The first picture an animation or video plays from.
int FromFrame(ScriptBASE* s) { return std::max(IntOf(s, "StartFrame", 0), 1); }

// A loop plays its next pass unless the pass that ended showed nothing: it
// ended in the millisecond it began, and its medium holds nothing from
// where the pass starts (a sound of no samples, or none after its start
// time; a video with no picture from its first frame on, as one cut short
// before its first whole picture). Played again, such a pass would repeat
// for ever without the clock moving: it ends the loop as a last pass would.
// A pass that took time always leads to the next, and so does one that a
// device ended at once on a medium that holds something (its end is the
// device's to tell). The animation devices hold each picture a millisecond
// at least: their passes always take time. `length` and `from` are in the
// medium's own units (tenths of a second, pictures); a medium that cannot
// tell its length is taken to hold something.
template <typename LENGTH>
bool PassShowedNothing(const MciNODE* node, LENGTH length, int from) {
  if (GetTickCount() != node->m_nPassStart) return false;
  try {
    return length() <= from;
  } catch (const MciEXPECTION&) {
    return false;
  }
}

}  // namespace

SoundSETTINGS ReadSoundSettings(ScriptBASE* s) {
  SoundSETTINGS st;
  st.controlType = IntOf(s, "ControlType", 0);
  st.times = IntOf(s, "Times", 1);
  st.soundType = IntOf(s, "SoundType", 0);
  st.soundFile = TextOf(s, "SoundFile");
  st.startTime = IntOf(s, "StartTime", 0);
  st.endTime = IntOf(s, "EndTime", 0);
  st.startTrack = IntOf(s, "StartTrack", 1);
  st.endTrack = IntOf(s, "EndTrack", 1);
  // A copied action sound without a sound object class keeps NoBreak.
  st.breakOnAct = IntOf(s, "BreakOnAct", IntOf(s, "NoBreak", 1) ? 0 : 1);
  st.hasCondition = IntOf(s, "HasCondition", 0);
  st.expCondition = TextOf(s, "ExpCondition");
  st.soundStates = IntOf(s, "SoundStates", 0);
  return st;
}

int SoundChannelOf(const SoundSETTINGS& st) {
  if (st.soundType) return kCdChannel;
  std::string name = static_cast<const char*>(st.soundFile);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto after = [&](const char* ext) {
    std::size_t at = name.find(ext);
    return at != std::string::npos && at >= 1;
  };
  if (after(".wav")) return kWaveChannel;
  if (after(".mid") || after(".rmi")) return kMidiChannel;
  if (after(".mp")) return kMpegChannel;
  return -1;
}

MciNODE* CreateSoundNode(PlayFRAME* view, ObjectNODE* object, SoundSCRIPT* sound, PlayPAGE* layer) {
  auto* node = NewNode<MciNODE>();
  node->m_pLayer = layer;
  if (object) {
    node->m_pTitleNode = object;
    if (!node->MakeCopy(object)) {
      delete node;
      return nullptr;
    }
    node->m_pSettings = node->GetObject();
  } else if (sound) {
    ScriptBASE* own = CreateTitleObject(CLS_SOUND_OBJECT);
    if (own) {
      CopySoundFields(own, sound);
    } else {
      // Without the sound object class the action's own settings serve.
      own = CreateTitleObject(CLS_SOUNDSCRIPT);
      if (own) own->Assign(sound);
    }
    node->m_pSettings = own;
  }
  node->m_nMediaFlags |= MF_CONDITION_HOLDS;
  const SoundSETTINGS st = ReadSoundSettings(node->m_pSettings);
  if (st.hasCondition && !st.expCondition.IsEmpty()) {
    node->m_pSoundCondition = CompileExpression(view, st.expCondition, node, layer, IDS_CONTEXT_SOUND_CONDITION);
    if (node->m_pSoundCondition) {
      const int holds = EvalCondition(view, node->m_pSoundCondition, IDS_CONTEXT_SOUND_CONDITION, node, layer);
      if (!holds) node->m_nMediaFlags &= ~MF_CONDITION_HOLDS;
    }
  }
  if (object) {
    ObjectSCRIPT* settings = node->GetObjectScript();
    if (settings && !settings->InterActCondition.IsEmpty())
      node->m_pCondition = CompileExpression(view, settings->InterActCondition, node, layer, IDS_CONTEXT_CONDITION);
  }
  return node;
}

int PlayMciNode(HWND window, MciNODE* node) {
  node->m_nPassStart = GetTickCount();
  const SoundSETTINGS st = ReadSoundSettings(node->m_pSettings);
  try {
    if (st.soundType) {
      PlayCdTracks(window, node->m_nMediaHandle, st.startTrack, st.endTrack, st.startTrack < st.endTrack ? 13 : 5);
    } else {
      PlayOpenSound(window, node->m_nMediaHandle, st.startTime, st.endTime, st.startTime < st.endTime ? 13 : 5);
    }
  } catch (const MciEXPECTION&) {
    return 0;
  }
  return 1;
}

int PlaySoundNodeWhenDue(HWND window, MciNODE* node, DWORD t) {
  if (!node || node->m_nState != 0 || static_cast<std::int32_t>(t - node->m_nStart) < 0) return 0;
  node->m_nStart = t;
  node->m_nState = 1;
  if (!(node->m_nMediaFlags & MF_CONDITION_HOLDS)) return 0;
  const int played = PlayMciNode(window, node);
  WaitDispatching(window, 50);
  return played;
}

int OnSoundNodeEnd(HWND window, MciNODE* node, UINT handle) {
  if (!node || node->m_nMediaHandle != handle) return 0;
  ++node->m_nPlayCount;
  const SoundSETTINGS st = ReadSoundSettings(node->m_pSettings);
  const bool again = st.times == 0 || st.controlType == 1 || node->m_nPlayCount < st.times;
  // A CD plays from a track, not from a time: only a disc of no length
  // holds nothing.
  const UINT h = node->m_nMediaHandle;
  if (again && !PassShowedNothing(node, [h] { return GetSoundLength(h); }, st.soundType ? 0 : st.startTime)) {
    PlayMciNode(window, node);
    return 0;
  }
  return 1;
}

void WaitDispatching(HWND window, DWORD ms) {
  const DWORD start = GetTickCount();
  // The release of a press the view took before the wait (the view holds
  // the mouse for it) is kept and handed back to the queue when the wait
  // ends, with the time and point where it was made: a click is never cut
  // in two, wherever the pointer went meanwhile. The view holds the mouse
  // for a left press only, so that release is a left one: a right or middle
  // release during the wait is dropped with its press. Presses on the view
  // during the wait are dropped, and never captured for, so their releases
  // go with them: a left release that follows a left press dropped here is
  // that press's, not the one the view waits for.
  MSG release{};
  int droppedLeftPresses = 0;
  for (DWORD passed; (passed = GetTickCount() - start) < ms;) {
    if (!GetQueueStatus(QS_ALLINPUT)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - passed, QS_ALLINPUT);
      continue;
    }
    MSG m{};
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) continue;
    if (m.message == MediaEventMessage) {
      // Left for the view's own handler; nothing behind it can be handled
      // before it is, so the rest of the wait is slept out.
      Sleep(ms - passed);
      break;
    }
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) continue;
    if (m.message == WM_LBUTTONUP && m.hwnd == window && !release.message && GetCapture() == window) {
      if (droppedLeftPresses > 0) {
        --droppedLeftPresses;
        continue;
      }
      release = m;
      continue;
    }
    const bool input = (m.message >= 0x200 && m.message <= 0x209) || m.message == WM_KEYDOWN;
    if (input && m.hwnd == window) {
      if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) ++droppedLeftPresses;
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (release.message) RepostMessage(&release);
}

// ---- animations and videos

int PlayNodeMedia(HWND window, MciNODE* node) {
  if (!node || node->m_nMediaHandle == kNoMediaHandle) return 0;
  node->m_nPassStart = GetTickCount();
  ScriptBASE* s = node->m_pSettings;
  if (!IntOf(s, "NeedSound", 0) && IntOf(s, "HideImage", 0)) return 1;
  const UINT h = node->m_nMediaHandle;
  const int kind = node->m_nMediaKind;
  try {
    RECT dest = PixelBox(node);
    // A video's own window is placed apart; its picture starts at 0,0.
    if (IsVideo(node)) OffsetRect(&dest, -dest.left, -dest.top);
    PutAnimRect(h, kind, &dest);
    const int length = GetAnimLength(h, kind);
    const int startFrame = IntOf(s, "StartFrame", 0);
    const int endFrame = IntOf(s, "EndFrame", 0);
    const int rate = IntOf(s, "FrameRate", 0);
    const int from = FromFrame(s);
    if (node->m_bWindowed) {
      int to = std::min(endFrame, length - 1);
      if (to <= from) to = length - 1;
      const bool first = node->m_nPlayCount == 0;
      if (first) {
        HideAnimWindow(h, kind);
        EnableAnimWindow(h, kind, FALSE);
      }
      PlayAnim(h, kind, from, to, rate, 13, window);
      if (first) {
        WaitDispatching(window, 100);
        RECT box = PixelBox(node);
        SetAnimWindowPos(h, kind, nullptr, &box, SWP_SHOWWINDOW);
      }
    } else {
      const int to = std::min(endFrame, length - 1);
      PlayAnim(h, kind, from, to, rate, endFrame > startFrame ? 13 : 5, window);
      if (IsVideo(node)) SetAnimWriteBack(h, kind, &node->m_nWriteBack);
    }
  } catch (const MciEXPECTION& e) {
    ShowMediaError(e, window);
    return 0;
  }
  return 1;
}

namespace {

int OnMediaNodeEnd(PlayFRAME* view, MciNODE* node, UINT handle) {
  if (!node || node->m_nMediaHandle == kNoMediaHandle || node->m_nMediaHandle != handle) return 3;
  // The notice of a pass that a seek, pause or play made after its end
  // replaced: that order holds, and the pass is not counted.
  if (!AnimPlayEnded(handle, node->m_nMediaKind)) return 3;
  const HWND window = view->m_hWnd;
  ++node->m_nPlayCount;
  if (node->m_nFlags & PN_MEDIA_HELD) {
    // Continued after it came to hold its last picture, it has played to
    // its end again: it holds there again. (An FLC tells its end at every
    // step until it is stopped, and the notices would keep the clock from
    // moving.)
    try {
      PauseAnim(handle, node->m_nMediaKind);
    } catch (const MciEXPECTION&) {
    }
    return 3;
  }
  const int times = IntOf(node->m_pSettings, "Times", 1);
  const auto length = [node] { return GetAnimLength(node->m_nMediaHandle, node->m_nMediaKind); };
  if ((times == 0 || node->m_nPlayCount < times) &&
      !(IsVideo(node) && PassShowedNothing(node, length, FromFrame(node->m_pSettings)))) {
    PlayNodeMedia(window, node);
    return 2;
  }
  try {
    if (IsVideo(node)) node->m_nHeldFrame = GetAnimPos(node->m_nMediaHandle, node->m_nMediaKind);
    if (IntOf(node->m_pSettings, "HoldEndFrame", 0)) {
      node->m_nFlags |= PN_MEDIA_HELD;
      PauseAnim(node->m_nMediaHandle, node->m_nMediaKind);
      return 1;
    }
  } catch (const MciEXPECTION&) {
  }
  if (IsVideo(node)) {
    HWND focus = GetFocus();
    CloseNodeMedia(window, node);
    node->m_nFlags &= ~PN_SHOWN;
    if (focus && IsWindow(focus)) SetFocus(focus);
    else SetFocus(window);
  } else {
    // The play is over: the animation stops on its last picture. (An FLC
    // tells its end again at every step until its receiver stops it: the
    // end response would run on, and the players never rest.)
    try {
      PauseAnim(node->m_nMediaHandle, node->m_nMediaKind);
    } catch (const MciEXPECTION&) {
    }
  }
  return 0;
}

}  // namespace

int OnAnimNodeEnd(PlayFRAME* view, MciNODE* node, UINT handle) { return OnMediaNodeEnd(view, node, handle); }
int OnVideoNodeEnd(PlayFRAME* view, MciNODE* node, UINT handle) { return OnMediaNodeEnd(view, node, handle); }

void CloseNodeMedia(HWND window, MciNODE* node) {
  if (!node || node->m_nMediaHandle == kNoMediaHandle) return;
  if (node->m_bWindowed) {
    try {
      RECT at{};
      GetAnimWindowRect(node->m_nMediaHandle, node->m_nMediaKind, &at);
      RECT parked{-10000, -10000, -10000 + (at.right - at.left), -10000 + (at.bottom - at.top)};
      SetAnimWindowPos(node->m_nMediaHandle, node->m_nMediaKind, nullptr, &parked, SWP_NOZORDER | SWP_NOSIZE);
    } catch (const MciEXPECTION&) {
    }
    RECT update = GetNodeUpdateRect(node);
    InflateRect(&update, 1, 1);
    if (window) InvalidateRect(window, &update, FALSE);
  }
  CloseAnim(node->m_nMediaHandle, node->m_nMediaKind);
  node->m_nMediaHandle = kNoMediaHandle;
}

// The node's Flash control goes with its window.
void ReleaseNodeFlash(MciNODE* node) {
  if (!node || !node->m_pFlash) return;
  if (::IsWindow(node->m_pFlash->m_hWnd)) node->m_pFlash->DestroyWindow();
  delete node->m_pFlash;
  node->m_pFlash = nullptr;
}

// Disables the windows that the given window owns among the siblings after
// its first child.
void DisableOwnedSiblings(HWND window) {
  HWND first = ::GetWindow(window, GW_CHILD);
  if (!first) return;
  for (HWND h = ::GetWindow(first, GW_HWNDNEXT); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (::GetWindow(h, GW_OWNER) == window) ::EnableWindow(h, FALSE);
}

int IsWindowedAnimation(ObjectNODE* object) {
  ScriptBASE* s = object ? object->m_pObject : nullptr;
  return IntOf(s, "CanOverlay", 1) == 0 ? 1 : 0;
}

int LoadAnimFirstFrame(MciNODE* node, VelmoraDoc* doc, int frame) {
  auto* anim = dynamic_cast<ObjectANIMATE*>(node ? node->GetObject() : nullptr);
  if (!anim || !doc) return 0;
  anim->ReleaseFirstFrame(doc);
  const RECT box = DrawObjectPixelRect(anim);
  anim->FirstFrame = LoadMediaFrameImage(doc->GetMediaPath(2, anim->FileName), box.right - box.left,
                                         box.bottom - box.top, frame, anim->Transparent ? anim->TransColor : -1);
  // The picture is the copy's own, not the frame cache's.
  anim->FirstFrameOwned = anim->FirstFrame ? 1 : 0;
  return anim->FirstFrame ? 1 : 0;
}

void CloseAnimAtReachedFrame(HWND window, MciNODE* node, VelmoraDoc* doc) {
  if (!node || node->m_nMediaHandle == kNoMediaHandle) return;
  try {
    node->m_nHeldFrame = GetAnimPos(node->m_nMediaHandle, node->m_nMediaKind);
  } catch (const MciEXPECTION&) {
    node->m_nHeldFrame = 1;
  }
  CloseNodeMedia(window, node);
  LoadAnimFirstFrame(node, doc, node->m_nHeldFrame);
}
