// One CRW file of a collected folder: its bytes and properties, read from
// disk on first use and kept while the picture lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "develop/pssdk/ciff/CrwProperties.h"

class CrwPictureFile {
 public:
  explicit CrwPictureFile(std::string path) : path_(std::move(path)) {}
  CrwPictureFile(const CrwPictureFile&) = delete;
  CrwPictureFile& operator=(const CrwPictureFile&) = delete;

  const std::string& Path() const { return path_; }
  // Throws psCException 0x3000050 when the file cannot be read or parsed.
  const CrwProperties& Properties();
  const std::vector<uint8_t>& Bytes();

  // The first bytes of a file, enough to tell a CIFF container.
  static bool LooksLikeCrw(const std::string& path);

 private:
  void Load();

  std::string path_;
  enum class State { Unread, Loaded, Failed } state_ = State::Unread;
  std::vector<uint8_t> bytes_;
  CrwProperties props_;
};
