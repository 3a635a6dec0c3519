// The stream family: memory growth, reading back, seeking, and the shared
// virtual base through which a subclass sees progress.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "develop/pssdk/psCException.h"
#include "develop/pssdk/pslImageMemoryStream.h"

namespace {

TEST(SdkStream, CapacityGrowsByTheStepOrTheShortfall) {
  // The stream starts with 10 bytes of room and grows by steps of 100.
  pslMemoryStream s(10, 100);
  EXPECT_EQ(s.Capacity(), 10u);
  std::vector<uint8_t> bytes(300, 7);
  const struct {
    uint32_t write;
    uint32_t capacity;
  } steps[] = {
      {5, 10},     // fits
      {20, 110},   // 25 needed: one step
      {200, 225},  // 225 needed, more than a step: the shortfall
      {0, 225},
  };
  uint32_t length = 0;
  // The third write needs 225 bytes with 110 there. The shortfall of 115 exceeds the step, so the
  // capacity becomes exactly 225 instead of 210. The empty write changes nothing.
  for (const auto& st : steps) {
    s.Write(bytes.data(), st.write);
    length += st.write;
    EXPECT_EQ(s.Capacity(), st.capacity) << "after writing " << st.write;
    EXPECT_EQ(s.Length(), length);
  }
}

TEST(SdkStream, ReadsBackSeeksAndKeepsDataOnClose) {
  pslMemoryStream s;
  s.Open(0);
  const char text[] = "0123456789";
  s.Write(text, 10);
  s.Close();
  ASSERT_EQ(s.Length(), 10u);
  EXPECT_EQ(std::memcmp(s.Data(), text, 10), 0);

  char buf[8] = {};
  const struct {
    uint16_t origin;
    int32_t offset;
    uint32_t tell;
    char first;
  } seeks[] = {
      {pslStream::kFromStart, 2, 2, '2'},
      {pslStream::kFromEnd, -3, 7, '7'},
      {pslStream::kFromCurrent, 1, 9, '9'},
  };
  // The rows depend on their order, because each one-byte read moves the position. The second row
  // reads byte 7 and leaves the position at 8, so one further from there is 9.
  for (const auto& k : seeks) {
    s.Seek(k.origin, k.offset);
    EXPECT_EQ(s.Tell(), k.tell);
    uint32_t n = 1;
    s.Read(buf, &n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(buf[0], k.first);
  }
  s.Seek(pslStream::kFromStart, 6);
  // Holds the requested size going in and the number of bytes read coming out.
  uint32_t n = 8;
  s.Read(buf, &n);
  EXPECT_EQ(n, 4u);  // only what is there
  EXPECT_EQ(std::memcmp(buf, "6789", 4), 0);

  // One byte before the start, one byte past the end, and two values that are not origins.
  for (auto bad : {std::pair<uint16_t, int32_t>{pslStream::kFromStart, -1},
                   {pslStream::kFromEnd, 1},
                   {uint16_t(0), 0},
                   {uint16_t(4), 0}}) {
    EXPECT_THROW(s.Seek(bad.first, bad.second), psCException) << bad.first << "," << bad.second;
  }
}

TEST(SdkStream, OverwritingInsideKeepsTheLength) {
  pslMemoryStream s(4, 4);
  s.Write("abcdef", 6);
  s.Seek(pslStream::kFromStart, 1);
  // Ends at byte 3, short of the length of 6, so the length must not be cut back to the write
  // position.
  s.Write("XY", 2);
  EXPECT_EQ(s.Length(), 6u);
  EXPECT_EQ(std::memcmp(s.Data(), "aXYdef", 6), 0);
  // Opening again discards the contents, whereas Close() keeps them.
  s.Open(0);
  EXPECT_EQ(s.Length(), 0u);
}

TEST(SdkStream, WritesIntoTheCallersBufferAndDropsWhatDoesNotFit) {
  pslMemoryStream s(16, 16);
  char target[8];
  std::memset(target, '.', sizeof target);
  // The stream is told of 6 of the 8 bytes, so the last two dots reveal a write past the limit.
  s.WriteInto(reinterpret_cast<uint8_t*>(target), 6);
  s.Write("abcd", 4);
  s.Write("efgh", 4);  // two bytes beyond the buffer
  // The length counts all bytes written, including the two that were dropped.
  EXPECT_EQ(s.Length(), 8u);
  EXPECT_EQ(std::memcmp(target, "abcdef..", 8), 0);
  EXPECT_EQ(static_cast<const void*>(s.Data()), static_cast<const void*>(target));
  s.Seek(pslStream::kFromStart, 3);
  s.Write("X", 1);
  char buf[8] = {};
  uint32_t n = 8;
  s.Seek(pslStream::kFromStart, 0);
  s.Read(buf, &n);
  EXPECT_EQ(n, 6u);  // only what the buffer holds
  EXPECT_EQ(std::memcmp(buf, "abcXef", 6), 0);
}

// Records each reported value, so the test can see that a call made through the base reaches the
// override.
class CountingStream : public pslImageMemoryStream {
 public:
  void Progress(uint16_t value) override { reports.push_back(value); }
  std::vector<uint16_t> reports;
};

TEST(SdkStream, ImageMemoryStreamSharesOneStreamBase) {
  CountingStream s;
  // Each cast reaches pslStream by a different parent. Without virtual inheritance there would be
  // two base objects with different addresses, and flags set through one would not show in the
  // other.
  pslStream& asImage = static_cast<pslImageStream&>(s);
  pslStream& asMemory = static_cast<pslMemoryStream&>(s);
  EXPECT_EQ(&asImage, &asMemory);
  asImage.Progress(5);
  asImage.SetFlags(3);
  EXPECT_EQ(asMemory.Flags(), 3u);
  asMemory.Write("ab", 2);
  EXPECT_EQ(s.Length(), 2u);
  EXPECT_EQ(s.reports, std::vector<uint16_t>{5});
  EXPECT_EQ(s.RequestFlags(), uint32_t(pslImageStream::kPixels));
}

}  // namespace
