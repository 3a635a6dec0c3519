// The preview road: the embedded JPEG of a staged CRW file, measured at
// staging and decoded at page-decode time through the host's decoder
// plug-ins, enlarged with Lanczos-3 when more pixels are wanted.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/IdpInterface.h"
#include "util/ByteView.h"
#include "util/CriticalSection.h"

class PlugInManager;

constexpr const char kStandardDecoderFile[] = "IDE_VelkorStd.vkx";

class PreviewRoad {
 public:
  // module: this plug-in's own instance handle, for the manager's init record.
  PreviewRoad(PlugInManager* manager, HMODULE module) : manager_(manager), module_(module) {}
  PreviewRoad(const PreviewRoad&) = delete;
  PreviewRoad& operator=(const PreviewRoad&) = delete;

  // Brings the manager up once and checks that the standard decoder plug-in
  // loads; 1 on success. A failure is tried again on the next call. Callers
  // on other threads wait for the outcome of a bring-up in progress.
  int EnsurePlugInManager();
  bool Ready();

  // Extracts the preview of the staged file (stagedPath, whose content is
  // staged) into previewPath (260 bytes) and reads its size from the
  // decoder's page information. 1 when extracted and probed (the size may
  // still be 0 × 0), 0 otherwise; width and height are set to 0 when the
  // staged file is not a CIFF file and kept when the manager cannot be
  // brought up.
  int ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath, uint32_t* width,
                       uint32_t* height);

  // Decodes the preview file that the probe extracted, of the size it
  // measured, and stores a packed 24-bit DIB in result->bitmap: the preview
  // at its own size, or resampled to exactly the wanted size when that is
  // larger in either direction. 0, or -1 with nothing stored.
  int32_t DecodePreview(const char* previewPath, uint32_t previewWidth, uint32_t previewHeight,
                        const IdpDecodeRequest* request, IdpDecodeResult* result);

 private:
  PlugInManager* manager_;
  HMODULE module_;
  CriticalSection bringUp_;
  volatile LONG ready_ = 0;
};

// The plug-in's one road, bound once when the DLL is loaded (after the
// PlugInManager global exists) and unbound before that global goes. The free
// functions below use it; unbound they fail (0 or -1), so every request then
// takes the development road.
void BindPreviewRoad(PlugInManager* manager, HMODULE module);
void UnbindPreviewRoad();

int EnsurePlugInManager();
int ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath, uint32_t* width,
                     uint32_t* height);
int32_t DecodePreview(const char* previewPath, uint32_t previewWidth, uint32_t previewHeight,
                      const IdpDecodeRequest* request, IdpDecodeResult* result);
