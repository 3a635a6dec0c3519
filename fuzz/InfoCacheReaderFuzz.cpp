// The bounded reader under the plug-in info cache, driven the way the cache
// reader walks a registry value: u16-length blocks, fixed fields read up to
// what the block holds, NUL-terminated strings and extension lists. The
// reader itself (PlugIn::ReadInfoCache) is Win32 only; this is its portable
// ground. Every read stays inside the value, and a refused read moves nothing.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "util/ByteReader.h"

namespace {

void CheckCopy(const char* copy, const uint8_t* at, size_t length) {
  FUZZ_CHECK(std::memcmp(copy, at, length) == 0);
  FUZZ_CHECK(copy[length - 1] == '\0');
}

// One format-record block as the cache stores it: 4 + 4 + 40 + 8 bytes, an
// extension list, 8 + 4 + 4 bytes, a string.
void ReadFormatBlock(const uint8_t* block, size_t length) {
  ByteReader in(block, length);
  uint8_t record[80] = {};
  const size_t fixed[] = {4, 4, 40, 8};
  size_t at = 0;
  for (size_t n : fixed) {
    if (in.Remaining() >= n) FUZZ_CHECK(in.ReadBytes(record + at, n) == 1);
    at += n;
  }
  size_t before = in.Position();
  HeapPtr<char> list = in.ReadMultiString();
  if (list) {
    size_t used = in.Position() - before;
    FUZZ_CHECK(used >= 1);
    CheckCopy(list.get(), block + before, used);
    FUZZ_CHECK(used == 1 || (used >= 2 && list.get()[used - 2] == '\0'));
  } else {
    FUZZ_CHECK(in.Position() == before);
  }
  const size_t tail[] = {8, 4, 4};
  for (size_t n : tail)
    if (in.Remaining() >= n) FUZZ_CHECK(in.ReadBytes(record, n) == 1);
  before = in.Position();
  HeapPtr<char> text = in.ReadString();
  if (text)
    CheckCopy(text.get(), block + before, in.Position() - before);
  else
    FUZZ_CHECK(in.Position() == before);
  FUZZ_CHECK(in.Position() <= length);
}

}  // namespace

int FuzzInfoCacheReader(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  while (in.Remaining() > 0) {
    size_t before = in.Position();
    uint16_t length = 0;
    if (!in.ReadBytes(&length, 2)) {
      FUZZ_CHECK(in.Position() == before);
      break;
    }
    const uint8_t* block = data + in.Position();
    if (!in.Skip(length)) {
      FUZZ_CHECK(length > in.Remaining() && in.Position() == before + 2);
      break;
    }
    FUZZ_CHECK(in.Position() <= size);
    ReadFormatBlock(block, length);
  }
  FUZZ_CHECK(in.Position() + in.Remaining() == size);
  return 0;
}

KORVID_FUZZ_REGISTER(info_cache_reader, FuzzInfoCacheReader)
