// The view's media: the four sound channels (wave, MIDI, MPEG audio, CD
// audio), the waiting-media list, the windowed animations, the Flash nodes,
// the animations and videos shown in the page, and the media notices that
// come back as window messages.
#include <algorithm>

#include "media/MediaServices.h"
#include "media/flash/ShockwaveFlash.h"
#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/User.h"
#include "player/Effects.h"
#include "player/MediaNodes.h"
#include "player/PagePaint.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "shapes/MediaObjects.h"
#include "title/ActionScripts.h"
#include "title/PathRoutines.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

constexpr int kMaxWindowedAnims = 8;

// Sound and Flash nodes fail this test, so the loops over the shown list that use it leave them
// alone.
bool IsPageMedia(PlayNODE* node) {
  const int code = node->GetClassCode();
  return code == CLS_ANIMATION_OBJECT || code == CLS_VIDEO_OBJECT;
}

// A null accumulator is allowed and ignored. UnionRect disregards an empty rectangle, so an
// accumulator that starts as 0,0,0,0 and meets 10,10,20,20 becomes exactly that and does not
// stretch back to the origin.
void UniteInto(RECT* into, const RECT& r) {
  if (!into) return;
  RECT u{};
  UnionRect(&u, into, &r);
  *into = u;
}

// Gives an empty string when the node has no settings, so callers need no null test of their own.
CString FileNameOf(MciNODE* node) {
  CString file;
  if (node->m_pSettings) node->m_pSettings->GetString("FileName", file);
  return file;
}

// No movie plays in a Flash control here: its window shows the object's
// placeholder, drawn at the window's origin into a bitmap (the rendering
// device draws on bitmaps) and copied over. The node outlives its control.
void PaintFlashPlaceholder(HDC dc, const RECT& client, void* user) {
  // The user pointer is the node that StepFlashNodes hands to ShowPlaceholder.
  DrawOBJ* object = static_cast<MciNODE*>(user)->GetDrawObject();
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (!object || width <= 0 || height <= 0) return;
  HBITMAP bitmap = CreateScreenDIB(nullptr, width, height, nullptr, nullptr);
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  PatBlt(memory, 0, 0, width, height, WHITENESS);
  {
    // Shifting by the negated corner brings the object to the bitmap's origin: one at 120,80 on
    // the page is drawn with offset -120,-80 and lands at 0,0. The block also ends the device's
    // life before the memory DC is copied from and deleted.
    const RECT box = DrawObjectPixelRect(object);
    WinDC device(memory, 1);
    DrawObjectAt(object, &device, -box.left, -box.top);
  }
  BitBlt(dc, client.left, client.top, width, height, memory, 0, 0, SRCCOPY);
  // The first bitmap goes back into the DC, because GDI does not delete a bitmap that is still
  // selected.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

}  // namespace

// Returns the slot's address, so callers can empty or refill the channel as well as read it. The
// loops from kWaveChannel to kCdChannel dereference the result untested and so rely on the four
// constants being consecutive; another number gives null.
MciNODE** PlayFRAME::SoundChannel(int channel) {
  switch (channel) {
    case kWaveChannel: return &m_pWaveChannel;
    case kMidiChannel: return &m_pMidiChannel;
    case kMpegChannel: return &m_pMpegChannel;
    case kCdChannel: return &m_pCdChannel;
    default: return nullptr;
  }
}

// ---- starting

