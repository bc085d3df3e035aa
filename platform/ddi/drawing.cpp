// The engine's link to the driver (its hook table and device surface), the observer of the
// engine's trace lines, and the engine's own drawing entry points.
//
// Each drawing entry point reports itself; the transfers, blends and shadings are then broken
// into simpler calls that go back through the driver's hooks (decompose.cpp).
#include <mutex>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "ddi/decompose.h"
#include "ddi/internal.h"
#include "unidrv/printoem.h"

namespace vq::engine {
namespace {

// Keeps one process-wide record of the registered driver (a copy of its hook table, its device
// surface and the trace observer) behind a single mutex, and forwards the engine's drawing calls.
// A driver is registered first; code that breaks a drawing call down can then ask for the surface
// and find a hook by index. The Eng entry points hold no state: each sends its trace line, passes
// its arguments on and returns the result. The lock covers only reads and writes of the record, so
// it is never held while the observer runs or a drawing call is decomposed.
struct DriverLink {
  std::mutex lock;
  std::vector<DRVFN> hooks;
  SURFOBJ* surface = nullptr;
  EngineObserver observer;
};

// Allocated once and never freed, so the record can still be used while static objects are being
// destroyed at exit. The reference comes back unlocked; callers take the lock themselves.
DriverLink& Link() {
  static auto* link = new DriverLink;
  return *link;
}

void Report(const char* name) { Notify(std::string("engine ") + name); }

}  // namespace

// The lock protects only the reading of the pointer. The surface stays the registrant's, which
// must keep it alive while drawing may still use it.
SURFOBJ* DeviceSurface() {
  DriverLink& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  return link.surface;
}

// Works on a copy of the observer, so a call already under way can still reach the old observer
// just after SetEngineObserver has replaced it.
void Notify(const std::string& line) {
  EngineObserver observer;
  {
    DriverLink& link = Link();
    std::lock_guard<std::mutex> guard(link.lock);
    observer = link.observer;
  }
  // Called outside the lock, so that the observer may use the engine itself.
  if (observer) observer(line);
}

}  // namespace vq::engine

namespace vq {

// Replaces the whole registration rather than adding to it; a null table unregisters the driver
// and its surface.
VQ_EXPORT void RegisterDriverHooks(const DRVFN* functions, ULONG count, SURFOBJ* deviceSurface) {
  engine::DriverLink& link = engine::Link();
  std::lock_guard<std::mutex> guard(link.lock);
  link.hooks.clear();
  link.surface = nullptr;
  if (functions == nullptr) return;
  try {
    link.hooks.assign(functions, functions + count);
    // Set only after the table has been copied: if the copy throws, the surface is still null and
    // no surface is left without its hooks.
    link.surface = deviceSurface;
  } catch (...) {
    link.hooks.clear();
  }
}

// A linear search in which the first entry wins if an index occurs twice. Null means the driver
// does not hook that function, so callers must test the answer before casting and calling it.
VQ_EXPORT PFN FindDriverHook(ULONG index) {
  engine::DriverLink& link = engine::Link();
  std::lock_guard<std::mutex> guard(link.lock);
  for (const DRVFN& function : link.hooks) {
    if (function.iFunc == index) return function.pfn;
  }
  return nullptr;
}

// An empty observer switches tracing off, because Notify tests it before calling.
VQ_EXPORT void SetEngineObserver(EngineObserver observer) {
  engine::DriverLink& link = engine::Link();
  std::lock_guard<std::mutex> guard(link.lock);
  link.observer = std::move(observer);
}

// Each kind is counted separately, so the sum is exact only while no other thread creates or frees
// objects. Palettes are not included; LivePaletteCount reports them.
VQ_EXPORT size_t LiveEngineObjectCount() {
  return engine::LivePaths() + engine::LiveClips() + engine::LiveBrushes() + engine::LiveXlates() +
         engine::LiveTransforms() + engine::LiveBitmaps();
}

}  // namespace vq

VQ_EXPORT BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                         BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  // Reported before the work starts, so a call that then fails is still traced, as "engine
  // EngBitBlt".
  vq::engine::Report("EngBitBlt");
  return vq::engine::DecomposeBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask,
                                     pbo, pptlBrush, rop4);
}

VQ_EXPORT BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                             XLATEOBJ* pxlo, COLORADJUST*, POINTL*, RECTL* prclDest, RECTL* prclSrc,
                             POINTL* pptlMask, ULONG) {
  vq::engine::Report("EngStretchBlt");
  // 0xCCCC holds the source-copy code 0xCC in both its foreground and background byte, so the call
  // stays a plain copy with or without a mask.
  return vq::engine::DecomposeStretch(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc,
                                      pptlMask, false, nullptr, 0xCCCC);
}

VQ_EXPORT BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                XLATEOBJ* pxlo, COLORADJUST*, POINTL*, RECTL* prclDest,
                                RECTL* prclSrc, POINTL* pptlMask, ULONG, BRUSHOBJ* pbo,
                                DWORD rop4) {
  vq::engine::Report("EngStretchBltROP");
  return vq::engine::DecomposeStretch(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc,
                                      pptlMask, true, pbo, static_cast<ROP4>(rop4));
}

VQ_EXPORT BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, COLORADJUST*, POINTL*, POINTFIX* pptfx, RECTL* prcl,
                         POINTL* pptl, ULONG) {
  vq::engine::Report("EngPlgBlt");
  return vq::engine::DecomposePlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pptfx, prcl, pptl);
}

VQ_EXPORT BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG) {
  vq::engine::Report("EngTransparentBlt");
  return vq::engine::DecomposeTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc,
                                             iTransColor);
}

VQ_EXPORT BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  vq::engine::Report("EngAlphaBlend");
  return vq::engine::DecomposeAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

VQ_EXPORT BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ*, TRIVERTEX* pVertex,
                               ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL*,
                               ULONG ulMode) {
  vq::engine::Report("EngGradientFill");
  return vq::engine::DecomposeGradientFill(psoDest, pco, pVertex, nVertex, pMesh, nMesh,
                                           prclExtents, ulMode);
}
