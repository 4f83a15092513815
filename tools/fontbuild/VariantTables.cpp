#include "VariantTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifdef QZ_HAVE_BZIP2
#include <bzlib.h>
#endif

namespace {

constexpr std::uint32_t kFirst = 0x4E00;
constexpr std::uint32_t kLast = 0x9FA5;
constexpr std::size_t kEntries = kLast - kFirst + 1;

bool InRange(std::uint32_t c) { return c >= kFirst && c <= kLast; }

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole text of the data file; Debian ships it compressed with bzip2.
std::string ReadText(const std::string& path) {
  if (!EndsWith(path, ".bz2")) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string text;
#ifdef QZ_HAVE_BZIP2
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  int err = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&err, f, 0, 0, nullptr, 0);
  char buffer[1 << 16];
  while (err == BZ_OK) {
    int n = BZ2_bzRead(&err, bz, buffer, sizeof buffer);
    if ((err == BZ_OK || err == BZ_STREAM_END) && n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  if (err != BZ_STREAM_END) {
    std::fprintf(stderr, "fontbuild: %s is damaged; no variants from it\n", path.c_str());
    text.clear();
  }
  BZ2_bzReadClose(&err, bz);
  std::fclose(f);
#else
  std::fprintf(stderr, "fontbuild: built without bzip2; %s not read\n", path.c_str());
#endif
  return text;
}

}  // namespace

namespace {

// The code point of a "U+XXXX" (or "U+XXXX<source") token; 0 when it is none.
std::uint32_t CodeOf(const std::string& token) {
  if (token.size() < 3 || token[0] != 'U' || token[1] != '+') return 0;
  return static_cast<std::uint32_t>(std::strtoul(token.c_str() + 2, nullptr, 16));
}

// Every line of the data whose field is one of `fields`: the field's index,
// the character and the values, for each character anywhere in Unicode.
template <typename VISIT>
void ForEachField(const std::string& text, const std::vector<std::string>& fields, VISIT visit) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::uint32_t> values;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, key;
    if (!(ls >> code >> key)) continue;
    const auto it = std::find(fields.begin(), fields.end(), key);
    const std::uint32_t c = CodeOf(code);
    if (it == fields.end() || c == 0) continue;
    values.clear();
    std::string v;
    while (ls >> v)
      if (const std::uint32_t t = CodeOf(v)) values.push_back(t);
    visit(static_cast<std::size_t>(it - fields.begin()), c, values);
  }
}

// Each character of the table's range that has a value in `field` of a
// Unihan file ("U+4E2A\tkIRG_KSource\tK2-2129"), with the value.
template <typename VISIT>
void ForEachSource(const std::string& text, const std::string& field, VISIT visit) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string code, key, value;
    if (!(ls >> code >> key >> value) || key != field) continue;
    const std::uint32_t c = CodeOf(code);
    if (InRange(c)) visit(c, value);
  }
}

// How many variant steps a regional form may lie from the ideograph it
// stands for (a simplified form reaches the region's form through its
// traditional one and that one's z-variant).
constexpr int kMaxSteps = 4;

}  // namespace

std::string UnihanFileBeside(const std::string& variantsPath, const char* name) {
  std::string path = variantsPath;
  if (const std::size_t at = path.rfind("Unihan_Variants"); at != std::string::npos)
    path.replace(at, std::strlen("Unihan_Variants"), name);
  return path;
}

VariantMAP ReadUnihanVariants(const std::string& path, const std::string& field) {
  VariantMAP m;
  ForEachField(ReadText(path), {field}, [&](std::size_t, std::uint32_t c, const std::vector<std::uint32_t>& values) {
    if (!InRange(c)) return;
    for (std::uint32_t t : values)
      if (InRange(t)) m[c].push_back(t);
  });
  return m;
}

