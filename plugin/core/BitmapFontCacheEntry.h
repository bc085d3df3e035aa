// A bitmap watermark font already sent to the printer, by angle and orientation.
#pragma once

#include <cstdint>

namespace vq {

// An entry with angle 0.0 and orientation 0 is free.
struct BitmapFontCacheEntry {
  float angle;  // degrees
  std::int16_t orientation;
};

inline constexpr int kBitmapFontCacheSize = 4;

}  // namespace vq
