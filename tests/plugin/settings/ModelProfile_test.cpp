/*
 * Checks how printer features fill the model profile kept in the private devmode. Table-backed
 * fields such as the printer code take a keyword's position only while they hold 0, whereas job
 * retention, for one, is overwritten whatever it holds. The fixture gives the device an empty
 * profile without enabling it, so a test can store values first and let PublishAndEnable run the
 * read, or set fields afterwards and call ReadModelProfile itself.
 */
#include "settings/ModelProfile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

class ModelProfileTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    device_->SetPrivateDevmode(PrivateDevmode(0));
  }
  // Sets or, with no option, removes a feature of the printer description.
  void Select(const std::string& feature, std::optional<std::string> option) {
    if (option) {
      job_.description.features[feature] = *option;
    } else {
      job_.description.features.erase(feature);
    }
  }
  // Points into the device's own bytes, so a value set through it is what the plug-in reads next.
  void* record() { return device_->privateDevmode().data(); }
  template <size_t offset>
  std::int32_t Field() {
    return DevmodeInt32<offset>(record());
  }
  template <size_t offset>
  void SetField(std::int32_t value) {
    SetDevmodeInt32<offset>(record(), value);
  }
};

TEST_F(ModelProfileTest, EnablePdevFillsTheEmptyProfileFromTheFeatures) {
  Select("VQPrinterCode", "VQRN620");
  Select("VQColorMode", "COLOR_MODE");
  Select("VQPDLType", "PDL_PCL5");
  Select("VQMaxResolution", "PDM_1200DPI");
  Select("JobRetention", "INSTALLED");
  Select("TTAsBitmapsSetting", "TTModeBitmap");
  Select("ManualDuplex", "INSTALLED");
  // INSTALLED leaves both manual duplex fields as stored; the odd 5 would show a rewrite that a 1
  // could hide.
  SetField<devmode::kManualDuplexSetting>(1);
  SetField<devmode::kManualDuplexCleared>(5);
  PublishAndEnable();

  EXPECT_EQ(Field<devmode::kPrinterCode>(), 4);
  EXPECT_EQ(Field<devmode::kColorMode>(), 2);
  EXPECT_EQ(Field<devmode::kPdlType>(), 1);
  EXPECT_EQ(Field<devmode::kMaxResolution>(), 4);
  EXPECT_EQ(Field<devmode::kJobRetentionInstalled>(), 1);
  EXPECT_EQ(Field<devmode::kTtAsBitmapsSetting>(), 1);
  EXPECT_EQ(Field<devmode::kManualDuplexSetting>(), 1);
  EXPECT_EQ(Field<devmode::kManualDuplexCleared>(), 5);
}

// A stored value belongs to the settings user interface; a keyword in the wrong letter case
// or outside the table is no value at all.
TEST_F(ModelProfileTest, StoredOrUnknownValuesAreLeft) {
  // VQTRX5 is position 1, so the 3 read back shows that a field already filled is not replaced.
  SetField<devmode::kPrinterCode>(3);
  Select("VQPrinterCode", "VQTRX5");
  Select("VQColorMode", "color_mode");
  Select("VQPDLType", "PDL_PCL9");
  Select("VQMaxResolution", "");
  PublishAndEnable();

  EXPECT_EQ(Field<devmode::kPrinterCode>(), 3);
  EXPECT_EQ(Field<devmode::kColorMode>(), 0);
  EXPECT_EQ(Field<devmode::kPdlType>(), 0);
  EXPECT_EQ(Field<devmode::kMaxResolution>(), 0);
}

TEST_F(ModelProfileTest, InstalledOptionsFollowTheirFeatures) {
  PublishAndEnable();
  struct Case {
    std::optional<std::string> option;
    std::int32_t retention;     // JobRetention, from 9
    std::int32_t ttAsBitmaps;   // TTAsBitmapsSetting, from 9
    std::int32_t manualDuplex;  // ManualDuplex, from 1 (its companion from 1 too)
  };
  // One option goes to all three features and each reads it differently. Retention is 1 for
  // INSTALLED or TRUE and 0 for the rest, a missing option included. The bitmap setting is 1 for
  // TTModeBitmap, 2 for other text, and stays 9 without an option. Manual duplex drops to 0 for
  // NOTINSTALLED, FALSE or no option, and stays 1 for text it does not know.
  const Case cases[] = {
      {"INSTALLED", 1, 2, 1},    {"installed", 1, 2, 1},     {"TRUE", 1, 2, 1},
      {"true", 1, 2, 1},         {"NOTINSTALLED", 0, 2, 0},  {"notInstalled", 0, 2, 0},
      {"FALSE", 0, 2, 0},        {"False", 0, 2, 0},         {"TTModeBitmap", 0, 1, 1},
      {"ttmodebitmap", 0, 1, 1}, {"TTModeOutline", 0, 2, 1}, {"", 0, 9, 0},
      {std::nullopt, 0, 9, 0},
  };
  for (const auto& c : cases) {
    const std::string label = c.option.value_or("(none)");
    for (const char* feature : {"JobRetention", "TTAsBitmapsSetting", "ManualDuplex"}) {
      Select(feature, c.option);
    }
    SetField<devmode::kJobRetentionInstalled>(9);
    SetField<devmode::kTtAsBitmapsSetting>(9);
    SetField<devmode::kManualDuplexSetting>(1);
    SetField<devmode::kManualDuplexCleared>(1);
    ReadModelProfile(devobj());
    EXPECT_EQ(Field<devmode::kJobRetentionInstalled>(), c.retention) << label;
    EXPECT_EQ(Field<devmode::kTtAsBitmapsSetting>(), c.ttAsBitmaps) << label;
    EXPECT_EQ(Field<devmode::kManualDuplexSetting>(), c.manualDuplex) << label;
    EXPECT_EQ(Field<devmode::kManualDuplexCleared>(), c.manualDuplex) << label;
  }
}

TEST_F(ModelProfileTest, NothingChangesWithoutTheHostsServices) {
  Select("VQColorMode", "COLOR_MODE");
  PublishAndEnable();
  // Enabling filled this field with 2, and a filled field is skipped anyway; back at 0, it would
  // be filled again if the read went on.
  SetField<devmode::kColorMode>(0);
  // A missing ManualDuplex feature would clear this to 0, but having no services must not be taken
  // for that.
  SetField<devmode::kManualDuplexSetting>(1);
  pdev()->driverServices = nullptr;
  ReadModelProfile(devobj());
  EXPECT_EQ(Field<devmode::kColorMode>(), 0);
  EXPECT_EQ(Field<devmode::kManualDuplexSetting>(), 1);
  ReadModelProfile(nullptr);
}

}  // namespace
}  // namespace vq::test
