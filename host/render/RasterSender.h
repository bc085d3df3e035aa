// What the host drew goes to the printer as PCL raster: a block over the drawn area, placed
// with the cursor in device pixels, blank rows skipped, each row packed (compression method 2).
// The block leaves the printer's palette, source transparency and logical operation as it
// found them, so that a page's own PCL and vector state stays what its writer remembers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printerstate/PrinterState.h"
#include "render/PageSurface.h"

namespace vq::host::render {

// The PCL that prints `area` (cut to the band) of the surface over a printer in `state`, with
// white transparent. Empty when the area holds no ink. Rows the surface's drawn areas have not
// touched since the band started are white and are not looked at. Grey surfaces print through their
// halftone as one bit per pixel, colour ones as 24-bit RGB. Each row goes packed (method 2) or
// as its difference from the row before (method 3), whichever is shorter. The block sets all
// it draws with (its own palette with a black foreground and the solid pattern, the default
// logical operation and transparency, its raster width and height) and puts back what it
// changed. Colour rows are never skipped with a vertical offset, since a skipped 24-bit row is
// black. A printer found in VQ-GL/2 is taken to PCL for the block and back, its pen where it
// was. The block is placed at its device pixel position less `cursorOrigin`, where the
// printer's cursor origin lies against the printable origin.
std::string EncodeRaster(const PageSurface& surface, const RECTL& area,
                         const PrinterGraphicsState& state, POINTL cursorOrigin = {0, 0});

// What a raster block sets around its rows for other bytes that print in black (text of a
// downloaded font): the printer's palette pushed, its own black-and-white or RGB palette with
// a solid black foreground; and then the page's palette, pattern and foreground from `state`
// back.
std::string SolidBlackBegin(bool colour);
std::string SolidBlackEnd(const PrinterGraphicsState& state);

// One row in TIFF PackBits, appended to `out`.
void PackBits(const BYTE* row, size_t length, std::vector<BYTE>* out);
// One row as its difference from `seed` (the row the printer holds, as long as the row), in
// delta-row commands appended to `out`; nothing when the rows are equal.
void DeltaRow(const BYTE* row, const BYTE* seed, size_t length, std::vector<BYTE>* out);

}  // namespace vq::host::render
