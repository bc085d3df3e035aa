// The private devmode: a stored record of fixed layout that follows the public devmode and
// is shared with the settings user interface. Fields are read and written at their offsets,
// little-endian, never through a struct whose padding would decide the format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "win32/errors.h"
#include "win32/types.h"

namespace vq {

// The size the plug-in reports for the record; the host keeps a record of this size behind
// every device object's pOEMDM.
inline constexpr size_t kRenderDevmodeSize = 5984;

// The header's signature and layout version. A record is read field by field only when its
// header carries both and the full size.
inline constexpr std::uint32_t kDevmodeSignature = 0x56515549;
inline constexpr std::uint32_t kDevmodeVersion = 0x0011000B;
// The smallest header that says anything: size, signature and version.
inline constexpr size_t kDevmodeHeaderSize = 12;

// Offsets of the record's fields (32-bit unless noted). Values the settings user interface
// keeps without a meaning for this system are named by their offset (kUi<offset>).
namespace devmode {
inline constexpr size_t kSize = 0;       // OEM_DMEXTRAHEADER: dwSize
inline constexpr size_t kSignature = 4;  // dwSignature
inline constexpr size_t kVersion = 8;    // dwVersion
inline constexpr size_t kPrinterCode = 12;
inline constexpr size_t kColorMode = 16;  // 0 not yet filled, 1 monochrome, 2 colour
inline constexpr size_t kPdlType = 20;
inline constexpr size_t kPrintProcessorKind = 24;
inline constexpr size_t kUi28 = 28;
inline constexpr size_t kUi32 = 32;
inline constexpr size_t kPrintProcessorMode = 36;
inline constexpr size_t kUi40 = 40;
inline constexpr size_t kUi44 = 44;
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
inline constexpr size_t kFormNameUnits = 16;
inline constexpr size_t kFlipOddBackPages = 104;
inline constexpr size_t kUi108 = 108;  // 27 ints of image settings, grayscale among them
inline constexpr size_t kUi108Count = 27;
inline constexpr size_t kUi152 = 152;  // one of the image settings, read while drawing
inline constexpr size_t kGrayscale = 164;
inline constexpr size_t kUi216 = 216;               // 256 UTF-16 units
inline constexpr size_t kWatermarkText = 728;       // 256 UTF-16 units
inline constexpr size_t kWatermarkFontName = 1240;  // 256 UTF-16 units
inline constexpr size_t kWatermarkAngle = 1752;
inline constexpr size_t kWatermarkFontSize = 1756;
inline constexpr size_t kWatermarkAngleMode = 1760;
inline constexpr size_t kWatermarkShade = 1764;
inline constexpr size_t kWatermarkStyle = 1768;
inline constexpr size_t kUi1772 = 1772;
inline constexpr size_t kWatermarkColour = 1776;
inline constexpr size_t kUi1780 = 1780;
inline constexpr size_t kUi1788 = 1788;
inline constexpr size_t kWatermarkEnabled = 1792;
inline constexpr size_t kResizeToOtherPaper = 1796;
inline constexpr size_t kUi1800 = 1800;
inline constexpr size_t kWatermarkFollowsResize = 1804;
inline constexpr size_t kScalePercent = 1808;
inline constexpr size_t kWatermarkSelectedPagesOnly = 1812;
inline constexpr size_t kUi1816 = 1816;  // float
inline constexpr size_t kUi1820 = 1820;
inline constexpr size_t kUi1824 = 1824;
inline constexpr size_t kUi1828 = 1828;
inline constexpr size_t kRotateBy180 = 1832;
inline constexpr size_t kUi1836 = 1836;
inline constexpr size_t kUi1840 = 1840;
inline constexpr size_t kSinglePageLayout = 1844;
inline constexpr size_t kPagesPerSheetIndex = 1848;
inline constexpr size_t kManualDuplexSetSelect = 1852;
inline constexpr size_t kBackSideFlip = 1856;
inline constexpr size_t kManualDuplexSetting = 1860;  // 1 = both sides by manual duplex
inline constexpr size_t kUi1864 = 1864;
inline constexpr size_t kUi1868 = 1868;
inline constexpr size_t kUi1872 = 1872;
inline constexpr size_t kManualDuplexSetSelect2 = 1876;
inline constexpr size_t kManualDuplexCleared = 1880;  // cleared together with the setting
inline constexpr size_t kJobRetentionInstalled = 1884;
inline constexpr size_t kUi1888 = 1888;
inline constexpr size_t kPinEnabled = 1892;
inline constexpr size_t kPin = 1896;
inline constexpr size_t kJobStorageUserName = 1900;  // 257 UTF-16 units
inline constexpr size_t kJobStorageJobName = 2414;   // 257 UTF-16 units
inline constexpr size_t kJobStorageNameUnits = 257;
// A converted or merged record carries only this many units of either job-storage name: the
// printer's panel shows no more.
inline constexpr size_t kJobStorageNameCopyUnits = 16;
inline constexpr size_t kRetentionMode = 2928;
inline constexpr size_t kRetentionCapability = 2932;
inline constexpr size_t kRetentionOptionsWithDisk = 2936;     // 5 ints
inline constexpr size_t kRetentionOptionsWithoutDisk = 2960;  // 5 ints
inline constexpr size_t kRetentionOptionsCount = 5;
inline constexpr size_t kRetentionRequirement = 2984;
inline constexpr size_t kRetentionMemoryRequired = 2988;
inline constexpr size_t kHardDiskInstalled = 2992;
inline constexpr size_t kJobRetentionFeature = 2996;
inline constexpr size_t kInstalledMemory = 3000;
inline constexpr size_t kUi3004 = 3004;
inline constexpr size_t kJobStorageExtra = 3008;
inline constexpr size_t kUseCustomJobName = 3012;
inline constexpr size_t kUi3016 = 3016;
inline constexpr size_t kDuplicateJobEnabled = 3020;
inline constexpr size_t kDuplicateJobActive = 3024;
inline constexpr size_t kDuplicateJobAppend = 3028;
inline constexpr size_t kJobNameNumbering = 3032;
inline constexpr size_t kJobNameNumber = 3036;
inline constexpr size_t kUseCustomUserName = 3040;
inline constexpr size_t kUi3044 = 3044;  // a paper source
inline constexpr size_t kUi3048 = 3048;  // a media type
inline constexpr size_t kUi3052 = 3052;
inline constexpr size_t kUi3056 = 3056;
inline constexpr size_t kUi3060 = 3060;
inline constexpr size_t kUi3064 = 3064;
inline constexpr size_t kUi3068 = 3068;
inline constexpr size_t kUi3072 = 3072;
inline constexpr size_t kUi3076 = 3076;
inline constexpr size_t kUi3080 = 3080;
inline constexpr size_t kUi3084 = 3084;
inline constexpr size_t kUi3088 = 3088;
inline constexpr size_t kUi3092 = 3092;
inline constexpr size_t kMaxResolution = 3096;
inline constexpr size_t kUi3100 = 3100;
inline constexpr size_t kResolutionOverride = 3104;
inline constexpr size_t kResolutionName = 3108;  // 256 UTF-16 units
inline constexpr size_t kUi3620 = 3620;
inline constexpr size_t kUi3624 = 3624;
inline constexpr size_t kUi3628 = 3628;  // three strings of 50 UTF-16 units
inline constexpr size_t kUi3628Units = 50;
inline constexpr size_t kUi3628Strings = 3;
inline constexpr size_t kNonLetterRegion = 3928;
inline constexpr size_t kUi3932 = 3932;
inline constexpr size_t kUi3936 = 3936;  // 256 UTF-16 units
inline constexpr size_t kUi4448 = 4448;
inline constexpr size_t kUi4452 = 4452;  // 10 ints
inline constexpr size_t kUi4452Count = 10;
inline constexpr size_t kUi4492 = 4492;
inline constexpr size_t kUi4496 = 4496;
inline constexpr size_t kUi5012 = 5012;  // 82 UTF-16 units
inline constexpr size_t kUi5012Units = 82;
inline constexpr size_t kManualDuplexDialogValues = 5176;  // 3 x 8 ints
inline constexpr size_t kManualDuplexDialogValuesCount = 24;
inline constexpr size_t kTtAsBitmapsSetting = 5272;
inline constexpr size_t kUi5276 = 5276;
inline constexpr size_t kApplicationName = 5280;  // 15 bytes of 8-bit text
inline constexpr size_t kApplicationNameBytes = 15;
inline constexpr size_t kUi5296 = 5296;  // 25 ints
inline constexpr size_t kUi5296Count = 25;
inline constexpr size_t kUi5396 = 5396;
inline constexpr size_t kUi5400 = 5400;
inline constexpr size_t kUi5404 = 5404;  // 6 ints: source, media, source, media, source, media
inline constexpr size_t kUi5404Count = 6;
inline constexpr size_t kUi5428 = 5428;
inline constexpr size_t kUi5432 = 5432;
inline constexpr size_t kUi5436 = 5436;
inline constexpr size_t kUi5440 = 5440;
inline constexpr size_t kRenderFlags = 5452;
inline constexpr size_t kRawSpoolRequested = 5456;
inline constexpr size_t kUi5460 = 5460;  // 256 UTF-16 units
inline constexpr size_t kUi5980 = 5980;  // written by the defaults only, never copied

// The length of most text fields.
inline constexpr size_t kTextUnits = 256;
}  // namespace devmode

inline constexpr std::int32_t kColorModeMonochrome = 1;
inline constexpr std::int32_t kColorModeColour = 2;

// ---------------------------------------------------------------------------------------------
// Byte access. The templates below fix the offset at compile time and check it against the
// record; the table-driven code of the copy groups uses the byte functions directly with
// offsets from tables that are checked at compile time as well.
namespace devmode_bytes {

inline std::uint32_t Load32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

inline void Store32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint16_t Load16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline void Store16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// The UTF-16 text of a field of `units` units: up to its first NUL, or the whole field when it
// holds none.
inline std::u16string LoadText16(const std::uint8_t* at, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit = Load16(at + 2 * i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Writes `text` into a field of `units` units, cut to `carried` units (at most units less one)
// and NUL-terminated; the rest of the field is cleared so that no earlier text lingers behind
// the NUL. False when the text was cut.
inline bool StoreText16(std::uint8_t* at, size_t units, std::u16string_view text, size_t carried) {
  if (units == 0) return false;
  if (carried > units - 1) carried = units - 1;
  const size_t kept = text.size() < carried ? text.size() : carried;
  for (size_t i = 0; i < units; ++i) Store16(at + 2 * i, i < kept ? text[i] : u'\0');
  return kept == text.size();
}

// Fills a field that need not end in a NUL: the text's first `units` units, the rest cleared.
inline void StoreUnterminatedText16(std::uint8_t* at, size_t units, std::u16string_view text) {
  for (size_t i = 0; i < units; ++i) Store16(at + 2 * i, i < text.size() ? text[i] : u'\0');
}

inline std::string LoadText8(const std::uint8_t* at, size_t bytes) {
  std::string text;
  for (size_t i = 0; i < bytes && at[i] != 0; ++i) text.push_back(static_cast<char>(at[i]));
  return text;
}

inline bool StoreText8(std::uint8_t* at, size_t bytes, std::string_view text, size_t carried) {
  if (bytes == 0) return false;
  if (carried > bytes - 1) carried = bytes - 1;
  const size_t kept = text.size() < carried ? text.size() : carried;
  for (size_t i = 0; i < bytes; ++i) {
    at[i] = i < kept ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
  }
  return kept == text.size();
}

// Copies the text of a field of `units` units between records, cut to `carried` units and
// NUL-terminated, the rest of the field cleared; reads nothing past the input's field.
inline void CopyText16(std::uint8_t* out, const std::uint8_t* in, size_t units, size_t carried) {
  if (units == 0) return;
  if (carried > units - 1) carried = units - 1;
  size_t kept = 0;
  while (kept < carried && Load16(in + 2 * kept) != 0) ++kept;
  for (size_t i = 0; i < units; ++i) Store16(out + 2 * i, i < kept ? Load16(in + 2 * i) : 0);
}

inline void CopyText8(std::uint8_t* out, const std::uint8_t* in, size_t bytes, size_t carried) {
  if (bytes == 0) return;
  if (carried > bytes - 1) carried = bytes - 1;
  size_t kept = 0;
  while (kept < carried && in[kept] != 0) ++kept;
  for (size_t i = 0; i < bytes; ++i) out[i] = i < kept ? in[i] : std::uint8_t{0};
}

// Copies the text of a field into a caller's buffer of `destUnits` units, as the bounded text
// operations do: cut to fit and NUL-terminated, answering STRSAFE_E_INSUFFICIENT_BUFFER when
// cut and E_INVALIDARG for an empty buffer.
template <typename Unit, typename Load>
HRESULT GetText(const std::uint8_t* at, size_t units, Unit* dest, size_t destUnits, Load load) {
  if (dest == nullptr || destUnits == 0) return E_INVALIDARG;
  size_t i = 0;
  for (; i < units && i + 1 < destUnits; ++i) {
    const auto unit = static_cast<Unit>(load(at, i));
    if (unit == 0) break;
    dest[i] = unit;
  }
  dest[i] = 0;
  const bool cut = i < units && i + 1 == destUnits && load(at, i) != 0;
  return cut ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

}  // namespace devmode_bytes

template <size_t offset, size_t width>
constexpr bool DevmodeFieldInside() {
  return width <= kRenderDevmodeSize && offset <= kRenderDevmodeSize - width;
}

// A 32-bit field of the record at a fixed offset.
template <size_t offset>
std::int32_t DevmodeInt32(const void* record) {
  static_assert(DevmodeFieldInside<offset, 4>(), "field outside the private devmode");
  return static_cast<std::int32_t>(
      devmode_bytes::Load32(static_cast<const std::uint8_t*>(record) + offset));
}

template <size_t offset>
void SetDevmodeInt32(void* record, std::int32_t value) {
  static_assert(DevmodeFieldInside<offset, 4>(), "field outside the private devmode");
  devmode_bytes::Store32(static_cast<std::uint8_t*>(record) + offset,
                         static_cast<std::uint32_t>(value));
}

template <size_t offset>
std::uint32_t DevmodeUInt32(const void* record) {
  static_assert(DevmodeFieldInside<offset, 4>(), "field outside the private devmode");
  return devmode_bytes::Load32(static_cast<const std::uint8_t*>(record) + offset);
}

template <size_t offset>
void SetDevmodeUInt32(void* record, std::uint32_t value) {
  static_assert(DevmodeFieldInside<offset, 4>(), "field outside the private devmode");
  devmode_bytes::Store32(static_cast<std::uint8_t*>(record) + offset, value);
}

// A 16-bit field, widened with its sign as every 16-bit value of the layout is read.
template <size_t offset>
std::int32_t DevmodeInt16(const void* record) {
  static_assert(DevmodeFieldInside<offset, 2>(), "field outside the private devmode");
  return static_cast<std::int16_t>(
      devmode_bytes::Load16(static_cast<const std::uint8_t*>(record) + offset));
}

template <size_t offset>
void SetDevmodeInt16(void* record, std::int16_t value) {
  static_assert(DevmodeFieldInside<offset, 2>(), "field outside the private devmode");
  devmode_bytes::Store16(static_cast<std::uint8_t*>(record) + offset,
                         static_cast<std::uint16_t>(value));
}

template <size_t offset>
float DevmodeFloat(const void* record) {
  static_assert(DevmodeFieldInside<offset, 4>(), "field outside the private devmode");
  return std::bit_cast<float>(
      devmode_bytes::Load32(static_cast<const std::uint8_t*>(record) + offset));
}

template <size_t offset>
void SetDevmodeFloat(void* record, float value) {
  static_assert(DevmodeFieldInside<offset, 4>(), "field outside the private devmode");
  devmode_bytes::Store32(static_cast<std::uint8_t*>(record) + offset,
                         std::bit_cast<std::uint32_t>(value));
}

// Element `index` of a run of 32-bit values starting at `offset`.
template <size_t offset, size_t count, size_t index>
std::int32_t DevmodeInt32At(const void* record) {
  static_assert(index < count, "element outside its run");
  return DevmodeInt32<offset + 4 * index>(record);
}

// UTF-16 text of a field of `units` units, copied into the caller's buffer of `destUnits`
// units: never read past the field, whether or not it holds a NUL; cut to fit and always
// NUL-terminated (STRSAFE_E_INSUFFICIENT_BUFFER when cut, E_INVALIDARG for no buffer).
template <size_t offset, size_t units>
HRESULT GetDevmodeText16(const void* record, WCHAR* dest, size_t destUnits) {
  static_assert(units > 0 && DevmodeFieldInside<offset, 2 * units>(),
                "field outside the private devmode");
  return devmode_bytes::GetText(
      static_cast<const std::uint8_t*>(record) + offset, units, dest, destUnits,
      [](const std::uint8_t* at, size_t i) { return devmode_bytes::Load16(at + 2 * i); });
}

// The same text as a string, for tools and tests (it allocates, so code behind the plug-in's
// entry points uses GetDevmodeText16).
template <size_t offset, size_t units>
std::u16string DevmodeText16(const void* record) {
  static_assert(units > 0 && DevmodeFieldInside<offset, 2 * units>(),
                "field outside the private devmode");
  return devmode_bytes::LoadText16(static_cast<const std::uint8_t*>(record) + offset, units);
}

// Writes text into a field of `units` units, cut to `carried` units and always NUL-terminated;
// false when it was cut.
template <size_t offset, size_t units, size_t carried = units - 1>
bool SetDevmodeText16(void* record, std::u16string_view text) {
  static_assert(units > 0 && DevmodeFieldInside<offset, 2 * units>(),
                "field outside the private devmode");
  static_assert(carried < units, "a text field keeps room for its NUL");
  return devmode_bytes::StoreText16(static_cast<std::uint8_t*>(record) + offset, units, text,
                                    carried);
}

// 8-bit text of a field of `bytes` bytes, read and written like the UTF-16 fields.
template <size_t offset, size_t bytes>
HRESULT GetDevmodeText8(const void* record, char* dest, size_t destBytes) {
  static_assert(bytes > 0 && DevmodeFieldInside<offset, bytes>(),
                "field outside the private devmode");
  return devmode_bytes::GetText(static_cast<const std::uint8_t*>(record) + offset, bytes, dest,
                                destBytes, [](const std::uint8_t* at, size_t i) { return at[i]; });
}

template <size_t offset, size_t bytes>
std::string DevmodeText8(const void* record) {
  static_assert(bytes > 0 && DevmodeFieldInside<offset, bytes>(),
                "field outside the private devmode");
  return devmode_bytes::LoadText8(static_cast<const std::uint8_t*>(record) + offset, bytes);
}

template <size_t offset, size_t bytes>
bool SetDevmodeText8(void* record, std::string_view text) {
  static_assert(bytes > 0 && DevmodeFieldInside<offset, bytes>(),
                "field outside the private devmode");
  return devmode_bytes::StoreText8(static_cast<std::uint8_t*>(record) + offset, bytes, text,
                                   bytes - 1);
}

// ---------------------------------------------------------------------------------------------
// The copy groups. Converting or merging a record copies each group from the input record
// when the input has this layout and otherwise applies the group's defaults; the defaults
// operation applies them all. Each slot is one field or a run of like fields that share a
// default.

enum class DevmodeUnit : std::uint8_t { Int16, Int32, Float32, Text16, Text8 };

enum class DevmodeDefault : std::uint8_t {
  NotSet,    // the bytes stay as the output held them
  Constant,  // `value` (a float by its bits)
  Text,      // `text`
  // Values of the public input devmode, 16-bit ones widened with their sign.
  PublicOrientation,
  PublicDuplex,
  PublicPaperSize,
  PublicDefaultSource,
  PublicMediaType,
  Grayscale,   // 1 unless the public devmode asks for colour
  LocaleTest,  // whether the user's country prints on paper other than Letter
  // Group P, which always follows the public input devmode.
  PublicCopies,
  PublicCollate,
  PublicTtOption,
  PublicColor,
  PublicIcmMethod,
  PublicIcmIntent,
  PublicFormName,
};

struct DevmodeSlot {
  size_t offset = 0;
  DevmodeUnit unit = DevmodeUnit::Int32;
  size_t count = 1;  // values of a run; units (bytes) of a text field
  DevmodeDefault fill = DevmodeDefault::NotSet;
  std::int32_t value = 0;
  std::u16string_view text = {};
  size_t carried = 0;  // text: the units a copy carries before its NUL
  bool terminated = true;
};

constexpr size_t SlotBytes(const DevmodeSlot& slot) {
  switch (slot.unit) {
    case DevmodeUnit::Int16:
    case DevmodeUnit::Text16:
      return 2 * slot.count;
    case DevmodeUnit::Text8:
      return slot.count;
    case DevmodeUnit::Int32:
    case DevmodeUnit::Float32:
      break;
  }
  return 4 * slot.count;
}

namespace devmode_slots {

using enum DevmodeDefault;

// The 32-bit values from `first` up to, not including, `next`.
constexpr size_t IntsBetween(size_t first, size_t next) { return (next - first) / 4; }

constexpr DevmodeSlot Ints(size_t offset, std::int32_t value, size_t count = 1) {
  return {offset, DevmodeUnit::Int32, count, Constant, value};
}
constexpr DevmodeSlot IntsNotSet(size_t offset, size_t count = 1) {
  return {offset, DevmodeUnit::Int32, count, NotSet};
}
constexpr DevmodeSlot IntFrom(size_t offset, DevmodeDefault fill) {
  return {offset, DevmodeUnit::Int32, 1, fill};
}
constexpr DevmodeSlot Short(size_t offset, DevmodeDefault fill, std::int32_t value = 0) {
  return {offset, DevmodeUnit::Int16, 1, fill, value};
}
constexpr DevmodeSlot Float(size_t offset, float value) {
  return {offset, DevmodeUnit::Float32, 1, Constant, std::bit_cast<std::int32_t>(value)};
}
constexpr DevmodeSlot Text16(size_t offset, size_t units, DevmodeDefault fill,
                             std::u16string_view text = {}, size_t carried = 0) {
  return {offset, DevmodeUnit::Text16, units, fill, 0, text, carried == 0 ? units - 1 : carried};
}

inline constexpr std::u16string_view kNone = u" [none]";

}  // namespace devmode_slots

// Copied only when the input has this layout; no defaults are applied in their place.
inline constexpr DevmodeSlot kDevmodeHeaderSlots[] = {
    devmode_slots::IntsNotSet(devmode::kPrinterCode),
    devmode_slots::IntsNotSet(devmode::kColorMode),
    devmode_slots::IntsNotSet(devmode::kPdlType),
    devmode_slots::Ints(devmode::kPrintProcessorKind, 1),
    devmode_slots::Ints(devmode::kUi28, 0),
    devmode_slots::Ints(devmode::kUi32, 0),
    devmode_slots::IntsNotSet(devmode::kPrintProcessorMode),
    devmode_slots::IntsNotSet(devmode::kUi40),
    devmode_slots::Ints(devmode::kUi44, 0),
    devmode_slots::Text16(devmode::kUi5012, devmode::kUi5012Units, DevmodeDefault::Text),
    devmode_slots::Ints(devmode::kTtAsBitmapsSetting, 2),
    devmode_slots::Ints(devmode::kUi5276, -1),
    {devmode::kApplicationName, DevmodeUnit::Text8, devmode::kApplicationNameBytes,
     DevmodeDefault::Text, 0, u"", devmode::kApplicationNameBytes - 1},
    devmode_slots::Ints(devmode::kRenderFlags, 0),
    devmode_slots::Ints(devmode::kRawSpoolRequested, 0),
    devmode_slots::Text16(devmode::kUi5460, devmode::kTextUnits, DevmodeDefault::NotSet),
};

inline constexpr DevmodeSlot kDevmodeGroupA[] = {
    devmode_slots::Short(devmode::kSavedOrientation, DevmodeDefault::PublicOrientation),
    devmode_slots::Short(devmode::kSavedDuplex, DevmodeDefault::PublicDuplex),
    devmode_slots::Short(devmode::kResizePercent, DevmodeDefault::Constant, 100),
    devmode_slots::Ints(devmode::kFlipOddBackPages, 0),
};

inline constexpr DevmodeSlot kDevmodeGroupP[] = {
    devmode_slots::Short(devmode::kCopies, DevmodeDefault::PublicCopies),
    devmode_slots::Short(devmode::kCollate, DevmodeDefault::PublicCollate),
    devmode_slots::Short(devmode::kTtOption, DevmodeDefault::PublicTtOption),
    devmode_slots::Short(devmode::kColor, DevmodeDefault::PublicColor),
    devmode_slots::IntFrom(devmode::kIcmMethod, DevmodeDefault::PublicIcmMethod),
    devmode_slots::IntFrom(devmode::kIcmIntent, DevmodeDefault::PublicIcmIntent),
    {devmode::kFormName,
     DevmodeUnit::Text16,
     devmode::kFormNameUnits,
     DevmodeDefault::PublicFormName,
     0,
     {},
     devmode::kFormNameUnits,
     false},
};

// The image settings by their index in the run of 27 values at devmode::kUi108.
constexpr size_t ImageSetting(size_t index) { return devmode::kUi108 + 4 * index; }
static_assert(ImageSetting(14) == devmode::kGrayscale && ImageSetting(11) == devmode::kUi152);

inline constexpr DevmodeSlot kDevmodeGroupB[] = {
    devmode_slots::Ints(ImageSetting(0), 1),
    devmode_slots::Ints(ImageSetting(1), 6),
    devmode_slots::Ints(ImageSetting(2), 0, 2),
    devmode_slots::IntsNotSet(ImageSetting(4), 2),
    devmode_slots::Ints(ImageSetting(6), 0, 2),
    devmode_slots::IntsNotSet(ImageSetting(8), 2),
    devmode_slots::Ints(ImageSetting(10), 0, 2),
    devmode_slots::IntsNotSet(ImageSetting(12), 2),
    devmode_slots::IntFrom(devmode::kGrayscale, DevmodeDefault::Grayscale),
    devmode_slots::Ints(ImageSetting(15), 0, 2),
    devmode_slots::Ints(ImageSetting(17), 1),
    devmode_slots::Ints(ImageSetting(18), 0),
    devmode_slots::Ints(ImageSetting(19), 1),
    devmode_slots::Ints(ImageSetting(20), 0, devmode::kUi108Count - 20),
};

inline constexpr DevmodeSlot kDevmodeGroupC[] = {
    devmode_slots::Text16(devmode::kUi216, devmode::kTextUnits, DevmodeDefault::Text,
                          devmode_slots::kNone),
    devmode_slots::Text16(devmode::kWatermarkText, devmode::kTextUnits, DevmodeDefault::Text,
                          devmode_slots::kNone),
    devmode_slots::Text16(devmode::kWatermarkFontName, devmode::kTextUnits, DevmodeDefault::NotSet),
    devmode_slots::Ints(devmode::kWatermarkAngle, 52),
    devmode_slots::Ints(devmode::kWatermarkFontSize, 80),
    devmode_slots::Ints(devmode::kWatermarkAngleMode, 0),
    devmode_slots::Ints(devmode::kWatermarkShade, 1),
    devmode_slots::Ints(devmode::kWatermarkStyle, 0),
    devmode_slots::Ints(devmode::kUi1772, 0x00C0C0C0),
    devmode_slots::Ints(devmode::kWatermarkColour, 0),
    devmode_slots::Ints(devmode::kUi1780, 0x00C0C0C0),
    devmode_slots::Ints(devmode::kUi1788, 0),
    devmode_slots::Ints(devmode::kWatermarkEnabled, 0),
    devmode_slots::Ints(devmode::kResizeToOtherPaper, 0),
    devmode_slots::IntFrom(devmode::kUi1800, DevmodeDefault::PublicPaperSize),
    devmode_slots::Ints(devmode::kWatermarkFollowsResize, 1),
    devmode_slots::Ints(devmode::kScalePercent, 100),
    devmode_slots::Ints(devmode::kWatermarkSelectedPagesOnly, 0),
    devmode_slots::Float(devmode::kUi1816, 1.0f),
    devmode_slots::Ints(devmode::kUi1820, 0),
};

inline constexpr DevmodeSlot kDevmodeGroupD[] = {
    devmode_slots::Ints(devmode::kUi1824, 0,
                        devmode_slots::IntsBetween(devmode::kUi1824, devmode::kPagesPerSheetIndex)),
    devmode_slots::Ints(devmode::kPagesPerSheetIndex, 1),
    devmode_slots::Ints(
        devmode::kManualDuplexSetSelect, 0,
        devmode_slots::IntsBetween(devmode::kManualDuplexSetSelect, devmode::kUi1872)),
    devmode_slots::Ints(devmode::kUi1872, 1),
    devmode_slots::Ints(devmode::kManualDuplexSetSelect2, 0,
                        devmode_slots::IntsBetween(devmode::kManualDuplexSetSelect2,
                                                   devmode::kJobRetentionInstalled)),
    devmode_slots::Ints(devmode::kUi5296, 1, devmode::kUi5296Count),
};

inline constexpr DevmodeSlot kDevmodeGroupE[] = {
    devmode_slots::IntsNotSet(devmode::kJobRetentionInstalled),
    devmode_slots::Ints(devmode::kUi1888, 0,
                        devmode_slots::IntsBetween(devmode::kUi1888, devmode::kJobStorageUserName)),
    devmode_slots::Text16(devmode::kJobStorageUserName, devmode::kJobStorageNameUnits,
                          DevmodeDefault::NotSet, {}, devmode::kJobStorageNameCopyUnits),
    devmode_slots::Text16(devmode::kJobStorageJobName, devmode::kJobStorageNameUnits,
                          DevmodeDefault::Text, u"", devmode::kJobStorageNameCopyUnits),
    devmode_slots::Ints(devmode::kRetentionMode, 0),
    // From kRetentionCapability through kUi3004, with the unused value behind each run of
    // retention options.
    devmode_slots::IntsNotSet(
        devmode::kRetentionCapability,
        devmode_slots::IntsBetween(devmode::kRetentionCapability, devmode::kJobStorageExtra)),
    devmode_slots::Ints(devmode::kJobStorageExtra, 0,
                        devmode_slots::IntsBetween(devmode::kJobStorageExtra, devmode::kUi3016)),
    devmode_slots::Ints(devmode::kUi3016, 1),
    devmode_slots::Ints(
        devmode::kDuplicateJobEnabled, 0,
        devmode_slots::IntsBetween(devmode::kDuplicateJobEnabled, devmode::kDuplicateJobAppend)),
    devmode_slots::Ints(devmode::kDuplicateJobAppend, 1),
    devmode_slots::IntsNotSet(
        devmode::kJobNameNumbering,
        devmode_slots::IntsBetween(devmode::kJobNameNumbering, devmode::kUseCustomUserName)),
    devmode_slots::Ints(devmode::kUseCustomUserName, 0),
};

inline constexpr DevmodeSlot kDevmodeGroupF[] = {
    devmode_slots::Short(devmode::kSavedDuplex, DevmodeDefault::PublicDuplex),
    devmode_slots::IntFrom(devmode::kUi3044, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi3048, DevmodeDefault::PublicMediaType),
    devmode_slots::Ints(devmode::kUi3052, 0),
    devmode_slots::IntFrom(devmode::kUi3056, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi3060, DevmodeDefault::PublicMediaType),
    devmode_slots::Ints(devmode::kUi3064, 0),
    devmode_slots::Ints(devmode::kUi3068, -1),
    devmode_slots::IntsNotSet(devmode::kUi3072,
                              devmode_slots::IntsBetween(devmode::kUi3072, devmode::kUi3080)),
    devmode_slots::IntFrom(devmode::kUi3080, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi3084, DevmodeDefault::PublicMediaType),
    devmode_slots::IntFrom(devmode::kUi3088, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi3092, DevmodeDefault::PublicMediaType),
    devmode_slots::IntsNotSet(devmode::kMaxResolution),
    devmode_slots::Ints(devmode::kUi3100, 0,
                        devmode_slots::IntsBetween(devmode::kUi3100, devmode::kResolutionName)),
    devmode_slots::Text16(devmode::kResolutionName, devmode::kTextUnits, DevmodeDefault::Text, u""),
    devmode_slots::Ints(devmode::kUi3620, 0,
                        devmode_slots::IntsBetween(devmode::kUi3620, devmode::kUi3628)),
    devmode_slots::Text16(devmode::kUi3628, devmode::kUi3628Units, DevmodeDefault::Text, u""),
    devmode_slots::Text16(devmode::kUi3628 + 2 * devmode::kUi3628Units, devmode::kUi3628Units,
                          DevmodeDefault::Text, u""),
    devmode_slots::Text16(devmode::kUi3628 + 4 * devmode::kUi3628Units, devmode::kUi3628Units,
                          DevmodeDefault::Text, u""),
    devmode_slots::IntFrom(devmode::kNonLetterRegion, DevmodeDefault::LocaleTest),
    devmode_slots::IntFrom(devmode::kUi5396, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi5400, DevmodeDefault::PublicMediaType),
    devmode_slots::IntFrom(devmode::kUi5404, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi5404 + 4, DevmodeDefault::PublicMediaType),
    devmode_slots::IntFrom(devmode::kUi5404 + 8, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi5404 + 12, DevmodeDefault::PublicMediaType),
    devmode_slots::IntFrom(devmode::kUi5404 + 16, DevmodeDefault::PublicDefaultSource),
    devmode_slots::IntFrom(devmode::kUi5404 + 20, DevmodeDefault::PublicMediaType),
    devmode_slots::Ints(devmode::kUi5428, 0,
                        devmode_slots::IntsBetween(devmode::kUi5428, devmode::kUi5440 + 4)),
};

inline constexpr DevmodeSlot kDevmodeGroupG[] = {
    devmode_slots::Ints(devmode::kUi3932, 0),
    devmode_slots::Text16(devmode::kUi3936, devmode::kTextUnits, DevmodeDefault::Text, u""),
    devmode_slots::Ints(devmode::kUi4448, 0,
                        devmode_slots::IntsBetween(devmode::kUi4448, devmode::kUi4492)),
    devmode_slots::Ints(devmode::kUi4492, 100),
    devmode_slots::Ints(devmode::kUi4496, 1),
};

inline constexpr DevmodeSlot kDevmodeGroupH[] = {
    devmode_slots::Ints(devmode::kManualDuplexDialogValues, 0,
                        devmode::kManualDuplexDialogValuesCount),
};

// Written by the defaults operation only.
inline constexpr DevmodeSlot kDevmodeDefaultOnlySlot = devmode_slots::Ints(devmode::kUi5980, 1);

struct DevmodeGroup {
  char name;
  std::span<const DevmodeSlot> slots;
  bool fromPublic = false;  // follows the public devmode whatever the input record is
};

// The order in which the defaults are applied.
inline constexpr DevmodeGroup kDevmodeDefaultOrder[] = {
    {'A', kDevmodeGroupA}, {'B', kDevmodeGroupB}, {'C', kDevmodeGroupC}, {'D', kDevmodeGroupD},
    {'E', kDevmodeGroupE}, {'F', kDevmodeGroupF}, {'H', kDevmodeGroupH}, {'G', kDevmodeGroupG},
};

// The order in which converting and merging copy or default the groups.
inline constexpr DevmodeGroup kDevmodeCopyOrder[] = {
    {'A', kDevmodeGroupA}, {'P', kDevmodeGroupP, true}, {'B', kDevmodeGroupB},
    {'C', kDevmodeGroupC}, {'D', kDevmodeGroupD},       {'E', kDevmodeGroupE},
    {'F', kDevmodeGroupF}, {'H', kDevmodeGroupH},       {'G', kDevmodeGroupG},
};

namespace devmode_checks {

constexpr bool SlotsInside(std::span<const DevmodeSlot> slots) {
  for (const DevmodeSlot& slot : slots) {
    if (slot.count == 0 || slot.offset < kDevmodeHeaderSize ||
        SlotBytes(slot) > kRenderDevmodeSize - slot.offset) {
      return false;
    }
    if ((slot.unit == DevmodeUnit::Text16 || slot.unit == DevmodeUnit::Text8) &&
        slot.carried > (slot.terminated ? slot.count - 1 : slot.count)) {
      return false;
    }
  }
  return true;
}

constexpr bool Overlap(const DevmodeSlot& a, const DevmodeSlot& b) {
  return a.offset < b.offset + SlotBytes(b) && b.offset < a.offset + SlotBytes(a);
}

// No two slots of the layout share a byte; the only field in two groups is the saved duplex
// value, which group F copies once more with the same width.
constexpr bool NoOverlaps() {
  std::span<const DevmodeSlot> all[] = {kDevmodeHeaderSlots,
                                        kDevmodeGroupA,
                                        kDevmodeGroupP,
                                        kDevmodeGroupB,
                                        kDevmodeGroupC,
                                        kDevmodeGroupD,
                                        kDevmodeGroupE,
                                        kDevmodeGroupF,
                                        kDevmodeGroupG,
                                        kDevmodeGroupH,
                                        std::span(&kDevmodeDefaultOnlySlot, 1)};
  for (size_t i = 0; i < std::size(all); ++i) {
    for (size_t k = 0; k < all[i].size(); ++k) {
      const DevmodeSlot& a = all[i][k];
      for (size_t j = i; j < std::size(all); ++j) {
        for (size_t l = (j == i ? k + 1 : 0); l < all[j].size(); ++l) {
          const DevmodeSlot& b = all[j][l];
          const bool sameField = a.offset == b.offset && SlotBytes(a) == SlotBytes(b);
          if (Overlap(a, b) && !(sameField && a.offset == devmode::kSavedDuplex)) return false;
        }
      }
    }
  }
  return true;
}

constexpr bool AllGroupsInside() {
  for (const DevmodeGroup& group : kDevmodeCopyOrder) {
    if (!SlotsInside(group.slots)) return false;
  }
  return SlotsInside(kDevmodeHeaderSlots) && SlotsInside(std::span(&kDevmodeDefaultOnlySlot, 1));
}

}  // namespace devmode_checks

static_assert(devmode_checks::AllGroupsInside(), "a copy group reaches outside the record");
static_assert(devmode_checks::NoOverlaps(), "two copy groups claim the same bytes");
static_assert(devmode::kJobStorageJobName ==
              devmode::kJobStorageUserName + 2 * devmode::kJobStorageNameUnits);
static_assert(devmode::kRetentionMode ==
              devmode::kJobStorageJobName + 2 * devmode::kJobStorageNameUnits);
static_assert(devmode::kRetentionOptionsWithoutDisk ==
              devmode::kRetentionOptionsWithDisk + 4 * (devmode::kRetentionOptionsCount + 1));
static_assert(devmode::kJobStorageExtra == devmode::kUi3004 + 4);
static_assert(devmode::kNonLetterRegion ==
              devmode::kUi3628 + 2 * devmode::kUi3628Units * devmode::kUi3628Strings);
static_assert(devmode::kManualDuplexDialogValues == devmode::kUi5012 + 2 * devmode::kUi5012Units);

}  // namespace vq
