/*
 * Compares the PCL raster commands written to the spool, byte for byte, with the expected escape
 * sequences. The single emitters come first, then the calls that combine them to place the cursor,
 * size the image and start the raster. Scaled images depend on the conversion between pixels and
 * decipoints, which is tested by itself before the correction one printer model gets. Model and
 * print quality live in the devmodes, and the spool is cleared before each table case so that its
 * output stands alone.
 */
#include "raster/RasterCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "plugin/PluginFixture.h"
#include "spool.h"

namespace vq::test {
namespace {

class RasterCommandsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    device_->spool().Clear();
  }
  // The printer code goes into the private devmode and the print quality into the public one. The
  // scaling code takes its resolution from that quality, so call this before the command under
  // test.
  void SetModel(std::int32_t printerCode, SHORT printQuality) {
    SetDevmodeInt32<devmode::kPrinterCode>(devobj()->pOEMDM, printerCode);
    devobj()->pPublicDM->dmPrintQuality = printQuality;
  }
};

// No emitter remembers what it sent: each call writes its command again.
TEST_F(RasterCommandsTest, EmittersWriteTheirCommandEveryTime) {
  struct Case {
    const char* name;
    std::function<bool(PDEVOBJ)> emit;
    std::string expected;
  };
  // The palette colour 0xAB112233 is sent from its low byte upward as 51, 34, 17, and its top byte
  // is left out. Start mode 0x103 keeps only its low byte, 3. The row case gives its length of 9
  // explicitly, 5 bytes of command and 4 of data, because the data contains a NUL.
  const Case cases[] = {
      {"solid foreground", [](PDEVOBJ d) { return SelectSolidForeground(d, 7); }, "\x1b*v0t7S"},
      {"palette entry", [](PDEVOBJ d) { return SetPaletteEntry(d, 0xAB112233, 5); },
       "\x1b*v51a34b17c5I"},
      {"raster size", [](PDEVOBJ d) { return SetRasterSize(d, 640, 480); }, "\x1b*r640s480T"},
      {"start, low 8 bits", [](PDEVOBJ d) { return StartRaster(d, 0x103); }, "\x1b*r3A"},
      {"row", [](PDEVOBJ d) { return TransferRasterRow(d, "ab\0c", 4); },
       std::string("\x1b*b4Wab\0c", 9)},
      {"empty row", [](PDEVOBJ d) { return TransferRasterRow(d, nullptr, 0); }, "\x1b*b0W"},
      {"method", [](PDEVOBJ d) { return SetCompressionMethod(d, 3); }, "\x1b*b3M"},
      {"end", [](PDEVOBJ d) { return EndRaster(d); }, "\x1b*rC"},
      {"pattern reference", [](PDEVOBJ d) { return SetPatternReference(d); }, "\x1b*p0R"},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    // Starts in vector mode, so the first call has to switch back to PCL. The switch appears once
    // in the expected text although the command appears twice, which shows that the first call
    // also updates the mode.
    pdev()->inVectorMode = 1;
    EXPECT_TRUE(c.emit(devobj())) << c.name;
    EXPECT_TRUE(c.emit(devobj())) << c.name;
    EXPECT_EQ(Spool(), "\x1b%0A" + c.expected + c.expected) << c.name;
  }
}

TEST_F(RasterCommandsTest, RowDataGoesInAWriteOfItsOwn) {
  EXPECT_TRUE(TransferRasterRow(devobj(), "\x01\x02\x03", 3));
  ASSERT_EQ(device_->spool().chunks().size(), 2u);
  // A negative length is refused before anything is written, so the spool below still holds just
  // the first row.
  EXPECT_FALSE(TransferRasterRow(devobj(), "x", -1));
  EXPECT_EQ(Spool(), "\x1b*b3W\x01\x02\x03");
}

TEST_F(RasterCommandsTest, PositionRasterCursor) {
  // A solid colour of 0xFFFFFFFF is how GDI marks a brush that is not solid, and that makes this
  // one a pattern brush.
  BRUSHOBJ pattern{0xFFFFFFFF, nullptr, 0};
  BRUSHOBJ solid{0x00FF00, nullptr, 0};
  struct Case {
    const char* name;
    const BRUSHOBJ* brush;
    POINTL origin;
    const char* expected;
  };
  // One zero coordinate is enough to skip the reference point: with origin {0, 7} neither the move
  // to it nor the *p0R command is sent.
  const Case cases[] = {
      // The pattern's reference point is set at the origin; the image still starts at its
      // own point.
      {"pattern brush off both axes",
       &pattern,
       {5, 7},
       "\x1b*p5X\x1b*p7Y\x1b*p0R\x1b*p10X\x1b*p20Y"},
      {"pattern brush on an axis", &pattern, {0, 7}, "\x1b*p10X\x1b*p20Y"},
      {"solid brush", &solid, {5, 7}, "\x1b*p10X\x1b*p20Y"},
      {"no brush", nullptr, {5, 7}, "\x1b*p10X\x1b*p20Y"},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    EXPECT_TRUE(PositionRasterCursor(devobj(), c.brush, &c.origin, POINTL{10, 20})) << c.name;
    EXPECT_EQ(Spool(), c.expected) << c.name;
  }
}

