#include "vector/PatternRect.h"

#include <algorithm>
#include <cstdint>

#include "ddi/builders.h"
#include "ddi/engine.h"
#include "vector/PaintSpec.h"
#include "vector/PathWriter.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"

namespace vq {
namespace {

constexpr WORD kStyleBlack = 0;
constexpr WORD kStyleWhite = 1;
constexpr WORD kStyleShading = 2;

// A corner the caller gave, moved by its size, held to the 32-bit range.
LONG Offset(LONG position, LONG size) {
  return static_cast<LONG>(
      std::clamp<std::int64_t>(std::int64_t{position} + size, INT32_MIN, INT32_MAX));
}

}  // namespace

ULONG DrawPatternRect(PDEVOBJ devobj, const DRAWPATRECT& rect,
                      const ULONG* transformReference) noexcept {
  RunPendingVectorSetup(devobj);
  POINTL corners[2] = {
      rect.ptPosition,
      {Offset(rect.ptPosition.x, rect.ptSize.x), Offset(rect.ptPosition.y, rect.ptSize.y)}};
  // A reference to no live transform resolves to none: the rectangle is drawn as given.
  XFORMOBJ* transform =
      transformReference != nullptr ? ResolveTransformReference(*transformReference) : nullptr;
  RECTL r{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  if (transform != nullptr) {
    if (!XFORMOBJ_bApplyXform(transform, XF_LTOL, 2, corners, corners)) return 0;
    // A turn or a mirror can swap the corners; the printer's relative rectangle is drawn from
    // the upper-left one. Untransformed, the record's own corner and size go out as given: a
    // negative size draws the rectangle the other way from its position.
    r = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
         std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  }
  ResetInputWindow(devobj, false);
  SetPenWidth(devobj, 0.0f, false);
  PaintSpec spec;
  switch (rect.wStyle) {
    case kStyleBlack:
      MakeSolidFillPaint(devobj, &spec, kBlack);
      break;
    case kStyleWhite:
      MakeSolidFillPaint(devobj, &spec, kWhite);
      break;
    case kStyleShading:
      MakeShadingPaint(devobj, &spec, kBlack, rect.wPattern);
      break;
    default:
      return 1;
  }
  SelectFillPaint(devobj, &spec);
  DrawRectangle(devobj, r);
  return 1;
}

}  // namespace vq
