#include "develop/pssdk/CrwPictureFile.h"

#include <fstream>
#include <limits>

#include "develop/pssdk/ciff/CiffDocument.h"
#include "develop/pssdk/psCException.h"

namespace {

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  // The SDK's records hold 32-bit offsets; larger files are not CRW files.
  if (size < 0 || uint64_t(size) > std::numeric_limits<uint32_t>::max()) return false;
  out.resize(size_t(size));
  in.seekg(0);
  // Fits: out.resize throws for more bytes than ptrdiff_t holds, and streamsize spans that.
  return size == 0 || bool(in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size)));
}

}  // namespace

bool CrwPictureFile::LooksLikeCrw(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[14] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  return CiffDocument::LooksLikeCiff(ByteView(head, sizeof head));
}

bool CrwPictureFile::LooksLikeCrw(ByteView head) { return CiffDocument::LooksLikeCiff(head); }

void CrwPictureFile::Load() {
  if (state_ == State::Loaded) return;
  if (state_ == State::Unread) {
    state_ = State::Failed;
    try {
      if (borrowed_ || ReadWhole(path_, bytes_)) {
        if (!borrowed_) held_ = ByteView(bytes_.data(), bytes_.size());
        props_ = ReadCrwProperties(held_);
        state_ = State::Loaded;
        return;
      }
    } catch (const psCException&) {
    } catch (const std::bad_alloc&) {
    }
    bytes_.clear();
    held_ = ByteView();
  }
  throw psCException(kPsPropertiesUnavailable, __FILE__, __LINE__);
}

const CrwProperties& CrwPictureFile::Properties() {
  Load();
  return props_;
}

ByteView CrwPictureFile::Bytes() {
  Load();
  return held_;
}
