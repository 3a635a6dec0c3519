// A file's bytes read a range at a time: the size is the one the file had
// when it was opened, and every read lies inside it.
#pragma once

#include <filesystem>
#include <fstream>

#include "util/ByteSource.h"

class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(const std::filesystem::path& path);
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  bool isOpen() const { return open_; }
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, size_t length, uint8_t* out) const override;

 private:
  mutable std::ifstream in_;
  uint64_t size_ = 0;
  bool open_ = false;
};
