/*
 * Checks that PCL output and vector output never mix in the spool. A flag in the device context
 * records which language the printer was last sent; PCL writes, cursor moves and host text first
 * send the switch ESC%0A when the flag is 1, and entering vector mode sends ESC%1B. The tests set
 * the flag by hand, make a call, and compare both the spool and the flag. Calls that are refused
 * must change neither.
 */
#include "core/PclOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HostServices.h"
#include "plugin/PluginFixture.h"
#include "spool.h"

namespace vq::test {
namespace {

class PclOutputTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    // Anything written while enabling is dropped, so the expected strings hold only the test's own
    // output.
    device_->spool().Clear();
  }
  // Returns a reference into the device context, so tests can set the flag as well as read it. It
  // needs the pdev to be attached.
  std::int32_t& inVectorMode() { return pdev()->inVectorMode; }
  std::vector<host::SpoolRoute> Routes() const {
    std::vector<host::SpoolRoute> routes;
    for (const auto& chunk : device_->spool().chunks()) routes.push_back(chunk.route);
    return routes;
  }
};

TEST_F(PclOutputTest, PclOutputLeavesVectorModeFirst) {
  struct Case {
    std::int32_t flag;  // before each write
    const char* expected;
  };
  const Case cases[] = {
      {0, "\x1b&l0O\x1b*c300A"},
      {1, "\x1b%0A\x1b&l0O\x1b%0A\x1b*c300A"},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    inVectorMode() = c.flag;
    EXPECT_TRUE(WritePclBytes(devobj(), "\x1b&l0O", 5));
    EXPECT_EQ(inVectorMode(), 0);
    // Raised again because the first write lowered it; with flag 1 the switch therefore appears
    // before both commands.
    inVectorMode() = c.flag;
    // The result counts only the command, ESC*c300A with 7 bytes, and not the 4 bytes of a switch
    // sent before it.
    EXPECT_EQ(SendPclCommand(devobj(), "\x1b*c%dA", 300), 7u);
    EXPECT_EQ(inVectorMode(), 0);
    EXPECT_EQ(Spool(), c.expected) << c.flag;
    for (host::SpoolRoute route : Routes()) EXPECT_EQ(route, host::SpoolRoute::ProcsWrite);
  }
}

TEST_F(PclOutputTest, SwitchesWriteOnlyOnAChangeUnlessForced) {
  EXPECT_TRUE(EnterVectorMode(devobj(), false));
  EXPECT_TRUE(EnterVectorMode(devobj(), false));
  EXPECT_EQ(inVectorMode(), 1);
  EXPECT_EQ(Spool(), "\x1b%1B");
  // Forced, the switch is written even though the flag is already 1.
  EXPECT_TRUE(EnterVectorMode(devobj(), true));
  EXPECT_EQ(Spool(), "\x1b%1B\x1b%1B");

  // Leaving writes its switch once: the flag is down before the write that carries it.
  EXPECT_TRUE(LeaveVectorMode(devobj(), true));
  EXPECT_EQ(inVectorMode(), 0);
  EXPECT_EQ(Spool(), "\x1b%1B\x1b%1B\x1b%0A");
  // With the flag at 0, neither an unforced leave nor EndVectorMode writes anything.
  EXPECT_TRUE(LeaveVectorMode(devobj(), false));
  EXPECT_TRUE(EndVectorMode(devobj()));
  EXPECT_EQ(Spool(), "\x1b%1B\x1b%1B\x1b%0A");
  EXPECT_TRUE(LeaveVectorMode(devobj(), true));
  EXPECT_EQ(Spool(), "\x1b%1B\x1b%1B\x1b%0A\x1b%0A");

  EXPECT_TRUE(EnterVectorMode(devobj(), false));
  EXPECT_TRUE(EndVectorMode(devobj()));
  EXPECT_EQ(Spool(), "\x1b%1B\x1b%1B\x1b%0A\x1b%0A\x1b%1B\x1b%0A");
  for (host::SpoolRoute route : Routes()) EXPECT_EQ(route, host::SpoolRoute::ProcsWrite);
}

