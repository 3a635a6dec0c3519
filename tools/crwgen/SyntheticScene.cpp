/*
 * Paints a test picture in four quadrants: colour patches top left, gradients top right, lines and
 * edges bottom left, text-like dots bottom right. The pixel buffer is sized first, then one
 * drawing function per quadrant writes into it through a shared canvas. Each function also records
 * named rectangles that tell whether the content there is smooth. Nothing depends on a clock or a
 * random source, so equal sizes give equal pictures.
 */
#include "tools/crwgen/SyntheticScene.h"

#include <algorithm>
#include <cmath>

namespace crwprocess {

namespace {
struct Rgb {
  uint8_t r, g, b;
};

// sRGB values of the 24 ColorChecker patches as commonly published (D65).
const Rgb kPatches[24] = {{115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},
                          {133, 128, 177}, {103, 189, 170}, {214, 126, 44},  {80, 91, 166},
                          {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
                          {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},
                          {187, 86, 149},  {8, 133, 161},   {243, 243, 242}, {200, 200, 200},
                          {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

const Rgb kGap = {40, 40, 40};
const Rgb kPaper = {232, 228, 214};
const Rgb kInk = {24, 24, 30};
const Rgb kWhite = {236, 236, 236};
const Rgb kBlack = {18, 18, 18};

struct Rect {
  uint32_t left, top, width, height;
};

// Holds a reference to the scene, which must outlive the canvas and have its buffer sized before
// the first Put.
class Canvas {
 public:
  Canvas(SyntheticScene& scene) : s_(scene) {}
  // The caller keeps x below the width and y below the height; the index is used as given.
  void Put(uint32_t x, uint32_t y, Rgb c) {
    uint8_t* p = &s_.rgb[(static_cast<size_t>(y) * s_.width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  void Fill(const Rect& r, Rgb c) {
    for (uint32_t y = r.top; y < r.top + r.height; ++y)
      for (uint32_t x = r.left; x < r.left + r.width; ++x) Put(x, y, c);
  }
  // Empty rectangles are dropped, so a tiny picture has fewer regions instead of regions without
  // pixels.
  void Region(const char* name, const Rect& r, bool smooth) {
    if (r.width > 0 && r.height > 0)
      s_.regions.push_back({name, r.left, r.top, r.width, r.height, smooth});
  }

 private:
  SyntheticScene& s_;
};

// Clamps to 0..1 and rounds to the nearest step: 0.5 becomes 127.5 and then 128.
uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

void DrawPatches(Canvas& canvas, const Rect& area) {
  canvas.Fill(area, kGap);
  // Whole-pixel cells in 6 columns and 4 rows. An area 100 wide has cells of 16, and the 4 columns
  // left over keep the gap colour.
  const uint32_t cellW = area.width / 6, cellH = area.height / 4;
  // The gap is taken off both sides of a cell: a cell 80 wide has gaps of 10 and a patch of 60, so
  // neighbouring patches stand 20 apart.
  const uint32_t gapW = cellW / 8, gapH = cellH / 8;
  for (uint32_t i = 0; i < 24; ++i) {
    const Rect patch = {area.left + (i % 6) * cellW + gapW, area.top + (i / 6) * cellH + gapH,
                        cellW - 2 * gapW, cellH - 2 * gapH};
    canvas.Fill(patch, kPatches[i]);
    // The interior, away from the patch's edges, is flat.
    const uint32_t insetW = std::min(patch.width / 2, 4u), insetH = std::min(patch.height / 2, 4u);
    // A patch 60 wide gives a region 52 wide. One 8 wide has nothing left after the inset, and
    // Region then leaves it out.
    canvas.Region("patch",
                  {patch.left + insetW, patch.top + insetH, patch.width - 2 * insetW,
                   patch.height - 2 * insetH},
                  true);
  }
}

void DrawGradients(Canvas& canvas, const Rect& area) {
  // The upper two thirds show hues and the rest a grey ramp: 300 rows split into 200 and 100.
  const uint32_t hueHeight = area.height * 2 / 3;
  const double pi = 3.14159265358979323846;
  for (uint32_t y = 0; y < area.height; ++y) {
    for (uint32_t x = 0; x < area.width; ++x) {
      // Runs from exactly 0 in the first column to exactly 1 in the last; a single column would
      // divide by zero, so it gets 0.
      const double u = area.width > 1 ? double(x) / (area.width - 1) : 0.0;
      if (y < hueHeight) {
        const double v = hueHeight > 1 ? double(y) / (hueHeight - 1) : 0.0;
        // Hue along x, saturation growing down, all channels smooth.
        double c[3];
        // Three cosines a third of a cycle apart. At u = 0 they give 1, 0.25 and 0.25, a red; at u
        // = 1 the cycle closes on the same hue.
        for (int k = 0; k < 3; ++k) c[k] = 0.5 + 0.5 * std::cos(2 * pi * (u - k / 3.0));
        Rgb px;
        // Each channel moves from a common grey of 0.55 (byte 140) in the top row to 90% of the
        // way to its hue in the bottom row. Red at u = 0 ends at 0.955, byte 244. Values stay
        // within 0.055 to 0.955, so nothing is clipped, which would put a kink in the gradient.
        px.r = ToByte(0.55 + v * 0.9 * (c[0] - 0.55));
        px.g = ToByte(0.55 + v * 0.9 * (c[1] - 0.55));
        px.b = ToByte(0.55 + v * 0.9 * (c[2] - 0.55));
        canvas.Put(area.left + x, area.top + y, px);
      } else {
        // The ramp depends on x alone, so its rows are identical, from black at the left to white
        // at the right.
        const uint8_t grey = ToByte(u);
        canvas.Put(area.left + x, area.top + y, {grey, grey, grey});
      }
    }
  }
  // Inset from the neighbouring content, which is not smooth.
  const uint32_t insetW = std::min(area.width / 2, 4u), insetH = std::min(hueHeight / 2, 4u);
  const uint32_t rampHeight = area.height - hueHeight, insetR = std::min(rampHeight / 2, 4u);
  canvas.Region(
      "hue gradient",
      {area.left + insetW, area.top + insetH, area.width - 2 * insetW, hueHeight - 2 * insetH},
      true);
  canvas.Region("grey ramp",
                {area.left + insetW, area.top + hueHeight + insetR, area.width - 2 * insetW,
                 rampHeight - 2 * insetR},
                true);
}

void DrawLinesAndEdges(Canvas& canvas, const Rect& area) {
  canvas.Fill(area, kWhite);
  const uint32_t third = area.width / 3;
  const Rect vertical = {area.left, area.top, third, area.height / 2};
  // Takes the odd row when the height is odd.
  const Rect horizontal = {area.left, area.top + area.height / 2, third,
                           area.height - area.height / 2};
  // Groups of dark lines 1, 2, 3 and 4 pixels wide with gaps as wide.
  for (uint32_t x = 0; x < vertical.width; ++x) {
    const uint32_t group = x / 24 % 4 + 1;
    // Lines fill the first 16 of 24 columns and the other 8 stay white, which separates the
    // groups. At width 3, columns 0-2, 6-8 and 12-14 are dark.
    if (x % 24 < 16 && (x % 24) / group % 2 == 0)
      for (uint32_t y = 0; y < vertical.height; ++y)
        canvas.Put(vertical.left + x, vertical.top + y, kBlack);
  }
  // The same pattern turned by 90 degrees, counted in rows.
  for (uint32_t y = 0; y < horizontal.height; ++y) {
    const uint32_t group = y / 24 % 4 + 1;
    if (y % 24 < 16 && (y % 24) / group % 2 == 0)
      for (uint32_t x = 0; x < horizontal.width; ++x)
        canvas.Put(horizontal.left + x, horizontal.top + y, kBlack);
  }
  canvas.Region("lines", {area.left, area.top, third, area.height}, false);

  // A dark half-plane with an edge 5 degrees off vertical, and a red disc on blue.
  const Rect slanted = {area.left + third, area.top, third, area.height};
  // The edge moves about 0.087 pixels to the right per row, so 100 rows below the middle it lies
  // some 8.7 pixels further right.
  const double slope = std::tan(5.0 * 3.14159265358979323846 / 180.0);
  for (uint32_t y = 0; y < slanted.height; ++y)
    for (uint32_t x = 0; x < slanted.width; ++x)
      if (x > slanted.width / 2 + slope * (double(y) - slanted.height / 2.0))
        canvas.Put(slanted.left + x, slanted.top + y, kBlack);
  // Takes the one or two columns left over when the width does not divide by three.
  const Rect discArea = {area.left + 2 * third, area.top, area.width - 2 * third, area.height};
  const double cx = discArea.width / 2.0, cy = discArea.height / 2.0;
  const double radius = std::min(cx, cy) * 0.8;
  for (uint32_t y = 0; y < discArea.height; ++y)
    for (uint32_t x = 0; x < discArea.width; ++x) {
      // Measured from the pixel's centre, hence the half, which keeps the disc symmetrical about
      // the middle of its area.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const bool inside = dx * dx + dy * dy < radius * radius;
      canvas.Put(discArea.left + x, discArea.top + y, inside ? Rgb{200, 32, 36} : Rgb{40, 70, 170});
    }
  canvas.Region("edges", {slanted.left, slanted.top, area.width - third, area.height}, false);
}

// Glyph cells of 5 x 7 dots chosen by a hash, so that rows of them look like print.
bool GlyphDot(uint32_t glyph, uint32_t dx, uint32_t dy) {
  // Unsigned products wrap at 32 bits by definition, so a glyph number gives the same dots on
  // every platform.
  uint32_t h = glyph * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  // Bits run from 0 to 34. Dot (2, 6) is bit 32, which reads bit 0 of the second word.
  const uint32_t bit = dy * 5 + dx;  // 35 dots, from two words of hash
  const uint32_t word = bit < 32 ? h : (h * 3266489917u) ^ (h >> 7);
  return (word >> (bit & 31)) & 1;
}

void DrawText(Canvas& canvas, const Rect& area) {
  const uint32_t half = area.height / 2;
  const struct {
    Rect rect;
    uint32_t dot;
    Rgb ink, paper;
  } blocks[2] = {{{area.left, area.top, area.width, half}, 1, kInk, kPaper},
                 {{area.left, area.top + half, area.width, area.height - half},
                  2,
                  {30, 40, 150},
                  {240, 220, 80}}};
  for (const auto& block : blocks) {
    canvas.Fill(block.rect, block.paper);
    // A cell is one dot wider and two dots taller than its glyph; at dot size 2 it measures 12 x
    // 18 pixels.
    const uint32_t cellW = 6 * block.dot, cellH = 9 * block.dot;
    for (uint32_t y = 0; y < block.rect.height; ++y)
      for (uint32_t x = 0; x < block.rect.width; ++x) {
        const uint32_t cx = x / cellW, cy = y / cellH;
        const uint32_t dx = x % cellW / block.dot, dy = y % cellH / block.dot;
        // Every eighth cell stays empty, which makes words of seven letters.
        if (dx >= 5 || dy >= 7 || cx % 8 == 7) continue;  // letter and word spacing
        // The factor keeps text rows apart as long as a row has no more than 4099 cells. Both
        // blocks count from zero, so they begin with the same glyphs, the second at twice the
        // size.
        if (GlyphDot(cy * 4099 + cx, dx, dy))
          canvas.Put(block.rect.left + x, block.rect.top + y, block.ink);
      }
  }
  canvas.Region("text", area, false);
}
}  // namespace

SyntheticScene MakeSyntheticScene(uint32_t width, uint32_t height) {
  SyntheticScene scene;
  scene.width = width;
  scene.height = height;
  scene.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  Canvas canvas(scene);
  // The right and bottom quadrants take the odd pixel: a width of 101 splits into 50 and 51.
  // Together the quadrants cover the picture.
  const uint32_t halfW = width / 2, halfH = height / 2;
  DrawPatches(canvas, {0, 0, halfW, halfH});
  DrawGradients(canvas, {halfW, 0, width - halfW, halfH});
  DrawLinesAndEdges(canvas, {0, halfH, halfW, height - halfH});
  DrawText(canvas, {halfW, halfH, width - halfW, height - halfH});
  return scene;
}

}  // namespace crwprocess
