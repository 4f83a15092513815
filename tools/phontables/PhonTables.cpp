// Builds the phonetic tables of the program folder from Unicode's reading
// data (Unihan_Readings.txt, compressed as Debian ships it) and, when given,
// a word list with the readings of its words:
//   autophon.tbl  one 32-bit entry per ideograph U+4E00..U+9FA5: the usual
//                 Mandarin reading as a syllable code in the low half and a
//                 second reading, when the character has one, in the high half;
//                 a character whose reading the words tell by a neighbour,
//                 or by the rest of a word of two or three characters, gets
//                 a block of readings with those characters as contexts;
//   AutoHg.tbl    one UTF-16 unit per ideograph: its first Hangul reading.
// Usage: qz_phontables <Unihan_Readings.txt.bz2> <output folder>
//                      [<Unihan_Variants.txt.bz2> <words.dict.yaml>]
// The word list is a Rime dictionary: after a line "...", lines of a word (or
// a character), its syllables with tone digits (1-4, 5 the neutral tone) and
// a weight (a percentage for the readings of one character). Its words are in
// traditional characters; the variant data gives their simplified forms.
// With QZ_PHONTABLES_REPORT naming a file, the tool writes there how many of
// the list's words of two and three characters the table reads as the list
// does, as written and simplified, and the words it reads otherwise; with
// QZ_PHONTABLES_WORDS naming one, every word of two and three characters it
// read (the list's, as written and simplified, and its own hand lists'), one
// a line.
#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout/Phonetics.h"
#include "tools/phontables/HandLists.h"

namespace {

constexpr int kFirst = 0x4E00, kCount = 0x9FA5 - 0x4E00 + 1;

bool ReadAll(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int error = 0;
  BZFILE* bz = BZ2_bzReadOpen(&error, f, 0, 0, nullptr, 0);
  if (error != BZ_OK) {
    std::fclose(f);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const int n = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
    if (n > 0) out.append(buffer, n);
    if (error != BZ_OK) break;
  }
  BZ2_bzReadClose(&error, bz);
  std::fclose(f);
  return true;
}

// Next code point of UTF-8 text at s[i].
unsigned NextCodePoint(const std::string& s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  unsigned cp = c & (0x3F >> extra);
  while (extra-- && i < s.size()) cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// A toned pinyin syllable to a syllable code; 0 when it does not spell one.
WORD SyllableCode(const std::string& syllable) {
  static const struct {
    unsigned cp;
    char letter;
    int tone;  // tone index: 0 first, 2 second, 3 third, 4 fourth
  } kToned[] = {
      {0x101, 'a', 0}, {0xE1, 'a', 2}, {0x1CE, 'a', 3}, {0xE0, 'a', 4}, {0x113, 'e', 0}, {0xE9, 'e', 2},
      {0x11B, 'e', 3}, {0xE8, 'e', 4}, {0x12B, 'i', 0}, {0xED, 'i', 2}, {0x1D0, 'i', 3}, {0xEC, 'i', 4},
      {0x14D, 'o', 0}, {0xF3, 'o', 2}, {0x1D2, 'o', 3}, {0xF2, 'o', 4}, {0x16B, 'u', 0}, {0xFA, 'u', 2},
      {0x1D4, 'u', 3}, {0xF9, 'u', 4}, {0x1D6, 'v', 0}, {0x1D8, 'v', 2}, {0x1DA, 'v', 3}, {0x1DC, 'v', 4},
      {0xFC, 'v', -1}, {0xEA, '{', -1}, {0x1EBF, '{', 2}, {0x1EC1, '{', 4},
  };
  std::string letters;
  int tone = 1;
  for (std::size_t i = 0; i < syllable.size();) {
    const unsigned cp = NextCodePoint(syllable, i);
    if (cp >= 'a' && cp <= 'z') {
      letters += static_cast<char>(cp);
      continue;
    }
    if (cp == 0x304) {  // a combining macron after a base letter
      tone = 0;
      continue;
    }
    bool known = false;
    for (const auto& t : kToned)
      if (t.cp == cp) {
        letters += t.letter;
        if (t.tone >= 0) tone = t.tone;
        known = true;
      }
    if (!known) return 0;
  }
  const WORD code = ParsePinyin(letters.c_str());
  if (!code && letters != "a") return 0;
  return static_cast<WORD>(code + tone * 256);
}

std::vector<std::string> Words(const std::string& value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
    std::size_t j = i;
    while (j < value.size() && value[j] != ' ' && value[j] != ',') ++j;
    if (j > i) out.push_back(value.substr(i, j - i));
    i = j;
  }
  return out;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// UTF-8 of characters of the basic plane.
std::string Utf8(const std::u16string& w) {
  std::string out;
  for (const char16_t u : w) {
    const unsigned c = u;
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
    else out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | (c >> 6 & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool IsIdeograph(unsigned c) { return c >= kFirst && c < kFirst + kCount; }

// The forms a character has in a variant field of Unihan_Variants
// ("U+6A02\tkSimplifiedVariant\tU+4E50"), other than itself.
std::map<unsigned, std::vector<unsigned>> VariantField(const std::string& text, const std::string& field) {
  std::map<unsigned, std::vector<unsigned>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 8 || line[0] != 'U') continue;
    std::istringstream ls(line);
    std::string code, key, v;
    if (!(ls >> code >> key) || key != field) continue;
    const unsigned c = static_cast<unsigned>(std::strtoul(code.c_str() + 2, nullptr, 16));
    std::vector<unsigned>& others = out[c];
    while (ls >> v) {
      const unsigned t = static_cast<unsigned>(std::strtoul(v.c_str() + 2, nullptr, 16));
      if (t != c && std::find(others.begin(), others.end(), t) == others.end()) others.push_back(t);
    }
  }
  return out;
}

// The one other form a character has in a variant field; none where the field
// names several (a simplified form of many traditional characters has no one
// source).
std::map<unsigned, unsigned> SingleVariants(const std::string& text, const std::string& field) {
  std::map<unsigned, unsigned> out;
  for (const auto& [c, others] : VariantField(text, field))
    if (others.size() == 1 && others[0] <= 0xFFFF) out[c] = others[0];
  return out;
}

// The simplified form of each traditional character. Unihan gives some
// traditional characters no simplified form of their own, only a glyph
// variant that has one (淨 beside 凈, simplified 净; 爲 beside 為, 为; 麪
// beside 麵, 面): those take that form.
std::map<unsigned, unsigned> SimplifiedForms(const std::string& text) {
  const std::map<unsigned, unsigned> single = SingleVariants(text, "kSimplifiedVariant");
  const std::map<unsigned, std::vector<unsigned>> stated = VariantField(text, "kSimplifiedVariant");
  std::map<unsigned, unsigned> out = single;
  for (const auto& [c, glyphs] : VariantField(text, "kSemanticVariant")) {
    if (stated.count(c)) continue;
    for (const unsigned g : glyphs)
      if (auto it = single.find(g); it != single.end() && it->second != c) {
        out.emplace(c, it->second);
        break;
      }
  }
  return out;
}

// A syllable with its tone digit ("zhang3", "lve4", "de5") as a syllable
// code; 0 when it spells none. Spellings are looked up once each.
WORD DigitSyllable(const std::string& syllable) {
  static std::map<std::string, WORD> known;
  if (syllable.size() < 2) return 0;
  const char digit = syllable.back();
  if (digit < '1' || digit > '5') return 0;
  static const int kToneIndex[5] = {0, 2, 3, 4, 1};
  const std::string letters = syllable.substr(0, syllable.size() - 1);
  auto it = known.find(letters);
  if (it == known.end()) {
    const WORD code = ParsePinyin(letters.c_str());
    it = known.emplace(letters, code ? code : 0xFFFF).first;
  }
  if (it->second == 0xFFFF) return 0;
  return static_cast<WORD>(it->second + kToneIndex[digit - '1'] * 256);
}

// What the word list says: each character's readings with their shares (when
// every reading of it has one), and the words with their readings.
struct WORDLIST {
  struct SHARE {
    WORD code;
    double percent;  // below 0: not given
  };
  struct ENTRY {
    std::u16string word;
    std::vector<WORD> codes;
    double percent;  // below 0: not given
  };
  std::map<unsigned, std::vector<SHARE>> characters;
  std::vector<ENTRY> words;
};

bool ReadWordList(const char* path, WORDLIST& list) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string::npos) continue;
    std::size_t tab2 = line.find('\t', tab1 + 1);
    const std::string word = line.substr(0, tab1);
    const std::string syllables = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
    const std::string weight = tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1);
    std::u16string units;
    bool bmp = true;
    for (std::size_t i = 0; i < word.size();) {
      const unsigned cp = NextCodePoint(word, i);
      bmp = bmp && cp <= 0xFFFF;
      units.push_back(static_cast<char16_t>(cp));
    }
    std::vector<WORD> codes;
    std::istringstream ss(syllables);
    std::string syllable;
    while (ss >> syllable) codes.push_back(DigitSyllable(syllable));
    if (!bmp || units.empty() || codes.size() != units.size()) continue;
    const bool percent = !weight.empty() && weight.back() == '%';
    const double share = percent ? std::strtod(weight.c_str(), nullptr) : -1.0;
    if (units.size() == 1) {
      if (!codes[0]) continue;
      list.characters[units[0]].push_back({codes[0], share});
    } else {
      list.words.push_back({units, codes, share});
    }
  }
  return true;
}

