// Our filtered resampling against ImageMagick's resize of the same pixels,
// kernel by kernel, enlarging and reducing. The picture is a camera preview as
// the generator writes one: the known scene reduced and JPEG-coded; ImageMagick
// decodes it and both sides start from those pixels. Native builds only
// (ImageMagick is a Linux program).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/crwgen/SyntheticScene.h"
#include "imagelib/Resampler.h"
#include "tests/common/PpmFile.h"
#include "tools/crwgen/JpegWriter.h"

namespace {

// The distribution's ImageMagick itself, never a wrapper earlier on the PATH.
std::string Magick() {
  for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/magick", "/usr/bin/convert"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

bool ReadPpm(const std::string& path, Picture* p) {
  return ::ReadPpm(path, &p->width, &p->height, &p->rgb);
}

void WritePpm(const std::string& path, const Picture& p) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
}

// A top-down Dib, so buffer rows and picture rows agree.
std::unique_ptr<Dib> ToDib(const Picture& p) {
  auto dib = Dib::Create(int32_t(p.width), -int32_t(p.height), 24);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        dib->row(y)[3 * x + c] = p.rgb[(size_t(y) * p.width + x) * 3 + 2 - c];
  return dib;
}

double Psnr(const Dib& ours, const Picture& theirs) {
  double sum = 0;
  for (uint32_t y = 0; y < theirs.height; ++y)
    for (uint32_t x = 0; x < theirs.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d =
            double(ours.row(y)[3 * x + c]) - theirs.rgb[(size_t(y) * theirs.width + x) * 3 + 2 - c];
        sum += d * d;
      }
  const double mse = sum / (double(theirs.width) * theirs.height * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class ResampleOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    magick_ = Magick();
    if (magick_.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    char pattern[] = "/tmp/korvid-resample-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    // The preview of a 2312 x 1720 picture, as the camera's quarter-size JPEG.
    const crwprocess::SyntheticScene scene = crwprocess::MakeSyntheticScene(2312, 1720);
    const std::vector<uint8_t> jpeg = EncodeJpeg(scene.rgb, 2312, 1720, 578, 430);
    std::ofstream(dir_ + "/preview.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    ASSERT_TRUE(Run("'" + dir_ + "/preview.jpg' -depth 8 '" + dir_ + "/preview.ppm'"));
    ASSERT_TRUE(ReadPpm(dir_ + "/preview.ppm", &preview_));
    ASSERT_EQ(578u, preview_.width);
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool Run(const std::string& arguments) {
    return std::system((magick_ + " " + arguments + " 2>&1").c_str()) == 0;
  }
  // ImageMagick's resize of `in` with its filter `name`.
  bool Reference(const Picture& in, const char* name, uint32_t w, uint32_t h, Picture* out) {
    WritePpm(dir_ + "/in.ppm", in);
    const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
    return Run("'" + dir_ + "/in.ppm' -filter " + name + " -resize " + size + " -depth 8 '" + dir_ +
               "/out.ppm'") &&
           ReadPpm(dir_ + "/out.ppm", out);
  }
  std::string magick_, dir_;
  Picture preview_;
};

// ImageMagick's filter of the same formula as each of our kernels: Hermite is
// the cubic 2|t|³ − 3t² + 1, Quadratic the bell, Spline the cubic B-spline.
const char* const kMagickFilter[kFilterCount] = {"Box",    "Triangle", "Hermite", "Quadratic",
                                                 "Spline", "Lanczos",  "Mitchell"};

TEST_F(ResampleOracle, EveryKernelMatchesImageMagick) {
  auto source = ToDib(preview_);
  // Even sizes: with an odd one some output centre falls exactly halfway
  // between two source pixels, where our box takes the left (upper) one and
  // ImageMagick's the right (lower) one.
  const struct { uint32_t w, h; } sizes[] = {{2312, 1720}, {1012, 702}, {289, 215}, {202, 164}};
  for (int filter = 0; filter < kFilterCount; ++filter)
    for (const auto& s : sizes) {
      Picture reference;
      ASSERT_TRUE(Reference(preview_, kMagickFilter[filter], s.w, s.h, &reference));
      ASSERT_EQ(s.w, reference.width);
      auto ours = Resample(*source, s.w, s.h, filter);
      ASSERT_TRUE(ours);
      const double psnr = Psnr(*ours, reference);
      std::printf("filter %d (%s) 578 x 430 -> %u x %u: %.1f dB\n", filter, kMagickFilter[filter],
                  s.w, s.h, psnr);
      EXPECT_GE(psnr, 45.0) << "filter " << filter << " to " << s.w << " x " << s.h;
    }
}

}  // namespace
