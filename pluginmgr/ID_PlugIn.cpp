/*
 * Wraps decoder entry points as typed methods: each packs its arguments into 32-bit words in
 * parameter order and hands them to Call with the entry's index. OpenImage and CloseImage also
 * keep the host's quarantine in step with the images that are open. HandlesExtension works from
 * the plug-in's info record instead.
 */
#include "pluginmgr/ID_PlugIn.h"

#include "pluginmgr/InfoRecord.h"
#include "pluginmgr/PlugInHost.h"
#include "pluginmgr/Quarantine.h"

namespace {

uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

ID_PlugIn::ID_PlugIn(PlugInHost* host) : PlugIn(kDecoderKind, host) {}

ID_PlugIn::~ID_PlugIn() {}

int32_t ID_PlugIn::OpenImage(const IdpOpenInfo* open, IdpImage** image) {
  Quarantine* quarantine = Host().GetQuarantine();
  // Checked before Call, so a quarantined file never reaches the decoder's open entry. Without a
  // quarantine object no file is refused.
  if (quarantine && quarantine->IsQuarantined(open)) return kQuarantined;
  const uint32_t args[] = {Arg(open), Arg(image)};
  int32_t result = Call(kOpenImage, Mode::Normal, nullptr, args, 2);
  // Tracking needs the handle the plug-in has just stored, so it follows the call and requires a
  // result of exactly 0.
  if (result == 0 && quarantine && image) quarantine->TrackImage(*image, open);
  return result;
}

int32_t ID_PlugIn::CloseImage(IdpImage* image) {
  const uint32_t args[] = {Arg(image)};
  int32_t result = Call(kCloseImage, Mode::Normal, image, args, 1);
  Quarantine* quarantine = Host().GetQuarantine();
  if (result != kMissing && quarantine) quarantine->ForgetImage(image);
  return result;
}

int32_t ID_PlugIn::GetImageInfo(IdpImage* image, IdpImageInfo* info) {
  const uint32_t args[] = {Arg(image), Arg(info)};
  return Call(kGetImageInfo, Mode::Normal, image, args, 2);
}

int32_t ID_PlugIn::GetPageInfo(IdpImage* image, int32_t page, IdpPageInfo* info) {
  const uint32_t args[] = {Arg(image), uint32_t(page), Arg(info)};
  return Call(kGetPageInfo, Mode::Normal, image, args, 3);
}

int32_t ID_PlugIn::PageDecode(IdpImage* image, IdpDecodeRequest* request, IdpDecodeResult* result) {
  const uint32_t args[] = {Arg(image), Arg(request), Arg(result)};
  return Call(kPageDecode, Mode::Normal, image, args, 3);
}

int32_t ID_PlugIn::PageDecodeStop(IdpImage* image) {
  const uint32_t args[] = {Arg(image)};
  return Call(kPageDecodeStop, Mode::Normal, image, args, 1);
}

bool ID_PlugIn::HandlesExtension(const char* ext) const {
  const IdpPlugInInfo* info = Info();
  if (!info || !ext) return false;
  for (uint32_t i = 0; i < info_record::RecordCount(kDecoderKind, info); ++i) {
    const char* list = static_cast<const char*>(
        info_record::PtrAt(info_record::RecordAt(kDecoderKind, info, i), 56));
    if (!list) continue;
    // Entries lie end to end and an empty one ends the list: "crw\0cr2\0\0" is stepped through at
    // offsets 0 and 4, stopping at 8.
    for (const char* entry = list; *entry; entry += lstrlenA(entry) + 1)
      if (lstrcmpiA(entry, ext) == 0) return true;
  }
  return false;
}
