// A file in memory, read-only: read with one call when it is small, else
// mapped; a shell shortcut (.lnk) is followed to its target first.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "imagelib/DataSource.h"
#include "util/UniqueHandle.h"

class FileDataSource : public DataSource {
 public:
  explicit FileDataSource(const char* name) : name_(name ? name : "") {}
  // A file whose bytes the caller already holds (and keeps while this
  // lives): opened without reading it back.
  FileDataSource(const char* name, const uint8_t* bytes, uint32_t size)
      : name_(name ? name : ""), held_(bytes), heldSize_(bytes ? size : 0) {}
  ~FileDataSource() override { Close(); }

  bool Open() override;
  void Close() override;
  const char* GetName(int32_t* flag) override;
  void SetName(const char* name) override { name_ = name ? name : ""; }

 private:
  struct ViewTraits {
    using Handle = const void*;
    static Handle Empty() noexcept { return nullptr; }
    static bool Valid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { UnmapViewOfFile(h); }
  };

  // Up to this size one read costs fewer system calls than a mapping.
  static constexpr uint32_t kReadWholeLimit = 4u << 20;

  std::string name_;
  const uint8_t* held_ = nullptr;
  uint32_t heldSize_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;
  UniqueHandle file_;
  UniqueHandle mapping_;
  UniqueResource<ViewTraits> mappedView_;
  uint32_t start_ = 0;
};
