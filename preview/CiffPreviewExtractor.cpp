#include "preview/CiffPreviewExtractor.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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

// One create and one write, straight from the container's bytes.
void WritePreview(ByteView jpeg, const char* outputName) {
  UniqueFile out(std::fopen(outputName, "wb"));
  if (!out) {
    std::perror(outputName);
    return;
  }
  std::setvbuf(out.get(), nullptr, _IONBF, 0);
  if (!jpeg.empty()) std::fwrite(jpeg.data(), 1, jpeg.size(), out.get());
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

void CiffPreviewExtractor::WalkHeap(uint64_t start, uint64_t length, int depth) {
  if (depth > kMaxHeapDepth) return;
  if (length < 4 || !Inside(start, length, file_.size())) return;
  const ByteView heap = file_.sub(size_t(start), size_t(length));

  // The table lies inside the heap, before its trailing table offset.
  const uint64_t tableLimit = length - 4;
  const uint32_t tableOffset = heap.u32(size_t(tableLimit));
  if (!Inside(tableOffset, 2, tableLimit)) return;
  const int count = heap.i16(tableOffset);
  if (count <= 0) return;

  for (int i = 0; i < count; ++i) {
    const uint64_t recordAt = uint64_t(tableOffset) + 2 + kRecordSize * uint64_t(i);
    if (!Inside(recordAt, kRecordSize, tableLimit)) return;
    if (++recordsVisited_ > kMaxRecordsVisited) return;

    const uint16_t type = heap.u16(size_t(recordAt));
    if (type & kInRecordBit) continue;
    const uint32_t dataLength = heap.u32(size_t(recordAt) + 2);
    const uint32_t dataOffset = heap.u32(size_t(recordAt) + 6);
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

ByteView CiffPreviewExtractor::preview() const {
  if (!previewFound_) return ByteView();
  return file_.sub(size_t(previewStart_), size_t(previewLength_));
}

int ExtractCiffPreview(ByteView file, const char* inputPath, char outputName[kCiffOutputNameSize]) {
  if (!inputPath || !outputName) return 0;
  if (file.size() < 14 || uint64_t(file.size()) > 0xFFFFFFFFull) return 0;
  const uint8_t* b = file.data();
  const bool little = b[0] == 'I' && b[1] == 'I';
  const bool big = b[0] == 'M' && b[1] == 'M';
  if (!little && !big) return 0;
  if (std::memcmp(b + 6, "HEAPCCDR", 8) != 0) return 0;
  file = file.withOrder(big ? ByteView::Order::Big : ByteView::Order::Little);
  const uint32_t headerLength = file.u32(2);

  char name[kWorkingNameSize];
  if (!MakeThumbName(name, sizeof name, inputPath, kThumbSuffix)) return 0;
  const size_t nameLength = std::strlen(name);
  if (nameLength >= kCiffOutputNameSize) return 0;

  CiffPreviewExtractor extractor(file);
  // A root heap that starts past the end is walked as nothing.
  if (headerLength <= file.size()) extractor.WalkHeap(headerLength, file.size() - headerLength, 1);
  // Every JPEG record met would rewrite the file from the start, so the one
  // written is the last in walk order.
  if (extractor.found()) WritePreview(extractor.preview(), name);
  std::memcpy(outputName, name, nameLength + 1);
  return 1;
}

int ExtractCiffPreview(const char* inputPath, char outputName[kCiffOutputNameSize]) {
  if (!inputPath || !outputName) return 0;
  UniqueFile in(std::fopen(inputPath, "rb"));
  if (!in) return 0;
  if (std::fseek(in.get(), 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(in.get());
  if (size < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0) return 0;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    std::printf("Cannot malloc %d bytes!!\n", int(size));
    return 0;
  }
  if (size && std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) return 0;
  in.reset();
  return ExtractCiffPreview(ByteView(bytes.data(), bytes.size()), inputPath, outputName);
}
