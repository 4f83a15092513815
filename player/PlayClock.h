// The play clock of a play view: milliseconds since the clock base, frozen
// while the view is paused. Every time of play nodes, layers, timed events
// and transitions is counted on it.
#pragma once

#include "platform/win32/Types.h"

class PlayCLOCK {
 public:
  // Tick count minus the clock base, or the pause start minus the base while
  // paused; unsigned, wrapping with the tick count.
  DWORD GetPlayTime() const;
  // Play starts: the clock base becomes the tick count, so the play clock
  // begins at 0 whatever the system has been running for.
  void Start();
  // The frame is set up for another title: base 0, not paused (the play
  // clock then equals the tick count until the next start).
  void Reset();
  // Pausing saves and clears the events-enabled word and freezes the
  // clock; resuming gives the word back and moves the base on by the paused
  // span, so the clock goes on from where it stopped. Each answers false
  // (and does nothing) when the clock already is in that state.
  bool Pause(int* eventsEnabled);
  bool Resume(int* eventsEnabled);
  bool IsPaused() const { return m_nPaused != 0; }

  int m_nPaused = 0;
  DWORD m_nPauseStart = 0;
  DWORD m_nClockBase = 0;
  int m_nSavedEvents = 0;
};
