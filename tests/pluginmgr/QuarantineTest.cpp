/*
 * Checks how the quarantine and the plug-ins act together on a stored list of file names. Registry
 * values that a test needs are written first, then the Quarantine is built, then the folder is
 * scanned into a manager that is given it; from there images are opened, decoded and closed
 * through a decoder. The outcome is read from several sides: returned codes, the quarantine's
 * record of open images, registry values and captured debugger text.
 */
#include <gtest/gtest.h>

#include <string>

#include "PlugInTestSupport.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/Quarantine.h"

using namespace pimtest;

namespace {

// Two names, each ended by a NUL, plus the literal's own NUL: 14 + 9 + 1 = 24 bytes. strlen would
// stop after the first name, so the size is taken with sizeof.
const char kListed[] = "C:\\Pics\\a.ktx\0D:\\b.ktx\0";  // with the final NUL: the stored list

class QuarantineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRegistry();
    SetFaultKind("av");
    for (const char* f : {"dec_alpha", "dec_fault_decode", "dec_fault_open"}) folder.Add(f);
  }
  void StoreList() {
    WriteBinary(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue, kListed,
                sizeof kListed);
  }
  // Gives null when no decoder of that file name was found by the scan; Scan must have run first.
  ID_PlugIn* Decoder(const char* name) {
    for (int i = 0; i < manager->Decoders().Count(); ++i)
      if (!lstrcmpiA(manager->Decoders().GetAt(i)->FileName(), name))
        return manager->Decoders().GetAt(i);
    return nullptr;
  }
  void Scan(Quarantine* quarantine, bool silent = true) {
    manager = MakeManager(folder, quarantine, silent);
    manager->ScanFolder(PlugInManager::kAllKinds);
  }
  // Declared before the manager, so destroyed after it: the DLL copies are deleted once the
  // manager is gone.
  PlugInFolder folder;
  std::unique_ptr<PlugInManager> manager;
};

TEST_F(QuarantineTest, ListedFilesAreRefusedInAnyLetterCase) {
  StoreList();
  Quarantine quarantine;
  EXPECT_TRUE(quarantine.IsEnabled());
  std::string data = KtxData();
  struct Case {
    const char* name;
    int quarantined;
  };
  // Whole paths are compared, so a.ktx alone does not match C:\Pics\a.ktx.
  const Case cases[] = {{"C:\\Pics\\a.ktx", 1}, {"c:\\PICS\\A.KTX", 1}, {"d:\\B.ktx", 1},
                        {"C:\\Pics\\c.ktx", 0}, {"a.ktx", 0},           {nullptr, 0}};
  for (const Case& c : cases) {
    IdpOpenInfo open = OpenRecord(c.name, data);
    EXPECT_EQ(quarantine.IsQuarantined(&open), c.quarantined) << (c.name ? c.name : "(null)");
  }

  Scan(&quarantine);
  ID_PlugIn* alpha = Decoder("dec_alpha.vkx");
  IdpOpenInfo open = OpenRecord("c:\\pics\\A.KTX", data);
  IdpImage* image = nullptr;
  EXPECT_EQ(alpha->OpenImage(&open, &image), -7);
  alpha->SetFlags(alpha->Flags() & ~PlugIn::kEnabled);
  EXPECT_EQ(alpha->OpenImage(&open, &image), -7) << "refused before the enabled test";
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, nullptr), nullptr);
  // A count of 0 shows that the refusals came before the DLL's own function was called.
  EXPECT_EQ(Counter("dec_alpha.vkx", "OpenImage"), 0u);
}

TEST_F(QuarantineTest, TracksOpenImagesByHandle) {
  Quarantine quarantine;
  Scan(&quarantine);
  ID_PlugIn* alpha = Decoder("dec_alpha.vkx");
  std::string data = KtxData();

  IdpOpenInfo full = OpenRecord("C:\\Pics\\x.ktx", data);
  IdpImage* image = nullptr;
  ASSERT_EQ(alpha->OpenImage(&full, &image), 0);
  // Nothing here has called TrackImage yet: opening through the plug-in did the tracking.
  ASSERT_NE(quarantine.TrackedPath(image), nullptr);
  EXPECT_STREQ(quarantine.TrackedPath(image), "C:\\Pics\\x.ktx");
  // A handle that is already tracked keeps its first name.
  IdpOpenInfo other = OpenRecord("C:\\Pics\\y.ktx", data);
  quarantine.TrackImage(image, &other);
  EXPECT_STREQ(quarantine.TrackedPath(image), "C:\\Pics\\x.ktx");
  EXPECT_EQ(alpha->CloseImage(image), 0);
  EXPECT_EQ(quarantine.TrackedPath(image), nullptr) << "closing forgets the image";

  IdpOpenInfo bare = OpenRecord("x.ktx", data);
  ASSERT_EQ(alpha->OpenImage(&bare, &image), 0);
  EXPECT_EQ(quarantine.TrackedPath(image), nullptr) << "a name without '\\' is never tracked";
  // Neither an untracked handle nor null may upset the quarantine or the close that follows.
  quarantine.ForgetImage(image);
  quarantine.ForgetImage(nullptr);
  EXPECT_EQ(alpha->CloseImage(image), 0);
}

TEST_F(QuarantineTest, Enable0RefusesAndOffersNothingButStillTracks) {
  StoreList();
  WriteDword(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kEnableValue, 0);
  Quarantine quarantine;
  EXPECT_FALSE(quarantine.IsEnabled());
  Scan(&quarantine);
  std::string data = KtxData();
  IdpOpenInfo open = OpenRecord("C:\\Pics\\a.ktx", data);
  IdpImage* image = nullptr;
  ID_PlugIn* faulty = Decoder("dec_fault_decode.vkx");
  ASSERT_EQ(faulty->OpenImage(&open, &image), 0) << "listed, but nothing is refused";
  EXPECT_STREQ(quarantine.TrackedPath(image), "C:\\Pics\\a.ktx");

  DebugOutputCapture capture;
  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  // The fault inside the DLL comes back to the caller as a plain result of -14.
  EXPECT_EQ(faulty->PageDecode(image, &request, &result), -14);  // no question asked
  EXPECT_NE(capture.Text().find("Oculix"), std::string::npos) << capture.Text();
  std::string stored = ReadValue(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue);
  // Compared over all 24 bytes, since the names are parted by NULs.
  EXPECT_EQ(stored, std::string(kListed, sizeof kListed));
  EXPECT_EQ(faulty->CloseImage(image), 0);
}

TEST_F(QuarantineTest, AFaultInOpenImageOffersNothingAndReportsSilently) {
  Quarantine quarantine;
  Scan(&quarantine, true);
  std::string data = KtxData();
  IdpOpenInfo open = OpenRecord("C:\\Pics\\a.kfo", data);
  IdpImage* image = nullptr;
  // Started after the scan, so the Loading line expected below must come from OpenImage itself.
  DebugOutputCapture capture;
  EXPECT_EQ(Decoder("dec_fault_open.vkx")->OpenImage(&open, &image), -14);
  const std::string& text = capture.Text();
  EXPECT_NE(text.find("PIM: Loading dec_fault_open.vkx\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Oculix : le module externe dec_fault_open"), std::string::npos) << text;
  EXPECT_TRUE(Decoder("dec_fault_open.vkx")->IsEnabled());
  // Starts as true so that only ReadValue can make it false.
  bool found = true;
  ReadValue(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue, &found);
  EXPECT_FALSE(found);
}

}  // namespace
