// One decode of one page through a decoder plug-in: the plug-in's bitmap or
// metafile, rasterised, reduced to the wanted size and depth, gamma applied,
// and made into a DIB section with its palette.
#pragma once

#include <cstdint>
#include <memory>

#include "interface/IdpInterface.h"
#include "imagelib/DecodeParams.h"
#include "imagelib/Dib.h"
#include "imagelib/GdiOwners.h"

class ID_PlugIn;

class PageDecoder {
 public:
  PageDecoder(ID_PlugIn* plugIn, IdpImage* image) : plugIn_(plugIn), image_(image) {}
  ~PageDecoder();
  PageDecoder(const PageDecoder&) = delete;
  PageDecoder& operator=(const PageDecoder&) = delete;

  // 0 or a negative code.
  int32_t Run(const PageRequest& request);

  // With giveUp the page decoder no longer deletes the handle.
  HBITMAP TakeBitmap(bool giveUp) { return giveUp ? bitmap_.release() : bitmap_.get(); }
  HPALETTE TakePalette(bool giveUp) { return giveUp ? palette_.release() : palette_.get(); }
  HENHMETAFILE TakeMetafile(bool giveUp) { return giveUp ? metafile_.release() : metafile_.get(); }
  // The page as a Dib, when the request asked to keep it so.
  std::unique_ptr<Dib> TakeDib() { return std::move(dib_); }

 private:
  int32_t ReadPageInfo(IdpPageInfo* info);
  HGLOBAL Rasterise(uint32_t wantedWidth, uint32_t wantedHeight, bool topDown) const;
  int32_t Finish(std::unique_ptr<Dib> dib, const IdpPageInfo& info, int32_t status);

  ID_PlugIn* plugIn_;
  IdpImage* image_;
  PageRequest request_;
  UniqueBitmap bitmap_;
  UniquePalette palette_;
  UniqueEnhMetafile metafile_;
  std::unique_ptr<Dib> dib_;
  bool progressiveStarted_ = false;
};