// Readings of a character told by its neighbours: a reading word with bit 7,
// the context word (the number of characters before it in bits 0-3, after it
// from bit 4) and those characters.
struct CONTEXT {
  double votes;
  WORD code;
  std::u16string before;  // the characters before it, nearest first
  std::u16string after;   // the characters after it
};

// The tone index of a syllable code's neutral tone (its high byte is five
// times the initial plus the tone index).
constexpr int kNeutralTone = 1;

using qzphon::GrammarCONTEXT;
using qzphon::kGrammarContexts;
using qzphon::kMainlandUsual;
using qzphon::kMainlandWords;
using qzphon::kParticles;
using qzphon::MainlandWORD;
using qzphon::Particle;
using qzphon::PhraseCONTEXT;

// The largest block written for one character, in bytes: the most the
// table's length field allows (the contexts with the fewest words behind them
// would be left out of a longer one). A block is read whole at every look-up
// of its character; the longest the word list gives is 子's, 9 KB.
constexpr std::size_t kBlockBytes = 127 * 512;

// The words of two and three characters, as written and in their simplified
// forms, each with the weights of its readings: the table reads each word by
// the reading that weighs most.
struct WORDFORMS {
  std::map<std::u16string, std::map<std::vector<WORD>, double>> readings;
  std::set<std::u16string> written, simplified;
  std::map<std::u16string, std::u16string> simplifiedOf;  // of each word that simplification changes
  // The doubled words of the neutral tone (妈妈 mā ma), in both forms (媽媽).
  std::set<std::u16string> neutralDoubled;
};

// The reading a word's weights prefer.
const std::vector<WORD>& Preferred(const std::map<std::vector<WORD>, double>& weights) {
  auto best = weights.begin();
  for (auto it = weights.begin(); it != weights.end(); ++it)
    if (it->second > best->second) best = it;
  return best->first;
}

// The tone the current standard dictionary (`known`, the character's
// readings there) gives a syllable where it no longer gives the tone `code`
// has, where it gives that syllable in one tone: 绩 jī and 迹 jī are jì now,
// 框 kuāng kuàng, 胜 shēng shèng. Other readings stay, the neutral tone
// among them; so do readings of a syllable the dictionary leaves out (it
// names few readings of names and of old words: 般若 bō rě, 六安 Lù'ān),
// gives in two tones (那 nǎ beside nā and nà) or the hand list keeps.
WORD CurrentTone(unsigned character, const std::vector<WORD>& known, WORD code) {
  if (!code || (code >> 8) % 5 == kNeutralTone || std::find(known.begin(), known.end(), code) != known.end())
    return code;
  for (const auto& [kept, reading] : qzphon::kEarlierTonesKept)
    if (kept == character && DigitSyllable(reading) == code) return code;
  WORD tone = 0;
  for (const WORD k : known)
    if ((k & 0xFF) == (code & 0xFF) && (k >> 8) / 5 == (code >> 8) / 5 && (k >> 8) % 5 != kNeutralTone) {
      if (tone) return code;
      tone = k;
    }
  return tone ? tone : code;
}

// Puts the current standard's tone of each character's usual reading first.
void UsualInTheCurrentTone(const std::vector<std::vector<WORD>>& current, std::vector<std::vector<WORD>>& readings) {
  for (int i = 0; i < kCount; ++i) {
    std::vector<WORD>& r = readings[i];
    if (r.empty()) continue;
    const WORD usual = CurrentTone(kFirst + i, current[i], r[0]);
    r.erase(std::remove(r.begin(), r.end(), usual), r.end());
    r.insert(r.begin(), usual);
  }
}

