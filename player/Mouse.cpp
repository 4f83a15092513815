// Mouse input of the play view: presses, releases and double clicks on
// objects, the three kinds of buttons, dragging freely, inside a rectangle
// or along a path with drag and drop responses, the pointer entering and
// leaving objects and the cursor over them. Every handler does nothing
// while a response program runs (events off).
#include <algorithm>

#include "media/MediaServices.h"
#include "platform/backend/VirtualKeys.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Input.h"
#include "platform/user/User.h"
#include "player/MotionTrack.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"

namespace {

// The node whose cursor-enter response ran last, whichever view it is in.
PlayNODE* g_lastEntered = nullptr;

int ButtonInt(PlayNODE* node, const char* name) {
  int value = 0;
  if (ScriptBASE* object = node ? node->GetObject() : nullptr) object->GetInt(name, value);
  return value;
}

void SetButtonState(PlayNODE* node, int state) {
  if (ScriptBASE* object = node->GetObject()) object->SetInt("CurState", state);
}

bool IsButton(PlayNODE* node) { return node && node->GetClassCode() == CLS_BUTTON_OBJECT; }

RECT BoxOf(PlayNODE* node) { return DrawObjectBoundRect(node->GetDrawObject()); }

void Unite(RECT& into, const RECT& r) {
  RECT u{};
  UnionRect(&u, &into, &r);
  into = u;
}

// The response of the node for the event, or of the first node below it
// reached through hollow nodes.
FeedbackSCRIPT* ResponseThroughHollow(PlayFRAME* view, int event, PlayNODE* node, POINT p, PlayNODE** owner) {
  for (PlayNODE* tried = node; tried;) {
    if (FeedbackSCRIPT* r = FindObjectResponse(event, tried)) {
      *owner = tried;
      return r;
    }
    if (!(tried->m_nFlags & PN_HOLLOW)) break;
    tried = view->NextHitNode(tried, p);
  }
  *owner = nullptr;
  return nullptr;
}

}  // namespace

void ForgetLastEnteredNode(const PlayNODE* node) {
  if (!node || g_lastEntered == node) g_lastEntered = nullptr;
}

void PlayFRAME::OnLButtonDown(UINT, CPoint p) {
  StepEnteredPage();
  SetCapture();
  PlayerGUARDS& guards = ThePlayerGuards();
  if (!m_bEventsEnabled || guards.mouseButton) return;
  GuardSCOPE guard(guards.mouseButton);
  // While a handler runs, nodes that its responses take out of play stay
  // allocated in the release queue (the next tick frees them), so the
  // handler never meets a freed node.
  PlayFlagsOFF hold(this, PlayFlagsOFF::kReleaseQueue);
  m_pPressedButton = nullptr;
  m_pDragged = nullptr;
  PlayNODE* node = HitTest(p);
  if (!node) return;
  if (IsButton(node) && PressButton(node)) return;
  // The press may have run responses that took the node out of play.
  if (m_pShown->IndexOf(node) < 0 && m_pWindowedAnims->IndexOf(node) < 0) return;
  if (node->GetClassCode() == CLS_TEXTFRAME_OBJECT && ClickHotText(node, p)) return;
  PlayNODE* dragged = nullptr;
  for (PlayNODE* tried = node; tried;) {
    if (tried->m_pDrag && tried->m_nInteractEnabled) {
      dragged = tried;
      break;
    }
    if (!(tried->m_nFlags & PN_HOLLOW) || tried->m_pDrag) break;
    tried = NextHitNode(tried, p);
  }
  if (dragged) {
    m_pDragged = dragged;
    const RECT box = DrawObjectPixelRect(dragged->GetDrawObject());
    m_DragOffset = POINT{p.x - (box.left + box.right) / 2, p.y - (box.top + box.bottom) / 2};
    m_LastDragPos = p;
  }
  PlayNODE* owner = nullptr;
  if (FeedbackSCRIPT* response = ResponseThroughHollow(this, EV_LBUTTONDOWN, node, p, &owner))
    RunResponse(response, owner->m_pLayer, owner);
}

