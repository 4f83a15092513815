/*
 * Keeps the tree of page layers: it searches, inserts and detaches layers, stops their media and
 * starts their leaving. ClosePageLayer collects the nodes of a layer and its sub-layers and fills
 * the m_pLeaving slot, the counterpart of m_pEntering, which FinishLeavingPage ends.
 * FinishPageSwitch completes the parts of a page change that need no time and repaints once. Most
 * walks recurse through m_pSubLayers, which may be null, and those that free nodes fetch the next
 * one first.
 */
#include "player/PageLayers.h"

#include <algorithm>
#include <climits>

#include "media/MediaServices.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "player/PageEntry.h"
#include "player/PagePaint.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "render/BitmapDC.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

void Unite(RECT& into, const RECT& r) {
  RECT u{};
  UnionRect(&u, &into, &r);
  into = u;
}

bool BelongsTo(const PlayNODE* node, const PlayPAGE* layer) { return node && node->m_pLayer == layer; }

// A sound without settings has no state bits, so it ends with its page.
int SoundStatesOf(MciNODE* node) {
  int states = 0;
  if (node && node->m_pSettings) node->m_pSettings->GetInt("SoundStates", states);
  return states;
}

int ExitTenths(PlayNODE* node) {
  ObjectSCRIPT* settings = node->GetObjectScript();
  return settings && settings->ExitScript ? settings->ExitScript->During : 0;
}

}  // namespace

PlayPAGE* FindDueLayer(PlayPageLIST* list, DWORD now) {
  if (!list) return nullptr;
  for (PlayPAGE* layer = list->GetHeadNode(); layer; layer = PlayPageLIST::Next(layer)) {
    if (PlayPAGE* due = FindDueLayer(layer->m_pSubLayers, now)) return due;
    // A deadline of 0 means that no hold time runs for the layer.
    if (!layer->m_nHoldDeadline) continue;
    PageSCRIPT* settings = layer->m_pPage ? layer->m_pPage->GetPageScript() : nullptr;
    DWORD hold = static_cast<DWORD>(settings ? settings->HoldTime : 0) * 100u;
    // With a deadline of 10000 and a HoldTime of 30 the layer is due from 13000 on. One layer is
    // returned per call; others that are due wait for a later call.
    if (now >= layer->m_nHoldDeadline + hold) return layer;
  }
  return nullptr;
}

PlayPAGE* FindChildLayer(PlayPageLIST* list, const char* name) {
  if (!list || !name) return nullptr;
  for (PlayPAGE* layer = list->GetHeadNode(); layer; layer = PlayPageLIST::Next(layer))
    if (layer->m_pPage && layer->m_pPage->m_strName == name) return layer;
  return nullptr;
}

PlayPAGE* FindLayerByPath(PlayPageLIST* list, const char* path) {
  if (!list || !path) return nullptr;
  for (PlayPAGE* layer = list->GetHeadNode(); layer; layer = PlayPageLIST::Next(layer)) {
    if (PlayPAGE* found = FindLayerByPath(layer->m_pSubLayers, path)) return found;
    if (layer->m_strPath == path) return layer;
  }
  return nullptr;
}

// Returns 1 once the reference is found, searching sub-lists too, and 0 when it is nowhere in the
// list, in which case the layer is still the caller's. A null reference means the end of the list.
int PlayFRAME::InsertLayer(PlayPageLIST* list, PlayPAGE* reference, PlayPAGE* layer, int kind) {
  if (!layer || !list) return 0;
  if (!reference) {
    list->Append(layer);
    layer->m_pOwner = list;
    return 1;
  }
  for (PlayPAGE* l = list->GetHeadNode(); l; l = PlayPageLIST::Next(l)) {
    if (l->m_pSubLayers && InsertLayer(l->m_pSubLayers, reference, layer, kind)) return 1;
    if (l != reference) continue;
    if (kind == IL_AFTER) {
      list->InsertAt(list->IndexOf(l) + 1, layer);
      layer->m_pOwner = list;
    } else if (kind == IL_INSIDE) {
      // SubLayers() is asked here because m_pSubLayers itself can be null for a layer that has had
      // no sub-layers.
      layer->m_pOwner = l->SubLayers();
      layer->m_pOwner->Append(layer);
    }
    return 1;
  }
  return 0;
}

// Takes the layer out with its sub-layers still attached and does not delete it; that is left to
// the caller. Pending work is dropped first, so that no effect or command is left for it.
int PlayFRAME::DetachLayer(PlayPageLIST* list, PlayPAGE* layer) {
  if (!list || !layer) return 0;
  for (PlayPAGE* l = list->GetHeadNode(); l; l = PlayPageLIST::Next(l)) {
    if (DetachLayer(l->m_pSubLayers, layer)) return 1;
    if (l != layer) continue;
    DropLayerWork(layer);
    list->Detach(layer);
    layer->m_pOwner = nullptr;
    return 1;
  }
  return 0;
}

