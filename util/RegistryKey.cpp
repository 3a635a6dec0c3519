/*
 * Opens one subkey name below up to two roots and routes reads and writes among the resulting
 * keys. The constructors fill the key members, and a key that could not be opened is skipped
 * later. Query tries the read keys in order and reports which one answered, so ReadBinary and
 * ReadStringList can ask for a size and then fetch the data from the same key. The public write
 * methods prepare their bytes and pass them to Write, which chooses the key.
 */
#include "util/RegistryKey.h"

#include <cstring>

#include "util/StringTable.h"
#include "util/ByteWriter.h"

namespace {

// The result code is dropped; callers see a failure only as an empty key.
UniqueHKey OpenForReading(HKEY root, const char* name) {
  UniqueHKey key;
  if (root) RegOpenKeyExA(root, name, 0, RegistryKey::kReadAccess, key.put());
  return key;
}

// Opens the subkey or creates it if it is absent, so constructing a RegistryKey can itself add a
// subkey to the registry.
UniqueHKey CreateForWriting(HKEY root, const char* name) {
  UniqueHKey key;
  if (root)
    RegCreateKeyExA(root, name, 0, nullptr, REG_OPTION_NON_VOLATILE, RegistryKey::kWriteAccess,
                    nullptr, key.put(), nullptr);
  return key;
}

// ERROR_MORE_DATA means that the value exists but the buffer is too small. Treating it as a miss
// would let the second key answer for a value that the first one holds.
bool HoldsValue(LONG result) { return result == ERROR_SUCCESS || result == ERROR_MORE_DATA; }

}  // namespace

RegistryKey::RegistryKey(HKEY root, const char* subkey) : name_(subkey ? subkey : "") {
  write1_ = CreateForWriting(root, Name());
  if (write1_)
    read1IsWrite1_ = true;
  else
    read1_ = OpenForReading(root, Name());
}

RegistryKey::RegistryKey(const RegistryKey& parent, const char* subkey)
    : name_(subkey ? subkey : "") {
  write1_ = CreateForWriting(parent.WriteKey1(), Name());
  write2_ = CreateForWriting(parent.WriteKey2(), Name());
  // Reading through the write key is right only if the parent does the same. Otherwise the
  // parent's read key may lie below another root, and this rank needs a read handle of its own.
  if (write1_ && parent.read1IsWrite1_)
    read1IsWrite1_ = true;
  else
    read1_ = OpenForReading(parent.ReadKey1(), Name());
  if (write2_ && parent.read2IsWrite2_)
    read2IsWrite2_ = true;
  else
    read2_ = OpenForReading(parent.ReadKey2(), Name());
}

RegistryKey::RegistryKey(HKEY readRoot1, HKEY writeRoot1, HKEY readRoot2, HKEY writeRoot2,
                         const char* subkey)
    : name_(subkey ? subkey : "") {
  read1_ = OpenForReading(readRoot1, Name());
  write1_ = CreateForWriting(writeRoot1, Name());
  read2_ = OpenForReading(readRoot2, Name());
  write2_ = CreateForWriting(writeRoot2, Name());
}

LONG RegistryKey::Query(const char* valueName, void* buffer, DWORD* size, DWORD* type,
                        HKEY* answered) const {
  // Kept because each query overwrites its size argument; the second key must again be told the
  // full size of the caller's buffer.
  DWORD asked = size ? *size : 0;
  LONG result = ERROR_INVALID_HANDLE;
  const HKEY keys[] = {ReadKey1(), ReadKey2()};
  for (HKEY key : keys) {
    if (!key) continue;
    DWORD got = asked;
    result = RegQueryValueExA(key, valueName, nullptr, type, static_cast<BYTE*>(buffer),
                              size ? &got : nullptr);
    if (size) *size = got;
    // Set even when this key lacks the value, so callers have to check the result code as well.
    if (answered) *answered = key;
    // The second key's answer is final, even if it is an error. Without a second key, the first
    // key's error leaves through the return after the loop.
    if (HoldsValue(result) || key == keys[1]) return result;
  }
  return result;
}

LONG RegistryKey::QueryValue(const char* valueName, void* buffer, DWORD* size, DWORD* type) const {
  LONG result = Query(valueName, buffer, size, type, nullptr);
  if (result == ERROR_MORE_DATA && !buffer) return ERROR_SUCCESS;
  return result;
}

