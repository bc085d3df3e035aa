// Device-independent bitmaps as the raster code sees them: a view of a surface's pixel
// memory, a cursor that walks a rectangle of it pixel by pixel, one pixel in transit, and how
// pixels of an image are translated into the device's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/LocalBlock.h"
#include "ddi/objects.h"

namespace vq {

// The description of a bitmap's pixel memory. Row r starts at scan0 + r * stride (stride is
// negative for a bottom-up surface).
struct BitmapView {
  std::uint8_t* bits;
  std::uint8_t* scan0;
  std::uint32_t size;  // height * aligned row length
  std::int32_t width;
  std::int32_t height;
  std::int32_t stride;
  std::int32_t bitsPerPixel;  // 1, 4, 8, 16, 24 or 32
  std::int32_t indexed;       // pixels are palette indices
  std::int32_t trimEdge;      // rectangles read through the view lose their last column and row
};

// Views are kept in memory blocks that are copied and freed as raw bytes (a realized brush, a
// row buffer): a plain record whose fields keep their places.
static_assert(std::is_trivially_copyable_v<BitmapView> && std::is_standard_layout_v<BitmapView>);
static_assert(sizeof(void*) != 8 ||
              (offsetof(BitmapView, size) == 16 && offsetof(BitmapView, trimEdge) == 40 &&
               sizeof(BitmapView) == 48));

// The bytes of a row of `width` pixels, rounded up to whole 32-bit words; -1 when that does
// not fit in 32 bits.
std::int64_t AlignedRowLength(std::int64_t width, std::int32_t bitsPerPixel) noexcept;

// The view of a surface's pixels. Refused (false) for a format the raster code cannot read
// and for a surface whose size, row step, scan-line start and memory do not hold together, so
// that no pixel access through the view leaves the memory the surface owns.
bool BitmapViewFromSurface(const SURFOBJ* surface, bool trimEdge, BitmapView* view) noexcept;

// One row of pixels for the image sender: a single zero-filled block holding the view and the
// row's memory, `width` pixels wide, in the source view's format except that direct colour
// is held as 24 bits, the only direct-colour depth the image palette reads.
class RowBuffer {
 public:
  // False (ERROR_OUTOFMEMORY) when the block cannot be had or the row would be too long.
  bool Allocate(const BitmapView& source, std::int32_t width) noexcept;
  BitmapView* view() const { return block_.As<BitmapView>(); }

 private:
  LocalBlock block_;
};

// How the pixels of one image are translated into the device's colours.
using TranslationFlags = std::uint32_t;
inline constexpr TranslationFlags kTranslationNone = 0;
inline constexpr TranslationFlags kTranslationNeeded = 2;
inline constexpr TranslationFlags kTranslationSwapRedBlue = kTranslationNeeded | 4;
inline constexpr TranslationFlags kTranslationIdentity = kTranslationNeeded | 8;

// One pixel in transit. 1- and 4-bit pixels sit in the low bits of bytes[0]; wider ones fill
// bytes[0..] in memory order. For colours, byte 0 is red, 1 green and 2 blue.
struct PixelValue {
  std::int32_t bitsPerPixel;
  std::uint8_t bytes[4];
};

// A walker over a rectangle of a view (right and bottom exclusive).
class BitmapCursor {
 public:
  // Over the whole view when `rect` is null.
  BitmapCursor(const BitmapView& view, const RECTL* rect, TranslationFlags translation) noexcept;

  // The rectangle's size, less the last column and row when the view trims its edge.
  std::int32_t Width() const noexcept;
  std::int32_t Height() const noexcept;
  // Bytes of one row of the cursor's width, not rounded to whole words.
  std::int32_t RowByteCount() const noexcept;

  // Selects row i of the rectangle; a row outside the bitmap selects nothing.
  void SelectRow(std::int32_t i) noexcept;
  const std::uint8_t* row() const { return row_; }
  // Pixel j of the selected row; a zero pixel outside the bitmap.
  PixelValue ReadPixel(std::int32_t j) const noexcept;
  // Stores a pixel at j of the selected row, converted to the view's depth where a conversion
  // exists; outside the bitmap nothing changes.
  void WritePixel(std::int32_t j, const PixelValue& pixel) noexcept;

  const BitmapView& view() const { return view_; }
  const RECTL& rect() const { return rect_; }
  TranslationFlags translation() const { return translation_; }

 private:
  const BitmapView& view_;
  RECTL rect_;
  std::uint8_t* row_ = nullptr;
  TranslationFlags translation_;
};

// The translation an image needs, decided once from GDI's translation object.
TranslationFlags ClassifyTranslation(XLATEOBJ* xlate, std::int32_t bitsPerPixel) noexcept;
// Translates a pixel of 16 bits or more into the device's colours; palette indices pass.
void TranslatePixel(PixelValue& pixel, TranslationFlags flags, XLATEOBJ* xlate) noexcept;

// `count` 24-bit pixels from `source` to `output` with bytes 0 and 2 of each exchanged: the
// whole-row form of the red and blue swap. The two ranges do not overlap.
void SwapRedBlue24(const std::uint8_t* source, std::uint8_t* output, std::int32_t count) noexcept;

}  // namespace vq
