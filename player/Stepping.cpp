// The steppers of page layers and shown objects: the entering and the
// leaving layer, the three phases of a shown object (appearing, holding,
// disappearing) with its hold flashes, and moves and orbits along motion
// tracks. Steppers never paint: they add what they touched to the dirty
// slots and to the tick's running rectangle.
#include <algorithm>
#include <climits>
#include <cmath>

#include "media/MediaServices.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "player/Effects.h"
#include "player/MediaNodes.h"
#include "player/MotionTrack.h"
#include "player/PageEntry.h"
#include "player/PageLayers.h"
#include "player/PictureCache.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"

namespace {

void Unite(RECT& into, const RECT& r) {
  RECT u{};
  UnionRect(&u, &into, &r);
  into = u;
}

bool InList(VirLIST* list, ListNODE* node) { return list && node && list->IndexOf(node) >= 0; }

EnterSCRIPT* EnterScriptOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->GetObjectScript();
  return s ? s->EnterScript.get() : nullptr;
}

EnterSCRIPT* ExitScriptOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->GetObjectScript();
  return s ? s->ExitScript.get() : nullptr;
}

HoldSCRIPT* HoldScriptOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->GetObjectScript();
  return s ? s->HoldScript.get() : nullptr;
}

bool HasSound(const MotionSCRIPT* m) { return m && m->NeedSound && m->Sound; }

// Media items are started by the channels and lists of the media nodes.
bool IsMediaItem(PlayNODE* node) {
  if (!AsMedia(node)) return false;
  const int code = node->GetClassCode();
  if (code == CLS_SOUND_OBJECT || code == CLS_FLASH_OBJECT) return true;
  return code == CLS_VIDEO_OBJECT && AsMedia(node) && AsMedia(node)->m_bWindowed;
}

std::int32_t Since(DWORD now, DWORD start) { return static_cast<std::int32_t>(now - start); }

}  // namespace

int TwinkleBoxes(PlayNODE* node, int phase, RECT boxes[4]) {
  RECT b = DrawObjectPixelRect(node->GetDrawObject());
  b.left += 5;
  b.top += 5;
  b.right -= 5;
  b.bottom -= 5;
  const RECT topRight{b.right, b.top - 30, b.right + 30, b.top};
  const RECT bottomLeft{b.left - 30, b.bottom, b.left, b.bottom + 30};
  const RECT topLeft{b.left - 30, b.top - 30, b.left, b.top};
  const RECT bottomRight{b.right, b.bottom, b.right + 30, b.bottom + 30};
  int n = 0;
  if (phase == 0) boxes[n++] = topRight;
  if (phase <= 1) boxes[n++] = bottomLeft;
  boxes[n++] = topLeft;
  boxes[n++] = bottomRight;
  return n;
}

void BuildTimedEvents(DWORD now, PlayPAGE* layer) {
  if (!layer) return;
  PageSCRIPT* settings = layer->m_pPage ? layer->m_pPage->GetPageScript() : nullptr;
  // A deadline of 0 means none: a page done entering at play time 0 still
  // counts its hold time.
  layer->m_nHoldDeadline = settings && settings->AfterEnter == 1 ? std::max<DWORD>(now, 1) : 0;
  layer->m_aTimed.clear();
  ScriptARRAY* actions = settings ? settings->TimeActions.get() : nullptr;
  for (int i = 0; actions && i < actions->GetSize(); ++i) {
    auto* action = dynamic_cast<TimeACTION*>(actions->GetObjectAt(i));
    if (!action) continue;
    TimedEVENT e;
    e.m_nDue = now + static_cast<DWORD>(action->StartTime) * 100u;
    e.m_nPeriod = static_cast<DWORD>(action->Period) * 100u;
    e.m_nFired = -1;
    e.m_pResponse = action;
    layer->m_aTimed.push_back(e);
  }
}

