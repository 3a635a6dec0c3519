#include "imagelib/ContributorList.h"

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
  return true;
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
