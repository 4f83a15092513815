// From events to responses: the object under a point, key responses taking
// turns, menu commands, timed responses of the page layers; and the services
// of the tick that do not come from the window: timed responses, queued
// page commands, conditions and the release queue.
#include <algorithm>
#include <vector>

#include "media/MediaServices.h"
#include "platform/user/Input.h"
#include "platform/backend/VirtualKeys.h"
#include "player/Effects.h"
#include "player/KeysMenu.h"
#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/DrawOBJ.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

// The node's object touches the one-pixel square at the client point.
bool Touches(PlayNODE* node, POINT p) {
  DrawOBJ* object = node->GetDrawObject();
  if (!object) return false;
  const RECT square{p.x * 8, p.y * 8, p.x * 8 + 8, p.y * 8 + 8};
  return object->TouchesRect(square);
}

// Whether a timed entry is due at now: one that runs once as soon as its
// time has passed, a periodic one once a period more has passed than it has
// run for (the periods passed go to periods).
bool TimedEntryDue(const TimedEVENT& e, DWORD now, int* periods) {
  if (e.m_nDue >= now) return false;
  if (e.m_nPeriod == 0) return true;
  *periods = static_cast<int>((now - e.m_nDue) / e.m_nPeriod);
  return e.m_nFired < *periods;
}

}  // namespace

PlayNODE* PlayFRAME::HitTest(POINT p) {
  for (VirLIST* list : {static_cast<VirLIST*>(m_pWindowedAnims), static_cast<VirLIST*>(m_pShown)}) {
    if (!list) continue;
    for (auto* node = static_cast<PlayNODE*>(list->GetTail()); node; node = static_cast<PlayNODE*>(node->m_pPrev))
      if ((node->m_nFlags & PN_SHOWN) && IsPointOnNode(node, p)) return node;
  }
  return nullptr;
}

PlayNODE* PlayFRAME::NextHitNode(PlayNODE* node, POINT p) {
  for (auto* below = node ? static_cast<PlayNODE*>(node->m_pPrev) : nullptr; below;
       below = static_cast<PlayNODE*>(below->m_pPrev))
    if ((below->m_nFlags & PN_SHOWN) && Touches(below, p)) return below;
  return nullptr;
}

int PlayFRAME::FindKeyResponse(PlayPageLIST* list, int code, int down, FeedbackSCRIPT** response,
                               PlayPAGE** layer) {
  if (!list) return 0;
  for (PlayPAGE* l = list->GetHeadNode(); l; l = PlayPageLIST::Next(l)) {
    if (FindKeyResponse(l->m_pSubLayers, code, down, response, layer)) return 1;
    PageSCRIPT* settings = l->m_pPage ? l->m_pPage->GetPageScript() : nullptr;
    ScriptARRAY* keys = settings ? settings->KeyActions.get() : nullptr;
    if (!keys) continue;
    int best = -1;
    const int n = std::min<int>(keys->GetSize(), static_cast<int>(l->m_aKeys.size()));
    for (int i = 0; i < n; ++i) {
      auto* key = dynamic_cast<KeyboardSCRIPT*>(keys->GetObjectAt(i));
      if (!key) continue;
      if (key->Key != 0 && key->Key != code) continue;
      if ((key->UseKeyDown != 0) != (down != 0)) continue;
      if (key->OnlyOnce && l->m_aKeys[i].m_nCount != 0) continue;
      if (best < 0 || l->m_aKeys[i].m_nCount < l->m_aKeys[best].m_nCount) best = i;
    }
    if (best < 0) continue;
    ++l->m_aKeys[best].m_nCount;
    *response = static_cast<KeyboardSCRIPT*>(keys->GetObjectAt(best));
    *layer = l;
    return 1;
  }
  return 0;
}

