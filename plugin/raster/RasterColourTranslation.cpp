/*
 * Colours raster images along two routes: an indexed image has its colours programmed into the
 * printer's palette, while direct-colour rows are converted in memory to RGB or grey.
 * DescribeRasterFormat records in the shared colour state whether the image is indexed, and the
 * palette and foreground functions branch on that, so it has to run before them.
 * ProgramRasterPalette remembers what it sends because SetRasterForeground borrows a palette entry
 * and must put the remembered colour back. ConvertRowColours stands apart: it touches neither the
 * state nor the printer.
 */
#include "raster/RasterColourTranslation.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/RenderPdev.h"
#include "ddi/engine.h"
#include "raster/RasterCommands.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kPaletteSize = 256;

struct RasterFormat {
  ULONG format;
  bool indexed;
  std::int32_t bitsPerIndex;
  std::int32_t bitsSent;
};
constexpr ULONG kBmf8Rle = 8;
// Palette indices go out at their own depth, while 16- and 32-bit pixels are sent as 24 bits
// because their rows are converted to three bytes a pixel first. A format without a row here is
// refused by DescribeRasterFormat.
constexpr RasterFormat kRasterFormats[] = {
    {BMF_1BPP, true, 1, 1},     {BMF_4BPP, true, 4, 4},     {BMF_8BPP, true, 8, 8},
    {kBmf8Rle, true, 8, 8},     {BMF_16BPP, false, 16, 24}, {BMF_24BPP, false, 24, 24},
    {BMF_32BPP, false, 32, 24},
};

// A 5-bit channel widened to 8 bits, so that full intensity stays full.
std::uint8_t Widen5(std::uint32_t value) {
  value &= 0x1F;
  // The top bits are repeated in the low ones: 0x1F becomes 0xF8 | 7 = 255 and 0x10 becomes 0x80 |
  // 4 = 132, where a plain shift would stop at 248.
  return static_cast<std::uint8_t>((value << 3) | (value >> 2));
}

// Assembles the value with the lowest address least significant, so the bytes 11 22 33 (hex) give
// 0x332211.
std::uint32_t ReadPixelValue(const std::uint8_t* pixel, std::int32_t bytes) {
  std::uint32_t value = 0;
  for (std::int32_t i = bytes - 1; i >= 0; --i) value = (value << 8) | pixel[i];
  return value;
}

}  // namespace

bool DescribeRasterFormat(ULONG format, RasterColourState* state, std::int32_t* bitsPerIndex,
                          std::int32_t* bitsSent) noexcept {
  for (const RasterFormat& entry : kRasterFormats) {
    if (entry.format != format) continue;
    if (state != nullptr) {
      state->bitmapFormat = format;
      state->indexed = entry.indexed ? 1 : 0;
    }
    if (bitsPerIndex != nullptr) *bitsPerIndex = entry.bitsPerIndex;
    if (bitsSent != nullptr) *bitsSent = entry.bitsSent;
    return true;
  }
  return false;
}

RasterColourState* ResetRasterColours(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return nullptr;
  RasterColourState& state = pdev->rasterObject;
  state.paletteCount = 0;
  // Once forgotten, an entry still has a usable colour: SetPaletteEntry sends only the low three
  // bytes, so restoring it programs white.
  std::fill(std::begin(state.paletteColours), std::end(state.paletteColours), 0xFFFFFFFFu);
  return &state;
}

bool ProgramRasterPalette(PDEVOBJ devobj, RasterColourState* state, const ULONG* colours,
                          std::uint32_t count) noexcept {
  if (state == nullptr || (colours == nullptr && count != 0)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  count = std::min(count, kPaletteSize);
  std::copy_n(colours, count, state->paletteColours);
  state->paletteCount = count;
  bool sent = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The call stands left of && so that the remaining entries are still sent after one fails; the
    // result only reports that failure.
    sent = SetPaletteEntry(devobj, colours[i], static_cast<std::int32_t>(i)) && sent;
  }
  return sent;
}

bool LoadRasterPalette(PDEVOBJ devobj, XLATEOBJ* xlate, RasterColourState* state,
                       std::int32_t bitsPerIndex, BRUSHOBJ* brush) noexcept {
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (state->indexed == 0) return false;
  if (xlate != nullptr) {
    // With a translation object, a depth or object that offers no table counts as success and
    // leaves the printer's palette as it is.
    if (bitsPerIndex != 1 && bitsPerIndex != 4 && bitsPerIndex != 8) return true;
    if ((xlate->flXlate & XO_TABLE) == 0) return true;
    const ULONG* table = XLATEOBJ_piVector(xlate);
    if (table == nullptr) return true;
    // Entries the image cannot index would only overwrite the printer's palette.
    const std::uint32_t indexable = 1u << bitsPerIndex;
    // A 4-bit image with a 256-entry table programs 16 entries.
    return ProgramRasterPalette(devobj, state, table, std::min(xlate->cEntries, indexable));
  }
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev != nullptr && pdev->glyphBitmapColour != 0) return true;
  // Without a translation object, index 0 is white and index 1 the brush's colour, or black when
  // there is no brush.
  const ULONG colours[2] = {kWhite, brush != nullptr ? brush->iSolidColor : 0};
  return ProgramRasterPalette(devobj, state, colours, 2);
}

