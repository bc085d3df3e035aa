// The field table of the private devmode against the stored layout, and against the copy
// groups that treat the same bytes.
#include "settings/DevmodeFields.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace vq {
namespace {

using T = DevmodeFieldType;

// The named fields where records written earlier and by the settings user interface hold them.
struct Stored {
  std::string_view name;
  size_t offset;
  T type;
  // Counts elements, not bytes: the 16 units of formName take 32 bytes, from 72 up to 104, where
  // flipOddBackPages starts.
  size_t count;
};
// The offsets are written out as numbers instead of being taken from the tested table, so a field
// that moves there fails here. They describe records already stored, so changing a row to match a
// moved field would hide that old records are now misread.
constexpr Stored kStoredFields[] = {
    {"dwSize", 0, T::UInt32, 1},
    {"dwSignature", 4, T::UInt32, 1},
    {"dwVersion", 8, T::UInt32, 1},
    {"printerCode", 12, T::Int32, 1},
    {"colorMode", 16, T::Int32, 1},
    {"pdlType", 20, T::Int32, 1},
    {"printProcessorKind", 24, T::Int32, 1},
    {"printProcessorMode", 36, T::Int32, 1},
    {"savedOrientation", 48, T::Int16, 1},
    {"savedDuplex", 50, T::Int16, 1},
    {"resizePercent", 52, T::Int16, 1},
    {"copies", 54, T::Int16, 1},
    {"collate", 56, T::Int16, 1},
    {"ttOption", 58, T::Int16, 1},
    {"color", 60, T::Int16, 1},
    {"icmMethod", 64, T::UInt32, 1},
    {"icmIntent", 68, T::UInt32, 1},
    {"formName", 72, T::Text16, 16},
    {"flipOddBackPages", 104, T::Int32, 1},
    {"grayscale", 164, T::Int32, 1},
    {"watermarkText", 728, T::Text16, 256},
    {"watermarkFontName", 1240, T::Text16, 256},
    {"watermarkAngle", 1752, T::Int32, 1},
    {"watermarkFontSize", 1756, T::Int32, 1},
    {"watermarkAngleMode", 1760, T::Int32, 1},
    {"watermarkShade", 1764, T::Int32, 1},
    {"watermarkStyle", 1768, T::Int32, 1},
    {"watermarkColour", 1776, T::Int32, 1},
    {"watermarkEnabled", 1792, T::Int32, 1},
    {"resizeToOtherPaper", 1796, T::Int32, 1},
    {"watermarkFollowsResize", 1804, T::Int32, 1},
    {"scalePercent", 1808, T::Int32, 1},
    {"watermarkSelectedPagesOnly", 1812, T::Int32, 1},
    {"rotateBy180", 1832, T::Int32, 1},
    {"singlePageLayout", 1844, T::Int32, 1},
    {"pagesPerSheetIndex", 1848, T::Int32, 1},
    {"manualDuplexSetSelect", 1852, T::Int32, 1},
    {"backSideFlip", 1856, T::Int32, 1},
    {"manualDuplexSetting", 1860, T::Int32, 1},
    {"manualDuplexSetSelect2", 1876, T::Int32, 1},
    {"jobRetentionInstalled", 1884, T::Int32, 1},
    {"pinEnabled", 1892, T::Int32, 1},
    {"pin", 1896, T::Int32, 1},
    {"jobStorageUserName", 1900, T::Text16, 257},
    {"jobStorageJobName", 2414, T::Text16, 257},
    {"retentionMode", 2928, T::Int32, 1},
    {"retentionCapability", 2932, T::Int32, 1},
    {"retentionOptionsWithDisk", 2936, T::Int32Array, 5},
    {"retentionOptionsWithoutDisk", 2960, T::Int32Array, 5},
    {"retentionRequirement", 2984, T::Int32, 1},
    {"retentionMemoryRequired", 2988, T::Int32, 1},
    {"hardDiskInstalled", 2992, T::Int32, 1},
    {"jobRetentionFeature", 2996, T::Int32, 1},
    {"installedMemory", 3000, T::Int32, 1},
    {"jobStorageExtra", 3008, T::Int32, 1},
    {"useCustomJobName", 3012, T::Int32, 1},
    {"duplicateJobEnabled", 3020, T::Int32, 1},
    {"duplicateJobActive", 3024, T::Int32, 1},
    {"duplicateJobAppend", 3028, T::Int32, 1},
    {"jobNameNumbering", 3032, T::Int32, 1},
    {"jobNameNumber", 3036, T::Int32, 1},
    {"useCustomUserName", 3040, T::Int32, 1},
    {"maxResolution", 3096, T::Int32, 1},
    {"resolutionOverride", 3104, T::Int32, 1},
    {"resolutionName", 3108, T::Text16, 256},
    {"nonLetterRegion", 3928, T::Int32, 1},
    {"manualDuplexDialogValues", 5176, T::Int32Array, 24},
    {"ttAsBitmapsSetting", 5272, T::Int32, 1},
    {"applicationName", 5280, T::Text8, 15},
    {"renderFlags", 5452, T::UInt32, 1},
    {"rawSpoolRequested", 5456, T::Int32, 1},
};

TEST(DevmodeFieldsTest, NamedFieldsSitWhereStoredRecordsHoldThem) {
  size_t named = 0;
  for (const DevmodeField& field : kDevmodeFields) named += field.name.empty() ? 0 : 1;
  // Equal counts together with the lookups below mean that a newly named field needs a row here
  // too.
  EXPECT_EQ(named, std::size(kStoredFields));
  for (const Stored& stored : kStoredFields) {
    const DevmodeField* field = FindDevmodeField(stored.name);
    // ASSERT instead of EXPECT, because the pointer is dereferenced right after.
    ASSERT_NE(field, nullptr) << stored.name;
    EXPECT_EQ(field->offset, stored.offset) << stored.name;
    EXPECT_EQ(field->type, stored.type) << stored.name;
    EXPECT_EQ(field->count, stored.count) << stored.name;
    // Compares addresses, so the search by offset must reach the very same table row as the search
    // by name, not one with equal contents.
    EXPECT_EQ(FindDevmodeFieldAt(stored.offset), field) << stored.name;
  }
}

TEST(DevmodeFieldsTest, LookupsFindFieldsByNameAndStartOnly) {
  // Evaluated by the compiler, so the lookup has to stay constexpr.
  static_assert(FindDevmodeField("grayscale")->offset == 164);
  // The table does hold rows with an empty name, so a plain comparison of names would return the
  // first of them; an empty name has to be refused.
  EXPECT_EQ(FindDevmodeField(""), nullptr);
  EXPECT_EQ(FindDevmodeField("Grayscale"), nullptr);
  EXPECT_EQ(FindDevmodeField("grayscale "), nullptr);
  EXPECT_EQ(FindDevmodeFieldAt(62), nullptr);    // not written
  // The text starts at 728, so 730 is its second character. A lookup by offset matches the start
  // of a field, not any byte within it.
  EXPECT_EQ(FindDevmodeFieldAt(730), nullptr);   // inside the watermark text
  EXPECT_EQ(FindDevmodeFieldAt(4500), nullptr);  // not interpreted
  // The size itself is the first offset past the end of the record.
  EXPECT_EQ(FindDevmodeFieldAt(kRenderDevmodeSize), nullptr);

  // Unnamed rows are fields too, with their extent.
  struct Unnamed {
    size_t offset;
    T type;
    size_t count;
  };
  const Unnamed unnamed[] = {
      {108, T::Int32Array, 14}, {168, T::Int32Array, 12},  {216, T::Text16, 256},
      {1772, T::UInt32, 1},     {1816, T::Float32, 1},     {3628, T::Text16, 50},
      {3728, T::Text16, 50},    {3828, T::Text16, 50},     {4452, T::Int32Array, 10},
      {5012, T::Text16, 82},    {5296, T::Int32Array, 25}, {5404, T::Int32Array, 6},
      {5460, T::Text16, 256},   {5980, T::Int32, 1},
  };
  for (const Unnamed& u : unnamed) {
    const DevmodeField* field = FindDevmodeFieldAt(u.offset);
    ASSERT_NE(field, nullptr) << u.offset;
    // A row that is given a name has to move from this list to kStoredFields, or this check and
    // the count in the test above both fail.
    EXPECT_TRUE(field->name.empty()) << u.offset;
    EXPECT_EQ(field->type, u.type) << u.offset;
    EXPECT_EQ(field->count, u.count) << u.offset;
  }
  // Bytes are the count times the element size: 257 x 2 = 514, 15 x 1 = 15, 24 x 4 = 96 and 1 x 2
  // = 2.
  EXPECT_EQ(FieldBytes(*FindDevmodeField("jobStorageUserName")), 514u);
  EXPECT_EQ(FieldBytes(*FindDevmodeField("applicationName")), 15u);
  EXPECT_EQ(FieldBytes(*FindDevmodeField("manualDuplexDialogValues")), 96u);
  EXPECT_EQ(FieldBytes(*FindDevmodeField("copies")), 2u);
}

// The fields leave out exactly the bytes the layout does not interpret or write, and the
// unused values behind the two runs of retention options and behind the application name.
TEST(DevmodeFieldsTest, FieldsCoverTheRecordButItsUninterpretedBytes) {
  // Counts how many fields claim each byte: 0 marks a gap, 1 a covered byte, and 2 or more an
  // overlap. Comparing the counts therefore finds overlapping fields as well as missing ones.
  std::vector<int> owners(kRenderDevmodeSize, 0);
  for (const DevmodeField& field : kDevmodeFields) {
    for (size_t i = 0; i < FieldBytes(field); ++i) ++owners[field.offset + i];
  }
  std::vector<int> expected(kRenderDevmodeSize, 1);
  // Each pair is the first byte of a gap and the byte after its end. The retention options at 2936
  // take 5 x 4 = 20 bytes and end at 2956, four short of the next run; the application name ends
  // at 5280 + 15 = 5295, which leaves one byte.
  const std::pair<size_t, size_t> gaps[] = {{62, 64},     {1784, 1788}, {2956, 2960}, {2980, 2984},
                                            {4500, 5012}, {5295, 5296}, {5444, 5452}, {5972, 5980}};
  for (const auto& [first, end] : gaps) {
    for (size_t i = first; i < end; ++i) expected[i] = 0;
  }
  // Stops at the first difference, since one misplaced field would otherwise report a long run of
  // bytes.
  for (size_t i = 0; i < kRenderDevmodeSize; ++i) ASSERT_EQ(owners[i], expected[i]) << "byte " << i;
}

// Text and 16-bit fields are copied as what they are: each has a slot of its own kind and
// extent in the copy groups.
TEST(DevmodeFieldsTest, CopyGroupsTreatTextAndShortFieldsAsTheFieldsSay) {
  // Header slots and group slots go into one list, because a field may be copied by either.
  std::vector<DevmodeSlot> slots(std::begin(kDevmodeHeaderSlots), std::end(kDevmodeHeaderSlots));
  for (const DevmodeGroup& group : kDevmodeCopyOrder) {
    slots.insert(slots.end(), group.slots.begin(), group.slots.end());
  }
  for (const DevmodeField& field : kDevmodeFields) {
    DevmodeUnit unit;
    switch (field.type) {
      case T::Text16:
        unit = DevmodeUnit::Text16;
        break;
      case T::Text8:
        unit = DevmodeUnit::Text8;
        break;
      case T::Int16:
        unit = DevmodeUnit::Int16;
        break;
      default:
        // Inside the switch this continues the loop over the fields, so the remaining types are
        // not checked and unit has a value whenever the search below is reached.
        continue;
    }
    bool found = false;
    for (const DevmodeSlot& slot : slots) {
      // One slot must match in offset, unit and count together. A text split over two slots, or
      // copied as plain integers, does not count as found.
      found =
          found || (slot.offset == field.offset && slot.unit == unit && slot.count == field.count);
    }
    // Reports the offset because some of these fields have no name.
    EXPECT_TRUE(found) << "field at " << field.offset;
  }
}

}  // namespace
}  // namespace vq
