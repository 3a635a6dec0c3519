// Full-size decodes through the plug-in's exports, on generated CRW files:
// the road each mode takes, the bitmap, the progress bar and Escape.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/host/fullsize/GeneratedPicture.h"
#include "tests/host/fullsize/ProgressWatch.h"
#include "tests/host/fullsize/RegistryScratch.h"
#include "tests/host/fullsize/TestWindows.h"
#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"

namespace {

// Loaded at first use and shared by the tests here until the process ends; each OpenCrw calls
// InitHost again to point it at its own registry key.
KorvidModule& Korvid() {
  static KorvidModule korvid;
  return korvid;
}

// Generated once for each flag value and kept, with false at index 0 and true at index 1. The
// returned reference stays valid because the array is static.
const std::vector<uint8_t>& Crw600x400(bool withJpeg) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& bytes = files[withJpeg];
  if (bytes.empty()) {
    CrwSpec spec = Spec600x400();
    spec.withJpeg = withJpeg;
    bytes = GenerateCrw(spec);
  }
  return bytes;
}

// Owns the block that a decode hands over and frees it with the object, whatever the result was.
struct Decoded {
  // Neither 0 for success nor -11 for a cancel, so an object that was never decoded into passes
  // for neither.
  int32_t result = 1;
  HGLOBAL block = nullptr;
  ~Decoded() {
    if (block) GlobalFree(block);
  }
  // Locks the block, so a successful call is paired with GlobalUnlock by the test. The pointer is
  // null when there is no block.
  const BITMAPINFOHEADER* Header() const {
    return static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  }
};

// One open image of the plug-in in a given decoding mode.
class OpenCrw {
 public:
  // The mode is in the registry before InitHost names the key and before the image is opened, so
  // it is in place whenever the plug-in looks. The constructor cannot use ASSERT macros, so it
  // stores its results for Ready().
  OpenCrw(int32_t mode, bool withJpeg = true) : key_("page decode") {
    key_.WriteMode(DWORD(mode));
    Korvid().InitHost(key_.Company().c_str(), key_.Product());
    file_.SetBytes(Crw600x400(withJpeg));
    IdpOpenInfo open = file_.OpenInfo("photo.crw");
    opened_ = Korvid().OpenImage(&open, &image_);
    // Skipped after a failed open, which leaves infoResult_ at -1 and Ready() false.
    if (opened_ == 0) infoResult_ = Korvid().GetImageInfo(image_, &info_);
  }
  // This body runs before the members are destroyed, so the image is closed while its file and
  // registry key still exist.
  ~OpenCrw() {
    if (image_) Korvid().CloseImage(image_);
  }
  bool Ready() const { return opened_ == 0 && infoResult_ == 0; }
  const IdpImageInfo& Info() const { return info_; }
  void Decode(uint32_t width, uint32_t height, Decoded* out) {
    IdpDecodeRequest request = {};
    request.wantedWidth = width;
    request.wantedHeight = height;
    request.one = 1;
    IdpDecodeResult result = {};
    out->result = Korvid().PageDecode(image_, &request, &result);
    // Taken over without looking at the result, because a cancelled decode also returns a block
    // that has to be freed.
    out->block = reinterpret_cast<HGLOBAL>(result.bitmap);
  }

 private:
  ScratchHostKey key_;
  HostFile file_;
  IdpImage* image_ = nullptr;
  int32_t opened_ = -1;
  int32_t infoResult_ = -1;
  IdpImageInfo info_ = {};
};

class PageDecode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Korvid().Loaded()); }
};

// A macro rather than a function, so that a failure leaves the test itself and is reported at its
// line.
#define ASSERT_STAGED(image) \
  ASSERT_TRUE((image).Ready()) << "open or staging of the generated CRW failed"

}  // namespace

TEST_F(PageDecode, EveryModeDevelopsWhenTheFileHasNoPreview) {
  for (int32_t mode : {0, 1, 2, 3}) {
    OpenCrw image(mode, false);
    ASSERT_STAGED(image);
    EXPECT_EQ(600u, image.Info().width);
    EXPECT_EQ(400u, image.Info().height);
    for (uint32_t wanted : {100u, 600u}) {
      Decoded d;
      // The wanted heights are 66 and 400 by integer division. Even for 100 x 66 the developed
      // bitmap comes back at 600 x 400; the wanted size does not scale it.
      image.Decode(wanted, wanted * 2 / 3, &d);
      ASSERT_EQ(0, d.result) << "mode " << mode << ", wanted width " << wanted;
      const BITMAPINFOHEADER* h = d.Header();
      ASSERT_NE(nullptr, h);
      EXPECT_EQ(600, h->biWidth) << "developed at full size, mode " << mode;
      EXPECT_EQ(400, h->biHeight);
      EXPECT_EQ(24, h->biBitCount);
      // A row of 600 pixels is 1800 bytes, already a multiple of 4, so the block is 40 + 720000
      // bytes without padding.
      EXPECT_EQ(40u + 400 * 1800, GlobalSize(d.block));
      GlobalUnlock(d.block);
    }
  }
}

