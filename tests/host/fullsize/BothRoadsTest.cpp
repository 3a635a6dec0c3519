// The build's sample of every camera through the plug-in's exports: the
// reported size is the camera's recorded frame (or the developed area where
// the frame does not fit there), image information, page information and
// bitmap agree, and the preview road (the camera's JPEG enlarged to the full
// size) shows the scene at the same place as the development.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/CameraFixtures.h"
#include "tests/common/KorvidModule.h"
#include "tests/common/PictureCompare.h"
#include "tests/common/TestPaths.h"
#include "tests/host/fullsize/RegistryScratch.h"
#include "tools/crwhost/HostFile.h"

namespace {

std::vector<uint8_t> ReadSample(const char* name) {
  std::ifstream in(BuildPath(std::string("samples/") + name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One full-size decode in a decoding mode, as R, G, B rows top to bottom.
struct FullSize {
  int32_t result = -100;
  IdpImageInfo info = {};
  IdpPageInfo page = {};
  int32_t dibWidth = 0, dibHeight = 0;
  std::vector<uint8_t> rgb;
};

FullSize DecodeFullSize(KorvidModule& korvid, const std::vector<uint8_t>& bytes, DWORD mode) {
  FullSize out;
  ScratchHostKey key("both roads");
  key.WriteMode(mode);
  korvid.InitHost(key.Company().c_str(), key.Product());
  HostFile file;
  file.SetBytes(bytes);
  IdpOpenInfo open = file.OpenInfo("photo.crw");
  IdpImage* image = nullptr;
  if (korvid.OpenImage(&open, &image) != 0) return out;
  if (korvid.GetImageInfo(image, &out.info) == 0 && korvid.GetPageInfo(image, 0, &out.page) == 0) {
    IdpDecodeRequest request = {};
    request.wantedWidth = out.info.width;
    request.wantedHeight = out.info.height;
    request.one = 1;
    IdpDecodeResult result = {};
    out.result = korvid.PageDecode(image, &request, &result);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
    if (block) {
      const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
      out.dibWidth = h->biWidth;
      out.dibHeight = h->biHeight;
      const size_t stride = (size_t(h->biWidth) * 3 + 3) & ~size_t(3);
      const uint8_t* rows = reinterpret_cast<const uint8_t*>(h) + h->biSize;
      out.rgb.resize(size_t(h->biWidth) * size_t(h->biHeight) * 3);
      for (int32_t y = 0; y < h->biHeight; ++y) {
        const uint8_t* row = rows + size_t(h->biHeight - 1 - y) * stride;
        for (int32_t x = 0; x < h->biWidth; ++x)
          for (int c = 0; c < 3; ++c)
            out.rgb[(size_t(y) * h->biWidth + x) * 3 + c] = row[x * 3 + 2 - c];
      }
      GlobalUnlock(block);
      GlobalFree(block);
    }
  }
  korvid.CloseImage(image);
  return out;
}

}  // namespace

TEST(BothRoads, EverySampleFramesAlikeOnBothRoads) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  for (const CameraFixture& camera : kCameraFixtures) {
    SCOPED_TRACE(camera.sample);
    const std::vector<uint8_t> bytes = ReadSample(camera.sample);
    ASSERT_FALSE(bytes.empty()) << "sample missing";
    FullSize developed = DecodeFullSize(korvid, bytes, 2);  // never the preview
    FullSize preview = DecodeFullSize(korvid, bytes, 1);    // always the preview
    for (const FullSize* road : {&developed, &preview}) {
      ASSERT_EQ(0, road->result);
      EXPECT_EQ(camera.fullWidth, int32_t(road->info.width));
      EXPECT_EQ(camera.fullHeight, int32_t(road->info.height));
      EXPECT_EQ(road->info.width, road->page.width);
      EXPECT_EQ(road->info.height, road->page.height);
      ASSERT_EQ(int32_t(road->info.width), road->dibWidth);
      ASSERT_EQ(int32_t(road->info.height), road->dibHeight);
    }
    const RgbPicture dev{developed.rgb.data(), uint32_t(developed.dibWidth),
                         uint32_t(developed.dibHeight)};
    const RgbPicture jpeg{preview.rgb.data(), uint32_t(preview.dibWidth),
                          uint32_t(preview.dibHeight)};
    const Placement at = BestPlacement(dev, jpeg, 0, 0, 4);
    EXPECT_LE(std::abs(at.dx), 1) << "preview lies at " << at.dx << "," << at.dy
                                  << " on the development";
    EXPECT_LE(std::abs(at.dy), 1) << "preview lies at " << at.dx << "," << at.dy
                                  << " on the development";
    // The JPEG holds a quarter of the pixels per side: block means, not detail.
    EXPECT_GE(BlockCorrelation(dev, jpeg, 0, 0, 32), 0.97);
  }
}
