// Scans a folder of N decoder plug-ins: cold (empty info cache, every DLL
// loaded) and cached (a later start, answered from the registry). Prints the
// median times of several rounds, their ratio and the DLL loads of each scan.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pluginmgr/PlugInManager.h"
#include "tests/common/VelkorRegistryBackup.h"

namespace {

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return double(counter.QuadPart) / double(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Loads counted by the fixture copies (HKCU\Software\KorvidFixtures\<file>\Loads).
DWORD TotalLoads(int count) {
  DWORD total = 0;
  for (int i = 0; i < count; ++i) {
    char key[128];
    std::snprintf(key, sizeof key, "Software\\KorvidFixtures\\bench_%02d.vkx", i);
    DWORD value = 0, size = sizeof value;
    if (SHGetValueA(HKEY_CURRENT_USER, key, "Loads", nullptr, &value, &size) == ERROR_SUCCESS)
      total += value;
  }
  return total;
}

double Scan(const std::string& folder) {
  SHSetValueA(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "PIFolder", REG_SZ, folder.c_str(),
              DWORD(folder.size() + 1));
  double start = Now();
  PlugInManager manager;
  PlugInManagerInit init = {nullptr, "Velkor", "Oculix", 0, 1};
  manager.Init(init);
  int registered = manager.ScanFolder(PlugInManager::kAllKinds);
  double seconds = Now() - start;
  if (registered <= 0) std::fprintf(stderr, "scan registered nothing\n");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 50;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // The rounds reset the manager's tree and point "PIFolder" at a folder
  // deleted below: the prefix gets its own tree back at the end.
  VelkorRegistryBackup backup;

  std::string source = "Z:";
  for (const char* p = KORVID_FIXTURE_PLUGIN_DIR; *p; ++p) source += (*p == '/') ? '\\' : *p;
  source += "\\dec_alpha.vkx";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "pimbench\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench_%02d.vkx", i);
    CopyFileA(source.c_str(), (folder + name).c_str(), FALSE);
  }

  std::vector<double> cold, cached;
  DWORD coldLoads = 0, cachedLoads = 0;
  for (int r = 0; r < rounds; ++r) {
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velkor");
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velkor");
    DWORD before = TotalLoads(count);
    cold.push_back(Scan(folder));
    DWORD middle = TotalLoads(count);
    cached.push_back(Scan(folder));
    coldLoads += middle - before;
    cachedLoads += TotalLoads(count) - middle;
  }

  double c = Median(cold), k = Median(cached);
  std::printf("plug-ins: %d, rounds: %d\n", count, rounds);
  std::printf("cold scan:   median %.1f ms, %lu DLL loads per scan\n", c * 1000,
              static_cast<unsigned long>(coldLoads / rounds));
  std::printf("cached scan: median %.1f ms, %lu DLL loads per scan\n", k * 1000,
              static_cast<unsigned long>(cachedLoads / rounds));
  std::printf("cached / cold: %.3f (cold is %.1f times slower)\n", k / c, c / k);

  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench_%02d.vkx", i);
    DeleteFileA((folder + name).c_str());
  }
  RemoveDirectoryA(folder.c_str());
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidFixtures");
  return cachedLoads == 0 ? 0 : 1;
}
