// Damaged and truncated files through the real exports: each one either
// shows a picture of the size exiftool reads from it (where it reads no
// size, that of the embedded JPEG it finds), or fails with -1; it never
// succeeds without a picture, and leaves no workspace after close.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/common/ExiftoolJson.h"
#include "tests/common/TestPaths.h"
#include "tests/common/UnixCommand.h"
#include "tests/core/OpenedCrw.h"

namespace {

// How a row damages the file: records cut short when it is written, then
// the bytes from `keep` on dropped (0: none; negative: counted from the end),
// or the last four bytes, the offset of the root directory, overwritten.
struct Damage {
  const char* name;
  std::vector<std::pair<uint16_t, size_t>> cuts;
  bool withRaw;
  long keep;
  bool directoryPastEnd;
  bool picture;  // what the row expects
};

const Damage kDamages[] = {
    {"whole", {}, true, 0, false, true},
    {"shot_record_of_ten_bytes", {{0x102A, 10}}, true, 0, false, true},
    {"image_information_before_the_rotation", {{0x1810, 12}}, true, 0, false, true},
    // No size and no raw data: the embedded JPEG is the picture.
    {"image_information_with_the_width_only", {{0x1810, 4}}, false, 0, false, true},
    {"empty_image_information", {{0x1810, 0}}, false, 0, false, true},
    {"header_only", {}, true, 26, false, false},
    {"cut_in_the_raw_data", {}, true, 1000, false, false},
    {"cut_in_the_preview", {}, true, 4000, false, false},
    {"cut_in_the_property_heaps", {}, true, -200, false, false},
    {"last_byte_missing", {}, true, -1, false, false},
    {"directory_past_the_end", {}, true, 0, true, false},
};

std::vector<uint8_t> Damaged(const Damage& d) {
  CrwSpec spec = SmallCrw();
  spec.withRaw = d.withRaw;
  spec.cutRecords = d.cuts;
  std::vector<uint8_t> bytes = GenerateCrw(spec);
  if (d.keep > 0) bytes.resize(size_t(d.keep));
  if (d.keep < 0) bytes.resize(bytes.size() - size_t(-d.keep));
  if (d.directoryPastEnd)
    for (size_t i = bytes.size() - 4; i < bytes.size(); ++i) bytes[i] = 0x7F;
  return bytes;
}

int CountWorkspaces() {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((KorvidRoot() + "\\Temp_Korvid_76543_*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileA(h, &found));
  FindClose(h);
  return n;
}

void FreeList(IdpMetadataItem* list) {
  for (IdpMetadataItem* item = list; item; item = item->next)
    if (item->value && item->type != kTiffShort)
      ::operator delete(reinterpret_cast<void*>(uintptr_t(item->value)));
  ::operator delete(list);
}

class DamagedFile : public OpenedCrwTest {
 protected:
  void SetUp() override {
    OpenedCrwTest::SetUp();
    folder_ = std::string(KORVID_BUILD_DIR) + "/tests/core/damaged-" +
              std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WindowsPath(folder_).c_str(), nullptr);
  }
  void TearDown() override {
    OpenedCrwTest::TearDown();
    for (const Damage& d : kDamages) {
      DeleteFileA(WindowsPath(File(d)).c_str());
      DeleteFileA(WindowsPath(Jpeg(d)).c_str());
    }
    DeleteFileA(WindowsPath(folder_ + "/command-output").c_str());
    RemoveDirectoryA(WindowsPath(folder_).c_str());
  }
  std::string File(const Damage& d) const { return folder_ + "/" + d.name + ".crw"; }
  std::string Jpeg(const Damage& d) const { return folder_ + "/" + d.name + ".jpg"; }

  // exiftool's width and height of every row's file, else of the JPEG it
  // finds embedded there; 0 where it reads neither.
  std::map<std::string, std::pair<uint32_t, uint32_t>> ExiftoolSizes() {
    for (const Damage& d : kDamages) {
      std::vector<uint8_t> bytes = Damaged(d);
      std::ofstream out(WindowsPath(File(d)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::map<std::string, std::pair<uint32_t, uint32_t>> sizes;
    // exiftool's status is not 0 when it finds no CIFF directory: only its output counts.
    RunUnixCommand("exiftool -q -b -JpgFromRaw -w %d%f.jpg -ext crw '" + folder_ + "'", folder_);
    RunUnixCommand("exiftool -j -n -ImageWidth -ImageHeight -ext crw -ext jpg '" + folder_ + "'",
                   folder_);
    std::ifstream in(WindowsPath(folder_ + "/command-output"));
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto files = ParseExiftoolJson(json);
    for (const Damage& d : kDamages) {
      for (const std::string& file : {File(d), Jpeg(d)}) {
        auto& fields = files[file];
        sizes[d.name] = {uint32_t(std::strtoul(fields["ImageWidth"].c_str(), nullptr, 10)),
                         uint32_t(std::strtoul(fields["ImageHeight"].c_str(), nullptr, 10))};
        if (sizes[d.name].first != 0 && sizes[d.name].second != 0) break;
      }
    }
    return sizes;
  }

  std::string folder_;
};

TEST_F(DamagedFile, ShowsThePictureExiftoolReadsOrFails) {
  const auto sizes = ExiftoolSizes();
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const uint32_t width = sizes.at(d.name).first, height = sizes.at(d.name).second;
    ASSERT_EQ(d.picture, width != 0 && height != 0)
        << "exiftool reads " << width << " x " << height;
    // The information first, as a viewer asks; then the metadata first, as a
    // file browser might.
    for (bool metadataFirst : {false, true}) {
      SCOPED_TRACE(metadataFirst ? "metadata first" : "information first");
      IdpImage* image = Open(Damaged(d));
      ASSERT_NE(image, nullptr);
      IdpMetadataItem* list = nullptr;
      if (metadataFirst) {
        // What could be read of the file is still listed.
        EXPECT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
        FreeList(list);
        list = nullptr;
      }
      IdpImageInfo info = {};
      info.width = info.height = 12345;
      IdpPageInfo page = {};
      page.width = page.height = 12345;
      IdpDecodeRequest request = {};
      request.wantedWidth = d.picture ? width : 64;
      request.wantedHeight = d.picture ? height : 48;
      request.one = 1;
      IdpDecodeResult result = {};
      if (d.picture) {
        ASSERT_EQ(korvid.GetImageInfo(image, &info), IDP_OK);
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        ASSERT_EQ(korvid.GetPageInfo(image, 0, &page), IDP_OK);
        EXPECT_EQ(page.width, width);
        EXPECT_EQ(page.height, height);
        ASSERT_EQ(korvid.PageDecode(image, &request, &result), IDP_OK);
        ASSERT_NE(result.bitmap, nullptr);
        HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
        const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(uint32_t(header->biWidth), width);
        EXPECT_EQ(uint32_t(header->biHeight < 0 ? -header->biHeight : header->biHeight), height);
        GlobalUnlock(block);
        GlobalFree(block);
      } else {
        EXPECT_EQ(korvid.GetImageInfo(image, &info), IDP_FAILED);
        EXPECT_EQ(info.width, 12345u) << "a failed request leaves the record alone";
        EXPECT_EQ(korvid.GetPageInfo(image, 0, &page), IDP_FAILED);
        EXPECT_EQ(page.width, 12345u);
        EXPECT_EQ(korvid.PageDecode(image, &request, &result), IDP_FAILED);
        EXPECT_EQ(result.bitmap, nullptr) << "no block for a failed decode";
      }
      if (!metadataFirst) {
        EXPECT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
        FreeList(list);
      }
      Close(image);
      EXPECT_EQ(CountWorkspaces(), 0) << "a workspace was left behind";
    }
  }
}

}  // namespace
