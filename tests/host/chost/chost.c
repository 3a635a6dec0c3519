/* A viewer-like host in plain C. It shares no header with the plug-in: it
 * reads every record at its byte offsets and calls the image's operations
 * through the table behind the handle, by slot, as thiscall (object in ECX,
 * the callee pops), the way a host built with the usual Windows C++
 * compiler does.
 *
 *   chost records DLL
 *   chost image DLL CRW WIDTH HEIGHT     every slot of one image
 *   chost stdimage DLL PICTURE W H       the slots of a standard decoder plug-in's image
 *   chost exif DLL CRW OUT.tif           the metadata list written as TIFF/EXIF
 *   chost hold DLL CRW READY GO          stage, signal READY, wait for GO, decode
 *   chost unload DLL                     load, init, unload
 *   chost leave DLL CRW N                stage an image (workspace N), unload without closing it
 *   chost crash DLL CRW                  stage an image, then die without unloading
 *   chost temp                           prints the temporary path
 *   chost pump DLL CRW                   WM_QUIT and a close arriving during a development
 *
 * Exit status 0 when every check held; each failed check prints a line. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Main picks one scenario from the command line. A scenario typically calls Load, which writes the
   registry setting, loads the DLL and resolves its exports, then OpenCrw for an image handle, then
   works through the image's slots, and ends by unloading the DLL and removing the setting. Check
   counts failures in one shared counter that decides the exit status, and a failed check does not
   stop the run. Addresses are read from records as four bytes, so the program works only as a
   32-bit process. */
#define THISCALL __attribute__((thiscall))

/* Since the callee pops the arguments, the typedef used for a slot must have that slot's exact
   argument count. Bit 0 of the destroy flags asks for the object's memory to be freed as well. */
typedef void*(THISCALL* SlotDestroy)(void* self, uint32_t flags);
typedef int32_t(THISCALL* SlotArg1)(void* self, void* a);
typedef int32_t(THISCALL* SlotArg2)(void* self, void* a, void* b);
typedef int32_t(THISCALL* SlotArg0)(void* self);

/* The exports are stdcall, unlike the thiscall slots above and the C-convention read callback
   below. */
typedef int32_t(WINAPI* ExportInit)(void* init);
typedef int32_t(WINAPI* ExportGetInfo)(void** info);
typedef int32_t(WINAPI* ExportOpen)(void* open, void** image);
typedef int32_t(WINAPI* ExportClose)(void* image);

static const char kCompany[] = "Korvid C Host";
static const char kProduct[] = "Slots";
static int failures;

/* Records a failure and carries on, so a caller that cannot continue, for instance without an
   image, has to return by itself. */
static void Check(int ok, const char* what) {
  if (!ok) {
    printf("FAIL: %s\n", what);
    ++failures;
  }
}

/* Copying with memcpy permits any offset and alignment and avoids aliasing trouble. The value
   comes out in machine order, which is little-endian on x86. */
static uint32_t U32(const void* base, size_t offset) {
  uint32_t v;
  memcpy(&v, (const uint8_t*)base + offset, 4);
  return v;
}
static uint16_t U16(const void* base, size_t offset) {
  uint16_t v;
  memcpy(&v, (const uint8_t*)base + offset, 2);
  return v;
}
static void* Ptr(const void* base, size_t offset) { return (void*)(uintptr_t)U32(base, offset); }
static void PutU32(void* base, size_t offset, uint32_t v) {
  memcpy((uint8_t*)base + offset, &v, 4);
}
static void PutPtr(void* base, size_t offset, const void* p) {
  PutU32(base, offset, (uint32_t)(uintptr_t)p);
}

/* The object's first four bytes hold the address of its table, and the entries are four bytes
   apart: slot 3 is read at offset 12. */
static void* Slot(void* image, int slot) { return Ptr(*(void**)image, 4 * (size_t)slot); }

/* The plug-in's setting under a key of our own: mode 2 (development only),
 * so no preview decoder is brought up. Removed again before exit. */
