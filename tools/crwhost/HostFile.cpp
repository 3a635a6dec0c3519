/*
 * Reads a whole file into memory and describes it to a plug-in in an open record. That record
 * points to bytes_ and to this object, so it goes stale when the bytes are replaced or the object
 * goes away.
 */
#include "tools/crwhost/HostFile.h"

#include <cstdio>

bool HostFile::Read(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes_.clear();
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes_.insert(bytes_.end(), chunk, chunk + got);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart.
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

IdpOpenInfo HostFile::OpenInfo(const char* fileName) {
  IdpOpenInfo info = {};
  info.fileName = fileName;
  info.data = bytes_.data();
  info.dataSize = uint32_t(bytes_.size());
  info.readCallback = &HostFile::ReadCallback;
  info.callbackContext = this;
  return info;
}

int32_t HostFile::ReadCallback(void* context, uint32_t wanted, uint32_t* available) {
  HostFile* self = static_cast<HostFile*>(context);
  self->callbackCalls_++;
  *available = uint32_t(self->bytes_.size());
  // Nothing is loaded here: the answer is 1 when the wanted size lies within the bytes held,
  // otherwise 0.
  return wanted <= self->bytes_.size() ? 1 : 0;
}
