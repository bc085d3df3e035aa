/*
 * Turns a source bitmap into PCL raster blocks that the printer scales onto the page. PrepareImage
 * sets palette, transparency and raster operation first; SendImage then trims the geometry,
 * positions the cursor, sets the colours and chooses one scaled block, several clipped pieces, or
 * a block per rectangle of a complex clip. The scaled paths meet in SendScaledBlock, where
 * ScaledRows reduces, converts and compresses row by row. The RenderPdev remembers the selected
 * state, so a step that disturbs it must be followed by setting it again.
 */
#include "vector/ImageSender.h"

#include <algorithm>
#include <cstring>

#include "core/LocalBlock.h"
#include "core/RenderPdev.h"
#include "ddi/engine.h"
#include "devicecmd/ColourControl.h"
#include "devicecmd/ColourTags.h"
#include "raster/BitmapView.h"
#include "raster/RasterColourTranslation.h"
#include "raster/RasterCommands.h"
#include "raster/RasterImage.h"
#include "raster/RowCompression.h"
#include "settings/FeatureQuery.h"
#include "settings/RenderDevmode.h"
#include "vector/Clipping.h"
#include "vector/PaintSpec.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"
#include "win32/errors.h"

namespace vq {
namespace {

// colourSetupFlags: the image palettes are to be defined again before the next image.
constexpr std::uint16_t kRebuildImagePalettes = 0x0008;
// The iSolidColor value by which GDI marks a brush that has no single colour and must be realized
// as a pattern.
constexpr ULONG kPatternBrush = 0xFFFFFFFF;
constexpr std::int32_t kPatternForeground = 4;
constexpr ROP4 kXorRop = 0x66;
// Limits only how many rectangles the start of an enumeration may count; that count is not used
// here, so larger regions are still walked to their end.
constexpr ULONG kClipEnumLimit = 256;

// One palette to define ahead of the images. Its number must agree with what ImagePaletteNumber
// returns for the format, or an image would select a palette that was never set up.
struct ImagePalette {
  ULONG format;
  int palette;
  int pixelKind;  // the image-data configuration of the palette
};
// The 16 and 32 bit formats need no entry of their own: ScaledRows converts direct colour to 24
// bits, and ImagePaletteNumber maps all three to palette 6.
constexpr ImagePalette kImagePalettes[] = {
    {BMF_1BPP, 9, 1}, {BMF_4BPP, 8, 2}, {BMF_8BPP, 7, 3}, {BMF_24BPP, 6, 5}};

bool Positive(const SIZEL& size) { return size.cx > 0 && size.cy > 0; }

// Limits the source of the geometry to the bitmap, moving and shrinking the destination in
// proportion. False when nothing of the source lies in the bitmap.
bool LimitToBitmap(const BitmapView& view, ImageGeometry& g) {
  // Everything is widened to 64 bits because an origin plus a size, or an offset times a
  // destination length, can pass the range of a LONG.
  const std::int64_t sx = g.sourceOrigin.x, sy = g.sourceOrigin.y;
  const std::int64_t sw = g.sourceSize.cx, sh = g.sourceSize.cy;
  const std::int64_t left = std::max<std::int64_t>(sx, 0), top = std::max<std::int64_t>(sy, 0);
  const std::int64_t right = std::min<std::int64_t>(sx + sw, view.width);
  const std::int64_t bottom = std::min<std::int64_t>(sy + sh, view.height);
  if (right <= left || bottom <= top) return false;
  // An untouched source returns early, so the destination keeps its exact size and takes no
  // rounding.
  if (left == sx && top == sy && right == sx + sw && bottom == sy + sh) return true;
  const std::int64_t dw = g.destinationSize.cx, dh = g.destinationSize.cy;
  // Both edges are scaled from the original origin and the size is taken as their difference.
  // Source -10 of width 100 on a 50 pixel bitmap, printed at 0 with width 200, keeps source 0 to
  // 50; the edges become 10*200/100 = 20 and 60*200/100 = 120, so 100 pixels remain.
  const std::int64_t dx0 = g.destinationOrigin.x + (left - sx) * dw / sw;
  const std::int64_t dx1 = g.destinationOrigin.x + (right - sx) * dw / sw;
  const std::int64_t dy0 = g.destinationOrigin.y + (top - sy) * dh / sh;
  const std::int64_t dy1 = g.destinationOrigin.y + (bottom - sy) * dh / sh;
  g.sourceOrigin = POINTL{static_cast<LONG>(left), static_cast<LONG>(top)};
  g.sourceSize = SIZEL{static_cast<LONG>(right - left), static_cast<LONG>(bottom - top)};
  g.destinationOrigin = POINTL{static_cast<LONG>(dx0), static_cast<LONG>(dy0)};
  g.destinationSize = SIZEL{static_cast<LONG>(dx1 - dx0), static_cast<LONG>(dy1 - dy0)};
  // A strong reduction can round the remaining destination down to nothing even though source
  // pixels are left.
  return Positive(g.destinationSize);
}

// Limits the geometry to a rectangle clip's bounds.
bool LimitToClip(const RECTL& bounds, ImageGeometry& g) {
  const RECTL source{g.sourceOrigin.x, g.sourceOrigin.y, g.sourceOrigin.x + g.sourceSize.cx,
                     g.sourceOrigin.y + g.sourceSize.cy};
  const RECTL dest{g.destinationOrigin.x, g.destinationOrigin.y,
                   g.destinationOrigin.x + g.destinationSize.cx,
                   g.destinationOrigin.y + g.destinationSize.cy};
  // A destination wholly within the bounds is left alone, so only images that are really cut go
  // through ClipStretch.
  if (bounds.left <= dest.left && bounds.top <= dest.top && bounds.right >= dest.right &&
      bounds.bottom >= dest.bottom) {
    return true;
  }
  RECTL s{}, d{};
  if (!ClipStretch(bounds, source, dest, &s, &d)) return false;
  g.sourceOrigin = POINTL{s.left, s.top};
  g.sourceSize = SIZEL{s.right - s.left, s.bottom - s.top};
  g.destinationOrigin = POINTL{d.left, d.top};
  g.destinationSize = SIZEL{d.right - d.left, d.bottom - d.top};
  return Positive(g.sourceSize) && Positive(g.destinationSize);
}

// One axis of an image under a rectangle clip: the pieces, each a span of source pixels and
// the span of destination pixels it prints on, that together print exactly the part of the
// destination inside the clip. A source pixel cut by the clip is a piece of its own, scaled
// onto the part of it that is inside; the whole pixels between go as one piece.
struct AxisPiece {
  std::int64_t source0, source1, dest0, dest1;
};

// Source 0 to 4 printed on 0 to 40 under a clip of 5 to 32 gives three pieces: pixel 0 on 5 to 10,
// pixels 1 and 2 on 10 to 30, and pixel 3 on 30 to 32. Both lengths must be positive, since each
// is used as a divisor.
int ClipAxisPieces(std::int64_t c0, std::int64_t c1, std::int64_t s0, std::int64_t sw,
                   std::int64_t d0, std::int64_t dw, AxisPiece (&pieces)[3]) {
  // The destination edge of source pixel k. Neighbouring pieces take their common edge from the
  // same call, so they meet without a gap or an overlap.
  const auto dest = [&](std::int64_t k) { return d0 + (k - s0) * dw / sw; };
  const std::int64_t lo = std::max(c0, d0), hi = std::min(c1, d0 + dw);
  if (hi <= lo) return 0;
  // The source pixels that print anything inside [lo, hi).
  std::int64_t a = s0 + (lo - d0) * sw / dw;
  // Rounded up so that a partly visible last pixel is included; a above is rounded down for the
  // same reason. In the example b is (32*4 + 39)/40 = 4.
  std::int64_t b = s0 + ((hi - d0) * sw + dw - 1) / dw;
  int count = 0;
  // Clamps a span to the visible range and drops it when nothing is left, so the count holds
  // printable pieces only. With one leading, one middle and one trailing call, three slots are
  // enough.
  const auto add = [&](std::int64_t from, std::int64_t to, std::int64_t x0, std::int64_t x1) {
    x0 = std::max(x0, lo);
    x1 = std::min(x1, hi);
    if (from < to && x0 < x1) pieces[count++] = {from, to, x0, x1};
  };
  // A single source pixel covers the whole visible range. Without this case a pixel cut at both
  // ends would be added once as the first piece and again as the last, and a second print matters
  // under an exclusive-or operation.
  if (b - a == 1) {
    add(a, b, lo, hi);
    return count;
  }
  if (dest(a) < lo) {
    add(a, a + 1, lo, dest(a + 1));
    ++a;
  }
  const bool lastCut = dest(b) > hi;
  const std::int64_t middleEnd = lastCut ? b - 1 : b;
  add(a, middleEnd, dest(a), dest(middleEnd));
  if (lastCut) add(b - 1, b, dest(b - 1), hi);
  return count;
}

// The whole-factor reduction of a source length onto a destination length: the printer gets
// every k-th row or pixel when the source is an exact multiple larger, otherwise all of them.
std::int32_t Reduction(std::int32_t source, std::int32_t destination) {
  // 1200 source rows on 300 give a step of 4, while 1000 on 300 leave a remainder and give 1, so
  // the printer does the scaling. Since a step above 1 divides the source exactly, the reduced
  // counts lose no rows or pixels.
  return destination > 0 && source > destination && source % destination == 0 ? source / destination
                                                                              : 1;
}

// The rows of a scaled block: each source row that is sent, reduced and converted into the
// depth the printer reads, compressed and sent.
class ScaledRows {
 public:
  // Indexed images keep their depth because the printer looks the indices up in the loaded
  // palette; direct colour is sent as 24 bits.
  ScaledRows(const BitmapView& view, const ImageGeometry& g, XLATEOBJ* xlate)
      : view_(view),
        g_(g),
        xlate_(xlate),
        stepX_(Reduction(g.sourceSize.cx, g.destinationSize.cx)),
        stepY_(Reduction(g.sourceSize.cy, g.destinationSize.cy)),
        outWidth_(g.sourceSize.cx / stepX_),
        outHeight_(g.sourceSize.cy / stepY_),
        bitsSent_(view.indexed ? view.bitsPerPixel : 24),
        flags_(ClassifyTranslation(xlate, view.bitsPerPixel)) {}

