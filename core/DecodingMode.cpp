/*
 * Keeps the module-wide decoding mode in step with a registry value under the current user.
 * Loading builds the key path from the host's names and leaves it in the module state, where
 * storing finds it again, so the load has to come first.
 */
#include "core/DecodingMode.h"

#include <windows.h>

#include <cstdio>

#include "core/ModuleState.h"

namespace {

const char kValueName[] = "JpegDecoding";
const REGSAM kKeyAccess = 0x2001F;  // read and write

class OpenedKey {
 public:
  explicit OpenedKey(const char* path) {
    // An empty path opens nothing and leaves key_ null, which callers take as no registry.
    if (!path[0]) return;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kKeyAccess,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  ~OpenedKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

void WriteMode(HKEY key, int32_t mode) {
  DWORD value = DWORD(mode);
  RegSetValueExA(key, kValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
}

}  // namespace

void LoadDecodingMode(const char* companyName, const char* productName) {
  ModuleState& m = Module();
  // The host's name fields need not be terminated inside their records.
  std::snprintf(m.registryKeyPath, sizeof m.registryKeyPath,
                "Software\\%.39s\\%.35s\\Plugins\\Korvid", companyName, productName);
  OpenedKey key(m.registryKeyPath);
  if (!key.get()) return;
  DWORD size = sizeof m.decodingMode;
  LONG read = RegQueryValueExA(key.get(), kValueName, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&m.decodingMode), &size);
  // The value's type is not asked for, only its size and range. A stored 7 becomes 3 and is
  // written back, while a stored 0 is kept.
  if (read != ERROR_SUCCESS || size != sizeof m.decodingMode || m.decodingMode < 0 ||
      m.decodingMode > 3) {
    m.decodingMode = kModePreviewExceptFullSize;
    WriteMode(key.get(), m.decodingMode);
  }
}

void StoreDecodingMode(int32_t mode) {
  ModuleState& m = Module();
  m.decodingMode = mode;
  OpenedKey key(m.registryKeyPath);
  if (key.get()) WriteMode(key.get(), mode);
}
