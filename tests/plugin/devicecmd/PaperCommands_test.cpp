/*
 * Checks the PCL commands for custom paper, duplex binding and media name by running numbered
 * command callbacks and reading the spool. SetUp gives a page and a longer custom range; the
 * offsets follow from the difference between the two, the resolution and the turn. Callback clears
 * the spool before it runs, so its return value holds that one call's output. The tests vary
 * devmode, PDEV and printer fields from this starting point.
 */
#include "devicecmd/PaperCommands.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"
#include "win32/spooler.h"

namespace vq::test {
namespace {

class PaperCommandsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    // Letter at 600 dpi on a printer whose custom paper reaches 8.5 by 14 inches.
    DEVMODEW& dm = device_->publicDevmode();
    dm.dmOrientation = DMORIENT_PORTRAIT;
    // Paper sizes are in tenths of a millimetre, the custom range below in thousandths: 2159 and
    // 215900 are both 8.5 inches.
    dm.dmPaperWidth = 2159;
    dm.dmPaperLength = 2794;
    dm.dmPrintQuality = 600;
    dm.dmYResolution = 600;
    pdev()->customRangeMaxWidth = 215900;
    pdev()->customRangeMaxLength = 355600;
    device_->spool().Clear();
  }

  std::string Callback(DWORD number) {
    device_->spool().Clear();
    INT result = 0;
    EXPECT_EQ(plugin_->CommandCallback(devobj(), number, 0, nullptr, &result), S_OK);
    return Spool();
  }
};

