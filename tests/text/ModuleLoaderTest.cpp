/*
 * Builds driver module files in memory, sound or damaged, and checks how the loader relocates,
 * zero-fills or refuses them. ModuleIMAGE::Build lays the file out, Parse passes it to
 * ParseDriverModule, and the result is a prefix in the caller's buffer plus a body block that
 * Block releases. The loader keeps its last error globally, so the damage cases reset it before
 * each parse. The last test reads real files, through a path or an open handle, and binds the code
 * page module by file name.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <vector>

#include "render/ModuleLoader.h"
#include "tests/support/TitleWriter.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"

using namespace qztest;

namespace {

constexpr DWORD kKind = 0x19661028;

struct ModuleIMAGE {
  DWORD kind = kKind;
  DWORD zeroFill = 0;
  // Image offset of the first chained word; 0 means there is no chain.
  DWORD chainHead = 0;
  std::vector<DWORD> table;
  std::vector<BYTE> image;
  DWORD signature = kDriverModuleSignature;
  long sizeDelta = 0;  // added to the stated image size

  // Six little-endian words come first, 24 bytes, then the table, then the image; two table
  // entries and a 40-byte image make 24 + 8 + 40 = 72 bytes.
  std::vector<BYTE> Build() const {
    std::vector<BYTE> f;
    auto put = [&](DWORD v) {
      for (int i = 0; i < 4; ++i) f.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    put(signature);
    put(kind);
    put(static_cast<DWORD>(static_cast<long>(image.size()) + sizeDelta));
    put(zeroFill);
    put(static_cast<DWORD>(table.size()));
    put(chainHead);
    for (DWORD t : table) put(t);
    f.insert(f.end(), image.begin(), image.end());
    return f;
  }
};

// The top byte is widened before its shift, because a value of 0x80 or more shifted by 24 does not
// fit an int.
DWORD WordAt(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
void SetWord(std::vector<BYTE>& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

struct Freed {
  void operator()(void* p) const { FreeDriverModule(p); }
};
using Block = std::unique_ptr<void, Freed>;

Block Parse(const ModuleIMAGE& m, int prefixSize, BYTE* prefix, int extra = 0) {
  std::vector<BYTE> f = m.Build();
  return Block(ParseDriverModule(f.data(), f.size(), "test.idr", kKind, prefixSize, extra, prefix));
}

TEST(ModuleLoader, TableChainAndPrefixFixups) {
  ModuleIMAGE m;
  m.image.assign(16 + 24, 0);
  SetWord(m.image, 4, 20);              // prefix word naming image offset 20
  SetWord(m.image, 16, 24);             // body word: offset 24
  SetWord(m.image, 28, 32 | 36 << 16);  // chain: offset 32, next link 36
  SetWord(m.image, 36, 16);             // last link: offset 16, next 0
  m.table = {4, 16};
  m.chainHead = 28;
  m.zeroFill = 8;
  BYTE prefix[16];
  Block block = Parse(m, 16, prefix);
  ASSERT_TRUE(block);
  auto* body = static_cast<BYTE*>(block.get());
  DWORD base = DriverModuleBase(block.get(), 16);
  EXPECT_EQ(WordAt(prefix + 4), base + 20);
  // Fix-ups name image offsets, which count the 16 prefix bytes, so image offset 16 is body + 0,
  // 28 is body + 12 and 36 is body + 20.
  EXPECT_EQ(WordAt(body + 0), base + 24);
  EXPECT_EQ(WordAt(body + 12), base + 32);
  EXPECT_EQ(WordAt(body + 20), base + 16);
  // The 40-byte image leaves 24 body bytes, so the 8 zero-filled ones are 24 to 31.
  for (int i = 24; i < 32; ++i) EXPECT_EQ(body[i], 0);

  // Without a prefix buffer the prefix fix-up changes nothing.
  Block plain = Parse(m, 16, nullptr);
  EXPECT_TRUE(plain);
}

TEST(ModuleLoader, UnchangedWithoutFixupsAndZeroFillOnly) {
  ModuleIMAGE m;
  m.image = {1, 2, 3, 4, 5, 6, 7, 8};
  Block block = Parse(m, 4, nullptr);
  ASSERT_TRUE(block);
  EXPECT_EQ(std::memcmp(block.get(), m.image.data() + 4, 4), 0);
  ModuleIMAGE z;
  z.image.assign(256, 0xAB);
  z.zeroFill = 32;
  BYTE prefix[256];
  Block zeros = Parse(z, 256, prefix);
  ASSERT_TRUE(zeros);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<BYTE*>(zeros.get())[i], 0);
  EXPECT_EQ(prefix[255], 0xAB);
}

TEST(ModuleLoader, MalformedModulesAreRefused) {
  ModuleIMAGE good;
  good.image.assign(64, 0);
  // A fix-up is a four-byte word, so 60 is the last offset that fits in 64 bytes; 61 and 62 in the
  // cases below run past the end, and 14 covers bytes 14 to 17, across the prefix end at 16.
  good.table = {60};
  good.chainHead = 0;
  struct Case {
    const char* what;
    std::function<void(ModuleIMAGE&)> damage;
  };
  std::vector<Case> cases = {
      {"wrong signature", [](ModuleIMAGE& m) { m.signature = 1; }},
      {"wrong kind", [](ModuleIMAGE& m) { m.kind = 0x021B53CA; }},
      {"image larger than the file", [](ModuleIMAGE& m) { m.sizeDelta = 1; }},
      {"table fix-up past the image", [](ModuleIMAGE& m) { m.table = {61}; }},
      {"table fix-up across the prefix end", [](ModuleIMAGE& m) { m.table = {14}; }},
      {"chain head in the prefix", [](ModuleIMAGE& m) { m.chainHead = 8; }},
      {"chain past the image", [](ModuleIMAGE& m) { m.chainHead = 62; }},
      {"chain cycle", [](ModuleIMAGE& m) {
         // Word 20 links to 24 and word 24 back to 20, so a walk that waits for a zero link would
         // never end.
         m.chainHead = 20;
         SetWord(m.image, 20, 24u << 16);
         SetWord(m.image, 24, 20u << 16);
       }},
      {"too many table fix-ups", [](ModuleIMAGE& m) { m.table.assign(8193, 20); }},
      {"image smaller than the prefix", [](ModuleIMAGE& m) { m.image.resize(8); m.table.clear(); }},
  };
  for (auto& c : cases) {
    ModuleIMAGE m = good;
    c.damage(m);
    ResetLoaderError();
    BYTE prefix[16] = {};
    Block block = Parse(m, 16, prefix);
    EXPECT_FALSE(block) << c.what;
    EXPECT_EQ(GetLoaderErrorCode(), -2) << c.what;
    EXPECT_STREQ(GetLoaderErrorText(), "Illegal device driver format!") << c.what;
    // A refused module must leave the caller's prefix buffer untouched, not half filled.
    for (BYTE b : prefix) ASSERT_EQ(b, 0) << c.what;
  }
  std::vector<BYTE> file = good.Build();
  // The whole file is 24 + 4 + 64 = 92 bytes, and each shorter length from 0 to 91 must be
  // refused.
  for (size_t cut = 0; cut < file.size(); ++cut)
    EXPECT_EQ(ParseDriverModule(file.data(), cut, "t", kKind, 16, 0, nullptr), nullptr);
  ModuleIMAGE big = good;
  // Added to the 48 body bytes in 32 bits, this size would wrap to 32, so it has to be refused as
  // lack of memory rather than allocated small.
  big.zeroFill = 0xFFFFFFF0;
  ResetLoaderError();
  EXPECT_FALSE(Parse(big, 16, nullptr));
  EXPECT_EQ(GetLoaderErrorCode(), -3);
  EXPECT_STREQ(GetLoaderErrorText(), "Not Enough Memory!");
}

TEST(ModuleLoader, FilesAndTheCodePageModule) {
  ResetLoaderError();
  EXPECT_EQ(LoadDriverModule("/no/such/dir/x.idr", kKind, 256, 0, nullptr), nullptr);
  EXPECT_EQ(GetLoaderErrorCode(), -1);
  EXPECT_STREQ(GetLoaderErrorText(), "Unable to open file /no/such/dir/x.idr!");

  // A path argument from 1 to 255 is an open handle, read from where it
  // stands and closed by the loader.
  {
    ModuleIMAGE m;
    m.image.assign(300, 0x5A);
    m.image[260] = 0x11;
    std::vector<BYTE> file = m.Build();
    std::vector<BYTE> lead = {'j', 'u', 'n', 'k'};
    lead.insert(lead.end(), file.begin(), file.end());
    std::string folder = MakeTempFolder("handle");
    ASSERT_TRUE(WriteHostFile(folder + "/m.idr", lead));
    int fd = ::open((folder + "/m.idr").c_str(), O_RDONLY);
    ASSERT_GT(fd, 0);
    ASSERT_LE(fd, 255);
    // Skips the junk; a loader that rewound the handle would find it in place of the signature.
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    BYTE prefix[256];
    Block block(LoadDriverModule(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(fd)), kKind, 256, 0,
                                 prefix));
    ASSERT_NE(block, nullptr) << GetLoaderErrorText();
    EXPECT_EQ(static_cast<const BYTE*>(block.get())[4], 0x11);
    EXPECT_EQ(prefix[0], 0x5A);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the loader closes the handle";
    // A closed handle does not open.
    EXPECT_EQ(LoadDriverModule(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(fd)), kKind, 256, 0, nullptr),
              nullptr);
    EXPECT_EQ(GetLoaderErrorCode(), -1);
    std::filesystem::remove_all(folder);
  }

  // The module file the build writes binds the native code page 936.
  std::string module = std::string(QZ_BINARY_DIR) + "/bin/" + kCodePage936FileName;
  ASSERT_TRUE(std::filesystem::exists(module));
  ResetCodePageModule();
  EXPECT_EQ(LoadCodePageModule(module.c_str()), 1);
  EXPECT_EQ(GetCodePageModule(), GetCodePage936Module());
  ResetCodePageModule();

  // A well-formed module under another name has no implementation.
  std::string folder = MakeTempFolder("mod");
  // The contents are identical, so only the file name can make this load fail.
  std::filesystem::copy_file(module, folder + "/other.cpm");
  EXPECT_EQ(LoadCodePageModule((folder + "/other.cpm").c_str()), 0);
  EXPECT_EQ(GetCodePageModule(), nullptr);
  // A damaged module file under the right name is refused.
  std::vector<BYTE> bytes = ReadHostFile(module);
  // Byte 5 lies in the second header word, the kind, so the file is refused for a wrong kind.
  bytes[5] ^= 1;
  ASSERT_TRUE(WriteHostFile(folder + "/" + kCodePage936FileName, bytes));
  EXPECT_EQ(LoadCodePageModule((folder + "/" + kCodePage936FileName).c_str()), 0);
  EXPECT_EQ(GetLoaderErrorCode(), -2);
  std::filesystem::remove_all(folder);
}

}  // namespace
