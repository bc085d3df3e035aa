// The PCL raster layer: one emitter per raster or palette command, the cursor placement before
// a raster block and the opening of a block with its source and destination sizes.
//
// The emitters keep no state: callers that want a command only on a change (the compression
// method within a block) remember it themselves. Every write goes through the PCL output
// primitives, which leave VQ-GL/2 first. Each emitter answers whether its bytes were written.
#pragma once

#include <cstdint>

#include "ddi/objects.h"
#include "unidrv/printoem.h"

namespace vq {

// The compression methods of a raster row.
inline constexpr std::int32_t kCompressionNone = 0;
inline constexpr std::int32_t kCompressionPackBits = 2;
inline constexpr std::int32_t kCompressionDeltaRow = 3;

// Start modes of a raster block: at the cursor, and scaled at the cursor.
inline constexpr std::int32_t kRasterStartAtCursor = 1;
inline constexpr std::int32_t kRasterStartScaled = 3;

// Selects the solid pattern and makes the palette index the foreground colour.
bool SelectSolidForeground(PDEVOBJ devobj, std::int32_t paletteIndex) noexcept;
// Programs a palette entry with the low three bytes of `colour`, lowest byte first.
bool SetPaletteEntry(PDEVOBJ devobj, std::uint32_t colour, std::int32_t paletteIndex) noexcept;
// The source size of the next raster block, in pixels.
bool SetRasterSize(PDEVOBJ devobj, std::int32_t width, std::int32_t height) noexcept;
// The destination size of the next raster block, given in pixels and sent in decipoints at
// the devmode's print quality; model 1 gets one dimension enlarged where the printer would
// otherwise lose a pixel.
bool SetRasterDestinationSize(PDEVOBJ devobj, std::int32_t width, std::int32_t height) noexcept;
// Opens a raster block; only the low 8 bits of the mode are sent.
bool StartRaster(PDEVOBJ devobj, std::int32_t mode) noexcept;
// One raster row: the command with the byte count, then the bytes in a write of their own.
bool TransferRasterRow(PDEVOBJ devobj, const void* bytes, std::int32_t count) noexcept;
bool SetCompressionMethod(PDEVOBJ devobj, std::int32_t method) noexcept;
bool EndRaster(PDEVOBJ devobj) noexcept;
bool SetPatternReference(PDEVOBJ devobj) noexcept;

// Places the cursor at `point` before a raster block. A pattern brush with an origin off both
// axes first has the pattern reference point set there (the cursor moves to the origin, then
// on to `point`).
bool PositionRasterCursor(PDEVOBJ devobj, const BRUSHOBJ* brush, const POINTL* brushOrigin,
                          const POINTL& point) noexcept;

// Positions and opens a raster block of `sourceSize` pixels over `destination`, scaled when
// the two differ. False with ERROR_INVALID_DATA, and nothing written, without an argument.
bool BeginRasterImage(PDEVOBJ devobj, const RECTL* destination, const SIZEL* sourceSize) noexcept;

// Pixel and decipoint lengths at a resolution in dpi, rounded to the nearest, halves upward;
// 0 at a resolution of 0.
std::int32_t DecipointsFromPixels(std::uint32_t pixels, std::uint32_t resolution) noexcept;
std::int32_t PixelsFromDecipoints(std::uint32_t decipoints, std::uint32_t resolution) noexcept;

}  // namespace vq
