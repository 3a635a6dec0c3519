// One CRW file of a collected folder: its bytes and properties, read from
// disk on first use and kept while the picture lives, or parsed from bytes
// of the file that its collector already holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "develop/pssdk/ciff/CrwProperties.h"

class CrwPictureFile {
 public:
  explicit CrwPictureFile(std::filesystem::path path) : path_(std::move(path)) {}
  // held: the file's content, kept alive by the caller while this lives.
  CrwPictureFile(std::filesystem::path path, ByteView held)
      : path_(std::move(path)), held_(held), borrowed_(true) {}
  CrwPictureFile(const CrwPictureFile&) = delete;
  CrwPictureFile& operator=(const CrwPictureFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Throws psCException 0x3000050 when the file cannot be read or parsed.
  const CrwProperties& Properties();
  ByteView Bytes();

  // The first bytes of a file, enough to tell a CIFF container.
  static bool LooksLikeCrw(const std::filesystem::path& path);
  static bool LooksLikeCrw(ByteView head);

 private:
  void Load();

  // Kept as a path, not a narrow string: on Windows a narrow string of it is
  // UTF-8, which the ANSI file functions would misread.
  std::filesystem::path path_;
  enum class State { Unread, Loaded, Failed } state_ = State::Unread;
  std::vector<uint8_t> bytes_;
  ByteView held_;
  bool borrowed_ = false;
  CrwProperties props_;
};
