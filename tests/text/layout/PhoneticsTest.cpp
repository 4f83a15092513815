#include "text/layout/Phonetics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommonWords.h"
#include "tests/support/EverydayPhrases.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/UnlistedWords.h"
#include "tools/phontables/HandLists.h"
#include "text/layout/TextCursor.h"
#include "title/PathRoutines.h"

namespace {

WORD Code(int initial, int medial, int final, int tone, bool capital = false) {
  return static_cast<WORD>((initial * 5 + tone) << 8 | medial << 4 | final | (capital ? 0x40 : 0));
}

std::u16string Pinyin(WORD code) {
  WCHAR out[16];
  const int n = PinyinText(out, code);
  return std::u16string(reinterpret_cast<char16_t*>(out), n);
}

TEST(Phonetics, Spelling) {
  struct Case {
    int initial, medial, final;
    const char* letters;
  };
  const Case cases[] = {
      {8, 3, 0, "lv"},   {15, 0, 0, "zhi"}, {12, 3, 0, "ju"},  {0, 2, 6, "wei"},  {0, 1, 10, "yin"},
      {0, 1, 3, "ye"},   {0, 3, 9, "yuan"}, {0, 1, 0, "yi"},   {0, 2, 0, "wu"},   {9, 2, 6, "gui"},
      {13, 3, 3, "que"}, {0, 0, 13, "er"},  {11, 0, 12, "heng"}, {0, 1, 12, "ying"}, {1, 0, 1, "ba"},
  };
  for (const Case& c : cases) {
    char letters[16];
    SpellPinyin(letters, c.initial, c.medial, c.final);
    EXPECT_STREQ(letters, c.letters) << c.initial << "/" << c.medial << "/" << c.final;
    EXPECT_EQ(ParsePinyin(c.letters) & 0x7F3F, static_cast<WORD>(c.initial * 5 << 8 | c.medial << 4 | c.final))
        << c.letters;
  }
}

TEST(Phonetics, ToneMarks) {
  EXPECT_EQ(Pinyin(Code(8, 3, 0, 4)), u"l\u01DC");
  EXPECT_EQ(Pinyin(Code(9, 2, 6, 2)), u"gu\u00ED");
  EXPECT_EQ(Pinyin(Code(9, 2, 6, 1)), u"gui");    // neutral tone: no mark
  EXPECT_EQ(Pinyin(Code(11, 0, 7, 3)), u"h\u01CEo");
  EXPECT_EQ(Pinyin(Code(0, 1, 3, 0)), u"y\u0113");
  EXPECT_EQ(Pinyin(Code(1, 0, 1, 0, true)), u"B\u0101");
  EXPECT_EQ(Pinyin(Code(0, 0, 1, 2, true)), u"\u00C1");  // a toned vowel is made capital by one less
}

TEST(Phonetics, Zhuyin) {
  WCHAR s[5];
  int o[5];
  // zhong1: initial zh, medial u, final eng.
  int n = ZhuyinSymbols(s, o, Code(15, 2, 12, 0), 0, 30);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(s[0], 0x3101);
  EXPECT_EQ(s[1], 0x3113);
  EXPECT_EQ(s[2], 0x3128);
  EXPECT_EQ(s[3], 0x3125);
  EXPECT_EQ(o[2], 24);
  EXPECT_EQ(o[3], 48);
  EXPECT_EQ(o[0], 36);
  // ma3: tone 3 moves its mark by 40/256 of the size.
  n = ZhuyinSymbols(s, o, Code(3, 0, 1, 3), 0, 256);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(s[0], 0x3103);
  EXPECT_EQ(o[0], 128 + 40);
  EXPECT_EQ(o[4], 512);
  // Neutral tone: the mark before the symbols.
  n = ZhuyinSymbols(s, o, Code(3, 0, 1, 1), 0, 30);
  EXPECT_EQ(o[0], -20);
  EXPECT_EQ(o[4], 60 - 15);
  // Vertical i medial.
  n = ZhuyinSymbols(s, o, Code(7, 1, 9, 0), 1, 36);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(s[2], 0x312D);
  EXPECT_EQ(o[2], 28 - 6);
  EXPECT_EQ(o[3], 57 - 12);
}

TEST(Phonetics, EvenWordBreaks) {
  int p[8];
  const WCHAR word[40] = {};
  ASSERT_EQ(EvenWordBreaks(p, word, 30, 8), 7);
  EXPECT_EQ(std::vector<int>(p, p + 7), (std::vector<int>{3, 7, 11, 15, 18, 22, 26}));
  EXPECT_EQ(EvenWordBreaks(p, word, 24, 8), 0);
  EXPECT_EQ(EvenWordBreaks(p, word, 80, 3), 3);  // bounded by the caller's room
  EXPECT_EQ(p[2], 22);
  // Language 0 is the built-in rule; a missing module falls back to it.
  EXPECT_EQ(GetHyphenator(0), &EvenWordBreaks);
  SetProgramFolder("/nonexistent/");
  EXPECT_EQ(GetHyphenator(3), &EvenWordBreaks);
  ResetHyphenator();
  SetProgramFolder("");
}

// A reading table: entries for U+4E00 (one reading), U+4E01 (two) and
// U+4E02 (a block at the end of the file, longer than 32 KB, whose context
// entry matches a following U+4E03).
class ReadingTable : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qztest::MakeTempFolder("phon");
    std::vector<BYTE> file(20902 * 4, 0);
    auto put = [&](std::size_t at, DWORD v) { qztest::PutDword(file, at, v); };
    put(0, Code(20, 0, 7, 4));
    put(4, Code(11, 0, 3, 2) | static_cast<DWORD>(Code(11, 0, 3, 4)) << 16);
    const DWORD offset = static_cast<DWORD>(file.size());
    const int units = 127 * 256;  // 127 blocks of 512 bytes
    std::vector<WORD> block(units, 0);
    block[0] = Code(13, 0, 1, 4);                  // default reading, more follow
    block[1] = static_cast<WORD>(Code(13, 1, 1, 2) | 0x80);  // context rule
    block[2] = 1 << 4;                             // one following character
    block[3] = 0x4E03;
    block[4] = static_cast<WORD>(Code(9, 0, 1, 0) | 0x8000);
    put(8, 0x80000000u | 127u << 24 | offset);
    file.resize(offset + units * 2);
    std::memcpy(file.data() + offset, block.data(), units * 2);
    qztest::WriteHostFile(folder + "/autophon.tbl", file);
    SetProgramFolder((folder + "/").c_str());
    ResetPhoneticTables();
  }
  void TearDown() override {
    ResetPhoneticTables();
    SetProgramFolder("");
  }
  std::string folder;
};

