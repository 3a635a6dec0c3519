// Damaged raw records decode to a whole frame with the untrusted rows marked,
// or end in psCException when they hold no data; never a crash or a hang.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "tools/crwgen/RawEncoder.h"
#include "tests/develop/pssdk/raw/TestFrames.h"

namespace {

// A small frame keeps thousands of decodes quick; real sizes are covered by
// the round trips.
CameraModel Small(const char* name, uint32_t w = 64, uint32_t h = 16) {
  CameraModel m = *FindCameraModel(name);
  m.rawWidth = w;
  m.rawHeight = h;
  m.crop = {0, 0, w, h};
  return m;
}

enum class Outcome { Decoded, Refused, OtherError };

Outcome Decode(const std::vector<uint8_t>& record, const CameraModel& m, size_t size) {
  try {
    DecodeRaw(ByteView(record.data(), size), m);
    return Outcome::Decoded;
  } catch (const psCException& e) {
    return e.Code() == kRawDataCorrupt ? Outcome::Refused : Outcome::OtherError;
  } catch (...) {
    return Outcome::OtherError;
  }
}

const char* kForms[] = {"PowerShot G2", "EOS D30", "PowerShot A50", "PowerShot G1"};

TEST(RawBadInput, EveryTruncationGivesTheRowsItHolds) {
  for (const char* name : kForms) {
    CameraModel m = Small(name);
    const CfaImage frame = TestFrame(m, FrameKind::Noisy);
    std::vector<uint8_t> record = EncodeRaw(frame, m);
    size_t refused = 0;
    for (size_t size = 0; size < record.size(); ++size) {
      RawDamage damage;
      CfaImage got;
      try {
        got = DecodeRaw(ByteView(record.data(), size), m, -1, {}, &damage);
      } catch (const psCException& e) {
        ASSERT_EQ(e.Code(), kRawDataCorrupt) << name << " cut at " << size;
        ASSERT_EQ(refused, size) << name << ": refused only below the shortest record";
        ++refused;
        continue;
      }
      ASSERT_EQ(got.pixels.size(), frame.pixels.size());
      // The compressed stream ends in padding a decoder need not reach.
      if (size + 2 < record.size()) {
        ASSERT_TRUE(damage.any()) << name << " cut at " << size;
      }
      for (uint32_t y = 0; y < damage.firstBadRow(); ++y)
        for (uint32_t x = 0; x < m.rawWidth; ++x)
          ASSERT_EQ(got.at(x, y), frame.at(x, y)) << name << " cut at " << size << ", row " << y;
    }
    EXPECT_GT(refused, 0u) << name;
    EXPECT_LT(refused, record.size()) << name;
  }
}

TEST(RawBadInput, FlippedBytesDecodeOrAreRefused) {
  for (const char* name : kForms) {
    CameraModel m = Small(name);
    const std::vector<uint8_t> good = EncodeRaw(TestFrame(m, FrameKind::Noisy), m);
    for (size_t at = 0; at < good.size(); ++at) {
      for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xff)}) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= mask;
        ASSERT_NE(Decode(bad, m, bad.size()), Outcome::OtherError) << name << " at " << at;
      }
    }
  }
}

TEST(RawBadInput, RandomStreamsAreRefusedOrDecoded) {
  CameraModel m = Small("PowerShot G2");
  uint32_t state = 99;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> junk(600 + round * 7);
    for (uint8_t& b : junk) b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
    ASSERT_NE(Decode(junk, m, junk.size()), Outcome::OtherError) << "round " << round;
  }
}

TEST(RawBadInput, ImpossibleFramesAreRefused) {
  struct Case {
    uint32_t w, h;
    const char* why;
  } cases[] = {
      {0, 24, "zero width"},       {128, 0, "zero height"}, {20000, 16, "too wide"},
      {16000, 16000, "too large"}, {130, 24, "not blocks"}, {120, 3, "last strip not whole"},
  };
  std::vector<uint8_t> record(1 << 16, 0);
  for (const Case& c : cases) {
    CameraModel m = Small("PowerShot G2", c.w, c.h);
    EXPECT_EQ(Decode(record, m, record.size()), Outcome::Refused) << c.why;
  }
  CameraModel crop = Small("PowerShot G2");
  crop.crop = {40, 0, 40, 16};
  EXPECT_EQ(Decode(record, crop, record.size()), Outcome::Refused) << "crop outside";
}

TEST(RawBadInput, AHugeFrameFromATinyRecordCostsNoAllocation) {
  // 8192 x 8192 would need 128 MB; the record cannot carry it.
  CameraModel m = Small("PowerShot G2", 8192, 8192);
  std::vector<uint8_t> record(4096, 0);
  EXPECT_EQ(Decode(record, m, record.size()), Outcome::Refused);
  CameraModel p = Small("PowerShot A50", 8192, 8192);
  EXPECT_EQ(Decode(record, p, record.size()), Outcome::Refused);
}