static void SetMode(void) {
  char path[200];
  HKEY key;
  DWORD mode = 2;
  snprintf(path, sizeof path, "Software\\%s\\%s\\Plugins\\Korvid", kCompany, kProduct);
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) ==
      ERROR_SUCCESS) {
    RegSetValueExA(key, "JpegDecoding", 0, REG_DWORD, (const BYTE*)&mode, 4);
    RegCloseKey(key);
  }
}
static void RemoveMode(void) {
  /* Innermost key first, because RegDeleteKeyA refuses a key that still has subkeys. The empty
     entry stands for the product key itself, and the company key follows after the loop. A parent
     that holds other keys therefore survives. */
  const char* keys[] = {"Plugins\\Korvid", "Plugins", ""};
  char path[200];
  int i;
  for (i = 0; i < 3; ++i) {
    snprintf(path, sizeof path, "Software\\%s\\%s%s%s", kCompany, kProduct, keys[i][0] ? "\\" : "",
             keys[i]);
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
  }
  snprintf(path, sizeof path, "Software\\%s", kCompany);
  RegDeleteKeyA(HKEY_CURRENT_USER, path);
}

/* Filled in by Load and used by the scenarios and PumpWindow. The two function pointers are valid
   only while the module stays loaded. */
static HMODULE plugin;
static ExportOpen openImage;
static ExportClose closeImage;

/* Returns 0 when the DLL or one of the three exports is missing, and callers then stop. A failing
   IDP_Init is merely counted, and the scenario goes on. */
static int Load(const char* dll) {
  uint8_t init[80];
  ExportInit initFn;
  /* Written before the plug-in is loaded and initialised, so the value is in place whenever the
     plug-in looks for it. */
  SetMode();
  plugin = LoadLibraryA(dll);
  if (!plugin) {
    printf("FAIL: cannot load %s (%lu)\n", dll, (unsigned long)GetLastError());
    return 0;
  }
  initFn = (ExportInit)(void*)GetProcAddress(plugin, "IDP_Init");
  openImage = (ExportOpen)(void*)GetProcAddress(plugin, "IDP_OpenImage");
  closeImage = (ExportClose)(void*)GetProcAddress(plugin, "IDP_CloseImage");
  if (!initFn || !openImage || !closeImage) {
    printf("FAIL: exports missing\n");
    return 0;
  }
  /* The record carries the company name at offset 4 and the product name at offset 44, which
     leaves 40 bytes for the first. The names must match the registry path built in SetMode. */
  memset(init, 0, sizeof init);
  strcpy((char*)init + 4, kCompany);
  strcpy((char*)init + 44, kProduct);
  Check(initFn(init) == 0, "IDP_Init returns 0");
  return 1;
}

/* The open record points at this buffer and ReadCallback reports its size, so both have to outlive
   the call to OpenCrw. */
static uint8_t* fileBytes;
static uint32_t fileSize;

static int ReadWholeFile(const char* path) {
  FILE* f = fopen(path, "rb");
  long size;
  if (!f) return 0;
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  fseek(f, 0, SEEK_SET);
  fileBytes = (uint8_t*)malloc((size_t)size);
  fileSize = (uint32_t)fread(fileBytes, 1, (size_t)size, f);
  fclose(f);
  /* A short read and an empty file both count as failure. */
  return fileSize == (uint32_t)size && size > 0;
}

/* The host's read callback, C calling convention: everything is there. */
static int32_t ReadCallback(void* context, uint32_t wanted, uint32_t* available) {
  *available = fileSize;
  return wanted <= fileSize;
}

static void* OpenCrw(const char* path) {
  uint8_t open[24];
  void* image = NULL;
  /* Passes on the bare file name, cutting at the last forward slash: "data/a.crw" becomes "a.crw".
     A path written with backslashes goes through whole. */
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  if (!ReadWholeFile(path)) {
    printf("FAIL: cannot read %s\n", path);
    return NULL;
  }
  /* Fields that are not set below stay zero. The record gives the file both as a memory block and
     through the callback. */
  memset(open, 0, sizeof open);
  PutPtr(open, 4, name);
  PutPtr(open, 8, fileBytes);
  PutU32(open, 12, fileSize);
  PutPtr(open, 16, (const void*)ReadCallback);
  Check(openImage(open, &image) == 0 && image, "IDP_OpenImage opens the file");
  return image;
}

