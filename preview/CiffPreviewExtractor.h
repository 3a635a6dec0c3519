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
// staged copy the caller still holds): the file is not read again. written
// (when given) gets the preview's bytes, a part of file, when the preview
// file was made and holds all of them; else it is set empty.
int ExtractCiffPreview(ByteView file, const char* inputPath, char outputName[kCiffOutputNameSize],
                       ByteView* written = nullptr);

// inputPath with everything from its last "." replaced by suffix (appended
// when there is no "."). False, output untouched, when it does not fit.
bool MakeThumbName(char* output, size_t outputSize, const char* inputPath, const char* suffix);

// The preview road's walk: damage is left out rather than refused, and of
// several JPEG records the one found last in walk order is the preview.
class CiffPreviewExtractor {
 public:
  static constexpr int kMaxHeapDepth = 16;
  // Records looked at in one extraction; real files have about a hundred.
  static constexpr uint32_t kMaxRecordsVisited = 1u << 16;

  // The JPEG record's data from the heap root (depth 1) and its sub-heaps;
  // false when none lies inside its heap. root is in the file's byte order.
  static bool FindPreview(ByteView root, ByteView* jpeg);
};
