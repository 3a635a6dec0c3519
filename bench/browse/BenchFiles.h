// What both browsing benches do alike: read a sample whole, take a median.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Loads sample files whole, an empty one counting as success, and reduces lists of timings to
// their median.
inline bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(h, nullptr);
  out.resize(size);
  DWORD got = 0;
  const bool ok = size == 0 || (ReadFile(h, out.data(), size, &got, nullptr) && got == size);
  CloseHandle(h);
  return ok;
}

// Takes its list by value, so sorting leaves the caller's order alone; 4, 1, 3, 2 gives 2.5, an
// empty list 0.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
