// Records and entry points of the image-decoder plug-in interface.
// Host and plug-ins share these byte for byte on 32-bit Windows; the
// static_asserts pin every offset the host relies on.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#define IDP_API __stdcall
#else
#define IDP_API
#endif

// Pointers and handles are 32 bits on the target. Portable code that mirrors
// these records natively keeps them as u32 fields instead (see IDP_PTR).
#if defined(_WIN32) && !defined(_WIN64)
#define IDP_PTR(T) T
#else
#define IDP_PTR(T) uint32_t
#endif

enum IdpResult : int32_t {
  IDP_OK = 0,
  IDP_FAILED = -1,
  IDP_UNSUPPORTED = -4,
  IDP_NOT_MINE = -6,
  IDP_BAD_PAGE = -9,
  IDP_CANCELLED = -11,
};

// The host's read callback (C calling convention): make the first `wanted`
// bytes available, report how many are in *available, nonzero on success.
typedef int32_t (*IdpReadCallback)(void* context, uint32_t wanted, uint32_t* available);

#pragma pack(push, 1)

struct IdpInitInfo {
  uint32_t hostFlags;
  char companyName[40];
  char productName[36];
};
static_assert(offsetof(IdpInitInfo, companyName) == 4, "IdpInitInfo layout");
static_assert(offsetof(IdpInitInfo, productName) == 44, "IdpInitInfo layout");
static_assert(sizeof(IdpInitInfo) == 80, "IdpInitInfo layout");

struct IdpFormatInfo {
  uint32_t reserved0;
  uint32_t formatTag;
  char description[40];
  char shortName[8];
  IDP_PTR(const char*) extensions;
  char shortName2[8];
  uint32_t attributes;
  uint32_t reserved1;
  IDP_PTR(const char*) optionalText;
};
static_assert(offsetof(IdpFormatInfo, formatTag) == 4, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, description) == 8, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, shortName) == 48, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, extensions) == 56, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, shortName2) == 60, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, attributes) == 68, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, reserved1) == 72, "IdpFormatInfo layout");
static_assert(offsetof(IdpFormatInfo, optionalText) == 76, "IdpFormatInfo layout");
static_assert(sizeof(IdpFormatInfo) == 80, "IdpFormatInfo layout");

struct IdpPlugInInfo {
  uint32_t reserved;
  uint32_t interfaceVersion;
  char name[40];
  uint32_t iconIndex;
  uint32_t formatCount;
  IDP_PTR(IdpFormatInfo*) formats;
};
static_assert(offsetof(IdpPlugInInfo, interfaceVersion) == 4, "IdpPlugInInfo layout");
static_assert(offsetof(IdpPlugInInfo, name) == 8, "IdpPlugInInfo layout");
static_assert(offsetof(IdpPlugInInfo, iconIndex) == 48, "IdpPlugInInfo layout");
static_assert(offsetof(IdpPlugInInfo, formatCount) == 52, "IdpPlugInInfo layout");
static_assert(offsetof(IdpPlugInInfo, formats) == 56, "IdpPlugInInfo layout");
static_assert(sizeof(IdpPlugInInfo) == 60, "IdpPlugInInfo layout");

struct IdpOpenInfo {
  uint32_t flags;
  IDP_PTR(const char*) fileName;
  IDP_PTR(const uint8_t*) data;
  uint32_t dataSize;
  IDP_PTR(IdpReadCallback) readCallback;
  IDP_PTR(void*) callbackContext;
};
static_assert(offsetof(IdpOpenInfo, fileName) == 4, "IdpOpenInfo layout");
static_assert(offsetof(IdpOpenInfo, data) == 8, "IdpOpenInfo layout");
static_assert(offsetof(IdpOpenInfo, dataSize) == 12, "IdpOpenInfo layout");
static_assert(offsetof(IdpOpenInfo, readCallback) == 16, "IdpOpenInfo layout");
static_assert(offsetof(IdpOpenInfo, callbackContext) == 20, "IdpOpenInfo layout");
static_assert(sizeof(IdpOpenInfo) == 24, "IdpOpenInfo layout");

