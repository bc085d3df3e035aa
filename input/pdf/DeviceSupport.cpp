/*
 * Converts MuPDF paths, colours, images and shadings into the rectangles, fixed-point paths and
 * bitmaps that draw calls carry, and estimates how much memory a recording of those calls takes.
 * AppendPath starts a path walk, and the Walk callbacks fill the PathBuilder that PathBounds and
 * IsAxisRect can then measure as a PathSpec. Functions named Try wrap MuPDF calls that may throw
 * and turn the error into false, null or an empty rectangle, so it goes no further. Pixmaps end in
 * RgbToImage, which writes a 24-bit image and a 1-bit mask, or in MaskRects, which turns coverage
 * into bands of rectangles.
 */
#include "DeviceSupport.h"

namespace vq::input::device {

// Counts elements in use, not vector capacity, so the result is an estimate of the memory held.
size_t PathBytes(const host::PathSpec& path) {
  size_t bytes = path.records.size() * sizeof(PathRecord);
  for (const PathRecord& r : path.records) bytes += r.points.size() * sizeof(POINTFIX);
  return bytes;
}

// What holding a shared buffer costs besides its contents: its owner, and the entry here that
// stays after the buffer is gone.
constexpr size_t kSharedHolderBytes = 128;

// Adds a buffer's bytes only the first time its owner is seen: a clip of 1000 bytes shared by ten
// calls adds 1000 plus kSharedHolderBytes once. A value with no owner adds nothing.
template <typename T>
void RecordingSize::AddShared(const host::Shared<T>& value, size_t bytes) {
  const std::shared_ptr<const void> owner = value.Owner();
  if (owner == nullptr || !counted_.insert(owner).second) return;
  bytes_ += bytes + kSharedHolderBytes;
}

void RecordingSize::AddBits(const host::SharedVector<std::uint8_t>& bits) {
  AddShared(bits, bits.size());
}

// The pixel bits are shared and go through AddBits, while the palette belongs to each ImageSpec
// and is counted every time.
void RecordingSize::AddImage(const ImageSpec& image) {
  AddBits(image.bits);
  bytes_ += image.palette.size() * sizeof(ULONG);
}

// Returns the running total over the calls added so far, not the size of this one.
size_t RecordingSize::Add(const DrawCall& call) {
  bytes_ += PathBytes(call.path) + call.vertices.size() * sizeof(TRIVERTEX) +
            call.mesh.size() * sizeof(ULONG) + call.text.size() * sizeof(char16_t) +
            call.positions.size() * sizeof(POINTL) + call.extraRects.size() * sizeof(RECTL) +
            call.line.style.size() * sizeof(FLOAT_LONG);
  // Clips go through AddShared because many calls can hold the same one; adding them directly
  // would count it again for each call.
  AddShared(call.clip.rects, call.clip.rects.size() * sizeof(RECTL));
  AddShared(call.clip.path, PathBytes(call.clip.path));
  AddImage(call.brush.pattern);
  AddImage(call.fillBrush.pattern);
  if (call.source) AddImage(*call.source);
  if (call.mask) AddImage(*call.mask);
  return bytes_;
}

// Covers the same things SameContent compares, flags and points in order, so equal paths get equal
// hashes. A field added to one function has to be added to the other.
size_t ContentHash(const PathSpec& path) {
  size_t hash = path.records.size();
  for (const PathRecord& record : path.records) {
    hash = hash * 31 + record.flags;
    hash = hash * 31 + ContentHash(record.points);
  }
  return hash;
}

bool SameContent(const PathSpec& a, const PathSpec& b) {
  // The four-iterator form of std::equal also compares lengths, so a path that is only the start
  // of the other does not match.
  return std::equal(a.records.begin(), a.records.end(), b.records.begin(), b.records.end(),
                    [](const PathRecord& x, const PathRecord& y) {
                      return x.flags == y.flags && SameContent(x.points, y.points);
                    });
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
LONG Round(float v) {
  // Only NaN differs from itself. It has to be caught here because clamp would pass it on to
  // lround, whose result is then unspecified.
  if (!(v == v)) return 0;
  return static_cast<LONG>(std::lround(std::clamp(v, -kMaxPixels, kMaxPixels)));
}

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  // Disjoint inputs would leave inverted edges; they are replaced by one fixed empty rectangle.
  // Inputs 0..10 and 20..30 would otherwise give left 20 and right 10.
  if (Empty(r)) r = RECTL{0, 0, 0, 0};
  return r;
}

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const RECTL& outer, const RECTL& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECTL BoundsOf(const std::vector<RECTL>& rects) {
  // Starting from the first rectangle keeps the origin out of the bounds: a single rectangle at
  // 50..60 gives 50..60, not 0..60.
  RECTL b = rects.empty() ? RECTL{0, 0, 0, 0} : rects.front();
  for (const RECTL& r : rects) {
    b = RECTL{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
              std::max(b.bottom, r.bottom)};
  }
  return b;
}

// Needs b ordered from top to bottom, with neither tops nor bottoms decreasing: the binary search
// relies on the bottoms and the early stop on the tops. For r spanning rows 10..20 and bands
// 0..10, 10..15 and 15..30 in b, the first is skipped and the other two are cut. MaskRects
// produces its rectangles in this order.
std::vector<RECTL> IntersectBands(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
  std::vector<RECTL> both;
  for (const RECTL& r : a) {
    auto it =
        std::partition_point(b.begin(), b.end(), [&](const RECTL& s) { return s.bottom <= r.top; });
    for (; it != b.end() && it->top < r.bottom; ++it) {
      const RECTL cut = Intersect(r, *it);
      if (!Empty(cut)) both.push_back(cut);
    }
  }
  return both;
}

bool SameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Rounds outwards so that partly covered pixels are included: 1.2..3.1 becomes 1..4. Clamping
// comes before the cast, since converting an out-of-range float to LONG is undefined.
RECTL PixelBox(fz_rect r) {
  if (fz_is_empty_rect(r)) return RECTL{0, 0, 0, 0};
  auto lo = [](float v) {
    return static_cast<LONG>(std::floor(std::clamp(v, -kMaxPixels, kMaxPixels)));
  };
  auto hi = [](float v) {
    return static_cast<LONG>(std::ceil(std::clamp(v, -kMaxPixels, kMaxPixels)));
  };
  return RECTL{lo(r.x0), lo(r.y0), hi(r.x1), hi(r.y1)};
}

// Bezier control points are included, so the box holds the whole curve but may be larger than it.
RECTL PathBounds(const PathSpec& path) {
  bool any = false;
  FIX x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const PathRecord& record : path.records) {
    for (const POINTFIX& p : record.points) {
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  }
  if (!any) return RECTL{0, 0, 0, 0};
  // Coordinates are in sixteenths of a pixel. The low edge rounds down and the high edge up: 17
  // gives 1 as a low edge and 2 as a high edge, while 16 gives 1 for both.
  return RECTL{x0 >> 4, y0 >> 4, (x1 + 15) >> 4, (y1 + 15) >> 4};
}

// Accepts one record of straight lines with four corners, or five when the last repeats the first.
// `rect` is written only when the result is true.
bool IsAxisRect(const PathSpec& path, RECTL& rect) {
  if (path.records.size() != 1) return false;
  const PathRecord& record = path.records.front();
  if ((record.flags & PD_BEZIERS) != 0) return false;
  std::vector<POINTFIX> points = record.points;
  if (points.size() == 5 && points[4].x == points[0].x && points[4].y == points[0].y) {
    points.pop_back();
  }
  if (points.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    const POINTFIX& a = points[i];
    const POINTFIX& b = points[(i + 1) % 4];
    if (a.x != b.x && a.y != b.y) return false;
  }
  // Four sides that alternate between horizontal and vertical.
  const bool firstHorizontal = points[0].y == points[1].y;
  // The test above also passes points that run back and forth along one horizontal line; requiring
  // the sides to alternate rejects them.
  for (size_t i = 0; i < 4; ++i) {
    const bool horizontal = points[i].y == points[(i + 1) % 4].y;
    if (horizontal != (firstHorizontal == (i % 2 == 0))) return false;
  }
  FIX x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
  for (const POINTFIX& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // Adding 8, half a pixel, rounds to the nearest pixel: 23 gives 1 and 24 gives 2. A thin
  // rectangle can come out empty, as 3..7 gives 0..0.
  rect = RECTL{(x0 + 8) >> 4, (y0 + 8) >> 4, (x1 + 8) >> 4, (y1 + 8) >> 4};
  return true;
}

// The point is only remembered and no record is added for it, so of several moves in a row the
// last one counts.
void WalkMove(fz_context*, void* arg, float x, float y) {
  Walk(arg, [&](PathBuilder& b) {
    b.EndFigure();
    b.move = b.Point(x, y);
    b.haveMove = true;
  });
}

void WalkLine(fz_context*, void* arg, float x, float y) {
  Walk(arg, [&](PathBuilder& b) { b.Segment(false, {b.Point(x, y)}); });
}

void WalkCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
  Walk(arg, [&](PathBuilder& b) {
    b.Segment(true, {b.Point(x1, y1), b.Point(x2, y2), b.Point(x3, y3)});
  });
}

void WalkClose(fz_context*, void* arg) {
  Walk(arg, [&](PathBuilder& b) {
    // With no open figure, the last record, if there is one, belongs to a finished figure and must
    // not get the close flag.
    if (!b.open) return;
    b.spec.records.back().flags |= PD_CLOSEFIGURE;
    b.EndFigure();
    // The current point goes back to where the figure started.
    b.move = b.start;
    b.haveMove = true;
  });
}

// Fails on a MuPDF error or when the builder has set its own failed flag. `ok` is volatile because
// fz_try is built on setjmp, after which an ordinary local changed inside the block may have lost
// its value.
bool TryWalkPath(fz_context* ctx, const fz_path* path, PathBuilder* builder) {
  volatile bool ok = true;
  fz_try(ctx) { fz_walk_path(ctx, path, &kWalker, builder); }
  fz_catch(ctx) { ok = false; }
  return ok && !builder->failed;
}

// Only the matrix and the pending move are reset, so several paths can be gathered in one builder.
// The last figure is ended even after a failure, and the builder may then hold part of the path.
bool AppendPath(fz_context* ctx, const fz_path* path, fz_matrix ctm, PathBuilder& builder) {
  builder.ctm = ctm;
  builder.haveMove = false;
  const bool ok = TryWalkPath(ctx, path, &builder);
  builder.EndFigure();
  return ok;
}

// `rgb` is meaningful only when this returns true.
bool TryConvertColour(fz_context* ctx, fz_colorspace* cs, const float* colour, float* rgb,
                      fz_color_params params) {
  volatile bool ok = true;
  fz_try(ctx) { fz_convert_color(ctx, cs, colour, fz_device_rgb(ctx), rgb, nullptr, params); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

// The caller owns the returned path and drops it; null means there is no outline to use.
fz_path* TryOutlineGlyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  fz_path* volatile path = nullptr;
  fz_try(ctx) { path = fz_outline_glyph(ctx, font, gid, trm); }
  fz_catch(ctx) { path = nullptr; }
  return path;
}

bool TryRunType3Glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm, fz_device* dev) {
  volatile bool ok = true;
  fz_try(ctx) { fz_run_t3_glyph(ctx, font, gid, trm, dev); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

fz_pixmap* TryImagePixmap(fz_context* ctx, fz_image* image, fz_matrix ctm) {
  fz_pixmap* volatile pixmap = nullptr;
  fz_try(ctx) {
    int w = 0, h = 0;
    // MuPDF may update the matrix it is given, so it gets a copy. It may also decode at a reduced
    // size that suits the matrix, so the pixmap can be smaller than the image.
    fz_matrix scaled = ctm;
    pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, &scaled, &w, &h);
  }
  fz_catch(ctx) { pixmap = nullptr; }
  return pixmap;
}

// The caller gets a reference to drop in both cases, either a new pixmap or one more reference to
// the input. Alpha is kept in the conversion.
fz_pixmap* TryRgbPixmap(fz_context* ctx, fz_pixmap* pixmap) {
  fz_colorspace* cs = fz_pixmap_colorspace(ctx, pixmap);
  if (cs != nullptr && fz_colorspace_is_rgb(ctx, cs) && fz_pixmap_colorants(ctx, pixmap) == 3) {
    return fz_keep_pixmap(ctx, pixmap);
  }
  fz_pixmap* volatile rgb = nullptr;
  fz_try(ctx) {
    rgb = fz_convert_pixmap(ctx, pixmap, fz_device_rgb(ctx), nullptr, nullptr,
                            fz_default_color_params, 1);
  }
  fz_catch(ctx) { rgb = nullptr; }
  return rgb;
}

// Shrinks by picking one source pixel for each target pixel, without averaging. Colour space and
// alpha stay as they are, and each side keeps at least one pixel.
fz_pixmap* TryReducePixmap(fz_context* ctx, fz_pixmap* pixmap, double factor) {
  const int w = fz_pixmap_width(ctx, pixmap), h = fz_pixmap_height(ctx, pixmap);
  const int rw = std::max(1, static_cast<int>(w * factor));
  const int rh = std::max(1, static_cast<int>(h * factor));
  fz_pixmap* volatile reduced = nullptr;
  fz_try(ctx) {
    reduced = fz_new_pixmap(ctx, fz_pixmap_colorspace(ctx, pixmap), rw, rh, nullptr,
                            fz_pixmap_alpha(ctx, pixmap));
  }
  fz_catch(ctx) { reduced = nullptr; }
  if (reduced == nullptr) return nullptr;
  const int n = fz_pixmap_components(ctx, pixmap);
  const ptrdiff_t inStride = fz_pixmap_stride(ctx, pixmap);
  const ptrdiff_t outStride = fz_pixmap_stride(ctx, reduced);
  const unsigned char* in = fz_pixmap_samples(ctx, pixmap);
  unsigned char* out = fz_pixmap_samples(ctx, reduced);
  for (int y = 0; y < rh; ++y) {
    // Samples at the centre of the target row: reducing 10 rows to 4 reads rows 1, 3, 6 and 8.
    const int sy = std::min(h - 1, static_cast<int>((y + 0.5) * h / rh));
    for (int x = 0; x < rw; ++x) {
      const int sx = std::min(w - 1, static_cast<int>((x + 0.5) * w / rw));
      std::memcpy(out + y * outStride + x * n, in + sy * inStride + sx * n, static_cast<size_t>(n));
    }
  }
  return reduced;
}

// Paints in `space`, which need not be RGB, so that the caller can convert the colours afterwards.
fz_pixmap* TryPaintShade(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_irect box,
                         fz_color_params params, fz_colorspace* space) {
  fz_pixmap* volatile pixmap = nullptr;
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_bbox(ctx, space, box, nullptr, 1);
    // New samples are uninitialised; clearing makes them transparent, so alpha afterwards shows
    // where the shading painted.
    fz_clear_pixmap(ctx, pixmap);
    fz_paint_shade(ctx, shade, nullptr, ctm, pixmap, params, box, nullptr, nullptr);
  }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    pixmap = nullptr;
  }
  return pixmap;
}

