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
// does, as written and simplified, and the words it reads otherwise.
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
#include <vector>

#include "text/layout/Phonetics.h"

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

// The particles, their readings as particles and the weight of the words
// that must tell another reading after a character: one word where the
// list's words before them are content words of their own (草地 dì, 获得
// dé), more than one where they are mostly forms of the particle or of
// literary words (好了歌, 便了).
struct Particle {
  unsigned character;
  const char* reading;
  double before;
};
constexpr Particle kParticles[] = {
    {0x4E86, "le5", 1.5},   // 了
    {0x5730, "de5", 1.0},   // 地
    {0x5F97, "de5", 1.0},   // 得
    {0x7684, "de5", 1.5},   // 的
    {0x7740, "zhe5", 1.5},  // 着
};

// A reading that the character before tells.
struct GrammarCONTEXT {
  unsigned character;
  const char* reading;
  const char16_t* neighbours;
};
constexpr GrammarCONTEXT kGrammarContexts[] = {
    {0x5F97, "dei3", u"我你他她它您咱们"},                          // 得
    {0x53EA, "zhi1", u"一两几三四五六七八九十百千万每这那哪半"},  // 只
};

// Words the mainland reads otherwise than the word list, or that it does not
// name, with their readings in the standard dictionary: the list reads as
// Taiwan does where the modern dictionary gives both readings (着急 zhāo,
// 挑战 tiāo, 血液 xiě, 宁可 níng), gives some words two readings without
// saying which is the usual one (似的, 着凉, 大夫, 种子), and lacks some
// common words (还款, 船只, 系鞋带).
struct MainlandWORD {
  const char16_t* word;
  const char* readings;
};
constexpr MainlandWORD kMainlandWords[] = {
    {u"着急", "zhao2 ji2"},  {u"着凉", "zhao2 liang2"}, {u"睡着", "shui4 zhao2"}, {u"着迷", "zhao2 mi2"},
    {u"着慌", "zhao2 huang1"}, {u"着想", "zhuo2 xiang3"}, {u"着手", "zhuo2 shou3"}, {u"着重", "zhuo2 zhong4"},
    {u"衣着", "yi1 zhuo2"},  {u"宁可", "ning4 ke3"},    {u"宁愿", "ning4 yuan4"},  {u"宁肯", "ning4 ken3"},
    {u"似的", "shi4 de5"},   {u"似乎", "si4 hu1"},      {u"类似", "lei4 si4"},     {u"还款", "huan2 kuan3"},
    {u"还钱", "huan2 qian2"}, {u"还清", "huan2 qing1"}, {u"船只", "chuan2 zhi1"},  {u"舰只", "jian4 zhi1"},
    {u"系鞋带", "ji4 xie2 dai4"}, {u"系领带", "ji4 ling3 dai4"}, {u"系紧", "ji4 jin3"}, {u"说服", "shuo1 fu2"},
    {u"挑战", "tiao3 zhan4"}, {u"挑衅", "tiao3 xin4"},  {u"挑拨", "tiao3 bo1"},    {u"血液", "xue4 ye4"},
    {u"血管", "xue4 guan3"}, {u"血压", "xue4 ya1"},     {u"晕车", "yun4 che1"},    {u"晕船", "yun4 chuan2"},
    {u"钻石", "zuan4 shi2"}, {u"钻头", "zuan4 tou2"},   {u"琢磨", "zuo2 mo5"},     {u"主角", "zhu3 jue2"},
    {u"配角", "pei4 jue2"},  {u"称呼", "cheng1 hu5"},   {u"恶心", "e3 xin5"},      {u"和尚", "he2 shang5"},
    {u"咳嗽", "ke2 sou5"},   {u"大夫", "dai4 fu5"},     {u"种子", "zhong3 zi5"},   {u"骨头", "gu3 tou5"},
    {u"划船", "hua2 chuan2"},
    // Common words over characters of several readings, as the dictionary
    // reads them: the list lacks many (关卡 guān qiǎ, 星宿 xiù) and reads some
    // as Taiwan does or by another of their readings (流血 xuè, 相称 chèn, 起哄
    // hòng, 供认 gòng), or gives a neutral tone the mainland does not (几个,
    // 任务, 能干, 胡同).
    {u"几个", "ji3 ge4"}, {u"任务", "ren4 wu4"}, {u"能干", "neng2 gan4"}, {u"胡同", "hu2 tong4"}, {u"关卡", "guan1 qia3"},
    {u"哨卡", "shao4 qia3"}, {u"卡壳", "qia3 ke2"}, {u"卡脖子", "qia3 bo2 zi5"}, {u"流血", "liu2 xue4"},
    {u"鲜血", "xian1 xue4"}, {u"血统", "xue4 tong3"}, {u"血型", "xue4 xing2"}, {u"心血", "xin1 xue4"},
    {u"血汗", "xue4 han4"}, {u"血脉", "xue4 mai4"}, {u"血腥", "xue4 xing1"}, {u"血缘", "xue4 yuan2"},
    {u"贫血", "pin2 xue4"}, {u"献血", "xian4 xue4"}, {u"血肉", "xue4 rou4"}, {u"热血", "re4 xue4"},
    {u"冷血", "leng3 xue4"}, {u"血红", "xue4 hong2"}, {u"血迹", "xue4 ji4"}, {u"血泊", "xue4 po1"},
    {u"血淋淋", "xie3 lin2 lin2"}, {u"星宿", "xing1 xiu4"}, {u"住宿", "zhu4 su4"}, {u"宿舍", "su4 she4"},
    {u"宿命", "su4 ming4"}, {u"归宿", "gui1 su4"}, {u"相称", "xiang1 chen4"}, {u"对称", "dui4 chen4"},
    {u"匀称", "yun2 chen4"}, {u"称心", "chen4 xin1"}, {u"称职", "chen4 zhi2"}, {u"称号", "cheng1 hao4"},
    {u"称赞", "cheng1 zan4"}, {u"名称", "ming2 cheng1"}, {u"起哄", "qi3 hong4"}, {u"哄抢", "hong1 qiang3"},
    {u"哄笑", "hong1 xiao4"}, {u"哄骗", "hong3 pian4"}, {u"供认", "gong4 ren4"}, {u"口供", "kou3 gong4"},
    {u"供品", "gong4 pin3"}, {u"供奉", "gong4 feng4"}, {u"供词", "gong4 ci2"}, {u"招供", "zhao1 gong4"},
    {u"供职", "gong4 zhi2"}, {u"供桌", "gong4 zhuo1"}, {u"供应", "gong1 ying4"}, {u"提供", "ti2 gong1"},
    {u"供给", "gong1 ji3"}, {u"供销", "gong1 xiao1"}, {u"供求", "gong1 qiu2"}, {u"扎实", "zha1 shi5"},
    {u"扎针", "zha1 zhen1"}, {u"挣扎", "zheng1 zha2"}, {u"扎根", "zha1 gen1"}, {u"驻扎", "zhu4 zha1"},
    {u"扎营", "zha1 ying2"}, {u"包扎", "bao1 za1"}, {u"困难", "kun4 nan5"}, {u"难民", "nan4 min2"},
    {u"灾难", "zai1 nan4"}, {u"遇难", "yu4 nan4"}, {u"患难", "huan4 nan4"}, {u"责难", "ze2 nan4"}, {u"避难", "bi4 nan4"},
    {u"苦难", "ku3 nan4"}, {u"空难", "kong1 nan4"}, {u"刁难", "diao1 nan4"}, {u"为难", "wei2 nan2"},
    {u"结实", "jie1 shi5"}, {u"踏实", "ta1 shi5"}, {u"老实", "lao3 shi5"}, {u"厚实", "hou4 shi5"},
    {u"便当", "bian4 dang5"}, {u"上当", "shang4 dang4"}, {u"当铺", "dang4 pu4"}, {u"典当", "dian3 dang4"},
    {u"妥当", "tuo3 dang4"}, {u"恰当", "qia4 dang4"}, {u"适当", "shi4 dang4"}, {u"当作", "dang4 zuo4"},
    {u"当做", "dang4 zuo4"}, {u"当成", "dang4 cheng2"}, {u"稳当", "wen3 dang5"}, {u"勾当", "gou4 dang5"},
    {u"当真", "dang4 zhen1"}, {u"相当", "xiang1 dang1"}, {u"便宜", "pian2 yi5"}, {u"方便", "fang1 bian4"},
    {u"便利", "bian4 li4"}, {u"大便", "da4 bian4"}, {u"便条", "bian4 tiao2"}, {u"便衣", "bian4 yi1"},
    {u"顺便", "shun4 bian4"}, {u"差别", "cha1 bie2"}, {u"差错", "cha1 cuo4"}, {u"出差", "chu1 chai1"},
    {u"差事", "chai1 shi5"}, {u"差劲", "cha4 jin4"}, {u"偏差", "pian1 cha1"}, {u"差距", "cha1 ju4"},
    {u"差异", "cha1 yi4"}, {u"误差", "wu4 cha1"}, {u"参差", "cen1 ci1"}, {u"爱好", "ai4 hao4"}, {u"好奇", "hao4 qi2"},
    {u"好客", "hao4 ke4"}, {u"嗜好", "shi4 hao4"}, {u"睡觉", "shui4 jiao4"}, {u"午觉", "wu3 jiao4"},
    {u"数落", "shu3 luo5"}, {u"数学", "shu4 xue2"}, {u"调查", "diao4 cha2"}, {u"调动", "diao4 dong4"},
    {u"声调", "sheng1 diao4"}, {u"调整", "tiao2 zheng3"}, {u"调皮", "tiao2 pi2"}, {u"空调", "kong1 tiao2"},
    {u"强调", "qiang2 diao4"}, {u"单调", "dan1 diao4"}, {u"调解", "tiao2 jie3"}, {u"传记", "zhuan4 ji4"},
    {u"自传", "zi4 zhuan4"}, {u"转动", "zhuan4 dong4"}, {u"转身", "zhuan3 shen1"}, {u"旋转", "xuan2 zhuan3"},
    {u"倒车", "dao4 che1"}, {u"倒霉", "dao3 mei2"}, {u"摔倒", "shuai1 dao3"}, {u"倒退", "dao4 tui4"},
    {u"倒影", "dao4 ying3"}, {u"倒闭", "dao3 bi4"}, {u"倒塌", "dao3 ta1"}, {u"颠倒", "dian1 dao3"},
    {u"模样", "mu2 yang4"}, {u"模板", "mu2 ban3"}, {u"模具", "mu2 ju4"}, {u"模范", "mo2 fan4"}, {u"模仿", "mo2 fang3"},
    {u"规模", "gui1 mo2"}, {u"模型", "mo2 xing2"}, {u"薄荷", "bo4 he5"}, {u"薄弱", "bo2 ruo4"}, {u"单薄", "dan1 bo2"},
    {u"薄饼", "bao2 bing3"}, {u"刻薄", "ke4 bo2"}, {u"剥削", "bo1 xue1"}, {u"剥夺", "bo1 duo2"}, {u"削弱", "xue1 ruo4"},
    {u"削减", "xue1 jian3"}, {u"塞车", "sai1 che1"}, {u"堵塞", "du3 se4"}, {u"闭塞", "bi4 se4"}, {u"边塞", "bian1 sai4"},
    {u"要塞", "yao4 sai4"}, {u"阻塞", "zu3 se4"}, {u"给予", "ji3 yu3"}, {u"补给", "bu3 ji3"}, {u"自给", "zi4 ji3"},
    {u"落后", "luo4 hou4"}, {u"落枕", "lao4 zhen3"}, {u"露面", "lou4 mian4"}, {u"露馅", "lou4 xian4"},
    {u"暴露", "bao4 lu4"}, {u"露天", "lu4 tian1"}, {u"揭露", "jie1 lu4"}, {u"勉强", "mian3 qiang3"},
    {u"倔强", "jue2 jiang4"}, {u"强迫", "qiang3 po4"}, {u"牵强", "qian1 qiang3"}, {u"强求", "qiang3 qiu2"},
    {u"反省", "fan3 xing3"}, {u"省份", "sheng3 fen4"}, {u"节省", "jie2 sheng3"}, {u"西藏", "xi1 zang4"},
    {u"宝藏", "bao3 zang4"}, {u"收藏", "shou1 cang2"}, {u"躲藏", "duo3 cang2"}, {u"处理", "chu3 li3"},
    {u"处分", "chu3 fen4"}, {u"处境", "chu3 jing4"}, {u"到处", "dao4 chu4"}, {u"处长", "chu4 zhang3"},
    {u"相处", "xiang1 chu3"}, {u"处罚", "chu3 fa2"}, {u"散步", "san4 bu4"}, {u"散文", "san3 wen2"},
    {u"松散", "song1 san3"}, {u"解散", "jie3 san4"}, {u"分散", "fen1 san4"}, {u"假期", "jia4 qi1"},
    {u"放假", "fang4 jia4"}, {u"请假", "qing3 jia4"}, {u"假如", "jia3 ru2"}, {u"假装", "jia3 zhuang1"},
    {u"寒假", "han2 jia4"}, {u"暑假", "shu3 jia4"}, {u"投降", "tou2 xiang2"}, {u"降落", "jiang4 luo4"},
    {u"朝代", "chao2 dai4"}, {u"朝气", "zhao1 qi4"}, {u"朝鲜", "chao2 xian3"}, {u"朝夕", "zhao1 xi1"},
    {u"正月", "zheng1 yue4"}, {u"奇数", "ji1 shu4"}, {u"曾孙", "zeng1 sun1"}, {u"曾经", "ceng2 jing1"},
    {u"首都", "shou3 du1"}, {u"都市", "du1 shi4"}, {u"效率", "xiao4 lv4"}, {u"率领", "shuai4 ling3"},
    {u"比率", "bi3 lv4"}, {u"草率", "cao3 shuai4"}, {u"坦率", "tan3 shuai4"}, {u"频率", "pin2 lv4"},
    {u"盛饭", "cheng2 fan4"}, {u"茂盛", "mao4 sheng4"}, {u"的确", "di2 que4"}, {u"目的", "mu4 di4"}, {u"湖泊", "hu2 po1"},
    {u"停泊", "ting2 bo2"}, {u"漂泊", "piao1 bo2"}, {u"尽管", "jin3 guan3"}, {u"尽量", "jin3 liang4"},
    {u"尽快", "jin3 kuai4"}, {u"尽力", "jin4 li4"}, {u"答应", "da1 ying5"}, {u"应该", "ying1 gai1"},
    {u"适应", "shi4 ying4"}, {u"担子", "dan4 zi5"}, {u"重担", "zhong4 dan4"}, {u"负担", "fu4 dan1"},
    {u"扁担", "bian3 dan5"}, {u"缝隙", "feng4 xi4"}, {u"裂缝", "lie4 feng4"}, {u"缝补", "feng2 bu3"},
    {u"缝纫", "feng2 ren4"}, {u"几乎", "ji1 hu1"}, {u"茶几", "cha2 ji1"}, {u"结巴", "jie1 ba5"}, {u"呕吐", "ou3 tu4"},
    {u"吐痰", "tu3 tan2"}, {u"喝彩", "he4 cai3"}, {u"吆喝", "yao1 he5"}, {u"暖和", "nuan3 huo5"}, {u"附和", "fu4 he4"},
    {u"搅和", "jiao3 huo5"}, {u"地壳", "di4 qiao4"}, {u"贝壳", "bei4 ke2"}, {u"记载", "ji4 zai3"}, {u"下载", "xia4 zai3"},
    {u"转载", "zhuan3 zai3"}, {u"载重", "zai4 zhong4"}, {u"折腾", "zhe1 teng5"}, {u"打折", "da3 zhe2"},
    {u"折本", "she2 ben3"}, {u"更正", "geng1 zheng4"}, {u"更换", "geng1 huan4"}, {u"蛮横", "man2 heng4"},
    {u"专横", "zhuan1 heng4"}, {u"横财", "heng4 cai2"}, {u"间隔", "jian4 ge2"}, {u"间断", "jian4 duan4"},
    {u"离间", "li2 jian4"}, {u"间谍", "jian4 die2"}, {u"将领", "jiang4 ling3"}, {u"大将", "da4 jiang4"},
    {u"角色", "jue2 se4"}, {u"角逐", "jue2 zhu2"}, {u"试卷", "shi4 juan4"}, {u"考卷", "kao3 juan4"},
    {u"答卷", "da2 juan4"}, {u"看守", "kan1 shou3"}, {u"看护", "kan1 hu4"}, {u"看家", "kan1 jia1"},
    {u"空闲", "kong4 xian2"}, {u"空白", "kong4 bai2"}, {u"填空", "tian2 kong4"}, {u"空隙", "kong4 xi4"},
    {u"有空", "you3 kong4"}, {u"抽空", "chou1 kong4"}, {u"累赘", "lei2 zhui5"}, {u"劳累", "lao2 lei4"},
    {u"积累", "ji1 lei3"}, {u"累计", "lei3 ji4"}, {u"连累", "lian2 lei3"}, {u"测量", "ce4 liang2"},
    {u"商量", "shang1 liang5"}, {u"打量", "da3 liang5"}, {u"淹没", "yan1 mo4"}, {u"没收", "mo4 shou1"},
    {u"埋没", "mai2 mo4"}, {u"沉没", "chen2 mo4"}, {u"闷热", "men1 re4"}, {u"沉闷", "chen2 men4"}, {u"纳闷", "na4 men4"},
    {u"石磨", "shi2 mo4"}, {u"磨坊", "mo4 fang2"}, {u"漂白", "piao3 bai2"}, {u"漂亮", "piao4 liang5"},
    {u"漂流", "piao1 liu2"}, {u"床铺", "chuang2 pu4"}, {u"店铺", "dian4 pu4"}, {u"铺张", "pu1 zhang1"},
    {u"屏息", "bing3 xi1"}, {u"屏幕", "ping2 mu4"}, {u"曝光", "bao4 guang1"}, {u"仆人", "pu2 ren2"}, {u"栖息", "qi1 xi1"},
    {u"一切", "yi1 qie4"}, {u"亲切", "qin1 qie4"}, {u"切磋", "qie1 cuo1"}, {u"亲家", "qing4 jia5"}, {u"歌曲", "ge1 qu3"},
    {u"弯曲", "wan1 qu1"}, {u"曲折", "qu1 zhe2"}, {u"猪圈", "zhu1 juan4"}, {u"羊圈", "yang2 juan4"},
    {u"圆圈", "yuan2 quan1"}, {u"色子", "shai3 zi5"}, {u"掉色", "diao4 shai3"}, {u"厦门", "xia4 men2"},
    {u"大厦", "da4 sha4"}, {u"扇动", "shan1 dong4"}, {u"扇子", "shan4 zi5"}, {u"少年", "shao4 nian2"},
    {u"少女", "shao4 nv3"}, {u"舍弃", "she3 qi4"}, {u"校舍", "xiao4 she4"}, {u"什锦", "shi2 jin3"}, {u"属于", "shu3 yu2"},
    {u"游说", "you2 shui4"}, {u"提防", "di1 fang5"}, {u"请帖", "qing3 tie3"}, {u"字帖", "zi4 tie4"},
    {u"服帖", "fu2 tie1"}, {u"妥帖", "tuo3 tie1"}, {u"恐吓", "kong3 he4"}, {u"吓唬", "xia4 hu5"},
    {u"相声", "xiang4 sheng5"}, {u"相貌", "xiang4 mao4"}, {u"照相", "zhao4 xiang4"}, {u"宰相", "zai3 xiang4"},
    {u"校对", "jiao4 dui4"}, {u"校订", "jiao4 ding4"}, {u"校正", "jiao4 zheng4"}, {u"上校", "shang4 xiao4"},
    {u"高兴", "gao1 xing4"}, {u"兴趣", "xing4 qu4"}, {u"兴奋", "xing1 fen4"}, {u"兴旺", "xing1 wang4"},
    {u"旋风", "xuan4 feng1"}, {u"咽喉", "yan1 hou2"}, {u"哽咽", "geng3 ye4"}, {u"吞咽", "tun1 yan4"},
    {u"要挟", "yao1 xie2"}, {u"钥匙", "yao4 shi5"}, {u"殷红", "yan1 hong2"}, {u"佣金", "yong4 jin1"},
    {u"晕倒", "yun1 dao3"}, {u"红晕", "hong2 yun4"}, {u"光晕", "guang1 yun4"}, {u"倾轧", "qing1 ya4"},
    {u"择菜", "zhai2 cai4"}, {u"选择", "xuan3 ze2"}, {u"高涨", "gao1 zhang3"}, {u"涨价", "zhang3 jia4"},
    {u"挣钱", "zheng4 qian2"}, {u"挣脱", "zheng4 tuo1"}, {u"中奖", "zhong4 jiang3"}, {u"中毒", "zhong4 du2"},
    {u"中肯", "zhong4 ken3"}, {u"中暑", "zhong4 shu3"}, {u"中意", "zhong4 yi4"}, {u"击中", "ji1 zhong4"},
    {u"命中", "ming4 zhong4"}, {u"种植", "zhong4 zhi2"}, {u"种地", "zhong4 di4"}, {u"耕种", "geng1 zhong4"},
    {u"作坊", "zuo1 fang5"}, {u"答理", "da1 li5"}, {u"可恶", "ke3 wu4"}, {u"厌恶", "yan4 wu4"}, {u"憎恶", "zeng1 wu4"},
    {u"仿佛", "fang3 fu2"}, {u"干净", "gan1 jing4"}, {u"干部", "gan4 bu4"}, {u"膀胱", "pang2 guang1"},
    {u"翅膀", "chi4 bang3"}, {u"背包", "bei1 bao1"}, {u"背负", "bei1 fu4"}, {u"背诵", "bei4 song4"},
    {u"投奔", "tou2 ben4"}, {u"绷带", "beng1 dai4"}, {u"秘鲁", "bi4 lu3"}, {u"开辟", "kai1 pi4"}, {u"复辟", "fu4 bi4"},
    {u"扁舟", "pian1 zhou1"}, {u"萝卜", "luo2 bo5"}, {u"人参", "ren2 shen1"}, {u"刹车", "sha1 che1"},
    {u"刹那", "cha4 na4"}, {u"古刹", "gu3 cha4"}, {u"汤匙", "tang1 chi2"}, {u"畜牧", "xu4 mu4"}, {u"牲畜", "sheng1 chu4"},
    {u"揣摩", "chuai3 mo2"}, {u"揣测", "chuai3 ce4"}, {u"创伤", "chuang1 shang1"}, {u"重创", "zhong4 chuang1"},
    {u"伺候", "ci4 hou5"}, {u"伺机", "si4 ji1"}, {u"积攒", "ji1 zan3"}, {u"单于", "chan2 yu2"}, {u"子弹", "zi3 dan4"},
    {u"弹琴", "tan2 qin2"}, {u"弹簧", "tan2 huang2"}, {u"炸弹", "zha4 dan4"}, {u"唠叨", "lao2 dao5"},
    {u"忖度", "cun3 duo2"}, {u"揣度", "chuai3 duo2"}, {u"囤积", "tun2 ji1"}, {u"牌坊", "pai2 fang1"},
    {u"染坊", "ran3 fang2"}, {u"胸脯", "xiong1 pu2"}, {u"果脯", "guo3 fu3"}, {u"冠军", "guan4 jun1"},
    {u"皇冠", "huang2 guan1"}, {u"冠心病", "guan4 xin1 bing4"}, {u"负荷", "fu4 he4"}, {u"计划", "ji4 hua4"},
    {u"划算", "hua2 suan4"}, {u"豁达", "huo4 da2"}, {u"豁免", "huo4 mian3"}, {u"会计", "kuai4 ji4"}, {u"缉拿", "ji1 na2"},
    {u"通缉", "tong1 ji1"}, {u"夹克", "jia1 ke4"}, {u"夹杂", "jia1 za2"}, {u"太监", "tai4 jian4"}, {u"咀嚼", "ju3 jue2"},
    {u"押解", "ya1 jie4"}, {u"禁受", "jin1 shou4"}, {u"劲敌", "jing4 di2"}, {u"强劲", "qiang2 jing4"},
    {u"使劲", "shi3 jin4"}, {u"干劲", "gan4 jin4"}, {u"拮据", "jie2 ju1"}, {u"细菌", "xi4 jun1"}, {u"勒索", "le4 suo3"},
    {u"勒紧", "lei1 jin3"}, {u"擂台", "lei4 tai2"}, {u"伎俩", "ji4 liang3"}, {u"撩拨", "liao2 bo1"},
    {u"笼罩", "long3 zhao4"}, {u"笼统", "long3 tong3"}, {u"鸟笼", "niao3 long2"}, {u"绿林", "lu4 lin2"},
    {u"论语", "lun2 yu3"}, {u"脉脉", "mo4 mo4"}, {u"埋怨", "man2 yuan4"}, {u"蔓延", "man4 yan2"}, {u"流氓", "liu2 mang2"},
    {u"蒙古", "meng3 gu3"}, {u"分泌", "fen1 mi4"}, {u"抹布", "ma1 bu4"}, {u"呢绒", "ni2 rong2"}, {u"弄堂", "long4 tang2"},
    {u"迫击炮", "pai3 ji1 pao4"}, {u"朴素", "pu3 su4"}, {u"蹊跷", "qi1 qiao1"}, {u"纤夫", "qian4 fu1"},
    {u"纤维", "xian1 wei2"}, {u"悄然", "qiao3 ran2"}, {u"雀斑", "que4 ban1"}, {u"丧事", "sang1 shi4"},
    {u"丧失", "sang4 shi1"}, {u"煞白", "sha4 bai2"}, {u"舌苔", "she2 tai1"}, {u"拓本", "ta4 ben3"},
    {u"开拓", "kai1 tuo4"}, {u"尾巴", "wei3 ba5"}, {u"巷道", "hang4 dao4"}, {u"参与", "can1 yu4"},
    {u"肮脏", "ang1 zang1"}, {u"心脏", "xin1 zang4"}, {u"内脏", "nei4 zang4"}, {u"油炸", "you2 zha2"},
    {u"爆炸", "bao4 zha4"}, {u"粘液", "nian2 ye4"}, {u"占卜", "zhan1 bu3"}, {u"症结", "zheng1 jie2"},
    {u"综合", "zong1 he2"}, {u"柏林", "bo2 lin2"}, {u"碉堡", "diao1 bao3"}, {u"堡垒", "bao3 lei3"}, {u"刨子", "bao4 zi5"},
    {u"胳臂", "ge1 bei5"}, {u"簸箕", "bo4 ji5"}, {u"颤抖", "chan4 dou3"}, {u"苏打", "su1 da2"}, {u"道观", "dao4 guan4"},
    {u"女红", "nv3 gong1"}, {u"糊弄", "hu4 nong5"}, {u"糊涂", "hu2 tu5"}, {u"骨朵", "gu1 duo5"},
};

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
};