TEST(RawBadInput, EncoderRefusesFramesOfTheWrongSize) {
  const CameraModel& g2 = *FindCameraModel("PowerShot G2");
  CfaImage wrong(16, 16);
  EXPECT_THROW(EncodeRaw(wrong, g2), std::invalid_argument);
}

}  // namespace

namespace {

// The frame a strip decoder gives, strips asked for from the bottom up.
CfaImage FromStrips(RawStripDecoder& decoder) {
  CfaImage frame(decoder.width(), decoder.height());
  const uint32_t strips =
      (decoder.height() + RawStripDecoder::kStripRows - 1) / RawStripDecoder::kStripRows;
  for (uint32_t s = strips; s-- > 0;)
    decoder.Decode(s, &frame.at(0, s * RawStripDecoder::kStripRows));
  return frame;
}

}  // namespace

// Damaged records are left to DecodeRaw whole; the others decode again in
// strips to the frame DecodeRaw makes of them.
TEST(RawBadInput, OnlySoundRecordsAreDecodedAgainInStrips) {
  for (const char* name : kForms) {
    const CameraModel m = Small(name, 64, 32);
    const std::vector<uint8_t> good = EncodeRaw(TestFrame(m, FrameKind::Noisy), m);
    std::vector<std::vector<uint8_t>> records;
    for (size_t size = 0; size <= good.size(); size += 5)
      records.emplace_back(good.begin(), good.begin() + long(size));
    for (size_t at = 0; at < good.size(); at += 3) {
      records.push_back(good);
      records.back()[at] ^= at % 2 ? 0x80 : 0xff;
    }
    for (const std::vector<uint8_t>& record : records) {
      const ByteView view(record.data(), record.size());
      const ByteViewSource source(view);
      RawDamage damage;
      CfaImage whole;
      uint32_t wholeCode = 0, scanCode = 0;
      try {
        whole = DecodeRaw(view, m, -1, {}, &damage);
      } catch (const psCException& e) {
        wholeCode = e.Code();
      }
      CfaImage left(3, m.rawHeight);
      std::unique_ptr<RawStripDecoder> strips;
      try {
        strips = ScanRaw(source, m, -1, {}, &left);
      } catch (const psCException& e) {
        scanCode = e.Code();
      }
      ASSERT_EQ(scanCode, wholeCode) << name << ", " << record.size() << " bytes";
      if (wholeCode) continue;
      ASSERT_EQ(strips == nullptr, damage.any()) << name << ", " << record.size() << " bytes";
      if (!strips) continue;
      const CfaImage again = FromStrips(*strips);
      ASSERT_EQ(again.pixels, whole.pixels) << name << ", " << record.size() << " bytes";
      for (uint32_t y = 0; y < m.rawHeight; ++y)
        for (uint32_t x = 0; x < left.width; ++x) ASSERT_EQ(left.at(x, y), whole.at(x, y));
    }
  }
}

// The record is read again for the strips; should its bytes change after the
// scan, every strip still decodes, inside the sensor's ten bits (twelve with
// the low bits).
TEST(RawBadInput, ARecordDamagedAfterItsScanStillDecodesInRange) {
  for (const char* name : {"PowerShot G2", "EOS D30", "PowerShot G1"}) {
    const CameraModel m = Small(name, 64, 32);
    const uint16_t top = m.encoding == RawEncoding::CanonCompressedLowBits ? 4095 : 1023;
    const CfaImage frame = TestFrame(m, FrameKind::Noisy);
    const std::vector<uint8_t> good = EncodeRaw(frame, m);
    // The stream's bytes, past the low bits and the gap.
    const size_t first = (top == 4095 ? size_t(m.rawWidth) * m.rawHeight / 4 : 0) + kCanonStreamGap;
    size_t changed = 0, tries = 0;
    for (size_t at = first; at < good.size(); at += 7, ++tries) {
      std::vector<uint8_t> record = good;
      const ByteViewSource source(ByteView(record.data(), record.size()));
      // A small window, so that the strips read the record again.
      std::unique_ptr<RawStripDecoder> strips = ScanRaw(source, m, -1, {}, nullptr, 16);
      ASSERT_TRUE(strips) << name;
      record[at] ^= at % 2 ? 0x80 : 0xff;
      const CfaImage again = FromStrips(*strips);
      for (uint16_t v : again.pixels) ASSERT_LE(v, top) << name << ", byte " << at;
      changed += again.pixels != frame.pixels;
    }
    EXPECT_GT(changed, tries / 2) << name;
  }
}
