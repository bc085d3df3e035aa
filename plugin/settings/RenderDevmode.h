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

namespace devmode {
inline constexpr size_t kColorMode = 16;              // 0 not yet filled, 1 monochrome, 2 colour
inline constexpr size_t kManualDuplexSetting = 1860;  // 1 = both sides by manual duplex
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
