/*
 * Turns masked, stretched, skewed, transparent, blended and gradient drawing into DrvBitBlt and
 * DrvCopyBits calls. Apart from the masked blit, each operation supplies a producer that answers,
 * for one destination pixel, whether it is drawn and in which colour. Compose runs the producer
 * over the area, collects the colours in temporary 24-bit bitmaps and the drawn pixels in a
 * region, and Deliver passes both to the driver. The masked blit needs no bitmap: it splits the
 * area into regions by mask bit and sends the original source once per ROP. In both cases the
 * caller's clip is worked into the region, so the driver sees a single clip object.
 */
#include "ddi/decompose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ddi/builders.h"
#include "ddi/driverfns.h"
#include "ddi/internal.h"

namespace vq::engine {
namespace {

// At three bytes a pixel this is about 12 MB for a bitmap.
constexpr std::int64_t kBandPixels = 1 << 22;  // one temporary bitmap holds at most this many
constexpr ULONG kWhite = 0xFFFFFF;

// Laid directly over the caller's mesh array, so the order and size of the fields must stay as
// they are. The values are indices into the vertex array.
struct MeshRect {
  ULONG upperLeft;
  ULONG lowerRight;
};
struct MeshTriangle {
  ULONG vertex[3];
};

// Mirrored rectangles come with their edges swapped; loops and clipping need them in order.
RECTL Normalised(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

bool Empty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not meet give an inverted result, which Empty recognises: columns 0-4 and 6-9
// give left 6 and right 4.
RECTL Intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// The call's clip as rectangles inside `area`; no clip object clips nothing.
std::vector<RECTL> ClipRectangles(CLIPOBJ* clip, const RECTL& area) {
  std::vector<RECTL> result;
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    result.push_back(area);
    return result;
  }
  // Rewinds the enumeration kept in the clip; without this the loop would go on from wherever an
  // earlier user stopped.
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  for (bool more = true; more;) {
    ENUMRECTS rects{};
    // The last rectangle can arrive together with FALSE, so the answer is only tested after the
    // batch has been used. ENUMRECTS has room for one rectangle, hence arcl[0].
    more = CLIPOBJ_bEnum(clip, sizeof(rects), reinterpret_cast<ULONG*>(&rects)) != FALSE;
    if (rects.c == 0) continue;
    const RECTL part = Intersect(rects.arcl[0], area);
    if (!Empty(part)) result.push_back(part);
  }
  return result;
}

// Adds the kept run [x0, x1) of row y, cut by the clip rectangles.
void AddRun(LONG y, LONG x0, LONG x1, const std::vector<RECTL>& clipRects,
            std::vector<RECTL>& kept) {
  // A run [2,7) under clip columns [0,3) and [5,9) leaves [2,3) and [5,7). The pieces are one row
  // high; MakeRegionClip later joins equal rows.
  for (const RECTL& c : clipRects) {
    if (y < c.top || y >= c.bottom) continue;
    const LONG left = std::max(x0, c.left), right = std::min(x1, c.right);
    if (left < right) kept.push_back(RECTL{left, y, right, y + 1});
  }
}

// The raw value of the source pixel at (x, y); false outside the bitmap.
bool ReadSourcePixel(const SURFOBJ* s, LONG x, LONG y, ULONG* value) {
  if (s == nullptr || s->pvScan0 == nullptr || x < 0 || y < 0 || x >= s->sizlBitmap.cx ||
      y >= s->sizlBitmap.cy) {
    return false;
  }
  // The product is formed in 64 bits so that tall bitmaps do not overflow. A negative lDelta walks
  // backwards in memory from the top row.
  const auto* row = static_cast<const BYTE*>(s->pvScan0) + std::int64_t{y} * s->lDelta;
  switch (s->iBitmapFormat) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    case BMF_1BPP:
      *value = (row[x / 8] >> (7 - x % 8)) & 1;
      return true;
    // Even columns sit in the high half of the byte.
    case BMF_4BPP:
      *value = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
      return true;
    case BMF_8BPP:
      *value = row[x];
      return true;
    case BMF_16BPP:
      *value = row[2 * x] | (row[2 * x + 1] << 8);
      return true;
    case BMF_24BPP:
      *value = row[3 * x] | (row[3 * x + 1] << 8) | (ULONG{row[3 * x + 2]} << 16);
      return true;
    // Copied bytewise because the row need not be aligned. The top byte is kept, as the alpha
    // blend reads it.
    case BMF_32BPP:
      std::memcpy(value, row + 4 * std::int64_t{x}, 4);
      return true;
    // Formats not listed read as outside the bitmap, so their pixels are not drawn.
    default:
      return false;
  }
}

// Whether the mask's bit for (x, y) is set; a mask that does not cover the pixel keeps it.
bool MaskBit(const SURFOBJ* mask, LONG x, LONG y) {
  ULONG bit = 1;
  return mask == nullptr || !ReadSourcePixel(mask, x, y, &bit) || bit != 0;
}

// Produces the device colour of one destination pixel, or false when the pixel is not drawn.
using Producer = std::function<bool(LONG x, LONG y, ULONG* colour)>;

// A temporary top-down 24-bit bitmap freed with its holder.
class TemporaryBitmap {
 public:
  // Creating or locking may fail; surface() is then null and must be tested before Row is used.
  TemporaryBitmap(LONG width, LONG height) {
    handle_ = EngCreateBitmap(SIZEL{width, height}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    if (handle_ != nullptr) surface_ = EngLockSurface(reinterpret_cast<HSURF>(handle_));
  }
  // The surface is unlocked before it is deleted, the reverse of how it was obtained.
  ~TemporaryBitmap() {
    if (surface_ != nullptr) EngUnlockSurface(surface_);
    if (handle_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
  }
  // A copy would unlock and delete the same handle a second time.
  TemporaryBitmap(const TemporaryBitmap&) = delete;
  TemporaryBitmap& operator=(const TemporaryBitmap&) = delete;
  SURFOBJ* surface() const { return surface_; }
  // Counts rows from the bitmap's own top, not the page's, and steps by lDelta because rows are
  // padded.
  BYTE* Row(LONG y) const {
    return static_cast<BYTE*>(surface_->pvScan0) + std::int64_t{y} * surface_->lDelta;
  }

 private:
  HBITMAP handle_ = nullptr;
  SURFOBJ* surface_ = nullptr;
};

// How a composed band reaches the driver.
struct Delivery {
  SURFOBJ* target;
  bool withRop = false;
  BRUSHOBJ* brush = nullptr;
  POINTL* brushOrigin = nullptr;
  // Source copy in both the foreground and the background byte.
  ROP4 rop4 = 0xCCCC;
};

BOOL Deliver(const Delivery& d, SURFOBJ* bitmap, CLIPOBJ* region, RECTL* rect) {
  // The producers have already translated the colours, so they must pass unchanged here.
  Xlate identity = MakeIdentityXlate();
  // The bitmap's first pixel belongs at the top left of the band's rectangle.
  POINTL origin{0, 0};
  // Only DrvBitBlt takes a brush and a ROP. A driver without the hook that is needed makes the
  // call fail.
  if (d.withRop) {
    const auto bitBlt = reinterpret_cast<PFN_DrvBitBlt>(FindDriverHook(INDEX_DrvBitBlt));
    if (bitBlt == nullptr) return FALSE;
    return bitBlt(d.target, bitmap, nullptr, region, identity, rect, &origin, nullptr, d.brush,
                  d.brushOrigin, d.rop4);
  }
  const auto copyBits = reinterpret_cast<PFN_DrvCopyBits>(FindDriverHook(INDEX_DrvCopyBits));
  if (copyBits == nullptr) return FALSE;
  return copyBits(d.target, bitmap, region, identity, rect, &origin);
}

// Composes `area` band by band from the producer and hands each band to the driver under the
// region of the pixels drawn. TRUE when every call the driver got succeeded.
BOOL Compose(const Delivery& delivery, CLIPOBJ* clip, const RECTL& area, const Producer& produce) {
  // An empty area is a success without any driver call, while a missing target is a failure. The
  // test also keeps the width positive for the division below.
  if (delivery.target == nullptr || Empty(area)) return delivery.target != nullptr;
  const std::vector<RECTL> clipRects = ClipRectangles(clip, area);
  if (clipRects.empty()) return TRUE;
  const LONG width = area.right - area.left;
  // A width of 1000 gives bands of 4194 rows. Widths beyond kBandPixels would give 0, hence the
  // minimum of one row.
  const LONG bandRows = static_cast<LONG>(std::max<std::int64_t>(1, kBandPixels / width));
  BOOL result = TRUE;
  for (LONG top = area.top; top < area.bottom; top += bandRows) {
    const LONG bottom = std::min<LONG>(area.bottom, top + bandRows);
    TemporaryBitmap bitmap(width, bottom - top);
    if (bitmap.surface() == nullptr) return FALSE;
    std::vector<RECTL> kept;
    for (LONG y = top; y < bottom; ++y) {
      BYTE* row = bitmap.Row(y - top);
      LONG runStart = -1;
      // Goes one column past the right edge, so that a run reaching the edge is closed too. The
      // producer is not asked about that extra column.
      for (LONG x = area.left; x <= area.right; ++x) {
        ULONG colour = kWhite;
        const bool drawn = x < area.right && produce(x, y, &colour);
        if (drawn) {
          // Low byte first, the same order in which ReadSourcePixel assembles a 24-bit pixel.
          BYTE* pixel = row + 3 * std::int64_t{x - area.left};
          pixel[0] = static_cast<BYTE>(colour), pixel[1] = static_cast<BYTE>(colour >> 8),
          pixel[2] = static_cast<BYTE>(colour >> 16);
          if (runStart < 0) runStart = x;
        } else if (runStart >= 0) {
          AddRun(y, runStart, x, clipRects, kept);
          runStart = -1;
        }
      }
    }
    // A band with nothing drawn costs no driver call.
    if (kept.empty()) continue;
    // Pixels not drawn were never given a colour in the bitmap; this region is what keeps them off
    // the page.
    Clip region = MakeRegionClip(kept);
    if (!region) return FALSE;
    RECTL rect{area.left, top, area.right, bottom};
    // A failed band is remembered but the remaining ones are still sent.
    if (Deliver(delivery, bitmap.surface(), region, &rect) == FALSE) result = FALSE;
  }
  return result;
}

// The device colour of a source pixel, through the call's translation.
bool SourceColour(SURFOBJ* source, XLATEOBJ* xlate, LONG x, LONG y, ULONG* raw, ULONG* colour) {
  // The untranslated value is returned as well, because the transparent colour and the alpha byte
  // are judged on it.
  if (!ReadSourcePixel(source, x, y, raw)) return false;
  *colour = XLATEOBJ_iXlate(xlate, *raw) & 0xFFFFFF;
  return true;
}

// The source coordinate of a destination pixel's centre in a stretch of `s` onto `d` (both as
// given, so that a mirrored rectangle mirrors the image).
LONG StretchCoordinate(LONG x, LONG d0, LONG d1, LONG s0, LONG s1) {
  // Sampling at the pixel centre: destination 0-4 from source 0-2 maps x = 0 to 0.25, so pixel 0,
  // and x = 3 to 1.75, so pixel 1. With the destination given as 4-0, x = 0 maps to 1.75 instead.
  // d0 and d1 must differ, which Valid ensures.
  const double t = (x + 0.5 - d0) / static_cast<double>(d1 - d0);
  return static_cast<LONG>(std::floor(s0 + t * (s1 - s0)));
}

struct Stretch {
  RECTL dest;  // as given
  RECTL source;
  RECTL area;  // the destination normalised
  // Only zero extents are refused, since they would divide by zero or have no pixels to read.
  // Negative ones are mirrored images and stay valid.
  bool Valid() const {
    return dest.right != dest.left && dest.bottom != dest.top && source.right != source.left &&
           source.bottom != source.top;
  }
  POINTL SourceOf(LONG x, LONG y) const {
    return POINTL{StretchCoordinate(x, dest.left, dest.right, source.left, source.right),
                  StretchCoordinate(y, dest.top, dest.bottom, source.top, source.bottom)};
  }
};

// Without a source rectangle the whole surface is used. dest and source keep the caller's
// orientation for the mapping, while area is put in order for the pixel loop.
Stretch MakeStretch(const RECTL* dest, const RECTL* source, const SURFOBJ* surface) {
  Stretch s{};
  s.dest = *dest;
  s.source =
      source != nullptr ? *source : RECTL{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
  s.area = Normalised(*dest);
  return s;
}

// Keeps the high byte of a 16-bit channel: 0x8000 becomes 0x80.
BYTE Channel(COLOR16 value) { return static_cast<BYTE>(value >> 8); }

ULONG VertexColour(const TRIVERTEX& v) {
  return Channel(v.Red) | (ULONG{Channel(v.Green)} << 8) | (ULONG{Channel(v.Blue)} << 16);
}

ULONG Mix(ULONG a, ULONG b, double t) {
  ULONG result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    result |= static_cast<ULONG>(std::lround(ca + (cb - ca) * std::clamp(t, 0.0, 1.0))) << shift;
  }
  return result;
}

}  // namespace

BOOL DecomposeBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* xlate, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
                     BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  const auto bitBlt = reinterpret_cast<PFN_DrvBitBlt>(FindDriverHook(INDEX_DrvBitBlt));
  if (bitBlt == nullptr || target == nullptr || targetRect == nullptr) return FALSE;
  // Without a mask there is nothing to split, and the driver gets the call as it came.
  if (mask == nullptr) {
    return bitBlt(target, source, nullptr, clip, xlate, targetRect, sourcePoint, nullptr, brush,
                  brushOrigin, rop4);
  }
  const RECTL area = Normalised(*targetRect);
  const std::vector<RECTL> clipRects = ClipRectangles(clip, area);
  const POINTL m = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  BOOL result = TRUE;
  // The mask's set pixels take the foreground ROP (the low byte), its clear ones the
  // background ROP; a ROP that leaves the page as it is draws nothing.
  for (const bool set : {true, false}) {
    // With 0xAACC the set pixels use 0xCC, a plain copy, and the clear ones 0xAA, which is
    // skipped, so the driver is called at most once.
    const ROP4 rop3 = set ? (rop4 & 0xFF) : ((rop4 >> 8) & 0xFF);
    if (rop3 == 0xAA) continue;
    std::vector<RECTL> kept;
    for (LONG y = area.top; y < area.bottom; ++y) {
      LONG runStart = -1;
      for (LONG x = area.left; x <= area.right; ++x) {
        // The mask is read from its own starting point plus the offset within the area. The extra
        // column past the right edge ends an open run, as in Compose.
        const bool inside =
            x < area.right && MaskBit(mask, m.x + x - area.left, m.y + y - area.top) == set;
        if (inside && runStart < 0) runStart = x;
        if (!inside && runStart >= 0) {
          AddRun(y, runStart, x, clipRects, kept);
          runStart = -1;
        }
      }
    }
    if (kept.empty()) continue;
    Clip region = MakeRegionClip(kept);
    if (!region) return FALSE;
    // Rectangle and source point stay those of the whole blit, so the source keeps its alignment
    // and only the region narrows the output. The ROP is repeated in both bytes (0xCC becomes
    // 0xCCCC), so no mask is needed to choose between them.
    if (bitBlt(target, source, nullptr, region, xlate, targetRect, sourcePoint, nullptr, brush,
               brushOrigin, static_cast<ROP4>(rop3 | (rop3 << 8))) == FALSE) {
      result = FALSE;
    }
  }
  return result;
}

BOOL DecomposeStretch(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, RECTL* destRect, RECTL* sourceRect, POINTL* maskPoint,
                      bool withRop, BRUSHOBJ* brush, ROP4 rop4) {
  if (source == nullptr || destRect == nullptr) return FALSE;
  const Stretch s = MakeStretch(destRect, sourceRect, source);
  // A stretch without extent draws nothing and counts as done.
  if (!s.Valid()) return TRUE;
  const POINTL m = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  // Only the foreground ROP is used, doubled into both bytes (0x5A becomes 0x5A5A), because pixels
  // whose mask bit is clear are not drawn.
  Delivery delivery{target, withRop, brush, nullptr, static_cast<ROP4>((rop4 & 0xFF) * 0x101)};
  return Compose(delivery, clip, s.area, [&](LONG x, LONG y, ULONG* colour) {
    const POINTL p = s.SourceOf(x, y);
    ULONG raw = 0;
    // The mask lies over the source rectangle, not the destination, so it is indexed by the mapped
    // source pixel's offset.
    if (!MaskBit(mask, m.x + p.x - s.source.left, m.y + p.y - s.source.top)) return false;
    return SourceColour(source, xlate, p.x, p.y, &raw, colour);
  });
}

BOOL DecomposePlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* xlate, POINTFIX* corners, RECTL* sourceRect, POINTL* maskPoint) {
  if (source == nullptr || corners == nullptr) return FALSE;
  const RECTL src = sourceRect != nullptr
                        ? *sourceRect
                        : RECTL{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
  // Corners 0, 1 and 2 are where the source's top-left, top-right and bottom-left land.
  const double x0 = corners[0].x / 16.0, y0 = corners[0].y / 16.0;
  // The two sides leaving corner 0, in pixels; the corners come in sixteenths.
  const double ux = corners[1].x / 16.0 - x0, uy = corners[1].y / 16.0 - y0;
  const double vx = corners[2].x / 16.0 - x0, vy = corners[2].y / 16.0 - y0;
  const double det = ux * vy - uy * vx;
  // A determinant near zero means the corners lie on one line: no area to fill, and the division
  // further down would blow up.
  if (std::fabs(det) < 1e-9 || Empty(Normalised(src))) return TRUE;
  // The fourth corner is not given; it is corner 0 plus both sides. Floor and ceil then take in
  // every pixel the shape touches.
  const double xs[] = {x0, x0 + ux, x0 + vx, x0 + ux + vx};
  const double ys[] = {y0, y0 + uy, y0 + vy, y0 + uy + vy};
  const RECTL area{static_cast<LONG>(std::floor(*std::min_element(xs, xs + 4))),
                   static_cast<LONG>(std::floor(*std::min_element(ys, ys + 4))),
                   static_cast<LONG>(std::ceil(*std::max_element(xs, xs + 4))),
                   static_cast<LONG>(std::ceil(*std::max_element(ys, ys + 4)))};
  const POINTL m = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  const double sw = src.right - src.left, sh = src.bottom - src.top;
  return Compose(Delivery{target}, clip, area, [&](LONG x, LONG y, ULONG* colour) {
    const double px = x + 0.5 - x0, py = y + 0.5 - y0;
    // Solves for the position along the two sides, each running from 0 to 1. With sides (4,0) and
    // (0,2) from the origin, pixel (1,0) has its centre at (1.5,0.5), giving u = 0.375 and v =
    // 0.25; in an 8 by 8 source that is pixel (3,2).
    const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
    // The far sides are excluded, which keeps the source index below the width and height.
    if (u < 0 || u >= 1 || v < 0 || v >= 1) return false;
    const auto sx = static_cast<LONG>(std::floor(u * sw)),
               sy = static_cast<LONG>(std::floor(v * sh));
    if (!MaskBit(mask, m.x + sx, m.y + sy)) return false;
    ULONG raw = 0;
    return SourceColour(source, xlate, src.left + sx, src.top + sy, &raw, colour);
  });
}

BOOL DecomposeTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                             RECTL* destRect, RECTL* sourceRect, ULONG transparentColour) {
  if (source == nullptr || destRect == nullptr) return FALSE;
  const Stretch s = MakeStretch(destRect, sourceRect, source);
  if (!s.Valid()) return TRUE;
  return Compose(Delivery{target}, clip, s.area, [&](LONG x, LONG y, ULONG* colour) {
    const POINTL p = s.SourceOf(x, y);
    ULONG raw = 0;
    // The comparison uses the source's own pixel value, before translation.
    return SourceColour(source, xlate, p.x, p.y, &raw, colour) && raw != transparentColour;
  });
}

