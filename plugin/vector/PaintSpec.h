// How a stroke or a fill is painted, made from GDI's brushes and selected with the VQ-GL/2
// pen and fill commands; the two pen-colour caches that give solid colours their pens.
#pragma once

#include <cstdint>

#include "core/PenColourCache.h"
#include "raster/BrushRealization.h"
#include "unidrv/printoem.h"

namespace vq {

enum PaintKind : std::int32_t {
  kPaintSolid = 0,    // value: the pen
  kPaintNone = 1,     // nothing is painted
  kPaintPattern = 2,  // value: the raster fill index; type: 2 stroke, 11 fill; anchor: origin
  kPaintShading = 3,  // value: the level; type: the pen; anchorX: the fill type 10
};

// The raster fill indices and types of patterned strokes and fills.
inline constexpr std::int32_t kStrokePatternIndex = 3;
inline constexpr std::int32_t kFillPatternIndex = 4;
inline constexpr std::int32_t kScreenedVectorType = 2;
inline constexpr std::int32_t kRasterFillType = 11;

inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr MIX kCopyPenMix = 0x0D0D;  // R2_COPYPEN in both halves
inline constexpr std::uint32_t kWhite = 0xFFFFFF;

struct PaintSpec {
  std::int32_t kind = kPaintNone;
  std::int32_t fillRule = 0;  // 0 even-odd, 1 non-zero winding: the parameter of "FP"
  std::int32_t value = 0;
  std::int32_t type = 0;
  std::int32_t anchorX = 0;
  std::int32_t anchorY = 0;
  // A hatch filled with the background half of the mix R2_NOP: its background pixels are
  // white and the fill is drawn in transparency mode, so that they leave what lies below.
  std::int32_t transparentBackground = 0;
};

// A pen whose colour (red in bits 0-7) is the given one: one the cache already holds, else
// the least-used pen of the cache redefined with "PC". Always a pen of the cache's range.
std::int32_t PenForColour(PDEVOBJ devobj, PenColourCache& cache, std::uint32_t colour) noexcept;

// Each runs the pending vector setup first (the setup forgets the pens' colours) and fills
// in the paint record; false only without a record or device object.
bool MakeStrokePaint(PDEVOBJ devobj, PaintSpec* spec, const POINTL* brushOrigin,
                     BRUSHOBJ* brush) noexcept;
// A fill under `mix` (default: both halves R2_COPYPEN) honours its background half for
// hatch brushes, as GDI does: R2_NOP leaves the hatch's background unpainted.
bool MakeFillPaint(PDEVOBJ devobj, PaintSpec* spec, const POINTL* brushOrigin, BRUSHOBJ* brush,
                   FLONG fillOptions, MIX mix = kCopyPenMix) noexcept;
bool MakeSolidFillPaint(PDEVOBJ devobj, PaintSpec* spec, std::uint32_t colour) noexcept;
bool MakeShadingPaint(PDEVOBJ devobj, PaintSpec* spec, std::uint32_t colour,
                      std::int32_t level) noexcept;
// Downloads the realized brush (its palette as pens, its pattern as raster fill `index`);
// false for a pattern that is not 1, 4 or 8 bits or a download that failed.
bool MakePatternPaint(PDEVOBJ devobj, PaintSpec* spec, const POINTL* brushOrigin,
                      RealizedBrush* brush, std::int32_t index, std::int32_t type) noexcept;

// Selecting what a paint record paints with. FillPolygon adds "FP<rule>;" and EdgePolygon
// "EP;" for a solid or patterned stroke (the pattern through its screen); a paint of nothing
// adds neither.
bool SelectFillPaint(PDEVOBJ devobj, const PaintSpec* spec) noexcept;
bool FillPolygon(PDEVOBJ devobj, const PaintSpec* spec) noexcept;
bool SelectStrokePaint(PDEVOBJ devobj, const PaintSpec* spec) noexcept;
bool EdgePolygon(PDEVOBJ devobj, const PaintSpec* spec) noexcept;

}  // namespace vq