  std::int32_t width() const { return outWidth_; }
  std::int32_t height() const { return outHeight_; }

  bool Send(PDEVOBJ devobj) {
    const std::int64_t length = AlignedRowLength(outWidth_, bitsSent_);
    // Refuses an empty or oversized row before it is narrowed to 32 bits and used as an allocation
    // size.
    if (length <= 0 || length > INT32_MAX / 2) return false;
    const auto rowLength = static_cast<std::int32_t>(length);
    LocalBlock row(static_cast<SIZE_T>(rowLength));
    CompressionRecord record;
    if (!row || !record.Setup(rowLength)) return false;
    const RECTL rect{g_.sourceOrigin.x, g_.sourceOrigin.y, g_.sourceOrigin.x + g_.sourceSize.cx,
                     g_.sourceOrigin.y + g_.sourceSize.cy};
    BitmapCursor source(view_, &rect, flags_);
    // A view of the one-row output buffer, so that FillRow can write single pixels at the right
    // bit position when a plain copy is not possible.
    BitmapView rowView{row.get(),
                       row.get(),
                       static_cast<std::uint32_t>(rowLength),
                       outWidth_,
                       1,
                       rowLength,
                       bitsSent_,
                       view_.indexed,
                       0};
    BitmapCursor output(rowView, nullptr, kTranslationNone);
    output.SelectRow(0);
    for (std::int32_t r = 0; r < outHeight_; ++r) {
      // Rows are counted from 0 here; the source origin reaches the cursor through the rectangle
      // it was built with.
      source.SelectRow(r * stepY_);
      // Clears the padding and whatever the previous row left. A source row that cannot be read
      // then goes out as zeros, which keeps the row count equal to the height announced to the
      // printer.
      std::memset(row.get(), 0, static_cast<std::size_t>(rowLength));
      FillRow(source, output, row.get());
      if (!CompressRow(row.get(), rowLength, record) || !SendCompressedRow(devobj, record)) {
        return false;
      }
    }
    return true;
  }

