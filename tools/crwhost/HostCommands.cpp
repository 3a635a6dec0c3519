/*
 * Runs the commands that query a plug-in and print to stdout, with errors on stderr. A command is
 * looked up by name in a fixed table, and its function returns the exit code: 0 for success, 1 for
 * a failure, 2 for wrong arguments. The commands that need a picture go through OpenFileImage,
 * hold the handle in an OpenedImage that closes it on return, and check it with ReadImageInfo
 * before asking for more.
 */
#include "tools/crwhost/HostCommands.h"

#include <cstdio>
#include <cstring>

#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/MetadataText.h"
#include "tools/crwhost/OpenedImage.h"
#include "tools/crwhost/ResultText.h"

namespace {

const HostCommand kCommands[] = {
    {"info", RunInfo},     {"open", RunOpen},       {"metadata", RunMetadata},
    {"decode", RunDecode}, {"preview", RunPreview}, {"dialog", RunDialog},
};

// Reads the tag as four characters, lowest byte first, and skips zero bytes: 0x00575243 gives 'C'
// (0x43), 'R' (0x52), 'W' (0x57), so "CRW".
std::string FormatTagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = char((tag >> (8 * i)) & 0xFF);
    if (c) text += c;
  }
  return text;
}

std::string ExtensionListText(const char* list) {
  std::string text;
  // The list is a run of zero-terminated strings closed by an empty one: "crw\0cr2\0\0" becomes
  // "crw cr2". Each step jumps over a string and its terminator; a null list gives an empty text.
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
    if (!text.empty()) text += ' ';
    text += p;
  }
  return text;
}

}  // namespace

