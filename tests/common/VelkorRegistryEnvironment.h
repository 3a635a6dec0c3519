// A test program's environment that keeps the manager's registry tree as it
// was before the program ran (VelkorRegistryBackup around all its tests).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/common/VelkorRegistryBackup.h"

class VelkorRegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { backup_.reset(new VelkorRegistryBackup); }
  void TearDown() override { backup_.reset(); }

  // Registers one for this program (once, however many files ask).
  static void Register() {
    static const ::testing::Environment* const registered =
        ::testing::AddGlobalTestEnvironment(new VelkorRegistryEnvironment);
    (void)registered;
  }

 private:
  std::unique_ptr<VelkorRegistryBackup> backup_;
};
