// Bitmaps onto the surface: every target pixel is mapped back to the source pixel it shows
// (nearest, mirrored for an inverted target; in HALFTONE mode a reduction averages what the
// pixel covers) and combined under the call's ROP, blend or transparent colour; gradients and
// text rectangles follow.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "ddi/engine.h"
#include "render/Drawing.h"
#include "render/Paint.h"
#include "render/Rop.h"

namespace vq::host::render {
namespace {

// How a target rectangle maps back onto a source rectangle, axis by axis: each target pixel
// shows the source pixel nearest its centre, and covers a run of source pixels (with partial
// ones at its ends) that a box filter averages.
class Mapping {
 public:
  // The source pixels target index `u` (from the target's left or top) covers along one axis,
  // [first, last), and how much of each: weights sum to the source length over that axis.
  struct Span {
    long long first = 0, last = 0;
    // Scaling by the target length keeps the ends whole numbers, so no rounding creeps into the
    // weights. With 5 source pixels on 2 target pixels, the first target pixel covers 0 to 5 in
    // half pixels.
    long long scaledStart = 0, scaledEnd = 0;  // in 1/targetLength source pixels
    long long targetLength = 1;
    // The overlap of source pixel `i` with the span, in the scaled unit. In the 5-onto-2 case the
    // first target pixel gives source pixels 0 and 1 a weight of 2 and pixel 2 a weight of 1,
    // together 5. It is meant for `i` inside [first, last); further out the difference can go
    // negative.
    long long Weight(long long i) const {
      return std::min((i + 1) * targetLength, scaledEnd) - std::max(i * targetLength, scaledStart);
    }
  };

  // Two inverted rectangles cancel out, so an axis is mirrored only when exactly one of them runs
  // backwards. The lengths are widened before the subtraction because a rectangle across the LONG
  // range is longer than a LONG can hold.
  Mapping(const RECTL& target, const RECTL& sourceRect)
      : dest_(Ordered(target)),
        src_(Ordered(sourceRect)),
        flipX_((target.left > target.right) != (sourceRect.left > sourceRect.right)),
        flipY_((target.top > target.bottom) != (sourceRect.top > sourceRect.bottom)),
        dw_(static_cast<long long>(dest_.right) - dest_.left),
        dh_(static_cast<long long>(dest_.bottom) - dest_.top),
        sw_(static_cast<long long>(src_.right) - src_.left),
        sh_(static_cast<long long>(src_.bottom) - src_.top),
        sourceLeft_(src_.left),
        sourceTop_(src_.top) {}
  // An unscaled transfer: the source as large as the target from `from`, which may reach beyond
  // the LONG range for a target that spans it.
  static Mapping Unscaled(const RECTL& target, const POINTL& from) {
    // Mapping the target onto itself gives equal lengths and no mirroring, so Nearest reduces to
    // the plain index. Only the origin is then moved, and the source's far edge, which might not
    // fit a LONG, is never formed.
    Mapping map(target, target);
    map.sourceLeft_ = from.x;
    map.sourceTop_ = from.y;
    return map;
  }

  // Nearest and Covered divide by the target length, so callers must rule out an empty mapping
  // before asking for a source pixel.
  bool empty() const { return dw_ <= 0 || dh_ <= 0 || sw_ <= 0 || sh_ <= 0; }
  const RECTL& dest() const { return dest_; }
  long long sourceLeft() const { return sourceLeft_; }
  long long sourceTop() const { return sourceTop_; }
  bool ReducesX() const { return sw_ > dw_; }
  bool ReducesY() const { return sh_ > dh_; }
  // Whether the spans can be had exactly in 64 bits: rectangles of up to 2^24 pixels a side.
  bool Spannable() const {
    // The largest product in Covered is a 32-bit start times a length of at most 2^24, about 2^55,
    // which leaves ample room in 64 bits. RopBlit falls back to nearest sampling for anything
    // larger.
    constexpr long long kMax = 1ll << 24;
    return dw_ <= kMax && dh_ <= kMax && sw_ <= kMax && sh_ <= kMax;
  }
  long long SourceX(LONG x) const { return Nearest(IndexX(x), sourceLeft_, sw_, dw_); }
  long long SourceY(LONG y) const { return Nearest(IndexY(y), sourceTop_, sh_, dh_); }
  Span SpanX(LONG x) const { return Covered(IndexX(x), sourceLeft_, sw_, dw_); }
  Span SpanY(LONG y) const { return Covered(IndexY(y), sourceTop_, sh_, dh_); }

