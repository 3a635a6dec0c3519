// Raw sensor data of a CIFF raw record (0x2005) -> full raw frame.
// Damaged data (bad codes or values, a record cut short) still gives a whole
// frame, values held to the sensor's range, and the rows that cannot be
// trusted in damage. Frames the layout cannot carry and records that hold no
// data at all throw psCException with kRawDataCorrupt; a throw from the
// progress hook passes through unchanged.
#pragma once

#include <cstdint>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"
#include "develop/pssdk/raw/RawDamage.h"
#include "develop/pssdk/raw/RawDataCorrupt.h"
#include "develop/pssdk/raw/RawProgressTicker.h"
#include "util/ByteView.h"

// huffmanTable: the value of CIFF record 0x1835 (values above 2 mean 2), or
// -1 for the model's own.
CfaImage DecodeRaw(ByteView rawRecord, const CameraModel& model, int huffmanTable = -1,
                   const RawProgress& progress = {}, RawDamage* damage = nullptr);

// dcraw's test for low bits ahead of the compressed stream, on the record's
// bytes: in the stream every 0xff is followed by 0x00. For models that are
// not in the table; the table's own say which form they write.
bool HasCanonLowBits(ByteView rawRecord);
