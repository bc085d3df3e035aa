// Paths, strokes, paints and lines: cairo rasterizes the shape into a coverage mask over the
// part of the band it can reach, without anti-aliasing as GDI draws; the mask is then
// composited under the call's ROP.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ddi/engine.h"
#include "render/Drawing.h"
#include "render/Paint.h"
#include "render/Rop.h"

namespace vq::host::render {
namespace {

// cairo keeps coordinates in 24.8 fixed point; points beyond this reach are brought in by
// clipping the flattened figures to a window this far around the surface, which leaves the
// shape inside the surface as it was.
constexpr double kFarReach = 1 << 21;

struct Point {
  double x, y;
};
using Figure = std::vector<Point>;
struct Outline {
  std::vector<Figure> figures;
  std::vector<bool> closed;
  std::vector<std::vector<bool>> bezierAt;  // whether point i starts a Bezier (i, i+1, i+2)
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  bool far = false;
};

Point FromFix(const POINTFIX& p) { return {p.x / 16.0, p.y / 16.0}; }

// The figures of a path, as PATHOBJ_bEnum hands out its records.
bool ReadOutline(PATHOBJ* path, Outline* out) {
  if (path == nullptr) return false;
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  bool more = true;
  while (more) {
    more = PATHOBJ_bEnum(path, &data) != FALSE;
    if (data.count == 0 || data.pptfx == nullptr) continue;
    ULONG first = 0;
    if ((data.flags & PD_BEGINSUBPATH) != 0 || out->figures.empty()) {
      out->figures.emplace_back();
      out->closed.push_back(false);
      out->bezierAt.emplace_back();
      out->figures.back().push_back(FromFix(data.pptfx[0]));
      out->bezierAt.back().push_back(false);
      first = 1;
    }
    Figure& figure = out->figures.back();
    auto& bezier = out->bezierAt.back();
    const bool curves = (data.flags & PD_BEZIERS) != 0;
    for (ULONG i = first; i < data.count; ++i) {
      figure.push_back(FromFix(data.pptfx[i]));
      // The first point of each triple marks the curve's start at the point before it.
      bezier.push_back(curves && (i - first) % 3 == 0 && i + 2 < data.count);
    }
    if ((data.flags & PD_CLOSEFIGURE) != 0) out->closed.back() = true;
  }
  for (const Figure& figure : out->figures) {
    for (const Point& p : figure) {
      out->minX = std::min(out->minX, p.x);
      out->maxX = std::max(out->maxX, p.x);
      out->minY = std::min(out->minY, p.y);
      out->maxY = std::max(out->maxY, p.y);
      if (std::fabs(p.x) > kFarReach || std::fabs(p.y) > kFarReach) out->far = true;
    }
  }
  return true;
}

// A closed polygon clipped to the window (Sutherland-Hodgman): inside the window every point
// keeps its winding number, so either fill rule fills as before.
Figure ClipPolygon(const Figure& in, double lo, double hi) {
  Figure poly = in;
  for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
    auto inside = [&](const Point& p) {
      switch (edge) {
        case 0:
          return p.x >= lo;
        case 1:
          return p.x <= hi;
        case 2:
          return p.y >= lo;
        default:
          return p.y <= hi;
      }
    };
    auto cross = [&](const Point& a, const Point& b) {
      const double bound = (edge == 0 || edge == 2) ? lo : hi;
      const double t = edge < 2 ? (bound - a.x) / (b.x - a.x) : (bound - a.y) / (b.y - a.y);
      return Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    };
    Figure next;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Point& a = poly[i];
      const Point& b = poly[(i + 1) % poly.size()];
      if (inside(a)) {
        next.push_back(a);
        if (!inside(b)) next.push_back(cross(a, b));
      } else if (inside(b)) {
        next.push_back(cross(a, b));
      }
    }
    poly.swap(next);
  }
  return poly;
}

struct CairoMask {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  RECTL box{0, 0, 0, 0};
  ~CairoMask() {
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
  bool Make(const RECTL& area) {
    box = area;
    surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, area.right - area.left, area.bottom - area.top);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_translate(cr, -area.left, -area.top);
    return true;
  }
  CoverageMask View() {
    cairo_surface_flush(surface);
    return {box, cairo_image_surface_get_stride(surface), cairo_image_surface_get_data(surface)};
  }
};

