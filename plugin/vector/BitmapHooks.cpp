#include "vector/BitmapHooks.h"

#include <algorithm>

#include "core/HostPassThrough.h"
#include "core/PclOutput.h"
#include "ddi/engine.h"
#include "devicecmd/ColourTags.h"
#include "raster/BitmapView.h"
#include "raster/RasterColourTranslation.h"
#include "raster/RasterImage.h"
#include "settings/RenderDevmode.h"
#include "vector/Clipping.h"
#include "vector/ImageSender.h"
#include "vector/PaintSpec.h"
#include "vector/PathWriter.h"
#include "vector/StretchGeometry.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr ROP4 kSourceCopy = 0xFC;
constexpr ROP4 kXorRop = 0x66;
// SRCCOPY: under a rectangle clip limited by exclusive-or masking.
constexpr DWORD kMaskedCopyRop = 0xCC;
constexpr DWORD kEngineOnlyFlag = 0x8000;
constexpr ULONG kPatternBrushColour = 0xFFFFFFFF;

// GDI calls a transfer hook when either surface is the printer's; a transfer from the page
// into an engine bitmap carries the device object on its source only.
DEVOBJ* TransferDevice(const SURFOBJ* target, const SURFOBJ* source) {
  // The target's device wins when both surfaces have one. The result can still be null, so each
  // hook tests it or leaves that to VectorPage.
  DEVOBJ* devobj = DevobjOf(target);
  return devobj != nullptr ? devobj : DevobjOf(source);
}

// Whether the plug-in draws the page itself: colour with vector graphics chosen, the condition
// under which the document and page setups are armed (a masked image fills its clip in VQ-GL/2,
// which needs them).
bool VectorPage(const DEVOBJ* devobj) {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || pdev->vectorEnabled == 0) return false;
  return DevmodeInt32<devmode::kColorMode>(devobj->pOEMDM) == kColorModeColour;
}

// Ends a hook whose arguments cannot be used: it sets the last error, and its false becomes the
// FALSE that GDI sees.
bool Refuse() {
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

// Whether either half of the ROP4 reads the pattern, or the source: its result changes with
// that operand.
bool UsesPattern(ROP4 rop4) {
  const auto uses = [](ROP4 rop3) { return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F); };
  return uses(rop4 & 0xFF) || uses((rop4 >> 8) & 0xFF);
}
bool UsesSource(ROP4 rop4) {
  const auto uses = [](ROP4 rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); };
  return uses(rop4 & 0xFF) || uses((rop4 >> 8) & 0xFF);
}
bool IsPatternBrush(const BRUSHOBJ* brush) {
  return brush != nullptr && brush->iSolidColor == kPatternBrushColour;
}
// Whether the operation combines the source with a pattern brush's pixels. The printer's raster
// is combined with its current PCL pattern, which cannot carry the brush's pattern: such a
// transfer is refused, and the host draws it with the pattern as it is. Solid brushes and
// operations that leave the brush out are sent.
bool CombinesSourceAndPattern(const BRUSHOBJ* brush, ROP4 rop4) {
  return IsPatternBrush(brush) && UsesPattern(rop4);
}
// The brush an image is sent with: a pattern brush the operation leaves out is no part of it
// (its download would only change the printer's palette and foreground).
BRUSHOBJ* ImageBrush(BRUSHOBJ* brush, ROP4 rop4) {
  return IsPatternBrush(brush) && !UsesPattern(rop4) ? nullptr : brush;
}

// A destination given right to left or bottom to top mirrors the image. The printer's raster
// has no mirrored form: the engine composes the mirrored picture, which comes back as
// unmirrored transfers.
bool Mirrored(const RECTL& destination) {
  return destination.right < destination.left || destination.bottom < destination.top;
}

// The geometry of an unscaled transfer: the target rectangle, and the source as large from
// the source point.
ImageGeometry UnscaledGeometry(const RECTL& target, const POINTL* sourcePoint) {
  // The corners may come in any order. A target of (30,10)-(10,50) gives the origin (10,10) and
  // the size 20 by 40.
  const LONG left = std::min(target.left, target.right), top = std::min(target.top, target.bottom);
  const SIZEL size{std::max(target.left, target.right) - left,
                   std::max(target.top, target.bottom) - top};
  // Without a source point the source is read from its top left corner.
  const POINTL from = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
  return ImageGeometry{POINTL{left, top}, size, from, size};
}

