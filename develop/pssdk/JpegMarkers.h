// The check of a JPEG's marker segments before stb_image sees them, for
// both of its users: every segment up to the first scan fits the data, no
// Huffman table anywhere lists more than 256 codes (stb_image 2.27 writes
// past its tables when one does), and every scan's tables were defined
// (JpegScansHaveTheirTables).
#pragma once

#include "util/ByteView.h"

bool JpegSegmentsAreSound(ByteView jpeg);