// Adds the outline to cairo's path, moved by `offset` (strokes are centred on the pixels their
// points name). Far figures are flattened and cut to the window first.
void AddOutline(cairo_t* cr, const Outline& outline, double offset, bool forFill) {
  if (outline.far) {
    // Build the true path away from cairo's range limits, flatten it, and cut it.
    for (size_t f = 0; f < outline.figures.size(); ++f) {
      const Figure& figure = outline.figures[f];
      Figure flat;
      for (size_t i = 0; i < figure.size(); ++i) {
        if (i > 0 && outline.bezierAt[f][i] && i + 2 < figure.size()) {
          const Point p0 = figure[i - 1], p1 = figure[i], p2 = figure[i + 1], p3 = figure[i + 2];
          for (int s = 1; s <= 64; ++s) {
            const double t = s / 64.0, u = 1 - t;
            flat.push_back(
                {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                 u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y +
                     t * t * t * p3.y});
          }
          i += 2;
        } else {
          flat.push_back(figure[i]);
        }
      }
      if (forFill || outline.closed[f]) {
        const Figure cut = ClipPolygon(flat, -kFarReach, kFarReach);
        if (cut.empty()) continue;
        cairo_move_to(cr, cut[0].x + offset, cut[0].y + offset);
        for (size_t i = 1; i < cut.size(); ++i)
          cairo_line_to(cr, cut[i].x + offset, cut[i].y + offset);
        cairo_close_path(cr);
      } else {
        // An open stroke: each segment cut on its own (its joins lie out of reach anyway).
        for (size_t i = 1; i < flat.size(); ++i) {
          const Figure cut = ClipPolygon({flat[i - 1], flat[i]}, -kFarReach, kFarReach);
          if (cut.size() < 2) continue;
          cairo_move_to(cr, cut[0].x + offset, cut[0].y + offset);
          cairo_line_to(cr, cut[1].x + offset, cut[1].y + offset);
        }
      }
    }
    return;
  }
  for (size_t f = 0; f < outline.figures.size(); ++f) {
    const Figure& figure = outline.figures[f];
    cairo_move_to(cr, figure[0].x + offset, figure[0].y + offset);
    for (size_t i = 1; i < figure.size(); ++i) {
      if (outline.bezierAt[f][i] && i + 2 < figure.size()) {
        cairo_curve_to(cr, figure[i].x + offset, figure[i].y + offset, figure[i + 1].x + offset,
                       figure[i + 1].y + offset, figure[i + 2].x + offset,
                       figure[i + 2].y + offset);
        i += 2;
      } else {
        cairo_line_to(cr, figure[i].x + offset, figure[i].y + offset);
      }
    }
    if (outline.closed[f]) cairo_close_path(cr);
  }
}

// The page rectangle that the outline, grown by `margin`, can reach (within 2^30 pixels).
RECTL BoxOf(const Outline& outline, double margin) {
  if (outline.figures.empty()) return {0, 0, 0, 0};
  static constexpr double kFar = 1 << 30;
  const auto to = [](double v) { return static_cast<LONG>(std::clamp(v, -kFar, kFar)); };
  return {to(std::floor(outline.minX - margin)), to(std::floor(outline.minY - margin)),
          to(std::ceil(outline.maxX + margin) + 1), to(std::ceil(outline.maxY + margin) + 1)};
}

// The part of the band that the outline, grown by `margin`, can reach.
RECTL ReachOf(const PageSurface& surface, const Outline& outline, double margin) {
  return Intersect(BoxOf(outline, margin), surface.BandRect());
}

// The pen of a line: cosmetic lines are whole pixels wide and styled in pixels; geometric ones
// are in world units under the transform.
struct Pen {
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miterLimit = 10;
  std::vector<double> dashes;
  double dashOffset = 0;
  cairo_matrix_t matrix{1, 0, 0, 1, 0, 0};
  double reach = 1;  // how far from the path the stroke can paint, in device pixels
};

