// Encode then decode gives the frame back, for every model and table set.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "tools/crwgen/RawEncoder.h"
#include "tests/develop/pssdk/raw/TestFrames.h"

namespace {

// The view points at the vector's bytes, so the vector must outlive it. A temporary passed
// straight into a decode call lasts until that full expression ends.
ByteView View(const std::vector<uint8_t>& b) { return ByteView(b.data(), b.size()); }

// Index of the first differing pixel, or -1.
long FirstDifference(const CfaImage& a, const CfaImage& b) {
  // Frames of different size count as differing at pixel 0, so a size mismatch never passes as -1.
  if (a.width != b.width || a.height != b.height) return 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i] != b.pixels[i]) return long(i);
  return -1;
}

class EveryModel : public ::testing::TestWithParam<unsigned> {
 protected:
  // The test parameter is an index into the table; the count is not needed here, hence the null.
  const CameraModel& model() const { return CameraModels(nullptr)[GetParam()]; }
};

// Top rows only of a model: the same stream layout at a fraction of the work.
CameraModel Strip(const CameraModel& m, uint32_t rows) {
  // The crop has to be replaced together with the height, since the model's own crop would reach
  // below the shortened frame. The width stays, as the stream's layout depends on it.
  CameraModel s = m;
  s.rawHeight = rows;
  s.crop = {0, 0, m.rawWidth, rows};
  return s;
}

TEST_P(EveryModel, RoundTripIsExact) {
  const CameraModel& full = model();
  for (FrameKind kind : {FrameKind::Noisy, FrameKind::Flat, FrameKind::Extremes}) {
    // Only the noisy frame is coded at full size; the other two kinds use 40 rows.
    const CameraModel m = kind == FrameKind::Noisy ? full : Strip(full, 40);
    CfaImage frame = TestFrame(m, kind);
    std::vector<uint8_t> record = EncodeRaw(frame, m);
    CfaImage back = DecodeRaw(View(record), m);
    long at = FirstDifference(frame, back);
    EXPECT_EQ(at, -1) << m.name << " kind " << int(kind) << ": pixel " << at << " expected "
                      << (at >= 0 ? frame.pixels[at] : 0) << ", got "
                      << (at >= 0 ? back.pixels[at] : 0);
  }
}

TEST_P(EveryModel, StripsDecodedAgainAreTheFrame) {
  // Six strips and a part, where the block structure allows one.
  const CameraModel& full = model();
  // Strips are eight rows high, so 52 rows make six strips and four rows over, while 48 make
  // exactly six.
  const uint32_t rows = CanonCompressedFits(full.rawWidth, 52) ? 52 : 48;
  const CameraModel m = Strip(full, rows);
  const CfaImage frame = TestFrame(m, FrameKind::Noisy, 7);
  const std::vector<uint8_t> record = EncodeRaw(frame, m);
  // Filled by the scan itself with the leftmost nine columns, and compared with the frame at the
  // end.
  CfaImage left(9, m.rawHeight);
  unsigned last = 0;
  const ByteViewSource source(View(record));
  std::unique_ptr<RawStripDecoder> decoder = ScanRaw(
      source, m, -1, [&](unsigned done, unsigned) { last = done; }, &left);
  // ScanRaw returns null for a record it finds damaged, so a null here means that a freshly
  // encoded record was misjudged.
  ASSERT_TRUE(decoder) << m.name;
  EXPECT_EQ(last, rows);
  CfaImage back(m.rawWidth, m.rawHeight);
  // The count is rounded up and runs down to 0: 52 rows give strips 6 to 0, the first starting at
  // row 48. Going from the bottom up shows that no strip relies on the one above having been
  // decoded just before.
  for (uint32_t s = (rows + RawStripDecoder::kStripRows - 1) / RawStripDecoder::kStripRows;
       s-- > 0;)
    decoder->Decode(s, &back.at(0, s * RawStripDecoder::kStripRows));
  EXPECT_EQ(FirstDifference(frame, back), -1) << m.name;
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < left.width; ++x)
      ASSERT_EQ(left.at(x, y), frame.at(x, y)) << m.name << " at " << x << "," << y;
}

