// Formats, their lists and the application of codes.
#include "text/formats/TextFormats.h"

#include <cstdlib>
#include <new>
#include <cstring>
#include <initializer_list>

#include "text/MbString.h"
#include "text/inline/InlineElements.h"
#include "title/TitleArchive.h"

namespace {

// Converts paragraph and text formats between memory and their stored records, and changes them by
// streams of 16-bit codes. Loading goes through a fixed 372-byte image, which LoadParaBlock and
// StoreParaBlock map to named fields; tab stops follow it as separate records. Codes take two
// paths: ApplyFormatCodes changes a paragraph block, while TxtSTATUS::ApplyCodes also keeps run
// words such as scale, tracking and marks. Both hand decoded switches to ApplyDecodedSwitch, where
// certain marker values mean "take this from the base format". Codes apply in stream order, so a
// later one overrides an earlier one on the same field.
int GetI32(const BYTE* b, int at) {
  int v;
  std::memcpy(&v, b + at, 4);
  return v;
}
void PutI32(BYTE* b, int at, int v) { std::memcpy(b + at, &v, 4); }
WORD GetU16(const BYTE* b, int at) { return static_cast<WORD>(b[at] | b[at + 1] << 8); }
void PutU16(BYTE* b, int at, WORD v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}

// The low unit comes first: {0x5678, 0x1234} gives 0x12345678.
DWORD Long(const WCHAR* p) { return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 16; }

// The property slot of P index i, or null.
int* ParaValue(ParaBLOCK& f, int i) {
  // Indices 5 to 16 run in threes (nominal, minimum, maximum) for spacing kinds 0 to 3, so 8 is
  // SpaceNominal[1]. The fifth kind sits apart at 31 to 33. These numbers are part of the code
  // format, so a slot cannot be renumbered without changing what existing codes mean.
  switch (i) {
    case 0: return &f.FirstIndent;
    case 1: return &f.LeftIndent;
    case 2: return &f.SpaceBefore;
    case 3: return &f.RightIndent;
    case 4: return &f.SpaceAfter;
    case 5: return &f.SpaceNominal[0];
    case 6: return &f.SpaceMin[0];
    case 7: return &f.SpaceMax[0];
    case 8: return &f.SpaceNominal[1];
    case 9: return &f.SpaceMin[1];
    case 10: return &f.SpaceMax[1];
    case 11: return &f.SpaceNominal[2];
    case 12: return &f.SpaceMin[2];
    case 13: return &f.SpaceMax[2];
    case 14: return &f.SpaceNominal[3];
    case 15: return &f.SpaceMin[3];
    case 16: return &f.SpaceMax[3];
    case 17: return &f.Value17;
    case 18: return &f.LineGap;
    case 19: return &f.Fraction19;
    case 20: return &f.Fraction20;
    case 21: return &f.BreakMinSpace;
    case 22: return &f.BulletIndent;
    case 23: return &f.AnnotGap;
    case 24: return &f.JustifyFraction;
    case 25: return &f.ZhuyinFraction;
    case 26: return &f.PinyinFraction;
    case 27: return &f.RubyFraction;
    case 28: return &f.BaseSize;
    case 29: return &f.RubyWesternFontId;
    case 30: return &f.LeaderGap;
    case 31: return &f.SpaceNominal[4];
    case 32: return &f.SpaceMin[4];
    case 33: return &f.SpaceMax[4];
    default: return nullptr;
  }
}

// Any non-zero value of on sets the whole mask, not just a matching bit.
void SetBits(DWORD& word, DWORD bits, int on) { word = on ? (word | bits) : (word & ~bits); }

}  // namespace

ParaBLOCK::ParaBLOCK() {
  // The ids are read when the block is built, replacing the initializers in the struct. A later
  // change of the globals leaves existing blocks as they are.
  FontId = g_DefaultFontId;
  WesternFontId = g_DefaultWesternFontId;
  Effects[0].Kind = 1;
  for (auto& c : Effects[0].Colors) c = StandardColor(14);
  // Kind 0 marks the second effect as not set up; the first colour switch aimed at it then copies
  // the first effect over (see ApplyDecodedSwitch).
  Effects[1].Kind = 0;
  for (auto& c : Effects[1].Colors) c = StandardColor(0);
}

// ---- the 372-byte block -------------------------------------------------------

