#include "preview/PreviewDecode.h"

#include <memory>

#include "imagelib/DecodeParams.h"
#include "imagelib/FilterKernel.h"
#include "imagelib/ImageSource.h"
#include "imagelib/PackedDib.h"
#include "imagelib/Resampler.h"
#include "pluginmgr/PlugInManager.h"
#include "preview/CiffPreviewExtractor.h"

bool PreviewRoad::Ready() { return InterlockedCompareExchange(&ready_, 0, 0) != 0; }

int PreviewRoad::EnsurePlugInManager() {
  if (Ready()) return 1;
  CriticalSectionLock lock(bringUp_);
  if (Ready()) return 1;  // brought up while this thread waited
  if (!manager_) return 0;
  PlugInManagerInit init = {module_, "Velkor Ltd.", "Product name", 1, 1};
  manager_->Init(init);
  manager_->ScanFolder(PlugInManager::kAllKinds);
  if (manager_->LoadPlugInByFileName(kStandardDecoderFile) != 0) return 0;
  InterlockedExchange(&ready_, 1);
  return 1;
}

int PreviewRoad::ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath,
                                  uint32_t* width, uint32_t* height) {
  if (!EnsurePlugInManager()) return 0;
  if (!ExtractCiffPreview(staged, stagedPath, previewPath)) {
    *width = 0;
    *height = 0;
    return 0;
  }
  ImageSource source(previewPath, manager_);
  const int32_t w = source.GetPageInfoWidth(0), h = source.GetPageInfoHeight(0);
  *width = w > 0 && h > 0 ? uint32_t(w) : 0;
  *height = w > 0 && h > 0 ? uint32_t(h) : 0;
  return 1;
}

// The file and its size are the probe's: one opening of the file, and the
// decoder's bitmap goes on as a Dib, without a trip through GDI.
int32_t PreviewRoad::DecodePreview(const char* previewPath, uint32_t previewWidth,
                                   uint32_t previewHeight, const IdpDecodeRequest* request,
                                   IdpDecodeResult* result) {
  if (!request || !result || !previewPath || !previewPath[0]) return IDP_FAILED;
  if (!EnsurePlugInManager()) return IDP_FAILED;
  ImageSource source(previewPath, manager_);
  DecodeParams params;
  params.maxWidth = int32_t(previewWidth);
  params.maxHeight = int32_t(previewHeight);
  params.keepDib = 1;
  if (!source.Decode(params)) return IDP_FAILED;
  std::unique_ptr<Dib> preview = source.TakePageDib(0);
  if (!preview) return IDP_FAILED;
  const uint32_t wantedW = request->wantedWidth, wantedH = request->wantedHeight;
  HGLOBAL packed;
  if (wantedH > previewHeight || wantedW > previewWidth) {
    std::unique_ptr<Dib> enlarged = Resample(*preview, wantedW, wantedH, kFilterLanczos3);
    if (!enlarged) return IDP_FAILED;
    packed = ToPackedDib(*enlarged);
  } else {
    // Smaller requests get the whole preview; the host reduces it. Its
    // header states the pixel bytes, as a DIB section's always did. The
    // decoder's own block goes to the host when it has the packed form.
    preview->header()->biSizeImage = uint32_t(preview->pixelBytes());
    packed = TakePackedDib(*preview);
    if (!packed) packed = ToPackedDib(*preview);
  }
  if (!packed) return IDP_FAILED;
  result->bitmap = packed;
  return IDP_OK;
}

namespace {
PreviewRoad* g_road = nullptr;
}  // namespace

void BindPreviewRoad(PlugInManager* manager, HMODULE module) {
  UnbindPreviewRoad();
  g_road = new PreviewRoad(manager, module);
}

void UnbindPreviewRoad() {
  delete g_road;
  g_road = nullptr;
}

int EnsurePlugInManager() { return g_road ? g_road->EnsurePlugInManager() : 0; }

// Memory running out anywhere on the road makes it fail like any other
// failure: no preview size at staging, -1 at decode.
int ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath, uint32_t* width,
                     uint32_t* height) {
  if (!g_road) return 0;
  try {
    return g_road->ProbePreviewSize(staged, stagedPath, previewPath, width, height);
  } catch (...) {
    *width = 0;
    *height = 0;
    return 0;
  }
}

int32_t DecodePreview(const char* previewPath, uint32_t previewWidth, uint32_t previewHeight,
                      const IdpDecodeRequest* request, IdpDecodeResult* result) {
  if (!g_road) return IDP_FAILED;
  try {
    return g_road->DecodePreview(previewPath, previewWidth, previewHeight, request, result);
  } catch (...) {
    return IDP_FAILED;
  }
}
