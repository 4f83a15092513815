// The tree of page layers: the top-level list of a play view holds the
// layers of top-level pages and every layer a list of sub-layers (pop-ups and
// sub-pages shown inside it). Walks that search the tree visit each layer's
// sub-layers before the layer itself, the layers of a list first to last.
// The PlayFRAME methods that insert, detach, close and time layers are in
// PageLayers.cpp.
#pragma once

#include "platform/win32/Types.h"

class PlayPAGE;
class PlayPageLIST;

// Flags of PlayFRAME::StopLayerMedia.
enum : int {
  LM_WINDOWED_ANIMS = 1,
  LM_SOUND_CHANNELS = 2,
  LM_FLASH = 4,
};

// Placements of PlayFRAME::InsertLayer.
enum : int {
  IL_AFTER = 1,   // right after the reference in its list
  IL_INSIDE = 2,  // last sub-layer of the reference
};

// Bit of a sound's SoundStates that lets it play on after its page is gone.
constexpr int kSoundOutlivesPage = 0x2;

// The first layer whose hold time is over at now: its hold deadline is set
// and now >= deadline + HoldTime x 100 (unsigned, so a deadline of
// 0x7FFFFFFF never comes due again).
PlayPAGE* FindDueLayer(PlayPageLIST* list, DWORD now);
// The first layer of the list (not of sub-lists) whose page has the name.
PlayPAGE* FindChildLayer(PlayPageLIST* list, const char* name);
// The first layer anywhere in the tree whose path is the text.
PlayPAGE* FindLayerByPath(PlayPageLIST* list, const char* path);