void PlayFRAME::BeginHolding(PlayNODE* node, DWORD t, RECT* rect) {
  node->m_nState = PS_HOLDING;
  node->m_nStart = t;
  HoldSCRIPT* hold = HoldScriptOf(node);
  node->m_nDuration = hold && hold->LimitTime ? static_cast<DWORD>(std::max(0, hold->HoldTime)) * 100u
                                              : static_cast<DWORD>(INT_MAX);
  RECT area = GetNodeUpdateRect(node);
  bool landed = false;
  if (node->m_pMove) {
    RECT r{};
    StepMove(node, node->m_pMove, static_cast<DWORD>(INT_MAX) + node->m_pMove->m_nStart, &r);
    Unite(area, r);
    delete node->m_pMove;
    node->m_pMove = nullptr;
    landed = true;
  }
  if (hold && hold->MovePath) {
    node->m_pMove = MakeHoldMoveInfo(node, hold, landed ? 0 : 1);
    if (node->m_pMove) {
      node->m_pMove->m_nStart = node->m_nStart;
      if (landed) {
        RECT r{};
        StepMove(node, node->m_pMove, t, &r);
        Unite(area, r);
      }
    }
  }
  delete node->m_pDrag;
  node->m_pDrag = MakeDragInfo(node);
  if (hold && hold->Mode == 1) LoadNodeImages(node, 1);
  CheckHoverOnHold(node);
  Unite(area, GetNodeUpdateRect(node));
  MarkDirty(area, rect);
}

void PlayFRAME::StepEnteringPage(DWORD t, RECT* rect) {
  EnterPAGE* entering = m_pEntering;
  if (!entering) return;
  auto dirty = [&](const RECT& r) { MarkDirty(r, rect); };
  RECT client{};
  GetClientRect(&client);
  // Starts a media item; one its channel or list refuses is freed.
  auto startMedia = [&](PlayNODE*& entry) {
    if (!StartMediaItem(AsMedia(entry), t)) FreeNode(entry);
    entry = nullptr;
  };
  // An object begins appearing at start.
  auto begin = [&](PlayNODE* node, DWORD start) {
    EnterSCRIPT* enter = EnterScriptOf(node);
    node->m_nState = PS_APPEARING;
    node->m_nStart = start;
    node->m_nDuration = static_cast<DWORD>(DurationOfTenths(enter ? enter->During : 0));
    if (HasSound(enter)) node->m_nFlags |= PN_ENTER_SOUND;
    delete node->m_pMove;
    node->m_pMove = enter ? MakeEnterMoveInfo(node, enter, 0, client) : nullptr;
    if (node->m_pMove) node->m_pMove->m_nStart = start;
    if (!InList(m_pShown, node)) m_pShown->Append(node);
  };
  // Once its start has passed, an appearing object plays its enter sound.
  auto playPendingSound = [&](PlayNODE* node) {
    if (!(node->m_nFlags & PN_ENTER_SOUND) || Since(t, node->m_nStart) <= 0) return;
    node->m_nFlags &= ~PN_ENTER_SOUND;
    if (EnterSCRIPT* enter = EnterScriptOf(node)) StartActionSound(enter->Sound.get(), node->m_pLayer, t);
  };
  auto over = [&](PlayNODE* node) { return Since(t, node->m_nStart) >= static_cast<std::int32_t>(node->m_nDuration); };
  auto hold = [&](PlayNODE* node) {
    if (node->m_nState == PS_APPEARING || node->m_nState == PS_HOLDING) BeginHolding(node, t, rect);
  };

  if (entering->m_nOption == EO_WHOLE_PAGE) {
    dirty(entering->m_rcArea);
    if (Since(t, entering->m_nStart) < entering->m_nDuration) return;
    for (PlayNODE*& node : entering->m_aItems) {
      if (!node) continue;
      BeginHolding(node, t, rect);
      if (!InList(m_pShown, node)) m_pShown->Append(node);
      node = nullptr;
    }
  } else if (entering->m_nOption == EO_ONE_BY_ONE) {
    auto it = std::find_if(entering->m_aItems.begin(), entering->m_aItems.end(), [](PlayNODE* n) { return n; });
    if (it != entering->m_aItems.end()) {
      PlayNODE*& node = *it;
      if (IsMediaItem(node)) {
        node->m_nState = PS_APPEARING;
        node->m_nStart = t;
        startMedia(node);
      } else if (!(node->m_nFlags & PN_SHOWN)) {
        if (!InList(m_pShown, node)) m_pShown->Append(node);
        node = nullptr;
      } else if (node->m_nState == PS_NEW) {
        begin(node, t);
      } else {
        dirty(GetNodeUpdateRect(node));
        playPendingSound(node);
        if (over(node)) {
          hold(node);
          node = nullptr;
        }
      }
      return;
    }
  } else {
    bool left = false;
    for (PlayNODE*& node : entering->m_aItems) {
      if (!node) continue;
      EnterSCRIPT* enter = EnterScriptOf(node);
      const DWORD start = entering->m_nStart + static_cast<DWORD>(enter ? enter->StartTime : 0) * 100u;
      if (IsMediaItem(node)) {
        if (node->m_nState == PS_NEW) {
          node->m_nState = PS_APPEARING;
          node->m_nStart = start;
        }
        if (Since(t, node->m_nStart) > 0) {
          node->m_nStart = t;
          startMedia(node);
        } else {
          left = true;
        }
        continue;
      }
      if (node->m_nState == PS_NEW) begin(node, start);
      if (Since(t, node->m_nStart) > 0) {
        playPendingSound(node);
        if (!(node->m_nFlags & PN_SHOWN) || over(node)) {
          dirty(GetNodeUpdateRect(node));
          hold(node);
          node = nullptr;
          continue;
        }
      }
      dirty(GetNodeUpdateRect(node));
      left = true;
    }
    if (left) return;
  }
  // Entering is over.
  m_pEntering = nullptr;
  if (entering->m_hSavedScreen) dirty(client);
  if (m_hFrozenScreen && !entering->m_hSavedScreen) {
    // The frozen picture of the change ends with the entering.
    DeleteObject(m_hFrozenScreen);
    m_hFrozenScreen = nullptr;
  }
  BuildTimedEvents(t, entering->m_pLayer);
  delete entering;
}

