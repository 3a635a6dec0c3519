/* One full-size development through the real plug-in, the way the viewer
 * asks for it: load the DLL, open the file from memory, read the image
 * information (which stages it), then PageDecode at the image's own size by
 * the image's slot table. Shares no header with the plug-in.
 *
 *   korvid_develop_bench DLL CRW OUT.ppm [SYNC]
 *
 * Prints "seconds=S dib=BYTES peak=BYTES", peak being how far the process's
 * private bytes (its own counters) rose during the decode, and writes the
 * picture as a PPM. */
#include <windows.h>
#include <psapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define THISCALL __attribute__((thiscall))

typedef int32_t(THISCALL* SlotArg1)(void* self, void* a);
typedef int32_t(THISCALL* SlotArg2)(void* self, void* a, void* b);
typedef void*(THISCALL* SlotDestroy)(void* self, uint32_t flags);
typedef int32_t(WINAPI* ExportInit)(void* init);
typedef int32_t(WINAPI* ExportOpen)(void* open, void** image);

static const char kCompany[] = "Korvid Bench";
static const char kProduct[] = "Develop";

static uint32_t U32(const void* base, size_t offset) {
  uint32_t v;
  memcpy(&v, (const uint8_t*)base + offset, 4);
  return v;
}
static void PutU32(void* base, size_t offset, uint32_t v) {
  memcpy((uint8_t*)base + offset, &v, 4);
}
static void PutPtr(void* base, size_t offset, const void* p) {
  PutU32(base, offset, (uint32_t)(uintptr_t)p);
}
static void* Slot(void* image, int slot) {
  return (void*)(uintptr_t)U32(*(void**)image, 4 * (size_t)slot);
}

/* Development only (mode 2), under a key of the bench's own, removed at exit. */
static void SetMode(DWORD mode, int remove) {
  char path[200];
  HKEY key;
  snprintf(path, sizeof path, "Software\\%s\\%s\\Plugins\\Korvid", kCompany, kProduct);
  if (remove) {
    const char* tails[] = {"\\Plugins\\Korvid", "\\Plugins", ""};
    int i;
    for (i = 0; i < 3; ++i) {
      snprintf(path, sizeof path, "Software\\%s\\%s%s", kCompany, kProduct, tails[i]);
      RegDeleteKeyA(HKEY_CURRENT_USER, path);
    }
    snprintf(path, sizeof path, "Software\\%s", kCompany);
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
    return;
  }
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) ==
      ERROR_SUCCESS) {
    RegSetValueExA(key, "JpegDecoding", 0, REG_DWORD, (const BYTE*)&mode, 4);
    RegCloseKey(key);
  }
}

static uint8_t* fileBytes;
static uint32_t fileSize;

static int32_t ReadCallback(void* context, uint32_t wanted, uint32_t* available) {
  (void)context;
  *available = fileSize;
  return wanted <= fileSize;
}

/* Under Wine the counters below note the peak only when asked, and the
 * process's own /proc is out of its reach (files are opened by the server);
 * with SYNC the script outside measures it: the bench creates SYNC\\ready and
 * waits for SYNC\\go before the decode, creates SYNC\\done after it and waits
 * for SYNC\\exit. */
static void Signal(const char* sync, const char* name) {
  char path[MAX_PATH];
  FILE* f;
  snprintf(path, sizeof path, "%s\\%s", sync, name);
  f = fopen(path, "w");
  if (f) fclose(f);
}
static void Await(const char* sync, const char* name) {
  char path[MAX_PATH];
  int i;
  snprintf(path, sizeof path, "%s\\%s", sync, name);
  for (i = 0; i < 6000 && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(5);
}

/* Private bytes now, and their peak over the process's life. */
static SIZE_T PrivateBytes(SIZE_T* peak) {
  PROCESS_MEMORY_COUNTERS_EX c;
  memset(&c, 0, sizeof c);
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&c, sizeof c);
  if (peak) *peak = c.PeakPagefileUsage;
  return c.PrivateUsage;
}

