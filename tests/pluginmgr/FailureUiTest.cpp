// The question and the report that a fault brings up, answered by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PlugInTestSupport.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/Quarantine.h"
#include "pluginmgr/QuarantineStandIn.h"

using namespace pimtest;
using Script = std::vector<DialogAnswerer::Answer>;

namespace {

class FailureUi : public ::testing::Test {
 protected:
  // The quarantine list is stored in the registry, so an entry left by one test would make the
  // next one refuse its files.
  void SetUp() override {
    ResetRegistry();
    SetFaultKind("av");
    for (const char* f : {"dec_alpha", "dec_fault_decode", "dec_fault_open"}) folder.Add(f);
  }
  // Finds a decoder by file name, ignoring case. It gives null when there is none, and the tests
  // use the result unchecked, so the name must belong to a plug-in added in SetUp.
  ID_PlugIn* Decoder(PlugInManager& m, const char* name) {
    for (int i = 0; i < m.Decoders().Count(); ++i)
      if (!lstrcmpiA(m.Decoders().GetAt(i)->FileName(), name)) return m.Decoders().GetAt(i);
    return nullptr;
  }
  // Opens the file through the manager and faults in PageDecode.
  void FaultWhileDecoding(PlugInManager& m, const char* path) {
    std::string data = KtxData();
    IdpOpenInfo open = OpenRecord(path, data);
    IdpImage* image = nullptr;
    ID_PlugIn* decoder = m.OpenImageWithDecoders(&open, nullptr, &image);
    // Makes sure the manager chose the faulting decoder. A failed ASSERT leaves only this helper,
    // and the calling test carries on.
    ASSERT_EQ(decoder, Decoder(m, "dec_fault_decode.vkx"));
    IdpDecodeRequest request = {};
    IdpDecodeResult result = {};
    // The fault comes back as an error code. The dialogs come up during this call, so a
    // DialogAnswerer must already exist when the helper is called.
    EXPECT_EQ(decoder->PageDecode(image, &request, &result), -14);
    // The image handle outlives the fault and still has to be closed.
    decoder->CloseImage(image);
  }
  PlugInFolder folder;
};

TEST_F(FailureUi, YesQuarantinesTheFileForEveryDecoder) {
  // Declared before the manager, which is given its address, so that it is destroyed after it.
  Quarantine quarantine;
  auto manager = MakeManager(folder, &quarantine, false);
  manager->ScanFolder(PlugInManager::kAllKinds);
  {
    DialogAnswerer answerer(Script{{IDYES}});
    FaultWhileDecoding(*manager, "C:\\Pictures\\a.kfx");
    ASSERT_EQ(answerer.SeenDialogs().size(), 1u) << "the question only: Yes answers the failure";
    const DialogAnswerer::Seen& question = answerer.SeenDialogs()[0];
    EXPECT_EQ(question.caption, "Fichier mis en cause");
    EXPECT_NE(question.text.find("a.kfx"), std::string::npos) << question.text;
    EXPECT_EQ(question.text.find("Pictures"), std::string::npos) << "the file name, not the path";
  }
  // The value is a list of strings, each ended by a zero, with one more zero after the last. The
  // path has 17 characters, so the whole value is 19 bytes; without the explicit length the
  // comparison would stop at the first zero.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue),
            std::string("C:\\Pictures\\a.kfx\0", 19));
  // The file is blamed and not the plug-in, which stays enabled for other files.
  EXPECT_TRUE(Decoder(*manager, "dec_fault_decode.vkx")->IsEnabled());

  std::string data = KtxData();
  // The second spelling differs only in case, and paths must match regardless of it.
  for (const char* path : {"C:\\Pictures\\a.kfx", "c:\\PICTURES\\A.KFX"}) {
    IdpOpenInfo open = OpenRecord(path, data);
    IdpImage* image = nullptr;
    EXPECT_EQ(Decoder(*manager, "dec_alpha.vkx")->OpenImage(&open, &image), -7) << path;
    EXPECT_EQ(Decoder(*manager, "dec_fault_decode.vkx")->OpenImage(&open, &image), -7) << path;
    EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, nullptr), nullptr) << path;
  }
  // Another process start reads the list back.
  Quarantine later;
  IdpOpenInfo open = OpenRecord("C:\\pictures\\a.KFX", data);
  EXPECT_EQ(later.IsQuarantined(&open), 1);
}

