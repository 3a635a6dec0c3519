#include "tools/crwhost/HostSession.h"

#include <cstdio>
#include <cstring>

bool HostSession::Start(const HostOptions& options) {
  if (!plugin_.Load(options.pluginPath)) {
    std::fprintf(stderr, "crwhost: %s\n", plugin_.Error().c_str());
    return false;
  }
  IdpInitInfo init = {};
  std::strncpy(init.companyName, options.company.c_str(), sizeof init.companyName - 1);
  std::strncpy(init.productName, options.product.c_str(), sizeof init.productName - 1);
  int32_t result = plugin_.Init(&init);
  if (result != IDP_OK) {
    std::fprintf(stderr, "crwhost: IDP_Init answered %d\n", int(result));
    return false;
  }
  return true;
}

void FreeMetadataList(IdpMetadataItem* list) {
  if (!list) return;
  for (IdpMetadataItem* item = list; item; item = item->next) {
    bool ownsValue = item->type == kTiffAscii || item->type == kTiffRational;
    if (ownsValue && item->value) ::operator delete(reinterpret_cast<void*>(item->value));
  }
  ::operator delete(list);
}

std::string DefaultPluginPath() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, length);
  size_t slash = self.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  return folder + "\\..\\plugins\\Korvid.vkx";
}
