/*
 * Loads the built plug-in DLL and drives it only through its exported functions, as a host program
 * would. Before each test the fixture loads the module, binds the functions by name and runs the
 * initialisation; the test then queries, opens, decodes and closes through the bound pointers.
 * Failures come back as negative result codes. An opened image goes back through the close call,
 * whereas a decoded bitmap is a global memory block that the test itself frees.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "interface/IdpInterface.h"
#include "tests/stdplugin/PictureFiles.h"
#include "util/UniqueHGlobal.h"
#include "util/UniqueHModule.h"

namespace {
class StdPlugIn : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.reset(LoadLibraryA(KORVID_PLUGIN_DIR "/IDE_VelkorStd.vkx"));
    // A fatal failure in SetUp keeps the test body from running, so no test works with a module
    // that did not load.
    ASSERT_TRUE(module_) << "cannot load " KORVID_PLUGIN_DIR "/IDE_VelkorStd.vkx";
    init_ = Bind<IDP_InitFn>("IDP_Init");
    info_ = Bind<IDP_GetPlugInInfoFn>("IDP_GetPlugInInfo");
    open_ = Bind<IDP_OpenImageFn>("IDP_OpenImage");
    close_ = Bind<IDP_CloseImageFn>("IDP_CloseImage");
    imageInfo_ = Bind<IDP_GetImageInfoFn>("IDP_GetImageInfo");
    pageInfo_ = Bind<IDP_GetPageInfoFn>("IDP_GetPageInfo");
    decode_ = Bind<IDP_PageDecodeFn>("IDP_PageDecode");
    IdpInitInfo init = {};
    std::strcpy(init.companyName, "Velkor Ltd.");
    std::strcpy(init.productName, "Product name");
    ASSERT_EQ(0, init_(&init));
  }

  // Looks the function up by its undecorated name; a 32-bit stdcall export without a plain alias
  // would carry a leading underscore and an @ suffix and not be found. The cast goes through void*
  // because compilers may warn about a direct cast between unlike function types.
  template <class F>
  F Bind(const char* name) {
    FARPROC p = GetProcAddress(module_.get(), name);
    EXPECT_TRUE(p != nullptr) << name << " is not exported by its plain name";
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
  }

  IdpImage* Open(const std::vector<uint8_t>& bytes, const char* name, int32_t* result) {
    IdpOpenInfo open = {};
    open.fileName = name;
    open.data = bytes.data();
    open.dataSize = uint32_t(bytes.size());
    // Starts as a non-null dummy, so a null seen after a refused open was written by the plug-in.
    IdpImage* image = reinterpret_cast<IdpImage*>(1);
    *result = open_(&open, &image);
    return image;
  }

  // Keeps the library loaded; the pointers below are valid only as long as it is.
  UniqueHModule module_;
  IDP_InitFn init_ = nullptr;
  IDP_GetPlugInInfoFn info_ = nullptr;
  IDP_OpenImageFn open_ = nullptr;
  IDP_CloseImageFn close_ = nullptr;
  IDP_GetImageInfoFn imageInfo_ = nullptr;
  IDP_GetPageInfoFn pageInfo_ = nullptr;
  IDP_PageDecodeFn decode_ = nullptr;
};

// The list is a run of NUL-terminated strings ended by an empty one. Each step skips a string and
// its NUL, so JPG, NUL, JPEG, NUL, NUL becomes "JPG JPEG ".
std::string Extensions(const char* list) {
  std::string all;
  for (const char* p = list; *p; p += std::strlen(p) + 1) all += std::string(p) + " ";
  return all;
}
}  // namespace

TEST_F(StdPlugIn, ExportsAllTenEntryPoints) {
  // Covers the three functions the fixture does not bind as well: the dialog, the help and the
  // metadata call.
  for (const char* name :
       {"IDP_Init", "IDP_GetPlugInInfo", "IDP_ShowPlugInDialog", "IDP_OpenImage", "IDP_CloseImage",
        "IDP_GetImageInfo", "IDP_GetPageInfo", "IDP_PageDecode", "IDP_Help", "IDP_GetMetadata"})
    EXPECT_TRUE(GetProcAddress(module_.get(), name) != nullptr) << name;
}

TEST_F(StdPlugIn, ListsJpegPngAndBmp) {
  IdpPlugInInfo* info = nullptr;
  ASSERT_EQ(0, info_(&info));
  ASSERT_TRUE(info);
  EXPECT_EQ(100u, info->interfaceVersion);
  ASSERT_EQ(3u, info->formatCount);
  EXPECT_EQ("JPG JPEG ", Extensions(info->formats[0].extensions));
  EXPECT_EQ("PNG ", Extensions(info->formats[1].extensions));
  EXPECT_EQ("BMP ", Extensions(info->formats[2].extensions));
  EXPECT_STREQ("JPEG", info->formats[0].shortName);
}

TEST_F(StdPlugIn, DecodesAPngIntoABottomUpPackedDib) {
  const int w = 7, h = 4;
  const auto rgb = TestPattern(w, h);
  int32_t result = 0;
  IdpImage* image = Open(MakePng(rgb, w, h), "x.png", &result);
  ASSERT_EQ(0, result);
  ASSERT_TRUE(image);
  IdpImageInfo ii = {};
  EXPECT_EQ(0, imageInfo_(image, &ii));
  EXPECT_EQ(uint32_t(w), ii.width);
  EXPECT_EQ(uint32_t(h), ii.height);
  EXPECT_EQ(1u, ii.pageCount);
  IdpPageInfo pi = {};
  EXPECT_EQ(0, pageInfo_(image, 0, &pi));
  EXPECT_EQ(uint32_t(w), pi.width);
  // Pages count from 0, so in a one-page image index 1 is the first one out of range.
  EXPECT_EQ(-9, pageInfo_(image, 1, &pi));

  IdpDecodeRequest request = {};
  request.wantedWidth = 3;  // the plug-in always gives the full size
  request.wantedHeight = 2;
  request.one = 1;
  IdpDecodeResult out = {};
  ASSERT_EQ(0, decode_(image, &request, &out));
  // The caller owns the returned block, and this frees it even if a later assertion leaves the
  // test. It is declared before the lock, so the block is unlocked before it is freed.
  UniqueHGlobal block(out.bitmap);
  ASSERT_TRUE(block);
  // Width 7 needs 21 bytes a row, padded to 24: 40 + 4 * 24 = 136.
  EXPECT_EQ(40u + 24u * h, GlobalSize(block.get()));
  HGlobalLock lock(block.get());
  const BITMAPINFOHEADER* bih = lock.get<BITMAPINFOHEADER>();
  EXPECT_EQ(w, bih->biWidth);
  // A positive height marks the DIB as bottom-up.
  EXPECT_EQ(h, bih->biHeight);
  EXPECT_EQ(24, bih->biBitCount);
  // The first stored row is the picture's last, and its first pixel has blue in front, so pattern
  // byte 2 must equal DIB byte 0.
  const uint8_t* bottomRow = reinterpret_cast<const uint8_t*>(bih) + 40;
  const uint8_t* lastPicRow = &rgb[size_t(h - 1) * w * 3];
  EXPECT_EQ(lastPicRow[2], bottomRow[0]);
  EXPECT_EQ(lastPicRow[1], bottomRow[1]);
  EXPECT_EQ(lastPicRow[0], bottomRow[2]);
  // The bitmap does not depend on the image: it is still locked here while the image is closed.
  EXPECT_EQ(0, close_(image));
}

TEST_F(StdPlugIn, RefusesOtherFiles) {
  const std::vector<uint8_t> crw = {'I', 'I', 0x1A, 0,   0,   0,   'H',
                                    'E', 'A', 'P',  'C', 'C', 'D', 'R'};
  int32_t result = 0;
  IdpImage* image = Open(crw, "x.crw", &result);
  EXPECT_EQ(-6, result);
  EXPECT_EQ(nullptr, image);
  // Closing a null image counts as success, so a host may close after a refused open.
  EXPECT_EQ(0, close_(nullptr));
}
