// What the host drew goes to the printer as PCL raster: a block over the drawn area, placed
// with the cursor in device pixels, blank rows skipped, each row packed (compression method 2).
// The block leaves the printer's palette, source transparency and logical operation as it
// found them, so that a page's own PCL and vector state stays what its writer remembers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/PageSurface.h"

namespace vq::host::render {

// The printer state a raster block depends on and restores.
struct PrinterGraphicsState {
  int sourceTransparency = 0;  // ESC*v#N: 0 transparent (the default), 1 opaque
  int logicalOperation = 252;  // ESC*l#O, the default TSo
  bool operator==(const PrinterGraphicsState&) const = default;
};

// The state after `bytes` went to a printer in `state`: the last source transparency and
// logical operation they set (a printer reset restores the defaults). Binary data of the
// commands that carry it is skipped, so that its bytes are never read as commands.
PrinterGraphicsState ScanGraphicsState(std::string_view bytes, PrinterGraphicsState state);

// The PCL that prints `area` (cut to the band) of the surface over a printer in `state`, with
// white transparent. Empty when the area holds no ink. Grey surfaces print through their
// halftone as one bit per pixel, colour ones as 24-bit RGB.
std::string EncodeRaster(const PageSurface& surface, const RECTL& area,
                         const PrinterGraphicsState& state);

// One row in TIFF PackBits, appended to `out`.
void PackBits(const BYTE* row, size_t length, std::vector<BYTE>* out);

}  // namespace vq::host::render
