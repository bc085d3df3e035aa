/*
 * Turns GDI brushes into paint descriptions and selects them in VQ-GL/2 for filling or edging the
 * current polygon. The Make functions already talk to the printer, defining pens and downloading
 * patterns, while the Select functions write the commands that put a finished description to use.
 * FillPolygon and EdgePolygon select first and then draw. The pen colour caches and the stroke
 * screen flag in the RenderPdev mirror what the printer holds, so they must change only along with
 * it.
 */
#include "vector/PaintSpec.h"

#include "core/RenderPdev.h"
#include "ddi/engine.h"
#include "vector/PatternFill.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr char kAnchorPattern[] = "AC%d,%d;";
constexpr char kScreenPattern[] = "SV%d,%d;";
// No screen: strokes are drawn in their pen's solid colour again.
constexpr char kNoScreen[] = "SV0;";
constexpr char kFillPolygonPattern[] = "FP%d;";
constexpr char kEdgePolygon[] = "EP;";
constexpr std::int32_t kRasterFillOption = 4;
constexpr ULONG kPatternBrushColour = 0xFFFFFFFF;

bool Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// The brush's realized pattern: the one it carries, else the engine asks the driver for it.
RealizedBrush* RealizedOf(BRUSHOBJ* brush) {
  // The result can still be null; both callers then paint in solid black.
  void* realized = brush->pvRbrush != nullptr ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush);
  return static_cast<RealizedBrush*>(realized);
}

// A hatch's pattern draws its lines with index 0, the foreground, on index 1, the background.
constexpr std::uint32_t kHatchBackgroundIndex = 1;
constexpr MIX kLeaveBackground = 11;  // R2_NOP
constexpr char kTransparentFill[] = "TR1;";
constexpr char kOpaqueFill[] = "TR0;";

// The palette must hold at least two entries, because the background pen is redefined by its
// index.
bool IsHatch(const RealizedBrush& brush) {
  return brush.hatch < HS_DDI_MAX && brush.palette.count > kHatchBackgroundIndex;
}
// A MIX carries the background mode in its second byte: 0x0B0D gives 11, which leaves the
// background alone, and 0x0D0D gives 13.
constexpr MIX BackgroundMix(MIX mix) { return (mix >> 8) & 0x0F; }

std::uint32_t SolidColourOf(const BRUSHOBJ* brush) { return brush->iSolidColor & 0x00FFFFFF; }

bool WriteAnchor(PDEVOBJ devobj, const PaintSpec& spec) {
  return WriteVectorFormat(devobj, kAnchorPattern, spec.anchorX, spec.anchorY);
}

}  // namespace

// Reuses the pen that already has the colour, or redefines the least used one. A negative use
// count marks an empty slot, which therefore wins over any used slot. With counts 3, 1, 2, 5, 1
// and no match, the second slot is taken, since a tie keeps the earlier one, and the pen is
// firstPen + 1.
std::int32_t PenForColour(PDEVOBJ devobj, PenColourCache& cache, std::uint32_t colour) noexcept {
  colour &= 0x00FFFFFF;
  int chosen = 0;
  for (int i = 0; i < 5; ++i) {
    PenColourSlot& slot = cache.slots[i];
    if (slot.useCount >= 0 && slot.colour == colour) {
      ++slot.useCount;
      return cache.firstPen + i;
    }
    if (slot.useCount < cache.slots[chosen].useCount) chosen = i;
  }
  const std::int32_t pen = cache.firstPen + chosen;
  // A pen whose definition did not go out keeps its old colour on the printer, and so here.
  if (DefinePen(devobj, pen, colour)) cache.slots[chosen] = {1, colour};
  return pen;
}

