// The ten entry points of the image-decoder interface, exported by plain name
// through Korvid.def.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/CrwImage.h"
#include "core/ExtensionTest.h"
#include "core/HelpTopic.h"
#include "core/ModuleState.h"
#include "core/SettingsDialog.h"
#include "pluginmgr/FaultGuard.h"
#include "preview/PreviewDecode.h"
#include "core/DecodingMode.h"
#include "resources/resource.h"

namespace {

const char kCrwText[] = "CRW";
// Extensions without the dot, each NUL-terminated, ended by an empty string.
const char kExtensionList[] = "CRW\0THM\0";

// Text that does not fit with its terminator is dropped whole and the field stays as it was: 4
// bytes can take "CRW", 3 cannot.
void CopyText(char* field, size_t fieldSize, const char* text) {
  size_t length = std::strlen(text);
  if (length >= fieldSize) return;
  std::memcpy(field, text, length + 1);
}

// Both records live in the module state because the host receives pointers to them, and the first
// record points to the second.
void FillInformationRecords(ModuleState& m) {
  IdpPlugInInfo& info = m.plugInInfo;
  info.reserved = 0;
  info.interfaceVersion = 100;
  info.iconIndex = 0;
  info.formatCount = 1;
  info.formats = &m.formatInfo;
  std::memset(info.name, 0, sizeof info.name);
  LoadStringA(m.module, IDS_PLUGIN_NAME, info.name, sizeof info.name);

  IdpFormatInfo& format = m.formatInfo;
  // Cleared first, so that a text CopyText drops leaves an empty string.
  std::memset(&format, 0, sizeof format);
  format.formatTag = kCrwFormatTag;
  CopyText(format.description, sizeof format.description, kCrwText);
  CopyText(format.shortName, sizeof format.shortName, kCrwText);
  CopyText(format.shortName2, sizeof format.shortName2, kCrwText);
  format.extensions = kExtensionList;
  format.attributes = 0x00E6DCF0;
  format.optionalText = nullptr;
}

// Gives the guard a plain function address to call. The callable itself arrives by pointer, since
// a capturing lambda has no such address.
template <typename Call>
int32_t __stdcall RunCall(Call* call, int32_t failure) {
  // C++ exceptions stop here, before the guard's frame.
  try {
    return (*call)();
  } catch (...) {
    return failure;
  }
}

// No exception leaves an export: memory running out gives the call's failure
// code, and so does a fault that got past every inner guard (a foreign
// decoder's, passed on because "HandleExceptions" is off).
template <typename Call>
int32_t Guarded(int32_t failure, Call call) {
  // Two 32-bit words in the order of RunCall's parameters. The callable stays in this frame, which
  // outlives the guarded call, so passing its address is enough.
  const uint32_t args[] = {uint32_t(reinterpret_cast<uintptr_t>(&call)), uint32_t(failure)};
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&RunCall<Call>), args, 2, true);
  return outcome.faulted ? failure : outcome.result;
}

}  // namespace

extern "C" {

// Must run before images are opened or metadata is read, as both refuse until the initialised flag
// is set. Without an init record the stored mode and the host's names are not loaded.
int32_t IDP_API IDP_Init(const IdpInitInfo* init) {
  ModuleState& m = Module();
  // Created before the flag is set, because staging an image takes this lock.
  m.stagingLock.Create();
  FillInformationRecords(m);
  m.initialised = true;
  if (init) {
    LoadDecodingMode(init->companyName, init->productName);
    // The plug-ins that the preview road loads get the host's names too.
    char company[sizeof init->companyName + 1] = {};
    // Each buffer is one byte longer than its field and zeroed, so a name that fills the field to
    // its last byte still ends in NUL.
    char product[sizeof init->productName + 1] = {};
    std::memcpy(company, init->companyName, sizeof init->companyName);
    std::memcpy(product, init->productName, sizeof init->productName);
    SetPreviewHostNames(company, product);
  }
  return IDP_OK;
}

int32_t IDP_API IDP_GetPlugInInfo(IdpPlugInInfo** info) {
  *info = &Module().plugInInfo;
  return IDP_OK;
}

int32_t IDP_API IDP_ShowPlugInDialog(HWND parent) {
  ShowSettingsDialog(parent);
  return IDP_OK;
}

int32_t IDP_API IDP_OpenImage(const IdpOpenInfo* open, IdpImage** image) {
  ModuleState& m = Module();
  if (!m.initialised) return IDP_FAILED;
  // A host that gives no name skips this test, and the file's bytes alone decide.
  if (open->fileName && !HasCrwExtension(open->fileName)) return IDP_NOT_MINE;
  *image = nullptr;
  // Failures in here, memory running out included, are reported as a file of another format, and
  // the host's pointer stays null.
  return Guarded(IDP_NOT_MINE, [&] {
    // The image takes the mode as it stands at the open and keeps its own copy.
    CrwImage* created = CrwImage::Create(*open, m.decodingMode);
    if (!created) return int32_t(IDP_NOT_MINE);
    *image = created;
    return int32_t(IDP_OK);
  });
}

// A null image counts as closed, and the host gets IDP_OK whatever Delete does.
int32_t IDP_API IDP_CloseImage(IdpImage* image) {
  if (image) image->Delete();
  return IDP_OK;
}

int32_t IDP_API IDP_GetImageInfo(IdpImage* image, IdpImageInfo* info) {
  return Guarded(IDP_FAILED, [&] { return image->CallGetImageInfo(info); });
}

int32_t IDP_API IDP_GetPageInfo(IdpImage* image, int32_t page, IdpPageInfo* info) {
  // Page 0 is the only page, so any other number is refused without touching the image.
  if (page != 0) return IDP_BAD_PAGE;
  return Guarded(IDP_FAILED, [&] { return image->CallGetPageInfo(0, info); });
}

int32_t IDP_API IDP_PageDecode(IdpImage* image, IdpDecodeRequest* request,
                               IdpDecodeResult* result) {
  return Guarded(IDP_FAILED, [&] { return image->CallPageDecode(request, result); });
}

int32_t IDP_API IDP_Help(HWND parent, int32_t topic, uint32_t) {
  // The comma drops whatever the help call yields: a known topic gives IDP_OK even if no help
  // appeared.
  if (topic == 1) return ShowHelpTopic(30, parent), IDP_OK;
  if (topic == 2) return ShowHelpTopic(31, parent), IDP_OK;
  return IDP_FAILED;
}

int32_t IDP_API IDP_GetMetadata(IdpImage* image, int32_t page, IdpMetadataItem** list) {
  if (!Module().initialised) return IDP_FAILED;
  // The page goes through unchecked here, because CrwImage::GetMetadata refuses any but 0 itself.
  return Guarded(IDP_FAILED, [&] { return image->CallGetMetadata(page, list); });
}

}  // extern "C"
