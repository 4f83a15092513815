// The containers of a text frame's text: StringINFO holds sections,
// ParaSECTION holds paragraphs laid out in columns, ParaGRAPH holds one
// paragraph's prefix codes and its ParaTEXT; FrameTxtINFO is the frame's
// holder with the laid-out range and the layout handle.
#pragma once

#include "text/formats/TextFormats.h"

class TitleARCHIVE;

// A position in a frame's text.
struct LayoutPOS {
  DWORD Section = 0;    // 1-based
  DWORD Paragraph = 0;  // 0-based in the section
  DWORD Unit = 0;       // offset in the paragraph's text
  DWORD Continue = 0;   // 1: the previous line ended inside a split word
};

class ParaGRAPH : public ListNODE {
 public:
  ~ParaGRAPH() override;
  ListNODE* Clone() override { return nullptr; }
  virtual ParaGRAPH* Duplicate() const;

  // Replaces count units at `at` by n new units; 1, or 0 when memory runs out
  // (the paragraph is then unchanged). at and count are clamped to the text.
  int ReplaceText(int at, int count, const WCHAR* units, int n);
  int ReplacePrefix(const WCHAR* units, int n);
  // Sets prefix and text at once (test and builder convenience).
  bool SetContent(const WCHAR* prefix, int prefixLength, const WCHAR* text, int textLength);
  void Serialize(TitleARCHIVE& ar);

  WCHAR* TextEnd() const { return m_pText + m_nLength; }
  int PrefixLength() const { return m_pText && m_pBuffer ? static_cast<int>(m_pText - m_pBuffer) : 0; }

  DWORD m_nFormatId = 0;
  WCHAR* m_pBuffer = nullptr;  // malloc: prefix codes, then the text
  WCHAR* m_pText = nullptr;
  DWORD m_nLength = 0;
};

template <class T>
class ReadWriteLIST : public MyLIST0<T> {
 public:
  ListNODE* CreateNode() override { return new T; }
  int GetNodeSize() override { return static_cast<int>(sizeof(T)); }
};
using ParaGraphLIST = ReadWriteLIST<ParaGRAPH>;

struct ColumnENTRY {
  int Fraction = 0;  // 8.24 of the text width
  int Gap = 0;       // after the column
};

struct ColumnSPAN {
  int Start = 0, End = 0;
};

class ParaSECTION : public ListNODE {
 public:
  ParaSECTION();
  // From a settings record: flags, count, the gap or count - 1 entries, and
  // the 16-byte extra block (copied; null for none).
  ParaSECTION(int flags, int count, int gap, const ColumnENTRY* entries, const BYTE* extra = nullptr);
  ~ParaSECTION() override;
  ListNODE* Clone() override { return nullptr; }
  virtual ParaSECTION* Duplicate() const;

  // Fills m_nColumns spans between start and end, or only the first count
  // of them when count is given (the geometry stays that of all columns).
  // Stored gaps are in the text defaults' fine unit: they are scaled by
  // gapNum / gapDen into the unit of start and end.
  void GetColumnSpans(ColumnSPAN* spans, int start, int end, int count = -1, int gapNum = 1, int gapDen = 1) const;
  void Serialize(TitleARCHIVE& ar);
  int FitMode() const { return m_nFlags & 15; }

  int m_nFlags = 16;     // 0x10: equal columns
  int m_nColumns = 1;
  int m_nGap = 37042;    // equal columns: the gap
  ColumnENTRY* m_pEntries = nullptr;  // unequal columns: count - 1 entries
  BYTE* m_pExtra = nullptr;           // 16 bytes or null
  ParaGraphLIST m_Paragraphs;
};
using ParaSectionLIST = ReadWriteLIST<ParaSECTION>;

class StringINFO : public ListNODE {
 public:
  ListNODE* Clone() override { return nullptr; }
  virtual StringINFO* Duplicate() const;
  void Serialize(TitleARCHIVE& ar);

  BYTE m_Header[32] = {};   // the first 16 bytes are stored
  void* m_pOwner = nullptr;
  ParaSectionLIST m_Sections;
};

class StringLIST : public MyLIST0<StringINFO> {
 public:
  ListNODE* CreateNode() override { return new StringINFO; }
  int GetNodeSize() override { return static_cast<int>(sizeof(StringINFO)); }
};

struct FrameTxtINFO {
  FrameTxtINFO() = default;
  ~FrameTxtINFO();
  FrameTxtINFO(const FrameTxtINFO&) = delete;
  FrameTxtINFO& operator=(const FrameTxtINFO&) = delete;

  StringINFO* m_pText = nullptr;
  DWORD m_nStringId = 0;
  void* m_pRawBlock = nullptr;
  LayoutPOS m_Start;
  LayoutPOS m_End;
  int m_nLayout = 0;   // block << 15 | first record; 0 when not laid out
  // The top left (pixels) of the frame's text area when its lines were laid
  // out: the lines' positions hold for the frame standing there.
  POINT m_LayoutAt{0, 0};
};

void CopyParaGraphList(ParaGraphLIST& target, const ParaGraphLIST& source);
void CopyParaSectionList(ParaSectionLIST& target, const ParaSectionLIST& source);
void RecolorParagraph(ParaGRAPH& paragraph, DWORD oldId, const ColorSPEC& replacement);
