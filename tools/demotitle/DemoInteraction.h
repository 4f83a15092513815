// The interaction pages of the demo title.
#pragma once

#include "title/VelmoraDoc.h"

// Appends the pages "Press" (a button that flashes and links on) and
// "Pressed" (objects moving and flashing; Esc comes back).
void AddInteractionDemo(VelmoraDoc& doc);
