// Pictures whose raw data was damaged (a flipped bit, a zeroed run, a stream
// cut short) at a named row, container untouched: the development delivers
// the picture; rows above the damage are those of the clean development, bad
// rows come from the embedded preview, or repeat the last sound row when the
// file has none; one diagnostic line names the first bad row and the fill.
// dcraw on the same files is the reference for how much must survive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/SdkDiagnostics.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/psPictureArray.h"
#include "develop/pssdk/pslImageMemoryStream.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "tests/develop/pssdk/OracleTools.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

namespace {

// Rows of the picture a damaged raw row can reach through demosaicing and
// the median passes.
constexpr uint32_t kReach = 12;

std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.push_back(line); }

struct Developed {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::vector<std::string> lines;
  const uint8_t* row(uint32_t y) const { return rgb.data() + size_t(y) * width * 3; }
};

Developed Develop(const std::vector<uint8_t>& file, const char* name) {
  ScratchFolder folder(name);
  WriteBytes(folder.path() / "p.crw", file);
  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  pslImageMemoryStream out;
  out.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
  g_lines.clear();
  SdkDebugSink before = SetSdkDebugSink(KeepLine);
  psFullViewFile& view = pictures.First().FullViewFiles().At(0);
  try {
    view.Develop(out);
  } catch (...) {
    SetSdkDebugSink(before);
    throw;
  }
  SetSdkDebugSink(before);
  Developed d;
  d.width = view.GetFullViewProps().width;
  d.height = view.GetFullViewProps().height;
  d.rgb.assign(out.Data(), out.Data() + out.Length());
  d.lines = g_lines;
  return d;
}

bool SameRow(const Developed& a, const Developed& b, uint32_t y) {
  return std::equal(a.row(y), a.row(y) + a.width * 3, b.row(y));
}

