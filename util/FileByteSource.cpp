/*
 * Opens the file positioned at its end to learn the size once, then serves each read by seeking on
 * that same stream. Read is const but moves the stream, so threads sharing an object must take
 * turns.
 */
#include "util/FileByteSource.h"

#include <limits>

FileByteSource::FileByteSource(const std::filesystem::path& path)
    : in_(path, std::ios::binary | std::ios::ate) {
  if (!in_) return;
  const std::streamoff end = in_.tellg();
  if (end < 0) return;
  size_ = uint64_t(end);
  open_ = true;
}

bool FileByteSource::Read(uint64_t offset, size_t length, uint8_t* out) const {
  if (!open_ || !has(offset, length)) return false;
  if (length == 0) return true;
  if (offset > uint64_t(std::numeric_limits<std::streamoff>::max()) ||
      length > size_t(std::numeric_limits<std::streamsize>::max()))
    return false;
  // An earlier short read leaves fail bits set, and seekg would then fail.
  in_.clear();
  if (!in_.seekg(std::streamoff(offset))) return false;
  in_.read(reinterpret_cast<char*>(out), std::streamsize(length));
  // A file that has shrunk since it was opened gives a short count here, and so false.
  return in_.gcount() == std::streamsize(length);
}
