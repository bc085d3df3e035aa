// The download of a realized brush: its palette as pens and its pattern as a raster fill.
#pragma once

#include <cstdint>

#include "raster/BitmapView.h"
#include "raster/BrushRealization.h"
#include "unidrv/printoem.h"

namespace vq {

// "NP<n>;" with the larger of the palette's size and 12 when more pens are needed than were
// declared, then "PC<i>,<r>,<g>,<b>;" for every entry i. False without a device object or
// palette, or for entries of fewer than 24 bits.
bool DefinePatternPens(PDEVOBJ devobj, const PatternPalette* palette) noexcept;

// "RF<index>,<width>,<height>" and ",<pen>" for every pixel from the top left, then ";". The
// palette is not needed: a pixel's palette index is its pen. False without a device object or
// pattern, or when the text could not be written.
bool DefineRasterFill(PDEVOBJ devobj, const BitmapView* pattern, const PatternPalette* palette,
                      std::int32_t fillIndex) noexcept;

}  // namespace vq
