/*
 * Brings a plug-in to a usable state and works out where its DLL and its registry setting are.
 * Start loads the DLL and then calls Reinit, which may be called again later but needs the
 * IDP_Init pointer that loading sets.
 */
#include "tools/crwhost/HostSession.h"

#include <cstdio>
#include <cstring>

bool HostSession::Start(const HostOptions& options) {
  if (!plugin_.Load(options.pluginPath)) {
    std::fprintf(stderr, "crwhost: %s\n", plugin_.Error().c_str());
    return false;
  }
  int32_t result = Reinit(options);
  if (result != IDP_OK) {
    std::fprintf(stderr, "crwhost: IDP_Init answered %d\n", int(result));
    return false;
  }
  return true;
}

int32_t HostSession::Reinit(const HostOptions& options) {
  IdpInitInfo init = {};
  // The record is zeroed and one byte less than each field is copied, so long names are cut but
  // stay terminated.
  std::strncpy(init.companyName, options.company.c_str(), sizeof init.companyName - 1);
  std::strncpy(init.productName, options.product.c_str(), sizeof init.productName - 1);
  return plugin_.Init(&init);
}

namespace {

std::string FullPath(const std::string& path) {
  char full[MAX_PATH] = {};
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // When the buffer is too small the call returns the needed size, not the length; the path then
  // comes back unchanged, as it does on failure.
  return length && length < MAX_PATH ? std::string(full, length) : path;
}

bool IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string DefaultPluginPath() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means a cut-off name. It is dropped, which leaves "." as the folder.
  std::string self(path, length < MAX_PATH ? length : 0);
  size_t slash = self.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  std::string beside = FullPath(folder + "\\Korvid.vkx");
  if (IsFile(beside)) return beside;
  // Returned without a test that it exists; a missing file shows up when Load fails.
  return FullPath(folder + "\\..\\plugins\\Korvid.vkx");
}

std::string SettingKeyPath(const HostOptions& options) {
  return "Software\\" + options.company + "\\" + options.product + "\\Plugins\\Korvid";
}
