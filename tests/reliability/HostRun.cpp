/*
 * Drives the plug-in through one whole image life and boils the results down to an Outcome that
 * can be compared or passed on as a line of text. RunOne first offers a big-endian file that must
 * be refused, then opens the sample, checks its information, digests the metadata and both
 * decodes, and closes the image. The first thing to go wrong is kept as the failure text, and an
 * empty text means success, so later steps test it before they run.
 */
#include "tests/reliability/HostRun.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/MetadataList.h"

// Distinct small files: sizes, byte orders, with and without preview, texts.
std::vector<Sample> Samples() {
  struct Variant {
    uint32_t width, height;
    bool jpeg, flash;
    const char* owner;
  };
  const Variant variants[] = {
      {192, 128, true, false, "Stress One"},   {160, 120, true, true, "Stress Two"},
      {128, 96, false, false, "Stress Three"}, {256, 128, true, false, "Stress Four"},
      {96, 64, true, true, "Stress Five"},     {224, 160, false, true, "Stress Six"},
  };
  std::vector<Sample> samples;
  for (const Variant& v : variants) {
    CrwSpec spec;
    spec.model = "Canon Stress Camera";
    spec.width = v.width;
    spec.height = v.height;
    spec.withJpeg = v.jpeg;
    spec.flash = v.flash;
    spec.owner = v.owner;
    // The preview is half the image's size, which RunOne relies on: for the 192x128 sample it
    // expects a 96-wide bitmap from the half-size decode.
    spec.jpegDivisor = 2;
    samples.push_back({v.owner, GenerateCrw(spec), v.width, v.height, v.jpeg});
  }
  return samples;
}

// FNV-1a, with the running hash passed in so that calls can be chained. A size of zero returns h
// unchanged and never touches data, which is how MetadataDigest gets its starting value.
uint64_t Fnv(const void* data, size_t size, uint64_t h) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

uint64_t MetadataDigest(IdpMetadataItem* list) {
  uint64_t h = Fnv(nullptr, 0);
  for (IdpMetadataItem* item = list; item; item = item->next) {
    h = Fnv(&item->tag, 8, h);
    // For text and rationals the value is an address, which may differ between runs, so what it
    // points at is hashed and never the address itself.
    const void* value = reinterpret_cast<const void*>(uintptr_t(item->value));
    if (item->type == kTiffAscii && value)
      h = Fnv(value, std::strlen(static_cast<const char*>(value)), h);
    // A rational is two 32-bit numbers, so a count of 3 hashes 24 bytes.
    if (item->type == kTiffRational && value) h = Fnv(value, 8 * item->count, h);
    if (item->type == kTiffShort) h = Fnv(&item->value, 4, h);
  }
  return h;
}

std::string Outcome::Text() const {
  char digests[64];
  // Three times 16 digits and a space make 51 characters, which fits the buffer. The failure goes
  // last because it may contain spaces itself.
  std::snprintf(digests, sizeof digests, "%016llx %016llx %016llx ", (unsigned long long)full,
                (unsigned long long)half, (unsigned long long)metadata);
  return digests + failure;
}

Outcome Outcome::FromText(const std::string& line) {
  Outcome o;
  unsigned long long full = 0, half = 0, metadata = 0;
  int used = 0;
  // %n stores how many characters were read and does not add to the returned count, so 3 means all
  // digests were there. For a line from Text() without a failure, used is 51, the line's length,
  // and substr gives an empty string.
  if (std::sscanf(line.c_str(), "%llx %llx %llx %n", &full, &half, &metadata, &used) < 3) {
    o.failure = "unreadable outcome";
    return o;
  }
  o.full = full;
  o.half = half;
  o.metadata = metadata;
  o.failure = line.substr(size_t(used));
  return o;
}