double RowDifference(const uint8_t* a, const uint8_t* b, uint32_t width) {
  double sum = 0;
  for (uint32_t i = 0; i < width * 3; ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / (width * 3);
}

enum class Damage { FlippedBit, ZeroedRun, CutShort };

struct Sample {
  CrwSpec spec;
  std::vector<uint8_t> file;
  size_t rawAt = 0, rawSize = 0;
  CameraModel model;

  explicit Sample(const char* modelName, bool withJpeg = true) {
    spec.model = modelName;
    spec.withJpeg = withJpeg;
    // The whole developed area recorded, so that rows count alike in the raw
    // data, in our picture and in dcraw's.
    const CameraModel& m = *FindCameraModel(modelName);
    spec.width = m.crop.width;
    spec.height = m.crop.height;
    file = GenerateCrw(spec);
    CrwProperties p = ReadCrwProperties(ByteView(file.data(), file.size()));
    rawAt = size_t(p.raw.data() - file.data());
    rawSize = p.raw.size();
    model = *FindCameraModel(p.model.c_str());
  }

  // First byte of the raw record whose loss takes raw row `row`: the
  // shortest cut of the record that no longer decodes that row.
  size_t OffsetOfRow(uint32_t row) const {
    size_t lo = 1, hi = rawSize;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      RawDamage d;
      try {
        DecodeRaw(ByteView(file.data() + rawAt, mid), model, -1, {}, &d);
      } catch (const psCException&) {
        lo = mid + 1;
        continue;
      }
      if (d.firstBadRow() > row)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo > 64 ? lo - 64 : 0;  // a little inside the row's data
  }

  // The file with its raw record damaged at the picture row, the rest of the
  // container as it was; a cut record keeps its place and gets a shorter
  // length in its heap table.
  std::vector<uint8_t> Damaged(Damage kind, uint32_t pictureRow) const {
    std::vector<uint8_t> bad = file;
    const size_t at = rawAt + OffsetOfRow(pictureRow + model.crop.top);
    switch (kind) {
      case Damage::FlippedBit:
        bad[at] ^= 0x10;
        break;
      case Damage::ZeroedRun:
        std::fill(bad.begin() + at, bad.begin() + at + 96, 0);
        break;
      case Damage::CutShort: {
        // The table entry of 0x2005 in the root heap: type, length, offset.
        for (size_t i = bad.size() - 4; i-- > 26;)
          if (bad[i] == 0x05 && bad[i + 1] == 0x20 && bad[i + 6] == 0 &&
              uint32_t(bad[i + 2] | bad[i + 3] << 8 | bad[i + 4] << 16 | bad[i + 5] << 24) ==
                  rawSize) {
            const uint32_t length = uint32_t(at - rawAt);
            for (int k = 0; k < 4; ++k) bad[i + 2 + k] = uint8_t(length >> (8 * k));
            break;
          }
        std::fill(bad.begin() + at, bad.begin() + rawAt + rawSize, 0xAA);
        break;
      }
    }
    return bad;
  }
};

uint32_t FirstBadRowOf(const std::vector<std::string>& lines) {
  unsigned row = 0;
  if (lines.empty() ||
      std::sscanf(lines[0].c_str(), "Korvid: raw data damaged from row %u", &row) != 1)
    return ~0u;
  return row;
}

const char* KindName(Damage k) {
  return k == Damage::FlippedBit  ? "flipped bit"
         : k == Damage::ZeroedRun ? "zeroed run"
                                  : "cut short";
}

TEST(DamagedPicture, RowsAboveAreIntactAndBadRowsComeFromThePreview) {
  const struct {
    const char* model;
    Damage kind;
    uint32_t row;
    bool seen;       // the damage always leaves a mark the decoder can see
    bool comesBack;  // the stream finds its footing again below the damage
  } cases[] = {
      {"PowerShot G2", Damage::FlippedBit, 700, false, false},
      {"PowerShot G2", Damage::ZeroedRun, 300, true, false},
      {"PowerShot G2", Damage::CutShort, 1200, true, false},
      {"EOS D30", Damage::FlippedBit, 900, false, false},
      {"EOS D30", Damage::ZeroedRun, 500, true, true},
      {"EOS D30", Damage::CutShort, 400, true, false},
      {"PowerShot A50", Damage::FlippedBit, 600, false, false},
      {"PowerShot A50", Damage::CutShort, 800, true, false},
      {"PowerShot G1", Damage::ZeroedRun, 1000, true, false},
      {"PowerShot G1", Damage::FlippedBit, 200, false, false},
  };
  std::string lastModel;
  Developed clean;
  std::unique_ptr<Sample> sample;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + ", " + KindName(c.kind) + " at row " +
                 std::to_string(c.row));
    if (lastModel != c.model) {
      sample.reset(new Sample(c.model));
      clean = Develop(sample->file, "damage_clean");
      ASSERT_TRUE(clean.lines.empty());
      lastModel = c.model;
    }
    Developed got;
    ASSERT_NO_THROW(got = Develop(sample->Damaged(c.kind, c.row), "damage_bad"));
    ASSERT_EQ(got.rgb.size(), clean.rgb.size());
    for (uint32_t y = 0; y + kReach < c.row; ++y)
      ASSERT_TRUE(SameRow(got, clean, y)) << "row " << y;
    uint32_t intact = 0;
    for (uint32_t y = 0; y < got.height; ++y) intact += SameRow(got, clean, y);
    if (got.lines.empty()) {
      // Damage the decoder cannot see changes a value or two, as in any
      // reader; the rows around it are all it costs.
      EXPECT_FALSE(c.seen);
      EXPECT_GE(intact + 2 * kReach, got.height);
      continue;
    }
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_NE(got.lines[0].find("filled from the embedded preview"), std::string::npos)
        << got.lines[0];
    const uint32_t first = FirstBadRowOf(got.lines);
    EXPECT_GE(first + kReach, c.row);
    EXPECT_LE(first, c.row + 16);

    CrwProperties p = ReadCrwProperties(ByteView(sample->file.data(), sample->file.size()));
    const RgbImage preview = DecodeJpegView(p.jpeg, got.width, got.height);
    auto fromPreview = [&](uint32_t y) {
      return std::equal(got.row(y), got.row(y) + got.width * 3,
                        preview.rgb.data() + size_t(y) * got.width * 3);
    };
    EXPECT_TRUE(fromPreview(first));
    if (c.kind == Damage::CutShort) {
      for (uint32_t y = first; y < got.height; ++y) ASSERT_TRUE(fromPreview(y)) << "row " << y;
    }
    if (c.comesBack) {
      EXPECT_GT(intact, got.height - 4 * kReach);
    }
  }
}

