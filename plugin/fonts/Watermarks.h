// Watermarks: which logical pages of an N-up sheet carry one, and the two ways to draw it (a
// VQ-GL/2 label in a downloaded TrueType soft font, or placed glyph bitmaps).
#pragma once

#include "core/RenderPdev.h"
#include "unidrv/devmode.h"

namespace vq {

// The logical pages on one sheet (1, 2, 4, 6, 9 or 16) for the devmode's pages-per-sheet code;
// 1 for a single-page layout of a simplex job without manual duplex, whatever the code says.
int EffectivePagesPerSheet(const RenderPdev* pdev, const void* privateDevmode,
                           const DEVMODEW* publicDevmode) noexcept;

// Whether logical page `index` of the current sheet carries a watermark: watermarks are on,
// the slot holds a page of the document, and the job is known not to be RAW.
bool WatermarkApplies(PDEVOBJ devobj, const RenderPdev* pdev, const void* privateDevmode,
                      int index) noexcept;

// Whether the watermark text holds a character that the label's soft font cannot carry, so
// that it must be drawn as glyph bitmaps.
bool WatermarkTextNeedsBitmaps(const void* privateDevmode) noexcept;

// Draws the watermark of logical page `index` as a VQ-GL/2 label.
void DrawLabelWatermark(PDEVOBJ devobj, RenderPdev* pdev, const void* privateDevmode,
                        int index) noexcept;
// Draws the watermark of logical page `index` as glyph bitmaps.
void DrawBitmapWatermark(PDEVOBJ devobj, RenderPdev* pdev, const void* privateDevmode,
                         int index) noexcept;

}  // namespace vq
