// Paragraphs, sections, the frame text and their archive records.
#include "text/formats/TextContainers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/inline/InlineElements.h"
#include "text/layout/LayoutLines.h"
#include "title/TitleArchive.h"

// ---- ParaGRAPH -----------------------------------------------------------------

ParaGRAPH::~ParaGRAPH() {
  // The inline objects are found by walking the text units, so they must be freed while the buffer
  // still exists.
  if (m_pText) FreeInlineObjects(m_pText, TextEnd());
  std::free(m_pBuffer);
}

// Copies the units as they stand, then runs CloneInlineObjects over the new text with the source
// text as its model. Without that second step both paragraphs would hold the same object handles,
// and both destructors would free them.
ParaGRAPH* ParaGRAPH::Duplicate() const {
  auto* copy = new ParaGRAPH;
  if (!copy) return nullptr;
  copy->m_nFormatId = m_nFormatId;
  if (m_pBuffer && !copy->SetContent(m_pBuffer, PrefixLength(), m_pText, static_cast<int>(m_nLength))) {
    // Keeps the node with an empty part.
    copy->m_nLength = 0;
  } else if (m_pText && copy->m_pText) {
    CloneInlineObjects(copy->m_pText, m_pText, TextEnd());
  }
  return copy;
}

// Fills the new buffer before giving up the old one, so a failed allocation returns false and
// leaves the paragraph as it was. Units are copied verbatim: inline objects named in text are not
// cloned here, while those of the old text are freed.
bool ParaGRAPH::SetContent(const WCHAR* prefix, int prefixLength, const WCHAR* text, int textLength) {
  if (prefixLength < 0 || textLength < 0) return false;
  const std::size_t units = static_cast<std::size_t>(prefixLength) + static_cast<std::size_t>(textLength);
  // malloc may answer null for a size of zero, which would look like a failure, so empty content
  // still gets one unit.
  auto* buffer = static_cast<WCHAR*>(std::malloc((units ? units : 1) * sizeof(WCHAR)));
  if (!buffer) return false;
  if (prefixLength) std::memcpy(buffer, prefix, prefixLength * sizeof(WCHAR));
  if (textLength) std::memcpy(buffer + prefixLength, text, textLength * sizeof(WCHAR));
  if (m_pText) FreeInlineObjects(m_pText, TextEnd());
  std::free(m_pBuffer);
  m_pBuffer = buffer;
  m_pText = buffer + prefixLength;
  m_nLength = static_cast<DWORD>(textLength);
  return true;
}

// Grows the block first if needed, then frees the replaced objects, shifts the tail and copies the
// new units in. The source units must not lie in this paragraph's own buffer, since realloc may
// move it before they are read.
int ParaGRAPH::ReplaceText(int at, int count, const WCHAR* units, int n) {
  if (!m_pBuffer && !SetContent(nullptr, 0, nullptr, 0)) return 0;
  const int length = static_cast<int>(m_nLength);
  if (at < 0) at = 0;
  if (at > length) at = length;
  if (count < 0) count = 0;
  if (count > length - at) count = length - at;
  if (n < 0) n = 0;
  const int prefix = PrefixLength();
  const int fresh = length + n - count;
  if (n > count) {
    // Growth is rounded up to a multiple of 8 units: prefix 3 and a new length of 12 need 15 units
    // and get 16.
    const std::size_t want = static_cast<std::size_t>((prefix + fresh + 7) & ~7);
    auto* grown = static_cast<WCHAR*>(std::realloc(m_pBuffer, want * sizeof(WCHAR)));
    if (!grown) return 0;
    m_pBuffer = grown;
    m_pText = grown + prefix;
  }
  // Done only after the growth has succeeded, because a failed realloc must leave the old text and
  // its objects usable.
  if (count) FreeInlineObjects(m_pText + at, m_pText + at + count);
  std::memmove(m_pText + at + n, m_pText + at + count, (length - at - count) * sizeof(WCHAR));
  if (n) std::memcpy(m_pText + at, units, n * sizeof(WCHAR));
  m_nLength = static_cast<DWORD>(fresh);
  if (n <= count) {
    const std::size_t want = static_cast<std::size_t>(prefix + fresh);
    // A failed shrink is harmless: the larger old block stays valid and the pointers keep their
    // values.
    if (auto* shrunk = static_cast<WCHAR*>(std::realloc(m_pBuffer, (want ? want : 1) * sizeof(WCHAR)))) {
      m_pBuffer = shrunk;
      m_pText = shrunk + prefix;
    }
  }
  return 1;
}

