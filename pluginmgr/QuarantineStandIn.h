// A stand-in registration of the Quarantine for the length of one scope.
#pragma once

#include "pluginmgr/Quarantine.h"

class QuarantineStandIn {
 public:
  QuarantineStandIn(Quarantine* quarantine, const char* openedPath, const char* key,
                    const char* name, const char* alsoRefused)
      : quarantine_(quarantine), openedPath_(openedPath) {
    if (quarantine_ && !quarantine_->AddStandIn(openedPath, key, name, alsoRefused))
      quarantine_ = nullptr;
  }
  QuarantineStandIn(Quarantine* quarantine, const char* openedPath, QuarantineKey* key,
                    const char* name, const char* alsoRefused)
      : quarantine_(quarantine), openedPath_(openedPath) {
    if (quarantine_ && !quarantine_->AddStandIn(openedPath, key, name, alsoRefused))
      quarantine_ = nullptr;
  }
  ~QuarantineStandIn() {
    if (quarantine_) quarantine_->RemoveStandIn(openedPath_);
  }
  QuarantineStandIn(const QuarantineStandIn&) = delete;
  QuarantineStandIn& operator=(const QuarantineStandIn&) = delete;

 private:
  Quarantine* quarantine_;
  const char* openedPath_;
};