TEST_F(ReadingTable, Lookups) {
  const WCHAR text[] = {0x4E00, 0x4E01, 0x4E02, 0x4E03, 0x4E02, 'a'};
  EXPECT_EQ(LookupReading(text, text, text + 6), Code(20, 0, 7, 4));
  EXPECT_EQ(LookupReading(text + 1, text, text + 6), Code(11, 0, 3, 2) | 0x8000);
  // A block of 65,024 bytes is read whole; the context rule matches here...
  EXPECT_EQ(LookupReading(text + 2, text, text + 6), Code(13, 1, 1, 2) | 0x80);
  // ...and not here, which gives the default.
  EXPECT_EQ(LookupReading(text + 4, text, text + 6), Code(13, 0, 1, 4) | 0x8000);
  EXPECT_EQ(LookupReading(text + 5, text, text + 6), 0);
  WORD all[9];
  EXPECT_EQ(GetAllReadings(all, 0x4E02), 3);
  EXPECT_EQ(GetAllReadings(all, 0x4E01), 2);
}

// The reading table the build makes: every block lies inside the file within
// the length its entry gives (at most 127 units of 512 bytes), its entries
// end there with the one that carries bit 15, each with at most nine readings;
// characters of several readings in common words have blocks.
TEST(Phonetics, BuiltReadingTableKeepsItsBlocksWithinTheirLimits) {
  FILE* f = std::fopen(QZ_BINARY_DIR "/bin/autophon.tbl", "rb");
  if (!f) GTEST_SKIP() << "no reading table built";
  std::vector<BYTE> file;
  BYTE buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.insert(file.end(), buffer, buffer + n);
  std::fclose(f);
  ASSERT_GE(file.size(), 20902u * 4);
  auto word = [&](std::size_t at) { return static_cast<WORD>(file[at] | file[at + 1] << 8); };
  int blocks = 0;
  for (std::size_t c = 0; c < 20902; ++c) {
    const DWORD w = word(c * 4) | static_cast<DWORD>(word(c * 4 + 2)) << 16;
    if (!(w & 0x80000000u)) continue;
    SCOPED_TRACE(0x4E00 + c);
    ++blocks;
    const std::size_t offset = w & 0xFFFFFF, length = ((w >> 24) & 0x7F) * 512u;
    ASSERT_GT(length, 0u);
    ASSERT_GE(offset, 20902u * 4);
    ASSERT_LE(offset + length, file.size());
    std::size_t i = 0;
    std::vector<WORD> readings;
    bool last = false;
    while (!last) {
      ASSERT_LT(i + 1, length / 2) << "the block ends inside its length";
      const WORD reading = word(offset + 2 * i++);
      if (std::find(readings.begin(), readings.end(), reading & 0x7F3F) == readings.end())
        readings.push_back(reading & 0x7F3F);
      last = (reading & 0x8000) != 0;
      if (reading & 0x80) {
        const WORD context = word(offset + 2 * i++);
        i += (context & 15) + (context >> 4);
      }
    }
    EXPECT_LE(i, length / 2);
    EXPECT_LE(readings.size(), 9u);
  }
  EXPECT_GT(blocks, 100);
}