/* The scenarios use GetImageInfo to stage an image, that is, to make its workspace folder appear.
   The info record itself is thrown away here. */
static int32_t StageBySlot(void* image) {
  uint8_t info[28];
  memset(info, 0xCD, sizeof info);
  return ((SlotArg1)Slot(image, 1))(image, info);
}

/* Returns the plug-in's status, or -100 when it reports success without handing over a block. The
   two outputs are written only after a successful decode, so callers set them to 0 beforehand. */
static int32_t DecodeBySlot(void* image, uint32_t width, uint32_t height, uint32_t* gotWidth,
                            int32_t* gotHeight) {
  uint8_t request[44], result[28];
  int32_t status;
  memset(request, 0, sizeof request);
  memset(result, 0, sizeof result);
  PutU32(request, 24, width);
  PutU32(request, 28, height);
  PutU32(request, 32, 1);
  status = ((SlotArg2)Slot(image, 3))(image, request, result);
  /* This side owns the block once it is returned, so it is freed even when the status is an error,
     for example after a cancelled development. */
  if (Ptr(result, 4)) {
    /* Handed over whatever the result; its pixels count only on success. */
    HGLOBAL block = (HGLOBAL)Ptr(result, 4);
    const uint8_t* dib = (const uint8_t*)GlobalLock(block);
    if (status == 0 && dib) {
      Check(U32(dib, 0) == 40, "the DIB starts with a BITMAPINFOHEADER");
      Check(U16(dib, 14) == 24, "the DIB has 24 bits per pixel");
      *gotWidth = U32(dib, 4);
      *gotHeight = (int32_t)U32(dib, 8);
    }
    /* Unlocked before it is freed, since a locked global block should not be released. */
    if (dib) GlobalUnlock(block);
    GlobalFree(block);
  } else if (status == 0) {
    return -100;
  }
  return status;
}

/* Checks the exports and the static description of the plug-in without opening an image. */
static int Records(const char* dll) {
  ExportGetInfo getInfo;
  void *info = NULL, *again = NULL;
  const char* names[] = {"IDP_Init",        "IDP_GetPlugInInfo", "IDP_ShowPlugInDialog",
                         "IDP_OpenImage",   "IDP_CloseImage",    "IDP_GetImageInfo",
                         "IDP_GetPageInfo", "IDP_PageDecode",    "IDP_Help",
                         "IDP_GetMetadata"};
  const uint8_t* format;
  const char* ext;
  size_t i;
  if (!Load(dll)) return 1;
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    char what[80];
    snprintf(what, sizeof what, "export %s", names[i]);
    Check(GetProcAddress(plugin, names[i]) != NULL, what);
  }
  getInfo = (ExportGetInfo)(void*)GetProcAddress(plugin, "IDP_GetPlugInInfo");
  Check(getInfo(&info) == 0 && info, "IDP_GetPlugInInfo answers");
  getInfo(&again);
  /* Compares addresses, not contents: a fresh copy with equal fields would fail. */
  Check(info == again, "the same record on every call");
  Check(U32(info, 0) == 0, "plug-in record: reserved 0");
  Check(U32(info, 4) == 100, "plug-in record: version 100 at offset 4");
  Check(strcmp((const char*)info + 8, "DAD") == 0, "plug-in record: name \"DAD\" at offset 8");
  Check(U32(info, 48) == 0, "plug-in record: icon index 0 at offset 48");
  Check(U32(info, 52) == 1, "plug-in record: one format at offset 52");
  format = (const uint8_t*)Ptr(info, 56);
  Check(format != NULL, "plug-in record: format pointer at offset 56");
  if (format) {
    Check(U32(format, 0) == 0, "format record: reserved 0");
    /* Stored little-endian, this number is the bytes 43 52 57 00, which read as "CRW" with its
       terminator. */
    Check(U32(format, 4) == 0x00575243, "format record: tag \"CRW\" at offset 4");
    Check(strcmp((const char*)format + 8, "CRW") == 0, "format record: description at offset 8");
    Check(strcmp((const char*)format + 48, "CRW") == 0, "format record: short name at offset 48");
    Check(strcmp((const char*)format + 60, "CRW") == 0,
          "format record: second short name at offset 60");
    Check(U32(format, 68) == 0x00E6DCF0, "format record: attributes at offset 68");
    Check(U32(format, 72) == 0, "format record: reserved at offset 72");
    Check(U32(format, 76) == 0, "format record: no optional text at offset 76");
    /* The extensions lie one after another, each with its own NUL, and an empty string ends the
       list: "CRW" at 0, "THM" at 4 and the closing zero at 8. */
    ext = (const char*)Ptr(format, 56);
    Check(ext && strcmp(ext, "CRW") == 0 && strcmp(ext + 4, "THM") == 0 && ext[8] == 0,
          "format record: extensions \"CRW\", \"THM\" at offset 56");
  }
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