// Geometry of a stretch whose rectangles are already known to exist. StretchGeometry refuses a
// missing surface, so one blank SURFOBJ serves as both, and the result needs no test.
ImageGeometry FromRectangles(const RECTL& source, const RECTL& destination) {
  ImageGeometry g{};
  const SURFOBJ any{};
  StretchGeometry(&any, &any, &destination, &source, &g);
  return g;
}

// A copy under a rectangle clip: the part of the target inside the clip bounds, taken from the
// same part of the source, in its own size.
BOOL CopyUnderRectangle(DEVOBJ* devobj, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                        const ImageGeometry& g) {
  RenderPdev* pdev = PdevOf(devobj);
  BitmapView view{};
  std::int32_t bitsPerIndex = 0;
  // DescribeRasterFormat yields the bitsPerIndex that LoadRasterPalette needs, so the format must
  // be described before the palette is loaded.
  if (!BitmapViewFromSurface(source, false, &view) ||
      !DescribeRasterFormat(source->iBitmapFormat, &pdev->rasterObject, &bitsPerIndex, nullptr)) {
    return FALSE;
  }
  LoadRasterPalette(devobj, xlate, &pdev->rasterObject, bitsPerIndex, nullptr);
  SelectImageForeground(devobj, nullptr, nullptr);
  const RECTL target{g.destinationOrigin.x, g.destinationOrigin.y,
                     g.destinationOrigin.x + g.destinationSize.cx,
                     g.destinationOrigin.y + g.destinationSize.cy};
  RECTL part{};
  // A target wholly outside the clip leaves nothing to draw, which counts as success.
  if (!IntersectRectangles(target, clip->rclBounds, &part)) return TRUE;
  // The offset from target to source coordinates keeps the visible part aligned with its pixels.
  // With the target at x 100 and the source at x 10, dx is -90, so a part from 120 to 150 reads
  // the source from 30 to 60.
  const LONG dx = g.sourceOrigin.x - target.left, dy = g.sourceOrigin.y - target.top;
  const RECTL from{part.left + dx, part.top + dy, part.right + dx, part.bottom + dy};
  return SendRasterImage(devobj, &part, &view, &from, xlate) ? TRUE : FALSE;
}

// A brush-only transfer: the rectangle filled with the brush in VQ-GL/2.
BOOL FillRectangle(DEVOBJ* devobj, const RECTL& rect, CLIPOBJ* clip, ROP4 rop4, BRUSHOBJ* brush,
                   const POINTL* brushOrigin) {
  SendColourTags(devobj, u"Graphics");
  // Pending setup has to run before the raster operation, paint and clip are selected, since those
  // are vector state of this rectangle.
  RunPendingVectorSetup(devobj);
  SetRopFromRop4(devobj, rop4);
  PaintSpec fill{};
  // A brush that yields no paint ends the fill before the clip is touched, so there is no window
  // to reset on this way out.
  if (!MakeFillPaint(devobj, &fill, brushOrigin, brush, 0)) return FALSE;
  SelectFillPaint(devobj, &fill);
  SetPenWidth(devobj, 0.0f, false);
  SetupClip(devobj, clip);
  // No clip object means an unclipped fill, for which SetupClip has already reset the window.
  const BYTE complexity = clip != nullptr ? clip->iDComplexity : DC_TRIVIAL;
  if (complexity == DC_TRIVIAL) {
    DrawRectangle(devobj, rect);
  } else if (complexity == DC_RECT) {
    SetInputWindow(devobj, &clip->rclBounds, false);
    DrawRectangle(devobj, rect);
    // The window goes with this rectangle; the remembered one is reset below.
    WriteVector(devobj, "IW;", 3);
  } else if (complexity == DC_COMPLEX) {
    // At low resolutions this leaves the window on the last clip rectangle; the reset below
    // removes it.
    DrawRectangleClipped(devobj, clip, rect);
  }
  if (clip != nullptr && complexity != DC_TRIVIAL) ResetInputWindow(devobj, false);
  return TRUE;
}

// Under the N-up layouts of a monochrome page the printer shrinks only whole images evenly.
bool NeedsEngineForNup(const DEVOBJ* devobj, const RECTL& dest, const SURFOBJ* source,
                       const RECTL& clipBounds, const RECTL& s, const RECTL& d) {
  const void* devmode = devobj->pOEMDM;
  const std::int32_t nup = DevmodeInt32<devmode::kPagesPerSheetIndex>(devmode);
  // Applies to a grayscale value of 1 with a pages-per-sheet index of 2 or 4; other pages keep the
  // plug-in's own path.
  if (DevmodeInt32<devmode::kGrayscale>(devmode) != 1 || (nup != 2 && nup != 4)) return false;
  const LONG sw = s.right - s.left, sh = s.bottom - s.top;
  const LONG dw = d.right - d.left, dh = d.bottom - d.top;
  // The scales are whole-number quotients, so they compare coarsely: 100 by 50 stretched to 250 by
  // 140 gives 2 and 2 and counts as even. The tests for positive sizes come first to prevent a
  // division by zero.
  const bool even = sw > 0 && sh > 0 && dw / sw == dh / sh;
  // The plug-in keeps the image when the target starts on the page, ends within the clip's right
  // edge, uses the source's full width and scales evenly. Height is not compared with the bitmap.
  return !(dest.left >= 0 && source->sizlBitmap.cx == sw && dest.right <= clipBounds.right && even);
}

}  // namespace

