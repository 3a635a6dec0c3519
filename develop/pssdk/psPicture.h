// One picture of a collected folder.
#pragma once

#include <filesystem>
#include <memory>

#include "develop/pssdk/psFullViewFileArray.h"
#include "develop/pssdk/psPictureProps.h"
#include "develop/pssdk/psShotProps.h"
#include "util/ByteView.h"

class CrwPictureFile;

class psPicture {
 public:
  explicit psPicture(const std::filesystem::path& path);
  // The file's content already in memory, kept alive by the caller.
  psPicture(const std::filesystem::path& path, ByteView held);
  ~psPicture();
  psPicture(const psPicture&) = delete;
  psPicture& operator=(const psPicture&) = delete;

  const std::filesystem::path& Path() const;
  // Parsed from the file on first use; throw psCException 0x3000050 when
  // the file cannot be read or parsed.
  const psPictureProps& GetPictureProps();
  const psShotProps& GetShotProps();
  psFullViewFileArray& FullViewFiles() { return views_; }

 private:
  void Parse();

  std::unique_ptr<CrwPictureFile> file_;
  psFullViewFileArray views_;
  bool parsed_ = false;
  alignas(4) psPictureProps pictureProps_{};
  alignas(4) psShotProps shotProps_{};
};
