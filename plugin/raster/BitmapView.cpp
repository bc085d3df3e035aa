/*
 * Turns a GDI surface into a bounds-checked description of its pixel memory, then reads, writes
 * and colour-translates single pixels through it. BitmapViewFromSurface does the memory checks
 * once, so BitmapCursor only compares rows and columns with the view's width and height. A cursor
 * must have a row selected before ReadPixel or WritePixel does anything useful.
 * ClassifyTranslation condenses a translation object into flags that TranslatePixel then obeys,
 * which spares a GDI call per pixel when the colours are unchanged or merely swapped. RowBuffer
 * supplies a one-row view that a cursor can write to like any other.
 */
#include "raster/BitmapView.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
// Says only that the compiler can emit the shuffle; whether the processor has it is asked at run
// time by HaveShuffle.
#define VQ_HAVE_SSSE3_SWAP 1
#endif

#include "ddi/engine.h"
#include "win32/errors.h"

namespace vq {
namespace {

// 16- and 32-bit pixels go to the printer as red, green and blue bytes.
constexpr std::int32_t kDirectColourBits = 24;

// The run-length formats; their memory is read as 8-bit pixels.
constexpr ULONG kBmf4Rle = 7;
constexpr ULONG kBmf8Rle = 8;

struct FormatEntry {
  ULONG format;
  std::int32_t bitsPerPixel;
  bool indexed;
};
// The depth given here drives the later row lengths and pixel offsets. A format without an entry
// makes BitmapViewFromSurface refuse the surface.
constexpr FormatEntry kFormats[] = {
    {BMF_1BPP, 1, true},    {BMF_4BPP, 4, true},    {BMF_8BPP, 8, true},  {BMF_16BPP, 16, false},
    {BMF_24BPP, 24, false}, {BMF_32BPP, 32, false}, {kBmf4Rle, 8, false}, {kBmf8Rle, 8, true},
};

const FormatEntry* FindFormat(ULONG format) {
  for (const FormatEntry& entry : kFormats) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

// Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The 64-bit width keeps the
// product from overflowing for 32-bit widths.
std::int64_t RowBytes(std::int64_t width, std::int32_t bitsPerPixel) {
  return (width * bitsPerPixel + 7) / 8;
}

// Whether rows 0..height-1 of rowBytes each, starting at scan0 and stride apart, lie inside
// [bits, bits + byteCount).
bool RowsInside(const void* bits, std::uint64_t byteCount, const void* scan0, std::int64_t height,
                std::int64_t stride, std::int64_t rowBytes) {
  // With no pixels to reach, the pointers do not matter, so an empty surface passes even with null
  // memory.
  if (height == 0 || rowBytes == 0) return true;
  if (bits == nullptr || scan0 == nullptr) return false;
  const auto start = reinterpret_cast<std::uintptr_t>(bits);
  const auto first = reinterpret_cast<std::uintptr_t>(scan0);
  // The order matters: the unsigned difference is meaningful only once first is known not to lie
  // below start.
  if (first < start || first - start > byteCount) return false;
  const std::int64_t firstOffset = static_cast<std::int64_t>(first - start);
  // With a negative stride the last row is the lowest in memory, hence the min and max. Three rows
  // of 6 bytes, stride -8, scan0 at offset 16: the last row is at 0, the highest end is 16 + 6 =
  // 22, and 24 bytes suffice.
  const std::int64_t lastRow = firstOffset + (height - 1) * stride;
  const std::int64_t lowest = std::min(firstOffset, lastRow);
  const std::int64_t highest = std::max(firstOffset, lastRow) + rowBytes;
  return lowest >= 0 && static_cast<std::uint64_t>(highest) <= byteCount;
}

// Cannot work in place: the first store would overwrite byte 0 before the third statement reads
// it.
void SwapRedBluePlain(const std::uint8_t* source, std::uint8_t* output, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    output[3 * k] = source[3 * k + 2];
    output[3 * k + 1] = source[3 * k + 1];
    output[3 * k + 2] = source[3 * k];
  }
}

#if defined(VQ_HAVE_SSSE3_SWAP)
// Five pixels per shuffle: 16 bytes read and written, the first 15 of them kept.
__attribute__((target("ssse3"))) void SwapRedBlueShuffled(const std::uint8_t* source,
                                                          std::uint8_t* output,
                                                          std::int64_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  const std::int64_t bytes = 3 * count;
  std::int64_t i = 0;
  // The test on 16 bytes keeps both load and store inside the row although only 15 bytes count.
  // The sixteenth byte stored is the first of the next pixel, unswapped; it is always rewritten,
  // by the next pass or by the plain loop. Six pixels are 18 bytes: one shuffle, then (18 - 15) /
  // 3 = 1 pixel left over.
  for (; i + 16 <= bytes; i += 15) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), _mm_shuffle_epi8(pixels, order));
  }
  SwapRedBluePlain(source + i, output + i, (bytes - i) / 3);
}

