// The colour state of the raster image being sent.
#pragma once

#include <cstdint>

namespace vq {

struct RasterColourState {
  std::uint8_t indexed;  // the pixels are palette indices
  std::uint32_t bitmapFormat;
  std::uint32_t paletteCount;
  std::uint32_t paletteColours[256];  // 0x00BBGGRR
};

}  // namespace vq