HeapPtr<uint8_t> RegistryKey::ReadBinary(const char* valueName, DWORD* size) const {
  DWORD needed = 0;
  HKEY answered = nullptr;
  LONG result = Query(valueName, nullptr, &needed, nullptr, &answered);
  if (!HoldsValue(result) || !answered) return nullptr;
  // An empty value still gets one byte, since malloc(0) may return null and that would look like a
  // failure.
  HeapPtr<uint8_t> buffer(static_cast<uint8_t*>(std::malloc(needed ? needed : 1)));
  if (!buffer) return nullptr;
  DWORD got = needed;
  // Asks the answering key directly, so size and data cannot come from different keys. If the
  // value has grown since the size query, this call fails and the result is null.
  if (RegQueryValueExA(answered, valueName, nullptr, nullptr, buffer.get(), &got) != ERROR_SUCCESS)
    return nullptr;
  if (size) *size = got;
  return buffer;
}

DWORD RegistryKey::ReadDword(const char* valueName, DWORD defaultValue) const {
  // Starts at 0, so a value shorter than 4 bytes leaves the upper bytes 0: the single byte 05
  // reads as 5.
  DWORD value = 0;
  DWORD size = sizeof value;
  if (Query(valueName, &value, &size, nullptr, nullptr) != ERROR_SUCCESS) return defaultValue;
  return value;
}

LONG RegistryKey::ReadStringList(const char* valueName, StringTable& table) const {
  // Emptied before the query, so a failed read leaves no old strings in the table.
  table.Reset();
  table.SetOwns(true);
  DWORD needed = 0;
  HKEY answered = nullptr;
  LONG result = Query(valueName, nullptr, &needed, nullptr, &answered);
  if (!HoldsValue(result)) return result;
  if (!answered || needed == 0) return ERROR_SUCCESS;
  // One NUL more than asked for, so a value without its terminators still
  // ends inside the buffer.
  HeapPtr<char> buffer(static_cast<char*>(std::calloc(size_t(needed) + 1, 1)));
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD got = needed;
  result = RegQueryValueExA(answered, valueName, nullptr, nullptr,
                            reinterpret_cast<BYTE*>(buffer.get()), &got);
  if (result != ERROR_SUCCESS) return result;
  // The six bytes a, NUL, b, c, NUL, NUL move at through 0, 2 and 5: two strings are added, and
  // the NUL at 5 ends the list.
  for (DWORD at = 0; at < got && buffer.get()[at] != 0;) {
    const char* text = buffer.get() + at;
    if (!table.AppendCopy(text)) break;
    at += DWORD(std::strlen(text)) + 1;
  }
  return ERROR_SUCCESS;
}

LONG RegistryKey::Write(const char* valueName, DWORD type, const void* bytes, DWORD size) {
  const BYTE* data = static_cast<const BYTE*>(bytes);
  // No machine key (not creatable): the user key is all there is.
  if (!write1_) {
    if (!write2_) return ERROR_CANTWRITE;
    return RegSetValueExA(write2_.get(), valueName, 0, type, data, size);
  }
  LONG result = RegSetValueExA(write1_.get(), valueName, 0, type, data, size);
  if (!write2_) return result;
  // A stale copy in the second key would hide the new value from readers
  // that look there first.
  if (result == ERROR_SUCCESS) {
    // The result is ignored, because the new value is already stored in the first key.
    RegDeleteValueA(write2_.get(), valueName);
    return result;
  }
  // The first key refused the value, so the second one takes it and its result code is the one
  // returned.
  return RegSetValueExA(write2_.get(), valueName, 0, type, data, size);
}

LONG RegistryKey::WriteBinary(const char* valueName, const void* bytes, DWORD size) {
  return Write(valueName, REG_BINARY, bytes, size);
}

LONG RegistryKey::WriteString(const char* valueName, const char* text) {
  if (!text) text = "";
  return Write(valueName, REG_SZ, text, DWORD(std::strlen(text) + 1));
}

LONG RegistryKey::WriteStringList(const char* valueName, const StringTable& table) {
  ByteWriter bytes(64);
  for (int i = 0; i < table.Count(); ++i)
    if (!bytes.AppendString(table.GetAt(i))) return ERROR_NOT_ENOUGH_MEMORY;
  // The closing NUL: strings a and bc make 2 + 3 + 1 = 6 bytes. An empty table is stored as this
  // one byte, which ReadStringList turns back into an empty table.
  if (!bytes.AppendBytes("", 1)) return ERROR_NOT_ENOUGH_MEMORY;
  return Write(valueName, REG_BINARY, bytes.Data(), DWORD(bytes.Size()));
}
