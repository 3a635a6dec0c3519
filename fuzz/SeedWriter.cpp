// Writes small well-formed seed inputs for each fuzz target into
// <folder>/<target>/, so every run starts from inputs that reach deep. Real
// CRW files from the fixture generator join them (scripts/make-fuzz-corpus.sh).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "tools/crwgen/RawEncoder.h"
#include "fuzz/ScratchFolder.h"
#include "imagelib/DibHeader.h"
#include "tests/preview/CiffTestWriter.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "tools/crwgen/CrwGenerator.h"

// crwgenlib carries stb's writer; only its declarations are needed here.
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

// A start marker, one short APP0 segment and an end marker with no picture data: enough for seeds
// where the JPEG only has to be found and cut out.
const Bytes kJpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 4, 'J', 'F', 0xff, 0xd9};

// A file that cannot be written is only reported and the run goes on. An existing file is
// overwritten, so names must differ within a folder.
void Put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  if (!WriteWholeFile((folder / name).string(), bytes.data(), bytes.size()))
    std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
}

// Three layouts for the search: the JPEG one heap down, two under the same tag at the top, and
// none at all. The first two are written in both byte orders.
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

// Lays header, colour table, pixel rows and steering bytes back to back. A 3 by 3 picture at 8
// bits with 16 colours takes 40 + 4 * 16 + 4 * 3 = 116 bytes, as rows are padded to 4 bytes; the
// steering bytes make it 120.
Bytes DibBlock(int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed, const Bytes& steer) {
  DibHeader h = NewDibHeader(width, height, bits);
  // Set before the colours are counted, because the table size depends on it: pal8-16 gets 16
  // entries instead of the full 256.
  h.biClrUsed = clrUsed;
  uint32_t colours = DibColourCount(h);
  size_t bytes = 40 + 4 * size_t(colours) + size_t(DibStride(bits, DibAbs(width))) * DibAbs(height);
  Bytes block(bytes);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 37);
  std::memcpy(block.data(), &h, sizeof h);
  block.insert(block.end(), steer.begin(), steer.end());
  return block;
}

// FuzzPackedDib cuts the last four bytes off as its steering. For grey8 they are 17, 30, 2, 3: a
// resize to 18 by 31 with method 2, then, as bit 0 of the last byte is set, a gamma of 0.5 + 1 /
// 64.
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

