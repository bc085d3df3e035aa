// The device-context settings that EnablePDEV captures from the printer's features and the
// devmodes, and the page geometry it applies to the host's GDIINFO and DEVINFO.
#include "settings/DeviceContextSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "plugin/PluginFixture.h"
#include "win32/spooler.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;

using Features = std::map<std::string, std::string>;

// A page of 5100 x 6600 pixels (Letter at 600 dpi) with the host's unprintable margins.
struct HostGeometry {
  // Widths in pixels that SetHostGeometry subtracts from the 5100 x 6600 sheet. The defaults of
  // 100 leave a printable area of 4900 x 6400.
  LONG left = 100, top = 100, right = 100, bottom = 100;
};

// Each test sets the inputs first (devmode fields, GDIINFO, printer features, sometimes
// margins.xml), then calls EnableWith, and finally checks both the RenderPdev and the host
// structures that enabling may have edited. The device object lives through the whole test, so a
// value set or changed for one case is still there in the next unless the loop sets it again.
class DeviceContextSettingsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // mkdtemp writes the generated name over the six X characters, so the template has to be a
    // writable string and is copied into folder_ only afterwards. A unique folder keeps tests
    // running at the same time from overwriting each other's margins.xml.
    std::string pattern = (fs::temp_directory_path() / "vq-dcsettings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    CurrentEnvironment().driver.filesFolder = folder_.string();
    // The devmode counts in tenths of a millimetre: 215.9 x 279.4 mm is 8.5 x 11 inches. This has
    // to agree with the 8.50x11.00 case in WriteMargins and with 5100 x 6600 pixels at 600 dpi.
    device_->publicDevmode().dmPaperWidth = 2159;
    device_->publicDevmode().dmPaperLength = 2794;
    device_->publicDevmode().dmDuplex = DMDUP_SIMPLEX;
    Publish();
  }
  void TearDown() override {
    PluginTest::TearDown();
    // The overload with an error code does not throw for a file system error, so a folder that
    // cannot be deleted does not fail a finished test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The printable size is the sheet less both margins: {60, 80, 90, 70} gives 5100 - 60 - 90 =
  // 4950 by 6600 - 80 - 70 = 6450. Margin emulation and borderless printing overwrite the offset
  // and the size, so a test calls this again before the next enabling.
  void SetHostGeometry(const HostGeometry& g) {
    GDIINFO& gdi = device_->gdiInfo();
    gdi.ulLogPixelsX = gdi.ulLogPixelsY = 600;
    gdi.szlPhysSize = {5100, 6600};
    gdi.ptlPhysOffset = {g.left, g.top};
    gdi.ulHorzRes = static_cast<ULONG>(5100 - g.left - g.right);
    gdi.ulVertRes = static_cast<ULONG>(6600 - g.top - g.bottom);
  }
  // The offset counts bytes from the start of the private devmode. The record is edited in place,
  // so the value takes effect with the next EnableWith, not in a context already enabled.
  void SetPrivate(size_t offset, std::int32_t value) {
    devmode_bytes::Store32(device_->privateDevmode().data() + offset,
                           static_cast<std::uint32_t>(value));
  }
  // A fresh device context with these features; an earlier one of the test is disabled first.
  RenderPdev& EnableWith(const Features& features) {
    // The previous context is shut down while the job still has the features it was enabled with.
    // The reference returned by an earlier call belongs to that context, so callers finish reading
    // it before they call again.
    if (pdev() != nullptr) plugin_->DisablePDEV(devobj());
    job_.description.features = features;
    EXPECT_EQ(Enable(), S_OK);
    // A failed EXPECT does not stop the test, so callers still need something to read. This zeroed
    // object has static storage and stays valid after the return; checks that expect 0 may pass
    // against it, but the failed enabling has already been reported.
    static RenderPdev none{};
    return pdev() != nullptr ? *pdev() : none;
  }
  void WriteMargins(const std::string& data) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a later EnableWith reads it. Opening it truncates an earlier file, which lets one
    // test write several margins in turn. The data goes in unescaped and must not contain XML
    // markup characters.
    std::ofstream(folder_ / "margins.xml")
        << "<device><software><component><name>Tolvek</name></component></software>"
           "<helper><features><feature><name>VQ_Emulate_Margins</name>"
           "<switch><name>Paper_Dimensions</name><case><name>8.50x11.00</name><data>"
        << data << "</data></case></switch></feature></features></helper></device>";
  }

  fs::path folder_;
};

