// Korvid as the host drives it, with the plug-in folders users really have:
// which road gives the picture, what the quarantine asks and remembers, and
// what the host's other plug-ins are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlugInTestSupport.h"
#include "tests/common/KorvidModule.h"
#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"

using namespace pimtest;
using Script = std::vector<DialogAnswerer::Answer>;

namespace {

// 96 x 64 with raw data and a 24 x 16 embedded JPEG. A request for 100 x 100
// is larger than the preview: the preview road answers it with exactly
// 100 x 100, the development road with the picture's own 96 x 64.
const std::vector<uint8_t>& SmallPicture() {
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    CrwSpec spec;
    spec.model = "Korvid Test Camera";
    spec.width = 96;
    spec.height = 64;
    bytes = GenerateCrw(spec);
  }
  return bytes;
}

enum class Road { Failed, Preview, Development };

const char* Name(Road road) {
  return road == Road::Preview ? "preview" : road == Road::Development ? "development" : "failed";
}

std::string StandardDecoderPath() { return WindowsPath(KORVID_PLUGIN_DIR) + "\\IDE_VelkorStd.vkx"; }

class KorvidRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRegistry();
    SetFaultKind("av");
  }
  void TearDown() override { ResetRegistry(); }

  void UsePlugInFolder(const std::string& path) {
    WriteString(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "PIFolder", path.c_str());
  }
  void AddStandardDecoder() {
    CopyFileA(StandardDecoderPath().c_str(), folder.PathOf("IDE_VelkorStd.vkx").c_str(), FALSE);
  }
  void Start(const char* company = "Korvid Road Test", const char* product = "Viewer") {
    korvid.reset(new KorvidModule);
    ASSERT_TRUE(korvid->Loaded());
    ASSERT_EQ(korvid->InitHost(company, product), IDP_OK);
  }

  // Opens the picture under the host's name, asks for 100 x 100 and closes it.
  Road OpenAndDecode(const char* hostName) {
    HostFile file;
    file.SetBytes(SmallPicture());
    IdpOpenInfo open = file.OpenInfo(hostName);
    IdpImage* image = nullptr;
    if (korvid->OpenImage(&open, &image) != IDP_OK) return Road::Failed;
    IdpImageInfo info = {};
    Road road = Road::Failed;
    if (korvid->GetImageInfo(image, &info) == IDP_OK) {
      IdpDecodeRequest request = {};
      request.wantedWidth = 100;
      request.wantedHeight = 100;
      request.one = 1;
      IdpDecodeResult result = {};
      int32_t status = korvid->PageDecode(image, &request, &result);
      HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
      if (status == IDP_OK && block) {
        const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
        if (h && h->biWidth == 100 && h->biHeight == 100) road = Road::Preview;
        if (h && h->biWidth == 96 && h->biHeight == 64) road = Road::Development;
        GlobalUnlock(block);
      }
      if (block) GlobalFree(block);
    }
    korvid->CloseImage(image);
    return road;
  }

  PlugInFolder folder;
  std::unique_ptr<KorvidModule> korvid;
};

TEST_F(KorvidRoad, TheStandardDecoderBrowsesThePreview) {
  AddStandardDecoder();
  UsePlugInFolder(folder.Path());
  Start();
  EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0001.CRW")), "preview");
}

TEST_F(KorvidRoad, AStalePIFolderFallsBackToThePlugInsBesideKorvid) {
  // The value points at a folder that is gone; Korvid's own folder holds the standard decoder.
  UsePlugInFolder(folder.Path() + "deleted\\");
  Start();
  EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0001.CRW")), "preview");
}

