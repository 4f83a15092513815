// Media, window and input built-ins: the sound, animation and video objects
// of the current page started, measured, sought, paused and resumed, a sound
// file played to its end; the play window's caption, place and size, the
// pointer, the keys and the result of the last INPUT.
#include <algorithm>
#include <string>

#include "media/MediaServices.h"
#include "platform/afx/CodePage.h"
#include "platform/user/User.h"
#include "player/MediaNodes.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"
#include "script/builtins/BuiltinHandlers.h"
#include "title/PageTree.h"
#include "title/PathRoutines.h"
#include "title/VelmoraDoc.h"

namespace {

#define NO_RUNNER (void)runner
#define NO_STATUS (void)status

// Media kinds of the document's media folders.
constexpr int kSoundFolder = 1;
constexpr int kAnimationFolder = 2;
constexpr int kVideoFolder = 3;
// The longest caption a script sets or reads: more than a title bar shows.
constexpr int kMaxCaption = 255;

bool IsMediaObject(int code) {
  return code == CLS_SOUND_OBJECT || code == CLS_ANIMATION_OBJECT || code == CLS_VIDEO_OBJECT;
}

// The media node an argument names, shown or waiting; null for objects that
// are no sound, animation or video.
MciNODE* MediaTarget(void** args, int objectArg) {
  PlayNODE* node = FindScriptObject(args[objectArg], TYPE_ANY, 1);
  if (!node || !IsMediaObject(node->GetClassCode())) return nullptr;
  return AsMedia(node);
}

MciNODE* OpenMediaTarget(void** args, int objectArg) {
  MciNODE* node = MediaTarget(args, objectArg);
  return node && node->m_nMediaHandle != kNoMediaHandle ? node : nullptr;
}

ScriptBASE* SettingsOf(MciNODE* node) { return node->m_pSettings ? node->m_pSettings : node->GetObject(); }

bool IsSound(const MciNODE* node) { return node->GetClassCode() == CLS_SOUND_OBJECT; }

// The file of a media object where the player would open it.
std::string MediaFilePath(MciNODE* node, const char* property, int folder) {
  CString file;
  if (ScriptBASE* s = SettingsOf(node)) s->GetString(property, file);
  PlayFRAME* view = TheScriptRunState().window;
  if (view && view->m_pDoc) return view->m_pDoc->GetMediaPath(folder, file);
  return std::string(static_cast<LPCSTR>(file));
}

// The frame count of an animation or video file opened for the purpose;
// 0 when it cannot be opened.
int AnimFileLength(MciNODE* node) {
  const bool video = node->GetClassCode() == CLS_VIDEO_OBJECT;
  const std::string path = MediaFilePath(node, "FileName", video ? kVideoFolder : kAnimationFolder);
  const int kind = GetAnimKind(GetFileExt(path.c_str()));
  if (kind < 0) return 0;
  PlayFRAME* view = TheScriptRunState().window;
  UINT handle = kNoMediaHandle;
  int frames = 0;
  try {
    handle = OpenAnim(path.c_str(), kind, 1, 0, view ? view->m_hWnd : nullptr, nullptr, WS_CHILD, -1, 0);
    frames = GetAnimLength(handle, kind);
  } catch (const MciEXPECTION&) {
    frames = 0;
  }
  if (handle != kNoMediaHandle) CloseAnim(handle, kind);
  return frames;
}

// The object that StartPlayMedia names: by exact name, or by number when
// the argument is an INTEGER.
ObjectNODE* StartTarget(const VarVALUE* arg) {
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!arg || !arg->elems || !s.layer->m_pPage) return nullptr;
  LayoutOBJECT* page = s.layer->m_pPage;
  if (arg->type == TYPE_STRING) return dynamic_cast<ObjectNODE*>(page->FindChildByName(arg->elems[0].s ? arg->elems[0].s : ""));
  if (arg->type == TYPE_INTEGER && arg->elems[0].i >= 1) return dynamic_cast<ObjectNODE*>(page->GetChildAt(arg->elems[0].i - 1));
  return nullptr;
}

// Opens and plays an animation or video node: 1 when it plays.
int OpenAndPlay(PlayFRAME* view, MciNODE* node, DWORD now) {
  if (view->OpenNodeMedia(node, now) != 0) return 0;
  return PlayNodeMedia(view->m_hWnd, node);
}

