/*
 * Checks that FitSize shrinks a picture into a box with its proportions kept, and leaves it alone
 * when it already fits.
 */
#include <gtest/gtest.h>

#include "imagelib/FitSize.h"

TEST(FitSize, NeverEnlargesAndKeepsTheAspect) {
  const struct {
    // A limit of 0 leaves that side free. For 3 x 1000 in 100 x 100 the width would be 0.3, so it
    // is raised to 1.
    int32_t maxW, maxH, w, h, wantW, wantH;
  } cases[] = {{0, 0, 640, 480, 640, 480},       {320, 320, 640, 480, 320, 240},
               {2000, 2000, 640, 480, 640, 480}, {1, 1, 640, 10, 1, 1},
               {400, 0, 1600, 1200, 400, 300},   {0, 0, 0, 480, 0, 0},
               {100, 100, 3, 1000, 1, 100}};
  for (const auto& c : cases) {
    const FittedSize s = FitSize(c.maxW, c.maxH, c.w, c.h);
    EXPECT_EQ(c.wantW, s.width) << "FitSize(" << c.maxW << ", " << c.maxH << ", " << c.w << ", "
                                << c.h << ")";
    EXPECT_EQ(c.wantH, s.height) << "FitSize(" << c.maxW << ", " << c.maxH << ", " << c.w << ", "
                                 << c.h << ")";
  }
}
