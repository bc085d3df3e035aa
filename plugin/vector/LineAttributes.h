// GDI's line attributes as VQ-GL/2 line state: joins, end caps, miter limit, width and dash
// patterns, lengths taken through the world transform.
#pragma once

#include <cstdint>

#include "unidrv/printoem.h"

namespace vq {

// |truncate(scale * value)| in device pixels, the scale being the transform's eM11 (or eM12
// when eM11 is 0), 1 without a usable transform. Held to 0 .. INT32_MAX, and 0 for a value that
// is not a number, so that no caller float gives an undefined integer.
std::int32_t TransformedLength(XFORMOBJ* transform, float value) noexcept;

// The join, end cap (both geometric lines only), width, miter limit (geometric only) and dash
// pattern of the line. False only when the dash pattern could not be written, or without the
// attributes.
bool ApplyLineAttributes(PDEVOBJ devobj, const LINEATTRS* attributes, XFORMOBJ* transform) noexcept;

}  // namespace vq
