// Korvid.vkx loaded by a test the way the host loads it, unloaded at the end.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "interface/IdpInterface.h"
#include "tests/common/TestPaths.h"
#include "tools/crwhost/DecoderPlugin.h"

class KorvidModule : public DecoderPlugin {
 public:
  explicit KorvidModule(const std::string& path = KorvidPluginPath()) { Load(path); }

  bool Loaded() const { return Module() != nullptr; }
  HMODULE Handle() const { return Module(); }

  // IDP_Init with the host's default names, or the ones given.
  int32_t InitHost(const char* company = "Velkor Ltd.", const char* product = "Oculix") {
    IdpInitInfo init = {};
    std::strncpy(init.companyName, company, sizeof init.companyName - 1);
    std::strncpy(init.productName, product, sizeof init.productName - 1);
    return Init(&init);
  }

  // A page decode of the size given, as the host asks for one.
  int32_t DecodeAt(IdpImage* image, uint32_t width, uint32_t height, IdpDecodeResult* result) {
    IdpDecodeRequest request = {};
    request.wantedWidth = width;
    request.wantedHeight = height;
    request.one = 1;
    return PageDecode(image, &request, result);
  }

  // An entry point beyond the interface's (the test copy's fault switches).
  template <typename Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(Module(), name)));
  }
};
