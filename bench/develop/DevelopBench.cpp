// develop_bench: times the raw road on one CRW file and judges developed pictures
// against the synthetic scene the fixture generator mosaicked.
//   develop_bench develop FILE.crw OUT.ppm [RUNS]   decode and development timed apart, heap peak
//   develop_bench road FILE.crw OUT.ppm             the plug-in's road once, for outside timing
//   develop_bench compare IMAGE.ppm MODEL [LEFT TOP]   (IMAGE's top-left in the raw frame;
//                                                       default: centred in the visible area)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "develop/pssdk/RawDevelopment.h"
#include "tools/crwgen/SyntheticScene.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"

// Heap accounting: the peak of live bytes, to see what development needs.
namespace {
// Replaces the global new and delete to keep a running count of live heap bytes and its peak, then
// offers three modes chosen in main. Develop times decoding by itself, then the whole road from
// properties to picture, and reads the heap peak around the latter. Road makes the same picture
// once without timing it. Compare rebuilds the synthetic scene for a camera's visible area, lines
// a picture up with it and prints the PSNR for each kind of region.
size_t g_live = 0, g_peak = 0;
}
// Stores the requested size in a 16-byte header ahead of the block, where delete finds it again.
// Sixteen bytes keep the returned pointer as well aligned as malloc's own. Only n is counted, not
// the header.
void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  g_live += n;
  g_peak = std::max(g_peak, g_live);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live -= *reinterpret_cast<size_t*>(base);
  std::free(base);
}
// The size comes from the header, so the argument isn't needed.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {
double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Opens at the end so that tellg gives the length; a file that can't be opened yields an empty
// vector.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

bool ReadPpm(const char* path, uint32_t& w, uint32_t& h, std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path, "rb");
  int maxValue = 0;
  if (!f) return false;
  // The fgetc consumes the single whitespace byte between the maximum value and the pixels;
  // without it every sample would shift by one. A header holding a # comment fails the scan and is
  // refused.
  const bool ok = std::fscanf(f, "P6 %u %u %d", &w, &h, &maxValue) == 3 && maxValue == 255 &&
                  std::fgetc(f) != EOF;
  rgb.resize(ok ? size_t(w) * h * 3 : 0);
  const bool read = ok && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  std::fclose(f);
  return read;
}

bool WritePpm(const char* path, const RgbImage& image) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", image.width, image.height);
  const bool ok = std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
  // fclose runs first, so the file is closed even after a short write, and an error in flushing
  // the last bytes also counts as failure.
  return std::fclose(f) == 0 && ok;
}

// Decoding can't be timed inside DevelopRawPicture, so it is run separately first, and the
// development time is the best whole run minus the best decode.
int Develop(const char* crw, const char* out, int runs) {
  const std::vector<uint8_t> file = ReadFile(crw);
  const CrwProperties props = ReadCrwProperties(ByteView(file.data(), file.size()));
  CameraModel model;
  if (!CameraModelFor(props, &model)) return std::fprintf(stderr, "unknown camera\n"), 1;
  // Table numbers above 2 are clamped, so 5 becomes 2; -1 stands for a file that names no table.
  const int table = props.hasDecoderTable ? int(std::min<uint32_t>(props.decoderTable, 2)) : -1;
  double bestDecode = 1e9, bestTotal = 1e9;
  size_t frameBytes = 0, peakBeyond = 0;
  RgbImage image;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    const CfaImage frame = DecodeRaw(props.raw, model, table);
    bestDecode = std::min(bestDecode, Seconds(t0));
    frameBytes = frame.pixels.size() * sizeof(uint16_t);
  }
  for (int i = 0; i < runs; ++i) {
    // The last run's picture is dropped before the baseline is taken, so that it isn't counted as
    // memory already in use.
    image = RgbImage();
    const size_t before = g_live;
    // Starting the peak at the current live count makes the difference below cover this run alone,
    // without the file's bytes.
    g_peak = g_live;
    auto t0 = std::chrono::steady_clock::now();
    image = DevelopRawPicture(props, {}, {});
    bestTotal = std::min(bestTotal, Seconds(t0));
    peakBeyond = g_peak - before;
  }
  const size_t outBytes = image.rgb.size();
  // The last figure is the peak less the decoded frame, in units of the output: a 100 MB peak with
  // a 40 MB frame and a 30 MB output gives 2.00.
  std::printf(
      "decode %.3f s  develop %.3f s  total %.3f s  output %ux%u  heap peak %.1f MB "
      "(frame %.1f MB, output %.1f MB, beyond frame %.2f x output)\n",
      bestDecode, bestTotal - bestDecode, bestTotal, image.width, image.height, peakBeyond / 1e6,
      frameBytes / 1e6, outBytes / 1e6, double(peakBeyond - frameBytes) / outBytes);
  return WritePpm(out, image) ? 0 : 1;
}

