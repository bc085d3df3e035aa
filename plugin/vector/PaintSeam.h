// The fill and clip steps the image and rectangle transfers borrow from the path drawing: a
// brush as the VQ-GL/2 fill, the clip set up for a drawing, rectangles drawn under it and the
// black fill of a clip region that masks an image. Kept behind this small seam so that the
// transfers read straight down; the path drawing's own fill and clip code replaces the bodies.
#pragma once

#include "ddi/objects.h"
#include "unidrv/printoem.h"

namespace vq::seam {

// Makes the brush the current fill: none fills solid with the current pen, a solid brush
// through a pen of its colour, a pattern brush as its downloaded raster fill. False when the
// brush cannot be made a fill.
bool SelectBrushFill(PDEVOBJ devobj, BRUSHOBJ* brush, const POINTL* brushOrigin) noexcept;

// The input window for a drawing under the clip; a complex clip is drawn rectangle by
// rectangle and sets no window here.
bool SetupClip(PDEVOBJ devobj, CLIPOBJ* clip) noexcept;

// "PU<left>,<top>;RR<width>,<height>ER" with the current fill.
bool DrawRectangle(PDEVOBJ devobj, const RECTL& rect) noexcept;

// The rectangle once per clip rectangle it touches; nothing without a clip.
bool DrawRectangleClipped(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& rect) noexcept;

// Fills the clip region in black with the raster operation 0, inside the window of `bounds`.
bool FillClipRegion(PDEVOBJ devobj, CLIPOBJ* clip, const RECTL& bounds) noexcept;

}  // namespace vq::seam
