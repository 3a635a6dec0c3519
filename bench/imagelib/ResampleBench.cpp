// Times Lanczos-3 enlargement and 4:1 area reduction, and the same work
// done by ImageMagick restricted to one thread.
//   imagelib_bench [srcW srcH dstW dstH]   (defaults: 1536 1024 3072 2048)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagelib/Resampler.h"
#include "imagelib/Resize.h"

namespace {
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

void WritePpm(const Dib& dib, const char* path) {
  FILE* f = std::fopen(path, "wb");
  std::fprintf(f, "P6\n%u %u\n255\n", dib.width(), dib.height());
  std::vector<uint8_t> row(dib.width() * 3);
  for (uint32_t y = 0; y < dib.height(); ++y) {
    const uint8_t* p = dib.row(dib.height() - 1 - y);
    for (uint32_t x = 0; x < dib.width(); ++x) {
      row[3 * x] = p[3 * x + 2];
      row[3 * x + 1] = p[3 * x + 1];
      row[3 * x + 2] = p[3 * x];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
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

double Magick(const std::string& args, int runs) {
#ifdef _WIN32
  return 0;  // under Wine only our side is timed; run the native build for the comparison
#endif
  return Best(runs, [&] {
    std::string cmd = "convert -limit thread 1 " + args + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  });
}
}  // namespace

int main(int argc, char** argv) {
  uint32_t sw = 1536, sh = 1024, dw = 3072, dh = 2048;
  if (argc == 5) {
    sw = uint32_t(atoi(argv[1])); sh = uint32_t(atoi(argv[2]));
    dw = uint32_t(atoi(argv[3])); dh = uint32_t(atoi(argv[4]));
  }
  const int runs = 5;
  auto small = TestPicture(sw, sh);
  auto large = TestPicture(dw, dh);
  WritePpm(*small, "/tmp/korvid_bench_small.ppm");
  WritePpm(*large, "/tmp/korvid_bench_large.ppm");
  // ImageMagick reads its own memory-mapped format and writes nothing, so
  // file coding costs little; its plain read is timed and subtracted.
#ifndef _WIN32
  std::system("convert /tmp/korvid_bench_small.ppm /tmp/korvid_bench_small.mpc");
  std::system("convert /tmp/korvid_bench_large.ppm /tmp/korvid_bench_large.mpc");
#endif

  double ours = Best(runs, [&] { Resample(*small, dw, dh, 5); });
  double imIo = Magick("/tmp/korvid_bench_small.mpc null:", runs);
  double im = Magick("/tmp/korvid_bench_small.mpc -filter Lanczos -resize " + std::to_string(dw) +
                         "x" + std::to_string(dh) + "! null:", runs);
  std::printf("Lanczos-3 %ux%u -> %ux%u: Korvid %.3f s, ImageMagick %.3f s (%.3f s less its %.3f s reading)\n",
              sw, sh, dw, dh, ours, im, im - imIo, imIo);

  uint32_t rw = dw / 4, rh = dh / 4;
  double area = Best(runs, [&] { Resize(*large, rw, rh, 0); });
  double sharp = Best(runs, [&] { Resize(*large, rw, rh, 1); });
  double imIo2 = Magick("/tmp/korvid_bench_large.mpc null:", runs);
  double imBox = Magick("/tmp/korvid_bench_large.mpc -filter Box -resize " + std::to_string(rw) + "x" +
                            std::to_string(rh) + "! null:", runs);
  std::printf("Area 4:1 %ux%u -> %ux%u: Korvid %.3f s (with sharpening %.3f s), ImageMagick box %.3f s (%.3f s less its %.3f s reading)\n",
              dw, dh, rw, rh, area, sharp, imBox, imBox - imIo2, imIo2);
  return 0;
}