std::string ModelName(const ::testing::TestParamInfo<unsigned>& info) {
  std::string name = CameraModels(nullptr)[info.param].name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

unsigned ModelCount() {
  unsigned n = 0;
  CameraModels(&n);
  return n;
}

// The range leaves out its end, so the indices run from 0 to the count less one.
INSTANTIATE_TEST_SUITE_P(Raw, EveryModel, ::testing::Range(0u, ModelCount()), ModelName);

TEST(RawRoundTrip, CompressedStreamsAnnounceWhetherLowBitsPrecede) {
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  for (unsigned i = 0; i < count; ++i) {
    // Packed records hold no compressed stream, so the question does not arise for them.
    if (models[i].encoding == RawEncoding::Packed10) continue;
    const CameraModel m = Strip(models[i], 256);  // the test reads the first 16 KB only
    for (FrameKind kind : {FrameKind::Noisy, FrameKind::Flat, FrameKind::Extremes}) {
      std::vector<uint8_t> record = EncodeRaw(TestFrame(m, kind), m);
      EXPECT_EQ(HasCanonLowBits(View(record)), m.encoding == RawEncoding::CanonCompressedLowBits)
          << m.name << " kind " << int(kind);
    }
  }
}

TEST(RawRoundTrip, EveryHuffmanTableSet) {
  const CameraModel& g2 = *FindCameraModel("Canon PowerShot G2");
  CfaImage frame = TestFrame(g2, FrameKind::Noisy, 7);
  for (int set = 0; set <= 2; ++set) {
    // The raw record does not carry the set's number, which a CRW file keeps in its decoder table,
    // so encoder and decoder must be given the same one.
    std::vector<uint8_t> record = EncodeRaw(frame, g2, set);
    EXPECT_EQ(FirstDifference(frame, DecodeRaw(View(record), g2, set)), -1) << "table " << set;
  }
}

TEST(RawRoundTrip, TableValuesAboveTwoMeanTwo) {
  const CameraModel& g2 = *FindCameraModel("Canon PowerShot G2");
  CfaImage frame = TestFrame(g2, FrameKind::Noisy, 3);
  std::vector<uint8_t> record = EncodeRaw(frame, g2, 2);
  // Encoded with set 2 and decoded with 9: the frame comes back only if 9 is taken as 2.
  EXPECT_EQ(FirstDifference(frame, DecodeRaw(View(record), g2, 9)), -1);
}

TEST(RawRoundTrip, ValuesAboveTheBitDepthAreClipped) {
  const CameraModel& pro70 = *FindCameraModel("PowerShot Pro70");
  const CameraModel& d30 = *FindCameraModel("EOS D30");
  for (const CameraModel* m : {&pro70, &d30, FindCameraModel("PowerShot G1")}) {
    CfaImage frame(m->rawWidth, m->rawHeight);
    // 65535 is above every model's white level, so each sample has to be clipped: to 4095 for the
    // D30, which has low bits.
    for (uint16_t& p : frame.pixels) p = 65535;
    CfaImage back = DecodeRaw(View(EncodeRaw(frame, *m)), *m);
    // The frame is uniform, so one pixel stands for the rest.
    EXPECT_EQ(back.at(5, 5), m->whiteLevel) << m->name;
  }
}

TEST(RawRoundTrip, StreamOffsetFollowsLowBitsAndGap) {
  const CameraModel& d30 = *FindCameraModel("EOS D30");
  // Two low bits a pixel put four pixels in a byte: 2224 x 1456 / 4 = 809536 bytes, and the 514 of
  // the gap make 810050.
  EXPECT_EQ(CompressedStreamOffset(d30), size_t(2224) * 1456 / 4 + 514);
  EXPECT_EQ(CompressedStreamOffset(*FindCameraModel("PowerShot G2")), 514u);
  EXPECT_EQ(CompressedStreamOffset(*FindCameraModel("PowerShot A50")), 0u);
  // The unused bytes are zero; the stream begins right after them.
  CameraModel strip = Strip(d30, 16);
  std::vector<uint8_t> record = EncodeRaw(TestFrame(strip, FrameKind::Noisy), strip);
  size_t at = CompressedStreamOffset(strip);
  // For 16 rows the low bits take 2224 x 16 / 4 = 8896 bytes, so the gap checked is bytes 8896 to
  // 9409.
  for (size_t i = at - 514; i < at; ++i) ASSERT_EQ(record[i], 0) << i;
}

TEST(RawRoundTrip, GenericModelOfAKnownSensorSize) {
  // This is the D30's sensor size, so the generic model takes on a real crop instead of the whole
  // frame. The last argument asks for low bits.
  CameraModel m = GenericCameraModel(2224, 1456, true);
  CfaImage frame = TestFrame(m, FrameKind::Noisy, 5);
  std::vector<uint8_t> record = EncodeRaw(frame, m);
  EXPECT_TRUE(HasCanonLowBits(View(record)));
  EXPECT_EQ(FirstDifference(frame, DecodeRaw(View(record), m)), -1);
  EXPECT_EQ(m.crop.left, 48u);
  EXPECT_EQ(m.crop.width, 2176u);
}

TEST(RawRoundTrip, ProgressReachesTheEndInSteps) {
  const CameraModel& g2 = *FindCameraModel("PowerShot G2");
  std::vector<uint8_t> record = EncodeRaw(TestFrame(g2, FrameKind::Flat), g2);
  unsigned calls = 0, last = 0, total = 0;
  bool monotonic = true;
  DecodeRaw(View(record), g2, -1, [&](unsigned done, unsigned all) {
    // Strictly greater, with last starting at 0: a repeated row count or a first report of 0
    // fails.
    monotonic = monotonic && done > last;
    last = done;
    total = all;
    ++calls;
  });
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(last, g2.rawHeight);
  EXPECT_EQ(total, g2.rawHeight);
  // About one report for each hundredth of the frame, with some room for rounding.
  EXPECT_GE(calls, 90u);
  EXPECT_LE(calls, 102u);
}

TEST(RawRoundTrip, AThrowFromProgressPassesThrough) {
  // Stop has no base class, so the test passes only if the decoder lets the very same exception
  // out rather than turning it into its own.
  struct Stop {};
  for (const char* name : {"PowerShot G2", "PowerShot A50"}) {
    const CameraModel& m = *FindCameraModel(name);
    std::vector<uint8_t> record = EncodeRaw(TestFrame(m, FrameKind::Flat), m);
    unsigned calls = 0;
    EXPECT_THROW(DecodeRaw(View(record), m, -1,
                           [&](unsigned done, unsigned) {
                             if (++calls == 3) throw Stop();
                           }),
                 Stop)
        << name;
    // Still three: the callback is not called again once it has thrown.
    EXPECT_EQ(calls, 3u);
  }
}

}  // namespace
