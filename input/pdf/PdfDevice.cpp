// The call device. MuPDF reports errors by longjmp, so no MuPDF call that may throw is made
// where a C++ object would be skipped by the jump: each such call sits in a small function of
// its own that catches the error (TryXxx), and every callback catches C++ exceptions before
// they could reach MuPDF's C frames.

#include "PdfDevice.h"

#include "PdfText.h"

#include "ddi/builders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

namespace vq::input {

using host::BrushSpec;
using host::ClipSpec;
using host::DrawCall;
using host::ImageSpec;
using host::PathRecord;
using host::PathSpec;

namespace {

// Device coordinates stay within +-2^26 pixels: far outside any page, and two of them still add
// up inside a 28.4 FIX.
constexpr float kMaxPixels = 67108864.0f;
constexpr LONG kMaxPixelsL = 67108864;
// A bitmap the device builds (an image, a shading, a mask) holds at most this many pixels;
// a bigger one is made at a lower resolution and stretched.
constexpr double kMaxBitmapPixels = 16.0 * 1024 * 1024;
// A mask becomes clip rectangles; beyond this many its bounding box stands in for it.
constexpr size_t kMaxMaskRects = 200000;
// A tiled pattern draws at most this many copies of its cell.
constexpr long kMaxTileCopies = 20000;

LONG Round(float v) {
  if (!(v == v)) return 0;
  return static_cast<LONG>(std::lround(std::clamp(v, -kMaxPixels, kMaxPixels)));
}

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = RECTL{0, 0, 0, 0};
  return r;
}

bool Contains(const RECTL& outer, const RECTL& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECTL BoundsOf(const std::vector<RECTL>& rects) {
  RECTL b = rects.empty() ? RECTL{0, 0, 0, 0} : rects.front();
  for (const RECTL& r : rects) {
    b = RECTL{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
              std::max(b.bottom, r.bottom)};
  }
  return b;
}

// The pixels both banded regions keep. Bands do not overlap and run down the page, so the
// rectangles of `b` that meet a row range start at the first whose bottom lies below its top.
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

// The pixels a device rectangle touches.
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
  return RECTL{x0 >> 4, y0 >> 4, (x1 + 15) >> 4, (y1 + 15) >> 4};
}

// An axis-aligned rectangle as one closed figure of lines; `rect` gets it rounded to whole
// pixels (a clip edge between pixels falls where the pixel centres decide).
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
  rect = RECTL{(x0 + 8) >> 4, (y0 + 8) >> 4, (x1 + 8) >> 4, (y1 + 8) >> 4};
  return true;
}

// ---- paths ----

struct PathBuilder {
  fz_matrix ctm = fz_identity;
  PathSpec spec;
  bool open = false;
  bool haveMove = false;
  POINTFIX move{};
  POINTFIX start{};
  bool failed = false;

  POINTFIX Point(float x, float y) const {
    const fz_point p = fz_transform_point_xy(x, y, ctm);
    return POINTFIX{ToFix(p.x), ToFix(p.y)};
  }
  void EndFigure() {
    if (open && !spec.records.empty()) spec.records.back().flags |= PD_ENDSUBPATH;
    open = false;
  }
  void Segment(bool bezier, std::initializer_list<POINTFIX> points) {
    if (!open) {
      if (!haveMove) return;  // no current point: MuPDF always moves first
      PathRecord record;
      record.flags = PD_BEGINSUBPATH | (bezier ? PD_BEZIERS : 0);
      record.points.push_back(move);
      start = move;
      spec.records.push_back(std::move(record));
      open = true;
    } else if (((spec.records.back().flags & PD_BEZIERS) != 0) != bezier) {
      PathRecord record;
      record.flags = bezier ? PD_BEZIERS : 0;
      spec.records.push_back(std::move(record));
    }
    auto& target = spec.records.back().points;
    target.insert(target.end(), points);
  }
};

template <typename F>
void Walk(void* arg, F&& f) {
  auto* builder = static_cast<PathBuilder*>(arg);
  if (builder->failed) return;
  try {
    f(*builder);
  } catch (...) {
    builder->failed = true;
  }
}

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
    if (!b.open) return;
    b.spec.records.back().flags |= PD_CLOSEFIGURE;
    b.EndFigure();
    // The current point goes back to where the figure started.
    b.move = b.start;
    b.haveMove = true;
  });
}

constexpr fz_path_walker kWalker = {WalkMove, WalkLine, WalkCurve, WalkClose,
                                    nullptr,  nullptr,  nullptr,   nullptr};

bool TryWalkPath(fz_context* ctx, const fz_path* path, PathBuilder* builder) {
  volatile bool ok = true;
  fz_try(ctx) { fz_walk_path(ctx, path, &kWalker, builder); }
  fz_catch(ctx) { ok = false; }
  return ok && !builder->failed;
}

// Appends the path, transformed by ctm, to `builder`'s records.
bool AppendPath(fz_context* ctx, const fz_path* path, fz_matrix ctm, PathBuilder& builder) {
  builder.ctm = ctm;
  builder.haveMove = false;
  const bool ok = TryWalkPath(ctx, path, &builder);
  builder.EndFigure();
  return ok;
}

// ---- MuPDF calls that may throw ----

bool TryConvertColour(fz_context* ctx, fz_colorspace* cs, const float* colour, float* rgb,
                      fz_color_params params) {
  volatile bool ok = true;
  fz_try(ctx) { fz_convert_color(ctx, cs, colour, fz_device_rgb(ctx), rgb, nullptr, params); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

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
    fz_matrix scaled = ctm;
    pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, &scaled, &w, &h);
  }
  fz_catch(ctx) { pixmap = nullptr; }
  return pixmap;
}

// The pixmap in RGB, with its alpha kept; the pixmap itself when it is RGB already. The caller
// drops both.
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

fz_pixmap* TryPaintShade(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_irect box,
                         fz_color_params params) {
  fz_pixmap* volatile pixmap = nullptr;
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
    fz_clear_pixmap(ctx, pixmap);
    fz_paint_shade(ctx, shade, nullptr, ctm, pixmap, params, box, nullptr, nullptr);
  }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    pixmap = nullptr;
  }
  return pixmap;
}

