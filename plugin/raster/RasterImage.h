// The raster image sender: a rectangle of a bitmap as one PCL raster block, every row in the
// shortest of its three forms.
#pragma once

#include "ddi/objects.h"
#include "raster/BitmapView.h"
#include "unidrv/printoem.h"

namespace vq {

// Sends `source` of `view` to `destination` (scaled when the sizes differ), translating its
// pixels through `xlate` (or none). A source reaching past the bitmap is trimmed to it, the
// destination in proportion. A source of no pixels writes nothing and succeeds. False
// with ERROR_INVALID_DATA for a missing argument, with ERROR_OUTOFMEMORY when the row buffer
// or an encoder cannot be had; a block that was opened is always closed.
bool SendRasterImage(PDEVOBJ devobj, const RECTL* destination, const BitmapView* view,
                     const RECTL* source, XLATEOBJ* xlate) noexcept;

}  // namespace vq