// Answering No to the question about the file leads to the report about the plug-in, and
// cancelling that must leave both the stored list and the plug-in as they were.
TEST_F(FailureUi, NoThenCancelChangesNothing) {
  Quarantine quarantine;
  auto manager = MakeManager(folder, &quarantine, false);
  manager->ScanFolder(PlugInManager::kAllKinds);
  DialogAnswerer answerer(Script{{IDNO}, {IDCANCEL}});
  FaultWhileDecoding(*manager, "C:\\Pictures\\b.kfx");
  ASSERT_EQ(answerer.SeenDialogs().size(), 2u);
  const DialogAnswerer::Seen& report = answerer.SeenDialogs()[1];
  EXPECT_EQ(report.fileTitle.substr(0, 16), "dec_fault_decode");
  EXPECT_NE(report.message.find("Oculix"), std::string::npos) << report.message;
  // A leftover placeholder would mean that the name was not filled into the message.
  EXPECT_EQ(report.message.find("%s"), std::string::npos) << report.message;
  EXPECT_TRUE(Decoder(*manager, "dec_fault_decode.vkx")->IsEnabled());
  // Starts as true, so that the false checked below can only come from the lookup finding no
  // value.
  bool found = true;
  ReadValue(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue, &found);
  EXPECT_FALSE(found);
}

TEST_F(FailureUi, OkWithTheBoxTickedDisablesForGood) {
  Quarantine quarantine;
  {
    // This block ends the first manager before the next one is made, which stands for closing and
    // restarting the program.
    auto manager = MakeManager(folder, &quarantine, false);
    manager->ScanFolder(PlugInManager::kAllKinds);
    // The second field ticks the report's check box.
    DialogAnswerer answerer(Script{{IDOK, true}});
    std::string data = KtxData();
    IdpOpenInfo open = OpenRecord("C:\\Pictures\\c.kfo", data);
    IdpImage* image = nullptr;
    ID_PlugIn* faulty = Decoder(*manager, "dec_fault_open.vkx");
    // The fault happens before an image exists, so there is no file to ask about and the report
    // comes up at once.
    EXPECT_EQ(faulty->OpenImage(&open, &image), -14);
    ASSERT_EQ(answerer.SeenDialogs().size(), 1u) << "no question without an image handle";
    EXPECT_EQ(answerer.SeenDialogs()[0].fileTitle.substr(0, 14), "dec_fault_open");
    EXPECT_FALSE(faulty->IsEnabled());
    // Disabling also unloads the module, so it is not merely skipped in later searches.
    EXPECT_EQ(faulty->Module(), nullptr);
  }
  // The new manager scans the same folder. Only the plug-in that faulted may stay disabled.
  auto next = MakeManager(folder, &quarantine, false);
  next->ScanFolder(PlugInManager::kAllKinds);
  EXPECT_FALSE(Decoder(*next, "dec_fault_open.vkx")->IsEnabled());
  EXPECT_TRUE(Decoder(*next, "dec_fault_decode.vkx")->IsEnabled());
}

TEST_F(FailureUi, OkWithoutTheBoxDisablesForThisProcessOnly) {
  Quarantine quarantine;
  {
    auto manager = MakeManager(folder, &quarantine, false);
    manager->ScanFolder(PlugInManager::kAllKinds);
    // The same answer with the box left unticked: the plug-in is off for this manager, and a new
    // one must find it enabled again.
    DialogAnswerer answerer(Script{{IDOK}});
    std::string data = KtxData();
    IdpOpenInfo open = OpenRecord("C:\\Pictures\\c.kfo", data);
    IdpImage* image = nullptr;
    EXPECT_EQ(Decoder(*manager, "dec_fault_open.vkx")->OpenImage(&open, &image), -14);
    EXPECT_FALSE(Decoder(*manager, "dec_fault_open.vkx")->IsEnabled());
  }
  auto next = MakeManager(folder, &quarantine, false);
  next->ScanFolder(PlugInManager::kAllKinds);
  EXPECT_TRUE(Decoder(*next, "dec_fault_open.vkx")->IsEnabled());
}

}  // namespace

namespace {

// One staged copy's path, used again for a second file after the first closed.
const char kStaged[] = "C:\\Temp\\Korvid\\Temp_Korvid_76543_0\\Crw_9999.thumb.kfx";

}  // namespace

