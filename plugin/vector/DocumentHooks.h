// The document, page, band and escape hooks, and colour dithering. They frame the drawing
// calls around the host's own implementation of each: they learn the job's identity and data
// type, arm the vector setup of every document and page, forget the printer state at the end
// of a page, draw the watermarks of the sheet's logical pages, end every page with a form feed
// of their own, and answer the escapes.
#pragma once

#include "core/RenderPdev.h"
#include "ddi/driverfns.h"
#include "fonts/Watermarks.h"

namespace vq {

ULONG DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) noexcept;
BOOL StartPage(SURFOBJ* pso) noexcept;
BOOL SendPage(SURFOBJ* pso) noexcept;
// The private escapes answer 1 when done and kEscapeError (-1) for an input or output buffer
// too small for their record, writing nothing; escapes the plug-in does not answer itself go
// to the host, and answer 0, "not supported", when it cannot ask the host.
ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) noexcept;
BOOL StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) noexcept;
BOOL EndDoc(SURFOBJ* pso, FLONG fl) noexcept;
BOOL NextBand(SURFOBJ* pso, POINTL* pptl) noexcept;
BOOL StartBanding(SURFOBJ* pso, POINTL* pptl) noexcept;

// The private escapes the settings user interface and the print processor send.
inline constexpr ULONG kEscapeSettingsSnapshot = 3880;
inline constexpr ULONG kEscapeGeometry = 3881;
inline constexpr ULONG kEscapeManualDuplex = 3882;
inline constexpr ULONG kEscapeWatermarkLayout = 3883;
inline constexpr ULONG kEscapeJobStorage = 3900;

// The watermark layout of one sheet (escape 3883).
inline constexpr size_t kWatermarkLayoutSize = 436;

// The two ways to draw the watermark of one logical page.
struct WatermarkDrawings {
  void (*label)(PDEVOBJ, RenderPdev*, const void*, int) = DrawLabelWatermark;
  void (*bitmap)(PDEVOBJ, RenderPdev*, const void*, int) = DrawBitmapWatermark;
};

// With watermarks on, draws the watermark of every one of the sheet's first `pages` logical
// pages that carries one, then forgets the sheet's layout.
void DrawSheetWatermarks(PDEVOBJ devobj, int pages,
                         const WatermarkDrawings& drawings = {}) noexcept;

}  // namespace vq