 private:
  long long IndexX(LONG x) const {
    // Counts from the target's left edge, or from its right edge when mirrored: in a target 4
    // wide, the leftmost pixel then has index 3. Expects `x` inside the target.
    const long long u = static_cast<long long>(x) - dest_.left;
    return flipX_ ? dw_ - 1 - u : u;
  }
  long long IndexY(LONG y) const {
    const long long v = static_cast<long long>(y) - dest_.top;
    return flipY_ ? dh_ - 1 - v : v;
  }
  // A rectangle may span the whole LONG range at both ends, so the product takes 128 bits.
  static long long Nearest(long long u, long long start, long long sl, long long dl) {
    // This is the floor of (u + 0.5) * sl / dl, doubled to stay in integers. Six source pixels on
    // three targets give 1, 3 and 5; three on six give 0, 0, 1, 1, 2, 2. For an index inside the
    // target the result stays within the source length.
    return start + static_cast<long long>((2 * static_cast<__int128>(u) + 1) * sl / (2 * dl));
  }
  // `first` rounds down and `last` rounds up, so partly covered pixels at both ends are included.
  // For 5 source pixels on 2 targets, index 1 covers 5 to 10 in half pixels, which gives first 2
  // and last 5; pixel 2 is shared with index 0.
  static Span Covered(long long u, long long start, long long sl, long long dl) {
    Span span;
    span.targetLength = dl;
    span.scaledStart = start * dl + u * sl;
    span.scaledEnd = span.scaledStart + sl;
    span.first = FloorDiv(span.scaledStart, dl);
    span.last = FloorDiv(span.scaledEnd + dl - 1, dl);
    return span;
  }
  // Plain division rounds towards zero, which would put a source start left of the bitmap one
  // pixel too far right: -1 / 2 is 0, while this gives -1. The divisor must be positive.
  static long long FloorDiv(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  }