TEST_F(KorvidRoad, WithoutTheStandardDecoderThePictureIsDevelopedAndTheFolderScannedOnce) {
  folder.Add("dec_alpha");
  folder.Add("dec_initfail");  // never cached: every scan loads it and calls its Init
  UsePlugInFolder(folder.Path());
  Start();
  for (int i = 0; i < 4; ++i)
    EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0001.CRW")), "development");
  EXPECT_EQ(Counter("dec_initfail.vkx", "Init"), 1u) << "one bring-up, not one per file";

  // The standard decoder arrives: the next file browses.
  AddStandardDecoder();
  EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0002.CRW")), "preview");
  EXPECT_EQ(Counter("dec_initfail.vkx", "Init"), 2u) << "scanned again because the folder changed";
}

TEST_F(KorvidRoad, PlugInsAreToldTheHostsNames) {
  AddStandardDecoder();
  folder.Add("dec_alpha");
  UsePlugInFolder(folder.Path());
  Start("Acme Imaging", "Viewer Pro");
  EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0001.CRW")), "preview");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\KorvidFixtures\\dec_alpha.vkx", "InitCompany"),
            std::string("Acme Imaging", 13));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\KorvidFixtures\\dec_alpha.vkx", "InitProduct"),
            std::string("Viewer Pro", 11));
}

TEST_F(KorvidRoad, AFaultWithExceptionHandlingOffStillGivesThePicture) {
  const uint8_t off[1] = {0};
  WriteBinary(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "HandleExceptions", off, 1);
  AddStandardDecoder();
  folder.Add("dec_fault_jpeg");  // before the standard decoder for .jpg, and it faults
  UsePlugInFolder(folder.Path());
  Start();
  DialogAnswerer answerer(Script{});
  EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0001.CRW")), "development");
  EXPECT_EQ(Counter("dec_fault_jpeg.vkx", "PageDecode"), 1u);
  EXPECT_TRUE(answerer.SeenDialogs().empty()) << "no failure handling with the switch off";
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  std::string workspace = std::string(temp) + "Korvid\\Temp_Korvid_76543_0";
  EXPECT_EQ(GetFileAttributesA(workspace.c_str()), INVALID_FILE_ATTRIBUTES)
      << "the faulted decoder let go of the preview, the workspace went with the image";
}

TEST_F(KorvidRoad, TwoFilesInOneWorkspaceAndAQuarantineThatLasts) {
  AddStandardDecoder();
  folder.Add("dec_fault_jpeg");
  UsePlugInFolder(folder.Path());
  Start();
  {
    DialogAnswerer answerer(Script{{IDYES}});
    EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0001.CRW")), "development")
        << "the fault costs the preview only";
    ASSERT_EQ(answerer.SeenDialogs().size(), 1u);
    const std::string& text = answerer.SeenDialogs()[0].text;
    EXPECT_NE(text.find("IMG_0001.CRW"), std::string::npos) << text;
    EXPECT_EQ(text.find("Crw_9999"), std::string::npos) << text;
  }
  {
    // Staged into the same workspace folder: not refused, its own fault, its own name.
    DialogAnswerer answerer(Script{{IDNO}});
    DWORD opens = Counter("dec_fault_jpeg.vkx", "OpenImage");
    EXPECT_STREQ(Name(OpenAndDecode("C:\\Pictures\\IMG_0002.CRW")), "development");
    EXPECT_GT(Counter("dec_fault_jpeg.vkx", "OpenImage"), opens)
        << "the second file still reaches the decoder";
    ASSERT_EQ(answerer.SeenDialogs().size(), 1u);
    EXPECT_NE(answerer.SeenDialogs()[0].text.find("IMG_0002.CRW"), std::string::npos);
  }

  // A later run: the quarantined file goes straight to development, without a question.
  korvid.reset();
  Start();
  DialogAnswerer answerer(Script{});
  DWORD opens = Counter("dec_fault_jpeg.vkx", "OpenImage");
  EXPECT_STREQ(Name(OpenAndDecode("c:\\pictures\\img_0001.crw")), "development");
  EXPECT_EQ(Counter("dec_fault_jpeg.vkx", "OpenImage"), opens)
      << "refused before any decoder sees it";
  EXPECT_TRUE(answerer.SeenDialogs().empty());
}

}  // namespace
