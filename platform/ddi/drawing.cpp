// The engine's link to the driver (its hook table and device surface), the observer of the
// engine's trace lines, and the engine's own drawing entry points.
//
// The drawing entry points are the seam where the engine breaks a call into simpler ones that
// go back through the driver's hooks (FindDriverHook). For now each reports itself and answers
// TRUE; a decomposition replaces the `return TRUE` of its entry point.
#include <mutex>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "ddi/internal.h"
#include "unidrv/printoem.h"

namespace vq::engine {
namespace {

struct DriverLink {
  std::mutex lock;
  std::vector<DRVFN> hooks;
  SURFOBJ* surface = nullptr;
  EngineObserver observer;
};

DriverLink& Link() {
  static auto* link = new DriverLink;
  return *link;
}

BOOL Report(const char* name) {
  Notify(std::string("engine ") + name);
  return TRUE;
}

}  // namespace

SURFOBJ* DeviceSurface() {
  DriverLink& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  return link.surface;
}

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

VQ_EXPORT void RegisterDriverHooks(const DRVFN* functions, ULONG count, SURFOBJ* deviceSurface) {
  engine::DriverLink& link = engine::Link();
  std::lock_guard<std::mutex> guard(link.lock);
  link.hooks.clear();
  link.surface = nullptr;
  if (functions == nullptr) return;
  try {
    link.hooks.assign(functions, functions + count);
    link.surface = deviceSurface;
  } catch (...) {
    link.hooks.clear();
  }
}

VQ_EXPORT PFN FindDriverHook(ULONG index) {
  engine::DriverLink& link = engine::Link();
  std::lock_guard<std::mutex> guard(link.lock);
  for (const DRVFN& function : link.hooks) {
    if (function.iFunc == index) return function.pfn;
  }
  return nullptr;
}

VQ_EXPORT void SetEngineObserver(EngineObserver observer) {
  engine::DriverLink& link = engine::Link();
  std::lock_guard<std::mutex> guard(link.lock);
  link.observer = std::move(observer);
}

VQ_EXPORT size_t LiveEngineObjectCount() {
  return engine::LivePaths() + engine::LiveClips() + engine::LiveBrushes() + engine::LiveXlates() +
         engine::LiveTransforms() + engine::LiveBitmaps();
}

}  // namespace vq

VQ_EXPORT BOOL EngBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                         POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
  return vq::engine::Report("EngBitBlt");
}

VQ_EXPORT BOOL EngCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return vq::engine::Report("EngCopyBits");
}

VQ_EXPORT BOOL EngStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUST*,
                             POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
  return vq::engine::Report("EngStretchBlt");
}

VQ_EXPORT BOOL EngStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUST*,
                                POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return vq::engine::Report("EngStretchBltROP");
}

VQ_EXPORT BOOL EngPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUST*, POINTL*,
                         POINTFIX*, RECTL*, POINTL*, ULONG) {
  return vq::engine::Report("EngPlgBlt");
}

VQ_EXPORT BOOL EngTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                                 ULONG) {
  return vq::engine::Report("EngTransparentBlt");
}

VQ_EXPORT BOOL EngAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  return vq::engine::Report("EngAlphaBlend");
}

VQ_EXPORT BOOL EngGradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG,
                               RECTL*, POINTL*, ULONG) {
  return vq::engine::Report("EngGradientFill");
}

VQ_EXPORT BOOL EngStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                             LINEATTRS*, MIX) {
  return vq::engine::Report("EngStrokePath");
}

VQ_EXPORT BOOL EngFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return vq::engine::Report("EngFillPath");
}

VQ_EXPORT BOOL EngStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                    BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return vq::engine::Report("EngStrokeAndFillPath");
}

VQ_EXPORT BOOL EngPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return vq::engine::Report("EngPaint");
}

VQ_EXPORT BOOL EngLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  return vq::engine::Report("EngLineTo");
}

VQ_EXPORT BOOL EngTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                          BRUSHOBJ*, POINTL*, MIX) {
  return vq::engine::Report("EngTextOut");
}