// A transparent RGB pixmap of w x h pixels with a draw device on it that takes device pixels
// through `transform`; false (nothing to drop) when MuPDF cannot make them.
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
    fz_drop_pixmap(ctx, made);
    return false;
  }
  *pixmap = made;
  *device = drawer;
  return true;
}

bool TryCloseDevice(fz_context* ctx, fz_device* device) {
  volatile bool ok = true;
  fz_try(ctx) { fz_close_device(ctx, device); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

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

struct PixmapRef {
  fz_context* ctx;
  fz_pixmap* pixmap;
  ~PixmapRef() { fz_drop_pixmap(ctx, pixmap); }
};

// ---- colours and bitmaps ----

BYTE OverWhite(float value, float alpha) {
  const float v = std::clamp(value, 0.0f, 1.0f) * alpha + (1.0f - alpha);
  return static_cast<BYTE>(std::lround(v * 255.0f));
}

// A bitmap of the pixmap's pixels flattened over white at `alpha`, in 24bpp B, G, R top-down
// rows, mirrored as asked; `mask` gets a 1bpp mask (1: keep the pixel) when the pixmap has
// pixels more transparent than opaque.
// With `part`, only those pixels of the pixmap (counted from its top-left corner, inside it).
void RgbToImage(fz_context* ctx, fz_pixmap* rgb, float alpha, bool mirrorX, bool mirrorY,
                ImageSpec& image, std::optional<ImageSpec>& mask, const fz_irect* part = nullptr) {
  const int n = fz_pixmap_components(ctx, rgb);
  const bool hasAlpha = fz_pixmap_alpha(ctx, rgb) != 0;
  const ptrdiff_t stride = fz_pixmap_stride(ctx, rgb);
  const unsigned char* samples = fz_pixmap_samples(ctx, rgb);
  int w = fz_pixmap_width(ctx, rgb);
  int h = fz_pixmap_height(ctx, rgb);
  if (part != nullptr) {
    samples += part->y0 * stride + part->x0 * n;
    w = part->x1 - part->x0;
    h = part->y1 - part->y0;
  }
  image = ImageSpec{};
  image.width = w;
  image.height = h;
  image.format = BMF_24BPP;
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
      for (int i = 0; i < 3; ++i) c[i] = (px[i] / 255.0f + (1.0f - a)) /* over white */;
      out[x * 3 + 0] = OverWhite(c[2], alpha);
      out[x * 3 + 1] = OverWhite(c[1], alpha);
      out[x * 3 + 2] = OverWhite(c[0], alpha);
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

// The device rectangles where the mask's samples (one component of `n`, at `channel`) are
// at least half set, for the mask's unit square placed by ctm, inside `limit`. Rows of equal
// runs are merged into one band.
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
    for (LONG x = box.left; x <= box.right; ++x) {
      bool set = false;
      if (x < box.right) {
        const fz_point p = fz_transform_point_xy(x + 0.5f, y + 0.5f, inverse);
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
    if (rects.size() + previous.size() > kMaxMaskRects) return false;
  }
  flush(previous);
  return true;
}

// ---- the recorder ----

struct ClipState {
  ClipSpec spec;  // Trivial, Rect, Region or Path
  RECTL bounds{};
  bool empty = false;
};

class Recorder {
 public:
  Recorder(fz_context* ctx, const PageGeometry& geometry) : ctx_(ctx) {
    surface_ = RECTL{0, 0, geometry.surfaceWidth, geometry.surfaceHeight};
    ClipState base;
    base.spec.kind = ClipSpec::Kind::Trivial;
    base.bounds = surface_;
    base.empty = Empty(surface_);
    clips_.push_back(base);
  }

  PageDrawing& drawing() { return drawing_; }
  void SetDevice(fz_device* device) { device_ = device; }

  void Warn(const std::string& what) { Once(drawing_.warnings, what); }
  void Note(const std::string& what) { Once(drawing_.notes, what); }

  void FillPath(const fz_path* path, bool evenOdd, fz_matrix ctm, fz_colorspace* cs,
                const float* colour, float alpha, fz_color_params params) {
    if (Suppressed()) return;
    PathBuilder builder;
    if (!AppendPath(ctx_, path, ctm, builder)) Warn("a path could not be read whole");
    EmitFill(std::move(builder.spec), evenOdd, Colour(cs, colour, alpha, params));
  }

  void StrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                  fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    if (Suppressed()) return;
    PathBuilder builder;
    if (!AppendPath(ctx_, path, ctm, builder)) Warn("a path could not be read whole");
    const RECTL bounds = PixelBox(TryBoundPath(ctx_, path, stroke, ctm));
    EmitStroke(std::move(builder.spec), stroke, ctm, Colour(cs, colour, alpha, params), bounds);
  }

  void ClipPath(const fz_path* path, bool evenOdd, fz_matrix ctm, fz_rect) {
    PathBuilder builder;
    if (!AppendPath(ctx_, path, ctm, builder)) Warn("a clip path could not be read whole");
    PushPathClip(std::move(builder.spec), evenOdd);
  }

  // A clip to a stroke's outline is kept as the stroke's bounding box.
  void ClipStrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
    Note("a clip to a stroke's outline is clipped to its bounding box");
    PushRectClip(PixelBox(TryBoundPath(ctx_, path, stroke, ctm)));
  }

  void FillText(const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                float alpha, fz_color_params params) {
    if (Suppressed()) return;
    // Opaque text the platform's fonts can draw goes as text; the rest as its outlines.
    std::vector<TextCall> calls;
    std::string warning;
    const bool asText =
        Alpha(alpha) >= 1.0f &&
        MakeTextCalls(ctx_, text, ctm, Colour(cs, colour, alpha, params), &calls, &warning);
    if (!warning.empty()) Warn(warning);
    if (asText) {
      for (TextCall& call : calls) Emit(std::move(call.call), call.bounds);
      return;
    }
    PathBuilder builder;
    GlyphOutlines(text, ctm, builder, /*runType3=*/true);
    EmitFill(std::move(builder.spec), false, Colour(cs, colour, alpha, params));
  }

  void StrokeText(const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                  fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    if (Suppressed()) return;
    PathBuilder builder;
    GlyphOutlines(text, ctm, builder, /*runType3=*/false);
    const RECTL bounds = PathBounds(builder.spec);
    const float pad = stroke->linewidth * fz_matrix_expansion(ctm);
    const LONG grow = static_cast<LONG>(std::ceil(std::min(pad, kMaxPixels)));
    EmitStroke(
        std::move(builder.spec), stroke, ctm, Colour(cs, colour, alpha, params),
        RECTL{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow});
  }

  void ClipText(const fz_text* text, fz_matrix ctm, fz_rect) {
    PathBuilder builder;
    GlyphOutlines(text, ctm, builder, /*runType3=*/false);
    PushPathClip(std::move(builder.spec), false);
  }

  void ClipStrokeText(const fz_text* text, const fz_stroke_state*, fz_matrix ctm, fz_rect) {
    Note("a clip to stroked text is clipped to the glyphs' bounding box");
    PathBuilder builder;
    GlyphOutlines(text, ctm, builder, /*runType3=*/false);
    PushRectClip(PathBounds(builder.spec));
  }

  void FillShade(fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params) {
    if (Suppressed()) return;
    const ClipState& clip = clips_.back();
    if (clip.empty) return;
    const RECTL box = Intersect(PixelBox(TryBoundShade(ctx_, shade, ctm)), clip.bounds);
    if (Empty(box)) return;
    // A shading larger than the bitmap limit is painted at a lower resolution and stretched.
    const float factor = BitmapFactor(box);
    const fz_matrix toBitmap = fz_concat(
        ctm, fz_concat(fz_translate(-float(box.left), -float(box.top)), fz_scale(factor, factor)));
    const fz_irect pixelBox{0, 0, std::max(1, static_cast<int>((box.right - box.left) * factor)),
                            std::max(1, static_cast<int>((box.bottom - box.top) * factor))};
    PixmapRef painted{ctx_, TryPaintShade(ctx_, shade, toBitmap, pixelBox, params)};
    if (painted.pixmap == nullptr) {
      Warn("a shading could not be read: " + std::string(fz_caught_message(ctx_)));
      return;
    }
    EmitBitmap(painted.pixmap, Alpha(alpha), box);
  }

  // A painted RGB pixmap with alpha over the device rectangle `box`, flattened over white.
  void EmitBitmap(fz_pixmap* pixmap, float alpha, const RECTL& box,
                  const fz_irect* part = nullptr) {
    DrawCall call;
    call.kind = DrawCall::Kind::StretchBlt;
    ImageSpec image;
    std::optional<ImageSpec> mask;
    RgbToImage(ctx_, pixmap, alpha, false, false, image, mask, part);
    call.target = box;
    if (!mask && image.width == box.right - box.left && image.height == box.bottom - box.top) {
      call.kind = DrawCall::Kind::CopyBits;
    }
    SetSource(call, std::move(image), std::move(mask));
    Emit(std::move(call), box);
  }

  // The size of a bitmap over `box`: the box's own, or smaller by `factor` beyond the limit.
  static float BitmapFactor(const RECTL& box) {
    const double pixels = double(box.right - box.left) * double(box.bottom - box.top);
    return pixels > kMaxBitmapPixels ? static_cast<float>(std::sqrt(kMaxBitmapPixels / pixels))
                                     : 1.0f;
  }

  void FillImage(fz_image* image, fz_matrix ctm, float alpha, fz_color_params) {
    if (Suppressed()) return;
    if (clips_.back().empty) return;
    const RECTL box = PixelBox(fz_transform_rect(fz_unit_rect, ctm));
    if (Empty(Intersect(box, clips_.back().bounds))) return;
    PixmapRef decoded{ctx_, TryImagePixmap(ctx_, image, ctm)};
    if (decoded.pixmap == nullptr) {
      Warn("an image could not be read: " + std::string(fz_caught_message(ctx_)));
      return;
    }
    PixmapRef rgb{ctx_, TryRgbPixmap(ctx_, decoded.pixmap)};
    if (rgb.pixmap == nullptr) {
      Warn("an image's colours could not be read: " + std::string(fz_caught_message(ctx_)));
      return;
    }
    if (double(fz_pixmap_width(ctx_, rgb.pixmap)) * fz_pixmap_height(ctx_, rgb.pixmap) >
        4 * kMaxBitmapPixels) {
      Warn("an image too large to print was left out");
      return;
    }
    DrawCall call;
    ImageSpec bitmap;
    std::optional<ImageSpec> mask;
    if (ctm.b == 0 && ctm.c == 0) {
      // Upright: a flip is done on the pixels, so that the target stays well ordered.
      RgbToImage(ctx_, rgb.pixmap, Alpha(alpha), ctm.a < 0, ctm.d < 0, bitmap, mask);
      const fz_rect placed = fz_transform_rect(fz_unit_rect, ctm);
      RECTL target{Round(placed.x0), Round(placed.y0), Round(placed.x1), Round(placed.y1)};
      target.right = std::max(target.right, target.left + 1);
      target.bottom = std::max(target.bottom, target.top + 1);
      call.target = target;
      const bool unscaled =
          target.right - target.left == bitmap.width && target.bottom - target.top == bitmap.height;
      call.kind = unscaled && !mask ? DrawCall::Kind::CopyBits : DrawCall::Kind::StretchBlt;
    } else {
      RgbToImage(ctx_, rgb.pixmap, Alpha(alpha), false, false, bitmap, mask);
      call.kind = DrawCall::Kind::PlgBlt;
      const fz_point corners[3] = {fz_transform_point_xy(0, 0, ctm),
                                   fz_transform_point_xy(1, 0, ctm),
                                   fz_transform_point_xy(0, 1, ctm)};
      for (int i = 0; i < 3; ++i) call.points[i] = {ToFix(corners[i].x), ToFix(corners[i].y)};
    }
    SetSource(call, std::move(bitmap), std::move(mask));
    Emit(std::move(call), box);
  }

  // The mask's set pixels painted in the colour: a Paint under the mask's rectangles.
  void FillImageMask(fz_image* image, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                     float alpha, fz_color_params params) {
    if (Suppressed()) return;
    std::vector<RECTL> rects;
    if (!MaskRegion(image, ctm, rects)) return;
    Push();
    PushRegion(std::move(rects));
    DrawCall call;
    call.kind = DrawCall::Kind::Paint;
    call.brush = Solid(Colour(cs, colour, alpha, params));
    Emit(std::move(call), clips_.back().bounds);
    clips_.pop_back();
  }

  void ClipImageMask(fz_image* image, fz_matrix ctm, fz_rect) {
    std::vector<RECTL> rects;
    Push();  // pop_clip ends what the mask clips, readable or not
    if (MaskRegion(image, ctm, rects)) PushRegion(std::move(rects));
  }

  void PopClip() {
    // The page's own clip (the surface) is never popped.
    if (clips_.size() > 1) clips_.pop_back();
  }

  // A soft mask and what it masks are drawn by MuPDF's own draw device on a bitmap of the
  // mask's area; when the masked drawing ends, the bitmap goes out as an image flattened over
  // white, where it is at least half opaque. Without such a bitmap the mask is left out and
  // what it masks is drawn whole.
  bool StartCapture(fz_rect area) {
    const ClipState& clip = clips_.back();
    if (clip.empty || Suppressed()) return false;
    const RECTL box = Intersect(PixelBox(area), clip.bounds);
    if (Empty(box)) return false;
    const float factor = BitmapFactor(box);
    const int w = std::max(1, static_cast<int>((box.right - box.left) * factor));
    const int h = std::max(1, static_cast<int>((box.bottom - box.top) * factor));
    const fz_matrix toBitmap =
        fz_concat(fz_translate(-float(box.left), -float(box.top)), fz_scale(factor, factor));
    Capture capture;
    if (!TryNewDrawTarget(ctx_, w, h, toBitmap, &capture.pixmap, &capture.device)) return false;
    capture.box = box;
    capture_ = capture;
    return true;
  }
  fz_device* CaptureDevice() const { return capture_.device; }
  void BreakCapture() { capture_.broken = true; }
  bool CaptureBroken() const { return capture_.broken; }
  // The clip levels and soft masks opened inside the capture, and whether they are all closed.
  void CaptureClips(int change) { capture_.clips += change; }
  void CaptureMasks(int change) { capture_.masks += change; }
  bool CaptureDone() const { return capture_.clips <= 0 && capture_.masks <= 0; }

  void FinishCapture() {
    Capture capture = std::exchange(capture_, Capture{});
    if (capture.device == nullptr) return;
    if (!TryCloseDevice(ctx_, capture.device)) capture.broken = true;
    fz_drop_device(ctx_, capture.device);
    PixmapRef painted{ctx_, capture.pixmap};
    if (capture.broken) {
      Warn("a soft-masked drawing could not be drawn: " + std::string(fz_caught_message(ctx_)));
      return;
    }
    // The mask's area is often the whole page: only the part that shows goes out.
    const fz_irect shown = ShownPart(painted.pixmap);
    if (fz_is_empty_irect(shown)) return;
    const float w = float(fz_pixmap_width(ctx_, painted.pixmap));
    const float h = float(fz_pixmap_height(ctx_, painted.pixmap));
    const float bw = float(capture.box.right - capture.box.left);
    const float bh = float(capture.box.bottom - capture.box.top);
    const RECTL box{capture.box.left + LONG(std::floor(shown.x0 * bw / w)),
                    capture.box.top + LONG(std::floor(shown.y0 * bh / h)),
                    capture.box.left + LONG(std::ceil(shown.x1 * bw / w)),
                    capture.box.top + LONG(std::ceil(shown.y1 * bh / h))};
    EmitBitmap(painted.pixmap, Alpha(1.0f), box, &shown);
  }

  // The pixels of an RGB pixmap with alpha that are at least half opaque, as a rectangle of
  // its own pixels.
  fz_irect ShownPart(fz_pixmap* pixmap) const {
    const int w = fz_pixmap_width(ctx_, pixmap), h = fz_pixmap_height(ctx_, pixmap);
    const int n = fz_pixmap_components(ctx_, pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx_, pixmap);
    const unsigned char* samples = fz_pixmap_samples(ctx_, pixmap);
    fz_irect shown{w, h, 0, 0};
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = samples + y * stride;
      for (int x = 0; x < w; ++x) {
        if (row[x * n + n - 1] < 128) continue;
        shown.x0 = std::min(shown.x0, x);
        shown.y0 = std::min(shown.y0, y);
        shown.x1 = std::max(shown.x1, x + 1);
        shown.y1 = std::max(shown.y1, y + 1);
      }
    }
    return shown;
  }

  void BeginMask() {
    ++maskDepth_;
    Note("a soft mask was left out; what it masks is drawn whole");
  }
  void EndMask() {
    if (maskDepth_ > 0) --maskDepth_;
    Push();  // the masked content ends with a pop_clip
  }

  void BeginGroup(float alpha) { alphas_.push_back(Alpha(alpha)); }
  void EndGroup() {
    if (!alphas_.empty()) alphas_.pop_back();
  }

  // A tiled pattern: the cell is drawn once, with no clip of its own but the cell's, and is
  // repeated over the area when the tile ends.
  void BeginTile(fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm) {
    Tile tile;
    tile.area = area;
    tile.view = view;
    tile.xstep = xstep;
    tile.ystep = ystep;
    tile.ctm = ctm;
    tile.outer = clips_;
    tile.firstCall = drawing_.calls.size();
    tiles_.push_back(std::move(tile));
    // The cell is drawn where the pattern space puts it, which may be off the page.
    ClipState open;
    open.spec.kind = ClipSpec::Kind::Trivial;
    open.bounds = RECTL{-kMaxPixelsL, -kMaxPixelsL, kMaxPixelsL, kMaxPixelsL};
    clips_ = {open};
    PushRectClip(PixelBox(fz_transform_rect(view, ctm)));
  }
  void EndTile() {
    if (tiles_.empty()) return;
    Tile tile = std::move(tiles_.back());
    tiles_.pop_back();
    clips_ = tile.outer;
    std::vector<DrawCall> cell(std::make_move_iterator(drawing_.calls.begin() + tile.firstCall),
                               std::make_move_iterator(drawing_.calls.end()));
    drawing_.calls.resize(tile.firstCall);
    RepeatCell(tile, cell);
  }

 private:
  struct Tile {
    fz_rect area, view;
    float xstep, ystep;
    fz_matrix ctm;
    std::vector<ClipState> outer;
    size_t firstCall = 0;
  };

  static void Once(std::vector<std::string>& list, const std::string& what) {
    if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
  }

  bool Suppressed() const { return maskDepth_ > 0; }

  float Alpha(float alpha) const {
    float a = std::clamp(alpha, 0.0f, 1.0f);
    if (!alphas_.empty()) a *= alphas_.back();
    return a;
  }

  ULONG Colour(fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    float rgb[3] = {0, 0, 0};
    if (cs == nullptr || colour == nullptr || !TryConvertColour(ctx_, cs, colour, rgb, params)) {
      Warn("a colour could not be read; black stands in for it");
      rgb[0] = rgb[1] = rgb[2] = 0;
    }
    const float a = Alpha(alpha);
    return ULONG(OverWhite(rgb[0], a)) | ULONG(OverWhite(rgb[1], a)) << 8 |
           ULONG(OverWhite(rgb[2], a)) << 16;
  }

  static BrushSpec Solid(ULONG colour) {
    BrushSpec brush;
    brush.kind = BrushSpec::Kind::Solid;
    brush.colour = colour;
    return brush;
  }

  void EmitFill(PathSpec path, bool evenOdd, ULONG colour) {
    if (path.records.empty()) return;
    const RECTL bounds = PathBounds(path);
    DrawCall call;
    call.kind = DrawCall::Kind::FillPath;
    call.path = std::move(path);
    call.fillOptions = evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE;
    call.brush = Solid(colour);
    Emit(std::move(call), bounds);
  }

  void EmitStroke(PathSpec path, const fz_stroke_state* stroke, fz_matrix ctm, ULONG colour,
                  const RECTL& bounds) {
    if (path.records.empty()) return;
    DrawCall call;
    call.kind = DrawCall::Kind::StrokePath;
    call.path = std::move(path);
    call.transform = host::TransformSpec{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    call.line = Line(stroke);
    call.brush = Solid(colour);
    Emit(std::move(call), bounds);
  }

  // The stroke's attributes as a geometric line in the page's own units, which the call's
  // transform takes to device pixels; a zero width is the thinnest line the device draws.
  static host::LineSpec Line(const fz_stroke_state* stroke) {
    host::LineSpec line;
    if (stroke == nullptr || !(stroke->linewidth > 0)) {
      line.fl = 0;
      line.elWidth.l = 1;
    } else {
      line.fl = LA_GEOMETRIC;
      line.elWidth.e = std::min(stroke->linewidth, kMaxPixels);
    }
    switch (stroke != nullptr ? stroke->linejoin : FZ_LINEJOIN_MITER) {
      case FZ_LINEJOIN_ROUND:
        line.iJoin = JOIN_ROUND;
        break;
      case FZ_LINEJOIN_BEVEL:
        line.iJoin = JOIN_BEVEL;
        break;
      default:
        line.iJoin = JOIN_MITER;
        break;
    }
    switch (stroke != nullptr ? stroke->start_cap : FZ_LINECAP_BUTT) {
      case FZ_LINECAP_SQUARE:
        line.iEndCap = ENDCAP_SQUARE;
        break;
      case FZ_LINECAP_BUTT:
        line.iEndCap = ENDCAP_BUTT;
        break;
      default:
        line.iEndCap = ENDCAP_ROUND;
        break;
    }
    if (stroke == nullptr) return line;
    line.eMiterLimit = stroke->miterlimit;
    const int count = std::clamp(stroke->dash_len, 0, 32);
    float total = 0;
    for (int i = 0; i < count; ++i) total += std::max(stroke->dash_list[i], 0.0f);
    if (count > 0 && total > 0 && line.fl == LA_GEOMETRIC) {
      // An odd dash array repeats with on and off swapped: written out twice it is even.
      const int entries = count % 2 == 0 ? count : count * 2;
      for (int i = 0; i < entries; ++i) {
        FLOAT_LONG dash;
        dash.e = std::max(stroke->dash_list[i % count], 0.0f);
        line.style.push_back(dash);
      }
      line.fl |= LA_STYLED;
      line.elStyleState.e = stroke->dash_phase;
    }
    return line;
  }

  // The bitmap calls read all of their source: without its rectangle a stretch or a
  // parallelogram would take nothing from it.
  static void SetSource(DrawCall& call, ImageSpec image, std::optional<ImageSpec> mask) {
    call.sourceRect = RECTL{0, 0, image.width, image.height};
    call.source = std::move(image);
    call.mask = std::move(mask);
  }

  // Gives the call the current clip and keeps it, unless nothing of it can show.
  void Emit(DrawCall call, const RECTL& bounds) {
    const ClipState& clip = clips_.back();
    if (clip.empty || Empty(Intersect(bounds, clip.bounds))) return;
    call.clip = clip.spec;
    drawing_.calls.push_back(std::move(call));
  }

  void Push() { clips_.push_back(clips_.back()); }

  void PushRectClip(RECTL rect) {
    Push();
    NarrowToRect(clips_.back(), rect);
  }

  // Narrows a clip to a rectangle.
  void NarrowToRect(ClipState& state, const RECTL& rect) {
    if (state.empty) return;
    const RECTL bounds = Intersect(state.bounds, rect);
    if (Empty(bounds)) {
      state.empty = true;
      return;
    }
    switch (state.spec.kind) {
      case ClipSpec::Kind::Region:
      case ClipSpec::Kind::Path:
        if (!Contains(rect, state.bounds)) SetRegion(state, PixelsOf(state, bounds));
        return;
      default:
        state.spec.kind =
            SameRect(bounds, surface_) ? ClipSpec::Kind::Trivial : ClipSpec::Kind::Rect;
        state.spec.rect = bounds;
        break;
    }
    state.bounds = bounds;
  }

  // Narrows a clip to the pixels that `other` keeps as well. A path inside a rectangle stays a
  // path; any other pair becomes the region of the pixels both keep.
  void NarrowToClip(ClipState& state, const ClipState& other) {
    if (state.empty) return;
    if (other.empty) {
      state.empty = true;
      return;
    }
    if (other.spec.kind == ClipSpec::Kind::Trivial || other.spec.kind == ClipSpec::Kind::Rect) {
      NarrowToRect(state, other.bounds);
      return;
    }
    const RECTL bounds = Intersect(state.bounds, other.bounds);
    if (Empty(bounds)) {
      state.empty = true;
      return;
    }
    if (state.spec.kind == ClipSpec::Kind::Trivial || state.spec.kind == ClipSpec::Kind::Rect) {
      if (Contains(state.bounds, other.bounds)) {
        state = other;
        return;
      }
      SetRegion(state, PixelsOf(other, bounds));
      return;
    }
    SetRegion(state, IntersectBands(PixelsOf(state, bounds), PixelsOf(other, bounds)));
  }

  // The pixels a clip keeps inside `limit`, as banded rectangles (top to bottom, left to right,
  // the rectangles of a band sharing its top and bottom). A path the engine cannot turn into a
  // region keeps its bounding box.
  std::vector<RECTL> PixelsOf(const ClipState& state, const RECTL& limit) {
    if (state.empty) return {};
    switch (state.spec.kind) {
      case ClipSpec::Kind::Region: {
        std::vector<RECTL> cut;
        for (const RECTL& r : state.spec.rects) cut.push_back(Intersect(r, limit));
        const vq::Clip region = vq::MakeRegionClip(cut);
        if (region) return vq::RegionRectangles(region);
        break;
      }
      case ClipSpec::Kind::Path: {
        const vq::Path path = vq::MakePath(state.spec.path.records);
        const vq::Clip region =
            path ? vq::MakePathClip(path, FillRuleOf(state.spec.fillMode), limit) : vq::Clip();
        if (region) return vq::RegionRectangles(region);
        break;
      }
      default:
        break;
    }
    const RECTL box = Intersect(state.bounds, limit);
    if (Empty(box)) return {};
    if (state.spec.kind == ClipSpec::Kind::Path || state.spec.kind == ClipSpec::Kind::Region) {
      Note("a clip the engine could not make a region of is clipped to its bounding box");
    }
    return {box};
  }

  static vq::FillRule FillRuleOf(FLONG mode) {
    return mode == FP_WINDINGMODE ? vq::FillRule::Winding : vq::FillRule::Alternate;
  }

  // The clip keeps exactly the pixels of `rects` (well ordered, disjoint).
  void SetRegion(ClipState& state, std::vector<RECTL> rects) {
    if (rects.empty()) {
      state.empty = true;
      return;
    }
    if (rects.size() > kMaxMaskRects) {
      Note("a clip too detailed to keep is clipped to its bounding box");
      rects = {BoundsOf(rects)};
    }
    state.spec = ClipSpec{};
    state.bounds = BoundsOf(rects);
    if (rects.size() == 1) {
      state.spec.kind = ClipSpec::Kind::Rect;
      state.spec.rect = rects.front();
    } else {
      state.spec.kind = ClipSpec::Kind::Region;
      state.spec.rects = std::move(rects);
    }
  }

  void PushPathClip(PathSpec path, bool evenOdd) {
    Push();
    ClipState& state = clips_.back();
    if (state.empty) return;
    if (path.records.empty()) {
      state.empty = true;
      return;
    }
    RECTL rect;
    if (IsAxisRect(path, rect)) {
      NarrowToRect(state, rect);
      return;
    }
    ClipState shape;
    shape.bounds = Intersect(surface_, PathBounds(path));
    shape.empty = Empty(shape.bounds);
    shape.spec.kind = ClipSpec::Kind::Path;
    shape.spec.path = std::move(path);
    shape.spec.fillMode = evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE;
    NarrowToClip(state, shape);
  }

  // Narrows the newest clip level to the region of `rects`.
  void PushRegion(std::vector<RECTL> rects) {
    ClipState& state = clips_.back();
    if (state.empty) return;
    std::vector<RECTL> kept;
    for (const RECTL& r : rects) {
      if (!Empty(r)) kept.push_back(r);
    }
    ClipState mask;
    if (kept.empty()) {
      state.empty = true;
      return;
    }
    mask.bounds = BoundsOf(kept);
    mask.spec.kind = ClipSpec::Kind::Region;
    mask.spec.rects = std::move(kept);
    NarrowToClip(state, mask);
  }

  bool MaskRegion(fz_image* image, fz_matrix ctm, std::vector<RECTL>& rects) {
    const RECTL limit = clips_.back().bounds;
    if (clips_.back().empty) return false;
    PixmapRef decoded{ctx_, TryImagePixmap(ctx_, image, ctm)};
    if (decoded.pixmap == nullptr) {
      Warn("a mask could not be read: " + std::string(fz_caught_message(ctx_)));
      return false;
    }
    fz_pixmap* pix = decoded.pixmap;
    const int n = fz_pixmap_components(ctx_, pix);
    if (!MaskRects(fz_pixmap_samples(ctx_, pix), fz_pixmap_width(ctx_, pix),
                   fz_pixmap_height(ctx_, pix), fz_pixmap_stride(ctx_, pix), n, n - 1, ctm, limit,
                   rects)) {
      Note("a mask too detailed to clip by is clipped to its bounding box");
      rects = {Intersect(PixelBox(fz_transform_rect(fz_unit_rect, ctm)), limit)};
    }
    return true;
  }

  // The outlines of the text's glyphs, in device pixels. A Type 3 glyph has no outline: with
  // runType3 its drawing runs through this device instead.
  void GlyphOutlines(const fz_text* text, fz_matrix ctm, PathBuilder& builder, bool runType3) {
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
      for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        if (item.gid < 0) continue;
        fz_matrix trm = span->trm;
        trm.e = item.x;
        trm.f = item.y;
        trm = fz_concat(trm, ctm);
        fz_path* outline = TryOutlineGlyph(ctx_, span->font, item.gid, trm);
        if (outline != nullptr) {
          const bool ok = AppendPath(ctx_, outline, fz_identity, builder);
          fz_drop_path(ctx_, outline);
          if (!ok) Warn("a glyph outline could not be read");
        } else if (fz_font_t3_procs(ctx_, span->font) != nullptr) {
          if (runType3 && !TryRunType3Glyph(ctx_, span->font, item.gid, trm, device_)) {
            Warn("a Type 3 glyph could not be drawn: " + std::string(fz_caught_message(ctx_)));
          } else if (!runType3) {
            Note("a Type 3 glyph used as a clip or stroked was left out");
          }
        }
      }
    }
  }

  void RepeatCell(const Tile& tile, const std::vector<DrawCall>& cell) {
    if (cell.empty()) return;
    const RECTL area = PixelBox(fz_transform_rect(tile.area, tile.ctm));
    const ClipState& outer = clips_.back();
    if (outer.empty || Empty(Intersect(area, outer.bounds))) return;
    // The cell copies whose view meets the area, in pattern space.
    const float xstep = std::fabs(tile.xstep), ystep = std::fabs(tile.ystep);
    if (!(xstep > 0) || !(ystep > 0)) return;
    const fz_rect region =
        fz_transform_rect(PixelRect(Intersect(area, outer.bounds)), fz_invert_matrix(tile.ctm));
    const double x0 = std::floor((region.x0 - tile.view.x1) / xstep);
    const double x1 = std::ceil((region.x1 - tile.view.x0) / xstep);
    const double y0 = std::floor((region.y0 - tile.view.y1) / ystep);
    const double y1 = std::ceil((region.y1 - tile.view.y0) / ystep);
    if (!(x1 >= x0) || !(y1 >= y0)) return;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxTileCopies) {
      Note("a pattern with too many cells was drawn with fewer of them");
    }
    long copies = 0;
    for (double j = y0; j <= y1 && copies < kMaxTileCopies; ++j) {
      for (double i = x0; i <= x1 && copies < kMaxTileCopies; ++i, ++copies) {
        const fz_point shift = fz_transform_vector(
            fz_make_point(static_cast<float>(i * xstep), static_cast<float>(j * ystep)), tile.ctm);
        for (const DrawCall& original : cell) {
          DrawCall call = original;
          Translate(call, shift.x, shift.y);
          // The copy's own clip inside the clip around the pattern.
          ClipState state = outer;
          CombineInto(state, call.clip);
          if (state.empty) continue;
          call.clip = state.spec;
          drawing_.calls.push_back(std::move(call));
        }
      }
    }
  }

  static fz_rect PixelRect(const RECTL& r) {
    return fz_make_rect(float(r.left), float(r.top), float(r.right), float(r.bottom));
  }

  void CombineInto(ClipState& state, const ClipSpec& clip) {
    switch (clip.kind) {
      case ClipSpec::Kind::Rect:
        NarrowToRect(state, clip.rect);
        break;
      case ClipSpec::Kind::Region: {
        clips_.push_back(state);
        PushRegion(clip.rects);
        state = clips_.back();
        clips_.pop_back();
        break;
      }
      case ClipSpec::Kind::Path: {
        clips_.push_back(state);
        PushPathClip(clip.path, clip.fillMode == FP_ALTERNATEMODE);
        state = clips_.back();
        clips_.pop_back();
        clips_.pop_back();
        break;
      }
      default:
        break;
    }
  }

  static void TranslatePoints(PathSpec& path, FIX dx, FIX dy) {
    for (PathRecord& record : path.records) {
      for (POINTFIX& p : record.points) {
        p.x += dx;
        p.y += dy;
      }
    }
  }

  static void Translate(DrawCall& call, float fx, float fy) {
    const LONG dx = Round(fx), dy = Round(fy);
    const FIX fdx = ToFix(fx), fdy = ToFix(fy);
    auto move = [&](RECTL& r) {
      r.left += dx;
      r.right += dx;
      r.top += dy;
      r.bottom += dy;
    };
    TranslatePoints(call.path, fdx, fdy);
    if (call.transform) {
      call.transform->eDx += fx;
      call.transform->eDy += fy;
    }
    move(call.target);
    for (POINTFIX& p : call.points) {
      p.x += fdx;
      p.y += fdy;
    }
    move(call.clip.rect);
    for (RECTL& r : call.clip.rects) move(r);
    TranslatePoints(call.clip.path, fdx, fdy);
  }

  fz_context* ctx_;
  fz_device* device_ = nullptr;
  RECTL surface_{};
  PageDrawing drawing_;
  std::vector<ClipState> clips_;
  std::vector<float> alphas_;
  std::vector<Tile> tiles_;
  int maskDepth_ = 0;
  struct Capture {
    fz_device* device = nullptr;
    fz_pixmap* pixmap = nullptr;
    RECTL box{};
    int clips = 0;
    int masks = 0;
    bool broken = false;
  };
  Capture capture_;
};

