// A private plug-in folder holding a copy of the standard decoder plug-in
// (or nothing), the manager's registry pointed at it, and a manager.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "pluginmgr/PlugInManager.h"

class StdPlugInFolder {
 public:
  explicit StdPlugInFolder(bool withStandardPlugIn);
  ~StdPlugInFolder();
  const std::string& Path() const { return path_; }  // ends with '\'
  // Writes bytes to a file of that name in a scratch folder beside it.
  std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) const;
  PlugInManager& Manager() { return *manager_; }
  // Copies another plug-in file into the folder (before the manager scans it).
  void AddPlugIn(const char* path, const char* fileName) const;

 private:
  std::string path_;
  std::string scratch_;
  std::unique_ptr<PlugInManager> manager_;
};