void LoadParaBlock(const BYTE* b, ParaBLOCK& f) {
  // Starting from a fresh block drops tab stops left from an earlier load. The defaults do not
  // survive for fields read below: a zero in the bytes becomes a zero in the field.
  f = ParaBLOCK();
  f.FirstIndent = GetI32(b, 0);
  f.LeftIndent = GetI32(b, 4);
  f.SpaceBefore = GetI32(b, 8);
  f.RightIndent = GetI32(b, 12);
  f.SpaceAfter = GetI32(b, 16);
  // Three arrays of five ints lie back to back, 20 bytes each. For k = 4 the offsets are 36, 56
  // and 76, the three slots that the earlier layout lacks.
  for (int k = 0; k < 5; ++k) {
    f.SpaceNominal[k] = GetI32(b, 20 + 4 * k);
    f.SpaceMin[k] = GetI32(b, 40 + 4 * k);
    f.SpaceMax[k] = GetI32(b, 60 + 4 * k);
  }
  f.Value17 = GetI32(b, 80);
  f.LineGap = GetI32(b, 84);
  f.Fraction19 = GetI32(b, 88);
  f.Fraction20 = GetI32(b, 92);
  f.Options = static_cast<DWORD>(GetI32(b, 96));
  f.KeepWithNext = b[100];
  f.KeepTogether = b[101];
  f.Reserved102 = b[102];
  f.MinFirstLines = b[103];
  f.Align = b[104];
  f.BreakMode = b[105];
  f.Language = b[106];
  f.GridIndex = b[107];
  f.Byte23 = b[108];
  f.Decoration = b[109];
  f.Bullet = GetU16(b, 110);
  f.BulletIndent = GetI32(b, 112);
  f.BreakMinSpace = GetI32(b, 116);
  f.TabCount = 0;  // the stops follow the block; the reader sets the count
  f.Leader = GetU16(b, 122);
  f.LeaderGap = GetI32(b, 124);
  f.AnnotGap = GetI32(b, 132);
  f.JustifyFraction = GetI32(b, 136);
  f.ZhuyinFraction = GetI32(b, 140);
  f.PinyinFraction = GetI32(b, 144);
  f.RubyFraction = GetI32(b, 148);
  f.WidthScale = GetI32(b, 152);
  f.BaseSize = GetI32(b, 156);
  f.FontId = static_cast<DWORD>(GetI32(b, 160));
  f.WesternFontId = static_cast<DWORD>(GetI32(b, 164));
  f.Variant = b[168];
  f.PunctMode = b[169];
  f.Reserved170[0] = b[170];
  f.Reserved170[1] = b[171];
  // Each effect image must fit the 84 bytes before the next field: 172 to 255 here, 276 to 359 for
  // the second.
  f.Effects[0] = TextEffectFromBytes(b + 172);
  f.Direction = b[256];
  f.Mirror = b[257];
  f.CharFlags = GetU16(b, 258);
  f.Angle = GetI32(b, 260);
  for (int i = 0; i < 4; ++i) f.CharBytes[i] = b[264 + i];
  f.Slant = GetI32(b, 268);
  f.RubyFontId = GetI32(b, 272);
  f.Effects[1] = TextEffectFromBytes(b + 276);
  f.ExtCount = 0;  // no extension block is ever kept
  f.RubyWesternFontId = GetI32(b, 368);
}

