// Opens a small CRW file many times through Korvid.vkx's exports (open,
// image information, one 100 x 100 decode, close) with a plug-in folder that
// lacks the standard decoder, and in the same run with the same folder plus
// the standard decoder as the peer. Prints, for both, the growth of the
// process's private memory over the opens and the road the decodes took.
//   pluginmgr_open_bench [opens] [Korvid.vkx]
#include <windows.h>
#include <psapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface/IdpInterface.h"
#include "tests/common/VelkorRegistryBackup.h"
#include "tools/crwgen/CrwGenerator.h"

namespace {

// Turns an absolute Unix path into its name on Wine's drive Z:, so /tmp/a.vkx becomes
// Z:\tmp\a.vkx. The leading slash is needed: without it the result would be relative to the
// current directory of that drive.
std::string Windows(const char* unixPath) {
  std::string path = "Z:";
  for (const char* p = unixPath; *p; ++p) path += (*p == '/') ? '\\' : *p;
  return path;
}

// Committed private memory (Wine reports it as PagefileUsage, PrivateUsage stays 0).
double PrivateMegabytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PagefileUsage) / (1024.0 * 1024.0);
}

// The whole file is in memory from the start.
int32_t ReadAll(void* context, uint32_t wanted, uint32_t* available) {
  // The context is the dataSize field of the open record that Run() fills in.
  const uint32_t size = *static_cast<const uint32_t*>(context);
  if (available) *available = size;
  return wanted <= size;
}

template <class F>
F Bind(HMODULE m, const char* name) {
  // The step through void* lets the generic pointer from GetProcAddress become F. Nothing checks
  // the signature, so F must match the export.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

struct Outcome {
  double growth = 0;  // MB over the measured opens
  // Passes sorted by the size of the bitmap they returned; previews and developments leave out the
  // warm-up.
  int previews = 0, developments = 0, failures = 0;
};

// Writes the folder setting before loading the DLL, so the plug-in cannot start with the previous
// run's folder, then repeats the open-to-close sequence and frees the DLL. The folder's contents
// must be in place before the call.
Outcome Run(const std::string& korvidPath, const std::string& folder,
            const std::vector<uint8_t>& crw, int opens) {
  SHSetValueA(HKEY_CURRENT_USER, "Software\\Velkor\\PlugIns", "PIFolder", REG_SZ, folder.c_str(),
              DWORD(folder.size() + 1));
  Outcome outcome;
  // With this flag the DLL's own dependencies are looked up in its folder instead of the
  // program's, which calls for a full path in korvidPath.
  HMODULE korvid = LoadLibraryExA(korvidPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!korvid) {
    outcome.failures = opens;
    return outcome;
  }
  auto init = Bind<IDP_InitFn>(korvid, "IDP_Init");
  auto open = Bind<IDP_OpenImageFn>(korvid, "IDP_OpenImage");
  auto info = Bind<IDP_GetImageInfoFn>(korvid, "IDP_GetImageInfo");
  auto decode = Bind<IDP_PageDecodeFn>(korvid, "IDP_PageDecode");
  auto close = Bind<IDP_CloseImageFn>(korvid, "IDP_CloseImage");
  // main() deletes the registry key named after these two strings, so change them there as well.
  IdpInitInfo names = {};
  std::strcpy(names.companyName, "Korvid Bench");
  std::strcpy(names.productName, "Opens");
  init(&names);
  double start = 0;
  // One-time allocations should fall into these passes. Without them a single 1 MB cache would
  // read as about 1 KB per open over 1000 opens.
  const int warmUp = 20;
  for (int i = 0; i < warmUp + opens; ++i) {
    // With 1000 opens i runs from 0 to 1019, and the baseline is taken at 20, before the first
    // measured open.
    if (i == warmUp) start = PrivateMegabytes();
    IdpOpenInfo record = {};
    record.fileName = "C:\\Pictures\\IMG_0001.CRW";
    record.data = crw.data();
    record.dataSize = uint32_t(crw.size());
    record.readCallback = ReadAll;
    // ReadAll reads the size through this pointer, so the record has to outlive the image; it
    // lasts until the end of the pass, after close().
    record.callbackContext = &record.dataSize;
    IdpImage* image = nullptr;
    if (open(&record, &image) != 0) {
      ++outcome.failures;
      continue;
    }
    IdpImageInfo imageInfo = {};
    // The values are not used; the call belongs to the sequence being measured.
    info(image, &imageInfo);
    IdpDecodeRequest request = {};
    request.wantedWidth = 100;
    request.wantedHeight = 100;
    request.one = 1;
    IdpDecodeResult result = {};
    if (decode(image, &request, &result) == 0 && result.bitmap) {
      const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(result.bitmap));
      // The picture is 96 x 64, so a bitmap of exactly 100 x 100 was fitted to the request, which
      // is taken as the mark of the preview road. Any other size counts as development.
      bool preview = h && h->biWidth == 100 && h->biHeight == 100;
      GlobalUnlock(result.bitmap);
      // The bitmap is the caller's to free. Kept, 100 x 100 pixels at 24 bits would add some 29 MB
      // over 1000 opens and pass for growth in the plug-in.
      GlobalFree(result.bitmap);
      if (i >= warmUp) ++(preview ? outcome.previews : outcome.developments);
    } else if (i >= warmUp) {
      ++outcome.failures;
    }
    close(image);
  }
  // Read before FreeLibrary, so memory the loaded plug-in still holds is counted.
  outcome.growth = PrivateMegabytes() - start;
  FreeLibrary(korvid);
  return outcome;
}

