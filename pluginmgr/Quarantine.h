// Image files that made a decoder fault, refused by every decoder from then
// on, and the open images whose files a fault can be pinned on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/IdpInterface.h"
#include "util/HashTable.h"
#include "util/StringTable.h"
#include "util/CriticalSection.h"

// A stand-in's key that costs something to make (a fingerprint of the
// owner's bytes): made only when a refusal, a tracked name or a fault needs
// it, under the quarantine's lock, and at most once per registration.
class QuarantineKey {
 public:
  // Never empty.
  virtual const char* Make() = 0;

 protected:
  ~QuarantineKey() = default;
};

class Quarantine {
 public:
  static constexpr const char* kKeyName = "Software\\Velkor\\PlugIns\\Quarantine";
  static constexpr const char* kEnableValue = "enable";
  static constexpr const char* kFilesValue = "quarantinedfiles";

  Quarantine();
  ~Quarantine();
  Quarantine(const Quarantine&) = delete;
  Quarantine& operator=(const Quarantine&) = delete;

  bool IsEnabled() const { return enabled_ != 0; }

  int IsQuarantined(const IdpOpenInfo* open);
  void TrackImage(void* image, const IdpOpenInfo* open);
  void ForgetImage(void* image);
  // Asks the user whether to quarantine the image's file; 1 when it was.
  // resources holds strings 2706 and 2707 (the question and its caption).
  int OfferQuarantine(HMODULE resources, void* image);

  // The full path tracked for an image, or null (for tests and reports).
  const char* TrackedPath(void* image);

  // While registered, a file opened at openedPath stands for someone else's
  // file (a copy staged from it, or a part cut out of it): what is refused,
  // tracked, stored on Yes and named in the question is the owner's key and
  // name. alsoRefused, when given, is refused as well (the owner's own path
  // as others store it). Registrations nest; each Add has its Remove.
  bool AddStandIn(const char* openedPath, const char* key, const char* name,
                  const char* alsoRefused);
  // The same with a key made on first need; maker must outlive the registration.
  bool AddStandIn(const char* openedPath, QuarantineKey* maker, const char* name,
                  const char* alsoRefused);
  void RemoveStandIn(const char* openedPath);

 private:
  struct StandIn {
    std::string opened, key, name, alsoRefused;
    QuarantineKey* maker;  // until the key is made
    uint32_t serial;
    const std::string& Key();
  };
  // An image opened under a stand-in whose key is not made yet.
  struct PendingImage {
    int32_t image;
    uint32_t serial;
  };
  StandIn* FindStandIn(const char* openedPath);
  StandIn* FindStandInByKey(const char* key);
  bool AddStandInLocked(StandIn standIn);
  // Tracks the image under its stand-in's key, made now.
  void SettlePending(int32_t image);
  void SettlePendingOf(StandIn& standIn);

  uint32_t nextSerial_ = 1;
  std::vector<PendingImage> pending_;

  uint32_t enabled_ = 1;
  CriticalSection lock_;
  StringTable files_;
  HashTable openImages_;
  std::vector<StandIn> standIns_;
};