void StoreParaBlock(const ParaBLOCK& f, BYTE* b) {
  // Clearing first gives the bytes that no field fills, such as the extension count at 360 and the
  // pointer slots, a fixed value of zero.
  std::memset(b, 0, kParaBlockSize);
  PutI32(b, 0, f.FirstIndent);
  PutI32(b, 4, f.LeftIndent);
  PutI32(b, 8, f.SpaceBefore);
  PutI32(b, 12, f.RightIndent);
  PutI32(b, 16, f.SpaceAfter);
  for (int k = 0; k < 5; ++k) {
    PutI32(b, 20 + 4 * k, f.SpaceNominal[k]);
    PutI32(b, 40 + 4 * k, f.SpaceMin[k]);
    PutI32(b, 60 + 4 * k, f.SpaceMax[k]);
  }
  PutI32(b, 80, f.Value17);
  PutI32(b, 84, f.LineGap);
  PutI32(b, 88, f.Fraction19);
  PutI32(b, 92, f.Fraction20);
  PutI32(b, 96, static_cast<int>(f.Options));
  b[100] = f.KeepWithNext;
  b[101] = f.KeepTogether;
  b[102] = f.Reserved102;
  b[103] = f.MinFirstLines;
  b[104] = f.Align;
  b[105] = f.BreakMode;
  b[106] = f.Language;
  b[107] = f.GridIndex;
  b[108] = f.Byte23;
  b[109] = f.Decoration;
  PutU16(b, 110, f.Bullet);
  PutI32(b, 112, f.BulletIndent);
  PutI32(b, 116, f.BreakMinSpace);
  // ParaFORMAT::Load reads this count back from offset 120 to know how many 12-byte records follow
  // the block, so it must match what Store writes after it.
  PutU16(b, 120, f.TabCount);
  PutU16(b, 122, f.Leader);
  PutI32(b, 124, f.LeaderGap);
  PutI32(b, 132, f.AnnotGap);
  PutI32(b, 136, f.JustifyFraction);
  PutI32(b, 140, f.ZhuyinFraction);
  PutI32(b, 144, f.PinyinFraction);
  PutI32(b, 148, f.RubyFraction);
  PutI32(b, 152, f.WidthScale);
  PutI32(b, 156, f.BaseSize);
  PutI32(b, 160, static_cast<int>(f.FontId));
  PutI32(b, 164, static_cast<int>(f.WesternFontId));
  b[168] = f.Variant;
  b[169] = f.PunctMode;
  b[170] = f.Reserved170[0];
  b[171] = f.Reserved170[1];
  TextEffectToBytes(f.Effects[0], b + 172);
  b[256] = f.Direction;
  b[257] = f.Mirror;
  PutU16(b, 258, f.CharFlags);
  PutI32(b, 260, f.Angle);
  for (int i = 0; i < 4; ++i) b[264 + i] = f.CharBytes[i];
  PutI32(b, 268, f.Slant);
  PutI32(b, 272, f.RubyFontId);
  TextEffectToBytes(f.Effects[1], b + 276);
  PutI32(b, 368, f.RubyWesternFontId);
}

// ---- nodes and lists ----------------------------------------------------------

void NameIdNODE::SetName(const WCHAR* name) {
  // The cleared array supplies the terminator: at most 31 units are copied, and a null name leaves
  // an empty one.
  std::memset(m_Name, 0, sizeof m_Name);
  for (int i = 0; name && name[i] && i < kNameUnits - 1; ++i) m_Name[i] = name[i];
}

TextFORMAT::~TextFORMAT() { delete[] m_pCodes; }

bool TextFORMAT::SetCodes(const WCHAR* codes, int count) {
  WCHAR* fresh = nullptr;
  // A count of zero or less empties the format, and codes may then be null.
  if (count > 0) {
    fresh = new (std::nothrow) WCHAR[count];
    if (!fresh) return false;
    std::memcpy(fresh, codes, sizeof(WCHAR) * count);
  }
  // The old run is freed after the copy is made, so codes may point into this format's own run,
  // and a failed allocation changes nothing.
  delete[] m_pCodes;
  m_pCodes = fresh;
  m_nCount = count > 0 ? static_cast<DWORD>(count) : 0;
  return true;
}

NameIdNODE* TextFORMAT::Duplicate() const {
  auto* copy = new TextFORMAT;
  if (!copy) return nullptr;
  CopyTextFormat(*copy, *this);
  return copy;
}

void CopyTextFormat(TextFORMAT& target, const TextFORMAT& source) {
  target.m_nId = source.m_nId;
  std::memcpy(target.m_Name, source.m_Name, sizeof target.m_Name);
  // SetCodes keeps the old run on failure. That run is dropped here, since the target already
  // carries the source's id and name and would otherwise pair them with foreign codes.
  if (!target.SetCodes(source.m_pCodes, static_cast<int>(source.m_nCount))) {
    delete[] target.m_pCodes;
    target.m_pCodes = nullptr;
    target.m_nCount = 0;
  }
  target.m_nExtCount = 0;
  target.m_pExt = nullptr;
}

void ClearTextFormat(TextFORMAT& format) {
  delete[] format.m_pCodes;
  format.m_pCodes = nullptr;
  format.m_nCount = 0;
}

NameIdNODE* ParaFORMAT::Duplicate() const {
  auto* copy = new ParaFORMAT;
  if (!copy) return nullptr;
  copy->m_nId = m_nId;
  std::memcpy(copy->m_Name, m_Name, sizeof m_Name);
  // The block holds its tab stops inline, so plain assignment copies them too. The list links are
  // not copied; the caller gets an unlinked node.
  copy->m_Block = m_Block;
  return copy;
}

