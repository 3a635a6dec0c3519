/*
 * Makes a file's bytes readable through view_, size_ and available_. Open first drops the previous
 * state, then takes the first route that fits: bytes the caller holds, one read into bytes_, or a
 * mapped view. The view is good until Close, which Open and the destructor also call.
 */
#include "imagelib/FileDataSource.h"

#include <objbase.h>

#include <new>

#include "util/ResolveShortcut.h"

namespace {
bool IsShortcutName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && lstrcmpiA(name.c_str() + dot, ".lnk") == 0;
}

// COM for the shortcut lookup, released again when this call initialised it.
class ComScope {
 public:
  ComScope() : hr_(CoInitialize(nullptr)) {}
  ~ComScope() {
    // CoInitialize also succeeds when COM was already up on this thread, and each success needs
    // its own CoUninitialize; a failure must not be paired with one.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};
}  // namespace

bool FileDataSource::Open() {
  Close();
  if (heldSize_ > start_) {
    view_ = held_ + start_;
    size_ = heldSize_ - start_;
    available_ = size_;
    return true;
  }
  if (IsShortcutName(name_)) {
    ComScope com;
    char target[kShortcutTargetSize] = {};
    // If the lookup fails, name_ stays and the .lnk file itself is opened; otherwise GetName
    // reports the target from here on.
    if (SUCCEEDED(ResolveShortcut(nullptr, name_.c_str(), target, 0, false, false)) && target[0])
      name_ = target;
  }
  UniqueHandle file(CreateFileA(name_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD high = 0;
  const DWORD fileSize = GetFileSize(file.get(), &high);
  // Refuses empty files and those of 4 GB or more, whose size needs the high word.
  if (fileSize == INVALID_FILE_SIZE || high != 0 || fileSize <= start_) return false;
  if (!size_ && fileSize - start_ <= kReadWholeLimit) {
    const uint32_t length = fileSize - start_;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length]);
    if (!bytes) return false;
    if (start_ && SetFilePointer(file.get(), LONG(start_), nullptr, FILE_BEGIN) != start_)
      return false;
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.get(), length, &got, nullptr) || got != length) return false;
    bytes_ = std::move(bytes);
    view_ = bytes_.get();
    size_ = length;
    available_ = size_;
    return true;
  }
  UniqueHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return false;
  const uint32_t length = size_ ? size_ : fileSize - start_;
  if (length > fileSize - start_) return false;
  const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, start_, length);
  if (!view) return false;
  // The members take the handles only once the view exists, so a failure above leaves the source
  // closed.
  file_ = std::move(file);
  mapping_ = std::move(mapping);
  mappedView_.reset(view);
  view_ = static_cast<const uint8_t*>(view);
  size_ = length;
  available_ = size_;
  return true;
}

void FileDataSource::Close() {
  bytes_.reset();
  mappedView_.reset();
  mapping_.reset();
  file_.reset();
  view_ = nullptr;
  size_ = 0;
  available_ = 0;
}

const char* FileDataSource::GetName(int32_t* flag) {
  if (flag) *flag = 0;
  return name_.c_str();
}
