// One CRW (or THM) file the host has opened: the object behind its handle.
#pragma once

#include <cstdint>
#include <memory>

#include "core/FileByteBuffer.h"
#include "interface/IdpImageTable.h"
#include "core/WorkspaceClaim.h"
#include "preview/PreviewOwner.h"
#include "util/ByteView.h"

class CrwImage : public IdpImageTable<CrwImage> {
 public:
  // Copies the file's bytes out of the host's memory; null when the data
  // cannot be had or is not a CRW file (first byte not "I").
  static CrwImage* Create(const IdpOpenInfo& open, int32_t decodingMode);

  ~CrwImage();

  int32_t GetImageInfo(IdpImageInfo* info);
  int32_t GetPageInfo(int32_t page, IdpPageInfo* info);
  int32_t PageDecode(IdpDecodeRequest* request, IdpDecodeResult* result);
  int32_t GetMetadata(int32_t page, IdpMetadataItem** list);
  // A close from a message the development's pump dispatched waits until
  // the development has returned.
  bool DeferDestruction(uint32_t flags);

  // Develops the staged file into out as width × height × 3 bytes R, G, B,
  // rows top to bottom: 0, -11 when the user cancelled, -1 otherwise.
  int32_t DevelopRgb(uint8_t* out, uint32_t size);

  bool Staged() const { return staged_ != 0; }
  // Staged with a width and a height: the only image that is decoded.
  bool HasPicture() const;

 private:
  CrwImage(const IdpOpenInfo& open, int32_t decodingMode);
  bool CopyFileBytes();

  int32_t StageFile();
  bool CreateWorkspace(const char* root);
  bool WriteStagedFile();
  bool ReadProperties();
  int ProbePreviewSize();
  int32_t DecodePreview(IdpDecodeRequest* request, IdpDecodeResult* result);
  int32_t DevelopToDib(IdpDecodeResult* result);
  void DestroyAsDeferred();

  IdpOpenInfo open_;
  const uint8_t* readPosition_;
  uint32_t bytesAvailable_ = 0;
  uint32_t staged_ = 0;
  uint32_t pageFlags_ = 0;
  uint32_t bitDepth_ = 0;
  uint32_t channels_ = 0;
  uint32_t fileSize_;
  FileByteBuffer fileBytes_;
  int32_t decodingMode_;
  uint32_t previewWidth_ = 0;
  uint32_t previewHeight_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  char workspace_[260] = {};
  char stagedPath_[260] = {};
  char previewPath_[260] = {};
  ByteView previewBytes_;        // what the preview file holds, within fileBytes_
  char hostFileName_[260] = {};  // empty when the host gave no name
  PreviewOwner previewOwner_;
  char cameraModel_[1000] = {};
  uint16_t xResolution_ = 0;
  uint16_t yResolution_ = 0;
  char shootingDate_[20] = {};
  char ownerName_[1000] = {};
  char firmwareVersion_[1000] = {};
  float apertureValue_ = 0;
  float flashValue_ = 0;
  // The shot as photographers read it; 0 (or -1 where 0 is a value) when
  // the file does not say.
  float exposureTime_ = 0;
  float fNumber_ = 0;
  float isoSpeed_ = 0;
  uint16_t focalLength_ = 0;
  uint16_t focalUnits_ = 1;
  int16_t rotation_ = -1;
  int16_t whiteBalance_ = -1;
  WorkspaceClaim claim_;       // held from staging until the workspace is removed
  uint32_t developments_ = 0;  // running, on this thread, nested by the pump
  bool closeRequested_ = false;
  uint32_t closeFlags_ = 0;
};