namespace {
// Format records travel over raw file handles; short reads throw.
void ReadHead(HANDLE file, NameIdNODE& node) {
  ReadRawBlock(file, &node.m_nId, 4);
  BYTE name[64];
  ReadRawBlock(file, name, 64);
  // Names are stored as 32 little-endian units. The last unit is forced to zero below, so a name
  // that fills the field still ends inside the array.
  for (int i = 0; i < kNameUnits; ++i) node.m_Name[i] = static_cast<WCHAR>(name[2 * i] | name[2 * i + 1] << 8);
  node.m_Name[kNameUnits - 1] = 0;
}
void WriteHead(HANDLE file, const NameIdNODE& node) {
  WriteRawBlock(file, &node.m_nId, 4);
  BYTE name[64];
  for (int i = 0; i < kNameUnits; ++i) {
    name[2 * i] = static_cast<BYTE>(node.m_Name[i]);
    name[2 * i + 1] = static_cast<BYTE>(node.m_Name[i] >> 8);
  }
  WriteRawBlock(file, name, 64);
}
void Discard(HANDLE file, DWORD count) {
  BYTE sink[256];
  while (count) {
    // Skips in chunks of at most 256 bytes: 600 bytes go as 256, 256 and 88.
    const DWORD n = count < sizeof sink ? count : static_cast<DWORD>(sizeof sink);
    ReadRawBlock(file, sink, static_cast<int>(n));
    count -= n;
  }
}
// Largest block or code run a format record may claim.
constexpr DWORD kMaxFormatBytes = 0x10000;
}  // namespace

void ParaFORMAT::Load(HANDLE file) {
  ReadHead(file, *this);
  DWORD size = 0;
  ReadRawBlock(file, &size, 4);
  // The size comes from the file, so it is bounded before anything is read or skipped by it.
  if (size > kMaxFormatBytes) throw kShortReadError;
  BYTE block[kParaBlockSize] = {};
  // The earlier layout is three ints shorter, 372 - 12 = 360 bytes, so the size alone tells the
  // two apart. A longer block, say 400 bytes, is read up to 372 and the other 28 are skipped to
  // keep the file position right.
  if (size > 360) {
    const DWORD take = size < kParaBlockSize ? size : kParaBlockSize;
    ReadRawBlock(file, block, static_cast<int>(take));
    Discard(file, size - take);
  } else {
    // The earlier layout has no kind-4 pair spacings: 36 bytes, then two
    // runs of 16, then the rest from offset 80.
    static const int kPieces[4][2] = {{0, 36}, {40, 16}, {60, 16}, {80, kParaBlockSize - 80}};
    DWORD left = size;
    // Each piece takes what is left of the record, up to its own length. A size of 360 splits into
    // 36, 16, 16 and 292; a size of 100 into 36, 16, 16 and 32. Bytes not covered stay zero,
    // including the gaps at 36, 56 and 76.
    for (const auto& piece : kPieces) {
      const DWORD n = left < static_cast<DWORD>(piece[1]) ? left : static_cast<DWORD>(piece[1]);
      if (n) ReadRawBlock(file, block + piece[0], static_cast<int>(n));
      left -= n;
    }
  }
  LoadParaBlock(block, m_Block);
  const WORD tabs = GetU16(block, 120);
  // Every record is read, even past the 64 that are kept, because the next format starts right
  // after the last one.
  for (WORD i = 0; i < tabs; ++i) {
    int record[3];
    ReadRawBlock(file, record, 12);
    if (i < kMaxTabStops) m_Block.Tabs[i] = TabSTOP{record[0], record[1], record[2]};
  }
  // Set after the loop: LoadParaBlock left the count at 0, so a read that throws midway does not
  // leave a count covering stops that were not read.
  m_Block.TabCount = tabs < kMaxTabStops ? tabs : kMaxTabStops;
}

void ParaFORMAT::Store(HANDLE file) const {
  WriteHead(file, *this);
  const DWORD size = kParaBlockSize;
  WriteRawBlock(file, &size, 4);
  BYTE block[kParaBlockSize];
  StoreParaBlock(m_Block, block);
  WriteRawBlock(file, block, kParaBlockSize);
  for (int i = 0; i < m_Block.TabCount; ++i) {
    const int record[3] = {m_Block.Tabs[i].Kind, m_Block.Tabs[i].Position, m_Block.Tabs[i].Extra};
    WriteRawBlock(file, record, 12);
  }
}

