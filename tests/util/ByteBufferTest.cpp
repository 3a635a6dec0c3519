/*
 * Checks reading, writing and searching of byte blocks. The reader walks a block with a position
 * that advances only when a whole item fits; the writer appends to a buffer that grows, and its
 * data and size can be handed to a reader, as the round-trip test does. A string ends with one
 * NUL, and a list of strings with a further NUL after its last string. Failure shows as 0 or,
 * where a heap copy is returned, as a null pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/ByteReader.h"
#include "util/ByteView.h"
#include "util/ByteWriter.h"

namespace {

// Takes an explicit length, so the comparison goes on past embedded NULs.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST(ByteReader, ReadBytesMovesOnlyWhenAllFit) {
  const char block[] = {'a', 'b', 'c'};
  ByteReader reader(block, sizeof block);
  char out[4] = {};
  EXPECT_EQ(1, reader.ReadBytes(out, 2));
  EXPECT_EQ("ab", Bytes(out, 2));
  // One byte is left, so a read of two fails as a whole and the position stays at 2.
  EXPECT_EQ(0, reader.ReadBytes(out, 2));
  EXPECT_EQ(2u, reader.Position());
  EXPECT_EQ(1, reader.ReadBytes(out, 1));
  // Reading nothing succeeds even at the end of the block.
  EXPECT_EQ(1, reader.ReadBytes(out, 0));
  EXPECT_EQ(0, reader.ReadBytes(out, 1));
}

TEST(ByteReader, SkipStopsAtTheEnd) {
  const char block[4] = {};
  ByteReader reader(block, sizeof block);
  EXPECT_EQ(1, reader.Skip(3));
  // Only one byte is left: the skip is refused, not shortened, and the position stays at 3.
  EXPECT_EQ(0, reader.Skip(2));
  EXPECT_EQ(3u, reader.Position());
  EXPECT_EQ(1, reader.Skip(1));
  EXPECT_EQ(0u, reader.Remaining());
}

TEST(ByteReader, ReadStringNeedsItsNulInsideTheBlock) {
  const char block[] = {'h', 'i', 0, 'x', 'y'};
  ByteReader reader(block, sizeof block);
  HeapPtr<char> first = reader.ReadString();
  ASSERT_TRUE(first);
  EXPECT_STREQ("hi", first.get());
  EXPECT_EQ(3u, reader.Position());
  // "xy" has no NUL before the end of the block. The position stays in front of it, so the bytes
  // can still be read another way.
  EXPECT_FALSE(reader.ReadString());
  EXPECT_EQ(3u, reader.Position());
}

TEST(ByteReader, ReadMultiStringCopiesUpToTheFinalNul) {
  const char block[] = {'a', 'b', 0, 0, 'z'};
  ByteReader reader(block, sizeof block);
  HeapPtr<char> list = reader.ReadMultiString();
  ASSERT_TRUE(list);
  // Both NULs belong to the list, the first ending "ab" and the second the list, so four bytes are
  // used and the z is left.
  EXPECT_EQ(std::string("ab\0\0", 4), Bytes(list.get(), 4));
  EXPECT_EQ(4u, reader.Position());
}

TEST(ByteReader, ReadMultiStringRunningPastTheEndIsNullAndDoesNotMove) {
  // The single NUL ends the string "ab" but not the list.
  const char block[] = {'a', 'b', 0};
  ByteReader reader(block, sizeof block);
  EXPECT_FALSE(reader.ReadMultiString());
  EXPECT_EQ(0u, reader.Position());
  ASSERT_EQ(1, reader.Skip(3));
  EXPECT_FALSE(reader.ReadMultiString());  // at the end
}

TEST(ByteReader, EmptyListIsOneNul) {
  // An empty list is a lone NUL and uses one byte, not two; the writer's empty list has the same
  // form.
  const char block[] = {0, 'q'};
  ByteReader reader(block, sizeof block);
  HeapPtr<char> list = reader.ReadMultiString();
  ASSERT_TRUE(list);
  EXPECT_EQ(0, list.get()[0]);
  EXPECT_EQ(1u, reader.Position());
}

TEST(ByteWriter, GrowsToTwiceOrToWhatIsNeeded) {
  // Three of four bytes are in use before the second append. One more just fits; two more need 5,
  // so the capacity doubles to 8; a hundred more exceed the double, and the result is the old
  // capacity plus the 100 appended.
  struct Case {
    size_t more, capacity;
  } cases[] = {{1, 4}, {2, 8}, {100, 104}};
  for (const Case& c : cases) {
    ByteWriter writer(4);
    ASSERT_EQ(1, writer.AppendBytes("xyz", 3));
    std::string extra(c.more, 'e');
    ASSERT_EQ(1, writer.AppendBytes(extra.data(), extra.size()));
    EXPECT_EQ(c.capacity, writer.Capacity()) << "appending " << c.more;
    EXPECT_EQ("xyz" + extra, Bytes(writer.Data(), writer.Size()));
  }
}

// Growth by doubling could not leave a capacity of 0, hence the minimum of 1.
TEST(ByteWriter, ZeroCapacityIsTakenAsOne) {
  ByteWriter writer(0);
  EXPECT_EQ(1u, writer.Capacity());
  ASSERT_EQ(1, writer.AppendBytes("a", 1));
  EXPECT_EQ(1u, writer.Capacity());
  ASSERT_EQ(1, writer.AppendBytes("b", 1));
  EXPECT_EQ(2u, writer.Capacity());
}

TEST(ByteWriter, StringsKeepTheirTerminators) {
  ByteWriter writer(1);
  ASSERT_EQ(1, writer.AppendString("ab"));
  // The literal's own closing NUL is the list's final terminator, after the explicit one that ends
  // "de".
  ASSERT_EQ(1, writer.AppendMultiString("c\0de\0"));
  ASSERT_EQ(1, writer.AppendMultiString(""));
  EXPECT_EQ(std::string("ab\0c\0de\0\0\0", 10), Bytes(writer.Data(), writer.Size()));
}

TEST(ByteWriter, ReaderReadsBackWhatWriterWrote) {
  ByteWriter writer(4);
  writer.AppendString("name");
  writer.AppendMultiString("x\0yy\0");
  ByteReader reader(writer.Data(), writer.Size());
  HeapPtr<char> name = reader.ReadString();
  HeapPtr<char> list = reader.ReadMultiString();
  ASSERT_TRUE(name && list);
  EXPECT_STREQ("name", name.get());
  EXPECT_EQ(std::string("x\0yy\0\0", 6), Bytes(list.get(), 6));
  // Nothing is left over, so the reader consumes exactly as many bytes as the writer produced.
  EXPECT_EQ(0u, reader.Remaining());
}

// The word-at-a-time search against the plain one: the byte at every place
// of views of every length up to three words, from every start, seen through
// every misalignment, beside bytes that differ from it in one bit.
TEST(ByteView, FindGivesTheFirstByteAtOrAfterTheStart) {
  for (const uint8_t sought : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x80)}) {
    for (size_t shift = 0; shift < 8; ++shift) {
      for (size_t size = 0; size <= 24; ++size) {
        // A place equal to the size means that the view does not hold the byte.
        for (size_t place = 0; place <= size; ++place) {
          // The neighbours differ from the sought byte in the lowest or the highest bit, where the
          // borrows and high-bit masks of a word-wide comparison could give a false match. For
          // 0x80 they are 0x81 and 0x00.
          std::vector<uint8_t> block(shift + size + 1, uint8_t(sought ^ 0x01));
          for (size_t i = 0; i < size; i += 3) block[shift + i] = uint8_t(sought ^ 0x80);
          if (place < size) block[shift + place] = sought;
          block[shift + size] = sought;  // just past the view: never found
          const ByteView view(block.data() + shift, size);
          // Includes starts at the end and one past it, which must give the size.
          for (size_t from = 0; from <= size + 1; ++from) {
            // The view's size stands for "not found": with size 10 and the byte at 4, a start of 4
            // gives 4 and a start of 5 gives 10.
            const size_t expected = place < size && place >= from ? place : size;
            ASSERT_EQ(expected, view.find(sought, from))
                << "byte " << int(sought) << ", size " << size << ", at " << place << ", from "
                << from << ", shift " << shift;
          }
        }
      }
    }
  }
}

}  // namespace
