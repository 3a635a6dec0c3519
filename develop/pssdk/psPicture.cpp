/*
 * Wraps one CRW file as a picture and copies its parsed properties into two fixed-layout records.
 * Both getters run Parse, which fills both records together on the first call and returns at once
 * afterwards. The references they return point at members, so they stay valid only while the
 * picture lives.
 */
#include "develop/pssdk/psPicture.h"

#include "develop/pssdk/CrwPictureFile.h"
#include "develop/pssdk/SdkText.h"

psPicture::psPicture(const std::filesystem::path& path) : file_(new CrwPictureFile(path)) {
  views_.Add(psFullViewFile(*file_));
}

psPicture::psPicture(const std::filesystem::path& path, ByteView held)
    : file_(new CrwPictureFile(path, held)) {
  views_.Add(psFullViewFile(*file_));
}

// Defined here because deleting through unique_ptr needs the complete CrwPictureFile, which the
// header only forward-declares.
psPicture::~psPicture() = default;

const std::filesystem::path& psPicture::Path() const { return file_->Path(); }

void psPicture::Parse() {
  if (parsed_) return;
  const CrwProperties& p = file_->Properties();
  pictureProps_.time = p.time;
  pictureProps_.zoneSeconds = p.hasZone ? p.zoneSeconds : 0;
  CopyTextField(pictureProps_.owner, p.owner);
  CopyTextField(pictureProps_.firmware, p.firmware);
  shotProps_.aperture = p.aperture;
  shotProps_.exposureTime = p.exposureTime;
  shotProps_.isoSpeed = p.isoSpeed;
  shotProps_.flash = FlashValue(p);
  shotProps_.fNumber = p.fNumber;
  shotProps_.exposureTaken = p.actualExposureTime;
  shotProps_.isoSpeedUsed = p.usedIsoSpeed;
  shotProps_.focalLength = p.focalLength;
  shotProps_.focalUnits = p.focalUnits ? p.focalUnits : 1;
  shotProps_.whiteBalance = p.hasWhiteBalanceMode ? p.whiteBalanceMode : int16_t(-1);
  // Set last: if Properties() throws, the picture stays unparsed and the next getter tries again.
  parsed_ = true;
}

const psPictureProps& psPicture::GetPictureProps() {
  Parse();
  return pictureProps_;
}

const psShotProps& psPicture::GetShotProps() {
  Parse();
  return shotProps_;
}
