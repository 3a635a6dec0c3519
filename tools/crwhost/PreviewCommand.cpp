// crwhost preview FILE OUT.jpg: the JPEG the camera embedded in a CRW file,
// byte for byte, cut out by the same extraction as the plug-in's preview road.
#include <windows.h>

#include <cstdio>
#include <string>

#include "preview/CiffPreviewExtractor.h"
#include "tools/crwhost/HostCommands.h"
#include "tools/crwhost/PictureOutput.h"

namespace {

// A private folder under the temporary path, removed with what is left in it.
class WorkFolder {
 public:
  // The process id in the name keeps runs at the same time apart. A folder already there is
  // reused; a different failure empties path_, which is what Ready() tests.
  WorkFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + "crwhost-preview-" + std::to_string(GetCurrentProcessId());
    if (!CreateDirectoryA(path_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      path_.clear();
  }
  // The files go first because RemoveDirectoryA removes only an empty folder. Deleting a name that
  // is not there just fails, and the result is ignored.
  ~WorkFolder() {
    if (path_.empty()) return;
    DeleteFileA(File("source.crw").c_str());
    DeleteFileA(File("source.thumb.jpg").c_str());
    RemoveDirectoryA(path_.c_str());
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  bool Ready() const { return !path_.empty(); }
  std::string File(const char* name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// A file that is missing or cannot be queried counts as 0 bytes, the same as an empty one.
uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int RunPreview(HostSession&, HostOptions& options, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: crwhost preview FILE OUT.jpg\n");
    return 2;
  }
  const std::string& input = args[0];
  const std::string& out = args[1];
  // Tested before the folder is made, so a wrong name costs no work.
  if (FormatOfName(out) != PictureFormat::kJpeg) {
    std::fprintf(stderr, "crwhost: %s: the embedded preview is a JPEG; name it .jpg\n",
                 out.c_str());
    return 2;
  }
  // Lives until the function returns, so every exit below also cleans up.
  WorkFolder work;
  std::string source = work.File("source.crw");
  // The extractor is given this copy, not the user's file. FALSE lets the copy overwrite one left
  // in a reused folder.
  if (!work.Ready() || !CopyFileA(input.c_str(), source.c_str(), FALSE)) {
    std::fprintf(stderr, "%s: cannot read the file\n", input.c_str());
    return 1;
  }
  char extracted[kCiffOutputNameSize] = {};
  if (!ExtractCiffPreview(source.c_str(), extracted)) {
    std::fprintf(stderr, "%s: not a CRW file\n", input.c_str());
    return 1;
  }
  // Taken before the move, after which this name is gone. Success from the extractor is not
  // enough: an empty or absent output means there was no JPEG.
  uint64_t bytes = FileSize(extracted);
  if (bytes == 0) {
    std::fprintf(stderr, "%s: no embedded JPEG in the file\n", input.c_str());
    return 1;
  }
  // MOVEFILE_COPY_ALLOWED lets the move cross volumes, for a temporary folder on one drive and OUT
  // on another, where a plain rename fails.
  if (!MoveFileExA(extracted, out.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    std::fprintf(stderr, "crwhost: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!options.quiet)
    std::printf("%s: embedded JPEG, %llu bytes -> %s\n", input.c_str(),
                static_cast<unsigned long long>(bytes), out.c_str());
  return 0;
}
