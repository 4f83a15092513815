/*
 * Derives play time by subtracting a movable base from the system tick count, so a pause costs
 * nothing but a shift of that base.
 */
#include "player/PlayClock.h"

#include "platform/user/Metrics.h"

DWORD PlayCLOCK::GetPlayTime() const {
  if (m_nPaused) return m_nPauseStart - m_nClockBase;
  return GetTickCount() - m_nClockBase;
}

void PlayCLOCK::Start() { m_nClockBase = GetTickCount(); }

void PlayCLOCK::Reset() {
  m_nClockBase = 0;
  m_nPaused = 0;
  m_nPauseStart = 0;
}

bool PlayCLOCK::Pause(int* eventsEnabled) {
  if (m_nPaused) return false;
  if (eventsEnabled) {
    m_nSavedEvents = *eventsEnabled;
    *eventsEnabled = 0;
  }
  m_nPauseStart = GetTickCount();
  m_nPaused = 1;
  return true;
}

bool PlayCLOCK::Resume(int* eventsEnabled) {
  if (!m_nPaused) return false;
  if (eventsEnabled) *eventsEnabled = m_nSavedEvents;
  // With base 1000, a pause at 5000 and a resume at 8000, the base becomes 4000 and the time still
  // reads 4000.
  m_nClockBase += GetTickCount() - m_nPauseStart;
  m_nPaused = 0;
  return true;
}
