/*
 * Writes the PCL commands of raster blocks, palette entries and pattern references. Each emitter
 * fills one of the patterns below and passes it through Send to SendPclCommand; only
 * TransferRasterRow also writes raw bytes. BeginRasterImage chains the emitters into the opening
 * of a block: cursor, source size, destination size when it differs, start. The caller then sends
 * its rows, with a compression method before a row that needs another one, and closes the block
 * with EndRaster.
 */
#include "raster/RasterCommands.h"

#include "core/PclOutput.h"
#include "settings/RenderDevmode.h"
#include "win32/errors.h"

namespace vq {
namespace {

// In these sequences a lower-case letter chains a further parameter and a capital ends the
// command, so the last letter of each pattern must stay a capital.
constexpr char kSelectSolidForeground[] = "\x1b*v0t%dS";
constexpr char kSetPaletteEntry[] = "\x1b*v%da%db%dc%dI";
constexpr char kSetRasterSize[] = "\x1b*r%ds%dT";
constexpr char kSetRasterDestinationSize[] = "\x1b*t%dh%dV";
constexpr char kStartRaster[] = "\x1b*r%dA";
constexpr char kTransferRasterRow[] = "\x1b*b%dW";
constexpr char kSetCompressionMethod[] = "\x1b*b%dM";
constexpr char kEndRaster[] = "\x1b*rC";
constexpr char kSetPatternReference[] = "\x1b*p0R";

// The iSolidColor GDI gives a brush that is not one solid colour.
constexpr std::uint32_t kPatternBrush = 0xFFFFFFFF;
constexpr std::uint32_t kDefaultResolution = 300;
// The model whose printer truncates a scaled block's size to whole pixels.
constexpr std::int32_t kTruncatingModel = 1;
// In decipoints; at 1200 dpi two of them cover a little over three pixels.
constexpr std::int32_t kTruncationAllowance = 2;

// The patterns hold only %d fields, so the emitters pass 32-bit signed values, casting where
// theirs are unsigned.
template <typename... Args>
bool Send(PDEVOBJ devobj, const char* pattern, Args... args) {
  return SendPclCommand(devobj, pattern, args...) != 0;
}

// n * numerator / denominator, rounded to the nearest, halves upward.
std::int32_t RoundedRatio(std::uint32_t n, std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0) return 0;
  // The product needs 64 bits: with a numerator of 720 it would wrap 32 bits from 5,965,233 pixels
  // up. For 4 pixels at 1200 dpi, (2880 + 600) / 1200 gives 2 decipoints.
  const std::uint64_t scaled = std::uint64_t{n} * numerator + denominator / 2;
  return static_cast<std::int32_t>(scaled / denominator);
}

// The print quality the destination size is measured at.
std::uint32_t RasterResolution(const DEVMODEW& publicDevmode) {
  // dmPrintQuality can also hold the negative DMRES_ codes, which name no dpi; they and unlisted
  // values count as 300.
  switch (publicDevmode.dmPrintQuality) {
    case 150:
    case 300:
    case 600:
    case 1200:
      return static_cast<std::uint32_t>(publicDevmode.dmPrintQuality);
    default:
      return kDefaultResolution;
  }
}

}  // namespace

std::int32_t DecipointsFromPixels(std::uint32_t pixels, std::uint32_t resolution) noexcept {
  return RoundedRatio(pixels, 720, resolution);
}

std::int32_t PixelsFromDecipoints(std::uint32_t decipoints, std::uint32_t resolution) noexcept {
  if (resolution == 0) return 0;
  const std::uint64_t scaled = std::uint64_t{decipoints} * resolution + 360;
  return static_cast<std::int32_t>(scaled / 720);
}

bool SelectSolidForeground(PDEVOBJ devobj, std::int32_t paletteIndex) noexcept {
  return Send(devobj, kSelectSolidForeground, paletteIndex);
}

bool SetPaletteEntry(PDEVOBJ devobj, std::uint32_t colour, std::int32_t paletteIndex) noexcept {
  // The colour 0x00FF8040 goes out as 64, 128, 255; the top byte is dropped.
  return Send(devobj, kSetPaletteEntry, static_cast<std::int32_t>(colour & 0xFF),
              static_cast<std::int32_t>((colour >> 8) & 0xFF),
              static_cast<std::int32_t>((colour >> 16) & 0xFF), paletteIndex);
}

