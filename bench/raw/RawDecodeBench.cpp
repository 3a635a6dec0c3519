// Decode time of full frames per model and form: best of several runs.
#include <chrono>
#include <cstdio>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "tools/crwgen/RawEncoder.h"
#include "tests/develop/pssdk/raw/TestFrames.h"

int main() {
  const char* names[] = {"EOS D30", "PowerShot G2", "PowerShot G1", "PowerShot A50"};
  for (const char* name : names) {
    const CameraModel& m = *FindCameraModel(name);
    CfaImage frame = TestFrame(m, FrameKind::Noisy, 17);
    std::vector<uint8_t> record = EncodeRaw(frame, m);
    double best = 1e9, encodeBest = 1e9;
    for (int run = 0; run < 7; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      CfaImage out = DecodeRaw(ByteView(record.data(), record.size()), m);
      auto t1 = std::chrono::steady_clock::now();
      std::vector<uint8_t> again = EncodeRaw(frame, m);
      auto t2 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
      encodeBest = std::min(encodeBest, std::chrono::duration<double, std::milli>(t2 - t1).count());
      if (out.pixels != frame.pixels || again != record) return 1;
    }
    std::printf("%-20s %4ux%-4u %8zu bytes  decode %6.1f ms  encode %6.1f ms\n", name, m.rawWidth,
                m.rawHeight, record.size(), best, encodeBest);
  }
  return 0;
}
