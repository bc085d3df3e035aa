// Brush realization: the hook GDI calls to turn a brush into the driver's own form, an indexed
// pattern with its palette of device colours that the vector fill code downloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ddi/driverfns.h"
#include "raster/BitmapView.h"

namespace vq {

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
  BitmapView pattern;  // always indexed, never trimmed
  std::uint32_t patternKind;
  PatternPalette palette;
};

// GDI owns the block and frees it as raw memory, never running a destructor: the record may
// hold nothing that needs constructing or destroying, and its fields keep their places.
static_assert(std::is_trivially_copyable_v<PatternPalette> &&
              std::is_standard_layout_v<PatternPalette>);
static_assert(std::is_trivially_copyable_v<RealizedBrush> &&
              std::is_standard_layout_v<RealizedBrush>);
static_assert(sizeof(void*) != 8 ||
              (offsetof(RealizedBrush, detail) == 16 && offsetof(RealizedBrush, pattern) == 32 &&
               offsetof(RealizedBrush, patternKind) == 80 &&
               offsetof(RealizedBrush, palette) == 88 && sizeof(RealizedBrush) == 104));

// The pixel at (x, y) of a 1-, 4- or 8-bit pattern; 0 outside it or for another depth.
std::uint32_t PatternIndexAt(const BitmapView& pattern, std::int32_t x, std::int32_t y) noexcept;

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                  XLATEOBJ* pxlo, ULONG iHatch) noexcept;

}  // namespace vq