// Orders each character's readings as the word list weighs them and finds the
// contexts in which its words read it otherwise than by its usual reading.
std::vector<std::vector<CONTEXT>> WordContexts(const WORDLIST& list, const std::string& variants,
                                               const std::vector<std::vector<WORD>>& modern,
                                               const std::vector<std::vector<WORD>>& current,
                                               std::vector<std::vector<WORD>>& readings, WORDFORMS& forms) {
  const std::map<unsigned, unsigned> simplified = SimplifiedForms(variants);
  const std::map<unsigned, unsigned> traditional = SingleVariants(variants, "kTraditionalVariant");
  const std::map<unsigned, std::vector<unsigned>> traditionalForms = VariantField(variants, "kTraditionalVariant");
  // The reading with the largest share where every reading has one.
  auto largest = [](const std::vector<WORDLIST::SHARE>& s) -> const WORDLIST::SHARE* {
    const WORDLIST::SHARE* best = nullptr;
    for (const auto& share : s) {
      if (share.percent < 0) return nullptr;
      if (!best || share.percent > best->percent) best = &share;
    }
    return best;
  };
  // The reading an entry prefers: the one with the largest share, or the
  // first where it gives no shares.
  auto prefers = [&](const std::vector<WORDLIST::SHARE>& s) -> WORD {
    if (const WORDLIST::SHARE* best = largest(s)) return best->code;
    return s.empty() ? 0 : s.front().code;
  };
  // The shares of a character's readings: its own, or those of its one
  // traditional form where the list gives it no share (the list is written
  // in traditional characters and names few simplified ones). The list's
  // entry of a simplified form may be that of a rare traditional character
  // of the same shape (开 jiān beside 開 kāi, 儿 rén beside 兒 ér, 关 xiào
  // beside 關 guān, 么 yāo beside 麽 me, 术 zhú beside 術 shù): where it
  // does not prefer the usual reading and one of the traditional forms
  // does, or where the reading it prefers is not one the modern dictionary
  // gives, the traditional form's shares are those of the simplified text.
  auto shares = [&](unsigned c) -> const std::vector<WORDLIST::SHARE>* {
    const auto forms = traditionalForms.find(c);
    const bool simplifiedForm = forms != traditionalForms.end() && !forms->second.empty();
    const std::vector<WORD>& known = modern[c - kFirst];
    const std::vector<WORD>& usual = readings[c - kFirst];
    const auto self = list.characters.find(c);
    if (simplifiedForm && !usual.empty() && (self == list.characters.end() || prefers(self->second) != usual[0]))
      for (const unsigned form : forms->second) {
        auto it = list.characters.find(form);
        if (it != list.characters.end() && prefers(it->second) == usual[0]) return &it->second;
      }
    const std::vector<WORDLIST::SHARE>* found = nullptr;
    for (const unsigned form : {c, traditional.count(c) ? traditional.at(c) : c}) {
      auto it = list.characters.find(form);
      if (it == list.characters.end()) continue;
      const WORDLIST::SHARE* best = largest(it->second);
      if (form == c && simplifiedForm && best && !known.empty() &&
          std::find(known.begin(), known.end(), best->code) == known.end())
        continue;
      if (best) return &it->second;
      if (!found) found = &it->second;
    }
    return found;
  };
  auto add = [](std::vector<WORD>& r, WORD code) {
    if (std::find(r.begin(), r.end(), code) == r.end()) r.push_back(code);
  };
  for (int i = 0; i < kCount; ++i) {
    const std::vector<WORDLIST::SHARE>* s = shares(kFirst + i);
    if (!s) continue;
    std::vector<WORD>& r = readings[i];
    for (const auto& share : *s) add(r, share.code);
    // Unihan's usual reading may be one the list does not give the character
    // at all (似 shì, 佛 fú, 泊 pō beside the list's sì, fó, bó): the list's
    // own reading is the usual one then, where the modern dictionary gives it.
    const std::vector<WORD>& known = modern[i];
    const WORD own = prefers(*s);
    if (std::none_of(s->begin(), s->end(), [&](const WORDLIST::SHARE& x) { return x.code == r[0]; }) &&
        std::find(known.begin(), known.end(), own) != known.end()) {
      r.erase(std::find(r.begin(), r.end(), own));
      r.insert(r.begin(), own);
    }
    // The reading with the largest share comes first when all have shares.
    const WORDLIST::SHARE* best = largest(*s);
    if (!best) continue;
    double firstShare = -1;
    for (const auto& share : *s)
      if (share.code == r[0]) firstShare = share.percent;
    if (best->percent > firstShare) {
      r.erase(std::find(r.begin(), r.end(), best->code));
      r.insert(r.begin(), best->code);
    }
  }
  UsualInTheCurrentTone(current, readings);
  // The particles read as particles wherever no word tells otherwise: the
  // list's words are content words (地方, 得到, 了解), and its shares count
  // words, not running text, where 地 and 得 after a verb are "de".
  for (const Particle& p : kParticles) {
    std::vector<WORD>& r = readings[p.character - kFirst];
    const WORD code = DigitSyllable(p.reading);
    if (r.empty() || !code) continue;
    r.erase(std::remove(r.begin(), r.end(), code), r.end());
    r.insert(r.begin(), code);
  }
  // The mainland's usual readings where the list weighs another most.
  for (const auto& [character, reading] : kMainlandUsual) {
    std::vector<WORD>& r = readings[character - kFirst];
    const WORD code = DigitSyllable(reading);
    if (r.empty() || !code) continue;
    r.erase(std::remove(r.begin(), r.end(), code), r.end());
    r.insert(r.begin(), code);
  }
  // Votes of the words: for a character beside a neighbour, the weight of
  // the words that read it each way. A word weighs less the longer it is
  // (long words and sayings are rarer than two-character words, and each
  // repeats the pairs of a shorter word), half as much again where the list
  // gives a second reading of the same word (its usual one comes first), and
  // by the share the list gives it. Each word counts as written and in its
  // simplified form, a pair the two forms share once.
  std::map<std::uint64_t, std::map<WORD, double>> votes;
  std::set<std::u16string> listed;
  std::set<std::pair<std::uint64_t, WORD>> pairs;
  auto pairsOf = [&](const std::u16string& w, const std::vector<WORD>& codes) {
    for (std::size_t k = 0; k < w.size(); ++k) {
      const unsigned c = w[k];
      // The tones of these two change with the next syllable in speech;
      // their reading stays the same.
      if (!IsIdeograph(c) || c == 0x4E00 || c == 0x4E0D || !codes[k]) continue;
      if (k > 0) pairs.insert({std::uint64_t{c} << 32 | 0x1u << 16 | w[k - 1], codes[k]});
      if (k + 1 < w.size()) pairs.insert({std::uint64_t{c} << 32 | 0x10u << 16 | w[k + 1], codes[k]});
    }
  };
  for (const WORDLIST::ENTRY& e : list.words) {
    double weight = 1.0 / static_cast<double>(e.word.size() - 1);
    if (!listed.insert(e.word).second) weight /= 2;
    if (e.percent >= 0) weight *= e.percent / 100;
    if (weight <= 0) continue;
    pairs.clear();
    pairsOf(e.word, e.codes);
    std::u16string simple = e.word;
    for (char16_t& u : simple)
      if (auto it = simplified.find(u); it != simplified.end()) u = static_cast<char16_t>(it->second);
    // The list reads its words as Taiwan does (頭髮 tóu fǎ, 傳播 bò): where a
    // reading is not one the modern dictionary gives the simplified character,
    // the simplified word reads as the mainland reads the traditional
    // character it was written with (髮 fà: 头发, 理发 lǐ fà; 播 bō). The
    // neutral tone of a character that simplification leaves as it is stays
    // the word's (儿子 ér zi): the dictionary gives the characters' own tones.
    std::vector<WORD> simpleCodes = e.codes;
    for (std::size_t k = 0; k < simple.size() && k < simpleCodes.size(); ++k) {
      const unsigned s = simple[k], t = e.word[k];
      if (s < kFirst || t < kFirst || s >= kFirst + kCount || t >= kFirst + kCount ||
          (s == t && (simpleCodes[k] >> 8) % 5 == kNeutralTone))
        continue;
      const std::vector<WORD>& known = modern[s - kFirst];
      const std::vector<WORD>& usual = readings[t - kFirst];
      if (known.empty() || usual.empty() || std::find(known.begin(), known.end(), simpleCodes[k]) != known.end())
        continue;
      // The same syllable in another tone where the dictionary has it (打的
      // dī: dí, not the particle's de), else the usual reading.
      auto sameSyllable = [&](WORD code) {
        return (code & 0xFF) == (simpleCodes[k] & 0xFF) && (code >> 8) / 5 == (simpleCodes[k] >> 8) / 5;
      };
      const bool usualKnown = std::find(known.begin(), known.end(), usual[0]) != known.end();
      const auto sibling = std::find_if(known.begin(), known.end(), sameSyllable);
      if (usualKnown && sameSyllable(usual[0])) simpleCodes[k] = usual[0];
      else if (sibling != known.end()) simpleCodes[k] = *sibling;
      else if (usualKnown) simpleCodes[k] = usual[0];
    }
    // The list's readings in the tones of the modern dictionary of 1983 read
    // in those of the current standard one (成绩 chéng jì, 框框 kuàng kuang).
    for (std::size_t k = 0; k < simple.size() && k < simpleCodes.size(); ++k)
      if (IsIdeograph(simple[k])) simpleCodes[k] = CurrentTone(simple[k], current[simple[k] - kFirst], simpleCodes[k]);
    pairsOf(simple, simpleCodes);
    for (const auto& [key, code] : pairs) votes[key][code] += weight;
    // A word that simplification leaves as it is reads as the mainland reads
    // it. The whole word keeps the list's neutral tones (扎实 zhā shi, 困难
    // kùn nan, 便当 biàn dang): the characters' own tones above are what
    // their neighbours tell in other words; words whose neutral tone the
    // mainland does not say are in kMainlandWords (几个 gè, 任务 wù).
    if (e.word.size() <= 3) {
      std::vector<WORD> wordCodes = simpleCodes;
      for (std::size_t k = 0; k < wordCodes.size() && k < e.codes.size(); ++k)
        if (e.codes[k] && (e.codes[k] >> 8) % 5 == kNeutralTone) wordCodes[k] = e.codes[k];
      forms.readings[e.word][simple == e.word ? wordCodes : e.codes] += weight;
      if (simple != e.word) forms.readings[simple][wordCodes] += weight, forms.simplifiedOf[e.word] = simple;
      forms.written.insert(e.word);
      forms.simplified.insert(simple);
    }
  }
  std::vector<std::vector<CONTEXT>> contexts(kCount);
  for (const auto& [key, counts] : votes) {
    const unsigned c = static_cast<unsigned>(key >> 32);
    const WORD where = static_cast<WORD>(key >> 16 & 0xFFFF), neighbour = static_cast<WORD>(key & 0xFFFF);
    std::vector<WORD>& r = readings[c - kFirst];
    double most = 0, second = 0;
    WORD code = 0;
    for (const auto& [reading, n] : counts) {
      if (n > most) {
        second = most, most = n, code = reading;
      } else {
        second = std::max(second, n);
      }
    }
    // A neighbour tells the reading where its words weigh most for one that
    // is not the usual one.
    if (r.empty() || code == r[0] || most <= second) continue;
    // Where the mainland reads a character otherwise than the list weighs,
    // the list's neighbours tell what Taiwan reads: only its whole words
    // (below) keep their readings.
    if (std::any_of(std::begin(kMainlandUsual), std::end(kMainlandUsual),
                    [&](const qzphon::UsualREADING& u) { return u.character == c; }))
      continue;
    // A particle follows words of every kind: a neighbour tells its reading
    // only where a whole word says so, not pieces of sayings (不得好死 does
    // not make 写得好 dé), and the word before it only where the words the
    // particle needs say so (不了 liǎo, not 好了 for a song's title).
    const Particle* particle = std::find_if(std::begin(kParticles), std::end(kParticles),
                                            [&](const Particle& p) { return p.character == c; });
    if (particle != std::end(kParticles) && (most < 1.0 || (where == 1 && most < particle->before))) continue;
    if (where != 1 && std::find(std::begin(qzphon::kClauseFirst), std::end(qzphon::kClauseFirst), c) !=
                          std::end(qzphon::kClauseFirst))
      continue;
    // A doubled character's neutral tone belongs to the words that double it
    // (慢慢吞吞), not to the pair: 慢慢 reads màn màn.
    if (neighbour == c && (code & 0xFF) == (r[0] & 0xFF) && (code >> 8) / 5 == (r[0] >> 8) / 5 &&
        (code >> 8) % 5 == kNeutralTone)
      continue;
    add(r, code);
    contexts[c - kFirst].push_back({most, code, where == 1 ? std::u16string(1, static_cast<char16_t>(neighbour)) : u"",
                                    where == 1 ? u"" : std::u16string(1, static_cast<char16_t>(neighbour))});
  }
  for (auto& list : contexts)
    std::stable_sort(list.begin(), list.end(), [](const CONTEXT& a, const CONTEXT& b) { return a.votes > b.votes; });
  // A neighbour of a kind tells a reading of a character standing on its
  // own, not one that begins a word after it (很薄弱 bó, 这行不通 xíng) or
  // ends a word before it (请教你 jiào): the words of the list that read the
  // character by its usual reading there come ahead of the grammar's
  // contexts below, and so only keep those from reading it (a word of
  // another reading would read it so in other text too: 得出 dé, 看得出 de).
  // A particle's words are what follows a verb (好得很), not words that
  // could stand after the neighbour (你得很小心 děi).
  for (const GrammarCONTEXT& g : kGrammarContexts) {
    const std::vector<WORD>& r = readings[g.character - kFirst];
    const WORD code = DigitSyllable(g.reading);
    if (r.empty() || !code || r[0] == code ||
        std::any_of(std::begin(kParticles), std::end(kParticles), [&](const Particle& p) { return p.character == g.character; }))
      continue;
    for (const auto& [w, weights] : forms.readings) {
      const std::size_t k = g.after ? w.size() - 1 : 0;
      if (w[k] != g.character || Preferred(weights)[k] != r[0]) continue;
      std::u16string before = w.substr(0, k);
      std::reverse(before.begin(), before.end());
      contexts[g.character - kFirst].push_back({0, r[0], before, w.substr(k + 1)});
    }
  }
  // Readings that grammar tells and the list does not, after what its words
  // tell: 得 "must" after a person (我得走 wǒ děi zǒu), 只 and 行 measure
  // words after a number or a pointing word (一只 yī zhī, 两行 liǎng háng),
  // 教 "teach" before a person (教他 jiāo tā).
  for (const GrammarCONTEXT& g : kGrammarContexts) {
    std::vector<WORD>& r = readings[g.character - kFirst];
    const WORD code = DigitSyllable(g.reading);
    if (r.empty() || !code) continue;
    add(r, code);
    for (const char16_t* n = g.neighbours; *n; ++n)
      contexts[g.character - kFirst].push_back(
          {0, code, g.after ? u"" : std::u16string(1, *n), g.after ? std::u16string(1, *n) : u""});
  }
  return contexts;
}