int PlayFRAME::StartSoundNode(MciNODE* node, int refuse) {
  // With refuse set, 0 means that no channel suits the sound or that its medium did not open, and
  // the node stays the caller's to delete. Without it, an unsuitable sound is put in the waiting
  // list and one that failed to open still takes its channel; both return 1.
  if (!node) return 0;
  // A node started again is first taken out of its channel. Left there, it would be found as the
  // channel's occupant further down, and StopPlayNode would stop the very node being started.
  for (int ch = kWaveChannel; ch <= kCdChannel; ++ch) {
    MciNODE** slot = SoundChannel(ch);
    if (*slot != node) continue;
    if (node->m_nMediaHandle != kNoMediaHandle) CloseSound(node->m_nMediaHandle);
    *slot = nullptr;
  }
  if (m_pWaitingMedia && m_pWaitingMedia->IndexOf(node) >= 0) m_pWaitingMedia->Detach(node);
  node->ResetMedia();
  // State 0 marks a sound that has yet to play: PlaySoundNodeWhenDue acts on that state alone and
  // moves it to 1.
  node->m_nState = 0;
  node->m_nStart = 0;
  SetRectEmpty(&node->m_rcFrame);
  const SoundSETTINGS st = ReadSoundSettings(node->m_pSettings);
  // A nonzero sound type selects the CD channel whatever the file; otherwise the file name
  // decides, without regard to case. "Theme.WAV" goes to the wave channel, while "theme.ogg" gives
  // -1.
  const int channel = SoundChannelOf(st);
  if (channel < 0 && refuse) return 0;
  node->m_nMediaKind = channel;
  // A sound that outlives its page keeps the page's content in memory.
  if ((st.soundStates & 0x2) && node->m_pLayer) node->m_pLayer->m_bContentLoaded = 0;
  if (channel < 0) {
    m_pWaitingMedia->Append(node);
    return 1;
  }
  MciNODE** slot = SoundChannel(channel);
  // A channel holds one sound, so the newcomer ends the present one. This happens before the new
  // medium is opened: a refusal after a failed open still leaves the earlier sound stopped.
  if (*slot) StopPlayNode(*slot);
  try {
    if (channel == kCdChannel) {
      node->m_nMediaHandle = OpenCdAudio();
    } else {
      const char* path = m_pDoc ? m_pDoc->GetMediaPath(1, st.soundFile) : static_cast<const char*>(st.soundFile);
      node->m_nMediaHandle = OpenSound(path);
    }
  } catch (const MciEXPECTION&) {
    node->m_nMediaHandle = kNoMediaHandle;
    if (refuse) return 0;
  }
  *slot = node;
  return 1;
}

// Only prepares the node: the medium is opened by OpenNodeMedia in a later step, once the start
// time has come. A node that is already playing has its medium closed first and begins afresh.
int PlayFRAME::StartAnimNode(MciNODE* node, DWORD now) {
  if (!node) return 0;
  const bool listed = m_pWindowedAnims->IndexOf(node) >= 0;
  if (m_pWindowedAnims->GetCount() >= kMaxWindowedAnims && listed) return 0;
  CloseNodeMedia(m_hWnd, node);
  node->ResetMedia();
  SetRectEmpty(&node->m_rcFrame);
  node->m_nStart = now;
  node->m_nState = PS_HOLDING;
  node->m_nFlags |= PN_SHOWN;
  // A node that is already listed keeps its place, its move and its drag data; the rest is for
  // newcomers.
  if (listed) return 1;
  if (m_pWaitingMedia->IndexOf(node) >= 0) m_pWaitingMedia->Detach(node);
  ObjectSCRIPT* settings = node->GetObjectScript();
  delete node->m_pMove;
  node->m_pMove = settings ? MakeHoldMoveInfo(node, settings->HoldScript.get(), 1) : nullptr;
  delete node->m_pDrag;
  node->m_pDrag = MakeDragInfo(node);
  m_pWindowedAnims->Append(node);
  return 1;
}

