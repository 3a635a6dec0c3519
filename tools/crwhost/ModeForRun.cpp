/*
 * Swaps a registry value around a single IDP_Init call. UseModeForRun saves the raw value,
 * overwrites it with the mode, initialises the plug-in again and writes the old value back before
 * it looks at the plug-in's answer. The session must already have its plug-in loaded. OpenKey
 * closes the key on every return.
 */
#include "tools/crwhost/ModeForRun.h"

#include <windows.h>

#include <vector>

namespace {

const char kValueName[] = "JpegDecoding";

class OpenKey {
 public:
  // Creates the key if it does not exist yet; get() is null when that fails.
  explicit OpenKey(const std::string& path) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The value as it was, whatever its type, to be written back byte for byte.
struct SavedValue {
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

SavedValue Save(HKEY key) {
  SavedValue saved;
  DWORD size = 0;
  // Without a buffer the call reports only type and size. Failure, as for a value that does not
  // exist, leaves present false.
  if (RegQueryValueExA(key, kValueName, nullptr, &saved.type, nullptr, &size) != ERROR_SUCCESS)
    return saved;
  saved.bytes.resize(size);
  if (RegQueryValueExA(key, kValueName, nullptr, &saved.type, saved.bytes.data(), &size) !=
      ERROR_SUCCESS)
    return SavedValue();
  saved.bytes.resize(size);
  saved.present = true;
  return saved;
}

bool Restore(HKEY key, const SavedValue& saved) {
  // There was no value before, so putting things back means deleting ours; one already gone counts
  // as done.
  if (!saved.present) {
    LONG result = RegDeleteValueA(key, kValueName);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
  }
  return RegSetValueExA(key, kValueName, 0, saved.type, saved.bytes.data(),
                        DWORD(saved.bytes.size())) == ERROR_SUCCESS;
}

}  // namespace

bool UseModeForRun(HostSession& session, const HostOptions& options, int mode, bool keep,
                   std::string* error) {
  OpenKey key(SettingKeyPath(options));
  if (!key.get()) {
    *error = "cannot open the setting's registry key";
    return false;
  }
  SavedValue saved = Save(key.get());
  DWORD value = DWORD(mode);
  if (RegSetValueExA(key.get(), kValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value) != ERROR_SUCCESS) {
    *error = "cannot store the mode";
    return false;
  }
  int32_t result = session.Reinit(options);
  // Done before result is checked, so a failed IDP_Init does not leave the temporary mode behind.
  // With keep nothing is put back, and that counts as success.
  bool restored = keep || Restore(key.get(), saved);
  if (result != IDP_OK) {
    *error = "IDP_Init answered " + std::to_string(result);
    return false;
  }
  if (!restored) {
    *error = "cannot put the saved mode back";
    return false;
  }
  return true;
}
