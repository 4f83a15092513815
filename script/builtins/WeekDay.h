#pragma once

#include <cstdint>

// 0 Sunday to 6 Saturday of a proleptic Gregorian date; -1 when the date is
// not valid.
std::int32_t ScriptWeekDay(std::int32_t year, std::int32_t month, std::int32_t day);
