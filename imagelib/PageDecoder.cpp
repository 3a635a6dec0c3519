/*
 * Drives one page through the plug-in and turns its answer into a DIB section with a palette, a
 * kept Dib or a metafile. Run stores the request in a member, which ReadPageInfo and Finish read
 * later, and takes over the handles the plug-in returns. If only a metafile came back and the
 * request allows it, Rasterise plays it into a packed 24-bit block. Either kind of block becomes a
 * Dib, and Finish shrinks it, cuts its depth and applies gamma. Results stay in members until a
 * Take call fetches them.
 */
#include "imagelib/PageDecoder.h"

#include <cstring>

#include "imagelib/ColourReducer.h"
#include "imagelib/DibGdi.h"
#include "imagelib/PackedDib.h"
#include "imagelib/Resize.h"
#include "pluginmgr/ID_PlugIn.h"
#include "util/DeviceContext.h"
#include "util/UniqueHGlobal.h"

namespace {
constexpr int32_t kFailed = -1;
constexpr uint32_t kRasterLimit = 1280;

}  // namespace

PageDecoder::~PageDecoder() {
  if (progressiveStarted_ && plugIn_) plugIn_->PageDecodeStop(image_);
}

int32_t PageDecoder::ReadPageInfo(IdpPageInfo* info) {
  // Cleared first, so that a field the plug-in leaves alone reads as 0 in Finish's size test.
  std::memset(info, 0, sizeof(*info));
  return plugIn_->GetPageInfo(image_, request_.page, info);
}

HGLOBAL PageDecoder::Rasterise(uint32_t wantedWidth, uint32_t wantedHeight, bool topDown) const {
  // Four times the wanted size for smooth edges once reduced, within 1280 pixels.
  volatile float w = 4.0f * float(wantedWidth), h = 4.0f * float(wantedHeight);
  // volatile sends each intermediate value through a float in memory, so extra register precision
  // cannot shift the rounded size. Wanted 400 x 200 gives 1600 x 800, then s = 0.8 and a raster of
  // 1280 x 640.
  volatile float s = 1.0f;
  if (float(kRasterLimit) / w < s) s = float(kRasterLimit) / w;
  if (float(kRasterLimit) / h < s) s = float(kRasterLimit) / h;
  const int32_t width = int32_t(w * s + 0.5f), height = int32_t(h * s + 0.5f);
  // Catches a wanted side of 0, and very thin shapes: 10000 x 1 gives s = 0.032 and a height of
  // int(0.128 + 0.5) = 0.
  if (width < 1 || height < 1) return nullptr;
  const size_t stride = DibStride(24, uint32_t(width));
  // The 44 bytes cover a BITMAPINFO, which has one colour entry after its 40-byte header. The
  // pixels are later copied to offset 40, where a 24-bit packed DIB has them, so the last four
  // bytes stay spare.
  UniqueHGlobal block(GlobalAlloc(0, 44 + size_t(height) * stride));
  if (!block) return nullptr;
  HGlobalLock lock(block.get());
  if (!lock) return nullptr;
  BITMAPINFOHEADER* header = lock.get<BITMAPINFOHEADER>();
  std::memset(header, 0, 44);
  header->biSize = 40;
  header->biWidth = width;
  header->biHeight = topDown ? -height : height;
  header->biPlanes = 1;
  header->biBitCount = 24;

  ScreenDc screen;
  void* bits = nullptr;
  UniqueBitmap section(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!section || !bits) return nullptr;
  {
    MemoryDc memory(screen.get());
    if (!memory.get()) return nullptr;
    HGDIOBJ old = SelectObject(memory.get(), section.get());
    RECT rect = {0, 0, width, height};
    UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(GetSysColor(COLOR_WINDOW)));
    FillRect(memory.get(), &rect, brush.get());
    PlayEnhMetaFile(memory.get(), metafile_.get(), &rect);
    // GDI may batch drawing calls; the flush makes sure they have reached the section before its
    // bits are read directly. The old bitmap then goes back because a bitmap still selected into a
    // DC cannot be deleted.
    GdiFlush();
    SelectObject(memory.get(), old);
  }
  std::memcpy(reinterpret_cast<uint8_t*>(header) + 40, bits, size_t(height) * stride);
  return block.release();
}

