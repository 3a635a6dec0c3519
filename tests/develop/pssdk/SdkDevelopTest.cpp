// psFullViewFile::Develop: the raw and view roads, the progress reports and
// how failures and cancellation come out.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "develop/pssdk/DevelopProgress.h"
#include "develop/pssdk/ciff/CiffTags.h"
#include "tools/crwgen/CiffWriter.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/psPictureArray.h"
#include "develop/pssdk/pslImageMemoryStream.h"
#include "develop/pssdk/process/ImageQuality.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tests/common/TableCameras.h"
#include "tools/crwgen/SyntheticScene.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

namespace {

// Keeps the progress reports in order and can throw from inside one of them, as a host does to
// cancel. The value is stored before the throw, so the throwing report is in the list too.
class RecordingStream : public pslImageMemoryStream {
 public:
  void Progress(uint16_t value) override {
    reports.push_back(value);
    if (value == throwAt) {
      // An exception type the SDK does not know, to see which code Develop turns it into.
      if (throwForeign) throw std::runtime_error("stop");
      throw psCException(kPsCancelled);
    }
  }
  std::vector<uint16_t> reports;
  // Compared for equality with a uint16_t, so -1 never matches and nothing is thrown by default.
  // Any other value must be one that is really reported.
  int throwAt = -1;
  bool throwForeign = false;
};

// A generated CRW written to a folder of its own and collected from there. The order of the
// members matters: the folder and the bytes must exist before the constructor's body writes the
// file, and the array, declared last, is destroyed before the folder is removed.
struct Picture {
  explicit Picture(const CrwSpec& spec, const char* name = "dev")
      : folder(name), bytes(GenerateCrw(spec)) {
    WriteBytes(folder.path() / "p.crw", bytes);
    pictures.reset(new psPictureArray(psHost(), folder.str().c_str(), 1));
  }
  psFullViewFile& view() { return pictures->First().FullViewFiles().At(0); }
  ScratchFolder folder;
  std::vector<uint8_t> bytes;
  std::unique_ptr<psPictureArray> pictures;
};

// The code of the psCException that Develop ended with, 0 after success.
uint32_t DevelopCode(psFullViewFile& view, pslImageStream& stream) {
  // Only a psCException is caught. Anything else that escapes from Develop leaves this function
  // and fails the test, which is how a foreign exception that was not translated would show.
  try {
    view.Develop(stream);
  } catch (const psCException& e) {
    return e.Code();
  }
  return 0;
}

// Progress(0) first, then increasing values up to the last report.
void ExpectWellFormed(const std::vector<uint16_t>& r, uint16_t last) {
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r.front(), 0);
  EXPECT_EQ(r.back(), last);
  // The first and last reports are checked above, so the loop leaves them out: the last may be the
  // failure value, which need not fit the order. For 0, 8, 16, 100 it checks that 8 is above 0 and
  // 16 above 8, both below 100.
  for (size_t i = 1; i + 1 < r.size(); ++i) {
    EXPECT_GT(r[i], r[i - 1]) << "report " << i;
    EXPECT_LT(r[i], 100) << "report " << i;
  }
}

// The mean absolute difference per colour byte, in levels of 0 to 255. It runs over the length of
// a, so a must not be empty and b must be at least as long.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

TEST(SdkDevelop, RawRoadWritesFullViewRgbWithProgress) {
  CrwSpec spec = SmallSpec();
  spec.jpegDivisor = 1;  // a view as sharp as the raw data, to compare with
  Picture pic(spec);
  RecordingStream raw;
  raw.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
  pic.view().Develop(raw);
  const psFullViewProps& props = pic.view().GetFullViewProps();
  ASSERT_EQ(raw.Length(), uint32_t(props.width) * props.height * 3);
  ExpectWellFormed(raw.reports, 100);
  // A few dozen: each pumps the host's messages, which is not free.
  EXPECT_GE(raw.reports.size(), 10u);
  EXPECT_LE(raw.reports.size(), 40u);

  // The embedded JPEG shows the same scene: the two roads roughly agree.
  RecordingStream view;
  view.SetRequestFlags(pslImageStream::kPixels);
  pic.view().Develop(view);
  ASSERT_EQ(view.Length(), raw.Length());
  ExpectWellFormed(view.reports, 100);
  std::vector<uint8_t> a(raw.Data(), raw.Data() + raw.Length()),
      b(view.Data(), view.Data() + view.Length());
  EXPECT_LT(MeanDifference(a, b), 20.0);
}

