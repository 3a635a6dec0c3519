/*
 * Checks a hash table from integer keys to heap values, with chained buckets whose number grows
 * along a list of primes. An accepted insert hands the value to the table, while a refused one
 * leaves it with the caller. A walk uses a cursor inside the table, started by First and moved by
 * Next, so one table has one walk at a time, and inserting or removing an entry ends it.
 */
#include "util/HashTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Values are malloc blocks, since the table takes them over; a literal or a stack address would
// not do.
char* HeapText(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

int* HeapInt(int v) {
  int* p = static_cast<int*>(std::malloc(sizeof(int)));
  *p = v;
  return p;
}

TEST(HashTable, NewTableHas2729EmptyBuckets) {
  HashTable table;
  EXPECT_EQ(table.BucketCount(), 2729);
  EXPECT_EQ(table.PrimeIndex(), 9);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_FALSE(table.First());
  // Negative keys are allowed, so a key of -1 does not prove that there is no entry; a bucket of
  // -1 does, because bucket numbers start at 0.
  EXPECT_EQ(table.CursorKey(), -1);
  EXPECT_EQ(table.CursorBucket(), -1);
  EXPECT_EQ(table.CursorValue(), nullptr);
}

TEST(HashTable, InsertOfAPresentKeyKeepsTheFirstValue) {
  HashTable table;
  EXPECT_TRUE(table.Insert(42, HeapText("first")));
  char* second = HeapText("second");
  EXPECT_FALSE(table.Insert(42, second));
  std::free(second);  // stays with the caller
  EXPECT_EQ(table.Count(), 1);
  EXPECT_STREQ(static_cast<char*>(table.Lookup(42)), "first");
  EXPECT_EQ(table.Lookup(43), nullptr);
}

TEST(HashTable, RemoveFreesOnlyThatEntry) {
  HashTable table;
  // Multiples of 2729 all fall into bucket 0 of a new table, so the removal below has to unlink an
  // entry from inside a chain of ten and keep both sides reachable.
  for (int k = 0; k < 10; ++k) table.Insert(k * 2729, HeapInt(k));  // one bucket
  table.Remove(5 * 2729);
  table.Remove(77);  // absent
  EXPECT_EQ(table.Count(), 9);
  EXPECT_EQ(table.Lookup(5 * 2729), nullptr);
  for (int k = 0; k < 10; ++k) {
    if (k == 5) continue;
    ASSERT_NE(table.Lookup(k * 2729), nullptr) << k;
    EXPECT_EQ(*static_cast<int*>(table.Lookup(k * 2729)), k);
  }
}

TEST(HashTable, Holds2457EntriesBeforeRehashingTo5471) {
  HashTable table;
  // 2457 is the first count above nine tenths of 2729 (2456.1). The table still holds it
  // unchanged; the next insert moves on to the next prime.
  for (int k = 0; k < 2457; ++k) ASSERT_TRUE(table.Insert(k, HeapInt(k)));
  EXPECT_EQ(table.BucketCount(), 2729);
  EXPECT_TRUE(table.Insert(100000, HeapInt(-1)));
  EXPECT_EQ(table.BucketCount(), 5471);
  EXPECT_EQ(table.PrimeIndex(), 10);
  EXPECT_EQ(table.Count(), 2458);
  // Keys from 2729 buckets are now spread over 5471, and each must still lead to its own value.
  for (int k = 0; k < 2457; ++k) ASSERT_EQ(*static_cast<int*>(table.Lookup(k)), k) << k;
}

TEST(HashTable, GrowsAlongThePrimeList) {
  HashTable table(3);
  std::vector<int> seen;
  for (int k = 0; k < 400; ++k) {
    table.Insert(k, HeapInt(k));
    // Notes the bucket count only when it changes, which leaves the sequence of sizes.
    if (seen.empty() || seen.back() != table.BucketCount()) seen.push_back(table.BucketCount());
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 7, 17, 37, 79, 163, 331, 673}));
}

// The C++ remainder takes the sign of the key: -5 % 7 is -5, which becomes bucket 5, the same as
// for key 5. The remainder must be taken before the sign is dropped, because the absolute value of
// INT32_MIN does not fit in an int32_t.
TEST(HashTable, NegativeKeysUseTheAbsoluteRemainder) {
  struct Case {
    int32_t key, buckets, bucket;
  };
  const Case cases[] = {{-5, 7, 5},  {5, 7, 5},        {-7, 7, 0},
                        {-12, 7, 5}, {-2730, 2729, 1}, {INT32_MIN, 2729, INT32_MIN % 2729 * -1}};
  for (const Case& c : cases)
    EXPECT_EQ(HashTable::BucketOf(c.key, c.buckets), c.bucket) << c.key << " mod " << c.buckets;

  HashTable table(7);
  ASSERT_EQ(table.BucketCount(), 7);
  table.Insert(-5, HeapInt(0));
  ASSERT_TRUE(table.First());
  EXPECT_EQ(table.CursorKey(), -5);
  EXPECT_EQ(table.CursorBucket(), 5);
}

TEST(HashTable, WalkVisitsBucketsInOrderAndChainsFromTheHead) {
  HashTable table(7);
  // Bucket 2 gets 2, then 9 (9 is linked at the head); bucket 5 gets -5.
  table.Insert(2, HeapInt(2));
  table.Insert(-5, HeapInt(-5));
  table.Insert(9, HeapInt(9));
  table.Insert(0, HeapInt(0));
  std::vector<std::pair<int, int>> walk;
  for (bool more = table.First(); more; more = table.Next())
    walk.emplace_back(table.CursorKey(), table.CursorBucket());
  std::vector<std::pair<int, int>> expected = {{0, 0}, {9, 2}, {2, 2}, {-5, 5}};
  EXPECT_EQ(walk, expected);
  // Once Next has returned false, the cursor is back in the state of a new table.
  EXPECT_EQ(table.CursorKey(), -1);
  EXPECT_EQ(table.CursorBucket(), -1);
  EXPECT_EQ(table.CursorValue(), nullptr);
}

TEST(HashTable, ChangesResetTheCursor) {
  HashTable table(7);
  table.Insert(1, HeapInt(1));
  table.Insert(2, HeapInt(2));
  ASSERT_TRUE(table.First());
  // The cursor is reset even though its entry still exists; a walk has to start again with First.
  table.Insert(3, HeapInt(3));
  EXPECT_EQ(table.CursorKey(), -1);
  ASSERT_TRUE(table.First());
  table.Remove(2);
  EXPECT_EQ(table.CursorBucket(), -1);
}

TEST(HashTable, WalkSeesEveryEntryOnce) {
  HashTable table(3);
  std::map<int, int> inserted;
  for (int i = 0; i < 1000; ++i) {
    // Odd steps flip all bits, which mixes in negative keys: step 1 gives -104730.
    int key = (i * 104729) ^ (i % 2 ? -1 : 0);
    // Only accepted inserts go into the map, as a refused one leaves the table unchanged.
    if (table.Insert(key, HeapInt(i))) inserted[key] = i;
  }
  std::map<int, int> walked;
  for (bool more = table.First(); more; more = table.Next())
    walked[table.CursorKey()] = *static_cast<int*>(table.CursorValue());
  EXPECT_EQ(walked, inserted);
}

}  // namespace
