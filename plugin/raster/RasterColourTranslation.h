// How the printer colours the pixels of a raster image: the palette programmed for an indexed
// image, the foreground colour, and direct-colour rows converted to the 24-bit RGB or 8-bit
// grey the printer reads.
#pragma once

#include <cstdint>

#include "core/RasterColourState.h"
#include "ddi/objects.h"
#include "raster/BitmapView.h"
#include "unidrv/printoem.h"

namespace vq {

// Records the image's format in `state` and gives the bits of one source pixel and the bits
// sent per pixel (direct colour always goes out as 24 bits). False for a format the raster
// code cannot send.
bool DescribeRasterFormat(ULONG format, RasterColourState* state, std::int32_t* bitsPerIndex,
                          std::int32_t* bitsSent) noexcept;

// Forgets every programmed colour (the first image of a page programs its palette afresh).
// Null without the PDEV.
RasterColourState* ResetRasterColours(PDEVOBJ devobj) noexcept;

// Remembers the colours and programs palette entries 0 to count - 1 with them; at most 256.
bool ProgramRasterPalette(PDEVOBJ devobj, RasterColourState* state, const ULONG* colours,
                          std::uint32_t count) noexcept;

// The palette of an indexed image: its translation table (never more entries than the depth
// can index), or, for an image without one, white and the brush's colour. False, writing
// nothing, for an image that is not indexed; false with ERROR_INVALID_DATA without a state.
bool LoadRasterPalette(PDEVOBJ devobj, XLATEOBJ* xlate, RasterColourState* state,
                       std::int32_t bitsPerIndex, BRUSHOBJ* brush) noexcept;

// Makes `colour` the printer's foreground colour, unless it is already.
void SetRasterForeground(PDEVOBJ devobj, RasterColourState* state, std::uint32_t colour) noexcept;

// Converts a row of 16-, 24- or 32-bit pixels into `count` pixels of 24-bit RGB (red first) or
// 8-bit grey. A source wider than the output by an exact factor is reduced to every k-th pixel
// (count becomes the output width). Without a translation object, 16-bit pixels are read as
// 5-5-5 and 24- and 32-bit pixels keep their first three bytes. `output` holds count pixels.
void ConvertRowColours(const std::uint8_t* source, std::uint8_t* output, XLATEOBJ* xlate,
                       TranslationFlags flags, std::int32_t sourceBits, std::int32_t outputBits,
                       std::int32_t count, std::int32_t sourceWidth,
                       std::int32_t outputWidth) noexcept;

}  // namespace vq
