/*
 * Each block carries its capacity in a prefix, and one freed large block waits in an atomic slot
 * for a later large request.
 */
#include "stdplugin/StbAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Below this the C heap reuses its own memory anyway.
constexpr size_t kLargeBlock = 256 * 1024;

// Padded to 16 bytes, so the block behind it keeps malloc's alignment.
struct alignas(16) Prefix {
  size_t capacity;
};

std::atomic<Prefix*> g_spare{nullptr};

Prefix* PrefixOf(void* block) { return static_cast<Prefix*>(block) - 1; }

}  // namespace

void* StbAllocate(size_t size) {
  if (size > SIZE_MAX - sizeof(Prefix)) return nullptr;
  if (size >= kLargeBlock) {
    // The exchange makes this thread the spare's only owner; one too small is freed, not put back.
    Prefix* spare = g_spare.exchange(nullptr);
    if (spare && spare->capacity >= size) return spare + 1;
    std::free(spare);
  }
  Prefix* p = static_cast<Prefix*>(std::malloc(sizeof(Prefix) + size));
  if (!p) return nullptr;
  p->capacity = size;
  return p + 1;
}

void* StbReallocate(void* block, size_t size) {
  if (!block) return StbAllocate(size);
  if (PrefixOf(block)->capacity >= size) return block;
  void* grown = StbAllocate(size);
  if (!grown) return nullptr;
  // The old capacity is below size here, so the copy fits.
  std::memcpy(grown, block, PrefixOf(block)->capacity);
  StbRelease(block);
  return grown;
}

void StbRelease(void* block) {
  if (!block) return;
  Prefix* p = PrefixOf(block);
  // The newest block stays; the one it displaces, or null, is freed.
  if (p->capacity >= kLargeBlock) p = g_spare.exchange(p);
  std::free(p);
}
