// Full raw frame -> the raw record (CIFF 0x2005) exactly as the camera writes
// it; used by the fixture generator. Values are clipped to the model's bit depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"

// huffmanTable: -1 for the model's own, else 0..2.
std::vector<uint8_t> EncodeRaw(const CfaImage& image, const CameraModel& model,
                               int huffmanTable = -1);

// Where the Huffman stream starts inside a compressed record (after the low
// bits, if any, and 514 unused bytes); 0 for the packed form. Cameras write it
// with the table number in CIFF 0x1835: int32u table, 0, stream offset,
// stream length (the record's size less the offset).
size_t CompressedStreamOffset(const CameraModel& model);