namespace {

// The Japanese forms of traditional characters where Japan writes a simpler
// one (經 経, 對 対, 關 関), as pairs: the variant data links few of them.
constexpr char16_t kJapaneseForms[] =
    u"對対發発經経樣様關関實実從従兒児氣気總総圖図邊辺覺覚讓譲單単應応兩両說説國国學学會会來来體体萬万與与當当點点數数寫写區区條条將将聲声變変擔担黨党"
    u"廣広歸帰舊旧劍剣檢検驗験險険圓円價価惡悪壓圧圍囲醫医榮栄營営衞衛驛駅櫻桜假仮畫画擴拡樂楽歡歓觀観擧挙曉暁勳勲徑径輕軽繼継鷄鶏藝芸縣県獻献權権顯顕"
    u"恆恒號号濟済齋斎雜雑參参慘惨贊賛殘残絲糸辭辞濕湿壽寿收収澁渋獸獣縱縦處処敍叙燒焼乘乗剩剰疊畳孃嬢觸触寢寝眞真盡尽粹粋醉酔穗穂隨随髓髄樞枢靜静竊窃"
    u"專専淺浅戰戦踐践錢銭潛潜雙双壯壮爭争莊荘裝装藏蔵臟臓屬属續続墮堕帶帯滯滞擇択澤沢膽胆團団斷断彈弾遲遅晝昼蟲虫鑄鋳廳庁徵徴聽聴鎭鎮轉転傳伝燈灯盜盗"
    u"稻稲鬪闘德徳獨独讀読屆届貳弐惱悩腦脳廢廃拜拝賣売麥麦髮髪拔抜蠻蛮祕秘濱浜拂払佛仏竝並辨弁瓣弁辯弁舖舗寶宝飜翻每毎滿満默黙譯訳藥薬豫予餘余譽誉搖揺"
    u"謠謡賴頼亂乱覽覧龍竜獵猟綠緑壘塁勵励禮礼隸隷靈霊齡齢戀恋爐炉勞労樓楼灣湾亞亜啞唖爲為壹壱隱隠鹽塩奧奥歐欧毆殴溫温穩穏壞壊懷懐繪絵殼殻嶽岳卷巻陷陥"
    u"寬寛僞偽戲戯犧犠據拠峽峡挾挟狹狭驅駆惠恵揭掲溪渓螢蛍擊撃缺欠儉倹圈圏硏研嚴厳效効鑛鉱黑黒碎砕齊斉劑剤册冊棧桟蠶蚕齒歯釋釈肅粛緖緒稱称證証奬奨狀状"
    u"淨浄釀醸愼慎晉晋攝摂纖繊禪禅搜捜插挿巢巣騷騒增増卽即臺台瀧滝癡痴敕勅遞逓鐵鉄繩縄霸覇晚晩甁瓶倂併步歩豐豊沒没彌弥淚涙曆暦歷歴郞郎祿禄錄録稅税";

// A region's main standard, whose characters are the forms that region
// writes: the first level of JIS X 0208 (rows 16 to 47, "J0-3021".."J0-4F7E"),
// KS X 1001 ("K0-"). The region's other sources also hold old, rare and
// simplified forms (个 is in the second JIS level, 国 in KS X 1002).
bool IsMainSource(const std::string& source, bool japanese) {
  if (japanese)
    return source.size() >= 5 && source.compare(0, 3, "J0-") == 0 &&
           std::strtoul(source.substr(3, 2).c_str(), nullptr, 16) < 0x50;
  return source.compare(0, 3, "K0-") == 0;
}

}  // namespace

