// exiftool -j output read the simple way it is written: one "Key": value
// pair per line, one object per file, keyed by SourceFile.
#pragma once

#include <map>
#include <sstream>
#include <string>

inline std::map<std::string, std::map<std::string, std::string>> ParseExiftoolJson(
    const std::string& json) {
  std::map<std::string, std::map<std::string, std::string>> files;
  std::map<std::string, std::string> current;
  std::istringstream in(json);
  std::string line;
  while (std::getline(in, line)) {
    size_t q1 = line.find('"');
    size_t colon = line.find("\": ");
    if (q1 == std::string::npos || colon == std::string::npos) {
      if (line.find('}') != std::string::npos && current.count("SourceFile")) {
        files[current["SourceFile"]] = current;
        current.clear();
      }
      continue;
    }
    std::string key = line.substr(q1 + 1, colon - q1 - 1);
    std::string value = line.substr(colon + 3);
    if (!value.empty() && value.back() == ',') value.pop_back();
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    current[key] = value;
  }
  return files;
}