void TextFORMAT::Load(HANDLE file) {
  ReadHead(file, *this);
  DWORD count = 0;
  ReadRawBlock(file, &count, 4);
  // The count is in units of two bytes, so the limit is 0x8000 units for 0x10000 bytes.
  if (count > kMaxFormatBytes / 2) throw kShortReadError;
  WCHAR* codes = count ? new WCHAR[count] : nullptr;
  try {
    if (count) ReadRawBlock(file, codes, static_cast<int>(count * 2));
  } catch (...) {
    delete[] codes;
    throw;
  }
  // The old codes are released once the new ones are completely read. After a failed read they are
  // still in place, though the id and name have already been replaced.
  delete[] m_pCodes;
  m_pCodes = codes;
  m_nCount = count;
}

void TextFORMAT::Store(HANDLE file) const {
  WriteHead(file, *this);
  WriteRawBlock(file, &m_nCount, 4);
  if (m_nCount) WriteRawBlock(file, m_pCodes, static_cast<int>(m_nCount * 2));
}

NameIdNODE* NameIdLIST::FindById(DWORD id) const {
  // With duplicate ids the node nearest the head wins.
  for (ListNODE* n = m_pHead; n; n = n->m_pNext)
    if (static_cast<NameIdNODE*>(n)->m_nId == id) return static_cast<NameIdNODE*>(n);
  return nullptr;
}

NameIdNODE* NameIdLIST::FindByName(const WCHAR* name) const {
  for (ListNODE* n = m_pHead; n; n = n->m_pNext)
    if (TextICompare(static_cast<NameIdNODE*>(n)->m_Name, name) == 0) return static_cast<NameIdNODE*>(n);
  return nullptr;
}

DWORD NameIdLIST::NewId() const {
  // Gives the lowest free id from 10 up, so 0 to 9 are not handed out here. With 10, 11 and 13 in
  // use the answer is 12; the id of a deleted node can therefore come back.
  DWORD id = 10;
  while (FindById(id)) ++id;
  return id;
}

NameIdNODE* NameIdLIST::AddNew() {
  const DWORD id = NewId();
  auto* node = static_cast<NameIdNODE*>(CreateNode());
  if (!node) return nullptr;
  node->m_nId = id;
  Append(node);
  return node;
}

// ---- TxtSTATUS ----------------------------------------------------------------

void TxtSTATUS::InitRunWords() {
  // Both scales start at 1.0: 0x1000000 in 8.24 and 0x4000 in 2.14.
  SizeScale = 0x1000000;
  SecondScale = 0x4000;
  Tracking = 0;
  MarkBits = 0;
  Mark31 = -1;
}

void TxtSTATUS::ResetUnset() {
  // These are the values that ApplyDecodedSwitch reads as "inherit": -1 for ids and slant, 0xFF
  // for both halves of Variant, 0xC9 for the character bytes, 15 for direction and mirror, 0 for
  // the width scale. Indents, spacing and the run words are left alone.
  Fmt.FontId = Fmt.WesternFontId = 0xFFFFFFFF;
  Fmt.Slant = Fmt.RubyFontId = -1;
  BYTE ff[kTextEffectBytes];
  std::memset(ff, 0xFF, sizeof ff);
  Fmt.Effects[0] = Fmt.Effects[1] = TextEffectFromBytes(ff);
  Fmt.Variant = 0xFF;
  Fmt.Byte23 = 0xFF;
  for (auto& b : Fmt.CharBytes) b = 0xC9;
  Fmt.Direction = Fmt.Mirror = 15;
  Fmt.Angle = 3600000;
  Fmt.WidthScale = 0;
  Fmt.TabCount = 0;
  Fmt.ExtCount = 0;
}

void TxtSTATUS::FromParaFormat(const ParaFORMAT& format) {
  Id = format.m_nId;
  Fmt = format.m_Block;
  // The run words are not part of a paragraph format, so marks, scales and tracking from earlier
  // text must be cleared here.
  InitRunWords();
}

