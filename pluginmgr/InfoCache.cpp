// The info cache record of a plug-in: one binary registry value per file and
// kind, a sequence of blocks (u16 length, then that many bytes), trusted only
// while the file's size and last-write time are unchanged.
#include <cstdlib>
#include <cstring>

#include "pluginmgr/InfoRecord.h"
#include "pluginmgr/PlugIn.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"
#include "util/RegistryKey.h"

namespace {

using namespace info_record;

constexpr uint16_t kCacheVersion = 100;

#pragma pack(push, 1)
struct CacheHeader {
  uint16_t order;
  uint16_t flags;
  uint32_t fileSize;
  uint32_t timeLow;
  uint32_t timeHigh;
  uint16_t version;
};
#pragma pack(pop)
static_assert(sizeof(CacheHeader) == 18, "cache header layout");

bool AppendBlock(ByteWriter& out, const void* bytes, size_t length) {
  if (length > 0xFFFF) return false;
  uint16_t l = uint16_t(length);
  return out.AppendBytes(&l, 2) && out.AppendBytes(bytes, length);
}

// A decoder or archive format record with its two strings inline.
bool AppendFormatRecord(ByteWriter& out, const uint8_t* record) {
  ByteWriter block(256);
  const char* extensions = static_cast<const char*>(PtrAt(record, 56));
  const char* text = static_cast<const char*>(PtrAt(record, 76));
  bool ok = block.AppendBytes(record, 56);
  ok = ok && (extensions ? block.AppendMultiString(extensions) : block.AppendBytes("", 1));
  ok = ok && block.AppendBytes(record + 60, 16);
  ok = ok && block.AppendString(text ? text : "");
  return ok && AppendBlock(out, block.Data(), block.Size());
}

// The next block's bytes, or false when it is cut short.
bool NextBlock(ByteReader& in, const uint8_t** bytes, uint16_t* length) {
  ByteView block;
  if (!in.ReadBytes(length, 2) || !in.ReadView(*length, &block)) return false;
  *bytes = block.data();
  return true;
}

void ReadUpTo(ByteReader& in, void* destination, size_t n) {
  if (in.Remaining() >= n) in.ReadBytes(destination, n);
}

bool ParseFormatRecord(const uint8_t* bytes, uint16_t length, uint8_t* record) {
  ByteReader in(bytes, length);
  ReadUpTo(in, record + 0, 4);
  ReadUpTo(in, record + 4, 4);
  ReadUpTo(in, record + 8, 40);
  ReadUpTo(in, record + 48, 8);
  SetPtrAt(record, 56, in.ReadMultiString().release());
  ReadUpTo(in, record + 60, 8);
  ReadUpTo(in, record + 68, 4);
  ReadUpTo(in, record + 72, 4);
  HeapPtr<char> text = in.ReadString();
  if (text && text.get()[0] != '\0') SetPtrAt(record, 76, text.release());
  return true;
}

// Record blocks after the info head; false drops the info.
bool ReadRecords(const PlugInKind& kind, ByteReader& in, uint8_t* info) {
  uint32_t count = U32At(info, kind.countOffset);
  SetU32At(info, kind.countOffset, 0);
  if (count == 0) return true;
  if (count > kMaxRecords) return false;
  size_t slot = kind.layout == InfoLayout::Pane ? sizeof(void*) : kind.recordSize;
  uint8_t* records = static_cast<uint8_t*>(std::calloc(count, slot));
  if (!records) return false;
  SetPtrAt(info, kind.recordsOffset, records);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* bytes = nullptr;
    uint16_t length = 0;
    if (!NextBlock(in, &bytes, &length)) return false;
    if (kind.layout == InfoLayout::Pane) {
      // An item carries its own size first; it must agree with its block.
      if (length < 4 || U32At(bytes, 0) > length) return false;
      SetPtrAt(records, i * 4, DuplicateBytes(bytes, length));
    } else if (kind.layout == InfoLayout::Flat) {
      std::memcpy(records + size_t(i) * kind.recordSize, bytes,
                  length < kind.recordSize ? length : kind.recordSize);
    } else {
      ParseFormatRecord(bytes, length, records + size_t(i) * kind.recordSize);
    }
    SetU32At(info, kind.countOffset, i + 1);
  }
  return true;
}

}  // namespace

int PlugIn::WriteInfoCache(RegistryKey& key) {
  ByteWriter out(1024);
  CacheHeader header = {
      order_,       flags_, fileSize_, lastWrite_.dwLowDateTime, lastWrite_.dwHighDateTime,
      kCacheVersion};
  if (!AppendBlock(out, &header, sizeof header)) return 0;
  if (info_ && (flags_ & kValid)) {
    if (!AppendBlock(out, info_, kind_.headSize)) return 0;
    uint32_t count = RecordCount(kind_, info_);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = RecordAt(kind_, info_, i);
      bool ok = false;
      if (kind_.layout == InfoLayout::Formats) ok = AppendFormatRecord(out, record);
      if (kind_.layout == InfoLayout::Flat) ok = AppendBlock(out, record, kind_.recordSize);
      if (kind_.layout == InfoLayout::Pane)
        ok = AppendBlock(out, record, U32At(record, 0) & 0xFFFF);
      if (!ok) return 0;
    }
  }
  return key.WriteBinary(path_, out.Data(), DWORD(out.Size())) == ERROR_SUCCESS ? 1 : 0;
}

int PlugIn::ReadInfoCache(RegistryKey& key) {
  DWORD size = 0;
  HeapPtr<uint8_t> value = key.ReadBinary(path_, &size);
  if (!value) return 0;
  ByteReader in(value.get(), size);

  const uint8_t* bytes = nullptr;
  uint16_t length = 0;
  if (!NextBlock(in, &bytes, &length)) return 0;
  CacheHeader header = {};
  std::memcpy(&header, bytes, length < sizeof header ? length : sizeof header);
  // The order stays even when the entry is stale: an updated file keeps its place.
  order_ = header.order;
  if (header.fileSize != fileSize_ || header.timeLow != lastWrite_.dwLowDateTime ||
      header.timeHigh != lastWrite_.dwHighDateTime || header.version < kCacheVersion)
    return 0;

  FreeInfo();
  // A miss from here on leaves the flags as they were: the load that follows
  // a miss learns them from the DLL, not from a damaged entry.
  const uint16_t flagsBefore = flags_;
  flags_ = header.flags;
  if (!(flags_ & kValid)) return 1;

  uint8_t* info = static_cast<uint8_t*>(NewRecord(kind_));
  if (!info) {
    flags_ = flagsBefore;
    return 0;
  }
  bool ok = NextBlock(in, &bytes, &length);
  if (ok) {
    std::memcpy(info, bytes, length < kind_.headSize ? length : kind_.headSize);
    TerminateName(kind_, info);
    SetPtrAt(info, kind_.recordsOffset, nullptr);
    ok = ReadRecords(kind_, in, info);
  }
  if (!ok) {
    info_record::Free(kind_, info);
    flags_ = flagsBefore;
    return 0;
  }
  AdoptInfo(info);
  return 1;
}