bool HaveShuffle() {
  // The static keeps the answer, so the processor is queried on the first call only.
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

}  // namespace

void SwapRedBlue24(const std::uint8_t* source, std::uint8_t* output, std::int32_t count) noexcept {
  if (source == nullptr || output == nullptr || count <= 0) return;
#if defined(VQ_HAVE_SSSE3_SWAP)
  if (HaveShuffle()) return SwapRedBlueShuffled(source, output, count);
#endif
  SwapRedBluePlain(source, output, count);
}

std::int64_t AlignedRowLength(std::int64_t width, std::int32_t bitsPerPixel) noexcept {
  if (width < 0) return -1;
  // Five 24-bit pixels take 15 bytes and become 16; 33 pixels of 1 bit take 5 and become 8.
  const std::int64_t length = (RowBytes(width, bitsPerPixel) + 3) / 4 * 4;
  return length <= std::numeric_limits<std::int32_t>::max() ? length : -1;
}

bool BitmapViewFromSurface(const SURFOBJ* surface, bool trimEdge, BitmapView* view) noexcept {
  if (surface == nullptr || view == nullptr) return false;
  const FormatEntry* format = FindFormat(surface->iBitmapFormat);
  if (format == nullptr) return false;
  const std::int64_t width = surface->sizlBitmap.cx;
  const std::int64_t height = surface->sizlBitmap.cy;
  if (width < 0 || height < 0) return false;
  const std::int64_t aligned = AlignedRowLength(width, format->bitsPerPixel);
  // The product is stored in the view's 32-bit size field, so a larger one is refused rather than
  // cut.
  if (aligned < 0 || height * aligned > std::numeric_limits<std::uint32_t>::max()) return false;
  // Rows may be padded beyond a word, never overlap.
  const std::int64_t stride = surface->lDelta;
  // Both checks below use the unrounded length, so a row step need not be a multiple of four and
  // the last row may lack its padding. Ten 24-bit pixels need a step of 30, not 32. A single row
  // never uses its step, so that is not compared.
  const std::int64_t rowBytes = RowBytes(width, format->bitsPerPixel);
  if (height > 1 && (stride < 0 ? -stride : stride) < rowBytes) return false;
  if (!RowsInside(surface->pvBits, surface->cjBits, surface->pvScan0, height, stride, rowBytes)) {
    return false;
  }
  *view = BitmapView{static_cast<std::uint8_t*>(surface->pvBits),
                     static_cast<std::uint8_t*>(surface->pvScan0),
                     static_cast<std::uint32_t>(height * aligned),
                     static_cast<std::int32_t>(width),
                     static_cast<std::int32_t>(height),
                     surface->lDelta,
                     format->bitsPerPixel,
                     format->indexed,
                     trimEdge};
  return true;
}

