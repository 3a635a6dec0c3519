/*
 * Decodes pages of an image through a plug-in and keeps the results per page. Open hands the data
 * to a decoder and reads the image and first page information; Decode wraps a whole run between
 * Open and Close. The entries in pages_ outlive Close, so sizes and decoded results can be asked
 * for while the file is closed. The size getters open the file once by themselves if nothing has
 * opened it yet.
 */
#include "imagelib/ImageSource.h"

#include <cstring>

#include "imagelib/FitSize.h"
#include "imagelib/PageDecoder.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/PlugInManager.h"

ImageSource::ImageSource(const char* fileName, PlugInManager* manager)
    : data_(new FileDataSource(fileName)), manager_(manager) {}

ImageSource::ImageSource(const char* fileName, const uint8_t* bytes, uint32_t size,
                         PlugInManager* manager)
    : data_(new FileDataSource(fileName, bytes, size)), manager_(manager) {}

ImageSource::~ImageSource() { Close(); }

int32_t ImageSource::ReadCallback(void* context, uint32_t wanted, uint32_t* available) {
  DataSource* source = static_cast<DataSource*>(context);
  const bool ok = source->EnsureAvailable(wanted);
  if (available) *available = source->available();
  return ok ? 1 : 0;
}

int32_t ImageSource::Open() {
  if (image_ || !data_ || !manager_) return kBusy;
  // Cleared before anything can fail, so that LoadInfoOnce does not retry a file that would not
  // open.
  neverOpened_ = false;
  if (!data_->Open()) return kNoData;
  int32_t temporary = 0;
  const char* name = data_->GetName(&temporary);
  // open_ is a member, so the pointer given to the decoder remains valid after Open returns.
  std::memset(&open_, 0, sizeof(open_));
  open_.flags = temporary ? 1 : 0;
  open_.fileName = name;
  open_.data = data_->view();
  open_.dataSize = data_->size();
  open_.readCallback = &ReadCallback;
  // Converted to DataSource before it becomes a void pointer, because ReadCallback casts back to
  // that type and a base's address may differ from the derived object's.
  open_.callbackContext = static_cast<DataSource*>(data_.get());
  IdpImage* image = nullptr;
  ID_PlugIn* decoder = manager_->OpenImageWithDecoders(&open_, decoder_, &image);
  if (!decoder || !image) {
    data_->Close();
    return kNoDecoder;
  }
  decoder_ = decoder;
  image_ = image;
  IdpImageInfo info;
  std::memset(&info, 0, sizeof(info));
  const uint32_t oldPages = info_.pageCount;
  const int32_t r = decoder_->GetImageInfo(image_, &info);
  // The image is still open on this path, so the caller has to call Close after a failure too.
  if (r < 0) return r;
  info_ = info;
  // Reopening does not lower a page count that an earlier open reported or page reading
  // discovered.
  if (oldPages > info_.pageCount) info_.pageCount = oldPages;
  // The result is ignored: Open succeeds even when the first page's information cannot be read.
  ReadPageInfoUpTo(0);
  return 0;
}

// The order matters: the page decoder was built on decoder_ and image_ and goes first, and the
// image is closed before the data it was opened on. decoder_ and pages_ are kept for later calls.
void ImageSource::Close() {
  pageDecoder_.reset();
  if (decoder_ && image_) decoder_->CloseImage(image_);
  image_ = nullptr;
  if (data_) data_->Close();
}

// Appends entries in page order without gaps, so the size of pages_ is the next page to ask for.
// With two entries, a request for page 4 reads 2, 3 and 4; a page already known costs no plug-in
// call. Entries are held by pointer, so growth does not move them.
int32_t ImageSource::ReadPageInfoUpTo(int32_t page) {
  if (!decoder_ || !image_) return kBusy;
  while (int32_t(pages_.size()) < page + 1) {
    IdpPageInfo info;
    std::memset(&info, 0, sizeof(info));
    const int32_t r = decoder_->GetPageInfo(image_, int32_t(pages_.size()), &info);
    if (r < 0) return r;
    std::unique_ptr<PageEntry> entry(new PageEntry());
    entry->info = info;
    pages_.push_back(std::move(entry));
    if (info_.pageCount < pages_.size()) info_.pageCount = uint32_t(pages_.size());
  }
  return 0;
}

// Opens and closes the file for its information, at most once; the outcome is left in status_.
void ImageSource::LoadInfoOnce() {
  if (!neverOpened_ || image_) return;
  const int32_t r = Open();
  Close();
  status_ = r;
}

PageEntry* ImageSource::Entry(int32_t page) {
  // -1 stands for the current page.
  if (page == -1) page = currentPage_;
  if (page < 0 || size_t(page) >= pages_.size()) return nullptr;
  return pages_[size_t(page)].get();
}

int32_t ImageSource::GetPageWidth(int32_t page) {
  LoadInfoOnce();
  const PageEntry* e = Entry(page);
  if (!e) return 0;
  // Once decoded, the page reports the size it was produced at; before that, or after ReleasePage,
  // the size the file states.
  return (e->flags & PageEntry::kDecoded) ? e->width : int32_t(e->info.width);
}

int32_t ImageSource::GetPageHeight(int32_t page) {
  LoadInfoOnce();
  const PageEntry* e = Entry(page);
  if (!e) return 0;
  return (e->flags & PageEntry::kDecoded) ? e->height : int32_t(e->info.height);
}

