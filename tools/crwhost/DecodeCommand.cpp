// crwhost decode FILE... OUT: page decodes as the viewer does them, with the
// viewer's window in front for the progress bar, into picture files.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/crwhost/DebugCapture.h"
#include "tools/crwhost/HostCommands.h"
#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/ModeForRun.h"
#include "tools/crwhost/OpenedImage.h"
#include "tools/crwhost/PictureOutput.h"
#include "tools/crwhost/ResultText.h"
#include "tools/crwhost/ViewerWindow.h"

namespace {

// The mode counts only when hasMode is set, and folderFormat only when the output is a folder; for
// a single picture the format comes from the output name.
struct DecodeArgs {
  std::vector<std::string> inputs;
  std::string out;
  uint32_t width = 0, height = 0;  // 0: the image's own size
  bool hasMode = false;
  int mode = 0;
  bool saveMode = false;
  int quality = kDefaultJpegQuality;
  PictureFormat folderFormat = PictureFormat::kPng;
};

struct Job {
  std::string input, output;
};

// Accepts a decimal number only if it fills the text to its end, so "80x" is refused. A number too
// large for a long comes back from strtol as the largest long and fails the range check. On
// failure *value keeps what it had.
bool ParseNumber(const std::string& text, long low, long high, int* value) {
  char* end = nullptr;
  long number = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || number < low || number > high) return false;
  *value = int(number);
  return true;
}

// An empty text when the arguments make sense, else what is wrong.
std::string ParseArgs(const std::vector<std::string>& args, DecodeArgs* parsed) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--size" || arg == "--mode" || arg == "--quality" || arg == "--format") {
      if (!hasValue) return arg + " needs a value";
      // Steps over the value as well, so it is not taken for a file name.
      const std::string& value = args[++i];
      if (arg == "--size") {
        unsigned w = 0, h = 0;
        char tail = 0;
        // The trailing %c is there to catch leftovers: "800x600" fills two fields, "800x600px"
        // three and is refused. Zero is refused because it stands for the image's own size in
        // DecodeArgs.
        if (std::sscanf(value.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || !w || !h)
          return "--size takes WIDTHxHEIGHT, such as 800x600";
        parsed->width = w;
        parsed->height = h;
      } else if (arg == "--mode") {
        if (!ParseNumber(value, 1, 3, &parsed->mode)) return "--mode takes 1, 2 or 3";
        parsed->hasMode = true;
      } else if (arg == "--quality") {
        if (!ParseNumber(value, 1, 100, &parsed->quality)) return "--quality takes 1 to 100";
      } else {
        parsed->folderFormat = FormatOfWord(value);
        if (parsed->folderFormat == PictureFormat::kNone) return "--format takes png, bmp or jpg";
      }
    } else if (arg == "--save-mode") {
      parsed->saveMode = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg.find_first_of("\\/.") == std::string::npos) {
      // A word with a dash in front still counts as a path when it holds a slash, a backslash or a
      // dot: "-a.crw" is an input, "-sizes" ends here. A lone "-" is taken as a path too.
      return "unknown option " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  // The last path is the output and those before it are inputs, so two are the least that make
  // sense.
  if (positional.size() < 2) return "give the CRW files (or a folder of them) and where to write";
  parsed->out = positional.back();
  positional.pop_back();
  parsed->inputs = positional;
  if (parsed->saveMode && !parsed->hasMode) return "--save-mode needs --mode";
  return std::string();
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
  // out first. A path that does not exist is therefore no folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasCrwExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  // The comparison ignores case, so IMG_1.CRW is found as well.
  return dot != std::string::npos && lstrcmpiA(name.c_str() + dot, ".crw") == 0;
}

// The CRW files directly in a folder, in name order.
std::vector<std::string> CrwFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A folder that cannot be searched gives an empty list, which PlanJobs reports in the same way
  // as a folder without CRW files.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasCrwExtension(found.cFileName))
      names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // FindNextFile promises no order, so the names are sorted here. The comparison is by character
  // code: "B.crw" comes before "a.crw".
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = folder + "\\" + name;
  return names;
}

