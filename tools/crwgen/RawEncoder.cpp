/*
 * Checks that a frame has the camera's raw size, then encodes it as packed 10-bit data or as a
 * Huffman stream, by the model's encoding. CompressedStreamOffset follows the same choice of
 * encoding.
 */
#include "tools/crwgen/RawEncoder.h"

#include <stdexcept>

#include "develop/pssdk/raw/CanonCompressed.h"
#include "develop/pssdk/raw/Packed10.h"

std::vector<uint8_t> EncodeRaw(const CfaImage& image, const CameraModel& model, int huffmanTable) {
  if (image.width != model.rawWidth || image.height != model.rawHeight ||
      image.pixels.size() != size_t(image.width) * image.height)
    throw std::invalid_argument("frame does not match the camera's raw size");
  switch (model.encoding) {
    case RawEncoding::Packed10:
      if (!Packed10Fits(image.width, image.height))
        throw std::invalid_argument("width not a multiple of 8");
      return EncodePacked10(image);
    case RawEncoding::CanonCompressed:
    case RawEncoding::CanonCompressedLowBits:
      break;
  }
  if (!CanonCompressedFits(image.width, image.height))
    throw std::invalid_argument("frame does not split into whole blocks");
  // A negative number takes the model's own table; anything above 2 becomes 2, so 7 gives table 2.
  unsigned set =
      huffmanTable < 0 ? model.huffmanTable : unsigned(huffmanTable > 2 ? 2 : huffmanTable);
  return EncodeCanonCompressed(image, set, model.encoding == RawEncoding::CanonCompressedLowBits);
}

size_t CompressedStreamOffset(const CameraModel& model) {
  switch (model.encoding) {
    case RawEncoding::Packed10:
      return 0;
    case RawEncoding::CanonCompressed:
      return kCanonStreamGap;
    case RawEncoding::CanonCompressedLowBits:
      break;
  }
  // The low bits take a quarter byte per pixel: 2048 x 100 pixels put 51200 bytes before the gap.
  return size_t(model.rawWidth) * model.rawHeight / 4 + kCanonStreamGap;
}
