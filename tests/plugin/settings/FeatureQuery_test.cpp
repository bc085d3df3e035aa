#include "settings/FeatureQuery.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/frame/PluginFixture.h"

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
    option[0] = u'x';
    EXPECT_FALSE(QueryFeatureOption(devobj(), feature, option));
    EXPECT_EQ(option[0], 0);
  }
  const std::u16string longName(400, u'F');
  EXPECT_FALSE(QueryFeatureOption(devobj(), longName.c_str(), option));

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

}  // namespace
}  // namespace vq::test