void PlayFRAME::FinishEnteringPage(int play, int repaint, RECT* outRect) {
  EnterPAGE* entering = m_pEntering;
  if (!entering) return;
  m_pEntering = nullptr;
  DWORD now = GetPlayTime();
  RECT area{};
  for (PlayNODE* node : entering->m_aItems) {
    if (!node) continue;
    const int code = node->GetClassCode();
    auto* media = AsMedia(node);
    if (media && (code == CLS_SOUND_OBJECT || (code == CLS_VIDEO_OBJECT && IsMediaItem(node)))) {
      bool listed = InList(m_pWindowedAnims, node) || InList(m_pFlashNodes, node) || InList(m_pShown, node);
      if (play) {
        // Started and set going at once: a sound a little ahead of now, a
        // windowed video opened now.
        media->m_nState = PS_APPEARING;
        media->m_nStart = now;
        if (!StartMediaItem(media, now)) {
          FreeNode(media);
        } else if (code == CLS_SOUND_OBJECT) {
          PlaySoundNodeWhenDue(m_hWnd, media, now + 10);
        } else {
          OpenNodeMedia(media, now);
        }
      } else if (code == CLS_SOUND_OBJECT || !listed) {
        FreeNode(media);
      }
      continue;
    }
    // A node whose appearing has not begun yet (a page that needs no
    // entering time) holds as well, with its drag and hold settings.
    if (node->m_nState == PS_NEW || node->m_nState == PS_APPEARING || node->m_nState == PS_HOLDING)
      BeginHolding(node, now, &area);
    if (!InList(m_pShown, node)) m_pShown->Append(node);
  }
  if (entering->m_hSavedScreen) {
    RECT client{};
    GetClientRect(&client);
    Unite(area, client);
  }
  BuildTimedEvents(now, entering->m_pLayer);
  Unite(area, entering->m_rcArea);
  delete entering;
  if (outRect) Unite(*outRect, area);
  if (repaint) RepaintRect(area);
}

