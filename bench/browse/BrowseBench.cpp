// Browsing a folder as a viewer does, through Korvid.vkx's exports in one
// process: for each CRW file open, stage (image information), decode at a
// browsing size, close. Decoding mode 3, so every request takes the preview
// road. Times come from the process's performance counter.
//   browse_bench.exe PLUGIN FOLDER [passes] [width height]
// Pass 0 warms up (the plug-in manager's bring-up, the file cache); the line
// of each file gives the median of the later passes, split by export.
//
// The records come from HostRecords.h, written from the interface's published
// layout, so that the bench shares no header with the plug-in.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "HostRecords.h"

namespace {

const char kCompany[] = "Korvid Bench";
const char kProduct[] = "Browse";

struct File {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t gotWidth = 0, gotHeight = 0;
  // Milliseconds per pass: open, image information (staging), decode, close.
  std::vector<double> open, stage, decode, close, total;
};

double Least(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: browse_bench PLUGIN FOLDER [passes] [width height]\n");
    return 2;
  }
  const int passes = argc > 3 ? std::max(2, atoi(argv[3])) : 21;
  const uint32_t wantW = argc > 5 ? uint32_t(atoi(argv[4])) : 400;
  const uint32_t wantH = argc > 5 ? uint32_t(atoi(argv[5])) : 300;

  std::vector<File> files;
  const std::string folder = argv[2];
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*.crw").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      File f;
      f.name = found.cFileName;
      if (ReadAll(folder + "\\" + f.name, f.bytes)) files.push_back(std::move(f));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  if (files.empty()) {
    std::fprintf(stderr, "no .crw files in %s\n", argv[2]);
    return 1;
  }

  HMODULE plugin = LoadLibraryA(argv[1]);
  if (!plugin) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  const InitFn init =
      reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "IDP_Init")));
  const OpenFn open =
      reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "IDP_OpenImage")));
  const CloseFn close =
      reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "IDP_CloseImage")));
  const ImageInfoFn info = reinterpret_cast<ImageInfoFn>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "IDP_GetImageInfo")));
  const DecodeFn decode =
      reinterpret_cast<DecodeFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "IDP_PageDecode")));
  if (!init || !open || !close || !info || !decode) return 1;

  // Mode 3, the default, stored as the dialog would; put back afterwards.
  const std::string keyPath =
      std::string("Software\\") + kCompany + "\\" + kProduct + "\\Plugins\\Korvid";
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    const DWORD mode = 3;
    RegSetValueExA(key, "JpegDecoding", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                   sizeof mode);
    RegCloseKey(key);
  }
  InitInfo initInfo = {};
  std::strcpy(initInfo.company, kCompany);
  std::strcpy(initInfo.product, kProduct);
  init(&initInfo);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  auto now = [] {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
  };
  auto ms = [&](LONGLONG a, LONGLONG b) {
    return 1000.0 * double(b - a) / double(frequency.QuadPart);
  };

  int failures = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (File& f : files) {
      OpenInfo o = {};
      o.fileName = f.name.c_str();
      o.data = f.bytes.data();
      o.dataSize = uint32_t(f.bytes.size());
      o.readCallback = AllThere;
      o.context = &o.dataSize;
      void* image = nullptr;
      const LONGLONG t0 = now();
      const int32_t opened = open(&o, &image);
      const LONGLONG t1 = now();
      ImageInfo ii = {};
      const int32_t staged = opened == 0 ? info(image, &ii) : -1;
      const LONGLONG t2 = now();
      DecodeRequest request = {};
      request.wantedWidth = wantW;
      request.wantedHeight = wantH;
      request.one = 1;
      DecodeResult result = {};
      const int32_t decoded = staged == 0 ? decode(image, &request, &result) : -1;
      const LONGLONG t3 = now();
      if (image) close(image);
      const LONGLONG t4 = now();
      if (result.bitmap) {
        if (const BITMAPINFOHEADER* h =
                static_cast<const BITMAPINFOHEADER*>(GlobalLock(result.bitmap))) {
          f.gotWidth = uint32_t(h->biWidth);
          f.gotHeight = uint32_t(h->biHeight);
          GlobalUnlock(result.bitmap);
        }
        GlobalFree(result.bitmap);
      }
      if (opened != 0 || staged != 0 || decoded != 0) {
        ++failures;
        std::fprintf(stderr, "%s: open %d, information %d, decode %d\n", f.name.c_str(),
                     int(opened), int(staged), int(decoded));
      }
      if (pass == 0) continue;
      f.open.push_back(ms(t0, t1));
      f.stage.push_back(ms(t1, t2));
      f.decode.push_back(ms(t2, t3));
      f.close.push_back(ms(t3, t4));
      f.total.push_back(ms(t0, t4));
    }
  }

  RegDeleteKeyA(HKEY_CURRENT_USER, keyPath.c_str());
  std::string parent = std::string("Software\\") + kCompany + "\\" + kProduct + "\\Plugins";
  RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str());
  parent = std::string("Software\\") + kCompany + "\\" + kProduct;
  RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str());
  parent = std::string("Software\\") + kCompany;
  RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str());

  // One line per file: name, bitmap size, median milliseconds of each
  // export and of the whole, then the least total of all passes.
  std::printf("# file result_size open stage decode close total least_total (ms, %d passes)\n",
              passes - 1);
  for (const File& f : files)
    std::printf("%s %ux%u %.3f %.3f %.3f %.3f %.3f %.3f\n", f.name.c_str(), f.gotWidth, f.gotHeight,
                Median(f.open), Median(f.stage), Median(f.decode), Median(f.close), Median(f.total),
                Least(f.total));
  FreeLibrary(plugin);
  return failures ? 1 : 0;
}