TEST_F(RasterCommandsTest, BeginRasterImageScalesOnlyADifferentSize) {
  SetModel(0, 600);
  struct Case {
    const char* name;
    RECTL destination;
    const char* expected;
  };
  // Right and bottom are exclusive, so {10, 20, 110, 70} measures 100 by 50 and matches the
  // source: no scaling, start mode 1. A difference in one direction is enough for mode 3 with both
  // sizes in decipoints; at 600 dpi, 51 rows are 61.2 and become 61.
  const Case cases[] = {
      {"same size", {10, 20, 110, 70}, "\x1b*p10X\x1b*p20Y\x1b*r100s50T\x1b*r1A"},
      {"wider", {10, 20, 310, 70}, "\x1b*p10X\x1b*p20Y\x1b*r100s50T\x1b*t360h60V\x1b*r3A"},
      {"taller", {0, 0, 100, 51}, "\x1b*p0X\x1b*p0Y\x1b*r100s50T\x1b*t120h61V\x1b*r3A"},
  };
  const SIZEL source{100, 50};
  for (const Case& c : cases) {
    device_->spool().Clear();
    EXPECT_TRUE(BeginRasterImage(devobj(), &c.destination, &source)) << c.name;
    EXPECT_EQ(Spool(), c.expected) << c.name;
  }

  device_->spool().Clear();
  // A valid rectangle, so that the null argument is the only cause of each refusal.
  const RECTL destination{0, 0, 1, 1};
  for (bool result : {BeginRasterImage(nullptr, &destination, &source),
                      BeginRasterImage(devobj(), nullptr, &source),
                      BeginRasterImage(devobj(), &destination, nullptr)}) {
    EXPECT_FALSE(result);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  // The arguments are checked before the first command goes out, so a refused call leaves no
  // half-begun image.
  EXPECT_EQ(Spool(), "");
}

TEST_F(RasterCommandsTest, DecipointConversions) {
  struct Case {
    std::uint32_t value, resolution;
    std::int32_t decipoints, pixels;  // of value taken as pixels, and as decipoints
  };
  // There are 720 decipoints to the inch, so pixels become value * 720 / resolution and decipoints
  // become value * resolution / 720, rounded to the nearest whole number. A resolution of 0 gives
  // 0 both ways instead of a division by zero.
  const Case cases[] = {
      {600, 600, 720, 500},  // an exact inch stays an inch
      {1, 600, 1, 1},        // 1.2 down, 0.83 up
      {5, 1200, 3, 8},       // 3.0, 8.33
      {1, 1200, 1, 2},       // a half rounds upward: 0.6 up, 1.67 up
      {4, 1200, 2, 7},       // 2.4 down, 6.67 up
      {3, 300, 7, 1},        // 7.2 down, 1.25 down
      {10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecipointsFromPixels(c.value, c.resolution), c.decipoints)
        << c.value << " at " << c.resolution;
    EXPECT_EQ(PixelsFromDecipoints(c.value, c.resolution), c.pixels)
        << c.value << " at " << c.resolution;
  }
  EXPECT_EQ(DecipointsFromPixels(10, 1440), 5);  // 5.0 exactly
  EXPECT_EQ(DecipointsFromPixels(1, 1440), 1);   // 0.5 rounds upward
}

TEST_F(RasterCommandsTest, DestinationSizeWithTheModelCorrection) {
  struct Case {
    const char* name;
    std::int32_t printerCode;
    SHORT quality;
    std::int32_t width, height;
    const char* expected;
  };
  // Only model 1 is checked for loss on the way back. A size of 4 at 1200 dpi is 2.4, sent as 2,
  // and 2 decipoints are 3.33 pixels, so one pixel is lost. With 4 by 4 both directions lose, yet
  // only the height is raised, from 2 to 4. A height of 5 gives exactly 3 and returns as 5, so
  // there the width is raised.
  const Case cases[] = {
      {"at 600 dpi", 0, 600, 600, 300, "\x1b*t720h360V"},
      {"unknown quality is 300 dpi", 0, 72, 300, 150, "\x1b*t720h360V"},
      {"other models get no correction", 0, 1200, 4, 4, "\x1b*t2h2V"},
      // 4 pixels at 1200 dpi come back as 3 from 2 decipoints: the height grows first ...
      {"model 1 height", 1, 1200, 4, 4, "\x1b*t2h4V"},
      // ... and the width only when the height comes back whole.
      {"model 1 width", 1, 1200, 4, 5, "\x1b*t4h3V"},
      {"model 1, nothing lost", 1, 600, 600, 300, "\x1b*t720h360V"},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    SetModel(c.printerCode, c.quality);
    EXPECT_TRUE(SetRasterDestinationSize(devobj(), c.width, c.height)) << c.name;
    EXPECT_EQ(Spool(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vq::test
