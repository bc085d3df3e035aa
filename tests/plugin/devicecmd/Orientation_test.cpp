/*
 * Checks the orientation command written by command callback 2 and the yes-or-no decision behind
 * it. Apply spreads one case over the places that feed the decision: public devmode, private
 * devmode, job features and PDEV. The command number is the plain orientation, 0 for portrait or 1
 * for landscape, plus 2 when the page is turned by 180 degrees. These records are shared by the
 * cases of the table, so values have to be overwritten or erased between them.
 */
#include "devicecmd/Orientation.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

// The inputs of the orientation decision; everything not named is off.
struct OrientationCase {
  const char* name;
  SHORT orientation = DMORIENT_PORTRAIT;
  std::int32_t pagesPerSheetIndex = 0;  // 2 two-up, 3 four-up, 4 six-up
  const char* stapling = nullptr;       // no Stapling feature when null
  std::int32_t rotateBy180 = 0;
  std::int32_t singlePageLayout = 0;
  SHORT duplex = DMDUP_SIMPLEX;
  std::int32_t manualDuplexSetting = 0;
  std::int32_t manualDuplexActive = 0;
  // This default and the next one matter once manual duplex is on: the plain portrait case has the
  // same values and still yields 0.
  std::int32_t useInitialOrientation = 1;
  std::int16_t orientationForDuplex = DMORIENT_PORTRAIT;
  std::int32_t backSideFlip = 0;
  const char* expected = "";
};

class OrientationTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    device_->spool().Clear();
  }

  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(device_->privateDevmode().data(), value);
  }

  void Apply(const OrientationCase& c) {
    device_->publicDevmode().dmOrientation = c.orientation;
    device_->publicDevmode().dmDuplex = c.duplex;
    // A null stapling leaves the feature map as it is; it does not remove an entry. The caller has
    // to erase "Stapling" first, or the setting of an earlier case would carry over.
    if (c.stapling != nullptr) job_.description.features["Stapling"] = c.stapling;
    Set<devmode::kPagesPerSheetIndex>(c.pagesPerSheetIndex);
    Set<devmode::kRotateBy180>(c.rotateBy180);
    Set<devmode::kSinglePageLayout>(c.singlePageLayout);
    Set<devmode::kManualDuplexSetting>(c.manualDuplexSetting);
    Set<devmode::kBackSideFlip>(c.backSideFlip);
    // Manual duplex can come from the devmode setting or from this PDEV flag. Either one is
    // enough, as the case "taken from the PDEV" shows with the setting at 0.
    pdev()->manualDuplexActive = c.manualDuplexActive;
    pdev()->useInitialOrientation = c.useInitialOrientation;
    pdev()->orientationForDuplex = c.orientationForDuplex;
  }
};

