// crwgen: writes CRW fixture files.
//   crwgen --model "Canon PowerShot G2" --order II --out file.crw [options]
//   crwgen --all OUTDIR [options]     one sample per camera model
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>

#include "develop/pssdk/raw/CameraTable.h"
#include "tools/crwgen/CrwGenerator.h"

namespace {

const char kUsage[] =
    "usage: crwgen [--model NAME] [--order II|MM] --out FILE [options]\n"
    "       crwgen --all OUTDIR [options]\n"
    "       crwgen --list\n"
    "options: --owner TEXT --firmware TEXT --time SECONDS|\"YYYY:MM:DD HH:MM:SS\"\n"
    "         --zone HOURS --no-zone --aperture F --shutter SECONDS --iso N --flash\n"
    "         --width N --height N --no-raw --no-jpeg --jpeg-divisor N --table 0|1|2\n"
    "         --wb R,G,G,B --no-levels --wb-mode CODE --auto-iso PERCENT --focal MM --rotation "
    "DEGREES\n"
    "         --cut TYPE:BYTES (e.g. 0x102a:10; repeatable)\n";

// Does not return, so callers need no code after it. A null problem prints the usage text alone,
// as for --help, and the exit status is 2 in that case too.
[[noreturn]] void Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "crwgen: %s\n", problem);
  std::fputs(kUsage, stderr);
  std::exit(2);
}

// "YYYY:MM:DD HH:MM:SS" read as UTC, or plain seconds.
uint32_t ParseTime(const std::string& text) {
  int Y, M, D, h, m, s;
  // All six fields must be read for the text to count as a date; otherwise it falls through to
  // plain seconds.
  if (std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d", &Y, &M, &D, &h, &m, &s) == 6) {
    // Days from civil date (proleptic Gregorian), so no time zone gets in.
    Y -= M <= 2;
    // The year now starts in March, which puts a leap day at its end. Dates are counted in eras of
    // 400 years, and the 399 makes the division round down for negative years.
    long era = (Y >= 0 ? Y : Y - 399) / 400;
    long yoe = Y - era * 400;
    // Day of the year counted from 1 March: 1 March gives 0 and 1 January gives 306. The 153 is
    // the length of five months in a row, which reproduces the pattern of 31 and 30 days.
    long doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
    // For 1970:01:01 the year is 1969, era 4 and year 369 of it: 584388 + 135080 - 719468 = 0.
    long days = era * 146097 + doe - 719468;
    return uint32_t(days * 86400 + h * 3600 + m * 60 + s);
  }
  // Text that does not start with a number gives 0.
  return uint32_t(std::strtoul(text.c_str(), nullptr, 10));
}