// Common words over the characters of several readings read as a dictionary
// reads them, the particles 了 地 得 的 着 as particles after content words
// and by their other readings at the start of words. Each reading is
// checked as the annotation reads it, the word being the whole text (一 and
// 不 keep their own tone, as the annotation writes them).
namespace {

void ExpectBuiltTableReads(const qztest::WordREADING* cases, std::size_t count, int* wrong = nullptr) {
  SetProgramFolder(QZ_BINARY_DIR "/bin/");
  ResetPhoneticTables();
  for (const qztest::WordREADING& c : std::span(cases, count)) {
    const std::u16string word = c.word;
    bool right = true;
    const WCHAR* text = reinterpret_cast<const WCHAR*>(word.c_str());
    std::vector<std::string> syllables;
    std::string s;
    for (std::istringstream in(c.readings); in >> s;) syllables.push_back(s);
    ASSERT_EQ(syllables.size(), word.size()) << c.readings;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (word[i] == u'\u4E00' || word[i] == u'\u4E0D') continue;
      SCOPED_TRACE(std::string(c.readings) + " at " + std::to_string(i));
      const WORD want = qztest::DigitSyllable(syllables[i]);
      ASSERT_NE(want & 0xFF3F, 0) << syllables[i];
      const std::u16string got = Pinyin(static_cast<WORD>(LookupReading(text + i, text, text + word.size()) & 0x7F3F));
      EXPECT_EQ(got, Pinyin(want));
      right = right && got == Pinyin(want);
    }
    if (wrong && !right) ++*wrong;
  }
  ResetPhoneticTables();
  SetProgramFolder("");
}

}  // namespace

TEST(Phonetics, BuiltReadingTableReadsCommonWords) {
  FILE* f = std::fopen(QZ_BINARY_DIR "/bin/autophon.tbl", "rb");
  if (!f) GTEST_SKIP() << "no reading table built";
  std::fclose(f);
  ExpectBuiltTableReads(qztest::kCommonWordReadings, std::size(qztest::kCommonWordReadings));
}

// The same over a further table of common words written from the dictionary
// (words the word list names and words it does not: 还款, 船只, 系鞋带).
TEST(Phonetics, BuiltReadingTableReadsDictionaryWords) {
  FILE* f = std::fopen(QZ_BINARY_DIR "/bin/autophon.tbl", "rb");
  if (!f) GTEST_SKIP() << "no reading table built";
  std::fclose(f);
  int wrong = 0;
  ExpectBuiltTableReads(qztest::kDictionaryWordReadings, std::size(qztest::kDictionaryWordReadings), &wrong);
  RecordProperty("wrong", wrong);
}