  RECTL dest_, src_;
  bool flipX_, flipY_;
  long long dw_, dh_, sw_, sh_;
  long long sourceLeft_, sourceTop_;
};

// The target pixels inside the clip and the band, each with the source pixel it shows; source
// pixels outside the bitmap show nothing. `visit(x, y, sx, sy)` answers whether it drew.
// Every row of the target the mapping and the clip leave, with the source row it shows and the
// source column of each of its target columns (-1 outside the source); the visit gives back the
// columns [left, right) it drew, which join the surface's drawn area.
template <class RowVisit>
void ForEachMappedRow(PageSurface& surface, CLIPOBJ* clip, const Mapping& map, LONG sourceWidth,
                      LONG sourceHeight, RowVisit visit) {
  if (map.empty()) return;
  RECTL drawn{0, 0, 0, 0};
  for (const RECTL& r : ClipRects(clip, Intersect(map.dest(), surface.BandRect()))) {
    // The source column of every target column of the rectangle, found once for all its rows.
    std::vector<LONG> columns(static_cast<size_t>(r.right - r.left));
    for (LONG x = r.left; x < r.right; ++x) {
      const long long sx = map.SourceX(x);
      columns[static_cast<size_t>(x - r.left)] =
          sx < 0 || sx >= sourceWidth ? -1 : static_cast<LONG>(sx);
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
      const long long sy = map.SourceY(y);
      if (sy < 0 || sy >= sourceHeight) continue;
      const auto [left, right] = visit(y, static_cast<LONG>(sy), r.left, r.right, columns.data());
      if (left < right) drawn = Union(drawn, {left, y, right, y + 1});
    }
  }
  surface.AddDrawnArea(drawn);
}

template <class Visit>
void ForEachMapped(PageSurface& surface, CLIPOBJ* clip, const Mapping& map, LONG sourceWidth,
                   LONG sourceHeight, Visit visit) {
  ForEachMappedRow(surface, clip, map, sourceWidth, sourceHeight,
                   [&](LONG y, LONG sy, LONG from, LONG to, const LONG* columns) {
                     LONG left = to, right = from;
                     for (LONG x = from; x < to; ++x) {
                       const LONG sx = columns[x - from];
                       if (sx < 0 || !visit(x, y, sx, sy)) continue;
                       left = std::min(left, x);
                       right = x + 1;
                     }
                     return std::make_pair(left, right);
                   });
}

// For callers that always sample the nearest pixel and need nothing else from the mapping.
template <class Visit>
void ForEachMapped(PageSurface& surface, CLIPOBJ* clip, const RECTL& target,
                   const RECTL& sourceRect, LONG sourceWidth, LONG sourceHeight, Visit visit) {
  ForEachMapped(surface, clip, Mapping(target, sourceRect), sourceWidth, sourceHeight, visit);
}

// The average of the source pixels the target pixel (x, y) covers, weighted by how much of each
// it covers, in the surface's bytes; along an axis that is not reduced, the nearest pixel.
// Pixels outside the bitmap take no part. False when none lies inside it.
bool BoxAverage(SourceReader& reader, const Mapping& map, LONG x, LONG y, BYTE* out, int channels) {
  auto spanOf = [](const Mapping::Span& span, bool reduced, long long nearest, long long size) {
    Mapping::Span s = span;
    // An axis that is not reduced gets a span of exactly one whole pixel, the nearest, so
    // enlarging along it does not blur while the other axis is averaged.
    if (!reduced) {
      s.first = nearest;
      s.last = nearest + 1;
      s.scaledStart = nearest * s.targetLength;
      s.scaledEnd = s.scaledStart + s.targetLength;
    }
    // Only the loop bounds are cut to the bitmap. The scaled ends stay as they were, so the
    // remaining pixels keep their true weights.
    s.first = std::max<long long>(s.first, 0);
    s.last = std::min<long long>(s.last, size);
    return s;
  };
  const Mapping::Span xs = spanOf(map.SpanX(x), map.ReducesX(), map.SourceX(x), reader.width());
  const Mapping::Span ys = spanOf(map.SpanY(y), map.ReducesY(), map.SourceY(y), reader.height());
  if (xs.first >= xs.last || ys.first >= ys.last) return false;
  double sum[3] = {0, 0, 0};
  double total = 0;
  for (long long sy = ys.first; sy < ys.last; ++sy) {
    const double wy = static_cast<double>(ys.Weight(sy));
    for (long long sx = xs.first; sx < xs.last; ++sx) {
      const double w = wy * static_cast<double>(xs.Weight(sx));
      const BYTE* p = reader.Bytes(static_cast<LONG>(sx), static_cast<LONG>(sy));
      for (int c = 0; c < channels; ++c) sum[c] += w * p[c];
      total += w;
    }
  }
  // Dividing by the weight actually gathered, not by the full span, keeps bitmap edges from
  // darkening: if half the span lies outside and the rest is 200, the result is 200 and not 100.
  if (total <= 0) return false;
  for (int c = 0; c < channels; ++c) out[c] = static_cast<BYTE>(sum[c] / total + 0.5);
  return true;
}

// BitBlt and StretchBltROP: pattern, source and destination under the ROP4. In HALFTONE mode a
// reduced source is averaged over what each target pixel covers rather than sampled.
bool RopBlit(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
             const Mapping& map, const POINTL* maskPoint, BRUSHOBJ* brush,
             const POINTL* brushOrigin, ROP4 rop4, ULONG mode) {
  const BYTE foreground = static_cast<BYTE>(rop4 & 0xFF);
  const BYTE background = static_cast<BYTE>((rop4 >> 8) & 0xFF);
  const bool masked = mask != nullptr && foreground != background;
  const bool needsSource = RopUsesSource(foreground) || (masked && RopUsesSource(background));
  const bool needsPattern = RopUsesPattern(foreground) || (masked && RopUsesPattern(background));
  BrushPaint paint;
  if (!paint.Set(surface, brush, brushOrigin)) return false;
  if (needsPattern && !paint.present()) return false;
  SourceReader reader(surface, source, xlate);
  if (needsSource && !reader.valid()) return false;
  SourceReader maskReader(surface, mask, nullptr);
  if (masked && (!maskReader.valid() || mask->iBitmapFormat != BMF_1BPP)) return false;
  const POINTL maskAt = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  const bool boxFilter =
      needsSource && mode == HALFTONE && map.Spannable() && (map.ReducesX() || map.ReducesY());
  const int channels = surface.channels();
  static const BYTE kBlack[3] = {0, 0, 0};
  BYTE averaged[3] = {0, 0, 0};
  // Without a source the mapping runs over the target itself.
  const LONG width = needsSource ? reader.width() : std::numeric_limits<LONG>::max();
  const LONG height = needsSource ? reader.height() : std::numeric_limits<LONG>::max();
  constexpr BYTE kSourceCopy = 0xCC;  // a plain copy, the most common by far
  if (foreground == kSourceCopy && !masked && !boxFilter) {
    // Row by row, each source pixel translated once for the row that shows it.
    ForEachMappedRow(surface, clip, map, width, height,
                     [&](LONG y, LONG sy, LONG from, LONG to, const LONG* columns) {
                       LONG left = to, right = from;
                       BYTE* d = surface.Pixel(from, y);
                       for (LONG x = from; x < to; ++x, d += channels) {
                         const LONG sx = columns[x - from];
                         if (sx < 0) continue;
                         const BYTE* s = reader.RowBytes(sx, sy);
                         for (int c = 0; c < channels; ++c) d[c] = s[c];
                         left = std::min(left, x);
                         right = x + 1;
                       }
                       return std::make_pair(left, right);
                     });
    return true;
  }
  ForEachMapped(surface, clip, map, width, height, [&](LONG x, LONG y, LONG sx, LONG sy) {
    BYTE rop = foreground;
    if (masked) {
      const long long mx = maskAt.x + (sx - map.sourceLeft());
      const long long my = maskAt.y + (sy - map.sourceTop());
      const bool set = mx >= 0 && my >= 0 && mx < maskReader.width() && my < maskReader.height() &&
                       maskReader.Raw(static_cast<LONG>(mx), static_cast<LONG>(my));
      rop = set ? foreground : background;
    }
    const BYTE* s = kBlack;
    if (boxFilter) {
      if (!BoxAverage(reader, map, x, y, averaged, channels)) return false;
      s = averaged;
    } else if (needsSource) {
      s = reader.RowBytes(sx, sy);
    }
    BYTE* d = surface.Pixel(x, y);
    if (rop == kSourceCopy) {
      for (int c = 0; c < channels; ++c) d[c] = s[c];
      return true;
    }
    const BYTE* p = paint.present() ? paint.At(x, y) : kBlack;
    for (int c = 0; c < channels; ++c) d[c] = ApplyRop3(rop, p[c], s[c], d[c]);
    return rop != 0xAA;
  });
  return true;
}

// A local static is built on first use, so the default is in place whichever of SetGlyphPainter
// and TextOut runs first. The returned reference lets SetGlyphPainter replace the painter for all
// surfaces.
GlyphPainter& Painter() {
  static GlyphPainter painter = PaintGlyphs;
  return painter;
}

}  // namespace

// Ordering the target first means an inverted one is not mirrored here, unlike in StretchBltROP. A
// target starting at 100 with a source point of 5 shows source column 8 at x = 103. A missing
// source point means the bitmap's origin.
bool BitBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const RECTL* target, const POINTL* sourcePoint, const POINTL* maskPoint,
            BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4) {
  if (target == nullptr) return false;
  const POINTL from = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
  // The same size at the source: the mapping is a plain offset.
  return RopBlit(surface, source, mask, clip, xlate, Mapping::Unscaled(Ordered(*target), from),
                 maskPoint, brush, brushOrigin, rop4, COLORONCOLOR);
}

