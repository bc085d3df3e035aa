// Bitmap soft fonts at the device's resolution, for fonts whose outlines the printer cannot
// take (CFF, Type 1): one soft font per face and size, each glyph's bitmap from the font
// services as a character (class 1, or run-length compressed class 2 where that is shorter),
// its advance in quarter dots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ddi/objects.h"
#include "fonts/TrueTypeFont.h"
#include "gdi/textobjects.h"

namespace vq::host::fonts {

// The bitmap font header command (format 20, resolution-specified) for glyphs of an em of
// `emPixels` at `dpi`, for the font selected for download.
std::string BitmapHeaderCommand(const std::string& name, LONG emPixels, LONG dpi,
                                std::uint16_t symbolSet = kSymbolSetText);

// Where a point (u, v) of an upright character (v downward) lies on the page when the print
// direction turns it by `quarters` quarter turns (counter-clockwise on paper).
template <typename T>
std::pair<T, T> TurnedOnPage(T u, T v, int quarters) {
  switch (quarters & 3) {
    case 1:
      return {v, -u};
    case 2:
      return {-u, -v};
    case 3:
      return {-v, u};
    default:
      return {u, v};
  }
}

// A glyph's bitmap turned back by `quarters` quarter turns (counter-clockwise on paper) to
// stand upright: its rows (top first, (cx + 7) / 8 bytes each) and its top-left pixel's offset
// from the glyph's position on the baseline, y downward.
struct UprightBitmap {
  POINTL origin{0, 0};
  SIZEL size{0, 0};
  std::vector<std::uint8_t> rows;
};
UprightBitmap Upright(const GLYPHBITS& bits, int quarters);

// How a bitmap character's rows go: as they are (class 1), run-length compressed (class 2),
// or whichever is shorter.
enum class BitmapClass { Smaller, Uncompressed, Compressed };

// Class 2 rows: each row a repeat count (the rows after it that are the same) and the lengths
// of its runs of white and black pixels in turn, white first, each at most 255 (a longer run
// goes on after an empty run of the other colour).
std::string CompressedRows(const UprightBitmap& bitmap);

// The character command for an upright bitmap under character code `code` of the font selected
// for download, its advance `quarterDots` in quarter dots; false when the bitmap is empty or
// too large for the character descriptor or one command.
bool BitmapCharacterCommand(const UprightBitmap& bitmap, std::int32_t quarterDots,
                            std::uint32_t code, BitmapClass wanted, std::string* out);

// The character command for a glyph's bitmap under character code `code` of the font selected
// for download, and the glyph's advance in quarter dots; false when the glyph cannot be had or
// its bitmap is too large for the character descriptor or one command. The font object's
// glyphs are turned by `quarters` quarter turns; the character stands upright, in the shorter
// of classes 1 and 2. `box` takes the upright character's pixels from the glyph's position
// (y downward).
bool BitmapCharacterCommand(FONTOBJ* font, HGLYPH glyph, int quarters, std::uint32_t code,
                            std::string* out, std::int32_t* quarterDots, RECTL* box);

}  // namespace vq::host::fonts