// The reading block of a character: its usual reading, the contexts, then
// its other readings (up to nine readings in all). Bit 15 marks the reading
// word of the last entry.
std::vector<WORD> ReadingBlock(const std::vector<WORD>& readings, const std::vector<CONTEXT>& contexts) {
  std::vector<WORD> block = {readings[0]}, listed = {readings[0]};
  std::size_t last = 0;
  for (const CONTEXT& c : contexts) {
    if ((block.size() + 2 + c.before.size() + c.after.size() + readings.size()) * 2 > kBlockBytes) break;
    last = block.size();
    block.insert(block.end(), {static_cast<WORD>(c.code | 0x80), static_cast<WORD>(c.before.size() | c.after.size() << 4)});
    block.insert(block.end(), c.before.begin(), c.before.end());
    block.insert(block.end(), c.after.begin(), c.after.end());
    if (std::find(listed.begin(), listed.end(), c.code) == listed.end()) listed.push_back(c.code);
  }
  for (WORD code : readings)
    if (listed.size() < 9 && std::find(listed.begin(), listed.end(), code) == listed.end()) {
      last = block.size();
      block.push_back(code);
      listed.push_back(code);
    }
  block[last] |= 0x8000;
  return block;
}

// The reading a block gives the character at text[at], as the player looks
// it up: the first context whose characters stand around it, else the
// block's first reading.
WORD BlockReading(const std::vector<WORD>& block, const std::u16string& text, std::size_t at) {
  for (std::size_t i = 0; i < block.size();) {
    const WORD reading = block[i++];
    if (reading & 0x80) {
      const std::size_t before = block[i] & 15, after = block[i] >> 4;
      ++i;
      bool match = before <= at && at + after < text.size();
      for (std::size_t k = 0; k < before && match; ++k) match = text[at - 1 - k] == block[i + k];
      for (std::size_t k = 0; k < after && match; ++k) match = text[at + 1 + k] == block[i + before + k];
      if (match) return reading & 0x7F3F;
      i += before + after;
    }
    if (reading & 0x8000) break;
  }
  return block.empty() ? 0 : block[0] & 0x7F3F;
}

