/*
 * Checks how code page 936 bytes, 16-bit text and font codes convert into each other, how the
 * multi-byte string helpers treat two-byte characters, and how a code page module is bound. The
 * conversions depend on the globally bound module, so the fixture binds the 936 module before each
 * of its tests and resets it afterwards. The plain tests at the end bind a changed copy and reset
 * it themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/System.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/MbString.h"

namespace {

class ExtMBCSTEST : public ::testing::Test {
 protected:
  void SetUp() override { BindCodePageModule(GetCodePage936Module()); }
  void TearDown() override { ResetCodePageModule(); }
};

std::u16string Decode(const std::string& bytes, int count = 64) {
  // Filling with 0xEEEE keeps stray zeros out, so the string built below ends only at a zero the
  // conversion wrote.
  std::vector<WCHAR> out(static_cast<size_t>(count) + 1, 0xEEEE);
  MultiByteToText(out.data(), bytes.c_str(), count);
  return std::u16string(out.data());
}

TEST_F(ExtMBCSTEST, EscapeForms) {
  // The escape results here fit base + (b1 - 0x21) * 222 + (b2 - 0x21), with base 0 after 0x80 and
  // 0x5000 after 0xFF: FF E3 7D gives 0x5000 + 194 * 222 + 92 = 0xF898. For 80 21 21 the sum is 0,
  // which ends the string before abc.
  EXPECT_EQ(Decode("\x80\x21\x21" "abc"), u"");
  EXPECT_EQ(Decode("\x80\x21\x22"), std::u16string(1, 0x0001));
  EXPECT_EQ(Decode("\xFF\x21\x21"), std::u16string(1, 0x5000));
  EXPECT_EQ(Decode("\xFF\xE3\x7D"), std::u16string(1, 0xF898));
  // 0x80 before a byte outside 33..127 is a native two-byte character.
  EXPECT_EQ(Decode("\x80\x20x").size(), 2u);
  EXPECT_EQ(Decode("\x80\xA1x").size(), 2u);
  // GBK: U+554A is B0 A1.
  EXPECT_EQ(Decode("\xB0\xA1"), std::u16string(1, 0x554A));
}

TEST_F(ExtMBCSTEST, CutShortCharactersNeverReadPastTheEnd) {
  // Each case is a separate heap block ending exactly at its terminator.
  for (const char* text : {"\xB0", "\xFF", "\xFF\x21", "\x80\x21", "a\xB0"}) {
    size_t n = std::strlen(text) + 1;
    // The block has no spare byte, so a memory checker such as AddressSanitizer can catch a read
    // beyond the terminator.
    std::unique_ptr<char[]> block(new char[n]);
    std::memcpy(block.get(), text, n);
    WCHAR out[8];
    MultiByteToText(out, block.get(), 8);
    EXPECT_NE(TextLength(out), 0) << text;
  }
}

TEST_F(ExtMBCSTEST, DestinationLimits) {
  WCHAR out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  MultiByteToText(out, "abc", 0);
  EXPECT_EQ(out[0], 1);
  MultiByteToText(out, "abc", 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Decode("abcde", 4), u"abc");
  char bytes[8];
  const WCHAR two[] = {0x554A, 0x554A, 0};
  // The limit counts bytes and includes the terminator: 3 holds one two-byte character and the
  // zero, so the second character is dropped whole.
  TextToMultiByte(bytes, two, 3);
  EXPECT_STREQ(bytes, "\xB0\xA1");
  std::memset(bytes, 1, sizeof bytes);
  TextToMultiByte(bytes, two, 0);
  EXPECT_EQ(bytes[0], 1);
}

TEST_F(ExtMBCSTEST, EveryUnitRoundTrips) {
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    WCHAR in[2] = {static_cast<WCHAR>(u), 0};
    char bytes[8];
    TextToMultiByte(bytes, in, sizeof bytes);
    WCHAR out[4];
    MultiByteToText(out, bytes, 4);
    ASSERT_EQ(out[0], u) << std::hex << u;
    ASSERT_EQ(out[1], 0) << std::hex << u;
    DWORD code = TextToCodePage(static_cast<WCHAR>(u));
    if (code >= 0x100 && code < 0x10000) {
      ASSERT_EQ(CodePageToText(code), u);
    }
  }
}

TEST_F(ExtMBCSTEST, StringHelpers) {
  EXPECT_LT(MbStrICmp("abc", "ABD"), 0);
  EXPECT_EQ(MbStrICmp("Hello", "hELLO"), 0);
  // As a signed byte 0xB0 is -80, below 'a' at 97; taken unsigned, as 176, it would sort after it.
  EXPECT_LT(MbStrICmp("\xB0\xA1", "a"), 0);
  EXPECT_EQ(MbStrNICmp("abcX", "ABCy", 3), 0);
  // The byte after an equal lead byte is compared exactly, never folded,
  // and a two-byte character counts two bytes against the bound.
  EXPECT_NE(MbStrICmp("\x81" "a", "\x81" "A"), 0);
  EXPECT_EQ(MbStrICmp("\x81" "A" "b", "\x81" "A" "B"), 0);
  EXPECT_EQ(MbStrNICmp("\x81" "Ax", "\x81" "Ay", 2), 0);
  EXPECT_NE(MbStrNICmp("\x81" "Ax", "\x81" "Ay", 3), 0);
  EXPECT_LT(MbStrNICmp("a", "b", 0), 0) << "the first position is always compared";
  // "\" as a GBK trail byte never matches.
  const char text[] = "\x81\x5C\\x";
  // The array holds 81 5C 5C 78, so the 5C at offset 1 belongs to the pair and both searches must
  // stop at offset 2.
  EXPECT_EQ(MbStrChr(text, '\\'), text + 2);
  EXPECT_EQ(MbStrRChr(text, '\\'), text + 2);
  EXPECT_EQ(MbStrChr(text, 'q'), nullptr);
  char upper[] = "a\x81zb";
  MbStrUpr(upper);
  EXPECT_STREQ(upper, "A\x81zB");
  char folded[32];
  FoldToHalfWidth(folded, "\xA1\xA1\xA3\xB1\xA3\xB2");  // ideographic space, full-width 1 and 2
  EXPECT_STREQ(folded, "12");
  FoldToHalfWidth(folded, "  \xA1\xA1 ");
  EXPECT_STREQ(folded, "");
  EXPECT_EQ(TextLength(nullptr), 0);
  const WCHAR empty[] = {0};
  EXPECT_EQ(TextCompare(empty, empty), 0);
  const WCHAR a[] = {'a', 'B', 0}, b[] = {'A', 'b', 0};
  EXPECT_EQ(TextICompare(a, b), 0);
  EXPECT_NE(TextCompare(a, b), 0);
  WCHAR buffer[8];
  TextCopy(buffer, a);
  TextAppend(buffer, b);
  EXPECT_EQ(TextLength(buffer), 4);
}

}  // namespace

#include "render/FontMBCS.h"
#include "text/MultiByteFont.h"

namespace {

TEST_F(ExtMBCSTEST, FontCodeConversion) {
  const BYTE* out = MultiByteToFontCode("A\xB0\xA1z");
  EXPECT_EQ(out[0], 'A');
  DWORD code = CharToFontCode(0x554A);
  int len = code >= 0x10000 ? 3 : code >= 0x100 ? 2 : 1;
  DWORD got = 0;
  // Codes are stored high byte first, in as many bytes as the value needs.
  for (int i = 0; i < len; ++i) got = got << 8 | out[1 + i];
  EXPECT_EQ(got, code);
  EXPECT_EQ(out[1 + len], 'z');
  EXPECT_EQ(out[2 + len], 0);
  // A text longer than the buffer is cut at a whole code.
  std::string longText(20000, 'x');
  const BYTE* cut = MultiByteToFontCode(longText.c_str());
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(cut)), size_t(kFontConvertBufferSize - 1));
}

}  // namespace

namespace {

BYTE g_leads[128];

TEST(CodePageModule, ModuleLeadTableReplacesTheBuiltIn) {
  for (BYTE& b : g_leads) b = 1;
  g_leads[0x7F] = 3;
  g_leads[0x10] = 9;  // out of range: treated as two bytes
  // Changing a copy leaves the shared 936 module as it was for the other tests.
  CodePageMODULE module = *GetCodePage936Module();
  module.LeadBytes = g_leads;
  BindCodePageModule(&module);
  EXPECT_EQ(LeadByteTABLE[0x01], 1);
  EXPECT_EQ(LeadByteTABLE[0x10], 2);
  // With single-byte leads, 0xB0 is one character of its own.
  WCHAR out[4];
  MultiByteToText(out, "\xB0" "A", 4);
  // Were 0xB0 still a lead byte, it would take the A as its second byte and this slot would not
  // hold it.
  EXPECT_EQ(out[1], 'A');
  ResetCodePageModule();
  EXPECT_EQ(LeadByteTABLE[0x01], 2);
  EXPECT_EQ(GetCodePageModule(), nullptr);
}

DWORD g_startUpVersion = 0;

TEST(CodePageModule, StartUpHookGetsThePlatformVersion) {
  CodePageMODULE module = *GetCodePage936Module();
  module.StartUp = [](DWORD version) { g_startUpVersion = version; };
  BindCodePageModule(&module);
  EXPECT_EQ(g_startUpVersion, GetVersion());
  EXPECT_NE(g_startUpVersion, 0u);
  ResetCodePageModule();
}

}  // namespace
