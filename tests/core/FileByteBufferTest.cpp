#include <gtest/gtest.h>

#include <cstring>

#include "core/FileByteBuffer.h"

// Browsing opens one file after another: the block of the image closed last
// serves the next one when it is large enough, and two open images never
// share one.
TEST(FileByteBuffer, TheLastBlockClosedServesTheNextOpen) {
  FileByteBuffer::FreeSpare();
  uint8_t* first;
  {
    FileByteBuffer a;
    ASSERT_TRUE(a.Allocate(1 << 20));
    first = a.get();
    std::memset(first, 0x11, 1 << 20);
  }
  FileByteBuffer b, c;
  ASSERT_TRUE(b.Allocate(1000));
  EXPECT_EQ(first, b.get());
  ASSERT_TRUE(c.Allocate(1000));
  EXPECT_NE(b.get(), c.get());
  b.Reset();
  EXPECT_FALSE(b);
  ASSERT_TRUE(b.Allocate(2 << 20));  // larger than the spare: a new block
  std::memset(b.get(), 0x22, 2 << 20);
  c.Reset();
  b.Reset();
  FileByteBuffer::FreeSpare();
  FileByteBuffer d;
  EXPECT_FALSE(d);
  EXPECT_FALSE(d.Allocate(size_t(-1)));
  EXPECT_FALSE(d);
}
