#include "develop/pssdk/process/CmygDeveloper.h"

#include <algorithm>

#include "develop/pssdk/process/CmygSse2.h"
#include "develop/pssdk/process/DemosaicKernels.h"
#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

namespace {
// Two passes of a 3x3 median of the colour differences R - G and B - G remove most
// false colour that the demosaic leaves at fine detail; each pass reads one pixel more.
constexpr int kMedianPasses = 2;
constexpr int kMargin = CmygVngDemosaic::kMargin + kMedianPasses;
constexpr int kTile = CmygTiles::kTileSize;
constexpr int kSpan = kTile + 2 * kMargin;
// The demosaiced area: the tile and the medians' margin.
constexpr int kInner = kTile + 2 * kMedianPasses;
constexpr size_t kPlaneSize = static_cast<size_t>(kInner) * kInner;

// Folds a coordinate into [0, n) by whole pattern periods, so that a photosite
// beyond the edge is replaced by the nearest one of the same colour.
int Fold(int v, int n, int period) {
  while (v < 0) v += period;
  while (v >= n) v -= period;
  return v;
}
}  // namespace

template class TiledDeveloper<CmygTiles>;

// The smallest multiplier is 1, so that every colour clips at the same point and
// highlights stay neutral.
CmygTiles::CmygTiles(const RawFrameView& frame, const CmygDevelopParams& params)
    : frame_(frame),
      params_(params),
      converter_(params.cameraToSrgb),
      period_(static_cast<int>(PatternPeriod(params))),
      cfa_(static_cast<size_t>(kSpan) * kSpan),
      camera_(kPlaneSize * 4),
      linear_(kPlaneSize * 5),
      red_(kTile),
      blue_(kTile),
      columns_(kSpan) {
  const auto& wb = params.whiteBalance;
  const double least = *std::min_element(wb.begin(), wb.end());
  const double range = static_cast<double>(params.white) - params.black;
  for (size_t c = 0; c < 4; ++c) factor_[c] = static_cast<float>(wb[c] / least * 65535.0 / range);
}

void CmygTiles::Develop(int left, int top, int width, int height, uint8_t* out, size_t rowBytes) {
  const int visibleW = static_cast<int>(params_.cropWidth),
            visibleH = static_cast<int>(params_.cropHeight);
  uint16_t* const planes[4] = {camera_.data(), camera_.data() + kPlaneSize,
                               camera_.data() + 2 * kPlaneSize, camera_.data() + 3 * kPlaneSize};
  float* const green = linear_.data();
  float* differences[2] = {linear_.data() + kPlaneSize, linear_.data() + 2 * kPlaneSize};
  float* filtered[2] = {linear_.data() + 3 * kPlaneSize, linear_.data() + 4 * kPlaneSize};
  const int bw = width + 2 * kMargin, bh = height + 2 * kMargin;
  // The tile's pattern: the visible one from the tile's first photosite on;
  // folding by whole periods keeps it beyond the edges.
  uint8_t pattern[8][2];
  const int y0 = top - kMargin, x0 = left - kMargin;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 2; ++c)
      pattern[r][c] = static_cast<uint8_t>(CmygColourAt(params_, static_cast<uint32_t>(y0 + r + 8),
                                                        static_cast<uint32_t>(x0 + c + 2)));
  uint32_t* const columns = columns_.data();
  for (int x = 0; x < bw; ++x)
    columns[x] = params_.cropLeft + static_cast<uint32_t>(Fold(x0 + x, visibleW, 2));
  // Where the tile's columns are the visible ones, unfolded.
  [[maybe_unused]] const int straightFrom = std::max(0, -x0),
                             straightTo = std::min(bw, visibleW - x0);
  // Black subtraction, scaling to 16 bits and white balance, in locals: the
  // stores to the tile must not make the loop read them again.
  const int black = params_.black;
  const float factor[4] = {factor_[0], factor_[1], factor_[2], factor_[3]};
  for (int y = 0; y < bh; ++y) {
    const int vy = Fold(y0 + y, visibleH, period_);
    const uint16_t* src = frame_.row(params_.cropTop + static_cast<uint32_t>(vy));
    uint16_t* dst = cfa_.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
    const uint8_t* colours = pattern[y & 7];
    auto scale = [&](int x) {
      const int above = static_cast<int>(src[columns[x]]) - black;
      // Clipped before the conversion, which then never overflows.
      const float scaled = std::min(
          static_cast<float>(above < 0 ? 0 : above) * factor[colours[x & 1]] + 0.5f, 65535.0f);
      dst[x] = static_cast<uint16_t>(scaled);
    };
    int x = 0;
#ifdef CMYG_SSE2
    // Inside the visible columns, which lie side by side, eight at a time.
    for (; x < straightFrom; ++x) scale(x);
    const __m128i blackLevel = _mm_set1_epi32(black);
    const __m128 pair =
        _mm_set_ps(factor[colours[1]], factor[colours[0]], factor[colours[1]], factor[colours[0]]);
    const __m128 top = _mm_set1_ps(65535.0f), half = _mm_set1_ps(0.5f);
    auto four = [&](__m128i raw, __m128 f) {
      const __m128i above = _mm_sub_epi32(raw, blackLevel);
      const __m128 v = _mm_cvtepi32_ps(_mm_andnot_si128(_mm_srai_epi32(above, 31), above));
      return _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(v, f), half), top));
    };
    for (; x + 8 <= straightTo; x += 8) {
      // Columns of either parity start a step; its lanes take the factors in turn.
      const __m128 f = (x & 1) ? _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(2, 3, 0, 1)) : pair;
      const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + columns[x]));
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                       cmyg::Clamp16x8(four(_mm_unpacklo_epi16(raw, zero), f),
                                       four(_mm_unpackhi_epi16(raw, zero), f)));
    }
