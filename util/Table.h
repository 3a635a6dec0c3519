// Growable array of pointers, optionally owning its elements.
// Capacity grows linearly (32, 96, 160, ... slots): the tables stay small.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class T>
class Table {
 public:
  static constexpr int kInitialSlots = 32;
  static constexpr int kGrowBy = 64;

  Table() { AllocateInitial(); }
  virtual ~Table() { Clear(); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  int Count() const { return count_; }
  int LastSlot() const { return lastSlot_; }
  int GrowBy() const { return growBy_; }
  bool Owns() const { return owns_ != 0; }
  void SetOwns(bool owns) { owns_ = owns ? 1 : 0; }

  T* GetAt(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    return items_[index];
  }

  // False when the element is null or the slots could not grow; the element
  // then stays with the caller.
  bool Append(T* element) {
    if (!element) return false;
    if (count_ == lastSlot_ + 1 && !Grow()) return false;
    items_[count_++] = element;
    return true;
  }

  // Destroys owned elements and returns to the state of a new table
  // (32 slots, growBy 64); ownership is kept.
  void Reset() {
    Clear();
    AllocateInitial();
  }

  T** Slots() { return items_; }
  T* const* Slots() const { return items_; }

 protected:
  void MoveSlot(int from, int to) { items_[to] = items_[from]; }
  void SetSlot(int index, T* element) { items_[index] = element; }

 private:
  static void Destroy(T* element) {
    if constexpr (std::is_same<T, char>::value)
      std::free(element);
    else
      delete element;
  }

  void AllocateInitial() {
    items_ = static_cast<T**>(std::calloc(kInitialSlots, sizeof(T*)));
    count_ = 0;
    lastSlot_ = items_ ? kInitialSlots - 1 : -1;
    growBy_ = kGrowBy;
  }

  void Clear() {
    if (owns_)
      for (int i = 0; i < count_; ++i) Destroy(items_[i]);
    std::free(items_);
    items_ = nullptr;
    count_ = 0;
    lastSlot_ = -1;
  }

  bool Grow() {
    size_t slots = size_t(lastSlot_) + size_t(growBy_) + 1;
    T** grown = static_cast<T**>(std::calloc(slots, sizeof(T*)));
    if (!grown) return false;
    if (items_) std::memcpy(grown, items_, size_t(lastSlot_ + 1) * sizeof(T*));
    std::free(items_);
    items_ = grown;
    lastSlot_ += growBy_;
    return true;
  }

  T** items_ = nullptr;
  int count_ = 0;
  int lastSlot_ = -1;
  int owns_ = 0;
  int growBy_ = kGrowBy;
};