TEST_F(PaperCommandsTest, RegistrationFollowsOrientationAndTurn) {
  struct Case {
    const char* name;
    SHORT orientation;
    std::int32_t rotateBy180;
    const char* expected;
  };
  // Offsets are in 1/720 inch. The left one comes from 50 extra dots, 50 * 720 / 600 = 60, and is
  // negative until the page is turned. The top one is the spare length, 14 - 11 = 3 inches or 2160
  // units; landscape needs it when unturned, portrait when turned.
  const Case cases[] = {
      {"portrait", DMORIENT_PORTRAIT, 0, "\x1b&l101A\x1b&l-60u\x1b&l0z"},
      {"reverse portrait", DMORIENT_PORTRAIT, 1, "\x1b&l101A\x1b&l60u\x1b&l-2160z"},
      {"landscape", DMORIENT_LANDSCAPE, 0, "\x1b&l101A\x1b&l-60u\x1b&l-2160z"},
      {"reverse landscape", DMORIENT_LANDSCAPE, 1, "\x1b&l101A\x1b&l60u\x1b&l0z"},
      {"other orientation", 3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->publicDevmode().dmOrientation = c.orientation;
    SetDevmodeInt32<devmode::kRotateBy180>(device_->privateDevmode().data(), c.rotateBy180);
    EXPECT_EQ(Callback(9), c.expected);
  }
  // Each command is a write of its own through the device object's table.
  device_->publicDevmode().dmOrientation = DMORIENT_PORTRAIT;
  // Run again because the last case wrote nothing. That case left kRotateBy180 at 0, so this is
  // the plain portrait output of three commands.
  Callback(9);
  const auto& chunks = device_->spool().chunks();
  ASSERT_EQ(chunks.size(), 3u);
  for (const host::SpoolChunk& chunk : chunks) EXPECT_EQ(chunk.route, host::SpoolRoute::ProcsWrite);
}

TEST_F(PaperCommandsTest, ResolutionsAndMissingSizes) {
  struct Case {
    const char* name;
    SHORT printQuality;
    SHORT yResolution;
    SHORT paperWidth;
    std::int32_t rangeLength;
    const char* expected;
  };
  // A range of 40 is 0.04 mm, less than the 0.1 mm step of the paper sizes, and counts as no
  // range. A missing size suppresses the whole group, the leading paper size command included.
  const Case cases[] = {
      {"no print quality counts as 600 dpi", 0, 0, 2159, 355600, "\x1b&l101A\x1b&l-60u\x1b&l0z"},
      {"negative print quality counts as 600 dpi", -4, 600, 2159, 355600,
       "\x1b&l101A\x1b&l-60u\x1b&l0z"},
      // 300 dpi: dx = 12240 - (50 + 5100) * 2.4 = -120.
      {"no y resolution takes the x resolution", 300, 0, 2159, 355600,
       "\x1b&l101A\x1b&l-60u\x1b&l0z"},
      {"no custom range", 600, 600, 2159, 0, ""},
      {"custom range under one unit", 600, 600, 2159, 40, ""},
      {"no paper width", 600, 600, 0, 355600, ""},
      {"negative paper width", 600, 600, -2159, 355600, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->publicDevmode().dmPrintQuality = c.printQuality;
    device_->publicDevmode().dmYResolution = c.yResolution;
    device_->publicDevmode().dmPaperWidth = c.paperWidth;
    pdev()->customRangeMaxLength = c.rangeLength;
    EXPECT_EQ(Callback(9), c.expected);
  }
}

TEST_F(PaperCommandsTest, YResolutionScalesTheTopOffset) {
  // Landscape at 600 by 1200 dpi: dy = 6600 * 0.6 - 8400 * 0.6 = -1080.
  device_->publicDevmode().dmOrientation = DMORIENT_LANDSCAPE;
  // Doubling the vertical resolution halves the scale from 720 / 600 = 1.2 to 0.6, so the usual
  // -2160 becomes -1080, while the left offset stays at -60.
  device_->publicDevmode().dmYResolution = 1200;
  EXPECT_EQ(Callback(9), "\x1b&l101A\x1b&l-60u\x1b&l-1080z");
}

TEST_F(PaperCommandsTest, HugeCustomRangeDoesNotOverflow) {
  // The widest range at 1 dpi gives a left offset beyond any command number.
  pdev()->customRangeMaxWidth = 0x7fffffff;
  device_->publicDevmode().dmPrintQuality = 1;
  device_->publicDevmode().dmYResolution = 1;
  // An offset that cannot be expressed drops all three commands; no wrapped number is sent.
  EXPECT_EQ(Callback(9), "");
  // At 600 dpi the same range still places the page.
  device_->publicDevmode().dmPrintQuality = 600;
  device_->publicDevmode().dmYResolution = 600;
  // The comparison stops after the first command: what counts is that the range is accepted at
  // this resolution, not where the page lands.
  EXPECT_EQ(Callback(9).substr(0, 7), "\x1b&l101A");
}

TEST_F(PaperCommandsTest, PlanesLineComesBeforeThePaperCommands) {
  EXPECT_EQ(Callback(12), "@PJL SET PLANESINUSE=1\n\x1b&l101A\x1b&l-60u\x1b&l0z");
  // The PJL line takes a different route from the paper commands, which go out through the device
  // object's procedure table.
  EXPECT_EQ(device_->spool().chunks().front().route, host::SpoolRoute::ServiceWrite);
}

TEST_F(PaperCommandsTest, DuplexBinding) {
  // Windows numbers simplex, vertical and horizontal 1, 2 and 3, while the command takes 0, 1 and
  // 2. The values 0 and 7 are none of these and fall back to simplex.
  const std::pair<SHORT, const char*> cases[] = {
      {DMDUP_SIMPLEX, "\x1b&l0S"},
      {DMDUP_VERTICAL, "\x1b&l1S"},
      {DMDUP_HORIZONTAL, "\x1b&l2S"},
      {0, "\x1b&l0S"},
      {7, "\x1b&l0S"},
  };
  for (const auto& [duplex, expected] : cases) {
    SCOPED_TRACE(duplex);
    device_->publicDevmode().dmDuplex = duplex;
    EXPECT_EQ(Callback(20), expected);
  }
}

TEST_F(PaperCommandsTest, MediaTypeByName) {
  const std::string longName(63, 'M');
  CurrentEnvironment().printer.mediaTypes = {{257, "Plain"},   {258, " "},      {259, "Letterhead"},
                                             {260, "Ünïcode"}, {261, longName}, {262, ""}};
  struct Case {
    DWORD mediaType;
    std::string expected;
  };
  // The count covers the letter d as well as the name: Plain is 5 + 1 = 6, and the name with two
  // accented letters is 7 characters but 9 bytes, giving 10. The split literal keeps the c of
  // "code" from being read as part of the hex escape before it. An id missing from the list, such
  // as 999, writes nothing.
  const Case cases[] = {
      {257, "\x1b&n6WdPlain"},
      {258, ""},  // a single space names nothing
      {259, "\x1b&n11WdLetterhead"},
      {260,
       "\x1b&n10Wd\xc3\x9c"
       "n\xc3\xaf"
       "code"},  // the count is in UTF-8 bytes
      {261, "\x1b&n64Wd" + longName},
      {262, ""},
      {999, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaType);
    device_->publicDevmode().dmMediaType = c.mediaType;
    EXPECT_EQ(Callback(11), c.expected);
  }
}

TEST_F(PaperCommandsTest, MediaNamesOfEveryMatchingPosition) {
  CurrentEnvironment().printer.mediaTypes = {{300, "Thick"}, {301, "Thin"}, {300, "Heavy"}};
  device_->publicDevmode().dmMediaType = 300;
  // The search does not stop at the first hit: both entries with id 300 are written, in list
  // order, and 301 is skipped.
  EXPECT_EQ(Callback(11), "\x1b&n6WdThick\x1b&n6WdHeavy");
}

TEST_F(PaperCommandsTest, MediaNameNeedsThePrinter) {
  device_->publicDevmode().dmMediaType = 257;
  // Shows that id 257 has a name to begin with, so the two empty results after it come from the
  // missing handle and the emptied list.
  EXPECT_EQ(Callback(11), "\x1b&n6WdPlain");
  devobj()->hPrinter = nullptr;
  EXPECT_EQ(Callback(11), "");
  devobj()->hPrinter = MachinePrinterHandle();
  CurrentEnvironment().printer.mediaTypes.clear();
  EXPECT_EQ(Callback(11), "");
}

TEST_F(PaperCommandsTest, NothingWithoutTheRecords) {
  device_->publicDevmode().dmMediaType = 257;
  PVOID privateDevmode = devobj()->pOEMDM;
  devobj()->pOEMDM = nullptr;
  // The writers are called directly, not through CommandCallback, so the test shows that they
  // themselves cope with a missing record.
  WriteCustomPaper(devobj());
  WriteMediaName(devobj());
  WriteDuplex(devobj());
  devobj()->pOEMDM = privateDevmode;
  devobj()->pPublicDM = nullptr;
  WriteCustomPaper(devobj());
  WriteMediaName(devobj());
  WriteDuplex(devobj());
  devobj()->pPublicDM = &device_->publicDevmode();
  EXPECT_EQ(Spool(), "");
}

}  // namespace
}  // namespace vq::test
