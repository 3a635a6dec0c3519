#include "imagelib/ContributorList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>

int32_t MirrorIndex(int64_t j, uint32_t size) {
  // Reflected about the outer edges of the end pixels (each edge pixel is
  // repeated once), as many times as it takes: period 2 × size.
  const int64_t n = size, period = 2 * n;
  int64_t m = j % period;
  if (m < 0) m += period;
  return int32_t(m < n ? m : period - 1 - m);
}

float SourceCentre(uint32_t i, float scale) {
  // volatile keeps x87 excess precision out of the single-precision arithmetic.
  volatile float centre = (float(i) + 0.5f) / scale;
  return centre - 0.5f;
}

void QuantiseWeights(const float* values, uint32_t n, int32_t* weights) {
  if (n == 0) return;
  double sum = 0;
  uint32_t largest = 0;
  for (uint32_t k = 0; k < n; ++k) {
    sum += values[k];
    if (values[k] > values[largest]) largest = k;
  }
  int64_t total = 0;
  for (uint32_t k = 0; k < n; ++k) {
    // A kernel that vanishes over the whole list would divide by zero: the
    // largest value then carries everything.
    const double w = sum > 1e-6 ? double(values[k]) / sum * 65536.0 : 0.0;
    weights[k] = int32_t(std::floor(w + 0.5));
    total += weights[k];
  }
  weights[largest] += int32_t(65536 - total);
}

bool ContributorList::Build(const FilterKernel& kernel, uint32_t srcSize, uint32_t dstSize) {
  entries_.clear();
  start_.assign(1, 0);
  BuildPairs();
  if (srcSize == 0 || dstSize == 0) return false;
  volatile float scale = float(dstSize) / float(srcSize);
  const bool reduce = scale < 1.0f;
  volatile float width = reduce ? kernel.support / scale : kernel.support;
  const float fscale = reduce ? 1.0f / scale : 1.0f;
  const size_t room = size_t(2.0f * width + 1.0f) + 1;
  start_.reserve(size_t(dstSize) + 1);
  entries_.reserve(size_t(dstSize) * room);
  std::vector<float> values;
  std::vector<int32_t> weights;
  values.reserve(room);
  weights.reserve(room);
  for (uint32_t i = 0; i < dstSize; ++i) {
    const float centre = SourceCentre(i, scale);
    const int64_t first = int64_t(std::ceil(centre - width));
    const int64_t last = int64_t(std::floor(centre + width));
    values.clear();
    for (int64_t j = first; j <= last; ++j) {
      volatile float t = centre - float(j);
      if (reduce) {
        volatile float u = t / fscale;
        values.push_back(kernel.f(u) / fscale);
      } else {
        values.push_back(kernel.f(t));
      }
    }
    weights.resize(values.size());
    QuantiseWeights(values.data(), uint32_t(values.size()), weights.data());
    for (int64_t j = first; j <= last; ++j)
      entries_.push_back({MirrorIndex(j, srcSize), weights[size_t(j - first)]});
    start_.push_back(uint32_t(entries_.size()));
  }
  BuildPairs();
  return true;
}

