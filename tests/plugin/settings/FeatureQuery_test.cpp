/*
 * Checks how the plug-in asks the host for a feature's selected option and hands it on in three
 * forms: as UTF-16 text, as a yes or no against one keyword, and as a position in a keyword table.
 * The tests put options into job_.description.features after the device is enabled, and the next
 * query has to see them. The keyword comparison ignores letter case while the table lookup is
 * exact, so the two are tested apart. A failed query must still leave a defined output, an empty
 * string or position 0.
 */
#include "settings/FeatureQuery.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"
#include "settings/KeywordTables.h"

namespace vq::test {
namespace {

class FeatureQueryTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
  }
  void Select(const std::string& feature, const std::string& option) {
    job_.description.features[feature] = option;
  }
};

TEST_F(FeatureQueryTest, SelectedOptionComesBackAsUnicode) {
  Select("VQBornOnDate", "VQBOD");
  // The escape ends at 'n' because that is no hex digit; a letter from a to f there would become
  // part of it. Byte E9 must arrive as U+00E9.
  Select("MediaName", "Papier b\xE9nin");  // the ANSI code page, 1252
  WCHAR option[kFeatureOptionUnits];
  ASSERT_TRUE(QueryFeatureOption(devobj(), u"VQBornOnDate", option));
  EXPECT_EQ(std::u16string(option), u"VQBOD");
  ASSERT_TRUE(QueryFeatureOption(devobj(), u"MediaName", option));
  EXPECT_EQ(std::u16string(option), u"Papier b\u00E9nin");
}

TEST_F(FeatureQueryTest, NoOptionWhereTheHostHasNoneToGive) {
  Select("Empty", "");
  Select("Long", std::string(300, 'k'));  // more than a keyword may hold
  WCHAR option[kFeatureOptionUnits];
  for (const char16_t* feature : {u"Empty", u"Missing", u"Long", u""}) {
    // Puts a character into the buffer, so the 0 seen afterwards can only have been written by the
    // failed query.
    option[0] = u'x';
    EXPECT_FALSE(QueryFeatureOption(devobj(), feature, option));
    EXPECT_EQ(option[0], 0);
  }
  const std::u16string longName(400, u'F');
  EXPECT_FALSE(QueryFeatureOption(devobj(), longName.c_str(), option));

  // A valid option is selected first, so the missing driverServices is the only reason left for
  // the failure.
  Select("VQBornOnDate", "VQBOD");
  pdev()->driverServices = nullptr;
  EXPECT_FALSE(QueryFeatureOption(devobj(), u"VQBornOnDate", option));
}

TEST_F(FeatureQueryTest, OptionComparisonIgnoresLetterCase) {
  struct Case {
    const char* option;
    const char16_t* keyword;
    bool expected;
  };
  // An empty option matches nothing, not even an empty keyword. JBJO ends in a letter and JBJ0 in
  // a digit. In the last row C9 is the capital of U+00E9, and the case folding does not join those
  // two.
  const Case cases[] = {
      {"VQBOD", u"VQBOD", true}, {"vqbod", u"VQBOD", true},
      {"VqBoD", u"vqbod", true}, {"VQBOD2", u"VQBOD", false},
      {"VQBO", u"VQBOD", false}, {"", u"", false},
      {"JBJO", u"JBJ0", false},  {"\xC9T\xC9", u"\u00E9t\u00E9", false},
  };
  for (const auto& c : cases) {
    Select("Feature", c.option);
    EXPECT_EQ(FeatureOptionIs(devobj(), u"Feature", c.keyword), c.expected)
        << '"' << c.option << '"';
  }
  EXPECT_FALSE(FeatureOptionIs(devobj(), u"Missing", u""));
}

