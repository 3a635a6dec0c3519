// Small CRW fixtures and a scratch folder for the SDK stand-in's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/crwgen/CrwGenerator.h"

#ifdef _WIN32
#include <process.h>
inline int ProcessNumber() { return _getpid(); }
#else
#include <unistd.h>
inline int ProcessNumber() { return int(getpid()); }
#endif

// An unknown camera: generic raw layout, small enough to develop quickly.
inline CrwSpec SmallSpec(ByteView::Order order = ByteView::Order::Little) {
  CrwSpec spec;
  spec.model = "Canon Test Camera";
  spec.width = 96;
  spec.height = 64;
  spec.order = order;
  return spec;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed afterwards.
// Named after the process too: several checkouts may run these tests at once.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() /
            ("korvid_pssdk_" + name + "_" + std::to_string(ProcessNumber()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};
