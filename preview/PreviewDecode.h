// The preview road: the embedded JPEG of a staged CRW file, measured at
// staging and decoded at page-decode time through the host's decoder
// plug-ins, enlarged with Lanczos-3 when more pixels are wanted.
#pragma once

#include <windows.h>

#include <cstdint>

#include "interface/IdpInterface.h"
#include "preview/PreviewOwner.h"
#include "util/ByteView.h"
#include "util/CriticalSection.h"

class ID_PlugIn;
class ImageSource;
class PlugInManager;

constexpr const char kStandardDecoderFile[] = "IDE_VelkorStd.vkx";

class PreviewRoad {
 public:
  // module: this plug-in's own instance handle, for the manager's init record.
  PreviewRoad(PlugInManager* manager, HMODULE module);
  PreviewRoad(const PreviewRoad&) = delete;
  PreviewRoad& operator=(const PreviewRoad&) = delete;

  // The host's names, handed on to every plug-in the manager loads; the
  // maker's defaults until the host gives its own.
  void SetHostNames(const char* company, const char* product);

  // Brings the manager up and checks that the standard decoder plug-in is
  // enabled and loads; 1 when the road is open. The scan runs once; after a
  // failure it runs again only when the plug-in folder (the configured value
  // or the files in it) has changed. Callers on other threads wait for the
  // outcome of a bring-up in progress. A standard decoder disabled later
  // closes the road.
  int EnsurePlugInManager();
  bool Ready();
  // Folder scans run so far (each one a full Init and ScanFolder).
  int BringUps() const { return bringUps_; }

  // Extracts the preview of the staged file (stagedPath, whose content is
  // staged) into previewPath (260 bytes) and reads its size from the
  // decoder's page information. 1 when extracted and probed (the size may
  // still be 0 × 0), 0 otherwise; width and height are set to 0 when the
  // staged file is not a CIFF file and kept when the manager cannot be
  // brought up. owner (may be null) says whose file the preview is, for the
  // quarantine. previewBytes (may be null) gets what the preview file holds,
  // a part of staged, when it was written whole; else it is set empty.
  int ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath,
                       const PreviewOwner* owner, uint32_t* width, uint32_t* height,
                       ByteView* previewBytes = nullptr);

  // Decodes the preview file that the probe extracted, of the size it
  // measured, and stores a packed 24-bit DIB in result->bitmap: the preview
  // at its own size, or resampled to exactly the wanted size when that is
  // larger in either direction. 0, or -1 with nothing stored. A fault of a
  // decoder never leaves here. previewBytes, when not empty, are the file's
  // bytes as the probe gave them, and the file is not read back.
  int32_t DecodePreview(const char* previewPath, const PreviewOwner* owner, uint32_t previewWidth,
                        uint32_t previewHeight, const IdpDecodeRequest* request,
                        IdpDecodeResult* result, ByteView previewBytes = ByteView());

 private:
  struct DecodeCall;
  static int32_t __stdcall BringUpThunk(PreviewRoad* self);
  static int32_t __stdcall ProbeThunk(ImageSource* source, uint32_t* size);
  static int32_t __stdcall DecodeThunk(DecodeCall* call);
  static int32_t Probe(ImageSource& source, uint32_t* size);
  static int32_t Decode(DecodeCall& call);
  int32_t BringUp();
  uint64_t FolderSignature();

  PlugInManager* manager_;
  HMODULE module_;
  CriticalSection bringUp_;
  volatile LONG ready_ = 0;
  ID_PlugIn* standard_ = nullptr;
  bool scanned_ = false;
  bool failedBefore_ = false;
  uint64_t failedSignature_ = 0;
  int bringUps_ = 0;
  char company_[40] = "Velkor Ltd.";
  char product_[36] = "Product name";
};

// The plug-in's one road, bound once when the DLL is loaded (after the
// PlugInManager global exists) and unbound before that global goes. The free
// functions below use it; unbound they fail (0 or -1), so every request then
// takes the development road.
void BindPreviewRoad(PlugInManager* manager, HMODULE module);
void UnbindPreviewRoad();
PreviewRoad* BoundPreviewRoad();

void SetPreviewHostNames(const char* company, const char* product);
int EnsurePlugInManager();
int ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath,
                     const PreviewOwner* owner, uint32_t* width, uint32_t* height,
                     ByteView* previewBytes = nullptr);
int32_t DecodePreview(const char* previewPath, const PreviewOwner* owner, uint32_t previewWidth,
                      uint32_t previewHeight, const IdpDecodeRequest* request,
                      IdpDecodeResult* result, ByteView previewBytes = ByteView());