void PlayFRAME::StepLeavingPage(DWORD t, RECT* rect) {
  EnterPAGE* leaving = m_pLeaving;
  if (!leaving) return;
  auto dirty = [&](const RECT& r) { MarkDirty(r, rect); };
  RECT client{};
  GetClientRect(&client);
  // One item of options 1 and 2: begins or advances its disappearing; true
  // when it is done with.
  auto leave = [&](PlayNODE* node, DWORD start) {
    EnterSCRIPT* exit = ExitScriptOf(node);
    if (node->m_nState == PS_HOLDING || node->m_nState == PS_NEW || node->m_nState == PS_APPEARING) {
      node->m_nState = PS_DISAPPEARING;
      node->m_nStart = start;
      node->m_nDuration = static_cast<DWORD>(DurationOfTenths(exit ? exit->During : 0));
      if (HasSound(exit)) node->m_nFlags |= PN_EXIT_SOUND;
      delete node->m_pMove;
      node->m_pMove = exit ? MakeEnterMoveInfo(node, exit, 1, client) : nullptr;
      if (node->m_pMove) node->m_pMove->m_nStart = start;
      return false;
    }
    dirty(GetNodeUpdateRect(node));
    if (Since(t, node->m_nStart) <= 0) return false;
    if (node->m_nFlags & PN_EXIT_SOUND) {
      node->m_nFlags &= ~PN_EXIT_SOUND;
      if (exit) StartActionSound(exit->Sound.get(), node->m_pLayer, t);
    }
    if (Since(t, node->m_nStart) < static_cast<std::int32_t>(node->m_nDuration)) return false;
    StopPlayNode(node);
    return true;
  };

  bool done = true;
  if (leaving->m_nOption == EO_WHOLE_PAGE) {
    dirty(leaving->m_rcArea);
    done = Since(t, leaving->m_nStart) >= leaving->m_nDuration;
  } else if (leaving->m_nOption == EO_ONE_BY_ONE) {
    for (auto it = leaving->m_aItems.rbegin(); it != leaving->m_aItems.rend(); ++it) {
      PlayNODE*& node = *it;
      if (!node) continue;
      done = false;
      if (node->GetClassCode() == CLS_SOUND_OBJECT) break;
      if (leave(node, t)) node = nullptr;
      break;
    }
  } else {
    for (PlayNODE*& node : leaving->m_aItems) {
      if (!node || node->GetClassCode() == CLS_SOUND_OBJECT) continue;
      EnterSCRIPT* exit = ExitScriptOf(node);
      if (leave(node, leaving->m_nStart + static_cast<DWORD>(exit ? exit->StartTime : 0) * 100u))
        node = nullptr;
      else
        done = false;
    }
  }
  if (!done) return;
  FinishLeavingPage(0, rect);
}

void PlayFRAME::FinishLeavingPage(int repaint, RECT* outRect) {
  EnterPAGE* leaving = m_pLeaving;
  if (!leaving) return;
  m_pLeaving = nullptr;
  RECT area = leaving->m_rcArea;
  for (PlayNODE* node : leaving->m_aItems)
    if (node) StopPlayNode(node);
  PlayPAGE* layer = leaving->m_pLayer;
  delete leaving;
  if (layer) {
    // Nodes of the layer that never became items go with it too.
    std::vector<PlayNODE*> rest;
    CollectLayerNodes(layer, rest);
    for (PlayNODE* node : rest) StopPlayNode(node);
    StopLayerMedia(layer, LM_WINDOWED_ANIMS | LM_SOUND_CHANNELS | LM_FLASH);
    if (!DetachLayer(m_pLayers, layer) && layer->m_pOwner) layer->m_pOwner->Detach(layer);
    FlushFreedNodes(layer);
    delete layer;
  }
  if (outRect) Unite(*outRect, area);
  if (repaint) RepaintRect(area);
}