// ---- the device's entry points ----

struct CallDevice {
  fz_device base;
  Recorder* recorder;
};

template <typename F>
void Guard(fz_device* dev, F&& f) {
  Recorder& recorder = *reinterpret_cast<CallDevice*>(dev)->recorder;
  try {
    f(recorder);
  } catch (const std::exception& e) {
    recorder.Warn(std::string("a drawing operation failed: ") + e.what());
  } catch (...) {
    recorder.Warn("a drawing operation failed");
  }
}

Recorder& RecorderOf(fz_device* dev) { return *reinterpret_cast<CallDevice*>(dev)->recorder; }

// Inside a soft mask's capture every operation goes to MuPDF's draw device instead; true when
// it did. A MuPDF error there spoils the capture, which then takes nothing more.
template <typename F>
bool Forward(fz_context* ctx, fz_device* dev, F&& f) {
  Recorder& recorder = RecorderOf(dev);
  fz_device* target = recorder.CaptureDevice();
  if (target == nullptr) return false;
  if (!recorder.CaptureBroken()) {
    fz_try(ctx) { f(target); }
    fz_catch(ctx) { recorder.BreakCapture(); }
  }
  return true;
}

void DevFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_fill_path(ctx, to, path, evenOdd, ctm, cs, colour, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillPath(path, evenOdd != 0, ctm, cs, colour, alpha, params); });
}
void DevStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_stroke_path(ctx, to, path, stroke, ctm, cs, colour, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.StrokePath(path, stroke, ctm, cs, colour, alpha, params); });
}
void DevClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_rect scissor) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_clip_path(ctx, to, path, evenOdd, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipPath(path, evenOdd != 0, ctm, scissor); });
}
void DevClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                       const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_clip_stroke_path(ctx, to, path, stroke, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipStrokePath(path, stroke, ctm, scissor); });
}
void DevFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                 fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_fill_text(ctx, to, text, ctm, cs, colour, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillText(text, ctm, cs, colour, alpha, params); });
}
void DevStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_stroke_text(ctx, to, text, stroke, ctm, cs, colour, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.StrokeText(text, stroke, ctm, cs, colour, alpha, params); });
}
void DevClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                 fz_rect scissor) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_clip_text(ctx, to, text, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipText(text, ctm, scissor); });
}
void DevClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                       const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_clip_stroke_text(ctx, to, text, stroke, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipStrokeText(text, stroke, ctm, scissor); });
}
void DevIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  Forward(ctx, dev, [&](fz_device* to) { fz_ignore_text(ctx, to, text, ctm); });
}
void DevFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                  fz_color_params params) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_fill_shade(ctx, to, shade, ctm, alpha, params); })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillShade(shade, ctm, alpha, params); });
}
void DevFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                  fz_color_params params) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_fill_image(ctx, to, image, ctm, alpha, params); })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillImage(image, ctm, alpha, params); });
}
void DevFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                      fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_fill_image_mask(ctx, to, image, ctm, cs, colour, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillImageMask(image, ctm, cs, colour, alpha, params); });
}
void DevClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                      fz_rect scissor) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_clip_image_mask(ctx, to, image, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipImageMask(image, ctm, scissor); });
}
void DevPopClip(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_pop_clip(ctx, to); })) {
    // The pop that closes the masked drawing ends the capture.
    Recorder& recorder = RecorderOf(dev);
    recorder.CaptureClips(-1);
    if (recorder.CaptureDone()) Guard(dev, [&](Recorder& r) { r.FinishCapture(); });
    return;
  }
  Guard(dev, [&](Recorder& r) { r.PopClip(); });
}
void DevBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                  const float* backdrop, fz_color_params params) {
  Recorder& recorder = RecorderOf(dev);
  if (recorder.CaptureDevice() == nullptr && !recorder.StartCapture(area)) {
    Guard(dev, [&](Recorder& r) { r.BeginMask(); });
    return;
  }
  Forward(ctx, dev,
          [&](fz_device* to) { fz_begin_mask(ctx, to, area, luminosity, cs, backdrop, params); });
  recorder.CaptureMasks(1);
}
void DevEndMask(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_end_mask(ctx, to); })) {
    // The masked drawing that follows ends with a pop_clip.
    RecorderOf(dev).CaptureMasks(-1);
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.EndMask(); });
}
void DevBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                   int knockout, int blendmode, float alpha) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_begin_group(ctx, to, area, cs, isolated, knockout, blendmode, alpha);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.BeginGroup(alpha); });
}
void DevEndGroup(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_end_group(ctx, to); })) return;
  Guard(dev, [&](Recorder& r) { r.EndGroup(); });
}
int DevBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep,
                 float ystep, fz_matrix ctm, int id) {
  int cached = 0;
  if (Forward(ctx, dev, [&](fz_device* to) {
        cached = fz_begin_tile_id(ctx, to, area, view, xstep, ystep, ctm, id);
      })) {
    return cached;
  }
  Guard(dev, [&](Recorder& r) { r.BeginTile(area, view, xstep, ystep, ctm); });
  return 0;  // the cell is drawn, never taken from a cache
}
void DevEndTile(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_end_tile(ctx, to); })) return;
  Guard(dev, [&](Recorder& r) { r.EndTile(); });
}

