// Where the development's progress bar sits: the right 40 % of the bottom
// strip of the host's client area, one scroll-arrow high.
#pragma once

struct ProgressBarRect {
  int x;
  int y;
  int width;
  int height;
};

inline ProgressBarRect ComputeProgressBarRect(int clientWidth, int clientHeight, int barHeight) {
  // Stored to a double first: x87 code would otherwise truncate the wider
  // product (10 x 0.6 gives 5.99... there, 6 in double precision).
  volatile double left = double(clientWidth) * 0.6;
  int x = int(left);
  return {x, clientHeight - barHeight, clientWidth - x, barHeight};
}