// The folder part goes first, so that a dot in a folder name is not taken for an extension:
// "a.b\IMG_1" gives "IMG_1". Only the last extension is cut off.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Which file goes where; an empty text, or what is wrong. Writes nothing.
std::string PlanJobs(const DecodeArgs& args, std::vector<Job>* jobs, bool* toFolder) {
  // Folders among the inputs are replaced by their files in place, so the jobs follow the order of
  // the command line.
  std::vector<std::string> files;
  bool sawFolder = false;
  for (const std::string& input : args.inputs) {
    if (IsFolder(input)) {
      sawFolder = true;
      std::vector<std::string> inFolder = CrwFilesIn(input);
      if (inFolder.empty()) return input + ": no CRW files in the folder";
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else {
      files.push_back(input);
    }
  }
  // A trailing separator asks for a folder even when there is one input and the folder does not
  // exist yet. RunDecode creates it later.
  bool namedAsFolder = !args.out.empty() && (args.out.back() == '/' || args.out.back() == '\\');
  *toFolder = files.size() > 1 || sawFolder || namedAsFolder || IsFolder(args.out);
  if (!*toFolder) {
    // Exactly one file is left at this point: ParseArgs insists on an input, and an empty folder
    // has already returned above.
    if (FormatOfName(args.out) == PictureFormat::kNone)
      return args.out + ": not a picture name crwhost writes; end it in .png, .bmp or .jpg";
    jobs->push_back({files[0], args.out});
    return std::string();
  }
  // Stops a command such as "a.crw b.crw c.png", and an output that exists as an ordinary file,
  // before anything is decoded.
  if (FormatOfName(args.out) != PictureFormat::kNone ||
      (GetFileAttributesA(args.out.c_str()) != INVALID_FILE_ATTRIBUTES && !IsFolder(args.out)))
    return args.out +
           ": with several files, the output is a folder (choose the format with --format)";
  // Keep to the separator the user wrote.
  std::string separator =
      args.out.find('/') != std::string::npos && args.out.find('\\') == std::string::npos ? "/"
                                                                                          : "\\";
  // Trailing separators are removed so that joining adds just one: "out//" becomes "out". At least
  // one character is kept, so "/" does not turn into an empty name.
  std::string folder = args.out;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  for (const std::string& file : files)
    jobs->push_back(
        {file, folder + separator + BaseName(file) + FormatExtension(args.folderFormat)});
  return std::string();
}

// The host owns the bitmap block it is handed.
class BlockGuard {
 public:
  // Takes over the block and frees it at the end of the scope; null is accepted and nothing is
  // freed then. Copying is ruled out because two guards would free the same block twice.
  explicit BlockGuard(HGLOBAL block) : block_(block) {}
  BlockGuard(const BlockGuard&) = delete;
  BlockGuard& operator=(const BlockGuard&) = delete;
  ~BlockGuard() {
    if (block_) GlobalFree(block_);
  }
  HGLOBAL get() const { return block_; }

 private:
  HGLOBAL block_;
};

// Turns counter ticks into seconds: 5,000,000 ticks at a frequency of 10,000,000 per second are
// 0.5 s.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// The road as the plug-in's debug line names it; another decoder says nothing.
// A failed preview is followed by a development, which is then the road.
const char* RoadOf(const std::vector<std::string>& lines) {
  // All lines are searched for a development before any is searched for a preview, so the order in
  // which the two were logged does not matter.
  for (const std::string& line : lines)
    if (line.find("page decode by development") != std::string::npos) return "development";
  for (const std::string& line : lines)
    if (line.find("page decode from the preview") != std::string::npos) return "preview";
  return "decoded";
}

// Decodes one file from opening to writing the picture. It returns false as soon as a step fails,
// and the guards and locals clean up on each of those ways out.
bool DecodeOne(HostSession& session, const HostOptions& options, const DecodeArgs& args,
               const Job& job, const std::string& prefix) {
  DecoderPlugin& plugin = session.Plugin();
  // Declared first, so it already listens while the file is opened and is destroyed last. The
  // image in turn is destroyed before the file it was opened with.
  DebugCapture capture;
  HostFile file;
  OpenedImage image(plugin, OpenFileImage(plugin, job.input, file));
  if (!image.get()) return false;
  IdpImageInfo info = {};
  if (!ReadImageInfo(plugin, image.get(), job.input, &info)) return false;

  IdpDecodeRequest request = {};
  // Without --size the image is asked for at its own size; ParseArgs sets both sides or neither.
  request.wantedWidth = args.width ? args.width : info.width;
  request.wantedHeight = args.height ? args.height : info.height;
  request.one = 1;
  IdpDecodeResult decoded = {};
  LARGE_INTEGER start, end;
  int32_t result;
  {
    // The window exists just for this block. It is created before the clock starts and destroyed
    // after it stops, so neither counts in the reported time.
    ViewerWindow viewer(job.input);
    QueryPerformanceCounter(&start);
    result = plugin.PageDecode(image.get(), &request, &decoded);
    QueryPerformanceCounter(&end);
  }
  // Wrapped before the result is looked at, so a block that comes back with a failed decode is
  // freed as well. The result struct starts zeroed, so an untouched field reads as null.
  BlockGuard block(reinterpret_cast<HGLOBAL>(decoded.bitmap));
  // Taken once and kept, because the lines serve both the verbose listing here and RoadOf at the
  // end.
  std::vector<std::string> lines = capture.Take();
  if (options.verbose) {
    std::printf("%s%s: image %u x %u, asked %u x %u\n", prefix.c_str(), job.input.c_str(),
                info.width, info.height, request.wantedWidth, request.wantedHeight);
    for (const std::string& line : lines) std::printf("  debug: %s\n", line.c_str());
  }
  if (result != IDP_OK) {
    std::fprintf(stderr, "%s: %s\n", job.input.c_str(), ResultText(result).c_str());
    return false;
  }
  if (!block.get()) {
    std::fprintf(stderr, "%s: no bitmap came back\n", job.input.c_str());
    return false;
  }
  // From here to GlobalUnlock there must be no early return, or the block would be freed while
  // still locked.
  const uint8_t* dib = static_cast<const uint8_t*>(GlobalLock(block.get()));
  if (!dib) {
    std::fprintf(stderr, "%s: cannot lock the bitmap block\n", job.input.c_str());
    return false;
  }
  // The size of the memory block, which Windows may round up, so it can exceed what the bitmap
  // itself needs.
  uint32_t size = uint32_t(GlobalSize(block.get()));
  long width = 0, height = 0;
  unsigned bits = 0;
  // The header is read only if the block can hold one. Otherwise width and height stay 0, nothing
  // is written, and the message is that the bitmap has no pixels.
  if (size >= sizeof(BITMAPINFOHEADER)) {
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    width = long(header->biWidth);
    // A negative height in a DIB header means rows stored top to bottom: -600 is shown as 600.
    height = long(header->biHeight < 0 ? -header->biHeight : header->biHeight);
    bits = header->biBitCount;
  }
  std::string error;
  bool written =
      width > 0 && height > 0 && WritePackedDib(dib, size, job.output, &error, args.quality);
  // The writer reads through the locked pointer, so the unlock comes after it, and before the
  // guard frees the block.
  GlobalUnlock(block.get());
  if (!written) {
    std::fprintf(stderr, "%s: %s\n", job.input.c_str(),
                 error.empty() ? "the bitmap has no pixels" : error.c_str());
    return false;
  }
  if (options.verbose)
    std::printf("  bitmap: %ld x %ld, %u bits, %u bytes\n", width, height, bits, unsigned(size));
  if (!options.quiet)
    std::printf("%s%s: %s, %ld x %ld, %.3f s -> %s\n", prefix.c_str(), job.input.c_str(),
                RoadOf(lines), width, height, Seconds(start, end), job.output.c_str());
  // Shows each finished file at once, even when the output goes into a pipe or a file and is
  // buffered.
  std::fflush(stdout);
  return true;
}

}  // namespace

