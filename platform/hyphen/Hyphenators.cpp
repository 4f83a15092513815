// Hyphenation dictionaries through libhyphen.
#include "platform/hyphen/Hyphenators.h"

#include <hyphen.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Entry 0 is a null placeholder, so the language index picks its file without an offset. Indexes 1
// and 2 name the same file, yet each loads its own copy into its own slot.
const char* const kDictionaries[9] = {nullptr,           "hyph_en_US.dic", "hyph_en_US.dic", "hyph_de_DE.dic",
                                      "hyph_fr.dic",     "hyph_es_ES.dic", "hyph_pt_PT.dic", "hyph_it_IT.dic",
                                      "hyph_nl_NL.dic"};

struct LOADED {
  bool tried = false;
  HyphenDict* dict = nullptr;
  ~LOADED() {
    if (dict) hnj_hyphen_free(dict);
  }
};
LOADED g_loaded[9];

HyphenDict* Dictionary(int language) {
  // The range check must come first: index 0 would hand a null name to the string concatenation
  // below.
  if (language < 1 || language > 8) return nullptr;
  LOADED& l = g_loaded[language];
  // The flag is set before the load, so a dictionary that fails to load is tried once and the slot
  // then keeps answering null.
  if (!l.tried) {
    l.tried = true;
    const std::string path = std::string("/usr/share/hyphen/") + kDictionaries[language];
    l.dict = hnj_hyphen_load(path.c_str());
  }
  return l.dict;
}

// UTF-16 to lower-case UTF-8; starts[i] is the byte where unit i begins.
void ToUtf8(const WCHAR* word, int length, std::string& out, std::vector<int>& starts) {
  for (int i = 0; i < length; ++i) {
    unsigned c = word[i];
    // Capitals lie 32 below their small letters: 'A' (65) becomes 'a' (97) and 0xC4 becomes 0xE4.
    // 0xD7 is the multiplication sign and has no small form.
    if (c >= 'A' && c <= 'Z') c += 32;
    else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 32;
    // For the units of "für" the starts are 0, 1 and 3, because the second letter takes two bytes;
    // the entry after the loop adds the end, 4.
    starts.push_back(static_cast<int>(out.size()));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  starts.push_back(static_cast<int>(out.size()));
}

}  // namespace

bool HasNativeHyphenator(int language) { return Dictionary(language) != nullptr; }

int NativeHyphenate(int language, int* positions, const WCHAR* word, int length, int room) {
  HyphenDict* dict = Dictionary(language);
  if (!dict || length <= 1 || room <= 0) return 0;
  std::string utf8;
  std::vector<int> starts;
  ToUtf8(word, length, utf8, starts);
  // libhyphen asks for a mark buffer of the word's size plus 5.
  std::vector<char> hyphens(utf8.size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  if (hnj_hyphen_hyphenate2(dict, utf8.c_str(), static_cast<int>(utf8.size()), hyphens.data(), nullptr, &rep, &pos,
                            &cut) != 0)
    return 0;
  int count = 0;
  // A hyphen may stand after unit i when the last byte of unit i has an odd mark.
  for (int i = 0; i + 1 < length && count < room; ++i) {
    const int lastByte = starts[i + 1] - 1;
    if (lastByte >= 0 && (hyphens[lastByte] & 1)) positions[count++] = i + 1;
  }
  // The library allocates these arrays and the caller frees them. rep has one string slot for each
  // byte of the word, so the strings go before the array.
  if (rep) {
    for (std::size_t i = 0; i < utf8.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return count;
}
