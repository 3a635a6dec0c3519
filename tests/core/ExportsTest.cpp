// The plug-in as the host sees it: exports, records and open/close rules.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tools/crwhost/HostFile.h"

namespace {

// The text is followed by zeros up to 64 bytes: "II" gives 49 49 and then 62 zeros. That is enough
// for the opening rules, which these tests check without a real picture. strlen ends the text at
// its first zero byte, and a text longer than 64 would be cut.
std::vector<uint8_t> BytesStartingWith(const char* start) {
  std::vector<uint8_t> bytes(start, start + std::strlen(start));
  bytes.resize(64, 0);
  return bytes;
}

// A module handle is the address the DLL is mapped at, so the headers can be read straight from
// memory; e_lfanew counts from that address.
const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
  auto base = reinterpret_cast<const uint8_t*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// Walks the export directory of the loaded image, where every address is an offset from the
// module's base. NumberOfNames leaves out functions exported by ordinal alone. The names come back
// in byte order, so an expected list has to be written in that order too.
std::vector<std::string> ExportNames(HMODULE module) {
  auto base = reinterpret_cast<const uint8_t*>(module);
  const IMAGE_DATA_DIRECTORY& dir =
      NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> out;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    out.push_back(reinterpret_cast<const char*>(base + names[i]));
  std::sort(out.begin(), out.end());
  return out;
}

// The descriptors have no count: the array ends at the entry whose Name is 0. Names are put in
// lower case because their spelling varies between import libraries. Only the ordinary import
// directory is read, so delay-loaded DLLs and those fetched with LoadLibrary do not appear.
std::vector<std::string> ImportedDlls(HMODULE module) {
  auto base = reinterpret_cast<const uint8_t*>(module);
  const IMAGE_DATA_DIRECTORY& dir =
      NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> out;
  for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name; ++d) {
    std::string name = reinterpret_cast<const char*>(base + d->Name);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    out.push_back(name);
  }
  return out;
}

}  // namespace

// The whole lists are compared, so an extra export fails as surely as a missing one, and so does a
// decorated name such as _IDP_Init@4. A new export needs its place here in sorted order.
TEST(Exports, AreTheTwentyPlainNames) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  std::vector<std::string> expected = {"IDP_CloseImage",
                                       "IDP_GetImageInfo",
                                       "IDP_GetMetadata",
                                       "IDP_GetPageInfo",
                                       "IDP_GetPlugInInfo",
                                       "IDP_Help",
                                       "IDP_Init",
                                       "IDP_OpenImage",
                                       "IDP_PageDecode",
                                       "IDP_ShowPlugInDialog",
                                       "UCSCreateColorMatchingXform",
                                       "UCSCreateXform",
                                       "UCSDisposeProfileEnumerator",
                                       "UCSDisposeXform",
                                       "UCSGetProfileEnumerator",
                                       "UCSGetProfileSpecificDescriptor",
                                       "UCSGetSysProfilePath",
                                       "UCSInitialize",
                                       "UCSMatchPixmap",
                                       "UCSTerminate"};
  EXPECT_EQ(ExportNames(korvid.Handle()), expected);
}

// A compiler runtime such as libstdc++-6.dll is not in the set, so linking it dynamically fails
// here. Additions must be in lower case to match what ImportedDlls returns.
TEST(Exports, ImportOnlySystemDlls) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  const std::set<std::string> system = {
      "kernel32.dll", "user32.dll",   "gdi32.dll",  "advapi32.dll", "shell32.dll", "comctl32.dll",
      "ole32.dll",    "oleaut32.dll", "msvcrt.dll", "version.dll",  "shlwapi.dll", "comdlg32.dll"};
  for (const std::string& dll : ImportedDlls(korvid.Handle()))
    EXPECT_TRUE(system.count(dll)) << "imports " << dll;
}

TEST(Exports, ColourMatchingEntryPointsAnswerZero) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  // With __cdecl the caller removes the arguments from the stack, so one type with eight integers
  // can serve for all ten functions, however many of them each one reads.
  typedef int32_t(__cdecl * UcsFn)(int, int, int, int, int, int, int, int);
  for (const char* name :
       {"UCSInitialize", "UCSTerminate", "UCSCreateXform", "UCSGetSysProfilePath",
        "UCSGetProfileEnumerator", "UCSGetProfileSpecificDescriptor", "UCSCreateColorMatchingXform",
        "UCSDisposeProfileEnumerator", "UCSMatchPixmap", "UCSDisposeXform"}) {
    UcsFn fn = korvid.Bind<UcsFn>(name);
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn(0, 0, 0, 0, 0, 0, 2, 1), 0) << name;
  }
}

