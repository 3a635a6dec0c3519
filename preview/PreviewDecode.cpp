#include "preview/PreviewDecode.h"

#include <cstring>
#include <memory>

#include "imagelib/DecodeParams.h"
#include "imagelib/FilterKernel.h"
#include "imagelib/ImageSource.h"
#include "imagelib/PackedDib.h"
#include "imagelib/Resampler.h"
#include "pluginmgr/FaultGuard.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/PlugInManager.h"
#include "pluginmgr/QuarantineStandIn.h"
#include "preview/CiffPreviewExtractor.h"
#include "util/PathString.h"
#include "util/UniqueFindHandle.h"

namespace {

uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void Mix(uint64_t& hash, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
}

// The owner's fingerprint, made only when the quarantine asks for it.
class OwnerKey final : public QuarantineKey {
 public:
  explicit OwnerKey(const PreviewOwner* owner) : owner_(owner) {}
  const char* Make() override {
    MakePreviewOwnerKey(*owner_, key_);
    return key_;
  }

 private:
  const PreviewOwner* owner_;
  char key_[kPreviewOwnerKeySize] = {};
};

Quarantine* QuarantineFor(PlugInManager* manager, const PreviewOwner* owner) {
  return manager && owner && PreviewOwnerHasKey(*owner) ? manager->GetQuarantine() : nullptr;
}

// The stand-in that makes the quarantine see the user's file in the preview.
struct OwnerStandIn {
  OwnerStandIn(PlugInManager* manager, const char* previewPath, const PreviewOwner* owner)
      : key(owner),
        scope(QuarantineFor(manager, owner), previewPath, &key,
              owner && owner->name[0] ? owner->name : GetFileNamePart(previewPath),
              owner && owner->userPath[0] ? owner->userPath : nullptr) {}
  OwnerKey key;
  QuarantineStandIn scope;
};

int32_t __stdcall DestroySource(ImageSource* source) {
  try {
    delete source;
  } catch (...) {
  }
  return 0;
}

// The image source lives outside the guarded call: when a decoder's fault
// passes through it ("HandleExceptions" off), closing it here still lets go
// of the decoder's image and the preview file, so the workspace can go.
struct SourceDeleter {
  void operator()(ImageSource* source) const {
    const uint32_t args[] = {Arg(source)};
    CallEntryPoint(reinterpret_cast<const void*>(&DestroySource), args, 1, true);
  }
};
using SourceOwner = std::unique_ptr<ImageSource, SourceDeleter>;

// The preview file's bytes come from memory when they are known: what the
// file holds, without a second trip through the file system.
ImageSource* SourceFor(const char* previewPath, ByteView bytes, PlugInManager* manager) {
  if (bytes.empty()) return new ImageSource(previewPath, manager);
  return new ImageSource(previewPath, bytes.data(), uint32_t(bytes.size()), manager);
}

}  // namespace

struct PreviewRoad::DecodeCall {
  ImageSource* source;
  uint32_t previewWidth, previewHeight;
  const IdpDecodeRequest* request;
  IdpDecodeResult* result;
};

PreviewRoad::PreviewRoad(PlugInManager* manager, HMODULE module)
    : manager_(manager), module_(module) {}

void PreviewRoad::SetHostNames(const char* company, const char* product) {
  CriticalSectionLock lock(bringUp_);
  if (company && *company) lstrcpynA(company_, company, sizeof company_);
  if (product && *product) lstrcpynA(product_, product, sizeof product_);
}

bool PreviewRoad::Ready() {
  if (InterlockedCompareExchange(&ready_, 0, 0) == 0) return false;
  // Disabled by failure handling: as good as absent.
  return standard_->IsEnabled();
}

// What a new bring-up would see: the folder chosen now and its plug-in files.
uint64_t PreviewRoad::FolderSignature() {
  char folder[MAX_PATH] = "";
  manager_->ResolveFolder(module_, folder);
  uint64_t hash = 14695981039346656037ull;
  Mix(hash, folder, std::strlen(folder));
  char pattern[MAX_PATH];
  if (!JoinPath(pattern, sizeof pattern, folder, "*.VKX")) return hash;
  WIN32_FIND_DATAA found;
  UniqueFindHandle search(FindFirstFileA(pattern, &found));
  if (!search) return hash;
  do {
    Mix(hash, found.cFileName, std::strlen(found.cFileName) + 1);
    Mix(hash, &found.nFileSizeLow, sizeof found.nFileSizeLow);
    Mix(hash, &found.ftLastWriteTime, sizeof found.ftLastWriteTime);
  } while (FindNextFileA(search.get(), &found));
  return hash;
}

