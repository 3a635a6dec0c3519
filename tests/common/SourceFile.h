// Test inputs kept in the repository, read whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// `relative` from the source tree's root; empty when it cannot be read.
inline std::vector<uint8_t> ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(KORVID_SOURCE_DIR "/") + relative, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A damaged picture the standard decoder's fuzzing found, kept for replay.
inline std::vector<uint8_t> StdDecodeRegression(const std::string& name) {
  return ReadSourceFile("tests/reliability/regressions/std_decode/" + name);
}
