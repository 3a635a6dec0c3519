/* The standard decoder plug-in alone on each cut-out JPEG: open, image
   information and a full-size page decode through its exports, then close,
   in one process under Wine, so that run.sh can show the decoding's share
   of a browsed file beside libjpeg-turbo's.
     browse_std_bench IDE_VelkorStd.vkx JPEG_FOLDER [passes]
   Prints one line per file: the CRW's name and the median ms of the whole. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HostRecords.h"

/* Loads the decoder plug-in, initialises it once, then walks the folder's JPEGs, reading each into
   memory before any timing starts. Every pass hands those same bytes through open, image
   information, decode and close, and the times go into one array that is reused from file to file.
   That array is sorted with Compare, in ascending order, to find the median. A failed read or pass
   is counted and turns the exit code to 1, but the walk goes on. */
static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* Returns a malloc'd block that the caller frees, or NULL when the file can't be opened or read in
   full. Asking for at least one byte keeps an empty file from looking like a failed allocation. */
static uint8_t* ReadAll(const char* path, uint32_t* size) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(h, NULL);
  uint8_t* bytes = (uint8_t*)malloc(*size ? *size : 1);
  DWORD got = 0;
  if (bytes && !(ReadFile(h, bytes, *size, &got, NULL) && got == *size)) {
    free(bytes);
    bytes = NULL;
  }
  CloseHandle(h);
  return bytes;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: browse_std_bench IDE_VelkorStd.vkx JPEG_FOLDER [passes]\n");
    return 2;
  }
  int passes = argc > 3 ? atoi(argv[3]) : 21;
  /* Pass 0 is never recorded, so two passes are the least that leave the median a value. */
  if (passes < 2) passes = 2;
  HMODULE plugin = LoadLibraryA(argv[1]);
  if (!plugin) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  const InitFn init = (InitFn)(void*)GetProcAddress(plugin, "IDP_Init");
  const OpenFn open = (OpenFn)(void*)GetProcAddress(plugin, "IDP_OpenImage");
  const CloseFn close = (CloseFn)(void*)GetProcAddress(plugin, "IDP_CloseImage");
  const ImageInfoFn info = (ImageInfoFn)(void*)GetProcAddress(plugin, "IDP_GetImageInfo");
  const DecodeFn decode = (DecodeFn)(void*)GetProcAddress(plugin, "IDP_PageDecode");
  if (!init || !open || !close || !info || !decode) return 1;
  InitInfo initInfo;
  memset(&initInfo, 0, sizeof initInfo);
  strcpy(initInfo.company, "Korvid Bench");
  strcpy(initInfo.product, "Browse");
  init(&initInfo);

  char pattern[MAX_PATH];
  snprintf(pattern, sizeof pattern, "%s\\*.jpg", argv[2]);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "no .jpg files in %s\n", argv[2]);
    return 1;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double* times = (double*)malloc(sizeof(double) * (size_t)passes);
  int failures = 0;
  printf("# file std_decode_ms (median of %d passes)\n", passes - 1);
  do {
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\%s", argv[2], found.cFileName);
    uint32_t size = 0;
    uint8_t* bytes = ReadAll(path, &size);
    /* In a do-while, continue still evaluates the condition, so the search moves on to the next
       file. */
    if (!bytes || !times) {
      ++failures;
      continue;
    }
    for (int pass = 0; pass < passes; ++pass) {
      OpenInfo o;
      memset(&o, 0, sizeof o);
      o.fileName = found.cFileName;
      o.data = bytes;
      o.dataSize = size;
      o.readCallback = AllThere;
      /* AllThere reads the file size through this pointer, so o has to outlive the image; close
         comes before o goes out of scope. */
      o.context = &o.dataSize;
      void* image = NULL;
      DecodeResult result;
      /* Zeroed so that the bitmap test after the clock stops also holds when decode was never
         reached. */
      memset(&result, 0, sizeof result);
      LARGE_INTEGER t0, t1;
      QueryPerformanceCounter(&t0);
      ImageInfo ii;
      int ok = open(&o, &image) == 0 && info(image, &ii) == 0;
      if (ok) {
        DecodeRequest request;
        memset(&request, 0, sizeof request);
        /* The size just reported is asked for again, which makes this a full-size decode. */
        request.wantedWidth = ii.width;
        request.wantedHeight = ii.height;
        request.one = 1;
        ok = decode(image, &request, &result) == 0 && result.bitmap;
      }
      /* Closing belongs to the measured time; freeing the bitmap, which the bench does itself,
         comes after the second reading. */
      if (image) close(image);
      QueryPerformanceCounter(&t1);
      if (result.bitmap) GlobalFree(result.bitmap);
      if (!ok) ++failures;
      if (pass > 0)
        times[pass - 1] = 1000.0 * (double)(t1.QuadPart - t0.QuadPart) / (double)frequency.QuadPart;
    }
    free(bytes);
    qsort(times, (size_t)(passes - 1), sizeof(double), Compare);
    const int n = passes - 1;
    /* With the default 21 passes n is 20, so this averages times[9] and times[10]. */
    const double median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%s", found.cFileName);
    char* dot = strrchr(name, '.');
    /* The new ending is as long as .jpg, so it fits where the old one stood. */
    if (dot) strcpy(dot, ".crw");
    printf("%s %.3f\n", name, median);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  free(times);
  FreeLibrary(plugin);
  if (failures) fprintf(stderr, "%d decodes failed\n", failures);
  return failures ? 1 : 0;
}
