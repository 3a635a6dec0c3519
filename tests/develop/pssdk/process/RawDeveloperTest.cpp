/*
 * Runs the whole Bayer development on small frames held in memory and checks what a caller can
 * observe: which area comes out, how black and clipped values look, when progress and bands are
 * reported, and which parameters are refused. Most tests build a frame and a set of parameters
 * with the helpers, then develop through a view of the frame. The last tests compare complete
 * pictures byte for byte, between ways of asking for bands and against stored digests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tools/crwgen/MosaicScene.h"
#include "tools/crwgen/SyntheticScene.h"

using namespace crwprocess;

namespace {
// Owns the pixels, while View only borrows them. The frame must outlive the view, and its vector
// must not be resized while the view is in use.
struct Frame {
  uint32_t width, height;
  std::vector<uint16_t> pixels;
  RawFrameView View() const { return {pixels.data(), pixels.size(), width, height}; }
};

// The width is widened to size_t first so that the product is not computed in 32 bits.
Frame Uniform(uint32_t w, uint32_t h, uint16_t value) {
  return {w, h, std::vector<uint16_t>(size_t(w) * h, value)};
}

// Sets the crop, levels and white balance; the mosaic pattern and colour matrix keep the defaults
// of DevelopParams.
DevelopParams Visible(uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
  DevelopParams p;
  p.cropLeft = left;
  p.cropTop = top;
  p.cropWidth = w;
  p.cropHeight = h;
  p.black = 128;
  p.white = 4095;
  p.whiteBalance = {2.1, 1.0, 1.4};
  return p;
}

// Unrelated to std::exception, so catching it proves that the callback's own exception came
// through rather than one raised by the developer.
struct Stop {};
}  // namespace

TEST(RawDeveloper, OutputIsTheVisibleAreaTopToBottom) {
  // Top half of the visible area at white, bottom half at black.
  Frame frame = Uniform(70, 50, 128);
  const DevelopParams p = Visible(6, 4, 60, 40);
  // Frame rows 4 to 23 become picture rows 0 to 19 once the crop's top of 4 is taken off. The
  // samples in rows 5 and 35 lie far from the edge at row 20, where interpolation mixes both
  // halves.
  for (uint32_t y = 4; y < 24; ++y)
    for (uint32_t x = 0; x < 70; ++x) frame.pixels[y * 70 + x] = 4095;
  const std::vector<uint8_t> out = RawDeveloper(p).Develop(frame.View());
  ASSERT_EQ(out.size(), 60u * 40u * 3u);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[(5 * 60 + 30) * 3 + 1], 255);
  EXPECT_EQ(out[(35 * 60 + 30) * 3 + 1], 0);
  EXPECT_EQ(out.back(), 0);
}

TEST(RawDeveloper, BlackIsBlackAndSaturationIsNeutralWhite) {
  const struct {
    const char* what;
    uint16_t raw;
    uint8_t expected;
  } cases[] = {{"at black", 128, 0},
               {"below black", 3, 0},
               {"at white", 4095, 255},
               {"beyond white", 4500, 255}};
  for (const auto& c : cases) {
    DevelopParams p = Visible(0, 0, 32, 24);
    p.whiteBalance = {2.6, 1.0, 1.9};  // strong multipliers must not tint clipped areas
    const Frame frame = Uniform(32, 24, c.raw);
    const std::vector<uint8_t> out = RawDeveloper(p).Develop(frame.View());
    // Every byte is checked, so the picture's borders and corners must be as neutral as its
    // middle.
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], c.expected) << c.what << " at byte " << i;
  }
}

TEST(RawDeveloper, ProgressRunsOncePerPercent) {
  // The 2 x 2 picture has only four pixels and still must report all the values from 1 to 100, in
  // order and without repeats.
  for (const auto& size : {std::pair<uint32_t, uint32_t>{600, 400}, {20, 10}, {2, 2}}) {
    const Frame frame = Uniform(size.first, size.second, 1000);
    std::vector<unsigned> seen;
    RawDeveloper(Visible(0, 0, size.first, size.second)).Develop(frame.View(), [&](unsigned p) {
      seen.push_back(p);
    });
    ASSERT_EQ(seen.size(), 100u) << size.first << "x" << size.second;
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i + 1);
  }
}

TEST(RawDeveloper, ThrowingProgressEndsDevelopment) {
  const Frame frame = Uniform(600, 400, 1000);
  unsigned calls = 0;
  const RawDeveloper developer(Visible(0, 0, 600, 400));
  EXPECT_THROW(developer.Develop(frame.View(),
                                 [&](unsigned p) {
                                   ++calls;
                                   if (p == 37) throw Stop{};
                                 }),
               Stop);
  // Exactly 37 calls means that nothing is reported after the throw.
  EXPECT_EQ(calls, 37u);
}

TEST(RawDeveloper, RefusesParametersThatDoNotFit) {
  const Frame frame = Uniform(40, 30, 500);
  // Starts each case from parameters that fit the 40 x 30 frame (2 + 30 columns, 2 + 20 rows) and
  // applies one change, so the refusal can only come from that change. For example, cropLeft = 11
  // needs 11 + 30 = 41 columns.
  auto with = [](auto change) {
    DevelopParams p = Visible(2, 2, 30, 20);
    change(p);
    return p;
  };
  const struct {
    const char* what;
    DevelopParams params;
  } cases[] = {
      {"crop past the right edge", with([](DevelopParams& p) { p.cropLeft = 11; })},
      {"crop past the bottom", with([](DevelopParams& p) { p.cropHeight = 29; })},
      {"crop of one column", with([](DevelopParams& p) { p.cropWidth = 1; })},
      {"crop beyond any sensor", with([](DevelopParams& p) { p.cropWidth = kMaxVisibleSide + 1; })},
      {"white at black", with([](DevelopParams& p) { p.white = p.black; })},
      {"zero multiplier", with([](DevelopParams& p) { p.whiteBalance[2] = 0; })},
      {"two reds", with([](DevelopParams& p) { p.cfa[1][1] = kRed; })},
      {"greens in a row", with([](DevelopParams& p) {
         // The counts are right, two greens with one red and one blue, but the greens sit side by
         // side instead of on a diagonal.
         p.cfa[0][0] = kGreen;
         p.cfa[0][1] = kGreen;
         p.cfa[1][0] = kRed;
         p.cfa[1][1] = kBlue;
       })},
      {"colour index 3", with([](DevelopParams& p) { p.cfa[0][0] = 3; })},
  };
  // Construction and development are inside the same expectation, so either of them may be the one
  // that throws.
  for (const auto& c : cases)
    EXPECT_THROW(RawDeveloper(c.params).Develop(frame.View()), std::invalid_argument) << c.what;

  // The sizes claim 40 * 30 = 1200 pixels while the view offers 1199.
  const RawFrameView truncated = {frame.pixels.data(), frame.pixels.size() - 1, 40, 30};
  EXPECT_THROW(RawDeveloper(Visible(0, 0, 40, 30)).Develop(truncated), std::invalid_argument);
}

TEST(RawDeveloper, BandsAreThePictureTopToBottom) {
  // A frame with structure in every tile and a last band shorter than the others.
  const uint32_t w = 300, h = 290;
  Frame frame = Uniform(w + 8, h + 6, 0);
  // 7919 is odd, so any 4096 consecutive pixels take each value from 0 to 4095 once, some of them
  // below the black level of 128.
  for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint16_t((i * 7919) % 4096);
  const RawDeveloper developer(Visible(4, 2, w, h));
  const std::vector<uint8_t> whole = developer.Develop(frame.View());
  std::vector<uint8_t> banded;
  int next = 0;
  developer.Develop(frame.View(), [&](const uint8_t* rows, int first, int count) {
    // Each band must start where the previous one ended; together with the final check against h
    // this rules out gaps, overlaps and missing rows.
    EXPECT_EQ(next, first);
    next = first + count;
    banded.insert(banded.end(), rows, rows + size_t(count) * w * 3);
  });
  EXPECT_EQ(int(h), next);
  EXPECT_TRUE(whole == banded);
}

// The demosaicing runs on from one band into the next; a band asked for out of
// turn starts it afresh and must come out the same.
TEST(RawDeveloper, BandsOutOfTurnAreTheSameRows) {
  // Two full bands and a last one of 9 rows.
  const uint32_t w = 150, h = 2 * BayerTiles::kTileSize + 9;
  Frame frame = Uniform(w + 8, h + 6, 0);
  for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint16_t((i * 7919) % 4096);
  const DevelopParams p = Visible(4, 2, w, h);
  const std::vector<uint8_t> whole = RawDeveloper(p).Develop(frame.View());
  BayerTiles tiles(frame.View(), p);
  const size_t rowBytes = size_t(w) * 3;
  std::vector<uint8_t> out(whole.size());
  const DevelopProgress none;
  // The last band comes first, with nothing before it; going back to 0 breaks the sequence, and
  // the third call then follows on from the second.
  for (int top : {2 * BayerTiles::kTileSize, 0, BayerTiles::kTileSize}) {
    const int rows = std::min(BayerTiles::kTileSize, int(h) - top);
    ProgressMeter meter(none, uint64_t(w) * rows);
    // Each band is written at its own place in the full picture, so the order of the calls does
    // not affect the layout.
    tiles.DevelopRows(top, rows, out.data() + size_t(top) * rowBytes, rowBytes, meter);
  }
  EXPECT_TRUE(whole == out);
}

// The vector and the plain forms of the Bayer road must give the same bytes: both
// test builds (and the 32-bit one) check the same digests of a detailed scene.
TEST(RawDeveloper, SameBytesWithAndWithoutVectorCode) {
  // The digests depend on the scene generator and the mosaic synthesis as well as on the
  // developer. A deliberate change to the output of any of them needs new numbers here.
  const struct {
    const char* model;
    uint64_t digest;
  } cases[] = {{"EOS D30", 17031668069041535763ull},
               {"PowerShot S30", 7838674829137856523ull},
               {"PowerShot S40", 15342715421100501633ull},
               {"PowerShot G2", 13472167791147449230ull}};
  const uint32_t w = 203, h = 141;  // odd sizes: the vector loops' remainders run too
  const SyntheticScene scene = MakeSyntheticScene(w, h);
  for (const auto& c : cases) {
    // Only the size of the crop is replaced; its offset, the pattern, the levels and the colours
    // stay those of the model.
    DevelopParams p = DevelopParamsFor(*FindCameraModel(c.model));
    p.cropWidth = w;
    p.cropHeight = h;
    const CfaImage raw = SynthesizeRaw(scene.rgb.data(), p, p.cropLeft + w + 6, p.cropTop + h + 5);
    const std::vector<uint8_t> out =
        RawDeveloper(p).Develop({raw.pixels.data(), raw.pixels.size(), raw.width, raw.height});
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    // The multiplication is meant to wrap modulo 2^64, which unsigned arithmetic guarantees. The
    // byte goes in before the multiplication, and swapping the two steps would give other digests.
    for (uint8_t byte : out) digest = (digest ^ byte) * 1099511628211ull;
    EXPECT_EQ(c.digest, digest) << c.model;
  }
}
