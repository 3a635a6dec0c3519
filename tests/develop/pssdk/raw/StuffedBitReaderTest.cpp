// The stuffed bit reader against a plain unstuffing of the same bytes, whole
// in memory and through windows of every small size, so that stuffing and
// damage fall on every place a window can end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "develop/pssdk/raw/StuffedBitReader.h"

namespace {

// The stream's bits as a reader of the format sees them: each 0xff takes the
// byte after it, which should be 0x00.
struct Unstuffed {
  std::vector<uint8_t> bits;
  uint32_t bad = 0;
  std::vector<uint32_t> badThrough;  // places of damage up to each byte read
};

Unstuffed Unstuff(const std::vector<uint8_t>& bytes) {
  Unstuffed u;
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (int b = 7; b >= 0; --b) u.bits.push_back(uint8_t(bytes[i] >> b & 1));
    if (bytes[i] == 0xff && i + 1 < bytes.size()) u.bad += bytes[++i] != 0;
    u.badThrough.push_back(u.bad);
  }
  return u;
}

std::vector<uint8_t> TestStream() {
  std::vector<uint8_t> s;
  uint32_t x = 12345;
  for (int i = 0; i < 700; ++i) {
    x = x * 1103515245u + 12345u;
    const uint8_t byte = uint8_t(x >> 16);
    // Runs of stuffed 0xff, damaged stuffing, and plain bytes.
    if (byte < 40) {
      s.push_back(0xff);
      s.push_back(byte < 30 ? 0x00 : byte);
    } else {
      s.push_back(byte);
    }
  }
  s.push_back(0xff);  // a last 0xff with nothing after it
  return s;
}

// Reads counts of 1..25 bits in turn until well past the end, checking each
// value and overrun() against the unstuffed bits; every seventh read also
// goes back to the place noted before it on a window of its own (a window
// serves one reader at a time), when the reader has one. Damage is counted
// when its byte comes in: the reader takes bytes only when a read needs more
// bits than it holds, and then as many whole ones as its 64 bits hold, so
// that where the count moves does not hang on how the bytes are taken.
void ExpectReads(StuffedBitReader& in, StuffedBitWindow* window, const Unstuffed& u,
                 const char* what) {
  size_t at = 0, held = 0;  // bits consumed, bits taken in
  for (unsigned k = 0; at < u.bits.size() + 100; ++k) {
    const unsigned n = 1 + k % 25;
    if (held - at < n) held += (64 - (held - at)) / 8 * 8;
    const size_t bytesIn = std::min(held / 8, u.badThrough.size());
    uint32_t expected = 0;
    for (unsigned i = 0; i < n; ++i)
      expected = expected << 1 | (at + i < u.bits.size() ? u.bits[at + i] : 0);
    if (window && k % 7 == 0) {
      const StuffedBitPosition here = in.position();
      ASSERT_EQ(in.get(n), expected) << what << ", bit " << at;
      StuffedBitReader again(*window, here);
      ASSERT_EQ(again.get(n), expected) << what << ", again at bit " << at;
    } else {
      ASSERT_EQ(in.get(n), expected) << what << ", bit " << at;
    }
    at += n;
    ASSERT_EQ(in.overrun(), at > u.bits.size()) << what << ", bit " << at;
    ASSERT_EQ(in.badStuffing(), bytesIn ? u.badThrough[bytesIn - 1] : 0) << what << ", bit " << at;
  }
  EXPECT_EQ(in.badStuffing(), u.bad) << what;
}

TEST(StuffedBitReader, ReadsTheUnstuffedBitsWholeOrThroughWindows) {
  const std::vector<uint8_t> stream = TestStream();
  const Unstuffed u = Unstuff(stream);
  StuffedBitReader whole(ByteView(stream.data(), stream.size()));
  ExpectReads(whole, nullptr, u, "whole");

  // The stream as part of a larger record, as the raw record holds it.
  std::vector<uint8_t> record(5 + stream.size() + 7, 0xee);
  std::copy(stream.begin(), stream.end(), record.begin() + 5);
  const ByteViewSource source(ByteView(record.data(), record.size()));
  for (size_t size : {1, 2, 3, 5, 8, 9, 13, 64, 5000}) {
    StuffedBitWindow window(source, 5, stream.size(), size), other(source, 5, stream.size(), size);
    StuffedBitReader in(window, StuffedBitPosition());
    ExpectReads(in, &other, u, ("window of " + std::to_string(size)).c_str());
  }
}

TEST(StuffedBitReader, AWindowThatCannotBeReadThrows) {
  const std::vector<uint8_t> stream(100, 0x12);
  const ByteViewSource source(ByteView(stream.data(), stream.size()));
  // Claims more than the source holds: the read past its end fails.
  StuffedBitWindow window(source, 50, 100, 16);
  StuffedBitReader in(window, StuffedBitPosition());
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) in.get(16);
      },
      ByteViewError);
}

}  // namespace
