// Character and paragraph formats: the named formats ParaFORMAT and
// TextFORMAT, their lists, the character state TxtSTATUS that the typesetter
// carries along a run of text, and the rules by which paragraph property
// codes and format switches change a format.
//
// ParaFORMAT keeps its properties in ParaBLOCK, an in-memory struct with named
// fields. The archive stores the same properties as a raw 372-byte block whose
// offsets are given beside each field below (LoadParaBlock / StoreParaBlock
// convert). The block's two pointer slots (offsets 128 and 364) carry no
// meaning in a file: they are written as 0 and ignored on reading.
//
// Fields that the block only names by number carry these meanings in this
// engine (one mapping, used everywhere):
//   106 Q6  Language        hyphenation language index (0 built-in rule, 1-8 modules)
//   109 Q9  Decoration      non-zero: the paragraph has a decoration
//   110 Q10 Bullet          bullet character (0 none), indented by BulletIndent
//   112 P22 BulletIndent    2.14 of the width
//   122 Q8  Leader          tab-leader character (U+0020 and below: none)
//   124 P30 LeaderGap       tab-leader gap fraction, 2.14 of the width
//   132 P23 AnnotGap        gap between base text and annotation, 2.14 of the size
//   136 P24 JustifyFraction justified lines narrower than this share of the span stay natural
//   140 P25 ZhuyinFraction  zhuyin size, 2.14 of the size
//   144 P26 PinyinFraction  pinyin size, 2.14 of the size
//   148 P27 RubyFraction    ruby and second-reading size, 2.14 of the size
//   264 byte 19 AnnotMode   annotation mode 0-5 (pinyin, zhuyin right, zhuyin above,
//                           second reading above, below)
//   265 byte 20 RubyPlace   ruby placement 0-5
//   266 byte 21 Smoothing   non-zero: the run's glyphs are rasterized smoothed
//   267 byte 22 NoLoose     non-zero: lines are never left loose (always justified)
//   258 CharFlags bit 0x1   kerning on
//   268 value 3  Slant      slant angle in 1/10000 degree
//   276 Effects[1]          the annotations' own effect (kind 2 and up); its
//                           first colour is the annotation colour (flags word
//                           0xFFFF: none, as paragraph set-up makes it when
//                           the record's kind word is 0)
//   272 value 6  RubyFontId font id of annotations (0 or -1: the normal font)
//   368 P29 RubyWesternFontId western font id of annotations (-1: the normal font)
// Underline styles are the mark bits 0-15 of the run words and emphasis marks
// the mark bits 16-30 (switch kinds 133 and 134).
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "text/formats/ParaText.h"
#include "title/VirLIST.h"

constexpr int kParaBlockSize = 372;
constexpr int kMaxTabStops = 64;  // further stops of a file are ignored
constexpr int kNameUnits = 32;

struct TabSTOP {
  int Kind = 0;      // 0 left, 1 centre, 2 right, 3 justified, above 31 a decimal character
  int Position = 0;  // from the band's left edge
  int Extra = 0;
};

struct ParaBLOCK {
  int FirstIndent = 0;                                   // 0   P0
  int LeftIndent = 0;                                    // 4   P1
  int SpaceBefore = 0;                                   // 8   P2
  int RightIndent = 0;                                   // 12  P3
  int SpaceAfter = 0;                                    // 16  P4
  int SpaceNominal[5] = {0, 0, 4096, 0x4000, 4096};      // 20
  int SpaceMin[5] = {-491, 0, 2048, 0x3000, 2048};       // 40
  int SpaceMax[5] = {491, 0, 8192, 0x6000, 8192};        // 60
  int Value17 = 0;                                       // 80  P17
  int LineGap = 8192;                                    // 84  P18
  int Fraction19 = 4096;                                 // 88  P19
  int Fraction20 = 4096;                                 // 92  P20
  DWORD Options = 0x40F;                                 // 96
  BYTE KeepWithNext = 0;                                 // 100
  BYTE KeepTogether = 0;                                 // 101
  BYTE Reserved102 = 0;                                  // 102
  BYTE MinFirstLines = 0;                                // 103
  BYTE Align = 2;                                        // 104 Q4
  BYTE BreakMode = 0;                                    // 105 Q5
  BYTE Language = 1;                                     // 106 Q6
  BYTE GridIndex = 0;                                    // 107 Q7
  BYTE Byte23 = 0;                                       // 108 kind 23
  BYTE Decoration = 0;                                   // 109 Q9
  WORD Bullet = 0;                                       // 110 Q10
  int BulletIndent = 0x8000;                             // 112 P22
  int BreakMinSpace = 0;                                 // 116 P21
  WORD TabCount = 0;                                     // 120
  WORD Leader = 32;                                      // 122 Q8
  int LeaderGap = 0;                                     // 124 P30
  TabSTOP Tabs[kMaxTabStops];                            // 128 (pointer slot in the file)
  int AnnotGap = 0;                                      // 132 P23
  int JustifyFraction = 8192;                            // 136 P24
  int ZhuyinFraction = 5461;                             // 140 P25
  int PinyinFraction = 6554;                             // 144 P26
  int RubyFraction = 8192;                               // 148 P27
  int WidthScale = 0x4000;                               // 152 kind 25
  int BaseSize = 16;                                     // 156 P28
  DWORD FontId = 0x40500000;                             // 160 kinds 1, 2
  DWORD WesternFontId = 0x05FF0D2A;                      // 164 kinds 4, 5
  BYTE Variant = 0;                                      // 168 kinds 15, 16
  BYTE PunctMode = 5;                                    // 169 Q11
  BYTE Reserved170[2] = {0, 0};                          // 170
  TextEFFECT Effects[2];                                 // 172, 276
  BYTE Direction = 0;                                    // 256 kind 17
  BYTE Mirror = 0;                                       // 257 kind 18
  WORD CharFlags = 1;                                    // 258
  int Angle = 0;                                         // 260 kind 24
  BYTE CharBytes[4] = {0, 0, 0, 0};                      // 264 kinds 19-22
  int Slant = 0;                                         // 268 kind 3
  int RubyFontId = 0;                                    // 272 kind 6
  int ExtCount = 0;                                      // 360 (the block at 364 is never kept)
  int RubyWesternFontId = -1;                            // 368 P29