void TxtSTATUS::ApplyRunSwitch(const FormatVALUE& v) {
  switch (v.Kind) {
    case 131:
      SizeScale = static_cast<int>(v.Value);
      SecondScale = static_cast<int>(v.Value2);
      break;
    case 132:
      Tracking = static_cast<int>(v.Value);
      break;
    case 133:
      // The low five bits pick the mark: a value of 3 sets 0x8. Mark 31 also carries a value of
      // its own, which goes back to -1 when kind 134 clears the mark.
      MarkBits |= 1u << (v.Value & 31);
      if ((v.Value & 31) == 31) Mark31 = static_cast<int>(v.Value2);
      break;
    case 134:
      MarkBits &= ~(1u << (v.Value & 31));
      if ((v.Value & 31) == 31) Mark31 = -1;
      break;
    default:
      break;
  }
}

void TxtSTATUS::ApplyCodes(const TxtSTATUS* base, const WCHAR* p, const WCHAR* end) {
  while (p < end) {
    const WCHAR u = *p;
    if (u >= 6 && u <= 11) {
      FormatVALUE v;
      const WCHAR* next = ReadFormatSwitch(&v, p, end);
      // An unreadable switch ends the run, since there is no known position to go on from.
      if (!next) break;
      // Kinds with bit 0x80 go to the run words, but not under code 11, which ApplyDecodedSwitch
      // accepts for colours alone.
      if (u <= 10 && (v.Kind & 0x80)) ApplyRunSwitch(v);
      else ApplyDecodedSwitch(Fmt, base ? &base->Fmt : nullptr, v);
      p = next;
    } else {
      // Other elements are stepped over without effect, so paragraph property codes change nothing
      // on this path.
      p = NextElementConst(p, end);
    }
  }
}

// ---- applying codes -----------------------------------------------------------

int PrefixCodeLength(const WCHAR* p, const WCHAR* end) {
  const long avail = end - p;
  if (avail <= 0) return 0;
  long n;
  if (*p >= 6 && *p <= 11) n = ElementLength(p, end);
  else if (*p < 1024) n = avail >= 2 ? static_cast<long>(p[1]) + 2 : avail;
  else n = (*p >> 10) + 1;
  return static_cast<int>(n < avail ? n : avail);
}

void ApplyParaCode(ParaBLOCK& f, const ParaBLOCK* base, const ParaFormatLIST* list, const WCHAR* p,
                   const WCHAR* end) {
  const long avail = end - p;
  if (avail < 2) return;
  const WCHAR u = *p;
  const int i = u & 0x3FF;
  // The top six bits choose the class and the low ten the index. 0x0404 is class 1, index 4, which
  // sets Align; 0x0804 is class 2, index 4, which sets SpaceAfter.
  switch (u >> 10) {
    case 0: {
      // A stop takes six units, two for each of its three ints. The stated length is limited by
      // the units present: p[1] = 12 asks for two stops, but with 10 units in all there is room
      // for one. The new stops replace the old set.
      int count = p[1] / 6;
      const long room = (avail - 2) / 6;
      if (count > room) count = static_cast<int>(room);
      if (count > kMaxTabStops) count = kMaxTabStops;
      for (int t = 0; t < count; ++t) {
        const WCHAR* r = p + 2 + 6 * t;
        f.Tabs[t] = TabSTOP{static_cast<int>(Long(r)), static_cast<int>(Long(r + 2)), static_cast<int>(Long(r + 4))};
      }
      f.TabCount = static_cast<WORD>(count);
      break;
    }
    case 1: {
      const WORD v = p[1];
      switch (i) {
        // Index 0 switches the low four option bits together; the next three indices switch one
        // bit each.
        case 0: SetBits(f.Options, 0xF, v); break;
        case 1: SetBits(f.Options, 0x100, v); break;
        case 2: SetBits(f.Options, 0x200, v); break;
        case 3: SetBits(f.Options, 0x400, v); break;
        case 4: f.Align = static_cast<BYTE>(v); break;
        case 5: f.BreakMode = static_cast<BYTE>(v); break;
        case 6: f.Language = static_cast<BYTE>(v); break;
        case 7: f.GridIndex = static_cast<BYTE>(v); break;
        case 8: f.Leader = v; break;
        case 9: f.Decoration = static_cast<BYTE>(v); break;
        case 10: f.Bullet = v; break;
        case 11: f.PunctMode = static_cast<BYTE>(v); break;
        case 12: if (base) f.ExtCount = 0; break;
        case 13: f.CharFlags = v ? (f.CharFlags | 1) : (f.CharFlags & ~1); break;
        default: break;
      }
      break;
    }
    case 2:
      if (avail >= 3) {
        if (int* slot = ParaValue(f, i)) *slot = static_cast<int>(Long(p + 1));
        // Setting the break space also selects break mode 6, so a break mode that should differ
        // must come later in the stream.
        if (i == 21) f.BreakMode = 6;
      }
      break;
    case 3:
      // A format reference: the lookup has no further effect.
      if (base && list && avail >= 3) (void)list->Find(Long(p + 1));
      break;
    default:
      break;
  }
}