bool RowBuffer::Allocate(const BitmapView& source, std::int32_t width) noexcept {
  const std::int32_t bits =
      !source.indexed && source.bitsPerPixel >= 16 ? kDirectColourBits : source.bitsPerPixel;
  // A negative width is taken as 0 and gives a row without pixels. A width of 100 from a 32-bit
  // source gives 300 bytes at 24 bits.
  const std::int64_t stride = AlignedRowLength(std::max(width, 0), bits);
  if (stride < 0 || !block_.Allocate(sizeof(BitmapView) + static_cast<SIZE_T>(stride))) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  std::uint8_t* pixels = block_.get() + sizeof(BitmapView);
  // The view sits at the front of the block and points at the pixels behind it, so both are freed
  // together, and the pointers hold only while the block stays where it is.
  new (block_.get()) BitmapView{pixels,
                                pixels,
                                static_cast<std::uint32_t>(stride),
                                std::max(width, 0),
                                1,
                                static_cast<std::int32_t>(stride),
                                bits,
                                source.indexed,
                                source.trimEdge};
  return true;
}

// The view is held by reference and must outlive the cursor, while the rectangle is copied. It is
// not clipped to the bitmap; SelectRow and the pixel methods check each position instead.
BitmapCursor::BitmapCursor(const BitmapView& view, const RECTL* rect,
                           TranslationFlags translation) noexcept
    : view_(view),
      rect_(rect != nullptr ? *rect : RECTL{0, 0, view.width, view.height}),
      translation_(translation) {}

std::int32_t BitmapCursor::Width() const noexcept {
  // Subtracting in 64 bits keeps extreme coordinates from overflowing. From 10 to 20 with a
  // trimmed edge the width is 9; an empty trimmed rectangle gives -1, as does any inverted one, so
  // callers must expect a negative size.
  const std::int64_t width = std::int64_t{rect_.right} - rect_.left - (view_.trimEdge ? 1 : 0);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(width, -1, INT32_MAX));
}

std::int32_t BitmapCursor::Height() const noexcept {
  const std::int64_t height = std::int64_t{rect_.bottom} - rect_.top - (view_.trimEdge ? 1 : 0);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(height, -1, INT32_MAX));
}

std::int32_t BitmapCursor::RowByteCount() const noexcept {
  return static_cast<std::int32_t>(RowBytes(std::max(Width(), 0), view_.bitsPerPixel));
}

void BitmapCursor::SelectRow(std::int32_t i) noexcept {
  const std::int64_t r = std::int64_t{rect_.top} + i;
  // A null row is the signal by which ReadPixel returns zeros and WritePixel does nothing.
  row_ = r >= 0 && r < view_.height ? view_.scan0 + r * view_.stride : nullptr;
}

PixelValue BitmapCursor::ReadPixel(std::int32_t j) const noexcept {
  PixelValue pixel{view_.bitsPerPixel, {0, 0, 0, 0}};
  const std::int64_t x = std::int64_t{rect_.left} + j;
  if (row_ == nullptr || x < 0 || x >= view_.width) return pixel;
  // Counted in bits, with the leftmost pixel in a byte's highest bits. At 1 bit, x = 10 lies in
  // byte 1 and is shifted down by 7 - 2 = 5; at 4 bits, x = 3 gives offset 12, the low half of
  // byte 1.
  const std::int64_t offset = x * view_.bitsPerPixel;
  const std::uint8_t* byte = row_ + offset / 8;
  switch (view_.bitsPerPixel) {
    case 1:
      pixel.bytes[0] = (*byte >> (7 - offset % 8)) & 1;
      break;
    case 4:
      pixel.bytes[0] = offset % 8 == 0 ? *byte >> 4 : *byte & 0x0F;
      break;
    default:
      std::memcpy(pixel.bytes, byte, static_cast<std::size_t>(view_.bitsPerPixel / 8));
      break;
  }
  return pixel;
}

