// One registry subkey seen through up to two keys for reading and two for
// writing. Reads ask read key 1 first, then read key 2; writes go to write
// key 1 and fall back to write key 2. The plug-in manager opens it over
// (HKCU, HKLM, HKLM, HKCU): the user's value is read first, the machine's
// hive is written first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "util/HeapPtr.h"
#include "util/UniqueHKey.h"

class StringTable;

class RegistryKey {
 public:
  static constexpr REGSAM kReadAccess = KEY_READ;               // 0x20019
  static constexpr REGSAM kWriteAccess = KEY_READ | KEY_WRITE;  // 0x2001F

  // One hive: created for writing (and read through the same key), or
  // opened read-only when it cannot be created.
  RegistryKey(HKEY root, const char* subkey);
  // Below a parent, rank by rank.
  RegistryKey(const RegistryKey& parent, const char* subkey);
  // Read key 1, write key 1, read key 2, write key 2 below these roots; a
  // null root leaves its key out.
  RegistryKey(HKEY readRoot1, HKEY writeRoot1, HKEY readRoot2, HKEY writeRoot2, const char* subkey);
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Registry result code; ERROR_MORE_DATA counts as success for a size query
  // (buffer null).
  LONG QueryValue(const char* valueName, void* buffer, DWORD* size, DWORD* type = nullptr) const;
  // A new heap buffer with the value, or null.
  HeapPtr<uint8_t> ReadBinary(const char* valueName, DWORD* size = nullptr) const;
  // The value's first 4 bytes, or the default on any failure (a longer value too).
  DWORD ReadDword(const char* valueName, DWORD defaultValue) const;
  // Replaces the table's strings with those of the value (strings each with
  // its NUL, ending with an empty one). Registry result code.
  LONG ReadStringList(const char* valueName, StringTable& table) const;

  LONG WriteBinary(const char* valueName, const void* bytes, DWORD size);
  LONG WriteString(const char* valueName, const char* text);
  // Every string with its NUL and one NUL more, as REG_BINARY.
  LONG WriteStringList(const char* valueName, const StringTable& table);

  HKEY ReadKey1() const { return read1IsWrite1_ ? write1_.get() : read1_.get(); }
  HKEY ReadKey2() const { return read2IsWrite2_ ? write2_.get() : read2_.get(); }
  HKEY WriteKey1() const { return write1_.get(); }
  HKEY WriteKey2() const { return write2_.get(); }
  const char* Name() const { return name_.c_str(); }

 private:
  // Queries read key 1, then read key 2 unless key 1 holds the value. The
  // key that gave the final answer goes to *answered.
  LONG Query(const char* valueName, void* buffer, DWORD* size, DWORD* type, HKEY* answered) const;
  LONG Write(const char* valueName, DWORD type, const void* bytes, DWORD size);

  // Declared before the read keys: destroyed after them.
  UniqueHKey write1_, write2_;
  UniqueHKey read1_, read2_;
  bool read1IsWrite1_ = false, read2IsWrite2_ = false;
  std::string name_;
};
