/*
 * Copies an opened file into memory, answers the host's questions about its picture, and removes
 * the workspace at the end. Opening parses nothing: the first request for information stages the
 * file, and later ones reuse the fields filled then. A close that arrives during a development is
 * only noted, with its flags, for DestroyAsDeferred to carry out.
 */
#include "core/CrwImage.h"

#include <windows.h>

#include <cstring>
#include <new>

CrwImage::CrwImage(const IdpOpenInfo& open, int32_t decodingMode)
    : open_(open), readPosition_(open.data), fileSize_(open.dataSize), decodingMode_(decodingMode) {
  // The record's name belongs to the host and may be gone after the open.
  if (open.fileName && std::strlen(open.fileName) < sizeof hostFileName_)
    std::strcpy(hostFileName_, open.fileName);
  open_.fileName = nullptr;
}

CrwImage* CrwImage::Create(const IdpOpenInfo& open, int32_t decodingMode) {
  CrwImage* image = new (std::nothrow) CrwImage(open, decodingMode);
  if (!image) return nullptr;
  if (!image->CopyFileBytes()) {
    delete image;
    return nullptr;
  }
  return image;
}

bool CrwImage::CopyFileBytes() {
  if (fileSize_ == 0) return false;
  if (!fileBytes_.Allocate(fileSize_)) return false;
  // The callback is asked for a total counted from the start of the data, not for the missing
  // part: a 5000-byte file with nothing read yet asks for 5000.
  uint32_t needed = uint32_t(readPosition_ - open_.data) + fileSize_;
  if (needed > bytesAvailable_) {
    if (!open_.readCallback) return false;
    if (!open_.readCallback(open_.callbackContext, needed, &bytesAvailable_)) return false;
  }
  if (!readPosition_) return false;
  std::memcpy(fileBytes_.get(), readPosition_, fileSize_);
  readPosition_ += fileSize_;
  return fileBytes_.get()[0] == 'I';
}

CrwImage::~CrwImage() {
  // A failed staging has already removed its own files, so only a completed one leaves something
  // to delete.
  if (staged_) {
    DeleteFileA(stagedPath_);
    if (previewPath_[0]) DeleteFileA(previewPath_);
    claim_.Remove(workspace_);
  }
}

bool CrwImage::DeferDestruction(uint32_t flags) {
  if (developments_ == 0) return false;
  closeRequested_ = true;
  closeFlags_ = flags;
  return true;
}

void CrwImage::DestroyAsDeferred() {
  // Bit 0 frees the memory too; otherwise only the destructor runs and the storage stays
  // allocated. No member may be touched afterwards.
  if (closeFlags_ & 1)
    delete this;
  else
    this->~CrwImage();
}

// A container can open while its picture's size cannot be read (a damaged
// or truncated file): such an image has nothing to show, and says so.
bool CrwImage::HasPicture() const { return staged_ && width_ != 0 && height_ != 0; }

int32_t CrwImage::GetImageInfo(IdpImageInfo* info) {
  if (!staged_ && StageFile() != IDP_OK) return IDP_FAILED;
  if (!HasPicture()) return IDP_FAILED;
  info->flags = 8;
  info->formatTag = kCrwFormatTag;
  info->width = width_;
  info->height = height_;
  info->bitDepth = bitDepth_;
  info->channels = channels_;
  info->pageCount = 1;
  return IDP_OK;
}

int32_t CrwImage::GetPageInfo(int32_t page, IdpPageInfo* info) {
  if (page != 0) return IDP_BAD_PAGE;
  // Staging through GetImageInfo fills the members read below; scratch itself is thrown away.
  if (!staged_) {
    IdpImageInfo scratch;
    int32_t result = GetImageInfo(&scratch);
    if (result != IDP_OK) return result;
  }
  if (!HasPicture()) return IDP_FAILED;
  info->flags = pageFlags_;
  info->width = width_;
  info->height = height_;
  info->bitDepth = bitDepth_;
  info->channels = channels_;
  return IDP_OK;
}
