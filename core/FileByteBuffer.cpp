/*
 * Hands out one heap block per buffer and recycles blocks through a single process-wide spare
 * slot. Reset parks a block there, and the next Allocate takes it out if it is large enough.
 */
#include "core/FileByteBuffer.h"

#include <windows.h>

#include <new>

struct FileByteBuffer::Block {
  size_t capacity;
  alignas(16) uint8_t data[1];
};

namespace {

// One spare, swapped in and out atomically: images may open and close on
// several host threads at once.
FileByteBuffer::Block* volatile g_spare = nullptr;

template <class T>
T* Swap(T* volatile* slot, T* value) {
  return static_cast<T*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(slot), value));
}

}  // namespace

bool FileByteBuffer::Allocate(size_t size) {
  // Runs first, so this buffer's own block can return as the spare, and a failed call leaves the
  // buffer empty.
  Reset();
  Block* block = Swap(&g_spare, static_cast<Block*>(nullptr));
  if (block && block->capacity < size) {
    ::operator delete(block);
    block = nullptr;
  }
  if (!block) {
    // Keeps the sum below from wrapping to a tiny allocation.
    if (size > SIZE_MAX - sizeof(Block)) return false;
    block = static_cast<Block*>(::operator new(sizeof(Block) + size, std::nothrow));
    if (!block) return false;
    block->capacity = size;
  }
  block_ = block;
  data_ = block->data;
  return true;
}

void FileByteBuffer::Reset() {
  if (!block_) return;
  // A spare parked earlier comes out of the swap and is freed, so the slot holds one at most.
  Block* previous = Swap(&g_spare, block_);
  if (previous) ::operator delete(previous);
  block_ = nullptr;
  data_ = nullptr;
}

void FileByteBuffer::FreeSpare() {
  Block* block = Swap(&g_spare, static_cast<Block*>(nullptr));
  if (block) ::operator delete(block);
}
