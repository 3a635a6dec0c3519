/*
 * Precomputes the gamma curve for 8-bit and 5-bit channels, so that the Apply methods need one
 * lookup per channel.
 */
#include "imagelib/GammaTable.h"

#include <cmath>

GammaTable::GammaTable() { Build(); }

void GammaTable::SetGamma(double gamma) {
  // Build divides by gamma_, so zero has to be replaced before it is stored.
  if (gamma == 0.0) gamma = 1.0;
  if (gamma == gamma_) return;
  gamma_ = gamma;
  Build();
}

void GammaTable::Build() {
  // The steps are the doubles nearest 1/255 and 1/31, as the tables were always made.
  const double k8 = 0.00392156862745098;
  const double k5 = 0.03225806451612903;
  const double e = 1.0 / gamma_;
  // The cast truncates: with gamma 2, entry 64 comes to about 127.7 and is stored as 127.
  for (int i = 0; i < 256; ++i) table8_[i] = uint8_t(255.0 * std::pow(i * k8, e));
  for (int i = 0; i < 32; ++i) table5_[i] = uint16_t(31.0 * std::pow(i * k5, e));
}

void GammaTable::ApplyRgb24(const uint8_t* src, uint8_t* dst, size_t pixels) const {
  for (size_t i = 0; i < pixels * 3; ++i) dst[i] = table8_[src[i]];
}

void GammaTable::ApplyRgb555(const uint16_t* src, uint16_t* dst, size_t pixels) const {
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t p = src[i];
    // Bit 15 of the source pixel is masked away and does not reach the output.
    dst[i] =
        uint16_t((table5_[(p >> 10) & 31] << 10) | (table5_[(p >> 5) & 31] << 5) | table5_[p & 31]);
  }
}

void GammaTable::ApplyColours(DibColour* entries, size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    entries[i].blue = table8_[entries[i].blue];
    entries[i].green = table8_[entries[i].green];
    entries[i].red = table8_[entries[i].red];
  }
}
