/*
 * Builds the constant table that pairs 23 DDI function indexes with the plug-in's hooks. Row order
 * matters beyond this table: CaptureHostHooks in PdevLifecycle.cpp stores the host's function for
 * row n in hostHooks[n], so moving a row also moves the slot of its host function. kHookCount has
 * to equal the number of rows, because a larger count would leave zero-filled entries at the end.
 */
#include "entry/HookTable.h"

#include <type_traits>

#include "raster/BrushRealization.h"
#include "vector/BitmapHooks.h"
#include "vector/DocumentHooks.h"
#include "vector/DrawingHooks.h"
#include "vector/TextHooks.h"

namespace vq {
namespace {

// Each entry keeps the hook's exact type until it is stored, so a hook whose signature drifts
// from the function index it stands for does not compile.
template <typename FnPtr>
DRVFN Entry(ULONG index, std::type_identity_t<FnPtr> hook) {
  // The compiler cannot deduce FnPtr through type_identity_t, so each row must name it, and the
  // hook is checked against that type before this cast erases it.
  return {index, reinterpret_cast<PFN>(hook)};
}

}  // namespace

const DRVFN hookTable[kHookCount] = {
    Entry<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush, RealizeBrush),
    Entry<PFN_DrvDitherColor>(INDEX_DrvDitherColor, DitherColor),
    Entry<PFN_DrvCopyBits>(INDEX_DrvCopyBits, CopyBits),
    Entry<PFN_DrvBitBlt>(INDEX_DrvBitBlt, BitBlt),
    Entry<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt, StretchBlt),
    Entry<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP, StretchBltROP),
    Entry<PFN_DrvPlgBlt>(INDEX_DrvPlgBlt, PlgBlt),
    Entry<PFN_DrvTransparentBlt>(INDEX_DrvTransparentBlt, TransparentBlt),
    Entry<PFN_DrvAlphaBlend>(INDEX_DrvAlphaBlend, AlphaBlend),
    Entry<PFN_DrvGradientFill>(INDEX_DrvGradientFill, GradientFill),
    Entry<PFN_DrvTextOut>(INDEX_DrvTextOut, TextOut),
    Entry<PFN_DrvStrokePath>(INDEX_DrvStrokePath, StrokePath),
    Entry<PFN_DrvFillPath>(INDEX_DrvFillPath, FillPath),
    Entry<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath, StrokeAndFillPath),
    Entry<PFN_DrvPaint>(INDEX_DrvPaint, Paint),
    Entry<PFN_DrvLineTo>(INDEX_DrvLineTo, LineTo),
    Entry<PFN_DrvStartPage>(INDEX_DrvStartPage, StartPage),
    Entry<PFN_DrvSendPage>(INDEX_DrvSendPage, SendPage),
    Entry<PFN_DrvEscape>(INDEX_DrvEscape, Escape),
    Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc, StartDoc),
    Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc, EndDoc),
    Entry<PFN_DrvNextBand>(INDEX_DrvNextBand, NextBand),
    Entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding, StartBanding),
};

}  // namespace vq
