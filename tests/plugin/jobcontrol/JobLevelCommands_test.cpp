/*
 * Checks the PJL lines that four job-level writers put into the spool, byte for byte including the
 * line ending. A test sets the inputs in the public DEVMODE, the private DEVMODE, the plugin's
 * device record or the printer description, then calls a writer through Written, which empties the
 * spool first. The last test reaches the same writers through the plugin's CommandCallback and
 * reads the accumulated output.
 */
#include "jobcontrol/JobLevelCommands.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"
#include "spool.h"

namespace vq::test {
namespace {

class JobLevelCommandsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    // Drops anything spooled during setup. CallbacksReachTheLines depends on this, because it
    // reads the spool without going through Written.
    device_->spool().Clear();
  }

  // Stores a 32-bit value at a fixed byte offset of the private DEVMODE, where the plugin keeps
  // its settings.
  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(device_->privateDevmode().data(), value);
  }

  // What one call of `write` put into the job; each line goes out in one write through the
  // host's interface.
  std::string Written(void (*write)(PDEVOBJ)) {
    device_->spool().Clear();
    write(devobj());
    for (const auto& chunk : device_->spool().chunks()) {
      EXPECT_EQ(chunk.route, host::SpoolRoute::ServiceWrite);
    }
    // No chunk at all is allowed, because some tests expect a writer to stay silent.
    EXPECT_LE(device_->spool().chunks().size(), 1u);
    return Spool();
  }
};

TEST_F(JobLevelCommandsTest, ManualDuplexLine) {
  EXPECT_EQ(Written(WriteManualDuplex), "@PJL SET MANUALDUPLEX=ON\r\n");
}

// Two-up and six-up turn the content against the sheet, so the orientation is swapped; one-up,
// four-up and nine-up keep it. An unknown orientation doesn't suppress the line: it goes out with
// nothing after the equals sign.
TEST_F(JobLevelCommandsTest, ContentOrientationRunsAcrossTwoAndSixUpSheets) {
  struct Case {
    const char* name;
    SHORT orientation;
    std::int32_t pagesPerSheetIndex;  // 2 two-up, 3 four-up, 4 six-up, 5 nine-up
    std::int32_t singlePageLayout;
    const char* expected;
  };
  const Case cases[] = {
      {"portrait one-up", DMORIENT_PORTRAIT, 1, 0, "PORTRAIT"},
      {"portrait two-up", DMORIENT_PORTRAIT, 2, 0, "LANDSCAPE"},
      {"portrait six-up", DMORIENT_PORTRAIT, 4, 0, "LANDSCAPE"},
      {"portrait nine-up", DMORIENT_PORTRAIT, 5, 0, "PORTRAIT"},
      {"landscape one-up", DMORIENT_LANDSCAPE, 0, 0, "LANDSCAPE"},
      {"landscape two-up", DMORIENT_LANDSCAPE, 2, 0, "PORTRAIT"},
      {"landscape four-up", DMORIENT_LANDSCAPE, 3, 0, "LANDSCAPE"},
      {"landscape six-up", DMORIENT_LANDSCAPE, 4, 0, "PORTRAIT"},
      // A simplex job's single-page layout puts one page on the sheet.
      {"landscape two-up, single-page layout", DMORIENT_LANDSCAPE, 2, 1, "LANDSCAPE"},
      {"unknown orientation", 0, 2, 0, ""},
  };
  // The single-page row needs a simplex job. There index 2 would swap landscape to PORTRAIT, but
  // the layout makes it count as one page and LANDSCAPE stays.
  device_->publicDevmode().dmDuplex = DMDUP_SIMPLEX;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->publicDevmode().dmOrientation = c.orientation;
    Set<devmode::kPagesPerSheetIndex>(c.pagesPerSheetIndex);
    Set<devmode::kSinglePageLayout>(c.singlePageLayout);
    EXPECT_EQ(Written(WriteContentOrientation),
              std::string("@PJL SET CONTENTORIENTATION=") + c.expected + "\r\n");
  }
}

TEST_F(JobLevelCommandsTest, MultiPageLineEndsWithABareLineFeed) {
  pdev()->multiPageSetting = 0;
  EXPECT_EQ(Written(WriteMultiPage), "@PJL SET MULTIPAGE=FALSE\n");
  // 3 shows that a value other than 1 also counts as TRUE.
  pdev()->multiPageSetting = 3;
  EXPECT_EQ(Written(WriteMultiPage), "@PJL SET MULTIPAGE=TRUE\n");
}