int StartSound(PlayFRAME* view, MciNODE* node, bool waiting, DWORD now) {
  const ScriptRunSTATE& s = TheScriptRunState();
  if (waiting) {
    view->FindWaitingMedia(node->m_pTitleNode, 1);
    node->m_pLayer = s.layer;
    node->m_nStart = now;
    node->m_nState = 0;
  }
  if (!view->StartSoundNode(node, 0)) {
    // Only a node taken out of the waiting list is this call's to free: a
    // shown one still belongs to its list.
    if (waiting) delete node;
    return 0;
  }
  if (node->m_nMediaKind < 0 || node->m_nMediaHandle == kNoMediaHandle) return 0;
  return PlaySoundNodeWhenDue(view->m_hWnd, node, now);
}

int StartWindowedVideo(PlayFRAME* view, MciNODE* node, bool waiting, DWORD now) {
  const ScriptRunSTATE& s = TheScriptRunState();
  if (waiting) {
    // A waiting video that is not marked to play in its own window stays
    // waiting: out of every list it would be lost.
    if (!node->m_bWindowed) return 0;
    view->FindWaitingMedia(node->m_pTitleNode, 1);
    node->m_pLayer = s.layer;
  }
  if (!view->StartAnimNode(node, now)) {
    if (waiting) delete node;
    return 0;
  }
  return OpenAndPlay(view, node, now);
}

int StartInPageMedia(PlayFRAME* view, MciNODE* node, DWORD now) {
  if (node->m_nMediaHandle != kNoMediaHandle) CloseNodeMedia(view->m_hWnd, node);
  node->m_nStart = now;
  node->m_nState = PS_HOLDING;
  node->m_nFlags |= PN_SHOWN;
  return OpenAndPlay(view, node, now);
}

// One device operation on the open medium that argument 0 names: 1 when
// done, 0 when nothing is open or the device failed (no error box).
template <class SOUND, class ANIM>
VALUE* OnOpenMedium(void** args, SOUND sound, ANIM anim) {
  MciNODE* node = OpenMediaTarget(args, 0);
  if (!node) return NewIntValue(0);
  try {
    if (IsSound(node))
      sound(node->m_nMediaHandle);
    else
      anim(node->m_nMediaHandle, node->m_nMediaKind);
  } catch (const MciEXPECTION&) {
    return NewIntValue(0);
  }
  return NewIntValue(1);
}

// ---- group 7: media

QZ_BUILTIN(ChangeMediaFile) {
  NO_RUNNER;
  NO_STATUS;
  MciNODE* node = MediaTarget(args, 0);
  ScriptBASE* settings = node ? SettingsOf(node) : nullptr;
  if (!settings) return NewIntValue(0);
  const char* property = IsSound(node) ? "SoundFile" : "FileName";
  return NewIntValue(settings->SetString(property, ArgText(args, 1)));
}

QZ_BUILTIN(StartPlayMedia) {
  NO_RUNNER;
  NO_STATUS;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window || !s.layer) return NewIntValue(0);
  PlayFRAME* view = s.window;
  ObjectNODE* object = StartTarget(ArgVar(args, 0));
  if (!object) return NewIntValue(0);
  bool waiting = false;
  auto* node = AsMedia(view->FindPlayNode(object, 0));
  if (!node) {
    node = view->FindWaitingMedia(object, 0);
    waiting = node != nullptr;
  }
  if (!node) return NewIntValue(0);
  const DWORD now = view->GetPlayTime();
  switch (node->GetClassCode()) {
    case CLS_SOUND_OBJECT: return NewIntValue(StartSound(view, node, waiting, now));
    case CLS_VIDEO_OBJECT:
      if (IsWindowedAnimation(object)) return NewIntValue(StartWindowedVideo(view, node, waiting, now));
      return NewIntValue(StartInPageMedia(view, node, now));
    case CLS_ANIMATION_OBJECT: return NewIntValue(StartInPageMedia(view, node, now));
    default: return NewIntValue(0);
  }
}

QZ_BUILTIN(GetMediaLength) {
  NO_RUNNER;
  NO_STATUS;
  MciNODE* node = MediaTarget(args, 0);
  if (!node) return NewDoubleValue(0);
  try {
    if (IsSound(node)) {
      const int tenths = node->m_nMediaHandle != kNoMediaHandle
                             ? GetSoundLength(node->m_nMediaHandle)
                             : GetSoundFileLength(MediaFilePath(node, "SoundFile", kSoundFolder).c_str());
      return NewDoubleValue(tenths * 0.1);
    }
    if (node->m_nMediaHandle != kNoMediaHandle)
      return NewDoubleValue(GetAnimLength(node->m_nMediaHandle, node->m_nMediaKind));
    return NewDoubleValue(AnimFileLength(node));
  } catch (const MciEXPECTION&) {
    return NewDoubleValue(0);
  }
}