// Unscaled copy without a brush. The argument checks follow the host branch, so a call passed to
// the host arrives there with its arguments as given.
BOOL CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
              POINTL* pptlSrc) noexcept {
  DEVOBJ* devobj = TransferDevice(psoDest, psoSrc);
  if (!VectorPage(devobj)) {
    return PassToHost<kHookCopyBits, PFN_DrvCopyBits>(devobj, FALSE, psoDest, psoSrc, pco, pxlo,
                                                      prclDest, pptlSrc);
  }
  if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr) return Refuse();
  PrepareImage(devobj, psoSrc->iBitmapFormat, kSourceCopy);
  const ImageGeometry g = UnscaledGeometry(*prclDest, pptlSrc);
  MoveCursorY(devobj, 0, kMoveGraphics);
  // A rectangle clip is applied here by cutting both rectangles; any other clip travels with the
  // image to SendImage.
  if (pco != nullptr && pco->iDComplexity == DC_RECT) {
    return CopyUnderRectangle(devobj, psoSrc, pco, pxlo, g);
  }
  return SendImage(devobj, psoSrc, nullptr, g, pco, pxlo, nullptr) ? TRUE : FALSE;
}

BOOL BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
            ROP4 rop4) noexcept {
  DEVOBJ* devobj = TransferDevice(psoTrg, psoSrc);
  if (psoTrg == nullptr || devobj == nullptr) return Refuse();
  if (!VectorPage(devobj)) {
    return PassToHost<kHookBitBlt, PFN_DrvBitBlt>(devobj, FALSE, psoTrg, psoSrc, psoMask, pco, pxlo,
                                                  prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  if (psoMask != nullptr) {
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                     rop4);
  }
  if (prclTrg == nullptr) return Refuse();
  // Without a source, or with one the operation leaves out, the transfer is a fill.
  if (psoSrc == nullptr || !UsesSource(rop4)) {
    return FillRectangle(devobj, *prclTrg, pco, rop4, pbo, pptlBrush);
  }
  if (CombinesSourceAndPattern(pbo, rop4)) return Refuse();
  pbo = ImageBrush(pbo, rop4);
  const RenderPdev* pdev = PdevOf(devobj);
  PrepareImage(devobj, psoSrc->iBitmapFormat, rop4, pdev->glyphBitmapActive == 0);
  const ImageGeometry g = UnscaledGeometry(*prclTrg, pptlSrc);
  MoveCursorY(devobj, 0, kMoveGraphics);
  return SendImage(devobj, psoSrc, pbo, g, pco, pxlo, pptlBrush) ? TRUE : FALSE;
}

BOOL StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                POINTL* pptlMask, ULONG iMode) noexcept {
  DEVOBJ* devobj = TransferDevice(psoDest, psoSrc);
  if (psoDest == nullptr || devobj == nullptr) return Refuse();
  if (!VectorPage(devobj)) {
    return PassToHost<kHookStretchBlt, PFN_DrvStretchBlt>(devobj, FALSE, psoDest, psoSrc, psoMask,
                                                          pco, pxlo, pca, pptlHTOrg, prclDest,
                                                          prclSrc, pptlMask, iMode);
  }
  const auto engine = [&] {
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                         pptlMask, iMode);
  };
  if (psoMask != nullptr) return engine();
  if (psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr) return Refuse();
  if (Mirrored(*prclDest)) return engine();
  PrepareImage(devobj, psoSrc->iBitmapFormat, kSourceCopy);
  const BYTE complexity = pco != nullptr ? pco->iDComplexity : DC_TRIVIAL;
  if (complexity == DC_RECT) {
    MoveCursorY(devobj, 0, kMoveGraphics);
    RECTL s{}, d{};
    if (!ClipStretch(pco->rclBounds, *prclSrc, *prclDest, &s, &d)) return TRUE;
    if (NeedsEngineForNup(devobj, *prclDest, psoSrc, pco->rclBounds, s, d)) return engine();
    return SendImage(devobj, psoSrc, nullptr, FromRectangles(s, d), pco, pxlo, nullptr);
  }
  const ImageGeometry g = FromRectangles(*prclSrc, *prclDest);
  if (complexity == DC_COMPLEX) {
    PrepareImage(devobj, psoSrc->iBitmapFormat, kXorRop);
    const RECTL& bounds = pco->rclBounds;
    const bool largerThanClip = g.sourceSize.cx > bounds.right - bounds.left &&
                                g.sourceSize.cy > bounds.bottom - bounds.top;
    if ((DevmodeInt32<devmode::kRenderFlags>(devobj->pOEMDM) & kEngineOnlyFlag) != 0 ||
        g.destinationOrigin.x < 0 || largerThanClip) {
      return engine();
    }
    // Both transfers go where the call asked; the fill keeps the image inside the region.
    if (!SendImage(devobj, psoSrc, nullptr, g, nullptr, pxlo, nullptr)) return FALSE;
    FillClipRegion(devobj, pco, *prclDest);
    PrepareImage(devobj, psoSrc->iBitmapFormat, kXorRop);
    const bool sent = SendImage(devobj, psoSrc, nullptr, g, nullptr, pxlo, nullptr);
    ResetInputWindow(devobj, false);
    return sent ? TRUE : FALSE;
  }
  MoveCursorY(devobj, 0, kMoveGraphics);
  return SendImage(devobj, psoSrc, nullptr, g, pco, pxlo, nullptr) ? TRUE : FALSE;
}

