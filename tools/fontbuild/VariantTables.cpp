#include "VariantTables.h"

#include <algorithm>
#include <cstdio>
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

VariantMAP ReadUnihanVariants(const std::string& path, const std::string& field) {
  VariantMAP m;
  std::istringstream in(ReadText(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, key;
    if (!(ls >> code >> key) || key != field || code.size() < 3) continue;
    std::uint32_t c = static_cast<std::uint32_t>(std::stoul(code.substr(2), nullptr, 16));
    if (!InRange(c)) continue;
    std::string v;
    while (ls >> v) {
      if (v.size() < 3 || v[0] != 'U') continue;
      std::uint32_t t = static_cast<std::uint32_t>(std::stoul(v.substr(2, v.find('<') - 2), nullptr, 16));
      if (InRange(t)) m[c].push_back(t);
    }
  }
  return m;
}

VariantMAP ReadRegionalVariants(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& sourceField) {
  VariantMAP out;
  std::vector<bool> sourced(kEntries, false);
  bool any = false;
  std::istringstream in(ReadText(sourcesPath));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, key;
    if (!(ls >> code >> key) || key != sourceField || code.size() < 3 || code[0] != 'U') continue;
    const std::uint32_t c = static_cast<std::uint32_t>(std::stoul(code.substr(2), nullptr, 16));
    if (!InRange(c)) continue;
    sourced[c - kFirst] = true;
    any = true;
  }
  if (!any) return out;
  static const char* const kFields[] = {"kZVariant", "kTraditionalVariant", "kSemanticVariant",
                                        "kSpecializedSemanticVariant", "kSimplifiedVariant"};
  std::vector<VariantMAP> fields;
  for (const char* f : kFields) fields.push_back(ReadUnihanVariants(variantsPath, f));
  for (std::uint32_t c = kFirst; c <= kLast; ++c) {
    if (sourced[c - kFirst]) continue;
    std::vector<std::uint32_t> forms;
    for (const VariantMAP& m : fields) {
      auto it = m.find(c);
      if (it == m.end()) continue;
      for (std::uint32_t v : it->second) {
        if (v != c && sourced[v - kFirst] && std::find(forms.begin(), forms.end(), v) == forms.end())
          forms.push_back(v);
      }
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
