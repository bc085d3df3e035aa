// Bitmaps onto the surface: every target pixel is mapped back to the source pixel it shows
// (nearest, mirrored for an inverted target) and combined under the call's ROP, blend or
// transparent colour; gradients and text rectangles follow.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ddi/engine.h"
#include "render/Drawing.h"
#include "render/Paint.h"
#include "render/Rop.h"

namespace vq::host::render {
namespace {

RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// The target pixels inside the clip and the band, each with the source pixel it shows; source
// pixels outside the bitmap show nothing. `visit(x, y, sx, sy)`.
template <class Visit>
void ForEachMapped(PageSurface& surface, CLIPOBJ* clip, const RECTL& target,
                   const RECTL& sourceRect, LONG sourceWidth, LONG sourceHeight, Visit visit) {
  const RECTL dest = Ordered(target);
  const RECTL src = Ordered(sourceRect);
  const bool flipX = (target.left > target.right) != (sourceRect.left > sourceRect.right);
  const bool flipY = (target.top > target.bottom) != (sourceRect.top > sourceRect.bottom);
  const long long dw = static_cast<long long>(dest.right) - dest.left;
  const long long dh = static_cast<long long>(dest.bottom) - dest.top;
  const long long sw = static_cast<long long>(src.right) - src.left;
  const long long sh = static_cast<long long>(src.bottom) - src.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  RECTL drawn{0, 0, 0, 0};
  for (const RECTL& r : ClipRects(clip, Intersect(dest, surface.BandRect()))) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      long long v = y - dest.top;
      if (flipY) v = dh - 1 - v;
      const long long sy = src.top + (2 * v + 1) * sh / (2 * dh);
      if (sy < 0 || sy >= sourceHeight) continue;
      for (LONG x = r.left; x < r.right; ++x) {
        long long u = x - dest.left;
        if (flipX) u = dw - 1 - u;
        const long long sx = src.left + (2 * u + 1) * sw / (2 * dw);
        if (sx < 0 || sx >= sourceWidth) continue;
        if (visit(x, y, static_cast<LONG>(sx), static_cast<LONG>(sy))) {
          drawn = Union(drawn, {x, y, x + 1, y + 1});
        }
      }
    }
  }
  surface.AddDrawnArea(drawn);
}

// BitBlt and StretchBltROP: pattern, source and destination under the ROP4.
bool RopBlit(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
             const RECTL& target, const RECTL& sourceRect, const POINTL* maskPoint, BRUSHOBJ* brush,
             const POINTL* brushOrigin, ROP4 rop4) {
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
  const RECTL src = Ordered(sourceRect);
  const int channels = surface.channels();
  static const BYTE kBlack[3] = {0, 0, 0};
  // Without a source the mapping runs over the target itself.
  const LONG width = needsSource ? reader.width() : std::numeric_limits<LONG>::max();
  const LONG height = needsSource ? reader.height() : std::numeric_limits<LONG>::max();
  ForEachMapped(surface, clip, target, sourceRect, width, height,
                [&](LONG x, LONG y, LONG sx, LONG sy) {
                  BYTE rop = foreground;
                  if (masked) {
                    const long long mx = maskAt.x + (static_cast<long long>(sx) - src.left);
                    const long long my = maskAt.y + (static_cast<long long>(sy) - src.top);
                    const bool set = mx >= 0 && my >= 0 && mx < maskReader.width() &&
                                     my < maskReader.height() &&
                                     maskReader.Raw(static_cast<LONG>(mx), static_cast<LONG>(my));
                    rop = set ? foreground : background;
                  }
                  const BYTE* s = needsSource ? reader.Bytes(sx, sy) : kBlack;
                  const BYTE* p = paint.present() ? paint.At(x, y) : kBlack;
                  BYTE* d = surface.Pixel(x, y);
                  for (int c = 0; c < channels; ++c) d[c] = ApplyRop3(rop, p[c], s[c], d[c]);
                  return rop != 0xAA;
                });
  return true;
}

GlyphPainter& Painter() {
  static GlyphPainter painter = PaintGlyphs;
  return painter;
}

}  // namespace

bool BitBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const RECTL* target, const POINTL* sourcePoint, const POINTL* maskPoint,
            BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4) {
  if (target == nullptr) return false;
  const RECTL dest = Ordered(*target);
  const POINTL from = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
  // The same size at the source: the mapping is a plain offset.
  const RECTL sourceRect{from.x, from.y, static_cast<LONG>(from.x + (dest.right - dest.left)),
                         static_cast<LONG>(from.y + (dest.bottom - dest.top))};
  return RopBlit(surface, source, mask, clip, xlate, dest, sourceRect, maskPoint, brush,
                 brushOrigin, rop4);
}

bool CopyBits(PageSurface& surface, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
              const RECTL* target, const POINTL* sourcePoint) {
  return BitBlt(surface, source, nullptr, clip, xlate, target, sourcePoint, nullptr, nullptr,
                nullptr, 0xCCCC);
}