int PlayFRAME::StepMove(PlayNODE* node, MoveINFO* info, DWORD now, RECT* rect) {
  const std::int64_t elapsed = Since(now, info->m_nStart);
  RECT out{};
  if (elapsed < 0) {
    if (rect) *rect = out;
    return 0;
  }
  DrawOBJ* object = node->GetDrawObject();
  out = GetNodeUpdateRect(node);
  const std::int64_t period = std::max<std::int64_t>(1, info->m_nDuration);
  const std::int64_t passes = elapsed / period, rest = elapsed % period;
  std::int64_t t = elapsed;
  int finished = 0;
  if (info->m_nTimes != 0 && passes >= info->m_nTimes) {
    finished = 1;
    switch (info->m_nMode) {
      case 0: t = period; break;
      case 1: t = period * info->m_nTimes; break;
      case 2: t = 0; break;
      case 3: t = passes % 2 ? period : 0; break;
      default: break;
    }
  } else {
    switch (info->m_nMode) {
      case 0: t = passes > 0 ? period : elapsed; break;
      case 2: t = rest; break;
      case 3: t = passes % 2 ? period - rest : rest; break;
      default: break;
    }
  }
  if (object) {
    const POINT c8 = object->GetCenter();
    const POINT centre{c8.x / 8, c8.y / 8};
    POINT target = centre;
    double angle = 0;
    if (info->m_pTrack)
      target = info->m_pTrack->PointAtTime(static_cast<int>(std::min<std::int64_t>(t, INT_MAX)), info->m_nSpeed, &angle);
    // A group always turns through its own group rotation, drawn straight
    // or not: turning its members step after step would let their rounded
    // positions drift apart.
    if (info->m_nRotateOption == 1) {
      object->RotateAboutCenter(angle - info->m_fLastAngle, 0);
      info->m_fLastAngle = angle;
    } else if (info->m_nRotateOption == 2) {
      const double spin = static_cast<double>(elapsed) * info->m_fRotateSpeed * 0.001;
      object->RotateAboutCenter(-(spin - info->m_fLastAngle), 0);
      info->m_fLastAngle = spin;
    }
    const POINT after8 = object->GetCenter();
    object->Offset((target.x - after8.x / 8) * 8, (target.y - after8.y / 8) * 8);
    const int code = node->GetClassCode();
    auto* media = AsMedia(node);
    if (media && code == CLS_ANIMATION_OBJECT && media->m_nMediaHandle != kNoMediaHandle) {
      RECT box = DrawObjectPixelRect(object);
      PutAnimRect(media->m_nMediaHandle, media->m_nMediaKind, &box);
    } else if (media && code == CLS_VIDEO_OBJECT && media->m_bWindowed && media->m_nMediaHandle != kNoMediaHandle) {
      RECT w{};
      GetAnimWindowRect(media->m_nMediaHandle, media->m_nMediaKind, &w);
      POINT tl{w.left, w.top};
      ScreenToClient(&tl);
      const int dx = target.x - centre.x, dy = target.y - centre.y;
      RECT moved{tl.x + dx, tl.y + dy, tl.x + dx + (w.right - w.left), tl.y + dy + (w.bottom - w.top)};
      SetAnimWindowPos(media->m_nMediaHandle, media->m_nMediaKind, nullptr, &moved, SWP_NOZORDER);
    } else if (!(node->m_nFlags & PN_DRAW_STRAIGHT)) {
      // A move changes neither the file nor the size of a picture: the
      // picture it holds is held on while it is loaded again, so that the
      // load finds it in the cache instead of decoding the file at every
      // step.
      auto* picture = code == CLS_PICTURE_OBJECT ? dynamic_cast<ShapeIMAGE*>(object) : nullptr;
      ImageBuffNODE* held = picture ? picture->Image : nullptr;
      if (held) held->AddRef();
      LoadNodeImages(node, 0);
      if (held) {
        held->Release();
        if (held->m_nUseCount == 0) ThePictureCache().FreeUnused();
      }
    }
  }
  Unite(out, GetNodeUpdateRect(node));
  AddDirtyRect(out);
  if (rect) *rect = out;
  return finished;
}

