/*
 * Deletes the separately allocated ASCII and RATIONAL values first, then the whole entry block
 * through its head pointer.
 */
#include "tools/crwhost/MetadataList.h"

#include <new>

void FreeMetadataList(IdpMetadataItem* list) {
  if (!list) return;
  for (IdpMetadataItem* item = list; item; item = item->next) {
    // A SHORT keeps its number in value, so there is no address to delete.
    bool ownsValue = item->type == kTiffAscii || item->type == kTiffRational;
    if (ownsValue && item->value) ::operator delete(reinterpret_cast<void*>(item->value));
  }
  ::operator delete(list);
}
