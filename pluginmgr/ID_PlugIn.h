// An image-decoder plug-in (IDP_ entry points) and its wrappers.
#pragma once

#include "interface/IdpInterface.h"
#include "pluginmgr/PlugIn.h"

class ID_PlugIn : public PlugIn {
 public:
  // Entry points in binding order.
  enum Entry {
    kInit,
    kFree,
    kGetPlugInInfo,
    kShowPlugInDialog,
    kGetError,
    kOpenImage,
    kCloseImage,
    kGetImageInfo,
    kGetPageInfo,
    kPageDecode,
    kPageDecodeStart,
    kPageDecodeStep,
    kPageDecodeStop,
    kGetMetadata,
    kFreeMetadata,
    kGetEmbeddeddata,
    kFreeEmbeddeddata,
    kGetAudio,
    kHelp,
    kCreateView,
    kPreTranslateMessage,
    kErrorHandler,
  };
  static constexpr int32_t kFailed = -14;      // disabled, not loadable or faulted
  static constexpr int32_t kMissing = -4;      // entry point not exported
  static constexpr int32_t kQuarantined = -7;  // OpenImage of a quarantined file

  explicit ID_PlugIn(PlugInHost* host);
  ~ID_PlugIn() override;

  // -7 for a quarantined file; a successful open is tracked for quarantine.
  int32_t OpenImage(const IdpOpenInfo* open, IdpImage** image);
  // Forgets the tracked image on every path but the missing-entry one.
  int32_t CloseImage(IdpImage* image);
  int32_t GetImageInfo(IdpImage* image, IdpImageInfo* info);
  int32_t GetPageInfo(IdpImage* image, int32_t page, IdpPageInfo* info);
  int32_t PageDecode(IdpImage* image, IdpDecodeRequest* request, IdpDecodeResult* result);
  int32_t PageDecodeStop(IdpImage* image);

  const IdpPlugInInfo* Info() const { return static_cast<const IdpPlugInInfo*>(InfoRecord()); }
  // True when an entry of any format record's extension list equals ext, ignoring case.
  bool HandlesExtension(const char* ext) const;
};
