/*
 * Collects the folder and develops the first full-view file of its first picture into the stream.
 */
#include "develop/SdkPictureDeveloper.h"

#include "develop/DevelopStream.h"
#include "develop/pssdk/psHost.h"
#include "develop/pssdk/psPictureArray.h"
#include "util/DebugPrint.h"

void DevelopFirstPicture(const char* folder, DevelopStream& stream) {
  // Declared first, so that it outlives the pictures collected with it.
  psHost host;
  psPictureArray pictures(host, folder, 1);
  psPicture& picture = pictures.At(0);
  psFullViewFile& view = picture.FullViewFiles().At(0);
  if (pictures.First().FullViewFiles().At(0).GetFullViewProps().flags & psFullViewProps::kRaw) {
    // Added to the flags already set, so that the caller's pixel request stays.
    stream.SetRequestFlags(stream.RequestFlags() | pslImageStream::kRaw);
    if (!view.HasAsShotBalance())
      DebugPrint(
          "Korvid: no as-shot white balance in the file; developed with the camera's daylight "
          "balance\n");
  }
  view.Develop(stream);
}
