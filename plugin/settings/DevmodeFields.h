// The fields of the private devmode as data, for the tools that show and edit stored records:
// every field of the layout in offset order, with its type and extent. Bytes the layout leaves
// uninterpreted are not fields.
#pragma once

#include <cstddef>
#include <string_view>

#include "settings/RenderDevmode.h"

namespace vq {

// Tells a tool how to read a field's bytes and, through FieldBytes, how many there are. Int32,
// UInt32 and Float32 have the same width and differ only in how the four bytes are interpreted. A
// new enumerator needs a case in FieldBytes, which otherwise takes it for four bytes, and a place
// in the single-value test of FieldsInOrder, which otherwise insists on a count of 1.
enum class DevmodeFieldType { Int32, UInt32, Int16, Float32, Text16, Text8, Int32Array };

// Describes where a value lies, and holds no value itself. The offset and FieldBytes together give
// the byte range to read or write in a record.
struct DevmodeField {
  // A view of a string literal in the table below, so it stays valid for the whole run and nobody
  // has to free it.
  std::string_view name;  // empty for a field the layout does not name
  // In bytes from the start of the record, whatever the unit of the field.
  std::size_t offset;
  DevmodeFieldType type;
  // Counts units and not bytes: a Text16 of 16 units takes 32 bytes, while a Text8 of 16 takes 16.
  // It must not be 0, and FieldsInOrder refuses the table if it is.
  std::size_t count;  // units of a text, elements of an array, else 1
};

// Gives the whole extent in bytes, which FieldsInOrder adds to the offset to find where the next
// field may start. Count matters only for texts and arrays; for single values it is ignored here,
// so FieldsInOrder checks separately that it is 1.
constexpr std::size_t FieldBytes(const DevmodeField& field) {
  // Every enumerator is listed and there is no default, so a compiler that warns about unhandled
  // enumerators can point here when a type is added.
  switch (field.type) {
    case DevmodeFieldType::Int16:
      return 2;
    case DevmodeFieldType::Text16:
      return 2 * field.count;
    case DevmodeFieldType::Text8:
      return field.count;
    case DevmodeFieldType::Int32Array:
      return 4 * field.count;
    // The three single four-byte types leave the switch for the shared return below, which also
    // keeps a return on the path of a value outside the enumeration.
    case DevmodeFieldType::Int32:
    case DevmodeFieldType::UInt32:
    case DevmodeFieldType::Float32:
      break;
  }
  return 4;
}

namespace devmode_fields {

// The image settings around the grayscale value, which has a name of its own.
inline constexpr std::size_t kImageSettingsBefore = (devmode::kGrayscale - devmode::kUi108) / 4;
// The 1 is the grayscale element itself, so the two pieces and grayscale together cover the array
// exactly: with 27 elements and grayscale at index 10, 10 come before and 16 after. Grayscale must
// be neither the first nor the last element, because one piece would then have a count of 0 and
// FieldsInOrder would refuse the table.
inline constexpr std::size_t kImageSettingsAfter = devmode::kUi108Count - kImageSettingsBefore - 1;

}  // namespace devmode_fields

// Keep the entries sorted by offset: FindDevmodeFieldAt stops early on that promise, and the
// assertions at the end hold the table to it. Fields with an empty name can be reached by offset
// only. The table just describes the record; defaults and copying in DevmodeOperation.cpp run from
// the DevmodeSlot lists, so an entry added here changes neither of them.
inline constexpr DevmodeField kDevmodeFields[] = {
    {"dwSize", devmode::kSize, DevmodeFieldType::UInt32, 1},
    {"dwSignature", devmode::kSignature, DevmodeFieldType::UInt32, 1},
    {"dwVersion", devmode::kVersion, DevmodeFieldType::UInt32, 1},
    {"printerCode", devmode::kPrinterCode, DevmodeFieldType::Int32, 1},
    {"colorMode", devmode::kColorMode, DevmodeFieldType::Int32, 1},
    {"pdlType", devmode::kPdlType, DevmodeFieldType::Int32, 1},
    {"printProcessorKind", devmode::kPrintProcessorKind, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi28, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi32, DevmodeFieldType::Int32, 1},
    {"printProcessorMode", devmode::kPrintProcessorMode, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi40, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi44, DevmodeFieldType::Int32, 1},
    {"savedOrientation", devmode::kSavedOrientation, DevmodeFieldType::Int16, 1},
    {"savedDuplex", devmode::kSavedDuplex, DevmodeFieldType::Int16, 1},
    {"resizePercent", devmode::kResizePercent, DevmodeFieldType::Int16, 1},
    {"copies", devmode::kCopies, DevmodeFieldType::Int16, 1},
    {"collate", devmode::kCollate, DevmodeFieldType::Int16, 1},
    {"ttOption", devmode::kTtOption, DevmodeFieldType::Int16, 1},
    {"color", devmode::kColor, DevmodeFieldType::Int16, 1},
    {"icmMethod", devmode::kIcmMethod, DevmodeFieldType::UInt32, 1},
    {"icmIntent", devmode::kIcmIntent, DevmodeFieldType::UInt32, 1},
    {"formName", devmode::kFormName, DevmodeFieldType::Text16, devmode::kFormNameUnits},
    {"flipOddBackPages", devmode::kFlipOddBackPages, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi108, DevmodeFieldType::Int32Array, devmode_fields::kImageSettingsBefore},
    {"grayscale", devmode::kGrayscale, DevmodeFieldType::Int32, 1},
    {"", devmode::kGrayscale + 4, DevmodeFieldType::Int32Array,
     devmode_fields::kImageSettingsAfter},
    {"", devmode::kUi216, DevmodeFieldType::Text16, devmode::kTextUnits},
    {"watermarkText", devmode::kWatermarkText, DevmodeFieldType::Text16, devmode::kTextUnits},
    {"watermarkFontName", devmode::kWatermarkFontName, DevmodeFieldType::Text16,
     devmode::kTextUnits},
    {"watermarkAngle", devmode::kWatermarkAngle, DevmodeFieldType::Int32, 1},
    {"watermarkFontSize", devmode::kWatermarkFontSize, DevmodeFieldType::Int32, 1},
    {"watermarkAngleMode", devmode::kWatermarkAngleMode, DevmodeFieldType::Int32, 1},
    {"watermarkShade", devmode::kWatermarkShade, DevmodeFieldType::Int32, 1},
    {"watermarkStyle", devmode::kWatermarkStyle, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1772, DevmodeFieldType::UInt32, 1},
    {"watermarkColour", devmode::kWatermarkColour, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1780, DevmodeFieldType::UInt32, 1},
    {"", devmode::kUi1788, DevmodeFieldType::Int32, 1},
    {"watermarkEnabled", devmode::kWatermarkEnabled, DevmodeFieldType::Int32, 1},
    {"resizeToOtherPaper", devmode::kResizeToOtherPaper, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1800, DevmodeFieldType::Int32, 1},
    {"watermarkFollowsResize", devmode::kWatermarkFollowsResize, DevmodeFieldType::Int32, 1},
    {"scalePercent", devmode::kScalePercent, DevmodeFieldType::Int32, 1},
    {"watermarkSelectedPagesOnly", devmode::kWatermarkSelectedPagesOnly, DevmodeFieldType::Int32,
     1},
    {"", devmode::kUi1816, DevmodeFieldType::Float32, 1},
    {"", devmode::kUi1820, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1824, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1828, DevmodeFieldType::Int32, 1},
    {"rotateBy180", devmode::kRotateBy180, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1836, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1840, DevmodeFieldType::Int32, 1},
    {"singlePageLayout", devmode::kSinglePageLayout, DevmodeFieldType::Int32, 1},
    {"pagesPerSheetIndex", devmode::kPagesPerSheetIndex, DevmodeFieldType::Int32, 1},
    {"manualDuplexSetSelect", devmode::kManualDuplexSetSelect, DevmodeFieldType::Int32, 1},
    {"backSideFlip", devmode::kBackSideFlip, DevmodeFieldType::Int32, 1},
    {"manualDuplexSetting", devmode::kManualDuplexSetting, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1864, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1868, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1872, DevmodeFieldType::Int32, 1},
    {"manualDuplexSetSelect2", devmode::kManualDuplexSetSelect2, DevmodeFieldType::Int32, 1},
    {"", devmode::kManualDuplexCleared, DevmodeFieldType::Int32, 1},
    {"jobRetentionInstalled", devmode::kJobRetentionInstalled, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi1888, DevmodeFieldType::Int32, 1},
    {"pinEnabled", devmode::kPinEnabled, DevmodeFieldType::Int32, 1},
    {"pin", devmode::kPin, DevmodeFieldType::Int32, 1},
    {"jobStorageUserName", devmode::kJobStorageUserName, DevmodeFieldType::Text16,
     devmode::kJobStorageNameUnits},
    {"jobStorageJobName", devmode::kJobStorageJobName, DevmodeFieldType::Text16,
     devmode::kJobStorageNameUnits},
    {"retentionMode", devmode::kRetentionMode, DevmodeFieldType::Int32, 1},
    {"retentionCapability", devmode::kRetentionCapability, DevmodeFieldType::Int32, 1},
    {"retentionOptionsWithDisk", devmode::kRetentionOptionsWithDisk, DevmodeFieldType::Int32Array,
     devmode::kRetentionOptionsCount},
    {"retentionOptionsWithoutDisk", devmode::kRetentionOptionsWithoutDisk,
     DevmodeFieldType::Int32Array, devmode::kRetentionOptionsCount},
    {"retentionRequirement", devmode::kRetentionRequirement, DevmodeFieldType::Int32, 1},
    {"retentionMemoryRequired", devmode::kRetentionMemoryRequired, DevmodeFieldType::Int32, 1},
    {"hardDiskInstalled", devmode::kHardDiskInstalled, DevmodeFieldType::Int32, 1},
    {"jobRetentionFeature", devmode::kJobRetentionFeature, DevmodeFieldType::Int32, 1},
    {"installedMemory", devmode::kInstalledMemory, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3004, DevmodeFieldType::Int32, 1},
    {"jobStorageExtra", devmode::kJobStorageExtra, DevmodeFieldType::Int32, 1},
    {"useCustomJobName", devmode::kUseCustomJobName, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3016, DevmodeFieldType::Int32, 1},
    {"duplicateJobEnabled", devmode::kDuplicateJobEnabled, DevmodeFieldType::Int32, 1},
    {"duplicateJobActive", devmode::kDuplicateJobActive, DevmodeFieldType::Int32, 1},
    {"duplicateJobAppend", devmode::kDuplicateJobAppend, DevmodeFieldType::Int32, 1},
    {"jobNameNumbering", devmode::kJobNameNumbering, DevmodeFieldType::Int32, 1},
    {"jobNameNumber", devmode::kJobNameNumber, DevmodeFieldType::Int32, 1},
    {"useCustomUserName", devmode::kUseCustomUserName, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3044, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3048, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3052, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3056, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3060, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3064, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3068, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3072, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3076, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3080, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3084, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3088, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3092, DevmodeFieldType::Int32, 1},
    {"maxResolution", devmode::kMaxResolution, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3100, DevmodeFieldType::Int32, 1},
    {"resolutionOverride", devmode::kResolutionOverride, DevmodeFieldType::Int32, 1},
    {"resolutionName", devmode::kResolutionName, DevmodeFieldType::Text16, devmode::kTextUnits},
    {"", devmode::kUi3620, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3624, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3628, DevmodeFieldType::Text16, devmode::kUi3628Units},
    {"", devmode::kUi3628 + 2 * devmode::kUi3628Units, DevmodeFieldType::Text16,
     devmode::kUi3628Units},
    {"", devmode::kUi3628 + 4 * devmode::kUi3628Units, DevmodeFieldType::Text16,
     devmode::kUi3628Units},
    {"nonLetterRegion", devmode::kNonLetterRegion, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3932, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi3936, DevmodeFieldType::Text16, devmode::kTextUnits},
    {"", devmode::kUi4448, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi4452, DevmodeFieldType::Int32Array, devmode::kUi4452Count},
    {"", devmode::kUi4492, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi4496, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5012, DevmodeFieldType::Text16, devmode::kUi5012Units},
    {"manualDuplexDialogValues", devmode::kManualDuplexDialogValues, DevmodeFieldType::Int32Array,
     devmode::kManualDuplexDialogValuesCount},
    {"ttAsBitmapsSetting", devmode::kTtAsBitmapsSetting, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5276, DevmodeFieldType::Int32, 1},
    {"applicationName", devmode::kApplicationName, DevmodeFieldType::Text8,
     devmode::kApplicationNameBytes},
    {"", devmode::kUi5296, DevmodeFieldType::Int32Array, devmode::kUi5296Count},
    {"", devmode::kUi5396, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5400, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5404, DevmodeFieldType::Int32Array, devmode::kUi5404Count},
    {"", devmode::kUi5428, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5432, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5436, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5440, DevmodeFieldType::Int32, 1},
    {"renderFlags", devmode::kRenderFlags, DevmodeFieldType::UInt32, 1},
    {"rawSpoolRequested", devmode::kRawSpoolRequested, DevmodeFieldType::Int32, 1},
    {"", devmode::kUi5460, DevmodeFieldType::Text16, devmode::kTextUnits},
    {"", devmode::kUi5980, DevmodeFieldType::Int32, 1},
};

// The field with this name; null for an empty or unknown name.
constexpr const DevmodeField* FindDevmodeField(std::string_view name) {
  // Many entries have an empty name, so without this test an empty search would return the first
  // unnamed field as if it had been asked for.
  if (name.empty()) return nullptr;
  // A plain search from the start, since the table is sorted by offset and not by name.
  // NamesUnique guarantees that the first match is the only one.
  for (const DevmodeField& field : kDevmodeFields) {
    // The comparison is exact, including case: "Pin" does not find "pin". The pointer refers to
    // the table itself, so it stays valid and must not be freed.
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The field that starts at this offset; null for an offset inside a field or outside all.
constexpr const DevmodeField* FindDevmodeFieldAt(std::size_t offset) {
  // Unnamed fields are found here too, so a caller must be ready for an empty name in the result.
  for (const DevmodeField& field : kDevmodeFields) {
    if (field.offset == offset) return &field;
    // Offsets only rise, so once one is past the target no later entry can match. For a four-byte
    // field at 40 and the next at 44, a search for 42 passes 40, meets 44 and ends with null.
    if (field.offset > offset) break;
  }
  return nullptr;
}

namespace devmode_fields {

// In offset order, apart and inside the record; a single value has a count of 1.
constexpr bool FieldsInOrder() {
  // The first byte after the fields checked so far; 0 lets the first field start at the very
  // beginning of the record.
  std::size_t end = 0;
  for (const DevmodeField& field : kDevmodeFields) {
    // One comparison catches both a wrong order and an overlap. After a Text16 of 8 units at 100,
    // end is 116: the next field may start at 116 or later, but not at 114. A gap passes, so a
    // field left out of the table is not noticed here.
    if (field.offset < end || field.count == 0) return false;
    const bool single = field.type != DevmodeFieldType::Text16 &&
                        field.type != DevmodeFieldType::Text8 &&
                        field.type != DevmodeFieldType::Int32Array;
    // FieldBytes ignores the count of a single value, so a wrong one would not show up in the
    // offsets and has to be refused here.
    if (single && field.count != 1) return false;
    end = field.offset + FieldBytes(field);
  }
  // Testing the last end is enough, because each field starts at or after the end of the one
  // before it. A field may end exactly at the record size.
  return end <= kRenderDevmodeSize;
}

// Compares each pair of entries once, by starting the inner loop just after the outer one. The
// quadratic cost falls on the compiler, as the function is called only in the assertion below.
constexpr bool NamesUnique() {
  for (std::size_t i = 0; i < std::size(kDevmodeFields); ++i) {
    for (std::size_t j = i + 1; j < std::size(kDevmodeFields); ++j) {
      // Empty names may repeat and are skipped. Testing only the first of the pair suffices, since
      // an empty name on the other side cannot equal a name that is not empty.
      if (!kDevmodeFields[i].name.empty() && kDevmodeFields[i].name == kDevmodeFields[j].name) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace devmode_fields

// Evaluated wherever the header is included, so a misplaced entry or a shifted layout constant
// that breaks the order stops the build instead of misleading a tool at run time.
static_assert(devmode_fields::FieldsInOrder(),
              "the fields must be sorted, apart and inside the record");
// With a repeated name, FindDevmodeField would return the earlier field and the later one could
// not be reached by name.
static_assert(devmode_fields::NamesUnique(), "two fields share a name");

}  // namespace vq
