/*
 * Converts between number texts and doubles independently of the process locale: reading goes
 * through strtod_l with a fixed "C" locale, writing through std::to_chars. ScriptParseNumber
 * handles white space and the sign and leaves the unsigned literal to ScriptScanDecimal, which
 * finds its end before converting it. The formatters write ordinary values in fixed notation and
 * trim them with StripZeros.
 */
#include "script/ScriptNumber.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "script/ScriptValue.h"

namespace {

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string StripZeros(std::string s) {
  // Only a text with a point is trimmed, so "100" keeps its zeros while "2.500000" becomes "2.5"
  // and "3.000000" becomes "3".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

std::size_t ScriptScanDecimal(const char* s, double& value) {
  const char* q = s;
  while (IsDigit(*q)) ++q;
  if (*q == '.') {
    ++q;
    while (IsDigit(*q)) ++q;
  }
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    // An exponent counts only if a digit follows: "2e+" uses one byte and leaves "e+" to the
    // caller.
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      q = e;
    }
  }
  std::string text(s, q);
  value = text.empty() ? 0.0 : strtod_l(text.c_str(), nullptr, CLocale());
  return static_cast<std::size_t>(q - s);
}

double ScriptParseNumber(const char* s) {
  const char* from = s;
  // White space as the C library reads it: blanks, line ends, form feeds.
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') {
    neg = *s == '-';
    ++s;
  }
  // The bytes looked at are work, and the digits are read twice (scanned,
  // then converted).
  if (!IsDigit(*s) && !(*s == '.' && IsDigit(s[1]))) {
    ScriptWorkPiece(static_cast<std::size_t>(s - from));
    return 0.0;
  }
  double v = 0;
  const std::size_t digits = ScriptScanDecimal(s, v);
  ScriptWorkPiece(static_cast<std::size_t>(s - from) + 2 * digits);
  return neg ? -v : v;
}

std::string ScriptFormatNumber(double d) {
  char buf[400];
  // NaN fails both comparisons and needs its own test. 2147483647 already prints as "2.14748e+09",
  // while -2147483648 still prints in full.
  if (d >= 2147483647.0 || d < -2147483648.0 || std::isnan(d)) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 16);
  return StripZeros(std::string(buf, r.ptr));
}

std::string ScriptFormatDefault(double d) {
  char buf[400];
  if (!std::isfinite(d)) {
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0";
  return StripZeros(std::string(buf, r.ptr));
}