// A word of the mainland's list that is one character doubled with the
// neutral tone on its second syllable: the nouns of kin and the like (妈妈
// mā ma, 叔叔 shū shu, 谢谢 xiè xie), a few verbs doubled to try a thing
// (看看 kàn kan) and words of speech (叨叨 dāo dao, 嚷嚷 rāng rang), as
// written and in the traditional forms of the list's words (媽媽, 爺爺). The
// dictionary reads them so, as words and in phrases. Other doubled words of
// the list keep both tones, since the list's pairs of verbs stand in phrases
// of two doubled words as well (说说笑笑, 走走停停, 来来往往 read both
// syllables with their tones).
bool NeutralDoubled(const WORDFORMS& forms, const std::u16string& w) { return forms.neutralDoubled.count(w) > 0; }

// Whether the table reads the character at w[k] as the word does by its own
// design rather than by the list: 一 and 不 keep their own tone (the list
// writes the tone they take before the next syllable), and a doubled
// character keeps its tone where the list gives the second a neutral one,
// unless the word is a doubled word of that neutral tone alone (`neutral`).
bool ReadByDesign(const std::u16string& w, std::size_t k, const std::vector<WORD>& codes,
                  const std::vector<std::vector<WORD>>& readings, bool neutral = false) {
  const unsigned c = w[k];
  if (!IsIdeograph(c) || c == 0x4E00 || c == 0x4E0D || !codes[k] || readings[c - kFirst].empty()) return true;
  if (neutral) return false;
  const WORD usual = readings[c - kFirst][0];
  const bool doubled = (k > 0 && w[k - 1] == c) || (k + 1 < w.size() && w[k + 1] == c);
  return doubled && (codes[k] & 0xFF) == (usual & 0xFF) && (codes[k] >> 8) / 5 == (usual >> 8) / 5 &&
         (codes[k] >> 8) % 5 == kNeutralTone;
}

// The mainland's readings of the words of kMainlandWords take the place of
// the list's.
void ReadAsTheMainland(WORDFORMS& forms) {
  std::set<std::u16string> hand;
  for (const MainlandWORD& m : kMainlandWords) hand.insert(m.word);
  const std::map<std::u16string, std::map<std::vector<WORD>, double>> listed = forms.readings;
  for (const MainlandWORD& m : kMainlandWords) {
    std::vector<WORD> codes;
    std::istringstream in(m.readings);
    for (std::string syllable; in >> syllable;) codes.push_back(DigitSyllable(syllable));
    forms.readings[m.word] = {{codes, 1.0}};
    const std::u16string w = m.word;
    if (w.size() == 2 && w[0] == w[1] && codes.size() == 2 && (codes[0] & 0xFF) == (codes[1] & 0xFF) &&
        (codes[0] >> 8) / 5 == (codes[1] >> 8) / 5 && (codes[0] >> 8) % 5 != kNeutralTone &&
        (codes[1] >> 8) % 5 == kNeutralTone)
      forms.neutralDoubled.insert(w);
  }
  // The list's longer words read a word of two characters of the hand list
  // inside them as the hand list does where the list reads them as Taiwan
  // does (咖哩 kā lǐ: 咖哩鸡, 咖哩饭 gā lí). A neutral tone of the hand word
  // is its own (头发 tóu fa: 头发丝 keeps the list's fǎ where it gives one);
  // words the hand list names itself keep its readings. Only the longer
  // words that read the pair as the list reads it alone take the hand
  // list's reading: where they read it otherwise, the pair is no word there
  // (玻色子 bō sè zǐ, not 色子 shǎi; 出差错 chū chā cuò, not 出差 chāi).
  for (auto& [w, weights] : forms.readings) {
    if (w.size() != 3 || hand.count(w)) continue;
    for (std::size_t p = 0; p + 2 <= w.size(); ++p) {
      const std::u16string part = w.substr(p, 2);
      const auto alone = listed.find(part);
      if (!hand.count(part) || alone == listed.end()) continue;
      const std::vector<WORD>& inWord = Preferred(weights);
      if (std::none_of(alone->second.begin(), alone->second.end(), [&](const auto& r) {
            return r.first[0] == inWord[p] && r.first[1] == inWord[p + 1];
          }))
        continue;
      const std::vector<WORD>& mainland = Preferred(forms.readings.at(part));
      std::map<std::vector<WORD>, double> read;
      for (const auto& [codes, weight] : weights) {
        std::vector<WORD> c = codes;
        for (std::size_t k = 0; k < 2; ++k)
          if ((mainland[k] >> 8) % 5 != kNeutralTone || (c[p + k] >> 8) % 5 == kNeutralTone) c[p + k] = mainland[k];
        read[c] += weight;
      }
      weights = std::move(read);
    }
  }
  // The traditional forms of those words read as the mainland reads them.
  for (const auto& [written, simple] : forms.simplifiedOf)
    if (forms.neutralDoubled.count(simple)) {
      forms.readings[written] = forms.readings.at(simple);
      forms.neutralDoubled.insert(written);
    }
}

// Puts each character's `ahead` contexts before its others, with their
// readings among its readings.
void PutAhead(std::vector<std::vector<CONTEXT>>& ahead, std::vector<std::vector<WORD>>& readings,
              std::vector<std::vector<CONTEXT>>& contexts) {
  for (int i = 0; i < kCount; ++i) {
    if (ahead[i].empty()) continue;
    for (const CONTEXT& x : ahead[i])
      if (std::find(readings[i].begin(), readings[i].end(), x.code) == readings[i].end()) readings[i].push_back(x.code);
    ahead[i].insert(ahead[i].end(), contexts[i].begin(), contexts[i].end());
    contexts[i] = std::move(ahead[i]);
  }
}

// Whole words as contexts: where a word of two or three characters (four
// for the hand list's sayings) would read one of its characters otherwise
// than the word list, the word's other characters become a context of that
// character, ahead of those of one neighbour. The longer words come first, so
// that a shorter word inside them does not read them; of two words of the same characters
// (written and simplified forms that meet, or one word with two readings)
// the one that weighs most is read.
void AddWholeWords(const WORDFORMS& forms, std::vector<std::vector<WORD>>& readings,
                   std::vector<std::vector<CONTEXT>>& contexts) {
  std::vector<std::vector<CONTEXT>> added(kCount);
  for (const std::size_t length : {2u, 3u, 4u}) {
    std::vector<std::vector<WORD>> blocks(kCount);
    std::vector<bool> built(kCount, false);
    std::vector<std::vector<CONTEXT>> found(kCount);
    for (const auto& entry : forms.readings) {
      const auto& w = entry.first;
      const auto& weights = entry.second;
      if (w.size() != length) continue;
      // A word the list reads two ways keeps what its neighbours tell where
      // that is one of its readings, whole: the list does not say which
      // reading is the usual one. Otherwise it reads the one that weighs most.
      const std::vector<WORD>& codes = Preferred(weights);
      const bool neutral = NeutralDoubled(forms, w);
      std::vector<WORD> played(w.size(), 0);
      for (std::size_t k = 0; k < w.size(); ++k) {
        const unsigned i = w[k] - kFirst;
        if (!IsIdeograph(w[k]) || readings[i].empty()) continue;
        if (!built[i]) blocks[i] = ReadingBlock(readings[i], contexts[i]), built[i] = true;
        played[k] = BlockReading(blocks[i], w, k);
      }
      auto reads = [&](const std::vector<WORD>& r) {
        for (std::size_t k = 0; k < w.size(); ++k)
          if (!ReadByDesign(w, k, r, readings, neutral) && played[k] != (r[k] & 0x7F3F)) return false;
        return true;
      };
      if (weights.size() > 1 &&
          std::any_of(weights.begin(), weights.end(), [&](const auto& other) { return reads(other.first); }))
        continue;
      for (std::size_t k = 0; k < w.size(); ++k) {
        // A doubled character read by design takes its usual reading (慢慢
        // màn màn, never by a context of another reading).
        WORD want = codes[k];
        if (ReadByDesign(w, k, codes, readings, neutral)) {
          if (!IsIdeograph(w[k]) || w[k] == 0x4E00 || w[k] == 0x4E0D || !codes[k] || readings[w[k] - kFirst].empty())
            continue;
          want = readings[w[k] - kFirst][0];
        }
        if (played[k] == (want & 0x7F3F)) continue;
        const unsigned i = w[k] - kFirst;
        std::u16string before(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(k));
        std::reverse(before.begin(), before.end());
        found[i].push_back({weights.at(codes), want, before, w.substr(k + 1)});
      }
    }
    for (auto& list : found)
      std::stable_sort(list.begin(), list.end(), [](const CONTEXT& a, const CONTEXT& b) { return a.votes > b.votes; });
    PutAhead(found, readings, contexts);
  }
}