bool SetRasterSize(PDEVOBJ devobj, std::int32_t width, std::int32_t height) noexcept {
  return Send(devobj, kSetRasterSize, width, height);
}

bool SetRasterDestinationSize(PDEVOBJ devobj, std::int32_t width, std::int32_t height) noexcept {
  // Checked here because both devmodes are read before anything is sent.
  if (devobj == nullptr || devobj->pPublicDM == nullptr || devobj->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const std::uint32_t resolution = RasterResolution(*devobj->pPublicDM);
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  std::int32_t destWidth = DecipointsFromPixels(w, resolution);
  std::int32_t destHeight = DecipointsFromPixels(h, resolution);
  if (DevmodeInt32<devmode::kPrinterCode>(devobj->pOEMDM) == kTruncatingModel) {
    // Converts the rounded size back to see whether a pixel was lost. That takes 1200 dpi, where a
    // decipoint is wider than a pixel: a height of 4 becomes 2 decipoints, which read back as 3,
    // so 4 are sent. The width is looked at only when the height came back whole.
    if (PixelsFromDecipoints(static_cast<std::uint32_t>(destHeight), resolution) < height) {
      destHeight += kTruncationAllowance;
    } else if (PixelsFromDecipoints(static_cast<std::uint32_t>(destWidth), resolution) < width) {
      destWidth += kTruncationAllowance;
    }
  }
  return Send(devobj, kSetRasterDestinationSize, destWidth, destHeight);
}

bool StartRaster(PDEVOBJ devobj, std::int32_t mode) noexcept {
  return Send(devobj, kStartRaster, mode & 0xFF);
}

bool TransferRasterRow(PDEVOBJ devobj, const void* bytes, std::int32_t count) noexcept {
  if (count < 0 || (bytes == nullptr && count != 0)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!Send(devobj, kTransferRasterRow, count)) return false;
  // A count of 0 is a complete row without data, as for a delta row equal to its seed, so null
  // bytes are accepted with it.
  return count == 0 || WritePclBytes(devobj, bytes, static_cast<DWORD>(count));
}

bool SetCompressionMethod(PDEVOBJ devobj, std::int32_t method) noexcept {
  return Send(devobj, kSetCompressionMethod, method);
}

bool EndRaster(PDEVOBJ devobj) noexcept { return Send(devobj, kEndRaster); }

bool SetPatternReference(PDEVOBJ devobj) noexcept { return Send(devobj, kSetPatternReference); }

bool PositionRasterCursor(PDEVOBJ devobj, const BRUSHOBJ* brush, const POINTL* brushOrigin,
                          const POINTL& point) noexcept {
  // A pattern's reference point is set at the cursor: the cursor visits the brush origin
  // first, and the image still starts at its own point.
  if (brush != nullptr && brush->iSolidColor == kPatternBrush && brushOrigin != nullptr &&
      brushOrigin->x != 0 && brushOrigin->y != 0) {
    MoveCursorX(devobj, brushOrigin->x, kMoveGraphicsSendX);
    MoveCursorY(devobj, brushOrigin->y, kMoveGraphicsSendY);
    SetPatternReference(devobj);
  }
  MoveCursorX(devobj, point.x, kMoveGraphicsSendX);
  MoveCursorY(devobj, point.y, kMoveGraphicsSendY);
  return true;
}

bool BeginRasterImage(PDEVOBJ devobj, const RECTL* destination, const SIZEL* sourceSize) noexcept {
  if (devobj == nullptr || destination == nullptr || sourceSize == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // The cursor must be placed before the start command, since both start modes begin the image
  // where it stands.
  PositionRasterCursor(devobj, nullptr, nullptr, POINTL{destination->left, destination->top});
  if (!SetRasterSize(devobj, sourceSize->cx, sourceSize->cy)) return false;
  const LONG width = destination->right - destination->left;
  const LONG height = destination->bottom - destination->top;
  // Equal sizes need no destination size. A 100 x 50 source over a 200 x 100 destination at 300
  // dpi is sent with 480 x 240 decipoints and the scaled mode.
  if (width == sourceSize->cx && height == sourceSize->cy) {
    return StartRaster(devobj, kRasterStartAtCursor);
  }
  // A failure up to here leaves no block open, so the caller has none to end.
  if (!SetRasterDestinationSize(devobj, width, height)) return false;
  return StartRaster(devobj, kRasterStartScaled);
}

}  // namespace vq
