// One image file opened through the host's decoder plug-ins: mapped into
// memory, given to whichever decoder accepts it, its pages decoded into
// DIB sections (with palettes) or metafiles. Between calls the file is
// closed; the decoder that took it is remembered and offered first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "interface/IdpInterface.h"
#include "imagelib/DecodeParams.h"
#include "imagelib/Dib.h"
#include "imagelib/FileDataSource.h"
#include "imagelib/GdiOwners.h"

class ID_PlugIn;
class PageDecoder;
class PlugInManager;

struct PageEntry {
  enum Flags : uint32_t { kDecoded = 1, kOwnsBitmap = 2, kOwnsMetafile = 4, kOwnsPalette = 8 };
  int32_t width = 0, height = 0, bitCount = 0;
  UniqueBitmap bitmap;
  UniquePalette palette;
  UniqueEnhMetafile metafile;
  std::unique_ptr<Dib> dib;  // kept instead of the GDI objects when asked
  uint32_t flags = 0;
  IdpPageInfo info = {};
};

class ImageSource {
 public:
  enum Result : int32_t {
    kFailed = -1,
    kBusy = -2,  // already open, no data source, or no plug-in for page information
    kNoDecoder = -6,
    kNoData = -200,  // the file did not open or map
  };

  ImageSource(const char* fileName, PlugInManager* manager);
  // The file's bytes are in memory already (kept by the caller while this
  // lives): every open hands them to the decoder without reading the file.
  ImageSource(const char* fileName, const uint8_t* bytes, uint32_t size, PlugInManager* manager);
  ~ImageSource();
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  int32_t Open();
  void Close();

  int32_t GetPageWidth(int32_t page);
  int32_t GetPageHeight(int32_t page);
  int32_t GetPageInfoWidth(int32_t page);
  int32_t GetPageInfoHeight(int32_t page);
  // 1 on success, 0 on failure (status() keeps the code).
  int Decode(const DecodeParams& params);
  HBITMAP GetPageBitmap(int32_t page);
  HENHMETAFILE GetPageMetafile(int32_t page);
  // The page decoded with DecodeParams::keepDib; the caller owns it.
  std::unique_ptr<Dib> TakePageDib(int32_t page);
  void ReleasePage(int32_t page);

  int32_t status() const { return status_; }
  uint32_t decodeTime() const { return decodeTime_; }
  uint32_t pageCount() const { return info_.pageCount; }
  ID_PlugIn* decoder() const { return decoder_; }

 private:
  int32_t ReadPageInfoUpTo(int32_t page);
  void LoadInfoOnce();
  PageEntry* Entry(int32_t page);
  static int32_t ReadCallback(void* context, uint32_t wanted, uint32_t* available);

  std::unique_ptr<FileDataSource> data_;
  PlugInManager* manager_;
  ID_PlugIn* decoder_ = nullptr;
  IdpImage* image_ = nullptr;
  IdpImageInfo info_ = {};
  bool neverOpened_ = true;
  IdpOpenInfo open_ = {};
  std::unique_ptr<PageDecoder> pageDecoder_;
  uint32_t decodeTime_ = 0;
  int32_t status_ = 0;
  int32_t currentPage_ = 0;
  std::vector<std::unique_ptr<PageEntry>> pages_;
};
