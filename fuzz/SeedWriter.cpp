// Writes small well-formed seed inputs for each fuzz target into
// <folder>/<target>/, so every run starts from inputs that reach deep. Real
// CRW files from the fixture generator join them (scripts/make-fuzz-corpus.sh).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ScratchFolder.h"
#include "imagelib/DibHeader.h"
#include "tests/preview/CiffTestWriter.h"

namespace fs = std::filesystem;

namespace {

const Bytes kJpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 4, 'J', 'F', 0xff, 0xd9};

void Put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  if (!WriteWholeFile((folder / name).string(), bytes.data(), bytes.size()))
    std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
}

void PreviewSeeds(const fs::path& folder) {
  CiffTestHeap image;
  image.InRecord(0x5029, 0x10, 0x20).Data(0x2007, kJpeg);
  CiffTestHeap exif;
  exif.Data(0x080a, Bytes{'C', 'a', 'n', 'o', 'n', 0, 'X', 0}).InRecord(0x5817, 1, 2);
  CiffTestHeap root;
  root.SubHeap(0x300a, image).SubHeap(0x300b, exif).Data(0x2005, Bytes(64, 0x55));
  for (bool big : {false, true}) {
    std::string order = big ? "mm" : "ii";
    Put(folder, "nested-" + order, BuildCiffFile(root, big));
    CiffTestHeap flat;
    flat.Data(0x2007, kJpeg).Data(0x2007, Bytes{0xff, 0xd8, 0xff, 0xd9});
    Put(folder, "two-jpegs-" + order, BuildCiffFile(flat, big));
  }
  CiffTestHeap none;
  none.Data(0x0805, Bytes{'x', 0});
  Put(folder, "no-jpeg", BuildCiffFile(none, false));
}

Bytes DibBlock(int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed,
               const Bytes& steer) {
  DibHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biClrUsed = clrUsed;
  uint32_t colours = DibColourCount(h);
  size_t bytes = 40 + 4 * size_t(colours) + size_t(DibStride(bits, DibAbs(width))) * DibAbs(height);
  Bytes block(bytes);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 37);
  std::memcpy(block.data(), &h, sizeof h);
  block.insert(block.end(), steer.begin(), steer.end());
  return block;
}

void DibSeeds(const fs::path& folder) {
  Put(folder, "rgb24-5x2", DibBlock(5, 2, 24, 0, {20, 3, 0, 0}));
  Put(folder, "rgb24-top-down", DibBlock(7, -3, 24, 0, {2, 2, 1, 1}));
  Put(folder, "grey8", DibBlock(9, 4, 8, 0, {17, 30, 2, 3}));
  Put(folder, "pal8-16", DibBlock(3, 3, 8, 16, {1, 1, 3, 0}));
  Put(folder, "pal4", DibBlock(11, 2, 4, 0, {5, 40, 1, 0}));
  Put(folder, "mono1", DibBlock(33, 2, 1, 0, {6, 6, 0, 0}));
  Put(folder, "rgb555", DibBlock(6, 6, 16, 0, {30, 1, 2, 5}));
  Put(folder, "rgb32", DibBlock(4, 4, 32, 0, {8, 8, 3, 0}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  fs::path root = argv[1];
  PreviewSeeds(root / "preview_extract");
  DibSeeds(root / "packed_dib");
  return 0;
}