// Orders each character's readings as the word list weighs them and finds the
// contexts in which its words read it otherwise than by its usual reading.
std::vector<std::vector<CONTEXT>> WordContexts(const WORDLIST& list, const std::string& variants,
                                               const std::vector<std::vector<WORD>>& modern,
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
      if (simple != e.word) forms.readings[simple][wordCodes] += weight;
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
    // A particle follows words of every kind: a neighbour tells its reading
    // only where a whole word says so, not pieces of sayings (不得好死 does
    // not make 写得好 dé), and the word before it only where the words the
    // particle needs say so (不了 liǎo, not 好了 for a song's title).
    const Particle* particle = std::find_if(std::begin(kParticles), std::end(kParticles),
                                            [&](const Particle& p) { return p.character == c; });
    if (particle != std::end(kParticles) && (most < 1.0 || (where == 1 && most < particle->before))) continue;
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
  // Readings that grammar tells and the list does not, after what its words
  // tell: 得 "must" after a person (我得走 wǒ děi zǒu), 只 the measure word
  // after a number or a pointing word (一只 yī zhī).
  for (const GrammarCONTEXT& g : kGrammarContexts) {
    std::vector<WORD>& r = readings[g.character - kFirst];
    const WORD code = DigitSyllable(g.reading);
    if (r.empty() || !code) continue;
    add(r, code);
    for (const char16_t* n = g.neighbours; *n; ++n)
      contexts[g.character - kFirst].push_back({0, code, std::u16string(1, *n), u""});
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

// The reading a word's weights prefer.
const std::vector<WORD>& Preferred(const std::map<std::vector<WORD>, double>& weights) {
  auto best = weights.begin();
  for (auto it = weights.begin(); it != weights.end(); ++it)
    if (it->second > best->second) best = it;
  return best->first;
}

// Whether the table reads the character at w[k] as the word does by its own
// design rather than by the list: 一 and 不 keep their own tone (the list
// writes the tone they take before the next syllable), and a doubled
// character keeps its tone where the list gives the second a neutral one.
bool ReadByDesign(const std::u16string& w, std::size_t k, const std::vector<WORD>& codes,
                  const std::vector<std::vector<WORD>>& readings) {
  const unsigned c = w[k];
  if (!IsIdeograph(c) || c == 0x4E00 || c == 0x4E0D || !codes[k] || readings[c - kFirst].empty()) return true;
  const WORD usual = readings[c - kFirst][0];
  const bool doubled = (k > 0 && w[k - 1] == c) || (k + 1 < w.size() && w[k + 1] == c);
  return doubled && (codes[k] & 0xFF) == (usual & 0xFF) && (codes[k] >> 8) / 5 == (usual >> 8) / 5 &&
         (codes[k] >> 8) % 5 == kNeutralTone;
}

// The mainland's readings of the words of kMainlandWords take the place of
// the list's.
void ReadAsTheMainland(WORDFORMS& forms) {
  for (const MainlandWORD& m : kMainlandWords) {
    std::vector<WORD> codes;
    std::istringstream in(m.readings);
    for (std::string syllable; in >> syllable;) codes.push_back(DigitSyllable(syllable));
    forms.readings[m.word] = {{codes, 1.0}};
  }
}

// Whole words as contexts: where a word of two or three characters would
// read one of its characters otherwise than the word list, the word's other
// characters become a context of that character, ahead of those of one
// neighbour. The words of three characters come first, so that a word of two
// inside them does not read them; of two words of the same characters
// (written and simplified forms that meet, or one word with two readings)
// the one that weighs most is read.
void AddWholeWords(const WORDFORMS& forms, std::vector<std::vector<WORD>>& readings,
                   std::vector<std::vector<CONTEXT>>& contexts) {
  std::vector<std::vector<CONTEXT>> added(kCount);
  for (const std::size_t length : {2u, 3u}) {
    std::vector<std::vector<WORD>> blocks(kCount);
    std::vector<bool> built(kCount, false);
    std::vector<std::vector<CONTEXT>> found(kCount);
    for (const auto& [w, weights] : forms.readings) {
      if (w.size() != length) continue;
      // A word the list reads two ways keeps what its neighbours tell where
      // that is one of its readings, whole: the list does not say which
      // reading is the usual one. Otherwise it reads the one that weighs most.
      const std::vector<WORD>& codes = Preferred(weights);
      std::vector<WORD> played(w.size(), 0);
      for (std::size_t k = 0; k < w.size(); ++k) {
        const unsigned i = w[k] - kFirst;
        if (!IsIdeograph(w[k]) || readings[i].empty()) continue;
        if (!built[i]) blocks[i] = ReadingBlock(readings[i], contexts[i]), built[i] = true;
        played[k] = BlockReading(blocks[i], w, k);
      }
      auto reads = [&](const std::vector<WORD>& r) {
        for (std::size_t k = 0; k < w.size(); ++k)
          if (!ReadByDesign(w, k, r, readings) && played[k] != (r[k] & 0x7F3F)) return false;
        return true;
      };
      if (weights.size() > 1 &&
          std::any_of(weights.begin(), weights.end(), [&](const auto& other) { return reads(other.first); }))
        continue;
      for (std::size_t k = 0; k < w.size(); ++k) {
        if (ReadByDesign(w, k, codes, readings) || played[k] == (codes[k] & 0x7F3F)) continue;
        const unsigned i = w[k] - kFirst;
        std::u16string before(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(k));
        std::reverse(before.begin(), before.end());
        found[i].push_back({weights.at(codes), codes[k], before, w.substr(k + 1)});
      }
    }
    for (int i = 0; i < kCount; ++i) {
      if (found[i].empty()) continue;
      std::stable_sort(found[i].begin(), found[i].end(),
                       [](const CONTEXT& a, const CONTEXT& b) { return a.votes > b.votes; });
      for (const CONTEXT& c : found[i])
        if (std::find(readings[i].begin(), readings[i].end(), c.code) == readings[i].end())
          readings[i].push_back(c.code);
      found[i].insert(found[i].end(), contexts[i].begin(), contexts[i].end());
      contexts[i] = std::move(found[i]);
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
      bool same = false;
      for (const auto& [codes, weight] : weights) {
        bool all = true;
        for (std::size_t k = 0; k < w.size() && all; ++k)
          all = ReadByDesign(w, k, codes, readings) || BlockReading(blocks[w[k] - kFirst], w, k) == (codes[k] & 0x7F3F);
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
      for (const char16_t u : w) {
        const unsigned c = u;
        if (c < 0x800) wrong += static_cast<char>(0xC0 | c >> 6), wrong += static_cast<char>(0x80 | (c & 0x3F));
        else wrong += static_cast<char>(0xE0 | c >> 12), wrong += static_cast<char>(0x80 | (c >> 6 & 0x3F)), wrong += static_cast<char>(0x80 | (c & 0x3F));
      }
      wrong += "\n";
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
  // dictionaries (kHanyuPinyin) and of the modern dictionary (kXHC1983).
  std::vector<std::vector<WORD>> readings(kCount), dictionary(kCount), modern(kCount);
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
    std::vector<WORD>& r = field == "kMandarin"   ? readings[cp - kFirst]
                           : field == "kXHC1983" ? modern[cp - kFirst]
                                                 : dictionary[cp - kFirst];
    if (field == "kMandarin" || field == "kHanyuPinyin" || field == "kXHC1983") {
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
  std::vector<std::vector<CONTEXT>> contexts(kCount);
  if (argc >= 5) {
    std::string variants;
    WORDLIST list;
    if (!ReadAll(argv[3], variants) || !ReadWordList(argv[4], list)) {
      std::fprintf(stderr, "qz_phontables: cannot read %s or %s\n", argv[3], argv[4]);
      return 1;
    }
    WORDFORMS forms;
    contexts = WordContexts(list, variants, modern, readings, forms);
    ReadAsTheMainland(forms);
    AddWholeWords(forms, readings, contexts);
    if (const char* report = std::getenv("QZ_PHONTABLES_REPORT")) ReportWords(forms, readings, contexts, report);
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
