// One CRW file of a collected folder: its properties, read from disk on
// first use and kept while the picture lives, or parsed from bytes of the
// file that its collector already holds. Read from disk, the file stays open
// and its raw record in it: the decoder reads that in pieces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "develop/pssdk/ciff/CiffDocument.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "util/ByteSource.h"
#include "util/FileByteSource.h"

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
  // The raw record's bytes (empty when the file has none); throws as
  // Properties does. Reads that fail later throw psCException 0x3000050.
  const ByteSource& RawRecord();
  // The whole file, handed to write a piece at a time; throws as RawRecord.
  void CopyBytes(const std::function<void(const uint8_t* bytes, size_t size)>& write);

  // The first bytes of a file, enough to tell a CIFF container.
  static bool LooksLikeCrw(const std::filesystem::path& path);
  static bool LooksLikeCrw(ByteView head);

 private:
  void Load();
  bool ReadThroughFile();

  // Kept as a path, not a narrow string: on Windows a narrow string of it is
  // UTF-8, which the ANSI file functions would misread.
  std::filesystem::path path_;
  enum class State { Unread, Loaded, Failed } state_ = State::Unread;
  // Read through the file: it and the document the properties point into.
  std::unique_ptr<FileByteSource> file_;
  CiffDocument document_;
  std::unique_ptr<ByteSource> raw_;
  // Read whole, or held by the collector.
  std::vector<uint8_t> bytes_;
  ByteView held_;
  bool borrowed_ = false;
  CrwProperties props_;
};
