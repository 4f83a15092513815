#include <gtest/gtest.h>

#include "platform/win32/Types.h"

TEST(Win32Types, WidthsMatchTheThirtyTwoBitDesign) {
  static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4);
  static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
  static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8);
}

TEST(Win32Types, MousePositionsUnpackSigned) {
  // A mouse message packs x in the low word and y in the high word; positions
  // left of or above a window arrive as negative 16-bit values.
  LPARAM lp = MAKELPARAM(-5, 300);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), 300);
  EXPECT_EQ(LOWORD(0x12345678u), 0x5678);
  EXPECT_EQ(HIWORD(0x12345678u), 0x1234);
}

TEST(Win32Types, ColourWordsKeepRedInTheLowByte) {
  COLORREF c = RGB(0x11, 0x22, 0x33);
  EXPECT_EQ(c, 0x00332211u);
  EXPECT_EQ(GetRValue(c), 0x11);
  EXPECT_EQ(GetGValue(c), 0x22);
  EXPECT_EQ(GetBValue(c), 0x33);
  EXPECT_EQ(PALETTERGB(1, 2, 3), 0x02030201u);
}
