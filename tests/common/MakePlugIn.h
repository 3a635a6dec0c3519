// A plug-in object of kind T for a file, with the file's time and size set as
// the manager's scan sets them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "util/FileInfo.h"

class PlugInHost;

template <class T>
std::unique_ptr<T> MakePlugIn(PlugInHost* host, const std::string& path) {
  std::unique_ptr<T> plugIn(new T(host));
  FILETIME time = {0, 0};
  uint64_t size = 0;
  GetFileTimeAndSize(path.c_str(), &time, &size);
  plugIn->SetFile(path.c_str(), uint32_t(size), time);
  return plugIn;
}