TEST(PlugInInfo, RecordAfterInit) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  ASSERT_EQ(korvid.InitHost(), 0);
  IdpPlugInInfo* info = nullptr;
  IdpPlugInInfo* again = nullptr;
  EXPECT_EQ(korvid.GetPlugInInfo(&info), 0);
  EXPECT_EQ(korvid.GetPlugInInfo(&again), 0);
  ASSERT_NE(info, nullptr);
  // Both calls must give the same pointer: the record is not built anew for each request.
  EXPECT_EQ(info, again);
  EXPECT_EQ(info->reserved, 0u);
  EXPECT_EQ(info->interfaceVersion, 100u);
  EXPECT_STREQ(info->name, "DAD");
  EXPECT_EQ(info->iconIndex, 0u);
  ASSERT_EQ(info->formatCount, 1u);
  const IdpFormatInfo& f = info->formats[0];
  // The tag holds its letters from the lowest byte up: 43 52 57 00 is "CRW" and a zero.
  EXPECT_EQ(f.formatTag, 0x00575243u);
  EXPECT_STREQ(f.description, "CRW");
  EXPECT_STREQ(f.shortName, "CRW");
  EXPECT_STREQ(f.shortName2, "CRW");
  EXPECT_EQ(f.attributes, 0x00E6DCF0u);
  EXPECT_EQ(f.reserved0, 0u);
  EXPECT_EQ(f.reserved1, 0u);
  EXPECT_EQ(f.optionalText, nullptr);
  ASSERT_NE(f.extensions, nullptr);
  // The extensions are a list of strings closed by an empty one. Nine bytes take in the eight
  // written here and the literal's own final zero, which is that closing mark; a string comparison
  // would stop after "CRW".
  EXPECT_EQ(std::memcmp(f.extensions, "CRW\0THM\0", 9), 0);
}

struct ExtensionCase {
  const char* name;
  int32_t expected;
};

class OpenByName : public ::testing::TestWithParam<ExtensionCase> {};

// Every case opens the same bytes, so only the name can change the result. A name that is refused
// must be refused before the host is asked for data, and must leave the caller's handle as it was.
TEST_P(OpenByName, ExtensionDecides) {
  KorvidModule korvid;
  ASSERT_EQ(korvid.InitHost(), 0);
  HostFile file;
  file.SetBytes(BytesStartingWith("II\x1a"));
  IdpOpenInfo open = file.OpenInfo(GetParam().name);
  // A made-up value, never followed as a pointer, that shows whether OpenImage wrote to the
  // handle.
  IdpImage* image = reinterpret_cast<IdpImage*>(0x1234);
  EXPECT_EQ(korvid.OpenImage(&open, &image), GetParam().expected) << GetParam().name;
  if (GetParam().expected == 0) {
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(korvid.CloseImage(image), 0);
  } else {
    EXPECT_EQ(file.CallbackCalls(), 0) << "read callback called for " << GetParam().name;
    EXPECT_EQ(image, reinterpret_cast<IdpImage*>(0x1234))
        << "handle touched for " << GetParam().name;
  }
}

// What counts is the text after the last dot of the file name itself, in any case: "a.b.Thm"
// passes, while "photo.crw.bak" ends in the wrong extension and "C:\dir.crw\photo" has its dot
// only in the folder.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenByName,
    ::testing::Values(ExtensionCase{"photo.CRW", 0}, ExtensionCase{"a.b.Thm", 0},
                      ExtensionCase{"x.crw", 0}, ExtensionCase{"C:\\dir.jpg\\x.crw", 0},
                      ExtensionCase{"photo.crw.bak", -6}, ExtensionCase{"photo", -6},
                      ExtensionCase{"photo.jpg", -6}, ExtensionCase{"photo.crwx", -6},
                      ExtensionCase{"C:\\dir.crw\\photo", -6}));

// With no name to go by, the data decides: "II" is accepted and "MM" is refused.
TEST(OpenImage, WithoutNameJudgesFirstByte) {
  KorvidModule korvid;
  ASSERT_EQ(korvid.InitHost(), 0);
  HostFile intel;
  intel.SetBytes(BytesStartingWith("II"));
  IdpOpenInfo open = intel.OpenInfo(nullptr);
  IdpImage* image = nullptr;
  EXPECT_EQ(korvid.OpenImage(&open, &image), 0);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(korvid.CloseImage(image), 0);

  HostFile motorola;
  motorola.SetBytes(BytesStartingWith("MM"));
  open = motorola.OpenInfo(nullptr);
  image = reinterpret_cast<IdpImage*>(0x1234);
  EXPECT_EQ(korvid.OpenImage(&open, &image), -6);
  // Once the data has been looked at, a refusal clears the handle, unlike a refusal by extension,
  // which leaves it alone.
  EXPECT_EQ(image, nullptr);
}

