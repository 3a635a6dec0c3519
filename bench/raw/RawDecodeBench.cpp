// Decode time of full frames per model and form: best of several runs.
//   raw_bench            noisy test frames, the whole-frame decode
//   raw_bench CRW...     those files' raw records: the whole-frame decode, and
//                        the strip road as the development takes it (the scan
//                        keeping the masked columns, then every strip)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "tools/crwgen/RawEncoder.h"
#include "util/FileByteSource.h"
#include "tests/develop/pssdk/raw/TestFrames.h"

namespace {

// The smallest of the seven times is kept, as the one least disturbed by other work on the
// machine.
constexpr int kRuns = 7;

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Encodes a generated frame and decodes it again, so each timing is also a round-trip check. The
// first difference returns 1, which main() passes on as the exit code.
int TestFrames() {
  const char* names[] = {"EOS D30", "PowerShot G2", "PowerShot G1", "PowerShot A50"};
  for (const char* name : names) {
    // Each name must be in the camera table, as the pointer is dereferenced at once.
    const CameraModel& m = *FindCameraModel(name);
    CfaImage frame = TestFrame(m, FrameKind::Noisy, 17);
    std::vector<uint8_t> record = EncodeRaw(frame, m);
    // Starting values in milliseconds, about eleven days, so the first run replaces them.
    double best = 1e9, encodeBest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      CfaImage out = DecodeRaw(ByteView(record.data(), record.size()), m);
      auto t1 = std::chrono::steady_clock::now();
      // Encoding the same frame again gives the encode time and shows that the encoder repeats its
      // output byte for byte.
      std::vector<uint8_t> again = EncodeRaw(frame, m);
      auto t2 = std::chrono::steady_clock::now();
      best = std::min(best, Ms(t0, t1));
      encodeBest = std::min(encodeBest, Ms(t1, t2));
      // Compared after t2, so the check is in neither time.
      if (out.pixels != frame.pixels || again != record) return 1;
    }
    std::printf("%-20s %4ux%-4u %8zu bytes  decode %6.1f ms  encode %6.1f ms\n", name, m.rawWidth,
                m.rawHeight, record.size(), best, encodeBest);
  }
  return 0;
}

// The strip road must give the whole decode's values.
int File(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  const CrwProperties props = ReadCrwProperties(ByteView(bytes.data(), bytes.size()));
  const CameraModel* m = FindCameraModel(props.model.c_str());
  // These cases return 1 too, so main() reports them with the same message as a mismatch.
  if (!m || props.raw.empty()) return 1;
  // -1 stands for a file that names no decoder table.
  const int table = props.hasDecoderTable ? int(props.decoderTable) : -1;
  const ByteViewSource source(props.raw);
  const FileByteSource file(path);
  // props.raw is a view into bytes, which holds the file from its start, so the pointer difference
  // is the record's offset in the file. A record starting at bytes.data() + 26 is read from offset
  // 26.
  const ByteSourceRange fromFile(file, uint64_t(props.raw.data() - bytes.data()), props.raw.size());
  double whole = 1e9, scan = 1e9, strips = 1e9, road = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    CfaImage frame = DecodeRaw(props.raw, *m, table);
    auto t1 = std::chrono::steady_clock::now();
    // Receives the columns left of the crop, over the full raw height, while the scan runs.
    CfaImage left(m->crop.left, m->rawHeight);
    std::unique_ptr<RawStripDecoder> decoder = ScanRaw(source, *m, table, {}, &left);
    auto t2 = std::chrono::steady_clock::now();
    if (!decoder) return 1;
    CfaImage back(m->rawWidth, m->rawHeight);
    // Strips are decoded in rising order, each straight into its place in the frame: strip 2
    // begins at row 2 * kStripRows. Their number is rawHeight / kStripRows rounded up.
    for (uint32_t y = 0; y < m->rawHeight; y += RawStripDecoder::kStripRows)
      decoder->Decode(y / RawStripDecoder::kStripRows, &back.at(0, y));
    auto t3 = std::chrono::steady_clock::now();
    // Both outputs of the strip road are checked outside the timed spans: the strips against the
    // whole frame, and the masked columns against its left edge.
    bool same = back.pixels == frame.pixels;
    for (uint32_t y = 0; y < m->rawHeight; ++y)
      for (uint32_t x = 0; x < left.width; ++x) same = same && left.at(x, y) == frame.at(x, y);
    if (!same) return 1;
    // The same road reading the record from the file, as the plug-in does.
    CfaImage again(m->rawWidth, m->rawHeight);
    // The clock starts after the frame is allocated, and this span covers scan and strips
    // together.
    auto t4 = std::chrono::steady_clock::now();
    decoder = ScanRaw(fromFile, *m, table, {}, &left);
    // If the scan gives no decoder, no strip is written and the comparison below has to reject the
    // run.
    for (uint32_t y = 0; decoder && y < m->rawHeight; y += RawStripDecoder::kStripRows)
      decoder->Decode(y / RawStripDecoder::kStripRows, &again.at(0, y));
    auto t5 = std::chrono::steady_clock::now();
    if (again.pixels != frame.pixels) return 1;
    // Each minimum is kept on its own, so the scan and strips figures printed may come from
    // different runs.
    road = std::min(road, Ms(t4, t5));
    whole = std::min(whole, Ms(t0, t1));
    scan = std::min(scan, Ms(t1, t2));
    strips = std::min(strips, Ms(t2, t3));
  }
  std::printf(
      "%-20s %4ux%-4u %8zu bytes  decode %6.1f ms  scan %6.1f ms  strips %6.1f ms  "
      "both from the file %6.1f ms\n",
      m->name, m->rawWidth, m->rawHeight, props.raw.size(), whole, scan, strips, road);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return TestFrames();
  // Stops at the first file that fails; the ones after it are not timed.
  for (int i = 1; i < argc; ++i)
    if (File(argv[i])) {
      std::fprintf(stderr, "%s: not decoded alike\n", argv[i]);
      return 1;
    }
  return 0;
}