int PlayFRAME::PressButton(PlayNODE* button) {
  if (!button || !button->m_nInteractEnabled) return 0;
  const int type = ButtonInt(button, "ButtonType");
  RECT area = BoxOf(button);
  std::vector<PlayNODE*> released;
  if (type == BT_PUSH) {
    SetButtonState(button, 1);
  } else if (type == BT_CHECK) {
    SetButtonState(button, 1 - ButtonInt(button, "CurState"));
  } else if (type == BT_RADIO) {
    LayoutOBJECT* parent = button->m_pTitleNode ? button->m_pTitleNode->m_pParent : nullptr;
    auto neighbour = [&](PlayNODE* n) {
      return IsButton(n) && n->m_pTitleNode && n->m_pTitleNode->m_pParent == parent &&
             ButtonInt(n, "ButtonType") == BT_RADIO;
    };
    auto release = [&](PlayNODE* n) {
      if (ButtonInt(n, "CurState") != 1) return;
      SetButtonState(n, 0);
      LoadNodeImages(n, 0);
      Unite(area, BoxOf(n));
      released.push_back(n);
    };
    for (PlayNODE* n = static_cast<PlayNODE*>(button->m_pPrev); neighbour(n); n = static_cast<PlayNODE*>(n->m_pPrev))
      release(n);
    for (PlayNODE* n = PlayLIST::Next(button); neighbour(n); n = PlayLIST::Next(n)) release(n);
    SetButtonState(button, 1 - ButtonInt(button, "CurState"));
  }
  m_pPressedButton = button;
  LoadNodeImages(button, 0);
  RepaintRect(area);
  // The press shows at once, before any program runs on it: one that waits
  // (a sound played to its end) keeps the page as it was shown, the button
  // down.
  UserFlushPresents();
  for (PlayNODE* n : released) {
    // A response that closed the page took the neighbours with it: the
    // rest of the list is checked before each is used.
    if (m_pShown->IndexOf(n) < 0) continue;
    if (FeedbackSCRIPT* off = FindObjectResponse(EV_BUTTON_OFF, n)) RunResponse(off, n->m_pLayer, n);
    if (m_pShown->IndexOf(button) < 0) return 0;
  }
  if (type == BT_PUSH) return 0;
  const int event = ButtonInt(button, "CurState") == 1 ? EV_BUTTON_ON : EV_BUTTON_OFF;
  FeedbackSCRIPT* response = FindObjectResponse(event, button);
  if (!response) return 0;
  RunResponse(response, button->m_pLayer, button);
  return 1;
}

void PlayFRAME::OnLButtonUp(UINT, CPoint p) {
  StepEnteredPage();
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  if (!m_bEventsEnabled) return;
  PlayFlagsOFF hold(this, PlayFlagsOFF::kReleaseQueue);
  bool handled = false;
  if (PlayNODE* button = m_pPressedButton) {
    m_pPressedButton = nullptr;
    if (ButtonInt(button, "ButtonType") == BT_PUSH && ButtonInt(button, "CurState") == 1) {
      SetButtonState(button, 0);
      LoadNodeImages(button, 0);
      RepaintRect(BoxOf(button));
      // The release shows at once, before its program runs: one that waits
      // (a sound played to its end, a Delay) does so with the button up.
      UserFlushPresents();
      if (FeedbackSCRIPT* up = FindObjectResponse(EV_LBUTTONUP, button)) {
        RunResponse(up, button->m_pLayer, button);
        handled = true;
      }
    }
  }
  if (PlayNODE* dragged = m_pDragged) {
    m_pDragged = nullptr;
    if (!handled) {
      if (FeedbackSCRIPT* drop = FindObjectResponse(EV_DROP, dragged)) {
        RunResponse(drop, dragged->m_pLayer, dragged);
        handled = true;
      }
    }
  }
  if (handled) return;
  FeedbackSCRIPT* response = nullptr;
  PlayNODE* node = nullptr;
  PlayPAGE* layer = nullptr;
  LookupEvent(EV_LBUTTONUP, 0, &p, &response, &node, &layer);
  if (response) RunResponse(response, layer, node);
}

