/*
 * Pins the bytes SendPageStartCommand writes: a 5-byte escape prefix, then 5 data bytes, the last
 * of which carries the page mode. If the device is in vector mode, the command that leaves it goes
 * out first. Without a PDEV, device object or procedure table the call returns false and writes
 * nothing.
 */
#include "devicecmd/PageStartCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "core/PclOutput.h"
#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

class PageStartCommandTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    device_->spool().Clear();
  }
};

TEST_F(PageStartCommandTest, TenBytesEndingInThePageMode) {
  using namespace std::string_literals;
  pdev()->pageModeFlag = 0;
  EXPECT_TRUE(SendPageStartCommand(pdev(), devobj()));
  EXPECT_TRUE(SendPageStartCommand(pdev(), devobj()));
  // The s suffix keeps the NUL bytes, where a plain literal would be cut at the first one. Two
  // calls write the command twice.
  EXPECT_EQ(Spool(), "\x1b*o5W\x06\x82\x00\x00\x00\x1b*o5W\x06\x82\x00\x00\x00"s);

  device_->spool().Clear();
  pdev()->pageModeFlag = 7;
  EXPECT_TRUE(SendPageStartCommand(pdev(), devobj()));
  // The flag is not copied into the last byte: 7 is sent as 1.
  EXPECT_EQ(Spool(), "\x1b*o5W\x06\x82\x00\x00\x01"s);
}

TEST_F(PageStartCommandTest, LeavesVectorModeFirst) {
  using namespace std::string_literals;
  ASSERT_TRUE(EnterVectorMode(devobj(), false));
  // Drops the bytes that entering wrote, so the exit command is the first output.
  device_->spool().Clear();
  EXPECT_TRUE(SendPageStartCommand(pdev(), devobj()));
  EXPECT_EQ(Spool(), "\x1b%0A\x1b*o5W\x06\x82\x00\x00\x00"s);
  EXPECT_EQ(pdev()->inVectorMode, 0);
}

TEST_F(PageStartCommandTest, NothingWithoutPdevOrDevice) {
  EXPECT_FALSE(SendPageStartCommand(nullptr, devobj()));
  EXPECT_FALSE(SendPageStartCommand(pdev(), nullptr));
  DRVPROCS* procs = devobj()->pDrvProcs;
  devobj()->pDrvProcs = nullptr;
  EXPECT_FALSE(SendPageStartCommand(pdev(), devobj()));
  devobj()->pDrvProcs = procs;
  EXPECT_EQ(Spool(), "");
}

}  // namespace
}  // namespace vq::test