// 0xCCCC is a plain source copy in both ROP bytes, which needs neither brush nor mask.
bool CopyBits(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
              const RECTL* target, const POINTL* sourcePoint) {
  return BitBlt(surface, source, nullptr, clip, xlate, target, sourcePoint, nullptr, nullptr,
                nullptr, 0xCCCC);
}

// Equal ROP bytes would make RopBlit ignore the mask, so with a mask the high byte is first
// replaced by 0xAA: 0xCCCC becomes 0xAACC, a copy where the mask is 1 and no change where it is 0.
// A ROP4 whose bytes already differ is used as given.
bool StretchBltROP(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* xlate, const RECTL* target, const RECTL* sourceRect,
                   const POINTL* maskPoint, BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4,
                   ULONG mode) {
  if (target == nullptr || sourceRect == nullptr) return false;
  // A mask keeps the source where it is 1 and the target elsewhere.
  if (mask != nullptr && ((rop4 >> 8) & 0xFF) == (rop4 & 0xFF)) rop4 = (rop4 & 0xFF) | 0xAA00;
  return RopBlit(surface, source, mask, clip, xlate, Mapping(*target, *sourceRect), maskPoint,
                 brush, brushOrigin, rop4, mode);
}

bool StretchBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                XLATEOBJ* xlate, const RECTL* target, const RECTL* sourceRect,
                const POINTL* maskPoint, ULONG mode) {
  return StretchBltROP(surface, source, mask, clip, xlate, target, sourceRect, maskPoint, nullptr,
                       nullptr, 0xCCCC, mode);
}