// Common words that no list the table is built from names read as two
// other dictionaries read them, but for the words the table cannot tell from
// the words it was built from (each named with the reason); an exception
// that reads right is one no longer.
TEST(Phonetics, BuiltReadingTableReadsWordsNoListNames) {
  FILE* f = std::fopen(QZ_BINARY_DIR "/bin/autophon.tbl", "rb");
  if (!f) GTEST_SKIP() << "no reading table built";
  std::fclose(f);
  SetProgramFolder(QZ_BINARY_DIR "/bin/");
  ResetPhoneticTables();
  int right = 0;
  for (const qztest::WordREADING& c : qztest::kUnlistedWordReadings) {
    const std::u16string word = c.word;
    const WCHAR* text = reinterpret_cast<const WCHAR*>(word.c_str());
    std::istringstream in(c.readings);
    std::string played, syllable;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && in >> syllable; ++i) {
      const WORD got = static_cast<WORD>(LookupReading(text + i, text, text + word.size()) & 0x7F3F);
      const bool keepsItsTone = word[i] == u'\u4E00' || word[i] == u'\u4E0D';
      same = same && (keepsItsTone || Pinyin(got) == Pinyin(qztest::DigitSyllable(syllable)));
      char letters[16];
      SpellPinyin(letters, (got >> 8) / 5, got >> 4 & 3, got & 15);
      played += (played.empty() ? "" : " ") + std::string(letters) + std::to_string("15234"[(got >> 8) % 5] - '0');
    }
    const bool known = std::any_of(std::begin(qztest::kUnlistedWordExceptions), std::end(qztest::kUnlistedWordExceptions),
                                   [&](const qztest::WordEXCEPTION& e) { return word == e.word; });
    if (known) EXPECT_FALSE(same) << c.readings << " reads right: no exception any more";
    else EXPECT_TRUE(same) << c.readings << " read " << played;
    right += same;
  }
  RecordProperty("right", right);
  ResetPhoneticTables();
  SetProgramFolder("");
}

namespace {

// The words the reading table was built from, as the builder lists them
// (none where it was built without a word list), added to `out`.
std::size_t ReadListedWords(std::set<std::u16string>& out) {
  std::ifstream listed(QZ_BINARY_DIR "/tools/phontables/listed-words.txt", std::ios::binary);
  std::size_t words = 0;
  for (std::string line; std::getline(listed, line); ++words) {
    std::u16string w;
    for (std::size_t i = 0; i < line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      const int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      unsigned cp = c & (0x7F >> extra);
      for (int k = 1; k <= extra && i + k < line.size(); ++k) cp = cp << 6 | (line[i + k] & 0x3F);
      w.push_back(static_cast<char16_t>(cp));
      i += 1 + extra;
    }
    out.insert(w);
  }
  return words;
}

// The words of the tables of common and dictionary words and of the
// builder's list of mainland words.
std::set<std::u16string> OtherTablesWords() {
  std::set<std::u16string> out;
  for (const qztest::WordREADING& c : qztest::kCommonWordReadings) out.insert(c.word);
  for (const qztest::WordREADING& c : qztest::kDictionaryWordReadings) out.insert(c.word);
  for (const qzphon::MainlandWORD& m : qzphon::kMainlandWords) out.insert(m.word);
  return out;
}

// Expects each word of `table` once and none of them among `others`; gives
// the table's words.
std::set<std::u16string> ExpectNoneOf(const std::set<std::u16string>& others, std::span<const qztest::WordREADING> table) {
  std::set<std::u16string> seen;
  for (const qztest::WordREADING& c : table) {
    EXPECT_FALSE(others.count(c.word)) << c.readings;
    EXPECT_TRUE(seen.insert(c.word).second) << c.readings << " twice";
  }
  return seen;
}

}  // namespace

// The words of that table are none of the words the table was built from
// (as the builder lists them, its hand lists among them), nor of the other
// tables of words the tests read.
TEST(Phonetics, UnlistedWordsAreNoneOfTheWordsTheTableIsBuiltFrom) {
  std::set<std::u16string> others = OtherTablesWords();
  const std::size_t words = ReadListedWords(others);
  const std::set<std::u16string> seen = ExpectNoneOf(others, qztest::kUnlistedWordReadings);
  EXPECT_GE(seen.size(), 150u);
  for (const qztest::WordEXCEPTION& e : qztest::kUnlistedWordExceptions)
    EXPECT_TRUE(seen.count(e.word)) << e.reason << ": an exception names a word of the table";
  if (!words) GTEST_SKIP() << "no reading table built from a word list: checked against the hand lists only";
}

// Everyday phrases read as the phrase tells: 他得了第一 le, 都来了吗 dōu,
// 睡了一觉 jiào, 他背着书包 bēi, 好好学习 hǎo hǎo, beside phrases whose
// neighbours keep their readings (觉得, 吃不了, 银行, 我得走了).
TEST(Phonetics, BuiltReadingTableReadsEverydayPhrases) {
  if (!std::ifstream(QZ_BINARY_DIR "/bin/autophon.tbl")) GTEST_SKIP() << "no reading table built";
  ExpectBuiltTableReads(qztest::kEverydayPhraseReadings, std::size(qztest::kEverydayPhraseReadings));
}

