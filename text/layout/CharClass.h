// Character classes and the spacing between neighbouring characters: which
// pairs may break, what kind of space stands between them (nominal width with
// shrink and stretch at five levels) and whether the gap takes letter
// spacing. The punctuation mode (0..8) adds compression of full-width
// punctuation.
#pragma once

#include "platform/win32/Types.h"

struct TxtSTATUS;

constexpr int kWideClass = 0x40;
constexpr int kClassMask = 31;

enum : int {
  CC_OPEN = 1,
  CC_CLOSE = 2,
  CC_NOT_START = 3,
  CC_EXCLAIM = 4,
  CC_MIDDLE_DOT = 5,
  CC_FULL_STOP = 6,
  CC_INSEPARABLE = 7,
  CC_PREFIX = 8,
  CC_POSTFIX = 9,
  CC_IDEO_SPACE = 10,
  CC_ANNOTATED = 12,
  CC_KANA = 13,
  CC_IDEOGRAPH = 14,
  CC_DIGIT = 15,
  CC_SPACE = 17,
  CC_LETTER = 18,
  CC_GROUP_OPEN = 19,
  CC_GROUP_CLOSE = 20,
  CC_SYMBOL = 21,
  CC_WIDE_EXCLAIM = 22,
  CC_NO_SPACING = 23,
  CC_FORMULA = 24,
  CC_GROUP = 25,
  CC_OBJECT = 26,
  CC_PAIR_TAIL = 27,  // the second half of a surrogate pair: part of the character before it
};

// Fixed-point product in 2.14: (x * y + 0x2000) >> 14.
inline int FixMul14(int x, int y) {
  return static_cast<int>((static_cast<long long>(x) * y + 0x2000) >> 14);
}

struct PairSPACING {
  int Nominal = 0;
  int Shrink[5] = {0, 0, 0, 0, 0};   // zero or negative
  int Stretch[5] = {0, 0, 0, 0, 0};  // zero or positive
  int Fill = 0;
  int LetterSpace[2] = {0, 0};       // weight when the pair allows letter spacing / when it does not
};

// One placed element as the spacing rules see it.
struct ElemMETRICS {
  int Class = 0;
  int Advance = 0;
  int Overhang = 0;     // how far a neighbour's annotation may reach over it
  int AnnotCount = 0;
  int ExtraWidth = 0;
  int LeftExcess = 0;
  int AboveExcess = 0;
  int RightExcess = 0;
  int BelowExcess = 0;
};

// The unit a line's next pair spacing (and kerning) is measured from. A soft
// hyphen stands out of the spacing: it takes no room, and the gap beside it
// is the one between the units around it, so that a line with soft hyphens
// spreads as it would without them.
struct SpacingNEIGHBOUR {
  ElemMETRICS Metrics;
  WCHAR Unit = 0;
  int Size = 0;
  bool Element = false;
  bool Present = false;

  static bool StandsOut(WCHAR unit, bool element) { return !element && unit == 0xAD; }
  void Take(const ElemMETRICS& metrics, WCHAR unit, bool element, int size) {
    if (StandsOut(unit, element)) return;
    Metrics = metrics;
    Unit = unit;
    Element = element;
    Size = size;
    Present = true;
  }
};

// Spacing values multiplied by the size once, for measuring runs.
struct ScaledSPACING {
  int Kind[5] = {0, 0, 0, 0, 0};  // kinds 0, 1, 2, 4 in layout units; kind 3 a 2.14 fraction
  int Size = 0;
};

int CharClass(WCHAR c, DWORD options);
int PairKind(int left, int right);
int BreakRule(int previous, int next);        // the whole break-table entry (bits 0-1 rule, bit 2 letter spacing)
// An options word without its low four bits allows a break (rule 1) where
// the table has none, between any two characters but never inside one.
int OpenBreakRule(int rule, int next, DWORD options);
int PunctuationAmount(int mode, int left, int right);  // sixteenths of the size; classes with their wide flag
bool ClassLends(int cls);

void PairSpacing(PairSPACING* out, const TxtSTATUS& state, int size, const ElemMETRICS& left,
                 const ElemMETRICS& right);
int PairNominalScaled(const ScaledSPACING& values, int left, int right, int mode);
int PairNominalFraction(int size, const int* nominals, int left, int right, int mode);
int PairNominalAndMinimum(int* minimum, const TxtSTATUS& state, int size, int leftAdvance, int left, int right);
int LineEndHang(int width, int cls, WCHAR next, int mode);