 private:
  void FillRow(const BitmapCursor& source, BitmapCursor& output, std::uint8_t* out) const {
    const std::uint8_t* in = source.row();
    if (in == nullptr) return;
    const std::int32_t bits = view_.bitsPerPixel;
    const std::int64_t firstBit = std::int64_t{g_.sourceOrigin.x} * bits;
    if (!view_.indexed) {
      const std::uint8_t* first = in + firstBit / 8;
      // Plain copying needs matching depth, no skipped pixels and no colour change; any other
      // direct-colour row goes through the conversion, which is given both the source and the
      // reduced width.
      if (bits == 24 && stepX_ == 1 && (xlate_ == nullptr || flags_ == kTranslationIdentity)) {
        std::memcpy(out, first, static_cast<std::size_t>(outWidth_) * 3);
      } else {
        ConvertRowColours(first, out, xlate_, flags_, bits, 24, outWidth_, g_.sourceSize.cx,
                          outWidth_);
      }
      return;
    }
    // Whole bytes can be copied only if the first pixel starts on a byte. At 4 bits, x = 3 starts
    // at bit 12 and takes the pixel loop below, while x = 2 starts at bit 8 and is copied.
    if (stepX_ == 1 && firstBit % 8 == 0) {
      const std::int64_t usedBits = std::int64_t{outWidth_} * bits;
      std::memcpy(out, in + firstBit / 8, static_cast<std::size_t>((usedBits + 7) / 8));
      // Bits past the last pixel are not part of the picture.
      if (usedBits % 8 != 0)
        out[usedBits / 8] &= static_cast<std::uint8_t>(0xFF << (8 - usedBits % 8));
      return;
    }
    for (std::int32_t j = 0; j < outWidth_; ++j) output.WritePixel(j, source.ReadPixel(j * stepX_));
  }

