#include "VariantTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// How many variant steps a regional form may lie from the ideograph it
// stands for (a simplified form reaches the region's form through its
// traditional one and that one's z-variant).
constexpr int kMaxSteps = 4;

}  // namespace

VariantMAP ReadUnihanVariants(const std::string& path, const std::string& field) {
  VariantMAP m;
  ForEachField(ReadText(path), {field}, [&](std::size_t, std::uint32_t c, const std::vector<std::uint32_t>& values) {
    if (!InRange(c)) return;
    for (std::uint32_t t : values)
      if (InRange(t)) m[c].push_back(t);
  });
  return m;
}

VariantMAP ReadRegionalVariants(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& sourceField) {
  VariantMAP out;
  std::vector<bool> sourced(kEntries, false);
  bool any = false;
  ForEachField(ReadText(sourcesPath), {sourceField}, [&](std::size_t, std::uint32_t c, const auto&) {
    if (!InRange(c)) return;
    sourced[c - kFirst] = true;
    any = true;
  });
  if (!any) return out;
  // The variant links of every character (also those beyond the table's
  // range, through which a chain may pass), field by field in the order of
  // preference.
  const std::vector<std::string> fields = {"kZVariant", "kTraditionalVariant", "kSemanticVariant",
                                           "kSpecializedSemanticVariant", "kSimplifiedVariant"};
  std::vector<std::map<std::uint32_t, std::vector<std::uint32_t>>> links(fields.size());
  ForEachField(ReadText(variantsPath), fields,
               [&](std::size_t f, std::uint32_t c, const std::vector<std::uint32_t>& values) {
                 std::vector<std::uint32_t>& l = links[f][c];
                 l.insert(l.end(), values.begin(), values.end());
               });
  auto isSourced = [&](std::uint32_t v) { return InRange(v) && sourced[v - kFirst]; };
  for (std::uint32_t c = kFirst; c <= kLast; ++c) {
    if (sourced[c - kFirst]) continue;
    // Breadth first through the links: the forms with a source at the
    // nearest step, in the order the links name them.
    std::vector<std::uint32_t> seen = {c}, level = {c}, forms;
    for (int step = 0; step < kMaxSteps && forms.empty() && !level.empty(); ++step) {
      std::vector<std::uint32_t> next;
      for (std::uint32_t x : level)
        for (const auto& field : links) {
          auto it = field.find(x);
          if (it == field.end()) continue;
          for (std::uint32_t v : it->second) {
            if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
            seen.push_back(v);
            next.push_back(v);
            if (isSourced(v)) forms.push_back(v);
          }
        }
      level = std::move(next);
    }
    if (!forms.empty()) out[c] = std::move(forms);
  }
  return out;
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
