// Include after develop/pssdk/StbPrelude.h and before stb_image.h, and
// stdplugin/StbBaselineScan.h after develop/pssdk/StbJpegLoad.h: stb's
// decoder of a scan's entropy-coded data keeps its body under another name
// (StbOwnScan) and its caller calls StbScan instead. The definition's
// parameter begins with the type stbi__jpeg, the caller's with the decoder
// j: the name pasted from that first token is what tells the two apart.
#pragma once

#define stbi__parse_entropy_coded_data(first) KorvidScanRoute_##first)
#define KorvidScanRoute_stbi__jpeg StbOwnScan(stbi__jpeg
#define KorvidScanRoute_j StbScan(j

namespace {

template <typename Jpeg>
int StbScan(Jpeg* j);

}  // namespace