  // The view and geometry are held by reference, so both must outlive this object.
  const BitmapView& view_;
  const ImageGeometry& g_;
  XLATEOBJ* xlate_;
  // Members are initialized in declaration order: the steps must stay ahead of the output sizes
  // computed from them.
  std::int32_t stepX_, stepY_;
  std::int32_t outWidth_, outHeight_;
  std::int32_t bitsSent_;
  TranslationFlags flags_;
};

// One raster block of the geometry's source, scaled by the printer onto its destination, at
// the cursor.
bool SendScaledBlock(PDEVOBJ devobj, const BitmapView& view, const ImageGeometry& g,
                     XLATEOBJ* xlate) {
  ScaledRows rows(view, g, xlate);
  // Both sizes are announced before the raster starts, and the row data must match the width and
  // height given here.
  SetRasterDestinationSize(devobj, g.destinationSize.cx, g.destinationSize.cy);
  SetRasterSize(devobj, rows.width(), rows.height());
  StartRaster(devobj, kRasterStartScaled);
  const bool sent = rows.Send(devobj);
  // Runs after a failed row too, so that the printer is not left waiting for raster data.
  EndRaster(devobj);
  return sent;
}

bool Inside(const ImageGeometry& g, const RECTL& bounds) {
  return bounds.left <= g.destinationOrigin.x && bounds.top <= g.destinationOrigin.y &&
         std::int64_t{bounds.right} >= std::int64_t{g.destinationOrigin.x} + g.destinationSize.cx &&
         std::int64_t{bounds.bottom} >= std::int64_t{g.destinationOrigin.y} + g.destinationSize.cy;
}

// An image whose whole source pixels reach past a rectangle clip: a block per piece of the
// clipped image (at most nine), so that nothing prints outside the clip.
bool SendClippedPieces(PDEVOBJ devobj, const BitmapView& view, const ImageGeometry& g,
                       const RECTL& bounds, XLATEOBJ* xlate) {
  // The axes are cut independently and every column piece is combined with every row piece. An
  // axis with no pieces sends nothing and still counts as success.
  AxisPiece columns[3], rows[3];
  const int across = ClipAxisPieces(bounds.left, bounds.right, g.sourceOrigin.x, g.sourceSize.cx,
                                    g.destinationOrigin.x, g.destinationSize.cx, columns);
  const int down = ClipAxisPieces(bounds.top, bounds.bottom, g.sourceOrigin.y, g.sourceSize.cy,
                                  g.destinationOrigin.y, g.destinationSize.cy, rows);
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      const AxisPiece& x = columns[c];
      const AxisPiece& y = rows[r];
      const ImageGeometry piece{
          POINTL{static_cast<LONG>(x.dest0), static_cast<LONG>(y.dest0)},
          SIZEL{static_cast<LONG>(x.dest1 - x.dest0), static_cast<LONG>(y.dest1 - y.dest0)},
          POINTL{static_cast<LONG>(x.source0), static_cast<LONG>(y.source0)},
          SIZEL{static_cast<LONG>(x.source1 - x.source0),
                static_cast<LONG>(y.source1 - y.source0)}};
      // Each block starts at the cursor, so it is moved for every piece. No brush is passed
      // because SendImage has already set the colours for all of them.
      PositionRasterCursor(devobj, nullptr, nullptr, piece.destinationOrigin);
      if (!SendScaledBlock(devobj, view, piece, xlate)) return false;
    }
  }
  return true;
}

