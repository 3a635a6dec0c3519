// Canon's lossless compressed raw form: optional low bits (2 per pixel, four
// pixels a byte, pixel order), 514 unused bytes, then the Huffman stream of
// 10-bit values in blocks of 64 pixels taken in raster order, eight rows at a
// time. Within a row each pixel is predicted from the previous one of the same
// column parity (512 at the row's start); a block's first difference is coded
// relative to the previous block's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "develop/pssdk/raw/CfaImage.h"
#include "develop/pssdk/raw/RawDamage.h"
#include "develop/pssdk/raw/RawProgressTicker.h"
#include "develop/pssdk/raw/StuffedBitReader.h"
#include "util/ByteSource.h"
#include "util/ByteView.h"

constexpr size_t kCanonStreamGap = 514;

// Frame sizes the block structure can carry whole.
bool CanonCompressedFits(uint32_t width, uint32_t height);

// Fewest record bytes that can hold such a frame: every block takes at least
// four bits. A stream cut short is still far longer than that; a record below
// it belongs to no such frame. Checked before the frame is allocated.
size_t CanonCompressedMinimumSize(uint32_t width, uint32_t height, bool lowBits);

// image arrives sized. Damage in the stream (codes, runs or values no encoder
// writes, an early end) does not stop the decoder: values are held to 10 bits,
// the rows that cannot be trusted go into damage, and after damage each strip
// is decoded with the block shift and running first difference that line it
// up again, so rows after it come back where they can. Throws
// psCException(kRawDataCorrupt) only for a record under the minimum size.
void DecodeCanonCompressed(ByteView record, unsigned tableSet, bool lowBits, CfaImage& image,
                           RawProgressTicker& ticker, RawDamage* damage);

// Sound data decoded strip by strip (eight rows), in any order and as often as
// asked: a scan of the whole stream notes where each strip starts.
class CanonStripDecoder {
 public:
  static constexpr uint32_t kStripRows = 8;
  // record must hold the minimum size (checked by the caller); it must
  // outlive the decoder, which reads it a window at a time.
  CanonStripDecoder(const ByteSource& record, unsigned tableSet, bool lowBits, uint32_t width,
                    uint32_t height, size_t windowBytes = StuffedBitWindow::kDefaultSize);
  ~CanonStripDecoder();

  // Decodes the stream as DecodeCanonCompressed does, ticking the same rows,
  // and copies the first left->width values of every row into left (sized
  // by the caller, or null). False at the first damage: only
  // DecodeCanonCompressed decides what becomes of damaged rows.
  bool Scan(RawProgressTicker& ticker, CfaImage* left);
  // Rows from strip * kStripRows on (kStripRows, fewer in the last strip) into
  // out, as DecodeCanonCompressed gives them; after a Scan that returned true.
  void Decode(uint32_t strip, uint16_t* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::vector<uint8_t> EncodeCanonCompressed(const CfaImage& image, unsigned tableSet, bool lowBits);
