// Turns units of work done into progress reports 1..100, each percent once.
#pragma once

#include <cstdint>
#include <functional>

namespace crwprocess {

// Called with 1, 2, ... 100 as the work proceeds, about once per percent of it.
// An exception it throws ends the development and propagates out of Develop.
using DevelopProgress = std::function<void(unsigned percent)>;

class ProgressMeter {
 public:
  ProgressMeter(const DevelopProgress& callback, uint64_t total)
      : callback_(callback), total_(total ? total : 1) {}
  void Advance(uint64_t units) {
    done_ += units;
    const unsigned percent = static_cast<unsigned>(done_ * 100 / total_);
    while (reported_ < percent && reported_ < 100) {
      ++reported_;
      if (callback_) callback_(reported_);
    }
  }

 private:
  const DevelopProgress& callback_;
  uint64_t total_;
  uint64_t done_ = 0;
  unsigned reported_ = 0;
};

}  // namespace crwprocess