// The colours of the image: its palette, then the foreground.
void SetupImageColours(PDEVOBJ devobj, RenderPdev& pdev, XLATEOBJ* xlate, BRUSHOBJ* brush,
                       const POINTL* brushOrigin, std::int32_t bitsPerIndex) {
  LoadRasterPalette(devobj, xlate, &pdev.rasterObject, bitsPerIndex, brush);
  SelectImageForeground(devobj, brush, brushOrigin);
}

}  // namespace

int ImagePaletteNumber(ULONG format) noexcept {
  switch (format) {
    case BMF_1BPP:
      return 9;
    case BMF_4BPP:
      return 8;
    case BMF_8BPP:
      return 7;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP:
      return 6;
    default:
      return -1;
  }
}

void SelectImagePalette(PDEVOBJ devobj, ULONG format) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return;
  const int palette = ImagePaletteNumber(format);
  // Defines all four palettes in one go, then clears the flag, so later images only select theirs
  // until the flag is raised again.
  if ((pdev->colourSetupFlags & kRebuildImagePalettes) != 0) {
    const void* devmode = devobj->pOEMDM;
    const int colourSpace = devmode != nullptr &&
                                    DevmodeInt32<devmode::kPrinterCode>(devmode) == 1 &&
                                    DevmodeInt32<devmode::kUi152>(devmode) == 2
                                ? 2
                                : 0;
    for (const ImagePalette& entry : kImagePalettes) {
      DefineObjectPalette(devobj, entry.palette, colourSpace, entry.pixelKind);
    }
    if (palette >= 0) SelectPalette(devobj, palette);
    SendColourTags(devobj, u"Photos");
    pdev->colourSetupFlags &= static_cast<std::uint16_t>(~kRebuildImagePalettes);
    ResetRasterColours(devobj);
  } else if (palette >= 0) {
    SelectPalette(devobj, palette);
  }
  // Coming from another kind of object, the remembered colour setting no longer applies and is
  // replaced by -1.
  if (pdev->currentColourContext != kColourContextBitmap) {
    pdev->currentColourSetting = -1;
    pdev->currentColourContext = kColourContextBitmap;
  }
}

