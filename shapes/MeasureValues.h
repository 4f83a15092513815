// Measure values: lengths kept as integers in internal units and shown as
// decimal numbers in a display unit. The scale s says that s internal units
// make 100 display units. These are the measure fields' conversions of the
// editing side.
#pragma once

// The value in display units with at most two fraction digits, "-" before
// negative values, "0" for zero. The text lives in a shared buffer that the
// next call of FormatLength or FormatMeasure overwrites.
const char* FormatLength(int value, int scale);
// The decimal text of magnitude * factor with the fewest fraction digits
// (0 to 4) that reads back to magnitude; same shared buffer.
const char* FormatMeasure(int magnitude, double factor);

// Converts a term's value with the scale into internal units.
using MeasureCONVERT = int (*)(double value, int scale);
// Called before each number with the number's text, the term's flags and the
// scale; may change both. Flag 2 marks the term as a percentage.
using MeasureUNIT = void (*)(const char* text, int& flags, int& scale);

constexpr int kMeasurePercent = 2;

// trunc(value / (100 / scale) + 0.4).
int ToInternalUnits(double value, int scale);
// Decimal numbers joined by "*" and "/" into terms, terms joined by "+" and
// "-"; parsing stops at the first term that does not begin with a number.
int ParseMeasure(const char* text, MeasureCONVERT convert, int scale, MeasureUNIT unit);
int ParseLength(const char* text, int scale);