QZ_BUILTIN(GetMediaPos) {
  NO_RUNNER;
  NO_STATUS;
  MciNODE* node = OpenMediaTarget(args, 0);
  if (!node) return NewDoubleValue(0);
  try {
    if (IsSound(node)) return NewDoubleValue(GetSoundPos(node->m_nMediaHandle) * 0.1);
    const int frame = GetAnimPos(node->m_nMediaHandle, node->m_nMediaKind);
    return NewDoubleValue(frame < 0 ? 0 : frame);
  } catch (const MciEXPECTION&) {
    return NewDoubleValue(0);
  }
}

QZ_BUILTIN(SeekMedia) {
  NO_RUNNER;
  NO_STATUS;
  const double position = ArgDouble(args, 1);
  return OnOpenMedium(
      args, [position](UINT h) { SeekSound(h, TruncClamp(position * 10), kMediaSeekToFrame); },
      [position](UINT h, int kind) { SeekAnim(h, kind, TruncClamp(position), kMediaSeekToFrame); });
}

QZ_BUILTIN(PauseMedia) {
  NO_RUNNER;
  NO_STATUS;
  return OnOpenMedium(args, &PauseSound, &PauseAnim);
}

QZ_BUILTIN(ContinueMedia) {
  NO_RUNNER;
  NO_STATUS;
  return OnOpenMedium(args, &ResumeSound, &ResumeAnim);
}

QZ_BUILTIN(PlaySimpleSound) {
  NO_RUNNER;
  PlayFRAME* view = TheScriptRunState().window;
  // The sound plays to its end before the call returns, and a condition
  // does not wait: there it ends at once, before it is heard.
  if (!view || ConditionRunning()) return NewIntValue(0);
  const char* name = ArgText(args, 0);
  std::string path;
  if (FileExists(name)) {
    path = name;
  } else if (view->m_pDoc && FileExists(view->m_pDoc->GetMediaPath(kSoundFolder, name))) {
    path = view->m_pDoc->GetMediaPath(kSoundFolder, name);
  } else if (view->m_pDoc) {
    path = JoinPath(GetDriveAndFolder(view->m_pDoc->GetPathName()).c_str(), name);
    if (!FileExists(path.c_str())) return NewIntValue(0);
  } else {
    return NewIntValue(0);
  }
  // The sound plays to its end before the call returns, a wait of the
  // script (no work; a close of the player ends it and the script at once);
  // a file the media layer refuses answers 0.
  ScriptMediaWAIT wait;
  int played = 1;
  try {
    const UINT handle = PlaySoundFile(nullptr, path.c_str(), 0, 0, 2);
    CloseSound(handle);
  } catch (const MciEXPECTION&) {
    played = 0;
  }
  if (wait.Over()) *status = SCRIPT_ABORT;
  return NewIntValue(played);
}

// ---- group 8: window

PlayFRAME* Window() {
  PlayFRAME* view = TheScriptRunState().window;
  return view && ::IsWindow(view->m_hWnd) ? view : nullptr;
}

QZ_BUILTIN(GetCaption) {
  NO_RUNNER;
  (void)args;
  NO_STATUS;
  PlayFRAME* view = Window();
  char text[kMaxCaption + 1] = {};
  if (view) ::GetWindowTextA(view->m_hWnd, text, sizeof text);
  return NewStringValue(text);
}

QZ_BUILTIN(SetCaption) {
  NO_RUNNER;
  NO_STATUS;
  PlayFRAME* view = Window();
  if (!view) return NewIntValue(0);
  // A caption is cut to what a title bar can show, at a whole character.
  const char* text = ArgText(args, 0);
  std::size_t n = 0;
  while (text[n]) {
    const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] ? 2 : 1;
    if (n + step > kMaxCaption) break;
    n += step;
  }
  ::SetWindowTextA(view->m_hWnd, std::string(text, n).c_str());
  return NewIntValue(1);
}

QZ_BUILTIN(GetWindowPos) {
  NO_RUNNER;
  PlayFRAME* view = Window();
  if (!view) return NewIntValue(0);
  RECT r{};
  ::GetWindowRect(view->m_hWnd, &r);
  const std::int32_t edges[4] = {r.left, r.top, r.right, r.bottom};
  return NewIntValue(StoreOutputInts(args, 0, edges, 4, status));
}

// Window positions travel in 16-bit halves of window messages.
std::int32_t MessageCoordinate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