// Empty pieces between underscores are skipped and numbers after the second are ignored, so
// "__900___800_700" gives 900 and 800. A missing piece or one without leading digits counts as 0,
// trailing letters are dropped, and values beyond 32 bits stop at the limit instead of wrapping.
TEST_F(DeviceContextSettingsTest, CustomRangeIsTheFirstTwoUnderscoreSeparatedNumbers) {
  struct Expect {
    const char* option;
    std::int32_t width, length;
  };
  // The smallest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit an int
  // before the minus sign is applied.
  const Expect cases[] = {
      {"900_800", 900, 800},
      {"300", 300, 0},
      {"__900___800_700", 900, 800},
      {"-5_+7", -5, 7},
      {"12ab_x", 12, 0},
      {"99999999999_1", 2147483647, 1},
      {"-99999999999_1", -2147483647 - 1, 1},
  };
  for (const Expect& c : cases) {
    const RenderPdev& p = EnableWith({{"ActualCustomRange", c.option}});
    EXPECT_EQ(p.customRangeMaxWidth, c.width) << c.option;
    EXPECT_EQ(p.customRangeMaxLength, c.length) << c.option;
  }
  // Without the option both limits are 0, which also shows that nothing is left over from the last
  // case.
  const RenderPdev& p = EnableWith({});
  EXPECT_EQ(p.customRangeMaxWidth, 0);
  EXPECT_EQ(p.customRangeMaxLength, 0);
}

// Two sets of numbers come out of one enabling. GDIINFO gets the XML offset of 100 on both sides,
// while the RenderPdev gets a margin that is the widest of the host's near margin, its opposite
// margin, and twice the XML offset less the near margin. In the third case that is the widest of
// 150, 120 and 200 - 150 = 50, so marginX is 150.
TEST_F(DeviceContextSettingsTest, MarginEmulationCentresTheXmlOffsetOnThePaper) {
  WriteMargins("200_200_200_200");  // 100 pixels at 600 dpi
  const Features emulation = {{"VQEmulateKestrixMargins", "TRUE"},
                              {"VQXMLFileUsed", "margins.xml"}};
  struct Expect {
    const char* name;
    HostGeometry host;
    LONG marginX, marginY;
  };
  const Expect cases[] = {
      // 2 x 100 - 60 exceeds the host's margins of 60.
      {"wider than the host's", {60, 60, 60, 60}, 140, 140},
      // A right margin of 200 is wider still and stays.
      {"host's opposite margin wider", {60, 60, 200, 60}, 200, 140},
      // An XML offset below the host's leaves the wider of the host's two margins.
      {"host's offset wider", {150, 100, 120, 130}, 150, 130},
  };
  for (const Expect& c : cases) {
    // The previous case left the emulated offset of 100 in GDIINFO, so the host's margins are put
    // back before each enabling.
    SetHostGeometry(c.host);
    const RenderPdev& p = EnableWith(emulation);
    const GDIINFO& gdi = device_->gdiInfo();
    EXPECT_EQ(p.emulateKestrixMargins, 1) << c.name;
    // The host's own offset is kept here although GDIINFO no longer holds it: 60 in the first
    // case, against the 100 checked below.
    EXPECT_EQ(p.hostOffsetX, c.host.left) << c.name;
    EXPECT_EQ(p.hostOffsetY, c.host.top) << c.name;
    EXPECT_EQ(p.marginX, c.marginX) << c.name;
    EXPECT_EQ(p.marginY, c.marginY) << c.name;
    // The margin is taken from both sides, so the first case leaves 5100 - 280 = 4820 here while
    // GDIINFO reports 4900.
    EXPECT_EQ(p.printableWidth, 5100 - 2 * c.marginX) << c.name;
    EXPECT_EQ(p.printableHeight, 6600 - 2 * c.marginY) << c.name;
    EXPECT_EQ(gdi.ptlPhysOffset.x, 100) << c.name;
    EXPECT_EQ(gdi.ptlPhysOffset.y, 100) << c.name;
    EXPECT_EQ(gdi.ulHorzRes, 5100u - 200u) << c.name;
    EXPECT_EQ(gdi.ulVertRes, 6600u - 200u) << c.name;
  }
}

