/*
 * Follows a camera file's embedded JPEG from probe to packed bitmap. ProbePreviewSize extracts the
 * JPEG from the staged bytes into a file of its own, measures it and puts its path in the caller's
 * buffer; DecodePreview later reads that file and hands back a global memory block. The probe
 * therefore has to come before the decode. Other tests cover when the road is open: whether the
 * standard decoder is present and enabled, and which road the free functions are bound to. The
 * last test stands apart and checks how a preview's owner gets its key and name.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "imagelib/DibGdi.h"
#include "imagelib/ImageSource.h"
#include "imagelib/PackedDib.h"
#include "pluginmgr/PlugIn.h"
#include "pluginmgr/PlugInManager.h"
#include "preview/PreviewDecode.h"
#include "preview/PreviewOwner.h"
#include "tests/imagelib/PlugInFolderFixture.h"
#include "tools/crwgen/CrwGenerator.h"
#include "util/UniqueHGlobal.h"

namespace {
// A staged CRW of 640 × 480 whose embedded JPEG is 160 × 120.
struct StagedCrw {
  StagedCrw(const StdPlugInFolder& folder, bool withJpeg) {
    CrwSpec spec;
    spec.model = "Korvid Test Camera";
    spec.withRaw = false;
    spec.withJpeg = withJpeg;
    bytes = GenerateCrw(spec);
    path = folder.WriteFile("Crw_9999.crw", bytes);
  }
  // The staged file's content, as the image holds it.
  ByteView staged() const { return ByteView(bytes.data(), bytes.size()); }
  // staged() returns a view into this vector, so the StagedCrw has to outlive its use.
  std::vector<uint8_t> bytes;
  std::string path;
  // The probe fills this with the path of the extracted JPEG; while it is empty, there is nothing
  // to decode.
  char preview[260] = {};
};

// Holds a copy of a decoded block, header included; the zero size marks a decode that gave
// nothing.
struct Packed {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

// Takes over the handle in the result, so it may be called only once for each decode. The lock is
// declared after the block and is therefore released before the memory is freed.
Packed Take(IdpDecodeResult& result) {
  Packed p;
  UniqueHGlobal block(result.bitmap);
  HGlobalLock lock(block.get());
  if (!lock) return p;
  const BITMAPINFOHEADER* h = lock.get<BITMAPINFOHEADER>();
  p.width = h->biWidth;
  p.height = h->biHeight;
  const uint8_t* start = lock.get<uint8_t>();
  p.bytes.assign(start, start + GlobalSize(block.get()));
  return p;
}

IdpDecodeRequest Wanted(uint32_t w, uint32_t h) {
  IdpDecodeRequest r = {};
  r.wantedWidth = w;
  r.wantedHeight = h;
  r.one = 1;
  return r;
}
}  // namespace

// SetUp does not bring the plug-ins up; the first probe does that on its own, which the tests rely
// on.
class PreviewRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.reset(new StdPlugInFolder(true));
    road_.reset(new PreviewRoad(&folder_->Manager(), GetModuleHandleA(nullptr)));
  }
  // Decodes what the probe extracted, as page decoding does after staging.
  Packed Decode(StagedCrw& crw, uint32_t w, uint32_t h, int32_t* status) {
    IdpDecodeRequest request = Wanted(w, h);
    IdpDecodeResult result = {};
    *status = road_->DecodePreview(crw.preview, nullptr, 160, 120, &request, &result);
    // The handle is taken only on success; after a failure the caller sees an empty Packed and the
    // status.
    return *status == 0 ? Take(result) : Packed();
  }
  std::unique_ptr<StdPlugInFolder> folder_;
  std::unique_ptr<PreviewRoad> road_;
};

TEST_F(PreviewRoadTest, ProbeMeasuresTheEmbeddedJpeg) {
  StagedCrw crw(*folder_, true);
  // The 7s are neither a real size nor zero, so the checks show that the probe wrote both values.
  uint32_t w = 7, h = 7;
  EXPECT_EQ(1,
            road_->ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
  EXPECT_EQ(160u, w);
  EXPECT_EQ(120u, h);
  EXPECT_NE(nullptr, std::strstr(crw.preview, "Crw_9999.thumb.jpg")) << crw.preview;
}

TEST_F(PreviewRoadTest, RoadTable) {
  StagedCrw crw(*folder_, true);
  uint32_t pw = 0, ph = 0;
  ASSERT_EQ(
      1, road_->ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &pw, &ph));
  // A request no larger than the preview on either side gets the preview untouched. Once one side
  // is larger, the result has exactly the wanted size, even if the picture is distorted: 300 x 50
  // from 160 x 120.
  const struct {
    uint32_t w, h;
    int32_t gotW, gotH;
    const char* what;
  } cases[] = {
      {160, 120, 160, 120, "exact preview size: not resampled"},
      {80, 60, 160, 120, "half size: the whole preview"},
      {200, 100, 200, 100, "wider only: exactly the wanted size"},
      {640, 480, 640, 480, "full size: enlarged"},
      {300, 50, 300, 50, "other aspect: exactly the wanted size"},
  };
  for (const auto& c : cases) {
    int32_t status = -99;
    Packed p = Decode(crw, c.w, c.h, &status);
    ASSERT_EQ(0, status) << c.what;
    EXPECT_EQ(c.gotW, p.width) << c.what;
    EXPECT_EQ(c.gotH, p.height) << c.what;
    // Rows are rounded up to 4 bytes. For 200 x 100 that is 600 bytes a row, and 40 + 600 * 100 =
    // 60,040 for the block.
    const size_t stride = (size_t(c.gotW) * 3 + 3) & ~size_t(3);
    EXPECT_EQ(40 + stride * size_t(c.gotH), p.bytes.size()) << c.what;
    // Byte 14 is the low byte of biBitCount: it follows three 4-byte fields and the 2-byte plane
    // count.
    EXPECT_EQ(24, p.bytes[14]) << c.what;
  }
}

TEST_F(PreviewRoadTest, ExactSizeIsThePreviewAsDecoded) {
  StagedCrw crw(*folder_, true);
  uint32_t pw = 0, ph = 0;
  ASSERT_EQ(
      1, road_->ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &pw, &ph));
  int32_t status = 0;
  Packed p = Decode(crw, 160, 120, &status);
  ASSERT_EQ(0, status);
  // Decoding the extracted file directly gives the reference. A 24-bit bitmap has no colour table,
  // so its pixels start right after the 40-byte header.
  ImageSource source(crw.preview, &folder_->Manager());
  ASSERT_EQ(1, source.Decode(DecodeParams()));
  auto decoded = DibFromSection(source.GetPageBitmap(0));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(40 + decoded->pixelBytes(), p.bytes.size());
  EXPECT_EQ(0, std::memcmp(p.bytes.data() + 40, decoded->pixels(), decoded->pixelBytes()));
}

TEST_F(PreviewRoadTest, TwoRequestsGiveIdenticalBitmaps) {
  StagedCrw crw(*folder_, true);
  uint32_t pw = 0, ph = 0;
  ASSERT_EQ(
      1, road_->ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &pw, &ph));
  int32_t s1 = 0, s2 = 0;
  // 640 x 480 forces a resample, so the enlarging step is compared as well as the decode.
  Packed a = Decode(crw, 640, 480, &s1);
  Packed b = Decode(crw, 640, 480, &s2);
  ASSERT_EQ(0, s1);
  ASSERT_EQ(0, s2);
  EXPECT_EQ(a.bytes, b.bytes);
}

// The decode reads the file the probe extracted and nothing else: it still
// works with the staged copy gone, and fails once the preview file is gone.
TEST_F(PreviewRoadTest, DecodeUsesTheProbedFile) {
  StagedCrw crw(*folder_, true);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(1,
            road_->ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
  ASSERT_TRUE(DeleteFileA(crw.path.c_str()));
  int32_t status = -99;
  Packed p = Decode(crw, 100, 100, &status);
  EXPECT_EQ(0, status);
  // 100 x 100 is smaller than the preview on both sides, so the whole 160 x 120 comes back.
  EXPECT_EQ(160, p.width);
  ASSERT_TRUE(DeleteFileA(crw.preview));
  Decode(crw, 100, 100, &status);
  EXPECT_EQ(-1, status);
}

TEST_F(PreviewRoadTest, NoJpegRecordProbesAsZero) {
  StagedCrw crw(*folder_, false);
  uint32_t w = 7, h = 7;
  // A readable file without a JPEG is not an error: the probe returns 1 and reports the absence as
  // a size of 0 x 0. The decode then fails, as no preview file was written.
  EXPECT_EQ(1,
            road_->ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
  EXPECT_EQ(0u, w);
  EXPECT_EQ(0u, h);
  int32_t status = 0;
  Decode(crw, 100, 100, &status);
  EXPECT_EQ(-1, status);
}

TEST_F(PreviewRoadTest, NotACiffFileProbesAsZero) {
  const std::vector<uint8_t> bytes = {'M', 'M', 0, 0, 0, 0};
  const std::string path = folder_->WriteFile("Crw_9999.crw", bytes);
  char preview[260] = {};
  uint32_t w = 7, h = 7;
  // Here the return value is 0, because the bytes cannot be read as a camera file, and the sizes
  // are still reset from 7 to 0.
  EXPECT_EQ(0, road_->ProbePreviewSize(ByteView(bytes.data(), bytes.size()), path.c_str(), preview,
                                       nullptr, &w, &h));
  EXPECT_EQ(0u, w);
  EXPECT_EQ(0u, h);
}

TEST(PreviewRoadWithoutStandardPlugIn, ProbeKeepsTheSizeAndDecodeFails) {
  StdPlugInFolder empty(false);
  PreviewRoad road(&empty.Manager(), GetModuleHandleA(nullptr));
  StagedCrw crw(empty, true);
  uint32_t w = 0, h = 0;
  EXPECT_EQ(0, road.ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
  EXPECT_EQ(0u, w);
  EXPECT_EQ(0u, h);
  IdpDecodeRequest request = Wanted(100, 100);
  IdpDecodeResult result = {};
  EXPECT_EQ(-1, road.DecodePreview(crw.preview, nullptr, 160, 120, &request, &result));
  // A failed decode leaves the handle null, so the caller has nothing to free.
  EXPECT_EQ(0u, uintptr_t(result.bitmap));
  EXPECT_EQ(0, road.EnsurePlugInManager());
}

TEST(PreviewRoadBinding, FreeFunctionsUseTheBoundRoad) {
  StdPlugInFolder folder(true);
  StagedCrw crw(folder, true);
  uint32_t w = 0, h = 0;
  // The binding is shared by the whole process, so one left by earlier code is dropped first. With
  // no road bound, the free functions return 0.
  UnbindPreviewRoad();
  EXPECT_EQ(0, EnsurePlugInManager());
  EXPECT_EQ(0, ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
  BindPreviewRoad(&folder.Manager(), GetModuleHandleA(nullptr));
  EXPECT_EQ(1, ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
  EXPECT_EQ(160u, w);
  IdpDecodeRequest request = Wanted(320, 240);
  IdpDecodeResult result = {};
  ASSERT_EQ(0, DecodePreview(crw.preview, nullptr, w, h, &request, &result));
  EXPECT_EQ(320, Take(result).width);
  // Unbinding comes before the folder is destroyed, as the bound road would otherwise keep
  // pointing at a manager that no longer exists.
  UnbindPreviewRoad();
}

TEST(PreviewRoadBringUp, AFailedBringUpIsRepeatedOnlyWhenTheFolderChanges) {
  StdPlugInFolder folder(false);
  // This plug-in gives the scan something to find, but it is not the standard decoder, so the
  // bring-up still counts as failed.
  folder.AddPlugIn(KORVID_META_PLUGIN, "IDE_MetaTest.vkx");
  PreviewRoad road(&folder.Manager(), GetModuleHandleA(nullptr));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0, road.EnsurePlugInManager());
  EXPECT_EQ(1, road.BringUps()) << "nothing changed: no new scan";
  EXPECT_EQ(1, folder.Manager().All().Count()) << "and no objects piling up";

  // A new file changes the folder, and that is what allows a second scan. If the tables were not
  // emptied first, the count below would be 3: the old object and two new ones.
  folder.AddPlugIn(KORVID_PLUGIN_DIR "/IDE_VelkorStd.vkx", "IDE_VelkorStd.vkx");
  EXPECT_EQ(1, road.EnsurePlugInManager());
  EXPECT_EQ(2, road.BringUps());
  EXPECT_EQ(2, folder.Manager().All().Count()) << "the new scan started from empty tables";
  EXPECT_EQ(1, road.EnsurePlugInManager());
  EXPECT_EQ(2, road.BringUps());
}

TEST(PreviewRoadBringUp, ADisabledStandardDecoderCountsAsAbsent) {
  StdPlugInFolder folder(true);
  StagedCrw crw(folder, true);
  {
    PreviewRoad road(&folder.Manager(), GetModuleHandleA(nullptr));
    ASSERT_EQ(1, road.EnsurePlugInManager());
    PlugIn* standard = folder.Manager().FindPlugIn(kStandardDecoderFile, PlugInManager::kDecoders);
    ASSERT_NE(nullptr, standard);
    // As failure handling leaves it, in this process and in the info cache.
    standard->SetFlags(standard->Flags() & ~PlugIn::kEnabled);
    // Saving puts the cleared flag in the cache, where the second manager further down finds it.
    folder.Manager().SaveInfoCaches(PlugInManager::kAllKinds);
    // The same road returned 1 a moment ago, so success is not remembered blindly: the decoder's
    // enabled flag is looked at again.
    EXPECT_EQ(0, road.EnsurePlugInManager());
    uint32_t w = 7, h = 7;
    EXPECT_EQ(0,
              road.ProbePreviewSize(crw.staged(), crw.path.c_str(), crw.preview, nullptr, &w, &h));
    IdpDecodeRequest request = Wanted(100, 100);
    IdpDecodeResult result = {};
    EXPECT_EQ(-1, road.DecodePreview(crw.preview, nullptr, 160, 120, &request, &result));
  }
  // A later start takes the disabled state from the cache: the road stays closed.
  PlugInManager later(nullptr);
  // The fixture's registry key still names the same folder, so the later manager finds the same
  // plug-in file, together with the cached state.
  PreviewRoad road(&later, GetModuleHandleA(nullptr));
  EXPECT_EQ(0, road.EnsurePlugInManager());
  // The disabled plug-in is still listed, so the road is closed by its flag and not by a missing
  // entry.
  ASSERT_NE(nullptr, later.FindPlugIn(kStandardDecoderFile, PlugInManager::kDecoders));
  EXPECT_FALSE(later.FindPlugIn(kStandardDecoderFile, PlugInManager::kDecoders)->IsInitialised())
      << "a disabled plug-in is not loaded";
}

TEST(PreviewOwnerTest, TheKeyAndNameComeFromTheHostsFile) {
  // The arrays differ only in their last byte, so a key that ignored part of the content would
  // make them look the same.
  const uint8_t one[] = {'I', 'I', 1, 2, 3}, two[] = {'I', 'I', 1, 2, 4};
  PreviewOwner owner;
  DescribePreviewOwner("C:\\Pictures\\IMG_0001.CRW", one, sizeof one, &owner);
  EXPECT_STREQ("C:\\Pictures\\IMG_0001.CRW|preview", owner.key);
  EXPECT_STREQ("IMG_0001.CRW", owner.name);
  EXPECT_STREQ("C:\\Pictures\\IMG_0001.CRW", owner.userPath);

  // Without a path the bytes identify the file; the same bytes, the same key.
  PreviewOwner bare, again, other, none;
  // A name without a folder is kept for display but not as a path, since the same name may exist
  // in many folders.
  DescribePreviewOwner("IMG_0002.CRW", one, sizeof one, &bare);
  DescribePreviewOwner(nullptr, one, sizeof one, &again);
  DescribePreviewOwner("", two, sizeof two, &other);
  EXPECT_STREQ("IMG_0002.CRW", bare.name);
  EXPECT_STREQ("", bare.userPath);
  EXPECT_STREQ("", bare.key) << "the fingerprint waits until the quarantine needs it";
  char bareKey[kPreviewOwnerKeySize], againKey[kPreviewOwnerKeySize],
      otherKey[kPreviewOwnerKeySize], pathKey[kPreviewOwnerKeySize];
  MakePreviewOwnerKey(bare, bareKey);
  MakePreviewOwnerKey(again, againKey);
  MakePreviewOwnerKey(other, otherKey);
  MakePreviewOwnerKey(owner, pathKey);
  // FNV-1a (64 bits) of the five bytes, as lists stored by earlier versions hold it.
  EXPECT_STREQ("CRW 5 ff081b0276977039|preview", bareKey);
  // One owner had a name and the other had none, so the key depends on the bytes alone; the 5 in
  // it is their count.
  EXPECT_STREQ(bareKey, againKey);
  EXPECT_STRNE(bareKey, otherKey);
  EXPECT_STREQ("C:\\Pictures\\IMG_0001.CRW|preview", pathKey);
  EXPECT_STREQ("", again.name) << "no name given: the road names the staged file";
  DescribePreviewOwner(nullptr, nullptr, 0, &none);
  EXPECT_FALSE(PreviewOwnerHasKey(none)) << "nothing to identify the file by: no stand-in";
  EXPECT_TRUE(PreviewOwnerHasKey(bare));
  EXPECT_TRUE(PreviewOwnerHasKey(owner));
}