int PlayFRAME::StartFlashNode(MciNODE* node, DWORD now) {
  // Unlike a windowed animation, a listed Flash node is not restarted but refused. The control
  // itself is made by StepFlashNodes, which looks for nodes without one.
  if (!node || m_pFlashNodes->IndexOf(node) >= 0) return 0;
  ReleaseNodeFlash(node);
  node->ResetMedia();
  node->m_nStart = now;
  node->m_nState = PS_HOLDING;
  node->m_nFlags |= PN_SHOWN;
  if (m_pWaitingMedia->IndexOf(node) >= 0) m_pWaitingMedia->Detach(node);
  ObjectSCRIPT* settings = node->GetObjectScript();
  delete node->m_pMove;
  node->m_pMove = settings ? MakeHoldMoveInfo(node, settings->HoldScript.get(), 1) : nullptr;
  delete node->m_pDrag;
  node->m_pDrag = MakeDragInfo(node);
  m_pFlashNodes->Append(node);
  return 1;
}

// Sounds are started without refuse, so one that no channel can play ends up in the waiting list.
// Every class other than sound and Flash is treated as a windowed animation.
int PlayFRAME::StartMediaItem(MciNODE* node, DWORD t) {
  if (!node) return 0;
  switch (node->GetClassCode()) {
    case CLS_SOUND_OBJECT: return StartSoundNode(node, 0);
    case CLS_FLASH_OBJECT: return StartFlashNode(node, t);
    default: return StartAnimNode(node, t);
  }
}

void PlayFRAME::StartActionSound(SoundSCRIPT* sound, PlayPAGE* layer, DWORD t) {
  if (!sound) return;
  MciNODE* node = CreateSoundNode(this, nullptr, sound, layer);
  if (!node) return;
  node->m_nState = 0;
  node->m_nStart = t;
  // Until a channel takes it, the node belongs to nobody else, so a refused one is deleted here.
  if (!StartSoundNode(node, 1)) delete node;
}

// ---- opening

int PlayFRAME::OpenNodeMedia(MciNODE* node, DWORD t) {
  // Returns -1 when there is nothing to play or the opening failed, and the steppers then stop the
  // node; 1 when the node is not in the holding state; 2 when its medium is already open. 0 means
  // either just opened or not yet due, which m_nMediaHandle tells apart.
  if (!node || node->m_nState != PS_HOLDING) return 1;
  if (node->m_nMediaHandle != kNoMediaHandle) return 2;
  ScriptBASE* s = node->m_pSettings;
  int needSound = 0, hideImage = 0, useOldSize = 0, transparent = 0, transColor = 0;
  if (s) {
    s->GetInt("NeedSound", needSound);
    s->GetInt("HideImage", hideImage);
    s->GetInt("UseOldSize", useOldSize);
    s->GetInt("Transparent", transparent);
    s->GetInt("TransColor", transColor);
  }
  if (!needSound && hideImage) return -1;
  // The signed difference keeps the comparison right when the tick count wraps: a start of
  // 0xFFFFFFF0 and a time of 0x10 differ by 32, so the node is due. A start of 1000 at time 900
  // gives -100 and waits.
  if (static_cast<std::int32_t>(t - node->m_nStart) < 0) return 0;
  const CString file = FileNameOf(node);
  const int kind = GetAnimKind(GetFileExt(file));
  if (kind < 0) return -1;
  const bool video = node->GetClassCode() == CLS_VIDEO_OBJECT;
  // The first argument selects by kind of medium: this file passes 1 for sounds, 2 for animations,
  // 3 for videos and 4 for Flash.
  const char* path = m_pDoc ? m_pDoc->GetMediaPath(video ? 3 : 2, file) : static_cast<const char*>(file);
  try {
    RECT box = DrawObjectPixelRect(node->GetDrawObject());
    node->m_nMediaKind = kind;
    node->m_nMediaHandle = OpenAnim(path, kind, needSound ? 0 : 1, hideImage, m_hWnd, useOldSize ? nullptr : &box,
                                    WS_CHILD, transparent ? transColor : -1, node->m_bWindowed);
    // The settings hold eight units to the pixel. With _Left at 400, a medium 320 pixels wide sets
    // _Right to 400 + 2560 = 2960. This precedes PlayNodeMedia, which places the picture by the
    // object's rectangle.
    if (useOldSize && s) {
      RECT w{};
      GetAnimWindowRect(node->m_nMediaHandle, kind, &w);
      int left = 0, top = 0;
      s->GetInt("_Left", left);
      s->GetInt("_Top", top);
      s->SetInt("_Right", left + (w.right - w.left) * 8);
      s->SetInt("_Bottom", top + (w.bottom - w.top) * 8);
    }
    // PlayNodeMedia reports its own media errors and does not throw them on, so a medium that
    // opened but would not play stays open and the result is still 0.
    PlayNodeMedia(m_hWnd, node);
  } catch (const MciEXPECTION&) {
    node->m_nMediaHandle = kNoMediaHandle;
    return -1;
  }
  // The accompanying sound gets a node of its own in a sound channel, where it displaces the sound
  // playing there. If it is refused, the picture plays on without it.
  ScriptBASE* sound = nullptr;
  if (needSound && s && s->GetObject("Sound", sound, CLS_SOUNDSCRIPT) && sound) {
    MciNODE* soundNode = CreateSoundNode(this, nullptr, static_cast<SoundSCRIPT*>(sound), node->m_pLayer);
    if (soundNode && !StartSoundNode(soundNode, 1)) delete soundNode;
  }
  return 0;
}