int PlayFRAME::LookupEvent(int event, int param, const POINT* p, FeedbackSCRIPT** response, PlayNODE** node,
                           PlayPAGE** layer) {
  FeedbackSCRIPT* foundResponse = nullptr;
  PlayNODE* foundNode = nullptr;
  PlayPAGE* foundLayer = nullptr;
  int result = 0;
  if (((event >= 0x200 && event <= 0x209) || event == EV_CURSOR_ENTER || event == EV_CURSOR_LEAVE) && p) {
    PlayNODE* hit = HitTest(*p);
    result = hit != nullptr;
    for (PlayNODE* tried = hit; tried;) {
      if (FeedbackSCRIPT* r = FindObjectResponse(event, tried)) {
        foundResponse = r;
        foundNode = tried;
        foundLayer = tried->m_pLayer;
        break;
      }
      if (!(tried->m_nFlags & PN_HOLLOW)) break;
      tried = NextHitNode(tried, *p);
    }
  } else if (event == 0x100 || event == 0x104 || event == 0x101 || event == 0x105) {
    DWORD code = static_cast<DWORD>(param);
    if (GetKeyState(VK_MENU) < 0) code |= kHotKeyAlt;
    if (GetKeyState(VK_CONTROL) < 0) code |= kHotKeyCtrl;
    if (GetKeyState(VK_SHIFT) < 0) code |= kHotKeyShift;
    const int down = event == 0x100 || event == 0x104;
    result = FindKeyResponse(m_pLayers, static_cast<int>(code), down, &foundResponse, &foundLayer);
  } else if (event == 0x111) {
    ScriptARRAY* menus = m_pDoc && m_pDoc->m_pTitleScript ? m_pDoc->m_pTitleScript->Menus.get() : nullptr;
    for (int i = 0; menus && i < menus->GetSize(); ++i) {
      auto* item = dynamic_cast<MenuITEM*>(menus->GetObjectAt(i));
      if (!item || item->ID != param) continue;
      foundResponse = item->Feedback.get();
      foundLayer = m_pLayers->GetHeadNode();
    }
    result = foundResponse != nullptr;
  } else if (event == 0x113) {
    result = FindTimedResponse(m_pLayers, static_cast<DWORD>(param), &foundResponse, &foundLayer);
  } else if ((event == EV_DRAG || event == EV_DROP) && p) {
    PlayNODE* hit = HitTest(*p);
    if (hit && hit->m_pDrag) {
      foundNode = hit;
      foundResponse = FindObjectResponse(event, hit);
      if (foundResponse) {
        foundLayer = hit->m_pLayer;
        result = 1;
      }
    }
  }
  if (response) *response = foundResponse;
  if (node) *node = foundNode;
  if (layer) *layer = foundLayer;
  return result;
}

namespace {

// A due entry of a layer's timed table.
struct DueTIMED {
  PlayPAGE* layer = nullptr;
  std::size_t index = 0;
  int periods = 0;
  DWORD since = 0;
};

// When a due entry came due: a one-off at its time, a periodic one at the
// start of the period it has not run for, but after a run of its own not
// before the first look after that run, so that what came due while it ran
// goes first.
DWORD CameDue(const TimedEVENT& e) {
  if (e.m_nPeriod == 0) return e.m_nDue;
  const DWORD period = e.m_nDue + static_cast<DWORD>(e.m_nFired + 1) * e.m_nPeriod;
  return std::max(period, e.m_nLookedAfterRun);
}

// The due entries of the layers (sub-layers first, tables in order).
void CollectDue(PlayPageLIST* list, DWORD now, std::vector<DueTIMED>& due) {
  if (!list) return;
  for (PlayPAGE* l = list->GetHeadNode(); l; l = PlayPageLIST::Next(l)) {
    CollectDue(l->m_pSubLayers, now, due);
    for (std::size_t i = 0; i < l->m_aTimed.size(); ++i) {
      TimedEVENT& e = l->m_aTimed[i];
      if (e.m_bRan) {
        e.m_bRan = false;
        e.m_nLookedAfterRun = now;
      }
      int n = 0;
      if (TimedEntryDue(e, now, &n)) due.push_back(DueTIMED{l, i, n, CameDue(e)});
    }
  }
}

}  // namespace

