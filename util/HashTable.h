// Chained hash table from 32-bit keys to heap values (malloc), with bucket
// counts taken from a fixed list of primes and a cursor walk over all entries.
#pragma once

#include <cstdint>

class HashTable {
 public:
  static constexpr int kPrimeCount = 23;
  static const int32_t kPrimes[kPrimeCount];

  // Takes the first prime not below minimumBuckets (the last prime at most).
  explicit HashTable(int32_t minimumBuckets = 2729);
  // Frees every node and every value still held.
  ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // False when the key is present (or memory ran out): the table is
  // unchanged and the value stays with the caller.
  bool Insert(int32_t key, void* value);
  // The value, or null when the key is absent.
  void* Lookup(int32_t key) const;
  // Frees the key's value and node; an absent key changes nothing.
  void Remove(int32_t key);

  // The walk: First() then Next() until they return false.
  bool First();
  bool Next();
  int32_t CursorKey() const { return cursorKey_; }
  int32_t CursorBucket() const { return cursorBucket_; }
  void* CursorValue() const { return cursorValue_; }

  int32_t Count() const { return count_; }
  int32_t BucketCount() const { return bucketCount_; }
  int32_t PrimeIndex() const { return primeIndex_; }
  static int32_t BucketOf(int32_t key, int32_t bucketCount);

 private:
  struct Node {
    int32_t key;
    void* value;
    Node* next;
  };

  Node* Find(int32_t key) const;
  void Rehash();
  void ResetCursor();
  bool StartAtBucket(int32_t bucket);

  Node** buckets_ = nullptr;
  int32_t bucketCount_ = 0;
  int32_t count_ = 0;
  int32_t primeIndex_ = 0;
  int32_t cursorKey_ = -1;
  int32_t cursorBucket_ = -1;
  void* cursorValue_ = nullptr;
};
