#include "develop/pssdk/process/CielabConverter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CRWPROCESS_SSE2 1  // CRWPROCESS_SCALAR selects the plain C++ forms
#include <emmintrin.h>
#endif

namespace crwprocess {

namespace {
// The same for every matrix, so built once. A cube root per entry costs a
// share of the first decode under Wine; each root is refined by Newton's
// method from the previous one instead, and where that value lies too near
// the middle between two floats to be sure of its rounding, std::cbrt
// decides, so that the table stays exactly the per-entry one.
float CubeRootNear(double t, double* root) {
  for (int k = 0; k < 2; ++k) *root -= (*root * *root * *root - t) / (3.0 * *root * *root);
  const float low = static_cast<float>(*root * (1.0 - 1e-12)),
              high = static_cast<float>(*root * (1.0 + 1e-12));
  if (low == high) return low;
  *root = std::cbrt(t);
  return static_cast<float>(*root);
}

struct CubeRootTable {
  std::vector<float> values;
  CubeRootTable(int size, double step) : values(static_cast<size_t>(size)) {
    double root = 0.0, previous = 0.0;  // the last entry's cube root and argument
    for (int i = 0; i < size; ++i) {
      const double t = i / step;
      float& value = values[static_cast<size_t>(i)];
      if (t <= 216.0 / 24389.0) {
        value = static_cast<float>((24389.0 / 27.0 * t + 16.0) / 116.0);
        continue;
      }
      if (root == 0.0) {
        root = std::cbrt(t);
        value = static_cast<float>(root);
      } else {
        root *= 1.0 + (t - previous) / (3.0 * previous);  // first-order step
        value = CubeRootNear(t, &root);
      }
      previous = t;
    }
  }
};
}  // namespace

CielabConverter::CielabConverter(const Matrix3& cameraToSrgb) {
  const Matrix3 toXyz = Multiply(SrgbToXyz(), cameraToSrgb);
  const double step = kTableSize / 2.0;  // table entries per unit of the white point
  for (size_t r = 0; r < 3; ++r) {
    const auto& row = SrgbToXyz()[r];
    const double white = row[0] + row[1] + row[2];
    for (size_t c = 0; c < 3; ++c)
      m_[3 * r + c] = static_cast<float>(toXyz[r][c] / white / 65535.0 * step);
  }
  static const CubeRootTable table(kTableSize, step);
  table_ = table.values.data();
}

void CielabConverter::ConvertRow(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                 int16_t* l, int16_t* a, int16_t* bb, int count) const {
  int done = 0;
#if defined(CRWPROCESS_SSE2)
  if (count >= 8) {
    for (; done < count; done += kChunk) Convert64(r, g, b, l, a, bb, done, count);
    return;
  }
#endif
  int index[3][kChunk];
  float f[3][kChunk];
  for (int base = done; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    for (int c = 0; c < 3; ++c) {
      const float m0 = m_[3 * c], m1 = m_[3 * c + 1], m2 = m_[3 * c + 2];
      for (int i = 0; i < n; ++i) {
        // Integer clamps vectorise (float ones only under fast-math); |v| < 2^31.
        const int v = static_cast<int>(m0 * r[base + i] + m1 * g[base + i] + m2 * b[base + i]);
        const int low = v < 0 ? 0 : v;
        index[c][i] = low > kTableSize - 1 ? kTableSize - 1 : low;
      }
    }
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i) f[c][i] = table_[index[c][i]];
    for (int i = 0; i < n; ++i) {
      l[base + i] = static_cast<int16_t>(kScale * (116.0f * f[1][i] - 16.0f));
      a[base + i] = static_cast<int16_t>(kScale * 500.0f * (f[0][i] - f[1][i]));
      bb[base + i] = static_cast<int16_t>(kScale * 200.0f * (f[1][i] - f[2][i]));
    }
  }
}

