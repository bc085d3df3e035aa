// Clip regions: banded y-x rectangle lists as GDI keeps them. Each band is a run of rows with
// the same rectangles, sorted left to right, never overlapping or touching; neighbouring bands
// with the same rectangles are one band. The enumeration walks bands and rectangles in any of
// the four orders without copying the list.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ddi/builders.h"
#include "ddi/internal.h"

namespace vq::engine {
namespace {

// Half-open run of columns: the pixel at right is not part of it, so a span ending at 5 and one
// starting at 5 touch and can be joined.
struct Span {
  LONG left;
  LONG right;
  bool operator==(const Span&) const = default;
};

// Its rows are top up to but not including bottom. The rectangles are named by index because the
// vector they sit in may move as it grows.
struct Band {
  LONG top;
  LONG bottom;
  size_t first;  // index of its first rectangle
  size_t count;
};

// The CLIPOBJ handed to callers is the base of this object. The enumeration state lives here too,
// so a clip has one enumeration at a time and starting another resets the first.
struct EngineClip : CLIPOBJ {
  std::vector<RECTL> rects;  // banded order: top to bottom, left to right
  std::vector<Band> bands;
  // The enumeration: a copy of the bounds for a clip without a region, the order and where it
  // stands (band and rectangle counted in the order's own direction).
  bool enumRegion = true;
  RECTL single{};
  ULONG direction = CD_RIGHTDOWN;
  // For a clip without a region this only tells whether the single rectangle has been handed out
  // (1) or not (0).
  size_t bandStep = 0;
  size_t rectStep = 0;
};

// The set is allocated and never freed, so lookups still work while other static objects are being
// destroyed. It only tracks clips; EngDeleteClip frees them.
LiveSet<EngineClip>& Clips() {
  static auto* clips = new LiveSet<EngineClip>;
  return *clips;
}

ULONG NextUniq() {
  static std::atomic<ULONG> next{1};
  return next++;
}

// Membership is tested before the cast, because a CLIPOBJ that NewClip did not make lacks the
// fields behind the base part. Such a pointer, like null, gives null.
EngineClip* FindClip(CLIPOBJ* clip) {
  if (clip == nullptr || !Clips().Contains(clip)) return nullptr;
  return static_cast<EngineClip*>(clip);
}

// Every clip has to be made here, as registration is what lets FindClip accept it. Callers then
// set the bounds and complexity.
EngineClip* NewClip() {
  auto* clip = new (std::nothrow) EngineClip;
  if (clip == nullptr) return nullptr;
  clip->iUniq = NextUniq();
  clip->rclBounds = RECTL{};
  clip->iDComplexity = DC_TRIVIAL;
  clip->iFComplexity = 0;
  clip->iMode = TC_RECTANGLES;
  clip->fjOptions = 0;
  Clips().Add(clip);
  return clip;
}

bool IsEmpty(const RECTL& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// Builds the region band by band, top to bottom; a band equal to the one above and touching
// it grows that one instead.
class RegionBuilder {
 public:
  // Bands must arrive top to bottom with spans already through MergeSpans. Rows 0-1 and then 1-2,
  // both with [2,5), end as one band 0-2 with the rectangle (2,0,5,2). An empty row adds nothing,
  // and the gap it leaves stops the bands around it from joining.
  void AddBand(LONG top, LONG bottom, const std::vector<Span>& spans) {
    if (spans.empty() || top >= bottom) return;
    if (!bands_.empty() && bands_.back().bottom == top && SameSpans(bands_.back(), spans)) {
      Band& last = bands_.back();
      last.bottom = bottom;
      // Each rectangle carries its own bottom, so it has to grow together with the band.
      for (size_t i = 0; i < last.count; ++i) rects_[last.first + i].bottom = bottom;
      return;
    }
    // The size is read before the rectangles are appended, which makes it the index of the first
    // of them.
    bands_.push_back({top, bottom, rects_.size(), spans.size()});
    for (const Span& span : spans) rects_.push_back({span.left, top, span.right, bottom});
  }

  // The finished clip: DC_RECT for one rectangle, DC_COMPLEX otherwise.
  Clip Finish() {
    // Ends the builder's use, since its lists are moved into the clip. No rectangles at all still
    // give a valid DC_COMPLEX clip with zero bounds that enumerates nothing; a null Clip means the
    // allocation failed.
    EngineClip* clip = NewClip();
    if (clip == nullptr) return Clip();
    clip->rects = std::move(rects_);
    clip->bands = std::move(bands_);
    RECTL bounds{};
    if (!clip->rects.empty()) {
      bounds = clip->rects.front();
      // Left and right can come from any band and need the scan; top and bottom follow from the
      // order, being those of the first and last rectangle.
      for (const RECTL& rect : clip->rects) {
        bounds.left = std::min(bounds.left, rect.left);
        bounds.right = std::max(bounds.right, rect.right);
      }
      bounds.bottom = clip->rects.back().bottom;
    }
    clip->rclBounds = bounds;
    if (clip->rects.size() == 1) {
      clip->iDComplexity = DC_RECT;
      clip->iFComplexity = FC_RECT;
    } else {
      clip->iDComplexity = DC_COMPLEX;
      clip->iFComplexity = clip->rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
    }
    return Clip(clip);
  }

 private:
  // Both lists are sorted and merged, so comparing them position by position is enough. Top and
  // bottom are left out because the bands differ there.
  bool SameSpans(const Band& band, const std::vector<Span>& spans) const {
    if (band.count != spans.size()) return false;
    for (size_t i = 0; i < spans.size(); ++i) {
      const RECTL& rect = rects_[band.first + i];
      if (rect.left != spans[i].left || rect.right != spans[i].right) return false;
    }
    return true;
  }

  std::vector<RECTL> rects_;
  std::vector<Band> bands_;
};

// Sorts spans and joins those that overlap or touch.
void MergeSpans(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.left < b.left; });
  // Compacts in place: kept never passes the span being read, so no unread span is overwritten.
  // [5,9), [1,3), [3,4) sort and join to [1,4), [5,9).
  size_t kept = 0;
  for (const Span& span : spans) {
    if (kept > 0 && span.left <= spans[kept - 1].right) {
      // The larger end is needed because a span can lie inside the one before: [1,10) followed by
      // [2,3) must still end at 10.
      spans[kept - 1].right = std::max(spans[kept - 1].right, span.right);
    } else {
      spans[kept++] = span;
    }
  }
  spans.resize(kept);
}

// ---- Scan conversion of a path ----

struct Edge {
  // The direction from the first point to the second is kept, as its sign feeds the winding rule.
  // Flattener::Line stores no edge with equal y values.
  double x0, y0, x1, y1;
};

class Flattener {
 public:
  explicit Flattener(std::vector<Edge>& edges) : edges_(edges) {}