// ---- stepping

void PlayFRAME::StepMedia(DWORD t, RECT* rect) {
  StepSoundChannels(t);
  StepWindowedAnims(t);
  StepFlashNodes();
  StepPageMedia(t, rect);
}

void PlayFRAME::StepSoundChannels(DWORD now) {
  // Starting a sound waits 50 ms and dispatches messages meanwhile, whose handlers may change the
  // channels; each slot is therefore read only when its turn comes.
  for (int ch = kWaveChannel; ch <= kCdChannel; ++ch) PlaySoundNodeWhenDue(m_hWnd, *SoundChannel(ch), now);
}

void PlayFRAME::StepWindowedAnims(DWORD now) {
  for (MciNODE* node = m_pWindowedAnims->GetHeadNode(); node;) {
    // Taken beforehand, because StopPlayNode may remove the node from the list.
    MciNODE* next = MciLIST::Next(node);
    if (OpenNodeMedia(node, now) == -1) {
      StopPlayNode(node);
      node = next;
      continue;
    }
    if (node->m_nMediaHandle != kNoMediaHandle) {
      SetCursorOverMedia(node);
      if (StreamingMediaPresent) {
        // Handling the drained events can alter the list. A negative result ends the pass without
        // touching node or next again, a positive one has next read anew from the node, and zero
        // keeps the saved next.
        const int listed = DrainNodeMediaEvents(node, m_pWindowedAnims, next);
        if (listed < 0) return;
        if (listed > 0) next = MciLIST::Next(node);
      }
    }
    node = next;
  }
}

void PlayFRAME::SetCursorOverMedia(MciNODE* node) {
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!(node->m_nFlags & PN_MOUSE) || !settings || !settings->CursorIndex) return;
  POINT p{};
  GetCursorPos(&p);
  // The pointer comes in screen coordinates, while the object's box is in those of the view.
  if (m_hWnd) ::ScreenToClient(m_hWnd, &p);
  RECT box = DrawObjectPixelRect(node->GetDrawObject());
  if (!PtInRect(&box, p)) return;
  // CursorIndex 3 selects cursor resource 1003; index 0 was turned away above and leaves the
  // cursor as it is.
  m_nCursorId = 1000 + settings->CursorIndex;
  if (HCURSOR cursor = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nCursorId))) ::SetCursor(cursor);
}

