/*
 * Turns a GDI clip into limits on the printer's vector output: a rectangle becomes the input
 * window, while a complex region is remembered in the device's vectorStateCaches.complexClip,
 * walked rectangle by rectangle, or filled through its own outline. SetupClip comes before the
 * drawing; a caller such as FillRectangle in the bitmap hooks then chooses the drawing by the
 * clip's complexity and resets the window afterwards.
 */
#include "vector/Clipping.h"

#include <algorithm>

#include "core/RenderPdev.h"
#include "ddi/engine.h"
#include "vector/PaintSpec.h"
#include "vector/PathWriter.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

// Up to this resolution a clip rectangle is cheap as a window; above it the plug-in
// intersects, so that no window command is sent per rectangle.
constexpr int kWindowPerRectangleResolution = 300;
constexpr ULONG kRectangleEnumLimit = 256;
constexpr ROP4 kMaskRop = 0;

// Every rectangle of the clip in the order given, one per enumeration call.
template <typename Visit>
void ForEachClipRectangle(CLIPOBJ* clip, ULONG direction, ULONG limit, Visit visit) {
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, direction, limit);
  // ENUMRECTS has room for a single rectangle, so visiting arcl[0] alone misses nothing; a larger
  // buffer would need a loop over rects.c.
  ENUMRECTS rects{};
  bool more = true;
  while (more) {
    more = CLIPOBJ_bEnum(clip, sizeof rects, reinterpret_cast<ULONG*>(&rects)) != FALSE;
    if (rects.c > 0) visit(rects.arcl[0]);
  }
}

bool SameFix(const POINTFIX& a, const POINTFIX& b) { return a.x == b.x && a.y == b.y; }

// Four corners of an axis-aligned rectangle, traced in either direction.
bool IsAxisAlignedRectangle(const POINTFIX* p) {
  // Corners (0,0) (9,0) (9,5) (0,5) pass the first test; the reverse trace (0,0) (0,5) (9,5) (9,0)
  // passes the second.
  return (p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x) ||
         (p[0].y == p[3].y && p[1].y == p[2].y && p[0].x == p[1].x && p[2].x == p[3].x);
}

}  // namespace

bool SetupClip(PDEVOBJ devobj, CLIPOBJ* clip) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // The cache holds the caller's pointer, not a copy; clearing it first keeps an earlier call's
  // region from lingering under a rectangular or absent clip.
  pdev->vectorStateCaches.complexClip = nullptr;
  if (clip == nullptr || clip->iFComplexity == FC_COMPLEX) ResetInputWindow(devobj, false);
  if (clip != nullptr && clip->iDComplexity == DC_RECT) {
    SetInputWindow(devobj, &clip->rclBounds, false);
  } else if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    pdev->vectorStateCaches.complexClip = clip;
  } else {
    ResetInputWindow(devobj, false);
  }
  return true;
}

// With a window per rectangle, the last window stays set and the caller must reset it. A null clip
// draws nothing and still returns true.
bool DrawRectangleClipped(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& rect) noexcept {
  if (clip == nullptr) return true;
  const bool windowEach = VectorResolution(devobj) <= kWindowPerRectangleResolution;
  ForEachClipRectangle(clip, CD_RIGHTDOWN, kRectangleEnumLimit, [&](const RECTL& c) {
    if (windowEach) {
      SetInputWindow(devobj, &c, false);
      DrawRectangle(devobj, rect);
      return;
    }
    RECTL part{};
    if (IntersectRectangles(rect, c, &part)) DrawRectangle(devobj, part);
  });
  return true;
}

// Edges compare inclusively: spans 0..10 and 10..20 count as meeting and give the empty span
// 10..10. On false, the result is left untouched.
bool IntersectRectangles(const RECTL& a, const RECTL& b, RECTL* result) noexcept {
  if (b.right < a.left || b.bottom < a.top || b.left > a.right || b.top > a.bottom) return false;
  if (result != nullptr) {
    *result = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  }
  return true;
}

RectangleFillSubstitute::~RectangleFillSubstitute() {
  if (outline_ != nullptr) EngDeletePath(outline_);
  if (window_ != nullptr) EngDeleteClip(window_);
}

// Swaps the roles of path and clip: the clip's outline becomes the shape to fill and the path's
// rectangle the window limiting it. The 28.4 fixed-point corners are shifted down to whole pixels,
// so 40 (2.5) becomes 2.
bool SubstituteRectangleFill(PATHOBJ* path, CLIPOBJ* clip,
                             RectangleFillSubstitute* substitute) noexcept {
  if (path == nullptr || clip == nullptr || substitute == nullptr) return false;
  PATHOBJ_vEnumStart(path);
  PATHDATA record{};
  // TRUE means more records follow, so the path is not a lone rectangle.
  if (PATHOBJ_bEnum(path, &record) != FALSE) return false;
  if ((record.flags & PD_CLOSEFIGURE) == 0 || (record.flags & PD_BEZIERS) != 0) return false;
  const POINTFIX* p = record.pptfx;
  if (p == nullptr) return false;
  if (record.count != 4 && !(record.count == 5 && SameFix(p[4], p[0]))) return false;
  if (!IsAxisAlignedRectangle(p)) return false;

  PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip);
  if (outline == nullptr) return false;
  // Handed over before the window is created, so the substitute's destructor frees the outline on
  // every later return.
  substitute->outline_ = outline;
  CLIPOBJ* window = EngCreateClip();
  if (window == nullptr) return true;
  // p0 and p2 are opposite corners, but any corner may come first.
  window->rclBounds = {std::min(p[0].x, p[2].x) >> 4, std::min(p[0].y, p[2].y) >> 4,
                       std::max(p[0].x, p[2].x) >> 4, std::max(p[0].y, p[2].y) >> 4};
  window->iDComplexity = DC_RECT;
  window->iFComplexity = FC_RECT;
  window->iMode = 0;
  window->fjOptions = 0;
  substitute->window_ = window;
  return true;
}

// The middle step of StretchBlt's masking between two exclusive-or transfers. With page 5 and
// image 3, the first leaves 6; the fill makes it 0 inside the region, so the second gives 3 there
// and restores 5 outside.
bool FillClipRegion(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& destination) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || clip == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // The pending setup's "IN;" resets the logical operation: it runs before the masking one is
  // set.
  RunPendingVectorSetup(devobj);
  SetRopFromRop4(devobj, kMaskRop);
  PaintSpec black;
  black.fillRule = 0;
  MakeSolidFillPaint(devobj, &black, kBlack);
  PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip);
  pdev->vectorStateCaches.complexClip = nullptr;
  SetInputWindow(devobj, &destination, false);
  if (outline == nullptr) return false;
  DrawPath(devobj, outline, nullptr, &black);
  EngDeletePath(outline);
  return true;
}

}  // namespace vq
