// Packed DIBs as decoder plug-ins hand them over: any bytes as the block.
// A wrapped block must describe only bytes inside it, pack back to the same
// layout, and survive the pixel operations the preview road applies.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "imagelib/Dib.h"
#include "imagelib/Resize.h"

namespace {

// Enough to reach every resampling path, small enough to stay fast.
constexpr uint32_t kMaxResizeSide = 48;
constexpr size_t kTrailerBytes = 4;

void CheckInside(const Dib& dib, const uint8_t* block, size_t size) {
  const uint8_t* pixels = dib.pixels();
  FUZZ_CHECK(pixels >= block && pixels <= block + size);
  FUZZ_CHECK(dib.pixelBytes() <= size_t(block + size - pixels));
  FUZZ_CHECK(40 + 4 * size_t(dib.tableEntries()) <= size);
}

void Repack(const Dib& dib) {
  std::vector<uint8_t> packed(dib.PackedSize());
  dib.WritePacked(packed.data());
  std::unique_ptr<Dib> again = Dib::WrapPacked(nullptr, packed.data(), packed.size());
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->header()->biSize == 40);
  FUZZ_CHECK(std::memcmp(&again->header()->biWidth, &dib.header()->biWidth, 36) == 0);
  FUZZ_CHECK(again->pixelBytes() == dib.pixelBytes());
  FUZZ_CHECK(std::memcmp(again->pixels(), dib.pixels(), dib.pixelBytes()) == 0);
}

}  // namespace

int FuzzPackedDib(const uint8_t* data, size_t size) {
  // The last bytes steer the operations; the rest is the block.
  if (size < kTrailerBytes) return 0;
  const uint8_t* steer = data + size - kTrailerBytes;
  std::vector<uint8_t> block(data, data + size - kTrailerBytes);

  std::unique_ptr<Dib> dib = Dib::WrapPacked(nullptr, block.data(), block.size());
  if (!dib) return 0;
  CheckInside(*dib, block.data(), block.size());
  Repack(*dib);
  (void)dib->IsGreyPalette();

  // A wrapped block holds every pixel it claims (checked above); past these
  // sizes resizing and gamma would only make the run slow, not reach more.
  if (dib->width() > 4096 || dib->height() > 4096 || dib->pixelBytes() > (1u << 20)) return 0;
  uint32_t width = 1 + steer[0] % kMaxResizeSide;
  uint32_t height = 1 + steer[1] % kMaxResizeSide;
  int method = steer[2] % 4;
  std::unique_ptr<Dib> resized = Resize(*dib, width, height, method);
  if (resized) {
    FUZZ_CHECK(resized->width() == width && resized->height() == height);
    Repack(*resized);
  }
  if (steer[3] & 1) dib->ApplyGamma(0.5 + (steer[3] >> 1) / 64.0);
  return 0;
}

KORVID_FUZZ_REGISTER(packed_dib, FuzzPackedDib)
