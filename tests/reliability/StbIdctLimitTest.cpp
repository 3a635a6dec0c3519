// The coefficient bound of the standard decoder's IDCT guard against stb's
// own scalar IDCT: the blocks that drive each output to its extreme, at the
// bound, stay inside 32 bits (under UBSan an overflow ends the test).
#include <gtest/gtest.h>

#include <cmath>

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_SIMD
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "develop/pssdk/StbPrelude.h"
#include <stb_image.h>

#include "develop/pssdk/StbJpegLoad.h"

TEST(StbIdctLimit, WorstBlocksAtTheLimitStayInRange) {
  // Row r of the first pass gathers coefficient k with the sign of
  // cos((2r + 1) k pi / 16); the second pass combines the eight columns with
  // any signs.
  const double pi = std::acos(-1.0);
  for (int r = 0; r < 8; ++r) {
    for (int signs = 0; signs < 256; ++signs) {
      short block[64];
      for (int k = 0; k < 8; ++k) {
        const int basis = std::cos((2 * r + 1) * k * pi / 16) > 0 ? 1 : -1;
        for (int c = 0; c < 8; ++c)
          block[8 * k + c] = short(kIdctLimit * basis * ((signs >> c) & 1 ? -1 : 1));
      }
      ASSERT_TRUE(IdctInputInRange(block));
      stbi_uc out[64];
      stbi__idct_block(out, 8, block);
    }
  }
}

TEST(StbIdctLimit, GuardRefusesABlockPastTheLimit) {
  for (int at : {0, 1, 8, 63}) {
    for (int sign : {1, -1}) {
      short block[64] = {};
      block[at] = short(sign * kIdctLimit);
      EXPECT_TRUE(IdctInputInRange(block)) << at;
      block[at] = short(sign * (kIdctLimit + 1));
      EXPECT_FALSE(IdctInputInRange(block)) << at;
    }
  }
}