static int Folder(const char* path) {
  DWORD a = GetFileAttributesA(path);
  /* The error value has all bits set, so it would pass the directory test if it were not ruled out
     first. */
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

/* The workspace a staged image holds: the numbered folder whose staged file exists. */
static void WorkspaceOf(char* out, size_t size, int number) {
  char temp[MAX_PATH];
  /* GetTempPathA ends its result with a backslash, which is why the format puts no separator
     before the first folder. */
  GetTempPathA(MAX_PATH, temp);
  snprintf(out, size, "%sKorvid\\Temp_Korvid_76543_%d", temp, number);
}

static int Image(const char* dll, const char* crw, uint32_t width, uint32_t height) {
  uint8_t info[28], page[64];
  void *image, *second, *list = NULL;
  uint32_t w = 0;
  int32_t h = 0;
  int entries = 0;
  const uint8_t* item;
  char workspace[MAX_PATH + 40];
  if (!Load(dll)) return 1;
  image = OpenCrw(crw);
  if (!image) return 1;

  /* With this fill a field that the plug-in leaves unwritten cannot pass for a valid zero or small
     number. */
  memset(info, 0xCD, sizeof info);
  Check(((SlotArg1)Slot(image, 1))(image, info) == 0, "slot 1 GetImageInfo returns 0");
  Check(U32(info, 0) == 8, "image info: flags 8");
  Check(U32(info, 4) == 0x00575243, "image info: tag \"CRW\"");
  Check(U32(info, 8) == width && U32(info, 12) == height,
        "image info: the file's width and height");
  Check(U32(info, 16) == 24 && U32(info, 20) == 3 && U32(info, 24) == 1,
        "image info: 24 bits, 3 channels, 1 page");

  memset(page, 0, sizeof page);
  /* The page index travels in the pointer-sized argument. It is a plain number counted from 0, so
     page 1 of this one-page image is out of range below. */
  Check(((SlotArg2)Slot(image, 2))(image, (void*)0, page) == 0,
        "slot 2 GetPageInfo page 0 returns 0");
  Check(U32(page, 0) == 33 && U32(page, 4) == width && U32(page, 8) == height &&
            U32(page, 12) == 24 && U32(page, 16) == 3,
        "page info: flags 33, size, 24 bits, 3 channels");
  Check(((SlotArg2)Slot(image, 2))(image, (void*)1, page) == -9,
        "slot 2 GetPageInfo page 1 returns -9");

  Check(((SlotArg2)Slot(image, 4))(image, (void*)0, &list) == 0 && list,
        "slot 4 GetMetadata returns a list");
  /* Follows the link at offset 12 of each item until it is null. The bound of 100 ends the walk
     even if the links form a loop. */
  for (item = (const uint8_t*)list; item && entries < 100; item = (const uint8_t*)Ptr(item, 12))
    ++entries;
  Check(entries >= 12, "the metadata list has the twelve entries");
  Check(U16(list, 0) == 0x9004, "the list begins with DateTimeDigitized");
  Check(((SlotArg2)Slot(image, 4))(image, (void*)1, &list) == -9,
        "slot 4 GetMetadata page 1 returns -9");

  /* The reserved slots take 2, 1, 0 and 1 arguments and pop them: a wrong
   * count would unbalance the stack here. */
  Check(((SlotArg2)Slot(image, 5))(image, (void*)1, (void*)2) == -4, "slot 5 returns -4");
  Check(((SlotArg1)Slot(image, 6))(image, (void*)1) == -4, "slot 6 returns -4");
  Check(((SlotArg0)Slot(image, 7))(image) == -4, "slot 7 returns -4");
  Check(((SlotArg1)Slot(image, 8))(image, (void*)1) == -4, "slot 8 returns -4");

  Check(DecodeBySlot(image, width, height, &w, &h) == 0, "slot 3 PageDecode returns 0");
  Check(w == width && h == (int32_t)height, "the developed DIB has the image's size, bottom-up");

  WorkspaceOf(workspace, sizeof workspace, 0);
  /* The folder has to exist first, otherwise its absence after the destroy call would prove
     nothing. */
  Check(Folder(workspace), "the staged image has workspace 0");
  Check(((SlotDestroy)Slot(image, 0))(image, 1) == image, "slot 0 returns the object's address");
  Check(!Folder(workspace), "slot 0 removed the workspace");

  /* Bit 0 clear: destroyed but not freed (the host frees the memory). */
  second = OpenCrw(crw);
  if (second) {
    Check(StageBySlot(second) == 0, "a second image stages");
    /* Getting number 0 again shows that the first image gave its workspace number back. */
    Check(Folder(workspace), "the second image has workspace 0 again");
    Check(((SlotDestroy)Slot(second, 0))(second, 0) == second,
          "slot 0 with flags 0 returns the object's address");
    Check(!Folder(workspace), "slot 0 with flags 0 still destroys the image");
  }
  Check(closeImage(NULL) == 0, "IDP_CloseImage with a null handle returns 0");
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

/* The standard decoder plug-in's images have the same table. */
static int StdImage(const char* dll, const char* picture, uint32_t width, uint32_t height) {
  uint8_t info[28], page[64];
  void *image, *list = NULL;
  uint32_t w = 0;
  int32_t h = 0;
  if (!Load(dll)) return 1;
  image = OpenCrw(picture);
  if (!image) return 1;
  memset(info, 0, sizeof info);
  Check(((SlotArg1)Slot(image, 1))(image, info) == 0,
        "standard plug-in: slot 1 GetImageInfo returns 0");
  Check(U32(info, 8) == width && U32(info, 12) == height,
        "standard plug-in: image info has the picture's size");
  memset(page, 0, sizeof page);
  Check(((SlotArg2)Slot(image, 2))(image, (void*)0, page) == 0 && U32(page, 4) == width &&
            U32(page, 8) == height,
        "standard plug-in: slot 2 GetPageInfo gives the size");
  /* The height may have either sign, because a DIB can be stored bottom-up or top-down. Only its
     magnitude has to match. */
  Check(DecodeBySlot(image, width, height, &w, &h) == 0 && w == width &&
            (h == (int32_t)height || h == -(int32_t)height),
        "standard plug-in: slot 3 PageDecode gives the picture");
  /* Metadata is the slot where the two plug-ins differ: this one answers -4 like the reserved
     slots, while the CRW plug-in returns a list. */
  Check(((SlotArg2)Slot(image, 4))(image, (void*)0, &list) == -4,
        "standard plug-in: slot 4 returns -4");
  Check(((SlotArg2)Slot(image, 5))(image, (void*)1, (void*)2) == -4,
        "standard plug-in: slot 5 returns -4");
  Check(((SlotArg1)Slot(image, 6))(image, (void*)1) == -4, "standard plug-in: slot 6 returns -4");
  Check(((SlotArg0)Slot(image, 7))(image) == -4, "standard plug-in: slot 7 returns -4");
  Check(((SlotArg1)Slot(image, 8))(image, (void*)1) == -4, "standard plug-in: slot 8 returns -4");
  Check(((SlotDestroy)Slot(image, 0))(image, 1) == image,
        "standard plug-in: slot 0 returns the object's address");
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

/* The metadata list as the host keeps it, like a JPEG's EXIF: a little-endian
 * TIFF with IFD0 and an EXIF IFD, for an independent reader. */
typedef struct {
  uint16_t tag, type;
  uint32_t count;
  /* Borrowed from the plug-in's list rather than copied, so the image must stay open until the
     file has been assembled. */
  const uint8_t* bytes; /* NULL: the 4 bytes are inline */
  uint32_t inlineValue;
} Entry;

/* Bytes per value for the TIFF types text, 16-bit integer and rational. Zero marks a type that
   Exif leaves out. */
static uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 5:
      return 8;
    default:
      return 0;
  }
}

/* TIFF requires ascending tags within a directory. Both tags are 16 bits wide, so the subtraction
   cannot overflow an int. */
static int ByTag(const void* a, const void* b) {
  return (int)((const Entry*)a)->tag - (int)((const Entry*)b)->tag;
}

static uint8_t tiff[65536];
static uint32_t tiffEnd;

/* Writes a directory at `at` with its long values from `data` on; returns
 * where the values end. */
static uint32_t WriteIfd(uint32_t at, Entry* entries, int n, uint32_t exifPointer, uint32_t data) {
  int i, total = n + (exifPointer ? 1 : 0);
  uint8_t* p = tiff + at;
  qsort(entries, (size_t)n, sizeof(Entry), ByTag);
  /* One byte holds the count because Exif collects at most 64 entries per directory, plus one for
     the pointer. */
  p[0] = (uint8_t)total;
  p[1] = 0;
  p += 2;
  for (i = 0; i < n; ++i) {
    uint32_t size = TypeSize(entries[i].type) * entries[i].count;
    /* The fields are copied in machine order, which agrees with the "II" mark in the header on a
       little-endian machine. */
    memcpy(p, &entries[i].tag, 2);
    memcpy(p + 2, &entries[i].type, 2);
    memcpy(p + 4, &entries[i].count, 4);
    if (!entries[i].bytes) {
      memcpy(p + 8, &entries[i].inlineValue, 4);
    } else if (size <= 4) {
      /* A value of up to four bytes sits in the entry itself, starting at its first byte, with the
         rest zero. */
      memset(p + 8, 0, 4);
      memcpy(p + 8, entries[i].bytes, size);
    } else {
      memcpy(p + 8, &data, 4);
      memcpy(tiff + data, entries[i].bytes, size);
      /* Rounds up so that the next value starts on an even offset, as TIFF asks: 7 bytes advance
         by 8, and 8 bytes also by 8. */
      data += (size + 1) & ~1u;
    }
    p += 12;
  }
  /* Appended after the sort, yet still in order: Exif sends tags from 0x829A up to the other
     directory, so 0x8769 is larger than any tag already here. */
  if (exifPointer) {
    uint16_t tag = 0x8769, type = 4;
    uint32_t one = 1;
    memcpy(p, &tag, 2);
    memcpy(p + 2, &type, 2);
    memcpy(p + 4, &one, 4);
    memcpy(p + 8, &exifPointer, 4);
    p += 12;
  }
  /* A zero offset to the next directory ends the chain. */
  memset(p, 0, 4);
  return data;
}

static int Exif(const char* dll, const char* crw, const char* out) {
  void *image, *list = NULL;
  const uint8_t* item;
  Entry ifd0[64], exif[64];
  int n0 = 0, n1 = 0;
  uint32_t exifAt;
  FILE* f;
  if (!Load(dll)) return 1;
  image = OpenCrw(crw);
  if (!image) return 1;
  Check(((SlotArg2)Slot(image, 4))(image, (void*)0, &list) == 0 && list,
        "slot 4 GetMetadata returns a list");
  for (item = (const uint8_t*)list; item && n0 < 64 && n1 < 64;
       item = (const uint8_t*)Ptr(item, 12)) {
    Entry e;
    e.tag = U16(item, 0);
    e.type = U16(item, 2);
    e.count = U32(item, 4);
    e.bytes = (const uint8_t*)Ptr(item, 8);
    e.inlineValue = 0;
    if (e.count == 0 || TypeSize(e.type) == 0)
      continue; /* empty text, or a type this writer does not keep */
    /* A single 16-bit value is held in the item's own field at offset 8, where other items hold an
       address. Treating it as a pointer would read from a meaningless place. */
    if (e.type == 3 && e.count == 1) {
      e.inlineValue = U32(item, 8) & 0xFFFF;
      e.bytes = NULL;
    }
    /* Splits by tag number: 0x9004, the digitizing time, goes to the EXIF directory, while 0x0110,
       the camera model, stays in IFD0. */
    if (e.tag >= 0x829A)
      exif[n1++] = e;
    else
      ifd0[n0++] = e;
  }
  memcpy(tiff, "II*\0\x08\0\0\0", 8);
  /* IFD0 starts at 8 and takes a 2-byte count, 12 bytes per entry including the pointer, and a
     4-byte link. With 5 entries the EXIF directory starts at 8 + 2 + 72 + 4 = 86. */
  exifAt = 8 + 2 + 12 * (uint32_t)(n0 + 1) + 4;
  tiffEnd = WriteIfd(8, ifd0, n0, exifAt, exifAt + 2 + 12 * (uint32_t)n1 + 4);
  /* Continues where the values of IFD0 ended. The file thus holds both directories first and then
     the long values of both. */
  tiffEnd = WriteIfd(exifAt, exif, n1, 0, tiffEnd);
  f = fopen(out, "wb");
  Check(f && fwrite(tiff, 1, tiffEnd, f) == tiffEnd, "the TIFF is written");
  if (f) fclose(f);
  ((SlotDestroy)Slot(image, 0))(image, 1);
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

static int Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

/* The first process of the unload case: an open, staged image that must
 * survive another process unloading the plug-in. */
static int Hold(const char* dll, const char* crw, const char* ready, const char* go) {
  void* image;
  uint32_t w = 0;
  int32_t h = 0, status;
  int waited;
  HANDLE signal;
  if (!Load(dll)) return 1;
  image = OpenCrw(crw);
  if (!image) return 1;
  Check(StageBySlot(image) == 0, "the held image stages");
  /* The file's mere existence is the signal, so it must not be created before the image is staged. */
  signal = CreateFileA(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (signal != INVALID_HANDLE_VALUE) CloseHandle(signal);
  /* Polls for up to 1200 x 50 ms, about a minute, so a partner process that dies cannot block this
     one for good. */
  for (waited = 0; !Exists(go) && waited < 1200; ++waited) Sleep(50);
  Check(Exists(go), "the other process finished in time");
  status = DecodeBySlot(image, 32, 24, &w, &h);
  Check(status == 0, "the held image still decodes after the other process unloaded the plug-in");
  ((SlotDestroy)Slot(image, 0))(image, 1);
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

/* Opens no image. Run beside Hold, it shows whether unloading in one process disturbs the
   workspace of another. */
static int Unload(const char* dll) {
  if (!Load(dll)) return 1;
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

/* An image the host never closed goes with the module that made it. */
static int Leave(const char* dll, const char* crw, int number) {
  void* image;
  char workspace[MAX_PATH + 40];
  if (!Load(dll)) return 1;
  image = OpenCrw(crw);
  if (!image) return 1;
  Check(StageBySlot(image) == 0, "the image stages");
  /* The number comes from the caller because other processes may already hold the lower
     workspaces. */
  WorkspaceOf(workspace, sizeof workspace, number);
  Check(Folder(workspace), "the image has the expected workspace");
  FreeLibrary(plugin);
  Check(!Folder(workspace), "unloading removed the workspace of the image left open");
  RemoveMode();
  return failures != 0;
}

/* Dies with a staged image: neither closed nor unloaded. */
static int Crash(const char* dll, const char* crw) {
  void* image;
  if (!Load(dll)) return 1;
  image = OpenCrw(crw);
  if (!image) return 1;
  Check(StageBySlot(image) == 0, "the image stages");
  /* The setting has to go now, because nothing after TerminateProcess runs. That call also skips
     the DLL's unload notification, so the plug-in gets no chance to clean up. */
  RemoveMode();
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
  return 1;
}

/* Messages the progress pump dispatches during a development. */
static void* pumpedImage;
static int closedInPump;

static LRESULT CALLBACK PumpWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP && pumpedImage) {
    Check(closeImage(pumpedImage) == 0, "IDP_CloseImage from inside the pump returns 0");
    closedInPump = 1;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static int Pump(const char* dll, const char* crw) {
  WNDCLASSA wc;
  HWND window;
  MSG msg;
  void* image;
  uint32_t w = 0;
  int32_t h = 0;
  int quits = 0;
  char workspace[MAX_PATH + 40];
  if (!Load(dll)) return 1;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = PumpWindow;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "KorvidCHostPump";
  RegisterClassA(&wc);
  /* A message-only window is invisible but still receives posted messages, which is all the pump
     needs. */
  window = CreateWindowA("KorvidCHostPump", "pump", 0, 0, 0, 10, 10, HWND_MESSAGE, NULL,
                         wc.hInstance, NULL);
  Check(window != NULL, "a message window");

  /* The user ends the work: WM_QUIT arrives during the development. */
  image = OpenCrw(crw);
  if (!image) return 1;
  Check(StageBySlot(image) == 0, "the image stages");
  /* The quit waits in this thread's queue until the pump inside the decode call retrieves it. */
  PostQuitMessage(7);
  Check(DecodeBySlot(image, 32, 24, &w, &h) == -11,
        "WM_QUIT during the development cancels it (-11)");
  /* Empties the queue as well as counting: a WM_QUIT left behind would cancel the next development
     too. */
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) {
      ++quits;
      Check(msg.wParam == 7, "the quit keeps its exit code");
    }
  Check(quits == 1, "WM_QUIT is posted again once, after the development");
  Check(DecodeBySlot(image, 32, 24, &w, &h) == 0, "the next development runs");

  /* The host closes the image from a message the pump dispatches. */
  WorkspaceOf(workspace, sizeof workspace, 0);
  Check(Folder(workspace), "the image has workspace 0");
  pumpedImage = image;
  /* Posted rather than sent: SendMessage to a window of the same thread would run PumpWindow at
     once, before the decode has started. */
  PostMessageA(window, WM_APP, 0, 0);
  /* The handle is dead once this returns, so no destroy call follows, unlike in the other
     scenarios. */
  Check(DecodeBySlot(image, 32, 24, &w, &h) == -11,
        "a development whose image was closed meanwhile reports -11");
  Check(closedInPump, "the close came during the development");
  Check(!Folder(workspace), "the closed image's workspace is gone after the development returned");

  DestroyWindow(window);
  FreeLibrary(plugin);
  RemoveMode();
  return failures != 0;
}

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  /* Unbuffered output keeps the lines already printed if the process dies inside the plug-in. */
  setvbuf(stdout, NULL, _IONBF, 0);
  if (!strcmp(command, "temp") && argc == 2) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    printf("%s\n", temp);
    return 0;
  }
  /* Each command needs its exact argument count. Anything else falls through to the usage text and
     status 2, which sets a wrong call apart from a failed check with status 1. */
  if (!strcmp(command, "records") && argc == 3) return Records(argv[2]);
  if (!strcmp(command, "image") && argc == 6)
    return Image(argv[2], argv[3], (uint32_t)atoi(argv[4]), (uint32_t)atoi(argv[5]));
  if (!strcmp(command, "stdimage") && argc == 6)
    return StdImage(argv[2], argv[3], (uint32_t)atoi(argv[4]), (uint32_t)atoi(argv[5]));
  if (!strcmp(command, "exif") && argc == 5) return Exif(argv[2], argv[3], argv[4]);
  if (!strcmp(command, "hold") && argc == 6) return Hold(argv[2], argv[3], argv[4], argv[5]);
  if (!strcmp(command, "unload") && argc == 3) return Unload(argv[2]);
  if (!strcmp(command, "leave") && argc == 5) return Leave(argv[2], argv[3], atoi(argv[4]));
  if (!strcmp(command, "crash") && argc == 4) return Crash(argv[2], argv[3]);
  if (!strcmp(command, "pump") && argc == 4) return Pump(argv[2], argv[3]);
  fprintf(stderr, "usage: chost records|image|exif|hold|unload|leave|crash|pump DLL [CRW ...]\n");
  return 2;
}