void PlayFRAME::DropLayerWork(PlayPAGE* layer) {
  if (!layer) return;
  if (layer->m_pSubLayers)
    for (PlayPAGE* sub = layer->m_pSubLayers->GetHeadNode(); sub; sub = PlayPageLIST::Next(sub)) DropLayerWork(sub);
  if (m_pEffects) m_pEffects->DeleteLayerEffects(layer);
  if (m_pCommands) {
    for (CommandNODE* c = m_pCommands->GetHeadNode(); c;) {
      CommandNODE* next = CommandLIST::Next(c);
      // Commands are matched by page, not by layer, so those aimed at the page go whichever layer
      // sent them.
      if (c->m_pTarget == layer->m_pPage) {
        m_pCommands->Detach(c);
        delete c;
      }
      c = next;
    }
  }
}

// Appends to the vector without clearing it, the layer's own nodes before those of its sub-layers.
// Sounds in channels and windowed media are not in m_pShown and so are not collected.
void PlayFRAME::CollectLayerNodes(PlayPAGE* layer, std::vector<PlayNODE*>& nodes) {
  if (!layer || !m_pShown) return;
  for (PlayNODE* node = m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node))
    if (node->m_pLayer == layer) nodes.push_back(node);
  if (layer->m_pSubLayers)
    for (PlayPAGE* sub = layer->m_pSubLayers->GetHeadNode(); sub; sub = PlayPageLIST::Next(sub))
      CollectLayerNodes(sub, nodes);
}

void PlayFRAME::StopLayerMedia(PlayPAGE* layer, int flags) {
  if (!layer) return;
  if (flags & LM_SOUND_CHANNELS) {
    for (MciNODE** channel : {&m_pWaveChannel, &m_pMidiChannel, &m_pMpegChannel, &m_pCdChannel}) {
      MciNODE* node = *channel;
      if (!BelongsTo(node, layer)) continue;
      // Tested first, so a sound with this bit keeps its channel whatever its state or kind.
      if (SoundStatesOf(node) & kSoundOutlivesPage) {
        // It plays on without its page: it must not keep the layer that is
        // about to be deleted, and its end response then has no layer.
        node->m_pLayer = nullptr;
        continue;
      }
      if (channel == &m_pMpegChannel && node->m_nState == PS_HOLDING && (node->m_nMediaFlags & MF_CONDITION_HOLDS) &&
          node->m_nMediaHandle != kNoMediaHandle) {
        // MPEG audio is not cut by its page's going, but it plays on as no
        // page's sound: the page's objects may go with the layer, and a
        // later visit of the page starts its sound afresh.
        node->m_pLayer = nullptr;
        node->m_pTitleNode = nullptr;
        continue;
      }
      if (node->m_nMediaHandle != kNoMediaHandle) CloseSound(node->m_nMediaHandle);
      *channel = nullptr;
      FreeNode(node);
    }
  }
  if (flags & LM_WINDOWED_ANIMS) {
    for (MciNODE* node = m_pWindowedAnims->GetHeadNode(); node;) {
      MciNODE* next = MciLIST::Next(node);
      if (BelongsTo(node, layer)) {
        if (node->m_nMediaHandle != kNoMediaHandle) {
          CloseAnim(node->m_nMediaHandle, node->m_nMediaKind);
          node->m_nMediaHandle = kNoMediaHandle;
        }
        m_pWindowedAnims->Detach(node);
        FreeNode(node);
      }
      node = next;
    }
  }
  if (flags & LM_FLASH) {
    for (MciNODE* node = m_pFlashNodes->GetHeadNode(); node;) {
      MciNODE* next = MciLIST::Next(node);
      if (BelongsTo(node, layer)) {
        m_pFlashNodes->Detach(node);
        FreeNode(node);
      }
      node = next;
    }
  }
  // Waiting nodes are dropped by class under the same flags; the bit that lets a sound outlive its
  // page has no effect here, as these are not playing in a channel.
  for (MciNODE* node = m_pWaitingMedia->GetHeadNode(); node;) {
    MciNODE* next = MciLIST::Next(node);
    int code = node->GetClassCode();
    bool drop = BelongsTo(node, layer) &&
                ((code == CLS_SOUND_OBJECT && (flags & LM_SOUND_CHANNELS)) ||
                 ((code == CLS_ANIMATION_OBJECT || code == CLS_VIDEO_OBJECT) && (flags & LM_WINDOWED_ANIMS)) ||
                 (code == CLS_FLASH_OBJECT && (flags & LM_FLASH)));
    if (drop) {
      m_pWaitingMedia->Detach(node);
      FreeNode(node);
    }
    node = next;
  }
  if (layer->m_pSubLayers)
    for (PlayPAGE* sub = layer->m_pSubLayers->GetHeadNode(); sub; sub = PlayPageLIST::Next(sub))
      StopLayerMedia(sub, flags);
}

// Null when there is no screen image or the area is empty; otherwise the caller owns the new
// bitmap.
HBITMAP PlayFRAME::CopyScreenRect(const RECT& r) {
  if (!m_hScreenImage || IsRectEmpty(&r)) return nullptr;
  return CopyScreenArea(m_hScreenImage, r);
}

