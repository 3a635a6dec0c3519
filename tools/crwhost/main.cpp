// crwhost: a command-line host that drives a decoder plug-in's exports the
// way the Oculix viewer does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/crwhost/HostCommands.h"
#include "tools/crwhost/HostSession.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: crwhost [--plugin DLL] [--company NAME] [--product NAME] COMMAND ...\n"
               "  info                     the plug-in record and its formats\n"
               "  open FILE                image and page information\n"
               "  metadata FILE            the metadata list\n"
               "  decode FILE OUT [--size WxH] [--mode N]\n"
               "                           decode to OUT (.bmp or .png)\n"
               "  dialog                   the plug-in's settings dialog\n");
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  options.pluginPath = DefaultPluginPath();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--plugin" && hasValue) options.pluginPath = argv[++i];
    else if (arg == "--company" && hasValue) options.company = argv[++i];
    else if (arg == "--product" && hasValue) options.product = argv[++i];
    else args.push_back(arg);
  }
  if (args.empty()) {
    Usage();
    return 2;
  }
  const HostCommand* command = FindHostCommand(args[0]);
  if (!command) {
    Usage();
    return 2;
  }
  HostSession session;
  if (!session.Start(options)) return 1;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  return command->run(session, options, rest);
}