// The match is exact, including case. The result points into the static table, so it stays valid
// for the whole run; null means an unknown command.
const HostCommand* FindHostCommand(const std::string& name) {
  for (const HostCommand& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

int RunInfo(HostSession& session, HostOptions&, const std::vector<std::string>&) {
  IdpPlugInInfo* info = nullptr;
  // The call's own result is not looked at: info starts as null, and a pointer still null
  // afterwards is what counts as failure. The record is only read here, not freed.
  session.Plugin().GetPlugInInfo(&info);
  if (!info) {
    std::fprintf(stderr, "crwhost: no plug-in record\n");
    return 1;
  }
  std::printf("plug-in: %s\n", info->name);
  std::printf("interface version: %u\n", info->interfaceVersion);
  std::printf("icon index: %u\n", info->iconIndex);
  std::printf("formats: %u\n", info->formatCount);
  for (uint32_t i = 0; i < info->formatCount; ++i) {
    const IdpFormatInfo& f = info->formats[i];
    std::printf(
        "  format %u: tag 0x%08X (%s), description \"%s\", short name \"%s\", extensions %s, "
        "attributes 0x%08X\n",
        i, f.formatTag, FormatTagText(f.formatTag).c_str(), f.description, f.shortName,
        ExtensionListText(f.extensions).c_str(), f.attributes);
  }
  return 0;
}

int RunOpen(HostSession& session, HostOptions&, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: crwhost open FILE\n");
    return 2;
  }
  DecoderPlugin& plugin = session.Plugin();
  // Declared before image, so it is destroyed after it: the plug-in closes the image while the
  // file's bytes and callback context still exist.
  HostFile file;
  OpenedImage image(plugin, OpenFileImage(plugin, args[0], file));
  if (!image.get()) return 1;
  IdpImageInfo info = {};
  if (!ReadImageInfo(plugin, image.get(), args[0], &info)) return 1;
  int32_t result = IDP_OK;
  std::printf("image: %u x %u, %u bits, %u channels, %u page(s), flags 0x%X, format %s\n",
              info.width, info.height, info.bitDepth, info.channels, info.pageCount, info.flags,
              FormatTagText(info.formatTag).c_str());
  for (uint32_t page = 0; page < info.pageCount; ++page) {
    IdpPageInfo pageInfo = {};
    result = plugin.GetPageInfo(image.get(), int32_t(page), &pageInfo);
    // The first page that fails ends the listing with exit code 1; lines already printed for
    // earlier pages stand.
    if (result != IDP_OK) {
      std::fprintf(stderr, "%s: page %u: %s\n", args[0].c_str(), page, ResultText(result).c_str());
      return 1;
    }
    std::printf("page %u: %u x %u, %u bits, %u channels, flags 0x%X\n", page, pageInfo.width,
                pageInfo.height, pageInfo.bitDepth, pageInfo.channels, pageInfo.flags);
  }
  return 0;
}

int RunMetadata(HostSession& session, HostOptions&, const std::vector<std::string>& args) {
  std::vector<std::string> files;
  bool numeric = false;
  // The switch may come before or after the file name. Any other argument counts as a file, so a
  // mistyped switch beside a file name ends in the usage message.
  for (const std::string& arg : args) {
    if (arg == "--numeric")
      numeric = true;
    else
      files.push_back(arg);
  }
  if (files.size() != 1) {
    std::fprintf(stderr, "usage: crwhost metadata FILE [--numeric]\n");
    return 2;
  }
  DecoderPlugin& plugin = session.Plugin();
  // An optional entry point, tested before the file is read at all.
  if (!plugin.GetMetadata) {
    std::fprintf(stderr, "crwhost: the plug-in has no metadata\n");
    return 1;
  }
  HostFile file;
  OpenedImage image(plugin, OpenFileImage(plugin, files[0], file));
  if (!image.get()) return 1;
  IdpImageInfo info = {};
  if (!ReadImageInfo(plugin, image.get(), files[0], &info)) return 1;
  IdpMetadataItem* list = nullptr;
  int32_t result = plugin.GetMetadata(image.get(), 0, &list);
  if (result != IDP_OK) {
    std::fprintf(stderr, "%s: metadata: %s\n", files[0].c_str(), ResultText(result).c_str());
    return 1;
  }
  for (const IdpMetadataItem* item = list; item; item = item->next) {
    MetadataField field;
    field.tag = item->tag;
    field.type = item->type;
    field.count = item->count;
    // For a SHORT the number sits in value itself, so a stored 0 gives hasValue false although the
    // entry is valid. For ASCII and RATIONAL value is an address, and zero means there is no data.
    field.hasValue = item->value != 0;
    field.word = uint16_t(item->value & 0xFFFF);
    if (item->type == kTiffAscii && item->value)
      field.text = reinterpret_cast<const char*>(item->value);
    if (item->type == kTiffRational && item->value) {
      // A RATIONAL value points to two 32-bit numbers, numerator first: 28 and 5 stand for 5.6.
      const uint32_t* pair = reinterpret_cast<const uint32_t*>(item->value);
      field.numerator = pair[0];
      field.denominator = pair[1];
    }
    std::printf("%s\n", (numeric ? NumericLine(field) : ReadableLine(field)).c_str());
  }
  // Only after the loop, because field.text points straight into the list's memory.
  FreeMetadataList(list);
  return 0;
}

int RunDialog(HostSession& session, HostOptions&, const std::vector<std::string>&) {
  if (!session.Plugin().ShowPlugInDialog) {
    std::fprintf(stderr, "crwhost: the plug-in has no dialog\n");
    return 1;
  }
  // The dialog's answer is only printed; the exit code is 0 whatever it was.
  std::printf("dialog: %d\n", int(session.Plugin().ShowPlugInDialog(nullptr)));
  return 0;
}

// The caller supplies file because the open record points to its bytes and names it as callback
// context; it has to outlive the returned handle. The caller also has to close that handle, which
// OpenedImage does.
IdpImage* OpenFileImage(DecoderPlugin& plugin, const std::string& path, HostFile& file) {
  if (!file.Read(path)) {
    std::fprintf(stderr, "%s: cannot read the file\n", path.c_str());
    return nullptr;
  }
  IdpOpenInfo open = file.OpenInfo(path.c_str());
  IdpImage* handle = nullptr;
  int32_t result = plugin.OpenImage(&open, &handle);
  // Success without a handle is treated as a failure too, and reported as IDP_FAILED since IDP_OK
  // would explain nothing.
  if (result != IDP_OK || !handle) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(),
                 ResultText(result != IDP_OK ? result : IDP_FAILED).c_str());
    return nullptr;
  }
  return handle;
}

bool ReadImageInfo(DecoderPlugin& plugin, IdpImage* image, const std::string& path,
                   IdpImageInfo* info) {
  int32_t result = plugin.GetImageInfo(image, info);
  if (result != IDP_OK) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), ResultText(result).c_str());
    return false;
  }
  // A file the plug-in could not make sense of may still answer with no picture at all.
  if (info->width == 0 || info->height == 0) {
    std::fprintf(stderr, "%s: no picture in the file (%u x %u)\n", path.c_str(), info->width,
                 info->height);
    return false;
  }
  return true;
}