// Swaps the prefix codes while the text keeps its units and inline objects and only changes
// position. The old prefix length is taken first, since it is derived from m_pText, which is stale
// from the realloc until the last assignment.
int ParaGRAPH::ReplacePrefix(const WCHAR* units, int n) {
  if (n < 0) return 0;
  if (!m_pBuffer && !SetContent(nullptr, 0, nullptr, 0)) return 0;
  const int prefix = PrefixLength();
  const int length = static_cast<int>(m_nLength);
  if (n > prefix) {
    const std::size_t want = static_cast<std::size_t>((n + length + 7) & ~7);
    auto* grown = static_cast<WCHAR*>(std::realloc(m_pBuffer, want * sizeof(WCHAR)));
    if (!grown) return 0;
    m_pBuffer = grown;
  }
  // The text moves before the new prefix is written, as a longer prefix would overwrite its start.
  // It also has to move before the block shrinks, or its tail would be cut off.
  std::memmove(m_pBuffer + n, m_pBuffer + prefix, length * sizeof(WCHAR));
  if (n) std::memcpy(m_pBuffer, units, n * sizeof(WCHAR));
  if (n <= prefix) {
    const std::size_t want = static_cast<std::size_t>(n + length);
    if (auto* shrunk = static_cast<WCHAR*>(std::realloc(m_pBuffer, (want ? want : 1) * sizeof(WCHAR))))
      m_pBuffer = shrunk;
  }
  m_pText = m_pBuffer + n;
  return 1;
}

void ParaGRAPH::Serialize(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteDword(m_nFormatId);
    ar.WriteDword(static_cast<DWORD>(PrefixLength()));
    ar.WriteDword(m_nLength);
    ar.WriteDword(0);
    // Prefix and text are adjacent in one buffer, so a single transfer at two bytes per unit
    // stores both.
    const std::size_t units = static_cast<std::size_t>(PrefixLength()) + m_nLength;
    if (units) ar.Transfer(m_pBuffer, static_cast<UINT>(units * 2));
    return;
  }
  m_nFormatId = ar.ReadDword();
  const DWORD prefix = ar.ReadDword();
  const DWORD length = ar.ReadDword();
  ar.ReadDword();
  ar.CheckCount(prefix, 2);
  ar.CheckCount(length, 2);
  const std::uint64_t units = static_cast<std::uint64_t>(prefix) + length;
  // The sum is formed in 64 bits and capped, because 0x80000000 + 0x80000000 would wrap to 0 in 32
  // bits and pass as an empty paragraph.
  ar.CheckCount(static_cast<DWORD>(units > 0xFFFFFFFFu ? 0xFFFFFFFFu : units), 2);
  auto* buffer = static_cast<WCHAR*>(std::malloc((units ? units : 1) * sizeof(WCHAR)));
  if (!buffer) ThrowTitleLoadError();
  // The old content is released only after the transfer succeeds. If it throws, the new buffer is
  // freed here, as no member owns it yet.
  try {
    if (units) ar.Transfer(buffer, static_cast<UINT>(units * 2));
  } catch (...) {
    std::free(buffer);
    throw;
  }
  if (m_pText) FreeInlineObjects(m_pText, TextEnd());
  std::free(m_pBuffer);
  m_pBuffer = buffer;
  m_pText = buffer + prefix;
  m_nLength = length;
  // Stored inline-object elements carry no object: their handle units mean
  // nothing in memory.
  ClearInlineObjects(m_pText, TextEnd());
}

void RecolorParagraph(ParaGRAPH& paragraph, DWORD oldId, const ColorSPEC& replacement) {
  // Starts at the buffer and not at m_pText, so colours in the prefix codes are replaced too.
  if (paragraph.m_pBuffer)
    RecolorText(paragraph.m_pBuffer, paragraph.TextEnd(), oldId, replacement);
}

// ---- ParaSECTION ---------------------------------------------------------------

ParaSECTION::ParaSECTION() = default;

// Flag 0x10 decides which geometry is kept: the common gap, or a private copy of count - 1
// entries. A count below 1 becomes 1, and unequal columns without entries leave m_pEntries null,
// which GetColumnSpans and Serialize both accept.
ParaSECTION::ParaSECTION(int flags, int count, int gap, const ColumnENTRY* entries, const BYTE* extra) {
  m_nFlags = flags;
  m_nColumns = count > 0 ? count : 1;
  if (flags & 0x10) {
    m_nGap = gap;
  } else {
    m_nGap = 0;
    if (m_nColumns > 1 && entries) {
      m_pEntries = new ColumnENTRY[m_nColumns - 1];
      for (int i = 0; i < m_nColumns - 1; ++i) m_pEntries[i] = entries[i];
    }
  }
  if (extra) {
    m_pExtra = new BYTE[16];
    std::memcpy(m_pExtra, extra, 16);
  }
}

