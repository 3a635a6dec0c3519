// Times Lanczos-3 enlargement of a preview to the full picture size and 4:1
// area reduction, and the same work done by ImageMagick restricted to one
// thread, in one run; and the enlargement of small camera previews to a
// browsing size. Built natively or for i686 (then run under Wine, which
// starts ImageMagick as a Linux program beside it).
//   imagelib_bench [srcW srcH dstW dstH]   (defaults: 578 430 2312 1720)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "imagelib/Resampler.h"
#include "imagelib/Resize.h"

#ifdef _WIN32
#include "tests/common/UnixCommand.h"
#endif

namespace {
const char kMagick[] = "/usr/bin/convert-im6.q16";  // the distribution's, not a wrapper on the PATH

#ifdef _WIN32
const char kBuild[] = "i686 under Wine";
#else
const char kBuild[] = "native x86-64";
#endif

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::unique_ptr<Dib> TestPicture(uint32_t w, uint32_t h) {
  auto dib = Dib::Create(int32_t(w), int32_t(h), 24);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      dib->row(y)[x] = uint8_t(((x / 3) * 255 / w + y * 255 / h) / 2 + ((seed >> 24) & 31));
    }
  return dib;
}

// Under Wine drive Z: is the Unix root, so both sides name the same file.
std::string Local(const std::string& unixPath) {
#ifdef _WIN32
  return WindowsPath(unixPath);
#else
  return unixPath;
#endif
}

void WritePpm(const Dib& dib, const std::string& unixPath) {
  std::ofstream f(Local(unixPath), std::ios::binary);
  f << "P6\n" << dib.width() << " " << dib.height() << "\n255\n";
  std::vector<uint8_t> row(dib.width() * 3);
  for (uint32_t y = 0; y < dib.height(); ++y) {
    const uint8_t* p = dib.row(dib.height() - 1 - y);
    for (uint32_t x = 0; x < dib.width(); ++x) {
      row[3 * x] = p[3 * x + 2];
      row[3 * x + 1] = p[3 * x + 1];
      row[3 * x + 2] = p[3 * x];
    }
    f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
  }
}

// A shell command's standard output (no double quotes or backslashes in it).
std::string Shell(const std::string& command, const std::string& folder) {
#ifdef _WIN32
  if (RunUnixCommand(command, folder) != 0) return "";
  std::ifstream in(Local(folder + "/command-output"));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
  (void)folder;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[256];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  return out;
#endif
}

// Best of `runs` wall times of one ImageMagick command on one thread, timed
// by the shell around the process; negative when it failed.
double Magick(const std::string& args, int runs, const std::string& folder) {
  const std::string command =
      "best=999999999999; for i in $(seq " + std::to_string(runs) + "); do s=$(date +%s%N); " +
      kMagick + " -limit thread 1 " + args +
      " || exit 1; e=$(date +%s%N); t=$((e - s)); [ $t -lt $best ] && best=$t; done; echo $best";
  const std::string out = Shell(command, folder);
  return out.empty() ? -1 : std::atof(out.c_str()) / 1e9;
}

template <typename F>
double Best(int runs, F work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t = std::chrono::steady_clock::now();
    work();
    double s = Seconds(t);
    if (s < best) best = s;
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  uint32_t sw = 578, sh = 430, dw = 2312, dh = 1720;
  if (argc == 5) {
    sw = uint32_t(atoi(argv[1]));
    sh = uint32_t(atoi(argv[2]));
    dw = uint32_t(atoi(argv[3]));
    dh = uint32_t(atoi(argv[4]));
  }
  const int runs = 5;
  const std::string folder = "/tmp";
  const std::string small = folder + "/korvid_bench_small", large = folder + "/korvid_bench_large";
  auto smallPicture = TestPicture(sw, sh);
  auto largePicture = TestPicture(dw, dh);
  WritePpm(*smallPicture, small + ".ppm");
  WritePpm(*largePicture, large + ".ppm");
  // ImageMagick reads its own memory-mapped format and writes nothing, so
  // file coding costs little; its start and plain read are timed and subtracted.
  Shell(std::string(kMagick) + " " + small + ".ppm " + small + ".mpc && " + kMagick + " " + large +
            ".ppm " + large + ".mpc",
        folder);

  const double ours = Best(runs, [&] { Resample(*smallPicture, dw, dh, kFilterLanczos3); });
  const double imIo = Magick(small + ".mpc null:", runs, folder);
  const double im = Magick(small + ".mpc -filter Lanczos -resize " + std::to_string(dw) + "x" +
                               std::to_string(dh) + "! null:",
                           runs, folder);
  std::printf(
      "Lanczos-3 %ux%u -> %ux%u: Korvid (%s) %.3f s, ImageMagick one thread %.3f s "
      "(%.3f s less its %.3f s start and reading); ImageMagick / Korvid = %.1f\n",
      sw, sh, dw, dh, kBuild, ours, im, im - imIo, imIo, (im - imIo) / ours);

  // The browsing case: the previews of the cameras whose JPEG is smaller
  // than a 400 x 300 request, enlarged to it, as the preview road does.
  std::printf("Lanczos-3 preview to 400x300 (browsing), Korvid (%s), best of 200:", kBuild);
  for (const auto& size :
       {std::make_pair(320u, 240u), std::make_pair(256u, 192u), std::make_pair(384u, 256u)}) {
    auto preview = TestPicture(size.first, size.second);
    const double best = Best(200, [&] { Resample(*preview, 400, 300, kFilterLanczos3); });
    std::printf(" %ux%u %.3f ms", size.first, size.second, best * 1e3);
  }
  std::printf("\n");

  const uint32_t rw = dw / 4, rh = dh / 4;
  const double area = Best(runs, [&] { Resize(*largePicture, rw, rh, 0); });
  const double sharp = Best(runs, [&] { Resize(*largePicture, rw, rh, 1); });
  const double imIo2 = Magick(large + ".mpc null:", runs, folder);
  const double imBox = Magick(large + ".mpc -filter Box -resize " + std::to_string(rw) + "x" +
                                  std::to_string(rh) + "! null:",
                              runs, folder);
  std::printf(
      "Area 4:1 %ux%u -> %ux%u: Korvid (%s) %.3f s (with sharpening %.3f s), ImageMagick box one "
      "thread "
      "%.3f s (%.3f s less its %.3f s start and reading); ImageMagick / Korvid = %.1f\n",
      dw, dh, rw, rh, kBuild, area, sharp, imBox, imBox - imIo2, imIo2, (imBox - imIo2) / area);
  Shell("rm -f " + small + ".ppm " + small + ".mpc " + small + ".cache " + large + ".ppm " + large +
            ".mpc " + large + ".cache " + folder + "/command-output",
        folder);
  return 0;
}
