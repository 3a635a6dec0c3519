/*
 * Loads a decoder DLL and turns its exports into typed function pointers that callers use
 * directly. Load drops any earlier module first, and ends either with all required pointers set or
 * with module and pointers null again. The optional pointers can be null even after success, so
 * they must be tested before a call.
 */
#include "tools/crwhost/DecoderPlugin.h"

namespace {

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& out, std::string& error) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!out) error = std::string("missing entry point ") + name;
  return out != nullptr;
}

}  // namespace

bool DecoderPlugin::Load(const std::string& path) {
  Unload();
  // With this flag Windows looks for the DLL's own dependencies in the DLL's folder instead of the
  // host's; that needs a full path.
  module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) {
    error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // The chain stops at the first missing name, so error_ names that one.
  bool ok = Bind(module_, "IDP_Init", Init, error_) &&
            Bind(module_, "IDP_GetPlugInInfo", GetPlugInInfo, error_) &&
            Bind(module_, "IDP_OpenImage", OpenImage, error_) &&
            Bind(module_, "IDP_CloseImage", CloseImage, error_) &&
            Bind(module_, "IDP_GetImageInfo", GetImageInfo, error_) &&
            Bind(module_, "IDP_GetPageInfo", GetPageInfo, error_) &&
            Bind(module_, "IDP_PageDecode", PageDecode, error_);
  if (!ok) {
    Unload();
    return false;
  }
  // Optional points: a decoder may have no dialog, help or metadata.
  std::string ignored;
  Bind(module_, "IDP_ShowPlugInDialog", ShowPlugInDialog, ignored);
  Bind(module_, "IDP_Help", Help, ignored);
  Bind(module_, "IDP_GetMetadata", GetMetadata, ignored);
  return true;
}

void DecoderPlugin::Unload() {
  // Once the module is freed the pointers would lead into unmapped code, hence the resets below.
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  Init = nullptr;
  GetPlugInInfo = nullptr;
  ShowPlugInDialog = nullptr;
  OpenImage = nullptr;
  CloseImage = nullptr;
  GetImageInfo = nullptr;
  GetPageInfo = nullptr;
  PageDecode = nullptr;
  Help = nullptr;
  GetMetadata = nullptr;
}