// Works backwards from the target: each pixel centre in the parallelogram's bounding box is
// expressed as fractions along its two edges, and those fractions pick the source pixel. It always
// samples the nearest pixel, and mirroring comes from the order of the points, since the source
// rectangle is put in order.
bool PlgBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const POINTFIX* points, const RECTL* sourceRect, const POINTL* maskPoint) {
  if (points == nullptr || sourceRect == nullptr) return false;
  SourceReader reader(surface, source, xlate);
  if (!reader.valid()) return false;
  SourceReader maskReader(surface, mask, nullptr);
  if (mask != nullptr && (!maskReader.valid() || mask->iBitmapFormat != BMF_1BPP)) return false;
  // The points are 28.4 fixed-point numbers, so 24 means 1.5 pixels. `u` is the edge to the
  // upper-right corner and `v` the edge to the lower-left one.
  const double ax = points[0].x / 16.0, ay = points[0].y / 16.0;
  const double ux = points[1].x / 16.0 - ax, uy = points[1].y / 16.0 - ay;
  const double vx = points[2].x / 16.0 - ax, vy = points[2].y / 16.0 - ay;
  const double det = ux * vy - uy * vx;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return true;  // a flat parallelogram
  const RECTL src = Ordered(*sourceRect);
  const double sw = static_cast<double>(src.right) - src.left;
  const double sh = static_cast<double>(src.bottom) - src.top;
  // An empty source has nothing to spread over the parallelogram.
  if (sw <= 0 || sh <= 0) return true;
  // The fourth corner is not passed in; it is the first plus both edges.
  const double xs[] = {ax, ax + ux, ax + vx, ax + ux + vx};
  const double ys[] = {ay, ay + uy, ay + vy, ay + uy + vy};
  // Converting a double beyond the range of LONG is undefined, so the value is clamped before the
  // cast.
  auto clampTo = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  const RECTL box{clampTo(std::floor(*std::min_element(xs, xs + 4))),
                  clampTo(std::floor(*std::min_element(ys, ys + 4))),
                  clampTo(std::ceil(*std::max_element(xs, xs + 4))),
                  clampTo(std::ceil(*std::max_element(ys, ys + 4)))};
  const POINTL maskAt = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  const int channels = surface.channels();
  RECTL drawn{0, 0, 0, 0};
  for (const RECTL& r : ClipRects(clip, Intersect(box, surface.BandRect()))) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        // Solves centre = u * first edge + v * second edge. With edges (10, 0) and (0, 20) from
        // the origin, `det` is 200 and pixel (2, 4) gives u = 2.5 * 20 / 200 = 0.25 and v = 10 *
        // 4.5 / 200 = 0.225. In a source 8 wide that is column 2.
        const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        // The upper ends are excluded, so a centre lying exactly on an edge shared by two
        // parallelograms is not claimed from both sides.
        if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
        const LONG sx = static_cast<LONG>(src.left + std::floor(u * sw));
        const LONG sy = static_cast<LONG>(src.top + std::floor(v * sh));
        if (sx < 0 || sy < 0 || sx >= reader.width() || sy >= reader.height()) continue;
        if (mask != nullptr) {
          // Mask positions count from the ordered source rectangle's corner. Unlike in RopBlit
          // there is no background ROP: a 0 bit, or a position beyond the mask, leaves the target
          // alone.
          const long long mx = maskAt.x + static_cast<long long>(sx) - src.left;
          const long long my = maskAt.y + static_cast<long long>(sy) - src.top;
          if (mx < 0 || my < 0 || mx >= maskReader.width() || my >= maskReader.height() ||
              maskReader.Raw(static_cast<LONG>(mx), static_cast<LONG>(my)) == 0) {
            continue;
          }
        }
        std::copy_n(reader.Bytes(sx, sy), channels, surface.Pixel(x, y));
        drawn = Union(drawn, {x, y, x + 1, y + 1});
      }
    }
  }
  surface.AddDrawnArea(drawn);
  return true;
}

