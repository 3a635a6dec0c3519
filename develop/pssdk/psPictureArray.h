// The CRW pictures of one folder (files named *.crw in any case that hold a
// CIFF container), sorted by file name. The array owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "develop/pssdk/psHost.h"
#include "develop/pssdk/psPicture.h"

class psPictureArray {
 public:
  // A folder that cannot be listed gives an empty array.
  psPictureArray(const psHost& host, const char* folder, uint32_t flags);

  uint32_t Count() const { return uint32_t(pictures_.size()); }
  // Throws psCException 0x3000063 past the end.
  psPicture& At(uint32_t index);
  psPicture& First() { return At(0); }

 private:
  std::vector<std::unique_ptr<psPicture>> pictures_;
};