// Call this before SendImage, which relies on the palette and raster operation being set and
// renews them itself only after running pending vector setup.
void PrepareImage(PDEVOBJ devobj, ULONG format, ROP4 rop, bool withTransparency) noexcept {
  SelectImagePalette(devobj, format);
  SendColourTags(devobj, u"Photos");
  if (withTransparency) SetTransparency(devobj, 1, 1, 0);
  SetRopFromRop4(devobj, rop);
}

bool SetBrushForeground(PDEVOBJ devobj, BRUSHOBJ* brush, const POINTL* brushOrigin) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return false;
  if (devobj->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (brush == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (brush->iSolidColor != kPatternBrush) {
    std::uint32_t colour = brush->iSolidColor;
    // White is exempt, so white shapes stay white while any other solid colour becomes 0, black.
    if (colour != kWhite && FeatureOptionIs(devobj, u"TextAsBlack", u"TRUE")) colour = 0;
    SetRasterForeground(devobj, &pdev->rasterObject, colour);
    return true;
  }
  // The palette in use is remembered because the pattern's pens are defined under the brush
  // palette; it is selected again at the end, unless the value is negative.
  const std::int32_t previous = pdev->currentRenderMode;
  SelectPalette(devobj, kBrushPalette);
  BRUSHOBJ_pvGetRbrush(brush);
  PaintSpec fill{};
  if (MakeFillPaint(devobj, &fill, brushOrigin, brush, 0)) SelectFillPaint(devobj, &fill);
  SelectSolidForeground(devobj, kPatternForeground);
  if (previous >= 0) SelectPalette(devobj, previous);
  return true;
}

void SelectImageForeground(PDEVOBJ devobj, BRUSHOBJ* brush, const POINTL* brushOrigin) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return;
  // While a glyph bitmap is active the brush counts only if the glyph's colour value is 1;
  // otherwise the foreground is black.
  if (brush != nullptr && (pdev->glyphBitmapActive == 0 || pdev->glyphBitmapColour == 1)) {
    SetBrushForeground(devobj, brush, brushOrigin);
  } else {
    SetRasterForeground(devobj, &pdev->rasterObject, 0);
  }
}

