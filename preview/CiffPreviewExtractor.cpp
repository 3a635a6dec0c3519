#include "preview/CiffPreviewExtractor.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "develop/pssdk/ciff/CiffHeapWalk.h"
#include "develop/pssdk/ciff/CiffTags.h"

#ifdef _WIN32
#include "util/FreshFile.h"
#include "util/UniqueHandle.h"
#endif

namespace {

constexpr size_t kWorkingNameSize = 1024;
constexpr const char kThumbSuffix[] = ".thumb.jpg";

// A sub-heap's data may reach its parent's closing offset word.
constexpr CiffWalkRules kRules = {CiffPreviewExtractor::kMaxHeapDepth,
                                  CiffPreviewExtractor::kMaxRecordsVisited, false, false};

struct FileCloser {
  void operator()(FILE* f) const noexcept { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// One create and one write, straight from the container's bytes; true when
// the file holds them all.
bool WritePreview(ByteView jpeg, const char* outputName) {
#ifdef _WIN32
  // The C runtime's "wb" replaces the file, which costs its truncation; its
  // sharing is kept. When this fails, the C runtime's open below reports why.
  UniqueHandle file(CreateFreshFile(outputName, FILE_SHARE_READ | FILE_SHARE_WRITE));
  if (file) {
    DWORD written = 0;
    return jpeg.empty() ||
           (WriteFile(file.get(), jpeg.data(), DWORD(jpeg.size()), &written, nullptr) &&
            written == jpeg.size());
  }
#endif
  UniqueFile out(std::fopen(outputName, "wb"));
  if (!out) {
    std::perror(outputName);
    return false;
  }
  std::setvbuf(out.get(), nullptr, _IONBF, 0);
  return jpeg.empty() || std::fwrite(jpeg.data(), 1, jpeg.size(), out.get()) == jpeg.size();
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

bool CiffPreviewExtractor::FindPreview(ByteView root, ByteView* jpeg) {
  bool found = false;
  // Every JPEG record met would rewrite the file from the start, so the one
  // written is the last in walk order.
  for (const CiffRecord& rec : WalkCiffHeaps(root, kRules)) {
    if (rec.type != ciff::kJpeg) continue;
    *jpeg = rec.data;
    found = true;
  }
  return found;
}

int ExtractCiffPreview(ByteView file, const char* inputPath, char outputName[kCiffOutputNameSize],
                       ByteView* written) {
  if (written) *written = ByteView();
  if (!inputPath || !outputName) return 0;
  CiffHeader header;
  // CIFF offsets are 32-bit. A shift, since a comparison is always false on a 32-bit build.
  if ((uint64_t(file.size()) >> 32) != 0 || !ReadCiffHeader(file, &header)) return 0;
  file = file.withOrder(header.order);

  char name[kWorkingNameSize];
  if (!MakeThumbName(name, sizeof name, inputPath, kThumbSuffix)) return 0;
  const size_t nameLength = std::strlen(name);
  if (nameLength >= kCiffOutputNameSize) return 0;

  // A root heap that starts past the end is walked as nothing.
  ByteView jpeg;
  if (header.headerLength <= file.size() &&
      CiffPreviewExtractor::FindPreview(file.tail(header.headerLength), &jpeg) &&
      WritePreview(jpeg, name) && written)
    *written = jpeg;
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
