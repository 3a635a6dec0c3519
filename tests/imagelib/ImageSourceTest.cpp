/*
 * Decodes generated files through ImageSource and checks the page size, pixels and status that
 * come out. Plug-ins have to be brought up first, which a short-lived PreviewRoad does; after that
 * ImageSource needs only the manager. Pages are read back through PageDib, and the expected pixels
 * come from running Resize or GammaTable on a plain decode of the same picture. The metafile tests
 * add a second plug-in before the folder is scanned, and the last test reaches its picture through
 * a shell shortcut.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "imagelib/DibGdi.h"
#include "imagelib/GammaTable.h"
#include "imagelib/ImageSource.h"
#include "imagelib/Resize.h"
#include "preview/PreviewDecode.h"
#include "tests/imagelib/PlugInFolderFixture.h"
#include "tests/stdplugin/PictureFiles.h"

namespace {
class ImageSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.reset(new StdPlugInFolder(true));
    // The road is used only to make the manager scan and load its plug-ins; the manager stays
    // ready once the road is gone.
    PreviewRoad road(&folder_->Manager(), GetModuleHandleA(nullptr));
    ASSERT_EQ(1, road.EnsurePlugInManager());
  }
  std::unique_ptr<StdPlugInFolder> folder_;
};

// The seed is fixed, so each run gets the same picture. Bits 23 to 30 are taken because the low
// bits of such a generator repeat after short periods. Noise also makes two resize methods give
// different pixels, which a smooth picture might not.
std::vector<uint8_t> Noise(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  uint32_t seed = 7;
  for (auto& v : rgb) {
    seed = seed * 1103515245u + 12345u;
    v = uint8_t(seed >> 23);
  }
  return rgb;
}

std::unique_ptr<Dib> PageDib(ImageSource& source) {
  return DibFromSection(source.GetPageBitmap(0));
}
}  // namespace

TEST_F(ImageSourceTest, SizeQueryOpensAndClosesAgain) {
  const std::string path = folder_->WriteFile("a.jpg", MakeJpeg(TestPattern(48, 20), 48, 20, 90));
  ImageSource source(path.c_str(), &folder_->Manager());
  EXPECT_EQ(48, source.GetPageWidth(0));
  EXPECT_EQ(20, source.GetPageHeight(0));
  // Page -1 still yields the picture's width here, while page 1 of this one-page file gives 0.
  EXPECT_EQ(48, source.GetPageInfoWidth(-1));
  EXPECT_EQ(0, source.GetPageWidth(1));
  // Windows refuses to delete a file that is mapped or open without delete sharing, so success
  // shows that the size query let go of it.
  EXPECT_TRUE(DeleteFileA(path.c_str())) << "the file is still mapped or open";
}

TEST_F(ImageSourceTest, FileNoDecoderTakes) {
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
  ImageSource source(folder_->WriteFile("notes.txt", text).c_str(), &folder_->Manager());
  EXPECT_EQ(0, source.GetPageWidth(0));
  EXPECT_EQ(0, source.GetPageHeight(0));
  EXPECT_EQ(0, source.Decode(DecodeParams()));
  // Decode returns 0 for both failures; only the status tells them apart, -6 for a file that no
  // decoder takes and -200 for one that is absent.
  EXPECT_EQ(-6, source.status());

  ImageSource missing((folder_->Path() + "absent.png").c_str(), &folder_->Manager());
  EXPECT_EQ(0, missing.Decode(DecodeParams()));
  EXPECT_EQ(-200, missing.status());
}

TEST_F(ImageSourceTest, StrongReductionUsesAreaAveragingWithSharpening) {
  const std::string path = folder_->WriteFile("big.png", MakePng(Noise(1600, 1200), 1600, 1200));
  ImageSource full(path.c_str(), &folder_->Manager());
  ASSERT_EQ(1, full.Decode(DecodeParams()));
  auto whole = PageDib(full);
  ASSERT_TRUE(whole);
  ASSERT_EQ(1600u, whole->width());

  ImageSource small(path.c_str(), &folder_->Manager());
  // The method is left at its default, and 1600 x 1200 into 400 x 300 is a reduction by four on
  // each side. That has to give the bytes of Resize method 1.
  DecodeParams params;
  params.maxWidth = 400;
  params.maxHeight = 300;
  ASSERT_EQ(1, small.Decode(params));
  EXPECT_EQ(400, small.GetPageWidth(0));
  EXPECT_EQ(300, small.GetPageHeight(0));
  // The info width stays that of the file, while the page width above is that of the reduced
  // bitmap.
  EXPECT_EQ(1600, small.GetPageInfoWidth(0));
  auto got = PageDib(small);
  ASSERT_TRUE(got);
  auto method1 = Resize(*whole, 400, 300, 1);
  auto method0 = Resize(*whole, 400, 300, 0);
  ASSERT_EQ(method1->pixelBytes(), got->pixelBytes());
  EXPECT_EQ(0, std::memcmp(method1->pixels(), got->pixels(), got->pixelBytes()));
  // Without this check the comparison above would prove nothing if both methods happened to agree
  // on the picture.
  EXPECT_NE(0, std::memcmp(method0->pixels(), got->pixels(), got->pixelBytes()));
}

TEST_F(ImageSourceTest, DecodingTwiceGivesTheSamePage) {
  const std::string path = folder_->WriteFile("p.bmp", MakeBmp(TestPattern(33, 17), 33, 17));
  ImageSource source(path.c_str(), &folder_->Manager());
  DecodeParams params;
  // Only the width is limited; the height follows as 17 * 20 / 33 = 10.3, cut to 10.
  params.maxWidth = 20;
  ASSERT_EQ(1, source.Decode(params));
  // The first page is compared only after the second Decode, so what PageDib returns has to
  // outlive the page it came from.
  auto first = PageDib(source);
  ASSERT_EQ(1, source.Decode(params));
  auto second = PageDib(source);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(20u, second->width());
  EXPECT_EQ(10u, second->height());
  ASSERT_EQ(first->pixelBytes(), second->pixelBytes());
  EXPECT_EQ(0, std::memcmp(first->pixels(), second->pixels(), first->pixelBytes()));
}

TEST_F(ImageSourceTest, EightBitsAndGammaAreApplied) {
  const std::string path = folder_->WriteFile("c.png", MakePng(TestPattern(30, 30), 30, 30));
  ImageSource source(path.c_str(), &folder_->Manager());
  DecodeParams params;
  params.bits = 8;
  params.method = 1;
  ASSERT_EQ(1, source.Decode(params));
  auto dib = PageDib(source);
  ASSERT_TRUE(dib);
  EXPECT_EQ(8u, dib->bitCount());
  EXPECT_EQ(255, dib->colours()[239].red);
  EXPECT_EQ(255, dib->colours()[239].blue);

  ImageSource plain(path.c_str(), &folder_->Manager());
  ASSERT_EQ(1, plain.Decode(DecodeParams()));
  DecodeParams bright;
  bright.gamma = 2.2;
  ImageSource corrected(path.c_str(), &folder_->Manager());
  ASSERT_EQ(1, corrected.Decode(bright));
  auto a = PageDib(plain), b = PageDib(corrected);
  ASSERT_TRUE(a && b);
  GammaTable table;
  table.SetGamma(2.2);
  // A row of 30 pixels has 90 colour bytes in a stride of 92; the loop stops before the two
  // padding bytes, which carry no picture data.
  for (size_t i = 0; i < 30 * 3; ++i)
    ASSERT_EQ(table.map8(a->row(5)[i]), b->row(5)[i]) << "byte " << i;
}

namespace {
// Six tag bytes are followed by width and height, low byte first: 1000 is 0x03E8 and is stored as
// E8 03.
std::vector<uint8_t> MetaFile(uint16_t w, uint16_t h) {
  return {'K', 'V', 'M', 'E', 'T', 'A', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
}

COLORREF PixelOf(const Dib& dib, uint32_t x, uint32_t yFromTop) {
  const uint32_t y = dib.header()->biHeight < 0 ? yFromTop : dib.height() - 1 - yFromTop;
  const uint8_t* p = dib.row(y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}
}  // namespace

TEST(ImageSourceMetafile, RasterisedPageIsA24BitBitmapOfTheFittedSize) {
  StdPlugInFolder folder(true);
  // The plug-in has to be in the folder before EnsurePlugInManager below scans it.
  folder.AddPlugIn(KORVID_META_PLUGIN, "IDE_MetaTest.vkx");
  PreviewRoad road(&folder.Manager(), GetModuleHandleA(nullptr));
  ASSERT_EQ(1, road.EnsurePlugInManager());
  const std::string path = folder.WriteFile("page.kvm", MetaFile(1000, 500));
  const struct {
    int32_t maxW, maxH;
    uint32_t w, h;
  } cases[] = {{0, 0, 1000, 500}, {200, 200, 200, 100}};
  for (const auto& c : cases) {
    ImageSource source(path.c_str(), &folder.Manager());
    DecodeParams params;
    params.maxWidth = c.maxW;
    params.maxHeight = c.maxH;
    ASSERT_EQ(1, source.Decode(params)) << "status " << source.status();
    auto dib = PageDib(source);
    ASSERT_TRUE(dib);
    EXPECT_EQ(24u, dib->bitCount());
    EXPECT_EQ(c.w, dib->width());
    EXPECT_EQ(c.h, dib->height());
    // The picture is red towards the left and leaves the background visible towards the right, so
    // both samples together show that the drawing was scaled to the page: x is 20 and 180 at a
    // width of 200.
    EXPECT_EQ(RGB(255, 0, 0), PixelOf(*dib, c.w / 10, c.h / 2));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), PixelOf(*dib, c.w * 9 / 10, c.h / 2));
    EXPECT_TRUE(source.GetPageMetafile(0) != nullptr);
  }
}

TEST(ImageSourceMetafile, WithoutRasterisingThePageKeepsOnlyItsMetafile) {
  StdPlugInFolder folder(true);
  folder.AddPlugIn(KORVID_META_PLUGIN, "IDE_MetaTest.vkx");
  PreviewRoad road(&folder.Manager(), GetModuleHandleA(nullptr));
  ASSERT_EQ(1, road.EnsurePlugInManager());
  ImageSource source(folder.WriteFile("page.kvm", MetaFile(300, 200)).c_str(), &folder.Manager());
  DecodeParams params;
  // No bitmap is made, yet the size limit still counts: 300 x 200 with a maximum width of 150
  // reports 150 x 100.
  params.rasterise = 0;
  params.maxWidth = 150;
  ASSERT_EQ(1, source.Decode(params));
  EXPECT_EQ(nullptr, source.GetPageBitmap(0));
  EXPECT_TRUE(source.GetPageMetafile(0) != nullptr);
  EXPECT_EQ(150, source.GetPageWidth(0));
  EXPECT_EQ(100, source.GetPageHeight(0));
}

namespace {
// A shell shortcut at linkPath pointing at target; false when the shell cannot make one.
bool MakeShortcut(const std::string& target, const std::string& linkPath) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  bool saved = false;
  IPersistFile* file = nullptr;
  // The target is set before the file interface is asked for. If either step fails, nothing is
  // saved and only the link is left to release.
  if (SUCCEEDED(link->SetPath(target.c_str())) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH];
    // IPersistFile takes wide strings; the length -1 makes the conversion include the terminating
    // zero.
    MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH);
    saved = SUCCEEDED(file->Save(wide, TRUE));
    file->Release();
  }
  link->Release();
  return saved;
}
}  // namespace

TEST_F(ImageSourceTest, ShortcutIsFollowedToItsTarget) {
  // COM has to be up before MakeShortcut creates the link object, and it stays up until the source
  // has followed the link.
  CoInitialize(nullptr);
  const std::string target = folder_->WriteFile("t.png", MakePng(TestPattern(21, 13), 21, 13));
  // Dropping the 5 characters of "t.png" leaves the folder. The upper-case extension checks that
  // links are recognised whatever the case.
  const std::string link = target.substr(0, target.size() - 5) + "shortcut.LNK";
  ASSERT_TRUE(MakeShortcut(target, link));
  ImageSource source(link.c_str(), &folder_->Manager());
  EXPECT_EQ(21, source.GetPageWidth(0));
  EXPECT_EQ(13, source.GetPageHeight(0));
  DeleteFileA(link.c_str());
  CoUninitialize();
}
