// Small rectangle helpers of the vector drawing code. Rectangles are GDI's: right and bottom
// exclusive, device pixels. Sizes are 64-bit, because a rectangle spanning the whole 32-bit
// range has a width that no 32-bit value holds.
#pragma once

#include <cstdint>

#include "ddi/objects.h"

namespace vq {

inline void CopyRect(RECTL* to, const RECTL& from) {
  if (to != nullptr) *to = from;
}

constexpr bool RectsEqual(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Right minus left, bottom minus top; 0 for a missing rectangle.
constexpr std::int64_t RectWidth(const RECTL* r) {
  return r != nullptr ? static_cast<std::int64_t>(r->right) - r->left : 0;
}
constexpr std::int64_t RectHeight(const RECTL* r) {
  return r != nullptr ? static_cast<std::int64_t>(r->bottom) - r->top : 0;
}

// Whether the rectangle covers no area. Asked of the sides rather than of their product, which
// for a large rectangle would not fit (and could wrap to 0). A missing rectangle has no area.
constexpr bool HasZeroArea(const RECTL* r) { return RectWidth(r) == 0 || RectHeight(r) == 0; }

}  // namespace vq