struct IdpImageInfo {
  uint32_t flags;
  uint32_t formatTag;
  uint32_t width;
  uint32_t height;
  uint32_t bitDepth;
  uint32_t channels;
  uint32_t pageCount;
};
static_assert(offsetof(IdpImageInfo, width) == 8, "IdpImageInfo layout");
static_assert(offsetof(IdpImageInfo, pageCount) == 24, "IdpImageInfo layout");
static_assert(sizeof(IdpImageInfo) == 28, "IdpImageInfo layout");

struct IdpPageInfo {
  uint32_t flags;
  uint32_t width;
  uint32_t height;
  uint32_t bitDepth;
  uint32_t channels;
  uint8_t more[44];
};
static_assert(offsetof(IdpPageInfo, width) == 4, "IdpPageInfo layout");
static_assert(offsetof(IdpPageInfo, channels) == 16, "IdpPageInfo layout");
static_assert(sizeof(IdpPageInfo) == 64, "IdpPageInfo layout");

struct IdpDecodeRequest {
  uint32_t zero0;
  uint32_t page;
  uint8_t zero1[16];
  uint32_t wantedWidth;
  uint32_t wantedHeight;
  uint32_t one;
  uint32_t callerParams[2];
};
static_assert(offsetof(IdpDecodeRequest, page) == 4, "IdpDecodeRequest layout");
static_assert(offsetof(IdpDecodeRequest, wantedWidth) == 24, "IdpDecodeRequest layout");
static_assert(offsetof(IdpDecodeRequest, wantedHeight) == 28, "IdpDecodeRequest layout");
static_assert(offsetof(IdpDecodeRequest, one) == 32, "IdpDecodeRequest layout");
static_assert(sizeof(IdpDecodeRequest) == 44, "IdpDecodeRequest layout");

struct IdpDecodeResult {
  uint32_t unused0;
  IDP_PTR(HGLOBAL) bitmap;
  IDP_PTR(HENHMETAFILE) metafile;
  uint8_t unused1[16];
};
static_assert(offsetof(IdpDecodeResult, bitmap) == 4, "IdpDecodeResult layout");
static_assert(offsetof(IdpDecodeResult, metafile) == 8, "IdpDecodeResult layout");
static_assert(sizeof(IdpDecodeResult) == 28, "IdpDecodeResult layout");

struct IdpMetadataItem {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // pointer to the value bytes, or a single SHORT in the low 16 bits
  IDP_PTR(IdpMetadataItem*) next;
};
static_assert(offsetof(IdpMetadataItem, type) == 2, "IdpMetadataItem layout");
static_assert(offsetof(IdpMetadataItem, count) == 4, "IdpMetadataItem layout");
static_assert(offsetof(IdpMetadataItem, value) == 8, "IdpMetadataItem layout");
static_assert(offsetof(IdpMetadataItem, next) == 12, "IdpMetadataItem layout");
static_assert(sizeof(IdpMetadataItem) == 16, "IdpMetadataItem layout");

#pragma pack(pop)

enum : uint16_t { kTiffAscii = 2, kTiffShort = 3, kTiffRational = 5 };

constexpr uint32_t kCrwFormatTag = 0x00575243;  // "CRW", first character in the low byte

#ifdef _WIN32
// The image behind a host handle, as the host sees it: a pointer to a table
// of nine thiscall entries (object in ECX, callee pops). The table is laid
// out by hand rather than by the compiler: g++ would put two destructor
// entries first and shift every slot the host calls.
#if defined(__GNUC__)
#define IDP_THISCALL __attribute__((thiscall))
#else
#define IDP_THISCALL __thiscall
#endif

struct IdpImage;

