// The file-system work a browsed file costs before any decoding: the calls
// the plug-in's staging and close must make, with each file's sizes, in
// plain Win32 under the same Wine. What the plug-in takes beyond this is
// the part its own code can still win back.
//   browse_floor CRW_FOLDER JPEG_FOLDER [passes]
// JPEG_FOLDER holds each CRW's embedded JPEG as NAME.jpg (run.sh cuts them
// out with exiftool). Prints one line per file: name and the median ms.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFiles.h"

namespace {

struct File {
  std::string name;
  std::vector<uint8_t> crw, jpeg;
  std::vector<double> times;
};

bool WriteNew(const char* path, const std::vector<uint8_t>& bytes, DWORD share) {
  HANDLE h =
      CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok =
      WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(h);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: browse_floor CRW_FOLDER JPEG_FOLDER [passes]\n");
    return 2;
  }
  const int passes = argc > 3 ? std::max(2, atoi(argv[3])) : 21;
  const std::string crwFolder = argv[1], jpegFolder = argv[2];
  std::vector<File> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((crwFolder + "\\*.crw").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      File f;
      f.name = found.cFileName;
      const std::string stem = f.name.substr(0, f.name.rfind('.'));
      if (ReadAll(crwFolder + "\\" + f.name, f.crw) &&
          ReadAll(jpegFolder + "\\" + stem + ".jpg", f.jpeg))
        files.push_back(std::move(f));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  if (files.empty()) {
    std::fprintf(stderr, "no .crw files with their JPEG in %s, %s\n", argv[1], argv[2]);
    return 1;
  }

  // A root of its own, so that the plug-in's clean-up never meets it.
  char temp[MAX_PATH];
  const DWORD got = GetTempPathA(sizeof temp, temp);
  if (got == 0 || got >= sizeof temp) return 1;
  const std::string root = std::string(temp) + "KorvidFloor";
  const std::string folder = root + "\\Temp_Korvid_76543_0";
  const std::string staged = folder + "\\Crw_9999.crw";
  const std::string preview = folder + "\\Crw_9999.thumb.jpg";

  size_t largest = 0;
  for (const File& f : files) largest = std::max(largest, f.crw.size());
  std::vector<uint8_t> copy(largest);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  int failures = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (File& f : files) {
      LARGE_INTEGER t0, t1;
      QueryPerformanceCounter(&t0);
      // Open: the private copy of the host's bytes, into a block kept from
      // the last file as the plug-in keeps it.
      std::memcpy(copy.data(), f.crw.data(), f.crw.size());
      // Staging: the temporary path, both folders, the staged file, the preview.
      char path[MAX_PATH];
      GetTempPathA(sizeof path, path);
      CreateDirectoryA(root.c_str(), nullptr);
      bool ok = CreateDirectoryA(folder.c_str(), nullptr) && WriteNew(staged.c_str(), f.crw, 0) &&
                WriteNew(preview.c_str(), f.jpeg, FILE_SHARE_READ | FILE_SHARE_WRITE);
      // Close: both files and the folder go.
      DeleteFileA(staged.c_str());
      DeleteFileA(preview.c_str());
      ok = RemoveDirectoryA(folder.c_str()) && ok;
      QueryPerformanceCounter(&t1);
      if (!ok) ++failures;
      if (pass > 0)
        f.times.push_back(1000.0 * double(t1.QuadPart - t0.QuadPart) / double(frequency.QuadPart));
    }
  }
  RemoveDirectoryA(root.c_str());

  std::printf("# file floor_ms (median of %d passes)\n", passes - 1);
  for (const File& f : files) std::printf("%s %.3f\n", f.name.c_str(), Median(f.times));
  if (failures) std::fprintf(stderr, "%d walks failed\n", failures);
  return failures ? 1 : 0;
}
