/*
 * Takes the engine's drawing calls for a surface and decides, call by call, whether to draw in
 * VQ-GL/2, hand over to the host or let GDI break the call up. Each decision comes from the device
 * object, the plug-in's record and the private devmode behind the surface. On a vector page, path
 * strokes and fills are converted by sending pending setup, raster operation and clip window, then
 * paint and line settings, and the path last. The other calls are not converted, and leave vector
 * mode before someone else draws. The printer's current mode is shared state, so these steps
 * depend on their order.
 */
#include "vector/DrawingHooks.h"

#include "core/CallScope.h"
#include "core/HostPassThrough.h"
#include "core/PclOutput.h"
#include "ddi/engine.h"
#include "devicecmd/ColourTags.h"
#include "settings/FeatureQuery.h"
#include "settings/RenderDevmode.h"
#include "vector/Clipping.h"
#include "vector/LineAttributes.h"
#include "vector/PaintSpec.h"
#include "vector/PathWriter.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr WCHAR kGraphicsObject[] = u"Graphics";
// GradientFill compares the option chosen for this feature with the keyword below to pick between
// GDI and the host.
constexpr WCHAR kGraphicsModeFeature[] = u"GraphicsMode";
constexpr WCHAR kVectorGraphicsMode[] = u"VQGL2MODE";

// What a hook decides from: the device object with both of the plug-in's records.
struct Device {
  // Must stay declared before pdev: members are initialised in declaration order, and the
  // initialiser of pdev reads devobj.
  DEVOBJ* devobj;
  RenderPdev* pdev;
  explicit Device(SURFOBJ* surface) : devobj(DevobjOf(surface)), pdev(PdevOf(devobj)) {}
  bool Complete() const { return pdev != nullptr && devobj->pOEMDM != nullptr; }
  // Reads the devmode unchecked, so call it only once Complete() has returned true, as colour()
  // does by short-circuit.
  std::int32_t colorMode() const { return DevmodeInt32<devmode::kColorMode>(devobj->pOEMDM); }
  bool colour() const { return Complete() && colorMode() == kColorModeColour; }
  // A vector page is a colour job with vector graphics: only then are the document and page
  // setups armed, so only then may a hook draw in VQ-GL/2 (any other colour mode, also one
  // not filled in or stored out of range, is drawn by the host).
  bool VectorPage() const { return colour() && pdev->vectorEnabled != 0; }
};

// The answer to a call with no surface or device object to work on: FALSE with the last error set,
// without asking the host.
BOOL Refuse() {
  SetLastError(ERROR_INVALID_DATA);
  return FALSE;
}

bool IsRectClip(const CLIPOBJ* clip) { return clip != nullptr && clip->iDComplexity == DC_RECT; }

// The steps every converted path hook begins with.
bool BeginVectorGraphics(PDEVOBJ devobj, MIX mix, CLIPOBJ* clip) {
  SendColourTags(devobj, kGraphicsObject);
  // Must come before the raster operation and the window, which build on the state that the armed
  // document or page setup establishes.
  RunPendingVectorSetup(devobj);
  return SetRopFromMix(devobj, mix) && SetupClip(devobj, clip);
}

BOOL EndVectorGraphics(PDEVOBJ devobj, const CLIPOBJ* clip) {
  // A rectangular window never outlives its call.
  if (IsRectClip(clip)) ResetInputWindow(devobj, false);
  return TRUE;
}

BOOL StrokeAsVector(PDEVOBJ devobj, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                    BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
  PaintSpec stroke;
  // The chain stops at the first step that fails, so the path is not sent with a paint or line
  // setting that could not be made. The null last argument of DrawPath means there is no fill.
  if (!BeginVectorGraphics(devobj, mix, clip) ||
      !MakeStrokePaint(devobj, &stroke, brushOrigin, brush) ||
      !ApplyLineAttributes(devobj, line, transform) || !DrawPath(devobj, path, &stroke, nullptr)) {
    return FALSE;
  }
  return EndVectorGraphics(devobj, clip);
}

BOOL FillAsVector(PDEVOBJ devobj, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                  POINTL* brushOrigin, MIX mix, FLONG options) {
  // A rectangle under a complex clip is the clip region itself, inside the rectangle; any
  // other figure under one is left to the engine.
  RectangleFillSubstitute substitute;
  // For example, a path from (100,100) to (300,200) under a complex clip: path becomes the
  // region's outline and clip a DC_RECT of those corners, so filling the outline inside that
  // window marks just the part both share. The substitute owns both objects and so has to live
  // until the function returns.
  if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    if (!SubstituteRectangleFill(path, clip, &substitute)) return FALSE;
    path = substitute.outline();
    if (substitute.window() != nullptr) clip = substitute.window();
  }
  SendColourTags(devobj, kGraphicsObject);
  RunPendingVectorSetup(devobj);
  // After the substitution a clip is still complex only if the engine could not make the window.
  // Filling the outline then would paint the whole clip region, not just the rectangle's share of
  // it. A null clip is refused here too.
  if (clip == nullptr || clip->iDComplexity == DC_COMPLEX) return FALSE;
  PaintSpec fill;
  if (!SetRopFromMix(devobj, mix) || !SetupClip(devobj, clip) ||
      !MakeFillPaint(devobj, &fill, brushOrigin, brush, options, mix) ||
      !DrawPath(devobj, path, nullptr, &fill)) {
    return FALSE;
  }
  // After a substitution clip is the substitute's window, so the rectangle's window is reset here
  // as well.
  return EndVectorGraphics(devobj, clip);
}