// No file named, a missing file, unreadable margin data and a name that leads through a parent
// folder all end alike: emulation stays on with an XML offset of 0.
TEST_F(DeviceContextSettingsTest, MarginEmulationWithoutXmlMarginsUsesTheWholePaper) {
  WriteMargins("not numbers");
  const Features cases[] = {
      {{"VQEmulateKestrixMargins", "true"}},
      {{"VQEmulateKestrixMargins", "TRUE"}, {"VQXMLFileUsed", "missing.xml"}},
      {{"VQEmulateKestrixMargins", "TRUE"}, {"VQXMLFileUsed", "margins.xml"}},
      {{"VQEmulateKestrixMargins", "TRUE"}, {"VQXMLFileUsed", "..\\margins.xml"}},
  };
  for (const Features& features : cases) {
    SetHostGeometry({60, 80, 90, 70});
    const RenderPdev& p = EnableWith(features);
    const GDIINFO& gdi = device_->gdiInfo();
    EXPECT_EQ(gdi.ptlPhysOffset.x, 0);
    EXPECT_EQ(gdi.ptlPhysOffset.y, 0);
    EXPECT_EQ(gdi.ulHorzRes, 5100u);
    EXPECT_EQ(gdi.ulVertRes, 6600u);
    // With an offset of 0 the wider host margin decides: 90 from 60 and 90 across, 80 from 80 and
    // 70 down. Both are then taken from the two sides, hence the 180 and 160 below.
    EXPECT_EQ(p.marginX, 90);
    EXPECT_EQ(p.marginY, 80);
    EXPECT_EQ(p.printableWidth, 5100 - 180);
    EXPECT_EQ(p.printableHeight, 6600 - 160);
  }
}

// Margins from the file that leave no paper between them are refused rather than let the
// printable size wrap; a margin that leaves little leaves no less than nothing.
TEST_F(DeviceContextSettingsTest, MarginEmulationNeverWrapsThePrintableArea) {
  const Features emulation = {{"VQEmulateKestrixMargins", "TRUE"},
                              {"VQXMLFileUsed", "margins.xml"}};
  SetHostGeometry({0, 0, 0, 0});
  WriteMargins("5100_0_0_0");  // 2550 pixels on either side of 5100
  // A pointer is used because the second half has to move on to a new context, and a reference
  // cannot be bound again.
  RenderPdev* p = &EnableWith(emulation);
  EXPECT_EQ(device_->gdiInfo().ptlPhysOffset.x, 0);
  EXPECT_EQ(device_->gdiInfo().ulHorzRes, 5100u);
  EXPECT_EQ(p->printableWidth, 5100);

  SetHostGeometry({0, 0, 0, 0});
  // 5098 is 2549 pixels on each side, which leaves 5100 - 5098 = 2 and is accepted. The host
  // margin is 0, so marginX becomes 2 x 2549 = 5098, and taking that twice from 5100 would be
  // negative; the width stops at 0.
  WriteMargins("5098_0_0_0");
  p = &EnableWith(emulation);
  EXPECT_EQ(device_->gdiInfo().ptlPhysOffset.x, 2549);
  EXPECT_EQ(device_->gdiInfo().ulHorzRes, 2u);
  EXPECT_EQ(p->marginX, 5098);
  EXPECT_EQ(p->printableWidth, 0);
}

