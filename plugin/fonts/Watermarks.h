// Watermarks: which logical pages of an N-up sheet carry one, and the two ways to draw it (a
// VQ-GL/2 label in a downloaded TrueType soft font, or placed glyph bitmaps), with what both
// share: the size, the screen font, the shading pattern and its undoing.
//
// Both drawings write their own bytes, PCL and VQ-GL/2 alike, and always leave the printer in
// PCL.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/RenderPdev.h"
#include "gdi/fonts.h"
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

// The document's own scaling factor v (scalePercent), 1 while the watermark follows a resize
// onto other paper instead.
float WatermarkScale(const void* privateDevmode) noexcept;

// The watermark's size in points on a sheet of `pages` logical pages: the devmode's size,
// shrunk for the logical page's share of the sheet and scaled with the document.
float WatermarkFontSize(const RenderPdev* pdev, const void* privateDevmode, int pages) noexcept;

// The watermark's font, selected into a DC of the screen for as long as the holder lives.
class WatermarkFont {
 public:
  WatermarkFont() = default;
  ~WatermarkFont();
  WatermarkFont(const WatermarkFont&) = delete;
  WatermarkFont& operator=(const WatermarkFont&) = delete;

  HDC dc() const { return dc_; }
  LONG weight() const { return weight_; }
  // Deselects and frees the font and releases the DC.
  void Release() noexcept;

 private:
  friend bool CreateWatermarkFont(const void*, const DEVMODEW*, float, LONG,
                                  WatermarkFont*) noexcept;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  LONG weight_ = FW_NORMAL;
};

// The LOGFONTW of the watermark for `sizePoints` at the public devmode's resolution, turned by
// `escapement` tenths of a degree. False when the height in pixels does not fit a font height
// (a 16-bit value): such a size has no font to print with.
bool WatermarkLogFont(const void* privateDevmode, const DEVMODEW* publicDevmode, float sizePoints,
                      LONG escapement, LOGFONTW* font) noexcept;

// Creates the watermark's font and selects it into a screen DC held by `out`. False, holding
// nothing, when the size has no font or the font services refuse.
bool CreateWatermarkFont(const void* privateDevmode, const DEVMODEW* publicDevmode,
                         float sizePoints, LONG escapement, WatermarkFont* out) noexcept;

// Defines pattern 1 as the watermark's shading: a monochrome pattern of the shade, or in colour
// a two-entry palette of the watermark colour and white (the page's palette pushed, for
// EndWatermark to pop) with a colour pattern of the shade.
bool SendWatermarkShade(PDEVOBJ devobj, const void* privateDevmode) noexcept;

// Monochrome output: pattern 1 back to solid black and selected, so that what follows the
// watermark on the page does not print through the shading.
bool RestoreSolidPattern(PDEVOBJ devobj) noexcept;

// Ends a watermark drawing in PCL with the state a page's setup expects: in monochrome the
// solid pattern 1, in colour the page's own palette back from the stack, then solid black and
// the source-copy operation, and the picture frame back at the origin when the drawing moved
// it to the host's cursor origin. Without the devmode (no shading was sent) only the anchor.
void EndWatermark(PDEVOBJ devobj, const void* privateDevmode, bool anchorMoved) noexcept;

// Whether a watermark of `sizePoints` can print with the devmode's font name; when it cannot,
// the trace says why.
bool WatermarkCanPrint(const void* privateDevmode, float sizePoints) noexcept;

// Whether logical page `index` gets a half turn: a single-page layout printed on long-edge
// duplex turns every other back page, which ones by flipOddBackPages.
bool WatermarkPageTurns(const RenderPdev* pdev, const void* privateDevmode,
                        const DEVMODEW* publicDevmode, int index) noexcept;

// The direction of the label's baseline on logical page `index` of a sheet of `pages`: cos and
// sin of its angle, turned for the page's orientation and the half turn.
struct LabelDirection {
  double run;
  double rise;
};
LabelDirection WatermarkLabelDirection(const RenderPdev* pdev, const void* privateDevmode,
                                       const DEVMODEW* publicDevmode, int pages,
                                       int index) noexcept;

// The angle in degrees at which the glyph bitmaps of logical page `index` run; 0 without the
// public devmode.
float BitmapWatermarkAngle(PDEVOBJ devobj, const RenderPdev* pdev, const void* privateDevmode,
                           int pages, int index) noexcept;

// The font ID of the label's soft font. The bitmap font of cache slot k is this + k, its second
// font (for the characters after the 223rd) that + kBitmapFontCacheSize.
inline constexpr std::uint32_t kWatermarkFontId = 16385;

// Draws the watermark of logical page `index` as a VQ-GL/2 label. A font that cannot be had,
// is too large or does not download is drawn as glyph bitmaps instead.
void DrawLabelWatermark(PDEVOBJ devobj, RenderPdev* pdev, const void* privateDevmode,
                        int index) noexcept;
// Draws the watermark of logical page `index` as glyph bitmaps.
void DrawBitmapWatermark(PDEVOBJ devobj, RenderPdev* pdev, const void* privateDevmode,
                         int index) noexcept;

namespace watermark_detail {
// Writes one printf-formatted command (at most `kCommandBytes` - 1 bytes) as PCL bytes.
inline constexpr int kCommandBytes = 1000;
bool Send(PDEVOBJ devobj, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
bool SendBytes(PDEVOBJ devobj, const void* bytes, std::size_t count) noexcept;
// Writes "watermark: " and the printf-formatted text to the machine's debug output.
void Note(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
// The host's cursor origin, 0 for a coordinate it does not answer.
POINTL CursorOrigin(PDEVOBJ devobj) noexcept;
// The printer's raster resolution for the devmode's maxResolution setting.
int MaxResolution(const void* privateDevmode) noexcept;
// The public devmode's resolutions, 600 for one that is not positive (y follows x).
int XResolution(const DEVMODEW* publicDevmode) noexcept;
int YResolution(const DEVMODEW* publicDevmode) noexcept;
// Whether the user interface reads right to left (Arabic, Hebrew).
bool RightToLeftUi() noexcept;
// The sheet's layout comes from the print processor: positions made from it are reckoned wide
// and held to the 32 bits a coordinate has, so that an absurd layout puts the watermark at an
// edge rather than overflowing.
inline std::int32_t ClampCoordinate(double value) noexcept {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}
// The middle between two coordinates, rounded toward the first.
inline std::int32_t Middle(std::int64_t from, std::int64_t to) noexcept {
  return ClampCoordinate(static_cast<double>(from + (to - from) / 2));
}
}  // namespace watermark_detail

}  // namespace vq
