/*
 * Thins progress reports to steps of at least kStep; 100 is left to Finish.
 */
#include "develop/pssdk/DevelopProgress.h"

#include <algorithm>

#include "develop/pssdk/pslStream.h"

void DevelopProgress::Start() {
  last_ = 0;
  stream_.Progress(0);
}

void DevelopProgress::Report(unsigned percent) {
  percent = std::min(percent, 99u);
  if (percent < last_ + kStep) return;
  last_ = percent;
  stream_.Progress(uint16_t(percent));
}

void DevelopProgress::Finish(bool succeeded) noexcept {
  // An exception leaving a noexcept function would end the process.
  try {
    stream_.Progress(succeeded ? 100 : pslStream::kProgressFailed);
  } catch (...) {
  }
}

std::function<void(double)> DevelopProgress::Stage(unsigned from, unsigned to) {
  return [this, from, to](double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Stage(20, 60) at 0.5 reports 40; to must not be below from.
    Report(from + unsigned(fraction * (to - from) + 0.5));
  };
}
