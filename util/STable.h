// A Table kept in the order of a caller's sorts-before relation.
#pragma once

#include "util/Table.h"

template <class T>
class STable : public Table<T> {
 public:
  ~STable() override {}

  // Insertion sort step: an element equal to present ones lands after them.
  template <class SortsBefore>
  bool InsertSorted(T* element, SortsBefore sortsBefore) {
    if (!this->Append(element)) return false;
    T** items = this->Slots();
    for (int i = this->Count() - 2; i >= 0; --i) {
      if (!sortsBefore(element, items[i])) break;
      items[i + 1] = items[i];
      items[i] = element;
    }
    return true;
  }
};
