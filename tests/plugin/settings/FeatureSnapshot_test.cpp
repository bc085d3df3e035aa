/*
 * Checks how the job's features are copied into RenderPdev, both while the device is enabled and
 * on a direct call of ReadFeatureSnapshot. To see what is left alone, a test enables first, puts
 * marker values into the PDEV, changes the features and calls the function itself. Flags compare
 * one keyword in any letter case, table fields need an exact keyword, and the poster option is
 * read only when the poster feature is on.
 */
#include "settings/FeatureSnapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

class FeatureSnapshotTest : public PluginTest {
 protected:
  // nullopt takes the feature out of the description, while an empty string leaves it there with
  // an empty option.
  void Select(const std::string& feature, std::optional<std::string> option) {
    if (option) {
      job_.description.features[feature] = *option;
    } else {
      job_.description.features.erase(feature);
    }
  }
};

TEST_F(FeatureSnapshotTest, EnablePdevKeepsTheJobsFeatures) {
  // The options must be in place before PublishAndEnable, because enabling takes the snapshot.
  Select("GraphicsMode", "VQGL2MODE");
  Select("TextAsBlack", "TRUE");
  Select("VQJobAccounting", "VQJOBACCT_TIMESTAMP");
  Select("VQPJLEncoding", "8bitEncoding");
  Select("VQPosterPrinting", "TRUE");
  Select("VQPosterPrintingOption", "POSTER_4");
  PublishAndEnable();

  const RenderPdev& p = *pdev();
  EXPECT_EQ(p.vectorEnabled, 1);
  EXPECT_EQ(p.textAsBlack, 1);
  // The numbers are positions in the keyword tables, counted from 0: POSTER_2 is 0, so POSTER_4 is
  // 2.
  EXPECT_EQ(p.jobAccountingMode, 2);
  EXPECT_EQ(p.pjlEncoding, 3);
  EXPECT_EQ(p.posterPrinting, 1);
  EXPECT_EQ(p.posterOption, 2);
}

// The flags compare their keyword in any letter case; without an option they keep what they
// had, any other option clears them.
TEST_F(FeatureSnapshotTest, FlagsReadTheirKeyword) {
  PublishAndEnable();
  struct Case {
    bool graphics;  // GraphicsMode, else TextAsBlack
    std::optional<std::string> option;
    std::int32_t expected;  // from 7
  };
  const Case cases[] = {
      {true, "VQGL2MODE", 1},
      {true, "vqgl2mode", 1},
      {true, "RASTERMODE", 0},
      {true, "VQGL2MODEX", 0},
      {true, "", 7},
      {true, std::nullopt, 7},
      {false, "TRUE", 1},
      {false, "True", 1},
      {false, "FALSE", 0},
      {false, "", 7},
      {false, std::nullopt, 7},
  };
  for (const auto& c : cases) {
    // Both features are removed first, so the flag not under test has no option and must still
    // hold 7 at the end.
    Select("GraphicsMode", std::nullopt);
    Select("TextAsBlack", std::nullopt);
    Select(c.graphics ? "GraphicsMode" : "TextAsBlack", c.option);
    pdev()->vectorEnabled = 7;
    pdev()->textAsBlack = 7;
    ReadFeatureSnapshot(devobj());
    const std::string label = c.option.value_or("(none)");
    EXPECT_EQ(c.graphics ? pdev()->vectorEnabled : pdev()->textAsBlack, c.expected) << label;
    EXPECT_EQ(c.graphics ? pdev()->textAsBlack : pdev()->vectorEnabled, 7) << label;
  }
}

TEST_F(FeatureSnapshotTest, TableFieldsChangeOnlyForAnExactKeyword) {
  PublishAndEnable();
  // The lookup answers 0 for an unknown keyword, and that 0 must not reach the fields. Were case
  // ignored, the first would become 1 instead of staying 3.
  pdev()->jobAccountingMode = 3;
  pdev()->pjlEncoding = 1;
  Select("VQJobAccounting", "vqjobacct_jobacnt");
  Select("VQPJLEncoding", "UTF-8");
  ReadFeatureSnapshot(devobj());
  EXPECT_EQ(pdev()->jobAccountingMode, 3);
  EXPECT_EQ(pdev()->pjlEncoding, 1);

  Select("VQPJLEncoding", "UTF8Subset");
  ReadFeatureSnapshot(devobj());
  EXPECT_EQ(pdev()->pjlEncoding, 4);
}

TEST_F(FeatureSnapshotTest, PosterOptionCountsOnlyWhenPosterPrintingIsOn) {
  PublishAndEnable();
  struct Case {
    std::optional<std::string> printing;
    std::optional<std::string> option;
    std::int32_t posterPrinting;  // from 5
    std::int32_t posterOption;    // from 0
  };
  // With no printing option the flag stays at 5 and POSTER_5 is not read, so a non-zero flag alone
  // is not enough. For TRUE with poster_3 the flag becomes 1 but the option keeps 0, as its table
  // is exact.
  const Case cases[] = {
      {"TRUE", "POSTER_5", 1, 3},       {"true", "POSTER_3", 1, 1},   {"TRUE", "POSTER_9", 1, 0},
      {"TRUE", "poster_3", 1, 0},       {"TRUE", std::nullopt, 1, 0}, {"FALSE", "POSTER_5", 0, 0},
      {std::nullopt, "POSTER_5", 5, 0}, {"", "POSTER_5", 5, 0},
  };
  for (const auto& c : cases) {
    Select("VQPosterPrinting", c.printing);
    Select("VQPosterPrintingOption", c.option);
    pdev()->posterPrinting = 5;
    pdev()->posterOption = 0;
    ReadFeatureSnapshot(devobj());
    const std::string label = c.printing.value_or("(none)") + " " + c.option.value_or("(none)");
    EXPECT_EQ(pdev()->posterPrinting, c.posterPrinting) << label;
    EXPECT_EQ(pdev()->posterOption, c.posterOption) << label;
  }
}

TEST_F(FeatureSnapshotTest, NeedsThePrivateDevmode) {
  Select("GraphicsMode", "VQGL2MODE");
  PublishAndEnable();
  // Enabling has set the flag to 1; from 0, a snapshot that still ran would show.
  pdev()->vectorEnabled = 0;
  std::vector<std::uint8_t> record = device_->privateDevmode();
  device_->SetPrivateDevmode({});
  ReadFeatureSnapshot(devobj());
  EXPECT_EQ(pdev()->vectorEnabled, 0);
  device_->SetPrivateDevmode(record);
  ReadFeatureSnapshot(nullptr);
}

}  // namespace
}  // namespace vq::test