TEST(SdkDevelop, ClearRequestCopiesTheFileUnchanged) {
  Picture pic(SmallSpec());
  RecordingStream s;
  // With neither pixels nor raw asked for, Develop hands over the bytes of the CRW file itself.
  s.SetRequestFlags(0);
  pic.view().Develop(s);
  ASSERT_EQ(s.Length(), pic.bytes.size());
  EXPECT_TRUE(std::equal(pic.bytes.begin(), pic.bytes.end(), s.Data()));
}

TEST(SdkDevelop, ExceptionsFromProgressEndTheDevelopment) {
  const struct {
    const char* name;
    uint32_t request;
    // Has to be a value Develop really reports, since the stream throws only on an exact match;
    // with a value in between, the development would simply succeed.
    int throwAt;
    bool foreign;
    uint32_t code;  // 0: no failure
  } cases[] = {
      {"cancel at start", pslImageStream::kPixels | pslImageStream::kRaw, 0, false, kPsCancelled},
      {"cancel midway", pslImageStream::kPixels | pslImageStream::kRaw, 50, false, kPsCancelled},
      {"foreign exception", pslImageStream::kPixels | pslImageStream::kRaw, 50, true, kPsGeneric},
      {"throw in the last report", pslImageStream::kPixels | pslImageStream::kRaw, 100, false, 0},
      {"cancel the view road", pslImageStream::kPixels, 0, false, kPsCancelled},
  };
  // One picture serves all the cases, so each also shows that the failed or cancelled development
  // before it left the view usable.
  Picture pic(SmallSpec());
  for (const auto& c : cases) {
    RecordingStream s;
    s.SetRequestFlags(c.request);
    s.throwAt = c.throwAt;
    s.throwForeign = c.foreign;
    uint32_t code = DevelopCode(pic.view(), s);
    EXPECT_EQ(code, c.code) << c.name;
    ASSERT_FALSE(s.reports.empty()) << c.name;
    // A failure is always closed by the failure report. When the last report itself throws, the
    // picture is already delivered: the code stays 0 and 100 remains the last entry.
    EXPECT_EQ(s.reports.back(), c.code ? pslStream::kProgressFailed : 100) << c.name;
    if (c.code && c.throwAt > 0) {
      // Nothing after the throwing report but the last one.
      EXPECT_EQ(s.reports[s.reports.size() - 2], c.throwAt) << c.name;
    }
  }
}

TEST(SdkDevelop, MissingDataFailsWithAPsCException) {
  const struct {
    const char* name;
    // One of the two is left out and the other kept, so the cases also show that a road does not
    // fall back on the other road's data.
    bool raw, jpeg;
    uint32_t request;
    uint32_t code;
  } cases[] = {
      {"no JPEG, view road", true, false, pslImageStream::kPixels, kPsNoView},
      {"no raw, raw road", false, true, pslImageStream::kPixels | pslImageStream::kRaw,
       kPsDevelopFailed},
  };
  for (const auto& c : cases) {
    CrwSpec spec = SmallSpec();
    spec.withRaw = c.raw;
    spec.withJpeg = c.jpeg;
    Picture pic(spec);
    RecordingStream s;
    s.SetRequestFlags(c.request);
    uint32_t code = DevelopCode(pic.view(), s);
    EXPECT_EQ(code, c.code) << c.name;
    ASSERT_FALSE(s.reports.empty());
    // The start is reported before the missing data is noticed, so a host sees a beginning and an
    // end even here.
    EXPECT_EQ(s.reports.front(), 0) << c.name;
    EXPECT_EQ(s.reports.back(), pslStream::kProgressFailed) << c.name;
  }
}

