/*
 * Pins system colours and edge metrics to fixed values, with no window or backend set up; an index
 * just past COLOR_INFOBK, or a negative one, must answer 0, which is also what black gives.
 */
#include <gtest/gtest.h>

#include "platform/user/User.h"

namespace {

TEST(UserSysColors, ClassicSchemeAndEdges) {
  struct Case {
    int index;
    COLORREF color;
  };
  const Case cases[] = {
      {COLOR_SCROLLBAR, RGB(192, 192, 192)}, {COLOR_WINDOW, RGB(255, 255, 255)},
      {COLOR_WINDOWTEXT, RGB(0, 0, 0)},      {COLOR_HIGHLIGHT, RGB(0, 0, 128)},
      {COLOR_BTNFACE, RGB(192, 192, 192)},   {COLOR_BTNSHADOW, RGB(128, 128, 128)},
      {COLOR_INFOBK, RGB(255, 255, 225)},    {COLOR_INFOBK + 1, 0},
      {-1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSysColor(c.index), c.color) << c.index;
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CYEDGE), 2);
}

}  // namespace
