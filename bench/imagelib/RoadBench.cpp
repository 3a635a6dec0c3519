// Times one page decode of a CRW file through Korvid.vkx's exports, in one
// process: the preview road (mode 1) against the development road (mode 2),
// each at a browsing size and at the full size.
//   imagelib_road_bench FILE.crw [browseW browseH]   (default 800 x 600)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interface/IdpInterface.h"

namespace {
const char kCompany[] = "Korvid Bench";
const char kProduct[] = "Roads";

struct Exports {
  IDP_InitFn init;
  IDP_OpenImageFn open;
  IDP_CloseImageFn close;
  IDP_GetImageInfoFn imageInfo;
  IDP_PageDecodeFn decode;
};

// The whole file is in memory from the start.
int32_t ReadAll(void* context, uint32_t wanted, uint32_t* available) {
  const uint32_t size = *static_cast<const uint32_t*>(context);
  if (available) *available = size;
  return wanted <= size;
}

template <class F>
F Bind(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

void SetMode(const Exports& x, DWORD mode) {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvid Bench\\Roads\\Plugins\\Korvid", 0, nullptr,
                  0, KEY_WRITE, nullptr, &key, nullptr);
  RegSetValueExA(key, "JpegDecoding", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                 sizeof mode);
  RegCloseKey(key);
  IdpInitInfo init = {};
  std::strcpy(init.companyName, kCompany);
  std::strcpy(init.productName, kProduct);
  x.init(&init);
}

// Seconds for one decode (best of runs) on a freshly opened and staged image.
double TimeDecode(const Exports& x, const std::vector<uint8_t>& bytes, uint32_t w, uint32_t h,
                  int runs, uint32_t* gotW, uint32_t* gotH) {
  IdpOpenInfo open = {};
  open.fileName = "bench.crw";
  open.data = bytes.data();
  open.dataSize = uint32_t(bytes.size());
  open.readCallback = ReadAll;
  open.callbackContext = &open.dataSize;
  IdpImage* image = nullptr;
  if (x.open(&open, &image) != 0) return -1;
  IdpImageInfo info = {};
  x.imageInfo(image, &info);
  if (!w) w = info.width;
  if (!h) h = info.height;
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    IdpDecodeRequest request = {};
    request.wantedWidth = w;
    request.wantedHeight = h;
    request.one = 1;
    IdpDecodeResult result = {};
    auto t = std::chrono::steady_clock::now();
    int32_t r = x.decode(image, &request, &result);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    if (r != 0) s = -1;
    if (result.bitmap) {
      const BITMAPINFOHEADER* bih = static_cast<const BITMAPINFOHEADER*>(GlobalLock(result.bitmap));
      *gotW = uint32_t(bih->biWidth);
      *gotH = uint32_t(bih->biHeight);
      GlobalUnlock(result.bitmap);
      GlobalFree(result.bitmap);
    }
    if (s >= 0 && s < best) best = s;
  }
  x.close(image);
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: imagelib_road_bench FILE.crw [browseW browseH]\n");
    return 2;
  }
  const uint32_t bw = argc > 3 ? uint32_t(atoi(argv[2])) : 800,
                 bh = argc > 3 ? uint32_t(atoi(argv[3])) : 600;
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(f);
  HMODULE korvid = LoadLibraryA(KORVID_PLUGIN_DIR "/Korvid.vkx");
  if (!korvid) return 1;
  Exports x = {Bind<IDP_InitFn>(korvid, "IDP_Init"), Bind<IDP_OpenImageFn>(korvid, "IDP_OpenImage"),
               Bind<IDP_CloseImageFn>(korvid, "IDP_CloseImage"),
               Bind<IDP_GetImageInfoFn>(korvid, "IDP_GetImageInfo"),
               Bind<IDP_PageDecodeFn>(korvid, "IDP_PageDecode")};
  const struct {
    DWORD mode;
    const char* road;
  } roads[] = {{1, "preview (mode 1)"}, {2, "development (mode 2)"}};
  bool previewMeasured = true;
  for (const auto& r : roads) {
    // Set before each open: the image takes the mode it finds then.
    SetMode(x, r.mode);
    uint32_t w = 0, h = 0;
    double browse = TimeDecode(x, bytes, bw, bh, 3, &w, &h);
    std::printf("%-22s %ux%u request: %.3f s (%u x %u)\n", r.road, bw, bh, browse, w, h);
    // The preview road keeps the standard decoder loaded; without it mode 1
    // develops like mode 2, and its figures say nothing of the preview.
    if (r.mode == 1 && !GetModuleHandleA("IDE_VelkorStd.vkx")) previewMeasured = false;
    SetMode(x, r.mode);
    double full = TimeDecode(x, bytes, 0, 0, 3, &w, &h);
    std::printf("%-22s full-size request: %.3f s (%u x %u)\n", r.road, full, w, h);
  }
  if (!previewMeasured) {
    std::printf(
        "NOTE: the preview road was closed (no usable standard decoder plug-in): the mode 1 lines\n"
        "      measured development, not the preview.\n");
    return 3;
  }
  std::printf("roads checked: mode 1 went through the preview road, mode 2 through development\n");
  return 0;
}