bool TransparentBlt(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                    const RECTL* target, const RECTL* sourceRect, ULONG transparentColour) {
  if (target == nullptr || sourceRect == nullptr) return false;
  SourceReader reader(surface, source, xlate);
  if (!reader.valid()) return false;
  const int channels = surface.channels();
  ForEachMapped(surface, clip, *target, *sourceRect, reader.width(), reader.height(),
                [&](LONG x, LONG y, LONG sx, LONG sy) {
                  // The comparison uses the untranslated value, because the transparent colour is
                  // given in the source's own format. The same value is then converted, which
                  // saves a second read.
                  const ULONG raw = reader.Raw(sx, sy);
                  if (raw == transparentColour) return false;
                  std::copy_n(reader.BytesOfRaw(raw), channels, surface.Pixel(x, y));
                  return true;
                });
  return true;
}

bool AlphaBlend(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                const RECTL* target, const RECTL* sourceRect, const BLENDOBJ* blend) {
  if (target == nullptr || sourceRect == nullptr || blend == nullptr) return false;
  SourceReader reader(surface, source, xlate);
  if (!reader.valid()) return false;
  const unsigned constant = blend->BlendFunction.SourceConstantAlpha;
  // Only a 32-bit pixel has a top byte to take alpha from; for other formats the flag is ignored
  // and the constant alpha applies alone.
  const bool perPixel =
      (blend->BlendFunction.AlphaFormat & AC_SRC_ALPHA) != 0 && source->iBitmapFormat == BMF_32BPP;
  const int channels = surface.channels();
  ForEachMapped(surface, clip, *target, *sourceRect, reader.width(), reader.height(),
                [&](LONG x, LONG y, LONG sx, LONG sy) {
                  const ULONG raw = reader.Raw(sx, sy);
                  const BYTE* s = reader.BytesOfRaw(raw);
                  // A per-pixel alpha source is premultiplied: its colour already carries it.
                  const unsigned alpha =
                      perPixel ? ((raw >> 24) & 0xFF) * constant / 255 : constant;
                  BYTE* d = surface.Pixel(x, y);
                  for (int c = 0; c < channels; ++c) {
                    // Constant alpha 128 with source 200 over 100 gives 100 + 49 = 149. A
                    // per-pixel source already carries its alpha and is scaled by the constant
                    // only. The cap at 255 matters when a colour exceeds its own alpha: 255 at
                    // alpha 128 over 100 would come to 304 and wrap in the byte.
                    const unsigned sc = perPixel ? s[c] * constant / 255 : s[c] * alpha / 255;
                    d[c] = static_cast<BYTE>(std::min(255u, sc + d[c] * (255 - alpha) / 255));
                  }
                  return alpha != 0;
                });
  return true;
}