BOOL DecomposeAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                         RECTL* destRect, RECTL* sourceRect, BLENDOBJ* blend) {
  if (source == nullptr || destRect == nullptr || blend == nullptr) return FALSE;
  const Stretch s = MakeStretch(destRect, sourceRect, source);
  if (!s.Valid()) return TRUE;
  const double constant = blend->BlendFunction.SourceConstantAlpha / 255.0;
  // Only a 32-bit source pixel has a top byte to hold alpha; for other formats the constant alone
  // applies.
  const bool perPixel =
      (blend->BlendFunction.AlphaFormat & AC_SRC_ALPHA) != 0 && source->iBitmapFormat == BMF_32BPP;
  return Compose(Delivery{target}, clip, s.area, [&](LONG x, LONG y, ULONG* colour) {
    const POINTL p = s.SourceOf(x, y);
    ULONG raw = 0, c = 0;
    if (!SourceColour(source, xlate, p.x, p.y, &raw, &c)) return false;
    // Per-pixel alpha comes premultiplied: the colour already carries its share.
    const double alpha = (perPixel ? (raw >> 24) / 255.0 : 1.0) * constant;
    // Fully transparent pixels are left out of the region instead of being painted.
    if (alpha <= 0.0) return false;
    ULONG result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const double channel = (c >> shift) & 0xFF;
      // The page is not read back; white stands for what lies beneath. Channel 100 at alpha 0.2
      // gives 20 + 204 = 224. A premultiplied 20 with pixel alpha 0.2 and constant 1 gives the
      // same 224, as its share is already taken.
      const double over = perPixel ? channel * constant + 255.0 * (1.0 - alpha)
                                   : channel * alpha + 255.0 * (1.0 - alpha);
      // Clamped because a colour channel larger than its alpha would pass 255 and spill into the
      // next channel.
      result |= static_cast<ULONG>(std::clamp(std::lround(over), 0L, 255L)) << shift;
    }
    *colour = result;
    return true;
  });
}