// The host writes its moves and its text as PCL, by whichever route it is reached.
TEST_F(PclOutputTest, HostOutputLeavesVectorModeFirst) {
  // Clearing the interface cannot be undone inside the loop, so the published round runs first.
  for (bool published : {true, false}) {
    if (!published) pdev()->driverServices = nullptr;
    device_->spool().Clear();
    inVectorMode() = 1;
    EXPECT_EQ(MoveCursorX(devobj(), 120, kMoveGraphicsSendX), 120) << published;
    EXPECT_EQ(inVectorMode(), 0);
    EXPECT_EQ(MoveCursorY(devobj(), 40, kMoveGraphicsSendY), 40) << published;
    // No send flag, so the host returns the position without writing a move; the spool ends with
    // the 40.
    EXPECT_EQ(MoveCursorY(devobj(), 50, kMoveGraphics), 50) << published;
    EXPECT_EQ(Spool(), "\x1b%0A\x1b*p120X\x1b*p40Y") << published;

    device_->spool().Clear();
    inVectorMode() = 1;
    EXPECT_TRUE(UniTextOut(device_->surface(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0));
    // The host's text call leaves a trace line and no bytes here, so the switch is all that
    // appears.
    EXPECT_EQ(Spool(), "\x1b%0A") << published;
    EXPECT_EQ(inVectorMode(), 0);
  }
  EXPECT_EQ(trace_.lines(), (std::vector<std::string>{"host DrvUniTextOut", "host DrvUniTextOut"}));
}

TEST_F(PclOutputTest, CommandsAreWrittenWholeOrNotAtAll) {
  const std::string fits(255, 'x');
  const std::string tooLong(256, 'x');
  // With the flag at 1 a switch would be due. A command that is too long must be refused before
  // that switch is sent, or the printer would change language for nothing.
  inVectorMode() = 1;
  EXPECT_EQ(SendPclCommand(devobj(), "%s", tooLong.c_str()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(Spool(), "");
  EXPECT_EQ(inVectorMode(), 1);

  inVectorMode() = 0;
  // 255 bytes is the longest command accepted; 256 was refused above.
  EXPECT_EQ(SendPclCommand(devobj(), "%s", fits.c_str()), 255u);
  EXPECT_EQ(Spool(), fits);

  // A %c of 0 is a byte of the command like any other.
  device_->spool().Clear();
  // Escape, parenthesis, s, the zero byte and W make 5.
  EXPECT_EQ(SendPclCommand(devobj(), "\x1b(s%cW", 0), 5u);
  EXPECT_EQ(Spool(), std::string("\x1b(s\0W", 5));
  device_->spool().Clear();
  EXPECT_EQ(SendPclCommand(devobj(), "\x1b%%-12345X"), 9u);
  EXPECT_EQ(Spool(), "\x1b%-12345X");
}

TEST_F(PclOutputTest, NothingIsWrittenWithoutAPdev) {
  PDEVOEM attached = devobj()->pdevOEM;
  inVectorMode() = 1;
  // One round has no device object at all, the other has one whose pdevOEM is null.
  for (DEVOBJ* d : {static_cast<DEVOBJ*>(nullptr), devobj()}) {
    devobj()->pdevOEM = nullptr;
    // Clears the last error after each check, so every call has to set its own.
    const auto expectRefused = [](bool result, const char* what) {
      EXPECT_FALSE(result) << what;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << what;
      SetLastError(ERROR_SUCCESS);
    };
    SetLastError(ERROR_SUCCESS);
    expectRefused(WritePclBytes(d, "\x1b&l0O", 5), "write");
    expectRefused(SendPclCommand(d, "\x1b*c%dA", 300) != 0, "send");
    expectRefused(EnterVectorMode(d, true), "enter");
    expectRefused(LeaveVectorMode(d, true), "leave");
    expectRefused(EndVectorMode(d), "end");
    expectRefused(MoveCursorX(d, 120, kMoveGraphicsSendX) != 0, "move x");
    expectRefused(MoveCursorY(d, 40, kMoveGraphicsSendY) != 0, "move y");
  }
  // Attached again before the flag is read, since inVectorMode() goes through this pointer.
  devobj()->pdevOEM = attached;
  EXPECT_EQ(Spool(), "");
  EXPECT_EQ(inVectorMode(), 1);
}

// A device object without the spool write cannot switch: the flag stays with the language the
// printer was last sent.
TEST_F(PclOutputTest, FlagStaysWhereTheSwitchCannotBeWritten) {
  // The whole table is saved and put back, so that tear-down finds the host's functions complete.
  const DRVPROCS saved = *device_->procs();
  device_->procs()->DrvWriteSpoolBuf = nullptr;
  EXPECT_FALSE(EnterVectorMode(devobj(), false));
  EXPECT_EQ(inVectorMode(), 0);
  inVectorMode() = 1;
  EXPECT_FALSE(WritePclBytes(devobj(), "\x1b&l0O", 5));
  EXPECT_FALSE(EndVectorMode(devobj()));
  // Neither the write nor the end could send its switch, so the flag still says vector mode.
  EXPECT_EQ(inVectorMode(), 1);
  *device_->procs() = saved;
  EXPECT_EQ(Spool(), "");
}

}  // namespace
}  // namespace vq::test
