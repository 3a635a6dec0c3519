// Paths the Windows tests use, as Windows paths under Wine.
#pragma once

#include <string>

// A Unix path of the build tree seen from Windows: Wine maps / to drive Z:.
inline std::string WindowsPath(const std::string& unixPath) {
  std::string path = unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  if (!path.empty() && path[0] == '\\') path = "Z:" + path;
  return path;
}

inline std::string PluginFolder() { return WindowsPath(KORVID_PLUGIN_DIR); }
inline std::string KorvidPluginPath() { return PluginFolder() + "\\Korvid.vkx"; }
inline std::string BuildPath(const std::string& relative) {
  return WindowsPath(std::string(KORVID_BUILD_DIR) + "/" + relative);
}
inline std::string SourcePath(const std::string& relative) {
  return WindowsPath(std::string(KORVID_SOURCE_DIR) + "/" + relative);
}
