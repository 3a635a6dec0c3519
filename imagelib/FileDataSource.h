// A file mapped read-only into memory; a shell shortcut (.lnk) is followed
// to its target first.
#pragma once

#include <windows.h>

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

  std::string name_;
  UniqueHandle file_;
  UniqueHandle mapping_;
  UniqueResource<ViewTraits> mappedView_;
  uint32_t start_ = 0;
};
