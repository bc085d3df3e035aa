/*
 * Works out the rectangles of an image transfer. StretchGeometry turns two rectangles into origins
 * and sizes, and ClipStretch cuts a stretch down to a clip rectangle by running the same one-axis
 * calculation for x and then for y. Edges are computed in 64 bits and clamped when they are stored
 * as LONG.
 */
#include "vector/StretchGeometry.h"

#include <algorithm>
#include <cstdint>

#include "win32/errors.h"

namespace vq {
namespace {

RECTL Normalised(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

LONG Narrow(std::int64_t value) {
  return static_cast<LONG>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// One axis: the source span [s0, s0 + sw) stretched onto [d0, d0 + dw), clipped to [c0, c1).
bool ClipAxis(std::int64_t c0, std::int64_t c1, std::int64_t s0, std::int64_t sw, std::int64_t d0,
              std::int64_t dw, LONG* source0, LONG* source1, LONG* dest0, LONG* dest1) {
  const std::int64_t lo = std::max(c0, d0), hi = std::min(c1, d0 + dw);
  if (hi <= lo) return false;
  // The first source pixel is rounded down and the last rounded up, so the kept part covers the
  // clip and may reach past it. Source 0 to 10 stretched onto 0 to 100 with a clip of 25 to 47
  // gives first 250 / 100 = 2 and last 569 / 100 = 5, hence a destination of 20 to 50.
  const std::int64_t first = (lo - d0) * sw / dw;
  const std::int64_t last = ((hi - d0) * sw + dw - 1) / dw;
  *source0 = Narrow(first + s0);
  *source1 = Narrow(last + s0);
  *dest0 = Narrow(first * dw / sw + d0);
  *dest1 = Narrow(last * dw / sw + d0);
  return true;
}

}  // namespace

bool StretchGeometry(const SURFOBJ* destination, const SURFOBJ* source, const RECTL* destRect,
                     const RECTL* sourceRect, ImageGeometry* geometry) noexcept {
  if (destination == nullptr || source == nullptr || destRect == nullptr || sourceRect == nullptr ||
      geometry == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const RECTL d = Normalised(*destRect);
  geometry->destinationOrigin = POINTL{d.left, d.top};
  geometry->destinationSize =
      SIZEL{Narrow(std::int64_t{d.right} - d.left), Narrow(std::int64_t{d.bottom} - d.top)};
  geometry->sourceOrigin = POINTL{sourceRect->left, sourceRect->top};
  geometry->sourceSize = SIZEL{Narrow(std::int64_t{sourceRect->right} - sourceRect->left),
                               Narrow(std::int64_t{sourceRect->bottom} - sourceRect->top)};
  return true;
}

bool ClipStretch(const RECTL& clipBounds, const RECTL& source, const RECTL& destination,
                 RECTL* clippedSource, RECTL* clippedDestination) noexcept {
  if (clippedSource == nullptr || clippedDestination == nullptr) return false;
  const RECTL s = Normalised(source), d = Normalised(destination), c = Normalised(clipBounds);
  const std::int64_t sw = std::int64_t{s.right} - s.left, sh = std::int64_t{s.bottom} - s.top;
  const std::int64_t dw = std::int64_t{d.right} - d.left, dh = std::int64_t{d.bottom} - d.top;
  // ClipAxis divides by both the source and the destination size, so neither may be 0.
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return false;
  // Results are gathered here first, because the second axis can still fail after the first has
  // succeeded.
  RECTL cs{}, cd{};
  if (!ClipAxis(c.left, c.right, s.left, sw, d.left, dw, &cs.left, &cs.right, &cd.left,
                &cd.right) ||
      !ClipAxis(c.top, c.bottom, s.top, sh, d.top, dh, &cs.top, &cs.bottom, &cd.top, &cd.bottom)) {
    return false;
  }
  *clippedSource = cs;
  *clippedDestination = cd;
  return true;
}

}  // namespace vq