// Phrases as contexts, ahead of words and neighbours: the hand list's
// phrases, and a doubled character before a neighbour that begins a word of
// another reading with it (好好学习: 好好 hǎo hǎo, then 学习; not 好学 hào):
// the doubled pair is read first. The words of the list are read again
// afterwards, so that a phrase does not read one of them otherwise.
void AddPhraseContexts(const WORDFORMS& forms, std::vector<std::vector<WORD>>& readings,
                       std::vector<std::vector<CONTEXT>>& contexts) {
  std::vector<std::vector<CONTEXT>> phrases(kCount);
  for (int i = 0; i < kCount; ++i) {
    if (readings[i].empty()) continue;
    const char16_t c = static_cast<char16_t>(kFirst + i);
    // The second of a doubled word of the neutral tone keeps that tone before
    // any neighbour (公公婆婆 gōng gong, not gōng by 公婆).
    const std::u16string pair(2, c);
    const bool neutral = NeutralDoubled(forms, pair);
    const WORD second = neutral ? Preferred(forms.readings.at(pair))[1] : readings[i][0];
    for (const CONTEXT& x : contexts[i])
      if (x.before.empty() && x.after.size() == 1 && x.after[0] != c && (neutral || x.code != readings[i][0]))
        phrases[i].push_back({0, second, std::u16string(1, c), x.after});
  }
  // A word that stands first in a clause before a word of the list that
  // reads it otherwise (都来 dū lái) keeps its own reading where a particle
  // ends the clause after that word (都来了吗 dōu).
  for (const unsigned c : qzphon::kClauseFirst) {
    const unsigned i = c - kFirst;
    if (!IsIdeograph(c) || readings[i].empty()) continue;
    for (const CONTEXT& x : contexts[i])
      if (x.before.empty() && x.after.size() == 1 && x.code != readings[i][0])
        for (const char16_t* e = qzphon::kClauseEnds; *e; ++e)
          phrases[i].push_back({0, readings[i][0], u"", x.after + *e});
  }
  // The hand's phrases name more of the text than a doubled character or a
  // clause does, and come ahead of those (银行行长 háng: not 行行 before 长).
  std::vector<std::vector<CONTEXT>> hand(kCount);
  for (const PhraseCONTEXT& p : qzphon::kPhraseContexts) {
    const std::u16string phrase = p.phrase;
    const unsigned c = phrase[p.at];
    const WORD code = DigitSyllable(p.reading);
    if (!IsIdeograph(c) || readings[c - kFirst].empty() || !code) continue;
    const std::u16string slot = *p.slot ? std::u16string(p.slot) : std::u16string(1, u'*');
    for (const char16_t s : slot) {
      std::u16string text = phrase;
      std::replace(text.begin(), text.end(), u'*', s);
      std::u16string before = text.substr(0, p.at);
      std::reverse(before.begin(), before.end());
      if (p.words)
        for (const auto& [w, weights] : forms.readings)
          if (w[0] == c && Preferred(weights)[0] != code)
            hand[c - kFirst].push_back({0, Preferred(weights)[0], before, w.substr(1)});
      hand[c - kFirst].push_back({0, code, before, text.substr(p.at + 1)});
    }
  }
  for (int i = 0; i < kCount; ++i) phrases[i].insert(phrases[i].begin(), hand[i].begin(), hand[i].end());
  PutAhead(phrases, readings, contexts);
}

// The full tone of a syllable that a word reads with the neutral one: the
// character's usual reading where it is that syllable, else its first
// reading of that syllable in a tone; 0 where it has none.
WORD FullTone(const std::vector<WORD>& readings, WORD code) {
  auto same = [&](WORD r) {
    return (r & 0xFF) == (code & 0xFF) && (r >> 8) / 5 == (code >> 8) / 5 && (r >> 8) % 5 != kNeutralTone;
  };
  if ((code >> 8) % 5 != kNeutralTone) return code;
  const auto it = std::find_if(readings.begin(), readings.end(), same);
  return it == readings.end() ? 0 : *it;
}

// Doubled forms of words, ahead of every other context: a word AB doubled
// as AABB reads A as the word does and B in its full tone (老实 lǎo shi:
// 老老实实 lǎo lǎo shí shí; 服帖: 服服帖帖 fú fú, not fù by the list's 服服),
// unless AA or BB is a doubled word of the neutral tone (公公婆婆 gōng gong
// pó po); 地 after a doubled character is the particle (实实地 de, not 实地
// dì). Any word's B is read so (快快乐乐 lè, not yuè by 快乐 beside 乐乐),
// but where a suffix or a particle ends it (桌子, 干了); its A where the
// second syllable loses its tone (老实, 清楚), where the hand list names the
// word (干净) or where A doubled is a word of the list of that neutral tone
// (服服 fù fu, 老老 lǎo lao): the doubled first characters of other words
// would read most of the list's words (行行 háng háng before 行动). Only what
// the table reads otherwise is added.
void AddDoubledForms(const WORDFORMS& forms, std::vector<std::vector<WORD>>& readings,
                     std::vector<std::vector<CONTEXT>>& contexts) {
  std::vector<std::vector<WORD>> blocks(kCount);
  for (int i = 0; i < kCount; ++i)
    if (!readings[i].empty()) blocks[i] = ReadingBlock(readings[i], contexts[i]);
  std::vector<std::vector<CONTEXT>> found(kCount);
  auto expect = [&](const std::u16string& text, std::size_t k, WORD want) {
    const unsigned i = text[k] - kFirst;
    if (!want || BlockReading(blocks[i], text, k) == (want & 0x7F3F)) return;
    std::u16string before = text.substr(0, k);
    std::reverse(before.begin(), before.end());
    const CONTEXT x{0, want, before, text.substr(k + 1)};
    if (std::none_of(found[i].begin(), found[i].end(),
                     [&](const CONTEXT& y) { return y.before == x.before && y.after == x.after; }))
      found[i].push_back(x);
  };
  const WORD particle = DigitSyllable("de5");
  std::set<std::u16string> mainland;
  for (const MainlandWORD& m : kMainlandWords) mainland.insert(m.word);
  for (const auto& [w, weights] : forms.readings) {
    if (w.size() != 2 || w[0] == w[1] || !IsIdeograph(w[0]) || !IsIdeograph(w[1])) continue;
    const unsigned a = w[0] - kFirst, b = w[1] - kFirst;
    if (readings[a].empty() || readings[b].empty()) continue;
    if (w[1] == 0x5730 && w[0] != 0x4E00 && w[0] != 0x4E0D)  // 地
      expect(std::u16string{w[0], w[0], w[1]}, 2, particle);
    if (w[0] == 0x4E00 || w[0] == 0x4E0D || w[1] == 0x4E00 || w[1] == 0x4E0D) continue;
    if (NeutralDoubled(forms, std::u16string(2, w[0])) || NeutralDoubled(forms, std::u16string(2, w[1]))) continue;
    const std::vector<WORD>& codes = Preferred(weights);
    if ((codes[0] >> 8) % 5 == kNeutralTone) continue;
    if (std::u16string_view(qzphon::kUndoubledEnds).find(w[1]) != std::u16string_view::npos) continue;
    const std::u16string text{w[0], w[0], w[1], w[1]};
    const WORD full = FullTone(readings[b], codes[1]);
    expect(text, 2, full);
    expect(text, 3, full);
    const bool loses = (codes[1] >> 8) % 5 == kNeutralTone;
    const auto doubled = forms.readings.find(std::u16string(2, w[0]));
    if (loses || mainland.count(w) ||
        (doubled != forms.readings.end() && (Preferred(doubled->second)[1] >> 8) % 5 == kNeutralTone))
      expect(text, 0, codes[0]), expect(text, 1, codes[0]);
  }
  PutAhead(found, readings, contexts);
}

