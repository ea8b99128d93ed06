#pragma once
// A command channel on a virtual drive and a virtual clock, fresh for each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/clock.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_testing.h"

struct Sent {
  MCIERROR error;
  std::string reply;
};

inline Sent Send(const char* command, UINT capacity = 128) {
  char reply[256];
  std::fill(std::begin(reply), std::end(reply), 'x');
  const MCIERROR error = mciSendStringA(command, reply, capacity, nullptr);
  return {error, std::string(reply)};
}

inline Sent Send(const std::string& command, UINT capacity = 128) { return Send(command.c_str(), capacity); }

class MciFixture : public ::testing::Test {
 protected:
  explicit MciFixture(cdaudio::VirtualDriveSetup setup = {cdaudio::BuiltInDisc()}) : drive_(std::move(setup)) {
    // A trace the developer has switched on for the player stays out of the tests.
    unsetenv("CDAUDIO_TRACE");
    mci_testing::ReloadEnvironment();
    mci_testing::InstallDrive(&drive_);
  }
  ~MciFixture() override { mci_testing::ReloadEnvironment(); }

  // Sends a command that has to succeed and returns its reply.
  std::string Ask(const std::string& command, UINT capacity = 128) {
    const Sent sent = Send(command, capacity);
    EXPECT_EQ(sent.error, MCIERR_NONE) << command;
    return sent.reply;
  }

  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
  cdaudio::VirtualDrive drive_;
};
