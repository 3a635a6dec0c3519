/*
 * Converts between Dib objects and packed DIBs in global memory. ToPackedDib copies into a new
 * block, while CreatePackedDib and DibFromPackedDib make a Dib that points into a block owned by
 * its LockedGlobalBlock storage. TakePackedDib recognises that storage and gives the block back
 * without a copy.
 */
#include "imagelib/PackedDib.h"

#include <cstring>
#include <new>

#include "imagelib/PackedDibLayout.h"

#include "util/UniqueHGlobal.h"

namespace {
// A global block locked for the life of the Dib that points into it.
class LockedGlobalBlock : public DibStorage {
 public:
  explicit LockedGlobalBlock(HGLOBAL block) : owner_(block), data_(GlobalLock(block)) {}
  // Runs before owner_ is destroyed, so the block is unlocked before it is freed.
  ~LockedGlobalBlock() override {
    if (data_) GlobalUnlock(owner_.get());
  }
  uint8_t* data() const { return static_cast<uint8_t*>(data_); }
  size_t size() const { return data_ ? GlobalSize(owner_.get()) : 0; }
  HGLOBAL handle() const { return owner_.get(); }
  HGLOBAL Release() {
    if (data_) GlobalUnlock(owner_.get());
    // Keeps the destructor from unlocking a block that now belongs to the caller.
    data_ = nullptr;
    return owner_.release();
  }

 private:
  UniqueHGlobal owner_;
  void* data_;
};

// The block's owner; null (and the block freed) when memory runs out.
std::unique_ptr<LockedGlobalBlock> TakeBlock(HGLOBAL block) {
  std::unique_ptr<LockedGlobalBlock> storage(new (std::nothrow) LockedGlobalBlock(block));
  // Without the storage object nothing owns the block yet, so it has to be freed here.
  if (!storage) GlobalFree(block);
  return storage;
}
}  // namespace

HGLOBAL ToPackedDib(const Dib& dib) {
  if (dib.empty()) return nullptr;
  UniqueHGlobal block(GlobalAlloc(0, dib.PackedSize()));
  if (!block) return nullptr;
  HGlobalLock lock(block.get());
  if (!lock) return nullptr;
  dib.WritePacked(lock.get<uint8_t>());
  return block.release();
}

HGLOBAL TakePackedDib(Dib& dib) {
  if (dib.empty()) return nullptr;
  const DibHeader& h = *dib.header();
  if (h.biSize != 40 || h.biClrUsed != 0 || dib.colourCount() != 0) return nullptr;
  // Succeeds just for storage made in this namespace; other Dibs have no global block to give.
  const LockedGlobalBlock* block = dynamic_cast<const LockedGlobalBlock*>(dib.storage());
  if (!block) return nullptr;
  // A fixed block's handle is its address.
  const uint8_t* start = reinterpret_cast<const uint8_t*>(dib.header());
  // The block must be fixed and exactly filled: 10x10 pixels at 24 bits have rows of 32 bytes, so
  // its size has to be 360. The Dib is not touched until these tests have passed.
  if (start != block->data() || block->data() != static_cast<void*>(block->handle()) ||
      dib.pixels() != start + 40 || block->size() != 40 + dib.pixelBytes())
    return nullptr;
  std::unique_ptr<DibStorage> storage = dib.ReleaseStorage();
  return static_cast<LockedGlobalBlock*>(storage.get())->Release();
}

std::unique_ptr<Dib> CreatePackedDib(int32_t width, int32_t height, uint16_t bits,
                                     uint32_t colourCount) {
  const DibHeader header = NewDibHeader(width, height, bits);
  // The packed form holds the table the bits call for (biClrUsed stays 0).
  const uint32_t entries = DibColourCount(header);
  if (colourCount > entries) return nullptr;
  const uint64_t stride = DibStride64(bits, DibAbs(width));
  // The stride is tested first, so its product with the height cannot overflow 64 bits.
  if (stride > 0x7FFFFFFF || stride * DibAbs(height) > 0x7FFFFFFF) return nullptr;
  const uint64_t pixelBytes = stride * DibAbs(height);
  const size_t tableBytes = 4 * size_t(entries),
               size = kDibHeaderSize + tableBytes + size_t(pixelBytes);
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
  if (!block) return nullptr;
  std::unique_ptr<LockedGlobalBlock> storage = TakeBlock(block);
  uint8_t* data = storage ? storage->data() : nullptr;
  if (!data) return nullptr;
  WritePackedDibHeader(header, data);
  std::memset(data + kDibHeaderSize, 0, tableBytes);
  return Dib::WrapPacked(std::move(storage), data, size);
}

std::unique_ptr<Dib> DibFromPackedDib(HGLOBAL block) {
  if (!block) return nullptr;
  std::unique_ptr<LockedGlobalBlock> storage = TakeBlock(block);
  if (!storage) return nullptr;
  // Address and size are read before storage is moved from, since the order in which arguments are
  // evaluated is not fixed.
  uint8_t* data = storage->data();
  const size_t size = storage->size();
  return Dib::WrapPacked(std::move(storage), data, size);
}
