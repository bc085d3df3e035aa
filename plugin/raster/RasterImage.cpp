#include "raster/RasterImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/PclOutput.h"
#include "raster/RasterColourTranslation.h"
#include "raster/RasterCommands.h"
#include "raster/RowCompression.h"
#include "win32/errors.h"

namespace vq {
namespace {

// One axis of TrimToBitmap: [s0, s1) within [0, limit), [d0, d1) in proportion.
void TrimAxis(std::int64_t limit, LONG& s0, LONG& s1, LONG& d0, LONG& d1) {
  const std::int64_t sw = std::int64_t{s1} - s0, dw = std::int64_t{d1} - d0;
  const std::int64_t from = std::max<std::int64_t>(s0, 0), to = std::min<std::int64_t>(s1, limit);
  if (sw <= 0 || to <= from || (from == s0 && to == s1)) {
    if (to <= from) s1 = s0;
    return;
  }
  const std::int64_t dx0 = d0 + (from - s0) * dw / sw, dx1 = d0 + (to - s0) * dw / sw;
  s0 = static_cast<LONG>(from);
  s1 = static_cast<LONG>(to);
  d0 = static_cast<LONG>(dx0);
  d1 = static_cast<LONG>(dx1);
}

// Limits the source to the bitmap, moving and shrinking the destination in proportion; false
// when nothing of it is left. A view that trims its edge reads one column and row less of every
// rectangle, so a rectangle may reach one past the bitmap.
bool TrimToBitmap(const BitmapView& view, RECTL& source, RECTL& destination) {
  const std::int64_t edge = view.trimEdge != 0 ? 1 : 0;
  TrimAxis(view.width + edge, source.left, source.right, destination.left, destination.right);
  TrimAxis(view.height + edge, source.top, source.bottom, destination.top, destination.bottom);
  return source.right > source.left && source.bottom > source.top &&
         destination.right > destination.left && destination.bottom > destination.top;
}

struct EncoderDelete {
  void operator()(RowEncoder* encoder) const { delete encoder; }
};
using EncoderHolder = std::unique_ptr<RowEncoder, EncoderDelete>;

// The encoder to send the row with: unencoded unless another is strictly shorter, so ties go
// to unencoded, then PackBits.
RowEncoder* Shortest(const std::array<EncoderHolder, 3>& encoders) {
  RowEncoder* chosen = encoders[0].get();
  for (const EncoderHolder& encoder : encoders) {
    const std::int32_t length = encoder->EncodedLength();
    if (length >= 0 && length < chosen->EncodedLength()) chosen = encoder.get();
  }
  return chosen;
}

// Row i of the source into the row buffer, translated. Rows wholly inside the bitmap go across
// at once where the translation keeps bytes or only swaps red and blue, or through the row
// conversion for 16- and 32-bit pixels; everything else goes pixel by pixel.
void FillRow(BitmapCursor& source, BitmapCursor& row, std::uint8_t* out, std::int32_t width,
             XLATEOBJ* xlate) {
  const BitmapView& view = source.view();
  const std::int32_t bits = view.bitsPerPixel;
  const TranslationFlags translation = source.translation();
  const std::int64_t left = source.rect().left;
  const bool inside = source.row() != nullptr && left >= 0 && left + width <= view.width;
  const bool keepsBytes = xlate == nullptr || bits < 16 || (translation & 8) != 0;
  const std::int64_t firstBit = left * bits;
  if (row.view().bitsPerPixel != bits) {
    // 16- and 32-bit pixels become the 24 bits the printer reads.
    if (inside) {
      ConvertRowColours(source.row() + firstBit / 8, out, xlate, translation, bits, 24, width,
                        width, width);
      return;
    }
    for (std::int32_t j = 0; j < width; ++j) {
      const PixelValue pixel = source.ReadPixel(j);
      ConvertRowColours(pixel.bytes, out + std::ptrdiff_t{3} * j, xlate, translation, bits, 24, 1,
                        1, 1);
    }
    return;
  }
  if (inside && keepsBytes && firstBit % 8 == 0) {
    const std::int64_t usedBits = std::int64_t{width} * bits;
    std::memcpy(out, source.row() + firstBit / 8, static_cast<std::size_t>((usedBits + 7) / 8));
    // Bits past the last pixel stay as the zero-filled buffer had them.
    if (usedBits % 8 != 0) {
      out[usedBits / 8] &= static_cast<std::uint8_t>(0xFF << (8 - usedBits % 8));
    }
    return;
  }
  if (inside && bits == 24 && (translation & 4) != 0 && xlate != nullptr) {
    SwapRedBlue24(source.row() + firstBit / 8, out, width);
    return;
  }
  for (std::int32_t j = 0; j < width; ++j) {
    PixelValue pixel = source.ReadPixel(j);
    TranslatePixel(pixel, translation, xlate);
    row.WritePixel(j, pixel);
  }
}

}  // namespace

bool SendRasterImage(PDEVOBJ devobj, const RECTL* destination, const BitmapView* view,
                     const RECTL* source, XLATEOBJ* xlate) noexcept {
  if (devobj == nullptr || destination == nullptr || view == nullptr || source == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Only the bitmap's own pixels are sent: a source reaching past it is trimmed, and the
  // destination with it.
  RECTL trimmedSource = *source, trimmedDestination = *destination;
  if (!TrimToBitmap(*view, trimmedSource, trimmedDestination)) return true;
  source = &trimmedSource;
  destination = &trimmedDestination;
  const std::int64_t sourceWidth = std::int64_t{source->right} - source->left;
  RowBuffer rowBuffer;
  if (sourceWidth > INT32_MAX ||
      !rowBuffer.Allocate(*view, static_cast<std::int32_t>(sourceWidth))) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  const TranslationFlags translation = ClassifyTranslation(xlate, view->bitsPerPixel);
  BitmapCursor sourceCursor(*view, source, translation);
  BitmapCursor rowCursor(*rowBuffer.view(), nullptr, translation);

  // A rectangle turned inside out holds no pixels either.
  const std::int32_t width = sourceCursor.Width();
  const std::int32_t height = sourceCursor.Height();
  if (width <= 0 || height <= 0) return true;

  MoveCursorX(devobj, 0, kMoveGraphics);
  MoveCursorY(devobj, 0, kMoveGraphics);
  const SIZEL size{width, height};
  if (!BeginRasterImage(devobj, destination, &size)) return false;

  const std::array<EncoderHolder, 3> encoders{
      EncoderHolder(new (std::nothrow) RawRowEncoder(rowCursor)),
      EncoderHolder(new (std::nothrow) PackBitsRowEncoder(rowCursor)),
      EncoderHolder(new (std::nothrow) DeltaRowEncoder(rowCursor))};
  for (const EncoderHolder& encoder : encoders) {
    if (encoder == nullptr) {
      // The block is open: the printer must leave raster mode whatever happens here.
      EndRaster(devobj);
      SetLastError(ERROR_OUTOFMEMORY);
      return false;
    }
  }

  rowCursor.SelectRow(0);
  const RowEncoder* previous = nullptr;
  bool written = true;
  for (std::int32_t i = 0; i < height; ++i) {
    sourceCursor.SelectRow(i);
    FillRow(sourceCursor, rowCursor, rowBuffer.view()->bits, width, xlate);
    for (const EncoderHolder& encoder : encoders) encoder->Encode();
    RowEncoder* chosen = Shortest(encoders);
    written = chosen->Send(devobj, chosen != previous) && written;
    previous = chosen;
  }
  return EndRaster(devobj) && written;
}

}  // namespace vq