VariantMAP ReadRegionalVariants(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& sourceField) {
  VariantMAP out;
  // Korea writes the traditional forms; Japan its own simpler forms of many.
  const bool japanese = sourceField == "kIRG_JSource";
  std::vector<bool> sourced(kEntries, false), main(kEntries, false);
  bool any = false;
  const std::string sourcesText = ReadText(sourcesPath);
  ForEachSource(sourcesText, sourceField, [&](std::uint32_t c, const std::string& value) {
    sourced[c - kFirst] = true;
    main[c - kFirst] = IsMainSource(value, japanese);
    any = true;
  });
  if (!any) return out;
  // The variant links of every character (also those beyond the table's
  // range, through which a chain may pass), field by field in the order of
  // preference.
  const std::vector<std::string> fields = {"kZVariant", "kTraditionalVariant", "kSemanticVariant",
                                           "kSpecializedSemanticVariant", "kSimplifiedVariant"};
  enum { kZ, kTraditional, kSemantic, kSpecialized, kSimplified };
  using LINKS = std::map<std::uint32_t, std::vector<std::uint32_t>>;
  std::vector<LINKS> links(fields.size());
  const std::string variants = ReadText(variantsPath);
  ForEachField(variants, fields, [&](std::size_t f, std::uint32_t c, const std::vector<std::uint32_t>& values) {
    std::vector<std::uint32_t>& l = links[f][c];
    l.insert(l.end(), values.begin(), values.end());
  });
  // Semantic variants that two dictionaries or more give ("U+842C<kLau,
  // kMatthews"), and those that are one character's two glyphs (kHKGlyph):
  // the same character written two ways, not a character of related meaning.
  LINKS agreed, twoDictionaries;
  {
    std::istringstream in(variants);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string code, key, v;
      if (!(ls >> code >> key) || key != "kSemanticVariant") continue;
      const std::uint32_t c = CodeOf(code);
      while (ls >> v) {
        const std::size_t lt = v.find('<');
        if (lt == std::string::npos) continue;
        const std::string by = v.substr(lt + 1);
        const bool glyph = by.find("kHKGlyph") != std::string::npos;
        const bool two = std::count(by.begin(), by.end(), ',') >= 1;
        if (glyph || two) agreed[c].push_back(CodeOf(v));
        if (two && !glyph) twoDictionaries[c].push_back(CodeOf(v));
      }
    }
  }
  // One character's forms that the variant data does not link but Morohashi's
  // dictionary numbers alike, the others with a prime ("21684" 產, "21684'"
  // 産; "42564" 靑, "42564'" 青): Japan and Korea write 産, Korea 靑, and the
  // simplified 产 reaches them only through its traditional 產. A prime also
  // numbers characters that the dictionary lacks after a neighbour (謊
  // "35850", 謹 "35850'"; 剣 剤; 抛 抜): only forms of one radical and one
  // stroke count, on one page of the Hanyu Da Zidian, and which no
  // standard of Japan or Korea, nor GB 2312 or the first plane of CNS 11643,
  // holds both of (氯 氰), and that the Kangxi dictionary does not place at
  // one position (氘 気, both put there as characters it lacks), are one
  // character's.
  std::map<std::uint32_t, std::string> shape;
  std::map<std::uint32_t, unsigned> regions;
  {
    std::istringstream in(sourcesText);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string code, key, value;
      if (!(ls >> code >> key >> value)) continue;
      if (key == "kRSUnicode" || key == "kTotalStrokes") shape[CodeOf(code)] += value + " ";
      if (key == "kIRG_JSource") regions[CodeOf(code)] |= 1;
      if (key == "kIRG_KSource") regions[CodeOf(code)] |= 2;
      if (key == "kIRG_GSource" && value.compare(0, 3, "G0-") == 0) regions[CodeOf(code)] |= 4;
      if (key == "kIRG_TSource" && value.compare(0, 3, "T1-") == 0) regions[CodeOf(code)] |= 8;
    }
  }
  LINKS sameEntry;
  {
    std::map<std::string, std::vector<std::uint32_t>> entries;
    std::map<std::uint32_t, std::string> kangXi;
    std::istringstream in(ReadText(UnihanFileBeside(variantsPath, "Unihan_DictionaryIndices")));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string code, key, v;
      if (!(ls >> code >> key)) continue;
      if (key == "kIRGHanyuDaZidian" && ls >> v) shape[CodeOf(code)] += v.substr(0, 5);
      if (key == "kIRGKangXi" && ls >> v) kangXi[CodeOf(code)] = v;
      if (key != "kMorohashi") continue;
      while (ls >> v) entries[v.substr(0, v.find('\''))].push_back(CodeOf(code));
    }
    for (const auto& [entry, forms] : entries)
      for (std::uint32_t a : forms)
        for (std::uint32_t b : forms)
          if (a != b && shape[a] == shape[b] && !(regions[a] & regions[b]) && kangXi[a] != kangXi[b])
            sameEntry[a].push_back(b);
  }
  LINKS japaneseForms;
  if (japanese)
    for (const char16_t* p = kJapaneseForms; p[0] && p[1]; p += 2) japaneseForms[p[0]].push_back(p[1]);
  auto linked = [](const LINKS& l, std::uint32_t c, std::uint32_t v) {
    auto it = l.find(c);
    return it != l.end() && std::find(it->second.begin(), it->second.end(), v) != it->second.end();
  };
  // Breadth first through the links: the forms that `wanted` accepts at the
  // nearest step, in the order the links name them.
  auto nearest = [](std::uint32_t c, const std::vector<const LINKS*>& through, auto wanted) {
    std::vector<std::uint32_t> seen = {c}, level = {c}, forms;
    for (int step = 0; step < kMaxSteps && forms.empty() && !level.empty(); ++step) {
      std::vector<std::uint32_t> next;
      for (std::uint32_t x : level)
        for (const LINKS* field : through) {
          auto it = field->find(x);
          if (it == field->end()) continue;
          for (std::uint32_t v : it->second) {
            if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
            seen.push_back(v);
            next.push_back(v);
            if (wanted(v)) forms.push_back(v);
          }
        }
      level = std::move(next);
    }
    return forms;
  };
  auto isSourced = [&](std::uint32_t v) { return InRange(v) && sourced[v - kFirst]; };
  auto isMain = [&](std::uint32_t v) { return InRange(v) && main[v - kFirst]; };
  std::vector<const LINKS*> close = {&links[kZ], &links[kTraditional], &agreed, &sameEntry, &links[kSimplified]};
  if (japanese) close.insert(close.begin(), &japaneseForms);
  std::vector<const LINKS*> all = {&sameEntry};
  for (const LINKS& l : links) all.push_back(&l);
  for (std::uint32_t c = kFirst; c <= kLast; ++c) {
    // A simplified form (one with a traditional form other than itself)
    // that the region's sources list is its own form only in the region's
    // main standard; in Korea not even there where it is a glyph of its
    // traditional form by two dictionaries (万 萬, 点 點; not 后 後, 面 麵).
    std::vector<std::uint32_t> traditional;
    if (auto it = links[kTraditional].find(c); it != links[kTraditional].end())
      for (std::uint32_t t : it->second)
        if (t != c) traditional.push_back(t);
    if (sourced[c - kFirst]) {
      bool own = traditional.empty() || main[c - kFirst];
      // A form that the region lists only beside its main standard, whose
      // glyph variant the main standard holds, is written in that variant
      // (黑 黒, 晚 晩, 吴 呉 in Japan; 研 硏, 脱 脫 in Korea).
      if (own && !main[c - kFirst])
        if (auto it = links[kZ].find(c); it != links[kZ].end())
          for (std::uint32_t z : it->second) own = own && !isMain(z);
      if (own && !japanese)
        for (std::uint32_t t : traditional) own = own && !linked(twoDictionaries, c, t);
      if (own) continue;
    }
    // The nearest form of the main standard along the links that join one
    // character's forms, else the nearest with any source along all links.
    std::vector<std::uint32_t> forms = nearest(c, close, isMain);
    if (forms.empty()) forms = nearest(c, all, isSourced);
    if (!forms.empty()) out[c] = std::move(forms);
  }
  return out;
}

