// Cuts the JPEG that the camera embedded in a CIFF container (a Canon CRW
// file) out into a file of its own beside it, "<name>.thumb.jpg".
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/ByteView.h"

constexpr size_t kCiffOutputNameSize = 260;

// 1 when inputPath is a CIFF container: its heaps were walked and outputName
// (the caller's 260 bytes) holds the preview's file name, which exists only if
// a JPEG record was found. 0 otherwise, outputName untouched and no file made;
// also 0 when the preview's name would not fit into 260 bytes.
int ExtractCiffPreview(const char* inputPath, char outputName[kCiffOutputNameSize]);

// The same from bytes already in memory that are inputPath's content (a
// staged copy the caller still holds): the file is not read again.
int ExtractCiffPreview(ByteView file, const char* inputPath, char outputName[kCiffOutputNameSize]);

// inputPath with everything from its last "." replaced by suffix (appended
// when there is no "."). False, output untouched, when it does not fit.
bool MakeThumbName(char* output, size_t outputSize, const char* inputPath, const char* suffix);

// One walk over a container's bytes: the JPEG record found last in walk order.
class CiffPreviewExtractor {
 public:
  static constexpr int kMaxHeapDepth = 16;
  // Records looked at in one extraction; real files have about a hundred.
  static constexpr uint32_t kMaxRecordsVisited = 1u << 16;

  // file: the whole container, in its byte order.
  explicit CiffPreviewExtractor(ByteView file) : file_(file) {}

  // Walks one heap, [start, start + length) in the file. Depth 1 is the root.
  void WalkHeap(uint64_t start, uint64_t length, int depth);

  bool found() const { return previewFound_; }
  // The JPEG record's data; empty when none was found.
  ByteView preview() const;

 private:
  ByteView file_;
  uint32_t recordsVisited_ = 0;
  bool previewFound_ = false;
  uint64_t previewStart_ = 0;
  uint64_t previewLength_ = 0;
};
