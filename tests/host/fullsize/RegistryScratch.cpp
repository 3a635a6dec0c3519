/*
 * Gives a test a registry key of its own under the current user, named after the test and the
 * process, and reads or writes the decoding mode in it. The whole tree is deleted both on
 * construction and on destruction, so leftovers of an aborted run with the same name do not count.
 */
#include "tests/host/fullsize/RegistryScratch.h"

#include <shlwapi.h>

ScratchHostKey::ScratchHostKey(const std::string& testName)
    : company_("KorvidTest " + testName + " " + std::to_string(GetCurrentProcessId())) {
  SHDeleteKeyA(HKEY_CURRENT_USER, ("Software\\" + company_).c_str());
}

ScratchHostKey::~ScratchHostKey() {
  SHDeleteKeyA(HKEY_CURRENT_USER, ("Software\\" + company_).c_str());
}

bool ScratchHostKey::KeyExists() const {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool ScratchHostKey::ReadMode(DWORD* value, DWORD* type) const {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = sizeof *value, t = 0;
  LONG r =
      RegQueryValueExA(key, "JpegDecoding", nullptr, &t, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (type) *type = t;
  // The size check turns away data shorter than a DWORD; the type is left to the caller, who can
  // ask for it.
  return r == ERROR_SUCCESS && size == sizeof *value;
}

void ScratchHostKey::WriteMode(DWORD value) const {
  HKEY key;
  // Creates the key when it is missing, unlike the two readers, which just return false.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, "JpegDecoding", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
  RegCloseKey(key);
}
