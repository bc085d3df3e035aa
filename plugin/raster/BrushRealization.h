// Brush realization: the hook GDI calls to turn a brush into the driver's own form, an indexed
// pattern with its palette of device colours that the vector fill code downloads.
#pragma once

#include <cstdint>

#include "ddi/driverfns.h"

namespace vq {

// The pixels of a brush pattern: where they are and how they are laid out.
struct PatternView {
  BYTE* bits;
  BYTE* scan0;  // row r starts at scan0 + r * stride
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;
  std::int32_t stride;  // negative for a bottom-up surface
  std::int32_t bitsPerPixel;
  std::int32_t indexed;
  std::int32_t trimEdge;
};

// A table of colours: count entries of bitsPerEntry / 8 bytes each, red first.
struct PatternPalette {
  std::int32_t bitsPerEntry;  // 24 or 32
  std::uint32_t count;
  BYTE* entries;
};

// The realized form of a pattern or hatch brush, one block of GDI's memory: these fields, the
// pattern's pixels, then its palette of 3-byte entries. The pointers point into the block.
struct RealizedBrush {
  std::uint32_t patternId;
  std::uint16_t brushKind;
  std::int32_t originX;  // the brush origin of the latest download
  std::int32_t originY;
  std::uint32_t* detail;  // the hatch below
  std::uint32_t hatch;
  PatternView pattern;
  std::uint32_t patternKind;
  PatternPalette palette;
};

// The pixel at (x, y) of a 1-, 4- or 8-bit pattern; 0 outside it or for another depth.
std::uint32_t PatternIndexAt(const PatternView& pattern, std::int32_t x, std::int32_t y) noexcept;

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                  XLATEOBJ* pxlo, ULONG iHatch) noexcept;

}  // namespace vq