struct IdpImageSlots {
  // Bit 0 of flags set: free the object after destroying it. Returns the object's address.
  IdpImage*(IDP_THISCALL* deletingDestructor)(IdpImage* self, uint32_t flags);
  int32_t(IDP_THISCALL* getImageInfo)(IdpImage* self, IdpImageInfo* info);
  int32_t(IDP_THISCALL* getPageInfo)(IdpImage* self, int32_t page, IdpPageInfo* info);
  int32_t(IDP_THISCALL* pageDecode)(IdpImage* self, IdpDecodeRequest* request,
                                    IdpDecodeResult* result);
  int32_t(IDP_THISCALL* getMetadata)(IdpImage* self, int32_t page, IdpMetadataItem** list);
  int32_t(IDP_THISCALL* reserved5)(IdpImage* self, uint32_t, uint32_t);
  int32_t(IDP_THISCALL* reserved6)(IdpImage* self, uint32_t);
  int32_t(IDP_THISCALL* reserved7)(IdpImage* self);
  int32_t(IDP_THISCALL* reserved8)(IdpImage* self, uint32_t);
};
static_assert(offsetof(IdpImageSlots, deletingDestructor) == 0, "IdpImage slot 0");
static_assert(offsetof(IdpImageSlots, getImageInfo) == 4, "IdpImage slot 1");
static_assert(offsetof(IdpImageSlots, getPageInfo) == 8, "IdpImage slot 2");
static_assert(offsetof(IdpImageSlots, pageDecode) == 12, "IdpImage slot 3");
static_assert(offsetof(IdpImageSlots, getMetadata) == 16, "IdpImage slot 4");
static_assert(offsetof(IdpImageSlots, reserved5) == 20, "IdpImage slot 5");
static_assert(offsetof(IdpImageSlots, reserved8) == 32, "IdpImage slot 8");
static_assert(sizeof(IdpImageSlots) == 36, "IdpImage slot table");

// Every call goes through the table, so a caller here calls an image exactly
// as the host does, whoever made it. Implementations derive through
// IdpImageTable (interface/IdpImageTable.h), which fills the table.
struct IdpImage {
  const IdpImageSlots* slots;

  void Delete() { slots->deletingDestructor(this, 1); }
  int32_t CallGetImageInfo(IdpImageInfo* info) { return slots->getImageInfo(this, info); }
  int32_t CallGetPageInfo(int32_t page, IdpPageInfo* info) {
    return slots->getPageInfo(this, page, info);
  }
  int32_t CallPageDecode(IdpDecodeRequest* request, IdpDecodeResult* result) {
    return slots->pageDecode(this, request, result);
  }
  int32_t CallGetMetadata(int32_t page, IdpMetadataItem** list) {
    return slots->getMetadata(this, page, list);
  }

 protected:
  explicit IdpImage(const IdpImageSlots* table) : slots(table) {}
  ~IdpImage() = default;  // destroyed through slot 0 only
};
static_assert(offsetof(IdpImage, slots) == 0, "IdpImage layout");
static_assert(sizeof(IdpImage) == 4, "IdpImage layout");

// Entry points as the host binds them by name.
typedef int32_t(IDP_API* IDP_InitFn)(const IdpInitInfo*);
typedef int32_t(IDP_API* IDP_GetPlugInInfoFn)(IdpPlugInInfo**);
typedef int32_t(IDP_API* IDP_ShowPlugInDialogFn)(HWND);
typedef int32_t(IDP_API* IDP_OpenImageFn)(const IdpOpenInfo*, IdpImage**);
typedef int32_t(IDP_API* IDP_CloseImageFn)(IdpImage*);
typedef int32_t(IDP_API* IDP_GetImageInfoFn)(IdpImage*, IdpImageInfo*);
typedef int32_t(IDP_API* IDP_GetPageInfoFn)(IdpImage*, int32_t, IdpPageInfo*);
typedef int32_t(IDP_API* IDP_PageDecodeFn)(IdpImage*, IdpDecodeRequest*, IdpDecodeResult*);
typedef int32_t(IDP_API* IDP_HelpFn)(HWND, int32_t, uint32_t);
typedef int32_t(IDP_API* IDP_GetMetadataFn)(IdpImage*, int32_t, IdpMetadataItem**);
#endif