QZ_BUILTIN(SetWindowPos) {
  NO_RUNNER;
  NO_STATUS;
  PlayFRAME* view = Window();
  if (!view) return NewIntValue(0);
  // The window is made no larger than one whose client area covers the
  // screen, with its own frame, caption and menu bar around it: a script's
  // numbers, however large, never ask for more than the screen can show.
  RECT most{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::AdjustWindowRectEx(&most, static_cast<DWORD>(::GetWindowLongA(view->m_hWnd, GWL_STYLE)),
                       ::GetMenu(view->m_hWnd) != nullptr,
                       static_cast<DWORD>(::GetWindowLongA(view->m_hWnd, GWL_EXSTYLE)));
  const std::int64_t left = ArgInt(args, 0), top = ArgInt(args, 1);
  const std::int64_t width = std::clamp<std::int64_t>(ArgInt(args, 2) - left, 0, most.right - most.left);
  const std::int64_t height = std::clamp<std::int64_t>(ArgInt(args, 3) - top, 0, most.bottom - most.top);
  ::MoveWindow(view->m_hWnd, MessageCoordinate(left), MessageCoordinate(top), static_cast<int>(width),
               static_cast<int>(height), TRUE);
  return NewIntValue(1);
}

QZ_BUILTIN(GetCursorPos) {
  NO_RUNNER;
  POINT p{};
  ::GetCursorPos(&p);
  if (PlayFRAME* view = Window()) ::ScreenToClient(view->m_hWnd, &p);
  const std::int32_t point[2] = {p.x, p.y};
  StoreOutputInts(args, 0, point, 2, status);
  return NewIntValue(0);
}

QZ_BUILTIN(SetCursorPos) {
  NO_RUNNER;
  NO_STATUS;
  POINT p{ArgInt(args, 0), ArgInt(args, 1)};
  if (PlayFRAME* view = Window()) ::ClientToScreen(view->m_hWnd, &p);
  ::SetCursorPos(p.x, p.y);
  return NewIntValue(0);
}

QZ_BUILTIN(GetPlaySize) {
  NO_RUNNER;
  PlayFRAME* view = Window();
  if (!view) return NewIntValue(0);
  RECT r{};
  ::GetClientRect(view->m_hWnd, &r);
  const std::int32_t size[2] = {r.right - r.left, r.bottom - r.top};
  return NewIntValue(StoreOutputInts(args, 0, size, 2, status));
}

QZ_BUILTIN(GetWindowHandle) {
  NO_RUNNER;
  (void)args;
  NO_STATUS;
  PlayFRAME* view = Window();
  return NewIntValue(view ? static_cast<std::int32_t>(WindowHandleToId(view->m_hWnd)) : 0);
}

QZ_BUILTIN(GetLastKey) {
  NO_RUNNER;
  (void)args;
  NO_STATUS;
  PlayFRAME* view = Window();
  return NewIntValue(view ? view->m_nLastKey : 0);
}

QZ_BUILTIN(IsKeyDown) {
  NO_RUNNER;
  NO_STATUS;
  if (!Window()) return NewIntValue(0);
  return NewIntValue((::GetAsyncKeyState(ArgInt(args, 0)) & 0x8000) ? 1 : 0);
}

}  // namespace

void InstallMediaBuiltins() {
  const struct {
    const char* name;
    BuiltinHANDLER handler;
  } kRows[] = {{"ChangeMediaFile", &BiChangeMediaFile}, {"StartPlayMedia", &BiStartPlayMedia},
               {"GetMediaLength", &BiGetMediaLength},   {"GetMediaPos", &BiGetMediaPos},
               {"SeekMedia", &BiSeekMedia},             {"PauseMedia", &BiPauseMedia},
               {"ContinueMedia", &BiContinueMedia},     {"PlaySimpleSound", &BiPlaySimpleSound},
               {"GetCaption", &BiGetCaption},           {"SetCaption", &BiSetCaption},
               {"GetWindowPos", &BiGetWindowPos},       {"SetWindowPos", &BiSetWindowPos},
               {"GetCursorPos", &BiGetCursorPos},       {"SetCursorPos", &BiSetCursorPos},
               {"GetPlaySize", &BiGetPlaySize},         {"GetWindowHandle", &BiGetWindowHandle},
               {"GetLastKey", &BiGetLastKey},           {"IsKeyDown", &BiIsKeyDown}};
  for (const auto& r : kRows) SetBuiltinHandler(FindBuiltinRow(r.name), r.handler);
}
