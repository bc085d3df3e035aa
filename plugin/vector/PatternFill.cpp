/*
 * Writes a brush's palette as pen definitions and its pattern as a raster fill. The two functions
 * meet only in the numbering: palette entry i becomes pen i, and a pixel is sent as its palette
 * index, so both must be given the same brush's data.
 */
#include "vector/PatternFill.h"

#include "vector/VectorState.h"
#include "vector/VectorText.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr char kRasterFillPattern[] = "RF%d,%d,%d";

}  // namespace

bool DefinePatternPens(PDEVOBJ devobj, const PatternPalette* palette) noexcept {
  if (devobj == nullptr || palette == nullptr || palette->bitsPerEntry < 24 ||
      (palette->count != 0 && palette->entries == nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // A palette of 16 entries asks for 16 pens, while one of 2 still asks for the default count.
  const std::int64_t wanted = palette->count > static_cast<std::uint32_t>(kDefaultPenCount)
                                  ? std::int64_t{palette->count}
                                  : kDefaultPenCount;
  if (!SetPenCount(devobj, static_cast<std::int32_t>(wanted), false)) return false;
  const std::uint32_t entryBytes = static_cast<std::uint32_t>(palette->bitsPerEntry) / 8;
  for (std::uint32_t i = 0; i < palette->count; ++i) {
    const BYTE* entry = palette->entries + i * entryBytes;
    // The first byte lands in bits 0-7, so the bytes 0x10, 0x20, 0x30 give 0x302010; the fourth
    // byte of a 32-bit entry is stepped over.
    const std::uint32_t colour = entry[0] | (entry[1] << 8) | (std::uint32_t{entry[2]} << 16);
    if (!DefinePen(devobj, static_cast<std::int32_t>(i), colour)) return false;
  }
  return true;
}

bool DefineRasterFill(PDEVOBJ devobj, const BitmapView* pattern, const PatternPalette*,
                      std::int32_t fillIndex) noexcept {
  if (devobj == nullptr || pattern == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!WriteVectorFormat(devobj, kRasterFillPattern, fillIndex, pattern->width, pattern->height)) {
    return false;
  }
  VectorText text(devobj);
  for (std::int32_t y = 0; y < pattern->height; ++y) {
    for (std::int32_t x = 0; x < pattern->width; ++x) {
      text.Append(',');
      text.Number(PatternIndexAt(*pattern, x, y));
    }
  }
  text.Append(';');
  return text.Flush();
}

}  // namespace vq
