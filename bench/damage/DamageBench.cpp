// Seeded damage for CRW files and the count of rows that survive it.
//   damage_bench seed FILE.crw OUTDIR NAME SEED
//     writes NAME-flip-K.crw, NAME-zero-K.crw and NAME-cut-K.crw (K = 0..3):
//     one flipped bit, a zeroed run of 32 to 256 bytes, or the raw record cut
//     short (its length in the heap table shortened, the bytes after it as
//     erased flash, 0xff), each at a place drawn from SEED inside the raw
//     data; the rest of the container as it was.
//   damage_bench compare CLEAN DAMAGED
//     BMP (24-bit) or PPM (P6) pictures of one size: prints "intact N near M
//     rows H", intact rows equal byte for byte, near ones within a mean
//     difference of 12 (of 255) per byte; "missing" when DAMAGED does not
//     read or has another size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CanonCompressed.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

uint32_t Next(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

int Seed(const std::string& path, const std::string& dir, const std::string& name, uint32_t seed) {
  Bytes file;
  if (!ReadFile(path, &file)) return 2;
  CrwProperties props = ReadCrwProperties(ByteView(file.data(), file.size()));
  const CameraModel* model = FindCameraModel(props.model.c_str());
  if (!props.hasRaw() || !model) return 2;
  const size_t rawAt = size_t(props.raw.data() - file.data()), rawSize = props.raw.size();
  size_t dataAt = 0;  // where the coded pixels begin
  if (model->encoding != RawEncoding::Packed10)
    dataAt = (model->encoding == RawEncoding::CanonCompressedLowBits
                  ? size_t(model->rawWidth) * model->rawHeight / 4
                  : 0) +
             kCanonStreamGap;
  // The entry of the raw record (0x2005) in the root heap's table.
  size_t entry = 0;
  for (size_t i = file.size() - 14; i-- > 26;)
    if (file[i] == 0x05 && file[i + 1] == 0x20 && Le32(file, i + 2) == rawSize &&
        Le32(file, i + 6) == rawAt - 26) {
      entry = i;
      break;
    }
  if (!entry) return 2;
  uint32_t state = seed * 2654435761u + 1;
  for (int k = 0; k < 4; ++k) {
    const std::string stem = dir + "/" + name;
    // Places from a tenth into the data to its end.
    auto place = [&]() {
      return rawAt + dataAt + (rawSize - dataAt) / 10 + Next(state) % ((rawSize - dataAt) * 9 / 10);
    };
    Bytes flip = file;
    flip[place()] ^= uint8_t(1u << (Next(state) & 7));
    Bytes zero = file;
    const size_t zeroAt = place(), zeroLength = 32 + Next(state) % 225;
    std::fill(zero.begin() + zeroAt, zero.begin() + std::min(zeroAt + zeroLength, rawAt + rawSize),
              0);
    Bytes cut = file;
    const size_t cutAt = place();
    const uint32_t length = uint32_t(cutAt - rawAt);
    for (int b = 0; b < 4; ++b) cut[entry + 2 + b] = uint8_t(length >> (8 * b));
    std::fill(cut.begin() + cutAt, cut.begin() + rawAt + rawSize, 0xff);
    if (!WriteFile(stem + "-flip-" + std::to_string(k) + ".crw", flip) ||
        !WriteFile(stem + "-zero-" + std::to_string(k) + ".crw", zero) ||
        !WriteFile(stem + "-cut-" + std::to_string(k) + ".crw", cut))
      return 2;
  }
  return 0;
}

struct Picture {
  uint32_t width = 0, height = 0;
  Bytes rgb;  // rows top to bottom, 3 bytes a pixel in the file's own order
};

bool ReadPicture(const std::string& path, Picture* p) {
  Bytes b;
  if (!ReadFile(path, &b) || b.size() < 54) return false;
  if (b[0] == 'B' && b[1] == 'M') {
    const uint32_t offset = Le32(b, 10), w = Le32(b, 18);
    const int32_t h = int32_t(Le32(b, 22));
    if (b[28] != 24 || w == 0 || h == 0) return false;
    const uint32_t rows = uint32_t(h < 0 ? -h : h), stride = (w * 3 + 3) / 4 * 4;
    if (b.size() < offset + size_t(stride) * rows) return false;
    p->width = w;
    p->height = rows;
    p->rgb.resize(size_t(w) * rows * 3);
    for (uint32_t y = 0; y < rows; ++y) {
      const uint32_t from = h > 0 ? rows - 1 - y : y;
      std::memcpy(&p->rgb[size_t(y) * w * 3], &b[offset + size_t(from) * stride], size_t(w) * 3);
    }
    return true;
  }
  unsigned w = 0, h = 0, maxval = 0;
  int consumed = 0;
  std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 64));
  if (std::sscanf(head.c_str(), "P6 %u %u %u%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
    return false;
  const size_t at = size_t(consumed) + 1;
  if (b.size() < at + size_t(w) * h * 3) return false;
  p->width = w;
  p->height = h;
  p->rgb.assign(b.begin() + at, b.begin() + at + size_t(w) * h * 3);
  return true;
}

int Compare(const std::string& cleanPath, const std::string& damagedPath) {
  Picture clean, damaged;
  if (!ReadPicture(cleanPath, &clean)) return 2;
  if (!ReadPicture(damagedPath, &damaged) || damaged.width != clean.width ||
      damaged.height != clean.height) {
    std::printf("missing\n");
    return 0;
  }
  const size_t stride = size_t(clean.width) * 3;
  uint32_t intact = 0, near = 0;
  for (uint32_t y = 0; y < clean.height; ++y) {
    const uint8_t* a = &clean.rgb[y * stride];
    const uint8_t* b = &damaged.rgb[y * stride];
    if (std::memcmp(a, b, stride) == 0) {
      ++intact;
      ++near;
      continue;
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < stride; ++i) sum += uint32_t(std::abs(int(a[i]) - int(b[i])));
    if (sum <= 12 * stride) ++near;
  }
  std::printf("intact %u near %u rows %u\n", intact, near, clean.height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "seed") == 0)
    return Seed(argv[2], argv[3], argv[4], uint32_t(std::strtoul(argv[5], nullptr, 10)));
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: damage_bench seed FILE.crw OUTDIR NAME SEED | compare CLEAN DAMAGED\n");
  return 2;
}