fz_device* TryNewCallDevice(fz_context* ctx, Recorder* recorder) {
  CallDevice* volatile dev = nullptr;
  fz_try(ctx) { dev = fz_new_derived_device(ctx, CallDevice); }
  fz_catch(ctx) { return nullptr; }
  dev->recorder = recorder;
  dev->base.fill_path = DevFillPath;
  dev->base.stroke_path = DevStrokePath;
  dev->base.clip_path = DevClipPath;
  dev->base.clip_stroke_path = DevClipStrokePath;
  dev->base.fill_text = DevFillText;
  dev->base.stroke_text = DevStrokeText;
  dev->base.clip_text = DevClipText;
  dev->base.clip_stroke_text = DevClipStrokeText;
  dev->base.ignore_text = DevIgnoreText;
  dev->base.fill_shade = DevFillShade;
  dev->base.fill_image = DevFillImage;
  dev->base.fill_image_mask = DevFillImageMask;
  dev->base.clip_image_mask = DevClipImageMask;
  dev->base.pop_clip = DevPopClip;
  dev->base.begin_mask = DevBeginMask;
  dev->base.end_mask = DevEndMask;
  dev->base.begin_group = DevBeginGroup;
  dev->base.end_group = DevEndGroup;
  dev->base.begin_tile = DevBeginTile;
  dev->base.end_tile = DevEndTile;
  return &dev->base;
}

