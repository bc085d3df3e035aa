/*
 * Drives the plug-in's command callback by number and checks what reaches the spool. SetUp
 * publishes the host's services and enables a PDEV, so each test starts ready to print. Callback
 * 12 writes one line; the other numbers tried, and calls with an input missing, write nothing.
 */
#include "entry/CommandDispatcher.h"

#include <gtest/gtest.h>

#include "plugin/PluginFixture.h"
#include "spool.h"

namespace vq::test {
namespace {

class CommandDispatcherTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
  }
  HRESULT Callback(DWORD number) {
    return plugin_->CommandCallback(devobj(), number, 0, nullptr, &result_);
  }
  // Starts at an odd value so that a write by the callback, even of 0, shows up.
  INT result_ = -7;
};

// The planes line goes out through the host's interface, in one write, and ends with a bare
// line feed.
TEST_F(CommandDispatcherTest, PlanesInUseLineThroughTheInterface) {
  EXPECT_EQ(Callback(12), S_OK);
  EXPECT_EQ(Spool(), "@PJL SET PLANESINUSE=1\n");
  ASSERT_FALSE(device_->spool().chunks().empty());
  EXPECT_EQ(device_->spool().chunks().front().route, host::SpoolRoute::ServiceWrite);
  EXPECT_EQ(device_->spool().chunks().front().length, 23u);
}

TEST_F(CommandDispatcherTest, NumbersWithoutHandlerWriteNothing) {
  for (DWORD number : {0u, 6u, 7u, 15u, 17u, 18u, 19u, 21u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Callback(number), S_OK) << number;
  }
  EXPECT_EQ(Spool(), "");
  EXPECT_EQ(result_, -7);
}

TEST_F(CommandDispatcherTest, MissingInputStopsEveryCallback) {
  struct Case {
    const char* name;
    void (*breakIt)(DEVOBJ&);
  };
  const Case cases[] = {
      {"no public devmode", [](DEVOBJ& d) { d.pPublicDM = nullptr; }},
      {"no private devmode", [](DEVOBJ& d) { d.pOEMDM = nullptr; }},
      {"no PDEV", [](DEVOBJ& d) { d.pdevOEM = nullptr; }},
  };
  for (const auto& c : cases) {
    // The whole record is saved and put back each round, so exactly one pointer is missing at a
    // time. The callback still answers S_OK; the last error alone tells of the refusal.
    DEVOBJ saved = *devobj();
    c.breakIt(*devobj());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Callback(12), S_OK) << c.name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.name;
    EXPECT_EQ(Spool(), "") << c.name;
    *devobj() = saved;
  }
}

}  // namespace
}  // namespace vq::test
