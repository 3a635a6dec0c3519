#include <cstdio>

#include "tools/crwhost/HostCommands.h"

int RunDecode(HostSession&, HostOptions&, const std::vector<std::string>&) {
  std::fprintf(stderr, "crwhost: decode is not available yet\n");
  return 1;
}