int32_t PageDecoder::Run(const PageRequest& request) {
  request_ = request;
  IdpDecodeRequest ask;
  std::memset(&ask, 0, sizeof(ask));
  ask.page = uint32_t(request.page);
  ask.wantedWidth = uint32_t(request.width);
  ask.wantedHeight = uint32_t(request.height);
  ask.one = 1;
  ask.callerParams[0] = uint32_t(request.passThrough[0]);
  ask.callerParams[1] = uint32_t(request.passThrough[1]);
  IdpDecodeResult result;
  std::memset(&result, 0, sizeof(result));
  const int32_t status = plugIn_->PageDecode(image_, &ask, &result);

  UniqueHGlobal packed(reinterpret_cast<HGLOBAL>(uintptr_t(result.bitmap)));
  // An answer with neither handle fails whatever status says. Otherwise status is carried through
  // to the return value unless a later step fails.
  if (!packed && !result.metafile) return kFailed;
  if (result.metafile) metafile_.reset(reinterpret_cast<HENHMETAFILE>(uintptr_t(result.metafile)));
  if (!packed && (request.flags & PageRequest::kRasterise)) {
    IdpPageInfo info;
    const int32_t r = ReadPageInfo(&info);
    if (r != 0) return r;
    packed.reset(Rasterise(uint32_t(request.width), uint32_t(request.height),
                           (request.flags & PageRequest::kTopDown) != 0));
  }
  // Only a metafile is held here, because rasterising was not asked for or gave no block; the
  // caller can still take it.
  if (!packed) return status;

  std::unique_ptr<Dib> dib = DibFromPackedDib(packed.release());
  if (!dib) return kFailed;
  IdpPageInfo info;
  const int32_t r = ReadPageInfo(&info);
  if (r != 0) return r;
  return Finish(std::move(dib), info, status);
}

int32_t PageDecoder::Finish(std::unique_ptr<Dib> dib, const IdpPageInfo& info, int32_t status) {
  const uint32_t wantedW = uint32_t(request_.width), wantedH = uint32_t(request_.height);
  // A wanted side of 0 means no resizing, and a Dib that already fits is not enlarged.
  if (wantedW && wantedH && (dib->width() > wantedW || dib->height() > wantedH)) {
    int method;
    if ((request_.flags & PageRequest::kPointSample) &&
        (dib->bitCount() > 8 || (dib->bitCount() == 8 && dib->IsGreyPalette()))) {
      // Point sampling is kept for deep or 8-bit grey pictures; others fall through to averaging.
      // That choice uses the page size the plug-in reports, not the Dib's: a 3200-wide page wanted
      // at 800 gives 4 and is sharpened, a 3000-wide one gives 3 and is not, if its height ratio
      // is also below 4.
      method = 3;
    } else if (info.width / wantedW >= 4 || info.height / wantedH >= 4) {
      method = 1;
    } else {
      method = 0;
    }
    dib = Resize(*dib, wantedW, wantedH, method);
    if (!dib) return kFailed;
  }
  const bool always = (request_.flags & PageRequest::kAlwaysReduce) != 0;
  const int method = always && request_.method == 3 ? 2 : request_.method;
  if (request_.bits < int32_t(dib->bitCount()) || always) {
    // Under kAlwaysReduce method 3 has already become 2, so 236 is used only when the depth really
    // has to drop.
    const uint32_t colours = request_.bits == 8 ? (method == 3 ? 236 : 240) : 0;
    dib = ReduceColours(*dib, method, request_.bits, colours);
    if (!dib) return kFailed;
  }
  if (request_.gamma != 1.0) dib->ApplyGamma(request_.gamma);
  if (request_.flags & PageRequest::kKeepDib) {
    dib_ = std::move(dib);
    return status;
  }
  bitmap_.reset(MakeDibSection(*dib));
  // A null palette does not fail the decode; the bitmap alone decides the result.
  palette_.reset(MakePalette(*dib, 1.0));
  return bitmap_ ? status : kFailed;
}
