// dcraw and LibRaw, run as independent readers, see the values and the
// geometry we encode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "tests/common/TableCameras.h"
#include "tools/crwgen/RawEncoder.h"
#include "tests/develop/pssdk/raw/CrwTestFile.h"
#include "tests/develop/pssdk/raw/TestFrames.h"

namespace {

#ifdef _WIN32
// The tests read this at run time, so they still compile on Windows and show there as skipped.
constexpr bool kHaveOracles = false;  // the oracles are Linux programs
#else
constexpr bool kHaveOracles = true;
#endif

// Names must differ between tests, as an equal name overwrites the earlier file.
std::string TempPath(const std::string& name) {
  return std::string(KORVID_BUILD_DIR) + "/raw-oracle-" + name;
}

// The stream closes on return, so the bytes are written out before an outside program opens the
// file.
void WriteFile(const std::string& path, const crwtest::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty text, in which the callers' searches then find
// nothing.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 16-bit binary PGM: width, height, big-endian samples.
struct Pgm {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> samples;
};

// On false, pgm may already hold a width and height without samples, so callers assert the result
// before using it.
bool ReadPgm(const std::string& path, Pgm& pgm) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned maxval = 0;
  in >> magic >> pgm.width >> pgm.height >> maxval;
  // Exactly one whitespace byte parts the header from the samples. Skipping more would eat samples
  // whose bytes happen to look like blanks.
  in.get();
  if (!in || magic != "P5" || maxval != 65535) return false;
  std::vector<unsigned char> raw(size_t(pgm.width) * pgm.height * 2);
  in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
  if (!in) return false;
  pgm.samples.resize(raw.size() / 2);
  // The high byte comes first: 0x03 0xff gives 1023.
  for (size_t i = 0; i < pgm.samples.size(); ++i)
    pgm.samples[i] = uint16_t(raw[2 * i] << 8 | raw[2 * i + 1]);
  return true;
}

// Turns "PowerShot Pro90 IS" into "PowerShot_Pro90_IS", which fits a file name, a quoted shell
// argument and a gtest parameter name alike.
std::string Slug(const char* name) {
  std::string s = name;
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// First pixel of the crop where the reader's values differ, as text; empty if none.
std::string CompareCrop(const CameraModel& m, const CfaImage& frame, const Pgm& pgm) {
  // Sizes go first, because the loops run over the reader's size and would otherwise index the
  // frame outside the crop.
  if (pgm.width != m.crop.width || pgm.height != m.crop.height) {
    std::ostringstream s;
    s << "size " << pgm.width << "x" << pgm.height << ", expected " << m.crop.width << "x"
      << m.crop.height;
    return s.str();
  }
  for (uint32_t y = 0; y < pgm.height; ++y)
    for (uint32_t x = 0; x < pgm.width; ++x) {
      // The reader's image starts at the crop's corner, so its pixel (0, 0) is the sensor's (left,
      // top). The position reported below counts from that corner too.
      uint16_t want = frame.at(m.crop.left + x, m.crop.top + y);
      uint16_t got = pgm.samples[size_t(y) * pgm.width + x];
      if (want != got) {
        std::ostringstream s;
        s << "visible (" << x << ", " << y << "): expected " << want << ", got " << got;
        return s.str();
      }
    }
  return "";
}

class CrwModel : public ::testing::TestWithParam<const char*> {};

TEST_P(CrwModel, DcrawReadsTheEncodedValuesAndGeometry) {
  if (!kHaveOracles) GTEST_SKIP() << "dcraw runs natively only";
  const CameraModel& m = *FindCameraModel(GetParam());
  CfaImage frame = TestFrame(m, FrameKind::Noisy, 11);
  std::string crw = TempPath(Slug(m.name) + ".crw");
  WriteFile(crw, crwtest::CrwFile(m, EncodeRaw(frame, m), m.huffmanTable));

  std::string info = TempPath(Slug(m.name) + ".info");
  // Both output streams go to the file, so a failure message from dcraw also shows up in the
  // assertion text.
  ASSERT_EQ(std::system(("dcraw -i -v '" + crw + "' > '" + info + "' 2>&1").c_str()), 0);
  std::string text = ReadText(info);
  EXPECT_NE(text.find(std::string("Camera: Canon ") + m.name), std::string::npos) << text;
  unsigned width = 0, height = 0;
  size_t at = text.find("Image size:");
  ASSERT_NE(at, std::string::npos) << text;
  // The label is 11 characters long and holds no 'x', so the first 'x' after it parts the two
  // numbers: "Image size: 640 x 480" gives 640, then 480.
  std::istringstream(text.substr(at + 11)) >> width;
  std::istringstream(text.substr(text.find('x', at) + 1)) >> height;
  EXPECT_EQ(width, m.crop.width) << text;
  EXPECT_EQ(height, m.crop.height) << text;
  double aspect = 1.0;  // printed only when it is not 1
  size_t aspectAt = text.find("Pixel Aspect Ratio:");
  if (aspectAt != std::string::npos) std::istringstream(text.substr(aspectAt + 19)) >> aspect;
  EXPECT_NEAR(aspect, m.pixelAspect, 1e-5) << text;

  std::string pgmPath = TempPath(Slug(m.name) + ".pgm");
  // -D keeps the samples unscaled and -4 writes them in 16 bits, so they can be compared with the
  // encoder's input one for one. Error output is not redirected here, as it would mix with the
  // image on standard output.
  ASSERT_EQ(std::system(("dcraw -D -4 -c '" + crw + "' > '" + pgmPath + "'").c_str()), 0);
  Pgm pgm;
  ASSERT_TRUE(ReadPgm(pgmPath, pgm));
  EXPECT_EQ(CompareCrop(m, frame, pgm), "");
}

// dcraw knows the cameras that wrote CRW files.
std::vector<const char*> CrwWritingModels() {
  std::vector<const char*> names;
  for (const CameraModel* m : TableCameras([](const CameraModel& c) { return c.wroteCrw; }))
    names.push_back(m->name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Raw, CrwModel, ::testing::ValuesIn(CrwWritingModels()),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // gtest takes only letters, digits and underscores in these names, and
                           // the model names contain spaces.
                           return Slug(i.param);
                         });

TEST(RawOracle, LibRawReadsTheEncodedValuesAndGeometry) {
  if (!kHaveOracles) GTEST_SKIP() << "LibRaw's tools run natively only";
  for (const char* name : {"EOS D30", "PowerShot A50", "PowerShot G2", "PowerShot Pro90 IS"}) {
    const CameraModel& m = *FindCameraModel(name);
    CfaImage frame = TestFrame(m, FrameKind::Noisy, 13);
    std::string crw = TempPath("libraw-" + Slug(m.name) + ".crw");
    WriteFile(crw, crwtest::CrwFile(m, EncodeRaw(frame, m), m.huffmanTable));
    // Removes the image of an earlier run; otherwise a run that wrote none could pass on the old
    // one.
    std::remove((crw + ".pgm").c_str());
    std::string log = crw + ".log";
    ASSERT_EQ(std::system(("unprocessed_raw '" + crw + "' > '" + log + "' 2>&1").c_str()), 0)
        << name;
    // The three lines are searched for as one block, so their order and spacing must match the
    // tool's output exactly.
    std::ostringstream geometry;
    geometry << "Image size: " << m.crop.width << "x" << m.crop.height
             << "\nRaw size: " << m.rawWidth << "x" << m.rawHeight
             << "\nMargins: top=" << m.crop.top << ", left=" << m.crop.left;
    std::string text = ReadText(log);
    EXPECT_NE(text.find(geometry.str()), std::string::npos) << name << ":\n" << text;
    Pgm pgm;  // the whole frame, border included
    ASSERT_TRUE(ReadPgm(crw + ".pgm", pgm)) << name;
    // A copy with the crop widened to the whole sensor makes CompareCrop check the border pixels
    // as well.
    CameraModel whole = m;
    whole.crop = {0, 0, m.rawWidth, m.rawHeight};
    EXPECT_EQ(CompareCrop(whole, frame, pgm), "") << name;
  }
}

}  // namespace