void ApplyDecodedSwitch(ParaBLOCK& f, const ParaBLOCK* b, const FormatVALUE& v) {
  const int k = v.Kind;
  if (v.Code == 11) {
    // Code 11 may carry just a colour. Under the other codes, kind 0 and the kinds from 128 up are
    // ignored here; TxtSTATUS::ApplyCodes sends the latter to the run words first.
    if (k != 8) return;
  } else if (k == 0 || k >= 128) {
    return;
  }
  if (k == 8) {
    if (!v.HasColor) return;
    // Eight slots cover four colours in each of two effects: slot 6 is Effects[1].Colors[2].
    const int s = v.Slot & 7;
    // Copied before the colour is stored, so that the second effect gets a kind and its remaining
    // colours from the first instead of staying unset.
    if (s >= 4 && f.Effects[1].Kind == 0) f.Effects[1] = f.Effects[0];
    ColorSPEC& slot = f.Effects[s / 4].Colors[s % 4];
    // A flags word of 0xFFFF asks for the base's colour in the same slot. Without a base it is
    // stored as it came.
    if (v.Color.Flags == 0xFFFF && b) slot = b->Effects[s / 4].Colors[s % 4];
    else slot = v.Color;
    return;
  }
  if (k == 7) {
    const int r = v.Slot & 1;
    const WORD bit = r ? 0x4 : 0x2;
    // Code 9 carries the effect word itself and takes the other settings from predefined effect
    // 12. Other codes give the number of a predefined effect, whose own kind is then used.
    const TextEFFECT& source = v.Code == 9 ? PredefinedEffect(12) : PredefinedEffect(static_cast<int>(v.Value));
    const DWORD word = v.Code == 9 ? v.Value : source.Kind;
    // Inheriting takes the base's whole effect, first colour included, together with its flag bit.
    if (word == 0xFFFFFFFF && b) {
      f.Effects[r] = b->Effects[r];
      f.CharFlags = static_cast<WORD>((f.CharFlags & ~bit) | (b->CharFlags & bit));
      return;
    }
    // The first colour is carried over the replacement, so choosing an effect does not undo an
    // earlier colour switch for slot 0 or 4.
    const ColorSPEC keep = f.Effects[r].Colors[0];
    f.Effects[r] = source;
    f.Effects[r].Colors[0] = keep;
    f.Effects[r].Kind = word;
    f.CharFlags = static_cast<WORD>(v.Value2 ? (f.CharFlags | bit) : (f.CharFlags & ~bit));
    return;
  }
  const int iv = static_cast<int>(v.Value);
  // Most cases below store the value and then, if it is the inherit marker and a base is given,
  // overwrite it from the base. Without a base the marker itself stays in the field.
  switch (k) {
    case 1: case 2:
      f.FontId = v.Value;
      if (b && iv == -1) f.FontId = b->FontId;
      break;
    case 4: case 5:
      f.WesternFontId = v.Value;
      if (b && iv == -1) f.WesternFontId = b->WesternFontId;
      break;
    case 3:
      f.Slant = iv;
      if (b && iv == -1) f.Slant = b->Slant;
      break;
    case 6:
      f.RubyFontId = iv;
      if (b && iv == -1) f.RubyFontId = b->RubyFontId;
      break;
    // Effect parameters have no inherit marker; kinds 9 to 14 store what they are given. The kind
    // number picks the effect: 9 is the first, 10 the second.
    case 9: case 10: f.Effects[k - 9].Params[0] = iv; break;
    case 11: case 12:
      f.Effects[k - 11].Params[1] = iv;
      f.Effects[k - 11].Params[2] = static_cast<int>(v.Value2);
      break;
    case 13: case 14: f.Effects[k - 13].Params[3] = iv; break;
    case 15:
      // Kind 15 owns the low half of Variant and kind 16 the high half. With Variant 0x21, a value
      // of 3 gives 0x23; a value of 0x0F with a base of 0x45 gives 0x25.
      f.Variant = static_cast<BYTE>((f.Variant & 0xF0) | (iv & 0x0F));
      if (b && (iv & 0x0F) == 0x0F) f.Variant = static_cast<BYTE>((f.Variant & 0xF0) | (b->Variant & 0x0F));
      break;
    case 16:
      // The value is already in the high position: 0x30 turns 0x21 into 0x31.
      f.Variant = static_cast<BYTE>((f.Variant & 0x0F) | (iv & 0xF0));
      if (b && (iv & 0xF0) == 0xF0) f.Variant = static_cast<BYTE>((f.Variant & 0x0F) | (b->Variant & 0xF0));
      break;
    case 17:
      f.Direction = static_cast<BYTE>(iv);
      if (b && f.Direction == 15) f.Direction = b->Direction;
      break;
    case 18:
      f.Mirror = static_cast<BYTE>(iv);
      if (b && f.Mirror == 15) f.Mirror = b->Mirror;
      break;
    case 19: case 20: case 21: case 22:
      f.CharBytes[k - 19] = static_cast<BYTE>(iv);
      if (b && f.CharBytes[k - 19] == 0xC9) f.CharBytes[k - 19] = b->CharBytes[k - 19];
      break;
    case 23:
      f.Byte23 = static_cast<BYTE>(iv);
      if (b && f.Byte23 == 0xFF) f.Byte23 = b->Byte23;
      break;
    case 24:
      f.Angle = iv;
      if (b && iv == -128) f.Angle = b->Angle;
      break;
    case 25:
      f.WidthScale = iv;
      if (b && iv == 0) f.WidthScale = b->WidthScale;
      break;
    default:
      break;
  }
}