namespace {
// Sixteen-bit pieces a weight takes: 32767 up, 32768 down.
uint32_t Pieces(int64_t w) {
  return w >= 0 ? uint32_t((w + 32766) / 32767) : uint32_t((32767 - w) / 32768);
}

int16_t Piece(int64_t w) { return int16_t(w > 32767 ? 32767 : (w < -32768 ? -32768 : w)); }

// A list with a weight beyond this many pieces (|weight| past 4.0) is left
// to the loops that take 32-bit weights.
constexpr uint32_t kMostPieces = 8;

struct PairStep {
  int32_t start;
  int16_t weights[2];
};

// One position's taps as pair steps. Taps on the same source pixel (the
// mirrored ends) are added first: the sums are integers, so any grouping
// gives the same total. The pairs start on the first pixel or the one
// before it (-1 before pixel 0), whichever takes fewer steps. False past
// kMostPieces.
bool PairUp(const Contributor* c, uint32_t n, std::vector<int64_t>& merged,
            std::vector<PairStep>& steps) {
  int32_t lo = INT32_MAX, hi = -1;
  for (uint32_t k = 0; k < n; ++k)
    if (c[k].weight != 0) {
      lo = std::min(lo, c[k].index);
      hi = std::max(hi, c[k].index);
    }
  if (hi < 0) return true;
  merged.assign(size_t(hi - lo) + 1, 0);
  for (uint32_t k = 0; k < n; ++k)
    if (c[k].weight != 0) merged[size_t(c[k].index - lo)] += c[k].weight;
  for (const int64_t w : merged)
    if (Pieces(w) > kMostPieces) return false;
  const auto at = [&](int64_t j) { return j < lo || j > hi ? 0 : merged[size_t(j - lo)]; };
  const auto count = [&](int64_t first) {
    uint64_t total = 0;
    for (int64_t j = first; j <= hi; j += 2) total += std::max(Pieces(at(j)), Pieces(at(j + 1)));
    return total;
  };
  const int64_t first = count(lo - 1) < count(lo) ? lo - 1 : lo;
  for (int64_t j = first; j <= hi; j += 2) {
    int64_t a = at(j), b = at(j + 1);
    while (a != 0 || b != 0) {
      PairStep step;
      step.start = int32_t(j);
      step.weights[0] = Piece(a);
      step.weights[1] = Piece(b);
      a -= step.weights[0];
      b -= step.weights[1];
      steps.push_back(step);
    }
  }
  return true;
}
}  // namespace

void ContributorList::BuildPairs() {
  steps_ = 0;
  pairStarts_.clear();
  pairWeights_.clear();
  const uint32_t n = size();
  if (n == 0) return;
  std::vector<PairStep> all;
  std::vector<uint32_t> from(size_t(n) + 1, 0);
  std::vector<int64_t> merged;
  uint32_t most = 1;
  for (uint32_t i = 0; i < n; ++i) {
    if (!PairUp(begin(i), count(i), merged, all)) return;
    from[i + 1] = uint32_t(all.size());
    most = std::max(most, from[i + 1] - from[i]);
  }
  pairStarts_.resize(size_t(n) * most);
  pairWeights_.resize((size_t(n) * most + 1) * 8);
  int16_t* lanes = AlignedLanes(pairWeights_.data());
  for (uint32_t i = 0; i < n; ++i) {
    // A position without steps (no weight at all) repeats its first contributor.
    PairStep last = {begin(i)[0].index, {0, 0}};
    for (uint32_t k = 0; k < most; ++k) {
      const size_t at = size_t(i) * most + k;
      const bool real = from[i] + k < from[i + 1];
      if (real) last = all[from[i] + k];
      pairStarts_[at] = last.start;
      for (int lane = 0; lane < 8; ++lane)
        lanes[8 * at + size_t(lane)] = real ? last.weights[lane & 1] : int16_t(0);
    }
  }
  steps_ = most;
}

namespace {

struct CachedList {
  const FilterKernel* kernel = nullptr;
  uint32_t srcSize = 0, dstSize = 0;
  std::shared_ptr<const ContributorList> list;
};

constexpr size_t kCachedLists = 8;

// Decodes of different images may run on different threads.
struct ListCache {
  std::mutex lock;
  CachedList entries[kCachedLists];
  size_t next = 0;
};

ListCache& Cache() {
  static ListCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const ContributorList> SharedContributorList(const FilterKernel& kernel,
                                                             uint32_t srcSize, uint32_t dstSize) {
  ListCache& cache = Cache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const CachedList& e : cache.entries)
      if (e.list && e.kernel == &kernel && e.srcSize == srcSize && e.dstSize == dstSize)
        return e.list;
  }
  try {
    auto built = std::make_shared<ContributorList>();
    if (!built->Build(kernel, srcSize, dstSize)) return nullptr;
    std::lock_guard<std::mutex> hold(cache.lock);
    CachedList& slot = cache.entries[cache.next];
    cache.next = (cache.next + 1) % kCachedLists;
    slot.kernel = &kernel;
    slot.srcSize = srcSize;
    slot.dstSize = dstSize;
    slot.list = built;
    return built;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
