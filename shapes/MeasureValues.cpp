#include "shapes/MeasureValues.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "text/MbString.h"

namespace {

// One sign byte, then the text.
char g_measureText[64];

constexpr long long kFractionUnit = 100000000;
// Half a unit of the last digit for 0..4 fraction digits, in 1/100000000.
constexpr long long kHalfDigit[5] = {50000000, 5000000, 500000, 50000, 5000};
// Fractions below these get leading zeros, for 2..4 digits.
constexpr long long kPadLimit[5] = {0, 0, 10, 100, 1000};

// Reads a decimal number as the C library's strtod does in the "C" locale,
// whatever locale the process runs in. Nothing read gives 0 and end = text.
double ReadNumber(const char* text, const char** end) {
  double value = 0;
  auto result = std::from_chars(text, text + std::strlen(text), value);
  if (result.ec == std::errc::invalid_argument) {
    *end = text;
    return 0;
  }
  if (result.ec == std::errc::result_out_of_range) value = HUGE_VAL;
  *end = result.ptr;
  return value;
}

int ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void NoUnit(const char*, int&, int&) {}

}  // namespace

const char* FormatMeasure(int magnitude, double factor) {
  char* text = g_measureText + 1;
  // The digits below are those of a magnitude: a negative factor (a display
  // scale stored with the wrong sign) scales by its size.
  factor = std::fabs(factor);
  double v = static_cast<double>(magnitude) * factor;
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) {
    std::strcpy(text, "0");
    return text;
  }
  long long whole = static_cast<long long>(v);
  auto fraction = static_cast<long long>((v - static_cast<double>(whole)) * kFractionUnit);
  for (int i = 0; i < 5; ++i) {
    long long e = fraction + kHalfDigit[i];
    long long shown = whole;
    if (e >= kFractionUnit) {
      e -= kFractionUnit;
      shown = whole + 1;
    }
    int n = std::snprintf(text, sizeof g_measureText - 1, "%lld", shown);
    if (i >= 1) {
      long long q = e / (2 * kHalfDigit[i]);
      if (q != 0) {
        text[n++] = '.';
        if (i >= 2)
          for (long long p = q; p < kPadLimit[i]; p *= 10) text[n++] = '0';
        std::snprintf(text + n, sizeof g_measureText - 1 - static_cast<size_t>(n), "%lld", q);
      }
    }
    const char* end;
    double back = ReadNumber(text, &end) / factor + 0.4;
    if (std::isfinite(back) && static_cast<long long>(back) == magnitude) break;
  }
  return text;
}

const char* FormatLength(int value, int scale) {
  if (scale == 0) {
    // No display unit: nothing can be shown in it.
    g_measureText[0] = 0;
    std::strcpy(g_measureText + 1, "0");
    return g_measureText + 1;
  }
  bool negative = value < 0;
  // The magnitude of INT_MIN does not fit; one unit less is shown.
  int magnitude = negative ? (value == INT_MIN ? INT_MAX : -value) : value;
  FormatMeasure(magnitude, 100.0 / scale);
  g_measureText[0] = negative ? '-' : 0;
  if (char* point = std::strchr(g_measureText + 1, '.'); point && std::strlen(point + 1) > 2)
    point[3] = 0;
  return negative ? g_measureText : g_measureText + 1;
}

int ToInternalUnits(double value, int scale) {
  if (scale == 0) return 0;
  return ClampToInt(std::trunc(value / (100.0 / scale) + 0.4));
}

int ParseMeasure(const char* text, MeasureCONVERT convert, int scale, MeasureUNIT unit) {
  if (!text || !convert) return 0;
  if (!unit) unit = &NoUnit;
  // Every character may grow to three bytes; the fold keeps 200 of them.
  char folded[604];
  FoldToHalfWidth(folded, text);
  const char* p = folded;
  long long sum = 0;
  bool negative = false;
  while (*p) {
    bool termNegative = negative;
    if (*p == '-') {
      termNegative = !termNegative;
      ++p;
    }
    if (!(IsDigit(*p) || (*p == '.' && IsDigit(p[1])))) break;
    int flags = 0;
    int termScale = scale;
    unit(p, flags, termScale);
    const char* end;
    double value = ReadNumber(p, &end);
    p = end;
    while (*p == '*' || *p == '/') {
      char op = *p++;
      unit(p, flags, termScale);
      double operand = ReadNumber(p, &end);
      p = end;
      if (op == '*')
        value *= operand;
      else if (operand != 0)
        value /= operand;
    }
    if (flags & kMeasurePercent) value *= 0.01;
    long long term = convert(value, termScale);
    sum += termNegative ? -term : term;
    if (*p != '+' && *p != '-') break;
    negative = *p == '-';
    ++p;
  }
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

int ParseLength(const char* text, int scale) {
  return ParseMeasure(text, &ToInternalUnits, scale, &NoUnit);
}
