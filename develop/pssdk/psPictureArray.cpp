/*
 * Collects a folder's CRW pictures by filtering twice: first by extension, then by content through
 * CrwPictureFile::LooksLikeCrw. Each file that passes becomes a heap-allocated psPicture owned by
 * the array, in the order of the sorted paths. The second constructor puts a single in-memory file
 * through the same two tests without listing the folder.
 */
#include "develop/pssdk/psPictureArray.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "develop/pssdk/CrwPictureFile.h"
#include "develop/pssdk/psCException.h"

namespace fs = std::filesystem;

namespace {

// Lower-cases a copy, so "A.CRW" passes. A file named just ".crw" has no extension by
// std::filesystem's rules and fails.
bool HasCrwExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".crw";
}

#ifdef _WIN32
// An ANSI name as the wide path the file streams use.
fs::path FolderPath(const char* folder) {
  // Asks for the size first. With -1 as input length the count includes the terminating NUL: "abc"
  // gives 4, and the resize below cuts it back to 3.
  int length = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
  if (length <= 0) return fs::path();
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, folder, -1, &wide[0], length);
  wide.resize(size_t(length - 1));
  return fs::path(wide);
}
#endif

// The folder's files, sorted by name. Walked with the system's own calls: the
// library's directory iterator ends the process when memory runs out inside
// its non-throwing forms.
std::vector<fs::path> FilesOf(const char* folder) {
  std::vector<fs::path> files;
#ifdef _WIN32
  const fs::path base = FolderPath(folder);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  try {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        files.push_back(base / found.cFileName);
    } while (FindNextFileW(search, &found));
  } catch (...) {
    // The raw handle has no destructor, so it must be closed here when growing the list throws.
    FindClose(search);
    throw;
  }
  FindClose(search);
#else
  const fs::path base(folder);
  DIR* dir = opendir(folder);
  if (!dir) return files;
  try {
    while (const dirent* entry = readdir(dir)) {
      fs::path path = base / entry->d_name;
      // With an error code, an entry whose type cannot be read counts as not regular and is
      // skipped, instead of ending the whole listing with an exception.
      std::error_code typeError;
      if (fs::is_regular_file(path, typeError)) files.push_back(path);
    }
  } catch (...) {
    closedir(dir);
    throw;
  }
  closedir(dir);
#endif
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> CrwFilesOf(const char* folder) {
  std::vector<fs::path> paths;
  if (!folder) return paths;
  // The loop keeps the returned vector alive until it ends, so its paths can be moved out.
  for (fs::path& path : FilesOf(folder))
    if (HasCrwExtension(path)) paths.push_back(std::move(path));
  return paths;
}

}  // namespace

psPictureArray::psPictureArray(const psHost&, const char* folder, uint32_t) {
  for (const fs::path& path : CrwFilesOf(folder)) {
    if (CrwPictureFile::LooksLikeCrw(path)) pictures_.emplace_back(new psPicture(path));
  }
}

psPictureArray::psPictureArray(const psHost&, const char* folder, uint32_t, const char* fileName,
                               const uint8_t* bytes, size_t size) {
  if (!folder || !fileName || !bytes) return;
#ifdef _WIN32
  const fs::path path = FolderPath(folder) / FolderPath(fileName);
#else
  const fs::path path = fs::path(folder) / fileName;
#endif
  const ByteView held(bytes, size);
  if (HasCrwExtension(path) && CrwPictureFile::LooksLikeCrw(held))
    pictures_.emplace_back(new psPicture(path, held));
}

psPicture& psPictureArray::At(uint32_t index) {
  if (index >= pictures_.size()) throw psCException(kPsInvalidIndex, __FILE__, __LINE__);
  return *pictures_[index];
}