#if defined(CRWPROCESS_SSE2)
namespace {
__m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store8(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Truncated to integers and saturated to int16, as the casts do for values in range.
__m128i ToInt16(__m128 low, __m128 high) {
  return _mm_packs_epi32(_mm_cvttps_epi32(low), _mm_cvttps_epi32(high));
}
}  // namespace

// The same arithmetic as the plain form, for the pixels from base up to kChunk
// more (count - 8 at most, so that a short rest is the last eight once more):
// the same float operations in the same order, and the table indices clamped by
// saturation (32767 is the last entry). The look-ups go through memory between
// two vector passes: fetching lanes one by one costs more.
void CielabConverter::Convert64(const uint16_t* r, const uint16_t* g, const uint16_t* b, int16_t* l,
                                int16_t* a, int16_t* bb, int base, int count) const {
  static_assert(kTableSize - 1 == 32767, "indices saturate at the int16 limit");
  static_assert(kChunk % 8 == 0, "whole steps of eight");
  alignas(16) uint16_t index[3][kChunk];
  alignas(16) float f[3][kChunk];
  const int steps = std::min(kChunk, count - base + 7) / 8;
  const __m128i zero = _mm_setzero_si128();
  __m128 m[9];
  for (int k = 0; k < 9; ++k) m[k] = _mm_set1_ps(m_[k]);
  for (int s = 0; s < steps; ++s) {
    const int i = std::min(base + 8 * s, count - 8);
    const __m128i r16 = Load8(r + i), g16 = Load8(g + i), b16 = Load8(b + i);
    const __m128 rl = _mm_cvtepi32_ps(_mm_unpacklo_epi16(r16, zero)),
                 rh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(r16, zero));
    const __m128 gl = _mm_cvtepi32_ps(_mm_unpacklo_epi16(g16, zero)),
                 gh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(g16, zero));
    const __m128 bl = _mm_cvtepi32_ps(_mm_unpacklo_epi16(b16, zero)),
                 bh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(b16, zero));
    for (int c = 0; c < 3; ++c) {
      const __m128 low =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[3 * c], rl), _mm_mul_ps(m[3 * c + 1], gl)),
                     _mm_mul_ps(m[3 * c + 2], bl));
      const __m128 high =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[3 * c], rh), _mm_mul_ps(m[3 * c + 1], gh)),
                     _mm_mul_ps(m[3 * c + 2], bh));
      _mm_store_si128(reinterpret_cast<__m128i*>(index[c] + 8 * s),
                      _mm_max_epi16(ToInt16(low, high), zero));
    }
  }
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 8 * steps; ++k) f[c][k] = table_[index[c][k]];
  const __m128 scale = _mm_set1_ps(static_cast<float>(kScale)), l116 = _mm_set1_ps(116.0f),
               l16 = _mm_set1_ps(16.0f), a500 = _mm_set1_ps(kScale * 500.0f),
               b200 = _mm_set1_ps(kScale * 200.0f);
  for (int s = 0; s < steps; ++s) {
    const int i = std::min(base + 8 * s, count - 8);
    __m128 out[3][2];
    for (int k = 0; k < 2; ++k) {
      const __m128 fx = _mm_load_ps(f[0] + 8 * s + 4 * k), fy = _mm_load_ps(f[1] + 8 * s + 4 * k),
                   fz = _mm_load_ps(f[2] + 8 * s + 4 * k);
      out[0][k] = _mm_mul_ps(scale, _mm_sub_ps(_mm_mul_ps(l116, fy), l16));
      out[1][k] = _mm_mul_ps(a500, _mm_sub_ps(fx, fy));
      out[2][k] = _mm_mul_ps(b200, _mm_sub_ps(fy, fz));
    }
    Store8(l + i, ToInt16(out[0][0], out[0][1]));
    Store8(a + i, ToInt16(out[1][0], out[1][1]));
    Store8(bb + i, ToInt16(out[2][0], out[2][1]));
  }
}
#endif

}  // namespace crwprocess
