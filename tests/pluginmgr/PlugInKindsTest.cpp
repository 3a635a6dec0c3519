/*
 * Drives the plug-in classes against small fixture DLLs: loading and unloading, the call wrappers,
 * sorting, list view text, and what happens when a DLL faults. A test makes an object for a file,
 * calls it, and then checks both the object's state and the counters the fixture kept, which show
 * whether a call really reached the DLL. A wrapper loads the DLL when needed, refuses with -14
 * when the plug-in is disabled, and turns a caught fault into -14 as well. The fault tests go on
 * to the plug-in's ErrorHandler, whose answer can disable and unload it. The last test runs two
 * threads to check that the unload waits for calls still inside.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/MakePlugIn.h"
#include "PlugInTestSupport.h"
#include "pluginmgr/AM_PlugIn.h"
#include "pluginmgr/CX_PlugIn.h"
#include "pluginmgr/DC_PlugIn.h"
#include "pluginmgr/FaultGuard.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/IE_PlugIn.h"
#include "pluginmgr/InfoRecord.h"
#include "pluginmgr/PX_PlugIn.h"
#include "pluginmgr/Quarantine.h"
#include "util/FileInfo.h"

using namespace pimtest;

namespace {

std::vector<std::string> Extensions(const IdpFormatInfo& format) {
  std::vector<std::string> list;
  // Walks strings laid end to end until an empty one. For "ktx", "kt2" the pointer moves 4 bytes,
  // 4 bytes again, and then stands on the closing NUL. A null pointer gives an empty list.
  for (const char* p = format.extensions; p && *p; p += strlen(p) + 1) list.push_back(p);
  return list;
}

class PlugInKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRegistry();
    SetFaultKind("av");
    manager = MakeManager(folder, nullptr);
  }
  PlugInFolder folder;
  std::unique_ptr<PlugInManager> manager;
};

TEST_F(PlugInKinds, LoadBindsInitialisesAndCopiesTheInfo) {
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_alpha"));
  // Before loading, the object is enabled but not yet valid; the valid, dialog and help bits come
  // from Load.
  EXPECT_EQ(alpha->Order(), PlugIn::kUnplaced);
  EXPECT_EQ(alpha->Flags(), PlugIn::kEnabled);
  ASSERT_EQ(alpha->Load(), PlugIn::kLoaded);
  EXPECT_NE(alpha->Module(), nullptr);
  EXPECT_TRUE(alpha->IsInitialised());
  EXPECT_EQ(alpha->Flags(),
            PlugIn::kValid | PlugIn::kEnabled | PlugIn::kHasDialog | PlugIn::kHasHelp);
  EXPECT_EQ(Counter("dec_alpha.vkx", "Init"), 1u);

  const IdpPlugInInfo* info = alpha->Info();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "Alpha");
  ASSERT_EQ(info->formatCount, 2u);
  EXPECT_EQ(Extensions(info->formats[0]), (std::vector<std::string>{"ktx", "kt2"}));
  // The copy keeps the plug-in's own spelling; upper or lower case is left alone here.
  EXPECT_EQ(Extensions(info->formats[1]), (std::vector<std::string>{"Jpg", "jpeg"}));
  // A null text becomes the copy's own empty string.
  ASSERT_NE(info->formats[0].optionalText, nullptr);
  EXPECT_STREQ(info->formats[0].optionalText, "");
  EXPECT_STREQ(info->formats[1].optionalText, "second format");

  alpha->Unload();
  EXPECT_EQ(alpha->Module(), nullptr);
  EXPECT_FALSE(alpha->IsInitialised());
  EXPECT_FALSE(alpha->HasRequiredEntryPoints());
  EXPECT_EQ(Counter("dec_alpha.vkx", "Free"), 1u);
  EXPECT_NE(alpha->Info(), nullptr) << "the info copy survives Unload";
}

TEST_F(PlugInKinds, LoadAndUnloadWriteTheirDebugLines) {
  // The capture has to exist before Load, or the first line would be missed.
  DebugOutputCapture capture;
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_alpha"));
  ASSERT_EQ(alpha->Load(), 0);
  alpha->Unload();
  auto missing = MakePlugIn<ID_PlugIn>(manager.get(), folder.PathOf("gone.vkx"));
  EXPECT_EQ(missing->Load(), PlugIn::kLoadLibraryFailed);
  const std::string& text = capture.Text();
  size_t loading = text.find("PIM: Loading dec_alpha.vkx\n");
  size_t unloading = text.find("PIM: Unloading dec_alpha.vkx\n");
  EXPECT_NE(loading, std::string::npos) << text;
  EXPECT_NE(unloading, std::string::npos) << text;
  EXPECT_LT(loading, unloading) << text;
  // Only the fixed start is matched, so the text that follows the colon may vary.
  EXPECT_NE(text.find("PIM: LoadLibrary failed on gone.vkx\n : "), std::string::npos) << text;
}

TEST_F(PlugInKinds, LoadResultCodes) {
  struct Case {
    const char* fixture;
    const char* kind;
    int32_t expected;
  };
  // The same DLL can appear under two kinds. dec_nodecode fails as a decoder but loads as a
  // command, because each kind asks for its own required entry points.
  const Case cases[] = {
      {"dec_alpha", "decoder", PlugIn::kLoaded},
      {"dec_nodecode", "decoder", PlugIn::kEntryPointMissing},
      {"dec_nodecode", "command", PlugIn::kLoaded},
      {"dec_initfail", "decoder", PlugIn::kInitFailed},
      {"dec_badinfo", "decoder", PlugIn::kGetInfoFailed},  // its format pointer is bad
      {"enc", "decoder", PlugIn::kEntryPointMissing},
      {"enc", "encoder", PlugIn::kLoaded},
      {"cam", "camera", PlugIn::kLoaded},
      {"arc", "archive", PlugIn::kLoaded},
      {"pane", "pane", PlugIn::kLoaded},
      {"missing", "decoder", PlugIn::kLoadLibraryFailed},
  };
  for (const Case& c : cases) {
    // "missing" is not a fixture: it stands for a path where no file was put, so LoadLibrary
    // itself fails.
    std::string path =
        std::strcmp(c.fixture, "missing") ? folder.Add(c.fixture) : folder.PathOf("none.vkx");
    std::unique_ptr<PlugIn> plugIn;
    if (!std::strcmp(c.kind, "decoder")) plugIn = MakePlugIn<ID_PlugIn>(manager.get(), path);
    if (!std::strcmp(c.kind, "command")) plugIn = MakePlugIn<CX_PlugIn>(manager.get(), path);
    if (!std::strcmp(c.kind, "encoder")) plugIn = MakePlugIn<IE_PlugIn>(manager.get(), path);
    if (!std::strcmp(c.kind, "camera")) plugIn = MakePlugIn<DC_PlugIn>(manager.get(), path);
    if (!std::strcmp(c.kind, "archive")) plugIn = MakePlugIn<AM_PlugIn>(manager.get(), path);
    if (!std::strcmp(c.kind, "pane")) plugIn = MakePlugIn<PX_PlugIn>(manager.get(), path);
    EXPECT_EQ(plugIn->Load(), c.expected) << c.fixture << " as " << c.kind;
    // A failed load must leave nothing half bound: no module handle and no entry points that could
    // still be called.
    if (c.expected != PlugIn::kLoaded) {
      EXPECT_EQ(plugIn->Module(), nullptr) << c.fixture << " as " << c.kind;
      EXPECT_FALSE(plugIn->HasRequiredEntryPoints()) << c.fixture << " as " << c.kind;
      // Only a failing GetPlugInInfo leaves the valid bit set.
      EXPECT_EQ(plugIn->IsValid(), c.expected == PlugIn::kGetInfoFailed)
          << c.fixture << " as " << c.kind;
    } else {
      EXPECT_TRUE(plugIn->IsValid());
      EXPECT_NE(plugIn->InfoRecord(), nullptr) << c.fixture << " as " << c.kind;
    }
  }
}

TEST_F(PlugInKinds, OtherKindsCopyTheirInfoRecords) {
  auto encoder = MakePlugIn<IE_PlugIn>(manager.get(), folder.Add("enc"));
  auto camera = MakePlugIn<DC_PlugIn>(manager.get(), folder.Add("cam"));
  auto command = MakePlugIn<CX_PlugIn>(manager.get(), folder.Add("cmd"));
  auto pane = MakePlugIn<PX_PlugIn>(manager.get(), folder.Add("pane"));
  struct Case {
    PlugIn* plugIn;
    const char* name;
    uint32_t recordSize;
  };
  // Two records are expected of each kind, and the second one is checked, since a wrong record
  // size would shift it while the first still looked right.
  const Case cases[] = {{encoder.get(), "Encoder", 68},
                        {camera.get(), "Camera", 52},
                        {command.get(), "Command", 276},
                        {pane.get(), "Pane", 24}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.plugIn->Load(), 0) << c.name;
    EXPECT_STREQ(c.plugIn->DisplayName(), c.name);
    const PlugInKind& kind = c.plugIn->Kind();
    ASSERT_EQ(info_record::RecordCount(kind, c.plugIn->InfoRecord()), 2u) << c.name;
    const uint8_t* second = info_record::RecordAt(kind, c.plugIn->InfoRecord(), 1);
    // Pane records begin with their own size and have the text right behind it, so the byte
    // pattern below does not apply to them.
    if (kind.layout == InfoLayout::Pane) {
      EXPECT_EQ(info_record::U32At(second, 0), c.recordSize);
      EXPECT_STREQ(reinterpret_cast<const char*>(second + 4), "second pane");
    } else {
      EXPECT_EQ(second[20], 21) << c.name;  // byte b of record 1 holds b + 1
      // The last byte shows that the whole record was copied. The encoder's byte 67 holds 68, and
      // the command's byte 275 holds 276 cut to eight bits, which is 20. In the 52-byte camera
      // record the last byte is the NUL behind "FLB" at 48.
      EXPECT_EQ(second[c.recordSize - 1], uint8_t(c.recordSize > 56 ? c.recordSize : 0)) << c.name;
      EXPECT_STREQ(reinterpret_cast<const char*>(second + 48), "FLB");
    }
    c.plugIn->Unload();
  }
}

TEST_F(PlugInKinds, AWrapperLoadsANeverLoadedPlugInFirst) {
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_alpha"));
  std::string data = KtxData(7, 5);
  IdpOpenInfo open = OpenRecord("x.ktx", data);
  IdpImage* image = nullptr;
  // No Load before this: the wrapper has to do it, and the counter below shows that it did so
  // once.
  ASSERT_EQ(alpha->OpenImage(&open, &image), 0);
  EXPECT_EQ(Counter("dec_alpha.vkx", "Loads"), 1u);

  // Unloaded again, the next call loads, initialises and asks for the info again.
  alpha->Unload();
  IdpImageInfo info = {};
  // The image was opened before the unload and is passed to the newly loaded DLL, so the object
  // must hand the pointer through unchanged.
  ASSERT_EQ(alpha->GetImageInfo(image, &info), 0);
  EXPECT_EQ(info.width, 7u);
  EXPECT_EQ(info.height, 5u);
  EXPECT_EQ(Counter("dec_alpha.vkx", "Loads"), 2u);
  EXPECT_EQ(Counter("dec_alpha.vkx", "Init"), 2u);

  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  ASSERT_EQ(alpha->PageDecode(image, &request, &result), 0);
  ASSERT_NE(result.bitmap, nullptr);
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(result.bitmap));
  EXPECT_EQ(header->biWidth, 7);
  EXPECT_EQ(header->biBitCount, 24);
  GlobalUnlock(result.bitmap);
  // The bitmap belongs to the caller after a successful decode and is a movable global block: lock
  // it to read, then unlock and free it.
  GlobalFree(result.bitmap);
  EXPECT_EQ(alpha->CloseImage(image), 0);
}

TEST_F(PlugInKinds, ADisabledDecoderAnswersMinus14WithoutLoading) {
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_alpha"));
  // Setting just the valid bit clears the enabled one.
  alpha->SetFlags(PlugIn::kValid);
  std::string data = KtxData();
  IdpOpenInfo open = OpenRecord("x.ktx", data);
  IdpImage* image = nullptr;
  IdpImageInfo info;
  IdpPageInfo page;
  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  // A braced list is evaluated left to right, so the index in a failure message names the wrapper:
  // 0 is OpenImage, 8 is Free. The null images do no harm because no call gets as far as the DLL,
  // as the load counter confirms.
  const std::vector<int32_t> results = {
      alpha->OpenImage(&open, &image),
      alpha->GetImageInfo(nullptr, &info),
      alpha->GetPageInfo(nullptr, 0, &page),
      alpha->PageDecode(nullptr, &request, &result),
      alpha->PageDecodeStop(nullptr),
      alpha->CloseImage(nullptr),
      alpha->ShowPlugInDialog(nullptr),
      alpha->Help(nullptr, 1, 0),
      alpha->Free(),
  };
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], -14) << "wrapper " << i;
  EXPECT_EQ(Counter("dec_alpha.vkx", "Loads"), 0u);
}

TEST_F(PlugInKinds, AMissingEntryPointAnswersTheKindsCode) {
  auto beta = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_beta"));
  // Dialog and help are optional for a decoder: the load succeeds without them, the wrappers
  // answer -4, and the flags let a caller know beforehand.
  EXPECT_EQ(beta->ShowPlugInDialog(nullptr), -4);
  EXPECT_EQ(beta->Help(nullptr, 1, 0), -4);
  EXPECT_EQ(beta->Flags() & (PlugIn::kHasDialog | PlugIn::kHasHelp), 0);
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_alpha"));
  EXPECT_EQ(alpha->ShowDialog(nullptr), 0);
  EXPECT_EQ(alpha->ShowHelp(nullptr, 1, 0), 0);
  EXPECT_EQ(Counter("dec_alpha.vkx", "Dialog"), 1u);
}

TEST_F(PlugInKinds, CameraDialogGetsMinusOneAsSecondValue) {
  auto camera = MakePlugIn<DC_PlugIn>(manager.get(), folder.Add("cam"));
  EXPECT_EQ(camera->ShowDialog(nullptr), 0);
  EXPECT_EQ(Counter("cam.vkx", "DialogMinusOne"), 1u);
}

TEST_F(PlugInKinds, SortsByOrderThenFileNameIgnoringCase) {
  struct Case {
    uint16_t orderA;
    const char* pathA;
    uint16_t orderB;
    const char* pathB;
    bool aFirst;
  };
  // The order number decides first and is compared unsigned, so 0x7FFF comes before 0x8000. On a
  // tie the file name alone counts, without its folder: Alpha in C:\z comes before beta in C:\a.
  // Equal names give false, as a sort needs from its comparison, and the "D:" case shows that a
  // name can also start after a colon.
  const Case cases[] = {
      {0, "C:\\p\\b.vkx", 1, "C:\\p\\a.vkx", true},
      {2, "C:\\p\\a.vkx", 1, "C:\\p\\b.vkx", false},
      {5, "C:\\z\\Alpha.vkx", 5, "C:\\a\\beta.vkx", true},
      {5, "C:\\a\\BETA.vkx", 5, "C:\\z\\alpha.vkx", false},
      {5, "C:\\a\\same.vkx", 5, "D:SAME.VKX", false},
      {0x7FFF, "C:\\a\\z.vkx", 0x8000, "C:\\a\\a.vkx", true},
  };
  for (const Case& c : cases) {
    // The objects are never loaded, so the paths need not exist.
    ID_PlugIn a(manager.get()), b(manager.get());
    a.SetFile(c.pathA, 0, FILETIME{0, 0});
    a.SetOrder(c.orderA);
    b.SetFile(c.pathB, 0, FILETIME{0, 0});
    b.SetOrder(c.orderB);
    EXPECT_EQ(PlugIn::SortsBefore(&a, &b), c.aFirst) << c.pathA << " vs " << c.pathB;
  }
}

TEST_F(PlugInKinds, ListViewTextAndIcon) {
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_alpha"));
  ASSERT_EQ(alpha->Load(), 0);
  struct Case {
    int column;
    int room;
    std::string expected;
  };
  // The folder column shows the path without its closing backslash.
  std::string folderText = folder.Path().substr(0, folder.Path().size() - 1);
  // Column 2 takes the first extension of each format in upper case: ktx, kt2 and Jpg, jpeg become
  // "KTX JPG". Column 7 is unknown and must leave the buffer alone.
  const Case cases[] = {
      {1, 64, "Alpha"},     {2, 64, "KTX JPG"},
      {2, 6, "KTX"},  // " JPG" does not fit into the room left
      {3, 260, folderText}, {7, 64, "untouched"},
  };
  for (const Case& c : cases) {
    // Filled anew for each case, so that a column which writes nothing can be told from one that
    // writes an empty text. Its 300 bytes cover the largest room given, 260.
    char buffer[300] = "untouched";
    NMLVDISPINFOA request = {};
    request.item.iSubItem = c.column;
    request.item.pszText = buffer;
    request.item.cchTextMax = c.room;
    alpha->GetText(&request);
    EXPECT_EQ(std::string(buffer), c.expected) << "column " << c.column << " room " << c.room;
  }
  char title[64] = "";
  NMLVDISPINFOA request = {};
  request.item.pszText = title;
  request.item.cchTextMax = sizeof title;
  alpha->GetText(&request);
  // Column 0, left at zero by the initialiser, starts with the file's name. Only its 9 characters
  // are compared, whatever follows them.
  EXPECT_EQ(std::string(title).substr(0, 9), "dec_alpha");

  HICON large = alpha->GetIcon(1);
  HICON small = alpha->GetIcon(0);
  EXPECT_NE(large, nullptr);
  EXPECT_NE(small, nullptr);
  // The icons are the caller's to destroy.
  DestroyIcon(large);
  DestroyIcon(small);

  auto beta = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_beta"));
  EXPECT_EQ(beta->GetIcon(1), nullptr) << "no info copy yet";
}

// Faults inside plug-ins --------------------------------------------------

class PlugInFaults : public PlugInKinds {};

TEST_F(PlugInFaults, EveryFaultKindBecomesMinus14AndTheProcessGoesOn) {
  auto decode = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_fault_decode"));
  auto open = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_fault_open"));
  std::string data = KtxData();
  for (const char* kind : {"av", "div", "cxx"}) {
    SetFaultKind(kind);
    // The second round shows that a plug-in can be called again after it has faulted.
    for (int round = 0; round < 2; ++round) {
      IdpOpenInfo record = OpenRecord("pic.kfx", data);
      IdpImage* image = nullptr;
      ASSERT_EQ(decode->OpenImage(&record, &image), 0) << kind;
      IdpDecodeRequest request = {};
      IdpDecodeResult result = {};
      EXPECT_EQ(decode->PageDecode(image, &request, &result), -14) << kind;
      // A fault must not leave the caller with a bitmap handle it would try to free.
      EXPECT_EQ(result.bitmap, nullptr);
      // The image from before the fault can still be closed, because the plug-in stayed loaded.
      EXPECT_EQ(decode->CloseImage(image), 0) << kind;

      IdpImage* none = nullptr;
      EXPECT_EQ(open->OpenImage(&record, &none), -14) << kind;
      EXPECT_EQ(none, nullptr);
    }
  }
  // Without an ErrorHandler the answer is "report": both stay enabled.
  EXPECT_TRUE(decode->IsEnabled());
  EXPECT_TRUE(open->IsEnabled());
  // Three kinds times two rounds make 6. A lower count would mean that a call was refused after an
  // earlier fault instead of reaching the DLL.
  EXPECT_EQ(Counter("dec_fault_decode.vkx", "PageDecode"), 6u);
  EXPECT_EQ(Counter("dec_fault_open.vkx", "OpenImage"), 6u);
}

TEST_F(PlugInFaults, ErrorHandlerAnswersAndFaults) {
  struct Case {
    const char* fixture;
    bool enabledAfter;
  };
  // The caller gets -14 in both cases; what differs is whether the plug-in is still enabled after
  // its ErrorHandler has been called.
  const Case cases[] = {{"dec_err4", false}, {"dec_err_faults", true}};
  std::string data = KtxData();
  for (const Case& c : cases) {
    auto plugIn = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add(c.fixture));
    IdpOpenInfo record = OpenRecord("pic.any", data);
    IdpImage* image = nullptr;
    ASSERT_EQ(plugIn->OpenImage(&record, &image), 0);
    IdpDecodeRequest request = {};
    IdpDecodeResult result = {};
    EXPECT_EQ(plugIn->PageDecode(image, &request, &result), -14) << c.fixture;
    std::string file = std::string(c.fixture) + ".vkx";
    EXPECT_EQ(Counter(file, "ErrorHandler"), 1u) << c.fixture;
    EXPECT_EQ(Counter(file, "ErrorHandlerSilent"), 1u) << "the silent switch reaches the plug-in";
    EXPECT_EQ(plugIn->IsEnabled(), c.enabledAfter) << c.fixture;
    if (!c.enabledAfter) {
      EXPECT_EQ(plugIn->Module(), nullptr) << "disabled plug-ins are unloaded";
      EXPECT_EQ(Counter(file, "Free"), 0u) << "a disabled plug-in is not asked to free itself";
      // Failure handling of a disabled plug-in does nothing more.
      plugIn->HandleFailure(image);
      EXPECT_EQ(Counter(file, "ErrorHandler"), 1u);
    }
    // CloseImage would be refused by a disabled plug-in, so the test frees the fixture's image
    // itself. It comes from the process heap and therefore outlives the DLL.
    HeapFree(GetProcessHeap(), 0, image);
  }
}

TEST_F(PlugInFaults, WithoutAManagerNoHostIsNamedAndFaultsAreStillCaught) {
  std::string path = folder.Add("dec_err2");
  // The null manager is the point of this test: the object must load, guard its calls and handle
  // failures without one.
  auto plugIn = MakePlugIn<ID_PlugIn>(nullptr, path);
  ASSERT_EQ(plugIn->Load(), PlugIn::kLoaded);
  const std::string fixtureKey = "Software\\KorvidFixtures\\dec_err2.vkx";
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, fixtureKey.c_str(), "InitCompany"), std::string("", 1));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, fixtureKey.c_str(), "InitProduct"), std::string("", 1));

  std::string data = KtxData();
  IdpOpenInfo record = OpenRecord("C:\\Pictures\\a.ke2", data);
  IdpImage* image = nullptr;
  ASSERT_EQ(plugIn->OpenImage(&record, &image), 0);
  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  EXPECT_EQ(plugIn->PageDecode(image, &request, &result), -14);
  EXPECT_EQ(Counter("dec_err2.vkx", "ErrorHandler"), 1u);
  EXPECT_EQ(Counter("dec_err2.vkx", "ErrorHandlerSilent"), 0u) << "no manager is not silent";
  EXPECT_FALSE(plugIn->IsEnabled()) << "answer 2 still disables";
  EXPECT_EQ(plugIn->Module(), nullptr);
  // Starts as true so that the check below passes only if ReadValue reports the entry as absent.
  bool stored = true;
  ReadValue(HKEY_CURRENT_USER, "Software\\Velkor\\PlugIns\\InfoCache\\IDP", path.c_str(), &stored);
  EXPECT_FALSE(stored) << "with no manager there are no caches to store it in";
  HeapFree(GetProcessHeap(), 0, image);
}

// Uses stdcall and two 32-bit arguments, the form in which CallEntryPoint passes them in the test
// below.
int32_t __stdcall DecodeThroughWrapper(ID_PlugIn* plugIn, IdpImage* image) {
  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  return plugIn->PageDecode(image, &request, &result);
}

TEST(PlugInFaultsSwitchedOff, FaultsPassThroughWhenHandleExceptionsIsOff) {
  ResetRegistry();
  SetFaultKind("av");
  const uint8_t off[1] = {0};
  // The switch is stored before the manager is made; the later checks also build a new manager
  // after each change.
  WriteBinary(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "HandleExceptions", off, 1);
  PlugInFolder folder;
  auto manager = MakeManager(folder, nullptr);
  EXPECT_FALSE(manager->HandleExceptions());
  auto plugIn = MakePlugIn<ID_PlugIn>(manager.get(), folder.Add("dec_fault_decode"));
  std::string data = KtxData();
  IdpOpenInfo record = OpenRecord("pic.kfx", data);
  IdpImage* image = nullptr;
  ASSERT_EQ(plugIn->OpenImage(&record, &image), 0);

  // Our own guard around the wrapper sees the plug-in's access violation.
  const uint32_t args[] = {uint32_t(uintptr_t(plugIn.get())), uint32_t(uintptr_t(image))};
  // The arguments are the two pointers squeezed into 32 bits, which fits only in a 32-bit process.
  // A fault seen here has passed through PageDecode, which would otherwise have caught it and
  // returned -14.
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&DecodeThroughWrapper), args, 2, true);
  EXPECT_TRUE(outcome.faulted);
  EXPECT_EQ(outcome.exceptionCode, 0xC0000005u);
  EXPECT_TRUE(plugIn->IsEnabled()) << "no failure handling ran";
  // The plug-in was neither disabled nor unloaded, so closing still reaches it.
  EXPECT_EQ(plugIn->CloseImage(image), 0);

  // A DWORD 0 switches it off as well; any other reading failure means on.
  DeleteKey(HKEY_CURRENT_USER, "Software\\Velkor");
  WriteDword(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "HandleExceptions", 0);
  EXPECT_FALSE(PlugInManager().HandleExceptions());
  DeleteKey(HKEY_CURRENT_USER, "Software\\Velkor");
  EXPECT_TRUE(PlugInManager().HandleExceptions());
}

}  // namespace

namespace {

// Carries one decode into a second thread and its outcome back. It lives on the test's stack, and
// there is no lock: the test reads the outcome only after waiting for the thread to end.
struct WaitingCall {
  ID_PlugIn* plugIn;
  IdpImage* image;
  // Starts as 1 because 0 means success; a thread that never stored its result would show.
  int32_t result = 1;
  HGLOBAL bitmap = nullptr;
};

DWORD WINAPI DecodeAndWait(void* context) {
  WaitingCall* call = static_cast<WaitingCall*>(context);
  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  call->result = call->plugIn->PageDecode(call->image, &request, &result);
  call->bitmap = reinterpret_cast<HGLOBAL>(result.bitmap);
  return 0;
}

}  // namespace

TEST(PlugInFaultsTwoThreads, AFaultUnloadsOnlyAfterTheLastCallInsideHasReturned) {
  ResetRegistry();
  SetFaultKind("av");
  PlugInFolder folder;
  auto manager = MakeManager(folder, nullptr);
  std::string path = folder.Add("dec_wait_fault");
  auto plugIn = MakePlugIn<ID_PlugIn>(manager.get(), path);
  std::string waits = KtxData(4, 3) + "";
  // Byte 5 tells the fixture which part to play: W waits inside the decode, F faults. Both images
  // belong to one plug-in object, so the two calls share its module and its call count.
  waits[5] = 'W';
  std::string faults = KtxData(4, 3);
  faults[5] = 'F';
  IdpOpenInfo waitRecord = OpenRecord("w.kwf", waits), faultRecord = OpenRecord("f.kwf", faults);
  IdpImage* waitImage = nullptr;
  IdpImage* faultImage = nullptr;
  ASSERT_EQ(plugIn->OpenImage(&waitRecord, &waitImage), 0);
  ASSERT_EQ(plugIn->OpenImage(&faultRecord, &faultImage), 0);

  // Both events are made before the thread starts, so that they exist by the time the fixture uses
  // them. They are manual-reset and begin unset.
  HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, "KorvidFixtureInside");
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "KorvidFixtureGo");
  WaitingCall call{plugIn.get(), waitImage};
  HANDLE thread = CreateThread(nullptr, 0, DecodeAndWait, &call, 0, nullptr);
  // The second call may start only once the first is known to be inside, or the fault could unload
  // the DLL before there was anything to wait for. The 20-second limit turns a hang into a
  // failure.
  ASSERT_EQ(WaitForSingleObject(inside, 20000), WAIT_OBJECT_0)
      << "the first call is inside the DLL";
  EXPECT_EQ(plugIn->CallsInFlight(), 1);

  // The second call faults; the answer (4) disables and unloads the plug-in.
  IdpDecodeRequest request = {};
  IdpDecodeResult result = {};
  // The fault is answered at once, without waiting for the other thread; only the unloading is put
  // off.
  EXPECT_EQ(plugIn->PageDecode(faultImage, &request, &result), -14);
  EXPECT_FALSE(plugIn->IsEnabled());
  // GetModuleHandle adds no reference, so asking does not itself keep the DLL loaded.
  EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "still loaded: a call is inside";
  // The refusal comes from the cleared enabled bit, even though the DLL is still in memory.
  // Letting new calls in could postpone the unload for ever.
  EXPECT_EQ(plugIn->PageDecode(faultImage, &request, &result), -14) << "new calls are refused";

  SetEvent(go);
  // Nothing in the call record may be read before this wait succeeds.
  ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(call.result, 0) << "the call inside finished normally";
  EXPECT_NE(call.bitmap, nullptr);
  if (call.bitmap) GlobalFree(call.bitmap);
  EXPECT_EQ(plugIn->CallsInFlight(), 0);
  // The order matters: the count falls to 0 first, and the thread that brought it there releases
  // the module that the faulting call had to leave.
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the last call out freed the DLL";
  CloseHandle(thread);
  CloseHandle(inside);
  CloseHandle(go);
  // The plug-in is disabled and its DLL gone, so CloseImage can no longer free the images.
  HeapFree(GetProcessHeap(), 0, waitImage);
  HeapFree(GetProcessHeap(), 0, faultImage);
}