// A file whose records claim a 65535 x 65535 picture and a 32767 x 32767
// sensor over a few bytes of raw data.
std::vector<uint8_t> AbsurdSizes() {
  CrwSpec spec = SmallSpec();
  // This small file is made only for its JPEG, which is sound; the records around it are written
  // by hand below.
  spec.withRaw = false;
  std::vector<uint8_t> small = GenerateCrw(spec);
  CrwProperties p = ReadCrwProperties(ByteView(small.data(), small.size()));
  const ByteView::Order order = ByteView::Order::Little;
  CiffHeapWriter exif(order);
  exif.AddData(ciff::kMakeModel, exif.Bytes().text("Canon").text("Canon Test Camera").bytes());
  CiffBytes sensor = exif.Bytes();
  // These fields are signed 16-bit numbers, so 32767 is the largest sensor side they can claim,
  // whereas the image record below has 32-bit fields and can say 65535.
  for (int16_t v : {34, 32767, 32767, 0, 0, 0, 0, 32766, 32766}) sensor.i16(v);
  exif.AddData(ciff::kSensorInfo, sensor.bytes());
  CiffHeapWriter props(order);
  props.AddData(ciff::kImageInfo, props.Bytes().u32(65535).u32(65535).f32(1).u32(0).bytes());
  // The heaps are built from the inside out: each is filled before it is added to the one that
  // holds it.
  props.AddHeap(ciff::kExifInformation, exif);
  CiffHeapWriter root(order);
  // 4096 bytes stand against more than a billion claimed photosites, and the claimed picture would
  // need 65535 * 65535 * 3, nearly 12.9 billion bytes, which no 32-bit size can hold.
  root.AddData(ciff::kRawData, std::vector<uint8_t>(4096, 0x55));
  root.AddData(ciff::kJpeg, std::vector<uint8_t>(p.jpeg.data(), p.jpeg.data() + p.jpeg.size()));
  root.AddHeap(ciff::kImageProps, props);
  return BuildCiffFile(root);
}

TEST(SdkDevelop, AbsurdSizesFailWithoutAllocating) {
  ScratchFolder folder("absurd");
  WriteBytes(folder.path() / "p.crw", AbsurdSizes());
  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  ASSERT_EQ(pictures.Count(), 1u);
  psFullViewFile& view = pictures.First().FullViewFiles().At(0);
  // The cast compares the low sixteen bits, so the check holds for a signed field too, where 65535
  // would read as -1.
  EXPECT_EQ(uint16_t(view.GetFullViewProps().width), 65535);
  // The view road must fail as well, although its JPEG is sound: the claimed size alone rules the
  // picture out.
  for (uint32_t request : {uint32_t(pslImageStream::kPixels),
                           uint32_t(pslImageStream::kPixels | pslImageStream::kRaw)}) {
    RecordingStream s;
    s.SetRequestFlags(request);
    uint32_t code = DevelopCode(view, s);
    EXPECT_EQ(code, kPsDevelopFailed) << "request " << request;
    EXPECT_EQ(s.Length(), 0u);
  }
}

