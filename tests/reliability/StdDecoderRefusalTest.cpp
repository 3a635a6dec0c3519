// Damaged pictures the fuzzers found are refused, each at its stage: by the
// probe (the plug-in's open answers "not mine") or by the decode (its page
// decode fails), with either of stb's JPEG kernels. Natively the decoder
// itself; in the cross build also the shipped plug-in through its exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdplugin/StbImage.h"
#include "stdplugin/StdDecoder.h"
#include "tests/common/SourceFile.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>

#include "interface/IdpInterface.h"
#include "util/UniqueHModule.h"
#endif

namespace {

enum class RefusedBy { Probe, Decode };

// Files of regressions/std_decode.
const struct {
  const char* file;
  RefusedBy stage;
} kRefused[] = {
    {"probe-overlong-huffman-table", RefusedBy::Probe},
    {"png-chunk-past-the-end", RefusedBy::Probe},
    {"png-chunk-header-cut-short", RefusedBy::Probe},
    {"png-empty-idat", RefusedBy::Probe},
    // Its scan names an AC table no segment defines.
    {"jpeg-huffman-symbol-index", RefusedBy::Probe},
    // Sound tables; the stream's coefficients are past what the IDCT computes.
    {"jpeg-idct-overflow", RefusedBy::Decode},
    // Running DC sums no 8-bit picture has: baseline times a quantiser of
    // 65535, progressive shifted by 13, from coded differences and from the
    // zero bits stb decodes past the end of the data.
    {"jpeg-dc-dequant-overflow", RefusedBy::Decode},
    {"jpeg-progressive-dc-overflow", RefusedBy::Decode},
    {"jpeg-progressive-dc-zero-fill", RefusedBy::Decode},
    // A scan cut short by a marker inside a code, its blocks past the IDCT's range.
    {"jpeg-negative-bit-count", RefusedBy::Decode},
    // A 1-bit BMP whose pixel offset lies inside its header: no colour table.
    {"bmp-short-palette", RefusedBy::Probe},
    // A 16-bit BMP whose pixel offset lies 1.2 GB past its 38 bytes.
    {"bmp-pixels-past-the-end", RefusedBy::Probe},
};

}  // namespace

TEST(StdDecoderRefusal, DamagedPicturesAreRefusedAtTheirStage) {
  for (const auto& c : kRefused) {
    const std::vector<uint8_t> bytes = StdDecodeRegression(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const StdPictureInfo info = ProbeStdPicture(bytes.data(), bytes.size());
    EXPECT_EQ(c.stage == RefusedBy::Probe, info.format == StdFormat::None) << c.file;
    if (info.format == StdFormat::None) continue;
    std::vector<uint8_t> out(StdPackedSize(info));
    EXPECT_FALSE(
        DecodeStdPictureInto(bytes.data(), bytes.size(), info, StdKernels::Portable, out.data()))
        << c.file;
    if (StbSse2Usable()) {
      EXPECT_FALSE(
          DecodeStdPictureInto(bytes.data(), bytes.size(), info, StdKernels::Sse2, out.data()))
          << c.file;
    }
  }
}

#ifdef _WIN32
TEST(StdDecoderRefusal, PlugInAnswersWithItsFailureCodes) {
  UniqueHModule module(LoadLibraryA(KORVID_PLUGIN_DIR "/IDE_VelkorStd.vkx"));
  ASSERT_TRUE(module);
  auto bind = [&](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module.get(), name));
  };
  auto init = reinterpret_cast<IDP_InitFn>(bind("IDP_Init"));
  auto open = reinterpret_cast<IDP_OpenImageFn>(bind("IDP_OpenImage"));
  auto decode = reinterpret_cast<IDP_PageDecodeFn>(bind("IDP_PageDecode"));
  auto close = reinterpret_cast<IDP_CloseImageFn>(bind("IDP_CloseImage"));
  ASSERT_TRUE(init && open && decode && close);
  IdpInitInfo initInfo = {};
  std::strcpy(initInfo.companyName, "Velkor Ltd.");
  std::strcpy(initInfo.productName, "Product name");
  ASSERT_EQ(IDP_OK, init(&initInfo));
  for (const auto& c : kRefused) {
    const std::vector<uint8_t> bytes = StdDecodeRegression(c.file);
    IdpOpenInfo openInfo = {};
    openInfo.data = bytes.data();
    openInfo.dataSize = uint32_t(bytes.size());
    IdpImage* image = nullptr;
    const int32_t opened = open(&openInfo, &image);
    if (c.stage == RefusedBy::Probe) {
      EXPECT_EQ(IDP_NOT_MINE, opened) << c.file;
      EXPECT_EQ(nullptr, image) << c.file;
      continue;
    }
    ASSERT_EQ(IDP_OK, opened) << c.file;
    IdpDecodeRequest request = {};
    IdpDecodeResult result = {};
    EXPECT_EQ(IDP_FAILED, decode(image, &request, &result)) << c.file;
    EXPECT_EQ(nullptr, result.bitmap) << c.file;
    close(image);
  }
}
#endif