BOOL StrokeAndFillAsVector(PDEVOBJ devobj, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                           BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                           POINTL* brushOrigin, MIX mix, FLONG options) {
  PaintSpec stroke;
  PaintSpec fill;
  // One mix sets the raster operation for outline and interior together, and a single DrawPath
  // call gets both paints. A complex clip is not substituted here; SetupClip keeps it for
  // DrawPath.
  if (!BeginVectorGraphics(devobj, mix, clip) ||
      !MakeStrokePaint(devobj, &stroke, brushOrigin, strokeBrush) ||
      !MakeFillPaint(devobj, &fill, brushOrigin, fillBrush, options, mix) ||
      !ApplyLineAttributes(devobj, line, transform) || !DrawPath(devobj, path, &stroke, &fill)) {
    return FALSE;
  }
  return EndVectorGraphics(devobj, clip);
}

}  // namespace

BOOL AlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                RECTL* prclSrc, BLENDOBJ* pBlendObj) noexcept {
  const Device device(psoDest);
  // Tests colour() and not VectorPage(), so a colour job without vector graphics also goes to the
  // engine.
  if (!device.colour()) {
    return PassToHost<kHookAlphaBlend, PFN_DrvAlphaBlend>(device.devobj, FALSE, psoDest, psoSrc,
                                                          pco, pxlo, prclDest, prclSrc, pBlendObj);
  }
  // The engine breaks a blend into bitmap transfers, which come back through the hooks.
  if (device.pdev->vectorEnabled != 0) EndVectorMode(device.devobj);
  return EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL GradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                  PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                  ULONG ulMode) noexcept {
  const Device device(psoDest);
  const auto toHost = [&] {
    return PassToHost<kHookGradientFill, PFN_DrvGradientFill>(device.devobj, FALSE, psoDest, pco,
                                                              pxlo, pVertex, nVertex, pMesh, nMesh,
                                                              prclExtents, pptlDitherOrg, ulMode);
  };
  // Has to precede the colour mode test, which reads the devmode through the device object.
  if (!device.Complete()) return toHost();
  const CallScope scope;
  if (device.colorMode() != kColorModeColour) return toHost();
  // Done before the option is known, because neither the host nor the engine may start drawing in
  // vector mode.
  if (device.pdev->vectorEnabled != 0) EndVectorMode(device.devobj);
  WCHAR option[kFeatureOptionUnits];
  // The buffer is filled only by a successful query; the short-circuit keeps KeywordIs from
  // reading it after a failed one.
  if (!QueryFeatureOption(device.devobj, kGraphicsModeFeature, option) ||
      !KeywordIs(option, kVectorGraphicsMode)) {
    return toHost();
  }
  return EngGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                         pptlDitherOrg, ulMode);
}

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) noexcept {
  const Device device(pso);
  if (device.devobj == nullptr) return Refuse();
  if (device.VectorPage()) {
    // The result goes straight back to the engine: a FALSE from the conversion is not followed by
    // a try at the host.
    return StrokeAsVector(device.devobj, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  }
  return PassToHost<kHookStrokePath, PFN_DrvStrokePath>(device.devobj, FALSE, pso, ppo, pco, pxo,
                                                        pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
              MIX mix, FLONG flOptions) noexcept {
  // Only a missing surface is refused here. A surface whose records are incomplete fails
  // VectorPage() and takes the host path below.
  if (pso == nullptr) return Refuse();
  const Device device(pso);
  if (device.VectorPage()) {
    return FillAsVector(device.devobj, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  }
  return PassToHost<kHookFillPath, PFN_DrvFillPath>(device.devobj, FALSE, pso, ppo, pco, pbo,
                                                    pptlBrushOrg, mix, flOptions);
}

BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                       FLONG flOptions) noexcept {
  const Device device(pso);
  if (device.devobj == nullptr) return Refuse();
  if (device.VectorPage()) {
    return StrokeAndFillAsVector(device.devobj, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                 pptlBrushOrg, mixFill, flOptions);
  }
  return PassToHost<kHookStrokeAndFillPath, PFN_DrvStrokeAndFillPath>(
      device.devobj, FALSE, pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
      mixFill, flOptions);
}

BOOL Paint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) noexcept {
  if (pso == nullptr) return Refuse();
  const Device device(pso);
  // Paint has no VQ-GL/2 form here, so even on a vector page the host draws it, after vector mode
  // has ended.
  if (device.VectorPage()) EndVectorMode(device.devobj);
  return PassToHost<kHookPaint, PFN_DrvPaint>(device.devobj, FALSE, pso, pco, pbo, pptlBrushOrg,
                                              mix);
}

BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
            RECTL* prclBounds, MIX mix) noexcept {
  const Device device(pso);
  // Single lines are left to the host as well; only whole paths are converted.
  if (device.VectorPage()) EndVectorMode(device.devobj);
  return PassToHost<kHookLineTo, PFN_DrvLineTo>(device.devobj, FALSE, pso, pco, pbo, x1, y1, x2, y2,
                                                prclBounds, mix);
}

}  // namespace vq
