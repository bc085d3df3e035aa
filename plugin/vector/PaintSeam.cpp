/*
 * Writes brush fills, clip windows and filled rectangles through the vector state setters. A
 * rectangular clip becomes the input window, while SetupClip only notes a complex one in the
 * device's state caches; the drawing functions that are handed a clip walk it one rectangle at a
 * time. DrawRectangle uses whatever fill is current, so a fill must be selected first, as
 * FillClipRegion does for its own black.
 */
#include "vector/PaintSeam.h"

#include "core/RenderPdev.h"
#include "ddi/engine.h"
#include "vector/StretchGeometry.h"
#include "vector/VectorState.h"
#include "vector/VectorWriter.h"

namespace vq::seam {
namespace {

constexpr ULONG kPatternBrush = 0xFFFFFFFF;
constexpr ULONG kEnumLimit = 256;
constexpr int kLowResolution = 300;

// Calls `draw` for every rectangle of the clip, top to bottom.
template <typename Draw>
bool ForEachClipRectangle(CLIPOBJ* clip, Draw draw) {
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, kEnumLimit);
  bool ok = true;
  for (bool more = true; more;) {
    ENUMRECTS rects{};
    // ENUMRECTS has room for one rectangle, so each call brings at most one. The result only tells
    // whether more follow, so the rectangle of the last call is still drawn.
    more = CLIPOBJ_bEnum(clip, sizeof(rects), reinterpret_cast<ULONG*>(&rects)) != FALSE;
    // The call stands before ok so that a failed rectangle does not stop the ones after it.
    if (rects.c != 0) ok = draw(rects.arcl[0]) && ok;
  }
  return ok;
}

}  // namespace

bool SelectBrushFill(PDEVOBJ devobj, BRUSHOBJ* brush, const POINTL*) noexcept {
  if (brush == nullptr) return SetSolidFill(devobj, false);
  // A pattern brush is downloaded as a raster fill by the path drawing's fill code; until it
  // is there the call is refused, so that GDI renders it another way.
  if (brush->iSolidColor == kPatternBrush) return false;
  const std::int32_t pen = kFillPenCacheFirstPen;
  return DefinePen(devobj, pen, brush->iSolidColor) && SetSolidFill(devobj, false) &&
         SelectPen(devobj, pen);
}

bool SetupClip(PDEVOBJ devobj, CLIPOBJ* clip) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return false;
  pdev->vectorStateCaches.complexClip = nullptr;
  if (clip == nullptr || clip->iFComplexity == FC_COMPLEX) ResetInputWindow(devobj, false);
  if (clip != nullptr && clip->iDComplexity == DC_RECT) {
    SetInputWindow(devobj, &clip->rclBounds, false);
  } else if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    // The pointer is kept, not a copy, so it is good only while the caller's clip object lives.
    pdev->vectorStateCaches.complexClip = clip;
  } else {
    ResetInputWindow(devobj, false);
  }
  return true;
}

bool DrawRectangle(PDEVOBJ devobj, const RECTL& rect) noexcept {
  // A later cosmetic line keeps this join and limit, since ApplyLineAttributes sets them for
  // geometric lines only.
  SetMiterLimit(devobj, 0.0f, false);
  SetLineJoin(devobj, 1, false);
  // A rectangle from 10,20 to 110,70 goes out as PU10,20;RR100,50ER.
  return WriteVectorFormat(devobj, "PU%d,%d;RR%d,%dER", rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top);
}

bool DrawRectangleClipped(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& rect) noexcept {
  if (clip == nullptr) return true;
  // Up to 300 dots per inch the whole rectangle is drawn again under a window for each clip
  // rectangle; above that only the common part is drawn. For 0,0 to 100,100 and a clip rectangle
  // 50,50 to 200,200 that part is 50,50 to 100,100.
  const bool lowResolution = VectorResolution(devobj) <= kLowResolution;
  ForEachClipRectangle(clip, [&](const RECTL& c) {
    if (lowResolution) {
      SetInputWindow(devobj, &c, false);
      return DrawRectangle(devobj, rect);
    }
    RECTL part{};
    return !TouchingIntersection(rect, c, &part) || DrawRectangle(devobj, part);
  });
  return true;
}

bool FillClipRegion(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& bounds) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || clip == nullptr) return false;
  SetRopFromRop4(devobj, 0);
  if (!SetSolidFill(devobj, false) || !SelectPen(devobj, kBlackPen)) return false;
  pdev->vectorStateCaches.complexClip = nullptr;
  // The clip rectangles are drawn whole, so this window is what keeps the fill inside the bounds.
  SetInputWindow(devobj, &bounds, false);
  // Filling every rectangle of the region covers exactly what its outline would.
  return ForEachClipRectangle(clip, [&](const RECTL& c) { return DrawRectangle(devobj, c); });
}

}  // namespace vq::seam