void PlayFRAME::OnLButtonDblClk(UINT, CPoint p) {
  StepEnteredPage();
  SetCapture();
  if (!m_bEventsEnabled) return;
  PlayFlagsOFF hold(this, PlayFlagsOFF::kReleaseQueue);
  m_pPressedButton = nullptr;
  PlayNODE* node = HitTest(p);
  if (!node) return;
  if (IsButton(node) && PressButton(node)) return;
  if (m_pShown->IndexOf(node) < 0 && m_pWindowedAnims->IndexOf(node) < 0) return;
  PlayNODE* owner = nullptr;
  if (FeedbackSCRIPT* response = ResponseThroughHollow(this, EV_LBUTTONDBLCLK, node, p, &owner))
    RunResponse(response, owner->m_pLayer, owner);
}

void PlayFRAME::OnRButtonDown(UINT, CPoint p) {
  StepEnteredPage();
  if (!m_bEventsEnabled) return;
  FeedbackSCRIPT* response = nullptr;
  PlayNODE* node = nullptr;
  PlayPAGE* layer = nullptr;
  LookupEvent(EV_RBUTTONDOWN, 0, &p, &response, &node, &layer);
  if (response) RunResponse(response, layer, node);
}

void PlayFRAME::TrackPressedButton(POINT p) {
  PlayNODE* button = m_pPressedButton;
  if (!button || ButtonInt(button, "ButtonType") != BT_PUSH) return;
  const int state = IsPointOnNode(button, p) ? 1 : 0;
  if (state == ButtonInt(button, "CurState")) return;
  SetButtonState(button, state);
  LoadNodeImages(button, 0);
  RepaintRect(BoxOf(button));
}

void PlayFRAME::ReleasePushButton() {
  PlayNODE* button = m_pPressedButton;
  m_pPressedButton = nullptr;
  if (!button || ButtonInt(button, "ButtonType") != BT_PUSH || ButtonInt(button, "CurState") != 1) return;
  SetButtonState(button, 0);
  LoadNodeImages(button, 0);
  RepaintRect(BoxOf(button));
}

void PlayFRAME::OnMouseMove(UINT, CPoint p) {
  if (m_bMouseMoveGuard) return;
  GuardSCOPE guard(m_bMouseMoveGuard);
  if (!m_bEventsEnabled) {
    Default();
    return;
  }
  if (GetKeyState(VK_LBUTTON) < 0) {
    if (PlayNODE* dragged = m_pDragged) {
      RECT area = GetNodeUpdateRect(dragged);
      POINT q = p;
      DragINFO* drag = dragged->m_pDrag;
      if (drag && drag->m_nRangeMode == 1) {
        RECT range = drag->m_rcRange;
        OffsetRect(&range, m_DragOffset.x, m_DragOffset.y);
        q.x = std::clamp<LONG>(p.x, range.left, std::max(range.left, range.right));
        q.y = std::clamp<LONG>(p.y, range.top, std::max(range.top, range.bottom));
      } else if (drag && drag->m_nRangeMode == 2 && drag->m_pTrack) {
        const POINT on = drag->m_pTrack->NearestPoint(p.x - m_DragOffset.x, p.y - m_DragOffset.y);
        q = POINT{on.x + m_DragOffset.x, on.y + m_DragOffset.y};
      }
      if (DrawOBJ* object = dragged->GetDrawObject()) object->Offset((q.x - m_LastDragPos.x) * 8, (q.y - m_LastDragPos.y) * 8);
      auto* media = AsMedia(dragged);
      const int code = dragged->GetClassCode();
      if (media && media->m_nMediaHandle != kNoMediaHandle && code == CLS_ANIMATION_OBJECT) {
        RECT box = DrawObjectPixelRect(dragged->GetDrawObject());
        PutAnimRect(media->m_nMediaHandle, media->m_nMediaKind, &box);
      } else if (media && media->m_nMediaHandle != kNoMediaHandle && code == CLS_VIDEO_OBJECT) {
        RECT w{};
        GetAnimWindowRect(media->m_nMediaHandle, media->m_nMediaKind, &w);
        OffsetRect(&w, q.x - m_LastDragPos.x, q.y - m_LastDragPos.y);
        SetAnimWindowPos(media->m_nMediaHandle, media->m_nMediaKind, nullptr, &w, SWP_NOZORDER);
      }
      Unite(area, GetNodeUpdateRect(dragged));
      RepaintRect(area);
      m_LastDragPos = q;
      if (FeedbackSCRIPT* response = FindObjectResponse(EV_DRAG, dragged)) RunResponse(response, dragged->m_pLayer, dragged);
    } else if (m_pPressedButton) {
      TrackPressedButton(p);
    }
  } else {
    POINT at = p;
    while (PlayNODE* left = PopLeftHoverNode(at)) {
      if (FeedbackSCRIPT* response = FindObjectResponse(EV_CURSOR_LEAVE, left)) RunResponse(response, left->m_pLayer, left);
      GetCursorPos(&at);
      ScreenToClient(&at);
      m_LastPointer = p;
    }
    PlayNODE* node = HitTest(at);
    const int shownCursor = m_nCursorId;
    if (!node) {
      m_nCursorId = -1;
    } else if (node->GetClassCode() == CLS_TEXTFRAME_OBJECT && node->m_nInteractEnabled && IsOnHotText(node, at)) {
      m_nCursorId = 1006;
    } else if ((node->m_nFlags & PN_MOUSE) && node->m_nInteractEnabled) {
      ObjectSCRIPT* s = node->GetObjectScript();
      m_nCursorId = 1000 + (s ? s->CursorIndex : 0);
    } else {
      m_nCursorId = -1;
    }
    // The shape was set for this move (WM_SETCURSOR) before the object under
    // the pointer was known: a changed one shows now, not at the next move,
    // so a pointer that comes to rest on an object shows that object's cursor.
    if (m_nCursorId != shownCursor) ShowCursorOfId();
    FeedbackSCRIPT* response = nullptr;
    PlayNODE* owner = nullptr;
    PlayPAGE* layer = nullptr;
    LookupEvent(EV_CURSOR_LEAVE, 0, &at, &response, &owner, &layer);
    if (response && owner) AddHoverNode(owner);
    LookupEvent(EV_CURSOR_ENTER, 0, &at, &response, &owner, &layer);
    PlayNODE* previous = g_lastEntered;
    g_lastEntered = response ? owner : nullptr;
    if (response && owner != previous) {
      m_LastPointer = at;
      RunResponse(response, layer, owner);
    }
  }
  OnPlayIdle(0, 0);
}

