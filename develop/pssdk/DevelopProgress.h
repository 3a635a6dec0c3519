// The progress reports of one development: Progress(0) first, then rising
// percentages at least kStep apart, then one last report (100 after success,
// 65535 after failure) whose exceptions are ignored. Each report pumps the
// host's messages, which costs real time under a busy queue; a few dozen
// reports keep the bar moving and Escape answered.
#pragma once

#include <cstdint>
#include <functional>

class pslStream;

class DevelopProgress {
 public:
  explicit DevelopProgress(pslStream& stream) : stream_(stream) {}

  void Start();  // Progress(0); may throw
  static constexpr unsigned kStep = 8;

  void Report(unsigned percent);  // 1..99; may throw
  void Finish(bool succeeded) noexcept;

  // A hook that maps its own 0..1 onto [from, to] percent.
  std::function<void(double)> Stage(unsigned from, unsigned to);

 private:
  pslStream& stream_;
  unsigned last_ = 0;
};