// Whether a context's characters stand around text[at].
bool ContextMatches(const CONTEXT& x, const std::u16string& text, std::size_t at) {
  if (x.before.size() > at || at + x.after.size() >= text.size()) return false;
  for (std::size_t k = 0; k < x.before.size(); ++k)
    if (text[at - 1 - k] != x.before[k]) return false;
  return text.compare(at + 1, x.after.size(), x.after) == 0;
}

// Words that overlap on one character, each reading it its own way: where
// a word of the list ends with a character of kEarlierWordFirst that begins
// another word of another reading of it (据称 chēng, 称情 chèn), the word
// that starts first is read, as a reader takes the words in order (据称情况
// jù chēng qíng kuàng, 自称身体, 体重新高 tǐ zhòng). The first word's other
// characters become a context of the shared one, just ahead of the first
// context that read the second word there, so that a longer word or a phrase
// ahead of that still reads as it did. Where that context would read a word
// of the list or a phrase behind it otherwise, each overlap takes a context
// of both words' characters instead. Text that is itself a word of the list, or holds one
// around the shared character besides the two, reads as that word.
void AddOverlappedWords(const WORDFORMS& forms, const std::vector<std::vector<WORD>>& readings,
                        std::vector<std::vector<CONTEXT>>& contexts) {
  std::vector<std::vector<const std::u16string*>> ends(kCount), starts(kCount);
  std::vector<std::vector<std::pair<const std::u16string*, std::size_t>>> holding(kCount);
  for (const auto& entry : forms.readings) {
    const std::u16string& w = entry.first;
    if (w.size() < 2) continue;
    if (IsIdeograph(w.back())) ends[w.back() - kFirst].push_back(&w);
    if (IsIdeograph(w[0])) starts[w[0] - kFirst].push_back(&w);
    for (std::size_t k = 0; k < w.size(); ++k)
      if (IsIdeograph(w[k])) holding[w[k] - kFirst].push_back({&w, k});
  }
  for (int i = 0; i < kCount; ++i) {
    const unsigned c = kFirst + i;
    if (ends[i].empty() || starts[i].empty() || readings[i].empty() ||
        std::u16string_view(qzphon::kEarlierWordFirst).find(static_cast<char16_t>(c)) == std::u16string_view::npos)
      continue;
    std::vector<CONTEXT>& list = contexts[i];
    for (const std::u16string* a : ends[i]) {
      const std::size_t k = a->size() - 1;
      std::vector<WORD> block = ReadingBlock(readings[i], list);
      const WORD first = BlockReading(block, *a, k);
      // The overlaps the table reads by the second word, and the first
      // context that reads any of them.
      std::vector<std::u16string> after;
      std::size_t at = list.size();
      for (const std::u16string* b : starts[i]) {
        const std::u16string text = *a + b->substr(1);
        if (BlockReading(block, *b, 0) == first || BlockReading(block, text, k) == first) continue;
        bool other = false;
        for (std::size_t from = 0; from <= k && !other; ++from)
          for (std::size_t to = std::max(k + 1, from + 2); to <= text.size() && to - from <= 4 && !other; ++to) {
            const std::u16string piece = text.substr(from, to - from);
            other = piece != *a && piece != *b && forms.readings.count(piece);
          }
        if (other) continue;
        // A context that looks before the shared character as well was put
        // there for that text (重重地 zhòng).
        std::size_t reads = 0;
        while (reads < list.size() && !ContextMatches(list[reads], text, k)) ++reads;
        if (reads < list.size() && !list[reads].before.empty()) continue;
        after.push_back(b->substr(1));
        at = std::min(at, reads);
      }
      if (after.empty()) continue;
      std::u16string before = a->substr(0, k);
      std::reverse(before.begin(), before.end());
      // The words of the list where the first word's characters stand
      // before the shared one, and how the table reads them now.
      std::vector<std::pair<const std::u16string*, std::size_t>> seen;
      std::vector<WORD> was;
      for (const auto& [w, j] : holding[i])
        if (j >= k && w->compare(j - k, k, *a, 0, k) == 0) seen.push_back({w, j}), was.push_back(BlockReading(block, *w, j));
      std::vector<CONTEXT> trial = list;
      trial.insert(trial.begin() + static_cast<std::ptrdiff_t>(at), CONTEXT{0, first, before, u""});
      block = ReadingBlock(readings[i], trial);
      bool keeps = true;
      for (std::size_t n = 0; n < seen.size() && keeps; ++n) keeps = BlockReading(block, *seen[n].first, seen[n].second) == was[n];
      // Nor may it stand in front of a phrase's context, of characters on
      // both sides, that reads other text after the first word (重重 chóng:
      // 重重的 zhòng).
      const std::vector<WORD> old = ReadingBlock(readings[i], list);
      for (std::size_t x = at; x < list.size() && keeps; ++x) {
        const CONTEXT& y = list[x];
        if (y.code == first || y.after.empty() || y.before.empty() ||
            std::find(after.begin(), after.end(), y.after) != after.end())
          continue;
        const std::u16string& longer = y.before.size() > before.size() ? y.before : before;
        if (longer.compare(0, std::min(y.before.size(), before.size()),
                           y.before.size() > before.size() ? before : y.before) != 0)
          continue;
        std::u16string text(longer.rbegin(), longer.rend());
        text += static_cast<char16_t>(c);
        text += y.after;
        keeps = BlockReading(old, text, longer.size()) != (y.code & 0x7F3F) ||
                BlockReading(block, text, longer.size()) == (y.code & 0x7F3F);
      }
      if (keeps) {
        list = std::move(trial);
        continue;
      }
      std::vector<CONTEXT> pairs;
      for (const std::u16string& rest : after) pairs.push_back({0, first, before, rest});
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), pairs.begin(), pairs.end());
    }
  }
}

