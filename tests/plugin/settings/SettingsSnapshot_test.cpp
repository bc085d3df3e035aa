/*
 * Drives FillSettingsSnapshot and FillGeometryRecord against a fake device and checks the records
 * they write, mostly as little-endian 32-bit values at fixed byte offsets. The fixture enables the
 * device and then numbers the private devmode, so a value found in the snapshot names the devmode
 * offset it was copied from. Tests change the devmode, the pdev, the public devmode or the printer
 * data first and take the snapshot afterwards. Output buffers start out filled with 0xAA, which
 * makes a byte that was not written stand out from one written as zero.
 */
#include "settings/SettingsSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the value from the highest byte down, so the result does not depend on the host's byte
// order: 14 07 01 00 reads as 0x00010714.
std::uint32_t Get32(const Bytes& bytes, size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}

// Counterpart of Get32: the lowest byte goes first, so 0x00010714 is stored as 14 07 01 00.
void Put32(Bytes& bytes, size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A private devmode in which every 32-bit value holds its own offset plus 0x10000, so that
// each value in the snapshot tells where it came from.
class SettingsSnapshotTest : public PluginTest {
 protected:
  // The numbering comes after PublishAndEnable so that it replaces whatever enabling left in the
  // devmode. A test that needs a meaningful setting has to write it itself, since every numbered
  // field reads as a large nonzero value.
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    Bytes& dm = device_->privateDevmode();
    // The first 16 bytes keep what enabling put there; the bound keeps the last four-byte write
    // inside the buffer.
    for (size_t offset = 16; offset + 4 <= dm.size(); offset += 4) {
      Put32(dm, offset, static_cast<std::uint32_t>(0x10000 + offset));
    }
  }
  void* devmode() { return device_->privateDevmode().data(); }
  // Fills a fresh record on every call, so changes made to the devmode or pdev between two calls
  // show up in the second one.
  Bytes Snapshot() {
    Bytes record(kSettingsSnapshotSize, 0xAA);
    FillSettingsSnapshot(pdev(), devmode(), &device_->publicDevmode(), devobj()->hPrinter,
                         record.data());
    return record;
  }
};

TEST_F(SettingsSnapshotTest, CarriesTheDevmodeValuesAtTheirPlaces) {
  // record offset, devmode offset, count of consecutive values
  const size_t runs[][3] = {
      {0, 20, 1},      {4, 1824, 1},    {8, 1828, 1},     {12, 1832, 1},   {16, 1844, 1},
      {20, 1796, 4},   {44, 1792, 1},   {48, 1812, 1},    {1592, 1752, 8}, {1624, 3052, 4},
      {1640, 3080, 4}, {1672, 1860, 1}, {1676, 1852, 1},  {1680, 1856, 1}, {1684, 1872, 1},
      {1688, 1876, 1}, {1704, 1864, 2}, {1756, 5296, 25}, {1884, 5396, 4}, {1900, 5432, 1},
      {1908, 3620, 2}, {1920, 5440, 1},
  };
  const Bytes record = Snapshot();
  for (const auto& run : runs) {
    // For the run {20, 1796, 4}, record offsets 20, 24, 28 and 32 must hold 0x10704, 0x10708,
    // 0x1070C and 0x10710.
    for (size_t i = 0; i < run[2]; ++i) {
      EXPECT_EQ(Get32(record, run[0] + 4 * i), 0x10000 + run[1] + 4 * i)
          << "record offset " << run[0] + 4 * i;
    }
  }
  // These two slots hold fixed results here instead of a numbered devmode value, so they are
  // checked apart from the runs.
  EXPECT_EQ(Get32(record, 1668), 0u);
  EXPECT_EQ(Get32(record, 1736), 0xFFFFFFFFu);
}

