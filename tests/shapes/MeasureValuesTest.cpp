/*
 * Checks the conversion between stored whole numbers and the text shown for them, in both
 * directions. The tables pin down the rule that the shown figure is value * 100 / scale, written
 * with no more digits than it needs to read back, and that simple arithmetic is worked out while
 * reading. Zero scales, huge numbers and unreadable text have fixed results too. The last test
 * joins the two directions by parsing what was formatted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "shapes/MeasureValues.h"
#include "text/ExtMBCS.h"

namespace {

TEST(MeasureValues, Formatting) {
  struct Case {
    int value, scale;
    const char* text;
  };
  // 100 at scale 254 is 39.37 exactly. "39" would read back as 99.06, so 99, while "39.4" gives
  // 100.08, so 100: one fraction digit is enough.
  const Case cases[] = {
      {0, 1, "0"},          {0, 100, "0"},      {0, 254, "0"},       {0, 100000, "0"},
      {-7, 100, "-7"},      {100, 254, "39.4"}, {5, 1000, "0.5"},    {1, 3, "33"},
      {1, 10000, "0.01"},   {1234, 100, "1234"}, {-5, 1000, "-0.5"},
      // Three fraction digits would read back; the shown text is cut to two.
      {1, 100000, "0.00"},  {-1, 100000, "-0.00"},
      {INT_MIN, 100, "-2147483647"}, {INT_MAX, 100, "2147483647"},
      {5, 0, "0"},  // no display unit
      {1, -456, "0.2"}, {-4, -456, "-1"},  // a scale of the wrong sign shows by its size
  };
  for (const Case& t : cases)
    EXPECT_STREQ(FormatLength(t.value, t.scale), t.text) << t.value << " / " << t.scale;
  EXPECT_STREQ(FormatMeasure(1, 0.125), "0.1");
  EXPECT_STREQ(FormatMeasure(1, 0.001), "0.001");
  EXPECT_STREQ(FormatMeasure(3, 1.0 / 3), "1");
}

TEST(MeasureValues, Parsing) {
  struct Case {
    const char* text;
    int scale;
    int value;
  };
  // A division by zero or by something unreadable keeps the left value, whereas "2*x" becomes 0.
  // Results are clamped to plus or minus INT_MAX, so INT_MIN is not reached from either side.
  const Case cases[] = {
      {"2*3+1", 100, 7},      {"10/0", 100, 10},   {"abc", 100, 0},     {"5+x", 100, 5},
      {"3--2", 100, 5},       {"-7", 100, -7},     {"", 100, 0},        {" \t 12", 100, 12},
      {"1.7", 100, 2},        {".5", 100, 0},      {".", 100, 0},       {"8/2*3", 100, 12},
      {"1e3", 100, 1000},     {"7mm", 100, 7},     {"1-2-3", 100, -4},  {"4/x", 100, 4},
      {"2*x", 100, 0},        {"39.4", 254, 100},  {"1", 1000, 10},     {"12", 0, 0},
      {"1e300", 100, INT_MAX}, {"-1e300", 100, -INT_MAX},
      {"2000000000+2000000000", 100, INT_MAX},
  };
  for (const Case& t : cases)
    EXPECT_EQ(ParseLength(t.text, t.scale), t.value) << '"' << t.text << "\" / " << t.scale;
  EXPECT_EQ(ParseLength(nullptr, 100), 0);
  EXPECT_EQ(ParseLength(std::string(5000, '9').c_str(), 100), INT_MAX);
}

TEST(MeasureValues, FullWidthTextIsFolded) {
  // An ideographic space, then full-width "2*3" and "+", then "4".
  std::string text;
  for (WCHAR unit : {WCHAR{0x3000}, WCHAR{0xFF12}, WCHAR{0xFF0A}, WCHAR{0xFF13}, WCHAR{0xFF0B}}) {
    char bytes[4] = {};
    text.append(bytes, static_cast<std::size_t>(EncodeMultiByteChar(unit, bytes)));
  }
  text += "4";
  EXPECT_EQ(ParseLength(text.c_str(), 100), 10);
}

TEST(MeasureValues, UnitCallbackSeesEachNumber) {
  // Static because the lambda has no capture; cleared first so that a repeated run starts empty.
  static std::string seen;
  seen.clear();
  auto percentOfDouble = [](const char* text, int& flags, int& scale) {
    seen += text;
    seen += '|';
    flags |= kMeasurePercent;
    scale = 200;
  };
  // 250 % of 3, in a unit twice the display unit: 7.5 / 0.5 = 15.
  EXPECT_EQ(ParseMeasure("250*3+1", &ToInternalUnits, 100, percentOfDouble), 15);
  EXPECT_EQ(seen, "250*3+1|3+1|1|");
}

TEST(MeasureValues, FormattedLengthsReadBack) {
  for (int scale : {100, 254, 720}) {
    for (int value = -3000; value <= 3000; value += 7) {
      std::string text = FormatLength(value, scale);
      // At scale 720 one hundredth is only 0.072 units, so two fraction digits suffice for an
      // exact return.
      EXPECT_EQ(ParseLength(text.c_str(), scale), value) << text << " / " << scale;
    }
  }
}

}  // namespace
