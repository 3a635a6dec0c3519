/* The host's records and entry points as the browsing benches use them,
   written from the byte offsets the host hands over: these benches are
   hosts of their own and share none of the plug-ins' headers. Plain C, for
   the C and the C++ bench alike. */
#pragma once

#include <windows.h>

#include <stdint.h>

#pragma pack(push, 1)
typedef struct {
  uint32_t hostFlags;
  char company[40];
  char product[36];
} InitInfo;
typedef struct {
  uint32_t flags;
  const char* fileName;
  const uint8_t* data;
  uint32_t dataSize;
  int32_t (*readCallback)(void*, uint32_t, uint32_t*);
  void* context;
} OpenInfo;
typedef struct {
  uint32_t flags, formatTag, width, height, bitDepth, channels, pageCount;
} ImageInfo;
typedef struct {
  uint32_t zero0, page;
  uint8_t zero1[16];
  uint32_t wantedWidth, wantedHeight, one;
  uint32_t callerParams[2];
} DecodeRequest;
typedef struct {
  uint32_t unused0;
  HGLOBAL bitmap;
  HENHMETAFILE metafile;
  uint8_t unused1[16];
} DecodeResult;
#pragma pack(pop)

#ifdef __cplusplus
#define HOST_RECORDS_ASSERT static_assert
#else
#define HOST_RECORDS_ASSERT _Static_assert
#endif
HOST_RECORDS_ASSERT(sizeof(InitInfo) == 80 && sizeof(OpenInfo) == 24 && sizeof(ImageInfo) == 28 &&
                        sizeof(DecodeRequest) == 44 && sizeof(DecodeResult) == 28,
                    "interface records");

typedef int32_t(__stdcall* InitFn)(const InitInfo*);
typedef int32_t(__stdcall* OpenFn)(const OpenInfo*, void**);
typedef int32_t(__stdcall* CloseFn)(void*);
typedef int32_t(__stdcall* ImageInfoFn)(void*, ImageInfo*);
typedef int32_t(__stdcall* DecodeFn)(void*, DecodeRequest*, DecodeResult*);

/* The read callback of a host that holds the whole file from the start. */
static inline int32_t AllThere(void* context, uint32_t wanted, uint32_t* available) {
  const uint32_t size = *(const uint32_t*)context;
  if (available) *available = size;
  return wanted <= size;
}
