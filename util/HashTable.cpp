/*
 * Keeps entries in singly linked chains, one per bucket, with new nodes put in front. Insert and
 * Lookup search through Find, and Insert may first call Rehash, which relinks the existing nodes
 * into a larger bucket array. First and Next move a cursor that stores key, bucket and value; a
 * successful Insert or Remove resets it, so a walk has to start again after a change.
 */
#include "util/HashTable.h"

#include <cstdlib>

const int32_t HashTable::kPrimes[kPrimeCount] = {
    3,      7,      17,      37,      79,      163,      331,     673,
    1361,   2729,   5471,    10949,   21911,   43853,    87719,   175447,
    350899, 701819, 1403641, 2807303, 5614657, 11229331, 22458671};

HashTable::HashTable(int32_t minimumBuckets) {
  // Preset to the last prime, so a minimum above 22458671 still gets a valid index.
  primeIndex_ = kPrimeCount - 1;
  for (int i = 0; i < kPrimeCount; ++i) {
    if (kPrimes[i] >= minimumBuckets) {
      primeIndex_ = i;
      break;
    }
  }
  buckets_ = static_cast<Node**>(std::calloc(size_t(kPrimes[primeIndex_]), sizeof(Node*)));
  // A bucket count of 0 marks a failed allocation. Find, Insert and Remove test for it before
  // BucketOf divides by it.
  bucketCount_ = buckets_ ? kPrimes[primeIndex_] : 0;
}

HashTable::~HashTable() {
  for (int32_t b = 0; b < bucketCount_; ++b) {
    Node* node = buckets_[b];
    while (node) {
      Node* next = node->next;
      std::free(node->value);
      std::free(node);
      node = next;
    }
  }
  std::free(buckets_);
  count_ = 0;
}

int32_t HashTable::BucketOf(int32_t key, int32_t bucketCount) {
  int32_t remainder = key % bucketCount;
  // The remainder takes the sign of the key: -10 % 7 is -3, which becomes bucket 3. Negating the
  // remainder instead of the key avoids overflow for the smallest int32_t.
  return remainder < 0 ? -remainder : remainder;
}

HashTable::Node* HashTable::Find(int32_t key) const {
  if (bucketCount_ == 0) return nullptr;
  for (Node* node = buckets_[BucketOf(key, bucketCount_)]; node; node = node->next)
    if (node->key == key) return node;
  return nullptr;
}

void* HashTable::Lookup(int32_t key) const {
  Node* node = Find(key);
  return node ? node->value : nullptr;
}

bool HashTable::Insert(int32_t key, void* value) {
  if (bucketCount_ == 0 || Find(key)) return false;
  // Rehash once the load passes 0.9 (bucketCount * 0.9, truncated).
  if (int64_t(count_) > int64_t(bucketCount_) * 9 / 10) Rehash();
  Node* node = static_cast<Node*>(std::malloc(sizeof(Node)));
  if (!node) return false;
  // Computed after the possible Rehash, which changes the bucket count.
  int32_t bucket = BucketOf(key, bucketCount_);
  node->key = key;
  node->value = value;
  node->next = buckets_[bucket];
  buckets_[bucket] = node;
  ++count_;
  ResetCursor();
  return true;
}

void HashTable::Remove(int32_t key) {
  if (bucketCount_ == 0) return;
  // link is the address of the pointer that leads to the node, so the head of a chain is unlinked
  // in the same way as a later node.
  Node** link = &buckets_[BucketOf(key, bucketCount_)];
  for (; *link; link = &(*link)->next) {
    Node* node = *link;
    if (node->key != key) continue;
    *link = node->next;
    std::free(node->value);
    std::free(node);
    --count_;
    ResetCursor();
    return;
  }
}

// With 7 buckets the limit is 6, so the eighth Insert sees a count of 7 and moves to 17 buckets.
// At the last prime, or when memory runs out, the old array stays in use and the chains grow
// longer.
void HashTable::Rehash() {
  if (primeIndex_ + 1 >= kPrimeCount) return;
  int32_t newCount = kPrimes[primeIndex_ + 1];
  Node** fresh = static_cast<Node**>(std::calloc(size_t(newCount), sizeof(Node*)));
  if (!fresh) return;
  for (int32_t b = 0; b < bucketCount_; ++b) {
    Node* node = buckets_[b];
    while (node) {
      // Saved first, because relinking overwrites node->next.
      Node* next = node->next;
      int32_t bucket = BucketOf(node->key, newCount);
      node->next = fresh[bucket];
      fresh[bucket] = node;
      node = next;
    }
  }
  std::free(buckets_);
  buckets_ = fresh;
  bucketCount_ = newCount;
  ++primeIndex_;
}

void HashTable::ResetCursor() {
  cursorKey_ = -1;
  cursorBucket_ = -1;
  cursorValue_ = nullptr;
}

bool HashTable::StartAtBucket(int32_t bucket) {
  for (; bucket < bucketCount_; ++bucket) {
    Node* head = buckets_[bucket];
    if (!head) continue;
    cursorKey_ = head->key;
    cursorBucket_ = bucket;
    cursorValue_ = head->value;
    return true;
  }
  ResetCursor();
  return false;
}

bool HashTable::First() { return StartAtBucket(0); }

bool HashTable::Next() {
  // After a reset the bucket is -1, so Next() stays false until First() finds an entry.
  if (cursorBucket_ < 0) return false;
  // The current node is found again by its key, which is unique in the table.
  Node* node = buckets_[cursorBucket_];
  while (node && node->key != cursorKey_) node = node->next;
  if (node && node->next) {
    cursorKey_ = node->next->key;
    cursorValue_ = node->next->value;
    return true;
  }
  return StartAtBucket(cursorBucket_ + 1);
}
