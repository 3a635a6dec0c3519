#include "preview/CiffPreviewExtractor.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint16_t kJpegRecord = 0x2007;
constexpr uint16_t kInRecordBit = 0x4000;
constexpr size_t kRecordSize = 10;
constexpr size_t kWorkingNameSize = 1024;
constexpr const char kThumbSuffix[] = ".thumb.jpg";

struct FileCloser {
  void operator()(FILE* f) const noexcept { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

bool IsSubHeap(uint16_t type) {
  unsigned high = type >> 8;
  return high == 0x28 || high == 0x30;
}

// [offset, offset + length) inside [0, size), without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

bool MakeThumbName(char* output, size_t outputSize, const char* inputPath, const char* suffix) {
  if (!output || !inputPath || !suffix) return false;
  const char* dot = std::strrchr(inputPath, '.');
  size_t keep = dot ? size_t(dot - inputPath) : std::strlen(inputPath);
  size_t suffixLength = std::strlen(suffix);
  if (keep >= outputSize || suffixLength >= outputSize - keep) return false;
  std::memcpy(output, inputPath, keep);
  std::memcpy(output + keep, suffix, suffixLength + 1);
  return true;
}

bool CiffPreviewExtractor::SeekTo(uint64_t offset) {
  if (offset > fileSize_) return false;
  if (std::fseek(file_, long(offset), SEEK_SET) != 0) return false;
  position_ = offset;
  return true;
}

bool CiffPreviewExtractor::ReadBytes(uint8_t* bytes, size_t n) {
  if (!Inside(position_, n, fileSize_)) return false;
  if (std::fread(bytes, 1, n, file_) != n) return false;
  position_ += n;
  return true;
}

bool CiffPreviewExtractor::ReadU16(uint16_t& value) {
  uint8_t b[2];
  if (!ReadBytes(b, sizeof b)) return false;
  value = bigEndian_ ? uint16_t((b[0] << 8) | b[1]) : uint16_t(b[0] | (b[1] << 8));
  return true;
}

bool CiffPreviewExtractor::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(b, sizeof b)) return false;
  if (bigEndian_)
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  else
    value = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

void CiffPreviewExtractor::WalkHeap(uint64_t start, uint64_t length, int depth) {
  if (depth > kMaxHeapDepth) return;
  if (length < 4 || !Inside(start, length, fileSize_)) return;

  // The table lies inside the heap, before its trailing table offset.
  uint64_t tableLimit = length - 4;
  uint32_t tableOffset = 0;
  if (!SeekTo(start + tableLimit) || !ReadU32(tableOffset)) return;
  uint16_t rawCount = 0;
  if (!Inside(tableOffset, 2, tableLimit) || !SeekTo(start + tableOffset) || !ReadU16(rawCount))
    return;
  int count = int16_t(rawCount);
  if (count <= 0) return;

  for (int i = 0; i < count; ++i) {
    uint64_t recordAt = uint64_t(tableOffset) + 2 + kRecordSize * uint64_t(i);
    if (!Inside(recordAt, kRecordSize, tableLimit)) return;
    if (++recordsVisited_ > kMaxRecordsVisited) return;

    uint16_t type = 0;
    if (!SeekTo(start + recordAt) || !ReadU16(type)) return;
    if (type & kInRecordBit) continue;
    uint32_t dataLength = 0, dataOffset = 0;
    if (!ReadU32(dataLength) || !ReadU32(dataOffset)) return;
    // Data, and sub-heaps, must lie inside the heap that lists them.
    if (!Inside(dataOffset, dataLength, length)) continue;

    if (type == kJpegRecord) {
      previewFound_ = true;
      previewStart_ = start + dataOffset;
      previewLength_ = dataLength;
    } else if (IsSubHeap(type)) {
      WalkHeap(start + dataOffset, dataLength, depth + 1);
    }
  }
}

// One write, of the record a walk that rewrote the file at every JPEG record
// would have left in it: the same file, without the repeated copying.
void CiffPreviewExtractor::WritePreview(const char* outputName) {
  if (!previewFound_) return;
  size_t length = size_t(previewLength_);
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
      static_cast<uint8_t*>(std::malloc(length ? length : 1)), &std::free);
  if (!buffer) {
    std::printf("Cannot malloc %d bytes!!\n", int(length));
    return;
  }
  if (!SeekTo(previewStart_) || !ReadBytes(buffer.get(), length)) return;
  UniqueFile out(std::fopen(outputName, "wb"));
  if (!out) {
    std::perror(outputName);
    return;
  }
  std::fwrite(buffer.get(), 1, length, out.get());
}

int ExtractCiffPreview(const char* inputPath, char outputName[kCiffOutputNameSize]) {
  if (!inputPath || !outputName) return 0;
  UniqueFile file(std::fopen(inputPath, "rb"));
  if (!file) return 0;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
  long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return 0;

  uint8_t order[2];
  if (std::fread(order, 1, 2, file.get()) != 2) return 0;
  bool little = order[0] == 'I' && order[1] == 'I';
  bool big = order[0] == 'M' && order[1] == 'M';
  if (!little && !big) return 0;

  CiffPreviewExtractor extractor(file.get(), uint64_t(size), big);
  uint32_t headerLength = 0;
  uint8_t signature[8];
  if (!extractor.SeekTo(2) || !extractor.ReadU32(headerLength) ||
      !extractor.ReadBytes(signature, sizeof signature))
    return 0;
  if (std::memcmp(signature, "HEAPCCDR", sizeof signature) != 0) return 0;

  char name[kWorkingNameSize];
  if (!MakeThumbName(name, sizeof name, inputPath, kThumbSuffix)) return 0;
  size_t nameLength = std::strlen(name);
  if (nameLength >= kCiffOutputNameSize) return 0;

  // A root heap that starts past the end is walked as nothing.
  if (headerLength <= uint64_t(size))
    extractor.WalkHeap(headerLength, uint64_t(size) - headerLength, 1);
  extractor.WritePreview(name);
  std::memcpy(outputName, name, nameLength + 1);
  return 1;
}