static int WritePpm(const char* path, const uint8_t* dib) {
  uint32_t w = U32(dib, 4), h = U32(dib, 8), stride = ((w * 24 + 31) / 32) * 4, y, x;
  uint8_t* row = (uint8_t*)malloc((size_t)w * 3 + 1);
  FILE* f = fopen(path, "wb");
  if (!f || !row) return 0;
  fprintf(f, "P6\n%u %u\n255\n", w, h);
  for (y = 0; y < h; ++y) {
    const uint8_t* src = dib + 40 + (size_t)(h - 1 - y) * stride;
    for (x = 0; x < w; ++x) {
      row[3 * x] = src[3 * x + 2];
      row[3 * x + 1] = src[3 * x + 1];
      row[3 * x + 2] = src[3 * x];
    }
    fwrite(row, 1, (size_t)w * 3, f);
  }
  free(row);
  return fclose(f) == 0;
}

int main(int argc, char** argv) {
  uint8_t init[80], open[24], info[28], request[44], result[28];
  HMODULE plugin;
  ExportInit initFn;
  ExportOpen openFn;
  void* image = NULL;
  FILE* f;
  long size;
  LARGE_INTEGER frequency, t0, t1;
  SIZE_T before, peak;
  const char* sync = argc > 4 ? argv[4] : NULL;
  int32_t status;
  HGLOBAL block;
  const uint8_t* dib;
  int ok = 0;
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: korvid_develop_bench DLL CRW OUT.ppm [SYNC]\n");
    return 2;
  }
  f = fopen(argv[2], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  fseek(f, 0, SEEK_SET);
  fileBytes = (uint8_t*)malloc((size_t)size);
  fileSize = (uint32_t)fread(fileBytes, 1, (size_t)size, f);
  fclose(f);

  SetMode(2, 0);
  plugin = LoadLibraryA(argv[1]);
  initFn = plugin ? (ExportInit)(void*)GetProcAddress(plugin, "IDP_Init") : NULL;
  openFn = plugin ? (ExportOpen)(void*)GetProcAddress(plugin, "IDP_OpenImage") : NULL;
  if (!initFn || !openFn) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    SetMode(0, 1);
    return 1;
  }
  memset(init, 0, sizeof init);
  strcpy((char*)init + 4, kCompany);
  strcpy((char*)init + 44, kProduct);
  initFn(init);
  memset(open, 0, sizeof open);
  PutPtr(open, 4, "bench.crw");
  PutPtr(open, 8, fileBytes);
  PutU32(open, 12, fileSize);
  PutPtr(open, 16, (const void*)ReadCallback);
  if (openFn(open, &image) == 0 && image && ((SlotArg1)Slot(image, 1))(image, info) == 0) {
    memset(request, 0, sizeof request);
    memset(result, 0, sizeof result);
    PutU32(request, 24, U32(info, 8));
    PutU32(request, 28, U32(info, 12));
    PutU32(request, 32, 1);
    if (sync) Signal(sync, "ready"), Await(sync, "go");
    before = PrivateBytes(NULL);
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    status = ((SlotArg2)Slot(image, 3))(image, request, result);
    QueryPerformanceCounter(&t1);
    PrivateBytes(&peak);
    if (sync) Signal(sync, "done"), Await(sync, "exit");
    block = (HGLOBAL)(uintptr_t)U32(result, 4);
    dib = block ? (const uint8_t*)GlobalLock(block) : NULL;
    if (status == 0 && dib) {
      printf("seconds=%.4f dib=%lu peak=%lu\n",
             (double)(t1.QuadPart - t0.QuadPart) / (double)frequency.QuadPart,
             (unsigned long)GlobalSize(block), (unsigned long)(peak > before ? peak - before : 0));
      ok = WritePpm(argv[3], dib);
    } else {
      fprintf(stderr, "PageDecode returned %d\n", (int)status);
    }
    if (dib) GlobalUnlock(block);
    if (block) GlobalFree(block);
    ((SlotDestroy)Slot(image, 0))(image, 1);
  } else {
    fprintf(stderr, "cannot open or stage %s\n", argv[2]);
  }
  FreeLibrary(plugin);
  SetMode(0, 1);
  free(fileBytes);
  return ok ? 0 : 1;
}
