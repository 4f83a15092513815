// Writes the hyphenation module files of the program folder: relocatable
// modules of the hyphenation kind whose interface block (two words: the
// host's string table, the hyphenation function) is filled by the native
// implementation registered under the same file name.
// Usage: qz_hypgen <output folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSignature = 0x57CA48CC;
constexpr uint32_t kHyphenKind = 0x02E58068;

void Put(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteModule(const std::string& path, const char* language) {
  constexpr uint32_t kPrefix = 256;
  std::vector<uint8_t> image(kPrefix, 0);
  std::snprintf(reinterpret_cast<char*>(image.data()), 64, "hyphenation %s", language);
  image[128] = static_cast<uint8_t>(kPrefix);
  image[129] = static_cast<uint8_t>(kPrefix >> 8);
  Put(image, 0);
  Put(image, 0);
  image.insert(image.end(), language, language + std::strlen(language) + 1);
  std::vector<uint8_t> file;
  Put(file, kSignature);
  Put(file, kHyphenKind);
  Put(file, static_cast<uint32_t>(image.size()));
  Put(file, 0);    // zero fill
  Put(file, 1);    // one table fix-up: the block word of the descriptor
  Put(file, 0);    // no chained fix-ups
  Put(file, 128);
  file.insert(file.end(), image.begin(), image.end());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qz_hypgen <output folder>\n");
    return 2;
  }
  static const char* const kModules[][2] = {{"english.hyp", "english"}, {"germany.hyp", "german"},
                                            {"french.hyp", "french"},   {"spanish.hyp", "spanish"},
                                            {"portugue.hyp", "portuguese"}, {"italian.hyp", "italian"},
                                            {"dutch.hyp", "dutch"}};
  for (const auto& m : kModules)
    if (!WriteModule(std::string(argv[1]) + "/" + m[0], m[1])) {
      std::fprintf(stderr, "qz_hypgen: cannot write %s\n", m[0]);
      return 1;
    }
  return 0;
}