ParaSECTION::~ParaSECTION() {
  delete[] m_pEntries;
  delete[] m_pExtra;
}

// The constructor copies the entries and the extra block, so the two sections share no memory; the
// paragraphs are duplicated one by one.
ParaSECTION* ParaSECTION::Duplicate() const {
  auto* copy = NewNode<ParaSECTION>(m_nFlags, m_nColumns, m_nGap, m_pEntries, m_pExtra);
  CopyParaGraphList(copy->m_Paragraphs, m_Paragraphs);
  return copy;
}

// Takes the scaled gaps off the width and divides the rest among the columns. Span edges come from
// cumulative shares, so rounding errors do not add up, and the last column ends exactly at e.
void ParaSECTION::GetColumnSpans(ColumnSPAN* spans, int s, int e, int count, int gapNum, int gapDen) const {
  const int c = m_nColumns > 0 ? m_nColumns : 1;
  if (count < 0 || count > c) count = c;
  if (c == 1) {
    if (count > 0) spans[0] = {s, e};
    return;
  }
  if (gapDen <= 0) gapNum = gapDen = 1;
  // Columns never overlap: a gap below zero is no gap, the columns touch.
  auto scaled = [&](int gap) {
    // Rounds to the nearest unit: a gap of 5 scaled by 1/2 gives (5 + 1) / 2 = 3.
    const std::int64_t v = static_cast<std::int64_t>(std::max(gap, 0)) * gapNum;
    return static_cast<int>((v >= 0 ? v + gapDen / 2 : v - gapDen / 2) / gapDen);
  };
  if ((m_nFlags & 0x10) || !m_pEntries) {
    const int g = (m_nFlags & 0x10) ? scaled(m_nGap) : 0;
    // With s 0, e 101, three columns and a gap of 5, w is 91 and the spans are 0-30, 35-65 and
    // 70-101; the last one takes the remainder.
    const std::int64_t w = static_cast<std::int64_t>(e) - s - static_cast<std::int64_t>(c - 1) * g;
    // A stored count and gap may make w very large either way: its shares
    // are taken in 128 bits.
    auto share = [&](int i) { return static_cast<std::int64_t>(static_cast<__int128>(i) * w / c); };
    for (int i = 0; i < count; ++i) {
      spans[i].Start = static_cast<int>(s + static_cast<std::int64_t>(i) * g + share(i));
      spans[i].End = i == c - 1 ? e : static_cast<int>(s + static_cast<std::int64_t>(i) * g + share(i + 1));
    }
    return;
  }
  std::int64_t gaps = 0;
  // Sums the gaps of all columns even if fewer spans are wanted, since the width left for text
  // depends on every one.
  for (int j = 0; j < c - 1; ++j) gaps += scaled(m_pEntries[j].Gap);
  const std::int64_t w = static_cast<std::int64_t>(e) - s - gaps;
  std::int64_t start = s, before = 0, fractions = 0;
  for (int j = 0; j < count; ++j) {
    spans[j].Start = static_cast<int>(start);
    // The last column has no entry, so it must be handled before m_pEntries[j] is read.
    if (j == c - 1) {
      spans[j].End = static_cast<int>(s + gaps + w);
      break;
    }
    // Fractions have 24 fractional bits: for 0 to 110 with a gap of 10 and a first fraction of
    // 0x800000, w is 100 and the spans are 0-50 and 60-110.
    fractions += m_pEntries[j].Fraction;
    // Stored fractions need not sum to one: the product may pass 64 bits.
    spans[j].End = static_cast<int>(s + before + static_cast<std::int64_t>((static_cast<__int128>(w) * fractions) >> 24));
    before += scaled(m_pEntries[j].Gap);
    start = spans[j].End + static_cast<std::int64_t>(scaled(m_pEntries[j].Gap));
  }
}