// Growth is in MB, hence the factor 1024: 2 MB over 1000 opens prints as 2.0 KB per open. opens
// must not be zero.
void Report(const char* what, const Outcome& o, int opens) {
  std::printf(
      "%-38s +%.2f MB over %d opens (%.1f KB per open); roads: %d preview, %d development, %d "
      "failed\n",
      what, o.growth, opens, o.growth * 1024.0 / opens, o.previews, o.developments, o.failures);
}

}  // namespace

int main(int argc, char** argv) {
  int opens = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::string korvidPath = argc > 2 ? argv[2] : Windows(KORVID_PLUGIN_DIR "/Korvid.vkx");
  VelkorRegistryBackup backup;  // "PIFolder" is pointed at folders deleted below

  CrwSpec spec;
  spec.model = "Korvid Test Camera";
  // Keep this size different from the 100 x 100 request, because Run() tells the roads apart by
  // the bitmap's size.
  spec.width = 96;
  spec.height = 64;
  std::vector<uint8_t> crw = GenerateCrw(spec);

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "pimopens\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string fixture = Windows(KORVID_FIXTURE_PLUGIN_DIR "/dec_alpha.vkx");
  // Every file copied into the folder is listed here, since RemoveDirectoryA only removes an empty
  // directory.
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "open_%02d.vkx", i);
    files.push_back(folder + name);
    CopyFileA(fixture.c_str(), files.back().c_str(), FALSE);
  }

  // This run has to come first: the standard decoder is then added to the same folder for the
  // peer.
  Outcome without = Run(korvidPath, folder, crw, opens);
  std::string standard = folder + "IDE_VelkorStd.vkx";
  CopyFileA(Windows(KORVID_PLUGIN_DIR "/IDE_VelkorStd.vkx").c_str(), standard.c_str(), FALSE);
  files.push_back(standard);
  Outcome with = Run(korvidPath, folder, crw, opens);

  std::printf("Korvid: %s\n", korvidPath.c_str());
  Report("folder without the standard decoder:", without, opens);
  Report("same folder with it (peer):", with, opens);
  for (const std::string& f : files) DeleteFileA(f.c_str());
  RemoveDirectoryA(folder.c_str());
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidFixtures");
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Korvid Bench\\Opens");
  // The peer must take the preview road in every measured pass: 999 previews out of 1000 already
  // give exit code 3.
  bool roadsAsMeant = without.previews == 0 && with.previews == opens;
  if (!roadsAsMeant)
    std::printf("NOTE: the roads were not the ones meant (development without, preview with)\n");
  return roadsAsMeant ? 0 : 3;
}