int PreviewRoad::EnsurePlugInManager() {
  if (InterlockedCompareExchange(&ready_, 0, 0) != 0) return Ready() ? 1 : 0;
  CriticalSectionLock lock(bringUp_);
  // Brought up while this thread waited; once up, the tables stay as they are.
  if (InterlockedCompareExchange(&ready_, 0, 0) != 0) return Ready() ? 1 : 0;
  if (!manager_) return 0;
  uint64_t signature = FolderSignature();
  // The same folder as at the last failure fails the same way: no new scan.
  if (failedBefore_ && signature == failedSignature_) return 0;
  if (scanned_) manager_->ForgetPlugIns();
  const uint32_t args[] = {Arg(this)};
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&BringUpThunk), args, 1, true);
  if (!outcome.faulted && outcome.result == 1) {
    InterlockedExchange(&ready_, 1);
    return Ready() ? 1 : 0;
  }
  failedBefore_ = true;
  failedSignature_ = signature;
  return 0;
}

int32_t __stdcall PreviewRoad::BringUpThunk(PreviewRoad* self) {
  try {
    return self->BringUp();
  } catch (...) {
    return 0;
  }
}

int32_t PreviewRoad::BringUp() {
  ++bringUps_;
  scanned_ = true;
  PlugInManagerInit init = {module_, company_, product_, 1, 1};
  manager_->Init(init);
  manager_->ScanFolder(PlugInManager::kAllKinds);
  PlugIn* standard = manager_->FindPlugIn(kStandardDecoderFile, PlugInManager::kDecoders);
  if (manager_->LoadPlugInByFileName(kStandardDecoderFile, PlugInManager::kDecoders) != 0) return 0;
  standard_ = static_cast<ID_PlugIn*>(standard);
  return 1;
}

int PreviewRoad::ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath,
                                  const PreviewOwner* owner, uint32_t* width, uint32_t* height,
                                  ByteView* previewBytes) {
  if (previewBytes) *previewBytes = ByteView();
  if (!EnsurePlugInManager()) return 0;
  ByteView written;
  if (!ExtractCiffPreview(staged, stagedPath, previewPath, &written)) {
    *width = 0;
    *height = 0;
    return 0;
  }
  if (previewBytes) *previewBytes = written;
  OwnerStandIn standIn(manager_, previewPath, owner);
  SourceOwner source(SourceFor(previewPath, written, manager_));
  uint32_t size[2] = {0, 0};
  const uint32_t args[] = {Arg(source.get()), Arg(size)};
  // A fault the manager lets pass ends the probe without a size.
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&ProbeThunk), args, 2, true);
  bool measured = !outcome.faulted && outcome.result == 1 && size[0] > 0 && size[1] > 0;
  *width = measured ? size[0] : 0;
  *height = measured ? size[1] : 0;
  return 1;
}

int32_t __stdcall PreviewRoad::ProbeThunk(ImageSource* source, uint32_t* size) {
  try {
    return Probe(*source, size);
  } catch (...) {
    return 0;
  }
}

int32_t PreviewRoad::Probe(ImageSource& source, uint32_t* size) {
  const int32_t w = source.GetPageInfoWidth(0), h = source.GetPageInfoHeight(0);
  if (w <= 0 || h <= 0) return 1;
  size[0] = uint32_t(w);
  size[1] = uint32_t(h);
  return 1;
}