void BitmapCursor::WritePixel(std::int32_t j, const PixelValue& pixel) noexcept {
  const std::int64_t x = std::int64_t{rect_.left} + j;
  if (row_ == nullptr || x < 0 || x >= view_.width) return;
  const std::int64_t offset = x * view_.bitsPerPixel;
  std::uint8_t* byte = row_ + offset / 8;
  const std::int32_t depth = view_.bitsPerPixel;
  if (pixel.bitsPerPixel == depth) {
    if (depth == 1) {
      // Neighbouring pixels share the byte, so only this pixel's bits may change: x = 10 gives the
      // mask 0x80 >> 2 = 0x20.
      const auto mask = static_cast<std::uint8_t>(0x80 >> (offset % 8));
      *byte = (pixel.bytes[0] & 1) != 0 ? *byte | mask : *byte & ~mask;
    } else if (depth == 4) {
      const std::uint8_t nibble = pixel.bytes[0] & 0x0F;
      *byte = offset % 8 == 0 ? (*byte & 0x0F) | (nibble << 4) : (*byte & 0xF0) | nibble;
    } else {
      std::memcpy(byte, pixel.bytes, static_cast<std::size_t>(depth / 8));
    }
  } else if (depth == 8 && pixel.bitsPerPixel >= 24) {
    // The weights add up to 100, so white stays 255 and no result exceeds a byte; pure red becomes
    // 7650 / 100 = 76.
    const int red = pixel.bytes[0], green = pixel.bytes[1], blue = pixel.bytes[2];
    *byte = static_cast<std::uint8_t>((green * 59 + red * 30 + blue * 11) / 100);
  } else if (depth == 24 && pixel.bitsPerPixel >= 24) {
    std::memcpy(byte, pixel.bytes, 3);
  }
}

TranslationFlags ClassifyTranslation(XLATEOBJ* xlate, std::int32_t bitsPerPixel) noexcept {
  if (xlate == nullptr || bitsPerPixel < 16) return kTranslationNone;
  // The byte shortcuts below assume one byte per colour, which 16-bit pixels do not have.
  if (bitsPerPixel == 16) return kTranslationNeeded;
  // A trivial translation keeps every colour: the bytes go out as they are.
  if ((xlate->flXlate & XO_TRIVIAL) != 0) return kTranslationIdentity;
  // Each probe fills one byte. Identity and swap are reported only if all four answers match,
  // including 0 for the top byte; a single deviation means each pixel must go through GDI.
  constexpr ULONG kProbes[] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  constexpr ULONG kIdentity[] = {0xFF, 0xFF00, 0xFF0000, 0};
  constexpr ULONG kSwapped[] = {0xFF0000, 0xFF00, 0xFF, 0};
  bool identity = true, swapped = true;
  for (int i = 0; i < 4; ++i) {
    const ULONG translated = XLATEOBJ_iXlate(xlate, kProbes[i]);
    identity = identity && translated == kIdentity[i];
    swapped = swapped && translated == kSwapped[i];
  }
  if (identity) return kTranslationIdentity;
  if (swapped) return kTranslationSwapRedBlue;
  return kTranslationNeeded;
}

void TranslatePixel(PixelValue& pixel, TranslationFlags flags, XLATEOBJ* xlate) noexcept {
  if (xlate == nullptr || pixel.bitsPerPixel < 16) return;
  // Tests the distinguishing bits 4 and 8, because the bit of kTranslationNeeded is set in both
  // shortcuts as well.
  if ((flags & 4) != 0) {
    if (pixel.bitsPerPixel >= 24) std::swap(pixel.bytes[0], pixel.bytes[2]);
    return;
  }
  if ((flags & 8) != 0) return;
  ULONG colour = 0;
  // Byte 0 ends up lowest: 0x10, 0x20, 0x30, 0 become 0x00302010. The loop after the call unpacks
  // in the same order.
  for (int i = 3; i >= 0; --i) colour = (colour << 8) | pixel.bytes[i];
  colour = XLATEOBJ_iXlate(xlate, colour);
  for (int i = 0; i < 4; ++i) pixel.bytes[i] = static_cast<std::uint8_t>(colour >> (8 * i));
}

}  // namespace vq
