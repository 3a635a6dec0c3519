// Raw sensor data of a CIFF raw record (0x2005) -> full raw frame.
// Damaged data (bad codes or values, a record cut short) still gives a whole
// frame, values held to the sensor's range, and the rows that cannot be
// trusted in damage. Frames the layout cannot carry and records that hold no
// data at all throw psCException with kRawDataCorrupt; a throw from the
// progress hook passes through unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CanonCompressed.h"
#include "develop/pssdk/raw/CfaImage.h"
#include "develop/pssdk/raw/RawDamage.h"
#include "develop/pssdk/raw/RawDataCorrupt.h"
#include "develop/pssdk/raw/RawProgressTicker.h"
#include "develop/pssdk/raw/StuffedBitReader.h"
#include "util/ByteSource.h"
#include "util/ByteView.h"

// huffmanTable: the value of CIFF record 0x1835 (values above 2 mean 2), or
// -1 for the model's own.
CfaImage DecodeRaw(ByteView rawRecord, const CameraModel& model, int huffmanTable = -1,
                   const RawProgress& progress = {}, RawDamage* damage = nullptr);

// A record that decodes without damage, decoded again strip by strip as the
// development reads it: neither the frame nor the record need be whole in
// memory. The record must outlive the decoder.
class RawStripDecoder {
 public:
  static constexpr uint32_t kStripRows = CanonStripDecoder::kStripRows;
  // windowBytes: how much of the record is read at a time.
  RawStripDecoder(const ByteSource& rawRecord, const CameraModel& model, unsigned tableSet,
                  size_t windowBytes = StuffedBitWindow::kDefaultSize);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // The rows DecodeRaw gives from strip * kStripRows on (kStripRows, fewer in
  // the last strip) into out.
  void Decode(uint32_t strip, uint16_t* out);

 private:
  friend std::unique_ptr<RawStripDecoder> ScanRaw(const ByteSource&, const CameraModel&, int,
                                                  const RawProgress&, CfaImage*, size_t);
  const ByteSource& record_;
  uint32_t width_, height_;
  std::unique_ptr<CanonStripDecoder> canon_;  // null for the packed form
  std::vector<uint8_t> packed_;               // a strip of the packed form
};

// Checks and decodes the record as DecodeRaw does, keeping nothing but the
// first left->width values of every row in left (sized by the caller, or
// null). Returns null when the data is damaged: DecodeRaw then makes the
// frame of it (the progress hook has seen the rows up to the damage). Throws
// what DecodeRaw throws for records that make no frame; a throw from the
// record's reads passes through.
std::unique_ptr<RawStripDecoder> ScanRaw(const ByteSource& rawRecord, const CameraModel& model,
                                         int huffmanTable, const RawProgress& progress,
                                         CfaImage* left,
                                         size_t windowBytes = StuffedBitWindow::kDefaultSize);

// dcraw's test for low bits ahead of the compressed stream, on the record's
// bytes: in the stream every 0xff is followed by 0x00. For models that are
// not in the table; the table's own say which form they write.
bool HasCanonLowBits(ByteView rawRecord);
