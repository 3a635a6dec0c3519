// The shipped plug-in fed damaged copies of the samples, the way the viewer
// feeds it files: open, image and page information, metadata, a full-size
// decode (development road) and a half-size decode (the preview road), close.
// run-mutations.py is the parent: it starts this program on batches, watches
// its step lines with a clock and outlives its crashes.
//   mutation_runner calibrate SAMPLES OUT        step times of the good files
//   mutation_runner run SAMPLES SEED FIRST COUNT cases FIRST .. FIRST+COUNT-1
//   mutation_runner write SAMPLES SEED CASE OUT  the damaged file of one case
//   mutation_runner replay FOLDER                the kept files as they are
// A case's damage follows from the seed and the case number alone. Lines on
// standard output: "step CASE NAME" before each call, "done CASE TEXT" after
// the case, "leftover CASE N" when workspaces outlive the image.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/common/CiffEntries.h"
#include "tests/reliability/CheckedDecode.h"
#include "tests/reliability/KorvidWorkspace.h"
#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/MetadataList.h"

namespace {

struct SampleFile {
  std::string name;
  Bytes bytes;
};

std::vector<SampleFile> ReadSamples(const std::string& folder) {
  std::vector<SampleFile> samples;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*.crw").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return samples;
  do {
    HostFile file;
    if (file.Read(folder + "\\" + found.cFileName))
      samples.push_back({found.cFileName, file.Bytes()});
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(samples.begin(), samples.end(),
            [](const SampleFile& a, const SampleFile& b) { return a.name < b.name; });
  return samples;
}

// splitmix64: the same cases from the same seed on every machine.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint64_t n) { return n ? uint32_t(Next() % n) : 0; }
};

// The embedded JPEG (record 0x2007) of a file, empty when there is none.
Bytes JpegOf(const Bytes& b) {
  for (const Entry& e : Entries(b))
    if ((e.type & 0x3FFF) == 0x2007 && e.heapStart + e.offset + e.length <= b.size())
      return Bytes(b.begin() + long(e.heapStart + e.offset),
                   b.begin() + long(e.heapStart + e.offset + e.length));
  return {};
}

// The root heap rebuilt with another JPEG: the new one goes after the old
// data, the root table follows it.
bool SwapJpeg(Bytes& b, const Bytes& jpeg) {
  if (b.size() < 26) return false;
  size_t root = Get32(b, 2);
  if (root >= b.size()) return false;
  size_t tableOffset = Get32(b, b.size() - 4);
  if (root + tableOffset + 2 > b.size()) return false;
  Bytes table(b.begin() + long(root + tableOffset), b.end() - 4);
  uint16_t count = Get16(table, 0);
  Bytes out(b.begin(), b.begin() + long(root + tableOffset));
  size_t jpegOffset = out.size() - root;
  out.insert(out.end(), jpeg.begin(), jpeg.end());
  bool swapped = false;
  for (uint16_t i = 0; i < count && 2 + 10 * size_t(i) + 10 <= table.size(); ++i) {
    size_t at = 2 + 10 * size_t(i);
    if ((Get16(table, at) & 0x3FFF) != 0x2007) continue;
    Put32(table, at + 2, uint32_t(jpeg.size()));
    Put32(table, at + 6, uint32_t(jpegOffset));
    swapped = true;
  }
  size_t newTable = out.size() - root;
  out.insert(out.end(), table.begin(), table.end());
  out.resize(out.size() + 4);
  Put32(out, out.size() - 4, uint32_t(newTable));
  b.swap(out);
  return swapped;
}

uint32_t OddValue(Random& r, uint32_t old, size_t fileSize) {
  switch (r.Below(6)) {
    case 0:
      return uint32_t(r.Next());
    case 1:
      return old + r.Below(33) - 16;
    case 2:
      return uint32_t(fileSize) - r.Below(16);
    case 3:
      return 0;
    case 4:
      return 0xFFFFFFFFu - r.Below(16);
    default:
      return old ^ (1u << r.Below(32));
  }
}

// One kind of damage; the name says which.
std::string DamageOnce(Random& r, Bytes& b, const std::vector<SampleFile>& samples) {
  std::vector<Entry> entries = Entries(b);
  switch (r.Below(7)) {
    case 0: {
      // Bit flips, half of them in the record tables and small records.
      int flips = 1 + int(r.Below(16));
      for (int i = 0; i < flips && !b.empty(); ++i) {
        size_t at = r.Below(b.size());
        if (!entries.empty() && r.Below(2)) {
          const Entry& e = entries[r.Below(entries.size())];
          at = r.Below(2) ? e.at + r.Below(10)
                          : e.heapStart + e.offset + r.Below(std::min<uint32_t>(e.length, 64) + 1);
        }
        if (at < b.size()) b[at] ^= uint8_t(1u << r.Below(8));
      }
      return "bit flips";
    }
    case 1:
      b.resize(r.Below(2) ? r.Below(b.size())
                          : b.size() - std::min<size_t>(b.size(), 1 + r.Below(4096)));
      return "truncated";
    case 2:
      if (entries.empty()) return "none";
      {
        const Entry& e = entries[r.Below(entries.size())];
        Put32(b, e.at + 6, OddValue(r, e.offset, b.size()));
      }
      return "offset";
    case 3:
      if (entries.empty()) return "none";
      {
        const Entry& e = entries[r.Below(entries.size())];
        Put32(b, e.at + 2, OddValue(r, e.length, b.size()));
      }
      return "length";
    case 4:
      if (entries.size() < 2) return "none";
      {
        const Entry& from = entries[r.Below(entries.size())];
        const Entry& to = entries[r.Below(entries.size())];
        std::copy(b.begin() + long(from.at), b.begin() + long(from.at + 10),
                  b.begin() + long(to.at));
      }
      return "duplicated record";
    case 5:
      if (entries.empty()) return "none";
      {
        const Entry& e = entries[r.Below(entries.size())];
        uint16_t count = Get16(b, e.table);
        size_t end = e.table + 2 + 10 * size_t(count);
        if (count == 0 || end > b.size()) return "none";
        std::copy(b.begin() + long(e.at + 10), b.begin() + long(end), b.begin() + long(e.at));
        Put16(b, e.table, uint16_t(count - 1));
      }
      return "deleted record";
    default: {
      Bytes jpeg = JpegOf(samples[r.Below(samples.size())].bytes);
      if (r.Below(3) == 0 && !jpeg.empty()) jpeg.resize(r.Below(jpeg.size()));
      if (r.Below(3) == 0)
        for (int i = 0; i < 8 && !jpeg.empty(); ++i)
          jpeg[r.Below(jpeg.size())] ^= uint8_t(1u << r.Below(8));
      return SwapJpeg(b, jpeg) ? "swapped JPEG" : "none";
    }
  }
}

struct Case {
  size_t sample;
  Bytes bytes;
  std::string damage;
};

Case MakeCase(const std::vector<SampleFile>& samples, uint64_t seed, uint64_t id) {
  Random r{seed * 0x100000001B3ull ^ id * 0x9E3779B97F4A7C15ull};
  r.Next();
  Case c{size_t(id % samples.size()), samples[size_t(id % samples.size())].bytes, ""};
  int rounds = r.Below(4) == 0 ? 2 + int(r.Below(3)) : 1;
  for (int i = 0; i < rounds; ++i) c.damage += (i ? "+" : "") + DamageOnce(r, c.bytes, samples);
  return c;
}

void Step(uint64_t id, const char* name) {
  std::printf("step %llu %s\n", (unsigned long long)id, name);
  std::fflush(stdout);
}

// Every call on one file; the codes in order, "-" for a call not made.
// width and height: the size the file claims, for the parent's clock.
std::string RunCase(KorvidModule& korvid, uint64_t id, const Bytes& bytes, uint64_t* pixels) {
  HostFile file;
  file.SetBytes(bytes);
  IdpOpenInfo open = file.OpenInfo("IMG_0001.CRW");
  IdpImage* image = nullptr;
  Step(id, "open");
  int32_t opened = korvid.OpenImage(&open, &image);
  if (opened != IDP_OK || !image) return "open " + std::to_string(opened);
  IdpImageInfo info = {};
  IdpPageInfo page = {};
  IdpMetadataItem* list = nullptr;
  Step(id, "information");
  int32_t infoCode = korvid.GetImageInfo(image, &info);
  int32_t pageCode = korvid.GetPageInfo(image, 0, &page);
  Step(id, "metadata");
  int32_t metaCode = korvid.GetMetadata(image, 0, &list);
  if (list) FreeMetadataList(list);
  std::string text = "info " + std::to_string(infoCode) + " page " + std::to_string(pageCode) +
                     " metadata " + std::to_string(metaCode);
  if (infoCode == IDP_OK) {
    *pixels = uint64_t(info.width) * info.height;
    std::printf("size %llu %u %u\n", (unsigned long long)id, info.width, info.height);
    Step(id, "full");
    text += " full " + std::to_string(Decode(korvid, image, info.width, info.height));
    Step(id, "half");
    text += " half " + std::to_string(Decode(korvid, image, std::max(1u, info.width / 2),
                                             std::max(1u, info.height / 2)));
  }
  Step(id, "close");
  korvid.CloseImage(image);
  return text;
}

// KORVID_PLUGIN names another copy of the plug-in (a long run keeps its own).
std::string PlugInPath() {
  const char* other = std::getenv("KORVID_PLUGIN");
  return other && *other ? other : KorvidPluginPath();
}

bool InitHost(KorvidModule& korvid) {
  UsePlugInFolderBesideThePlugIn();
  return korvid.Loaded() && korvid.InitHost("Korvid Reliability", "Mutation") == IDP_OK;
}

int Calibrate(const std::vector<SampleFile>& samples, const char* out) {
  KorvidModule korvid(PlugInPath());
  if (!InitHost(korvid)) return 2;
  std::ofstream file(out);
  for (const SampleFile& s : samples) {
    // The quickest of three runs: the good file's own time, not the machine's load.
    DWORD best = 0xFFFFFFFFu;
    uint64_t pixels = 0;
    std::string text;
    for (int i = 0; i < 3; ++i) {
      DWORD start = GetTickCount();
      text = RunCase(korvid, 0, s.bytes, &pixels);
      best = std::min<DWORD>(best, GetTickCount() - start);
    }
    if (text.find(" full 0 half 0") == std::string::npos) {
      std::fprintf(stderr, "calibrate: the good file %s gave %s\n", s.name.c_str(), text.c_str());
      return 1;
    }
    file << s.name << " " << pixels << " " << best << "\n";
  }
  return 0;
}

// Cases first .. first+count-1; without a seed the files themselves, one case each.
// The workspace folders there are now, by name.
std::vector<std::string> Workspaces() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((KorvidTempRoot() + "\\Temp_Korvid_76543_*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

int Run(const std::vector<SampleFile>& samples, const uint64_t* seed, uint64_t first,
        uint64_t count) {
  KorvidModule korvid(PlugInPath());
  if (!InitHost(korvid)) return 2;
  // A runner the parent ended leaves its workspace until an unload reclaims
  // it: those were there before and are not this run's.
  const std::vector<std::string> before = Workspaces();
  for (uint64_t id = first; id < first + count; ++id) {
    Case c = seed ? MakeCase(samples, *seed, id)
                  : Case{size_t(id), samples[size_t(id)].bytes, "as kept"};
    std::printf("case %llu %s %s\n", (unsigned long long)id, samples[c.sample].name.c_str(),
                c.damage.c_str());
    uint64_t pixels = 0;
    std::string text = RunCase(korvid, id, c.bytes, &pixels);
    std::printf("done %llu %s\n", (unsigned long long)id, text.c_str());
    // One image at a time: after its close no workspace may be left.
    std::vector<std::string> now = Workspaces(), left;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::back_inserter(left));
    if (!left.empty())
      std::printf("leftover %llu %u\n", (unsigned long long)id, unsigned(left.size()));
    std::fflush(stdout);
  }
  return 0;
}

int Write(const std::vector<SampleFile>& samples, uint64_t seed, uint64_t id, const char* out) {
  Case c = MakeCase(samples, seed, id);
  FILE* file = std::fopen(out, "wb");
  if (!file) return 2;
  bool ok = std::fwrite(c.bytes.data(), 1, c.bytes.size(), file) == c.bytes.size();
  return std::fclose(file) == 0 && ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::string mode = argc > 2 ? argv[1] : "";
  std::vector<SampleFile> samples = argc > 2 ? ReadSamples(argv[2]) : std::vector<SampleFile>();
  if (!mode.empty() && samples.empty()) {
    std::fprintf(stderr, "mutation_runner: no samples in %s\n", argv[2]);
    return 2;
  }
  auto number = [&](int i) { return std::strtoull(argv[i], nullptr, 10); };
  if (mode == "calibrate" && argc == 4) return Calibrate(samples, argv[3]);
  if (mode == "run" && argc == 6) {
    uint64_t seed = number(3);
    return Run(samples, &seed, number(4), number(5));
  }
  if (mode == "replay" && argc == 3) return Run(samples, nullptr, 0, samples.size());
  if (mode == "write" && argc == 6) return Write(samples, number(3), number(4), argv[5]);
  std::fprintf(stderr,
               "usage: mutation_runner calibrate SAMPLES OUT | run SAMPLES SEED FIRST COUNT | "
               "write SAMPLES SEED CASE OUT | replay FOLDER\n");
  return 2;
}