void ParaSECTION::Serialize(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteInt(m_nFlags);
    ar.WriteInt(m_nColumns);
    ar.WriteInt((m_nFlags & 0x10) ? m_nGap : 0);
    ar.WriteDword(0);
    if (!(m_nFlags & 0x10)) {
      for (int i = 0; i < m_nColumns - 1; ++i) {
        // Missing entries are written as zeros, because the reader expects count - 1 pairs
        // whenever flag 0x10 is clear.
        const ColumnENTRY e = m_pEntries ? m_pEntries[i] : ColumnENTRY{};
        ar.WriteInt(e.Fraction);
        ar.WriteInt(e.Gap);
      }
    }
    ar.WriteDword(static_cast<DWORD>(m_Paragraphs.GetCount()));
    for (ParaGRAPH* p = m_Paragraphs.GetHeadNode(); p; p = ParaGraphLIST::Next(p)) p->Serialize(ar);
    return;
  }
  m_nFlags = ar.ReadInt();
  int count = ar.ReadInt();
  const DWORD columnWord = ar.ReadDword();
  ar.ReadDword();  // the extra block of the file is no valid block: never kept
  delete[] m_pEntries;
  // Cleared at once, since later reads may throw and the destructor would otherwise delete the
  // same block again.
  m_pEntries = nullptr;
  delete[] m_pExtra;
  m_pExtra = nullptr;
  if (count < 1) count = 1;
  m_nColumns = count;
  if (m_nFlags & 0x10) {
    m_nGap = static_cast<int>(columnWord);
  } else {
    m_nGap = 0;
    ar.CheckCount(static_cast<DWORD>(count - 1), 8);
    if (count > 1) {
      m_pEntries = new ColumnENTRY[count - 1];
      for (int i = 0; i < count - 1; ++i) {
        m_pEntries[i].Fraction = ar.ReadInt();
        m_pEntries[i].Gap = ar.ReadInt();
      }
    }
  }
  m_Paragraphs.DeleteAll();
  const DWORD paragraphs = ar.ReadDword();
  // 16 bytes is the smallest stored paragraph: four dwords and no units.
  ar.CheckCount(paragraphs, 16);
  for (DWORD i = 0; i < paragraphs; ++i) {
    auto* p = static_cast<ParaGRAPH*>(m_Paragraphs.AddNew());
    if (!p) ThrowTitleLoadError();
    p->Serialize(ar);
  }
}

// ---- StringINFO ----------------------------------------------------------------

StringINFO* StringINFO::Duplicate() const {
  auto* copy = new StringINFO;
  if (!copy) return nullptr;
  // All 32 header bytes are copied, although Serialize stores only 16; m_pOwner stays null in the
  // copy.
  std::memcpy(copy->m_Header, m_Header, sizeof m_Header);
  CopyParaSectionList(copy->m_Sections, m_Sections);
  return copy;
}

void StringINFO::Serialize(TitleARCHIVE& ar) {
  ar.Transfer(m_Header, 16);
  if (ar.IsStoring()) {
    ar.WriteDword(static_cast<DWORD>(m_Sections.GetCount()));
    for (ParaSECTION* s = m_Sections.GetHeadNode(); s; s = ParaSectionLIST::Next(s)) s->Serialize(ar);
    return;
  }
  m_Sections.DeleteAll();
  const DWORD sections = ar.ReadDword();
  // 20 bytes is the smallest stored section: four words of settings and the paragraph count.
  ar.CheckCount(sections, 20);
  for (DWORD i = 0; i < sections; ++i) {
    auto* s = static_cast<ParaSECTION*>(m_Sections.AddNew());
    if (!s) ThrowTitleLoadError();
    s->Serialize(ar);
  }
}

// The target is emptied first, so it must not be the same list as the source. A paragraph that
// cannot be duplicated is left out.
void CopyParaGraphList(ParaGraphLIST& target, const ParaGraphLIST& source) {
  target.DeleteAll();
  for (ParaGRAPH* p = source.GetHeadNode(); p; p = ParaGraphLIST::Next(p))
    if (ParaGRAPH* copy = p->Duplicate()) target.Append(copy);
}

void CopyParaSectionList(ParaSectionLIST& target, const ParaSectionLIST& source) {
  target.DeleteAll();
  for (ParaSECTION* s = source.GetHeadNode(); s; s = ParaSectionLIST::Next(s))
    if (ParaSECTION* copy = s->Duplicate()) target.Append(copy);
}

// ---- FrameTxtINFO --------------------------------------------------------------

FrameTxtINFO::~FrameTxtINFO() {
  // Splits the handle into block and first record: 0x18005 is block 3, record 5.
  if (m_nLayout) FreeRun(m_nLayout >> 15, m_nLayout & 0x7FFF);
  delete m_pText;
  std::free(m_pRawBlock);
}
