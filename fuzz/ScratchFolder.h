// A private folder for targets that work on files: on tmpfs when there is
// one, removed with its files at exit.
#pragma once

#include <string>

// The same folder for every call in one process.
const std::string& ScratchFolder();

bool WriteWholeFile(const std::string& path, const void* data, size_t size);
bool ReadWholeFile(const std::string& path, std::string& bytes);
