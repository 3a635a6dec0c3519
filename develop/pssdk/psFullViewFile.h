// One viewable file of a picture: for a CRW picture, the CRW file itself.
#pragma once

#include "develop/pssdk/psFullViewProps.h"

class CrwPictureFile;
class pslImageStream;

class psFullViewFile {
 public:
  explicit psFullViewFile(CrwPictureFile& file) : file_(&file) {}

  // Throws psCException 0x3000050 when the file cannot be parsed.
  const psFullViewProps& GetFullViewProps();
  // Writes width x height x 3 bytes, rows top to bottom, R G B, no padding:
  // from the raw data when the stream asks for RAW, else from the embedded
  // JPEG view, scaled to the full-view size. Runs on the caller's thread.
  void Develop(pslImageStream& stream);
  // Whether the file carries the camera's as-shot white balance; without it
  // the development falls back to the camera's daylight balance. Throws as
  // GetFullViewProps does.
  bool HasAsShotBalance();

 private:
  CrwPictureFile* file_;
  // Aligned, so that callers may bind references to the packed fields.
  alignas(4) psFullViewProps props_{};
  bool haveProps_ = false;
};