  // Closing first means a figure that was never ended still gets its last edge.
  void Start(double x, double y) {
    Close();
    startX_ = curX_ = x;
    startY_ = curY_ = y;
    open_ = true;
  }
  void Line(double x, double y) {
    // A horizontal edge crosses no row centre and would divide by zero in MakePathClip. The pen
    // moves all the same.
    if (y != curY_) edges_.push_back({curX_, curY_, x, y});
    curX_ = x;
    curY_ = y;
  }
  void Bezier(double x1, double y1, double x2, double y2, double x3, double y3) {
    // Uniform steps, as many as keep the chord within a tenth of a pixel of the curve.
    const double d = std::max(std::hypot(curX_ - 2 * x1 + x2, curY_ - 2 * y1 + y2),
                              std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    // A chord's error is at most 0.75 * d / steps², so sqrt(7.5 * d) steps bring it to 0.1. With d
    // = 30 that is 15 steps. A straight curve has d = 0 and still needs one step.
    const int steps = static_cast<int>(std::clamp(std::ceil(std::sqrt(7.5 * d)), 1.0, 1024.0));
    // Line moves the current point at each step, so the curve's start is saved first.
    const double x0 = curX_, y0 = curY_;
    for (int i = 1; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
      Line(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
    }
  }
  // Every figure is filled closed.
  void Close() {
    // Clearing open_ makes a second call do nothing, which PathEdges relies on when it closes once
    // more at the end.
    if (open_) Line(startX_, startY_);
    open_ = false;
  }

 private:
  std::vector<Edge>& edges_;
  double startX_ = 0, startY_ = 0, curX_ = 0, curY_ = 0;
  bool open_ = false;
};

std::vector<Edge> PathEdges(const EnginePath& path) {
  std::vector<Edge> edges;
  Flattener flat(edges);
  bool newFigure = true;
  for (const PathRecord& record : path.records) {
    const std::vector<POINTFIX>& p = record.points;
    size_t i = 0;
    if (p.empty()) continue;
    // The first point becomes the start of a figure when flagged, or when no figure is open.
    // Otherwise the record carries on from the current point and all its points are used.
    // Coordinates are in sixteenths of a pixel: 24 is 1.5.
    if ((record.flags & PD_BEGINSUBPATH) != 0 || newFigure) {
      flat.Start(p[0].x / 16.0, p[0].y / 16.0);
      i = 1;
    }
    newFigure = false;
    if ((record.flags & PD_BEZIERS) != 0) {
      // Curve points are taken three at a time, the start being the current point; an incomplete
      // group at the end is ignored.
      for (; i + 3 <= p.size(); i += 3) {
        flat.Bezier(p[i].x / 16.0, p[i].y / 16.0, p[i + 1].x / 16.0, p[i + 1].y / 16.0,
                    p[i + 2].x / 16.0, p[i + 2].y / 16.0);
      }
    } else {
      for (; i < p.size(); ++i) flat.Line(p[i].x / 16.0, p[i].y / 16.0);
    }
    if ((record.flags & PD_ENDSUBPATH) != 0) {
      flat.Close();
      newFigure = true;
    }
  }
  flat.Close();
  return edges;
}

// The first pixel whose centre is at or right of x.
double FirstPixelFrom(double x) { return std::ceil(x - 0.5); }

}  // namespace

size_t LiveClips() { return Clips().Size(); }

}  // namespace vq::engine

using vq::engine::EngineClip;

// Has to come before CLIPOBJ_bEnum, since it fixes the order, copies the bounds and rewinds. It
// does so even when it answers CLIPOBJ_ENUM_LIMIT; a cLimit of 0 sets no limit.
VQ_EXPORT ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG, ULONG iDirection, ULONG cLimit) {
  EngineClip* clip = vq::engine::FindClip(pco);
  if (clip == nullptr) return 0;
  clip->direction = iDirection <= CD_LEFTUP ? iDirection : CD_RIGHTDOWN;
  clip->bandStep = 0;
  clip->rectStep = 0;
  // A clip without a region is the rectangle its (possibly caller-filled) bounds give.
  clip->enumRegion = clip->iDComplexity == DC_COMPLEX;
  clip->single = clip->rclBounds;
  const size_t count =
      clip->enumRegion ? clip->rects.size() : (vq::engine::IsEmpty(clip->single) ? 0 : 1);
  if (cLimit != 0 && count > cLimit) return CLIPOBJ_ENUM_LIMIT;
  return static_cast<ULONG>(count);
}