bool GradientFill(PageSurface& surface, CLIPOBJ* clip, const TRIVERTEX* vertices, ULONG vertexCount,
                  const void* mesh, ULONG meshCount, ULONG mode) {
  if (vertices == nullptr || (mesh == nullptr && meshCount != 0) || mode > GRADIENT_FILL_TRIANGLE) {
    return false;
  }
  const ULONG* indices = static_cast<const ULONG*>(mesh);
  const ULONG per = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
  // All indices are checked before the first pixel is written, so a bad one fails the call with
  // the surface untouched. The mesh is read as a plain run of ULONGs, two per rectangle or three
  // per triangle.
  for (ULONG i = 0; i < meshCount * per; ++i) {
    if (indices[i] >= vertexCount) return false;
  }
  const int channels = surface.channels();
  RECTL drawn{0, 0, 0, 0};
  // Dividing by 257 maps 0..65535 onto 0..255 exactly at both ends, rounded to nearest. A vertex
  // colour of 0xFF00 therefore becomes 254, not 255. The clamp absorbs small overshoots from the
  // interpolation before the cast.
  auto put = [&](LONG x, LONG y, double r, double g, double b) {
    surface.RgbBytes(static_cast<BYTE>(std::clamp(r, 0.0, 65535.0) / 257.0 + 0.5),
                     static_cast<BYTE>(std::clamp(g, 0.0, 65535.0) / 257.0 + 0.5),
                     static_cast<BYTE>(std::clamp(b, 0.0, 65535.0) / 257.0 + 0.5),
                     surface.Pixel(x, y));
    drawn = Union(drawn, {x, y, x + 1, y + 1});
  };
  (void)channels;
  for (ULONG m = 0; m < meshCount; ++m) {
    const ULONG* at = indices + m * per;
    if (per == 2) {
      const TRIVERTEX& a = vertices[at[0]];
      const TRIVERTEX& b = vertices[at[1]];
      const RECTL box = Ordered({a.x, a.y, b.x, b.y});
      const bool horizontal = mode == GRADIENT_FILL_RECT_H;
      // The span keeps its sign, so the colour runs from the first vertex to the second even when
      // they are given right to left or bottom to top; only the box is put in order.
      const double span =
          horizontal ? static_cast<double>(b.x) - a.x : static_cast<double>(b.y) - a.y;
      for (const RECTL& r : ClipRects(clip, Intersect(box, surface.BandRect()))) {
        for (LONG y = r.top; y < r.bottom; ++y) {
          for (LONG x = r.left; x < r.right; ++x) {
            // Measured at pixel centres: a span of 4 gives 0.125, 0.375, 0.625 and 0.875, so the
            // end pixels come close to the vertex colours without reaching them.
            const double t =
                span == 0
                    ? 0
                    : std::clamp(((horizontal ? x : y) + 0.5 - (horizontal ? a.x : a.y)) / span,
                                 0.0, 1.0);
            put(x, y, a.Red + t * (b.Red - a.Red), a.Green + t * (b.Green - a.Green),
                a.Blue + t * (b.Blue - a.Blue));
          }
        }
      }
      continue;
    }
    const TRIVERTEX& a = vertices[at[0]];
    const TRIVERTEX& b = vertices[at[1]];
    const TRIVERTEX& c = vertices[at[2]];
    // Twice the triangle's signed area. Zero means the corners lie on one line, and only this
    // triangle is skipped.
    const double det = (static_cast<double>(b.y) - c.y) * (a.x - c.x) +
                       (static_cast<double>(c.x) - b.x) * (a.y - c.y);
    if (det == 0) continue;
    const RECTL box{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                    std::max({a.x, b.x, c.x}) + 1, std::max({a.y, b.y, c.y}) + 1};
    for (const RECTL& r : ClipRects(clip, Intersect(box, surface.BandRect()))) {
      for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
          const double px = x + 0.5, py = y + 0.5;
          // `l1`, `l2` and `l3` are the shares of the three corners at the pixel centre and add up
          // to 1. For corners (0, 0), (4, 0) and (0, 4), `det` is 16 and pixel (0, 0) gets 0.75,
          // 0.125 and 0.125.
          const double l1 = ((static_cast<double>(b.y) - c.y) * (px - c.x) +
                             (static_cast<double>(c.x) - b.x) * (py - c.y)) /
                            det;
          const double l2 = ((static_cast<double>(c.y) - a.y) * (px - c.x) +
                             (static_cast<double>(a.x) - c.x) * (py - c.y)) /
                            det;
          const double l3 = 1 - l1 - l2;
          // Dividing by the signed `det` makes this test work for either winding. Centres exactly
          // on an edge are kept, so on an edge shared by two triangles the later one in the mesh
          // overwrites.
          if (l1 < 0 || l2 < 0 || l3 < 0) continue;
          put(x, y, l1 * a.Red + l2 * b.Red + l3 * c.Red,
              l1 * a.Green + l2 * b.Green + l3 * c.Green, l1 * a.Blue + l2 * b.Blue + l3 * c.Blue);
        }
      }
    }
  }
  surface.AddDrawnArea(drawn);
  return true;
}