namespace {

// A decode's block checked and digested, then freed.
bool DecodeDigest(KorvidModule& korvid, IdpImage* image, uint32_t width, uint32_t height,
                  uint32_t expectedWidth, uint64_t* digest, std::string* failure) {
  IdpDecodeResult result = {};
  int32_t code = korvid.DecodeAt(image, width, height, &result);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
  if (code != IDP_OK || !block) {
    *failure = "PageDecode " + std::to_string(width) + "x" + std::to_string(height) + " gave " +
               std::to_string(code);
    // A block can come with a failure code too, and it is the caller's to free.
    if (block) GlobalFree(block);
    return false;
  }
  const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16. The
  // null test on h has to come first, since the rest reads through it.
  bool ok = h && h->biSize == 40 && h->biBitCount == 24 && h->biWidth > 0 && h->biHeight > 0 &&
            GlobalSize(block) >= 40 + size_t((h->biWidth * 3 + 3) & ~3) * h->biHeight;
  // The width tells which road was taken, as a preview comes back at its own size and a developed
  // image at full size.
  if (ok && uint32_t(h->biWidth) != expectedWidth) {
    *failure = "bitmap " + std::to_string(h->biWidth) + " wide for a request of " +
               std::to_string(width) + ": the other road was taken";
    ok = false;
  }
  if (ok)
    *digest = Fnv(h, GlobalSize(block));
  else if (failure->empty())
    *failure = "malformed bitmap at " + std::to_string(width);
  GlobalUnlock(block);
  GlobalFree(block);
  return ok;
}

// A big-endian CRW is not the plug-in's: refused with a null handle.
const std::vector<uint8_t>& BigEndianCrw() {
  // Generated once and shared by later calls; the initialisation of a local static is thread-safe.
  static const std::vector<uint8_t> bytes = [] {
    CrwSpec spec;
    spec.model = "Canon Stress Camera";
    spec.width = 64;
    spec.height = 48;
    spec.order = ByteView::Order::Big;
    return GenerateCrw(spec);
  }();
  return bytes;
}

bool RefusesBigEndian(KorvidModule& korvid) {
  HostFile file;
  file.SetBytes(BigEndianCrw());
  IdpOpenInfo open = file.OpenInfo("IMG_0002.CRW");
  // Starts as a non-null dummy so that a null afterwards proves the plug-in cleared it. It is no
  // real image and must not be used or closed.
  IdpImage* image = reinterpret_cast<IdpImage*>(uintptr_t(1));
  return korvid.OpenImage(&open, &image) == IDP_NOT_MINE && image == nullptr;
}

}  // namespace

Outcome RunOne(KorvidModule& korvid, const Sample& sample) {
  Outcome out;
  if (!RefusesBigEndian(korvid)) {
    out.failure = "big-endian file not refused";
    return out;
  }
  HostFile file;
  file.SetBytes(sample.bytes);
  IdpOpenInfo open = file.OpenInfo("IMG_0001.CRW");
  IdpImage* image = nullptr;
  if (korvid.OpenImage(&open, &image) != IDP_OK || !image) {
    out.failure = "open";
    return out;
  }
  IdpImageInfo info = {};
  IdpPageInfo page = {};
  IdpMetadataItem* list = nullptr;
  if (korvid.GetImageInfo(image, &info) != IDP_OK)
    out.failure = "image information";
  else if (info.width != sample.width || info.height != sample.height)
    out.failure = "size";
  else if (korvid.GetPageInfo(image, 0, &page) != IDP_OK || page.width != sample.width)
    out.failure = "page";
  else if (korvid.GetMetadata(image, 0, &list) != IDP_OK || !list)
    out.failure = "metadata";
  // Runs whatever the checks above found, so a list that was handed out is freed even after a
  // failure.
  if (list) {
    out.metadata = MetadataDigest(list);
    FreeMetadataList(list);
  }
  // The && skips the second decode once the first has failed; the result is dropped because
  // out.failure already carries it. A 128x96 sample without preview is asked for 64x48 and must
  // still come back 128 wide.
  if (out.failure.empty())
    // Full size: always developed. Half size: the preview at its own size when
    // the file has one (decoding mode 3), else developed at full size.
    DecodeDigest(korvid, image, sample.width, sample.height, sample.width, &out.full,
                 &out.failure) &&
        DecodeDigest(korvid, image, sample.width / 2, sample.height / 2,
                     sample.preview ? sample.width / 2 : sample.width, &out.half, &out.failure);
  korvid.CloseImage(image);
  // Compared after the close, so that a change made while closing is noticed too.
  if (out.failure.empty() && file.Bytes() != sample.bytes) out.failure = "the host's bytes changed";
  return out;
}