int32_t ImageSource::GetPageInfoWidth(int32_t page) {
  LoadInfoOnce();
  const PageEntry* e = Entry(page);
  return e ? int32_t(e->info.width) : 0;
}

int32_t ImageSource::GetPageInfoHeight(int32_t page) {
  LoadInfoOnce();
  const PageEntry* e = Entry(page);
  return e ? int32_t(e->info.height) : 0;
}

HBITMAP ImageSource::GetPageBitmap(int32_t page) {
  const PageEntry* e = Entry(page);
  // The entry keeps ownership, so the handle is good until the page is released or decoded again.
  return e ? e->bitmap.get() : nullptr;
}

HENHMETAFILE ImageSource::GetPageMetafile(int32_t page) {
  const PageEntry* e = Entry(page);
  return e ? e->metafile.get() : nullptr;
}

std::unique_ptr<Dib> ImageSource::TakePageDib(int32_t page) {
  PageEntry* e = Entry(page);
  // Moves the Dib out, so a second call for the same page gives null.
  return e ? std::move(e->dib) : nullptr;
}

void ImageSource::ReleasePage(int32_t page) {
  PageEntry* e = Entry(page);
  if (!e) return;
  e->dib.reset();
  e->bitmap.reset();
  e->palette.reset();
  e->metafile.reset();
  e->flags &= ~uint32_t(PageEntry::kDecoded | PageEntry::kOwnsBitmap | PageEntry::kOwnsMetafile |
                        PageEntry::kOwnsPalette);
}

int ImageSource::Decode(const DecodeParams& params) {
  // pageDecoder_ is set for the length of a run, so a nested call is turned away here.
  if (pageDecoder_) return 0;
  const int32_t first = params.allPages ? 0 : currentPage_;
  const int32_t last = params.allPages ? int32_t(info_.pageCount) - 1 : currentPage_;
  for (int32_t p = first; p <= last; ++p) ReleasePage(p);
  status_ = 0;
  decodeTime_ = 0;
  const DWORD started = GetTickCount();
  const int32_t opened = Open();
  if (opened < 0) {
    status_ = opened;
    Close();
    return 0;
  }
  pageDecoder_.reset(new PageDecoder(decoder_, image_));
  int32_t r = ReadPageInfoUpTo(first);
  if (r < 0) status_ = r;
  // Leaves through the breaks inside; the condition skips it altogether if the first page's
  // information could not be read.
  for (int32_t p = first; status_ >= 0; ++p) {
    PageEntry* e = Entry(p);
    if (!e) {
      status_ = kFailed;
      break;
    }
    const FittedSize fitted =
        FitSize(params.maxWidth, params.maxHeight, int32_t(e->info.width), int32_t(e->info.height));
    PageRequest request;
    request.page = p;
    request.width = fitted.width;
    request.height = fitted.height;
    request.bits = params.bits;
    request.method = params.method;
    request.gamma = params.gamma;
    request.flags =
        (params.topDown ? PageRequest::kTopDown : 0) |
        (params.alwaysReduceColours && params.bits == 8 ? PageRequest::kAlwaysReduce : 0) |
        (params.rasterise ? PageRequest::kRasterise : 0) |
        (params.pointSample ? PageRequest::kPointSample : 0) |
        (params.keepDib ? PageRequest::kKeepDib : 0);
    request.passThrough[0] = params.passThrough[0];
    request.passThrough[1] = params.passThrough[1];
    status_ = pageDecoder_->Run(request);

    // Whatever Run produced is taken over even when it failed; status_ is looked at afterwards.
    e->flags |= PageEntry::kDecoded;
    e->bitmap.reset(pageDecoder_->TakeBitmap(true));
    e->palette.reset(pageDecoder_->TakePalette(true));
    e->metafile.reset(pageDecoder_->TakeMetafile(true));
    if (e->bitmap) e->flags |= PageEntry::kOwnsBitmap;
    if (e->palette) e->flags |= PageEntry::kOwnsPalette;
    if (e->metafile) e->flags |= PageEntry::kOwnsMetafile;
    e->dib = pageDecoder_->TakeDib();
    DIBSECTION ds;
    if (e->dib) {
      e->width = int32_t(e->dib->width());
      e->height = int32_t(e->dib->height());
      e->bitCount = int32_t(e->dib->bitCount());
    } else if (e->bitmap && GetObjectA(e->bitmap.get(), sizeof(ds), &ds) == int(sizeof(ds))) {
      e->width = ds.dsBmih.biWidth;
      // A top-down section has a negative height.
      e->height = ds.dsBmih.biHeight < 0 ? -ds.dsBmih.biHeight : ds.dsBmih.biHeight;
      e->bitCount = ds.dsBmih.biBitCount;
    } else {
      e->width = fitted.width;
      e->height = fitted.height;
      e->bitCount = 24;
    }
    if (status_ < 0 || !params.allPages || !(info_.flags & 3)) break;
    r = ReadPageInfoUpTo(p + 1);
    if (r < 0) {
      status_ = r;
      break;
    }
  }
  pageDecoder_.reset();
  Close();
  // A run over all pages goes on until a page is refused, so IDP_BAD_PAGE is its normal end.
  if (status_ == IDP_BAD_PAGE && params.allPages) status_ = 0;
  // Unsigned subtraction gives the right time even if the tick count wraps in between.
  decodeTime_ = GetTickCount() - started;
  return status_ == 0 ? 1 : 0;
}
