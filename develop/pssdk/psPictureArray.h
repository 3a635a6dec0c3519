// The CRW pictures of one folder (files named *.crw in any case that hold a
// CIFF container), sorted by file name. The array owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "develop/pssdk/psHost.h"
#include "develop/pssdk/psPicture.h"

class psPictureArray {
 public:
  // A folder that cannot be listed gives an empty array.
  psPictureArray(const psHost& host, const char* folder, uint32_t flags);
  // A folder whose one picture file is known by name, with the file's content
  // already in memory (kept alive by the caller while the array lives): the
  // folder is not listed and the file not read. Empty when the name is not a
  // .crw name or the bytes are not a CIFF container.
  psPictureArray(const psHost& host, const char* folder, uint32_t flags, const char* fileName,
                 const uint8_t* bytes, size_t size);

  uint32_t Count() const { return uint32_t(pictures_.size()); }
  // Throws psCException 0x3000063 past the end.
  psPicture& At(uint32_t index);
  psPicture& First() { return At(0); }

 private:
  std::vector<std::unique_ptr<psPicture>> pictures_;
};
