// The geometry of a transferred image: where it goes on the page and which part of the source
// it comes from, and the part of a stretched image that a clip rectangle keeps.
#pragma once

#include "ddi/objects.h"

namespace vq {

struct ImageGeometry {
  POINTL destinationOrigin;
  SIZEL destinationSize;
  POINTL sourceOrigin;
  SIZEL sourceSize;
};

// The destination normalised (a mirrored rectangle gives its top-left and a positive size) and
// the source as given. False with ERROR_INVALID_DATA without a surface or a rectangle.
bool StretchGeometry(const SURFOBJ* destination, const SURFOBJ* source, const RECTL* destRect,
                     const RECTL* sourceRect, ImageGeometry* geometry) noexcept;

// The part of a stretch from `source` to `destination` that the clip bounds keep: the source
// widened to whole source pixels and the destination those pixels cover. Both rectangles are
// taken normalised; the arithmetic is 64-bit, so no size overflows. False, leaving the outputs
// alone, when a rectangle is empty or the clip keeps nothing.
bool ClipStretch(const RECTL& clipBounds, const RECTL& source, const RECTL& destination,
                 RECTL* clippedSource, RECTL* clippedDestination) noexcept;

}  // namespace vq
