/*
 * Works out whether a logical page gets a watermark, its size, font and angle, and sends the PCL
 * that sets up its shade and later undoes it. Settings come from the private devmode, page and
 * sheet geometry from the RenderPdev; between calls only a WatermarkFont keeps state, its GDI
 * handles. WatermarkFontSize and the angle functions take a page count of the kind
 * EffectivePagesPerSheet answers, and the size in points then goes into CreateWatermarkFont.
 * SendWatermarkShade needs a later EndWatermark with the same private devmode, because the colour
 * branch pushes a palette that EndWatermark pops.
 */
#include "fonts/Watermarks.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/HostServices.h"
#include "core/PclOutput.h"
#include "settings/RenderDevmode.h"
#include "win32/modules.h"
#include "win32/system.h"

namespace vq {

// The setting is an index, not a count: 3 means 4 pages and 5 means 9, while 6 and 7 both mean 16.
// Any other value, 1 included, leaves one page, and so does a missing private devmode.
int EffectivePagesPerSheet(const RenderPdev* pdev, const void* privateDevmode,
                           const DEVMODEW* publicDevmode) noexcept {
  if (privateDevmode == nullptr) return 1;
  int pages = 1;
  switch (DevmodeInt32<devmode::kPagesPerSheetIndex>(privateDevmode)) {
    case 2:
      pages = 2;
      break;
    case 3:
      pages = 4;
      break;
    case 4:
      pages = 6;
      break;
    case 5:
      pages = 9;
      break;
    case 6:
    case 7:
      pages = 16;
      break;
    default:
      break;
  }
  // A single-page layout only spreads over a sheet when both sides are printed.
  const bool simplex = publicDevmode != nullptr && publicDevmode->dmDuplex == DMDUP_SIMPLEX;
  // Every condition has to hold before the count drops to 1. Without a public devmode `simplex` is
  // false and the count from the switch stands; a null pdev counts as no manual duplex in
  // progress.
  if (DevmodeInt32<devmode::kSinglePageLayout>(privateDevmode) != 0 && simplex &&
      DevmodeInt32<devmode::kManualDuplexSetting>(privateDevmode) == 0 &&
      (pdev == nullptr || pdev->manualDuplexActive == 0)) {
    pages = 1;
  }
  return pages;
}

bool WatermarkApplies(PDEVOBJ devobj, const RenderPdev* pdev, const void* privateDevmode,
                      int index) noexcept {
  if (devobj == nullptr || pdev == nullptr || privateDevmode == nullptr) return false;
  // The bounds are tested before the record is referenced below, so the array is never indexed
  // outside its kLogicalPageRecordCount entries.
  if (index < 0 || index >= kLogicalPageRecordCount) return false;
  if (DevmodeInt32<devmode::kWatermarkEnabled>(privateDevmode) != 1) return false;
  const LogicalPageRecord& page = pdev->logicalPageRecords[index];
  if (page.pageOrientation == 0 || pdev->jobDatatype != 1) return false;
  // A count or number from the print processor that reads as negative is out of range too.
  const auto pages = static_cast<std::uint32_t>(pdev->documentPageCount);
  // As unsigned, a page number of -1 becomes 4294967295 and fails against a count of 10, while
  // page 10 of 10 still passes. A count of 0 refuses every page.
  return pages != 0 && static_cast<std::uint32_t>(page.pageNumber) <= pages;
}

// One unit above 0x7F decides for the whole text. The scan stops at the first zero unit or after
// kTextUnits units, so text that fills its field without a terminator is not read past the field.
// Empty text gives false.
bool WatermarkTextNeedsBitmaps(const void* privateDevmode) noexcept {
  if (privateDevmode == nullptr) return false;
  const auto* text = static_cast<const std::uint8_t*>(privateDevmode) + devmode::kWatermarkText;
  for (size_t i = 0; i < devmode::kTextUnits; ++i) {
    const std::uint16_t unit = devmode_bytes::Load16(text + 2 * i);
    if (unit == 0) break;
    if (unit > 0x7F) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Size and font.

namespace {

// Both settings must be on. The answer picks which percentage applies: kResizePercent when true,
// kScalePercent when false.
bool FollowsResize(const void* dm) {
  return DevmodeInt32<devmode::kResizeToOtherPaper>(dm) != 0 &&
         DevmodeInt32<devmode::kWatermarkFollowsResize>(dm) != 0;
}

// The share of one sheet side that a logical page's watermark gets, less the correction.
float SheetFactor(std::int32_t layout, std::int32_t sheet, int pages, float correction) {
  // A sheet of no size says nothing about the share; the size stays as it is.
  if (sheet == 0) return 1.0f;
  // Each side shrinks by the square root of the page count, so the area shrinks by the count
  // itself; the part of the sheet the layout leaves over is not shrunk. With layout 4800, sheet
  // 5000, 4 pages and correction 0.04: (2400 + 200) / 5000 - 0.04 = 0.48.
  const float root = std::sqrt(static_cast<float>(pages));
  // The layout comes from the print processor: the difference is taken wide.
  return (static_cast<float>(layout) / root + static_cast<float>(std::int64_t{sheet} - layout)) /
             static_cast<float>(sheet) -
         correction;
}

}  // namespace

// Answers 1 while the watermark follows the resize, so that WatermarkFontSize does not apply the
// scale on top of the resize percentage. Otherwise a stored 75 gives 0.75.
float WatermarkScale(const void* privateDevmode) noexcept {
  if (privateDevmode == nullptr || FollowsResize(privateDevmode)) return 1.0f;
  return static_cast<float>(DevmodeInt32<devmode::kScalePercent>(privateDevmode)) * 0.01f;
}

// Starts from the stored point size, shrinks it for several pages on a sheet, then applies either
// the scale or the resize percentage; at least one of the two is 1 on every call. A missing
// private devmode gives 0, a size that WatermarkCanPrint refuses.
float WatermarkFontSize(const RenderPdev* pdev, const void* privateDevmode, int pages) noexcept {
  if (privateDevmode == nullptr) return 0.0f;
  const float resize =
      FollowsResize(privateDevmode)
          ? static_cast<float>(DevmodeInt16<devmode::kResizePercent>(privateDevmode)) * 0.01f
          : 1.0f;
  const float scale = WatermarkScale(privateDevmode);
  float correction = 0.0f;
  if (pages == 2 || pages == 6) correction = 0.085f;
  if (pages == 4 || pages == 9 || pages == 16) correction = 0.04f;
  float size = static_cast<float>(DevmodeInt32<devmode::kWatermarkFontSize>(privateDevmode));
  // Without a pdev there is no geometry to work from, so the size is left unshrunk even for
  // several pages.
  if (pages != 1 && pdev != nullptr) {
    const float fx = SheetFactor(pdev->layoutWidth, pdev->sheetWidth, pages, correction);
    const float fy = SheetFactor(pdev->layoutHeight, pdev->sheetHeight, pages, correction);
    // The mean of the two side factors keeps the letters in proportion. For 48 points with both
    // factors 0.46, the result is 48 * 0.92 * 0.5 = 22.08 points.
    size = size * (fx + fy) * 0.5f;
  }
  if (scale != 1.0f) size *= scale;
  if (resize != 1.0f) size *= resize;
  return size;
}

WatermarkFont::~WatermarkFont() { Release(); }

// The order matters: GDI does not delete a font that is still selected into a device context, so
// the previous font goes back first, then the context is released, then the font deleted. Clearing
// the handles makes a second call harmless, which the destructor and CreateWatermarkFont rely on.
void WatermarkFont::Release() noexcept {
  if (dc_ != nullptr) {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    ReleaseDC(nullptr, dc_);
  }
  if (font_ != nullptr) DeleteObject(font_);
  dc_ = nullptr;
  font_ = nullptr;
  previous_ = nullptr;
}

namespace {

constexpr BYTE kOutPrecisionTrueType = 4;
constexpr BYTE kPitchAndFamily = 23;
constexpr LONG kMaxFontHeight = 0x7FFF;

BYTE WatermarkCharSet() {
  const LANGID language = GetUserDefaultLangID();
  if (language == 0) return DEFAULT_CHARSET;
  switch (PRIMARYLANGID(language)) {
    case 0x1E:
      return 222;  // Thai
    case 0x11:
      return 128;  // Japanese
    default:
      return DEFAULT_CHARSET;
  }
}

}  // namespace

// Builds the description without creating any GDI object. `font` is written only after the
// arguments and the height have passed, so a refusal leaves the caller's structure as it was.
bool WatermarkLogFont(const void* privateDevmode, const DEVMODEW* publicDevmode, float sizePoints,
                      LONG escapement, LOGFONTW* font) noexcept {
  if (privateDevmode == nullptr || publicDevmode == nullptr || font == nullptr) return false;
  // The height is handed on as a 16-bit value; one that does not fit would name a font of some
  // unrelated size, so it has no font at all.
  const double pixels = std::trunc(static_cast<double>(publicDevmode->dmPrintQuality) *
                                   static_cast<double>(sizePoints)) /
                        72.0;
  // Written as a negated comparison so that a NaN size is refused too. A negative dmPrintQuality,
  // which Windows uses for its named qualities, gives a negative height for a positive size and is
  // refused here as well.
  if (!(pixels >= 0.0) || pixels > kMaxFontHeight) return false;
  *font = LOGFONTW{};
  // A negative lfHeight asks GDI for the character height rather than the cell height. At 600 dots
  // per inch, 48 points give 28800 / 72 = 400, stored as -400.
  font->lfHeight = -static_cast<LONG>(std::trunc(pixels));
  font->lfEscapement = escapement;
  // Kept equal to the escapement, as GDI expects in its compatible graphics mode; both are in
  // tenths of a degree.
  font->lfOrientation = escapement;
  const std::int32_t style = DevmodeInt32<devmode::kWatermarkStyle>(privateDevmode);
  // The style is a number from 0 to 3: 1 is bold, 2 italic, 3 both. Any other value gives the
  // regular upright face.
  font->lfWeight = style == 1 || style == 3 ? FW_BOLD : FW_NORMAL;
  font->lfItalic = style == 2 || style == 3 ? 1 : 0;
  font->lfCharSet = WatermarkCharSet();
  font->lfOutPrecision = kOutPrecisionTrueType;
  font->lfPitchAndFamily = kPitchAndFamily;
  const auto* name = static_cast<const std::uint8_t*>(privateDevmode) + devmode::kWatermarkFontName;
  for (int i = 0; i < LF_FACESIZE; ++i) {
    font->lfFaceName[i] = devmode_bytes::Load16(name + 2 * i);
  }
  return true;
}

// On success `out` owns both the font and a screen device context with that font selected, ready
// for measuring or reading the font. On failure it holds neither.
bool CreateWatermarkFont(const void* privateDevmode, const DEVMODEW* publicDevmode,
                         float sizePoints, LONG escapement, WatermarkFont* out) noexcept {
  if (out == nullptr) return false;
  // Whatever `out` held from an earlier call is freed first; otherwise the assignments below would
  // overwrite the handles and leak them.
  out->Release();
  LOGFONTW description;
  if (!WatermarkLogFont(privateDevmode, publicDevmode, sizePoints, escapement, &description)) {
    return false;
  }
  out->font_ = CreateFontIndirectW(&description);
  if (out->font_ == nullptr) return false;
  out->weight_ = description.lfWeight;
  out->dc_ = GetDC(nullptr);
  if (out->dc_ != nullptr) out->previous_ = SelectObject(out->dc_, out->font_);
  // A context without the font selected is of no use, so a failed selection is treated like a
  // missing context. Release copes with the half-built state because it tests each handle.
  if (out->dc_ == nullptr || out->previous_ == nullptr) {
    out->Release();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Shading.

namespace {

constexpr int kShades = 8;
constexpr int kShadeBytes = 32;

// 16 x 16 pixels, rows of two bytes, by watermarkShade (0 lightest).
constexpr std::uint8_t kMonochromeShades[kShades][kShadeBytes] = {
    {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
     0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
     0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01},
    {0x06, 0x06, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x40,
     0x00, 0x00, 0x00, 0x06, 0x06, 0x06, 0x06, 0x00, 0x00, 0x00, 0x00,
     0x60, 0x60, 0x60, 0x60, 0x40, 0x40, 0x00, 0x00, 0x06, 0x06},
    {0x0e, 0x0e, 0x06, 0x06, 0x40, 0x00, 0xe0, 0xe0, 0xe0, 0xe0, 0x60,
     0x60, 0x00, 0x00, 0x0e, 0x0e, 0x0e, 0x0e, 0x06, 0x06, 0x00, 0x40,
     0xe0, 0xe0, 0xe0, 0xe0, 0x60, 0x60, 0x00, 0x00, 0x0e, 0x0e},
    {0x0f, 0x0f, 0x06, 0x0e, 0x60, 0x60, 0xf0, 0xf0, 0xf0, 0xf0, 0xe0,
     0xe0, 0x06, 0x06, 0x0f, 0x0f, 0x0f, 0x0f, 0x0e, 0x0e, 0x60, 0x60,
     0xf0, 0xf0, 0xf0, 0xf0, 0xe0, 0xe0, 0x06, 0x06, 0x0f, 0x0f},
    {0x0f, 0x0f, 0x1f, 0x1f, 0xf1, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf1,
     0xf1, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x1f, 0x1f, 0xf0, 0xf0,
     0xf0, 0xf0, 0xf0, 0xf0, 0xf1, 0xf1, 0x0f, 0x0f, 0x0f, 0x0f},
    {0x0f, 0x0f, 0x9f, 0x9f, 0xf9, 0xf9, 0xf1, 0xf1, 0xf0, 0xf0, 0xf9,
     0xf9, 0x9f, 0x9f, 0x1f, 0x0f, 0x0f, 0x0f, 0x9f, 0x9f, 0xf9, 0xf9,
     0xf1, 0xf1, 0xf0, 0xf0, 0xf9, 0xf9, 0x9f, 0x9f, 0x0f, 0x0f},
    {0x1f, 0x1f, 0x9f, 0x9f, 0xff, 0xff, 0xf9, 0xf1, 0xf1, 0xf1, 0xf9,
     0xf9, 0xff, 0xff, 0x1f, 0x1f, 0x1f, 0x1f, 0x9f, 0x9f, 0xff, 0xff,
     0xf1, 0xf1, 0xf9, 0xf1, 0xf1, 0xf9, 0xff, 0xff, 0x1f, 0x1f},
    {0x9f, 0x9f, 0xff, 0xff, 0xff, 0xff, 0xf9, 0xf9, 0xfb, 0xf9, 0xff,
     0xff, 0xff, 0xff, 0x9f, 0x9f, 0x9f, 0x9f, 0xff, 0xff, 0xff, 0xff,
     0xf9, 0xf9, 0xfb, 0xfb, 0xff, 0xff, 0xff, 0xff, 0x9f, 0x9f},
};

// The same shades for colour output, where a set bit selects white (palette entry 1).
constexpr std::uint8_t kColourShades[kShades][kShadeBytes] = {
    {0xfb, 0xfb, 0xff, 0xff, 0xff, 0xff, 0x9f, 0x9f, 0x9f, 0x9f, 0xff,
     0xff, 0xff, 0xff, 0xf9, 0xf9, 0xfb, 0xfb, 0xff, 0xff, 0xff, 0xff,
     0x9f, 0x9f, 0x9f, 0x9f, 0xff, 0xff, 0xff, 0xff, 0xf9, 0xf9},
    {0xf9, 0xf9, 0xff, 0xff, 0xff, 0xff, 0x9f, 0x9f, 0x9f, 0x9f, 0xbf,
     0xff, 0xff, 0xff, 0xf9, 0xf9, 0xf9, 0xf9, 0xff, 0xff, 0xff, 0xff,
     0x9f, 0x9f, 0x9f, 0x9f, 0xbf, 0xbf, 0xff, 0xff, 0xf9, 0xf9},
    {0xf1, 0xf1, 0xf9, 0xf9, 0xbf, 0xff, 0x1f, 0x1f, 0x1f, 0x1f, 0x9f,
     0x9f, 0xff, 0xff, 0xf1, 0xf1, 0xf1, 0xf1, 0xf9, 0xf9, 0xff, 0xbf,
     0x1f, 0x1f, 0x1f, 0x1f, 0x9f, 0x9f, 0xff, 0xff, 0xf1, 0xf1},
    {0xf0, 0xf0, 0xf9, 0xf1, 0x9f, 0x9f, 0x0f, 0x0f, 0x0f, 0x0f, 0x1f,
     0x1f, 0xf9, 0xf9, 0xf0, 0xf0, 0xf0, 0xf0, 0xf1, 0xf1, 0x9f, 0x9f,
     0x0f, 0x0f, 0x0f, 0x0f, 0x1f, 0x1f, 0xf9, 0xf9, 0xf0, 0xf0},
    {0xf0, 0xf0, 0xe0, 0xe0, 0x0e, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0e,
     0x0e, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xe0, 0xe0, 0x0f, 0x0f,
     0x0f, 0x0f, 0x0f, 0x0f, 0x0e, 0x0e, 0xf0, 0xf0, 0xf0, 0xf0},
    {0xf0, 0xf0, 0x60, 0x60, 0x06, 0x06, 0x0e, 0x0e, 0x0f, 0x0f, 0x06,
     0x06, 0x60, 0x60, 0xe0, 0xf0, 0xf0, 0xf0, 0x60, 0x60, 0x06, 0x06,
     0x0e, 0x0e, 0x0f, 0x0f, 0x06, 0x06, 0x60, 0x60, 0xf0, 0xf0},
    {0xe0, 0xe0, 0x60, 0x60, 0x00, 0x00, 0x06, 0x0e, 0x0e, 0x0e, 0x06,
     0x06, 0x00, 0x00, 0xe0, 0xe0, 0xe0, 0xe0, 0x60, 0x60, 0x00, 0x00,
     0x0e, 0x06, 0x0e, 0x0e, 0x06, 0x06, 0x00, 0x00, 0xe0, 0xe0},
    {0x60, 0x60, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x04, 0x06, 0x00,
     0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x00,
     0x06, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60},
};

// Pattern headers: format, continuation, bits per pixel, reserved, height and width (16-bit).
constexpr std::uint8_t kMonochromePatternHeader[8] = {0x14, 0x00, 0x01, 0x00,
                                                      0x00, 0x10, 0x00, 0x10};
constexpr std::uint8_t kColourPatternHeader[8] = {0x01, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x10};
constexpr std::uint8_t kSolidPatternHeader[8] = {0x14, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x08};
constexpr int kMonochromePatternBytes = 8 + 4 + kShadeBytes;
constexpr int kColourPatternBytes = 8 + kShadeBytes;
constexpr int kSolidPatternBytes = 8 + 4 + 8;
// These sizes are also spelled out as digits in the download commands (44W, 40W and 20W). The
// printer takes exactly that many bytes as pattern data, so a change to a layout has to change its
// command string too.
static_assert(kMonochromePatternBytes == 44 && kColourPatternBytes == 40 &&
              kSolidPatternBytes == 20);

constexpr char kMonochromePatternCommand[] = "\x1b*c1G\x1b*c44W";
constexpr char kColourPatternCommand[] = "\x1b*c1G\x1b*c40W";
constexpr char kPaletteEntryCommand[] = "\x1b*v%da%db%dc%dI";
// The page's palette is kept on the stack while the watermark prints with its own: two RGB
// entries, indexed by plane, one bit an index, eight bits a primary.
constexpr char kPushPalette[] = "\x1b*p0P";
constexpr char kPopPalette[] = "\x1b*p1P";
// Holds zero bytes within its six data bytes, so it has to be sent by its array size; a string
// length would stop at the first of them.
constexpr char kTwoEntryPalette[] = "\x1b*v6W\x00\x00\x01\x08\x08\x08";
// What every page starts with: solid black, the source copied, the picture frame at the origin.
constexpr char kPageDefaults[] = "\x1b*v0T\x1b*l252O";
// The cursor is moved to 0,0 first because the last command places the picture frame anchor at the
// cursor.
constexpr char kAnchorAtOrigin[] = "\x1b*p0X\x1b*p0Y\x1b*c0T";
constexpr char kDeletePatternCommand[] = "\x1b*c1Q";
constexpr char kSolidPatternCommand[] = "\x1b*c1G\x1b*c20W";
constexpr char kSelectPatternCommand[] = "\x1b*c1G\x1b*v4T";

struct Rgb {
  int r, g, b;
};

// By watermarkColour; anything else is black.
constexpr Rgb kWatermarkColours[] = {{0, 0, 0},     {255, 0, 0}, {255, 255, 0}, {0, 255, 0},
                                     {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};

// Writes x then y as 16-bit big-endian numbers into four bytes at `at`: 600 becomes 0x02 0x58.
// Without a public devmode all four bytes are 0. Only the layouts with format 0x14 have these
// bytes; the colour pattern goes straight from header to pixels.
void PutResolutions(std::uint8_t* at, const DEVMODEW* publicDevmode) {
  const auto x =
      static_cast<std::uint16_t>(publicDevmode != nullptr ? publicDevmode->dmPrintQuality : 0);
  const auto y =
      static_cast<std::uint16_t>(publicDevmode != nullptr ? publicDevmode->dmYResolution : 0);
  at[0] = static_cast<std::uint8_t>(x >> 8);
  at[1] = static_cast<std::uint8_t>(x);
  at[2] = static_cast<std::uint8_t>(y >> 8);
  at[3] = static_cast<std::uint8_t>(y);
}

// Chooses between two different printer states, a redefined pattern or a pushed palette.
// SendWatermarkShade and EndWatermark both ask it, and they must get the same answer for the
// undoing to match the setup.
bool Monochrome(const void* dm) {
  return DevmodeInt32<devmode::kColorMode>(dm) == kColorModeMonochrome;
}

}  // namespace

// Downloads the shade as pattern 1 but does not select it. The sends are chained, so the first
// failure skips the rest and answers false.
bool SendWatermarkShade(PDEVOBJ devobj, const void* privateDevmode) noexcept {
  using watermark_detail::Send;
  using watermark_detail::SendBytes;
  if (devobj == nullptr || privateDevmode == nullptr) return false;
  std::int32_t shade = DevmodeInt32<devmode::kWatermarkShade>(privateDevmode);
  // The setting comes from a stored record: a shade outside the table is the nearest one.
  if (shade < 0) shade = 0;
  if (shade >= kShades) shade = kShades - 1;
  if (Monochrome(privateDevmode)) {
    std::uint8_t pattern[kMonochromePatternBytes];
    std::copy(std::begin(kMonochromePatternHeader), std::end(kMonochromePatternHeader), pattern);
    PutResolutions(pattern + 8, devobj->pPublicDM);
    std::copy(std::begin(kMonochromeShades[shade]), std::end(kMonochromeShades[shade]),
              pattern + 12);
    return SendBytes(devobj, kMonochromePatternCommand, sizeof kMonochromePatternCommand - 1) &&
           SendBytes(devobj, pattern, sizeof pattern);
  }
  const std::int32_t index = DevmodeInt32<devmode::kWatermarkColour>(privateDevmode);
  // Index 0, a negative index and one past the table all end at the first entry, black.
  Rgb colour = index > 0 && index < static_cast<std::int32_t>(std::size(kWatermarkColours))
                   ? kWatermarkColours[index]
                   : kWatermarkColours[0];
  // Colour output of a document that asked for none prints the watermark black.
  const DEVMODEW* pub = devobj->pPublicDM;
  if (pub != nullptr && pub->dmColor == DMCOLOR_MONOCHROME &&
      DevmodeInt32<devmode::kColorMode>(privateDevmode) == kColorModeColour) {
    colour = kWatermarkColours[0];
  }
  // A clear bit prints palette entry 0, the watermark's colour, and a set bit entry 1, white. The
  // palette is therefore pushed and set to two entries before the colours are stored and the
  // pattern that uses them is sent.
  std::uint8_t pattern[kColourPatternBytes];
  std::copy(std::begin(kColourPatternHeader), std::end(kColourPatternHeader), pattern);
  std::copy(std::begin(kColourShades[shade]), std::end(kColourShades[shade]), pattern + 8);
  // The entries are the watermark's whatever palette the page left: a page without drawings
  // still has the printer's black-and-white one.
  return SendBytes(devobj, kPushPalette, sizeof kPushPalette - 1) &&
         SendBytes(devobj, kTwoEntryPalette, sizeof kTwoEntryPalette - 1) &&
         Send(devobj, kPaletteEntryCommand, colour.r, colour.g, colour.b, 0) &&
         Send(devobj, kPaletteEntryCommand, 255, 255, 255, 1) &&
         SendBytes(devobj, kColourPatternCommand, sizeof kColourPatternCommand - 1) &&
         SendBytes(devobj, pattern, sizeof pattern);
}

// Replaces pattern 1 with an 8 x 8 tile whose bits are all set, and leaves that pattern selected.
// The old pattern is deleted first, then the new one downloaded under the same number.
bool RestoreSolidPattern(PDEVOBJ devobj) noexcept {
  using watermark_detail::SendBytes;
  if (devobj == nullptr) return false;
  std::uint8_t pattern[kSolidPatternBytes];
  std::copy(std::begin(kSolidPatternHeader), std::end(kSolidPatternHeader), pattern);
  PutResolutions(pattern + 8, devobj->pPublicDM);
  std::fill(pattern + 12, pattern + kSolidPatternBytes, std::uint8_t{0xFF});
  return SendBytes(devobj, kDeletePatternCommand, sizeof kDeletePatternCommand - 1) &&
         SendBytes(devobj, kSolidPatternCommand, sizeof kSolidPatternCommand - 1) &&
         SendBytes(devobj, pattern, sizeof pattern) &&
         SendBytes(devobj, kSelectPatternCommand, sizeof kSelectPatternCommand - 1);
}

// Send results are ignored, so a failed command does not keep the later ones from being tried.
// Without a private devmode the branch taken by SendWatermarkShade is unknown, and only the anchor
// is put back.
void EndWatermark(PDEVOBJ devobj, const void* privateDevmode, bool anchorMoved) noexcept {
  using watermark_detail::SendBytes;
  if (devobj == nullptr) return;
  if (privateDevmode != nullptr) {
    if (Monochrome(privateDevmode)) {
      RestoreSolidPattern(devobj);
    } else {
      SendBytes(devobj, kPopPalette, sizeof kPopPalette - 1);
    }
    // Has to follow RestoreSolidPattern, which ends with the downloaded pattern selected; this
    // returns the page to plain solid black.
    SendBytes(devobj, kPageDefaults, sizeof kPageDefaults - 1);
  }
  if (anchorMoved) SendBytes(devobj, kAnchorAtOrigin, sizeof kAnchorAtOrigin - 1);
}

bool WatermarkCanPrint(const void* privateDevmode, float sizePoints) noexcept {
  if (privateDevmode == nullptr) return false;
  const auto* name = static_cast<const std::uint8_t*>(privateDevmode) + devmode::kWatermarkFontName;
  // A zero first unit means the name is empty.
  if (devmode_bytes::Load16(name) == 0) {
    watermark_detail::Note("not printed: no font name is set");
    return false;
  }
  // The negated test refuses a NaN as well as zero and negative sizes.
  if (!(sizePoints > 0.0f)) {
    watermark_detail::Note("not printed: a size of %g points", static_cast<double>(sizePoints));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Direction.

bool WatermarkPageTurns(const RenderPdev* pdev, const void* privateDevmode,
                        const DEVMODEW* publicDevmode, int index) noexcept {
  if (pdev == nullptr || privateDevmode == nullptr || publicDevmode == nullptr) return false;
  if (index < 0 || index >= kLogicalPageRecordCount) return false;
  if (DevmodeInt32<devmode::kSinglePageLayout>(privateDevmode) == 0 ||
      publicDevmode->dmDuplex != DMDUP_VERTICAL) {
    return false;
  }
  // The page count rounded up to a multiple of four, computed in 64 bits so that adding 3 cannot
  // overflow: 10 pages give f = 12 and h = 6.
  const std::int64_t f = (static_cast<std::int64_t>(pdev->documentPageCount) + 3) / 4 * 4;
  const std::int64_t h = f / 2;
  const std::int64_t n = pdev->logicalPageRecords[index].pageNumber;
  const bool odd = DevmodeInt32<devmode::kFlipOddBackPages>(privateDevmode) != 0;
  // Tests for a nonzero remainder instead of 1, because the value can be negative and -1 % 2 is -1
  // in C++. With f = 12, page 12 gives 12 - 12 - 1 = -1, which counts as odd.
  const auto parity = [odd](std::int64_t value) { return (value % 2 != 0) == odd; };
  // Pages of the first half go by their own number, those of the second half by their distance
  // from the end. With f = 12, page 3 is odd and turns when the flag is set, while page 7 becomes
  // 4 and turns when it is clear.
  return n <= h ? parity(n) : parity(f - n - 1);
}

namespace {

// How the orientation tables change an angle.
struct Turn {
  // Only kSwap needs handling of its own: it exchanges sine and cosine, which turns an angle m
  // into 90 degrees - m. For the other two kinds `angle` is already the final angle.
  enum Kind { kSame, kSwap, kAngle } kind;
  double angle;
};

bool TwoOrSix(int pages) { return pages == 2 || pages == 6; }

// The diagonal rows after "o = p" (and the label's one-up swap), for an angle in units whose
// half turn is `half`.
Turn DiagonalTurn(double m, int o, int pages, double half) {
  // The four rows give only two directions, -m and half a turn - m, and the 2-up and 6-up layouts
  // take them the other way round. For m = 55 degrees and o = 1, 2-up gives 125 and 4-up -55; for
  // any other o, 2-up gives 305 and 4-up -235, the same two directions.
  if (o == 1 && TwoOrSix(pages)) return {Turn::kAngle, half - m};
  if (o == 1) return {Turn::kAngle, -m};
  if (TwoOrSix(pages)) return {Turn::kAngle, 2 * half - m};
  return {Turn::kAngle, -m - half};
}

// The fixed-angle rows: o the logical page's orientation, d the document's, p the one the
// drawing compares with.
Turn FixedAngleTurn(double m, int o, int d, int p, int pages, double half) {
  // Angles may be in radians or degrees, so the quarter turn is derived from `half`. Adding three
  // quarters and subtracting one point the same way but differ as numbers: 45 degrees gives 315 or
  // -45.
  const double quarter = half / 2;
  if (o == d) {
    if (o == p) return {Turn::kSame, m};
    if (o == 1 || p != 1) return {Turn::kAngle, m + 3 * quarter};
    if (TwoOrSix(pages)) return {Turn::kAngle, m - quarter};
    return {Turn::kAngle, m + 3 * quarter};
  }
  // From here the page and the document differ in orientation. A correction of a quarter turn is
  // made only with several pages on the sheet, and its sign depends on which of the two is 1.
  if (d == 1) {
    if (pages == 1 || p != 1) return {Turn::kSame, m};
    return {Turn::kAngle, m + quarter};
  }
  if (pages == 1 || p == 1) return {Turn::kSame, m};
  return {Turn::kAngle, m - quarter};
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Answers the text direction as a cosine and sine pair. Bad arguments give 1, 0, which is
// horizontal text; a null public devmode is accepted and only means that no page turns.
LabelDirection WatermarkLabelDirection(const RenderPdev* pdev, const void* privateDevmode,
                                       const DEVMODEW* publicDevmode, int pages,
                                       int index) noexcept {
  if (pdev == nullptr || privateDevmode == nullptr || index < 0 ||
      index >= kLogicalPageRecordCount) {
    return {1.0, 0.0};
  }
  const bool fixed = DevmodeInt32<devmode::kWatermarkAngleMode>(privateDevmode) != 0;
  // A fixed angle is stored in whole degrees and becomes radians here. Otherwise the angle is that
  // of the sheet's diagonal: a sheet 3000 wide and 4000 high gives about 53 degrees.
  double m = fixed ? DevmodeInt32<devmode::kWatermarkAngle>(privateDevmode) * kPi / 180.0
                   : std::atan2(static_cast<double>(pdev->sheetHeight),
                                static_cast<double>(pdev->sheetWidth));
  if (TwoOrSix(pages) && pdev->layoutTurned != 0) m += kPi / 2;
  const int o = pdev->logicalPageRecords[index].pageOrientation;
  const int p = pdev->orientation;
  const int d = DevmodeInt16<devmode::kSavedOrientation>(privateDevmode);
  Turn turn{Turn::kSame, m};
  if (!fixed) {
    if (o == p) {
      turn = {Turn::kSame, m};
    } else if (pages == 1) {
      turn = {Turn::kSwap, m};
    } else {
      turn = DiagonalTurn(m, o, pages, kPi);
    }
  } else {
    turn = FixedAngleTurn(m, o, d, p, pages, kPi);
  }
  // On a page that turns, half a turn is added to the table's angle, and kRotateBy180 adds a
  // second one that cancels it. This branch works from the angle alone, so a kSwap result is not
  // exchanged here.
  if (WatermarkPageTurns(pdev, privateDevmode, publicDevmode, index)) {
    double angle = turn.angle + kPi;
    if (DevmodeInt32<devmode::kRotateBy180>(privateDevmode) != 0) angle += kPi;
    return {std::cos(angle), std::sin(angle)};
  }
  if (turn.kind == Turn::kSwap) return {std::sin(m), std::cos(m)};
  return {std::cos(turn.angle), std::sin(turn.angle)};
}

// The counterpart of WatermarkLabelDirection for text drawn as a bitmap: it uses the same tables
// but works in degrees, and compares the page with the public devmode's orientation instead of the
// pdev's. The result is not reduced to 0 to 360, so a caller can get -55 or 415.
float BitmapWatermarkAngle(PDEVOBJ devobj, const RenderPdev* pdev, const void* privateDevmode,
                           int pages, int index) noexcept {
  if (devobj == nullptr || devobj->pPublicDM == nullptr || pdev == nullptr ||
      privateDevmode == nullptr || index < 0 || index >= kLogicalPageRecordCount) {
    return 0.0f;
  }
  const std::int32_t mode = DevmodeInt32<devmode::kWatermarkAngleMode>(privateDevmode);
  float theta = mode != 0
                    ? static_cast<float>(DevmodeInt32<devmode::kWatermarkAngle>(privateDevmode))
                    : std::atan2(static_cast<float>(pdev->sheetHeight),
                                 static_cast<float>(pdev->sheetWidth)) *
                          57.2957763671875f;
  // A right-to-left reader's diagonal runs the other way.
  if (watermark_detail::RightToLeftUi() && (mode == 0 || mode == 2)) theta = 360.0f - theta;
  if (TwoOrSix(pages) && pdev->layoutTurned != 0) theta += 90.0f;
  const int o = pdev->logicalPageRecords[index].pageOrientation;
  const int p = devobj->pPublicDM->dmOrientation;
  const int d = DevmodeInt16<devmode::kSavedOrientation>(privateDevmode);
  Turn turn{Turn::kSame, theta};
  if (mode == 0) {
    // With one page per sheet the diagonal stays as computed even when the orientations differ;
    // there is no swap as in the label's table.
    if (o != p && pages != 1) turn = DiagonalTurn(theta, o, pages, 180.0);
  } else {
    turn = FixedAngleTurn(theta, o, d, p, pages, 180.0);
  }
  theta = static_cast<float>(turn.angle);
  // The two half turns are independent, so a page with both ends up 360 degrees on, facing as
  // before.
  if (DevmodeInt32<devmode::kRotateBy180>(privateDevmode) != 0) theta += 180.0f;
  if (WatermarkPageTurns(pdev, privateDevmode, devobj->pPublicDM, index)) theta += 180.0f;
  return theta;
}

// ---------------------------------------------------------------------------------------------

namespace watermark_detail {

bool SendBytes(PDEVOBJ devobj, const void* bytes, std::size_t count) noexcept {
  return WritePclBytes(devobj, bytes, static_cast<DWORD>(count));
}

// For text commands only: the format ends at its first zero byte, so binary data has to go through
// SendBytes.
bool Send(PDEVOBJ devobj, const char* format, ...) noexcept {
  char command[kCommandBytes];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(command, sizeof command, format, args);
  va_end(args);
  // A command cut short would hand the printer half a command; none is that long.
  if (length < 0 || length >= kCommandBytes) return false;
  // vsnprintf answers the length without the terminator, so the closing zero is not sent to the
  // printer.
  return SendBytes(devobj, command, static_cast<std::size_t>(length));
}

// Writes to the debugger output, never to the printer. A message too long for the buffer is simply
// cut, since vsnprintf still terminates it.
void Note(const char* format, ...) noexcept {
  char line[kCommandBytes] = "watermark: ";
  const std::size_t prefix = std::strlen(line);
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + prefix, sizeof line - prefix, format, args);
  va_end(args);
  OutputDebugStringA(line);
}

POINTL CursorOrigin(PDEVOBJ devobj) noexcept {
  LONG x = 0;
  LONG y = 0;
  // A value that cannot be read counts as 0, whatever the failed call left in the variable; the
  // two axes are handled separately.
  if (!GetStandardVariable(devobj, SVI_CURSORORIGINX, &x)) x = 0;
  if (!GetStandardVariable(devobj, SVI_CURSORORIGINY, &y)) y = 0;
  return {x, y};
}

// Maps the stored index to dots per inch; 600 stands for every value other than 1, 2 and 4.
int MaxResolution(const void* privateDevmode) noexcept {
  switch (DevmodeInt32<devmode::kMaxResolution>(privateDevmode)) {
    case 1:
      return 150;
    case 2:
      return 300;
    case 4:
      return 1200;
    default:
      return 600;
  }
}

// dmPrintQuality can hold a negative named quality instead of a resolution, and such a value, like
// 0 or a missing devmode, gives 600.
int XResolution(const DEVMODEW* publicDevmode) noexcept {
  return publicDevmode != nullptr && publicDevmode->dmPrintQuality > 0
             ? publicDevmode->dmPrintQuality
             : 600;
}

// Without a usable vertical resolution the horizontal one is used: x = 300 and y = 0 give 300, and
// a missing devmode gives 600.
int YResolution(const DEVMODEW* publicDevmode) noexcept {
  return publicDevmode != nullptr && publicDevmode->dmYResolution > 0 ? publicDevmode->dmYResolution
                                                                      : XResolution(publicDevmode);
}

// Asks for the language of the user interface, not the locale that WatermarkCharSet goes by. The
// sublanguage is dropped, so every regional variant of the two languages counts.
bool RightToLeftUi() noexcept {
  const WORD language = PRIMARYLANGID(GetUserDefaultUILanguage());
  return language == 0x01 || language == 0x0D;
}

}  // namespace watermark_detail

}  // namespace vq
