// The chunk framing of a PNG stream, checked before stb_image reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "util/ByteView.h"

// False when a chunk before IEND claims more bytes than the stream has left,
// or the stream ends inside a chunk's header.
// stb_image skips such a chunk by moving its read pointer the whole length,
// which in a 32-bit process can wrap the pointer back into memory before
// the end of the buffer; it would fail on the stream anyway.
bool PngChunksAreSound(ByteView png);

// The stream without its empty IDAT chunks, or empty when it has none.
// stb_image starts its data buffer at the first IDAT and copies an empty
// one from a null buffer, which is undefined; such a chunk holds no data.
std::vector<uint8_t> PngWithoutEmptyData(ByteView png);
