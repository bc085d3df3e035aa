#include "devicecmd/ColourControl.h"

#include <cstring>

#include "core/PclOutput.h"
#include "core/RenderPdev.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr char kConfigureImageData[] = "\x1b*v6W";
constexpr std::size_t kConfigureImageDataBytes = sizeof kConfigureImageData - 1;
static_assert(kConfigureImageDataBytes + sizeof(ImageDataConfig) == 11);

bool BitmapPalette(int palette) {
  return palette >= kFirstBitmapPalette && palette <= kLastBitmapPalette;
}

// The kind of palette a palette number stands for; other numbers keep the current kind.
std::int32_t ContextOf(int palette, std::int32_t current) {
  if (palette == kVectorPalette) return kColourContextVector;
  if (palette == kBrushPalette) return kColourContextBrush;
  if (palette == kTextPalette) return kColourContextText;
  if (BitmapPalette(palette)) return kColourContextBitmap;
  return current;
}

// The image-data configuration of an object palette; false for a combination it has none for.
bool ConfigFor(int palette, int colourSpace, int pixelKind, ImageDataConfig& config) {
  config = {static_cast<BYTE>(colourSpace), 1, 8, {8, 8, 8}};
  if (palette == kTextPalette) return true;
  if (!BitmapPalette(palette)) return false;
  switch (pixelKind) {
    case 1:
      config.bitsPerIndex = 1;
      return true;
    case 2:
      config.bitsPerIndex = 4;
      return true;
    case 3:
      return true;
    case 4:
    case 5:
    case 6:
      // Direct colour: the pixels carry their primaries themselves.
      config.pixelEncoding = 3;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ConfigureImageData(PDEVOBJ devobj, const ImageDataConfig& config) noexcept {
  if (PdevOf(devobj) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  BYTE command[kConfigureImageDataBytes + sizeof(ImageDataConfig)];
  std::memcpy(command, kConfigureImageData, kConfigureImageDataBytes);
  std::memcpy(command + kConfigureImageDataBytes, &config, sizeof config);
  return WritePclBytes(devobj, command, sizeof command);
}

bool DefineObjectPalette(PDEVOBJ devobj, int palette, int colourSpace, int pixelKind) noexcept {
  ImageDataConfig config{};
  if (!ConfigFor(palette, colourSpace, pixelKind, config)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Control identifier, copy of the active palette, selection: all three name the palette.
  if (SendPclCommand(devobj, "\x1b&p%di6c%dS", palette, palette) == 0) return false;
  // The command selected the new palette behind the remembered selection's back; without
  // forgetting it, selecting the palette that was selected before would write nothing and the
  // next object would be drawn with this one.
  pdev->currentRenderMode = -1;
  return ConfigureImageData(devobj, config);
}

bool SelectPalette(PDEVOBJ devobj, int palette) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (palette == pdev->currentRenderMode) return true;
  if (SendPclCommand(devobj, "\x1b&p%dS", palette) == 0) return false;
  pdev->currentRenderMode = palette;
  const std::int32_t context = ContextOf(palette, pdev->currentColourContext);
  if (context != pdev->currentColourContext) {
    pdev->currentColourSetting = -1;
    pdev->currentColourContext = context;
  }
  return true;
}

}  // namespace vq
