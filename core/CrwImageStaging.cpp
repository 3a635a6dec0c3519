// Staging: the file's bytes written into a private workspace folder, where
// the SDK collects and parses them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/CrwImage.h"
#include "core/ModuleState.h"
#include "core/ShootingDate.h"
#include "core/TemporaryRoot.h"
#include "develop/pssdk/psHost.h"
#include "develop/pssdk/psPictureArray.h"
#include "preview/PreviewDecode.h"
#include "util/FreshFile.h"
#include "util/UniqueHandle.h"

namespace {

constexpr int kWorkspaceNumbers = 101;

// Copies a NUL-terminated field of at most N bytes when it is shorter than
// the destination; otherwise the destination stays empty.
template <size_t D, size_t N>
void CopyIfFits(char (&dest)[D], const char (&field)[N]) {
  size_t length = strnlen(field, N);
  if (length >= D || length == N) return;
  std::memcpy(dest, field, length);
  dest[length] = 0;
}

}  // namespace

constexpr char kStagedName[] = "Crw_9999.crw";

int32_t CrwImage::StageFile() {
  StagingLockGuard guard(Module().stagingLock);
  char root[MAX_PATH] = {};
  if (!KorvidTemporaryRoot(root, sizeof root)) return IDP_FAILED;
  if (!CreateWorkspace(root)) return IDP_FAILED;
  int written = std::snprintf(stagedPath_, sizeof stagedPath_, "%s\\%s", workspace_, kStagedName);
  bool ok = false;
  try {
    ok = written > 0 && size_t(written) < sizeof stagedPath_ && WriteStagedFile() &&
         ReadProperties();
  } catch (...) {
    // Memory ran out: a failed staging like any other, cleaned up below.
  }
  if (!ok) {
    // A failed attempt leaves nothing behind, so that retries cannot use up
    // the workspace numbers of every other image.
    if (stagedPath_[0]) DeleteFileA(stagedPath_);
    if (previewPath_[0]) DeleteFileA(previewPath_);
    claim_.Remove(workspace_);
    workspace_[0] = stagedPath_[0] = previewPath_[0] = 0;
    previewBytes_ = ByteView();
    return IDP_FAILED;
  }
  staged_ = 1;
  return IDP_OK;
}

bool CrwImage::CreateWorkspace(const char* root) {
  // Once every name is taken, the folders no live process holds are removed
  // and the names tried once more: a viewer that crashed must not leave the
  // next one refused. A live image's folder is never among them.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && RemoveDeadWorkspaces(root) == 0) break;
    for (int n = 0; n < kWorkspaceNumbers; ++n) {
      char name[MAX_PATH];
      int written = std::snprintf(name, sizeof name, "%s\\Temp_Korvid_76543_%d", root, n);
      if (written <= 0 || size_t(written) >= sizeof workspace_) return false;
      // Fails on a name that exists: concurrent and leftover workspaces are
      // skipped. The root is made only when missing, which saves a call per image.
      bool parentMissing = false;
      bool made = claim_.Create(name, &parentMissing);
      if (!made && parentMissing) {
        CreateDirectoryA(root, nullptr);
        made = claim_.Create(name, &parentMissing);
      }
      if (!made) continue;
      std::memcpy(workspace_, name, size_t(written) + 1);
      return true;
    }
  }
  return false;
}

// One create and one write. Not written through: the file is a scratch copy
// that lives only while the image is open, and waiting for the disk would
// cost more than the whole preview decode. The folder is new, so the name is
// normally free and the file is made without a truncation.
bool CrwImage::WriteStagedFile() {
  UniqueHandle file(CreateFreshFile(stagedPath_, 0));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), fileBytes_.get(), fileSize_, &written, nullptr) &&
         written == fileSize_;
}

bool CrwImage::ReadProperties() {
  try {
    psHost host;
    // The staged file is the one picture there and its bytes are ours: the
    // SDK parses them without listing the folder or reading the file back.
    psPictureArray pictures(host, workspace_, 1, kStagedName, fileBytes_.get(), fileSize_);
    if (pictures.Count() == 0) return false;
    psPicture& picture = pictures.At(0);
    psFullViewFileArray& views = pictures.First().FullViewFiles();
    psFullViewFile& view = views.At(0);
    const psFullViewProps& viewProps = view.GetFullViewProps();
    const psPictureProps& pictureProps = picture.GetPictureProps();
    const psShotProps& shotProps = picture.GetShotProps();
    CopyIfFits(cameraModel_, viewProps.model);
    CopyIfFits(ownerName_, pictureProps.owner);
    CopyIfFits(firmwareVersion_, pictureProps.firmware);
    FormatShootingDate(pictureProps.time, shootingDate_);
    xResolution_ = viewProps.xResolution;
    yResolution_ = viewProps.yResolution;
    apertureValue_ = shotProps.aperture;
    flashValue_ = shotProps.flash;
    exposureTime_ = shotProps.exposureTaken;
    fNumber_ = shotProps.fNumber;
    isoSpeed_ = shotProps.isoSpeedUsed;
    focalLength_ = shotProps.focalLength;
    focalUnits_ = shotProps.focalUnits ? shotProps.focalUnits : 1;
    whiteBalance_ = shotProps.whiteBalance;
    if (viewProps.rotationKnown) rotation_ = viewProps.rotation;
    if (views.Count() != 0) {
      width_ = viewProps.width;
      height_ = viewProps.height;
    }
  } catch (...) {
    // An SDK failure while reading ends the reading, not the staging: the
    // fields not yet set keep their empty values.
  }
  if (decodingMode_ == 1 || decodingMode_ == 3) ProbePreviewSize();
  pageFlags_ = 33;
  bitDepth_ = 24;
  channels_ = 3;
  return true;
}

// Without a preview decoder there is no preview size, and every page request
// takes the development road.
int CrwImage::ProbePreviewSize() {
  // The free function, not this member.
  DescribePreviewOwner(hostFileName_, fileBytes_.get(), fileSize_, &previewOwner_);
  return ::ProbePreviewSize(ByteView(fileBytes_.get(), fileSize_), stagedPath_, previewPath_,
                            &previewOwner_, &previewWidth_, &previewHeight_, &previewBytes_);
}
