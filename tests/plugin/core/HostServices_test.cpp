/*
 * Exercises the wrappers through which the plug-in reaches its host: spool writes, settings,
 * standard variables, cursor moves, custom data and text. Each test begins with the interface
 * published and the device context enabled, and many then clear the interface pointer to see what
 * remains. Moves, variables and text fall back to the host's function table, whereas settings,
 * custom data and the service write fail without the interface. The recorded spool chunks and
 * trace lines show what reached the host.
 */
#include "core/HostServices.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"
#include "spool.h"

namespace vq::test {
namespace {

class HostServicesTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
  }
  // The device context as it stands before the host's interface was published.
  void WithoutServices() { pdev()->driverServices = nullptr; }
  // Lists the route of each spool chunk in the order of writing, to tell apart writes whose bytes
  // look alike.
  std::vector<host::SpoolRoute> Routes() const {
    std::vector<host::SpoolRoute> routes;
    for (const auto& chunk : device_->spool().chunks()) routes.push_back(chunk.route);
    return routes;
  }
};

TEST_F(HostServicesTest, SpoolWritesTakeTheirOwnRoute) {
  // The escape byte counts too: one plus the eight characters of %-12345X.
  EXPECT_EQ(WriteSpoolViaServices(devobj(), "\x1b%-12345X", 9), 9u);
  EXPECT_EQ(WriteSpoolViaProcs(devobj(), "\x1b&l0O", 5), 5u);
  EXPECT_EQ(Spool(), "\x1b%-12345X\x1b&l0O");
  EXPECT_EQ(Routes(), (std::vector{host::SpoolRoute::ServiceWrite, host::SpoolRoute::ProcsWrite}));
}

TEST_F(HostServicesTest, NothingIsWrittenOutsideADeviceContext) {
  DEVOBJ* d = devobj();
  EXPECT_EQ(WriteSpoolViaServices(d, nullptr, 3), 0u);
  EXPECT_EQ(WriteSpoolViaProcs(d, nullptr, 3), 0u);
  EXPECT_EQ(WriteSpoolViaServices(nullptr, "x", 1), 0u);

  // Kept so that it can be put back: pdev(), used by WithoutServices, and DisablePDEV at tear-down
  // work through this pointer.
  PDEVOEM attached = d->pdevOEM;
  d->pdevOEM = nullptr;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WriteSpoolViaServices(d, "x", 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(WriteSpoolViaProcs(d, "x", 1), 0u);
  d->pdevOEM = attached;

  WithoutServices();
  EXPECT_EQ(WriteSpoolViaServices(d, "x", 1), 0u);
  // Covers every refused write so far; none of them may have left a byte.
  EXPECT_EQ(Spool(), "");
  // The table route does not need the interface.
  EXPECT_EQ(WriteSpoolViaProcs(d, "y", 1), 1u);
  EXPECT_EQ(Spool(), "y");
}

TEST_F(HostServicesTest, DriverSettingIsTheSelectedOptionOrEmpty) {
  job_.description.features["GraphicsMode"] = "VQGL2MODE";
  char option[256];
  // A non-empty start shows that the call itself writes the empty string.
  option[0] = 'x';
  ASSERT_TRUE(GetDriverSetting(devobj(), "GraphicsMode", option, sizeof option));
  EXPECT_STREQ(option, "VQGL2MODE");
  // An unknown feature is a success with empty text; only the missing interface makes the call
  // fail, and the buffer is emptied then as well.
  ASSERT_TRUE(GetDriverSetting(devobj(), "NoSuchFeature", option, sizeof option));
  EXPECT_STREQ(option, "");

  WithoutServices();
  option[0] = 'x';
  EXPECT_FALSE(GetDriverSetting(devobj(), "GraphicsMode", option, sizeof option));
  EXPECT_STREQ(option, "");
}

TEST_F(HostServicesTest, StandardVariablesFallBackToTheTable) {
  job_.description.resolution = 1200;
  // The published round has to come first, because the interface is not restored within the test.
  for (bool published : {true, false}) {
    if (!published) WithoutServices();
    LONG value = 0;
    ASSERT_TRUE(GetStandardVariable(devobj(), SVI_TEXTXRES, &value)) << published;
    EXPECT_EQ(value, 1200) << published;
    // The value must survive a failed query, so callers can preset a default.
    value = 77;
    EXPECT_FALSE(GetStandardVariable(devobj(), 9999, &value)) << published;
    EXPECT_EQ(value, 77) << published;
  }
}

TEST_F(HostServicesTest, CursorMovesReachTheHostByEitherRoute) {
  EXPECT_EQ(XMoveTo(devobj(), 120, MV_GRAPHICS | MV_SENDXMOVECMD), 120);
  // Without the send flag the position is returned but no command is written, which is why the
  // expected spool has no 40.
  EXPECT_EQ(YMoveTo(devobj(), 40, MV_GRAPHICS), 40);
  WithoutServices();
  EXPECT_EQ(YMoveTo(devobj(), 300, MV_GRAPHICS | MV_SENDYMOVECMD), 300);
  EXPECT_EQ(Spool(), "\x1b*p120X\x1b*p300Y");
}

TEST_F(HostServicesTest, CustomDataIsAskedForItsSizeThenRead) {
  job_.description.customData = "[VQDither]1,2[/VQDither]";
  DWORD needed = 0;
  ASSERT_TRUE(GetGpdData(devobj(), nullptr, 0, &needed));
  // 10 characters for the opening tag, 3 for the data and 11 for the closing tag; no terminator is
  // counted.
  ASSERT_EQ(needed, 24u);
  std::string data(needed, '\0');
  ASSERT_TRUE(GetGpdData(devobj(), data.data(), needed, &needed));
  EXPECT_EQ(data, "[VQDither]1,2[/VQDither]");

  // This overload takes the interface directly and needs no published pointer, but it refuses a
  // null one.
  EXPECT_TRUE(GetGpdData(device_->services(), devobj(), nullptr, 0, &needed));
  WithoutServices();
  EXPECT_FALSE(GetGpdData(devobj(), nullptr, 0, &needed));
  EXPECT_FALSE(GetGpdData(nullptr, devobj(), nullptr, 0, &needed));
}

TEST_F(HostServicesTest, TextGoesToTheHostByEitherRoute) {
  SURFOBJ* surface = device_->surface();
  EXPECT_TRUE(UniTextOut(surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, 0));
  WithoutServices();
  EXPECT_TRUE(UniTextOut(surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, 0));
  EXPECT_EQ(trace_.lines(), (std::vector<std::string>{"host DrvUniTextOut", "host DrvUniTextOut"}));
  EXPECT_FALSE(UniTextOut(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, 0));
}

}  // namespace
}  // namespace vq::test