TEST_F(OrientationTest, CommandFollowsTheTurnDecision) {
  // Two turns can apply, and they cancel out: the user's rotation and the one the job needs.
  // Stapled landscape two-up needs one, giving 1 + 2 = 3; with rotateBy180 also set the result is
  // back to 1. Under manual duplex a portrait one-up page turns when backSideFlip is 0, a two-up
  // page when it is 1. Clearing useInitialOrientation or giving an orientationForDuplex of 0 drops
  // the manual duplex turn, so that just the user's rotation counts.
  const OrientationCase cases[] = {
      {.name = "portrait", .expected = "\x1b&l0o"},
      {.name = "landscape", .orientation = DMORIENT_LANDSCAPE, .expected = "\x1b&l1o"},
      {.name = "stapled landscape two-up turns",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 2,
       .stapling = "STAPLE_1",
       .expected = "\x1b&l3o"},
      {.name = "stapled landscape six-up turns",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 4,
       .stapling = "STAPLE_1",
       .expected = "\x1b&l3o"},
      {.name = "stapling none, in any letter case, does not turn",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 2,
       .stapling = "None",
       .expected = "\x1b&l1o"},
      {.name = "stapled landscape four-up does not turn",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 3,
       .stapling = "STAPLE_1",
       .expected = "\x1b&l1o"},
      {.name = "stapled portrait two-up does not turn",
       .pagesPerSheetIndex = 2,
       .stapling = "STAPLE_1",
       .expected = "\x1b&l0o"},
      {.name = "user's rotation", .rotateBy180 = 1, .expected = "\x1b&l2o"},
      {.name = "user's rotation cancels the stapling turn",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 2,
       .stapling = "STAPLE_1",
       .rotateBy180 = 1,
       .expected = "\x1b&l1o"},
      {.name = "single-page layout of a simplex job counts as one-up",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 2,
       .stapling = "STAPLE_1",
       .singlePageLayout = 1,
       .expected = "\x1b&l1o"},
      {.name = "single-page layout of a duplex job stays two-up",
       .orientation = DMORIENT_LANDSCAPE,
       .pagesPerSheetIndex = 2,
       .stapling = "STAPLE_1",
       .singlePageLayout = 1,
       .duplex = DMDUP_VERTICAL,
       .expected = "\x1b&l3o"},
      {.name = "manual duplex, portrait without flip, one-up turns",
       .stapling = "STAPLE_1",
       .manualDuplexSetting = 1,
       .expected = "\x1b&l2o"},
      {.name = "manual duplex, portrait without flip, two-up does not turn",
       .pagesPerSheetIndex = 2,
       .manualDuplexSetting = 1,
       .expected = "\x1b&l0o"},
      {.name = "manual duplex, portrait with flip, two-up turns",
       .pagesPerSheetIndex = 2,
       .manualDuplexSetting = 1,
       .backSideFlip = 1,
       .expected = "\x1b&l2o"},
      {.name = "manual duplex, two-up single-page layout never turns",
       .pagesPerSheetIndex = 2,
       .singlePageLayout = 1,
       .manualDuplexSetting = 1,
       .backSideFlip = 1,
       .expected = "\x1b&l0o"},
      {.name = "manual duplex, landscape with flip, one-up turns",
       .orientation = DMORIENT_LANDSCAPE,
       .manualDuplexSetting = 1,
       .orientationForDuplex = DMORIENT_LANDSCAPE,
       .backSideFlip = 1,
       .expected = "\x1b&l3o"},
      {.name = "manual duplex taken from the PDEV",
       .manualDuplexActive = 1,
       .expected = "\x1b&l2o"},
      {.name = "manual duplex with its own rotation and the user's",
       .rotateBy180 = 1,
       .manualDuplexSetting = 1,
       .expected = "\x1b&l0o"},
      {.name = "manual duplex after the dialog request: only the user's rotation",
       .rotateBy180 = 1,
       .manualDuplexSetting = 1,
       .useInitialOrientation = 0,
       .expected = "\x1b&l2o"},
      {.name = "manual duplex of an unknown initial orientation",
       .manualDuplexSetting = 1,
       .orientationForDuplex = 0,
       .expected = "\x1b&l0o"},
      {.name = "unknown orientation writes nothing", .orientation = 3, .rotateBy180 = 1},
  };
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(c.name);
    job_.description.features.erase("Stapling");
    Apply(c);
    device_->spool().Clear();
    // Zeroed so that the last check proves this call stored the orientation. It is stored even for
    // the value 3, which writes no command.
    pdev()->orientation = 0;
    INT result = 0;
    ASSERT_EQ(plugin_->CommandCallback(devobj(), 2, 0, nullptr, &result), S_OK);
    EXPECT_EQ(Spool(), c.expected);
    EXPECT_EQ(pdev()->orientation, c.orientation);
  }
}

TEST_F(OrientationTest, NoDecisionWithoutTheDevmodes) {
  device_->publicDevmode().dmOrientation = DMORIENT_PORTRAIT;
  Set<devmode::kRotateBy180>(1);
  // Proves that a turn is due while both devmodes are present; without this the two false results
  // below would say nothing.
  ASSERT_TRUE(ReverseOrientationNeeded(devobj()));

  PVOID privateDevmode = devobj()->pOEMDM;
  devobj()->pOEMDM = nullptr;
  EXPECT_FALSE(ReverseOrientationNeeded(devobj()));
  // A false decision on its own would still allow a plain portrait command, so the writer is
  // called as well to show that it stays silent.
  WriteOrientation(devobj());
  // Put back before the public devmode is removed, so that each half of the test misses exactly
  // one record.
  devobj()->pOEMDM = privateDevmode;

  devobj()->pPublicDM = nullptr;
  EXPECT_FALSE(ReverseOrientationNeeded(devobj()));
  WriteOrientation(devobj());
  devobj()->pPublicDM = &device_->publicDevmode();
  EXPECT_EQ(Spool(), "");
}

}  // namespace
}  // namespace vq::test
