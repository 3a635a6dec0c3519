// A check of a JPEG's marker segments before the decoder sees them: every
// segment up to the first scan fits the data, and no Huffman table anywhere
// lists more than 256 codes (stb_image 2.27 writes past its tables when one
// does).
#pragma once

#include "util/ByteView.h"

bool JpegSegmentsAreSound(ByteView jpeg);