// Runs the page; the message of MuPDF's error, or null when it ran to its end.
const char* TryRunPage(fz_context* ctx, fz_page* page, fz_device* dev, fz_matrix ctm) {
  const char* volatile failure = nullptr;
  fz_try(ctx) {
    fz_run_page(ctx, page, dev, ctm, nullptr);
    fz_close_device(ctx, dev);
  }
  fz_catch(ctx) { failure = fz_caught_message(ctx); }
  return failure;
}

}  // namespace

FIX ToFix(float pixels) {
  if (!(pixels == pixels)) return 0;
  return static_cast<FIX>(std::lround(std::clamp(pixels, -kMaxPixels, kMaxPixels) * 16.0f));
}

PageDrawing DrawPageCalls(fz_context* ctx, fz_page* page, const PageGeometry& geometry) {
  Recorder recorder(ctx, geometry);
  fz_device* dev = TryNewCallDevice(ctx, &recorder);
  if (dev == nullptr) {
    recorder.Warn(std::string("the page could not be drawn: ") + fz_caught_message(ctx));
    return std::move(recorder.drawing());
  }
  recorder.SetDevice(dev);
  const fz_matrix ctm = fz_concat(fz_scale(geometry.scale, geometry.scale),
                                  fz_translate(-geometry.originX, -geometry.originY));
  if (const char* failure = TryRunPage(ctx, page, dev, ctm)) {
    recorder.Warn(std::string("the page could not be read to its end: ") + failure);
  }
  // A soft mask whose drawing the page never closed still shows what it drew.
  recorder.FinishCapture();
  fz_drop_device(ctx, dev);
  return std::move(recorder.drawing());
}

}  // namespace vq::input
