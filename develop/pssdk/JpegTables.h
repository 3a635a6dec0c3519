// A JPEG's tables as its scans use them, checked before stb_image decodes.
#pragma once

#include "util/ByteView.h"

// False when a scan uses a Huffman or quantisation table that no segment
// before it defined. stb_image 2.27 never clears its table memory, so such
// a scan decodes with whatever was left there, and its Huffman decoder can
// then index far past a table's 256 symbols.
bool JpegScansHaveTheirTables(ByteView jpeg);