const WCHAR* ApplyFormatSwitch(ParaBLOCK& f, const ParaBLOCK* base, const WCHAR* p, const WCHAR* end) {
  FormatVALUE v;
  const WCHAR* next = ReadFormatSwitch(&v, p, end);
  // Returning end makes the loop in ApplyFormatCodes stop at a switch it cannot read.
  if (!next) return end;
  ApplyDecodedSwitch(f, base, v);
  return next;
}

void ApplyFormatCodes(ParaBLOCK& f, const ParaBLOCK* base, const ParaFormatLIST* list, const WCHAR* p,
                      const WCHAR* end) {
  while (p < end) {
    if (*p >= 6 && *p <= 11) {
      p = ApplyFormatSwitch(f, base, p, end);
    } else {
      ApplyParaCode(f, base, list, p, end);
      const int n = PrefixCodeLength(p, end);
      // A length of zero still advances by one unit, so the loop cannot stand still.
      p += n > 0 ? n : 1;
    }
  }
}

// ---- recolouring --------------------------------------------------------------

void RecolorParaFormat(ParaBLOCK& f, DWORD oldId, const ColorSPEC& replacement) {
  for (auto& e : f.Effects)
    for (auto& c : e.Colors) ReplaceNamedColor(oldId, c, replacement);
}

void RecolorText(WCHAR* p, WCHAR* end, DWORD oldId, const ColorSPEC& replacement) {
  while (p < end) {
    // The full 13-unit colour switch {11, 9, kind, flags, R, G, B, C, M, Y, K, 9, 11}.
    if (*p == 11 && end - p >= 13 && p[1] == 9 && (p[2] & 0x3FF) == 8) {
      ColorSPEC c{p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]};
      ReplaceNamedColor(oldId, c, replacement);
      const WORD w[8] = {c.Flags, c.R, c.G, c.B, c.C, c.M, c.Y, c.K};
      // The switch is rewritten in place with the same eight units, so the text keeps its length
      // and positions held elsewhere stay valid.
      for (int i = 0; i < 8; ++i) p[3 + i] = w[i];
    }
    if (*p == TE_OBJECT) PrepareInlineObjects(p, const_cast<WCHAR*>(NextElementConst(p, end)));
    // Units below 32 may start an element with operands. Stepping over it whole keeps an operand
    // equal to 11 from being taken for a colour switch.
    p = *p >= 32 ? p + 1 : NextTextElement(p, end);
  }
}

void RecolorTextFormat(TextFORMAT& format, DWORD oldId, const ColorSPEC& replacement) {
  if (format.m_pCodes) RecolorText(format.m_pCodes, format.m_pCodes + format.m_nCount, oldId, replacement);
}