// On success the caller owns both the pixmap and the device; on failure neither output is written.
bool TryNewDrawTarget(fz_context* ctx, int w, int h, fz_matrix transform, fz_pixmap** pixmap,
                      fz_device** device) {
  fz_pixmap* volatile made = nullptr;
  fz_device* volatile drawer = nullptr;
  fz_try(ctx) {
    made = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 1);
    fz_clear_pixmap(ctx, made);
    drawer = fz_new_draw_device(ctx, transform, made);
  }
  fz_catch(ctx) {
    // Creating the device is the last step that can throw, so only the pixmap can be left to
    // release. Dropping null is allowed.
    fz_drop_pixmap(ctx, made);
    return false;
  }
  *pixmap = made;
  *device = drawer;
  return true;
}

// Closing flushes what the device still has to draw, so it comes before the pixels are read. The
// device still has to be dropped by the caller.
bool TryCloseDevice(fz_context* ctx, fz_device* device) {
  volatile bool ok = true;
  fz_try(ctx) { fz_close_device(ctx, device); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

// A failure gives the empty rectangle, which PixelBox turns into an empty box.
fz_rect TryBoundShade(fz_context* ctx, fz_shade* shade, fz_matrix ctm) {
  fz_rect r = fz_empty_rect;
  fz_try(ctx) { r = fz_bound_shade(ctx, shade, ctm); }
  fz_catch(ctx) { r = fz_empty_rect; }
  return r;
}

fz_rect TryBoundPath(fz_context* ctx, const fz_path* path, const fz_stroke_state* stroke,
                     fz_matrix ctm) {
  fz_rect r = fz_empty_rect;
  fz_try(ctx) { r = fz_bound_path(ctx, path, stroke, ctm); }
  fz_catch(ctx) { r = fz_empty_rect; }
  return r;
}

fz_image* TryImageFromPixmap(fz_context* ctx, fz_pixmap* pixmap, fz_image* like) {
  fz_image* volatile image = nullptr;
  fz_try(ctx) {
    image = fz_new_image_from_pixmap(ctx, pixmap, like->mask);
    // The new image knows only the pixmap and the mask it was given, so the smoothing flag is
    // carried over by hand.
    image->interpolate = like->interpolate;
  }
  fz_catch(ctx) { image = nullptr; }
  return image;
}

// Blends one channel with white: value 0 at alpha 0.5 gives 128. The value is clamped because
// rounding in the caller can push it slightly over 1; alpha must already be in 0..1.
BYTE OverWhite(float value, float alpha) {
  const float v = std::clamp(value, 0.0f, 1.0f) * alpha + (1.0f - alpha);
  return static_cast<BYTE>(std::lround(v * 255.0f));
}

// `rgb` needs three colour components, with alpha fourth if present. Constant `alpha` is blended
// into the colours, while the pixmap's own alpha also decides the mask, which is set only when
// some pixel is left out.
void RgbToImage(fz_context* ctx, fz_pixmap* rgb, float alpha, bool mirrorX, bool mirrorY,
                ImageSpec& image, std::optional<ImageSpec>& mask, const fz_irect* part) {
  const int n = fz_pixmap_components(ctx, rgb);
  const bool hasAlpha = fz_pixmap_alpha(ctx, rgb) != 0;
  const ptrdiff_t stride = fz_pixmap_stride(ctx, rgb);
  const unsigned char* samples = fz_pixmap_samples(ctx, rgb);
  int w = fz_pixmap_width(ctx, rgb);
  int h = fz_pixmap_height(ctx, rgb);
  if (part != nullptr) {
    // `part` counts from the pixmap's first sample, not from its position on the page, and must
    // lie inside the pixmap. Mirroring then works within the part.
    samples += part->y0 * stride + part->x0 * n;
    w = part->x1 - part->x0;
    h = part->y1 - part->y0;
  }
  image = ImageSpec{};
  image.width = w;
  image.height = h;
  image.format = BMF_24BPP;
  // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16. The mask rows below
  // follow the same rule, so 33 pixels take 8 bytes.
  image.stride = (w * 3 + 3) & ~3;
  image.bits.assign(static_cast<size_t>(image.stride) * static_cast<size_t>(h), 0xFF);
  ImageSpec keep;
  keep.width = w;
  keep.height = h;
  keep.format = BMF_1BPP;
  keep.stride = ((w + 31) / 32) * 4;
  keep.bits.assign(static_cast<size_t>(keep.stride) * static_cast<size_t>(h), 0);
  keep.palette = {0x000000, 0xFFFFFF};
  bool anyTransparent = false;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = samples + (mirrorY ? h - 1 - y : y) * stride;
    BYTE* out = image.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(image.stride);
    BYTE* keepRow = keep.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(keep.stride);
    for (int x = 0; x < w; ++x) {
      const unsigned char* px = row + (mirrorX ? w - 1 - x : x) * n;
      // MuPDF keeps colour premultiplied by alpha.
      const float a = hasAlpha ? px[3] / 255.0f : 1.0f;
      float c[3];
      // The colour is already multiplied by alpha, so adding 1 - a completes the blend over white;
      // multiplying by a again would darken soft edges.
      for (int i = 0; i < 3; ++i) c[i] = (px[i] / 255.0f + (1.0f - a)) /* over white */;
      // The bitmap stores blue first, so the channels are written in reverse.
      out[x * 3 + 0] = OverWhite(c[2], alpha);
      out[x * 3 + 1] = OverWhite(c[1], alpha);
      out[x * 3 + 2] = OverWhite(c[0], alpha);
      // A 1-bit mask has no partial coverage: alpha 128 is kept and 127 is left out. The leftmost
      // pixel is the highest bit, so x = 10 sets 0x20 in byte 1.
      if (a >= 0.5f) {
        keepRow[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      } else {
        anyTransparent = true;
      }
    }
  }
  if (anyTransparent) {
    mask = std::move(keep);
  } else {
    mask.reset();
  }
}

// Looks up the mask sample behind each device pixel and gathers set pixels into rectangles,
// ordered top to bottom and left to right. An empty area gives true with no rectangles; false
// means more than kMaxMaskRects were needed, and `rects` is then incomplete.
bool MaskRects(const unsigned char* samples, int w, int h, ptrdiff_t stride, int n, int channel,
               fz_matrix ctm, const RECTL& limit, std::vector<RECTL>& rects) {
  rects.clear();
  const RECTL box = Intersect(PixelBox(fz_transform_rect(fz_unit_rect, ctm)), limit);
  if (Empty(box) || w <= 0 || h <= 0) return true;
  const fz_matrix inverse = fz_invert_matrix(ctm);
  std::vector<RECTL> previous;  // the runs of the row above, still open
  std::vector<RECTL> runs;
  auto flush = [&](std::vector<RECTL>& open) {
    rects.insert(rects.end(), open.begin(), open.end());
    open.clear();
  };
  for (LONG y = box.top; y < box.bottom; ++y) {
    runs.clear();
    LONG runStart = -1;
    // Goes one step past the last pixel, where `set` stays false, so a run that reaches the right
    // edge is closed too.
    for (LONG x = box.left; x <= box.right; ++x) {
      bool set = false;
      if (x < box.right) {
        const fz_point p = fz_transform_point_xy(x + 0.5f, y + 0.5f, inverse);
        // Under a rotated or skewed matrix the corners of the box lie outside the image and must
        // count as unset.
        if (p.x >= 0 && p.x < 1 && p.y >= 0 && p.y < 1) {
          const int sx = std::min(w - 1, static_cast<int>(p.x * w));
          const int sy = std::min(h - 1, static_cast<int>(p.y * h));
          set = samples[sy * stride + sx * n + channel] >= 128;
        }
      }
      if (set && runStart < 0) runStart = x;
      if (!set && runStart >= 0) {
        runs.push_back(RECTL{runStart, y, x, y + 1});
        runStart = -1;
      }
    }
    // A row with the same runs as the one above extends those rectangles by a pixel, so a solid
    // 100 by 50 block becomes one rectangle instead of 50.
    const bool same =
        runs.size() == previous.size() &&
        std::equal(runs.begin(), runs.end(), previous.begin(), [](const RECTL& a, const RECTL& b) {
          return a.left == b.left && a.right == b.right;
        });
    if (same) {
      for (RECTL& r : previous) r.bottom = y + 1;
    } else {
      flush(previous);
      previous = runs;
    }
    // Checked after each row with the open runs included, so a finely dotted mask is given up
    // early.
    if (rects.size() + previous.size() > kMaxMaskRects) return false;
  }
  // The runs of the last rows are still open here and would be lost without this.
  flush(previous);
  return true;
}

}  // namespace vq::input::device
