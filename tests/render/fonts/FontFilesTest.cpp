/*
 * Checks the reading of WESTFONT.VCT and VCT3 font files and the coding of glyph records. Most
 * tests build a font file in memory, write it to a test folder, load it and compare what the
 * readers return, including for missing, damaged and cut files. Two tests count file reads to show
 * that repeated glyphs come from a cache. The codec tests need no files. Loading has to come
 * before any glyph query, and a VCT3 load leaves its result in shared buffers that the accessors
 * read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "FontTestFolder.h"
#include "render/GlyphRecordCodec.h"

using namespace fontfix;

namespace {

class FontFilesTest : public ::testing::Test {
 protected:
  FontTestFolder folder;
};

TEST_F(FontFilesTest, WestFontVctGivesEntriesTablesAndRecords) {
  folder.Write("westfont.vct", WestFontVct());
  ASSERT_EQ(LoadWestFontVct(), 1) << LoaderMessage();
  ASSERT_EQ(WestFontCount(), 1);
  const VctFontENTRY* e = WestFontEntries();
  EXPECT_EQ(e->fontId, 0x05FF0D2Au);
  EXPECT_EQ(e->index, 0u);
  EXPECT_EQ(e->coverage, 0x100u | 0x400000u);
  const auto* rec = static_cast<const VctFontRECORD*>(e->record);
  EXPECT_EQ(std::memcmp(rec->descriptive, "Fixture Square", 14), 0);
  EXPECT_EQ(rec->metric.params[0], 160);

  EXPECT_EQ(WestGlyphIndex(0x20, 'A'), 33);
  // With base 0x20 plain subtraction would give 7648. The expected 1248 is 0x500 - 0x20, so codes
  // from 0x1E00 on are numbered as if they began at 0x500.
  EXPECT_EQ(WestGlyphIndex(0x20, 0x1E00), 1248);
  EXPECT_EQ(WestGlyphIndex(0x2000, 0x2010), 16);
  EXPECT_EQ(WestAdvance(0, 33), 600);
  EXPECT_EQ(WestAdvance(0, 'O' - 32), 700);
  EXPECT_EQ(WestAdvance(0, 34), 0);
  // Kerning takes character codes, while the advances above take glyph indexes. The order of the
  // pair matters, and a pair without kerning gives 0.
  EXPECT_EQ(WestKerning(0, 'A', 'O'), -40);
  EXPECT_EQ(WestKerning(0, 'O', 'A'), -30);
  EXPECT_EQ(WestKerning(0, 'A', 'A'), 0);
  EXPECT_EQ(WestKernLookupSize(), 2);

  struct Case {
    int index;
    std::vector<FixContour> glyph;
  } cases[] = {{33, SquareGlyph()}, {'O' - 32, RingGlyph()}, {1248, SquareGlyph()}};
  for (const auto& c : cases) {
    DWORD entry = WestIndexEntry(0, c.index);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(entry >> 24, 0x6Bu);
    BYTE buf[kGlyphRecordSize];
    ASSERT_GT(ReadWestGlyphRecord(0, entry, buf), 0);
    // Records are stored scrambled, and the whole index entry is the key, so the entry used for
    // reading must also be passed here. Decoding works only after this step.
    UnscrambleGlyphRecord(buf, rec->metric.recordSize, entry);
    std::vector<DecodedPoint> pts;
    ASSERT_TRUE(DecodePlainOutline(buf, rec->metric.recordSize, &pts));
    std::size_t n = 0;
    for (const auto& ct : c.glyph) n += ct.size();
    ASSERT_EQ(pts.size(), n);
    EXPECT_EQ(pts[0].x, c.glyph[0][0].x);
    EXPECT_EQ(pts[0].kind, 6);
  }
  // A glyph the font lacks and an index far outside the table both give 0.
  EXPECT_EQ(WestIndexEntry(0, 34), 0u);
  EXPECT_EQ(WestIndexEntry(0, 100000), 0u);
}

TEST_F(FontFilesTest, WestFontVctMissingOrMalformedIsRefused) {
  EXPECT_EQ(LoadWestFontVct(), 0);
  EXPECT_EQ(LoaderMessage(), "Unable to open file WESTFONT.VCT !");

  // Each case breaks one field of a valid file. Some tables start inside the file but do not fit:
  // a directory offset of size - 100 leaves 100 bytes, and a kerning offset of size - 4 leaves
  // four. A record size of 4097 is one over the largest accepted.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"signature", [](Bytes& f) { f[0] ^= 1; }},
      {"no fonts", [](Bytes& f) { Put32(f, 8, 0); }},
      {"font count beyond the file", [](Bytes& f) { Put32(f, 8, 100000); }},
      {"directory beyond the file", [](Bytes& f) { Put32(f, 4, static_cast<std::uint32_t>(f.size()) - 100); }},
      {"index table beyond the file", [](Bytes& f) { Put32(f, kWestMetric + 16, 0x7FFFFFFF); }},
      {"advance table beyond the file", [](Bytes& f) { Put32(f, kWestMetric + 20, static_cast<std::uint32_t>(f.size())); }},
      {"kerning beyond the file", [](Bytes& f) { Put32(f, kWestMetric + 24, 0x40000000); }},
      {"kerning offset beyond the file", [](Bytes& f) { Put32(f, kWestMetric + 28, static_cast<std::uint32_t>(f.size()) - 4); }},
      {"record size over the buffer", [](Bytes& f) { Put32(f, kWestMetric + 36, 4097); }},
      {"cut short", [](Bytes& f) { f.resize(8); }},
  };
  for (const auto& c : cases) {
    Bytes f = WestFontVct();
    c.damage(f);
    folder.Write("westfont.vct", f);
    // Every case expects the same message, so one left from the previous round would hide a load
    // that failed silently.
    ClearLoaderError();
    EXPECT_EQ(LoadWestFontVct(), 0) << c.what;
    EXPECT_EQ(LoaderMessage(), "Illegal file format: WESTFONT.VCT!") << c.what;
    EXPECT_EQ(WestFontCount(), 0) << c.what;
  }
}

TEST_F(FontFilesTest, WestFontRecordsPastTheEndReadAsZeros) {
  WestFontFIXTURE fix;
  fix.recordSize = 4096;
  Bytes f = WestFontVct(fix);
  folder.Write("westfont.vct", f);
  ASSERT_EQ(LoadWestFontVct(), 1);
  BYTE buf[kGlyphRecordSize];
  DWORD entry = WestIndexEntry(0, 1248);
  // Glyph 1248 lies less than 4096 bytes before the end of the file, so the read comes up short.
  // The count covers only bytes from the file; the rest of the buffer must be cleared.
  int got = ReadWestGlyphRecord(0, entry, buf);
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 4096);
  EXPECT_EQ(buf[4095], 0);
  // An index entry that points past the file's end reads nothing.
  EXPECT_EQ(ReadWestGlyphRecord(0, 0x6BFFFFFF, buf), 0);
}

TEST_F(FontFilesTest, Vct3SignatureAtEitherPlace) {
  for (bool atEnd : {false, true}) {
    Vct3FIXTURE fix;
    fix.signatureAtEnd = atEnd;
    folder.Write("sym.vct", Vct3File(fix));
    VctFILE f;
    ASSERT_GE(OpenVctFile("sym.vct", &f), 0) << atEnd;
    EXPECT_EQ(f.firstCode, 0xE000u);
    EXPECT_EQ(f.lastCode, 0xE003u);
    // The record, its length and the flags are fetched without naming a file, so they describe the
    // latest load and must be read before the next one.
    ASSERT_EQ(LoadVctGlyph(&f, 0xE001), 1);
    EXPECT_EQ(VctGlyphRecordLength(), 16);
    EXPECT_EQ(VctGlyphRecord()[0], 0x01);
    EXPECT_EQ(VctLastFlags(), 1u << 20);
    CloseVctFile(&f);
    EXPECT_EQ(f.handle, -1);
  }
  folder.Write("plain.vct", Bytes(1000, 0));
  VctFILE f;
  EXPECT_EQ(OpenVctFile("plain.vct", &f), -1);
  EXPECT_EQ(OpenVctFile("absent.vct", &f), -1);
  folder.Write("short.vct", Bytes{'V', 'C', 'T', '3', 0, 0});
  EXPECT_EQ(OpenVctFile("short.vct", &f), -1);
}

TEST_F(FontFilesTest, Vct3RecordLengths) {
  Vct3FIXTURE fix;
  fix.missing = {0xE002};
  folder.Write("sym.vct", Vct3File(fix));
  VctFILE f;
  ASSERT_GE(OpenVctFile("sym.vct", &f), 0);
  // A record ends where the next code's record begins, which gives 16 for 0xE000. 0xE001 has no
  // such neighbour and reads to the end of the file: its own 16 bytes and the 16 of 0xE003.
  struct Case {
    DWORD code;
    int loaded;
    int length;  // bytes that came from the file
  } cases[] = {
      {0xE000, 1, 16},
      {0xE001, 1, 32},  // followed by a missing code: read as 4096, cut at the file end
      {0xE002, 0, 0},   // no glyph
      {0xE003, 1, 16},  // the last code reads 4096 bytes, cut at the file end
      {0xDFFF, 0, 0},
      {0xE004, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadVctGlyph(&f, c.code), c.loaded) << std::hex << c.code;
    if (c.loaded) {
      EXPECT_EQ(VctGlyphRecordLength(), c.length) << std::hex << c.code;
    }
  }
  CloseVctFile(&f);
  EXPECT_EQ(LoadVctGlyph(&f, 0xE000), 0);
}

TEST_F(FontFilesTest, Vct3RowGroupsAndTheLastCodeQuirk) {
  Vct3FIXTURE fix;
  fix.first = 90000;  // row-group codes of group 95 (high byte 0x9F)
  fix.last = 90022;
  fix.headerLast = 90022;
  folder.Write("cjk.vct", Vct3File(fix));
  VctFILE f;
  ASSERT_GE(OpenVctFile("cjk.vct", &f), 0);
  // The header says 90022, but the reader stops one code earlier. 0x9FA5 is 65536 + 95 * 256 +
  // 0xA5 = 90021 and loads; 0x9FA6 is 90022 and is refused.
  EXPECT_EQ(f.lastCode, 90021u);
  EXPECT_EQ(RowGroupCode(0x9FA5), 90021u);
  EXPECT_EQ(LoadVctGlyph(&f, 0x9FA6), 0);
  ASSERT_EQ(LoadVctGlyph(&f, 0x9FA5), 1);
  // The last code reads 4096 bytes: its own 16 and what follows in the file.
  EXPECT_GT(VctGlyphRecordLength(), 16);
  EXPECT_EQ(VctGlyphRecord()[0], 0xA5);
  CloseVctFile(&f);
}

TEST_F(FontFilesTest, Vct3SizeSlots) {
  Vct3FIXTURE fix;
  fix.slot2Differs = true;
  fix.flags = (1u << 21) | (1u << 24);  // slots 2 and 5 present
  folder.Write("sym.vct", Vct3File(fix));
  VctFILE f;
  ASSERT_GE(OpenVctFile("sym.vct", &f), 0);
  EXPECT_EQ(f.slot5Offset, f.slotOffset[1]);  // 0 in the file: slot 5 uses slot 2
  EXPECT_EQ(VctSlotFor(&f, 0), 2);  // first present of 1, 2, 5, 3, 4
  ASSERT_EQ(LoadVctGlyph(&f, 0xE000, 0), 1);
  // 0xAA marks a record from slot 2's table; elsewhere the first byte is the low byte of the code.
  EXPECT_EQ(VctGlyphRecord()[0], 0xAA);
  ASSERT_EQ(LoadVctGlyph(&f, 0xE000, 5), 1);
  EXPECT_EQ(VctGlyphRecord()[0], 0xAA);
  // Slots the file does not flag, and numbers that name no slot, read the
  // slot the file takes by itself, never a table at offset 0.
  for (int slot : {1, 3, 4, 6, 7, 15}) {
    EXPECT_EQ(VctSlotFor(&f, slot), 2) << slot;
    ASSERT_EQ(LoadVctGlyph(&f, 0xE000, slot), 1) << slot;
    EXPECT_EQ(VctGlyphRecord()[0], 0xAA) << slot;
  }
  CloseVctFile(&f);
}

TEST_F(FontFilesTest, EntryFilesShareTwoSlots) {
  Vct3FIXTURE cjk;
  cjk.first = 0x4E00;
  cjk.last = 0x4E03;
  folder.Write("a.vct", Vct3File(cjk));
  folder.Write("b.vct", Vct3File(cjk));
  folder.Write("s.vct", Vct3File(Vct3FIXTURE{}));
  FontENTRY a{0x40500000, 0, "a", "a.vct", 0x4E00, 0x9FA5};
  FontENTRY b{0x38700000, 0, "b", "b.vct", 0x4E00, 0x9FA5};
  FontENTRY s{0x40500000, 0, "s", "s.vct", 0xE000, 0xE003};
  FontENTRY missing{0x40500000, 0, "m", "missing.vct", 0x4E00, 0x9FA5};
  // Entries a and s have the same id but different code ranges, and both stay open at once.
  // Entries a and b share a range and so a slot: opening b makes fa refer to b.vct, so a pointer
  // from an earlier call must not be taken as still showing the earlier file.
  VctFILE* fa = OpenEntryFontFile(&a);
  ASSERT_NE(fa, nullptr);
  VctFILE* fs = OpenEntryFontFile(&s);
  ASSERT_NE(fs, nullptr);
  EXPECT_NE(fa, fs);
  EXPECT_EQ(OpenEntryFontFile(&a), fa);
  EXPECT_EQ(OpenEntryFontFile(&b), fa);  // the same slot, reopened
  EXPECT_EQ(LoadVctGlyph(fa, 0x4E01), 1);
  EXPECT_EQ(OpenEntryFontFile(&missing), nullptr);
  CloseEntryFontFiles();
  EXPECT_EQ(fa->handle, -1);
}

// Reads every record of the font's glyph indexes, answering the bytes read of each.
std::vector<std::vector<BYTE>> ReadWestRecords(const std::vector<int>& indexes) {
  std::vector<std::vector<BYTE>> out;
  for (int index : indexes) {
    BYTE buf[kGlyphRecordSize];
    // The fill gives bytes the reader leaves untouched a fixed value, so two reads of a glyph can
    // be compared over the whole buffer.
    std::memset(buf, 0xCD, sizeof buf);
    const int got = ReadWestGlyphRecord(0, WestIndexEntry(0, index), buf);
    out.emplace_back(buf, buf + kGlyphRecordSize);
    // Only the low eight bits of the count are kept, so 4096 is stored as 0.
    out.back().push_back(static_cast<BYTE>(got));
  }
  return out;
}

TEST_F(FontFilesTest, WestGlyphRecordsAreReadOncePerFont) {
  WestFontFIXTURE fix;
  fix.recordSize = 4096;
  folder.Write("westfont.vct", WestFontVct(fix));
  ASSERT_EQ(LoadWestFontVct(), 1);
  // A page of text: the same few glyphs again and again.
  const std::vector<int> page = {33, 'O' - 32, 1248, 33, 33, 'O' - 32, 1248, 'O' - 32};
  const std::uint64_t before = FontFileReadCount();
  const auto first = ReadWestRecords(page);
  // The page has eight glyphs but only three different ones, so five requests are served without
  // the file.
  EXPECT_EQ(FontFileReadCount() - before, 3u);
  const auto again = ReadWestRecords(page);
  EXPECT_EQ(FontFileReadCount() - before, 3u);
  EXPECT_EQ(first, again);
  EXPECT_GT(GlyphCacheBytes(0), 0u);

  // Under a bound that holds one record the oldest goes; what is read stays
  // the same and the cache never passes its bound.
  const std::size_t one = GlyphCacheBytes(0) / 2;
  // one is half of what the three records take together. A limit of 0 keeps nothing, one forces
  // records out during the page, and 3 * one has room for all three.
  for (std::size_t limit : {std::size_t{0}, one, 3 * one}) {
    SetGlyphCacheLimit(limit);
    EXPECT_EQ(ReadWestRecords(page), first) << limit;
    EXPECT_LE(GlyphCacheBytes(0), limit);
  }
  // The limit is not tied to a font or a test, so the default is put back before the reload check.
  SetGlyphCacheLimit(kGlyphCacheBytes);
  // Reloading the file forgets its records.
  FreeWestFontVct();
  ASSERT_EQ(LoadWestFontVct(), 1);
  const std::uint64_t reload = FontFileReadCount();
  EXPECT_EQ(ReadWestRecords({33}).front(), first.front());
  EXPECT_EQ(FontFileReadCount() - reload, 1u);
}

TEST_F(FontFilesTest, Vct3GlyphRecordsAreReadOncePerFileAndSlot) {
  Vct3FIXTURE fix;
  fix.slot2Differs = true;
  fix.flags = (1u << 20) | (1u << 21);
  folder.Write("sym.vct", Vct3File(fix));
  VctFILE f;
  ASSERT_GE(OpenVctFile("sym.vct", &f), 0);
  struct SEEN {
    int loaded, length;
    DWORD entries[2];
    std::vector<BYTE> record;
    bool operator==(const SEEN&) const = default;
  };
  // Copies everything a load leaves in the shared buffers, since the next load overwrites it. The
  // full buffer is taken, so a cached load must also repeat the bytes past the record's length.
  auto load = [&](int slot, DWORD code) {
    SEEN s{};
    s.loaded = LoadVctGlyph(&f, code, slot);
    s.length = VctGlyphRecordLength();
    s.entries[0] = VctIndexEntry(0);
    s.entries[1] = VctIndexEntry(1);
    s.record.assign(VctGlyphRecord(), VctGlyphRecord() + kGlyphRecordSize);
    return s;
  };
  // 0xE000 is asked for in slots 1 and 2, so a cache that looked only at the code would return the
  // wrong record.
  const std::pair<int, DWORD> glyphs[] = {{1, 0xE000}, {2, 0xE000}, {1, 0xE001}, {1, 0xE003}};
  std::vector<SEEN> first;
  const std::uint64_t before = FontFileReadCount();
  for (auto [slot, code] : glyphs) first.push_back(load(slot, code));
  const std::uint64_t reads = FontFileReadCount() - before;
  EXPECT_NE(first[0].record, first[1].record);  // the slots hold different records
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < first.size(); ++i)
      EXPECT_EQ(load(glyphs[i].first, glyphs[i].second), first[i]) << i;
  // The number of reads in the first round is not fixed; what matters is that the eight repeated
  // loads add none.
  EXPECT_EQ(FontFileReadCount() - before, reads);
  // A reopened file is read afresh.
  CloseVctFile(&f);
  ASSERT_GE(OpenVctFile("sym.vct", &f), 0);
  const std::uint64_t reopened = FontFileReadCount();
  EXPECT_EQ(load(1, 0xE001), first[2]);
  EXPECT_GT(FontFileReadCount(), reopened);
  CloseVctFile(&f);
}

TEST(GlyphRecordCodec, ScramblingRoundTripsAndDependsOnTheEntry) {
  BYTE rec[64];
  for (int i = 0; i < 64; ++i) rec[i] = static_cast<BYTE>(i);
  ScrambleGlyphRecord(rec, 64, 0x6B001234);
  int same = 0;
  for (int i = 0; i < 64; ++i) same += rec[i] == i;
  EXPECT_LT(same, 8);
  BYTE other[64];
  std::memcpy(other, rec, 64);
  UnscrambleGlyphRecord(rec, 64, 0x6B001234);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(rec[i], i);
  // The key differs only in its lowest bit, yet the result must not match the plain record.
  UnscrambleGlyphRecord(other, 64, 0x6B001235);
  EXPECT_NE(std::memcmp(other, rec, 64), 0);
}

// Walks the code tree as the packed-record reader does.
int ReadSymbol(const BYTE* data, std::size_t* bit) {
  // Bits are taken from the highest down: bit 10 is in byte 1, shifted right by 5. The number of
  // the leaf reached is the symbol. The position carries over between calls, and nothing here
  // checks the end of the data, so the caller must ask only for symbols that the counts call for.
  const GlyphCodeTREE& t = GlyphCodeTree();
  int node = kGlyphTreeRoot;
  while (!(t.zero[node] == kGlyphTreeLeaf && t.one[node] == kGlyphTreeLeaf)) {
    int b = (data[*bit >> 3] >> (7 - (*bit & 7))) & 1;
    ++*bit;
    node = b ? t.one[node] : t.zero[node];
  }
  return node;
}

TEST(GlyphRecordCodec, PackedRecordsDecodeThroughTheTree) {
  const GlyphCodeTREE& t = GlyphCodeTree();
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(t.zero[s], kGlyphTreeLeaf);
    EXPECT_EQ(t.one[s], kGlyphTreeLeaf);
  }
  // Two contours: a triangle and a contour with a wrapping delta.
  const BYTE decoded[] = {2, 1, 3, 10, 10, 10, 200, 250, 100, 1, 2, 255, 0, 0, 128};
  BYTE packed[64];
  std::size_t n = PackGlyphData(packed, sizeof packed, decoded, sizeof decoded);
  ASSERT_GT(n, 0u);
  EXPECT_LT(n, sizeof decoded);
  std::size_t bit = 0;
  std::vector<BYTE> out;
  int contours = ReadSymbol(packed, &bit);
  out.push_back(static_cast<BYTE>(contours));
  for (int k = 0; k < contours; ++k) {
    // The byte 1 that opens each contour is not in the packed stream, so it is put back here.
    out.push_back(1);
    int c = ReadSymbol(packed, &bit);
    out.push_back(static_cast<BYTE>(c));
    BYTE y = 0, x = 0;
    for (int i = 0; i < c; ++i) {
      // The two declarators are evaluated in order, so y is read before x, as in the decoded
      // layout.
      int a = ReadSymbol(packed, &bit), b = ReadSymbol(packed, &bit);
      // The high bit is the sign and the low seven bits the size, except that 0x80 means 128. Sums
      // wrap at 256: x going from 10 to 200 would need +190, so it is coded as -66 (0xC2), and 10
      // - 66 = -56 becomes 200. The first point of a contour is stored as it is.
      auto delta = [](int s) { return s == 0x80 ? 128 : (s & 0x80 ? -(s & 0x7F) : s); };
      y = static_cast<BYTE>(i == 0 ? a : y + delta(a));
      x = static_cast<BYTE>(i == 0 ? b : x + delta(b));
      out.push_back(y);
      out.push_back(x);
    }
  }
  EXPECT_EQ(out, std::vector<BYTE>(decoded, decoded + sizeof decoded));
  EXPECT_EQ(PackGlyphData(packed, 2, decoded, sizeof decoded), 0u);
  // The contour starts with 2 instead of 1, and its three points have no coordinates; the packer
  // answers 0, as it does for a buffer that is too small.
  const BYTE bad[] = {1, 2, 3};
  EXPECT_EQ(PackGlyphData(packed, sizeof packed, bad, sizeof bad), 0u);
}

}  // namespace
