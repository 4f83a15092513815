// Page entry: the record of a page layer being entered or left, the saved
// shapes of the layer tree that the history keeps, and the history's limit.
// The methods of PlayFRAME that enter pages, find play nodes and layers and
// step the entering and leaving records are in PageEntry.cpp.
#pragma once

#include <vector>

#include "platform/win32/Types.h"

class PlayNODE;
class PlayPAGE;
class PlayFRAME;
struct PageSTATE;

// The history keeps this many entries; the oldest goes first.
constexpr int kMaxHistoryEntries = 500;

// EnterPAGE options: how the objects of a page come and go.
enum : int {
  EO_WHOLE_PAGE = 0,   // all at once through one page transition
  EO_ONE_BY_ONE = 1,   // one object after another
  EO_TOGETHER = 2,     // all together, each on its own timing
};

// Bits of the mode of PlayFRAME::EnterPage.
enum : int {
  EM_KIND_MASK = 0x0F,   // 1: after the given layer; 2, 3: last sub-layer of it
  EM_NO_HISTORY = 0x10,
};

// The page layer being entered or left (one slot of each per view).
struct EnterPAGE {
  EnterPAGE() = default;
  ~EnterPAGE();
  EnterPAGE(const EnterPAGE&) = delete;
  EnterPAGE& operator=(const EnterPAGE&) = delete;

  PlayPAGE* m_pLayer = nullptr;
  int m_nOption = EO_WHOLE_PAGE;
  // Nodes still to be started (entering) or taken away (leaving); an entry
  // becomes null when its node is done.
  std::vector<PlayNODE*> m_aItems;
  HBITMAP m_hSavedScreen = nullptr;  // entering a page whose Background is 1
  RECT m_rcArea{};                   // union of the items' boxes
  HBITMAP m_hPicture = nullptr;      // whole-page transitions: the picture shown or hidden
  DWORD m_nStart = 0;
  int m_nDuration = 0;               // ms
  int m_nTransition = 0;
  int m_nFade = 0;
  int m_nParameter = 0;
  // Leaving: where the picture has shown at every step so far; entering
  // through regions: where it has shown at any step so far.
  HRGN m_hStillShown = nullptr;
};

// A new saved shape of the layer tree: kind 1 the given layer's page and
// page state (zeros without one), kind 3 the whole tree from the first
// top-level layer (null when there is none), other kinds only the kind.
PageSTATE* MakePageState(PlayFRAME* view, int kind, PlayPAGE* layer);

// A title time in tenths of a second as a duration in ms; below 9 ms a
// duration lasts 10 ms.
int DurationOfTenths(int tenths);