// Those phrases are none of the words and phrases the table was built from,
// nor a phrase of the builder's hand lists or of the other tables of words.
TEST(Phonetics, EverydayPhrasesAreNoneOfTheWordsTheTableIsBuiltFrom) {
  std::set<std::u16string> others = OtherTablesWords();
  for (const qztest::WordREADING& c : qztest::kUnlistedWordReadings) others.insert(c.word);
  for (const qzphon::PhraseCONTEXT& p : qzphon::kPhraseContexts) {
    const std::u16string slot = *p.slot ? std::u16string(p.slot) : std::u16string(1, u'*');
    for (const char16_t c : slot) {
      std::u16string phrase = p.phrase;
      std::replace(phrase.begin(), phrase.end(), u'*', c);
      others.insert(phrase);
    }
  }
  const std::size_t words = ReadListedWords(others);
  EXPECT_GE(ExpectNoneOf(others, qztest::kEverydayPhraseReadings).size(), 60u);
  if (!words) GTEST_SKIP() << "no reading table built from a word list: checked against the hand lists only";
}

TEST(Phonetics, MissingTableGivesNoReading) {
  SetProgramFolder("/nonexistent/");
  ResetPhoneticTables();
  const WCHAR text[] = {0x4E00};
  EXPECT_EQ(LookupReading(text, text, text + 1), 0);
  EXPECT_EQ(LookupSecondReading(0x4E00, 4), 0);
  ResetPhoneticTables();
  SetProgramFolder("");
}

TEST(Split, BalancedTwoLines) {
  SplitSET s;
  const int advances[10] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  const BYTE everywhere[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  SetSplitItems(s, advances, everywhere, 10);
  int ends[2];
  EXPECT_EQ(BalancedSplit(s, ends, 0, 10, 2), 50);
  EXPECT_EQ(ends[0], 5);
  EXPECT_EQ(ends[1], 10);
  const BYTE two[10] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  SetSplitItems(s, advances, two, 10);
  EXPECT_EQ(BalancedSplit(s, ends, 0, 10, 2), 70);
  EXPECT_EQ(ends[0], 3);
  int three[3];
  SetSplitItems(s, advances, everywhere, 10);
  EXPECT_EQ(BalancedSplit(s, three, 0, 10, 3), 40);
  EXPECT_EQ(BalancedSplit(s, three, 0, 10, 1), 100);
  EXPECT_EQ(FindBreakFrom(s, 35, 0, 10), 3);
  EXPECT_EQ(FindBreakFrom(s, 1000, 0, 10), 10);
  EXPECT_EQ(FallbackSplit(s, three, 10, 3, 30), 9);
  EXPECT_EQ(three[0], 3);
}

TEST(Cursors, Compare) {
  TextCURSOR a, b;
  a.Section = b.Section = 1;
  a.Paragraph = b.Paragraph = 2;
  a.Unit = b.Unit = 5;
  EXPECT_EQ(CompareCursors(a, b), 0);
  a.Flags = b.Flags = 1;
  a.SubUnit = 1;
  b.SubUnit = 2;
  EXPECT_LT(CompareCursors(a, b), 0);
  b.Flags = 0;
  EXPECT_EQ(CompareCursors(a, b), 0);
  LayoutPOS pos{2, 2, 5, 0};
  EXPECT_EQ(ComparePosToCursor(a, pos), 1);  // inside a group, equal units count as after
  a.Flags = 0;
  EXPECT_EQ(ComparePosToCursor(a, pos), 0);
  pos.Unit = 9;
  EXPECT_LT(ComparePosToCursor(a, pos), 0);
}

}  // namespace

#if QZ_HAVE_HYPHEN
namespace {

TEST(Phonetics, NativeHyphenationModules) {
  RegisterHyphenModules();
  SetProgramFolder(QZ_BINARY_DIR "/bin/");
  ResetHyphenator();
  HyphenatePROC english = GetHyphenator(1);
  ASSERT_NE(english, &EvenWordBreaks);
  const std::u16string word = u"hyphenation";
  int p[16];
  const int n = english(p, reinterpret_cast<const WCHAR*>(word.data()), 11, 16);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_GT(p[i], 0);
    EXPECT_LT(p[i], 11);
  }
  EXPECT_EQ(english(p, reinterpret_cast<const WCHAR*>(word.data()), 11, 1), 1);  // bounded by the room
  // Another language replaces the resident module.
  HyphenatePROC spanish = GetHyphenator(5);
  const std::u16string palabra = u"organizaci\u00F3n";
  EXPECT_GT(spanish(p, reinterpret_cast<const WCHAR*>(palabra.data()), 12, 16), 0);
  ResetHyphenator();
  SetProgramFolder("");
}

}  // namespace
#endif
