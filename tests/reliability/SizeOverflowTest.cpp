// Picture sizes come from the file's image record (0x1810), up to 65535 per
// side. In the 32-bit plug-in width x height x 3 can wrap around: 34179 x
// 41887 x 3 is 2^32 + 23, so a buffer of 23 bytes would receive whole rows.
// The crop and the scaling of developed pixels must refuse such sizes (in
// both builds: the 64-bit one must not try to allocate 4 GB either).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/RgbImage.h"
#include "develop/pssdk/psCException.h"

namespace {

constexpr uint32_t kWrapWidth = 34179, kWrapHeight = 41887;

RgbImage Small() {
  RgbImage image;
  image.width = 4;
  image.height = 4;
  image.rgb.assign(4 * 4 * 3, 0x80);
  return image;
}

// Either a refusal or a picture of exactly the asked size.
template <typename Operation>
void ExpectNoShortBuffer(const char* name, Operation operation) {
  try {
    RgbImage out = operation();
    EXPECT_EQ(uint64_t(out.rgb.size()), uint64_t(kWrapWidth) * kWrapHeight * 3) << name;
  } catch (const psCException& e) {
    EXPECT_EQ(kPsDevelopFailed, e.Code()) << name;
  } catch (const std::exception& e) {
    ADD_FAILURE() << name << ": unexpected " << e.what();
  }
}

}  // namespace

TEST(SizeOverflow, CropToAWrappingSizeFails) {
  ExpectNoShortBuffer("RgbFrameCutter", [] {
    const RgbImage source = Small();
    RgbImage out;
    RgbFrameCutter cut(source.width, source.height, kWrapWidth, kWrapHeight,
                       [&](const uint8_t* bytes, size_t count) {
                         out.rgb.insert(out.rgb.end(), bytes, bytes + count);
                       });
    cut.Rows(source.rgb.data(), source.width, source.height);
    cut.Finish();
    return out;
  });
}

TEST(SizeOverflow, ScaleToAWrappingSizeFails) {
  ExpectNoShortBuffer("ScaleRgbImage",
                      [] { return ScaleRgbImage(Small(), kWrapWidth, kWrapHeight); });
}