bool MakePen(const LINEATTRS* line, XFORMOBJ* transform, Pen* pen) {
  if (line == nullptr) return true;
  const bool geometric = (line->fl & LA_GEOMETRIC) != 0;
  double scale = 1;
  if (geometric) {
    pen->width = line->elWidth.e;
    if (!std::isfinite(pen->width) || pen->width < 0) return false;
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE,
                                                 CAIRO_LINE_CAP_BUTT};
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL,
                                                   CAIRO_LINE_JOIN_MITER};
    pen->cap = line->iEndCap <= ENDCAP_BUTT ? kCaps[line->iEndCap] : CAIRO_LINE_CAP_ROUND;
    pen->join = line->iJoin <= JOIN_MITER ? kJoins[line->iJoin] : CAIRO_LINE_JOIN_ROUND;
    pen->miterLimit = std::isfinite(line->eMiterLimit) && line->eMiterLimit >= 1
                          ? std::min<double>(line->eMiterLimit, 1e4)
                          : 1;
    XFORML m{};
    if (transform != nullptr && XFORMOBJ_iGetXform(transform, &m) != DDI_ERROR) {
      const double det = double{m.eM11} * m.eM22 - double{m.eM12} * m.eM21;
      if (std::isfinite(det) && std::fabs(det) > 1e-12) {
        cairo_matrix_init(&pen->matrix, m.eM11, m.eM12, m.eM21, m.eM22, 0, 0);
        scale = std::max(
            {std::fabs(m.eM11) + std::fabs(m.eM21), std::fabs(m.eM12) + std::fabs(m.eM22)});
      }
    }
  } else {
    pen->width = std::max<LONG>(line->elWidth.l, 1);
  }
  if ((line->fl & LA_ALTERNATE) != 0) {
    pen->dashes = {1, 1};
  } else if (line->cstyle > 0 && line->pstyle != nullptr) {
    double total = 0;
    for (ULONG i = 0; i < std::min<ULONG>(line->cstyle, 64); ++i) {
      const double step = geometric ? line->pstyle[i].e : line->pstyle[i].l;
      if (!std::isfinite(step) || step < 0) return false;
      pen->dashes.push_back(step);
      total += step;
    }
    if (total <= 0) pen->dashes.clear();  // a style of zero lengths draws the line solid
  }
  if ((line->fl & LA_STARTGAP) != 0 && !pen->dashes.empty()) pen->dashOffset = pen->dashes[0];
  const double joinReach = pen->join == CAIRO_LINE_JOIN_MITER ? pen->miterLimit : 1.5;
  pen->reach = pen->width * scale * std::max(joinReach, 1.5) / 2 + 2;
  return true;
}

bool Composite(PageSurface& surface, CairoMask& mask, CLIPOBJ* clip, BRUSHOBJ* brush,
               const POINTL* brushOrigin, MIX mix) {
  BrushPaint paint;
  if (!paint.Set(surface, brush, brushOrigin)) return false;
  const MixRop rop = RopsOfMix(mix);
  if (!paint.present() && RopUsesPattern(rop.foreground)) return false;
  CompositeMask(surface, mask.View(), ClipRects(clip, mask.box), rop, paint);
  return true;
}

bool FillOutline(PageSurface& surface, const Outline& outline, CLIPOBJ* clip, BRUSHOBJ* brush,
                 const POINTL* brushOrigin, MIX mix, FLONG options) {
  const RECTL reach = ReachOf(surface, outline, 0);
  if (IsEmpty(reach)) return true;  // nothing of it lies on this band
  CairoMask mask;
  if (!mask.Make(reach)) return false;
  AddOutline(mask.cr, outline, 0, true);
  cairo_set_fill_rule(mask.cr, (options & FP_WINDINGMODE) != 0 ? CAIRO_FILL_RULE_WINDING
                                                               : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(mask.cr);
  return Composite(surface, mask, clip, brush, brushOrigin, mix);
}

bool StrokeOutline(PageSurface& surface, const Outline& outline, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, const POINTL* brushOrigin, const LINEATTRS* line, MIX mix) {
  Pen pen;
  if (!MakePen(line, transform, &pen)) return false;
  const RECTL reach = ReachOf(surface, outline, pen.reach);
  if (IsEmpty(reach)) return true;
  CairoMask mask;
  if (!mask.Make(reach)) return false;
  AddOutline(mask.cr, outline, 0.5, false);
  cairo_matrix_t device;
  cairo_get_matrix(mask.cr, &device);
  cairo_matrix_t pen_matrix = pen.matrix;
  cairo_matrix_multiply(&pen_matrix, &pen_matrix, &device);
  cairo_set_matrix(mask.cr, &pen_matrix);
  cairo_set_line_width(mask.cr, pen.width);
  cairo_set_line_cap(mask.cr, pen.cap);
  cairo_set_line_join(mask.cr, pen.join);
  cairo_set_miter_limit(mask.cr, pen.miterLimit);
  if (!pen.dashes.empty()) {
    cairo_set_dash(mask.cr, pen.dashes.data(), static_cast<int>(pen.dashes.size()), pen.dashOffset);
  }
  cairo_stroke(mask.cr);
  return Composite(surface, mask, clip, brush, brushOrigin, mix);
}

}  // namespace

