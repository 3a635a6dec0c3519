#include "imagelib/PackedDib.h"

#include <new>

#include "util/UniqueHGlobal.h"

namespace {
// A global block locked for the life of the Dib that points into it.
class LockedGlobalBlock : public DibStorage {
 public:
  explicit LockedGlobalBlock(HGLOBAL block) : owner_(block), data_(GlobalLock(block)) {}
  ~LockedGlobalBlock() override {
    if (data_) GlobalUnlock(owner_.get());
  }
  uint8_t* data() const { return static_cast<uint8_t*>(data_); }
  size_t size() const { return data_ ? GlobalSize(owner_.get()) : 0; }
  HGLOBAL handle() const { return owner_.get(); }
  HGLOBAL Release() {
    if (data_) GlobalUnlock(owner_.get());
    data_ = nullptr;
    return owner_.release();
  }

 private:
  UniqueHGlobal owner_;
  void* data_;
};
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
  const LockedGlobalBlock* block = dynamic_cast<const LockedGlobalBlock*>(dib.storage());
  if (!block) return nullptr;
  // A fixed block's handle is its address.
  const uint8_t* start = reinterpret_cast<const uint8_t*>(dib.header());
  if (start != block->data() || block->data() != static_cast<void*>(block->handle()) ||
      dib.pixels() != start + 40 || block->size() != 40 + dib.pixelBytes())
    return nullptr;
  std::unique_ptr<DibStorage> storage = dib.ReleaseStorage();
  return static_cast<LockedGlobalBlock*>(storage.get())->Release();
}

std::unique_ptr<Dib> DibFromPackedDib(HGLOBAL block) {
  if (!block) return nullptr;
  std::unique_ptr<LockedGlobalBlock> storage(new (std::nothrow) LockedGlobalBlock(block));
  if (!storage) {
    GlobalFree(block);
    return nullptr;
  }
  uint8_t* data = storage->data();
  const size_t size = storage->size();
  return Dib::WrapPacked(std::move(storage), data, size);
}
