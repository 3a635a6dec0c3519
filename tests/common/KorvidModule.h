// Korvid.vkx loaded by a test the way the host loads it, unloaded at the end.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "interface/IdpInterface.h"
#include "tests/common/TestPaths.h"

class KorvidModule {
 public:
  explicit KorvidModule(const std::string& path = KorvidPluginPath()) {
    module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) return;
    Init = Bind<IDP_InitFn>("IDP_Init");
    GetPlugInInfo = Bind<IDP_GetPlugInInfoFn>("IDP_GetPlugInInfo");
    ShowPlugInDialog = Bind<IDP_ShowPlugInDialogFn>("IDP_ShowPlugInDialog");
    OpenImage = Bind<IDP_OpenImageFn>("IDP_OpenImage");
    CloseImage = Bind<IDP_CloseImageFn>("IDP_CloseImage");
    GetImageInfo = Bind<IDP_GetImageInfoFn>("IDP_GetImageInfo");
    GetPageInfo = Bind<IDP_GetPageInfoFn>("IDP_GetPageInfo");
    PageDecode = Bind<IDP_PageDecodeFn>("IDP_PageDecode");
    Help = Bind<IDP_HelpFn>("IDP_Help");
    GetMetadata = Bind<IDP_GetMetadataFn>("IDP_GetMetadata");
  }
  KorvidModule(const KorvidModule&) = delete;
  KorvidModule& operator=(const KorvidModule&) = delete;
  ~KorvidModule() { Unload(); }

  bool Loaded() const { return module_ != nullptr; }
  HMODULE Handle() const { return module_; }
  void Unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }

  // IDP_Init with the host's default names, or the ones given.
  int32_t InitHost(const char* company = "Velkor Ltd.", const char* product = "Oculix") {
    IdpInitInfo init = {};
    std::strncpy(init.companyName, company, sizeof init.companyName - 1);
    std::strncpy(init.productName, product, sizeof init.productName - 1);
    return Init(&init);
  }

  template <typename Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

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
};