// Writes a count followed by that many rectangles. FALSE means nothing remains after this batch,
// which may itself hold rectangles, so callers must use the batch before they stop.
VQ_EXPORT BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
  if (pv == nullptr || cj < sizeof(ULONG)) return FALSE;
  *pv = 0;
  EngineClip* clip = vq::engine::FindClip(pco);
  if (clip == nullptr) return FALSE;
  const size_t room = (cj - sizeof(ULONG)) / sizeof(RECTL);
  // A buffer that holds no rectangle could only loop for ever; the enumeration ends instead.
  if (room == 0) return FALSE;
  auto* out = reinterpret_cast<BYTE*>(pv) + sizeof(ULONG);
  ULONG written = 0;
  if (!clip->enumRegion) {
    if (clip->bandStep == 0 && !vq::engine::IsEmpty(clip->single)) {
      std::memcpy(out, &clip->single, sizeof(RECTL));
      written = 1;
    }
    clip->bandStep = 1;
    *pv = written;
    return FALSE;
  }
  const bool down = clip->direction == CD_RIGHTDOWN || clip->direction == CD_LEFTDOWN;
  const bool right = clip->direction == CD_RIGHTDOWN || clip->direction == CD_RIGHTUP;
  const size_t bandCount = clip->bands.size();
  // With bands of two rectangles (0, 1) and one (2), CD_LEFTUP yields 2, 1, 0. The steps stay in
  // the clip, so a buffer that fills in mid-band resumes there. No band is empty, or count - 1
  // would wrap.
  while (written < room && clip->bandStep < bandCount) {
    const vq::engine::Band& band =
        clip->bands[down ? clip->bandStep : bandCount - 1 - clip->bandStep];
    const size_t index = band.first + (right ? clip->rectStep : band.count - 1 - clip->rectStep);
    std::memcpy(out + written * sizeof(RECTL), &clip->rects[index], sizeof(RECTL));
    ++written;
    if (++clip->rectStep == band.count) {
      clip->rectStep = 0;
      ++clip->bandStep;
    }
  }
  *pv = written;
  return clip->bandStep < bandCount ? TRUE : FALSE;
}