// Binary mode keeps Windows from turning line feed bytes into two. If the file cannot be opened,
// the write does nothing and the result is false.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  CrwSpec spec;
  std::string out, allDir;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves i on to the value, so the loop does not read it again as an option. The next argument
    // is taken whatever it looks like, even with leading dashes.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value for " + arg).c_str());
      return argv[++i];
    };
    // Options are applied from left to right, so a repeated one keeps its last value, except
    // --cut, which adds up. The atoi and atof calls give 0 for text without digits.
    if (arg == "--model")
      spec.model = value();
    else if (arg == "--order") {
      std::string o = value();
      if (o == "II")
        spec.order = ByteView::Order::Little;
      else if (o == "MM")
        spec.order = ByteView::Order::Big;
      else
        Usage("byte order is II or MM");
    } else if (arg == "--out")
      out = value();
    else if (arg == "--all")
      allDir = value();
    else if (arg == "--list")
      list = true;
    else if (arg == "--owner")
      spec.owner = value();
    else if (arg == "--firmware")
      spec.firmware = value();
    else if (arg == "--time")
      spec.time = ParseTime(value());
    else if (arg == "--zone")
      spec.zoneSeconds = int32_t(std::atof(value().c_str()) * 3600);
    else if (arg == "--no-zone")
      spec.writeZone = false;
    else if (arg == "--aperture")
      spec.aperture = float(std::atof(value().c_str()));
    else if (arg == "--shutter")
      spec.exposureTime = float(std::atof(value().c_str()));
    else if (arg == "--iso")
      spec.iso = std::atoi(value().c_str());
    else if (arg == "--flash")
      spec.flash = true;
    else if (arg == "--width")
      spec.width = uint32_t(std::atoi(value().c_str()));
    else if (arg == "--height")
      spec.height = uint32_t(std::atoi(value().c_str()));
    else if (arg == "--no-raw")
      spec.withRaw = false;
    else if (arg == "--no-jpeg")
      spec.withJpeg = false;
    else if (arg == "--no-levels")
      spec.withLevels = false;
    else if (arg == "--jpeg-divisor")
      spec.jpegDivisor = uint32_t(std::atoi(value().c_str()));
    else if (arg == "--table")
      spec.huffmanTable = std::atoi(value().c_str());
    else if (arg == "--wb") {
      unsigned v[4];
      if (std::sscanf(value().c_str(), "%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3]) != 4)
        Usage("--wb R,G,G,B");
      for (int c = 0; c < 4; ++c) spec.whiteBalance[c] = uint16_t(v[c]);
    } else if (arg == "--wb-mode")
      spec.whiteBalanceMode = std::atoi(value().c_str());
    else if (arg == "--auto-iso")
      spec.autoIsoPercent = std::atoi(value().c_str());
    else if (arg == "--focal")
      spec.focalLength = float(std::atof(value().c_str()));
    else if (arg == "--rotation")
      spec.rotation = std::atoi(value().c_str());
    else if (arg == "--cut") {
      // The type is read as hexadecimal, with or without 0x, and the count as decimal: 0x102a:10
      // gives type 0x102A and 10 bytes. A type must fit in 16 bits.
      unsigned type = 0, bytes = 0;
      if (std::sscanf(value().c_str(), "%x:%u", &type, &bytes) != 2 || type > 0xFFFF)
        Usage("--cut TYPE:BYTES");
      spec.cutRecords.push_back({uint16_t(type), bytes});
    } else if (arg == "--help" || arg == "-h")
      Usage(nullptr);
    else
      Usage(("unknown option " + arg).c_str());
  }
  // Checked after the loop, so that only the final values count, whatever the order of the
  // options.
  if (spec.iso <= 0) Usage("ISO must be positive");
  if (spec.autoIsoPercent <= 0) Usage("the automatic ISO factor must be positive");
  try {
    // --list goes before --all, and --all before --out; the later ones are ignored when an earlier
    // one is given.
    if (list) {
      for (const CameraModel* m : SupportedModels()) std::printf("%s\n", m->name);
      return 0;
    }
    if (!allDir.empty()) {
      for (const CameraModel* m : SupportedModels()) {
        // Every model starts from a fresh copy of the shared options. The model name is replaced,
        // so --model has no effect here.
        CrwSpec one = spec;
        one.model = m->name;
        std::string path = allDir + "/" + SampleFileName(m->name);
        // The first file that cannot be written ends the run; samples written before it stay in
        // the folder.
        if (!WriteFile(path, GenerateCrw(one))) {
          std::fprintf(stderr, "crwgen: cannot write %s\n", path.c_str());
          return 1;
        }
        std::printf("%s\n", path.c_str());
      }
      return 0;
    }
    // Usage leaves through std::exit, which throws nothing, so the handlers below do not see it.
    if (out.empty()) Usage("--out or --all is needed");
    if (!WriteFile(out, GenerateCrw(spec))) {
      std::fprintf(stderr, "crwgen: cannot write %s\n", out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    // Failures during generation end with status 1, while 2 stands for wrong arguments.
    std::fprintf(stderr, "crwgen: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "crwgen: generation failed\n");
    return 1;
  }
  return 0;
}