TEST_F(FailureUi, AStandInIsQuarantinedAsTheFileItStandsFor) {
  // Entries stored before: a staged copy's own path, and a picture of another viewer.
  const char stored[] =
      "C:\\Temp\\Korvid\\Temp_Korvid_76543_0\\Crw_9999.thumb.kfx\0D:\\old\\b.kfx\0";
  // The size counts the zero the compiler adds after the literal, and that zero ends the list.
  WriteBinary(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue, stored,
              sizeof stored);
  Quarantine quarantine;
  auto manager = MakeManager(folder, &quarantine, true);
  manager->ScanFolder(PlugInManager::kAllKinds);
  std::string data = KtxData();
  IdpOpenInfo staged = OpenRecord(kStaged, data);
  {
    // While this object lives, the staged path is judged by the given key and owner path, and
    // dialogs show the given name. Its end returns the path to its own identity.
    QuarantineStandIn first(&quarantine, kStaged, "C:\\Pictures\\IMG_0001.CRW|preview",
                            "IMG_0001.CRW", "C:\\Pictures\\IMG_0001.CRW");
    EXPECT_EQ(quarantine.IsQuarantined(&staged), 0)
        << "the staged path's own entry no longer counts";
    DialogAnswerer answerer(Script{{IDYES}});
    FaultWhileDecoding(*manager, kStaged);
    ASSERT_EQ(answerer.SeenDialogs().size(), 1u);
    const std::string& text = answerer.SeenDialogs()[0].text;
    EXPECT_NE(text.find("IMG_0001.CRW"), std::string::npos) << text;
    EXPECT_EQ(text.find("Crw_9999"), std::string::npos) << text;
    // Yes stored the key, so the same staged copy is refused at once, within the same
    // registration.
    EXPECT_EQ(quarantine.IsQuarantined(&staged), 1);
  }
  std::string list = ReadValue(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue);
  // The length of 33 is the 32 characters of the key and its closing zero, so a longer entry that
  // merely begins with the key does not match.
  EXPECT_NE(list.find(std::string("C:\\Pictures\\IMG_0001.CRW|preview\0", 33)), std::string::npos);
  EXPECT_NE(list.find(std::string("D:\\old\\b.kfx\0", 13)), std::string::npos)
      << "earlier entries stay";

  // The next file staged at the same path is not refused, and its own fault names it.
  {
    QuarantineStandIn second(&quarantine, kStaged, "C:\\Pictures\\IMG_0002.CRW|preview",
                             "IMG_0002.CRW", "C:\\Pictures\\IMG_0002.CRW");
    EXPECT_EQ(quarantine.IsQuarantined(&staged), 0);
    DialogAnswerer answerer(Script{{IDNO}});
    FaultWhileDecoding(*manager, kStaged);
    // Only the question is of interest here. After No the report follows, so more than one dialog
    // may be seen.
    ASSERT_GE(answerer.SeenDialogs().size(), 1u);
    EXPECT_NE(answerer.SeenDialogs()[0].text.find("IMG_0002.CRW"), std::string::npos);
  }
  EXPECT_EQ(quarantine.IsQuarantined(&staged), 1)
      << "opened as itself, the path's own entry counts";

  // A later run: the first file is still refused, by its key or by its own stored path.
  Quarantine later;
  {
    // The key is spelled in other letter case and no owner path is given, so the refusal can rest
    // only on a match of keys that ignores case.
    QuarantineStandIn again(&later, kStaged, "c:\\pictures\\img_0001.crw|PREVIEW", "IMG_0001.CRW",
                            nullptr);
    EXPECT_EQ(later.IsQuarantined(&staged), 1);
  }
  {
    // This key was never stored; the refusal has to come from the owner path in the last argument.
    QuarantineStandIn other(&later, kStaged, "D:\\elsewhere|preview", "b.kfx", "D:\\old\\b.kfx");
    EXPECT_EQ(later.IsQuarantined(&staged), 1)
        << "the owner's own path, stored by others, refuses too";
  }
  IdpOpenInfo old = OpenRecord("D:\\old\\b.kfx", data);
  EXPECT_EQ(later.IsQuarantined(&old), 1) << "stored paths keep refusing their files";
}

namespace {

// A key that says how often it was made.
class CountedKey final : public QuarantineKey {
 public:
  // Keeps the pointer and does not copy the text, so the string must outlive the object; the tests
  // pass literals.
  explicit CountedKey(const char* key) : key_(key) {}
  const char* Make() override {
    ++made;
    return key_;
  }
  int made = 0;

 private:
  const char* key_;
};

}  // namespace