// Each table as the stored records number its options: the keyword at every position, and
// nothing past the last.
TEST_F(FeatureQueryTest, TablesGiveTheirStoredPositions) {
  struct Table {
    const char* name;
    std::span<const PCWSTR> table;
    std::vector<const char*> keywords;
  };
  const Table tables[] = {
      {"model",
       kModelKeywords,
       {"MODEL_NOT_NEEDED", "VQTRX5", "VQRN310", "VQRN315", "VQRN620", "VQRN625", "VQMX880"}},
      {"colour mode", kColourModeKeywords, {"INVALID_COLOR_MODE", "MONOCHROME_MODE", "COLOR_MODE"}},
      {"poster", kPosterKeywords, {"POSTER_2", "POSTER_3", "POSTER_4", "POSTER_5"}},
      {"pdl", kPdlKeywords, {"INVALID_PDL", "PDL_PCL5", "PDL_PCL6", "PDL_PS", "PDL_PCL3"}},
      {"resolution",
       kResolutionKeywords,
       {"PDM_INVALID_RESOLUTION", "PDM_150DPI", "PDM_300DPI", "PDM_600DPI", "PDM_1200DPI"}},
      {"job accounting",
       kJobAccountingKeywords,
       {"INVALID_VQJOBACCT", "VQJOBACCT_JOBACNT", "VQJOBACCT_TIMESTAMP",
        "VQJOBACCT_JOBACNT_TIMESTAMP"}},
      {"pjl encoding",
       kPjlEncodingKeywords,
       {"INVALID_VQENCODING", "UTF8", "7bitEncoding", "8bitEncoding", "UTF8Subset"}},
  };
  for (const auto& t : tables) {
    // The loop below visits only the expected keywords, so an extra table entry would show up here
    // alone.
    EXPECT_EQ(t.table.size(), t.keywords.size()) << t.name;
    for (size_t position = 0; position < t.keywords.size(); ++position) {
      Select("Feature", t.keywords[position]);
      std::int32_t index = -1;
      EXPECT_TRUE(LookupFeatureOption(devobj(), u"Feature", t.table.data(), t.table.size(), &index))
          << t.name << ' ' << t.keywords[position];
      EXPECT_EQ(index, static_cast<std::int32_t>(position))
          << t.name << ' ' << t.keywords[position];
    }
  }
  EXPECT_EQ(std::u16string(KeywordAt(kPjlEncodingKeywords, 4)), u"UTF8Subset");
  EXPECT_EQ(KeywordAt(kPjlEncodingKeywords, 5), nullptr);
  EXPECT_EQ(KeywordAt(kPjlEncodingKeywords, -1), nullptr);
}

TEST_F(FeatureQueryTest, LookupIsExactAndAnswersZeroWhenNotFound) {
  struct Case {
    const char* option;  // null: the feature is not in the printer description
    bool found;
    std::int32_t index;
  };
  const Case cases[] = {
      {"COLOR_MODE", true, 2},   {"color_mode", false, 0}, {"Color_Mode", false, 0},
      {"COLOR_MODE ", false, 0}, {"COLOR", false, 0},      {"", false, 0},
      {nullptr, false, 0},
  };
  for (const auto& c : cases) {
    // Clears the previous row's option, which the null row would otherwise still find.
    job_.description.features.erase("VQColorMode");
    if (c.option != nullptr) Select("VQColorMode", c.option);
    // Starts at 7 so that a failed lookup has to write its 0. The first keyword of a table also
    // gives 0, so only the return value tells the two apart.
    std::int32_t index = 7;
    EXPECT_EQ(LookupFeatureOption(devobj(), u"VQColorMode", kColourModeKeywords, &index), c.found)
        << (c.option != nullptr ? c.option : "(none)");
    EXPECT_EQ(index, c.index) << (c.option != nullptr ? c.option : "(none)");
  }
}

// A name the host would only see cut could answer for another feature; such names, and a
// device context without its private devmode, are not looked up.
TEST_F(FeatureQueryTest, LookupRefusesLongNamesAndMissingDevmode) {
  // 255 units is the longest name looked up. The feature of that name holds a valid option, so a
  // 256-unit name cut by one would find it and answer 2 instead of 0.
  const std::string name255(255, 'F');
  Select(name255, "COLOR_MODE");
  std::int32_t index = -1;
  const std::u16string wide255(255, u'F');
  EXPECT_TRUE(LookupFeatureOption(devobj(), wide255.c_str(), kColourModeKeywords, &index));
  EXPECT_EQ(index, 2);
  const std::u16string wide256(256, u'F');
  EXPECT_FALSE(LookupFeatureOption(devobj(), wide256.c_str(), kColourModeKeywords, &index));
  EXPECT_EQ(index, 0);

  Select("VQColorMode", "COLOR_MODE");
  std::vector<std::uint8_t> record = device_->privateDevmode();
  device_->SetPrivateDevmode({});
  index = -1;
  EXPECT_FALSE(LookupFeatureOption(devobj(), u"VQColorMode", kColourModeKeywords, &index));
  EXPECT_EQ(index, 0);
  // With the saved bytes back the same lookup succeeds, which ties the failure above to the
  // missing devmode. The null index is then refused although the keyword is there.
  device_->SetPrivateDevmode(record);
  EXPECT_TRUE(LookupFeatureOption(devobj(), u"VQColorMode", kColourModeKeywords, &index));
  EXPECT_FALSE(LookupFeatureOption(devobj(), u"VQColorMode", kColourModeKeywords, nullptr));
}

}  // namespace
}  // namespace vq::test
