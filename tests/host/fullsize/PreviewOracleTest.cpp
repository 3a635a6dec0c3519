// The preview road at full size, through the plug-in's exports in mode 1,
// against ImageMagick's Lanczos-3 enlargement of the same embedded JPEG
// (cut out by exiftool and decoded by ImageMagick), for every sample; and a
// flat preview that must come out flat.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/common/PpmFile.h"
#include "tests/common/TestPaths.h"
#include "tests/common/UnixCommand.h"
#include "tests/host/fullsize/RegistryScratch.h"
#include "tests/host/fullsize/GeneratedPicture.h"
#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"

namespace {

struct Rgb {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;  // R, G, B, top row first
};

// A packed 24-bit DIB (bottom-up or top-down) as top-down RGB.
Rgb FromPackedDib(HGLOBAL block) {
  Rgb out;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  // A block that cannot be locked or is not 24-bit gives an empty Rgb, which callers recognise by
  // its size or empty bytes.
  if (!h || h->biBitCount != 24) {
    if (h) GlobalUnlock(block);
    return out;
  }
  out.width = uint32_t(h->biWidth);
  out.height = uint32_t(h->biHeight < 0 ? -h->biHeight : h->biHeight);
  // Rounded up to a multiple of 4: 150 pixels are 450 bytes and take 452.
  const size_t stride = (size_t(out.width) * 3 + 3) & ~size_t(3);
  // The pixels follow the header and its colour table, if any, of 4 bytes an entry.
  const uint8_t* pixels = reinterpret_cast<const uint8_t*>(h) + h->biSize + 4 * h->biClrUsed;
  out.bytes.resize(size_t(out.width) * out.height * 3);
  for (uint32_t y = 0; y < out.height; ++y) {
    // A negative height means the top row is stored first; otherwise y = 0 reads the last stored
    // row.
    const uint8_t* row = pixels + stride * (h->biHeight < 0 ? y : out.height - 1 - y);
    // Reading byte 2 - c turns blue, green, red into red, green, blue.
    for (uint32_t x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.bytes[(size_t(y) * out.width + x) * 3 + c] = row[3 * x + 2 - c];
  }
  GlobalUnlock(block);
  return out;
}

// The leading :: reaches the shared reader, which this function's own name would otherwise hide.
bool ReadPpm(const std::string& path, Rgb* p) {
  return ::ReadPpm(path, &p->width, &p->height, &p->bytes);
}

// Both pictures must have the same size and not be empty, which the caller asserts first. Equal
// pictures have no error and an infinite ratio, so 99 is returned instead.
double Psnr(const Rgb& a, const Rgb& b) {
  double sum = 0;
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    const double d = double(a.bytes[i]) - b.bytes[i];
    sum += d * d;
  }
  const double mse = sum / double(a.bytes.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

KorvidModule& Korvid() {
  static KorvidModule korvid;
  return korvid;
}

// The page at the size the plug-in reports, decoded in mode 1 (or at the
// size given).
Rgb DecodeInModeOne(const std::vector<uint8_t>& crw, uint32_t width = 0, uint32_t height = 0) {
  ScratchHostKey key("preview oracle");
  key.WriteMode(1);
  Korvid().InitHost(key.Company().c_str(), key.Product());
  HostFile file;
  file.SetBytes(crw);
  IdpOpenInfo open = file.OpenInfo("photo.crw");
  IdpImage* image = nullptr;
  Rgb out;
  // Nothing was opened, so there is nothing to close; later failures still go through CloseImage
  // and also return an empty picture.
  if (Korvid().OpenImage(&open, &image) != 0) return out;
  IdpImageInfo info = {};
  if (Korvid().GetImageInfo(image, &info) == 0) {
    IdpDecodeRequest request = {};
    // A width or height of 0 asks for the size that the plug-in reports for the page.
    request.wantedWidth = width ? width : info.width;
    request.wantedHeight = height ? height : info.height;
    request.one = 1;
    IdpDecodeResult result = {};
    if (Korvid().PageDecode(image, &request, &result) == 0 && result.bitmap) {
      // The pixels are copied out before the block, which now belongs to the caller of PageDecode,
      // is freed.
      out = FromPackedDib(reinterpret_cast<HGLOBAL>(result.bitmap));
      GlobalFree(reinterpret_cast<HGLOBAL>(result.bitmap));
    }
  }
  Korvid().CloseImage(image);
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

class PreviewOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Korvid().Loaded());
    // The process id keeps test processes running at the same time out of each other's folder.
    folder_ = std::string(KORVID_BUILD_DIR) + "/tests/host/fullsize/preview-oracle-" +
              std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WindowsPath(folder_).c_str(), nullptr);
  }
  void TearDown() override {
    // RemoveDirectoryA removes only an empty folder, so the files go first; a name that does not
    // exist is simply passed over.
    for (const char* name : {"preview.jpg", "reference.ppm", "command-output"})
      DeleteFileA(WindowsPath(folder_ + "/" + name).c_str());
    RemoveDirectoryA(WindowsPath(folder_).c_str());
  }
  std::string folder_;
};

}  // namespace

