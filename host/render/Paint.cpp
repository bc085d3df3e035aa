/*
 * Turns GDI brushes, bitmaps and clip objects into bytes written on the page surface. A bitmap is
 * read as raw pixel values, which pass through the colour translation into the surface's own pixel
 * bytes; brush tiles are realized through that same reader. A brush is set first, and afterwards
 * its tile, origin and hatch map decide the colour and the ROP3 at each position. Mask painting
 * cuts clip rectangles, mask box and band against each other before it writes, then reports the
 * drawn area; painting a single pixel leaves both the bounds and the report to the caller.
 */
#include "render/Paint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ddi/builders.h"
#include "render/Rop.h"

namespace vq::host::render {
namespace {

// Must stay a power of two, because BytesOfRaw masks its hash with this value less one.
constexpr size_t kCacheSize = 4096;

}  // namespace

// Every early return leaves valid_ false and both tables empty, so callers check valid() before
// they read a pixel.
SourceReader::SourceReader(const PageSurface& surface, SURFOBJ* source, XLATEOBJ* xlate)
    : surface_(surface), xlate_(xlate) {
  if (source == nullptr || source->pvScan0 == nullptr) return;
  const ULONG bits = BitmapFormatBits(source->iBitmapFormat);
  if (bits == 0 || source->sizlBitmap.cx <= 0 || source->sizlBitmap.cy <= 0) return;
  // Bits are rounded up to whole bytes: 10 pixels at 1 bit need (10 + 7) / 8 = 2 bytes. The 64-bit
  // product cannot overflow for a large width.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(source->sizlBitmap.cx) * bits + 7) / 8;
  // The stride is negative for a bottom-up bitmap, so its magnitude is compared.
  if (static_cast<std::uint64_t>(std::llabs(source->lDelta)) < rowBytes) return;
  width_ = source->sizlBitmap.cx;
  height_ = source->sizlBitmap.cy;
  format_ = source->iBitmapFormat;
  scan0_ = static_cast<const BYTE*>(source->pvScan0);
  delta_ = source->lDelta;
  if (bits <= 8) {
    // Up to 8 bits a pixel there are at most 256 raw values, so all are translated here and
    // lookups never touch the cache.
    indexed_.resize(size_t{1} << bits);
    for (ULONG i = 0; i < indexed_.size(); ++i) {
      surface_.DeviceColourBytes(XLATEOBJ_iXlate(xlate_, i), indexed_[i].data());
    }
  } else {
    cache_.resize(kCacheSize);
  }
  valid_ = true;
}

ULONG SourceReader::Raw(LONG x, LONG y) const {
  // The signed 64-bit-capable offset lets a negative stride step backwards from scan0_.
  const BYTE* row = scan0_ + static_cast<std::ptrdiff_t>(y) * delta_;
  switch (format_) {
    case BMF_1BPP:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case BMF_4BPP:
      return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case BMF_8BPP:
      return row[x];
    case BMF_16BPP:
      return row[2 * x] | (ULONG{row[2 * x + 1]} << 8);
    case BMF_24BPP:
      return row[3 * x] | (ULONG{row[3 * x + 1]} << 8) | (ULONG{row[3 * x + 2]} << 16);
    default:
      return row[4 * x] | (ULONG{row[4 * x + 1]} << 8) | (ULONG{row[4 * x + 2]} << 16) |
             (ULONG{row[4 * x + 3]} << 24);
  }
}

// The cache holds one entry per slot, and a colliding value overwrites it: raw 0 and raw 0x1001
// both land in slot 0. For sources above 8 bits the returned pointer therefore keeps its colour
// only until the next lookup.
const BYTE* SourceReader::BytesOfRaw(ULONG raw) {
  if (!indexed_.empty()) return indexed_[raw & (indexed_.size() - 1)].data();
  CacheEntry& entry = cache_[(raw ^ (raw >> 12) ^ (raw >> 20)) & (kCacheSize - 1)];
  // A fresh entry has raw 0, so without the used flag a first lookup of raw 0 would return bytes
  // that were never translated.
  if (!entry.used || entry.raw != raw) {
    entry.used = true;
    entry.raw = raw;
    surface_.DeviceColourBytes(XLATEOBJ_iXlate(xlate_, raw), entry.bytes.data());
  }
  return entry.bytes.data();
}

const BYTE* SourceReader::Bytes(LONG x, LONG y) { return BytesOfRaw(Raw(x, y)); }

const BYTE* SourceReader::RowBytes(LONG x, LONG y) {
  if (!indexed_.empty()) return Bytes(x, y);
  // Moving to another row only clears the done flags; pixels are translated when first asked for.
  // Pointers handed out for the previous row then show the new row's colours.
  if (y != row_) {
    row_ = y;
    rowBytes_.resize(static_cast<size_t>(width_));
    rowDone_.assign(static_cast<size_t>(width_), 0);
  }
  auto& bytes = rowBytes_[static_cast<size_t>(x)];
  if (rowDone_[static_cast<size_t>(x)] == 0) {
    const BYTE* translated = Bytes(x, y);
    // Copied out of the cache, since a later pixel of the row may take over the same slot.
    bytes = {translated[0], translated[1], translated[2]};
    rowDone_[static_cast<size_t>(x)] = 1;
  }
  return bytes.data();
}

// Fails before touching `out`. The limit is 4,194,304 pixels, so a tile of 2048 by 2048 still
// passes.
bool RealizePattern(const PageSurface& surface, SURFOBJ* pattern, XLATEOBJ* xlate,
                    RealizedBrush* out) {
  SourceReader reader(surface, pattern, xlate);
  // A brush is a small tile; one the size of a page is refused rather than copied.
  if (!reader.valid() || out == nullptr ||
      static_cast<std::uint64_t>(reader.width()) * reader.height() > (1u << 22)) {
    return false;
  }
  const int channels = surface.channels();
  out->width = reader.width();
  out->height = reader.height();
  out->pixels.resize(static_cast<size_t>(out->width) * out->height * channels);
  BYTE* at = out->pixels.data();
  for (LONG y = 0; y < out->height; ++y) {
    for (LONG x = 0; x < out->width; ++x, at += channels) {
      std::copy_n(reader.Bytes(x, y), channels, at);
    }
  }
  return true;
}

void BrushPaint::SetSolid(const PageSurface& surface, ULONG colour) {
  present_ = true;
  channels_ = surface.channels();
  // Solid() and At() recognise a solid brush by the pattern's zero width, so an earlier pattern
  // has to go.
  pattern_ = RealizedBrush{};
  hatchBackground_.clear();
  surface.DeviceColourBytes(colour, solid_.data());
}

bool BrushPaint::Set(const PageSurface& surface, BRUSHOBJ* brush, const POINTL* origin) {
  present_ = false;
  channels_ = surface.channels();
  pattern_ = RealizedBrush{};
  hatchBackground_.clear();
  origin_ = origin != nullptr ? *origin : POINTL{0, 0};
  if (brush == nullptr) return true;  // no brush: only ROPs without a pattern can draw
  // An iSolidColor of 0xFFFFFFFF marks a brush that is not solid and needs its pattern.
  if (brush->iSolidColor != 0xFFFFFFFF) {
    SetSolid(surface, brush->iSolidColor);
    return true;
  }
  BrushInfo info{};
  if (!LookupBrush(brush, &info) || info.pattern == nullptr) return false;
  Xlate xlate = MakeXlateForBitmap(info.pattern);
  if (!RealizePattern(surface, info.pattern, xlate.get(), &pattern_)) return false;
  // The raw bits are read a second time because the realized pixels hold only colours, which
  // cannot tell line from background when both translate alike.
  if (info.kind == BrushKind::Hatch) {
    // The hatch's lines are its 0 bits (its foreground colour), the rest its background.
    const SourceReader bits(surface, info.pattern, nullptr);
    if (!bits.valid()) return false;
    hatchBackground_.resize(static_cast<size_t>(pattern_.width) * pattern_.height);
    for (LONG y = 0; y < pattern_.height; ++y) {
      for (LONG x = 0; x < pattern_.width; ++x) {
        hatchBackground_[static_cast<size_t>(y) * pattern_.width + x] = bits.Raw(x, y) != 0;
      }
    }
  }
  // Set only once everything has succeeded; after a failure the brush counts as absent even if its
  // pattern was already realized.
  present_ = true;
  return true;
}

std::vector<RECTL> ClipRects(CLIPOBJ* clip, const RECTL& limit) {
  std::vector<RECTL> rects;
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    if (!IsEmpty(limit)) rects.push_back(limit);
    return rects;
  }
  const RECTL bounds = Intersect(clip->rclBounds, limit);
  if (IsEmpty(bounds)) return rects;
  if (clip->iDComplexity == DC_RECT) {
    rects.push_back(bounds);
    return rects;
  }
  struct {
    ULONG c;
    RECTL arcl[32];
  } buffer;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  bool more = true;
  while (more) {
    // The return value tells whether more rectangles follow, so the batch just filled is used even
    // when it is FALSE.
    more = CLIPOBJ_bEnum(clip, sizeof buffer, reinterpret_cast<ULONG*>(&buffer)) != FALSE;
    const ULONG count = std::min<ULONG>(buffer.c, 32);
    for (ULONG i = 0; i < count; ++i) {
      const RECTL r = Intersect(buffer.arcl[i], bounds);
      if (!IsEmpty(r)) rects.push_back(r);
    }
    // An empty batch ends the loop even if more was announced, which keeps it from spinning.
    if (count == 0) break;
  }
  return rects;
}