bool StretchBltROP(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* xlate, const RECTL* target, const RECTL* sourceRect,
                   const POINTL* maskPoint, BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4) {
  if (target == nullptr || sourceRect == nullptr) return false;
  // A mask keeps the source where it is 1 and the target elsewhere.
  if (mask != nullptr && ((rop4 >> 8) & 0xFF) == (rop4 & 0xFF)) rop4 = (rop4 & 0xFF) | 0xAA00;
  return RopBlit(surface, source, mask, clip, xlate, *target, *sourceRect, maskPoint, brush,
                 brushOrigin, rop4);
}

bool StretchBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                XLATEOBJ* xlate, const RECTL* target, const RECTL* sourceRect,
                const POINTL* maskPoint) {
  return StretchBltROP(surface, source, mask, clip, xlate, target, sourceRect, maskPoint, nullptr,
                       nullptr, 0xCCCC);
}

bool PlgBlt(PageSurface& surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const POINTFIX* points, const RECTL* sourceRect, const POINTL* maskPoint) {
  if (points == nullptr || sourceRect == nullptr) return false;
  SourceReader reader(surface, source, xlate);
  if (!reader.valid()) return false;
  SourceReader maskReader(surface, mask, nullptr);
  if (mask != nullptr && (!maskReader.valid() || mask->iBitmapFormat != BMF_1BPP)) return false;
  const double ax = points[0].x / 16.0, ay = points[0].y / 16.0;
  const double ux = points[1].x / 16.0 - ax, uy = points[1].y / 16.0 - ay;
  const double vx = points[2].x / 16.0 - ax, vy = points[2].y / 16.0 - ay;
  const double det = ux * vy - uy * vx;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return true;  // a flat parallelogram
  const RECTL src = Ordered(*sourceRect);
  const double sw = static_cast<double>(src.right) - src.left;
  const double sh = static_cast<double>(src.bottom) - src.top;
  const double xs[] = {ax, ax + ux, ax + vx, ax + ux + vx};
  const double ys[] = {ay, ay + uy, ay + vy, ay + uy + vy};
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
        const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
        const LONG sx = static_cast<LONG>(src.left + std::floor(u * sw));
        const LONG sy = static_cast<LONG>(src.top + std::floor(v * sh));
        if (sx < 0 || sy < 0 || sx >= reader.width() || sy >= reader.height()) continue;
        if (mask != nullptr) {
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
  for (ULONG i = 0; i < meshCount * per; ++i) {
    if (indices[i] >= vertexCount) return false;
  }
  const int channels = surface.channels();
  RECTL drawn{0, 0, 0, 0};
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
      const double span =
          horizontal ? static_cast<double>(b.x) - a.x : static_cast<double>(b.y) - a.y;
      for (const RECTL& r : ClipRects(clip, Intersect(box, surface.BandRect()))) {
        for (LONG y = r.top; y < r.bottom; ++y) {
          for (LONG x = r.left; x < r.right; ++x) {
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
    const double det = (static_cast<double>(b.y) - c.y) * (a.x - c.x) +
                       (static_cast<double>(c.x) - b.x) * (a.y - c.y);
    if (det == 0) continue;
    const RECTL box{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                    std::max({a.x, b.x, c.x}) + 1, std::max({a.y, b.y, c.y}) + 1};
    for (const RECTL& r : ClipRects(clip, Intersect(box, surface.BandRect()))) {
      for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
          const double px = x + 0.5, py = y + 0.5;
          const double l1 = ((static_cast<double>(b.y) - c.y) * (px - c.x) +
                             (static_cast<double>(c.x) - b.x) * (py - c.y)) /
                            det;
          const double l2 = ((static_cast<double>(c.y) - a.y) * (px - c.x) +
                             (static_cast<double>(a.x) - c.x) * (py - c.y)) /
                            det;
          const double l3 = 1 - l1 - l2;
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

bool TextOut(PageSurface& surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
             const RECTL* extraRects, const RECTL* opaqueRect, BRUSHOBJ* foreground,
             BRUSHOBJ* opaqueBrush, const POINTL* brushOrigin, MIX mix) {
  auto fillRect = [&](const RECTL& rect, BRUSHOBJ* brush, BYTE rop) {
    BrushPaint paint;
    if (!paint.Set(surface, brush, brushOrigin) || !paint.present()) return false;
    const RECTL box = Intersect(Ordered(rect), surface.BandRect());
    CompositeMask(surface, CoverageMask{box, 0, nullptr}, ClipRects(clip, box), rop, paint);
    return true;
  };
  if (opaqueRect != nullptr && !fillRect(*opaqueRect, opaqueBrush, 0xF0)) return false;
  // The extra rectangles (underlines, strike-outs) end with an empty one.
  for (int i = 0; extraRects != nullptr && i < 64 && !IsEmpty(Ordered(extraRects[i])); ++i) {
    if (!fillRect(extraRects[i], foreground, Rop3FromMix(mix))) return false;
  }
  if (text == nullptr || !Painter()) return true;
  return Painter()(surface, text, font, clip, foreground, brushOrigin, mix);
}

}  // namespace vq::host::render
