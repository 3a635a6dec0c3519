// Small CRW fixtures and a scratch folder for the SDK stand-in's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/crwgen/SyntheticScene.h"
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

// The scene of a camera's developed area as the recorded frame at its centre
// shows it: the pixels cut out, the regions moved and clipped along.
inline crwprocess::SyntheticScene SceneInFrame(uint32_t areaWidth, uint32_t areaHeight,
                                               uint32_t width, uint32_t height) {
  const crwprocess::SyntheticScene area = crwprocess::MakeSyntheticScene(areaWidth, areaHeight);
  const uint32_t left = (areaWidth - width) / 2, top = (areaHeight - height) / 2;
  crwprocess::SyntheticScene frame;
  frame.width = width;
  frame.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &area.rgb[(size_t(y + top) * areaWidth + left) * 3];
    frame.rgb.insert(frame.rgb.end(), row, row + size_t(width) * 3);
  }
  for (crwprocess::SceneRegion r : area.regions) {
    const uint32_t x0 = std::max(r.left, left), y0 = std::max(r.top, top);
    const uint32_t x1 = std::min(r.left + r.width, left + width),
                   y1 = std::min(r.top + r.height, top + height);
    if (x1 <= x0 || y1 <= y0) continue;
    r.left = x0 - left;
    r.top = y0 - top;
    r.width = x1 - x0;
    r.height = y1 - y0;
    frame.regions.push_back(r);
  }
  return frame;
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
