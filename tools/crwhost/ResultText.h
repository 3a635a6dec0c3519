// The decoder interface's result codes in words, for messages such as
// "photo.crw: not a CRW file (-6)".
#pragma once

#include <cstdint>
#include <string>

const char* ResultMeaning(int32_t code);

// "meaning (code)".
std::string ResultText(int32_t code);