// Read from its file, a picture leaves its raw record there and reads it in
// pieces; from bytes held in memory it reads nothing. Both give the same
// picture, or the same failure, sound or damaged alike.
TEST(SdkDevelop, FileAndHeldBytesDevelopAlike) {
  struct Outcome {
    uint32_t code = 0;
    std::vector<uint8_t> rgb;
  };
  // Develops the first picture on the raw road and keeps the code and whatever bytes reached the
  // stream. DevelopCode already catches what Develop throws; the catch here takes a psCException
  // from reaching the picture at all, so that such a failure can be compared too.
  auto develop = [](psPictureArray& pictures) {
    Outcome o;
    try {
      RecordingStream s;
      s.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
      o.code = DevelopCode(pictures.First().FullViewFiles().At(0), s);
      o.rgb.assign(s.Data(), s.Data() + s.Length());
    } catch (const psCException& e) {
      o.code = e.Code();
    }
    return o;
  };
  enum class Harm { None, Bytes, RecordPastTheHeap, TableLost };
  const struct {
    const char* name;
    const char* model;
    Harm harm;
  } cases[] = {
      {"generic", nullptr, Harm::None},
      {"generic, raw bytes damaged", nullptr, Harm::Bytes},
      {"generic, raw record past the heap", nullptr, Harm::RecordPastTheHeap},
      {"generic, root table lost", nullptr, Harm::TableLost},
      {"packed ten-bit", "Canon PowerShot A5", Harm::None},
      {"packed ten-bit, damaged", "Canon PowerShot A5", Harm::Bytes},
      {"low bits", "Canon EOS D30", Harm::None},
  };
  for (const auto& c : cases) {
    CrwSpec spec = SmallSpec();
    if (c.model) {
      spec.model = c.model;
      // The size of 96 x 64 belongs to the unknown camera; a model from the table is generated
      // without it.
      spec.width = spec.height = 0;
    }
    std::vector<uint8_t> file = GenerateCrw(spec);
    const CrwProperties p = ReadCrwProperties(ByteView(file.data(), file.size()));
    // The raw record is a view into the file's bytes, so the difference of the pointers is its
    // offset. It is taken before any harm is done.
    const size_t rawAt = size_t(p.raw.data() - file.data()), rawSize = p.raw.size();
    switch (c.harm) {
      case Harm::None:
        break;
      case Harm::Bytes:
        // Flips bits at each third of the record: with 9000 bytes at 3000 and 6000, and with 9001
        // also at 9000. The XOR with a nonzero value changes the byte in every case. The record
        // must have at least three bytes, or the step would be 0.
        for (size_t at = rawSize / 3; at < rawSize; at += rawSize / 3) file[rawAt + at] ^= 0x5a;
        break;
      case Harm::RecordPastTheHeap:
        // The raw record's length in the root table, found by its value.
        for (size_t i = file.size() - 10; i-- > rawAt + rawSize;)
          if (file[i] == 0x05 && file[i + 1] == 0x20 &&
              uint32_t(file[i + 2] | file[i + 3] << 8 | file[i + 4] << 16 |
                       uint32_t(file[i + 5]) << 24) == rawSize) {
            // Sets the length's highest byte: 0x00001800 becomes 0x7f001800, about two billion
            // bytes and far past the end of the heap.
            file[i + 5] = 0x7f;
            break;
          }
        break;
      case Harm::TableLost:
        // The last four bytes of a CIFF heap say where its table starts; with two of them gone,
        // the reader takes the wrong four.
        file.resize(file.size() - 2);
        break;
    }
    ScratchFolder folder("alike");
    WriteBytes(folder.path() / "p.crw", file);
    psPictureArray collected(psHost(), folder.str().c_str(), 1);
    // Given the same bytes in memory under the same name, so the two arrays differ only in where
    // they read from.
    psPictureArray held(psHost(), folder.str().c_str(), 1, "p.crw", file.data(), file.size());
    const Outcome a = develop(collected), b = develop(held);
    EXPECT_EQ(a.code, b.code) << c.name;
    // Compared as one truth value, so a failure prints the two sizes instead of two whole
    // pictures.
    EXPECT_TRUE(a.rgb == b.rgb) << c.name << ": " << a.rgb.size() << " and " << b.rgb.size()
                                << " bytes";
    // Keeps the comparison from passing because both sides fail: damaged raw bytes must still
    // develop, while a lost record or table must not.
    EXPECT_EQ(a.code == 0, c.harm == Harm::None || c.harm == Harm::Bytes) << c.name;
  }
}

TEST(SdkDevelop, KnownCameraDevelopsAtItsFullSize) {
  CrwSpec spec;
  spec.model = "Canon PowerShot G2";
  Picture pic(spec, "g2");
  const psFullViewProps& props = pic.view().GetFullViewProps();
  EXPECT_STREQ(props.model, "Canon PowerShot G2");
  RecordingStream raw;
  raw.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
  pic.view().Develop(raw);
  ASSERT_EQ(raw.Length(), uint32_t(props.width) * props.height * 3);
  RecordingStream view;
  view.SetRequestFlags(pslImageStream::kPixels);
  pic.view().Develop(view);
  std::vector<uint8_t> a(raw.Data(), raw.Data() + raw.Length()),
      b(view.Data(), view.Data() + view.Length());
  // The limit is wider than the 20 of the small picture, whose spec asks for a view as sharp as
  // the raw data; this one does not.
  EXPECT_LT(MeanDifference(a, b), 40.0);
}

