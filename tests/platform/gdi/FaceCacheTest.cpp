// The per-user file of face facts: every installed face answers the same
// whether its facts came from the font engine or from the file, a start with
// a good file opens no face, and a file that can't be trusted is ignored and
// written again.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/FaceFacts.h"
#include "tests/platform/gdi/FaceDump.h"

namespace fs = std::filesystem;

namespace {

std::string Engine() {
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Int a = 0, b = 0, c = 0;
  FT_Library_Version(lib, &a, &b, &c);
  FT_Done_FreeType(lib);
  return "FreeType " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FaceCache : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qz-facecache-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    if (const char* old = getenv("XDG_CACHE_HOME")) saved = old, hadSaved = true;
  }
  void TearDown() override {
    if (hadSaved) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    GdiResetForTests();
    fs::remove_all(root);
  }

  // A start: the faces scanned afresh with the cache in `folder`, and every
  // face's answers; `opened` says how many faces the font engine opened.
  std::string Start(const fs::path& folder, int* opened = nullptr) {
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    GdiResetForTests();
    GdiSurface surface;
    surface.Resize(8, 8);
    HDC dc = GdiCreateSurfaceDC(&surface);
    std::string answers = facedump::EveryFace(dc);
    if (opened) *opened = GdiOpenedFacesForTests();
    GdiDeleteSurfaceDC(dc);
    return answers;
  }

  fs::path root;
  std::string saved;
  bool hadSaved = false;
};

TEST_F(FaceCache, EveryFaceAnswersAsTheEngineReadsItAndAWarmStartOpensNone) {
  // No folder for the cache (its parent is a file): faces read through the
  // engine as they are used, as without any cache.
  Put(root / "file", {1});
  int opened = 0;
  const std::string engine = Start(root / "file" / "cache", &opened);
  ASSERT_GT(engine.size(), 1000u);
  EXPECT_GT(opened, 20);
  EXPECT_FALSE(fs::exists(root / "file" / "cache"));

  EXPECT_TRUE(Start(root / "c", &opened) == engine) << "cold start";
  EXPECT_GT(opened, 20);
  const fs::path file = root / "c" / "qzplayer" / "faces";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ((fs::status(file.parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);

  EXPECT_TRUE(Start(root / "c", &opened) == engine) << "warm start";
  EXPECT_EQ(opened, 0);
  // A warm start leaves the file as it was, and nothing else beside it.
  const std::vector<std::uint8_t> written = Bytes(file);
  Start(root / "c");
  EXPECT_EQ(Bytes(file), written);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(FaceCache, AFileNotToTrustIsIgnoredAndWrittenAgain) {
  const std::string engine = Engine();
  const std::string answers = Start(root / "good");
  const std::vector<std::uint8_t> good = Bytes(root / "good" / "qzplayer" / "faces");
  std::vector<GdiFaceCacheENTRY> entries;
  ASSERT_TRUE(GdiDecodeFaceCache(good.data(), good.size(), engine, entries));
  ASSERT_GT(entries.size(), 20u);

  // Entries whose facts are wrong, encoded whole and sound: only their keys
  // keep them from being used.
  auto wrongFacts = [&](const std::function<void(GdiFaceFileKEY&)>& key) {
    std::vector<GdiFaceCacheENTRY> e = entries;
    for (GdiFaceCacheENTRY& x : e) {
      key(x.key);
      x.facts.ascender += 700;
      x.facts.winAscent += 700;
      x.facts.panose[0] = 3;
      x.facts.unitsPerEm = 77;
    }
    return GdiEncodeFaceCache(engine, e);
  };
  std::vector<std::uint8_t> flipped = good, truncated(good.begin(), good.end() - 9), foreign = good;
  flipped[good.size() / 2] ^= 0x40;
  foreign[7] ^= 0x7F;
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a byte changed", flipped},
      {"cut short", truncated},
      {"empty", {}},
      {"another format", foreign},
      {"another engine's", GdiEncodeFaceCache(engine + "x", entries)},
      {"font files since changed (time)", wrongFacts([](GdiFaceFileKEY& k) { k.mtimeNsec ^= 1; })},
      {"font files since changed (size)", wrongFacts([](GdiFaceFileKEY& k) { k.size += 1; })},
      {"other faces of the files", wrongFacts([](GdiFaceFileKEY& k) { k.index += 1000; })},
      {"other files", wrongFacts([](GdiFaceFileKEY& k) { k.file += ".old"; })},
  };
  for (const auto& c : cases) {
    const fs::path folder = root / c.what;
    fs::create_directories(folder / "qzplayer");
    Put(folder / "qzplayer" / "faces", c.bytes);
    int opened = 0;
    EXPECT_TRUE(Start(folder, &opened) == answers) << c.what;
    EXPECT_GT(opened, 20) << c.what;
    // Written again: the next start trusts it and opens nothing.
    std::vector<std::uint8_t> again = Bytes(folder / "qzplayer" / "faces");
    std::vector<GdiFaceCacheENTRY> read;
    EXPECT_TRUE(GdiDecodeFaceCache(again.data(), again.size(), engine, read)) << c.what;
    EXPECT_TRUE(Start(folder, &opened) == answers) << c.what;
    EXPECT_EQ(opened, 0) << c.what;
  }
}

TEST_F(FaceCache, EntriesRoundTripAndDamageIsRefusedWhereverItFalls) {
  GdiFaceCacheENTRY a;
  a.key = {"/fonts/a.ttf", 2, 123456, 1700000000, 999999999};
  a.facts.opens = a.facts.hasOs2 = a.facts.hasPost = true;
  a.facts.unitsPerEm = 2048;
  a.facts.descender = -434;
  a.facts.bboxXMin = -1000000;
  a.facts.fsSelection = 0xFFFF;
  a.facts.familyClass = -32768;
  for (int i = 0; i < 10; ++i) a.facts.panose[i] = static_cast<std::uint8_t>(i + 2);
  GdiFaceCacheENTRY b;  // a face the engine could not open
  b.key = {"/fonts/b.pfb", 0, 9, -5, 0};
  const std::vector<GdiFaceCacheENTRY> entries = {a, b};
  const std::vector<std::uint8_t> bytes = GdiEncodeFaceCache("E 1", entries);
  std::vector<GdiFaceCacheENTRY> back;
  ASSERT_TRUE(GdiDecodeFaceCache(bytes.data(), bytes.size(), "E 1", back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].key == a.key && back[0].facts == a.facts);
  EXPECT_TRUE(back[1].key == b.key && back[1].facts == b.facts);
  EXPECT_FALSE(GdiDecodeFaceCache(bytes.data(), bytes.size(), "E 2", back));
  EXPECT_TRUE(back.empty());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> bad = bytes;
    bad[at] ^= 0x01;
    EXPECT_FALSE(GdiDecodeFaceCache(bad.data(), bad.size(), "E 1", back)) << at;
    EXPECT_FALSE(GdiDecodeFaceCache(bytes.data(), at, "E 1", back)) << at;
  }
}

}  // namespace