#endif
    for (; x < bw; ++x) scale(x);
  }
  demosaic_.Run(cfa_.data(), bw, bh, pattern, planes);
  const int iw = width + 2 * kMedianPasses, ih = height + 2 * kMedianPasses;
  for (int y = 0; y < ih; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(iw);
    const uint16_t* const row[4] = {planes[0] + at, planes[1] + at, planes[2] + at, planes[3] + at};
    float* r = differences[0] + at;
    float* g = green + at;
    float* b = differences[1] + at;
    converter_.DifferenceRow(row, r, g, b, iw);
  }
  // Each pass shrinks the valid area by a pixel on every side.
  for (int pass = 1; pass <= kMedianPasses; ++pass)
    for (int c = 0; c < 2; ++c) {
      for (int y = pass; y < ih - pass; ++y) {
        const float* mid = differences[c] + static_cast<size_t>(y) * static_cast<size_t>(iw);
        demosaic::MedianRow(mid - iw, mid, mid + iw,
                            filtered[c] + static_cast<size_t>(y) * static_cast<size_t>(iw), pass,
                            iw - pass);
      }
      std::swap(differences[c], filtered[c]);
    }
  for (int y = 0; y < height; ++y) {
    const size_t at =
        static_cast<size_t>(y + kMedianPasses) * static_cast<size_t>(iw) + kMedianPasses;
    const float* g = green + at;
    const float *redMinusGreen = differences[0] + at, *blueMinusGreen = differences[1] + at;
    float *red = red_.data(), *blue = blue_.data();
    int x = 0;
#ifdef CMYG_SSE2
    for (; x + 4 <= width; x += 4) {
      const __m128 gx = cmyg::Load(g + x);
      cmyg::Store(red + x, _mm_add_ps(gx, cmyg::Load(redMinusGreen + x)));
      cmyg::Store(blue + x, _mm_add_ps(gx, cmyg::Load(blueMinusGreen + x)));
    }
#endif
    for (; x < width; ++x) {
      red[x] = g[x] + redMinusGreen[x];
      blue[x] = g[x] + blueMinusGreen[x];
    }
    EncodeSrgbRow(red_.data(), g, blue_.data(), out + static_cast<size_t>(y) * rowBytes, width);
  }
}

}  // namespace crwprocess