BOOL StretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUST* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                   DWORD rop4) noexcept {
  DEVOBJ* devobj = TransferDevice(psoDest, psoSrc);
  if (!VectorPage(devobj)) {
    return PassToHost<kHookStretchBltROP, PFN_DrvStretchBltROP>(
        devobj, FALSE, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
        pptlMask, iMode, pbo, rop4);
  }
  if (psoMask != nullptr || (prclDest != nullptr && Mirrored(*prclDest))) {
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                            pptlMask, iMode, pbo, rop4);
  }
  ImageGeometry g{};
  // A missing surface or rectangle is refused with ERROR_INVALID_DATA.
  if (!StretchGeometry(psoDest, psoSrc, prclDest, prclSrc, &g)) return FALSE;
  // An operation that leaves the source out is a fill of the destination with the brush.
  if (!UsesSource(static_cast<ROP4>(rop4))) {
    const RECTL target{
        std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
        std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
    return FillRectangle(devobj, target, pco, static_cast<ROP4>(rop4), pbo, nullptr);
  }
  if (CombinesSourceAndPattern(pbo, static_cast<ROP4>(rop4))) return Refuse();
  pbo = ImageBrush(pbo, static_cast<ROP4>(rop4));
  PrepareImage(devobj, psoSrc->iBitmapFormat, static_cast<ROP4>(rop4));
  const BYTE complexity = pco != nullptr ? pco->iDComplexity : DC_TRIVIAL;
  if (complexity == DC_RECT && (rop4 & 0xFF) == kMaskedCopyRop) {
    return MaskedImage(devobj, psoSrc, pco, pxlo, prclSrc, prclDest, pbo) ? TRUE : FALSE;
  }
  if (complexity == DC_COMPLEX) {
    return EngStretchBltROP(psoDest, psoSrc, nullptr, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                            pptlMask, iMode, pbo, rop4);
  }
  MoveCursorY(devobj, 0, kMoveGraphics);
  return SendImage(devobj, psoSrc, pbo, g, pco, pxlo, nullptr) ? TRUE : FALSE;
}

BOOL PlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
            COLORADJUST* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
            ULONG iMode) noexcept {
  DEVOBJ* devobj = TransferDevice(psoTrg, psoSrc);
  if (!VectorPage(devobj)) {
    return PassToHost<kHookPlgBlt, PFN_DrvPlgBlt>(devobj, FALSE, psoTrg, psoSrc, psoMsk, pco, pxlo,
                                                  pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
  }
  // On a vector page the engine is given HALFTONE in place of the caller's iMode; the host branch
  // above keeps iMode.
  return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl,
                   HALFTONE);
}

BOOL TransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                    RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) noexcept {
  DEVOBJ* devobj = TransferDevice(psoDst, psoSrc);
  if (!VectorPage(devobj)) {
    return PassToHost<kHookTransparentBlt, PFN_DrvTransparentBlt>(
        devobj, FALSE, psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
  }
  return EngTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
}

}  // namespace vq
