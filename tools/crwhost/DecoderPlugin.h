// A decoder plug-in DLL loaded the way the host loads it: by path, with its
// entry points bound by name. Owns the module.
#pragma once

#include <windows.h>

#include <string>

#include "interface/IdpInterface.h"

class DecoderPlugin {
 public:
  DecoderPlugin() = default;
  DecoderPlugin(const DecoderPlugin&) = delete;
  DecoderPlugin& operator=(const DecoderPlugin&) = delete;
  ~DecoderPlugin() { Unload(); }

  // False with a message in Error() when the DLL or a required entry point is missing.
  bool Load(const std::string& path);
  void Unload();
  const std::string& Error() const { return error_; }
  HMODULE Module() const { return module_; }

  IDP_InitFn Init = nullptr;
  IDP_GetPlugInInfoFn GetPlugInInfo = nullptr;
  IDP_ShowPlugInDialogFn ShowPlugInDialog = nullptr;
  IDP_OpenImageFn OpenImage = nullptr;
  IDP_CloseImageFn CloseImage = nullptr;
  IDP_GetImageInfoFn GetImageInfo = nullptr;
  IDP_GetPageInfoFn GetPageInfo = nullptr;
  IDP_PageDecodeFn PageDecode = nullptr;
  IDP_HelpFn Help = nullptr;
  IDP_GetMetadataFn GetMetadata = nullptr;

 private:
  HMODULE module_ = nullptr;
  std::string error_;
};
