#include "develop/pssdk/psPictureArray.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "develop/pssdk/CrwPictureFile.h"
#include "develop/pssdk/psCException.h"

namespace fs = std::filesystem;

namespace {

bool HasCrwExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".crw";
}

std::vector<fs::path> CrwFilesOf(const char* folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder ? folder : ""), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || !HasCrwExtension(it->path())) continue;
    names.push_back(it->path());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

psPictureArray::psPictureArray(const psHost&, const char* folder, uint32_t) {
  for (const fs::path& path : CrwFilesOf(folder)) {
    if (CrwPictureFile::LooksLikeCrw(path)) pictures_.emplace_back(new psPicture(path));
  }
}

psPicture& psPictureArray::At(uint32_t index) {
  if (index >= pictures_.size()) throw psCException(kPsInvalidIndex, __FILE__, __LINE__);
  return *pictures_[index];
}