// Scaling uses the wider margin of each pair on both sides: 150 from 100 and 150, 80 from 50 and
// 80. Only the RenderPdev changes, to 4800 x 6440.
TEST_F(DeviceContextSettingsTest, DuplexScalingMakesTheMarginsSymmetricWithoutTouchingGdiInfo) {
  struct Expect {
    const char* name;
    short duplex;
    std::int32_t manualDuplex;
    Features features;
    // For autoDuplexScaling, 1 means the scaling is applied, 2 that the job is duplex and has the
    // feature but scaling is not applied, and 0 that the feature is absent or the job is simplex.
    std::int32_t autoDuplexScaling, symmetricMargins, marginX, marginY;
  };
  const Expect cases[] = {
      {"duplex scaling", DMDUP_VERTICAL, 0, {{"VQAutoDuplexScaling", "TRUE"}}, 1, 0, 150, 80},
      {"manual duplex scales too",
       DMDUP_SIMPLEX,
       1,
       {{"VQAutoDuplexScaling", "TRUE"}, {"ManualDuplex", "INSTALLED"}},
       1,
       0,
       150,
       80},
      {"scaling not asked for",
       DMDUP_HORIZONTAL,
       0,
       {{"VQAutoDuplexScaling", "FALSE"}},
       2,
       0,
       100,
       50},
      {"no scaling feature", DMDUP_VERTICAL, 0, {}, 0, 0, 100, 50},
      {"simplex keeps the host's margins",
       DMDUP_SIMPLEX,
       0,
       {{"VQSymmetricMargins", "TRUE"}, {"VQAutoDuplexScaling", "TRUE"}},
       0,
       1,
       100,
       50},
  };
  for (const Expect& c : cases) {
    SetHostGeometry({100, 50, 150, 80});
    const GDIINFO before = device_->gdiInfo();
    device_->publicDevmode().dmDuplex = c.duplex;
    // Set for each case, so that the 1 of the manual duplex case does not carry over into those
    // that follow.
    SetPrivate(devmode::kManualDuplexSetting, c.manualDuplex);
    const RenderPdev& p = EnableWith(c.features);
    EXPECT_EQ(p.autoDuplexScaling, c.autoDuplexScaling) << c.name;
    EXPECT_EQ(p.symmetricMargins, c.symmetricMargins) << c.name;
    EXPECT_EQ(p.emulateKestrixMargins, 0) << c.name;
    EXPECT_EQ(p.marginX, c.marginX) << c.name;
    EXPECT_EQ(p.marginY, c.marginY) << c.name;
    const bool scaled = c.autoDuplexScaling == 1;
    // Unscaled sizes keep the host's unequal margins: 100 + 150 = 250 across and 50 + 80 = 130
    // down.
    EXPECT_EQ(p.printableWidth, scaled ? 5100 - 2 * c.marginX : 5100 - 250) << c.name;
    EXPECT_EQ(p.printableHeight, scaled ? 6600 - 2 * c.marginY : 6600 - 130) << c.name;
    // Comparing the whole structure catches a change to fields that no single check names.
    EXPECT_EQ(std::memcmp(&before, &device_->gdiInfo(), sizeof before), 0) << c.name;
  }
}

// Duplex scaling alone would give a marginX of 60, since both host margins are 60. The 140 is the
// emulated 2 x 100 - 60, and autoDuplexScaling reports 2 for scaling that gave way.
TEST_F(DeviceContextSettingsTest, EmulationTakesPrecedenceOverDuplexScaling) {
  WriteMargins("200_200_200_200");
  SetHostGeometry({60, 60, 60, 60});
  device_->publicDevmode().dmDuplex = DMDUP_VERTICAL;
  const RenderPdev& p = EnableWith({{"VQAutoDuplexScaling", "TRUE"},
                                    {"VQEmulateKestrixMargins", "TRUE"},
                                    {"VQXMLFileUsed", "margins.xml"}});
  EXPECT_EQ(p.autoDuplexScaling, 2);
  EXPECT_EQ(p.marginX, 140);
  EXPECT_EQ(device_->gdiInfo().ulHorzRes, 4900u);
}

