/*
 * Tests the pointer table: its growth steps, its bounds, who destroys the elements, and sorted
 * insertion. Elements mostly live on the stack or in a vector and are only referred to; tables
 * told to own them get heap objects that count their destruction.
 */
#include "util/STable.h"
#include "util/Table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counted {
  explicit Counted(int v, int* destroyed = nullptr) : value(v), destroyed(destroyed) {}
  // The counter lies outside the object, so it can still be read once the element is gone.
  virtual ~Counted() {
    if (destroyed) ++*destroyed;
  }
  int value;
  int* destroyed;
};

// Equal keys compare equal; the tag tells equal elements apart.
struct Keyed {
  int key;
  char tag;
};

// Strictly less: for equal keys it is false both ways, which lets the insertion place them by
// arrival.
bool KeyBefore(const Keyed* a, const Keyed* b) { return a->key < b->key; }

TEST(Table, StartsWith32SlotsAndIgnoresNull) {
  Table<Counted> table;
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.LastSlot(), 31);
  EXPECT_EQ(table.GrowBy(), 64);
  EXPECT_FALSE(table.Owns());
  EXPECT_FALSE(table.Append(nullptr));
  EXPECT_EQ(table.Count(), 0);
}

TEST(Table, GetAtOutsideTheUsedSlotsIsNull) {
  Table<Counted> table;
  Counted a(1), b(2);
  table.Append(&a);
  table.Append(&b);
  EXPECT_EQ(table.GetAt(-1), nullptr);
  // Slot 2 is allocated but unused, so the bound is the count and not the capacity.
  EXPECT_EQ(table.GetAt(2), nullptr);
  EXPECT_EQ(table.GetAt(0), &a);
  EXPECT_EQ(table.GetAt(1), &b);
}

TEST(Table, GrowsBy64SlotsKeepingElementsInPlace) {
  Table<Counted> table;
  std::vector<Counted> values;
  // The table keeps addresses, so the vector must not reallocate while it fills.
  values.reserve(200);
  for (int i = 0; i < 200; ++i) values.emplace_back(i);

  struct Step {
    int appended;
    int lastSlot;
  };
  // The first 32 slots end at 31. Append 33 adds 64, giving 96 slots with the last at 95; append
  // 97 leads to 159 and append 161 to 223.
  const Step steps[] = {{32, 31}, {33, 95}, {96, 95}, {97, 159}, {160, 159}, {161, 223}};
  int done = 0;
  for (const Step& step : steps) {
    while (done < step.appended) table.Append(&values[done++]);
    EXPECT_EQ(table.LastSlot(), step.lastSlot) << "after " << step.appended << " appends";
    EXPECT_EQ(table.Count(), step.appended);
  }
  for (int i = 0; i < done; ++i) ASSERT_EQ(table.GetAt(i), &values[i]) << "slot " << i;
}

TEST(Table, OwningTableDestroysItsElements) {
  int destroyed = 0;
  {
    Table<Counted> table;
    table.SetOwns(true);
    // Forty elements exceed the first 32 slots, so the exact count also shows that growing
    // destroys nothing.
    for (int i = 0; i < 40; ++i) table.Append(new Counted(i, &destroyed));
  }
  EXPECT_EQ(destroyed, 40);

  destroyed = 0;
  Counted kept(1, &destroyed);
  {
    Table<Counted> notOwning;
    notOwning.Append(&kept);
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(Table, ResetReturnsToANewTable) {
  int destroyed = 0;
  Table<Counted> table;
  table.SetOwns(true);
  for (int i = 0; i < 100; ++i) table.Append(new Counted(i, &destroyed));
  table.Reset();
  EXPECT_EQ(destroyed, 100);
  EXPECT_EQ(table.Count(), 0);
  // A hundred elements had pushed the last slot to 159; Reset gives that room back but keeps the
  // ownership flag.
  EXPECT_EQ(table.LastSlot(), 31);
  EXPECT_TRUE(table.Owns());
}

TEST(STable, InsertSortedKeepsOrderAndPutsEqualsAfter) {
  STable<Keyed> table;
  Keyed only{5, 'a'};
  table.InsertSorted(&only, KeyBefore);
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.GetAt(0), &only);

  Keyed items[] = {{3, 'b'}, {5, 'c'}, {1, 'd'}, {3, 'e'}, {9, 'f'}, {5, 'g'}};
  for (Keyed& k : items) table.InsertSorted(&k, KeyBefore);
  // Equal keys stay in order of arrival: key 3 gives b, e and key 5 gives a, c, g, between d (1)
  // and f (9).
  const char expected[] = "dbeacgf";
  ASSERT_EQ(table.Count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(table.GetAt(i)->tag, expected[i]) << "slot " << i;
}

}  // namespace
