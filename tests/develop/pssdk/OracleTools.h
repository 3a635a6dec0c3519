// The independent readers the oracle tests run (exiftool, dcraw, LibRaw's
// tools) and the parsers of what they print. Native builds only.
#pragma once

#ifndef _WIN32

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ExiftoolJson.h"

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

inline bool Have(const char* tool) {
  return !RunCommand(std::string("command -v ") + tool).empty();
}

// "Label: value" lines of dcraw -i -v.
inline std::map<std::string, std::string> ParseDcraw(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = line.find_first_not_of(' ', colon + 1);
    out[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
  }
  return out;
}

// Binary PPM (P6, maxval 255) as dcraw writes it.
inline bool ParsePpm(const std::string& data, uint32_t* w, uint32_t* h, std::vector<uint8_t>* rgb) {
  unsigned width = 0, height = 0, maxval = 0;
  int consumed = 0;
  if (std::sscanf(data.c_str(), "P6 %u %u %u%n", &width, &height, &maxval, &consumed) != 3 ||
      maxval != 255)
    return false;
  size_t at = size_t(consumed) + 1, size = size_t(width) * height * 3;
  if (data.size() < at + size) return false;
  rgb->assign(data.begin() + at, data.begin() + at + size);
  *w = width;
  *h = height;
  return true;
}

#endif