int PlayFRAME::StepRotation(PlayNODE* node, RotateINFO* state, DWORD now, RECT* rect) {
  const std::int64_t t = Since(now, state->m_nStart);
  RECT out = GetNodeUpdateRect(node);
  DrawOBJ* object = node->GetDrawObject();
  DrawOBJ* centreObject = state->m_pCenter ? state->m_pCenter->GetDrawObject() : nullptr;
  if (object && centreObject) {
    const double angle = static_cast<double>(t) * state->m_fSpeed * 0.001;
    const POINT c8 = centreObject->GetCenter();
    const double a = state->m_fBaseAngle + angle;
    const POINT target{static_cast<LONG>(std::cos(a) * state->m_fRadius + c8.x / 8),
                       static_cast<LONG>(std::sin(a) * state->m_fRadius + c8.y / 8)};
    object->RotateAboutCenter(-(angle - state->m_fLastAngle), 0);
    const POINT o8 = object->GetCenter();
    object->Offset((target.x - o8.x / 8) * 8, (target.y - o8.y / 8) * 8);
    if (!(node->m_nFlags & PN_DRAW_STRAIGHT)) LoadNodeImages(node, 0);
    state->m_fLastAngle = angle;
  }
  Unite(out, GetNodeUpdateRect(node));
  AddDirtyRect(out);
  if (rect) *rect = out;
  return !centreObject || t > static_cast<std::int64_t>(state->m_nDuration);
}

void PlayFRAME::StepMoves(DWORD t, RECT* rect) {
  auto step = [&](PlayNODE* node) {
    if (!node->m_pMove || node == m_pDragged) return;
    RECT r{};
    if (StepMove(node, node->m_pMove, t, &r)) {
      delete node->m_pMove;
      node->m_pMove = nullptr;
    }
    if (rect) Unite(*rect, r);
  };
  if (m_pShown)
    for (PlayNODE* node = m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node)) step(node);
  for (MciLIST* list : {m_pWindowedAnims, m_pFlashNodes})
    if (list)
      for (MciNODE* node = list->GetHeadNode(); node; node = MciLIST::Next(node)) step(node);
}

int PlayFRAME::DrainNodeMediaEvents(MciNODE* node, const VirLIST* list, const ListNODE* next) {
  const HWND window = m_hWnd;
  {
    PlayFlagsOFF hold(this, PlayFlagsOFF::kReleaseQueue);
    OnMediaEvent(0, static_cast<LPARAM>(node->m_nMediaHandle));
  }
  if (window && !::IsWindow(window)) return -1;
  if (list->IndexOf(node) >= 0) return 1;
  return next && list->IndexOf(next) >= 0 ? 0 : -1;
}

