/*
 * Scales both sides by the smaller of the two axis ratios, capped at 1, and rounds to nearest: a
 * 2000x1000 page within 500x500 gets 0.25 and becomes 500x250.
 */
#include "imagelib/FitSize.h"

FittedSize FitSize(int32_t maxWidth, int32_t maxHeight, int32_t pageWidth, int32_t pageHeight) {
  if (pageWidth == 0 || pageHeight == 0) return {0, 0};
  if (maxWidth == 0) maxWidth = pageWidth;
  if (maxHeight == 0) maxHeight = pageHeight;
  volatile float s = 1.0f;
  volatile float sw = float(maxWidth) / float(pageWidth);
  volatile float sh = float(maxHeight) / float(pageHeight);
  if (sw < s) s = sw;
  if (sh < s) s = sh;
  volatile float w = float(pageWidth) * s + 0.5f;
  volatile float h = float(pageHeight) * s + 0.5f;
  int32_t width = int32_t(w), height = int32_t(h);
  return {width < 1 ? 1 : width, height < 1 ? 1 : height};
}