// Builds a new path on each call, one closed four-corner figure per rectangle. An empty clip gives
// a path without figures, and an exception becomes null.
VQ_EXPORT PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  EngineClip* clip = vq::engine::FindClip(pco);
  if (clip == nullptr) return nullptr;
  try {
    std::vector<RECTL> rects;
    if (clip->iDComplexity == DC_COMPLEX) {
      rects = clip->rects;
    } else if (!vq::engine::IsEmpty(clip->rclBounds)) {
      rects.push_back(clip->rclBounds);
    }
    std::vector<vq::PathRecord> records;
    records.reserve(rects.size());
    for (const RECTL& r : rects) {
      const FIX left = vq::ToFix(r.left), top = vq::ToFix(r.top);
      const FIX right = vq::ToFix(r.right), bottom = vq::ToFix(r.bottom);
      records.push_back({PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH | PD_CLOSEFIGURE,
                         {{left, top}, {right, top}, {right, bottom}, {left, bottom}}});
    }
    return vq::engine::NewPath(std::move(records), 0);
  } catch (...) {
    return nullptr;
  }
}

VQ_EXPORT CLIPOBJ* EngCreateClip() { return vq::engine::NewClip(); }

VQ_EXPORT void EngDeleteClip(CLIPOBJ* pco) {
  EngineClip* clip = vq::engine::FindClip(pco);
  if (clip == nullptr) return;
  // Removed from the set before it is freed, so that FindClip cannot accept the address of a dead
  // clip.
  vq::engine::Clips().Remove(clip);
  delete clip;
}