bool SendImage(PDEVOBJ devobj, SURFOBJ* source, BRUSHOBJ* brush, const ImageGeometry& geometry,
               CLIPOBJ* clip, XLATEOBJ* xlate, const POINTL* brushOrigin) noexcept {
  if (source == nullptr || source->pvBits == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return false;
  // An empty source is a success with nothing to print, a negative one an error. A destination
  // that is not positive is also treated as empty, so mirrored sizes must be resolved by the
  // caller.
  if (geometry.sourceSize.cx == 0 || geometry.sourceSize.cy == 0) return true;
  if (!Positive(geometry.sourceSize)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!Positive(geometry.destinationSize)) return true;
  std::int32_t bitsPerIndex = 0, bitsSent = 0;
  BitmapView view{};
  if (!DescribeRasterFormat(source->iBitmapFormat, &pdev->rasterObject, &bitsPerIndex, &bitsSent) ||
      !BitmapViewFromSurface(source, false, &view)) {
    return false;
  }
  ImageGeometry g = geometry;
  // The bitmap limit comes first, so that the clip is worked out from pixels that exist. In both
  // limits a false result means nothing is visible, which is reported as success.
  if (!LimitToBitmap(view, g)) return true;
  const BYTE complexity = clip != nullptr ? clip->iDComplexity : DC_TRIVIAL;
  if (complexity != DC_TRIVIAL && complexity != DC_RECT && complexity != DC_COMPLEX) return false;
  if (complexity == DC_RECT && !LimitToClip(clip->rclBounds, g)) return true;

  // A pattern brush is downloaded in VQ-GL/2, whose pending setup moves the cursor to the
  // picture frame's anchor, selects the vector palette and resets the logical operation: it
  // runs before the image is positioned, and the image's palette and operation are set again
  // after it.
  if (brush != nullptr && brush->iSolidColor == kPatternBrush && pdev->vectorSetupFlags != 0) {
    const std::int32_t rop = pdev->currentRop;
    RunPendingVectorSetup(devobj);
    SelectImagePalette(devobj, source->iBitmapFormat);
    if (rop >= 0) SetRop(devobj, rop);
  }
  PositionRasterCursor(devobj, brush, brushOrigin, g.destinationOrigin);
  SetupImageColours(devobj, *pdev, xlate, brush, brushOrigin, bitsPerIndex);
  if (complexity == DC_COMPLEX) {
    return SendImageInClipRectangles(devobj, source, clip, xlate, g.sourceOrigin,
                                     g.destinationOrigin, g.destinationSize);
  }
  // LimitToClip may leave a destination that still reaches past the bounds, and only then is the
  // image split into pieces.
  if (complexity == DC_RECT && !Inside(g, clip->rclBounds)) {
    return SendClippedPieces(devobj, view, g, clip->rclBounds, xlate);
  }
  return SendScaledBlock(devobj, view, g, xlate);
}

bool SendImageInClipRectangles(PDEVOBJ devobj, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                               const POINTL& sourceOrigin, const POINTL& destinationOrigin,
                               const SIZEL& destinationSize) noexcept {
  BitmapView view{};
  if (clip == nullptr || !BitmapViewFromSurface(source, false, &view)) return false;
  const RECTL d{destinationOrigin.x, destinationOrigin.y, destinationOrigin.x + destinationSize.cx,
                destinationOrigin.y + destinationSize.cy};
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, kClipEnumLimit);
  for (bool more = true; more;) {
    // The structure has room for one rectangle, so each enumeration call delivers at most one.
    ENUMRECTS rects{};
    more = CLIPOBJ_bEnum(clip, sizeof(rects), reinterpret_cast<ULONG*>(&rects)) != FALSE;
    RECTL part{};
    // The last rectangle can arrive together with a FALSE result, so it is handled before the loop
    // tests for more.
    if (rects.c == 0 || !IntersectRectangles(rects.arcl[0], d, &part)) continue;
    if (part.right <= part.left || part.bottom <= part.top) continue;
    // Moves the visible part back into source pixels one to one: with the destination at 100 and
    // the source at 10, a part from 120 to 150 reads source pixels 30 to 60.
    const RECTL from{part.left + sourceOrigin.x - d.left, part.top + sourceOrigin.y - d.top,
                     part.right + sourceOrigin.x - d.left, part.bottom + sourceOrigin.y - d.top};
    if (!SendRasterImage(devobj, &part, &view, &from, xlate)) return false;
  }
  return true;
}

bool MaskedImage(PDEVOBJ devobj, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                 const RECTL* sourceRect, const RECTL* destinationRect, BRUSHOBJ* brush) noexcept {
  if (source == nullptr || destinationRect == nullptr) return false;
  const RECTL whole{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
  ImageGeometry g{};
  if (!StretchGeometry(source, source, destinationRect, sourceRect != nullptr ? sourceRect : &whole,
                       &g)) {
    return false;
  }
  // Take a page value of 0x5A and an image value of 0x0F: the first pass gives 0x55. Outside the
  // region the second pass restores 0x5A; inside, the fill leaves 0 and the second pass gives
  // 0x0F, the image itself.
  PrepareImage(devobj, source->iBitmapFormat, kXorRop);
  if (!SendImage(devobj, source, brush, g, nullptr, xlate, nullptr)) return false;
  FillClipRegion(devobj, clip, *destinationRect);
  // The fill works with its own raster operation and fill state, so the image state is set up
  // again. Both passes must use the same geometry and no clip, or they would not cancel.
  PrepareImage(devobj, source->iBitmapFormat, kXorRop);
  return SendImage(devobj, source, brush, g, nullptr, xlate, nullptr);
}

}  // namespace vq