bool MakeStrokePaint(PDEVOBJ devobj, PaintSpec* spec, const POINTL* brushOrigin,
                     BRUSHOBJ* brush) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (spec == nullptr || pdev == nullptr) return Refuse();
  // Must come before any pen is defined, because the pending setup selects the vector palette
  // those pens belong to.
  RunPendingVectorSetup(devobj);
  *spec = PaintSpec{};
  if (brush == nullptr) return true;
  PenColourCache& cache = pdev->vectorStateCaches.strokePenCache;
  if (brush->iSolidColor != kPatternBrushColour) {
    spec->kind = kPaintSolid;
    spec->value = PenForColour(devobj, cache, SolidColourOf(brush));
    return true;
  }
  RealizedBrush* realized = RealizedOf(brush);
  if (realized == nullptr) {
    spec->kind = kPaintSolid;
    spec->value = PenForColour(devobj, cache, kBlack);
    return true;
  }
  // A failed pattern leaves its fields half set, so the description is put back to its default.
  // The call still succeeds, and the stroke goes on without a pattern.
  if (!MakePatternPaint(devobj, spec, brushOrigin, realized, kStrokePatternIndex,
                        kScreenedVectorType)) {
    *spec = PaintSpec{};
  }
  return true;
}

bool MakeFillPaint(PDEVOBJ devobj, PaintSpec* spec, const POINTL* brushOrigin, BRUSHOBJ* brush,
                   FLONG fillOptions, MIX mix) noexcept {
  if (spec == nullptr || PdevOf(devobj) == nullptr) return Refuse();
  *spec = PaintSpec{};
  spec->fillRule = (fillOptions & FP_WINDINGMODE) != 0 ? 1 : 0;
  RunPendingVectorSetup(devobj);
  if (brush == nullptr) return true;
  if (brush->iSolidColor != kPatternBrushColour) {
    return MakeSolidFillPaint(devobj, spec, SolidColourOf(brush));
  }
  RealizedBrush* realized = RealizedOf(brush);
  if (realized == nullptr) return MakeSolidFillPaint(devobj, spec, kBlack);
  // The kind was already set to pattern when the failure came. Resetting it makes FillPolygon skip
  // the polygon instead of filling it with a pattern that was not downloaded.
  if (!MakePatternPaint(devobj, spec, brushOrigin, realized, kFillPatternIndex, kRasterFillType)) {
    spec->kind = kPaintNone;
    return true;
  }
  if (IsHatch(*realized) && BackgroundMix(mix) == kLeaveBackground) {
    // The background pen becomes white, which transparency mode leaves unpainted.
    if (DefinePen(devobj, kHatchBackgroundIndex, kWhite)) spec->transparentBackground = 1;
  }
  return true;
}

bool MakeSolidFillPaint(PDEVOBJ devobj, PaintSpec* spec, std::uint32_t colour) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (spec == nullptr || pdev == nullptr) return Refuse();
  spec->kind = kPaintSolid;
  // Fills and strokes keep separate pen caches, so a run of fill colours does not push out the
  // stroke pens.
  spec->value = PenForColour(devobj, pdev->vectorStateCaches.fillPenCache, colour);
  return true;
}

bool MakeShadingPaint(PDEVOBJ devobj, PaintSpec* spec, std::uint32_t colour,
                      std::int32_t level) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (spec == nullptr || pdev == nullptr) return Refuse();
  spec->kind = kPaintShading;
  // A shading has no anchor, so the fields are used differently: anchorX holds the fill type,
  // value the level and type the pen. SelectFillPaint reads them back in that sense.
  spec->anchorX = kFillTypeShading;
  spec->value = level;
  spec->type = PenForColour(devobj, pdev->vectorStateCaches.fillPenCache, colour);
  return true;
}