TEST(DamagedPicture, WithoutAPreviewBadRowsRepeatTheLastSoundOne) {
  Sample sample("PowerShot G2", false);
  const Developed clean = Develop(sample.file, "damage_clean");
  const uint32_t cut = 1000;
  const Developed got = Develop(sample.Damaged(Damage::CutShort, cut), "damage_bad");
  ASSERT_EQ(got.lines.size(), 1u);
  EXPECT_NE(got.lines[0].find("filled from the last sound row"), std::string::npos) << got.lines[0];
  const uint32_t first = FirstBadRowOf(got.lines);
  ASSERT_LT(first, got.height);
  for (uint32_t y = 0; y + kReach < first; ++y) ASSERT_TRUE(SameRow(got, clean, y)) << "row " << y;
  // Beyond the demosaic's reach the last sound pair of rows repeats (the
  // colour filters' period), close to the last sound row, and is neither
  // black nor noise.
  const uint8_t* last = got.row(first - 1);
  for (uint32_t y = first + kReach + 2; y < got.height; ++y)
    ASSERT_TRUE(std::equal(got.row(y), got.row(y) + got.width * 3, got.row(y - 2))) << "row " << y;
  EXPECT_LT(RowDifference(got.row(first + kReach), last, got.width), 25.0);
  double mean = 0;
  for (uint32_t i = 0; i < got.width * 3; ++i) mean += got.row(got.height - 1)[i];
  EXPECT_GT(mean / (got.width * 3), 10.0);
}

TEST(DamagedPicture, DamagedTablesOrSizesStillFail) {
  Sample sample("PowerShot G2");
  std::vector<uint8_t> bad = sample.file;
  // The raw record cut to nothing but the gap before the stream.
  for (size_t i = bad.size() - 4; i-- > 26;)
    if (bad[i] == 0x05 && bad[i + 1] == 0x20 &&
        uint32_t(bad[i + 2] | bad[i + 3] << 8 | bad[i + 4] << 16 | bad[i + 5] << 24) ==
            sample.rawSize) {
      bad[i + 2] = 0x00;
      bad[i + 3] = 0x02;
      bad[i + 4] = bad[i + 5] = 0;
      break;
    }
  EXPECT_THROW(Develop(bad, "damage_bad"), psCException);
}

#ifndef _WIN32
// dcraw's picture of a file, rows of width * 3 bytes; empty when it fails.
std::vector<uint8_t> Dcraw(const std::vector<uint8_t>& file, uint32_t* width) {
  ScratchFolder folder("damage_dcraw");
  WriteBytes(folder.path() / "p.crw", file);
  std::string ppm = RunCommand("dcraw -c -j -w -W -g 2.4 12.92 '" +
                               (folder.path() / "p.crw").string() + "' 2>/dev/null");
  unsigned w = 0, h = 0, maxval = 0;
  int consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %u %u %u%n", &w, &h, &maxval, &consumed) != 3) return {};
  *width = w;
  return std::vector<uint8_t>(ppm.begin() + consumed + 1, ppm.end());
}

uint32_t IntactRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width) {
  const size_t stride = size_t(width) * 3;
  uint32_t n = 0;
  for (size_t at = 0; at + stride <= a.size() && at + stride <= b.size(); at += stride)
    n += std::equal(a.begin() + at, a.begin() + at + stride, b.begin() + at);
  return n;
}

TEST(DamagedPicture, KeepsAtLeastAsManyRowsAsDcraw) {
  if (RunCommand("command -v dcraw").empty()) GTEST_SKIP() << "dcraw missing";
  for (const char* model : {"PowerShot G2", "EOS D30"}) {
    Sample sample(model);
    const Developed clean = Develop(sample.file, "damage_clean");
    uint32_t dcrawWidth = 0;
    const std::vector<uint8_t> dcrawClean = Dcraw(sample.file, &dcrawWidth);
    ASSERT_FALSE(dcrawClean.empty());
    for (Damage kind : {Damage::FlippedBit, Damage::ZeroedRun, Damage::CutShort}) {
      SCOPED_TRACE(std::string(model) + ", " + KindName(kind));
      const std::vector<uint8_t> file = sample.Damaged(kind, 600);
      const Developed ours = Develop(file, "damage_bad");
      uint32_t w = 0;
      const std::vector<uint8_t> theirs = Dcraw(file, &w);
      const uint32_t oursIntact = IntactRows(ours.rgb, clean.rgb, ours.width);
      const uint32_t theirsIntact = theirs.empty() ? 0 : IntactRows(theirs, dcrawClean, w);
      std::printf("%s, %s: rows intact %u (dcraw %u) of %u\n", model, KindName(kind), oursIntact,
                  theirsIntact, ours.height);

      EXPECT_GE(oursIntact, theirsIntact);
    }
  }
}
#endif

}  // namespace
