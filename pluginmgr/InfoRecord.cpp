/*
 * Builds, walks, copies and frees info records whose offsets and sizes come from a PlugInKind at
 * run time. A head holds a count and a pointer to the records, which are one contiguous array, or
 * for Pane an array of pointers to separately allocated items. Copy makes a deep copy on the C
 * heap and Free releases it with everything it owns. The count must cover only finished records,
 * because Free relies on it to release a partial copy.
 */
#include "pluginmgr/InfoRecord.h"

#include <cstdlib>

namespace info_record {

namespace {

constexpr uint32_t kExtensionsOffset = 56;
constexpr uint32_t kOptionalTextOffset = 76;

void FreeFormatStrings(uint8_t* record) {
  std::free(PtrAt(record, kExtensionsOffset));
  std::free(PtrAt(record, kOptionalTextOffset));
  SetPtrAt(record, kExtensionsOffset, nullptr);
  SetPtrAt(record, kOptionalTextOffset, nullptr);
}

bool CopyFormatStrings(uint8_t* record) {
  const char* extensions = static_cast<const char*>(PtrAt(record, kExtensionsOffset));
  const char* text = static_cast<const char*>(PtrAt(record, kOptionalTextOffset));
  // Copy has just duplicated the record bytewise, so these still point into the source. Clearing
  // them first keeps a failed copy from holding, and later freeing, memory it does not own.
  SetPtrAt(record, kExtensionsOffset, nullptr);
  SetPtrAt(record, kOptionalTextOffset, nullptr);
  if (extensions) {
    uint32_t length = MultiStringLength(extensions, kMaxListBytes);
    if (length == 0) return false;
    SetPtrAt(record, kExtensionsOffset, DuplicateBytes(extensions, length));
  }
  // A null text becomes an empty one.
  if (!text) text = "";
  uint32_t length = uint32_t(strnlen(text, kMaxListBytes));
  // Reaching the limit means no terminator was found within it. The caller does not count a failed
  // record, so Free would skip it and the extension list must be released here.
  if (length == kMaxListBytes) {
    FreeFormatStrings(record);
    return false;
  }
  SetPtrAt(record, kOptionalTextOffset, DuplicateBytes(text, length + 1));
  return true;
}

}  // namespace

void TerminateName(const PlugInKind& kind, void* info) {
  static_cast<char*>(info)[kind.nameOffset + kNameSize - 1] = '\0';
}

// Returns the length including the final empty entry, or 0 if the list does not end within limit.
// For "crw\0cr2\0\0" the zeros at 3 and 7 follow letters, the one at 8 follows a zero, so the
// result is 9. An empty list gives 1.
uint32_t MultiStringLength(const char* list, uint32_t limit) {
  for (uint32_t i = 0; i < limit; ++i) {
    if (list[i] != '\0') continue;
    if (i == 0 || list[i - 1] == '\0') return i + 1;
  }
  return 0;
}

char* DuplicateBytes(const void* bytes, uint32_t length) {
  // malloc(0) may return null, which would look like a failed allocation.
  char* copy = static_cast<char*>(std::malloc(length ? length : 1));
  if (!copy) return nullptr;
  if (length)
    std::memcpy(copy, bytes, length);
  else
    copy[0] = '\0';
  return copy;
}

void* NewRecord(const PlugInKind& kind) {
  void* info = std::calloc(1, kind.infoSize);
  if (info && kind.layout == InfoLayout::Pane) SetU32At(info, 0, kind.infoSize);
  return info;
}

uint32_t RecordCount(const PlugInKind& kind, const void* info) {
  // A null array counts as no records, whatever the count field says.
  if (!info || !PtrAt(info, kind.recordsOffset)) return 0;
  return U32At(info, kind.countOffset);
}

const uint8_t* RecordAt(const PlugInKind& kind, const void* info, uint32_t i) {
  if (i >= RecordCount(kind, info)) return nullptr;
  const uint8_t* records = static_cast<const uint8_t*>(PtrAt(info, kind.recordsOffset));
  if (kind.layout == InfoLayout::Pane) return static_cast<const uint8_t*>(PtrAt(records, i * 4));
  return records + size_t(i) * kind.recordSize;
}

void Free(const PlugInKind& kind, void* info) {
  if (!info) return;
  uint8_t* records = static_cast<uint8_t*>(PtrAt(info, kind.recordsOffset));
  uint32_t count = U32At(info, kind.countOffset);
  if (records) {
    for (uint32_t i = 0; i < count; ++i) {
      if (kind.layout == InfoLayout::Formats)
        FreeFormatStrings(records + size_t(i) * kind.recordSize);
      if (kind.layout == InfoLayout::Pane) std::free(PtrAt(records, i * 4));
    }
  }
  std::free(records);
  std::free(info);
}

void* Copy(const PlugInKind& kind, const void* source) {
  if (!source) return nullptr;
  uint8_t* info = static_cast<uint8_t*>(std::calloc(1, kind.infoSize));
  if (!info) return nullptr;
  std::memcpy(info, source, kind.infoSize);
  TerminateName(kind, info);
  const uint8_t* from = static_cast<const uint8_t*>(PtrAt(info, kind.recordsOffset));
  uint32_t count = U32At(info, kind.countOffset);
  SetPtrAt(info, kind.recordsOffset, nullptr);
  // An excessive count yields a copy with no records, not a failure.
  if (count > kMaxRecords) count = 0;
  if (!from) count = 0;
  SetU32At(info, kind.countOffset, count);
  if (count == 0) return info;

  size_t slot = kind.layout == InfoLayout::Pane ? sizeof(void*) : kind.recordSize;
  uint8_t* records = static_cast<uint8_t*>(std::calloc(count, slot));
  if (!records) {
    std::free(info);
    return nullptr;
  }
  SetPtrAt(info, kind.recordsOffset, records);
  // Until every record is complete the count covers only the finished ones.
  SetU32At(info, kind.countOffset, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (kind.layout == InfoLayout::Pane) {
      const uint8_t* item = static_cast<const uint8_t*>(PtrAt(from, i * 4));
      uint32_t size = item ? U32At(item, 0) : 0;
      // An item's first word is its own size, so it must cover at least those 4 bytes. Breaking
      // out leaves the count short, which rejects the whole copy below.
      if (size < 4 || size > kMaxItemSize) break;
      SetPtrAt(records, i * 4, DuplicateBytes(item, size));
    } else {
      uint8_t* record = records + size_t(i) * kind.recordSize;
      std::memcpy(record, from + size_t(i) * kind.recordSize, kind.recordSize);
      if (kind.layout == InfoLayout::Formats && !CopyFormatStrings(record)) break;
    }
    SetU32At(info, kind.countOffset, i + 1);
  }
  // With three records and a bad second one, the count stays at 1: Free releases the first record,
  // the array and the head.
  if (U32At(info, kind.countOffset) != count) {
    Free(kind, info);
    return nullptr;
  }
  return info;
}

}  // namespace info_record