// Returns 0 when every file was decoded, 1 when something failed while running, and 2 for wrong
// arguments.
int RunDecode(HostSession& session, HostOptions& options, const std::vector<std::string>& args) {
  DecodeArgs parsed;
  std::string problem = ParseArgs(args, &parsed);
  std::vector<Job> jobs;
  bool toFolder = false;
  // The whole plan is made before the mode is changed or a folder created, so a wrong command line
  // leaves both alone.
  if (problem.empty()) problem = PlanJobs(parsed, &jobs, &toFolder);
  if (!problem.empty()) {
    std::fprintf(stderr, "crwhost: %s\n", problem.c_str());
    std::fprintf(
        stderr,
        "usage: crwhost decode FILE... OUT [--size WxH] [--mode N [--save-mode]] [--quality Q] "
        "[--format png|bmp|jpg]\n");
    return 2;
  }
  // Set once ahead of the loop, so it holds for all the files; if that fails, none is decoded.
  if (parsed.hasMode) {
    std::string error;
    if (!UseModeForRun(session, options, parsed.mode, parsed.saveMode, &error)) {
      std::fprintf(stderr, "crwhost: %s\n", error.c_str());
      return 1;
    }
    if (options.verbose)
      std::printf("mode %d %s\n", parsed.mode,
                  parsed.saveMode ? "saved as the setting" : "for this run only");
  }
  // CreateDirectory makes only the last level of a path, so "a\b" needs "a" to exist.
  if (toFolder && !IsFolder(parsed.out) && !CreateDirectoryA(parsed.out.c_str(), nullptr)) {
    std::fprintf(stderr, "crwhost: cannot make the folder %s\n", parsed.out.c_str());
    return 1;
  }
  size_t done = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Several files get a counter such as "[2/5] ". A single file gets an empty prefix, which
    // below also tells that no separate failure line is needed.
    std::string prefix =
        jobs.size() > 1 ? "[" + std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + "] "
                        : "";
    if (DecodeOne(session, options, parsed, jobs[i], prefix)) {
      ++done;
    } else if (!prefix.empty() && !options.quiet) {
      // Pushes out the reason written to stderr before the failure line goes to stdout, so the two
      // appear in that order on a console.
      std::fflush(stderr);
      std::printf("%s%s: failed\n", prefix.c_str(), jobs[i].input.c_str());
      std::fflush(stdout);
    }
  }
  if (jobs.size() > 1 && !options.quiet)
    std::printf("%u of %u files decoded into %s\n", unsigned(done), unsigned(jobs.size()),
                parsed.out.c_str());
  // A file that fails does not stop the others, but a single failure is enough for status 1.
  return done == jobs.size() ? 0 : 1;
}
