// Damaged CRW files: cut short at many lengths or with bytes flipped, the
// reader, the view road and the raw road end in psCException or succeed,
// never worse.
#include <gtest/gtest.h>

#include <set>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/RawDevelopment.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/psCException.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

namespace {

struct Outcome {
  int parsed = 0, developed = 0, viewed = 0, rejected = 0;
};

// Parses and, when the raw data is still there, develops; only psCException
// may come out.
void Exercise(const std::vector<uint8_t>& bytes, bool develop, Outcome& out,
              const std::string& what) {
  try {
    CrwProperties p = ReadCrwProperties(ByteView(bytes.data(), bytes.size()));
    ++out.parsed;
    if (develop && p.hasJpeg()) {
      uint32_t w, h;
      FullViewSize(p, &w, &h);
      RgbImage view = DecodeJpegView(p.jpeg, w ? w : 8, h ? h : 8);
      EXPECT_EQ(view.rgb.size(), size_t(view.width) * view.height * 3) << what;
      ++out.viewed;
    }
    if (develop && p.hasRaw()) {
      RgbImage image = DevelopRawPicture(p, {}, {});
      EXPECT_EQ(image.rgb.size(), size_t(image.width) * image.height * 3) << what;
      ++out.developed;
    }
  } catch (const psCException&) {
    ++out.rejected;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
}

// Every byte of the header and the heap tables at the end, and an even
// spread over the data.
std::set<size_t> Positions(size_t size) {
  std::set<size_t> at;
  for (size_t i = 0; i < 64 && i < size; ++i) at.insert(i);
  for (size_t i = size > 700 ? size - 700 : 0; i < size; ++i) at.insert(i);
  for (size_t i = 0; i < size; i += size / 300 + 1) at.insert(i);
  return at;
}

std::vector<uint8_t> SmallCrw() {
  CrwSpec spec = SmallSpec();
  spec.width = 48;
  spec.height = 32;
  return GenerateCrw(spec);
}

TEST(CrwRobustness, TruncatedFilesAreRejectedOrRead) {
  const std::vector<uint8_t> file = SmallCrw();
  Outcome out;
  for (size_t length : Positions(file.size())) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + length);
    Exercise(cut, true, out, "length " + std::to_string(length));
  }
  // A cut file ends in bytes that are not its table offset; the few that
  // happen to name an empty table read as an empty container.
  EXPECT_GT(out.rejected, 300);
  EXPECT_EQ(out.developed, 0);
}

TEST(CrwRobustness, FlippedBytesAreRejectedOrRead) {
  for (ByteView::Order order : {ByteView::Order::Little, ByteView::Order::Big}) {
    CrwSpec spec = SmallSpec(order);
    spec.width = 48;
    spec.height = 32;
    const std::vector<uint8_t> file = GenerateCrw(spec);
    Outcome out;
    for (size_t at : Positions(file.size())) {
      for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
        std::vector<uint8_t> bad = file;
        bad[at] ^= mask;
        Exercise(bad, mask == 0xFF, out,
                 "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
      }
    }
    EXPECT_GT(out.parsed, 0);
    EXPECT_GT(out.rejected, 0);
    EXPECT_GT(out.developed, 0);
    EXPECT_GT(out.viewed, 0);
  }
}

}  // namespace
