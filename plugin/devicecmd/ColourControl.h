// The PCL palettes of a colour printer, one per kind of object, with their image-data
// configuration, and the selection of the palette before each object is drawn.
#pragma once

#include <cstdint>

#include "unidrv/printoem.h"

namespace vq {

// The palettes the plug-in keeps: vector graphics, raster brushes, text, and one per bitmap
// depth (9 for 1 bit, 8 for 4 bits, 7 for 8 bits, 6 for direct colour).
inline constexpr int kVectorPalette = 1;
inline constexpr int kBrushPalette = 3;
inline constexpr int kTextPalette = 5;
inline constexpr int kFirstBitmapPalette = 6;
inline constexpr int kLastBitmapPalette = 9;

// The kind of palette in use (the PDEV's currentColourContext).
inline constexpr std::int32_t kColourContextText = 0;
inline constexpr std::int32_t kColourContextVector = 1;
inline constexpr std::int32_t kColourContextBitmap = 2;
inline constexpr std::int32_t kColourContextBrush = 3;
inline constexpr std::int32_t kColourContextUnknown = 255;

// The six data bytes of the configure-image-data command, in the order the printer reads them.
struct ImageDataConfig {
  BYTE colourSpace;
  BYTE pixelEncoding;
  BYTE bitsPerIndex;
  BYTE bitsPerPrimary[3];
};
static_assert(sizeof(ImageDataConfig) == 6);

// Writes "\x1b*v6W" and the six bytes as PCL. False, writing nothing, without the device
// object or its PDEV (ERROR_INVALID_DATA).
bool ConfigureImageData(PDEVOBJ devobj, const ImageDataConfig& config) noexcept;

// Defines palette 5 to 9 as a copy of the active palette, selects it and configures its image
// data for the pixel kind (1 for 1 bit, 2 for 4 bits, 3 for 8 bits, 4 to 6 for direct colour;
// the text palette takes 8-bit indices whatever the kind). The printer's selection then is
// the new palette, so the remembered one is forgotten. False, writing nothing, for another
// palette or, for a bitmap palette, an unknown pixel kind (ERROR_INVALID_PARAMETER).
bool DefineObjectPalette(PDEVOBJ devobj, int palette, int colourSpace, int pixelKind) noexcept;

// Selects the palette unless it is the one selected last, and records the kind of palette in
// use; a change of kind makes the current colour unknown. False when the command could not be
// written; the remembered palette then stays as it was.
bool SelectPalette(PDEVOBJ devobj, int palette) noexcept;

}  // namespace vq