TEST_F(SettingsSnapshotTest, CarriesThePdevValuesAtTheirPlaces) {
  const std::pair<size_t, std::int32_t RenderPdev::*> slots[] = {
      {36, &RenderPdev::customRangeMaxWidth},
      {40, &RenderPdev::customRangeMaxLength},
      {1656, &RenderPdev::autoDuplexScaling},
      {1660, &RenderPdev::emulateKestrixMargins},
      {1664, &RenderPdev::symmetricMargins},
      {1692, &RenderPdev::manualDuplexNotOddFirst},
      {1696, &RenderPdev::manualDuplexModal},
      {1700, &RenderPdev::mapManualFeedToTray1},
      {1712, &RenderPdev::outputOrderReverseForDuplex},
      {1716, &RenderPdev::deviceIsMopier},
      {1724, &RenderPdev::smartDuplexSinglePageJob},
      {1728, &RenderPdev::smartDuplexOddPageJob},
      {1748, &RenderPdev::posterPrinting},
      {1752, &RenderPdev::posterOption},
      {1916, &RenderPdev::alternateLetterhead},
      {1924, &RenderPdev::simplexNoManualDuplex},
      {1928, &RenderPdev::speedMechAvailable},
  };
  // Consecutive values from 500 to 516 give each field its own number, so two swapped slots fail
  // the test. The check restarts at 500 and walks the table in the same order.
  std::int32_t value = 500;
  for (const auto& [offset, field] : slots) pdev()->*field = value++;
  const Bytes record = Snapshot();
  value = 500;
  for (const auto& [offset, field] : slots) {
    EXPECT_EQ(Get32(record, offset), static_cast<std::uint32_t>(value++)) << offset;
  }
}

TEST_F(SettingsSnapshotTest, LeavesTheBytesItDoesNotWriteAsTheCallerHadThem) {
  // Each pair is a half-open byte range: {52, 56} covers bytes 52 to 55.
  const std::pair<size_t, size_t> untouched[] = {{52, 56},     {1720, 1724}, {1732, 1736},
                                                 {1740, 1748}, {1856, 1884}, {1932, 1936}};
  const Bytes record = Snapshot();
  for (const auto& [from, to] : untouched) {
    for (size_t i = from; i < to; ++i) EXPECT_EQ(record[i], 0xAA) << "byte " << i;
  }
}

TEST_F(SettingsSnapshotTest, CopiesTheTextsWithTheirBound) {
  SetDevmodeText16<devmode::kUi216, devmode::kTextUnits>(devmode(), u"Tray 2");
  SetDevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(devmode(), u"Draft");
  // A font name that fills its whole field without a NUL is cut to 255 units.
  Bytes& dm = device_->privateDevmode();
  for (size_t i = 0; i < devmode::kTextUnits; ++i) {
    dm[devmode::kWatermarkFontName + 2 * i] = 'F';
    dm[devmode::kWatermarkFontName + 2 * i + 1] = 0;
  }
  const Bytes record = Snapshot();
  // Reads little-endian 16-bit units up to the first NUL, or up to the field's end if there is
  // none.
  auto text = [&record](size_t offset) {
    std::u16string out;
    for (size_t i = 0; i < devmode::kTextUnits; ++i) {
      const char16_t unit =
          static_cast<char16_t>(record[offset + 2 * i] | (record[offset + 2 * i + 1] << 8));
      if (unit == 0) break;
      out.push_back(unit);
    }
    return out;
  };
  EXPECT_EQ(text(56), u"Tray 2");
  // "Tray 2" and its NUL take 7 units, 14 bytes, so this is the first byte behind them. Copying
  // the whole field would have put a zero from the devmode here.
  EXPECT_EQ(record[56 + 14], 0xAA) << "units behind the NUL keep the caller's bytes";
  EXPECT_EQ(text(568), u"Draft");
  // 255 units take 510 bytes, which leaves bytes 510 and 511 of the field for the NUL.
  EXPECT_EQ(text(1080), std::u16string(255, u'F'));
  EXPECT_EQ(record[1080 + 510], 0);
  EXPECT_EQ(record[1080 + 511], 0);
}

