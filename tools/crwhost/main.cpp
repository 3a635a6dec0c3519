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

// Printed whole by --help. The result codes, the default JPEG quality and the exit statuses are
// repeated here by hand, so a change to kMeanings, kDefaultJpegQuality or a command's return
// values needs the same change in this text.
const char kHelp[] =
    "crwhost: drives a decoder plug-in (by default Korvid.vkx) as the Oculix viewer does.\n"
    "\n"
    "usage: crwhost [OPTIONS] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  info                      the plug-in's record and its formats\n"
    "  open FILE                 the image's size and page information\n"
    "  metadata FILE [--numeric] the metadata as \"Name: value\" lines with EXIF names:\n"
    "                            dates as 2003-01-01 12:00:00, the aperture as f/5.6 (from\n"
    "                            the APEX ApertureValue), ExposureTime 1/125, FNumber 5.6,\n"
    "                            FocalLength 7.1 mm, flash fired / did not fire;\n"
    "                            --numeric prints the raw entries (tag, type, count, value)\n"
    "  decode FILE... OUT        decode as the viewer does and write picture files:\n"
    "        --size WxH          the size asked of the plug-in (default: the image's own)\n"
    "        --mode N            decoding mode for this run only: 1 always the embedded\n"
    "                            JPEG, 2 never (raw development), 3 the JPEG except for\n"
    "                            full-size decodes; the saved setting is put back at once\n"
    "        --save-mode         keep --mode N as the saved setting, as the dialog does\n"
    "        --quality Q         JPEG quality 1-100 (default 90)\n"
    "        --format F          png, bmp or jpg when OUT is a folder (default png)\n"
    "                            One FILE: OUT's extension picks the format (.png, .bmp,\n"
    "                            .jpg); any other name is refused before any work and\n"
    "                            nothing is written. Several FILEs, or a folder of CRW\n"
    "                            files: OUT is a folder (made when missing), one picture\n"
    "                            per file named after it, and a [done/total] count on\n"
    "                            each line. Each line names the road the plug-in took\n"
    "                            (development or preview), the bitmap's size and the\n"
    "                            decode's time. The road is read from the plug-in's\n"
    "                            debug-output line (\"Korvid: page decode by development\"\n"
    "                            or \"... from the preview\"), which crwhost catches in its\n"
    "                            own process, without a debugger; a plug-in that sends\n"
    "                            none shows \"decoded\". Escape in the window cancels.\n"
    "  preview FILE OUT.jpg      the JPEG embedded in the CRW file, byte for byte\n"
    "  dialog                    the plug-in's settings dialog\n"
    "\n"
    "Options:\n"
    "  --plugin DLL              the plug-in to load (default: Korvid.vkx beside crwhost.exe,\n"
    "                            else in the plugins folder beside crwhost's folder)\n"
    "  --company NAME            the host company name handed to IDP_Init (\"Velkor Ltd.\")\n"
    "  --product NAME            the host product name (\"Oculix\"); the two name the\n"
    "                            setting's key HKCU\\Software\\COMPANY\\PRODUCT\\Plugins\\Korvid\n"
    "  -q, --quiet               errors only\n"
    "  -v, --verbose             details too: sizes asked, the plug-in's debug lines, bitmaps\n"
    "  -h, --help                this text\n"
    "\n"
    "Errors go to stderr as \"FILE: meaning (code)\", such as \"photo.crw: not a CRW file (-6)\";\n"
    "codes: -1 cannot be read or decoded, -4 not supported, -6 not a CRW file, -9 no such\n"
    "page, -11 cancelled. A file the plug-in cannot read never yields a picture.\n"
    "Exit status: 0 when everything asked was done, 1 when a file failed, 2 for a wrong command.\n";

// Goes to stderr because it accompanies an error; the full help, which was asked for, goes to
// stdout.
void Usage() {
  std::fprintf(stderr, "usage: crwhost [OPTIONS] COMMAND ... (crwhost --help for more)\n");
}

}  // namespace

// Works in stages that each may end the run: options, help, command name, plug-in, then the
// command itself. Everything that can be refused from the command line alone is refused before the
// plug-in is started.
int main(int argc, char** argv) {
  HostOptions options;
  std::vector<std::string> args;
  bool help = false;
  // Host options are recognised before or after the command, and the rest keeps its order, so
  // args[0] is the command. "decode a.crw -q --size 640x480 out.png" sets quiet and leaves decode,
  // a.crw, --size, 640x480, out.png, the command's own option included.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that needs a value but stands last fails this test and falls through to args, so
    // "crwhost --plugin" looks up --plugin as a command.
    bool hasValue = i + 1 < argc;
    // The increment consumes the value, which is then not examined as an option: "--company -q"
    // names the company "-q" and does not set quiet. When an option is repeated, the last value
    // wins.
    if (arg == "--plugin" && hasValue)
      options.pluginPath = argv[++i];
    else if (arg == "--company" && hasValue)
      options.company = argv[++i];
    else if (arg == "--product" && hasValue)
      options.product = argv[++i];
    else if (arg == "-q" || arg == "--quiet")
      options.quiet = true;
    else if (arg == "-v" || arg == "--verbose")
      options.verbose = true;
    else if (arg == "-h" || arg == "--help" || arg == "help")
      help = true;
    else
      args.push_back(arg);
  }
  // Help wins over whatever else was given, even a missing or unknown command. The bare word
  // "help" counts in any position except as an option's value.
  if (help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.empty()) {
    Usage();
    return 2;
  }
  // Looked up before the session starts, so a mistyped command ends with 2 without the plug-in
  // being started.
  const HostCommand* command = FindHostCommand(args[0]);
  if (!command) {
    std::fprintf(stderr, "crwhost: unknown command %s\n", args[0].c_str());
    Usage();
    return 2;
  }
  // Filled in only after parsing, when --plugin gave no path or an empty one; the verbose line
  // below therefore shows the path really used.
  if (options.pluginPath.empty()) options.pluginPath = DefaultPluginPath();
  if (options.verbose) std::printf("plug-in: %s\n", options.pluginPath.c_str());
  // Declared here so that it outlives the command's run and is destroyed only after the status has
  // been worked out.
  HostSession session;
  // Counts as a failure (1), not as a wrong command (2).
  if (!session.Start(options)) return 1;
  // Drops the command's name; args is known not to be empty here, so begin() + 1 is valid. For
  // "preview a.crw a.jpg" the command receives two arguments, the number RunPreview tests for.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // The command's result becomes the exit status, so each command must keep to 0, 1 and 2 as the
  // help text promises.
  return command->run(session, options, rest);
}