void PlayFRAME::StepShownNodes(DWORD t, RECT* rect) {
  if (!m_pShown) return;
  auto dirty = [&](const RECT& r) { MarkDirty(r, rect); };
  RECT client{};
  GetClientRect(&client);
  for (PlayNODE *node = m_pShown->GetHeadNode(), *next = nullptr; node; node = next) {
    next = PlayLIST::Next(node);
    HoldSCRIPT* hold = HoldScriptOf(node);
    const std::int32_t since = Since(t, node->m_nStart);
    if (node->m_nState == PS_HOLDING && hold && hold->LimitTime &&
        since >= static_cast<std::int32_t>(node->m_nDuration)) {
      auto* media = AsMedia(node);
      // The frame it stopped on stays as its picture while it leaves.
      if (media && node->GetClassCode() == CLS_ANIMATION_OBJECT) CloseAnimAtReachedFrame(m_hWnd, media, m_pDoc);
      EnterSCRIPT* exit = ExitScriptOf(node);
      node->m_nState = PS_DISAPPEARING;
      node->m_nStart = t;
      node->m_nDuration = static_cast<DWORD>(DurationOfTenths(exit ? exit->During : 0));
      node->m_nFlags &= ~(PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE);
      if (HasSound(exit)) StartActionSound(exit->Sound.get(), node->m_pLayer, t);
      delete node->m_pMove;
      node->m_pMove = exit ? MakeEnterMoveInfo(node, exit, 1, client) : nullptr;
      if (node->m_pMove) node->m_pMove->m_nStart = t;
      dirty(GetNodeUpdateRect(node));
    } else if (node->m_nState == PS_HOLDING && hold && hold->Mode == 1 &&
               since < static_cast<std::int32_t>(node->m_nDuration)) {
      const DWORD before = node->m_nFlags;
      if (hold->FlashMode == 0 || hold->FlashMode == 1) {
        const DWORD bit = hold->FlashMode == 0 ? PN_FLASH_HIDDEN : PN_FLASH_INVERTED;
        if ((since / 300) % 2)
          node->m_nFlags &= ~bit;
        else
          node->m_nFlags |= bit;
        if (hold->FlashMode == 1) node->m_nFlags &= ~PN_DRAW_STRAIGHT;
        if (before != node->m_nFlags) dirty(GetNodeUpdateRect(node));
      } else if (hold->FlashMode == 2) {
        const std::int64_t e = since;
        const int oldPhase = node->m_nTwinkleCorner;
        node->m_nFlags |= PN_TWINKLE;
        node->m_nTwinkleCorner = static_cast<BYTE>((e * 3 / 1000) % 3);
        node->m_nTwinkleStep = static_cast<BYTE>(((e * 3) % 1000) * 10 / 1000);
        node->m_nTwinkleColor = static_cast<DWORD>(hold->FlashColor);
        RECT boxes[4];
        int n = TwinkleBoxes(node, node->m_nTwinkleCorner, boxes);
        for (int i = 0; i < n; ++i) dirty(boxes[i]);
        if (oldPhase != node->m_nTwinkleCorner || !(before & PN_TWINKLE)) {
          n = TwinkleBoxes(node, oldPhase, boxes);
          for (int i = 0; i < n; ++i) dirty(boxes[i]);
        }
      }
    }
    if (node->m_nState == PS_HOLDING) {
      auto* media = AsMedia(node);
      const int code = node->GetClassCode();
      if (media && code == CLS_ANIMATION_OBJECT) {
        dirty(media->m_rcFrame);
      } else if (media && code == CLS_VIDEO_OBJECT) {
        if (media->m_nWriteBack) {
          dirty(GetNodeUpdateRect(node));
          media->m_nWriteBack = 0;
        }
        // The end of play is handled here on every tick rather than when
        // the library's message arrives; its response may leave this page.
        if (StreamingMediaPresent && media->m_nMediaHandle != kNoMediaHandle) {
          const int listed = DrainNodeMediaEvents(media, m_pShown, next);
          if (listed < 0) return;
          if (listed == 0) continue;
          next = PlayLIST::Next(node);
        }
      }
    }
    if (node->m_nState == PS_DISAPPEARING && (node->m_nFlags & PN_SHOWN)) {
      RECT box = GetNodeUpdateRect(node);
      if (Since(t, node->m_nStart) >= static_cast<std::int32_t>(node->m_nDuration)) node->m_nFlags &= ~PN_SHOWN;
      dirty(box);
    }
  }
}

