// Cuts the JPEG that the camera embedded in a CIFF container (a Canon CRW
// file) out into a file of its own beside it, "<name>.thumb.jpg".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t kCiffOutputNameSize = 260;

// 1 when inputPath is a CIFF container: its heaps were walked and outputName
// (the caller's 260 bytes) holds the preview's file name, which exists only if
// a JPEG record was found. 0 otherwise, outputName untouched and no file made;
// also 0 when the preview's name would not fit into 260 bytes.
int ExtractCiffPreview(const char* inputPath, char outputName[kCiffOutputNameSize]);

// inputPath with everything from its last "." replaced by suffix (appended
// when there is no "."). False, output untouched, when it does not fit.
bool MakeThumbName(char* output, size_t outputSize, const char* inputPath, const char* suffix);

// The state of one extraction: the open file, its size and byte order, and
// the JPEG record found last in walk order.
class CiffPreviewExtractor {
 public:
  static constexpr int kMaxHeapDepth = 16;
  // Records looked at in one extraction; real files have about a hundred.
  static constexpr uint32_t kMaxRecordsVisited = 1u << 16;

  CiffPreviewExtractor(FILE* file, uint64_t fileSize, bool bigEndian)
      : file_(file), fileSize_(fileSize), bigEndian_(bigEndian) {}

  // Reads at the current position in the file's byte order; false past the end.
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
  bool ReadBytes(uint8_t* bytes, size_t n);
  bool SeekTo(uint64_t offset);

  // Walks one heap, [start, start + length) in the file. Depth 1 is the root.
  void WalkHeap(uint64_t start, uint64_t length, int depth);

  // Writes the JPEG found last to outputName ("wb"); no file when none was.
  void WritePreview(const char* outputName);

 private:
  FILE* file_;
  uint64_t fileSize_;
  bool bigEndian_;
  uint64_t position_ = 0;
  uint32_t recordsVisited_ = 0;
  bool previewFound_ = false;
  uint64_t previewStart_ = 0;
  uint64_t previewLength_ = 0;
};