// How many words of the list, as written and in their simplified forms, the
// table reads as the list does, with the words it does not; each character
// read by design counts as read.
void ReportWords(const WORDFORMS& forms, const std::vector<std::vector<WORD>>& readings,
                 const std::vector<std::vector<CONTEXT>>& contexts, const char* path) {
  FILE* out = std::fopen(path, "w");
  if (!out) return;
  std::vector<std::vector<WORD>> blocks(kCount);
  for (int i = 0; i < kCount; ++i)
    if (!readings[i].empty()) blocks[i] = contexts[i].empty() ? std::vector<WORD>{readings[i][0]} : ReadingBlock(readings[i], contexts[i]);
  for (const auto* set : {&forms.written, &forms.simplified}) {
    std::size_t right = 0, several = 0, anyOf = 0;
    std::string wrong;
    for (const std::u16string& w : *set) {
      const auto& weights = forms.readings.at(w);
      const bool neutral = NeutralDoubled(forms, w);
      bool same = false;
      for (const auto& [codes, weight] : weights) {
        bool all = true;
        for (std::size_t k = 0; k < w.size() && all; ++k)
          all = ReadByDesign(w, k, codes, readings, neutral) || BlockReading(blocks[w[k] - kFirst], w, k) == (codes[k] & 0x7F3F);
        same = same || all;
      }
      if (weights.size() > 1) {
        ++several;
        anyOf += same;
        continue;
      }
      if (same) {
        ++right;
        continue;
      }
      wrong += Utf8(w) + "\n";
    }
    const std::size_t one = set->size() - several;
    std::fprintf(out,
                 "%s: %zu of %zu words of one reading read as the list reads them (%.2f %%); "
                 "%zu of %zu words of several readings read one of them\n%s",
                 set == &forms.written ? "as written" : "simplified", right, one,
                 100.0 * static_cast<double>(right) / static_cast<double>(one), anyOf, several, wrong.c_str());
  }
  std::fclose(out);
}

// Every word of two and three characters the table was built from, in UTF-8,
// one a line.
bool WriteListedWords(const WORDFORMS& forms, const char* path) {
  std::string text;
  for (const auto& entry : forms.readings) {
    text += Utf8(entry.first);
    text += '\n';
  }
  return WriteFile(path, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: qz_phontables <Unihan_Readings.txt.bz2> <output folder> "
                 "[<Unihan_Variants.txt.bz2> <words.dict.yaml>]\n");
    return 2;
  }
  std::string text;
  if (!ReadAll(argv[1], text)) {
    std::fprintf(stderr, "qz_phontables: cannot read %s\n", argv[1]);
    return 1;
  }
  // Readings of Unihan's kMandarin (the usual one first), of the other
  // dictionaries (kHanyuPinyin), of the modern dictionary (kXHC1983) and of
  // the current standard one (kTGHZ2013), which gives some characters another
  // tone than the modern one did (绩 jī, now jì; 框 kuāng, now kuàng).
  std::vector<std::vector<WORD>> readings(kCount), dictionary(kCount), modern(kCount), current(kCount);
  std::vector<WORD> hangul(kCount, 0);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 8 || line[0] != 'U') continue;
    const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    const unsigned cp = static_cast<unsigned>(std::strtoul(line.c_str() + 2, nullptr, 16));
    if (cp < kFirst || cp >= kFirst + kCount) continue;
    const std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1), value = line.substr(tab2 + 1);
    std::vector<WORD>& r = field == "kMandarin"    ? readings[cp - kFirst]
                           : field == "kXHC1983"  ? modern[cp - kFirst]
                           : field == "kTGHZ2013" ? current[cp - kFirst]
                                                  : dictionary[cp - kFirst];
    if (field == "kMandarin" || field == "kHanyuPinyin" || field == "kXHC1983" || field == "kTGHZ2013") {
      for (const std::string& w : Words(value)) {
        const std::size_t colon = w.find(':');
        const WORD code = SyllableCode(colon == std::string::npos ? w : w.substr(colon + 1));
        if (!code) continue;
        bool seen = false;
        for (WORD x : r) seen = seen || x == code;
        if (!seen) r.push_back(code);
      }
    } else if (field == "kHangul" && !hangul[cp - kFirst]) {
      std::size_t i = 0;
      hangul[cp - kFirst] = static_cast<WORD>(NextCodePoint(value, i));
    }
  }
  // The usual reading first, then the dictionary's others.
  for (int i = 0; i < kCount; ++i)
    for (WORD code : dictionary[i]) {
      bool seen = false;
      for (WORD x : readings[i]) seen = seen || x == code;
      if (!seen && !readings[i].empty()) readings[i].push_back(code);
    }
  UsualInTheCurrentTone(current, readings);
  std::vector<std::vector<CONTEXT>> contexts(kCount);
  if (argc >= 5) {
    std::string variants;
    WORDLIST list;
    if (!ReadAll(argv[3], variants) || !ReadWordList(argv[4], list)) {
      std::fprintf(stderr, "qz_phontables: cannot read %s or %s\n", argv[3], argv[4]);
      return 1;
    }
    WORDFORMS forms;
    contexts = WordContexts(list, variants, modern, current, readings, forms);
    ReadAsTheMainland(forms);
    AddWholeWords(forms, readings, contexts);
    AddPhraseContexts(forms, readings, contexts);
    AddWholeWords(forms, readings, contexts);
    AddDoubledForms(forms, readings, contexts);
    AddOverlappedWords(forms, readings, contexts);
    if (const char* report = std::getenv("QZ_PHONTABLES_REPORT")) ReportWords(forms, readings, contexts, report);
    const char* listed = std::getenv("QZ_PHONTABLES_WORDS");
    if (listed && *listed && !WriteListedWords(forms, listed)) {
      std::fprintf(stderr, "qz_phontables: cannot write %s\n", listed);
      return 1;
    }
  }
  // The entries, then the blocks one after another. A block is read in
  // whole units of 512 bytes, which may reach into the next block (its reading
  // ends at the entry with bit 15); the file is padded so that the last one's
  // read stays inside it.
  std::vector<DWORD> table(kCount, 0);
  std::vector<WORD> blocks;
  const std::size_t blockStart = table.size() * 4;
  std::size_t end = blockStart;
  for (int i = 0; i < kCount; ++i) {
    const std::vector<WORD>& r = readings[i];
    if (r.empty()) continue;
    if (contexts[i].empty()) {
      table[i] = r[0];
      if (r.size() > 1) table[i] |= static_cast<DWORD>(r[1]) << 16;
      continue;
    }
    const std::vector<WORD> block = ReadingBlock(r, contexts[i]);
    const std::size_t offset = blockStart + blocks.size() * 2, units = (block.size() * 2 + 511) / 512;
    if (offset > 0xFFFFFF || units > 127) {
      std::fprintf(stderr, "qz_phontables: the reading blocks pass the table's limits\n");
      return 1;
    }
    table[i] = 0x80000000u | static_cast<DWORD>(units) << 24 | static_cast<DWORD>(offset);
    blocks.insert(blocks.end(), block.begin(), block.end());
    end = std::max(end, offset + units * 512);
  }
  blocks.resize((end - blockStart) / 2, 0);
  std::vector<unsigned char> file(table.size() * 4 + blocks.size() * 2);
  for (std::size_t i = 0; i < table.size(); ++i)
    for (int b = 0; b < 4; ++b) file[i * 4 + b] = static_cast<unsigned char>(table[i] >> (8 * b));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    file[blockStart + i * 2] = static_cast<unsigned char>(blocks[i]);
    file[blockStart + i * 2 + 1] = static_cast<unsigned char>(blocks[i] >> 8);
  }
  const std::string folder = argv[2];
  if (!WriteFile(folder + "/autophon.tbl", file.data(), file.size()) ||
      !WriteFile(folder + "/AutoHg.tbl", hangul.data(), hangul.size() * 2)) {
    std::fprintf(stderr, "qz_phontables: cannot write the tables into %s\n", argv[2]);
    return 1;
  }
  return 0;
}