int Road(const char* crw, const char* out) {
  const std::vector<uint8_t> file = ReadFile(crw);
  const CrwProperties props = ReadCrwProperties(ByteView(file.data(), file.size()));
  return WritePpm(out, DevelopRawPicture(props, {}, {})) ? 0 : 1;
}

// Works in three coordinate systems: the scene, whose origin is the corner of the visible area,
// the raw frame, and the picture, whose corner lies at left, top in the raw frame.
int Compare(const char* ppm, const char* modelName, int argc, char** argv) {
  const CameraModel* model = FindCameraModel(modelName);
  uint32_t w, h;
  std::vector<uint8_t> rgb;
  if (!model || !ReadPpm(ppm, w, h, rgb))
    return std::fprintf(stderr, "cannot read %s or model\n", ppm), 1;
  // By default a picture smaller than the visible area (the plug-in's centred frame)
  // sits in its middle.
  const int64_t left =
      argc > 0 ? std::atoi(argv[0]) : model->crop.left + (int64_t(model->crop.width) - w) / 2;
  // With crop.top 10, crop.height 2000 and h 1800 this gives 110. The 64-bit cast lets a picture
  // taller than the visible area produce a negative margin instead of wrapping.
  const int64_t top =
      argc > 1 ? std::atoi(argv[1]) : model->crop.top + (int64_t(model->crop.height) - h) / 2;
  const crwprocess::SyntheticScene scene =
      crwprocess::MakeSyntheticScene(model->crop.width, model->crop.height);
  // Squared error and count per kind of region, over the part both pictures cover.
  std::map<std::string, std::pair<double, double>> sums;
  // Adds the squared error of a half-open rectangle in scene coordinates to the named sum, so
  // calls with the same name pool their pixels.
  auto add = [&](const std::string& name, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) {
        // From scene to raw frame to picture: with crop.left 20 and left 120, scene column 100
        // lands on picture column 0, while column 99 gives -1 and is skipped.
        const int64_t ix = x + model->crop.left - left, iy = y + model->crop.top - top;
        if (ix < 0 || iy < 0 || ix >= w || iy >= h) continue;
        const uint8_t* a = &scene.rgb[(size_t(y) * scene.width + size_t(x)) * 3];
        const uint8_t* b = &rgb[(size_t(iy) * w + size_t(ix)) * 3];
        for (int c = 0; c < 3; ++c) sums[name].first += double(a[c] - b[c]) * (a[c] - b[c]);
        // Each colour sample counts by itself, so the mean is per sample and not per pixel.
        sums[name].second += 3;
      }
  };
  add("overall", 0, 0, scene.width, scene.height);
  // Every region is entered twice, once under its class and once under its own name.
  for (const auto& r : scene.regions) {
    add(r.smooth ? "smooth" : "detail", r.left, r.top, r.left + r.width, r.top + r.height);
    add(r.name, r.left, r.top, r.left + r.width, r.top + r.height);
  }
  for (const char* key : {"overall", "smooth", "detail", "patch", "hue gradient", "grey ramp",
                          "edges", "lines", "text"}) {
    const auto& s = sums[key];
    // A mean squared error of 1 gives 10 * log10(65025), about 48.13 dB. No error at all prints as
    // infinity, as does a key without covered pixels, since the lookup creates a zero entry.
    const double psnr =
        s.first > 0 ? 10 * std::log10(255.0 * 255.0 * s.second / s.first) : INFINITY;
    // The line ends after "text", so that key has to stay last in the list.
    std::printf("%s=%.2f%s", key, psnr, std::strcmp(key, "text") ? " " : "\n");
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && !std::strcmp(argv[1], "develop"))
    return Develop(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 3);
  if (argc >= 4 && !std::strcmp(argv[1], "road")) return Road(argv[2], argv[3]);
  // What follows MODEL is passed on as LEFT and TOP; with LEFT alone, the top is still centred.
  if (argc >= 4 && !std::strcmp(argv[1], "compare"))
    return Compare(argv[2], argv[3], argc - 4, argv + 4);
  std::fprintf(stderr,
               "usage: develop_bench develop FILE.crw OUT.ppm [RUNS]\n"
               "       develop_bench road FILE.crw OUT.ppm\n"
               "       develop_bench compare IMAGE.ppm MODEL [LEFT TOP]\n");
  return 2;
}