// Returns 0 when there is no such layer to close, 1 when leaving takes no time and 2 when it does.
// The layer is passed by reference and becomes null if finishing an earlier leaving takes it away.
// A start of 0 means the present play time.
int PlayFRAME::ClosePageLayer(PlayPAGE*& layer, DWORD start) {
  if (m_pLeaving) {
    // Compared before FinishLeavingPage, after which the address would no longer stand for a live
    // layer.
    if (m_pLeaving->m_pLayer == layer) layer = nullptr;
    FinishLeavingPage(1, nullptr);
    if (!layer) return 0;
  }
  if (!layer || !IsLayerInTree(m_pLayers, layer)) return 0;
  // A page still entering in this layer or below it is finished before the nodes are collected, so
  // no record goes on stepping a layer that leaves.
  if (m_pEntering &&
      (m_pEntering->m_pLayer == layer || IsLayerInTree(layer->m_pSubLayers, m_pEntering->m_pLayer)))
    FinishEnteringPage(0, 1, nullptr);

  std::vector<PlayNODE*> nodes;
  CollectLayerNodes(layer, nodes);
  PageSCRIPT* settings = layer->m_pPage ? layer->m_pPage->GetPageScript() : nullptr;
  auto* leaving = new EnterPAGE;
  leaving->m_pLayer = layer;
  leaving->m_nOption = settings ? settings->ExitOption : EO_WHOLE_PAGE;
  std::int64_t total = 0;
  for (PlayNODE* node : nodes) {
    Unite(leaving->m_rcArea, GetNodeUpdateRect(node));
    std::int64_t ms = static_cast<std::int64_t>(ExitTenths(node)) * 100;
    if (leaving->m_nOption == EO_ONE_BY_ONE) total += ms;
    if (leaving->m_nOption == EO_TOGETHER) total = std::max(total, ms);
  }
  leaving->m_nStart = start ? start : GetPlayTime();
  if (leaving->m_nOption != EO_WHOLE_PAGE) {
    leaving->m_aItems = nodes;
    for (PlayNODE* node : nodes) {
      const int code = node->GetClassCode();
      if (code == CLS_SOUND_OBJECT || code == CLS_VIDEO_OBJECT || !(node->m_nFlags & PN_SHOWN)) continue;
      ObjectSCRIPT* s = node->GetObjectScript();
      if (s && s->ExitScript && s->ExitScript->Mode) LoadNodeImages(node, 1);
    }
  } else {
    EnterSCRIPT* exit = settings ? settings->ExitScript.get() : nullptr;
    total = exit ? static_cast<std::int64_t>(exit->During) * 100 : 0;
    // Cut at both ends to fit an int. An exit time of 3 tenths gives 300 and gets a picture below;
    // a time of 0 gets none.
    leaving->m_nDuration = static_cast<int>(std::clamp<std::int64_t>(total, INT_MIN, INT_MAX));
    if (leaving->m_nDuration > 10 && !IsRectEmpty(&leaving->m_rcArea)) {
      RECT client{}, clipped{};
      GetClientRect(&client);
      IntersectRect(&clipped, &leaving->m_rcArea, &client);
      leaving->m_rcArea = clipped;
      // Copied from the screen image before the nodes are stopped further down, while the page is
      // still to be seen in it.
      leaving->m_hPicture = CopyScreenRect(clipped);
    }
    if (exit) {
      leaving->m_nTransition = exit->Mode;
      leaving->m_nFade = exit->Fade;
      leaving->m_nParameter = exit->BlockRate;
      if (exit->NeedSound && exit->Sound) StartActionSound(exit->Sound.get(), layer, leaving->m_nStart);
    }
    // Walks the collected vector, not m_pShown, because StopPlayNode takes nodes out of that list.
    for (PlayNODE* node : nodes) StopPlayNode(node);
  }
  m_pLeaving = leaving;
  // The sound flag is left out, so the layer's sound channels are not stopped at this point.
  StopLayerMedia(layer, LM_WINDOWED_ANIMS | LM_FLASH);
  return total ? 2 : 1;
}

// A value of 1, as EnterPage and ClosePageLayer return it for no time needed, finishes that side
// at once; 2 leaves its record to be stepped. The changed areas are joined so that one repaint
// covers them.
LRESULT PlayFRAME::FinishPageSwitch(int entered, int left, const RECT* rect) {
  RECT area{};
  if (entered == 1 && m_pEntering) FinishEnteringPage(1, 0, &area);
  if (left == 1 && m_pLeaving) FinishLeavingPage(0, &area);
  if (rect) Unite(area, *rect);
  RepaintRect(area);
  return OnPlayIdle(0, 0);
}

void PlayFRAME::CheckPageTimer(DWORD t, RECT*) {
  if (!m_bPageTimersOn) return;
  PlayPAGE* due = FindDueLayer(m_pLayers, t);
  if (!due) return;
  // Set before the link runs: the link may change the layers, and the same layer must not come due
  // again in the meantime.
  due->m_nHoldDeadline = kUnlimitedTime;
  PageSCRIPT* settings = due->m_pPage ? due->m_pPage->GetPageScript() : nullptr;
  if (settings && settings->AutoLink) RunLink(due, settings->AutoLink.get());
}