RECTL PathReach(PATHOBJ* path, XFORMOBJ* transform, const LINEATTRS* line) {
  constexpr RECTL kEverywhere{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
  Outline outline;
  if (!ReadOutline(path, &outline)) return kEverywhere;
  Pen pen;
  if (line != nullptr && !MakePen(line, transform, &pen)) return kEverywhere;
  // What FillOutline and StrokeOutline reach.
  return BoxOf(outline, line != nullptr ? pen.reach : 0);
}

bool FillPath(PageSurface& surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
              const POINTL* brushOrigin, MIX mix, FLONG options) {
  Outline outline;
  if (!ReadOutline(path, &outline)) return false;
  return FillOutline(surface, outline, clip, brush, brushOrigin, mix, options);
}

bool StrokePath(PageSurface& surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                BRUSHOBJ* brush, const POINTL* brushOrigin, const LINEATTRS* line, MIX mix) {
  Outline outline;
  if (!ReadOutline(path, &outline)) return false;
  return StrokeOutline(surface, outline, clip, transform, brush, brushOrigin, line, mix);
}

bool StrokeAndFillPath(PageSurface& surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                       BRUSHOBJ* strokeBrush, const LINEATTRS* line, BRUSHOBJ* fillBrush,
                       const POINTL* brushOrigin, MIX mix, FLONG options) {
  Outline outline;
  if (!ReadOutline(path, &outline)) return false;
  // The fill goes first so that the stroke lies on top of its edge.
  return FillOutline(surface, outline, clip, fillBrush, brushOrigin, mix, options) &&
         StrokeOutline(surface, outline, clip, transform, strokeBrush, brushOrigin, line, mix);
}

bool Paint(PageSurface& surface, CLIPOBJ* clip, BRUSHOBJ* brush, const POINTL* brushOrigin,
           MIX mix) {
  BrushPaint paint;
  if (!paint.Set(surface, brush, brushOrigin)) return false;
  const MixRop rop = RopsOfMix(mix);
  if (!paint.present() && RopUsesPattern(rop.foreground)) return false;
  // The whole clip is painted: a mask that covers everything.
  const RECTL band = surface.BandRect();
  const std::vector<RECTL> rects = ClipRects(clip, band);
  const CoverageMask all{band, 0, nullptr};
  CompositeMask(surface, all, rects, rop, paint);
  return true;
}

bool LineTo(PageSurface& surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2,
            LONG y2, const RECTL* bounds, MIX mix) {
  (void)bounds;  // the bounds only tell where the line lies; the line itself says it exactly
  BrushPaint paint;
  if (!paint.Set(surface, brush, nullptr)) return false;
  const MixRop rop = RopsOfMix(mix);
  if (!paint.present() && RopUsesPattern(rop.foreground)) return false;
  const RECTL band = surface.BandRect();
  const std::vector<RECTL> rects = ClipRects(clip, band);
  // Every pixel but the last, as GDI steps a cosmetic line: step i along the major axis, the
  // minor one rounded to the nearest. Only the steps whose major coordinate lies on the band
  // are walked, so a far-away line costs nothing.
  const long long dx = std::llabs(static_cast<long long>(x2) - x1);
  const long long dy = std::llabs(static_cast<long long>(y2) - y1);
  const bool xMajor = dx >= dy;
  const long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const long long start = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
  const int step = (xMajor ? x1 < x2 : y1 < y2) ? 1 : -1;
  const int minorStep = (xMajor ? y1 < y2 : x1 < x2) ? 1 : -1;
  const long long lo = xMajor ? band.left : band.top, hi = (xMajor ? band.right : band.bottom) - 1;
  long long first = step > 0 ? lo - start : start - hi;
  long long last = step > 0 ? hi - start : start - lo;
  first = std::max<long long>(first, 0);
  last = std::min<long long>(last, major - 1);
  RECTL drawn{0, 0, 0, 0};
  for (long long i = first; i <= last; ++i) {
    const long long a = start + step * i;
    const long long b = minorStart + minorStep * ((2 * minor * i + major) / (2 * major));
    const long long x = xMajor ? a : b, y = xMajor ? b : a;
    if (x < band.left || x >= band.right || y < band.top || y >= band.bottom) continue;
    const LONG px = static_cast<LONG>(x), py = static_cast<LONG>(y);
    for (const RECTL& r : rects) {
      if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) {
        PaintPixel(surface, px, py, rop, paint);
        drawn = Union(drawn, {px, py, px + 1, py + 1});
        break;
      }
    }
  }
  surface.AddDrawnArea(drawn);
  return true;
}

}  // namespace vq::host::render
