// The tick: everything that moves in a title advances here, driven by timer
// 150 and by the idle message 0x600. Steppers only record the rectangles
// they changed in the four dirty slots; the tick repaints their union once.
#include "player/Tick.h"

#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "media/MediaServices.h"
#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"

namespace {

bool Inside(const RECT& r, const RECT& slot) {
  if (IsRectEmpty(&r)) return true;
  RECT common{};
  IntersectRect(&common, &r, &slot);
  return EqualRect(&common, &r) != 0;
}

std::int64_t SquaredCentreDistance(const RECT& a, const RECT& b) {
  std::int64_t ax = (static_cast<std::int64_t>(a.left) + a.right) / 2;
  std::int64_t ay = (static_cast<std::int64_t>(a.top) + a.bottom) / 2;
  std::int64_t bx = (static_cast<std::int64_t>(b.left) + b.right) / 2;
  std::int64_t by = (static_cast<std::int64_t>(b.top) + b.bottom) / 2;
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

}  // namespace

void AddDirtySlot(RECT slots[4], const RECT& r) {
  for (int i = 0; i < 4; ++i)
    if (Inside(r, slots[i])) return;
  for (int i = 0; i < 4; ++i) {
    if (IsRectEmpty(&slots[i])) {
      slots[i] = r;
      return;
    }
  }
  int nearest = 0;
  std::int64_t best = SquaredCentreDistance(r, slots[0]);
  for (int i = 1; i < 4; ++i) {
    std::int64_t d = SquaredCentreDistance(r, slots[i]);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  RECT merged{};
  UnionRect(&merged, &slots[nearest], &r);
  slots[nearest] = merged;
}

RECT UnionOfDirtySlots(RECT slots[4], const RECT& client) {
  RECT all{};
  for (int i = 0; i < 4; ++i) {
    // Most ticks of a still page mark nothing: empty slots go without a
    // call (the same emptied slot as below).
    if (slots[i].right <= slots[i].left || slots[i].bottom <= slots[i].top) {
      slots[i] = RECT{};
      continue;
    }
    RECT common{};
    if (!IntersectRect(&common, &slots[i], &client)) {
      SetRectEmpty(&slots[i]);
      continue;
    }
    RECT grown{};
    UnionRect(&grown, &all, &slots[i]);
    all = grown;
  }
  return all;
}

void FlushMessageQueue() {
  MSG msg{};
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message <= 128 || msg.message > 521 || msg.message == WM_TIMER || msg.message == WM_PAINT) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
}

void PlayFRAME::AddDirtyRect(const RECT& r) { AddDirtySlot(m_DirtySlots, r); }

void PlayFRAME::MarkDirty(const RECT& r, RECT* running) {
  AddDirtyRect(r);
  if (!running) return;
  RECT u{};
  UnionRect(&u, running, &r);
  *running = u;
}

void PlayFRAME::ClearDirtyRects() {
  for (RECT& slot : m_DirtySlots) slot = RECT{};
}

void PlayFRAME::RepaintRect(const RECT& r) {
  if (IsRectEmpty(&r) || !m_hWnd) return;
  ::InvalidateRect(m_hWnd, &r, FALSE);
  ::UpdateWindow(m_hWnd);
}

void PlayFRAME::OnTimer(UINT_PTR) {
  if (m_bTimerGuard) return;
  GuardSCOPE guard(m_bTimerGuard);
  OnPlayIdle(0, 0);
}

void PlayFRAME::StepEnteredPage() {
  if (!m_bPageUnstepped) return;
  // The tick the timer would run: it counts as the last one, so the timer's
  // next tick does not step again before its period.
  m_nLastTick = GetPlayTime() - kTickPeriodMs;
  OnPlayIdle(0, 0);
}

LRESULT PlayFRAME::OnPlayIdle(WPARAM, LPARAM) {
  // Every call comes after something happened (a message was handled, the
  // pointer moved, a page switch ended): the timer ticks again until a tick
  // finds nothing to step.
  if (m_bTickTimerParked && m_hWnd) {
    m_bTickTimerParked = 0;
    SetTimer(kTickTimerId, kTickPeriodMs, nullptr);
  }
  if (m_Clock.IsPaused()) return 0;
  // A script waiting inside a built-in pumps messages: its own stepping is
  // all that runs until it returns.
  if (m_bScriptRunning) return 0;
  DWORD t = GetPlayTime();
  std::int32_t d = static_cast<std::int32_t>(t - m_nLastTick);
  if (d > 0 && d < static_cast<std::int32_t>(kTickPeriodMs)) {
    // Early calls bring the next tick closer.
    m_nLastTick -= static_cast<DWORD>(d);
    return 0;
  }
  PlayerGUARDS& guards = ThePlayerGuards();
  if (guards.tickBusy) return 0;
  GuardSCOPE busy(guards.tickBusy);

  RECT scratch{};
  FlushFreedNodes();
  CheckMediaConditions();
  StepAll(t, &scratch);
  CheckPageTimer(t, &scratch);
  CheckTimedEvents(t);
  RunQueuedCommands();

  RECT client{};
  if (m_hWnd) ::GetClientRect(m_hWnd, &client);
  RECT all = UnionOfDirtySlots(m_DirtySlots, client);
  m_nPaintTime = t;
  RepaintRect(all);
  m_nPaintTime = 0;
  ClearDirtyRects();
  m_nLastTick = t;
  // A still page: no tick would change anything before the next message
  // (or before the time it waits for), so the player sleeps until then
  // instead of waking 50 times a second.
  bool timed = false;
  DWORD due = 0;
  if (m_hWnd && m_bIdleListed && HasNothingToStep(&timed, &due)) {
    const std::int32_t left = static_cast<std::int32_t>(due - GetPlayTime());
    if (!timed) {
      if (KillTimer(kTickTimerId)) m_bTickTimerParked = 1;
    } else if (left > static_cast<std::int32_t>(2 * kTickPeriodMs)) {
      // The timer comes once at that time: its tick starts the ticking again.
      if (SetTimer(kTickTimerId, static_cast<UINT>(left), nullptr)) m_bTickTimerParked = 1;
    }
  }
  return 0;
}

void PlayFRAME::StepAll(DWORD t, RECT* rect) {
  m_bPageUnstepped = 0;
  if (m_pEntering) StepEnteringPage(t, rect);
  if (m_pLeaving) StepLeavingPage(t, rect);
  StepAnimPlayersIdle();
  StepMoves(t, rect);
  StepShownNodes(t, rect);
  StepMedia(t, rect);
  StepEffects(t, rect);
}