void SetGlyphPainter(GlyphPainter painter) { Painter() = std::move(painter); }

// Paints from back to front: opaque rectangle, extra rectangles, glyphs. A failure stops the call
// but leaves what has already been painted.
bool TextOut(PageSurface& surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
             const RECTL* extraRects, const RECTL* opaqueRect, BRUSHOBJ* foreground,
             BRUSHOBJ* opaqueBrush, const POINTL* brushOrigin, MIX mix) {
  // The brush is checked before the rectangle is cut, so a missing brush fails the call even if
  // the rectangle lies outside the band.
  auto fillRect = [&](const RECTL& rect, BRUSHOBJ* brush, const MixRop& rop) {
    BrushPaint paint;
    if (!paint.Set(surface, brush, brushOrigin) || !paint.present()) return false;
    const RECTL box = Intersect(Ordered(rect), surface.BandRect());
    CompositeMask(surface, CoverageMask{box, 0, nullptr}, ClipRects(clip, box), rop, paint);
    return true;
  };
  // ROP 0xF0 copies the pattern, so the opaque rectangle ignores the mix that governs the extra
  // rectangles and the glyphs.
  if (opaqueRect != nullptr && !fillRect(*opaqueRect, opaqueBrush, 0xF0)) return false;
  // The extra rectangles (underlines, strike-outs) end with an empty one.
  for (int i = 0; extraRects != nullptr && i < 64 && !IsEmpty(Ordered(extraRects[i])); ++i) {
    // At most 64 rectangles are read, which bounds the loop if the list has no empty rectangle to
    // end it.
    if (!fillRect(extraRects[i], foreground, RopsOfMix(mix))) return false;
  }
  // Having no string, or an empty painter, is a success: the rectangles are the whole job.
  if (text == nullptr || !Painter()) return true;
  return Painter()(surface, text, font, clip, foreground, brushOrigin, mix);
}

}  // namespace vq::host::render
