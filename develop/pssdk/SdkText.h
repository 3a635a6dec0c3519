// Copies a text into a fixed record field, cut at the field's size - 1.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

template <size_t N>
void CopyTextField(char (&field)[N], const std::string& text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}