TEST(OpenImage, EmptyDataOrRefusingHostGivesMinusSix) {
  KorvidModule korvid;
  ASSERT_EQ(korvid.InitHost(), 0);
  HostFile empty;
  IdpOpenInfo open = empty.OpenInfo("empty.crw");
  IdpImage* image = reinterpret_cast<IdpImage*>(0x1234);
  EXPECT_EQ(korvid.OpenImage(&open, &image), -6);
  EXPECT_EQ(image, nullptr);

  HostFile file;
  file.SetBytes(BytesStartingWith("II"));
  open = file.OpenInfo("short.crw");
  open.dataSize += 100;  // more than the host can make available
  EXPECT_EQ(korvid.OpenImage(&open, &image), -6);
  EXPECT_EQ(image, nullptr);
  // One call shows that the host was asked, and that its refusal was taken as final without
  // another try.
  EXPECT_EQ(file.CallbackCalls(), 1);
}

TEST(OpenImage, CopiesTheBytesWhileOpening) {
  KorvidModule korvid;
  ASSERT_EQ(korvid.InitHost(), 0);
  HostFile file;
  file.SetBytes(BytesStartingWith("II"));
  IdpOpenInfo open = file.OpenInfo("copy.crw");
  IdpImage* image = nullptr;
  ASSERT_EQ(korvid.OpenImage(&open, &image), 0);
  // From here on the image has to manage without the host's buffer, and closing it must still
  // succeed.
  file.SetBytes({});  // the host's memory goes away
  EXPECT_EQ(korvid.CloseImage(image), 0);
}

// The DLL is loaded but InitHost is left out on purpose. Both calls must fail with -1, not the -6
// of a refused file, and leave their output pointers at the made-up values.
TEST(BeforeInit, OpenAndMetadataFail) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  HostFile file;
  file.SetBytes(BytesStartingWith("II"));
  IdpOpenInfo open = file.OpenInfo("x.crw");
  IdpImage* image = reinterpret_cast<IdpImage*>(0x1234);
  EXPECT_EQ(korvid.OpenImage(&open, &image), -1);
  EXPECT_EQ(image, reinterpret_cast<IdpImage*>(0x1234));
  IdpMetadataItem* list = reinterpret_cast<IdpMetadataItem*>(0x5678);
  EXPECT_EQ(korvid.GetMetadata(nullptr, 0, &list), -1);
  EXPECT_EQ(list, reinterpret_cast<IdpMetadataItem*>(0x5678));
}

// Page 0 is the only page, so an index on either side of it gives -9, even though these bytes hold
// no picture. Closing a null handle counts as success.
TEST(Handles, PageOtherThanZeroAndNullClose) {
  KorvidModule korvid;
  ASSERT_EQ(korvid.InitHost(), 0);
  HostFile file;
  file.SetBytes(BytesStartingWith("II"));
  IdpOpenInfo open = file.OpenInfo("x.crw");
  IdpImage* image = nullptr;
  ASSERT_EQ(korvid.OpenImage(&open, &image), 0);
  IdpPageInfo page = {};
  for (int32_t index : {1, -1, 2})
    EXPECT_EQ(korvid.GetPageInfo(image, index, &page), -9) << "page " << index;
  IdpMetadataItem* list = nullptr;
  EXPECT_EQ(korvid.GetMetadata(image, 1, &list), -9);
  EXPECT_EQ(korvid.CloseImage(image), 0);
  EXPECT_EQ(korvid.CloseImage(nullptr), 0);
}

// The values tried lie on both sides of topics 1 and 2, which are not called here: 0 just below, 3
// just above, and a negative one.
TEST(Help, UnknownTopicsFail) {
  KorvidModule korvid;
  ASSERT_EQ(korvid.InitHost(), 0);
  for (int32_t topic : {0, 3, -1})
    EXPECT_EQ(korvid.Help(nullptr, topic, 0), -1) << "topic " << topic;
}

TEST(Unload, RemovesThePopulatedTemporaryRoot) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  // GetTempPathA ends its result with a backslash, so the folder name is simply appended.
  std::string root = std::string(temp) + "Korvid";
  std::string inner = root + "\\Temp_Korvid_76543_7";
  {
    // The module lives only inside this block: its destructor unloads the DLL at the closing
    // brace, so the check after it sees what unloading left behind.
    KorvidModule korvid;
    ASSERT_EQ(korvid.InitHost(), 0);
    // The result is not checked because the folder may already exist; if it could not be made,
    // creating the inner one fails the test.
    CreateDirectoryA(root.c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE f = CreateFileA((inner + "\\Crw_9999.crw").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, "II", 2, &written, nullptr);
    // The file was opened without sharing, so while this handle stayed open nothing could delete
    // it and the root could not go.
    CloseHandle(f);
  }
  // Windows does not remove a folder that still has contents, so the root can only be gone if the
  // file and the inner folder were deleted first.
  EXPECT_EQ(GetFileAttributesA(root.c_str()), INVALID_FILE_ATTRIBUTES) << root << " is still there";
}
