// The decoding behind the standard decoder plug-in: JPEG, PNG and BMP files
// turned into 24-bit bottom-up packed DIBs. Portable, so it runs natively
// under the sanitizers too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class StdFormat { None, Jpeg, Png, Bmp };

struct StdPictureInfo {
  StdFormat format = StdFormat::None;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Recognises the format by its signature and reads the size; format None
// when the bytes are not a picture of ours or its size is unusable.
StdPictureInfo ProbeStdPicture(const uint8_t* data, size_t size);

// Which of stb's JPEG kernels decode: the fastest this processor runs, or
// one build by name (Sse2 fails where it is not usable).
enum class StdKernels { Best, Portable, Sse2 };

// Bytes of the packed DIB of a probed picture; 0 for format None.
size_t StdPackedSize(const StdPictureInfo& info);

// Decodes a picture probed by ProbeStdPicture into out (StdPackedSize bytes):
// BITMAPINFOHEADER (24 bits, positive height), then the rows bottom-up as
// blue, green, red padded to 4 bytes. False on any failure.
bool DecodeStdPictureInto(const uint8_t* data, size_t size, const StdPictureInfo& info,
                          StdKernels kernels, uint8_t* out);

// The same into a new buffer, probing first; empty on any failure.
std::vector<uint8_t> DecodeStdPicture(const uint8_t* data, size_t size,
                                      StdKernels kernels = StdKernels::Best);

// Largest picture accepted, in pixels: the packed result must stay below 2 GB.
constexpr uint64_t kStdMaxPixels = 0x7FFFFFFFull / 4;
