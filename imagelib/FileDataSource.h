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
  std::unique_ptr<uint8_t[]> bytes_;
  UniqueHandle file_;
  UniqueHandle mapping_;
  UniqueResource<ViewTraits> mappedView_;
  uint32_t start_ = 0;
};
