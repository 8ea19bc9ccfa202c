// A device of a test network and the real program, whose first
// administrator has signed in from this computer. Skipped where network
// namespaces cannot be made (they need root).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "harness/binary_harness.h"
#include "harness/test_network.h"

namespace pelmora::testing {

class DeviceAndProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    ASSERT_TRUE(network_.failure().empty()) << network_.failure();
    app_ = RunningBinary::Start();
    ASSERT_TRUE(app_->started()) << app_->failure();
    admin_ = FirstAdministrator(*app_);
    ASSERT_NE(admin_, "");
  }

  TestNetwork network_{"device"};
  std::unique_ptr<RunningBinary> app_;
  std::string admin_;  // the administrator's session cookie
};

}  // namespace pelmora::testing
