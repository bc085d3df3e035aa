// The table of the features the plug-in reads: one entry per keyword in keyword order, and
// options exactly where the plug-in compares them.
#include "settings/FeatureNames.h"

#include <gtest/gtest.h>

#include <string>

namespace vq {
namespace {

TEST(FeatureNames, KeywordsAreSortedAndUnique) {
  for (size_t i = 1; i < std::size(kFeatureNames); ++i) {
    EXPECT_LT(kFeatureNames[i - 1].keyword, kFeatureNames[i].keyword)
        << "entry " << i << " is out of order or repeated";
  }
}

TEST(FeatureNames, OptionsAreGivenExactlyWhereTheyAreCompared) {
  for (const FeatureName& feature : kFeatureNames) {
    const std::u16string keyword(feature.keyword);
    EXPECT_EQ(feature.check == FeatureOptions::Any, feature.options.empty())
        << std::string(keyword.begin(), keyword.end());
    for (PCWSTR option : feature.options) EXPECT_NE(option, nullptr);
  }
}

TEST(FeatureNames, KeywordTableFeaturesShareTheirTables) {
  const FeatureName* colour = FindFeatureName(u"VQColorMode");
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->check, FeatureOptions::Exact);
  EXPECT_EQ(colour->options.data(), kColourModeKeywords);
  EXPECT_EQ(FindFeatureName(u"VQJobAccountng"), nullptr);
}

}  // namespace
}  // namespace vq
