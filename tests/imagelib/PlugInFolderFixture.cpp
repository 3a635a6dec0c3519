/*
 * Builds two temporary folders, one for plug-ins and one for test pictures, points the manager's
 * registry key at the first and then creates the manager. The key belongs to the user, not to the
 * object, so two of these fixtures alive at once would overwrite each other's setting.
 */
#include "tests/imagelib/PlugInFolderFixture.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstdio>

#include "tests/common/VelkorRegistryEnvironment.h"

namespace {
const char kManagerKey[] = "Software\\Velkor\\PlugIns";

std::string NewFolder(const char* prefix) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // CreateDirectoryA fails if the name exists, so the count goes up until a folder is really new
  // and not shared with an earlier run.
  for (unsigned n = GetTickCount();; ++n) {
    std::string path = std::string(temp) + prefix + std::to_string(n) + "\\";
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
  }
}

// Only files directly inside are deleted; a subfolder would make the final RemoveDirectoryA fail,
// since it takes empty folders only.
void RemoveFolder(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((path + "*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((path + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(path.c_str());
}
}  // namespace

StdPlugInFolder::StdPlugInFolder(bool withStandardPlugIn)
    : path_(NewFolder("korvid_pi_")), scratch_(NewFolder("korvid_img_")) {
  // Cached plug-in data from an earlier test goes too, so the manager starts with nothing but the
  // folder written below.
  SHDeleteKeyA(HKEY_CURRENT_USER, kManagerKey);
  if (withStandardPlugIn) {
    std::string from = KORVID_PLUGIN_DIR "/IDE_VelkorStd.vkx";
    CopyFileA(from.c_str(), (path_ + "IDE_VelkorStd.vkx").c_str(), FALSE);
  }
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kManagerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    // The length of a REG_SZ value counts the terminating zero.
    RegSetValueExA(key, "PIFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(path_.c_str()),
                   DWORD(path_.size() + 1));
    RegCloseKey(key);
  }
  manager_.reset(new PlugInManager(nullptr));
}

StdPlugInFolder::~StdPlugInFolder() {
  // The manager goes first, because Windows does not delete the file of a DLL that is still
  // loaded.
  manager_.reset();
  SHDeleteKeyA(HKEY_CURRENT_USER, kManagerKey);
  RemoveFolder(path_);
  RemoveFolder(scratch_);
}

std::string StdPlugInFolder::WriteFile(const char* name, const std::vector<uint8_t>& bytes) const {
  std::string path = scratch_ + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

void StdPlugInFolder::AddPlugIn(const char* path, const char* fileName) const {
  CopyFileA(path, (path_ + fileName).c_str(), FALSE);
}

namespace {

// The fixture resets the manager's key; what was there before comes back.
const bool kRegistryKept = (VelkorRegistryEnvironment::Register(), true);

}  // namespace
