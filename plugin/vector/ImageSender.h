// Images sent as PCL raster: the palette and printer state an image needs, the scaled raster
// block of a whole image, one block per rectangle of a complex clip, and the exclusive-or
// masking that limits an image to a clip region.
#pragma once

#include <cstdint>

#include "ddi/objects.h"
#include "unidrv/printoem.h"
#include "vector/StretchGeometry.h"

namespace vq {

// The PCL palette of an image's source format: 9, 8 and 7 for 1, 4 and 8 bits, 6 for direct
// colour, -1 for anything else.
int ImagePaletteNumber(ULONG format) noexcept;

// Selects the image palette of the format; the first image of a page defines the four image
// palettes first.
void SelectImagePalette(PDEVOBJ devobj, ULONG format) noexcept;

// The palette, colour treatment, transparency (unless `withTransparency` is false) and raster
// operation of an image.
void PrepareImage(PDEVOBJ devobj, ULONG format, ROP4 rop, bool withTransparency = true) noexcept;

// The brush as the printer's foreground colour: a solid one (black for any colour but white
// when the printer prints text as black) or a pattern through the brush palette.
bool SetBrushForeground(PDEVOBJ devobj, BRUSHOBJ* brush, const POINTL* brushOrigin) noexcept;
// The foreground an image needs: the brush's, or black.
void SelectImageForeground(PDEVOBJ devobj, BRUSHOBJ* brush, const POINTL* brushOrigin) noexcept;

// Sends the source part of the geometry as one raster block scaled by the printer onto the
// destination part. The source is first limited to the bitmap (the destination shrinks with
// it). A rectangle clip limits the image to its bounds; a complex one sends a block per clip
// rectangle. True with nothing sent for an empty image.
bool SendImage(PDEVOBJ devobj, SURFOBJ* source, BRUSHOBJ* brush, const ImageGeometry& geometry,
               CLIPOBJ* clip, XLATEOBJ* xlate, const POINTL* brushOrigin) noexcept;

// One unscaled raster block for every rectangle of the clip that the destination touches.
bool SendImageInClipRectangles(PDEVOBJ devobj, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                               const POINTL& sourceOrigin, const POINTL& destinationOrigin,
                               const SIZEL& destinationSize) noexcept;

// The image limited to the clip region: sent with exclusive or, the region filled black, and
// sent with exclusive or again, so that outside the region the two transfers cancel out.
bool MaskedImage(PDEVOBJ devobj, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                 const RECTL* sourceRect, const RECTL* destinationRect, BRUSHOBJ* brush) noexcept;

}  // namespace vq
