// Locale-independent number texts of the script language.
#pragma once

#include <cstddef>
#include <string>

// Reads an unsigned decimal literal (digits, optional fraction, optional
// exponent) at s; answers the bytes used and the value (+inf on overflow).
std::size_t ScriptScanDecimal(const char* s, double& value);
// Reads the longest number at the start of s after white space (blanks,
// line ends; optional sign);
// 0 when there is none. No hex, no inf or nan.
double ScriptParseNumber(const char* s);
// PRINT's form of a double: "%g" beyond the 32-bit range, else "%.16f"
// without trailing zeros and point.
std::string ScriptFormatNumber(double d);
// INPUT's default text of a double: "%f" without trailing zeros and point.
std::string ScriptFormatDefault(double d);
