// A host name of its own per test, so the plug-in's key starts absent, and
// the key removed again afterwards.
#pragma once

#include <windows.h>

#include <string>

class ScratchHostKey {
 public:
  explicit ScratchHostKey(const std::string& testName);
  ~ScratchHostKey();

  const std::string& Company() const { return company_; }
  const char* Product() const { return "Oculix"; }
  std::string KeyPath() const { return "Software\\" + company_ + "\\Oculix\\Plugins\\Korvid"; }

  bool KeyExists() const;
  // The stored "JpegDecoding", or false when absent; type receives its registry type.
  bool ReadMode(DWORD* value, DWORD* type = nullptr) const;
  void WriteMode(DWORD value) const;

 private:
  std::string company_;
};
