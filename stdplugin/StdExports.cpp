// The ten image-decoder entry points of the standard decoder plug-in.
#include <windows.h>

#include <cstring>

#include "interface/IdpInterface.h"
#include "stdplugin/StdImage.h"

namespace {
// Extensions are separated by a zero byte, and the written one at the end plus the literal's own
// form an empty entry that closes the list. FillFormat stores only the pointer, so these arrays
// need static storage.
const char kJpegExtensions[] = "JPG\0JPEG\0";
const char kPngExtensions[] = "PNG\0";
const char kBmpExtensions[] = "BMP\0";

// The host is handed the address of g_info, which in turn points at g_formats, so both live as
// long as the module.
IdpFormatInfo g_formats[3];
IdpPlugInInfo g_info;

void FillFormat(IdpFormatInfo& f, StdFormat format, const char* name, const char* description,
                const char* extensions) {
  std::memset(&f, 0, sizeof(f));
  f.formatTag = StdImage::FormatTag(format);
  // Copying at most size - 1 bytes into a zeroed struct keeps the last byte zero, so an overlong
  // text is cut but still terminated.
  std::strncpy(f.description, description, sizeof(f.description) - 1);
  std::strncpy(f.shortName, name, sizeof(f.shortName) - 1);
  std::strncpy(f.shortName2, name, sizeof(f.shortName2) - 1);
  f.extensions = extensions;
}

void FillInfo() {
  std::memset(&g_info, 0, sizeof(g_info));
  // Being non-zero, this also marks the struct as filled for IDP_GetPlugInInfo.
  g_info.interfaceVersion = 100;
  std::strncpy(g_info.name, "Velkor Standard", sizeof(g_info.name) - 1);
  g_info.iconIndex = 0;
  FillFormat(g_formats[0], StdFormat::Jpeg, "JPEG", "JPEG picture", kJpegExtensions);
  FillFormat(g_formats[1], StdFormat::Png, "PNG", "Portable Network Graphics", kPngExtensions);
  FillFormat(g_formats[2], StdFormat::Bmp, "BMP", "Windows bitmap", kBmpExtensions);
  g_info.formatCount = 3;
  g_info.formats = g_formats;
}

// Every byte the host has, through its callback when the view is not yet complete.
bool AllBytesAvailable(const IdpOpenInfo* open) {
  // Without a callback the view is taken as complete.
  if (!open->readCallback) return true;
  uint32_t available = 0;
  // Success alone is not enough: the host may report fewer bytes available than the decoder is
  // about to read.
  return open->readCallback(open->callbackContext, open->dataSize, &available) != 0 &&
         available >= open->dataSize;
}
}  // namespace

extern "C" {

int32_t IDP_API IDP_Init(const IdpInitInfo*) {
  FillInfo();
  return IDP_OK;
}

int32_t IDP_API IDP_GetPlugInInfo(IdpPlugInInfo** info) {
  // Lets a host ask for the information before, or without, calling IDP_Init.
  if (!g_info.interfaceVersion) FillInfo();
  if (info) *info = &g_info;
  return IDP_OK;
}

int32_t IDP_API IDP_ShowPlugInDialog(HWND) { return IDP_OK; }

int32_t IDP_API IDP_OpenImage(const IdpOpenInfo* open, IdpImage** image) {
  if (!open || !image) return IDP_FAILED;
  *image = nullptr;
  if (!open->data || open->dataSize == 0) return IDP_NOT_MINE;
  // No C++ exception may cross into the host through this C interface, so anything thrown becomes
  // IDP_FAILED. A picture that is merely not recognised gives IDP_NOT_MINE instead.
  try {
    if (!AllBytesAvailable(open)) return IDP_NOT_MINE;
    StdImage* made = StdImage::Create(open->data, open->dataSize);
    if (!made) return IDP_NOT_MINE;
    *image = made;
    return IDP_OK;
  } catch (...) {
    return IDP_FAILED;
  }
}

int32_t IDP_API IDP_CloseImage(IdpImage* image) {
  if (image) image->Delete();
  return IDP_OK;
}

int32_t IDP_API IDP_GetImageInfo(IdpImage* image, IdpImageInfo* info) {
  return image ? image->CallGetImageInfo(info) : IDP_FAILED;
}

int32_t IDP_API IDP_GetPageInfo(IdpImage* image, int32_t page, IdpPageInfo* info) {
  // Pictures here have a single page, numbered 0. The page is tested before the image, so a null
  // image with page 1 yields IDP_BAD_PAGE.
  if (page != 0) return IDP_BAD_PAGE;
  return image ? image->CallGetPageInfo(page, info) : IDP_FAILED;
}

int32_t IDP_API IDP_PageDecode(IdpImage* image, IdpDecodeRequest* request,
                               IdpDecodeResult* result) {
  if (!image) return IDP_FAILED;
  // Decoding can throw, for instance when memory runs out, and that too must end as a return code.
  try {
    return image->CallPageDecode(request, result);
  } catch (...) {
    return IDP_FAILED;
  }
}

int32_t IDP_API IDP_Help(HWND, int32_t, uint32_t) { return IDP_FAILED; }

int32_t IDP_API IDP_GetMetadata(IdpImage* image, int32_t page, IdpMetadataItem** list) {
  if (!image) return IDP_FAILED;
  // The page number goes through untested, leaving the answer to the image.
  return image->CallGetMetadata(page, list);
}

}  // extern "C"