namespace {

// The earliest play time at which a tick has something to do that only time
// brings (a hold time ending, a timed response), while nothing else is
// under way; none when nothing waits for a time.
struct NextDUE {
  bool any = false;
  DWORD at = 0;
  void Take(std::int64_t when) {
    const DWORD t = static_cast<DWORD>(std::clamp<std::int64_t>(when, 0, kUnlimitedTime));
    if (!any || static_cast<std::int32_t>(t - at) < 0) at = t;
    any = true;
  }
};

// The times the layers (and their sub-layers) wait for: the end of a hold
// time before the auto-link, timed responses (once, or the next period).
void TakeLayerTimes(PlayPageLIST* list, NextDUE& due) {
  if (!list) return;
  for (PlayPAGE* layer = list->GetHeadNode(); layer; layer = PlayPageLIST::Next(layer)) {
    if (layer->m_nHoldDeadline != 0 && layer->m_nHoldDeadline != kUnlimitedTime) {
      PageSCRIPT* settings = layer->m_pPage ? layer->m_pPage->GetPageScript() : nullptr;
      due.Take(static_cast<std::int64_t>(layer->m_nHoldDeadline) + (settings ? settings->HoldTime : 0) * 100LL);
    }
    // A response is due once the play time has passed its time.
    for (const TimedEVENT& e : layer->m_aTimed)
      due.Take(static_cast<std::int64_t>(e.m_nDue) +
               std::max<std::int64_t>(1, (static_cast<std::int64_t>(e.m_nFired) + 1) * e.m_nPeriod));
    TakeLayerTimes(layer->m_pSubLayers, due);
  }
}

// A video that a later tick would step: one still to open, one that plays
// on (its frames drawn and its end told on the ticks), one with a frame
// still to draw. One that has reached its end, or is paused or stopped,
// waits for what starts it again.
bool VideoNeedsTicks(MciNODE* media) {
  if (media->m_nMediaHandle == kNoMediaHandle || media->m_nWriteBack) return true;
  return AnimPlays(media->m_nMediaHandle, media->m_nMediaKind);
}

// A shown object that a later tick would touch without being asked: one
// that appears, disappears, moves, flashes, plays a video, has an animation
// still to open or a frame of it still to draw, or whose condition is asked
// every tick. One that leaves after its hold time adds that time to `due`.
// (Sounds and windowed media are stepped through the channels and lists that
// hold them; an animation that plays keeps the players busy.)
bool ObjectNeedsTicks(PlayNODE* node, NextDUE& due) {
  if (node->m_pMove || node->m_pCondition) return true;
  if (MciNODE* media = AsMedia(node); media && (node->m_nFlags & PN_SHOWN)) {
    if (node->GetClassCode() == CLS_VIDEO_OBJECT && VideoNeedsTicks(media)) return true;
    if (node->GetClassCode() == CLS_ANIMATION_OBJECT &&
        (media->m_nMediaHandle == kNoMediaHandle || !IsRectEmpty(&media->m_rcFrame)))
      return true;
  }
  if (node->m_nState == PS_DISAPPEARING) return (node->m_nFlags & PN_SHOWN) != 0;
  if (node->m_nState != PS_HOLDING) return true;
  const HoldSCRIPT* hold = HoldScriptOf(node);
  if (hold && hold->Mode == 1) return true;
  if (hold && hold->LimitTime) due.Take(static_cast<std::int64_t>(node->m_nStart) + node->m_nDuration);
  return false;
}

bool Empty(VirLIST* list) { return !list || list->GetHead() == nullptr; }

// A medium in a window of its own that a later tick would step: one that
// moves, is still to open, or plays on (its end is told on the ticks).
bool WindowedNeedsTicks(MciNODE* node) {
  if (node->m_pMove || node->m_nState != PS_HOLDING || node->m_nMediaHandle == kNoMediaHandle) return true;
  return AnimPlays(node->m_nMediaHandle, node->m_nMediaKind);
}

}  // namespace

bool PlayFRAME::HasNothingToStep(bool* timed, DWORD* due) {
  *timed = false;
  if (m_pEntering || m_pLeaving) return false;
  if (m_pWaveChannel || m_pMidiChannel || m_pMpegChannel || m_pCdChannel) return false;
  // (Media that were stopped wait in their list untouched by the tick.)
  if (!Empty(m_pFlashNodes)) return false;
  if (m_pWindowedAnims)
    for (MciNODE* node = m_pWindowedAnims->GetHeadNode(); node; node = MciLIST::Next(node))
      if (WindowedNeedsTicks(node)) return false;
  if (!Empty(m_pEffects) || !Empty(m_pCommands) || !Empty(m_pReleaseQueue)) return false;
  if (AnimPlayersBusy()) return false;
  NextDUE next;
  TakeLayerTimes(m_pLayers, next);
  if (m_pShown)
    for (PlayNODE* node = m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node))
      if (ObjectNeedsTicks(node, next)) return false;
  *timed = next.any;
  *due = next.at;
  return true;
}