int PlayFRAME::FindTimedResponse(PlayPageLIST* list, DWORD now, FeedbackSCRIPT** response, PlayPAGE** layer,
                                 const DWORD* before) {
  std::vector<DueTIMED> due;
  CollectDue(list, now, due);
  const DueTIMED* first = nullptr;
  for (const DueTIMED& d : due) {
    // The one taken last runs again only when nothing else is due.
    if (due.size() > 1 && d.layer->m_aTimed[d.index].m_pResponse == m_pLastTimed) continue;
    if (!first || now - d.since > now - first->since) first = &d;  // the longest due
  }
  if (!first) return 0;
  if (before && static_cast<std::int32_t>(first->since - *before) >= 0) return 0;
  std::vector<TimedEVENT>& table = first->layer->m_aTimed;
  TimedEVENT& e = table[first->index];
  *response = e.m_pResponse;
  *layer = first->layer;
  m_pLastTimed = e.m_pResponse;
  if (e.m_nPeriod == 0) {
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(first->index));
  } else {
    e.m_nFired = first->periods;  // periods missed while the player was busy are skipped
    e.m_bRan = true;
  }
  return 1;
}

bool PlayFRAME::TimedResponseDue(const PlayPageLIST* list, DWORD now, const FeedbackSCRIPT* besides) {
  if (!list) return false;
  for (const PlayPAGE* l = list->GetHeadNode(); l; l = PlayPageLIST::Next(l)) {
    if (TimedResponseDue(l->m_pSubLayers, now, besides)) return true;
    int n = 0;
    for (const TimedEVENT& e : l->m_aTimed)
      if (e.m_pResponse != besides && TimedEntryDue(e, now, &n)) return true;
  }
  return false;
}

void PlayFRAME::CheckTimedEvents(DWORD t) {
  if (!m_bEventsEnabled) return;
  FeedbackSCRIPT* response = nullptr;
  PlayPAGE* layer = nullptr;
  // Input that waited (while a program waited or worked) is answered before
  // the responses that came due after it reached the player.
  DWORD input = 0;
  const bool waiting = InputWaitingSince(&input);
  if (FindTimedResponse(m_pLayers, t, &response, &layer, waiting ? &input : nullptr))
    RunResponse(response, layer, nullptr);
}

namespace {

// The play time of the view's clock when a message of that (tick) time came.
DWORD PlayTimeOfMessage(const PlayFRAME* view, DWORD messageTime) {
  return view->GetPlayTime() - (GetTickCount() - messageTime);
}

}  // namespace

bool PlayFRAME::InputWaitingSince(DWORD* playTime) {
  DWORD at = 0;
  if (!m_hWnd || !::InputWaitingSince(GetAncestor(m_hWnd, GA_ROOT), &at)) return false;
  *playTime = PlayTimeOfMessage(this, at);
  return true;
}

void PlayFRAME::RunTimedBeforeInput(DWORD messageTime) {
  if (!m_bEventsEnabled || m_Clock.IsPaused() || m_bScriptRunning) return;
  PlayerGUARDS& guards = ThePlayerGuards();
  if (guards.tickBusy) return;
  GuardSCOPE busy(guards.tickBusy);
  const DWORD before = PlayTimeOfMessage(this, messageTime);
  // Each response taken leaves the table (a periodic one comes due again no
  // sooner than now, after the input), so this ends.
  FeedbackSCRIPT* response = nullptr;
  PlayPAGE* layer = nullptr;
  while (m_bEventsEnabled && !m_bClosing && FindTimedResponse(m_pLayers, GetPlayTime(), &response, &layer, &before))
    RunResponse(response, layer, nullptr);
}

