// The dirty-rectangle slots of the tick, as plain functions over the four
// slots so that the rules can be checked apart from a window.
#pragma once

#include "platform/win32/Types.h"

// Adds r to the four slots: nothing when r lies inside a slot, else the
// first empty slot takes it, else it is merged into the slot whose centre
// is nearest to its own (the lower slot on a tie).
void AddDirtySlot(RECT slots[4], const RECT& r);
// The union of the slots that meet the client rectangle (each slot whole);
// the slots that do not are emptied.
RECT UnionOfDirtySlots(RECT slots[4], const RECT& client);

// Empties the thread's message queue: messages up to 128 and above 521,
// WM_TIMER and WM_PAINT are translated and dispatched; the others (keyboard
// and mouse input among them) are dropped.
void FlushMessageQueue();
