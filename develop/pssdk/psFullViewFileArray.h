// The viewable files of one picture; element 0 is the CRW file itself.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/pssdk/psCException.h"
#include "develop/pssdk/psFullViewFile.h"

class psFullViewFileArray {
 public:
  uint32_t Count() const { return uint32_t(files_.size()); }
  psFullViewFile& At(uint32_t index) {
    if (index >= files_.size()) throw psCException(kPsInvalidIndex, __FILE__, __LINE__);
    return files_[index];
  }
  void Add(psFullViewFile file) { files_.push_back(file); }

 private:
  std::vector<psFullViewFile> files_;
};
