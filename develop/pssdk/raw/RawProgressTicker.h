// Turns row counts into progress calls: one per percent of rows, and the last.
#pragma once

#include <cstdint>
#include <functional>

// Called with rows done and rows total, about once per percent of rows and
// once at the end.
using RawProgress = std::function<void(unsigned done, unsigned total)>;

class RawProgressTicker {
 public:
  RawProgressTicker(const RawProgress& hook, unsigned total) : hook_(hook), total_(total) {}

  void rowsDone(unsigned done) {
    if (!hook_ || total_ == 0) return;
    unsigned percent = unsigned(uint64_t(done) * 100 / total_);
    if (percent == lastPercent_ && done != total_) return;
    lastPercent_ = percent;
    hook_(done, total_);
  }

 private:
  const RawProgress& hook_;
  unsigned total_;
  unsigned lastPercent_ = 0;
};