// A decoder's cache value: header block, info head block, one format record.
void InfoCacheSeeds(const fs::path& folder) {
  // Puts the length in front, low byte first. Only 16 bits of it are kept, so a block must stay
  // below 65536 bytes.
  auto block = [](Bytes& out, const Bytes& bytes) {
    out.push_back(uint8_t(bytes.size()));
    out.push_back(uint8_t(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  Bytes header(18, 0);
  header[2] = 3;     // valid, enabled
  header[16] = 100;  // version
  Bytes head(56, 0);
  head[52] = 1;  // one record
  // This block follows the reads in ReadFormatBlock: 56 = 4 + 4 + 40 + 8 fixed bytes, the
  // extension list closed by an empty string, 16 = 8 + 4 + 4 more bytes and a terminated string,
  // 93 bytes altogether.
  Bytes format(56, 0x41);
  const Bytes extensions = {'J', 'P', 'G', 0, 'J', 'P', 'E', 'G', 0, 0};
  format.insert(format.end(), extensions.begin(), extensions.end());
  Bytes tail(16, 7);
  format.insert(format.end(), tail.begin(), tail.end());
  for (char c : std::string("image/jpeg")) format.push_back(uint8_t(c));
  format.push_back(0);
  Bytes value;
  block(value, header);
  block(value, head);
  block(value, format);
  Put(folder, "decoder", value);
  Bytes negative;
  block(negative, Bytes(18, 0));
  Put(folder, "negative", negative);
}

// The raw targets' input: width and height (u16 each), the table byte, the record.
void RawSeeds(const fs::path& folder, RawEncoding encoding) {
  struct Size {
    uint32_t width, height;
  };
  for (Size size : {Size{16, 8}, Size{64, 16}, Size{40, 24}, Size{128, 4}}) {
    // The samples stay within 0 to 1023, so the 10-bit encoding can hold them without clipping.
    CfaImage frame(size.width, size.height);
    for (uint32_t y = 0; y < size.height; ++y)
      for (uint32_t x = 0; x < size.width; ++x) frame.at(x, y) = uint16_t((x * 13 + y * 71) % 1024);
    CameraModel model = encoding == RawEncoding::Packed10
                            ? CameraModel{}
                            : GenericCameraModel(size.width, size.height,
                                                 encoding == RawEncoding::CanonCompressedLowBits);
    // Packed10 takes its model from the camera table, as ModelFor does. The crop is replaced along
    // with the size, or it would still describe the listed camera's frame.
    if (encoding == RawEncoding::Packed10) {
      unsigned count = 0;
      const CameraModel* models = CameraModels(&count);
      for (unsigned i = 0; i < count; ++i)
        if (models[i].encoding == RawEncoding::Packed10) model = models[i];
      model.rawWidth = size.width;
      model.rawHeight = size.height;
      model.crop = {0, 0, size.width, size.height};
    }
    for (int table = 0; table < 3; ++table) {
      if (encoding == RawEncoding::Packed10 && table) break;
      // FuzzRaw reads the table as byte % 5 - 1, hence the + 1; a 0 would select the model's own.
      // For 128 by 4 with table 2 the five bytes are 128, 0, 4, 0, 3.
      Bytes seed = {uint8_t(size.width), uint8_t(size.width >> 8), uint8_t(size.height),
                    uint8_t(size.height >> 8), uint8_t(table + 1)};
      Bytes record = EncodeRaw(frame, model, table);
      seed.insert(seed.end(), record.begin(), record.end());
      Put(folder,
          std::to_string(size.width) + "x" + std::to_string(size.height) + "-t" +
              std::to_string(table),
          seed);
    }
  }
}

// Small CRW files of an unknown camera, so development stays quick.
void CrwSeeds(const std::vector<fs::path>& folders) {
  struct Variant {
    const char* name;
    void (*apply)(CrwSpec&);
  };
  const Variant variants[] = {
      {"plain", [](CrwSpec&) {}},
      {"mm", [](CrwSpec& s) { s.order = ByteView::Order::Big; }},
      {"flash-table2",
       [](CrwSpec& s) {
         s.flash = true;
         s.huffmanTable = 2;
       }},
      {"no-raw", [](CrwSpec& s) { s.withRaw = false; }},
      {"no-jpeg",
       [](CrwSpec& s) {
         s.withJpeg = false;
         s.writeZone = false;
       }},
      {"wb",
       [](CrwSpec& s) {
         s.whiteBalance[0] = 900;
         s.whiteBalance[1] = s.whiteBalance[2] = 512;
         s.whiteBalance[3] = 700;
       }},
  };
  // Each variant starts from a fresh spec, so no change carries over to the next, and its function
  // runs after the common values are set so that it can override them.
  for (const Variant& v : variants) {
    CrwSpec spec;
    spec.model = "Canon Fuzz Camera";
    spec.width = 48;
    spec.height = 32;
    spec.jpegDivisor = 2;
    v.apply(spec);
    Bytes crw = GenerateCrw(spec);
    for (const fs::path& folder : folders) Put(folder, std::string("crw-") + v.name, crw);
  }
}

// stb may deliver one picture in several pieces, so each call appends; context is the Bytes object
// given to the writer.
void AppendTo(void* context, void* data, int size) {
  Bytes* out = static_cast<Bytes*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// JPEGs as the cameras embed them (from generated CRW files), PNGs and BMPs.
void PictureSeeds(const fs::path& folder) {
  for (uint32_t divisor : {2u, 4u}) {
    CrwSpec spec;
    spec.model = "Canon Fuzz Camera";
    spec.width = 96;
    spec.height = 64;
    spec.withRaw = false;
    spec.jpegDivisor = divisor;
    Bytes crw = GenerateCrw(spec);
    ByteView jpeg = ReadCrwProperties(ByteView(crw.data(), crw.size())).jpeg;
    Put(folder, "jpeg-" + std::to_string(divisor), Bytes(jpeg.data(), jpeg.data() + jpeg.size()));
  }
  // Sized for four channels; pictures with fewer use a tightly packed prefix, 30 bytes for one
  // channel and 90 for three.
  uint8_t pixels[6 * 5 * 4];
  for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = uint8_t(i * 29);
  for (int channels : {1, 3, 4}) {
    Bytes png;
    stbi_write_png_to_func(AppendTo, &png, 6, 5, channels, pixels, 6 * channels);
    Put(folder, "png-" + std::to_string(channels), png);
    Bytes bmp;
    stbi_write_bmp_to_func(AppendTo, &bmp, 6, 5, channels == 1 ? 3 : channels, pixels);
    Put(folder, "bmp-" + std::to_string(channels), bmp);
  }
}

// Aperture, shooting time, picture width and height, then pixel bytes.
void CoreOutputSeeds(const fs::path& folder) {
  // The member order is the seed's layout: four 4-byte members without padding fill exactly the 16
  // bytes reserved below, in host byte order.
  struct Seed {
    float aperture;
    uint32_t time, width, height;
  };
  const Seed seeds[] = {{5.6f, 1041422400, 64, 48},
                        {2.8f, 0, 5, 3},
                        {22.0f, 4102444800u, 1, 1},
                        {0.0f, 1, 31, 7},
                        {1.0f / 3, 946684800, 600, 400}};
  for (const Seed& s : seeds) {
    Bytes seed(16);
    std::memcpy(seed.data(), &s, sizeof s);
    for (int i = 0; i < 24; ++i) seed.push_back(uint8_t(i * 41));
    Put(folder, "f" + std::to_string(int(s.aperture * 10)) + "-" + std::to_string(s.width), seed);
  }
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
  InfoCacheSeeds(root / "info_cache_reader");
  PictureSeeds(root / "std_decode");
  CoreOutputSeeds(root / "core_output");
  RawSeeds(root / "raw_canon_compressed", RawEncoding::CanonCompressed);
  RawSeeds(root / "raw_canon_lowbits", RawEncoding::CanonCompressedLowBits);
  RawSeeds(root / "raw_packed10", RawEncoding::Packed10);
  // preview_extract already holds the files of PreviewSeeds; the crw- prefix keeps the names
  // apart.
  CrwSeeds({root / "preview_extract", root / "ciff_properties", root / "sdk_open"});
  return 0;
}