void SetRasterForeground(PDEVOBJ devobj, RasterColourState* state, std::uint32_t colour) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || state == nullptr) return;
  // The last colour set is kept in the PDEV, so a repeated request sends nothing.
  if (static_cast<std::int32_t>(colour) == pdev->currentColourSetting) return;
  if (state->indexed != 0 && pdev->glyphBitmapColour != 1) {
    // The foreground takes the colour through entry 0, which then gets the image's own back.
    SetPaletteEntry(devobj, colour, 0);
    // The selection must fall between the two palette writes: it picks up the colour while entry 0
    // holds it, and the later write must not come first.
    SelectSolidForeground(devobj, 0);
    SetPaletteEntry(devobj, state->paletteColours[0], 0);
  } else {
    // Here the palette becomes a white and black pair, remembered as such, and entry 1 lends
    // itself to the colour until the foreground is selected, then returns to black.
    state->paletteColours[0] = kWhite;
    state->paletteColours[1] = 0;
    SetPaletteEntry(devobj, kWhite, 0);
    SetPaletteEntry(devobj, 0, 1);
    SetPaletteEntry(devobj, colour, 1);
    SelectSolidForeground(devobj, 1);
    SetPaletteEntry(devobj, 0, 1);
  }
  pdev->currentColourSetting = static_cast<std::int32_t>(colour);
}

void ConvertRowColours(const std::uint8_t* source, std::uint8_t* output, XLATEOBJ* xlate,
                       TranslationFlags flags, std::int32_t sourceBits, std::int32_t outputBits,
                       std::int32_t count, std::int32_t sourceWidth,
                       std::int32_t outputWidth) noexcept {
  if (source == nullptr || output == nullptr || count <= 0) return;
  if (sourceBits != 16 && sourceBits != 24 && sourceBits != 32) return;
  std::int32_t step = 1;
  // Only an exact multiple is thinned: 600 source pixels for 300 output pixels give step 2, so
  // output pixel 1 reads source pixel 2. With 500 for 300, step stays 1 and the caller's count
  // stands.
  if (outputWidth > 0 && sourceWidth > outputWidth && sourceWidth % outputWidth == 0) {
    count = outputWidth;
    step = sourceWidth / outputWidth;
  }
  const std::int32_t bytes = sourceBits / 8;
  const bool grey = outputBits == 8;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* pixel = source + static_cast<std::ptrdiff_t>(k) * step * bytes;
    std::uint8_t rgb[3];
    // Flag 4 swaps the first and third bytes and wins over flag 8, which keeps the order; both
    // bypass the translation object. Neither applies to 16-bit pixels, whose channels do not fall
    // on byte boundaries.
    if (sourceBits >= 24 && (flags & 4) != 0) {
      rgb[0] = pixel[2], rgb[1] = pixel[1], rgb[2] = pixel[0];
    } else if (sourceBits >= 24 && ((flags & 8) != 0 || xlate == nullptr)) {
      rgb[0] = pixel[0], rgb[1] = pixel[1], rgb[2] = pixel[2];
    } else if (xlate == nullptr) {
      // A 16-bit pixel without a translation is 5-5-5, its low field first like the bytes of
      // a wider pixel.
      const std::uint32_t value = ReadPixelValue(pixel, 2);
      rgb[0] = Widen5(value), rgb[1] = Widen5(value >> 5), rgb[2] = Widen5(value >> 10);
    } else {
      const ULONG colour = XLATEOBJ_iXlate(xlate, ReadPixelValue(pixel, bytes));
      rgb[0] = static_cast<std::uint8_t>(colour);
      rgb[1] = static_cast<std::uint8_t>(colour >> 8);
      rgb[2] = static_cast<std::uint8_t>(colour >> 16);
    }
    if (grey) {
      // The weights add up to 100, so white stays 255; pure red gives 255 * 30 / 100 = 76, the
      // fraction dropped.
      output[k] = static_cast<std::uint8_t>((rgb[2] * 11 + rgb[1] * 59 + rgb[0] * 30) / 100);
    } else {
      std::memcpy(output + static_cast<std::ptrdiff_t>(k) * 3, rgb, 3);
    }
  }
}

}  // namespace vq