bool MakePatternPaint(PDEVOBJ devobj, PaintSpec* spec, const POINTL* brushOrigin,
                      RealizedBrush* brush, std::int32_t index, std::int32_t type) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (spec == nullptr || pdev == nullptr || brush == nullptr) return Refuse();
  spec->kind = kPaintPattern;
  spec->value = index;
  spec->type = type;
  spec->anchorX = brushOrigin != nullptr ? brushOrigin->x : 0;
  spec->anchorY = brushOrigin != nullptr ? brushOrigin->y : 0;
  brush->originX = spec->anchorX;
  brush->originY = spec->anchorY;
  const std::int32_t depth = brush->pattern.bitsPerPixel;
  // The fields above are already written when this refuses a depth, so after a false result the
  // caller must reset the description.
  if (depth != 1 && depth != 4 && depth != 8) return false;
  const bool pens = DefinePatternPens(devobj, &brush->palette);
  // The palette took pens from 0 on, whatever the caches thought they held.
  EmptyPenColourCaches(*pdev);
  return pens && DefineRasterFill(devobj, &brush->pattern, &brush->palette, index);
}

bool SelectFillPaint(PDEVOBJ devobj, const PaintSpec* spec) noexcept {
  if (spec == nullptr) return Refuse();
  switch (spec->kind) {
    case kPaintSolid:
      return SetSolidFill(devobj, false) && SelectPen(devobj, spec->value);
    case kPaintPattern:
      // The anchor goes out with every selection, since the same pattern may be used with
      // different brush origins.
      return WriteAnchor(devobj, *spec) &&
             SetFillType(devobj, kRasterFillType, kRasterFillOption, false);
    case kPaintShading:
      return SetFillType(devobj, kFillTypeShading, spec->value, false) &&
             SelectPen(devobj, spec->type & 0xFFFF);
    default:
      // Without a paint of its own the fill is solid and uses whichever pen is selected.
      return SetSolidFill(devobj, false);
  }
}

bool FillPolygon(PDEVOBJ devobj, const PaintSpec* spec) noexcept {
  if (!SelectFillPaint(devobj, spec)) return false;
  if (spec->kind == kPaintNone) return true;
  // Transparency mode is the setup's opaque one again after a transparent fill.
  const bool transparent = spec->kind == kPaintPattern && spec->transparentBackground != 0;
  if (transparent && !WriteVector(devobj, kTransparentFill, sizeof kTransparentFill - 1)) {
    return false;
  }
  // The result is kept rather than returned at once, so that opaque mode is restored even when the
  // fill command could not be written.
  const bool filled = WriteVectorFormat(devobj, kFillPolygonPattern, spec->fillRule);
  if (transparent && !WriteVector(devobj, kOpaqueFill, sizeof kOpaqueFill - 1)) return false;
  return filled;
}

bool SelectStrokePaint(PDEVOBJ devobj, const PaintSpec* spec) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (spec == nullptr || pdev == nullptr) return Refuse();
  // A reference into the device's state, set or cleared only after the matching command was
  // written. If a write fails, the flag still describes the printer and the next stroke tries
  // again.
  std::int32_t& screened = pdev->vectorStateCaches.strokeScreenActive;
  if (spec->kind == kPaintPattern) {
    if (!WriteAnchor(devobj, *spec) ||
        !WriteVectorFormat(devobj, kScreenPattern, kScreenedVectorType, kStrokePatternIndex)) {
      return false;
    }
    screened = 1;
    return true;
  }
  // A screen left from a patterned stroke would draw this one through the pattern too.
  if (screened != 0) {
    if (!WriteVector(devobj, kNoScreen, sizeof kNoScreen - 1)) return false;
    screened = 0;
  }
  if (!SetSolidFill(devobj, false)) return false;
  // A description without a solid colour succeeds here and leaves the current pen as it is.
  return spec->kind != kPaintSolid || SelectPen(devobj, spec->value);
}

bool EdgePolygon(PDEVOBJ devobj, const PaintSpec* spec) noexcept {
  // The paint is selected even when nothing will be edged, which also ends a screen left by an
  // earlier patterned stroke.
  if (!SelectStrokePaint(devobj, spec)) return false;
  // A patterned stroke edges through the screen SelectStrokePaint set up.
  if (spec->kind == kPaintNone) return true;
  return WriteVector(devobj, kEdgePolygon, sizeof kEdgePolygon - 1);
}

}  // namespace vq