void PlayFRAME::RunQueuedCommands() {
  if (m_pEntering || m_pLeaving || m_pEffects->GetCount() > 0) return;
  // Only the commands queued before this call run now: a response that
  // queues a command again leaves it for the next tick.
  std::vector<CommandNODE*> batch;
  for (CommandNODE* c = m_pCommands->GetHeadNode(); c; c = CommandLIST::Next(c)) batch.push_back(c);
  for (CommandNODE* command : batch) {
    if (m_pCommands->IndexOf(command) < 0) continue;
    PlayPAGE* layer = FindLayerOfPage(m_pLayers, command->m_pTarget);
    PageSCRIPT* settings = layer && layer->m_pPage ? layer->m_pPage->GetPageScript() : nullptr;
    bool gone = false;
    if (settings && settings->CommandActions) {
      std::vector<CommandSCRIPT*> responses;
      ScriptARRAY* actions = settings->CommandActions.get();
      for (int i = 0; i < actions->GetSize(); ++i)
        if (auto* c = dynamic_cast<CommandSCRIPT*>(actions->GetObjectAt(i))) responses.push_back(c);
      const CString name = command->m_strCommand;
      for (CommandSCRIPT* response : responses) {
        if (response->Command != name) continue;
        RunResponse(response, layer, nullptr);
        if (m_pCommands->IndexOf(command) < 0) {
          gone = true;
          break;
        }
        // The response may have closed the layer.
        if (!IsLayerInTree(m_pLayers, layer)) break;
      }
    }
    if (!gone && m_pCommands->IndexOf(command) >= 0) {
      m_pCommands->Detach(command);
      delete command;
    }
  }
}

void PlayFRAME::CheckMediaConditions() {
  for (VirLIST* list : {static_cast<VirLIST*>(m_pShown), static_cast<VirLIST*>(m_pWindowedAnims)}) {
    if (!list) continue;
    for (auto* node = static_cast<PlayNODE*>(list->GetHead()); node; node = static_cast<PlayNODE*>(node->m_pNext))
      if (node->m_pCondition)
        node->m_nInteractEnabled = EvalCondition(this, node->m_pCondition, IDS_CONTEXT_CONDITION, nullptr,
                                                 node->m_pLayer, node);
  }
  for (MciNODE* channel : {m_pWaveChannel, m_pMidiChannel, m_pCdChannel}) {
    if (!channel || !channel->m_pSoundCondition) continue;
    const int holds = EvalCondition(this, channel->m_pSoundCondition, IDS_CONTEXT_SOUND_CONDITION, channel,
                                    channel->m_pLayer, channel);
    const int had = (channel->m_nMediaFlags & MF_CONDITION_HOLDS) != 0;
    if (holds != had && channel->m_nMediaHandle != kNoMediaHandle) {
      if (holds)
        ResumeSound(channel->m_nMediaHandle);
      else
        PauseSound(channel->m_nMediaHandle);
    }
    if (holds)
      channel->m_nMediaFlags |= MF_CONDITION_HOLDS;
    else
      channel->m_nMediaFlags &= ~MF_CONDITION_HOLDS;
  }
}

void PlayFRAME::FreeNode(PlayNODE* node) {
  if (!node) return;
  if (m_pEffects) m_pEffects->ForgetNode(node);
  if (m_pPressedButton == node) m_pPressedButton = nullptr;
  if (m_pDragged == node) m_pDragged = nullptr;
  ForgetLastEnteredNode(node);
  for (int i = 0; i < m_nHovered; ++i) {
    if (m_Hovered[i] != node) continue;
    std::copy(m_Hovered + i + 1, m_Hovered + m_nHovered, m_Hovered + i);
    m_Hovered[--m_nHovered] = nullptr;
    --i;
  }
  delete node;
}

void PlayFRAME::FlushFreedNodes(PlayPAGE* layer) {
  if (!m_bReleaseQueueOn || !m_pReleaseQueue) return;
  for (PlayNODE* node = m_pReleaseQueue->GetHeadNode(); node;) {
    PlayNODE* next = PlayLIST::Next(node);
    if (!layer || node->m_pLayer == layer) {
      m_pReleaseQueue->Detach(node);
      FreeNode(node);
    }
    node = next;
  }
}