  ParaBLOCK();
  BYTE AnnotMode() const { return CharBytes[0]; }
  BYTE RubyPlace() const { return CharBytes[1]; }
  bool Smoothing() const { return CharBytes[2] != 0 && CharBytes[2] != 0xC9; }
  bool NoLoose() const { return CharBytes[3] != 0 && CharBytes[3] != 0xC9; }
  bool Kerning() const { return (CharFlags & 1) != 0; }
  bool Vertical() const { return (Options & 0x100000) != 0; }
};

// Default font ids of new formats: the font table's choice while the table
// stands (see text/SystemFontTable.h).
extern DWORD g_DefaultFontId;
extern DWORD g_DefaultWesternFontId;

void LoadParaBlock(const BYTE* block, ParaBLOCK& out);   // 372 bytes
void StoreParaBlock(const ParaBLOCK& in, BYTE* block);   // 372 bytes

class NameIdNODE : public ListNODE {
 public:
  ListNODE* Clone() override { return nullptr; }
  virtual NameIdNODE* Duplicate() const = 0;
  void SetName(const WCHAR* name);
  DWORD m_nId = 0;
  WCHAR m_Name[kNameUnits] = {};
};

class TextFORMAT : public NameIdNODE {
 public:
  ~TextFORMAT() override;
  NameIdNODE* Duplicate() const override;
  // Replaces the codes; false when memory runs out (the old codes stay).
  bool SetCodes(const WCHAR* codes, int count);
  void Load(HANDLE file);
  void Store(HANDLE file) const;

  DWORD m_nCount = 0;
  WCHAR* m_pCodes = nullptr;
  DWORD m_nExtCount = 0;
  void* m_pExt = nullptr;
};
void CopyTextFormat(TextFORMAT& target, const TextFORMAT& source);
void ClearTextFormat(TextFORMAT& format);

class ParaFORMAT : public NameIdNODE {
 public:
  NameIdNODE* Duplicate() const override;
  void Load(HANDLE file);
  void Store(HANDLE file) const;
  ParaBLOCK m_Block;
};

class NameIdLIST : public VirLIST {
 public:
  ~NameIdLIST() override { DeleteAll(); }
  NameIdNODE* FindById(DWORD id) const;
  NameIdNODE* FindByName(const WCHAR* name) const;
  DWORD NewId() const;
  NameIdNODE* AddNew();
};

template <class T>
class MyNameIdLIST : public NameIdLIST {
 public:
  ListNODE* CreateNode() override { return new T; }
  int GetNodeSize() override { return static_cast<int>(sizeof(T)); }
  T* Find(DWORD id) const { return static_cast<T*>(FindById(id)); }
};
using ParaFormatLIST = MyNameIdLIST<ParaFORMAT>;
using TextFormatLIST = MyNameIdLIST<TextFORMAT>;

// The character state: a paragraph-format image and the five run words.
struct TxtSTATUS {
  DWORD Id = 0;
  ParaBLOCK Fmt;
  DWORD MarkBits = 0;
  int Mark31 = -1;
  int SizeScale = 0x1000000;   // 8.24
  int SecondScale = 0x4000;    // 2.14
  int Tracking = 0;            // 2.14 of the size

  void InitRunWords();
  void ResetUnset();
  void FromParaFormat(const ParaFORMAT& format);
  void Copy(const TxtSTATUS& other) { *this = other; }
  void ApplyRunSwitch(const FormatVALUE& v);
  // The switches of a ParaTEXT range: run switches on the run words, the
  // others on the character part (inheriting from base when given).
  void ApplyCodes(const TxtSTATUS* base, const WCHAR* start, const WCHAR* end);
};

// One paragraph property code or tab-stop element at p (before end).
void ApplyParaCode(ParaBLOCK& format, const ParaBLOCK* base, const ParaFormatLIST* list, const WCHAR* p,
                   const WCHAR* end);
// One format switch (codes 6-11) at p; answers the position after it.
const WCHAR* ApplyFormatSwitch(ParaBLOCK& format, const ParaBLOCK* base, const WCHAR* p, const WCHAR* end);
void ApplyDecodedSwitch(ParaBLOCK& format, const ParaBLOCK* base, const FormatVALUE& v);
// A run of prefix codes.
void ApplyFormatCodes(ParaBLOCK& format, const ParaBLOCK* base, const ParaFormatLIST* list, const WCHAR* start,
                      const WCHAR* end);
// Units taken by the prefix code at p.
int PrefixCodeLength(const WCHAR* p, const WCHAR* end);

void RecolorParaFormat(ParaBLOCK& format, DWORD oldId, const ColorSPEC& replacement);
void RecolorTextFormat(TextFORMAT& format, DWORD oldId, const ColorSPEC& replacement);
void RecolorText(WCHAR* start, WCHAR* end, DWORD oldId, const ColorSPEC& replacement);