void PlayFRAME::StepFlashNodes() {
  for (MciNODE* node = m_pFlashNodes->GetHeadNode(); node;) {
    MciNODE* next = MciLIST::Next(node);
    // The control is made at the first step that finds none. If Create fails, m_pFlash stays null
    // and the next step tries again.
    if (!node->m_pFlash) {
      const CString file = FileNameOf(node);
      const CString path = m_pDoc ? CString(m_pDoc->GetMediaPath(4, file)) : file;
      if (!FileExists(path)) {
        // A movie file that does not exist stops its node.
        StopPlayNode(node);
      } else {
        auto* flash = new CShockwaveFlash;
        const RECT box = DrawObjectPixelRect(node->GetDrawObject());
        if (!flash->Create(nullptr, "", WS_CHILD | WS_VISIBLE, box, this, GetTickCount())) {
          delete flash;
        } else {
          ::SetWindowPos(flash->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
          ScriptBASE* settings = node->GetObject();
          // These values stand when the node has no settings: play at once, high quality,
          // proportions kept.
          int autoPlay = 1, quality = 2, keepRatio = 1;
          if (settings) {
            settings->GetInt("AutoPlay", autoPlay);
            settings->GetInt("InitQuality", quality);
            settings->GetInt("KeepRatio", keepRatio);
          }
          flash->SetMovie(path);
          if (autoPlay)
            flash->Play();
          else
            flash->Stop();
          if (!keepRatio) flash->SetScale("ExactFit");
          static const char* const kQualities[] = {"Low", "Medium", "High"};
          // A quality outside 0 to 2 is not passed on, which also keeps the index within the
          // table.
          if (quality >= 0 && quality <= 2) flash->SetQuality2(kQualities[quality]);
          flash->ShowPlaceholder(PaintFlashPlaceholder, node);
          node->m_pFlash = flash;
        }
      }
    } else {
      SetCursorOverMedia(node);
    }
    node = next;
  }
}

void PlayFRAME::StepPageMedia(DWORD now, RECT* out) {
  for (PlayNODE* shown = m_pShown->GetHeadNode(); shown;) {
    PlayNODE* next = PlayLIST::Next(shown);
    auto* node = AsMedia(shown);
    if (node && IsPageMedia(node) && (node->m_nFlags & PN_SHOWN)) {
      const int opened = OpenNodeMedia(node, now);
      if (opened == -1) {
        StopPlayNode(node);
      } else if (opened == 0) {
        // Result 0 also comes while the node waits for its start time, so its rectangle is marked
        // at each step until the medium opens; from then on the result is 2.
        RECT box = GetNodeUpdateRect(node);
        AddDirtyRect(box);
        UniteInto(out, box);
        // The medium draws from now on, not the first-frame picture.
        if (auto* anim = dynamic_cast<ObjectANIMATE*>(node->GetObject()); anim && node->m_nMediaHandle != kNoMediaHandle)
          anim->ReleaseFirstFrame(m_pDoc);
      }
    }
    shown = next;
  }
}

// ---- notices

LRESULT PlayFRAME::OnMediaEvent(WPARAM, LPARAM handle) {
  // Reads events until one with code 1, the same code OnMciNotify acts on, and frees each before
  // going on. An emptied queue ends the call with 0; events behind the code 1 stay queued.
  for (;;) {
    LONG code = 0;
    LPARAM p1 = 0, p2 = 0;
    if (GetClipEvent(handle, &code, &p1, &p2) < 0) return 0;
    FreeClipEvent(handle, code, p1, p2);
    if (code == 1) break;
  }
  OnMciNotify(1, handle);
  return 1;
}

LRESULT PlayFRAME::OnMciNotify(WPARAM code, LPARAM id) {
  if (code != 1) return 0;
  const UINT handle = static_cast<UINT>(id);
  // MPEG audio plays once and has no end response; its end only empties
  // its channel, so that a sound that has ended holds neither the channel
  // nor its page's object.
  if (m_pMpegChannel && m_pMpegChannel->m_nMediaHandle == handle && m_pMpegChannel->m_nState == PS_HOLDING) {
    StopPlayNode(m_pMpegChannel);
    return 0;
  }
  for (int ch : {kWaveChannel, kMidiChannel, kCdChannel}) {
    MciNODE** slot = SoundChannel(ch);
    MciNODE* node = *slot;
    // 0 means another sound's handle or a sound that has just begun its next pass; neither is an
    // end to respond to.
    if (!node || !OnSoundNodeEnd(m_hWnd, node, handle)) continue;
    if (FeedbackSCRIPT* response = FindObjectResponse(EV_SOUND_END, node)) RunResponse(response, node->m_pLayer, node);
    // The response may have stopped or replaced the sound, so the node is stopped only if it still
    // holds the channel. The pointer is compared, not followed.
    if (*slot == node) StopPlayNode(node);
    return 0;
  }
  for (MciNODE* node = m_pWindowedAnims->GetHeadNode(); node; node = MciLIST::Next(node)) {
    // 0 is a play that is over, 1 one that holds its last picture, 2 a further pass begun and 3 a
    // notice that does not count for this node. With Times at 3, the first two ends give 2 and the
    // third gives 0 or 1.
    const int end = OnAnimNodeEnd(this, node, handle);
    if (end != 0 && end != 1) continue;
    if (FeedbackSCRIPT* response = FindObjectResponse(EV_ANIM_END, node)) RunResponse(response, node->m_pLayer, node);
    // A held animation stays listed. For a finished one the list is asked again, since the
    // response may already have removed the node.
    if (end == 0 && m_pWindowedAnims->IndexOf(node) >= 0) StopPlayNode(node);
    return 0;
  }
  for (PlayNODE* shown = m_pShown->GetHeadNode(); shown; shown = PlayLIST::Next(shown)) {
    auto* node = AsMedia(shown);
    if (!node || !IsPageMedia(node) || !(node->m_nFlags & PN_SHOWN)) continue;
    const int end = OnVideoNodeEnd(this, node, handle);
    if (end != 0 && end != 1) continue;
    RECT box = DrawObjectPixelRect(node->GetDrawObject());
    // A video that is over has by now been closed and marked as not shown, so the page must be
    // drawn again where it stood.
    RepaintRect(box);
    if (FeedbackSCRIPT* response = FindObjectResponse(EV_ANIM_END, node)) RunResponse(response, node->m_pLayer, node);
    return 0;
  }
  return 0;
}

// The rectangle is read at once: the players send this message, and the
// rectangle they name lives only for the call.
LRESULT PlayFRAME::OnMediaFrame(WPARAM handle, LPARAM rect) {
  const auto* changed = reinterpret_cast<const RECT*>(rect);
  if (!changed) return 0;
  for (PlayNODE* shown = m_pShown->GetHeadNode(); shown; shown = PlayLIST::Next(shown)) {
    auto* node = AsMedia(shown);
    if (!node || node->GetClassCode() != CLS_ANIMATION_OBJECT || !(node->m_nFlags & PN_SHOWN)) continue;
    if (node->m_nMediaHandle != static_cast<UINT>(handle)) continue;
    // Changes are joined, not replaced, so a second one arriving before the first is used loses
    // nothing.
    UniteInto(&node->m_rcFrame, *changed);
    break;
  }
  return 0;
}

// ---- all media of the view

void PlayFRAME::StopAllMedia() {
  // Closes the media directly and frees the nodes without running any end response.
  for (int ch = kWaveChannel; ch <= kCdChannel; ++ch) {
    MciNODE** slot = SoundChannel(ch);
    if (!*slot) continue;
    if ((*slot)->m_nMediaHandle != kNoMediaHandle) CloseSound((*slot)->m_nMediaHandle);
    MciNODE* node = *slot;
    *slot = nullptr;
    FreeNode(node);
  }
  if (m_pWindowedAnims) {
    while (MciNODE* node = m_pWindowedAnims->GetHeadNode()) {
      CloseNodeMedia(m_hWnd, node);
      // The loop always takes the head, so detaching is what moves it on; it also has to come
      // before the node is freed.
      m_pWindowedAnims->Detach(node);
      FreeNode(node);
    }
  }
  if (m_pFlashNodes) {
    while (MciNODE* node = m_pFlashNodes->GetHeadNode()) {
      // The control goes first, because its placeholder painter holds a bare pointer to the node.
      ReleaseNodeFlash(node);
      m_pFlashNodes->Detach(node);
      FreeNode(node);
    }
  }
  if (m_pShown) {
    for (PlayNODE* shown = m_pShown->GetHeadNode(); shown;) {
      PlayNODE* next = PlayLIST::Next(shown);
      auto* node = AsMedia(shown);
      if (node && IsPageMedia(node)) {
        if (node->m_nMediaHandle != kNoMediaHandle) {
          CloseAnim(node->m_nMediaHandle, node->m_nMediaKind);
          node->m_nMediaHandle = kNoMediaHandle;
        }
        // Out of the shown list; the layers still own it through their
        // release (the node is not deleted here).
        m_pShown->Detach(node);
        m_pReleaseQueue->Append(node);
      }
      shown = next;
    }
  }
}

// Calls sound for every channel's open medium and anim for every open
// windowed, Flash (when asked) and in-page animation or video, dropping
// media errors.
void PlayFRAME::EachOpenMedium(void (*sound)(UINT), void (*anim)(UINT, int), int withFlash) {
  auto call = [&](auto fn, MciNODE* node, auto... extra) {
    // Nodes without an open medium are passed over, and an error from one medium does not keep the
    // call from the rest.
    if (!node || node->m_nMediaHandle == kNoMediaHandle) return;
    try {
      fn(node->m_nMediaHandle, extra...);
    } catch (const MciEXPECTION&) {
    }
  };
  for (int ch = kWaveChannel; ch <= kCdChannel; ++ch) call(sound, *SoundChannel(ch));
  for (MciNODE* node = m_pWindowedAnims->GetHeadNode(); node; node = MciLIST::Next(node))
    call(anim, node, node->m_nMediaKind);
  if (withFlash) {
    for (MciNODE* node = m_pFlashNodes->GetHeadNode(); node; node = MciLIST::Next(node)) {
      node->m_nMediaFlags &= ~MF_FLASH_PAUSED;
      call(anim, node, node->m_nMediaKind);
    }
  }
  for (PlayNODE* shown = m_pShown->GetHeadNode(); shown; shown = PlayLIST::Next(shown)) {
    auto* node = AsMedia(shown);
    if (node && IsPageMedia(node)) call(anim, node, node->m_nMediaKind);
  }
}

// A Flash control that plays is stopped by the pause and marked, so that
// the resume plays it again.
void PlayFRAME::PauseAllMedia() {
  for (MciNODE* node = m_pFlashNodes->GetHeadNode(); node; node = MciLIST::Next(node))
    if (node->m_pFlash && node->m_pFlash->GetPlaying()) {
      // Only a control found playing is marked, so one that was already stopped stays stopped
      // after the resume.
      node->m_pFlash->Stop();
      node->m_nMediaFlags |= MF_FLASH_PAUSED;
    }
  // Flash is left out here because EachOpenMedium clears the pause marks when asked to include it,
  // and the resume needs them.
  EachOpenMedium(&PauseSound, &PauseAnim, 0);
}

void PlayFRAME::ResumeAllMedia() {
  // The controls must be played before EachOpenMedium runs, as that call clears the marks tested
  // here.
  for (MciNODE* node = m_pFlashNodes->GetHeadNode(); node; node = MciLIST::Next(node))
    if (node->m_pFlash && (node->m_nMediaFlags & MF_FLASH_PAUSED)) node->m_pFlash->Play();
  EachOpenMedium(&ResumeSound, &ResumeAnim, 1);
}
