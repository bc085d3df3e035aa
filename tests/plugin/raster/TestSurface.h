// Bitmap surfaces filled by hand, top-down or bottom-up, as GDI hands them to the driver.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ddi/objects.h"
#include "raster/BitmapView.h"

namespace vq::test {

inline std::int32_t BitsOfFormat(ULONG format) {
  constexpr std::int32_t kBits[] = {0, 1, 4, 8, 16, 24, 32};
  return format < 7 ? kBits[format] : 8;
}

// `rows` in the order they appear on the page, each at most the aligned row length.
struct TestSurface {
  TestSurface(ULONG format, LONG width, const std::vector<std::vector<std::uint8_t>>& rows,
              bool bottomUp = false) {
    const auto height = static_cast<LONG>(rows.size());
    const auto stride = static_cast<LONG>(AlignedRowLength(width, BitsOfFormat(format)));
    memory.assign(static_cast<size_t>(stride) * rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      const size_t line = bottomUp ? rows.size() - 1 - r : r;
      const size_t count = std::min(rows[r].size(), static_cast<size_t>(stride));
      std::copy_n(rows[r].begin(), count, memory.begin() + line * stride);
    }
    surface = SURFOBJ{};
    surface.sizlBitmap = SIZEL{width, height};
    surface.cjBits = static_cast<ULONG>(memory.size());
    surface.pvBits = memory.data();
    surface.pvScan0 =
        bottomUp && height > 0 ? memory.data() + (height - 1) * stride : memory.data();
    surface.lDelta = bottomUp ? -stride : stride;
    surface.iBitmapFormat = format;
    surface.iType = STYPE_BITMAP;
  }
  TestSurface(const TestSurface&) = delete;

  BitmapView View(bool trimEdge = false) const {
    BitmapView view{};
    EXPECT_TRUE(BitmapViewFromSurface(&surface, trimEdge, &view));
    return view;
  }

  std::vector<std::uint8_t> memory;
  SURFOBJ surface;
};

}  // namespace vq::test
