/*
 * Loads a CRW file once, on first use, and serves its properties, raw record and bytes from the
 * result. Load first parses through the open file, leaving the raw record on disk where it can; if
 * that fails, it reads the whole file and parses the bytes. Bytes held by the collector go
 * straight to parsing. After a successful Load, a null file_ means that the content is in held_.
 */
#include "develop/pssdk/CrwPictureFile.h"

#include <algorithm>
#include <limits>

#include "develop/pssdk/ciff/CiffTags.h"
#include "develop/pssdk/psCException.h"

namespace {

// The SDK's records hold 32-bit offsets; larger files are not CRW files.
bool SizeFits(uint64_t size) { return size <= std::numeric_limits<uint32_t>::max(); }

bool ReadWhole(const FileByteSource& file, std::vector<uint8_t>& out) {
  // The size is tested before the resize, so that an oversized file costs no memory.
  if (!file.isOpen() || !SizeFits(file.size())) return false;
  out.resize(size_t(file.size()));
  return file.Read(0, out.size(), out.data());
}

// A piece of the file read when it is asked for, or the failure the SDK
// gives for a file it cannot read.
class FileRange : public ByteSourceRange {
 public:
  using ByteSourceRange::ByteSourceRange;
  bool Read(uint64_t offset, size_t length, uint8_t* out) const override {
    // A failed read becomes an exception, so a decoder that ignores the result cannot go on with
    // unread bytes.
    if (!ByteSourceRange::Read(offset, length, out))
      throw psCException(kPsPropertiesUnavailable, __FILE__, __LINE__);
    return true;
  }
};

}  // namespace

bool CrwPictureFile::LooksLikeCrw(const std::filesystem::path& path) {
  const FileByteSource file(path);
  uint8_t head[14] = {};
  if (!file.Read(0, sizeof head, head)) return false;
  return CiffDocument::LooksLikeCiff(ByteView(head, sizeof head));
}

bool CrwPictureFile::LooksLikeCrw(ByteView head) { return CiffDocument::LooksLikeCiff(head); }

// The container without the raw record's bytes. False when that cannot be
// done; reading the file whole then decides what the file gives.
bool CrwPictureFile::ReadThroughFile() {
  std::unique_ptr<FileByteSource> file(new FileByteSource(path_));
  if (!file->isOpen() || !SizeFits(file->size())) return false;
  try {
    CiffDocument document = CiffDocument::Parse(*file, ciff::kRawData);
    props_ = ReadCrwProperties(document);
    document_ = std::move(document);
  } catch (const psCException&) {
    return false;
  }
  if (props_.rawFileLength)
    raw_.reset(new FileRange(*file, props_.rawFileOffset, props_.rawFileLength));
  else
    raw_.reset(new ByteViewSource(props_.raw));
  // Moving the pointer changes only the owner: the file object stays at its address, so the range
  // built on it above remains valid.
  file_ = std::move(file);
  return true;
}

void CrwPictureFile::Load() {
  if (state_ == State::Loaded) return;
  if (state_ == State::Unread) {
    // Set before the work, so that whichever way the attempt fails, later calls throw at once and
    // never read the file again. Running out of memory counts as such a failure too.
    state_ = State::Failed;
    try {
      if (!borrowed_ && ReadThroughFile()) {
        state_ = State::Loaded;
        return;
      }
      if (borrowed_ || ReadWhole(FileByteSource(path_), bytes_)) {
        if (!borrowed_) held_ = ByteView(bytes_.data(), bytes_.size());
        props_ = ReadCrwProperties(held_);
        raw_.reset(new ByteViewSource(props_.raw));
        state_ = State::Loaded;
        return;
      }
    } catch (const psCException&) {
    } catch (const std::bad_alloc&) {
    }
    // Drops what a half-done attempt left behind; props_ may keep old values, but Properties
    // throws before it could return them.
    file_.reset();
    document_ = CiffDocument();
    raw_.reset();
    bytes_.clear();
    held_ = ByteView();
  }
  throw psCException(kPsPropertiesUnavailable, __FILE__, __LINE__);
}

const CrwProperties& CrwPictureFile::Properties() {
  Load();
  return props_;
}

const ByteSource& CrwPictureFile::RawRecord() {
  Load();
  return *raw_;
}

void CrwPictureFile::CopyBytes(const std::function<void(const uint8_t*, size_t)>& write) {
  Load();
  constexpr size_t kPiece = 1u << 20;
  if (!file_) {
    for (size_t at = 0; at < held_.size(); at += kPiece)
      write(held_.data() + at, std::min(kPiece, held_.size() - at));
    return;
  }
  // One buffer serves all pieces, so write must use or copy the bytes before it returns. A file of
  // 2.5 MiB goes out as 1, 1 and 0.5 MiB.
  std::vector<uint8_t> piece(size_t(std::min<uint64_t>(kPiece, file_->size())));
  for (uint64_t at = 0; at < file_->size(); at += kPiece) {
    const size_t n = size_t(std::min<uint64_t>(kPiece, file_->size() - at));
    if (!file_->Read(at, n, piece.data()))
      throw psCException(kPsPropertiesUnavailable, __FILE__, __LINE__);
    write(piece.data(), n);
  }
}