TEST_F(PageDecode, FullSizeInModeThreeIsDeveloped) {
  OpenCrw image(3);
  ASSERT_STAGED(image);
  Decoded d;
  // Exactly the full size, the smallest request that mode 3 develops when there is a preview.
  image.Decode(600, 400, &d);
  ASSERT_EQ(0, d.result);
  const BITMAPINFOHEADER* h = d.Header();
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(600, h->biWidth);
  EXPECT_EQ(400, h->biHeight);
  EXPECT_EQ(40u + 400 * 1800, GlobalSize(d.block));
  GlobalUnlock(d.block);
}

TEST_F(PageDecode, BitmapHoldsTheDevelopedRowsBottomUpAsBlueGreenRed) {
  ScratchFolder folder("KorvidPageDecode");
  folder.Write("Crw_9999.crw", Crw600x400(true));
  // The reference is developed from the same CRW bytes that the plug-in is given, without going
  // through the plug-in.
  std::vector<uint8_t> rgb = DevelopDirectly(folder.get());
  ASSERT_EQ(600u * 400 * 3, rgb.size());

  OpenCrw image(2);
  ASSERT_STAGED(image);
  Decoded d;
  image.Decode(600, 400, &d);
  ASSERT_EQ(0, d.result);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d.Header());
  ASSERT_NE(nullptr, bytes);
  // Differing pixels are counted and checked once; an expectation per pixel could print 240000
  // failures.
  int wrong = 0;
  for (uint32_t y = 0; y < 400; ++y) {
    const uint8_t* source = rgb.data() + y * 1800;
    // For y = 0 the row starts at 40 + 399 * 1800 = 718240, the last 1800 bytes of the block.
    const uint8_t* row =
        bytes + 40 + (399 - y) * 1800;  // the first developed row is the block's last
    for (uint32_t x = 0; x < 600; ++x)
      wrong += row[3 * x] != source[3 * x + 2] || row[3 * x + 1] != source[3 * x + 1] ||
               row[3 * x + 2] != source[3 * x];
  }
  EXPECT_EQ(0, wrong) << "pixels differing from the SDK's development";
  GlobalUnlock(d.block);
}

TEST_F(PageDecode, ModeTwoDevelopsEverySize) {
  OpenCrw image(2);
  ASSERT_STAGED(image);
  // Sizes below, at and above the full width: the development is neither reduced for 100 nor
  // enlarged for 1200.
  for (uint32_t wanted : {100u, 599u, 600u, 1200u}) {
    Decoded d;
    image.Decode(wanted, 400, &d);
    ASSERT_EQ(0, d.result) << "wanted width " << wanted;
    const BITMAPINFOHEADER* h = d.Header();
    EXPECT_EQ(600, h->biWidth) << "wanted width " << wanted;
    GlobalUnlock(d.block);
  }
}

TEST_F(PageDecode, ProgressBarInTheOculixWindowAndEscape) {
  TestHostWindow host("Oculix - photo.crw", 800, 600);
  OpenCrw image(2);
  ASSERT_STAGED(image);
  // Counted in the first, undisturbed run and used in the third to place Escape at the very last
  // step.
  int steps;
  {
    // Each run has its own scope because ProgressWatch objects share one global pointer; one must
    // be gone before the next is made.
    ProgressWatch watch;
    Decoded d;
    image.Decode(600, 400, &d);
    ASSERT_EQ(0, d.result);
    steps = watch.steps;
    EXPECT_EQ(host.get(), watch.barParent);
    // The rectangle is in the window's client coordinates. The bar covers the right 40 percent,
    // 480 to 800 of 800, and starts one scroll-arrow height above 600.
    EXPECT_EQ(600 - GetSystemMetrics(SM_CYVSCROLL), watch.barRect.top);
    EXPECT_EQ(480, watch.barRect.left);
    EXPECT_EQ(800, watch.barRect.right);
    EXPECT_FALSE(IsWindow(watch.bar));
  }
  {
    ProgressWatch watch;
    watch.escapeAtStep = 2;
    watch.escapeTarget = host.get();
    Decoded d;
    image.Decode(600, 400, &d);
    EXPECT_EQ(-11, d.result);
    ASSERT_NE(nullptr, d.block) << "the block is handed over after a cancel";
    EXPECT_EQ(40u + 400 * 1800, GlobalSize(d.block));
    EXPECT_FALSE(IsWindow(watch.bar));
  }
  {
    ProgressWatch watch;
    // By the last step there is nothing left to cancel, so the decode counts as complete and
    // returns 0 instead of -11.
    watch.escapeAtStep = steps;
    watch.escapeTarget = host.get();
    Decoded d;
    image.Decode(600, 400, &d);
    EXPECT_EQ(0, d.result) << "Escape in the last report";
  }
}

TEST_F(PageDecode, NoBarBehindAnotherApplication) {
  TestHostWindow other("Notepad", 400, 300);
  OpenCrw image(2);
  ASSERT_STAGED(image);
  ProgressWatch watch;
  Decoded d;
  image.Decode(600, 400, &d);
  EXPECT_EQ(0, d.result);
  EXPECT_EQ(0, watch.steps);
  // The watch notices a bar only once it is stepped; this search also rules out one that was
  // created and left standing.
  EXPECT_EQ(nullptr, FindWindowExA(other.get(), nullptr, "msctls_progress32", nullptr));
}
