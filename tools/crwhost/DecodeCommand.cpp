// crwhost decode FILE OUT [--size WxH] [--mode N]: one page decode as the
// viewer does it, with the viewer's window in front for the progress bar.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/crwhost/HostCommands.h"
#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/OpenedImage.h"
#include "tools/crwhost/PictureOutput.h"
#include "tools/crwhost/ViewerWindow.h"

namespace {

struct DecodeArgs {
  std::string file, out;
  uint32_t width = 0, height = 0;  // 0: the image's own size
  bool setMode = false;
  int mode = 0;
};

bool ParseArgs(const std::vector<std::string>& args, DecodeArgs* parsed) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    bool hasValue = i + 1 < args.size();
    if (args[i] == "--size" && hasValue) {
      unsigned w = 0, h = 0;
      if (std::sscanf(args[++i].c_str(), "%ux%u", &w, &h) != 2 || !w || !h) return false;
      parsed->width = w;
      parsed->height = h;
    } else if (args[i] == "--mode" && hasValue) {
      char* end = nullptr;
      parsed->mode = int(std::strtol(args[++i].c_str(), &end, 10));
      if (*end) return false;
      parsed->setMode = true;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return false;
  parsed->file = positional[0];
  parsed->out = positional[1];
  return true;
}

// Stores the mode under the host's key, as the plug-in's dialog would.
bool StoreMode(const HostOptions& options, int mode) {
  std::string path = "Software\\" + options.company + "\\" + options.product + "\\Plugins\\Korvid";
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  DWORD value = DWORD(mode);
  bool ok = RegSetValueExA(key, "JpegDecoding", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

int32_t ReinitPlugin(HostSession& session, const HostOptions& options) {
  IdpInitInfo init = {};
  std::strncpy(init.companyName, options.company.c_str(), sizeof init.companyName - 1);
  std::strncpy(init.productName, options.product.c_str(), sizeof init.productName - 1);
  return session.Plugin().Init(&init);
}

// The host owns the bitmap block it is handed.
class BlockGuard {
 public:
  explicit BlockGuard(HGLOBAL block) : block_(block) {}
  BlockGuard(const BlockGuard&) = delete;
  BlockGuard& operator=(const BlockGuard&) = delete;
  ~BlockGuard() {
    if (block_) GlobalFree(block_);
  }
  HGLOBAL get() const { return block_; }

 private:
  HGLOBAL block_;
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

bool SaveBlock(HGLOBAL block, const std::string& out) {
  const uint8_t* dib = static_cast<const uint8_t*>(GlobalLock(block));
  if (!dib) {
    std::fprintf(stderr, "crwhost: cannot lock the bitmap block\n");
    return false;
  }
  std::string error;
  bool ok = WritePackedDib(dib, uint32_t(GlobalSize(block)), out, &error);
  GlobalUnlock(block);
  if (!ok) std::fprintf(stderr, "crwhost: %s\n", error.c_str());
  return ok;
}

}  // namespace

int RunDecode(HostSession& session, HostOptions& options, const std::vector<std::string>& args) {
  DecodeArgs parsed;
  if (!ParseArgs(args, &parsed)) {
    std::fprintf(stderr, "usage: crwhost decode FILE OUT [--size WxH] [--mode N]\n");
    return 2;
  }
  if (parsed.setMode) {
    if (!StoreMode(options, parsed.mode)) std::fprintf(stderr, "crwhost: cannot store the mode\n");
    ReinitPlugin(session, options);  // the plug-in reads the mode at IDP_Init
  }
  DecoderPlugin& plugin = session.Plugin();
  HostFile file;
  OpenedImage image(plugin, OpenFileImage(plugin, parsed.file, file));
  if (!image.get()) return 1;
  IdpImage* handle = image.get();
  IdpImageInfo info = {};
  int32_t result = plugin.GetImageInfo(handle, &info);
  if (result != IDP_OK) {
    std::printf("image information: %d\n", int(result));
    return 1;
  }
  IdpDecodeRequest request = {};
  request.wantedWidth = parsed.width ? parsed.width : info.width;
  request.wantedHeight = parsed.height ? parsed.height : info.height;
  request.one = 1;
  IdpDecodeResult decoded = {};

  LARGE_INTEGER start, end;
  {
    ViewerWindow viewer(parsed.file);
    QueryPerformanceCounter(&start);
    result = plugin.PageDecode(handle, &request, &decoded);
    QueryPerformanceCounter(&end);
  }
  BlockGuard block(reinterpret_cast<HGLOBAL>(decoded.bitmap));
  std::printf("decode: %u x %u asked, result %d%s, %.3f s\n", request.wantedWidth, request.wantedHeight,
              int(result), result == IDP_CANCELLED ? " (cancelled)" : "", Seconds(start, end));
  if (result != IDP_OK) return 1;
  if (!block.get()) {
    std::fprintf(stderr, "crwhost: no bitmap came back\n");
    return 1;
  }
  const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block.get()));
  if (header) {
    std::printf("bitmap: %ld x %ld, %u bits, %lu bytes\n", long(header->biWidth), long(header->biHeight),
                unsigned(header->biBitCount), static_cast<unsigned long>(GlobalSize(block.get())));
    GlobalUnlock(block.get());
  }
  if (!SaveBlock(block.get(), parsed.out)) return 1;
  std::printf("written: %s\n", parsed.out.c_str());
  return 0;
}