// The caller keeps (x, y) on the band and records the drawn area, as LineTo does.
void PaintPixel(PageSurface& surface, LONG x, LONG y, const MixRop& rop, const BrushPaint& brush) {
  static const BYTE kBlack[3] = {0, 0, 0};
  const BYTE* p = brush.present() ? brush.At(x, y) : kBlack;
  const BYTE rop3 = brush.RopAt(rop, x, y);
  BYTE* dst = surface.Pixel(x, y);
  for (int c = 0; c < surface.channels(); ++c) dst[c] = ApplyRop3(rop3, p[c], 0, dst[c]);
}

void CompositeMask(PageSurface& surface, const CoverageMask& mask,
                   const std::vector<RECTL>& clipRects, const MixRop& rop,
                   const BrushPaint& brush) {
  const int channels = surface.channels();
  const BYTE black[3] = {0, 0, 0};
  const BYTE* source = black;
  // A solid colour copied (the plain fill of a shape, a rule, a glyph) is written span by span.
  const BYTE* solid = brush.Solid();
  // 0xF0 copies the pattern and ignores the destination. The background ROP needs no check,
  // because a solid brush has no hatch pixels.
  const bool spans = solid != nullptr && rop.foreground == 0xF0;
  for (const RECTL& clip : clipRects) {
    const RECTL r = Intersect(Intersect(clip, mask.box), surface.BandRect());
    if (IsEmpty(r)) continue;
    // Starts inside out, so the first addDrawn sets all four edges through min and max.
    RECTL drawn{r.right, r.bottom, r.left, r.top};
    const auto addDrawn = [&](LONG left, LONG right, LONG y) {
      drawn.left = std::min(drawn.left, left);
      drawn.right = std::max(drawn.right, right);
      drawn.top = std::min(drawn.top, y);
      drawn.bottom = std::max(drawn.bottom, y + 1);
    };
    for (LONG y = r.top; y < r.bottom; ++y) {
      if (spans) {
        const auto fill = [&](LONG from, LONG to) {
          BYTE* dst = surface.Pixel(from, y);
          if (channels == 1) {
            std::fill_n(dst, to - from, solid[0]);
          } else {
            for (LONG k = from; k < to; ++k, dst += channels) std::copy_n(solid, channels, dst);
          }
          addDrawn(from, to, y);
        };
        if (mask.data == nullptr) {
          fill(r.left, r.right);
          continue;
        }
        // The covered runs of the mask's row, found eight bytes at a time where it is empty.
        const BYTE* row = mask.data + static_cast<size_t>(y - mask.box.top) * mask.stride;
        const auto at = [&](LONG x) { return row + (x - mask.box.left); };
        for (LONG x = r.left; x < r.right;) {
          // The eight-byte read stays within the clipped row, and memcpy allows it at an unaligned
          // address. With r.left 0, r.right 20 and pixels 10 to 13 covered, 0 to 7 are skipped at
          // once, 8 and 9 singly, then fill(10, 14) runs; the last 6 are stepped one by one.
          if (r.right - x >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, at(x), sizeof eight);
            if (eight == 0) {
              x += 8;
              continue;
            }
          }
          if (*at(x) == 0) {
            ++x;
            continue;
          }
          // Finds the first uncovered byte after x; none means the run reaches the clip's right
          // edge.
          const void* gap = std::memchr(at(x), 0, static_cast<size_t>(r.right - x));
          const LONG end = gap != nullptr
                               ? x + static_cast<LONG>(static_cast<const BYTE*>(gap) - at(x))
                               : r.right;
          fill(x, end);
          x = end;
        }
        continue;
      }
      // The general path: pattern, hatch or a ROP that reads the destination, so colour and ROP3
      // are chosen again for each covered pixel.
      BYTE* dst = surface.Pixel(r.left, y);
      for (LONG x = r.left; x < r.right; ++x, dst += channels) {
        if (!mask.Covers(x, y)) continue;
        const BYTE* p = brush.present() ? brush.At(x, y) : black;
        const BYTE rop3 = brush.RopAt(rop, x, y);
        for (int c = 0; c < channels; ++c) dst[c] = ApplyRop3(rop3, p[c], source[c], dst[c]);
        addDrawn(x, x + 1, y);
      }
    }
    surface.AddDrawnArea(drawn);
  }
}

}  // namespace vq::host::render