// Follows the count of key requests through a clean open, a fault and a later run with a stored
// list, because a key should be made at most once and only on demand.
TEST_F(FailureUi, AStandInsKeyIsMadeOnlyWhenAFaultOrAStoredListNeedsIt) {
  Quarantine quarantine;
  auto manager = MakeManager(folder, &quarantine, true);
  manager->ScanFolder(PlugInManager::kAllKinds);
  std::string data = KtxData();
  IdpOpenInfo staged = OpenRecord(kStaged, data);
  {
    CountedKey key("CRW 5 ff081b0276977039|preview");
    QuarantineStandIn scope(&quarantine, kStaged, &key, "IMG_0003.CRW", nullptr);
    IdpImage* image = nullptr;
    ID_PlugIn* decoder = manager->OpenImageWithDecoders(&staged, nullptr, &image);
    ASSERT_NE(decoder, nullptr);
    decoder->CloseImage(image);
    EXPECT_EQ(key.made, 0) << "nothing stored, no fault: the key is never needed";

    DialogAnswerer answerer(Script{{IDYES}});
    FaultWhileDecoding(*manager, kStaged);
    ASSERT_EQ(answerer.SeenDialogs().size(), 1u);
    EXPECT_NE(answerer.SeenDialogs()[0].text.find("IMG_0003.CRW"), std::string::npos)
        << answerer.SeenDialogs()[0].text;
    // The question, the storing and the bookkeeping of the fault together ask for the key once, so
    // the registration has to keep what it was given.
    EXPECT_EQ(key.made, 1);
    EXPECT_EQ(quarantine.IsQuarantined(&staged), 1);
  }
  // The key has 30 characters; the zeros that end the entry and the list make 32.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue),
            std::string("CRW 5 ff081b0276977039|preview\0", 32));

  // With a list stored, a refusal asks for the key; an image still open when
  // its stand-in goes keeps the name it was opened under.
  Quarantine later;
  CountedKey other("CRW 6 0000000000000001|preview");
  IdpImage* image = nullptr;
  ID_PlugIn* decoder = nullptr;
  {
    QuarantineStandIn scope(&later, kStaged, &other, "IMG_0004.CRW", nullptr);
    // This object has one stored entry to compare with, so it must ask for the key; the keys
    // differ, and the file is let through.
    EXPECT_EQ(later.IsQuarantined(&staged), 0);
    EXPECT_EQ(other.made, 1);
    decoder = manager->OpenImageWithDecoders(&staged, nullptr, &image);
    ASSERT_NE(decoder, nullptr);
    // Tracked by hand, because the manager was built with the other Quarantine and does not report
    // its images to this one.
    later.TrackImage(image, &staged);
  }
  ASSERT_NE(later.TrackedPath(image), nullptr);
  EXPECT_STREQ(later.TrackedPath(image), "CRW 6 0000000000000001|preview");
  later.ForgetImage(image);
  decoder->CloseImage(image);
  EXPECT_EQ(other.made, 1);
}

TEST_F(FailureUi, NestedStandInsAtOnePathEndInnerFirst) {
  // The literal's own closing zero follows the written one and ends the list. Only the outer key
  // is stored, so the answer shows which registration gave it.
  const char stored[] = "CRW 1 000000000000000a|preview\0";
  WriteBinary(HKEY_CURRENT_USER, Quarantine::kKeyName, Quarantine::kFilesValue, stored,
              sizeof stored);
  Quarantine quarantine;
  std::string data = KtxData();
  IdpOpenInfo staged = OpenRecord(kStaged, data);
  CountedKey outerKey("CRW 1 000000000000000a|preview");
  QuarantineStandIn outer(&quarantine, kStaged, &outerKey, "OUTER.CRW", nullptr);
  {
    std::unique_ptr<CountedKey> innerKey(new CountedKey("CRW 2 000000000000000b|preview"));
    {
      QuarantineStandIn inner(&quarantine, kStaged, innerKey.get(), "INNER.CRW", nullptr);
      EXPECT_EQ(quarantine.IsQuarantined(&staged), 0) << "the inner registration answers";
      EXPECT_EQ(innerKey->made, 1);
    }
    // The next query would reach a destroyed object if the ended registration had left its key
    // maker behind.
    innerKey.reset();  // its key maker goes with its registration
  }
  EXPECT_EQ(quarantine.IsQuarantined(&staged), 1) << "the outer registration answers again";
  EXPECT_EQ(outerKey.made, 1);
}
