/*
 * Checks palette selection and definition as PCL commands, together with the state remembered
 * about them. Selecting is skipped when the palette is already current; defining writes the
 * palette command followed by six bytes of image data, and makes the next selection go out again.
 * Both depend on the current palette kept in the device context, so the order of calls decides
 * what is written.
 */
#include "devicecmd/ColourControl.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"
#include "win32/errors.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

class ColourControlTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Replaces the monochrome devmode of the base fixture, and must do so before the device
    // context is enabled.
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    PublishAndEnable();
    device_->spool().Clear();
  }
};

TEST_F(ColourControlTest, SelectWritesOnlyChangesAndTracksTheColourContext) {
  struct Step {
    int palette;
    const char* written;
    std::int32_t context;
    std::int32_t colourAfter;  // the remembered colour, set to 7 before each step
  };
  // The rows build on each other. The remembered colour is reset to -1 only when the colour
  // context changes: going from 6 to 7 writes a command but stays in the bitmap context, so the 7
  // survives.
  const Step steps[] = {
      {5, "\x1b&p5S", kColourContextText, -1},   {5, "", kColourContextText, 7},
      {6, "\x1b&p6S", kColourContextBitmap, -1}, {7, "\x1b&p7S", kColourContextBitmap, 7},
      {1, "\x1b&p1S", kColourContextVector, -1}, {3, "\x1b&p3S", kColourContextBrush, -1},
      {2, "\x1b&p2S", kColourContextBrush, 7},  // no kind of its own: the context stays
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.palette);
    device_->spool().Clear();
    pdev()->currentColourSetting = 7;
    EXPECT_TRUE(SelectPalette(devobj(), step.palette));
    EXPECT_EQ(Spool(), step.written);
    EXPECT_EQ(pdev()->currentRenderMode, step.palette);
    EXPECT_EQ(pdev()->currentColourContext, step.context);
    EXPECT_EQ(pdev()->currentColourSetting, step.colourAfter);
  }
}

TEST_F(ColourControlTest, SelectLeavesVectorModeFirst) {
  // The selection is a PCL command, so the switch ESC%0A must precede it.
  pdev()->inVectorMode = 1;
  EXPECT_TRUE(SelectPalette(devobj(), 1));
  EXPECT_EQ(Spool(), "\x1b%0A\x1b&p1S");
  EXPECT_EQ(pdev()->inVectorMode, 0);
}

TEST_F(ColourControlTest, DefineWritesThePaletteAndItsImageData) {
  struct Case {
    int palette, colourSpace, pixelKind;
    std::string written;
  };
  // The first data byte is the colour space. The second is 3 for palette 6 and 1 for the others,
  // and the third is 1 for palette 9, 4 for palette 8 and 8 elsewhere. The s suffix keeps the zero
  // bytes in the expected strings.
  const Case cases[] = {
      {5, 0, 1, "\x1b&p5i6c5S\x1b*v6W\x00\x01\x08\x08\x08\x08"s},
      {5, 2, 4, "\x1b&p5i6c5S\x1b*v6W\x02\x01\x08\x08\x08\x08"s},
      {9, 2, 1, "\x1b&p9i6c9S\x1b*v6W\x02\x01\x01\x08\x08\x08"s},
      {8, 0, 2, "\x1b&p8i6c8S\x1b*v6W\x00\x01\x04\x08\x08\x08"s},
      {7, 0, 3, "\x1b&p7i6c7S\x1b*v6W\x00\x01\x08\x08\x08\x08"s},
      {6, 0, 5, "\x1b&p6i6c6S\x1b*v6W\x00\x03\x08\x08\x08\x08"s},
      {6, 0, 4, "\x1b&p6i6c6S\x1b*v6W\x00\x03\x08\x08\x08\x08"s},
      {6, 0, 6, "\x1b&p6i6c6S\x1b*v6W\x00\x03\x08\x08\x08\x08"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palette * 10 + c.pixelKind);
    device_->spool().Clear();
    EXPECT_TRUE(DefineObjectPalette(devobj(), c.palette, c.colourSpace, c.pixelKind));
    EXPECT_EQ(Spool(), c.written);
  }
}

TEST_F(ColourControlTest, DefineRefusesPalettesAndKindsWithoutAConfiguration) {
  // Kind 1 is accepted for palettes 5 and 9, so the first four rows fail because of the palette.
  // Palettes 6 and 9 are valid, so the last two fail because of the kind.
  const int cases[][2] = {{1, 1}, {3, 1}, {4, 1}, {10, 1}, {6, 0}, {9, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] * 10 + c[1]);
    EXPECT_FALSE(DefineObjectPalette(devobj(), c[0], 0, c[1]));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(Spool(), "");
}

// Defining a palette selects it on the printer, so selecting the palette that was selected
// before must be written again.
TEST_F(ColourControlTest, SelectAfterDefineIsWrittenAgain) {
  ASSERT_TRUE(SelectPalette(devobj(), 1));
  // Palette 5 is now the one selected on the printer; skipping the following selection of 1 would
  // leave it there.
  ASSERT_TRUE(DefineObjectPalette(devobj(), 5, 0, 1));
  device_->spool().Clear();
  EXPECT_TRUE(SelectPalette(devobj(), 1));
  EXPECT_EQ(Spool(), "\x1b&p1S");
}

TEST_F(ColourControlTest, WithoutTheDeviceContextNothingIsWritten) {
  const ImageDataConfig config{0, 1, 8, {8, 8, 8}};
  SetLastError(0);
  EXPECT_FALSE(ConfigureImageData(nullptr, config));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(SelectPalette(nullptr, 5));
  EXPECT_FALSE(DefineObjectPalette(nullptr, 5, 0, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

  // The same configuration works with a device context, which shows that the refusals above were
  // due to the null one.
  EXPECT_TRUE(ConfigureImageData(devobj(), config));
  EXPECT_EQ(Spool(), "\x1b*v6W\x00\x01\x08\x08\x08\x08"s);
}

}  // namespace
}  // namespace vq::test