void PlayFRAME::AddHoverNode(PlayNODE* node) {
  if (!node || m_nHovered >= kMaxHoveredNodes) return;
  if (std::find(m_Hovered, m_Hovered + m_nHovered, node) != m_Hovered + m_nHovered) return;
  m_Hovered[m_nHovered++] = node;
}

PlayNODE* PlayFRAME::PopLeftHoverNode(POINT p) {
  for (int i = m_nHovered - 1; i >= 0; --i) {
    PlayNODE* node = m_Hovered[i];
    if (IsPointOnNode(node, p)) continue;
    std::copy(m_Hovered + i + 1, m_Hovered + m_nHovered, m_Hovered + i);
    m_Hovered[--m_nHovered] = nullptr;
    return node;
  }
  return nullptr;
}

void PlayFRAME::CheckHoverOnHold(PlayNODE* node) {
  if (!node || !node->GetDrawObject() || !FindObjectResponse(EV_CURSOR_LEAVE, node)) return;
  if (IsPointOnNode(node, m_LastPointer)) AddHoverNode(node);
}

PlayFlagsOFF::PlayFlagsOFF(PlayFRAME* view, WHICH which)
    : view_(view),
      hwnd_(view->m_hWnd),
      which_(which),
      events_(view->m_bEventsEnabled),
      timers_(view->m_bPageTimersOn),
      release_(view->m_bReleaseQueueOn),
      running_(view->m_bScriptRunning) {
  view_->m_bReleaseQueueOn = 0;
  if (which_ != kReleaseQueue) view_->m_bEventsEnabled = view_->m_bPageTimersOn = 0;
  if (which_ == kScriptRun) view_->m_bScriptRunning = 1;
}

PlayFlagsOFF::~PlayFlagsOFF() {
  if (hwnd_ && !::IsWindow(hwnd_)) return;
  view_->m_bReleaseQueueOn = release_;
  if (which_ != kReleaseQueue) {
    view_->m_bEventsEnabled = events_;
    view_->m_bPageTimersOn = timers_;
  }
  if (which_ == kScriptRun) view_->m_bScriptRunning = running_;
}