// Each row names one RenderPdev field through a member pointer, so a single loop covers them all.
// Rows with no features fix the defaults, which are not all 0: manualDuplexNotOddFirst,
// useInitialOrientation and manualDuplexRotate start at 1. For VQSpeedMech the presence of the
// option is enough, whatever its value.
TEST_F(DeviceContextSettingsTest, FeatureFlagsReadTheirOptionsWithoutRegardToCase) {
  using Field = std::int32_t RenderPdev::*;
  struct Expect {
    Features features;
    Field field;
    std::int32_t expected;
  };
  const Expect cases[] = {
      {{{"VQOutputOrderReverseForDuplex", "true"}}, &RenderPdev::outputOrderReverseForDuplex, 1},
      {{{"VQOutputOrderReverseForDuplex", "FALSE"}}, &RenderPdev::outputOrderReverseForDuplex, 0},
      {{{"VQMapManualFeedToTray1", "TRUE"}}, &RenderPdev::mapManualFeedToTray1, 1},
      {{{"VQManualDuplexDialogModel", "MODAL"}}, &RenderPdev::manualDuplexModal, 1},
      {{{"VQManualDuplexDialogModel", "Modeless"}}, &RenderPdev::manualDuplexModal, 0},
      {{{"VQManualDuplexPageOrder", "oddpagesfirst"}}, &RenderPdev::manualDuplexNotOddFirst, 0},
      {{{"VQManualDuplexPageOrder", "EvenPagesFirst"}}, &RenderPdev::manualDuplexNotOddFirst, 1},
      {{}, &RenderPdev::manualDuplexNotOddFirst, 1},
      {{{"DeviceIsMopier", "Installed"}}, &RenderPdev::deviceIsMopier, 1},
      {{{"DeviceIsMopier", "TRUE"}}, &RenderPdev::deviceIsMopier, 1},
      {{{"DeviceIsMopier", "NOTINSTALLED"}}, &RenderPdev::deviceIsMopier, 0},
      {{{"VQSmartDuplexSinglePageJob", "TRUE"}}, &RenderPdev::smartDuplexSinglePageJob, 1},
      {{{"VQSmartDuplexOddPageJob", "TRUE"}}, &RenderPdev::smartDuplexOddPageJob, 1},
      {{{"VQShiftMarginsForOrientRotate180", "TRUE"}}, &RenderPdev::shiftMarginsForRotate180, 1},
      {{{"VQSpeedMech", "ANYTHING"}}, &RenderPdev::speedMechAvailable, 1},
      {{}, &RenderPdev::speedMechAvailable, 0},
      {{}, &RenderPdev::useInitialOrientation, 1},
      // The back sides turn when the user asks for it, or, without that feature, when the
      // printer cannot turn pages itself.
      {{{"VQManualDuplexPageRotate", "userrotate"}, {"VQOrientRotate180", "TRUE"}},
       &RenderPdev::manualDuplexRotate,
       1},
      {{{"VQManualDuplexPageRotate", "NoRotate"}}, &RenderPdev::manualDuplexRotate, 0},
      {{}, &RenderPdev::manualDuplexRotate, 1},
      {{{"VQOrientRotate180", "FALSE"}}, &RenderPdev::manualDuplexRotate, 0},
  };
  for (const Expect& c : cases) {
    const RenderPdev& p = EnableWith(c.features);
    // The map is sorted by name, so a row with two features is reported by the alphabetically
    // first one.
    const std::string which = c.features.empty()
                                  ? "(none)"
                                  : c.features.begin()->first + "=" + c.features.begin()->second;
    EXPECT_EQ(p.*c.field, c.expected) << which;
  }
}

TEST_F(DeviceContextSettingsTest, JobStateStartsFromTheDevmodes) {
  device_->publicDevmode().dmOrientation = DMORIENT_LANDSCAPE;
  const RenderPdev& p = EnableWith({});
  EXPECT_EQ(p.orientationForDuplex, DMORIENT_LANDSCAPE);
  EXPECT_EQ(p.simplexNoManualDuplex, 1);
  EXPECT_EQ(p.manualDuplexActive, 0);

  // A manual-duplex choice counts only with the printer's manual-duplex option installed.
  SetPrivate(devmode::kManualDuplexSetting, 1);
  // The devmode still says simplex here; the installed option together with the setting of 1 is
  // what turns the flag to 0.
  EXPECT_EQ(EnableWith({{"ManualDuplex", "INSTALLED"}}).simplexNoManualDuplex, 0);
  // The manual choice is taken back first, so that the next 0 comes from DMDUP_VERTICAL alone.
  SetPrivate(devmode::kManualDuplexSetting, 0);
  device_->publicDevmode().dmDuplex = DMDUP_VERTICAL;
  EXPECT_EQ(EnableWith({}).simplexNoManualDuplex, 0);
}