namespace vq {

VQ_EXPORT Clip MakeTrivialClip(const RECTL& surface) {
  engine::EngineClip* clip = engine::NewClip();
  if (clip == nullptr) return Clip();
  clip->rclBounds = surface;
  clip->iDComplexity = DC_TRIVIAL;
  clip->iFComplexity = FC_RECT;
  return Clip(clip);
}

// The rectangle is stored as given; an empty one stays DC_RECT and enumerates nothing.
VQ_EXPORT Clip MakeRectClip(const RECTL& rect) {
  engine::EngineClip* clip = engine::NewClip();
  if (clip == nullptr) return Clip();
  clip->rclBounds = rect;
  clip->iDComplexity = DC_RECT;
  clip->iFComplexity = FC_RECT;
  return Clip(clip);
}

// Cuts the plane at every distinct top and bottom, so input may overlap and come in any order.
// (0,0,4,4) and (2,2,6,6) cut at 0, 2, 4, 6 and give [0,4), [0,6), [2,6).
VQ_EXPORT Clip MakeRegionClip(const std::vector<RECTL>& rects) {
  try {
    std::vector<RECTL> valid;
    std::vector<LONG> edges;
    for (const RECTL& rect : rects) {
      if (engine::IsEmpty(rect)) continue;
      valid.push_back(rect);
      edges.push_back(rect.top);
      edges.push_back(rect.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    engine::RegionBuilder builder;
    std::vector<engine::Span> spans;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      spans.clear();
      for (const RECTL& rect : valid) {
        // A rectangle's own edges are among the cuts, so it covers a strip fully or not at all.
        if (rect.top <= edges[i] && rect.bottom >= edges[i + 1]) {
          spans.push_back({rect.left, rect.right});
        }
      }
      engine::MergeSpans(spans);
      builder.AddBand(edges[i], edges[i + 1], spans);
    }
    return builder.Finish();
  } catch (...) {
    return Clip();
  }
}

VQ_EXPORT Clip MakePathClip(PATHOBJ* path, FillRule rule, const RECTL& limit) {
  engine::EnginePath* source = engine::FindPath(path);
  if (source == nullptr) return Clip();
  try {
    const std::vector<engine::Edge> edges = engine::PathEdges(*source);
    double minY = 0, maxY = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
      const double low = std::min(edges[i].y0, edges[i].y1);
      const double high = std::max(edges[i].y0, edges[i].y1);
      minY = i == 0 ? low : std::min(minY, low);
      maxY = i == 0 ? high : std::max(maxY, high);
    }
    engine::RegionBuilder builder;
    if (edges.empty() || engine::IsEmpty(limit)) return builder.Finish();
    // Clamped while still a double, so that far-off coordinates cannot overflow LONG. A y of 2.5
    // gives row 2, and 2.6 gives row 3.
    const auto row = [&limit](double y) {
      return static_cast<LONG>(
          std::clamp<double>(engine::FirstPixelFrom(y), limit.top, limit.bottom));
    };
    const LONG firstRow = row(minY);
    const LONG endRow = row(maxY);
    struct Crossing {
      double x;
      int winding;
    };
    std::vector<Crossing> crossings;
    std::vector<engine::Span> spans;
    for (LONG pixelRow = firstRow; pixelRow < endRow; ++pixelRow) {
      const double y = pixelRow + 0.5;
      crossings.clear();
      for (const engine::Edge& e : edges) {
        const bool downward = e.y1 > e.y0;
        const double low = downward ? e.y0 : e.y1, high = downward ? e.y1 : e.y0;
        // The lower end is excluded, so a vertex where the path runs on downward counts once, not
        // twice.
        if (y < low || y >= high) continue;
        crossings.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), downward ? 1 : -1});
      }
      std::sort(crossings.begin(), crossings.end(),
                [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
      spans.clear();
      int winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        // Four crossings with windings 1, 1, -1, -1 are inside throughout under the winding rule,
        // but only in the first and third gap under the alternate one.
        const bool inside = rule == FillRule::Winding ? winding != 0 : ((i + 1) % 2) == 1;
        if (!inside) continue;
        // Both ends round the same way, so shapes sharing an edge neither overlap nor leave a gap.
        const double left = std::max<double>(limit.left, engine::FirstPixelFrom(crossings[i].x));
        const double right =
            std::min<double>(limit.right, engine::FirstPixelFrom(crossings[i + 1].x));
        if (left < right) spans.push_back({static_cast<LONG>(left), static_cast<LONG>(right)});
      }
      // The winding rule can give spans that touch at a crossing; they must be joined before
      // AddBand compares rows.
      engine::MergeSpans(spans);
      builder.AddBand(pixelRow, pixelRow + 1, spans);
    }
    return builder.Finish();
  } catch (...) {
    return Clip();
  }
}

// Returns a copy and leaves the clip's enumeration where it stands.
VQ_EXPORT std::vector<RECTL> RegionRectangles(CLIPOBJ* clip) {
  engine::EngineClip* found = engine::FindClip(clip);
  if (found == nullptr) return {};
  if (found->iDComplexity == DC_COMPLEX) return found->rects;
  if (engine::IsEmpty(found->rclBounds)) return {};
  return {found->rclBounds};
}

}  // namespace vq
