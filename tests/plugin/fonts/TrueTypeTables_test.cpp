/*
 * Checks the TrueType table reader against small fonts assembled in memory, so the expected
 * offsets, glyph numbers and lengths can be worked out by hand. A test builds font bytes, wraps
 * them in an ExactImage and passes its view to the function under test. The tests climb from
 * finding a table, through composite records, the character map and glyph data, to the plan of the
 * global tables to send. Helpers between the tests write the glyph, cmap and loca bytes, and their
 * numbers have to agree with the case tables that follow them.
 */
#include "fonts/TrueTypeTables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/fonts/FontBuilder.h"

namespace vq::test {
namespace {

// A tag matches when the directory spells it wholly in lower or wholly in upper case, whichever
// way the caller spells it. "GLYF" therefore answers to "glyf", while the mixed-case "Name" is
// found by neither "name" nor "NAME".
TEST(TrueTypeTablesTest, FindsTablesByEitherCaseAndCountsGlyphsFromTheFirstMaxp) {
  FontBuilder builder;
  builder.Add("OS/2", Bytes(8, 1))
      .Add("GLYF", Bytes(12, 2))
      .Add("Name", Bytes(4, 3))
      .Add("maxp", Maxp(7))
      .Add("maxp", Maxp(9));
  const Bytes font = builder.Build();
  const ExactImage image(font);
  struct Case {
    const char* tag;
    std::optional<std::uint32_t> length;
  };
  const Case cases[] = {
      {"os/2", 8},
      {"OS/2", 8},
      {"glyf", 12},
      {"name", std::nullopt},
      {"NAME", std::nullopt},
      {"cmap", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TableEntry> table = FindTable(image.image(), c.tag);
    // Has to be an ASSERT: it ends the test when presence differs, so c.length is known to hold a
    // value where it is dereferenced below.
    ASSERT_EQ(table.has_value(), c.length.has_value()) << c.tag;
    if (table) {
      EXPECT_EQ(table->length, *c.length) << c.tag;
    }
  }
  // Every search but the glyph count takes the last of several records.
  EXPECT_EQ(CountGlyphs(image.image()), 7u);
  // Index 4 counts from zero in the order of the Add calls, so it is the second maxp, the one with
  // 9 glyphs.
  EXPECT_EQ(FindTable(image.image(), "maxp")->offset, builder.TableOffset(4));
  EXPECT_EQ(CountGlyphs({}), 0u);
}

// Composite glyph data: the header (contour count -1), then component records of flags and
// glyph index with their arguments, scales and transforms as the flags say.
Bytes Composite(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& components,
                std::size_t cut = 0) {
  Bytes glyph = {0xFF, 0xFF};
  // The header is ten bytes: the contour count, then four 16-bit bounding box values left at zero
  // here.
  glyph.resize(10, 0);
  for (const auto& [flags, index] : components) {
    Put16(glyph, flags);
    Put16(glyph, index);
    // Two arguments follow the index, as words (4 bytes) or bytes (2). The scale flags then add 2,
    // 4 or 8 bytes. A record with flags 0x0001 and 0x0008 takes 4 + 4 + 2 = 10 bytes.
    std::size_t extra = (flags & 0x0001) != 0 ? 4 : 2;
    if ((flags & 0x0008) != 0) extra += 2;
    if ((flags & 0x0040) != 0) extra += 4;
    if ((flags & 0x0080) != 0) extra += 8;
    glyph.resize(glyph.size() + extra, 0);
  }
  // Dropping bytes from the end leaves the last record short. The cut must not exceed the glyph's
  // size, as the unsigned subtraction would wrap.
  glyph.resize(glyph.size() - cut);
  return glyph;
}

// Zero means there is nothing to follow, and covers both a simple glyph and data too short for a
// header. Broken or overlong component lists give -1 instead of a shortened list, so a caller can
// tell the two apart.
TEST(TrueTypeTablesTest, ReadsTheComponentsOfACompositeGlyphWithinItsData) {
  constexpr std::uint16_t kMore = 0x0020;
  struct Case {
    const char* name;
    Bytes glyph;
    int capacity;
    int count;
    std::vector<std::uint32_t> components;
  };
  const Case cases[] = {
      {"a simple glyph", Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 0, {}},
      {"byte arguments", Composite({{kMore, 7}, {0, 9}}), 8, 2, {7, 9}},
      {"word arguments and every transform",
       Composite({{kMore | 0x0001 | 0x0008, 3}, {kMore | 0x0040, 4}, {0x0080, 5}}),
       8,
       3,
       {3, 4, 5}},
      {"a record past the data", Composite({{kMore, 7}, {0x0001, 9}}, 1), 8, -1, {}},
      {"more components announced than there are", Composite({{kMore, 7}}), 8, -1, {}},
      {"more components than room", Composite({{kMore, 1}, {kMore, 2}, {0, 3}}), 2, -1, {}},
      {"a header cut short", Bytes{0xFF, 0xFF, 0, 0}, 8, 0, {}},
  };
  for (const Case& c : cases) {
    // Eight entries is the largest capacity in the cases; a case with a larger one would let the
    // call write past this array.
    std::uint32_t components[8] = {};
    const int count = CompositeComponents(
        {c.glyph.data(), static_cast<std::uint32_t>(c.glyph.size())}, components, c.capacity);
    EXPECT_EQ(count, c.count) << c.name;
    for (std::size_t i = 0; i < c.components.size(); ++i) {
      EXPECT_EQ(components[i], c.components[i]) << c.name << " component " << i;
    }
  }
}

TEST(TrueTypeTablesTest, OnlyAFontWithGlyfAndLocaHasTrueTypeOutlines) {
  const Bytes truetype = FontBuilder()
                             .Add("glyf", Bytes(4, 0))
                             .Add("head", Head(2048, 0))
                             .Add("loca", Bytes(4, 0))
                             .Add("maxp", Maxp(1))
                             .Build();
  const Bytes cff = FontBuilder()
                        .Add("CFF ", Bytes(16, 0))
                        .Add("head", Head(1000, 0))
                        .Add("maxp", Maxp(1))
                        .Build();
  // The temporary ExactImage lives until the end of the full expression, so its view stays valid
  // throughout the call.
  EXPECT_TRUE(HasTrueTypeOutlines(ExactImage(truetype).image()));
  EXPECT_FALSE(HasTrueTypeOutlines(ExactImage(cff).image()));
  EXPECT_FALSE(HasTrueTypeOutlines({}));
}

// Codes of the Unicode font: A, the euro sign (through glyphIdArray), é, and one no segment
// covers.
const std::vector<Segment> kUnicodeSegments = {
    {0x0020, 0x007E, 0x10000 - 29, 0},
    {0x00E0, 0x00FF, 0x10000 - 100, 0},
    {0x20AC, 0x20AC, 5, 4},  // the first glyphIdArray entry, two entries on
    {0xFFFF, 0xFFFF, 1, 0},
};
// The segment's delta is added to the array entry as well: the euro sign gives 200 + 5 = 205,
// expected below for code 0x80, its place in code page 1252.
const std::vector<std::uint16_t> kUnicodeIds = {200};

// A symbol font: 0xF020 to 0xF03F through glyphIdArray, 0xF040 to 0xF0FF by delta.
Bytes SymbolMap() {
  // One id for each of the 32 codes from 0xF020, so 0xF021 gives 101. The range offset 6 skips the
  // three two-byte range offset words, counting from the first. Deltas wrap at 16 bits: 0xF041 +
  // 0x1003 = 0x10044, which leaves glyph 68.
  std::vector<std::uint16_t> ids;
  for (std::uint16_t k = 0; k < 32; ++k) ids.push_back(static_cast<std::uint16_t>(100 + k));
  return Format4(
      {{0xF020, 0xF03F, 0, 6}, {0xF040, 0xF0FF, 0x10000 - 0xF000 + 3, 0}, {0xFFFF, 0xFFFF, 1, 0}},
      ids);
}

Bytes FontWithCmap(std::optional<Bytes> cmap) {
  FontBuilder builder;
  // 300 lies above the highest glyph the cases expect, 257.
  builder.Add("maxp", Maxp(300));
  if (cmap) builder.Add("cmap", *cmap);
  return builder.Build();
}

// Only Windows records of format 4 count; others are passed over, even when they come first.
// Without a usable one a code maps to the glyph of the same number, and the format becomes 0xFFFF
// if there is a cmap. The map ends at 0xFE: 0xFF stays 0 although a segment covers it, where its
// delta would give 155.
TEST(TrueTypeTablesTest, BuildsTheGlyphMapFromTheFirstWindowsSegmentMap) {
  struct Case {
    const char* name;
    Bytes font;
    std::uint32_t glyphCount;
    std::uint16_t cmapFormat;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> glyphs;  // code, glyph
  };
  const Bytes unicode = Format4(kUnicodeSegments, kUnicodeIds);
  const Case cases[] = {
      {"unicode through code page 1252",
       FontWithCmap(Cmap({{3, 1, unicode}})),
       255,
       4,
       {{0x41, 36}, {0x80, 205}, {0xE9, 133}, {0x10, 0}, {0xFE, 154}, {0xFF, 0}}},
      {"a later record of format 4",
       FontWithCmap(Cmap({{1, 0, unicode}, {3, 1, Format6()}, {3, 1, unicode}})),
       255,
       4,
       {{0x41, 36}}},
      {"symbol font in the 0xF000 area",
       FontWithCmap(Cmap({{3, 0, SymbolMap()}})),
       255,
       4,
       {{0x41, 68}, {0x21, 101}, {0x20, 100}, {0x10, 0}, {0xFE, 0xFE + 3}}},
      {"a unicode font of few glyphs maps through the code page all the same",
       FontWithCmap(Cmap({{3, 1, unicode}})),
       60,
       4,
       {{0x41, 36}, {0xAC, 0}, {0x80, 205}, {0xF0, 140}}},
      {"codes past the glyph count map too",
       FontWithCmap(Cmap({{3, 1, unicode}})),
       100,
       4,
       {{0x41, 36}, {0x63, 70}, {0x64, 71}, {0xFE, 154}}},
      {"no windows format 4",
       FontWithCmap(Cmap({{3, 1, Format6()}, {1, 0, unicode}})),
       255,
       0xFFFF,
       {{0x41, 0x41}, {0xFE, 0xFE}, {0xFF, 0}}},
      {"no cmap", FontWithCmap(std::nullopt), 255, 7, {{0x41, 0x41}, {0xFF, 0}}},
  };
  for (const Case& c : cases) {
    const ExactImage image(c.font);
    SoftFontState state{};
    state.glyphCount = c.glyphCount;
    // A preset that is neither 4 nor 0xFFFF shows whether the call wrote the field; with no cmap
    // table it must still be 7.
    state.cmapFormat = 7;
    EXPECT_TRUE(BuildGlyphMap(image.image(), &state)) << c.name;
    EXPECT_EQ(state.cmapFormat, c.cmapFormat) << c.name;
    for (const auto& [code, glyph] : c.glyphs) {
      EXPECT_EQ(state.glyphs[code], glyph) << c.name << " code " << code;
    }
  }
}

// Eight glyphs in 64 bytes of outlines: glyph 5 is at 32 for 16 bytes; glyph 0 is empty at the
// start (as a space often is), glyph 6 empty further on; glyphs 2 and 7 end before they start.
Bytes LocaFont(bool longOffsets, std::uint32_t numGlyphs = 8) {
  // Nine offsets bound eight glyphs: glyph i runs from entry i to entry i + 1. Glyph 5 spans 32 to
  // 48, while glyph 2 would run from 8 back to 0 and has to be refused.
  const std::vector<std::uint32_t> bytes = {0, 0, 8, 0, 16, 32, 48, 48, 16};
  std::vector<std::uint32_t> entries;
  // A short loca stores half the byte offset, so the offsets above must be even to survive the
  // halving.
  for (std::uint32_t b : bytes) entries.push_back(longOffsets ? b : b / 2);
  return FontBuilder()
      .Add("glyf", Bytes(64, 0xAB))
      .Add("head", Head(2048, longOffsets ? 1 : 0))
      .Add("loca", Loca(entries, longOffsets))
      .Add("maxp", Maxp(static_cast<std::uint16_t>(numGlyphs)))
      .Build();
}

// Both loca forms describe the same outlines and must give identical answers. An empty glyph is
// still found, with length 0; a backward range or an index past the last glyph, such as 8, gives
// nothing.
TEST(TrueTypeTablesTest, FindsGlyphDataThroughShortAndLongLoca) {
  struct Case {
    std::uint32_t glyph;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> data;  // offset in glyf, length
  };
  const Case cases[] = {
      {0, {{0, 0}}},   {1, {{0, 8}}},  {2, std::nullopt}, {3, {{0, 16}}},
      {5, {{32, 16}}}, {6, {{48, 0}}}, {7, std::nullopt}, {8, std::nullopt},
  };
  for (bool longOffsets : {false, true}) {
    const Bytes font = LocaFont(longOffsets);
    const ExactImage image(font);
    const std::uint32_t glyf = FindTable(image.image(), "glyf")->offset;
    for (const Case& c : cases) {
      const std::optional<GlyphData> data = FindGlyphData(image.image(), c.glyph);
      ASSERT_EQ(data.has_value(), c.data.has_value()) << longOffsets << " glyph " << c.glyph;
      if (!data) continue;
      EXPECT_EQ(data->bytes, image.image().data + glyf + c.data->first) << c.glyph;
      EXPECT_EQ(data->length, c.data->second) << c.glyph;
    }
  }
}

TEST(TrueTypeTablesTest, PlansTheSevenGlobalTablesInFileOrder) {
  const Bytes font = TwelveTables(27000, 900, false);
  const ExactImage image(font);
  GlobalTablePlan plan;
  ASSERT_EQ(PlanGlobalTables(image.image(), &plan), 7);
  ASSERT_EQ(plan.count, 12u);
  struct Expected {
    const char* tag;
    std::uint32_t planned, padded;
  };
  // prep, cvt, fpgm, head (54 bytes padded to 56), hhea, hmtx, maxp (6 padded to 8).
  const Expected selected[] = {{"prep", 140, 900},  {"cvt ", 1040, 4000}, {"fpgm", 5040, 8000},
                               {"head", 13040, 56}, {"hhea", 13096, 36},  {"hmtx", 13132, 27000},
                               {"maxp", 40132, 8}};
  std::size_t next = 0;
  std::uint32_t previousOffset = 0;
  for (std::size_t i = 0; i < plan.count; ++i) {
    const PlannedTable& table = plan.tables()[i];
    // The order holds for the unselected tables too, so it is checked before they are skipped.
    EXPECT_GE(table.fontOffset, previousOffset);
    previousOffset = table.fontOffset;
    if (!table.selected) continue;
    ASSERT_LT(next, std::size(selected));
    EXPECT_STREQ(table.tag, selected[next].tag);
    // Planned places follow on without gaps: 140 + 900 = 1040 for cvt, then 1040 + 4000 = 5040 for
    // fpgm.
    EXPECT_EQ(table.plannedOffset, selected[next].planned) << table.tag;
    EXPECT_EQ(table.paddedLength, selected[next].padded) << table.tag;
    ++next;
  }
  // The loop alone would not notice selected tables missing from the end of the list.
  EXPECT_EQ(next, 7u);
}

TEST(TrueTypeTablesTest, PlansUpperCaseTagsAndKeepsEveryByteOfTablesSharingAPlace) {
  Bytes font = FontBuilder()
                   .Add("CVT ", Bytes(8, 1))
                   .Add("Head", Bytes(8, 2))
                   .Add("fpgm", Bytes(12, 3))
                   .Add("prep", Bytes(12, 3))
                   .Build();
  // prep shares fpgm's bytes.
  Set32(font, 12 + 16 * 3 + 8, static_cast<std::uint32_t>(12 + 16 * 4 + 16));
  // The four tables hold 8 + 8 + 12 + 12 bytes after the directory. Keeping 28 drops prep's own
  // copy, so the file ends exactly where the shared bytes do.
  font.resize(12 + 16 * 4 + 28);
  const ExactImage image(font);
  GlobalTablePlan plan;
  // Three are CVT, fpgm and prep; the mixed-case "Head" does not match.
  ASSERT_EQ(PlanGlobalTables(image.image(), &plan), 3);
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < plan.count; ++i) {
    const PlannedTable& table = plan.tables()[i];
    if (!table.selected) continue;
    EXPECT_GE(table.paddedLength, table.fontLength) << table.tag;
    // Although fpgm and prep share their source bytes, they need separate places in the plan, or
    // one would be written over the other.
    EXPECT_GE(table.plannedOffset, end) << table.tag << " overlaps the table before it";
    end = table.plannedOffset + table.fontLength;
  }
}

}  // namespace
}  // namespace vq::test