// Flag 0x00080000 acts for colour mode 1 or with greyscale set, and then sets flHTFlags to 4 and
// the depth to 8. Flag 0x00001000 raises a colour count of 8 to 256, keeps 300, and takes one from
// 65536 and from 0x20000.
TEST_F(DeviceContextSettingsTest, RenderFlagsWidenTheHostsColourDescription) {
  struct Expect {
    const char* name;
    std::uint32_t renderFlags;
    std::int32_t colorMode, grayscale;
    ULONG colours;
    ULONG flHTFlags, cBitsPixel, expectedColours;
  };
  const Expect cases[] = {
      {"grey halftone, monochrome", 0x00080000, 1, 0, 2, 0x4, 8, 2},
      {"grey halftone, greyscale colour", 0x00080000, 2, 1, 8, 0x4, 8, 8},
      {"grey halftone not for colour", 0x00080000, 2, 0, 8, 0, 24, 8},
      {"no flags", 0, 1, 1, 2, 0, 24, 2},
      {"many colours", 0x00001000, 2, 0, 8, 0, 24, 256},
      {"many colours kept", 0x00001000, 2, 0, 300, 0, 24, 300},
      {"a count of 65536 loses one", 0x00001000, 2, 0, 65536, 0, 24, 65535},
      {"both", 0x00081000, 1, 0, 0x20000, 0x4, 8, 0x1FFFF},
  };
  for (const Expect& c : cases) {
    // The new record goes in before the two stores below, which write into whatever record the
    // device holds at that moment.
    device_->SetPrivateDevmode(PrivateDevmode(c.colorMode));
    SetPrivate(devmode::kRenderFlags, static_cast<std::int32_t>(c.renderFlags));
    SetPrivate(devmode::kGrayscale, c.grayscale);
    GDIINFO& gdi = device_->gdiInfo();
    // Enabling edits GDIINFO in place, so the three fields are reset for each case; otherwise a
    // depth of 8 would pass on to a case that expects 24.
    gdi.flHTFlags = 0;
    gdi.cBitsPixel = 24;
    gdi.ulNumColors = c.colours;
    EnableWith({});
    EXPECT_EQ(gdi.flHTFlags, c.flHTFlags) << c.name;
    EXPECT_EQ(gdi.cBitsPixel, c.cBitsPixel) << c.name;
    EXPECT_EQ(gdi.ulNumColors, c.expectedColours) << c.name;
  }
}

// An installed duplex unit counts only in mode 3, and any other value shown turns the feature off.
// A printer without the option gets the feature in both modes.
TEST_F(DeviceContextSettingsTest, AlternateLetterheadNeedsTheDuplexUnitAndTheOwnPrintProcessor) {
  struct Expect {
    const char* duplexUnit;  // null: no option
    std::int32_t printProcessorMode;
    std::int32_t expected;
  };
  const Expect cases[] = {
      {"INSTALLED", 3, 1}, {"installed", 0, 0}, {"NOTINSTALLED", 3, 0},
      {"false", 3, 0},     {nullptr, 0, 1},     {nullptr, 3, 1},
  };
  for (const Expect& c : cases) {
    // EnablePDEV classifies the print path itself: the driver's own print processor spools
    // the job (mode 3) unless the printer prints directly.
    CurrentEnvironment().printer.attributes =
        c.printProcessorMode == 3 ? 0 : PRINTER_ATTRIBUTE_DIRECT;
    Features features = {{"AlternateLetterHead", "True"}};
    // The key is left out for null, because a missing option and one with a value lead to
    // different results.
    if (c.duplexUnit != nullptr) features["DuplexUnit"] = c.duplexUnit;
    EXPECT_EQ(EnableWith(features).alternateLetterhead, c.expected)
        << (c.duplexUnit ? c.duplexUnit : "(none)") << " mode " << c.printProcessorMode;
  }
  // Back to mode 3 without a duplex option, which gave 1 above, so the 0 comes from the FALSE
  // alone.
  CurrentEnvironment().printer.attributes = 0;
  EXPECT_EQ(EnableWith({{"AlternateLetterHead", "FALSE"}}).alternateLetterhead, 0);
}

