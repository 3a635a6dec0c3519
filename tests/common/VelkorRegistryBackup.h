// The manager's registry tree ("Software\Velkor" of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE) copied aside while it lives and put back as it was
// when it goes, so that a test or benchmark that resets or points it
// elsewhere ("PIFolder") leaves the prefix as it found it.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <string>

class VelkorRegistryBackup {
 public:
  VelkorRegistryBackup() {
    backup_ = "Software\\KorvidRegistryBackup\\" + std::to_string(GetCurrentProcessId());
    for (int i = 0; i < 2; ++i) saved_[i] = Copy(Root(i), kTree, backup_.c_str());
  }
  ~VelkorRegistryBackup() {
    for (int i = 0; i < 2; ++i) {
      SHDeleteKeyA(Root(i), kTree);
      if (saved_[i]) Copy(Root(i), backup_.c_str(), kTree);
      SHDeleteKeyA(Root(i), backup_.c_str());
    }
    SHDeleteEmptyKeyA(HKEY_CURRENT_USER, "Software\\KorvidRegistryBackup");
    SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, "Software\\KorvidRegistryBackup");
  }
  VelkorRegistryBackup(const VelkorRegistryBackup&) = delete;
  VelkorRegistryBackup& operator=(const VelkorRegistryBackup&) = delete;

 private:
  static constexpr const char* kTree = "Software\\Velkor";
  static HKEY Root(int i) { return i == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

  // Copies root\from (when it exists) into root\to; false when there was nothing.
  static bool Copy(HKEY root, const char* from, const char* to) {
    HKEY source;
    if (RegOpenKeyExA(root, from, 0, KEY_READ, &source) != ERROR_SUCCESS) return false;
    RegCloseKey(source);
    HKEY target;
    if (RegCreateKeyExA(root, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) !=
        ERROR_SUCCESS)
      return false;
    bool ok = SHCopyKeyA(root, from, target, 0) == ERROR_SUCCESS;
    RegCloseKey(target);
    return ok;
  }

  std::string backup_;
  bool saved_[2] = {false, false};
};
