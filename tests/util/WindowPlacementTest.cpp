/*
 * Checks the centring arithmetic on plain rectangles, without creating a window, so the screen
 * size can be chosen freely.
 */
#include <gtest/gtest.h>

#include "util/WindowPlacement.h"

namespace {

RECT Rect(int left, int top, int right, int bottom) {
  RECT r = {left, top, right, bottom};
  return r;
}

TEST(CenteredPosition, CentresAndKeepsInsideTheScreen) {
  struct Case {
    const char* what;
    RECT window, owner;
    int screenWidth, screenHeight;
    int x, y;
  } cases[] = {
      // w = 201, h = 101 (right - left + 1): 400 - 100 = 300, 300 - 50 = 250.
      {"over the owner", Rect(0, 0, 200, 100), Rect(200, 100, 600, 500), 1024, 768, 300, 250},
      {"wider than the screen", Rect(0, 0, 2000, 100), Rect(0, 0, 1024, 768), 1024, 768, 0, 334},
      {"past the right edge", Rect(0, 0, 200, 100), Rect(900, 0, 1100, 100), 1024, 768, 823, 0},
      {"past the left edge", Rect(0, 0, 200, 100), Rect(-300, 300, -100, 400), 1024, 768, 0, 300},
      {"odd sizes round toward zero", Rect(0, 0, 2, 2), Rect(-1, -1, 0, 0), 1024, 768, 0, 0},
      {"exactly at the limit", Rect(0, 0, 99, 99), Rect(0, 0, 1900, 100), 1000, 768, 900, 0},
  };
  // Past the right edge, the owner's middle is 1000 and half of 201 is 100, so x would be 900; it
  // is held to 1024 - 201 = 823. For a window wider than the screen that limit is negative, and
  // the left edge at 0 wins.
  for (const Case& c : cases) {
    POINT p = CenteredPosition(c.window, c.owner, c.screenWidth, c.screenHeight);
    EXPECT_EQ(c.x, p.x) << c.what;
    EXPECT_EQ(c.y, p.y) << c.what;
  }
}

}  // namespace