// The limit is 216 mm: 2159 gives OFF and 2160 gives ON. The option is compared as a whole word
// without regard to case, so "true" counts and "TRUE_" doesn't. An option that isn't TRUE still
// writes OFF, while an absent feature writes no line.
TEST_F(JobLevelCommandsTest, MediaWidthSensorNeedsTheOptionAndWidePaper) {
  struct Case {
    const char* option;  // no feature when null
    SHORT paperWidth;    // tenths of a millimetre
    const char* expected;
  };
  const Case cases[] = {
      {"TRUE", 2159, "@PJL MEDIAWIDTHSENSOR=OFF\r\n"},
      {"TRUE", 2160, "@PJL MEDIAWIDTHSENSOR=ON\r\n"},
      {"true", 2970, "@PJL MEDIAWIDTHSENSOR=ON\r\n"},
      {"FALSE", 2970, "@PJL MEDIAWIDTHSENSOR=OFF\r\n"},
      {"TRUE_", 2970, "@PJL MEDIAWIDTHSENSOR=OFF\r\n"},
      {nullptr, 2970, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option != nullptr ? c.option : "(none)") + " " +
                 std::to_string(c.paperWidth));
    // Removes the previous row's value; otherwise the row without an option would still see
    // "TRUE_".
    job_.description.features.erase("VQMediaWidthSensor");
    if (c.option != nullptr) job_.description.features["VQMediaWidthSensor"] = c.option;
    device_->publicDevmode().dmPaperWidth = c.paperWidth;
    EXPECT_EQ(Written(WriteMediaWidthSensor), c.expected);
  }
}

TEST_F(JobLevelCommandsTest, MissingRecordsWriteNothing) {
  // The sensor line needs this feature to be written at all. Without it, the empty results below
  // would prove nothing about the null pointers.
  job_.description.features["VQMediaWidthSensor"] = "TRUE";
  device_->publicDevmode().dmPaperWidth = 2970;
  void (*const all[])(PDEVOBJ) = {WriteManualDuplex, WriteContentOrientation, WriteMultiPage,
                                  WriteMediaWidthSensor};
  void (*const needingDevmodes[])(PDEVOBJ) = {WriteContentOrientation, WriteMediaWidthSensor};

  // The structure is restored after each step, so one pointer is null at a time.
  DEVOBJ saved = *devobj();
  devobj()->pdevOEM = nullptr;
  for (auto write : all) EXPECT_EQ(Written(write), "");
  *devobj() = saved;
  devobj()->pPublicDM = nullptr;
  for (auto write : needingDevmodes) EXPECT_EQ(Written(write), "");
  *devobj() = saved;
  devobj()->pOEMDM = nullptr;
  EXPECT_EQ(Written(WriteContentOrientation), "");
  *devobj() = saved;
  // With the pointers back, all four writers produce output again, which ties the silence above to
  // the null records.
  for (auto write : all) EXPECT_NE(Written(write), "");
}

// The dispatcher hands callbacks 8, 13, 14 and 16 to these lines.
TEST_F(JobLevelCommandsTest, CallbacksReachTheLines) {
  // These three settings prepare the dispatcher's path; the direct calls in the tests above work
  // without setting them.
  Set<devmode::kManualDuplexSetting>(1);
  pdev()->speedMechAvailable = 1;
  pdev()->simplexNoManualDuplex = 1;
  job_.description.features["VQMediaWidthSensor"] = "TRUE";
  device_->publicDevmode().dmPaperWidth = 2160;
  INT result = 0;
  // The spool isn't cleared between callbacks, so the expected text also fixes their order.
  for (DWORD callback : {8u, 13u, 14u, 16u}) {
    EXPECT_EQ(plugin_->CommandCallback(devobj(), callback, 0, nullptr, &result), S_OK);
  }
  EXPECT_EQ(Spool(),
            "@PJL SET MANUALDUPLEX=ON\r\n"
            "@PJL SET CONTENTORIENTATION=PORTRAIT\r\n"
            "@PJL SET MULTIPAGE=FALSE\n"
            "@PJL MEDIAWIDTHSENSOR=ON\r\n");
}

}  // namespace
}  // namespace vq::test
