// Right-to-left text as it is read: runs of Hebrew and Arabic in visual
// order, digits and Latin inside them left to right, Arabic letters in their
// joined forms.
#pragma once

#include <vector>

#include "platform/gdi/FontEngine.h"

// The characters of a text in the order and forms the text output shows
// them, each still naming the code units (and so the advances) of the
// characters it stands for: a lam-alef ligature takes both letters' units.
// The paragraph runs right to left under ETO_RTLREADING, else in the
// direction of its first strong character. False, with `visual` untouched,
// when the text holds no right-to-left character or is given as glyph
// indices (ETO_GLYPH_INDEX): such text shows as it is stored.
bool GdiVisualText(const std::vector<GdiTextChar>& logical, UINT options, std::vector<GdiTextChar>* visual);
// The characters that only steer the text and show nothing: the marks,
// embeddings, overrides and isolates of the bidi algorithm and the
// zero-width joiner and non-joiner. They take no room of their own.
bool GdiInvisibleControl(char32_t ch);
