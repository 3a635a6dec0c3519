// Generated CRW files in a scratch folder, and what the SDK stand-in
// develops from them when asked directly.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

#include "develop/pssdk/psHost.h"
#include "develop/pssdk/psPictureArray.h"
#include "develop/pssdk/pslImageMemoryStream.h"
#include "tools/crwgen/CrwGenerator.h"

// A scratch folder under the temporary path, removed with its files.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    std::string from = path_ + '\0';
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationA(&op);
  }
  const char* get() const { return path_.c_str(); }
  void Write(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ + "\\" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  std::string path_;
};

inline CrwSpec Spec600x400() {
  CrwSpec spec;
  spec.model = "Korvid Test Camera";  // generic raw layout at the asked size
  spec.width = 600;
  spec.height = 400;
  return spec;
}

// What the SDK develops when asked directly, without our stream.
inline std::vector<uint8_t> DevelopDirectly(const char* folder) {
  psHost host;
  psPictureArray pictures(host, folder, 1);
  pslImageMemoryStream stream(0, 0x10000);
  stream.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
  pictures.At(0).FullViewFiles().At(0).Develop(stream);
  return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Length());
}
