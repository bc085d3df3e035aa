// The private devmode: a stored record of fixed layout that follows the public devmode and
// is shared with the settings user interface. Fields are read and written at their offsets,
// little-endian, never through a struct whose padding would decide the format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/types.h"

namespace vq {

// The size the plug-in reports for the record; the host keeps a record of this size behind
// every device object's pOEMDM.
inline constexpr size_t kRenderDevmodeSize = 5984;

// Offsets of the record's named fields (32-bit unless noted).
namespace devmode {
inline constexpr size_t kSize = 0;       // OEM_DMEXTRAHEADER: dwSize
inline constexpr size_t kSignature = 4;  // dwSignature
inline constexpr size_t kVersion = 8;    // dwVersion
inline constexpr size_t kPrinterCode = 12;
inline constexpr size_t kColorMode = 16;  // 0 not yet filled, 1 monochrome, 2 colour
inline constexpr size_t kPdlType = 20;
inline constexpr size_t kPrintProcessorKind = 24;
inline constexpr size_t kPrintProcessorMode = 36;
inline constexpr size_t kSavedOrientation = 48;  // 16-bit
inline constexpr size_t kSavedDuplex = 50;       // 16-bit
inline constexpr size_t kResizePercent = 52;     // 16-bit
inline constexpr size_t kCopies = 54;            // 16-bit
inline constexpr size_t kCollate = 56;           // 16-bit
inline constexpr size_t kTtOption = 58;          // 16-bit
inline constexpr size_t kColor = 60;             // 16-bit
inline constexpr size_t kIcmMethod = 64;
inline constexpr size_t kIcmIntent = 68;
inline constexpr size_t kFormName = 72;  // 16 UTF-16 units, not necessarily terminated
inline constexpr size_t kFlipOddBackPages = 104;
inline constexpr size_t kGrayscale = 164;
inline constexpr size_t kWatermarkText = 728;       // 256 UTF-16 units
inline constexpr size_t kWatermarkFontName = 1240;  // 256 UTF-16 units
inline constexpr size_t kWatermarkAngle = 1752;
inline constexpr size_t kWatermarkFontSize = 1756;
inline constexpr size_t kWatermarkAngleMode = 1760;
inline constexpr size_t kWatermarkShade = 1764;
inline constexpr size_t kWatermarkStyle = 1768;
inline constexpr size_t kWatermarkColour = 1776;
inline constexpr size_t kWatermarkEnabled = 1792;
inline constexpr size_t kResizeToOtherPaper = 1796;
inline constexpr size_t kWatermarkFollowsResize = 1804;
inline constexpr size_t kScalePercent = 1808;
inline constexpr size_t kWatermarkSelectedPagesOnly = 1812;
inline constexpr size_t kRotateBy180 = 1832;
inline constexpr size_t kSinglePageLayout = 1844;
inline constexpr size_t kPagesPerSheetIndex = 1848;
inline constexpr size_t kManualDuplexSetSelect = 1852;
inline constexpr size_t kBackSideFlip = 1856;
inline constexpr size_t kManualDuplexSetting = 1860;  // 1 = both sides by manual duplex
inline constexpr size_t kManualDuplexSetSelect2 = 1876;
inline constexpr size_t kManualDuplexCleared = 1880;  // cleared together with the setting
inline constexpr size_t kJobRetentionInstalled = 1884;
inline constexpr size_t kPinEnabled = 1892;
inline constexpr size_t kPin = 1896;
inline constexpr size_t kJobStorageUserName = 1900;  // 257 UTF-16 units
inline constexpr size_t kJobStorageJobName = 2414;   // 257 UTF-16 units
inline constexpr size_t kRetentionMode = 2928;
inline constexpr size_t kRetentionCapability = 2932;
inline constexpr size_t kRetentionOptionsWithDisk = 2936;     // 5 ints
inline constexpr size_t kRetentionOptionsWithoutDisk = 2960;  // 5 ints
inline constexpr size_t kRetentionRequirement = 2984;
inline constexpr size_t kRetentionMemoryRequired = 2988;
inline constexpr size_t kHardDiskInstalled = 2992;
inline constexpr size_t kJobRetentionFeature = 2996;
inline constexpr size_t kInstalledMemory = 3000;
inline constexpr size_t kJobStorageExtra = 3008;
inline constexpr size_t kUseCustomJobName = 3012;
inline constexpr size_t kDuplicateJobEnabled = 3020;
inline constexpr size_t kDuplicateJobActive = 3024;
inline constexpr size_t kDuplicateJobAppend = 3028;
inline constexpr size_t kJobNameNumbering = 3032;
inline constexpr size_t kJobNameNumber = 3036;
inline constexpr size_t kUseCustomUserName = 3040;
inline constexpr size_t kMaxResolution = 3096;
inline constexpr size_t kResolutionOverride = 3104;
inline constexpr size_t kResolutionName = 3108;  // 256 UTF-16 units
inline constexpr size_t kNonLetterRegion = 3928;
inline constexpr size_t kManualDuplexDialogValues = 5176;  // 3 x 8 ints
inline constexpr size_t kTtAsBitmapsSetting = 5272;
inline constexpr size_t kApplicationName = 5280;  // 15 bytes of 8-bit text
inline constexpr size_t kRenderFlags = 5452;
inline constexpr size_t kRawSpoolRequested = 5456;
}  // namespace devmode

inline constexpr std::int32_t kColorModeMonochrome = 1;
inline constexpr std::int32_t kColorModeColour = 2;

// A 32-bit field of the record at a fixed offset.
template <size_t offset>
std::int32_t DevmodeInt32(const void* record) {
  static_assert(offset + 4 <= kRenderDevmodeSize, "field outside the private devmode");
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                   (std::uint32_t{bytes[2]} << 16) |
                                   (std::uint32_t{bytes[3]} << 24));
}

template <size_t offset>
void SetDevmodeInt32(void* record, std::int32_t value) {
  static_assert(offset + 4 <= kRenderDevmodeSize, "field outside the private devmode");
  auto* bytes = static_cast<std::uint8_t*>(record) + offset;
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace vq