// The custom range is a hundred times finer than the devmode's paper size: 2159 becomes 215900,
// which fits a limit of 215900 and exceeds 215899. An absent mopier option does not stand in the
// way; one that says it is not installed does.
TEST_F(DeviceContextSettingsTest, RawSpoolingStopsJournalingForPaperTheMopierTakes) {
  struct Expect {
    const char* name;
    std::int32_t requested;
    const char* range;
    const char* mopier;  // null: no option
    short paperWidth;
    // In all rows but the last the flag starts opposite to the expected result, which shows that
    // enabling both sets and clears it.
    bool journalingOffBefore, expected;
  };
  const Expect cases[] = {
      {"fits", 1, "215900_279400", nullptr, 2159, false, true},
      {"mopier installed", 1, "300000_400000", "INSTALLED", 2159, false, true},
      {"not requested", 0, "300000_400000", nullptr, 2159, true, false},
      {"paper too wide", 1, "215899_400000", nullptr, 2159, true, false},
      {"no custom range", 1, nullptr, nullptr, 2159, true, false},
      {"no mopier", 1, "300000_400000", "notinstalled", 2159, true, false},
      {"mopier false", 1, "300000_400000", "FALSE", 2159, false, false},
  };
  for (const Expect& c : cases) {
    SetPrivate(devmode::kRawSpoolRequested, c.requested);
    device_->publicDevmode().dmPaperWidth = c.paperWidth;
    device_->devInfo().flGraphicsCaps = c.journalingOffBefore ? GCAPS_DONTJOURNAL : 0;
    Features features = {{"VQEnableRAWSpooling", "TRUE"}};
    if (c.range != nullptr) features["ActualCustomRange"] = c.range;
    if (c.mopier != nullptr) features["DeviceIsMopier"] = c.mopier;
    EnableWith(features);
    EXPECT_EQ((device_->devInfo().flGraphicsCaps & GCAPS_DONTJOURNAL) != 0, c.expected) << c.name;
  }
  // Without the feature the host's choice stands either way.
  SetPrivate(devmode::kRawSpoolRequested, 0);
  // With the feature present, this unrequested job would have the flag cleared, as in the "not
  // requested" case.
  device_->devInfo().flGraphicsCaps = GCAPS_DONTJOURNAL;
  EnableWith({});
  EXPECT_EQ(device_->devInfo().flGraphicsCaps, GCAPS_DONTJOURNAL);
}

TEST_F(DeviceContextSettingsTest, BorderlessFormsPrintToTheEdge) {
  // Borderless printing takes both the VQBorderLessPhoto feature and a registry value of 1 named
  // after the devmode's form. The four bytes are the DWORD 1 in little-endian order.
  CurrentEnvironment()
      .registry["HKEY_LOCAL_MACHINE\\Software\\Corvane\\VQ Unidrv\\Borderless Forms"]["Letter"] =
      StoredValue{REG_DWORD, {1, 0, 0, 0}};
  // Seven units are the six letters and the terminator.
  std::char_traits<WCHAR>::copy(device_->publicDevmode().dmFormName, u"Letter", 7);
  SetHostGeometry({60, 80, 90, 70});
  EnableWith({{"VQBorderLessPhoto", "ON"}});
  EXPECT_EQ(device_->gdiInfo().ptlPhysOffset.x, 0);
  EXPECT_EQ(device_->gdiInfo().ptlPhysOffset.y, 0);
  EXPECT_EQ(device_->gdiInfo().ulHorzRes, 5100u);
  EXPECT_EQ(device_->gdiInfo().ulVertRes, 6600u);

  SetHostGeometry({60, 80, 90, 70});
  // Taken after the margins are restored, so it serves both refusals below: first without the
  // feature, then with a form that has no registry value.
  const GDIINFO before = device_->gdiInfo();
  EnableWith({});
  EXPECT_EQ(std::memcmp(&before, &device_->gdiInfo(), sizeof before), 0);
  // The sixth unit is the terminator, which lands on the final r of the earlier name and cuts it
  // off.
  std::char_traits<WCHAR>::copy(device_->publicDevmode().dmFormName, u"Legal", 6);
  EnableWith({{"VQBorderLessPhoto", "ON"}});
  EXPECT_EQ(std::memcmp(&before, &device_->gdiInfo(), sizeof before), 0);
}

}  // namespace
}  // namespace vq::test