TEST_F(PreviewOracle, FullSizeMatchesImageMagicksLanczosOnEverySample) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(BuildPath("samples/*.crw").c_str(), &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, search) << "no samples in " << BuildPath("samples");
  int samples = 0;
  // FindFirstFileA has already delivered the first match, so the body runs before the search moves
  // on.
  do {
    const std::string name = found.cFileName;
    const std::string crw = std::string(KORVID_BUILD_DIR) + "/samples/" + name;
    const Rgb ours = DecodeInModeOne(ReadFile(WindowsPath(crw)));
    ASSERT_FALSE(ours.bytes.empty()) << name;
    // The exclamation mark makes ImageMagick use exactly this size instead of keeping the aspect
    // ratio.
    const std::string size = std::to_string(ours.width) + "x" + std::to_string(ours.height) + "!";
    const std::string jpeg = folder_ + "/preview.jpg", reference = folder_ + "/reference.ppm";
    // The && keeps the enlargement from running when exiftool fails, and 8 bits a sample matches
    // the plug-in's bitmap. The quotes hold paths with spaces together.
    ASSERT_EQ(
        0, RunUnixCommand("exiftool -b -JpgFromRaw '" + crw + "' > '" + jpeg +
                              "' && /usr/bin/convert-im6.q16 '" + jpeg +
                              "' -filter Lanczos -resize " + size + " -depth 8 '" + reference + "'",
                          folder_))
        << name;
    Rgb theirs;
    ASSERT_TRUE(ReadPpm(WindowsPath(reference), &theirs)) << name;
    ASSERT_EQ(theirs.width, ours.width) << name;
    ASSERT_EQ(theirs.height, ours.height) << name;
    const double psnr = Psnr(ours, theirs);
    std::printf("%s %u x %u: %.1f dB\n", name.c_str(), ours.width, ours.height, psnr);
    // 45 dB allows a mean squared error of about 2.06, an error of roughly 1.4 levels, which
    // leaves room for rounding differences between the two decoders and resamplers.
    EXPECT_GE(psnr, 45.0) << name;
    ++samples;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_GT(samples, 0);
}

TEST_F(PreviewOracle, FlatPreviewStaysFlat) {
  // Black and white sit at the ends of the range, where an overshoot has to be clamped; the middle
  // grey shows a drift either way.
  for (int level : {0, 128, 255}) {
    CrwSpec spec = Spec600x400();
    spec.flatLevel = level;
    const std::vector<uint8_t> crw = GenerateCrw(spec);
    const Rgb preview = DecodeInModeOne(crw, 150, 100);  // the preview as decoded, not resampled
    ASSERT_EQ(150u, preview.width);
    const Rgb full = DecodeInModeOne(crw);
    ASSERT_EQ(600u, full.width);
    ASSERT_EQ(400u, full.height);
    for (size_t i = 0; i < preview.bytes.size(); ++i)
      ASSERT_EQ(preview.bytes[i % 3], preview.bytes[i])
          << "the decoded preview itself is not flat, level " << level;
    // Compared with the preview's own first pixel, channel by channel, not with the level: the
    // JPEG may shift the colour slightly, but enlarging must not change it at all.
    for (size_t i = 0; i < full.bytes.size(); ++i)
      ASSERT_EQ(preview.bytes[i % 3], full.bytes[i]) << "level " << level << " at byte " << i;
  }
}
