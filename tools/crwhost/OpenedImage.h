// An image the host opened through a plug-in, closed again on every way out.
#pragma once

#include <string>

#include "tools/crwhost/DecoderPlugin.h"
#include "tools/crwhost/HostFile.h"

class OpenedImage {
 public:
  OpenedImage(DecoderPlugin& plugin, IdpImage* image) : plugin_(plugin), image_(image) {}
  OpenedImage(const OpenedImage&) = delete;
  OpenedImage& operator=(const OpenedImage&) = delete;
  ~OpenedImage() {
    if (image_) plugin_.CloseImage(image_);
  }
  IdpImage* get() const { return image_; }

 private:
  DecoderPlugin& plugin_;
  IdpImage* image_;
};

// Reads path into file and opens it with the plug-in under its own name.
// Null handle with "FILE: meaning (code)" on stderr when either step fails.
IdpImage* OpenFileImage(DecoderPlugin& plugin, const std::string& path, HostFile& file);

// The image's information; false with a message on stderr when the plug-in
// fails, or answers with a picture of no pixels.
bool ReadImageInfo(DecoderPlugin& plugin, IdpImage* image, const std::string& path,
                   IdpImageInfo* info);