// The flag at 1904 is 1 only if devmode 3052 is nonzero, the single-page layout is off, and 5396
// differs from 3044 or 5400 from 3048. Source 9 against 1 sets it, but not when 3052 is 0.
TEST_F(SettingsSnapshotTest, FlagsAPaperSourceThatDiffersFromTheFirstSettings) {
  struct Case {
    const char* name;
    std::int32_t first;          // devmode 3052
    std::int32_t source, media;  // devmode 5396 and 5400 (3044 and 3048 hold 1 and 2)
    std::int32_t singlePage;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"same source and media", 1, 1, 2, 0, 0}, {"other source", 1, 9, 2, 0, 1},
      {"other media", 1, 1, 9, 0, 1},           {"no first settings", 0, 9, 9, 0, 0},
      {"single-page layout", 1, 9, 9, 1, 0},
  };
  for (const Case& c : cases) {
    // Every field involved is written again for each case, so no case depends on the one before
    // it.
    SetDevmodeInt32<devmode::kUi3044>(devmode(), 1);
    SetDevmodeInt32<devmode::kUi3048>(devmode(), 2);
    SetDevmodeInt32<devmode::kUi3052>(devmode(), c.first);
    SetDevmodeInt32<devmode::kUi5396>(devmode(), c.source);
    SetDevmodeInt32<devmode::kUi5400>(devmode(), c.media);
    SetDevmodeInt32<devmode::kSinglePageLayout>(devmode(), c.singlePage);
    EXPECT_EQ(Get32(Snapshot(), 1904), c.expected) << c.name;
  }
}

// The snapshot reports the settings after the printer data had its say: a duplex job on a
// paper that duplexes only by hand reads as a manual-duplex job.
TEST_F(SettingsSnapshotTest, ReportsManualDuplexForAPaperThatDuplexesOnlyByHand) {
  SetDevmodeInt32<devmode::kManualDuplexCleared>(devmode(), 1);
  SetDevmodeInt32<devmode::kManualDuplexSetting>(devmode(), 0);
  SetDevmodeInt32<devmode::kResizeToOtherPaper>(devmode(), 0);
  SetDevmodeInt16<devmode::kSavedDuplex>(devmode(), DMDUP_VERTICAL);
  device_->publicDevmode().dmPaperSize = 9;
  auto& data = CurrentEnvironment().printer.data;
  // The count is a little-endian 1 and the form data is one 32-bit entry, 9, the same number as
  // dmPaperSize above.
  data["VQFormCount"] = {REG_DWORD, {1, 0, 0, 0}};
  data["VQFORMINFOREGDATA"] = {REG_BINARY, {9, 0, 0, 0}};
  const Bytes record = Snapshot();
  EXPECT_EQ(Get32(record, 1672), 1u);
  EXPECT_EQ(pdev()->manualDuplexActive, 1);
}

TEST_F(SettingsSnapshotTest, TheGeometryRecordCarriesThePageGeometry) {
  RenderPdev& p = *pdev();
  p.printableWidth = 4900;
  p.printableHeight = 6400;
  p.marginX = 100;
  p.marginY = 101;
  p.hostOffsetX = -3;
  p.hostOffsetY = 7;
  p.bitmapWatermarkUsed = 1;
  // The seven values fill 28 bytes; the four spare bytes must still read 0xAAAAAAAA, which shows
  // that nothing is written past the record. The offset -3 is expected as 0xFFFFFFFD.
  Bytes record(kGeometryRecordSize + 4, 0xAA);
  FillGeometryRecord(pdev(), record.data());
  const std::uint32_t expected[] = {4900, 6400, 100, 101, 0xFFFFFFFDu, 7, 1, 0xAAAAAAAAu};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(Get32(record, 4 * i), expected[i]);
}

}  // namespace
}  // namespace vq::test
