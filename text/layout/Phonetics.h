// Phonetic annotation (pinyin and zhuyin spelled from syllable codes,
// readings looked up in the table files) and hyphenation of western words.
//
// Syllable code: bits 0-3 final, 4-5 medial, 6 capital, 7 chosen by a context
// rule, 8-14 initial * 5 + tone index, 15 more than one reading.
#pragma once

#include "platform/win32/Types.h"
#include "text/layout/CharClass.h"

struct TypesetSTATUS;

struct PhoneticSTATE {
  BYTE Mode = 0;          // 0 none, 1 pinyin above, 2 zhuyin right, 3 zhuyin above, 4/5 second reading above/below
  BYTE Auto = 0;          // the mode came from the character format
  WORD Reading = 0;
  const WCHAR* RubyAbove = nullptr;
  const WCHAR* RubyBelow = nullptr;
  int Flags = 0;
};

int SpellPinyin(char* letters, int initial, int medial, int final);
// UTF-16 text (0-terminated) of a syllable with its tone mark; answers the length.
int PinyinText(WCHAR* out, WORD code);
// Symbol 0 is the tone mark; answers the index of the last symbol. offsets
// receives the place of each symbol along the stacking direction and, at
// index 4, the extent.
int ZhuyinSymbols(WCHAR* symbols, int* offsets, WORD code, int vertical, int size);
WORD ParsePinyin(const char* letters);

// Readings from the table files next to the program.
WORD LookupReading(const WCHAR* at, const WCHAR* start, const WCHAR* end);
WCHAR LookupSecondReading(WCHAR ideograph, int style);
int GetAllReadings(WORD* out, WCHAR ideograph);
int MarkMultiReadings(BYTE* buffer64k);
// Forgets the table files (tests point the program folder elsewhere).
void ResetPhoneticTables();
constexpr int kMaxPhoneticBlock = 127 * 512;

const WCHAR* ScanFormatRun(const WCHAR* from, const WCHAR* to, TypesetSTATUS& status, PhoneticSTATE& phon);
int ClassifyForLine(PhoneticSTATE& phon, const TypesetSTATUS& status, const WCHAR* at, const WCHAR* start,
                    const WCHAR* end, bool readings, int vertical);
// Units of a ruby text (up to the unit below 32 that ends it).
int AnnotationTextLength(const WCHAR* text);
// The glyph request and spacing of annotations at a fraction of the size.
struct GlyphSPEC;
void AnnotationRequest(const TypesetSTATUS& status, int fraction, GlyphSPEC* spec, ScaledSPACING* spacing);
int AnnotationWidth(const WCHAR* text, int count, const TypesetSTATUS& status, int fraction);
int AnnotationMetrics(const TypesetSTATUS& status, const PhoneticSTATE& phon, ElemMETRICS* element, int advance);
// The base text of a phonetic group {4, text, 5} at p, measured with the
// line's spacing (its gap count in AnnotCount); with ruby texts pending it is
// class 12 and its annotations widen it. Answers the position after the group.
const WCHAR* MeasurePhoneticGroup(ElemMETRICS* e, PhoneticSTATE& phon, const TypesetSTATUS& status, const WCHAR* p,
                                  const WCHAR* end);
WCHAR PunctuationSubstitute(WCHAR unit, DWORD options, int vertical);

// Hyphenation: EvenWordBreaks is the built-in rule of language 0 and of
// languages whose module is missing.
int EvenWordBreaks(int* positions, const WCHAR* word, int length, int room);
// A hyphenation module as the host sees it, its interface record: word 0
// receives the string table of the host, word 1 is its hyphenation function.
struct HyphenMODULE {
  const void* StringTable;
  int (*Hyphenate)(int* positions, const WCHAR* word, int length, int room);
};
const char* HyphenModuleName(int language);
// Registers the native implementations of the hyphenation modules (the
// system's hyphenation dictionaries) under their file names.
void RegisterHyphenModules();
void ResetHyphenator();