TEST(SdkDevelop, FourColourCamerasDevelopTheScene) {
  // Their files carry the as-shot levels per colour index (0x102C or 0x10A9); a
  // level read into the wrong colour would tint the whole picture.
  for (const CameraModel* camera : FourColourModels()) {
    const char* model = camera->name;
    SCOPED_TRACE(model);
    CrwSpec spec;
    spec.model = model;
    spec.withJpeg = false;
    Picture pic(spec, "cmyg");
    const psFullViewProps& props = pic.view().GetFullViewProps();
    RecordingStream raw;
    raw.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
    pic.view().Develop(raw);
    ExpectWellFormed(raw.reports, 100);
    ASSERT_EQ(raw.Length(), uint32_t(props.width) * props.height * 3);
    const CameraModel& m = *camera;
    // The generated scene covers the camera's whole developed area, but Develop delivers only the
    // recorded frame at its centre. Cutting the scene the same way makes equal coordinates mean
    // the same pixel.
    const crwprocess::SyntheticScene scene =
        SceneInFrame(m.crop.width, m.crop.height, props.width, props.height);
    // The limit for the whole picture is low because fine lines and edges leave false colours.
    // With a peak of 255, 15.5 dB is a root mean square error of about 43 levels, while the 31 dB
    // asked of the smooth regions is about 7.
    EXPECT_GT(crwprocess::Psnr(raw.Data(), scene.rgb.data(), props.width, 0, 0, props.width,
                               props.height),
              15.5);
    for (const auto& r : scene.regions) {
      if (!r.smooth) continue;
      EXPECT_GT(crwprocess::Psnr(raw.Data(), scene.rgb.data(), props.width, r.left, r.top, r.width,
                                 r.height),
                31.0)
          << r.name << " at " << r.left << "," << r.top;
    }
  }
}

TEST(SdkDevelop, FourColourCamerasUseTheirAsShotLevels) {
  // The cyan level doubled in the file: greys come out cyan (green and blue above
  // red), whichever record holds the levels; yellow in its slot would give red
  // and green above blue.
  for (const char* model : {"PowerShot A50", "PowerShot G1"}) {
    SCOPED_TRACE(model);
    // Both names must be in the camera table, as the pointer is dereferenced at once.
    const CameraModel& m = *FindCameraModel(model);
    CrwSpec spec;
    spec.model = model;
    spec.withJpeg = false;
    // Slots R, G, G, B hold colour indices 0 (G), 1 (M), 3 (Y), 2 (C).
    const int slotColour[4] = {0, 1, 3, 2};
    // Writes the camera's daylight levels in units of 1/1024, with slot 3, cyan, doubled: a level
    // of 1.5 becomes 1536, or 3072 in that slot.
    for (int slot = 0; slot < 4; ++slot)
      spec.whiteBalance[slot] =
          uint16_t(std::lround(m.daylightWb[slotColour[slot]] * 1024 * (slot == 3 ? 2 : 1)));
    Picture pic(spec, "cmyg_wb");
    const psFullViewProps& props = pic.view().GetFullViewProps();
    RecordingStream raw;
    raw.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
    pic.view().Develop(raw);
    const crwprocess::SyntheticScene scene =
        SceneInFrame(m.crop.width, m.crop.height, props.width, props.height);
    double sum[3] = {0, 0, 0};
    size_t count = 0;
    for (size_t i = 0; i + 2 < scene.rgb.size(); i += 3) {
      const uint8_t* s = &scene.rgb[i];
      // Takes only pixels that are exactly grey in the scene, so any tint in the result comes from
      // the levels: 128, 128, 128 counts, 128, 128, 130 does not. Very dark and very bright greys
      // are left out, where a tint would hardly show or could be clipped.
      if (s[0] != s[1] || s[1] != s[2] || s[0] < 60 || s[0] > 200) continue;  // mid greys
      for (int c = 0; c < 3; ++c) sum[c] += raw.Data()[i + c];
      ++count;
    }
    // Also keeps the divisions below from dividing by zero.
    ASSERT_GT(count, 1000u);
    EXPECT_GT(sum[1] / count, sum[0] / count + 10);
    // This is the check that tells cyan from yellow: with yellow raised instead, blue would lie
    // below red.
    EXPECT_GT(sum[2] / count, sum[0] / count + 10);
  }
}

TEST(SdkDevelop, FourColourDevelopmentEndsOnAThrowingProgress) {
  CrwSpec spec;
  spec.model = "PowerShot Pro70";
  spec.withJpeg = false;
  Picture pic(spec, "cmyg_cancel");
  RecordingStream s;
  s.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
  s.throwAt = 6 * DevelopProgress::kStep;  // about halfway, and one of the reports
  EXPECT_EQ(DevelopCode(pic.view(), s), kPsCancelled);
  ASSERT_GE(s.reports.size(), 2u);
  EXPECT_EQ(s.reports.back(), pslStream::kProgressFailed);
  // The throwing report is directly followed by the failure report, so the development went no
  // further after the cancellation.
  EXPECT_EQ(s.reports[s.reports.size() - 2], s.throwAt);
}

}  // namespace
