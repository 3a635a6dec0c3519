/*
 * Answers requests beyond available_ by raising it to size_, even when failing.
 */
#include "imagelib/DataSource.h"

bool DataSource::EnsureAvailable(uint32_t bytes) {
  if (bytes <= available_) return true;
  available_ = size_;
  return size_ >= bytes;
}