BOOL DecomposeGradientFill(SURFOBJ* target, CLIPOBJ* clip, TRIVERTEX* vertices, ULONG vertexCount,
                           PVOID mesh, ULONG meshCount, RECTL* extents, ULONG mode) {
  if (vertices == nullptr || mesh == nullptr || target == nullptr) return FALSE;
  BOOL result = TRUE;
  // Mesh indices come from the caller, so each is checked against the vertex count. One out of
  // range ends the call with FALSE, though elements before it have already been sent.
  const auto vertex = [&](ULONG i) -> const TRIVERTEX* {
    return i < vertexCount ? &vertices[i] : nullptr;
  };
  // Elements are composed one by one in mesh order, so where they overlap the later one is drawn
  // last.
  for (ULONG n = 0; n < meshCount; ++n) {
    if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
      const MeshRect& r = static_cast<const MeshRect*>(mesh)[n];
      const TRIVERTEX* a = vertex(r.upperLeft);
      const TRIVERTEX* b = vertex(r.lowerRight);
      if (a == nullptr || b == nullptr) return FALSE;
      // The two vertices may be any opposite corners. Only the area is put in order; the colours
      // still run from the first vertex to the second.
      RECTL area = Normalised(RECTL{a->x, a->y, b->x, b->y});
      // Cutting the area does not change the colours, since they are computed from the vertices
      // and not from the cut rectangle.
      if (extents != nullptr) area = Intersect(area, Normalised(*extents));
      const bool horizontal = mode == GRADIENT_FILL_RECT_H;
      const double from = horizontal ? a->x : a->y, to = horizontal ? b->x : b->y;
      const ULONG ca = VertexColour(*a), cb = VertexColour(*b);
      if (Compose(Delivery{target}, clip, area, [&](LONG x, LONG y, ULONG* colour) {
            // Taken at the pixel centre: in a run from 0 to 10, column 0 is at 0.5 and gets 5% of
            // the second colour.
            const double at = (horizontal ? x : y) + 0.5;
            *colour = to != from ? Mix(ca, cb, (at - from) / (to - from)) : ca;
            return true;
          }) == FALSE) {
        result = FALSE;
      }
    } else if (mode == GRADIENT_FILL_TRIANGLE) {
      const MeshTriangle& t = static_cast<const MeshTriangle*>(mesh)[n];
      const TRIVERTEX* v[3] = {vertex(t.vertex[0]), vertex(t.vertex[1]), vertex(t.vertex[2])};
      if (v[0] == nullptr || v[1] == nullptr || v[2] == nullptr) return FALSE;
      RECTL area{std::min({v[0]->x, v[1]->x, v[2]->x}), std::min({v[0]->y, v[1]->y, v[2]->y}),
                 std::max({v[0]->x, v[1]->x, v[2]->x}), std::max({v[0]->y, v[1]->y, v[2]->y})};
      if (extents != nullptr) area = Intersect(area, Normalised(*extents));
      // Twice the signed area of the triangle, multiplied as doubles so that large coordinates do
      // not overflow.
      const double det = double(v[1]->y - v[2]->y) * (v[0]->x - v[2]->x) +
                         double(v[2]->x - v[1]->x) * (v[0]->y - v[2]->y);
      // Three vertices on one line enclose nothing; the element is skipped without making the call
      // fail.
      if (det == 0) continue;
      if (Compose(Delivery{target}, clip, area, [&](LONG x, LONG y, ULONG* colour) {
            const double px = x + 0.5, py = y + 0.5;
            // Each weight is 1 at its own vertex and 0 on the side opposite. Dividing by the
            // signed area makes either order of the vertices work.
            const double w0 =
                ((v[1]->y - v[2]->y) * (px - v[2]->x) + (v[2]->x - v[1]->x) * (py - v[2]->y)) / det;
            const double w1 =
                ((v[2]->y - v[0]->y) * (px - v[2]->x) + (v[0]->x - v[2]->x) * (py - v[2]->y)) / det;
            const double w2 = 1.0 - w0 - w1;
            // A negative weight puts the centre outside. Zero counts as inside, so a centre on a
            // side shared by two triangles can be drawn by both.
            if (w0 < 0 || w1 < 0 || w2 < 0) return false;
            ULONG c = 0;
            for (int shift = 0; shift < 24; shift += 8) {
              const double value = w0 * ((VertexColour(*v[0]) >> shift) & 0xFF) +
                                   w1 * ((VertexColour(*v[1]) >> shift) & 0xFF) +
                                   w2 * ((VertexColour(*v[2]) >> shift) & 0xFF);
              // The weights add up to 1, so only rounding could leave the range; the clamp keeps
              // that out of the neighbouring channel.
              c |= static_cast<ULONG>(std::clamp(std::lround(value), 0L, 255L)) << shift;
            }
            *colour = c;
            return true;
          }) == FALSE) {
        result = FALSE;
      }
    } else {
      return FALSE;
    }
  }
  return result;
}

}  // namespace vq::engine
