/*
 * Runs the plug-in manager against real fixture DLLs copied into a scratch folder, and checks it
 * from outside through its tables, the registry and call counters that the fixtures keep per file
 * name. A typical test fills the folder, builds a manager on it, scans, and compares table
 * contents with counter values taken before and after. State meant to outlast a manager is checked
 * by building a second one over the same folder and registry, so the order of copying, scanning,
 * touching and rescanning is part of what is tested. The later tests add three scanned decoders
 * and follow how one is picked to open an image.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlugInTestSupport.h"
#include "pluginmgr/AM_PlugIn.h"
#include "pluginmgr/CX_PlugIn.h"
#include "pluginmgr/DC_PlugIn.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/IE_PlugIn.h"
#include "pluginmgr/PX_PlugIn.h"
#include "util/FileInfo.h"

using namespace pimtest;

namespace {

// Keeps the table's own order, so comparing the result with a list checks the sorting as well as
// the membership.
template <class T>
std::vector<std::string> Names(const STable<T>& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.Count(); ++i) names.push_back(table.GetAt(i)->FileName());
  return names;
}

// Runs parallel to Names: entry i here belongs to entry i there, as long as the table is not
// changed between the two calls.
template <class T>
std::vector<int> Orders(const STable<T>& table) {
  std::vector<int> orders;
  for (int i = 0; i < table.Count(); ++i) orders.push_back(table.GetAt(i)->Order());
  return orders;
}

// A linear search that ignores case, giving nullptr when no decoder has the name. The pointer is
// the table's own entry, so changes made through it, such as SetFlags or SetOrder, act on the
// manager's object.
ID_PlugIn* Decoder(PlugInManager& manager, const char* fileName) {
  for (int i = 0; i < manager.Decoders().Count(); ++i)
    if (lstrcmpiA(manager.Decoders().GetAt(i)->FileName(), fileName) == 0)
      return manager.Decoders().GetAt(i);
  return nullptr;
}

// googletest builds a new fixture object for each test, and SetUp clears the registry before the
// body runs, so cache entries written by one test cannot satisfy the scan of the next.
class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRegistry();
    SetFaultKind("av");
  }
  // As a fixture member it outlives the managers local to a test body, and also the manager held
  // by the derived fixture, since derived members are destroyed before base ones.
  PlugInFolder folder;
};

TEST_F(Manager, FolderComesFromTheModuleOrPIFolder) {
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string expected(module);
  // Cuts after the last backslash and keeps it: C:\bin\t.exe gives C:\bin\. Folder() is expected
  // to end the same way.
  expected = expected.substr(0, expected.rfind('\\') + 1);
  {
    PlugInManager manager;
    // With a null module and no PIFolder value after the reset, Init falls back to the folder of
    // the running executable.
    PlugInManagerInit init = {nullptr, "Velkor", "Oculix", 0, 0};
    manager.Init(init);
    EXPECT_EQ(std::string(manager.Folder()), expected);
  }
  struct Case {
    const char* value;
    const char* folder;
  };
  std::string existing = folder.Path();
  // Path() ends in a backslash. Removing it makes the first case below check that Init puts a
  // missing one back, while the second checks that it does not add another.
  std::string withoutSlash = existing.substr(0, existing.size() - 1);
  std::string gone = existing + "gone";
  // A value naming a folder that does not exist counts as absent.
  const Case cases[] = {{withoutSlash.c_str(), existing.c_str()},
                        {existing.c_str(), existing.c_str()},
                        {gone.c_str(), expected.c_str()},
                        {"Q:\\no\\such\\folder\\", expected.c_str()}};
  // The registry value must be written before Init, which is where the folder is settled. A new
  // manager per case keeps the previous result from passing for the current one.
  for (const Case& c : cases) {
    WriteString(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "PIFolder", c.value);
    PlugInManager manager;
    PlugInManagerInit init = {nullptr, "Velkor", "Oculix", 0, 0};
    manager.Init(init);
    EXPECT_STREQ(manager.Folder(), c.folder) << c.value;
  }
}

TEST_F(Manager, AStalePIFolderStillFindsThePlugInsBesideTheModule) {
  // The test executable is the module: its own folder holds the fixtures.
  WriteString(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "PIFolder",
              (folder.Path() + "gone\\").c_str());
  PlugInManager manager;
  // Builds a Windows path from the build's fixture folder: a value such as /b/plugins becomes
  // Z:\b\plugins\dec_alpha.vkx once the loop has turned the slashes.
  std::string fixtureModule = std::string("Z:") + KORVID_FIXTURE_PLUGIN_DIR + "/dec_alpha.vkx";
  for (char& c : fixtureModule)
    if (c == '/') c = '\\';
  // This handle goes to Init as the module, so the fallback folder is the one dec_alpha.vkx lies
  // in, not that of the executable. It has to stay loaded until Init has used it.
  HMODULE alpha = LoadLibraryA(fixtureModule.c_str());
  ASSERT_NE(alpha, nullptr);
  PlugInManagerInit init = {alpha, "Velkor", "Oculix", 0, 1};
  manager.Init(init);
  // Only a lower bound, because this folder is filled by the build and not by the test. The lookup
  // of dec_gamma.vkx then shows that neighbours of the module are found too.
  EXPECT_GT(manager.ScanFolder(PlugInManager::kDecoders), 0) << manager.Folder();
  EXPECT_NE(manager.FindPlugIn("dec_gamma.vkx", PlugInManager::kDecoders), nullptr);
  FreeLibrary(alpha);
}

TEST_F(Manager, InitFillsTheRecordHandedToPlugIns) {
  PlugInManager manager;
  PlugInManagerInit init = {nullptr, "A company name that is much longer than forty bytes",
                            "Oculix", 7, 0x101};
  manager.Init(init);
  // Of the 0x101 passed in, plug-ins see only 1: the 0x100 bit is not handed on in the record.
  EXPECT_EQ(manager.InitRecord().hostFlags, 1u);
  // The expected text is 39 characters long, which with its ending zero fills 40 bytes. A longer
  // name is cut, not refused.
  EXPECT_STREQ(manager.InitRecord().companyName, "A company name that is much longer than");
  EXPECT_STREQ(manager.InitRecord().productName, "Oculix");
  EXPECT_TRUE(manager.Silent());
}

// The expected 10 counts table entries, not files, although ten .vkx files are copied. decenc
// gives two entries and dec_initfail none, so the sum is 3 decoders, 2 encoders, 2 commands and
// one each of camera, archive and pane.
TEST_F(Manager, ScanRegistersEveryKindInOrder) {
  // beta is copied before alpha, so the alphabetical result further down cannot simply be the
  // order of copying.
  for (const char* f : {"dec_beta", "dec_alpha", "decenc", "enc", "cam", "cmd", "arc", "pane",
                        "dec_nodecode", "dec_initfail"})
    folder.Add(f);
  folder.Add("dec_gamma", "notaplugin.dll");  // not *.VKX
  char before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);

  auto manager = MakeManager(folder, nullptr);
  EXPECT_EQ(manager->ScanFolder(PlugInManager::kAllKinds), 10);

  char after[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, after);
  EXPECT_STREQ(after, before) << "the current directory is restored";

  EXPECT_EQ(Names(manager->Decoders()),
            (std::vector<std::string>{"dec_alpha.vkx", "dec_beta.vkx", "decenc.vkx"}));
  // Decoders are numbered by their place in the table, starting at 0.
  EXPECT_EQ(Orders(manager->Decoders()), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Names(manager->Encoders()), (std::vector<std::string>{"decenc.vkx", "enc.vkx"}));
  EXPECT_EQ(Names(manager->Commands()), (std::vector<std::string>{"cmd.vkx", "dec_nodecode.vkx"}));
  // Commands are not numbered by place as decoders are: both hold the same 0x8000, yet they still
  // come out by name.
  EXPECT_EQ(Orders(manager->Commands()), (std::vector<int>{0x8000, 0x8000}));
  EXPECT_EQ(Names(manager->Cameras()), (std::vector<std::string>{"cam.vkx"}));
  EXPECT_EQ(Names(manager->Archives()), (std::vector<std::string>{"arc.vkx"}));
  EXPECT_EQ(Names(manager->Panes()), (std::vector<std::string>{"pane.vkx"}));

  // The decoder-and-encoder file is in the all table twice, decoder first.
  std::vector<const char*> decencKinds;
  for (int i = 0; i < manager->All().Count(); ++i)
    if (!lstrcmpiA(manager->All().GetAt(i)->FileName(), "decenc.vkx"))
      decencKinds.push_back(manager->All().GetAt(i)->Kind().prefix);
  ASSERT_EQ(decencKinds.size(), 2u);
  EXPECT_STREQ(decencKinds[0], "IDP");
  EXPECT_STREQ(decencKinds[1], "IEP");

  // Every object is unloaded after the scan.
  for (int i = 0; i < manager->All().Count(); ++i)
    EXPECT_EQ(manager->All().GetAt(i)->Module(), nullptr) << manager->All().GetAt(i)->FileName();

  // The version of a file that got cache entries.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Velkor\\PlugIns\\dec_alpha", "version"),
            std::string("5.0.12.0003", 12));
  // Starts as true so that the check below proves ReadValue cleared it. The length 12 above covers
  // the 11 characters of the version and its ending zero, as ReadValue returns the stored bytes
  // unchanged.
  bool found = true;
  ReadValue(HKEY_CURRENT_USER, "Software\\Velkor\\PlugIns\\dec_beta", "version", &found);
  EXPECT_FALSE(found) << "beta has no version resource";
}

TEST_F(Manager, ARescanOfAnUnchangedFolderLoadsNothing) {
  // dec_initfail is kept out of this list because its load count is expected to rise on the second
  // scan, while these must stand still.
  const std::vector<const char*> files = {"dec_alpha", "dec_beta", "decenc", "enc",         "cam",
                                          "cmd",       "arc",      "pane",   "dec_nodecode"};
  for (const char* f : files) folder.Add(f);
  folder.Add("dec_initfail");
  {
    // The inner scope destroys this manager, so whatever the second one knows without loading a
    // DLL must come from the stored cache.
    auto manager = MakeManager(folder, nullptr);
    manager->ScanFolder(PlugInManager::kAllKinds);
  }
  std::vector<DWORD> loads;
  for (const char* f : files) loads.push_back(Counter(std::string(f) + ".vkx", "Loads"));
  // Keeps the later comparison from passing on counters that never moved. The exact number is left
  // open, so a first scan may load a file more than once.
  for (DWORD n : loads) EXPECT_GE(n, 1u);
  DWORD initFailLoads = Counter("dec_initfail.vkx", "Loads");

  auto manager = MakeManager(folder, nullptr);
  EXPECT_EQ(manager->ScanFolder(PlugInManager::kAllKinds), 10);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(Counter(std::string(files[i]) + ".vkx", "Loads"), loads[i]) << files[i];
  EXPECT_EQ(Counter("dec_initfail.vkx", "Loads"), initFailLoads + 1)
      << "a file whose Init failed has no cache entry and is tried again";
  EXPECT_EQ(Names(manager->Decoders()),
            (std::vector<std::string>{"dec_alpha.vkx", "dec_beta.vkx", "decenc.vkx"}));
  ASSERT_NE(Decoder(*manager, "dec_alpha.vkx"), nullptr);
  // The load count of dec_alpha.vkx has not risen, so this name was restored from the cache and
  // not asked of the DLL.
  EXPECT_STREQ(Decoder(*manager, "dec_alpha.vkx")->Info()->name, "Alpha");
}

TEST_F(Manager, ATouchedFileIsReloadedAndKeepsItsCachedOrder) {
  for (const char* f : {"dec_alpha", "dec_beta", "decenc"}) folder.Add(f);
  {
    auto manager = MakeManager(folder, nullptr);
    manager->ScanFolder(PlugInManager::kDecoders);
    // Place alpha last by hand and store the orders.
    Decoder(*manager, "dec_alpha.vkx")->SetOrder(5);
    // The first scan gave alpha 0, beta 1 and decenc 2. Storing the changed order here is what
    // lets the next manager find alpha at 5.
    manager->SaveInfoCaches(PlugInManager::kDecoders);
  }
  // The cached info no longer matches the file and must be fetched again, but the order in the
  // same entry still has to be honoured.
  folder.Touch("dec_alpha.vkx");
  folder.Add("dec_gamma");
  // A copy whose name sorts before all others, to show that a new file goes behind those with a
  // stored order. Counters go by file name, so loading this copy does not raise the count of
  // dec_beta.vkx.
  folder.Add("dec_beta", "aaa_new.vkx");
  DWORD alphaLoads = Counter("dec_alpha.vkx", "Loads");
  DWORD betaLoads = Counter("dec_beta.vkx", "Loads");

  auto manager = MakeManager(folder, nullptr);
  manager->ScanFolder(PlugInManager::kDecoders);
  EXPECT_EQ(Counter("dec_alpha.vkx", "Loads"), alphaLoads + 1) << "the touched file is loaded";
  EXPECT_EQ(Counter("dec_beta.vkx", "Loads"), betaLoads) << "the unchanged one is not";
  // Placed orders first (beta 1, decenc 2, alpha 5), then the new files by name.
  EXPECT_EQ(Names(manager->Decoders()),
            (std::vector<std::string>{"dec_beta.vkx", "decenc.vkx", "dec_alpha.vkx", "aaa_new.vkx",
                                      "dec_gamma.vkx"}));
  // The orders are closed up after sorting: alpha's 5 becomes 2, and the two new files take 3 and
  // 4.
  EXPECT_EQ(Orders(manager->Decoders()), (std::vector<int>{0, 1, 2, 3, 4}));
}

// The call returns 0 on success. An unknown name, a plug-in whose Init fails and a null name all
// give the same -1, so a caller cannot tell them apart.
TEST_F(Manager, LoadPlugInByFileNameIgnoresCase) {
  folder.Add("dec_alpha", "IDE_VelkorStd.vkx");
  folder.Add("dec_initfail");
  auto manager = MakeManager(folder, nullptr);
  manager->ScanFolder(PlugInManager::kAllKinds);
  EXPECT_EQ(manager->LoadPlugInByFileName("ide_velkorstd.VKX", PlugInManager::kDecoders), 0);
  // A scan leaves modules unloaded, so a module handle here can only come from the load by name.
  EXPECT_NE(Decoder(*manager, "IDE_VelkorStd.vkx")->Module(), nullptr);
  EXPECT_EQ(manager->LoadPlugInByFileName("missing.vkx", PlugInManager::kDecoders), -1);
  EXPECT_EQ(manager->LoadPlugInByFileName("dec_initfail.vkx", PlugInManager::kDecoders), -1);
  EXPECT_EQ(manager->LoadPlugInByFileName(nullptr, PlugInManager::kDecoders), -1);
}

// A cache entry that matches the file but is cut short inside its info.
std::string DamagedEntry(const std::string& path, uint16_t flags) {
  // Time and size are taken from the real file so that the entry passes as current and the reader
  // goes on into the part that is cut short. With made-up values it could be dropped as outdated
  // before that.
  FILETIME time = {0, 0};
  uint64_t size = 0;
  GetFileTimeAndSize(path.c_str(), &time, &size);
  std::string v;
  // Writes the low byte first: 0x000F becomes the bytes 0F 00. u32 builds on it with the low half
  // first, so the whole entry is little-endian.
  auto u16 = [&](uint32_t x) {
    v += char(x & 0xFF);
    v += char((x >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t x) {
    u16(x & 0xFFFF);
    u16(x >> 16);
  };
  // The fields are written without padding, 26 bytes in total, and their order matters: the flags
  // must land at bytes 4 and 5, where CachedFlags reads them back.
  u16(18);
  u16(0);
  u16(flags);
  u32(uint32_t(size));
  u32(time.dwLowDateTime);
  u32(time.dwHighDateTime);
  u16(100);
  u16(56);  // an info head block of 56 bytes, of which only 4 follow
  u32(0);
  return v;
}

// Cache entries lie under HKEY_LOCAL_MACHINE, one key per kind, with the full path of the file as
// the value name. An entry too short to hold flags gives 0xFFFF, which matches none of the
// expected values.
uint16_t CachedFlags(const char* kind, const std::string& path, bool* found) {
  std::string key = std::string(PlugInManager::kRootKeyName) + "\\InfoCache\\" + kind;
  std::string v = ReadValue(HKEY_LOCAL_MACHINE, key.c_str(), path.c_str(), found);
  // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
  // extended with ones and spoil the high byte.
  return v.size() >= 6 ? uint16_t(uint8_t(v[4]) | (uint8_t(v[5]) << 8)) : 0xFFFF;
}

TEST_F(Manager, AfterADamagedCacheEntryTheFlagsAreWhatTheDllAnswers) {
  // A decoder without dialog or help, and no archive at all.
  std::string beta = folder.Add("dec_beta");
  struct Case {
    const char* kind;
    uint16_t damaged, expected;
  };
  // The damaged flags differ from the true ones in both directions. 0x000F has bits to lose, while
  // 0x0009 must lose 0x0008 and gain 0x0002, so masking the old value (0x0009 & 0x0003 is 1) would
  // not give the expected 3.
  const Case cases[] = {{"AMP", 0x0003, 0x0002}, {"IDP", 0x000F, 0x0003}, {"IDP", 0x0009, 0x0003}};
  for (const Case& c : cases) {
    // Clears what the previous case's managers cached, leaving the damaged entry as the only one
    // when the scan starts.
    ResetRegistry();
    std::string key = std::string(PlugInManager::kRootKeyName) + "\\InfoCache\\" + c.kind;
    std::string entry = DamagedEntry(beta, c.damaged);
    WriteBinary(HKEY_LOCAL_MACHINE, key.c_str(), beta.c_str(), entry.data(), DWORD(entry.size()));
    auto manager = MakeManager(folder, nullptr);
    manager->ScanFolder(PlugInManager::kAllKinds);
    EXPECT_EQ(manager->Archives().Count(), 0) << c.kind << ": not an archive";
    ASSERT_EQ(manager->Decoders().Count(), 1);
    EXPECT_EQ(manager->Decoders().GetAt(0)->Flags(), 0x0003) << c.kind;
    bool found = false;
    // For AMP the entry remains although the file is no archive, with 0x0001 removed: the cache
    // also records that a file does not serve a kind.
    EXPECT_EQ(CachedFlags(c.kind, beta, &found), c.expected)
        << c.kind << " entry rewritten from the DLL";
    EXPECT_TRUE(found);
    // And the next start, from the cache, agrees.
    auto again = MakeManager(folder, nullptr);
    again->ScanFolder(PlugInManager::kAllKinds);
    EXPECT_EQ(again->Archives().Count(), 0) << c.kind;
    ASSERT_EQ(again->Decoders().Count(), 1);
    EXPECT_EQ(again->Decoders().GetAt(0)->Flags(), 0x0003) << c.kind;
  }
}

TEST_F(Manager, LoadPlugInByFileNameLoadsTheKindAskedFor) {
  // Valid only as a command: its decoder side lacks IDP_PageDecode.
  folder.Add("dec_nodecode");
  folder.Add("decenc");
  auto manager = MakeManager(folder, nullptr);
  manager->ScanFolder(PlugInManager::kAllKinds);
  EXPECT_EQ(manager->LoadPlugInByFileName("dec_nodecode.vkx", PlugInManager::kDecoders), -1);
  EXPECT_EQ(manager->FindPlugIn("dec_nodecode.vkx", PlugInManager::kDecoders), nullptr);
  EXPECT_EQ(manager->LoadPlugInByFileName("dec_nodecode.vkx", PlugInManager::kCommands), 0);
  // Entry 0 is dec_nodecode.vkx, the only command here, since decenc registers as decoder and
  // encoder.
  EXPECT_EQ(manager->Commands().GetAt(0)->IsInitialised(), true);

  // Registered as decoder and encoder: each kind answers for itself.
  PlugIn* encoder = manager->FindPlugIn("decenc.vkx", PlugInManager::kEncoders);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder, manager->Encoders().GetAt(0));
  EXPECT_EQ(manager->LoadPlugInByFileName("DECENC.vkx", PlugInManager::kEncoders), 0);
  EXPECT_TRUE(encoder->IsInitialised());
  // Both objects stand for the same file, but each has its own initialised state, so loading one
  // says nothing about the other.
  EXPECT_FALSE(Decoder(*manager, "decenc.vkx")->IsInitialised())
      << "the decoder object is not the one loaded";
}

TEST_F(Manager, ADisabledPlugInIsNotLoadedByName) {
  folder.Add("dec_gamma");
  auto manager = MakeManager(folder, nullptr);
  manager->ScanFolder(PlugInManager::kDecoders);
  ID_PlugIn* gamma = Decoder(*manager, "dec_gamma.vkx");
  // Clears just the enabled bit and leaves the other flags as scanned.
  gamma->SetFlags(gamma->Flags() & ~PlugIn::kEnabled);
  DWORD loads = Counter("dec_gamma.vkx", "Loads");
  EXPECT_EQ(manager->LoadPlugInByFileName("dec_gamma.vkx", PlugInManager::kDecoders), -1);
  // An unchanged count shows that the refusal comes before the DLL is touched, not after a load
  // that is then undone.
  EXPECT_EQ(Counter("dec_gamma.vkx", "Loads"), loads);
}

TEST_F(Manager, ForgetPlugInsEmptiesTheTablesForANewScan) {
  folder.Add("dec_gamma");
  folder.Add("decenc");
  auto manager = MakeManager(folder, nullptr);
  int first = manager->ScanFolder(PlugInManager::kAllKinds);
  // One entry for dec_gamma and two for decenc.
  ASSERT_EQ(first, 3);
  ASSERT_EQ(manager->LoadPlugInByFileName("dec_gamma.vkx", PlugInManager::kDecoders), 0);
  // Taken after the load and just before ForgetPlugIns, so calls to Free made during the scan are
  // not counted in the difference.
  DWORD frees = Counter("dec_gamma.vkx", "Free");
  manager->ForgetPlugIns();
  EXPECT_EQ(manager->All().Count(), 0);
  EXPECT_EQ(manager->Decoders().Count(), 0);
  EXPECT_EQ(Counter("dec_gamma.vkx", "Free"), frees + 1) << "the loaded plug-in was freed";
  EXPECT_EQ(manager->ScanFolder(PlugInManager::kAllKinds), first);
  EXPECT_EQ(manager->All().Count(), first) << "no second set of objects";
}

// No scan comes first: the call itself examines the file and returns how many entries it added.
// That is 0 when the file exists but does not serve the kind asked for, as with dec_beta.vkx as an
// encoder.
TEST_F(Manager, AddPlugInFileTakesNamesAndFullPaths) {
  std::string alpha = folder.Add("dec_alpha");
  folder.Add("dec_beta");
  auto manager = MakeManager(folder, nullptr);
  EXPECT_EQ(manager->AddPlugInFile(PlugInManager::kDecoders, alpha.c_str()), 1);
  EXPECT_EQ(manager->AddPlugInFile(PlugInManager::kDecoders, "dec_beta.vkx"), 1);
  EXPECT_EQ(manager->AddPlugInFile(PlugInManager::kEncoders, "dec_beta.vkx"), 0);
  ASSERT_EQ(manager->Decoders().Count(), 2);
  // A bare name is completed with the manager's folder, so the stored path is full however the
  // file was given.
  EXPECT_STREQ(manager->Decoders().GetAt(1)->Path(), (folder.Path() + "dec_beta.vkx").c_str());
}

// Starts from three decoders that are scanned but not loaded. This matters because a loaded
// decoder can be tried even when the extension does not match.
class OpenWithDecoders : public Manager {
 protected:
  void SetUp() override {
    // Must come first: it clears the registry, which would otherwise throw away what the scan
    // below has cached.
    Manager::SetUp();
    for (const char* f : {"dec_alpha", "dec_beta", "dec_gamma"}) folder.Add(f);
    manager = MakeManager(folder, nullptr);
    manager->ScanFolder(PlugInManager::kAllKinds);
    alpha = Decoder(*manager, "dec_alpha.vkx");
    beta = Decoder(*manager, "dec_beta.vkx");
    gamma = Decoder(*manager, "dec_gamma.vkx");
  }
  // The counts are totals for the test so far, in the order alpha, beta, gamma. A test with
  // several opens has to add them up.
  std::vector<DWORD> Opens() {
    return {Counter("dec_alpha.vkx", "OpenImage"), Counter("dec_beta.vkx", "OpenImage"),
            Counter("dec_gamma.vkx", "OpenImage")};
  }
  std::unique_ptr<PlugInManager> manager;
  // These point into the manager's decoder table and own nothing, so they hold only while that
  // table is kept.
  ID_PlugIn* alpha = nullptr;
  ID_PlugIn* beta = nullptr;
  ID_PlugIn* gamma = nullptr;
};

TEST_F(OpenWithDecoders, APreferredDecoderThatOpensIsTheOnlyOneTried) {
  std::string data = KtxData();
  IdpOpenInfo open = OpenRecord("picture.jpg", data);
  IdpImage* image = reinterpret_cast<IdpImage*>(1);
  // gamma does not list jpg, so being preferred is the only reason it is tried here.
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, gamma, &image), gamma);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Opens(), (std::vector<DWORD>{0, 0, 1}));
  // The image belongs to the caller and must be closed through the decoder that the manager
  // returned.
  EXPECT_EQ(gamma->CloseImage(image), 0);

  // Without an out handle the image is closed again at once.
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, gamma, nullptr), gamma);
  // One close is the test's own call above, the other was made by the manager for the open without
  // an out handle.
  EXPECT_EQ(Counter("dec_gamma.vkx", "CloseImage"), 2u);
}

TEST_F(OpenWithDecoders, ExtensionCandidatesInTableOrderThenLoadedOnes) {
  std::string refused = "not a ktx file";
  IdpOpenInfo open = OpenRecord("C:\\pics\\picture.JPG", refused);
  // Starts as a non-null value so that the check after the failed open proves the manager cleared
  // it.
  IdpImage* image = reinterpret_cast<IdpImage*>(1);
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, &image), nullptr);
  EXPECT_EQ(image, nullptr);
  // alpha lists "Jpg" in its second format, beta "JPG"; gamma is neither listed nor loaded.
  EXPECT_EQ(Opens(), (std::vector<DWORD>{1, 1, 0}));

  std::string data = KtxData();
  open = OpenRecord("C:\\pics\\picture.JPG", data);
  // The extension only selects candidates and the data decides. With data that is accepted, alpha
  // wins over beta by standing earlier in the table.
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, &image), alpha);
  EXPECT_EQ(alpha->CloseImage(image), 0);
}

TEST_F(OpenWithDecoders, ADisabledDecoderIsNeverTried) {
  alpha->SetFlags(alpha->Flags() & ~PlugIn::kEnabled);
  std::string data = KtxData();
  IdpOpenInfo open = OpenRecord("picture.jpeg", data);  // only alpha lists jpeg
  // No other decoder lists jpeg and none is loaded, so with alpha disabled there is nobody left to
  // ask. The jpg open then passes over alpha and reaches beta, giving the counts 0, 1, 0.
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, nullptr), nullptr);
  open = OpenRecord("picture.jpg", data);
  EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, nullptr), beta);
  EXPECT_EQ(Opens(), (std::vector<DWORD>{0, 1, 0}));
}

TEST_F(OpenWithDecoders, ANameWithoutExtensionGoesToTheLoadedDecoders) {
  // Without an extension there is nothing to match, so loading gamma is what makes it a candidate.
  // alpha and beta stay unloaded and are not tried.
  ASSERT_EQ(manager->LoadPlugInByFileName("dec_gamma.vkx", PlugInManager::kDecoders), 0);
  std::string data = KtxData();
  // The cast gives both list elements the type const char*. A plain nullptr has a type of its own,
  // and the list's element type could not be deduced.
  for (const char* name : {"C:\\pics\\noextension", static_cast<const char*>(nullptr)}) {
    IdpOpenInfo open = OpenRecord(name, data);
    EXPECT_EQ(manager->OpenImageWithDecoders(&open, nullptr, nullptr), gamma);
  }
  EXPECT_EQ(Opens(), (std::vector<DWORD>{0, 0, 2}));
}

TEST_F(OpenWithDecoders, ErrorHandlerAnswer2DisablesInTheCacheAnswer4OnlyHere) {
  folder.Add("dec_err2");
  folder.Add("dec_err4");
  std::string data = KtxData();
  {
    // A manager of its own is needed, as the fixture's one scanned before these two files were
    // added.
    auto scanned = MakeManager(folder, nullptr);
    scanned->ScanFolder(PlugInManager::kAllKinds);
    for (const char* name : {"dec_err2.vkx", "dec_err4.vkx"}) {
      ID_PlugIn* decoder = Decoder(*scanned, name);
      IdpOpenInfo open = OpenRecord("picture.ke", data);
      IdpImage* image = nullptr;
      ASSERT_EQ(decoder->OpenImage(&open, &image), 0);
      IdpDecodeRequest request = {};
      IdpDecodeResult result = {};
      EXPECT_EQ(decoder->PageDecode(image, &request, &result), -14) << name;
      // Both answers disable the decoder at once in this manager. The difference shows only in the
      // next one, which starts from the cache.
      EXPECT_FALSE(decoder->IsEnabled()) << name;
      // The decoder is disabled by now, so the test returns the block to the process heap itself.
      // This relies on the fixtures allocating their images there.
      HeapFree(GetProcessHeap(), 0, image);
    }
  }
  auto next = MakeManager(folder, nullptr);
  next->ScanFolder(PlugInManager::kAllKinds);
  EXPECT_FALSE(Decoder(*next, "dec_err2.vkx")->IsEnabled()) << "answer 2 is stored in the cache";
  EXPECT_TRUE(Decoder(*next, "dec_err4.vkx")->IsEnabled()) << "answer 4 lasts for the process only";
  EXPECT_TRUE(Decoder(*next, "dec_alpha.vkx")->IsEnabled());

  // Until the file changes.
  folder.Touch("dec_err2.vkx");
  // A changed file takes its enabled state afresh, so the stored disabling ends here, unlike a
  // stored order, which survives a touch.
  auto touched = MakeManager(folder, nullptr);
  touched->ScanFolder(PlugInManager::kAllKinds);
  EXPECT_TRUE(Decoder(*touched, "dec_err2.vkx")->IsEnabled());
}

}  // namespace
