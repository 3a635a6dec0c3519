// The memory of an image's copy of its file. A viewer walking a folder opens
// one file after another; the block of the image closed last is kept for
// the next one, so that each open does not fault megabytes of fresh pages
// into the process.
#pragma once

#include <cstddef>
#include <cstdint>

class FileByteBuffer {
 public:
  FileByteBuffer() = default;
  ~FileByteBuffer() { Reset(); }
  FileByteBuffer(const FileByteBuffer&) = delete;
  FileByteBuffer& operator=(const FileByteBuffer&) = delete;

  // size bytes, uninitialised; false when memory runs out.
  bool Allocate(size_t size);
  // Gives the block back; it becomes the spare.
  void Reset();
  uint8_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

  // Frees the spare block (when the DLL is unloaded).
  static void FreeSpare();

  struct Block;

 private:
  Block* block_ = nullptr;
  uint8_t* data_ = nullptr;
};