// The file and its size are the probe's: one opening of the file, and the
// decoder's bitmap goes on as a Dib, without a trip through GDI.
int32_t PreviewRoad::DecodePreview(const char* previewPath, const PreviewOwner* owner,
                                   uint32_t previewWidth, uint32_t previewHeight,
                                   const IdpDecodeRequest* request, IdpDecodeResult* result,
                                   ByteView previewBytes) {
  if (!request || !result || !previewPath || !previewPath[0]) return IDP_FAILED;
  if (!EnsurePlugInManager()) return IDP_FAILED;
  OwnerStandIn standIn(manager_, previewPath, owner);
  SourceOwner source(SourceFor(previewPath, previewBytes, manager_));
  DecodeCall call = {source.get(), previewWidth, previewHeight, request, result};
  const uint32_t args[] = {Arg(&call)};
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&DecodeThunk), args, 1, true);
  return outcome.faulted ? IDP_FAILED : outcome.result;
}

int32_t __stdcall PreviewRoad::DecodeThunk(DecodeCall* call) {
  try {
    return Decode(*call);
  } catch (...) {
    return IDP_FAILED;
  }
}

int32_t PreviewRoad::Decode(DecodeCall& call) {
  ImageSource& source = *call.source;
  const uint32_t previewWidth = call.previewWidth, previewHeight = call.previewHeight;
  DecodeParams params;
  params.maxWidth = int32_t(previewWidth);
  params.maxHeight = int32_t(previewHeight);
  params.keepDib = 1;
  if (!source.Decode(params)) return IDP_FAILED;
  std::unique_ptr<Dib> preview = source.TakePageDib(0);
  if (!preview) return IDP_FAILED;
  const uint32_t wantedW = call.request->wantedWidth, wantedH = call.request->wantedHeight;
  HGLOBAL packed;
  if (wantedH > previewHeight || wantedW > previewWidth) {
    // Resampled straight into the block the host gets, when it takes that form.
    std::unique_ptr<Dib> enlarged =
        Resample(*preview, wantedW, wantedH, kFilterLanczos3, nullptr, nullptr, &CreatePackedDib);
    if (!enlarged) return IDP_FAILED;
    packed = TakePackedDib(*enlarged);
    if (!packed) packed = ToPackedDib(*enlarged);
  } else {
    // Smaller requests get the whole preview; the host reduces it. Its
    // header states the pixel bytes, as a DIB section's always did. The
    // decoder's own block goes to the host when it has the packed form.
    preview->header()->biSizeImage = uint32_t(preview->pixelBytes());
    packed = TakePackedDib(*preview);
    if (!packed) packed = ToPackedDib(*preview);
  }
  if (!packed) return IDP_FAILED;
  call.result->bitmap = packed;
  return IDP_OK;
}

namespace {
PreviewRoad* g_road = nullptr;
}  // namespace

void BindPreviewRoad(PlugInManager* manager, HMODULE module) {
  UnbindPreviewRoad();
  g_road = new PreviewRoad(manager, module);
}

void UnbindPreviewRoad() {
  delete g_road;
  g_road = nullptr;
}

PreviewRoad* BoundPreviewRoad() { return g_road; }

void SetPreviewHostNames(const char* company, const char* product) {
  if (g_road) g_road->SetHostNames(company, product);
}

int EnsurePlugInManager() { return g_road ? g_road->EnsurePlugInManager() : 0; }

// Memory running out anywhere on the road makes it fail like any other
// failure: no preview size at staging, -1 at decode.
int ProbePreviewSize(ByteView staged, const char* stagedPath, char* previewPath,
                     const PreviewOwner* owner, uint32_t* width, uint32_t* height,
                     ByteView* previewBytes) {
  if (previewBytes) *previewBytes = ByteView();
  if (!g_road) return 0;
  try {
    return g_road->ProbePreviewSize(staged, stagedPath, previewPath, owner, width, height,
                                    previewBytes);
  } catch (...) {
    *width = 0;
    *height = 0;
    if (previewBytes) *previewBytes = ByteView();
    return 0;
  }
}

int32_t DecodePreview(const char* previewPath, const PreviewOwner* owner, uint32_t previewWidth,
                      uint32_t previewHeight, const IdpDecodeRequest* request,
                      IdpDecodeResult* result, ByteView previewBytes) {
  if (!g_road) return IDP_FAILED;
  try {
    return g_road->DecodePreview(previewPath, owner, previewWidth, previewHeight, request, result,
                                 previewBytes);
  } catch (...) {
    return IDP_FAILED;
  }
}
