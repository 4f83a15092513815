// The program's own glyphs: the formula engine's stretchable delimiters and
// rules, and the numbering glyphs of the private-use area.
#pragma once

#include <cstdint>

#include "OutlineSource.h"

// Codes the formula engine draws: U+21F1 the stretchable bar, U+23F1 the
// fraction and overbar rule, U+23F2-U+23F7 the stretchable ( ) [ ] { },
// U+23F8 the long-division bracket.
bool IsFormulaGlyph(std::uint32_t code);
// Thickness of the rule U+23F1 in em; its ink runs from the top of its cell
// down by this much.
constexpr double kFormulaRuleThickness = 0.06;
bool FormulaGlyph(std::uint32_t code, const OutlineSource& face, double baseline, Outline* out);

// Numbering styles 10 to 21, numbers 0 to 99, stored from U+E000 in spc.vct
// at 112 codes a style (the text engine asks for them at U+EE00 on):
//   10 circled, 11 parenthesised, 12 negative circled, 13 boxed,
//   14 negative boxed, 15 with a full stop, 16 with an ideographic comma;
//   17 to 21 the same ideas with ideographic digits: 17 circled,
//   18 parenthesised, 19 negative circled, 20 with an ideographic comma,
//   21 boxed.
constexpr int kFirstNumberStyle = 10;
constexpr int kLastNumberStyle = 21;
constexpr std::uint32_t kNumberGlyphBase = 0xE000;
bool NumberGlyph(int style, int n, const OutlineSource& digits, const OutlineSource& ideographs,
                 double baseline, Outline* out);