VariantMAP ReadTraditionalForms(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& frequenciesPath) {
  VariantMAP m = ReadUnihanVariants(variantsPath, "kTraditionalVariant");
  std::vector<bool> common(kEntries, false);
  ForEachSource(ReadText(sourcesPath), "kIRG_TSource", [&](std::uint32_t c, const std::string& value) {
    common[c - kFirst] = value.compare(0, 3, "T1-") == 0;
  });
  // How common each character is in traditional texts: 1 most, 5 least,
  // 6 for a character the data does not rank.
  std::vector<int> rank(kEntries, 6);
  ForEachSource(ReadText(frequenciesPath), "kFrequency", [&](std::uint32_t c, const std::string& value) {
    rank[c - kFirst] = std::atoi(value.c_str());
  });
  for (auto& [c, forms] : m) {
    auto self = std::find(forms.begin(), forms.end(), c);
    if (self == forms.end() || forms.size() < 2) continue;
    // The other forms, the most common first (当: 當, not 噹).
    forms.erase(self);
    std::stable_sort(forms.begin(), forms.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return rank[a - kFirst] < rank[b - kFirst]; });
    // The character itself before them where it is a common traditional
    // character that no other form outranks (家 before 傢, 致 before 緻, 面
    // before 麵; 只, which the data does not rank, before 隻), after them
    // otherwise (后 after 後, 于 after 於, 几 after 幾).
    const int own = rank[c - kFirst];
    const bool first = common[c - kFirst] && (own <= rank[forms[0] - kFirst] || own == 6);
    forms.insert(first ? forms.begin() : forms.end(), c);
  }
  return m;
}

bool WriteVariantTable(const std::string& path, const VariantMAP& variants) {
  std::vector<std::uint16_t> words(kEntries);
  std::vector<std::uint16_t> lists;
  for (std::size_t i = 0; i < kEntries; ++i) {
    std::uint32_t c = kFirst + static_cast<std::uint32_t>(i);
    auto it = variants.find(c);
    if (it == variants.end() || it->second.empty()) {
      words[i] = static_cast<std::uint16_t>(c);
    } else if (it->second.size() == 1 || lists.size() + it->second.size() > 0x4DFF) {
      words[i] = static_cast<std::uint16_t>(it->second[0]);
    } else {
      words[i] = static_cast<std::uint16_t>(lists.size());
      for (std::size_t k = 0; k < it->second.size(); ++k) {
        std::uint16_t v = static_cast<std::uint16_t>(it->second[k] - kFirst);
        if (k + 1 == it->second.size()) v |= 0x8000;
        lists.push_back(v);
      }
    }
  }
  words.insert(words.end(), lists.begin(), lists.end());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (std::uint16_t w : words) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    ok = ok && std::fwrite(b, 1, 2, f) == 2;
  }
  return std::fclose(f) == 0 && ok;
}
