// GDI clip regions on the one clip VQ-GL/2 has, the rectangular input window: no clip resets
// it, a rectangle becomes it, and a complex region is drawn rectangle by rectangle, by
// intersection, or by filling the region's own outline.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Sets the window for the clip and remembers a complex one for DrawPath. True.
bool SetupClip(PDEVOBJ devobj, CLIPOBJ* clip) noexcept;

// Fills the rectangle under a complex clip: at 300 dpi and below inside the window of every
// clip rectangle, above it as the intersections with them. True, drawing nothing without a clip.
bool DrawRectangleClipped(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& rect) noexcept;

// False when the rectangles do not touch; rectangles sharing an edge touch.
bool IntersectRectangles(const RECTL& a, const RECTL& b, RECTL* result) noexcept;

// A rectangle filled under a complex clip, drawn as a fill of the clip region's outline inside
// a window that is the rectangle. Owns the outline path and the rectangular clip it made and
// frees them with the engine when it goes.
class RectangleFillSubstitute {
 public:
  RectangleFillSubstitute() = default;
  ~RectangleFillSubstitute();
  RectangleFillSubstitute(const RectangleFillSubstitute&) = delete;
  RectangleFillSubstitute& operator=(const RectangleFillSubstitute&) = delete;

  PATHOBJ* outline() const noexcept { return outline_; }
  CLIPOBJ* window() const noexcept { return window_; }

 private:
  friend bool SubstituteRectangleFill(PATHOBJ*, CLIPOBJ*, RectangleFillSubstitute*) noexcept;
  PATHOBJ* outline_ = nullptr;
  CLIPOBJ* window_ = nullptr;
};

// Whether the path is one closed axis-aligned rectangle (four points, or five with the last on
// the first), traced from any corner in either direction; then the substitute holds the clip's
// outline and a DC_RECT clip of the rectangle's corners, sorted. A clip object the engine could
// not make leaves the substitute's window null (the caller keeps its own clip).
bool SubstituteRectangleFill(PATHOBJ* path, CLIPOBJ* clip,
                             RectangleFillSubstitute* substitute) noexcept;

// Fills the clip region's outline in black under ROP 0 inside the window `destination`: the
// mask step between the two exclusive-or transfers of a masked image.
bool FillClipRegion(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& destination) noexcept;

}  // namespace vq
